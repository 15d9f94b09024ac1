// Model construction: the host record is copied with its counts clamped and
// its lists taken only when whole, the stored settings are repaired against
// the rows the host offers, then the content is recalled and inspected, the
// password loaded and the BIOS judged. Whatever the host gives, a model is
// built; nothing here fails.
#include "launcher_model.h"

#include <cstdio>
#include <cstring>

// The lower bound is tested first, so a call with hi below lo would return a value outside one of
// the bounds. Callers that pass a count minus one therefore check first that the count is above
// zero.
static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// An n of zero or less returns false without reading the list.
static bool among(int32_t v, const int32_t *list, int n)
{
    for (int i = 0; i < n; i++)
        if (list[i] == v)
            return true;
    return false;
}

// Null and empty text count alike as not given.
static bool given(const char *text)
{
    return text && text[0];
}

// ---------------------------------------------------------------------------
// Normalisers of the renderer and internal-resolution rows

void launcher_renderer_normalize(LauncherModel *m)
{
    // Without a renderer row the stored choice is left exactly as it was loaded.
    if (!m || !m->renderer_row)
        return;
    LauncherSettings *s = &m->settings;
    // When the host gives ids, the stored id decides and the index follows it. With ids {"gl",
    // "vk"}, a stored id "vk" and a stale index 0, the index becomes 1.
    if (m->renderer_ids) {
        // An empty stored id ends the loop before its first pass, so it takes the same way out as
        // an id the host no longer lists.
        for (int i = 0; s->renderer_id[0] && i < m->renderer_count; i++)
            if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], s->renderer_id) == 0) {
                s->renderer_index = i;
                return;
            }
        // Index and id are reset together to row 0. If the unknown id stayed, the next pass would
        // search for it again and the two fields would disagree.
        s->renderer_index = 0;
        launcher_text_copy(s->renderer_id, sizeof s->renderer_id, m->renderer_count > 0 ? m->renderer_ids[0] : "");
        return;
    }
    // With names alone the index is all there is to check. One in range is kept; otherwise the
    // first name containing "OpenGL" is taken, with that exact case, and row 0 when no name has
    // it.
    if (m->renderer_names && m->renderer_count > 0) {
        if (s->renderer_index >= 0 && s->renderer_index < m->renderer_count)
            return;
        s->renderer_index = 0;
        for (int i = 0; i < m->renderer_count; i++)
            if (m->renderer_names[i] && strstr(m->renderer_names[i], "OpenGL")) {
                s->renderer_index = i;
                break;
            }
        return;
    }
    // Reached with neither ids nor a usable name list: the index is then a plain two-way choice,
    // and any non-zero value becomes 1.
    s->renderer_index = s->renderer_index != 0;
}

// The setting holds a value from the host's list, not a row number, so it is looked up rather than
// clamped. A value that is not listed becomes the first one; with an incomplete list nothing is
// changed.
void launcher_internal_resolution_normalize(LauncherModel *m)
{
    if (!m || !m->supersampling_row || !m->internal_resolution_names || !m->internal_resolution_values ||
        m->internal_resolution_count < 1)
        return;
    if (!among(m->settings.internal_resolution, m->internal_resolution_values, m->internal_resolution_count))
        m->settings.internal_resolution = m->internal_resolution_values[0];
}

// ---------------------------------------------------------------------------
// Host record

