// cyc-nativegen: translates a game's 6502 program into native chunk units.
//
//   cyc-nativegen ROM OUTDIR [--toml game.toml] [--seed FILE]... [--capture FILE] [--units N] [--fds]
//
// With --fds the image is the 8 KB RAM Adapter BIOS of a disk build.
// Writes OUTDIR/native_tables.cpp and OUTDIR/native_page_NN.cpp, one per
// 4 KB PRG page (N of them with --units, so that a build that cannot read the
// image beforehand knows its outputs: pages past the image get empty units). The seed files (game.toml's [game] cycle_seed_file and every
// --seed) hold miss-log lines: ROM addresses that ran on the interpreter,
// compiled by the next build. A file whose content did not change is not
// rewritten, so a regeneration recompiles only what changed. The capture log
// (game.toml's cycle_capture_file, or --capture) names RAM code that ran on
// the interpreter; each of its code blocks is compiled into a RAM view.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli_options.h"
#include "file_io.h"
#include "game_toml.h"
#include "native_gen.h"
#include "view_gen.h"

// A whole input file; false with "[cyc nativegen] PATH: REASON" printed.
static bool read_file(const std::string &path, size_t min_size, const char *what, std::vector<uint8_t> &out)
{
    uint8_t *bytes = nullptr;
    size_t size = 0;
    char reason[160];
    if (cyc_file_read_checked(path.c_str(), min_size, CYC_FILE_READ_MAX, what, &bytes, &size, reason, sizeof reason) !=
        CYC_READ_OK) {
        fprintf(stderr, "[cyc nativegen] %s: %s\n", path.c_str(), reason);
        return false;
    }
    out.assign(bytes, bytes + size);
    free(bytes);
    return true;
}

// A seed or capture file that exists must be a regular file: a pipe would
// hold the build, a folder reads as nothing.
static bool optional_input_ok(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return true;
    fprintf(stderr, "[cyc nativegen] %s: %s\n", path.c_str(), S_ISDIR(st.st_mode) ? "a folder" : "not a regular file");
    return false;
}

static bool write_if_changed(const std::string &path, const std::string &text)
{
    size_t old_size = 0;
    uint8_t *old = cyc_file_read_all(path.c_str(), &old_size, nullptr);
    const bool same = old && old_size == text.size() && !memcmp(old, text.data(), text.size());
    free(old);
    if (same)
        return true;
    char reason[160];
    if (cyc_file_write_atomic_ex(path.c_str(), text.data(), text.size(), reason, sizeof reason))
        return true;
    fprintf(stderr, "[cyc nativegen] %s: %s\n", path.c_str(), reason);
    return false;
}

// The seed and capture files named by game.toml's [game] section, relative
// to the file's folder; empty when there is none. 0 when the file cannot be
// read or parsed.
static int toml_seed_file(const std::string &toml, std::string *seed, std::string *capture)
{
    std::vector<uint8_t> bytes;
    if (!read_file(toml, 0, "game.toml", bytes))
        return 0;
    GameToml meta;
    std::string error;
    if (!game_toml_parse(std::string(bytes.begin(), bytes.end()), &meta, &error)) {
        fprintf(stderr, "[cyc nativegen] %s: %s\n", toml.c_str(), error.c_str());
        return 0;
    }
    *seed = meta.seed_file;
    *capture = meta.capture_file;
    size_t slash = toml.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : toml.substr(0, slash);
    for (std::string *path : {seed, capture})
        if (!path->empty() && (*path)[0] != '/')
            *path = dir + "/" + *path;
    return 1;
}

static const char *const usage_text =
    "usage: cyc-nativegen ROM OUTDIR [--toml game.toml] [--seed FILE]... [--capture FILE] [--units N] [--fds]\n";

struct NativegenOptions {
    const char *toml;
    const char *capture;
    int64_t units; // -1: as many as the image has pages
    uint8_t fds;   // the image is an FDS BIOS
};

static std::vector<std::string> seed_options;

static int take_seed(void *, const char *, char **values)
{
    seed_options.push_back(values[0]);
    return 1;
}

#define FIELD(f) offsetof(NativegenOptions, f)
static const CycOption nativegen_options[] = {
    {"--toml", CYC_OPT_TEXT, 1, 0, 0, 0, 0, FIELD(toml), nullptr, nullptr, nullptr},
    {"--seed", CYC_OPT_LIST, 1, 0, 0, 0, 0, CYC_OPT_NO_DEST, nullptr, take_seed, nullptr},
    {"--capture", CYC_OPT_TEXT, 1, 0, 0, 0, 0, FIELD(capture), nullptr, nullptr, nullptr},
    {"--units", CYC_OPT_INT, 1, 8, 0, 0, NG_MAX_PAGES, FIELD(units), nullptr, nullptr,
     "[cyc nativegen] %s: N, a whole number 0..64 (4 KB PRG pages the page tables index)\n"},
    {"--fds", CYC_OPT_FLAG, 0, 1, 0, 0, 0, FIELD(fds), nullptr, nullptr, nullptr},
};
#undef FIELD
static_assert(NG_MAX_PAGES == 64, "the --units message names the page limit");

