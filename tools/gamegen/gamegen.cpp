// cyc-gamegen --rom ROM [--toml game.toml] --out FILE.cpp
// cyc-gamegen --fds --toml game.toml --out FILE.cpp
// Writes a program's generated unit: the build constants the runner checks
// images against and the hook-site table (the native page tables come from
// cyc-nativegen, or are the empty ones of cyc_native). The identity comes
// from the runtime's own header parser and hashes, so a program and its
// generator cannot disagree on it. A disk build (--fds) is made from the
// BIOS that game.toml's [fds] bios names: its identity is the RAM Adapter's
// fixed record and the BIOS bytes, and it takes only that BIOS.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "build_constants.h"
#include "cli_options.h"
#include "cyc_cart.h"
#include "cyc_hash.h"
#include "file_io.h"
#include "game_toml.h"
#include "launcher_model.h"
#include "runner_machine_deps.h"

// The cartridge-metadata hash multipliers of every build made by this
// generator (odd, so each mix step is a bijection).
static const uint32_t header_mix[CYC_HEADER_HASH_MIXES] = {
    0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu, 0x165667B1u, 0xD3A2646Du, 0xFD7046C5u, 0xB55A4F09u,
};

static std::string c_string(const std::string &s, bool null_when_empty = true)
{
    if (s.empty() && null_when_empty)
        return "nullptr";
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// Text for a // comment: a line break or other control byte would end the
// comment and leave the rest of the text as code.
static std::string comment_text(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

// A whole input file, or "cyc-gamegen: PATH: REASON" and false.
static bool read_file(const char *path, size_t min_size, const char *what, std::string *out)
{
    size_t size = 0;
    uint8_t *bytes = nullptr;
    char reason[160];
    if (cyc_file_read_checked(path, min_size, CYC_FILE_READ_MAX, what, &bytes, &size, reason, sizeof reason) !=
        CYC_READ_OK) {
        fprintf(stderr, "cyc-gamegen: %s: %s\n", path, reason);
        return false;
    }
    out->assign((const char *)bytes, size);
    free(bytes);
    return true;
}

static int usage(void)
{
    fputs("usage: cyc-gamegen --rom ROM [--toml game.toml] --out FILE.cpp\n"
          "       cyc-gamegen --fds --toml game.toml --out FILE.cpp\n",
          stderr);
    return 2;
}

struct GamegenOptions {
    const char *rom;
    const char *toml;
    const char *out;
    uint8_t fds;
};

#define TEXT(n, f)                                                                                                     \
    {                                                                                                                  \
        n, CYC_OPT_TEXT, 1, 0, 0, 0, 0, offsetof(GamegenOptions, f), nullptr, nullptr, nullptr                         \
    }
static const CycOption gamegen_options[] = {
    TEXT("--rom", rom),
    TEXT("--toml", toml),
    TEXT("--out", out),
    {"--fds", CYC_OPT_FLAG, 0, 1, 0, 0, 0, offsetof(GamegenOptions, fds), nullptr, nullptr, nullptr},
};
#undef TEXT

int main(int argc, char **argv)
{
    GamegenOptions opt = {};
    for (int i = 1; i < argc; i++) {
        const int taken = cyc_option_take(gamegen_options, sizeof gamegen_options / sizeof gamegen_options[0], argc,
                                          argv, &i, &opt, nullptr, stderr);
        if (taken == CYC_OPT_REFUSED)
            return 2;
        if (taken == CYC_OPT_UNKNOWN)
            return usage();
    }
    const char *rom = opt.rom, *toml = opt.toml, *out = opt.out;
    if (!out || (opt.fds ? (rom || !toml) : !rom))
        return usage();

    GameToml meta;
    if (toml) {
        std::string text, error;
        if (!read_file(toml, 0, "game.toml", &text))
            return 2;
        if (!game_toml_parse(text, &meta, &error)) {
            fprintf(stderr, "cyc-gamegen: %s: %s\n", toml, error.c_str());
            return 2;
        }
    }
    uint32_t prg_hash = 0, cart_hash = 0;
    std::string rom_sha256; // empty for a disk build
    std::string rom_header; // the image's 16-byte iNES header; empty for a disk build
    std::string bios_path = meta.fds_bios;
    if (opt.fds) {
        if (meta.fds_bios.empty()) {
            fprintf(stderr, "cyc-gamegen: %s: a disk build needs [fds] bios\n", toml);
            return 2;
        }
        // Relative to game.toml's folder; the program keeps the whole path.
        if (bios_path[0] != '/') {
            const std::string t = toml;
            const size_t slash = t.rfind('/');
            bios_path = (slash == std::string::npos ? std::string(".") : t.substr(0, slash)) + "/" + bios_path;
        }
        std::string bios;
        if (!read_file(bios_path.c_str(), 0, "a BIOS", &bios))
            return 2;
        if (bios.size() != CYC_FDS_BIOS_SIZE) {
            fprintf(stderr, "cyc-gamegen: %s: an FDS BIOS is %u bytes, this file has %zu\n", bios_path.c_str(),
                    (unsigned)CYC_FDS_BIOS_SIZE, bios.size());
            return 2;
        }
        const uint32_t crc = cyc_crc32(0, bios.data(), bios.size());
        if (meta.fds_bios_crc && meta.fds_bios_crc != crc) {
            fprintf(stderr, "cyc-gamegen: %s: [fds] bios_crc is %08X, but %s has CRC32 %08X\n", toml, meta.fds_bios_crc,
                    bios_path.c_str(), crc);
            return 2;
        }
        meta.fds_bios_crc = crc;
        // The PRG hash as the runner takes it: the RAM Adapter loaded with
        // this BIOS and one blank side.
        std::string side(CYC_FDS_SIDE_SIZE, '\0');
        memcpy(&side[0], "\x01*NINTENDO-HVC*", 15);
        if (!cyc_fds_load((const uint8_t *)bios.data(), bios.size(), (const uint8_t *)side.data(), side.size(),
                          nullptr)) {
            fprintf(stderr, "cyc-gamegen: %s: the RAM Adapter does not load with this BIOS\n", bios_path.c_str());
            return 2;
        }
        prg_hash = cyc_machine_prg_hash();
        CycCartHeader header;
        cyc_runner_ram_adapter_header(&header);
        cart_hash = cyc_header_hash_of_build(&header, header_mix);
        rom = bios_path.c_str();
    } else {
        std::string image;
        if (!read_file(rom, 16, "an image", &image))
            return 2;
        const uint8_t *bytes = (const uint8_t *)image.data();
        const size_t size = image.size();
        CycCartHeader header;
        char err[256] = "";
        if (!cyc_ines_parse_header(bytes, size, &header) || !cyc_cart_load_ines_ex(bytes, size, err, sizeof err)) {
            fprintf(stderr, "cyc-gamegen: %s is not a cartridge image this runtime loads%s%s\n", rom,
                    err[0] ? ": " : "", err);
            return 2;
        }
        char notice[160];
        if (cyc_ines_old_tail_notice(bytes, size, notice, sizeof notice))
            fprintf(stderr, "cyc-gamegen: %s", notice);
        prg_hash = cyc_machine_prg_hash();
        cart_hash = cyc_header_hash_of_build(&header, header_mix);
        // The launcher's digest of the file as it will check a chosen one.
        uint8_t digest[32];
        char hex[65];
        launcher_content_sha256(bytes, size, digest);
        cyc_hash_hex(digest, sizeof digest, hex);
        rom_sha256 = hex;
        for (size_t i = 0; i < 16; i++) {
            snprintf(hex, sizeof hex, "%s0x%02X", i ? ", " : "", bytes[i]);
            rom_header += hex;
        }
    }
    const std::string program = meta.name.empty() ? "game" : meta.name;

    std::string s;
    char line[512];
    s += "// Generated by cyc-gamegen from " + comment_text(rom) + "; do not edit.\n";
    s += "#include \"build_constants.h\"\n#include \"build_rom_header.h\"\n\n";
    snprintf(line, sizeof line,
             "const uint32_t cyc_native_prg_hash = 0x%08Xu;\n"
             "const uint32_t cyc_native_cart_hash = 0x%08Xu;\n"
             "const uint8_t cyc_native_default_console = %d;\n"
             "const uint32_t cyc_native_fds_bios_crc = 0x%08Xu;\n",
             prg_hash, cart_hash, meta.default_console, meta.fds_bios_crc);
    s += line;
    s += "const uint32_t cyc_build_header_mix[CYC_HEADER_HASH_MIXES] = {";
    for (int k = 0; k < CYC_HEADER_HASH_MIXES; k++) {
        snprintf(line, sizeof line, "%s0x%08Xu", k ? ", " : "", header_mix[k]);
        s += line;
    }
    s += "};\n\n";
    s += "const char *const cyc_build_program_name = " + c_string(program) + ";\n";
    s += "const char *const cyc_build_window_title = " + c_string(meta.title) + ";\n";
    s += "const char *const cyc_build_default_image = nullptr;\n";
    s += "const char *const cyc_build_fds_bios = " + c_string(bios_path) + ";\n";
    s += "const char *const cyc_build_fds_hle_words = " + c_string(meta.fds_hle) + ";\n";
    s += "const char *const cyc_build_capture_file = " + c_string(meta.capture_file) + ";\n";
    s += "const char *const cyc_build_seed_file = " + c_string(meta.seed_file) + ";\n";
    s += "const char *const cyc_build_rom_sha256 = " + c_string(rom_sha256) + ";\n";
    if (rom_header.empty()) {
        s += "const uint8_t *const cyc_build_rom_header = nullptr;\n\n";
    } else {
        s += "static const uint8_t build_rom_header[16] = {" + rom_header + "};\n";
        s += "const uint8_t *const cyc_build_rom_header = build_rom_header;\n\n";
    }

    s += "const CycHookSite cyc_hook_sites[] = {\n";
    for (const GameHookSite &h : meta.hooks) {
        // The name is added whole: only the fixed-size fields pass a buffer.
        snprintf(line, sizeof line, ", 0x%04X, %u, 0x%08Xu},\n", h.address, h.signature_length, h.signature);
        s += "    {" + c_string(h.name) + line;
    }
    if (meta.hooks.empty())
        s += "    {nullptr, 0, 0, 0},\n";
    s += "};\n";
    snprintf(line, sizeof line, "const uint32_t cyc_hook_site_count = %zu;\n\n", meta.hooks.size());
    s += line;

    // Rewrite only on change, so an unchanged ROM rebuilds nothing.
    size_t old_size = 0;
    uint8_t *old = cyc_file_read_all(out, &old_size, nullptr);
    const bool same = old && old_size == s.size() && !memcmp(old, s.data(), s.size());
    free(old);
    char reason[160];
    if (!same && !cyc_file_write_atomic_ex(out, s.data(), s.size(), reason, sizeof reason)) {
        fprintf(stderr, "cyc-gamegen: %s: %s\ncyc-gamegen: cannot write %s\n", out, reason, out);
        return 2;
    }
    return 0;
}
