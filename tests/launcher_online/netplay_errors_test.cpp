// Error keys of the netplay table and the negotiated start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "cyc_mods.h"
#include "fake_netplay.h"
#include "launcher_pages.h"
#include "netplay_room.h"
#include "shell_seams.h"

namespace
{

// Checks how an error key turns into a status line or an opened form, and how a negotiated start
// ends in play or in a refusal. The first tests call the text functions directly and walk the
// shared key table. The start tests give the launcher a small table of their own that counts
// launches taken and acknowledged, because refusals differ in whether they acknowledge. The last
// tests send keys through the full fake table, where handling a key must also clear it.
std::string status_of(const char *key, const char *last_error = nullptr, int guest_unconnected = 0)
{
    char out[160];
    // Filled beforehand so that a line left unwritten cannot pass for an empty one.
    memset(out, 'x', sizeof out);
    netplay_error_status_line(key, last_error, guest_unconnected, out, sizeof out);
    return out;
}

// Cuts an expected text to the 160 bytes that status_of uses, so a table text too long for the
// line still compares equal.
std::string cut(const char *text)
{
    char out[160];
    zel_utf8_copy(out, sizeof out, text);
    return out;
}

TEST(NetplayErrors, EveryKeyOfTheTableGivesItsLine)
{
    std::set<std::string> seen;
    for (int i = 0; i < netplay_error_key_count; ++i) {
        const NetplayErrorKey &k = netplay_error_keys[i];
        SCOPED_TRACE(k.key);
        // The second part of insert's result is false when the key was already in the set, which
        // is how a repeated row is caught.
        EXPECT_TRUE(seen.insert(k.key).second) << "key listed twice";
        // Relay refusals come from a function of their own. It must know exactly the rows marked
        // as relay, and must have a text for both values of the guest flag.
        const bool relay = netplay_start_refusal_text(k.key, 0) != nullptr;
        EXPECT_EQ(relay, k.target == NETPLAY_ERROR_RELAY);
        EXPECT_EQ(relay, netplay_start_refusal_text(k.key, 1) != nullptr);
        switch (k.target) {
        case NETPLAY_ERROR_STATUS:
            EXPECT_EQ(status_of(k.key), cut(k.text));
            break;
        case NETPLAY_ERROR_RELAY:
            // The row has no text of its own, because the wording depends on the guest flag.
            EXPECT_EQ(k.text, nullptr);
            EXPECT_EQ(status_of(k.key, nullptr, 0), cut(netplay_start_refusal_text(k.key, 0)));
            EXPECT_EQ(status_of(k.key, nullptr, 1), cut(netplay_start_refusal_text(k.key, 1)));
            break;
        // A cooldown line also depends on the last error, and the name keys open forms, so tests
        // further down cover these three.
        case NETPLAY_ERROR_COOLDOWN:
        case NETPLAY_ERROR_PLAYER_NAME:
        case NETPLAY_ERROR_LOBBY_NAME:
            break;
        }
    }
    // Keeps a shortened table from passing unnoticed. Adding a key means raising this number.
    EXPECT_EQ(seen.size(), 27u);
}

TEST(NetplayErrors, RelayKeysAndTheirGuestFlag)
{
    const char *keys[] = {"ice_not_connected", "host_relay_unproven", "host_relay_spectators", "relay_unavailable"};
    for (const char *k : keys)
        EXPECT_NE(netplay_start_refusal_text(k, 0), nullptr) << k;
    // One key has two wordings: flag 1 speaks of a guest who is not connected yet, flag 0 of a
    // port that cannot be reached or a missing endpoint.
    EXPECT_STREQ(netplay_start_refusal_text("relay_unavailable", 1),
                 "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to "
                 "show connected and remove any spectators.");
    EXPECT_STREQ(netplay_start_refusal_text("relay_unavailable", 0),
                 "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. "
                 "Check port forwarding/UPnP and remove any spectators.");
    // Null stands for "not a relay key", and a null key gives the same answer.
    EXPECT_EQ(netplay_start_refusal_text("need_players", 0), nullptr);
    EXPECT_EQ(netplay_start_refusal_text(nullptr, 0), nullptr);
}

TEST(NetplayErrors, KeysOutsideTheTableAndCooldown)
{
    // An empty last error counts as none, so it gives the same fixed text as null.
    EXPECT_EQ(status_of("cooldown", ""), "Matchmaking: Cooldown For Declining");
    EXPECT_EQ(status_of("cooldown", nullptr), "Matchmaking: Cooldown For Declining");
    EXPECT_EQ(status_of("cooldown", "Wait 40 s"), "Matchmaking: Wait 40 s");
    EXPECT_EQ(status_of("cooldown", "%s%n"), "Matchmaking: %s%n");
    EXPECT_EQ(status_of("abc"), "Lobby error: abc");
    EXPECT_EQ(status_of("%s%n"), "Lobby error: %s%n");
    // The lookup minds case: need_players is in the table, but Need_players falls through to the
    // general line.
    EXPECT_EQ(status_of("Need_players"), "Lobby error: Need_players");
    // A long key is cut between code points to the status line.
    std::string key(300, 'k');
    key += "\xc3\xa9";
    // The prefix "Lobby error: " takes 13 bytes, and 160 less the terminator leaves 159, so 146 of
    // the 300 letters fit.
    const std::string line = status_of(key.c_str());
    EXPECT_EQ(line.size(), 159u);
    // rfind with position 0 tests the start of the line and nothing after it.
    EXPECT_EQ(line.rfind("Lobby error: kkk", 0), 0u);
    // "Peer connection info missing — …": the dash survives whole.
    EXPECT_EQ(status_of("missing_endpoints"),
              "Peer connection info missing \xe2\x80\x94 have guests rejoin, then retry Play.");
}

// ---------------------------------------------------------------------------
// Negotiated start

struct StartTable {
    LauncherNetplayLaunch launch{};
    int take_result = 1;
    // Separate counts tell a launch that was never asked for from one that was taken but not
    // acknowledged.
    int takes = 0, done = 0;
};

// The record is written out even when take_result is 0, so the launcher has to go by the return
// value and not by what the record holds. Nothing is used up: the next call gives the same launch
// again.
int take_launch(void *user, LauncherNetplayLaunch *out)
{
    auto *t = static_cast<StartTable *>(user);
    ++t->takes;
    *out = t->launch;
    return t->take_result;
}
void launch_done(void *user)
{
    ++static_cast<StartTable *>(user)->done;
}

// answer is what the hook returns, 1 for applied and 0 for refused; the other two fields record
// how it was called.
struct ModSpy {
    int answer = 1;
    int calls = 0;
    std::string path;
};
int apply_lobby_mods(void *user, const char *game_path)
{
    auto *s = static_cast<ModSpy *>(user);
    ++s->calls;
    // A std::string cannot be built from a null pointer, so a null path is recorded as a word.
    s->path = game_path ? game_path : "(null)";
    return s->answer;
}
const char *mod_last_error(void *)
{
    return "mod pack.ips is missing";
}

// SetUp makes a start that would succeed: a chosen, verified ROM and a valid launch. The refusal
// tests then spoil one condition each.
struct StartFixture : ::testing::Test {
    // calloc zeroes the whole model, so the status lines are empty and no mod provider is set
    // until a test fills them.
    ModelPtr model{(LauncherModel *)calloc(1, sizeof(LauncherModel))};
    LauncherNetplayProvider table{};
    StartTable state;
    VantryLauncherCModProvider mods{};
    ModSpy spy;

