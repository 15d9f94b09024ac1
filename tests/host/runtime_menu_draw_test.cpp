// Runtime menu drawn with Dear ImGui and no back end: a context with a display
// size, a frame time and a built font atlas; window rectangles are read back
// from the context and mouse input goes in through the IO record.
#include <gtest/gtest.h>

#include "imgui_compat.h"
#include "imgui_internal.h"
#include "runtime_menu.h"
#include "runtime_menu_fake_host.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{

// Draws the runtime menu in a private ImGui context without a renderer and checks window geometry,
// value texts, mouse and keyboard handling, toasts, notices and palettes. A DrawnMenu joins a menu
// to a FakeMenuHost; an ImGuiRig queues input events and runs whole frames, since a queued event
// takes effect in the next NewFrame. Tests then read windows from the context, cursor and edit
// state from the menu, and stored values from the host. The rig remembers the context that was
// current before it and restores it at the end.
struct ImGuiRig {
    ImGuiContext *ctx;
    ImGuiContext *previous;

    ImGuiRig(float w, float h)
    {
        previous = ImGui::GetCurrentContext();
        ctx = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        // Null file names keep ImGui from reading or writing settings and log files, so window
        // positions from one run cannot affect another.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(w, h);
        io.DeltaTime = 1.0f / 60.0f;
        io.Fonts->AddFontDefault();
        unsigned char *pixels;
        int tw, th;
        // Called for its side effect: it builds the font atlas, which NewFrame needs and which a
        // renderer back end would otherwise see to. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
        ImGui::StyleColorsDark();
    }
    ~ImGuiRig()
    {
        ImGui::DestroyContext(ctx);
        ImGui::SetCurrentContext(previous);
    }
    ImGuiIO &io()
    {
        return ImGui::GetIO();
    }

    void frame(RuntimeMenu *menu)
    {
        ImGui::SetCurrentContext(ctx);
        ImGui::NewFrame();
        draw_runtime_menu(menu);
        ImGui::Render();
        // Every push was popped and every window ended.
        ASSERT_EQ(ctx->ColorStack.Size, 0);
        ASSERT_EQ(ctx->StyleVarStack.Size, 0);
        ASSERT_EQ(ctx->CurrentWindowStack.Size, 0);
    }

    // The window drawn this frame whose name contains part, or null.
    ImGuiWindow *window(const char *part)
    {
        for (ImGuiWindow *w : ctx->Windows) {
            // The context keeps windows of earlier frames, so Active filters out those not drawn
            // now. A child's name begins with its parent's, so a parent's name matches its
            // children too and the first match in the context's order is returned; a part starting
            // with "/" asks for a child.
            if (w->Active && strstr(w->Name, part))
                return w;
        }
        return nullptr;
    }
    // Names are joined by spaces, and the result is empty when nothing was drawn. The debug window
    // that NewFrame begins implicitly does not appear, because ImGui deactivates it at the end of
    // the frame if nothing was written to it.
    std::string active_windows()
    {
        std::string out;
        for (ImGuiWindow *w : ctx->Windows) {
            if (w->Active)
                out += (out.empty() ? "" : " ") + std::string(w->Name);
        }
        return out;
    }

    void move(RuntimeMenu *menu, float x, float y)
    {
        io().AddMousePosEvent(x, y);
        frame(menu);
    }
    void click(RuntimeMenu *menu, float x, float y)
    {
        // Arriving from one pixel to the left makes the second move a real movement even if the
        // pointer already rested on the target; hover follows only a moving mouse.
        move(menu, x - 1.0f, y);
        move(menu, x, y);
        // Press and release get a frame each, so that widgets see the button go down on the item
        // and then come up on it.
        io().AddMouseButtonEvent(0, true);
        frame(menu);
        io().AddMouseButtonEvent(0, false);
        frame(menu);
    }
    void key(RuntimeMenu *menu, ImGuiKey k)
    {
        io().AddKeyEvent(k, true);
        frame(menu);
        io().AddKeyEvent(k, false);
        frame(menu);
    }

