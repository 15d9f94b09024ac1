// Damaged real images, fixed seed: cuts, bit flips in every section, extreme
// values in the fields the machine indexes with, dropped, duplicated and
// oversized sections. Each image is refused with one of the loader's
// messages and leaves the machine as it was (it serializes to the same
// bytes), or it loads and the machine runs two frames.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "state_machine.h"

namespace
{

// A refusal must carry one of these texts word for word; a new or reworded loader message has to
// be added here or the test fails. The last one can occur because the test turns on the background
// layer, which puts a mod section in the image.
const std::set<std::string> messages = {
    "not a save state",
    "save state of another version",
    "save state of another program",
    "save state of another build",
    "truncated save state",
    "trailing bytes after the save state",
    "save state sections do not match this machine",
    "invalid CPU budget enhancement state",
    "invalid Zapper state",
    "save state has incompatible region or invalid clock phase",
    "save state of a disk program",
    "save state's host section does not match this host",
    "mod state 'cyc.background' is incompatible; nothing loaded",
};

// A field the machine indexes, counts or shifts with: section, offset, width.
struct Field {
    const char *tag;
    // Counted in bytes from the start of the section's body; the width is in bytes too and at most
    // 8, the size of the value copied in.
    size_t offset;
    unsigned width;
};

// Array fields name one entry by its byte offset: prg_off + 4 * 3 is the fourth 32-bit page
// offset, and 2 * 30000 in PICI is the 16-bit picture entry 30000.
const Field fields[] = {
    {"CPU ", 6, 1},
    {"CPU ", 12, 1},
    {"CPU ", 18, 1},
    {"HW  ", 0, 1},
    {"HW  ", 1, 1},
    {"HW  ", offsetof(CycHw, irq_line), 1},
    {"TIME", 0, 2},
    {"TIME", 2, 2},
    {"TIME", 4, 1},
    {"PPU ", offsetof(CycPpu, scanline), 2},
    {"PPU ", offsetof(CycPpu, dot), 2},
    {"PPU ", offsetof(CycPpu, fine_x), 1},
    {"PPU ", offsetof(CycPpu, oam2_addr), 1},
    {"PPU ", offsetof(CycPpu, oamc_index), 1},
    {"PPU ", offsetof(CycPpu, eval_tick), 1},
    {"PPU ", offsetof(CycPpu, emphasis), 1},
    {"PPU ", offsetof(CycPpu, color) + 3, 1},
    {"PPU ", offsetof(CycPpu, palette) + 5, 1},
    {"PPU ", offsetof(CycPpu, sprite_row), 2},
    {"PPU ", offsetof(CycPpu, octal_latch), 1},
    {"PPU ", offsetof(CycPpu, vbus), 2},
    {"PPU ", offsetof(CycPpu, v), 2},
    {"PPU ", offsetof(CycPpu, oam_addr), 1},
    {"PPU ", offsetof(CycPpu, io_decay_next), 8},
    {"PICI", 2 * 30000, 2},
    {"APU ", offsetof(CycApu, pulse1) + offsetof(CycApuPulse, step), 1},
    {"APU ", offsetof(CycApu, pulse2) + offsetof(CycApuPulse, env_decay), 1},
    {"APU ", offsetof(CycApu, tri_step), 1},
    {"APU ", offsetof(CycApu, tri_output), 1},
    {"APU ", offsetof(CycApu, dmc_level), 1},
    {"APU ", offsetof(CycApu, dmc_bits), 1},
    {"APU ", offsetof(CycApu, noise_period), 2},
    {"APU ", offsetof(CycApu, reset_delay), 1},
    {"APU ", offsetof(CycApu, oam_dma_index), 1},
    {"CART", offsetof(CycCart, prg_off) + 4 * 3, 4},
    {"CART", offsetof(CycCart, prg_off) + 4 * 7, 4},
    {"CART", offsetof(CycCart, chr_off) + 4 * 5, 4},
    {"CART", offsetof(CycCart, prg_pages), 4},
    {"CART", offsetof(CycCart, chr_ram_offset), 4},
    {"CART", offsetof(CycCart, chr_ram_size), 4},
    {"CART", offsetof(CycCart, wram_size), 4},
    {"CART", offsetof(CycCart, wram_offset), 4},
    {"CART", offsetof(CycCart, wram_enabled), 1},
    {"CART", offsetof(CycCart, mapper), 2},
    {"CART", offsetof(CycCart, mirroring), 1},
    {"CART", offsetof(CycCart, chr_ciram_mask), 1},
    {"CART", offsetof(CycCart, shift_count), 1},
    {"CART", offsetof(CycCart, ctrl), 1},
    {"CART", offsetof(CycCart, prg), 1},
    {"AOUT", 16, 4},
    {"HOST", 4, 4},
    {"HOST", 8, 8},
    {"HOST", 24, 4},
};

// Values on both sides of the signed and unsigned limits of each width. A narrow field gets only
// the low bytes, so 0x100 in a one-byte field becomes 0, while ~0 is -1 in any signed field.
const uint64_t extremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, ~0ull};

// One generator with a fixed seed feeds all the random choices, so the case number in a failure
// message names the same damage on the next run.
struct Fuzzer {
    std::mt19937 rng{0x5EED5A7Eu};
    uint32_t below(uint32_t n)
    {
        // Gives 0 to n - 1, so n must not be 0.
        return (uint32_t)(rng() % n);
    }
};

