// The headless frame loop and its outputs: hash lines, traces, dumps,
// screenshots, frame log, WAV, event-ring dump, miss log and the report.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "build_constants.h"
#include "cyc_machine.h"
#include "cyc_state.h"
#include "cyc_native.h"
#include "diag_log.h"
#include "file_io.h"
#include "frame_log.h"
#include "image_writers.h"
#include "miss_log.h"
#include "runner.h"
#include "runner_host_deps.h"
#include "runner_machine_deps.h"
#include "testrom_harness.h"

static double now_seconds(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void sleep_seconds(double s)
{
    timespec ts;
    ts.tv_sec = (time_t)s;
    ts.tv_nsec = (long)((s - (double)ts.tv_sec) * 1e9);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// "%.*s_%05ld%s": the path up to an extension that lies in its last
// component, the frame index, then the extension (".png" when none).
static void numbered_name(char *out, size_t size, const char *path, int64_t frame)
{
    const char *dot = strrchr(path, '.');
    const char *slash = strrchr(path, '/');
    const char *bslash = strrchr(path, '\\');
    if (bslash > slash)
        slash = bslash;
    if (dot && (!slash || dot > slash))
        snprintf(out, size, "%.*s_%05ld%s", (int)(dot - path), path, (long)frame, dot);
    else
        snprintf(out, size, "%s_%05ld.png", path, (long)frame);
}

// The presented picture is copied into a buffer that only grows, so status
// captions can be drawn into the copy (frame_ms is the frame's time for them).
void cyc_present_shot_write(const char *path, int64_t frame, uint64_t frame_ms, bool numbered)
{
    (void)frame_ms;
    static uint32_t *copy;
    static size_t capacity;
    int width = 0, height = 0;
    const uint32_t *pixels = cyc_present_picture(&width, &height);
    const size_t count = (size_t)width * (size_t)height;
    if (count > capacity) {
        uint32_t *grown = (uint32_t *)realloc(copy, count * sizeof *copy);
        if (!grown) {
            fputs("cannot allocate presentation screenshot\n", stderr);
            return;
        }
        copy = grown;
        capacity = count;
    }
    memcpy(copy, pixels, count * sizeof *copy);
    char name[1200];
    if (numbered)
        numbered_name(name, sizeof name, path, frame);
    else
        snprintf(name, sizeof name, "%s", path);
    if (!cyc_png_write(name, copy, width, height))
        fprintf(stderr, "cannot write %s\n", name);
}

static uint64_t frame_ms(int64_t frames)
{
    return (uint64_t)((double)frames * 1000.0 / 60.0988);
}

struct ZapperEntry {
    int64_t frame;
    int32_t x, y, trigger;
};

// Reads the Zapper schedule; -1 on success, else the exit code.
static int read_zapper_input(const char *path, std::vector<ZapperEntry> *out)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "cannot read Zapper input %s\n", path);
        return 2;
    }
    char line[256];
    int64_t last = 0;
    while (fgets(line, sizeof line, f)) {
        if (char *hash = strchr(line, '#'))
            *hash = 0;
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p || *p == '\n' || (*p == '\r' && p[1] == '\n') || (*p == '\r' && !p[1]))
            continue;
        long frame;
        int x, y, trigger, used = 0;
        bool ok = sscanf(p, "%ld %d %d %d%n", &frame, &x, &y, &trigger, &used) == 4;
        if (ok) {
            const char *rest = p + used;
            while (*rest == ' ' || *rest == '\t' || *rest == '\r' || *rest == '\n')
                rest++;
            ok = !*rest && frame >= last && (trigger == 0 || trigger == 1);
        }
        if (!ok) {
            fclose(f);
            fprintf(stderr, "%s: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n", path);
            return 2;
        }
        last = frame;
        out->push_back({frame, x, y, trigger});
    }
    fclose(f);
    return -1;
}

static void write_text_dump(const char *path, void (*dump)(FILE *))
{
    if (FILE *f = fopen(path, "w")) {
        dump(f);
        fclose(f);
    }
}

static double percent(uint64_t part, uint64_t all)
{
    return all ? 100.0 * (double)part / (double)all : 0.0;
}

