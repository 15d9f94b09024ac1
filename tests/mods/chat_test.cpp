// The chat overlay: its commands against the QA server in-process over a
// loopback client (with the window's commands registered first, as the
// window does), and its effect and drawing steps as tables: the alpha
// blend, the panel's wrapping and fade-out, and the RAM effect on a
// fixture's RAM.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "../host/qa_client.h"
#include "call_table.h"
#include "cyc_chat.h"
#include "mods_machine.h"
#include "qa_server.h"

// Tests the chat overlay along two paths that meet in the global cyc_chat. The ChatQa tests send
// JSON lines over a socket to a server in the same process and compare the replies, with time held
// in g_now so that ages are exact. Most plain Chat tests skip the server: they fill cyc_chat or a
// picture by hand, call a single step and read the pixels, pieces or RAM back. The state outlives
// a test, so tests that fill it reset it first.
void cyc_qa_register_commands(void);

namespace
{

// The overlay's time in milliseconds. It stands still unless a test adds to it, so the age of a
// line or banner does not depend on how long the socket round trips take.
uint32_t g_now;
uint32_t test_clock(void)
{
    return g_now;
}

// Server and client share one thread here, so a reply can arrive only while ask() polls the
// server.
class ChatQa : public ::testing::Test
{
protected:
    int port = 0;
    QaClient c;

    void SetUp() override
    {
        cyc_chat_reset();
        cyc_chat_set_clock(test_clock);
        // Well above zero so that tests can set start times in the past: g_now - 30000 is 70000,
        // where a small clock value would wrap round in the unsigned arithmetic.
        g_now = 100000;
        cyc_tcp_reset();
        // Help lists the commands in the order of registration, so the window's must go in before
        // the chat's for the help test to hold.
        cyc_qa_register_commands();
        cyc_chat_register_commands();
        // The port is picked inside the condition, so a failed listen is followed by a new pick,
        // up to 20 times, and port keeps the last one. The comparison with cyc_tcp_port() then
        // stops the set-up if no listen succeeded.
        for (int tries = 0; tries < 20 && !cyc_tcp_listen(port = qa_free_port()); tries++) {
        }
        ASSERT_EQ(port, cyc_tcp_port());
        ASSERT_TRUE(c.connect_to(port));
    }
    void TearDown() override
    {
        c.disconnect();
        cyc_tcp_reset();
        cyc_chat_set_clock(nullptr);
        cyc_chat_reset();
    }
    // Sends one request line and returns the first reply line, or an empty string if none came
    // before the wait ran out, so a lost reply shows as a mismatch in the caller.
    std::string ask(const std::string &request)
    {
        EXPECT_EQ(request.size() + 1, c.send_some(request + "\n"));
        const std::vector<std::string> got = c.lines(
            1,
            [] {
                // The wait has to drive the server itself: without this poll the request would
                // stay unread until the time limit.
                cyc_tcp_poll();
                usleep(200);
            },
            4000);
        return got.empty() ? "" : got[0];
    }
};

const char *const kChatCommands[] = {"chat",      "chat_banner", "chat_poll",  "chat_pad",  "chat_ram",
                                     "chat_call", "chat_config", "chat_clear", "chat_state"};

TEST_F(ChatQa, HelpListsTheNineAfterTheWindowsCommands)
{
    const std::string help = ask("help");
    std::vector<std::string> names;
    // The search text is nine characters long, so at + 9 is the first letter of a name and the
    // next quote ends it.
    for (size_t at = help.find("{\"name\":\""); at != std::string::npos; at = help.find("{\"name\":\"", at + 1))
        names.push_back(help.substr(at + 9, help.find('"', at + 9) - at - 9));
    ASSERT_GE(names.size(), 11u) << help;
    const auto quit = std::find(names.begin(), names.end(), "quit");
    ASSERT_NE(quit, names.end()) << "the window's last command";
    EXPECT_EQ(names.front(), "ping");
    std::vector<std::string> after(quit + 1, names.end());
    ASSERT_EQ(after.size(), 10u) << help;
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(after[i], kChatCommands[i]);
    EXPECT_EQ(after[9], "help");
    EXPECT_NE(help.find("{\"name\":\"chat_state\",\"summary\":\"chat lines up, banner, active effects\"}"),
              std::string::npos);
}

TEST_F(ChatQa, StateAtStartAndConfigClamps)
{
    EXPECT_EQ(ask("{\"cmd\":\"chat_state\"}"), "{\"id\":0,\"ok\":true,\"enabled\":false,\"messages\":0,"
                                               "\"banner\":false,\"pad_effects\":0,\"ram_effects\":0,\"show\":true}");
    const std::string defaults =
        "\"show\":true,\"side\":\"left\",\"valign\":\"bottom\",\"offset\":3,\"lines\":8,\"ms\":20000,\"scale\":0";
    struct Case {
        const char *args;
        std::string settings; // the reply's settings; empty: an error reply
    } cases[] = {
        {"", defaults},
        {",\"lines\":0", "\"show\":true,\"side\":\"left\",\"valign\":\"bottom\",\"offset\":3,\"lines\":1,\"ms\":20000,"
                         "\"scale\":0"},
        {",\"ms\":100", "\"show\":true,\"side\":\"left\",\"valign\":\"bottom\",\"offset\":3,\"lines\":1,\"ms\":500,"
                        "\"scale\":0"},
        {",\"side\":\"right\",\"valign\":\"top\",\"lines\":99,\"ms\":9999999,\"scale\":-4,\"offset\":81,\"show\":false",
         "\"show\":false,\"side\":\"right\",\"valign\":\"top\",\"offset\":80,\"lines\":16,\"ms\":600000,\"scale\":0"},
        {",\"side\":\"LEFT\",\"valign\":\"middle\"",
         "\"show\":false,\"side\":\"left\",\"valign\":\"bottom\",\"offset\":80,\"lines\":16,\"ms\":600000,\"scale\":0"},
        {",\"lines\":\"many\",\"show\":true", ""},
        {",\"show\":\"maybe\",\"lines\":3", ""},
        {",\"offset\":-1,\"scale\":8,\"show\":true,\"ms\":\"0x1F4\"",
         "\"show\":true,\"side\":\"left\",\"valign\":\"bottom\",\"offset\":0,\"lines\":16,\"ms\":500,\"scale\":8"},
        {"", "\"show\":true,\"side\":\"left\",\"valign\":\"bottom\",\"offset\":0,\"lines\":16,\"ms\":500,\"scale\":8"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.args);
        const std::string reply = ask(std::string("{\"cmd\":\"chat_config\"") + k.args + "}");
        if (k.settings.empty())
            EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":false,\"err\":\"chat_config: ", 0), 0u) << reply;
        else
            EXPECT_EQ(reply, "{\"id\":0,\"ok\":true," + k.settings + "}");
    }
}

