// Audio output stage: legacy averaging or band-limited synthesis down to the
// host rate, the NES / Famicom output filters and the host sample ring.
#include "audio_out.h"

#include <cmath>
#include <cstring>

#include "apu.h"
#include "cyc_cart.h"
#include "machine.h"

// Turns one sound level per CPU cycle into 16-bit samples at the host rate. cyc_audio_feed hands
// each level to one of two resamplers, plain averaging or windowed-sinc step synthesis; both end
// in cyc_audio_emit, which runs the console filters and fills the ring that cyc_audio_take_samples
// drains. The state sits in one global, and cyc_audio_configure has to switch the stage on and
// derive its rate and coefficients before feeding has an effect. Console and synthesis requests
// are kept apart from the running stage. The save blob carries the stream but no filter
// coefficients.
CycAudioOut cyc_audio_out;

// 1 for boards with expansion sound; defined with the boards' sound units.
extern int cyc_cart_has_audio(void) __attribute__((weak));

static int32_t requested_console;   // 0: the board's default
static int32_t requested_synthesis; // 1 band-limited, 0 legacy

// Row 256 is a shift by one whole sample. It exists so that the interpolation from row p to p + 1
// still has a partner at p = 255.
enum { TAPS = 65, PHASES = 257, HALF_TAPS = 32 };
static double kernel[PHASES][TAPS];
static bool kernel_built;

static int32_t default_console(void)
{
    // A weak function with no definition linked in has a null address, so it is tested before the
    // call.
    return cyc_cart_has_audio && cyc_cart_has_audio() ? 2 : 1;
}

// Windowed sinc (4-term Blackman-Harris over 64 samples), one row per 1/256
// sample phase, each row normalised to unit DC gain.
static void build_kernel(void)
{
    for (int p = 0; p < PHASES; p++) {
        double sum = 0;
        for (int j = 0; j < TAPS; j++) {
            // Distance of tap j from the step: zero at tap 32 in row 0, and at tap 33 in row 256.
            double x = (j - HALF_TAPS) - p / 256.0;
            double tap = 0;
            // Taps at or beyond the window's edge stay zero. Tap 0 is zero in every row, which
            // push_band_limited depends on.
            if (std::fabs(x) < 32) {
                double s = std::fabs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
                double w = 0.35875 + 0.48829 * std::cos(M_PI * x / 32) + 0.14128 * std::cos(2 * M_PI * x / 32) +
                           0.01168 * std::cos(3 * M_PI * x / 32);
                tap = s * w;
            }
            kernel[p][j] = tap;
            sum += tap;
        }
        // With each row summing to 1, a step of delta raises the integrator by delta once all its
        // taps are in; otherwise the level would drift with each step.
        for (int j = 0; j < TAPS; j++)
            kernel[p][j] /= sum;
    }
    kernel_built = true;
}

void cyc_audio_configure(bool enable, int32_t host_rate)
{
    CycAudioOut &o = cyc_audio_out;
    cyc_apu_dirty = 1;
    o.on = enable && host_rate > 0;
    // Switching off leaves the ring alone, so samples already queued can still be taken.
    if (!o.on)
        return;
    // For example, a 1,789,773 Hz clock at a 48,000 Hz host rate gives about 37.29 cycles per
    // sample.
    o.cycles_per_sample = cyc_machine_cpu_hz() / host_rate;
    o.legacy_position = 0;
    o.legacy_sum = 0;
    o.legacy_count = 0;
    o.synthesis = requested_synthesis;
    if (o.synthesis == 1) {
        if (!kernel_built)
            build_kernel();
        o.input_count = 0;
        o.output_index = 0;
        memset(o.delta_ring, 0, sizeof o.delta_ring);
        o.last_input = 0;
        o.integrator = 0;
    }
    o.console = requested_console ? requested_console : default_console();
    double dt = 1.0 / host_rate;
    // RC constants from cutoff frequencies in Hz: high-pass at 90 and 440 and low-pass at 14,000
    // for one chain, high-pass at 37 for the other. At 48,000 Hz, hp1_k comes to about 0.988.
    // Filter histories are not reset here.
    double rc1 = 1 / (2 * M_PI * 90), rc2 = 1 / (2 * M_PI * 440), rc3 = 1 / (2 * M_PI * 14000),
           rc4 = 1 / (2 * M_PI * 37);
    o.hp1_k = rc1 / (rc1 + dt);
    o.hp2_k = rc2 / (rc2 + dt);
    o.lp_k = dt / (rc3 + dt);
    o.fc_k = rc4 / (rc4 + dt);
    // Entry 0 is set by hand since the formula divides by n. Entry 30 is 95.52 / (270.93 + 100),
    // about 0.2575.
    o.pulse_table[0] = 0;
    for (int n = 1; n <= 30; n++)
        o.pulse_table[n] = (float)(95.52 / (8128.0 / n + 100));
    o.tnd_table[0] = 0;
    for (int n = 1; n <= 202; n++)
        o.tnd_table[n] = (float)(163.67 / (24329.0 / n + 100));
}

