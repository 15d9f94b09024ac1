// Forwarders from the runtime to the game module's callbacks, and the
// per-frame extra values the module may read. An empty slot, or no module
// at all, means the runtime does without it.
#include <cstring>

#include "game_module.h"

// Rewritten before every frame: four extra input bytes (the pads as the
// frame loop handed them over) and four extra 32-bit input words.
static uint8_t extra_bytes[4];
static uint32_t extra_words[4];

void cyc_extra_bytes_set(const uint8_t *bytes, int count)
{
    memset(extra_bytes, 0, sizeof extra_bytes);
    for (int i = 0; bytes && i < count && i < 4; i++)
        extra_bytes[i] = bytes[i];
}

uint8_t cyc_extra_byte_get(int index)
{
    return index >= 1 && index <= 4 ? extra_bytes[index - 1] : 0;
}

void cyc_extra_words_set(const uint32_t *words, int count)
{
    memset(extra_words, 0, sizeof extra_words);
    for (int i = 0; words && i < count && i < 4; i++)
        extra_words[i] = words[i];
}

uint32_t cyc_extra_word_get(int index)
{
    return index >= 1 && index <= 4 ? extra_words[index - 1] : 0;
}

void cyc_game_module_input(uint8_t pads[2])
{
    extra_bytes[0] = pads[0];
    extra_bytes[1] = pads[1];
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->input)
        m->input(m->user, pads);
}
