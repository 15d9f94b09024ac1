// Golden pictures of the psx dashboard with the fake memory-card service's
// two cards, and of the Memory Card Manager opened from its save page:
// launcher-shell-run in a private 1920x1080 X server, as the settings
// goldens are taken.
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

class MemcardGolden : public LauncherGoldenRun
{
};

TEST_F(MemcardGolden, PsxDashboardAndManager)
{
    struct Case {
        const char *name;
        const char *clicks; // before the picture
    } cases[] = {
        {"memcard_psx_dashboard", "click:1094,300;"},
        // "Open Memory Card Manager" (the first click brings the mouse), then
        // card 1's first save selected and the mouse at rest below it.
        {"memcard_psx_manager",
         "click:560,500;wait:2;click:560,500;wait:3;click:300,395;wait:1;click:300,395;wait:1;click:300,600;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        const std::string script = std::string(c.clicks) + "wait:3;shot:" + shot.string() + ";quit";
        fs::create_directory(dir / c.name);
        std::string err;
        const int status = run({"psx", "--cards", "--settings", (dir / c.name / "config.ini").string()}, script, err);
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(golden_compare(shot.string(), c.name), "");
    }
}

} // namespace
