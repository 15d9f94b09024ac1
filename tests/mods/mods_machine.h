// A machine for the mod-runtime tests: loads a fixture or an image built in
// memory, powers on in the facade's order and runs frames on the
// interpreter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"

namespace mods_test
{

inline std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

inline std::vector<uint8_t> fixture(const char *name)
{
    return read_file(std::string(CYC_FIXTURE_DIR) + "/" + name + ".nes");
}

// Loads the image and powers the machine on with the RAM zeroed and no
// observer, patch, trace or line callback left over from another test.
inline bool boot(const std::vector<uint8_t> &image)
{
    if (image.empty() || !cyc_cart_load_ines(image.data(), image.size()))
        return false;
    cyc_cpu.ram_init = 1;
    cyc_ram_write_observer = cyc_bus_default_write_observer;
    cyc_line_callback = nullptr;
    cyc_line_callback_scanline = -1;
    cyc_trace_on = 0;
    cyc_native_enabled = 0;
    cyc_mods_install();
    cyc_machine_set_region(0);
    cyc_machine_power_on(0);
    cyc_machine_reset();
    return true;
}

inline void run_frames(int n)
{
    for (int i = 0; i < n; i++)
        cyc_run_frame();
}

} // namespace mods_test
