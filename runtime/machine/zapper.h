// The Zapper light gun: aim, trigger and the photodiode that sees bright
// pixels drawn near the aim. One Zapper exists; it stands in port 1 or 2.
#pragma once
#include <cstddef>
#include <cstdint>

// Saved as the Zapper state (24 bytes): the layout is a file format.
struct CycZapper {
    uint64_t light_clock;    // PPU dots counted while a port is selected
    uint64_t light_deadline; // light is seen while light_clock < light_deadline
    int16_t x;               // aim column 0..255, -1 off screen
    int16_t y;               // aim line 0..239, -1 off screen
    uint8_t port;            // 0 none, 1 the $4016 port, 2 the $4017 port
    uint8_t trigger;         // non-zero while held
    uint8_t zero[2];
};
static_assert(sizeof(CycZapper) == 24);
static_assert(offsetof(CycZapper, light_deadline) == 8);
static_assert(offsetof(CycZapper, x) == 16);
static_assert(offsetof(CycZapper, y) == 18);
static_assert(offsetof(CycZapper, port) == 20);
static_assert(offsetof(CycZapper, trigger) == 21);

// The view handed to callers.
struct CycZapperState {
    uint32_t port;
    int32_t x;
    int32_t y;
    uint8_t trigger; // 0/1
    uint8_t light;   // 0/1: light sensed now
};

extern CycZapper cyc_zapper;

enum { CYC_ZAPPER_LIGHT_DOTS = 6820 }; // twenty scanlines of 341 dots

// Clears the record: port 0, aim off screen (power-on).
void cyc_zapper_reset(void);
// 1 accepted (record cleared, aim off screen, port stored), 0 for port > 2.
int cyc_zapper_set_port(uint32_t port);
// x >= 256 or y >= 240 (unsigned, so negatives too) puts the aim off screen.
void cyc_zapper_set(uint32_t x, uint32_t y, uint8_t trigger);
void cyc_zapper_state(CycZapperState *out);
// Called by the PPU for every picture pixel while a port is selected.
void cyc_zapper_sense_light(int32_t x, int32_t y, uint32_t colour);
// The byte a read of the Zapper's port returns: bits 5-7 from the data bus,
// bit 3 set while no light is seen, bit 4 set while the trigger is held.
uint8_t cyc_zapper_port_value(uint8_t data_bus);

// PPU side: one dot step, or n dots skipped by the catch-up.
inline void cyc_zapper_dots(uint64_t n)
{
    if (cyc_zapper.port)
        cyc_zapper.light_clock += n;
}
inline void cyc_zapper_pixel(int x, int y, uint16_t colour)
{
    if (cyc_zapper.port)
        cyc_zapper_sense_light(x, y, colour);
}
