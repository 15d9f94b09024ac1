// The Memory Card Manager through the page-test kit over the fake service:
// opened from the save page, closed with a dirty draft, a save dragged onto
// the other card, the drop payload's size, and an export whose name comes
// from a hostile save name.
#include "memcard_fake_service.h"
#include "page_kit.h"

#include <gtest/gtest.h>

namespace
{

// Simulated clicks and drags operate the manager's window, and the tests compare its state with
// the fake service's log, drafts and files. Fixture tests begin with two known cards whose paths
// are in the settings; the save page and manager are drawn together, and the page's button opens
// the manager. Tokens tie a selection or a confirmation to one state of a draft, so some tests
// change the draft in between and expect no request. Manager state and fake are both global, hence
// the resets around each fixture test.
FakeCardService &fake()
{
    return FakeCardService::get();
}

// The kit shows one draw function, and the button that opens the manager belongs to the page, so
// both have to be drawn in the same frame.
void save_page_and_manager(LauncherModel *m, const LauncherTheme &theme)
{
    draw_save_page(m, theme);
    card_manager_draw(m, theme);
}

struct ManagerFixture : testing::Test {
    PageKit kit;
    ModelPtr m;

    void SetUp() override
    {
        fake().reset();
        fake().two_cards("/cards/a.mcd", "/cards/b.mcd");
        m = page_fixture_model(Fixture::Psx);
        m->card_service = FakeCardService::table();
        // These paths must match the keys given to two_cards, or the fake refuses to open the
        // cards.
        snprintf(m->settings.memcard_path[0], sizeof m->settings.memcard_path[0], "%s", "/cards/a.mcd");
        snprintf(m->settings.memcard_path[1], sizeof m->settings.memcard_path[1], "%s", "/cards/b.mcd");
        kit.show(save_page_and_manager, m.get());
        kit.frame(2);
    }
    void TearDown() override
    {
        // The manager goes first: resetting it calls destroy on the fake, which would otherwise be
        // counted after the fake was cleared.
        card_manager_reset();
        fake().reset();
    }
    // A failed ASSERT leaves this helper but not the test that called it.
    void open_manager()
    {
        ASSERT_TRUE(kit.click("Open Memory Card Manager"));
        kit.frame(3);
        ASSERT_TRUE(card_manager.open);
    }
    // The modal's close button in the title bar.
    bool click_close()
    {
        ImGuiWindow *w = PageKit::window("Memory Card Manager");
        if (!w)
            return false;
        // ImGui derives the title-bar close button's ID from this string within the window, so the
        // button can be found although it shows no label.
        const ImGuiID id = w->GetID("#CLOSE");
        for (const PageItem &item : kit.items)
            if (item.id == id) {
                kit.click(item.centre());
                // Leaves the loop at once, since the click may run frames that rebuild the list
                // being walked.
                return true;
            }
        return false;
    }
    // ImGui starts a drag once the mouse has moved far enough with the button held, and delivers
    // the drop on release. The path is therefore split into six steps with a frame each: a
    // distance of 60 pixels moves 10 per frame.
    void drag(ImVec2 from, ImVec2 to)
    {
        ImGuiIO &io = ImGui::GetIO();
        kit.move(from);
        io.AddMouseButtonEvent(0, true);
        kit.frame(2);
        for (int i = 1; i <= 6; i++) {
            io.AddMousePosEvent(from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6);
            kit.frame();
        }
        io.AddMouseButtonEvent(0, false);
        kit.frame(3);
    }
};

TEST_F(ManagerFixture, OpensBothCardsAndClosesOnlyAfterTheUnsavedAnswer)
{
    open_manager();
    EXPECT_EQ(fake().created, 1);
    EXPECT_TRUE(card_manager.slots[0].loaded && card_manager.slots[1].loaded);
    EXPECT_NE(kit.find("Skarrow Quest - Slot 1"), nullptr);
    EXPECT_NE(kit.find("BESCES-00003TALE"), nullptr);

    // Calls the picker's completion handler directly to make a draft dirty. Slots count from 0 and
    // labels from 1, so slot 1 shows as "Memory Card 2".
    on_card_import_done(1, "/in/x.mcs");
    kit.frame(2);
    ASSERT_NE(kit.find("Memory Card 2  * Unsaved changes"), nullptr);
    ASSERT_TRUE(click_close());
    kit.frame(3);
    // The close click raises the question and leaves the window up until it is answered.
    EXPECT_TRUE(card_manager.open);
    EXPECT_NE(kit.find("Memory Card 2 has unsaved changes."), nullptr);
    EXPECT_NE(PageKit::window("Memory Card Manager"), nullptr);

    ASSERT_TRUE(kit.click("Discard Changes"));
    kit.frame(3);
    EXPECT_FALSE(card_manager.open);
    EXPECT_EQ(fake().log.back().op, LAUNCHER_CARD_DISCARD);
    EXPECT_EQ(kit.find("Memory Card 2 has unsaved changes."), nullptr);
    EXPECT_EQ(card_manager_quit_requested(), 0); // a window close, not the launcher's
}

TEST_F(ManagerFixture, DraggingASaveCopiesItIntoTheOtherDraft)
{
    open_manager();
    // The first row found is card 1's first save, which the log confirms below as slot 0, index 0.
    const PageItem *row = kit.find("##save");
    const PageItem *title = kit.find("Memory Card 2");
    ASSERT_TRUE(row && title);
    const ImVec2 from = row->centre();
    // 40 pixels under the title of card 2 lies inside that card's drop area.
    const ImVec2 to(title->centre().x, title->rect.Max.y + 40);
    const uint64_t token = card_manager.slots[0].token;
    drag(from, to);
    ASSERT_FALSE(fake().log.empty());
    const FakeCardLog &l = fake().log.back();
    EXPECT_EQ(l.op, LAUNCHER_CARD_COPY);
    EXPECT_EQ(l.slot, 0);
    EXPECT_EQ(l.target, 1);
    EXPECT_EQ(l.index, 0u);
    EXPECT_EQ(l.token, token);
    EXPECT_EQ(card_manager.status, "Save copied to the other card draft. Use Save Card to write it.");
    EXPECT_TRUE(card_manager.slots[1].dirty);
    EXPECT_EQ(fake().files["/cards/b.mcd"].size(), 1u); // nothing written before Save Card
}

TEST_F(ManagerFixture, OnlyA24BytePayloadCopies)
{
    open_manager();
    const size_t sent = fake().log.size();
    CardDragPayload p{};
    p.slot = 0;
    p.index = 1;
    p.token = card_manager.slots[0].token;
    unsigned char bytes[sizeof p];
    memcpy(bytes, &p, sizeof p);
    // One byte short is turned down before any request is logged. With 24 bytes the same data
    // copies save 1 of slot 0 into slot 1.
    EXPECT_FALSE(card_manager_drop(1, bytes, 23));
    EXPECT_EQ(fake().log.size(), sent);
    EXPECT_TRUE(card_manager_drop(1, bytes, 24));
    ASSERT_EQ(fake().log.size(), sent + 1);
    EXPECT_EQ(fake().log.back().op, LAUNCHER_CARD_COPY);
    EXPECT_EQ(fake().log.back().index, 1u);
    EXPECT_EQ(fake().log.back().token, p.token);
}

TEST_F(ManagerFixture, ExportOfAHostileNameStaysInTheCardFolder)
{
    // Has to happen before the manager opens, because opening copies the file's list into the
    // draft.
    fake().files["/cards/a.mcd"][0].file_name = "../../x";
    open_manager();
    ASSERT_TRUE(kit.click("##save"));
    kit.frame(2);
    ASSERT_EQ(card_manager.slots[0].selected, 0);
    ASSERT_TRUE(kit.click("Export"));
    // The click merely records the selection; this call starts the picker, outside the frame.
    card_service_run_pending(m.get());
    ASSERT_EQ(kit.picks.size(), 1u);
    // Slashes become underscores and the leading dots go, so "../../x" turns into "_.._x" and
    // stays in the card's folder.
    EXPECT_EQ(kit.picks[0].start_path, "/cards/_.._x.mcs");
    EXPECT_EQ(kit.picks[0].mode, ZEL_PICK_SAVE);
    kit.complete(0, kit.picks[0].start_path.c_str());
    EXPECT_EQ(fake().exports.count("/cards/_.._x.mcs"), 1u);
    EXPECT_EQ(card_manager.status, "MCS exported. No card changed and no backup created.");

    // A second selection while one is pending lands in the status line.
    kit.picks.clear();
    // No run_pending call follows, so this export is still waiting when Import is clicked and
    // refused.
    ASSERT_TRUE(kit.click("Export"));
    ASSERT_TRUE(kit.click("Import"));
    kit.frame(2);
    EXPECT_EQ(card_manager.status, "A file selection is already pending");
}

TEST_F(ManagerFixture, TheLoopRunsThePickerAndShowsACompletionsRefusal)
{
    open_manager();
    card_service_run_pending(m.get()); // nothing pending: no picker
    EXPECT_TRUE(kit.picks.empty());
    ASSERT_TRUE(kit.click("Import"));
    EXPECT_TRUE(kit.picks.empty()); // the loop starts it after the frame
    card_service_run_pending(m.get());
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].mode, ZEL_PICK_OPEN);
    EXPECT_EQ(kit.picks[0].start_path, "/cards/");
    // The record is released as soon as the picker starts, before the user has answered.
    EXPECT_FALSE(card_manager.file.active);
    // Set while the picker is open, so it meets the import request that the completion sends.
    fake().refuse[LAUNCHER_CARD_IMPORT] = "Not a PS1 save file";
    kit.complete(0, "/in/bad.mcs");
    EXPECT_EQ(card_manager.status, "Not a PS1 save file");
    // A cancelled pick sends nothing.
    const size_t sent = fake().log.size();
    ASSERT_TRUE(kit.click("Import"));
    card_service_run_pending(m.get());
    // Index 1, because the finished first pick is still in the list. A null path means cancelled.
    kit.complete(1, nullptr);
    EXPECT_EQ(fake().log.size(), sent);
}

