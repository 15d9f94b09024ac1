// Runtime menu model: pages from group paths, stepping values, confirm-twice,
// navigation limits and the standard-items builder.
#include <gtest/gtest.h>

#include "runtime_menu.h"
#include "runtime_menu_fake_host.h"

#include <cstring>
#include <string>

namespace
{

// Menus are released through runtime_menu_destroy, not delete, also when a failed ASSERT leaves a
// test early. Destroying an open menu calls back into the host, so each test declares its
// FakeMenuHost before the MenuPtr: locals are destroyed in reverse order, and the host is still
// alive when the menu goes.
struct MenuDeleter {
    void operator()(RuntimeMenu *m) const
    {
        runtime_menu_destroy(m);
    }
};
using MenuPtr = std::unique_ptr<RuntimeMenu, MenuDeleter>;

// The rows of the current page: "id" for an item row, "[Name]" for a sub-page row.
std::string page_rows(const RuntimeMenu *m)
{
    std::string out;
    // Walks the rows by index and never touches the cursor, so a test can call it without
    // disturbing navigation.
    for (uint64_t r = 0; r < runtime_menu_page_count(m); r++) {
        char name[64];
        // A null return marks a sub-page row, and only then is the text in name used. The page
        // names this helper prints are short, so 64 bytes are enough.
        const RuntimeMenuItem *it = runtime_menu_page_item(m, r, name, sizeof name);
        if (!out.empty())
            out += " ";
        out += it ? std::string(it->id) : "[" + std::string(name) + "]";
    }
    return out;
}

// Joins the category names with commas in the order the menu stores them. It reads the struct
// directly, so the result does not depend on the page being shown.
std::string categories(const RuntimeMenu *m)
{
    std::string out;
    for (uint64_t c = 0; c < m->category_count; c++)
        out += (c ? "," : "") + std::string(m->categories[c]);
    return out;
}

// Enters the sub-page rows named in turn ("A/B" enters A then B).
bool enter_path(RuntimeMenu *m, const std::string &path)
{
    // An empty path skips the loop and returns true, which leaves the menu on the category's top
    // page. On failure the menu stays on the deepest page reached; nothing is undone.
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        // For "Advanced/Deep" the first slash is at 8, so name is "Advanced" and start becomes 9.
        // The second search finds no slash, name is "Deep", and start becomes 13, the length of
        // the path, which ends the loop.
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        bool found = false;
        // The !found test has to stop the scan as soon as a sub-page is entered, because from then
        // on the row numbers refer to the new page. The outer loop starts again at row 0 with a
        // fresh count.
        for (uint64_t r = 0; r < runtime_menu_page_count(m) && !found; r++) {
            char n[200];
            if (!runtime_menu_page_item(m, r, n, sizeof n) && name == n)
                found = runtime_menu_enter_submenu(m, r);
        }
        if (!found)
            return false;
        start = slash == std::string::npos ? path.size() : slash + 1;
    }
    return true;
}

TEST(RuntimeMenuModel, PagesFromGroupPaths)
{
    // The well-formed groups are mixed with malformed ones. Paths with a leading, doubled or
    // trailing slash appear on no page, and "/Hidden" creates no category either. A null and an
    // empty group both land in "Settings". Categories follow first appearance, which gives
    // Display, Settings, Audio.
    const RuntimeMenuItem items[] = {
        menu_item("a", "Display", RUNTIME_MENU_TOGGLE),
        menu_item("lead-slash", "/Display", RUNTIME_MENU_TOGGLE),
        menu_item("adv1", "Display/Advanced", RUNTIME_MENU_TOGGLE),
        menu_item("b", "Display", RUNTIME_MENU_TOGGLE),
        menu_item("double-slash", "Display//Advanced", RUNTIME_MENU_TOGGLE),
        menu_item("adv2", "Display/Advanced", RUNTIME_MENU_TOGGLE),
        menu_item("end-slash", "Display/", RUNTIME_MENU_TOGGLE),
        menu_item("null-group", nullptr, RUNTIME_MENU_TOGGLE),
        menu_item("empty-group", "", RUNTIME_MENU_TOGGLE),
        menu_item("deep", "Display/Advanced/Deep", RUNTIME_MENU_TOGGLE),
        menu_item("vol", "Audio", RUNTIME_MENU_TOGGLE),
        menu_item("zoom", "Display/Zoom", RUNTIME_MENU_TOGGLE),
        menu_item("only-bad", "/Hidden", RUNTIME_MENU_TOGGLE),
    };
    FakeMenuHost host;
    RuntimeMenuDesc d = host.desc(items, std::size(items));
    MenuPtr m(runtime_menu_create(&d));
    ASSERT_TRUE(m);
    EXPECT_EQ(categories(m.get()), "Display,Settings,Audio");

    // A sub-page row stands where its first item appears: "adv1" comes between "a" and "b", so
    // [Advanced] does too, and "adv2" adds no second row. The crumb column joins the category and
    // the path steps with " > ".
    struct Case {
        const char *category;
        const char *path;
        const char *rows;
        const char *crumb;
    } cases[] = {
        {"Display", "", "a [Advanced] b [Zoom]", "Display"},
        {"Display", "Advanced", "adv1 adv2 [Deep]", "Display > Advanced"},
        {"Display", "Advanced/Deep", "deep", "Display > Advanced > Deep"},
        {"Settings", "", "null-group empty-group", "Settings"},
        {"Audio", "", "vol", "Audio"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.category) + "/" + c.path);
        // Finding the category also returns to its top page, so each case starts from a known
        // place although all of them share one menu.
        ASSERT_TRUE(runtime_menu_find_category(m.get(), c.category));
        ASSERT_TRUE(enter_path(m.get(), c.path));
        EXPECT_EQ(page_rows(m.get()), c.rows);
        char crumb[128];
        runtime_menu_breadcrumb(m.get(), crumb, sizeof crumb);
        EXPECT_STREQ(crumb, c.crumb);
    }
    // Exact-group lookups: an absent name matches items without a group.
    EXPECT_EQ(runtime_menu_category_item_count(m.get(), nullptr), 2u);
    // The group string is compared as a whole. Only "a" and "b" count here; items under
    // "Display/..." and the malformed "/Display" and "Display/" do not.
    EXPECT_EQ(runtime_menu_category_item_count(m.get(), "Display"), 2u);
    EXPECT_STREQ(runtime_menu_category_item(m.get(), "Display", 1)->id, "b");
    EXPECT_EQ(runtime_menu_category_item(m.get(), "Display", 2), nullptr);
    // "Settings" is only the page name given to items without a group. No item carries that string
    // itself, so the exact lookup finds nothing.
    EXPECT_EQ(runtime_menu_category_item_count(m.get(), "Settings"), 0u);

    // The breadcrumb stops while fewer than 5 bytes remain.
    runtime_menu_find_category(m.get(), "Display");
    enter_path(m.get(), "Advanced/Deep");
    // With 12 bytes, "Display" leaves 5, so the separator is still written; then 2 remain and the
    // text stops before "Advanced". With a size of 5, one letter leaves 4 and the text stops at
    // "D".
    char small[12];
    runtime_menu_breadcrumb(m.get(), small, sizeof small);
    EXPECT_STREQ(small, "Display > ");
    runtime_menu_breadcrumb(m.get(), small, 5);
    EXPECT_STREQ(small, "D");

    // Rows for custom renderers.
    runtime_menu_find_category(m.get(), "Display");
    RuntimeMenuRow row;
    // Row 1 is the [Advanced] sub-page. It has a label and counts as enabled, but its item is
    // null, so a renderer must test item before using it.
    ASSERT_TRUE(runtime_menu_row(m.get(), 1, &row));
    EXPECT_EQ(row.item, nullptr);
    EXPECT_STREQ(row.label, "Advanced");
    EXPECT_EQ(row.enabled, 1);
    // The value is changed after the menu was created. The row still shows "On", because values
    // are fetched from the host when a row is built.
    host.values["a"] = 1;
    ASSERT_TRUE(runtime_menu_row(m.get(), 0, &row));
    EXPECT_STREQ(row.value, "On");
    // The Display page has four rows, 0 to 3, so row 4 is the first one past the end.
    EXPECT_FALSE(runtime_menu_row(m.get(), 4, &row));
    // After the reset the rows are the category list again, so row 2 is the third category instead
    // of the item "b".
    runtime_menu_reset_navigation(m.get());
    ASSERT_TRUE(runtime_menu_row(m.get(), 2, &row));
    EXPECT_STREQ(row.label, "Audio");
}

