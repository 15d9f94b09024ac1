// Save states: the "CYCSTATE" image of the whole console (header, tagged
// sections, "END "), its files and the host's own section. Saving and
// loading run on the thread that owns the machine, between frames.
#pragma once

#include <cstddef>
#include <cstdint>

// The first 32 bytes of an image; integers little-endian.
struct CycStateHeader {
    char magic[8];          // "CYCSTATE"
    uint32_t version;       // 4 PAL, else 3 with a Zapper port, else 2; loads take 1..4
    uint32_t prg_hash;      // cyc_machine_prg_hash
    uint32_t cart_constant; // the build's cartridge constant
    uint32_t layout_hash;   // cyc_state_layout_hash
    uint32_t name_crc;      // CRC-32 of the build's program name, 0 when empty
    uint32_t frame;         // frame number of the machine when saved
};
static_assert(sizeof(CycStateHeader) == 32);

// A section tag: four ASCII characters in reading order ("CPU " is stored
// as the bytes 43 50 55 20).
constexpr uint32_t cyc_state_tag(const char (&text)[5])
{
    return (uint32_t)(uint8_t)text[0] | (uint32_t)(uint8_t)text[1] << 8 | (uint32_t)(uint8_t)text[2] << 16 |
           (uint32_t)(uint8_t)text[3] << 24;
}

// The growable output buffer: starts at 1 MiB, doubles when an append does
// not fit; a failed allocation sets failed and every later append does
// nothing.
struct CycStateBuffer {
    uint8_t *data;
    size_t length;
    size_t capacity;
    uint8_t failed;
};
void cyc_state_buffer_append(CycStateBuffer *buffer, uint32_t tag, const void *bytes, size_t length);

// The host's own section ("HOST"). save(null, 0) returns the size; save
// with a buffer writes it and returns the size again. load checks the bytes
// and, with apply set, takes them over; true when they are acceptable.
struct CycStateHostSection {
    int (*save)(uint8_t *out, size_t size);
    bool (*load)(const uint8_t *bytes, size_t size, bool apply);
};
// Installs a copy of the pair; null removes it.
void cyc_state_set_host_section(const CycStateHostSection *pair);

// Mod sections hold a 64-byte name field and at most 1 MiB of the mod's data.
enum : uint32_t {
    CYC_STATE_MOD_NAME = 64,
    CYC_STATE_MOD_LIMIT = 1048576,
};

// Every operation that can fail writes a one-line reason into error
// (either may be null or 0).

// On success hands over a malloc'd image the caller frees.
bool cyc_state_serialize(uint8_t **out_bytes, size_t *out_length, char *error, size_t error_size);
// Checks the whole image first; a refused image changes nothing.
bool cyc_state_load(const uint8_t *bytes, size_t length, char *error, size_t error_size);
// The file is replaced atomically: a failed write keeps the previous one.
bool cyc_state_save_file(const char *path, char *error, size_t error_size);
// Files above CYC_STATE_FILE_LIMIT are refused before anything is allocated.
bool cyc_state_load_file(const char *path, char *error, size_t error_size);
enum : uint64_t { CYC_STATE_FILE_LIMIT = 64ull << 20 };

uint32_t cyc_state_layout_hash(void);
// Reflected CRC-32 (0xEDB88320) of the program name; 0 for an empty name.
uint32_t cyc_state_name_crc(const char *name);

// Successful loads since start; the replay recorder watches it.
extern uint32_t cyc_state_load_count;
