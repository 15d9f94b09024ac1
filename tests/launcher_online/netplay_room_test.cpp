// The lobby room over the fake table: the summary's seats, the linked
// consoles, seat moves and swaps by drag and drop, the swap decline window,
// the Game ROM needed modal; the room bar's PLAY and the Lobby Settings.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_netplay.h"
#include "netplay_room.h"
#include "shell_seams.h"

namespace
{

// The initialiser runs for its side effect: it registers the room's reset with PageKit during
// static initialisation. The value itself carries nothing.
const bool room_reset_hooked = [] {
    PageKit::add_reset(netplay_room_reset);
    return true;
}();

// Defaults describe a ready guest at 30 ms who is not the local player. The value-initialised
// struct leaves the mod, BIOS and memory card fields at zero, so tests set just the ones they are
// about.
LauncherNetplayMember member(int seat, const char *name, int host = 0, int self = 0, int ready = 1, int latency = 30)
{
    LauncherNetplayMember m{};
    m.seat = seat;
    snprintf(m.name, sizeof m.name, "%s", name);
    m.host = host;
    m.is_self = self;
    m.ready = ready;
    m.latency_ms = latency;
    return m;
}

// Spectator seats on the fake: `count` seats from `first`.
int spectator_count, spectator_first;
// One waiting swap request (name, seat); answered requests stay waiting.
std::string swap_name;
// These values are globals because the callbacks that read them are lambdas without captures. They
// outlive a test, so the fixture's constructor resets them.
int swap_seat;

// Fixture for the room tests. A test fills fake.members and the fake's values, then checks the
// computed state through summary(), the drop rules through drop(), or the drawn page through
// show_room() and the kit's item lookups. The default is a lobby with four player seats, no
// spectators, no chat and a verified game.
struct Room : ::testing::Test {
    PageKit kit{ImVec2(1280, 880)};
    FakeNetplay fake;
    // Members are initialised in declaration order, so fake has to stay above model, which is
    // built from it.
    ModelPtr model = fake_netplay_model(fake);
    // A reference to the launcher's own state, not a copy: tests set requests through it and read
    // back the match settings the room code wrote.
    LauncherNetplayState &st = launcher_netplay_state();

    Room()
    {
        static_cast<void>(room_reset_hooked);
        fake.in_lobby_value = 1;
        fake.seats_online = 4;
        spectator_count = 0;
        spectator_first = 0;
        swap_name.clear();
        swap_seat = 0;
        // Derived from the count, so a test turns the spectator table on by setting
        // spectator_count alone.
        fake.table.spectators_on = [](void *) { return spectator_count > 0 ? 1 : 0; };
        fake.table.spectator_seat_count = [](void *) { return spectator_count; };
        fake.table.first_spectator_seat = [](void *, int) { return spectator_first; };
        fake.table.incoming_swap = [](void *, char *name, int *seat) {
            if (swap_name.empty())
                return 0;
            snprintf(name, 64, "%s", swap_name.c_str());
            *seat = swap_seat;
            return 1;
        };
        // Without these three callbacks the room has no chat. SidePanelChat puts them back to test
        // the other case.
        fake.table.lobby_chat_count = nullptr;
        fake.table.lobby_chat_line = nullptr;
        fake.table.lobby_chat_send = nullptr;
        // A chosen and verified game keeps the Game ROM needed modal out of the way. The test of
        // that modal clears content_chosen again.
        model->content_chosen = 1;
        snprintf(model->content_path, sizeof model->content_path, "%s", "/tmp/game.nes");
        snprintf(model->content_size_text, sizeof model->content_size_text, "%s", "0.04 MB");
        model->content_status = LAUNCHER_CONTENT_VERIFIED;
    }

    // Computed afresh on each call, so it reflects the members and callbacks as they are at that
    // moment.
    LauncherNetplayRoomSummary summary()
    {
        LauncherNetplayRoomSummary room;
        launcher_netplay_room_summary(model.get(), &fake.table, &room);
        return room;
    }

    // The page reads the table again while drawing, so after this call a change to the fake needs
    // only another kit.frame to show up.
    void show_room()
    {
        kit.show(draw_lobby_room, model.get());
        kit.frame(2);
    }

