// Provider access shared by the Mods pages: feature availability under the
// provider's gate, the option-value setter, the browse-filter registry, the
// lobby's mod plan and the links of mod packages. Every function degrades
// to its neutral answer for a missing provider, slot or record.
#include <strings.h>

#include <cstring>

#include "launcher_mods.h"

const char *zel_default_language(void)
{
    return "en";
}

int zel_resolve_tristate(int32_t mode, int32_t flag)
{
    // Modes 2 and 1 override the flag with on and off; any other mode follows it, reduced to 0 or
    // 1. So mode 1 with flag 5 gives 0, and mode 0 with flag 5 gives 1.
    if (mode == 2)
        return 1;
    if (mode == 1)
        return 0;
    return flag != 0;
}

// ---------------------------------------------------------------------------
// Feature rules

bool launcher_mod_feature_gated(const VantryLauncherCModProvider *p, const LauncherModFeature *f)
{
    // Both sides have to ask for it: the feature must carry the gate flag and the provider's gate
    // must be set.
    return f && f->gate && p && p->gate;
}

bool launcher_mod_feature_available(const VantryLauncherCModProvider *p, const LauncherModFeature *f)
{
    if (!f)
        return false;
    // A feature without the gate flag is available whatever its enabled field says. With the flag,
    // the provider's gate rules it out, and enabled decides only while that gate is off.
    if (!f->gate)
        return true;
    if (p && p->gate)
        return false;
    return f->enabled != 0;
}

// Fixed-size ids compared within their arrays: a provider may fill one to the end.
static bool same_id(const char *field, size_t size, const char *id)
{
    const size_t n = strnlen(field, size);
    // Comparing the lengths first rules out prefixes, so "pack" does not match "pack2", and keeps
    // memcmp inside the array.
    return strlen(id) == n && memcmp(field, id, n) == 0;
}

bool launcher_mod_package_usable(const VantryLauncherCModProvider *p, const char *package_id)
{
    // Everything that prevents a judgement counts as usable: no provider, no feature slots, no
    // package id, or a provider whose gate is off.
    if (!p || !p->feature_count || !p->get_feature || !package_id || !p->gate)
        return true;
    const int n = p->feature_count(p->user_data);
    if (n <= 0)
        return true;
    bool matched = false;
    for (int i = 0; i < n; i++) {
        LauncherModFeature f;
        memset(&f, 0, sizeof f);
        if (!p->get_feature(p->user_data, i, &f) || !same_id(f.package_id, sizeof f.package_id, package_id))
            continue;
        // One feature without the gate flag is enough to keep the package usable, so the scan can
        // stop here.
        if (!f.gate)
            return true;
        matched = true;
    }
    // Reached only when no ungated feature was found. A package with gated features alone is
    // unusable; one with no features in the list stays usable.
    return !matched;
}

int launcher_mod_active_feature_count(const VantryLauncherCModProvider *p)
{
    if (!p || !p->feature_count || !p->get_feature)
        return 0;
    const int n = p->feature_count(p->user_data);
    int active = 0;
    // A negative count from the provider skips the loop and gives 0. Records the provider refuses
    // are not counted.
    for (int i = 0; i < n; i++) {
        LauncherModFeature f;
        memset(&f, 0, sizeof f);
        if (p->get_feature(p->user_data, i, &f) && launcher_mod_feature_available(p, &f))
            active++;
    }
    return active;
}

int launcher_mod_option_value_set(const VantryLauncherCModProvider *p, const char *package_id, const char *feature_id,
                                  const char *option_id, const char *value)
{
    // At most 127 bytes are accepted, leaving room for the terminator in 128. strnlen stops at
    // 128, so a longer or unterminated value is not read further. Too long a value is refused, not
    // shortened.
    if (!p || !package_id || !option_id || !value || strnlen(value, 128) > 127)
        return 0;
    // A null or empty feature id means an option of the package itself, which goes through the
    // other setter. The provider's answer is reduced to 0 or 1 either way.
    if (feature_id && *feature_id) {
        if (!p->set_feature_option)
            return 0;
        return p->set_feature_option(p->user_data, package_id, feature_id, option_id, value) != 0;
    }
    if (!p->set_package_option)
        return 0;
    return p->set_package_option(p->user_data, package_id, option_id, value) != 0;
}

