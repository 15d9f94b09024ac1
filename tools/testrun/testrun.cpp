// cyc-testrun: a test driver that loads an iNES image without the product's
// build checks, powers the machine on and runs it.
//
//   cyc-testrun ROM [--frames N] [--cycles N] [--nestest LOG] [--status6000]
//               [--hash-out FILE] [--trace-out FILE --trace-frame N]
//               [--state-out FILE --state-frame N] [--mem-out FILE --mem-frame N]
//
// --nestest LOG   run nestest.nes in automation mode (PC = $C000 after the
//                 reset) and compare every instruction with the log's CPU
//                 and PPU (scanline, dot) columns; stop at the first difference.
// --status6000    follow the test-ROM status protocol at $6000 and exit 0
//                 when the ROM reports a pass.
// --hash-out      one line per frame with the trace, memory and state hashes,
//                 in the headless runner's form.
// --trace-out     instruction and bus-cycle lines of frame --trace-frame.
// --state-out     register dump after frame --state-frame.
// --mem-out       memory dump after frame --mem-frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"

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

static int run_status6000(long frames)
{
    long reset_at = -1;
    for (long f = 0; f < frames; f++) {
        cyc_run_frame();
        if (reset_at >= 0 && f >= reset_at) {
            cyc_machine_reset();
            reset_at = -1;
            continue;
        }
        uint8_t status;
        if (!status_signature() || !cyc_machine_peek(0x6000, &status))
            continue;
        if (status == 0x81 && reset_at < 0) {
            reset_at = f + 10; // the ROM asks for a reset after a short delay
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
                    "       [--hash-out FILE] [--trace-out FILE --trace-frame N]\n"
                    "       [--state-out FILE --state-frame N] [--mem-out FILE --mem-frame N]\n");
}

// Per-frame outputs: hash lines, a trace of one frame and the two dumps.
struct FrameOutputs {
    FILE *hash = nullptr;
    FILE *trace = nullptr;
    long trace_frame = -1;
    const char *state_path = nullptr;
    long state_frame = -1;
    const char *mem_path = nullptr;
    long mem_frame = -1;
};

static void dump_to(const char *path, void (*dump)(FILE *))
{
    FILE *f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "[testrun] cannot write %s\n", path);
        return;
    }
    dump(f);
    fclose(f);
}

static void run_frame_with_outputs(long i, const FrameOutputs &out)
{
    cyc_trace_file = (out.trace && i == out.trace_frame) ? out.trace : nullptr;
    cyc_run_frame();
    cyc_trace_file = nullptr;
    if (out.hash)
        fprintf(out.hash,
                "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
                "hw=%016llX\n",
                i, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_diag_memory_hash(), cyc_cpu.pc,
                cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, cyc_cpu_pack_status(0) & ~0x30u, cyc_cpu.nmi_pending,
                cyc_cpu.irq_pending, (unsigned long long)cyc_machine_cycles(),
                (unsigned long long)cyc_diag_state_hash());
    if (out.state_path && i == out.state_frame)
        dump_to(out.state_path, cyc_diag_dump_state);
    if (out.mem_path && i == out.mem_frame)
        dump_to(out.mem_path, cyc_diag_dump_memory);
}

int main(int argc, char **argv)
{
    const char *rom = nullptr;
    const char *nestest = nullptr;
    long frames = -1;
    long long cycles = -1;
    bool status6000 = false;
    const char *hash_path = nullptr;
    const char *trace_path = nullptr;
    FrameOutputs out;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = strtol(argv[++i], nullptr, 10);
        } else if (a == "--cycles" && i + 1 < argc) {
            cycles = strtoll(argv[++i], nullptr, 10);
        } else if (a == "--nestest" && i + 1 < argc) {
            nestest = argv[++i];
        } else if (a == "--hash-out" && i + 1 < argc) {
            hash_path = argv[++i];
        } else if (a == "--trace-out" && i + 1 < argc) {
            trace_path = argv[++i];
        } else if (a == "--trace-frame" && i + 1 < argc) {
            out.trace_frame = strtol(argv[++i], nullptr, 10);
        } else if (a == "--state-out" && i + 1 < argc) {
            out.state_path = argv[++i];
        } else if (a == "--state-frame" && i + 1 < argc) {
            out.state_frame = strtol(argv[++i], nullptr, 10);
        } else if (a == "--mem-out" && i + 1 < argc) {
            out.mem_path = argv[++i];
        } else if (a == "--mem-frame" && i + 1 < argc) {
            out.mem_frame = strtol(argv[++i], nullptr, 10);
        } else if (a == "--status6000") {
            status6000 = true;
        } else if (a[0] != '-' && !rom) {
            rom = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (!rom || frames < -1 || cycles < -1) {
        usage();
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
    if (status6000)
        return run_status6000(frames >= 0 ? frames : 6000);

    if (cycles >= 0) {
        // Whole instructions until the count is reached; the reset step first.
        if (cyc_cpu.reset_step)
            cyc_cpu_reset_step();
        while (cyc_hw.cycles < (unsigned long long)cycles)
            cyc_cpu_step();
    }
    for (long f = 0; f < frames; f++)
        run_frame_with_outputs(f, out);
    if (out.hash)
        fclose(out.hash);
    if (out.trace)
        fclose(out.trace);
    printf("ran %u frames, %llu cycles; pc=$%04X a=%02X x=%02X y=%02X s=%02X p=%02X\n", cyc_frame_number,
           (unsigned long long)cyc_hw.cycles, cyc_cpu.pc, cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s,
           cyc_cpu_pack_status(0));
    if (cyc_cpu.halted) {
        printf("CPU halted by a JAM at $%04X\n", cyc_cpu.pc);
        return 1;
    }
    return 0;
}