    // The vertical middle of page row r inside the pane, found by moving the
    // mouse down the pane: hovering a row moves the menu's cursor to it.
    float row_middle(RuntimeMenu *menu, ImGuiWindow *pane, uint64_t r)
    {
        float x = pane->ContentRegionRect.Min.x + 10.0f;
        float first = -1.0f, last = -1.0f;
        // Scans in steps of 2 pixels and averages the first and last hit: hits from 100 to 142
        // give 121. The scan does not stop at the row, so afterwards the pointer is at the pane's
        // bottom and the menu's cursor may be on another row; callers set both again.
        for (float y = pane->InnerRect.Min.y; y < pane->InnerRect.Max.y; y += 2.0f) {
            move(menu, x, y);
            if (menu->in_category && menu->cursor == r) {
                if (first < 0.0f)
                    first = y;
                last = y;
            }
        }
        return first < 0.0f ? -1.0f : (first + last) * 0.5f;
    }
};

// Lets a unique_ptr free the menu through its own destroy function, also when a failed ASSERT
// leaves a test early.
struct MenuDeleter {
    void operator()(RuntimeMenu *m) const
    {
        runtime_menu_destroy(m);
    }
};
using MenuPtr = std::unique_ptr<RuntimeMenu, MenuDeleter>;

// Tests count on this table: four different groups give four category rows, and "Display" has
// three rows, the range at 0, the text at 1 and the toggle at 2.
const RuntimeMenuItem kItems[] = {
    menu_item("display.window_scale", "Display", RUNTIME_MENU_RANGE, 1, 8, 1),
    menu_item("player.name", "Display", RUNTIME_MENU_TEXT),
    menu_item("display.edge", "Display", RUNTIME_MENU_TOGGLE),
    menu_item("audio.enabled", "Audio", RUNTIME_MENU_TOGGLE),
    menu_item("system.quit", "System", RUNTIME_MENU_ACTION),
    menu_item("game.order", "Game", RUNTIME_MENU_TOGGLE),
};

// The menu's description holds a pointer to host, so a DrawnMenu must stay where it was built.
// host is declared before menu and is therefore destroyed after it, which keeps the callbacks
// valid while the menu is being destroyed.
struct DrawnMenu {
    FakeMenuHost host;
    MenuPtr menu;
    explicit DrawnMenu(uint32_t layout_flags = 0)
    {
        RuntimeMenuDesc d = host.desc(kItems, std::size(kItems));
        d.layout_flags = layout_flags;
        menu.reset(runtime_menu_create(&d));
        host.values["display.window_scale"] = 3;
        host.texts["player.name"] = "old";
    }
};

