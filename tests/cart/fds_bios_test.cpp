// The stand-in RAM Adapter BIOS (fixtures/fds_bios) and the one-sided disk
// program on it, in the machine: the BIOS's layout, what its writes do to
// the side streams, a damaged block CRC, a failed boot and an empty drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "event_ring.h"

namespace
{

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

std::vector<uint8_t> bios_image(void)
{
    return read_file(CYC_FIXTURE_DIR "/fds_bios.nes");
}

// The program's own bytes: the step it runs or failed in, the BIOS error it
// got, and the BIOS's documented boot-error byte.
enum : uint16_t { PROG_STEP = 0x21, PROG_ERROR = 0x22, BIOS_BOOT_ERROR = 0x0F, SAVE = 0x6100 };

struct DiskRun {
    uint32_t kind = CYC_FDS_KIND_MESEN;
    uint32_t write_at = 0;
    uint8_t crc_check = 0;
    int32_t boot_side = 0;
};

void load(const DiskRun &r, const char *disk = "fds_diskprog1.fds")
{
    std::vector<uint8_t> bios = bios_image(), image = read_file(std::string(CYC_FIXTURE_DIR "/") + disk);
    ASSERT_EQ(bios.size(), 8192u);
    ASSERT_FALSE(image.empty());
    CycFdsProfile p;
    cyc_fds_profile_init(&p);
    p.kind = r.kind;
    p.write_at = r.write_at;
    p.crc_check = r.crc_check;
    p.boot_side = r.boot_side;
    ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), image.data(), image.size(), &p), 1);
    cyc_machine_power_on(0);
    cyc_machine_reset();
    cyc_machine_set_joypad(0, 0);
}

uint8_t peek(uint16_t a)
{
    uint8_t v = 0;
    cyc_machine_peek(a, &v);
    return v;
}

// Frames until the status protocol at $6000 reports a result; -1 when none
// came within max frames, else the result.
int run_to_result(int max)
{
    for (int f = 0; f < max; f++) {
        cyc_run_frame();
        const bool signature = peek(0x6001) == 0xDE && peek(0x6002) == 0xB0 && peek(0x6003) == 0x61;
        if (signature && peek(0x6000) < 0x80)
            return peek(0x6000);
    }
    return -1;
}

std::string status_text(void)
{
    std::string s;
    for (uint16_t a = 0x6004; a < 0x6100 && peek(a); a++)
        s += (char)peek(a);
    return s;
}

std::vector<CycEvent> events(uint32_t kind)
{
    std::vector<CycEvent> out;
    for (uint64_t i = 0; i < cyc_event_ring_count(); i++) {
        CycEvent e;
        if (cyc_event_ring_read(i, &e) && e.kind == kind)
            out.push_back(e);
    }
    return out;
}

std::vector<uint8_t> side_stream(uint32_t side)
{
    uint32_t n = 0;
    const uint8_t *d = cyc_fds_side_data(side, &n);
    return d ? std::vector<uint8_t>(d, d + n) : std::vector<uint8_t>();
}

// Damages the low CRC byte of the data block of the file named `name` on
// side 0 (its header block: mark, code 3, number, ID, name, address, size).
void damage_crc(const char *name)
{
    std::vector<uint8_t> s = side_stream(0);
    const std::string n(name);
    size_t at = 0;
    for (size_t i = 4; i + n.size() + 6 < s.size() && !at; i++)
        if (s[i - 4] == 0x80 && s[i - 3] == 0x03 && std::equal(n.begin(), n.end(), s.begin() + i))
            at = i - 4;
    ASSERT_NE(at, 0u) << name;
    const size_t size = s[at + 14] | s[at + 15] << 8;
    const size_t data = at + 19 + 122; // the data block's mark
    ASSERT_EQ(s[data], 0x80);
    ASSERT_EQ(s[data + 1], 0x04);
    s[data + 2 + size] ^= 0x5A;
    ASSERT_EQ(cyc_fds_side_replace(0, s.data(), (uint32_t)s.size()), 1);
}

const char *kind_name(uint32_t kind)
{
    static const char *const names[] = {"mesen", "mesen2", "hardware"};
    return names[kind];
}

} // namespace

