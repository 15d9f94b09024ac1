// The RAM Adapter's registers, timer and drive, driven without a CPU: the
// test writes and reads the registers between byte times and steps the
// adapter's cycle itself.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cyc_cart.h"
#include "event_ring.h"
#include "fds_image_writer.h"

namespace
{

// Stream position of side 0's first block mark. Positions 0 to 3536 are the gap before it, so 3537
// bytes must pass before the next one read is the mark.
enum : uint32_t { LEAD = 3537 };

// A reference to the live state, so a test can plant a flag or move the head without going through
// a register.
CycFdsRegs &R()
{
    return cyc_cart.fds;
}

void w(uint16_t a, uint8_t v)
{
    cyc_fds_write_register(a, v);
}

// The byte read, with the open bus given; -1 when the adapter left the bus.
int rd(uint16_t a, uint8_t open = 0)
{
    // Preloaded because the read handler merges the open bus into bits it does not drive. The
    // result is an int so that -1 stays distinct from a driven 0xFF.
    uint8_t v = open;
    return cyc_fds_read_register(a, &v) ? v : -1;
}

// Two sides: the eject and replace tests need a side 1 to work on, and index 2 as the first one
// out of range.
FdsTestImage one_file_image()
{
    FdsTestImage img;
    img.sides[0].files = {fds_test_file(0, 40)};
    img.sides.push_back(FdsTestSide{{}, 1});
    return img;
}

// Returns void because ASSERT_EQ needs that. A failed load therefore leaves this helper but not
// the calling test, which goes on to its own checks.
void load(uint32_t kind, uint32_t write_at = 0, uint8_t protect = 0, const FdsTestImage &img = one_file_image())
{
    CycFdsProfile p;
    cyc_fds_profile_init(&p);
    p.kind = kind;
    p.write_at = write_at;
    p.write_protect = protect;
    std::vector<uint8_t> bios = fds_test_bios(), bytes = img.bytes();
    ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), bytes.data(), bytes.size(), &p), 1);
    // Done last, so the counts and indexes the tests check start after the load and do not depend
    // on what loading logs.
    cyc_event_ring_reset();
}

// Runs cycles until the head has passed one more byte (or the motor stopped);
// returns the cycles run.
uint32_t next_byte()
{
    // Any change of position ends the wait, a rewind included. A caller whose head is not at 0
    // must run the rewind cycle first, or the jump back counts as a byte.
    const uint32_t pos = R().position;
    uint32_t n = 0;
    // The longest wait expected is the 50001 cycles of a motor start, so the 100000 cap lets a
    // stuck head fail a check instead of hanging the test. With the motor already off the result
    // is 0.
    while (R().position == pos && R().motor && n < 100000) {
        cyc_fds_drive_cycle();
        n++;
    }
    return n;
}

// Starts a pass: one cycle with the motor off, then ctrl (motor bit set).
void start_pass(uint8_t ctrl)
{
    w(0x4025, 0x00);
    // The drive has to see a cycle with the motor off before the motor bit is set again. The
    // rewind follows on the first cycle after this helper returns, not in here.
    cyc_fds_drive_cycle();
    w(0x4025, ctrl);
}

std::vector<CycEvent> events(uint32_t kind)
{
    // Collected in ring order, oldest first, so indexes and back() follow the order of the
    // actions. Entries the ring no longer returns are skipped.
    std::vector<CycEvent> out;
    for (uint64_t i = 0; i < cyc_event_ring_count(); i++) {
        CycEvent e;
        if (cyc_event_ring_read(i, &e) && e.kind == kind)
            out.push_back(e);
    }
    return out;
}

const uint8_t *side0(uint32_t *length = nullptr)
{
    uint32_t n;
    // Callers that want just the bytes pass nothing, and the local takes the length. The pointer
    // shows the side's current contents, including what the drive has written.
    return cyc_fds_side_data(0, length ? length : &n);
}

} // namespace

