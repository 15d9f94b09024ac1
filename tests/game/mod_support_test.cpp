// The game module's start with the mod runtime: the hook registration check
// that stops a start, and the mod-support entry points of this build.
#include <gtest/gtest.h>

#include <string>

#include "build_constants.h"
#include "cyc_mods.h"
#include "game_options.h"

namespace
{

int decline(uint16_t)
{
    return 0;
}

TEST(GameOptionsApply, AnUndeclaredHookSiteStopsTheStart)
{
    // The registry and the site table outlast a single test, so both are emptied here and again at
    // the end.
    cyc_plugin_registry_clear();
    cyc_hooks_use_sites(nullptr, 0);
    // 1 lets the start go on and 0 stops it; with no plugin registered, an empty site table is no
    // obstacle.
    EXPECT_EQ(cyc_game_options_apply(), 1);

    ASSERT_TRUE(cyc_plugin_register("speed", 0x8123, decline));
    testing::internal::CaptureStderr();
    EXPECT_EQ(cyc_game_options_apply(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cyc hooks] plugin speed registered at $8123: this program declares no such [[mod_function_hook]] site "
              "(game.toml)\n"
              "[cyc hooks] a mod plugin is registered for a hook site this program does not declare; fix game.toml "
              "[[mod_function_hook]] or the plugin\n");

    // The registration stays as it was; declaring a site at the same address, 0x8123, is enough to
    // turn the result to 1.
    const CycHookSite sites[] = {{nullptr, 0x8123, 0, 0}};
    cyc_hooks_use_sites(sites, 1);
    EXPECT_EQ(cyc_game_options_apply(), 1);
    cyc_plugin_registry_clear();
    // The sites array is local, so the table is emptied before it goes out of scope.
    cyc_hooks_use_sites(nullptr, 0);
    cyc_hooks_check_registrations();
}

TEST(ModSupport, NoCatalogAndCountedChanges)
{
    EXPECT_FALSE(cyc_mods_enabled());
    EXPECT_EQ(cyc_mods_catalog(), nullptr);
    // Earlier calls in the same process may have counted already, so only the difference is
    // checked.
    const uint64_t before = cyc_mods_change_count();
    cyc_mods_changed();
    cyc_mods_changed();
    EXPECT_EQ(cyc_mods_change_count(), before + 2);
}

} // namespace