    // Calls the drop handler directly, without a mouse. The payload is the source seat as an int;
    // size is passed separately so a test can claim a wrong one, and the 8 byte buffer covers the
    // largest size used.
    void drop(int from, int to, int size = 4)
    {
        const LauncherNetplayRoomSummary room = summary();
        unsigned char payload[8] = {0};
        memcpy(payload, &from, sizeof from);
        netplay_room_drop(model.get(), &fake.table, room, payload, size, to);
    }
};

TEST_F(Room, SeatsOutsideBothRangesAppearNowhere)
{
    spectator_count = 1;
    spectator_first = 5;
    // Player seats are 1 to 4 and the one spectator seat is 5. Seat 6 lies just past the
    // spectators, while 0 and 9 lie outside both ranges, so Dan, Eve and Fay must be dropped.
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob"), member(5, "Cid"),
                    member(6, "Dan"),       member(0, "Eve"), member(9, "Fay")};
    const LauncherNetplayRoomSummary room = summary();
    EXPECT_EQ(room.player_seats, 4);
    EXPECT_EQ(room.spectator_seats, 1);
    // Counts player seats only: Ann and Bob. Cid is in the spectator table and does not add to it.
    EXPECT_EQ(room.seated, 2);
    EXPECT_EQ(room.spectator_taken[0], 1);
    EXPECT_STREQ(room.spectators[0].name, "Cid");
    show_room();
    for (const char *name : {"Ann", "Bob", "Cid"})
        EXPECT_NE(kit.find(name), nullptr) << name;
    for (const char *name : {"Dan", "Eve", "Fay"})
        EXPECT_EQ(kit.find(name), nullptr) << name;
    EXPECT_NE(kit.find("  2 / 4 seated"), nullptr);
    // Four player seats less two taken leaves two open slots. The single spectator seat is taken,
    // so no open seat is drawn there.
    EXPECT_EQ(kit.count("Open slot"), 2);
    EXPECT_EQ(kit.count("Open seat"), 0);
}

TEST_F(Room, LinkedConsolesWithAnEmptyConsoleB)
{
    const char *empty_b = "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.";
    fake.lobby_type_value = 1;
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob")};
    show_room();
    EXPECT_NE(kit.find("VOV-Idad lobby"), nullptr);
    EXPECT_NE(kit.find(empty_b), nullptr);
    // One player in seat 4 is enough to make console B occupied, so the note goes on the next
    // frame.
    fake.members.push_back(member(4, "Cid"));
    kit.frame(1);
    EXPECT_EQ(kit.find(empty_b), nullptr);
    // A standard lobby has one table.
    fake.lobby_type_value = 0;
    kit.frame(1);
    EXPECT_EQ(kit.find("VOV-Idad lobby"), nullptr);
}

TEST_F(Room, HostMovesAndItsRefusals)
{
    fake.is_host_value = 1;
    spectator_count = 2;
    spectator_first = 5;
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob")};
    // A host's drop onto an empty seat is sent at once as a move, with no request to anyone.
    drop(2, 3);
    EXPECT_EQ(fake.count("move_member 2 3"), 1);
    EXPECT_STREQ(model->lobby_status, "");
    // A result other than 0 is a refusal. Spectator seats are named from their own start: seat 6
    // with the first at 5 is 6 - 5 + 1, hence S2.
    fake.move_results = {1};
    drop(2, 6);
    EXPECT_STREQ(model->lobby_status, "Could not move Bob to S2.");
    // The host's own row into the spectator table asks the table first.
    fake.calls.clear();
    // An answer of 0 from the check stops the move before it reaches the table, so only the status
    // line changes.
    fake.table.host_spectator_check = [](void *) { return 0; };
    drop(1, 5);
    EXPECT_STREQ(model->lobby_status, "This room cannot run the match with the host in the spectator table.");
    EXPECT_EQ(fake.count("move_member"), 0);
    drop(1, 4); // within the player seats: no check
    EXPECT_EQ(fake.count("move_member 1 4"), 1);

    // A payload of any other size does nothing.
    fake.calls.clear();
    model->lobby_status[0] = 0;
    // The bytes still hold a valid seat 2 in both calls; the size alone makes the handler ignore
    // them, with neither a move nor a message.
    drop(2, 3, 3);
    drop(2, 3, 8);
    EXPECT_EQ(fake.count("move_member"), 0);
    EXPECT_STREQ(model->lobby_status, "");
}

