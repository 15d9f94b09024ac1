// Disk programs in the game window: the disk build (cyc-fds, made from the
// stand-in BIOS) in a real X server, driven over the QA server. The BIOS
// from config.ini, the refusal without one, the disk commands and notice,
// the disk shortcut, the assists' settings and the disk save at quit; a
// cartridge program refuses the disk commands.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../runner/run_program.h"
#include "pictures.h"
#include "qa_client.h"
#include "qa_game.h"
#include "xvfb.h"

namespace
{

// Starts the built programs as child processes on the fixture's X display and judges them from
// outside: by exit code, printed lines, QA replies, screenshots, config.ini and the disk save.
// DiskWindow supplies the environment, the arguments and the folder that a run and its checks
// share. The refusal test needs only a plain run, while the other two hold a QaGame session open
// and end it with a quit command. Many replies are compared whole, so the order and spacing of
// their members count. The long test is one session in which later steps start from the drive
// state that earlier ones left.
const std::string kFixtures = CYC_FIXTURE_DIR;
const std::string kBios = kFixtures + "/fds_bios.nes";
const std::string kDisk2 = kFixtures + "/fds_diskprog.fds";

// A string member of a reply ("" when missing); escapes stay as sent.
std::string member(const std::string &reply, const std::string &name)
{
    // The key ends with the value's opening quote, so a number or boolean member counts as
    // missing. The search takes the first match anywhere in the reply, which is how "body" is
    // found inside the nested toast.
    const std::string key = "\"" + name + "\":\"";
    const size_t at = reply.find(key);
    if (at == std::string::npos)
        return "";
    size_t end = at + key.size();
    // A backslash takes the character after it along, so an escaped quote does not end the value.
    // If the closing quote is missing, end may pass the reply's size, and substr then stops at the
    // end of the reply.
    while (end < reply.size() && reply[end] != '"')
        end += reply[end] == '\\' ? 2 : 1;
    return reply.substr(at + key.size(), end - at - key.size());
}

class DiskWindow : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // here before going on.
        if (IsSkipped())
            return;
        mkdir((dir / "saves").c_str(), 0755);
    }
    std::vector<std::string> env() const
    {
        // The / binds tighter than the +, so each path is joined to the folder before the
        // variable's name is put in front. The display is known only once SetUp has run.
        return {"DISPLAY=" + x->display,      "SDL_AUDIODRIVER=dummy",
                "SDL_RENDER_DRIVER=software", "APPIMAGE=" + dir / "game.AppImage",
                "KORVANE_NO_LAUNCHER=1",      "KORVANE_REPLAY_DIR=" + dir / "replays"};
    }
    void write_config(const std::string &bios) const
    {
        // Opening the stream replaces an earlier config.ini, and leaving the function closes it,
        // so a program started afterwards reads the full text. An empty bios leaves out the whole
        // [FDS] section instead of writing an empty value.
        std::ofstream ini(dir / "config.ini");
        ini << "[Display]\nVSync = 0\n";
        if (!bios.empty())
            ini << "[FDS]\nBios = " << bios << "\n";
    }
    std::vector<std::string> args(const std::string &image) const
    {
        return {image, "--hidden", "--config", dir / "config.ini", "--save-file", dir / "saves/disk.fdssave"};
    }
    // GoogleTest builds a new fixture object for each test, so each has its own TempDir.
    TempDir dir;
};

TEST_F(DiskWindow, WithoutABiosTheHiddenRunRefusesWithTheWindowHint)
{
    write_config("");
    // The local variable hides the method of the same name from its declaration on, hence the
    // this->.
    std::vector<std::string> env = this->env();
    ProgramResult r = run_program(CYC_FDS_EXE, args(kDisk2), dir.path, env, RunLimits{0, 120});
    EXPECT_EQ(2, r.code) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find(kDisk2 +
                         " needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, choose it "
                         "with Select BIOS... in the launcher, or set [FDS] Bios = <file> in config.ini "
                         "beside the program.\n"))
        << r.err;
    // Nothing was written for the disk.
    EXPECT_NE(0, access((dir / "saves/disk.fdssave").c_str(), F_OK));
}

