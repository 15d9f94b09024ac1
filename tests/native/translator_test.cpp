// The translator on small synthetic images: seed lines, which instructions
// are compiled, what discovery follows, the MMC1 bank guesses, and emission
// that is deterministic and keeps the entry / case invariant.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cyc_cart.h"
#include "native_gen.h"

namespace
{

// An image of `pages` 4 KB pages filled with $FF (ISC abs,X would decode, so
// tests place their code explicitly); reset vector in the last page.
// The board's bank model comes from the cartridge code, as for a real image.
NgRom make_rom(uint16_t mapper, uint32_t pages)
{
    NgRom rom;
    rom.prg.assign((size_t)pages * 0x1000, 0xFF);
    rom.pages = pages;
    rom.mapper = mapper;
    rom.name = "test";
    char err[200] = "";
    EXPECT_EQ(ng_rom_model_from_prg(&rom, err, sizeof err), 1) << err;
    return rom;
}

void put(NgRom &rom, uint32_t page, uint16_t pc, std::initializer_list<uint8_t> bytes)
{
    size_t at = (size_t)page * 0x1000 + (pc & 0xFFF);
    for (uint8_t b : bytes)
        rom.prg[at++] = b;
}

void vectors(NgRom &rom, uint16_t nmi, uint16_t reset, uint16_t irq)
{
    uint32_t last = ng_power_on_page(rom, 7);
    put(rom, last, 0xFFFA,
        {(uint8_t)nmi, (uint8_t)(nmi >> 8), (uint8_t)reset, (uint8_t)(reset >> 8), (uint8_t)irq, (uint8_t)(irq >> 8)});
}

std::set<std::pair<uint32_t, uint16_t>> starts(const NgProgram &p)
{
    std::set<std::pair<uint32_t, uint16_t>> s;
    for (const auto &r : p.records)
        for (const auto &i : r.second)
            s.insert({i.second.page, i.first});
    return s;
}

TEST(Translator, SeedLines)
{
    NgRom rom = make_rom(1, 64);
    struct Case {
        const char *line;
        int ok;
        uint32_t page;
        uint16_t pc;
    } cases[] = {
        {"4k:3A:A123 17", 1, 0x3A, 0xA123},
        {"4k:3A:A123", 1, 0x3A, 0xA123},
        {"1D:A123 2", 1, 0x3A, 0xA123}, // 8 KB bank $1D, upper half of it
        {"1D:B123 2", 1, 0x3B, 0xB123},
        {"C123 5", 1, 60, 0xC123}, // power-on page at $C000
        {"8123", 1, 0, 0x8123},
        {"4k:40:8000 1", 0, 0, 0}, // page past the image
        {"4k:01:6000 1", 0, 0, 0}, // not ROM
        {"# comment", 0, 0, 0},
        {"", 0, 0, 0},
        {"garbage", 0, 0, 0},
    };
    for (const Case &c : cases) {
        NgLocation at{0, 0};
        EXPECT_EQ(ng_parse_seed_line(c.line, rom, &at), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(at.page, c.page) << c.line;
            EXPECT_EQ(at.pc, c.pc) << c.line;
        }
    }
}

TEST(Translator, WhatIsCompiledAtAWindowEnd)
{
    NgRom rom = make_rom(0, 8);
    struct Case {
        uint32_t page;
        uint16_t pc;
        std::initializer_list<uint8_t> bytes;
        int ok;
        uint8_t tail;
        const char *why;
    } cases[] = {
        {0, 0x8FFE, {0xAD, 0x10, 0x03}, 1, 1, "LDA abs with one byte in the next window"},
        {0, 0x8FFF, {0xAD, 0x10, 0x03}, 1, 2, "two bytes in the next window"},
        {0, 0x8FFE, {0xA9, 0x01}, 1, 0, "two-byte instruction ending at $FFF"},
        {0, 0x8FFE, {0xD0, 0x00}, 0, 0, "branch: a taken one fetches PC+2"},
        {0, 0x8FFF, {0xE8}, 0, 0, "one byte: its dummy fetch is in the next window"},
        {7, 0xFFFF, {0xA9}, 0, 0, "would run past $FFFF"},
        {7, 0xF000, {0x02}, 1, 0, "JAM"},
    };
    for (const Case &c : cases) {
        put(rom, c.page, c.pc, c.bytes);
        NgInsn insn;
        EXPECT_EQ(ng_decode(rom, {c.page, c.pc}, &insn), c.ok) << c.why;
        if (c.ok) {
            EXPECT_EQ(insn.tail, c.tail) << c.why;
        }
    }
}

TEST(Translator, DiscoveryFollowsControlFlow)
{
    NgRom rom = make_rom(0, 8);
    // $8000 JSR $8010; $8003 BNE $8008; $8005 JMP ($0300); $8008 JMP $0400
    // $8010 LDA #1; RTS. $8020 is never reached.
    put(rom, 0, 0x8000, {0x20, 0x10, 0x80, 0xD0, 0x03, 0x6C, 0x00, 0x03, 0x4C, 0x00, 0x04});
    put(rom, 0, 0x8010, {0xA9, 0x01, 0x60});
    put(rom, 0, 0x8020, {0xEA, 0x60});
    vectors(rom, 0x8010, 0x8000, 0x8010);
    NgProgram prog;
    ng_discover(rom, {}, &prog);
    std::set<std::pair<uint32_t, uint16_t>> want = {{0, 0x8000}, {0, 0x8003}, {0, 0x8005},
                                                    {0, 0x8008}, {0, 0x8010}, {0, 0x8012}};
    EXPECT_EQ(starts(prog), want);

    // A seed adds code no flow reaches.
    NgProgram seeded;
    ng_discover(rom, {{0, 0x8020}}, &seeded);
    EXPECT_EQ(starts(seeded).count({0, 0x8020}), 1u);
    EXPECT_EQ(starts(seeded).count({0, 0x8021}), 1u);
}

TEST(Translator, Mmc1BankGuesses)
{
    NgRom rom = make_rom(1, 64);
    // Reset in the fixed last bank jumps to $8000 (page 56 by the 32 KB
    // run-on guess) and JSRs into $C100 of the same page.
    put(rom, 63, 0xF000, {0x4C, 0x00, 0x80});
    put(rom, 56, 0x8000, {0x20, 0x00, 0xC1, 0x60});
    put(rom, 60, 0xC100, {0x60});
    vectors(rom, 0xF000, 0xF000, 0xF000);
    NgProgram prog;
    ng_discover(rom, {}, &prog);
    auto s = starts(prog);
    EXPECT_EQ(s.count({63, 0xF000}), 1u) << "reset vector under the power-on mapping";
    EXPECT_EQ(s.count({56, 0x8000}), 1u) << "across the halves: 32 KB run-on";
    EXPECT_EQ(s.count({60, 0xC100}), 1u) << "up into $C000: the fixed last bank";
    EXPECT_EQ(s.count({56, 0x8003}), 1u) << "JSR return point";
}

TEST(Translator, EmissionIsDeterministicAndCasesMatchEntries)
{
    NgRom rom = make_rom(0, 8);
    // LDX #0; LDA $02F0,X; STA $8000,X; INX; BNE; JMP $8FFC; $8FFC LDX #1;
    // $8FFE LDA $0310 (straddles into page 1); RTS.
    put(rom, 0, 0x8000, {0xA2, 0x00, 0xBD, 0xF0, 0x02, 0x9D, 0x00, 0x80, 0xE8, 0xD0, 0xF7, 0x4C, 0xFC, 0x8F});
    put(rom, 0, 0x8FFC, {0xA2, 0x01, 0xAD, 0x10, 0x03, 0x60});
    vectors(rom, 0x8000, 0x8000, 0x8000);
    NgProgram prog;
    ng_discover(rom, {}, &prog);
    NgOutput a, b;
    char err[200] = "";
    ASSERT_TRUE(ng_emit(rom, prog, &a, err, sizeof err)) << err;
    ASSERT_TRUE(ng_emit(rom, prog, &b, err, sizeof err)) << err;
    EXPECT_EQ(a.tables, b.tables);
    EXPECT_EQ(a.pages, b.pages);
    ASSERT_EQ(a.pages.size(), 8u);
    for (const auto &r : prog.records)
        for (const auto &i : r.second) {
            char cs[32];
            snprintf(cs, sizeof cs, "case 0x%04X:", i.first);
            EXPECT_NE(a.pages[i.second.page].find(cs), std::string::npos) << cs;
        }
    // The store to ROM leaves the chunk; the branch back stays inside it; the
    // straddler is never fallen into (only the switch enters it); its record
    // carries the tail byte.
    const std::string &u = a.pages[0];
    EXPECT_NE(u.find("WR(ea, C.a, CYC_ACCESS_LAST); X(0x8008);"), std::string::npos);
    EXPECT_NE(u.find("goto L8002;"), std::string::npos);
    EXPECT_NE(u.find("cyc_op_ldx(m); } X(0x8FFE);"), std::string::npos);
    EXPECT_EQ(u.find("goto L8FFE;"), u.rfind("goto L8FFE;"));
    EXPECT_NE(a.tables.find("{0x9000, 3, 1, 1, {0x03, 0x00}}"), std::string::npos);
    EXPECT_EQ(a.pages[2].find("case"), std::string::npos) << "a page without code has nothing to compile";
}

TEST(Translator, Mmc3BankModel)
{
    NgRom rom = make_rom(4, 32); // 128 KB
    ASSERT_TRUE(rom.has_model);
    std::vector<uint32_t> layout;
    for (unsigned w = 0; w < 8; w++)
        layout.push_back(ng_power_on_page(rom, w));
    EXPECT_EQ(layout, (std::vector<uint32_t>{0, 1, 2, 3, 28, 29, 30, 31}));
    NgLocation at{0, 0};
    ASSERT_EQ(ng_parse_seed_line("C123 5", rom, &at), 1);
    EXPECT_EQ(at.page, 28u);
    ASSERT_EQ(ng_parse_seed_line("4k:11:9000 5", rom, &at), 1);
    EXPECT_EQ(at.page, 0x11u) << "a seed's page counts as given";

    // $E000: JSR $C010 (fixed second-last bank), JSR $8000 (the power-on
    // page of a switched window), then falls from $EFFE into $F000.
    put(rom, 30, 0xE000, {0x20, 0x10, 0xC0, 0x20, 0x00, 0x80, 0x4C, 0xFE, 0xEF});
    put(rom, 30, 0xEFFE, {0xEA, 0xEA});
    put(rom, 31, 0xF000, {0x60});
    put(rom, 28, 0xC010, {0x4C, 0x00, 0xD0}); // runs on into $D000 of the same 8 KB bank
    put(rom, 29, 0xD000, {0x60});
    put(rom, 0, 0x8000, {0x4C, 0x00, 0xA0}); // $A000 is another unit: its power-on page (R7 = 1)
    put(rom, 2, 0xA000, {0x60});
    // A seeded page at $8000 runs on within its 8 KB bank only.
    put(rom, 6, 0x8000, {0x4C, 0x00, 0x90});
    put(rom, 7, 0x9000, {0x60});
    vectors(rom, 0xE000, 0xE000, 0xE000);
    NgProgram prog;
    ng_discover(rom, {{6, 0x8000}}, &prog);
    auto s = starts(prog);
    EXPECT_EQ(s.count({28, 0xC010}), 1u);
    EXPECT_EQ(s.count({29, 0xD000}), 1u);
    EXPECT_EQ(s.count({0, 0x8000}), 1u);
    EXPECT_EQ(s.count({2, 0xA000}), 1u);
    EXPECT_EQ(s.count({31, 0xF000}), 1u);
    EXPECT_EQ(s.count({7, 0x9000}), 1u);
    EXPECT_EQ(s.count({1, 0x9000}), 0u);
}

TEST(Translator, BoardsWithoutAModelAndLargeImages)
{
    // A board this program cannot load gets no model, so no native code.
    NgRom unbuilt;
    unbuilt.prg.assign(0x8000, 0xEA);
    unbuilt.pages = 8;
    unbuilt.mapper = 6;
    char err[200] = "";
    ASSERT_EQ(ng_rom_model_from_prg(&unbuilt, err, sizeof err), 1) << err;
    EXPECT_FALSE(unbuilt.has_model);

    // 512 KB of MMC3: the fixed banks are pages 124-127, past the page
    // tables, so they run interpreted; pages below 64 are compiled.
    NgRom rom = make_rom(4, 128);
    EXPECT_EQ(ng_power_on_page(rom, 7), 127u);
    put(rom, 127, 0xF000, {0x4C, 0x00, 0x80});
    put(rom, 0, 0x8000, {0x4C, 0x00, 0x80});
    put(rom, 40, 0x8000, {0x60});
    put(rom, 100, 0x8000, {0x60});
    vectors(rom, 0xF000, 0xF000, 0xF000);
    NgProgram prog;
    ng_discover(rom, {{0, 0x8000}, {40, 0x8000}, {100, 0x8000}}, &prog);
    auto s = starts(prog);
    EXPECT_EQ(s.count({0, 0x8000}), 1u);
    EXPECT_EQ(s.count({40, 0x8000}), 1u);
    EXPECT_EQ(s.count({127, 0xF000}), 0u);
    EXPECT_EQ(s.count({100, 0x8000}), 0u);
    NgOutput out;
    ASSERT_TRUE(ng_emit(rom, prog, &out, err, sizeof err)) << err;
    EXPECT_EQ(out.pages.size(), 64u) << "no units past the page tables";
}

// On boards with PRG bank registers below $8000 a write that may reach them
// ends the chunk; elsewhere such a write runs on.
TEST(Translator, ExitAfterLowBankRegisterWrites)
{
    uint16_t lo = 0, hi = 0;
    const uint32_t listed[] = {5, 16, 31, 34, 41, 79, 80, 82, 86, 113, 140, 146, 207, 552};
    for (uint32_t m : listed)
        EXPECT_EQ(cyc_board_low_bank_registers(m, &lo, &hi), 1) << m;
    for (uint32_t m : {0u, 1u, 4u, 64u, 2u})
        EXPECT_EQ(cyc_board_low_bank_registers(m, &lo, &hi), 0) << m;

    // STA $7FFD; STA $7F00,X; STA $0200; STA ($10),Y; RTS
    auto program = [](NgRom &rom) {
        put(rom, 0, 0x8000, {0x8D, 0xFD, 0x7F, 0x9D, 0x00, 0x7F, 0x8D, 0x00, 0x02, 0x91, 0x10, 0x60});
        vectors(rom, 0x8000, 0x8000, 0x8000);
    };
    struct Case {
        uint16_t mapper;
        std::vector<const char *> present, absent;
    } cases[] = {
        {0, {"if (ea >= 0x8000) X(0x800B);"}, {"X(0x8003);", "X(0x8006);", "X(0x8009);", "0x7FFD)"}},
        {34,
         {"X(0x8003);", "if (ea >= 0x7FFD && ea <= 0x7FFD) X(0x8006);",
          "if (ea >= 0x8000 || (ea >= 0x7FFD && ea <= 0x7FFD)) X(0x800B);"},
         {"X(0x8009);"}},
    };
    for (const Case &c : cases) {
        NgRom rom = make_rom(0, 8);
        rom.mapper = c.mapper;
        if (cyc_board_low_bank_registers(c.mapper, &lo, &hi)) {
            rom.low_reg_lo = lo;
            rom.low_reg_hi = hi;
        }
        program(rom);
        NgProgram prog;
        ng_discover(rom, {}, &prog);
        NgOutput out;
        char err[200] = "";
        ASSERT_TRUE(ng_emit(rom, prog, &out, err, sizeof err)) << err;
        for (const char *p : c.present)
            EXPECT_NE(out.pages[0].find(p), std::string::npos) << c.mapper << ": " << p;
        for (const char *p : c.absent)
            EXPECT_EQ(out.pages[0].find(p), std::string::npos) << c.mapper << ": " << p;
    }
}

} // namespace
