// Cheats: one command language that pokes and holds bytes of the console's
// RAM, a schedule fed by scripted input, and the table of active holds that
// the per-frame step rewrites. Runs on the thread that runs frames.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    CYC_CHEAT_POKE = 0,
    CYC_CHEAT_HOLD = 1,
    CYC_CHEAT_HOLD_MAX = 2,
    CYC_CHEAT_HOLD_MIN = 3,
    CYC_CHEAT_UNHOLD = 4,
    CYC_CHEAT_UNHOLD_ALL = 5,
};

// Condition operators: the byte at the condition address (left) against the
// condition byte (right), unsigned.
enum : uint32_t {
    CYC_CHEAT_EQ = 0,
    CYC_CHEAT_NE = 1,
    CYC_CHEAT_LT = 2,
    CYC_CHEAT_LE = 3,
    CYC_CHEAT_GT = 4,
    CYC_CHEAT_GE = 5,
    CYC_CHEAT_AND = 6,  // left & right != 0
    CYC_CHEAT_NAND = 7, // left & right == 0
};

enum { CYC_CHEAT_MAX_HOLDS = 256 };

// One parsed command; also one entry of the hold table.
struct CycCheat {
    uint32_t kind;
    uint16_t first;
    uint16_t last;
    uint8_t value;
    uint8_t has_condition;
    uint32_t op;
    uint16_t cond_address;
    uint8_t cond_value;
};

struct CycScheduledCheat {
    int64_t frame;
    CycCheat cheat;
};

// Parses one command ("POKE 10-1F 0 IF 20 & 80", "UNHOLD ALL", ...). On
// failure writes the reason into error (cut to error_size) and leaves *out
// alone.
bool cyc_cheat_parse(const char *text, CycCheat *out, char *error, size_t error_size);
// Inserts after every entry of the same or an earlier frame, never before
// the consume cursor; false only when the schedule cannot grow.
bool cyc_cheat_schedule(int64_t frame, const CycCheat *cheat);
// Applies a command now: 0 when a hold or unhold was refused because the
// table would hold more than CYC_CHEAT_MAX_HOLDS entries (the message is on
// stderr and nothing changed), else 1. A hold is written by the next
// per-frame step.
int cyc_cheat_apply(const CycCheat *cheat);
// The cheats scheduled up to the frame, then every active hold.
void cyc_cheat_frame(int64_t frame);
// After a state load: consumes the entries before the frame without writing
// memory, so the hold table is the one the run had at that frame.
void cyc_cheat_skip_to(int64_t frame);
uint32_t cyc_cheat_hold_count(void);
// The holds as one line: "hold 0010-0010 05, hold_max 0030-0030 10 if 0020 & 80".
void cyc_cheat_list_holds(char *buffer, size_t size);
// Frees the schedule and empties the hold table.
void cyc_cheat_reset(void);
// Scheduled entries and the consume cursor (QA status, tests).
uint32_t cyc_cheat_scheduled_count(void);
uint32_t cyc_cheat_consumed_count(void);

// Steps of the above. A hexadecimal number with "$", "0x", "0X" or no
// prefix, at most max; *cursor moves past it on success.
bool cyc_cheat_parse_hex(const char **cursor, unsigned long max, unsigned long *out);
// Removes [first, last] from the holds (splitting a hold that covers it);
// 0, with nothing changed, when the table would then hold more than
// CYC_CHEAT_MAX_HOLDS entries.
int cyc_cheat_unhold_range(uint16_t first, uint16_t last);
// Writes the cheat's byte into its range where its kind asks, logging one
// "cheat" event and calling the replay hook per byte changed.
void cyc_cheat_write_range(const CycCheat *cheat);

// Installed by the replay recorder while it records; null removes it.
void cyc_cheat_set_replay_hook(void (*hook)(uint16_t address, uint8_t value));

// How the schedule and the scripted-input step list grow: realloc, or a
// stand-in of a test that makes growing fail.
extern void *(*cyc_script_realloc)(void *block, size_t size);
