// RAM code views: validation on first use by comparing memory with the bytes
// a view was compiled from, runs in place of the interpreter while valid, and
// invalidation by the RAM-write observer when a store changes one of those
// bytes. Watched bytes and entry PCs are indexed by address slot.
#include <cstdlib>
#include <cstring>

#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_native.h"
#include "event_ring.h"
#include "mod_runtime.h"
#include "ram_view_internal.h"

// Reset picks a view table and builds two offset indexes over address slots, one for entry PCs and
// one for watched bytes, so a lookup or a store touches just the views listed for its slot. The
// status array joins the two paths: a lookup turns unknown into valid or invalid, and a store to a
// watched byte turns either back into unknown. Running alternates entry and lookup until no view
// fits or the machine has to stop. Reset has to come first, since it allocates what the others
// read.
enum : uint32_t { SLOTS = CYC_WATCH_SLOTS, INDEX_SIZE = CYC_WATCH_SLOTS + 1 };

uint64_t cyc_stat_ramview_entries;
uint64_t cyc_stat_ramview_validated;
uint64_t cyc_stat_ramview_rejected;
uint64_t cyc_stat_ramview_invalidated;
uint64_t cyc_stat_ramview_exits;
uint64_t cyc_stat_interp_ram_insns;
uint8_t cyc_ramview_exit_flag;
uint8_t cyc_ramview_wram_allowed;
uint8_t cyc_ramview_disk_system;

static const CycRamView *const *table_override;
static uint32_t table_override_count;

static const CycRamView *const *views;
static uint32_t view_count;
static uint32_t usable_count;
static uint8_t *status;       // one per view; null when the table is empty
static uint32_t *entry_index; // INDEX_SIZE offsets into entry_list
static uint32_t *entry_list;  // view numbers
// The two watch lists are parallel: one position holds a view number and the byte that view
// expects in the slot.
static uint32_t *watch_index; // INDEX_SIZE offsets into the watch lists
static uint32_t *watch_views;
static uint8_t *watch_values;
static uint32_t frame_validated;
static uint32_t frame_entries;

// Nothing changes until the next reset. The pointer is kept, not the table's contents, so the
// table must outlive its use.
void cyc_ramview_use_table(uint32_t count, const CycRamView *const *table)
{
    table_override = table;
    table_override_count = table ? count : 0;
}

// Work RAM follows internal RAM without a gap: 0x07FF is slot 0x7FF and 0x6000 is slot 0x6000 -
// 0x5800 = 0x800. Results depend on the two flags reset sets, so slots must not be kept across a
// reset.
int32_t cyc_ramview_slot(uint16_t address)
{
    if (address < 0x800)
        return address;
    if (address < 0x6000)
        return -1;
    if ((cyc_ramview_wram_allowed && address < 0x8000) || (cyc_ramview_disk_system && address < 0xE000))
        return address - 0x5800;
    return -1;
}

static inline uint16_t slot_address(uint32_t slot)
{
    return (uint16_t)(slot < 0x800 ? slot : slot + 0x5800);
}

static void observe(uint16_t slot, uint8_t value, uint8_t *)
{
    cyc_ramview_observe_write(slot, value);
}

// Refuses a view unless its entry PCs and range ends have slots, because reset uses those slots as
// array indexes unchecked.
static bool usable(const CycRamView *v)
{
    for (uint32_t i = 0; i < v->entry_count; i++)
        if (cyc_ramview_slot(v->entry_pcs[i]) < 0)
            return false;
    for (uint32_t r = 0; r < v->range_count; r++) {
        const CycRamViewRange &range = v->ranges[r];
        if (range.length == 0)
            return false;
        uint16_t last = (uint16_t)(range.address + range.length - 1);
        int32_t a = cyc_ramview_slot(range.address), b = cyc_ramview_slot(last);
        // Equal distances prove that the range neither wraps nor crosses the gap. A range from
        // 0x07F0 to 0x6000 has slots 0x7F0 and 0x800, only 0x10 apart instead of 0x5810, and is
        // refused.
        if (a < 0 || b < 0 || b - a != range.length - 1)
            return false;
        // No view may depend on the stack page.
        if (range.address <= 0x1FF && last > 0xFF)
            return false;
    }
    return true;
}

