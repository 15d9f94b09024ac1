// The disk-action model: one disk button, menu choices, QA commands and
// scheduled events turned into ejects and inserts of the drive, with the
// drive's short on-screen report. A press first only shows the drive; a
// second press within the window ejects and aims at the next side, further
// presses step the aim, and the aimed side goes in 30 frames after the last
// press. An eject waits while a disk write is still under way. The "HOST"
// save-state section carries the model's timing and the host's last side
// across save states, for cartridges and disks alike.
#include "cyc_disk.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu.h"

// Indexed by the numeric value of CycDiskAction, so the order must follow that enumeration.
static const char *const action_names[] = {"none", "peek", "swap", "next side", "insert"};

const char *cyc_disk_action_name(CycDiskAction action)
{
    // The unsigned cast turns a negative value into a large one, so a single comparison rejects
    // both ends.
    const unsigned a = (unsigned)action;
    return a < sizeof action_names / sizeof action_names[0] ? action_names[a] : "none";
}

// A missing callback reads as an empty drive, the same -1 that stands for no disk.
static int32_t current_side(const CycDiskSwapper *m)
{
    return m->ops.current_side ? m->ops.current_side(m->ops.user_data) : -1;
}

// Without a callback the count is 0, which makes presses and menu choices do nothing.
static uint32_t side_count(const CycDiskSwapper *m)
{
    return m->ops.side_count ? m->ops.side_count(m->ops.user_data) : 0;
}

// With no callback nothing is ever pending, so an eject goes ahead at once.
static bool write_pending(const CycDiskSwapper *m)
{
    return m->ops.write_pending && m->ops.write_pending(m->ops.user_data);
}

static bool do_eject(CycDiskSwapper *m)
{
    return m->ops.eject && m->ops.eject(m->ops.user_data);
}

static bool do_insert(CycDiskSwapper *m, int32_t side)
{
    return m->ops.insert && m->ops.insert(m->ops.user_data, side);
}

// The side in the drive goes out now, or once the disk write has ended.
static void eject_or_wait(CycDiskSwapper *m, int32_t current)
{
    // The side is remembered before the eject, because an empty drive can no longer report it.
    // When a write is pending only the flag is set, and cyc_disk_swapper_update does the eject
    // later.
    m->swaps++;
    m->last_side = current;
    if (write_pending(m))
        m->waiting = 1;
    else
        do_eject(m);
}

// Steps from the aimed side, not from the drive, and wraps: with 4 sides, an aim of 3 moves to 0.
// While an eject waits the due frame is left alone, since the update sets it when the disk really
// leaves.
static CycDiskAction advance(CycDiskSwapper *m, int64_t frame, uint32_t count)
{
    m->target = (int32_t)(((uint32_t)m->target + 1) % count);
    if (!m->waiting)
        m->insert_due = frame + m->insert_delay;
    return CYC_DISK_NEXT_SIDE;
}

// Aims one past the side in the drive, or past the last known side when the drive is empty; with
// neither known it starts at side 0. A single-sided set gives (0 + 1) % 1 = 0, so the same side
// goes out and back in.
static CycDiskAction swap(CycDiskSwapper *m, int64_t frame, uint32_t count)
{
    const int32_t current = current_side(m);
    const int32_t base = current >= 0 ? current : m->last_side;
    m->target = base < 0 ? 0 : (int32_t)(((uint32_t)base + 1) % count);
    m->insert_due = frame + m->insert_delay;
    // An empty drive has nothing to eject, so the scheduled insert is the whole action.
    if (current < 0)
        return CYC_DISK_INSERT;
    eject_or_wait(m, current);
    return CYC_DISK_SWAP;
}

// With the default settings, a press at 0 ms only shows the drive. One at 1000 ms on frame 60
// ejects and aims at the next side, due on frame 90; another on frame 75 steps the aim and moves
// the insert to frame 105.
CycDiskAction cyc_disk_swapper_press(CycDiskSwapper *m, uint64_t now_ms, int64_t frame)
{
    const uint32_t count = side_count(m);
    if (count == 0)
        return CYC_DISK_NONE;
    m->presses++;
    const uint64_t end = now_ms + m->press_window_ms;
    // The first press only opens the display, whatever the window says. Afterwards shown stays set
    // and the window decides.
    if (!m->shown) {
        m->window_end_ms = end;
        m->peeks++;
        m->shown = 1;
        return CYC_DISK_PEEK;
    }
    // Tested against the old end before the window is extended; the other order would make every
    // press count as inside.
    const bool in_window = now_ms < m->window_end_ms;
    m->window_end_ms = end;
    // An aim already set takes further presses even when the window has run out.
    if (m->target >= 0)
        return advance(m, frame, count);
    if (in_window || m->waiting)
        return swap(m, frame, count);
    m->peeks++;
    return CYC_DISK_PEEK;
}

