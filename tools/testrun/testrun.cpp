// cyc-testrun: a test driver that loads an iNES image without the product's
// build checks, powers the machine on and runs it.
//
//   cyc-testrun ROM [--frames N] [--cycles N] [--nestest LOG] [--status6000]
//               [--region ntsc|pal] [--ram-init zeros|ones|pattern]
//               [--press-reset-at FRAME]... [--screenshot FILE [--shot-frame N]]
//               [--hash-out FILE] [--trace-out FILE --trace-frame N]
//               [--state-out FILE --state-frame N] [--mem-out FILE --mem-frame N]
//
// --nestest LOG   run nestest.nes in automation mode (PC = $C000 after the
//                 reset) and compare every instruction with the log's CPU
//                 and PPU (scanline, dot) columns; stop at the first difference.
// --status6000    follow the test-ROM status protocol at $6000 and exit 0
//                 when the ROM reports a pass.
// --region        timing of the console; without it PAL when the image has an
//                 NES 2.0 header with PAL timing, else NTSC.
// --ram-init      power-on contents of the 2 KB CPU RAM (default pattern).
// --press-reset-at  press the reset button before frame FRAME (from 0); up to
//                 16 times.
// --screenshot    the picture as PNG after frame --shot-frame (from 0), or
//                 after the last frame run.
// --hash-out      one line per frame with the trace, memory and state hashes,
//                 in the headless runner's form.
// --trace-out     instruction and bus-cycle lines of frame --trace-frame.
// --state-out     register dump after frame --state-frame.
// --mem-out       memory dump after frame --mem-frame.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "image_writers.h"

static bool read_file(const char *path, std::vector<uint8_t> &out)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static void testrun_power_on(uint32_t align)
{
    cyc_machine_power_on(align);
    cyc_machine_reset();
}

struct LogLine {
    unsigned pc, a, x, y, p, sp;
    unsigned long long cyc;
    unsigned scanline, dot;
};

static bool parse_field(const char *line, const char *key, unsigned long long *out)
{
    const char *f = strstr(line, key);
    if (!f)
        return false;
    char *end;
    *out = strtoull(f + strlen(key), &end, strcmp(key, "CYC:") == 0 ? 10 : 16);
    return end != f + strlen(key);
}

static bool parse_log_line(const char *line, LogLine *out)
{
    unsigned long long v[7];
    char *end;
    v[0] = strtoull(line, &end, 16);
    if (end != line + 4)
        return false;
    if (!parse_field(line, "A:", &v[1]) || !parse_field(line, "X:", &v[2]) || !parse_field(line, "Y:", &v[3]) ||
        !parse_field(line, "P:", &v[4]) || !parse_field(line, "SP:", &v[5]) || !parse_field(line, "CYC:", &v[6]))
        return false;
    // "PPU:sss,ddd": scanline and dot, decimal.
    const char *ppu = strstr(line, "PPU:");
    if (!ppu)
        return false;
    unsigned scanline = (unsigned)strtoul(ppu + 4, &end, 10);
    if (*end != ',')
        return false;
    unsigned dot = (unsigned)strtoul(end + 1, &end, 10);
    *out = {(unsigned)v[0], (unsigned)v[1], (unsigned)v[2],
            (unsigned)v[3], (unsigned)v[4], (unsigned)v[5],
            v[6],           scanline,       dot};
    return true;
}

static int run_nestest(const char *log_path)
{
    FILE *f = fopen(log_path, "r");
    if (!f) {
        fprintf(stderr, "[testrun] cannot open %s\n", log_path);
        return 2;
    }
    // Automation mode: the reset sequence, then PC forced to $C000.
    cyc_cpu_reset_step();
    cyc_cpu.pc = 0xC000;
    char line[512];
    unsigned count = 0;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0])
            continue;
        LogLine want;
        if (!parse_log_line(line, &want)) {
            fprintf(stderr, "[testrun] %s line %u: cannot parse \"%s\"\n", log_path, count + 1, line);
            fclose(f);
            return 2;
        }
        LogLine got = {cyc_cpu.pc,
                       cyc_cpu.a,
                       cyc_cpu.x,
                       cyc_cpu.y,
                       cyc_cpu_pack_status(0),
                       cyc_cpu.s,
                       (unsigned long long)cyc_hw.cycles,
                       cyc_ppu.scanline,
                       cyc_ppu.dot};
        if (memcmp(&want, &got, offsetof(LogLine, cyc)) != 0 || want.cyc != got.cyc || want.scanline != got.scanline ||
            want.dot != got.dot) {
            printf("nestest: mismatch at instruction %u\n", count + 1);
            printf("  log: %s\n", line);
            printf("  got: %04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X PPU:%3u,%3u CYC:%llu\n", got.pc, got.a, got.x,
                   got.y, got.p, got.sp, got.scanline, got.dot, got.cyc);
            fclose(f);
            return 1;
        }
        count += 1;
        cyc_cpu_step();
    }
    fclose(f);
    // A failed test writes its error code to $02/$03, which the log never
    // does, so matching every line is the pass.
    printf("nestest: %u instructions match the log\n", count);
    return count > 0 ? 0 : 1;
}