// Values and labels are paired by position, and the order is deliberately not numeric: -1 is at
// index 0, 1 at index 1 and 0 at index 2. This lets the cases tell stepping through the list from
// adding one to the value.
const int32_t kTriValues[] = {-1, 1, 0};
const char *const kTriLabels[] = {"Default", "On", "Off"};
const char *const kThree[] = {"Zero", "One", "Two"};

// One input applied to one item with a known start value. Each case gets its own host and menu.
struct StepCase {
    const char *name;
    RuntimeMenuItem item;
    int32_t start;
    // The cases use 4 for left, 5 for right and 6 for accept.
    int code; // navigation code
    // Nonzero marks the input as an auto-repeat of a held key rather than a fresh press.
    int repeat;
    int32_t expect;
    bool stored; // "Saved" shown and changed called
};

// Builds a choice item in one of three forms. With values, the labels and values are parallel
// arrays; with labels only, a value counts from min; with neither, the bare range min to max is
// stepped. Only the pointers are stored here, so the arrays must outlive the item.
RuntimeMenuItem choice(int32_t min, int32_t max, const char *const *labels, uint64_t count, const int32_t *values)
{
    RuntimeMenuItem it = menu_item("x", "G", RUNTIME_MENU_CHOICE, min, max);
    it.choice_labels = labels;
    it.choice_count = count;
    it.choice_values = values;
    return it;
}

// Choices wrap and ranges clamp. In the tri-state list, 0 is at index 2, so right wraps to index
// 0, value -1. The unknown value 7 counts as index 0: right gives index 1, value 1, and left wraps
// to index 2, value 0. For the bare range, -5 plus 1 is still below 0 and wraps to the maximum 2.
// For integers, 98 + 5 clamps to 100, and INT32_MAX - 3 + 10 must clamp without overflowing.
const StepCase kSteps[] = {
    {"values: right from 0 gives -1", choice(-1, 1, kTriLabels, 3, kTriValues), 0, 5, 0, -1, true},
    {"values: left from 0 gives 1", choice(-1, 1, kTriLabels, 3, kTriValues), 0, 4, 0, 1, true},
    {"values: accept counts as right", choice(-1, 1, kTriLabels, 3, kTriValues), 0, 6, 0, -1, true},
    {"values: unknown value steps right from index 0", choice(-1, 1, kTriLabels, 3, kTriValues), 7, 5, 0, 1, true},
    {"values: unknown value steps left from index 0", choice(-1, 1, kTriLabels, 3, kTriValues), 7, 4, 0, 0, true},
    {"values: repeats step on", choice(-1, 1, kTriLabels, 3, kTriValues), 1, 5, 1, 0, true},
    {"labels: right wraps to min", choice(0, 2, kThree, 3, nullptr), 2, 5, 0, 0, true},
    {"labels: left wraps to max", choice(0, 2, kThree, 3, nullptr), 0, 4, 0, 2, true},
    {"range only: right wraps", choice(-1, 1, nullptr, 0, nullptr), 1, 5, 0, -1, true},
    {"range only: out-of-range value", choice(0, 2, nullptr, 0, nullptr), -5, 5, 0, 2, true},
    {"empty range: nothing", choice(3, 2, nullptr, 0, nullptr), 3, 5, 0, 3, false},
    {"toggle: right", menu_item("x", "G", RUNTIME_MENU_TOGGLE), 0, 5, 0, 1, true},
    {"toggle: left toggles too", menu_item("x", "G", RUNTIME_MENU_TOGGLE), 1, 4, 0, 0, true},
    {"toggle: accept", menu_item("x", "G", RUNTIME_MENU_TOGGLE), 0, 6, 0, 1, true},
    {"toggle: repeat ignored", menu_item("x", "G", RUNTIME_MENU_TOGGLE), 0, 5, 1, 0, false},
    {"integer: clamp at the top", menu_item("x", "G", RUNTIME_MENU_RANGE, 1, 8, 1), 8, 5, 0, 8, false},
    {"integer: left", menu_item("x", "G", RUNTIME_MENU_RANGE, 1, 8, 1), 8, 4, 0, 7, true},
    {"integer: repeat keeps stepping", menu_item("x", "G", RUNTIME_MENU_RANGE, 1, 8, 1), 3, 5, 1, 4, true},
    {"integer: step 5 clamps to 100", menu_item("x", "G", RUNTIME_MENU_RANGE, 0, 100, 5), 98, 5, 0, 100, true},
    {"integer: step 0 counts as 1", menu_item("x", "G", RUNTIME_MENU_RANGE, 0, 10, 0), 4, 4, 0, 3, true},
    {"integer: accept steps up", menu_item("x", "G", RUNTIME_MENU_RANGE, 0, 10, 2), 4, 6, 0, 6, true},
    {"integer: no overflow at INT32_MAX", menu_item("x", "G", RUNTIME_MENU_RANGE, 0, INT32_MAX, 10), INT32_MAX - 3, 5,
     0, INT32_MAX, true},
};

