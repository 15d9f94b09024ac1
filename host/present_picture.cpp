// The presented picture: made once per generation and width, so drawing,
// screenshots and thumbnails within one frame share it. The buffer is
// static; nothing is allocated per frame.
#include <cstring>

#include "cyc_machine.h"
#include "view.h"
#include "view_internal.h"

namespace
{

// Makes the picture for the current view width and keeps it until the generation or the width
// changes. The setters raise generation, and a request that matches the last recorded pair gets
// the stored result without another compositor run. At the stock width the console's own pixels
// are handed out unless composing is switched on and the compositor draws; a wider picture is
// built in the static buffer, by the compositor or as the console picture between black bars.
// Callers get a pointer to memory they do not own, and its contents change when the picture is
// next made.
struct Picture {
    uint32_t pixels[CYC_VIEW_MAX_WIDTH * CYC_VIEW_HEIGHT];
    CycCompositor compositor;
    void *user;
    bool compose_native;
    // Columns kept beside the native picture on each side; a negative value sets no limit.
    int margin_left, margin_right;
    uint64_t generation;
    uint64_t last_generation; // 0: no picture made yet
    int last_width;
    bool last_composed; // the last stock-width picture came from the compositor
    int native_x0;      // left edge of the native picture in the last picture
    int reported_x0;    // the compositor's own report, -1 for none
    CycPresentStats stats;
};

// generation starts at 1 and last_generation at 0, so the first request finds no match and makes a
// picture.
Picture picture = {{}, nullptr, nullptr, false, -1, -1, 1, 0, 0, false, 0, -1, {}};

void fill_black(int words)
{
    for (int i = 0; i < words; i++)
        picture.pixels[i] = 0xFF000000u;
}

} // namespace

void cyc_compositor_set(CycCompositor compositor, void *user)
{
    picture.compositor = compositor;
    picture.user = compositor ? user : nullptr;
    // Raised even for the same function, since its user data may differ.
    picture.generation++;
}

bool cyc_view_has_compositor(void)
{
    return picture.compositor != nullptr;
}

void cyc_view_set_compose_native(bool on)
{
    // An equal value keeps the picture already made.
    if (picture.compose_native != on) {
        picture.compose_native = on;
        picture.generation++;
    }
}

bool cyc_view_compose_native(void)
{
    return picture.compose_native;
}

void cyc_view_set_margins(int left, int right)
{
    if (picture.margin_left != left || picture.margin_right != right) {
        picture.margin_left = left;
        picture.margin_right = right;
        picture.generation++;
    }
}

void cyc_view_set_native_x0(int x)
{
    // Meant to be called from within a compositor run: the value is reset to -1 before each run
    // and read only after a wide one.
    picture.reported_x0 = x;
}

int cyc_view_native_x0(int width)
{
    if (width <= CYC_VIEW_MIN_WIDTH)
        return 0;
    // The real edge is known only for the width made last; another width gets the centred
    // position.
    if (picture.last_generation && width == picture.last_width)
        return picture.native_x0;
    return (width - CYC_VIEW_MIN_WIDTH) / 2;
}

void cyc_present_invalidate(void)
{
    picture.generation++;
}

uint64_t cyc_present_generation(void)
{
    return picture.generation;
}

void cyc_present_stats(CycPresentStats *out)
{
    *out = picture.stats;
}

static void record(int width)
{
    picture.last_generation = picture.generation;
    picture.last_width = width;
}

