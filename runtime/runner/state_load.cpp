// Loading a "CYCSTATE" image: the header, the section walk, every check
// against the running program, build and machine, and only then the copy
// into the machine in one go. Nothing before the apply step writes to the
// machine, so a refused image leaves it exactly as it was. Sections are read
// in place: the table holds pointers into the caller's bytes.
#include <cstdlib>
#include <cstring>

#include "build_constants.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "state_internal.h"

namespace
{

// The body pointer has no alignment guarantee and lives only as long as the caller's buffer, so
// whole records are copied out before their fields are used and numbers are put together byte by
// byte.
struct Section {
    uint32_t tag;
    uint32_t length;
    const uint8_t *body;
};

// The section table and aligned copies of the records being checked.
struct Scratch {
    // The closing "END " entry takes a slot too, so an image may hold at most STATE_MAX_SECTIONS -
    // 1 other sections.
    Section table[STATE_MAX_SECTIONS];
    uint32_t count; // entries before "END "
    CycCart cart;
    CycPpu ppu;
    CycApu apu;
    CycHw hw;
};

// The first section with the tag wins. The checks and apply both search through here, so a
// repeated tag cannot make them look at different bytes.
const Section *find(const Scratch *s, uint32_t tag)
{
    for (uint32_t i = 0; i < s->count; i++)
        if (s->table[i].tag == tag)
            return &s->table[i];
    return nullptr;
}

// The last "MOD " section of at least 64 bytes whose name field is the
// mod state's name.
const Section *mod_section(const Scratch *s, const char *name)
{
    // Counting down inside the condition ends cleanly at 0 with an unsigned index, and a count of
    // 0 runs no round.
    for (uint32_t i = s->count; i-- > 0;) {
        const Section &m = s->table[i];
        // The length test must stay ahead of the compare, which may read the full name field. A
        // name that fills the field needs no terminator.
        if (m.tag == TAG_MOD && m.length >= CYC_STATE_MOD_NAME &&
            !strncmp((const char *)m.body, name, CYC_STATE_MOD_NAME))
            return &m;
    }
    return nullptr;
}

// Step 13: every registered check accepts its section (or its absence).
// Returns the name of the first mod state that refuses, or null.
const char *mods_refusing(const Scratch *s)
{
    for (uint32_t i = 0; i < cyc_mod_state_count(); i++) {
        const char *name = cyc_mod_state_name(i);
        CycModStateCheck check = cyc_mod_state_data(i);
        // Only registered states are visited, so a section for a mod that is not registered does
        // not block the load.
        if (!name || !check)
            continue;
        const Section *m = mod_section(s, name);
        // The check sees only the bytes after the name field. A missing section is passed as null
        // with length 0, which leaves it to the mod whether absence is acceptable.
        const int ok = m ? check(m->body + CYC_STATE_MOD_NAME, m->length - CYC_STATE_MOD_NAME) : check(nullptr, 0);
        if (!ok)
            return name;
    }
    return nullptr;
}

// Null counts as a mismatch, so the result of find can be passed in directly.
bool sized(const Section *s, size_t length)
{
    return s && s->length == length;
}

// The extra-scanline state of "TIME" (all zero for version 1).
struct TimeValue {
    uint16_t scanlines, line;
    uint8_t active;
};

// WALK_TRUNCATED also covers a table that fills up before "END " is met.
enum Walk { WALK_OK, WALK_TRUNCATED, WALK_TRAILING };

// Fills the table and the count. The caller must have checked that length is at least
// STATE_HEADER, or the first subtraction below would wrap.
Walk walk(const uint8_t *bytes, size_t length, Scratch *s)
{
    size_t at = STATE_HEADER;
    uint32_t entries = 0;
    while (length - at >= STATE_SECTION_HEAD && entries < STATE_MAX_SECTIONS) {
        const uint32_t tag = state_get32(bytes + at), size = state_get32(bytes + at + 4);
        const size_t left = length - at - STATE_SECTION_HEAD;
        // Comparing with the bytes left, not adding size to the position, keeps a huge size from
        // overflowing. With 20 bytes left after the head, 20 passes and 21 is truncated.
        if (size > left)
            return WALK_TRUNCATED;
        s->table[entries] = {tag, size, bytes + at + STATE_SECTION_HEAD};
        entries++;
        at += STATE_SECTION_HEAD + size;
        if (tag == TAG_END) {
            // "END " stays in the table but outside the count, so find cannot return it.
            s->count = entries - 1;
            return at == length ? WALK_OK : WALK_TRAILING;
        }
    }
    return WALK_TRUNCATED;
}

// Step 7: the sections every image has, each of its exact size, and the
// fields of the raw records the machine indexes or counts with.
bool machine_sections_ok(Scratch *s)
{
    // The running APU code supplies the expected size of its own record.
    size_t apu_size = 0;
    (void)cyc_apu_state_blob(&apu_size);
    const Section *cpu = find(s, TAG_CPU), *hw = find(s, TAG_HW), *cart = find(s, TAG_CART);
    const Section *ppu = find(s, TAG_PPU), *pici = find(s, TAG_PICI), *apu = find(s, TAG_APU);
    const Section *aout = find(s, TAG_AOUT), *chrr = find(s, TAG_CHRR);
    // These exact sizes are what allow apply to copy the bodies without looking at lengths or null
    // again.
    if (!sized(cpu, CYC_CPU_SLICE_SIZE) || !sized(hw, sizeof(CycHw)) || !sized(cart, sizeof(CycCart)) ||
        !sized(ppu, sizeof(CycPpu)) || !sized(pici, STATE_PICI) || !sized(find(s, TAG_PICL), STATE_PICL) ||
        !sized(find(s, TAG_PICB), STATE_PICB) || !sized(apu, apu_size) || !sized(find(s, TAG_TRAC), STATE_TRAC))
        return false;
    // The length of this section is left to the audio code to judge. The false argument asks for a
    // check; apply repeats the call with true.
    if (!aout || !cyc_audio_load_state(aout->body, aout->length, false))
        return false;
    // A cart with CHR RAM needs a section of exactly that size, and a cart without it must not
    // have the section at all.
    if (cyc_cart.chr_ram_size ? !sized(chrr, cyc_cart.chr_ram_size) : chrr != nullptr)
        return false;
    // Stops the build when the record changes size, since the copy below takes sizeof bytes from
    // the section.
    static_assert(sizeof(CycApu) == 132);
    memcpy(&s->cart, cart->body, sizeof s->cart);
    memcpy(&s->ppu, ppu->body, sizeof s->ppu);
    memcpy(&s->apu, apu->body, sizeof s->apu);
    memcpy(&s->hw, hw->body, sizeof s->hw);
    if (!cyc_cpu_slice_ok(cpu->body) || !cyc_cart_state_check(&s->cart) || !cyc_ppu_fields_ok(&s->ppu) ||
        !cyc_apu_record_ok(&s->apu))
        return false;
    // The picture: 16-bit indices, at most 511 each.
    uint16_t picture_max = 0;
    // The values are ORed together, not compared. As 511 is nine one bits, the result exceeds it
    // exactly when some index has a higher bit set: 0x100 and 0x0FF give 0x1FF and pass, while one
    // 0x200 fails.
    for (uint32_t i = 0; i < CYC_PPU_PIXELS; i++)
        picture_max |= (uint16_t)(pici->body[2 * i] | pici->body[2 * i + 1] << 8);
    return picture_max <= 511;
}

// Step 11: both disk sections, the media fitting the loaded disk.
bool disk_sections_ok(const Scratch *s)
{
    const Section *media = find(s, TAG_FDSM);
    size_t hle_size = 0;
    (void)cyc_fds_hle_state_chunk(&hle_size);
    // The last argument 0 makes this the checking call; apply makes the same call with 1.
    return media && sized(find(s, TAG_FDSH), hle_size) && cyc_fds_media_state_load(media->body, media->length, 0);
}

// Step 8.
bool time_ok(const Scratch *s, uint32_t version, TimeValue *out)
{
    *out = TimeValue{};
    const Section *t = find(s, TAG_TIME);
    // Version 1 must not carry the section, and later versions must.
    if (version == 1)
        return t == nullptr;
    if (!sized(t, STATE_TIME))
        return false;
    const uint8_t *b = t->body;
    out->scanlines = (uint16_t)(b[0] | b[1] << 8);
    out->line = (uint16_t)(b[2] | b[3] << 8);
    out->active = b[4];
    // The three unused bytes have to be zero.
    if (out->scanlines > 262 || out->line > 262 || out->active > 1 || b[5] || b[6] || b[7])
        return false;
    // Zero extra scanlines load on any machine; another number needs one that supports them.
    if (out->scanlines && !cyc_machine_extra_scanlines_supported())
        return false;
    return (out->line != 0) == (out->active == 1);
}

// Step 9.
bool zapper_ok(const Scratch *s, uint32_t version, CycZapper *out)
{
    *out = CycZapper{};
    // This off-screen position is what an image without a Zapper section loads.
    out->x = out->y = -1;
    const Section *z = find(s, TAG_ZAPP);
    // Version 3 must have the section, versions 1 and 2 must not, and version 4 may go either way.
    if (version == 3 ? !z : version < 3 && z)
        return false;
    if (!z)
        return true;
    if (z->length != STATE_ZAPP)
        return false;
    memcpy(out, z->body, sizeof *out);
    if ((out->port != 1 && out->port != 2) || out->trigger > 1 || out->zero[0] || out->zero[1])
        return false;
    // Both coordinates are -1 or both lie within 256 by 240. An x of -1 with a y of 10 is refused.
    const bool off_screen = out->x == -1 && out->y == -1;
    if (!off_screen && !(out->x >= 0 && out->x <= 255 && out->y >= 0 && out->y <= 239))
        return false;
    // The first comparison keeps the subtraction to deadlines that are still ahead.
    return out->light_deadline <= out->light_clock || out->light_deadline - out->light_clock <= CYC_ZAPPER_LIGHT_DOTS;
}

// Step 10: the region value, and the clock phase of the mainboard and the
// PPU for the running region.
bool region_ok(const Scratch *s, uint32_t version, CycRegion *out)
{
    *out = CycRegion{};
    const Section *r = find(s, TAG_REGN);
    // Only version 4 carries a region. Older images keep the zeros set above, so they pass the
    // next test only when the running region's pal is 0.
    if (version == 4) {
        if (!sized(r, STATE_REGN))
            return false;
        for (int i = 2; i < 8; i++)
            if (r->body[i])
                return false;
        out->pal = r->body[0];
        out->phase = r->body[1];
    } else if (r) {
        return false;
    }
    // The phase runs from 0 to 4 when pal is set and must be 0 otherwise.
    if (out->pal != cyc_region.pal || (out->pal ? out->phase > 4 : out->phase != 0))
        return false;
    // A version 4 image is accepted only with pal equal to 1.
    if (version == 4 && out->pal != 1)
        return false;
    // Reads the aligned copies, so machine_sections_ok has to run first.
    return cyc_hw_clock_ok(&s->hw, out->pal) && cyc_ppu_clock_ok(&s->ppu, out->pal);
}

// Has no way to fail or back out. It uses section pointers without null tests because the checks
// in cyc_state_load have already shown that they exist.
void apply(const uint8_t *bytes, size_t length, const Scratch *s, const TimeValue &time, const CycZapper &zapper,
           const CycRegion &region)
{
    cyc_hr_sync();
    // The credit counters are not taken from the image and start again from zero.
    cyc_credit.left = 0;
    cyc_credit.traced_left = 0;
    cyc_credit.spent = 0;
    cyc_credit.on = 0;

    // The slice is one run of bytes that begins at pc.
    memcpy(&cyc_cpu.pc, find(s, TAG_CPU)->body, CYC_CPU_SLICE_SIZE);
    cyc_hw = s->hw;
    cyc_zapper = zapper;
    cyc_extra.scanlines = time.scanlines;
    cyc_extra.line = time.line;
    cyc_extra.active = time.active;
    // Only the phase is written, since region_ok has shown that pal already equals the running
    // value.
    cyc_region.phase = region.phase;

    // The record's pointers belong to the process that saved it. The live ones are put back before
    // the CHR RAM copy, which writes through chr_data.
    uint8_t *prg = cyc_cart.prg_data, *chr = cyc_cart.chr_data;
    memcpy(&cyc_cart, &s->cart, sizeof cyc_cart);
    cyc_cart.prg_data = prg;
    cyc_cart.chr_data = chr;
    if (const Section *chrr = find(s, TAG_CHRR))
        memcpy(cyc_cart.chr_data + cyc_cart.chr_ram_offset, chrr->body, chrr->length);

    cyc_ppu = s->ppu;
    memcpy(cyc_ppu_picture, find(s, TAG_PICI)->body, STATE_PICI);
    memcpy(cyc_ppu_lines, find(s, TAG_PICL)->body, STATE_PICL);
    memcpy(cyc_ppu_bg_mask, find(s, TAG_PICB)->body, STATE_PICB);
    size_t apu_size = 0;
    void *apu = cyc_apu_state_blob(&apu_size);
    memcpy(apu, &s->apu, apu_size);
    const Section *aout = find(s, TAG_AOUT);
    cyc_audio_load_state(aout->body, aout->length, true);
    const uint8_t *trac = find(s, TAG_TRAC)->body;
    // Eight bytes of hash are followed by a four-byte counter.
    cyc_trace_hash = state_get64(trac);
    cyc_trace_counter = state_get32(trac + 8);

    if (cyc_fds_is_disk_system()) {
        const Section *media = find(s, TAG_FDSM);
        cyc_fds_media_state_load(media->body, media->length, 1);
        // The enables and the anchor belong to this run's options.
        size_t hle_size = 0;
        uint8_t *hle = (uint8_t *)cyc_fds_hle_state_chunk(&hle_size);
        memcpy(hle + CYC_FDS_HLE_CONFIG_BYTES, find(s, TAG_FDSH)->body + CYC_FDS_HLE_CONFIG_BYTES,
               hle_size - CYC_FDS_HLE_CONFIG_BYTES);
    }

    // These four calls come after the machine's own records are in place, so none of them sees a
    // mix of old and new.
    cyc_ppu_reset_scheduler();
    cyc_hr_rebase();
    cyc_vrc7_reload_registers();
    cyc_ramview_state_clear();

    // Cleared after the CPU slice was copied, so the zeros stand whatever the image held.
    cyc_cpu.frame_done = 0;
    cyc_cpu.line_pending = 0;
    cyc_cpu.stop = 0;
    cyc_cpu.insn_cycle = 0;
    cyc_hook_last_site = -1;
    cyc_hook_pending = 0;
    cyc_frame_number = state_get32(bytes + 28);

    // The second call to the host, now with true. With a host installed, a missing section was
    // refused earlier.
    if (state_host_installed && state_host.load) {
        const Section *host = find(s, TAG_HOST);
        state_host.load(host->body, host->length, true);
    }

    // A mod that refuses its section now no longer stops the load.
    for (uint32_t i = 0; i < cyc_mod_state_count(); i++) {
        const char *name = cyc_mod_state_name(i);
        CycModStateLoad loader = name ? cyc_mod_state_loader(name) : nullptr;
        if (!loader)
            continue;
        // The same lookup as in mods_refusing, so the loader gets the very bytes that the mod's
        // check accepted.
        const Section *m = mod_section(s, name);
        const int ok = m ? loader(m->body + CYC_STATE_MOD_NAME, m->length - CYC_STATE_MOD_NAME) : loader(nullptr, 0);
        if (!ok)
            fprintf(stderr, "[cyc state] mod '%s' did not take its state\n", name);
    }

    // The value 1 marks a completed load along with its size; refusals log 2.
    cyc_event_log_value(CYC_EV_STATE, 1, cyc_frame_number, (uint32_t)length);
    cyc_state_load_count++;
}

} // namespace