// The six commands of the switched-off feature refuse and change nothing;
// chat_clear empties lines, banner and effects.
TEST_F(ChatQa, RefusedCommandsChangeNothingAndClearEmpties)
{
    // A state with something in it: two lines (one still up), a banner and
    // an effect of each kind.
    cyc_chat.lines[0] = {"ann", "hello", 0xFF0000, g_now - 500, 20000};
    // Aged 30000 ms against a life of 20000: still stored but no longer up, so the state below
    // reports one message although line_count is 2.
    cyc_chat.lines[1] = {"", "old", 0xFFFFFF, g_now - 30000, 20000};
    cyc_chat.line_count = 2;
    cyc_chat.line_next = 2;
    cyc_chat.banner_start_ms = g_now - 100;
    cyc_chat.banner_ms = 5000;
    cyc_chat.pad[3].active = 1;
    cyc_chat.ram[0].active = 1;
    cyc_chat.ram[15].active = 1;
    const std::string state = "{\"id\":0,\"ok\":true,\"enabled\":false,\"messages\":1,\"banner\":true,"
                              "\"pad_effects\":1,\"ram_effects\":2,\"show\":true}";
    ASSERT_EQ(ask("{\"cmd\":\"chat_state\"}"), state);
    const char *const requests[] = {
        "{\"cmd\":\"chat\",\"id\":1,\"user\":\"bob\",\"text\":\"hi\",\"color\":\"00FF00\",\"ms\":5000}",
        "{\"cmd\":\"chat_banner\",\"id\":2,\"text\":\"BIG\",\"color\":\"FFFFFF\",\"ms\":3000}",
        "{\"cmd\":\"chat_poll\",\"id\":3,\"title\":\"q\",\"options\":\"a|b\",\"votes\":\"1|0\",\"ms\":1000}",
        "{\"cmd\":\"chat_pad\",\"id\":4,\"buttons\":\"a\",\"mode\":\"press\",\"frames\":60}",
        "{\"cmd\":\"chat_ram\",\"id\":5,\"addr\":768,\"op\":\"set\",\"min\":1,\"max\":1,\"frames\":1}",
        "{\"cmd\":\"chat_call\",\"id\":6,\"addr\":32768,\"a\":1}",
    };
    int id = 1;
    for (const char *request : requests) {
        SCOPED_TRACE(request);
        EXPECT_EQ(ask(request), "{\"id\":" + std::to_string(id++) +
                                    ",\"ok\":false,\"err\":\"Enable Twitch chat and effects in Mods first\"}");
        EXPECT_EQ(ask("{\"cmd\":\"chat_state\"}"), state);
    }
    // Ages run on the clock: the banner goes down after its time.
    g_now += 5000;
    // The banner started 100 ms before the old time and lasts 5000, so at an age of 5100 it is
    // down.
    EXPECT_NE(ask("{\"cmd\":\"chat_state\"}").find("\"banner\":false"), std::string::npos);

    EXPECT_EQ(ask("{\"cmd\":\"chat_clear\",\"id\":7}"), "{\"id\":7,\"ok\":true}");
    EXPECT_EQ(ask("{\"cmd\":\"chat_state\"}"), "{\"id\":0,\"ok\":true,\"enabled\":false,\"messages\":0,"
                                               "\"banner\":false,\"pad_effects\":0,\"ram_effects\":0,\"show\":true}");
    EXPECT_EQ(cyc_chat.line_next, 0);
}

