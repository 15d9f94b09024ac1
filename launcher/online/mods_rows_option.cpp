// A feature option as one row (on/off, choice, number, text, binding) and
// the text row with its file picker for options that have a browse filter.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher_mods.h"
#include "mods_rows.h"

// A provider's fixed-size text as a string (a full field may lack its NUL).
template <size_t N> static std::string field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// The text being edited and its field; every other text row refills the
// buffer from its own value.
static char text_edit[MOD_VALUE_SIZE];
// 0 means that no text row is being edited, so every row refills the shared buffer before drawing.
static ImGuiID text_edit_id;

void on_mod_text_browsed(LauncherModel *model, const VantryLauncherCModProvider *provider, const char *package_id,
                         const char *feature_id, const char *option_id, const char *path)
{
    if (!path || !*path)
        return;
    // The BIOS is judged again only after an accepted path; a refusal changes nothing but the
    // reported error.
    if (!launcher_mod_option_value_set(provider, package_id, feature_id, option_id, path))
        launcher_mod_report_error(model);
    else
        launcher_mod_bios_recheck(model);
}

void zel_mod_text_browse(LauncherModel *model, const VantryLauncherCModProvider *provider, const char *package_id,
                         const char *feature_id, const char *option_id, const char *title, const ModTextPicker &picker,
                         const std::function<void(bool)> &done, const char *pending)
{
    LauncherModBrowseFilter filter{};
    // Without a browse filter the call ends here, before a pending value is stored or done is
    // called.
    if (!mod_option_get(provider, package_id, feature_id, option_id, &filter))
        return;
    std::vector<std::string> patterns;
    for (int i = 0; i < filter.pattern_count; i++)
        patterns.push_back(field(filter.patterns[i]));
    // Stored before the picker opens, so that a path chosen later replaces the typed text and not
    // the other way round.
    if (pending) {
        const bool ok = launcher_mod_option_value_set(provider, package_id, feature_id, option_id, pending) != 0;
        if (done)
            done(ok);
    }
    if (!picker)
        return;
    // The ids are copied because the completion may run after the caller's strings are gone. The
    // model and provider are kept as plain pointers and must outlive the picker. The patterns and
    // the label last only for the picker call, so a picker that works later has to take its own
    // copies.
    const std::string package = package_id, feature = feature_id ? feature_id : "", option = option_id;
    picker(title, patterns, field(filter.label).c_str(), [model, provider, package, feature, option](const char *path) {
        on_mod_text_browsed(model, provider, package.c_str(), feature.c_str(), option.c_str(), path);
    });
}

bool draw_mod_text_option(LauncherModel *model, const char *package_id, const char *feature_id,
                          const VantryLauncherCModOption &option, char *value, size_t value_size)
{
    draw_mod_option_label(field(option.label).c_str());
    const VantryLauncherCModProvider *provider = model ? model->mod_provider : nullptr;
    const bool browse = mod_option_get(provider, package_id, feature_id, option.id, nullptr) != 0;
    const ImGuiID id = ImGui::GetID("##text");
    // All text rows share one buffer. The row being edited must keep its typed text, while the
    // others load their own value just before they are drawn.
    if (text_edit_id != id)
        zel_utf8_copy(text_edit, sizeof text_edit, field(option.value).c_str());

    const ImGuiStyle &style = ImGui::GetStyle();
    // Room for both labels, two paddings for each button and the gap between the buttons.
    const float buttons = ImGui::CalcTextSize("Browse").x + ImGui::CalcTextSize("Clear").x +
                          4 * style.FramePadding.x + style.ItemSpacing.x;
    const float avail = ImGui::GetContentRegionAvail().x;
    // The buttons share the field's line only if at least 96 pixels remain for the text. With
    // buttons of 110 and spacing of 8 that takes 214; at 300 available, the field may use 182.
    const bool one_line = browse && avail >= buttons + style.ItemSpacing.x + 96;
    const float width = one_line ? avail - buttons - style.ItemSpacing.x : avail;
    // Kept at 1 or more, because ImGui reads zero and negative widths as special requests.
    ImGui::SetNextItemWidth(std::max(1.0f, std::min(width, ImGui::CalcItemWidth())));
    ImGui::InputText("##text", text_edit, sizeof text_edit);
    // Claimed as soon as the field is activated, so that the next frame does not overwrite the
    // buffer with the stored value.
    if (ImGui::IsItemActivated())
        text_edit_id = id;
    bool wrote = false;
    // True only when editing ends with a change; leaving the field untouched writes nothing.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        zel_utf8_copy(value, value_size, text_edit);
        wrote = true;
    }
    // Released after the text has been copied out, and also when nothing was edited; otherwise
    // this row would stop following its option's value.
    if (ImGui::IsItemDeactivated())
        text_edit_id = 0;
    if (!browse)
        return wrote;

    if (one_line)
        ImGui::SameLine();
    const bool browse_pressed = ImGui::Button("Browse");
    if (avail >= buttons)
        ImGui::SameLine();
    // Clearing wins over text finished in the same frame: the value becomes empty and is reported
    // as written.
    if (ImGui::Button("Clear")) {
        if (value_size)
            value[0] = '\0';
        return true;
    }
    if (!browse_pressed)
        return wrote;
    const std::string title = field(option.label);
    // Text finished in this same frame goes along as the pending value and is stored by the browse
    // call. The false below keeps the caller from storing it a second time.
    zel_mod_text_browse(
        model, provider, package_id, feature_id, option.id, title.c_str(),
        [model](const char *t, std::vector<std::string> &patterns, const char *label,
                std::function<void(const char *)> completion) {
            zel_pick_open_file(model, t, patterns, label, std::move(completion));
        },
        [model](bool ok) {
            if (!ok)
                launcher_mod_report_error(model);
            else
                launcher_mod_bios_recheck(model);
        },
        wrote ? value : nullptr);
    return false;
}

