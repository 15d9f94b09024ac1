// The capture log: every instruction that ran on the interpreter at a RAM
// address (its bytes, a 1 KB snapshot of the code around it) and the bytes
// that changed under compiled views to values no view expected. Merged with
// the previous file and written back for the next build to compile.
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus.h"
#include "capture_files.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_native.h"
#include "event_ring.h"
#include "opcode_table.h"
#include "ram_view_internal.h"

// One encoding seen at a RAM address, with how often it ran. An address whose code is rewritten
// gathers several of these.
struct CycCaptureInsn {
    uint8_t length;   // 1..3
    uint8_t bytes[3]; // those past the length are 0
    uint32_t count;
};
static_assert(sizeof(CycCaptureInsn) == 8);

// The encodings seen at one RAM address. The array is owned here, grown by realloc and freed in
// cyc_capture_clear; a zeroed slot is a valid empty one.
struct CycCaptureSlot {
    uint16_t count;
    uint16_t capacity;
    CycCaptureInsn *entries;
};

// MAX_IMAGES caps the snapshots kept for one page; code that keeps changing beyond that is counted
// as dropped.
enum : uint32_t { PAGE_BYTES = 1024, IMAGE_BYTES = 1026, PAGES = CYC_WATCH_SLOTS / 1024, MAX_IMAGES = 256 };

// A page's bytes and the two after it (a 3-byte instruction at its last
// offset fits); bit i of starts: an instruction started at offset i.
struct CycCaptureImage {
    uint8_t image[IMAGE_BYTES];
    uint8_t starts[128];
    uint32_t count;
};

// Snapshots of one 1 KB page in the order they were taken, so the newest is at the end.
struct CycCapturePage {
    CycCaptureImage *images;
    uint32_t count;
    uint32_t capacity;
};

// An entry of an open-addressed hash table. Image, address and value together are the key, and
// used tells a taken entry from an empty one, since a key of all zeros is possible.
struct CycCaptureVolatile {
    uint32_t image;
    uint32_t count;
    uint16_t address;
    uint8_t value;
    uint8_t used;
};
static_assert(sizeof(CycCaptureVolatile) == 12);

// Replaces the plain write of the finished log when set; it must return exactly 1 for success.
int (*cyc_capture_file_writer)(const char *path, const void *data, size_t length);
FILE *(*cyc_capture_file_reader)(const char *path, int *refused);

static uint8_t enabled;
static CycCaptureSlot *slots; // CYC_WATCH_SLOTS, once enabled
static CycCapturePage pages[PAGES];
static CycCaptureVolatile *volatiles;
static uint32_t volatile_capacity;
static uint32_t volatile_used;
// Captures lost to a size limit or a failed allocation; reported at the end of the written log.
static uint32_t dropped;

static inline uint32_t add_saturating(uint32_t a, uint32_t b)
{
    // Compares with the room left instead of adding first, which could wrap: a = 0xFFFFFFFE and b
    // = 3 leave room for 1, so the result stays at 0xFFFFFFFF.
    return b > 0xFFFFFFFFu - a ? 0xFFFFFFFFu : a + b;
}

static inline void drop(void)
{
    dropped = add_saturating(dropped, 1);
}

void cyc_capture_enable(void)
{
    if (enabled)
        return;
    // Zeroed slots have null entries and no capacity, which realloc and free both accept. If the
    // allocation fails, capturing stays off and the note functions that index slots return early.
    slots = (CycCaptureSlot *)calloc(CYC_WATCH_SLOTS, sizeof(CycCaptureSlot));
    enabled = slots != nullptr;
}

void cyc_capture_clear(void)
{
    // The test of slots lets this run when capturing was never enabled.
    for (uint32_t s = 0; slots && s < CYC_WATCH_SLOTS; s++)
        free(slots[s].entries);
    free(slots);
    slots = nullptr;
    for (CycCapturePage &p : pages) {
        free(p.images);
        p = CycCapturePage{};
    }
    free(volatiles);
    volatiles = nullptr;
    volatile_capacity = volatile_used = dropped = 0;
    enabled = 0;
}

int cyc_capture_enabled(void)
{
    return enabled;
}

uint32_t cyc_capture_dropped(void)
{
    return dropped;
}

static inline uint16_t page_base(uint32_t page)
{
    // Pages 0 and 1 are CPU RAM at 0x0000 and 0x0400; later ones start at 0x6000. Page 2 gives 2 *
    // 1024 + 0x5800 = 0x6000.
    return (uint16_t)(page < 2 ? page * PAGE_BYTES : page * PAGE_BYTES + 0x5800);
}

