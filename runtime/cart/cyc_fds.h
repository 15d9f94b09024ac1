// The Famicom Disk System: the RAM Adapter (board 20), its disk drive and
// sound unit, and the disk images it plays. The drive walks side streams,
// flat byte arrays built once at import with lead-in, block marks, CRCs and
// gaps made explicit; nothing after the import interprets the image layout.
// Included by cyc_cart.h: the register block lives inside CycCart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Profiles: which behaviour the drive follows.

enum : uint32_t {
    CYC_FDS_KIND_MESEN = 0,
    CYC_FDS_KIND_MESEN2 = 1,
    CYC_FDS_KIND_HARDWARE = 2,
    CYC_FDS_KIND_COUNT = 3,
};

// The caller's choice, copied into the disk record at import.
struct CycFdsProfile {
    uint32_t kind;         // CYC_FDS_KIND_*
    uint32_t crc_mode;     // 0 computed, 1 fixed bytes 0x4D 0x62
    uint32_t write_at;     // 0 at the head, 1 two bytes behind it
    uint8_t crc_check;     // report CRC errors under every kind
    uint8_t write_protect; // the disk is write-protected
    uint8_t qd_layout;     // 65,536-byte sides with their own CRCs
    uint8_t reserved;
    int32_t boot_side; // side inserted at load; -1 none
};

// Constant behaviour switches of one kind.
struct CycFdsProfileRow {
    uint32_t byte_period;         // CPU cycles between two bytes under the head, less one
    uint32_t rewind_delay;        // CPU cycles from the start of a pass to the first byte, less one
    uint8_t end_irq;              // the end of the side raises the disk IRQ
    uint8_t status_open_bus_mask; // $4030 bits taken from the open bus
    uint8_t status_mirroring;     // $4030 bit 3: horizontal mirroring
    uint8_t status_end_of_head;   // $4030 bit 6: the head reached the end
    uint8_t standard_crc;         // byte-wise CRC; gaps and writes clear the CRC error
    uint8_t battery_bit;          // $4033 bit 7 follows $4025 bit 1
    uint8_t reserved[2];
};

extern const CycFdsProfileRow cyc_fds_profile_rows[CYC_FDS_KIND_COUNT];

// Every field 0: kind mesen, computed CRCs, writes at the head, no CRC check,
// not protected, 65,500-byte layout, side 0 inserted.
void cyc_fds_profile_init(CycFdsProfile *profile);

// Side names: "1A" 0, "1B" 1 ... "9B" 17 (a digit 1-9 and A or B, any case),
// a lone "A" 0 or "B" 1, or a whole decimal number below 256; -1 otherwise.
int32_t cyc_fds_parse_side(const char *text);

// ---------------------------------------------------------------------------
// Disk images

enum : uint32_t {
    CYC_FDS_FORM_HEADER = 1,   // "FDS\x1a" header, 65,500-byte sides
    CYC_FDS_FORM_RAW = 2,      // headerless 65,500-byte sides
    CYC_FDS_FORM_QD = 3,       // 65,536-byte sides carrying their block CRCs
    CYC_FDS_SIDE_SIZE = 65500, // side bytes of forms 1 and 2
    CYC_FDS_QD_SIDE_SIZE = 65536,
};

enum : int32_t {
    CYC_FDS_IMAGE_OK = 0,
    CYC_FDS_IMAGE_NO_DATA = 1, // null, empty or unrecognised
    CYC_FDS_IMAGE_NO_SIDE = 2, // not one whole side
};

enum : uint32_t {
    CYC_FDS_SIZE_SHORT = 1u << 0, // the file ends before its last side
    CYC_FDS_SIZE_LONG = 1u << 1,  // bytes after the last side
};

// What the classifier finds in an image buffer.
struct CycFdsImageLayout {
    const uint8_t *data;
    uint64_t size;
    uint64_t base;      // offset of side 0: 16 or 0
    uint32_t side_size; // 65,500 or 65,536
    uint32_t side_count;
    uint32_t form;     // CYC_FDS_FORM_*
    uint32_t mismatch; // CYC_FDS_SIZE_*
    int32_t status;    // CYC_FDS_IMAGE_*
};
// The runner's name for the same record.
typedef CycFdsImageLayout CycFdsImageInfo;

// Block CRC-16 (reflected 0x8408, bit by bit, register starting at 0x8408,
// no final inversion).
uint16_t cyc_fds_block_crc(const uint8_t *bytes, size_t size);

