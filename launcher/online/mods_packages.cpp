// The Mods page's Installed tab: the provider's packages as a searchable
// list and the selected package's details, with install, version rollback,
// remove and, for providers without per-feature slots, the Enabled switch
// and the package's own options. Everything is fetched from the provider
// every frame; refusals land in mods_status.
#include <cctype>
#include <cstring>

#include "launcher_mods.h"
#include "mods_pages.h"
#include "mods_rows.h"

// ---------------------------------------------------------------------------
// Shared by both tabs (mods_pages.h)

void mods_text(const LauncherTheme &theme, int colour, const char *text)
{
    zel_text_item_coloured(theme, colour, text);
}

void mods_text_wrapped(const LauncherTheme &theme, int colour, const char *text)
{
    // A wrap position of 0 makes ImGui wrap at the right edge of the window or child the text is
    // drawn in. The push has to be popped before returning, or later text of the caller would wrap
    // too.
    ImGui::PushTextWrapPos(0.0f);
    // Only a negative colour falls through to the plain text call; 0 is still a theme colour
    // index.
    if (colour >= 0)
        zel_text_item_coloured(theme, colour, text);
    else
        zel_text_item(text);
    ImGui::PopTextWrapPos();
}

bool mods_selectable(const char *text, bool selected, float height)
{
    // The position is read before Selectable, which moves the cursor on to the next item; read
    // afterwards, the text would land below its own row.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Every row has the same label, so callers wrap the call in PushID with something unique, or
    // rows in one window would share an ID. A height of 0 gives a row one text line high.
    const bool clicked = ImGui::Selectable("##row", selected, 0, ImVec2(0, height));
    const ImGuiStyle &style = ImGui::GetStyle();
    // Drawn by hand: a provider's text is never taken for a label ("##").
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + style.FramePadding.x * 0.5f, at.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), zel_text_or_empty(text));
    // AddText goes straight to the draw list and creates no item, so the text is reported
    // separately here.
    zel_text_note(text);
    return clicked;
}