    void SetUp() override
    {
        LauncherModel *m = model.get();
        m->profile = launcher_profile_by_id("nes");
        m->netplay_on = 1;
        m->netplay_provider = &table;
        table.user_data = &state;
        table.take_launch = take_launch;
        table.launch_done = launch_done;
        m->content_chosen = 1;
        snprintf(m->content_path, sizeof m->content_path, "%s", "/tmp/game.nes");
        snprintf(m->content_size_text, sizeof m->content_size_text, "%s", "0.04 MB (0 Mbit)");
        m->content_status = LAUNCHER_CONTENT_VERIFIED;
        state.launch.valid = 1;
        state.launch.slot = 2;
        state.launch.session_id = 0xC0FFEEu;
        // The bytes run 1, 8, 15 and so on, so a shifted or shortened copy of the session would
        // fail the comparison of the whole record.
        for (size_t i = 0; i < sizeof state.launch.session; ++i)
            state.launch.session[i] = (uint8_t)(i * 7 + 1);
        // The mod table is filled in but not attached to the model, so starts run without lobby
        // mods until a test sets mod_provider.
        mods.user_data = &spy;
        mods.apply_lobby_mods = apply_lobby_mods;
        mods.last_error = mod_last_error;
    }
};

TEST_F(StartFixture, VerifiedStartCarriesTheRecordAndPlays)
{
    snprintf(model->lobby_status, sizeof model->lobby_status, "%s", "Starting match…");
    launcher_netplay_start_match(model.get());
    EXPECT_EQ(model->action, LAUNCHER_ACTION_PLAY);
    EXPECT_EQ(state.done, 1);
    // Stops the build when the record changes size, because the memcmp below relies on the same
    // literal.
    static_assert(sizeof(LauncherNetplayLaunch) == 248);
    EXPECT_EQ(memcmp(&model->settings.netplay_match, &state.launch, 248), 0);
}

TEST_F(StartFixture, UnverifiedRomRefusesAndAcknowledges)
{
    // content_path still names a file; the missing choice alone is enough to refuse the start.
    model->content_chosen = 0;
    // Capture has to begin before the call. Fetching the captured text also ends it, so the second
    // part starts a new one.
    testing::internal::CaptureStderr();
    launcher_netplay_start_match(model.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("netplay: launch refused: no verified ROM selected\n"), std::string::npos) << err;
    EXPECT_STREQ(model->lobby_status, "Cannot start: select your ROM first.");
    // This refusal still acknowledges the launch, but it sets no action and leaves no record in
    // the settings.
    EXPECT_EQ(state.done, 1);
    EXPECT_EQ(model->action, LAUNCHER_ACTION_NONE);
    EXPECT_EQ(model->settings.netplay_match.valid, 0);

    // Another content word names itself.
    model->content_word = "disc";
    state.done = 0;
    testing::internal::CaptureStderr();
    launcher_netplay_start_match(model.get());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no verified disc selected"), std::string::npos);
    EXPECT_STREQ(model->lobby_status, "Cannot start: select your disc first.");
}

TEST_F(StartFixture, EmptyOrAbsentRecordIsIgnored)
{
    // Two ways to have no launch: one is taken but its first byte is 0, or the take returns 0
    // while the record looks valid. Neither is acknowledged or reported.
    struct Case {
        const char *name;
        int take_result;
        uint8_t first_byte;
    } cases[] = {{"first byte 0", 1, 0}, {"nothing taken", 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state.take_result = c.take_result;
        state.launch.valid = c.first_byte;
        state.done = 0;
        model->lobby_status[0] = 0;
        launcher_netplay_start_match(model.get());
        EXPECT_EQ(state.done, 0);
        EXPECT_EQ(model->action, LAUNCHER_ACTION_NONE);
        EXPECT_STREQ(model->lobby_status, "");
        EXPECT_EQ(model->settings.netplay_match.valid, 0);
    }
    // Without netplay nothing is taken at all.
    model->netplay_on = 0;
    state.takes = 0;
    launcher_netplay_start_match(model.get());
    EXPECT_EQ(state.takes, 0);
}

TEST_F(StartFixture, RefusedLobbyModsStopTheStart)
{
    // A negative answer means no lobby mods can be applied in this build, so the rest would prove
    // nothing.
    if (launcher_mods_apply_lobby(&mods, "/tmp/probe.nes") < 0)
        GTEST_SKIP() << "the mods pages are not linked in";
    // The probe above may have run the hook itself, so the counts start afresh here.
    spy = ModSpy{};
    model->mod_provider = &mods;
    spy.answer = 0;
    launcher_netplay_start_match(model.get());
    EXPECT_EQ(spy.calls, 1);
    EXPECT_EQ(spy.path, launcher_rom_path(model.get()));
    // The provider's reason goes to the mods page as it stands and to the lobby with "Cannot
    // start: " before it.
    EXPECT_STREQ(model->mods_status, "mod pack.ips is missing");
    EXPECT_STREQ(model->lobby_status, "Cannot start: mod pack.ips is missing");
    EXPECT_EQ(model->action, LAUNCHER_ACTION_NONE);
    // Unlike the refusal for a missing ROM, this one leaves the launch unacknowledged. Once the
    // mods apply, the second start plays it and done becomes 1.
    EXPECT_EQ(state.done, 0);

    spy.answer = 1;
    launcher_netplay_start_match(model.get());
    EXPECT_EQ(model->action, LAUNCHER_ACTION_PLAY);
    EXPECT_EQ(state.done, 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Keys taken from the table

namespace
{

// Here a key goes the whole way, from the provider's slot through the lookup to the status line or
// a form.
struct ErrorKeys : ::testing::Test {
    PageKit kit;
    FakeNetplay fake;
    ModelPtr model = fake_netplay_model(fake);
    LauncherNetplayState &st = launcher_netplay_state();

    // Plants a key as the pending error and handles it once. An empty key means that nothing is
    // pending.
    void take(const char *key)
    {
        fake.error_key_text = key;
        netplay_error_text(model.get(), &fake.table);
    }
};

TEST_F(ErrorKeys, ClearErrorFollowsEveryKey)
{
    std::vector<std::string> keys;
    for (int i = 0; i < netplay_error_key_count; ++i)
        keys.push_back(netplay_error_keys[i].key);
    // Two keys the table does not list, one of them with format marks. They must be cleared as
    // well, or the same error would come up again on the next pass.
    keys.push_back("abc");
    keys.push_back("%s%n");
    for (const std::string &k : keys) {
        SCOPED_TRACE(k);
        fake.calls.clear();
        take(k.c_str());
        EXPECT_EQ(fake.count("clear_error"), 1);
        EXPECT_EQ(fake.error_key_text, "");
    }
    // Nothing pending: nothing taken, nothing cleared.
    fake.calls.clear();
    // A marker text, so that a rewritten or emptied status line would show.
    snprintf(model->lobby_status, sizeof model->lobby_status, "%s", "kept");
    take("");
    EXPECT_EQ(fake.count("clear_error"), 0);
    EXPECT_STREQ(model->lobby_status, "kept");
}

TEST_F(ErrorKeys, StatusKeysUseTheTablesTexts)
{
    take("%s%n");
    EXPECT_STREQ(model->lobby_status, "Lobby error: %s%n");
    take("cooldown");
    EXPECT_STREQ(model->lobby_status, "Matchmaking: Cooldown For Declining");
    // With a last error set, its text takes the place of the fixed cooldown words used just above.
    fake.last_error_text = "Try again in 30 s";
    take("cooldown");
    EXPECT_STREQ(model->lobby_status, "Matchmaking: Try again in 30 s");
    take("need_players");
    EXPECT_STREQ(model->lobby_status, "Need two players before starting.");

    // The guest flag of relay_unavailable comes from the table (0 asked).
    fake.calls.clear();
    take("relay_unavailable");
    EXPECT_EQ(fake.count("relay_guest_unconnected"), 1);
    // A provider without this slot is treated as flag 0, which gives the wording about port
    // forwarding.
    fake.table.relay_guest_unconnected = nullptr;
    take("relay_unavailable");
    char want[160];
    zel_utf8_copy(want, sizeof want, netplay_start_refusal_text("relay_unavailable", 0));
    EXPECT_STREQ(model->lobby_status, want);
}

TEST_F(ErrorKeys, NameKeysOpenTheirForms)
{
    snprintf(model->settings.player_name, sizeof model->settings.player_name, "%s", "Bob");
    // Both name keys report inside their forms, so this text has to be there unchanged after each
    // of them.
    snprintf(model->lobby_status, sizeof model->lobby_status, "%s", "kept");
    take("name_rejected");
    // The refused name is emptied in the settings as well as in the displayed name, and the name
    // form opens with the reason.
    EXPECT_STREQ(model->settings.player_name, "");
    EXPECT_STREQ(launcher_netplay_display_name(model.get()), "");
    EXPECT_EQ(st.name_edit.open, 1);
    EXPECT_EQ(st.name_edit.asked, 1);
    EXPECT_STREQ(st.name_edit.error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(model->lobby_status, "kept");

    // The modal shows the error line when it is drawn.
    kit.show(draw_player_name_modal, model.get());
    // Nothing was drawn while the key was handled; the state it left behind is enough for the
    // modal to show the line now.
    kit.frame(2);
    EXPECT_NE(kit.find("That name can't be used. Please pick another one."), nullptr);

    take("lobby_name_rejected");
    // A refused lobby name raises the request for the host form and puts its reason in that form's
    // own error field.
    EXPECT_EQ(st.requests.host_lobby, 1);
    EXPECT_STREQ(st.host_form.name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_STREQ(model->lobby_status, "kept");
}

} // namespace
