// The "CYCFRAME" frame log (little-endian, no padding).
#include "frame_log.h"

#include <cstring>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "runner_machine_deps.h"

// Serialises the machine's memories and picture into a binary stream, one record per frame. The
// stream starts with a 12-byte header; each record then has a 36-byte head whose sizes tell a
// reader how long the blocks after it are. A run loop either calls cyc_frame_log_record itself or
// lets the machine call cyc_frame_log_hook, which takes its stream, range and index from the four
// globals here, so these must be set before the frame runs.
FILE *cyc_frame_log_file = nullptr;
int64_t cyc_frame_log_first = 0;
int64_t cyc_frame_log_last = -1;
int64_t cyc_frame_log_index = 0;

static void put_u32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

int cyc_frame_log_begin(FILE *file)
{
    uint8_t head[12];
    memcpy(head, "CYCFRAME", 8);
    put_u32(head + 8, 2);
    return fwrite(head, 1, sizeof head, file) == sizeof head;
}

void cyc_frame_log_record(FILE *file, uint32_t frame)
{
    uint32_t nt_size = 0, wram_size = 0, chr_size = 0;
    const uint8_t *nt = cyc_machine_nametable_ram(&nt_size);
    const uint8_t *wram = cyc_machine_wram(&wram_size);
    const uint8_t *chr = cyc_machine_chr_ram(&chr_size);
    const uint16_t *picture = cyc_machine_picture_indices();
    enum { PICTURE_BYTES = 256 * 240 * 2 };

    uint8_t head[36];
    put_u32(head + 0, frame);
    const uint64_t cycles = cyc_machine_cycles();
    put_u32(head + 4, (uint32_t)cycles);
    put_u32(head + 8, (uint32_t)(cycles >> 32));
    put_u32(head + 12, 2048);
    put_u32(head + 16, nt_size);
    // A null pointer gives size 0 whatever the size variable holds, matching the tests before the
    // writes below; head and body must agree or a reader loses its place.
    put_u32(head + 20, wram ? wram_size : 0);
    put_u32(head + 24, chr ? chr_size : 0);
    put_u32(head + 28, PICTURE_BYTES);
    // The disk system's sound unit; cartridges have none.
    uint8_t sound[CYC_FDS_SOUND_VIEW_SIZE];
    const uint32_t sound_size = cyc_fds_is_disk_system() ? cyc_fds_sound_view(sound) : 0;
    put_u32(head + 32, sound_size);
    // Write results are not looked at here; the stream's sticky error flag keeps a failure for the
    // caller to test.
    fwrite(head, 1, sizeof head, file);
    fwrite(cyc_machine_palette_ram(), 1, 32, file);
    fwrite(cyc_machine_oam(), 1, 256, file);
    fwrite(cyc_machine_cpu_ram(), 1, 2048, file);
    fwrite(nt, 1, nt_size, file);
    if (wram && wram_size)
        fwrite(wram, 1, wram_size, file);
    if (chr && chr_size)
        fwrite(chr, 1, chr_size, file);
    // Pixels little-endian whatever the host order.
    uint8_t row[256 * 2];
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 256; x++) {
            const uint16_t v = picture[y * 256 + x];
            row[2 * x] = (uint8_t)v;
            row[2 * x + 1] = (uint8_t)(v >> 8);
        }
        fwrite(row, 1, sizeof row, file);
    }
    if (sound_size)
        fwrite(sound, 1, sound_size, file);
}

void cyc_frame_log_hook(void)
{
    const int64_t i = cyc_frame_log_index;
    if (cyc_frame_log_file && i >= cyc_frame_log_first && (cyc_frame_log_last < 0 || i <= cyc_frame_log_last))
        cyc_frame_log_record(cyc_frame_log_file, (uint32_t)i);
}
