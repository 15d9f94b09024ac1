// The RAM Adapter (board 20): its register file, the timer IRQ and the disk
// drive. The drive moves the current side's stream under the head one byte
// per byte time (150 CPU cycles); each byte is read into $4031 or written
// from $4024 in the cycle at which `delay` is found 0. Everything the drive
// does is logged to the event ring as fds.* events.
#include "cyc_cart.h"
#include "cart_internal.h"
#include "cpu.h"
#include "event_ring.h"

#include <cstdlib>
#include <cstring>

// Register accesses change the state in cyc_cart.fds, and cyc_fds_drive_cycle acts on it one cycle
// at a time: it counts the timer, steps the sound and, when a byte is due, calls read_step or
// write_step. Written bytes pass through cyc_fds_disk_write_byte into cyc_fds_disk, which also
// holds the open write run and the change counters. Sides enter and leave through insert and
// eject, shared by the host's calls and the HLE's swaps. The register and drive code reports
// activity to the HLE as it goes.
CycFdsDiskHook cyc_fds_disk_hook;

static inline CycFdsRegs &regs(void)
{
    return cyc_cart.fds;
}

static inline const CycFdsProfileRow &row(void)
{
    // A kind outside the table falls back to row 0, so the index stays in range.
    const uint32_t k = cyc_fds_disk.kind;
    return cyc_fds_profile_rows[k < CYC_FDS_KIND_COUNT ? k : 0];
}

// ---------------------------------------------------------------------------
// Side table

bool cyc_fds_is_disk_system(void)
{
    return cyc_cart.mapper == 20;
}

uint32_t cyc_fds_side_count(void)
{
    return cyc_fds_disk.side_count;
}

int32_t cyc_fds_current_side(void)
{
    return cyc_fds_disk.current_side;
}

// Hands out the live buffer. cyc_fds_side_replace may move it when the length changes, so don't
// keep the pointer across that call. For a side out of range, length is left unwritten.
const uint8_t *cyc_fds_side_data(uint32_t side, uint32_t *length)
{
    if (side >= cyc_fds_disk.side_count)
        return nullptr;
    if (length)
        *length = cyc_fds_disk.sides[side].length;
    return cyc_fds_disk.sides[side].data;
}

// This copy has its own length because cyc_fds_side_replace can resize the live data while leaving
// this one alone.
const uint8_t *cyc_fds_side_untouched(uint32_t side, uint32_t *length)
{
    if (side >= cyc_fds_disk.side_count)
        return nullptr;
    if (length)
        *length = cyc_fds_disk.sides[side].untouched_length;
    return cyc_fds_disk.sides[side].untouched;
}

// Counts stored bytes that differed from what was there; rewriting the same value adds nothing,
// and neither does replacing a side.
uint32_t cyc_fds_bytes_changed(void)
{
    return cyc_fds_disk.disk_writes;
}

uint64_t cyc_fds_disk_generation(void)
{
    return cyc_fds_disk.generation;
}

bool cyc_fds_motor_running(void)
{
    return cyc_fds_is_disk_system() && cyc_fds_disk.current_side >= 0 && regs().motor;
}

// After $4025 stops the motor, the run stays open until the next drive cycle closes it, so the
// motor is tested as well.
bool cyc_fds_write_pending(void)
{
    return cyc_fds_motor_running() && cyc_fds_disk.run_open;
}

// ---------------------------------------------------------------------------
// Write runs and block tracking

static void close_write_run(void)
{
    CycFdsDisk *d = &cyc_fds_disk;
    if (!d->run_open)
        return;
    // The event field holds 16 bits, so 70000 changed bytes are logged as 65535; run_stored is
    // passed on unclamped.
    const uint16_t changed = d->run_changed > 0xFFFF ? 0xFFFF : (uint16_t)d->run_changed;
    // The side sits in the top 8 bits and the start position in the low 24: side 1 from 0x1234
    // gives 0x01001234.
    cyc_event_log_value(CYC_EV_FDS_WRUN, changed, (uint32_t)d->run_side << 24 | (d->run_from & 0xFFFFFF),
                        d->run_stored);
    d->run_open = 0;
    d->run_side = 0;
    d->run_from = d->run_stored = d->run_changed = 0;
    // Block tracking ends with the run, so a block cut short here is never logged as
    // CYC_EV_FDS_WBLOCK.
    d->block_state = d->block_mark = d->block_code = 0;
    d->block_crc_count = 0;
}

