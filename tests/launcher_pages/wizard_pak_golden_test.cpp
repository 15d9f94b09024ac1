// Golden pictures of the Transfer Pak and solar pages and of the setup
// wizard: launcher-shell-run in a private 1920x1080 X server with Mesa's
// software OpenGL, driven by the automation script, from a copy of the
// program with no assets beside it.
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

class PeripheralGolden : public LauncherGoldenRun
{
};

// The n64 dashboard with a described cartridge in port 1's Transfer Pak
// and an empty one in port 2; the gba settings tab with the solar page in
// live mode; the wizard's toolchain screen of a build host.
TEST_F(PeripheralGolden, Pictures)
{
    struct Case {
        const char *name;
        const char *host;
        const char *view;
    } cases[] = {
        {"pak_n64_dashboard", "n64", ""},
        {"solar_gba_settings", "gba", "view:settings;"},
        {"wizard_toolchain", "build", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        const std::string script = std::string(c.view) + "click:1094,300;wait:3;shot:" + shot.string() + ";quit";
        fs::create_directory(dir / c.name);
        std::string err;
        const int status = run({c.host, "--settings", (dir / c.name / "config.ini").string()}, script, err);
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(golden_compare(shot.string(), c.name), "");
    }
}

} // namespace