void cyc_audio_emit(double y)
{
    CycAudioOut &o = cyc_audio_out;
    // Each high-pass needs the previous input and output, so the history is overwritten only after
    // use. A constant input decays by the factor k per sample, which removes DC.
    double hp1 = (o.hp1_y + y - o.hp1_x) * o.hp1_k;
    o.hp1_x = y;
    o.hp1_y = hp1;
    double hp2 = (o.hp2_y + hp1 - o.hp2_x) * o.hp2_k;
    o.hp2_x = hp1;
    o.hp2_y = hp2;
    o.lp_y = o.lp_y + (hp2 - o.lp_y) * o.lp_k;
    // This chain takes the raw input, not the other chain's result. Both advance on each sample
    // whichever console is selected, so a switch in mid-stream finds current histories.
    double fc = (o.fc_y + y - o.fc_x) * o.fc_k;
    o.fc_x = y;
    o.fc_y = fc;

    // Clamped before the cast, because converting an out-of-range double to int16_t is undefined.
    double v = (o.console == 2 ? fc : o.lp_y) * 30000;
    int16_t s;
    if (v > 32767)
        s = 32767;
    else if (v < -32768)
        s = -32768;
    else
        s = (int16_t)v;

    // The mask needs a power-of-two ring. One slot stays free so that equal indices mean empty,
    // leaving room for 32,767 samples. As the writer may also move read_index and nothing here
    // locks, emitting and taking must not overlap.
    uint32_t next = (o.write_index + 1) & (CYC_AUDIO_RING - 1);
    if (next == o.read_index)
        o.read_index = (o.read_index + 1) & (CYC_AUDIO_RING - 1); // drop the oldest
    o.ring[o.write_index] = s;
    o.write_index = next;
}

static void push_legacy(double x)
{
    CycAudioOut &o = cyc_audio_out;
    o.legacy_position += 1;
    o.legacy_sum += x;
    o.legacy_count += 1;
    // Subtracting keeps the fraction for the next sample. At 37.29 cycles per sample the first
    // average covers 38 inputs and carries 0.71, so the second covers 37.
    if (o.legacy_position >= o.cycles_per_sample) {
        o.legacy_position -= o.cycles_per_sample;
        cyc_audio_emit(o.legacy_sum / o.legacy_count);
        o.legacy_sum = 0;
        o.legacy_count = 0;
    }
}

static void push_band_limited(double x)
{
    CycAudioOut &o = cyc_audio_out;
    // Derived afresh from the integer count, so rounding errors do not build up over a long
    // stream.
    double pos = (double)o.input_count / o.cycles_per_sample; // in host samples
    double delta = x - o.last_input;
    // Only changes of level add taps; a steady level is carried by the integrator alone.
    if (delta != 0) {
        int64_t i = (int64_t)std::floor(pos);
        // At pos 10.3 this gives i = 10 and f = 76.8, so rows 76 and 77 are blended with weight
        // 0.8 on the second.
        double f = (pos - (double)i) * 256;
        int phase = (int)std::floor(f);
        double frac = f - phase;
        if (phase > 255) {
            phase = 255;
            frac = 1.0;
        }
        const double *t0 = kernel[phase];
        const double *t1 = kernel[phase + 1];
        // Near the start the left taps would land on negative indices and are dropped: at i = 0
        // only taps 32 to 64 are used.
        int64_t k0 = i - HALF_TAPS < 0 ? 0 : i - HALF_TAPS;
        // Slot i - 32 may already have been emitted, but it receives tap 0, which is zero, so no
        // stale value is left for the slot's next use.
        for (int64_t k = k0; k <= i + HALF_TAPS; k++) {
            int j = (int)(k - i + HALF_TAPS);
            o.delta_ring[k & 255] += delta * (t0[j] + (t1[j] - t0[j]) * frac);
        }
    }
    o.last_input = x;
    // A sample is final once the input is 32 host samples past it, since later steps add nothing
    // that far back. This is the mode's delay. The slot is zeroed because the ring reuses it 256
    // samples later.
    while ((double)(o.output_index + HALF_TAPS) <= pos) {
        double *slot = &o.delta_ring[o.output_index & 255];
        o.integrator += *slot;
        *slot = 0;
        cyc_audio_emit(o.integrator);
        o.output_index++;
    }
    // Counted after use, so the first input sits at position 0; blob_valid relies on this with
    // inputs - 1.
    o.input_count++;
}