std::string mods_field(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Works on arrays only: on a pointer, sizeof would give the pointer's size and the zero would land
// in the wrong place. A field filled to its last byte loses that byte; shorter text is unchanged.
#define END(field) (field)[sizeof(field) - 1] = 0

void mods_terminate(VantryLauncherCModOption &o)
{
    END(o.id), END(o.label), END(o.description), END(o.group), END(o.value), END(o.default_value);
}

void mods_terminate(LauncherModFeature &f)
{
    END(f.id), END(f.package_id), END(f.package_version), END(f.package_name), END(f.label), END(f.authors);
    END(f.description), END(f.source_label), END(f.source_url), END(f.group), END(f.note);
    for (LauncherModAuthorLink &l : f.author_links)
        END(l.name), END(l.address);
}

void mods_terminate(LauncherModPackage &p)
{
    END(p.id), END(p.version), END(p.name), END(p.authors), END(p.description), END(p.license);
    END(p.source_label), END(p.source_url), END(p.warning);
    for (LauncherModAuthorLink &l : p.author_links)
        END(l.name), END(l.address);
}

void mods_terminate(VantryLauncherCModResource &r)
{
    END(r.id), END(r.label), END(r.description), END(r.path), END(r.status), END(r.filters), END(r.tag);
    END(r.kind);
}

std::string mods_lower(std::string text)
{
    // tolower accepts only unsigned char values and EOF, and bytes of UTF-8 text above 127 can be
    // negative as plain char, hence the cast. The work is done byte by byte, so the length never
    // changes.
    for (char &c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

std::string mod_package_extension(const VantryLauncherCModProvider *p)
{
    // A missing provider, a null pointer and an empty string all fall back to the default, so
    // callers always have an extension to show and to build the file pattern from.
    const char *e = p && p->package_extension && *p->package_extension ? p->package_extension : ".hbmod";
    return std::string(e, zel_utf8_fit(e, 95));
}

std::string mod_package_filter(const VantryLauncherCModProvider *p)
{
    return p && p->package_filter && *p->package_filter ? p->package_filter : "Halbrin mod package (.hbmod)";
}

void mods_install_button(LauncherModel *model, const VantryLauncherCModProvider *p,
                         void (*done)(LauncherModel *, const VantryLauncherCModProvider *, const char *))
{
    const std::string extension = mod_package_extension(p);
    const std::string label = "Install " + extension;
    if (ImGui::Button(label.c_str())) {
        // The pattern is the extension with a star in front, so the default gives "*.hbmod".
        std::vector<std::string> patterns = {"*" + extension};
        const std::string filter = mod_package_filter(p);
        // The lambda keeps the raw model and provider pointers, so both must still be valid when
        // the picker calls back. The two strings are locals of this frame and are not captured.
        zel_pick_open_file(model, "Install Mod Package", patterns, filter.c_str(),
                           [model, p, done](const char *path) { done(model, p, path); });
    }
}

void mods_search_field(LauncherModel *model, const char *hint)
{
    ImGui::SetNextItemWidth(300);
    // The text lives in the model, so it outlasts the frame, and the package list and the option
    // list both filter by this one buffer.
    ImGui::InputTextWithHint("##mod_search", hint, model->mod_search, sizeof model->mod_search);
}

void mods_source_link(const char *label, const char *url, const LauncherTheme &theme)
{
    mods_text(theme, 12, "Source: ");
    // Zero spacing puts the link directly behind the prefix, whose own trailing space separates
    // the two.
    ImGui::SameLine(0, 0);
    draw_mod_link(label && *label ? label : "Project page", url, theme);
}

void mods_row_tooltip(const char *description)
{
    // Refers to the item submitted last, so it has to be called right after the row, before
    // anything else is drawn. The flag lets a disabled row show its description as well.
    if (description && *description && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420);
        ImGui::TextUnformatted(description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// ---------------------------------------------------------------------------
// Installed tab

bool mod_search_match(const char *search, const LauncherModPackage &p)
{
    // An empty search matches every package, so the lists are unfiltered until something is typed.
    if (!search || !*search)
        return true;
    // Name, id, authors and description are joined with spaces and searched as one text, ignoring
    // case. A search can therefore span two fields: "foo bar" also matches a name ending in "foo"
    // followed by the id "bar".
    const std::string text = mods_field(p.name, sizeof p.name) + " " + mods_field(p.id, sizeof p.id) + " " +
                             mods_field(p.authors, sizeof p.authors) + " " +
                             mods_field(p.description, sizeof p.description);
    return mods_lower(text).find(mods_lower(search)) != std::string::npos;
}

void on_mod_package_installed(LauncherModel *model, const VantryLauncherCModProvider *p, const char *path)
{
    // Without a path nothing was chosen, so the previous status message stays.
    if (!model || !path)
        return;
    if (p && p->install_package && p->install_package(p->user_data, path)) {
        zel_utf8_copy(model->mods_status, sizeof model->mods_status,
                      "Package installed. Changes apply when you press PLAY.");
        return;
    }
    // The provider is asked for its reason directly after the failed call. A missing provider or
    // install slot also ends up here and gets the general message, as does an empty reason.
    const char *why = p && p->last_error ? p->last_error(p->user_data) : nullptr;
    zel_utf8_copy(model->mods_status, sizeof model->mods_status, why && *why ? why : "The mod operation failed.");
}

static bool fetch_package(const VantryLauncherCModProvider *p, int index, LauncherModPackage &out)
{
    // Zeroed first, so fields the provider leaves alone read as empty or off. The contents of out
    // count only when this returns true; after a refusal its text fields have not been terminated.
    memset(&out, 0, sizeof out);
    if (!p->get_package(p->user_data, index, &out))
        return false;
    mods_terminate(out);
    return true;
}

static void draw_package_list(LauncherModel *model, const VantryLauncherCModProvider *p, bool features_api,
                              const LauncherTheme &theme)
{
    ImGui::BeginChild("##mod_list", ImVec2(300, 0), ImGuiChildFlags_Borders);
    const int count = p->package_count(p->user_data);
    // first_usable and selected_usable are tracked apart from shown because they ignore the
    // search, while shown counts only the rows drawn.
    int first_usable = -1, shown = 0;
    bool selected_usable = false;
    for (int i = 0; i < count; i++) {
        LauncherModPackage package;
        // Skipped packages keep their index: i is the provider's index throughout, and the
        // selection stores that index, not the position in the visible list. With package 1
        // unusable, the second visible row still selects 2.
        if (!fetch_package(p, i, package) || !launcher_mod_package_usable(p, package.id))
            continue;
        if (first_usable < 0)
            first_usable = i;
        // Checked before the search filter, so typing a search that hides the selected package
        // does not move the selection and its details stay open.
        selected_usable = selected_usable || i == model->mod_package_selected;
        if (!mod_search_match(model->mod_search, package))
            continue;
        shown++;
        ImGui::PushID(i);
        std::string row = mods_field(package.name, sizeof package.name) + "\n" +
                          mods_field(package.version, sizeof package.version);
        if (!features_api)
            row += package.enabled ? "  [enabled]" : "  [disabled]";
        // The row holds two lines, name above version and state, which is why it needs a fixed
        // height instead of the default single line.
        if (mods_selectable(row.c_str(), i == model->mod_package_selected, 52))
            model->mod_package_selected = i;
        if (package.has_warning)
            mods_text_wrapped(theme, 14, mods_field(package.warning, sizeof package.warning).c_str());
        ImGui::PopID();
    }
    if (shown == 0)
        mods_text(theme, 12, "No matching packages.");
    // Repairs a selection that points past the end or at an unusable package, for instance after a
    // removal. When no package is usable the index stays as it is, and draw_package_detail shows
    // its hint instead.
    if (!selected_usable && first_usable >= 0)
        model->mod_package_selected = first_usable;
    ImGui::EndChild();
}

static void draw_choice_combo(LauncherModel *model, const VantryLauncherCModProvider *p, const char *package_id,
                              const VantryLauncherCModOption &option, char *value)
{
    (void)model;
    draw_mod_option_label(option.label);
    // Starts as the raw value, so a value that matches none of the choices is still shown in the
    // closed combo.
    std::string preview = value;
    std::vector<LauncherModChoice> choices;
    for (int i = 0; i < option.choice_count; i++) {
        LauncherModChoice c;
        memset(&c, 0, sizeof c);
        // A choice the provider refuses is left out, so positions in choices can differ from the
        // provider's indexes. From here on only the id matters: it is compared with the value and
        // written back as the new one.
        if (!p->get_package_option_choice ||
            !p->get_package_option_choice(p->user_data, package_id, option.id, i, &c))
            continue;
        choices.push_back(c);
        if (strncmp(c.id, value, sizeof c.id) == 0)
            preview = c.label[0] ? mods_field(c.label, sizeof c.label) : mods_field(c.id, sizeof c.id);
    }
    if (page_combo_begin("##choice", preview.c_str())) {
        for (size_t i = 0; i < choices.size(); i++) {
            const LauncherModChoice &c = choices[i];
            const bool selected = strncmp(c.id, value, sizeof c.id) == 0;
            ImGui::PushID((int)i);
            // Writes up to MOD_VALUE_SIZE bytes, so the caller's buffer must have that size. The
            // change goes no further than the buffer; draw_package_options notices it and calls
            // the setter.
            if (mods_selectable(c.label[0] ? c.label : c.id, selected, 0))
                zel_utf8_copy(value, MOD_VALUE_SIZE, mods_field(c.id, sizeof c.id).c_str());
            if (selected)
                ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

static void draw_package_options(LauncherModel *model, const VantryLauncherCModProvider *p,
                                 const LauncherModPackage &package, const LauncherTheme &theme)
{
    std::string group;
    // Needed because group starts out empty: without it, leading options with no group would equal
    // the previous group and never get their "General" heading.
    bool first = true;
    for (int i = 0; i < package.option_count; i++) {
        VantryLauncherCModOption option;
        memset(&option, 0, sizeof option);
        if (!p->get_package_option || !p->get_package_option(p->user_data, package.id, i, &option))
            continue;
        mods_terminate(option);
        if (model->mod_search[0]) {
            // Reuses the package search for options: a copy of the package takes the option's
            // label as its name and the option's description and group as its description. Id and
            // authors stay, so searching for the package's id keeps all of its options visible,
            // while its name alone does not.
            LauncherModPackage probe = package;
            zel_utf8_copy(probe.name, sizeof probe.name, mods_field(option.label, sizeof option.label).c_str());
            const std::string about = mods_field(option.description, sizeof option.description) + " " +
                                      mods_field(option.group, sizeof option.group);
            zel_utf8_copy(probe.description, sizeof probe.description, about.c_str());
            if (!mod_search_match(model->mod_search, probe))
                continue;
        }
        const std::string option_group = mods_field(option.group, sizeof option.group);
        // A heading is drawn whenever the group differs from that of the previous visible option.
        // Options are not sorted, so the order A, B, A produces the A heading twice.
        if (first || option_group != group) {
            ImGui::Spacing();
            mods_text(theme, 7, option_group.empty() ? "General" : option_group.c_str());
            ImGui::Separator();
            group = option_group;
            first = false;
        }
        // The option's id separates controls that share a label, such as the "##choice" combo of
        // each choice option.
        ImGui::PushID(option.id);
        // The editors work on this copy of the provider's value. Nothing is kept between frames: a
        // change is sent through the setter below, and the next frame reads the option again.
        char value[MOD_VALUE_SIZE];
        zel_utf8_copy(value, sizeof value, mods_field(option.value, sizeof option.value).c_str());
        bool changed = false;
        // The group turns label and control into one item, so the tooltip after EndGroup reacts to
        // hovering either of them.
        ImGui::BeginGroup();
        switch (option.kind) {
        case 0: {
            // Only the exact text "true" counts as on; "True" or "1" shows an empty box, and the
            // first click then stores "true".
            bool on = strcmp(value, "true") == 0;
            if (ImGui::Checkbox(zel_text_or_empty(option.label), &on)) {
                zel_utf8_copy(value, sizeof value, on ? "true" : "false");
                changed = true;
            }
            break;
        }
        case 1: {
            // The combo does not report a change itself, so the value is compared before and
            // after. Picking the choice that is already set therefore causes no setter call.
            char before[MOD_VALUE_SIZE];
            memcpy(before, value, sizeof before);
            draw_choice_combo(model, p, package.id, option, value);
            changed = strcmp(before, value) != 0;
            break;
        }
        case 4:
            changed = draw_mod_binding_option(option, value);
            break;
        case 3:
            // The empty string stands where a feature id would go, since this is an option of the
            // package itself.
            changed = draw_mod_text_option(model, package.id, "", option, value, sizeof value);
            break;
        default:
            changed = draw_mod_number_option(option, value, false);
            break;
        }
        ImGui::EndGroup();
        mods_row_tooltip(option.description);
        if (changed) {
            if (!p->set_package_option || !p->set_package_option(p->user_data, package.id, option.id, value))
                launcher_mod_report_error(model);
            // Runs after a refused change too, not only after a stored one.
            launcher_mod_bios_recheck(model);
        }
        ImGui::PopID();
    }
}

static void draw_remove_modal(LauncherModel *model, const VantryLauncherCModProvider *p,
                              const LauncherModPackage &package)
{
    if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const std::string question = "Remove " + mods_field(package.name, sizeof package.name) + " " +
                                 mods_field(package.version, sizeof package.version) + " from this installation?";
    zel_text_item(question.c_str());
    if (ImGui::Button("Cancel", ImVec2(110, 0)))
        ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("Remove", ImVec2(110, 0))) {
        // Id and version are both passed, so the request names the version on display. Moving the
        // selection back one keeps it inside the shortened list: with 3 packages and index 2
        // selected, it becomes 1. Index 0 stays and then points at the package that moves up.
        if (p->remove_package && p->remove_package(p->user_data, package.id, package.version)) {
            if (model->mod_package_selected > 0)
                model->mod_package_selected--;
        } else {
            launcher_mod_report_error(model);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

static void draw_package_detail(LauncherModel *model, const VantryLauncherCModProvider *p, bool features_api,
                                const LauncherTheme &theme)
{
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), ImGuiChildFlags_Borders);
    LauncherModPackage package;
    // Checked again even though the list has just repaired the selection, because there may be no
    // usable package at all. EndChild is still needed on this early return, as ImGui requires it
    // for every BeginChild.
    if (!fetch_package(p, model->mod_package_selected, package) || !launcher_mod_package_usable(p, package.id)) {
        mods_text(theme, 12, "Install or select a package to configure it.");
        ImGui::EndChild();
        return;
    }
    mods_text(theme, 10, mods_field(package.name, sizeof package.name).c_str());
    ImGui::SameLine();
    mods_text(theme, 12, mods_field(package.version, sizeof package.version).c_str());
    if (package.authors[0])
        draw_mod_authors(package.authors, package.author_links, package.author_link_count, theme);
    if (package.description[0])
        mods_text_wrapped(theme, -1, mods_field(package.description, sizeof package.description).c_str());
    if (package.source_url[0])
        mods_source_link(mods_field(package.source_label, sizeof package.source_label).c_str(),
                         mods_field(package.source_url, sizeof package.source_url).c_str(), theme);
    if (package.license[0])
        mods_text(theme, 12, ("License: " + mods_field(package.license, sizeof package.license)).c_str());
    ImGui::Spacing();

    bool line_started = false; // the Enabled switch, the version combo and Remove share a line
    if (!features_api) {
        line_started = true;
        // ImGui edits a bool, so the record's flag is converted. The record is not updated; the
        // next frame shows whatever the provider then reports.
        bool enabled = package.enabled != 0;
        if (ImGui::Checkbox("Enabled", &enabled)) {
            if (!p->set_package_enabled || !p->set_package_enabled(p->user_data, package.id, enabled ? 1 : 0))
                launcher_mod_report_error(model);
            launcher_mod_bios_recheck(model);
        }
    }

    // The combo appears only from two versions up, and only when the provider can count, list and
    // select them.
    if (p->version_count && p->get_version && p->select_version && p->version_count(p->user_data, package.id) > 1) {
        const int versions = p->version_count(p->user_data, package.id);
        if (line_started)
            ImGui::SameLine();
        line_started = true;
        ImGui::SetNextItemWidth(170);
        const std::string current = mods_field(package.version, sizeof package.version);
        if (page_combo_begin("##mod_version", current.c_str())) {
            for (int i = 0; i < versions; i++) {
                LauncherModVersion v;
                memset(&v, 0, sizeof v);
                if (!p->get_version(p->user_data, package.id, i, &v))
                    continue;
                const std::string text = mods_field(v.version, sizeof v.version);
                ImGui::PushID(i);
                // The selection call sits in the condition, so it runs only for a clicked row, and
                // the error is reported only when the provider refuses.
                if (mods_selectable(text.c_str(), v.current != 0, 0) &&
                    !p->select_version(p->user_data, package.id, text.c_str()))
                    launcher_mod_report_error(model);
                if (v.current)
                    ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Select an installed version (rollback)");
    }

    if (package.removable) {
        if (line_started)
            ImGui::SameLine();
        // OpenPopup and BeginPopupModal must use the same title within the same ID scope, so both
        // are called inside this child window. The modal is drawn every frame and returns at once
        // while it is closed.
        if (ImGui::Button("Remove"))
            ImGui::OpenPopup("Remove mod package?");
        draw_remove_modal(model, p, package);
    }
    ImGui::Separator();
    if (!features_api)
        draw_package_options(model, p, package, theme);
    ImGui::EndChild();
}

void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme)
{
    // While a job is running the tab draws nothing and makes no provider calls.
    if (!model || model->job_busy || !model->mod_provider)
        return;
    const VantryLauncherCModProvider *p = model->mod_provider;
    if (!p->package_count || !p->get_package)
        return;
    // All five slots are required. A provider lacking even one is handled per package, with the
    // Enabled switch and the options shown here.
    const bool features_api =
        p->feature_count && p->get_feature && p->get_feature_option && p->set_feature_enabled && p->set_feature_option;

    mods_install_button(model, p, on_mod_package_installed);
    ImGui::SameLine();
    mods_search_field(model, "Search mods and options...");
    if (model->mods_status[0]) {
        ImGui::SameLine();
        mods_text(theme, 14, model->mods_status);
    }
    ImGui::Spacing();

    // The list goes first because it may correct the selection that the detail pane reads in the
    // same frame.
    draw_package_list(model, p, features_api, theme);
    ImGui::SameLine();
    draw_package_detail(model, p, features_api, theme);
}
