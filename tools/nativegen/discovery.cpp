// Code discovery: which instructions of which PRG page at which CPU window
// get compiled. The bank model only guesses which page a jump reaches; the
// run loop checks the live banking before every chunk call, so a wrong guess
// costs coverage, never correctness.
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "native_gen.h"
#include "opcode_table.h"
#include "cyc_cart.h"

size_t NgProgram::count() const
{
    size_t n = 0;
    for (const auto &r : records)
        n += r.second.size();
    return n;
}

static void set_err(char *err, size_t size, const char *msg)
{
    if (err && size)
        snprintf(err, size, "%s", msg);
}

// The bank model of the loaded cartridge; boards without one keep
// has_model false and get no compiled code.
static void take_model(NgRom *out)
{
    CycCartBankModel m;
    if (!cyc_cart_bank_model(&m))
        return;
    out->has_model = true;
    for (int n = 0; n < 8; n++)
        out->power_on[n] = m.power_on[n];
    out->unit_pages = m.unit_pages;
    out->span_pages = m.span_pages;
    out->fixed_windows = m.fixed_windows;
}

int ng_rom_from_ines(const uint8_t *bytes, size_t size, NgRom *out, char *err, size_t err_size)
{
    CycInesHeader h;
    if (!cyc_ines_parse(bytes, size, &h, err, err_size))
        return 0;
    if (h.data_offset + h.prg_size > size || h.prg_size < 0x1000) {
        set_err(err, err_size, "the image is shorter than its PRG ROM");
        return 0;
    }
    out->prg.assign(bytes + h.data_offset, bytes + h.data_offset + h.prg_size);
    out->pages = h.prg_size / 0x1000;
    out->mapper = h.mapper;
    // The chunk exit after writes below $8000 is decided by the board alone.
    uint16_t lo, hi;
    if (cyc_board_low_bank_registers(h.mapper, &lo, &hi)) {
        out->low_reg_lo = lo;
        out->low_reg_hi = hi;
    }
    // A board this program cannot load has no model: no native code.
    if (cyc_cart_load_ines(bytes, size))
        take_model(out);
    return 1;
}

int ng_rom_from_fds_bios(const uint8_t *bytes, size_t size, NgRom *out, char *err, size_t err_size)
{
    if (!bytes || size != CYC_FDS_BIOS_SIZE) {
        if (err && err_size)
            snprintf(err, err_size, "an FDS BIOS is %u bytes, this file has %zu", (unsigned)CYC_FDS_BIOS_SIZE, size);
        return 0;
    }
    // The board is loaded with one blank side for its bank model.
    std::vector<uint8_t> side(CYC_FDS_SIDE_SIZE, 0);
    memcpy(side.data(), "\x01*NINTENDO-HVC*", 15);
    if (!cyc_fds_load(bytes, size, side.data(), side.size(), nullptr)) {
        set_err(err, err_size, "the RAM Adapter does not load with this BIOS");
        return 0;
    }
    out->prg.assign(bytes, bytes + size);
    out->pages = (uint32_t)(size / 0x1000);
    out->mapper = 20;
    take_model(out);
    return 1;
}

int ng_rom_model_from_prg(NgRom *rom, char *err, size_t err_size)
{
    const size_t size = rom->prg.size();
    if (size == 0 || size > 255 * 16384 || size % 16384) {
        set_err(err, err_size, "the PRG size is not a whole number of 16 KB units");
        return 0;
    }
    const uint16_t m = rom->mapper;
    const bool chr_rom =
        m == 88 || m == 95 || m == 154 || m == 206 || m == 76 || m == 64 || m == 158 || m == 118 || m == 119 || m == 4;
    std::vector<uint8_t> image(16, 0);
    memcpy(image.data(), "NES\x1A", 4);
    image[4] = (uint8_t)(size / 16384);
    image[5] = chr_rom ? 1 : 0;
    image[6] = (uint8_t)((m & 0x0F) << 4);
    image[7] = (uint8_t)(m & 0xF0);
    if (m == 119) {
        image[7] |= 0x08; // NES 2.0: 8 KB CHR RAM beside the ROM
        image[11] = 0x07;
    }
    image.insert(image.end(), rom->prg.begin(), rom->prg.end());
    image.resize(image.size() + (chr_rom ? 8192 : 0), 0);
    NgRom loaded;
    if (!ng_rom_from_ines(image.data(), image.size(), &loaded, err, err_size))
        return 0;
    loaded.name = rom->name;
    *rom = loaded;
    return 1;
}

