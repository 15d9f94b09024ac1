// What the footer, the setup wizard, the prompts and the mod and netplay
// pages may offer, read from the model each frame. Every predicate is a pure
// read; only the prompt operations, the skip-launcher switch and the setup
// commit write. All run on the UI thread.
#include "launcher_model.h"

#include <cstring>

// Decides what the user may do next from the model's content, disc, BIOS and job state. Small
// helpers define a usable disc, readable content and a wanted generation, and the public
// predicates combine them, each with its own strictness. A running job blocks playing, generating,
// finishing the setup and editing mods. The prompt functions keep their state in flags on the
// model, and the texts above their buttons fall back to the defaults here when the model gives
// none.
static const char TEXT_PROMPT_TITLE[] = "Prepare this BIOS";
static const char TEXT_PROMPT_HELP[] =
    "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this machine, "
    "once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
static const char TEXT_PROMPT_BUTTON[] = "Prepare BIOS";

static bool given(const char *text)
{
    return text && text[0];
}

// Without a profile the console is treated as one that does not use discs.
static bool disc_console(const LauncherModel *m)
{
    return m->profile && m->profile->disc_based;
}

// Neither "no disc" (0) nor "not accepted" (3).
static bool disc_usable(const LauncherModel *m)
{
    return m->disc_state != 0 && m->disc_state != 3;
}

// Content chosen and sized: a size text of "--" means the file could not be
// read.
static bool content_readable(const LauncherModel *m)
{
    return m->content_chosen && strcmp(m->content_size_text, "--") != 0;
}

static bool disc_prepare_given(const LauncherModel *m)
{
    return m->disc_prepare || m->disc_prepare_simple;
}

// Something to generate: the build is on and the chosen BIOS needs
// preparing.
static bool generate_wanted(const LauncherModel *m)
{
    // The same condition as launcher_bios_prepare_needed; change both together or the generate
    // button and the prepare hint will disagree.
    return m->build_enabled && m->bios_required && m->settings.bios_path[0] && m->bios_needs_prepare;
}

int launcher_play_allowed(const LauncherModel *m)
{
    if (!m || !content_readable(m))
        return 0;
    // An enabled patch without a file would fail in the patch step, so playing is held back early.
    if (m->patch_offered && m->settings.patch_enabled && !m->settings.patch_path[0])
        return 0;
    // Disc consoles are judged by disc_state and others by the verified status. The latter matters
    // just when expectations exist; without them any readable content may be played.
    if (disc_console(m)) {
        if (!disc_usable(m))
            return 0;
    } else if (launcher_has_expectations(m) && m->content_status != LAUNCHER_CONTENT_VERIFIED) {
        return 0;
    }
    if (m->bios_required && !m->bios_usable)
        return 0;
    return !m->job_busy;
}

// Does not ask whether building is enabled, unlike launcher_bios_prepare_needed. Missing content
// or an unusable disc gives 0, because preparing the BIOS alone would not make the game playable.
int launcher_bios_prepare_needed_for_play(const LauncherModel *m)
{
    if (!m || !m->bios_required || m->job_busy || !content_readable(m))
        return 0;
    if (disc_console(m) && !disc_usable(m))
        return 0;
    if (!m->settings.bios_path[0])
        return 0;
    if (m->bios_needs_prepare)
        return 1;
    // An unusable BIOS with no bios_word also asks for preparation; with a word given the answer
    // is no.
    return !given(m->bios_word) && !m->bios_usable;
}

int launcher_bios_prepare_needed(const LauncherModel *m)
{
    return m && m->build_enabled && m->bios_required && m->settings.bios_path[0] && m->bios_needs_prepare;
}

// Tells whether the means to prepare exist, not whether the chosen BIOS needs it.
int launcher_bios_prepare_available(const LauncherModel *m)
{
    return m && m->build_enabled && m->bios_prepare;
}

int launcher_disc_prepare_available(const LauncherModel *m)
{
    return m && m->build_enabled && !m->setup_mode && disc_prepare_given(m);
}

// The first obstacle found is the one shown, so the order of the tests sets which message the user
// sees. Null means either that nothing blocks or that nothing is to be generated, so callers must
// tell these apart, as launcher_generate_allowed does. The texts are constants and must not be
// freed.
const char *launcher_generate_blocked_reason(const LauncherModel *m)
{
    if (!m || !generate_wanted(m))
        return nullptr;
    if (m->job_busy)
        return "Wait for the current job to finish";
    if (m->bios_prepare)
        return nullptr; // the BIOS is prepared without a disc
    if (!disc_prepare_given(m))
        return "Generate is unavailable (project/SDK not found)";
    if (!m->content_chosen || !m->content_path[0] || strcmp(m->content_size_text, "--") == 0)
        return "Select a disc image first";
    // With a set of 3 discs and 2 files present, generation waits; a single disc skips this test.
    if (m->disc_count > 1 && launcher_disc_files_present(m) < m->disc_count)
        return "Locate every disc of the set first";
    if (disc_console(m) && !disc_usable(m))
        return "Disc image not accepted";
    return nullptr;
}

