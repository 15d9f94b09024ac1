// Golden pictures of the netplay screens: launcher-shell-run in a private
// 1920x1080 X server with Mesa's software OpenGL, driven by the automation
// script, from a copy of the program with no assets beside it.
#include "../host/xvfb.h"
#include "golden_compare.h"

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

namespace {

class NetplayGolden : public testing::Test {
protected:
    static inline Xvfb *x = nullptr;
    fs::path dir;

    static void SetUpTestSuite()
    {
        x = new Xvfb;
        if (!x->start("1920x1080x24", true)) {
            delete x;
            x = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete x;
        x = nullptr;
    }
    void SetUp() override
    {
        if (!x)
            GTEST_SKIP() << "Xvfb did not start";
        char pattern[] = "/tmp/netplay_golden_XXXXXX";
        dir = mkdtemp(pattern);
        fs::copy_file(LAUNCHER_SHELL_RUN_EXE, dir / "launcher-shell-run");
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }

    // The program's exit status; its stderr in err.
    int run(const std::vector<std::string> &args, const std::string &script, std::string &err)
    {
        const fs::path err_path = dir / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", x->display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("VANTRY_UI_BUILTIN_FILE_PICKER", "1", 1);
            for (const char *v : {"PYX_SMOKE_FRAMES", "PYX_BOOT_TIMING", "PYX_FORCE_SCALE", "PYX_FORCE_USABLE_BOUNDS",
                                  "GDK_SCALE", "VANTRY_NETPLAY_LAUNCH"})
                unsetenv(v);
            setenv("PYX_SCRIPT", script.c_str(), 1);
            const int out = open("/dev/null", O_WRONLY);
            const int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(e, 2);
            alarm(60);
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            const std::string exe = (dir / "launcher-shell-run").string();
            std::vector<char *> argv = {(char *)exe.c_str()};
            for (const std::string &a : args)
                argv.push_back((char *)a.c_str());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        std::ifstream f(err_path);
        std::stringstream s;
        s << f.rdbuf();
        err = s.str();
        return status;
    }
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

namespace {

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