uint32_t ng_power_on_page(const NgRom &rom, unsigned window)
{
    if (rom.has_model && rom.power_on[window & 7] >= 0)
        return (uint32_t)rom.power_on[window & 7];
    // A window the board fills with RAM (the disk system's $8000-$DFFF)
    // holds no ROM page: past the last page, so nothing there is compiled.
    if (rom.has_model)
        return rom.pages;
    return rom.pages ? window % rom.pages : 0;
}

int ng_parse_seed_line(const char *line, const NgRom &rom, NgLocation *out)
{
    while (*line == ' ' || *line == '\t')
        line++;
    if (!*line || *line == '#' || *line == '\n' || *line == '\r')
        return 0;
    unsigned page, bank, address;
    char tail;
    if (sscanf(line, "4k:%x:%x", &page, &address) == 2) {
        if (address < 0x8000 || address > 0xFFFF || page >= rom.pages)
            return 0;
        *out = {page, (uint16_t)address};
        return 1;
    }
    if (sscanf(line, "%x:%x", &bank, &address) == 2) {
        // An 8 KB bank holds two 4 KB pages; the address picks the half.
        page = bank * 2 + ((address >> 12) & 1);
        if (address < 0x8000 || address > 0xFFFF || page >= rom.pages)
            return 0;
        *out = {page, (uint16_t)address};
        return 1;
    }
    if (sscanf(line, "%x%c", &address, &tail) >= 1) {
        if (address < 0x8000 || address > 0xFFFF)
            return 0;
        *out = {ng_power_on_page(rom, (address >> 12) & 7), (uint16_t)address};
        return 1;
    }
    return 0;
}

int ng_read_seed_file(const char *path, const NgRom &rom, std::vector<NgLocation> *out, char *err, size_t err_size)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        if (err && err_size)
            snprintf(err, err_size, "cannot open seed file %s", path);
        return 0;
    }
    char line[256];
    NgLocation at;
    while (fgets(line, sizeof line, f))
        if (ng_parse_seed_line(line, rom, &at))
            out->push_back(at);
    fclose(f);
    return 1;
}

// Compiled: an instruction inside one window, or one at offset $FFE/$FFF
// whose operand bytes continue in the next window (compiled with the bytes
// of page + 1, entered only while that page is mapped there). Left to the
// interpreter: anything reaching past $FFFF, branches at $FFE/$FFF (a taken
// branch fetches PC+2) and one-byte instructions at $FFF (their dummy fetch
// of PC+1 lies in the next window).
int ng_decode(const NgRom &rom, NgLocation at, NgInsn *insn)
{
    if (at.pc < 0x8000 || at.page >= rom.pages || at.page >= NG_MAX_PAGES)
        return 0;
    unsigned off = at.pc & 0xFFF;
    const uint8_t *base = &rom.prg[(size_t)at.page * 0x1000];
    uint8_t op = base[off];
    const CycOpcodeInfo &info = cyc_opcode_table[op];
    unsigned len = info.length;
    unsigned window = (at.pc >> 12) & 7;
    unsigned tail = off + len > 0x1000 ? off + len - 0x1000 : 0;
    if (info.access == CYC_AC_BRANCH && off >= 0xFFE)
        return 0;
    if (off == 0xFFF && (len == 1 || op == 0x00))
        return 0;
    if (tail && (window == 7 || at.page + 1 >= rom.pages || at.page + 1 >= NG_MAX_PAGES))
        return 0;
    insn->page = at.page;
    insn->pc = at.pc;
    insn->op = op;
    insn->len = (uint8_t)len;
    insn->tail = (uint8_t)tail;
    memset(insn->bytes, 0, sizeof insn->bytes);
    for (unsigned i = 0; i < len; i++) {
        unsigned o = off + i;
        insn->bytes[i] = o < 0x1000 ? base[o] : rom.prg[(size_t)(at.page + 1) * 0x1000 + (o - 0x1000)];
    }
    return 1;
}

