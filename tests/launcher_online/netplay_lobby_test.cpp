// The lobby screens and the Host Lobby form over the fake table: the
// chooser, the lobby list, joining (listed, locked, direct) and hosting.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fake_netplay.h"
#include "netplay_moderation.h"
#include "netplay_ports.h"
#include "shell_seams.h"

namespace
{

// Every netplay screen of the frame: the page, then the modals.
void netplay_screens(LauncherModel *model, const LauncherTheme &theme)
{
    // A page without a case, such as the dashboard, draws nothing here, yet the modals below still
    // run, so a pending request can show its modal over any page.
    switch (model->page) {
    case LAUNCHER_PAGE_LOBBY_LIST: draw_lobby_browser(model, theme); break;
    case LAUNCHER_PAGE_NETPLAY_CHOOSER: draw_netplay_chooser(model, theme); break;
    case LAUNCHER_PAGE_SIGN_IN: draw_sign_in_page(model, theme); break;
    default: break;
    }
    // The modals come after the page, so their items follow the page's in the kit's list. That
    // order is what lets a test pick the modal's button with an index: with one lobby row, "Join"
    // 0 is the row's and "Join" 1 the modal's.
    draw_network_settings_modal(model, theme);
    draw_host_lobby_modal(model, theme);
    draw_join_lobby_modal(model, theme);
    draw_join_direct_modal(model, theme);
}

// A UDP port held for the test's life.
struct HeldPort {
    int fd = -1;
    int port = 0;
    // With the default 0 the kernel picks a free port, and getsockname reads back which one. If
    // the socket or the bind fails, port stays 0, so a test has to check port before relying on
    // it.
    explicit HeldPort(int wanted = 0)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Binding to every local address makes a later plain bind of this port fail whichever IPv4
        // address it names.
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons((uint16_t)wanted);
        if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0)
            return;
        // getsockname reads n as the room available and overwrites it with the size used, so it
        // must be set first.
        socklen_t n = sizeof a;
        getsockname(fd, (sockaddr *)&a, &n);
        port = ntohs(a.sin_port);
    }
    ~HeldPort()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Members are built in declaration order, so the fake exists before the model made from it. st is
// a reference to the launcher's own netplay state: what a test writes there is what the screens
// read, and what the screens write is what the test checks.
struct LobbyScreens : ::testing::Test {
    TempDir dir;
    PageKit kit;
    FakeNetplay fake;
    ModelPtr model = fake_netplay_model(fake);
    LauncherNetplayState &st = launcher_netplay_state();
    char old_cwd[1024] = {};

    void SetUp() override
    {
        // The network settings file lives under the working folder.
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        // The old folder is recorded before this change, because TearDown has to return to it.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        // The temporary folder holds no moderation file, so this leaves an empty list and entries
        // set by another test cannot hide players here.
        moderation_load(dir.path.c_str());
        // ImGui's time advances with the frames drawn and not with the wall clock, so the fake's
        // time moves only as the kit draws.
        fake.clock = [] { return ImGui::GetTime(); };
        snprintf(model->settings.player_name, sizeof model->settings.player_name, "%s", "Bob");
        // The single local address. The hosting tests expect it as the lobby's endpoint, and the
        // settings test expects it as the preferred address.
        fake.addresses.push_back(FakeNetplay::address("10.0.0.2", "eth0"));
        kit.show(netplay_screens, model.get());
    }
    void TearDown() override
    {
        // The fixture's members are destroyed after TearDown, so the process has left the
        // temporary folder before dir goes away.
        EXPECT_EQ(chdir(old_cwd), 0);
    }
    void open_page(int page)
    {
        // The page changes before the frames are drawn, so items looked up afterwards belong to
        // the new page.
        launcher_page_set(model.get(), page);
        kit.frame(2);
    }
    void lan_list()
    {
        // Mode 1 is LAN and mode 2 is online. LAN needs no sign-in, while the list in online mode
        // sends a signed-out player to the sign-in page.
        st.mode = 1;
        open_page(LAUNCHER_PAGE_LOBBY_LIST);
    }
};

