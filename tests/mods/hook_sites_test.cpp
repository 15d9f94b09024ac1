// Hook sites: the registration check's lines over small site tables, the
// armed flag, and dispatch at a site: signatures, the handled return, a
// declined call and pending interrupts; then the hook-site fixture run on
// the interpreter with a plugin that handles every other call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_constants.h"
#include "event_ring.h"
#include "mods_machine.h"

namespace
{

// Takes the hook sites through three stages: what registration prints and arms, when a site may
// fire, and what a dispatch does to the CPU. check() fills the plugin registry and the site table,
// then runs the registration check; after it the tests read hooks_armed, call the fire test or
// dispatch directly, or run whole frames. The handlers report through globals, so a test zeroes
// the call count before relying on it. Registry, site table and RTS hook outlive a test, which is
// why each one ends with reset_hooks().
int g_handler_calls;
int g_handler_result;
std::vector<uint8_t> g_stack_at_call;

int count_handler(uint16_t)
{
    g_handler_calls += 1;
    g_stack_at_call.push_back(cyc_cpu.s);
    return g_handler_result;
}
int alternate_handler(uint16_t)
{
    g_stack_at_call.push_back(cyc_cpu.s);
    // Uses the count before it is raised, so five calls return 0, 1, 0, 1, 0: the first is
    // declined, the second handled. The handled calls are thus the count / 2 rounded down, which
    // the fixture test relies on.
    return g_handler_calls++ & 1;
}

int g_rts_calls;
void count_rts()
{
    g_rts_calls += 1;
}

struct Plugin {
    const char *name;
    uint16_t address;
};

// Registers the plugins (enabled) and runs the check over the sites;
// returns the check's result and its stderr.
int check(const std::vector<CycHookSite> &sites, const std::vector<Plugin> &plugins, std::string *err,
          CycPluginHandler handler = count_handler)
{
    // The registry is emptied first so that no plugin of an earlier case stays in, and both
    // plugins and sites must be in place before the check compares them.
    cyc_plugin_registry_clear();
    for (const Plugin &p : plugins) {
        EXPECT_TRUE(cyc_plugin_register(p.name, p.address, handler));
        cyc_plugin_enable(p.name, 1);
    }
    cyc_hooks_use_sites(sites.data(), (uint32_t)sites.size());
    testing::internal::CaptureStderr();
    int ok = cyc_hooks_check_registrations();
    *err = testing::internal::GetCapturedStderr();
    return ok;
}

void reset_hooks()
{
    cyc_plugin_registry_clear();
    cyc_hooks_use_sites(nullptr, 0);
    // Run again over the empty tables, since with no site and no plugin the check leaves
    // hooks_armed at 0.
    cyc_hooks_check_registrations();
    cyc_mod_set_rts_hook(nullptr);
    cyc_cpu.rts_hook = nullptr;
}

TEST(HookSites, RegistrationCheckLines)
{
    // Eight plugins fit at one site. The ninth gives two lines, the limit and then the undeclared
    // site, because p9 was attached nowhere.
    static const char *const nine[9] = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
    std::vector<Plugin> nine_at_8000;
    for (const char *n : nine)
        nine_at_8000.push_back({n, 0x8000});
    const std::string undeclared_p9 =
        "[cyc hooks] plugin p9 registered at $8000: this program declares no such [[mod_function_hook]] site "
        "(game.toml)\n";
    struct Case {
        const char *title;
        // A site holds a plugin name, or null to take any plugin, then its address, signature
        // length and CRC. With length 0 no signature is compared.
        std::vector<CycHookSite> sites;
        std::vector<Plugin> plugins;
        int ok;
        std::string err;
        // One failure keeps all hooks unarmed: with nine plugins at a site, eight of them within
        // the limit, this is still 0.
        uint8_t armed;
    } cases[] = {
        {"no sites, no plugins", {}, {}, 1, "", 0},
        {"a site but no plugin", {{nullptr, 0x8000, 0, 0}}, {}, 1, "", 0},
        {"undeclared site",
         {},
         {{"speed", 0x8123}},
         0,
         "[cyc hooks] plugin speed registered at $8123: this program declares no such [[mod_function_hook]] site "
         "(game.toml)\n",
         0},
        {"wrong address gives both lines",
         {{"speed", 0x8000, 0, 0}},
         {{"speed", 0x8001}},
         0,
         "[cyc hooks] plugin speed registered at $8001, but game.toml declares that site at $8000\n"
         "[cyc hooks] plugin speed registered at $8001: this program declares no such [[mod_function_hook]] site "
         "(game.toml)\n",
         0},
        {"a named site is only its plugin's",
         {{"speed", 0x8000, 0, 0}},
         {{"other", 0x8000}},
         0,
         "[cyc hooks] plugin other registered at $8000: this program declares no such [[mod_function_hook]] site "
         "(game.toml)\n",
         0},
        {"ninth plugin at one site",
         {{nullptr, 0x8000, 0, 0}},
         nine_at_8000,
         0,
         "[cyc hooks] more than 8 plugins at site  $8000\n" + undeclared_p9,
         0},
        {"named and open sites attach",
         {{"speed", 0x8000, 0, 0}, {nullptr, 0x9000, 0, 0}},
         {{"speed", 0x8000}, {"any", 0x9000}},
         1,
         "",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string err;
        EXPECT_EQ(check(c.sites, c.plugins, &err), c.ok);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(cyc_mod_runtime.hooks_armed, c.armed);
        EXPECT_EQ(cyc_hook_last_site, -1);
    }
    reset_hooks();
}

TEST(HookSites, ArmedFollowsEnablingAndSuspension)
{
    const std::vector<CycHookSite> sites = {{nullptr, 0x8000, 0, 0}};
    std::string err;
    ASSERT_EQ(check(sites, {{"p", 0x8000}}, &err), 1);
    EXPECT_EQ(cyc_mod_runtime.hooks_armed, 1);
    // Marks a site as just passed, so that the -1 expected after the disable shows a reset and not
    // merely the starting value.
    cyc_hook_last_site = 0x8000;
    cyc_plugin_enable("p", 0);
    EXPECT_EQ(cyc_mod_runtime.hooks_armed, 0) << "armed needs an enabled plugin";
    EXPECT_EQ(cyc_hook_last_site, -1);
    cyc_plugin_enable("p", 1);
    EXPECT_EQ(cyc_mod_runtime.hooks_armed, 1);
    // Suspending leaves the plugin enabled: lifting it arms the hooks again without a new enable.
    cyc_hooks_suspend(1);
    EXPECT_EQ(cyc_mod_runtime.hooks_armed, 0);
    cyc_hooks_suspend(0);
    EXPECT_EQ(cyc_mod_runtime.hooks_armed, 1);
    cyc_plugin_disable_all();
    EXPECT_EQ(cyc_mod_runtime.hooks_armed, 0);
    reset_hooks();
}

TEST(HookSites, ShouldFireOnlyAtASiteWithNoInterruptPending)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("hook_site")));
    const std::vector<CycHookSite> sites = {{nullptr, 0x8000, 0, 0}};
    std::string err;
    ASSERT_EQ(check(sites, {{"p", 0x8000}}, &err), 1);
    struct Case {
        const char *title;
        uint16_t address;
        // The site passed last, or -1 for none. A declined call leaves PC at its site, so without
        // this mark the same call would fire again at once.
        int32_t last_site;
        uint8_t nmi, irq, reset;
        bool fires;
    } cases[] = {
        {"site", 0x8000, -1, 0, 0, 0, true},
        {"not a site", 0x8001, -1, 0, 0, 0, false},
        {"site just passed", 0x8000, 0x8000, 0, 0, 0, false},
        {"NMI pending", 0x8000, -1, 1, 0, 0, false},
        {"IRQ pending", 0x8000, -1, 0, 1, 0, false},
        {"reset pending", 0x8000, -1, 0, 0, 1, false},
    };
    for (const Case &c : cases) {
        cyc_hook_last_site = c.last_site;
        cyc_cpu.nmi_pending = c.nmi;
        cyc_cpu.irq_pending = c.irq;
        cyc_cpu.reset_pending = c.reset;
        EXPECT_EQ(cyc_hooks_should_fire(c.address), c.fires) << c.title;
    }
    cyc_cpu.nmi_pending = cyc_cpu.irq_pending = cyc_cpu.reset_pending = 0;
    cyc_hook_last_site = -1;
    reset_hooks();
}