// Pages a control transfer from (page, from) to `to` may reach. On a board
// that switches nothing the power-on layout decides. Otherwise the pages run
// on inside the board's run-on span, and a transfer into another bank unit
// also reaches the window's power-on page: always where one register
// switches the whole span, only into the windows that keep their page where
// a larger mode runs on across units (MMC1's 32 KB mode).
static void resolve(const NgRom &rom, uint32_t page, uint16_t from, uint16_t to, std::vector<NgLocation> *out)
{
    if (to < 0x8000)
        return; // RAM and I/O are never compiled
    unsigned wf = (from >> 12) & 7, wt = (to >> 12) & 7;
    if (wf == wt) {
        out->push_back({page, to});
        return;
    }
    if (rom.fixed_windows == 0xFF) {
        out->push_back({ng_power_on_page(rom, wt), to});
        return;
    }
    const unsigned span = rom.span_pages ? rom.span_pages : 8, unit = rom.unit_pages ? rom.unit_pages : 8;
    int64_t run_on = -1;
    if (wf / span == wt / span) {
        run_on = (int64_t)page - wf + wt;
        if (run_on >= 0 && run_on < rom.pages)
            out->push_back({(uint32_t)run_on, to});
        else
            run_on = -1;
    }
    const bool fixed_target = (rom.fixed_windows >> wt) & 1;
    const bool guess = (wf / unit != wt / unit) ? (fixed_target || unit == span) : (run_on < 0 && unit == span);
    if (guess) {
        const uint32_t fixed = ng_power_on_page(rom, wt);
        if ((int64_t)fixed != run_on)
            out->push_back({fixed, to});
    }
}

void ng_discover(const NgRom &rom, const std::vector<NgLocation> &seeds, NgProgram *out)
{
    std::vector<NgLocation> work;
    uint32_t vpage = ng_power_on_page(rom, 7);
    if (vpage < rom.pages) {
        const uint8_t *v = &rom.prg[(size_t)vpage * 0x1000 + 0xFFA];
        for (int i = 0; i < 3; i++)
            resolve(rom, vpage, 0xFFFA, (uint16_t)(v[i * 2] | v[i * 2 + 1] << 8), &work);
    }
    work.insert(work.end(), seeds.begin(), seeds.end());

    std::set<uint64_t> seen;
    while (!work.empty()) {
        NgLocation at = work.back();
        work.pop_back();
        // Pages past the page tables are not compiled, but the code they
        // lead to is followed.
        if (at.pc < 0x8000 || at.page >= rom.pages)
            continue;
        if (!seen.insert((uint64_t)at.page << 16 | at.pc).second)
            continue;
        NgInsn insn;
        bool ok = ng_decode(rom, at, &insn);
        if (ok)
            out->records[at.page * 8 + ((at.pc >> 12) & 7)][at.pc] = insn;
        // Successors are followed even from an instruction left to the
        // interpreter, as long as its bytes are in the image.
        unsigned off = at.pc & 0xFFF;
        const uint8_t *b = &rom.prg[(size_t)at.page * 0x1000];
        uint8_t op = b[off];
        const CycOpcodeInfo &info = cyc_opcode_table[op];
        auto byte = [&](unsigned i) -> int {
            unsigned o = off + i;
            if (o < 0x1000)
                return b[o];
            if (at.page + 1 < rom.pages)
                return rom.prg[(size_t)(at.page + 1) * 0x1000 + (o - 0x1000)];
            return -1;
        };
        uint16_t next = (uint16_t)(at.pc + info.length);
        if (next < at.pc)
            continue; // past $FFFF
        int b1 = info.length > 1 ? byte(1) : 0, b2 = info.length > 2 ? byte(2) : 0;
        if (b1 < 0 || b2 < 0)
            continue;
        uint16_t abs = (uint16_t)(b1 | b2 << 8);
        switch (info.access) {
        case CYC_AC_JAM: break;
        case CYC_AC_BRANCH:
            resolve(rom, at.page, at.pc, next, &work);
            resolve(rom, at.page, at.pc, (uint16_t)(next + (int8_t)b1), &work);
            break;
        case CYC_AC_CONTROL:
            if (op == 0x4C) {
                resolve(rom, at.page, at.pc, abs, &work);
            } else if (op == 0x20) {
                resolve(rom, at.page, at.pc, abs, &work);
                resolve(rom, at.page, at.pc, next, &work);
            }
            break; // BRK, RTS, RTI, JMP (ind): no known successor
        default: resolve(rom, at.page, at.pc, next, &work); break;
        }
    }
}
