// cyc-romdb-row ROM OUT: writes the database row of the game the build is
// made from. Its iNES 1.0 header leaves the work RAM to the defaults, which
// give an MMC1 32 KB; the board the game was made for has 8 KB, kept by the
// battery when the header says so. The row is one line of rom_db.txt:
//   crc32 mapper header_mapper submapper mirroring has_ram prg_ram prg_nvram four_screen prg_size chr_size
#include "cyc_hash.h"

#include <cstdio>
#include <cstring>
#include <vector>

static const size_t kPrgSize = 262144;

// Null when the image qualifies, else why not (the configure step gives the
// same reasons).
static const char *refusal(const std::vector<uint8_t> &b)
{
    if (b.size() < 16 || memcmp(b.data(), "NES\x1A", 4) != 0)
        return "not an iNES image";
    if ((b[7] & 0x0C) != 0)
        return "not an iNES 1.0 header";
    if (((b[6] >> 4) | (b[7] & 0xF0)) != 1)
        return "not mapper 1";
    if (b[4] != 16)
        return "PRG ROM is not 256 KB";
    if (b[5] != 0)
        return "the image has CHR ROM";
    if (b[8] != 0)
        return "header byte 8 is not 0";
    const size_t data = (b[6] & 4) ? 528 : 16;
    if (b.size() < data + kPrgSize)
        return "the file is shorter than its PRG ROM";
    return nullptr;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: cyc-romdb-row ROM OUT\n");
        return 2;
    }
    std::vector<uint8_t> b;
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "[cyc romdb] cannot open %s\n", argv[1]);
        return 1;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    const bool read_error = ferror(f) != 0;
    fclose(f);
    if (read_error) {
        fprintf(stderr, "[cyc romdb] cannot read %s\n", argv[1]);
        return 1;
    }
    if (const char *why = refusal(b)) {
        fprintf(stderr, "[cyc romdb] %s gets no database row: %s; configure the build again\n", argv[1], why);
        return 1;
    }
    const size_t data = (b[6] & 4) ? 528 : 16;
    const uint32_t crc = cyc_crc32(0, b.data() + data, kPrgSize);
    const bool battery = (b[6] & 2) != 0;
    const unsigned four = (b[6] >> 3) & 1;
    FILE *o = fopen(argv[2], "w");
    if (!o) {
        fprintf(stderr, "[cyc romdb] cannot write %s\n", argv[2]);
        return 1;
    }
    fprintf(o, "# the build's own game: 8 KB of work RAM\n0x%08X 1 1 0 0 1 %u %u %u %zu 0\n", crc, battery ? 0u : 8192u,
            battery ? 8192u : 0u, four, kPrgSize);
    if (fclose(o) != 0) {
        fprintf(stderr, "[cyc romdb] cannot write %s\n", argv[2]);
        remove(argv[2]);
        return 1;
    }
    return 0;
}
