// Golden pictures of the netplay screens: launcher-shell-run in a private
// 1920x1080 X server with Mesa's software OpenGL, driven by the automation
// script, from a copy of the program with no assets beside it.
#include "golden_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class NetplayGolden : public LauncherGoldenRun
{
};

// The NES host has no netplay table: the chooser's Online card is off.
TEST_F(NetplayGolden, NesChooser)
{
    const fs::path shot = dir / "netplay_lobby_nes_chooser.png";
    const std::string script = "view:netplay_mode;click:1094,300;wait:3;shot:" + shot.string() + ";quit";
    std::string err;
    const int status = run({"nes", "--settings", (dir / "config.ini").string()}, script, err);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(golden_compare(shot.string(), "netplay_lobby_nes_chooser"), "");
}

} // namespace

namespace
{

// A signed-in player's lobby list over the "lobby" host's table: three
// lobbies, the players online and the server chat.
TEST_F(NetplayGolden, LobbyListWithChat)
{
    const fs::path shot = dir / "netplay_lobby_list.png";
    const std::string script = "view:netplay;click:1094,300;wait:3;shot:" + shot.string() + ";quit";
    std::string err;
    const int status = run({"lobby", "--settings", (dir / "config.ini").string()}, script, err);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(golden_compare(shot.string(), "netplay_lobby_list"), "");
}

} // namespace
