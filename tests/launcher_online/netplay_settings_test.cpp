// The room bar's match settings: automatic input delay and prediction.
#include <gtest/gtest.h>

#include "fake_netplay.h"
#include "netplay_room.h"
#include "shell_seams.h"

namespace
{

// Pure functions are checked with tables first: they turn a round-trip time into an input delay,
// then that delay into a prediction length, and clamp typed values. The later tests draw the name
// and automatch modals through a page kit, over a fake provider whose fields script its answers
// and whose call log shows what was asked of it. Data runs from the shared netplay state and the
// model into a drawn frame, and a click writes back to both and to the log. State set on the fake
// shows only after another frame is drawn, so changes are followed by a frame or a click.
TEST(NetplayMatchSettings, AutomaticDelayAndPrediction)
{
    // With rollback the delay moves in uneven bands and stops at 10: 49 gives 4, 50 gives 5, 80
    // gives 7. Without it the rows fit steps of 33 ms: 33 gives 4, 34 gives 5, 528 gives 19, 529
    // gives 20, and 20 is the ceiling. A negative time counts as the lowest band.
    struct Case {
        int rtt, rollback, delay, prediction; // prediction 0: not set without rollback
    } cases[] = {
        {0, 1, 4, 8},    {49, 1, 4, 8},   {50, 1, 5, 9},    {79, 1, 5, 9},   {80, 1, 7, 11},
        {119, 1, 7, 11}, {159, 1, 8, 12}, {199, 1, 9, 13},  {200, 1, 10, 14}, {5000, 1, 10, 14},
        {0, 0, 4, 0},    {-1, 0, 4, 0},   {1, 0, 4, 0},     {33, 0, 4, 0},   {34, 0, 5, 0},
        {100, 0, 7, 0},  {528, 0, 19, 0}, {529, 0, 20, 0},  {560, 0, 20, 0}, {100000, 0, 20, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rtt " << c.rtt << " rollback " << c.rollback);
        // The computed delay, not the table's, feeds the prediction below, so a wrong delay can
        // fail both checks of its row.
        const int d = netplay_auto_input_delay(c.rtt, c.rollback);
        EXPECT_EQ(d, c.delay);
        if (c.prediction) {
            EXPECT_EQ(netplay_auto_input_prediction(d), c.prediction);
        }
    }
    // Prediction is the delay plus four within 6 to 16: 12 gives 16, 20 would give 24 but is held
    // at 16, and 1 gives 6 rather than 5.
    EXPECT_EQ(netplay_auto_input_prediction(1), 6);
    EXPECT_EQ(netplay_auto_input_prediction(12), 16);
    EXPECT_EQ(netplay_auto_input_prediction(20), 16);
}

TEST(NetplayMatchSettings, TypedValuesAreClamped)
{
    // Delay is kept within 2 to 20 and prediction within 2 to 16, both ends included. Typed
    // prediction may therefore go below 6, the lowest result expected of the automatic one.
    EXPECT_EQ(netplay_clamp_input_delay(25), 20);
    EXPECT_EQ(netplay_clamp_input_delay(1), 2);
    EXPECT_EQ(netplay_clamp_input_delay(7), 7);
    EXPECT_EQ(netplay_clamp_input_prediction(1), 2);
    EXPECT_EQ(netplay_clamp_input_prediction(17), 16);
    EXPECT_EQ(netplay_clamp_input_prediction(9), 9);
}

} // namespace

// ---------------------------------------------------------------------------
// Player Name and Automatch modals

namespace
{

// Exact float comparison works here only while the page passes the theme colour on unchanged; any
// blending or alpha scaling would make it fail.
bool is_colour(const PageKit &kit, const ImVec4 &c, int index)
{
    const float *t = kit.theme.colors[index];
    return c.x == t[0] && c.y == t[1] && c.z == t[2] && c.w == t[3];
}

// The model is built from the fake, so the fake has to be declared before it; members are
// destroyed in reverse, which also lets the fake outlive the model. The state is a reference to an
// object outside the fixture, so writes through it reach the code under test directly.
struct NameAndAutomatch : ::testing::Test {
    PageKit kit;
    FakeNetplay fake;
    ModelPtr model = fake_netplay_model(fake);
    LauncherNetplayState &st = launcher_netplay_state();