static void copy_host(LauncherModel *m, const LauncherHostConfig *h)
{
    // Strings, tables and callbacks are kept as the host's own pointers, not duplicated, so they
    // must stay valid for as long as the model uses them.
    m->title = h->title ? h->title : "Unknown Game";
    m->subtitle = h->subtitle ? h->subtitle : "";
    m->platform_name = h->platform_name;
    m->cfg_name = h->cfg_name;
    m->widescreen_fixed_offered = h->widescreen_fixed_offered != 0;
    m->msu1 = h->msu1 != 0;
    m->msu1_word = h->msu1_word;
    m->msu1_patch_path = h->msu1_patch_path;
    m->battery_save_path = h->battery_save_path;
    // The test is for null alone, so an empty path still turns the page on.
    m->save_page = h->battery_save_path != nullptr;
    m->solar_page = h->solar_page != 0;
    m->in_game = h->in_game != 0;
    m->hotkeys_page_flag = h->hotkeys_page_flag != 0;
    m->integer_scaling_row = h->integer_scaling_row != 0;
    m->hd_pack_row = h->hd_pack_row != 0;

    m->settings_path = h->settings_path;
    m->password_path = h->password_path;
    m->password_label = h->password_label;
    m->password_record_path = h->password_record_path;
    m->password_record_word = h->password_record_word;
    m->password_record_file_size = h->password_record_file_size;
    m->password_record_offset = h->password_record_offset;
    m->zapper_section = h->zapper_section != 0;

    m->disc_identify = h->disc_identify;
    m->sbi_resolve = h->sbi_resolve;
    m->card_service = h->card_service;
    m->memcard_inspect = h->memcard_inspect;
    m->bios_check = h->bios_check;
    m->bios_verify = h->bios_verify;
    m->bios_user_data = h->bios_user_data;
    m->host_saves_paths = h->host_saves_paths != 0;
    m->path_save_single = h->path_save_single;
    m->path_save_discs = h->path_save_discs;
    m->extra_data = h->extra_data;

    // Build-only fields are kept only behind the build gate; the FMV
    // routines and their texts always.
    m->build_enabled = h->build_enabled != 0;
    // With the gate closed these fields keep the zeros from the memset in launcher_model_init.
    // toolchain_offered is then 0 as well, which sends the end of that function down its branch
    // without a toolchain.
    if (m->build_enabled) {
        m->disc_prepare_simple = h->disc_prepare_simple;
        m->disc_prepare = h->disc_prepare;
        m->bios_prepare = h->bios_prepare;
        m->bios_prompt_title = h->bios_prompt_title;
        m->bios_prompt_help = h->bios_prompt_help;
        m->bios_prompt_button = h->bios_prompt_button;
        m->bios_prepare_status = h->bios_prepare_status;
        m->bios_ready_text = h->bios_ready_text;
        m->rebuild = h->rebuild;
        // The size is that of the model's array, so the host's record must be at least as large.
        memcpy(m->build_record, h->build_record, sizeof m->build_record);
        m->disc_job_word = h->disc_job_word;
        m->disc_prepare_status = h->disc_prepare_status;
        m->disc_ready_text = h->disc_ready_text;
        m->build_status_text = h->build_status_text;
        m->build_complete_text = h->build_complete_text;
        m->build_switch = h->build_switch != 0;
        m->rebuild_after_disc = h->rebuild_after_disc != 0;
        m->restart_after_build = h->restart_after_build != 0;
        m->setup_mode = h->setup_mode != 0;
        m->toolchain_offered = h->toolchain_offered != 0;
        m->toolchain_probe = h->toolchain_probe;
        m->toolchain_ensure = h->toolchain_ensure;
        m->toolchain_versions = h->toolchain_versions;
    }
    m->pgo_optimize = h->pgo_optimize;
    m->fmv_timing = h->fmv_timing;
    m->fmv_optimize_status = h->fmv_optimize_status;
    m->fmv_optimize_complete_text = h->fmv_optimize_complete_text;
    m->fmv_timing_status = h->fmv_timing_status;
    m->fmv_timing_complete_text = h->fmv_timing_complete_text;

    m->mod_prepare_data = h->mod_prepare_data;
    m->pak_port_limit = clamp(h->pak_port_limit, 0, LAUNCHER_PAK_PORTS);
    m->pak_info = h->pak_info;

    m->audio_devices = h->audio_devices;
    // The count is forced to zero when the list is missing, so later code can test the count
    // alone. The aspect, screen layout and language lists below follow the same rule.
    m->audio_device_count = h->audio_devices && h->audio_device_count > 0 ? h->audio_device_count : 0;
    m->renderer_names = h->renderer_names;
    // This count is taken as given, unlike the audio one; launcher_renderer_normalize checks it
    // before it relies on a row. The internal resolution count is likewise checked in its own
    // normaliser.
    m->renderer_count = h->renderer_count;
    m->renderer_ids = h->renderer_ids;
    m->renderer_note = h->renderer_note;
    m->internal_resolution_names = h->internal_resolution_names;
    m->internal_resolution_values = h->internal_resolution_values;
    m->internal_resolution_count = h->internal_resolution_count;
    m->internal_resolution_note = h->internal_resolution_note;

    m->render_thread_rows = h->render_thread_rows != 0;
    m->present_flag = h->present_flag != 0;
    m->linear_filter_hidden = h->linear_filter_hidden != 0;
    m->controller_extra_row = h->controller_extra_row != 0;
    m->keyboard_mouse = h->keyboard_mouse != 0;
    m->gyro_row = h->gyro_row != 0;
    m->scaling_filter_row = h->scaling_filter_row != 0;
    m->affine_smoothing_row = h->affine_smoothing_row != 0;
    m->frame_blend_row = h->frame_blend_row != 0;
    m->run_ahead_row = h->run_ahead_row != 0;
    m->shader_row = h->shader_row != 0;

    // Netplay needs both the host's switch and a provider. When either is missing the seat count
    // below becomes 0, which later resets the stored seat to 0.
    m->netplay_on = h->netplay_enabled && h->netplay_provider;
    m->netplay_active = h->netplay_active;
    m->netplay_seats = h->netplay_seats;
    m->netplay_seat_count = m->netplay_on ? clamp(h->netplay_seat_count, 0, 16) : 0;
    m->netplay_provider = h->netplay_provider;

    m->mod_provider = h->mod_provider;
    m->patch_offered = h->patch_offered != 0;
    m->mod_prepare_request = h->mod_prepare_request;
    m->patch_cache_dir = h->patch_cache_dir;
    m->patch_expected_sha1 = h->patch_expected_sha1;

    m->aspect_names = h->aspect_names;
    m->aspect_count = h->aspect_names && h->aspect_count > 0 ? h->aspect_count : 0;
    m->aspect_row_flag = h->aspect_row_flag != 0;
    memcpy(m->view_mode_defaults, h->view_mode_defaults, sizeof m->view_mode_defaults);
    m->view_mode_lock = h->view_mode_lock != 0;
    m->screen_layouts = h->screen_layouts;
    m->screen_layout_count = h->screen_layouts && h->screen_layout_count > 0 ? h->screen_layout_count : 0;

    m->assist_mode = h->assist_mode != 0;
    m->assist_text = h->assist_text;
    m->stylus_row = h->stylus_row != 0;
    m->host_bindings = h->host_bindings != 0;
    m->shortcut_names = h->shortcut_names;
    m->shortcut_count = clamp(h->shortcut_count, 0, LAUNCHER_SHORTCUTS);
    // The host counts devices from 1 and the model from 0, with -1 for none. With five shortcuts,
    // 3 becomes 2, while 0 and 6 both become -1. The test uses the clamped shortcut_count, so that
    // has to be set first.
    m->assist_special_device = h->assist_special_device >= 1 && h->assist_special_device <= m->shortcut_count
                                   ? h->assist_special_device - 1
                                   : -1;
    m->credits_text = h->credits_text;
    // A minimum below 1 becomes 2, and the maximum is then raised to at least the minimum: 0 and 1
    // from the host give 2 and 2. The clamp in normalise_settings needs this order of bounds.
    m->assist_count_min = h->assist_count_min < 1 ? 2 : h->assist_count_min;
    m->assist_count_max = h->assist_count_max < m->assist_count_min ? m->assist_count_min : h->assist_count_max;
    // A count outside 1 to 1000 falls back to 1 instead of the nearest bound, so 1001 gives 1.
    m->assist_profile_count =
        h->assist_profile_count >= 1 && h->assist_profile_count <= 1000 ? h->assist_profile_count : 1;

    // Zero stands for "not stated" and gives two players, while a negative number is clamped to 1.
    // The profile's own cap is applied later, in launcher_model_init.
    m->player_limit = h->max_players == 0 ? 2 : clamp(h->max_players, 1, LAUNCHER_PLAYERS);
    m->memcard_limit = h->memcard_limit;

    m->expected_crc32 = h->expected_crc32;
    m->has_expected_crc32 = h->has_expected_crc32 != 0;
    m->expected_sha256 = h->expected_sha256;
    m->expected_sha256_count = h->expected_sha256 ? h->expected_sha256_count : 0;
    m->expected_sha1 = h->expected_sha1;
    m->expected_sha1_count = h->expected_sha1 ? h->expected_sha1_count : 0;
    // Pointer and count are set together or not at all; otherwise both keep their zeros. The
    // filter, pattern and BIOS pattern lists below work the same way.
    if (h->known_dumps && h->known_dump_count > 0) {
        m->known_dumps = h->known_dumps;
        m->known_dump_count = h->known_dump_count;
    }
    m->known_dump_note = h->known_dump_note;
    m->identify_unknown = h->identify_unknown;
    m->identify_unknown_data = h->identify_unknown_data;

    m->analog_row = h->analog_row != 0;
    m->multitap_analog_row = h->multitap_analog_row != 0;
    m->analog_mode = clamp(h->analog_mode, 0, 2);
    m->tpak_page = h->tpak_page != 0;
    m->view_mode_flags = h->view_mode_flags;
    m->window_size_row = h->window_size_row != 0;
    m->renderer_row = h->renderer_row != 0;
    m->supersampling_row = h->supersampling_row != 0;
    m->antialiasing_row = h->antialiasing_row != 0;
    m->texture_filter_row = h->texture_filter_row != 0;
    // A count without names and values offers no list.
    if (h->texture_filter_names && h->texture_filter_values && h->texture_filter_count > 0) {
        m->texture_filter_names = h->texture_filter_names;
        m->texture_filter_values = h->texture_filter_values;
        m->texture_filter_count = h->texture_filter_count;
    }
    m->fmv_filter_row = h->fmv_filter_row != 0;
    m->screen_model_row = h->screen_model_row != 0;
    m->scanlines_row = h->scanlines_row != 0;
    if (h->image_patterns && h->image_pattern_count > 0) {
        m->image_patterns = h->image_patterns;
        m->image_pattern_count = h->image_pattern_count;
    }
    m->image_filter_label = h->image_filter_label;
    m->frame_interpolation_row = h->frame_interpolation_row != 0;
    m->hq_spu_row = h->hq_spu_row != 0;
    m->rewind_rows = h->rewind_rows != 0;
    m->vsync_row = h->vsync_row != 0;
    m->vrr_allowed = h->vrr_allowed != 0;
    m->skip_fmv_row = h->skip_fmv_row != 0;
    m->spare_row = h->spare_row != 0;
    m->bios_required = h->bios_required != 0;
    m->bios_word = h->bios_word;
    if (h->bios_patterns && h->bios_pattern_count > 0) {
        m->bios_patterns = h->bios_patterns;
        m->bios_pattern_count = h->bios_pattern_count;
    }
    m->bios_picker_title = h->bios_picker_title;
    m->shared_deadzone = h->shared_deadzone != 0;
    m->identity_page = h->identity_page != 0;
    m->quick_mods_offered = h->quick_mods_offered != 0;
    m->identity_text = h->identity_text;
    m->content_word = h->content_word ? h->content_word : "ROM";
    m->languages = h->languages;
    m->language_count = h->languages && h->language_count > 0 ? h->language_count : 0;

    // The set runs over the leading rows that name a default file.
    if (h->disc_set && h->disc_count > 0 && given(h->disc_set[0].default_path)) {
        // Counting stops at the first row without a path. With paths in rows 0, 1 and 3 the set
        // has two discs, and row 3 is left out. LAUNCHER_DISCS caps the count.
        int n = 0;
        while (n < h->disc_count && n < LAUNCHER_DISCS && given(h->disc_set[n].default_path))
            n++;
        m->disc_set = h->disc_set;
        m->disc_count = n;
    }
}

