// The diagnostic event ring: 1,048,576 records allocated on the first append,
// folding of repeated per-byte and per-instruction events, per-kind totals
// and the text dump.
#include "event_ring.h"

#include <cstdlib>
#include <cstring>

#include "bus.h"
#include "cpu.h"

// Keeps diagnostic events in an array that wraps, addressed by an index that only grows until a
// reset. The logging calls go through append, which counts the event, then either folds it into
// the newest record or takes the next slot, overwriting the oldest once the ring is full. Readers
// and the dump accept indexes from oldest_index() up to ring_index and mask them to a slot. What
// a, b and value mean depends on the kind, and write_detail holds the decoding for the text dump.
// The state is plain statics without a lock.
uint8_t cyc_event_ring_muted;

static CycEvent *records;
static uint64_t ring_index; // records ever appended since power-on
// Counts accepted calls, so it includes folded repeats and events whose record has since been
// overwritten.
static uint64_t totals[CYC_EV_KINDS];
// Owned copy of the dump file name; non-null also marks the exit handler as already requested.
static char *dump_path;

// Masking replaces a modulo, so the capacity must stay a power of two: index 0x100005 & 0xFFFFF
// gives slot 5.
enum : uint64_t { SLOT_MASK = CYC_EVENT_RING_CAPACITY - 1 };

// Indexed by event kind, so the order must follow CycEventKind; a kind added without a name would
// leave a null pointer for the dump to print.
static const char *const kind_names[CYC_EV_KINDS] = {
    "none",       "fds.read",  "fds.write",  "fds.irq",     "fds.ack",      "fds.byte",  "fds.motor",
    "fds.rewind", "fds.ready", "fds.end",    "fds.side",    "fds.crc",      "fds.wrun",  "fds.wblock",
    "fds.save",   "fds.load",  "view.valid", "view.reject", "view.invalid", "view.exit", "ram.interp",
    "view.frame", "fds.env",   "fds.audio",  "fds.idreq",   "fds.idbytes",  "fds.span",  "fds.hle",
    "mod.hook",   "mod.call",  "mod.fail",   "state",       "video",        "cheat",     "replay",
};

static uint64_t oldest_index(void)
{
    // The test keeps the unsigned subtraction from wrapping before the ring has filled. After
    // 0x100005 appends the oldest held index is 5.
    return ring_index < CYC_EVENT_RING_CAPACITY ? 0 : ring_index - CYC_EVENT_RING_CAPACITY;
}

void cyc_event_ring_reset(void)
{
    // Old records stay in memory but can't be read, since readers refuse any index at or past
    // ring_index.
    ring_index = 0;
    cyc_frame_number = 0;
    memset(totals, 0, sizeof totals);
}

// The record this call stored or folded into; null when it appended nothing.
static CycEvent *append(uint32_t kind, uint16_t a, uint32_t b)
{
    // Must come before the count, because kind indexes totals.
    if (kind >= CYC_EV_KINDS || cyc_event_ring_muted)
        return nullptr;
    totals[kind] += 1;
    if (!records) {
        // After a failed allocation records stays null, so the next append tries again; the event
        // is counted but not stored.
        records = (CycEvent *)calloc(CYC_EVENT_RING_CAPACITY, sizeof(CycEvent));
        if (!records)
            return nullptr;
    }
    // Only the newest record can absorb a repeat, so any other event in between starts a new
    // record.
    if ((kind == CYC_EV_FDS_READ || kind == CYC_EV_RAM_INTERP || kind == CYC_EV_FDS_ENV) && ring_index > 0) {
        CycEvent *last = &records[(ring_index - 1) & SLOT_MASK];
        // Reads must match in a and b, ram.interp only in b (any pc in the chunk), fds.env only in
        // a (any gain). The frame must match too, and a full counter starts a new record instead
        // of wrapping to 0. Three equal reads in a row leave one record with value 2.
        if (last->kind == kind && (kind == CYC_EV_RAM_INTERP || last->a == a) &&
            (kind == CYC_EV_FDS_ENV || last->b == b) && last->frame == cyc_frame_number && last->value != 0xFFFFFFFFu) {
            last->value += 1;
            // Matters for fds.env, whose record then shows the latest gain; cycle and a stay those
            // of the first event.
            last->b = b;
            return last;
        }
    }
    CycEvent *e = &records[ring_index & SLOT_MASK];
    e->cycle = cyc_hw.cycles;
    e->frame = cyc_frame_number;
    e->kind = (uint16_t)kind;
    e->a = a;
    e->b = b;
    // The slot may still hold an overwritten record, whose value would otherwise pass for a repeat
    // count.
    e->value = 0;
    ring_index += 1;
    return e;
}

