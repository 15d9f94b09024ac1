// The RAM Adapter's sound unit: a 64-step wavetable channel with a volume
// envelope, pitch-modulated by a unit that walks 64 three-bit step codes with
// its own envelope. Stepped once per CPU cycle by the drive's cycle; its state
// lives in CycFdsRegs (saved with the cartridge), the step counters and the
// output filter beside it.
#include "cyc_cart.h"
#include "event_ring.h"

#include <cstring>

// Register writes only edit the saved record, and the sound itself is made by the step. Each step
// ticks the two envelopes, then the modulation unit, then the wavetable, so a pitch change made by
// an envelope or a modulation step already counts in that same cycle. The step leaves a level in
// the record's out field, which the sample call scales or filters. The two step counters collect
// table moves until the flush logs and clears them. The profile call chooses between two write
// timings and two output paths, so it decides which branches the step, write and sample calls
// take.
static uint32_t wave_steps, mod_steps;
static double filter_y;
static uint8_t immediate_writes; // kinds mesen2 and hardware
static uint8_t output_filter;    // kind hardware

// Numerators over 1152, which is 32 * 36. At full gain a sample of 63 comes out as 63, 42, 29 or
// 24 for the four settings.
static const int32_t master_factor[4] = {36, 24, 17, 14};
// The entry for code 4 is a placeholder: the step tests for that code first and clears the counter
// instead of adding.
static const int8_t mod_step_value[8] = {0, 1, 2, 4, 0, -4, -2, -1};
enum { MOD_STEP_RESET = 4 };

static const double FILTER_GAIN = 0.00566917917977328;
static const double FILTER_COEFF = 0.006996619374217472;

static inline CycFdsRegs &regs(void)
{
    return cyc_cart.fds;
}

void cyc_fds_sound_profile(uint32_t kind)
{
    immediate_writes = kind == CYC_FDS_KIND_MESEN2 || kind == CYC_FDS_KIND_HARDWARE;
    output_filter = kind == CYC_FDS_KIND_HARDWARE;
}

void cyc_fds_sound_reset(void)
{
    // The one saved field that reset sets, and a factor of every envelope period: with 232, speed
    // 0 gives a period of 1 * 232 * 8 = 1856 cycles.
    regs().master_speed = 232;
    wave_steps = mod_steps = 0;
    filter_y = 0.0;
}

// The pitch adjustment from the modulation counter and gain.
static void refresh_mod_out(void)
{
    CycFdsRegs &r = regs();
    // mod_out is a cached value of counter, gain and wave frequency, so code that changes one of
    // these decides here when the change is heard. Example: counter 10 and gain 5 give 50, so rem
    // is 2 and t is 3, which is raised to 5; with wave_freq 256 the result is 1280 >> 6 = 20.
    int32_t t = (int32_t)r.mod_counter * (int32_t)r.mod_gain;
    const int32_t rem = t & 0x0F;
    t >>= 4;
    // The test looks at bit 7 of the shifted value, not at its sign, so a small negative product
    // such as -1 (t = -1 after the shift) is not adjusted.
    if (rem != 0 && !(t & 0x80))
        t += r.mod_counter < 0 ? -1 : 2;
    // Folds t into -64..191. Counter and gain limits keep t within -252..248 here, so one
    // correction is enough.
    if (t >= 192)
        t -= 256;
    else if (t < -64)
        t += 256;
    // Adding bit 5 rounds the division by 64 to the nearest whole number: 96 gives 1 + 1 = 2.
    const int32_t p = t * (int32_t)r.wave_freq;
    r.mod_out = (p >> 6) + ((p >> 5) & 1);
}

static inline int32_t envelope_period(uint8_t speed)
{
    return ((int32_t)speed + 1) * (int32_t)regs().master_speed * 8;
}

// One envelope tick. A timer below 0 (after power-on) holds at -1 until a
// register write reloads it.
static inline bool envelope_due(int32_t *timer, uint8_t speed)
{
    if (*timer < 0)
        return false;
    *timer -= 1;
    // Reaching exactly 0 fires the tick and reloads in the same call, so a timer loaded with N
    // fires on the Nth call.
    if (*timer != 0)
        return false;
    *timer = envelope_period(speed);
    return true;
}

