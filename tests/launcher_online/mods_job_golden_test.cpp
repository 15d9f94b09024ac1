// The preparing modal as the run loop draws it, in a private X server with
// Mesa's software OpenGL: a provider whose commit reports one step and then
// waits until it is told to stop; the script takes the picture at that
// point and quits, which cancels the commit and closes without the game.
#include "../host/xvfb.h"
#include "golden_compare.h"
#include "launcher_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{

std::atomic<int> waits{0};

uint64_t token(void *)
{
    return 1;
}

int prepare(void *, const char *)
{
    return 0; // a commit is needed
}

int commit(void *, const char *)
{
    return 1;
}

// One step, then waits at the latch: the progress call answers 0 once the
// launcher asks it to stop.
int commit_with_progress(void *, const char *, LauncherModProgress progress, void *context)
{
    if (!progress(context, "Unpacking texture pack (2 of 5)", 0.4f))
        return 0;
    for (int i = 0; i < 5000; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        waits++;
        if (!progress(context, "Unpacking texture pack (2 of 5)", 0.4f))
            return 0;
    }
    return 1;
}

struct ModelFree {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};

TEST(ModJobGolden, PreparingModalAtTheLatch)
{
    Xvfb x;
    if (!x.start("1280x720x24", true))
        GTEST_SKIP() << "Xvfb did not start";
    char pattern[] = "/tmp/mods_job_golden_XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path shot = dir / "mods_job_preparing.png";

    const char *old_display = getenv("DISPLAY");
    const std::string display = old_display ? old_display : "";
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char *v : {"PYX_SMOKE_FRAMES", "PYX_BOOT_TIMING", "PYX_FORCE_SCALE", "PYX_FORCE_USABLE_BOUNDS",
                          "GDK_SCALE", "PYX_NAV_ALWAYS"})
        unsetenv(v);
    setenv("PYX_SCRIPT", ("wait:20;shot:" + shot.string() + ";quit").c_str(), 1);
    zel_platform_set_quit_sdl(1);
    ZelPlatform p = {};
    ASSERT_TRUE(zel_platform_open(&p, "test", 640, 480));

    VantryLauncherCModProvider provider = {};
    provider.prepare_enabled = 1;
    provider.commit = commit;
    provider.commit_with_progress = commit_with_progress;
    provider.prepare = prepare;
    provider.state_token = token;
    std::unique_ptr<LauncherModel, ModelFree> m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->content_chosen = 1;
    snprintf(m->content_path, sizeof m->content_path, "%s", "/roms/game.nes");
    m->mod_provider = &provider;
    LauncherTheme theme;
    launcher_theme_fill(LAUNCHER_THEME_NES, &theme);

    testing::internal::CaptureStderr();
    const int result = backend_run(&p, m.get(), theme);
    testing::internal::GetCapturedStderr();
    unsetenv("PYX_SCRIPT");
    zel_platform_close(&p);
    if (old_display)
        setenv("DISPLAY", display.c_str(), 1);
    else
        unsetenv("DISPLAY");

    EXPECT_GT(waits.load(), 0); // the picture was taken while it waited
    EXPECT_EQ(result, LAUNCHER_ACTION_CLOSE);
    EXPECT_EQ(m->action, LAUNCHER_ACTION_CLOSE); // no game
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(golden_compare(shot.string(), "mods_job_preparing"), "");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
