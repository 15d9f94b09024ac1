// The VRC7 FM core. One step (72 input clocks) runs the two LFOs, the
// noise tap, the envelope counter, then every slot's pending parameter
// updates, envelope and phase, and last the operator outputs of the
// unmasked channels. All per-step work is integer table arithmetic; the
// costly derivations run only when a slot's `pending` bits ask for them.
#include "cyc_vrc7.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// -log2(sin((i + 0.5) x pi / 512)) x 256, rounded: the first quarter wave.
const uint16_t cyc_vrc7_log_sine_quarter[256] = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869,
    846, 825, 804, 785, 767, 749, 732, 717, 701, 687, 672, 659, 646, 633, 621, 609,
    598, 587, 576, 566, 556, 546, 536, 527, 518, 509, 501, 492, 484, 476, 468, 461,
    453, 446, 439, 432, 425, 418, 411, 405, 399, 392, 386, 380, 375, 369, 363, 358,
    352, 347, 341, 336, 331, 326, 321, 316, 311, 307, 302, 297, 293, 289, 284, 280,
    276, 271, 267, 263, 259, 255, 251, 248, 244, 240, 236, 233, 229, 226, 222, 219,
    215, 212, 209, 205, 202, 199, 196, 193, 190, 187, 184, 181, 178, 175, 172, 169,
    167, 164, 161, 159, 156, 153, 151, 148, 146, 143, 141, 138, 136, 134, 131, 129,
    127, 125, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96,
    94, 92, 91, 89, 87, 85, 83, 82, 80, 78, 77, 75, 74, 72, 70, 69,
    67, 66, 64, 63, 62, 60, 59, 57, 56, 55, 53, 52, 51, 49, 48, 47,
    46, 45, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,
    29, 28, 27, 26, 25, 24, 23, 23, 22, 21, 20, 20, 19, 18, 17, 17,
    16, 15, 15, 14, 13, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7,
    7, 7, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2,
    2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};

// (2^(i / 256) - 1) x 1024, rounded.
const uint16_t cyc_vrc7_exp_table[256] = {
    0, 3, 6, 8, 11, 14, 17, 20, 22, 25, 28, 31, 34, 37, 40, 42,
    45, 48, 51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90,
    93, 96, 99, 102, 105, 108, 111, 114, 117, 120, 123, 126, 130, 133, 136, 139,
    142, 145, 148, 152, 155, 158, 161, 164, 168, 171, 174, 177, 181, 184, 187, 190,
    194, 197, 200, 204, 207, 210, 214, 217, 220, 224, 227, 231, 234, 237, 241, 244,
    248, 251, 255, 258, 262, 265, 268, 272, 276, 279, 283, 286, 290, 293, 297, 300,
    304, 308, 311, 315, 318, 322, 326, 329, 333, 337, 340, 344, 348, 352, 355, 359,
    363, 367, 370, 374, 378, 382, 385, 389, 393, 397, 401, 405, 409, 412, 416, 420,
    424, 428, 432, 436, 440, 444, 448, 452, 456, 460, 464, 468, 472, 476, 480, 484,
    488, 492, 496, 501, 505, 509, 513, 517, 521, 526, 530, 534, 538, 542, 547, 551,
    555, 560, 564, 568, 572, 577, 581, 585, 590, 594, 599, 603, 607, 612, 616, 621,
    625, 630, 634, 639, 643, 648, 652, 657, 661, 666, 670, 675, 680, 684, 689, 693,
    698, 703, 708, 712, 717, 722, 726, 731, 736, 741, 745, 750, 755, 760, 765, 770,
    774, 779, 784, 789, 794, 799, 804, 809, 814, 819, 824, 829, 834, 839, 844, 849,
    854, 859, 864, 869, 874, 880, 885, 890, 895, 900, 906, 911, 916, 921, 927, 932,
    937, 942, 948, 953, 959, 964, 969, 975, 980, 986, 991, 996, 1002, 1007, 1013, 1018,
};

// Tremolo depth by LFO position: up 0-12 (eight steps each), 13 three
// times, down 12-1, then seven zeros.
const uint8_t cyc_vrc7_tremolo_table[210] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8,
    9, 9, 9, 9, 9, 9, 9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11,
    12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 11, 11, 11, 11, 11,
    11, 11, 11, 10, 10, 10, 10, 10, 10, 10, 10, 9, 9, 9, 9, 9, 9, 9, 9, 8, 8, 8, 8, 8,
    8, 8, 8, 7, 7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 6, 6, 6, 6, 6, 5, 5, 5, 5, 5,
    5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2,
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
};

// The VRC7 instrument set: user slot, 15 melodic, 3 rhythm instruments.
#define VRC7_SET \
    /*  0 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, \
    /*  1 */ 0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27, \
    /*  2 */ 0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12, \
    /*  3 */ 0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12, \
    /*  4 */ 0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27, \
    /*  5 */ 0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28, \
    /*  6 */ 0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4, \
    /*  7 */ 0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07, \
    /*  8 */ 0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17, \
    /*  9 */ 0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01, \
    /* 10 */ 0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02, \
    /* 11 */ 0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12, \
    /* 12 */ 0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16, \
    /* 13 */ 0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02, \
    /* 14 */ 0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6, \
    /* 15 */ 0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06, \
    /* 16 */ 0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D, \
    /* 17 */ 0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x68, \
    /* 18 */ 0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55,

// Sets 0 and 2 are never selected by the board; they repeat the VRC7 set.
const uint8_t cyc_vrc7_rom[3][19 * 8] = {{VRC7_SET}, {VRC7_SET}, {VRC7_SET}};
#undef VRC7_SET

// Key-scale level attenuation by the top four f-number bits.
const double cyc_vrc7_ksl_table[16] = {0,     18,    24,    27.75, 30,   32.25, 33.75, 35.25,
                                       36,    37.5,  38.25, 39,    39.75, 40.5, 41.25, 42};

// Frequency multipliers (x 2) by ML.
const uint8_t cyc_vrc7_ml_table[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Vibrato offsets by f-number bits 6-8 and the vibrato index.
const int8_t cyc_vrc7_vibrato_table[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 1, 0, 0, 0, -1, 0}, {0, 1, 2, 1, 0, -1, -2, -1}, {0, 1, 3, 1, 0, -1, -3, -1},
    {0, 2, 4, 2, 0, -2, -4, -2}, {0, 2, 5, 2, 0, -2, -5, -2}, {0, 3, 6, 3, 0, -3, -6, -3}, {0, 3, 7, 3, 0, -3, -7, -3},
};

// Envelope increments by the rate's low bits and the counter.
static const uint8_t eg_step[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};

// ---- tables built once -------------------------------------------------------