TEST(FdsBios, EntryPointsAnchorVectorsAndSidecar)
{
    const std::vector<uint8_t> b = bios_image();
    ASSERT_EQ(b.size(), 8192u);
    auto at = [&](uint16_t a) { return b[a - 0xE000u]; };
    auto word = [&](uint16_t a) { return (uint16_t)(at(a) | at((uint16_t)(a + 1)) << 8); };
    // CheckDiskHeader starts with JSR $E6E3, the anchor of the disk-ID check.
    EXPECT_EQ(at(0xE445), 0x20);
    EXPECT_EQ(word(0xE446), 0xE6E3);
    EXPECT_NE(at(0xE6E3), 0xFF);
    EXPECT_EQ(word(0xFFFA), 0xE18B) << "NMI";
    EXPECT_EQ(word(0xFFFC), 0xEE24) << "reset";
    EXPECT_EQ(word(0xFFFE), 0xE1C7) << "IRQ";
    // Every published entry holds code, not the fill byte.
    for (uint16_t entry : {0xE18B, 0xE1B2, 0xE1C7, 0xE1F8, 0xE237, 0xE239, 0xEE24})
        EXPECT_NE(at(entry), 0xFF) << std::hex << entry;
    EXPECT_EQ(at(0xE237), 0xA9) << "AppendFile: LDA #$FF, then WriteFile";
    EXPECT_EQ(at(0xE238), 0xFF);

    // The sidecar beside it names its CRC-32 and the anchor.
    const std::vector<uint8_t> toml = read_file(CYC_FIXTURE_DIR "/fds_bios.toml");
    const std::string text(toml.begin(), toml.end());
    char crc[32];
    snprintf(crc, sizeof crc, "crc32 = \"0x%08X\"\n", cyc_ines_crc32(0, b.data(), b.size()));
    EXPECT_NE(text.find(crc), std::string::npos) << text;
    EXPECT_NE(text.find("size = 8192\n"), std::string::npos) << text;
    EXPECT_NE(text.find("hle_id_check = \"0xE445\"\nhle_id_pointer = \"0x00\"\n"), std::string::npos) << text;
}

TEST(FdsBios, RewriteOfUnchangedSaveLeavesTheSideAsItWas)
{
    for (uint32_t kind : {CYC_FDS_KIND_MESEN, CYC_FDS_KIND_MESEN2, CYC_FDS_KIND_HARDWARE}) {
        SCOPED_TRACE(kind_name(kind));
        DiskRun r;
        r.kind = kind;
        load(r);
        cyc_machine_set_joypad(0, 0x20); // Select: the counter stays
        ASSERT_EQ(run_to_result(400), 0) << status_text();
        EXPECT_EQ(cyc_hw.ram[PROG_STEP], 0);
        EXPECT_EQ(peek(SAVE), 0);
        EXPECT_EQ(cyc_fds_bytes_changed(), 0u);
        uint32_t n = 0;
        const uint8_t *untouched = cyc_fds_side_untouched(0, &n);
        EXPECT_EQ(side_stream(0), std::vector<uint8_t>(untouched, untouched + n));
        const std::vector<CycEvent> runs = events(CYC_EV_FDS_WRUN);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].a, 0) << "bytes changed";
        EXPECT_EQ(runs[0].value, 120u + 19 + 122 + 20) << "gap, header block, gap, data block";
        EXPECT_EQ(events(CYC_EV_FDS_WBLOCK).size(), 2u);
    }
}

TEST(FdsBios, ChangedSaveTouchesOnlyTheBytesOfItsWriteRuns)
{
    for (uint32_t kind : {CYC_FDS_KIND_MESEN, CYC_FDS_KIND_MESEN2, CYC_FDS_KIND_HARDWARE}) {
        for (uint32_t write_at : {0u, 1u}) {
            SCOPED_TRACE(std::string(kind_name(kind)) + (write_at ? " write-at mesen" : " write-at head"));
            DiskRun r;
            r.kind = kind;
            r.write_at = write_at;
            load(r);
            ASSERT_EQ(run_to_result(400), 0) << status_text();
            EXPECT_EQ(peek(SAVE), 1) << "the counter, read back from the disk";

            const std::vector<CycEvent> runs = events(CYC_EV_FDS_WRUN);
            ASSERT_EQ(runs.size(), 1u);
            const uint32_t from = runs[0].b & 0xFFFFFF, stored = runs[0].value;
            EXPECT_EQ(runs[0].b >> 24, 0u) << "side";
            const std::vector<uint8_t> live = side_stream(0);
            uint32_t n = 0;
            const uint8_t *untouched = cyc_fds_side_untouched(0, &n);
            ASSERT_EQ(live.size(), n);
            uint32_t differ = 0;
            for (uint32_t i = 0; i < n; i++) {
                if (live[i] == untouched[i])
                    continue;
                differ++;
                EXPECT_TRUE(i >= from && i < from + stored) << "byte " << i << " outside the run";
            }
            EXPECT_EQ(differ, cyc_fds_bytes_changed());
            EXPECT_EQ(runs[0].a, differ);
            // At the head only the counter and the data block's CRC differ;
            // two bytes behind it the blocks move.
            if (write_at == 0)
                EXPECT_EQ(differ, 3u);
            else
                EXPECT_GT(differ, 3u);

            const std::vector<CycEvent> blocks = events(CYC_EV_FDS_WBLOCK);
            ASSERT_EQ(blocks.size(), 2u);
            EXPECT_EQ(blocks[0].a, 0x0003);
            EXPECT_EQ(blocks[0].value, 19u);
            EXPECT_EQ(blocks[1].a, 0x0004);
            EXPECT_EQ(blocks[1].value, 2u + 16 + 2);
            EXPECT_EQ(blocks[1].b, blocks[0].b + 19 + 122);
            EXPECT_EQ(blocks[0].b, from + 120);
        }
    }
}