// The per-frame step empties both effect tables and leaves the pad alone.
TEST(Chat, PadEffectsStepEmptiesTheTables)
{
    cyc_chat_reset();
    cyc_chat.pad[0].active = 1;
    cyc_chat.pad[7].active = 1;
    cyc_chat.ram[4].active = 1;
    EXPECT_EQ(cyc_chat_pad_effects(0x81), 0x81);
    for (const CycChatPadEffect &e : cyc_chat.pad)
        EXPECT_EQ(e.active, 0);
    for (const CycChatRamEffect &e : cyc_chat.ram)
        EXPECT_EQ(e.active, 0);
    cyc_chat_draw_overlay(nullptr);
}

TEST_F(ChatQa, ModStatsReportsTheIsolatedCalls)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("mod_calls")));
    uint64_t s[4];
    // The counters are not zeroed for this test, so the differences are checked against the one
    // scope, two calls and one failure made here, while the reply must carry the full totals.
    cyc_mod_call_stats(s);
    ASSERT_TRUE(cyc_mod_isolate_begin());
    CycModRegs regs = call_table::start_regs();
    EXPECT_TRUE(cyc_mod_call(call_table::routine(call_table::RTS), &regs));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_mod_call(0x8020, &regs));
    testing::internal::GetCapturedStderr();
    cyc_mod_isolate_end();
    uint64_t t[4];
    cyc_mod_call_stats(t);
    ASSERT_EQ(t[0] - s[0], 1u);
    ASSERT_EQ(t[1] - s[1], 2u);
    ASSERT_EQ(t[2] - s[2], 1u);
    const std::string reply = ask("{\"cmd\":\"mod_stats\"}");
    char expected[200];
    // The reply's order is not the array's: the cycles in t[3] come before the failures in t[2].
    snprintf(expected, sizeof expected, "\"scopes\":%llu,\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,",
             (unsigned long long)t[0], (unsigned long long)t[1], (unsigned long long)t[3], (unsigned long long)t[2]);
    EXPECT_NE(reply.find(expected), std::string::npos) << reply;
}

// The blend of a colour with an alpha over a picture pixel.
TEST(Chat, AlphaBlend)
{
    uint32_t pixel = 0;
    cyc_chat_reset();
    cyc_chat.picture = &pixel;
    cyc_chat.width = cyc_chat.height = 1;
    struct Case {
        uint32_t under, colour, alpha, over;
    } cases[] = {
        {0xFF102030, 0x405060, 255, 0xFF405060}, // opaque source replaces
        {0x00FFFFFF, 0x405060, 100, 0x64405060}, // transparent target takes the source
        {0x12345678, 0xABCDEF, 0, 0x12345678},   // alpha 0 draws nothing
        // q = 128 + 127 * 200 / 255 = 227; red (128*255 + 0*200*127/255) / 227 = 143,
        // green (128*0 + 255*200*127/255) / 227 = 111, blue (128*100 + 50*200*127/255) / 227 = 78.
        {0xC800FF32, 0xFF0064, 128, 0xE38F6F4E},
        // q = 64 + 191 * 255 / 255 = 255: an opaque target stays opaque.
        {0xFF000000, 0xFFFFFF, 64, 0xFF404040},
    };
    for (const Case &k : cases) {
        pixel = k.under;
        cyc_chat_blend(0, 0, k.colour, k.alpha);
        EXPECT_EQ(pixel, k.over) << std::hex << k.under << " " << k.colour << " " << k.alpha;
    }
    pixel = 0;
    cyc_chat_blend(1, 0, 0xFFFFFF, 255);
    cyc_chat_blend(0, -1, 0xFFFFFF, 255);
    EXPECT_EQ(pixel, 0u) << "outside the picture";
    // The picture pointer refers to a local variable, so the state is reset before pixel goes out
    // of scope.
    cyc_chat_reset();
}