// Classifies an image buffer; forced_form 3 takes the 65,536-byte layout.
// A pure function of the buffer. 1 when at least one side was found.
int cyc_fds_image_classify(const uint8_t *bytes, size_t size, uint32_t forced_form, CycFdsImageLayout *out);

// The drive stream of one side. structured: kinds mesen2 and hardware;
// fixed_crc: CRC mode mesen. Returns the stream length; writes only the
// bytes below buffer_size (none with a null buffer).
uint32_t cyc_fds_side_stream_build(const CycFdsImageLayout *layout, uint32_t side, int structured, int fixed_crc,
                                   uint8_t *buffer, size_t buffer_size);
uint32_t cyc_fds_side_stream_from_image(const CycFdsImageLayout *layout, uint32_t side, int structured, int fixed_crc,
                                        uint8_t *buffer, size_t buffer_size);

// Replaces the disk record with the image's sides: 1 done, 0 refused (the
// previous disk stays whole).
int cyc_fds_image_import(const uint8_t *bytes, size_t size, const CycFdsProfile *profile);

// Turns the cartridge into the RAM Adapter with the 8 KB BIOS and the
// image's sides, and powers the board on. Null profile: the defaults. The
// caller keeps both buffers. 1 loaded, 0 refused (nothing changed).
int cyc_fds_load(const uint8_t *bios, size_t bios_size, const uint8_t *image, size_t image_size,
                 const CycFdsProfile *profile);

// 1 when the file at path is a disk image; 0 for a cartridge image, a file
// that is not a regular file or cannot be read, or a null or empty path.
// Reads only the bytes the rules need.
int cyc_image_is_disk(const char *path);

// ---------------------------------------------------------------------------
// The RAM Adapter BIOS: its sidecar, the check of one file and the search

enum : uint32_t {
    CYC_FDS_BIOS_SIZE = 8192,
    // Published CRC-32 of the standard RAM Adapter BIOS dump: the expected
    // CRC when no sidecar names one.
    CYC_FDS_BIOS_STANDARD_CRC = 0x5E607DCFu,
};

enum : int32_t {
    CYC_FDS_BIOS_OK = 0,
    CYC_FDS_BIOS_CANNOT_READ = 1, // no path, not a regular file, or unreadable
    CYC_FDS_BIOS_NOT_BIOS = 2,    // wrong size or CRC-32
};

// The keys of the sidecar beside a BIOS ("<name>.toml").
struct CycFdsBiosSidecar {
    uint32_t crc32;
    uint32_t size;
    uint32_t hle_id_check;
    uint32_t hle_id_pointer;
    uint8_t has_crc32;
    uint8_t has_size;
    uint8_t has_hle_id_check;
    uint8_t has_hle_id_pointer;
};

// The result of one BIOS check. data (the 8,192 bytes) is set only for an OK
// check asked to keep them; the caller then frees it.
struct CycFdsBiosCheck {
    int32_t status; // CYC_FDS_BIOS_*
    char path[1024];
    char source[32]; // label of where the path came from; empty for a direct check
    uint64_t file_size;
    uint32_t crc; // CRC-32 of the whole file
    uint32_t expected_crc;
    uint32_t expected_size;
    uint8_t *data;
    char message[160];
};

// Where the BIOS may come from, in the search order. Null or empty: not given.
struct CycFdsBiosSources {
    const char *cli_path;    // --fds-bios
    const char *config_path; // config.ini [FDS] Bios
    const char *build_path;  // game.toml [fds] bios
    uint32_t given_crc;      // 0: the sidecar's, else the built-in value
};

// The sidecar's name for a BIOS path: the extension (after the last '.' past
// the last separator) replaced by ".toml", or ".toml" appended. 0 when it
// does not fit.
int cyc_fds_bios_sidecar_path(const char *bios_path, char *out, size_t out_size);
// 1 when a sidecar was read (keys it lacks stay 0 with has_* 0); 0 when there
// is none or it is not a regular file.
int cyc_fds_bios_sidecar_read(const char *bios_path, CycFdsBiosSidecar *out);
// The expected CRC-32: the sidecar's, else CYC_FDS_BIOS_STANDARD_CRC. The
// size is written only when the sidecar has the key.
uint32_t cyc_fds_bios_meta_read(const char *bios_path, uint32_t *expected_size);
// The given CRC when non-zero, else the sidecar's; the size starts at 8,192.
uint32_t cyc_fds_bios_expected(const char *bios_path, uint32_t given_crc, uint32_t *expected_size);
// Checks one file, streaming it (any size, never held whole). Returns status.
int32_t cyc_fds_bios_check_file(const char *path, uint32_t given_crc, int keep_data, CycFdsBiosCheck *out);
// Tries the sources in order and checks the first readable one. Returns status.
int32_t cyc_fds_bios_find(const CycFdsBiosSources *sources, int keep_data, CycFdsBiosCheck *out);

