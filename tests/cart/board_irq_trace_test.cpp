// The cycle-counter IRQs of FME-7, Sunsoft-3, NTDEC 2722, VRC4, VRC6,
// Bandai 16, Jaleco SS88006, Irem H3001 and Namco 163 on their fixtures,
// read from the bus trace: the counter ends N cycles after the cycle of the
// arming write, the first instruction whose last cycle polls after that
// takes the IRQ, and six cycles into the interrupt sequence the CPU reads
// the vector at $FFFE.
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "machine.h"
#include "cpu.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

struct TraceWatch {
    uint16_t arm_addr;
    uint8_t arm_value;
    int64_t arm = -1;            // trace counter of the first arming write
    int64_t vector = -1;         // trace counter of the first $FFFE read after it
    std::vector<uint32_t> lasts; // instructions' last cycles after the arming
};

TraceWatch watch;

void on_cycle(const CycTraceCycle *c)
{
    if (watch.vector >= 0)
        return;
    if (watch.arm < 0) {
        if (c->type == 'W' && c->address == watch.arm_addr && c->value == watch.arm_value)
            watch.arm = c->counter;
        return;
    }
    if (c->last)
        watch.lasts.push_back(c->counter);
    if (c->type == 'R' && c->address == 0xFFFE)
        watch.vector = c->counter;
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> v;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            v.insert(v.end(), buf, buf + n);
        fclose(f);
    }
    return v;
}

} // namespace

TEST(BoardIrqTrace, IrqCycleFollowsTheCounter)
{
    struct Case {
        const char *rom;
        uint16_t arm_addr;
        uint8_t arm_value;
        uint32_t n; // cycles from the arming write's own cycle to the rise
    } cases[] = {
        // The FME-7 and Sunsoft-3 counters are clocked from the write's own
        // cycle on and rise on the clock that finds them at 0.
        {"irq_fme7", 0xA000, 0x81, 1000},
        {"irq_sunsoft3", 0xD800, 0x10, 1000},
        // NTDEC 2722 skips the write's cycle and rises on reaching 4096.
        {"irq_ntdec", 0xA000, 0x00, 4096},
        // The VRC counter in cycle mode skips the write's cycle and rises on
        // the clock that finds 0xFF: latch 56 takes 256 - 56 clocks.
        {"vrc4_split", 0xF004, 0x06, 200},
        {"vrc6_split", 0xF001, 0x06, 200},
        // The LZ93D50 skips the write's cycle and rises on the clock that
        // finds 0: latch 1000 takes 1001 clocks.
        {"bandai_eeprom", 0x800A, 0x01, 1001},
        // SS88006 and Namco 163 count from the write's own cycle on.
        // SS88006 rises on the clock that finds the counted part at 0
        // (1000 takes 1001 clocks); H3001 on the clock that brings the
        // counter to 0 (1000 takes 1000); Namco 163 on the clock that
        // brings its count to 0x7FFF ($7C16 takes 1001).
        {"ss88006_split", 0xF001, 0x01, 1000},
        {"h3001_split", 0x9003, 0x80, 999},
        {"n163_ciram", 0x5800, 0xFC, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rom);
        const std::vector<uint8_t> img = read_file(std::string(CYC_FIXTURE_DIR) + "/" + c.rom + ".nes");
        ASSERT_FALSE(img.empty());
        ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
        cyc_machine_set_region(0);
        cyc_machine_power_on(0);
        cyc_machine_reset();
        watch = TraceWatch();
        watch.arm_addr = c.arm_addr;
        watch.arm_value = c.arm_value;
        cyc_trace_callback = on_cycle;
        cyc_trace_on = 1;
        for (int f = 0; f < 6 && watch.vector < 0; f++)
            cyc_run_frame();
        cyc_trace_on = 0;
        cyc_trace_callback = nullptr;
        ASSERT_GE(watch.arm, 0);
        ASSERT_GE(watch.vector, 0);
        // The rise closes cycle arm + n; the first poll after it is on the
        // last cycle of an instruction at arm + n + 1 or later.
        const int64_t rise = watch.arm + c.n;
        int64_t poll = -1;
        for (uint32_t l : watch.lasts)
            if ((int64_t)l > rise) {
                poll = l;
                break;
            }
        ASSERT_GE(poll, 0);
        EXPECT_EQ(watch.vector, poll + 6) << "arming write at " << watch.arm << ", rise after " << rise;
    }
}