TEST_F(ManagerFixture, StaleConfirmationsSendNothing)
{
    open_manager();
    // Delete recorded, then the draft changes.
    card_manager.slots[0].selected = 0;
    // Filled in by hand as the Delete button would, with the token of the draft as it is now; the
    // import below then outdates it.
    auto &d = card_manager.delete_confirm;
    d.requested = true;
    d.slot = 0;
    d.index = 0;
    d.token = card_manager.slots[0].token;
    d.title = "Skarrow Quest - Slot 1";
    on_card_import_done(0, "/in/x.mcs");
    kit.frame(3);
    // Measured after the import, so that request is not mistaken for one sent by the confirmation.
    size_t sent = fake().log.size();
    // The confirmation's button is the last "Delete" drawn; an earlier one belongs to the manager
    // itself.
    ASSERT_TRUE(kit.click("Delete", kit.count("Delete") - 1));
    kit.frame(2);
    EXPECT_EQ(card_manager.status, "Save selection changed; select it again");
    EXPECT_EQ(fake().log.size(), sent);

    // Save Card recorded, then the draft changes.
    auto &c = card_manager.save_confirm;
    c.requested = true;
    c.slot = 0;
    c.token = card_manager.slots[0].token;
    on_card_import_done(0, "/in/y.mcs");
    kit.frame(3);
    sent = fake().log.size();
    ASSERT_TRUE(kit.click("Save"));
    kit.frame(2);
    EXPECT_EQ(card_manager.status, "Draft changed after confirmation was opened; review and save again.");
    EXPECT_EQ(fake().log.size(), sent);
}