void cyc_fds_disk_write_byte(uint32_t position, uint8_t value, uint16_t *flags)
{
    CycFdsDisk *d = &cyc_fds_disk;
    const CycFdsRegs &r = regs();
    // A refused byte returns before CYC_FDS_BYTE_STORED is set, which is how the byte event shows
    // that nothing reached the disk.
    if (d->write_protect || d->current_side < 0 || (uint32_t)d->current_side >= d->side_count)
        return;
    const uint32_t side = (uint32_t)d->current_side;
    CycFdsSide *s = &d->sides[side];
    if (position >= s->length)
        return;
    const bool changed = s->data[position] != value;
    if (changed) {
        s->data[position] = value;
        d->disk_writes += 1;
        d->generation += 1;
        // Each change is folded into the previous hash, so the result depends on the order of
        // changes, and writing an old value back does not bring the old hash back.
        d->content_hash =
            (d->content_hash ^ ((uint64_t)side << 32 | (uint64_t)position << 8 | value)) * 0x100000001B3ull;
    }
    *flags |= CYC_FDS_BYTE_STORED;
    // The first stored byte opens a run even if its value equals the old one; run_changed tells
    // the two cases apart.
    if (!d->run_open) {
        d->run_open = 1;
        d->run_side = (int32_t)side;
        d->run_from = position;
        d->run_stored = d->run_changed = 0;
    }
    d->run_stored += 1;
    if (changed)
        d->run_changed += 1;

    if (!r.transfer_enable) {
        d->block_state = 0;
        return;
    }
    // State 0 waits for a nonzero block mark, state 1 takes the byte after it as the block code,
    // and state 2 counts the bytes written under crc_control.
    switch (d->block_state) {
    case 0:
        if (value != 0 && !r.crc_control) {
            d->block_mark = position;
            d->block_crc_count = 0;
            d->block_state = 1;
        }
        break;
    case 1:
        d->block_code = value;
        d->block_state = 2;
        break;
    default:
        // The second CRC byte completes the block. The logged length includes the mark and both
        // CRC bytes: a mark at 100 and a last byte at 159 give 60.
        if (r.crc_control && ++d->block_crc_count == 2) {
            cyc_event_log_value(CYC_EV_FDS_WBLOCK, (uint16_t)(side << 8 | (d->block_code & 0xFF)), d->block_mark,
                                position - d->block_mark + 1);
            d->block_state = 0;
        }
        break;
    }
}

// ---------------------------------------------------------------------------
// Eject, insert, replace

static int eject(uint8_t tag)
{
    CycFdsDisk *d = &cyc_fds_disk;
    if (d->current_side < 0)
        return 0;
    // Closed before the side leaves, or a side inserted before the next drive cycle could have its
    // bytes counted in the old side's run.
    close_write_run();
    d->current_side = -1;
    cyc_event_log(CYC_EV_FDS_SIDE, tag, 255);
    return 1;
}

static int insert(uint32_t side, uint8_t tag)
{
    CycFdsDisk *d = &cyc_fds_disk;
    if (d->current_side >= 0 || side >= d->side_count)
        return 0;
    d->current_side = (int32_t)side;
    cyc_event_log(CYC_EV_FDS_SIDE, tag, side);
    return 1;
}

int cyc_fds_eject(void)
{
    // Tested before the cancel, so a call that fails leaves a pending HLE swap alone.
    if (cyc_fds_disk.current_side < 0)
        return 0;
    cyc_fds_hle_cancel_request();
    if (!eject(0))
        return 0;
    if (cyc_fds_disk_hook)
        cyc_fds_disk_hook('E', 0);
    return 1;
}

int cyc_fds_insert_side(uint32_t side)
{
    if (cyc_fds_disk.current_side >= 0 || side >= cyc_fds_disk.side_count)
        return 0;
    // Drops any swap the HLE has under way, which would otherwise go on to its own eject or insert
    // after the host has chosen a side.
    cyc_fds_hle_cancel_request();
    if (!insert(side, 0))
        return 0;
    if (cyc_fds_disk_hook)
        cyc_fds_disk_hook('I', side);
    return 1;
}

// Unlike cyc_fds_eject, this neither cancels the HLE request nor calls the hook: the HLE uses it
// in the middle of its own swap, and a cancel would clear swap_step.
int cyc_fds_eject_for_swap(uint8_t tag)
{
    return eject(tag);
}

int cyc_fds_insert_for_swap(uint32_t side, uint8_t tag)
{
    return insert(side, tag);
}

