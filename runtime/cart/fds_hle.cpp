// The BIOS-call assists: the HLE watches the RAM Adapter BIOS from outside,
// without changing what it executes. It finds the BIOS's disk-ID check by
// its anchor instruction, groups frames with disk activity into load spans,
// and with auto-swap on puts in the side the check asks for, or ejects and
// re-inserts a side when the BIOS sits polling the drive after disk
// activity. Its record travels in save states as the "FDSH" section.
#include "cyc_cart.h"
#include "bus.h"
#include "cpu.h"
#include "event_ring.h"
#include "machine.h"

#include <cstring>

CycFdsHle cyc_fds_hle;

extern uint32_t cyc_frame_number;

enum : uint8_t {
    HLE_CONFIG = 1,
    HLE_KEEP = 2,
    HLE_SWAP = 3,
    HLE_AMBIGUOUS = 4,
    HLE_NOMATCH = 5,
    HLE_WAIT = 6,
    HLE_EJECT = 7,
    HLE_INSERT = 8,
    HLE_CANCEL = 9,
};

enum : uint32_t {
    HLE_HOLD_FRAMES = 60,   // a span stays open this long after a disk-ID request
    HLE_QUIET_CLOSE = 30,   // quiet frames after which a span closes
    HLE_POLL_FRAMES = 20,   // frames of status polling that make a wait
    HLE_POLL_GAP = 30,      // frames without polling that end a wait's count
    HLE_ID_COUNTDOWN = 3,   // frames from a disk-ID swap's eject to its insert
    HLE_WAIT_COUNTDOWN = 10 // frames from a wait's eject to its insert
};

CycFdsHle *cyc_fds_hle_state_chunk(size_t *size)
{
    if (size)
        *size = sizeof cyc_fds_hle;
    return &cyc_fds_hle;
}

static uint32_t current_or_empty(void)
{
    const int32_t side = cyc_fds_current_side();
    return side < 0 ? 255u : (uint32_t)side;
}

static void log_config(void)
{
    const CycFdsHle &h = cyc_fds_hle;
    cyc_event_log_value(CYC_EV_FDS_HLE, HLE_CONFIG, (uint32_t)(h.fast_load << 1 | h.auto_swap), h.id_check);
}

int cyc_fds_disk_info_offset(uint32_t side, uint32_t *block)
{
    uint32_t length = 0;
    const uint8_t *data = cyc_fds_side_data(side, &length);
    if (!data)
        return 0;
    uint32_t m = 0;
    while (m < length && data[m] == 0)
        m++;
    if (m >= length || data[m] != 0x80 || length - m < 57 || data[m + 1] != 1)
        return 0;
    if (block)
        *block = m + 1;
    return 1;
}

uint32_t cyc_fds_readable_sides(void)
{
    uint32_t n = 0;
    for (uint32_t s = 0; s < cyc_fds_side_count(); s++)
        n += (uint32_t)cyc_fds_disk_info_offset(s, nullptr);
    return n;
}

// Bit s set for every side below 32 whose disk ID matches the expected
// bytes (0xFF matches anything).
static uint32_t match_mask(const uint8_t expected[10])
{
    uint32_t mask = 0;
    const uint32_t count = cyc_fds_side_count();
    for (uint32_t s = 0; s < count && s < 32; s++) {
        uint32_t block = 0;
        if (!cyc_fds_disk_info_offset(s, &block))
            continue;
        uint32_t length = 0;
        const uint8_t *data = cyc_fds_side_data(s, &length);
        bool match = true;
        for (int i = 0; i < 10 && match; i++)
            match = expected[i] == 0xFF || expected[i] == data[block + 15 + i];
        if (match)
            mask |= 1u << s;
    }
    return mask;
}

static uint8_t peek(uint16_t address)
{
    uint8_t v = 0;
    return cyc_machine_peek(address, &v) ? v : 0;
}

