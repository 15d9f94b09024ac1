/*
 * Checks the PNG and WAV writers by reading the files they leave in a temporary folder. PNG files
 * are compared with the expected bytes field by field and then decoded with stb_image, so an error
 * in the layout and one in the pixels show up separately. The WAV tests write a header, add
 * samples and rewrite the header with the final count, which is the order a recording needs. They
 * also set the sample count close to the limit by hand to reach the size checks without a huge
 * file.
 */
#include "cyc_runner.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <stb_image.h>

namespace
{

// PNG stores its numbers with the high byte first. Each char goes through uint8_t because a signed
// char of 0x80 or more would otherwise spread its sign bit over the upper bytes.
uint32_t be32(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
           (uint8_t)s[at + 3];
}

uint32_t le32(const std::string &s, size_t at)
{
    return (uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

// Reads the 16-bit WAV fields and also the block lengths inside the PNG's deflate data, which are
// low byte first too.
uint32_t le16(const std::string &s, size_t at)
{
    return (uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8;
}

// Bit-at-a-time CRC-32, independent of the writer's table.
uint32_t crc32_slow(const std::string &s, size_t at, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= (uint8_t)s[at + i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::vector<uint32_t> test_picture(int w, int h)
{
    // The product is kept to 32 bits, which scatters the values: pixel 0 is 0 and pixel 1 is
    // 0x9E3779B9, red 37, green 79, blue B9.
    std::vector<uint32_t> px((size_t)w * h);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint32_t)(i * 2654435761u) ^ (uint32_t)(i << 3); // alpha varies too
    return px;
}

void expect_decodes_to(const std::string &path, const std::vector<uint32_t> &px, int w, int h)
{
    int dw, dh, n;
    // The last argument asks for three channels, while n receives the number stored in the file.
    // Checking n for 3 therefore shows that no alpha was written.
    unsigned char *rgb = stbi_load(path.c_str(), &dw, &dh, &n, 3);
    ASSERT_NE(nullptr, rgb) << stbi_failure_reason();
    ASSERT_EQ(w, dw);
    ASSERT_EQ(h, dh);
    EXPECT_EQ(3, n);
    // Wrong pixels are counted, so a broken picture gives one failure and not one for each pixel.
    size_t bad = 0;
    for (size_t i = 0; i < px.size(); i++)
        if (rgb[3 * i] != (uint8_t)(px[i] >> 16) || rgb[3 * i + 1] != (uint8_t)(px[i] >> 8) ||
            rgb[3 * i + 2] != (uint8_t)px[i])
            bad++;
    EXPECT_EQ(0u, bad);
    stbi_image_free(rgb);
}

TEST(PngWrite, FullPictureLayoutChunksAndPixels)
{
    TempDir dir;
    std::string path = dir / "shot.png";
    std::vector<uint32_t> px = test_picture(256, 240);
    // Three different colour bytes make a swapped channel order visible in the first row; the
    // generated pixel 0 would be all zero.
    px[0] = 0xFF123456u;
    ASSERT_EQ(1, cyc_png_write(path.c_str(), px.data(), 256, 240));
    std::string f = slurp(path);
    // 8 bytes of signature, 25 of IHDR, 12 + 184581 of IDAT and 12 of IEND.
    ASSERT_EQ(184638u, f.size());
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), f.substr(0, 8));

    // IHDR
    EXPECT_EQ(13u, be32(f, 8));
    EXPECT_EQ("IHDR", f.substr(12, 4));
    EXPECT_EQ(256u, be32(f, 16));
    EXPECT_EQ(240u, be32(f, 20));
    // Bit depth 8, colour type 2 (RGB), then zero for compression, filter and interlace.
    EXPECT_EQ(std::string("\x08\x02\x00\x00\x00", 5), f.substr(24, 5));
    // A chunk's CRC covers its type and data but not its length, here 4 + 13 bytes.
    EXPECT_EQ(crc32_slow(f, 12, 17), be32(f, 29));

    // IDAT: zlib header, three stored blocks, Adler-32.
    size_t idat = 33;
    // 240 rows of 1 + 256 * 3 bytes make 184560. Three block headers of 5 bytes, the 2-byte zlib
    // header and the 4-byte Adler-32 bring it to 184581.
    EXPECT_EQ(184581u, be32(f, idat));
    EXPECT_EQ("IDAT", f.substr(idat + 4, 4));
    size_t z = idat + 8;
    EXPECT_EQ(std::string("\x78\x01", 2), f.substr(z, 2));
    size_t block = z + 2;
    // A stored block holds at most 65535 bytes, so 184560 splits into two full blocks and 53490
    // left over.
    const uint32_t lens[] = {65535, 65535, 53490};
    for (int b = 0; b < 3; b++) {
        SCOPED_TRACE(b);
        // The lowest bit marks the last block, and the type bits are zero for stored data. The
        // length follows, then its complement.
        EXPECT_EQ(b == 2 ? 1u : 0u, (uint8_t)f[block]);
        EXPECT_EQ(lens[b], le16(f, block + 1));
        EXPECT_EQ(lens[b] ^ 0xFFFFu, le16(f, block + 3));
        block += 5 + lens[b];
    }
    // First row: filter byte 0, then the pixel 0xFF123456 as R G B.
    EXPECT_EQ(std::string("\x00\x12\x34\x56", 4), f.substr(z + 7, 4));
    EXPECT_EQ(crc32_slow(f, idat + 4, 4 + 184581), be32(f, idat + 8 + 184581));

    // IEND, with its well-known CRC.
    size_t iend = idat + 12 + 184581;
    EXPECT_EQ(std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12), f.substr(iend));

    expect_decodes_to(path, px, 256, 240);
}

TEST(PngWrite, OddSizesDecodeBack)
{
    TempDir dir;
    struct Size {
        // The larger sizes need several blocks whose ends fall inside a row: 864x240 is 622320
        // bytes with filter bytes, at least 10 blocks, and 100x700 is 210700, at least 4.
        int w, h;
    } sizes[] = {{1, 1}, {3, 2}, {864, 240}, {100, 700}};
    for (auto s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        std::string path = dir / "odd.png";
        std::vector<uint32_t> px = test_picture(s.w, s.h);
        ASSERT_EQ(1, cyc_png_write(path.c_str(), px.data(), s.w, s.h));
        expect_decodes_to(path, px, s.w, s.h);
    }
}

TEST(PngWrite, MissingFolderWritesNothing)
{
    TempDir dir;
    uint32_t px = 0;
    // The writer reports the failure with 0 and must not create the folder.
    EXPECT_EQ(0, cyc_png_write((dir / "missing/shot.png").c_str(), &px, 1, 1));
    EXPECT_TRUE(dir.names().empty());
}

TEST(WavWrite, HeaderFieldsAndRewrite)
{
    TempDir dir;
    std::string path = dir / "a.wav";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    cyc_wav_write_header(f, 48000, 0);
    EXPECT_EQ(44, ftell(f));
    fwrite("\1\0\2\0", 1, 4, f);
    // The file position is 48 here, yet the header has to land at the start and leave the position
    // at 44, behind itself. The count comes from the argument and not from the two samples in the
    // file.
    cyc_wav_write_header(f, 48000, 48000);
    EXPECT_EQ(44, ftell(f));
    fclose(f);

    std::string h = slurp(path);
    ASSERT_EQ(48u, h.size());
    EXPECT_EQ("RIFF", h.substr(0, 4));
    // 48000 samples of 2 bytes are 96000, plus the 36 header bytes that follow this field.
    EXPECT_EQ(96036u, le32(h, 4));
    EXPECT_EQ("WAVEfmt ", h.substr(8, 8));
    EXPECT_EQ(16u, le32(h, 16));
    EXPECT_EQ(1u, le16(h, 20));     // PCM
    EXPECT_EQ(1u, le16(h, 22));     // mono
    EXPECT_EQ(48000u, le32(h, 24)); // rate
    EXPECT_EQ(96000u, le32(h, 28)); // bytes per second
    EXPECT_EQ(2u, le16(h, 32));
    EXPECT_EQ(16u, le16(h, 34));
    EXPECT_EQ("data", h.substr(36, 4));
    EXPECT_EQ(96000u, le32(h, 40));
    EXPECT_EQ(std::string("\1\0\2\0", 4), h.substr(44));
}

TEST(WavWrite, AppendStopsAtTheSizeLimitAndSaysSoOnce)
{
    TempDir dir;
    std::string path = dir / "long.wav";
    CycWavOut wav = {fopen(path.c_str(), "wb"), path.c_str(), 0, 0};
    ASSERT_NE(nullptr, wav.file);
    cyc_wav_write_header(wav.file, 48000, 0);
    const int16_t samples[5] = {1, -2, 0x1234, -32768, 32767};
    EXPECT_EQ(5u, cyc_wav_append(&wav, samples, 5));
    EXPECT_EQ(5u, wav.samples);

    wav.samples = CYC_WAV_MAX_SAMPLES - 3; // as after about 12 hours at 48 kHz
    testing::internal::CaptureStderr();
    EXPECT_EQ(3u, cyc_wav_append(&wav, samples, 5));
    EXPECT_EQ(0u, cyc_wav_append(&wav, samples, 5));
    std::string said = testing::internal::GetCapturedStderr();
    // One line for two short appends: the message comes when the limit is first hit and is not
    // repeated.
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_NE(std::string::npos, said.find(path)) << said;
    EXPECT_EQ(CYC_WAV_MAX_SAMPLES, wav.samples);
    EXPECT_TRUE(wav.full);

    cyc_wav_write_header(wav.file, 48000, wav.samples);
    fclose(wav.file);
    std::string h = slurp(path);
    // Five samples, then the three that still fitted, signed 16-bit little-endian.
    EXPECT_EQ(std::string("\x01\x00\xFE\xFF\x34\x12\x00\x80\xFF\x7F\x01\x00\xFE\xFF\x34\x12", 16), h.substr(44));
    // The largest sizes a 32-bit header can hold, never wrapped.
    EXPECT_EQ(CYC_WAV_MAX_SAMPLES * 2u + 36u, le32(h, 4));
    EXPECT_EQ(CYC_WAV_MAX_SAMPLES * 2u, le32(h, 40));
    EXPECT_GE(le32(h, 4), le32(h, 40));

    // Counts past the limit are clamped rather than wrapped.
    FILE *f = fopen(path.c_str(), "r+b");
    // Doubled, this count is 6000000000, which would wrap to 1705032704 in 32 bits.
    cyc_wav_write_header(f, 48000, 3000000000ull);
    fclose(f);
    EXPECT_EQ(CYC_WAV_MAX_SAMPLES * 2u, le32(slurp(path), 40));
}

} // namespace
