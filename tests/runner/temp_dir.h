// A scratch folder removed with everything in it at the end of a test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The destructor deletes the folder, so hand this on by reference: a copy would delete it while
// the other is still in use.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char name[] = "/tmp/cyc-runner-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempDir()
    {
        // With an error code remove_all reports failures here and does not throw out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const
    {
        return path + "/" + name;
    }
    std::vector<std::string> names() const
    {
        return names_in(path);
    }
    static std::vector<std::string> names_in(const std::string &folder)
    {
        std::vector<std::string> out;
        // The order of the entries is unspecified; sort before comparing.
        for (auto &e : std::filesystem::directory_iterator(folder))
            out.push_back(e.path().filename());
        return out;
    }
};

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