TEST(FdsBios, DamagedBlockCrcGivesError27WhenChecked)
{
    struct Case {
        uint32_t kind;
        uint8_t crc_check;
        bool reported;
    } cases[] = {
        {CYC_FDS_KIND_MESEN, 1, true},  {CYC_FDS_KIND_MESEN2, 1, true},  {CYC_FDS_KIND_HARDWARE, 0, true},
        {CYC_FDS_KIND_MESEN, 0, false}, {CYC_FDS_KIND_MESEN2, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.kind)) + (c.crc_check ? " crc-check" : ""));
        DiskRun r;
        r.kind = c.kind;
        r.crc_check = c.crc_check;
        load(r);
        // The boot reads every block, so the damage comes after it, before
        // the program's first NMI starts its own loads.
        int f = 0;
        for (; f < 100 && cyc_hw.ram[0x102] != 0x35; f++)
            cyc_run_frame();
        ASSERT_EQ(cyc_hw.ram[0x102], 0x35);
        damage_crc("DATA    ");
        const int result = run_to_result(400);
        if (c.reported) {
            EXPECT_EQ(result, 2) << status_text();
            EXPECT_EQ(cyc_hw.ram[PROG_ERROR], 0x27);
            EXPECT_EQ(status_text(), "step 2 failed, error 27");
        } else {
            EXPECT_EQ(result, 0) << status_text();
        }
    }
}

TEST(FdsBios, FailedBootKeepsItsErrorAndRetriesOnceTheSideIsBack)
{
    DiskRun r;
    r.kind = CYC_FDS_KIND_HARDWARE;
    load(r);
    const std::vector<uint8_t> good = side_stream(0);
    damage_crc("PROGRAM ");
    for (int f = 0; f < 60; f++)
        cyc_run_frame();
    EXPECT_EQ(cyc_hw.ram[BIOS_BOOT_ERROR], 0x27);
    EXPECT_NE(cyc_hw.ram[0x102], 0x35) << "not booted";
    EXPECT_EQ(cyc_cart.fds.motor, 0);
    EXPECT_GE(cyc_cpu.pc, 0xE000);

    // Still waiting with the side in; the good side back, out and in again.
    for (int f = 0; f < 30; f++)
        cyc_run_frame();
    EXPECT_EQ(cyc_cart.fds.motor, 0);
    ASSERT_EQ(cyc_fds_side_replace(0, good.data(), (uint32_t)good.size()), 1);
    ASSERT_EQ(cyc_fds_eject(), 1);
    for (int f = 0; f < 5; f++)
        cyc_run_frame();
    ASSERT_EQ(cyc_fds_insert_side(0), 1);
    ASSERT_EQ(run_to_result(400), 0) << status_text();
    EXPECT_EQ(cyc_hw.ram[0x102], 0x35);
}

TEST(FdsBios, EmptyDriveWaitsThenBootsOnceASideGoesIn)
{
    DiskRun r;
    r.boot_side = -1;
    load(r);
    for (int f = 0; f < 60; f++)
        cyc_run_frame();
    EXPECT_EQ(events(CYC_EV_FDS_REWIND).size(), 0u) << "the motor never ran";
    EXPECT_EQ(cyc_hw.ram[BIOS_BOOT_ERROR], 0);
    EXPECT_GE(cyc_cpu.pc, 0xE000);
    ASSERT_EQ(cyc_fds_insert_side(0), 1);
    EXPECT_EQ(run_to_result(400), 0) << status_text();
}

