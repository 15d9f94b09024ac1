// Shader presets: the .glsl and .glslp files under assets/shaders beside the
// program, walked every time the shader row is drawn (and again while its
// combo is open). The walk never throws: a folder it cannot read or enter
// is skipped, and a missing folder leaves "None" alone.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "file_picker.h"
#include "launcher_pages.h"

namespace fs = std::filesystem;

// Rebuilt by each scan, which clears the vector, so a pointer or reference to an element is dead
// after the next scan_shader_presets call.
static std::vector<ShaderPreset> presets;
static std::string folder_override;

const std::vector<ShaderPreset> &shader_presets(void)
{
    return presets;
}

// Null and "" both drop the override, so shader_folder goes back to the assets path. Setting a new
// folder does not rescan; the list follows at the next scan.
void shader_presets_set_folder(const char *folder)
{
    folder_override = folder ? folder : "";
}

const char *shader_folder(void)
{
    // Filled on first use and kept, so later calls skip the path lookup. The override is tested
    // first and leaves this buffer untouched. A pointer returned for the override is good until
    // the next shader_presets_set_folder call.
    static char resolved[1024];
    if (!folder_override.empty())
        return folder_override.c_str();
    if (!resolved[0])
        zel_asset_path("assets/shaders", resolved, sizeof resolved);
    return resolved;
}

// "crt/royale-fast" -> "Crt Royale Fast"
static std::string display_name(std::string stem)
{
    bool start = true;
    for (char &c : stem) {
        if (c == '-' || c == '/' || c == '_')
            c = ' ';
        if (c == ' ') {
            start = true;
            continue;
        }
        // Just the first byte of a word can be raised, and just ASCII a to z. In "2x-crt" the '2'
        // ends the word start, so 'x' stays small and the result is "2x Crt".
        if (start && c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        start = false;
    }
    return stem;
}

// True when a folder or file name on the way starts with '.' or '_', so "_old/crt.glsl" is left
// out along with ".git/x.glsl".
static bool hidden_component(const fs::path &relative)
{
    for (const fs::path &part : relative) {
        const std::string s = part.string();
        if (!s.empty() && (s[0] == '.' || s[0] == '_'))
            return true;
    }
    return false;
}

void scan_shader_presets(void)
{
    presets.clear();
    const fs::path root = shader_folder();
    std::error_code ec;
    if (!fs::is_directory(fs::status(root, ec)) || ec)
        return;
    // The default-built end marks the finish of the walk. A failure to open the root lands in ec,
    // which the loop tests before it touches the iterator.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        // A separate error code per entry: a file whose type cannot be read is passed over, while
        // an error in ec would end the whole walk. Presets found before such an error stay in the
        // list.
        std::error_code fe;
        if (!entry.is_regular_file(fe) || fe)
            continue;
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)tolower(c); });
        if (ext != ".glsl" && ext != ".glslp")
            continue;
        // Hidden names are judged below the root, so a dot folder higher up, as in
        // "/home/me/.app/assets/shaders", does not hide the presets.
        const fs::path relative = entry.path().lexically_relative(root);
        if (relative.empty() || hidden_component(relative))
            continue;
        std::string stem = relative.generic_string();
        // Lowercasing kept the length of ext, so it still measures the suffix:
        // "crt/royale-fast.glslp" has 21 characters, less 6 leaves "crt/royale-fast".
        stem.resize(stem.size() - ext.size());
        presets.push_back({display_name(stem), entry.path().string()});
    }
    std::sort(presets.begin(), presets.end(),
              [](const ShaderPreset &a, const ShaderPreset &b) { return a.name < b.name; });
}

// The path a chosen preset is stored as: under "assets/shaders" for a SNES
// host, else relative to the working folder; the full path when neither
// can be formed.
static std::string stored_path(const LauncherModel *m, const ShaderPreset &preset)
{
    std::error_code ec;
    if (m->snes_config_host) {
        // With the folder at "/app/assets/shaders", "/app/assets/shaders/crt/a.glsl" becomes
        // "crt/a.glsl" and is stored as "assets/shaders/crt/a.glsl". A leading ".." means the file
        // lies outside the folder, so its full path is kept.
        const fs::path rel = fs::path(preset.path).lexically_relative(shader_folder());
        if (!rel.empty() && rel.begin()->string() != "..")
            return "assets/shaders/" + rel.generic_string();
        return preset.path;
    }
    const fs::path cwd = fs::current_path(ec);
    if (ec)
        return preset.path;
    const fs::path rel = fs::path(preset.path).lexically_relative(cwd);
    return rel.empty() ? preset.path : rel.string();
}

