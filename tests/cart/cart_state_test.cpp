// The cartridge record a save state brings: the running image's facts, page
// entries inside the buffers and work RAM, and the board family's registers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "cart_image.h"
#include "cyc_cart.h"

namespace
{

// One copy to try: damage edits a fresh copy of the loaded record in place, and accepted is the
// exact value check() expects from cyc_cart_state_check, 1 to take the record and 0 to refuse it.
// A row changes at most one field, so a wrong verdict points straight at that field.
struct Case {
    const char *name;
    std::function<void(CycCart &)> damage;
    int accepted;
};

// Checks each damaged copy of the live record; the live one stays as it is.
void check(const char *board, const Case *cases, size_t count)
{
    std::unique_ptr<CycCart> saved(new CycCart);
    std::unique_ptr<CycCart> live(new CycCart);
    // The snapshot is taken with memcpy because the later memcmp compares whole objects, padding
    // included. Comparing after every case shows at once which row made the checker write to the
    // running cartridge.
    memcpy(live.get(), &cyc_cart, sizeof(CycCart));
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(std::string(board) + ": " + cases[i].name);
        // Each case starts again from the running record, so the damage of one row cannot carry
        // over into the next.
        memcpy(saved.get(), &cyc_cart, sizeof(CycCart));
        cases[i].damage(*saved);
        EXPECT_EQ(cases[i].accepted, cyc_cart_state_check(saved.get()));
        EXPECT_EQ(0, memcmp(live.get(), &cyc_cart, sizeof(CycCart)));
    }
}

// Accepted and refused neighbours stand side by side to pin each limit. 256 KB of PRG is 64 pages
// of 4 KB, so 63 << 12 is the last valid entry and 64 << 12 the first past the buffer. 8 KB of CHR
// RAM ends with the 1 KB page at 0x1C00, and 8 KB of work RAM holds pages 0x0000 and 0x1000 but
// not 0x2000.
TEST(CartState, Mmc1RecordOfTheGameBoard)
{
    // 256 KB PRG, 8 KB CHR RAM, 8 KB work RAM.
    TestImage t = TestImage::ines(1, 16, 0);
    // In an iNES 1.0 header byte 8 counts work RAM in 8 KB units, so 1 gives the 8192 bytes
    // asserted below.
    t.header[8] = 1;
    std::vector<uint8_t> img = t.bytes();
    ASSERT_EQ(1, cyc_cart_load_ines(img.data(), img.size()));
    // These two sizes are asserted because the page limits in the table are worked out from them;
    // with other sizes the verdicts would mean nothing.
    ASSERT_EQ(8192u, cyc_cart.wram_size);
    ASSERT_EQ(64u, cyc_cart.prg_pages);
    const Case cases[] = {
        {"as loaded", [](CycCart &) {}, 1},
        {"PRG size", [](CycCart &c) { c.prg_size += 1; }, 0},
        {"PRG pages", [](CycCart &c) { c.prg_pages *= 2; }, 0},
        {"CHR size", [](CycCart &c) { c.chr_size *= 2; }, 0},
        {"CHR pages", [](CycCart &c) { c.chr_pages *= 2; }, 0},
        {"CHR is ROM", [](CycCart &c) { c.chr_is_ram = 0; }, 0},
        {"CHR-RAM offset", [](CycCart &c) { c.chr_ram_offset = 4096; }, 0},
        {"CHR-RAM size", [](CycCart &c) { c.chr_ram_size = 16384; }, 0},
        {"header submapper", [](CycCart &c) { c.header.submapper = 3; }, 0},
        {"header data offset", [](CycCart &c) { c.header.data_offset = 528; }, 0},
        {"mapper", [](CycCart &c) { c.mapper = 155; }, 0},
        {"work-RAM size", [](CycCart &c) { c.wram_size = 32768; }, 0},
        {"disk flag", [](CycCart &c) { c.is_disk_system = 1; }, 0},
        {"board clock", [](CycCart &c) { c.clocks_per_cycle = 1; }, 0},
        {"mirroring 3", [](CycCart &c) { c.mirroring = 3; }, 1},
        {"mirroring 4", [](CycCart &c) { c.mirroring = 4; }, 0},
        {"last PRG page", [](CycCart &c) { c.prg_off[2] = 63 << 12; }, 1},
        {"PRG page past the buffer", [](CycCart &c) { c.prg_off[2] = 64 << 12; }, 0},
        {"PRG entry inside a page", [](CycCart &c) { c.prg_off[2] = 0x800; }, 0},
        {"PRG page open bus", [](CycCart &c) { c.prg_off[2] = CYC_PAGE_OPEN; }, 1},
        {"PRG page of work RAM", [](CycCart &c) { c.prg_off[2] = CYC_PAGE_WRAM | 0x1000; }, 1},
        {"PRG page past the work RAM", [](CycCart &c) { c.prg_off[2] = CYC_PAGE_WRAM | 0x2000; }, 0},
        {"last CHR page", [](CycCart &c) { c.chr_off[7] = 0x1C00; }, 1},
        {"CHR page past the buffer", [](CycCart &c) { c.chr_off[7] = 0x2000; }, 0},
        {"CHR entry inside a page", [](CycCart &c) { c.chr_off[7] = 0x1E00; }, 0},
        {"CHR page open bus", [](CycCart &c) { c.chr_off[7] = CYC_PAGE_OPEN; }, 0},
        {"CHR page negative", [](CycCart &c) { c.chr_off[7] = -1024; }, 0},
        {"CHR page from nametable RAM", [](CycCart &c) { c.chr_ciram_mask = 0x80; }, 0},
        {"pattern page read-only", [](CycCart &c) { c.chr_page_ram[3] = 0; }, 0},
        {"window at offset 0", [](CycCart &c) { c.wram_offset = 0; }, 1},
        {"window past the work RAM", [](CycCart &c) { c.wram_offset = 8192; }, 0},
        {"work-RAM present 2", [](CycCart &c) { c.wram_enabled = 2; }, 0},
        {"MMC1 shift 5 bits", [](CycCart &c) { c.shift = 0x1F; }, 1},
        {"MMC1 shift 6 bits", [](CycCart &c) { c.shift = 0x20; }, 0},
        {"MMC1 shift count 4", [](CycCart &c) { c.shift_count = 4; }, 1},
        {"MMC1 shift count 5", [](CycCart &c) { c.shift_count = 5; }, 0},
        {"MMC1 control 0x20", [](CycCart &c) { c.ctrl = 0x20; }, 0},
        {"MMC1 CHR bank 0 0x20", [](CycCart &c) { c.chr0 = 0x20; }, 0},
        {"MMC1 CHR bank 1 0x20", [](CycCart &c) { c.chr1 = 0x20; }, 0},
        {"MMC1 PRG bank 0x20", [](CycCart &c) { c.prg = 0x20; }, 0},
        {"MMC1 A12 level 2", [](CycCart &c) { c.a12 = 2; }, 0},
    };
    check("MMC1", cases, sizeof cases / sizeof cases[0]);
}