void cyc_ramview_reset(void)
{
    cyc_stat_ramview_entries = cyc_stat_ramview_validated = cyc_stat_ramview_rejected = 0;
    cyc_stat_ramview_invalidated = cyc_stat_ramview_exits = cyc_stat_interp_ram_insns = 0;
    cyc_stat_ramview_cycles = 0;
    frame_validated = frame_entries = 0;
    cyc_ramview_exit_flag = 0;
    // Both flags must be set before the first usable() call below, which maps addresses through
    // them.
    cyc_ramview_disk_system = cyc_cart.is_disk_system;
    cyc_ramview_wram_allowed = cyc_cart_native_mmc1_supported() != 0;
    cyc_ramview_wram_entries = 0;
    usable_count = 0;

    free(status);
    free(entry_index);
    free(entry_list);
    free(watch_index);
    free(watch_views);
    free(watch_values);
    status = nullptr;
    entry_list = watch_views = nullptr;
    watch_values = nullptr;
    memset(cyc_cpu.watched, 0, sizeof cyc_cpu.watched);
    cyc_ram_write_observer = observe;

    views = table_override ? table_override : cyc_ramview_table;
    view_count = table_override ? table_override_count : cyc_ramview_table_count;
    entry_index = (uint32_t *)calloc(INDEX_SIZE, sizeof(uint32_t));
    watch_index = (uint32_t *)calloc(INDEX_SIZE, sizeof(uint32_t));
    // The indexes are zeroed here, so after an early return each slot has an empty list and the
    // null status array is not read by lookups or stores.
    if (view_count == 0 || !entry_index || !watch_index)
        return;
    status = (uint8_t *)malloc(view_count);
    if (!status)
        return;

    for (uint32_t n = 0; n < view_count; n++) {
        const CycRamView *v = views[n];
        if (!usable(v)) {
            status[n] = CYC_RAMVIEW_UNUSABLE;
            continue;
        }
        status[n] = CYC_RAMVIEW_UNKNOWN;
        usable_count += 1;
        // Counts go one place above their slot, so that the running sum below turns them into
        // start offsets.
        for (uint32_t i = 0; i < v->entry_count; i++)
            entry_index[cyc_ramview_slot(v->entry_pcs[i]) + 1] += 1;
        for (uint32_t r = 0; r < v->range_count; r++) {
            uint32_t first = (uint32_t)cyc_ramview_slot(v->ranges[r].address);
            for (uint32_t k = 0; k < v->ranges[r].length; k++)
                watch_index[first + k + 1] += 1;
        }
        if (cyc_ramview_wram_allowed && v->entry_count && v->entry_pcs[0] >= 0x6000)
            cyc_ramview_wram_entries = 1;
    }
    // With two entries in slot 5 and one in slot 6, places 6 and 7 hold 2 and 1. The sums make
    // places 5, 6 and 7 hold 0, 2 and 3: slot 5 owns 0 to 1, slot 6 owns 2.
    for (uint32_t s = 1; s < INDEX_SIZE; s++) {
        entry_index[s] += entry_index[s - 1];
        watch_index[s] += watch_index[s - 1];
    }

    uint32_t entries = entry_index[SLOTS], watches = watch_index[SLOTS];
    // At least one element is requested, so a null result means failure and not an empty list.
    entry_list = (uint32_t *)malloc((entries ? entries : 1) * sizeof(uint32_t));
    watch_views = (uint32_t *)malloc((watches ? watches : 1) * sizeof(uint32_t));
    watch_values = (uint8_t *)malloc(watches ? watches : 1);
    if (!entry_list || !watch_views || !watch_values) {
        // Nothing can be found or watched without the lists.
        memset(entry_index, 0, INDEX_SIZE * sizeof(uint32_t));
        memset(watch_index, 0, INDEX_SIZE * sizeof(uint32_t));
        for (uint32_t n = 0; n < view_count; n++)
            status[n] = CYC_RAMVIEW_UNUSABLE;
        usable_count = 0;
        cyc_ramview_wram_entries = 0;
        return;
    }
    // Fill cursors: a copy of each slot's start.
    uint32_t *entry_fill = (uint32_t *)malloc(INDEX_SIZE * sizeof(uint32_t));
    uint32_t *watch_fill = (uint32_t *)malloc(INDEX_SIZE * sizeof(uint32_t));
    if (entry_fill && watch_fill) {
        // The cursors move while filling; the indexes themselves must keep the starts for later
        // lookups.
        memcpy(entry_fill, entry_index, INDEX_SIZE * sizeof(uint32_t));
        memcpy(watch_fill, watch_index, INDEX_SIZE * sizeof(uint32_t));
        for (uint32_t n = 0; n < view_count; n++) {
            if (status[n] == CYC_RAMVIEW_UNUSABLE)
                continue;
            const CycRamView *v = views[n];
            for (uint32_t i = 0; i < v->entry_count; i++)
                entry_list[entry_fill[cyc_ramview_slot(v->entry_pcs[i])]++] = n;
            // This pointer runs on across the ranges and is not reset per range, matching the
            // layout of the expected bytes.
            const uint8_t *expected = v->expected;
            for (uint32_t r = 0; r < v->range_count; r++) {
                uint32_t first = (uint32_t)cyc_ramview_slot(v->ranges[r].address);
                for (uint32_t k = 0; k < v->ranges[r].length; k++) {
                    uint32_t at = watch_fill[first + k]++;
                    watch_views[at] = n;
                    watch_values[at] = *expected++;
                    cyc_cpu.watched[first + k] = 1;
                }
            }
        }
    } else {
        memset(entry_index, 0, INDEX_SIZE * sizeof(uint32_t));
        memset(watch_index, 0, INDEX_SIZE * sizeof(uint32_t));
    }
    free(entry_fill);
    free(watch_fill);
}

