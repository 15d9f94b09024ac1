// Chat panel, player menu, Report Message and the Ignored & Blocked modal:
// one unit, so the frame's reference to the modals brings the panel and
// the menu in. Each chat line is fetched into a zeroed record; a line the
// table refuses is skipped.
#include "netplay_chat.h"

#include <algorithm>
#include <cstring>

#include "emoji_text.h"
#include "imgui.h"
#include "launcher_pages.h"
#include "netplay_moderation.h"

namespace {

// Draws a chat log with its input field, the popup menu on a player's name, and the two modals
// that menu leads to. The menu opens no modal itself: it fills the report form or sets a request
// flag in the shared netplay state, and the modal's draw function acts on that flag and clears it
// when the player closes the modal. Emoji are expanded before a line is sent and encoded before
// text is drawn or while it is typed. Reading and sending lines go through the callbacks in ops,
// while hiding a line depends on the moderation list.
enum { COLOUR_ACCENT = 7, COLOUR_TITLE = 10, COLOUR_TEXT = 11, COLOUR_MUTED = 12, COLOUR_GOOD = 13, COLOUR_WARNING = 14 };

// The size is a cap on the encoded output, and the minimum keeps it inside the local buffer
// whatever the caller passes. Null text is drawn as empty.
void encoded_text(const LauncherTheme &theme, int colour, const char *text, size_t size)
{
    char out[640];
    zel_emoji_encode(text ? text : "", out, std::min(size, sizeof out));
    zel_text_item_coloured(theme, colour, out);
}

// Trailing spaces are cut in the edit buffer itself, leading ones are only skipped: "  hi  "
// becomes "  hi" in the buffer and "hi" is sent. A field of spaces ends up empty, with nothing
// sent and no status shown.
void send_line(LauncherModel *model, const LauncherNetplayChatOps &ops, const char *failure_text,
               LauncherNetplayChatEdit &edit)
{
    char *text = edit.buffer;
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
    const char *start = text + strspn(text, " ");
    if (!*start)
        return;
    char expanded[ZEL_EMOJI_EXPAND_SIZE];
    zel_emoji_expand(start, expanded);
    // Zero from send means success, and only then is the field emptied. On failure the text stays
    // so the player can try again; a missing send callback counts as a failure.
    if (ops.send && ops.send(ops.user_data, expanded) == 0)
        edit.buffer[0] = '\0';
    else
        launcher_netplay_status(model, failure_text);
}

// Expanded and encoded again, into out (1024 bytes).
void normalise(const char *text, char *out)
{
    char expanded[ZEL_EMOJI_EXPAND_SIZE];
    zel_emoji_expand(text, expanded);
    zel_emoji_encode(expanded, out, 1024);
}

} // namespace

void chat_input_filter(ImGuiInputTextCallbackData *data)
{
    if (!data || !data->Buf)
        return;
    char whole[1024];
    normalise(data->Buf, whole);
    const int length = (int)strlen(whole);
    // Unchanged text returns early, which leaves ImGui's own cursor and selection alone. Text that
    // no longer fits with its terminator is left as typed: with a BufSize of 100, 99 bytes are
    // accepted and 100 are not.
    if (strcmp(whole, data->Buf) == 0 || length + 1 > data->BufSize)
        return;
    // The upper limit of 1023 leaves room for the terminator in prefix.
    const int cursor = std::min(std::clamp(data->CursorPos, 0, data->BufTextLen), 1023);
    char prefix[1024], prefix_out[1024];
    memcpy(prefix, data->Buf, (size_t)cursor);
    prefix[cursor] = '\0';
    normalise(prefix, prefix_out);
    // The text before the cursor is normalised on its own and its length becomes the new position:
    // if 8 bytes shrink to 3, the cursor lands at 3. A sequence split by the cursor may come out
    // differently alone than in the whole text, hence the limit to the full length.
    const int at = std::min((int)strlen(prefix_out), length);
    // DeleteChars and InsertChars keep ImGui's text length and dirty flag right, which writing to
    // Buf directly would not. InsertChars also moves the cursor, so the positions are set after
    // it.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, whole);
    data->CursorPos = data->SelectionStart = data->SelectionEnd = at;
}

int chat_input_filter_callback(ImGuiInputTextCallbackData *data)
{
    if (data && data->EventFlag == ImGuiInputTextFlags_CallbackEdit)
        chat_input_filter(data);
    return 0;
}