static void print_report(int64_t frames, const char *suffix)
{
    const uint64_t cycles = cyc_machine_cycles();
    const uint64_t native = cyc_stat_native_cycles;
    printf("mode=%s frames=%ld cycles=%llu native_cycles=%llu (%.1f%%)%s\n",
           cyc_native_enabled ? "native" : "interp-only", (long)frames, (unsigned long long)cycles,
           (unsigned long long)native, percent(native, cycles), suffix);
    printf("native_intervals: cycles=%llu spans=%llu\n", (unsigned long long)cyc_cpu.fast_cycles,
           (unsigned long long)cyc_cpu.fast_intervals);
    printf("sprite_output_spans: spans=%llu dots=%llu\n", (unsigned long long)cyc_ppu_stats.span_count,
           (unsigned long long)cyc_ppu_stats.span_dots);
    printf("raster_output_tiles: tiles=%llu\n", (unsigned long long)cyc_ppu_stats.raster_tiles);
    // The APU's constant-output spans of the fast-mode catch-up.
    printf("apu_event_spans: spans=%llu cycles=%llu\n", (unsigned long long)cyc_apu_stats.constant_spans,
           (unsigned long long)cyc_apu_stats.constant_skipped_cycles);
    if (cycles && (cyc_ramview_count() || cyc_stat_ramview_cycles)) {
        const uint64_t rom = native - cyc_stat_ramview_cycles;
        printf("  native: ROM %llu (%.1f%%)  RAM views %llu (%.1f%%)\n", (unsigned long long)rom, percent(rom, cycles),
               (unsigned long long)cyc_stat_ramview_cycles, percent(cyc_stat_ramview_cycles, cycles));
    }
    if (cyc_native_enabled && native != cycles) {
        const uint64_t rom = cyc_stat_interp_rom_cycles, ram = cyc_stat_interp_ram_cycles;
        printf("  interpreted: ROM %llu (%.1f%%, add to cycle_seed_file)  RAM %llu (%.1f%%, CPU RAM code no "
               "view covers: --capture-log)",
               (unsigned long long)rom, percent(rom, cycles), (unsigned long long)ram, percent(ram, cycles));
        if (cyc_stat_interp_other_cycles)
            printf("  $6000+ %llu (%.1f%%, cartridge RAM, or ROM below $8000)",
                   (unsigned long long)cyc_stat_interp_other_cycles, percent(cyc_stat_interp_other_cycles, cycles));
        if (cyc_stat_interp_io_cycles)
            printf("  $2000-$5FFF %llu (%.1f%%)", (unsigned long long)cyc_stat_interp_io_cycles,
                   percent(cyc_stat_interp_io_cycles, cycles));
        printf("\n");
    }
    if (cyc_ramview_compiled_count())
        printf("  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, %llu "
               "invalidated by stores, %llu block exits after code stores, %llu RAM instructions interpreted\n",
               cyc_ramview_compiled_count(), cyc_ramview_count(), (unsigned long long)cyc_stat_ramview_entries,
               (unsigned long long)cyc_stat_ramview_validated, (unsigned long long)cyc_stat_ramview_rejected,
               (unsigned long long)cyc_stat_ramview_invalidated, (unsigned long long)cyc_stat_ramview_exits,
               (unsigned long long)cyc_stat_interp_ram_insns);
}