TEST(RuntimeMenuDraw, WindowSizesAndPanes)
{
    // Normal windows leave 24 pixels on each side and stop growing at 780 wide: 720 - 48 = 672
    // high, 600 - 48 = 552 wide. A width of 640 still gets two panes, 552 does not. The large
    // layout leaves 27 on each side at 1920 x 1080, giving 1866 x 1026, with a section pane of a
    // fifth, 373.2.
    struct Case {
        const char *name;
        float w, h;
        uint32_t flags;
        float win_w, win_h;
        bool two_panes;
        float sections_w;
    } cases[] = {
        {"1280 x 720", 1280, 720, 0, 780, 672, true, 190},
        {"600 wide", 600, 720, 0, 552, 672, false, 0},
        {"640-wide window", 688, 720, 0, 640, 672, true, 190},
        {"large 1920 x 1080", 1920, 1080, RUNTIME_MENU_LAYOUT_LARGE, 1866, 1026, true, 373.2f},
        {"large, 40 margin", 800, 600, RUNTIME_MENU_LAYOUT_LARGE, 760, 560, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DrawnMenu dm(c.flags);
        ImGuiRig rig(c.w, c.h);
        runtime_menu_open(dm.menu.get());
        rig.frame(dm.menu.get());
        // ImGui takes content sizes from the frame before, so the geometry is read after a second
        // frame.
        rig.frame(dm.menu.get());
        ImGuiWindow *win = rig.window("##vantry-runtime-ui");
        ASSERT_TRUE(win);
        EXPECT_FLOAT_EQ(win->Size.x, c.win_w);
        EXPECT_FLOAT_EQ(win->Size.y, c.win_h);
        EXPECT_FLOAT_EQ(win->Pos.x, std::floor((c.w - c.win_w) * 0.5f));
        EXPECT_FLOAT_EQ(win->Pos.y, std::floor((c.h - c.win_h) * 0.5f));
        ImGuiWindow *sections = rig.window("/##sections");
        EXPECT_EQ(sections != nullptr, c.two_panes);
        EXPECT_EQ(rig.window("/##items") != nullptr, c.two_panes);
        EXPECT_EQ(rig.window("/##content") != nullptr, !c.two_panes);
        EXPECT_TRUE(rig.window("/##footer"));
        if (sections) {
            // The tolerance allows for whole-pixel window sizes: 373.2 may come out as 373.
            EXPECT_NEAR(sections->Size.x, c.sections_w, 0.5f);
        }
    }
}

TEST(RuntimeMenuDraw, LargeLayoutScalesRowsAndFont)
{
    DrawnMenu dm(RUNTIME_MENU_LAYOUT_LARGE);
    RuntimeMenuLayout l;
    ASSERT_TRUE(runtime_menu_layout(dm.menu.get(), 1920, 1080, &l));
    EXPECT_FLOAT_EQ(l.row_height, 92.0f);
    // Spacing grows with the row height relative to the normal 44: 24 * 92 / 44 is about 50.2.
    EXPECT_FLOAT_EQ(l.edge, 24.0f * 92.0f / 44.0f);
    ASSERT_TRUE(runtime_menu_layout(dm.menu.get(), 4000, 3000, &l));
    // The row height has a ceiling: growing in step with the display height, 92 * 3000 / 1080
    // would be about 256.
    EXPECT_FLOAT_EQ(l.row_height, 124.0f);
    EXPECT_FALSE(runtime_menu_layout(dm.menu.get(), 0, 720, &l));

    ImGuiRig rig(1920, 1080);
    runtime_menu_open(dm.menu.get());
    rig.frame(dm.menu.get());
    rig.frame(dm.menu.get());
    ImGuiWindow *win = rig.window("##vantry-runtime-ui");
    ASSERT_TRUE(win);
    // clamp(0.036 x 1080, 34, 48) over the 13-pixel default font.
    EXPECT_NEAR(win->FontWindowScale, 0.036f * 1080.0f / 13.0f, 1e-4);
    // Four category rows of 92 with scaled item spacing between them (each
    // line start truncated to whole pixels).
    ImGuiWindow *sections = rig.window("/##sections");
    ASSERT_TRUE(sections);
    float spacing = 8.0f * 92.0f / 44.0f;
    // 4 * 92 = 368 plus three gaps of about 16.7 gives roughly 418; the tolerance of 4 covers the
    // truncated line starts.
    EXPECT_NEAR(sections->ContentSize.y, 4 * 92.0f + 3 * spacing, 4.0f);
}

TEST(RuntimeMenuDraw, ValueTexts)
{
    const char *const labels[] = {"Low", "High"};
    // Has the same range and step as plain, so the id alone makes 125 read "1.25x" instead of
    // "125".
    RuntimeMenuItem gyro = menu_item("input.gyro_sensitivity", "G", RUNTIME_MENU_RANGE, 0, 300, 5);
    RuntimeMenuItem plain = menu_item("x", "G", RUNTIME_MENU_RANGE, 0, 300, 5);
    RuntimeMenuItem action = menu_item("x", "G", RUNTIME_MENU_ACTION);
    RuntimeMenuItem toggle = menu_item("x", "G", RUNTIME_MENU_TOGGLE);
    // Two labels cover the values 0 and 1; the value 2 has no label and must read "Unavailable"
    // rather than index past the array.
    RuntimeMenuItem choice = menu_item("x", "G", RUNTIME_MENU_CHOICE, 0, 1);
    choice.choice_labels = labels;
    choice.choice_count = 2;
    RuntimeMenuItem text = menu_item("x", "G", RUNTIME_MENU_TEXT);
    struct Case {
        const RuntimeMenuItem *item;
        int32_t value;
        bool unavailable;
        const char *text_value; // null: no text
        const char *shown;
    } cases[] = {
        {&gyro, 125, false, nullptr, "1.25x"},       {&plain, 125, false, nullptr, "125"},
        {&action, 0, true, nullptr, "OPEN"},         {&toggle, 0, true, nullptr, "Unavailable"},
        {&toggle, 1, false, nullptr, "On"},          {&choice, 1, false, nullptr, "High"},
        {&choice, 2, false, nullptr, "Unavailable"}, {&text, 0, true, nullptr, "(not set)"},
        {&text, 0, true, "", "(not set)"},           {&text, 0, true, "Ada", "Ada"},
    };
    for (const Case &c : cases) {
        // Items other than gyro share the id "x", so a new host for each case keeps one case's
        // value, refusal or text out of the next.
        FakeMenuHost host;
        host.values[c.item->id] = c.value;
        if (c.unavailable)
            host.unavailable.insert(c.item->id);
        // A missing entry makes the host's text callback fail, while "" makes it succeed with an
        // empty text; both must show "(not set)".
        if (c.text_value)
            host.texts[c.item->id] = c.text_value;
        RuntimeMenuDesc d = host.desc(c.item, 1);
        MenuPtr m(runtime_menu_create(&d));
        char buf[128];
        runtime_menu_display_value(m.get(), c.item, buf, sizeof buf);
        EXPECT_STREQ(buf, c.shown);
    }
}

TEST(RuntimeMenuDraw, ToastLastsThreeSecondsAtAnyFrameRate)
{
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        DrawnMenu dm;
        ImGuiRig rig(1280, 720);
        rig.io().DeltaTime = 1.0f / (float)fps;
        runtime_menu_open(dm.menu.get());
        runtime_menu_toast(dm.menu.get(), "Hello");
        // Stops one frame short of three seconds, 89 frames at 30 per second or 431 at 144; the
        // toast must still be there and then end with the next frame. The counter starts at 180,
        // so it cannot simply drop by one per drawn frame.
        for (int i = 0; i < 3 * fps - 1; i++)
            rig.frame(dm.menu.get());
        EXPECT_GT(dm.menu->toast_frames, 0u);
        rig.frame(dm.menu.get());
        EXPECT_EQ(dm.menu->toast_frames, 0u);
    }
    // The countdown stops while the menu is closed.
    DrawnMenu dm;
    ImGuiRig rig(1280, 720);
    runtime_menu_toast(dm.menu.get(), "Hello");
    // 200 frames at 1/60 s exceed three seconds, so a countdown running while closed would have
    // reached 0.
    for (int i = 0; i < 200; i++)
        rig.frame(dm.menu.get());
    EXPECT_EQ(dm.menu->toast_frames, 180u);
}