int cyc_fds_side_replace(uint32_t side, const uint8_t *bytes, uint32_t length)
{
    CycFdsDisk *d = &cyc_fds_disk;
    if (side >= d->side_count || !bytes || length == 0)
        return 0;
    const bool current = d->current_side == (int32_t)side;
    // A side under a running motor is refused, since the drive may be partway through its stream.
    if (current && regs().motor)
        return 0;
    CycFdsSide *s = &d->sides[side];
    bool differs = s->length != length;
    if (differs) {
        // The result is kept apart from s->data, so when realloc fails the old buffer and length
        // still stand.
        uint8_t *data = (uint8_t *)realloc(s->data, length);
        if (!data)
            return 0;
        s->data = data;
        s->length = length;
        // A new length raises generation here and again at the copy below, so compare generations
        // for equality and don't count replacements by them.
        d->generation += 1;
    } else {
        differs = memcmp(s->data, bytes, length) != 0;
    }
    if (differs) {
        memcpy(s->data, bytes, length);
        d->generation += 1;
    }
    const uint64_t crc = cyc_ines_crc32(0, bytes, length);
    // Mixed in even when the bytes are identical, unlike generation. The CRC fills the low 32 bits
    // and the side starts at bit 40.
    d->content_hash = (d->content_hash ^ (crc | (uint64_t)side << 40)) * 0x100000001B3ull;
    CycFdsRegs &r = regs();
    // Keeps the head inside a shorter side: position 65000 with a new length of 60000 becomes
    // 59999. The zero length refused above would wrap here.
    if (current && r.position >= length)
        r.position = length - 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Power-on and registers

void cyc_fds_bank_setup(void)
{
    CycCart *c = &cyc_cart;
    // $8000-$DFFF: disk RAM at work-RAM offsets $2000-$7FFF.
    for (int n = 0; n < 6; n++)
        c->prg_off[n] = CYC_PAGE_WRAM | (int32_t)(0x2000 + n * 0x1000);
    c->prg_off[6] = 0;
    // With one page the mask is 0 and the page shows in both upper slots; with two, the last slot
    // gets offset 4096.
    c->prg_off[7] = (int32_t)(4096 * (1 & (c->prg_pages - 1)));
    for (uint32_t i = 0; i < 8; i++)
        c->chr_off[i] = (int32_t)((i & (c->chr_pages - 1)) * 1024);
}

int cyc_fds_power_on(void)
{
    CycFdsDisk *d = &cyc_fds_disk;
    // Clears the run without logging it, unlike close_write_run. The side in the drive and its
    // written bytes survive power-on.
    d->run_open = 0;
    d->run_side = 0;
    d->run_from = d->run_stored = d->run_changed = 0;
    d->block_state = d->block_mark = d->block_code = 0;
    d->block_crc_count = 0;
    memset(&cyc_cart.fds, 0, sizeof cyc_cart.fds);
    CycFdsRegs &r = regs();
    // Both register groups start enabled; with disk_regs at 0, writes to $4024-$4026 would be
    // dropped until the program set $4023.
    r.disk_regs = 1;
    r.sound_regs = 1;
    cyc_fds_sound_profile(d->kind);
    cyc_fds_sound_reset();
    cyc_cart.mirroring = 1;
    cyc_event_log(CYC_EV_FDS_SIDE, 1, d->current_side >= 0 ? (uint32_t)d->current_side : 255);
    cyc_fds_hle_reset();
    return 0;
}

int cyc_fds_irq_pending(void)
{
    const CycFdsRegs &r = regs();
    return r.timer_irq || r.disk_irq;
}

// Clears the pending IRQs named by bits (1 timer, 2 disk) and logs what was
// pending among them.
static void acknowledge(uint16_t addr, unsigned bits)
{
    CycFdsRegs &r = regs();
    unsigned cleared = 0;
    if ((bits & 1) && r.timer_irq)
        cleared |= 1;
    if ((bits & 2) && r.disk_irq)
        cleared |= 2;
    if (bits & 1)
        r.timer_irq = 0;
    if (bits & 2)
        r.disk_irq = 0;
    if (cleared)
        cyc_event_log(CYC_EV_FDS_ACK, addr, cleared);
}

void cyc_fds_write_register(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    CycFdsRegs &r = regs();
    if (addr >= 0x6000 && addr < 0xE000) {
        const uint32_t off = addr - 0x6000u;
        // Watch slots for this RAM start at 0x0800: $6000 maps to 0x0800 and $DFFF to 0x87FF.
        const uint16_t slot = (uint16_t)(addr - 0x5800);
        // The observer runs before the store, while wram still holds the old byte, and only when
        // the value really changes.
        if (cyc_cpu.watched[slot] && c->wram[off] != value)
            cyc_ram_write_observer(slot, value, cyc_cpu.watched);
        c->wram[off] = value;
        return;
    }
    if (addr > 0x4092)
        return;
    // Logged ahead of the enable checks, so ignored writes appear in the event ring too.
    cyc_event_log(CYC_EV_FDS_WRITE, addr, value);
    if (addr >= 0x4024 && addr <= 0x4026 && !r.disk_regs)
        return;
    if (addr >= 0x4040) {
        if (r.sound_regs)
            cyc_fds_sound_write(addr, value);
        return;
    }
    switch (addr) {
    // Only the reload value changes here; a running counter picks it up when it next expires or
    // when $4022 enables the timer again.
    case 0x4020: r.irq_reload = (uint16_t)((r.irq_reload & 0xFF00) | value); break;
    case 0x4021: r.irq_reload = (uint16_t)((r.irq_reload & 0x00FF) | value << 8); break;
    case 0x4022:
        r.irq_repeat = value & 1;
        if ((value & 2) && r.disk_regs) {
            r.irq_enabled = 1;
            r.irq_counter = r.irq_reload;
        } else {
            r.irq_enabled = 0;
            acknowledge(addr, 1);
        }
        break;
    case 0x4023:
        r.disk_regs = value & 1;
        r.sound_regs = (value >> 1) & 1;
        if (!(value & 1)) {
            r.irq_enabled = 0;
            acknowledge(addr, 3);
        }
        break;
    case 0x4024:
        // The byte waits in write_data until write_step takes it. Clearing transfer lets the
        // program see the next request.
        cyc_fds_hle_mark_activity();
        r.write_data = value;
        r.transfer = 0;
        acknowledge(addr, 2);
        break;
    case 0x4025: {
        const uint8_t motor = value & 1;
        // Compared before r.motor is overwritten, so that only a real change is logged as a motor
        // event.
        const bool changed = motor != r.motor;
        r.ctrl = value;
        r.motor = motor;
        r.transfer_reset = (value >> 1) & 1;
        r.read_mode = (value >> 2) & 1;
        c->mirroring = (value & 0x08) ? 0 : 1;
        r.crc_control = (value >> 4) & 1;
        r.transfer_enable = (value >> 6) & 1;
        r.disk_irq_enabled = (value >> 7) & 1;
        acknowledge(addr, 2);
        if (changed)
            cyc_event_log(CYC_EV_FDS_MOTOR, 0, motor);
        break;
    }
    case 0x4026: r.ext_out = value; break;
    default: break;
    }
}

int cyc_fds_read_register(uint16_t addr, uint8_t *value)
{
    const CycCart *c = &cyc_cart;
    CycFdsRegs &r = regs();
    if (addr >= 0x6000 && addr < 0x8000) {
        *value = c->wram[addr - 0x6000];
        return 1;
    }
    if (addr > 0x4092)
        return 0;
    // Starts from the caller's value, so bits that a register does not drive pass through
    // unchanged.
    uint8_t v = *value;
    if (addr >= 0x4040) {
        if (!r.sound_regs || !cyc_fds_sound_read(addr, &v))
            return 0;
    } else if (addr < 0x4030 || addr > 0x4033 || !r.disk_regs) {
        return 0;
    } else {
        const CycFdsProfileRow &p = row();
        const CycFdsDisk &d = cyc_fds_disk;
        switch (addr) {
        case 0x4030: {
            v = (uint8_t)((v & p.status_open_bus_mask) | r.timer_irq | r.transfer << 1);
            if (p.status_mirroring && c->mirroring == 0)
                v |= 0x08;
            // bad_crc is recorded in any case; this only decides whether the program sees it in
            // bit 4.
            const bool report =
                d.crc_check || d.kind == CYC_FDS_KIND_HARDWARE || (d.kind == CYC_FDS_KIND_MESEN2 && d.image_has_crc);
            if (r.bad_crc && report)
                v |= 0x10;
            if (p.status_end_of_head && r.at_end)
                v |= 0x40;
            // Reading the status uses up the transfer flag and both IRQs, so v has to be built
            // before this.
            r.transfer = 0;
            acknowledge(addr, 3);
            break;
        }
        case 0x4031:
            cyc_fds_hle_mark_activity();
            r.transfer = 0;
            acknowledge(addr, 2);
            v = r.read_data;
            break;
        case 0x4032:
            cyc_fds_hle_count_status_read();
            // The low three bits are replaced. An empty drive reads 7; a write-protected side that
            // is not yet scanning reads 6, and 4 once it scans.
            v &= 0xF8;
            if (d.current_side < 0)
                v |= 0x07;
            else
                v |= (uint8_t)((r.scanning ? 0 : 2) | (d.write_protect ? 4 : 0));
            break;
        default:
            v = r.ext_out;
            if (p.battery_bit)
                v = (uint8_t)((v & 0x7F) | (r.transfer_reset ? 0 : 0x80));
            break;
        }
    }
    cyc_event_log(CYC_EV_FDS_READ, addr, v);
    *value = v;
    return 1;
}

// ---------------------------------------------------------------------------
// The drive

static inline void raise_disk_irq(uint16_t *flags)
{
    CycFdsRegs &r = regs();
    // An IRQ already pending is not logged again, but the byte's flag is set either way.
    if (!r.disk_irq) {
        r.disk_irq = 1;
        cyc_event_log(CYC_EV_FDS_IRQ, 0, 2);
    }
    *flags |= CYC_FDS_BYTE_IRQ;
}

static inline uint16_t crc_standard(uint16_t crc, uint8_t b)
{
    // The 0x8408 form shifts right, low bit first. Running it over a block and then the block's
    // CRC, low byte first, leaves 0, which read_step relies on.
    crc ^= b;
    for (int i = 0; i < 8; i++)
        crc = (uint16_t)((crc >> 1) ^ (0x8408u & (0u - (crc & 1u))));
    return crc;
}

// Each bit enters at the top after the shift, so the register lags the
// standard form by sixteen bits.
static inline uint16_t crc_serial(uint16_t crc, uint8_t b)
{
    for (int i = 0; i < 8; i++) {
        crc = (uint16_t)((crc >> 1) ^ (0x8408u & (0u - (crc & 1u))));
        crc ^= (uint16_t)(((b >> i) & 1u) << 15);
    }
    return crc;
}

static inline uint16_t crc_step(uint16_t crc, uint8_t b)
{
    return row().standard_crc ? crc_standard(crc, b) : crc_serial(crc, b);
}

static uint8_t read_step(uint16_t *flags)
{
    CycFdsRegs &r = regs();
    const CycFdsSide &s = cyc_fds_disk.sides[cyc_fds_disk.current_side];
    close_write_run();
    const uint8_t b = r.position < s.length ? s.data[r.position] : 0;
    // Testing the previous byte's crc_control lets the first byte read with it on still enter the
    // CRC; the check further down then runs on the finished value.
    if (!r.prev_crc_control)
        r.crc = crc_step(r.crc, b);
    if (!r.transfer_enable) {
        r.gap_ended = 0;
        r.crc = 0;
        if (row().standard_crc)
            r.bad_crc = 0;
    } else if (!r.gap_ended) {
        // Zero bytes leave a CRC of 0 at 0, so however long the gap is, the sum in effect starts
        // with the mark.
        if (b != 0) {
            // The block mark: transferred, but without an IRQ.
            r.gap_ended = 1;
            r.transfer = 1;
            r.read_data = b;
            *flags |= CYC_FDS_BYTE_MARK | CYC_FDS_BYTE_TRANSFER;
        }
    } else {
        r.transfer = 1;
        r.read_data = b;
        *flags |= CYC_FDS_BYTE_TRANSFER;
        if (r.disk_irq_enabled)
            raise_disk_irq(flags);
    }
    if (!r.prev_crc_control && r.crc_control) {
        r.bad_crc = r.crc != 0;
        cyc_event_log(CYC_EV_FDS_CRC, r.bad_crc, r.crc);
    }
    if (r.crc_control)
        *flags |= CYC_FDS_BYTE_CRC;
    return b;
}

static uint8_t write_step(uint16_t *flags)
{
    CycFdsRegs &r = regs();
    const bool standard = row().standard_crc != 0;
    *flags |= CYC_FDS_BYTE_WRITE;
    uint8_t b = 0;
    if (!r.crc_control) {
        r.transfer = 1;
        *flags |= CYC_FDS_BYTE_TRANSFER;
        if (r.disk_irq_enabled)
            raise_disk_irq(flags);
        // With transfer_enable off, b stays 0 and the head writes gap, though the transfer flag
        // and IRQ above still come for every byte.
        if (r.transfer_enable) {
            b = r.write_data;
            r.crc = crc_step(r.crc, b);
        } else if (standard) {
            r.crc = 0;
        } else {
            r.crc = crc_serial(r.crc, 0);
        }
    } else if (standard) {
        if (r.transfer_enable) {
            // The low byte goes out first and the shift brings down the high one: 0x1234 writes
            // 0x34, then 0x12, then zeros.
            b = (uint8_t)r.crc;
            r.crc >>= 8;
        } else {
            r.crc = 0;
        }
    } else {
        // On the first CRC byte only, sixteen zero bits are pushed through to make up the lag of
        // crc_serial; repeating this would spoil the second byte.
        if (!r.prev_crc_control) {
            uint16_t crc = r.crc;
            for (int i = 0; i < 16; i++)
                crc = (uint16_t)((crc >> 1) ^ (0x8408u & (0u - (crc & 1u))));
            r.crc = crc;
        }
        b = (uint8_t)r.crc;
        r.crc >>= 8;
    }
    // In this mode bytes land two positions behind the head: the byte at position 2 goes to offset
    // 0, and the first two have no place and are dropped.
    if (cyc_fds_disk.write_at == 1) {
        if (r.position >= 2)
            cyc_fds_disk_write_byte(r.position - 2, b, flags);
    } else {
        cyc_fds_disk_write_byte(r.position, b, flags);
    }
    // A later read has to find a block mark again before it transfers anything.
    r.gap_ended = 0;
    if (standard)
        r.bad_crc = 0;
    if (r.crc_control)
        *flags |= CYC_FDS_BYTE_CRC;
    return b;
}

void cyc_fds_drive_cycle(void)
{
    CycFdsRegs &r = regs();
    CycFdsDisk *d = &cyc_fds_disk;
    if (r.irq_enabled) {
        // Fires every irq_reload + 1 cycles.
        if (r.irq_counter != 0) {
            r.irq_counter -= 1;
        } else {
            if (!r.timer_irq) {
                r.timer_irq = 1;
                cyc_event_log(CYC_EV_FDS_IRQ, 0, 1);
            }
            r.irq_counter = r.irq_reload;
            if (!r.irq_repeat)
                r.irq_enabled = 0;
        }
    }
    cyc_fds_sound_step();

    // The timer and sound above run without a disk. Setting end_of_head here makes the next start
    // with a side and motor begin with a rewind.
    if (d->current_side < 0 || !r.motor) {
        close_write_run();
        r.end_of_head = 1;
        r.scanning = 0;
        return;
    }
    // transfer_reset holds the drive only before scanning starts; once bytes are moving it no
    // longer stops them.
    if (r.transfer_reset && !r.scanning)
        return;
    const CycFdsProfileRow &p = row();
    if (r.end_of_head) {
        close_write_run();
        r.delay = p.rewind_delay;
        r.at_end = 0;
        r.position = 0;
        r.end_of_head = 0;
        r.gap_ended = 0;
        cyc_event_log(CYC_EV_FDS_REWIND, 0, r.delay);
        cyc_fds_hle_note_rewind();
        return;
    }
    if (r.delay != 0) {
        r.delay -= 1;
        return;
    }

    if (!r.scanning) {
        cyc_event_log(CYC_EV_FDS_READY, 0, r.position);
        cyc_fds_hle_note_ready();
    }
    r.scanning = 1;
    if (!r.transfer_reset)
        cyc_fds_hle_mark_activity();
    uint16_t flags = 0;
    const uint8_t b = r.read_mode ? read_step(&flags) : write_step(&flags);
    cyc_event_log(CYC_EV_FDS_BYTE, flags, (r.position & 0xFFFFFFu) | (uint32_t)b << 24);
    // Saved after the step, since both steps compare it with the current bit to find the first
    // byte under crc_control.
    r.prev_crc_control = r.crc_control;
    r.position += 1;
    const uint32_t length = d->sides[d->current_side].length;
    if (r.position < length) {
        // The byte falls in the cycle after the count reaches 0, so the period is byte_period + 1
        // cycles: 149 gives 150.
        r.delay = p.byte_period;
        return;
    }
    close_write_run();
    // The side is over, so the drive stops its own motor. The program must set bit 0 of $4025
    // again to rewind, and at_end stays set until that rewind.
    r.motor = 0;
    r.at_end = 1;
    cyc_event_log(CYC_EV_FDS_END, 0, length);
    cyc_event_log(CYC_EV_FDS_MOTOR, 1, 0);
    if (p.end_irq && r.disk_irq_enabled)
        raise_disk_irq(&flags);
}