// ---------------------------------------------------------------------------
// Stored settings

static void normalise_view_mode(LauncherModel *m)
{
    LauncherSettings *s = &m->settings;
    // When the host names its aspects, view_mode is an index into that list and the flags are not
    // consulted.
    if (m->aspect_names && m->aspect_count > 0) {
        s->view_mode = clamp(s->view_mode, 0, m->aspect_count - 1);
        return;
    }
    if (!m->view_mode_flags)
        return;
    if (s->view_mode <= 0) {
        s->view_mode = 0;
        return;
    }
    // Bit 2 of the flags permits mode 1 and bit 4 permits mode 2; mode 0 needs no bit. A mode
    // above 2 is treated as 2, and a refused 2 falls back to 1 if that is permitted, else to 0.
    // With flags 2, a stored 5 ends as 1; with flags 4, a stored 1 ends as 0.
    const int v = s->view_mode > 2 ? 2 : s->view_mode;
    const uint32_t bit = v == 1 ? 2u : 4u;
    if (m->view_mode_flags & bit)
        s->view_mode = v;
    else
        s->view_mode = (m->view_mode_flags & 2u) && v != 1 ? 1 : 0;
}

// Reads the profile's list of types, so it must run after the profile is chosen. It covers all
// LAUNCHER_PLAYERS slots, including those above the current player limit.
static void normalise_controller_types(LauncherModel *m)
{
    if (!m->analog_row)
        return;
    LauncherSettings *s = &m->settings;
    const LauncherConsoleProfile *p = m->profile;
    const bool list = p && p->controller_types && p->controller_type_count > 0;
    for (int i = 0; i < LAUNCHER_PLAYERS; i++) {
        int32_t &type = s->controller_type[i];
        // Without the per-player row the stored types are overwritten with the host's single mode.
        if (!m->multitap_analog_row) {
            type = m->analog_mode;
            continue;
        }
        // A stored type the profile does not list is replaced by the list's first entry.
        if (list) {
            bool known = false;
            for (int t = 0; t < p->controller_type_count; t++)
                if (p->controller_types[t].type == type)
                    known = true;
            if (!known)
                type = p->controller_types[0].type;
        } else {
            // With no list, 0 is not kept as a type and becomes 1. The input source is tested
            // afterwards, so a source of 1 gives type 2 whatever was stored.
            if (type == 0)
                type = 1;
            if (s->input_source[i] == 1)
                type = 2;
        }
    }
}