TEST(FdsDrive, RegisterReadsPerProfileKind)
{
    struct Case {
        const char *name;
        uint32_t kind;
        std::function<void()> setup;
        uint16_t addr;
        // Shows which bits a register leaves alone: at $4032, 0xFF comes back as 0xFA, so bits 0
        // and 2 are driven low; at $4090, the 0xC0 survives above the gain 0x15 and gives 0xD5.
        uint8_t open;
        int expect;
    };
    const Case cases[] = {
        {"$4030 open bus, mesen", CYC_FDS_KIND_MESEN, [] {}, 0x4030, 0xFF, 0x2C},
        {"$4030 open bus, mesen2", CYC_FDS_KIND_MESEN2, [] {}, 0x4030, 0xFF, 0x24},
        {"$4030 horizontal, mesen2", CYC_FDS_KIND_MESEN2, [] { w(0x4025, 0x08); }, 0x4030, 0x00, 0x08},
        {"$4030 horizontal, mesen", CYC_FDS_KIND_MESEN, [] { w(0x4025, 0x08); }, 0x4030, 0x00, 0x00},
        {"$4030 timer and transfer", CYC_FDS_KIND_HARDWARE,
         [] {
             R().timer_irq = 1;
             R().transfer = 1;
         },
         0x4030, 0x00, 0x03},
        {"$4030 bad CRC, mesen", CYC_FDS_KIND_MESEN, [] { R().bad_crc = 1; }, 0x4030, 0x00, 0x00},
        {"$4030 bad CRC, mesen with check", CYC_FDS_KIND_MESEN,
         [] {
             R().bad_crc = 1;
             // Under this kind the CRC error reaches bit 4 only with the check switched on; the
             // case before it plants the same bad_crc and reads 0x00. The hardware kind reports it
             // without the switch.
             cyc_fds_disk.crc_check = 1;
         },
         0x4030, 0x00, 0x10},
        {"$4030 bad CRC, mesen2", CYC_FDS_KIND_MESEN2, [] { R().bad_crc = 1; }, 0x4030, 0x00, 0x00},
        {"$4030 bad CRC, hardware", CYC_FDS_KIND_HARDWARE, [] { R().bad_crc = 1; }, 0x4030, 0x00, 0x10},
        {"$4030 end of head, hardware", CYC_FDS_KIND_HARDWARE, [] { R().at_end = 1; }, 0x4030, 0x00, 0x40},
        {"$4030 end of head, mesen2", CYC_FDS_KIND_MESEN2, [] { R().at_end = 1; }, 0x4030, 0x00, 0x00},
        {"$4031 data", CYC_FDS_KIND_MESEN, [] { R().read_data = 0x5A; }, 0x4031, 0xFF, 0x5A},
        {"$4032 side in, stopped", CYC_FDS_KIND_MESEN, [] {}, 0x4032, 0xFF, 0xFA},
        {"$4032 side in, scanning", CYC_FDS_KIND_MESEN, [] { R().scanning = 1; }, 0x4032, 0x00, 0x00},
        {"$4032 drive empty", CYC_FDS_KIND_MESEN, [] { cyc_fds_eject(); }, 0x4032, 0x00, 0x07},
        {"$4032 write protected", CYC_FDS_KIND_MESEN, [] { cyc_fds_disk.write_protect = 1; }, 0x4032, 0x00, 0x06},
        {"$4033 mesen", CYC_FDS_KIND_MESEN, [] { w(0x4026, 0x05); }, 0x4033, 0x00, 0x05},
        {"$4033 battery bit", CYC_FDS_KIND_HARDWARE, [] { w(0x4026, 0x05); }, 0x4033, 0x00, 0x85},
        {"$4033 battery bit, transfer reset", CYC_FDS_KIND_HARDWARE,
         [] {
             // Bit 7 is written as 1 here and still reads 0 after the $4025 write. In the case
             // before, 0x05 is written and reads back as 0x85, so the bit does not come from the
             // latch alone.
             w(0x4026, 0x85);
             w(0x4025, 0x02);
         },
         0x4033, 0x00, 0x05},
        {"$4030 with disk registers off", CYC_FDS_KIND_MESEN, [] { w(0x4023, 0x02); }, 0x4030, 0x00, -1},
        {"$4034 is not a register", CYC_FDS_KIND_MESEN, [] {}, 0x4034, 0x00, -1},
        {"$5000 is not a register", CYC_FDS_KIND_MESEN, [] {}, 0x5000, 0x00, -1},
        {"$6000 disk RAM", CYC_FDS_KIND_MESEN, [] { w(0x6000, 0x42); }, 0x6000, 0x00, 0x42},
        {"$4090 volume gain", CYC_FDS_KIND_MESEN, [] { w(0x4080, 0x95); }, 0x4090, 0xC0, 0xD5},
        {"$4090 with sound registers off", CYC_FDS_KIND_MESEN, [] { w(0x4023, 0x01); }, 0x4090, 0x00, -1},
        {"$4091 is not driven", CYC_FDS_KIND_MESEN, [] {}, 0x4091, 0x00, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh load per case, since the setups eject the disk, protect it or switch registers
        // off, and that would leak into the next case.
        load(c.kind);
        c.setup();
        EXPECT_EQ(rd(c.addr, c.open), c.expect);
    }
}

TEST(FdsDrive, RegisterWritesAndTheirEvents)
{
    load(CYC_FDS_KIND_MESEN);
    // $4024 while the disk registers are off: logged, nothing changes.
    w(0x4023, 0x02);
    w(0x4024, 0x77);
    EXPECT_EQ(R().write_data, 0);
    // The $4023 write is logged too and comes first, which puts the ignored $4024 write at index
    // 1.
    std::vector<CycEvent> writes = events(CYC_EV_FDS_WRITE);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].a, 0x4024);
    EXPECT_EQ(writes[1].b, 0x77u);

    // $4030 acknowledges both IRQs and the transfer flag.
    load(CYC_FDS_KIND_MESEN);
    R().timer_irq = R().disk_irq = R().transfer = 1;
    EXPECT_EQ(rd(0x4030), 0x03);
    EXPECT_EQ(R().timer_irq + R().disk_irq + R().transfer, 0);
    std::vector<CycEvent> acks = events(CYC_EV_FDS_ACK);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].a, 0x4030);
    EXPECT_EQ(acks[0].b, 3u);

    // $4025 sets mirroring, logs motor changes and acknowledges the disk IRQ.
    R().disk_irq = 1;
    // Bit 3 set selects mirroring 0 and bit 0 starts the motor. The later 0x01 clears bit 3 but
    // keeps bit 0, so mirroring goes to 1 and no second motor event appears.
    w(0x4025, 0x09);
    EXPECT_EQ(cyc_cart.mirroring, 0);
    EXPECT_EQ(R().motor, 1);
    EXPECT_EQ(R().disk_irq, 0);
    std::vector<CycEvent> motor = events(CYC_EV_FDS_MOTOR);
    ASSERT_EQ(motor.size(), 1u);
    EXPECT_EQ(motor[0].b, 1u);
    w(0x4025, 0x01);
    EXPECT_EQ(cyc_cart.mirroring, 1);
    EXPECT_EQ(events(CYC_EV_FDS_MOTOR).size(), 1u);

    // $4023 bit 0 clear stops the timer and clears both IRQs.
    R().timer_irq = 1;
    R().irq_enabled = 1;
    w(0x4023, 0x00);
    EXPECT_EQ(R().irq_enabled, 0);
    EXPECT_EQ(R().timer_irq, 0);
    // $4022 without the disk registers leaves the timer off.
    w(0x4022, 0x03);
    EXPECT_EQ(R().irq_enabled, 0);
    EXPECT_EQ(R().irq_repeat, 1);
}