// Counting up stops at 32 and counting down at 0. A direct register write can load up to 63; such
// a gain holds while inc is set and falls by one a tick otherwise. Only a real change is logged,
// so an envelope resting at its limit adds no events. The which argument is 0 for volume and 1 for
// modulation.
static inline void envelope_gain(uint8_t *gain, uint8_t inc, uint16_t which)
{
    const uint8_t before = *gain;
    if (inc && *gain < 32)
        *gain += 1;
    else if (!inc && *gain > 0)
        *gain -= 1;
    if (*gain != before)
        cyc_event_log(CYC_EV_FDS_ENV, which, *gain);
}

// Gain above 32 sounds like 32, which keeps the result within 0..63 for six-bit samples and lets
// the callers narrow it to a byte.
static inline uint32_t level(const CycFdsRegs &r, uint8_t sample)
{
    const uint32_t gain = r.vol_gain < 32 ? r.vol_gain : 32;
    return gain * (uint32_t)master_factor[r.master_vol & 3] * sample / 1152u;
}

void cyc_fds_sound_step(void)
{
    CycFdsRegs &r = regs();
    // While this gate is closed both timers stand still and later go on from where they were,
    // unless a register write reloads them.
    if (!r.env_disabled && !r.halt && r.master_speed) {
        // The off flag is tested first because envelope_due counts the timer down as a side
        // effect; a switched-off envelope must not lose ticks.
        if (!r.vol_off && envelope_due(&r.vol_timer, r.vol_speed))
            envelope_gain(&r.vol_gain, r.vol_inc, 0);
        if (!r.mod_off && envelope_due(&r.mod_timer, r.mod_speed)) {
            envelope_gain(&r.mod_gain, r.mod_inc, 1);
            refresh_mod_out();
        }
    }
    if (!r.mod_disabled && r.mod_freq) {
        const uint32_t acc = (uint32_t)r.mod_acc + r.mod_freq;
        r.mod_acc = (uint16_t)acc;
        // The carry out of 16 bits is the modulation clock: a mod_freq of 2048 carries every 32
        // cycles.
        if (acc > 0xFFFF) {
            const uint8_t code = r.mod_table[r.mod_pos & 63] & 7;
            if (code == MOD_STEP_RESET) {
                r.mod_counter = 0;
            } else {
                int32_t sum = r.mod_counter + mod_step_value[code];
                // Wraps the counter within seven signed bits: 63 + 4 = 67 becomes -61, and -65
                // becomes 63.
                if (sum < -64 || sum > 63)
                    sum = (int8_t)(uint8_t)(sum - 128);
                r.mod_counter = (int8_t)sum;
            }
            r.mod_pos = (r.mod_pos + 1) & 63;
            mod_steps += 1;
            refresh_mod_out();
        }
    }
    // Negative modulation can bring this to zero or below; the wavetable then stands still rather
    // than running backwards.
    const int32_t pitch = (int32_t)r.wave_freq + r.mod_out;
    bool advance;
    if (!immediate_writes) {
        // In this timing halt acts on every step, pinning the position to 0 and playing entry 0.
        // Wave write mode stops the position, but the current entry is still played.
        if (r.halt) {
            r.wave_pos = 0;
            r.out = (uint8_t)level(r, r.wave[0]);
            return;
        }
        r.out = (uint8_t)level(r, r.wave[r.wave_pos & 63]);
        advance = pitch > 0 && !r.wave_write;
    } else {
        // In this timing write mode freezes the last level while the position keeps moving. Halt
        // stops the position here, and the register write itself has already returned it to 0.
        if (!r.wave_write)
            r.out = (uint8_t)level(r, r.wave[r.wave_pos & 63]);
        advance = !r.halt && pitch > 0;
    }
    if (advance) {
        // The largest pitch is 4095 plus a mod_out of about 12221, well below 65536, so one cycle
        // moves the table by at most one entry. The level was taken before this move, so the new
        // entry is heard from the next step.
        const uint32_t acc = (uint32_t)r.wave_acc + (uint32_t)pitch;
        r.wave_acc = (uint16_t)acc;
        if (acc > 0xFFFF) {
            r.wave_pos = (r.wave_pos + 1) & 63;
            wave_steps += 1;
        }
    }
}

