// The runtime menu drawn straight into a 32-bit pixel buffer with a built-in
// 5 x 7 font, for hosts that present their own frame buffer. All lengths are
// multiples of a unit u = height / 224 (at least 1), so a 256 x 240 buffer
// gets the menu at 1:1 and larger buffers get it at whole multiples.
#include "runtime_menu.h"

#include <cstring>

// Characters 32 to 95; row r of a glyph is bits 5r..5r+4, the highest of the
// five bits the leftmost pixel.
static const uint64_t kGlyphs[64] = {
    0x000000000, 0x100421084, 0x00000294A, 0x295F57D4A, // ' ' '!' '"' '#'
    0x13C5751E4, 0x0E6820B38, 0x36554524C, 0x000002084, // '$' '%' '&' '''
    0x088842082, 0x208210888, 0x009575480, 0x0084F9080, // '(' ')' '*' '+'
    0x208C00000, 0x0000F8000, 0x318000000, 0x020820820, // ',' '-' '.' '/'
    0x3A39ACE2E, 0x388421184, 0x7D041062E, 0x3A211105F, // '0' '1' '2' '3'
    0x085F928C2, 0x3A210FA1F, 0x3A31F4106, 0x21082083F, // '4' '5' '6' '7'
    0x3A317462E, 0x30417C62E, 0x018C03180, 0x208C03180, // '8' '9' ':' ';'
    0x088882082, 0x001F07C00, 0x208208888, 0x100420A2E, // '<' '=' '>' '?'
    0x3AB56862E, 0x4631FC62E, 0x7A31F463E, 0x3A308422E, // '@' 'A' 'B' 'C'
    0x72518C65C, 0x7E10F421F, 0x4210F421F, 0x3E31BC22E, // 'D' 'E' 'F' 'G'
    0x4631FC631, 0x38842108E, 0x324210847, 0x4654C5251, // 'H' 'I' 'J' 'K'
    0x7E1084210, 0x4631AD771, 0x4633AE631, 0x3A318C62E, // 'L' 'M' 'N' 'O'
    0x4210F463E, 0x36558C62E, 0x4654F463E, 0x78217420F, // 'P' 'Q' 'R' 'S'
    0x10842109F, 0x3A318C631, 0x11518C631, 0x2AB5AC631, // 'T' 'U' 'V' 'W'
    0x462A22A31, 0x108422A31, 0x7E082083F, 0x39084210E, // 'X' 'Y' 'Z' '['
    0x002222200, 0x38421084E, 0x000004544, 0x7C0000000, // '\' ']' '^' '_'
};

// Shown under the rows unless the current row supplies its own hint; the category list itself
// keeps this one.
static const char kDefaultHint[] = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
static const char kSubPageHint[] = "ENTER OPEN  ESC BACK";

// Folds the whole character range onto the 64 glyphs: lower case is drawn as upper case, and
// whatever still falls outside 32 to 95 becomes '?'. The index c - 32 can therefore never leave
// the table, so 'a' becomes 'A' (65) and reads entry 33.
uint64_t runtime_menu_sw_glyph(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        c = (unsigned char)(c - 'a' + 'A');
    if (c < 32 || c > 95)
        c = '?';
    return kGlyphs[c - 32];
}

// The stride counts bytes, not pixels, so the row offset is added to a byte pointer before casting
// back. y must not be negative, because it is converted to size_t; the fill clips before it calls
// this.
static uint32_t *row_at(uint32_t *pixels, int stride, int y)
{
    return (uint32_t *)((unsigned char *)pixels + (size_t)y * (size_t)stride);
}