int launcher_generate_allowed(const LauncherModel *m)
{
    return m && generate_wanted(m) && !launcher_generate_blocked_reason(m);
}

// Asks less than launcher_play_allowed about the content: a chosen path is enough, with no test of
// its size text or verified status. It asks more about the disc set, the built game and netplay.
int launcher_setup_complete(const LauncherModel *m)
{
    if (!m || m->job_busy)
        return 0;
    if (!m->content_chosen || !m->content_path[0])
        return 0;
    if (m->bios_required && !m->bios_usable)
        return 0;
    if (m->disc_count > 1 && launcher_disc_files_present(m) < m->disc_count)
        return 0;
    // In setup mode the wizard cannot finish before the game has been built.
    if (m->setup_mode && !m->game_built)
        return 0;
    if (!disc_console(m))
        return 1;
    if (!disc_usable(m))
        return 0;
    // Netplay on a disc console needs disc_flag as well, even when the disc could be played alone.
    return !m->netplay_on || m->disc_flag;
}

// Tests completeness itself, so an early call changes nothing. The paths are persisted before the
// wizard closes, and old messages are cleared with it.
void launcher_setup_commit(LauncherModel *m)
{
    if (!launcher_setup_complete(m))
        return;
    launcher_paths_persist(m);
    m->setup_wizard_open = 0;
    m->toast[0] = 0;
    m->job_error[0] = 0;
}

int launcher_mods_editable(const LauncherModel *m)
{
    if (!m || m->end_requested || m->job_busy)
        return 0;
    if (!disc_console(m))
        return 1;
    // Stricter than disc_usable: a disc_state of 2 passes there but not here.
    return m->content_chosen && m->content_path[0] && m->disc_state == 1;
}

int launcher_netplay_ready(const LauncherModel *m)
{
    if (!m || !m->netplay_on)
        return 0;
    if (!disc_console(m))
        return 1;
    // Also asks for exactly state 1, plus the flag and a non-empty disc_text.
    return m->content_chosen && m->disc_state == 1 && m->disc_flag && m->disc_text[0];
}

const char *launcher_bios_prepare_title_text(const LauncherModel *m)
{
    // The model's own text wins when non-empty. The result is borrowed and must not be freed; the
    // help and button texts work alike.
    return m && given(m->bios_prompt_title) ? m->bios_prompt_title : TEXT_PROMPT_TITLE;
}

const char *launcher_bios_prepare_help_text(const LauncherModel *m)
{
    return m && given(m->bios_prompt_help) ? m->bios_prompt_help : TEXT_PROMPT_HELP;
}

const char *launcher_bios_prepare_button_text(const LauncherModel *m)
{
    return m && given(m->bios_prompt_button) ? m->bios_prompt_button : TEXT_PROMPT_BUTTON;
}

void launcher_bios_prompt_open(LauncherModel *m)
{
    if (m)
        m->bios_prompt_open = 1;
}

void launcher_bios_prompt_close(LauncherModel *m)
{
    if (m)
        m->bios_prompt_open = 0;
}

// "Use OpenBIOS": the built-in BIOS, checked again and remembered.
void launcher_bios_prompt_use_builtin(LauncherModel *m)
{
    if (!m)
        return;
    m->bios_prompt_open = 0;
    launcher_bios_set(m, "");
}

// Switching off takes effect at once, while switching on just raises the confirmation; the setting
// changes in launcher_skip_launcher_confirm.
void launcher_skip_launcher_toggle(LauncherModel *m)
{
    if (!m)
        return;
    if (m->settings.skip_launcher)
        m->settings.skip_launcher = 0;
    else
        m->skip_launcher_confirm = 1;
}

void launcher_skip_launcher_confirm(LauncherModel *m)
{
    if (!m)
        return;
    m->settings.skip_launcher = 1;
    m->skip_launcher_confirm = 0;
}

// The setting was not touched when the question was raised, so dropping the flag is all that
// cancelling needs.
void launcher_skip_launcher_cancel(LauncherModel *m)
{
    if (m)
        m->skip_launcher_confirm = 0;
}
