// On-screen text: a 3x5 built-in font and a caption box drawn straight into
// 32-bit pictures (0xAARRGGBB, rows top to bottom).
#pragma once

#include <cstdint>

// The glyph's 5 row bytes (bit 2 left column, bit 0 right), or null for a
// blank, NUL or a character outside the alphabet. Lower case maps to upper.
const uint8_t *cyc_osd_glyph(int ch);

// One line at (x, y), each glyph pixel a scale x scale block, characters
// 4 x scale apart, clipped to the picture, alpha forced to 0xFF.
// Returns the x after the last character.
int cyc_osd_draw_text(uint32_t *pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                      const char *text);

// A box at the top of the picture with an optional title line and body lines
// separated by line ends; nothing when both are empty.
void cyc_osd_draw_caption(uint32_t *pixels, int width, int height, const char *title, const char *body);