TEST(RuntimeMenuDraw, MouseOnIntegerRow)
{
    DrawnMenu dm;
    RuntimeMenu *m = dm.menu.get();
    ImGuiRig rig(1280, 720);
    // Also opens the menu on that category's page, so no runtime_menu_open is needed.
    runtime_menu_find_category(m, "Display");
    // row_middle counts positions where the cursor equals the wanted row. Starting on row 0 would
    // count the pixels above it as well and shift the middle.
    m->cursor = 2;
    rig.frame(m);
    ImGuiWindow *pane = rig.window("/##items");
    ASSERT_TRUE(pane);
    float row0 = rig.row_middle(m, pane, 0);
    ASSERT_GT(row0, 0.0f);
    // Takes the pointer off the rows and the cursor off row 0, so that the click has a visible
    // effect on the cursor.
    rig.move(m, 1, 1);
    m->cursor = 2;

    // A click on the row only moves the cursor.
    rig.click(m, pane->ContentRegionRect.Min.x + 30.0f, row0);
    EXPECT_EQ(m->cursor, 0u);
    EXPECT_EQ(dm.host.values["display.window_scale"], 3);
    EXPECT_EQ(dm.host.changed, 0);

    // "-" and "+" change it.
    float right = pane->ContentRegionRect.Max.x;
    // From the right edge: 8 of padding, a 38-wide "+", a gap of 6 and a 38-wide "-". Adding or
    // taking half a button, 19, gives the centres: "-" at right - 71 and "+" at right - 27.
    float minus_x = right - 8.0f - 2.0f * 38.0f - 6.0f + 19.0f, plus_x = right - 8.0f - 19.0f;
    rig.click(m, minus_x, row0);
    EXPECT_EQ(dm.host.values["display.window_scale"], 2);
    rig.click(m, plus_x, row0);
    rig.click(m, plus_x, row0);
    EXPECT_EQ(dm.host.values["display.window_scale"], 4);
    // One notification for each accepted step: 3 to 2, back to 3, then to 4. The click on the row
    // itself added none.
    EXPECT_EQ(dm.host.changed, 3);
    EXPECT_STREQ(m->toast, "Saved");
}