static inline uint8_t peek(uint16_t address)
{
    // An address that cannot be peeked reads as 0, so a snapshot always has its full size.
    uint8_t v = 0;
    return cyc_machine_peek(address, &v) ? v : 0;
}

// The slot of a RAM address as the merge accepts it: CPU RAM (the stack page
// included), and work RAM or disk RAM as views would see it.
static int32_t merge_slot(uint32_t address)
{
    if (address > 0xFFFF)
        return -1;
    return cyc_ramview_slot((uint16_t)address);
}

// Records the instruction at pc from live memory. The statistic and the event are reported even
// when capturing is off; addresses from 0x800 up to 0x5FFF get no further than that.
void cyc_capture_note_insn(uint16_t pc)
{
    cyc_stat_interp_ram_insns += 1;
    cyc_event_log(CYC_EV_RAM_INTERP, pc, pc & 0xFC00u);
    if (!enabled)
        return;
    int32_t slot;
    if (pc < 0x800) {
        if (pc >= 0x100 && pc < 0x200)
            return; // the stack page is never captured
        slot = pc;
    } else if (pc < 0x6000) {
        return;
    } else {
        slot = cyc_ramview_slot(pc);
        if (slot < 0)
            return;
        if (cyc_ramview_wram_allowed && !cyc_cart_native_mmc1_bank_plain())
            return;
    }
    uint8_t bytes[3] = {peek(pc), 0, 0};
    // The opcode decides how many operand bytes to peek; the others stay 0.
    uint32_t length = cyc_opcode_table[bytes[0]].length;
    for (uint32_t i = 1; i < length; i++)
        bytes[i] = peek((uint16_t)(pc + i));
    // The bytes have to be noted before the page: cyc_capture_note_page asks operand_changes about
    // this slot, and that must already see the new variant.
    cyc_capture_note_bytes((uint32_t)slot, bytes, length, 1);
    cyc_capture_note_page((uint32_t)slot >> 10, pc, nullptr, bytes, length, 1);
}

// Adds count to a matching encoding of the slot or appends a new one. Both the running interpreter
// and the log merge come through here, so the slot and length are checked again.
void cyc_capture_note_bytes(uint32_t slot, const uint8_t *bytes, uint32_t length, uint32_t count)
{
    if (!enabled || slot >= CYC_WATCH_SLOTS || length < 1 || length > 3)
        return;
    CycCaptureSlot &s = slots[slot];
    for (uint32_t i = 0; i < s.count; i++) {
        CycCaptureInsn &e = s.entries[i];
        if (e.length == length && !memcmp(e.bytes, bytes, length)) {
            e.count = add_saturating(e.count, count);
            return;
        }
    }
    if (s.count == s.capacity) {
        // Capacity runs 2, 4, 8 up to 32768. The next doubling, 65536, would not fit the 16-bit
        // field, so the capture is dropped instead.
        uint32_t grown = s.capacity ? s.capacity * 2u : 2u;
        if (grown > 0xFFFF) {
            drop();
            return;
        }
        void *p = realloc(s.entries, grown * sizeof(CycCaptureInsn));
        // A failed realloc leaves the old array valid, so the encodings already held survive.
        if (!p) {
            drop();
            return;
        }
        s.entries = (CycCaptureInsn *)p;
        s.capacity = (uint16_t)grown;
    }
    CycCaptureInsn &e = s.entries[s.count++];
    // Memory from realloc is not cleared; this zeroes the bytes past the length.
    e = CycCaptureInsn{};
    e.length = (uint8_t)length;
    memcpy(e.bytes, bytes, length);
    e.count = count;
}

// Two variants with the same opcode: the code modifies its own operand.
static bool operand_changes(uint32_t slot)
{
    const CycCaptureSlot &s = slots[slot];
    // Compares every pair: A9 01 and A9 02 share opcode A9 and give true, while A9 01 and A5 01 do
    // not.
    for (uint32_t i = 0; i < s.count; i++)
        for (uint32_t j = i + 1; j < s.count; j++)
            if (s.entries[i].bytes[0] == s.entries[j].bytes[0])
                return true;
    return false;
}

