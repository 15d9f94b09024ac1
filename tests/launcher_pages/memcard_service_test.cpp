// Memory-card service requests and the manager's pending work against the
// fake service (in-memory drafts with tokens, scripted refusals): the close
// that asks about each dirty draft in turn, a failed open, tokens, the one
// pending file selection, stale confirmations, export and copy to a card
// that is not open yet, and the export name proposed from a card's save.
#include "memcard_fake_service.h"
#include "page_kit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// The manager's request, completion and pending functions are called directly here, with no window
// drawn and no picker run. The fixture puts the fake's table and handle into the global manager;
// opening the cards is a separate step because some tests need one left closed. A picker's answer
// is played by calling its completion handler or the callback stored with the file selection.
// Outcomes are then read from the manager's slots and status text and from the fake's log, whose
// last entry is the latest request. The closing test checks path building alone.
FakeCardService &fake()
{
    return FakeCardService::get();
}

struct CardFixture : testing::Test {
    void SetUp() override
    {
        // Comes before the fake's reset, so that a handle left in the manager is given back before
        // the counters are cleared.
        card_manager_reset();
        fake().reset();
        fake().two_cards("/cards/a.mcd", "/cards/b.mcd");
        card_manager.service = FakeCardService::table();
        // Set directly instead of through the manager's window. Resetting the manager later
        // destroys this handle, which the destroyed count shows.
        card_manager.handle = FakeCardService::create();
    }
    void TearDown() override
    {
        card_manager_reset();
        fake().reset();
    }
    // Leaves two open requests in the log, which tests comparing log sizes must allow for.
    static void open_both()
    {
        card_service_request(LAUNCHER_CARD_OPEN, 0, 0, 0, "/cards/a.mcd", 0, CARD_TOKEN_CURRENT);
        card_service_request(LAUNCHER_CARD_OPEN, 1, 0, 0, "/cards/b.mcd", 0, CARD_TOKEN_CURRENT);
        // The requests load the slots but do not mark the manager as open, and the close tests
        // depend on that flag.
        card_manager.open = true;
    }
    static std::vector<int> ops()
    {
        std::vector<int> o;
        for (const FakeCardLog &l : fake().log)
            o.push_back(l.op);
        return o;
    }
};

TEST_F(CardFixture, RequestsRebuildBothSlotsAndUseTheCurrentToken)
{
    open_both();
    const CardSlotState &a = card_manager.slots[0];
    ASSERT_TRUE(a.loaded);
    ASSERT_EQ(a.saves.size(), 2u);
    EXPECT_EQ(a.saves[1].title, "Ridge Lap Time Trials");
    EXPECT_EQ(a.saves[1].blocks, 2u);
    // Card a holds saves of 1 and 2 blocks, so 3 of 15 are used: 12 stay free, and entries 0 to 2
    // are set while 3 is not.
    EXPECT_EQ(a.free_blocks, 12);
    EXPECT_TRUE(a.used[0] && a.used[2] && !a.used[3]);
    ASSERT_EQ(a.saves[0].icons.size(), 1u);

    // All ones sends the slot's current token; any other value as given.
    const uint64_t current = card_manager.slots[0].token;
    card_service_request(LAUNCHER_CARD_COPY, 0, 1, 1, "", 0, CARD_TOKEN_CURRENT);
    EXPECT_EQ(fake().log.back().token, current);
    EXPECT_EQ(fake().log.back().target, 1);
    EXPECT_STREQ(fake().log.back().path.c_str(), "");
    EXPECT_TRUE(card_manager.slots[1].dirty);
    EXPECT_EQ(card_manager.slots[1].saves.size(), 2u);
    // The fake counts tokens up from 100, so 12345 cannot match here. The request still reaches
    // the service, as the log shows, and its refusal comes back as an exception.
    EXPECT_THROW(card_service_request(LAUNCHER_CARD_COPY, 0, 0, 1, "", 0, 12345), std::runtime_error);
    EXPECT_EQ(fake().log.back().token, 12345u);

    // Refusals and a missing service throw their texts.
    fake().refuse[LAUNCHER_CARD_IMPORT] = "Not a save file";
    try {
        card_service_request(LAUNCHER_CARD_IMPORT, 0, 0, 0, "/x.mcs", 0, CARD_TOKEN_CURRENT);
        // Reached only when the expected exception was not thrown.
        ADD_FAILURE();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Not a save file");
    }
    // Also drops the service pointer, so the next request throws before it gets to the fake.
    card_manager_reset();
    EXPECT_EQ(fake().destroyed, 1);
    try {
        card_service_request(LAUNCHER_CARD_OPEN, 0, 0, 0, "", 0, CARD_TOKEN_CURRENT);
        ADD_FAILURE();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "No card service");
    }
    EXPECT_TRUE(card_manager.slots[0].path.empty());
    // -1 means no selection, because 0 is a valid save index.
    EXPECT_EQ(card_manager.slots[0].selected, -1);
}

