// The "First-run setup" modal of a host with a build block: the portable
// toolchain, the BIOS, the game image or disc set and the prepare step,
// each started through the model's jobs. A host without a build block (the
// NES host) never sees it, and then no job is polled either.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_pages.h"

namespace
{

// Draws the wizard afresh on each call from the model, which holds the page, the chosen files and
// the job state. draw_setup_wizard_modal is the entry: it polls the job, hands over to the
// progress modal while one is busy, and otherwise shows the embedded file browser, the toolchain
// screen or the main screen. The screens return true when the popup should close, but leave the
// closing to the entry so that pushes and pops stay balanced. File choices arrive later through
// picker callbacks that hold the model pointer, so the model must outlive an open request.
const char toolchain_repo_label[] = "korvane/cmake-clang-pack";
const char toolchain_repo_url[] = "https://github.com/korvane/cmake-clang-pack";
const char toolchain_releases_url[] = "https://github.com/korvane/cmake-clang-pack/releases";
const char dump_tool_name[] = "redumper";
const char dump_tool_url[] = "https://github.com/superg/redumper";

// Called once per draw by the modal. setup_wizard_set_poll can replace it, and it is not meant to
// be null.
void (*poll_job)(LauncherModel *) = launcher_job_poll;

// Selects wording and file filters. Whether the console is treated as disc based comes from the
// profile instead, see disc_console.
enum Kind { KIND_OTHER = 0, KIND_PSX = 1, KIND_GBA = 2, KIND_SNES = 3 };

// Looks for a fragment anywhere in the platform name, ignoring case, and takes the first match in
// this order. "Super Nintendo" gives KIND_SNES; a name with none of the fragments gives KIND_OTHER
// and the general texts.
int console_kind(const char *name)
{
    if (str_contains_nocase(name, "PLAYSTATION") || str_contains_nocase(name, "PSX") ||
        str_contains_nocase(name, "PS1"))
        return KIND_PSX;
    if (str_contains_nocase(name, "GAME BOY ADVANCE") || str_contains_nocase(name, "GBA"))
        return KIND_GBA;
    if (str_contains_nocase(name, "SUPER NINTENDO") || str_contains_nocase(name, "SNES"))
        return KIND_SNES;
    return KIND_OTHER;
}

ImVec4 colour_of(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// Indices into the theme's colour table, so the numbers must follow that table's order.
enum { ACCENT = 7, TEXT = 11, MUTED = 12, GOOD = 13, WARN = 14 };

// In a theme colour, wrapped where the modal set the wrap position.
void coloured_text(const LauncherTheme &theme, int colour, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, colour));
    zel_text_item(text);
    ImGui::PopStyleColor();
}

void heading(const LauncherTheme &theme, const char *text)
{
    coloured_text(theme, ACCENT, text);
}

// Belongs to the item drawn last and so must directly follow it. ImGui does not report a disabled
// item as hovered by default; when_disabled lifts that, so a greyed button can explain itself.
void tooltip(const char *text, bool when_disabled = false)
{
    ImGuiHoveredFlags flags = ImGuiHoveredFlags_ForTooltip;
    if (when_disabled)
        flags |= ImGuiHoveredFlags_AllowWhenDisabled;
    if (ImGui::IsItemHovered(flags))
        ImGui::SetTooltip("%s", text);
}

void spacer(float h)
{
    ImGui::Dummy(ImVec2(0, h));
}

// A text that opens the address in the desktop; the address as tooltip.
void link(const LauncherTheme &theme, const char *label, const char *url)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, ACCENT));
    // A negative position turns off the wrapping set by the modal, so the link stays on one line
    // and its clickable area is one plain rectangle.
    ImGui::PushTextWrapPos(-1.0f);
    zel_text_item(label);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", url);
    }
    if (ImGui::IsItemClicked())
        zel_open_in_shell(url);
}

// "OK" or "Needed", then the path (cut on the left) or "(none selected)".
void status_row(const LauncherTheme &theme, bool ok, const char *path, size_t max_chars, float width, const char *unset)
{
    ImGui::AlignTextToFramePadding();
    coloured_text(theme, ok ? GOOD : WARN, ok ? "OK" : "Needed");
    ImGui::SameLine();
    char shown[272];
    if (path && path[0]) {
        // max_chars counts bytes: 220 gives a buffer size of 221 with the terminator, and the
        // array's own size caps larger requests. The pixel width may shorten the path further.
        ellipsize_left(path, shown, std::min(sizeof shown, max_chars + 1), width);
        coloured_text(theme, TEXT, shown);
    } else {
        coloured_text(theme, MUTED, unset);
    }
}