// A menu choice names its side, so it needs no opening press. A negative side, or one past the
// count, is refused, which also covers a system with no sides.
CycDiskAction cyc_disk_swapper_choose(CycDiskSwapper *m, uint64_t now_ms, int64_t frame, int32_t side)
{
    const uint32_t count = side_count(m);
    if (side < 0 || (uint32_t)side >= count)
        return CYC_DISK_NONE;
    m->shown = 1;
    m->window_end_ms = now_ms + m->press_window_ms;
    // A swap already under way only changes its aim; the eject is not repeated.
    if (m->target >= 0) {
        m->target = side;
        if (!m->waiting)
            m->insert_due = frame + m->insert_delay;
        return CYC_DISK_NEXT_SIDE;
    }
    const int32_t current = current_side(m);
    // Choosing the side already in the drive just opens the display.
    if (side == current)
        return CYC_DISK_PEEK;
    m->target = side;
    m->insert_due = frame + m->insert_delay;
    if (current < 0)
        return CYC_DISK_INSERT;
    eject_or_wait(m, current);
    return CYC_DISK_SWAP;
}

// Drops the aim and any waiting eject but keeps last_side, so a later press still knows where to
// go on from.
void cyc_disk_swapper_cancel(CycDiskSwapper *m)
{
    m->target = -1;
    m->waiting = 0;
}

// Meant to run regularly, as it completes what presses only schedule. Returns 1 when it has called
// for the waiting eject or has put a side in, otherwise 0.
int cyc_disk_swapper_update(CycDiskSwapper *m, uint64_t now_ms, int64_t frame)
{
    const int32_t current = current_side(m);
    if (current >= 0) {
        if (m->waiting) {
            if (write_pending(m))
                return 0;
            m->waiting = 0;
            do_eject(m);
            // The delay runs from the real eject, not from the press: a press on frame 100 whose
            // write ends on frame 140 inserts on frame 170.
            m->insert_due = frame + m->insert_delay;
            return 1;
        }
        m->last_side = current;
    } else if (m->waiting) {
        // The drive was emptied by other means while the eject waited, so only the insert is left
        // to schedule.
        m->waiting = 0;
        m->insert_due = frame + m->insert_delay;
        return 0;
    }
    if (m->target < 0 || frame < m->insert_due)
        return 0;
    const int32_t target = m->target;
    // Cleared before the insert is tried, so a refused or dropped insert is not tried again on the
    // next call.
    m->target = -1;
    // Something else put a side in meanwhile: the insert is dropped.
    if (current >= 0)
        return 0;
    if (!do_insert(m, target))
        return 0;
    m->inserts++;
    m->last_side = target;
    m->shown = 1;
    // Reopens the display to show the new side. A press within this window starts another swap at
    // once, without a first look.
    m->window_end_ms = now_ms + m->press_window_ms;
    return 1;
}

// Fills a snapshot without changing the model. save_text is the pointer that the callback
// returned, not a copy, so its lifetime is the callback's affair.
int cyc_disk_swapper_status(const CycDiskSwapper *m, uint64_t now_ms, CycDiskStatus *out)
{
    memset(out, 0, sizeof *out);
    const uint32_t count = side_count(m);
    out->current = current_side(m);
    out->target = m->target;
    out->target_set = m->target >= 0;
    out->waiting = m->waiting;
    out->side_count = count;
    out->motor = out->current >= 0 && m->ops.motor_on && m->ops.motor_on(m->ops.user_data);
    const char *text = m->ops.save_text ? m->ops.save_text(m->ops.user_data) : nullptr;
    // An empty text is turned into null, so the overlay has one test for having no save line.
    out->save_text = text && text[0] ? text : nullptr;
    if (count == 0) {
        out->next = -1;
    } else if (m->target >= 0) {
        // Works out the side by the same rule as advance and swap, so the overlay's hint agrees
        // with what the next press will do.
        out->next = (int32_t)(((uint32_t)m->target + 1) % count);
    } else {
        const int32_t base = out->current >= 0 ? out->current : m->last_side;
        out->next = base < 0 ? 0 : (int32_t)(((uint32_t)base + 1) % count);
    }
    // An aim or a waiting eject keeps the display up after the window has closed.
    out->show = count > 0 && m->shown && (now_ms < m->window_end_ms || m->target >= 0 || m->waiting);
    return out->show;
}

