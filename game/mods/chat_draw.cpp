// The chat overlay's effect and drawing steps: a RAM effect on guest
// memory, and glyphs, text and the chat panel blended onto the overlay
// picture (ARGB, not premultiplied). Nothing in this program calls them
// while the feature is off.
#include <cstdio>
#include <cstring>

#include "cyc_chat.h"
#include "cyc_mods.h"

// Applies a single RAM effect to guest memory and, separately, draws chat text into the picture
// held in cyc_chat. The panel gathers the lines still on display, wraps them into pieces and
// paints a strip and characters for each. Text is drawn through glyphs and glyphs through
// cyc_chat_blend, the one place that writes pixels. Because the blend clips to the picture, its
// callers may pass coordinates outside it.
void cyc_chat_ram_effect_apply(const CycChatRamEffect *e)
{
    if (!e)
        return;
    // A condition address above 0xFFFF or one that cannot be read counts as not met, so nothing is
    // written.
    if (e->condition_address >= 0) {
        uint8_t seen = 0;
        if (e->condition_address > 0xFFFF || !cyc_mod_peek((uint16_t)e->condition_address, &seen) ||
            seen != e->condition_byte)
            return;
    }
    const uint8_t byte = cyc_mod_peek_byte(e->target);
    int64_t value = byte;
    switch (e->op) {
    case CYC_CHAT_SET: value = e->operand & 0xFF; break;
    case CYC_CHAT_ADD:
        // The 64-bit sum cannot overflow. Byte 250 plus 10 with a range of 0 to 300 gives 260,
        // which the byte limit turns into 255.
        value = (int64_t)byte + e->operand;
        if (value < e->minimum)
            value = e->minimum;
        if (value > e->maximum)
            value = e->maximum;
        // A byte: a range reaching past it does not wrap.
        value = value < 0 ? 0 : value > 255 ? 255 : value;
        break;
    case CYC_CHAT_OR: value = byte | e->operand; break;
    case CYC_CHAT_AND: value = byte & e->operand; break;
    default: return;
    }
    cyc_mod_poke(e->target, (uint8_t)value);
}

void cyc_chat_blend(int32_t x, int32_t y, uint32_t colour, uint32_t alpha)
{
    CycChatState &c = cyc_chat;
    if (!c.picture || alpha == 0 || x < 0 || y < 0 || x >= c.width || y >= c.height)
        return;
    if (alpha > 255)
        alpha = 255;
    uint32_t &pixel = c.picture[(size_t)y * (size_t)c.width + (size_t)x];
    const uint32_t p = pixel >> 24;
    // An opaque colour or an empty pixel needs no mixing, so the new colour and alpha are stored
    // as they are.
    if (alpha == 255 || p == 0) {
        pixel = alpha << 24 | (colour & 0xFFFFFF);
        return;
    }
    // q is the combined coverage: alpha 128 over an opaque pixel gives 128 + 127 = 255. As alpha
    // is at least 1 here, q is never 0 and the division below is defined.
    const uint32_t q = alpha + (255 - alpha) * p / 255;
    uint32_t out = q << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (colour >> shift) & 0xFF, d = (pixel >> shift) & 0xFF;
        // Each colour is weighted by its coverage, and dividing by q returns it to the
        // non-premultiplied form the picture holds.
        out |= ((alpha * s + d * p * (255 - alpha) / 255) / q) << shift;
    }
    pixel = out;
}

static const uint8_t *glyph(char c)
{
    const unsigned char u = (unsigned char)c;
    // The table starts at the blank, hence the 32: "A" (65) reads entry 33, while byte 200 falls
    // back to "?" and entry 31.
    return cyc_chat_font[(u >= 32 && u <= 126 ? u : '?') - 32];
}

void cyc_chat_draw_glyph(int32_t x, int32_t y, char c, uint32_t colour, uint32_t alpha)
{
    // Bit 0 of a row is its leftmost pixel, so 0x05 sets columns 0 and 2.
    const uint8_t *rows = glyph(c);
    for (int32_t row = 0; row < 8; row++)
        for (int32_t col = 0; col < 8; col++)
            if ((rows[row] >> col) & 1)
                cyc_chat_blend(x + col, y + row, colour, alpha);
}

void cyc_chat_draw_glyph_scaled(int32_t x, int32_t y, int32_t scale, char c, uint32_t alpha)
{
    const uint8_t *rows = glyph(c);
    for (int32_t row = 0; row < 8; row++)
        for (int32_t col = 0; col < 8; col++)
            if ((rows[row] >> col) & 1)
                for (int32_t dy = 0; dy < scale; dy++)
                    for (int32_t dx = 0; dx < scale; dx++)
                        cyc_chat_blend(x + col * scale + dx, y + row * scale + dy, 0x000000, alpha);
}

void cyc_chat_draw_text(int32_t x, int32_t y, const char *text, size_t length, uint32_t colour, uint32_t alpha)
{
    for (size_t i = 0; i < length && text[i]; i++, x += 8) {
        // The shadow goes first so that the character covers it where they overlap.
        cyc_chat_draw_glyph(x + 1, y + 1, text[i], 0x000000, alpha * 3 / 4);
        cyc_chat_draw_glyph(x, y, text[i], colour, alpha);
    }
}