// The same checker on a board with CHR ROM and no work RAM, where some verdicts turn round: a
// pattern page marked writable is refused here, while on the CHR RAM board above a read-only one
// is.
TEST(CartState, NromWithoutWorkRamAndBoardsWithoutAChecker)
{
    std::vector<uint8_t> img = TestImage::ines(0, 2, 1).bytes();
    ASSERT_EQ(1, cyc_cart_load_ines(img.data(), img.size()));
    ASSERT_EQ(0u, cyc_cart.wram_size);
    // Entries are checked by range and not against the slot's usual page: slot 0 may point at
    // 0x1C00, the last 1 KB page of the 8 KB ROM, though the board itself would show page 0 there.
    const Case cases[] = {
        {"as loaded", [](CycCart &) {}, 1},
        // With no work RAM the window must stay closed: $6000 reads divide by its size.
        {"work RAM switched on", [](CycCart &c) { c.wram_enabled = 1; }, 0},
        {"window offset", [](CycCart &c) { c.wram_offset = 8192; }, 0},
        {"CHR ROM page writable", [](CycCart &c) { c.chr_page_ram[0] = 1; }, 0},
        {"last CHR page", [](CycCart &c) { c.chr_off[0] = 0x1C00; }, 1},
        {"CHR page past the ROM", [](CycCart &c) { c.chr_off[0] = 0x2000; }, 0},
    };
    check("NROM", cases, sizeof cases / sizeof cases[0]);

    // A family without a checker refuses its own record.
    cyc_cart.mapper = 6;
    std::unique_ptr<CycCart> saved(new CycCart);
    // The copy is taken after the mapper is changed, so both records name the same board and a
    // mismatch between them cannot be the cause of the refusal.
    memcpy(saved.get(), &cyc_cart, sizeof(CycCart));
    EXPECT_EQ(0, cyc_cart_state_check(saved.get()));
    // cyc_cart is global and outlives this test, so the mapper goes back to that of the loaded
    // image.
    cyc_cart.mapper = 0;
}

} // namespace
