// replay-drive: runs a game image headless with the window's per-frame calls
// in the window's order (scripted input, the extra values, the module's
// input hook, the joypad ports, cheats, the replay policy and frame step,
// the frame, the replay hash step), so the recorder can be exercised and
// checked without a window.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_constants.h"
#include "cyc_cheat.h"
#include "cyc_input_script.h"
#include "cyc_machine.h"
#include "cyc_replay.h"
#include "cyc_replay_tools.h"
#include "cyc_state.h"
#include "file_io.h"
#include "runner.h"
#include "runner_host_deps.h"
#include "runner_machine_deps.h"

namespace
{

void usage(FILE *f, const char *program)
{
    fprintf(f,
            "usage: %s IMAGE --frames N [--config FILE] [--input FILE] [--load-state-at F FILE] [--interp-only]\n"
            "       [--fail-write-after N]\n",
            program);
}

// Accepts text that is a decimal number to its last character and lies within low to high, both
// included; "12x" fails because parsing stops at the x. The output is written on success only, so
// a caller's default survives a failure.
bool whole_number(const char *text, long long low, long long high, long long *out)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    if (errno || !end || *end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// The settings file copied beside each segment: a regular file or none.
bool config_readable(const char *path)
{
    // The file is read whole just to learn whether it can be; the contents are thrown away and a
    // missing file passes.
    uint8_t *bytes = nullptr;
    char reason[160] = "";
    const int status = cyc_file_read_checked(path, 0, CYC_FILE_READ_MAX, "a settings file", &bytes, nullptr, reason,
                                             sizeof reason);
    free(bytes);
    if (status == CYC_READ_OK || status == CYC_READ_MISSING)
        return true;
    fprintf(stderr, "--config %s: %s\n", path, reason);
    return false;
}

} // namespace

int cyc_replay_drive_main(int argc, char **argv)
{
    const char *program = argc > 0 ? argv[0] : "replay-drive";
    const char *image_path = nullptr, *config = nullptr, *input = nullptr, *state_path = nullptr;
    // A frame count of -1 tells a missing --frames from a valid 0, and a load index of -1 never
    // equals a loop index.
    long long frames = -1, load_at = -1, fail_after = 0;
    bool interp_only = false;
    // An option that lacks its value fails its own test and ends in the dash branch as incomplete.
    // A second bare word ends there too, since only one image is taken.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const bool has_value = i + 1 < argc;
        if (!strcmp(a, "--frames") && has_value) {
            if (!whole_number(argv[++i], 0, 100000000, &frames)) {
                fprintf(stderr, "--frames: a whole number from 0\n");
                return 2;
            }
        } else if (!strcmp(a, "--config") && has_value) {
            config = argv[++i];
        } else if (!strcmp(a, "--input") && has_value) {
            input = argv[++i];
        } else if (!strcmp(a, "--load-state-at") && i + 2 < argc) {
            if (!whole_number(argv[++i], 0, 100000000, &load_at)) {
                fprintf(stderr, "--load-state-at: a frame index from 0, then the state file\n");
                return 2;
            }
            state_path = argv[++i];
        } else if (!strcmp(a, "--interp-only")) {
            interp_only = true;
        } else if (!strcmp(a, "--fail-write-after") && has_value) {
            if (!whole_number(argv[++i], 1, UINT32_MAX, &fail_after)) {
                fprintf(stderr, "--fail-write-after: a whole number from 1\n");
                return 2;
            }
        } else if (a[0] == '-' || image_path) {
            fprintf(stderr, "%s: unknown or incomplete option %s\n", program, a);
            usage(stderr, program);
            return 2;
        } else {
            image_path = a;
        }
    }
    if (!image_path || frames < 0) {
        usage(stderr, program);
        return 2;
    }
    if (config && !config_readable(config))
        return 2;
    // The option's upper limit is UINT32_MAX, so the cast loses nothing; without the option the
    // value is 0.
    cyc_replay_test_fail_append = (uint32_t)fail_after;
    cyc_event_ring_dump_at_exit();

