// The RAM Adapter in the machine: a bare BIOS image reads block 1 of a
// generated disk with the disk IRQ. Its memory dump, the ring dump of the
// frames around the read and the fds.* dump lines are golden files; with
// CYC_WRITE_GOLDEN set the test writes them instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "event_ring.h"
#include "fds_image_writer.h"
#include "../machine/test_text.h"

namespace
{

std::string cart_golden_path(const char *name)
{
    return std::string(CYC_CART_GOLDEN_DIR) + "/" + name;
}

void expect_golden(const char *name, const std::string &text)
{
    const std::string path = cart_golden_path(name);
    if (getenv("CYC_WRITE_GOLDEN")) {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return;
    }
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string want;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        want.append(buf, n);
    fclose(f);
    EXPECT_EQ(want, text) << name;
}

// Lines of text that start with prefix (or, with keep false, that do not).
std::string lines(const std::string &text, const char *prefix, bool keep)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if ((line.rfind(prefix, 0) == 0) == keep)
            out += line + "\n";
    return out;
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> v;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return v;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

// The block-read BIOS fixture with a one-file disk in the drive, powered on.
void power_on_blockread()
{
    std::vector<uint8_t> bios = read_file(CYC_FIXTURE_DIR "/fds_blockread.nes");
    ASSERT_EQ(bios.size(), 8192u);
    FdsTestImage img;
    img.sides[0].files = {fds_test_file(0, 64)};
    std::vector<uint8_t> image = img.bytes();
    CycFdsProfile p;
    cyc_fds_profile_init(&p);
    p.kind = CYC_FDS_KIND_HARDWARE;
    ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), image.data(), image.size(), &p), 1);
    cyc_machine_power_on(0);
}

enum : uint16_t { ZP_COUNT = 0x00, ZP_DONE = 0x01, ZP_STATUS = 0x02, BUFFER = 0x300 };

} // namespace

TEST(FdsMachine, BiosFixtureReadsBlockOneWithTheDiskIrq)
{
    ASSERT_NO_FATAL_FAILURE(power_on_blockread());
    cyc_machine_reset();

    // The mark passes about 580,000 cycles after the rewind: frame 19.
    // Power-on RAM is not zero: the fixture clears its bytes in the first frame.
    cyc_run_frame();
    ASSERT_EQ(cyc_hw.ram[ZP_DONE], 0);
    uint32_t first_read_frame = 0;
    int frames = 0;
    for (; frames < 40 && !cyc_hw.ram[ZP_DONE]; frames++) {
        cyc_run_frame();
        if (!first_read_frame && cyc_hw.ram[ZP_COUNT])
            first_read_frame = cyc_frame_number - 1;
    }
    ASSERT_NE(cyc_hw.ram[ZP_DONE], 0) << "the fixture never finished its read";
    cyc_run_frame();
    ASSERT_GT(first_read_frame, 0u);

    std::vector<uint8_t> info = FdsTestImage::info_block(0);
    EXPECT_EQ(std::vector<uint8_t>(cyc_hw.ram + BUFFER, cyc_hw.ram + BUFFER + 56), info);
    const uint16_t crc = cyc_fds_block_crc(info.data(), 56);
    EXPECT_EQ(cyc_hw.ram[BUFFER + 56], (uint8_t)crc);
    EXPECT_EQ(cyc_hw.ram[BUFFER + 57], (uint8_t)(crc >> 8));
    EXPECT_EQ(cyc_hw.ram[ZP_STATUS] & 0x10, 0) << "CRC reported bad";
    EXPECT_EQ(std::vector<uint8_t>(cyc_cart.wram, cyc_cart.wram + 56), info);
    EXPECT_EQ(cyc_cart.wram[0x7FFF], 0xA5);
    EXPECT_EQ(cyc_cart.fds.motor, 0);
    EXPECT_EQ(cyc_cart.fds.bad_crc, 0);

    // The picture stays at the backdrop with rendering off, so the memory
    // golden leaves the picture lines out.
    const std::string mem = capture_text(cyc_diag_dump_memory);
    expect_golden("fds_blockread_mem.txt", lines(mem, "frame", false));
    expect_golden("fds_blockread_state.txt", lines(capture_text(cyc_diag_dump_state), "fds.", true));
    static uint32_t from;
    from = first_read_frame;
    const std::string ring = capture_text([](FILE *f) {
        cyc_event_ring_dump(f, 0, 0);
        cyc_event_ring_dump(f, from, 0xFFFFFFFFu);
    });
    expect_golden("fds_blockread_ring.txt", ring);
}

// The memory hash takes the disk in: a changed disk byte changes it.
TEST(FdsMachine, MemoryHashFollowsTheDisk)
{
    ASSERT_NO_FATAL_FAILURE(power_on_blockread());
    cyc_run_frame();
    const uint64_t before = cyc_diag_memory_hash();
    uint32_t length = 0;
    const uint8_t *side = cyc_fds_side_data(0, &length);
    ASSERT_GT(length, 100u);
    std::vector<uint8_t> changed(side, side + length);
    changed[length - 1] ^= 0x55;
    ASSERT_EQ(cyc_fds_side_replace(0, changed.data(), length), 1);
    EXPECT_NE(cyc_diag_memory_hash(), before);
}

// Each frame of a disk program ends with the drive's two per-frame calls: the
// sound's step count goes to the ring once, and the fast-load assist counts
// one more frame of its open span (the drive is busy rewinding).
TEST(FdsMachine, EachFrameRunsTheDiskCallsOnce)
{
    ASSERT_NO_FATAL_FAILURE(power_on_blockread());
    cyc_run_frame();

    cyc_fds_sound_write(0x4082, 0xFF);
    cyc_fds_sound_write(0x4083, 0x0F); // highest pitch, running
    ASSERT_EQ(cyc_fds_hle.span_open, 1);
    const uint32_t span = cyc_fds_hle.span_frames;
    const uint64_t flushed = cyc_event_ring_kind_total(CYC_EV_FDS_AUDIO);
    for (int i = 0; i < 3; i++)
        cyc_run_frame();
    EXPECT_EQ(cyc_event_ring_kind_total(CYC_EV_FDS_AUDIO) - flushed, 3u);
    ASSERT_EQ(cyc_fds_hle.span_open, 1);
    EXPECT_EQ(cyc_fds_hle.span_frames - span, 3u);
}