const char *title_of(const LauncherModel *m)
{
    // A null and an empty title are treated alike, so the sentences built from it do not end up
    // with a hole.
    return m->title && m->title[0] ? m->title : "this game";
}

const char *word_of(const LauncherModel *m)
{
    return m->content_word && m->content_word[0] ? m->content_word : "ROM";
}

bool prepare_routine(const LauncherModel *m)
{
    return m->disc_prepare || m->disc_prepare_simple;
}

bool disc_console(const LauncherModel *m)
{
    return m->profile && m->profile->disc_based;
}

void status_lines(const LauncherModel *m, const LauncherTheme &theme)
{
    if (m->toast[0]) {
        spacer(8);
        coloured_text(theme, GOOD, m->toast);
    }
    if (m->job_error[0]) {
        spacer(6);
        coloured_text(theme, WARN, m->job_error);
    }
    // Added even when there is neither message nor error, which keeps the buttons below at a
    // distance from the content above.
    spacer(14);
}

// ---------------------------------------------------------------------------
// Toolchain screen; true when a job started and the popup was closed.

bool toolchain_screen(LauncherModel *m, const LauncherTheme &theme)
{
    // An update is offered only over a working toolchain and until it is declined. In the other
    // cases the same screen serves as the first installation, with other texts and no skip button.
    const bool update = m->toolchain_ready && m->toolchain_update_available && !m->toolchain_update_declined;
    char text[512];
    heading(theme, update ? "Toolchain update" : "Build tools");
    // Both formats take exactly one string, the title; a changed wording must keep that.
    snprintf(text, sizeof text,
             update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current install "
                      "for this session, or install from an offline zip."
                    : "%s builds game sources on your machine. Install the portable cmake/clang pack (cmake-clang-v1), "
                      "or provide a matching zip for offline setup.",
             title_of(m));
    coloured_text(theme, MUTED, text);

    spacer(12);
    coloured_text(theme, TEXT, "1. Portable toolchain");
    coloured_text(
        theme, MUTED,
        "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
        "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release asset "
        "from the repo below).");
    // An unknown version is shown as a dash. With neither version known and no update on offer,
    // the line is left out.
    if (update || m->toolchain_installed_version[0] || m->toolchain_latest_version[0]) {
        spacer(4);
        const char *dash = "\xE2\x80\x94";
        snprintf(text, sizeof text, "Installed: %s   Latest: %s",
                 m->toolchain_installed_version[0] ? m->toolchain_installed_version : dash,
                 m->toolchain_latest_version[0] ? m->toolchain_latest_version : dash);
        coloured_text(theme, update ? WARN : GOOD, text);
    }
    spacer(4);
    coloured_text(theme, MUTED, "Source / manual download:");
    ImGui::SameLine();
    link(theme, toolchain_repo_label, toolchain_repo_url);

    spacer(6);
    // Checkbox needs a bool while the model keeps an integer, so the value goes through a local
    // and is written back when it changes.
    bool download = m->toolchain_download != 0;
    if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                        &download)) {
        m->toolchain_download = download ? 1 : 0;
        // Going back to the download also removes the old error, which status_lines would
        // otherwise keep showing further down.
        if (download)
            m->job_error[0] = 0;
    }
    // Tests the model after the checkbox has been handled, so the zip section appears or
    // disappears in the same frame as the click.
    if (!m->toolchain_download) {
        spacer(8);
        coloured_text(theme, TEXT, "Toolchain zip");
        coloured_text(theme, MUTED, "Select a cmake-clang-v1-*.zip from the toolchain repository's releases.");
        // Takes the part of the label after the slash, so the label must contain one.
        snprintf(text, sizeof text, "Open %s releases", strchr(toolchain_repo_label, '/') + 1);
        link(theme, text, toolchain_releases_url);
        spacer(4);
        status_row(theme, m->toolchain_archive[0] != 0, m->toolchain_archive, 220, 320, "(none selected)");
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        if (ImGui::Button("Browse zip\xE2\x80\xA6##tc", ImVec2(128, 32))) {
            ZelPickerRequest request;
            request.mode = ZEL_PICK_OPEN;
            request.title = "Select cmake-clang-v1 toolchain zip";
            request.patterns = {"*.zip"};
            request.filter_label = "Toolchain zip archives";
            if (m->toolchain_archive[0])
                request.start_path = m->toolchain_archive;
            // An embedded request is drawn inside this modal: draw_setup_wizard_modal shows the
            // browser in place of the screen while the picker is active.
            request.embedded = true;
            // Runs once the picker is done, after this function has returned, so it captures the
            // model pointer by value and refers to no local.
            request.on_done = [m](const char *path) { on_toolchain_zip_picked(m, path); };
            zel_picker_request(m, std::move(request));
        }
        ImGui::PopStyleVar();
    }

    status_lines(m, theme);

    const bool ready = launcher_toolchain_ready(m) != 0;
    ImGui::BeginDisabled(!ready);
    const bool next = ImGui::Button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34));
    ImGui::EndDisabled();
    // Ending the disabled block adds no item, so the tooltip still refers to the button.
    if (!ready)
        tooltip("Enable automatic download or select a toolchain zip", true);
    if (next) {
        launcher_job_start_toolchain(m);
        // A start may fail to make the job busy. The screen then stays up and the remaining
        // buttons are drawn as usual.
        if (m->job_busy)
            return true;
    }
    if (update) {
        ImGui::SameLine();
        if (ImGui::Button("Skip for now##tc_skip", ImVec2(140, 34)))
            launcher_toolchain_keep_current(m);
        tooltip("Keep the installed toolchain for this session.");
    }
    ImGui::SameLine();
    // Just records the wish in the model; the rest of the frame, including the popup's end, runs
    // as normal.
    if (ImGui::Button("Quit", ImVec2(100, 34)))
        m->action = LAUNCHER_ACTION_CLOSE;
    return false;
}