void cyc_audio_push_sample(double x)
{
    if (cyc_audio_out.synthesis == 1)
        push_band_limited(x);
    else
        push_legacy(x);
}

void cyc_audio_feed(double x)
{
    // cyc_audio_push_sample has no such check, so a direct caller must know that the stage is on.
    if (cyc_audio_out.on)
        cyc_audio_push_sample(x);
}

size_t cyc_audio_take_samples(int16_t *out, size_t count)
{
    CycAudioOut &o = cyc_audio_out;
    size_t n = 0;
    // Stops early when the ring runs dry; the rest of out is left untouched.
    while (n < count && o.read_index != o.write_index) {
        out[n++] = o.ring[o.read_index];
        o.read_index = (o.read_index + 1) & (CYC_AUDIO_RING - 1);
    }
    return n;
}

void cyc_audio_out_set_console(int32_t console)
{
    requested_console = console;
    // Takes effect at once on a running stage, unlike the synthesis request, which waits for the
    // next cyc_audio_configure.
    if (cyc_audio_out.on)
        cyc_audio_out.console = console ? console : default_console();
}

int32_t cyc_audio_out_console(void)
{
    return requested_console ? requested_console : default_console();
}

void cyc_audio_out_set_synthesis(int32_t mode)
{
    requested_synthesis = mode == 1 ? 1 : 0;
}

int32_t cyc_audio_out_synthesis(void)
{
    // A running stage reports the mode it uses, which can differ from a newer request.
    if (cyc_audio_out.on)
        return cyc_audio_out.synthesis == 1 ? 1 : 0;
    return requested_synthesis;
}

// ---- save blob (version 2, little-endian) ----

namespace
{
// Field offsets of the blob.
enum : size_t {
    B_VERSION = 0,
    B_ON = 4,
    B_CONSOLE = 8,
    B_LEGACY_COUNT = 12,
    B_WRITE = 16,
    B_READ = 20,
    B_CPS = 24,
    B_LEGACY_POS = 32,
    B_LEGACY_SUM = 40,
    B_HP1_X = 48,
    B_HP1_Y = 56,
    B_HP2_X = 64,
    B_HP2_Y = 72,
    B_LP_Y = 80,
    B_FC_X = 88,
    B_FC_Y = 96,
    B_RING = 104,
    B_SYNTHESIS = 65640,
    B_ZERO = 65644,
    B_INPUT_COUNT = 65648,
    B_OUTPUT_INDEX = 65656,
    B_LAST_INPUT = 65664,
    B_INTEGRATOR = 65672,
    B_DELTA_RING = 65680,
};
// 104 + 2 * 32,768 = 65,640. The four bytes at B_ZERO then bring the 64-bit fields back to a
// multiple of 8.
static_assert(B_RING + 2 * CYC_AUDIO_RING == B_SYNTHESIS);
static_assert(B_DELTA_RING + 256 * 8 == CYC_AUDIO_BLOB_SIZE);

// Writes byte by byte, so the layout is the same on any host byte order. There is no bounds check:
// the caller has to size the buffer first.
struct BlobOut {
    uint8_t *p;
    void u32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            p[at + i] = (uint8_t)(v >> (8 * i));
    }
    void u64(size_t at, uint64_t v)
    {
        for (int i = 0; i < 8; i++)
            p[at + i] = (uint8_t)(v >> (8 * i));
    }
    void f64(size_t at, double v)
    {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        u64(at, bits);
    }
};

struct BlobIn {
    const uint8_t *p;
    uint32_t u32(size_t at) const
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= (uint32_t)p[at + i] << (8 * i);
        return v;
    }
    uint64_t u64(size_t at) const
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; i++)
            v |= (uint64_t)p[at + i] << (8 * i);
        return v;
    }
    double f64(size_t at) const
    {
        uint64_t bits = u64(at);
        double v;
        memcpy(&v, &bits, 8);
        return v;
    }
};
} // namespace

