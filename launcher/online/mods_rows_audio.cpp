// The audio page's Audio Buffer row: the low-latency audio package's
// buffer option, when the provider has that feature and it is available.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher_mods.h"
#include "mods_rows.h"

// Draws the Audio Buffer setting by searching the mod provider's features for the low-latency
// audio one and then walking through its options. The target option gets a slider here, while the
// diagnostics option is handed to the general option row. A changed slider value is sent straight
// to the provider as decimal text, and a refusal is reported through the model. Nothing is drawn
// when the provider lacks a needed callback or the feature is not found.
static bool is(const char *field, size_t size, const char *text)
{
    return strnlen(field, size) == strlen(text) && strncmp(field, text, size) == 0;
}

void draw_audio_buffer_row(LauncherModel *m, const LauncherTheme &theme)
{
    const VantryLauncherCModProvider *p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->get_feature || !p->get_feature_option || !p->set_feature_option)
        return;
    const int count = p->feature_count(p->user_data);
    LauncherModFeature feature{};
    bool found = false;
    for (int i = 0; i < count && !found; i++) {
        // Cleared on every pass so that nothing from an earlier feature remains; the loop stops on
        // a match, which leaves that feature in place for the code below.
        feature = LauncherModFeature{};
        found = p->get_feature(p->user_data, i, &feature) &&
                is(feature.id, sizeof feature.id, "low-latency-audio") &&
                is(feature.package_id, sizeof feature.package_id, "psx.audio.low-latency") &&
                launcher_mod_feature_available(p, &feature);
    }
    if (!found)
        return;
    ImGui::PushID("audio_buffer_settings");
    // The row stays visible but greyed when mods cannot be edited or the feature is off. The
    // returns above come before any push, so the ImGui stacks stay balanced.
    ImGui::BeginDisabled(!launcher_mods_editable(m) || !feature.enabled);
    for (int i = 0; i < feature.option_count; i++) {
        VantryLauncherCModOption option{};
        if (!p->get_feature_option(p->user_data, feature.package_id, feature.id, i, &option))
            continue;
        if (is(option.id, sizeof option.id, "target_ms") && option.min == 20 && option.max == 180 &&
            option.step == 5) {
            const bool disabled = option.disabled != 0;
            ImGui::BeginDisabled(disabled);
            draw_setting_label("Audio Buffer", theme, 150);
            ImGui::SetNextItemWidth(150);
            // strtol needs a terminator, and a completely filled field may lack one.
            option.value[sizeof option.value - 1] = '\0';
            int ms = (int)strtol(option.value, nullptr, 10);
            // The slider's answer alone is not enough: a disabled option must never be written to
            // the provider.
            if (draw_audio_buffer_slider("##buffer", ms) && !disabled) {
                char value[16];
                snprintf(value, sizeof value, "%d", ms);
                if (!p->set_feature_option(p->user_data, feature.package_id, feature.id, option.id, value))
                    launcher_mod_report_error(m);
            }
            ImGui::EndDisabled();
        } else if (is(option.id, sizeof option.id, "diagnostics")) {
            draw_mod_option(m, feature, option);
        }
    }
    ImGui::EndDisabled();
    ImGui::TextDisabled("%s", "Applies at next game start.");
    zel_text_note("Applies at next game start.");
    ImGui::PopID();
}
