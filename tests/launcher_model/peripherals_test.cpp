// Peripheral accessors over hand-set models, with fakes in the service and
// host slots, and the battery save's import and delete on real files in
// the test's own folder, including failures injected through the file
// system (a folder where the backup goes, a file where the save's folder
// should be), which hold as root too.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Checks the launcher's settings for players, multitaps, Transfer Paks, memory cards, solar
// sensor, stylus, netplay seats and battery saves. Most tests take a zeroed model from new_model,
// fill in the fields a host would set, call the setters and toggles, and read the outcome from the
// settings or the accessors. The fakes report through pak_calls, created and create_answer, which
// are shared by the whole file and must be reset before use. The BatterySave fixture instead
// points the model at real files and compares bytes and toast text.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

ModelPtr new_model(const char *profile, int players)
{
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    // A null id leaves the profile null; the other fields stay zero from calloc apart from the
    // player limit.
    m->profile = profile ? launcher_profile_by_id(profile) : nullptr;
    m->player_limit = players;
    return m;
}

TEST(Peripherals, NesHostServesOnePlayerAndNoPaks)
{
    ModelPtr m = new_model("nes", 1);
    EXPECT_EQ(launcher_player_count(m.get()), 1);
    EXPECT_EQ(launcher_pak_port_count(m.get()), 0);
    EXPECT_EQ(launcher_multitap_available(m.get()), 0);
    // This untouched twin is the reference for the memcmp below. Both models come from calloc, so
    // their padding bytes match as well.
    ModelPtr before = new_model("nes", 1);
    // The range runs one past each end of the ports 0 to 3 that a four-port console has.
    for (int port = -1; port <= 4; port++) {
        launcher_pak_cart_set(m.get(), port, "cart.gb");
        launcher_pak_save_set(m.get(), port, "cart.sav");
        launcher_pak_toggle(m.get(), port);
        launcher_pak_remove(m.get(), port);
        EXPECT_EQ(launcher_pak_present(m.get(), port), 0);
    }
    EXPECT_EQ(memcmp(m.get(), before.get(), sizeof(LauncherModel)), 0);
    // A null model is answered like a console with one player and no pak ports.
    EXPECT_EQ(launcher_player_count(nullptr), 1);
    EXPECT_EQ(launcher_pak_port_count(nullptr), 0);
}

int pak_calls;

int fake_pak_info(const char *cart, const char *save, LauncherPakInfo *out, void *)
{
    pak_calls++;
    // The title echoes both arguments, so a test can read back which paths reached the host. A
    // null save shows up as "(default)", an empty one would not.
    snprintf(out->title, sizeof out->title, "%s|%s", cart, save ? save : "(default)");
    return 1;
}

TEST(Peripherals, TransferPakPorts)
{
    ModelPtr m = new_model("n64", 4);
    ASSERT_NE(m->profile, nullptr);
    // While the profile's tpak_limit is set the console gets four ports despite this limit of 1.
    // Once the flag is cleared, the model's own limit applies.
    m->pak_port_limit = 1;
    EXPECT_EQ(launcher_pak_port_count(m.get()), 4);
    // The flag is changed on a local copy, so the profile returned by the lookup stays as it is
    // for other models.
    LauncherConsoleProfile without_flag = *m->profile;
    without_flag.tpak_limit = 0;
    m->profile = &without_flag;
    EXPECT_EQ(launcher_pak_port_count(m.get()), 1);
    // The four ports are needed again, because port 3 would be out of range with just one.
    m->profile = launcher_profile_by_id("n64");

    m->pak_info = fake_pak_info;
    pak_calls = 0;
    // Choosing a cartridge switches the pak on and asks the host about it at once, with a null
    // save as long as no save path is set.
    launcher_pak_cart_set(m.get(), 3, "zelda.gb");
    EXPECT_EQ(m->settings.pak_state[3], 1);
    EXPECT_TRUE(m->pak_info_valid[3]);
    EXPECT_STREQ(m->pak_infos[3].title, "zelda.gb|(default)");
    // This text is a menu choice, not a file name: it empties the stored path, and the host is
    // asked again.
    launcher_pak_save_set(m.get(), 3, "Use default");
    EXPECT_STREQ(m->settings.pak_save_path[3], "");
    launcher_pak_save_set(m.get(), 3, "mine.sav");
    EXPECT_STREQ(m->pak_infos[3].title, "zelda.gb|mine.sav");
    EXPECT_EQ(pak_calls, 3);
    // Off is stored as -1 and not 0, because with 0 the cartridge path, which is still set, would
    // make the pak present again.
    launcher_pak_toggle(m.get(), 3);
    EXPECT_EQ(m->settings.pak_state[3], -1);
    EXPECT_EQ(launcher_pak_present(m.get(), 3), 0);
    m->settings.pak_state[3] = 0; // decided by the cartridge path
    EXPECT_EQ(launcher_pak_present(m.get(), 3), 1);
    // After a removal the path no longer makes the pak present, and the host's cached answer is
    // dropped with it.
    launcher_pak_remove(m.get(), 3);
    EXPECT_EQ(launcher_pak_present(m.get(), 3), 0);
    EXPECT_FALSE(m->pak_info_valid[3]);
    launcher_pak_toggle(m.get(), 3);
    EXPECT_EQ(m->settings.pak_state[3], 1);
}

