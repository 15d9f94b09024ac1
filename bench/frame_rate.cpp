// Frame rate of headless runs of this program's game in three set-ups: the
// interpreter alone, the translated code on full cycles with the PPU on its
// general path, and the translated code with every shortcut (fast-mode
// credit, PPU scheduler states and catch-up, APU spans).
//   usage: <program>-bench <rom.nes> [frames] [only: 0 interpreter, 1 native, 2 all shortcuts]
//                          [pal] [zapper] [extra=N] [trace] [align=N]
//          <program>-bench <rom.nes> frames check [pal] [zapper] [extra=N] [trace] [align=N]
// The inputs: PAL, a Zapper on port 2 aimed and fired (its aim and trigger
// move every frame), extra scanlines, the trace hash on (as --hash-out has
// it), the CPU/PPU alignment at power-on (default 0). The check runs the
// translated code on the general path and with every shortcut, frame by
// frame, and prints whether every frame record (the interrupt log among
// it: interrupts taken and scanline counter clocks, at their cycles) and
// the audio agree. An image other than the program's own runs interpreted
// in every set-up (the translated code is this program's).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "build_constants.h"
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "general_path.h"
#include "trace.h"


struct Setup {
    const char *name;
    uint8_t native;
    uint8_t shortcuts;
};

struct CheckInput {
    uint32_t region = 0, extra = 0, align = 0;
    bool zapper = false, trace = false;
};

// Loads the image and powers the machine on with the inputs; nullptr, or
// why the image does not run with them ("does not apply: ..." where an
// input cannot apply to it).
static const char *load(const std::vector<uint8_t> &image, const CheckInput &in)
{
    if (!cyc_cart_load_ines(image.data(), image.size()))
        return "not an iNES image the benchmarks load";
    // The translated code is this program's: another image runs interpreted.
    if (cyc_machine_prg_hash() != cyc_native_prg_hash)
        cyc_native_enabled = 0;
    if (!cyc_machine_set_region(in.region))
        return "does not apply: pal (the image runs NTSC only)";
    cyc_machine_power_on(in.align);
    cyc_machine_reset();
    if (in.extra && !cyc_machine_set_extra_scanlines(in.extra))
        return "does not apply: extra scanlines (the board takes none)";
    if (in.zapper)
        cyc_zapper_set_port(2);
    cyc_trace_on = in.trace ? 1 : 0;
    return nullptr;
}

// One frame with the Zapper's aim and trigger of frame f.
static void run_frame(const CheckInput &in, long f)
{
    if (in.zapper)
        cyc_diag_zapper_sweep((uint64_t)f);
    cyc_run_frame();
}

// An input word (pal, zapper, extra=N, trace, align=N): 1 taken, 0 not an
// input, -1 refused.
static int input_word(const char *w, CheckInput &in)
{
    if (!strcmp(w, "pal")) {
        in.region = 1;
        return 1;
    }
    if (!strcmp(w, "zapper")) {
        in.zapper = true;
        return 1;
    }
    if (!strcmp(w, "trace")) {
        in.trace = true;
        return 1;
    }
    char *end = nullptr;
    if (!strncmp(w, "align=", 6)) {
        const unsigned long n = strtoul(w + 6, &end, 10);
        if (end == w + 6 || *end || n > 4) {
            fprintf(stderr, "[cyc bench] align=%s: give a CPU/PPU alignment, 0 to 3 (PAL 0 to 4)\n", w + 6);
            return -1;
        }
        in.align = (uint32_t)n;
        return 1;
    }
    if (strncmp(w, "extra=", 6))
        return 0;
    const unsigned long n = strtoul(w + 6, &end, 10);
    if (end == w + 6 || *end || n == 0 || n > 262) {
        fprintf(stderr, "[cyc bench] extra=%s: give 1 to 262 extra scanlines\n", w + 6);
        return -1;
    }
    in.extra = (uint32_t)n;
    return 1;
}

static const char *input_text(const CheckInput &in)
{
    static char text[80];
    char align[24] = "";
    if (in.align)
        snprintf(align, sizeof align, ", alignment %u", (unsigned)in.align);
    snprintf(text, sizeof text, "%s%s%s%s%s", in.region ? "PAL" : "NTSC", in.zapper ? ", Zapper on port 2" : "",
             in.extra ? ", extra scanlines" : "", in.trace ? ", traced" : "", align);
    return text;
}

struct CheckFrame {
    CycFrameRecord record;
    uint64_t audio; // hash of the frame's audio
    uint64_t trace; // the trace hash after it (0 untraced)
    std::vector<CycIrqEvent> irq_events;
};