TEST(RuntimeMenuDraw, HoverFollowsOnlyAMovingMouse)
{
    DrawnMenu dm;
    RuntimeMenu *m = dm.menu.get();
    ImGuiRig rig(1280, 720);
    runtime_menu_find_category(m, "Display");
    rig.frame(m);
    ImGuiWindow *pane = rig.window("/##items");
    ASSERT_TRUE(pane);
    float row1 = rig.row_middle(m, pane, 1);
    ASSERT_GT(row1, 0.0f);
    rig.move(m, pane->ContentRegionRect.Min.x + 10.0f, row1 + 1.0f);
    EXPECT_EQ(m->cursor, 1u);
    // Keyboard navigation while the pointer rests on row 1.
    runtime_menu_input(m, RUNTIME_MENU_NAV_DOWN, 1, 0);
    rig.frame(m);
    rig.frame(m);
    EXPECT_EQ(m->cursor, 2u);
}

TEST(RuntimeMenuDraw, TextEntryCommitsOnEnterAndCancelsOnEscape)
{
    DrawnMenu dm;
    RuntimeMenu *m = dm.menu.get();
    ImGuiRig rig(1280, 720);
    runtime_menu_find_category(m, "Display");
    rig.frame(m);
    ImGuiWindow *pane = rig.window("/##items");
    ASSERT_TRUE(pane);
    float row1 = rig.row_middle(m, pane, 1);
    ASSERT_GT(row1, 0.0f);
    float x = pane->ContentRegionRect.Min.x + 30.0f;

    rig.click(m, x, row1);
    ASSERT_TRUE(runtime_menu_is_editing(m));
    EXPECT_STREQ(m->edit_buffer, "old");
    // The field asks for keyboard focus when it is drawn and becomes active in a later frame;
    // characters sent before that would be lost.
    rig.frame(m);
    rig.frame(m);
    EXPECT_NE(rig.ctx->ActiveId, 0u); // the field took keyboard focus
    // Typing replaces the text rather than adding to it: the commit below is "abc", not "oldabc".
    for (char c : std::string("abc")) {
        rig.io().AddInputCharacter(c);
        rig.frame(m);
    }
    rig.key(m, ImGuiKey_Enter);
    EXPECT_FALSE(runtime_menu_is_editing(m));
    EXPECT_EQ(dm.host.texts["player.name"], "abc");
    EXPECT_EQ(dm.host.changed, 1);

    rig.click(m, x, row1);
    ASSERT_TRUE(runtime_menu_is_editing(m));
    rig.frame(m);
    rig.frame(m);
    for (char c : std::string("zzz")) {
        rig.io().AddInputCharacter(c);
        rig.frame(m);
    }
    rig.key(m, ImGuiKey_Escape);
    EXPECT_FALSE(runtime_menu_is_editing(m));
    EXPECT_EQ(dm.host.texts["player.name"], "abc");
    // Still the one commit from Enter: Escape must not call set_text at all, not even with the old
    // text.
    EXPECT_EQ(dm.host.text_commits.size(), 1u);
    EXPECT_EQ(dm.host.changed, 1);
}

TEST(RuntimeMenuDraw, OnePaneClickOpensCategory)
{
    DrawnMenu dm;
    RuntimeMenu *m = dm.menu.get();
    // A 600-pixel display leaves a 552-pixel window, which is too narrow for two panes.
    ImGuiRig rig(600, 720);
    runtime_menu_open(m);
    rig.frame(m);
    ImGuiWindow *pane = rig.window("/##content");
    ASSERT_TRUE(pane);
    float x = pane->ContentRegionRect.Min.x + 10.0f;
    float found = -1.0f;
    // Moves down in steps of 4 until hovering selects category 2. That position is at most 4
    // pixels into the row, so 8 more keep the later click away from the edge.
    for (float y = pane->InnerRect.Min.y; y < pane->InnerRect.Max.y && found < 0.0f; y += 4.0f) {
        rig.move(m, x, y);
        if (m->category == 2)
            found = y + 8.0f;
    }
    ASSERT_GT(found, 0.0f);
    EXPECT_EQ(m->in_category, 0u); // hover selects, the page stays closed
    rig.click(m, x, found);
    EXPECT_EQ(m->category, 2u);
    EXPECT_EQ(m->in_category, 1u);
    // "< Back" at the top of the page returns to the category list.
    rig.frame(m);
    rig.click(m, pane->ContentRegionRect.Min.x + 15.0f, pane->ContentRegionRect.Min.y + 6.0f);
    EXPECT_EQ(m->in_category, 0u);
    EXPECT_TRUE(runtime_menu_is_open(m));
}

