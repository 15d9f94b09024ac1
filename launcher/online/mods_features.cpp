// The Mods page's Features tab: the available features grouped under
// collapsible headers with a search, the selected feature's details,
// options, files and validation messages; switching features on and off
// ("Disable all" is all or nothing) and the resource prompts that follow
// switching one on.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "launcher_mods.h"
#include "mods_pages.h"
#include "mods_rows.h"

namespace
{

// Builds the Features tab anew each frame from the mod provider's callbacks: features are fetched,
// filtered by the search and sorted into rows, and the detail pane shows the one at
// model->mod_selected, which is a provider index and not a row number. Changes go straight back to
// the provider, and outcome texts go to model->mods_status. Switching a feature on can start a
// chain of file pickers for its missing required resources, in which the completion of one picker
// opens the next. Quick Mods and the script's import command share the same fetch helper, and
// Quick Mods switches features through the same function as the tab.
struct Listed {
    int index; // provider index
    LauncherModFeature feature;
};

const char *const experimental_text =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
const char *const developer_text = "A work-in-progress instrument rather than a player feature. Released builds do "
                                   "not include it -- you are seeing it because this is a local build.";

// Zeroes the struct before the call, so a field the provider leaves unwritten reads as 0 or as
// empty text. The text arrays are terminated before the caller sees them, because the rest of the
// code uses them as C strings. On false, out holds nothing to rely on.
bool fetch_feature(const VantryLauncherCModProvider *p, int index, LauncherModFeature &out)
{
    memset(&out, 0, sizeof out);
    if (!p->get_feature(p->user_data, index, &out))
        return false;
    mods_terminate(out);
    return true;
}

// Works like fetch_feature, for one resource of one feature. The index counts within that
// feature's resources, from 0 to resource_count - 1.
bool fetch_resource(const VantryLauncherCModProvider *p, const char *package_id, const char *feature_id, int index,
                    VantryLauncherCModResource &out)
{
    memset(&out, 0, sizeof out);
    if (!p->get_resource(p->user_data, package_id, feature_id, index, &out))
        return false;
    mods_terminate(out);
    return true;
}

// Joins the searchable texts with spaces, so that the end of one field and the start of the next
// do not form a word. The result is lowercased to match the search text, which draw_mod_features
// lowercases too. The maturity word is added so that typing "exp" finds a feature of maturity 1
// even when its own texts do not say so.
std::string feature_search_text(const LauncherModFeature &f)
{
    std::string text = std::string(f.label) + " " + f.group + " " + f.authors + " " + f.description + " " +
                       f.package_name + " " + f.package_id + " " + f.note;
    if (f.maturity == 1)
        text += " EXPERIMENTAL";
    else if (f.maturity == 2)
        text += " DEVELOPER";
    return mods_lower(text);
}

void set_status(LauncherModel *model, const std::string &text)
{
    // The limit is the size of the model's array, so a long message is cut rather than written
    // past the end.
    zel_utf8_copy(model->mods_status, sizeof model->mods_status, text.c_str());
}

// Accepts both spellings of the folder kind; any other kind gets a file picker and the file button
// captions.
bool folder_kind(const char *kind)
{
    return strcmp(kind, "directory") == 0 || strcmp(kind, "folder") == 0;
}

// Moves the prompt chain on after one picker. With ok it looks for the next missing resource from
// index + 1. A null path means that the user picked nothing, which leaves a reminder and ends the
// chain. A path with ok false means a refused file or an import; the chain ends too, but the
// status is left alone, since the picker's completion has dealt with that case.
void on_mod_resource_prompt_done(LauncherModel *model, const std::string &package_id, const std::string &feature_id,
                                 int index, const std::string &label, const char *path, bool ok)
{
    if (ok) {
        prompt_missing_mod_resources(model, package_id, feature_id, index + 1);
        return;
    }
    if (!path)
        set_status(model, label + " not selected. Select it under Files before PLAY.");
}

} // namespace

