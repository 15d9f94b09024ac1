// The subset of TOML that game.toml uses: [game] and [fds] tables, one
// [[mod_function_hook]] table per hook site, and key = value lines whose
// values are strings, integers (decimal or 0x hex) or booleans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Longest plugin name a hook site may name.
enum { GAME_HOOK_NAME_MAX = 255 };

struct GameHookSite {
    std::string name; // empty: any plugin
    uint32_t address = 0;
    uint32_t signature_length = 0;
    uint32_t signature = 0;
    bool has_address = false;
};

struct GameToml {
    std::string name;         // program name
    std::string title;        // window title
    std::string capture_file; // cycle_capture_file
    std::string seed_file;    // cycle_seed_file
    int default_console = 0;  // 0 default, 1 nes, 2 famicom
    std::string fds_bios;
    std::string fds_hle;
    uint32_t fds_bios_crc = 0;
    std::vector<GameHookSite> hooks;
};

// Parses the text; on failure returns false with "line N: reason" in error.
bool game_toml_parse(const std::string &text, GameToml *out, std::string *error);