// Counts the ports whose paks are read at start. On "psx" with four players and no multitap the
// count is first cut to 2, and a host limit of 1 then makes it 1. A profile with tpak_limit set
// skips the host limit. It needs the final player limit and the profile.
static int pak_ports(const LauncherModel *m)
{
    int c = m->player_limit;
    const LauncherConsoleProfile *p = m->profile;
    if (p && strcmp(p->id, "psx") == 0 && c > 2 && !m->settings.multitap)
        c = 2;
    if (!p || !p->tpak_limit)
        c = c < m->pak_port_limit ? c : m->pak_port_limit;
    return clamp(c, 0, LAUNCHER_PAK_PORTS);
}

// Runs before the profile is chosen, so nothing here may read m->profile; repairs that need it
// belong in normalise_rows.
static void normalise_settings(LauncherModel *m)
{
    LauncherSettings *s = &m->settings;
    // A rewind value the game takes (depth 4..240, interval 1..60) stays
    // as stored, also outside the rows' choices, which show it as it is;
    // any other takes the rows' default.
    if (s->rewind_depth < 4 || s->rewind_depth > 240)
        s->rewind_depth = launcher_rewind_depth_normalized(s->rewind_depth);
    if (s->rewind_interval < 1 || s->rewind_interval > 60)
        s->rewind_interval = launcher_rewind_interval_normalized(s->rewind_interval);

    // A patch can be enabled only while one is offered and a path is stored. When none is offered
    // the path is dropped too.
    if (m->patch_offered) {
        if (!s->patch_path[0])
            s->patch_enabled = 0;
    } else {
        s->patch_enabled = 0;
        s->patch_path[0] = 0;
    }
    // The results of an earlier patching are cleared on each start, whether or not a patch is
    // offered.
    s->patched_source[0] = 0;
    s->patched_sha1[0] = 0;
    s->patched_crc32[0] = 0;

    if (s->assist_count < 1)
        s->assist_count = m->assist_count_min;
    s->assist_count = clamp(s->assist_count, m->assist_count_min, m->assist_count_max);

    // Linear filtering wins over sharp_fractional when both are stored as on.
    if (m->scaling_filter_row) {
        s->linear_filter = s->linear_filter != 0;
        if (s->linear_filter)
            s->sharp_fractional = 0;
    }
    if (m->frame_blend_row)
        s->frame_blend = s->frame_blend != 0;
    if (m->run_ahead_row)
        s->run_ahead = clamp(s->run_ahead, 0, 4);

    // Match data found in the stored settings is not carried into a new model.
    memset(&s->netplay_match, 0, sizeof s->netplay_match);
    if (!m->view_mode_lock)
        s->aspect_adaptive_state = 0;
    // Only a negative value means off: -1 becomes 0, while 0 and 1 become 1, so zero-filled
    // settings have both cards in. Because an off slot ends as 0, a second pass over the same
    // settings would switch it on.
    for (int i = 0; i < 2; i++)
        s->memcard_enabled[i] = s->memcard_enabled[i] >= 0 ? 1 : 0;
}