TEST_F(LobbyScreens, ChooserWithoutTable)
{
    model->netplay_on = 0;
    open_page(LAUNCHER_PAGE_NETPLAY_CHOOSER);
    ASSERT_EQ(kit.count("Online play is not available in this build."), 1);
    // Both chooser cards share one label, so the index tells them apart: 0 is LAN and 1 is Online.
    const PageItem *online = kit.find("##card", 1);
    ASSERT_NE(online, nullptr);
    EXPECT_TRUE(online->disabled);
    // The click is aimed at the card's position, and the unchanged page shows that a disabled card
    // ignores it.
    kit.click(online->centre());
    EXPECT_EQ(model->page, LAUNCHER_PAGE_NETPLAY_CHOOSER);
    // The LAN card still leads to the lobby list, which draws nothing.
    ASSERT_TRUE(kit.click("##card", 0));
    EXPECT_EQ(model->page, LAUNCHER_PAGE_LOBBY_LIST);
    EXPECT_EQ(st.mode, 1);
    kit.frame(2);
    EXPECT_EQ(kit.count("LOBBIES"), 0);
    // Neither page may reach the provider while netplay is off, so the fake must have recorded no
    // call at all.
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(LobbyScreens, DisplayComboOnlyWithMoreThanOneSize)
{
    static const char *const views[3] = {"Small", "Medium", "Large"};
    model->netplay_views = views;
    // Counts of 0 and 1 leave nothing to choose, so the combo must be absent on both pages; 3 must
    // show it on both.
    for (int count : {0, 1, 3}) {
        model->netplay_view_count = count;
        for (int page : {LAUNCHER_PAGE_NETPLAY_CHOOSER, LAUNCHER_PAGE_LOBBY_LIST}) {
            // LAN mode keeps the lobby list from redirecting to the sign-in page, where the combo
            // could not be found.
            st.mode = 1;
            open_page(page);
            EXPECT_EQ(kit.find("Your display##netplay_view") != nullptr, count > 1) << count << " " << page;
        }
    }
    // Picking a size stores its index.
    open_page(LAUNCHER_PAGE_NETPLAY_CHOOSER);
    ASSERT_TRUE(kit.click("Your display##netplay_view"));
    kit.frame(2);
    ASSERT_TRUE(kit.click("Large"));
    kit.frame(2);
    EXPECT_EQ(model->settings.view_mode, 2);
}

TEST_F(LobbyScreens, ChooserWaitsFiveSecondsForASavedSignIn)
{
    // The sign-in states used in these tests are 0 for signed out, 1 for a saved sign-in being
    // checked, 2 for signed in and 3 for failed.
    fake.sign_in_state_value = 1;
    open_page(LAUNCHER_PAGE_NETPLAY_CHOOSER);
    EXPECT_EQ(kit.count("Checking your saved sign-in\xE2\x80\xA6"), 2); // card body and the line below
    EXPECT_TRUE(kit.find("##card", 1)->disabled);
    // 4.5 seconds stays under the five-second limit with room for the frames already drawn; the
    // further 1.0 makes 5.5 and passes it.
    kit.wait(4.5f);
    EXPECT_TRUE(kit.find("##card", 1)->disabled);
    kit.wait(1.0f);
    EXPECT_FALSE(kit.find("##card", 1)->disabled);
    EXPECT_EQ(kit.count("Still checking your saved sign-in. Online play requires sign-in."), 1);
    // The state is still 1 here, so the card opens the sign-in page and not the lobby list.
    ASSERT_TRUE(kit.click("##card", 1));
    EXPECT_EQ(model->page, LAUNCHER_PAGE_SIGN_IN);
}

TEST_F(LobbyScreens, ChooserOnlineCardTexts)
{
    fake.sign_in_available_value = 0;
    open_page(LAUNCHER_PAGE_NETPLAY_CHOOSER);
    EXPECT_EQ(kit.count("Online play requires Discord sign-in. Sign-in is currently unavailable."), 1);
    // An unavailable sign-in changes the card's text but does not disable the card, unlike a build
    // without netplay.
    EXPECT_FALSE(kit.find("##card", 1)->disabled);

    // Signed in: the card goes straight to the lobby list.
    fake.sign_in_available_value = 1;
    fake.sign_in_state_value = 2;
    fake.account = "Ann";
    kit.frame(2);
    EXPECT_EQ(kit.count("Signed in as"), 1);
    EXPECT_EQ(kit.count("Ann"), 1);
    ASSERT_TRUE(kit.click("##card", 1));
    EXPECT_EQ(model->page, LAUNCHER_PAGE_LOBBY_LIST);
    EXPECT_EQ(st.mode, 2);

    // A failed sign-in names its error.
    fake.sign_in_state_value = 3;
    fake.sign_in_error_text = "Denied";
    open_page(LAUNCHER_PAGE_NETPLAY_CHOOSER);
    EXPECT_EQ(kit.count("Not signed in \xE2\x80\x94 Denied"), 1);
}

TEST_F(LobbyScreens, ListConnectsAndReportsAnUnreachableServer)
{
    st.mode = 2;
    fake.sign_in_state_value = 2;
    open_page(LAUNCHER_PAGE_LOBBY_LIST);
    // open_page draws two frames, yet connect is counted once: the attempt belongs to opening the
    // page, not to each frame.
    EXPECT_EQ(fake.count("connect"), 1);
    EXPECT_EQ(fake.count("enable_service 1"), 1);
    EXPECT_EQ(fake.count("enable_service_b 1"), 1);
    EXPECT_STREQ(model->lobby_status, "Could not reach lobby server.");
    EXPECT_EQ(kit.count("Could not reach lobby server."), 1);
    EXPECT_EQ(kit.count("No lobbies yet - host one."), 1);

    // Connected: the status clears; a second visit reconnects.
    launcher_netplay_status(model.get(), NETPLAY_CONNECTING);
    fake.connected = 1;
    kit.frame(2);
    // The connecting text set above must go away by itself once the provider reports a connection.
    EXPECT_STREQ(model->lobby_status, "");
    EXPECT_EQ(fake.last("set_browse_mode"), "set_browse_mode 2");
    open_page(LAUNCHER_PAGE_DASHBOARD);
    kit.frame();
    open_page(LAUNCHER_PAGE_LOBBY_LIST);
    // One refresh for the first visit and one for the return from the dashboard. The frames drawn
    // in between must not add more.
    EXPECT_EQ(fake.count("refresh_lobbies"), 2);

    // Online mode without a sign-in goes to SIGN IN.
    fake.sign_in_state_value = 0;
    // The page is already open when the sign-in is lost, so the check has to run while drawing and
    // not just on entry.
    kit.frame(2);
    EXPECT_EQ(model->page, LAUNCHER_PAGE_SIGN_IN);
}

TEST_F(LobbyScreens, JoinDirectPorts)
{
    lan_list();
    st.requests.join_direct = 1;
    snprintf(model->netplay_address, sizeof model->netplay_address, "%s", "10.0.0.9");
    // A port is accepted from 1 to 65535 and only if the whole text is a number. "77a" guards
    // against a parser that would stop at the letter and accept 77.
    struct Case {
        const char *port;
        bool enabled;
    } cases[] = {{"0", false}, {"65536", false}, {"77a", false}, {"", false}, {"65535", true}, {"1", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        snprintf(model->netplay_join_port, sizeof model->netplay_join_port, "%s", c.port);
        // The button's state comes from drawing, so the new text needs a frame before the button
        // is looked up.
        kit.frame(2);
        const PageItem *join = kit.find("Join Direct");
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(join->disabled, !c.enabled);
    }
    // The last case left the valid port "1" in the field, so the empty address alone must disable
    // the button.
    model->netplay_address[0] = 0;
    kit.frame(2);
    EXPECT_TRUE(kit.find("Join Direct")->disabled);
}

TEST_F(LobbyScreens, JoinDirectAnswers)
{
    lan_list();
    st.requests.join_direct = 1;
    snprintf(model->netplay_address, sizeof model->netplay_address, "%s", "10.0.0.9");
    snprintf(model->netplay_join_port, sizeof model->netplay_join_port, "%s", "7777");
    // The fake hands these out one per join: -2 is a wrong password, -3 no answer, 0 success, and
    // -9 stands for any other failure, which gets the general text.
    fake.join_results = {-2, -3, -9, 0};
    const char *texts[] = {"Incorrect password.",
                           "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                           "forwarded, and the firewall allows the game port.",
                           "Could not join (lobby full, already started, or game/version mismatch)."};
    kit.frame(2);
    for (const char *text : texts) {
        ASSERT_TRUE(kit.click("Join Direct"));
        EXPECT_STREQ(model->lobby_status, text);
        EXPECT_EQ(kit.count(text), 2) << text; // the list's status line and the modal's
        // A failed join leaves the form open, so the next pass can press the button again without
        // reopening it.
        EXPECT_EQ(st.requests.join_direct, 1);
    }
    ASSERT_TRUE(kit.click("Join Direct"));
    EXPECT_EQ(fake.count("join_lobby"), 4);
    // rfind with position 0 tests for a prefix. The lobby id is "lan:" plus the typed address and
    // port, the two spaces enclose the empty password, and the local port at the end is left
    // unchecked because it can vary.
    EXPECT_EQ(fake.last("join_lobby").rfind("join_lobby lan:10.0.0.9:7777  0.0.0.0:", 0), 0u)
        << fake.last("join_lobby");
    EXPECT_EQ(st.requests.join_direct, 0);
    EXPECT_EQ(st.in_lan_room, 1);
    // The endpoint is the lobby id without its "lan:" prefix.
    EXPECT_STREQ(st.lan_host_endpoint, "10.0.0.9:7777");
    EXPECT_STREQ(model->lobby_status, "");
    kit.frame(2);
    EXPECT_EQ(kit.find("Join Direct"), nullptr);
}

TEST_F(LobbyScreens, LockedRowAsksForThePassword)
{
    // The 2 is the row's maximum, which becomes the seat count at the end, and the last 1 locks
    // the lobby.
    fake.lobbies.push_back(FakeNetplay::lobby("abc", "Closed room", 1, 2, 1));
    lan_list();
    EXPECT_EQ(kit.count("Closed room  [locked]"), 1);
    const PageItem *row = kit.find("##lobby_row");
    ASSERT_NE(row, nullptr);
    kit.click(row->centre());
    kit.click(row->centre()); // a double-click
    // Opening a locked row only raises the password request. No join may reach the provider until
    // the modal is answered.
    EXPECT_EQ(st.requests.join_lobby, 1);
    EXPECT_EQ(fake.count("join_lobby"), 0);
    kit.frame(2);
    ASSERT_NE(kit.find("##join_lobby_password"), nullptr);

    snprintf(st.join_password, sizeof st.join_password, "%s", "wrong");
    // The first answer keeps the modal open with its error; the second closes it and clears the
    // status.
    fake.join_results = {-2, 0};
    ASSERT_TRUE(kit.click("Join", 1)); // the modal's, after the row's
    EXPECT_EQ(fake.count_prefix("join_lobby abc wrong 0.0.0.0:"), 1);
    EXPECT_EQ(kit.count("Incorrect password."), 2); // the list's status line and the modal's
    EXPECT_EQ(st.requests.join_lobby, 1);

    ASSERT_TRUE(kit.click("Join", 1));
    EXPECT_EQ(st.requests.join_lobby, 0);
    EXPECT_STREQ(model->lobby_status, "");
    // The list was opened in LAN mode, but "abc" has no "lan:" prefix, so the joined room does not
    // count as a LAN room.
    EXPECT_EQ(st.in_lan_room, 0);
    EXPECT_EQ(model->netplay_room_seats, 2);
}

TEST_F(LobbyScreens, JoinButtonJoinsAListedRow)
{
    // The maximum is 0 and the latency -1, meaning neither is known. The seat count and the dash
    // checked below come from these two values.
    fake.lobbies.push_back(FakeNetplay::lobby("lan:10.0.0.7:7777", "", 1, 0, 0, -1));
    fake.seats_lan = 3;
    lan_list();
    EXPECT_EQ(kit.count("Unnamed lobby"), 1);
    EXPECT_EQ(kit.count("\xE2\x80\x94"), 1); // no latency measured
    // The row is not locked, so its button joins at once with an empty password.
    ASSERT_TRUE(kit.click("Join"));
    EXPECT_EQ(fake.count_prefix("join_lobby lan:10.0.0.7:7777  0.0.0.0:"), 1);
    EXPECT_EQ(st.in_lan_room, 1);
    EXPECT_STREQ(st.lan_host_endpoint, "10.0.0.7:7777");
    EXPECT_EQ(model->netplay_room_seats, 3); // no maximum in the row: the LAN seat count

    // A vanished row and a failed join.
    fake.join_results = {-3};
    // The joined row is still the selected one, so this joins it again and takes the -3. The text
    // differs from the one the direct form shows for the same code.
    launcher_netplay_join_selected(model.get());
    EXPECT_STREQ(model->lobby_status,
                 "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    // The list has a single row, so index 4 stands for a selection whose row has gone, while -1
    // below means nothing is selected.
    model->netplay_selection = 4;
    launcher_netplay_join_selected(model.get());
    EXPECT_STREQ(model->lobby_status, "Selected lobby is no longer available.");
    model->netplay_selection = -1;
    launcher_netplay_join_selected(model.get());
    EXPECT_STREQ(model->lobby_status, "Select a lobby from the server list.");
}

TEST_F(LobbyScreens, PlayersOnlineFollowTheModerationList)
{
    st.mode = 2;
    fake.sign_in_state_value = 2;
    fake.connected = 1;
    // The third argument marks the player's own entry.
    fake.players = {FakeNetplay::player("Me", "acc-me", 1), FakeNetplay::player("Troll", "acc-troll"),
                    FakeNetplay::player("Quiet", "acc-quiet"), FakeNetplay::player("", "acc-anon")};
    moderation_set("acc-troll", "Troll", 2);
    moderation_set("acc-quiet", "Quiet", 1);
    // The player's own account is blocked too, to show that the own row stays visible even then.
    moderation_set("acc-me", "Me", 2);
    open_page(LAUNCHER_PAGE_LOBBY_LIST);
    EXPECT_EQ(kit.count("Troll"), 0);
    EXPECT_EQ(kit.count("Quiet"), 1);
    EXPECT_EQ(kit.count("(ignored)"), 1);
    EXPECT_EQ(kit.count("Me"), 1);
    EXPECT_EQ(kit.count("(you)"), 1);
    EXPECT_EQ(kit.count("Player"), 1); // a nameless player
    // Only blocked accounts are sent, in table order, so the ignored one is missing. The own
    // account is included although its row is still drawn.
    EXPECT_EQ(fake.blocked, "acc-troll;acc-me");
}

TEST_F(LobbyScreens, NetworkSettingsSaveAndCancel)
{
    lan_list();
    fake.url = "wss://old";
    st.requests.network_settings = 1;
    snprintf(st.lobby_url, sizeof st.lobby_url, "%s", "wss://typed");
    kit.frame(2);
    ASSERT_TRUE(kit.click("Cancel"));
    // Cancel replaces the typed text with the URL the provider holds, so the next opening does not
    // show an abandoned edit.
    EXPECT_STREQ(st.lobby_url, "wss://old");
    EXPECT_EQ(st.requests.network_settings, 0);

    st.requests.network_settings = 1;
    st.lobby_url[0] = 0;
    kit.frame(2);
    // An empty URL cannot be saved.
    EXPECT_TRUE(kit.find("Save")->disabled);
    snprintf(st.lobby_url, sizeof st.lobby_url, "%s", "wss://new");
    kit.frame(2);
    ASSERT_TRUE(kit.click("Save"));
    EXPECT_EQ(fake.last("set_lobby_url"), "set_lobby_url wss://new");
    EXPECT_EQ(st.requests.network_settings, 0);
    NetplayNetworkSettings file{};
    // The reader returns one bit for each field it found, so the URL's bit is tested alone. The
    // path is relative and resolves inside the temporary folder.
    EXPECT_NE(netplay_network_settings_read(NETPLAY_NETWORK_SETTINGS_PATH, &file) & NETPLAY_SETTINGS_URL, 0);
    EXPECT_STREQ(file.lobby_url, "wss://new");
    // The test never typed this address; it is the fake's only one, written along with the URL.
    EXPECT_STREQ(file.preferred_ip, "10.0.0.2");
}

TEST_F(LobbyScreens, RegionFlag)
{
    // This replaces the fixture's screens with a frame that draws three flags and a closing text.
    kit.show(
        [](LauncherModel *, const LauncherTheme &theme) {
            draw_region_flag(theme, "de");
            draw_region_flag(theme, "d1");
            draw_region_flag(theme, "");
            // The marker shows that drawing got past the empty region, and that nothing was drawn
            // between the first flag and the end.
            zel_text_item("end");
        },
        model.get());
    kit.frame(2);
    std::vector<std::string> labels;
    for (const PageItem &item : kit.items)
        if (item.id == 0)
            labels.push_back(item.label);
    // "de" draws a flag or "[DE]"; a letter and a digit, or nothing, draw nothing.
    ASSERT_EQ(labels.size(), 2u);
    // "[DE]" has four bytes. The size check admits a flag glyph of more than two bytes but not a
    // bare "de".
    EXPECT_TRUE(labels[0] == "[DE]" || labels[0].size() > 2) << labels[0];
    EXPECT_EQ(labels[1], "end");
}

// ---------------------------------------------------------------------------
// Host Lobby

struct HostLobby : LobbyScreens {
    // The sign-in and connection are set before the defaults are asked for, so the form opens
    // ready to host. launcher_netplay_host_defaults raises the host_lobby request, and the frames
    // then draw the form.
    void open_form(int mode)
    {
        st.mode = mode;
        fake.sign_in_state_value = 2;
        fake.connected = 1;
        launcher_netplay_host_defaults(model.get());
        kit.frame(2);
    }
};

TEST_F(HostLobby, OpensWithDefaults)
{
    // An empty name makes the form build one from the player name, "Bob" giving "Bob's Lobby".
    model->netplay_lobby_name[0] = 0;
    open_form(2);
    EXPECT_EQ(st.requests.host_lobby, 1);
    EXPECT_STREQ(model->netplay_lobby_name, "Bob's Lobby");
    // In this form netplay_status holds the local address to host on, not a message.
    EXPECT_STREQ(model->netplay_status, "10.0.0.2");
    ASSERT_NE(kit.find("Create Lobby"), nullptr);
    EXPECT_FALSE(kit.find("Create Lobby")->disabled);
    EXPECT_EQ(kit.count("(this game is 2-player)"), 1);

    // No address at all: "Unavailable" keeps Create Lobby off.
    fake.addresses.clear();
    launcher_netplay_refresh_local_addresses(model.get());
    kit.frame(2);
    EXPECT_TRUE(kit.find("Create Lobby")->disabled);

    // Without a name the Player Name modal opens instead.
    st.requests.host_lobby = 0;
    model->settings.player_name[0] = 0;
    fake.sign_in_state_value = 0;
    launcher_netplay_host_defaults(model.get());
    EXPECT_EQ(st.requests.host_lobby, 0);
    EXPECT_EQ(st.name_edit.open, 1);
}

TEST_F(HostLobby, BusyOnlinePortMovesToTheNextFree)
{
    HeldPort held;
    ASSERT_GT(held.port, 0);
    // The search covers 32 ports. A held port below 65503 keeps the whole search within 65535.
    ASSERT_LT(held.port, 65535 - 32);
    // The expected port comes from the launcher's own probe. With 40000 held and 40001 free it
    // would be 40001, and the form must arrive at the same number.
    const int next = udp_port_probe(held.port, 32);
    ASSERT_GT(next, held.port);
    snprintf(model->netplay_host_port, sizeof model->netplay_host_port, "%d", held.port);
    model->netplay_lobby_name[0] = 0;
    open_form(2);
    model->netplay_lobby_name[0] = 0; // sent as "Netplay Lobby"
    kit.frame();
    ASSERT_TRUE(kit.click("Create Lobby"));
    // The two spaces in a row enclose an empty field, and the final 2 is the number of seats.
    const std::string want = "create_lobby Netplay Lobby 10.0.0.2:" + std::to_string(next) + "  0 2";
    EXPECT_EQ(fake.last("create_lobby"), want);
    // The port actually used is written back into the form and, as checked below, into the
    // settings file, so neither keeps the busy one.
    EXPECT_EQ(std::string(model->netplay_host_port), std::to_string(next));
    EXPECT_EQ(st.requests.host_lobby, 0);
    EXPECT_EQ(st.in_lan_room, 0);
    EXPECT_EQ(model->netplay_room_seats, 2);
    NetplayNetworkSettings file{};
    netplay_network_settings_read(NETPLAY_NETWORK_SETTINGS_PATH, &file);
    EXPECT_EQ(std::string(file.port), std::to_string(next));
}

TEST_F(HostLobby, BusyLanPortIsRefused)
{
    HeldPort held;
    ASSERT_GT(held.port, 0);
    snprintf(model->netplay_host_port, sizeof model->netplay_host_port, "%d", held.port);
    open_form(1);
    ASSERT_TRUE(kit.click("Create Lobby"));
    char want[160];
    snprintf(want, sizeof want, "Port %d is already in use. Choose a different port for this LAN lobby.", held.port);
    EXPECT_EQ(kit.count(want), 1);
    // The port is tested before the provider is asked, so a refusal costs no create call. The form
    // stays open for another port.
    EXPECT_EQ(fake.count("create_lobby"), 0);
    EXPECT_EQ(st.requests.host_lobby, 1);
}

TEST_F(HostLobby, ProviderAnswers)
{
    HeldPort spare; // a port the test knows was free a moment ago
    const int port = spare.port;
    spare.~HeldPort();
    spare.fd = -1;
    // The port has to be free here: a busy one would be refused or moved by the launcher itself,
    // and the provider's answer would not be what is tested.
    snprintf(model->netplay_host_port, sizeof model->netplay_host_port, "%d", port);
    // The same -4 gives different texts by mode, because LAN insists on the chosen port while
    // online play searches near it.
    struct Case {
        int mode;
        int result;
        const char *format;
    } cases[] = {
        {1, -4, "Port %d is already in use. Choose a different port for this LAN lobby."},
        {2, -4, "No free UDP port near %d. Try again."},
        {2, -1, "Could not create lobby."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        open_form(c.mode);
        fake.create_results = {c.result};
        ASSERT_TRUE(kit.click("Create Lobby"));
        char want[160];
        snprintf(want, sizeof want, c.format, port);
        EXPECT_EQ(kit.count(want), 1);
        EXPECT_EQ(st.requests.host_lobby, 1);
        // Cancel closes the form that the failure left open, so each case starts from a fresh one.
        ASSERT_TRUE(kit.click("Cancel"));
        EXPECT_EQ(st.requests.host_lobby, 0);
    }
    // A rejected lobby name stops before create_lobby.
    fake.rejected_names = {"Bob's Lobby"};
    // The cases above already made create calls, so the count is compared with this one and not
    // with zero.
    const int creates = fake.count("create_lobby");
    open_form(2);
    ASSERT_TRUE(kit.click("Create Lobby"));
    EXPECT_EQ(kit.count("That lobby name can't be used. Please rename the lobby."), 1);
    EXPECT_EQ(fake.count("create_lobby"), creates);
}

TEST_F(HostLobby, LobbyTypesSetThePlayers)
{
    fake.lobby_types_value = 1;
    fake.lobby_type_value = 1;
    fake.seats_online = 4;
    open_form(2);
    EXPECT_EQ(kit.count("(set by lobby type)"), 1);
    EXPECT_TRUE(kit.find("##host_max_players")->disabled);
    // The lobby type fixes the number of players, so the disabled field takes the provider's
    // online seat count.
    EXPECT_EQ(st.host_form.max_players, 4);
    ASSERT_TRUE(kit.click("Create Lobby"));
    // Only the end of the call is looked for, since the port in the middle can vary.
    EXPECT_NE(fake.last("create_lobby").find(" 0 4"), std::string::npos) << fake.last("create_lobby");
}

} // namespace