// The BIOS executes its disk-ID check: find the sides that carry the ID
// it expects and, with auto-swap, decide what to do.
static void disk_id_request(void)
{
    CycFdsHle &h = cyc_fds_hle;
    const uint16_t pointer = (uint16_t)(peek(h.id_pointer) | peek((uint16_t)(h.id_pointer + 1)) << 8);
    uint8_t id[10];
    for (int i = 0; i < 10; i++)
        id[i] = peek((uint16_t)(pointer + i));
    const uint32_t mask = match_mask(id);
    const uint32_t drive = current_or_empty();
    h.id_requests += 1;
    h.activity |= 1;
    cyc_event_log_value(CYC_EV_FDS_IDREQ, pointer, mask, drive);
    auto le32 = [&](int at) {
        return (uint32_t)id[at] | (uint32_t)id[at + 1] << 8 | (uint32_t)id[at + 2] << 16 | (uint32_t)id[at + 3] << 24;
    };
    cyc_event_log_value(CYC_EV_FDS_IDBYTES, (uint16_t)(id[8] | id[9] << 8), le32(0), le32(4));
    if (!h.auto_swap)
        return;
    h.wait_round = 0;
    h.host_swapped = 0;
    if (mask == 0) {
        cyc_event_log_value(CYC_EV_FDS_HLE, HLE_NOMATCH, 0, drive);
    } else if (drive != 255 && (mask >> drive & 1)) {
        cyc_event_log_value(CYC_EV_FDS_HLE, HLE_KEEP, drive, mask);
        h.swap_step = 0;
    } else if ((mask & (mask - 1)) == 0) {
        const uint8_t target = (uint8_t)__builtin_ctz(mask);
        cyc_event_log_value(CYC_EV_FDS_HLE, HLE_SWAP, target, mask);
        h.swap_target = target;
        h.swap_step = 1;
        h.swap_countdown = HLE_ID_COUNTDOWN;
    } else {
        cyc_event_log_value(CYC_EV_FDS_HLE, HLE_AMBIGUOUS, mask, drive);
    }
}

void cyc_fds_hle_bios_call(uint16_t address)
{
    CycFdsHle &h = cyc_fds_hle;
    if (!h.id_check)
        return;
    if (address == h.id_check) {
        h.anchor_cycle = cyc_hw.cycles;
        h.anchor_armed = 1;
        return;
    }
    // Only the operand fetch right after the opcode fetch at the anchor
    // (DMA cycles may fall between them) means the instruction runs.
    if (!h.anchor_armed || address != (uint16_t)(h.id_check + 1) ||
        cyc_hw.cycles != h.anchor_cycle + 1 + cyc_cpu.dma_stall)
        return;
    h.anchor_armed = 0;
    disk_id_request();
}

void cyc_fds_hle_count_status_read(void)
{
    cyc_fds_hle.status_reads += 1;
}

void cyc_fds_hle_mark_activity(void)
{
    cyc_fds_hle.activity |= 2;
}

void cyc_fds_hle_note_rewind(void)
{
    CycFdsHle &h = cyc_fds_hle;
    h.activity |= 4;
    h.rewinding = 1;
    h.hold = 0;
}

void cyc_fds_hle_note_ready(void)
{
    cyc_fds_hle.rewinding = 0;
}

void cyc_fds_hle_cancel_request(void)
{
    CycFdsHle &h = cyc_fds_hle;
    if (h.swap_step)
        cyc_event_log_value(CYC_EV_FDS_HLE, HLE_CANCEL, h.swap_target, h.swap_step);
    h.swap_step = 0;
    h.wait_armed = 0;
    h.poll_frames = 0;
    h.poll_gap = 0;
    h.host_swapped = 1;
}

void cyc_fds_hle_reset(void)
{
    CycFdsHle &h = cyc_fds_hle;
    uint8_t config[CYC_FDS_HLE_CONFIG_BYTES];
    memcpy(config, &h, sizeof config);
    memset(&h, 0, sizeof h);
    memcpy(&h, config, sizeof config);
    if (h.auto_swap || h.fast_load)
        log_config();
}