// Needs the chosen profile for the screen models and the profile option. Most settings whose row
// the host does not offer keep their stored value, but screen_layout goes to 0 when there are no
// layouts.
static void normalise_rows(LauncherModel *m)
{
    LauncherSettings *s = &m->settings;
    normalise_view_mode(m);
    s->screen_layout = m->screen_layout_count > 0 ? clamp(s->screen_layout, 0, m->screen_layout_count - 1) : 0;
    if (m->window_size_row && s->window_width != 960 && s->window_width != 1280 && s->window_width != 1600 &&
        s->window_width != 1920)
        s->window_width = 960;
    if (m->supersampling_row)
        s->supersampling = clamp(s->supersampling, 1, 4);
    launcher_internal_resolution_normalize(m);

    if (m->screen_model_row) {
        // Without a list from the profile four models are assumed, giving the range 0 to 3.
        const int n = m->profile && m->profile->screen_models && m->profile->screen_model_count > 0
                          ? m->profile->screen_model_count
                          : 4;
        s->screen_model = clamp(s->screen_model, 0, n - 1);
    }
    if (m->texture_filter_row) {
        // The host's values are unsigned, hence the casts both ways. A value not in the list
        // becomes the first entry; with no list the setting is a plain on or off.
        if (m->texture_filter_count > 0) {
            bool listed = false;
            for (int i = 0; i < m->texture_filter_count; i++)
                if (m->texture_filter_values[i] == (uint32_t)s->texture_filter)
                    listed = true;
            if (!listed)
                s->texture_filter = (int32_t)m->texture_filter_values[0];
        } else {
            s->texture_filter = s->texture_filter != 0;
        }
    }
    // Out-of-range values take 4, not the nearest bound, so 0 also becomes 4.
    if (m->fmv_filter_row && (s->fmv_filter < 1 || s->fmv_filter > 4))
        s->fmv_filter = 4;
    launcher_renderer_normalize(m);

    // The length is passed to among by hand, so it must change along with this table.
    static const int32_t targets[] = {0, 90, 120, 144, 165, 240};
    if (m->frame_interpolation_row && !among(s->present_target, targets, 6))
        s->present_target = 0;
    // Mode 4 is accepted only with vrr_allowed. Without it a stored 4 goes back to 1, not to 3.
    if (m->vsync_row && (s->vsync_mode < 1 || s->vsync_mode > (m->vrr_allowed ? 4 : 3)))
        s->vsync_mode = 1;
    if (m->language_count > 0)
        s->language = clamp(s->language, 0, m->language_count - 1);

    if (m->shared_deadzone) {
        // Slot 0 supplies the value for both slots. Integer division rounds down to a multiple of
        // 5 before the cap: 23 gives 20, and 57 gives 55 and then 50.
        int d = s->deadzone[0] < 0 ? 0 : s->deadzone[0] / 5 * 5;
        d = d > 50 ? 50 : d;
        s->deadzone[0] = s->deadzone[1] = d;
    }
    if (m->keyboard_mouse) {
        // A sensitivity of zero or less marks the mouse as not set up, and the whole group takes
        // defaults, including the first player's input source. Small positive values are only
        // raised to 0.01, which leaves the other choices alone.
        if (s->mouse_sensitivity <= 0.0f) {
            s->input_source[0] = 1;
            s->keyboard_mode = 1;
            s->mouse_sensitivity = 0.06f;
            s->mouse_invert_x = 0;
            s->mouse_invert_y = 1;
            s->mouse_buttons[0] = 0;
            s->mouse_buttons[1] = 2;
            s->mouse_buttons[2] = -1;
        } else if (s->mouse_sensitivity < 0.01f) {
            s->mouse_sensitivity = 0.01f;
        } else if (s->mouse_sensitivity > 0.5f) {
            s->mouse_sensitivity = 0.5f;
        }
    }
    if (m->gyro_row) {
        // The negated comparison also catches NaN, which would pass a plain "<= 0" test. Zero and
        // negative values become 1.0, while a small positive one such as 0.1 becomes 0.25.
        if (!(s->gyro_sensitivity > 0.0f))
            s->gyro_sensitivity = 1.0f;
        else if (s->gyro_sensitivity < 0.25f)
            s->gyro_sensitivity = 0.25f;
        else if (s->gyro_sensitivity > 4.0f)
            s->gyro_sensitivity = 4.0f;
    }
    // Zero means unset and takes 8; other values are clamped, so -3 gives 1 and 20 gives 16.
    if (m->profile && m->profile->profile_option)
        s->profile_option = s->profile_option == 0 ? 8 : clamp(s->profile_option, 1, 16);
}

