// Replays: the always-on recorder of a windowed run (segments of at most 600
// frames, each a text file of per-frame lines beside a checkpoint state) and
// its writer thread, which does every file operation. The recorder runs on
// the window's main thread and never waits for the disk: it packs work into
// records of a bounded single-producer single-consumer byte ring.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// The writer ring and thread

enum : uint32_t {
    CYC_REPLAY_RING_SIZE = 1u << 24,        // ring bytes; one always stays free
    CYC_REPLAY_RECORD_MAX = (1u << 23) - 1, // 8-byte head plus payload
    CYC_REPLAY_RECORD_HEAD = 8,             // uint32 kind, uint32 payload length
    CYC_REPLAY_PATH_FIELD = 1280,           // path fields of the open and checkpoint records
    CYC_REPLAY_HEADER_TEXT = 6144,          // header text field of the open record
    CYC_REPLAY_OPEN_PAYLOAD = 3 * CYC_REPLAY_PATH_FIELD + CYC_REPLAY_HEADER_TEXT, // 9,984
    CYC_REPLAY_REMOVE_PATH_MAX = 1400,                                            // a remove record's path is shorter
};
static_assert(CYC_REPLAY_OPEN_PAYLOAD == 9984);

// Record kinds.
enum : uint32_t {
    CYC_REPLAY_REC_OPEN = 0,       // segment path, config.ini source, mods source, header text
    CYC_REPLAY_REC_CHECKPOINT = 1, // segment path field, then the CYCSTATE image
    CYC_REPLAY_REC_APPEND = 2,     // text for the open segment file
    CYC_REPLAY_REC_REMOVE = 3,     // a path, no terminator
    CYC_REPLAY_REC_CLOSE = 4,      // nothing
    CYC_REPLAY_REC_TRIM = 5,       // uint64 budget, then folder, game and running session, each zero-terminated
};

// Error states; only the first one sticks.
enum : uint32_t {
    CYC_REPLAY_ERR_NONE = 0,
    CYC_REPLAY_ERR_FULL = 1,    // the ring had no room
    CYC_REPLAY_ERR_INVALID = 2, // a record above CYC_REPLAY_RECORD_MAX
    CYC_REPLAY_ERR_WRITE = 3,   // a file operation of the writer failed
};

struct CycReplayRing;

// A zero-filled ring without a thread; null when memory is short.
CycReplayRing *cyc_replay_ring_create(void);
// Starts "cyc-replay-writer" on the ring; false when it cannot be started.
bool cyc_replay_ring_start(CycReplayRing *ring);
// Producer side, one thread only. Never blocks: refused (false) for a
// missing ring, after stop, once an error is set, for an oversized record
// (error 2) or when the free space is smaller than the record (error 1).
bool cyc_replay_ring_put(CycReplayRing *ring, uint32_t kind, const void *bytes, uint32_t length);
// Sets the stop flag and waits for the thread, which first performs every
// queued record (unless a write failed). Safe without a started thread.
void cyc_replay_ring_stop(CycReplayRing *ring);
void cyc_replay_ring_free(CycReplayRing *ring);
uint32_t cyc_replay_ring_error(const CycReplayRing *ring);
// Highest fill in bytes seen by the producer.
uint32_t cyc_replay_ring_peak(const CycReplayRing *ring);
// Bytes queued and not yet performed, as the producer sees them.
uint32_t cyc_replay_ring_queued(const CycReplayRing *ring);
// After error 3: the kind of the record that failed, the file it was
// working on and the system's reason; false (outputs untouched) otherwise.
bool cyc_replay_ring_failure(const CycReplayRing *ring, uint32_t *kind, const char **path, const char **reason);

// What the history trim of earlier sessions did.
struct CycReplayTrim {
    uint64_t freed;     // bytes removed
    uint64_t kept;      // bytes of earlier sessions' segments left
    uint32_t files;     // removed
    uint32_t segments;  // removed
    uint32_t sessions;  // sessions that lost segments
    uint32_t failed;    // files that could not be removed
};
// Removes the segments that earlier sessions of game ("<game>-replay-...")
// left in folder, oldest session first, until the rest fits budget bytes.
// running is the running session as its names hold it ("<time>-<pid>");
// its files are never touched. False when the folder cannot be listed.
bool cyc_replay_trim_history(const char *folder, const char *game, const char *running, uint64_t budget,
                             CycReplayTrim *out);
// Once the writer has performed a trim record: its figures (true).
bool cyc_replay_ring_trim_result(const CycReplayRing *ring, CycReplayTrim *out);

// The thread body; non-zero when an error was recorded.
int cyc_replay_writer_thread(CycReplayRing *ring);
// Copies in 8 KiB blocks; a missing source is success with nothing written.
// On failure errno holds the reason and *source_failed (when given) tells
// whether reading the source or writing the destination failed.
bool cyc_replay_copy_file(const char *source, const char *destination, bool *source_failed = nullptr);
// The text of an error state ("the replay disk writer fell behind (bounded
// queue full)", ...).
const char *cyc_replay_error_text(uint32_t error);

// Test seam: when not 0, the writer's append number N (counted from 1 over
// the thread's life) fails as if the disk were full. Set before the writer
// starts.
extern uint32_t cyc_replay_test_fail_append;

// ---------------------------------------------------------------------------
// The recorder (the window's main thread)

// The config.ini copied beside every segment; null or "" means the default.
void cyc_replay_set_config_path(const char *path);
// Starts recording; false when recording is off or no folder is writable.
bool cyc_replay_start(const char *game_name);
// The game module's replay-policy word of this frame (0 without one).
void cyc_replay_set_policy(int32_t policy);
// Before the frame runs: pads after the release latch and chat effects (2),
// pads after the QA holds and scripted input plus two zero bytes (4), and
// the two bytes latched into the joypad ports (2).
void cyc_replay_frame(const uint8_t first[2], const uint8_t second[4], const uint8_t latched[2]);
// After the frame has run.
void cyc_replay_hash_line(void);
// At shutdown: closes the segment, drains the writer, prints the cost line.
// False when recording stopped for good during the run or the writer
// failed while draining.
bool cyc_replay_stop(void);
// Closes the open segment; the next frame step opens one with "recording
// resumed". reason may be null.
void cyc_replay_pause(const char *reason);
bool cyc_replay_is_recording(void);
// The open segment's file name, "" when none.
const char *cyc_replay_segment_path(void);

// The replay-capture switch: on from the start; recording stops while it is
// clear.
extern uint8_t cyc_replay_capture_on;

// The hooks the recorder installs while its writer runs.
void cyc_replay_poke_line(uint16_t address, uint8_t value);
void cyc_replay_disk_line(char kind, uint32_t side);

// Figures of the running recorder (tests, the QA status).
struct CycReplayStats {
    uint32_t segments;    // segments begun
    uint32_t oldest_kept; // number of the oldest kept segment
    uint64_t kept_bytes;  // checkpoint bytes of the kept segments
    uint64_t frames;      // recorded frames
    uint8_t started;
    uint8_t failed;
};
void cyc_replay_stats(CycReplayStats *out);
