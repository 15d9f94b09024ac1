// The board table, board power-on, the CPU-side register dispatch and the
// pattern-table access every board shares.
#include "cyc_cart.h"
#include "cart_internal.h"
#include "cpu.h"
#include "native_runtime.h"

#include <cstring>

enum : uint32_t {
    CREDIT = CYC_BOARD_CREDIT,
    IRQ = CYC_BOARD_IRQ,
    IO_WRITES = CYC_BOARD_IO_WRITES,
    PORT_WATCH = CYC_BOARD_PORT_WATCH,
    CHR_MAP = CYC_BOARD_CHR_MAP,
    NAMETABLE_MAP = CYC_BOARD_NAMETABLE_MAP,
    A12_FILTER = CYC_BOARD_A12_FILTER,
    AUDIO = CYC_BOARD_AUDIO,
    EXTRA_LINES = CYC_BOARD_EXTRA_LINES,
    BARCODE = CYC_BOARD_BARCODE,
    A12_LEVEL = CYC_BOARD_A12_LEVEL,
    TILE_FETCH = CYC_BOARD_TILE_FETCH,
};

// mapper, capabilities, name, PPU-bus watch, default work RAM, battery slots,
// exram bytes shown.
const CycBoardInfo cyc_board_table[CYC_BOARD_COUNT] = {
    {20, IRQ | AUDIO, "FDS RAM Adapter", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {5, CREDIT | IRQ | IO_WRITES | PORT_WATCH | CHR_MAP | AUDIO | TILE_FETCH, "MMC5", 0, 1, CYC_BATTERY_RAM_EXRAM, 0, 1024, {}},
    {69, IRQ | AUDIO, "Sunsoft FME-7 / 5B", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {19, IRQ | NAMETABLE_MAP | AUDIO, "Namco 163", 0, 0, CYC_BATTERY_RAM_EXRAM, 0, 128, {}},
    {18, IRQ, "Jaleco SS88006", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {64, IRQ | A12_FILTER, "Tengen RAMBO-1", 1, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {158, IRQ | NAMETABLE_MAP | A12_FILTER, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", 1, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {33, 0, "Taito TC0190", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {32, 0, "Irem G-101", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {65, IRQ, "Irem H3001", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {80, 0, "Taito X1-005", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {207, NAMETABLE_MAP, "Taito X1-005 (CHR mirroring)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {82, 0, "Taito X1-017", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {552, 0, "Taito X1-017 (NES 2.0)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {48, IRQ | A12_FILTER, "Taito TC0690", 1, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {210, 0, "Namco 175 / 340", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {68, 0, "Sunsoft-4", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {67, IRQ, "Sunsoft-3", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {41, 0, "Caltron 6-in-1", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {185, 0, "CNROM + copy protection", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {228, 0, "Active Enterprises", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {157, IRQ | BARCODE, "Bandai Datach", 1, 0, CYC_BATTERY_EEPROM_AND_SHARED, 0, 0, {}},
    {153, IRQ, "Bandai BA-JUMP2", 1, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {16, IRQ, "Bandai FCG / LZ93D50", 0, 0, CYC_BATTERY_EEPROM, 0, 0, {}},
    {159, IRQ, "Bandai LZ93D50 / X24C01", 0, 0, CYC_BATTERY_EEPROM, 0, 0, {}},
    {85, IRQ | AUDIO, "VRC7", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {24, IRQ | NAMETABLE_MAP | AUDIO, "VRC6a", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {26, IRQ | NAMETABLE_MAP | AUDIO, "VRC6b", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {21, IRQ, "VRC4a/c", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {22, 0, "VRC2a", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {23, IRQ, "VRC2b / VRC4e/f", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {25, IRQ, "VRC2c / VRC4b/d", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {73, IRQ, "VRC3", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {31, 0, "NSF cartridge", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {40, IRQ, "NTDEC 2722", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {9, CREDIT, "MMC2", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {10, CREDIT, "MMC4", 0, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {232, 0, "Camerica Quattro", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {184, 0, "Sunsoft-1", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {180, 0, "Crazy Climber", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {70, 0, "Bandai 74161/7432", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {78, 0, "Irem 74HC161 / Jaleco JF-16", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {89, 0, "Sunsoft-2 (Sunsoft-3 board)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {93, 0, "Sunsoft-2 (Sunsoft-3R board)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {97, 0, "Irem TAM-S1", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {72, 0, "Jaleco JF-17", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {92, 0, "Jaleco JF-19", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {86, 0, "Jaleco JF-13", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {101, 0, "Jaleco JF-10 (mapper 101)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {77, 0, "Irem LROG017", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {96, 0, "Bandai Oeka Kids", 1, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {144, 0, "Color Dreams (Death Race)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {146, 0, "Sachen 3015 / SA-016", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {148, 0, "Sachen SA-008-A / Tengen 800008", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {152, 0, "Bandai 74161/7432 (one-screen)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {140, 0, "Jaleco JF-11/14", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {113, 0, "HES", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {94, 0, "UN1ROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {87, 0, "J87", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {79, 0, "NINA-003/006", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {76, 0, "Namco 109", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {206, 0, "DxROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {88, 0, "Namco 118 (CHR A16 = PPU A12)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {95, NAMETABLE_MAP, "Namco 118 (CHR A15 = CIRAM A10)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {154, 0, "Namco 118 (CHR A16 = PPU A12, one-screen)", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {75, 0, "VRC1", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {71, 0, "Camerica", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {34, 0, "BNROM / NINA-001", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {13, 0, "CPROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {11, 0, "Color Dreams", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {0, CREDIT, "NROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {1, CREDIT | EXTRA_LINES | A12_LEVEL, "MMC1", 1, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {155, A12_LEVEL, "MMC1A", 1, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {2, EXTRA_LINES, "UxROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {3, 0, "CNROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {4, CREDIT | IRQ | A12_FILTER | EXTRA_LINES, "MMC3", 1, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {118, CREDIT | IRQ | NAMETABLE_MAP | A12_FILTER, "TxSROM", 1, 1, CYC_BATTERY_RAM, 0, 0, {}},
    {119, CREDIT | IRQ | A12_FILTER, "TQROM", 1, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {7, 0, "AxROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
    {66, CREDIT, "GxROM", 0, 0, CYC_BATTERY_RAM, 0, 0, {}},
};

static const CycBoardInfo *board_row(uint32_t mapper)
{
    for (int i = 0; i < CYC_BOARD_COUNT; i++)
        if (cyc_board_table[i].mapper == mapper)
            return &cyc_board_table[i];
    return nullptr;
}

int cyc_board_supported(uint32_t mapper)
{
    return board_row(mapper) != nullptr;
}

const char *cyc_board_name(uint32_t mapper)
{
    const CycBoardInfo *row = board_row(mapper);
    return row ? row->name : "unsupported";
}

const CycBoardInfo *cyc_board_info(uint32_t mapper)
{
    return board_row(mapper);
}

uint32_t cyc_board_battery_exram(const CycInesHeader *h)
{
    const CycBoardInfo *row = board_row(h->mapper);
    if (!row || row->battery != CYC_BATTERY_RAM_EXRAM)
        return 0;
    bool kept;
    switch (h->mapper) {
    // MMC5: the battery behind the work RAM keeps exram too.
    case 5: kept = h->battery || h->prg_nvram_size != 0; break;
    // Namco 163: submapper 1 marks a battery on the chip's own RAM.
    case 19: kept = h->battery || h->submapper == 1; break;
    default: kept = h->battery != 0; break;
    }
    return kept ? row->exram_size : 0;
}

const CycBoardInfo *cyc_cart_board(void)
{
    static const CycBoardInfo none = {};
    const CycBoardInfo *row = board_row(cyc_cart.mapper);
    return row ? row : &none;
}

uint8_t cyc_cart_reads_hooked;
uint8_t cyc_cart_clocked;

static void set_reads_hooked(void)
{
    cyc_cart_reads_hooked = cyc_cart.is_disk_system || cyc_cart.mapper == 5;
    cyc_cart_strobe_behind = 0;
    cyc_cart_strobe_owed = 0;
}

void cyc_cart_use_board(uint32_t mapper)
{
    cyc_cart.mapper = (uint16_t)mapper;
    cyc_cart.caps = cyc_cart_board()->caps;
    set_reads_hooked();
}

int cart_board_built(uint32_t mapper)
{
    switch (cart_family(mapper)) {
    case CART_FAMILY_NROM:
    case CART_FAMILY_MMC1:
    case CART_FAMILY_MMC3:
    case CART_FAMILY_DISCRETE:
    case CART_FAMILY_TAITO_SUNSOFT:
    case CART_FAMILY_BANDAI:
    case CART_FAMILY_NAMCO_JALECO_IREM:
    case CART_FAMILY_MMC5: return 1;
    case CART_FAMILY_VRC: return cart_vrc_built(mapper);
    default: return 0;
    }
}

static int clocks_per_cycle(uint32_t m, uint32_t sub)
{
    switch (m) {
    case 5:
    case 16:
    case 18:
    case 19:
    case 21:
    case 24:
    case 26:
    case 40:
    case 48:
    case 64:
    case 65:
    case 67:
    case 69:
    case 73:
    case 85:
    case 153:
    case 157:
    case 158:
    case 159: return 1;
    case 23:
    case 25: return sub != 3;
    default: return 0;
    }
}

void cyc_cart_power_on(void)
{
    CycCart *c = &cyc_cart;
    const CycInesHeader *h = &c->header;
    const uint32_t m = c->mapper;
    const CycBoardInfo *row = board_row(m);

    memset(&c->shift, 0, CYC_CART_BOARD_REGS_SIZE);
    // Exram a battery slot keeps (loaded before power-on) survives it.
    if (!h->battery && !h->prg_nvram_size && !cyc_board_battery_exram(h))
        memset(c->exram, 0, sizeof c->exram);
    memset(c->chr_page_ram, c->chr_is_ram, sizeof c->chr_page_ram);
    c->chr_ciram_mask = 0;
    memset(c->prg_off, 0, sizeof c->prg_off);
    memset(c->chr_off, 0, sizeof c->chr_off);
    c->watches_ppu_bus = row ? row->watches_ppu_bus : 0;
    c->caps = row ? row->caps : 0;
    c->clocks_per_cycle = (uint8_t)clocks_per_cycle(m, h->submapper);
    cyc_cart_clocked = c->clocks_per_cycle;
    c->wram_offset = 0;
    c->mirroring = h->vertical;

    if (h->prg_size == 0) {
        int w = row ? row->has_wram : 0;
        if (m == 34)
            w = c->chr_pages > 8;
        c->wram_enabled = c->wram_readable = c->wram_writable = (uint8_t)w;
        c->wram_size = w ? 8192 : 0;
    } else {
        const uint8_t w = c->wram_size != 0;
        c->wram_enabled = c->wram_readable = c->wram_writable = w;
    }
    // Battery-backed bytes loaded before power-on survive it.
    if (h->prg_nvram_size == 0)
        memset(c->wram, 0, sizeof c->wram);
    else
        memset(c->wram, 0, h->prg_ram_size < sizeof c->wram ? h->prg_ram_size : sizeof c->wram);
    if (m == 16 || m == 157 || m == 159)
        c->wram_enabled = c->wram_readable = c->wram_writable = 0;

    CycEeprom *eeproms[2] = {&c->eeprom, &c->eeprom2};
    for (CycEeprom *e : eeproms) {
        const uint16_t size = e->size;
        uint8_t data[256];
        memcpy(data, e->data, sizeof data);
        memset(e, 0, sizeof *e);
        memcpy(e->data, data, sizeof data);
        e->size = size;
        e->scl = e->sda = 1;
    }
    memset(c->barcode_bits, 0, sizeof c->barcode_bits);
    c->barcode_count = 0;
    c->barcode_cycles = 0;
    c->barcode_start = 0;

    // The VRC7 FM core exists only on its board; the 5B noise register
    // starts at 1.
    cyc_vrc7_core_reset(1);
    c->s5b_lfsr = 1;
    cart_s5b_sound_power_on();
    c->is_disk_system = m == 20;
    set_reads_hooked();

    switch (cart_family(m)) {
    case CART_FAMILY_MMC1: cart_mmc1_power_on(); break;
    case CART_FAMILY_MMC3: cart_mmc3_power_on(); break;
    case CART_FAMILY_DISCRETE: cart_discrete_power_on(); break;
    case CART_FAMILY_MMC5: cart_mmc5_power_on(); break;
    case CART_FAMILY_VRC: cart_vrc_power_on(); break;
    case CART_FAMILY_BANDAI: cart_bandai_power_on(); break;
    case CART_FAMILY_NAMCO_JALECO_IREM: cart_namco_jaleco_irem_power_on(); break;
    case CART_FAMILY_TAITO_SUNSOFT: cart_taito_sunsoft_power_on(); break;
    case CART_FAMILY_DISK:
        cyc_fds_bank_setup();
        cyc_fds_power_on();
        break;
    default: {
        // First 32 KB of PRG and first 8 KB of CHR; without an image the CPU
        // pages read open bus.
        for (int n = 0; n < 8; n++)
            c->prg_off[n] = c->prg_pages ? (int32_t)((n & (c->prg_pages - 1)) << 12) : CYC_PAGE_OPEN;
        const uint32_t kmask = c->chr_pages ? c->chr_pages - 1 : 0;
        for (int n = 0; n < 8; n++)
            c->chr_off[n] = (int32_t)((n & kmask) << 10);
        break;
    }
    }
}

// Work RAM at $6000-$7FFF through the current window.
static inline uint32_t wram_index(uint16_t addr)
{
    return ((addr & 0x1FFFu) + cyc_cart.wram_offset) % cyc_cart.wram_size;
}

uint8_t cart_bus_conflict(uint16_t addr, uint8_t value)
{
    const int32_t e = cyc_cart.prg_off[(addr >> 12) & 7];
    uint8_t b;
    if (e & CYC_PAGE_OPEN)
        b = cyc_hw.data_bus;
    else if (e & CYC_PAGE_WRAM)
        b = cyc_cart.wram[((uint32_t)e | (addr & 0xFFFu)) & 0x1FFFFu];
    else
        b = cyc_cart.prg_data[(uint32_t)e | (addr & 0xFFFu)];
    return value & b;
}

// Boards with registers or RAM rules of their own below $8000: 1 when the
// board took the write whole.
static int board_low_write(uint16_t addr, uint8_t value)
{
    switch (cart_family(cyc_cart.mapper)) {
    case CART_FAMILY_DISCRETE: return cart_discrete_low_write(addr, value);
    case CART_FAMILY_TAITO_SUNSOFT: return cart_taito_sunsoft_low_write(addr, value);
    case CART_FAMILY_VRC: return cart_vrc_low_write(addr, value);
    case CART_FAMILY_BANDAI: return cart_bandai_low_write(addr, value);
    case CART_FAMILY_NAMCO_JALECO_IREM: return cart_namco_jaleco_irem_low_write(addr, value);
    default: return 0;
    }
}

void cyc_cart_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (c->mapper == 20) {
        cyc_fds_write_register(addr, value);
        return;
    }
    if (c->mapper == 5) {
        cart_mmc5_write(addr, value);
        return;
    }
    if (addr < 0x8000) {
        if (c->mapper == 40 || board_low_write(addr, value))
            return;
        if (addr < 0x6000)
            return;
        if (c->wram_enabled && c->wram_writable) {
            const uint32_t off = wram_index(addr);
            // Compiled RAM views depend on watched work-RAM bytes.
            if (cyc_ramview_wram_entries && off < 0x8000 && cyc_cpu.watched[0x800 + off] && c->wram[off] != value)
                cyc_ram_write_observer((uint16_t)(0x800 + off), value, cyc_cpu.watched);
            c->wram[off] = value;
        }
        if (addr >= 0x7FFD && c->mapper == 34)
            cart_nina001_write(addr, value);
        return;
    }
    switch (cart_family(c->mapper)) {
    case CART_FAMILY_MMC1: cart_mmc1_write(addr, value); break;
    case CART_FAMILY_MMC3: cart_mmc3_write(addr, value); break;
    case CART_FAMILY_DISCRETE:
        if ((c->mapper == 2 || c->mapper == 3 || c->mapper == 7) && c->header.submapper == 2)
            value = cart_bus_conflict(addr, value);
        cart_discrete_write(addr, value);
        break;
    case CART_FAMILY_VRC: cart_vrc_write(addr, value); break;
    case CART_FAMILY_BANDAI: cart_bandai_write(addr, value); break;
    case CART_FAMILY_NAMCO_JALECO_IREM: cart_namco_jaleco_irem_write(addr, value); break;
    case CART_FAMILY_TAITO_SUNSOFT: cart_taito_sunsoft_write(addr, value); break;
    default: break;
    }
}

int cyc_cart_read(uint16_t addr, uint8_t *value)
{
    const CycCart *c = &cyc_cart;
    if (c->mapper == 20)
        return cyc_fds_read_register(addr, value);
    int r = -1;
    switch (cart_family(c->mapper)) {
    case CART_FAMILY_DISCRETE: r = cart_discrete_read(addr, value); break;
    case CART_FAMILY_TAITO_SUNSOFT: r = cart_taito_sunsoft_read(addr, value); break;
    case CART_FAMILY_VRC: r = cart_vrc_read(addr, value); break;
    case CART_FAMILY_BANDAI: r = cart_bandai_read(addr, value); break;
    case CART_FAMILY_NAMCO_JALECO_IREM: r = cart_namco_jaleco_irem_read(addr, value); break;
    case CART_FAMILY_MMC5: r = cart_mmc5_read(addr, value); break;
    default: break;
    }
    if (r >= 0)
        return r;
    if (addr >= 0x6000 && addr < 0x8000 && c->wram_enabled && c->wram_readable) {
        *value = c->wram[wram_index(addr)];
        return 1;
    }
    return 0;
}

void cyc_cart_read_hook(uint16_t addr, uint8_t value)
{
    if (!cyc_cart_reads_hooked)
        return;
    if (cyc_cart.is_disk_system)
        cyc_fds_hle_bios_call(addr);
    else
        cart_mmc5_read_hook(addr, value);
}

uint32_t cyc_cart_chr_address(uint16_t addr)
{
    const CycCart *c = &cyc_cart;
    if (c->mapper == 5)
        return cart_mmc5_chr_address(addr);
    uint32_t off = (uint32_t)c->chr_off[(addr >> 10) & 7] | (addr & 0x3FFu);
    // The division only where the offset leaves the RAM.
    if (c->chr_is_ram && off >= c->chr_size && c->chr_size != 0)
        off %= c->chr_size;
    return off;
}

// Board 185's protection: satisfied after three PPU data reads (submapper
// 0), or when the latch matches the submapper (4 to 7).
static bool cnrom_protection_met(const CycCart *c)
{
    const uint8_t s = c->header.submapper;
    if (s == 0)
        return c->ppudata_reads > 2;
    return s == (c->latch & 3) + 4;
}

uint8_t cyc_cart_chr_read(uint16_t addr)
{
    CycCart *c = &cyc_cart;
    // A board added here (or to cyc_cart_chr_address) goes into
    // cyc_cart_chr_read_special too.
    switch (c->mapper) {
    case 185:
        // Unsatisfied, the CHR chip stays off and the bus floats.
        if (!cnrom_protection_met(c))
            return (uint8_t)(addr | 1);
        break;
    case 93:
        if (!c->ctrl)
            return (uint8_t)addr;
        break;
    case 9:
    case 10: {
        // The fetch reads the old bank; the latch switches after it.
        const uint8_t b = c->chr_data[cyc_cart_chr_address(addr)];
        cart_mmc2_chr_fetch(addr);
        return b;
    }
    case 5: return cart_mmc5_chr_read(addr);
    default: break;
    }
    return c->chr_data[cyc_cart_chr_address(addr)];
}

unsigned cyc_cart_tile_fetches(unsigned v, unsigned bg_table, unsigned tiles, CycTileBytes *out)
{
    if (cyc_cart.mapper == 5)
        return cart_mmc5_tile_fetches(v, bg_table, tiles, out);
    return 0;
}

int cyc_cart_sprite_fetches(unsigned first, unsigned second, unsigned pattern, CycTileBytes *out)
{
    if (cyc_cart.mapper == 5)
        return cart_mmc5_sprite_fetches(first, second, pattern, out);
    return 0;
}

void cyc_cart_count_ppudata_read(void)
{
    if (cyc_cart.mapper == 185 && cyc_cart.ppudata_reads != 255)
        cyc_cart.ppudata_reads++;
}

void cyc_cart_chr_latch_update(int rd)
{
    if (cyc_cart.mapper == 9 || cyc_cart.mapper == 10)
        cart_mmc2_latch_update(rd);
    else if (cyc_cart.mapper == 5 && !rd)
        cart_mmc5_fetch_done();
}

int cyc_cart_pattern_fetch_switches_banks(void)
{
    const CycCart *c = &cyc_cart;
    switch (c->mapper) {
    // In 4 KB CHR mode the CHR bank bits of the two halves may select PRG or
    // work-RAM banks, and the pattern fetches switch between them.
    case 1:
    case 155: return (c->ctrl & 0x10) && ((c->chr0 ^ c->chr1) & 0x1C);
    default: return 0;
    }
}

int cyc_cart_native_mmc1_supported(void)
{
    const CycCart *c = &cyc_cart;
    return c->mapper == 1 && c->header.submapper == 0 && c->wram_enabled && c->wram_size == 8192 && c->chr_is_ram &&
           c->chr_pages <= 8 && c->prg_pages <= 64;
}

int cyc_cart_native_mmc1_bank_plain(void)
{
    const CycCart *c = &cyc_cart;
    if (!cyc_cart_native_mmc1_supported() || !c->wram_readable || c->wram_offset != 0)
        return 0;
    if ((c->chr0 & 0x10) || (c->prg & 0x10))
        return 0;
    if ((c->ctrl & 0x10) && (c->chr1 & 0x10))
        return 0;
    return 1;
}

int cyc_cart_native_bank_plain(void)
{
    const CycCart *c = &cyc_cart;
    switch (c->mapper) {
    case 1:
    case 155: return c->prg_pages <= 64 || !(c->ctrl & 0x10) || ((c->chr0 ^ c->chr1) & 0x10) == 0;
    case 153:
        return c->prg_pages <= 64 || ((c->reg[0] & 1) == (c->reg[1] & 1) && (c->reg[1] & 1) == (c->reg[2] & 1) &&
                                      (c->reg[2] & 1) == (c->reg[3] & 1));
    default: return 1;
    }
}

int cyc_cart_addr_in_rom(uint16_t addr)
{
    if (addr < 0x8000)
        return 0;
    const int32_t e = cyc_cart.prg_off[(addr >> 12) & 7];
    return (e & (CYC_PAGE_OPEN | CYC_PAGE_WRAM)) == 0;
}

int cyc_cart_bank_model(CycCartBankModel *out)
{
    const CycCart *c = &cyc_cart;
    uint8_t unit, span, fixed;
    switch (c->mapper) {
    // PRG never switches (the CHR-only boards among them).
    case 0:
    case 3:
    case 185:
    case 13:
    case 87:
    case 101:
    case 184: unit = span = 8, fixed = 0xFF; break;
    // One 32 KB bank: code runs on across the whole window range.
    case 7:
    case 34:
    case 66:
    case 11:
    case 144:
    case 41:
    case 77:
    case 79:
    case 86:
    case 113:
    case 140:
    case 146:
    case 148: unit = span = 8, fixed = 0x00; break;
    // One switched 16 KB bank at $8000, the last 16 KB fixed.
    case 2:
    case 67:
    case 68:
    case 73:
    case 16:
    case 157:
    case 159:
    case 70:
    case 152:
    case 10:
    case 71:
    case 72:
    case 78:
    case 89:
    case 93:
    case 94: unit = span = 4, fixed = 0xF0; break;
    // The 16 KB at $8000 fixed, one switched 16 KB bank at $C000.
    case 92:
    case 97:
    case 180: unit = span = 4, fixed = 0x0F; break;
    // Quattro: 16 KB at $8000 inside a 64 KB block whose last 16 KB sits at
    // $C000; the block register moves both.
    case 232: unit = span = 4, fixed = 0x00; break;
    // Active Enterprises: 16 KB banks, a 32 KB mode that runs on across
    // the halves, nothing fixed.
    case 228: unit = 4, span = 8, fixed = 0x00; break;
    // NSF cartridge: eight 4 KB banks; programs map pages in order, so code
    // runs on across windows.
    case 31: unit = 1, span = 8, fixed = 0x00; break;
    // TC0190: two 8 KB banks, the last 16 KB fixed.
    case 33: unit = span = 2, fixed = 0xF0; break;
    // X1-005 / X1-017: three 8 KB banks, the last 8 KB fixed.
    case 80:
    case 82:
    case 207:
    case 552: unit = span = 2, fixed = 0xC0; break;
    // BA-JUMP2: the same in one 256 KB half; the half follows the pattern
    // fetches, and the run loop leaves mixed halves to the interpreter.
    case 153: unit = span = 4, fixed = 0xF0; break;
    // Oeka Kids: 32 KB banks.
    case 96: unit = span = 8, fixed = 0x00; break;
    // VRC1: three 8 KB banks; VRC2 / VRC4 like the MMC3 (two 8 KB banks,
    // the last two fixed in the usual mode); VRC6: 16 KB at $8000 that code
    // runs across, 8 KB at $C000, the last 8 KB fixed.
    case 75:
    // Namco 163 / 175 / 340, SS88006, G-101, H3001: 8 KB banks, the last
    // 8 KB fixed.
    case 19:
    case 210:
    case 18:
    case 32:
    case 65:
    // VRC7: three 8 KB banks, the last 8 KB fixed.
    case 85: unit = span = 2, fixed = 0xC0; break;
    case 21:
    case 22:
    case 23:
    case 25: unit = span = 2, fixed = 0xF0; break;
    case 24:
    case 26: unit = 2, span = 4, fixed = 0xC0; break;
    // 8 KB banks at $8000 (MMC2), $C000 (NTDEC 2722) or three of them
    // (TC0690, FME-7); the last 8 KB fixed. The MMC2's $A000-$FFFF and the
    // NTDEC's $8000-$BFFF never move.
    case 9: unit = span = 2, fixed = 0xFC; break;
    case 40: unit = span = 2, fixed = 0xCF; break;
    case 48:
    case 69: unit = span = 2, fixed = 0xC0; break;
    // 16 KB banks; the 32 KB mode runs on across the halves.
    case 1:
    case 155: unit = 4, span = 8, fixed = 0xF0; break;
    case 206:
        if (c->header.submapper == 1) {
            unit = span = 8, fixed = 0xFF;
            break;
        }
        unit = span = 2, fixed = 0xF0;
        break;
    case 4:
    case 118:
    case 119:
    case 88:
    case 95:
    case 154:
    case 76: unit = span = 2, fixed = 0xF0; break;
    // The RAM Adapter: disk RAM at $6000-$DFFF, the BIOS's two pages fixed
    // at $E000 and $F000.
    case 20: unit = span = 2, fixed = 0xFF; break;
    // RAMBO-1 powers on with R15 at $C000: only $E000 stays.
    case 64:
    case 158: unit = span = 2, fixed = 0xC0; break;
    // MMC5 powers on in its 8 KB mode with the last 8 KB at $E000, where
    // programs keep it; the larger modes cost coverage only.
    case 5: unit = span = 2, fixed = 0xC0; break;
    default: return 0;
    }
    for (int n = 0; n < 8; n++) {
        const int32_t e = c->prg_off[n];
        out->power_on[n] = (e & (CYC_PAGE_OPEN | CYC_PAGE_WRAM)) ? -1 : e >> 12;
    }
    out->unit_pages = unit;
    out->span_pages = span;
    out->fixed_windows = fixed;
    out->reserved = 0;
    return 1;
}

int cyc_board_low_bank_registers(uint32_t mapper, uint16_t *lo, uint16_t *hi)
{
    uint16_t a, b;
    switch (mapper) {
    case 5: a = 0x5100, b = 0x5117; break;   // MMC5 PRG mode, PRG and work-RAM banks
    case 16: a = 0x6000, b = 0x7FFF; break;  // Bandai FCG registers mirrored at $6000
    case 31: a = 0x5000, b = 0x5FFF; break;  // NSF cartridge banks at $5FF8-$5FFF
    case 34: a = 0x7FFD, b = 0x7FFD; break;  // NINA-001 PRG bank
    case 41: a = 0x6000, b = 0x67FF; break;  // Caltron outer register
    case 79:                                 // NINA-003/006
    case 113:                                // HES
    case 146: a = 0x4100, b = 0x5FFF; break; // Sachen 3015
    case 80:                                 // Taito X1-005
    case 207: a = 0x7EF0, b = 0x7EFF; break;
    case 82: // Taito X1-017
    case 552: a = 0x7EF0, b = 0x7EFF; break;
    case 86: a = 0x6000, b = 0x6FFF; break;  // Jaleco JF-13
    case 140: a = 0x6000, b = 0x7FFF; break; // Jaleco JF-11/14
    default: return 0;
    }
    *lo = a;
    *hi = b;
    return 1;
}