void cyc_event_log(uint32_t kind, uint16_t a, uint32_t b)
{
    append(kind, a, b);
}

void cyc_event_log_value(uint32_t kind, uint16_t a, uint32_t b, uint32_t value)
{
    CycEvent *e = append(kind, a, b);
    // Replaces whatever append left there, the 0 of a new record or a repeat count.
    if (e)
        e->value = value;
}

uint64_t cyc_event_ring_count(void)
{
    return ring_index;
}

void cyc_event_ring_window(uint64_t *oldest, uint64_t *capacity)
{
    *oldest = oldest_index();
    *capacity = CYC_EVENT_RING_CAPACITY;
}

uint64_t cyc_event_ring_kind_total(uint32_t kind)
{
    return kind < CYC_EV_KINDS ? totals[kind] : 0;
}

int cyc_event_ring_read(uint64_t index, CycEvent *out)
{
    // The index is absolute, not a slot. After 0x100005 appends index 4 is refused, because its
    // slot now holds event 0x100004.
    if (!records || index < oldest_index() || index >= ring_index)
        return 0;
    *out = records[index & SLOT_MASK];
    return 1;
}

const char *cyc_event_kind_name(uint32_t kind)
{
    return kind < CYC_EV_KINDS ? kind_names[kind] : "?";
}

// ---------------------------------------------------------------------------
// Text dump

static const char *pick(const char *const *names, uint32_t count, uint32_t i)
{
    return i < count ? names[i] : "?";
}