TEST(FdsDrive, TimerFiresEveryReloadPlusOneCycles)
{
    struct Case {
        uint16_t reload;
        uint8_t repeat;
        // The first firing comes at reload + 1, so reload 3 gives cycle 4, and with repeat 8, 12
        // and so on. Reload 0 with repeat fires on each cycle.
        std::vector<int> fires; // cycles 1..20 after the enable
    } cases[] = {
        {3, 0, {4}},
        {3, 1, {4, 8, 12, 16, 20}},
        {0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {0, 0, {1}},
        {0x0105, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reload * 2 + c.repeat);
        load(CYC_FDS_KIND_MESEN);
        w(0x4020, (uint8_t)c.reload);
        // The 0x0105 case depends on this byte: 261 would first fire at cycle 262, beyond the 20
        // run. If the high byte were lost, reload 5 would fire at cycle 6.
        w(0x4021, (uint8_t)(c.reload >> 8));
        w(0x4022, (uint8_t)(0x02 | c.repeat));
        std::vector<int> fires;
        for (int i = 1; i <= 20; i++) {
            cyc_fds_drive_cycle();
            // The motor stays off here, so no disk IRQ is raised and the pending line must equal
            // the timer flag.
            EXPECT_EQ(cyc_fds_irq_pending(), R().timer_irq);
            if (R().timer_irq) {
                fires.push_back(i);
                // Acknowledges the IRQ. Otherwise the flag would stay set, and a single firing at
                // cycle 4 would be recorded for all cycles from 4 to 20.
                rd(0x4030);
            }
        }
        EXPECT_EQ(fires, c.fires);
    }
}

// Reads the disk-info block of side 0 with the disk IRQ and checks its CRC
// under both CRC forms.
TEST(FdsDrive, ReadsABlockWithTheDiskIrq)
{
    for (uint32_t kind : {CYC_FDS_KIND_MESEN, CYC_FDS_KIND_MESEN2}) {
        SCOPED_TRACE(kind);
        load(kind);
        start_pass(0xC5); // IRQ, transfer, read, motor
        // This cycle performs the rewind and loads the 50000-cycle start delay. The first byte
        // passes one cycle after the delay runs out, hence 50001, and later bytes take 150 each.
        cyc_fds_drive_cycle();
        ASSERT_EQ(events(CYC_EV_FDS_REWIND).size(), 1u);
        EXPECT_EQ(R().delay, 50000u);
        EXPECT_EQ(next_byte(), 50001u);
        EXPECT_EQ(R().scanning, 1);
        EXPECT_EQ(next_byte(), 150u);
        while (R().position < LEAD)
            EXPECT_EQ(next_byte(), 150u);
        // The mark: transferred without an IRQ.
        next_byte();
        EXPECT_EQ(R().gap_ended, 1);
        EXPECT_EQ(R().transfer, 1);
        EXPECT_EQ(R().disk_irq, 0);
        EXPECT_EQ(rd(0x4031), 0x80);
        std::vector<uint8_t> got;
        // 57 bytes are the 56 of the info block plus the low CRC byte. Each raises the disk IRQ,
        // and reading $4031 clears it again before the next.
        for (int i = 0; i < 57; i++) {
            next_byte();
            EXPECT_EQ(R().disk_irq, 1);
            got.push_back((uint8_t)rd(0x4031));
            EXPECT_EQ(R().disk_irq, 0);
        }
        got.pop_back(); // CRC low byte
        EXPECT_EQ(got, FdsTestImage::info_block(0));
        // Same control bits as 0xC5 plus bit 4. It must be set before the high CRC byte passes,
        // because the check happens on that byte; a good block leaves the running CRC at 0.
        w(0x4025, 0xD5); // ask for the CRC before the second CRC byte
        next_byte();
        EXPECT_EQ(R().bad_crc, 0);
        EXPECT_EQ(R().crc, 0);
        std::vector<CycEvent> crc = events(CYC_EV_FDS_CRC);
        ASSERT_EQ(crc.size(), 1u);
        EXPECT_EQ(crc[0].a, 0);
        std::vector<CycEvent> bytes = events(CYC_EV_FDS_BYTE);
        // Gap bytes are logged as well, so the index of a byte event equals its stream position
        // and LEAD can index the list directly.
        ASSERT_GT(bytes.size(), LEAD + 2u);
        EXPECT_EQ(bytes[LEAD].a, CYC_FDS_BYTE_MARK | CYC_FDS_BYTE_TRANSFER);
        EXPECT_EQ(bytes[LEAD].b, LEAD | 0x80u << 24);
        EXPECT_EQ(bytes[LEAD + 1].a, CYC_FDS_BYTE_TRANSFER | CYC_FDS_BYTE_IRQ);
        EXPECT_EQ(bytes.back().a, CYC_FDS_BYTE_TRANSFER | CYC_FDS_BYTE_IRQ | CYC_FDS_BYTE_CRC);
    }
}

TEST(FdsDrive, BlockWrittenAndReadBack)
{
    struct Case {
        // base is where the mark should land. After 20 gap bytes the head is at 20; with write_at
        // 1 the bytes are stored two positions earlier, at 18.
        uint32_t kind, write_at, base;
    } cases[] = {
        {CYC_FDS_KIND_MESEN2, 0, 20},
        {CYC_FDS_KIND_MESEN2, 1, 18},
        {CYC_FDS_KIND_MESEN, 0, 20},
        {CYC_FDS_KIND_MESEN, 1, 18},
    };
    std::vector<uint8_t> data = {0x03, 0x01, 0x01, 'N',  'E',  'W',  'F',  'I',
                                 'L',  'E',  ' ',  0x00, 0x60, 0x10, 0x00, 0x00};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind * 2 + c.write_at);
        load(c.kind, c.write_at);
        start_pass(0x01); // write mode, no transfer: gap zeros
        cyc_fds_drive_cycle();
        for (int i = 0; i < 20; i++)
            next_byte();
        // The byte must be in $4024 before the head moves on, since next_byte stores what is
        // there. Transfer is turned on with it, which ends the zeros and begins the block with its
        // mark.
        w(0x4024, 0x80);
        w(0x4025, 0x41);
        next_byte();
        for (uint8_t d : data) {
            w(0x4024, d);
            next_byte();
        }
        // Bit 4 makes the drive write its own CRC instead of $4024. It takes two byte times, low
        // byte first.
        w(0x4025, 0x51);
        next_byte();
        next_byte();
        w(0x4025, 0x00);
        cyc_fds_drive_cycle();

        const uint16_t crc = cyc_fds_block_crc(data.data(), data.size());
        std::vector<uint8_t> block = {0x80};
        block.insert(block.end(), data.begin(), data.end());
        block.push_back((uint8_t)crc);
        block.push_back((uint8_t)(crc >> 8));
        const uint8_t *s = side0();
        EXPECT_EQ(std::vector<uint8_t>(s + c.base, s + c.base + block.size()), block);
        // The block lands in the zero-filled gap, so just its nonzero bytes count as changed: the
        // mark, 13 of the 16 data bytes, and whichever CRC bytes are not zero.
        uint32_t changed = 0;
        for (uint8_t b : block)
            changed += b != 0;
        EXPECT_EQ(cyc_fds_bytes_changed(), changed);

        std::vector<CycEvent> wblock = events(CYC_EV_FDS_WBLOCK);
        ASSERT_EQ(wblock.size(), 1u);
        EXPECT_EQ(wblock[0].a, 0x0003);
        EXPECT_EQ(wblock[0].b, c.base);
        EXPECT_EQ(wblock[0].value, 19u);
        std::vector<CycEvent> wrun = events(CYC_EV_FDS_WRUN);
        ASSERT_EQ(wrun.size(), 1u);
        EXPECT_EQ(wrun[0].a, changed);
        EXPECT_EQ(wrun[0].b, 0u); // side 0, from position 0
        // The run covers the whole pass, gap zeros included: 20 + 1 + 16 + 2 = 39 bytes, or 37
        // when storing two positions back.
        EXPECT_EQ(wrun[0].value, c.write_at ? 37u : 39u);
        EXPECT_EQ(cyc_fds_disk.run_open, 0);

        // Read back: the mark, the bytes, a good CRC.
        start_pass(0x45);
        // The head still stands at 39 from the write. Without this cycle the loop below, which
        // ends past base + 17, would not run at all.
        cyc_fds_drive_cycle(); // the rewind
        // If it stayed set, the loop would take the first gap byte for a transferred one and got
        // would start one byte early.
        rd(0x4031);            // the last write's transfer flag
        std::vector<uint8_t> got;
        // Stops after the low CRC byte, so the CRC bit can be set before the high one. That makes
        // 18 bytes: the mark, 16 of data and one of CRC, the last left out of the comparison.
        while (R().position <= c.base + 17) {
            next_byte();
            if (R().transfer)
                got.push_back((uint8_t)rd(0x4031));
        }
        w(0x4025, 0x55);
        next_byte();
        EXPECT_EQ(R().bad_crc, 0);
        EXPECT_EQ(R().crc, 0);
        ASSERT_EQ(got.size(), 18u);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 17),
                  std::vector<uint8_t>(block.begin(), block.begin() + 17));
    }
}