static std::vector<CheckFrame> check_run(const std::vector<uint8_t> &image, long frames, const CheckInput &in,
                                         bool general, const char **why)
{
    std::vector<CheckFrame> out;
    cyc_machine_set_general_path(general);
    if ((*why = load(image, in)))
        return out;
    cyc_diag_audio_restart(48000);
    cyc_diag_log_interrupts(1);
    std::vector<CycIrqEvent> irq_events(CYC_DIAG_IRQ_EVENTS_MAX);
    for (long f = 0; f < frames; f++) {
        run_frame(in, f);
        CycFrameRecord r;
        uint32_t n = 0;
        cyc_diag_frame_record(&r, irq_events.data(), &n);
        out.push_back({r, cyc_diag_audio_hash(), cyc_trace_hash, {irq_events.begin(), irq_events.begin() + n}});
    }
    cyc_diag_log_interrupts(0);
    cyc_zapper_set_port(0);
    cyc_trace_on = 0;
    cyc_audio_enable(0);
    cyc_machine_set_general_path(0);
    return out;
}

static int check(const std::vector<uint8_t> &image, long frames, const CheckInput &in)
{
    const char *why = nullptr;
    const auto general = check_run(image, frames, in, true, &why);
    const auto shortcuts = why ? general : check_run(image, frames, in, false, &why);
    if (why) {
        fprintf(stderr, "[cyc bench] the image does not run with these inputs: %s\n", why);
        return 2;
    }
    for (long f = 0; f < frames; f++) {
        const char *what = cyc_diag_frame_record_difference(&general[f].record, &shortcuts[f].record);
        if (!what && general[f].audio != shortcuts[f].audio)
            what = "audio";
        if (!what && general[f].trace != shortcuts[f].trace)
            what = "trace hash";
        if (what) {
            // Where the interrupt logs differ: their first event that does, with both cycles.
            const auto &a = general[f].irq_events, &b = shortcuts[f].irq_events;
            char detail[256] = "";
            if (a != b)
                cyc_diag_interrupts_difference(a.data(), (uint32_t)a.size(), b.data(), (uint32_t)b.size(), detail,
                                               sizeof detail);
            printf("general path and every shortcut differ at frame %ld: %s%s%s%s\n", f, what, *detail ? " (" : "",
                   detail, *detail ? ")" : "");
            return 1;
        }
    }
    printf("general path and every shortcut: identical over %ld frames (%s, native code %s)\n", frames,
           input_text(in), cyc_native_enabled ? "on" : "off");
    return 0;
}

int main(int argc, char **argv)
{
    cyc_mods_install();
    cyc_native_install();
    if (argc < 2) {
        fprintf(stderr, "usage: %s <rom.nes> [frames] [0|1|2] [pal] [zapper] [extra=N] [trace] [align=N]\n", argv[0]);
        return 2;
    }
    long frames = argc > 2 ? strtol(argv[2], nullptr, 10) : 1200;
    if (frames <= 0)
        frames = 1200;
    const bool checking = argc > 3 && !strcmp(argv[3], "check");
    int only = -1;
    CheckInput in;
    for (int i = checking ? 4 : 3; i < argc; i++) {
        const int taken = input_word(argv[i], in);
        if (taken < 0)
            return 2;
        if (taken)
            continue;
        char *end = nullptr;
        const long k = strtol(argv[i], &end, 10);
        if (checking || i != 3 || end == argv[i] || *end || k < 0 || k > 2) {
            fprintf(stderr, "[cyc bench] unknown input %s (0, 1 or 2 before them; pal, zapper, extra=N, trace, align=N)\n", argv[i]);
            return 2;
        }
        only = (int)k;
    }
    if (!in.region && in.align > 3) {
        fprintf(stderr, "[cyc bench] align=%u: NTSC has alignments 0 to 3 (PAL 0 to 4)\n", (unsigned)in.align);
        return 2;
    }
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
        return check(image, frames, in);
    const Setup setups[] = {
        {"interpreter only", 0, 1},
        {"native, no shortcuts", 1, 0},
        {"native, all shortcuts", 1, 1},
    };
    double fps[3] = {};
    printf("%s, %ld frames per run (%s)\n", argv[1], frames, input_text(in));
    for (int i = 0; i < 3; i++) {
        const Setup &s = setups[i];
        if (only >= 0 && only != i)
            continue;
        cyc_native_enabled = s.native;
        if (const char *why = load(image, in)) {
            fprintf(stderr, "[cyc bench] %s does not run with these inputs: %s\n", argv[1], why);
            return 2;
        }
        cyc_ppu_force_general = s.shortcuts ? 0 : 1;
        cyc_bus_credit_off = s.shortcuts ? 0 : 1;
        uint64_t credited = cyc_credit.cycles;
        auto t0 = std::chrono::steady_clock::now();
        for (long k = 0; k < frames; k++)
            run_frame(in, k);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        fps[i] = frames / seconds;
        // Real time: the region's frame rate (NTSC 60.0988, PAL 50.0070).
        const double real_time = 1.0 / cyc_machine_frame_seconds();
        printf("%-24s %9.1f fps  %6.2fx real time  credited cycles %llu\n", s.name, fps[i], fps[i] / real_time,
               (unsigned long long)(cyc_credit.cycles - credited));
    }
    cyc_ppu_force_general = 0;
    cyc_bus_credit_off = 0;
    if (only < 0)
        printf("native with all shortcuts / interpreter only: %.2fx\n", fps[2] / fps[0]);
    return 0;
}