// ---------------------------------------------------------------------------
// The disk record

struct CycFdsSide {
    uint8_t *data; // live stream, changed by disk writes
    uint32_t length;
    uint32_t untouched_length;
    uint8_t *untouched; // the stream as built at import
};

// The one loaded disk, copied whole by the snapshot chunk (112 bytes).
struct CycFdsDisk {
    uint32_t kind;
    uint32_t crc_mode;
    uint32_t write_at;
    uint8_t crc_check;
    uint8_t write_protect;
    uint8_t qd_layout;
    uint8_t reserved0;
    int32_t boot_side;
    uint8_t reserved1[4];
    CycFdsSide *sides; // owned
    uint32_t side_count;
    int32_t current_side; // -1 when the drive is empty
    uint8_t image_has_crc;
    uint8_t reserved2[7];
    uint64_t content_hash;
    uint32_t disk_writes; // bytes changed by disk writes since load
    uint8_t reserved3[4];
    uint64_t generation; // change counter of the disk contents
    uint8_t run_open;
    uint8_t reserved4[3];
    int32_t run_side;
    uint32_t run_from;
    uint32_t run_stored;
    uint32_t run_changed;
    uint32_t block_state;
    uint32_t block_mark;
    int32_t block_crc_count;
    uint32_t block_code;
    uint8_t reserved5[4];
};
static_assert(sizeof(CycFdsDisk) == 112);
static_assert(offsetof(CycFdsDisk, boot_side) == 16);
static_assert(offsetof(CycFdsDisk, sides) == 24);
static_assert(offsetof(CycFdsDisk, side_count) == 32);
static_assert(offsetof(CycFdsDisk, current_side) == 36);
static_assert(offsetof(CycFdsDisk, image_has_crc) == 40);
static_assert(offsetof(CycFdsDisk, content_hash) == 48);
static_assert(offsetof(CycFdsDisk, disk_writes) == 56);
static_assert(offsetof(CycFdsDisk, generation) == 64);
static_assert(offsetof(CycFdsDisk, run_open) == 72);
static_assert(offsetof(CycFdsDisk, run_side) == 76);
static_assert(offsetof(CycFdsDisk, block_state) == 92);
static_assert(offsetof(CycFdsDisk, block_code) == 104);

extern CycFdsDisk cyc_fds_disk;

// ---------------------------------------------------------------------------
// RAM Adapter registers, drive and sound state: 218 bytes inside CycCart,
// then 2 reserved bytes. The bytes are part of the "CART" state section.

struct CycFdsRegs {
    uint16_t irq_reload; // $4020 / $4021
    uint16_t irq_counter;
    uint8_t irq_enabled;
    uint8_t irq_repeat;       // $4022 bit 0
    uint8_t disk_regs;        // $4023 bit 0
    uint8_t sound_regs;       // $4023 bit 1
    uint8_t write_data;       // $4024
    uint8_t ctrl;             // last $4025
    uint8_t motor;            // $4025 bit 0
    uint8_t transfer_reset;   // $4025 bit 1
    uint8_t read_mode;        // $4025 bit 2: 1 read, 0 write
    uint8_t crc_control;      // $4025 bit 4
    uint8_t transfer_enable;  // $4025 bit 6
    uint8_t disk_irq_enabled; // $4025 bit 7
    uint8_t ext_out;          // $4026
    uint8_t timer_irq;
    uint8_t disk_irq;
    uint8_t transfer;  // $4030 bit 1
    uint8_t read_data; // $4031
    uint8_t bad_crc;
    uint8_t end_of_head; // the head must rewind before the next pass
    uint8_t gap_ended;
    uint8_t scanning;
    uint8_t prev_crc_control;
    uint8_t at_end;
    uint8_t reserved0;
    uint16_t crc;
    uint8_t reserved1[2];
    uint32_t delay; // CPU cycles until the next byte
    uint32_t position;

