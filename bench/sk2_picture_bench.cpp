// The presentation module per frame on the split scene (a status bar over a
// scrolling playfield: two bands), interpreted: the frame end (scroll
// analysis, tracking, bookkeeping and the preparation at 240 pictures per
// second) and sk2_picture at the three in-between phases and the frame's own
// picture, at K = 2, 4 and 6: the average, the 99th percentile and the
// maximum per picture (a 240 Hz display gives each 4.17 ms). For the picture
// the renderer's capture is then filled with 64 sprites and a colour fade is
// started, the worst case the renderer meets.
//   usage: sk2-picture-bench [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "sk2_module.h"
#include "view.h"

using Clock = std::chrono::steady_clock;

// This thread's CPU time in ms: what the picture costs when the machine is
// shared (wall time also counts the waits for a core).
static double cpu_ms(void)
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

static bool boot(void)
{
    const char *path = CYC_FIXTURE_DIR "/present_split.nes";
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "[sk2 bench] cannot open %s\n", path);
        return false;
    }
    std::vector<uint8_t> image(65536);
    image.resize(fread(image.data(), 1, image.size(), f));
    fclose(f);
    sk2_settings_reset();
    cyc_view_reset();
    cyc_mods_install();
    if (!cyc_cart_load_ines(image.data(), image.size())) {
        fprintf(stderr, "[sk2 bench] cannot load %s\n", path);
        return false;
    }
    cyc_machine_set_region(0);
    cyc_machine_power_on(0);
    cyc_machine_reset();
    sk2_on_power_on(nullptr);
    return true;
}

// 64 sprites of the walker's tiles over the picture, and a fade from the
// previous picture that has just begun.
static void worst_case(void)
{
    Sk2Capture &C = sk2_prep.capture;
    for (int i = 0; i < 64; i++) {
        C.oam[i * 4] = (uint8_t)(40 + (i / 8) * 22);
        C.oam[i * 4 + 1] = (uint8_t)(0x10 + (i & 3));
        C.oam[i * 4 + 2] = (uint8_t)(i & 3);
        C.oam[i * 4 + 3] = (uint8_t)(16 + (i % 8) * 28);
        C.draw_list[i] = (uint8_t)i;
    }
    C.draw_count = 64;
    for (int line = 0; line < SK2_H; line++)
        C.mask[line] |= 0x10;
    const Sk2CameraState *now = nullptr;
    sk2_history_picture(-1, nullptr, &now);
    sk2_prep.fade_valid = 1;
    sk2_prep.fade_from_camera = *now;
    sk2_prep.fade_start = sk2_frame.frame;
    sk2_prep.fade_period = 4;
    memcpy(sk2_fade_from, sk2_history_picture(0, nullptr, nullptr), sizeof sk2_fade_from);
}

struct Spread {
    double avg, p99, max;
};

static Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {0, 0, 0};
    double total = 0;
    for (double ms : v)
        total += ms;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {total / (double)n, v[std::min(n - 1, (size_t)((double)n * 0.99))], v.back()};
}

int main(int argc, char **argv)
{
    const long frames = argc > 1 ? strtol(argv[1], nullptr, 10) : 240;
    if (frames < 1) {
        fprintf(stderr, "usage: %s [frames]\n", argv[0]);
        return 2;
    }
    for (int k : {2, 4, 6}) {
        if (!boot())
            return 1;
        sk2_settings.live.present_rate = 240;
        sk2_settings.live.present_scale = k;
        double end_total = 0, prepare_total = 0;
        std::vector<double> times, cpu;
        times.reserve((size_t)frames * 4);
        cpu.reserve((size_t)frames * 4);
        for (long f = 0; f < frames; f++) {
            cyc_run_frame();
            Clock::time_point start = Clock::now();
            sk2_on_frame_end(nullptr);
            const double end_ms = ms_since(start);
            // The preparation once more, alone (the frame end ran it).
            sk2_mark_stale();
            start = Clock::now();
            sk2_prepare_frame();
            const double prepare_ms = ms_since(start);
            if (f < 10)
                continue;
            end_total += end_ms;
            prepare_total += prepare_ms;
            worst_case();
            for (double t : {0.0, 0.25, 0.5, 0.75}) {
                sk2_set_phase(nullptr, t);
                int w = 0, h = 0;
                const double cpu_start = cpu_ms();
                start = Clock::now();
                const uint32_t *p = sk2_picture(nullptr, &w, &h);
                const double ms = ms_since(start);
                cpu.push_back(cpu_ms() - cpu_start);
                if (!p) {
                    fprintf(stderr, "[sk2 bench] no picture at frame %ld\n", f);
                    return 1;
                }
                times.push_back(ms);
            }
        }
        const long counted = frames - 10 > 0 ? frames - 10 : 1;
        const Spread wall = spread(times), own = spread(cpu);
        printf("K=%d: frame end %.3f ms/frame (preparation %.3f) | sk2_picture avg %.3f p99 %.3f max %.3f ms over %zu "
               "pictures (two bands, 64 sprites, fade) | cpu avg %.3f p99 %.3f max %.3f ms\n",
               k, end_total / counted, prepare_total / counted, wall.avg, wall.p99, wall.max, times.size(), own.avg,
               own.p99, own.max);
    }
    return 0;
}