static void shortcut_defaults(LauncherModel *m, const LauncherHostConfig *h)
{
    LauncherSettings *s = &m->settings;
    if (h && h->shortcut_default_keys && h->shortcut_default_pads) {
        // The copies take the full size of the model's arrays, so the host's tables must be that
        // long even when shortcut_count is smaller.
        memcpy(m->shortcut_default_keys, h->shortcut_default_keys, sizeof m->shortcut_default_keys);
        memcpy(m->shortcut_default_pads, h->shortcut_default_pads, sizeof m->shortcut_default_pads);
        for (int i = 0; i < m->shortcut_count; i++) {
            // A stored zero counts as unset and takes the host's default; keys and pads are filled
            // independently of each other.
            if (s->shortcut_keys[i] == 0)
                s->shortcut_keys[i] = m->shortcut_default_keys[i];
            if (s->shortcut_pads[i] == 0)
                s->shortcut_pads[i] = m->shortcut_default_pads[i];
        }
        return;
    }
    // Without both host tables, the shortcuts just loaded from the settings serve as the defaults.
    memcpy(m->shortcut_default_keys, s->shortcut_keys, sizeof m->shortcut_default_keys);
    memcpy(m->shortcut_default_pads, s->shortcut_pads, sizeof m->shortcut_default_pads);
}

// The initial path when it opens, else the remembered content: cfg_name,
// then rom.cfg and disc.cfg, skipping the one cfg_name already named.
// A host that fixes the content has its initial path inspected as given.
static void recall_content(LauncherModel *m, const char *initial_path, bool locked)
{
    if (locked) {
        launcher_content_inspect(m, initial_path);
        return;
    }
    char found[LAUNCHER_CFG_LINE_MAX] = "";
    // Without a cfg_name the first file is rom.cfg, which leaves disc.cfg as the one fallback
    // still tried below.
    const char *name = given(m->cfg_name) ? m->cfg_name : "rom.cfg";
    if (given(initial_path) && launcher_file_opens(initial_path)) {
        launcher_text_copy(found, sizeof found, initial_path);
    } else if (!launcher_cfg_read_path(name, found)) {
        static const char *const fallbacks[2] = {"rom.cfg", "disc.cfg"};
        for (const char *other : fallbacks)
            if (!launcher_file_name_equal_nocase(other, name) && launcher_cfg_read_path(other, found))
                break;
    }
    // The inspection runs even when no path was found, and is then given null.
    launcher_content_inspect(m, found[0] ? found : nullptr);
}