void on_mod_feature_package_installed(LauncherModel *model, const VantryLauncherCModProvider *provider,
                                      const char *path)
{
    on_mod_package_installed(model, provider, path);
}

// ---------------------------------------------------------------------------
// Switching and resources

void launcher_mod_feature_set_enabled(LauncherModel *model, const LauncherModFeature &feature, bool on)
{
    if (!model)
        return;
    const VantryLauncherCModProvider *p = model->mod_provider;
    // The checks run left to right and stop at the first that fails, so the provider is called
    // only when it exists, can switch features, the mods are editable and the feature is
    // available. A failure at any of them ends in the same error report.
    const bool done = p && p->set_feature_enabled && launcher_mods_editable(model) &&
                      launcher_mod_feature_available(p, &feature) &&
                      p->set_feature_enabled(p->user_data, feature.package_id, feature.id, on ? 1 : 0) != 0;
    if (!done)
        launcher_mod_report_error(model);
    else if (on)
        prompt_missing_mod_resources(model, feature.package_id, feature.id, 0);
    // Runs after a failure as well as after a change in either direction.
    launcher_mod_bios_recheck(model);
}

void launcher_mod_disable_all(LauncherModel *model)
{
    if (!model || !model->mod_provider)
        return;
    const VantryLauncherCModProvider *p = model->mod_provider;
    if (!p->feature_count || !p->get_feature || !p->set_feature_enabled)
        return;
    // Reads every feature before switching one, so a failed read returns with nothing changed. The
    // list also stays fixed afterwards, which the pointers kept in switched depend on: growing it
    // could move the elements.
    std::vector<LauncherModFeature> all;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; i++) {
        LauncherModFeature f;
        if (!fetch_feature(p, i, f)) {
            launcher_mod_report_error(model);
            return;
        }
        all.push_back(f);
    }
    std::vector<const LauncherModFeature *> switched;
    for (const LauncherModFeature &f : all) {
        // Features that are already off or gated are passed over. They do not enter switched, so
        // undoing cannot turn on something that was off before.
        if (!f.enabled || launcher_mod_feature_gated(p, &f))
            continue;
        if (p->set_feature_enabled(p->user_data, f.package_id, f.id, 0)) {
            switched.push_back(&f);
            continue;
        }
        // Copies the reason before undoing, because the calls below go to the same provider and
        // may replace or free the text behind last_error.
        const char *why = p->last_error ? p->last_error(p->user_data) : nullptr;
        char kept[256] = {};
        if (why)
            zel_utf8_copy(kept, sizeof kept, why);
        // Undoes in reverse order of switching. If A and B were switched off and C fails, B is
        // turned back on first and then A. The test takes i before the decrement, so the unsigned
        // counter stops at 0 without wrapping.
        for (size_t i = switched.size(); i-- > 0;)
            p->set_feature_enabled(p->user_data, switched[i]->package_id, switched[i]->id, 1);
        if (kept[0])
            set_status(model, kept);
        else
            launcher_mod_report_error(model);
        return;
    }
    launcher_mod_bios_recheck(model);
    set_status(model, "All mod features disabled. Changes apply on PLAY.");
}

// Opens at most one picker per call: for the first required resource, from first onward, that has
// no path. With resource 0 optional and 1 and 2 required but empty, a call with first 0 opens the
// picker for 1; once that succeeds, the callback calls again with 2. A negative first counts as 0,
// and reaching the end without a match opens nothing.
void prompt_missing_mod_resources(LauncherModel *model, const std::string &package_id, const std::string &feature_id,
                                  int first)
{
    if (!model || !model->mod_provider)
        return;
    const VantryLauncherCModProvider *p = model->mod_provider;
    if (!p->resource_count || !p->get_resource || !p->set_resource)
        return;
    const int n = p->resource_count(p->user_data, package_id.c_str(), feature_id.c_str());
    for (int i = first < 0 ? 0 : first; i < n; i++) {
        VantryLauncherCModResource r;
        // A resource that cannot be read is passed over like an optional or filled one, so it does
        // not hold up the prompts for those after it.
        if (!fetch_resource(p, package_id.c_str(), feature_id.c_str(), i, r) || !r.required || r.path[0])
            continue;
        const std::string label = r.label;
        // The lambda holds its own copies of the ids and the label, since it can run after this
        // function has returned and r is gone. The model is held as a bare pointer and has to
        // outlive the picker.
        pick_mod_feature_resource(model, package_id.c_str(), feature_id.c_str(), r,
                                  [model, package_id, feature_id, i, label](const char *path, bool ok) {
                                      on_mod_resource_prompt_done(model, package_id, feature_id, i, label, path, ok);
                                  });
        return;
    }
}

