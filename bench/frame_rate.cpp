// Frame rate of headless runs of this program's game in three set-ups: the
// interpreter alone, the translated code on full cycles with the PPU on its
// general path, and the translated code with every shortcut (fast-mode
// credit, PPU scheduler states and catch-up, APU spans).
//   usage: <program>-bench <rom.nes> [frames] [only: 0 interpreter, 1 native, 2 all shortcuts]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "cyc_native.h"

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
    int only = argc > 3 ? atoi(argv[3]) : -1;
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