// Every mark of the menu ends up here, so clipping to the buffer is done in this one place and
// callers may pass rectangles that hang over any edge. An alpha of 255 or more overwrites, smaller
// values blend with what is already there, and the top byte of each touched pixel becomes 0xFF
// either way.
void runtime_menu_sw_fill(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, uint32_t rgb,
                          int alpha)
{
    if (!pixels || w <= 0 || h <= 0)
        return;
    // The far corner is computed in 64 bits because x + w could overflow an int. With x = -3 and w
    // = 10, columns 0 to 6 are filled.
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    if (x1 > width)
        x1 = width;
    if (y1 > height)
        y1 = height;
    if (x0 >= x1 || y0 >= y1)
        return;
    // A negative alpha would turn into a huge unsigned weight below. Values above 255 need no
    // clamp, since they take the solid branch and never use the weights.
    if (alpha < 0)
        alpha = 0;
    uint32_t solid = 0xFF000000u | (rgb & 0xFFFFFFu);
    uint32_t cr = rgb >> 16 & 0xFF, cg = rgb >> 8 & 0xFF, cb = rgb & 0xFF;
    uint32_t a = (uint32_t)alpha, na = 255 - a;
    for (int64_t yy = y0; yy < y1; yy++) {
        uint32_t *p = row_at(pixels, stride, (int)yy);
        for (int64_t xx = x0; xx < x1; xx++) {
            if (alpha >= 255) {
                p[xx] = solid;
                continue;
            }
            uint32_t o = p[xx];
            // The two weights add up to 255, so a channel cannot exceed 255 and spill into its
            // neighbour. With colour 200 over 100 at alpha 128: (200 * 128 + 100 * 127) / 255 =
            // 150, rounded down.
            uint32_t r = (cr * a + (o >> 16 & 0xFF) * na) / 255;
            uint32_t g = (cg * a + (o >> 8 & 0xFF) * na) / 255;
            uint32_t b = (cb * a + (o & 0xFF) * na) / 255;
            p[xx] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

// Draws four bars lying inside the rectangle, so the outer size stays w by h. The bars overlap at
// the corners, which does not show because they are opaque; with a blended colour the corners
// would come out stronger.
void runtime_menu_sw_frame(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h,
                           int thickness, uint32_t rgb)
{
    int t = thickness;
    runtime_menu_sw_fill(pixels, width, height, stride, x, y, w, t, rgb, 255);
    runtime_menu_sw_fill(pixels, width, height, stride, x, y + h - t, w, t, rgb, 255);
    runtime_menu_sw_fill(pixels, width, height, stride, x, y, t, h, rgb, 255);
    runtime_menu_sw_fill(pixels, width, height, stride, x + w - t, y, t, h, rgb, 255);
}

// Draws one line and returns the x where the next character would go, gap column included. Nothing
// wraps: a newline is below 32 and is drawn as '?', so callers split lines themselves. Null text
// draws nothing and returns x unchanged.
int runtime_menu_sw_text(uint32_t *pixels, int width, int height, int stride, int x, int y, int scale, uint32_t rgb,
                         const char *text, int right_limit)
{
    if (!text)
        return x;
    if (scale < 1)
        scale = 1;
    for (const unsigned char *s = (const unsigned char *)text; *s; s++) {
        // Bytes of 128 and up take no space, so a multi-byte UTF-8 character vanishes entirely.
        // text_width must skip the same bytes or right-aligned text would be misplaced.
        if (*s >= 128)
            continue;
        // Only the five glyph columns have to fit, not the gap after them. At scale 2 and x = 100
        // the character needs a limit of at least 110, and the next one starts at 112. Characters
        // are dropped whole, never cut in half.
        if (x + 5 * scale > right_limit)
            break;
        uint64_t glyph = runtime_menu_sw_glyph(*s);
        for (int r = 0; r < 7; r++) {
            // Shifts row r down to the low five bits. For 'A' (0x4631FC62E) row 0 is 01110 and row
            // 1 is 10001; the mask 0x10 >> c then walks from the leftmost pixel to the right.
            uint32_t bits = (uint32_t)(glyph >> (5 * r)) & 0x1F;
            for (int c = 0; c < 5; c++) {
                if (bits & (0x10u >> c))
                    runtime_menu_sw_fill(pixels, width, height, stride, x + c * scale, y + r * scale, scale, scale, rgb,
                                         255);
            }
        }
        x += 6 * scale;
    }
    return x;
}

// Text width: 6 units per character below 128 (the others are skipped).
static int text_width(const char *text, int u, size_t len)
{
    int n = 0;
    // The length is tested before the byte is read, so a line inside a longer string can be
    // measured without a terminator. Callers with a whole string pass SIZE_MAX and stop at the
    // null.
    for (size_t i = 0; i < len && text[i]; i++)
        n += (unsigned char)text[i] < 128;
    return n * 6 * u;
}

struct Colors {
    uint32_t panel, border, highlight, accent, text, dim;
};

// Reduces the theme for the menu's system code to the six packed colours used here. It is worked
// out again on each draw, so nothing is cached that could go stale.
static Colors colors_for(const RuntimeMenu *menu)
{
    RuntimeMenuTheme t;
    runtime_theme_for_system(&t, menu->system_code);
    return Colors{runtime_theme_rgb(t.panel_bg), runtime_theme_rgb(t.border), runtime_theme_rgb(t.row_selected),
                  runtime_theme_rgb(t.accent),   runtime_theme_rgb(t.text),   runtime_theme_rgb(t.text_dim)};
}

// The stride must cover four bytes per pixel, which also rules out a negative one. The product is
// taken in 64 bits so that a large width cannot overflow and pass the test.
static int valid_buffer(const uint32_t *pixels, int width, int height, int stride)
{
    return pixels && width > 0 && height > 0 && (int64_t)stride >= 4 * (int64_t)width;
}

// Draws the notice box centred near the top edge, sized to its longest line. It works whether or
// not the menu is open, and takes its scale from the caller, with values below 1 raised to 1.
void runtime_menu_sw_notice(const RuntimeMenu *menu, uint32_t *pixels, int width, int height, int stride, int scale)
{
    if (!runtime_menu_has_notice(menu) || !valid_buffer(pixels, width, height, stride))
        return;
    int s = scale < 1 ? 1 : scale;
    // The title counts towards this limit, so a titled notice shows at most seven body lines and
    // the rest of the body is dropped.
    enum { MAX_LINES = 8 };
    const char *line[MAX_LINES];
    size_t len[MAX_LINES];
    int n = 0;
    if (menu->notice_title[0]) {
        line[n] = menu->notice_title;
        len[n++] = strlen(menu->notice_title);
    }
    if (menu->notice_body[0]) {
        const char *p = menu->notice_body;
        while (n < MAX_LINES) {
            // Each line is kept as a pointer and a length into the menu's own text. An empty line
            // has length 0 but still takes up a row, and so does the empty remainder after a
            // trailing newline.
            const char *lf = strchr(p, '\n');
            line[n] = p;
            len[n++] = lf ? (size_t)(lf - p) : strlen(p);
            if (!lf)
                break;
            p = lf + 1;
        }
    }
    int widest = 0;
    for (int i = 0; i < n; i++) {
        int w = text_width(line[i], s, len[i]);
        widest = w > widest ? w : widest;
    }
    // Four units of padding on each side. In a narrow buffer the box shrinks to leave a unit free
    // at both edges, and the text is then cut by the right limit passed below.
    int bw = widest + 8 * s;
    if (bw > width - 2 * s)
        bw = width - 2 * s;
    int bx = (width - bw) / 2;
    // Nine units per line, seven of them glyph. Two lines at scale 1 give a box 24 high from y = 4
    // to 28, with text at y = 8 and 17.
    int bh = 9 * s * n + 6 * s;
    Colors c = colors_for(menu);
    runtime_menu_sw_fill(pixels, width, height, stride, bx, 4 * s, bw, bh, c.panel, (int)(230.0f * menu->opacity));
    runtime_menu_sw_frame(pixels, width, height, stride, bx, 4 * s, bw, bh, s / 2 > 1 ? s / 2 : 1, c.accent);
    char buf[RUNTIME_MENU_NOTICE_BODY_SIZE];
    for (int i = 0; i < n; i++) {
        // The text drawer reads up to a null, while a body line ends at its newline, so each line
        // is copied out and terminated first.
        memcpy(buf, line[i], len[i]);
        buf[len[i]] = 0;
        int title = i == 0 && menu->notice_title[0];
        runtime_menu_sw_text(pixels, width, height, stride, bx + 4 * s, 8 * s + 9 * s * i, s, title ? c.accent : c.text,
                             buf, bx + bw - 4 * s);
    }
}

// Draws one frame from back to front: dimmed game, panel, title, rows, hint, toast, notice. The
// order matters because later layers paint over earlier ones. The menu is not const because
// drawing the open menu also counts the toast down, so call this once per presented frame.
void runtime_menu_render_pixels(RuntimeMenu *menu, uint32_t *pixels, int width, int height, int stride)
{
    if (!menu || !valid_buffer(pixels, width, height, stride))
        return;
    int u = height / 224;
    if (u < 1)
        u = 1;
    if (!menu->open) {
        runtime_menu_sw_notice(menu, pixels, width, height, stride, u);
        return;
    }
    Colors c = colors_for(menu);
    // At 256 x 240 the unit is 1 and the panel is 244 wide from x = 6, leaving il = 14, ir = 242
    // and iw = 228 for the contents. Narrower buffers keep the six-unit margins and shrink the
    // panel instead.
    int pw = 244 * u < width - 12 * u ? 244 * u : width - 12 * u;
    int px = (width - pw) / 2;
    int top = 6 * u;
    int ph = height - 12 * u;
    int il = px + 8 * u, ir = px + pw - 8 * u, iw = pw - 16 * u;
    // Equals top + ph, the panel's lower edge. The rows, hint and toast are placed upwards from
    // it.
    int bottom_edge = ph + 6 * u;

    // Scales the dim setting so that 150/255 (about 0.59) gives alpha 130 and 1.0 gives 221. The
    // cap is applied before the conversion to int.
    float dim_alpha = 130.0f * menu->dim / (150.0f / 255.0f);
    runtime_menu_sw_fill(pixels, width, height, stride, 0, 0, width, height, 0,
                         dim_alpha > 255.0f ? 255 : (int)dim_alpha);
    runtime_menu_sw_fill(pixels, width, height, stride, px, top, pw, ph, c.panel, (int)(238.0f * menu->opacity));
    runtime_menu_sw_frame(pixels, width, height, stride, px, top, pw, ph, u, c.accent);

    // Title row; a right text that does not fit beside the title gets a line
    // of its own and pushes everything below down by 10 units.
    const char *title = menu->title ? menu->title : "Settings";
    // Declared at this level because right may point into it until the title row has been drawn.
    char crumb[RUNTIME_MENU_PATH_SIZE + 64];
    const char *right = menu->subtitle ? menu->subtitle : "";
    if (menu->in_category && menu->path[0]) {
        runtime_menu_breadcrumb(menu, crumb, sizeof crumb);
        right = crumb;
    }
    int title_w = text_width(title, u, SIZE_MAX), right_w = text_width(right, u, SIZE_MAX);
    // At unit 1 with iw = 228, "Settings" is 48 wide. A right text of 29 characters needs 48 + 174
    // + 4 = 226 and stays beside it; one of 30 needs 232 and moves down.
    int shift = right[0] && title_w + right_w + 4 * u > iw ? 10 * u : 0;
    runtime_menu_sw_text(pixels, width, height, stride, il, 14 * u, u, c.accent, title, ir);
    if (right[0]) {
        // A text wider than the panel starts at the left edge and loses its end, rather than
        // running out over the left border.
        int rx = ir - right_w < il ? il : ir - right_w;
        runtime_menu_sw_text(pixels, width, height, stride, rx, (shift ? 24 : 14) * u, u, c.dim, right, ir);
    }
    runtime_menu_sw_fill(pixels, width, height, stride, il, 30 * u + shift, iw, u, c.border, 255);

    // Rows, scrolled so that the current row is the last visible one when it
    // would fall below.
    int first_y = 38 * u + shift;
    int rows_bottom = bottom_edge - 28 * u;
    // At 256 x 240 without a shift this is (206 - 38) / 15 = 11 rows, and with a shift 10. At
    // least one row is kept so that the scrolling below has a window to work with.
    int visible = (rows_bottom - first_y) / (15 * u);
    if (visible < 1)
        visible = 1;
    uint64_t count = menu->in_category ? runtime_menu_page_count(menu) : menu->category_count;
    uint64_t current = runtime_menu_cursor(menu);
    // With 11 visible rows the cursor at 14 gives first = 4, so rows 4 to 14 are shown. The
    // subtraction is unsigned and must stay behind the comparison, or a small cursor would wrap
    // around.
    uint64_t first = current < (uint64_t)visible ? 0 : current - (uint64_t)visible + 1;
    const char *hint = kDefaultHint;
    for (uint64_t r = first; r < count && r < first + (uint64_t)visible; r++) {
        int y = first_y + (int)(r - first) * 15 * u;
        int is_current = r == current;
        if (is_current)
            runtime_menu_sw_fill(pixels, width, height, stride, px + 4 * u, y - 3 * u, pw - 8 * u, 15 * u, c.highlight,
                                 255);
        const RuntimeMenuItem *item = nullptr;
        char name[RUNTIME_MENU_ROW_TEXT_SIZE];
        if (menu->in_category) {
            // A null item marks a sub-page row, and only then is the name buffer drawn.
            item = runtime_menu_page_item(menu, r, name, sizeof name);
        } else {
            size_t n = strlen(menu->categories[r]);
            if (n > sizeof name - 1)
                n = sizeof name - 1;
            memcpy(name, menu->categories[r], n);
            name[n] = 0;
        }
        if (item) {
            int enabled = runtime_menu_item_enabled(menu, item);
            uint32_t label_color = is_current && enabled ? c.text : c.dim;
            char value[RUNTIME_MENU_ROW_TEXT_SIZE];
            runtime_menu_value_text(menu, item, value);
            // The value is placed first, against the right edge, because its start decides where
            // the label must stop. The label keeps eight units clear of it and loses characters
            // when both do not fit. A disabled item stays dim even under the cursor.
            int vx = ir - text_width(value, u, SIZE_MAX);
            runtime_menu_sw_text(pixels, width, height, stride, il, y, u, label_color, item->label ? item->label : "",
                                 vx - 8 * u);
            runtime_menu_sw_text(pixels, width, height, stride, vx, y, u,
                                 is_current && enabled ? c.accent : label_color, value, ir);
            if (is_current && item->help && item->help[0])
                hint = item->help;
        } else {
            runtime_menu_sw_text(pixels, width, height, stride, il, y, u, is_current ? c.text : c.dim, name,
                                 ir - 12 * u);
            // The arrow's five columns end exactly at ir, the tightest position the limit check
            // still accepts.
            runtime_menu_sw_text(pixels, width, height, stride, ir - 5 * u, y, u, is_current ? c.accent : c.dim, ">",
                                 ir);
            if (is_current && menu->in_category)
                hint = kSubPageHint;
        }
    }

    runtime_menu_sw_fill(pixels, width, height, stride, il, rows_bottom - 4 * u, iw, u, c.border, 255);
    runtime_menu_sw_text(pixels, width, height, stride, il, rows_bottom + 3 * u, u, c.dim, hint, ir);

    if (menu->toast_frames) {
        int tx = ir - text_width(menu->toast, u, SIZE_MAX);
        runtime_menu_sw_text(pixels, width, height, stride, tx < il ? il : tx, bottom_edge - 12 * u, u, c.accent,
                             menu->toast, ir);
        // Counts drawn frames rather than time, and only while the menu is open; a closed menu
        // returns before this point and leaves the toast waiting.
        menu->toast_frames--;
    }
    // Drawn last so that the notice lies on top of the panel.
    runtime_menu_sw_notice(menu, pixels, width, height, stride, u);
}