// Asks the user for a path and passes it to the provider, or to the content import for an imported
// resource. done may be empty. Otherwise it gets a null path when nothing was picked, the path
// with true when the provider accepted it, and the path with false when it was refused or went to
// the import.
void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const VantryLauncherCModResource &resource,
                               std::function<void(const char *, bool)> done)
{
    if (!model || !model->mod_provider || !model->mod_provider->set_resource)
        return;
    const VantryLauncherCModProvider *p = model->mod_provider;
    VantryLauncherCModResource r = resource;
    mods_terminate(r);
    std::vector<std::string> patterns;
    const std::string filters = r.filters;
    // Splits the filters at commas and drops empty parts. "iso,,bin" gives "iso" from start 0,
    // nothing from start 4 and "bin" from start 5; start then becomes 9, past the size of 8, and
    // the loop ends. Empty filters give no patterns.
    for (size_t start = 0; start <= filters.size();) {
        size_t comma = filters.find(',', start);
        if (comma == std::string::npos)
            comma = filters.size();
        if (comma > start)
            patterns.push_back(filters.substr(start, comma - start));
        start = comma + 1;
    }
    // A resource marked as imported still takes the set_resource road when the provider has no
    // import function.
    const bool import = r.imported && p->import_content;
    // Copies the ids because the caller's pointers may come from a feature that lives only for the
    // current frame, while the completion may run later.
    const std::string pkg = zel_text_or_empty(package_id), feat = zel_text_or_empty(feature_id), id = r.id,
                      label = r.label;
    auto completion = [model, p, pkg, feat, id, label, import, done](const char *path) {
        if (!path) {
            if (done)
                done(nullptr, false);
            return;
        }
        if (import) {
            launcher_content_import(model, pkg.c_str(), feat.c_str(), id.c_str(), path);
            // ok is false although a path was picked, because set_resource has not accepted
            // anything here. In a prompt chain this stops further pickers.
            if (done)
                done(path, false);
            return;
        }
        if (p->set_resource(p->user_data, pkg.c_str(), feat.c_str(), id.c_str(), path)) {
            set_status(model, label + " verified. Changes apply on PLAY.");
            if (done)
                done(path, true);
        } else {
            launcher_mod_report_error(model);
            if (done)
                done(path, false);
        }
    };
    if (folder_kind(r.kind))
        zel_pick_folder(model, r.label, completion);
    else
        zel_pick_open_file(model, r.label, patterns, r.tag[0] ? r.tag : nullptr, completion);
}

// ---------------------------------------------------------------------------
// The tab