static uint16_t wave_table[2][1024]; // log-sine, half-sine
// Indexed by block x 16 plus the top four f-number bits, then by level, then by the key-scale
// setting. The result is attenuation in the same unit as the envelope level.
static uint16_t tll_table[128][64][4];
// Indexed by block x 2 plus the top f-number bit, then by the patch's kr flag.
static uint8_t rks_table[16][2];
static CycVrc7Patch default_patch[3][38];
static bool tables_built;

static void build_tables(void)
{
    // Slot processing reads the tables without calling this, so a core has to come from
    // cyc_vrc7_create, which builds them first.
    if (tables_built)
        return;
    // The second quarter is the first one read backwards, which completes the rising and falling
    // half wave.
    for (int i = 0; i < 256; i++) {
        wave_table[0][i] = cyc_vrc7_log_sine_quarter[i];
        wave_table[0][256 + i] = cyc_vrc7_log_sine_quarter[255 - i];
    }
    // The negative half has the same magnitudes with bit 15 as a sign mark, which level() tests
    // after adding the attenuation.
    for (int i = 0; i < 512; i++)
        wave_table[0][512 + i] = (uint16_t)(wave_table[0][i] | 0x8000);
    // 0x0FFF is an attenuation large enough to shift any table value down to zero, so the second
    // half of the half-sine is silent.
    for (int i = 0; i < 1024; i++)
        wave_table[1][i] = i < 512 ? wave_table[0][i] : 0x0FFF;
    for (int fnum = 0; fnum < 16; fnum++) {
        for (int block = 0; block < 8; block++) {
            for (int tl = 0; tl < 64; tl++) {
                for (int k = 0; k < 4; k++) {
                    // Key scaling loses 6 per octave below block 7 and adds nothing once it falls
                    // to zero or less. For fnum 15 and block 4, c = 42 - 18 = 24, so k = 3, 2 and
                    // 1 add 64, 32 and 16 steps of 0.375, while each unit of tl adds 2.
                    const int c = (int)(cyc_vrc7_ksl_table[fnum] - 6.0 * (7 - block));
                    uint16_t v = (uint16_t)(2 * tl);
                    if (k != 0 && c > 0)
                        v = (uint16_t)(v + (int)((c >> (3 - k)) / 0.375));
                    tll_table[block * 16 + fnum][tl][k] = v;
                }
            }
        }
    }
    for (int i = 0; i < 16; i++) {
        // With kr clear, two of the four bits are dropped: index 13 gives 3, against 13 with kr
        // set.
        rks_table[i][0] = (uint8_t)((i >> 1) >> 1);
        rks_table[i][1] = (uint8_t)i;
    }
    for (int set = 0; set < 3; set++)
        for (int n = 0; n < 19; n++)
            cyc_vrc7_dump_to_patch(&cyc_vrc7_rom[set][n * 8], &default_patch[set][2 * n]);
    tables_built = true;
}

const uint16_t *cyc_vrc7_wave_table(unsigned wave)
{
    // Building here lets a caller ask for the table before any core exists.
    build_tables();
    return wave_table[wave & 1];
}

uint16_t cyc_vrc7_total_level(unsigned block_fnum_hi, unsigned level, unsigned ksl)
{
    build_tables();
    // The first index is the 12-bit block and f-number value shifted right by 5, the same one
    // apply_pending uses; the masks keep out-of-range arguments inside the table.
    return tll_table[block_fnum_hi & 127][level & 63][ksl & 3];
}

// ---- patches -----------------------------------------------------------------

void cyc_vrc7_dump_to_patch(const uint8_t d[8], CycVrc7Patch p[2])
{
    // Clearing first matters because the dump has no tl or fb for the carrier, and these must read
    // as 0. The carrier's level comes from the channel volume instead.
    memset(p, 0, 2 * sizeof *p);
    for (int i = 0; i < 2; i++) {
        p[i].am = (d[i] >> 7) & 1;
        p[i].pm = (d[i] >> 6) & 1;
        p[i].eg = (d[i] >> 5) & 1;
        p[i].kr = (d[i] >> 4) & 1;
        p[i].ml = d[i] & 15;
        p[i].ar = (d[4 + i] >> 4) & 15;
        p[i].dr = d[4 + i] & 15;
        p[i].sl = (d[6 + i] >> 4) & 15;
        p[i].rr = d[6 + i] & 15;
    }
    // Bytes 2 and 3 are shared by both operators: the top two bits of byte 2 are the modulator's
    // kl and those of byte 3 the carrier's. Instrument 13 has 0xD3 and 0x05 there, giving
    // modulator kl 3, tl 19 and fb 5.
    p[0].kl = (d[2] >> 6) & 3;
    p[0].tl = d[2] & 63;
    p[1].kl = (d[3] >> 6) & 3;
    p[0].fb = d[3] & 7;
    p[0].ws = (d[3] >> 3) & 1;
    p[1].ws = (d[3] >> 4) & 1;
}

void cyc_vrc7_patch_to_dump(const CycVrc7Patch p[2], uint8_t d[8])
{
    // The inverse of cyc_vrc7_dump_to_patch. The carrier's tl and fb have no place in the dump and
    // are lost.
    for (int i = 0; i < 2; i++) {
        d[i] = (uint8_t)((p[i].am & 1) << 7 | (p[i].pm & 1) << 6 | (p[i].eg & 1) << 5 | (p[i].kr & 1) << 4 |
                         (p[i].ml & 15));
        d[4 + i] = (uint8_t)((p[i].ar & 15) << 4 | (p[i].dr & 15));
        d[6 + i] = (uint8_t)((p[i].sl & 15) << 4 | (p[i].rr & 15));
    }
    d[2] = (uint8_t)((p[0].kl & 3) << 6 | (p[0].tl & 63));
    d[3] = (uint8_t)((p[1].kl & 3) << 6 | (p[1].ws & 1) << 4 | (p[0].ws & 1) << 3 | (p[0].fb & 7));
}

void cyc_vrc7_default_patch(int set, int number, CycVrc7Patch pair[2])
{
    build_tables();
    // The second remainder brings negative numbers into range, since the first keeps their sign:
    // -1 becomes 2.
    set = ((set % 3) + 3) % 3;
    // An unknown instrument number yields a zeroed pair, so the output is defined in both cases.
    if (number < 0 || number > 18) {
        memset(pair, 0, 2 * sizeof *pair);
        return;
    }
    pair[0] = default_patch[set][2 * number];
    pair[1] = default_patch[set][2 * number + 1];
}

void cyc_vrc7_set_patches(CycVrc7 *core, const uint8_t dump[152])
{
    if (!core)
        return;
    // Slots are not marked pending, so a sounding slot keeps the wave, levels and rates derived
    // from the old patch until cyc_vrc7_refresh or a register write asks for an update.
    // Multiplier, feedback, vibrato and tremolo are read from the patch at each step and change at
    // once.
    for (int n = 0; n < 19; n++)
        cyc_vrc7_dump_to_patch(&dump[n * 8], &core->patches[2 * n]);
}