int main(int argc, char **argv)
{
    std::string rom_path, out_dir, toml;
    std::vector<std::string> seeds;
    std::string capture;
    NativegenOptions opt = {nullptr, nullptr, -1, 0};
    for (int i = 1; i < argc; i++) {
        const int taken = cyc_option_take(nativegen_options, sizeof nativegen_options / sizeof nativegen_options[0],
                                          argc, argv, &i, &opt, nullptr, stderr);
        if (taken == CYC_OPT_REFUSED)
            return 2;
        if (taken == CYC_OPT_TAKEN)
            continue;
        std::string a = argv[i];
        if (a[0] != '-' && rom_path.empty())
            rom_path = a;
        else if (a[0] != '-' && out_dir.empty())
            out_dir = a;
        else {
            fputs(usage_text, stderr);
            return 2;
        }
    }
    if (rom_path.empty() || out_dir.empty()) {
        fputs(usage_text, stderr);
        return 2;
    }
    toml = opt.toml ? opt.toml : "";
    capture = opt.capture ? opt.capture : "";
    seeds = seed_options;
    const long units = (long)opt.units;
    std::vector<uint8_t> image;
    if (!read_file(rom_path, 16, opt.fds ? "a BIOS" : "an image", image))
        return 2;
    NgRom rom;
    char err[256] = "";
    const int read = opt.fds ? ng_rom_from_fds_bios(image.data(), image.size(), &rom, err, sizeof err)
                             : ng_rom_from_ines(image.data(), image.size(), &rom, err, sizeof err);
    if (!read) {
        fprintf(stderr, "[cyc nativegen] %s: %s\n", rom_path.c_str(), err);
        return 2;
    }
    // The name goes into // comments of the units: a control byte in it
    // (a line break would end the comment) is shown as '?'.
    rom.name = rom_path.substr(rom_path.rfind('/') + 1);
    for (char &c : rom.name)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    if (!toml.empty()) {
        std::string s, c;
        if (!toml_seed_file(toml, &s, &c))
            return 2;
        if (capture.empty())
            capture = c;
        if (!s.empty())
            seeds.insert(seeds.begin(), s);
    }
    for (const std::string &s : seeds)
        if (!optional_input_ok(s))
            return 2;
    if (!capture.empty() && !optional_input_ok(capture))
        return 2;
    std::vector<NgLocation> locations;
    for (const std::string &s : seeds) {
        if (!ng_read_seed_file(s.c_str(), rom, &locations, err, sizeof err)) {
            // A seed file that does not exist yet is the start of the loop.
            fprintf(stderr, "[cyc nativegen] %s; building without it\n", err);
        }
    }

    NgProgram prog;
    // Boards the bank model knows; other boards get no native code and run
    // on the interpreter.
    if (rom.has_model)
        ng_discover(rom, locations, &prog);
    else
        fprintf(stderr, "[cyc nativegen] mapper %u has no bank model; no native code\n", rom.mapper);
    NgOutput out;
    if (!ng_emit(rom, prog, &out, err, sizeof err)) {
        fprintf(stderr, "[cyc nativegen] %s\n", err);
        return 1;
    }
    if (units >= 0) {
        if ((size_t)units < out.pages.size()) {
            fprintf(stderr, "[cyc nativegen] %s has %zu PRG pages, more than the %ld units asked for\n",
                    rom.name.c_str(), out.pages.size(), units);
            return 2;
        }
        out.pages.resize((size_t)units, "// No PRG page of the image: nothing to compile.\n");
    }
    // RAM code the capture log saw becomes RAM views in the table unit.
    uint32_t views = 0;
    std::vector<NgViewBlock> blocks;
    if (!capture.empty() && !ng_read_capture_blocks(capture.c_str(), &blocks, err, sizeof err))
        fprintf(stderr, "[cyc nativegen] %s; building without RAM views\n", err);
    std::string view_unit;
    if (!ng_emit_views(blocks, &view_unit, &views, err, sizeof err)) {
        fprintf(stderr, "[cyc nativegen] %s\n", err);
        return 1;
    }
    out.tables += view_unit;
    bool ok = write_if_changed(out_dir + "/native_tables.cpp", out.tables);
    for (uint32_t p = 0; p < out.pages.size() && ok; p++) {
        char name[64];
        snprintf(name, sizeof name, "/native_page_%02u.cpp", p);
        ok = write_if_changed(out_dir + name, out.pages[p]);
    }
    if (!ok) {
        fprintf(stderr, "[cyc nativegen] cannot write into %s\n", out_dir.c_str());
        return 2;
    }
    printf("[cyc nativegen] %s: %zu instructions in %zu records, %zu seed locations, %u RAM views\n", rom.name.c_str(),
           prog.count(), prog.records.size(), locations.size(), views);
    return 0;
}