TEST(FdsDrive, WriteProtectStoresNothing)
{
    load(CYC_FDS_KIND_HARDWARE, 0, 1);
    EXPECT_EQ(rd(0x4032) & 0x04, 0x04);
    start_pass(0x41);
    // Nonzero on purpose: the gap holds zeros, so a stored byte would show up both in the change
    // count and at position 5, which lies within the 30 bytes passed.
    w(0x4024, 0x99);
    for (int i = 0; i < 30; i++)
        next_byte();
    w(0x4025, 0x00);
    cyc_fds_drive_cycle();
    EXPECT_EQ(cyc_fds_bytes_changed(), 0u);
    EXPECT_EQ(cyc_fds_disk_generation(), 0u);
    EXPECT_EQ(side0()[5], 0);
    EXPECT_TRUE(events(CYC_EV_FDS_WRUN).empty());
}

TEST(FdsDrive, EndOfSideStopsTheMotor)
{
    for (uint32_t kind : {CYC_FDS_KIND_MESEN, CYC_FDS_KIND_HARDWARE}) {
        SCOPED_TRACE(kind);
        load(kind);
        start_pass(0x85); // disk IRQ enabled, read, motor; no transfer
        // Waits out the start delay so the head is scanning before it is moved by hand; the rewind
        // would otherwise undo the move.
        next_byte();
        uint32_t length = 0;
        side0(&length);
        // Leaves two bytes, so the second next_byte below passes the last one and the drive stops
        // its own motor.
        R().position = length - 2; // the harness skips the side's body
        next_byte();
        next_byte();
        EXPECT_EQ(R().motor, 0);
        EXPECT_EQ(R().at_end, 1);
        EXPECT_EQ(R().disk_irq, kind == CYC_FDS_KIND_HARDWARE ? 1 : 0);
        std::vector<CycEvent> end = events(CYC_EV_FDS_END);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0].b, length);
        std::vector<CycEvent> motor = events(CYC_EV_FDS_MOTOR);
        ASSERT_FALSE(motor.empty());
        EXPECT_EQ(motor.back().a, 1);
        EXPECT_EQ(motor.back().b, 0u);
        cyc_fds_drive_cycle();
        EXPECT_EQ(rd(0x4032) & 0x02, 0x02);
        EXPECT_EQ(rd(0x4030) & 0x40, kind == CYC_FDS_KIND_HARDWARE ? 0x40 : 0);
        // The next pass: not ready until it scans again.
        w(0x4025, 0x85);
        // One cycle in, the start delay is still running, so bit 1 of $4032 still says not ready.
        // It clears once the first byte has passed.
        cyc_fds_drive_cycle();
        EXPECT_EQ(rd(0x4032) & 0x02, 0x02);
        next_byte();
        EXPECT_EQ(rd(0x4032) & 0x02, 0x00);
    }
}

