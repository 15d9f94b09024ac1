// The blank memory-card image: its bytes and digest, exclusive creation, and
// a write that fails part-way (a file-size limit in a child process), which
// must leave no file behind so that a retry on the same path succeeds.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Owns a fresh directory for one test. The destructor uses the error_code form of remove_all, so a
// removal that fails is ignored rather than thrown from a destructor.
struct Scratch {
    fs::path dir;
    Scratch()
    {
        // mkdtemp writes the final name over the six X's, so the template must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/memcard_blank_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::vector<unsigned char> read_all(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string hex(const uint8_t *d, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

TEST(MemcardBlank, ImageBytesAndDigest)
{
    Scratch s;
    const fs::path card = s.dir / "card.mcd";
    ASSERT_EQ(memcard_create_blank(card.c_str()), 0);
    const std::vector<unsigned char> b = read_all(card);
    ASSERT_EQ(b.size(), 131072u);
    uint8_t digest[32];
    sha256_digest(b.data(), b.size(), digest);
    EXPECT_EQ(hex(digest, 32), "7706c7d43edaf8cb7618e574f03457105153e3bdc196db803a600ad96a8f58e8");

    EXPECT_EQ(b[0], 'M');
    EXPECT_EQ(b[1], 'C');
    EXPECT_EQ(b[127], 0x0E);
    const std::vector<unsigned char> dir_start = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const std::vector<unsigned char> bad_start = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF};
    // Frames are 128 bytes, so frame 1 starts at byte 128 and frame 15 at 1920. The checksum is
    // 0xA0 because the two 0xFF bytes cancel under XOR.
    for (int f = 1; f <= 15; f++) {
        EXPECT_TRUE(std::equal(dir_start.begin(), dir_start.end(), b.begin() + f * 128)) << f;
        EXPECT_EQ(b[f * 128 + 127], 0xA0) << f;
    }
    // Here the six 0xFF bytes cancel in pairs, which leaves a checksum of 0x00.
    for (int f = 16; f <= 35; f++) {
        EXPECT_TRUE(std::equal(bad_start.begin(), bad_start.end(), b.begin() + f * 128)) << f;
        EXPECT_EQ(b[f * 128 + 127], 0x00) << f;
    }
    // Byte 127 of frames 0..35 is the XOR of bytes 0..126.
    for (int f = 0; f <= 35; f++) {
        unsigned char x = 0;
        for (int i = 0; i < 127; i++)
            x ^= b[f * 128 + i];
        // For frame 0 this gives 'M' ^ 'C' = 0x4D ^ 0x43 = 0x0E, the value checked above.
        EXPECT_EQ(b[f * 128 + 127], x) << f;
    }
    for (size_t i = 36 * 128; i < 63 * 128; i++)
        ASSERT_EQ(b[i], 0) << i;
    // 0x1F80 is 63 * 128, so the last frame of the first 8 KiB block must repeat frame 0.
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 128, b.begin() + 0x1F80));
    for (size_t i = 0x2000; i < b.size(); i++)
        ASSERT_EQ(b[i], 0xFF) << i;
}

TEST(MemcardBlank, NeverOverwritesAndRefusesEmptyPaths)
{
    Scratch s;
    const fs::path card = s.dir / "old.mcd";
    {
        // The inner scope closes the stream, so the text is on disk before it is read back.
        std::ofstream out(card, std::ios::binary);
        out << "a card that must survive";
    }
    const std::vector<unsigned char> before = read_all(card);
    EXPECT_EQ(memcard_create_blank(card.c_str()), -1);
    EXPECT_EQ(read_all(card), before);

    const fs::path cwd = fs::current_path();
    // An empty path that was wrongly resolved against the working directory would leave a file
    // here, and the entry count below would then exceed the one old card.
    fs::current_path(s.dir);
    EXPECT_EQ(memcard_create_blank(nullptr), -1);
    EXPECT_EQ(memcard_create_blank(""), -1);
    fs::current_path(cwd);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator()), 1);
}

TEST(MemcardBlank, FailedWriteLeavesNoFileAndRetrySucceeds)
{
    Scratch s;
    const fs::path card = s.dir / "cut.mcd";
    // RLIMIT_FSIZE applies to a whole process, so the limit is set in a child and the parent can
    // still write a full card.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ kills the process at the limit. When it is ignored, write fails with
        // EFBIG and the function gets to handle the error.
        signal(SIGXFSZ, SIG_IGN);
        // 64 KiB is half of the 131072-byte image, so the failure comes after data has already
        // been written.
        struct rlimit lim = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit skips destructors and exit handlers, so the child does not delete the directory it
        // shares with the parent.
        _exit(memcard_create_blank(card.c_str()) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Tells a child that ended by itself from one killed by a signal, whose exit status would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was not reported";
    EXPECT_FALSE(fs::exists(card));

    EXPECT_EQ(memcard_create_blank(card.c_str()), 0);
    EXPECT_EQ(fs::file_size(card), 131072u);
}

TEST(MemcardBlank, ModelCreatesTheCardThroughItsServices)
{
    Scratch s;
    const fs::path card = s.dir / "new.mcd";
    // A zeroed model with only the profile set, without launcher_model_init, so both card paths
    // start as empty strings.
    LauncherModel *m = (LauncherModel *)calloc(1, sizeof(LauncherModel));
    m->profile = launcher_profile_by_id("psx");
    launcher_memcard_create(m, 1, card.c_str());
    EXPECT_STREQ(m->settings.memcard_path[1], card.c_str());
    EXPECT_EQ(fs::file_size(card), 131072u);
    // A second create on the same path is refused and keeps the slot empty.
    launcher_memcard_create(m, 0, card.c_str());
    EXPECT_STREQ(m->settings.memcard_path[0], "");
    free(m);
}

} // namespace