TEST_F(Room, GuestRequestsAndTheirRefusals)
{
    // The local player is now Bob, a guest. Guests cannot move anyone directly: a drop onto an
    // empty seat becomes a seat request, and one onto a taken seat becomes a swap request.
    fake.members = {member(1, "Ann", 1), member(2, "Bob", 0, 1), member(3, "Cid")};
    drop(2, 4);
    EXPECT_EQ(fake.count("request_seat 4"), 1);
    EXPECT_STREQ(model->lobby_status, "");
    // This replacement refuses without logging, so from here on the status line is what shows the
    // outcome.
    fake.table.request_seat = [](void *, int) { return 1; };
    drop(2, 4);
    EXPECT_STREQ(model->lobby_status, "Could not move to P4 (seat refused by the host).");
    // A table without the callback is reported exactly like a refusal. The status is cleared first
    // so that the line must be written anew.
    fake.table.request_seat = nullptr;
    model->lobby_status[0] = 0;
    drop(2, 4);
    EXPECT_STREQ(model->lobby_status, "Could not move to P4 (seat refused by the host).");

    drop(2, 3);
    EXPECT_EQ(fake.count("request_swap 3"), 1);
    fake.table.request_swap = [](void *, int) { return 1; };
    drop(2, 3);
    EXPECT_STREQ(model->lobby_status, "Could not ask Cid to swap seats.");
    // When swaps cannot be requested at all, a taken seat is simply reported as taken, whoever
    // sits there.
    fake.table.request_swap = nullptr;
    drop(2, 1);
    EXPECT_STREQ(model->lobby_status, "P1 is taken.");
    // Somebody else's row is not the guest's to move.
    fake.calls.clear();
    // A second fake supplies the original request_seat callback, which was replaced and then
    // nulled above. With it back in place, a count of 0 means that no request was made, not that
    // none could be.
    FakeNetplay plain;
    fake.table.request_seat = plain.table.request_seat;
    drop(3, 4);
    EXPECT_EQ(fake.count("request_seat"), 0);
}

TEST_F(Room, DraggingARowMovesThePlayer)
{
    fake.is_host_value = 1;
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob")};
    show_room();
    // Lookup indexes count from 0: handle 1 belongs to the second row, Bob's, and drop target 2 is
    // the third row, seat P3.
    const PageItem *bob = kit.find("##member_drag_handle", 1);
    const PageItem *p3 = kit.find("##member_row_drop", 2);
    ASSERT_TRUE(bob && p3);
    // Both centres are copied before any input, so the drag does not read the items again after
    // more frames have been drawn.
    const ImVec2 from = bob->centre(), to = p3->centre();
    kit.move(from);
    // Input events are queued and take effect in a following frame. The frames here let the handle
    // become active before the mouse moves.
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    kit.frame(2);
    // A short first move with the button down gets past ImGui's drag threshold while still near
    // the handle, so the drag has begun before the mouse reaches the target.
    kit.move(ImVec2(from.x + 4, from.y + 10));
    kit.move(to);
    // The drop is delivered on release over the target, so frames must run before the call log is
    // read.
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    kit.frame(2);
    EXPECT_EQ(fake.count("move_member 2 3"), 1);
}

TEST_F(Room, KeepMySeatDeclinesForThirtySeconds)
{
    fake.members = {member(1, "Ann", 1), member(2, "Bob", 0, 1)};
    swap_name = "Ann";
    swap_seat = 1;
    show_room();
    EXPECT_NE(kit.find("Ann wants to swap seats with you."), nullptr);
    EXPECT_NE(kit.find("They are in P1; you would move there."), nullptr);
    ASSERT_TRUE(kit.click("Keep my seat"));
    // At least one, not exactly one: the fake's request stays waiting, so it is answered again in
    // later frames of the window.
    EXPECT_GE(fake.count("answer_swap 0"), 1);
    EXPECT_NE(kit.find("Declining seat requests for another 30 s."), nullptr);
    EXPECT_EQ(kit.find("Ann wants to swap seats with you."), nullptr);
    // Requests inside the window are declined without the modal.
    EXPECT_GT(fake.count("answer_swap 0"), 1);
    // The countdown follows the kit's clock: 30 s less 10 s leaves the 20 s shown. Declining sends
    // answer_swap 0, and answer_swap 1 must not appear at any point.
    kit.wait(10);
    EXPECT_NE(kit.find("Declining seat requests for another 20 s."), nullptr);
    EXPECT_EQ(fake.count("answer_swap 1"), 0);
    // In total 30.5 s have passed, just beyond the window. The request that is still waiting then
    // brings the modal back.
    kit.wait(20.5f);
    EXPECT_EQ(kit.find_prefix("Declining seat requests"), nullptr);
    EXPECT_NE(kit.find("Ann wants to swap seats with you."), nullptr);
}