// A slot with no path, or whose inspection returns zero, keeps memcard_inspected at 0, which tells
// it apart from a card that was read and found empty.
static void inspect_memcards(LauncherModel *m)
{
    if (!m->memcard_inspect)
        return;
    for (int slot = 0; slot < 2; slot++) {
        const char *path = m->settings.memcard_path[slot];
        if (!path[0])
            continue;
        LauncherMemcardInspection r;
        memset(&r, 0, sizeof r);
        if (!m->memcard_inspect(path, &r))
            continue;
        // Block b of the fifteen goes to bit b, so a card with blocks 0 and 2 in use gives 5.
        uint16_t bits = 0;
        for (int b = 0; b < 15; b++)
            if (r.block_used[b])
                bits |= (uint16_t)(1u << b);
        m->memcard_blocks[slot] = bits;
        m->memcard_formatted[slot] = r.formatted != 0;
        m->memcard_inspected[slot] = 1;
    }
}

// Removes callbacks and version texts together, so that no toolchain data stays behind when none
// is offered.
static void clear_toolchain(LauncherModel *m)
{
    m->toolchain_offered = 0;
    m->toolchain_probe = nullptr;
    m->toolchain_ensure = nullptr;
    m->toolchain_versions = nullptr;
    m->toolchain_installed_version[0] = 0;
    m->toolchain_latest_version[0] = 0;
    m->toolchain_archive[0] = 0;
    m->toolchain_update_available = 0;
}

static void default_labels(LauncherModel *m)
{
    static const char *const keys[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                         "S",  "A",    "D",    "C",     "Enter", "RShift"};
    int n = m->profile ? m->profile->button_count : 12;
    // The labels have room for LAUNCHER_PAD_BUTTONS rows, so a larger profile count is cut.
    // Buttons past the twelve keys in the table are labelled "(unbound)".
    n = n > LAUNCHER_PAD_BUTTONS ? LAUNCHER_PAD_BUTTONS : n;
    for (int i = 0; i < n; i++) {
        launcher_text_copy(m->key_labels[0][i], LAUNCHER_LABEL_MAX, i < 12 ? keys[i] : "(unbound)");
        launcher_text_copy(m->key_labels[1][i], LAUNCHER_LABEL_MAX, "(unbound)");
        launcher_text_copy(m->pad_labels[0][i], LAUNCHER_LABEL_MAX, "(unbound)");
        launcher_text_copy(m->pad_labels[1][i], LAUNCHER_LABEL_MAX, "(unbound)");
    }
    memset(m->hotkey_labels, 0, sizeof m->hotkey_labels);
}