void cyc_vrc7_copy_patch(CycVrc7 *core, unsigned index, const CycVrc7Patch *patch)
{
    // The index counts single operators: 2n is the modulator of instrument n and 2n + 1 its
    // carrier.
    if (core && index < 38)
        core->patches[index] = *patch;
}

void cyc_vrc7_reset_patches(CycVrc7 *core, int set)
{
    if (!core)
        return;
    build_tables();
    set = ((set % 3) + 3) % 3;
    // This replaces the user instrument too, with the zeroes of set entry 0; registers 0 to 7 in
    // reg[] keep what was last written.
    memcpy(core->patches, default_patch[set], sizeof core->patches);
}

// ---- rate converter ----------------------------------------------------------

static const double kPi = 3.14159265358979323846;

static double blackman(double t)
{
    // The window is 1 at t = 0.5 and falls to 0 at t = 0 and t = 1.
    return 0.42 - 0.5 * std::cos(2 * kPi * t) + 0.08 * std::cos(4 * kPi * t);
}

static double sinc(double u)
{
    // The limit at zero is 1; dividing there would give 0 / 0.
    return u == 0.0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
}

static double window_sinc(double u)
{
    // Maps u from -8 to 8 onto the window's range 0 to 1, so the kernel fades out eight samples
    // from its centre.
    return blackman(0.5 + u / 16.0) * sinc(u);
}

CycVrc7RateConv *cyc_vrc7_conv_create(double ratio, int channels)
{
    CycVrc7RateConv *c = (CycVrc7RateConv *)calloc(1, sizeof *c);
    if (!c)
        return nullptr;
    c->channels = channels;
    c->ratio = ratio;
    c->sinc = (int16_t *)calloc(2048, sizeof(int16_t));
    // At least one pointer is asked for, so a channel count of zero is not mistaken for a failed
    // allocation.
    c->history = (int16_t **)calloc((size_t)(channels > 0 ? channels : 1), sizeof(int16_t *));
    bool ok = c->sinc && c->history;
    // The loop stops at the first failure. The pointers not yet filled are still null from calloc,
    // so cyc_vrc7_conv_free can release a half-built converter.
    for (int ch = 0; ok && ch < channels; ch++)
        ok = (c->history[ch] = (int16_t *)calloc(16, sizeof(int16_t))) != nullptr;
    if (!ok) {
        cyc_vrc7_conv_free(c);
        return nullptr;
    }
    // The kernel is symmetric, so one side is enough: 256 entries per input sample over eight
    // samples, with 4096 standing for 1.0. The division by ratio in the widened form keeps the
    // overall gain the same.
    for (int i = 0; i < 2048; i++) {
        const double x = i / 256.0;
        // Below the input rate the kernel is widened to cut the alias band.
        if (ratio > 1.0)
            c->sinc[i] = (int16_t)(4096.0 * window_sinc(x / ratio) / ratio);
        else
            c->sinc[i] = (int16_t)(4096.0 * window_sinc(x));
    }
    return c;
}

void cyc_vrc7_conv_reset(CycVrc7RateConv *c)
{
    if (!c)
        return;
    // The kernel depends on the ratio alone and survives a reset; position and sample history
    // start again from zero.
    c->time = 0;
    for (int ch = 0; ch < c->channels; ch++)
        memset(c->history[ch], 0, 16 * sizeof(int16_t));
}

void cyc_vrc7_conv_put(CycVrc7RateConv *c, int channel, int16_t sample)
{
    if (!c || channel < 0 || channel >= c->channels)
        return;
    int16_t *h = c->history[channel];
    // The oldest sample is at h[0] and the newest at h[15]. The ranges overlap, hence memmove.
    memmove(h, h + 1, 15 * sizeof(int16_t));
    h[15] = sample;
}

// Channel 0 advances the position; the other channels read at the same one.
int16_t cyc_vrc7_conv_get(CycVrc7RateConv *c, int channel)
{
    if (!c || channel < 0 || channel >= c->channels)
        return 0;
    if (channel == 0) {
        // Just the fraction of the position is kept, because the whole samples it moved past have
        // already shifted the history through cyc_vrc7_conv_put. With ratio 1.25, 0.9 becomes 2.15
        // and then 0.15.
        const double t = c->time + c->ratio;
        c->time = t - std::floor(t);
    }
    const int16_t *h = c->history[channel];
    int64_t sum = 0;
    for (int k = 0; k < 16; k++) {
        // The output lies between h[7] and h[8], time being the distance past h[7]. At time 0.5
        // both are 128 entries from the centre. At time 0, h[15] is eight samples away, entry
        // 2048, which the clamp below brings back into the table.
        int idx = std::abs((int)((k - 7 - c->time) * 256.0));
        if (idx > 2047)
            idx = 2047;
        sum += (int64_t)h[k] * c->sinc[idx];
    }
    // The shift by 12 removes the 4096 scale of the kernel.
    return (int16_t)(sum >> 12);
}

void cyc_vrc7_conv_free(CycVrc7RateConv *c)
{
    if (!c)
        return;
    // The array of pointers may be missing when cyc_vrc7_conv_create failed early, so it is tested
    // before its entries are freed.
    if (c->history)
        for (int ch = 0; ch < c->channels; ch++)
            free(c->history[ch]);
    free(c->history);
    free(c->sinc);
    free(c);
}

// ---- life cycle --------------------------------------------------------------

void cyc_vrc7_reset_pacing(CycVrc7 *core)
{
    // The pacing works in a common unit: a chip step adds the output rate and an output sample
    // takes away clock / 72. With a clock of 3579545 and a rate of 48000, a sample costs about
    // 49716, so most samples run one step and now and then one runs two.
    core->time = 0;
    core->step_out = core->clock / 72.0;
    core->step_in = core->rate;
    // The old converter was built for the old ratio and must be released before the pointer is
    // overwritten.
    cyc_vrc7_conv_free(core->converter);
    core->converter = nullptr;
    const double natural = core->clock / 72.0;
    // A rate equal to the natural one, truncated or rounded, needs no conversion: with the clock
    // above, 49715 and 49716 both pass samples straight through. The output functions also take
    // that direct path if the converter cannot be allocated.
    if (core->rate != (uint32_t)natural && core->rate != (uint32_t)(natural + 0.5) && core->rate != 0) {
        core->converter = cyc_vrc7_conv_create(natural / core->rate, 2);
        cyc_vrc7_conv_reset(core->converter);
    }
}

