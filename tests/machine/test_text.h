// Helpers for tests that compare text output: capture what a FILE writer
// produces, read a golden file beside the tests.
#pragma once
#include <cstdio>
#include <string>

template <typename Fn> std::string capture_text(Fn &&write)
{
    FILE *f = tmpfile();
    if (!f)
        return "<tmpfile failed>";
    write(f);
    std::string s;
    rewind(f);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

inline std::string read_text_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "<cannot read " + path + ">";
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// The machine tests' golden files; the folder comes from the build, so a
// compiler cache that shortens source paths does not move it.
inline std::string golden_path(const char *name)
{
    return std::string(CYC_TESTS_DIR) + "/machine/golden/" + name;
}
