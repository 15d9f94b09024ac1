#include "cyc_mods.h"

#include <cstring>

uint8_t cyc_bg_layer_on;
uint8_t cyc_bg_layer_history[4];

enum { LAYER_CELLS = 256 * 240 };
static uint16_t layer[LAYER_CELLS];
static uint8_t layer_complete;

void cyc_bg_layer_enable(uint8_t on)
{
    cyc_bg_layer_on = on ? 1 : 0;
    memset(cyc_bg_layer_history, 0, sizeof cyc_bg_layer_history);
    memset(layer, 0, sizeof layer);
    layer_complete = 0;
}

void cyc_bg_layer_put(uint32_t cell, uint8_t emphasis, uint8_t greyscale)
{
    if (cell >= LAYER_CELLS)
        return;
    uint16_t colour = cyc_bg_layer_history[3];
    if (greyscale)
        colour &= 0x30;
    layer[cell] = (uint16_t)(colour | (emphasis & 7) << 6);
    if (cell == LAYER_CELLS - 1)
        layer_complete = 1;
}

const uint16_t *cyc_bg_layer_cells(uint8_t *complete)
{
    if (complete)
        *complete = layer_complete;
    return layer;
}
