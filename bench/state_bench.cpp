// Save-state and snapshot figures: serializing a "CYCSTATE" image, loading it
// back (checks and apply), and a snapshot capture plus restore with the
// compact and the whole cartridge copy, each averaged over many repeats
// after the game has run a while.
//   usage: cyc-state-bench <rom.nes> [frames] [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "build_constants.h"
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_state.h"
#include "snapshot.h"

// The identity a game program's generated unit gives; the bench takes any
// image, so it fixes its own.
const uint32_t cyc_native_cart_hash = 0xBE7C0001u;
const char *const cyc_build_program_name = "game";

using Clock = std::chrono::steady_clock;

// The clock is read on entry, so call this straight after the measured loop. It returns the mean
// per repeat and needs repeats above zero.
static double microseconds_since(Clock::time_point start, long repeats)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / (double)repeats;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <rom.nes> [frames] [repeats]\n", argv[0]);
        return 2;
    }
    const long frames = argc > 2 ? strtol(argv[2], nullptr, 10) : 300;
    const long repeats = argc > 3 ? strtol(argv[3], nullptr, 10) : 500;
    // strtol turns text that is no number into 0: that is refused for repeats, but for frames it
    // measures the machine just after its reset.
    if (frames < 0 || repeats <= 0) {
        fprintf(stderr, "[cyc bench] frames must be 0 or more and repeats above 0\n");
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
    // A read of 0 bytes ends the loop at the end of the file and on a read error alike, so the
    // loader below judges whatever was read.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        image.insert(image.end(), buf, buf + n);
    fclose(f);

    cyc_hr_exit_report = 0;
    if (!cyc_cart_load_ines(image.data(), image.size())) {
        fprintf(stderr, "[cyc bench] %s is not a cartridge this program runs\n", argv[1]);
        return 2;
    }
    cyc_machine_set_region(0);
    cyc_machine_power_on(0);
    cyc_machine_reset();
    // Lives until main returns, so it outlasts every serialize and load below. It is set before
    // both, so they run with the same host section.
    const CycStateHostSection host = {cyc_disk_host_state_save, cyc_disk_host_state_load};
    cyc_state_set_host_section(&host);
    for (long i = 0; i < frames; i++)
        cyc_run_frame();

    char error[256];
    uint8_t *state = nullptr;
    size_t length = 0;
    Clock::time_point t = Clock::now();
    for (long i = 0; i < repeats; i++) {
        // Releases the image of the previous repeat; the first call frees a null pointer, which
        // does nothing. The last image is kept for the load loop. With 500 repeats, 499 images are
        // freed within the measured time.
        free(state);
        if (!cyc_state_serialize(&state, &length, error, sizeof error)) {
            fprintf(stderr, "[cyc bench] serialize: %s\n", error);
            return 1;
        }
    }
    const double serialize_us = microseconds_since(t, repeats);

    t = Clock::now();
    // Every repeat loads the same image, the last one serialized, and no frame runs in between.
    for (long i = 0; i < repeats; i++)
        if (!cyc_state_load(state, length, error, sizeof error)) {
            fprintf(stderr, "[cyc bench] load: %s\n", error);
            return 1;
        }
    const double load_us = microseconds_since(t, repeats);
    // Only the buffer goes here; its length is still printed at the end.
    free(state);

    CycSnapshot *snapshot = cyc_snapshot_alloc();
    if (!snapshot) {
        fprintf(stderr, "[cyc bench] cannot allocate a snapshot\n");
        return 1;
    }
    // Indexed by the compact flag: 1 holds the compact copy's time, 0 the whole copy's. The loop
    // counts down, so the compact copy is measured first.
    double snapshot_us[2];
    for (int compact = 1; compact >= 0; compact--) {
        t = Clock::now();
        for (long i = 0; i < repeats; i++) {
            cyc_snapshot_capture(snapshot, compact);
            // Restores what was captured just before, with no frame run between, so the repeats
            // work on the same machine state. The figure is the sum of both calls.
            cyc_snapshot_restore(snapshot);
        }
        snapshot_us[compact] = microseconds_since(t, repeats);
    }
    cyc_snapshot_free(snapshot);

    printf("state image: %zu bytes after %ld frames, %ld repeats\n", length, frames, repeats);
    printf("serialize: %.1f us\n", serialize_us);
    printf("load (checks and apply): %.1f us\n", load_us);
    printf("snapshot capture + restore, compact copy: %.1f us\n", snapshot_us[1]);
    printf("snapshot capture + restore, whole copy: %.1f us\n", snapshot_us[0]);
    return 0;
}
