// Quick save and load on the real machine: the states go to "saves" beside
// the default config.ini, and the QA state reply's toast shows the banner.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "../../cart/fds_image_writer.h"
#include "../../runner/state_machine.h"
#include "../../runner/temp_dir.h"
#include "../qa_client.h"
#include "cpu.h"
#include "qa_server.h"
#include "window_internal.h"
#include "window_run.h"

namespace
{

// The toast members of the state reply, through a real client.
std::string toast(int port)
{
    QaClient c;
    if (!c.connect_to(port))
        return "no connection";
    c.send_some("{\"cmd\":\"state\"}\n");
    cyc_window_notice_update(SDL_GetTicks(), false);
    const std::vector<std::string> got = c.lines(1, [] {
        cyc_tcp_poll();
        usleep(200);
    });
    c.disconnect();
    cyc_tcp_poll(); // the server sees the close
    if (got.empty())
        return "no reply";
    const size_t from = got[0].find("\"toast\":"), to = got[0].find("},", from);
    return from == std::string::npos || to == std::string::npos ? got[0] : got[0].substr(from, to + 1 - from);
}

// A quick save or load with what it printed.
bool quick(bool (*action)(void), std::string *printed)
{
    testing::internal::CaptureStdout();
    const bool ok = action();
    *printed = testing::internal::GetCapturedStdout();
    return ok;
}

TEST(QuickState, SaveAndLoadShowTheirBannerInTheStateToast)
{
    TempDir dir;
    setenv("APPIMAGE", (dir / "skarrow2.AppImage").c_str(), 1);
    ASSERT_TRUE(state_demo_boot());
    state_run_frames(12);
    cyc_window_set_frame(cyc_frame_number);
    cyc_window_set_rom_path("/roms/Skarrow 2.nes");
    cyc_tcp_reset();
    cyc_qa_register_commands();
    int port = 0;
    for (int tries = 0; tries < 20 && !cyc_tcp_listen(port = qa_free_port()); tries++) {
    }
    ASSERT_NE(0, cyc_tcp_port());

    char path[1200];
    cyc_window_quick_state_path(path);
    EXPECT_EQ(dir / "saves/Skarrow 2.cycstate", path);
    std::string printed;
    EXPECT_TRUE(quick(cyc_window_quick_save, &printed));
    EXPECT_EQ("[cyc state] f=" + std::to_string(cyc_window_frame_counter()) + " STATE SAVED\n", printed);
    EXPECT_EQ("{\"visible\":true,\"title\":\"STATE SAVED\",\"body\":\"\"}", toast(port).substr(8));
    const int64_t saved_frame = cyc_window_frame_counter();

    state_run_frames(30);
    cyc_window_set_frame(cyc_window_frame_counter() + 30);
    EXPECT_TRUE(quick(cyc_window_quick_load, &printed));
    EXPECT_EQ(saved_frame, cyc_window_frame_counter());
    EXPECT_EQ("{\"visible\":true,\"title\":\"STATE LOADED\",\"body\":\"\"}", toast(port).substr(8));

    // No state file: the banner says so with the reason.
    ASSERT_EQ(0, unlink(path));
    EXPECT_FALSE(quick(cyc_window_quick_load, &printed));
    EXPECT_NE(std::string::npos, printed.find(" STATE NOT LOADED: ")) << printed;
    const std::string failed = toast(port);
    EXPECT_EQ(0u, failed.find("\"toast\":{\"visible\":true,\"title\":\"STATE NOT LOADED\",\"body\":\"")) << failed;
    // The saves folder cannot be made: reported, and the save fails.
    ASSERT_EQ(0, rmdir((dir / "saves").c_str()));
    std::ofstream(dir / "saves") << "a file";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quick(cyc_window_quick_save, &printed));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("[cyc state] cannot create the folder " + dir / "saves"));
    EXPECT_NE(std::string::npos, printed.find(" STATE NOT SAVED: ")) << printed;
    cyc_tcp_reset();
    unsetenv("APPIMAGE");
}

// A disk program's quick state is a ".state" file beside the cartridge
// programs' ".cycstate" ones.
TEST(QuickState, ADiskProgramSavesADotStateFile)
{
    TempDir dir;
    setenv("APPIMAGE", (dir / "skarrow2.AppImage").c_str(), 1);
    ASSERT_TRUE(state_demo_boot());
    FdsTestImage img;
    img.sides[0].files = {fds_test_file(0, 16)};
    const std::vector<uint8_t> bios = fds_test_bios(), bytes = img.bytes();
    ASSERT_EQ(1, cyc_fds_load(bios.data(), bios.size(), bytes.data(), bytes.size(), nullptr));
    cyc_window_set_rom_path("/roms/Disk Game.fds");
    char path[1200];
    cyc_window_quick_state_path(path);
    EXPECT_EQ(dir / "saves/Disk Game.state", path);
    std::string printed;
    EXPECT_TRUE(quick(cyc_window_quick_save, &printed)) << printed;
    EXPECT_EQ(0u, slurp(path).find("CYCSTATE"));
    unsetenv("APPIMAGE");
}

} // namespace