// One step of a swap under way, or the wait detection. A: this frame's
// activity bits, R: its status reads.
static void swap_step(uint8_t a, uint32_t r)
{
    CycFdsHle &h = cyc_fds_hle;
    for (int pass = 0; pass < 2; pass++) {
        const int32_t current = cyc_fds_current_side();
        if (h.swap_step == 1) {
            if (current >= 0) {
                h.put_back = (uint8_t)current;
                cyc_fds_eject_for_swap(2);
                cyc_event_log_value(CYC_EV_FDS_HLE, HLE_EJECT, (uint32_t)current, h.swap_countdown);
            } else {
                h.put_back = 255;
            }
            h.swap_step = 2;
            return;
        }
        if (h.swap_step == 2) {
            if (h.swap_countdown)
                h.swap_countdown -= 1;
            if (h.swap_countdown != 0)
                return;
            h.swap_step = 0;
            if (cyc_fds_current_side() < 0 && cyc_fds_insert_for_swap(h.swap_target, 2)) {
                if (h.swap_target == h.put_back)
                    h.disk_bumps += 1;
                else
                    h.auto_swaps += 1;
                cyc_event_log_value(CYC_EV_FDS_HLE, HLE_INSERT, h.swap_target, h.wait_round);
            }
            return;
        }
        if (a || h.rewinding || h.hold > 0) {
            if (!h.host_swapped)
                h.wait_armed = 1;
            h.poll_frames = 0;
            h.poll_gap = 0;
            return;
        }
        if (!h.wait_armed || current < 0)
            return;
        if (r) {
            h.poll_frames += 1;
            h.poll_gap = 0;
        } else if (++h.poll_gap > HLE_POLL_GAP) {
            h.poll_frames = 0;
            h.poll_gap = 0;
            return;
        }
        if (h.poll_frames < HLE_POLL_FRAMES)
            return;
        // The BIOS waits for the player: the first time for the same side
        // to come back, then for the next one.
        uint32_t target = (uint32_t)current;
        if (h.wait_round)
            target = (target + 1) % cyc_fds_side_count();
        cyc_event_log_value(CYC_EV_FDS_HLE, HLE_WAIT, target, h.poll_frames);
        h.swap_target = (uint8_t)target;
        h.swap_step = 1;
        h.swap_countdown = HLE_WAIT_COUNTDOWN;
        h.wait_armed = 0;
        h.poll_frames = 0;
        h.poll_gap = 0;
        if (h.wait_round < 255)
            h.wait_round += 1;
        a = 0;
    }
}

void cyc_fds_hle_frame(void)
{
    CycFdsHle &h = cyc_fds_hle;
    const uint8_t a = h.activity;
    const uint32_t r = h.status_reads;
    h.activity = 0;
    h.status_reads = 0;
    const bool active = a || h.rewinding || h.hold > 0 || (h.auto_swap && h.swap_step);
    if (h.hold > 0)
        h.hold -= 1;
    if (a & 1)
        h.hold = HLE_HOLD_FRAMES;
    h.fast_active = active ? 1 : 0;
    const uint32_t frame = cyc_frame_number;
    if (active) {
        if (!h.span_open) {
            h.span_open = 1;
            h.span_first = frame;
            h.span_frames = 1;
        } else {
            h.span_frames += 1;
        }
        h.quiet_frames = 0;
        h.span_last = frame;
    } else if (h.span_open && ++h.quiet_frames > HLE_QUIET_CLOSE) {
        h.span_open = 0;
        h.spans += 1;
        const uint32_t frames = h.span_frames > 32767 ? 32767u : h.span_frames;
        cyc_event_log_value(CYC_EV_FDS_SPAN, (uint16_t)(h.fast_load << 15 | frames), h.span_first,
                            h.span_last - h.span_first + 1);
    }
    if (h.auto_swap)
        swap_step(a, r);
}