// A label wraps short of its value and a help text inside its row; the
// row grows by the extra lines, so nothing runs past the pane's edge or
// into the value.
TEST(RuntimeMenuDraw, LongLabelsAndHelpTextsWrapInsideTheRow)
{
    struct Case {
        const char *name;
        uint32_t kind;
        std::string label, help;
        int extra_lines;
    } cases[] = {
        {"short", RUNTIME_MENU_ACTION, "Save-state menu", "Open the slots.", 0},
        {"long help", RUNTIME_MENU_TOGGLE, "VSync",
         "Wait for the display's refresh before showing each picture: no tearing, a little more latency, and the "
         "game runs at the display's rate when it differs from the console's by a small amount.",
         1},
        {"long action label", RUNTIME_MENU_ACTION,
         "Save-state menu: F7 / BACK+LEFTSTICK, or the slot browser's own button on the pad", "Open the slots.", 1},
    };
    // The first case must be the short one: its content height becomes the base against which the
    // longer texts are measured.
    float base = -1.0f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMenuHost host;
        RuntimeMenuItem item = menu_item("x", "G", c.kind);
        // The item borrows the strings from cases, which outlive the menu. item itself is declared
        // before m, so it is destroyed after it.
        item.label = c.label.c_str();
        item.help = c.help.c_str();
        RuntimeMenuDesc d = host.desc(&item, 1);
        MenuPtr m(runtime_menu_create(&d));
        ImGuiRig rig(1280, 720);
        runtime_menu_open(m.get());
        rig.frame(m.get());
        rig.frame(m.get());
        ImGuiWindow *pane = rig.window("/##items");
        ASSERT_TRUE(pane);
        const float line = ImGui::GetTextLineHeight();
        if (base < 0.0f)
            base = pane->ContentSize.y;
        // A lower bound only, since wrapping may take more lines than listed; the half pixel
        // absorbs rounding.
        EXPECT_GE(pane->ContentSize.y - base, c.extra_lines * line - 0.5f);
        if (!c.extra_lines) {
            EXPECT_FLOAT_EQ(pane->ContentSize.y, base);
        }
    }
}

TEST(RuntimeMenuDraw, ResumeButtonCloses)
{
    DrawnMenu dm;
    RuntimeMenu *m = dm.menu.get();
    ImGuiRig rig(1280, 720);
    runtime_menu_open(m);
    rig.frame(m);
    ImGuiWindow *win = rig.window("##vantry-runtime-ui");
    ImGuiWindow *footer = rig.window("/##footer");
    ASSERT_TRUE(win && footer);
    // The button ends the footer's line at the window's right.
    rig.click(m, win->ContentRegionRect.Max.x - 10.0f, footer->Pos.y + footer->Size.y * 0.5f);
    EXPECT_FALSE(runtime_menu_is_open(m));
    // Exactly one open and one close event, so the button must not report the closing twice.
    EXPECT_EQ(dm.host.open_events, (std::vector<int>{1, 0}));
}