void cyc_fds_sound_write(uint16_t addr, uint8_t value)
{
    CycFdsRegs &r = regs();
    if (addr >= 0x4040 && addr <= 0x407F) {
        if (r.wave_write)
            r.wave[addr & 63] = value & 0x3F;
        return;
    }
    if (addr < 0x4080 || addr > 0x408A)
        return;
    // Keeps the raw byte for the whole range, including addresses the switch does not handle.
    r.regs[addr - 0x4080] = value;
    switch (addr) {
    case 0x4080:
        r.vol_speed = value & 0x3F;
        r.vol_off = value >> 7;
        r.vol_inc = (value >> 6) & 1;
        r.vol_timer = envelope_period(r.vol_speed);
        // Bit 7 turns the envelope off and makes the low six bits the gain at once, instead of a
        // speed.
        if (value & 0x80)
            r.vol_gain = r.vol_speed;
        if (immediate_writes)
            refresh_mod_out();
        break;
    case 0x4082:
        r.wave_freq = (uint16_t)((r.wave_freq & 0xF00) | value);
        // Without immediate writes mod_out keeps the value worked out from the old frequency until
        // the modulation unit or one of its registers refreshes it.
        if (immediate_writes)
            refresh_mod_out();
        break;
    case 0x4083:
        r.env_disabled = (value >> 6) & 1;
        r.halt = value >> 7;
        if (immediate_writes && r.halt)
            r.wave_pos = 0;
        // Bit 6 stops both envelopes and reloads their timers, so each starts with a full period
        // once the bit is cleared.
        if (value & 0x40) {
            r.vol_timer = envelope_period(r.vol_speed);
            r.mod_timer = envelope_period(r.mod_speed);
        }
        r.wave_freq = (uint16_t)((r.wave_freq & 0x0FF) | (value & 0x0F) << 8);
        if (immediate_writes)
            refresh_mod_out();
        break;
    case 0x4084:
        r.mod_speed = value & 0x3F;
        r.mod_off = value >> 7;
        r.mod_inc = (value >> 6) & 1;
        r.mod_timer = envelope_period(r.mod_speed);
        if (value & 0x80)
            r.mod_gain = r.mod_speed;
        refresh_mod_out();
        break;
    case 0x4085:
        // Sign-extends seven bits: 0x3F is 63, 0x40 is -64 and 0x7F is -1.
        r.mod_counter = (int8_t)(uint8_t)((value & 0x7F) | ((value & 0x40) ? 0x80 : 0));
        refresh_mod_out();
        break;
    case 0x4086: r.mod_freq = (uint16_t)((r.mod_freq & 0xF00) | value); break;
    case 0x4087:
        r.mod_disabled = value >> 7;
        r.mod_freq = (uint16_t)((r.mod_freq & 0x0FF) | (value & 0x0F) << 8);
        if (r.mod_disabled)
            r.mod_acc = 0;
        break;
    case 0x4088:
        // The table takes writes only while the unit is stopped. Each write fills two entries at
        // the playback position and moves it on by two, so 32 writes fill the table and bring the
        // position back to where it began.
        if (r.mod_disabled) {
            r.mod_table[r.mod_pos & 63] = value & 7;
            r.mod_table[(r.mod_pos + 1) & 63] = value & 7;
            r.mod_pos = (r.mod_pos + 2) & 63;
        }
        break;
    case 0x4089:
        r.wave_write = value >> 7;
        r.master_vol = value & 3;
        break;
    case 0x408A: r.master_speed = value; break;
    default: break;
    }
}

// Returns 0 and leaves the value alone for an address it does not serve. Otherwise it replaces the
// low six bits and keeps the caller's top two, so the caller must set the value beforehand.
int cyc_fds_sound_read(uint16_t addr, uint8_t *value)
{
    const CycFdsRegs &r = regs();
    uint8_t v;
    // Outside write mode the address is ignored and the entry at the playback position is
    // returned.
    if (addr >= 0x4040 && addr <= 0x407F)
        v = r.wave_write ? r.wave[addr & 63] : r.wave[r.wave_pos & 63];
    else if (addr == 0x4090)
        v = r.vol_gain;
    else if (addr == 0x4092)
        v = r.mod_gain;
    else
        return 0;
    *value = (uint8_t)((*value & 0xC0) | (v & 0x3F));
    return 1;
}

