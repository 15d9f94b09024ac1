// The chat panel, the player menu, Report Message and the Ignored & Blocked
// modal over the fake table, with the moderation list in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fake_netplay.h"
#include "netplay_chat.h"
#include "netplay_moderation.h"

namespace {

// Drives the chat panel, the player menu and the two modals frame by frame, then checks what was
// drawn, which calls reached the fake table and what the shared state holds. A draw function gets
// just the model and the theme, so the fake and the menu's account reach it through file-level
// variables that the fixture resets. Menu choices and tests raise requests in the launcher state,
// and the modals follow these in later frames, so frames are run between an action and the look at
// its result. The fake must be set before the server chat is first drawn.
FakeNetplay *current_fake;

// The server chat panel as the lobby list draws it, then the frame's modals.
void draw_server_chat(LauncherModel *model, const LauncherTheme &theme)
{
    const LauncherNetplayProvider &t = current_fake->table;
    // The panel works from this set of functions, not from the table, so user_data has to come
    // from the same table as the functions that receive it.
    const LauncherNetplayChatOps ops = {t.user_data, t.server_chat_count, t.server_chat_line, t.server_chat_send};
    ImGui::BeginChild("chat_host", ImVec2(600, 300));
    draw_chat_panel(model, theme, ops, "server_chat", "SERVER CHAT", "Nobody said anything.", "Say something",
                    "Server chat is not available right now.", launcher_netplay_state().server_chat);
    ImGui::EndChild();
    // Drawn after EndChild, so the modals do not belong to the chat's child window.
    draw_report_modal(model, theme);
    draw_moderation_modal(model, theme);
}

// One name with its menu, as the player lists draw it.
const char *menu_account = "acct-ann";
// menu_account is read again in each frame, so a test can change whose menu this is while the page
// is showing.
void draw_name(LauncherModel *model, const LauncherTheme &theme)
{
    ImGui::Button("Ann");
    // "m7" is the message id that a report started from this menu has to carry.
    draw_player_menu(model, theme, menu_account, "Ann", "m7");
    draw_report_modal(model, theme);
    draw_moderation_modal(model, theme);
}

// The order of the members matters: model is made from fake, so fake is built before it and
// destroyed after it. st refers to the launcher's shared state and is no copy.
struct NetplayChat : ::testing::Test {
    TempDir dir;
    PageKit kit;
    FakeNetplay fake;
    ModelPtr model = fake_netplay_model(fake);
    LauncherNetplayState &st = launcher_netplay_state();

