// Writing a "CYCSTATE" image: the 32-byte header, then the sections in their
// fixed order into one growing buffer, then "END ". A save that fails hands
// nothing over.
#include <cstdlib>
#include <cstring>

#include "build_constants.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "state_internal.h"

// Gathers the live machine into one heap buffer that the caller of cyc_state_serialize must free.
// Sections go through cyc_state_buffer_append, which grows the buffer by way of reserve. A failure
// there sets a flag that turns later appends into no-ops and is tested once after the last
// section. Helpers that need scratch memory of their own report its failure through their return
// value instead. The host pair lives outside any one save and stays until it is replaced.
CycStateHostSection state_host;
uint8_t state_host_installed;
uint32_t cyc_state_load_count;

enum : size_t { FIRST_CAPACITY = 1u << 20 };

void cyc_state_set_host_section(const CycStateHostSection *pair)
{
    // The pair is copied, so the caller's struct need not outlive the call. Null clears it and
    // uninstalls the section.
    state_host = pair ? *pair : CycStateHostSection{};
    state_host_installed = pair != nullptr;
}

uint32_t cyc_state_name_crc(const char *name)
{
    if (!name || !*name)
        return 0;
    return cyc_ines_crc32(0, (const uint8_t *)name, strlen(name));
}

// Sums up the record sizes of this build as one number for the header. Only sizes and their order
// in the list count, not the fields inside a record.
uint32_t cyc_state_layout_hash(void)
{
    size_t apu_size = 0;
    (void)cyc_apu_state_blob(&apu_size);
    // Sizes of the variable blocks, then the fixed records and planes.
    const uint64_t sizes[] = {
        apu_size,           STATE_FDS_HLE,   cyc_audio_save_state(nullptr, 0),
        sizeof(CycHw),      sizeof(CycCart), sizeof(CycPpu),
        CYC_CPU_SLICE_SIZE, STATE_PICI,      STATE_PICL,
        STATE_PICB,         STATE_TIME,      STATE_ZAPP,
        STATE_REGN,         STATE_TRAC,      CYC_STATE_MOD_NAME,
    };
    // 32-bit FNV-1a over each size as eight bytes, low byte first, so the host's byte order does
    // not affect it.
    uint32_t h = 0x811C9DC5u;
    for (uint64_t v : sizes)
        for (int i = 0; i < 8; i++)
            h = (h ^ (uint8_t)(v >> (8 * i))) * 0x01000193u;
    return h;
}

static bool reserve(CycStateBuffer *b, size_t more)
{
    if (b->failed)
        return false;
    // length never exceeds capacity, so this subtraction cannot wrap, whereas length + more could.
    if (more <= b->capacity - b->length)
        return true;
    size_t cap = b->capacity ? b->capacity : FIRST_CAPACITY;
    // Doubles until the data fits: with 1,000,000 bytes used of 1 MiB and 2,000,000 more to add, 2
    // MiB leaves 1,097,152, so it goes on to 4 MiB.
    while (more > cap - b->length) {
        if (cap > SIZE_MAX / 2) {
            b->failed = 1;
            return false;
        }
        cap *= 2;
    }
    uint8_t *grown = (uint8_t *)realloc(b->data, cap);
    // A failed realloc leaves the old block alive in b->data, where cyc_state_serialize still
    // finds and frees it.
    if (!grown) {
        b->failed = 1;
        return false;
    }
    b->data = grown;
    b->capacity = cap;
    return true;
}

static void append_bytes(CycStateBuffer *b, const void *bytes, size_t length)
{
    // Returning on zero length also lets the end section pass a null pointer.
    if (!length || !reserve(b, length))
        return;
    memcpy(b->data + b->length, bytes, length);
    b->length += length;
}

void cyc_state_buffer_append(CycStateBuffer *buffer, uint32_t tag, const void *bytes, size_t length)
{
    uint8_t head[STATE_SECTION_HEAD];
    state_put32(head, tag);
    state_put32(head + 4, (uint32_t)length);
    // The length field has 32 bits. A longer payload sets the flag before anything is appended, so
    // the shortened length is never written.
    if (length > UINT32_MAX)
        buffer->failed = 1;
    append_bytes(buffer, head, sizeof head);
    append_bytes(buffer, bytes, length);
}

static void append_time(CycStateBuffer *b)
{
    uint8_t t[STATE_TIME] = {};
    // Both counters keep their low 16 bits, low byte first; bytes 5 to 7 stay zero.
    t[0] = (uint8_t)cyc_extra.scanlines;
    t[1] = (uint8_t)(cyc_extra.scanlines >> 8);
    t[2] = (uint8_t)cyc_extra.line;
    t[3] = (uint8_t)(cyc_extra.line >> 8);
    t[4] = cyc_extra.active;
    cyc_state_buffer_append(b, TAG_TIME, t, sizeof t);
}