// Dispatch at $8000 with the CPU as a JSR left it: S = $FD, the return
// address $1234 pushed at $01FE (low) and $01FF (high).
TEST(HookSites, DispatchSignaturesAndReturns)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("hook_site")));
    uint8_t code[4];
    for (int i = 0; i < 4; i++)
        code[i] = cyc_mod_peek_byte((uint16_t)(0x8000 + i));
    // The signature is a CRC-32 of the first four bytes at the site, as the machine reads them. In
    // the table crc ^ 1 differs by one bit, which is enough to keep the handler from being called.
    const uint32_t crc = cyc_ines_crc32(0, code, 4);
    struct Case {
        const char *title;
        CycHookSite site;
        int result;
        int calls;         // handler calls on one dispatch
        // A handled call ends as an RTS would: $1234 is pulled and raised by one, so PC becomes
        // $1235 and S goes from $FD to $FF. After a declined call or a mismatch both stay as they
        // were, and the routine itself can run.
        uint16_t pc;       // afterwards
        uint8_t s;         // afterwards
        int rts_calls;     // the CPU record's RTS hook
        uint64_t mismatch; // after two dispatches
    } cases[] = {
        {"handled call returns", {nullptr, 0x8000, 0, 0}, 1, 1, 0x1235, 0xFF, 1, 0},
        {"declined call leaves PC", {nullptr, 0x8000, 0, 0}, 0, 1, 0x8000, 0xFD, 0, 0},
        {"matching signature", {nullptr, 0x8000, 4, crc}, 1, 1, 0x1235, 0xFF, 1, 0},
        {"CRC mismatch", {nullptr, 0x8000, 4, crc ^ 1}, 1, 0, 0x8000, 0xFD, 0, 2},
        {"signature length 17", {nullptr, 0x8000, 17, crc}, 1, 0, 0x8000, 0xFD, 0, 2},
        {"unreadable signature byte", {nullptr, 0x4FFF, 2, 0}, 1, 0, 0x4FFF, 0xFD, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string err;
        const std::vector<CycHookSite> sites = {c.site};
        ASSERT_EQ(check(sites, {{"p", c.site.address}}, &err), 1);
        cyc_mod_set_rts_hook(count_rts);
        g_handler_result = c.result;
        for (int round = 0; round < 2; round++) {
            // The handler's count starts afresh each round while the site's statistics run on,
            // hence the factor 2 below. PC, S and the return address are set again too, since a
            // handled call moves PC and S.
            g_handler_calls = g_rts_calls = 0;
            cyc_cpu.pc = c.site.address;
            cyc_cpu.s = 0xFD;
            cyc_hw.ram[0x1FE] = 0x34;
            cyc_hw.ram[0x1FF] = 0x12;
            cyc_hooks_dispatch(c.site.address);
            EXPECT_EQ(g_handler_calls, c.calls);
            EXPECT_EQ(cyc_cpu.pc, c.pc);
            EXPECT_EQ(cyc_cpu.s, c.s);
            EXPECT_EQ(g_rts_calls, c.rts_calls);
        }
        uint64_t stats[3];
        cyc_hooks_stats(0, stats);
        // The three numbers are handler calls, handled calls and signature mismatches. A mismatch
        // calls no handler, so it shows only in the third.
        EXPECT_EQ(stats[0], 2u * (uint64_t)c.calls);
        EXPECT_EQ(stats[1], c.result ? 2u * (uint64_t)c.calls : 0u);
        EXPECT_EQ(stats[2], c.mismatch);
        uint64_t totals[3];
        cyc_hooks_stats(-1, totals);
        EXPECT_EQ(totals[2], c.mismatch);
        // stats still holds the numbers of site 0, so the zeros show that they are written even
        // for an index past the table.
        cyc_hooks_stats(1, stats);
        EXPECT_EQ(stats[0] + stats[1] + stats[2], 0u) << "no such site";
    }
    reset_hooks();
}