    // Opens the modal by writing the state directly instead of going through the begin-edit call,
    // so the buffer holds exactly the given text and not the current display name. It can be
    // called again within a test to restart the edit.
    void open_name(const char *buffer)
    {
        st.name_edit.open = 1;
        snprintf(st.name_edit.buffer, sizeof st.name_edit.buffer, "%s", buffer);
        kit.show(draw_player_name_modal, model.get());
        kit.frame(2);
    }
};

TEST_F(NameAndAutomatch, SavingRenamesTheDefaultLobbyOnly)
{
    // A lobby name built from the old player name counts as the default and follows the rename, an
    // empty one is filled in, and a name of the user's own stays.
    struct Case {
        const char *lobby, *want;
    } cases[] = {{"Bob's Lobby", "Ann's Lobby"}, {"", "Ann's Lobby"}, {"Friday Night", "Friday Night"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lobby);
        // Each round starts from the old name again, because the Save of the previous round has
        // replaced it and the default lobby name is recognised by it.
        snprintf(model->settings.player_name, sizeof model->settings.player_name, "%s", "Bob");
        snprintf(model->netplay_lobby_name, sizeof model->netplay_lobby_name, "%s", c.lobby);
        // Without clearing the log, the count of one further down would fail from the second round
        // on.
        fake.calls.clear();
        open_name("Ann");
        ASSERT_TRUE(kit.click("Save"));
        EXPECT_STREQ(model->settings.player_name, "Ann");
        EXPECT_STREQ(model->netplay_lobby_name, c.want);
        EXPECT_EQ(fake.count("set_player_name Ann"), 1);
        EXPECT_EQ(st.name_edit.open, 0);
        // No frame is requested after the click, so the modal must be gone by the time the click
        // returns.
        EXPECT_EQ(kit.find("##player_name"), nullptr);
    }
}

TEST_F(NameAndAutomatch, RefusedNameKeepsTheModal)
{
    snprintf(model->settings.player_name, sizeof model->settings.player_name, "%s", "Bob");
    fake.rejected_names = {"Eve"};
    open_name("Eve");
    ASSERT_TRUE(kit.click("Save"));
    // The setting still holds the old name, so a name must be accepted by the provider before it
    // is stored.
    EXPECT_STREQ(model->settings.player_name, "Bob");
    EXPECT_EQ(st.name_edit.open, 1);
    EXPECT_NE(kit.find("That name can't be used. Please pick another one."), nullptr);
    // An empty buffer disables Save.
    open_name("");
    // Save is still drawn when disabled; the assertion stops the test before the next line could
    // follow a null pointer.
    ASSERT_NE(kit.find("Save"), nullptr);
    EXPECT_TRUE(kit.find("Save")->disabled);
}

TEST_F(NameAndAutomatch, CancelWithoutANameGoesToTheDashboard)
{
    // Any page other than 0 would do, since the check is that Cancel leaves it when no player name
    // is stored.
    model->page = 3;
    st.name_edit.asked = 1;
    open_name("Half");
    ASSERT_TRUE(kit.click("Cancel"));
    EXPECT_EQ(model->page, 0);
    EXPECT_EQ(st.name_edit.open, 0);
    // Clearing this flag together with the page allows the name to be asked for again; the second
    // half shows it is kept when a name exists.
    EXPECT_EQ(st.name_edit.asked, 0);
    EXPECT_STREQ(st.name_edit.buffer, "");

    // With a name the page stays.
    snprintf(model->settings.player_name, sizeof model->settings.player_name, "%s", "Bob");
    model->page = 3;
    st.name_edit.asked = 1;
    open_name("Half");
    ASSERT_TRUE(kit.click("Cancel"));
    EXPECT_EQ(model->page, 3);
    EXPECT_EQ(st.name_edit.asked, 1);
    // Cancel drops the half-typed text and puts the stored name back, which is why the buffer was
    // empty in the first half.
    EXPECT_STREQ(st.name_edit.buffer, "Bob");
}

TEST_F(NameAndAutomatch, SignInSectionNeedsItsAvailability)
{
    // A provider may leave table slots null. The modal then has to fall back to the plain name
    // field instead of calling through the slot.
    fake.table.sign_in_available = nullptr;
    open_name("Ann");
    EXPECT_NE(kit.find("Player name"), nullptr);
    EXPECT_EQ(kit.find("Sign in with Discord"), nullptr);

    // Only the slot is taken from the temporary; the answers are still scripted on this fixture's
    // own fake in the next lines.
    fake.table.sign_in_available = FakeNetplay().table.sign_in_available;
    fake.sign_in_available_value = 1;
    fake.sign_in_state_value = 2;
    fake.account = "Ann";
    fake.handle = "ann42";
    open_name("Ann");
    EXPECT_NE(kit.find("Display name (other players see this)"), nullptr);
    EXPECT_NE(kit.find("@ann42"), nullptr);
    // A nonzero result from the account rename is a refusal, and it is handled like a rejected
    // player name: the modal stays open with the same message.
    fake.account_name_results = {1};
    ASSERT_TRUE(kit.click("Save"));
    EXPECT_EQ(st.name_edit.open, 1);
    EXPECT_STREQ(st.name_edit.error, "That name can't be used. Please pick another one.");
}

TEST_F(NameAndAutomatch, QueuePickerCounts)
{
    // The picker is driven by this request flag, which joining a queue sets back to 0.
    st.requests.automatch = 1;
    kit.show(draw_automatch_modals, model.get());
    const char *empty = "This server has no automatch queues.";
    kit.frame(2);
    EXPECT_NE(kit.find(empty), nullptr);

    // -1: neither queues nor the empty line.
    fake.table.queue_count = [](void *) { return -1; };
    kit.frame(2);
    EXPECT_EQ(kit.find(empty), nullptr);
    // Cancel has to remain even with no list to show, or the picker would offer no way out.
    EXPECT_NE(kit.find("Cancel"), nullptr);

    FakeNetplay plain;
    fake.table.queue_count = plain.table.queue_count;
    // One struct is pushed twice. The first copy has an empty label, so the id is shown instead;
    // the second has the same id and release but a label, which wins. Both rows show the release,
    // hence the count of two.
    LauncherNetplayQueue q{};
    snprintf(q.id, sizeof q.id, "%s", "ranked-1v1");
    snprintf(q.release, sizeof q.release, "%s", "1.2");
    fake.queues.push_back(q);
    snprintf(q.label, sizeof q.label, "%s", "Casual");
    fake.queues.push_back(q);
    kit.frame(2);
    EXPECT_EQ(kit.find(empty), nullptr);
    // The drawn label carries a suffix after ##, which ImGui uses for the id and does not display,
    // so the lookup goes by prefix.
    EXPECT_NE(kit.find_prefix("ranked-1v1##"), nullptr);
    EXPECT_NE(kit.find_prefix("Casual##"), nullptr);
    EXPECT_EQ(kit.count("Release 1.2"), 2);
    ASSERT_TRUE(kit.click(kit.find_prefix("Casual##")->label.c_str()));
    EXPECT_EQ(fake.count("join_queue"), 1);
    EXPECT_EQ(st.requests.automatch, 0);
    EXPECT_EQ(kit.find_prefix("Casual##"), nullptr);
}

TEST_F(NameAndAutomatch, MatchFoundFollowsTheState)
{
    kit.show(draw_automatch_modals, model.get());
    // No request flag is set here: the provider's state alone brings the modal up, with 2 for an
    // offer to answer and 3 for one already accepted.
    fake.automatch_state_value = 2;
    fake.offer_present = 1;
    snprintf(fake.offer.opponent, sizeof fake.offer.opponent, "%s", "Cid");
    // A negative latency means it is not known and must not be printed as a number.
    fake.offer.latency_ms = -1;
    fake.offer.seconds_left = 6;
    kit.frame(2);
    EXPECT_EQ(st.requests.match_found_seen, 1);
    ASSERT_NE(kit.find("Auto-declines in 6s"), nullptr);
    EXPECT_TRUE(is_colour(kit, kit.find("Auto-declines in 6s")->text_colour, 11));
    EXPECT_NE(kit.find("Estimated latency: unknown"), nullptr);
    // The countdown changes colour between 6 and 5 seconds, so both sides of the limit are
    // checked.
    fake.offer.seconds_left = 5;
    kit.frame(1);
    ASSERT_NE(kit.find("Auto-declines in 5s"), nullptr);
    EXPECT_TRUE(is_colour(kit, kit.find("Auto-declines in 5s")->text_colour, 14));
    ASSERT_TRUE(kit.click("Accept"));
    EXPECT_EQ(fake.count("answer_match 1"), 1);

    fake.automatch_state_value = 3;
    // With no opponent name, the waiting line falls back to a general wording.
    fake.offer.opponent[0] = 0;
    kit.frame(1);
    EXPECT_NE(kit.find("Waiting for the other player to accept..."), nullptr);

    // Leaving states 2 and 3 closes the modal on the next frame.
    fake.automatch_state_value = 1;
    kit.frame(1);
    EXPECT_EQ(st.requests.match_found_seen, 0);
    EXPECT_EQ(kit.find("Accept"), nullptr);
    EXPECT_EQ(kit.find("Waiting for the other player to accept..."), nullptr);
}

} // namespace