static bool status_signature(void)
{
    uint8_t b1, b2, b3;
    return cyc_machine_peek(0x6001, &b1) && cyc_machine_peek(0x6002, &b2) && cyc_machine_peek(0x6003, &b3) &&
           b1 == 0xDE && b2 == 0xB0 && b3 == 0x61;
}

static std::string status_text(void)
{
    std::string s;
    for (uint16_t a = 0x6004; a < 0x8000; a++) {
        uint8_t c;
        if (!cyc_machine_peek(a, &c) || c == 0)
            break;
        s += (char)c;
    }
    return s;
}

enum { MAX_RESETS = 16 };

// Per-frame work around cyc_run_frame: reset presses before a frame, and
// after it the hash line, the trace of one frame, the two dumps and the
// screenshot.
struct FrameOutputs {
    FILE *hash = nullptr;
    FILE *trace = nullptr;
    long trace_frame = -1;
    const char *state_path = nullptr;
    long state_frame = -1;
    const char *mem_path = nullptr;
    long mem_frame = -1;
    const char *shot_path = nullptr;
    long shot_frame = -1; // -1: after the last frame run
    bool shot_written = false;
    bool failed = false; // an output file could not be written
    long resets[MAX_RESETS];
    int reset_count = 0;
    long frames_run = 0;
};

static void dump_to(const char *path, void (*dump)(FILE *), FrameOutputs &out)
{
    FILE *f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "[testrun] cannot write %s\n", path);
        out.failed = true;
        return;
    }
    dump(f);
    if (fclose(f) != 0) {
        fprintf(stderr, "[testrun] cannot write %s\n", path);
        out.failed = true;
    }
}

static void write_screenshot(FrameOutputs &out)
{
    out.shot_written = true;
    if (!cyc_png_write(out.shot_path, cyc_machine_picture_rgb(), CYC_PPU_WIDTH, CYC_PPU_HEIGHT)) {
        fprintf(stderr, "[testrun] cannot write %s\n", out.shot_path);
        out.failed = true;
    }
}

static void run_frame_with_outputs(long i, FrameOutputs &out)
{
    for (int k = 0; k < out.reset_count; k++) {
        if (out.resets[k] == i) {
            cyc_machine_reset();
            break;
        }
    }
    cyc_trace_file = (out.trace && i == out.trace_frame) ? out.trace : nullptr;
    cyc_run_frame();
    cyc_trace_file = nullptr;
    out.frames_run = i + 1;
    if (out.hash)
        fprintf(out.hash,
                "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
                "hw=%016llX\n",
                i, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_diag_memory_hash(), cyc_cpu.pc,
                cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, cyc_cpu_pack_status(0) & ~0x30u, cyc_cpu.nmi_pending,
                cyc_cpu.irq_pending, (unsigned long long)cyc_machine_cycles(),
                (unsigned long long)cyc_diag_state_hash());
    if (out.state_path && i == out.state_frame)
        dump_to(out.state_path, cyc_diag_dump_state, out);
    if (out.mem_path && i == out.mem_frame)
        dump_to(out.mem_path, cyc_diag_dump_memory, out);
    if (out.shot_path && i == out.shot_frame)
        write_screenshot(out);
}