// ---------------------------------------------------------------------------
// Main screen

void main_header(LauncherModel *m, const LauncherTheme &theme, int kind)
{
    char head[160], text[640];
    // Chooses among three situations: a finished build whose files need confirming, a BIOS that
    // still has to be prepared or built in, and a first setup. The BIOS case takes precedence over
    // the finished build.
    const bool prep = launcher_disc_prepare_available(m) != 0;
    const bool bios_needed = launcher_bios_prepare_needed(m) != 0;
    const bool bios = m->bios_required != 0;
    if (prep && !bios_needed) {
        // The arguments match either wording, as each has a single place for the content word.
        snprintf(head, sizeof head, bios ? "Confirm BIOS and %s" : "Confirm %s", word_of(m));
        if (kind == KIND_PSX && bios)
            snprintf(text, sizeof text,
                     "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                     "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were "
                     "cleared from settings.",
                     title_of(m));
        else if (bios)
            snprintf(text, sizeof text,
                     "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 previous "
                     "picks were cleared from settings.",
                     word_of(m));
        else
            snprintf(text, sizeof text,
                     "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was "
                     "cleared from settings.",
                     word_of(m));
    } else if (bios_needed) {
        if (launcher_bios_prepare_available(m)) {
            // These texts come from functions and may be longer than the buffers; the copy cuts
            // them between characters.
            zel_utf8_copy(head, sizeof head, launcher_bios_prepare_title_text(m));
            zel_utf8_copy(text, sizeof text, launcher_bios_prepare_help_text(m));
        } else {
            snprintf(head, sizeof head, "%s", "Rebuild required for this BIOS");
            snprintf(text, sizeof text,
                     "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild "
                     "to compile this one in (you need a disc image for that), or switch back to OpenBIOS to play "
                     "now.",
                     title_of(m));
        }
    } else {
        snprintf(head, sizeof head, "%s", "Setup required");
        // Each possible form takes the title first and the content word second, because a single
        // snprintf below serves them all. A PlayStation without a required BIOS keeps this general
        // form.
        const char *generic = "%s needs a playable %s before you can launch. Pick your file below (you must legally "
                              "own this dump).";
        const char *form = generic;
        if (kind == KIND_PSX && bios)
            form = "%s needs a %s to launch. You must legally own the dumps.";
        else if (kind == KIND_GBA && bios)
            form = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below "
                   "(you must legally own these dumps).";
        else if (kind == KIND_SNES)
            form = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must "
                   "legally own this dump).";
        else if (kind == KIND_OTHER && bios)
            form = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally "
                   "own these dumps).";
        snprintf(text, sizeof text, form, title_of(m), word_of(m));
    }
    heading(theme, head);
    coloured_text(theme, MUTED, text);
    spacer(10);
}

