// Frame filter figures: microseconds per 256x240 frame for the blender's
// process and apply and for the flash limiter, passing and limiting.
//   usage: zel-frame-filters-bench [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame_filters.h"

using Clock = std::chrono::steady_clock;

// Divides the whole elapsed time by the repeats, so a pass of 2000 that takes one second gives 500
// us. The repeats must be above zero.
static double microseconds_since(Clock::time_point start, long repeats)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / (double)repeats;
}

int main(int argc, char **argv)
{
    long repeats = argc > 1 ? atol(argv[1]) : 2000;
    // atol gives 0 for text that is no number, so such an argument ends here too, before anything
    // divides by it.
    if (repeats <= 0) {
        fprintf(stderr, "usage: zel-frame-filters-bench [repeats]\n");
        return 2;
    }
    const int width = 256, height = 240;
    std::vector<uint32_t> dark((size_t)width * height), light((size_t)width * height), frame;
    for (size_t i = 0; i < dark.size(); i++) {
        // The mask keeps each colour channel within 0 to 31. The light frame sets the top three
        // bits of the same channels, so 0x05 becomes 0xE5: every channel is exactly 224 brighter
        // and the alpha stays 0xFF.
        dark[i] = 0xFF000000u | (uint32_t)(i * 2654435761u & 0x1F1F1F);
        light[i] = dark[i] | 0x00E0E0E0u;
    }

    FrameBlend *blend = frame_blend_create();
    Clock::time_point start = Clock::now();
    for (long r = 0; r < repeats; r++) {
        // The filters get a writable buffer, so each repeat starts from a fresh copy. That copy is
        // part of the measured time.
        frame = (r & 1) ? light : dark;
        frame_blend_process(blend, frame.data(), width, height, width * 4);
    }
    printf("blend process: %.1f us/frame\n", microseconds_since(start, repeats));
    start = Clock::now();
    for (long r = 0; r < repeats; r++) {
        frame = light;
        // Works with the state the process loop left in the blender, so this loop has to stay
        // between that one and the destroy.
        frame_blend_apply(blend, frame.data(), width, height, width * 4);
    }
    printf("blend apply:   %.1f us/frame\n", microseconds_since(start, repeats));
    frame_blend_destroy(blend);

    // Alternating dark and light frames: the limiter works on them; a
    // steady frame only costs the means and the copy.
    FlashLimiter *limiter = flash_limiter_create();
    long limited = 0;
    start = Clock::now();
    for (long r = 0; r < repeats; r++) {
        frame = (r & 1) ? light : dark;
        limited += flash_limiter_process(limiter, frame.data(), width, height, width * 4);
    }
    printf("limiter, flashing: %.1f us/frame (%ld of %ld limited)\n", microseconds_since(start, repeats), limited,
           repeats);
    // Without the reset the steady pass would start from the history of the flashing one.
    flash_limiter_reset(limiter);
    start = Clock::now();
    for (long r = 0; r < repeats; r++) {
        frame = dark;
        flash_limiter_process(limiter, frame.data(), width, height, width * 4);
    }
    printf("limiter, steady:   %.1f us/frame (copy of the frame included)\n", microseconds_since(start, repeats));
    flash_limiter_destroy(limiter);
    return 0;
}
