// replay-check: loads each segment's checkpoint, applies its recorded lines
// frame by frame, runs the frames and compares the machine after each one
// with the segment's "H" line. A damaged or refused segment is reported
// with its reason (exit 2), a differing frame by its number (exit 1); a
// segment cut by a crash is checked up to its last whole frame.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_constants.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "cyc_replay_tools.h"
#include "cyc_state.h"
#include "file_io.h"
#include "runner.h"
#include "runner_host_deps.h"
#include "runner_machine_deps.h"

namespace
{

struct CheckOptions {
    const char *image;
    bool interp_only;
};

// The values are also what cyc_replay_check_main returns, so renumbering them changes the exit
// status.
enum { CHECK_MATCH = 0, CHECK_DIFFERS = 1, CHECK_REFUSED = 2 };

// The machine after a frame against the recorded line; the first differing
// field goes into what.
bool frame_matches(const CycReplayFrame &f, char *what, size_t size)
{
    CycCpuRegs r;
    cyc_cpu_get_regs(&r);
    const uint64_t mem = cyc_diag_memory_hash(), state = cyc_diag_state_hash(), cycles = cyc_machine_cycles();
    // The tests run from memory to cycles and stop at the first mismatch, so a frame whose memory
    // and cycle count both differ is reported for its memory only. On a match the text buffer is
    // left unwritten.
    if (mem != f.memory_hash) {
        cyc_say(what, size, "memory hash %016llX, recorded %016llX", (unsigned long long)mem,
                (unsigned long long)f.memory_hash);
    } else if (state != f.state_hash) {
        cyc_say(what, size, "register hash %016llX, recorded %016llX", (unsigned long long)state,
                (unsigned long long)f.state_hash);
    } else if (r.pc != f.pc || r.a != f.a || r.x != f.x || r.y != f.y || r.s != f.s || r.p != f.p) {
        cyc_say(what, size, "registers %04X %02X %02X %02X %02X %02X, recorded %04X %02X %02X %02X %02X %02X", r.pc,
                r.a, r.x, r.y, r.s, r.p, f.pc, f.a, f.x, f.y, f.s, f.p);
    } else if (cycles != f.cycles) {
        cyc_say(what, size, "%llu CPU cycles, recorded %llu", (unsigned long long)cycles, (unsigned long long)f.cycles);
    } else {
        return true;
    }
    return false;
}

// Checks one segment from a freshly started machine, so the segments on a command line can come in
// any order. The file, its build hash and its frame list are examined before the image is loaded,
// which lets an unusable segment fail early.
int check_segment(const char *path, const CheckOptions *opt)
{
    uint8_t *bytes = nullptr;
    size_t size = 0;
    char reason[300];
    if (cyc_file_read_checked(path, 1, CYC_REPLAY_CHECK_FILE_LIMIT, "a replay segment", &bytes, &size, reason,
                              sizeof reason) != CYC_READ_OK) {
        fprintf(stderr, "replay-check: %s: %s\n", path, reason);
        return CHECK_REFUSED;
    }
    CycReplaySegment seg;
    char message[300];
    const int parsed = cyc_replay_parse_segment(bytes, size, &seg, message, sizeof message);
    // From here on the segment must stand on its own storage; a parser that kept pointers into the
    // file bytes would break the frame loop below.
    free(bytes);
    if (parsed == CYC_REPLAY_PARSE_DAMAGED) {
        fprintf(stderr, "replay-check: %s: damaged: %s\n", path, message);
        return CHECK_REFUSED;
    }
    if (parsed != CYC_REPLAY_PARSE_OK) {
        fprintf(stderr, "replay-check: %s: %s\n", path, message);
        return CHECK_REFUSED;
    }
    // Another program's recording is refused here, so that it isn't run and mistaken for a replay
    // that differs.
    if (seg.prg_hash != cyc_native_prg_hash) {
        fprintf(stderr, "replay-check: %s: recorded by another build (prg=%08X; this build is prg=%08X)\n", path,
                seg.prg_hash, cyc_native_prg_hash);
        return CHECK_REFUSED;
    }
    // An empty list counts as a match, and leaving here also protects the back() call after the
    // loop, which needs at least one frame.
    if (seg.frames.empty()) {
        printf("replay-check: %s: cut before its first frame; nothing to check\n", path);
        return CHECK_MATCH;
    }

    CycRunOptions o;
    cyc_run_options_defaults(&o);
    o.image_path = opt->image;
    o.headless = 1;
    o.region_pal = seg.pal;
    // Set both ways for each segment, so the choice doesn't depend on what the global held before.
    cyc_native_enabled = opt->interp_only ? 0 : 1;
    CycRunImage image;
    // A negative code means go on; zero or above means the run ends here, so the machine is
    // started only when the image load lets it.
    int code = cyc_runner_load_image(&o, &image);
    if (code < 0)
        code = cyc_runner_start_machine(&o, &image);
    free(image.bytes);
    if (code >= 0) {
        fprintf(stderr, "replay-check: %s: the game image %s cannot be started\n", path, opt->image);
        return CHECK_REFUSED;
    }
    char state_path[1500];
    // snprintf returns the length the whole name needs. With six characters for ".state" and one
    // for the terminator, the longest path accepted is 1493 characters.
    if (snprintf(state_path, sizeof state_path, "%s.state", path) >= (int)sizeof state_path) {
        fprintf(stderr, "replay-check: %s: the path is too long\n", path);
        return CHECK_REFUSED;
    }
    char error[300];
    if (!cyc_state_load_file(state_path, error, sizeof error)) {
        fprintf(stderr, "replay-check: %s: cannot load its checkpoint %s: %s\n", path, state_path, error);
        return CHECK_REFUSED;
    }
    cyc_game_module_state_loaded();
    // The recorded lines carry on from the checkpoint, so one taken at another frame would feed
    // each input to the wrong frame.
    if (cyc_frame_number != seg.first_frame) {
        fprintf(stderr, "replay-check: %s: damaged: the checkpoint is of frame %u, the segment begins at frame %u\n",
                path, cyc_frame_number, seg.first_frame);
        return CHECK_REFUSED;
    }
    for (const CycReplayFrame &f : seg.frames) {
        // All pokes of a segment share one list and a frame names its stretch: first_poke 10 with
        // poke_count 3 applies entries 10, 11 and 12. They go in before the frame runs, in
        // recorded order.
        for (uint32_t i = 0; i < f.poke_count; i++) {
            const CycReplayPoke &k = seg.pokes[f.first_poke + i];
            cyc_mod_poke(k.address, k.value);
        }
        // A negative coordinate is passed as UINT32_MAX. A frame without zapper data leaves the
        // previous setting in place.
        if (f.has_zapper)
            cyc_zapper_set(f.zapper_x < 0 ? UINT32_MAX : (uint32_t)f.zapper_x,
                           f.zapper_y < 0 ? UINT32_MAX : (uint32_t)f.zapper_y, f.zapper_trigger);
        cyc_extra_words_set(f.extra, 4);
        // Bytes 0 and 1 of the record become the extra bytes, while the joypads take bytes 6 and
        // 7; the bytes between are not used by the check.
        cyc_extra_bytes_set(f.input, 2);
        cyc_machine_set_joypad(0, f.input[6]);
        cyc_machine_set_joypad(1, f.input[7]);
        cyc_run_frame();
        char what[200];
        // The first difference ends the segment, because later frames would start from a machine
        // that is already off the recording.
        if (!frame_matches(f, what, sizeof what)) {
            printf("replay-check: %s: frame %u differs: %s\n", path, f.frame, what);
            // Refusals go to stderr and results to stdout, so flushing keeps the two in order when
            // the output is redirected.
            fflush(stdout);
            return CHECK_DIFFERS;
        }
    }
    const uint32_t last = seg.frames.back().frame;
    if (seg.cut)
        printf("replay-check: %s: cut after frame %u (the recording ended there); frames %u-%u match\n", path, last,
               seg.first_frame, last);
    else
        printf("replay-check: %s: frames %u-%u match\n", path, seg.first_frame, last);
    fflush(stdout);
    return CHECK_MATCH;
}

} // namespace

