// The audio stage's save blob: round trip, every refusal, and the loads that
// clear the stage instead of restoring it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "apu_test_support.h"

namespace
{

// Saves the stage to a blob, alters the blob or the stage, loads it back and compares a new save
// with an earlier one. The last argument of cyc_audio_load_state chooses between checking only
// (false) and applying (true). A load has three outcomes here: a malformed blob returns false and
// changes nothing, a valid blob that matches the running stage is restored, and a valid one with
// another mode, rate or on flag clears the stage and still returns true. The tests reach into the
// blob by fixed byte offsets, so a change of layout must be carried into those numbers.
class AudioState : public ApuStageTest
{
};

typedef std::vector<uint8_t> Blob;

// Like the other accessors, copies in host byte order with memcpy, which needs no alignment. The
// caller must keep the offset plus the field size inside the blob.
static void put32(Blob &b, size_t at, uint32_t v)
{
    memcpy(&b[at], &v, 4);
}
static void put64(Blob &b, size_t at, uint64_t v)
{
    memcpy(&b[at], &v, 8);
}
// Copying the bytes carries NaN and infinity into the blob unchanged.
static void putf(Blob &b, size_t at, double v)
{
    memcpy(&b[at], &v, 8);
}
static uint32_t get32(const Blob &b, size_t at)
{
    uint32_t v;
    memcpy(&v, &b[at], 4);
    return v;
}
static double getf(const Blob &b, size_t at)
{
    double v;
    memcpy(&v, &b[at], 8);
    return v;
}

static Blob save(void)
{
    // The 16 spare bytes show that the returned size is the blob's own and not the buffer's. They
    // are cut off afterwards because a load takes only the exact length.
    Blob b(CYC_AUDIO_BLOB_SIZE + 16, 0xEE);
    EXPECT_EQ(cyc_audio_save_state(b.data(), b.size()), (size_t)CYC_AUDIO_BLOB_SIZE);
    b.resize(CYC_AUDIO_BLOB_SIZE);
    return b;
}

// A running stage (rate 44100, synthesis as given) that has produced some
// output from a changing input.
static void run_stage(int synthesis, int rate = 44100, int inputs = 20000)
{
    apu_test_fresh(false);
    cyc_audio_out_set_synthesis(synthesis);
    cyc_audio_configure(true, rate);
    // The input flips between -0.1 and 0.3 every 500 inputs, so filters and averages hold
    // non-trivial values. At 44100 Hz, 20000 inputs make about 492 samples, far from filling the
    // ring.
    for (int i = 0; i < inputs; i++)
        cyc_audio_push_sample((i / 500) % 2 ? 0.3 : -0.1);
}

TEST_F(AudioState, SaveWithoutRoomWritesNothing)
{
    run_stage(0);
    // The return value is the size needed, even when nothing was written. A caller must compare it
    // with its buffer size and not take a nonzero result as success.
    EXPECT_EQ(cyc_audio_save_state(nullptr, 1 << 20), (size_t)CYC_AUDIO_BLOB_SIZE);
    Blob small(CYC_AUDIO_BLOB_SIZE - 1, 0xEE);
    EXPECT_EQ(cyc_audio_save_state(small.data(), small.size()), (size_t)CYC_AUDIO_BLOB_SIZE);
    for (uint8_t byte : small)
        ASSERT_EQ(byte, 0xEE);
}

TEST_F(AudioState, RoundTripRestoresTheStream)
{
    for (int synthesis : {0, 1}) {
        run_stage(synthesis);
        Blob saved = save();
        // Offsets 0, 4, 8 and 24 hold version, on flag, console and cycles per sample. The jump to
        // 65640 for the synthesis mode leaves room for 32768 two-byte ring samples after the
        // double at 96.
        EXPECT_EQ(get32(saved, 0), 2u);
        EXPECT_EQ(get32(saved, 4), 1u);
        EXPECT_EQ(get32(saved, 8), 1u);
        EXPECT_EQ(getf(saved, 24), cyc_audio_out.cycles_per_sample);
        EXPECT_EQ(get32(saved, 65640), (uint32_t)synthesis);

        // Continue, remember what follows, then go back and replay.
        std::vector<int16_t> first(4096), second(4096);
        // Adds about 739 samples to the 492 already held, so 4096 slots take everything and the
        // ring is left empty.
        for (int i = 0; i < 30000; i++)
            cyc_audio_push_sample(0.2);
        size_t n1 = cyc_audio_take_samples(first.data(), first.size());
        // Moves the stage further away from the saved state, so that the load has something to
        // undo.
        for (int i = 0; i < 5000; i++)
            cyc_audio_push_sample(-0.7);

        EXPECT_TRUE(cyc_audio_load_state(saved.data(), saved.size(), true));
        EXPECT_EQ(save(), saved) << "synthesis " << synthesis;
        EXPECT_EQ(cyc_apu_dirty, 1);
        for (int i = 0; i < 30000; i++)
            cyc_audio_push_sample(0.2);
        size_t n2 = cyc_audio_take_samples(second.data(), second.size());
        ASSERT_EQ(n1, n2);
        // Whole vectors can be compared because the slots past the equal counts are still zero in
        // both.
        EXPECT_EQ(first, second) << "synthesis " << synthesis;
    }
    cyc_audio_out_set_synthesis(0);
}

// One way to spoil a valid blob; the name is printed when the load does not behave as expected.
struct Refusal {
    const char *name;
    std::function<void(Blob &)> damage;
};

TEST_F(AudioState, EveryRefusalLeavesTheStageUntouched)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Several values sit right at the limit: 42 is the first count above ceil(40.58) = 41, 32768
    // is one past the last ring index, and a legacy position equal to the cycles per sample is
    // already too large.
    const Refusal cases[] = {
        {"version 1", [](Blob &b) { put32(b, 0, 1); }},
        {"on 2", [](Blob &b) { put32(b, 4, 2); }},
        {"synthesis 2", [](Blob &b) { put32(b, 65640, 2); }},
        {"console 3", [](Blob &b) { put32(b, 8, 3); }},
        {"console 0 while on", [](Blob &b) { put32(b, 8, 0); }},
        {"cycles per sample NaN", [=](Blob &b) { putf(b, 24, nan); }},
        {"cycles per sample negative", [](Blob &b) { putf(b, 24, -40.0); }},
        {"cycles per sample below 1 while on", [](Blob &b) { putf(b, 24, 0.5); }},
        {"legacy position negative", [](Blob &b) { putf(b, 32, -0.5); }},
        {"legacy position not below cycles per sample", [](Blob &b) { putf(b, 32, getf(b, 24)); }},
        {"legacy position infinite", [=](Blob &b) { putf(b, 32, inf); }},
        {"legacy position with zero rate",
         [](Blob &b) {
             // The on flag is cleared too, since a zero rate with the stage on would be refused
             // for being below 1 and would hide the check on the position.
             put32(b, 4, 0);
             putf(b, 24, 0.0);
             putf(b, 32, 0.25);
         }},
        {"legacy sum too large",
         [](Blob &b) {
             put32(b, 12, 3);
             putf(b, 40, 4000001.0);
         }},
        {"legacy sum NaN", [=](Blob &b) { putf(b, 40, nan); }},
        {"legacy count above ceil(cycles per sample)", [](Blob &b) { put32(b, 12, 42); }},
        {"legacy count negative as signed", [](Blob &b) { put32(b, 12, 0xFFFFFFFF); }},
        {"write index 32768", [](Blob &b) { put32(b, 16, 32768); }},
        {"read index 32768", [](Blob &b) { put32(b, 20, 32768); }},
        {"hp1 x NaN", [=](Blob &b) { putf(b, 48, nan); }},
        {"hp2 y too large", [](Blob &b) { putf(b, 72, 1000001.0); }},
        {"lp y infinite", [=](Blob &b) { putf(b, 80, -inf); }},
        {"fc y too large", [](Blob &b) { putf(b, 96, -2e6); }},
        {"last input NaN", [=](Blob &b) { putf(b, 65664, nan); }},
        {"integrator too large", [](Blob &b) { putf(b, 65672, 1e7); }},
        {"delta ring entry NaN", [=](Blob &b) { putf(b, 65680 + 8 * 255, nan); }},
        // A damaged band-limited position would make the next push emit (or
        // wait for) billions of samples.
        {"output index far behind the input",
         [](Blob &b) {
             // Switches the blob to band-limited mode, where this position matters. The running
             // stage is legacy, so the refusal also shows that validation comes before the mode
             // mismatch that would otherwise clear the stage. An input count of 1000000000 with
             // output index 0 leaves about 24.6 million samples outstanding.
             put32(b, 65640, 1);
             put64(b, 65656, 0);
             put64(b, 65648, 1000000000ull);
         }},
        {"output index negative",
         [](Blob &b) {
             put32(b, 65640, 1);
             put64(b, 65656, (uint64_t)-5);
         }},
    };
    run_stage(0);
    Blob good = save();
    // The undamaged blob must pass first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(cyc_audio_load_state(good.data(), good.size(), false));
    for (const Refusal &c : cases) {
        Blob bad = good;
        c.damage(bad);
        Blob before = save();
        // The checking call and the applying call must both refuse, and one comparison after the
        // two covers both.
        EXPECT_FALSE(cyc_audio_load_state(bad.data(), bad.size(), false)) << c.name;
        EXPECT_FALSE(cyc_audio_load_state(bad.data(), bad.size(), true)) << c.name;
        EXPECT_EQ(save(), before) << c.name;
    }
    // A null pointer, one byte too few and one byte too many are all refused: the length must
    // match exactly.
    EXPECT_FALSE(cyc_audio_load_state(nullptr, CYC_AUDIO_BLOB_SIZE, true));
    EXPECT_FALSE(cyc_audio_load_state(good.data(), CYC_AUDIO_BLOB_SIZE - 1, true));
    Blob longer = good;
    longer.push_back(0);
    EXPECT_FALSE(cyc_audio_load_state(longer.data(), longer.size(), true));
}

