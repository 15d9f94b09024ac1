// Frame blender and flash limiter. Both keep one packed copy of a frame and
// drop it when the frame size changes; the first frame of a size is only
// stored. The limiter compares means taken on a sparse grid (every second
// row, every fourth pixel) and blends towards the previous output when the
// mean jumps by more than its threshold.
#include "frame_filters.h"

#include <cstdlib>
#include <cstring>

// Averages four bytes at once, each rounded down: the bits both share plus half of the bits that
// differ. The mask drops the bit that the shift pushes from one byte into the top of the byte
// below. For bytes 5 and 8: and is 0, xor is 13, half is 6.
static inline uint32_t average_bytes(uint32_t a, uint32_t b)
{
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

static int frame_args_ok(const void *object, const uint32_t *frame, int width, int height, int stride)
{
    // Widened to 64 bits because width * 4 can exceed an int. A negative stride fails here too.
    return object && frame && width > 0 && height > 0 && (int64_t)stride >= (int64_t)width * 4;
}

static inline uint32_t *frame_row(uint32_t *frame, int stride, int y)
{
    return (uint32_t *)((uint8_t *)frame + (size_t)stride * (size_t)y);
}

// Grows *pixels to width x height; 0 when the allocation failed (old state kept).
static int store_reserve(uint32_t **pixels, uint64_t *capacity, int width, int height)
{
    // The product is taken in 64 bits, since two ints multiplied as ints could overflow.
    uint64_t need = (uint64_t)width * (uint64_t)height;
    // Capacity counts pixels, not bytes. A smaller frame reuses the block, which is never shrunk.
    if (*pixels && *capacity >= need)
        return 1;
    // realloc acts as malloc on a null pointer. The separate variable keeps the old block
    // reachable when growing fails.
    uint32_t *grown = (uint32_t *)realloc(*pixels, (size_t)need * sizeof(uint32_t));
    if (!grown)
        return 0;
    *pixels = grown;
    *capacity = need;
    return 1;
}

FrameBlend *frame_blend_create(void)
{
    // The zeroed object has no buffer and valid 0, so the first processed frame allocates and is
    // only stored.
    return (FrameBlend *)calloc(1, sizeof(FrameBlend));
}

void frame_blend_destroy(FrameBlend *blend)
{
    if (!blend)
        return;
    free(blend->pixels);
    free(blend);
}

// Clears only the valid mark. Buffer and size stay, so the next processed frame is stored
// unblended without a new allocation.
void frame_blend_reset(FrameBlend *blend)
{
    if (blend)
        blend->valid = 0;
}

// Makes the buffer match the frame size; 0 when memory ran out, with the old size and frame still
// intact.
static int blend_fit(FrameBlend *blend, int width, int height)
{
    if (blend->pixels && blend->width == width && blend->height == height)
        return 1;
    if (!store_reserve(&blend->pixels, &blend->capacity, width, height))
        return 0;
    // Rows are packed by width, so kept pixels are useless once the size differs, even if the
    // pixel count is equal (640x480 and 320x960).
    blend->valid = 0;
    blend->width = width;
    blend->height = height;
    return 1;
}

int frame_blend_process(FrameBlend *blend, uint32_t *frame, int width, int height, int stride)
{
    if (!frame_args_ok(blend, frame, width, height, stride) || !blend_fit(blend, width, height))
        return 0;
    int had = blend->valid;
    for (int y = 0; y < height; y++) {
        uint32_t *row = frame_row(frame, stride, y);
        uint32_t *kept = blend->pixels + (size_t)y * (size_t)width;
        if (had) {
            for (int x = 0; x < width; x++) {
                uint32_t cur = row[x];
                row[x] = average_bytes(cur, kept[x]);
                // Keeps the input, not the average, so a frame influences just the next one.
                // Inputs 0, 100, 100 come out as 0, 50, 100.
                kept[x] = cur;
            }
        } else {
            memcpy(kept, row, (size_t)width * 4);
        }
    }
    blend->valid = 1;
    return had ? 1 : 0;
}

int frame_blend_apply(FrameBlend *blend, uint32_t *frame, int width, int height, int stride)
{
    if (!frame_args_ok(blend, frame, width, height, stride))
        return 0;
    if (!blend->pixels || blend->width != width || blend->height != height) {
        // Only prepares the buffer. This frame is not stored, so apply keeps returning 0 until
        // frame_blend_process has stored one.
        blend_fit(blend, width, height);
        return 0;
    }
    if (!blend->valid)
        return 0;
    for (int y = 0; y < height; y++) {
        uint32_t *row = frame_row(frame, stride, y);
        const uint32_t *kept = blend->pixels + (size_t)y * (size_t)width;
        for (int x = 0; x < width; x++)
            row[x] = average_bytes(row[x], kept[x]);
    }
    return 1;
}

FlashLimiter *flash_limiter_create(void)
{
    // calloc leaves the threshold at 0, which means off, so a working default is set.
    FlashLimiter *limiter = (FlashLimiter *)calloc(1, sizeof(FlashLimiter));
    if (limiter)
        limiter->threshold = 12;
    return limiter;
}

void flash_limiter_destroy(FlashLimiter *limiter)
{
    if (!limiter)
        return;
    free(limiter->pixels);
    free(limiter);
}

void flash_limiter_set_threshold(FlashLimiter *limiter, int value)
{
    if (limiter)
        limiter->threshold = value < 0 ? 0 : value > 255 ? 255 : value;
}

int flash_limiter_get_threshold(const FlashLimiter *limiter)
{
    return limiter ? limiter->threshold : 0;
}

// Forgets the picture history and flash state. The threshold, the buffer and the counters reported
// by the query survive.
void flash_limiter_reset(FlashLimiter *limiter)
{
    if (!limiter)
        return;
    limiter->valid = 0;
    limiter->run = 0;
    limiter->direction = 0;
    limiter->hold = 0;
}

// Means of channels 0..2 over rows 0, 2, 4, ... and columns 0, 4, 8, ...
static void frame_means(const uint32_t *frame, int width, int height, int stride, int32_t means[3])
{
    uint64_t sum[3] = {0, 0, 0};
    // Row 0 and column 0 are always sampled for a positive size, so count is at least 1 and the
    // division below is defined.
    uint64_t count = 0;
    for (int y = 0; y < height; y += 2) {
        const uint8_t *row = (const uint8_t *)frame + (size_t)stride * (size_t)y;
        for (int x = 0; x < width; x += 4) {
            const uint8_t *p = row + (size_t)x * 4;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            count++;
        }
    }
    for (int c = 0; c < 3; c++)
        means[c] = (int32_t)(sum[c] / count);
}

// Copies row by row because the frame may have padding between rows and the stored copy has none.
static void store_frame(FlashLimiter *limiter, uint32_t *frame, int width, int height, int stride)
{
    for (int y = 0; y < height; y++)
        memcpy(limiter->pixels + (size_t)y * (size_t)width, frame_row(frame, stride, y), (size_t)width * 4);
}

static inline int32_t abs32(int32_t v)
{
    return v < 0 ? -v : v;
}

int flash_limiter_process(FlashLimiter *limiter, uint32_t *frame, int width, int height, int stride)
{
    if (!frame_args_ok(limiter, frame, width, height, stride))
        return 0;
    // While switched off, frames are neither counted nor stored.
    if (limiter->threshold == 0)
        return 0;
    if (!limiter->pixels || limiter->width != width || limiter->height != height) {
        if (!store_reserve(&limiter->pixels, &limiter->capacity, width, height))
            return 0;
        limiter->valid = 0;
        limiter->run = 0;
        limiter->direction = 0;
        limiter->hold = 0;
        limiter->width = width;
        limiter->height = height;
    }
    limiter->frames++;

    int32_t means[3];
    frame_means(frame, width, height, stride, means);

    if (!limiter->valid) {
        if (limiter->hold > 0)
            limiter->hold--;
        memcpy(limiter->input_means, means, sizeof means);
        memcpy(limiter->output_means, means, sizeof means);
        store_frame(limiter, frame, width, height, stride);
        limiter->valid = 1;
        limiter->run = 0;
        return 0;
    }

    // The window as it stood before this frame; a flip overwrites hold below, yet the old value
    // decides whether that flip is counted.
    int32_t hold_at_start = limiter->hold;
    int32_t e[3];
    for (int c = 0; c < 3; c++)
        e[c] = means[c] - limiter->input_means[c];
    // The sum gives the direction, the largest single channel gives the size. Changes of +20, -5,
    // -5 are brighter with size 20; +20, -20, 0 have no direction and cannot flip.
    int32_t sum = e[0] + e[1] + e[2];
    int32_t size = abs32(e[0]);
    if (abs32(e[1]) > size)
        size = abs32(e[1]);
    if (abs32(e[2]) > size)
        size = abs32(e[2]);
    if (size > limiter->largest_change)
        limiter->largest_change = size;

    int flipped = 0;
    if (sum != 0 && size >= limiter->threshold) {
        int32_t direction = sum > 0 ? 1 : -1;
        // The first large change only sets the direction. Later reversals restart the window, but
        // count as a flip only when no window was open.
        if (limiter->direction != 0 && limiter->direction != direction) {
            // The change goes the other way: open a 45-frame window.
            if (hold_at_start <= 0)
                limiter->flips++;
            limiter->direction = direction;
            // Each later frame without a flip takes one off, so the 44th brings it to 0.
            limiter->hold = 44;
            memcpy(limiter->input_means, means, sizeof means);
            flipped = 1;
        } else {
            limiter->direction = direction;
        }
    }
    if (!flipped) {
        if (hold_at_start > 0)
            limiter->hold = hold_at_start - 1;
        memcpy(limiter->input_means, means, sizeof means);
    }

    // Measured against the last output, not the last input, so a blended frame is followed by
    // another step towards the new picture.
    int32_t v = 0;
    for (int c = 0; c < 3; c++) {
        int32_t d = abs32(means[c] - limiter->output_means[c]);
        if (d > v)
            v = d;
    }
    // Outside a window at most two frames in a row are limited. With threshold 12 and a flat
    // picture going from 0 to 100, the outputs are 11, 22, then 100.
    if (v > limiter->threshold && (limiter->run <= 1 || limiter->hold > 0)) {
        // Weight of the new frame in 256ths: threshold 12 and a jump of 100 give 3072 / 100 = 30.
        int32_t w = limiter->threshold * 256 / v;
        w = w < 1 ? 1 : w > 255 ? 255 : w;
        for (int y = 0; y < height; y++) {
            uint32_t *row = frame_row(frame, stride, y);
            uint32_t *kept = limiter->pixels + (size_t)y * (size_t)width;
            for (int x = 0; x < width; x++) {
                uint32_t cur = row[x];
                uint32_t prev = kept[x];
                // Alpha is taken from the current frame unblended.
                uint32_t out = cur & 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    int32_t p = (int32_t)((prev >> shift) & 0xFF);
                    int32_t q = (int32_t)((cur >> shift) & 0xFF);
                    // The result lies between p and q. The shift rounds down, so falling from 100
                    // to 0 with weight 30 gives 100 - 12 = 88.
                    int32_t r = p + ((w * (q - p)) >> 8);
                    out |= (uint32_t)(r & 0xFF) << shift;
                }
                row[x] = out;
                kept[x] = out;
            }
        }
        // Measured again from the blended pixels, because rounding moves the means away from the
        // computed weight.
        frame_means(frame, width, height, stride, limiter->output_means);
        limiter->run++;
        limiter->limited++;
        return 1;
    }
    limiter->run = 0;
    store_frame(limiter, frame, width, height, stride);
    memcpy(limiter->output_means, means, sizeof means);
    return 0;
}

void flash_limiter_query(const FlashLimiter *limiter, FlashLimiterStats *stats)
{
    if (!stats)
        return;
    // Cleared first, so a null limiter yields all zeros.
    memset(stats, 0, sizeof *stats);
    if (!limiter)
        return;
    stats->frames = limiter->frames;
    stats->limited = limiter->limited;
    stats->flips = limiter->flips;
    stats->largest_change = (uint32_t)limiter->largest_change;
    stats->holding = limiter->hold > 0 ? 1 : 0;
}