static bool append_cart(CycStateBuffer *b)
{
    CycCart *copy = (CycCart *)malloc(sizeof(CycCart));
    if (!copy)
        return false;
    // The pointers are cleared in a copy because the running machine still needs its own, and an
    // address means nothing in another process.
    memcpy(copy, &cyc_cart, sizeof *copy);
    memset((uint8_t *)copy + STATE_CART_PRG_POINTER, 0, 8);
    memset((uint8_t *)copy + STATE_CART_CHR_POINTER, 0, 8);
    cyc_state_buffer_append(b, TAG_CART, copy, sizeof *copy);
    free(copy);
    if (cyc_cart.chr_ram_size && cyc_cart.chr_data)
        cyc_state_buffer_append(b, TAG_CHRR, cyc_cart.chr_data + cyc_cart.chr_ram_offset, cyc_cart.chr_ram_size);
    return true;
}

static bool append_audio(CycStateBuffer *b)
{
    const size_t size = cyc_audio_save_state(nullptr, 0);
    uint8_t *blob = (uint8_t *)malloc(size);
    if (!blob)
        return false;
    cyc_audio_save_state(blob, size);
    cyc_state_buffer_append(b, TAG_AOUT, blob, size);
    free(blob);
    return true;
}

// The disk's media section and the BIOS-call assists' record.
static bool append_disk(CycStateBuffer *b)
{
    const size_t size = cyc_fds_media_state_save(nullptr, 0);
    uint8_t *media = (uint8_t *)malloc(size);
    if (!media)
        return false;
    cyc_fds_media_state_save(media, size);
    cyc_state_buffer_append(b, TAG_FDSM, media, size);
    free(media);
    size_t hle_size = 0;
    const CycFdsHle *hle = cyc_fds_hle_state_chunk(&hle_size);
    cyc_state_buffer_append(b, TAG_FDSH, hle, hle_size);
    return true;
}

// 1 appended, 0 not installed, -1 failed.
static int append_host(CycStateBuffer *b)
{
    if (!state_host_installed || !state_host.save)
        return 0;
    // Asked twice, first for the size and then for the bytes. A second answer that differs fails
    // the save, and size 0 still gives a section with an empty payload.
    const int size = state_host.save(nullptr, 0);
    if (size < 0)
        return -1;
    uint8_t *bytes = (uint8_t *)malloc(size ? (size_t)size : 1);
    if (!bytes)
        return -1;
    const int again = state_host.save(bytes, (size_t)size);
    if (again == size)
        cyc_state_buffer_append(b, TAG_HOST, bytes, (size_t)size);
    free(bytes);
    return again == size ? 1 : -1;
}

// Every registered mod state with a name and a saver, in registry order: a
// 64-byte name field, then the saver's bytes (at most 1 MiB). 1 appended,
// 0 out of memory, -1 a saver that does not fit (its name in the message).
static int append_mods(CycStateBuffer *b, char *error, size_t error_size)
{
    uint8_t *scratch = nullptr;
    for (uint32_t i = 0; i < cyc_mod_state_count(); i++) {
        const char *name = cyc_mod_state_name(i);
        CycModStateSave saver = cyc_mod_state_saver(i);
        if (!name || !saver)
            continue;
        // Allocated at the first mod that saves something, then reused for the rest.
        if (!scratch && !(scratch = (uint8_t *)malloc(CYC_STATE_MOD_NAME + CYC_STATE_MOD_LIMIT)))
            return 0;
        // Clearing the field keeps the end of a longer earlier name out of this one; snprintf cuts
        // an overlong name and keeps the final zero.
        memset(scratch, 0, CYC_STATE_MOD_NAME);
        snprintf((char *)scratch, CYC_STATE_MOD_NAME, "%s", name);
        const int32_t size = saver(scratch + CYC_STATE_MOD_NAME, CYC_STATE_MOD_LIMIT);
        if (size < 0 || (uint32_t)size > CYC_STATE_MOD_LIMIT) {
            free(scratch);
            state_fail(error, error_size, "mod state '%s' does not fit; nothing saved", name);
            return -1;
        }
        cyc_state_buffer_append(b, TAG_MOD, scratch, CYC_STATE_MOD_NAME + (size_t)size);
    }
    free(scratch);
    return 1;
}