    // Sound unit.
    uint8_t wave[64];
    uint8_t wave_write; // $4089 bit 7
    uint8_t regs[11];   // last values written to $4080-$408A
    uint8_t vol_speed;
    uint8_t vol_gain;
    uint8_t vol_off;
    uint8_t vol_inc;
    uint8_t mod_speed;
    uint8_t mod_gain;
    uint8_t mod_off;
    uint8_t mod_inc;
    uint16_t wave_freq;
    uint16_t mod_freq;
    int32_t vol_timer; // below 0: holds at -1 until a write reloads it
    int32_t mod_timer;
    uint8_t master_speed;
    uint8_t env_disabled; // $4083 bit 6
    uint8_t halt;         // $4083 bit 7
    uint8_t master_vol;
    int8_t mod_counter; // -64..63
    uint8_t mod_disabled;
    uint8_t mod_pos;
    uint8_t mod_table[64];
    uint8_t reserved2;
    uint16_t mod_acc;
    uint16_t wave_acc;
    int32_t mod_out;
    uint8_t wave_pos;
    uint8_t out;
    uint8_t reserved_tail[2]; // cleared with the block
};
static_assert(sizeof(CycFdsRegs) == 220);
static_assert(offsetof(CycFdsRegs, irq_counter) == 2);
static_assert(offsetof(CycFdsRegs, irq_enabled) == 4);
static_assert(offsetof(CycFdsRegs, disk_regs) == 6);
static_assert(offsetof(CycFdsRegs, write_data) == 8);
static_assert(offsetof(CycFdsRegs, motor) == 10);
static_assert(offsetof(CycFdsRegs, crc_control) == 13);
static_assert(offsetof(CycFdsRegs, disk_irq_enabled) == 15);
static_assert(offsetof(CycFdsRegs, ext_out) == 16);
static_assert(offsetof(CycFdsRegs, read_data) == 20);
static_assert(offsetof(CycFdsRegs, at_end) == 26);
static_assert(offsetof(CycFdsRegs, crc) == 28);
static_assert(offsetof(CycFdsRegs, delay) == 32);
static_assert(offsetof(CycFdsRegs, position) == 36);
static_assert(offsetof(CycFdsRegs, wave) == 40);
static_assert(offsetof(CycFdsRegs, wave_write) == 104);
static_assert(offsetof(CycFdsRegs, regs) == 105);
static_assert(offsetof(CycFdsRegs, vol_speed) == 116);
static_assert(offsetof(CycFdsRegs, vol_inc) == 119);
static_assert(offsetof(CycFdsRegs, mod_speed) == 120);
static_assert(offsetof(CycFdsRegs, mod_inc) == 123);
static_assert(offsetof(CycFdsRegs, wave_freq) == 124);
static_assert(offsetof(CycFdsRegs, mod_freq) == 126);
static_assert(offsetof(CycFdsRegs, vol_timer) == 128);
static_assert(offsetof(CycFdsRegs, mod_timer) == 132);
static_assert(offsetof(CycFdsRegs, master_speed) == 136);
static_assert(offsetof(CycFdsRegs, env_disabled) == 137);
static_assert(offsetof(CycFdsRegs, halt) == 138);
static_assert(offsetof(CycFdsRegs, master_vol) == 139);
static_assert(offsetof(CycFdsRegs, mod_counter) == 140);
static_assert(offsetof(CycFdsRegs, mod_disabled) == 141);
static_assert(offsetof(CycFdsRegs, mod_pos) == 142);
static_assert(offsetof(CycFdsRegs, mod_table) == 143);
static_assert(offsetof(CycFdsRegs, mod_acc) == 208);
static_assert(offsetof(CycFdsRegs, wave_acc) == 210);
static_assert(offsetof(CycFdsRegs, mod_out) == 212);
static_assert(offsetof(CycFdsRegs, wave_pos) == 216);
static_assert(offsetof(CycFdsRegs, out) == 217);
static_assert(offsetof(CycFdsRegs, reserved_tail) == 218);

enum : uint32_t { CYC_FDS_REGS_BYTES = 218 };

// Byte-event flags of fds.byte.
enum : uint16_t {
    CYC_FDS_BYTE_WRITE = 1u << 0,
    CYC_FDS_BYTE_MARK = 1u << 1,
    CYC_FDS_BYTE_TRANSFER = 1u << 2,
    CYC_FDS_BYTE_IRQ = 1u << 3,
    CYC_FDS_BYTE_CRC = 1u << 4,
    CYC_FDS_BYTE_STORED = 1u << 5,
};

// ---------------------------------------------------------------------------
// Side table, eject and insert (callable at any time)