// Marks an instruction start in a snapshot that agrees with its bytes, or takes a new snapshot. A
// given image must hold IMAGE_BYTES bytes; with null the page is copied from live memory.
void cyc_capture_note_page(uint32_t page, uint16_t pc, const uint8_t *image, const uint8_t *bytes, uint32_t length,
                           uint32_t count)
{
    if (!enabled || page >= PAGES || length < 1 || length > 3)
        return;
    uint16_t base = page_base(page);
    // The 16-bit wrap turns a pc below the page into a large offset: base 0x6000 and pc 0x5FFF
    // give 0xFFFF, which the range test rejects.
    uint32_t offset = (uint16_t)(pc - base);
    if (offset >= PAGE_BYTES)
        return;
    // Where the operand is known to change, comparing the opcode alone is enough. Otherwise each
    // new operand value would take another snapshot and soon use up MAX_IMAGES.
    uint32_t n = operand_changes(page * PAGE_BYTES + offset) ? 1 : length;
    CycCapturePage &p = pages[page];
    // Searches from the newest snapshot back, so when several agree the latest one gets the start.
    for (uint32_t i = p.count; i-- > 0;) {
        CycCaptureImage &im = p.images[i];
        if (!memcmp(im.image + offset, bytes, n)) {
            // One bit per offset: offset 0x13 is bit 3 of byte 2.
            im.starts[offset >> 3] |= (uint8_t)(1u << (offset & 7));
            im.count = add_saturating(im.count, count);
            return;
        }
    }
    if (p.count >= MAX_IMAGES) {
        drop();
        return;
    }
    if (p.count == p.capacity) {
        uint32_t grown = p.capacity ? p.capacity * 2 : 2;
        void *q = realloc(p.images, grown * sizeof(CycCaptureImage));
        if (!q) {
            drop();
            return;
        }
        p.images = (CycCaptureImage *)q;
        p.capacity = grown;
    }
    CycCaptureImage &im = p.images[p.count++];
    // The array comes from realloc uncleared, so the start bits must be zeroed before one is set.
    memset(&im, 0, sizeof im);
    if (image)
        memcpy(im.image, image, IMAGE_BYTES);
    else
        for (uint32_t i = 0; i < IMAGE_BYTES; i++)
            im.image[i] = peek((uint16_t)(base + i));
    im.starts[offset >> 3] = (uint8_t)(1u << (offset & 7));
    im.count = count;
}

static inline uint32_t volatile_hash(uint16_t address, uint8_t value, uint32_t image)
{
    // Gives the full 32-bit value; callers mask it down to the table size.
    return (uint32_t)(value * 0x9E37u) ^ image ^ (uint32_t)(address * 0x9E3779B1u);
}

// Inserts without looking for an equal key, which holds while rehashing because the old table has
// no duplicates. The capacity must be a power of two for the mask, and one entry must be free or
// the probe would not end.
static void volatile_place(CycCaptureVolatile *table, uint32_t capacity, const CycCaptureVolatile &rec)
{
    uint32_t i = volatile_hash(rec.address, rec.value, rec.image) & (capacity - 1);
    while (table[i].used)
        i = (i + 1) & (capacity - 1);
    table[i] = rec;
}

void cyc_capture_note_volatile(uint16_t address, uint8_t value, uint32_t image, uint32_t count)
{
    // Keeps the table at most half full: with 1024 entries, the call that finds 512 used grows it
    // to 2048. The test precedes the lookup, so even a repeat of a known key can trigger growth.
    // The 64-bit factor keeps the doubling from wrapping.
    if (2ull * (volatile_used + 1) > volatile_capacity) {
        uint32_t grown = volatile_capacity ? volatile_capacity * 2 : 1024;
        CycCaptureVolatile *t =
            grown > volatile_capacity ? (CycCaptureVolatile *)calloc(grown, sizeof(CycCaptureVolatile)) : nullptr;
        if (!t) {
            drop();
            return;
        }
        for (uint32_t i = 0; i < volatile_capacity; i++)
            if (volatiles[i].used)
                volatile_place(t, grown, volatiles[i]);
        free(volatiles);
        volatiles = t;
        volatile_capacity = grown;
    }
    uint32_t i = volatile_hash(address, value, image) & (volatile_capacity - 1);
    // Ends at the key or at an empty entry, and the half-full limit guarantees that one exists.
    for (;;) {
        CycCaptureVolatile &r = volatiles[i];
        if (!r.used) {
            r = {image, count, address, value, 1};
            volatile_used += 1;
            return;
        }
        if (r.image == image && r.address == address && r.value == value) {
            r.count = add_saturating(r.count, count);
            return;
        }
        i = (i + 1) & (volatile_capacity - 1);
    }
}