TEST_F(Room, GameRomNeededOpensOnceUntilTheGuestLeaves)
{
    fake.members = {member(1, "Ann", 1), member(2, "Bob", 0, 1, 0)};
    model->content_chosen = 0;
    show_room();
    EXPECT_NE(kit.find("Later"), nullptr);
    ASSERT_TRUE(kit.click("Later"));
    // Further frames show that Later is remembered and the modal does not reopen while the guest
    // stays in the room.
    kit.frame(5);
    EXPECT_EQ(kit.find("Later"), nullptr);
    // The bar offers the picker instead of PLAY.
    kit.show([](LauncherModel *m, const LauncherTheme &th) { draw_lobby_footer(m, th, 0, 800, 1200); }, model.get());
    kit.frame(2);
    EXPECT_NE(kit.find("##lobby_select_rom"), nullptr);
    // Leaving the room and coming back brings it again.
    show_room();
    // Drawing another page and coming back is not leaving: the dismissal still holds. It is
    // forgotten only once the room has been drawn with in_lobby at 0, which is why frames run
    // between the two changes below.
    EXPECT_EQ(kit.find("Later"), nullptr);
    fake.in_lobby_value = 0;
    kit.frame(2);
    EXPECT_NE(kit.find("Leaving lobby\xE2\x80\xA6"), nullptr);
    fake.in_lobby_value = 1;
    kit.frame(2);
    EXPECT_NE(kit.find("Later"), nullptr);
    // A verified copy closes it.
    model->content_chosen = 1;
    kit.frame(2);
    EXPECT_EQ(kit.find("Later"), nullptr);
}

// ---------------------------------------------------------------------------
// Room bar and Lobby Settings

TEST_F(Room, PlayDisabledReasonsInOrder)
{
    // Every block is active at the start. Clearing them one by one shows the order of priority,
    // since each reason can appear only when those before it are gone.
    LauncherNetplayRoomSummary room{};
    room.seated = 1;
    room.local_cannot_play = 1;
    room.local_files = 1;
    room.not_ready = 1;
    room.need_files = 1;
    const char *reasons[] = {
        "Waiting for another player to join",
        "Select your copy of the game first",
        "Select the files this lobby's mods need first",
        "Waiting for every player to be ready (their copy of the game, or this lobby's mods)",
        "Waiting for every player to select the files this lobby's mods need",
    };
    // The three arrays run in parallel: setting fields[i] to cleared[i] lifts reasons[i]. The
    // first is cleared to 2 because seated is a count that needs two players; the others block
    // while they are not 0.
    int *fields[] = {&room.seated, &room.local_cannot_play, &room.local_files, &room.not_ready, &room.need_files};
    const int cleared[] = {2, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(netplay_room_play_blocked(room), reasons[i]);
        *fields[i] = cleared[i];
    }
    EXPECT_EQ(netplay_room_play_blocked(room), nullptr);
}

TEST_F(Room, BarForHostAndGuest)
{
    auto bar = [](LauncherModel *m, const LauncherTheme &th) { draw_lobby_footer(m, th, 0, 800, 1200); };
    fake.is_host_value = 1;
    // Bob is not ready, which alone keeps PLAY disabled. Setting his ready flag enables it on the
    // next frame.
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob", 0, 0, 0, 70)};
    kit.show(bar, model.get());
    kit.frame(2);
    ASSERT_NE(kit.find("##lobby_play"), nullptr);
    EXPECT_TRUE(kit.find("##lobby_play")->disabled);
    EXPECT_NE(kit.find("Settings"), nullptr);
    fake.members[1].ready = 1;
    kit.frame(1);
    EXPECT_FALSE(kit.find("##lobby_play")->disabled);
    ASSERT_TRUE(kit.click("##lobby_play"));
    EXPECT_EQ(fake.count("start_match"), 1);
    EXPECT_EQ(fake.count("set_input_delay 6"), 1); // delay-sync: ceil(70 / 33) + 3
    ASSERT_TRUE(kit.click("Settings"));
    EXPECT_EQ(st.requests.room_settings, 1);

    // A guest with a verified copy waits for the host.
    fake.is_host_value = 0;
    // Turning the local player into a guest takes both changes: the table's host value and the
    // is_self flag moving from Ann to Bob.
    fake.members = {member(1, "Ann", 1), member(2, "Bob", 0, 1)};
    kit.frame(1);
    EXPECT_EQ(kit.find("##lobby_play"), nullptr);
    EXPECT_NE(kit.find("Room Info"), nullptr);
    EXPECT_NE(kit.find("Waiting for the host to start\xE2\x80\xA6"), nullptr);

    // Leave Lobby: the table is told and the lobby list comes back.
    st.in_lan_room = 1;
    model->page = 7;
    ASSERT_TRUE(kit.click("Leave Lobby"));
    EXPECT_EQ(fake.count("leave_lobby"), 1);
    EXPECT_EQ(model->page, 3);
    EXPECT_EQ(st.in_lan_room, 0);
    EXPECT_EQ(st.requests.room_settings, 0);
}