// With the filter on, each call moves the filter's state one step towards the current level, so
// the result depends on how often this is called. Without it the call changes nothing, and a level
// of 63 gives 0.252.
double cyc_fds_sound_sample(void)
{
    const CycFdsRegs &r = regs();
    if (!output_filter)
        return r.out * 0.004;
    filter_y += (r.out * FILTER_GAIN - filter_y) * FILTER_COEFF;
    return filter_y;
}

void cyc_fds_audio_event_flush(void)
{
    if (wave_steps == 0 && mod_steps == 0)
        return;
    // The modulation count goes into a 16-bit argument, so it is held at 0xFFFF rather than
    // allowed to wrap.
    cyc_event_log(CYC_EV_FDS_AUDIO, mod_steps > 0xFFFF ? 0xFFFF : (uint16_t)mod_steps, wave_steps);
    wave_steps = mod_steps = 0;
}

static inline void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Writes fields at fixed byte offsets, low byte first, so the layout does not follow the struct's
// padding. The buffer must hold CYC_FDS_SOUND_VIEW_SIZE bytes. The clear matters because bytes 101
// to 104 are not written afterwards.
uint32_t cyc_fds_sound_view(uint8_t *out)
{
    const CycFdsRegs &r = regs();
    memset(out, 0, CYC_FDS_SOUND_VIEW_SIZE);
    out[0] = r.vol_speed;
    out[1] = r.vol_gain;
    out[2] = r.vol_off;
    out[3] = r.vol_inc;
    put16(out + 4, r.wave_freq);
    put32(out + 6, (uint32_t)r.vol_timer);
    out[10] = r.master_speed;
    out[11] = r.mod_speed;
    out[12] = r.mod_gain;
    out[13] = r.mod_off;
    out[14] = r.mod_inc;
    put16(out + 15, r.mod_freq);
    put32(out + 17, (uint32_t)r.mod_timer);
    out[21] = r.master_speed;
    out[22] = (uint8_t)r.mod_counter;
    out[23] = r.mod_disabled;
    out[24] = r.mod_pos;
    put16(out + 25, r.mod_acc);
    memcpy(out + 27, r.mod_table, 64);
    put32(out + 91, (uint32_t)r.mod_out);
    out[95] = r.wave_write;
    out[96] = r.env_disabled;
    out[97] = r.halt;
    out[98] = r.master_vol;
    put16(out + 99, r.wave_acc);
    out[105] = r.wave_pos;
    out[106] = r.out;
    memcpy(out + 107, r.wave, 64);
    return CYC_FDS_SOUND_VIEW_SIZE;
}

void cyc_fds_sound_dump_text(FILE *f)
{
    const CycFdsRegs &r = regs();
    // Timers are printed unsigned, so one holding at -1 shows as 4294967295.
    fprintf(f, "fds.vol speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u\n", r.vol_speed, r.vol_gain, r.vol_off,
            r.vol_inc, r.wave_freq, (unsigned)r.vol_timer);
    fprintf(f,
            "fds.mod speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u counter=%d disabled=%u pos=%u acc=%04X "
            "out=%d\n",
            r.mod_speed, r.mod_gain, r.mod_off, r.mod_inc, r.mod_freq, (unsigned)r.mod_timer, r.mod_counter,
            r.mod_disabled, r.mod_pos, r.mod_acc, r.mod_out);
    fprintf(f,
            "fds.sound master_speed=%02X env_disabled=%u halt=%u master_vol=%u wave_write=%u pos=%u acc=%04X out=%u\n",
            r.master_speed, r.env_disabled, r.halt, r.master_vol, r.wave_write, r.wave_pos, r.wave_acc, r.out);
    fputs("fds.wave", f);
    for (int i = 0; i < 64; i++)
        fprintf(f, " %02X", r.wave[i]);
    fputs("\nfds.mod_table ", f);
    for (int i = 0; i < 64; i++)
        fprintf(f, "%u", r.mod_table[i]);
    fputc('\n', f);
}