    void SetUp() override
    {
        current_fake = &fake;
        // The list is read from this test's own folder before anything is marked, since the tests
        // below count entries from an empty list.
        moderation_load(dir.path.c_str());
        // In mode 2 the menu offers its entries for a player with an account; a test below sets 1
        // and finds Ignore Player gone.
        st.mode = 2;
    }
    void TearDown() override
    {
        // The fake dies with the fixture, so its address must not stay in the global.
        current_fake = nullptr;
        menu_account = "acct-ann";
    }
    void right_click(const char *label)
    {
        const PageItem *item = kit.find(label);
        ASSERT_NE(item, nullptr) << label;
        // The pointer has to be on the item before the button events arrive. ImGui spreads a press
        // and release queued together over separate frames, so one frame would not complete the
        // click.
        kit.move(item->centre());
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
        kit.frame(3);
    }
    bool shown(const char *label) const
    {
        return kit.find(label) != nullptr;
    }
};

TEST_F(NetplayChat, ListedAccountsAreHiddenButOwnLinesShow)
{
    kit.show(draw_server_chat, model.get());
    kit.frame(2);
    EXPECT_TRUE(shown("Nobody said anything."));

    moderation_set("acct-bob", "Bob", MODERATION_IGNORED);
    moderation_set("acct-cy", "Cy", MODERATION_BLOCKED);
    moderation_set("acct-me", "Me", MODERATION_IGNORED); // one's own account listed by mistake
    // Bob and Cy vanish through their listed accounts. Me is listed too, but the trailing 1 marks
    // the line as one's own, and that wins. A sender without a name is drawn as "?".
    fake.server_chat = {FakeNetplay::chat("Ann", "acct-ann", "hello all", 1),
                        FakeNetplay::chat("Bob", "acct-bob", "bob speaks", 2),
                        FakeNetplay::chat("Cy", "acct-cy", "cy speaks", 3),
                        FakeNetplay::chat("Me", "acct-me", "my own line", 4, 1),
                        FakeNetplay::chat("", "", "from nobody", 5),
                        FakeNetplay::chat("", "", "Ann joined", 6)};
    // The last two lines have the same empty sender, so this flag alone makes the last one a
    // system notice.
    fake.server_chat.back().system = 1;
    kit.frame(2);
    for (const char *text : {"SERVER CHAT", "Ann", "hello all", "Me", "my own line", "?", "from nobody", "Ann joined"})
        EXPECT_TRUE(shown(text)) << text;
    for (const char *text : {"Bob", "bob speaks", "Cy", "cy speaks", "Nobody said anything."})
        EXPECT_FALSE(shown(text)) << text;
    EXPECT_EQ(st.server_chat.last_sequence, 6);

    // Colours: own name good, others accent, system lines muted.
    auto colour_of = [&](const char *label) {
        // find gives null for a label that is not drawn, so ask just for labels checked as shown
        // above.
        const ImVec4 c = kit.find(label)->text_colour;
        return std::vector<float>{c.x, c.y, c.z, c.w};
    };
    auto theme_colour = [&](int i) {
        const float *c = kit.theme.colors[i];
        return std::vector<float>{c[0], c[1], c[2], c[3]};
    };
    EXPECT_EQ(colour_of("Me"), theme_colour(13));
    EXPECT_EQ(colour_of("Ann"), theme_colour(7));
    EXPECT_EQ(colour_of("Ann joined"), theme_colour(12));

    // Blocking a sender from the line's own menu hides the line.
    right_click("Ann");
    ASSERT_TRUE(kit.click("Block Player"));
    EXPECT_TRUE(moderation_is_blocked("acct-ann"));
    kit.frame(2);
    EXPECT_FALSE(shown("hello all"));

    // A remote text is text, never a format.
    fake.server_chat = {FakeNetplay::chat("%s%n", "acct-x", "%s%s%s%n", 7)};
    kit.frame(2);
    // Passed to a drawing call as a format, %s would read arguments that are not there and %n
    // would write through one. Both the name and the message are tried.
    EXPECT_TRUE(shown("%s%n"));
    EXPECT_TRUE(shown("%s%s%s%n"));
}

TEST_F(NetplayChat, SendingTrimsAndSkipsBlanks)
{
    kit.show(draw_server_chat, model.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("##chat_edit"));
    kit.text("    ");
    kit.key(ImGuiKey_Enter);
    // Four spaces trim to nothing, so no call is made, yet the field is emptied as after a real
    // send.
    EXPECT_EQ(fake.count("server_chat_send"), 0);
    EXPECT_STREQ(st.server_chat.buffer, "");

    // There is no new click here, so this text arrives only if the field kept its focus after the
    // blank Enter.
    kit.text("  hi there  ");
    kit.key(ImGuiKey_Enter);
    EXPECT_EQ(fake.last("server_chat_send"), "server_chat_send hi there");
    EXPECT_STREQ(st.server_chat.buffer, "");

    // A refused send keeps the text and reports the panel's failure text;
    // the field keeps its focus for the next try with Send.
    fake.chat_send_results = {1};
    kit.text("again ");
    kit.key(ImGuiKey_Enter);
    EXPECT_EQ(fake.count("server_chat_send"), 2);
    // The field now holds the trimmed text without the trailing space, which is what the retry
    // sends.
    EXPECT_STREQ(st.server_chat.buffer, "again");
    EXPECT_STREQ(model->lobby_status, "Server chat is not available right now.");
    // The one queued refusal is used up, so this send goes through and empties the field.
    ASSERT_TRUE(kit.click("Send"));
    EXPECT_EQ(fake.last("server_chat_send"), "server_chat_send again");
    EXPECT_STREQ(st.server_chat.buffer, "");
}

TEST_F(NetplayChat, PlayerMenuIgnoreThenBlock)
{
    kit.show(draw_name, model.get());
    kit.frame(2);
    right_click("Ann");
    ASSERT_TRUE(shown("Ignore Player"));
    EXPECT_FALSE(kit.find("Ignore Player")->checked());
    ASSERT_TRUE(kit.click("Ignore Player"));
    EXPECT_EQ(moderation_state("acct-ann"), MODERATION_IGNORED);

    // Block replaces the ignore; Ignore is then checked and disabled.
    right_click("Ann");
    EXPECT_TRUE(kit.find("Ignore Player")->checked());
    ASSERT_TRUE(kit.click("Block Player"));
    EXPECT_EQ(moderation_state("acct-ann"), MODERATION_BLOCKED);
    EXPECT_EQ(moderation_count(), 1);
    char name[64];
    // Null with size 0 skips a value the caller does not want. The name is read back to show that
    // it survived the change from ignored to blocked.
    moderation_entry(0, nullptr, 0, name, sizeof name, nullptr);
    EXPECT_STREQ(name, "Ann");

    right_click("Ann");
    EXPECT_TRUE(kit.find("Ignore Player")->disabled);
    EXPECT_TRUE(kit.find("Ignore Player")->checked());
    EXPECT_TRUE(kit.find("Block Player")->checked());
    // With Ignore disabled, choosing Block again is the way out. It removes the entry and does not
    // fall back to ignored.
    ASSERT_TRUE(kit.click("Block Player"));
    EXPECT_EQ(moderation_count(), 0);

    // Ignore chosen again on an ignored player removes it.
    moderation_set("acct-ann", "Ann", MODERATION_IGNORED);
    right_click("Ann");
    ASSERT_TRUE(kit.click("Ignore Player"));
    EXPECT_EQ(moderation_count(), 0);

    // "Moderation list..." opens the Ignored & Blocked modal.
    right_click("Ann");
    ASSERT_TRUE(kit.click("Moderation list..."));
    // The menu just raises this request; the modal answers it when drawn, hence the two frames
    // before the look.
    EXPECT_EQ(st.requests.moderation, 1);
    kit.frame(2);
    EXPECT_TRUE(shown("Nobody is ignored or blocked."));
}

TEST_F(NetplayChat, PlayerMenuWithoutAccountOrOutsideOnlineMode)
{
    menu_account = "";
    kit.show(draw_name, model.get());
    kit.frame(2);
    right_click("Ann");
    EXPECT_TRUE(shown("Signed-out players cannot be ignored:"));
    EXPECT_TRUE(shown("there is no account to remember."));
    EXPECT_FALSE(shown("Ignore Player"));
    EXPECT_FALSE(shown("Report Message..."));
    // Closes the open menu, so the next right click opens a new one with the changed account and
    // mode.
    kit.key(ImGuiKey_Escape);

    menu_account = "acct-ann";
    st.mode = 1;
    // The account is back, so the mode is the only reason left for the entry to be missing.
    right_click("Ann");
    EXPECT_FALSE(shown("Ignore Player"));
}

TEST_F(NetplayChat, ReportMessage)
{
    fake.table.report_messages = nullptr;
    kit.show(draw_name, model.get());
    kit.frame(2);
    right_click("Ann");
    EXPECT_FALSE(shown("Report Message...")); // no report slot
    kit.key(ImGuiKey_Escape);

    FakeNetplay with_report;
    // The provider is looked up through the model when the page is drawn, so swapping this pointer
    // is enough to bring the report entry back.
    model->netplay_provider = &with_report.table;
    // Leftovers of an earlier report. Opening the form has to reset both, or the new report would
    // go out with the old reason and note.
    st.report_form.reason = 4;
    snprintf(st.report_form.note, sizeof st.report_form.note, "%s", "old note");
    right_click("Ann");
    ASSERT_TRUE(kit.click("Report Message..."));
    EXPECT_EQ(st.requests.report, 1);
    EXPECT_STREQ(st.report_form.message_id, "m7");
    EXPECT_STREQ(st.report_form.name, "Ann");
    EXPECT_EQ(st.report_form.reason, 0);
    EXPECT_STREQ(st.report_form.note, "");
    kit.frame(2);
    EXPECT_TRUE(shown("Reporting a message from"));

    // A refused report keeps the modal with its error line.
    st.report_form.reason = 2;
    // The note holds a %s to show that it reaches the provider as plain text.
    snprintf(st.report_form.note, sizeof st.report_form.note, "%s", "said %s");
    with_report.report_results = {-1};
    ASSERT_TRUE(kit.click("Send Report"));
    // Reason 2 is sent as its key, "threats", and not as a number or a label.
    EXPECT_EQ(with_report.last("report_messages"), "report_messages m7 threats said %s");
    EXPECT_STREQ(st.report_form.error, "Could not send the report. Are you still connected?");
    EXPECT_EQ(st.requests.report, 1);
    EXPECT_TRUE(shown("Could not send the report. Are you still connected?"));

    // The refusal is used up and the form is unchanged, so the same button sends the report again.
    // Success clears the request, which closes the modal.
    ASSERT_TRUE(kit.click("Send Report"));
    EXPECT_EQ(with_report.count("report_messages"), 2);
    EXPECT_EQ(st.requests.report, 0);
    EXPECT_STREQ(model->lobby_status, "Report sent to the moderation queue.");
    kit.frame(2);
    EXPECT_FALSE(shown("Reporting a message from"));
}

TEST_F(NetplayChat, ReportReasonOutsideTheTableIsTheFirst)
{
    kit.show(draw_name, model.get());
    // The last reason is 6, as the key check below shows, so 7 is the first value past the end.
    // Drawing the modal sets the stored reason back to 0.
    for (int reason : {9, -1, 7}) {
        SCOPED_TRACE(reason);
        // The request is raised without the menu, so the message id that the menu would have
        // filled in is set by hand.
        snprintf(st.report_form.message_id, sizeof st.report_form.message_id, "%s", "m1");
        st.report_form.reason = reason;
        st.requests.report = 1;
        kit.frame(3);
        EXPECT_TRUE(shown("Harassment"));
        EXPECT_EQ(st.report_form.reason, 0);
        ASSERT_TRUE(kit.click("Cancel"));
        EXPECT_EQ(st.requests.report, 0);
    }
    // The lookup falls back to the first reason by itself, without relying on the modal to correct
    // the number first.
    EXPECT_STREQ(netplay_report_reason_key(-5), "harassment");
    EXPECT_STREQ(netplay_report_reason_key(6), "other");
    EXPECT_STREQ(netplay_report_reason_label(3), "Sexual content");

    // Send is off without a message id.
    st.report_form.message_id[0] = '\0';
    st.requests.report = 1;
    kit.frame(3);
    ASSERT_NE(kit.find("Send Report"), nullptr);
    EXPECT_TRUE(kit.find("Send Report")->disabled);
}

TEST_F(NetplayChat, ModerationModalRemovesEntries)
{
    moderation_set("acct-a", "Ann", MODERATION_BLOCKED);
    // An entry without a name is still listed, and its row reads "(unknown)".
    moderation_set("acct-b", "", MODERATION_IGNORED);
    moderation_set("acct-c", "Cy", MODERATION_IGNORED);
    kit.show(draw_name, model.get());
    st.requests.moderation = 1;
    kit.frame(3);
    for (const char *text : {"(unknown)", "Cy", "Blocked", "Ignored"})
        EXPECT_TRUE(shown(text)) << text;
    EXPECT_EQ(kit.count("Ann"), 2); // the name button and the row
    EXPECT_EQ(kit.count("Remove"), 3);
    // The first button belongs to acct-a, the only blocked entry, so the word Blocked disappears
    // along with the row.
    ASSERT_TRUE(kit.click("Remove", 0));
    EXPECT_FALSE(moderation_is_listed("acct-a"));
    EXPECT_EQ(kit.count("Remove"), 2);
    EXPECT_FALSE(shown("Blocked"));
    kit.frame(3); // the modal settles to its new height
    ASSERT_TRUE(kit.click("Close"));
    EXPECT_EQ(st.requests.moderation, 0);
    kit.frame(2);
    // Cy is still on the list; the row is gone because the modal closed.
    EXPECT_FALSE(shown("Cy"));
}

} // namespace
