// Two filters over streams of 32-bit pixel frames, for hosts that want them:
// a blender that averages each frame with the one before it, and a flash
// limiter that softens large sudden changes of a frame's mean colour, most of
// all when they alternate between brighter and darker. Each object is used
// by one thread at a time; frames are changed in place. Channels 0..2 (the
// low three bytes in memory order) are colour, channel 3 is alpha; the stride
// is in bytes and at least width x 4.
#pragma once

#include <cstddef>
#include <cstdint>

struct FrameBlend {
    uint32_t *pixels; // the previous frame, rows packed
    uint64_t capacity;
    int32_t width, height;
    int32_t valid;
};

struct FlashLimiter {
    uint32_t *pixels; // the last output frame, rows packed
    uint64_t capacity;
    int32_t width, height;
    int32_t valid;
    int32_t threshold; // 0..255; 0 switches the filter off
    int32_t output_means[3];
    int32_t input_means[3];
    int32_t run;       // consecutive frames limited
    int32_t direction; // 1 brighter, -1 darker, 0 none yet
    int32_t hold;      // frames left in which limiting stays allowed after a flip
    uint64_t frames;
    uint64_t limited;
    uint64_t flips;
    int32_t largest_change;
};

struct FlashLimiterStats {
    uint64_t frames;
    uint64_t limited;
    uint64_t flips;
    uint32_t largest_change;
    uint32_t holding;
};
static_assert(sizeof(FlashLimiterStats) == 32, "FlashLimiterStats is a 32-byte record");
static_assert(offsetof(FlashLimiterStats, largest_change) == 24 && offsetof(FlashLimiterStats, holding) == 28,
              "FlashLimiterStats layout");

FrameBlend *frame_blend_create(void);
void frame_blend_destroy(FrameBlend *blend);
void frame_blend_reset(FrameBlend *blend);
// 1 when the frame was averaged with the previous one; the frame is stored.
int frame_blend_process(FrameBlend *blend, uint32_t *frame, int width, int height, int stride);
// Averages with the stored frame without storing this one; 1 when it did.
int frame_blend_apply(FrameBlend *blend, uint32_t *frame, int width, int height, int stride);

FlashLimiter *flash_limiter_create(void);
void flash_limiter_destroy(FlashLimiter *limiter);
void flash_limiter_set_threshold(FlashLimiter *limiter, int value);
int flash_limiter_get_threshold(const FlashLimiter *limiter);
void flash_limiter_reset(FlashLimiter *limiter);
// 1 when the frame was changed.
int flash_limiter_process(FlashLimiter *limiter, uint32_t *frame, int width, int height, int stride);
void flash_limiter_query(const FlashLimiter *limiter, FlashLimiterStats *stats);