int32_t cyc_chat_wrap(const char *text, int32_t columns, CycChatPiece *pieces)
{
    if (!text || columns < 1)
        return 0;
    int32_t length = (int32_t)strnlen(text, CYC_CHAT_CUT);
    int32_t pos = 0, count = 0;
    while (pos < length && count < CYC_CHAT_PIECES) {
        // The rest fits, so it becomes the last piece with any trailing blanks kept.
        if (length - pos <= columns) {
            pieces[count++] = {pos, length - pos};
            break;
        }
        // The last blank in the second half of the piece, else a hard break.
        int32_t cut = -1;
        // The search starts one character past a full piece, so a word ending exactly at the edge
        // stays whole. With 16 columns from position 0 it tries 16 down to 8. The index stays
        // inside the text because the rest is longer than columns.
        for (int32_t i = pos + columns; i >= pos + columns / 2 && cut < 0; i--)
            if (text[i] == ' ')
                cut = i;
        int32_t end = cut >= 0 ? cut : pos + columns;
        int32_t next = end;
        while (end > pos && text[end - 1] == ' ')
            end--;
        // Skipping the blanks also guarantees progress when columns is 1 and the cut falls on pos
        // itself.
        while (next < length && text[next] == ' ')
            next++;
        if (end > pos)
            pieces[count++] = {pos, end - pos};
        pos = next;
    }
    return count;
}

enum : uint32_t {
    STRIP_COLOUR = 0x0C0C14,
    TEXT_COLOUR = 0xF0F0F0,
    LINE_ROWS = 10,
    FADE_MS = 1000,
};

// The pointers borrow from cyc_chat.lines and the panel's text buffers, so a piece is valid only
// while those stay unchanged.
struct PanelPiece {
    const CycChatLine *line;
    const char *text; // the line's whole text
    CycChatPiece piece;
    int32_t user_length; // characters drawn in the line's colour
    uint32_t alpha;
};

void cyc_chat_draw_panel(uint32_t now, int32_t width, int32_t height)
{
    CycChatState &c = cyc_chat;
    // A width of 640 gives 32 columns, and 960 or more gives the maximum of 48.
    const int32_t columns = width < 320 ? 16 : (width / 20 > CYC_CHAT_COLUMNS ? CYC_CHAT_COLUMNS : width / 20);
    int32_t limit = c.settings.lines;
    if (limit < 1)
        limit = 1;
    // This limit matches the size of shown, which must hold every kept piece.
    if (limit > 16)
        limit = 16;

    // Newest line first; each line's pieces go above those already kept.
    static char texts[CYC_CHAT_LINES][CYC_CHAT_USER + CYC_CHAT_TEXT + 4];
    PanelPiece shown[16];
    int32_t kept = 0;
    for (int32_t n = 0; n < c.line_count && n < CYC_CHAT_LINES && kept < limit; n++) {
        // The second modulo handles a negative slot: with line_next 0 the newest line is at -1,
        // which becomes 47.
        const int32_t index = ((c.line_next - 1 - n) % CYC_CHAT_LINES + CYC_CHAT_LINES) % CYC_CHAT_LINES;
        const CycChatLine &line = c.lines[index];
        const uint32_t age = now - line.arrival_ms;
        if (age >= line.display_ms)
            continue;
        const uint32_t left = line.display_ms - age;
        // A line fades over its last second: 500 ms left gives alpha 127, and under 4 ms gives 0,
        // which is skipped.
        const uint32_t alpha = left >= FADE_MS ? 255 : left * 255 / FADE_MS;
        if (alpha < 1)
            continue;
        // Each ring slot has its own buffer, so the text pointers kept in shown still hold when
        // drawing starts after the loop.
        char *text = texts[index];
        const bool user = line.user[0] != 0;
        snprintf(text, sizeof texts[0], user ? "%.*s: %.*s" : "%.*s%.*s", CYC_CHAT_USER - 1, line.user,
                 CYC_CHAT_TEXT - 1, line.text);
        CycChatPiece pieces[CYC_CHAT_PIECES];
        const int32_t made = cyc_chat_wrap(text, columns, pieces);
        // When room runs short the line's first pieces are dropped: limit 8 with 6 kept takes the
        // last 2 of 3.
        const int32_t take = made < limit - kept ? made : limit - kept;
        memmove(shown + take, shown, sizeof(PanelPiece) * (size_t)kept);
        for (int32_t i = 0; i < take; i++)
            shown[i] = {&line, text, pieces[made - take + i], user ? (int32_t)strnlen(line.user, CYC_CHAT_USER) : 0,
                        alpha};
        kept += take;
    }
    if (!kept)
        return;

    const int32_t text_x = c.settings.side ? width - columns * 8 - 10 : 6;
    const int32_t strip_x = text_x - 2;
    // At height 240 and offset 3 the margin is 7 + 2 = 9, so two rows at the bottom start at 240 -
    // 20 - 9 = 211.
    const int32_t t = height * c.settings.offset / 100 + 2;
    const int32_t top = c.settings.top ? t : height - kept * (int32_t)LINE_ROWS - t;
    for (int32_t i = 0; i < kept; i++) {
        const PanelPiece &p = shown[i];
        const int32_t y = top + i * (int32_t)LINE_ROWS;
        const int32_t strip_w = p.piece.length * 8 + 4;
        // The strip's alpha is derived from the text's, so both fade together.
        const uint32_t strip_alpha = p.alpha * 150 / 255;
        for (int32_t row = 0; row < (int32_t)LINE_ROWS; row++)
            for (int32_t col = 0; col < strip_w; col++)
                cyc_chat_blend(strip_x + col, y + row, STRIP_COLOUR, strip_alpha);
        // The user's name in the line's colour, the rest in white; a system
        // line wholly in its colour.
        for (int32_t k = 0; k < p.piece.length; k++) {
            // The position counts from the start of the whole text, so a name that wraps keeps its
            // colour on the next piece.
            const int32_t at = p.piece.start + k;
            const uint32_t colour = !p.user_length || at < p.user_length ? p.line->colour : TEXT_COLOUR;
            cyc_chat_draw_text(text_x + k * 8, y + 1, p.text + at, 1, colour, p.alpha);
        }
    }
}