// The fixture's main loop calls the counting routine at $8000; the plugin
// handles every other call, so RAM counts half of them, and every call
// arrives with the stack one JSR deep.
TEST(HookSites, FixtureWithAPluginHandlingEveryOtherCall)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("hook_site")));
    std::vector<CycHookSite> signed_sites = {{nullptr, 0x8000, 4, 0}};
    uint8_t code[4];
    for (int i = 0; i < 4; i++)
        code[i] = cyc_mod_peek_byte((uint16_t)(0x8000 + i));
    signed_sites[0].signature = cyc_ines_crc32(0, code, 4);
    std::string err;
    ASSERT_EQ(check(signed_sites, {{"half", 0x8000}}, &err, alternate_handler), 1);
    ASSERT_EQ(cyc_mod_runtime.hooks_armed, 1);
    g_handler_calls = 0;
    g_stack_at_call.clear();
    const uint64_t first_event = cyc_event_ring_count();

    mods_test::run_frames(3);

    // The fixture keeps 16-bit counts with the low byte first: bytes 2 and 3 for the loop's calls,
    // 0 and 1 for runs of the routine.
    const uint32_t loop_calls = cyc_hw.ram[2] | cyc_hw.ram[3] << 8;
    const uint32_t counted = cyc_hw.ram[0] | cyc_hw.ram[1] << 8;
    const uint32_t handled = (uint32_t)g_handler_calls / 2;
    ASSERT_GT(loop_calls, 100u);
    // The frame may end between the loop's count and the site.
    EXPECT_TRUE((uint32_t)g_handler_calls == loop_calls || (uint32_t)g_handler_calls + 1 == loop_calls);
    const uint32_t declined = (uint32_t)g_handler_calls - handled;
    // A declined call goes on into the routine, which does the counting, so counted is one behind
    // if the last frame ends between the two.
    EXPECT_TRUE(counted == declined || counted + 1 == declined) << counted << " of " << declined;
    for (uint8_t s : g_stack_at_call)
        ASSERT_EQ(s, 0xFD);
    // The last frame may end between calls, with S at $FF, or within one, with the return address
    // still pushed and S at $FD.
    EXPECT_TRUE(cyc_cpu.s == 0xFF || cyc_cpu.s == 0xFD);

    uint64_t fired = 0, handled_events = 0, frames = 0;
    for (uint64_t i = first_event; i < cyc_event_ring_count(); i++) {
        CycEvent e;
        ASSERT_TRUE(cyc_event_ring_read(i, &e));
        if (e.kind != CYC_EV_MOD_HOOK)
            continue;
        EXPECT_EQ(e.a, 0x8000);
        EXPECT_EQ(e.b & 0xFFFF, 0u) << "site index";
        // Each frame logs one event for the site: value has the handler calls, the upper half of b
        // the handled ones. Summed over the three frames they must match the handler's own count.
        fired += e.value;
        handled_events += e.b >> 16;
        frames += 1;
    }
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(fired, (uint64_t)g_handler_calls);
    EXPECT_EQ(handled_events, handled);
    uint64_t totals[3];
    cyc_hooks_stats(-1, totals);
    EXPECT_EQ(totals[0], (uint64_t)g_handler_calls);
    EXPECT_EQ(totals[1], handled);
    EXPECT_EQ(totals[2], 0u);
    EXPECT_EQ(cyc_plugin_handled_count(), 0u) << "dispatch counts in the slots, not through run_at";
    reset_hooks();
}

} // namespace