int cyc_headless_run(const CycRunOptions *o, const CycRunImage *img)
{
    // Outputs whose subsystem this build does not have yet.
    if (o->input_path)
        return cyc_runner_unavailable("--input (scripted input)");

    FILE *hash_file = nullptr, *trace_file = nullptr;
    if (o->hash_out) {
        hash_file = fopen(o->hash_out, "w");
        cyc_trace_on = 1;
    }
    if (o->trace_out && o->trace_frame >= 0) {
        trace_file = fopen(o->trace_out, "w");
        cyc_trace_on = 1;
    }
    if (o->capture_log) {
        // A crash while writing keeps the previous history.
        cyc_capture_file_writer = cyc_file_write_atomic;
        cyc_capture_enable();
    }
    if (o->miss_log && !cyc_miss_log_alloc()) {
        fputs("cannot allocate the miss-log histograms\n", stderr);
        return 2;
    }
    if (o->frame_log) {
        cyc_frame_log_file = fopen(o->frame_log, "wb");
        if (!cyc_frame_log_file || !cyc_frame_log_begin(cyc_frame_log_file)) {
            fprintf(stderr, "cannot write %s\n", o->frame_log);
            return 2;
        }
        cyc_frame_log_first = o->frame_log_first;
        cyc_frame_log_last = o->frame_log_last;
        if (o->frame_log_mesen) {
            cyc_line_callback = cyc_frame_log_hook;
            cyc_line_callback_scanline = 240;
        }
    }
    const int rate = 48000;
    CycWavOut wav = {nullptr, o->wav_out, 0, 0};
    if (o->wav_out) {
        if (!cyc_audio_enable(rate)) {
            fprintf(stderr, "%s has no audio output\n", cyc_machine_log_prefix());
        } else if ((wav.file = fopen(o->wav_out, "wb"))) {
            cyc_wav_write_header(wav.file, rate, 0);
            const int32_t kind = o->console_given ? o->console : cyc_native_default_console;
            printf("audio: %d Hz, %s output stage%s\n", rate, cyc_audio_console_name(cyc_audio_console()),
                   kind == 0 ? " (the board's default)" : "");
        }
    }
    CycTestRomState acccoin;
    CycSpamState spam;
    const uint8_t *prg = img->bytes + img->header.data_offset;
    cyc_testrom_reset(&acccoin);
    if (o->spam_page >= 0)
        cyc_spam_setup(&spam, prg, img->header.prg_size, (uint32_t)o->spam_page, (uint32_t)o->spam_row, o->spam_seed,
                       !o->spam_no_dpad);
    int64_t i = 0;
    if (o->load_state) {
        char error[256];
        if (!cyc_state_load_file(o->load_state, error, sizeof error)) {
            fprintf(stderr, "--load-state %s: %s\n", o->load_state, error);
            return 2;
        }
        cyc_game_module_state_loaded();
        i = cyc_frame_number;
        printf("state: loaded %s, continuing at frame %ld\n", o->load_state, (long)i);
    }
    std::vector<ZapperEntry> zapper;
    size_t zapper_next = 0;
    if (o->zapper_input) {
        if (o->zapper_port < 0) {
            fputs("--zapper-input needs a Zapper port\n", stderr);
            return 2;
        }
        int code = read_zapper_input(o->zapper_input, &zapper);
        if (code >= 0)
            return code;
        while (zapper_next < zapper.size() && zapper[zapper_next].frame < i)
            zapper_next++;
    }
    if (o->extra_scanlines >= 0 && !cyc_machine_set_extra_scanlines((uint32_t)o->extra_scanlines)) {
        fputs("--extra-scanlines requires an MMC1, UxROM or MMC3 cartridge\n", stderr);
        return 2;
    }

    const double start = now_seconds();
    double deadline = start;
    std::vector<int16_t> samples(4096);
    for (;; i++) {
        if (o->acccoin && acccoin.done)
            break;
        if (i >= o->frames && !(o->acccoin && !o->frames_given))
            break;
        if (o->barcode && i == o->barcode_frame)
            cyc_machine_datach_barcode(o->barcode, o->barcode_module_cycles);
        uint8_t pad0 = 0;
        if (o->spam_page >= 0)
            pad0 = cyc_spam_next_input(&spam, cyc_machine_cpu_ram(), stdout);
        else if (o->acccoin)
            pad0 = cyc_acccoin_next_input(&acccoin, cyc_machine_cpu_ram());
        cyc_machine_set_joypad(0, pad0);
        cyc_machine_set_joypad(1, 0);
        cyc_trace_file = (trace_file && i == o->trace_frame) ? trace_file : nullptr;
        while (zapper_next < zapper.size() && zapper[zapper_next].frame <= i) {
            const ZapperEntry &z = zapper[zapper_next++];
            cyc_zapper_set((uint32_t)z.x, (uint32_t)z.y, (uint8_t)z.trigger);
        }
        cyc_frame_log_index = i;
        cyc_run_frame();
        // Each frame is a new picture for the presentation layer.
        cyc_present_invalidate();
        if (o->realtime) {
            deadline += cyc_machine_frame_seconds();
            for (;;) {
                const double left = deadline - now_seconds();
                if (left <= 0)
                    break;
                if (left > 0.002)
                    sleep_seconds(left - 0.001);
            }
        }
        if (cyc_frame_log_file && !o->frame_log_mesen && i >= o->frame_log_first &&
            (o->frame_log_last < 0 || i <= o->frame_log_last))
            cyc_frame_log_record(cyc_frame_log_file, (uint32_t)i);
        if (hash_file) {
            const uint8_t p = cyc_cpu_pack_status(0) & 0xCF;
            fprintf(hash_file,
                    "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u "
                    "cycles=%llu hw=%016llX\n",
                    (long)i, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_diag_memory_hash(), cyc_cpu.pc,
                    cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, p, cyc_cpu.nmi_pending ? 1u : 0u,
                    cyc_cpu.irq_pending ? 1u : 0u, (unsigned long long)cyc_machine_cycles(),
                    (unsigned long long)cyc_diag_state_hash());
        }
        if (wav.file) {
            size_t n;
            while ((n = cyc_audio_read(samples.data(), samples.size())) > 0)
                cyc_wav_append(&wav, samples.data(), n);
        }
        if (o->state_out && i == o->state_frame)
            write_text_dump(o->state_out, cyc_diag_dump_state);
        if (o->present_out && o->present_every > 0 && i % o->present_every == 0)
            cyc_present_shot_write(o->present_out, i, frame_ms(i + 1), true);
        if (o->screenshot && o->shot_every > 0 && i % o->shot_every == 0) {
            char name[1200];
            numbered_name(name, sizeof name, o->screenshot, i);
            if (!cyc_png_write(name, cyc_machine_picture_rgb(), 256, 240))
                fprintf(stderr, "cannot write %s\n", name);
        }
        if (o->mem_out && i == o->mem_frame)
            write_text_dump(o->mem_out, cyc_diag_dump_memory);
        for (uint32_t k = 0; k < cyc_save_state_count; k++) {
            const CycRunSaveState &entry = cyc_save_state_schedule[k];
            if (entry.frame != i)
                continue;
            char error[256];
            if (!cyc_state_save_file(entry.path, error, sizeof error)) {
                fprintf(stderr, "--save-state %s: %s\n", entry.path, error);
                return 2;
            }
            printf("state: saved %s after frame %ld\n", entry.path, (long)i);
        }
    }

    int code = 0;
    cyc_trace_file = nullptr;
    if (o->spam_page >= 0)
        printf("spam: %d results, %d passed, %d failed\n", (int)spam.results, (int)spam.passed,
               (int)(spam.results - spam.passed));
    print_report(i, o->acccoin && acccoin.timed_out ? " TIMEOUT" : "");
    if (o->present_out) {
        CycPresentStats st;
        cyc_present_stats(&st);
        printf("present: width %d (%s), %llu composed, %llu pillarboxed, %llu native\n", cyc_present_width(),
               cyc_view_mode_name(cyc_view_mode_get()), (unsigned long long)st.composed,
               (unsigned long long)st.pillarboxed, (unsigned long long)st.native);
    }
    if (o->ring_out) {
        FILE *f = fopen(o->ring_out, "w");
        if (!f) {
            fprintf(stderr, "cannot write %s\n", o->ring_out);
            return 2;
        }
        cyc_event_ring_dump(f, (uint32_t)o->ring_first, o->ring_last < 0 ? 0xFFFFFFFFu : (uint32_t)o->ring_last);
        fclose(f);
    }
    if (cyc_frame_log_file) {
        fclose(cyc_frame_log_file);
        cyc_frame_log_file = nullptr;
        cyc_line_callback = nullptr;
    }
    if (o->miss_log) {
        const uint32_t n = cyc_miss_log_write(o->miss_log, cyc_build_program_name);
        printf("miss-log: %u ROM addresses started an instruction on the interpreter this run -> %s\n", n, o->miss_log);
    }
    if (o->capture_log) {
        const long n = cyc_capture_write_log(o->capture_log, cyc_build_program_name);
        if (n < 0) {
            fprintf(stderr, "cannot write %s\n", o->capture_log);
            return 2;
        }
        printf("capture-log: %llu RAM instructions ran with no view this run; %ld instruction variants -> %s\n",
               (unsigned long long)cyc_stat_interp_ram_insns, n, o->capture_log);
    }
    if (o->ram_view_list) {
        FILE *f = fopen(o->ram_view_list, "w");
        if (!f) {
            fprintf(stderr, "cannot write %s\n", o->ram_view_list);
            return 2;
        }
        cyc_ramview_write_list(f);
        fclose(f);
    }
    if (wav.file) {
        fseek(wav.file, 0, SEEK_SET);
        cyc_wav_write_header(wav.file, rate, wav.samples);
        fclose(wav.file);
    }
    if (hash_file)
        fclose(hash_file);
    if (trace_file)
        fclose(trace_file);
    cyc_trace_on = 0;
    if (o->screenshot && !cyc_png_write(o->screenshot, cyc_machine_picture_rgb(), 256, 240))
        fprintf(stderr, "cannot write %s\n", o->screenshot);
    if (o->present_out)
        cyc_present_shot_write(o->present_out, i - 1, frame_ms(i), false);
    if (img->save_path && !cyc_save_write(img->save_path, 0))
        code = 2;
    if (img->datach_path && !cyc_save_write(img->datach_path, 1))
        code = 2;
    if (!code && o->acccoin) {
        CycAccCoinSummary sum;
        cyc_acccoin_report(&sum, prg, img->header.prg_size, cyc_machine_cpu_ram(), stdout, 0);
        code = cyc_acccoin_exit_code(&sum, &acccoin);
    }
    fflush(stdout);
    return code;
}
