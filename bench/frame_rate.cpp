// Frame rate of headless runs of this program's game in three set-ups: the
// interpreter alone, the translated code on full cycles with the PPU on its
// general path, and the translated code with every shortcut (fast-mode
// credit, PPU scheduler states and catch-up, APU spans).
//   usage: <program>-bench <rom.nes> [frames] [only: 0 interpreter, 1 native, 2 all shortcuts]
//          <program>-bench <rom.nes> frames check [pal] [zapper] [extra=N]
// The check runs the translated code on the general path and with every
// shortcut, frame by frame, and prints whether every frame record and the
// audio agree (PAL, a Zapper on port 2 aimed and fired, extra scanlines).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "general_path.h"

static const double REAL_TIME_FPS = 60.0988;

struct Setup {
    const char *name;
    uint8_t native;
    uint8_t shortcuts;
};

static bool load(const std::vector<uint8_t> &image)
{
    if (!cyc_cart_load_ines(image.data(), image.size()))
        return false;
    cyc_machine_set_region(0);
    cyc_machine_power_on(0);
    cyc_machine_reset();
    return true;
}

struct CheckInput {
    uint32_t region = 0, extra = 0;
    bool zapper = false;
};

// One run's frame records, each with the hash of the frame's audio.
static std::vector<std::pair<CycFrameRecord, uint64_t>> check_run(const std::vector<uint8_t> &image, long frames,
                                                                  const CheckInput &in, bool general)
{
    std::vector<std::pair<CycFrameRecord, uint64_t>> out;
    cyc_machine_set_general_path(general);
    if (!cyc_cart_load_ines(image.data(), image.size()))
        return out;
    cyc_machine_set_region(in.region);
    cyc_machine_power_on(0);
    cyc_machine_reset();
    if (in.extra && !cyc_machine_set_extra_scanlines(in.extra))
        return out;
    cyc_diag_audio_restart(48000);
    if (in.zapper)
        cyc_zapper_set_port(2);
    for (long f = 0; f < frames; f++) {
        if (in.zapper)
            cyc_diag_zapper_sweep((uint64_t)f);
        cyc_run_frame();
        CycFrameRecord r;
        cyc_diag_frame_record(&r);
        out.push_back({r, cyc_diag_audio_hash()});
    }
    cyc_zapper_set_port(0);
    cyc_audio_enable(0);
    cyc_machine_set_general_path(0);
    return out;
}

static int check(const std::vector<uint8_t> &image, long frames, int argc, char **argv)
{
    CheckInput in;
    for (int i = 4; i < argc; i++) {
        if (!strcmp(argv[i], "pal"))
            in.region = 1;
        else if (!strcmp(argv[i], "zapper"))
            in.zapper = true;
        else if (!strncmp(argv[i], "extra=", 6)) {
            char *end = nullptr;
            const unsigned long n = strtoul(argv[i] + 6, &end, 10);
            if (end == argv[i] + 6 || *end || n == 0 || n > 262) {
                fprintf(stderr, "[cyc bench] extra=%s: give 1 to 262 extra scanlines\n", argv[i] + 6);
                return 2;
            }
            in.extra = (uint32_t)n;
        } else {
            fprintf(stderr, "[cyc bench] unknown check input %s (pal, zapper, extra=N)\n", argv[i]);
            return 2;
        }
    }
    const auto general = check_run(image, frames, in, true);
    const auto shortcuts = check_run(image, frames, in, false);
    if (general.size() != (size_t)frames || shortcuts.size() != (size_t)frames) {
        fprintf(stderr, "[cyc bench] the image does not run with these inputs\n");
        return 2;
    }
    for (long f = 0; f < frames; f++) {
        const char *what = cyc_diag_frame_record_difference(&general[f].first, &shortcuts[f].first);
        if (!what && general[f].second != shortcuts[f].second)
            what = "audio";
        if (what) {
            printf("general path and every shortcut differ at frame %ld: %s\n", f, what);
            return 1;
        }
    }
    printf("general path and every shortcut: identical over %ld frames (%s%s%s, native code %s)\n", frames,
           in.region ? "PAL" : "NTSC", in.zapper ? ", Zapper on port 2" : "", in.extra ? ", extra scanlines" : "",
           cyc_native_enabled ? "on" : "off");
    return 0;
}

int main(int argc, char **argv)
{
    cyc_mods_install();
    cyc_native_install();
    if (argc < 2) {
        fprintf(stderr, "usage: %s <rom.nes> [frames]\n", argv[0]);
        return 2;
    }
    long frames = argc > 2 ? strtol(argv[2], nullptr, 10) : 1200;
    if (frames <= 0)
        frames = 1200;
    const bool checking = argc > 3 && !strcmp(argv[3], "check");
    int only = argc > 3 && !checking ? atoi(argv[3]) : -1;
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "[cyc bench] cannot open %s\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> image;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        image.insert(image.end(), buf, buf + n);
    fclose(f);

    cyc_hr_exit_report = 0;
    if (checking)
        return check(image, frames, argc, argv);
    const Setup setups[] = {
        {"interpreter only", 0, 1},
        {"native, no shortcuts", 1, 0},
        {"native, all shortcuts", 1, 1},
    };
    double fps[3] = {};
    printf("%s, %ld frames per run\n", argv[1], frames);
    for (int i = 0; i < 3; i++) {
        const Setup &s = setups[i];
        if (only >= 0 && only != i)
            continue;
        if (!load(image)) {
            fprintf(stderr, "[cyc bench] %s is not an image this program can load\n", argv[1]);
            return 2;
        }
        cyc_native_enabled = s.native;
        cyc_ppu_force_general = s.shortcuts ? 0 : 1;
        cyc_bus_credit_off = s.shortcuts ? 0 : 1;
        uint64_t credited = cyc_credit.cycles;
        auto t0 = std::chrono::steady_clock::now();
        for (long k = 0; k < frames; k++)
            cyc_run_frame();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        fps[i] = frames / seconds;
        printf("%-24s %9.1f fps  %6.2fx real time  credited cycles %llu\n", s.name, fps[i], fps[i] / REAL_TIME_FPS,
               (unsigned long long)(cyc_credit.cycles - credited));
    }
    cyc_ppu_force_general = 0;
    cyc_bus_credit_off = 0;
    if (only < 0)
        printf("native with all shortcuts / interpreter only: %.2fx\n", fps[2] / fps[0]);
    return 0;
}
