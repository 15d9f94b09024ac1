// The QA command mod_feature over a test catalog: no catalog, the argument
// check, a change applied with the image path, and a refusal with the
// catalog's own text or the command's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "cyc_mods.h"
#include "fake_mod_provider.h"
#include "qa_client.h"
#include "qa_server.h"
#include "window_internal.h"

namespace
{

struct QaModFeature : ::testing::Test {
    QaClient client;
    FakeModProvider fake;

    void SetUp() override
    {
        cyc_tcp_reset();
        cyc_qa_register_commands();
        int port = 0;
        for (int tries = 0; tries < 20 && !cyc_tcp_listen(port = qa_free_port()); tries++) {
        }
        ASSERT_TRUE(client.connect_to(port));
        fake.add_package("skarrow.hd", "HD", "1.2");
        fake.add_feature("skarrow.hd", "widescreen", "Widescreen");
    }
    void TearDown() override
    {
        cyc_mods_use_catalog(nullptr);
        client.disconnect();
        cyc_tcp_reset();
    }
    std::string ask(const std::string &request)
    {
        EXPECT_EQ(request.size() + 1, client.send_some(request + "\n"));
        const std::vector<std::string> got = client.lines(1, [] {
            cyc_tcp_poll();
            usleep(200);
        });
        return got.empty() ? "" : got[0];
    }
};

TEST_F(QaModFeature, AppliesThroughTheCatalogOrSaysWhyNot)
{
    const std::string on = R"({"cmd":"mod_feature","id":4,"package":"skarrow.hd","feature":"widescreen","enabled":true})";
    const std::string no_catalog = R"({"id":4,"ok":false,"err":"mod_feature: this program has no mod catalog"})";
    EXPECT_EQ(no_catalog, ask(on));
    // A catalog without its apply slot is none either.
    const auto commit = fake.table.commit;
    fake.table.commit = nullptr;
    cyc_mods_use_catalog(fake.get());
    EXPECT_EQ(no_catalog, ask(on));
    fake.table.commit = commit;

    for (const char *missing : {R"({"cmd":"mod_feature","id":5,"package":"skarrow.hd","feature":"widescreen"})",
                                R"({"cmd":"mod_feature","id":5,"feature":"widescreen","enabled":false})",
                                R"({"cmd":"mod_feature","id":5,"package":"skarrow.hd","enabled":false})"})
        EXPECT_EQ(R"x({"id":5,"ok":false,"err":"mod_feature: package, feature, enabled (true|false)"})x", ask(missing));
    EXPECT_TRUE(fake.calls().empty());

    const uint64_t changes = cyc_mods_change_count();
    EXPECT_EQ(R"({"id":4,"ok":true})", ask(on));
    EXPECT_EQ("set_feature_enabled skarrow.hd widescreen 1", fake.last("set_feature_enabled"));
    EXPECT_EQ(std::string("commit ") + cyc_window_rom_path(), fake.last("commit"));
    EXPECT_EQ(1, fake.feature("skarrow.hd", "widescreen")->record.enabled);
    EXPECT_EQ(changes + 1, cyc_mods_change_count());

    // Refused by the set-feature slot or by the apply: the catalog's text
    // when it has one, else the command's own; nothing counted as changed.
    struct Case {
        const char *refused;
        const char *error; // null: the catalog has no text
        const char *reply;
    } cases[] = {
        {"commit", "widescreen needs 16:9", R"({"id":4,"ok":false,"err":"widescreen needs 16:9"})"},
        {"set_feature_enabled", "", R"({"id":4,"ok":false,"err":"mod_feature: not applied"})"},
        {"commit", nullptr, R"({"id":4,"ok":false,"err":"mod_feature: not applied"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refused);
        fake.refuse = {c.refused};
        fake.error = c.error ? c.error : "";
        fake.error_null = !c.error;
        EXPECT_EQ(c.reply, ask(on));
    }
    EXPECT_EQ(changes + 1, cyc_mods_change_count());
}

} // namespace
