// The cheat engine: the command grammar, the hold table and its listing,
// the refused 257th entry (also when a hold would split another), the
// conditions and kinds on a running machine, and the schedule.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cyc_cheat.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "state_machine.h"

namespace
{

struct ParseCase {
    const char *text;
    std::string expect; // the refusal, or "=KIND FIRST-LAST BYTE[ if OP ADDRESS BYTE]"
};

// Puts a parsed command into one line, so a case compares every field at once. The numbers are the
// raw enum values, so reordering the kinds or operators breaks the expected texts. The condition
// is appended at offset n, and only when there is one.
std::string parsed_text(const CycCheat &c)
{
    char text[64];
    int n = snprintf(text, sizeof text, "=%u %04X-%04X %02X", c.kind, c.first, c.last, c.value);
    if (c.has_condition)
        snprintf(text + n, sizeof text - (size_t)n, " if %u %04X %02X", c.op, c.cond_address, c.cond_value);
    return text;
}

TEST(CheatParse, Grammar)
{
    // Both ends and everything between must lie in one RAM range. That is why 0-6000 is refused
    // below although $0000 and $6000 are both RAM: the span crosses the gap from $2000 to $5FFF.
    const char *not_ram_1f = "cheat: $1F00-$2000 is not RAM ($0000-$1FFF, $6000-$DFFF)";
    // Numbers are hexadecimal with or without $ or 0x, so "10" is address $0010 and "100" is too
    // large for a byte. Size is judged by value, not by digits: a long run of leading zeros is
    // accepted, while a long run of F is refused rather than wrapped.
    const ParseCase cases[] = {
        {"poke $10 5", "=0 0010-0010 05"},
        {"POKE 0x10 0x05", "=0 0010-0010 05"},
        {"  POKE 10 5 # lives", "=0 0010-0010 05"},
        {"POKE 10 5\r\n", "=0 0010-0010 05"},
        {"POKE\t0X7ff\t$FF", "=0 07FF-07FF FF"},
        {"POKE 10 5 x", "cheat: trailing text"},
        {"HOLD 1F00-2000 3", not_ram_1f},
        {"HOLD 6000-DFFF 0", "=1 6000-DFFF 00"},
        {"hold_max 30 10", "=2 0030-0030 10"},
        {"Hold_Min 0-1FFF 7", "=3 0000-1FFF 07"},
        {"POKE 10 -5", "cheat: bad byte value"},
        {"POKE 10 - 12 5", "cheat: bad byte value"},
        {"POKE 10 100", "cheat: bad byte value"},
        {"POKE 10", "cheat: bad byte value"},
        {"POKE G 5", "cheat: bad address"},
        {"POKE $ 5", "cheat: bad address"},
        {"POKE 0x 5", "cheat: bad address"},
        {"POKE 10000 5", "cheat: bad address"},
        {"POKE 00000000000000000000010 5", "=0 0010-0010 05"},
        {"POKE 1FFFFFFFFFFFFFFFFFFFFFFFF 5", "cheat: bad address"},
        {"POKE 20-10 5", "cheat: bad address range"},
        {"POKE 10-G 5", "cheat: bad address range"},
        {"POKE 10-$1F 5", "=0 0010-001F 05"},
        {"POKE 2000 1", "cheat: $2000-$2000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
        {"POKE 5FFF-6000 1", "cheat: $5FFF-$6000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
        {"POKE DFFF-E000 1", "cheat: $DFFF-$E000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
        {"POKE 0-6000 1", "cheat: $0000-$6000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
        {"UNHOLD ALL", "=5 0000-FFFF 00"},
        {"unhold all # done", "=5 0000-FFFF 00"},
        {"UNHOLD ALL 5", "cheat: trailing text"},
        {"UNHOLD 10-20", "=4 0010-0020 00"},
        {"UNHOLD 10 5", "cheat: trailing text"},
        {"UNHOLD ALLx", "cheat: trailing text"}, // address $A, then "LLx"
        {"UNHOLD E000", "cheat: $E000-$E000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
        {"FOO 10 5", "unknown cheat command"},
        {"", "unknown cheat command"},
        {"POKE1 10 5", "unknown cheat command"},
        {"HOLDMAX 10 5", "unknown cheat command"},
        {"POKE 10 1 IF 20 & 80", "=0 0010-0010 01 if 6 0020 80"},
        {"POKE 10 1 if$20!&$0F", "=0 0010-0010 01 if 7 0020 0F"},
        {"HOLD 10 1 IF 8000 >= 3", "=1 0010-0010 01 if 5 8000 03"},
        {"POKE 10 1 IF 20 <= 3", "=0 0010-0010 01 if 3 0020 03"},
        {"POKE 10 1 IF 20 < 3", "=0 0010-0010 01 if 2 0020 03"},
        {"POKE 10 1 IF 20 != 3 # x", "=0 0010-0010 01 if 1 0020 03"},
        {"POKE 10 1 IF", "cheat: bad IF address"},
        {"POKE 10 1 IF 10000 == 1", "cheat: bad IF address"},
        {"POKE 10 1 IF 20 =< 5", "cheat: IF needs == != < <= > >= & !&"},
        {"POKE 10 1 IF 20 5", "cheat: IF needs == != < <= > >= & !&"},
        {"POKE 10 1 IF 20 == 100", "cheat: bad IF byte"},
        {"POKE 10 1 IF 20 ==", "cheat: bad IF byte"},
        {"POKE 10 1 IF 20 == 5 6", "cheat: trailing text"},
        {"POKE 10 1 IFX", "cheat: trailing text"},
        {"POKE 10 1 IF20 == 5", "cheat: trailing text"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        CycCheat cheat = {};
        // No command yields kind 99, and the error text gets a marker too. Each outcome can then
        // show that it wrote only its own output: success leaves the text alone, a refusal leaves
        // the command alone.
        cheat.kind = 99;
        char error[96] = "untouched";
        const bool ok = cyc_cheat_parse(c.text, &cheat, error, sizeof error);
        EXPECT_EQ(ok ? parsed_text(cheat) : std::string(error), c.expect);
        if (ok) {
            EXPECT_STREQ(error, "untouched");
        } else {
            EXPECT_EQ(cheat.kind, 99u) << "a refused command leaves the output alone";
        }
    }
    // The reason is cut to the caller's buffer.
    CycCheat cheat;
    // Room for 11 characters and the terminator, which is exactly "cheat: $1F0".
    char small[12];
    EXPECT_FALSE(cyc_cheat_parse("HOLD 1F00-2000 3", &cheat, small, sizeof small));
    EXPECT_STREQ(small, "cheat: $1F0");
    // A null command is refused like a bad one, and the reason may be left out with a null buffer
    // of size 0.
    EXPECT_FALSE(cyc_cheat_parse(nullptr, &cheat, nullptr, 0));
}

// Parses a command that the tests expect to be valid. A failure is recorded, but the test goes on
// with whatever the command holds. The error text is read only in that failing case, when the
// parser has filled it.
CycCheat parsed(const char *text)
{
    CycCheat c = {};
    char error[96];
    EXPECT_TRUE(cyc_cheat_parse(text, &c, error, sizeof error)) << text << ": " << error;
    return c;
}

std::string listing(size_t size = 4096)
{
    // The filler makes a missing terminator visible: the 0xAA bytes would then appear in the text
    // compared.
    std::string buffer(size, '\xAA');
    cyc_cheat_list_holds(buffer.data(), size);
    return buffer.c_str();
}

// A new hold or an UNHOLD cuts its range out of the holds already there. Taking 10-20 out of 0-FF
// leaves 0-F and 21-FF in the old hold's place, and a new hold goes after them. A hold that is
// covered completely disappears, and a poke never enters the table.
TEST(CheatHolds, TableAndListing)
{
    const struct {
        std::vector<const char *> commands;
        const char *listing;
    } cases[] = {
        {{"HOLD 0-FF 1", "UNHOLD 10-20"}, "hold 0000-000F 01, hold 0021-00FF 01"},
        {{"HOLD 0-FF 1", "HOLD 10-20 2"}, "hold 0000-000F 01, hold 0021-00FF 01, hold 0010-0020 02"},
        {{"HOLD 10-20 1", "HOLD 0-FF 2"}, "hold 0000-00FF 02"},
        {{"HOLD 10-1F 1", "UNHOLD 18-30"}, "hold 0010-0017 01"},
        {{"HOLD 10-1F 1", "UNHOLD 0-10"}, "hold 0011-001F 01"},
        {{"HOLD 10 1", "HOLD 20 2", "UNHOLD ALL"}, ""},
        {{"HOLD 10 1", "HOLD_MAX 10 2 IF 20 & 80"}, "hold_max 0010-0010 02 if 0020 & 80"},
        {{"HOLD_MIN 6000-6FFF 7 if 1 !& f", "HOLD 11 0 IF 2 < 3", "HOLD 12 0 IF 2 >= 3"},
         "hold_min 6000-6FFF 07 if 0001 !& 0F, hold 0011-0011 00 if 0002 < 03, hold 0012-0012 00 if 0002 >= 03"},
        {{"POKE 10 1", "UNHOLD 0-1FFF"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.listing);
        // The hold table is global, so every case has to start from an empty one.
        cyc_cheat_reset();
        for (const char *command : c.commands) {
            const CycCheat cheat = parsed(command);
            EXPECT_EQ(cyc_cheat_apply(&cheat), 1);
        }
        EXPECT_EQ(listing(), c.listing);
    }

    // A listing takes a hold while 48 characters are left, and its
    // condition while 24 are.
    cyc_cheat_reset();
    for (const char *command : {"HOLD 10 1 IF 20 == 5", "HOLD 30 2"}) {
        const CycCheat cheat = parsed(command);
        cyc_cheat_apply(&cheat);
    }
    EXPECT_EQ(listing(200), "hold 0010-0010 01 if 0020 == 05, hold 0030-0030 02");
    // The first hold with its condition takes 31 characters. Of 80, that leaves 48 besides the
    // terminator, just enough for the second hold. At 79 only 47 are left and it is omitted whole,
    // not cut.
    EXPECT_EQ(listing(80), "hold 0010-0010 01 if 0020 == 05, hold 0030-0030 02");
    EXPECT_EQ(listing(79), "hold 0010-0010 01 if 0020 == 05");
    EXPECT_EQ(listing(49), "hold 0010-0010 01 if 0020 == 05");
    // Beside the terminator 47 characters are left, one too few even for the first hold, so the
    // listing is empty.
    EXPECT_EQ(listing(48), "");
    char untouched = 'x';
    // With size 0 not even a terminator may be written.
    cyc_cheat_list_holds(&untouched, 0);
    EXPECT_EQ(untouched, 'x');
    cyc_cheat_reset();
}

// 256 holds: $0000-$00FF, then every other byte from $0200.
void fill_holds()
{
    cyc_cheat_reset();
    CycCheat c = parsed("HOLD 0-FF 1");
    ASSERT_EQ(cyc_cheat_apply(&c), 1);
    // Starts at 1 because the wide hold above is the first entry. The addresses run from $0202 to
    // $03FE in steps of 2, so no hold touches another and each one takes its own entry.
    for (int k = 1; k < CYC_CHEAT_MAX_HOLDS; k++) {
        c.first = c.last = (uint16_t)(0x200 + 2 * k);
        ASSERT_EQ(cyc_cheat_apply(&c), 1);
    }
    ASSERT_EQ(cyc_cheat_hold_count(), 256u);
}

TEST(CheatHolds, TheTableNeverGoesPast256)
{
    // A full table of plain holds lists as 4862 characters, more than the 4096 that listing()
    // offers by default.
    std::vector<char> full(64 * 1024);
    // The result follows from the pieces that would be left plus the new hold. HOLD_MAX 0-FE
    // leaves $FF over, so 256 becomes 257 and is refused. HOLD_MIN 202-204 removes two holds and
    // adds one, giving 255. UNHOLD 0-10 only trims the first hold, while UNHOLD 10 would split it
    // in two.
    const struct {
        const char *command;
        int result;
        uint32_t count;
        const char *message;
    } cases[] = {
        {"HOLD 301 5", 0, 256, "cheat: more than 256 holds; $0301 ignored\n"},
        // Inside the first hold: two pieces and the new hold would make 258.
        {"HOLD 10 5", 0, 256, "cheat: more than 256 holds; $0010 ignored\n"},
        {"HOLD_MAX 0-FE 5", 0, 256, "cheat: more than 256 holds; $0000 ignored\n"},
        // Replacing a hold, or covering two, fits.
        {"HOLD 0-FF 5", 1, 256, ""},
        {"HOLD_MIN 202-204 5", 1, 255, ""},
        // Splitting without adding makes 257 too.
        {"UNHOLD 10", 0, 256, "cheat: more than 256 holds; $0010 ignored\n"},
        {"UNHOLD 0-10", 1, 256, ""},
        {"UNHOLD 202", 1, 255, ""},
        {"POKE 10 1", 1, 256, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // Refilled for each case, since an accepted command changes the table.
        fill_holds();
        cyc_cheat_list_holds(full.data(), full.size());
        // A copy, because the same buffer is filled again after the command.
        const std::string before = full.data();
        const CycCheat cheat = parsed(c.command);
        // Capture starts after the command is parsed, so only what applying it prints is compared.
        // An accepted command must print nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(cyc_cheat_apply(&cheat), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(cyc_cheat_hold_count(), c.count);
        cyc_cheat_list_holds(full.data(), full.size());
        if (!c.result) {
            EXPECT_EQ(full.data(), before) << "a refused command changes nothing";
        }
    }
    // The same refusal from the schedule.
    fill_holds();
    const CycCheat inside = parsed("HOLD 80 9");
    ASSERT_TRUE(cyc_cheat_schedule(0, &inside));
    testing::internal::CaptureStderr();
    // Skipping to frame 1 runs the entry for frame 0. A hold is applied on a skip, so it meets the
    // full table and is refused there.
    cyc_cheat_skip_to(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cheat: more than 256 holds; $0080 ignored\n");
    EXPECT_EQ(cyc_cheat_hold_count(), 256u);
    cyc_cheat_reset();
}

// Cheats on the demo machine's CPU RAM.
class CheatMachine : public testing::Test
{
protected:
    void SetUp() override
    {
        // The machine has to be up before a test pokes its memory. The cheat state, the hook and
        // the recorded list are global, so they are set afresh for each test.
        ASSERT_TRUE(state_demo_boot());
        cyc_cheat_reset();
        cyc_cheat_set_replay_hook(replay);
        replayed.clear();
    }
    void TearDown() override
    {
        // The hook is a global pointer, so it is taken out before the next test can run with it.
        cyc_cheat_set_replay_hook(nullptr);
        cyc_cheat_reset();
    }
    // Records each byte that the engine reports as written. The hook is a plain function pointer,
    // so this function has to be static, and so does the list it fills.
    static void replay(uint16_t address, uint8_t value)
    {
        replayed.push_back({address, value});
    }
    static inline std::vector<std::pair<uint16_t, uint8_t>> replayed;

    static uint64_t cheat_events()
    {
        // A running total for this kind of event. The tests compare differences, so events from
        // earlier tests do not matter.
        return cyc_event_ring_kind_total(CYC_EV_CHEAT);
    }
    static void apply(const char *text)
    {
        const CycCheat c = parsed(text);
        cyc_cheat_apply(&c);
    }
};

TEST_F(CheatMachine, KindsWriteWhereTheyAsk)
{
    // HOLD_MAX 30 10 leaves $08 alone and brings $20 down.
    cyc_mod_poke(0x30, 0x08);
    cyc_mod_poke(0x31, 0x20);
    apply("HOLD_MAX 30-31 10");
    apply("HOLD_MIN 32 40");
    apply("HOLD 33 77");
    cyc_mod_poke(0x32, 0x50);
    cyc_mod_poke(0x33, 0x77);
    const uint64_t before = cheat_events();
    // The count before the frame is also the index of the next event, which is how the first event
    // the frame adds is read back below.
    const uint64_t total = cyc_event_ring_count();
    cyc_cheat_frame(0);
    EXPECT_EQ(cyc_mod_peek_byte(0x30), 0x08);
    EXPECT_EQ(cyc_mod_peek_byte(0x31), 0x10);
    EXPECT_EQ(cyc_mod_peek_byte(0x32), 0x50);
    EXPECT_EQ(cyc_mod_peek_byte(0x33), 0x77);
    // Four bytes are held but only $31 needs a change, so there is one event. $30 is already under
    // its maximum, $32 over its minimum, and $33 equal to its value.
    EXPECT_EQ(cheat_events(), before + 1);
    CycEvent e;
    ASSERT_TRUE(cyc_event_ring_read(total, &e));
    EXPECT_EQ(e.kind, CYC_EV_CHEAT);
    EXPECT_EQ(e.a, 0x31);
    // The kind, the old byte and the new byte packed into one number: 2 << 16 | 0x20 << 8 | 0x10 =
    // 0x22010.
    EXPECT_EQ(e.b, (uint32_t)CYC_CHEAT_HOLD_MAX << 16 | 0x20 << 8 | 0x10);
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(replayed[0], std::make_pair((uint16_t)0x31, (uint8_t)0x10));

    cyc_mod_poke(0x32, 0x01);
    cyc_mod_poke(0x33, 0x00);
    cyc_cheat_frame(1);
    EXPECT_EQ(cyc_mod_peek_byte(0x32), 0x40);
    EXPECT_EQ(cyc_mod_peek_byte(0x33), 0x77);
    // $32 and $33 were both written this time, adding two events; $30 and $31 already satisfied
    // their hold.
    EXPECT_EQ(cheat_events(), before + 3);

    // A poke writes once, a mirror lands in the 2 KB, and bytes that are
    // not RAM here (no work RAM on this board) are skipped.
    apply("POKE 0834-0835 AB");
    // CPU RAM repeats every $0800 bytes, so $0834 is $0034.
    EXPECT_EQ(cyc_mod_peek_byte(0x34), 0xAB);
    EXPECT_EQ(cyc_mod_peek_byte(0x35), 0xAB);
    EXPECT_EQ(cheat_events(), before + 5);
    apply("POKE 0834-0835 AB");
    EXPECT_EQ(cheat_events(), before + 5) << "unchanged bytes are not written";
}

TEST_F(CheatMachine, ConditionsCompareUnsigned)
{
    const struct {
        const char *op;
        uint8_t left, right;
        bool writes;
    } cases[] = {
        {"==", 5, 5, true},      {"==", 5, 6, false},      {"!=", 5, 6, true},       {"!=", 5, 5, false},
        {"<", 0x7F, 0x80, true}, {"<", 0x80, 0x7F, false}, {"<=", 3, 3, true},       {"<=", 4, 3, false},
        {">", 0xFF, 0x01, true}, {">", 1, 1, false},       {">=", 1, 1, true},       {">=", 0, 1, false},
        {"&", 0x81, 0x80, true}, {"&", 0x7F, 0x80, false}, {"!&", 0x7F, 0x80, true}, {"!&", 0x80, 0x80, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.left) + " " + std::to_string(c.right));
        // Cleared for every case, so a 1 left by the case before cannot pass for a write.
        cyc_mod_poke(0x40, 0);
        cyc_mod_poke(0x20, c.left);
        // Writes the right-hand byte as two hex digits, 0x80 as "8" and '0'. The high digit comes
        // from a decimal conversion, so values in this table have to stay below 0xA0.
        const std::string text = "POKE 40 1 IF 20 " + std::string(c.op) + " " + std::to_string(c.right / 16) +
                                 "0123456789ABCDEF"[c.right % 16];
        apply(text.c_str());
        EXPECT_EQ(cyc_mod_peek_byte(0x40), c.writes ? 1 : 0);
    }
    // A hold's condition is tested every frame: POKE 10 1 IF 20 & 80 as a
    // hold writes only while bit 7 of $20 is set.
    apply("HOLD 10 1 IF 20 & 80");
    cyc_mod_poke(0x10, 0);
    cyc_mod_poke(0x20, 0x7F);
    cyc_cheat_frame(0);
    EXPECT_EQ(cyc_mod_peek_byte(0x10), 0);
    cyc_mod_poke(0x20, 0x80);
    cyc_cheat_frame(1);
    EXPECT_EQ(cyc_mod_peek_byte(0x10), 1);
    // A condition on a byte that cannot be read never holds.
    apply("UNHOLD ALL");
    cyc_mod_poke(0x10, 0);
    // Compares with 0 on purpose: if the unreadable byte were taken as 0, the condition would hold
    // and the poke would go through.
    apply("POKE 10 1 IF 5000 == 0");
    EXPECT_EQ(cyc_mod_peek_byte(0x10), 0);
}

TEST_F(CheatMachine, ScheduleRunsInFrameOrderAndSkipsPokesOnALoad)
{
    // Deliberately out of frame order, with two pokes of $50 in the same frame. Both the sorting
    // by frame and the order within a frame can be seen from the results.
    const struct {
        int64_t frame;
        const char *command;
    } entries[] = {
        {100, "POKE 50 1"}, {100, "HOLD 51 2"}, {50, "POKE 52 3"}, {100, "POKE 50 4"}, {300, "HOLD 53 5"},
    };
    for (const auto &e : entries) {
        const CycCheat c = parsed(e.command);
        ASSERT_TRUE(cyc_cheat_schedule(e.frame, &c));
    }
    for (uint16_t a = 0x50; a <= 0x53; a++)
        cyc_mod_poke(a, 0);
    cyc_cheat_skip_to(200);
    // The entries for frames 50 and 100 are used up; the one for frame 300 waits.
    EXPECT_EQ(cyc_cheat_consumed_count(), 4u);
    EXPECT_EQ(cyc_mod_peek_byte(0x50), 0) << "pokes before the load are not repeated";
    EXPECT_EQ(cyc_mod_peek_byte(0x52), 0);
    EXPECT_EQ(listing(), "hold 0051-0051 02") << "holds before the load are active";
    // The skip only entered the hold in the table. It is this frame that writes its byte.
    cyc_cheat_frame(200);
    EXPECT_EQ(cyc_mod_peek_byte(0x51), 2);
    EXPECT_EQ(cyc_mod_peek_byte(0x53), 0);

    // An entry for a frame already passed goes at the cursor and runs next.
    const CycCheat late = parsed("POKE 54 6");
    ASSERT_TRUE(cyc_cheat_schedule(10, &late));
    cyc_cheat_frame(201);
    EXPECT_EQ(cyc_mod_peek_byte(0x54), 6);
    // Jumps from frame 201 straight to 300, and the entry due there still runs.
    cyc_cheat_frame(300);
    EXPECT_EQ(listing(), "hold 0051-0051 02, hold 0053-0053 05");

    // In file order within a frame: the later poke of $50 wins.
    cyc_cheat_reset();
    for (const auto &e : entries) {
        const CycCheat c = parsed(e.command);
        ASSERT_TRUE(cyc_cheat_schedule(e.frame, &c));
    }
    // Starting at 100 without a skip also runs the earlier entry for frame 50, and this time its
    // poke is carried out.
    cyc_cheat_frame(100);
    EXPECT_EQ(cyc_mod_peek_byte(0x50), 4);
    EXPECT_EQ(cyc_mod_peek_byte(0x52), 3);
}

// Stands in for realloc when memory has run out. Like a failing realloc it returns null and leaves
// the old block as it was, so the schedule must keep its entries.
void *no_memory(void *, size_t)
{
    return nullptr;
}

TEST(CheatSchedule, AScheduleThatCannotGrowRefuses)
{
    // The very first entry is expected to fail below, which works only if the reset leaves no room
    // over from earlier tests.
    cyc_cheat_reset();
    const CycCheat c = parsed("POKE 10 1");
    cyc_script_realloc = no_memory;
    EXPECT_FALSE(cyc_cheat_schedule(0, &c));
    // Restored at once, so a failed assertion in the loop cannot leave the failing allocator in
    // place for later tests.
    cyc_script_realloc = realloc;
    for (int k = 0; k < 64; k++)
        ASSERT_TRUE(cyc_cheat_schedule(k, &c));
    cyc_script_realloc = no_memory;
    EXPECT_FALSE(cyc_cheat_schedule(64, &c)) << "the 65th entry needs a larger schedule";
    cyc_script_realloc = realloc;
    // The refused entry is not counted and the 64 before it remain. With memory available again
    // the same call succeeds.
    EXPECT_EQ(cyc_cheat_scheduled_count(), 64u);
    EXPECT_TRUE(cyc_cheat_schedule(64, &c));
    cyc_cheat_reset();
}

} // namespace