// Turns the start and length pairs, which are offsets into the text, into strings, so that a case
// can list its pieces as they read. Blanks dropped at a break belong to no piece.
std::vector<std::string> wrap(const std::string &text, int columns)
{
    CycChatPiece pieces[CYC_CHAT_PIECES];
    const int n = cyc_chat_wrap(text.c_str(), columns, pieces);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(text.substr((size_t)pieces[i].start, (size_t)pieces[i].length));
    return out;
}

TEST(Chat, PanelWrap)
{
    // The quick brown fox has blanks at 3, 9 and 15, so with 16 columns the break falls at 15 and
    // the next piece starts at 16. In the hard-break case the only blank is at 2, too early to
    // use, so the piece fills all 16 columns.
    struct Case {
        const char *title;
        std::string text;
        int columns;
        std::vector<std::string> pieces;
    } cases[] = {
        {"fits", "short line", 16, {"short line"}},
        {"break at the last blank of the second half",
         "the quick brown fox jumps",
         16,
         {"the quick brown", "fox jumps"}},
        {"a blank in the first half only: hard break",
         "ab cdefghijklmnopqrstuvwxyz",
         16,
         {"ab cdefghijklmno", "pqrstuvwxyz"}},
        {"no blank: hard break", std::string(40, 'x'), 16, {std::string(16, 'x'), std::string(16, 'x'), "xxxxxxxx"}},
        {"blanks at the break dropped", "aaaaaaaaaaaaaaaa    bbbb", 16, {std::string(16, 'a'), "bbbb"}},
        {"a blank right after a full piece", "abcdefgh abcdefg xyz", 16, {"abcdefgh abcdefg", "xyz"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.title);
        EXPECT_EQ(wrap(k.text, k.columns), k.pieces);
    }
    // 299 characters are wrapped, the rest cut.
    const std::vector<std::string> cut = wrap(std::string(320, 'y'), 48);
    size_t total = 0;
    for (const std::string &p : cut)
        total += p.size();
    EXPECT_EQ(total, 299u);
    // Six pieces of 48 make 288 characters, and the seventh holds the remaining 11.
    EXPECT_EQ(cut.size(), 7u);
    // At most 40 pieces, even of a narrow panel.
    EXPECT_EQ(wrap(std::string(299, 'z'), 1).size(), 40u);
}

// The panel over a transparent picture: the strip's alpha tells the line's,
// which fades out over its last second.
TEST(Chat, PanelFadesOutOverTheLastSecond)
{
    std::vector<uint32_t> picture(256 * 240);
    cyc_chat_reset();
    cyc_chat.picture = picture.data();
    cyc_chat.width = 256;
    cyc_chat.height = 240;
    cyc_chat.lines[0] = {"ann", "hello there", 0xFF8000, 1000, 5000};
    cyc_chat.line_count = 1;
    cyc_chat.line_next = 1;
    // Bottom-aligned on the left: T = 240 * 3 / 100 + 2 = 9, top = 240 - 10 - 9.
    const int top = 221, strip_x = 4;
    // The line starts at 1000 and lives 5000 ms, so it ends at 6000. Its alpha is the time left *
    // 255 / 1000, at most 255, and scales the strip's 150: with 500 ms left it is 127, which gives
    // the strip 127 * 150 / 255 = 74.
    struct Case {
        uint32_t now;
        uint32_t strip_alpha; // 0: nothing drawn
    } cases[] = {
        {1000, 150},             // new
        {4999, 150},             // one second and a ms left
        {5000, 150},             // exactly a second left: 1000 * 255 / 1000
        {5500, 127 * 150 / 255}, // half a second left
        {5997, 0},               // 3 ms left: alpha 0, skipped
        {6000, 0},               // expired
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.now);
        // Needed before each draw: over a transparent pixel the blend stores the source's alpha as
        // it is, but over the strip of the case before it would build up.
        std::fill(picture.begin(), picture.end(), 0);
        cyc_chat_draw_panel(k.now, 256, 240);
        // The block covers the ten rows 221 to 230, so top + 9 is its last one. Column 4 lies left
        // of the text, which starts at 6, so no glyph pixel disturbs the reading.
        EXPECT_EQ(picture[(size_t)(top + 9) * 256 + strip_x] >> 24, k.strip_alpha);
        EXPECT_EQ(picture[(size_t)(top - 1) * 256 + strip_x], 0u) << "nothing above the block";
    }
    // The name in the line's colour, the rest in white: the first lit pixel
    // of "a" and of "h" (the sixth character).
    std::fill(picture.begin(), picture.end(), 0);
    cyc_chat_draw_panel(1000, 256, 240);
    // Gives the colour of one 8 by 8 character cell by its first pixel that is neither the strip's
    // 0x0C0C14 nor untouched, or 0 if there is none. Column 5 covers x 46 to 53.
    auto lit_colour = [&](int column) {
        for (int y = top + 1; y < top + 9; y++)
            for (int x = 6 + column * 8; x < 6 + column * 8 + 8; x++)
                if ((picture[(size_t)y * 256 + x] & 0xFFFFFF) != 0x0C0C14 &&
                    (picture[(size_t)y * 256 + x] & 0xFFFFFF) != 0)
                    return picture[(size_t)y * 256 + x] & 0xFFFFFF;
        return 0u;
    };
    EXPECT_EQ(lit_colour(0), 0xFF8000u);
    EXPECT_EQ(lit_colour(5), 0xF0F0F0u);
    cyc_chat_reset();
}