TEST_F(ManagerFixture, ServiceThatCannotStartLeavesTheManagerClosed)
{
    fake().create_fails = true;
    ASSERT_TRUE(kit.click("Open Memory Card Manager"));
    kit.frame(2);
    EXPECT_FALSE(card_manager.open);
    // The message is looked up on the save page, since the manager's window never opened.
    EXPECT_NE(kit.find("Cannot create card service"), nullptr);

    // Over a running game the button is disabled.
    fake().create_fails = false;
    m->in_game = 1;
    kit.frame(2);
    const PageItem *b = kit.find("Open Memory Card Manager");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->disabled);
}

TEST(EllipsizeText, CutsWholeCharacters)
{
    PageKit kit;
    kit.frame();
    // Text can be measured only with a current font, so the checks run inside a frame opened by
    // hand and closed at the end.
    ImGui::NewFrame();
    const float dots = ImGui::CalcTextSize("...").x;
    EXPECT_EQ(ellipsize_text("short", 1000), "short");
    // The limit equals the width of the result, which shows that an exact fit is accepted.
    EXPECT_EQ(ellipsize_text("abcdef", ImGui::CalcTextSize("ab...").x), "ab...");
    EXPECT_EQ(ellipsize_text("abcdef", dots), "...");
    // Two-byte letters are never split.
    const std::string cut = ellipsize_text("\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", ImGui::CalcTextSize("\xC3\xBC...").x + 1);
    // Each letter takes two bytes, C3 BC. The spare pixel has no room for a second letter, so one
    // whole letter remains before the dots.
    EXPECT_EQ(cut, "\xC3\xBC...");
    ImGui::EndFrame();
}

} // namespace