// One damage of a kind chosen in turn, so every kind is exercised alike.
void damage(Fuzzer &f, StateParts &p, size_t image_size, unsigned kind)
{
    auto &sections = p.sections;
    switch (kind % 7) {
    case 0: { // cut
        std::vector<uint8_t> image = p.build();
        image.resize(f.below((uint32_t)image_size));
        p = StateParts::parse(image);
        p.tail.clear();
        if (image.size() < 32)
            p.header.assign(image.begin(), image.end()), p.sections.clear();
        break;
    }
    case 1: { // bit flips, the section taken in turn
        // The kind rises by 7 between two visits to this branch, so kind / 7 steps through the
        // sections: kind 1 takes section 0, kind 8 section 1, kind 15 section 2, and so on around.
        StateSection &s = sections[kind / 7 % sections.size()];
        // One to three flips. An empty body has no bit to flip and is left alone.
        for (int n = 1 + (int)f.below(3); n > 0 && !s.body.empty(); n--)
            s.body[f.below((uint32_t)s.body.size())] ^= (uint8_t)(1u << f.below(8));
        break;
    }
    case 2: { // an extreme value in an indexed field
        const Field &field = fields[f.below(sizeof fields / sizeof fields[0])];
        // The tag helper is handed a five-byte array, four characters and the closing NUL, so the
        // pointer is cast to one. Tags in the table must therefore be exactly four characters
        // long.
        StateSection *s = p.find(cyc_state_tag(*(const char(*)[5])field.tag));
        // As the second damage of a case this may meet a section that was already dropped or
        // shortened; then nothing is written.
        if (s && field.offset + field.width <= s->body.size()) {
            const uint64_t v = extremes[f.below(sizeof extremes / sizeof extremes[0])];
            memcpy(s->body.data() + field.offset, &v, field.width);
        }
        break;
    }
    case 3: // a section dropped
        sections.erase(sections.begin() + f.below((uint32_t)sections.size()));
        break;
    case 4: { // a section duplicated somewhere
        StateSection copy = sections[f.below((uint32_t)sections.size())];
        // The changed byte makes the copy differ from the original. The copy can land before or
        // after it, and since the first of two sections counts, the loader sometimes uses the
        // altered one.
        if (!copy.body.empty())
            copy.body[f.below((uint32_t)copy.body.size())] ^= 0x55;
        sections.insert(sections.begin() + f.below((uint32_t)sections.size() + 1), copy);
        break;
    }
    case 5: { // a section grown or shrunk
        StateSection &s = sections[f.below((uint32_t)sections.size())];
        // Grows the body by 1 to 64 bytes or cuts it to a shorter length. An empty body can only
        // grow.
        if (f.below(2) || s.body.empty())
            s.body.resize(s.body.size() + 1 + f.below(64), 0xA5);
        else
            s.body.resize(f.below((uint32_t)s.body.size()));
        break;
    }
    default: // header words
        // Flips one bit in bytes 8 to 31, which leaves the magic in the first 8 bytes intact, so
        // the image gets past that check to the later ones.
        p.header[8 + f.below(24)] ^= (uint8_t)(1u << f.below(8));
        break;
    }
}

// Runs 2000 cases that all start from the same good image. A refused case is checked by its
// message and by serializing the machine, a loaded one by running it, and the good image is loaded
// again after either.
TEST(StateFuzz, DamagedImagesAreRefusedWholeOrRun)
{
    ASSERT_TRUE(state_demo_boot());
    // The background layer brings a "MOD " section.
    cyc_bg_layer_enable(1);
    state_run_frames(60);
    const std::vector<uint8_t> good = state_image();
    ASSERT_FALSE(good.empty());
    const StateParts parts = StateParts::parse(good);

    Fuzzer f;
    unsigned refused = 0, loaded = 0;
    for (unsigned i = 0; i < 2000; i++) {
        StateParts damaged = parts;
        damage(f, damaged, good.size(), i);
        // About one case in four gets a second damage. Adding 1 to 6 to i can never give the same
        // kind modulo 7: for i = 3, a dropped section, the second kind is 4, 5, 6, 0, 1 or 2.
        if (f.below(4) == 0)
            damage(f, damaged, good.size(), i + 1 + f.below(6));
        const std::string why = state_load(damaged.build());
        if (why.empty()) {
            loaded++;
            // Running makes the machine use the values it has just taken in, so an index the
            // loader should have refused gets a chance to do harm here.
            state_run_frames(2);
        } else {
            refused++;
            ASSERT_TRUE(messages.count(why)) << "case " << i << ": " << why;
            ASSERT_EQ(good, state_image()) << "case " << i << " (" << why << ") changed the machine";
        }
        ASSERT_EQ("", state_load(good));
    }
    // Both outcomes occur in quantity.
    EXPECT_GT(refused, 800u);
    // A loader that refused everything would pass the checks in the loop, so a minimum of loaded
    // images is asked for too.
    EXPECT_GT(loaded, 200u);
    // The layer and the registry outlast this test, so both are undone for the tests that follow.
    cyc_bg_layer_enable(0);
    cyc_mod_state_registry_clear();
}

} // namespace