// The order of steps matters: host record, settings, profile, the repairs that read the profile,
// content, BIOS, and then the wizard decision. The model is cleared before either input is read,
// so neither settings nor h may point into *m.
void launcher_model_init(LauncherModel *m, const LauncherSettings *settings, const LauncherHostConfig *h,
                         const char *initial_path)
{
    if (!m)
        return;
    memset(m, 0, sizeof *m);
    if (h) {
        copy_host(m, h);
    } else {
        m->title = "Unknown Game";
        m->subtitle = "";
        m->content_word = "ROM";
        m->player_limit = 2;
        m->assist_special_device = -1;
        m->assist_count_min = 2;
        m->assist_count_max = 2;
        m->assist_profile_count = 1;
    }
    // Null settings leave the zeros in place, and these go through the same repairs as stored
    // values.
    if (settings)
        m->settings = *settings;
    LauncherSettings *s = &m->settings;
    // With netplay off the seat count is 0, so any stored seat fails this test and becomes 0.
    if (s->netplay_seat < 0 || s->netplay_seat >= m->netplay_seat_count)
        s->netplay_seat = 0;
    // disc_number counts from 1 and disc_selected from 0, with -1 when there is no set. With three
    // discs, a stored 5 selects index 2 and a stored 0 selects index 0.
    m->disc_selected = m->disc_count > 0 ? clamp(s->disc_number - 1, 0, m->disc_count - 1) : -1;
    normalise_settings(m);
    shortcut_defaults(m, h);

    // Netplay page defaults; the provider's own queries belong to the
    // netplay pages.
    launcher_text_copy(m->netplay_player_name, sizeof m->netplay_player_name, s->player_name);
    // With no player name the lobby name stays empty instead of becoming "'s Lobby".
    if (s->player_name[0])
        snprintf(m->netplay_lobby_name, sizeof m->netplay_lobby_name, "%s's Lobby", s->player_name);
    launcher_text_copy(m->netplay_host_port, sizeof m->netplay_host_port, "7777");
    launcher_text_copy(m->netplay_status, sizeof m->netplay_status, "Detecting...");
    launcher_text_copy(m->netplay_address, sizeof m->netplay_address, "127.0.0.1");
    launcher_text_copy(m->netplay_join_port, sizeof m->netplay_join_port, "7777");
    m->netplay_selection = -1;
    m->netplay_counter_a = 6;
    m->netplay_counter_b = 10;
    m->netplay_ready = 1;

    if (h && h->defaults_block) {
        m->defaults = *h->defaults_block;
        m->defaults_present = 1;
    }

    // Called with a null host as well, and the result is dereferenced on the next line, so it must
    // return a profile in every case.
    m->profile = launcher_profile_choose(h);
    if (m->player_limit > m->profile->player_cap)
        m->player_limit = m->profile->player_cap;
    // Guards against a profile whose cap is below 1.
    if (m->player_limit < 1)
        m->player_limit = 1;
    // A room has at least two seats, even for a game limited to one player.
    int seats = m->player_limit == 1 ? 2 : m->player_limit;
    m->netplay_room_seats = seats > LAUNCHER_PLAYERS ? LAUNCHER_PLAYERS : seats;

    normalise_controller_types(m);
    // The port count is worked out once, after the player limit has its final value.
    for (int port = 0, n = pak_ports(m); port < n; port++)
        launcher_pak_info_refresh(m, port);
    normalise_rows(m);

    // The lock takes effect after this first inspection.
    recall_content(m, initial_path, h && h->content_locked);
    if (h) {
        m->content_locked = h->content_locked != 0;
        m->content_locked_arg = h->content_locked_arg;
        m->content_locked_flag = h->content_locked_flag;
    }
    launcher_password_load(m);
    inspect_memcards(m);

    m->page = LAUNCHER_PAGE_DASHBOARD;
    // A disc identification that asked the launcher to close keeps its word.
    m->action = m->end_requested ? LAUNCHER_ACTION_CLOSE : LAUNCHER_ACTION_NONE;
    m->player = 0;
    m->toolchain_download = 1;
    m->job_spinner = 0.0f;
    m->job_progress = -1.0f;
    m->toast[0] = 0;
    m->job_error[0] = 0;

    // Must come before the toolchain block below, which calls the probe and version callbacks.
    if (!h || !m->toolchain_offered)
        clear_toolchain(m);
    // The wizard condition that follows reads bios_usable and bios_needs_prepare, so the BIOS has
    // to be judged first.
    launcher_bios_check(m);
    // The wizard opens only in builds with the gate set, and then for missing content, a size text
    // of "--", or a forced setup. A required BIOS that is not usable opens it too, unless it
    // merely needs preparing.
    if (h && m->build_enabled &&
        ((!m->content_chosen || strcmp(m->content_size_text, "--") == 0) ||
         (m->bios_required && !m->bios_usable && !m->bios_needs_prepare) || h->force_setup))
        m->setup_wizard_open = 1;

    if (m->toolchain_offered) {
        // Without a probe the toolchain counts as not ready.
        m->toolchain_ready = m->toolchain_probe ? m->toolchain_probe() != 0 : 0;
        if (m->toolchain_versions) {
            // The callback gets no sizes, so it must keep each text within 64 bytes. The
            // terminators written afterwards cover a text that fills its buffer.
            char installed[64] = "", latest[64] = "";
            m->toolchain_versions(installed, latest);
            installed[63] = latest[63] = 0;
            launcher_text_copy(m->toolchain_installed_version, 64, installed);
            launcher_text_copy(m->toolchain_latest_version, 64, latest);
            // Any difference between two known versions counts as an update; the order is not
            // compared. Installed "2.0" against latest "1.9" also sets the flag, while an empty
            // text on either side does not.
            m->toolchain_update_available = installed[0] && latest[0] && strcmp(installed, latest) != 0;
        }
    } else {
        // With no toolchain on offer there is nothing to wait for, so it counts as ready. The
        // host's startup text is asked for in this branch alone, and after the toast was cleared
        // above, which would otherwise wipe it.
        m->toolchain_ready = 1;
        if (h && h->startup_text) {
            const char *text = h->startup_text();
            launcher_text_copy(m->toast, sizeof m->toast, text);
        }
    }

    default_labels(m);
}