TEST_F(CardFixture, CloseAsksAboutEachDirtyDraftInTurn)
{
    open_both();
    on_card_import_done(0, "/in/one.mcs");
    on_card_import_done(1, "/in/two.mcs");
    EXPECT_EQ(card_manager.status, "Save imported into the draft. Use Save Card to write changes.");
    ASSERT_EQ(card_manager_has_unsaved(), 1);

    // With dirty drafts this closes nothing: it records what was asked for and the first dirty
    // slot, here 0.
    card_manager_request_close();
    EXPECT_TRUE(card_manager.open);
    EXPECT_EQ(card_manager.pending.kind, CARD_PENDING_CLOSE_LAUNCHER);
    EXPECT_EQ(card_manager.pending.slot, 0);

    card_service_request(LAUNCHER_CARD_DISCARD, 0, 0, 0, "", 1, CARD_TOKEN_CURRENT);
    // Resumes the recorded close after an answer. Slot 0 is now unchanged, so it moves on to slot
    // 1 instead of closing.
    card_manager_run_pending();
    EXPECT_TRUE(card_manager.open);
    EXPECT_EQ(card_manager.pending.slot, 1);
    EXPECT_EQ(card_manager_quit_requested(), 0);

    EXPECT_TRUE(card_manager_save_card(1, ""));
    EXPECT_EQ(card_manager.status, "Memory Card 2 saved. Backups verified.");
    EXPECT_EQ(fake().log.back().op, LAUNCHER_CARD_SAVE);
    EXPECT_EQ(fake().log.back().confirm, 1);
    // No dirty draft is left, so this time the close goes through and the launcher's quit is
    // flagged.
    card_manager_run_pending();
    EXPECT_FALSE(card_manager.open);
    EXPECT_EQ(card_manager.pending.kind, CARD_PENDING_NONE);
    EXPECT_EQ(card_manager_quit_requested(), 1);
    // Reading the quit request clears it, so the launcher sees it once.
    EXPECT_EQ(card_manager_quit_requested(), 0);
    // One original save plus the imported one; the file got its second entry from the save
    // request.
    EXPECT_EQ(fake().files["/cards/b.mcd"].size(), 2u);
}

TEST_F(CardFixture, FailedOpenKeepsThePendingKindAndDropsTheContinuation)
{
    card_service_request(LAUNCHER_CARD_OPEN, 0, 0, 0, "/cards/a.mcd", 0, CARD_TOKEN_CURRENT);
    int continued = 0;
    // The fake has no such path, so the open is refused. The pending kind stays for a retry, but
    // the callback is dropped.
    on_card_open_done(1, "/cards/missing.mcd", [&] { continued++; });
    EXPECT_EQ(card_manager.pending.kind, CARD_PENDING_OPEN);
    EXPECT_EQ(card_manager.status, "Cannot open /cards/missing.mcd");
    EXPECT_EQ(card_manager.slots[1].unavailable, "Cannot open /cards/missing.mcd");
    EXPECT_EQ(card_manager.slots[1].path, "/cards/missing.mcd");
    EXPECT_FALSE(card_manager.pending.then);

    // The card appears; the retry opens it but the continuation is gone.
    fake().files["/cards/missing.mcd"] = {};
    // Repeats the open with the path kept from the failed attempt, and succeeds now that the file
    // exists.
    card_manager_run_pending();
    EXPECT_EQ(card_manager.pending.kind, CARD_PENDING_NONE);
    EXPECT_TRUE(card_manager.slots[1].loaded);
    EXPECT_EQ(continued, 0);

    // An open waits for the unsaved-changes answer while the draft is dirty.
    on_card_import_done(0, "/in/x.mcs");
    const size_t sent = fake().log.size();
    on_card_open_done(0, "/cards/b.mcd", [&] { continued++; });
    // Slot 0 is dirty, so the open is recorded and no request goes out; sending it would replace
    // the draft and lose the import.
    EXPECT_EQ(fake().log.size(), sent);
    EXPECT_EQ(card_manager.pending.kind, CARD_PENDING_OPEN);
    // A cancelled pick records nothing.
    card_manager.pending = {};
    on_card_open_done(0, nullptr, [&] { continued++; });
    EXPECT_EQ(card_manager.pending.kind, CARD_PENDING_NONE);
}

TEST_F(CardFixture, OneFileSelectionAtATime)
{
    open_both();
    card_manager.slots[0].selected = 1;
    card_manager.request_export(0);
    EXPECT_TRUE(card_manager.file.active);
    EXPECT_EQ(card_manager.file.mode, CARD_PICK_EXPORT);
    // Built from the card's folder, the selected save's file name and the .mcs ending; selection 1
    // is the second save.
    EXPECT_EQ(card_manager.file.initial, "/cards/BASLUS-00002RACE.mcs");
    try {
        card_manager.request_import(1);
        ADD_FAILURE();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "A file selection is already pending");
    }
    // The refused import must not disturb the export that was already waiting.
    EXPECT_EQ(card_manager.file.mode, CARD_PICK_EXPORT);
}

