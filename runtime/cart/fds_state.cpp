// The disk's share of the machine state: its hash steps, its lines of the
// text state dump and the snapshot chunk (the disk record, copied whole with
// the live side array kept).
#include "cyc_cart.h"
#include "trace.h"

#include <cstring>

uint64_t cyc_fds_state_hash(uint64_t h)
{
    // The register block and the two reserved bytes after it.
    const uint8_t *bytes = (const uint8_t *)&cyc_cart.fds;
    for (size_t i = 0; i < sizeof(CycFdsRegs); i++)
        h = h * 131u + bytes[i];
    h *= 131u;
    const CycFdsDisk &d = cyc_fds_disk;
    h = ((h + (uint64_t)(int64_t)(d.current_side + 1)) * 131u + d.kind) * 131u + d.write_at;
    // The BIOS-call assist folds in here; with auto-swap off it changes nothing.
    return h;
}

uint64_t cyc_fds_hash_mix(uint64_t h)
{
    const CycFdsDisk &d = cyc_fds_disk;
    return cyc_hash_mix(h, (uint64_t)(uint32_t)(d.current_side + 1) << 56 ^ d.content_hash);
}

void cyc_fds_dump_text(FILE *f)
{
    const CycFdsRegs &r = cyc_cart.fds;
    const CycFdsDisk &d = cyc_fds_disk;
    fprintf(f, "fds.side %d\nfds.profile %d\n", d.current_side, (int)d.kind);
    fprintf(f, "fds.irq_reload %04X\nfds.irq_counter %04X\nfds.irq_enabled %u\nfds.irq_repeat %u\n", r.irq_reload,
            r.irq_counter, r.irq_enabled, r.irq_repeat);
    fprintf(f, "fds.disk_regs %u\nfds.sound_regs %u\nfds.write_data %02X\nfds.ctrl %02X\nfds.ext_out %02X\n",
            r.disk_regs, r.sound_regs, r.write_data, r.ctrl, r.ext_out);
    fprintf(f, "fds.timer_irq %u\nfds.disk_irq %u\nfds.transfer %u\nfds.read_data %02X\nfds.bad_crc %u\n", r.timer_irq,
            r.disk_irq, r.transfer, r.read_data, r.bad_crc);
    fprintf(f, "fds.end_of_head %u\nfds.gap_ended %u\nfds.scanning %u\nfds.prev_crc_control %u\nfds.at_end %u\n",
            r.end_of_head, r.gap_ended, r.scanning, r.prev_crc_control, r.at_end);
    fprintf(f, "fds.crc %04X\nfds.delay %u\nfds.position %u\nfds.disk_writes %u\n", r.crc, r.delay, r.position,
            d.disk_writes);
}

size_t cyc_fds_drive_state_size(void)
{
    return sizeof(CycFdsDisk);
}

void cyc_fds_drive_state_save(uint8_t *out)
{
    memcpy(out, &cyc_fds_disk, sizeof cyc_fds_disk);
}

void cyc_fds_drive_state_load(const uint8_t *bytes)
{
    CycFdsSide *sides = cyc_fds_disk.sides;
    const uint32_t count = cyc_fds_disk.side_count;
    memcpy(&cyc_fds_disk, bytes, sizeof cyc_fds_disk);
    cyc_fds_disk.sides = sides;
    cyc_fds_disk.side_count = count;
}
