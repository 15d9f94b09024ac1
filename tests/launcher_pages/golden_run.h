// Golden pictures of launcher pages: launcher-shell-run in a private
// 1920x1080 X server with Mesa's software OpenGL, driven by the automation
// script, from a copy of the program with no assets beside it (the built-in
// font, whatever the build folder carries). A suite derives from
// LauncherGoldenRun; each test gets a scratch folder holding the copy.
#pragma once

#include "../host/xvfb.h"
#include "../launcher_shell/golden_compare.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class LauncherGoldenRun : public XvfbFolderTest
{
protected:
    void SetUp() override
    {
        XvfbFolderTest::SetUp();
        if (!IsSkipped())
            std::filesystem::copy_file(LAUNCHER_SHELL_RUN_EXE, dir / "launcher-shell-run");
    }

    // The program's exit status; its stderr in err.
    int run(const std::vector<std::string> &args, const std::string &script, std::string &err)
    {
        const std::filesystem::path err_path = dir / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", x->display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The dashboard's built-in browse button would follow the
            // machine's dialog programs.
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