static void write_detail(FILE *f, const CycEvent &e)
{
    const unsigned a = e.a, b = e.b, v = e.value;
    switch (e.kind) {
    case CYC_EV_NONE: fprintf(f, "addr=%04X value=%08X", a, b); break;
    case CYC_EV_FDS_READ:
    case CYC_EV_FDS_WRITE: fprintf(f, "%04X %02X", a, b & 0xFF); break;
    case CYC_EV_FDS_IRQ: fprintf(f, "%s%s", (b & 1) ? "timer " : "", (b & 2) ? "disk" : ""); break;
    case CYC_EV_FDS_ACK: fprintf(f, "%04X cleared=%s%s", a, (b & 1) ? "timer " : "", (b & 2) ? "disk" : ""); break;
    case CYC_EV_FDS_BYTE:
        // b packs the data byte above a 24-bit position, and a holds flags: a=5, b=0x4100012C
        // prints "pos=300 wrote=41 transfer".
        fprintf(f, "pos=%u %s=%02X%s%s%s%s%s", b & 0xFFFFFF, (a & 1) ? "wrote" : "read", b >> 24,
                (a & 2) ? " gap-end" : "", (a & 4) ? " transfer" : "", (a & 8) ? " irq" : "", (a & 16) ? " crc" : "",
                (a & 32) ? " stored" : "");
        break;
    case CYC_EV_FDS_MOTOR: fprintf(f, "%s%s", b ? "on" : "off", a ? " (end of side)" : ""); break;
    case CYC_EV_FDS_REWIND: fprintf(f, "delay=%u", b); break;
    case CYC_EV_FDS_READY: fprintf(f, "pos=%u", b); break;
    case CYC_EV_FDS_END: fprintf(f, "length=%u", b); break;
    case CYC_EV_FDS_SIDE:
        if (b == 255)
            fputs("ejected", f);
        else
            fprintf(f, "side %u inserted", b);
        fputs(a == 1 ? " (power-on)" : a == 2 ? " (hle)" : "", f);
        break;
    case CYC_EV_FDS_CRC: fprintf(f, "%s acc=%04X", a == 0 ? "good" : "bad", b & 0xFFFF); break;
    case CYC_EV_FDS_WRUN: fprintf(f, "side=%u from=%u stored=%u changed=%u", b >> 24, b & 0xFFFFFF, v, a); break;
    case CYC_EV_FDS_WBLOCK: fprintf(f, "side=%u code=%u mark=%u length=%u", a >> 8, a & 0xFF, b, v); break;
    case CYC_EV_FDS_SAVE: {
        static const char *const reasons[] = {"?", "idle", "eject", "exit", "timeout"};
        // Bit 0 of a is success and the rest picks the reason: a=5 prints "saved (eject)". The
        // bound of 9 keeps a >> 1 within the five reasons.
        fprintf(f, "%s (%s) sides=%u bytes=%u", (a & 1) ? "saved" : "FAILED", a <= 9 ? reasons[a >> 1] : "?", b, v);
        break;
    }
    case CYC_EV_FDS_LOAD: fprintf(f, "%s sides=%u bytes=%u", a == 0 ? "save-file" : "mesen-ips", b, v); break;
    case CYC_EV_VIEW_VALID:
    case CYC_EV_VIEW_REJECT:
    case CYC_EV_VIEW_EXIT: fprintf(f, "pc=%04X view=%u", a, b); break;
    case CYC_EV_VIEW_INVALID: fprintf(f, "store=%04X view=%u", a, b); break;
    case CYC_EV_RAM_INTERP: fprintf(f, "pc=%04X chunk=%04X", a, b); break;
    case CYC_EV_VIEW_FRAME: fprintf(f, "entries=%u validated=%u", b, a); break;
    case CYC_EV_FDS_ENV: fprintf(f, "%s gain=%u", a == 0 ? "volume" : "mod", b); break;
    case CYC_EV_FDS_AUDIO: fprintf(f, "wave_steps=%u mod_steps=%u", b, a); break;
    case CYC_EV_FDS_IDREQ:
        fprintf(f, "id@%04X matches=%X drive=", a, b);
        if (v == 255)
            fputs("empty", f);
        else
            fprintf(f, "%u", v);
        break;
    case CYC_EV_FDS_IDBYTES: {
        // Ten bytes travel in the three fields, lowest byte first: b, then value, then a.
        const uint8_t bytes[10] = {(uint8_t)b, (uint8_t)(b >> 8), (uint8_t)(b >> 16), (uint8_t)(b >> 24),
                                   (uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24),
                                   (uint8_t)a, (uint8_t)(a >> 8)};
        fputs("id=", f);
        for (int i = 0; i < 10; i++)
            fprintf(f, i ? " %02X" : "%02X", bytes[i]);
        break;
    }
    case CYC_EV_FDS_SPAN:
        // The top bit of a is the fast flag, the low 15 bits the frame count: 0x8003 prints
        // "load_frames=3 fast".
        fprintf(f, "first=%u frames=%u load_frames=%u%s", b, v, a & 0x7FFF, (a & 0x8000) ? " fast" : "");
        break;
    case CYC_EV_FDS_HLE:
        switch (a) {
        case 1: fprintf(f, "config auto_swap=%u fast_load=%u id_check=%04X", b & 1, (b >> 1) & 1, v); break;
        case 2: fprintf(f, "keep side=%u matches=%X", b, v); break;
        case 3: fprintf(f, "swap side=%u matches=%X", b, v); break;
        case 4: fprintf(f, "ambiguous matches=%X drive=%u", b, v); break;
        case 5: fprintf(f, "nomatch drive=%u", v); break;
        case 6: fprintf(f, "wait side=%u poll_frames=%u", b, v); break;
        case 7: fprintf(f, "eject side=%u countdown=%u", b, v); break;
        case 8: fprintf(f, "insert side=%u round=%u", b, v); break;
        case 9: fprintf(f, "cancel side=%u step=%u", b, v); break;
        default: fprintf(f, "code=%u value=%u length=%u", a, b, v); break;
        }
        break;
    case CYC_EV_MOD_HOOK: fprintf(f, "site=%u pc=%04X fired=%u handled=%u", b & 0xFFFF, a, v, b >> 16); break;
    case CYC_EV_MOD_CALL: fprintf(f, "routine=%04X calls=%u instructions=%u", a, b, v); break;
    case CYC_EV_MOD_FAIL: {
        static const char *const why[] = {"?", "budget", "stack", "jam"};
        fprintf(f, "routine=%04X %s instructions=%u", a, pick(why, 4, b), v);
        break;
    }
    case CYC_EV_STATE: {
        static const char *const what[] = {"save", "load", "refused"};
        fprintf(f, "%s frame=%u bytes=%u", pick(what, 3, a), b, v);
        break;
    }
    case CYC_EV_VIDEO: fprintf(f, "width=%u mode=%u drawable=%u", a, b, v); break;
    case CYC_EV_CHEAT: {
        static const char *const how[] = {"poke", "hold", "hold_max", "hold_min"};
        // b packs operation, old and new byte: 0x102FF prints hold, old=02, new=FF. The bound
        // keeps b >> 16 within the four names.
        fprintf(f, "%s addr=%04X old=%02X new=%02X", b <= 0x3FFFF ? how[b >> 16] : "?", a, (b >> 8) & 0xFF, b & 0xFF);
        break;
    }
    case CYC_EV_REPLAY: {
        static const char *const what[] = {"open", "close", "discontinuity", "FAILED", "suspended", "evict"};
        fprintf(f, "%s segment=%u frame=%u", pick(what, 6, a), b, v);
        break;
    }
    }
}

