// The background layer: a second 256 x 240 picture holding the colour the
// PPU's background pipeline produced for each pixel before sprites were
// mixed in. Complete means every cell of the current frame was written since
// the layer was switched on or loaded; only a complete layer is handed out.
// It travels with save states as the mod state "cyc.background" ("BG01").
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc_mods.h"
#include "ppu.h"

static uint16_t layer[CYC_BG_LAYER_CELLS];
static uint8_t layer_complete;

static const char STATE_NAME[] = "cyc.background";

// The "BG01" record, little-endian: magic, the pipeline from stage 0
// (newest) to stage 3 (the pixel being output), then the cells row by row,
// each emphasis x 64 + colour.
struct BgRecord {
    uint8_t magic[4];
    uint8_t pipeline[4];
    uint16_t cells[CYC_BG_LAYER_CELLS];
};
static_assert(sizeof(BgRecord) == CYC_BG_LAYER_RECORD);
static_assert(CYC_BG_LAYER_RECORD == 122888);
static_assert(offsetof(BgRecord, pipeline) == 4);
static_assert(offsetof(BgRecord, cells) == 8);

static const uint8_t MAGIC[4] = {'B', 'G', '0', '1'};

static void register_state(void)
{
    if (cyc_mod_state_loader(STATE_NAME))
        return;
    if (!cyc_mod_state_register(STATE_NAME, cyc_bg_layer_save, cyc_bg_layer_load) ||
        !cyc_mod_state_attach(STATE_NAME, cyc_bg_layer_check)) {
        fputs("[cyc presentation] cannot register background state\n", stderr);
        exit(1);
    }
}

void cyc_bg_layer_enable(uint8_t on)
{
    if (on)
        register_state();
    cyc_mod_runtime.bg_layer_on = on ? 1 : 0;
    memset(cyc_bg_layer_history, 0, sizeof cyc_bg_layer_history);
    memset(layer, 0, sizeof layer);
    layer_complete = 0;
}

void cyc_bg_layer_store(void *, uint32_t cell, uint8_t colour, uint8_t emphasis, uint8_t greyscale)
{
    if (cell >= CYC_BG_LAYER_CELLS)
        return;
    colour &= 0x3F;
    if (greyscale)
        colour &= 0x30;
    layer[cell] = (uint16_t)(colour | (emphasis & 7) << 6);
    if (cell == CYC_BG_LAYER_CELLS - 1)
        layer_complete = 1;
}

void cyc_bg_layer_put(uint32_t cell, uint8_t emphasis, uint8_t greyscale)
{
    cyc_bg_layer_store(nullptr, cell, cyc_bg_layer_history[3], emphasis, greyscale);
}

const uint16_t *cyc_bg_layer_cells(uint8_t *complete)
{
    if (complete)
        *complete = layer_complete;
    return layer;
}

int cyc_bg_layer_argb(uint32_t *out)
{
    if (!cyc_mod_runtime.bg_layer_on || !layer_complete || !out)
        return 0;
    for (uint32_t i = 0; i < CYC_BG_LAYER_CELLS; i++)
        out[i] = cyc_ppu_palette[layer[i] & 0x1FF];
    return cyc_mod_runtime.bg_layer_on;
}

int32_t cyc_bg_layer_save(uint8_t *buffer, size_t size)
{
    if (!cyc_mod_runtime.bg_layer_on)
        return 0;
    if (!buffer || size < CYC_BG_LAYER_RECORD)
        return -1;
    memcpy(buffer, MAGIC, 4);
    memcpy(buffer + offsetof(BgRecord, pipeline), cyc_bg_layer_history, 4);
    uint8_t *cells = buffer + offsetof(BgRecord, cells);
    for (uint32_t i = 0; i < CYC_BG_LAYER_CELLS; i++) {
        cells[i * 2] = (uint8_t)layer[i];
        cells[i * 2 + 1] = (uint8_t)(layer[i] >> 8);
    }
    return (int32_t)CYC_BG_LAYER_RECORD;
}

static uint16_t cell_at(const uint8_t *data, uint32_t i)
{
    const uint8_t *c = data + offsetof(BgRecord, cells) + i * 2;
    return (uint16_t)(c[0] | c[1] << 8);
}

// Every length and value of a "BG01" record checked before any is used.
static bool record_valid(const uint8_t *data, size_t size)
{
    if (!data || size != CYC_BG_LAYER_RECORD || memcmp(data, MAGIC, 4))
        return false;
    for (int k = 0; k < 4; k++)
        if (data[offsetof(BgRecord, pipeline) + k] >= 64)
            return false;
    for (uint32_t i = 0; i < CYC_BG_LAYER_CELLS; i++)
        if (cell_at(data, i) > 511)
            return false;
    return true;
}

int cyc_bg_layer_check(const uint8_t *data, size_t size)
{
    if (!cyc_mod_runtime.bg_layer_on || size == 0)
        return 1;
    return record_valid(data, size) ? 1 : 0;
}

int cyc_bg_layer_load(const uint8_t *data, size_t size)
{
    if (!cyc_mod_runtime.bg_layer_on)
        return 1;
    if (size == 0) {
        layer_complete = 0;
        return 1;
    }
    if (!record_valid(data, size))
        return 0;
    memcpy(cyc_bg_layer_history, data + offsetof(BgRecord, pipeline), 4);
    for (uint32_t i = 0; i < CYC_BG_LAYER_CELLS; i++)
        layer[i] = cell_at(data, i);
    layer_complete = 1;
    return 1;
}