bool cyc_state_serialize(uint8_t **out_bytes, size_t *out_length, char *error, size_t error_size)
{
    if (out_bytes)
        *out_bytes = nullptr;
    if (out_length)
        *out_length = 0;
    // Comes before the first read of machine state, as in cyc_snapshot_capture.
    cyc_bus_sync();

    CycStateHeader h;
    memcpy(h.magic, "CYCSTATE", 8);
    // PAL takes precedence: 4 with or without a zapper, then 3 for a zapper, else 2. The REGN
    // section therefore appears only in version 4, and ZAPP in 3 or 4.
    h.version = cyc_region.pal ? 4 : cyc_zapper.port ? 3 : 2;
    h.prg_hash = cyc_machine_prg_hash();
    h.cart_constant = cyc_native_cart_hash;
    h.layout_hash = cyc_state_layout_hash();
    h.name_crc = cyc_state_name_crc(cyc_build_program_name);
    h.frame = cyc_frame_number;
    uint8_t head[STATE_HEADER];
    memcpy(head, h.magic, 8);
    const uint32_t words[6] = {h.version, h.prg_hash, h.cart_constant, h.layout_hash, h.name_crc, h.frame};
    for (int i = 0; i < 6; i++)
        state_put32(head + 8 + 4 * i, words[i]);

    CycStateBuffer b = {};
    // A failure here does not return at once: the flag makes the appends do nothing, and the check
    // after the end section reports it.
    b.data = (uint8_t *)malloc(FIRST_CAPACITY);
    if (b.data)
        b.capacity = FIRST_CAPACITY;
    else
        b.failed = 1;
    append_bytes(&b, head, sizeof head);

    uint8_t cpu[CYC_CPU_SLICE_SIZE];
    // Copies a run of bytes starting at pc, so the order of the fields from there on is part of
    // the format. The last byte is written as zero.
    memcpy(cpu, &cyc_cpu.pc, sizeof cpu);
    cpu[CYC_CPU_SLICE_SIZE - 1] = 0;
    cyc_state_buffer_append(&b, TAG_CPU, cpu, sizeof cpu);
    cyc_state_buffer_append(&b, TAG_HW, &cyc_hw, sizeof cyc_hw);
    append_time(&b);
    if (cyc_region.pal) {
        const uint8_t regn[STATE_REGN] = {1, cyc_region.phase};
        cyc_state_buffer_append(&b, TAG_REGN, regn, sizeof regn);
    }
    if (cyc_zapper.port)
        cyc_state_buffer_append(&b, TAG_ZAPP, &cyc_zapper, sizeof cyc_zapper);
    bool ok = append_cart(&b);
    cyc_state_buffer_append(&b, TAG_PPU, &cyc_ppu, sizeof cyc_ppu);
    cyc_state_buffer_append(&b, TAG_PICI, cyc_ppu_picture, STATE_PICI);
    cyc_state_buffer_append(&b, TAG_PICL, cyc_ppu_lines, STATE_PICL);
    cyc_state_buffer_append(&b, TAG_PICB, cyc_ppu_bg_mask, STATE_PICB);
    size_t apu_size = 0;
    const void *apu = cyc_apu_state_blob(&apu_size);
    cyc_state_buffer_append(&b, TAG_APU, apu, apu_size);
    // The call stands before && so that it runs even after an earlier failure, and ok keeps that
    // failure.
    ok = append_audio(&b) && ok;
    uint8_t trac[STATE_TRAC];
    state_put64(trac, cyc_trace_hash);
    state_put32(trac + 8, cyc_trace_counter);
    cyc_state_buffer_append(&b, TAG_TRAC, trac, sizeof trac);
    if (cyc_fds_is_disk_system())
        ok = append_disk(&b) && ok;
    if (!ok) {
        free(b.data);
        return state_fail(error, error_size, "out of memory");
    }
    if (append_host(&b) < 0) {
        free(b.data);
        return state_fail(error, error_size, "host section failed");
    }
    const int mods = append_mods(&b, error, error_size);
    if (mods <= 0) {
        free(b.data);
        // On -1 append_mods has already written its message, which a second one would overwrite.
        return mods < 0 ? false : state_fail(error, error_size, "out of memory");
    }
    cyc_state_buffer_append(&b, TAG_END, nullptr, 0);
    if (b.failed) {
        free(b.data);
        return state_fail(error, error_size, "out of memory");
    }
    cyc_event_log_value(CYC_EV_STATE, 0, h.frame, (uint32_t)b.length);
    // With no out_bytes the buffer is freed, but the length is still reported.
    if (out_bytes)
        *out_bytes = b.data;
    else
        free(b.data);
    if (out_length)
        *out_length = b.length;
    return true;
}