static void draw_resource(LauncherModel *model, const VantryLauncherCModProvider *p, const LauncherModFeature &f,
                          const VantryLauncherCModResource &r, const LauncherTheme &theme)
{
    // Several resources can show buttons with the same caption, so the resource id keeps their
    // ImGui ids apart.
    ImGui::PushID(r.id);
    const std::string label = r.label;
    zel_text_item(r.required ? r.label : (label + " (optional)").c_str());
    if (r.description[0])
        mods_text_wrapped(theme, -1, r.description);
    const bool texture_pack = strcmp(r.tag, "HD texture pack") == 0;
    const char *status = r.status[0] ? r.status : "Not selected";
    if (r.valid && texture_pack) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.25f, 0.80f, 0.35f, 1.0f));
        mods_text_wrapped(theme, -1, status);
        ImGui::PopStyleColor();
    } else {
        // Separates an absence that is no problem from one that needs action: the two "not
        // installed" texts and an optional resource without a path are muted, while other invalid
        // states get the stronger colour.
        const bool muted = !r.valid && (strcmp(r.status, "Not installed") == 0 ||
                                        strcmp(r.status, "No texture pack installed") == 0 ||
                                        (!r.required && !r.path[0]));
        mods_text_wrapped(theme, r.valid ? 10 : muted ? 12 : 14, status);
    }
    if (r.path[0]) {
        const char *base = r.path;
        // Leaves base just after the last separator of either kind, so "packs/hd\a.bin" shows
        // "a.bin". The tooltip gives the full path.
        for (const char *c = r.path; *c; c++)
            if (*c == '/' || *c == '\\')
                base = c + 1;
        mods_text(theme, 12, base);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", r.path);
    }
    const bool folder = folder_kind(r.kind);
    const char *button = texture_pack ? "Select Texture Pack Folder"
                         : r.path[0]  ? (folder ? "Change folder" : "Change file")
                                      : (folder ? "Select folder" : "Select file");
    if (ImGui::Button(button))
        pick_mod_feature_resource(model, f.package_id, f.id, r, nullptr);
    if (!r.required && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button("Clear selection")) {
            if (p->set_resource(p->user_data, f.package_id, f.id, r.id, ""))
                set_status(model, label + " selection cleared. Changes apply on PLAY.");
            else
                launcher_mod_report_error(model);
        }
    }
    if (folder && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button("Open folder")) {
            std::string uri, error;
            // Clears any older SDL error first, so that the text read after a failure belongs to
            // this attempt. The message is taken from the URI conversion, then from SDL, then from
            // the fixed sentence.
            SDL_ClearError();
            if (folder_to_file_uri(r.path, &uri, &error) && zel_open_in_shell(uri.c_str())) {
                set_status(model, label + " opened.");
            } else {
                if (error.empty())
                    error = SDL_GetError();
                set_status(model,
                           "Could not open folder: " + (error.empty() ? "The system folder opener failed." : error));
            }
        }
    }
    ImGui::Spacing();
    ImGui::PopID();
}

static void draw_badge(const LauncherTheme &theme, int maturity)
{
    const bool experimental = maturity == 1;
    mods_text(theme, experimental ? 14 : 10, experimental ? "EXP" : "DEV");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s\n%s", experimental ? "EXPERIMENTAL" : "DEVELOPER",
                          experimental ? experimental_text : developer_text);
}

static void draw_feature_row(LauncherModel *model, const Listed &item, const LauncherTheme &theme)
{
    const LauncherModFeature &f = item.feature;
    // Every row uses the label "##enabled", so both ids go on the stack: a feature id need not be
    // unique across packages.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on))
        launcher_mod_feature_set_enabled(model, f, on);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s %s\n%s%s%s", on ? "Disable" : "Enable", f.label, f.description, f.note[0] ? "\n" : "",
                          f.note);
    if (f.attention) {
        ImGui::SameLine();
        mods_text(theme, 14, "!");
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", f.note);
    }
    if (f.maturity == 1 || f.maturity == 2) {
        ImGui::SameLine();
        draw_badge(theme, f.maturity);
    }
    ImGui::SameLine();
    const std::string row = std::string(f.label) + "\n" + (f.package_name[0] ? f.package_name : f.package_id) +
                            (f.package_version[0] ? "  " : "") + f.package_version;
    // Stores the provider index, not the row position, so the selection stays on the same feature
    // when the search changes the rows.
    if (mods_selectable(row.c_str(), item.index == model->mod_selected, 44))
        model->mod_selected = item.index;
    ImGui::PopID();
    ImGui::PopID();
}

