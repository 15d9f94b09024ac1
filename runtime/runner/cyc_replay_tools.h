// The replay tools of every game program: replay-drive records a headless
// run through the window's per-frame calls; replay-check replays segments
// from their checkpoints and compares every "H" line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

int cyc_replay_drive_main(int argc, char **argv);
int cyc_replay_check_main(int argc, char **argv);

enum : uint32_t {
    CYC_REPLAY_CHECK_MAX_FRAMES = 600,
    CYC_REPLAY_CHECK_FILE_LIMIT = 64u << 20,
};

struct CycReplayPoke {
    uint16_t address;
    uint8_t value;
};

// One recorded frame: the lines before it ran and its "H" line.
struct CycReplayFrame {
    uint32_t frame;
    uint32_t first_poke, poke_count;
    uint8_t has_zapper, has_extra;
    int32_t zapper_x, zapper_y;
    uint8_t zapper_trigger;
    uint32_t extra[4];
    uint8_t input[8];
    uint64_t memory_hash, state_hash, cycles;
    uint16_t pc;
    uint8_t a, x, y, s, p;
};

struct CycReplaySegment {
    uint32_t number;
    uint32_t first_frame;
    char why[64];
    char program[128];
    uint32_t prg_hash, cart_constant;
    uint8_t pal, fds, native;
    uint32_t extra_scanlines;
    uint8_t disk_lines; // "D" lines present
    uint8_t cut;        // the file ends inside a line, a frame or the header
    std::vector<CycReplayFrame> frames;
    std::vector<CycReplayPoke> pokes;
};

enum {
    CYC_REPLAY_PARSE_OK = 0,
    CYC_REPLAY_PARSE_DAMAGED = 1, // not a segment, or a line that cannot be one
    CYC_REPLAY_PARSE_REFUSED = 2, // a segment this build cannot replay
};

// Parses a whole segment file. Only whole lines count; what follows the
// last line feed, and a frame without its "H" line at the end, mark the
// segment cut. On a result other than OK, message holds the reason.
int cyc_replay_parse_segment(const uint8_t *bytes, size_t length, CycReplaySegment *out, char *message,
                             size_t message_size);