TEST(RuntimeMenuModel, ChangingValues)
{
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(c.name);
        FakeMenuHost host;
        host.values["x"] = c.start;
        RuntimeMenuDesc d = host.desc(&c.item, 1);
        MenuPtr m(runtime_menu_create(&d));
        ASSERT_TRUE(m);
        // A closed menu ignores accept and the arrow codes, so it has to be opened before the
        // inputs below can have an effect.
        runtime_menu_open(m.get());
        runtime_menu_input(m.get(), RUNTIME_MENU_NAV_ACCEPT, 1, 0); // enter the category
        // Without this check a failed entry would send the next input to the category list and the
        // value comparison would say little about stepping.
        ASSERT_EQ(m->in_category, 1u);
        runtime_menu_input(m.get(), c.code, 1, c.repeat);
        EXPECT_EQ(host.values["x"], c.expect);
        // A step that ends on the old value, such as right at the top of 1 to 8, is not reported
        // as a change and shows no "Saved".
        EXPECT_EQ(host.changed, c.stored ? 1 : 0);
        EXPECT_STREQ(m->toast, c.stored ? "Saved" : "");
        // The "Saved" toast lasts 90 frames, half of the 180 used for confirmations and for
        // runtime_menu_toast.
        EXPECT_EQ(m->toast_frames, c.stored ? 90u : 0u);
    }
}