CycVrc7 *cyc_vrc7_create(uint32_t clock, uint32_t rate)
{
    build_tables();
    CycVrc7 *core = (CycVrc7 *)calloc(1, sizeof(CycVrc7));
    if (!core)
        return nullptr;
    // Clock and rate must be in place before the reset, which derives the pacing from them.
    core->clock = clock;
    core->rate = rate;
    core->mask = 0;
    core->converter = nullptr;
    cyc_vrc7_reset(core);
    core->chip_type = 0;
    // Loading the instruments after the reset is in time, because the reset leaves every slot
    // pending and the first step derives its values from these patches.
    cyc_vrc7_reset_patches(core, 0);
    return core;
}

void cyc_vrc7_free(CycVrc7 *core)
{
    if (!core)
        return;
    cyc_vrc7_conv_free(core->converter);
    free(core);
}

void cyc_vrc7_reset(CycVrc7 *core)
{
    if (core)
        cyc_vrc7_reset_core(core);
}

void cyc_vrc7_reset_core(CycVrc7 *core)
{
    // Clock, rate, chip type and instruments 1 to 18 survive. The user instrument is cleared by
    // the register writes below. Unlike cyc_vrc7_reset, this needs a non-null core.
    core->address = 0;
    core->pm_phase = 0;
    core->am_phase = 0;
    core->env_counter = 0;
    core->key_bits = 0;
    core->rhythm = 0;
    core->mask = 0;
    // The shift register must not start at zero: with no bit set, noise_steps would leave it at
    // zero for good.
    core->noise = 1;
    cyc_vrc7_reset_pacing(core);
    for (unsigned i = 0; i < 18; i++) {
        CycVrc7Slot *s = &core->slot[i];
        memset(s, 0, sizeof *s);
        s->number = (uint8_t)i;
        s->type = (uint8_t)(i & 1);
        s->wave = 0;
        s->env_state = CYC_VRC7_RELEASE;
        // 127 is full attenuation; level() returns silence above 123.
        s->env_level = 127;
        s->patch = i & 1; // the user instrument pair
    }
    for (int c = 0; c < 9; c++)
        core->instrument[c] = 0;
    // Writing zeroes through the normal path, after the slots are set up, brings the derived slot
    // fields in line with the registers. The writes to 0x30-0x38 mark both slots of each channel
    // for a full update.
    for (uint32_t r = 0; r < 64; r++)
        cyc_vrc7_write_reg(core, r, 0);
    for (int i = 0; i < 16; i++) {
        core->pan[i] = 3;
        core->pan_gain[i][0] = core->pan_gain[i][1] = 1.0f;
    }
    memset(core->channel_out, 0, sizeof core->channel_out);
}

void cyc_vrc7_set_chip_type(CycVrc7 *core, uint8_t type)
{
    if (core)
        core->chip_type = type;
}

uint32_t cyc_vrc7_set_mask(CycVrc7 *core, uint32_t mask)
{
    if (!core)
        return 0;
    const uint32_t old = core->mask;
    // Bits 0 to 8 stand for the melodic channels and bits 9 to 13 for bass drum, hi-hat, snare,
    // tom and cymbal. A masked channel's operators are not computed, but its envelopes and phases
    // keep running, so it comes back in the right place in the note.
    core->mask = mask;
    return old;
}

uint32_t cyc_vrc7_toggle_mask(CycVrc7 *core, uint32_t bits)
{
    if (!core)
        return 0;
    const uint32_t old = core->mask;
    core->mask ^= bits;
    return old;
}

void cyc_vrc7_set_rate(CycVrc7 *core, uint32_t rate)
{
    if (!core)
        return;
    core->rate = rate;
    // Changes the pacing and the converter alone; the notes being played carry on from their
    // present state.
    cyc_vrc7_reset_pacing(core);
}

// Has no effect; the choice between converter and direct output depends on the rates alone.
void cyc_vrc7_set_quality(CycVrc7 *, uint32_t) {}

void cyc_vrc7_set_pan(CycVrc7 *core, uint32_t channel, uint8_t value)
{
    // Bit 1 sends the channel to the left and bit 0 to the right, so 3 is both and 0 neither.
    // cyc_vrc7_calc ignores panning.
    if (core)
        core->pan[channel & 15] = value;
}

void cyc_vrc7_set_pan_fine(CycVrc7 *core, uint32_t channel, const float gain[2])
{
    if (!core)
        return;
    // gain[0] is left and gain[1] right. The gain applies on top of the pan bits, so it has no
    // effect on a side that they switch off.
    core->pan_gain[channel & 15][0] = gain[0];
    core->pan_gain[channel & 15][1] = gain[1];
}

void cyc_vrc7_refresh(CycVrc7 *core)
{
    if (!core)
        return;
    // Points the slots back at their channel's instrument and marks them for a full update, which
    // is what makes changed patches audible in notes already running. The remainder keeps the
    // patch index below 38.
    for (int c = 0; c < 9; c++) {
        const uint32_t inst = (uint32_t)core->instrument[c] % 19;
        core->slot[2 * c].patch = 2 * inst;
        core->slot[2 * c + 1].patch = 2 * inst + 1;
    }
    for (CycVrc7Slot &s : core->slot)
        s.pending = CYC_VRC7_UPDATE_ALL;
}

int cyc_vrc7_image_load(CycVrc7 *core, const uint8_t *image)
{
    if (!core || !image)
        return 0;
    CycVrc7 tmp;
    // The image is the raw structure, so it must hold sizeof(CycVrc7) bytes. Working on a copy
    // means a rejected image leaves the core unchanged, and image needs no particular alignment.
    memcpy(&tmp, image, sizeof tmp);
    for (const CycVrc7Slot &s : tmp.slot)
        if (s.patch >= 38 || s.wave > 1 || s.env_level > 127)
            return 0;
    // The pointer inside the image belongs to whatever core was saved, so the live converter is
    // put back after the copy.
    CycVrc7RateConv *live = core->converter;
    memcpy(core, &tmp, sizeof tmp);
    core->converter = live;
    return 1;
}

// ---- register writes ---------------------------------------------------------

static inline CycVrc7Patch *slot_patch(CycVrc7 *core, const CycVrc7Slot *s)
{
    return &core->patches[s->patch % 38];
}

// Sets bits on slot (modulator 0, carrier 1) of every channel playing the
// user instrument.
static void user_pending(CycVrc7 *core, int which, uint32_t bits)
{
    // Channels on a built-in instrument do not depend on registers 0 to 7 and need no update when
    // these change.
    for (int c = 0; c < 9; c++)
        if (core->instrument[c] == 0)
            core->slot[2 * c + which].pending |= bits;
}