// The caller keeps edit between frames: it holds the typed text, the sequence number last scrolled
// to and the pending refocus. Each panel needs an edit of its own.
void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const LauncherNetplayChatOps &ops,
                     const char *id, const char *title, const char *empty_text, const char *hint,
                     const char *failure_text, LauncherNetplayChatEdit &edit)
{
    // The widget ids below are fixed strings, so this scope is what keeps two panels in one window
    // apart.
    ImGui::PushID(id ? id : "chat");
    zel_text_item_coloured(theme, COLOUR_TITLE, title);
    ImGui::Spacing();

    // Keeps one input row plus 10 pixels free below the log, but gives the log at least 80. With
    // 400 available and a frame height of 20 the log gets 370; with 90 available it gets 80 rather
    // than 60.
    const float log_height = std::max(80.0f, ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10));
    const int count = ops.count ? ops.count(ops.user_data) : 0;
    ImGui::BeginChild("##chat_log", ImVec2(0, log_height), ImGuiChildFlags_Border);
    ImGui::PushTextWrapPos(0.0f);
    if (count <= 0) {
        zel_text_item_coloured(theme, COLOUR_MUTED, empty_text);
    } else {
        bool fetched = false;
        int sequence = 0;
        for (int i = 0; i < count; i++) {
            LauncherNetplayChatLine line;
            memset(&line, 0, sizeof line);
            if (!ops.line || !ops.line(ops.user_data, i, &line, 0))
                continue;
            // The table fills these arrays, so each is terminated before it is read as a string.
            line.sender[sizeof line.sender - 1] = line.message_id[sizeof line.message_id - 1] = '\0';
            line.account_id[sizeof line.account_id - 1] = line.text[sizeof line.text - 1] = '\0';
            fetched = true;
            sequence = line.sequence;
            ImGui::PushID(i);
            if (line.system) {
                // System lines are tested first: they skip the moderation check and get no player
                // menu.
                encoded_text(theme, COLOUR_MUTED, line.text, 640);
            } else if (line.is_self || !moderation_is_listed(line.account_id)) {
                encoded_text(theme, line.is_self ? COLOUR_GOOD : COLOUR_ACCENT, line.sender[0] ? line.sender : "?",
                             128);
                // The menu attaches to the last item, so this call must stay between drawing the
                // name and drawing the message text.
                if (!line.is_self)
                    draw_player_menu(model, theme, line.account_id, line.sender, line.message_id);
                ImGui::SameLine(0, 6);
                char text[640];
                zel_emoji_encode(line.text, text, sizeof text);
                zel_text_item(text);
            }
            ImGui::PopID();
        }
        // Scrolls only when the last fetched line is a new one, so a reader who has scrolled back
        // is not pulled down every frame. Going from 41 to 42 scrolls once; while it stays 42 the
        // position is left alone. The call must come inside the child window, after the last line.
        if (fetched && sequence != edit.last_sequence) {
            ImGui::SetScrollHereY(1.0f);
            edit.last_sequence = sequence;
        }
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    // The 72 and 8 are the Send button's width and the gap before it; change them together with
    // the SameLine and Button calls below.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72 - 8);
    // SetKeyboardFocusHere applies to the next widget, so it has to stand right before the input.
    // Enter takes the focus away from the field, and the flag set on that frame gives it back on
    // the next one.
    if (edit.refocus) {
        ImGui::SetKeyboardFocusHere();
        edit.refocus = 0;
    }
    const bool entered = ImGui::InputTextWithHint("##chat_edit", hint ? hint : "", edit.buffer, sizeof edit.buffer,
                                                  ImGuiInputTextFlags_EnterReturnsTrue |
                                                      ImGuiInputTextFlags_CallbackEdit,
                                                  chat_input_filter_callback);
    if (entered)
        edit.refocus = 1;
    ImGui::SameLine(0, 8);
    const bool clicked = ImGui::Button("Send", ImVec2(72, 0));
    if (entered || clicked)
        send_line(model, ops, failure_text, edit);
    ImGui::PopID();
}

void draw_player_menu(LauncherModel *model, const LauncherTheme &theme, const char *account_id, const char *name,
                      const char *message_id)
{
    LauncherNetplayState &state = launcher_netplay_state();
    // The popup id is fixed and relative to the id stack, so a caller that draws several names
    // must push an id for each, as the chat log does with its line index.
    if (!model || state.mode != 2 || !ImGui::BeginPopupContextItem("##player_menu"))
        return;
    const char *shown = name && *name ? name : "Player";
    encoded_text(theme, COLOUR_MUTED, shown, 96);
    ImGui::Separator();
    if (account_id && *account_id) {
        const int current = moderation_state(account_id);
        const bool blocked = current == MODERATION_BLOCKED;
        // A state of 0 means not listed. The item is ticked for ignored and blocked accounts
        // alike, but greyed out for blocked ones, so a click here cannot lift a block. Otherwise
        // it toggles between 0 and ignored.
        if (ImGui::MenuItem("Ignore Player", nullptr, current != 0, !blocked))
            moderation_set(account_id, shown, current == 0 ? MODERATION_IGNORED : 0);
        // Without this flag ImGui reports no hover on a disabled item, and the text for blocked
        // players would not appear.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", blocked ? "Already blocked, which includes this"
                                            : "Hide their chat. They can still be in your lobby.");
        // Unblocking goes to 0, not back to ignored, even if the account was ignored before the
        // block.
        if (ImGui::MenuItem("Block Player", nullptr, blocked))
            moderation_set(account_id, shown, blocked ? 0 : MODERATION_BLOCKED);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "Hide their chat, hide them from the lists, and ask the matchmaker not to "
                                    "pair you.");
        const LauncherNetplayProvider *t = launcher_netplay_table(model);
        if (t && t->report_messages && message_id && *message_id) {
            ImGui::Separator();
            if (ImGui::MenuItem("Report Message...")) {
                LauncherNetplayReportForm &form = state.report_form;
                // The modal runs on later frames, when the caller's strings may be gone (the chat
                // log's line is a local), so the form keeps copies. Note, error and reason are
                // reset so that nothing carries over from an earlier report.
                netplay_copy(form.message_id, sizeof form.message_id, message_id);
                netplay_copy(form.name, sizeof form.name, shown);
                form.note[0] = form.error[0] = '\0';
                form.reason = 0;
                state.requests.report = 1;
            }
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", "Send this line to the server's moderation queue. The server records what "
                                        "IT relayed, not text from here.");
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Moderation list..."))
            state.requests.moderation = 1;
    } else {
        zel_text_item_coloured(theme, COLOUR_MUTED, "Signed-out players cannot be ignored:");
        zel_text_item_coloured(theme, COLOUR_MUTED, "there is no account to remember.");
    }
    ImGui::EndPopup();
}

