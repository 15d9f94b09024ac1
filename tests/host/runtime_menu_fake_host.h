// A host for runtime-menu tests: values, texts and refusals by item id, and a
// record of every callback the menu made.
#pragma once

#include "runtime_menu.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Stands in for the application behind a runtime menu: static callbacks recover the host from the
// user pointer, look items up by id and answer from plain maps and sets. Tests fill these before
// or between frames and afterwards read the values, texts and recorded calls. desc() puts the
// callbacks and the host's own address into a description, so the host must stay in place and
// outlive the menu made from it.
struct FakeMenuHost {
    std::map<std::string, int32_t> values;
    std::map<std::string, std::string> texts;
    std::set<std::string> disabled;
    std::set<std::string> unavailable; // get_value fails
    bool refuse_set = false;
    int activate_result = 1;
    int changed = 0;
    std::vector<int> open_events;
    std::vector<std::string> activated;
    std::vector<std::string> text_commits;

    static std::string key(const RuntimeMenuItem *item)
    {
        // A null id becomes "", because building a std::string from null is undefined; such items
        // then share one key.
        return item->id ? item->id : "";
    }

    static int get(void *user, const RuntimeMenuItem *item, int32_t *out)
    {
        FakeMenuHost *h = (FakeMenuHost *)user;
        // On refusal *out is left untouched.
        if (h->unavailable.count(key(item)))
            return 0;
        // find rather than [], so that reading an unset item yields 0 without adding an entry.
        auto it = h->values.find(key(item));
        *out = it == h->values.end() ? 0 : it->second;
        return 1;
    }
    static int set(void *user, const RuntimeMenuItem *item, int32_t v)
    {
        FakeMenuHost *h = (FakeMenuHost *)user;
        if (h->refuse_set)
            return 0;
        h->values[key(item)] = v;
        return 1;
    }
    static int act(void *user, const RuntimeMenuItem *item)
    {
        FakeMenuHost *h = (FakeMenuHost *)user;
        // Recorded before the result is returned, so refused activations are listed too.
        h->activated.push_back(key(item));
        return h->activate_result;
    }
    static int enabled(void *user, const RuntimeMenuItem *item)
    {
        return !((FakeMenuHost *)user)->disabled.count(key(item));
    }
    static void on_changed(void *user)
    {
        ((FakeMenuHost *)user)->changed++;
    }
    static void on_open(void *user, int open)
    {
        ((FakeMenuHost *)user)->open_events.push_back(open);
    }
    static int text(void *user, const RuntimeMenuItem *item, char *buf, uint64_t size)
    {
        FakeMenuHost *h = (FakeMenuHost *)user;
        auto it = h->texts.find(key(item));
        if (it == h->texts.end())
            return 0;
        // Cuts the text to size - 1 characters and ends it with a null.
        snprintf(buf, size, "%s", it->second.c_str());
        return 1;
    }
    static int set_text(void *user, const RuntimeMenuItem *item, const char *t)
    {
        FakeMenuHost *h = (FakeMenuHost *)user;
        // Recorded before the refusal check: text_commits counts attempts, while texts holds
        // accepted values only.
        h->text_commits.push_back(t);
        if (h->refuse_set)
            return 0;
        h->texts[key(item)] = t;
        return 1;
    }

    // A description over these callbacks; items and the rest are the caller's.
    RuntimeMenuDesc desc(const RuntimeMenuItem *items, uint64_t count)
    {
        // Fields not set below stay zero, such as layout_flags, which a test may fill in
        // afterwards.
        RuntimeMenuDesc d = {};
        d.title = "Skarrow 2";
        d.subtitle = "NES";
        d.items = items;
        d.item_count = count;
        d.user_data = this;
        d.get_value = get;
        d.set_value = set;
        d.activate = act;
        d.is_enabled = enabled;
        d.changed = on_changed;
        d.open_changed = on_open;
        d.value_text = text;
        d.set_text = set_text;
        d.system_code = "nes";
        return d;
    }
};

inline RuntimeMenuItem menu_item(const char *id, const char *group, uint32_t kind, int32_t min = 0, int32_t max = 1,
                                 int32_t step = 1)
{
    // Zeroed first, so help and the choice labels are null until a test sets them. The default
    // range of 0 to 1 suits a toggle.
    RuntimeMenuItem it = {};
    it.id = id;
    it.group = group;
    it.label = id;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}