int cyc_replay_check_main(int argc, char **argv)
{
    const char *program = argc > 0 ? argv[0] : "replay-check";
    CheckOptions opt = {cyc_build_default_image, false};
    int first = 1;
    // Options stop at the first word without a dash. An --image with nothing after it falls
    // through to the unknown option branch.
    for (; first < argc && argv[first][0] == '-'; first++) {
        if (!strcmp(argv[first], "--interp-only")) {
            opt.interp_only = true;
        } else if (!strcmp(argv[first], "--image") && first + 1 < argc) {
            opt.image = argv[++first];
        } else if (!strcmp(argv[first], "--")) {
            // The break skips the loop's own increment, so "--" is stepped over by hand; segment
            // names after it may begin with a dash.
            first++;
            break;
        } else {
            fprintf(stderr, "%s: unknown or incomplete option %s\n", program, argv[first]);
            // Moving past the last argument makes the test below print the usage and return 2.
            first = argc;
            opt.image = nullptr;
            break;
        }
    }
    if (first >= argc || !opt.image) {
        fprintf(stderr, "usage: %s --image IMAGE [--interp-only] SEGMENT...\n", program);
        return 2;
    }
    int worst = CHECK_MATCH;
    for (int i = first; i < argc; i++) {
        const int r = check_segment(argv[i], &opt);
        // A refusal outranks a difference, and a difference outranks a match: results 1, 0, 2, 1
        // leave worst at 1, 1, 2, 2. Every segment is checked whatever came before it.
        if (r == CHECK_REFUSED || (r == CHECK_DIFFERS && worst == CHECK_MATCH))
            worst = r;
    }
    return worst;
}