// Returns the next line without its line ending, in a buffer the caller frees. Null means end of
// file or no memory.
char *cyc_capture_read_line(FILE *file)
{
    size_t size = 256, used = 0;
    char *line = (char *)malloc(size);
    if (!line)
        return nullptr;
    int c;
    bool any = false;
    while ((c = fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        // Keeps one byte for the terminator: a 256-byte buffer takes 255 characters and doubles
        // before the next.
        if (used + 1 >= size) {
            char *grown = (char *)realloc(line, size * 2);
            if (!grown) {
                free(line);
                return nullptr;
            }
            line = grown;
            size *= 2;
        }
        line[used++] = (char)c;
    }
    // Separates the end of the file from an empty line, which comes back as an empty string.
    if (!any) {
        free(line);
        return nullptr;
    }
    line[used] = 0;
    return line;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Pairs of hex digits into bytes; false at a character that is not a digit.
static bool hex_bytes(const char *text, uint32_t pairs, uint8_t *out)
{
    for (uint32_t i = 0; i < pairs; i++) {
        int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = (uint8_t)(hi << 4 | lo);
    }
    return true;
}

static void merge_insn(const char *line)
{
    unsigned address, count;
    char hex[16];
    // The width of 15 leaves room for the terminator in hex. A line that does not yield all three
    // fields is skipped without stopping the merge.
    if (sscanf(line, "insn %x %15s %u", &address, hex, &count) != 3)
        return;
    int32_t slot = merge_slot(address);
    size_t chars = strlen(hex);
    // Two to seven characters give one to three bytes, so the array below cannot overflow.
    if (slot < 0 || chars < 2 || chars > 7)
        return;
    uint8_t bytes[3];
    uint32_t length = (uint32_t)chars / 2; // a trailing odd character is ignored
    if (!hex_bytes(hex, length, bytes))
        return;
    cyc_capture_note_bytes((uint32_t)slot, bytes, length, count);
}

static void merge_volatile(const char *line)
{
    unsigned address, value, image, count;
    if (sscanf(line, "volatile %x %x %x %u", &address, &value, &image, &count) != 4)
        return;
    if (address > 0xFFFF || value > 0xFF)
        return;
    cyc_capture_note_volatile((uint16_t)address, (uint8_t)value, image, count);
}

// A code line and its data line; the list is the text after the count.
static void merge_code(unsigned address, unsigned count, const std::string &list, const char *data)
{
    int32_t slot = merge_slot(address);
    // The data must be exactly 2052 digits, and the address must be the start of a page, because
    // the start offsets below are taken from it.
    if (strlen(data) != 2 * IMAGE_BYTES || slot < 0 || slot % PAGE_BYTES)
        return;
    uint8_t image[IMAGE_BYTES];
    if (!hex_bytes(data, IMAGE_BYTES, image))
        return;
    std::string items = list;
    while (!items.empty() && (items.back() == ' ' || items.back() == '\t'))
        items.pop_back();
    if (items.empty())
        return;
    bool first = true;
    size_t at = 0;
    while (at <= items.size()) {
        size_t comma = items.find(',', at);
        std::string item = items.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Without a further comma, at moves past the end of the text, which ends the loop.
        at = comma == std::string::npos ? items.size() + 1 : comma + 1;
        char *end;
        unsigned long pc = strtoul(item.c_str(), &end, 16);
        // No digits were converted, as for an empty item between two commas.
        if (end == item.c_str())
            continue;
        // A pc below the page wraps to a large unsigned value and fails the range test. The
        // highest offset passed, 1023, still has the image's two extra bytes behind it for
        // operands.
        uint32_t offset = (uint32_t)pc - address;
        if (offset > PAGE_BYTES - 1)
            continue;
        const uint8_t *bytes = image + offset;
        uint32_t length = cyc_opcode_table[bytes[0]].length;
        // The count belongs to the whole snapshot, so only the first start carries it: a count of
        // 5 with three starts adds 5 + 0 + 0, not 15.
        cyc_capture_note_page((uint32_t)slot >> 10, (uint16_t)pc, image, bytes, length, first ? count : 0);
        first = false;
    }
}

void cyc_capture_merge_file(const char *path)
{
    cyc_capture_merge_log(path);
}

// Adds the file's records to those in memory. Counts are summed, so merging the same file twice
// adds them twice. With capturing off, nothing is read and the result is still 1.
int cyc_capture_merge_log(const char *path)
{
    if (!enabled)
        return 1;
    int refused = 0;
    FILE *f = cyc_capture_file_reader ? cyc_capture_file_reader(path, &refused) : fopen(path, "r");
    if (!f)
        return !refused;
    char *line = cyc_capture_read_line(f);
    while (line) {
        char *next = nullptr;
        unsigned address, count;
        char hash[16];
        // sscanf does not count %n in its result, so rest staying at -1 is how a missing position
        // shows. The hash is read only to reach the count and is not compared.
        int rest = -1;
        if (!strncmp(line, "insn ", 5)) {
            merge_insn(line);
        } else if (!strncmp(line, "volatile ", 9)) {
            merge_volatile(line);
        } else if (!strncmp(line, "code ", 5) &&
                   sscanf(line, "code %x %15s %u %n", &address, hash, &count, &rest) == 3 && rest >= 0) {
            std::string list = line + rest;
            next = cyc_capture_read_line(f);
            if (!next)
                break;
            if (!strncmp(next, "data ", 5)) {
                merge_code(address, count, list, next + 5);
                free(next);
                next = nullptr;
            }
        }
        free(line);
        // When a code line is not followed by its data line, the line already read is handled as
        // the next record instead of being lost.
        line = next ? next : cyc_capture_read_line(f);
    }
    free(line);
    fclose(f);
    return 1;
}

// FNV-1a in 32 bits, written beside each snapshot in the log.
static uint32_t fnv1a(const uint8_t *p, size_t n)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

static int write_in_place(const char *path, const void *data, size_t length)
{
    FILE *f = fopen(path, "w");
    if (!f)
        return 0;
    bool ok = fwrite(data, 1, length, f) == length;
    // Buffered data may reach the disk only at fclose, so its result counts as much as that of
    // fwrite.
    return (fclose(f) == 0 && ok) ? 1 : 0;
}

// Merges the previous log, then writes everything in memory as the new one. Returns the number of
// insn lines, or -1 on failure.
long cyc_capture_write_log(const char *path, const char *program_name)
{
    // A previous log that is there but refused is kept as it was.
    if (!enabled || !cyc_capture_merge_log(path))
        return -1;

    char *text = nullptr;
    size_t length = 0;
    // The log is built in memory first, so the file at path is not touched until the whole text is
    // ready.
    FILE *out = open_memstream(&text, &length);
    if (!out)
        return -1;
    fprintf(out,
            "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n"
            "# Written by %s --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
            "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE "
            "IMAGE COUNT\n",
            program_name ? program_name : "cyc_interp");
    long insns = 0;
    for (uint32_t s = 0; s < CYC_WATCH_SLOTS; s++) {
        const CycCaptureSlot &slot = slots[s];
        for (uint32_t i = 0; i < slot.count; i++) {
            const CycCaptureInsn &e = slot.entries[i];
            // Turns a slot back into its address: slot 0x800 becomes 0x6000, the reverse of the
            // gap that page_base skips.
            fprintf(out, "insn %04X ", (unsigned)(s < 0x800 ? s : s + 0x5800));
            for (uint32_t b = 0; b < e.length; b++)
                fprintf(out, "%02X", e.bytes[b]);
            fprintf(out, " %u\n", e.count);
            insns++;
        }
    }
    for (uint32_t p = 0; p < PAGES; p++) {
        for (uint32_t i = 0; i < pages[p].count; i++) {
            const CycCaptureImage &im = pages[p].images[i];
            uint16_t base = page_base(p);
            fprintf(out, "code %04X %08X %u ", base, fnv1a(im.image, IMAGE_BYTES), im.count);
            bool first = true;
            // Walks the start bits in ascending order, so the list comes out sorted and without
            // repeats.
            for (uint32_t off = 0; off < PAGE_BYTES; off++) {
                if (!((im.starts[off >> 3] >> (off & 7)) & 1))
                    continue;
                fprintf(out, first ? "%04X" : ",%04X", (unsigned)(uint16_t)(base + off));
                first = false;
            }
            fputs("\ndata ", out);
            for (uint32_t b = 0; b < IMAGE_BYTES; b++)
                fprintf(out, "%02X", im.image[b]);
            fputc('\n', out);
        }
    }
    for (uint32_t i = 0; i < volatile_capacity; i++) {
        const CycCaptureVolatile &r = volatiles[i];
        if (r.used)
            fprintf(out, "volatile %04X %02X %08X %u\n", r.address, r.value, r.image, r.count);
    }
    if (dropped)
        fprintf(out, "# %u captures dropped (too many snapshots of one chunk)\n", dropped);
    // Closing the stream completes text and length; they must not be used before that.
    bool ok = fclose(out) == 0;
    if (ok) {
        int (*writer)(const char *, const void *, size_t) =
            cyc_capture_file_writer ? cyc_capture_file_writer : write_in_place;
        ok = writer(path, text, length) == 1;
    }
    // The buffer from open_memstream belongs to the caller, also when closing or writing failed.
    free(text);
    return ok ? insns : -1;
}