// Two sides make one disk: side 3 gives 3 / 2 + 1 = 2 and an odd remainder, so "DISK 2 SIDE B".
void cyc_disk_side_label(char *buffer, size_t size, int32_t side)
{
    if (!buffer || !size)
        return;
    if (side < 0)
        snprintf(buffer, size, "NO DISK");
    else
        snprintf(buffer, size, "DISK %d SIDE %c", side / 2 + 1, 'A' + (side & 1));
}

// Title and body are each optional; a null pointer or zero size skips that part. A missing key
// name falls back to "DISK".
void cyc_disk_overlay_text(const CycDiskStatus *s, const char *key, char *title, size_t title_size, char *body,
                           size_t body_size)
{
    if (!key || !key[0])
        key = "DISK";
    // The longest label, for the highest 32-bit side number, takes 22 characters and its
    // terminator, so 24 bytes hold any side.
    char current[24], target[24], next[24];
    cyc_disk_side_label(current, sizeof current, s->current);
    cyc_disk_side_label(target, sizeof target, s->target);
    cyc_disk_side_label(next, sizeof next, s->next);
    if (title && title_size) {
        // While the eject waits the old disk is still in the drive, so the title names that side
        // and the body names the one to come.
        if (s->waiting)
            snprintf(title, title_size, "%s", current);
        else if (s->target_set)
            snprintf(title, title_size, "SWAPPING TO %s", target);
        else if (s->current < 0)
            snprintf(title, title_size, "DRIVE EMPTY");
        else
            snprintf(title, title_size, "%s", current);
    }
    if (!body || !body_size)
        return;
    char text[256];
    if (s->waiting)
        snprintf(text, sizeof text, "WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO %s", target);
    else if (s->target_set)
        snprintf(text, sizeof text, "DRIVE EMPTY");
    else if (s->current >= 0)
        snprintf(text, sizeof text, "MOTOR %s", s->motor ? "ON" : "OFF");
    else
        snprintf(text, sizeof text, "NO DISK IN THE DRIVE");
    char save[128] = "";
    if (s->save_text)
        snprintf(save, sizeof save, "\nSAVE: %s", s->save_text);
    // With a single side the next side is the current one, so the hint speaks of reinserting it.
    if (s->side_count < 2 && s->current >= 0 && !s->target_set)
        snprintf(body, body_size, "%s%s\n%s AGAIN: REINSERT %s", text, save, key, next);
    else
        snprintf(body, body_size, "%s%s\n%s AGAIN: %s", text, save, key, next);
}

// Null ops leaves the callbacks zeroed, and the model then acts like a drive with no sides.
void cyc_disk_swapper_init(CycDiskSwapper *model, const CycDiskOps *ops)
{
    memset(model, 0, sizeof *model);
    if (ops)
        model->ops = *ops;
    // The window is in milliseconds and the delay in frames; 30 frames are about half a second at
    // 60 frames a second.
    model->press_window_ms = 3000;
    model->insert_delay = 30;
    // Side 0 is a real side, so the zero left by memset would count as an aim.
    model->target = -1;
    model->last_side = model->ops.current_side ? model->ops.current_side(model->ops.user_data) : -1;
}

// ---------------------------------------------------------------------------
// The drive's operations and the one model of the run

static CycDiskSwapper swapper;
static uint8_t swapper_ready;
// Kept apart from the model's own last_side: this one also follows direct and scheduled ejects and
// inserts, and a scheduled insert without a side uses it.
static int32_t host_last_side = -1;
// Stays -1 until a saved section has been applied.
static int64_t host_loaded_frame = -1;
static int64_t log_frame; // the frame stamp of "[cyc disk]" lines

static void disk_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void disk_line(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
    // Flushed on each line, so output sent to a file or pipe shows up at once.
    fflush(stdout);
}

int32_t cyc_disk_ops_current_side(void *)
{
    return cyc_fds_current_side();
}