TEST_F(DiskWindow, DriveCommandsNoticeShortcutAssistsAndTheSaveAtQuit)
{
    write_config(kBios);
    QaGame g(CYC_FDS_EXE, dir.path, 240);
    ASSERT_TRUE(g.start(env(), args(kDisk2))) << slurp(dir / "err.txt");
    // Step 5: the program polls for side B.
    ASSERT_TRUE(g.ram_becomes(0x21, "05")) << slurp(dir / "out.txt");
    std::string st = g.state();
    // Sides count from 0 through both faces: side 0 is shown as DISK 1 SIDE A and side 1 as DISK 1
    // SIDE B.
    EXPECT_NE(std::string::npos, st.find("\"fds\":true,\"side\":0,\"sides\":2,")) << st;
    EXPECT_NE(std::string::npos, st.find("\"toast\":{\"visible\":false,\"title\":\"\",\"body\":\"\"}")) << st;
    EXPECT_NE(std::string::npos, st.find("\"hle\":\"HLE OFF\"")) << st;
    EXPECT_NE(std::string::npos, st.find("\"disk_save\":\"")) << st;
    // Kept because the notice names the same key; its expected text is built from this value
    // below.
    const std::string binding = member(st, "disk_binding");
    EXPECT_EQ(0u, binding.find("D")) << st;

    // A "ui" screenshot before the notice, to compare with one during it.
    EXPECT_EQ(
        0u, g.ask("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"before.png\"}").find("{\"id\":0,\"ok\":true,"));
    // A press shows the drive: the notice is the state's toast.
    EXPECT_EQ("{\"id\":1,\"ok\":true}", g.ask("{\"cmd\":\"disk\",\"id\":1,\"do\":\"press\"}"));
    g.frames(2);
    st = g.state();
    EXPECT_NE(std::string::npos, st.find("\"toast\":{\"visible\":true,\"title\":\"DISK 1 SIDE A\",\"body\":\"MOTOR "))
        << st;
    // member() leaves escapes as sent, so the line break in the body is still a backslash and an n
    // here. With the binding "D" the text sought is \nD AGAIN: DISK 1 SIDE B.
    EXPECT_NE(std::string::npos, member(st, "body").find("\\n" + binding + " AGAIN: DISK 1 SIDE B")) << st;
    EXPECT_EQ(
        0u, g.ask("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"notice.png\"}").find("{\"id\":0,\"ok\":true,"));
    const Pixels before = load_png(dir / "qa/before.png"), notice = load_png(dir / "qa/notice.png");
    // The loop below indexes both pictures by the first one's size, so a mismatch must end the
    // test here. Equal widths and equal pixel counts also mean equal heights.
    ASSERT_EQ(before.w, notice.w);
    ASSERT_EQ(before.px.size(), notice.px.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.px.size(); i++)
        changed += before.px[i] != notice.px[i];
    EXPECT_GT(changed, 500u);

    // Choosing side B swaps to it after the insert delay; the program
    // then passes.
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"disk\",\"do\":\"choose\",\"side\":1}"));
    // No frames are asked for in between: the notice must name the target side as soon as the
    // command is answered, before the swap is done.
    st = g.state();
    EXPECT_NE(std::string::npos, st.find("\"toast\":{\"visible\":true,\"title\":\"SWAPPING TO DISK 1 SIDE B\",")) << st;
    // The program passes only after the swap, so waiting for this byte also makes sure that the
    // eject and insert lines can be read from the output.
    ASSERT_TRUE(g.ram_becomes(0x6000, "00")) << slurp(dir / "out.txt");
    const std::string out = slurp(dir / "out.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\\[cyc disk\\] f=([0-9]+) eject side 0 \\(disk action\\)\n")))
        << out;
    // The delay is counted in frames from the logged eject: an eject at f=400 requires the insert
    // at f=430.
    const long ejected = std::stol(m[1]);
    EXPECT_NE(std::string::npos,
              out.find("[cyc disk] f=" + std::to_string(ejected + 30) + " insert side 1 (disk action)\n"))
        << out;
    EXPECT_NE(std::string::npos, g.state().find("\"side\":1,")) << g.state();

    // Eject and insert at once, with their lines; refusals.
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"disk: refused (see the drive state)\"}",
              g.ask("{\"cmd\":\"disk\",\"do\":\"insert\",\"side\":0}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"disk\",\"do\":\"eject\"}"));
    // The drive is already empty, so a second eject is refused.
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"disk: refused (see the drive state)\"}",
              g.ask("{\"cmd\":\"disk\",\"do\":\"eject\"}"));
    // An insert that names no side is refused even with the drive empty; the next command differs
    // only in its side and is accepted.
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"disk: refused (see the drive state)\"}",
              g.ask("{\"cmd\":\"disk\",\"do\":\"insert\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"disk\",\"do\":\"insert\",\"side\":0}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"disk: do is press, choose, eject or insert\"}",
              g.ask("{\"cmd\":\"disk\",\"do\":\"spin\"}"));
    // Read again, because the earlier copy of the output was taken before these commands.
    const std::string lines = slurp(dir / "out.txt");
    // The line must end right after the side number, which tells a direct command from a swap's
    // line with its "(disk action)" ending.
    EXPECT_TRUE(std::regex_search(lines, std::regex("\n\\[cyc disk\\] f=[0-9]+ eject side 1\n"))) << lines;
    EXPECT_TRUE(std::regex_search(lines, std::regex("\n\\[cyc disk\\] f=[0-9]+ insert side 0\n"))) << lines;

    // The disk shortcut presses through the same model.
    g.frames(200); // the notice's window has passed
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"key\",\"name\":\"D\",\"frames\":3}"));
    g.frames(4);
    // With the notice gone, a press only shows the drive again and picks no side, hence target -1.
    // While the notice was up it would have been the AGAIN press that moves to the next side.
    EXPECT_TRUE(std::regex_search(slurp(dir / "out.txt"),
                                  std::regex("\n\\[cyc disk\\] f=[0-9]+ disk action: peek \\(side 0, target -1\\)\n")))
        << slurp(dir / "out.txt");

    // The assists as the menu sets them, saved in config.ini.
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"hle\":\"HLE FAST\"}",
              g.ask("{\"cmd\":\"hle\",\"axis\":\"fast-load\",\"value\":\"on\"}"));
    // The file is read while the game still runs, so the setting must be written by the command
    // itself and not at quit. The line breaks on both sides make the whole line match.
    EXPECT_NE(std::string::npos, slurp(dir / "config.ini").find("\nFastLoad = on\n")) << slurp(dir / "config.ini");
    EXPECT_NE(std::string::npos, g.state().find("\"hle\":\"HLE FAST\"")) << g.state();
    // An empty value is accepted and stored as "default"; leaving the value out, as in the last
    // command of this group, is an error.
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"hle\":\"HLE OFF\"}",
              g.ask("{\"cmd\":\"hle\",\"axis\":\"fast-load\",\"value\":\"\"}"));
    EXPECT_NE(std::string::npos, slurp(dir / "config.ini").find("\nFastLoad = default\n"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"hle\":\"HLE SWAP\"}",
              g.ask("{\"cmd\":\"hle\",\"axis\":\"auto-swap\",\"value\":\"on\"}"));
    EXPECT_NE(std::string::npos, slurp(dir / "config.ini").find("\nAutoSwap = on\n"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"hle: unknown axis\"}",
              g.ask("{\"cmd\":\"hle\",\"axis\":\"turbo\",\"value\":\"on\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"hle: axis (auto-swap, fast-load, ...) and value (on, off, default)\"}",
              g.ask("{\"cmd\":\"hle\",\"axis\":\"fast-load\"}"));

    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    // Waiting for the exit comes first, so that the disk save is read only after the program has
    // finished with it.
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
    // The side the program wrote is in the disk save.
    EXPECT_EQ(0u, slurp(dir / "saves/disk.fdssave").find("KVFDSAV\x1a"));
}

TEST_F(DiskWindow, ACartridgeProgramRefusesTheDiskCommands)
{
    write_config("");
    QaGame g(CYC_PADECHO_EXE, dir.path, 240);
    ASSERT_TRUE(g.start(env(), {kFixtures + "/pad_echo.nes", "--hidden", "--config", dir / "config.ini", "--save-file",
                                dir / "game.sav"}))
        << slurp(dir / "err.txt");
    // The four verbs are those a disk program accepts, so the refusal comes from the kind of
    // program and not from the verb.
    for (const char *what : {"press", "choose", "eject", "insert"})
        EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"disk: not a disk program\"}",
                  g.ask(std::string("{\"cmd\":\"disk\",\"do\":\"") + what + "\",\"side\":0}"));
    const std::string st = g.state();
    EXPECT_NE(std::string::npos, st.find("\"fds\":false,\"side\":-1,\"sides\":0,\"motor\":false,\"writing\":false"))
        << st;
    // The label is empty here, unlike the "HLE OFF" of a disk program whose assists are off.
    EXPECT_NE(std::string::npos, st.find("\"hle\":\"\",\"disk_save\":\"\"")) << st;
    // The D key is no disk button here.
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"key\",\"name\":\"D\",\"frames\":3}"));
    g.frames(4);
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
    // Checked after the exit, when no further output can follow.
    EXPECT_EQ(std::string::npos, slurp(dir / "out.txt").find("[cyc disk]"));
}

} // namespace
