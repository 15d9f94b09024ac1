// Presented pictures of a headless run: a restored 16:9 view writes 426 x
// 240 PNGs whose middle columns are the stock screenshot of the same frame.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <string>
#include <vector>

#include "../runner/run_program.h"

namespace
{

// Runs the demo program as a child process, then decodes the PNGs it wrote and compares them pixel
// by pixel. load_png turns each file into packed pixels, and expect_pillarboxed holds a presented
// picture against the screenshot of the same frame. The first test checks wide and stock output,
// with the printed counts as a second witness; the other checks which replay geometries are
// refused and that a fitted one is accepted.
struct Png {
    int w = 0, h = 0;
    std::vector<uint32_t> px; // 0x00RRGGBB
};

// A file that does not load gives no pixels.
Png load_png(const std::string &path)
{
    Png p;
    int n = 0;
    // The final 3 forces three bytes per pixel whatever the file holds, which the i * 3 indexing
    // relies on; n only receives the file's own channel count.
    unsigned char *data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (!data)
        return p;
    for (int i = 0; i < p.w * p.h; i++)
        p.px.push_back((uint32_t)data[i * 3] << 16 | (uint32_t)data[i * 3 + 1] << 8 | data[i * 3 + 2]);
    stbi_image_free(data);
    return p;
}

// The presented picture holds the screenshot in columns 85..340 and black
// around it.
void expect_pillarboxed(const Png &present, const Png &shot)
{
    // The sizes are checked before any pixel is indexed. A failed ASSERT leaves only this helper;
    // the calling test goes on.
    ASSERT_EQ(426, present.w);
    ASSERT_EQ(240, present.h);
    ASSERT_EQ(256, shot.w);
    // Counted, so that a wrong picture gives one failure instead of up to 102240.
    int differing = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 426; x++) {
            // (426 - 256) / 2 = 85 black columns on each side: x = 85 reads screenshot column 0, x
            // = 340 column 255.
            const uint32_t want = x < 85 || x > 340 ? 0 : shot.px[y * 256 + x - 85];
            differing += present.px[y * 426 + x] != want;
        }
    EXPECT_EQ(0, differing);
}

TEST(PresentRun, RestoredWideViewIsTheStockPicturePillarboxed)
{
    TempDir dir;
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    // Every 13th of 40 frames gives the numbered files 0, 13, 26 and 39, and 39 is also the last
    // frame.
    ProgramResult r = run_program(CYC_DEMO_EXE, {demo, "--frames", "40", "--replay-exact", "--replay-video",
                                                 "1,426,0,0", "--present-out", dir / "view.png", "--present-every",
                                                 "13", "--screenshot", dir / "shot.png", "--shot-every", "13"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("present: width 426 (16:9), 0 composed, 4 pillarboxed, 0 native\n"))
        << r.out;
    // Two black pictures would match each other, so some screenshot pixel must be non-zero.
    bool lit = false;
    for (const char *frame : {"00000", "00013", "00026", "00039"}) {
        SCOPED_TRACE(frame);
        const Png shot = load_png(dir / ("shot_" + std::string(frame) + ".png"));
        expect_pillarboxed(load_png(dir / ("view_" + std::string(frame) + ".png")), shot);
        for (uint32_t p : shot.px)
            lit = lit || p != 0;
    }
    EXPECT_TRUE(lit) << "the demo drew nothing";
    // The last frame, not numbered.
    expect_pillarboxed(load_png(dir / "view.png"), load_png(dir / "shot.png"));

    // Stock width with the game module's picture off: the presented picture
    // is the screenshot.
    r = run_program(CYC_DEMO_EXE, {demo, "--frames", "3", "--plain", "1", "--present-out", dir / "stock.png",
                                   "--present-size", "1920x1080", "--screenshot", dir / "s.png"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("present: width 256 (stock), 0 composed, 0 pillarboxed, 0 native\n"));
    // --present-size leaves the written picture at stock width.
    EXPECT_EQ(load_png(dir / "s.png").px, load_png(dir / "stock.png").px);
}

TEST(PresentRun, ReplayVideoNeedsAnExactReplayAndAValidGeometry)
{
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    // The first row has a geometry accepted above but lacks --replay-exact; the others have it and
    // fail on their numbers.
    const std::vector<std::vector<std::string>> refused = {
        {"--replay-video", "1,426,0,0"},
        {"--replay-exact", "--replay-video", "1,427,0,0"},
        {"--replay-exact", "--replay-video", "4,426,800,0"},
        {"--replay-exact", "--replay-video", "5,426,0,0"},
    };
    for (std::vector<std::string> args : refused) {
        args.insert(args.begin(), {demo, "--frames", "1"});
        ProgramResult r = run_program(CYC_DEMO_EXE, args);
        EXPECT_EQ(2, r.code);
        EXPECT_EQ("--replay-video: invalid geometry\n", r.err);
    }
    TempDir dir;
    // 240 rows at 2560:1080 come to 568.9 columns; the width given is 568.
    ProgramResult r = run_program(CYC_DEMO_EXE, {demo, "--frames", "2", "--replay-exact", "--replay-video",
                                                 "4,568,2560,1080", "--present-out", dir / "fit.png"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("present: width 568 (fit), 0 composed, 0 pillarboxed, 0 native\n"));
    EXPECT_EQ(568, load_png(dir / "fit.png").w);
}

} // namespace