size_t cyc_audio_save_state(void *out, size_t size)
{
    if (!out || size < CYC_AUDIO_BLOB_SIZE)
        return CYC_AUDIO_BLOB_SIZE;
    const CycAudioOut &o = cyc_audio_out;
    BlobOut b{(uint8_t *)out};
    // Clears the gap at B_ZERO, which no later line writes, so equal states give equal blobs.
    memset(out, 0, CYC_AUDIO_BLOB_SIZE);
    b.u32(B_VERSION, 2);
    b.u32(B_ON, o.on ? 1 : 0);
    b.u32(B_CONSOLE, (uint32_t)o.console);
    b.u32(B_LEGACY_COUNT, (uint32_t)o.legacy_count);
    b.u32(B_WRITE, o.write_index);
    b.u32(B_READ, o.read_index);
    b.f64(B_CPS, o.cycles_per_sample);
    b.f64(B_LEGACY_POS, o.legacy_position);
    b.f64(B_LEGACY_SUM, o.legacy_sum);
    b.f64(B_HP1_X, o.hp1_x);
    b.f64(B_HP1_Y, o.hp1_y);
    b.f64(B_HP2_X, o.hp2_x);
    b.f64(B_HP2_Y, o.hp2_y);
    b.f64(B_LP_Y, o.lp_y);
    b.f64(B_FC_X, o.fc_x);
    b.f64(B_FC_Y, o.fc_y);
    for (int i = 0; i < CYC_AUDIO_RING; i++) {
        uint16_t s = (uint16_t)o.ring[i];
        b.p[B_RING + 2 * i] = (uint8_t)s;
        b.p[B_RING + 2 * i + 1] = (uint8_t)(s >> 8);
    }
    b.u32(B_SYNTHESIS, o.synthesis == 1 ? 1 : 0);
    b.u64(B_INPUT_COUNT, (uint64_t)o.input_count);
    b.u64(B_OUTPUT_INDEX, (uint64_t)o.output_index);
    b.f64(B_LAST_INPUT, o.last_input);
    b.f64(B_INTEGRATOR, o.integrator);
    for (int i = 0; i < 256; i++)
        b.f64(B_DELTA_RING + 8 * (size_t)i, o.delta_ring[i]);
    return CYC_AUDIO_BLOB_SIZE;
}

static bool bounded(double v)
{
    return std::isfinite(v) && std::fabs(v) <= 1000000.0;
}

static bool blob_valid(const BlobIn &b)
{
    uint32_t on = b.u32(B_ON), synthesis = b.u32(B_SYNTHESIS), console = b.u32(B_CONSOLE);
    uint32_t count = b.u32(B_LEGACY_COUNT);
    double cps = b.f64(B_CPS), pos = b.f64(B_LEGACY_POS), sum = b.f64(B_LEGACY_SUM);
    if (b.u32(B_VERSION) != 2 || on > 1 || synthesis > 1)
        return false;
    // Console 0 means a stage that was never configured, so it is accepted only when the blob says
    // off.
    if (!(console == 1 || console == 2 || (console == 0 && on == 0)))
        return false;
    if (!std::isfinite(cps) || cps < 0 || (on == 1 && cps < 1))
        return false;
    if (!std::isfinite(pos) || pos < 0)
        return false;
    // push_legacy leaves the position below one sample period; a rate of 0, from a stage never
    // configured, allows only position 0.
    if (cps == 0 ? pos != 0 : !(pos < cps))
        return false;
    if (!std::isfinite(sum) || std::fabs(sum) > ((double)count + 1) * 1000000.0)
        return false;
    // One average spans at most the rounded-up period, such as 38 inputs for 37.29.
    if ((double)count > std::ceil(cps))
        return false;
    // Both are used directly as ring subscripts after a restore.
    if (b.u32(B_WRITE) >= CYC_AUDIO_RING || b.u32(B_READ) >= CYC_AUDIO_RING)
        return false;
    static const size_t filters[] = {B_HP1_X, B_HP1_Y, B_HP2_X,      B_HP2_Y,     B_LP_Y,
                                     B_FC_X,  B_FC_Y,  B_LAST_INPUT, B_INTEGRATOR};
    for (size_t at : filters)
        if (!bounded(b.f64(at)))
            return false;
    for (int i = 0; i < 256; i++)
        if (!bounded(b.f64(B_DELTA_RING + 8 * (size_t)i)))
            return false;
    // The band-limited output index trails the input position by 32 host
    // samples; a damaged pair would make the next push emit (or wait for)
    // billions of samples.
    if (synthesis == 1 && cps >= 1) {
        int64_t inputs = (int64_t)b.u64(B_INPUT_COUNT), index = (int64_t)b.u64(B_OUTPUT_INDEX);
        if (inputs < 0 || index < 0)
            return false;
        // With 2,000 inputs at 37.29 cycles, the last input stood at 53.6, so the index should be
        // 53 - 31 = 22. The tolerance of 2 absorbs rounding.
        double expected = inputs ? std::floor((double)(inputs - 1) / cps) - (HALF_TAPS - 1) : 0;
        if (expected < 0)
            expected = 0;
        if (std::fabs((double)index - expected) > 2)
            return false;
    }
    return true;
}