TEST(Peripherals, PlayStationMultitap)
{
    ModelPtr m = new_model("psx", 8);
    m->multitap_analog_row = 1;
    // The limit of 8 counts only with the multitap on; without it the console has two ports.
    EXPECT_EQ(launcher_player_count(m.get()), 2);
    EXPECT_EQ(launcher_multitap_available(m.get()), 1);
    launcher_multitap_toggle(m.get());
    EXPECT_EQ(launcher_player_count(m.get()), 8);
    EXPECT_EQ(launcher_multitap_enabled(m.get()), 1);
    m->player = 4; // player 5
    launcher_multitap_toggle(m.get());
    // The player index starts at 0, so switching off the multitap moves index 4 to 1, the last
    // seat that remains.
    EXPECT_EQ(m->player, 1);
    EXPECT_EQ(launcher_player_count(m.get()), 2);

    EXPECT_EQ(launcher_multitap_analog_available(m.get()), 1);
    launcher_multitap_analog_toggle(m.get());
    EXPECT_EQ(launcher_multitap_analog_enabled(m.get()), 1);
    // Without the row the accessor answers off, although the option was switched on just above.
    m->multitap_analog_row = 0;
    m->analog_mode = 2;
    EXPECT_EQ(launcher_multitap_analog_available(m.get()), 0);
    EXPECT_EQ(launcher_multitap_analog_enabled(m.get()), 0);

    // With a limit of two players there is nothing for a multitap to add, so the toggle leaves the
    // setting at 0.
    ModelPtr two = new_model("psx", 2);
    launcher_multitap_toggle(two.get());
    EXPECT_EQ(two->settings.multitap, 0);
}

std::vector<std::string> created;
// What the fake returns: 0 means the card was created, -1 that it failed.
int create_answer;

int fake_create_blank(const char *path)
{
    created.push_back(path);
    return create_answer;
}

int fake_inspect(const char *, LauncherMemcardInspection *out)
{
    out->formatted = 1;
    // The values 1 and 7 differ on purpose for the check below: a block that is not 0 counts as
    // used and sets one bit, whatever its value.
    out->block_used[1] = 1;
    out->block_used[14] = 7;
    return 1;
}