// Shows the BIOS state and the ways to change it. An empty path is a valid state: for KIND_PSX it
// stands for OpenBIOS, so the row can read "OK" with no file chosen.
void bios_step(LauncherModel *m, const LauncherTheme &theme, int kind)
{
    coloured_text(theme, TEXT,
                  kind == KIND_GBA   ? "1. GBA BIOS (required)"
                  : kind == KIND_PSX ? "1. PlayStation BIOS (optional)"
                                     : "1. BIOS");
    if (kind == KIND_PSX)
        coloured_text(theme, MUTED,
                      "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).");
    else if (kind == KIND_GBA)
        coloured_text(
            theme, MUTED,
            "Select your own dump of the Game Boy Advance BIOS: gba_bios.bin, 16 KB, SHA-1 beginning 300c20df. "
            "Setup packages do not ship the BIOS.");
    else
        coloured_text(theme, MUTED, "Browse for a BIOS image required by this console.");

    const char *path = m->settings.bios_path;
    if (path[0]) {
        // The path is known to be non-empty here, so the placeholder for an unset path is not
        // used.
        status_row(theme, m->bios_usable != 0, path, 220, 300, "");
    } else {
        ImGui::AlignTextToFramePadding();
        coloured_text(theme, m->bios_usable ? GOOD : WARN, m->bios_usable ? "OK" : "Needed");
        ImGui::SameLine();
        coloured_text(theme, MUTED, kind == KIND_PSX ? "OpenBIOS" : "(none selected)");
    }

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    if (ImGui::Button("Browse BIOS##setup", ImVec2(120, 32)))
        request_bios_picker(m,
                            kind == KIND_GBA   ? "Select GBA BIOS (gba_bios.bin)"
                            : kind == KIND_PSX ? "Select PlayStation BIOS (SCPH1001.BIN)"
                                               : "Select BIOS file",
                            true);
    if (kind == KIND_PSX) {
        ImGui::SameLine();
        // Taken before the button is handled. A click may empty the path at once, and the tooltip
        // below should still describe the button as it was drawn.
        const bool builtin = path[0] == 0;
        ImGui::BeginDisabled(builtin);
        if (ImGui::Button("Use OpenBIOS##setup", ImVec2(128, 32)))
            launcher_bios_set(m, "");
        ImGui::EndDisabled();
        tooltip(builtin ? "OpenBIOS is already selected." : "Switch to bundled OpenBIOS (no rebuild).", true);
    }
    ImGui::PopStyleVar();

    // The message is coloured as a warning for a retail BIOS or one that still needs preparing,
    // and muted otherwise.
    if (m->bios_message[0])
        coloured_text(theme, m->bios_retail || m->bios_needs_prepare ? WARN : MUTED, m->bios_message);
    spacer(12);
}