// The status protocol: $80 while running, then the result ($00 pass, $01 and
// up a failure code), or $81 to ask for the reset button after a short delay.
// One $81 gets one press: the driver waits until $6000 leaves $81 before it
// will press again, so a test the reset restarted is not restarted twice.
static int run_status6000(long frames, FrameOutputs &out)
{
    long reset_at = -1;
    bool pressed = false;
    for (long f = 0; f < frames; f++) {
        run_frame_with_outputs(f, out);
        uint8_t status;
        const bool have = status_signature() && cyc_machine_peek(0x6000, &status);
        if (pressed && have && status != 0x81)
            pressed = false;
        if (reset_at >= 0 && f >= reset_at) {
            cyc_machine_reset();
            reset_at = -1;
            pressed = true;
            continue;
        }
        if (!have)
            continue;
        if (status == 0x81 && reset_at < 0 && !pressed) {
            reset_at = f + 10;
        } else if (status < 0x80) {
            std::string text = status_text();
            printf("status6000: result %02X after %ld frames\n%s%s", status, f + 1, text.c_str(),
                   (!text.empty() && text.back() != '\n') ? "\n" : "");
            return status == 0 ? 0 : 1;
        }
    }
    uint8_t status = 0xFF;
    bool sig = status_signature() && cyc_machine_peek(0x6000, &status);
    printf("status6000: no result after %ld frames (%s, $6000=%02X)\n", frames,
           sig ? "protocol active" : "no signature", status);
    if (cyc_cpu.halted)
        printf("status6000: CPU halted by a JAM at $%04X\n", cyc_cpu.pc);
    return 1;
}

static void usage(void)
{
    fprintf(stderr, "usage: cyc-testrun ROM [--frames N] [--cycles N] [--nestest LOG] [--status6000]\n"
                    "       [--region ntsc|pal] [--ram-init zeros|ones|pattern] [--press-reset-at FRAME]...\n"
                    "       [--screenshot FILE [--shot-frame N]] [--hash-out FILE]\n"
                    "       [--trace-out FILE --trace-frame N] [--state-out FILE --state-frame N]\n"
                    "       [--mem-out FILE --mem-frame N]\n");
}

// A whole decimal number from 0 to max, or a message naming the option.
static bool whole_number(const char *option, const char *text, long long max, long long *out)
{
    char *end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end || errno == ERANGE || v > max) {
        fprintf(stderr, "[testrun] %s: \"%s\" is not a whole number from 0 to %lld\n", option, text, max);
        return false;
    }
    *out = v;
    return true;
}

static bool whole_long(const char *option, const char *text, long *out)
{
    long long v;
    if (!whole_number(option, text, 1000000000, &v))
        return false;
    *out = (long)v;
    return true;
}

