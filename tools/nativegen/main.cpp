// cyc-nativegen: translates a game's 6502 program into native chunk units.
//
//   cyc-nativegen ROM OUTDIR [--toml game.toml] [--seed FILE]... [--capture FILE] [--units N]
//
// Writes OUTDIR/native_tables.cpp and OUTDIR/native_page_NN.cpp, one per
// 4 KB PRG page (N of them with --units, so that a build that cannot read the
// image beforehand knows its outputs: pages past the image get empty units). The seed files (game.toml's [game] cycle_seed_file and every
// --seed) hold miss-log lines: ROM addresses that ran on the interpreter,
// compiled by the next build. A file whose content did not change is not
// rewritten, so a regeneration recompiles only what changed. The capture log
// (game.toml's cycle_capture_file, or --capture) names RAM code that ran on
// the interpreter; each of its code blocks is compiled into a RAM view.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_toml.h"
#include "native_gen.h"
#include "view_gen.h"

static bool read_file(const std::string &path, std::vector<uint8_t> &out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static bool write_if_changed(const std::string &path, const std::string &text)
{
    std::vector<uint8_t> old;
    if (read_file(path, old) && old.size() == text.size() && !memcmp(old.data(), text.data(), text.size()))
        return true;
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = fclose(f) == 0 && ok;
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

// The seed and capture files named by game.toml's [game] section, relative
// to the file's folder; empty when there is none. 0 when the file cannot be
// read or parsed.
static int toml_seed_file(const std::string &toml, std::string *seed, std::string *capture)
{
    std::vector<uint8_t> bytes;
    if (!read_file(toml, bytes)) {
        fprintf(stderr, "[cyc nativegen] cannot read %s\n", toml.c_str());
        return 0;
    }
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

int main(int argc, char **argv)
{
    std::string rom_path, out_dir, toml;
    std::vector<std::string> seeds;
    std::string capture;
    long units = -1;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--toml" && i + 1 < argc)
            toml = argv[++i];
        else if (a == "--seed" && i + 1 < argc)
            seeds.push_back(argv[++i]);
        else if (a == "--capture" && i + 1 < argc)
            capture = argv[++i];
        else if (a == "--units" && i + 1 < argc)
            units = strtol(argv[++i], nullptr, 10);
        else if (a[0] != '-' && rom_path.empty())
            rom_path = a;
        else if (a[0] != '-' && out_dir.empty())
            out_dir = a;
        else {
            fprintf(stderr, "usage: cyc-nativegen ROM OUTDIR [--toml game.toml] [--seed FILE]... [--capture FILE]"
                            " [--units N]\n");
            return 2;
        }
    }
    if (rom_path.empty() || out_dir.empty()) {
        fprintf(stderr, "usage: cyc-nativegen ROM OUTDIR [--toml game.toml] [--seed FILE]... [--capture FILE]"
                        " [--units N]\n");
        return 2;
    }
    std::vector<uint8_t> image;
    if (!read_file(rom_path, image)) {
        fprintf(stderr, "[cyc nativegen] cannot read %s\n", rom_path.c_str());
        return 2;
    }
    NgRom rom;
    char err[256] = "";
    if (!ng_rom_from_ines(image.data(), image.size(), &rom, err, sizeof err)) {
        fprintf(stderr, "[cyc nativegen] %s: %s\n", rom_path.c_str(), err);
        return 2;
    }
    rom.name = rom_path.substr(rom_path.rfind('/') + 1);
    if (!toml.empty()) {
        std::string s, c;
        if (!toml_seed_file(toml, &s, &c))
            return 2;
        if (capture.empty())
            capture = c;
        if (!s.empty())
            seeds.insert(seeds.begin(), s);
    }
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
    if (rom.mapper == 0 || rom.mapper == 1)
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
    for (uint32_t p = 0; p < out.pages.size(); p++) {
        char name[64];
        snprintf(name, sizeof name, "/native_page_%02u.cpp", p);
        ok = write_if_changed(out_dir + name, out.pages[p]) && ok;
    }
    if (!ok) {
        fprintf(stderr, "[cyc nativegen] cannot write into %s\n", out_dir.c_str());
        return 2;
    }
    printf("[cyc nativegen] %s: %zu instructions in %zu records, %zu seed locations, %u RAM views\n", rom.name.c_str(),
           prog.count(), prog.records.size(), locations.size(), views);
    return 0;
}
