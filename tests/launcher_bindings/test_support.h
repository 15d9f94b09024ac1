// Temporary folders and whole-file helpers of the binding tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir : public ::testing::Test
{
protected:
    fs::path dir;
    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test and process id together keep tests that run at the same time in different
        // processes out of each other's folders.
        dir = fs::temp_directory_path() /
              ("binds_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // A test may have taken rights away from the folder, and without them it could not be
        // emptied. The error code keeps a failure here from throwing.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string path(const char *name) const
    {
        return (dir / name).string();
    }
};

inline void write_text(const std::string &path, const std::string &text)
{
    // Binary mode keeps "\r\n" and "\n" exactly as the test wrote them.
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline std::string read_text(const std::string &path)
{
    // A file that can't be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
