// Builds small iNES / NES 2.0 images in memory for the cartridge tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct TestImage {
    uint8_t header[16] = {'N', 'E', 'S', 0x1A};
    uint32_t prg = 32768;  // PRG bytes written after the header
    uint32_t chr = 8192;   // CHR bytes written after PRG
    uint32_t trainer = 0;  // 512 when a trainer is present
    uint32_t trailing = 0; // extra bytes after CHR

    // iNES 1.0 header: 16 KB PRG units, 8 KB CHR units.
    static TestImage ines(uint16_t mapper, uint8_t prg16, uint8_t chr8, uint8_t flags6 = 0)
    {
        TestImage t;
        t.header[4] = prg16;
        t.header[5] = chr8;
        t.header[6] = (uint8_t)(((mapper & 0x0F) << 4) | flags6);
        t.header[7] = (uint8_t)(mapper & 0xF0);
        t.prg = prg16 * 16384u;
        t.chr = chr8 * 8192u;
        return t;
    }
    // NES 2.0 header with the size units given directly.
    static TestImage nes2(uint16_t mapper, uint8_t sub, uint8_t prg16, uint8_t chr8)
    {
        TestImage t = ines(mapper, prg16, chr8);
        t.header[7] = (uint8_t)((mapper & 0xF0) | 0x08);
        t.header[8] = (uint8_t)((sub << 4) | ((mapper >> 8) & 0x0F));
        return t;
    }
    // PRG bytes: each 4 KB page starts with its page number; CHR 1 KB pages likewise.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> v(header, header + 16);
        for (uint32_t i = 0; i < trainer; i++)
            v.push_back(0xEE);
        for (uint32_t i = 0; i < prg; i++)
            v.push_back((i & 0xFFF) == 0 ? (uint8_t)(i >> 12) : (uint8_t)(i * 7));
        for (uint32_t i = 0; i < chr; i++)
            v.push_back((i & 0x3FF) == 0 ? (uint8_t)(0x80 | (i >> 10)) : (uint8_t)(i * 13));
        for (uint32_t i = 0; i < trailing; i++)
            v.push_back(0x5A);
        return v;
    }
};

// The CRC-32 register after the bytes, without the final XOR.
inline uint32_t crc_raw(const std::vector<uint8_t> &v, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= v[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

// Sets the last four bytes of the PRG + CHR data so that their CRC-32 is
// `want`: the register is run backwards from the wanted value over the four
// bytes, and the bytes are what turns the forward state into that one.
inline void forge_crc(std::vector<uint8_t> &img, uint32_t want)
{
    std::vector<uint8_t> data(img.begin() + 16, img.end());
    const size_t n = data.size() - 4;
    const uint32_t fwd = crc_raw(data, n);
    uint32_t reg = want ^ 0xFFFFFFFFu;
    for (int i = 0; i < 32; i++)
        reg = (reg & 0x80000000u) ? ((reg ^ 0xEDB88320u) << 1) | 1 : reg << 1;
    const uint32_t bytes = reg ^ fwd;
    for (int i = 0; i < 4; i++)
        img[16 + n + i] = (uint8_t)(bytes >> (8 * i));
}
