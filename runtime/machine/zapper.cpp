// The Zapper: the host sets aim and trigger; the PPU shows it every pixel it
// draws; a bright pixel within four columns and lines of the aim keeps the
// photodiode lit for twenty scanlines.
#include "zapper.h"

#include <cstring>

#include "ppu.h"

CycZapper cyc_zapper;

void cyc_zapper_reset(void)
{
    memset(&cyc_zapper, 0, sizeof cyc_zapper);
    cyc_zapper.x = -1;
    cyc_zapper.y = -1;
}

int cyc_zapper_set_port(uint32_t port)
{
    if (port > 2)
        return 0;
    cyc_zapper_reset();
    cyc_zapper.port = (uint8_t)port;
    return 1;
}

void cyc_zapper_set(uint32_t x, uint32_t y, uint8_t trigger)
{
    if (x >= 256 || y >= 240) {
        cyc_zapper.x = -1;
        cyc_zapper.y = -1;
    } else {
        cyc_zapper.x = (int16_t)x;
        cyc_zapper.y = (int16_t)y;
    }
    cyc_zapper.trigger = trigger;
}

void cyc_zapper_state(CycZapperState *out)
{
    out->port = cyc_zapper.port;
    out->x = cyc_zapper.x;
    out->y = cyc_zapper.y;
    out->trigger = cyc_zapper.trigger ? 1 : 0;
    out->light = cyc_zapper.light_clock < cyc_zapper.light_deadline ? 1 : 0;
}

void cyc_zapper_sense_light(int32_t x, int32_t y, uint32_t colour)
{
    const CycZapper &z = cyc_zapper;
    if (!z.port || z.x < 0)
        return;
    int32_t dx = x - z.x, dy = y - z.y;
    if (dx < -4 || dx > 4 || dy < -4 || dy > 4)
        return;
    uint32_t rgb = cyc_ppu_palette[colour & 0x1FF];
    uint32_t luminance = 77 * ((rgb >> 16) & 0xFF) + 150 * ((rgb >> 8) & 0xFF) + 29 * (rgb & 0xFF);
    if (luminance > 21759)
        cyc_zapper.light_deadline = z.light_clock + CYC_ZAPPER_LIGHT_DOTS;
}

uint8_t cyc_zapper_port_value(uint8_t data_bus)
{
    uint8_t v = data_bus & 0xE0;
    if (cyc_zapper.light_clock >= cyc_zapper.light_deadline)
        v |= 0x08;
    if (cyc_zapper.trigger)
        v |= 0x10;
    return v;
}