TEST_F(Room, PlaySetsAutomaticDelayAndPrediction)
{
    fake.is_host_value = 1;
    LauncherNetplayMatchSettings &ms = st.match_settings;
    // Delay-sync uses ceil(latency / 33) + 3: 100 ms gives 4 + 3 = 7 and 560 ms gives 17 + 3 = 20,
    // while 0 ms gives 4, not 3. Rollback differs: 49 ms gives 4. Automatic prediction is the
    // delay plus 4, so a delay of 10 gives 14 and a manual delay of 3 gives 7.
    struct Case {
        int latency, rollback, manual_delay, manual_prediction, delay, prediction;
    } cases[] = {
        {49, 1, 0, 0, 4, 8},   {200, 1, 0, 0, 10, 14}, {0, 0, 0, 0, 4, 3},    {100, 0, 0, 0, 7, 3},
        {560, 0, 0, 0, 20, 3}, {200, 1, 1, 0, 3, 7},   {200, 1, 0, 1, 10, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latency << " ms, rollback " << c.rollback);
        // Only Bob's latency may count. The local player's 500 ms and Cid's -1 are there to be
        // ignored; 500 would push the small cases far above their expected delay.
        fake.members = {member(1, "Ann", 1, 1, 1, 500), member(2, "Bob", 0, 0, 1, c.latency),
                        member(3, "Cid", 0, 0, 1, -1)};
        ms.rollback = (uint8_t)c.rollback;
        ms.manual_delay = (uint8_t)c.manual_delay;
        ms.manual_prediction = (uint8_t)c.manual_prediction;
        // Both start at 3, so a value that PLAY must leave alone, because it is manual or because
        // rollback is off, is still 3 afterwards.
        ms.input_delay = 3;
        ms.input_prediction = 3;
        fake.calls.clear();
        netplay_room_start(model.get(), &fake.table, summary());
        EXPECT_EQ(ms.input_delay, c.delay);
        EXPECT_EQ(ms.input_prediction, c.prediction);
        // A manual delay is not sent again on start. Prediction is sent only when rollback is on
        // and its value is automatic.
        EXPECT_EQ(fake.count("set_input_delay"), c.manual_delay ? 0 : 1);
        EXPECT_EQ(fake.count("set_input_prediction"), c.rollback && !c.manual_prediction ? 1 : 0);
        EXPECT_EQ(fake.count("set_rollback " + std::to_string(c.rollback)), 1);
        EXPECT_EQ(fake.count("set_start_option 1"), 1);
        EXPECT_STREQ(model->lobby_status, "Starting match\xE2\x80\xA6");
    }

    // A refused start leaves its line; a waiting launch starts at once.
    fake.start_results = {1};
    netplay_room_start(model.get(), &fake.table, summary());
    EXPECT_STREQ(model->lobby_status, "Could not start lobby (need at least two players, or server rejected start).");
    // With a valid launch already pending, start goes straight to the play action and clears the
    // refusal left by the call before.
    fake.launch_pending_value = 1;
    fake.launch.valid = 1;
    netplay_room_start(model.get(), &fake.table, summary());
    EXPECT_EQ(model->action, LAUNCHER_ACTION_PLAY);
    EXPECT_STREQ(model->lobby_status, "");
}

TEST_F(Room, GuestsSeeTheHostsSettingsDisabled)
{
    fake.members = {member(1, "Ann", 1), member(2, "Bob", 0, 1)};
    fake.input_delay_value = 9;
    // Setting the request is what a click on the Settings button does, so the dialog opens without
    // the room bar being drawn.
    st.requests.room_settings = 1;
    show_room();
    EXPECT_NE(kit.find(" (set by the host)"), nullptr);
    ASSERT_NE(kit.find("##manual_input_delay"), nullptr);
    EXPECT_TRUE(kit.find("##manual_input_delay")->disabled);
    EXPECT_TRUE(kit.find("##lobby_input_delay")->disabled);
    EXPECT_EQ(st.match_settings.input_delay, 9);
    // Guests follow the table every frame.
    fake.input_delay_value = 25;
    // The table's value is limited on its way in: 25 becomes 20, the largest delay accepted, while
    // the earlier 9 passed unchanged.
    kit.frame(1);
    EXPECT_EQ(st.match_settings.input_delay, 20);
}