static void draw_feature_list(LauncherModel *model, const std::vector<Listed> &listed, int available,
                              const LauncherTheme &theme)
{
    ImGui::BeginChild("##mod_feature_list", ImVec2(330, 0), ImGuiChildFlags_Borders);
    const bool searching = model->mod_search[0] != 0;
    for (size_t i = 0; i < listed.size();) {
        const std::string group = listed[i].feature.group;
        size_t end = i;
        // Finds the run of neighbours that share a group. Groups A, A, B give the runs 0 to 2 and
        // 2 to 3. A group gets a single header only if the sort has put its features side by side.
        while (end < listed.size() && group == listed[end].feature.group)
            end++;
        ImGui::PushID(group.empty() ? "##general" : group.c_str());
        // Set on every frame of a search, so a header that was collapsed earlier cannot hide a
        // match.
        if (searching)
            ImGui::SetNextItemOpen(true);
        if (ImGui::CollapsingHeader(group.empty() ? "General" : group.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t k = i; k < end; k++)
                draw_feature_row(model, listed[k], theme);
        ImGui::PopID();
        i = end;
    }
    if (listed.empty())
        mods_text(theme, 12, available == 0 ? "No mod features installed." : "No matching features.");
    ImGui::EndChild();
}

static void draw_feature_detail(LauncherModel *model, const VantryLauncherCModProvider *p, int available,
                                const LauncherTheme &theme)
{
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), ImGuiChildFlags_Borders);
    LauncherModFeature f;
    // The index may come from a script or from an earlier list, so the feature is read and checked
    // again. The early return still has to call EndChild, which ImGui needs after every
    // BeginChild.
    if (available == 0 || !fetch_feature(p, model->mod_selected, f) || !launcher_mod_feature_available(p, &f)) {
        mods_text(theme, 12, "Install or select a feature to configure it.");
        ImGui::EndChild();
        return;
    }
    mods_text(theme, 10, f.label);
    if (model->quick_mods_offered && p->set_feature_quick) {
        bool quick = f.quick_access != 0;
        // Checkbox returns true only in the frame of a change, so the provider is called once per
        // click. quick is a local copy, and the next frame shows what the provider then reports.
        if (ImGui::Checkbox("Show in Quick Mods", &quick) &&
            !p->set_feature_quick(p->user_data, f.package_id, f.id, quick ? 1 : 0))
            launcher_mod_report_error(model);
    }
    if (f.maturity == 1 || f.maturity == 2) {
        ImGui::SameLine();
        mods_text(theme, f.maturity == 1 ? 14 : 10, f.maturity == 1 ? "EXPERIMENTAL" : "DEVELOPER");
    }
    if (f.group[0]) {
        ImGui::SameLine();
        mods_text(theme, 12, f.group);
    }
    const std::string from = std::string("From ") + (f.package_name[0] ? f.package_name : f.package_id) +
                             (f.package_version[0] ? " " : "") + f.package_version;
    mods_text(theme, 12, from.c_str());
    if (f.authors[0])
        draw_mod_authors(f.authors, f.author_links, f.author_link_count, theme);
    if (f.source_url[0])
        mods_source_link(f.source_label, f.source_url, theme);
    if (f.maturity == 1 || f.maturity == 2) {
        mods_text_wrapped(theme, f.maturity == 1 ? 14 : 10, f.maturity == 1 ? experimental_text : developer_text);
        ImGui::Spacing();
    }
    if (f.description[0])
        mods_text_wrapped(theme, -1, f.description);
    ImGui::Spacing();
    if (f.camera_controls) {
        ImGui::Separator();
        ImGui::Spacing();
        mods_text(theme, 7, "3D camera controls");
        if (f.enabled) {
            mods_text_wrapped(theme, -1,
                              "This mod adds live camera input. Review the current right-stick and keyboard "
                              "bindings before playing.");
            if (ImGui::Button("Review Camera Bindings"))
                launcher_page_open_controller(model, 0);
        } else {
            mods_text_wrapped(theme, -1, "Enable this feature to expose its camera bindings on the Controller page.");
        }
        ImGui::Spacing();
    }
    if (f.option_count > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        std::string group;
        bool first = true;
        for (int i = 0; i < f.option_count; i++) {
            VantryLauncherCModOption option;
            memset(&option, 0, sizeof option);
            if (!p->get_feature_option(p->user_data, f.package_id, f.id, i, &option))
                continue;
            mods_terminate(option);
            // A heading appears when the group differs from that of the option before. first is
            // needed for an opening option without a group, which would equal the empty start
            // value and get no "Configuration" heading.
            if (first || group != option.group) {
                ImGui::Spacing();
                mods_text(theme, 7, option.group[0] ? option.group : "Configuration");
                ImGui::Separator();
                group = option.group;
                first = false;
            }
            draw_mod_option(model, f, option);
        }
    }
    // set_resource is required even to list the files, because the rows offer buttons that write
    // through it.
    const int resources = p->resource_count && p->get_resource && p->set_resource
                              ? p->resource_count(p->user_data, f.package_id, f.id)
                              : 0;
    if (resources > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        mods_text(theme, 7, "Files");
        for (int i = 0; i < resources; i++) {
            VantryLauncherCModResource r;
            if (fetch_resource(p, f.package_id, f.id, i, r))
                draw_resource(model, p, f, r, theme);
        }
    }
    if (f.note[0]) {
        ImGui::Spacing();
        mods_text_wrapped(theme, f.attention ? 14 : 12, f.note);
    }
    const int messages = p->validation_count && p->get_validation
                             ? p->validation_count(p->user_data, f.package_id, f.id)
                             : 0;
    if (messages > 0) {
        ImGui::Spacing();
        mods_text(theme, 7, "Validation");
        ImGui::Separator();
        for (int i = 0; i < messages; i++) {
            LauncherModValidation v;
            memset(&v, 0, sizeof v);
            if (!p->get_validation(p->user_data, f.package_id, f.id, i, &v))
                continue;
            // This struct does not go through mods_terminate, so each text is read together with
            // the size of its array.
            const std::string message = mods_field(v.message, sizeof v.message);
            const std::string resource = mods_field(v.resource, sizeof v.resource);
            const std::string a = mods_field(v.detail, sizeof v.detail), b = mods_field(v.hint, sizeof v.hint);
            ImGui::PushID(i);
            mods_text_wrapped(theme, v.level == 2 ? 14 : 12, message.c_str());
            if (!resource.empty())
                mods_text(theme, 12, ("Resource: " + resource).c_str());
            // With "x" in a and "y" in b the line reads "Also involved: x / y"; with a empty it is
            // just "y".
            if (!b.empty())
                mods_text(theme, 12, ("Also involved: " + a + (a.empty() ? "" : " / ") + b).c_str());
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

void draw_mod_features(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model || model->job_busy || !model->mod_provider)
        return;
    const VantryLauncherCModProvider *p = model->mod_provider;
    if (!p->feature_count || !p->get_feature || !p->get_feature_option || !p->set_feature_enabled ||
        !p->set_feature_option)
        return;
    const int count = p->feature_count(p->user_data);

    mods_install_button(model, p, on_mod_feature_package_installed);
    ImGui::SameLine();
    if (ImGui::Button("Disable all"))
        launcher_mod_disable_all(model);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Disable every installed mod feature");
    ImGui::SameLine();
    mods_search_field(model, "Search features, groups, packages...");
    if (model->mods_status[0])
        mods_text_wrapped(theme, 14, model->mods_status);
    ImGui::Spacing();

    // The number of features can shrink between frames. With 3 features left, a selection of 5
    // becomes 2.
    if (count <= 0)
        model->mod_selected = 0;
    else if (model->mod_selected >= count)
        model->mod_selected = count - 1;

    std::vector<Listed> listed;
    int available = 0, first_available = -1;
    bool selected_available = false;
    const std::string search = mods_lower(model->mod_search);
    for (int i = 0; i < count; i++) {
        Listed item;
        item.index = i;
        if (!fetch_feature(p, i, item.feature) || !launcher_mod_feature_available(p, &item.feature))
            continue;
        // Counted before the search is applied, so an empty list can say whether no feature is
        // there or none matches. The selection is checked here too, which keeps a selected feature
        // in the detail pane while the search hides its row.
        available++;
        if (first_available < 0)
            first_available = i;
        selected_available = selected_available || i == model->mod_selected;
        if (!search.empty() && feature_search_text(item.feature).find(search) == std::string::npos)
            continue;
        listed.push_back(item);
    }
    // Features that compare equal keep the provider's order, so rows do not change places from
    // frame to frame.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed &a, const Listed &b) { return mod_feature_less(a.feature, b.feature); });
    // Moves the selection only when its feature is not available: to the top row shown, or to the
    // first available feature when the search matches nothing.
    if (!selected_available && available > 0)
        model->mod_selected = listed.empty() ? first_available : listed[0].index;

    // The list comes before the details, so a click on a row changes the detail pane in the same
    // frame.
    draw_feature_list(model, listed, available, theme);
    ImGui::SameLine();
    draw_feature_detail(model, p, available, theme);
}

// ---------------------------------------------------------------------------
// The automation script's mod commands

void launcher_mod_feature_select(LauncherModel *model, int index)
{
    // Takes the index unchecked; the next draw of the tab brings it down to the last feature or
    // moves it to an available one.
    if (model)
        model->mod_selected = index;
}

int launcher_mod_feature_import(LauncherModel *model, const char *id, const char *path)
{
    // strnlen stops at 96, so an id of 95 characters passes and a longer one is refused without
    // reading it to its end.
    if (!model || !model->mod_provider || !model->mod_provider->get_feature || !id || strnlen(id, 96) > 95)
        return 0;
    LauncherModFeature f;
    if (!fetch_feature(model->mod_provider, model->mod_selected, f))
        return 0;
    launcher_content_import(model, f.package_id, f.id, id, path);
    // Says that the import was handed on, not that it succeeded.
    return 1;
}

// ---------------------------------------------------------------------------
// Quick Mods

void draw_quick_mods(LauncherModel *model)
{
    page_section_title("Quick Mods");
    if (!model || !model->mod_provider)
        return;
    const VantryLauncherCModProvider *p = model->mod_provider;
    if (!p->feature_count || !p->get_feature || !p->set_feature_enabled)
        return;
    std::vector<LauncherModFeature> quick;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; i++) {
        LauncherModFeature f;
        if (fetch_feature(p, i, f) && f.quick_access && launcher_mod_feature_available(p, &f))
            quick.push_back(f);
    }
    std::stable_sort(quick.begin(), quick.end(), mod_feature_less);
    // While the mods cannot be edited the list is still drawn, but greyed and without effect.
    ImGui::BeginDisabled(!launcher_mods_editable(model));
    ImGui::BeginChild("##quick_mod_list", ImVec2(0, 0));
    for (const LauncherModFeature &f : quick) {
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        bool hovered = false;
        bool flip = ImGui::Checkbox("##enabled", &on);
        // Without this flag ImGui reports no hover on disabled items, and the tooltip would be
        // missing just when the list is locked.
        hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        ImGui::SameLine();
        ImGui::PushTextWrapPos(0.0f);
        zel_text_item(f.label);
        ImGui::PopTextWrapPos();
        hovered = hovered || ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        // Makes the label work like the checkbox. Checkbox has already changed on when it returns
        // true, so on is turned here only if the click fell on the text; doing both would cancel
        // out.
        if (!flip && ImGui::IsItemClicked()) {
            on = !on;
            flip = true;
        }
        if (flip)
            launcher_mod_feature_set_enabled(model, f, on);
        // The note of a feature that needs attention goes before the general status text; with
        // neither, no tooltip appears.
        if (hovered) {
            if (f.attention)
                ImGui::SetTooltip("%s", f.note);
            else if (model->mods_status[0])
                ImGui::SetTooltip("%s", model->mods_status);
        }
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::EndDisabled();
}