TEST(RuntimeMenuDraw, ClosedMenuDrawsOnlyTheNotice)
{
    DrawnMenu dm;
    RuntimeMenu *m = dm.menu.get();
    ImGuiRig rig(1280, 720);
    runtime_menu_set_notice(m, "Disk", "Side A inserted");
    rig.frame(m);
    EXPECT_EQ(rig.active_windows(), "##vantry-runtime-ui-toast");
    // No vertices in the background list means no backdrop is drawn behind a notice alone.
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
    ImGuiWindow *notice = rig.window("##vantry-runtime-ui-toast");
    // An auto-sized window learns its size from its first frame, so centring is checked after
    // another. The pointer stays valid because the context keeps its windows between frames.
    rig.frame(m);
    EXPECT_FLOAT_EQ(notice->Pos.y, 24.0f);
    EXPECT_NEAR(notice->Pos.x + notice->Size.x * 0.5f, 640.0f, 1.0f);

    runtime_menu_set_notice(m, "", "");
    rig.frame(m);
    EXPECT_EQ(rig.active_windows(), "");

    // Open: backdrop, menu and notice.
    runtime_menu_set_notice(m, "Disk", nullptr);
    runtime_menu_open(m);
    rig.frame(m);
    EXPECT_TRUE(rig.window("##vantry-runtime-ui-toast"));
    EXPECT_GT(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
    // The top byte of an ImGui colour is its alpha, so this reads the backdrop's opacity, 150 of
    // 255.
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer[0].col >> 24, 150u);
}

TEST(RuntimeMenuDraw, NothingWithoutContextOrDisplay)
{
    DrawnMenu dm;
    RuntimeMenu *m = dm.menu.get();
    runtime_menu_open(m);
    runtime_menu_set_notice(m, "Notice", "");
    ImGuiContext *saved = ImGui::GetCurrentContext();
    // With no current context, almost any ImGui call would dereference null, so both draw
    // functions must return before making one.
    ImGui::SetCurrentContext(nullptr);
    draw_runtime_menu(m);
    draw_runtime_sections(m, nullptr, 0);
    ImGui::SetCurrentContext(saved);

    ImGuiRig rig(0, 720);
    rig.frame(m);
    EXPECT_EQ(rig.active_windows(), "");
    // A null menu is passed through a whole frame, which must still begin and end normally.
    rig.frame(nullptr);
}

TEST(RuntimeMenuTheme, PaletteByCode)
{
    // The cases show that letter case is ignored and that a longer code matches by its beginning:
    // "NESX" gets the palette of "nes", "GBx" that of "gb". "gba" and "GBC" have palettes of their
    // own, so they must be matched before the shorter "gb". "NEX" and "N65" match nothing and get
    // the same colours as null and "".
    struct Case {
        const char *code;
        uint32_t panel, accent; // 0xRRGGBB, channels cut from x 255
    } cases[] = {
        {"nes", 0x181B1E, 0xE43127},     {"NES", 0x181B1E, 0xE43127}, {"NESX", 0x181B1E, 0xE43127},
        {"NEX", 0x131A28, 0x9A5CFF},     {"N65", 0x131A28, 0x9A5CFF}, {"n64", 0x181A1D, 0x3473DF},
        {"ps2", 0x121725, 0x2D7CFF},     {"PSX", 0x121725, 0x2D7CFF}, {"gba", 0x17152A, 0x766CF0},
        {"GBC", 0x1A121D, 0x9A5CFF},     {"gb", 0x141A0F, 0x9A5CFF},  {"GBx", 0x141A0F, 0x9A5CFF},
        {"genesis", 0x111725, 0x16A1E6}, {"nds", 0x13151A, 0x5392EC}, {nullptr, 0x131A28, 0x9A5CFF},
        {"", 0x131A28, 0x9A5CFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code ? c.code : "(null)");
        RuntimeMenuTheme t;
        runtime_theme_for_system(&t, c.code);
        EXPECT_EQ(runtime_theme_rgb(t.panel_bg), c.panel);
        EXPECT_EQ(runtime_theme_rgb(t.accent), c.accent);
        EXPECT_EQ(t.accent.a, 1.0f);
        EXPECT_EQ(t.row_height, 44.0f);
    }
    RuntimeMenuTheme nes;
    runtime_theme_for_system(&nes, "nes");
    EXPECT_EQ(runtime_theme_rgb(nes.border), 0x33373Cu);
    EXPECT_EQ(runtime_theme_rgb(nes.row_selected), 0x2C2F36u);
    EXPECT_EQ(runtime_theme_rgb(nes.text), 0xEBEBEDu);
    EXPECT_EQ(runtime_theme_rgb(nes.text_dim), 0x898E95u);
}

} // namespace
