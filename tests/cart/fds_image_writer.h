// Writes small disk images in memory for the disk tests: the three layouts,
// chosen files, a damaged block CRC and a header that counts more sides than
// the file holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cyc_cart.h"

struct FdsTestFile {
    uint8_t number = 0;
    uint8_t id = 0;
    std::string name = "FILE";
    uint16_t address = 0x6000;
    uint8_t type = 0; // 0 program, 1 character, 2 nametable
    std::vector<uint8_t> data;
};

struct FdsTestSide {
    std::vector<FdsTestFile> files;
    uint8_t side_number = 0;
};

enum class FdsLayout { Header, Raw, Qd };

struct FdsTestImage {
    FdsLayout layout = FdsLayout::Header;
    std::vector<FdsTestSide> sides = {FdsTestSide{}};
    int header_sides = -1;  // side count written in the header; -1: the real count
    int bad_crc_block = -1; // Qd: the CRC of this block (0-based on side 0) is damaged
    uint32_t trailing = 0;  // bytes after the last side

    // The 56-byte disk-info block.
    static std::vector<uint8_t> info_block(uint8_t side_number)
    {
        std::vector<uint8_t> b = {0x01, '*', 'N', 'I', 'N', 'T', 'E', 'N', 'D', 'O', '-', 'H', 'V', 'C', '*'};
        b.push_back(0xA5);                                        // maker
        b.insert(b.end(), {'T', 'S', 'T', ' '});                  // game name
        b.insert(b.end(), {0x20, 0x00, side_number, 0x00, 0x01}); // type, version, side, disk, disk type
        while (b.size() < 56)
            b.push_back((uint8_t)(b.size() * 3));
        return b;
    }

    std::vector<uint8_t> side_bytes(size_t index) const
    {
        const FdsTestSide &s = sides[index];
        const bool qd = layout == FdsLayout::Qd;
        std::vector<uint8_t> v;
        int block = 0;
        auto add = [&](const std::vector<uint8_t> &b) {
            v.insert(v.end(), b.begin(), b.end());
            if (qd) {
                uint16_t crc = cyc_fds_block_crc(b.data(), b.size());
                if (index == 0 && block == bad_crc_block)
                    crc ^= 0x1234;
                v.push_back((uint8_t)crc);
                v.push_back((uint8_t)(crc >> 8));
            }
            block++;
        };
        add(info_block(s.side_number));
        add({0x02, (uint8_t)s.files.size()});
        for (const FdsTestFile &f : s.files) {
            std::vector<uint8_t> h = {0x03, f.number, f.id};
            for (size_t i = 0; i < 8; i++)
                h.push_back(i < f.name.size() ? (uint8_t)f.name[i] : ' ');
            h.push_back((uint8_t)f.address);
            h.push_back((uint8_t)(f.address >> 8));
            h.push_back((uint8_t)f.data.size());
            h.push_back((uint8_t)(f.data.size() >> 8));
            h.push_back(f.type);
            add(h);
            std::vector<uint8_t> d = {0x04};
            d.insert(d.end(), f.data.begin(), f.data.end());
            add(d);
        }
        v.resize(qd ? CYC_FDS_QD_SIDE_SIZE : CYC_FDS_SIDE_SIZE, 0);
        return v;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> v;
        if (layout == FdsLayout::Header) {
            v = {'F', 'D', 'S', 0x1A, (uint8_t)(header_sides >= 0 ? header_sides : (int)sides.size())};
            v.resize(16, 0);
        }
        for (size_t i = 0; i < sides.size(); i++) {
            std::vector<uint8_t> s = side_bytes(i);
            v.insert(v.end(), s.begin(), s.end());
        }
        v.insert(v.end(), trailing, 0x5A);
        return v;
    }
};

// A file of n bytes whose byte k is (k * 7 + seed).
inline FdsTestFile fds_test_file(uint8_t number, size_t n, uint8_t seed = 1)
{
    FdsTestFile f;
    f.number = number;
    f.id = number;
    f.data.resize(n);
    for (size_t k = 0; k < n; k++)
        f.data[k] = (uint8_t)(k * 7 + seed);
    return f;
}

// An 8 KB BIOS of NOPs for the tests that drive the registers directly.
inline std::vector<uint8_t> fds_test_bios(void)
{
    return std::vector<uint8_t>(8192, 0xEA);
}
