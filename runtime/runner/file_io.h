// Whole-file reads, crash-safe writes and the paths of battery saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// printf into a caller's reason buffer (nothing when it is null or empty).
void cyc_say(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Outcome of a checked read.
enum CycReadStatus {
    CYC_READ_OK = 0,
    CYC_READ_MISSING, // no such file
    CYC_READ_REFUSED, // cannot be opened, or not a regular file
    CYC_READ_SIZE,    // its size is outside the limits
    CYC_READ_FAILED,  // a read error, or no memory
};

// Reads a whole regular file of min_size..max_size bytes into a new malloc'd
// buffer (at least 1 byte; the caller frees it). The size comes from the
// open file's own record and nothing past it is read, so folders, pipes and
// devices are refused before any byte is read. On refusal *out is null and
// reason holds a short text ("no such file", "a folder", "empty",
// "10 bytes but an image needs at least 16", ...); `what` names the content
// in that text (null: "the file").
int cyc_file_read_checked(const char *path, size_t min_size, size_t max_size, const char *what, uint8_t **out,
                          size_t *out_size, char *reason, size_t reason_size);

// The same checked read handed out as a read-only stream over the bytes in
// memory, for readers written against FILE (fclose frees the bytes). Null on
// refusal with the status and reason as above.
FILE *cyc_file_open_checked(const char *path, size_t max_size, const char *what, int *status, char *reason,
                            size_t reason_size);

// The largest file cyc_file_read_all takes.
constexpr size_t CYC_FILE_READ_MAX = (size_t)1 << 30;

// The whole file in a new malloc'd buffer (at least 1 byte; the caller frees
// it) or null. The size is reported in both cases; the not-found flag says
// whether opening failed with ENOENT. Either out pointer may be null.
uint8_t *cyc_file_read_all(const char *path, size_t *out_size, int *out_not_found);

// The system's error number in the words of this program's messages ("no
// such file", "a folder", "no space left on the device", ...).
const char *cyc_file_error_text(int error);

// How an output is written: streamed into the path itself (a regular file,
// a pipe or a device such as /dev/null), replaced whole through the atomic
// writer (a regular file only; its folder must take a new file), or merged
// with its previous contents and replaced (which must then be readable).
enum CycOutputKind { CYC_OUTPUT_STREAM, CYC_OUTPUT_REPLACE, CYC_OUTPUT_MERGE };

// Whether an output can be written, without creating anything: the target
// is not a folder, its folder exists, and the place is writable. 1 when it
// looks writable; else 0 with the reason ("no such folder", "a folder",
// "not a regular file", "permission denied", ...).
int cyc_file_check_output(const char *path, int kind, char *reason, size_t reason_size);

// Writes the bytes to a fresh temporary file beside the target, syncs it,
// renames it over the target and syncs the folder. 1 on success; on failure
// returns 0, leaves the target as it was and removes the temporary file.
// A symbolic link is followed: its target is replaced and the link kept. The
// replaced file keeps its permission bits; a new file gets those the umask
// gives. Temporaries left by writers that died (their process is gone) are
// removed first.
int cyc_file_write_atomic(const char *path, const void *data, size_t length);
// The same, with the reason of a failure written into the caller's buffer.
int cyc_file_write_atomic_ex(const char *path, const void *data, size_t length, char *reason, size_t reason_size);

// 1 when the two paths name different files; 0 when they name the same file
// or either cannot be resolved (a missing file resolves through its folder).
int cyc_save_same_file(const char *path_a, const char *path_b);

// "<program folder>/saves/<image base name>.<extension>" in a 1024-byte
// buffer; creates the saves folder. 1 when made and it fits.
int cyc_save_default_path(const char *image_path, const char *extension, char out[1024]);

// Battery slots: 0 the cartridge's battery memory, 1 the Datach shared EEPROM.
// A missing file loads as success and leaves the slot untouched.
int cyc_save_load(const char *path, uint32_t slot);
int cyc_save_write(const char *path, uint32_t slot);

// Battery saves while the game runs. Each tick compares the slots with the
// tick before; a slot that differs from its file is handed to the
// "cyc-save-writer" thread once the game has left it alone for
// CYC_BATTERY_SAVE_IDLE_TICKS ticks, at the latest CYC_BATTERY_SAVE_LIMIT_TICKS
// ticks after its first unsaved change. A run that changes nothing writes
// nothing. Main thread only.
enum : uint32_t {
    CYC_BATTERY_SAVE_IDLE_TICKS = 60,
    CYC_BATTERY_SAVE_LIMIT_TICKS = 3600,
};
// Takes the slots' present contents as what their files hold; a null path
// leaves that slot unsaved. 1 when saving runs (a slot with a path and
// memory, and the writer started); 0 otherwise, saving then left to
// cyc_save_write.
int cyc_battery_autosave_start(const char *save_path, const char *datach_path);
// Once per pass of the game loop, also while the game waits; frame only
// names the save in messages.
void cyc_battery_autosave_tick(int64_t frame);
// Ends the writer after its last write; with write_last, then writes every
// slot that differs from its file, and a file that does not exist yet. 1
// when every write succeeded; a failure keeps the previous file and prints
// "cannot write save %s; previous file retained".
int cyc_battery_autosave_finish(int write_last);
// Since the start: saves handed to the thread, and those it wrote and
// failed to write.
void cyc_battery_autosave_counts(uint32_t *handed, uint32_t *written, uint32_t *failed);

// Test seam: when not 0, the next atomic writes fail at that step
// (1 write, 2 flush, 3 fsync, 4 rename) as if the system call had failed;
// 5, 6 and 7 end the process with SIGKILL right after the temporary was
// created, after its bytes were written, and after it was synced.
extern int cyc_file_atomic_fail_step;