// The byte a view compares at an address with a slot.
static inline uint8_t memory_byte(uint16_t address)
{
    // usable() admits only ranges with slots, so an address not below 0x800 is at least 0x6000 and
    // the subtraction cannot go negative.
    return address < 0x800 ? cyc_hw.ram[address] : cyc_cart.wram[address - 0x6000];
}

// Stops at the first difference. A view without ranges matches at once.
static bool matches(const CycRamView *v)
{
    const uint8_t *expected = v->expected;
    for (uint32_t r = 0; r < v->range_count; r++) {
        const CycRamViewRange &range = v->ranges[r];
        for (uint32_t k = 0; k < range.length; k++)
            if (memory_byte((uint16_t)(range.address + k)) != *expected++)
                return false;
    }
    return true;
}

int cyc_ramview_find(uint16_t pc)
{
    int32_t slot;
    // While rom_replaced is set, only PCs from 0x6000 to 0x7FFF can run a view, and only under the
    // plain banking.
    if (cyc_cpu.rom_replaced) {
        if (pc < 0x6000 || pc >= 0x8000 || !cyc_ramview_wram_allowed || !cyc_cart_native_mmc1_bank_plain())
            return -1;
        slot = pc - 0x5800;
    } else {
        slot = cyc_ramview_slot(pc);
        // Work-RAM code runs as compiled only under the plain banking.
        if (slot >= 0x800 && cyc_ramview_wram_allowed && !cyc_cart_native_mmc1_bank_plain())
            return -1;
    }
    if (slot < 0 || !entry_index)
        return -1;
    uint32_t begin = entry_index[slot], end = entry_index[slot + 1];
    if (begin == end)
        return -1;
    // Views already valid are taken first, without comparing memory. Lists were filled in table
    // order, so the lowest view number wins.
    for (uint32_t i = begin; i < end; i++)
        if (status[entry_list[i]] == CYC_RAMVIEW_VALID)
            return (int)entry_list[i];
    for (uint32_t i = begin; i < end; i++) {
        uint32_t n = entry_list[i];
        if (status[n] != CYC_RAMVIEW_UNKNOWN)
            continue;
        if (matches(views[n])) {
            status[n] = CYC_RAMVIEW_VALID;
            cyc_stat_ramview_validated += 1;
            frame_validated += 1;
            cyc_event_log(CYC_EV_VIEW_VALID, pc, n);
            return (int)n;
        }
        // Remembering the mismatch spares a new comparison at each lookup; a store to one of the
        // view's watched bytes makes it unknown again.
        status[n] = CYC_RAMVIEW_INVALID;
        cyc_stat_ramview_rejected += 1;
        cyc_event_log(CYC_EV_VIEW_REJECT, pc, n);
    }
    return -1;
}

void cyc_ramview_run(int view)
{
    for (;;) {
        cyc_stat_ramview_entries += 1;
        frame_entries += 1;
        // A flag left from an earlier store would make the view leave at its first instruction.
        cyc_ramview_exit_flag = 0;
        const CycRamView *v = views[view];
        uint16_t pc = cyc_cpu.pc;
        // The PC is tested before entry because the view moves it. Leaving fast mode must follow
        // the entry call before anything else looks at the machine.
        if (cyc_ramview_wram_allowed && pc >= 0x6000 && pc < 0x8000) {
            cyc_bus_update_fast_mode();
            v->entry();
            cyc_bus_sync_leave_fast();
        } else {
            v->entry();
        }
        if (cyc_ramview_exit_flag) {
            cyc_stat_ramview_exits += 1;
            cyc_event_log(CYC_EV_VIEW_EXIT, cyc_cpu.pc, (uint32_t)view);
        }
        // Tested before the next lookup, so a pending stop, hook or halt returns to the caller
        // even if another view could continue.
        if (cyc_cpu.stop || cyc_hook_pending || cyc_cpu.halted)
            return;
        // After a store into its own bytes the same view may be found again, if memory still
        // matches.
        view = cyc_ramview_find(cyc_cpu.pc);
        if (view < 0)
            return;
    }
}