static bool stage_is_clear(void)
{
    // Covers only what the signal leaves behind. The on flag, rate, mode and console are left out
    // because they belong to the configuration, and the callers check that on, rate and mode
    // outlive a clear.
    const CycAudioOut &o = cyc_audio_out;
    if (o.write_index || o.read_index || o.legacy_count || o.legacy_position || o.legacy_sum)
        return false;
    if (o.hp1_x || o.hp1_y || o.hp2_x || o.hp2_y || o.lp_y || o.fc_x || o.fc_y)
        return false;
    if (o.input_count || o.output_index || o.last_input || o.integrator)
        return false;
    for (double d : o.delta_ring)
        if (d)
            return false;
    for (int16_t s : o.ring)
        if (s)
            return false;
    return true;
}

TEST_F(AudioState, MismatchedModeOrRateClearsTheStageAndSucceeds)
{
    struct Case {
        const char *name;
        int saved_synthesis, saved_rate, running_synthesis, running_rate;
    };
    const Case cases[] = {
        {"legacy blob into band-limited stage", 0, 44100, 1, 44100},
        {"band-limited blob into legacy stage", 1, 44100, 0, 44100},
        {"blob saved at another host rate", 0, 48000, 0, 44100},
        {"band-limited blob at another host rate", 1, 44100, 1, 48000},
    };
    for (const Case &c : cases) {
        run_stage(c.saved_synthesis, c.saved_rate);
        Blob saved = save();
        // Starts again from an empty stage, so only the blob carries anything over from the first
        // run.
        run_stage(c.running_synthesis, c.running_rate);
        double cps = cyc_audio_out.cycles_per_sample;
        Blob before = save();
        EXPECT_TRUE(cyc_audio_load_state(saved.data(), saved.size(), false)) << c.name;
        EXPECT_EQ(save(), before) << c.name << ": a check changes nothing";
        // Zeroed so that the 1 seen below can only come from the applying load.
        cyc_apu_dirty = 0;
        EXPECT_TRUE(cyc_audio_load_state(saved.data(), saved.size(), true)) << c.name;
        EXPECT_TRUE(stage_is_clear()) << c.name;
        EXPECT_EQ(cyc_apu_dirty, 1) << c.name;
        EXPECT_EQ(cyc_audio_out.on, 1) << c.name;
        EXPECT_EQ(cyc_audio_out.cycles_per_sample, cps) << c.name << ": the running rate stays";
        EXPECT_EQ(cyc_audio_out_synthesis(), c.running_synthesis) << c.name;
        // The stream goes on at the running rate.
        for (int i = 0; i < 2000; i++)
            cyc_audio_push_sample(0.1);
        // 2000 inputs give about 49 samples at 44100 Hz and 53 at 48000 Hz. Even after the
        // band-limited delay of 32 some remain to be taken.
        int16_t buf[64];
        EXPECT_GT(cyc_audio_take_samples(buf, 64), 0u) << c.name;
    }
    cyc_audio_out_set_synthesis(0);
}

TEST_F(AudioState, OnOffMismatchClearsAndOffOffRestores)
{
    run_stage(0);
    Blob on_blob = save();
    cyc_audio_configure(false, 0);
    // A blob saved while on is valid for a stage that is off, but it does not switch the stage on.
    EXPECT_TRUE(cyc_audio_load_state(on_blob.data(), on_blob.size(), true));
    EXPECT_TRUE(stage_is_clear());
    EXPECT_EQ(cyc_audio_out.on, 0);

    // Both off with equal rate and mode: restored.
    run_stage(0);
    cyc_audio_configure(false, 0);
    Blob off_blob = save();
    EXPECT_EQ(get32(off_blob, 4), 0u);
    // Emitting directly changes the stage after the save, so the equality below has to come from
    // the load.
    for (int i = 0; i < 100; i++)
        cyc_audio_emit(0.3);
    EXPECT_TRUE(cyc_audio_load_state(off_blob.data(), off_blob.size(), true));
    EXPECT_EQ(save(), off_blob);
}

} // namespace
