// The translator from the game's 6502 program to native chunk functions:
// discovery of the code reachable from the vectors and the seed locations
// under a model of the board's banking, and emission of one C++ unit per 4 KB
// PRG page plus the page-table unit. Pure functions of their inputs, so the
// same ROM and seeds always give the same files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

enum { NG_MAX_PAGES = 64 }; // the page tables index 64 PRG pages of 4 KB

// The image with the board's bank model, taken from the cartridge code:
// the image is loaded and powered on, and the board reports the page each
// window maps, the pages a bank register switches and the windows that stay.
struct NgRom {
    std::vector<uint8_t> prg;
    uint32_t pages = 0; // 4 KB pages in prg
    uint16_t mapper = 0;
    std::string name;       // shown in the generated files' first line
    bool has_model = false; // the board has a bank model: code gets compiled
    int32_t power_on[8] = {};
    uint8_t unit_pages = 8;       // pages one bank register switches
    uint8_t span_pages = 8;       // pages over which code runs on across windows
    uint8_t fixed_windows = 0xFF; // windows whose power-on page stays
    // Bank registers below $8000 (both 0: none): writes that may reach them
    // end the chunk like writes at $8000 and above.
    uint16_t low_reg_lo = 0, low_reg_hi = 0;
};

// A ROM byte seen through a CPU window: the 4 KB PRG page mapped there and
// the CPU address ($8000-$FFFF).
struct NgLocation {
    uint32_t page;
    uint16_t pc;
};

struct NgInsn {
    uint32_t page;
    uint16_t pc;
    uint8_t op;
    uint8_t len;
    uint8_t bytes[3]; // opcode and operands as compiled (tail bytes from page + 1)
    uint8_t tail;     // bytes beyond the window (0 for most instructions)
};

// Compiled instructions by record (PRG page * 8 + window), then by address.
struct NgProgram {
    std::map<uint32_t, std::map<uint16_t, NgInsn>> records;
    size_t count() const;
};

// Per-file output, in the order: the table unit, then one unit per PRG page
// (pages without code get a unit with nothing to compile).
struct NgOutput {
    std::string tables;
    std::vector<std::string> pages;
};

int ng_rom_from_ines(const uint8_t *bytes, size_t size, NgRom *out, char *err, size_t err_size);
// The 8 KB RAM Adapter BIOS as the PRG of board 20: its two pages sit at
// $E000 and $F000; the disk RAM below is never compiled.
int ng_rom_from_fds_bios(const uint8_t *bytes, size_t size, NgRom *out, char *err, size_t err_size);
// An iNES image of rom.prg on the board rom.mapper (8 KB of CHR RAM, or CHR
// ROM where the board needs it) loaded for its bank model; for tools and
// tests that build the PRG bytes themselves.
int ng_rom_model_from_prg(NgRom *rom, char *err, size_t err_size);

// One miss-log or seed line: "4k:PP:AAAA count", the older "BB:AAAA count"
// (8 KB bank) and "AAAA count" (the page mapped at power-on). Comments (#)
// and blank lines give 0; so do malformed lines.
int ng_parse_seed_line(const char *line, const NgRom &rom, NgLocation *out);
int ng_read_seed_file(const char *path, const NgRom &rom, std::vector<NgLocation> *out, char *err, size_t err_size);

// The page the board maps at window w ((address >> 12) & 7) after power-on.
uint32_t ng_power_on_page(const NgRom &rom, unsigned window);

// 1 when the instruction at the location can be compiled (see the rules in
// discovery.cpp); fills insn.
int ng_decode(const NgRom &rom, NgLocation at, NgInsn *insn);

// Follows fall-through, branches, JMP and JSR (and the JSR return point) from
// the reset, NMI and IRQ vectors and from every seed.
void ng_discover(const NgRom &rom, const std::vector<NgLocation> &seeds, NgProgram *out);

// Writes the units; checks the page-table invariants first and fails with a
// message when one does not hold.
int ng_emit(const NgRom &rom, const NgProgram &prog, NgOutput *out, char *err, size_t err_size);

// One instruction block in the chunk form (RAM views use it with their own
// fetch macros): jumpable are the starts a goto may reach, next the start of
// the block that follows (-1 none). Operand bytes come from rom at insn.page.
int ng_emit_block(const NgRom &rom, const NgInsn &insn, const std::set<uint16_t> &jumpable, int next, std::string *out,
                  char *err, size_t err_size);
