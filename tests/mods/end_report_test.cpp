// The "mod hooks:" end line: printed by a program whose game.toml declares
// a hook site, not by the product, which declares none.
#include <gtest/gtest.h>

#include <string>

#include "../runner/run_program.h"

namespace
{

TEST(ModEndReport, OnlyAProgramWithHookSitesPrintsIt)
{
    const ProgramResult site = run_program(
        CYC_HOOK_SITE_EXE, {std::string(CYC_FIXTURE_DIR) + "/hook_site.nes", "--headless", "--frames", "3"});
    ASSERT_EQ(site.code, 0) << site.err;
    EXPECT_NE(site.out.find("\nmod hooks: 1 sites, 0 callbacks run, 0 handled, 0 content mismatches; isolated calls: "
                            "0 in 0 scopes, 0 cycles, 0 failed\n"),
              std::string::npos)
        << site.out;
#ifdef CYC_PRODUCT_EXE
    const ProgramResult product = run_program(CYC_PRODUCT_EXE, {CYC_PRODUCT_IMAGE, "--headless", "--frames", "3"});
    ASSERT_EQ(product.code, 0) << product.err;
    EXPECT_EQ(product.out.find("mod hooks:"), std::string::npos) << product.out;
#endif
}

} // namespace
