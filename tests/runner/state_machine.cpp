/*
 * Boots the demo program on the global machine and turns its save-state images into parts that
 * tests can change and put together again. A test calls state_demo_boot first, runs some frames,
 * takes an image with state_image, splits it with StateParts::parse, damages the parts, and passes
 * the result of build to state_load. Errors come back as text, with "" for success.
 */
#include "state_machine.h"

#include <cstdio>
#include <cstdlib>

#include "build_constants.h"
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "temp_dir.h"

// What a game program's generated unit gives; the demo's header hash
// stands in for the cartridge constant.
const uint32_t cyc_native_cart_hash = 0x5EED0001u;
const uint32_t cyc_native_prg_hash = 0;
const char *const cyc_build_program_name = "game";

bool state_demo_boot(int pal)
{
    // The ROM is read on the first call only and kept for later boots, and so is an empty result,
    // after which further calls fail too.
    static std::string rom = slurp(std::string(CYC_FIXTURE_DIR) + "/demo.nes");
    if (rom.empty() || !cyc_cart_load_ines((const uint8_t *)rom.data(), rom.size()))
        return false;
    cyc_machine_set_region(pal ? 1 : 0);
    cyc_machine_power_on(0);
    cyc_native_install();
    cyc_mods_install();
    cyc_machine_reset();
    const CycStateHostSection host = {cyc_disk_host_state_save, cyc_disk_host_state_load};
    cyc_state_set_host_section(&host);
    return true;
}

void state_run_frames(int frames)
{
    for (int i = 0; i < frames; i++)
        cyc_run_frame();
}

// The serializer hands over a buffer that the caller must free, so the bytes are copied out first.
// A failed save gives an empty vector.
std::vector<uint8_t> state_image()
{
    uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!cyc_state_serialize(&bytes, &length, nullptr, 0))
        return {};
    std::vector<uint8_t> image(bytes, bytes + length);
    free(bytes);
    return image;
}

std::string state_load(const std::vector<uint8_t> &image)
{
    char error[256] = "";
    if (cyc_state_load(image.data(), image.size(), error, sizeof error))
        return "";
    return error;
}

static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Sections follow the 32-byte header, each a tag, a length and a body. With a length of 10, the
// first body is bytes 40 to 49 and the next tag starts at 50.
StateParts StateParts::parse(const std::vector<uint8_t> &image)
{
    StateParts parts;
    parts.header.assign(image.begin(), image.begin() + 32);
    size_t at = 32;
    while (at + 8 <= image.size()) {
        const uint32_t tag = get32(&image[at]), length = get32(&image[at + 4]);
        parts.sections.push_back(
            {tag, std::vector<uint8_t>(image.begin() + (long)at + 8, image.begin() + (long)(at + 8 + length))});
        at += 8 + length;
    }
    return parts;
}

std::vector<uint8_t> StateParts::build() const
{
    std::vector<uint8_t> out = header;
    for (const StateSection &s : sections) {
        // The length comes from the body as it is now, so a test that resizes a body still gets a
        // consistent image.
        const uint32_t head[2] = {s.tag, (uint32_t)s.body.size()};
        out.insert(out.end(), (const uint8_t *)head, (const uint8_t *)head + 8);
        out.insert(out.end(), s.body.begin(), s.body.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Gives the first match or null. The pointer is good only until sections are inserted or dropped.
StateSection *StateParts::find(uint32_t tag)
{
    for (StateSection &s : sections)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

void StateParts::drop(uint32_t tag)
{
    for (size_t i = 0; i < sections.size(); i++)
        if (sections[i].tag == tag) {
            sections.erase(sections.begin() + (long)i);
            return;
        }
}

// Goes in before the first section with that tag, or at the end when there is none.
void StateParts::insert(const StateSection &s, uint32_t before)
{
    for (size_t i = 0; i < sections.size(); i++)
        if (sections[i].tag == before) {
            sections.insert(sections.begin() + (long)i, s);
            return;
        }
    sections.push_back(s);
}

void StateParts::set_word(uint32_t offset, uint32_t value)
{
    memcpy(header.data() + offset, &value, 4);
}