TEST(Peripherals, MemoryCards)
{
    ModelPtr m = new_model("psx", 2);
    // With neither a host inspection nor a created card, the first two slots give these fixed
    // answers, and slot 2 is out of range and gives 0.
    EXPECT_EQ(launcher_memcard_status(m.get(), 0), 37);
    EXPECT_EQ(launcher_memcard_status(m.get(), 1), 9);
    EXPECT_EQ(launcher_memcard_status(m.get(), 2), 0);
    EXPECT_EQ(launcher_memcard_status(nullptr, 0), 0);

    // An empty service slot refuses the card; so does a failing create.
    launcher_model_services.memcard_create_blank = nullptr;
    launcher_memcard_create(m.get(), 0, "card0.mcd");
    EXPECT_STREQ(m->settings.memcard_path[0], "");
    launcher_model_services.memcard_create_blank = fake_create_blank;
    created.clear();
    create_answer = -1;
    launcher_memcard_create(m.get(), 0, "card0.mcd");
    EXPECT_STREQ(m->settings.memcard_path[0], "");
    EXPECT_EQ(launcher_memcard_status(m.get(), 0), 37);
    // An empty path and a slot out of range are refused before the service is reached, so the list
    // still holds only the failed attempt.
    launcher_memcard_create(m.get(), 0, "");
    launcher_memcard_create(m.get(), 2, "card2.mcd");
    EXPECT_EQ(created.size(), 1u);

    create_answer = 0;
    launcher_memcard_create(m.get(), 0, "card0.mcd");
    EXPECT_STREQ(m->settings.memcard_path[0], "card0.mcd");
    EXPECT_EQ(m->memcard_created[0], 1);
    // A newly created card is empty and reads as 0, while the other slot keeps its earlier answer.
    EXPECT_EQ(launcher_memcard_status(m.get(), 0), 0);
    EXPECT_EQ(launcher_memcard_status(m.get(), 1), 9);
    // The service table is global, so the real function goes back before another test can meet the
    // fake.
    launcher_model_services.memcard_create_blank = memcard_create_blank;

    // With the host's inspection the blocks become bits.
    m->memcard_inspect = fake_inspect;
    launcher_memcard_path_set(m.get(), 1, "card1.mcd");
    // Blocks 1 and 14 give 2 + 16384 = 16386.
    EXPECT_EQ(launcher_memcard_status(m.get(), 1), (1 << 1) | (1 << 14));
    EXPECT_EQ(m->memcard_formatted[1], 1);
    launcher_memcard_path_set(m.get(), 1, nullptr); // cleared: not inspected
    EXPECT_EQ(launcher_memcard_status(m.get(), 1), 0);

    launcher_memcard_enable_toggle(m.get(), 1);
    EXPECT_EQ(m->settings.memcard_enabled[1], 1);
    m->memcard_limit = 3;
    // A value within the limit of 3 passes unchanged, and 9 comes down to 3.
    EXPECT_EQ(launcher_memcard_limit_clamp(m.get(), 2), 2);
    EXPECT_EQ(launcher_memcard_limit_clamp(m.get(), 9), 3);
}

int fake_seats(void *, int lan_only)
{
    // 20 is more than the launcher accepts, so the LAN answer tests the upper bound of 8 seats.
    return lan_only ? 20 : 6;
}