TEST(FdsDrive, EjectInsertAndReplace)
{
    // Static so that the hook lambda can use it without a capture. It is cleared because it
    // outlives a single run of the test.
    static std::vector<std::pair<char, uint32_t>> hook_calls;
    hook_calls.clear();
    cyc_fds_disk_hook = [](char kind, uint32_t side) { hook_calls.push_back({kind, side}); };
    load(CYC_FDS_KIND_MESEN2);
    EXPECT_EQ(cyc_fds_insert_side(1), 0); // a side is in
    EXPECT_EQ(cyc_fds_eject(), 1);
    EXPECT_EQ(cyc_fds_eject(), 0);
    EXPECT_EQ(cyc_fds_insert_side(2), 0);
    EXPECT_EQ(cyc_fds_insert_side(1), 1);
    EXPECT_EQ(cyc_fds_current_side(), 1);
    // The swap calls log side events like the plain ones but do not call the hook: four events are
    // expected below and two hook calls. The refused calls add neither.
    EXPECT_EQ(cyc_fds_eject_for_swap(2), 1);
    EXPECT_EQ(cyc_fds_insert_for_swap(0, 2), 1);
    cyc_fds_disk_hook = nullptr;
    EXPECT_EQ(hook_calls, (std::vector<std::pair<char, uint32_t>>{{'E', 0}, {'I', 1}}));
    std::vector<CycEvent> sides = events(CYC_EV_FDS_SIDE);
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_EQ(sides[0].b, 255u);
    EXPECT_EQ(sides[1].b, 1u);
    EXPECT_EQ(sides[2].a, 2);
    EXPECT_EQ(sides[3].a, 2);
    EXPECT_EQ(sides[3].b, 0u);

    // Replace: refused while side 0 spins; taken with the motor off, and the
    // head is clamped to the shorter stream.
    uint32_t length = 0;
    const uint8_t *live = side0(&length);
    std::vector<uint8_t> fresh(live, live + length);
    // Changes a zero in the gap, so the copy differs in content from side 0 even within the first
    // 5000 bytes.
    fresh[10] = 0x44;
    start_pass(0x05);
    cyc_fds_drive_cycle();
    EXPECT_TRUE(cyc_fds_motor_running());
    EXPECT_EQ(cyc_fds_side_replace(0, fresh.data(), length), 0);
    // Side 1's stream is longer: a new length and new bytes count two.
    EXPECT_EQ(cyc_fds_side_replace(1, fresh.data(), length), 1);
    EXPECT_EQ(cyc_fds_disk_generation(), 2u);
    w(0x4025, 0x00);
    // Beyond the 5000 bytes of the new stream, so the replace has to pull the head back to the
    // last valid index, 4999.
    R().position = 9000;
    const uint64_t hash = cyc_fds_disk.content_hash;
    EXPECT_EQ(cyc_fds_side_replace(0, fresh.data(), 5000), 1);
    // Two more than before: one for the shorter length and one for the changed byte 10.
    EXPECT_EQ(cyc_fds_disk_generation(), 4u);
    EXPECT_EQ(R().position, 4999u);
    EXPECT_NE(cyc_fds_disk.content_hash, hash);
    uint32_t n = 0;
    cyc_fds_side_data(0, &n);
    EXPECT_EQ(n, 5000u);
    // The untouched copy keeps the length from the load, even after the side has been replaced.
    cyc_fds_side_untouched(0, &n);
    EXPECT_EQ(n, length);
    EXPECT_EQ(cyc_fds_side_replace(2, fresh.data(), 10), 0);
    EXPECT_EQ(cyc_fds_side_replace(0, nullptr, 10), 0);
    EXPECT_EQ(cyc_fds_side_replace(0, fresh.data(), 0), 0);
    // Same bytes: no new generation, but the hash still moves.
    const uint64_t hash2 = cyc_fds_disk.content_hash;
    EXPECT_EQ(cyc_fds_side_replace(0, fresh.data(), 5000), 1);
    EXPECT_EQ(cyc_fds_disk_generation(), 4u);
    EXPECT_NE(cyc_fds_disk.content_hash, hash2);
}

