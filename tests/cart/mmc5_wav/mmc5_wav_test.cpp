// The MMC5 program's recording: pulse 1 at period 253 sounds at
// 1,789,773 / (16 (253 + 1)) Hz, the strongest component of the output.
#include <gtest/gtest.h>

#include "../wav_analysis.h"
#include "../../runner/temp_dir.h"

#include <cstdlib>
#include <string>

TEST(Mmc5Wav, PulseFundamentalFromThePeriod)
{
    TempDir dir;
    const std::string wav_path = dir / "pulse.wav";
    const std::string cmd = std::string(CYC_MMC5_ALL_EXE) + " " + CYC_FIXTURE_DIR +
                            "/mmc5_all.nes --headless --frames 90 --wav-out " + wav_path + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    WavMono wav;
    ASSERT_TRUE(wav_read(wav_path, &wav)) << wav_path;
    ASSERT_GT(wav.samples.size(), (size_t)wav.rate) << "under a second recorded";
    // Half a second from a quarter second on, after the program's start.
    const double hz = wav_peak_frequency(wav, (size_t)wav.rate / 4, (size_t)wav.rate / 2, 100, 2000);
    const double want = 1789773.0 / (16.0 * (253 + 1));
    EXPECT_NEAR(hz, want, want * 0.005) << "strongest component at " << hz << " Hz";
    printf("strongest component %.2f Hz, want %.2f Hz\n", hz, want);
}
