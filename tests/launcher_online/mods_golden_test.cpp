// Golden pictures of the Mods page: launcher-shell-run with the test mod
// provider's demo catalogue (--mods) in a private 1920x1080 X server,
// driven by the automation script. Renew with
//   LAUNCHER_GOLDEN_UPDATE=1 build/default/bin/test_launcher_online --gtest_filter='*Golden*'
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

class ModsGolden : public LauncherGoldenRun
{
};

// The Features tab with the first feature's details, and the Installed tab
// (its radio button clicked) with the first package's.
TEST_F(ModsGolden, FeaturesAndInstalledTabs)
{
    struct Case {
        const char *name;
        const char *clicks;
    } cases[] = {
        {"mods_features", ""},
        {"mods_installed", "click:174,148;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        const std::string script =
            std::string("view:mods;") + c.clicks + "click:1094,300;wait:3;shot:" + shot.string() + ";quit";
        fs::create_directory(dir / c.name);
        std::string err;
        const int status = run({"nes", "--mods", "--settings", (dir / c.name / "config.ini").string()}, script, err);
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(golden_compare(shot.string(), c.name), "");
    }
}

} // namespace