void launcher_mod_bios_recheck(LauncherModel *model)
{
    // Does nothing unless a BIOS is both required and to be verified, so callers can run it after
    // every change without checking first.
    if (model && model->bios_required && model->bios_verify)
        launcher_bios_check(model);
}

// ---------------------------------------------------------------------------
// Browse-filter registry: one list in insertion order, owned here, never
// freed at exit. UI thread only.

struct FilterNode {
    LauncherModBrowseFilter record;
    FilterNode *next;
};
// Head of the list. filter_count has to match the number of nodes, because the limit in
// mod_option_set is checked against it; whoever links or unlinks a node adjusts it.
static FilterNode *filters;
static int filter_count;

static bool key_ok(const VantryLauncherCModProvider *p, const char *package_id, const char *feature_id,
                   const char *option_id)
{
    // Ids may have up to 95 bytes: 95 pass, 96 are refused. mod_option_set copies them with their
    // terminator and no further length check, so it depends on this test. Package and option ids
    // must not be empty, while the feature id may be empty or null.
    if (!p || !package_id || !*package_id || strnlen(package_id, 96) >= 96)
        return false;
    if (feature_id && strnlen(feature_id, 96) >= 96)
        return false;
    return option_id && *option_id && strnlen(option_id, 96) < 96;
}

static bool key_match(const LauncherModBrowseFilter &r, const VantryLauncherCModProvider *p, const char *package_id,
                      const char *feature_id, const char *option_id)
{
    // strcmp needs a feature id that is not null, so callers turn null into an empty string first.
    // Null and empty therefore name the same entry.
    return r.provider == p && strcmp(r.package_id, package_id) == 0 && strcmp(r.feature_id, feature_id) == 0 &&
           strcmp(r.option_id, option_id) == 0;
}

static bool filter_ok(const LauncherModBrowseFilter &f)
{
    // Zero patterns are allowed, but each pattern counted must be non-empty. The memchr tests
    // prove that every text ends inside its array, which the strlen calls in copy_filter_part rely
    // on.
    if (f.pattern_count < 0 || f.pattern_count > LAUNCHER_MOD_FILTER_PATTERNS)
        return false;
    if (memchr(f.label, 0, sizeof f.label) == nullptr)
        return false;
    for (int i = 0; i < f.pattern_count; i++)
        if (!f.patterns[i][0] || memchr(f.patterns[i], 0, sizeof f.patterns[i]) == nullptr)
            return false;
    return true;
}

static void copy_filter_part(LauncherModBrowseFilter &to, const LauncherModBrowseFilter &from)
{
    // Both arrays are cleared first, so replacing a filter with a shorter one leaves no old text
    // or extra patterns behind. The caller must have passed the source through filter_ok.
    memset(to.label, 0, sizeof to.label);
    memset(to.patterns, 0, sizeof to.patterns);
    memcpy(to.label, from.label, strlen(from.label) + 1);
    to.pattern_count = from.pattern_count;
    for (int i = 0; i < from.pattern_count; i++)
        memcpy(to.patterns[i], from.patterns[i], strlen(from.patterns[i]) + 1);
}

int mod_option_set(const VantryLauncherCModProvider *p, const char *package_id, const char *feature_id,
                   const char *option_id, const LauncherModBrowseFilter *filter)
{
    if (!key_ok(p, package_id, feature_id, option_id))
        return 0;
    if (!feature_id)
        feature_id = "";
    if (!filter) {
        // link points at the pointer that leads to the node, either the head or a next field, so
        // the first node is unlinked the same way as any other.
        for (FilterNode **link = &filters; *link; link = &(*link)->next)
            if (key_match((*link)->record, p, package_id, feature_id, option_id)) {
                FilterNode *gone = *link;
                *link = gone->next;
                delete gone;
                filter_count--;
                break;
            }
        // Removing an entry that does not exist also counts as success.
        return 1;
    }
    if (!filter_ok(*filter))
        return 0;
    // The search for an existing entry also finds the end of the list: if nothing matches, tail is
    // left on the final null pointer, where the new node is attached to keep insertion order.
    FilterNode **tail = &filters;
    for (; *tail; tail = &(*tail)->next)
        if (key_match((*tail)->record, p, package_id, feature_id, option_id)) {
            copy_filter_part((*tail)->record, *filter);
            return 1;
        }
    // Tested only after the search, so existing filters can still be replaced when the registry is
    // full.
    if (filter_count >= LAUNCHER_MOD_FILTER_LIMIT)
        return 0;
    FilterNode *node = new (std::nothrow) FilterNode();
    if (!node)
        return 0;
    node->record.provider = p;
    memcpy(node->record.package_id, package_id, strlen(package_id) + 1);
    memcpy(node->record.feature_id, feature_id, strlen(feature_id) + 1);
    memcpy(node->record.option_id, option_id, strlen(option_id) + 1);
    copy_filter_part(node->record, *filter);
    *tail = node;
    filter_count++;
    return 1;
}