    CycRunOptions o;
    cyc_run_options_defaults(&o);
    o.image_path = image_path;
    o.headless = 1;
    if (interp_only)
        cyc_native_enabled = 0;
    CycRunImage image;
    // A negative code means the machine is ready. It stays negative through a good run, and the
    // end of the function relies on that to tell an error from success.
    int code = cyc_runner_load_image(&o, &image);
    if (code < 0)
        code = cyc_runner_start_machine(&o, &image);
    if (code >= 0) {
        free(image.bytes);
        return code;
    }
    if (input) {
        if (!cyc_input_script_load(input)) {
            free(image.bytes);
            return 2;
        }
        // The loader only fills the script's lists; the flag is set here, after a load that
        // succeeded.
        cyc_input_script_state.active = 1;
    }

    cyc_replay_set_config_path(config);
    cyc_replay_start(cyc_build_program_name);
    const CycGameModule *module = cyc_game_module_get();
    // The script and the cheats follow this machine frame number, while i counts the frames run by
    // this call. They part when a state is loaded.
    int64_t frame = (int64_t)cyc_cpu.frame_count;
    long long ran = 0;
    for (long long i = 0; i < frames; i++) {
        // The index counts frames of this run: 10 loads the state after ten frames, before the
        // eleventh. If that state is at frame 500, script and cheats continue from 500 while i
        // stays at 10, so the total number of frames is unchanged. An index at or past --frames is
        // never reached.
        if (state_path && i == load_at) {
            char error[300];
            if (!cyc_state_load_file(state_path, error, sizeof error)) {
                fprintf(stderr, "--load-state-at %s: %s\n", state_path, error);
                // Leaving the loop instead of returning lets the recorder be stopped and the image
                // freed; the 2 is returned after that.
                code = 2;
                break;
            }
            cyc_game_module_state_loaded();
            frame = (int64_t)cyc_cpu.frame_count;
            cyc_cheat_skip_to(frame);
            printf("state: loaded %s, continuing at frame %ld\n", state_path, (long)frame);
        }
        uint8_t pads[2] = {0, 0};
        uint32_t words[2] = {0, 0};
        cyc_input_script_frame(frame, pads, 2);
        cyc_input_script_extras(words, 2);
        // No pad-release latch or chat effects without a window: the first
        // two groups are the script's bytes.
        const uint8_t first[2] = {pads[0], pads[1]};
        const uint8_t second[4] = {pads[0], pads[1], 0, 0};
        cyc_extra_bytes_set(pads, 2);
        cyc_extra_words_set(words, 2);
        // The hook is handed the pad array itself and may change it. The copies above were taken
        // before it, so the recorder gets the bytes from both sides of the hook, and the joypad
        // ports get those after it.
        cyc_game_module_input(pads);
        cyc_machine_set_joypad(0, pads[0]);
        cyc_machine_set_joypad(1, pads[1]);
        cyc_cheat_frame(frame);
        // Policy 0 stands in when there is no module or the module has no policy callback.
        cyc_replay_set_policy(module && module->replay_policy ? module->replay_policy(module->user) : 0);
        // The recorder takes the input before the frame runs and the hash after the module's frame
        // end, so both steps must stay on their side of cyc_run_frame for the record to describe
        // this frame.
        cyc_replay_frame(first, second, pads);
        cyc_game_module_frame_begin();
        cyc_run_frame();
        cyc_game_module_frame_end();
        cyc_replay_hash_line();
        frame++;
        ran++;
    }
    const bool recorded = cyc_replay_stop();
    printf("replay-drive: %lld frames run\n", ran);
    fflush(stdout);
    free(image.bytes);
    // A failed state load decides the exit status first; otherwise it is 0 or 1 by what stopping
    // the recorder returned.
    if (code >= 0)
        return code;
    return recorded ? 0 : 1;
}