static void set_fnumber(CycVrc7 *core, int c, uint16_t fnum, uint8_t block)
{
    for (int k = 0; k < 2; k++) {
        CycVrc7Slot *s = &core->slot[2 * c + k];
        s->fnum = fnum;
        s->block = block;
        // Twelve bits, block above f-number: block 4 and fnum 0x145 give 0x945. Shifted by 5 this
        // is 0x4A, the total-level index, and shifted by 8 it is 9, the key-scale-rate index. That
        // is why a new pitch needs the updates requested on the next line.
        s->block_fnum = (uint16_t)(block << 9 | fnum);
        s->pending |= CYC_VRC7_UPDATE_TL | CYC_VRC7_UPDATE_KSR | CYC_VRC7_UPDATE_EG;
    }
}

static inline bool percussion(const CycVrc7 *core)
{
    // Chip type 1 has no percussion; on other types bit 5 of register 0x0E turns it on.
    return core->chip_type != 1 && (core->rhythm & 0x20);
}

static void key_update(CycVrc7 *core)
{
    // Rebuilds the key state of all 18 slots from the registers, one bit per slot. A melodic key
    // sets two neighbouring bits, 4 and 5 for channel 2, and percussion bits are ORed in, so a
    // slot stays keyed until both sources let go.
    uint32_t bits = 0;
    for (int c = 0; c < 9; c++)
        if (core->reg[0x20 + c] & 0x10)
            bits |= 3u << (2 * c);
    if (percussion(core)) {
        const uint8_t r = core->rhythm;
        if (r & 0x10)
            bits |= 3u << 12; // bass drum, both slots of channel 6
        if (r & 0x01)
            bits |= 1u << 14; // hi-hat
        if (r & 0x08)
            bits |= 1u << 15; // snare
        if (r & 0x04)
            bits |= 1u << 16; // tom
        if (r & 0x02)
            bits |= 1u << 17; // cymbal
    }
    // Only changes are acted on, so writing a key bit that is already set does not restart the
    // note.
    const uint32_t changed = bits ^ core->key_bits;
    for (int i = 0; i < 18; i++) {
        if (!((changed >> i) & 1))
            continue;
        CycVrc7Slot *s = &core->slot[i];
        if ((bits >> i) & 1) {
            s->key_on = 1;
            // A new note does not attack at once: the damp state first runs the old level down,
            // and state_change then starts the attack.
            s->env_state = CYC_VRC7_DAMP;
            s->pending |= CYC_VRC7_UPDATE_EG;
        } else {
            s->key_on = 0;
            // Only slots with type bit 0 enter release. The others just lose key_on, which makes
            // update_rate give them rate 0 the next time it runs for them.
            if (s->type & 1) {
                s->env_state = CYC_VRC7_RELEASE;
                s->pending |= CYC_VRC7_UPDATE_EG;
            }
        }
    }
    core->key_bits = bits;
}

// Percussion mode: channels 6-8 become five single-operator rhythm slots
// (slot 12 stays the bass drum's modulator).
static void set_rhythm(CycVrc7 *core, uint8_t v)
{
    core->rhythm = v & 0x3F;
    const bool on = percussion(core);
    // Bit 1 of the type marks a percussion slot and bit 0 keeps the carrier mark. The types are
    // set before key_update, which reads them.
    for (int i = 14; i < 18; i++)
        core->slot[i].type = (uint8_t)((i & 1) | (on ? 2 : 0));
    key_update(core);
}

void cyc_vrc7_write_reg(CycVrc7 *core, uint32_t r, uint8_t v)
{
    r &= 63;
    // 0x19-0x1F, 0x29-0x2F and 0x39-0x3F mirror the registers nine below.
    if ((r >= 0x19 && r <= 0x1F) || (r >= 0x29 && r <= 0x2F) || (r >= 0x39 && r <= 0x3F))
        r -= 9;
    // Stored under the folded number, so a write to 0x19 is seen as register 0x10. It has to be
    // stored before the cases below, as key_update and the f-number code read it back from reg[].
    core->reg[r] = v;
    CycVrc7Patch *user = core->patches;
    switch (r) {
    case 0x00:
    case 0x01: {
        CycVrc7Patch *p = &user[r];
        p->am = (v >> 7) & 1;
        p->pm = (v >> 6) & 1;
        p->eg = (v >> 5) & 1;
        p->kr = (v >> 4) & 1;
        p->ml = v & 15;
        // Just the key-scale and envelope rates are cached in the slots; am, pm and ml are read
        // from the patch at each step and need no update.
        user_pending(core, (int)r, CYC_VRC7_UPDATE_KSR | CYC_VRC7_UPDATE_EG);
        return;
    }
    case 0x02:
        user[0].kl = (v >> 6) & 3;
        user[0].tl = v & 63;
        user_pending(core, 0, CYC_VRC7_UPDATE_TL);
        return;
    case 0x03:
        // This register mixes both operators: the carrier's kl, both wave bits and the modulator's
        // feedback. The carrier therefore needs a new total level as well as a new wave, the
        // modulator just the wave.
        user[1].kl = (v >> 6) & 3;
        user[1].ws = (v >> 4) & 1;
        user[0].ws = (v >> 3) & 1;
        user[0].fb = v & 7;
        user_pending(core, 0, CYC_VRC7_UPDATE_WAVE);
        user_pending(core, 1, CYC_VRC7_UPDATE_WAVE | CYC_VRC7_UPDATE_TL);
        return;
    case 0x04:
    case 0x05:
        user[r - 4].ar = (v >> 4) & 15;
        user[r - 4].dr = v & 15;
        user_pending(core, (int)(r - 4), CYC_VRC7_UPDATE_EG);
        return;
    case 0x06:
    case 0x07:
        user[r - 6].sl = (v >> 4) & 15;
        user[r - 6].rr = v & 15;
        user_pending(core, (int)(r - 6), CYC_VRC7_UPDATE_EG);
        return;
    case 0x0E:
        if (core->chip_type != 1)
            set_rhythm(core, v);
        return;
    case 0x0F: core->test = v; return;
    default: break;
    }
    if (r >= 0x10 && r <= 0x18) {
        const int c = (int)r - 0x10;
        // Register 0x10 + c has the low eight f-number bits. The ninth comes from the stored 0x20
        // + c and the block from the slot, so the two registers may be written in either order.
        set_fnumber(core, c, (uint16_t)(v + ((core->reg[0x20 + c] & 1) << 8)), core->slot[2 * c].block);
    } else if (r >= 0x20 && r <= 0x28) {
        const int c = (int)r - 0x20;
        // Bit 0 is the ninth f-number bit, bits 1 to 3 the block, bit 4 the key and bit 5 the
        // sustain. Value 0x15 thus keys on in block 2 with the ninth bit set.
        set_fnumber(core, c, (uint16_t)(((v & 1) << 8) | core->reg[0x10 + c]), (uint8_t)((v >> 1) & 7));
        CycVrc7Slot *car = &core->slot[2 * c + 1];
        CycVrc7Slot *mod = &core->slot[2 * c];
        car->sustain_on = (v >> 5) & 1;
        // An ordinary modulator ignores the sustain bit; one turned into a percussion slot follows
        // it like a carrier.
        if (mod->type & 2)
            mod->sustain_on = (v >> 5) & 1;
        key_update(core);
    } else if (r >= 0x30 && r <= 0x38) {
        const int c = (int)r - 0x30;
        core->instrument[c] = v >> 4;
        CycVrc7Slot *mod = &core->slot[2 * c];
        CycVrc7Slot *car = &core->slot[2 * c + 1];
        mod->patch = 2u * (v >> 4);
        car->patch = 2u * (v >> 4) + 1;
        mod->pending |= CYC_VRC7_UPDATE_ALL;
        car->pending |= CYC_VRC7_UPDATE_ALL;
        // The volume is scaled to the range of the patch's tl so that both use the same table: 15
        // becomes 60, an attenuation of 120, and 0 is the loudest.
        car->volume = (v & 15) * 4;
        car->pending |= CYC_VRC7_UPDATE_TL;
    }
}