void cyc_fds_hle_apply(const CycFdsHleConfig *config)
{
    CycFdsHle &h = cyc_fds_hle;
    const uint8_t before = (uint8_t)(h.fast_load << 1 | h.auto_swap);
    const uint8_t was_swapping = h.auto_swap;
    h.auto_swap = config->auto_swap ? 1 : 0;
    h.fast_load = config->fast_load ? 1 : 0;
    h.id_check = config->id_check;
    h.id_pointer = config->id_pointer;
    h.reserved0[0] = 0;
    if (!h.id_check)
        h.auto_swap = 0;
    if (was_swapping && !h.auto_swap) {
        // A side already out is not left out.
        if (h.swap_step == 2 && cyc_fds_current_side() < 0)
            cyc_fds_insert_for_swap(h.swap_target, 2);
        h.swap_step = 0;
    }
    if ((uint8_t)(h.fast_load << 1 | h.auto_swap) != before)
        log_config();
}

void cyc_fds_hle_status(CycFdsHleStatus *out)
{
    const CycFdsHle &h = cyc_fds_hle;
    memset(out, 0, sizeof *out);
    out->auto_swap = h.auto_swap;
    out->fast_load = h.fast_load;
    out->anchor_known = h.id_check ? 1 : 0;
    out->fast_active = h.fast_active;
    out->pending_target = h.swap_step ? (int16_t)h.swap_target : (int16_t)-1;
    out->auto_swaps = h.auto_swaps;
    out->disk_bumps = h.disk_bumps;
    out->spans = h.spans + (h.span_open ? 1u : 0u);
    out->id_requests = h.id_requests;
}

int cyc_fds_hle_fast_active(void)
{
    return cyc_fds_hle.fast_active ? 1 : 0;
}

int cyc_fds_hle_fast_forward(void)
{
    return cyc_fds_hle.fast_load && cyc_fds_hle.fast_active ? 1 : 0;
}

uint64_t cyc_fds_hle_hash(uint64_t h)
{
    const CycFdsHle &s = cyc_fds_hle;
    if (!s.auto_swap)
        return h;
    h *= 131u;
    const uint8_t bytes[7] = {s.swap_step,  s.swap_countdown, s.swap_target, s.wait_armed,
                              s.wait_round, s.host_swapped,   s.put_back};
    for (uint8_t b : bytes)
        h = (h + b) * 131u;
    uint64_t e = h + (s.poll_frames & 0xFFu);
    e = e * 131u + (uint32_t)(s.poll_frames >> 8);
    e = e * 131u + (s.poll_gap & 0xFFu);
    e = e * 131u + (uint32_t)(s.poll_gap >> 8);
    e = e * 131u + (uint8_t)s.hold;
    e = e * 131u + s.rewinding;
    return e * 131u + 165u;
}

double cyc_host_frame_seconds(void)
{
    return cyc_machine_frame_seconds();
}

int cyc_fds_hle_find_anchor(uint32_t bios_crc, const char *bios_path, CycFdsHleAnchor *out)
{
    memset(out, 0, sizeof *out);
    uint8_t expected[3] = {0x20, 0xE3, 0xE6};
    size_t expected_size = 3;
    if (bios_crc == CYC_FDS_BIOS_STANDARD_CRC) {
        out->configured = 1;
        out->id_check = 0xE445;
        out->id_pointer = 0;
    } else {
        // Another BIOS names its anchor in its sidecar; only a JSR in the
        // BIOS area can be one.
        CycFdsBiosSidecar sidecar;
        if (!bios_path || !cyc_fds_bios_sidecar_read(bios_path, &sidecar) || !sidecar.has_hle_id_check)
            return 0;
        out->configured = 1;
        out->id_pointer = sidecar.has_hle_id_pointer ? (uint8_t)sidecar.hle_id_pointer : 0;
        if (sidecar.hle_id_check < 0xE000 || sidecar.hle_id_check > 0xFFFF)
            return 0;
        out->id_check = (uint16_t)sidecar.hle_id_check;
        expected_size = 1;
    }
    for (size_t i = 0; i < expected_size; i++) {
        uint8_t v = 0;
        if (!cyc_machine_peek((uint16_t)(out->id_check + i), &v) || v != expected[i]) {
            out->id_check = 0;
            return 0;
        }
    }
    out->anchor_valid = 1;
    return 1;
}
