// Netplay provider access over the fake table: the display name, the
// lobby-server connection, the automatch join, the local address list, the
// SIGN IN page and the identity page.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_netplay.h"

namespace {

// Provider access is checked here by calling the helpers directly and by drawing the sign-in and
// identity pages over the same fake. The helpers read the provider's table through the model, then
// write their results to the model's status texts and to the shared netplay state. The call log
// proves which requests went out, so it is cleared between steps that count them. Null slots and
// netplay switched off are tried as well, as the helpers must cope with both. Tests of the sign-in
// page build on this fixture and add a controlled clock.
struct NetplayAccess : ::testing::Test {
    PageKit kit;
    FakeNetplay fake;
    ModelPtr model = fake_netplay_model(fake);
    LauncherNetplayState &st = launcher_netplay_state();
};

TEST_F(NetplayAccess, DisplayNameRules)
{
    snprintf(model->settings.player_name, sizeof model->settings.player_name, "%s", "Bob");
    // The account name wins only if every condition holds: state 2, a name that is not empty, both
    // slots present and netplay on. Each later row breaks one of them and expects the stored
    // player name.
    struct Case {
        const char *what;
        int state;
        const char *account;
        bool slots;
        bool on;
        const char *want;
    } cases[] = {
        {"signed in with a name", 2, "Ann", true, true, "Ann"},
        {"signed in, empty account name", 2, "", true, true, "Bob"},
        {"pending", 1, "Ann", true, true, "Bob"},
        {"failed", 3, "Ann", true, true, "Bob"},
        {"no sign-in slots", 2, "Ann", false, true, "Bob"},
        {"netplay off", 2, "Ann", true, false, "Bob"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.sign_in_state_value = c.state;
        fake.account = c.account;
        // This table lives for one round only, so the provider is set again in each round. The
        // last row selects the fixture's fake, which leaves the model on a table that outlives the
        // loop.
        FakeNetplay plain;
        model->netplay_provider = c.slots ? &fake.table : &plain.table;
        // The slots can be cleared after the provider is set because the model holds the table's
        // address and sees the change.
        plain.table.sign_in_state = nullptr;
        plain.table.account_name = nullptr;
        model->netplay_on = c.on;
        EXPECT_STREQ(launcher_netplay_display_name(model.get()), c.want);
    }
    // Without a model the result is an empty string, not a null pointer, so callers can print it
    // as it is.
    EXPECT_STREQ(launcher_netplay_display_name(nullptr), "");
}

TEST_F(NetplayAccess, NameEditStartsFromTheDisplayName)
{
    fake.sign_in_state_value = 2;
    fake.account = "Ann";
    // An error left from an earlier edit must not greet the user when the modal opens again.
    snprintf(st.name_edit.error, sizeof st.name_edit.error, "%s", "old");
    launcher_netplay_begin_name_edit(model.get());
    EXPECT_STREQ(st.name_edit.buffer, "Ann");
    EXPECT_STREQ(st.name_edit.error, "");
    EXPECT_EQ(st.name_edit.open, 1);
}

// The steps share one model and one fake, so each clears the log and resets the fields it checks;
// otherwise a result of the step before could pass for its own.
TEST_F(NetplayAccess, ConnectStatuses)
{
    snprintf(model->settings.player_name, sizeof model->settings.player_name, "%s", "Bob");
    // Not connected: connect, refresh, "Connecting…".
    launcher_netplay_connect(model.get());
    // The player name is sent as part of connecting, so the server can know the user without a
    // separate call by the page.
    EXPECT_EQ(fake.count("set_player_name Bob"), 1);
    EXPECT_EQ(fake.count("connect"), 1);
    EXPECT_EQ(fake.count("refresh_lobbies"), 1);
    EXPECT_EQ(model->lobby_connecting, 1);
    EXPECT_STREQ(model->lobby_status, NETPLAY_CONNECTING);

    // Already connected: refresh only, the status is left alone.
    fake.calls.clear();
    fake.connected = 1;
    // The marker text shows that the status is not written at all, which an empty status could not
    // prove.
    snprintf(model->lobby_status, sizeof model->lobby_status, "%s", "kept");
    launcher_netplay_connect(model.get());
    EXPECT_EQ(fake.count("connect"), 0);
    EXPECT_EQ(fake.count("refresh_lobbies"), 1);
    EXPECT_STREQ(model->lobby_status, "kept");

    // A connection attempt running: no second connect.
    fake.calls.clear();
    fake.connected = 0;
    fake.connecting = 1;
    // Emptied first, so that the text checked below must come from this call.
    model->lobby_status[0] = 0;
    launcher_netplay_connect(model.get());
    EXPECT_EQ(fake.count("connect"), 0);
    EXPECT_STREQ(model->lobby_status, NETPLAY_CONNECTING);

    // No connect slot: the list is still refreshed and the status says so.
    fake.calls.clear();
    fake.connecting = 0;
    // A missing slot is not treated as a failure: the call is skipped and the rest goes on as in
    // the first step.
    fake.table.connect = nullptr;
    model->lobby_status[0] = 0;
    model->lobby_connecting = 0;
    launcher_netplay_connect(model.get());
    EXPECT_EQ(fake.count("refresh_lobbies"), 1);
    EXPECT_EQ(model->lobby_connecting, 1);
    EXPECT_STREQ(model->lobby_status, NETPLAY_CONNECTING);

    // No table: nothing at all.
    fake.calls.clear();
    // Switching netplay off hides the table although the provider is still set, so both helpers
    // below must return without a request or a status change.
    model->netplay_on = 0;
    model->lobby_status[0] = 0;
    launcher_netplay_connect(model.get());
    launcher_netplay_refresh_local_addresses(model.get());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_STREQ(model->lobby_status, "");
}

TEST_F(NetplayAccess, AutomatchJoin)
{
    snprintf(model->lobby_status, sizeof model->lobby_status, "%s", "old");
    // A null queue id is passed on as an empty string, which is why the logged call ends in a
    // space.
    launcher_netplay_automatch_join(model.get(), nullptr);
    EXPECT_EQ(fake.last("join_queue"), "join_queue ");
    EXPECT_STREQ(model->lobby_status, "");
    // Two failures are scripted, one for each of the next two joins; nonzero means the join
    // failed. The first has no error text from the provider and gets the general message, the
    // second shows the provider's own.
    fake.join_queue_results = {1, 1};
    launcher_netplay_automatch_join(model.get(), nullptr);
    EXPECT_STREQ(model->lobby_status, "Could not join the automatch queue.");
    fake.last_error_text = "Queue closed.";
    launcher_netplay_automatch_join(model.get(), nullptr);
    EXPECT_STREQ(model->lobby_status, "Queue closed.");
}

TEST_F(NetplayAccess, LocalAddresses)
{
    // Duplicates and empty addresses are dropped; index 8 is never asked.
    for (const char *a : {"10.0.0.2", "10.0.0.2", "", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7",
                          "10.0.0.8", "10.0.0.9"})
        fake.addresses.push_back(FakeNetplay::address(a, "eth0"));
    launcher_netplay_refresh_local_addresses(model.get());
    // Ten entries are offered but only indices 0 to 7 are read. Among those eight, one is a
    // duplicate and one is empty, which leaves six.
    EXPECT_EQ(st.address_count, 6);
    EXPECT_EQ(fake.count("local_address 8"), 0);
    EXPECT_EQ(fake.count("local_address 7"), 1);
    // With no usable preference the first address in the list is taken, and it is written both to
    // the status and to the host form.
    EXPECT_STREQ(model->netplay_status, "10.0.0.2");
    EXPECT_STREQ(st.host_form.preferred_address, "10.0.0.2");

    // A preferred address still present is kept; a vanished one is replaced.
    snprintf(st.host_form.preferred_address, 64, "%s", "10.0.0.5");
    launcher_netplay_refresh_local_addresses(model.get());
    EXPECT_STREQ(model->netplay_status, "10.0.0.5");
    // This address is not among the listed ones, so the choice falls back to the first entry and
    // the form is corrected too.
    snprintf(st.host_form.preferred_address, 64, "%s", "192.168.9.9");
    launcher_netplay_refresh_local_addresses(model.get());
    EXPECT_STREQ(model->netplay_status, "10.0.0.2");
    EXPECT_STREQ(st.host_form.preferred_address, "10.0.0.2");

    // Nothing from local_address: the primary address, labelled.
    fake.addresses.clear();
    fake.primary = "192.168.1.5";
    launcher_netplay_refresh_local_addresses(model.get());
    // The count is asserted before the first element is read, since an empty list would leave old
    // or blank data there.
    ASSERT_EQ(st.address_count, 1);
    EXPECT_STREQ(st.addresses[0].label, "Local network");
    EXPECT_STREQ(model->netplay_status, "192.168.1.5");

    // Nothing at all: "Unavailable", the preferred address untouched.
    fake.primary.clear();
    // The slot is removed as well as the data, so a null slot must behave like an empty list.
    fake.table.local_address = nullptr;
    launcher_netplay_refresh_local_addresses(model.get());
    EXPECT_EQ(st.address_count, 0);
    EXPECT_STREQ(model->netplay_status, "Unavailable");
    // Keeping the last preference lets it be used again if the network comes back.
    EXPECT_STREQ(st.host_form.preferred_address, "192.168.1.5");
}

} // namespace

namespace {

// The fake runs on ImGui's own time, so scripted sign-in changes and the page's waiting time are
// measured on one clock. A step of a quarter second lets a test pass ten seconds in about 40
// frames.
struct SignInPage : NetplayAccess {
    void SetUp() override
    {
        fake.clock = [] { return ImGui::GetTime(); };
        kit.clock_step = 0.25f;
        model->page = LAUNCHER_PAGE_SIGN_IN;
        kit.show(draw_sign_in_page, model.get());
    }
};

TEST_F(SignInPage, RetryAfterTenSecondsOfWaiting)
{
    fake.sign_in_state_value = 1;
    kit.frame(2);
    EXPECT_EQ(kit.count("Waiting for Discord\xE2\x80\xA6"), 1);
    EXPECT_EQ(kit.find("Retry Discord Sign In"), nullptr);
    // Counted from the first waiting frame this reaches about 9.75 seconds, just short of the
    // limit of ten; the further second below crosses it.
    kit.wait(9.5f);
    EXPECT_EQ(kit.find("Retry Discord Sign In"), nullptr);
    kit.wait(1.0f);
    ASSERT_NE(kit.find("Retry Discord Sign In"), nullptr);
    EXPECT_EQ(kit.count("Still waiting. If the browser never opened, or you closed the page, start again:"), 1);
    ASSERT_TRUE(kit.click("Retry Discord Sign In"));
    EXPECT_EQ(fake.count("sign_in"), 1);
    kit.frame();
    EXPECT_EQ(kit.find("Retry Discord Sign In"), nullptr); // the wait started again
}

TEST_F(SignInPage, StatesAndTheWayOn)
{
    // Nothing has been scripted yet, so the page offers the plain sign-in button.
    kit.frame(2);
    ASSERT_TRUE(kit.click("Sign in with Discord"));
    EXPECT_EQ(fake.count("sign_in"), 1);

    fake.sign_in_state_value = 3;
    fake.sign_in_error_text = "The browser sign-in was cancelled.";
    // State 3 is a failed attempt: the provider's text is shown and the button comes back for
    // another try.
    kit.frame(2);
    EXPECT_EQ(kit.count("The browser sign-in was cancelled."), 1);
    ASSERT_NE(kit.find("Sign in with Discord"), nullptr);

    // Signed in by the browser a few seconds later: on to the lobby list.
    fake.sign_in_script = {{ImGui::GetTime() + 3, 2}};
    // The scripted change is due after three seconds, so at two the page must still be here; the
    // next wait brings the total to 3.5.
    kit.wait(2.0f);
    EXPECT_EQ(model->page, LAUNCHER_PAGE_SIGN_IN);
    kit.wait(1.5f);
    EXPECT_EQ(model->page, LAUNCHER_PAGE_LOBBY_LIST);
    // The page moves on by itself once it sees state 2, without a click, and starts the lobby
    // connection on the way, as the status shows.
    EXPECT_EQ(st.mode, 2);
    EXPECT_STREQ(model->lobby_status, NETPLAY_CONNECTING);
}

TEST_F(SignInPage, WithoutTableButtonsDoNothing)
{
    // The page is still drawn and its buttons stay clickable without a table, but a click on
    // sign-in must reach no provider slot.
    model->netplay_on = 0;
    kit.frame(2);
    EXPECT_EQ(kit.count("SIGN IN"), 1);
    ASSERT_TRUE(kit.click("Sign in with Discord"));
    EXPECT_TRUE(fake.calls.empty());
    ASSERT_TRUE(kit.click("Back"));
    // Going back depends on the model alone, so it works with netplay off.
    EXPECT_EQ(model->page, LAUNCHER_PAGE_NETPLAY_CHOOSER);
}

TEST_F(NetplayAccess, IdentityPage)
{
    model->identity_text = "Shown to players in your lobby.";
    snprintf(model->settings.console_nickname, sizeof model->settings.console_nickname, "%s", "Ann");
    kit.show(draw_identity_page, model.get());
    kit.frame(2);
    EXPECT_EQ(kit.count("ONLINE"), 1);
    EXPECT_EQ(kit.count("Player name"), 1);
    ASSERT_NE(kit.find("##identity_name"), nullptr);
    EXPECT_EQ(kit.count("Shown to players in your lobby."), 1);
    ASSERT_TRUE(kit.click("##identity_name"));
    // The click puts the cursor wherever it lands in the text; End moves it behind the last
    // letter, so that the typed part is appended.
    kit.key(ImGuiKey_End);
    kit.text("ie");
    // Typing edits the stored nickname directly, with no Save step in between.
    EXPECT_STREQ(model->settings.console_nickname, "Annie");
}

} // namespace