namespace
{

// Calls a BIOS disk routine from a stub in disk RAM at $7000, after the
// program passed: [LDA #a] JSR entry, .addr diskID ($7100), .addr second
// ($7110), then A and Y to $0300/$0301 and $0302 + 1. Returns false when
// the call did not come back within max frames.
bool bios_call(uint16_t entry, int a, const std::vector<uint8_t> &second, uint8_t *result, uint8_t *files,
               int max = 120)
{
    uint8_t *ram = cyc_cart.wram;
    std::vector<uint8_t> stub;
    if (a >= 0)
        stub = {0xA9, (uint8_t)a};
    const std::vector<uint8_t> rest = {0x20, (uint8_t)entry, (uint8_t)(entry >> 8),
                                       0x00, 0x71,           0x10,
                                       0x71, 0x8D,           0x00,
                                       0x03, 0x8C,           0x01,
                                       0x03, 0xEE,           0x02,
                                       0x03};
    stub.insert(stub.end(), rest.begin(), rest.end());
    const uint16_t loop = (uint16_t)(0x7000 + stub.size());
    stub.insert(stub.end(), {0x4C, (uint8_t)loop, (uint8_t)(loop >> 8)});
    std::copy(stub.begin(), stub.end(), ram + 0x1000);
    const uint8_t side_a[10] = {0x7A, 'C', 'Y', 'C', 'D', 0x20, 0x00, 0x00, 0x00, 0x00};
    std::copy(side_a, side_a + 10, ram + 0x1100);
    std::copy(second.begin(), second.end(), ram + 0x1110);
    cyc_hw.ram[0x302] = 0;
    cyc_cpu.pc = 0x7000;
    for (int f = 0; f < max && !cyc_hw.ram[0x302]; f++)
        cyc_run_frame();
    *result = cyc_hw.ram[0x300];
    *files = cyc_hw.ram[0x301];
    return cyc_hw.ram[0x302] != 0;
}

// WriteFile's 17 bytes: ID, name, load address, size 32, type 0, source
// $7200 in CPU memory.
std::vector<uint8_t> file_header(uint8_t id, const char *name, uint16_t address)
{
    std::vector<uint8_t> h(17, 0);
    h[0] = id;
    memcpy(&h[1], name, 8);
    h[9] = (uint8_t)address;
    h[10] = (uint8_t)(address >> 8);
    h[11] = 32;
    h[15] = 0x72;
    return h;
}

} // namespace

TEST(FdsBios, AppendAndWriteChangeTheFileCount)
{
    struct Case {
        uint32_t kind, write_at;
    } cases[] = {{CYC_FDS_KIND_MESEN, 0}, {CYC_FDS_KIND_MESEN2, 1}, {CYC_FDS_KIND_HARDWARE, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.kind)) + (c.write_at ? " write-at mesen" : " write-at head"));
        DiskRun r;
        r.kind = c.kind;
        r.write_at = c.write_at;
        load(r);
        ASSERT_EQ(run_to_result(400), 0) << status_text();
        uint8_t *ram = cyc_cart.wram;
        uint8_t a = 0xEE, y = 0xEE;

        // AppendFile: a seventh file after the save; block 2 counts it.
        for (int k = 0; k < 32; k++)
            ram[0x1200 + k] = (uint8_t)(0xC0 + k);
        ASSERT_TRUE(bios_call(0xE237, -1, file_header(9, "APPENDED", 0x6400), &a, &y));
        EXPECT_EQ(a, 0);
        ASSERT_TRUE(bios_call(0xE1F8, -1, {9, 3, 0xFF}, &a, &y));
        EXPECT_EQ(a, 0);
        EXPECT_EQ(y, 2) << "the appended file and the save";
        for (int k = 0; k < 32; k++)
            EXPECT_EQ(ram[0x400 + k], 0xC0 + k) << k;

        // WriteFile over file 4: the side then holds files 0-4 only.
        for (int k = 0; k < 32; k++)
            ram[0x1200 + k] = (uint8_t)(0x30 + k);
        ASSERT_TRUE(bios_call(0xE239, 4, file_header(2, "DATA    ", 0x6200), &a, &y));
        EXPECT_EQ(a, 0);
        ASSERT_TRUE(bios_call(0xE1F8, -1, {2, 3, 9, 0xFF}, &a, &y));
        EXPECT_EQ(a, 0);
        EXPECT_EQ(y, 1) << "only the rewritten data file is left of the three";
        for (int k = 0; k < 32; k++)
            EXPECT_EQ(ram[0x200 + k], 0x30 + k) << k;

        // A file number past the count.
        ASSERT_TRUE(bios_call(0xE239, 7, file_header(2, "DATA    ", 0x6200), &a, &y));
        EXPECT_EQ(a, 0x23);
        EXPECT_EQ(events(CYC_EV_FDS_WBLOCK).size(), 2u + (2 + 1) + (2 + 1))
            << "save, append and count, write and count";
    }
}

TEST(FdsBios, WriteProtectedDiskRefusesTheSave)
{
    std::vector<uint8_t> bios = bios_image(), image = read_file(CYC_FIXTURE_DIR "/fds_diskprog1.fds");
    CycFdsProfile p;
    cyc_fds_profile_init(&p);
    p.write_protect = 1;
    ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), image.data(), image.size(), &p), 1);
    cyc_machine_power_on(0);
    cyc_machine_reset();
    EXPECT_EQ(run_to_result(400), 3) << status_text();
    EXPECT_EQ(status_text(), "step 3 failed, error 03");
    EXPECT_EQ(events(CYC_EV_FDS_WRUN).size(), 0u);
}