uint32_t cyc_disk_ops_side_count(void *)
{
    // A cartridge reports no sides, which keeps the model idle.
    return cyc_fds_is_disk_system() ? cyc_fds_side_count() : 0;
}

bool cyc_disk_ops_motor_on(void *)
{
    return cyc_fds_motor_running();
}

bool cyc_disk_ops_write_pending(void *)
{
    return cyc_fds_write_pending();
}

const char *cyc_disk_ops_save_text(void *)
{
    return cyc_disk_save_status();
}

bool cyc_disk_ops_eject(void *)
{
    // Read before the eject, since afterwards the drive has no side to report. The disk save is
    // requested only once the eject has succeeded.
    const int32_t side = cyc_fds_current_side();
    if (!cyc_fds_eject())
        return false;
    host_last_side = side;
    disk_line("[cyc disk] f=%ld eject side %d (disk action)\n", (long)log_frame, side);
    cyc_fds_disk_save(CYC_DISK_SAVE_EJECT);
    return true;
}

bool cyc_disk_ops_insert(void *, int32_t side)
{
    // A negative side must be caught before the cast, which would turn it into a large side
    // number.
    if (side < 0 || !cyc_fds_insert_side((uint32_t)side))
        return false;
    host_last_side = side;
    disk_line("[cyc disk] f=%ld insert side %u (disk action)\n", (long)log_frame, (unsigned)side);
    return true;
}

// A positional list: the entries must keep the member order of CycDiskOps. The null at the start
// is the user data, which these functions ignore.
static const CycDiskOps fds_ops = {
    nullptr,
    cyc_disk_ops_current_side,
    cyc_disk_ops_side_count,
    cyc_disk_ops_eject,
    cyc_disk_ops_insert,
    cyc_disk_ops_motor_on,
    cyc_disk_ops_write_pending,
    cyc_disk_ops_save_text,
};

CycDiskSwapper *cyc_disk_swapper_get(void)
{
    // Set up on first use, because the initialiser asks the drive which side is in at that moment.
    if (!swapper_ready) {
        cyc_disk_swapper_init(&swapper, &fds_ops);
        swapper_ready = 1;
    }
    return &swapper;
}

static void print_action(CycDiskAction action, uint64_t now_ms)
{
    CycDiskStatus s;
    // Reads the state again after the action, so the line shows the new side and aim.
    cyc_disk_swapper_status(cyc_disk_swapper_get(), now_ms, &s);
    disk_line("[cyc disk] f=%ld disk action: %s (side %d, target %d)\n", (long)log_frame, cyc_disk_action_name(action),
              s.current, s.target);
}

CycDiskAction cyc_disk_press(uint64_t now_ms, int64_t frame)
{
    // Set before the press, since an eject inside it prints a line with this frame.
    log_frame = frame;
    const CycDiskAction action = cyc_disk_swapper_press(cyc_disk_swapper_get(), now_ms, frame);
    print_action(action, now_ms);
    return action;
}

CycDiskAction cyc_disk_choose_side(uint64_t now_ms, int64_t frame, int32_t side)
{
    log_frame = frame;
    return cyc_disk_swapper_choose(cyc_disk_swapper_get(), now_ms, frame, side);
}

int cyc_disk_swapper_tick(uint64_t now_ms, int64_t frame)
{
    // Without a disk system the model is not touched, so nothing can fall due.
    if (!cyc_fds_is_disk_system())
        return 0;
    log_frame = frame;
    return cyc_disk_swapper_update(cyc_disk_swapper_get(), now_ms, frame);
}

// Bypasses the model: the cancel comes first so that an insert aimed earlier does not follow this
// eject. It applies even when the drive then refuses and the result is 0.
int cyc_disk_eject(int64_t frame)
{
    log_frame = frame;
    cyc_disk_swapper_cancel(cyc_disk_swapper_get());
    const int32_t side = cyc_fds_current_side();
    if (!cyc_fds_eject())
        return 0;
    host_last_side = side;
    disk_line("[cyc disk] f=%ld eject side %d\n", (long)frame, side);
    cyc_fds_disk_save(CYC_DISK_SAVE_EJECT);
    return 1;
}

int cyc_disk_insert(int64_t frame, int32_t side)
{
    log_frame = frame;
    // Cancelled first as well, so that an earlier swap cannot eject or replace this disk later.
    cyc_disk_swapper_cancel(cyc_disk_swapper_get());
    if (side < 0 || !cyc_fds_insert_side((uint32_t)side))
        return 0;
    host_last_side = side;
    disk_line("[cyc disk] f=%ld insert side %u\n", (long)frame, (unsigned)side);
    return 1;
}