// Kinds whose value field counts folded or repeated events.
static bool value_counts_repeats(uint16_t kind)
{
    // Relies on the numeric order of the kinds. The kinds left out use value as data, which must
    // not be printed as a repeat count.
    return kind <= CYC_EV_FDS_CRC || (kind >= CYC_EV_VIEW_VALID && kind <= CYC_EV_FDS_AUDIO) || kind == CYC_EV_CHEAT;
}

void cyc_event_ring_dump(FILE *f, uint32_t first_frame, uint32_t last_frame)
{
    const uint64_t oldest = oldest_index();
    fprintf(f, "# cyc event ring: %llu events recorded, %llu held (oldest index %llu), capacity %u\n",
            (unsigned long long)ring_index, (unsigned long long)(ring_index - oldest), (unsigned long long)oldest,
            (unsigned)CYC_EVENT_RING_CAPACITY);
    fputs("# totals since power-on (repeats included):", f);
    for (uint32_t k = 1; k < CYC_EV_KINDS; k++)
        if (totals[k])
            fprintf(f, " %s=%llu", kind_names[k], (unsigned long long)totals[k]);
    fputs("\n# index frame cycle kind detail [xN folded repeats]\n", f);
    // Without records the header and totals still get written.
    if (!records)
        return;
    for (uint64_t i = oldest; i < ring_index; i++) {
        const CycEvent &e = records[i & SLOT_MASK];
        // The frame range filters only the event lines; the totals above cover everything since
        // the reset.
        if (e.frame < first_frame || e.frame > last_frame)
            continue;
        fprintf(f, "%llu %u %llu %s ", (unsigned long long)i, e.frame, (unsigned long long)e.cycle,
                cyc_event_kind_name(e.kind));
        write_detail(f, e);
        // value counts the repeats after the first event, so value 2 prints as x3.
        if (e.value != 0 && value_counts_repeats(e.kind))
            fprintf(f, " x%u", e.value + 1);
        fputc('\n', f);
    }
}

void cyc_event_ring_dump_exit(void)
{
    if (!dump_path)
        return;
    FILE *f = fopen(dump_path, "w");
    if (!f)
        return;
    cyc_event_ring_dump(f, 0, 0xFFFFFFFFu);
    fclose(f);
}

void cyc_event_ring_dump_at_exit(void)
{
    const char *path = getenv("KORVANE_CYC_RING_DUMP");
    // A path already set means an earlier call got here; registering again would run the dump
    // twice at exit.
    if (!path || !path[0] || dump_path)
        return;
    // Copied because the string from getenv may change or go away when the environment is modified
    // before exit.
    dump_path = strdup(path);
    if (dump_path)
        atexit(cyc_event_ring_dump_exit);
}