TEST_F(CardFixture, ExportChangesNoDraft)
{
    open_both();
    card_manager.slots[0].selected = 0;
    const uint64_t t0 = card_manager.slots[0].token, t1 = card_manager.slots[1].token;
    card_manager.request_export(0);
    // Copied out first, because clearing the selection destroys the stored callback. The order
    // matches the real loop, where the selection is no longer active once the picker has started.
    auto done = card_manager.file.done;
    card_manager.file = {};
    done("/out/first.mcs");
    EXPECT_EQ(card_manager.status, "MCS exported. No card changed and no backup created.");
    EXPECT_EQ(fake().exports.at("/out/first.mcs").title, "Skarrow Quest - Slot 1");
    // Changes to a draft draw a new token, so equal tokens before and after show that neither
    // draft was touched.
    EXPECT_EQ(card_manager.slots[0].token, t0);
    EXPECT_EQ(card_manager.slots[1].token, t1);
    EXPECT_FALSE(card_manager.slots[0].dirty || card_manager.slots[1].dirty);
    EXPECT_EQ(card_manager.slots[0].saves.size(), 2u);
}

TEST_F(CardFixture, CopyToAnUnopenedCardOpensItThenCopies)
{
    card_service_request(LAUNCHER_CARD_OPEN, 0, 0, 0, "/cards/a.mcd", 0, CARD_TOKEN_CURRENT);
    card_manager.slots[0].selected = 1;
    const uint64_t token = card_manager.slots[0].token;
    // Slot 1 has no card yet, so instead of copying this asks for a card file for that slot.
    card_manager.copy_selected(0);
    ASSERT_TRUE(card_manager.file.active);
    EXPECT_EQ(card_manager.file.mode, CARD_PICK_OPEN);
    EXPECT_EQ(card_manager.file.slot, 1);
    auto done = card_manager.file.done;
    card_manager.file = {};
    done("/cards/b.mcd");
    // The test's own open of slot 0, then the open of slot 1 and the copy, both sent by the one
    // callback.
    ASSERT_EQ(fake().log.size(), 3u);
    EXPECT_EQ(fake().log[1].op, LAUNCHER_CARD_OPEN);
    EXPECT_EQ(fake().log[1].slot, 1);
    EXPECT_EQ(fake().log[2].op, LAUNCHER_CARD_COPY);
    EXPECT_EQ(fake().log[2].slot, 0);
    EXPECT_EQ(fake().log[2].target, 1);
    EXPECT_EQ(fake().log[2].index, 1u);
    // Opening slot 1 leaves slot 0's token alone, so the one captured before the pick is still
    // accepted.
    EXPECT_EQ(fake().log[2].token, token);
    EXPECT_EQ(card_manager.slots[1].saves.back().title, "Ridge Lap Time Trials");
    EXPECT_EQ(card_manager.status, "Save copied to the other card draft. Use Save Card to write it.");
}

TEST_F(CardFixture, BackupFolders)
{
    open_both();
    on_backup_folder_picked(0, nullptr);
    on_backup_folder_picked(1, nullptr);
    // These are the two opens from open_both; the cancelled picks added nothing.
    EXPECT_EQ(fake().log.size(), 2u);
    on_backup_folder_picked(1, "/backups/two");
    EXPECT_EQ(fake().log.back().op, LAUNCHER_CARD_BACKUP_SECONDARY);
    EXPECT_EQ(fake().backups[1], "/backups/two");
    EXPECT_EQ(fake().backups[0], "");
    fake().refuse[LAUNCHER_CARD_BACKUP_PRIMARY] = "Folder is on the same volume";
    on_backup_folder_picked(0, "/backups/one");
    // The completion handler turns the refusal into status text, unlike a direct request, which
    // throws.
    EXPECT_EQ(card_manager.status, "Folder is on the same volume");
}

// Separators and control characters become underscores, and leading dots are dropped: "a\nb\x7f"
// gives "a_b_" and ".hidden" gives "hidden". A name with nothing left, such as "..." or an empty
// one, becomes "save". The folder comes from the card path with its own kind of separator, and a
// card path without a folder yields a bare file name.
TEST(CardExportName, StaysOneFileInTheCardFolder)
{
    struct Case {
        const char *card, *save, *want;
    } cases[] = {
        {"/cards/a.mcd", "BASLUS-00001SKRW", "/cards/BASLUS-00001SKRW.mcs"},
        {"/cards/a.mcd", "../../x", "/cards/_.._x.mcs"},
        {"/cards/a.mcd", "..\\..\\x", "/cards/_.._x.mcs"},
        {"/cards/a.mcd", "/etc/passwd", "/cards/_etc_passwd.mcs"},
        {"/cards/a.mcd", "a\nb\x7f", "/cards/a_b_.mcs"},
        {"/cards/a.mcd", "...", "/cards/save.mcs"},
        {"/cards/a.mcd", "", "/cards/save.mcs"},
        {"C:\\cards\\a.mcd", "..", "C:\\cards\\save.mcs"},
        {"a.mcd", ".hidden", "hidden.mcs"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(card_export_path(c.card, c.save), c.want) << c.save;
}

} // namespace