bool cyc_fds_is_disk_system(void);
uint32_t cyc_fds_side_count(void);
int32_t cyc_fds_current_side(void);
// The live stream of a side; null (length untouched) for a side at or above
// the count.
const uint8_t *cyc_fds_side_data(uint32_t side, uint32_t *length);
const uint8_t *cyc_fds_side_untouched(uint32_t side, uint32_t *length);
uint32_t cyc_fds_bytes_changed(void);
uint64_t cyc_fds_disk_generation(void);
bool cyc_fds_motor_running(void);
bool cyc_fds_write_pending(void);
// Refused (0) for a bad side, null or empty bytes, or the side spinning in
// the drive.
int cyc_fds_side_replace(uint32_t side, const uint8_t *bytes, uint32_t length);
int cyc_fds_eject(void);
int cyc_fds_insert_side(uint32_t side);
int cyc_fds_eject_for_swap(uint8_t tag);
int cyc_fds_insert_for_swap(uint32_t side, uint8_t tag);

// Disk hook: called with ('E', 0) after a host eject and ('I', side) after a
// host insert; null by default.
typedef void (*CycFdsDiskHook)(char kind, uint32_t side);
extern CycFdsDiskHook cyc_fds_disk_hook;

// ---------------------------------------------------------------------------
// Board entry points

// Bank set-up of board 20: $8000-$DFFF disk RAM, $E000-$FFFF the BIOS.
void cyc_fds_bank_setup(void);
int cyc_fds_power_on(void);
void cyc_fds_write_register(uint16_t addr, uint8_t value);
// value holds the open bus on entry; 1 when the adapter drove the bus.
int cyc_fds_read_register(uint16_t addr, uint8_t *value);
int cyc_fds_irq_pending(void);
void cyc_fds_drive_cycle(void);
void cyc_fds_disk_write_byte(uint32_t position, uint8_t value, uint16_t *flags);

// ---------------------------------------------------------------------------
// Sound unit

void cyc_fds_sound_profile(uint32_t kind);
void cyc_fds_sound_reset(void);
void cyc_fds_sound_step(void);
void cyc_fds_sound_write(uint16_t addr, uint8_t value);
int cyc_fds_sound_read(uint16_t addr, uint8_t *value);
double cyc_fds_sound_sample(void);
void cyc_fds_audio_event_flush(void);
enum : uint32_t { CYC_FDS_SOUND_VIEW_SIZE = 171 };
uint32_t cyc_fds_sound_view(uint8_t *out);
void cyc_fds_sound_dump_text(FILE *file);

// ---------------------------------------------------------------------------
// Hashes, dump lines and the snapshot chunk

uint64_t cyc_fds_state_hash(uint64_t h);
uint64_t cyc_fds_hash_mix(uint64_t h);
void cyc_fds_dump_text(FILE *file);
size_t cyc_fds_drive_state_size(void);
void cyc_fds_drive_state_save(uint8_t *out);
void cyc_fds_drive_state_load(const uint8_t *bytes);

// ---------------------------------------------------------------------------
// The media section of save states ("FDSM"): the disk's identity, its
// bookkeeping and every side's live stream.

enum : uint32_t { CYC_FDSM_HEADER = 96 };
// Bytes needed; writes the section only when size is at least that.
size_t cyc_fds_media_state_save(uint8_t *out, size_t size);
// 1 when the section fits the loaded disk (and, with apply, was applied).
// Applying allocates every changed side first: a refusal changes nothing.
int cyc_fds_media_state_load(const uint8_t *bytes, size_t size, int apply);
// Test seam: when not 0, the allocation of that number (1 the first) in the
// next apply fails.
extern int cyc_fds_media_alloc_fail;

// ---------------------------------------------------------------------------
// The BIOS-call assists' record ("FDSH" of save states, 80 bytes).

