// The demo cartridge booted in this process for the save-state and snapshot
// tests, and a save-state image taken apart into its sections and put back
// together, so a test can damage one field and build the image again.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cyc_state.h"

// Loads demo.nes, sets the region, powers on, resets and installs the disk
// host pair, as the runner does. False when the image cannot be read.
bool state_demo_boot(int pal = 0);
void state_run_frames(int frames);
// A fresh image of the running machine (empty on failure).
std::vector<uint8_t> state_image();
// Loads an image; the refusal text, or "" when it loaded.
std::string state_load(const std::vector<uint8_t> &image);

struct StateSection {
    uint32_t tag;
    std::vector<uint8_t> body;
};

// Header and sections in file order, "END " included.
struct StateParts {
    std::vector<uint8_t> header;
    std::vector<StateSection> sections;
    std::vector<uint8_t> tail; // bytes after the last section

    static StateParts parse(const std::vector<uint8_t> &image);
    std::vector<uint8_t> build() const;
    StateSection *find(uint32_t tag);
    void drop(uint32_t tag);
    // Inserts before the first section with the tag ("END " by default).
    void insert(const StateSection &s, uint32_t before = cyc_state_tag("END "));
    void set_word(uint32_t offset, uint32_t value);
    template <typename T> void poke(uint32_t tag, size_t offset, T value)
    {
        memcpy(find(tag)->body.data() + offset, &value, sizeof value);
    }
    template <typename T> T peek(uint32_t tag, size_t offset)
    {
        T value;
        memcpy(&value, find(tag)->body.data() + offset, sizeof value);
        return value;
    }
};