TEST_F(Room, HostTypesClampedValues)
{
    fake.is_host_value = 1;
    fake.rollback_value = 1;
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob")};
    st.requests.room_settings = 1;
    show_room();
    EXPECT_EQ(kit.find(" (set by the host)"), nullptr);
    // Both values are switched to manual before typing. While automatic, they would be computed
    // again when the match starts.
    ASSERT_TRUE(kit.click("##manual_input_delay"));
    ASSERT_TRUE(kit.click("##manual_input_prediction"));
    EXPECT_EQ(st.match_settings.manual_delay, 1);
    EXPECT_EQ(st.match_settings.manual_prediction, 1);
    // Each entry names the input, the text typed, the call expected in the fake's log and the
    // setting that must hold the result. 25 is cut to the maximum delay of 20, and 1 is raised to
    // the minimum prediction of 2.
    struct Field {
        const char *id, *typed, *log;
        int *stored, want;
    } fields[] = {{"##lobby_input_delay", "25", "set_input_delay 20", &st.match_settings.input_delay, 20},
                  {"##lobby_input_prediction", "1", "set_input_prediction 2", &st.match_settings.input_prediction, 2}};
    for (const Field &f : fields) {
        SCOPED_TRACE(f.id);
        ASSERT_TRUE(kit.click(f.id));
        // The caret goes to the end and three backspaces empty the field, enough for the one or
        // two digits of a valid value. Otherwise the typed digits would join the old ones.
        kit.key(ImGuiKey_End);
        for (int i = 0; i < 3; ++i)
            kit.key(ImGuiKey_Backspace);
        kit.text(f.typed);
        // Enter commits the text. The limited value must reach both the stored setting and the
        // table, so the two cannot differ.
        kit.key(ImGuiKey_Enter);
        EXPECT_EQ(*f.stored, f.want);
        EXPECT_GE(fake.count(f.log), 1);
    }
    // The host's edits are not overwritten by the table.
    fake.input_delay_value = 5;
    // A guest would take over the 5 here. The host's own setting is the source, so it stays at the
    // 20 typed before.
    kit.frame(2);
    EXPECT_EQ(st.match_settings.input_delay, 20);
}