struct CycFdsHle {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint16_t id_check; // address of the disk-ID check's first instruction; 0 none
    uint8_t id_pointer;
    uint8_t reserved0[3];
    uint64_t anchor_cycle;
    uint8_t anchor_armed;
    uint8_t activity;
    uint8_t reserved1[2];
    uint32_t status_reads;
    uint8_t rewinding;
    uint8_t reserved2[3];
    int32_t hold;
    uint8_t fast_active;
    uint8_t span_open;
    uint8_t reserved3[2];
    uint32_t span_first;
    uint32_t span_last;
    uint32_t span_frames;
    uint32_t quiet_frames;
    uint32_t spans;
    uint32_t id_requests;
    uint8_t swap_step;
    uint8_t swap_countdown;
    uint8_t swap_target;
    uint8_t wait_armed;
    uint8_t wait_round;
    uint8_t host_swapped;
    uint8_t put_back;
    uint8_t reserved4;
    uint16_t poll_frames;
    uint16_t poll_gap;
    uint32_t auto_swaps;
    uint32_t disk_bumps;
};
static_assert(sizeof(CycFdsHle) == 80);
static_assert(offsetof(CycFdsHle, anchor_cycle) == 8);
static_assert(offsetof(CycFdsHle, status_reads) == 20);
static_assert(offsetof(CycFdsHle, hold) == 28);
static_assert(offsetof(CycFdsHle, span_first) == 36);
static_assert(offsetof(CycFdsHle, id_requests) == 56);
static_assert(offsetof(CycFdsHle, swap_step) == 60);
static_assert(offsetof(CycFdsHle, poll_frames) == 68);
static_assert(offsetof(CycFdsHle, auto_swaps) == 72);

enum : uint32_t {
    CYC_FDS_HLE_STATE_SIZE = 80,
    CYC_FDS_HLE_CONFIG_BYTES = 6, // the enables and the anchor: this run's options
};
extern CycFdsHle cyc_fds_hle;
// The record and its size, for the FDSH section and the machine snapshot.
CycFdsHle *cyc_fds_hle_state_chunk(size_t *size);

// What the settings apply.
struct CycFdsHleConfig {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint16_t id_check;
    uint8_t id_pointer;
};

// The counters for reports.
struct CycFdsHleStatus {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint8_t anchor_known;
    uint8_t fast_active;
    int16_t pending_target; // side of a swap under way, else -1
    uint32_t auto_swaps;
    uint32_t disk_bumps;
    uint32_t spans; // closed spans, plus one while a span is open
    uint32_t id_requests;
};

// From the drive and the board: every CPU read the board observes, $4032
// reads, disk activity ($4031 reads, $4024 writes, bytes while the transfer
// is not held in reset), the head's rewind and ready, host ejects and
// inserts, power-on.
void cyc_fds_hle_bios_call(uint16_t address);
void cyc_fds_hle_count_status_read(void);
void cyc_fds_hle_mark_activity(void);
void cyc_fds_hle_note_rewind(void);
void cyc_fds_hle_note_ready(void);
void cyc_fds_hle_cancel_request(void);
void cyc_fds_hle_reset(void);
// The drive's state hash ends with this; unchanged while auto-swap is off.
uint64_t cyc_fds_hle_hash(uint64_t h);
// After every frame of a disk program.
void cyc_fds_hle_frame(void);
void cyc_fds_hle_apply(const CycFdsHleConfig *config);
void cyc_fds_hle_status(CycFdsHleStatus *out);
// 1 while the current frame belongs to a load span.
int cyc_fds_hle_fast_active(void);
// 1 while fast load is on and a span runs: the window runs the next frames
// as in fast-forward.
int cyc_fds_hle_fast_forward(void);
// The machine's frame period in seconds, for the window's pacing.
double cyc_host_frame_seconds(void);

// The side's disk-info block: 1 when its stream starts (after leading
// zeros) with the mark 0x80 and block code 1 and holds 57 bytes from the
// mark; block is then the offset of the block code.
int cyc_fds_disk_info_offset(uint32_t side, uint32_t *block);
// Sides with a readable disk-info block.
uint32_t cyc_fds_readable_sides(void);

// The BIOS's disk-ID check as found after loading. configured: the BIOS is
// the standard one or its sidecar names an anchor; anchor_valid: the bytes
// at the anchor are as expected (id_check is 0 otherwise).
struct CycFdsHleAnchor {
    uint16_t id_check;
    uint8_t id_pointer;
    uint8_t anchor_valid;
    uint8_t configured;
};
// The standard BIOS (by CRC-32) has its anchor at $E445; any other names
// hle_id_check and hle_id_pointer in its sidecar. Reads the loaded BIOS
// through the side-effect-free peek. 1 when an anchor is valid.
int cyc_fds_hle_find_anchor(uint32_t bios_crc, const char *bios_path, CycFdsHleAnchor *out);

// ---------------------------------------------------------------------------
// The assists' settings: layers, resolution, status line and report.

enum : uint32_t {
    CYC_FDS_HLE_AUTO_SWAP = 0,
    CYC_FDS_HLE_FAST_LOAD = 1,
    CYC_FDS_HLE_OPTIONS = 2,
};

