// The Automatch modals: the queue picker and "Match found", which follows
// the table's automatch state frame by frame.
#include <cstdio>
#include <cstring>

#include "launcher_pages.h"
#include "netplay_room.h"
#include "shell_seams.h"
#include "netplay_table.h"

// Runs two ImGui popups from one entry point, draw_automatch_modals, and closes each once the
// shared state no longer calls for it. The queue picker hangs on a request flag in the launcher's
// netplay state: the popup is opened while the flag is set, and joining or cancelling clears it.
// The match popup has no request; it polls the table's automatch state and uses a latch to open
// once per offer. A click on Accept or Decline goes to the table, and the state read on later
// frames decides what is shown.
static void centre_next()
{
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// ImGui takes the wrap position as an x inside the window, so the cursor's x is added to make 420
// a width measured from where the text starts.
static void wrapped(const LauncherTheme &theme, int colour, const char *text)
{
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
    zel_text_item_coloured(theme, colour, text);
    ImGui::PopTextWrapPos();
}

static void draw_queue_picker(LauncherModel *model, LauncherNetplayProvider *t, const LauncherTheme &theme)
{
    uint8_t &request = launcher_netplay_state().requests.automatch;
    const char *title = "Automatch";
    // The flag stays set while the picker is up, so the open is guarded. If the popup gets closed
    // while the flag is still set, the next frame opens it again.
    if (request && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    centre_next();
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The flag may be cleared elsewhere while the popup is up. CloseCurrentPopup acts on the popup
    // being drawn, so the popup has to be begun before it can be closed here.
    if (!request) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    wrapped(theme, 11,
            "Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
            "queueing here, so neither side can change them once a pair is found.");
    ImGui::Spacing();
    const int count = t->queue_count ? t->queue_count(t->user_data) : 0;
    bool joined = false;
    for (int i = 0; i < count && t->get_queue && !joined; ++i) {
        LauncherNetplayQueue queue;
        memset(&queue, 0, sizeof queue);
        if (!t->get_queue(t->user_data, i, &queue, 0))
            continue;
        char label[160];
        // The precision limits the read to the field, so a full field without a terminator is
        // fine. ImGui hides what follows "##" but keeps it in the id: "Ranked" at index 2 shows as
        // "Ranked" and is identified by "Ranked##queue2".
        if (queue.label[0])
            snprintf(label, sizeof label, "%.*s##queue%d", (int)sizeof queue.label, queue.label, i);
        else
            snprintf(label, sizeof label, "%.*s##queue%d", (int)sizeof queue.id, queue.id, i);
        ImGui::PushID(i);
        if (ImGui::Button(label, ImVec2(280, 34))) {
            launcher_netplay_automatch_join(model, &queue);
            request = 0;
            joined = true;
        }
        ImGui::PopID();
        if (queue.description[0]) {
            char text[sizeof queue.description + 1];
            snprintf(text, sizeof text, "%.*s", (int)sizeof queue.description, queue.description);
            wrapped(theme, 12, text);
        }
        if (queue.release[0]) {
            char text[80];
            snprintf(text, sizeof text, "Release %.*s", (int)sizeof queue.release, queue.release);
            zel_text_item_coloured(theme, 12, text);
        }
        ImGui::Spacing();
    }
    if (!t->queue_count || count == 0)
        zel_text_item_coloured(theme, 14, "This server has no automatch queues.");
    // After a join the short circuit leaves Cancel undrawn for this last frame. Here joined just
    // means that the popup should close.
    if (!joined && ImGui::Button("Cancel", ImVec2(120, 0))) {
        request = 0;
        joined = true;
    }
    if (joined)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

static void draw_match_found(LauncherNetplayProvider *t, const LauncherTheme &theme)
{
    uint8_t &latch = launcher_netplay_state().requests.match_found_seen;
    const char *title = "Match found";
    const int state = t->automatch_state ? t->automatch_state(t->user_data) : 0;
    const bool offered = state == 2 || state == 3;
    // The latch opens the popup on the first offered frame only. With states 0, 2, 2, 3, 0 it
    // opens at the first 2, stays latched through 3 and is released at the last 0, ready for the
    // next offer.
    if (!offered) {
        latch = 0;
    } else if (!latch) {
        latch = 1;
        ImGui::OpenPopup(title);
    }
    centre_next();
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    if (!offered) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    LauncherNetplayMatchOffer offer;
    memset(&offer, 0, sizeof offer);
    // If the table has no offer to give, the record stays out of use and generic wording takes the
    // place of the opponent's details.
    const bool filled = t->get_match_offer && t->get_match_offer(t->user_data, &offer);
    char name[sizeof offer.opponent + 1];
    snprintf(name, sizeof name, "%.*s", (int)sizeof offer.opponent, offer.opponent);
    char line[160];
    if (filled) {
        // An empty first character forces the second to zero as well, so a stray second byte is
        // not passed on.
        const char region[3] = {offer.region[0], offer.region[0] ? offer.region[1] : (char)0, 0};
        draw_region_flag(theme, region);
        zel_text_item(name[0] ? name : "Opponent");
        if (offer.handle[0]) {
            snprintf(line, sizeof line, "@%.*s", (int)sizeof offer.handle, offer.handle);
            zel_text_item_coloured(theme, 12, line);
        }
        ImGui::Spacing();
        if (offer.queue[0]) {
            snprintf(line, sizeof line, "Queue: %.*s", (int)sizeof offer.queue, offer.queue);
            zel_text_item_coloured(theme, 12, line);
        }
        if (offer.latency_ms < 0)
            snprintf(line, sizeof line, "%s", "Estimated latency: unknown");
        else
            snprintf(line, sizeof line, "Estimated latency: ~%d ms", (int)offer.latency_ms);
        zel_text_item(line);
        ImGui::Spacing();
    } else {
        zel_text_item("An opponent is ready.");
        ImGui::Spacing();
    }
    if (state == 2) {
        if (filled) {
            snprintf(line, sizeof line, "Auto-declines in %ds", (int)offer.seconds_left);
            // With 6 seconds left the line is still in colour 11; from 5 down it is in colour 14.
            zel_text_item_coloured(theme, offer.seconds_left > 5 ? 11 : 14, line);
        }
        // The button is tested before the callback, so it is drawn even when the table cannot take
        // an answer. The popup is not closed here; it follows the state.
        if (ImGui::Button("Accept", ImVec2(140, 34)) && t->answer_match)
            t->answer_match(t->user_data, 1);
        ImGui::SameLine();
        if (ImGui::Button("Decline", ImVec2(140, 34)) && t->answer_match)
            t->answer_match(t->user_data, 0);
        zel_text_item_coloured(theme, 12, "Declining or letting this lapse puts you on a short queue cooldown.");
    } else {
        snprintf(line, sizeof line, "Waiting for %s to accept...", filled && name[0] ? name : "the other player");
        zel_text_item_coloured(theme, 10, line);
        ImGui::Spacing();
        zel_text_item_coloured(theme, 12, "If they decline you go back to the front of the queue, not the back.");
    }
    ImGui::EndPopup();
}

void draw_automatch_modals(LauncherModel *model, const LauncherTheme &theme)
{
    // Both helpers use the table pointer unchecked, so this test guards them both.
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t)
        return;
    draw_queue_picker(model, t, theme);
    draw_match_found(t, theme);
}