// A side out of range is ignored, and the returned count lets the caller tell that from success.
uint32_t cyc_disk_set_last_side(int32_t side)
{
    const uint32_t count = cyc_disk_ops_side_count(nullptr);
    if (side >= 0 && (uint32_t)side < count)
        host_last_side = side;
    return count;
}

// ---------------------------------------------------------------------------
// Scheduled events: one list in frame order with a run position; it grows
// by one record per event.

static CycDiskEvent *events;
static size_t event_count, event_capacity, event_next;

// Resets the run position along with the list, so a new schedule starts from its first event.
void cyc_disk_events_clear(void)
{
    free(events);
    events = nullptr;
    event_count = event_capacity = event_next = 0;
}

size_t cyc_disk_event_count(void)
{
    return event_count;
}

// The pointer holds only until the next add or clear, as either can move or free the list.
const CycDiskEvent *cyc_disk_events(void)
{
    return events;
}

static bool word_is(const char *w, const char *a, const char *b)
{
    return !strcmp(w, a) || !strcmp(w, b);
}

// Takes the short words or the DISK_ names and returns 1 once the event is stored. Select needs a
// side and action must not have one; insert may leave it out and then uses the last side known
// when it runs.
int cyc_disk_event_add(int64_t frame, const char *word, const char *argument)
{
    if (!word || frame < 0)
        return 0;
    const bool has_arg = argument && argument[0];
    const int32_t side = has_arg ? cyc_fds_parse_side(argument) : -1;
    // An argument that does not parse refuses the whole event instead of falling back to the last
    // side.
    if (has_arg && side < 0)
        return 0;
    char kind;
    if (word_is(word, "eject", "DISK_EJECT"))
        kind = 'E';
    else if (word_is(word, "insert", "DISK_INSERT"))
        kind = 'I';
    else if (word_is(word, "select", "DISK_SELECT") && has_arg)
        kind = 'S';
    else if (word_is(word, "action", "DISK_ACTION") && !has_arg)
        kind = 'A';
    else
        return 0;
    if (event_count == event_capacity) {
        // Capacity starts at 16 and doubles. The result goes to a separate pointer, so a failed
        // realloc leaves the old list intact.
        const size_t grown = event_capacity ? event_capacity * 2 : 16;
        CycDiskEvent *more = (CycDiskEvent *)realloc(events, grown * sizeof *events);
        if (!more)
            return 0;
        events = more;
        event_capacity = grown;
    }
    // After every event whose frame is not later than its own.
    size_t at = event_count;
    // Equal frames keep the order in which they were added: with events at 10, 20, 20 and 30, a
    // new one for 20 goes in at index 3.
    while (at > 0 && events[at - 1].frame > frame)
        at--;
    memmove(&events[at + 1], &events[at], (event_count - at) * sizeof *events);
    events[at] = CycDiskEvent{frame, kind, side};
    event_count++;
    return 1;
}

// Passes over events strictly before the frame without running them; those on the frame itself are
// still due.
void cyc_disk_events_skip_to(int64_t frame)
{
    while (event_next < event_count && events[event_next].frame < frame)
        event_next++;
}

static const char refused[] = " (refused: drive not empty or no such side)";

void cyc_disk_events_run(int64_t f)
{
    // Runs all events up to and including frame f, so ones missed by a jump in frames are caught
    // up in order. The position moves on before the event acts.
    while (event_next < event_count && events[event_next].frame <= f) {
        const CycDiskEvent e = events[event_next++];
        log_frame = f;
        switch (e.kind) {
        case 'E': {
            const int32_t side = cyc_fds_current_side();
            if (!cyc_fds_eject()) {
                disk_line("[cyc disk] f=%ld eject (drive already empty)\n", (long)f);
                break;
            }
            host_last_side = side;
            disk_line("[cyc disk] f=%ld eject side %d\n", (long)f, side);
            if (cyc_fds_is_disk_system())
                cyc_fds_disk_save(CYC_DISK_SAVE_EJECT);
            break;
        }
        case 'I': {
            // With no side given and none remembered, side stays -1 and the insert is refused.
            const int32_t side = e.side >= 0 ? e.side : host_last_side;
            const bool ok = side >= 0 && cyc_fds_insert_side((uint32_t)side);
            if (ok)
                host_last_side = side;
            disk_line("[cyc disk] f=%ld insert side %u%s\n", (long)f, (unsigned)side, ok ? "" : refused);
            break;
        }
        case 'S': {
            // Select moves no disk: it sets the side for a later insert that names none, and it
            // needs an empty drive.
            const bool ok = cyc_fds_current_side() < 0 && (uint32_t)e.side < cyc_disk_ops_side_count(nullptr);
            if (ok)
                host_last_side = e.side;
            disk_line("[cyc disk] f=%ld select side %d%s\n", (long)f, e.side, ok ? "" : refused);
            break;
        }
        default: {
            // Time is derived from the frame at the NTSC rate, so a scheduled press meets the same
            // window on every run however fast the host is. Frame 601 gives 10000 ms.
            const uint64_t now_ms = (uint64_t)((double)f * 1000.0 / 60.0988);
            cyc_disk_press(now_ms, f);
            break;
        }
        }
    }
}