TEST(Peripherals, SolarStylusSeatsAndDevices)
{
    ModelPtr m = new_model("gba", 1);
    launcher_solar_postal_code_set(m.get(), "  12345  ");
    EXPECT_STREQ(m->settings.solar_postal_code, ""); // no solar page
    m->solar_page = 1;
    launcher_solar_postal_code_set(m.get(), "  12345  ");
    EXPECT_STREQ(m->settings.solar_postal_code, "12345");
    // White space is trimmed before the text is cut to 15 characters; in the other order the tab
    // would cost the last digit.
    launcher_solar_postal_code_set(m.get(), "\t12345678901234567890");
    EXPECT_STREQ(m->settings.solar_postal_code, "123456789012345");
    // The country keeps seven characters after trimming.
    launcher_solar_country_set(m.get(), " Deutschland ");
    EXPECT_STREQ(m->settings.solar_country, "Deutsch");
    launcher_solar_country_set(m.get(), nullptr);
    EXPECT_STREQ(m->settings.solar_country, "");
    // Full sun is held between 300 and 1200, so 100 rises to the lower bound and 5000 falls to the
    // upper one.
    launcher_solar_full_sun_set(m.get(), 100);
    EXPECT_EQ(m->settings.solar_full_sun, 300);
    launcher_solar_full_sun_set(m.get(), 5000);
    EXPECT_EQ(m->settings.solar_full_sun, 1200);
    launcher_solar_level_set(m.get(), 9);
    EXPECT_EQ(m->settings.solar_level, 8);
    // The switch is stored as 0 or 1, so 5 becomes 1.
    launcher_solar_live_set(m.get(), 5);
    EXPECT_EQ(m->settings.solar_live, 1);

    m->stylus_row = 1;
    // The untouched value 0 already counts as enabled. The first toggle therefore goes to -1, off,
    // and the next to 1; the loop checks each state before toggling on.
    const int stylus[3] = {0, -1, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m->settings.stylus, stylus[i]);
        EXPECT_EQ(launcher_stylus_enabled(m.get()), stylus[i] >= 0);
        launcher_stylus_toggle(m.get());
    }

    // Netplay needs a partner, so the count is at least 2 even for a console with one player.
    EXPECT_EQ(launcher_netplay_seat_count(m.get(), 0), 2);
    EXPECT_EQ(launcher_netplay_seat_count(nullptr, 0), 2);
    m->player_limit = 4;
    EXPECT_EQ(launcher_netplay_seat_count(m.get(), 0), 4);
    LauncherNetplayProvider provider;
    // Clearing the struct leaves the callbacks that are not set here as null pointers.
    memset(&provider, 0, sizeof provider);
    provider.seat_count = fake_seats;
    m->netplay_provider = &provider;
    EXPECT_EQ(launcher_netplay_seat_count(m.get(), 0), 4); // netplay off
    m->netplay_on = 1;
    EXPECT_EQ(launcher_netplay_seat_count(m.get(), 0), 6);
    EXPECT_EQ(launcher_netplay_seat_count(m.get(), 1), 8);

    EXPECT_STREQ(launcher_audio_device_name(m.get()), "(system default)");
    launcher_audio_device_set(m.get(), "USB Audio");
    EXPECT_STREQ(launcher_audio_device_name(m.get()), "USB Audio");
    m->integer_scaling_row = 1;
    launcher_display_integer_scaling_toggle(m.get());
    EXPECT_EQ(m->settings.integer_scale, 1);
    launcher_msu1_music_toggle(m.get()); // no MSU-1 offer
    EXPECT_EQ(m->settings.msu1_enabled, 0);
}

// ---------------------------------------------------------------------------
// Battery saves on real files