TEST_F(Room, LanEndpointWithoutAPort)
{
    fake.members = {member(1, "Ann", 1), member(2, "Bob", 0, 1)};
    // Without this callback the table cannot report a lobby, so the LAN flag alone has to keep the
    // room page up.
    fake.table.in_lobby = nullptr;
    st.in_lan_room = 1;
    snprintf(st.lan_host_endpoint, sizeof st.lan_host_endpoint, "%s", "192.168.1.20");
    st.requests.room_settings = 1;
    show_room();
    EXPECT_NE(kit.find("LAN IP Address"), nullptr);
    EXPECT_NE(kit.find("##lobby_port"), nullptr);
    // The endpoint has no port, so the default 7777 is shown next to the bare address.
    EXPECT_NE(kit.find("7777"), nullptr);
    EXPECT_NE(kit.find("192.168.1.20"), nullptr);
    EXPECT_NE(kit.find("Unavailable"), nullptr);

    // The address and port are split again from the endpoint on each draw, so the new text shows
    // after one frame.
    snprintf(st.lan_host_endpoint, sizeof st.lan_host_endpoint, "%s", "10.0.0.2:7790");
    kit.frame(1);
    EXPECT_NE(kit.find("7790"), nullptr);
    EXPECT_NE(kit.find("10.0.0.2"), nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Golden: launcher-shell-run --lobby-room (a host with four seats and one
// spectator) in a private 1920x1080 X server. Renew with
//   LAUNCHER_GOLDEN_UPDATE=1 build/default/bin/test_launcher_online --gtest_filter='*Golden*'

#include "golden_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

// Adds nothing to its base; it gives the test a suite name of its own, which the *Golden* filter
// matches.
class NetplayRoomGolden : public LauncherGoldenRun
{
};

TEST_F(NetplayRoomGolden, HostRoomWithASpectator)
{
    const fs::path rom = dir / "game.nes";
    {
        // The inner scope closes the stream, so the whole file is written before the launcher is
        // started. 6 + 10 bytes make up the 16 byte header, and 16384 filler bytes follow. The
        // contents are fixed so that each run shows the same game details.
        std::ofstream f(rom, std::ios::binary);
        const std::string data = std::string("NES\x1A\x01\x01", 6) + std::string(10, '\0') + std::string(16384, 'k');
        f << data;
    }
    // Settings live in the test's own directory, so a user's configuration cannot change the
    // picture.
    fs::create_directory(dir / "cfg");
    const fs::path shot = dir / "netplay_room_host.png";
    std::string err;
    // The script waits, takes the shot and quits. The exit status is asserted first, because after
    // a failed run there may be no picture to compare.
    const int status =
        run({"nes", "--lobby-room", "--rom", rom.string(), "--settings", (dir / "cfg" / "config.ini").string()},
            "wait:3;shot:" + shot.string() + ";quit", err);
    ASSERT_EQ(status, 0) << err;
    // An empty string means that the pictures match; any other text describes the difference and
    // is printed by the failure.
    EXPECT_EQ(golden_compare(shot.string(), "netplay_room_host"), "");
}

} // namespace

// ---------------------------------------------------------------------------
// Mods in the room

#include "fake_mod_provider.h"

namespace
{

TEST_F(Room, ModFileNamesAndMemberStates)
{
    FakeModProvider mods;
    // The last argument marks a resource as required, so the optional pack must not be listed. The
    // second feature has a resource with another id but the same display name, to test that names
    // are not repeated.
    FakeModFeature &f = mods.add_feature("pk", "hd", "HD sprites");
    FakeModProvider::add_resource(f, "rom2", "Second ROM", true);
    FakeModProvider::add_resource(f, "opt", "Optional pack", false);
    FakeModProvider::add_resource(f, "rom3", "Third ROM", true);
    FakeModFeature &g = mods.add_feature("pk", "sfx", "Sound");
    FakeModProvider::add_resource(g, "rom2b", "Second ROM", true);
    model->mod_provider = mods.get();
    // Names of required resources are joined in order, each once. Empty entries between semicolons
    // are skipped, an unknown feature shows the part after its slash, and an entry without a slash
    // adds nothing.
    struct Case {
        const char *list, *want;
    } cases[] = {
        {"pk/hd", "Second ROM, Third ROM"},
        {";pk/hd;;pk/sfx;", "Second ROM, Third ROM"},
        {"pk/none", "none"},
        {"plain;pk/none;pk/none", "none"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(launcher_mod_list_display_names(model.get(), c.list), c.want) << c.list;

    // Bob lacks mods while Cid has them but lacks a file they need. The two states are separate:
    // only Cid counts in need_files, and his feature list is shown through the same display names
    // as above.
    LauncherNetplayMember needs_mods = member(2, "Bob");
    needs_mods.mods_used = 1;
    needs_mods.mods_missing = 2;
    LauncherNetplayMember needs_files = member(3, "Cid");
    needs_files.mods_used = 1;
    needs_files.mod_files_missing = 1;
    snprintf(needs_files.mod_files, sizeof needs_files.mod_files, "%s", "pk/hd");
    fake.members = {member(1, "Ann", 1, 1), needs_mods, needs_files};
    const LauncherNetplayRoomSummary room = summary();
    EXPECT_EQ(room.need_files, 1);
    EXPECT_STREQ(room.need_files_text, "Cid (Second ROM, Third ROM)");
    show_room();
    EXPECT_NE(kit.find("Needs mods"), nullptr);
    EXPECT_NE(kit.find("Needs files"), nullptr);
}

} // namespace

namespace
{

TEST_F(Room, PsxBiosLine)
{
    const char *note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    model->profile = launcher_profile_by_id("psx");
    // The host's choice of OpenBIOS wins even when everybody has a dump. Otherwise one member
    // without a dump is enough to fall back to OpenBIOS, and that line has a colour of its own.
    struct Case {
        int host_open, guest_dump;
        std::string want;
        int colour;
    } cases[] = {
        {1, 1, std::string("Host has selected OpenBIOS for this session.") + note, 13},
        {0, 1, std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") + note, 13},
        {0, 0, std::string("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.") + note,
         14},
    };
    for (const Case &c : cases) {
        LauncherNetplayMember host = member(1, "Ann", 1, 1), guest = member(2, "Bob");
        // Marks both members as having reported their BIOS. The last step uses members without
        // this flag and expects no line at all.
        host.bios_info = guest.bios_info = 1;
        host.bios_dump = 1;
        host.bios_open = c.host_open;
        guest.bios_dump = c.guest_dump;
        fake.members = {host, guest};
        show_room();
        const PageItem *line = kit.find(c.want.c_str());
        ASSERT_NE(line, nullptr) << c.want;
        const float *want = kit.theme.colors[c.colour];
        EXPECT_EQ(line->text_colour.x, want[0]);
        EXPECT_EQ(line->text_colour.y, want[1]);
    }
    // Nothing reported: no line.
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob")};
    kit.frame(1);
    EXPECT_EQ(kit.find_prefix("Host has selected"), nullptr);
    EXPECT_EQ(kit.find_prefix("1 or more users"), nullptr);
}

// psx memory cards: the local card state every frame, P2's card line and
// the card icon's clicks for the host and for P2 itself.
TEST_F(Room, PsxMemoryCards)
{
    const std::string line = "P2 (Bob) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.";
    LauncherNetplayMember host = member(1, "Ann", 1, 1), guest = member(2, "Bob");
    // All three flags are set so that Bob has a card to bring; the tests below then vary who
    // allows it and who withdraws it.
    guest.card_capable = guest.card_slot1 = guest.card_offered = 1;
    fake.members = {host, guest};
    fake.is_host_value = 1;

    // Not the psx profile: nothing of it.
    show_room();
    EXPECT_EQ(fake.count_prefix("set_local_memcard"), 0);
    EXPECT_EQ(kit.find("##p2_memcard"), nullptr);

    model->profile = launcher_profile_by_id("psx");
    // Drops the calls of earlier frames, so that two frames must give exactly two reports. No card
    // is enabled yet, hence the 0.
    fake.calls.clear();
    kit.frame(2);
    EXPECT_EQ(fake.count("set_local_memcard 0"), 2);
    EXPECT_EQ(kit.count(line.c_str()), 1);
    // A card is enabled and given a path before the next frame, whose single report changes to 1.
    model->settings.memcard_enabled[0] = 1;
    snprintf(model->settings.memcard_path[0], sizeof model->settings.memcard_path[0], "%s", "/tmp/a.mcd");
    kit.frame(1);
    EXPECT_EQ(fake.count("set_local_memcard 1"), 1);

    // The host turns guest cards off from P2's icon; the line goes. (The
    // psx profile has no ROM chosen: "Game ROM needed" is put off first.)
    ASSERT_TRUE(kit.click("Later"));
    ASSERT_TRUE(kit.click("##p2_memcard"));
    // The click turns the setting off in the fake, and the page reads it back, so P2's line is
    // gone without any change to the members.
    EXPECT_EQ(fake.count("set_guest_memcards_allowed 0"), 1);
    EXPECT_EQ(kit.count(line.c_str()), 0);
    // A provider that cannot be asked counts as allowing them.
    fake.table.guest_memcards_allowed = nullptr;
    kit.frame(1);
    EXPECT_EQ(kit.count(line.c_str()), 1);

    // P2 itself withdraws its card; a guest never changes the host's setting.
    fake.is_host_value = 0;
    // host and guest are local copies, so the new is_self flags count only once the member list is
    // assigned again.
    host.is_self = 0;
    guest.is_self = 1;
    fake.members = {host, guest};
    fake.calls.clear();
    // The same icon now acts for the card's owner: it withdraws the offer and must leave the
    // host's room setting alone.
    ASSERT_TRUE(kit.click("##p2_memcard"));
    EXPECT_EQ(fake.count("offer_memcard 0"), 1);
    EXPECT_EQ(fake.count_prefix("set_guest_memcards_allowed"), 0);
}

} // namespace

namespace
{

TEST_F(Room, SidePanelChat)
{
    fake.members = {member(1, "Ann", 1, 1), member(2, "Bob")};
    show_room();
    EXPECT_NE(kit.find("This build does not have lobby chat."), nullptr);
    // The fixture removed the chat callbacks, so a second fake supplies the originals. The panel
    // looks at them while drawing, so chat appears in the room that is already open.
    FakeNetplay full;
    fake.table.lobby_chat_count = full.table.lobby_chat_count;
    fake.table.lobby_chat_line = full.table.lobby_chat_line;
    fake.table.lobby_chat_send = full.table.lobby_chat_send;
    kit.frame(2);
    EXPECT_EQ(kit.find("This build does not have lobby chat."), nullptr);
    // No line has been sent yet, so the empty chat shows its invitation.
    EXPECT_NE(kit.find("Say hello \xE2\x80\x94 everyone in the room sees this."), nullptr);
}

} // namespace