// ---------------------------------------------------------------------------
// Report Message and the Ignored & Blocked modal

namespace {

// The form stores an index into this table, and the key of that row is what gets sent. A row too
// many does not compile, but a row too few leaves null pointers at the end, so the constant and
// the rows must change together.
const struct {
    const char *label, *key;
} REASONS[NETPLAY_REPORT_REASONS] = {
    {"Harassment", "harassment"}, {"Hate speech", "hate_speech"},       {"Threats", "threats"},
    {"Sexual content", "sexual_content"}, {"Spam", "spam"},             {"Cheating claim", "cheating_claim"},
    {"Something else", "other"},
};

int reason_index(int index)
{
    return index >= 0 && index < NETPLAY_REPORT_REASONS ? index : 0;
}

// A positive wrap is a width from the cursor; zero or less wraps at the edge of the window.
void wrapped(const LauncherTheme &theme, int colour, const char *text, float wrap)
{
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
    if (!model || !netplay_begin_modal("Report Message", state.requests.report, 520))
        return;
    zel_text_item_coloured(theme, COLOUR_MUTED, "Reporting a message from");
    ImGui::SameLine(0, 5);
    form.name[sizeof form.name - 1] = '\0';
    encoded_text(theme, COLOUR_TEXT, form.name, 96);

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
    // The request flag goes down together with the popup; left set, it would ask for the modal
    // again on the next frame.
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        state.requests.report = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const LauncherNetplayProvider *t = launcher_netplay_table(model);
    form.message_id[sizeof form.message_id - 1] = '\0';
    // Looked up on each frame, because the table or its report callback may have gone since the
    // menu was used. The repeated test in the click condition also guards the use of t below.
    const bool can_send = t && t->report_messages && form.message_id[0];
    ImGui::BeginDisabled(!can_send);
    if (ImGui::Button("Send Report", ImVec2(150, 0)) && can_send) {
        const char *ids[1] = {form.message_id};
        // Zero means the report was taken. Otherwise the modal stays open with the reason and note
        // intact, and the error appears from the next frame, since its line is drawn above the
        // buttons.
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
    if (!model || !netplay_begin_modal("Ignored & Blocked", state.requests.moderation, 520))
        return;
    if (moderation_count() == 0) {
        zel_text_item("Nobody is ignored or blocked.");
        zel_text_item_coloured(theme, COLOUR_MUTED, "Right-click a player's name to add one.");
    } else {
        wrapped(theme, COLOUR_MUTED,
                "Names are only labels -- the list follows the account, so renaming does not escape it.", 0);
        ImGui::Spacing();
        // EndTable may be called only when BeginTable returned true, so it sits inside this
        // branch.
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableHeadersRow();
            for (int i = 0; i < moderation_count(); i++) {
                char id[MODERATION_ID_MAX], name[MODERATION_NAME_MAX];
                int entry_state = 0;
                moderation_entry(i, id, sizeof id, name, sizeof name, &entry_state);
                // Every row has a button named "Remove"; the row index gives each its own id.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                encoded_text(theme, COLOUR_TEXT, name[0] ? name : "(unknown)", 96);
                ImGui::TableNextColumn();
                if (entry_state == MODERATION_BLOCKED)
                    zel_text_item_coloured(theme, COLOUR_WARNING, "Blocked");
                else
                    zel_text_item_coloured(theme, COLOUR_MUTED, "Ignored");
                ImGui::TableNextColumn();
                // The click is kept in a variable so that PopID runs before the break below, which
                // would otherwise leave the id stack unbalanced.
                const bool removed = ImGui::Button("Remove", ImVec2(84, 0));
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