TEST(RuntimeMenuModel, ChangesBlocked)
{
    // The start value 5 lies well inside 0 to 10, so an unblocked right step would store 6. An
    // unchanged 5 can therefore not come from clamping.
    RuntimeMenuItem item = menu_item("x", "G", RUNTIME_MENU_RANGE, 0, 10, 1);
    // Each case sets exactly one flag, so every way of blocking a change is checked on its own.
    struct Case {
        const char *name;
        bool disabled, unavailable, refuse, no_set;
    } cases[] = {
        {"disabled row", true, false, false, false},
        {"get_value fails", false, true, false, false},
        {"set_value refuses", false, false, true, false},
        {"no set_value", false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMenuHost host;
        host.values["x"] = 5;
        if (c.disabled)
            host.disabled.insert("x");
        if (c.unavailable)
            host.unavailable.insert("x");
        host.refuse_set = c.refuse;
        RuntimeMenuDesc d = host.desc(&item, 1);
        // The callback is removed from the descriptor before the menu is created, so this menu
        // never had a way to store a value.
        if (c.no_set)
            d.set_value = nullptr;
        MenuPtr m(runtime_menu_create(&d));
        runtime_menu_find_category(m.get(), "G");
        runtime_menu_input(m.get(), RUNTIME_MENU_NAV_RIGHT, 1, 0);
        EXPECT_EQ(host.values["x"], 5);
        EXPECT_EQ(host.changed, 0);
        EXPECT_EQ(m->toast_frames, 0u);
    }
}

// Standard items with both confirmable actions and a plain one.
struct ConfirmMenu {
    // The host must stay declared before the menu. Members are destroyed in reverse order, so the
    // menu goes first and can still reach the host its descriptor refers to.
    FakeMenuHost host;
    MenuPtr m;
    ConfirmMenu()
    {
        RuntimeMenuDesc d = host.desc(nullptr, 0);
        d.standard_mask = (1ull << 12) | (1ull << 17) | (1ull << 18); // resume, launcher, quit
        m.reset(runtime_menu_standard_items(&d));
        // Selecting the category puts the menu on the System page and ready for input, so no
        // separate open call is needed before press.
        runtime_menu_find_category(m.get(), "System");
    }
    // Moves the cursor straight to the row with this id and sends one fresh accept. Writing the
    // cursor avoids navigation inputs between two presses, so only the accepts can affect a
    // pending confirmation. The id must be on the current page; otherwise the accept goes to
    // whatever row the cursor was on.
    void press(const char *id)
    {
        for (uint64_t r = 0; r < runtime_menu_page_count(m.get()); r++) {
            // The name is not needed, so a null buffer of size 0 is passed. Sub-page rows return
            // null, hence the check before strcmp.
            const RuntimeMenuItem *it = runtime_menu_page_item(m.get(), r, nullptr, 0);
            if (it && !strcmp(it->id, id))
                m->cursor = r;
        }
        runtime_menu_input(m.get(), RUNTIME_MENU_NAV_ACCEPT, 1, 0);
    }
};

TEST(RuntimeMenuModel, ConfirmTwice)
{
    {
        SCOPED_TRACE("second press within the toast acts");
        ConfirmMenu c;
        c.press("system.quit");
        // The first press only arms the action: the host hears nothing and the toast asks for a
        // second press. The second press calls the host once and clears confirm_item, so a third
        // press would have to arm again.
        EXPECT_TRUE(c.host.activated.empty());
        EXPECT_STREQ(c.m->toast, "Press again to quit");
        EXPECT_EQ(c.m->toast_frames, 180u);
        c.press("system.quit");
        EXPECT_EQ(c.host.activated, std::vector<std::string>{"system.quit"});
        EXPECT_STREQ(c.m->toast, "Done");
        EXPECT_EQ(c.m->confirm_item, nullptr);
    }
    {
        SCOPED_TRACE("another confirmable item in between re-arms");
        ConfirmMenu c;
        c.press("system.quit");
        // Only one item can be armed at a time. This press arms the launcher in place of quit, so
        // quit needs two further presses before the host is called.
        c.press("system.return_to_launcher");
        EXPECT_STREQ(c.m->toast, "Press again for the launcher");
        c.press("system.quit");
        EXPECT_TRUE(c.host.activated.empty());
        EXPECT_STREQ(c.m->toast, "Press again to quit");
        c.press("system.quit");
        EXPECT_EQ(c.host.activated, std::vector<std::string>{"system.quit"});
    }
    {
        SCOPED_TRACE("a plain action in between drops the confirmation");
        ConfirmMenu c;
        c.press("system.quit");
        // Resume needs no confirmation and acts at once. It also disarms quit, so the third press
        // only arms quit again and the host has seen nothing but resume.
        c.press("system.resume");
        c.press("system.quit");
        EXPECT_EQ(c.host.activated, std::vector<std::string>{"system.resume"});
    }
    {
        SCOPED_TRACE("the toast ran out");
        ConfirmMenu c;
        c.press("system.quit");
        // Sets the counter to its end state instead of running 180 frames. A confirmation is valid
        // only while its toast is showing.
        c.m->toast_frames = 0;
        c.press("system.quit");
        EXPECT_TRUE(c.host.activated.empty());
    }
    {
        SCOPED_TRACE("closing drops the confirmation and its toast");
        ConfirmMenu c;
        c.press("system.quit");
        runtime_menu_close(c.m.get());
        EXPECT_EQ(c.m->toast_frames, 0u);
        EXPECT_STREQ(c.m->toast, "");
        // Closing left the System page, and press looks for its id among the rows of the current
        // page, so the category has to be selected again first.
        runtime_menu_find_category(c.m.get(), "System");
        c.press("system.quit");
        EXPECT_TRUE(c.host.activated.empty());
    }
    {
        SCOPED_TRACE("a failed action shows no toast");
        ConfirmMenu c;
        // The host still records the call, but its 0 result means the action failed, so no "Done"
        // toast appears.
        c.host.activate_result = 0;
        c.press("system.resume");
        EXPECT_EQ(c.host.activated.size(), 1u);
        EXPECT_EQ(c.m->toast_frames, 0u);
    }
}

TEST(RuntimeMenuModel, Navigation)
{
    // Two categories, One and Two. The item in "One/Sub" comes last, so page One has rows a, b and
    // c at 0 to 2 and the sub-page at row 3.
    RuntimeMenuItem items[] = {
        menu_item("a", "One", RUNTIME_MENU_TOGGLE),     menu_item("b", "One", RUNTIME_MENU_TOGGLE),
        menu_item("c", "One", RUNTIME_MENU_TOGGLE),     menu_item("d", "Two", RUNTIME_MENU_TOGGLE),
        menu_item("e", "One/Sub", RUNTIME_MENU_TOGGLE),
    };
    FakeMenuHost host;
    RuntimeMenuDesc d = host.desc(items, std::size(items));
    MenuPtr m(runtime_menu_create(&d));
    RuntimeMenu *menu = m.get();

    // Closed: only a fresh menu press opens.
    EXPECT_EQ(runtime_menu_input(menu, RUNTIME_MENU_NAV_DOWN, 1, 0), 0);
    // A repeated menu press, a release and code 7 are all turned down while the menu is closed.
    // The 0 result tells the caller that the menu did not use the input.
    EXPECT_EQ(runtime_menu_input(menu, RUNTIME_MENU_NAV_MENU, 1, 1), 0);
    EXPECT_EQ(runtime_menu_input(menu, RUNTIME_MENU_NAV_MENU, 0, 0), 0);
    EXPECT_EQ(runtime_menu_input(menu, 7, 1, 0), 0);
    EXPECT_FALSE(runtime_menu_is_open(menu));
    EXPECT_EQ(runtime_menu_input(menu, RUNTIME_MENU_NAV_MENU, 1, 0), 1);
    EXPECT_TRUE(runtime_menu_is_open(menu));
    // The host is told about each change of state: 1 for opened, 0 for closed.
    EXPECT_EQ(host.open_events, std::vector<int>{1});

    // Category list wraps.
    runtime_menu_input(menu, RUNTIME_MENU_NAV_UP, 1, 0);
    // With two categories, up from row 0 wraps to row 1, and the next down wraps back to 0.
    EXPECT_EQ(runtime_menu_cursor(menu), 1u);
    runtime_menu_input(menu, RUNTIME_MENU_NAV_DOWN, 1, 0);
    EXPECT_EQ(runtime_menu_cursor(menu), 0u);
    // The visible count follows what is on screen: 2 categories now, and the 4 rows of the page
    // once a category is entered.
    EXPECT_EQ(runtime_menu_visible_count(menu), 2u);

    // A repeated accept does not enter a category.
    runtime_menu_input(menu, RUNTIME_MENU_NAV_ACCEPT, 1, 1);
    EXPECT_EQ(menu->in_category, 0u);
    runtime_menu_input(menu, RUNTIME_MENU_NAV_ACCEPT, 1, 0);
    EXPECT_EQ(menu->in_category, 1u);
    EXPECT_EQ(runtime_menu_visible_count(menu), 4u); // a b c [Sub]

    // Into the sub-page from row 3 and back: the cursor comes back.
    runtime_menu_input(menu, RUNTIME_MENU_NAV_UP, 1, 0);
    // One step up from row 0 wraps to the last of the four rows, which is the sub-page.
    EXPECT_EQ(runtime_menu_cursor(menu), 3u);
    runtime_menu_input(menu, RUNTIME_MENU_NAV_ACCEPT, 1, 0);
    // The path holds only the part below the category, so it is "Sub" and not "One/Sub". The
    // sub-page opens with the cursor at row 0.
    EXPECT_STREQ(menu->path, "Sub");
    EXPECT_EQ(menu->depth, 1u);
    EXPECT_EQ(runtime_menu_cursor(menu), 0u);
    runtime_menu_input(menu, RUNTIME_MENU_NAV_BACK, 1, 1); // repeats ignored
    EXPECT_STREQ(menu->path, "Sub");
    runtime_menu_input(menu, RUNTIME_MENU_NAV_BACK, 1, 0);
    EXPECT_STREQ(menu->path, "");
    EXPECT_EQ(runtime_menu_cursor(menu), 3u);

    // Back from the page top, then back from the list closes.
    runtime_menu_input(menu, RUNTIME_MENU_NAV_BACK, 1, 0);
    // Each back leaves one level: sub-page, category page, category list, and only from the list
    // does it close the menu.
    EXPECT_EQ(menu->in_category, 0u);
    EXPECT_TRUE(runtime_menu_is_open(menu));
    runtime_menu_input(menu, RUNTIME_MENU_NAV_BACK, 1, 0);
    EXPECT_FALSE(runtime_menu_is_open(menu));
    EXPECT_EQ(host.open_events, (std::vector<int>{1, 0}));

    // Selection survives closing; opening starts at the category list.
    runtime_menu_find_category(menu, "Two");
    runtime_menu_close(menu);
    runtime_menu_open(menu);
    EXPECT_EQ(menu->in_category, 0u);
    EXPECT_EQ(runtime_menu_cursor(menu), 1u);
    EXPECT_FALSE(runtime_menu_find_category(menu, "Three"));
    // Valid indexes are 0 and 1. Neither this failed selection nor the failed name lookup before
    // it moves the cursor.
    EXPECT_FALSE(runtime_menu_select_category(menu, 2));
    EXPECT_EQ(runtime_menu_cursor(menu), 1u);

    // Destroying an open menu tells the host it closed.
    host.open_events.clear();
    m.reset();
    EXPECT_EQ(host.open_events, std::vector<int>{0});
}

TEST(RuntimeMenuModel, SkipDisabledRows)
{
    RuntimeMenuItem items[] = {
        menu_item("a", "G", RUNTIME_MENU_TOGGLE),
        menu_item("b", "G", RUNTIME_MENU_TOGGLE),
        menu_item("c", "G", RUNTIME_MENU_TOGGLE),
    };
    FakeMenuHost host;
    host.disabled = {"a", "c"};
    RuntimeMenuDesc d = host.desc(items, std::size(items));
    // The flag is part of the descriptor, so it has to be set before the menu is created.
    d.nav_flags = RUNTIME_MENU_NAV_SKIP_DISABLED;
    MenuPtr m(runtime_menu_create(&d));
    runtime_menu_find_category(m.get(), "G");
    EXPECT_EQ(runtime_menu_cursor(m.get()), 1u); // placed past the disabled first row
    runtime_menu_input(m.get(), RUNTIME_MENU_NAV_DOWN, 1, 0);
    EXPECT_EQ(runtime_menu_cursor(m.get()), 1u); // every other row disabled: unchanged
    // The host is asked about enabled rows while navigating, so changing this set takes effect at
    // once, without rebuilding the menu. Selecting the category again makes the menu place its
    // cursor anew.
    host.disabled = {"a", "b", "c"};
    runtime_menu_select_category(m.get(), 0);
    EXPECT_EQ(runtime_menu_cursor(m.get()), 0u); // none qualifies: row 0
    host.disabled = {"b"};
    runtime_menu_input(m.get(), RUNTIME_MENU_NAV_DOWN, 1, 0);
    // Down from row 0 passes over the disabled row 1 to row 2; the next down wraps to row 0.
    EXPECT_EQ(runtime_menu_cursor(m.get()), 2u);
    runtime_menu_input(m.get(), RUNTIME_MENU_NAV_DOWN, 1, 0);
    EXPECT_EQ(runtime_menu_cursor(m.get()), 0u);
}

TEST(RuntimeMenuModel, SubPageLimits)
{
    // Nine nested sub-pages; the ninth is refused.
    RuntimeMenuItem nested = menu_item("n", "C/1/2/3/4/5/6/7/8/9", RUNTIME_MENU_TOGGLE);
    // A 191-character name fits, a 192-character one does not.
    std::string fits(191, 'f'), too_long(192, 'x');
    // The items are built from c_str pointers, so these strings must stay alive and unchanged
    // while the menus use them. In g3 each name is short enough by itself; only the joined path is
    // too long.
    std::string g1 = "C/" + fits, g2 = "C/" + too_long;
    std::string g3 = "C/" + std::string(100, 'a') + "/" + std::string(91, 'b');
    RuntimeMenuItem longs[] = {
        menu_item("fits", g1.c_str(), RUNTIME_MENU_TOGGLE),
        menu_item("long", g2.c_str(), RUNTIME_MENU_TOGGLE),
        menu_item("sum", g3.c_str(), RUNTIME_MENU_TOGGLE),
    };
    FakeMenuHost host;
    RuntimeMenuDesc d = host.desc(&nested, 1);
    MenuPtr m(runtime_menu_create(&d));
    runtime_menu_find_category(m.get(), "C");
    for (int i = 1; i <= 8; i++)
        ASSERT_TRUE(runtime_menu_enter_submenu(m.get(), 0)) << i;
    // The path at this depth is only 15 characters long, so the refusal that follows comes from
    // the depth limit of 8, not from the length limit. A refused step leaves path and depth as
    // they were.
    EXPECT_EQ(m->depth, 8u);
    EXPECT_STREQ(m->path, "1/2/3/4/5/6/7/8");
    EXPECT_FALSE(runtime_menu_enter_submenu(m.get(), 0));
    EXPECT_STREQ(m->path, "1/2/3/4/5/6/7/8");
    EXPECT_EQ(m->depth, 8u);

    d = host.desc(longs, std::size(longs));
    m.reset(runtime_menu_create(&d));
    runtime_menu_find_category(m.get(), "C");
    EXPECT_TRUE(runtime_menu_enter_submenu(m.get(), 0));
    EXPECT_EQ(strlen(m->path), 191u);
    // Returns to the top page, where the too-long name is row 1. Its row is listed even though it
    // cannot be entered.
    runtime_menu_back(m.get());
    EXPECT_FALSE(runtime_menu_enter_submenu(m.get(), 1));
    EXPECT_STREQ(m->path, "");
    EXPECT_EQ(m->depth, 0u);
    // 100 + "/" + 91 = 192 characters: the second step is refused.
    EXPECT_TRUE(runtime_menu_enter_submenu(m.get(), 2));
    EXPECT_FALSE(runtime_menu_enter_submenu(m.get(), 0));
    EXPECT_EQ(strlen(m->path), 100u);
    // Item rows and missing rows are no sub-pages.
    EXPECT_FALSE(runtime_menu_enter_submenu(m.get(), 5));
}

TEST(RuntimeMenuModel, TextEntry)
{
    RuntimeMenuItem item = menu_item("name", "G", RUNTIME_MENU_TEXT);
    FakeMenuHost host;
    // Longer than the edit buffer takes, so starting an entry cuts the text to 127 characters plus
    // the terminator.
    host.texts["name"] = std::string(200, 'q');
    RuntimeMenuDesc d = host.desc(&item, 1);
    MenuPtr m(runtime_menu_create(&d));
    runtime_menu_find_category(m.get(), "G");
    runtime_menu_input(m.get(), RUNTIME_MENU_NAV_RIGHT, 1, 0); // only accept starts an entry
    EXPECT_FALSE(runtime_menu_is_editing(m.get()));
    runtime_menu_input(m.get(), RUNTIME_MENU_NAV_ACCEPT, 1, 0);
    EXPECT_TRUE(runtime_menu_is_editing(m.get()));
    EXPECT_EQ(strlen(m->edit_buffer), 127u);
    // A commit goes through the host: the text is stored there, the change is reported and "Saved"
    // is shown. When the host refuses, the call returns 0, and the old text and the change count
    // stay.
    EXPECT_EQ(runtime_menu_commit_text(m.get(), &item, "new"), 1);
    EXPECT_EQ(host.texts["name"], "new");
    EXPECT_STREQ(m->toast, "Saved");
    EXPECT_EQ(host.changed, 1);
    host.refuse_set = true;
    EXPECT_EQ(runtime_menu_commit_text(m.get(), &item, "other"), 0);
    EXPECT_EQ(host.texts["name"], "new");
    EXPECT_EQ(host.changed, 1);
    // A failing value_text starts from an empty buffer; closing ends the entry.
    host.texts.clear();
    runtime_menu_input(m.get(), RUNTIME_MENU_NAV_ACCEPT, 1, 0);
    EXPECT_STREQ(m->edit_buffer, "");
    runtime_menu_close(m.get());
    EXPECT_EQ(m->editing, 0u);
}

TEST(RuntimeMenuModel, ToastNoticeAndDim)
{
    RuntimeMenuItem item = menu_item("x", "G", RUNTIME_MENU_TOGGLE);
    FakeMenuHost host;
    RuntimeMenuDesc d = host.desc(&item, 1);
    MenuPtr m(runtime_menu_create(&d));
    EXPECT_FLOAT_EQ(m->dim, 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(m->opacity, 1.0f);

    // Each text is cut to its own limit: 47 characters for a toast, 95 for a notice title and 319
    // for a notice body. An empty toast text ends the current toast at once.
    runtime_menu_toast(m.get(), std::string(60, 't').c_str());
    EXPECT_EQ(strlen(m->toast), 47u);
    EXPECT_EQ(m->toast_frames, 180u);
    runtime_menu_toast(m.get(), "");
    EXPECT_EQ(m->toast_frames, 0u);

    runtime_menu_set_notice(m.get(), std::string(100, 'T').c_str(), std::string(400, 'B').c_str());
    EXPECT_EQ(strlen(m->notice_title), 95u);
    EXPECT_EQ(strlen(m->notice_body), 319u);
    EXPECT_TRUE(runtime_menu_has_notice(m.get()));
    // A null title counts like an empty one. With the body empty as well, there is no notice left
    // to show.
    runtime_menu_set_notice(m.get(), nullptr, "");
    EXPECT_FALSE(runtime_menu_has_notice(m.get()));

    // Both values are clamped to 0 to 1, so 1.5 becomes 1 and -2 becomes 0.
    runtime_menu_set_dim(m.get(), 1.5f, -2.0f);
    EXPECT_EQ(m->dim, 1.0f);
    EXPECT_EQ(m->opacity, 0.0f);
}

TEST(RuntimeMenuModel, PixelValueText)
{
    const char *const labels[] = {"Low", "High"};
    const int32_t values[] = {10, 20};
    RuntimeMenuItem with_values = choice(0, 1, labels, 2, values);
    RuntimeMenuItem by_index = choice(5, 6, labels, 2, nullptr);
    RuntimeMenuItem bare = choice(0, 9, nullptr, 0, nullptr);
    RuntimeMenuItem toggle = menu_item("x", "G", RUNTIME_MENU_TOGGLE);
    RuntimeMenuItem action = menu_item("x", "G", RUNTIME_MENU_ACTION);
    // With values, 20 is found at index 1, "High", while 1 is not in the list and gives "?"
    // although it lies between min and max. By index, 5 - 5 = 0 gives "Low", but 7 gives index 2
    // and 4 gives -1, both "?". A bare range prints the number even outside its limits. Any
    // nonzero toggle is "On", and an action shows ">" without needing a value.
    struct Case {
        const RuntimeMenuItem *item;
        int32_t value;
        bool unavailable;
        const char *text;
    } cases[] = {
        {&with_values, 20, false, "High"}, {&with_values, 1, false, "?"}, {&by_index, 5, false, "Low"},
        {&by_index, 7, false, "?"},        {&by_index, 4, false, "?"},    {&bare, -3, false, "-3"},
        {&toggle, 2, false, "On"},         {&toggle, 0, true, "?"},       {&action, 0, true, ">"},
    };
    for (const Case &c : cases) {
        FakeMenuHost host;
        host.values["x"] = c.value;
        if (c.unavailable)
            host.unavailable.insert("x");
        RuntimeMenuDesc d = host.desc(c.item, 1);
        MenuPtr m(runtime_menu_create(&d));
        // The call takes no size, so the buffer has to be declared with this constant.
        char buf[RUNTIME_MENU_ROW_TEXT_SIZE];
        runtime_menu_value_text(m.get(), c.item, buf);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
}

TEST(RuntimeMenuModel, NullMenu)
{
    // Starts non-empty, so the empty string expected from the breadcrumb call shows that the
    // buffer was really written for a null menu.
    char buf[RUNTIME_MENU_ROW_TEXT_SIZE] = "x";
    RuntimeMenuRow row;
    int32_t v = 0;
    EXPECT_EQ(runtime_menu_create(nullptr), nullptr);
    // A zeroed descriptor creates no menu either, so callers must check the result of create. The
    // other functions below accept that null: getters return 0 or null, actions report failure and
    // void calls simply return.
    RuntimeMenuDesc empty = {};
    EXPECT_EQ(runtime_menu_create(&empty), nullptr);
    runtime_menu_destroy(nullptr);
    EXPECT_FALSE(runtime_menu_is_open(nullptr));
    EXPECT_FALSE(runtime_menu_is_editing(nullptr));
    EXPECT_FALSE(runtime_menu_has_notice(nullptr));
    EXPECT_EQ(runtime_menu_visible_count(nullptr), 0u);
    EXPECT_EQ(runtime_menu_cursor(nullptr), 0u);
    EXPECT_EQ(runtime_menu_page_count(nullptr), 0u);
    runtime_menu_breadcrumb(nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(runtime_menu_page_item(nullptr, 0, buf, sizeof buf), nullptr);
    EXPECT_FALSE(runtime_menu_row(nullptr, 0, &row));
    EXPECT_EQ(runtime_menu_category_item_count(nullptr, "x"), 0u);
    EXPECT_EQ(runtime_menu_category_item(nullptr, "x", 0), nullptr);
    runtime_menu_open(nullptr);
    runtime_menu_close(nullptr);
    EXPECT_FALSE(runtime_menu_select_category(nullptr, 0));
    EXPECT_FALSE(runtime_menu_find_category(nullptr, "x"));
    runtime_menu_reset_navigation(nullptr);
    EXPECT_FALSE(runtime_menu_enter_submenu(nullptr, 0));
    EXPECT_FALSE(runtime_menu_back(nullptr));
    EXPECT_EQ(runtime_menu_input(nullptr, 0, 1, 0), 0);
    runtime_menu_activate(nullptr, 1, 1, 0);
    EXPECT_FALSE(runtime_menu_get_value(nullptr, nullptr, &v));
    runtime_menu_item_value_text(nullptr, nullptr, buf, sizeof buf);
    EXPECT_FALSE(runtime_menu_commit_text(nullptr, nullptr, "x"));
    runtime_menu_toast(nullptr, "x");
    EXPECT_FALSE(runtime_menu_confirm(nullptr, nullptr, "x"));
    runtime_menu_set_notice(nullptr, "x", "y");
    runtime_menu_set_dim(nullptr, 0, 0);
    runtime_menu_value_text(nullptr, nullptr, buf);
    EXPECT_STREQ(buf, "");
}

// ---------------------------------------------------------------------------
// Standard items

std::string ids(const RuntimeMenu *m)
{
    // Reads the item array rather than the pages, so it shows the build order across all groups,
    // sub-page items included.
    std::string out;
    for (uint64_t i = 0; i < m->item_count; i++)
        out += (i ? " " : "") + std::string(m->items[i].id);
    return out;
}

TEST(RuntimeMenuStandard, MaskSelectsItemsInTableOrder)
{
    FakeMenuHost host;
    struct Case {
        // 7219 has bits 0, 1, 4, 5, 10, 11 and 12 set and builds seven items; 7223 adds bit 2, the
        // view mode. Bit 19 builds two items, dim and opacity, so bits 0 to 21 give 23 items. The
        // order comes from the table, not the bits: the items of bit 19 precede those of bit 4.
        uint64_t mask;
        const char *ids;
    } cases[] = {
        {7219, "display.fullscreen display.window_scale graphics.integer_scale graphics.linear_filter audio.enabled "
               "audio.volume system.resume"},
        {7223, "display.fullscreen display.window_scale display.view_mode graphics.integer_scale "
               "graphics.linear_filter audio.enabled audio.volume system.resume"},
        {~0ull, "display.fullscreen display.window_scale display.view_mode display.widescreen_hud display.menu_dim "
                "display.menu_opacity graphics.integer_scale graphics.linear_filter graphics.texture_filter "
                "graphics.fmv_filter graphics.resolution_scale graphics.color_correction graphics.lcd_ghosting "
                "audio.enabled audio.volume system.resume system.state_slot system.save_state system.load_state "
                "system.pause_in_menu system.reset system.return_to_launcher system.quit"},
        {(1ull << 19) | (1ull << 21), "display.menu_dim display.menu_opacity system.state_slot"},
    };
    for (const Case &c : cases) {
        RuntimeMenuDesc d = host.desc(nullptr, 0);
        d.standard_mask = c.mask;
        MenuPtr m(runtime_menu_standard_items(&d));
        ASSERT_TRUE(m) << c.mask;
        EXPECT_EQ(ids(m.get()), c.ids) << c.mask;
    }
}

TEST(RuntimeMenuStandard, EmptyMasksAndGameItems)
{
    FakeMenuHost host;
    RuntimeMenuDesc d = host.desc(nullptr, 0);
    // With no standard bits and no game items there is nothing to show, and the builder returns
    // null instead of an empty menu.
    EXPECT_EQ(runtime_menu_standard_items(&d), nullptr);
    d.standard_mask = 1ull << 40; // bits 22 to 63 build nothing
    EXPECT_EQ(runtime_menu_standard_items(&d), nullptr);
    EXPECT_EQ(runtime_menu_standard_items(nullptr), nullptr);

    RuntimeMenuItem game[] = {menu_item("sk2.order", "Game", RUNTIME_MENU_TOGGLE),
                              menu_item("sk2.glide", "Game/Motion", RUNTIME_MENU_TOGGLE)};
    d.game_items = game;
    d.game_item_count = 2;
    // The mask still has only bit 40 set, which builds nothing, so the game items alone are enough
    // to get a menu.
    MenuPtr only_game(runtime_menu_standard_items(&d));
    ASSERT_TRUE(only_game);
    EXPECT_EQ(ids(only_game.get()), "sk2.order sk2.glide");
    EXPECT_NE(only_game->items, game); // copied into the menu's own array
    d.standard_mask = (1ull << 12) | (1ull << 0);
    MenuPtr both(runtime_menu_standard_items(&d));
    // Standard items come first, in table order, and the game items follow in their own order.
    EXPECT_EQ(ids(both.get()), "display.fullscreen system.resume sk2.order sk2.glide");
    EXPECT_EQ(categories(both.get()), "Display,System,Game");
    // Neither fullscreen nor resume needs a second press, so no table of confirmation texts
    // exists. Code that reads std_confirm has to check it for null first.
    EXPECT_EQ(both->std_confirm, nullptr);
    EXPECT_STREQ(both->title, "Skarrow 2");
    EXPECT_EQ(both->user_data, &host);
}

// Returns a pointer into the menu's own array, or null when the id is absent. It is valid only
// while that menu lives, and subtracting m->items turns it into the item's index.
const RuntimeMenuItem *find_item(const RuntimeMenu *m, const char *id)
{
    for (uint64_t i = 0; i < m->item_count; i++) {
        if (!strcmp(m->items[i].id, id))
            return &m->items[i];
    }
    return nullptr;
}

TEST(RuntimeMenuStandard, ItemFields)
{
    FakeMenuHost host;
    RuntimeMenuDesc d = host.desc(nullptr, 0);
    d.standard_mask = ~0ull;
    MenuPtr m(runtime_menu_standard_items(&d));
    ASSERT_TRUE(m);
    // The upper limits expected here (8, 8 and 10) apply when the test sets none of its own. For
    // the view mode, max stays 2 although only one choice is offered, so max must not be used as
    // the number of choices.
    struct Case {
        const char *id, *group;
        uint32_t kind;
        int32_t min, max, step;
        uint64_t choices;
        const char *label, *help;
    } cases[] = {
        {"display.fullscreen", "Display", RUNTIME_MENU_CHOICE, 0, 2, 1, 3, "Fullscreen",
         "Choose windowed or fullscreen output."},
        {"display.window_scale", "Display", RUNTIME_MENU_RANGE, 1, 8, 1, 0, "Window scale",
         "Resize the window in native-size steps."},
        {"display.view_mode", "Display", RUNTIME_MENU_CHOICE, 0, 2, 1, 1, "View mode",
         "Native, fixed widescreen, or live window aspect."},
        {"display.menu_dim", "Display", RUNTIME_MENU_RANGE, 0, 100, 10, 0, "Game dimming",
         "How dark the game gets behind a menu."},
        {"graphics.fmv_filter", "Graphics", RUNTIME_MENU_CHOICE, 0, 3, 1, 4, "FMV filtering",
         "Choose how full-motion video is scaled up."},
        {"graphics.resolution_scale", "Graphics", RUNTIME_MENU_RANGE, 1, 8, 1, 0, "Resolution scale",
         "Set the internal rendering resolution."},
        {"audio.volume", "Audio", RUNTIME_MENU_RANGE, 0, 100, 5, 0, "Volume", "Set the in-game mixer volume."},
        {"system.state_slot", "System", RUNTIME_MENU_RANGE, 1, 10, 1, 0, "State slot",
         "The slot Save state and Load state use."},
        {"system.pause_in_menu", "System", RUNTIME_MENU_TOGGLE, 0, 1, 1, 0, "Pause in menu",
         "Hold the game while a menu is open."},
        {"system.quit", "System", RUNTIME_MENU_ACTION, 0, 0, 0, 0, "Quit game", "Close the game. Press twice."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const RuntimeMenuItem *it = find_item(m.get(), c.id);
        // Stops the test on a missing id, because the checks below read through the pointer.
        ASSERT_TRUE(it);
        EXPECT_STREQ(it->group, c.group);
        EXPECT_EQ(it->kind, c.kind);
        EXPECT_EQ(it->min, c.min);
        EXPECT_EQ(it->max, c.max);
        EXPECT_EQ(it->step, c.step);
        EXPECT_EQ(it->choice_count, c.choices);
        EXPECT_STREQ(it->label, c.label);
        EXPECT_STREQ(it->help, c.help);
    }
    ASSERT_TRUE(m->std_confirm);
    // std_confirm runs parallel to items, so an item's position also finds its text. A null entry,
    // as for system.reset, means the item has no confirmation text.
    EXPECT_STREQ(m->std_confirm[find_item(m.get(), "system.quit") - m->items], "Press again to quit");
    EXPECT_STREQ(m->std_confirm[find_item(m.get(), "system.return_to_launcher") - m->items],
                 "Press again for the launcher");
    EXPECT_EQ(m->std_confirm[find_item(m.get(), "system.reset") - m->items], nullptr);
}

TEST(RuntimeMenuStandard, ConfigurableTopsAndViewModes)
{
    FakeMenuHost host;
    RuntimeMenuDesc d = host.desc(nullptr, 0);
    d.standard_mask = (1ull << 1) | (1ull << 2) | (1ull << 7) | (1ull << 21);
    d.window_scale_max = 5;
    d.resolution_scale_max = 3;
    d.state_slot_max = 12;
    // The bit number is the mode's value: bit 2 stands for value 2. Native is offered without
    // having a bit set.
    d.view_mode_bits = 1u << 2; // Adaptive only, besides Native
    // Custom labels are indexed by mode value, not by position in the finished list. Label 2
    // therefore shows up as choice 1, since mode 1 is left out.
    d.view_mode_labels[2] = "Live";
    MenuPtr m(runtime_menu_standard_items(&d));
    ASSERT_TRUE(m);
    EXPECT_EQ(find_item(m.get(), "display.window_scale")->max, 5);
    EXPECT_EQ(find_item(m.get(), "graphics.resolution_scale")->max, 3);
    EXPECT_EQ(find_item(m.get(), "system.state_slot")->max, 12);
    const RuntimeMenuItem *view = find_item(m.get(), "display.view_mode");
    ASSERT_EQ(view->choice_count, 2u);
    EXPECT_STREQ(view->choice_labels[0], "Native");
    EXPECT_STREQ(view->choice_labels[1], "Live");
    EXPECT_EQ(view->choice_values[0], 0);
    // The values skip from 0 to 2, so the stored setting keeps its meaning whichever modes are
    // offered.
    EXPECT_EQ(view->choice_values[1], 2);

    // 6 is bits 1 and 2, so both modes are offered beside Native. The null label brings back the
    // built-in text "Adaptive".
    d.view_mode_bits = 6;
    d.view_mode_labels[2] = nullptr;
    m.reset(runtime_menu_standard_items(&d));
    // The reset destroyed the previous menu and the array view pointed into, so the item has to be
    // looked up again.
    view = find_item(m.get(), "display.view_mode");
    ASSERT_EQ(view->choice_count, 3u);
    EXPECT_STREQ(view->choice_labels[1], "16:9 fixed");
    EXPECT_STREQ(view->choice_labels[2], "Adaptive");
}

} // namespace
