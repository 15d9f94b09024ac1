// Memory and state hashes and the two text dumps: what each covers, the
// palette's 6-bit view, optional memories and the region, extra-scanline
// and Zapper parts.
#include <gtest/gtest.h>

#include <sstream>

#include "facade_machine.h"
#include "test_text.h"

namespace
{

// getline drops each newline and yields no empty string after a final one, so the last element is
// the last line printed.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

// Counts the lines that start with the prefix; a line shorter than the prefix compares unequal and
// adds 0.
size_t count_prefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

std::string memory_dump()
{
    return capture_text([](FILE *f) { cyc_diag_dump_memory(f); });
}
std::string state_dump()
{
    return capture_text([](FILE *f) { cyc_diag_dump_state(f); });
}

TEST(DiagHash, MemoryHashSeesEveryMemoryButThePalettesTopBits)
{
    // With no CHR ROM banks the board has CHR RAM, which the row flipping byte 8191 needs.
    ASSERT_TRUE(facade_boot({.chr_banks = 0})); // CHR RAM
    const uint64_t base = cyc_diag_memory_hash();
    uint32_t size;
    struct Change {
        const char *name;
        uint8_t *byte;
        uint8_t flip;
        bool changes;
    };
    // Rows aim at the last byte of their memory, so a hash that stops one byte short fails. The
    // two palette rows split byte 31: bit 0 must count, bits 6 and 7 (0xC0) must not.
    const Change changes[] = {
        {"RAM", &cyc_hw.ram[0x7FF], 0x01, true},
        {"nametable", cyc_machine_nametable_ram(&size) + 2047, 0x01, true},
        {"OAM", &cyc_ppu.oam[255], 0x01, true},
        {"palette low bits", &cyc_ppu.palette[31], 0x01, true},
        {"palette top bits", &cyc_ppu.palette[31], 0xC0, false},
        {"CHR RAM", cyc_machine_chr_ram(&size) + 8191, 0x01, true},
        {"picture", (uint8_t *)&cyc_ppu_picture[CYC_PPU_PIXELS - 1] + 1, 0x01, true},
    };
    // XOR with the same mask twice restores the byte, so each row starts from the base state, and
    // the second check shows that nothing else moved.
    for (const Change &c : changes) {
        *c.byte ^= c.flip;
        EXPECT_EQ(c.changes, cyc_diag_memory_hash() != base) << c.name;
        *c.byte ^= c.flip;
        EXPECT_EQ(base, cyc_diag_memory_hash()) << c.name;
    }
    // This change is not undone, so it has to stay the last check of the test.
    cyc_hw.cycles += 1; // the cycle count seeds the hash
    EXPECT_NE(base, cyc_diag_memory_hash());
}

TEST(DiagHash, OptionalMemoriesEnterOnlyWhenPresent)
{
    // A present memory of size 0 still mixes one (empty) accumulator.
    uint8_t ram[2048] = {}, ciram[2048] = {}, oam[256] = {}, pal[32] = {}, chr[1] = {}, wram[1] = {};
    // Static storage keeps the full picture off the stack and fills it with zeros.
    static uint16_t picture[CYC_PPU_PIXELS];
    // The reference has seed 1 and both optional memories null; each call below differs from it in
    // one argument.
    uint64_t none = cyc_diag_hash_memories(1, ram, ciram, 2048, oam, pal, nullptr, 0, nullptr, 0, picture);
    EXPECT_NE(none, cyc_diag_hash_memories(1, ram, ciram, 2048, oam, pal, chr, 0, nullptr, 0, picture));
    EXPECT_NE(none, cyc_diag_hash_memories(1, ram, ciram, 2048, oam, pal, nullptr, 0, wram, 0, picture));
    EXPECT_NE(none, cyc_diag_hash_memories(2, ram, ciram, 2048, oam, pal, nullptr, 0, nullptr, 0, picture));

    // Work RAM counts only while enabled; EEPROM bytes always.
    ASSERT_TRUE(facade_boot({.mapper = 1, .nes2 = true, .prg_ram_shift = 0x07}));
    // Disabled before the reference hash is taken, so the flip of byte 5 must go unseen. The flip
    // stays in place, and enabling the memory then brings the whole block into the hash.
    cyc_cart.wram_enabled = 0;
    uint64_t h = cyc_diag_memory_hash();
    cyc_cart.wram[5] ^= 1;
    EXPECT_EQ(h, cyc_diag_memory_hash());
    cyc_cart.wram_enabled = 1;
    EXPECT_NE(h, cyc_diag_memory_hash());
    cyc_cart.wram_enabled = 0;
    // Work RAM is off again, so against h only the EEPROM size differs. Byte 127, flipped below,
    // is the last one that size 128 covers.
    cyc_cart.eeprom2.size = 128;
    EXPECT_NE(h, cyc_diag_memory_hash());
    h = cyc_diag_memory_hash();
    cyc_cart.eeprom2.data[127] ^= 1;
    EXPECT_NE(h, cyc_diag_memory_hash());
    cyc_cart.eeprom2.size = 0;
}

TEST(DiagHash, StateHashPartsAppearOnlyWhenInUse)
{
    ASSERT_TRUE(facade_boot({.mapper = 1}));
    // Taken with the Zapper, extra scanlines and PAL all off. Each block returns to this value,
    // which shows that a part switched off leaves no trace in the hash.
    const uint64_t base = cyc_diag_state_hash();

    // Selecting the Zapper port changes the hash before any light: the aim
    // (-1, -1) is mixed as FFFF, FFFF.
    ASSERT_TRUE(cyc_zapper_set_port(1));
    const uint64_t with_zapper = cyc_diag_state_hash();
    EXPECT_NE(base, with_zapper);
    cyc_zapper_set(3, 4, 0);
    EXPECT_NE(with_zapper, cyc_diag_state_hash());
    // The aim set above is no longer mixed once the port is deselected, so the hash returns to
    // base.
    ASSERT_TRUE(cyc_zapper_set_port(0));
    EXPECT_EQ(base, cyc_diag_state_hash());

    ASSERT_TRUE(cyc_machine_set_extra_scanlines(5));
    EXPECT_NE(base, cyc_diag_state_hash());
    ASSERT_TRUE(cyc_machine_set_extra_scanlines(0));
    EXPECT_EQ(base, cyc_diag_state_hash());

    // Bus latches and timing.
    cyc_hw.data_bus ^= 1;
    EXPECT_NE(base, cyc_diag_state_hash());
    cyc_hw.data_bus ^= 1;
    cyc_hw.tick += 1;
    EXPECT_NE(base, cyc_diag_state_hash());
    cyc_hw.tick -= 1;

    // PAL mixes its phase.
    cyc_region.pal = 1;
    cyc_region.phase = 0;
    const uint64_t pal0 = cyc_diag_state_hash();
    EXPECT_NE(base, pal0);
    cyc_region.phase = 3;
    EXPECT_NE(pal0, cyc_diag_state_hash());
    cyc_region.pal = 0;
    cyc_region.phase = 0;
    EXPECT_EQ(base, cyc_diag_state_hash());
}

TEST(DiagDump, RegisterDumpOrderAndRegionLines)
{
    ASSERT_TRUE(facade_boot({}));
    // This value does not fit in 32 bits, so a truncated count would print differently.
    cyc_hw.cycles = 123456789012ull;
    cyc_hw.cpu_addr = 0xABCD;
    std::vector<std::string> lines = lines_of(state_dump());
    // Stops the test here on a short dump, since the loop below indexes the first nine lines.
    ASSERT_GE(lines.size(), 12u);
    const char *head[] = {"hw.tick 01",       "hw.align 00",    "hw.cycles 123456789012",
                          "hw.cpu_addr ABCD", "hw.cpu_reading", "hw.data_bus",
                          "hw.internal_bus",  "hw.data_driven", "hw.irq_line"};
    // rfind with position 0 can match only at the start, so it serves as a prefix test.
    for (size_t i = 0; i < 9; i++)
        EXPECT_EQ(0u, lines[i].rfind(head[i], 0)) << lines[i];
    EXPECT_EQ(0u, count_prefix(lines, "region."));
    // Sections in order: hw, cart, extra, ppu (the APU's follow).
    std::string order;
    // Runs of one section collapse into one word: hw.tick, hw.align and a cart line give " hw
    // cart". A section that came back later would be added again and break the expected order.
    for (const std::string &l : lines) {
        std::string section = l.substr(0, l.find('.'));
        if (order.empty() || order.substr(order.rfind(' ') + 1) != section)
            order += " " + section;
    }
    EXPECT_EQ(0u, order.rfind(" hw cart extra ppu", 0)) << order;
    EXPECT_EQ(1u, count_prefix(lines, "extra.scanlines 0"));

    cyc_region.pal = 1;
    cyc_region.phase = 4;
    cyc_extra.scanlines = 20;
    lines = lines_of(state_dump());
    // The dump is already held as text, so the globals can be reset before the checks.
    cyc_region = CycRegion{};
    cyc_extra = CycExtra{};
    // The nine hw lines take indexes 0 to 8, so the region lines start at 9.
    EXPECT_EQ("region.pal 1", lines[9]);
    EXPECT_EQ("region.phase 4", lines[10]);
    EXPECT_EQ(1u, count_prefix(lines, "extra.scanlines 20"));
}

TEST(DiagDump, MemoryDumpLinesPerMemory)
{
    struct Case {
        const char *name;
        FacadeImage image;
        // Expected line counts at 32 bytes a line: 64 lines are 2048 bytes, 128 are 4096 and 256
        // are 8192.
        size_t ciram, chr_ram;
    };
    const Case cases[] = {
        {"CHR ROM, no work RAM", {}, 64, 0},
        {"four-screen CHR RAM board", {.chr_banks = 0, .flags6 = 0x08}, 128, 256},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(facade_boot(c.image));
        cyc_ppu.palette[3] = 0xFF;
        cyc_ppu_picture[255] = 0x1C5;
        std::vector<std::string> lines = lines_of(memory_dump());
        EXPECT_EQ("cycles 0", lines[0]) << c.name;
        EXPECT_EQ(64u, count_prefix(lines, "ram ")) << c.name;
        EXPECT_EQ(c.ciram, count_prefix(lines, "ciram ")) << c.name;
        EXPECT_EQ(8u, count_prefix(lines, "oam ")) << c.name;
        EXPECT_EQ(1u, count_prefix(lines, "palette 0000:")) << c.name;
        EXPECT_EQ(c.chr_ram, count_prefix(lines, "chr_ram ")) << c.name;
        EXPECT_EQ(0u, count_prefix(lines, "wram ")) << c.name;
        EXPECT_EQ(240u, count_prefix(lines, "frame ")) << c.name;
        EXPECT_EQ(0u, count_prefix(lines, "exram")) << c.name;
        for (const std::string &l : lines) {
            if (l.rfind("palette", 0) == 0) {
                EXPECT_EQ(13u + 32 * 3, l.size()); // "palette 0000:" then 32 bytes
                // Skips the 13-character header and three entries of three characters, landing on
                // entry 3, where 0xFF must show as 3F.
                EXPECT_EQ(" 3F", l.substr(13 + 3 * 3, 3)) << "palette bytes are 6-bit";
            }
            if (l.rfind("frame   0:", 0) == 0) {
                EXPECT_EQ(10u + 256 * 4, l.size());
                EXPECT_EQ(" 1C5", l.substr(l.size() - 4));
            }
        }
        EXPECT_EQ("frame 239:", lines.back().substr(0, 10)) << c.name;
    }
}

TEST(DiagDump, WorkRamAndExramBlocks)
{
    // 8 KB + 8 KB work RAM, enabled.
    ASSERT_TRUE(facade_boot({.mapper = 1, .nes2 = true, .prg_ram_shift = 0x77}));
    cyc_cart.wram_enabled = 1;
    std::vector<std::string> lines = lines_of(memory_dump());
    EXPECT_EQ(512u, count_prefix(lines, "wram "));
    // 16 KB in 32-byte lines makes 512 lines, the last starting at 0x4000 - 0x20 = 0x3FE0.
    EXPECT_EQ(1u, count_prefix(lines, "wram 3FE0:"));

    // The exram block of an MMC5 board: 32 lines of 32 bytes.
    cyc_cart.wram_enabled = 0;
    // Only the mapper number is changed, without a new boot; the dump picks the exram block from
    // it.
    cyc_cart.mapper = 5;
    // The cast wraps every 256 bytes, so the first line holds 00 to 1F.
    for (int i = 0; i < 1024; i++)
        cyc_cart.exram[i] = (uint8_t)i;
    lines = lines_of(memory_dump());
    std::vector<std::string> exram;
    for (const std::string &l : lines)
        if (l.rfind("exram", 0) == 0)
            exram.push_back(l);
    ASSERT_EQ(32u, exram.size());
    std::string first = "exram";
    for (int i = 0; i < 32; i++)
        first += " " + std::string(1, "0123456789ABCDEF"[i >> 4]) + "0123456789ABCDEF"[i & 15];
    EXPECT_EQ(first, exram[0]);
    // These lines carry no address: 5 characters of "exram" plus 32 entries of 3 make 101.
    EXPECT_EQ(6u + 32 * 3 - 1, exram[31].size());
    EXPECT_EQ(exram[31], lines.back());

    // Namco 163: its first 128 bytes, four lines.
    cyc_cart.mapper = 19;
    lines = lines_of(memory_dump());
    EXPECT_EQ(4u, count_prefix(lines, "exram "));
    // Puts back the mapper number the board was booted with.
    cyc_cart.mapper = 1;
}

} // namespace