int mod_option_get(const VantryLauncherCModProvider *p, const char *package_id, const char *feature_id,
                   const char *option_id, LauncherModBrowseFilter *out)
{
    // Cleared before any check, so the caller never sees old data after a 0. A null out is allowed
    // and just asks whether the entry exists.
    if (out)
        memset(out, 0, sizeof *out);
    if (!key_ok(p, package_id, feature_id, option_id))
        return 0;
    if (!feature_id)
        feature_id = "";
    for (FilterNode *n = filters; n; n = n->next)
        if (key_match(n->record, p, package_id, feature_id, option_id)) {
            if (out)
                *out = n->record;
            return 1;
        }
    return 0;
}

void mod_option_clear_all(const VantryLauncherCModProvider *p)
{
    for (FilterNode **link = &filters; *link;) {
        if ((*link)->record.provider == p) {
            FilterNode *gone = *link;
            *link = gone->next;
            delete gone;
            filter_count--;
        } else {
            // Moves on only when nothing was removed. After a removal *link already holds the
            // following node, and advancing as well would skip it.
            link = &(*link)->next;
        }
    }
}

// ---------------------------------------------------------------------------
// Lobby mod plan

std::vector<LauncherModPlanFile> launcher_netplay_collect_mod_files(const LauncherModel *model,
                                                                    const LauncherNetplayProvider *np)
{
    std::vector<LauncherModPlanFile> plan;
    if (!model || !np || !model->mod_provider || !np->lobby_mod_count || !np->get_lobby_mod)
        return plan;
    const VantryLauncherCModProvider *p = model->mod_provider;
    if (!p->resource_count || !p->get_resource)
        return plan;
    const int n = np->lobby_mod_count(np->user_data);
    for (int i = 0; i < n; i++) {
        LauncherNetplayLobbyMod entry;
        memset(&entry, 0, sizeof entry);
        if (!np->get_lobby_mod(np->user_data, i, &entry) || !entry.enabled)
            continue;
        const std::string package(entry.package_id, strnlen(entry.package_id, sizeof entry.package_id));
        const std::string detail(entry.detail, strnlen(entry.detail, sizeof entry.detail));
        const std::string list(entry.features, strnlen(entry.features, sizeof entry.features));
        size_t start = 0;
        // Splits the comma list and skips empty parts. For "a,,b" start goes 0, 2, 3 and then 5,
        // past the size of 4, giving "a" and "b". An empty list passes once with an empty part, so
        // a mod without features adds no rows.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos)
                comma = list.size();
            const std::string feature = list.substr(start, comma - start);
            start = comma + 1;
            if (feature.empty())
                continue;
            const int m = p->resource_count(p->user_data, package.c_str(), feature.c_str());
            for (int r = 0; r < m; r++) {
                LauncherModPlanFile row;
                memset(&row.resource, 0, sizeof row.resource);
                // Keeps only resources that are required and not yet valid, so the plan lists just
                // what still needs attention.
                if (!p->get_resource(p->user_data, package.c_str(), feature.c_str(), r, &row.resource) ||
                    !row.resource.required || row.resource.valid)
                    continue;
                bool seen = false;
                // Rows are compared by label across all packages and features. The first one found
                // stays and supplies the package, feature and detail text; later ones with the
                // same label are dropped.
                for (const LauncherModPlanFile &kept : plan)
                    seen = seen || strncmp(kept.resource.label, row.resource.label, sizeof row.resource.label) == 0;
                if (seen)
                    continue;
                row.package_id = package;
                row.feature_id = feature;
                row.entry_text = detail;
                plan.push_back(row);
            }
        }
    }
    return plan;
}

