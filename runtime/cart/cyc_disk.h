// The disk-action model's presses, choices and notice, the drive's
// operations and glue of the one model, and the scheduled disk events.
// The model's record and its save-state section are in cyc_cart.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cyc_cart.h"

// What a press or a choice did (the names are printed).
enum CycDiskAction : int32_t {
    CYC_DISK_NONE = 0,
    CYC_DISK_PEEK = 1,
    CYC_DISK_SWAP = 2,
    CYC_DISK_NEXT_SIDE = 3,
    CYC_DISK_INSERT = 4,
};
const char *cyc_disk_action_name(CycDiskAction action);

// The drive as the notice shows it.
struct CycDiskStatus {
    uint8_t show;
    uint8_t target_set;
    uint8_t waiting;
    int32_t current; // -1 empty
    int32_t target;
    int32_t next; // the side a further press would aim at; -1 without sides
    uint32_t side_count;
    uint8_t motor;
    const char *save_text; // null when empty
};

CycDiskAction cyc_disk_swapper_press(CycDiskSwapper *model, uint64_t now_ms, int64_t frame);
CycDiskAction cyc_disk_swapper_choose(CycDiskSwapper *model, uint64_t now_ms, int64_t frame, int32_t side);
void cyc_disk_swapper_cancel(CycDiskSwapper *model);
// Once per frame before it runs: 1 when it ejected or inserted.
int cyc_disk_swapper_update(CycDiskSwapper *model, uint64_t now_ms, int64_t frame);
// Fills the status; returns its show flag.
int cyc_disk_swapper_status(const CycDiskSwapper *model, uint64_t now_ms, CycDiskStatus *out);
// "DISK %d SIDE %c", or "NO DISK" below side 0.
void cyc_disk_side_label(char *buffer, size_t size, int32_t side);
// The notice's title and body; key names the disk shortcut ("DISK" when
// null or empty).
void cyc_disk_overlay_text(const CycDiskStatus *status, const char *key, char *title, size_t title_size, char *body,
                           size_t body_size);

// The drive's operations of the one model.
int32_t cyc_disk_ops_current_side(void *user);
uint32_t cyc_disk_ops_side_count(void *user);
bool cyc_disk_ops_eject(void *user);
bool cyc_disk_ops_insert(void *user, int32_t side);
bool cyc_disk_ops_motor_on(void *user);
bool cyc_disk_ops_write_pending(void *user);
const char *cyc_disk_ops_save_text(void *user);

// The model of the run over the drive, for the window, the menu, the QA
// server and scripted events; each prints its "[cyc disk]" lines.
CycDiskAction cyc_disk_press(uint64_t now_ms, int64_t frame);
// Non-zero: accepted.
CycDiskAction cyc_disk_choose_side(uint64_t now_ms, int64_t frame, int32_t side);
// Only while the board is the RAM Adapter.
int cyc_disk_swapper_tick(uint64_t now_ms, int64_t frame);
// Immediate eject and insert; an eject saves the disk.
int cyc_disk_eject(int64_t frame);
int cyc_disk_insert(int64_t frame, int32_t side);
// Sets the host's last side when the side exists; returns the side count.
uint32_t cyc_disk_set_last_side(int32_t side);

// One scheduled event: 'E' eject, 'I' insert, 'S' select, 'A' action.
struct CycDiskEvent {
    int64_t frame;
    char kind;
    int32_t side; // -1 none
};
// word: eject, insert, select, action (or DISK_EJECT, ...); argument: a
// side or null. 1 added in frame order, 0 refused.
int cyc_disk_event_add(int64_t frame, const char *word, const char *argument);
// Runs every event due at frame f.
void cyc_disk_events_run(int64_t frame);
// Skips the events before frame (after a state load).
void cyc_disk_events_skip_to(int64_t frame);
size_t cyc_disk_event_count(void);
// The list, in run order.
const CycDiskEvent *cyc_disk_events(void);
void cyc_disk_events_clear(void);