// Each test in the chain runs only when those before it passed, and later ones depend on that:
// walk needs the header length, find needs the table, and region_ok needs the copied records. The
// caller keeps ownership of bytes.
bool cyc_state_load(const uint8_t *bytes, size_t length, char *error, size_t error_size)
{
    // Comes back unset. The walk fills the table and count, and machine_sections_ok the records,
    // before anything reads them.
    Scratch *s = (Scratch *)malloc(sizeof(Scratch));
    if (!s)
        return state_fail(error, error_size, "out of memory");
    const char *why = nullptr;
    uint32_t version = 0;
    TimeValue time;
    CycZapper zapper;
    CycRegion region;
    if (!bytes || length < STATE_HEADER || memcmp(bytes, "CYCSTATE", 8)) {
        why = "not a save state";
    } else if ((version = state_get32(bytes + 8)) < 1 || version > 4) {
        why = "save state of another version";
    } else if (state_get32(bytes + 12) != cyc_machine_prg_hash() || state_get32(bytes + 16) != cyc_native_cart_hash ||
               state_get32(bytes + 24) != cyc_state_name_crc(cyc_build_program_name)) {
        // The PRG hash, the cart hash and the program name's CRC must all agree.
        why = "save state of another program";
    } else if (state_get32(bytes + 20) != cyc_state_layout_hash()) {
        // Tested after the program, so an image from a different program is reported as that and
        // not as another build.
        why = "save state of another build";
    } else if (Walk w = walk(bytes, length, s); w != WALK_OK) {
        why = w == WALK_TRAILING ? "trailing bytes after the save state" : "truncated save state";
    } else if (!machine_sections_ok(s)) {
        why = "save state sections do not match this machine";
    } else if (!time_ok(s, version, &time)) {
        why = "invalid CPU budget enhancement state";
    } else if (!zapper_ok(s, version, &zapper)) {
        why = "invalid Zapper state";
    } else if (!region_ok(s, version, &region)) {
        why = "save state has incompatible region or invalid clock phase";
    } else if (cyc_fds_is_disk_system() ? !disk_sections_ok(s) : find(s, TAG_FDSM) || find(s, TAG_FDSH)) {
        // Asks again which side of the condition failed, so that the message fits.
        why = cyc_fds_is_disk_system() ? "save state of another disk image or FDS options"
                                       : "save state of a disk program";
    } else if (const Section *host = find(s, TAG_HOST);
               state_host_installed ? !host || !state_host.load || !state_host.load(host->body, host->length, false)
                                    : host != nullptr) {
        // An installed host needs the section, a load callback and its consent. Without a host the
        // section must be absent.
        why = "save state's host section does not match this host";
    } else if (const char *mod = mods_refusing(s)) {
        // This refusal has its own exit because its message needs the mod's name as an argument.
        free(s);
        cyc_event_log_value(CYC_EV_STATE, 2, cyc_frame_number, 0);
        return state_fail(error, error_size, "mod state '%s' is incompatible; nothing loaded", mod);
    }
    if (why) {
        free(s);
        cyc_event_log_value(CYC_EV_STATE, 2, cyc_frame_number, 0);
        return state_fail(error, error_size, "%s", why);
    }
    apply(bytes, length, s, time, zapper, region);
    free(s);
    return true;
}