// "file://" and the folder with every byte outside the unreserved set
// percent-encoded ('/' kept).
static std::string file_uri(const std::string &folder)
{
    std::string uri = "file://";
    for (unsigned char c : folder) {
        if (isalnum(c) || strchr("-._~/", c))
            uri += (char)c;
        else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

// Returns null both when nothing is stored and when the stored file is not in the list; the caller
// tells them apart by stored[0]. The result points into presets and lasts until the next scan.
static const ShaderPreset *stored_preset(const LauncherModel *m)
{
    const char *stored = m->settings.shader_path;
    if (!stored[0])
        return nullptr;
    for (const ShaderPreset &p : presets)
        if (zel_same_file(p.path.c_str(), stored))
            return &p;
    return nullptr;
}

void draw_shader_row(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m || !m->shader_row)
        return;
    const float gap = theme.metrics[1];
    draw_row_label("Shader", theme);
    // Leaves room for the three buttons and their gaps. With 600 available and a gap of 8, 600 -
    // 214 - 24 gives 362; with 300 the sum is 62, so the floor of 120 applies.
    const float width = std::max(120.0f, ImGui::GetContentRegionAvail().x - 78 - 72 - 64 - 3 * gap);
    scan_shader_presets();
    const char *stored = m->settings.shader_path;
    const ShaderPreset *current = stored_preset(m);
    // A string of its own, so the rescan inside the open combo cannot pull the text away.
    const std::string preview = !stored[0] ? "None" : current ? current->name : "Custom";
    ImGui::SetNextItemWidth(width);
    if (page_combo_begin("##shader_preset", preview.c_str())) {
        scan_shader_presets();
        // The rescan destroyed the element current pointed to, so it must be looked up again
        // before the comparison with &p below.
        current = stored_preset(m);
        if (ImGui::Selectable("None", !stored[0]))
            launcher_display_shader_clear(m);
        for (size_t i = 0; i < presets.size(); i++) {
            const ShaderPreset &p = presets[i];
            // Ids come from the index because names can repeat: "a-b.glsl" and "a_b.glsl" both
            // show as "A B".
            ImGui::PushID((int)i);
            if (ImGui::Selectable(p.name.c_str(), current == &p))
                launcher_display_shader_set(m, stored_path(m, p).c_str());
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                ImGui::SetTooltip("%s", p.path.c_str());
            ImGui::PopID();
        }
        // Shows a stored shader from outside the list as a selected row that cannot be clicked.
        if (stored[0] && !current) {
            ImGui::BeginDisabled();
            ImGui::Selectable("Custom", true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    if (stored[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("%s", stored);
    ImGui::SameLine(0, gap);
    if (ImGui::Button("Browse##shader", ImVec2(78, 30))) {
        std::vector<std::string> patterns = {"*.glsl", "*.glslp"};
        zel_pick_open_file(m, "Select GLSL shader", patterns, "GLSL shader (.glsl .glslp)",
                           [m](const char *path) { on_shader_picked(m, path); });
    }
    ImGui::SameLine(0, gap);
    if (ImGui::Button("Folder##shader", ImVec2(72, 30))) {
        std::error_code ec;
        fs::create_directories(shader_folder(), ec);
        // Success is judged by ec, since create_directories also returns false when the folder
        // already exists.
        if (ec)
            fprintf(stderr, "[launcher] cannot create %s: %s\n", shader_folder(), ec.message().c_str());
        else
            zel_open_in_shell(file_uri(shader_folder()).c_str());
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("%s", "Open assets/shaders to add presets.");
    ImGui::SameLine(0, gap);
    ImGui::BeginDisabled(!stored[0]);
    if (ImGui::Button("Clear##shader", ImVec2(64, 30)))
        launcher_display_shader_clear(m);
    ImGui::EndDisabled();
}
