#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "../machine/ppu_test_machine.h"

// The demo cartridge built by the fixtures target: MMC1, 16 PRG banks of
// 16 KB (bank 15 fixed at $C000), CHR RAM, battery-backed work RAM.

static std::vector<unsigned char> read_file(const char *path)
{
    std::vector<unsigned char> out;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

static const size_t kImageSize = 16 + 16 * 16384;

class DemoImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        img = read_file(CYC_FIXTURE_DIR "/demo.nes");
        ASSERT_EQ(img.size(), kImageSize);
    }
    // Byte at CPU address addr while 16 KB bank `bank` is mapped there.
    unsigned char at(int bank, unsigned addr) const
    {
        return img[16 + bank * 16384 + (addr & 0x3FFF)];
    }
    unsigned word(int bank, unsigned addr) const
    {
        return at(bank, addr) | (at(bank, addr + 1) << 8);
    }
    std::vector<unsigned char> img;
};

TEST_F(DemoImage, HeaderDescribesMmc1WithChrRamAndBattery)
{
    const unsigned char header[16] = {'N', 'E', 'S', 0x1A, 16, 0, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(img[i], header[i]) << "header byte " << i;
    EXPECT_EQ((img[6] >> 4) | (img[7] & 0xF0), 1) << "mapper";
    EXPECT_TRUE(img[6] & 0x02) << "battery";
    EXPECT_FALSE(img[6] & 0x04) << "no trainer";
}

// Both banks that can sit at $C000-$FFFF (the fixed bank 15 and bank 13 of
// the 32 KB pair) must send every interrupt to sound code.
TEST_F(DemoImage, VectorsEnterHandlersInTheUpperHalf)
{
    const unsigned nmi = word(15, 0xFFFA), reset = word(15, 0xFFFC), irq = word(15, 0xFFFE);
    for (unsigned v : {nmi, reset, irq})
        EXPECT_GE(v, 0xC000u);

    // Reset stub: SEI; LDX #$FF; STX $8000 (resets MMC1); JMP to the reset code.
    const unsigned char stub[] = {0x78, 0xA2, 0xFF, 0x8E, 0x00, 0x80, 0x4C};
    for (size_t i = 0; i < sizeof stub; i++)
        EXPECT_EQ(at(15, reset + i), stub[i]) << "stub byte " << i;
    const unsigned entry = word(15, reset + 7);
    ASSERT_GE(entry, 0xC000u);
    EXPECT_EQ(at(15, entry), 0x78);     // SEI
    EXPECT_EQ(at(15, entry + 1), 0xD8); // CLD

    // NMI saves A, X, Y; IRQ acknowledges the frame interrupt by reading $4015.
    const unsigned char nmi_entry[] = {0x48, 0x8A, 0x48, 0x98, 0x48};
    for (size_t i = 0; i < sizeof nmi_entry; i++)
        EXPECT_EQ(at(15, nmi + i), nmi_entry[i]);
    const unsigned char irq_entry[] = {0x48, 0xAD, 0x15, 0x40};
    for (size_t i = 0; i < sizeof irq_entry; i++)
        EXPECT_EQ(at(15, irq + i), irq_entry[i]);

    // Bank 13 holds the same reset stub at the same address.
    EXPECT_EQ(word(13, 0xFFFC), reset);
    for (unsigned i = 0; i < 9; i++)
        EXPECT_EQ(at(13, reset + i), at(15, reset + i)) << "stub byte " << i;
    EXPECT_EQ(at(13, word(13, 0xFFFA)), 0x40); // RTI
    const unsigned irq13 = word(13, 0xFFFE);
    for (size_t i = 0; i < sizeof irq_entry; i++)
        EXPECT_EQ(at(13, irq13 + i), irq_entry[i]);
}

// Instructions that start in the last bytes of a 4 KB window and end in the
// next one.
TEST_F(DemoImage, StraddlingInstructionsSitOnWindowEdges)
{
    struct Case {
        int bank;
        unsigned addr;
        unsigned char opcode;
        unsigned operand_lo, operand_hi; // range the 16-bit operand must fall in
    };
    const Case cases[] = {
        {1, 0x8FFF, 0x9D, 0x0400, 0x07FF},  // STA abs,X to RAM
        {3, 0x8FFE, 0xB9, 0x0400, 0x07FF},  // LDA abs,Y from RAM
        {15, 0xDFFF, 0x6C, 0x0000, 0x00FE}, // JMP (zp) dispatcher, pointer in zero page
        {13, 0xDFFE, 0xBD, 0xC000, 0xDFFF}, // LDA abs,X in 32 KB mode
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bank " << c.bank << " $" << std::hex << c.addr);
        EXPECT_EQ(at(c.bank, c.addr), c.opcode);
        const unsigned operand = word(c.bank, c.addr + 1);
        EXPECT_GE(operand, c.operand_lo);
        EXPECT_LE(operand, c.operand_hi);
    }
}

// Runs the demo on the machine: past the five-second title screen into the
// attract mode, which scrolls the playfield by itself.
TEST(DemoRun, ReachesAttractModeWithSaveSignature)
{
    ASSERT_TRUE(ppu_test_load_fixture("demo"));
    ppu_test_power_on(0);

    ppu_test_run_frames(200);
    ASSERT_FALSE(cyc_cpu.halted) << "JAM at $" << std::hex << cyc_cpu.pc;
    // A fresh save: signature, default high score 00500, checksum (sum XOR $A5).
    const unsigned char save[14] = {'D', 'E', 'M', 'O', 'S', 'A', 'V', 'E', 0, 0, 5, 0, 0, 5 ^ 0xA5};
    for (unsigned i = 0; i < sizeof save; i++) {
        uint8_t v = 0xEE;
        EXPECT_TRUE(cyc_machine_peek(0x6000 + i, &v));
        EXPECT_EQ(v, save[i]) << "work RAM $" << std::hex << 0x6000 + i;
    }
    const uint64_t title = ppu_test_picture_hash();
    ppu_test_run_frames(1);
    EXPECT_EQ(ppu_test_picture_hash(), title) << "the title screen stands still";

    ppu_test_run_frames(220);
    ASSERT_FALSE(cyc_cpu.halted) << "JAM at $" << std::hex << cyc_cpu.pc;
    const uint64_t playing = ppu_test_picture_hash();
    ppu_test_run_frames(1);
    EXPECT_NE(ppu_test_picture_hash(), playing) << "the demo scrolls every frame";
}

// The battery save at $6000: the demo keeps a save whose signature and
// checksum hold and replaces anything else with a fresh one (high score 00500).
TEST(DemoRun, KeepsAValidSaveAndReplacesADamagedOne)
{
    struct Case {
        const char *name;
        unsigned char before[14];
        bool kept;
    };
    const Case cases[] = {
        {"valid, high score 01230", {'D', 'E', 'M', 'O', 'S', 'A', 'V', 'E', 0, 1, 2, 3, 0, 6 ^ 0xA5}, true},
        {"checksum wrong", {'D', 'E', 'M', 'O', 'S', 'A', 'V', 'E', 0, 1, 2, 3, 0, 7 ^ 0xA5}, false},
        {"signature wrong", {'D', 'E', 'M', 'O', 'S', 'A', 'V', 'F', 0, 1, 2, 3, 0, 6 ^ 0xA5}, false},
    };
    const unsigned char fresh[14] = {'D', 'E', 'M', 'O', 'S', 'A', 'V', 'E', 0, 0, 5, 0, 0, 5 ^ 0xA5};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ppu_test_load_fixture("demo"));
        ppu_test_power_on(0);
        std::memcpy(cyc_cart.wram, c.before, sizeof c.before); // as loaded from the .sav file
        ppu_test_run_frames(10);
        ASSERT_FALSE(cyc_cpu.halted);
        const unsigned char *want = c.kept ? c.before : fresh;
        for (unsigned i = 0; i < 14; i++) {
            uint8_t v = 0xEE;
            EXPECT_TRUE(cyc_machine_peek(0x6000 + i, &v));
            EXPECT_EQ(v, want[i]) << "work RAM $" << std::hex << 0x6000 + i;
        }
    }
}
