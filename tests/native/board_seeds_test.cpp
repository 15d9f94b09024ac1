// The small boards' fixture (fixtures/board_set, one image per board) and
// its seed files: what the translator compiles from each image and its seeds
// holds every ROM instruction the program runs on the interpreter, bank by
// bank, so each board's translated program runs its ROM code natively.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "native_gen.h"

namespace
{

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(BoardSetSeeds, CompiledCodeHoldsEveryRomInstructionTheProgramRuns)
{
    namespace fs = std::filesystem;
    const fs::path seeds_dir = fs::path(CYC_TESTS_DIR) / ".." / "fixtures" / "board_set" / "seeds";
    unsigned boards = 0;
    for (const auto &entry : fs::directory_iterator(seeds_dir)) {
        const std::string stem = entry.path().stem().string(); // board_<mapper>
        const std::string image_path = std::string(CYC_FIXTURE_DIR) + "/" + stem + ".nes";
        SCOPED_TRACE(stem);
        const std::vector<uint8_t> image = read_file(image_path);
        ASSERT_FALSE(image.empty()) << image_path;

        NgRom rom;
        char err[256] = "";
        ASSERT_EQ(ng_rom_from_ines(image.data(), image.size(), &rom, err, sizeof err), 1) << err;
        ASSERT_TRUE(rom.has_model);
        std::vector<NgLocation> seeds;
        ASSERT_EQ(ng_read_seed_file(entry.path().c_str(), rom, &seeds, err, sizeof err), 1) << err;
        NgProgram prog;
        ng_discover(rom, seeds, &prog);

        // Interpreted for 9 frames (the frame loop, after the start-up,
        // runs through its banks several times; its frame counter is at
        // $0000), every ROM instruction counted by PRG page and address.
        ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
        cyc_machine_power_on(0);
        cyc_machine_reset();
        std::vector<uint32_t> counts(cyc_native_bank_pc_space());
        cyc_miss_bank_counts = counts.data();
        const uint8_t native_was = cyc_native_enabled;
        cyc_native_enabled = 0;
        for (int f = 0; f < 9; f++)
            cyc_run_frame();
        cyc_native_enabled = native_was;
        cyc_miss_bank_counts = nullptr;
        EXPECT_GE(cyc_machine_cpu_ram()[0], 3) << "the frame loop did not run";
        EXPECT_LE(cyc_machine_cpu_ram()[0], 9);

        unsigned run = 0, missing = 0;
        for (uint32_t i = 0; i < counts.size(); i++) {
            if (!counts[i])
                continue;
            run++;
            uint32_t page;
            uint16_t pc;
            cyc_native_split_bank_pc(i, &page, &pc);
            const auto rec = prog.records.find(page * 8 + ((pc >> 12) & 7));
            if (rec == prog.records.end() || !rec->second.count(pc)) {
                if (!missing++)
                    ADD_FAILURE() << "page " << page << " $" << std::hex << pc << " ran but is not compiled";
            }
        }
        EXPECT_GT(run, 100u);
        EXPECT_EQ(missing, 0u) << "of " << run << " instruction starts";
        boards++;
    }
    EXPECT_EQ(boards, 32u);
}

} // namespace