void cyc_vrc7_write_register(CycVrc7 *core, uint32_t reg, uint8_t value)
{
    // Numbers from 64 up are dropped here, whereas cyc_vrc7_write_reg would wrap them onto the
    // lower registers.
    if (core && reg < 64)
        cyc_vrc7_write_reg(core, reg, value);
}

void cyc_vrc7_port_write(CycVrc7 *core, uint32_t port, uint8_t value)
{
    if (!core)
        return;
    // Odd ports carry data and even ports the address. The address stays latched, so repeated data
    // writes go to the same register.
    if (port & 1) {
        if (core->address < 64)
            cyc_vrc7_write_reg(core, core->address, value);
    } else {
        core->address = value;
    }
}

// ---- one step ----------------------------------------------------------------

static void update_rate(CycVrc7Slot *s, const CycVrc7Patch *p)
{
    uint32_t rate = 0;
    // A modulator that is not keyed keeps rate 0, which freezes its envelope; slots with type bit
    // 0 need a rate after key-off for their release.
    if ((s->type & 1) || s->key_on) {
        switch (s->env_state) {
        case CYC_VRC7_ATTACK: rate = p->ar; break;
        case CYC_VRC7_DECAY: rate = p->dr; break;
        // With eg set the level holds during sustain and falls at rr after key-off. With it clear
        // the level keeps falling at rr while the key is held, and release uses the fixed rate 7.
        // The sustain bit replaces either release rate with 5, and damping uses 12.
        case CYC_VRC7_SUSTAIN: rate = p->eg ? 0 : p->rr; break;
        case CYC_VRC7_RELEASE: rate = s->sustain_on ? 5 : p->eg ? p->rr : 7; break;
        default: rate = 12; break;
        }
    }
    if (rate == 0) {
        s->rate_high = s->rate_low = 0;
        s->rate_shift = 0;
        return;
    }
    // The key-scale value adds its upper bits to the rate and its lower two bits choose the row of
    // eg_step: rate 10 with value 13 gives rate_high 13 and rate_low 1. The sum is capped at 15.
    const uint32_t high = rate + (s->key_scale_rate >> 2u);
    s->rate_high = (uint8_t)(high > 15 ? 15 : high);
    s->rate_low = s->key_scale_rate & 3;
    const bool attack = s->env_state == CYC_VRC7_ATTACK;
    // Slow rates act when the low rate_shift bits of the counter are zero: rate_high 5 gives a
    // shift of 8, one chance in 256 steps. The fast rates get shift 0 and are handled separately
    // in envelope().
    if ((attack && s->rate_high > 0 && s->rate_high < 12) || (!attack && s->rate_high <= 12))
        s->rate_shift = 13u - s->rate_high;
    else
        s->rate_shift = 0;
}

static void apply_pending(CycVrc7 *core, CycVrc7Slot *s)
{
    const CycVrc7Patch *p = slot_patch(core, s);
    const uint32_t u = s->pending;
    if (u & CYC_VRC7_UPDATE_WAVE)
        s->wave = p->ws ? 1 : 0;
    if (u & CYC_VRC7_UPDATE_TL) {
        // A carrier's level is its channel volume, other slots use the patch's tl; key scaling by
        // pitch is already part of the table.
        const uint32_t level = (s->type & 1) ? (uint32_t)s->volume : p->tl;
        s->total_level = tll_table[(s->block_fnum >> 5) & 127][level & 63][p->kl & 3];
    }
    if (u & CYC_VRC7_UPDATE_KSR)
        s->key_scale_rate = rks_table[(s->block_fnum >> 8) & 15][p->kr & 1];
    // This must follow the key-scale line above, as update_rate reads that value; a change of key
    // scaling therefore also renews the rate.
    if (u & (CYC_VRC7_UPDATE_KSR | CYC_VRC7_UPDATE_EG))
        update_rate(s, p);
    s->pending = 0;
}

static void envelope(CycVrc7Slot *s, uint32_t n)
{
    const uint32_t mask = (1u << s->rate_shift) - 1;
    const uint8_t *T = eg_step[s->rate_low & 3];
    if (s->env_state == CYC_VRC7_ATTACK) {
        // The two lowest counter bits are left out of the test, so a slow attack acts on four
        // steps in a row: with a shift of 8, on counts 0 to 3 of every 256.
        if (s->env_level == 0 || s->rate_high == 0 || (n & mask & 0xFFFC) != 0)
            return;
        int sh = 0;
        switch (s->rate_high) {
        case 12: sh = 4 - T[(n >> 1) & 6]; break;
        case 13: sh = 3 - T[(n >> 1) & 6]; break;
        case 14: sh = 2 - T[(n >> 1) & 6]; break;
        // Rate 15 takes no step here; the damp case of state_change puts such a note straight at
        // level 0.
        case 15: sh = 0; break;
        default: sh = T[(n >> s->rate_shift) & 7] == 1 ? 4 : 0; break;
        }
        if (sh > 0) {
            // The drop shrinks with the level, which gives the attack its curve: 64 with sh = 4
            // goes to 64 - 1 - 4 = 59. A smaller sh is faster, and the result stops at 0.
            const int lv = (int)s->env_level - 1 - (int)(s->env_level >> sh);
            s->env_level = (uint32_t)(lv < 0 ? 0 : lv);
        }
        return;
    }
    if (s->rate_high == 0 || (n & mask) != 0)
        return;
    uint32_t d;
    // Outside the attack the level rises by a small amount: 0 or 1 up to rate 13, 1 or 2 at rate
    // 14, and 2 on each step at rate 15.
    switch (s->rate_high) {
    case 13: d = T[((n >> 1) & 6) | (n & 1)]; break;
    case 14: d = T[(n >> 1) & 6] + 1u; break;
    case 15: d = 2; break;
    default: d = T[(n >> s->rate_shift) & 7]; break;
    }
    s->env_level = s->env_level + d > 127 ? 127 : s->env_level + d;
}

