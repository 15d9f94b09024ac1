/*
 * Loads the smoke.nes fixture whole and checks its size, its 16 header bytes and the instruction
 * its reset vector leads to.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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

TEST(FixturePipeline, SmokeImageHasNromHeaderAndVectors)
{
    auto img = read_file(CYC_FIXTURE_DIR "/smoke.nes");
    // A file that cannot be opened reads as empty, so this also stops the test before the indexing
    // below.
    ASSERT_EQ(img.size(), 16u + 32768u + 8192u);
    const unsigned char header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(img[i], header[i]) << "header byte " << i;
    // Reset vector at $FFFC points into PRG, at its first instruction (SEI).
    size_t vec = 16 + 0x7FFC;
    unsigned reset = img[vec] | (img[vec + 1] << 8);
    // Below 0x8000 the unsigned subtraction would wrap and index outside img.
    ASSERT_GE(reset, 0x8000u);
    EXPECT_EQ(img[16 + (reset - 0x8000)], 0x78);
}