void cyc_ramview_observe_write(uint32_t slot, uint8_t value)
{
    if (slot >= SLOTS || !watch_index)
        return;
    uint32_t begin = watch_index[slot], end = watch_index[slot + 1];
    bool expected = false;
    for (uint32_t i = begin; i < end; i++) {
        uint32_t n = watch_views[i];
        if (status[n] == CYC_RAMVIEW_VALID) {
            // The stored value is not compared here: even an unchanged byte costs the view its
            // validity, and the next lookup decides by comparing all ranges.
            status[n] = CYC_RAMVIEW_UNKNOWN;
            cyc_stat_ramview_invalidated += 1;
            cyc_ramview_exit_flag = 1;
            cyc_event_log(CYC_EV_VIEW_INVALID, slot_address(slot), n);
        } else if (status[n] == CYC_RAMVIEW_INVALID) {
            // This store may have completed the code, so the view earns another comparison.
            status[n] = CYC_RAMVIEW_UNKNOWN;
        }
        // One watcher wanting the value is enough. If two views expect 0x20 and 0x40, storing 0x40
        // is expected, while 0x11 is noted under the image of the first listed view.
        expected = expected || watch_values[i] == value;
    }
    // A byte that took a value no view was compiled with: the next build
    // learns that it changes.
    if (begin != end && !expected && cyc_capture_enabled())
        cyc_capture_note_volatile(slot_address(slot), value, views[watch_views[begin]]->image, 1);
}

void cyc_ramview_end_frame(void)
{
    // The event's 16-bit field is capped, so 70000 validations log as 65535. Frames without view
    // activity log nothing.
    if (frame_validated || frame_entries)
        cyc_event_log(CYC_EV_VIEW_FRAME, (uint16_t)(frame_validated > 0xFFFF ? 0xFFFF : frame_validated),
                      frame_entries);
    frame_validated = frame_entries = 0;
}

uint32_t cyc_ramview_count(void)
{
    return usable_count;
}

uint32_t cyc_ramview_compiled_count(void)
{
    return view_count;
}

uint32_t cyc_ramview_status(uint32_t view)
{
    return status && view < view_count ? status[view] : 0xFF;
}

uint32_t cyc_ramview_state_size(void)
{
    return status ? view_count : 0;
}

// Writes one byte per view, so the buffer needs cyc_ramview_state_size() bytes.
void cyc_ramview_state_save(uint8_t *dst)
{
    if (status)
        memcpy(dst, status, view_count);
}

// Bytes are matched to views by number alone, so the source must come from the same table. A
// restored valid status is used without a new comparison.
void cyc_ramview_state_load(const uint8_t *src)
{
    if (status)
        memcpy(status, src, view_count);
}

// Forces fresh comparisons. Unusable stays, as it follows from the view's addresses and not from
// memory contents.
void cyc_ramview_state_clear(void)
{
    for (uint32_t n = 0; status && n < view_count; n++)
        if (status[n] != CYC_RAMVIEW_UNUSABLE)
            status[n] = CYC_RAMVIEW_UNKNOWN;
    cyc_ramview_exit_flag = 0;
}

void cyc_ramview_write_list(FILE *file)
{
    static const char *const words[] = {"unknown", "valid", "invalid", "unusable"};
    fputs("# RAM views: index hash first-last entries folded-bytes runs state\n", file);
    for (uint32_t n = 0; n < view_count; n++) {
        const CycRamView *v = views[n];
        uint32_t bytes = 0;
        for (uint32_t r = 0; r < v->range_count; r++)
            bytes += v->ranges[r].length;
        // A view without entry PCs shows 0000-0000.
        uint16_t first = v->entry_count ? v->entry_pcs[0] : 0;
        uint16_t last = v->entry_count ? v->entry_pcs[v->entry_count - 1] : 0;
        // The mask keeps the index inside the four words.
        fprintf(file, "view %u %08X %04X-%04X %u %u %u %s\n", n, v->hash, first, last, v->entry_count, bytes,
                v->range_count, status ? words[status[n] & 3] : "-");
    }
}
