// Digests against vectors made with sha256sum, sha1sum and python3's
// zlib.crc32, and the incremental core fed in random pieces.
#include "cyc_cart.h"
#include "cyc_hash.h"
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Expected results for one input, with both SHA digests as lowercase hex. Sizes 55 to 65 straddle
// the 64-byte block: SHA padding adds one marker byte and an 8-byte length, so 55 bytes still
// finish in one block and 56 need a second.
struct HashCase {
    const char *name;
    size_t size;
    uint32_t crc32;
    const char *sha1;
    const char *sha256;
};

// "abc" and "123456789" are themselves; the others are the pattern below.
const HashCase cases[] = {
    {"empty", 0u, 0x00000000u, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", 3u, 0x352441C2u, "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"digits", 9u, 0xCBF43926u, "f7c3bc1d808e04732adf679965ccc34ca7ae3441",
     "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
    {"pattern55", 55u, 0x7BCE8A99u, "749bbefb28edc4638b28b2b9a9e03ab9a4032b90",
     "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
    {"pattern56", 56u, 0x90CBB96Bu, "a5b6e9c29d201c774753ff8e7fb64931656f5e63",
     "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
    {"pattern63", 63u, 0x794B269Du, "d1a454409359fc372b4d22b3cea6488d6ba1be00",
     "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
    {"pattern64", 64u, 0x84C86088u, "39a0d8b645ad85f1f976731ed112ac9455e28b78",
     "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
    {"pattern65", 65u, 0x34E57BECu, "d0c96e18890114a14716e9686528d2e3fdba8d9e",
     "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
    {"pattern1MiB", 1048576u, 0xD424BDC1u, "95421610b8ddd86c86e3269bfd24d2a79199245f",
     "06b7bbfb7824aa03382051691630eb26de85102d1b08a81e907ec0744cd8a286"},
};

// Only the names "abc" and "digits" pick literal bytes. Every other name, "empty" included, gets
// the pattern at the row's size, so renaming a row can change its input.
std::vector<uint8_t> input_of(const HashCase &c)
{
    const std::string name = c.name;
    if (name == "abc")
        return {'a', 'b', 'c'};
    if (name == "digits")
        return {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The cast keeps the low 8 bits of i * 31 + 7: index 0 gives 7, index 8 gives 255, and index 9
    // gives 286, stored as 30.
    std::vector<uint8_t> v(c.size);
    for (size_t i = 0; i < c.size; i++)
        v[i] = (uint8_t)(i * 31 + 7);
    return v;
}

// Two characters per byte. The '?' filler is not a hex digit, so a position left unwritten makes
// the comparison fail.
std::string hex(const uint8_t *d, size_t n)
{
    std::string s(2 * n, '?');
    cyc_hash_hex(d, n, s.data());
    return s;
}

TEST(LauncherHash, SingleCallsMatchTheReferenceTools)
{
    for (const HashCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> in = input_of(c);
        // The literal inputs do not take their length from the row, so a size that disagrees stops
        // here, before any digest is compared.
        ASSERT_EQ(in.size(), c.size);
        EXPECT_EQ(crc32_update(in.data(), in.size()), c.crc32);
        uint8_t d1[20], d256[32];
        // 40 hex digits and the terminator that EXPECT_STREQ needs.
        char text[41];
        sha1_digest(in.data(), in.size(), d1);
        sha1_hex(d1, text);
        EXPECT_STREQ(text, c.sha1);
        sha256_digest(in.data(), in.size(), d256);
        EXPECT_EQ(hex(d256, 32), c.sha256);
        // The runtime's names are the same core.
        EXPECT_EQ(cyc_ines_crc32(0, in.data(), in.size()), c.crc32);
        uint8_t r1[20];
        cyc_sha1(in.data(), in.size(), r1);
        EXPECT_EQ(hex(r1, 20), c.sha1);
    }
}

TEST(LauncherHash, RandomSplitsEqualOneCall)
{
    // The fixed seed repeats the same splits on each run, so a failing split can be reproduced.
    std::mt19937 rng(51);
    for (const HashCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> in = input_of(c);
        for (int round = 0; round < 20; round++) {
            // Small pieces around the block size, now and then a long run.
            std::uniform_int_distribution<size_t> piece(0, round % 4 == 3 ? 70000 : 130);
            // For the empty input the loop below never runs: the CRC stays 0, and init followed
            // directly by final must give the empty digests.
            uint32_t crc = 0;
            CycSha1 s1;
            CycSha256 s256;
            cyc_sha1_init(&s1);
            cyc_sha256_init(&s256);
            for (size_t at = 0; at < in.size();) {
                // A piece may be 0 bytes long. It leaves the position alone and checks that an
                // empty update disturbs no state.
                size_t n = piece(rng);
                if (n > in.size() - at)
                    n = in.size() - at;
                // The CRC has no context object; the previous return value goes back in as the
                // running state.
                crc = cyc_crc32(crc, in.data() + at, n);
                cyc_sha1_update(&s1, in.data() + at, n);
                cyc_sha256_update(&s256, in.data() + at, n);
                at += n;
            }
            uint8_t d1[20], d256[32];
            cyc_sha1_final(&s1, d1);
            cyc_sha256_final(&s256, d256);
            ASSERT_EQ(crc, c.crc32);
            ASSERT_EQ(hex(d1, 20), c.sha1);
            ASSERT_EQ(hex(d256, 32), c.sha256);
        }
    }
}

TEST(LauncherHash, HexKeepsLeadingZeroDigits)
{
    // The other 17 bytes are zero, so the full text is 0a00ff and 34 more zeros. Dropping a
    // leading zero would shorten it below 40.
    uint8_t d[20] = {0x0A, 0x00, 0xFF};
    char text[41];
    sha1_hex(d, text);
    EXPECT_EQ(std::string(text).substr(0, 6), "0a00ff");
    EXPECT_EQ(strlen(text), 40u);
    // A length of 0 never reads the data.
    EXPECT_EQ(crc32_update(nullptr, 0), 0u);
}

} // namespace