int main(int argc, char **argv)
{
    const char *rom = nullptr;
    const char *nestest = nullptr;
    long frames = -1;
    long long cycles = -1;
    bool status6000 = false;
    int region = -1; // -1: from the header
    const char *hash_path = nullptr;
    const char *trace_path = nullptr;
    FrameOutputs out;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const bool has1 = i + 1 < argc;
        const char *v = has1 ? argv[i + 1] : "";
        bool ok = true;
        if (a == "--frames" && has1) {
            ok = whole_long("--frames", v, &frames);
        } else if (a == "--cycles" && has1) {
            ok = whole_number("--cycles", v, 1000000000000000LL, &cycles);
        } else if (a == "--nestest" && has1) {
            nestest = v;
        } else if (a == "--hash-out" && has1) {
            hash_path = v;
        } else if (a == "--trace-out" && has1) {
            trace_path = v;
        } else if (a == "--trace-frame" && has1) {
            ok = whole_long("--trace-frame", v, &out.trace_frame);
        } else if (a == "--state-out" && has1) {
            out.state_path = v;
        } else if (a == "--state-frame" && has1) {
            ok = whole_long("--state-frame", v, &out.state_frame);
        } else if (a == "--mem-out" && has1) {
            out.mem_path = v;
        } else if (a == "--mem-frame" && has1) {
            ok = whole_long("--mem-frame", v, &out.mem_frame);
        } else if (a == "--screenshot" && has1) {
            out.shot_path = v;
        } else if (a == "--shot-frame" && has1) {
            ok = whole_long("--shot-frame", v, &out.shot_frame);
        } else if (a == "--press-reset-at" && has1) {
            if (out.reset_count == MAX_RESETS) {
                fprintf(stderr, "[testrun] --press-reset-at: at most %d presses\n", MAX_RESETS);
                return 2;
            }
            ok = whole_long("--press-reset-at", v, &out.resets[out.reset_count]);
            out.reset_count += ok;
        } else if (a == "--region" && has1) {
            if (!strcmp(v, "ntsc") || !strcmp(v, "pal")) {
                region = !strcmp(v, "pal");
            } else {
                fprintf(stderr, "[testrun] --region: ntsc or pal\n");
                return 2;
            }
        } else if (a == "--ram-init" && has1) {
            if (!strcmp(v, "pattern")) {
                cyc_cpu.ram_init = 0;
            } else if (!strcmp(v, "zeros")) {
                cyc_cpu.ram_init = 1;
            } else if (!strcmp(v, "ones")) {
                cyc_cpu.ram_init = 2;
            } else {
                fprintf(stderr, "[testrun] --ram-init: zeros, ones or pattern\n");
                return 2;
            }
        } else if (a == "--status6000") {
            status6000 = true;
            continue;
        } else if (a[0] != '-' && !rom) {
            rom = argv[i];
            continue;
        } else {
            usage();
            return 2;
        }
        if (!ok)
            return 2;
        i++;
    }
    if (!rom) {
        usage();
        return 2;
    }
    if (out.shot_frame >= 0 && !out.shot_path) {
        fprintf(stderr, "[testrun] --shot-frame needs --screenshot FILE\n");
        return 2;
    }
    std::vector<uint8_t> image;
    if (!read_file(rom, image)) {
        fprintf(stderr, "[testrun] cannot read %s\n", rom);
        return 2;
    }
    char err[256] = "";
    if (!cyc_cart_load_ines_ex(image.data(), image.size(), err, sizeof err)) {
        fprintf(stderr, "[testrun] %s: %s\n", rom, err);
        return 2;
    }
    if (!cyc_machine_set_region(region >= 0 ? (uint32_t)region : (uint32_t)cyc_machine_header_pal())) {
        fprintf(stderr, "[testrun] %s: PAL timing is not supported for this image\n", rom);
        return 2;
    }
    testrun_power_on(0);
    // Hash lines and traces need every cycle folded into the trace hash.
    if (hash_path && !(out.hash = fopen(hash_path, "w"))) {
        fprintf(stderr, "[testrun] cannot write %s\n", hash_path);
        return 2;
    }
    if (trace_path && out.trace_frame >= 0 && !(out.trace = fopen(trace_path, "w"))) {
        fprintf(stderr, "[testrun] cannot write %s\n", trace_path);
        return 2;
    }
    if (out.hash || out.trace)
        cyc_trace_on = 1;

    if (nestest)
        return run_nestest(nestest);

    int rc = 0;
    if (status6000) {
        rc = run_status6000(frames >= 0 ? frames : 6000, out);
    } else {
        if (cycles >= 0) {
            // Whole instructions until the count is reached; the reset step first.
            if (cyc_cpu.reset_step)
                cyc_cpu_reset_step();
            while (cyc_hw.cycles < (unsigned long long)cycles)
                cyc_cpu_step();
        }
        for (long f = 0; f < frames; f++)
            run_frame_with_outputs(f, out);
        printf("ran %u frames, %llu cycles; pc=$%04X a=%02X x=%02X y=%02X s=%02X p=%02X\n", cyc_frame_number,
               (unsigned long long)cyc_hw.cycles, cyc_cpu.pc, cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s,
               cyc_cpu_pack_status(0));
        if (cyc_cpu.halted) {
            printf("CPU halted by a JAM at $%04X\n", cyc_cpu.pc);
            rc = 1;
        }
    }
    if (out.shot_path && !out.shot_written) {
        if (out.shot_frame < 0) {
            write_screenshot(out);
        } else {
            fprintf(stderr, "[testrun] no screenshot: the run ended after %ld frames, before frame %ld\n",
                    out.frames_run, out.shot_frame);
            out.failed = true;
        }
    }
    if (out.hash && fclose(out.hash) != 0) {
        fprintf(stderr, "[testrun] cannot write %s\n", hash_path);
        out.failed = true;
    }
    if (out.trace && fclose(out.trace) != 0) {
        fprintf(stderr, "[testrun] cannot write %s\n", trace_path);
        out.failed = true;
    }
    return out.failed ? 2 : rc;
}
