// The BIOS-call assists without a CPU: the test feeds the board's read
// observer with chosen cycle counts and DMA stalls, marks disk activity and
// status reads, and runs the per-frame step itself. Then the settings:
// word lists, layers, refusals, the status line and the "fds hle:" line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "event_ring.h"
#include "fds_image_writer.h"

namespace
{

// Checks disk-ID request detection, automatic side swaps, load spans and the layered settings of
// the Famicom Disk System assists, all through process-wide globals. load() sets up a disk, a
// patched BIOS and a known clock; a test then plants the wanted ID with expect_id(), simulates the
// BIOS call with run_anchor() or waiting with activity_then_polls(), and steps time with frame().
// Outcomes are read back from the event ring, the status record and the current side. Because the
// state is global, load() comes first in a disk scenario and the fixture switches the assists off
// afterwards.
enum : uint16_t { ANCHOR = 0xE445, ID_AT = 0x0300 };

// Side s carries side number s & 1 and disk number s >> 1 (bytes 22 and
// 23 of the disk-info block, bytes 7 and 8 of the disk ID).
std::vector<uint8_t> disk_bytes(uint32_t sides)
{
    FdsTestImage img;
    img.sides.clear();
    for (uint32_t s = 0; s < sides; s++)
        img.sides.push_back(FdsTestSide{{fds_test_file(0, 16)}, (uint8_t)(s & 1)});
    std::vector<uint8_t> v = img.bytes();
    // The disk number is patched into the finished bytes, past the 16-byte file header. Side 2
    // gets 2 >> 1 = 1, so sides 2 and 3 share disk number 1.
    for (uint32_t s = 0; s < sides; s++)
        v[16 + s * CYC_FDS_SIDE_SIZE + 23] = (uint8_t)(s >> 1);
    return v;
}

// The disk ID of side s, as the BIOS would expect it.
std::vector<uint8_t> id_of(uint32_t s)
{
    return {0xA5, 'T', 'S', 'T', ' ', 0x20, 0x00, (uint8_t)(s & 1), (uint8_t)(s >> 1), 0x01};
}

// Puts the disk, the assists, the clock and the event ring into a known state, so a test can call
// it again to start over. A failed ASSERT leaves only this function; the calling test would run
// on.
void load(uint32_t sides, int32_t boot_side = 0, uint8_t auto_swap = 1)
{
    std::vector<uint8_t> bios = fds_test_bios(), bytes = disk_bytes(sides);
    // The 8 KiB BIOS sits at 0xE000, so offset 0x445 is ANCHOR. 0x20 is the 6502 JSR opcode and
    // the next two bytes are its target, low byte first: 0xE6E3. The anchor lookup test depends on
    // this JSR.
    bios[0x445] = 0x20;
    bios[0x446] = 0xE3;
    bios[0x447] = 0xE6;
    CycFdsProfile p;
    cyc_fds_profile_init(&p);
    p.boot_side = boot_side;
    const CycFdsHleConfig off = {0, 0, 0, 0};
    cyc_fds_hle_apply(&off);
    ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), bytes.data(), bytes.size(), &p), 1);
    const CycFdsHleConfig config = {auto_swap, 0, ANCHOR, 0x00};
    cyc_fds_hle_apply(&config);
    cyc_event_ring_reset();
    cyc_frame_number = 0;
    cyc_hw.cycles = 1000;
    cyc_cpu.dma_stall = 0;
    // Zero-page bytes 0 and 1 form the little-endian pointer 0x0300 that the assist follows to the
    // expected ID.
    cyc_hw.ram[0] = (uint8_t)ID_AT;
    cyc_hw.ram[1] = (uint8_t)(ID_AT >> 8);
}

void expect_id(const std::vector<uint8_t> &id)
{
    for (size_t i = 0; i < id.size(); i++)
        cyc_hw.ram[ID_AT + i] = id[i];
}

// The instruction at the anchor runs: its opcode fetch, then its operand
// read one cycle (plus the stall) later.
void run_anchor(uint32_t stall = 0)
{
    cyc_hw.cycles += 10;
    cyc_cpu.dma_stall = 0;
    cyc_fds_hle_bios_call(ANCHOR);
    // The operand read is due one cycle after the fetch, plus the stolen cycles. A fetch at 1010
    // puts it at 1011, or at 1015 with a stall of 4.
    cyc_hw.cycles += 1 + stall;
    cyc_cpu.dma_stall = stall;
    cyc_fds_hle_bios_call(ANCHOR + 1);
    cyc_cpu.dma_stall = 0;
}