// The choice row: the label of the choice whose id is the value (its id
// when the label is empty, the raw value when none matches).
static bool draw_choice(const VantryLauncherCModProvider *p, const LauncherModFeature &feature,
                        const VantryLauncherCModOption &option, char *value)
{
    draw_mod_option_label(field(option.label).c_str());
    std::vector<LauncherModChoice> choices;
    // A choice the provider fails to deliver is left out, so list positions may differ from the
    // provider's indexes; the stored value is therefore the id and not a position.
    if (p && p->get_feature_option_choice)
        for (int i = 0; i < option.choice_count; i++) {
            LauncherModChoice c{};
            if (p->get_feature_option_choice(p->user_data, feature.package_id, feature.id, option.id, i, &c))
                choices.push_back(c);
        }
    std::string preview = value;
    for (const LauncherModChoice &c : choices)
        if (field(c.id) == value) {
            preview = c.label[0] ? field(c.label) : field(c.id);
            break;
        }
    bool changed = false;
    if (page_combo_begin("##choice", preview.c_str())) {
        for (size_t i = 0; i < choices.size(); i++) {
            const LauncherModChoice &c = choices[i];
            const std::string id = field(c.id);
            const bool selected = id == value;
            // Choices may share a label, so the position in the list makes their ImGui ids
            // distinct.
            ImGui::PushID((int)i);
            const std::string label = c.label[0] ? field(c.label) : id;
            if (ImGui::Selectable((label + "###choice").c_str(), selected)) {
                zel_utf8_copy(value, MOD_VALUE_SIZE, id.c_str());
                changed = true;
            }
            zel_text_note(label.c_str());
            if (selected)
                ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

void draw_mod_option(LauncherModel *model, const LauncherModFeature &feature, const VantryLauncherCModOption &option)
{
    const VantryLauncherCModProvider *p = model ? model->mod_provider : nullptr;
    const std::string option_id = field(option.id);
    // Gives the fixed names inside the rows, such as "##integer", "##binding" and "##text", a
    // different id for each option. The number entries, the text buffer and the capture all rely
    // on this.
    ImGui::PushID(option_id.c_str());
    char value[MOD_VALUE_SIZE];
    // A working copy: the row functions write their new text here, and the option itself stays as
    // the provider gave it.
    zel_utf8_copy(value, sizeof value, field(option.value).c_str());
    const bool disabled = option.disabled != 0;
    ImGui::BeginDisabled(disabled);
    // The group turns the whole row into one item, so that the description appears wherever the
    // mouse rests on it.
    ImGui::BeginGroup();
    bool changed = false;
    // Kinds 0, 1, 3 and 4 are on/off, choice, text and binding; every other kind is drawn as a
    // number.
    switch (option.kind) {
    case 0: {
        // Only the exact text "true" counts as on; anything else, including an empty value, shows
        // as off.
        bool on = strcmp(value, "true") == 0;
        if (ImGui::Checkbox((field(option.label) + "###check").c_str(), &on)) {
            snprintf(value, sizeof value, "%s", on ? "true" : "false");
            changed = true;
        }
        zel_text_note(field(option.label).c_str());
        break;
    }
    case 1: changed = draw_choice(p, feature, option, value); break;
    case 4: changed = draw_mod_binding_option(option, value); break;
    case 3: changed = draw_mod_text_option(model, feature.package_id, feature.id, option, value, sizeof value); break;
    default: {
        const bool audio_buffer = field(feature.package_id) == "psx.audio.low-latency" &&
                                  field(feature.id) == "low-latency-audio" && option_id == "target_ms";
        changed = draw_mod_number_option(option, value, audio_buffer);
        break;
    }
    }
    ImGui::EndGroup();
    // Hover is also accepted on a disabled row, so its description can still be read.
    if (option.description[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420.0f);
        ImGui::TextUnformatted(field(option.description).c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    ImGui::EndDisabled();
    // A missing provider or callback counts as a refusal. The BIOS is judged again in either case.
    if (!disabled && changed) {
        const bool ok = p && p->set_feature_option &&
                        p->set_feature_option(p->user_data, feature.package_id, feature.id, option.id, value);
        if (!ok)
            launcher_mod_report_error(model);
        launcher_mod_bios_recheck(model);
    }
    ImGui::PopID();
}