std::string slurp(const fs::path &p)
{
    // Binary mode keeps NUL and line-end bytes exact, and a missing file reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

class BatterySave : public ::testing::Test
{
protected:
    fs::path root;
    std::string save_path;
    ModelPtr m;

    void SetUp() override
    {
        char tmpl[] = "/tmp/launcher_saves_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        m = new_model("nes", 1);
        use_save(root / "game.sav");
    }
    void TearDown() override
    {
        fs::remove_all(root);
    }
    void use_save(const fs::path &p)
    {
        // Assigning the string may move its buffer, so the model's pointer is taken again straight
        // afterwards. Changing save_path anywhere else would leave that pointer stale.
        save_path = p.string();
        m->battery_save_path = save_path.c_str();
    }
    fs::path bak() const
    {
        // The suffix is added to the full name: game.sav gives game.sav.bak, not game.bak.
        return save_path + ".bak";
    }
};

TEST_F(BatterySave, ImportAndDelete)
{
    put(root / "new.sav", "NEW SAVE");
    launcher_save_import(m.get(), (root / "new.sav").c_str());
    EXPECT_EQ(slurp(save_path), "NEW SAVE");
    EXPECT_FALSE(fs::exists(bak())); // nothing to back up

    // The NUL in the middle and the length of 10 show that the copy goes by file size and does not
    // stop at a string end.
    put(root / "other.sav", std::string("OTHER\0SAVE", 10));
    launcher_save_import(m.get(), (root / "other.sav").c_str());
    EXPECT_EQ(slurp(save_path), std::string("OTHER\0SAVE", 10));
    EXPECT_EQ(slurp(bak()), "NEW SAVE");
    EXPECT_STREQ(m->toast, "");

    // Deleting makes a backup too, which replaces the older one from the last import.
    launcher_save_delete(m.get());
    EXPECT_FALSE(fs::exists(save_path));
    EXPECT_EQ(slurp(bak()), std::string("OTHER\0SAVE", 10));
    // A backup made from the missing save here would destroy the only remaining copy.
    launcher_save_delete(m.get()); // no save: nothing happens
    EXPECT_EQ(slurp(bak()), std::string("OTHER\0SAVE", 10));
    EXPECT_STREQ(m->toast, "");

    // Without a save path or a source nothing happens.
    launcher_save_import(m.get(), "");
    m->battery_save_path = nullptr;
    launcher_save_import(m.get(), (root / "new.sav").c_str());
    launcher_save_delete(m.get());
    EXPECT_FALSE(fs::exists(save_path));
}

// Each case leaves the save (when there is one) byte-identical and says why.
TEST_F(BatterySave, FailuresKeepTheSave)
{
    struct Case {
        const char *name;
        const char *save;    // relative to the test folder
        bool regular_folder; // the save's folder is a regular file
        bool bak_folder;     // a folder stands where the backup goes
        bool import;         // else delete
        const char *source;  // relative; missing when not made
        const char *says;
    };
    const Case cases[] = {
        {"import, backup is a folder", "a/game.sav", false, true, true, "src.sav", "cannot back up"},
        {"delete, backup is a folder", "b/game.sav", false, true, false, nullptr, "cannot back up"},
        {"import, save folder is a file", "c/game.sav", true, false, true, "src.sav", "cannot write"},
        {"import, unreadable source", "d/game.sav", false, false, true, "missing.sav", "cannot read"},
        {"import, source is a folder", "e/game.sav", false, false, true, "e", "cannot read"},
    };
    put(root / "src.sav", "INCOMING");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, a to e, so obstacles from one case cannot affect the next.
        const fs::path save = root / c.save;
        if (c.regular_folder) {
            // With a regular file in the folder's place no save can exist, so this case checks
            // that file instead.
            put(save.parent_path(), "NOT A FOLDER");
        } else {
            fs::create_directories(save.parent_path());
            put(save, "OLD SAVE");
        }
        if (c.bak_folder)
            fs::create_directories(save.string() + ".bak");
        use_save(save);
        // An old message must not satisfy the text check of this case.
        m->toast[0] = 0;
        if (c.import)
            launcher_save_import(m.get(), (root / c.source).c_str());
        else
            launcher_save_delete(m.get());
        if (c.regular_folder)
            EXPECT_EQ(slurp(save.parent_path()), "NOT A FOLDER");
        else
            EXPECT_EQ(slurp(save), "OLD SAVE");
        EXPECT_NE(strstr(m->toast, c.says), nullptr) << m->toast;
        EXPECT_EQ(slurp(root / "src.sav"), "INCOMING");
    }
}

// A save whose ".bak" name would not fit is never backed up elsewhere.
TEST_F(BatterySave, OverlongBackupNameIsRefused)
{
    fs::path folder = root;
    // Starting from 26 characters, each round adds 101, so the loop stops at 430. The name then
    // takes 597 - 430 - 1 = 166 characters, which is still valid for a single file.
    while (folder.string().size() < 400)
        folder /= std::string(100, 'd');
    fs::create_directories(folder);
    const size_t name_length = 597 - folder.string().size() - 1; // "<folder>/<name>" is 597
    const fs::path save = folder / (std::string(name_length - 4, 's') + ".sav");
    // Adding ".bak" would make 601 characters, so the exact length matters for what follows.
    ASSERT_EQ(save.string().size(), 597u);
    put(save, "OLD SAVE");
    put(root / "src.sav", "INCOMING");
    use_save(save);
    launcher_save_import(m.get(), (root / "src.sav").c_str());
    EXPECT_EQ(slurp(save), "OLD SAVE");
    EXPECT_NE(strstr(m->toast, "too long"), nullptr) << m->toast;
    m->toast[0] = 0;
    launcher_save_delete(m.get());
    EXPECT_EQ(slurp(save), "OLD SAVE");
    EXPECT_NE(strstr(m->toast, "too long"), nullptr) << m->toast;
    // Counting the entries catches a backup written under a shortened name, which checking the
    // save alone would miss.
    size_t entries = 0;
    for (const auto &e : fs::directory_iterator(folder)) {
        (void)e;
        entries++;
    }
    EXPECT_EQ(entries, 1u);
}

} // namespace