// Steps the assists under the current frame number and only then advances it. Whatever a test
// marks before the call therefore belongs to the frame being closed, which the span numbers rely
// on.
void frame()
{
    cyc_fds_hle_frame();
    cyc_frame_number += 1;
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

// fds.hle codes in order.
std::vector<int> hle_codes()
{
    // Codes the tests expect: 1 reset, 2 the side in the drive matches, 3 one other side matches,
    // 4 several match but none is in the drive, 5 no match, 7 eject, 8 insert, 9 swap cancelled by
    // the host.
    std::vector<int> out;
    for (const CycEvent &e : events(CYC_EV_FDS_HLE))
        out.push_back(e.a);
    return out;
}

// Every test leaves the assists off, as other disk tests expect them.
class FdsHle : public testing::Test
{
protected:
    void TearDown() override
    {
        const CycFdsHleConfig off = {0, 0, 0, 0};
        cyc_fds_hle_apply(&off);
        cyc_fds_hle_layers_reset();
        CycFdsHleProgram none = {};
        cyc_fds_hle_set_program(&none);
        cyc_frame_number = 0;
    }
};
using FdsHleSettings = FdsHle;

// A read of the anchor address may be data; it counts as an executed JSR only when the very next
// read is ANCHOR + 1 at fetch cycle + 1 + stall. The fetch arms the detector and the operand read
// uses that up.
TEST_F(FdsHle, RequestDetectionNeedsTheFetchAndItsOperand)
{
    struct Read {
        uint16_t address;
        uint64_t cycle;
        uint32_t stall;
    };
    struct Case {
        const char *name;
        std::vector<Read> reads;
        uint32_t requests;
    };
    // Fetching at 100 with a stall of 4 puts the operand at 100 + 1 + 4 = 105, so 105 counts while
    // 104 does not.
    const Case cases[] = {
        {"fetch then operand", {{ANCHOR, 100, 0}, {ANCHOR + 1, 101, 0}}, 1},
        {"a DMA stall between them", {{ANCHOR, 100, 0}, {ANCHOR + 1, 105, 4}}, 1},
        {"operand late without a stall", {{ANCHOR, 100, 0}, {ANCHOR + 1, 102, 0}}, 0},
        {"stall counted but the cycle differs", {{ANCHOR, 100, 0}, {ANCHOR + 1, 104, 4}}, 0},
        {"data read of the anchor, then another address", {{ANCHOR, 100, 0}, {0x8123, 101, 0}}, 0},
        {"another read between them", {{ANCHOR, 100, 0}, {0x8123, 101, 0}, {ANCHOR + 1, 102, 0}}, 0},
        {"operand alone", {{ANCHOR + 1, 101, 0}}, 0},
        {"armed once, counted once", {{ANCHOR, 100, 0}, {ANCHOR + 1, 101, 0}, {ANCHOR + 1, 101, 0}}, 1},
        {"two executions", {{ANCHOR, 100, 0}, {ANCHOR + 1, 101, 0}, {ANCHOR, 200, 0}, {ANCHOR + 1, 201, 0}}, 2},
    };
    for (const Case &c : cases) {
        load(2);
        expect_id(id_of(0));
        for (const Read &r : c.reads) {
            cyc_hw.cycles = r.cycle;
            cyc_cpu.dma_stall = r.stall;
            cyc_fds_hle_bios_call(r.address);
        }
        CycFdsHleStatus st;
        cyc_fds_hle_status(&st);
        EXPECT_EQ(c.requests, st.id_requests) << c.name;
    }
    // Without an anchor nothing is watched.
    load(2);
    const CycFdsHleConfig none = {0, 0, 0, 0};
    cyc_fds_hle_apply(&none);
    run_anchor();
    EXPECT_EQ(0u, cyc_fds_hle.id_requests);
}

// The expected ID is compared with the sides of the image, giving a mask with bit s for side s.
// The decision follows from it: the drive's side wins, else a single match becomes the pending
// target, while several or none leave the drive alone.
TEST_F(FdsHle, DiskIdRequestsMatchSidesAndDecide)
{
    struct Case {
        const char *name;
        uint32_t sides;
        int32_t drive;
        std::vector<uint8_t> id;
        uint32_t mask;
        int code;       // fds.hle code after the request
        int32_t target; // pending target, -1 none
    };
    std::vector<uint8_t> any_side_of_disk1 = id_of(0);
    // 0xFF in the side byte matches either side, but the disk number still has to agree: with four
    // sides only 0 and 1 match, so the mask is 3.
    any_side_of_disk1[7] = 0xFF;
    std::vector<uint8_t> unknown = id_of(0);
    unknown[0] = 0x11;
    const Case cases[] = {
        {"side in the drive matches", 2, 0, id_of(0), 1, 2, -1},
        {"one other side matches", 2, 0, id_of(1), 2, 3, 1},
        {"one side matches, drive empty", 2, -1, id_of(1), 2, 3, 1},
        {"0xFF side byte, two sides, neither in", 4, 2, any_side_of_disk1, 3, 4, -1},
        {"0xFF side byte, one of them in", 4, 1, any_side_of_disk1, 3, 2, -1},
        {"nothing matches", 4, 0, unknown, 0, 5, -1},
    };
    for (const Case &c : cases) {
        load(c.sides, c.drive);
        expect_id(c.id);
        run_anchor();
        const std::vector<CycEvent> req = events(CYC_EV_FDS_IDREQ);
        ASSERT_EQ(1u, req.size()) << c.name;
        EXPECT_EQ(ID_AT, req[0].a) << c.name;
        EXPECT_EQ(c.mask, req[0].b) << c.name;
        EXPECT_EQ(c.drive < 0 ? 255u : (uint32_t)c.drive, req[0].value) << c.name;
        const std::vector<CycEvent> bytes = events(CYC_EV_FDS_IDBYTES);
        ASSERT_EQ(1u, bytes.size());
        EXPECT_EQ((uint32_t)(c.id[0] | c.id[1] << 8 | c.id[2] << 16 | (uint32_t)c.id[3] << 24), bytes[0].b);
        EXPECT_EQ((uint16_t)(c.id[8] | c.id[9] << 8), bytes[0].a);
        EXPECT_EQ(std::vector<int>{c.code}, hle_codes()) << c.name;
        CycFdsHleStatus st;
        cyc_fds_hle_status(&st);
        EXPECT_EQ(c.target, st.pending_target) << c.name;
    }
}

// The request arrives in frame 0, whose step ejects. Steps 1 and 2 leave the drive empty and step
// 3 inserts side 1, so the drive is seen empty before the new side arrives.
TEST_F(FdsHle, AutoSwapEjectsAtOnceAndInsertsThreeFramesLater)
{
    load(2);
    expect_id(id_of(1));
    run_anchor();
    frame(); // the request's frame: eject
    EXPECT_EQ(-1, cyc_fds_current_side());
    frame();
    frame();
    EXPECT_EQ(-1, cyc_fds_current_side());
    frame(); // the third frame after: insert
    EXPECT_EQ(1, cyc_fds_current_side());
    CycFdsHleStatus st;
    cyc_fds_hle_status(&st);
    EXPECT_EQ(1u, st.auto_swaps);
    EXPECT_EQ(0u, st.disk_bumps);
    EXPECT_EQ(-1, st.pending_target);
    EXPECT_EQ((std::vector<int>{3, 7, 8}), hle_codes());
    // The drive's side events carry the HLE's tag.
    for (const CycEvent &e : events(CYC_EV_FDS_SIDE))
        EXPECT_EQ(2, e.a);

    // With auto-swap off requests and spans are still counted, and nothing
    // is ejected.
    load(2, 0, 0);
    expect_id(id_of(1));
    run_anchor();
    for (int i = 0; i < 100; i++)
        frame();
    cyc_fds_hle_status(&st);
    EXPECT_EQ(1u, st.id_requests);
    EXPECT_EQ(1u, st.spans);
    EXPECT_EQ(0, cyc_fds_current_side());
    EXPECT_TRUE(hle_codes().empty());
}

// Disk activity in one frame, then n frames polling the status.
void activity_then_polls(int n)
{
    // The activity frame comes first because polls are counted only after disk activity, and
    // because new activity starts the count again. With n = 0 only that restart is left.
    cyc_fds_hle_mark_activity();
    frame();
    for (int i = 0; i < n; i++) {
        cyc_fds_hle_count_status_read();
        frame();
    }
}

// Twenty polling frames after activity count as a wait for another side. The first wait ejects and
// returns the same side after ten frames; a further wait without a disk-ID request moves on to the
// next side, wrapping at the last.
TEST_F(FdsHle, WaitsGiveADiskBumpThenTheNextSide)
{
    load(3, 1);
    activity_then_polls(19);
    EXPECT_EQ(1, cyc_fds_current_side());
    activity_then_polls(0);
    activity_then_polls(20); // the 20th polling frame: a wait, ejected at once
    EXPECT_EQ(-1, cyc_fds_current_side());
    for (int i = 0; i < 9; i++)
        frame();
    EXPECT_EQ(-1, cyc_fds_current_side());
    frame();
    EXPECT_EQ(1, cyc_fds_current_side()); // the same side back
    CycFdsHleStatus st;
    cyc_fds_hle_status(&st);
    EXPECT_EQ(1u, st.disk_bumps);
    EXPECT_EQ(0u, st.auto_swaps);

    // A second wait without a disk-ID request: the next side.
    activity_then_polls(20);
    for (int i = 0; i < 10; i++)
        frame();
    EXPECT_EQ(2, cyc_fds_current_side());
    // And after side 2 the count wraps to side 0.
    activity_then_polls(20);
    for (int i = 0; i < 10; i++)
        frame();
    EXPECT_EQ(0, cyc_fds_current_side());
    cyc_fds_hle_status(&st);
    // Three waits in total: one bump that returned side 1, then two swaps, 1 to 2 and 2 to 0.
    EXPECT_EQ(1u, st.disk_bumps);
    EXPECT_EQ(2u, st.auto_swaps);

    // A gap of more than 30 frames without status reads starts the count
    // again.
    load(2);
    // 15 and 10 polls would make 25, enough for a wait, if the 31 steps between them did not drop
    // the first 15.
    activity_then_polls(15);
    for (int i = 0; i < 31; i++)
        frame();
    for (int i = 0; i < 10; i++) {
        cyc_fds_hle_count_status_read();
        frame();
    }
    EXPECT_EQ(0, cyc_fds_current_side());
    // No polls without earlier disk activity.
    load(2);
    for (int i = 0; i < 40; i++) {
        cyc_fds_hle_count_status_read();
        frame();
    }
    EXPECT_EQ(0, cyc_fds_current_side());
}

// A side change by the host outranks the assist: it drops the pending target and mutes wait
// detection. A new disk-ID request lifts the mute, even one that the inserted side already
// satisfies.
TEST_F(FdsHle, HostEjectCancelsAndSilencesWaitsUntilTheNextRequest)
{
    load(2);
    expect_id(id_of(1));
    run_anchor();
    frame();                              // ejected by the HLE
    ASSERT_EQ(1, cyc_fds_insert_side(0)); // the player puts side 0 back
    EXPECT_EQ((std::vector<int>{3, 7, 9}), hle_codes());
    for (int i = 0; i < 5; i++)
        frame();
    EXPECT_EQ(0, cyc_fds_current_side());
    // Activity and polling stay quiet after the host swap...
    for (int i = 0; i < 61; i++)
        frame(); // the request's hold runs out
    activity_then_polls(40);
    EXPECT_EQ(0, cyc_fds_current_side());
    // ...until the BIOS checks the disk ID again.
    expect_id(id_of(0));
    // Side 0 is in the drive, so this request starts no swap; its effect is to lift the mute.
    run_anchor();
    for (int i = 0; i < 61; i++)
        frame();
    activity_then_polls(20);
    EXPECT_EQ(-1, cyc_fds_current_side());
}

// Disabling auto-swap between eject and insert must not leave the program with an empty drive, so
// applying the new configuration inserts the target at once instead of three frames after the
// request.
TEST_F(FdsHle, SwitchingAutoSwapOffFinishesAPendingInsert)
{
    load(2);
    expect_id(id_of(1));
    run_anchor();
    frame();
    ASSERT_EQ(-1, cyc_fds_current_side());
    const CycFdsHleConfig off = {0, 0, ANCHOR, 0};
    cyc_fds_hle_apply(&off);
    EXPECT_EQ(1, cyc_fds_current_side());
    CycFdsHleStatus st;
    cyc_fds_hle_status(&st);
    EXPECT_EQ(-1, st.pending_target);
    // A zero anchor forces auto-swap off.
    const CycFdsHleConfig no_anchor = {1, 1, 0, 0};
    cyc_fds_hle_apply(&no_anchor);
    EXPECT_EQ(0, cyc_fds_hle.auto_swap);
    EXPECT_EQ(1, cyc_fds_hle.fast_load);
}

// A span runs from its first to its last active frame, with short pauses inside it. It is closed
// after 31 quiet frames, so its event comes late while its length leaves out the trailing quiet.
TEST_F(FdsHle, SpansCloseOnThe31stQuietFrame)
{
    load(2, 0, 0);
    const CycFdsHleConfig fast = {0, 1, ANCHOR, 0};
    cyc_fds_hle_apply(&fast);
    cyc_event_ring_reset();
    cyc_frame_number = 50;
    cyc_fds_hle_mark_activity();
    frame(); // 50
    frame(); // 51 quiet
    cyc_fds_hle_mark_activity();
    frame(); // 52
    EXPECT_EQ(1, cyc_fds_hle_fast_forward());
    // Frames 53 to 82 are 30 quiet ones, so the span is still open, though fast load has already
    // stopped. The next step, frame 83, closes it.
    for (int i = 0; i < 30; i++)
        frame();
    EXPECT_TRUE(events(CYC_EV_FDS_SPAN).empty());
    EXPECT_EQ(0, cyc_fds_hle_fast_active());
    CycFdsHleStatus st;
    cyc_fds_hle_status(&st);
    EXPECT_EQ(1u, st.spans); // the open one
    frame();
    const std::vector<CycEvent> spans = events(CYC_EV_FDS_SPAN);
    ASSERT_EQ(1u, spans.size());
    EXPECT_EQ(50u, spans[0].b);
    EXPECT_EQ(3u, spans[0].value);     // frames 50 to 52
    EXPECT_EQ(0x8000 | 2, spans[0].a); // fast load, two active frames
    cyc_fds_hle_status(&st);
    EXPECT_EQ(1u, st.spans);

    // A disk-ID request keeps the span open for 60 frames; a rewind until
    // the drive is ready.
    cyc_event_ring_reset();
    run_anchor();
    for (int i = 0; i < 61; i++) {
        frame();
        EXPECT_EQ(1, cyc_fds_hle_fast_active()) << i;
    }
    frame();
    EXPECT_EQ(0, cyc_fds_hle_fast_active());
    cyc_fds_hle_note_rewind();
    for (int i = 0; i < 5; i++)
        frame();
    EXPECT_EQ(1, cyc_fds_hle_fast_active());
    cyc_fds_hle_note_ready();
    frame();
    EXPECT_EQ(0, cyc_fds_hle_fast_active());
}

// With auto-swap off the hash passes its input through unchanged. With it on, the swap state is
// folded in value by value as h = h * 131 + value, so a pending swap gives a different hash.
TEST_F(FdsHle, HashFoldsTheSwapStateOnlyWithAutoSwap)
{
    load(2, 0, 0);
    expect_id(id_of(1));
    const uint64_t h0 = cyc_fds_hle_hash(12345);
    EXPECT_EQ(12345u, h0);
    load(2);
    const uint64_t idle = cyc_fds_hle_hash(12345);
    EXPECT_NE(12345u, idle);
    // The fold by hand over the idle record.
    uint64_t h = 12345u * 131u;
    // Folding a zero only multiplies by 131. The products outgrow 64 bits and wrap, which unsigned
    // arithmetic defines, so both sides of the comparison agree.
    for (int i = 0; i < 7; i++)
        h *= 131u;                            // the swap bytes, all 0
    h = h * 131u * 131u * 131u * 131u * 131u; // poll counters, hold, rewinding
    EXPECT_EQ(h * 131u + 165u, idle);
    expect_id(id_of(1));
    run_anchor();
    EXPECT_NE(idle, cyc_fds_hle_hash(12345));
}

// A reset drops the counters and a swap in progress but keeps the configuration. The record itself
// is handed out as the state chunk, so its layout is the saved format, and the size check fails
// when a field changes it.
TEST_F(FdsHle, ResetKeepsTheConfigurationAndStateLoadsKeepIt)
{
    load(2);
    expect_id(id_of(1));
    run_anchor();
    frame();
    EXPECT_EQ(1u, cyc_fds_hle.id_requests);
    cyc_event_ring_reset();
    cyc_fds_hle_reset();
    EXPECT_EQ(0u, cyc_fds_hle.id_requests);
    EXPECT_EQ(0, cyc_fds_hle.swap_step);
    EXPECT_EQ(1, cyc_fds_hle.auto_swap);
    EXPECT_EQ(ANCHOR, cyc_fds_hle.id_check);
    EXPECT_EQ(std::vector<int>{1}, hle_codes());
    size_t size = 0;
    EXPECT_EQ(&cyc_fds_hle, cyc_fds_hle_state_chunk(&size));
    EXPECT_EQ(80u, size);
}

// The anchor address can come from a .toml file beside the BIOS, with the same base name. It is
// accepted only if the BIOS has a JSR there; a refused address reads back as zero but still counts
// as configured.
TEST_F(FdsHle, AnchorFromTheSidecarOfAnotherBios)
{
    load(2);
    char dir_template[] = "/tmp/fdshleXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir_template));
    const std::string dir = dir_template;
    const std::string bios = dir + "/bios.rom";
    // One byte is enough for the file: the JSR at 0xE445 that the first row needs is the one
    // load() patched into the loaded BIOS.
    std::ofstream(bios) << "x";
    struct Case {
        const char *sidecar; // null: none
        uint16_t id_check;
        uint8_t valid;
        uint8_t configured;
        uint8_t pointer;
    };
    const Case cases[] = {
        {"hle_id_check = \"0xE445\"\nhle_id_pointer = 0x10\n", ANCHOR, 1, 1, 0x10},
        {"hle_id_check = 0xE446\n", 0, 0, 1, 0}, // 0xE3 there, not a JSR
        {"hle_id_check = 0x9000\n", 0, 0, 1, 0},
        {"crc32 = \"0x12345678\"\n", 0, 0, 0, 0},
        {nullptr, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        remove((dir + "/bios.toml").c_str());
        if (c.sidecar)
            std::ofstream(dir + "/bios.toml") << c.sidecar;
        CycFdsHleAnchor a;
        EXPECT_EQ(c.valid, cyc_fds_hle_find_anchor(0x11111111, bios.c_str(), &a)) << (c.sidecar ? c.sidecar : "none");
        EXPECT_EQ(c.id_check, a.id_check);
        EXPECT_EQ(c.valid, a.anchor_valid);
        EXPECT_EQ(c.configured, a.configured);
        if (c.valid) {
            EXPECT_EQ(c.pointer, a.id_pointer);
        }
    }
    remove((dir + "/bios.toml").c_str());
    remove(bios.c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(2u, cyc_fds_readable_sides());
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(FdsHleSettings, WordListsSetTheLayer)
{
    // Words apply from left to right and later ones overwrite earlier ones. 0xFF means the list
    // said nothing about that option, which leaves it to other layers; an unknown word stops the
    // parse and reports its offset.
    struct Case {
        const char *text;
        int ok;
        uint8_t swap, fast;
        size_t error_at;
    };
    // In the refused list 'fast-load,' takes 10 characters, so 'turbo' is at offset 10; fast-load
    // is already stored, while the auto-swap after it is not.
    const Case cases[] = {
        {"all,no-fast-load", 1, 1, 0, 0},
        {"Fast_Load", 1, 0xFF, 1, 0},
        {"  auto-swap + fast-load\t", 1, 1, 1, 0},
        {"on off", 1, 0, 0, 0},
        {"none,auto-swap", 1, 1, 0, 0},
        {"", 1, 0xFF, 0xFF, 0},
        {"fast-load,turbo,auto-swap", 0, 0xFF, 1, 10},
        {"fast-loads", 0, 0xFF, 0xFF, 0},
        {"auto", 0, 0xFF, 0xFF, 0},
    };
    for (const Case &c : cases) {
        uint8_t layer[2] = {0xFF, 0xFF};
        size_t at = 999;
        EXPECT_EQ(c.ok, cyc_fds_hle_parse_words(c.text, layer, &at)) << c.text;
        EXPECT_EQ(c.swap, layer[0]) << c.text;
        EXPECT_EQ(c.fast, layer[1]) << c.text;
        if (!c.ok) {
            EXPECT_EQ(c.error_at, at) << c.text;
        }
    }
    // Each source with its refusal text, quoting the list from the unknown
    // word on.
    struct Source {
        const char *build, *env, *cli;
        const char *message;
    };
    const Source sources[] = {
        {"fast-load warp", nullptr, nullptr, "game.toml [fds] hle: unknown word at 'warp'"},
        {"all", "auto-swap,turbo,off", nullptr,
         "KORVANE_FDS_HLE: unknown word at 'turbo,off' (auto-swap, fast-load, all, off)"},
        {nullptr, "", "off+x", "--fds-hle: unknown word at 'x' (auto-swap, fast-load, all, off)"},
        {"fast-load", "no-fast-load", "auto-swap", ""},
    };
    for (const Source &c : sources) {
        char message[200] = "";
        EXPECT_EQ(c.message[0] ? 0 : 1, cyc_fds_hle_parse_sources(c.build, c.env, c.cli, message, sizeof message));
        EXPECT_STREQ(c.message, message);
    }
    const CycFdsHleLayers *l = cyc_fds_hle_layers();
    EXPECT_EQ(1, l->layer[CYC_FDS_HLE_LAYER_GAME_TOML][1]);
    EXPECT_EQ(0, l->layer[CYC_FDS_HLE_LAYER_ENV][1]);
    EXPECT_EQ(1, l->layer[CYC_FDS_HLE_LAYER_CLI][0]);
    // The list 'auto-swap' is silent on fast-load, and nothing remains of the 'off' parsed for
    // this layer in the row before.
    EXPECT_EQ(0xFF, l->layer[CYC_FDS_HLE_LAYER_CLI][1]);
    EXPECT_EQ(1, cyc_word_equal("AUTO_SWAP", 9, "auto-swap"));
    EXPECT_EQ(0, cyc_word_equal("auto-swap", 4, "auto-swap"));
}

struct Resolved {
    std::string line; // printed
    std::string status;
};

using Words = std::vector<std::pair<uint32_t, const char *>>;

// Starts from empty layers, parses each list into its layer and returns the line printed by the
// resolve with the status text. EXPECT is used since ASSERT cannot leave a function that returns a
// value.
Resolved resolve_with(const CycFdsHleProgram &program, const Words &words)
{
    cyc_fds_hle_set_program(&program);
    cyc_fds_hle_layers_reset();
    for (const auto &w : words)
        EXPECT_EQ(1, cyc_fds_hle_parse_words(w.second, cyc_fds_hle_layers()->layer[w.first], nullptr));
    testing::internal::CaptureStdout();
    cyc_fds_hle_resolve();
    fflush(stdout);
    return {testing::internal::GetCapturedStdout(), cyc_fds_hle_status_line()};
}

// An option takes its value from the highest layer that sets it; the rows show the command line
// above game.toml and the environment above the settings. A wanted option that cannot work is
// refused with its layer and reason, and the other option is still resolved.
TEST_F(FdsHleSettings, ResolutionRefusesWithReasons)
{
    load(2, 0, 0);
    CycFdsHleProgram disk = {1, 2, 2, {ANCHOR, 0, 1, 1}};
    CycFdsHleProgram one_side = disk;
    one_side.side_count = 1;
    one_side.readable_sides = 1;
    CycFdsHleProgram unreadable = disk;
    unreadable.readable_sides = 1;
    CycFdsHleProgram no_anchor = disk;
    no_anchor.anchor = {0, 0, 0, 1};
    CycFdsHleProgram cartridge = {};
    struct Case {
        const char *name;
        CycFdsHleProgram program;
        Words words;
        const char *line;
        const char *status;
    };
    const Case cases[] = {
        {"nothing set", disk, {}, "", "HLE OFF"},
        {"cli auto-swap",
         disk,
         {{CYC_FDS_HLE_LAYER_CLI, "auto-swap"}},
         "fds hle: auto-swap on (cli), fast-load off (default)\n",
         "HLE SWAP"},
        {"one side",
         one_side,
         {{CYC_FDS_HLE_LAYER_CLI, "auto-swap"}},
         "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load off (default)\n",
         "HLE OFF (NO SWAP)"},
        {"unreadable side",
         unreadable,
         {{CYC_FDS_HLE_LAYER_ENV, "all"}},
         "fds hle: auto-swap REFUSED (env): a side has no readable disk header, fast-load on (env)\n",
         "HLE FAST (NO SWAP)"},
        {"no anchor",
         no_anchor,
         {{CYC_FDS_HLE_LAYER_GAME_TOML, "auto-swap"}},
         "fds hle: auto-swap REFUSED (game.toml): no disk-ID check anchor is known for this BIOS, fast-load off "
         "(default)\n",
         "HLE OFF (NO SWAP)"},
        {"cartridge",
         cartridge,
         {{CYC_FDS_HLE_LAYER_CLI, "all"}},
         "fds hle: auto-swap REFUSED (cli): not a Famicom Disk System program, fast-load REFUSED (cli): not a "
         "Famicom Disk System program\n",
         "HLE OFF (NO SWAP)"},
        {"cli off over game.toml",
         disk,
         {{CYC_FDS_HLE_LAYER_GAME_TOML, "fast-load"}, {CYC_FDS_HLE_LAYER_CLI, "off"}},
         "fds hle: auto-swap off (cli), fast-load off (cli)\n",
         "HLE OFF"},
        {"settings under env",
         disk,
         {{CYC_FDS_HLE_LAYER_SETTINGS, "all"}, {CYC_FDS_HLE_LAYER_ENV, "no-fast-load"}},
         "fds hle: auto-swap on (settings), fast-load off (env)\n",
         "HLE SWAP"},
        {"both on",
         disk,
         {{CYC_FDS_HLE_LAYER_CLI, "on"}},
         "fds hle: auto-swap on (cli), fast-load on (cli)\n",
         "HLE SWAP FAST"},
    };
    for (const Case &c : cases) {
        const Resolved r = resolve_with(c.program, c.words);
        EXPECT_EQ(c.line, r.line) << c.name;
        EXPECT_EQ(c.status, r.status) << c.name;
    }
    // The result reaches the HLE record.
    resolve_with(disk, {{CYC_FDS_HLE_LAYER_CLI, "auto-swap"}});
    EXPECT_EQ(1, cyc_fds_hle.auto_swap);
    EXPECT_EQ(0, cyc_fds_hle.fast_load);
    EXPECT_EQ(ANCHOR, cyc_fds_hle.id_check);
    EXPECT_EQ(1, cyc_fds_hle_resolved()->auto_swap_available);
    resolve_with(no_anchor, {});
    EXPECT_EQ(0, cyc_fds_hle_resolved()->auto_swap_available);
}

// Both ways of changing an option at run time store a layer value and resolve again, printing the
// new line. Option numbers outside the two known ones change nothing.
TEST_F(FdsHleSettings, SettingAndToggleLayers)
{
    load(2, 0, 0);
    const CycFdsHleProgram disk = {1, 2, 2, {ANCHOR, 0, 1, 1}};
    resolve_with(disk, {});
    const uint32_t before = cyc_fds_hle_resolution_count();
    testing::internal::CaptureStdout();
    cyc_fds_hle_set_setting(CYC_FDS_HLE_FAST_LOAD, 1);
    EXPECT_EQ("fds hle: auto-swap off (default), fast-load on (settings)\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::string("HLE FAST"), cyc_fds_hle_status_line());
    // Bit 7 returns the option to the lower layers.
    testing::internal::CaptureStdout();
    cyc_fds_hle_set_setting(CYC_FDS_HLE_FAST_LOAD, 0x80);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string("default"), cyc_fds_hle_resolved()->fast_load_source);
    EXPECT_EQ(0, cyc_fds_hle_resolved()->fast_load_on);
    testing::internal::CaptureStdout();
    EXPECT_EQ(std::string("HLE SWAP"), cyc_fds_hle_toggle(CYC_FDS_HLE_AUTO_SWAP));
    EXPECT_EQ(std::string("HLE OFF"), cyc_fds_hle_toggle(CYC_FDS_HLE_AUTO_SWAP));
    EXPECT_EQ(std::string("HLE OFF"), cyc_fds_hle_toggle(7));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("fds hle: auto-swap on (toggle), fast-load off (default)\n"
              "fds hle: auto-swap off (toggle), fast-load off (default)\n",
              out);
    // Two settings and two toggles make four resolutions; toggle(7) adds none.
    EXPECT_EQ(before + 4, cyc_fds_hle_resolution_count());
    cyc_fds_hle_set_setting(2, 1); // ignored
    EXPECT_EQ(before + 4, cyc_fds_hle_resolution_count());
    EXPECT_STREQ("AutoSwap", cyc_fds_hle_options[0].key);
    EXPECT_STREQ("Run disk loads at full speed.", cyc_fds_hle_options[1].help);
}

} // namespace