int launcher_mods_apply_lobby(VantryLauncherCModProvider *p, const char *game_path)
{
    // -1 means the provider cannot apply lobby mods at all; otherwise its own result is passed
    // through.
    if (!p || !p->apply_lobby_mods)
        return -1;
    return p->apply_lobby_mods(p->user_data, game_path ? game_path : "");
}

// ---------------------------------------------------------------------------
// Links

bool launcher_mod_link_openable(const char *url)
{
    if (!url)
        return false;
    auto scheme = [url](const char *s) {
        const size_t n = strlen(s);
        return strncasecmp(url, s, n) == 0 && url[n] != 0;
    };
    return scheme("http://") || scheme("https://");
}

void draw_mod_link(const char *label, const char *url, const LauncherTheme &theme)
{
    // An address that cannot be opened is still drawn, in the muted colour and without underline
    // or click, and its tooltip still shows the address.
    const bool openable = launcher_mod_link_openable(url);
    ImGui::PushStyleColor(ImGuiCol_Text, mods_colour(theme, openable ? 7 : 12));
    zel_text_item(zel_text_or_empty(label));
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) {
        if (openable)
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // The address goes through "%s" because it may contain percent signs, which would
        // otherwise be read as formatting.
        ImGui::SetTooltip("%s", zel_text_or_empty(url));
    }
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    if (openable) {
        ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x, hi.y), hi, ImGui::GetColorU32(mods_colour(theme, 7)));
        if (ImGui::IsItemClicked())
            zel_open_in_shell(url);
    }
}

void draw_mod_authors(const char *authors, const LauncherModAuthorLink *links, int count,
                      const LauncherTheme &theme)
{
    if (!authors || !*authors)
        return;
    // A negative count or missing links means plain text only, and a count above the array size is
    // cut to it, so the loop below stays within the record.
    if (count < 0 || !links)
        count = 0;
    if (count > LAUNCHER_MOD_AUTHOR_LINKS)
        count = LAUNCHER_MOD_AUTHOR_LINKS;
    const ImVec4 muted = mods_colour(theme, 12);
    // Continues the current line without a gap, so the text pieces and links read as one sentence.
    // The "by: " prefix is drawn separately because it starts the line.
    auto plain = [&](const std::string &text) {
        ImGui::SameLine(0, 0);
        ImGui::PushStyleColor(ImGuiCol_Text, muted);
        zel_text_item(text.c_str());
        ImGui::PopStyleColor();
    };
    ImGui::PushStyleColor(ImGuiCol_Text, muted);
    zel_text_item("by: ");
    ImGui::PopStyleColor();
    const std::string text(authors);
    size_t at = 0;
    while (at < text.size()) {
        size_t best = std::string::npos;
        int which = -1;
        std::string name;
        // Looks for the linked name that occurs earliest from at onwards; on a tie the earlier
        // link wins. For "red and blue" with links blue and red, red is found at 0, then " and "
        // is drawn plain, then blue is found at 8.
        for (int i = 0; i < count; i++) {
            const std::string n(links[i].name, strnlen(links[i].name, sizeof links[i].name));
            // An empty name would match at every position and never move at forward, so the outer
            // loop would not end. A link without an address leaves its name as plain text.
            if (n.empty() || !links[i].address[0])
                continue;
            const size_t found = text.find(n, at);
            if (found != std::string::npos && (best == std::string::npos || found < best)) {
                best = found;
                which = i;
                name = n;
            }
        }
        // No linked name is left, so the rest of the text is drawn in one piece.
        if (which < 0) {
            plain(text.substr(at));
            break;
        }
        if (best > at)
            plain(text.substr(at, best - at));
        ImGui::SameLine(0, 0);
        const LauncherModAuthorLink &link = links[which];
        const std::string address(link.address, strnlen(link.address, sizeof link.address));
        ImGui::PushID(which);
        draw_mod_link(name.c_str(), address.c_str(), theme);
        ImGui::PopID();
        // Continues behind the name just drawn, so text already covered by one link is not matched
        // again by another.
        at = best + name.size();
    }
}
