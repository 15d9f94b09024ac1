// DMA unit on the running bus: OAM DMA length and cycle placement, a DMC
// fetch stealing a cycle inside it, dummy reads that repeat register side
// effects, write cycles that delay a request, the DMC fetch's address wrap
// and IRQ, and the $4016 conflicts of DMA reads made while the CPU reads a port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apu.h"
#include "cpu_harness.h"
#include "dma.h"
#include "ppu.h"

namespace
{

// LDX #0; loop: TXA; STA $0200,X; INX; BNE loop  (fills $0200-$02FF with 0..255)
#define FILL_PAGE 0xA2, 0x00, 0x8A, 0x9D, 0x00, 0x02, 0xE8, 0xD0, 0xF9

static void bus_cycle(uint16_t address, bool write, uint8_t value = 0)
{
    cyc_bus_cycle_begin(address, write ? CYC_KIND_IO_W : CYC_KIND_IO_R);
    if (write)
        cyc_bus_write(address, value);
    else
        cyc_bus_read(address);
    cyc_bus_cycle_end(0);
}

// Runs instructions until the PC reaches `pc`.
static void run_to(uint16_t pc)
{
    for (int i = 0; i < 100000 && cyc_cpu.pc != pc; i++)
        cyc_cpu_step();
    ASSERT_EQ(cyc_cpu.pc, pc);
}

static int count_reads(const std::vector<harness::Cycle> &cycles, uint16_t address)
{
    int n = 0;
    // 'r': a DMA read, '-': a halted cycle repeating the CPU's read
    for (const harness::Cycle &c : cycles)
        n += (c.type == 'R' || c.type == 'r' || c.type == '-') && c.addr == address;
    return n;
}

// The program fills page 2, then (with `odd`) spends one extra cycle, then
// LDA #$02; STA $4014; NOP at $8010. Returns the NOP's recorded cycles
// (DMA accesses are recorded in lower case). `on_cycle` sees each of them.
static std::vector<harness::Cycle> oam_dma_run(bool odd, int *put_at_start, void (*on_cycle)(size_t) = nullptr)
{
    harness::boot({FILL_PAGE, 0xEA, 0xEA, 0xEA});
    harness::on_cycle() = on_cycle;
    // $8009: NOP NOP NOP, or LDA $00 (3 cycles) NOP
    if (odd)
        harness::poke_rom(0x8009, {0xA5, 0x00, 0xEA});
    harness::poke_rom(0x800C, {0xA9, 0x02, 0x8D, 0x14, 0x40, 0xEA});
    run_to(0x800E);
    harness::step(); // STA $4014
    *put_at_start = cyc_apu.put;
    return harness::step(); // NOP, preceded by the DMA cycles
}

TEST(DmaOam, LengthDependsOnParityAndCopiesThePage)
{
    std::vector<int> lengths;
    for (bool odd : {false, true}) {
        int put = 0;
        std::vector<harness::Cycle> cycles = oam_dma_run(odd, &put);
        int dma = (int)cycles.size() - 2;
        lengths.push_back(dma);
        EXPECT_EQ(dma, put ? 513 : 514) << "odd=" << odd;
        EXPECT_EQ(cyc_apu.oam_dma, 0);

        // Halt (and alignment) cycles repeat the NOP's opcode read, then 256
        // read/write pairs; the NOP runs after the last write.
        int lead = dma - 512;
        for (int i = 0; i < lead; i++)
            EXPECT_EQ(cycles[i].addr, 0x8011) << i;
        EXPECT_EQ(harness::render({cycles.begin() + lead, cycles.begin() + lead + 4}), "r0200 w2004 r0201 w2004");
        EXPECT_EQ(harness::render({cycles.end() - 4, cycles.end()}), "r02FF w2004 R8011 R8012");
        for (int i = 0; i < 256; i++) {
            uint8_t expected = (i & 3) == 2 ? (uint8_t)(i & 0xE3) : (uint8_t)i; // attribute bits 2-4 do not exist
            ASSERT_EQ(cyc_ppu.oam[i] & ((i & 3) == 2 ? 0xE3 : 0xFF), expected) << "OAM byte " << i;
        }
    }
    EXPECT_NE(lengths[0], lengths[1]);
}

TEST(DmaOam, ParityComesFromTheCycleCounterInsideExtraScanlines)
{
    struct Case {
        uint8_t extra, put;
        uint64_t cycles;
        uint8_t read_on_second; // the second DMA cycle is already an OAM read
    };
    const Case cases[] = {
        {0, 1, 0, 1},
        {0, 0, 1, 0}, // the APU's put/get state decides
        {1, 0, 1, 1},
        {1, 1, 0, 0}, // inside extra scanlines: the cycle counter's parity
    };
    for (const Case &c : cases) {
        harness::boot();
        cyc_apu_write_register(0x4014, 0x02);
        cyc_extra.active = c.extra;
        cyc_apu.put = c.put;
        cyc_hw.cycles = c.cycles;
        cyc_hw.cpu_addr = 0x8000;
        for (int i = 0; i < 2; i++) {
            cyc_dma_step();
            cyc_apu.put ^= 1;
            cyc_hw.cycles++;
        }
        cyc_extra.active = 0;
        EXPECT_EQ(cyc_apu.oam_dma_aligned, c.read_on_second)
            << "extra " << (int)c.extra << " put " << (int)c.put << " cycles " << c.cycles;
    }
}

// A DMC request raised at a chosen DMA cycle of the OAM transfer.
static int request_at;
static void raise_dmc_request(size_t index)
{
    if ((int)index != request_at)
        return;
    cyc_apu.dmc_dma = 1;
    cyc_apu.dmc_dma_halt = 1;
    cyc_apu.dmc_playing = 1;
    cyc_apu.dmc_bytes = 5;
    cyc_apu.dmc_addr = 0xC123;
}

TEST(DmaOam, DmcFetchStealsAGetCycleAndForcesRealignment)
{
    for (int at : {100, 101, 301}) {
        int put = 0;
        request_at = -1;
        std::vector<harness::Cycle> plain = oam_dma_run(false, &put);
        request_at = at;
        std::vector<harness::Cycle> cycles = oam_dma_run(false, &put, raise_dmc_request);
        harness::on_cycle() = nullptr;
        request_at = -1;

        EXPECT_EQ(cycles.size(), plain.size() + 2) << "request at " << at;
        EXPECT_EQ(count_reads(cycles, 0xC123), 1) << "request at " << at;
        EXPECT_EQ(cyc_apu.dmc_bytes, 4);
        EXPECT_EQ(cyc_apu.dmc_dma, 0);
        // After the fetch one alignment cycle (the halted CPU's read) comes
        // before the OAM reads resume.
        size_t fetch = 0;
        while (fetch < cycles.size() && cycles[fetch].addr != 0xC123)
            fetch++;
        ASSERT_LT(fetch + 2, cycles.size());
        EXPECT_EQ(cycles[fetch + 1].addr, 0x8011) << "request at " << at;
        EXPECT_EQ(cycles[fetch + 2].addr & 0xFF00, 0x0200) << "request at " << at;
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(cyc_ppu.oam[i] & 0xE3, i & 0xE3) << "OAM byte " << i;
    }
}

static void raise_plain_dmc_request(size_t index)
{
    if ((int)index == request_at) {
        cyc_apu.dmc_dma = 1;
        cyc_apu.dmc_dma_halt = 1;
        cyc_apu.dmc_playing = 1;
        cyc_apu.dmc_bytes = 2;
        cyc_apu.dmc_addr = 0xC000;
    }
}

// Runs `program` (which ends in LDA abs at $800A, operand `target`) to $800A,
// raises a DMC request after the LDA's operand fetches and returns the LDA's
// cycles. `odd` inserts one extra CPU cycle before, to flip the APU parity.
static std::vector<harness::Cycle> dmc_request_on_lda(std::initializer_list<uint8_t> program, bool odd,
                                                      int *put_at_halt)
{
    harness::boot(program);
    if (odd)
        bus_cycle(0x0000, false);
    run_to(0x800A);
    request_at = 2;
    harness::on_cycle() = raise_plain_dmc_request;
    *put_at_halt = -1;
    std::vector<harness::Cycle> cycles;
    harness::recording(true);
    for (int i = 0; i < 3; i++) {
        cyc_bus_cycle_begin((uint16_t)(0x800A + i), i ? CYC_KIND_IO_R : CYC_KIND_FETCH_INTERP);
        cyc_bus_read((uint16_t)(0x800A + i));
        cyc_bus_cycle_end(0);
    }
    *put_at_halt = cyc_apu.put;
    uint16_t target = (uint16_t)(cyc_cart.prg_data[0xB] | cyc_cart.prg_data[0xC] << 8);
    cyc_bus_cycle_begin(target, target < 0x2000 ? CYC_KIND_RAM_R : CYC_KIND_IO_R);
    cyc_bus_read(target);
    cyc_bus_cycle_end(1);
    cycles = harness::log();
    harness::recording(false);
    harness::on_cycle() = nullptr;
    request_at = -1;
    return cycles;
}

#define LDA_0300 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xAD, 0x00, 0x03
// LDA #$21; STA $2006; LDA #$00; STA $2006; LDA $2007
#define LDA_2007 0xA9, 0x21, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, 0xAD, 0x07, 0x20

TEST(DmaDmc, HaltRepeatsTheCpuReadThenFetchesOnAGetCycle)
{
    for (bool odd : {false, true}) {
        int put = 0;
        std::vector<harness::Cycle> cycles = dmc_request_on_lda({LDA_0300}, odd, &put);
        // 3 cycles from a get cycle (halt, dummy, fetch), 4 from a put cycle.
        std::string expected = put ? "-0300 -0300 -0300 rC000" : "-0300 -0300 rC000";
        EXPECT_EQ(harness::render({cycles.begin() + 3, cycles.end() - 1}), expected) << "put " << put;
        EXPECT_EQ(harness::render({cycles.end() - 1, cycles.end()}), "R0300");
        EXPECT_EQ(cyc_apu.dmc_have_buffer, 1);
    }
}

TEST(DmaDmc, DummyReadsOfHaltedLdaRepeatThePpuDataRead)
{
    int put = 0;
    std::vector<harness::Cycle> cycles = dmc_request_on_lda({LDA_2007}, false, &put);
    for (int i = 0; i < 60; i++)
        bus_cycle(0x0000, false); // let the PPU finish its data-port work
    int reads_2007 = count_reads(cycles, 0x2007);
    EXPECT_GE(reads_2007, 2) << harness::render(cycles);
    EXPECT_EQ(count_reads(cycles, 0xC000), 1);
    EXPECT_EQ(cyc_ppu.v & 0x3FFF, 0x2100 + reads_2007) << "each read advanced the VRAM address";
}

// A DMA read of a PPU register that advances the ticks itself ($2002,
// $2007) must not make the DMA cycle run tick 0 (and the APU step) a second
// time: the DMC DMA then takes as many cycles as on a RAM read. When tick 0
// runs twice the APU parity stops alternating between DMA cycles, and from a
// put cycle the DMC DMA never reaches its fetch (only the get-cycle start is
// exercised here, so the test fails instead of hanging).
TEST(DmaDmc, HaltOnPpuDataReadTakesAsLongAsOnRam)
{
    int put_ram = 0, put_ppu = 0;
    size_t ram = dmc_request_on_lda({LDA_0300}, false, &put_ram).size();
    size_t ppu = dmc_request_on_lda({LDA_2007}, false, &put_ppu).size();
    ASSERT_EQ(put_ram, put_ppu);
    EXPECT_EQ(ppu, ram);
}

TEST(DmaDmc, WriteCyclesOfReadModifyWriteDelayTheRequest)
{
    // INC $0300; NOP
    harness::boot({0xEE, 0x00, 0x03, 0xEA, 0xEA});
    request_at = 3; // raised after the read of $0300: two write cycles follow
    harness::on_cycle() = raise_plain_dmc_request;
    std::vector<harness::Cycle> inc = harness::step();
    harness::on_cycle() = nullptr;
    request_at = -1;
    EXPECT_EQ(harness::render(inc), "R8000 R8001 R8002 R0300 W0300 W0300");
    std::vector<harness::Cycle> nop = harness::step();
    ASSERT_GE(nop.size(), 5u);
    EXPECT_EQ(count_reads(nop, 0xC000), 1);
    EXPECT_EQ(nop.front().addr, 0x8003) << "the halt repeats the opcode fetch";
    EXPECT_EQ(harness::render({nop.end() - 3, nop.end()}), "rC000 R8003 R8004");
}

TEST(DmaDmc, FetchWrapsToEightThousandAndEndsSample)
{
    struct Case {
        bool loop, irq_enable;
        uint8_t irq, playing;
        uint16_t bytes_after, addr_after;
    };
    const Case cases[] = {
        {false, false, 0, 0, 0, 0x8010},
        {false, true, 1, 0, 0, 0x8010},
        {true, true, 0, 1, 17, 0xFFFF},
        {true, false, 0, 1, 17, 0xFFFF},
    };
    for (const Case &c : cases) {
        harness::boot();
        cyc_apu_write_register(0x4010, (uint8_t)((c.irq_enable ? 0x80 : 0) | (c.loop ? 0x40 : 0)));
        cyc_apu_write_register(0x4012, 0xFF); // $FFC0
        cyc_apu_write_register(0x4013, 0x01); // 17 bytes
        cyc_apu.dmc_sample_addr = 0xFFFF;
        cyc_apu.dmc_addr = 0xFFFF;
        cyc_apu.dmc_bytes = 17;
        cyc_apu.dmc_playing = 1;
        cyc_apu.dmc_enable = 1;
        std::vector<uint16_t> addresses;
        for (int i = 0; i < 17; i++) {
            addresses.push_back(cyc_apu.dmc_addr);
            EXPECT_EQ(cyc_apu.dmc_irq, 0);
            cyc_apu_dmc_fetch();
        }
        EXPECT_EQ(addresses[0], 0xFFFF);
        EXPECT_EQ(addresses[1], 0x8000);
        EXPECT_EQ(addresses[16], 0x800F);
        EXPECT_EQ(cyc_apu.dmc_irq, c.irq) << "loop " << c.loop << " irq " << c.irq_enable;
        EXPECT_EQ(cyc_apu.dmc_playing, c.playing);
        EXPECT_EQ(cyc_apu.dmc_bytes, c.bytes_after);
        EXPECT_EQ(cyc_apu.dmc_addr, c.addr_after);
        EXPECT_EQ(cyc_apu.dmc_dma_cooldown, 2);
        EXPECT_EQ(cyc_apu.dmc_have_buffer, 1);
    }
}

static void strobe_joypads(uint8_t buttons)
{
    cyc_apu_set_joypad(0, buttons);
    bus_cycle(0x4016, true, 1);
    for (int i = 0; i < 3; i++)
        bus_cycle(0x0000, false);
    bus_cycle(0x4016, true, 0);
    for (int i = 0; i < 3; i++)
        bus_cycle(0x0000, false);
}

TEST(DmaPorts, OamDmaHaltedOnJoypadReadClocksThePortButCopiesRam)
{
    harness::boot();
    for (int i = 0; i < 256; i++)
        cyc_hw.ram[0x200 + i] = (uint8_t)(0x80 | i);
    cyc_hw.ram[0x216] = 0x5B;
    strobe_joypads(0x20); // reads give 0, 0, 1, 0, ...
    bus_cycle(0x4014, true, 0x02);
    cyc_bus_cycle_begin(0x4016, CYC_KIND_IO_R);
    uint8_t v = cyc_bus_read(0x4016);
    cyc_bus_cycle_end(1);
    EXPECT_EQ(cyc_ppu.oam[0x16], 0x5B & 0xE3) << "the RAM byte, not the port";
    // The halt reads of $4016 shift once, the read of $0216 once more: the
    // CPU's own read gets the third bit. Bits 5-7 come from the last DMA write.
    EXPECT_EQ(v & 1, 1);
    EXPECT_EQ(v & 0xE0, 0xFF & 0xE0);
}

TEST(DmaPorts, DmcFetchWhileHaltedOnJoypadReadGetsThePortBit)
{
    for (bool halted_on_port : {false, true}) {
        harness::boot();
        harness::poke_rom(0xC016, {0xC7});
        strobe_joypads(0xFF);
        cyc_apu.dmc_dma = 1;
        cyc_apu.dmc_dma_halt = 1;
        cyc_apu.dmc_playing = 1;
        cyc_apu.dmc_bytes = 2;
        cyc_apu.dmc_addr = 0xC016;
        bus_cycle(halted_on_port ? 0x4016 : 0x0000, false);
        EXPECT_EQ(cyc_apu.dmc_dma, 0);
        EXPECT_EQ(cyc_apu.dmc_buffer, halted_on_port ? 0xC1 : 0xC7);
    }
}

TEST(DmaPorts, ProgramReadsButtonsSeriallyWithOpenBusHighBits)
{
    // LDA #1; STA $4016; LDA #0; STA $4016; LDX #0
    // loop: LDA $4016; STA $0300,X; INX; CPX #10; BNE loop; NOP
    harness::boot({0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40, 0xA2, 0x00,
                   0xAD, 0x16, 0x40, 0x9D, 0x00, 0x03, 0xE8, 0xE0, 0x0A, 0xD0, 0xF5, 0xEA});
    cyc_apu_set_joypad(0, 0x96); // A, Start, Down, Left
    cyc_apu_set_joypad(1, 0x00);
    run_to(0x8017);
    const uint8_t expected[10] = {0x41, 0x40, 0x40, 0x41, 0x40, 0x41, 0x41, 0x40, 0x41, 0x41};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(cyc_hw.ram[0x300 + i], expected[i]) << "read " << i;
}

} // namespace