// The RAM effect's four operations, with and without a condition, on the
// mod_calls fixture's RAM.
TEST(Chat, RamEffect)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("mod_calls")));
    // The range counts only for the add: the set, or and and cases leave it at 0 to 0 and still
    // give 0xA5, 0x91 or 0x10. A set keeps the low byte of 0x1A5. An add is clamped as a whole
    // number before it becomes a byte: 16 + 50 = 66 is held to 0x20, and 16 - 50 = -34 to 3.
    struct Case {
        int op;
        int operand, minimum, maximum;
        // Signed and wider than an address, so that -1 can stand for no condition without giving
        // up one of the 65536 addresses.
        int64_t condition; // address, negative for none
        uint8_t condition_byte;
        uint8_t before, after;
    } cases[] = {
        {CYC_CHAT_SET, 0x1A5, 0, 0, -1, 0, 0x10, 0xA5},       {CYC_CHAT_ADD, 5, 0, 0x20, -1, 0, 0x10, 0x15},
        {CYC_CHAT_ADD, 50, 0, 0x20, -1, 0, 0x10, 0x20},  // clamped to the maximum
        {CYC_CHAT_ADD, -50, 3, 0xFF, -1, 0, 0x10, 0x03}, // clamped to the minimum
        {CYC_CHAT_OR, 0x81, 0, 0, -1, 0, 0x10, 0x91},         {CYC_CHAT_AND, 0x30, 0, 0, -1, 0, 0x1F, 0x10},
        {CYC_CHAT_SET, 0x77, 0, 0, 0x0401, 0x5A, 0x10, 0x77}, // the condition holds
        {CYC_CHAT_ADD, 1, 0, 255, 0x0401, 0x5B, 0x10, 0x10},  // it does not
        {CYC_CHAT_OR, 1, 0, 0, 0x0401, 0x5A, 0x10, 0x11},     {CYC_CHAT_AND, 0, 0, 0, 0x0402, 0x5A, 0x10, 0x10},
        {CYC_CHAT_SET, 1, 0, 0, 0x5000, 0x00, 0x10, 0x10}, // an unreadable byte
    };
    // Set once for all cases, since the effects here write only to 0x0400. It makes a condition on
    // 0x0401 hold for 0x5A and fail for 0x5B.
    ASSERT_TRUE(cyc_mod_poke(0x0401, 0x5A));
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "op " << k.op << " operand " << k.operand << " if " << k.condition);
        ASSERT_TRUE(cyc_mod_poke(0x0400, k.before));
        CycChatRamEffect e = {};
        e.active = 1;
        e.target = 0x0400;
        e.op = k.op;
        e.operand = k.operand;
        e.minimum = k.minimum;
        e.maximum = k.maximum;
        e.condition_address = k.condition;
        e.condition_byte = k.condition_byte;
        cyc_chat_ram_effect_apply(&e);
        EXPECT_EQ(cyc_mod_peek_byte(0x0400), k.after);
    }
}

} // namespace