int32_t cyc_disk_last_side(void)
{
    return host_last_side;
}

// Frame number of the last applied section, or -1 when none has been applied.
int64_t cyc_disk_host_state_frame(void)
{
    return host_loaded_frame;
}

// Written byte by byte with the low byte first, so the section is the same on any host: 1 becomes
// 01 00 00 00.
static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static void put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get32(const uint8_t *p)
{
    // Each byte is widened to unsigned before the shift; a plain p[3] << 24 would work in signed
    // int and could overflow.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t get64(const uint8_t *p)
{
    return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32;
}

// 40 bytes: version 1, host last side, frame number, insert due, target,
// last side, waiting, seven zero bytes.
enum {
    HOST_VERSION = 0,
    HOST_LAST_SIDE = 4,
    HOST_FRAME = 8,
    HOST_INSERT_DUE = 16,
    HOST_TARGET = 24,
    HOST_MODEL_SIDE = 28,
    HOST_WAITING = 32,
};

// Called with null or too small a buffer, it writes nothing and returns the size needed, so a
// caller can ask first and save after.
int cyc_disk_host_state_save(uint8_t *out, size_t size)
{
    if (!out || size < CYC_DISK_HOST_STATE_SIZE)
        return CYC_DISK_HOST_STATE_SIZE;
    const CycDiskSwapper *m = cyc_disk_swapper_get();
    // Clears the unused tail too, so equal states give equal bytes.
    memset(out, 0, CYC_DISK_HOST_STATE_SIZE);
    put32(out + HOST_VERSION, 1);
    // A side of -1 is stored as 0xFFFFFFFF and turns back into -1 through the cast on load.
    put32(out + HOST_LAST_SIDE, (uint32_t)host_last_side);
    put64(out + HOST_FRAME, cyc_frame_number);
    put64(out + HOST_INSERT_DUE, (uint64_t)m->insert_due);
    put32(out + HOST_TARGET, (uint32_t)m->target);
    put32(out + HOST_MODEL_SIDE, (uint32_t)m->last_side);
    out[HOST_WAITING] = m->waiting;
    return CYC_DISK_HOST_STATE_SIZE;
}

// With apply false it only checks the section, so a caller can test it before changing anything. A
// refusal leaves the model and the host values as they were.
bool cyc_disk_host_state_load(const uint8_t *bytes, size_t size, bool apply)
{
    if (!bytes || size != CYC_DISK_HOST_STATE_SIZE || get32(bytes + HOST_VERSION) != 1)
        return false;
    const int64_t frame = (int64_t)get64(bytes + HOST_FRAME);
    // The top bit of the stored frame would make it negative, and -1 already means that nothing
    // was loaded.
    if (frame < 0)
        return false;
    if (!apply)
        return true;
    CycDiskSwapper *m = cyc_disk_swapper_get();
    // Any nonzero byte becomes 1. The window, the shown flag and the counters are not in the
    // section and keep their present values.
    m->waiting = bytes[HOST_WAITING] != 0;
    host_last_side = (int32_t)get32(bytes + HOST_LAST_SIDE);
    m->target = (int32_t)get32(bytes + HOST_TARGET);
    m->last_side = (int32_t)get32(bytes + HOST_MODEL_SIDE);
    m->insert_due = (int64_t)get64(bytes + HOST_INSERT_DUE);
    host_loaded_frame = frame;
    return true;
}