// Used in place of content_step when there is more than one disc. Each row has its own picker, and
// one located disc is enough to search for the others.
void disc_set_step(LauncherModel *m, const LauncherTheme &theme, const char *step)
{
    const int count = launcher_disc_count(m);
    const int present = launcher_disc_present_count(m);
    char text[160];
    snprintf(text, sizeof text, "%s. Disc images (%d)", step, count);
    coloured_text(theme, TEXT, text);

    snprintf(text, sizeof text, "%d of %d located", present, count);
    coloured_text(theme, present < count ? WARN : GOOD, text);
    ImGui::SameLine();
    coloured_text(theme, MUTED, "- all discs are required.");
    ImGui::SameLine();
    coloured_text(theme, MUTED, "(?)");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
        ImGui::TextUnformatted("Each disc must be a full dump: a .cue with its .bin tracks, a compressed .chd, or the "
                               "disc image of an official re-release. A single-track .bin or .iso cannot be "
                               "converted.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }

    const ImGuiStyle &style = ImGui::GetStyle();
    // Sized so that every row fits without scrolling: four discs with 8 pixels of padding and rows
    // of 26 give 16 + 104 = 120.
    const float height = style.WindowPadding.y * 2 + (float)count * ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("##setup_discs", ImVec2(0, height), ImGuiChildFlags_Border, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < count; i++) {
        // Each row has a button named "Browse"; without the index their ids would clash.
        ImGui::PushID(i);
        const float start = ImGui::GetCursorPosX();
        const float avail = ImGui::GetContentRegionAvail().x;
        ImGui::AlignTextToFramePadding();
        coloured_text(theme, TEXT, launcher_disc_label(m, i));
        // A fixed offset lines up the paths whatever the length of the disc labels.
        ImGui::SameLine(72);
        const float area = avail - 88 - 12;
        char shown[261];
        const char *path = launcher_disc_path(m, i);
        const char *fallback = launcher_disc_default_file_name(m, i);
        // A located disc shows its path in normal colour. Otherwise the expected file name is
        // shown muted, with the full name in the tooltip, and failing that a plain remark.
        if (launcher_disc_present(m, i)) {
            ellipsize_left(path, shown, sizeof shown, area);
            coloured_text(theme, TEXT, shown);
            tooltip(path);
        } else if (fallback[0]) {
            ellipsize_left(fallback, shown, sizeof shown, area);
            coloured_text(theme, MUTED, shown);
            char tip[600];
            snprintf(tip, sizeof tip, "Look for a file named:\n%s", fallback);
            tooltip(tip);
        } else {
            coloured_text(theme, MUTED, "(not selected)");
        }
        ImGui::SameLine();
        // Puts the 88-pixel button at the right edge, measured from the row's start. In a narrower
        // row it simply follows the text.
        if (avail > 88)
            ImGui::SetCursorPosX(start + avail - 88);
        if (ImGui::Button("Browse", ImVec2(88, 0))) {
            ZelPickerRequest request;
            request.mode = ZEL_PICK_OPEN;
            char title[160];
            snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", launcher_disc_label(m, i));
            // The title is limited to 96 bytes without splitting a character.
            request.title = std::string(title, zel_utf8_fit(title, 96));
            request.patterns = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
            request.filter_label = "Disc image (.cue .bin .img .iso .car .chd)";
            request.embedded = true;
            // Captures the index by value, so the choice reaches the slot whose button was pressed
            // although the loop has long finished.
            request.on_done = [m, i](const char *chosen) { on_setup_disc_slot_picked(m, i, chosen); };
            zel_picker_request(m, std::move(request));
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    // The search needs a located disc to start from and a missing one to look for; with none or
    // all present the button is greyed out.
    const bool some = present > 0 && present < count;
    ImGui::BeginDisabled(!some);
    if (ImGui::Button("Find other discs", ImVec2(150, 28))) {
        const int found = launcher_disc_find_siblings(m);
        // Either outcome goes into the toast, which status_lines shows further down in the same
        // frame.
        if (found > 0)
            snprintf(m->toast, sizeof m->toast, "Located %d more disc image(s).", found);
        else
            snprintf(m->toast, sizeof m->toast, "%s",
                     "No sibling disc images found next to the one you picked -- browse for them.");
    }
    ImGui::EndDisabled();
    if (present == 0)
        tooltip("Pick one disc first, then this looks for the rest.", true);
}

// ".bin" or ".img" in any case: the extension as written, else null.
const char *track_extension(const char *path)
{
    const char *dot = strrchr(path, '.');
    // The last dot may belong to a folder. In "/games/v1.2/disc" it gives ".2/disc", whose slash
    // rules it out, while "/games/track.BIN" gives ".BIN". The result points into the given path
    // and is valid only as long as that is.
    if (!dot || strchr(dot, '/') || strchr(dot, '\\'))
        return nullptr;
    return str_equal_nocase(dot, ".bin") || str_equal_nocase(dot, ".img") ? dot : nullptr;
}

void content_step(LauncherModel *m, const LauncherTheme &theme, int kind, const char *step)
{
    char text[640];
    snprintf(text, sizeof text, "%s. %s image", step, word_of(m));
    coloured_text(theme, TEXT, text);
    if (kind == KIND_PSX) {
        coloured_text(
            theme, MUTED,
            "Use a full disc dump: a .cue with its .bin tracks, a compressed .chd, or the image of an official "
            "re-release. The project needs every track of the disc (a single-track .bin or .iso is not enough); "
            "dump your own disc with a tool such as redumper.");
        snprintf(text, sizeof text, "Open %s", dump_tool_name);
        link(theme, text, dump_tool_url);
    } else if (kind == KIND_GBA) {
        coloured_text(theme, MUTED, "Select your verified Game Boy Advance ROM (.gba).");
    } else if (kind == KIND_SNES) {
        coloured_text(theme, MUTED, "Select your Super Nintendo ROM (.sfc / .smc).");
    } else {
        coloured_text(theme, MUTED, "Select your game ROM file.");
    }

    const bool disc = disc_console(m);
    // A choice alone is not enough for "OK": a size text of "--" still counts as needed, and so do
    // disc states 0 and 3 on a disc console. State 2, verified with warnings, passes.
    const bool needed = !m->content_chosen || strcmp(m->content_size_text, "--") == 0 ||
                        (disc && (m->disc_state == 0 || m->disc_state == 3));
    status_row(theme, !needed, m->content_chosen ? m->content_path : "", 220, 360, "(none selected)");

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    char label[96];
    snprintf(label, sizeof label, "Browse %s", word_of(m));
    // Cut to 48 bytes before the suffix is added, so the "##setup" part of the id is kept whole.
    // ImGui does not display what follows "##".
    std::string button(label, zel_utf8_fit(label, 48));
    button += "##setup";
    if (ImGui::Button(button.c_str(), ImVec2(128, 32))) {
        char title[160];
        snprintf(title, sizeof title, kind == KIND_PSX ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", word_of(m));
        const std::string cut(title, zel_utf8_fit(title, 96));
        const char *const *patterns = nullptr;
        int count = 0;
        const char *filter = nullptr;
        // Patterns in the model win over those of the profile. With neither, the picker gets a
        // null list and a count of 0.
        if (m->image_pattern_count > 0 && m->image_patterns) {
            patterns = m->image_patterns;
            count = m->image_pattern_count;
            filter = m->image_filter_label;
        } else if (m->profile && m->profile->content_pattern_count > 0) {
            patterns = m->profile->content_patterns;
            count = m->profile->content_pattern_count;
            filter = m->profile->filter_text;
        }
        request_rom_picker(m, cut.c_str(), patterns, count, filter, true);
    }
    ImGui::PopStyleVar();

    if (disc)
        draw_disc_verification(m, theme, ImGui::GetContentRegionAvail().x);
    if (kind == KIND_PSX && m->content_chosen && m->content_path[0]) {
        // Just a hint: a track image stays selected and the remaining steps are not blocked by it.
        if (const char *ext = track_extension(m->content_path)) {
            snprintf(text, sizeof text,
                     "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs "
                     "are handled correctly.",
                     ext);
            coloured_text(theme, WARN, text);
        }
    }
}

// True when a job started and the popup was closed.
bool prepare_step(LauncherModel *m, const LauncherTheme &theme, int kind, const char *step)
{
    spacer(12);
    char text[160];
    const char *host_title = zel_text_or_empty(m->bios_prompt_title);
    if (host_title[0]) {
        snprintf(text, sizeof text, "%s. %s", step, host_title);
        coloured_text(theme, TEXT, std::string(text, zel_utf8_fit(text, 127)).c_str());
    } else {
        snprintf(text, sizeof text, kind == KIND_PSX ? "%s. Generate from disc" : "%s. Convert raw dump (optional)",
                 step);
        coloured_text(theme, TEXT, text);
    }
    const char *help = zel_text_or_empty(m->bios_prompt_help);
    if (help[0])
        coloured_text(theme, MUTED, help);
    else if (kind == KIND_PSX)
        coloured_text(
            theme, MUTED,
            "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the local "
            "SDK, then verifies digests against the game identity. Always point Generate at the .cue when one "
            "exists.");
    else
        coloured_text(
            theme, MUTED,
            "If your disc image is a raw dump that this game cannot boot directly, convert it here. Output is "
            "written next to the game.");

    const char *label = zel_text_or_empty(m->bios_prompt_button);
    // "Generate & rebuild" needs both the rebuild_after_disc flag and a rebuild entry in the
    // model; otherwise the console kind decides.
    if (!label[0])
        label = m->rebuild_after_disc && m->rebuild ? "Generate & rebuild\xE2\x80\xA6"
                : kind == KIND_PSX                  ? "Prepare disc\xE2\x80\xA6"
                                                    : "Convert raw dump\xE2\x80\xA6";
    if (m->prepare_uses_content) {
        // Readability is tested again on each draw, so the button turns grey if the chosen file
        // disappears while the wizard is open.
        const bool ready = m->content_chosen && m->content_path[0] && access(m->content_path, R_OK) == 0;
        ImGui::BeginDisabled(!ready);
        if (ImGui::Button(label, ImVec2(240, 32)))
            launcher_job_start_disc_prepare(m, m->content_path);
        ImGui::EndDisabled();
        if (!ready) {
            char why[96];
            snprintf(why, sizeof why, "Select a verified %s first", word_of(m));
            tooltip(why, true);
        }
    } else if (ImGui::Button(label, ImVec2(240, 32))) {
        ZelPickerRequest request;
        request.mode = ZEL_PICK_OPEN;
        if (kind == KIND_PSX) {
            request.title = "Select disc (.cue/.bin/.car)";
            request.patterns = {"*.cue", "*.bin", "*.car"};
            request.filter_label = "PlayStation disc (.cue/.bin/.car)";
        } else {
            request.title = "Select raw disc dump to convert";
            request.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            request.filter_label = "Disc dump";
        }
        request.embedded = true;
        request.on_done = [m](const char *path) { on_setup_disc_picked(m, path); };
        zel_picker_request(m, std::move(request));
    }
    // The modal does not reach this screen while a job is busy, so a nonzero value means that one
    // was started during this frame.
    return m->job_busy != 0;
}

// Gives the first obstacle that applies, in the order in which the user can clear them, or null
// when none of these tests explains it. The text with the content word lives in a static buffer
// and is overwritten by the next call.
const char *confirm_reason(const LauncherModel *m)
{
    static char reason[96];
    if (!m->content_chosen || !m->content_path[0]) {
        snprintf(reason, sizeof reason, "Select a %s first", word_of(m));
        return reason;
    }
    if (m->job_busy)
        return "Wait for the current job to finish";
    if (m->bios_required && m->bios_needs_prepare)
        return launcher_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                  : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
    if (m->bios_required && !m->bios_usable)
        return "BIOS check required";
    // Applies to disc consoles in netplay only; without netplay the track layout does not hold up
    // the confirmation.
    if (m->netplay_on && disc_console(m) && m->disc_flag == 0)
        return "Disc mount / track layout not accepted";
    return nullptr;
}

// The main screen's buttons; true when the popup was closed.
bool main_buttons(LauncherModel *m, bool bios_row)
{
    bool closed = false;
    if (m->toolchain_offered) {
        if (ImGui::Button("Back", ImVec2(100, 34))) {
            // Returns to the toolchain screen on the next draw. Clearing the declined flag lets an
            // update that was skipped be offered again, and the messages of this screen do not
            // follow along.
            m->setup_wizard_page = 0;
            m->toolchain_update_declined = 0;
            m->job_error[0] = 0;
            m->toast[0] = 0;
        }
        ImGui::SameLine();
    }
    if (bios_row) {
        const char *label =
            launcher_bios_prepare_available(m) ? launcher_bios_prepare_button_text(m) : "Generate & rebuild";
        const char *blocked = launcher_generate_blocked_reason(m);
        // The same reason text decides whether the button is disabled and explains why, so the two
        // cannot disagree.
        ImGui::BeginDisabled(blocked != nullptr);
        if (ImGui::Button(zel_text_or_empty(label), ImVec2(220, 34)))
            launcher_flow_generate(m);
        ImGui::EndDisabled();
        if (blocked)
            tooltip(blocked, true);
        ImGui::SameLine();
        if (ImGui::Button("Use OpenBIOS", ImVec2(130, 34)))
            launcher_bios_set(m, "");
        tooltip("Play now with the bundled OpenBIOS (no rebuild).");
        ImGui::SameLine();
    } else if (m->setup_mode) {
        // In setup mode there is no confirm button: as soon as the setup is complete it is
        // committed. This runs on each draw, so a restart already requested must hold back a
        // further commit.
        if (launcher_setup_complete(m) && m->action != LAUNCHER_ACTION_RESTART) {
            launcher_setup_commit(m);
            // A commit may leave the wizard open, so the result follows the model's flag and not
            // the call itself.
            closed = !m->setup_wizard_open;
        }
    } else {
        char label[96];
        if (launcher_disc_prepare_available(m)) {
            snprintf(label, sizeof label, m->bios_required ? "Confirm BIOS and %s" : "Confirm %s", word_of(m));
            // Shortens the label in place to at most 63 bytes; the result of zel_utf8_fit lies
            // inside the string, so the index is valid.
            label[zel_utf8_fit(label, 63)] = 0;
        } else {
            snprintf(label, sizeof label, "%s", "Continue to launcher");
        }
        const bool complete = launcher_setup_complete(m) != 0;
        ImGui::BeginDisabled(!complete);
        const bool go = ImGui::Button(label, ImVec2(220, 34));
        ImGui::EndDisabled();
        if (!complete) {
            // Without a reason the button is greyed out but has no tooltip.
            if (const char *reason = confirm_reason(m))
                tooltip(reason, true);
        }
        if (go) {
            launcher_setup_commit(m);
            closed = !m->setup_wizard_open;
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Quit", ImVec2(100, 34)))
        m->action = LAUNCHER_ACTION_CLOSE;
    return closed;
}

// True when the popup was closed (a job started or setup committed).
bool main_screen(LauncherModel *m, const LauncherTheme &theme, bool &job_started)
{
    // Draws the steps from top to bottom and hands the outcome up. job_started separates a started
    // job from a committed setup, as both return true.
    const int kind = console_kind(m->platform_name);
    main_header(m, theme, kind);
    const bool bios = m->bios_required != 0;
    if (bios)
        bios_step(m, theme, kind);
    // The BIOS step carries a fixed "1.", so the numbers of the later steps move up when it is
    // absent.
    const char *content_number = bios ? "2" : "1";
    const char *prepare_number = bios ? "3" : "2";
    if (launcher_disc_count(m) > 1)
        disc_set_step(m, theme, content_number);
    else
        content_step(m, theme, kind, content_number);
    const bool prep = launcher_disc_prepare_available(m) != 0;
    // The step is drawn only when a prepare routine exists and launcher_disc_prepare_available
    // says no. If it starts a job, the messages and buttons are left out for this frame.
    if (!prep && prepare_routine(m) && prepare_step(m, theme, kind, prepare_number)) {
        job_started = true;
        return true;
    }
    status_lines(m, theme);
    // Without a ready build but with a prepare routine the header still
    // asks for the BIOS, while the buttons treat it as ready.
    const bool bios_row = launcher_bios_prepare_needed(m) && !(!prep && prepare_routine(m));
    return main_buttons(m, bios_row);
}

} // namespace

void setup_wizard_set_poll(void (*poll)(LauncherModel *model))
{
    // Null restores the default, so poll_job stays callable.
    poll_job = poll ? poll : launcher_job_poll;
}

void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    // A running job is shown even with the build block disabled or the wizard closed. With nothing
    // busy and no wizard to show, the function returns before polling.
    if ((!m->build_enabled || !m->setup_wizard_open) && !m->job_busy)
        return;
    // Polling comes before the next test because it may end the job or change the wizard's state,
    // and this frame should show the result.
    poll_job(m);
    if (!m->setup_wizard_open || m->job_busy) {
        draw_setup_progress_modal(m, theme);
        return;
    }
    const char *id = "First-run setup";
    // Requested on each draw, so the wizard comes back by itself after the progress modal has
    // taken its place.
    ImGui::OpenPopup(id);
    const bool browser = zel_builtin_picker_active() && zel_builtin_picker_embedded();
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(browser ? 720.0f : 640.0f, 0), ImGuiCond_Always);
    // At least 520 wide and at most 92 percent of the work area high: 920 on an area of 1000.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, viewport->WorkSize.y * 0.92f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
        return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
    // While the embedded picker is active it takes the place of the screen, in a wider window.
    // This branch pops the wrap position and ends the popup itself, because it returns early.
    if (browser) {
        zel_builtin_picker_draw(theme, 1);
        ImGui::PopTextWrapPos();
        ImGui::EndPopup();
        return;
    }
    bool closed = false, job_started = false;
    if (m->toolchain_offered && m->setup_wizard_page == 0) {
        // This screen returns true only for a started job, so one result serves both flags.
        closed = job_started = toolchain_screen(m, theme);
    } else {
        closed = main_screen(m, theme, job_started);
    }
    ImGui::PopTextWrapPos();
    // A commit that left the wizard open keeps the popup.
    if (closed && !(m->setup_wizard_open && !job_started))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // Drawn in the same frame and after EndPopup, so the progress modal opens beside the wizard's
    // popup, not inside it, and no frame passes without a window.
    if (job_started)
        draw_setup_progress_modal(m, theme);
}