static const uint32_t *stock_picture(void)
{
    const uint32_t *console = cyc_machine_picture_rgb();
    const bool fresh = picture.generation != picture.last_generation || picture.last_width != CYC_VIEW_MIN_WIDTH;
    if (!picture.compose_native || !picture.compositor) {
        // The console pointer is returned either way; fresh only keeps the counter at one per
        // picture.
        if (fresh) {
            picture.stats.native++;
            picture.last_composed = false;
            picture.native_x0 = 0;
            record(CYC_VIEW_MIN_WIDTH);
        }
        return console;
    }
    // last_composed tells which of the two pointers the last run chose.
    if (!fresh)
        return picture.last_composed ? picture.pixels : console;
    fill_black(CYC_VIEW_MIN_WIDTH * CYC_VIEW_HEIGHT);
    picture.reported_x0 = -1;
    const int drew = picture.compositor(picture.pixels, CYC_VIEW_MIN_WIDTH, CYC_VIEW_HEIGHT, 0, console, picture.user);
    picture.native_x0 = 0;
    picture.last_composed = drew != 0;
    record(CYC_VIEW_MIN_WIDTH);
    // Whatever a refusing compositor drew stays unseen in the buffer, so no second clearing is
    // needed here.
    if (!drew) {
        picture.stats.native++;
        return console;
    }
    picture.stats.composed++;
    return picture.pixels;
}

static const uint32_t *wide_picture(int width)
{
    if (picture.generation == picture.last_generation && width == picture.last_width)
        return picture.pixels;
    const uint32_t *console = cyc_machine_picture_rgb();
    const int x0 = (width - CYC_VIEW_MIN_WIDTH) / 2;
    fill_black(width * CYC_VIEW_HEIGHT);
    picture.reported_x0 = -1;
    const int drew =
        picture.compositor ? picture.compositor(picture.pixels, width, CYC_VIEW_HEIGHT, x0, console, picture.user) : 0;
    if (!drew) {
        // A compositor that gave up may have drawn part of the picture.
        if (picture.compositor)
            fill_black(width * CYC_VIEW_HEIGHT);
        for (int y = 0; y < CYC_VIEW_HEIGHT; y++)
            memcpy(picture.pixels + y * width + x0, console + y * CYC_VIEW_MIN_WIDTH,
                   CYC_VIEW_MIN_WIDTH * sizeof(uint32_t));
        picture.native_x0 = x0;
        picture.stats.pillarboxed++;
    } else {
        picture.stats.composed++;
        // A compositor may shift the native picture; its reported edge then also moves the margins
        // below.
        const int edge = picture.reported_x0 >= 0 ? picture.reported_x0 : x0;
        picture.native_x0 = edge;
        const int left = picture.margin_left, right = picture.margin_right;
        // With the edge at 72 and a left margin of 40, columns 0 to 31 turn black. A margin as
        // wide as the edge or wider blackens nothing.
        const int left_end = left >= 0 && edge > left ? edge - left : 0;
        int right_start = width;
        if (right >= 0) {
            right_start = edge + CYC_VIEW_MIN_WIDTH + right;
            if (right_start > width)
                right_start = width;
        }
        for (int y = 0; y < CYC_VIEW_HEIGHT; y++) {
            uint32_t *row = picture.pixels + y * width;
            for (int x = 0; x < left_end; x++)
                row[x] = 0xFF000000u;
            for (int x = right_start; x < width; x++)
                row[x] = 0xFF000000u;
        }
    }
    // The flag speaks for the stock width only, and a later stock request sees another width and
    // remakes it.
    picture.last_composed = false;
    record(width);
    return picture.pixels;
}

const uint32_t *cyc_present_picture(int *width, int *height)
{
    const int w = cyc_view_state.width;
    if (height)
        *height = CYC_VIEW_HEIGHT;
    if (width)
        *width = w;
    return w <= CYC_VIEW_MIN_WIDTH ? stock_picture() : wide_picture(w);
}

void cyc_view_reset(void)
{
    cyc_view_state = {0, 0, 0, 0, CYC_VIEW_MIN_WIDTH, false, 0, false};
    memset(&picture.stats, 0, sizeof picture.stats);
    picture.compositor = nullptr;
    picture.user = nullptr;
    picture.compose_native = false;
    picture.margin_left = picture.margin_right = -1;
    // 1 against 0 again forces a new picture, so the old pixels need no clearing.
    picture.generation = 1;
    picture.last_generation = 0;
    picture.last_width = 0;
    picture.last_composed = false;
    picture.native_x0 = 0;
    picture.reported_x0 = -1;
}
