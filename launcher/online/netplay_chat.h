// The chat panel shared by the server chat and a lobby chat, the right-click
// player menu on any player name, the Report Message modal and the
// "Ignored & Blocked" modal. Lines and names of accounts on the moderation
// list are hidden; the local player's own lines always show. Remote texts
// are drawn as text, never as a format.
#pragma once

#include "netplay_table.h"

struct ImGuiInputTextCallbackData;

void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const LauncherNetplayChatOps &ops,
                     const char *id, const char *title, const char *empty_text, const char *hint,
                     const char *failure_text, LauncherNetplayChatEdit &edit);
// The chat field's edit callback: chat_input_filter on edit events; 0.
int chat_input_filter_callback(ImGuiInputTextCallbackData *data);
// Typed or pasted emoji become the atlas's private-use code points; the
// cursor and selection move to the end of the normalised text before it.
void chat_input_filter(ImGuiInputTextCallbackData *data);

// Attaches the player menu to the item drawn just before (online mode only).
// A null or empty account id offers no moderation items.
void draw_player_menu(LauncherModel *model, const LauncherTheme &theme, const char *account_id, const char *name,
                      const char *message_id);

// Report reasons: the label shown and the key sent; an index outside 0..6
// gives the first reason.
enum { NETPLAY_REPORT_REASONS = 7 };
const char *netplay_report_reason_label(int index);
const char *netplay_report_reason_key(int index);
void draw_report_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_moderation_modal(LauncherModel *model, const LauncherTheme &theme);