// Expects a blob that passed blob_valid. The on flag, console, rate and filter coefficients stay
// those of the running stage.
static void restore(const BlobIn &b)
{
    CycAudioOut &o = cyc_audio_out;
    o.legacy_count = (int32_t)b.u32(B_LEGACY_COUNT);
    o.write_index = b.u32(B_WRITE);
    o.read_index = b.u32(B_READ);
    o.legacy_position = b.f64(B_LEGACY_POS);
    o.legacy_sum = b.f64(B_LEGACY_SUM);
    o.hp1_x = b.f64(B_HP1_X);
    o.hp1_y = b.f64(B_HP1_Y);
    o.hp2_x = b.f64(B_HP2_X);
    o.hp2_y = b.f64(B_HP2_Y);
    o.lp_y = b.f64(B_LP_Y);
    o.fc_x = b.f64(B_FC_X);
    o.fc_y = b.f64(B_FC_Y);
    for (int i = 0; i < CYC_AUDIO_RING; i++)
        o.ring[i] = (int16_t)(uint16_t)(b.p[B_RING + 2 * i] | b.p[B_RING + 2 * i + 1] << 8);
    o.synthesis = (int32_t)b.u32(B_SYNTHESIS);
    o.input_count = (int64_t)b.u64(B_INPUT_COUNT);
    o.output_index = (int64_t)b.u64(B_OUTPUT_INDEX);
    o.last_input = b.f64(B_LAST_INPUT);
    o.integrator = b.f64(B_INTEGRATOR);
    for (int i = 0; i < 256; i++)
        o.delta_ring[i] = b.f64(B_DELTA_RING + 8 * (size_t)i);
    cyc_apu_dirty = 1;
}

// Drops stream, filter history and queued samples but keeps the configuration, so feeding can go
// on without another cyc_audio_configure.
static void clear_stage(void)
{
    CycAudioOut &o = cyc_audio_out;
    o.legacy_count = 0;
    o.write_index = o.read_index = 0;
    o.legacy_position = o.legacy_sum = 0;
    o.hp1_x = o.hp1_y = o.hp2_x = o.hp2_y = o.lp_y = 0;
    o.fc_x = o.fc_y = 0;
    memset(o.ring, 0, sizeof o.ring);
    o.input_count = o.output_index = 0;
    o.last_input = o.integrator = 0;
    memset(o.delta_ring, 0, sizeof o.delta_ring);
    cyc_apu_dirty = 1;
}

bool cyc_audio_load_state(const void *blob, size_t size, bool apply)
{
    if (!blob || size != CYC_AUDIO_BLOB_SIZE)
        return false;
    BlobIn b{(const uint8_t *)blob};
    if (!blob_valid(b))
        return false;
    const CycAudioOut &o = cyc_audio_out;
    bool blob_on = b.u32(B_ON) == 1;
    double cps = b.f64(B_CPS);
    int32_t synthesis = (int32_t)b.u32(B_SYNTHESIS);
    int32_t stage_synthesis = o.synthesis == 1 ? 1 : 0;
    if (!apply)
        return true;
    if (blob_on && o.on) {
        // A blob made at another host rate cannot continue this stream:
        // start the stage afresh rather than refuse the whole state.
        if (cps == o.cycles_per_sample && synthesis == stage_synthesis)
            restore(b);
        else
            clear_stage();
        return true;
    }
    // Reached when at least one side is off. Two idle stages with equal settings restore; an
    // on/off mismatch clears, and the stage keeps its own on flag.
    if (blob_on == (o.on != 0) && cps == o.cycles_per_sample && synthesis == stage_synthesis)
        restore(b);
    else
        clear_stage();
    return true;
}
