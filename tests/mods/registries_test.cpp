// The plugin and mod-state registries: refusals at the limits, names given
// twice, the change callback and the order of plugin calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cyc_mods.h"

namespace
{

// Checks the plugin registry with table-driven scripts and the mod-state registry with a table of
// names and a fill to the limit. The handlers append their letter and address to this log and the
// change callback bumps a counter, so a script can compare both the calls made and the
// notifications sent. Both registries are global: a test clears its registry before it starts and
// again at the end, or entries would leak into the next one.
std::vector<std::string> g_calls;
int g_changes;

// Returns 0, meaning not handled, so a run goes on to the next plugin at the address. The other
// two handlers return 1 and end the run.
int handler_a(uint16_t address)
{
    g_calls.push_back("a@" + std::to_string(address));
    return 0;
}
int handler_b(uint16_t address)
{
    g_calls.push_back("b@" + std::to_string(address));
    return 1;
}
int handler_c(uint16_t address)
{
    g_calls.push_back("c@" + std::to_string(address));
    return 1;
}
void count_change()
{
    g_changes += 1;
}

// The counter is zeroed last, so nothing the earlier steps may have reported counts towards the
// script that follows.
void clear()
{
    cyc_plugin_registry_clear();
    cyc_plugin_on_change(count_change);
    g_calls.clear();
    g_changes = 0;
}

// One step of a registry script: the operation, its arguments, the result
// and the change-callback count after it.
enum Op { REG, ENABLE, DISABLE_ALL, RUN_AT, IS_ENABLED };
struct Step {
    Op op;
    const char *name;
    uint16_t address;
    CycPluginHandler handler; // REG; ENABLE: non-null means on
    // DISABLE_ALL returns nothing; its steps expect 0 because the runner's result variable starts
    // there.
    int result;
    // A running total since the start of the script, not the number of calls this step made.
    int changes;
};

struct Script {
    const char *title;
    std::vector<Step> steps;
    const char *calls; // handler calls made by the RUN_AT steps
    uint32_t count;    // registered plugins at the end
    uint32_t enabled;
    // Counts the runs that some plugin handled, not the handler calls: the run-order script makes
    // four calls but handles two runs.
    uint64_t handled;
};

CycPluginHandler const ON = handler_a; // any non-null value enables
// In the run-order script, the first run with a, b and c enabled calls a, which declines, then b,
// which handles it, so c is not reached. With b switched off the next run goes from a to c. The
// plugin at $9000 is registered but never enabled, so a run there returns 0. The log shows
// addresses in decimal: $8000 is 32768.
const Script kScripts[] = {
    {"a name registered twice",
     {{REG, "x", 0x8000, handler_a, 1, 0},
      {REG, "x", 0x8000, handler_a, 1, 0},
      {REG, "x", 0x8001, handler_a, 0, 0},
      {REG, "x", 0x8000, handler_b, 0, 0}},
     "",
     1,
     0,
     0},
    {"refused names and handlers",
     {{REG, nullptr, 0x8000, handler_a, 0, 0}, {REG, "", 0x8000, handler_a, 0, 0}, {REG, "y", 0x8000, nullptr, 0, 0}},
     "",
     0,
     0,
     0},
    {"change callback only on a change; disable-all always",
     {{REG, "x", 0x8000, handler_a, 1, 0},
      {ENABLE, "x", 0, ON, 1, 1},
      {ENABLE, "x", 0, ON, 1, 1},
      {IS_ENABLED, "x", 0, nullptr, 1, 1},
      {ENABLE, "nope", 0, ON, 0, 1},
      {IS_ENABLED, "nope", 0, nullptr, 0, 1},
      {ENABLE, "x", 0, nullptr, 1, 2},
      {DISABLE_ALL, nullptr, 0, nullptr, 0, 3}},
     "",
     1,
     0,
     0},
    {"run order: registration order, stops at the first that handles",
     {{REG, "a", 0x8000, handler_a, 1, 0},
      {REG, "b", 0x8000, handler_b, 1, 0},
      {REG, "c", 0x8000, handler_c, 1, 0},
      {REG, "far", 0x9000, handler_c, 1, 0},
      {RUN_AT, nullptr, 0x8000, nullptr, 0, 0},
      {ENABLE, "a", 0, ON, 1, 1},
      {ENABLE, "b", 0, ON, 1, 2},
      {ENABLE, "c", 0, ON, 1, 3},
      {RUN_AT, nullptr, 0x8000, nullptr, 1, 3},
      {RUN_AT, nullptr, 0x9000, nullptr, 0, 3},
      {ENABLE, "b", 0, nullptr, 1, 4},
      {RUN_AT, nullptr, 0x8000, nullptr, 1, 4}},
     "a@32768 b@32768 a@32768 c@32768",
     4,
     2,
     2},
};

TEST(PluginRegistry, Scripts)
{
    for (const Script &s : kScripts) {
        SCOPED_TRACE(s.title);
        // Each script starts from an empty registry, since its counts and its repeated names
        // assume no earlier entries.
        clear();
        for (size_t i = 0; i < s.steps.size(); i++) {
            const Step &st = s.steps[i];
            SCOPED_TRACE(i);
            int got = 0;
            switch (st.op) {
            case REG: got = cyc_plugin_register(st.name, st.address, st.handler); break;
            // The handler column only carries on or off here; the pointer itself is not passed on.
            case ENABLE: got = cyc_plugin_enable(st.name, st.handler != nullptr); break;
            case DISABLE_ALL: cyc_plugin_disable_all(); break;
            case RUN_AT: got = cyc_plugin_run_at(st.address); break;
            case IS_ENABLED: got = cyc_plugin_enabled(st.name); break;
            }
            EXPECT_EQ(got, st.result);
            EXPECT_EQ(g_changes, st.changes);
        }
        // Joins the log with single spaces and none in front, to match the form of the script's
        // string.
        std::string calls;
        for (const std::string &c : g_calls)
            calls += (calls.empty() ? "" : " ") + c;
        EXPECT_EQ(calls, s.calls);
        EXPECT_EQ(cyc_plugin_count(), s.count);
        EXPECT_EQ(cyc_plugin_enabled_count(), s.enabled);
        EXPECT_EQ(cyc_plugin_handled_count(), s.handled);
    }
    cyc_plugin_registry_clear();
}

TEST(PluginRegistry, HoldsOneHundredTwentyEightAndReadsBack)
{
    clear();
    // One name more than the registry holds. Each must be different, because a name already known
    // would be judged as a repeat and not as a new entry. Eight bytes hold "p128" and its
    // terminator.
    static char names[CYC_PLUGIN_MAX + 1][8];
    for (int i = 0; i <= CYC_PLUGIN_MAX; i++) {
        snprintf(names[i], sizeof names[i], "p%d", i);
        EXPECT_EQ(cyc_plugin_register(names[i], (uint16_t)(0x8000 + i), handler_a), i < CYC_PLUGIN_MAX) << i;
    }
    EXPECT_EQ(cyc_plugin_count(), (uint32_t)CYC_PLUGIN_MAX);
    const char *name = nullptr;
    uint16_t address = 0;
    // Starts at neither 0 nor 1, so the 0 expected below must have been written by the call.
    int enabled = -1;
    CycPluginHandler handler = nullptr;
    // 127 is the last valid index: its name is p127 and its address $8000 + 127 = $807F.
    ASSERT_TRUE(cyc_plugin_at(127, &name, &address, &enabled, &handler));
    EXPECT_STREQ(name, "p127");
    EXPECT_EQ(address, 0x807F);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(handler, handler_a);
    // Each output pointer may be null when the caller does not want that value.
    EXPECT_TRUE(cyc_plugin_at(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(cyc_plugin_at(128, &name, nullptr, nullptr, nullptr));
    cyc_plugin_registry_clear();
}

// The savers, the loader and the check are never called here. They exist to be told apart by
// address when the registry hands them back.
int32_t save_one(uint8_t *, size_t)
{
    return 0;
}
int32_t save_two(uint8_t *, size_t)
{
    return 0;
}
int load_one(const uint8_t *, size_t)
{
    return 1;
}
int check_one(const uint8_t *, size_t)
{
    return 1;
}

TEST(ModStateRegistry, NamesAndLimits)
{
    cyc_mod_state_registry_clear();
    // A name may have 63 characters at most, so these two strings sit on either side of the limit.
    // They also own the text that the table points to.
    const std::string n63(63, 'n'), n64(64, 'n');
    struct Case {
        const char *title;
        const char *name;
        CycModStateSave saver;
        CycModStateLoad loader;
        bool ok;
    } cases[] = {
        {"63 characters", n63.c_str(), save_one, load_one, true},
        {"64 characters", n64.c_str(), save_one, load_one, false},
        {"empty name", "", save_one, load_one, false},
        {"null name", nullptr, save_one, load_one, false},
        {"no saver", "s", nullptr, load_one, false},
        {"no loader", "s", save_one, nullptr, false},
        {"plain", "cyc.test", save_one, load_one, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cyc_mod_state_register(c.name, c.saver, c.loader), c.ok) << c.title;
    // Just the 63-character name and "cyc.test" were accepted, and they take indexes 0 and 1 in
    // that order. The checks below rely on those indexes.
    ASSERT_EQ(cyc_mod_state_count(), 2u);
    EXPECT_EQ(std::string(cyc_mod_state_name(0)), n63);

    // A second registration replaces the pair and keeps the attached check.
    EXPECT_FALSE(cyc_mod_state_attach("unknown", check_one));
    // A null check is refused even for a known name, so attaching cannot be used to detach.
    EXPECT_FALSE(cyc_mod_state_attach("cyc.test", nullptr));
    EXPECT_FALSE(cyc_mod_state_attach(nullptr, check_one));
    EXPECT_TRUE(cyc_mod_state_attach("cyc.test", check_one));
    EXPECT_TRUE(cyc_mod_state_register("cyc.test", save_two, load_one));
    EXPECT_EQ(cyc_mod_state_count(), 2u);
    // The saver changed while the index and the count did not: registering again updates the entry
    // in place.
    EXPECT_EQ(cyc_mod_state_saver(1), save_two);
    EXPECT_EQ(cyc_mod_state_data(1), check_one);
    // Entry 0 had no check attached, which reads back as null, just as an index past the end does
    // for names and savers.
    EXPECT_EQ(cyc_mod_state_data(0), nullptr);
    EXPECT_EQ(cyc_mod_state_loader("cyc.test"), load_one);
    EXPECT_EQ(cyc_mod_state_loader("cyc.Test"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(cyc_mod_state_name(2), nullptr);
    EXPECT_EQ(cyc_mod_state_saver(2), nullptr);

    static char names[CYC_MOD_STATE_MAX + 1][8];
    // Starts at 2 because two names are already in. The last turn, with i equal to the limit, is
    // the one that must be refused.
    for (uint32_t i = 2; i <= CYC_MOD_STATE_MAX; i++) {
        snprintf(names[i], sizeof names[i], "m%u", i);
        EXPECT_EQ(cyc_mod_state_register(names[i], save_one, load_one), i < CYC_MOD_STATE_MAX) << i;
    }
    EXPECT_EQ(cyc_mod_state_count(), (uint32_t)CYC_MOD_STATE_MAX);
    EXPECT_TRUE(cyc_mod_state_register("cyc.test", save_one, load_one)) << "a known name still re-registers when full";
    cyc_mod_state_registry_clear();
}

} // namespace