// Layers in rising precedence.
enum : uint32_t {
    CYC_FDS_HLE_LAYER_GAME_TOML = 0,
    CYC_FDS_HLE_LAYER_SETTINGS = 1,
    CYC_FDS_HLE_LAYER_ENV = 2,
    CYC_FDS_HLE_LAYER_CLI = 3,
    CYC_FDS_HLE_LAYER_TOGGLE = 4,
    CYC_FDS_HLE_LAYER_COUNT = 5,
};

// Per layer one byte per option: 0 off, 1 on, 0x80 and above unset.
struct CycFdsHleLayers {
    uint8_t layer[CYC_FDS_HLE_LAYER_COUNT][CYC_FDS_HLE_OPTIONS];
};

struct CycFdsHleResolved {
    uint8_t auto_swap_on;
    uint8_t fast_load_on;
    uint8_t auto_swap_refused;
    uint8_t fast_load_refused;
    const char *auto_swap_reason; // null unless refused
    const char *fast_load_reason;
    const char *auto_swap_source; // "default", "game.toml", "settings", "env", "cli" or "toggle"
    const char *fast_load_source;
    uint8_t auto_swap_available; // a disk program with a known anchor
};

// The two setting rows shared with the window's settings and the menu.
struct CycFdsHleOption {
    const char *word;  // "auto-swap"
    const char *key;   // "AutoSwap"
    const char *label; // "Auto disk swap"
    const char *help;
};
extern const CycFdsHleOption cyc_fds_hle_options[CYC_FDS_HLE_OPTIONS];

// What resolution needs to know of the loaded program.
struct CycFdsHleProgram {
    uint8_t disk_program;
    uint32_t side_count;
    uint32_t readable_sides;
    CycFdsHleAnchor anchor;
};
void cyc_fds_hle_set_program(const CycFdsHleProgram *program);

// 1 when the word equals the name: capitals compare as lower case and '_'
// in the word as '-'.
int cyc_word_equal(const char *word, size_t length, const char *name);
// Words separated by blanks, tabs, '+' and ',': off, none, on, all,
// auto-swap, no-auto-swap, fast-load, no-fast-load. 0 with the offset of
// the first unknown word (the layer keeps the words before it).
int cyc_fds_hle_parse_words(const char *text, uint8_t layer[CYC_FDS_HLE_OPTIONS], size_t *error_at);
// The build's game.toml words, KORVANE_FDS_HLE and --fds-hle into their
// layers (each unset first; null: none). 0 with the refusal text after an
// unknown word.
int cyc_fds_hle_parse_sources(const char *build_words, const char *env_words, const char *cli_words, char *message,
                              size_t size);
// Every layer unset.
void cyc_fds_hle_layers_reset(void);
CycFdsHleLayers *cyc_fds_hle_layers(void);
// Resolves the layers, applies the result, writes the status line and, when
// a layer is set, prints the "fds hle:" line.
void cyc_fds_hle_resolve(void);
// The settings layer: unset for a value with bit 7 set, else on for
// non-zero; resolves and flushes standard output.
void cyc_fds_hle_set_setting(uint32_t option, uint8_t value);
// The toggle layer turns the option's resolved state over; returns the
// status line.
const char *cyc_fds_hle_toggle(uint32_t option);
const CycFdsHleResolved *cyc_fds_hle_resolved(void);
// "HLE SWAP FAST", "HLE OFF (NO SWAP)", ...
const char *cyc_fds_hle_status_line(void);
// Counts every resolution (a replay starts a new segment when it changes).
uint32_t cyc_fds_hle_resolution_count(void);

// ---------------------------------------------------------------------------
// Disk saves: the changed sides in a "KVFDSAV\x1a" file beside the program's
// saves, written atomically; the image itself is never written.

// The loaded image's identity over its side area (count x side size bytes
// from the base, bytes past the end of the file counted as zeros).
struct CycDiskImageIdentity {
    uint32_t crc32;
    uint32_t total;  // side area size in bytes
    uint64_t fnv64;  // FNV-1a 64
    uint32_t layout; // side count (low 16 bits), side size (high 16 bits)
};
void cyc_fds_image_identity(const CycFdsImageLayout *layout, CycDiskImageIdentity *out);

enum : uint32_t {
    CYC_DISK_SAVE_HEADER = 40,
    CYC_DISK_SAVE_RECORD = 12,
    CYC_DISK_SAVE_TRAILER = 4,
    CYC_DISK_SAVE_MAX_SIDE = 1u << 20,
};

