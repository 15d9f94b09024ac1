// PLAY's patch step over real files in a temporary folder: the cache name,
// each refusal with its text, publishing over an earlier file, and the
// MSU-1 copy beside the ROM.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Runs launcher_patch_build and the MSU-1 variant on small made-up ROM and IPS files, then checks
// the return value, the status text, the published bytes and the paths left in the model. The
// fixture's SetUp leaves a model whose build would succeed, and a test then changes the one thing
// it is about. choose() stands for the content inspection, and expected_name() works out the cache
// name independently from the files on disk. The model keeps pointers to several of the strings,
// so these must outlive the build call.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

void put(const fs::path &p, const std::string &bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the next call reads them.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string get(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha1_of(const std::string &bytes)
{
    uint8_t digest[20];
    // 20 digest bytes become 40 hex digits plus the terminating NUL.
    char hex[41];
    sha1_digest(bytes.data(), bytes.size(), digest);
    sha1_hex(digest, hex);
    return hex;
}

// "PATCH", one record writing `data` at `offset`, "EOF".
std::string ips(unsigned offset, const std::string &data)
{
    // An IPS record is a 3-byte offset and a 2-byte length, both high byte first, then the data:
    // ips(4, "PATCHED") gives 00 00 04 00 07 and seven letters. The data must not be empty,
    // because IPS reads a length of 0 as a run-length record.
    std::string p = "PATCH";
    p += (char)(offset >> 16);
    p += (char)(offset >> 8);
    p += (char)offset;
    p += (char)(data.size() >> 8);
    p += (char)data.size();
    return p + data + "EOF";
}

const std::string rom_bytes = "NES\x1a-rom-body-0123456789";
// The seven patch bytes land at offset 4 and replace "-rom-bo", so "dy-0123456789" survives behind
// them.
const std::string patched_bytes = "NES\x1a"
                                  "PATCHEDdy-0123456789";

class PatchBuild : public ::testing::Test
{
protected:
    fs::path root;
    std::string cache;
    ModelPtr m;

    void SetUp() override
    {
        char tmpl[] = "/tmp/launcher_patch_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        cache = (root / "cache").string();
        fs::create_directory(cache);
        // The model is made here and not in the member's initialiser, so that calling SetUp again,
        // as Refusals does, starts from a blank one.
        m.reset((LauncherModel *)calloc(1, sizeof(LauncherModel)));
        m->title = "Skarrow 2";
        m->content_word = "ROM";
        m->disc_selected = -1;
        m->patch_offered = 1;
        m->patch_cache_dir = cache.c_str();
        choose("game.nes");
        put(root / "fix.ips", ips(4, "PATCHED"));
        // Setting a path also switches the patch on; SwitchOffOrNotOffered toggles once and finds
        // it off.
        launcher_patch_path_set(m.get(), (root / "fix.ips").c_str());
    }
    void TearDown() override
    {
        fs::remove_all(root);
    }

    // A verified ROM of that name, as the content inspection leaves it.
    void choose(const std::string &name)
    {
        // The bytes are the same for each name, so the ROM's hash stays constant and only the
        // extension can change the cache name.
        put(root / name, rom_bytes);
        launcher_text_copy(m->content_path, sizeof m->content_path, (root / name).c_str());
        launcher_text_copy(m->content_sha1_hex, sizeof m->content_sha1_hex, sha1_of(rom_bytes).c_str());
        m->content_chosen = 1;
        m->content_status = LAUNCHER_CONTENT_VERIFIED;
    }

    std::string expected_name(const std::string &extension)
    {
        // Both hashes are in the name, so another ROM or another patch gets its own cache file.
        // fix.ips is read at the time of the call and must still hold the bytes that were built.
        return cache + "/" + sha1_of(rom_bytes) + "-" + sha1_of(get(root / "fix.ips")) + extension;
    }

    bool temporaries_left()
    {
        // The search covers the whole test folder, cache included, since a half-written file could
        // be left beside either the ROM or the result.
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.path().extension() == ".tmp")
                return true;
        return false;
    }
};

TEST_F(PatchBuild, CacheNameAndPublishedBytes)
{
    ASSERT_EQ(launcher_patch_build(m.get()), 1) << m->patch_status;
    EXPECT_STREQ(m->patch_status, "Patch prepared and checksum-verified.");
    const std::string name = expected_name(".nes");
    EXPECT_EQ(m->patched_rom_path, name);
    const std::string patched = patched_bytes;
    EXPECT_EQ(get(name), patched);
    EXPECT_EQ(m->patched_rom_sha1, sha1_of(patched));
    // The settings record the result's hashes together with the ROM it was made from, so
    // patched_source is the content path and not the cache file.
    EXPECT_STREQ(m->settings.patched_sha1, m->patched_rom_sha1);
    EXPECT_STREQ(m->settings.patched_source, m->content_path);
    char crc[9];
    // The zero padding matters: a CRC with leading zeros must still give eight digits.
    snprintf(crc, sizeof crc, "%08x", crc32_update(patched.data(), patched.size()));
    EXPECT_STREQ(m->settings.patched_crc32, crc);
    EXPECT_STREQ(launcher_game_path(m.get()), name.c_str());
    EXPECT_FALSE(temporaries_left());
}

TEST_F(PatchBuild, ExtensionOfTheContentFile)
{
    // An extension may have up to 12 characters with its dot: ".abcdefghijk" just fits, while one
    // letter more falls back to ".rom", as does a name without an extension.
    const struct {
        const char *file;
        const char *extension;
    } cases[] = {
        {"game.smc", ".smc"}, {"game", ".rom"}, {"game.abcdefghijkl", ".rom"}, {"game.abcdefghijk", ".abcdefghijk"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        choose(c.file);
        ASSERT_EQ(launcher_patch_build(m.get()), 1) << m->patch_status;
        EXPECT_EQ(m->patched_rom_path, expected_name(c.extension));
    }
}

TEST_F(PatchBuild, Refusals)
{
    struct Case {
        const char *name;
        // Only a lambda without captures converts to this pointer type, so the model and folder
        // arrive as arguments.
        void (*arrange)(LauncherModel *, const fs::path &);
        const char *status;
    };
    const Case cases[] = {
        {"rom not verified", [](LauncherModel *m, const fs::path &) { m->content_status = 2; },
         "The source ROM must verify before applying a patch."},
        {"no content hash", [](LauncherModel *m, const fs::path &) { m->content_sha1_hex[0] = 0; },
         "The source ROM must verify before applying a patch."},
        {"no cache folder", [](LauncherModel *m, const fs::path &) { m->patch_cache_dir = nullptr; },
         "Patch file or cache directory is unavailable."},
        {"empty cache folder", [](LauncherModel *m, const fs::path &) { m->patch_cache_dir = ""; },
         "Patch file or cache directory is unavailable."},
        {"patch missing", [](LauncherModel *, const fs::path &root) { fs::remove(root / "fix.ips"); },
         "Could not read the source ROM or patch file."},
        {"patch is a folder",
         [](LauncherModel *, const fs::path &root) {
             fs::remove(root / "fix.ips");
             fs::create_directory(root / "fix.ips");
         },
         "Could not read the source ROM or patch file."},
        {"patch damaged", [](LauncherModel *, const fs::path &root) { put(root / "fix.ips", "PATCH\x00\x00\x04"); },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"other release",
         [](LauncherModel *m, const fs::path &) {
             m->patch_expected_sha1 = "0000000000000000000000000000000000000000";
         },
         "This executable was built for a different patch release."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so that folder is removed before a new one is
        // made. Its own final TearDown then removes the last case's folder.
        TearDown();
        SetUp();
        // This has to follow SetUp, which would otherwise undo the change.
        c.arrange(m.get(), root);
        EXPECT_EQ(launcher_patch_build(m.get()), 0);
        EXPECT_STREQ(m->patch_status, c.status);
        EXPECT_STREQ(m->patched_rom_path, "");
        EXPECT_FALSE(temporaries_left());
        EXPECT_TRUE(fs::is_empty(cache) || !fs::is_directory(cache));
    }
}

TEST_F(PatchBuild, ExpectedSha1MatchesInAnyCase)
{
    // The expected hash is that of the patched result, not of the patch file.
    std::string hex = sha1_of(patched_bytes);
    for (char &c : hex)
        c = (char)toupper((unsigned char)c);
    m->patch_expected_sha1 = hex.c_str();
    EXPECT_EQ(launcher_patch_build(m.get()), 1) << m->patch_status;
}

TEST_F(PatchBuild, CacheFolderIsAFile)
{
    // The cache folder is still empty here, so a plain remove is enough. Its name stays set, which
    // takes the build past the "unavailable" check and on to the write.
    fs::remove(cache);
    put(cache, "not a folder");
    EXPECT_EQ(launcher_patch_build(m.get()), 0);
    EXPECT_STREQ(m->patch_status, "Could not write the patched-ROM cache.");
    EXPECT_EQ(get(cache), "not a folder");
    EXPECT_FALSE(temporaries_left());
}

TEST_F(PatchBuild, FinalNameIsAFolder)
{
    // The inner folder would reveal a build that cleared the obstacle away. The finished temporary
    // file must also be removed when publishing fails.
    fs::create_directories(expected_name(".nes") + "/inside");
    EXPECT_EQ(launcher_patch_build(m.get()), 0);
    EXPECT_STREQ(m->patch_status, "Could not publish the patched-ROM cache.");
    EXPECT_TRUE(fs::is_directory(expected_name(".nes") + "/inside"));
    EXPECT_FALSE(temporaries_left());
}

TEST_F(PatchBuild, RebuildReplacesTheEarlierFileWhole)
{
    // The old file is far longer than the 24-byte result, so writing over it without truncating
    // would leave a tail of x. It also shows that a file already under that name is not taken as a
    // finished build.
    put(expected_name(".nes"), std::string(4096, 'x'));
    ASSERT_EQ(launcher_patch_build(m.get()), 1) << m->patch_status;
    EXPECT_EQ(get(expected_name(".nes")), patched_bytes);
}

TEST_F(PatchBuild, OverLongCacheName)
{
    // Two folders keep each single name below the usual 255-byte limit. The folder path has 434
    // characters, and the 85-character file name and its slash would bring it to 520.
    std::string deep = cache + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    fs::create_directories(deep);
    m->patch_cache_dir = deep.c_str();
    EXPECT_EQ(launcher_patch_build(m.get()), 0);
    EXPECT_STREQ(m->patch_status, "The patched-ROM cache path is too long.");
}

TEST_F(PatchBuild, SwitchOffOrNotOffered)
{
    launcher_patch_enable_toggle(m.get());
    EXPECT_EQ(m->settings.patch_enabled, 0);
    // The planted path shows that a build with the patch off clears an earlier result. Such a
    // build returns 1, because playing the plain ROM is no failure.
    strcpy(m->patched_rom_path, "stale");
    EXPECT_EQ(launcher_patch_build(m.get()), 1);
    EXPECT_STREQ(m->patched_rom_path, "");
    EXPECT_STREQ(m->settings.patched_source, m->content_path);
    EXPECT_STREQ(launcher_game_path(m.get()), m->content_path);

    launcher_patch_path_set(m.get(), "");
    EXPECT_EQ(m->settings.patch_enabled, 0);
    // Without a patch file the toggle refuses to switch on and says why.
    launcher_patch_enable_toggle(m.get());
    EXPECT_EQ(m->settings.patch_enabled, 0);
    EXPECT_STREQ(m->patch_status, "Select a patch file first.");
}

TEST_F(PatchBuild, Msu1CopyBecomesTheContent)
{
    put(root / "game.sfc", rom_bytes);
    put(root / "msu.ips", ips(0, "MSU"));
    const std::string patch = (root / "msu.ips").string();
    launcher_text_copy(m->content_path, sizeof m->content_path, (root / "game.sfc").c_str());
    m->msu1_patch_path = patch.c_str();
    m->msu1_prompt_open = 1;
    // Each capture must be ended by GetCapturedStderr before another one starts.
    testing::internal::CaptureStderr();
    launcher_msu1_patch_build(m.get());
    const std::string err = testing::internal::GetCapturedStderr();
    // The copy goes beside the ROM, with ".msu1" put in front of the extension, and not into the
    // patch cache.
    const std::string copy = (root / "game.msu1.sfc").string();
    EXPECT_EQ(err, "launcher: wrote MSU-1 patched ROM: " + copy + "\n");
    EXPECT_EQ(get(copy), "MSU\x1a-rom-body-0123456789");
    EXPECT_EQ(m->msu1_patch_handled, 1);
    EXPECT_EQ(m->content_path, copy);

    put(root / "msu.ips", "PATCH\x00\x00");
    // content_path already names the copy from the first build, so this second run has that as its
    // source; the message names the patch file.
    m->msu1_prompt_open = 1;
    testing::internal::CaptureStderr();
    launcher_msu1_patch_build(m.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: IPS patch failed (" + patch + ")\n");

    launcher_patch_skip(m.get());
    EXPECT_EQ(m->msu1_prompt_open, 0);
}

} // namespace