static void state_change(CycVrc7 *core, CycVrc7Slot *s, uint32_t n)
{
    const CycVrc7Patch *p = slot_patch(core, s);
    switch (s->env_state) {
    case CYC_VRC7_ATTACK:
        if (s->env_level == 0) {
            s->env_state = CYC_VRC7_DECAY;
            s->pending |= CYC_VRC7_UPDATE_EG;
        }
        break;
    case CYC_VRC7_DECAY:
        // Compares the top four bits of the level, so sl = 2 matches 16 to 23. A step adds at most
        // 2, so a decay coming from below cannot jump over this band of eight.
        if ((s->env_level >> 3) == p->sl) {
            s->env_state = CYC_VRC7_SUSTAIN;
            s->pending |= CYC_VRC7_UPDATE_EG;
        }
        break;
    case CYC_VRC7_DAMP: {
        const uint32_t mask = (1u << s->rate_shift) - 1;
        // The note waits until the old sound has nearly died away and the counter reaches a step
        // on which the damping rate acts.
        if (s->env_level <= 122 || (n & mask) != 0)
            break;
        // An attack whose scaled rate reaches 15 is instant, so the slot skips the attack state
        // and begins its decay at full volume.
        if (p->ar + (s->key_scale_rate >> 2u) > 14) {
            s->env_state = CYC_VRC7_DECAY;
            s->env_level = 0;
        } else {
            s->env_state = CYC_VRC7_ATTACK;
        }
        s->pending |= CYC_VRC7_UPDATE_EG;
        // A carrier starting its note restarts its channel's phases.
        if (s->type & 1) {
            if (!s->keep_phase)
                s->phase = 0;
            // Clearing the lowest bit of a carrier's number gives its modulator: slot 7 belongs
            // with slot 6.
            CycVrc7Slot *mod = &core->slot[s->number & ~1u];
            if (!mod->keep_phase)
                mod->phase = 0;
        }
        break;
    }
    default: break;
    }
}

static void advance_phase(CycVrc7 *core, CycVrc7Slot *s, unsigned vib)
{
    const CycVrc7Patch *p = slot_patch(core, s);
    // The offset depends on the top three f-number bits, and the row for f-numbers below 64 is
    // zero, so the sum with twice the f-number cannot go negative.
    const int32_t v = p->pm ? cyc_vrc7_vibrato_table[(s->fnum >> 6) & 7][vib & 7] : 0;
    // Test bit 2 holds the phase at its start, leaving just this step's increment.
    const uint32_t base = (core->test & 4) ? 0u : s->phase;
    // The f-number and the multiplier table are both doubled, and the final shift by 2 undoes
    // that. For fnum 325, block 4 and ml 1 the increment is (650 x 2 x 16) / 4 = 5200, so the
    // 19-bit phase wraps after about 101 steps. Its top ten bits address the wave.
    const uint32_t inc = ((((uint32_t)(s->fnum & 0x1FF) * 2u + (uint32_t)v) * cyc_vrc7_ml_table[p->ml & 15])
                          << s->block) >> 2;
    s->phase = (base + inc) & 0x7FFFF;
    s->phase_out = s->phase >> 9;
}

// The operator output for wave entry w at the slot's attenuation.
static int32_t level(const CycVrc7 *core, const CycVrc7Slot *s, uint16_t w)
{
    if (s->env_level > 123)
        return 0;
    const CycVrc7Patch *p = &core->patches[s->patch % 38];
    // Envelope, total level and tremolo add up as attenuation and are capped at 127.
    uint32_t a = s->env_level + s->total_level + (p->am ? core->am_level : 0u);
    if (a > 127)
        a = 127;
    // One attenuation step is 16 in the wave table's logarithmic unit, where 256 halves the
    // output. The sum stays far below bit 15, so the sign mark is preserved.
    const uint32_t x = (w + 16u * a) & 0xFFFF;
    // The low eight bits give the mantissa, inverted because the table rises, and the bits above
    // give the shift. At the peak, x = 0 gives 1018 + 1024 = 2042 and a result of 4084; an
    // attenuation of 16 makes x = 256 and halves it to 2042.
    int32_t t = (cyc_vrc7_exp_table[(~x) & 0xFF] + 1024) >> ((x >> 8) & 31);
    // The negative half is inverted, not negated, so 2042 becomes -2043.
    if (x & 0x8000)
        t = ~t;
    return (int16_t)(2 * t);
}

static int32_t modulator_out(CycVrc7 *core, CycVrc7Slot *s)
{
    const CycVrc7Patch *p = slot_patch(core, s);
    int32_t f = 0;
    // Feedback uses the sum of the last two outputs, so it has to be taken before they are shifted
    // below. fb = 7 shifts by 2 and is the strongest, fb = 1 shifts by 8.
    if (p->fb != 0)
        f = (int16_t)((s->output[0] + s->output[1]) >> (9 - p->fb));
    s->output[1] = s->output[0];
    s->output[0] = level(core, s, wave_table[s->wave & 1][(s->phase_out + (uint32_t)f) & 1023]);
    return s->output[0];
}

static int32_t carrier_out(CycVrc7 *core, CycVrc7Slot *s, int32_t m)
{
    s->output[1] = s->output[0];
    // The modulator's output moves the carrier's wave position, with its lowest bit dropped. The
    // peak of 4084 is nearly four full periods of 1024, and the mask wraps it.
    s->output[0] = level(core, s, wave_table[s->wave & 1][(s->phase_out + (uint32_t)(2 * (m >> 1))) & 1023]);
    return s->output[0];
}

static void run_channel(CycVrc7 *core, int c)
{
    if ((core->mask >> c) & 1)
        return;
    // The modulator runs first because the carrier needs its output of this same step.
    const int32_t m = modulator_out(core, &core->slot[2 * c]);
    core->channel_out[c] = (int16_t)((-carrier_out(core, &core->slot[2 * c + 1], m)) >> 1);
}

// A single-operator rhythm slot, with its phase optionally replaced by the
// noise-driven one.
static int32_t single_out(CycVrc7 *core, CycVrc7Slot *s, uint32_t phase_out)
{
    s->output[1] = s->output[0];
    s->output[0] = level(core, s, wave_table[s->wave & 1][phase_out & 1023]);
    return s->output[0];
}