// Why a disk-save file is refused.
enum : int32_t {
    CYC_DISK_SAVE_VALID = 0,
    CYC_DISK_SAVE_CORRUPT = 1,     // "corrupt or truncated"
    CYC_DISK_SAVE_NEWER = 2,       // "written by a newer version"
    CYC_DISK_SAVE_OTHER_IMAGE = 3, // "made for a different disk image"
};
const char *cyc_disk_save_refusal_text(int32_t status);
// The largest valid file for an image of this many sides.
uint64_t cyc_disk_save_size_limit(uint32_t side_count);
// Checks a whole file against the image identity; the record count on
// success. Returns CYC_DISK_SAVE_*.
int32_t cyc_disk_save_check(const uint8_t *bytes, size_t size, const CycDiskImageIdentity *identity, uint32_t *records);
// Puts the sides of a checked file back; 1 done, else 0 with the side that
// could not be replaced.
int cyc_disk_save_apply(const uint8_t *bytes, size_t size, uint32_t *failed_side);
// The file for the live disk: its size; writes only when cap is enough.
size_t cyc_disk_save_build(const CycDiskImageIdentity *identity, uint8_t *out, size_t cap, uint32_t *records);

// Reasons of a save.
enum : int {
    CYC_DISK_SAVE_IDLE = 1,
    CYC_DISK_SAVE_EJECT = 2,
    CYC_DISK_SAVE_EXIT = 3,
    CYC_DISK_SAVE_TIME_LIMIT = 4,
};
enum : uint32_t {
    CYC_DISK_SAVE_IDLE_FRAMES = 60,
    CYC_DISK_SAVE_LIMIT_FRAMES = 3600,
};

// What the runner hands the save service after loading a disk. The strings
// are copied; the image bytes stay the caller's for the whole run.
struct CycDiskSaveSetup {
    const char *save_path;   // null: no disk-save file
    const char *export_path; // --fds-export-ips, or null
    const uint8_t *image;
    size_t image_size;
    CycFdsImageLayout layout; // the image's classification
    CycDiskImageIdentity identity;
};
// 1 taken; 0 when a path does not fit.
int cyc_disk_save_setup(const CycDiskSaveSetup *setup);
const char *cyc_disk_save_path(void);
void cyc_disk_save_set_status(const char *text);
// The disk's current generation counts as saved.
void cyc_disk_save_mark_saved(void);
// The load event of a disk save (kind 0) or a Mesen import (kind 1), logged
// by cyc_disk_save_log_load after power-on.
void cyc_disk_save_note_load(uint16_t kind, uint32_t sides, uint32_t bytes);
void cyc_disk_save_log_load(void);

// Saves the changed sides (and exports the IPS patch when asked): 1 when
// nothing needed saving or all was written, 0 on a failure.
int cyc_fds_disk_save(int reason);
// The save policy after every frame: after 60 idle frames, at the
// 3,600-frame limit, with frame as the stamp of messages.
void cyc_disk_autosave_tick(int64_t frame);
// Saves now with reason 2 (RAM Adapter only; 1 otherwise).
int cyc_disk_save_now(void);
// "NO SAVE YET", "SAVE LOADED", "UNSAVED", "SAVED F%ld", ...
const char *cyc_disk_save_status(void);
uint32_t cyc_disk_saves_written(void);
uint32_t cyc_disk_saves_failed(void);

// ---------------------------------------------------------------------------
// IPS patches

// 1 when the patch is valid (and, with a target, applied). A null target
// only computes the result size.
int cyc_ips_apply(const uint8_t *patch, size_t patch_size, const uint8_t *source, size_t source_size, uint8_t *target,
                  size_t target_size, size_t *out_size);
// The size a target needs (records may reach past a truncation); 0 for an
// invalid patch.
size_t cyc_ips_full_size(const uint8_t *patch, size_t patch_size, size_t source_size);
// The patch that turns source into changed (both size bytes, at most 2^24):
// its size; writes only when cap is enough.
size_t cyc_ips_diff(const uint8_t *source, const uint8_t *changed, size_t size, uint8_t *out, size_t cap);
// The image in Mesen 0.9.9's layout rebuilt from the live side streams, the
// size of the loaded image; cut is set when a side's blocks did not fit.
// Null when the image is not of the header or raw form, or out of memory.
uint8_t *cyc_fds_raw_image_rebuild(const CycFdsImageLayout *layout, size_t *size, int *cut);
