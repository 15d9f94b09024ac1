// Report Message (one chat line to the server's moderation queue) and the
// "Ignored & Blocked" modal over the moderation list.
#include <cstring>

#include "emoji_text.h"
#include "imgui.h"
#include "launcher_pages.h"
#include "netplay_chat.h"
#include "netplay_moderation.h"

namespace {

// Draws two modals, one that reports a single chat message and one that lists and removes
// moderation entries. Each is driven by a request byte in the shared netplay state: begin_modal
// opens the popup while the byte is set, and the modal's own buttons clear it. The report form
// lives in the same state, so its reason, note and error outlast a frame, and the reason table
// supplies both the label shown and the key sent. The list modal keeps nothing itself and reads
// the moderation table again each frame.
enum { COLOUR_TEXT = 11, COLOUR_MUTED = 12, COLOUR_WARNING = 14 };

// The row number is the reason index kept in the form, so reordering the rows changes what a
// stored index means. The label goes to the screen and the key to the provider; they need not
// match, as in "Something else" and "other".
const struct {
    const char *label, *key;
} REASONS[NETPLAY_REPORT_REASONS] = {
    {"Harassment", "harassment"}, {"Hate speech", "hate_speech"},       {"Threats", "threats"},
    {"Sexual content", "sexual_content"}, {"Spam", "spam"},             {"Cheating claim", "cheating_claim"},
    {"Something else", "other"},
};

// Keeps the lookups in REASONS within bounds: -1 and NETPLAY_REPORT_REASONS both give 0, the
// harassment row.
int reason_index(int index)
{
    return index >= 0 && index < NETPLAY_REPORT_REASONS ? index : 0;
}

// A modal that is open while its request byte is set; false when not drawn.
bool begin_modal(const char *name, uint8_t &request, float width)
{
    if (request && !ImGui::IsPopupOpen(name))
        ImGui::OpenPopup(name);
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    // The caller owes an EndPopup only after a true result; both false results leave no popup
    // begun.
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return false;
    // The request was withdrawn while the popup was up, so it is closed from inside its own Begin
    // and End pair.
    if (!request) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void encoded_text(const LauncherTheme &theme, int colour, const char *text)
{
    char out[96];
    zel_emoji_encode(text ? text : "", out, sizeof out);
    zel_text_item_coloured(theme, colour, out);
}

void wrapped(const LauncherTheme &theme, int colour, const char *text, float wrap)
{
    // A wrap of 0 wraps at the window's edge; a positive one is counted from the cursor.
    ImGui::PushTextWrapPos(wrap > 0 ? ImGui::GetCursorPosX() + wrap : 0.0f);
    zel_text_item_coloured(theme, colour, text);
    ImGui::PopTextWrapPos();
}

} // namespace

const char *netplay_report_reason_label(int index)
{
    return REASONS[reason_index(index)].label;
}

const char *netplay_report_reason_key(int index)
{
    return REASONS[reason_index(index)].key;
}

void draw_report_modal(LauncherModel *model, const LauncherTheme &theme)
{
    LauncherNetplayState &state = launcher_netplay_state();
    LauncherNetplayReportForm &form = state.report_form;
    if (!model || !begin_modal("Report Message", state.requests.report, 520))
        return;
    zel_text_item_coloured(theme, COLOUR_MUTED, "Reporting a message from");
    ImGui::SameLine(0, 5);
    // Ends the shared field before it is read as a string, so a name that fills it to the last
    // byte cannot run on.
    form.name[sizeof form.name - 1] = '\0';
    encoded_text(theme, COLOUR_TEXT, form.name);

    // A stored index from elsewhere (negative or past the table) is the first.
    form.reason = reason_index(form.reason);
    zel_text_item("Reason");
    ImGui::SetNextItemWidth(260);
    if (page_combo_begin("##report_reason", REASONS[form.reason].label, 0)) {
        for (int i = 0; i < NETPLAY_REPORT_REASONS; i++)
            if (ImGui::Selectable(REASONS[i].label, form.reason == i))
                form.reason = i;
        ImGui::EndCombo();
    }
    zel_text_item("Anything to add (optional)");
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", form.note, sizeof form.note);
    wrapped(theme, COLOUR_TEXT,
            "The server already has the message and records its own copy, along with a little of the "
            "conversation around it. Nothing is sent from here except the reason and your note.",
            460);
    form.error[sizeof form.error - 1] = '\0';
    if (form.error[0])
        wrapped(theme, COLOUR_WARNING, form.error, 0);

    ImGui::Spacing();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        // Clearing the byte is what keeps the modal shut: were it still set, begin_modal would
        // open the popup again on the next frame.
        state.requests.report = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const LauncherNetplayProvider *t = launcher_netplay_table(model);
    form.message_id[sizeof form.message_id - 1] = '\0';
    // An empty message id leaves nothing to report, so the button stays disabled just as it does
    // without a provider slot.
    const bool can_send = t && t->report_messages && form.message_id[0];
    ImGui::BeginDisabled(!can_send);
    if (ImGui::Button("Send Report", ImVec2(150, 0)) && can_send) {
        const char *ids[1] = {form.message_id};
        // On 0 the modal closes and the outcome goes to the status line. Otherwise the request
        // stays set, and the form keeps its reason and note for another try.
        if (t->report_messages(t->user_data, ids, 1, REASONS[form.reason].key, form.note) == 0) {
            state.requests.report = 0;
            ImGui::CloseCurrentPopup();
            launcher_netplay_status(model, "Report sent to the moderation queue.");
        } else {
            netplay_copy(form.error, sizeof form.error, "Could not send the report. Are you still connected?");
        }
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

void draw_moderation_modal(LauncherModel *model, const LauncherTheme &theme)
{
    LauncherNetplayState &state = launcher_netplay_state();
    if (!model || !begin_modal("Ignored & Blocked", state.requests.moderation, 520))
        return;
    if (moderation_count() == 0) {
        zel_text_item("Nobody is ignored or blocked.");
        zel_text_item_coloured(theme, COLOUR_MUTED, "Right-click a player's name to add one.");
    } else {
        wrapped(theme, COLOUR_MUTED,
                "Names are only labels -- the list follows the account, so renaming does not escape it.", 0);
        ImGui::Spacing();
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableHeadersRow();
            for (int i = 0; i < moderation_count(); i++) {
                char id[MODERATION_ID_MAX], name[MODERATION_NAME_MAX];
                int entry_state = 0;
                // id and name are copies in local buffers, so id can still be passed to
                // moderation_set after the row is drawn.
                moderation_entry(i, id, sizeof id, name, sizeof name, &entry_state);
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                encoded_text(theme, COLOUR_TEXT, name[0] ? name : "(unknown)");
                ImGui::TableNextColumn();
                if (entry_state == MODERATION_BLOCKED)
                    zel_text_item_coloured(theme, COLOUR_WARNING, "Blocked");
                else
                    zel_text_item_coloured(theme, COLOUR_MUTED, "Ignored");
                ImGui::TableNextColumn();
                const bool removed = ImGui::Button("Remove", ImVec2(84, 0));
                // The index ID keeps the equally labelled "Remove" buttons apart. It is popped
                // before the removal, so the early break leaves the ID stack balanced.
                ImGui::PopID();
                if (removed) {
                    // The last entry has moved into this row: the rest are
                    // drawn from the next frame on.
                    moderation_set(id, nullptr, 0);
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::Spacing();
    if (ImGui::Button("Close", ImVec2(120, 0))) {
        state.requests.moderation = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
