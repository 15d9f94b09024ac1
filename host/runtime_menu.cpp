// Runtime menu model. Pages are never stored: the rows of a page are derived
// from the item table on every query, in table order, so the host may change
// what is_enabled or get_value answer at any time. A page is the selected
// category plus `path`; an item whose group equals that page path is a row of
// its own, an item whose group continues it makes one sub-page row (at the
// first such item) named after the next path component.
#include "runtime_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char kDefaultCategory[] = "Settings";
static const char kConfirmDefault[] = "Press again to confirm";
enum { TOAST_SHORT = 90, TOAST_LONG = 180 };

// Cuts to size - 1 bytes and ends the text: "Saved" into 4 bytes gives "Sav". A null source gives
// an empty text.
static void copy_text(char *dst, uint64_t size, const char *src)
{
    if (!dst || !size)
        return;
    if (!src)
        src = "";
    uint64_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// A group path is valid when it has no leading, trailing or doubled slash.
static int group_valid(const char *g)
{
    if (!g || !*g)
        return 1;
    if (*g == '/')
        return 0;
    for (; *g; g++) {
        // "a//b" and "a/" fail here; an empty component would make a row without a name.
        if (g[0] == '/' && (g[1] == '/' || g[1] == 0))
            return 0;
    }
    return 1;
}

static const char *group_of(const RuntimeMenuItem *item)
{
    return item->group && item->group[0] ? item->group : kDefaultCategory;
}

// categories[category] may be read only after this check: a menu whose groups are all invalid has
// no categories.
static int has_category(const RuntimeMenu *m)
{
    return m->category < m->category_count;
}

// Where an item's group stands against the current page path: 0 not on the
// page, 1 an item row, 2 below it (*rest is the remainder after the slash).
static int page_relation(const RuntimeMenu *m, const RuntimeMenuItem *item, const char **rest)
{
    if (!group_valid(item->group))
        return 0;
    const char *g = group_of(item);
    const char *cat = m->categories[m->category];
    size_t n = strlen(cat);
    if (strncmp(g, cat, n) != 0)
        return 0;
    // A matching prefix alone is not enough: for category "Video", the group "VideoExtra" also
    // gets here, and the checks below refuse it because its remainder starts with neither a slash
    // nor the end.
    g += n;
    // With category "Video" and path "Filters", the group "Video/Filters" is an item row, and
    // "Video/Filters/CRT" is below it with rest "CRT".
    if (m->path[0]) {
        if (*g != '/')
            return 0;
        g++;
        n = strlen(m->path);
        if (strncmp(g, m->path, n) != 0)
            return 0;
        g += n;
    }
    if (*g == 0)
        return 1;
    if (*g != '/' || g[1] == 0)
        return 0;
    *rest = g + 1;
    return 2;
}

static size_t component_length(const char *s)
{
    const char *slash = strchr(s, '/');
    return slash ? (size_t)(slash - s) : strlen(s);
}

// The row'th row of the current page: its item (null for a sub-page row) and,
// for a sub-page row, its name. Returns 0 when the row does not exist.
static int page_row(const RuntimeMenu *m, uint64_t row, const RuntimeMenuItem **item_out, const char **name,
                    size_t *name_len)
{
    if (!has_category(m))
        return 0;
    uint64_t at = 0;
    for (uint64_t i = 0; i < m->item_count; i++) {
        const RuntimeMenuItem *it = &m->items[i];
        const char *rest = nullptr;
        int rel = page_relation(m, it, &rest);
        if (rel == 0)
            continue;
        size_t len = 0;
        if (rel == 2) {
            len = component_length(rest);
            // Just the first item of a sub-page makes its row, so the earlier items are searched
            // for the same component. Lengths are compared too, since otherwise "Sound" would
            // match "SoundTest" by its first five characters. The groups "Video", "Video/Filters",
            // "Video/Filters", "Video" give three rows: an item, Filters, an item.
            int seen = 0;
            for (uint64_t j = 0; j < i && !seen; j++) {
                const char *r2 = nullptr;
                if (page_relation(m, &m->items[j], &r2) == 2 && component_length(r2) == len && !strncmp(r2, rest, len))
                    seen = 1;
            }
            if (seen)
                continue;
        }
        if (at == row) {
            if (item_out)
                *item_out = rel == 1 ? it : nullptr;
            // Points into the item's group and may run on into further components there, so
            // callers must use the length.
            if (name)
                *name = rel == 2 ? rest : nullptr;
            if (name_len)
                *name_len = len;
            return 1;
        }
        at++;
    }
    return 0;
}

// Counts by asking for rows until one is missing. Each ask scans the table again, so the cost
// climbs steeply with the item count.
static uint64_t page_rows(const RuntimeMenu *m)
{
    if (!has_category(m))
        return 0;
    uint64_t n = 0;
    while (page_row(m, n, nullptr, nullptr, nullptr))
        n++;
    return n;
}

int runtime_menu_item_enabled(const RuntimeMenu *menu, const RuntimeMenuItem *item)
{
    if (!menu || !item)
        return 0;
    return menu->is_enabled ? menu->is_enabled(menu->user_data, item) != 0 : 1;
}

static int row_enabled(const RuntimeMenu *m, uint64_t row)
{
    const RuntimeMenuItem *item = nullptr;
    if (!page_row(m, row, &item, nullptr, nullptr))
        return 0;
    // A sub-page row counts as enabled even when the items in it are disabled.
    return item ? runtime_menu_item_enabled(m, item) : 1;
}

// Callers set category and path first, since the rows are derived from them. When skipping is on
// and no row is enabled, the cursor stays at 0.
static void place_cursor(RuntimeMenu *m)
{
    m->cursor = 0;
    if (!(m->nav_flags & RUNTIME_MENU_NAV_SKIP_DISABLED))
        return;
    uint64_t n = page_rows(m);
    for (uint64_t r = 0; r < n; r++) {
        if (row_enabled(m, r)) {
            m->cursor = r;
            return;
        }
    }
}

static void show_toast(RuntimeMenu *m, const char *text, uint32_t frames)
{
    copy_text(m->toast, sizeof m->toast, text);
    // An empty text gets no lifetime, which is how runtime_menu_close takes a prompt away.
    m->toast_frames = m->toast[0] ? frames : 0;
    m->toast_fraction = 0.0f;
}

static void drop_confirmation(RuntimeMenu *m)
{
    m->confirm_item = nullptr;
}

// Compares id texts, not addresses; a null id counts as an empty one.
static int same_id(const RuntimeMenuItem *a, const RuntimeMenuItem *b)
{
    return !strcmp(a->id ? a->id : "", b->id ? b->id : "");
}

static const char *confirm_text_of(const RuntimeMenu *m, const RuntimeMenuItem *item)
{
    // std_confirm runs parallel to items, so the index is the item's offset in the table; an item
    // from elsewhere has no offset and gets null.
    if (!m->std_confirm || item < m->items || item >= m->items + m->item_count)
        return nullptr;
    return m->std_confirm[item - m->items];
}

// ---------------------------------------------------------------------------
// Creation

static void free_categories(RuntimeMenu *m)
{
    for (uint64_t i = 0; i < m->category_count; i++)
        free(m->categories[i]);
    free(m->categories);
    m->categories = nullptr;
    m->category_count = 0;
}

// Items, texts and the host's user_data are kept as pointers, so what desc refers to must outlive
// the menu; the category names are the menu's own copies. calloc leaves the menu closed, on the
// category list, with the cursor at 0. Null comes back for an empty table, or when the menu or its
// category array cannot be allocated.
RuntimeMenu *runtime_menu_create(const RuntimeMenuDesc *desc)
{
    if (!desc || !desc->items || !desc->item_count)
        return nullptr;
    RuntimeMenu *m = (RuntimeMenu *)calloc(1, sizeof(RuntimeMenu));
    if (!m)
        return nullptr;
    m->title = desc->title;
    m->subtitle = desc->subtitle;
    m->items = desc->items;
    m->item_count = desc->item_count;
    m->user_data = desc->user_data;
    m->get_value = desc->get_value;
    m->set_value = desc->set_value;
    m->activate = desc->activate;
    m->is_enabled = desc->is_enabled;
    m->changed = desc->changed;
    m->open_changed = desc->open_changed;
    m->value_text = desc->value_text;
    m->set_text = desc->set_text;
    m->system_code = desc->system_code;
    m->select_hint = desc->select_hint;
    m->back_hint = desc->back_hint;
    m->layout_flags = desc->layout_flags;
    m->nav_flags = desc->nav_flags;

    // An item adds at most one category, so item_count slots are enough without growing.
    m->categories = (char **)calloc(desc->item_count, sizeof(char *));
    if (!m->categories) {
        free(m);
        return nullptr;
    }
    for (uint64_t i = 0; i < m->item_count; i++) {
        const RuntimeMenuItem *it = &m->items[i];
        if (!group_valid(it->group))
            continue;
        const char *g = group_of(it);
        // Just the first component counts: "Video/Filters" makes or finds "Video". Categories keep
        // the order in which the table first names them.
        size_t len = component_length(g);
        int seen = 0;
        for (uint64_t c = 0; c < m->category_count && !seen; c++)
            seen = strlen(m->categories[c]) == len && !strncmp(m->categories[c], g, len);
        if (seen)
            continue;
        char *name = (char *)malloc(len + 1);
        if (!name)
            continue; // the category is left out
        memcpy(name, g, len);
        name[len] = 0;
        m->categories[m->category_count++] = name;
    }
    m->dim = 150.0f / 255.0f;
    m->opacity = 1.0f;
    return m;
}

// The host hears of the close while the menu is still whole. The std_ arrays belong to the menu
// and must come from malloc or be null.
void runtime_menu_destroy(RuntimeMenu *menu)
{
    if (!menu)
        return;
    if (menu->open && menu->open_changed)
        menu->open_changed(menu->user_data, 0);
    free_categories(menu);
    free(menu->std_items);
    free(menu->std_view_labels);
    free(menu->std_view_values);
    free(menu->std_confirm);
    free(menu);
}

// ---------------------------------------------------------------------------
// Queries

int runtime_menu_is_open(const RuntimeMenu *menu)
{
    return menu && menu->open;
}

int runtime_menu_is_editing(const RuntimeMenu *menu)
{
    return menu && menu->open && menu->editing;
}

int runtime_menu_has_notice(const RuntimeMenu *menu)
{
    return menu && (menu->notice_title[0] || menu->notice_body[0]);
}

uint64_t runtime_menu_visible_count(const RuntimeMenu *menu)
{
    if (!menu)
        return 0;
    return menu->in_category ? page_rows(menu) : menu->category_count;
}

uint64_t runtime_menu_cursor(const RuntimeMenu *menu)
{
    if (!menu)
        return 0;
    return menu->in_category ? menu->cursor : menu->category;
}

// Unlike runtime_menu_visible_count, this counts the selected category's page even while the
// category list is shown.
uint64_t runtime_menu_page_count(const RuntimeMenu *menu)
{
    return menu ? page_rows(menu) : 0;
}

// Category "Video" with path "Filters/CRT" gives "Video > Filters > CRT".
void runtime_menu_breadcrumb(const RuntimeMenu *menu, char *out, uint64_t size)
{
    if (!out || !size)
        return;
    out[0] = 0;
    if (!menu || !has_category(menu))
        return;
    uint64_t at = 0;
    for (int part = 0; part < 2; part++) {
        const char *s = part == 0 ? menu->categories[menu->category] : menu->path;
        if (part == 1 && s[0]) {
            // A step writes at most three bytes and starts with five or more free, so the
            // terminator has room. A buffer of 8 takes "Vide" of "Video"; one under 5 stays empty.
            if (size - at < 5)
                break;
            memcpy(out + at, " > ", 3);
            at += 3;
        }
        for (; *s; s++) {
            if (size - at < 5)
                goto done;
            if (*s == '/') {
                memcpy(out + at, " > ", 3);
                at += 3;
            } else {
                out[at++] = *s;
            }
        }
    }
done:
    out[at] = 0;
}

// Null means either a sub-page row or no such row; a name in name_out tells the two apart.
const RuntimeMenuItem *runtime_menu_page_item(const RuntimeMenu *menu, uint64_t row, char *name_out, uint64_t name_size)
{
    if (name_out && name_size)
        name_out[0] = 0;
    if (!menu)
        return nullptr;
    const RuntimeMenuItem *item = nullptr;
    const char *name = nullptr;
    size_t len = 0;
    if (!page_row(menu, row, &item, &name, &len))
        return nullptr;
    if (name && name_out && name_size) {
        if (len > name_size - 1)
            len = name_size - 1;
        memcpy(name_out, name, len);
        name_out[len] = 0;
    }
    return item;
}

// A null item in a found row marks a category or a sub-page. Such rows have no value text and
// count as enabled.
int runtime_menu_row(const RuntimeMenu *menu, uint64_t row, RuntimeMenuRow *out)
{
    if (!menu || !out)
        return 0;
    memset(out, 0, sizeof *out);
    if (!menu->in_category) {
        if (row >= menu->category_count)
            return 0;
        copy_text(out->label, sizeof out->label, menu->categories[row]);
        out->enabled = 1;
        return 1;
    }
    const RuntimeMenuItem *item = nullptr;
    const char *name = nullptr;
    size_t len = 0;
    if (!page_row(menu, row, &item, &name, &len))
        return 0;
    if (!item) {
        if (len > sizeof out->label - 1)
            len = sizeof out->label - 1;
        memcpy(out->label, name, len);
        out->label[len] = 0;
        out->enabled = 1;
        return 1;
    }
    out->item = item;
    copy_text(out->label, sizeof out->label, item->label);
    if (item->kind == RUNTIME_MENU_TEXT && menu->value_text)
        runtime_menu_item_value_text(menu, item, out->value, sizeof out->value);
    else
        runtime_menu_value_text(menu, item, out->value);
    out->enabled = runtime_menu_item_enabled(menu, item);
    return 1;
}

// Compares the whole raw group, unlike the pages: "Video" leaves out "Video/Filters", and items
// without a group are found with a null category, not with "Settings".
static int group_is(const RuntimeMenuItem *item, const char *category)
{
    if (!category)
        return !item->group || !item->group[0];
    return item->group && !strcmp(item->group, category);
}

uint64_t runtime_menu_category_item_count(const RuntimeMenu *menu, const char *category)
{
    if (!menu)
        return 0;
    uint64_t n = 0;
    for (uint64_t i = 0; i < menu->item_count; i++)
        n += group_is(&menu->items[i], category);
    return n;
}

const RuntimeMenuItem *runtime_menu_category_item(const RuntimeMenu *menu, const char *category, uint64_t n)
{
    if (!menu)
        return nullptr;
    for (uint64_t i = 0; i < menu->item_count; i++) {
        // n counts down on matches alone, because && skips the decrement for other items. With n
        // 1, the first match makes it 0 and the second is returned.
        if (group_is(&menu->items[i], category) && n-- == 0)
            return &menu->items[i];
    }
    return nullptr;
}

int runtime_menu_get_value(const RuntimeMenu *menu, const RuntimeMenuItem *item, int32_t *out)
{
    if (!menu || !item || !out || !menu->get_value)
        return 0;
    // Read into a local, so *out keeps its old value when the host refuses.
    int32_t v = 0;
    if (!menu->get_value(menu->user_data, item, &v))
        return 0;
    *out = v;
    return 1;
}

void runtime_menu_item_value_text(const RuntimeMenu *menu, const RuntimeMenuItem *item, char *buf, uint64_t size)
{
    if (!buf || !size)
        return;
    buf[0] = 0;
    if (!menu || !item || !menu->value_text)
        return;
    // A refusal empties whatever the callback had written, and the last byte is set to 0 even if
    // the callback filled the buffer.
    if (!menu->value_text(menu->user_data, item, buf, size))
        buf[0] = 0;
    buf[size - 1] = 0;
}

const char *runtime_menu_choice_label(const RuntimeMenuItem *item, int32_t v)
{
    if (!item || !item->choice_labels || !item->choice_count)
        return nullptr;
    for (uint64_t i = 0; i < item->choice_count; i++) {
        // Without choice_values the labels stand for min, min + 1 and so on: with min 2, value 4
        // has the third label. The sum is 64-bit so that it does not overflow near the int32
        // limit.
        int64_t value = item->choice_values ? item->choice_values[i] : (int64_t)item->min + (int64_t)i;
        if (value == v)
            return item->choice_labels[i];
    }
    return nullptr;
}

// buf must hold RUNTIME_MENU_ROW_TEXT_SIZE bytes. "?" stands for a value the host did not give, or
// for a labelled choice without a matching label; a choice with no labels at all shows its number.
void runtime_menu_value_text(const RuntimeMenu *menu, const RuntimeMenuItem *item, char *buf)
{
    if (!buf)
        return;
    buf[0] = 0;
    if (!menu || !item)
        return;
    if (item->kind == RUNTIME_MENU_ACTION) {
        copy_text(buf, RUNTIME_MENU_ROW_TEXT_SIZE, ">");
        return;
    }
    int32_t v = 0;
    if (!runtime_menu_get_value(menu, item, &v)) {
        copy_text(buf, RUNTIME_MENU_ROW_TEXT_SIZE, "?");
        return;
    }
    if (item->kind == RUNTIME_MENU_TOGGLE) {
        copy_text(buf, RUNTIME_MENU_ROW_TEXT_SIZE, v ? "On" : "Off");
    } else if (item->kind == RUNTIME_MENU_CHOICE && item->choice_labels && item->choice_count) {
        const char *label = runtime_menu_choice_label(item, v);
        copy_text(buf, RUNTIME_MENU_ROW_TEXT_SIZE, label ? label : "?");
    } else {
        snprintf(buf, RUNTIME_MENU_ROW_TEXT_SIZE, "%d", (int)v);
    }
}

// ---------------------------------------------------------------------------
// Navigation

void runtime_menu_open(RuntimeMenu *menu)
{
    if (!menu)
        return;
    // A menu that is already open also goes back to the category list. The selected category is
    // kept, and open_changed is called just when the menu was closed before.
    menu->path[0] = 0;
    menu->depth = 0;
    menu->cursor = 0;
    menu->in_category = 0;
    if (!menu->open) {
        menu->open = 1;
        if (menu->open_changed)
            menu->open_changed(menu->user_data, 1);
    }
}

void runtime_menu_close(RuntimeMenu *menu)
{
    if (!menu)
        return;
    // A waiting confirmation is dropped even when the menu is already closed, along with the toast
    // shown at that time; without one, the toast lives on.
    if (menu->confirm_item) {
        menu->confirm_item = nullptr;
        show_toast(menu, "", 0);
    }
    menu->editing = 0;
    if (!menu->open)
        return;
    menu->open = 0;
    menu->in_category = 0;
    menu->path[0] = 0;
    menu->depth = 0;
    if (menu->open_changed)
        menu->open_changed(menu->user_data, 0);
}

int runtime_menu_select_category(RuntimeMenu *menu, uint64_t index)
{
    if (!menu || index >= menu->category_count)
        return 0;
    menu->category = index;
    menu->in_category = 1;
    // The path is cleared before the cursor is placed, since place_cursor reads the rows of the
    // page it names.
    menu->path[0] = 0;
    menu->depth = 0;
    place_cursor(menu);
    return 1;
}

int runtime_menu_find_category(RuntimeMenu *menu, const char *name)
{
    if (!menu || !name)
        return 0;
    for (uint64_t c = 0; c < menu->category_count; c++) {
        if (!strcmp(menu->categories[c], name)) {
            // Opening comes first because runtime_menu_open sets in_category to 0, which would
            // undo the selection.
            if (!menu->open)
                runtime_menu_open(menu);
            return runtime_menu_select_category(menu, c);
        }
    }
    return 0;
}

// Back to the category list without closing: the selected category and the open state stay, and no
// callback runs.
void runtime_menu_reset_navigation(RuntimeMenu *menu)
{
    if (!menu)
        return;
    menu->in_category = 0;
    menu->cursor = 0;
    menu->path[0] = 0;
    menu->depth = 0;
}

int runtime_menu_enter_submenu(RuntimeMenu *menu, uint64_t row)
{
    if (!menu || menu->depth >= RUNTIME_MENU_MAX_DEPTH)
        return 0;
    const RuntimeMenuItem *item = nullptr;
    const char *name = nullptr;
    size_t len = 0;
    if (!page_row(menu, row, &item, &name, &len) || item)
        return 0;
    size_t old = strlen(menu->path);
    // "Filters" and "CRT" need 7 + 1 + 3 = 11 characters plus the terminator. This is checked
    // before anything changes, so a refused entry leaves path, stack and cursor alone.
    size_t total = old ? old + 1 + len : len;
    if (total > RUNTIME_MENU_PATH_SIZE - 1)
        return 0;
    menu->cursor_stack[menu->depth++] = menu->cursor;
    if (old)
        menu->path[old++] = '/';
    memcpy(menu->path + old, name, len);
    menu->path[total] = 0;
    menu->in_category = 1;
    place_cursor(menu);
    return 1;
}

// Cuts the last path component, so "Filters/CRT" becomes "Filters", and takes back the cursor that
// runtime_menu_enter_submenu pushed. At the top of a category it returns 0 and changes nothing;
// leaving the category is up to the caller.
int runtime_menu_back(RuntimeMenu *menu)
{
    if (!menu || !menu->path[0])
        return 0;
    char *slash = strrchr(menu->path, '/');
    if (slash)
        *slash = 0;
    else
        menu->path[0] = 0;
    if (menu->depth) {
        menu->depth--;
        menu->cursor = menu->cursor_stack[menu->depth];
    } else {
        menu->cursor = 0;
    }
    return 1;
}

static void move_cursor(RuntimeMenu *m, int delta)
{
    uint64_t n = page_rows(m);
    if (!n)
        return;
    uint64_t c = m->cursor < n ? m->cursor : 0;
    if (!(m->nav_flags & RUNTIME_MENU_NAV_SKIP_DISABLED)) {
        // A delta of -1 becomes the largest unsigned value, and adding n first makes the sum wrap
        // round to the row before: in 5 rows, 0 + 5 - 1 gives 4, the last row.
        m->cursor = (c + n + (uint64_t)delta) % n;
        return;
    }
    // The last of the n tries is the starting row itself; if no row is enabled, the cursor is left
    // where it was.
    for (uint64_t tries = 0; tries < n; tries++) {
        c = (c + n + (uint64_t)delta) % n;
        if (row_enabled(m, c)) {
            m->cursor = c;
            return;
        }
    }
}

int runtime_menu_input(RuntimeMenu *menu, int code, int pressed, int repeat)
{
    // Returns 1 when the press is used up. An open menu uses up each valid code, even one that
    // does nothing at that level; releases return 0.
    if (!menu || !pressed || code < 0 || code > RUNTIME_MENU_NAV_ACCEPT)
        return 0;
    if (!menu->open) {
        if (code != RUNTIME_MENU_NAV_MENU || repeat)
            return 0;
        runtime_menu_open(menu);
        return 1;
    }
    switch (code) {
    case RUNTIME_MENU_NAV_MENU:
        // MENU both opens and closes, so a held button would flip the menu on and off if repeats
        // counted.
        if (!repeat)
            runtime_menu_close(menu);
        break;
    case RUNTIME_MENU_NAV_BACK:
        if (repeat)
            break;
        // One level for each press: from a sub-page to its parent, from a category's top page to
        // the category list, and from there to closed.
        if (menu->in_category && menu->path[0]) {
            runtime_menu_back(menu);
        } else if (menu->in_category) {
            menu->in_category = 0;
            menu->cursor = 0;
            menu->depth = 0;
        } else {
            runtime_menu_close(menu);
        }
        break;
    case RUNTIME_MENU_NAV_UP:
    case RUNTIME_MENU_NAV_DOWN: {
        int delta = code == RUNTIME_MENU_NAV_UP ? -1 : 1;
        if (menu->in_category) {
            move_cursor(menu, delta);
        } else if (menu->category_count) {
            uint64_t n = menu->category_count;
            uint64_t c = menu->category < n ? menu->category : 0;
            menu->category = (c + n + (uint64_t)delta) % n;
        } else {
            menu->category = 0;
        }
        break;
    }
    case RUNTIME_MENU_NAV_LEFT:
    case RUNTIME_MENU_NAV_RIGHT:
        if (menu->in_category)
            runtime_menu_activate(menu, code == RUNTIME_MENU_NAV_LEFT ? -1 : 1, 0, repeat);
        break;
    case RUNTIME_MENU_NAV_ACCEPT:
        if (menu->in_category)
            runtime_menu_activate(menu, 1, 1, repeat);
        else if (!repeat)
            runtime_menu_select_category(menu, menu->category);
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Changes

static void stored(RuntimeMenu *m)
{
    // The toast comes before the callback, so a toast set from changed replaces "Saved".
    show_toast(m, "Saved", TOAST_SHORT);
    drop_confirmation(m);
    if (m->changed)
        m->changed(m->user_data);
}

static int64_t wrap(int64_t x, int64_t n)
{
    // The remainder takes the sign of x: wrap(-1, 4) gets -1 and returns 3. n must be above 0.
    int64_t r = x % n;
    return r < 0 ? r + n : r;
}

// Acts on the row under the cursor. accept counts as a step up whatever direction says. A repeat
// can step numbers and choices, but does not enter sub-pages, run actions, start text editing or
// flip toggles.
void runtime_menu_activate(RuntimeMenu *menu, int direction, int accept, int repeat)
{
    if (!menu)
        return;
    const RuntimeMenuItem *item = nullptr;
    if (!page_row(menu, menu->cursor, &item, nullptr, nullptr))
        return;
    if (!item) {
        if (accept && !repeat)
            runtime_menu_enter_submenu(menu, menu->cursor);
        return;
    }
    if (!runtime_menu_item_enabled(menu, item))
        return;
    if (item->kind == RUNTIME_MENU_ACTION) {
        if (!accept || repeat || !menu->activate)
            return;
        const char *confirm = confirm_text_of(menu, item);
        // The first press shows the question and ends here; a second one, while the toast still
        // has frames left, goes on to the action.
        if (confirm && !runtime_menu_confirm(menu, item, confirm))
            return;
        // A nonzero answer brings "Done", in place of any toast the callback set; after 0 the
        // callback's own toast stays.
        if (menu->activate(menu->user_data, item)) {
            show_toast(menu, "Done", TOAST_SHORT);
            drop_confirmation(menu);
        }
        return;
    }
    if (item->kind == RUNTIME_MENU_TEXT) {
        if (!accept || repeat)
            return;
        runtime_menu_item_value_text(menu, item, menu->edit_buffer, sizeof menu->edit_buffer);
        menu->edit_buffer[sizeof menu->edit_buffer - 1] = 0;
        menu->editing = 1;
        return;
    }
    if (item->kind > RUNTIME_MENU_CHOICE || !menu->set_value)
        return;
    int32_t v = 0;
    if (!runtime_menu_get_value(menu, item, &v))
        return;
    int up = accept || direction >= 0;
    int64_t next = v;
    if (item->kind == RUNTIME_MENU_TOGGLE) {
        if (repeat)
            return;
        next = !v;
    } else if (item->kind == RUNTIME_MENU_CHOICE) {
        // Without choice_count the range itself gives the count: min 0 and max 3 make 4 choices.
        // An empty range changes nothing.
        int64_t n = item->choice_count ? (int64_t)item->choice_count : (int64_t)item->max - item->min + 1;
        if (n < 1)
            return;
        if (item->choice_values) {
            // A value not in the list is treated as the first entry. With values 1, 2, 4 and 4
            // selected, a step up gives wrap(3, 3) = 0 and so the value 1.
            int64_t h = 0;
            for (int64_t i = 0; i < n; i++) {
                if (item->choice_values[i] == v) {
                    h = i;
                    break;
                }
            }
            next = item->choice_values[wrap(h + (up ? 1 : -1), n)];
        } else {
            // With min 2, max 5 and value 2, a step down gives wrap(-1, 4) = 3 and so 5.
            next = item->min + wrap((int64_t)v - item->min + (up ? 1 : -1), n);
        }
    } else {
        int64_t s = item->step > 1 ? item->step : 1;
        // Plain numbers stop at their limits instead of wrapping: 95 with step 10 and max 100
        // gives 100. The 64-bit sum does not overflow before it is clamped.
        next = up ? (int64_t)v + s : (int64_t)v - s;
        if (next > item->max)
            next = item->max;
        if (next < item->min)
            next = item->min;
    }
    // At a limit nothing changes, so the host is not called and no "Saved" appears.
    if (next == v)
        return;
    if (menu->set_value(menu->user_data, item, (int32_t)next))
        stored(menu);
}

// Returns 1 when the host took the text; a refusal shows no toast here. Null is passed on as an
// empty text.
int runtime_menu_commit_text(RuntimeMenu *menu, const RuntimeMenuItem *item, const char *text)
{
    if (!menu || !item || !menu->set_text)
        return 0;
    if (!menu->set_text(menu->user_data, item, text ? text : ""))
        return 0;
    stored(menu);
    return 1;
}

void runtime_menu_toast(RuntimeMenu *menu, const char *text)
{
    if (!menu)
        return;
    show_toast(menu, text, TOAST_LONG);
    // The new text covers the question, so the next press must ask again rather than run an action
    // whose prompt is gone.
    drop_confirmation(menu);
}

// Returns 1 on a second call for the same item id while the toast still has frames left. Otherwise
// it shows the question, remembers the item and returns 0, so a call for an item with another id
// starts over. The item is kept by pointer and must stay alive while it waits.
int runtime_menu_confirm(RuntimeMenu *menu, const RuntimeMenuItem *item, const char *text)
{
    if (!menu || !item)
        return 0;
    if (menu->confirm_item && menu->toast_frames && same_id(menu->confirm_item, item)) {
        drop_confirmation(menu);
        return 1;
    }
    show_toast(menu, text ? text : kConfirmDefault, TOAST_LONG);
    menu->confirm_item = item;
    return 0;
}

// Null or empty for both texts takes the notice away, as runtime_menu_has_notice looks at the
// first characters.
void runtime_menu_set_notice(RuntimeMenu *menu, const char *title, const char *body)
{
    if (!menu)
        return;
    copy_text(menu->notice_title, sizeof menu->notice_title, title);
    copy_text(menu->notice_body, sizeof menu->notice_body, body);
}

static float clamp01(float v, float keep)
{
    // NaN is the one value that differs from itself; it keeps the old setting. Other values are
    // cut to the range, so 1.7 becomes 1.
    if (v != v)
        return keep;
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

void runtime_menu_set_dim(RuntimeMenu *menu, float dim, float opacity)
{
    if (!menu)
        return;
    menu->dim = clamp01(dim, menu->dim);
    menu->opacity = clamp01(opacity, menu->opacity);
}