TEST(FdsDrive, PowerOnAndBanks)
{
    load(CYC_FDS_KIND_MESEN);
    // Pages 0 to 5 cover $6000 to $DFFF in 4K steps. The RAM offset is the address minus $4000, so
    // $DFFF lands on 0x7FFF, the last byte of the 32K, as the write below confirms.
    for (int n = 0; n < 6; n++)
        EXPECT_EQ(cyc_cart.prg_off[n], (int32_t)(CYC_PAGE_WRAM | (0x2000 + n * 0x1000))) << n;
    EXPECT_EQ(cyc_cart.prg_off[6], 0);
    EXPECT_EQ(cyc_cart.prg_off[7], 4096);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(cyc_cart.chr_off[i], i * 1024);
    EXPECT_EQ(R().disk_regs, 1);
    EXPECT_EQ(R().sound_regs, 1);
    EXPECT_EQ(R().master_speed, 232);
    EXPECT_EQ(cyc_cart.mirroring, 1);
    EXPECT_EQ(cyc_cart.wram_size, 32768u);
    EXPECT_TRUE(cyc_cart.caps & CYC_BOARD_IRQ);
    EXPECT_EQ(cyc_cart_has_audio(), 1);
    // Disk RAM through the CPU-side write, up to $DFFF.
    cyc_cart_write(0xDFFF, 0x3C);
    EXPECT_EQ(cyc_cart.wram[0x7FFF], 0x3C);
    // Page 6 maps to the start of the BIOS, which is read-only: the write is dropped and the first
    // byte keeps its 0xEA.
    cyc_cart_write(0xE000, 0x11);
    EXPECT_EQ(cyc_cart.prg_data[0], 0xEA);
    // A power-on logs the side in the drive.
    cyc_event_ring_reset();
    cyc_cart_power_on();
    std::vector<CycEvent> sides = events(CYC_EV_FDS_SIDE);
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0].a, 1);
    EXPECT_EQ(sides[0].b, 0u);
}