static void noise_steps(CycVrc7 *core, int n)
{
    for (int i = 0; i < n; i++) {
        // When the outgoing bit is set, two feedback bits are toggled before the shift: the start
        // value 1 becomes 0x800201 and then 0x400100.
        if (core->noise & 1)
            core->noise ^= 0x800200;
        core->noise >>= 1;
    }
}

static void rhythm_channels(CycVrc7 *core)
{
    CycVrc7Slot *s = core->slot;
    const uint32_t nb = core->noise_bit;
    if (!((core->mask >> 9) & 1)) {
        const int32_t m = modulator_out(core, &s[12]);
        core->channel_out[9] = (int16_t)((-carrier_out(core, &s[13], m)) >> 1);
    }
    // The noise advances outside the mask tests, so muting one drum does not alter the sound of
    // the others. The 14, 2 and 2 steps add up to the same 18 as in the melodic branch of
    // cyc_vrc7_step, so switching modes does not change the pace of the noise.
    noise_steps(core, 14);
    if (!((core->mask >> 10) & 1))
        core->channel_out[10] = (int16_t)(-single_out(core, &s[14], nb ? 0x2D0 : 0x034) >> 1); // hi-hat
    // The snare's two phase positions are chosen by the phase-derived bit XOR the current noise
    // bit, so its place in noise_steps matters.
    if (!((core->mask >> 11) & 1))
        core->channel_out[11] = (int16_t)(-single_out(core, &s[15], (nb ^ (core->noise & 1)) ? 0x300 : 0x100) >> 1);
    noise_steps(core, 2);
    if (!((core->mask >> 12) & 1))
        core->channel_out[12] = (int16_t)(-single_out(core, &s[16], s[16].phase_out) >> 1); // tom
    if (!((core->mask >> 13) & 1))
        core->channel_out[13] = (int16_t)(-single_out(core, &s[17], nb ? 0x300 : 0x100) >> 1); // cymbal
    noise_steps(core, 2);
}

void cyc_vrc7_step(CycVrc7 *core)
{
    unsigned vib = 0;
    // Test bit 1 holds both low-frequency oscillators at zero, so there is no vibrato or tremolo
    // while it is set.
    if (core->test & 2) {
        core->pm_phase = 0;
        core->am_phase = 0;
        core->am_level = 0;
    } else {
        // Test bit 3 moves both oscillators a whole table entry per step. Normally a vibrato entry
        // lasts 1024 steps and a tremolo entry 64, so the full cycles take 8192 and 13440 steps.
        if (core->test & 8) {
            core->pm_phase += 1024;
            core->am_phase = (int32_t)((uint32_t)core->am_phase + 64u);
        } else {
            core->pm_phase += 1;
            core->am_phase = (int32_t)((uint32_t)core->am_phase + 1u);
        }
        vib = (core->pm_phase >> 10) & 7;
        core->am_level = cyc_vrc7_tremolo_table[((uint32_t)core->am_phase >> 6) % 210];
    }
    {
        // These phases are still those of the previous step, as the slots advance further down.
        const uint32_t h = core->slot[14].phase_out, y = core->slot[17].phase_out;
        core->noise_bit = (uint8_t)((((h >> 2) ^ (h >> 7)) | ((h >> 3) ^ (y >> 5)) | ((y >> 5) ^ (y >> 3))) & 1);
    }
    // The counter moves before the slots run, so all 18 of them see the same value within a step.
    core->env_counter++;
    const uint32_t n = core->env_counter & 0xFFFF;
    for (CycVrc7Slot &s : core->slot) {
        // Pending updates come first so that the envelope works with the new rate. An update that
        // state_change requests further down takes effect in the next step.
        if (s.pending)
            apply_pending(core, &s);
        envelope(&s, n);
        state_change(core, &s, n);
        // Test bit 0 forces the envelope to full volume after the normal processing, whatever the
        // state.
        if (core->test & 1)
            s.env_level = 0;
        advance_phase(core, &s, vib);
    }
    for (int c = 0; c < 6; c++)
        run_channel(core, c);
    if (percussion(core)) {
        rhythm_channels(core);
    } else {
        run_channel(core, 6);
        // The noise keeps advancing in melodic mode too, in the same portions as in
        // rhythm_channels.
        noise_steps(core, 14);
        run_channel(core, 7);
        noise_steps(core, 2);
        run_channel(core, 8);
        noise_steps(core, 2);
    }
}

// ---- output ------------------------------------------------------------------

int16_t cyc_vrc7_calc(CycVrc7 *core)
{
    // The loop may run no step at all: at an output rate above the natural one some samples repeat
    // the last value or, with a converter, fall between the same inputs.
    while (core->step_out > core->time) {
        core->time += core->step_in;
        cyc_vrc7_step(core);
        int16_t sum = 0;
        // Entries 0 to 8 are the melodic channels and 9 to 13 the percussion voices.
        for (int i = 0; i < 14; i++)
            sum = (int16_t)(sum + core->channel_out[i]);
        if (core->converter)
            cyc_vrc7_conv_put(core->converter, 0, sum);
        else
            core->mix_out[0] = sum;
    }
    // The remainder carries over to the next call, so the ratio of steps to samples holds over
    // time without drifting.
    core->time -= core->step_out;
    if (core->converter)
        core->mix_out[0] = cyc_vrc7_conv_get(core->converter, 0);
    return core->mix_out[0];
}

void cyc_vrc7_calc_stereo(CycVrc7 *core, int32_t out[2])
{
    // This shares its pacing and converter with cyc_vrc7_calc, which feeds channel 0 alone; mixing
    // the two on one core leaves gaps in the history of the right channel.
    while (core->step_out > core->time) {
        core->time += core->step_in;
        cyc_vrc7_step(core);
        int32_t left = 0, right = 0;
        for (int i = 0; i < 14; i++) {
            if (core->pan[i] & 2)
                left += (int32_t)(core->channel_out[i] * core->pan_gain[i][0]);
            if (core->pan[i] & 1)
                right += (int32_t)(core->channel_out[i] * core->pan_gain[i][1]);
        }
        if (core->converter) {
            cyc_vrc7_conv_put(core->converter, 0, (int16_t)left);
            cyc_vrc7_conv_put(core->converter, 1, (int16_t)right);
        } else {
            core->mix_out[0] = (int16_t)left;
            core->mix_out[1] = (int16_t)right;
        }
    }
    core->time -= core->step_out;
    if (core->converter) {
        // The left side is read first, since channel 0 moves the converter's position and the
        // right side must be taken at that same position.
        core->mix_out[0] = cyc_vrc7_conv_get(core->converter, 0);
        core->mix_out[1] = cyc_vrc7_conv_get(core->converter, 1);
    }
    out[0] = core->mix_out[0];
    out[1] = core->mix_out[1];
}
