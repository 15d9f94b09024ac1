// The SIGN IN page (page 9) and the dashboard's "identity" page.
#include <cfloat>

#include "launcher_pages.h"
#include "netplay_table.h"

// When the current sign-in wait began (ImGui's clock), -1 outside a wait.
static double wait_started = -1;

// The stamp lives outside LauncherNetplayState, so zeroing that state does not clear it. It must
// go back to -1, not 0, because the page takes any value from 0 up as a wait already running.
void netplay_signin_reset(void)
{
    wait_started = -1;
}

void draw_sign_in_page(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model)
        return;
    // Without a usable table the page is still drawn with state 0, and the sign-in button then
    // does nothing.
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    int state = 0;
    if (t) {
        // Polled before the state is read, so a sign-in that completes during the poll is acted on
        // in this same frame.
        if (t->poll)
            t->poll(t->user_data);
        state = t->sign_in_state ? t->sign_in_state(t->user_data) : 0;
        // Signed in: switches to online mode and the lobby list, and returns before any of this
        // page is drawn.
        if (state == 2) {
            launcher_netplay_state().mode = 2;
            model->lobby_connecting = 0;
            launcher_netplay_status(model, NETPLAY_CONNECTING);
            launcher_page_set(model, LAUNCHER_PAGE_LOBBY_LIST);
            return;
        }
    }
    // Shared by the first button and the retry; a missing table or slot makes it a no-op.
    auto sign_in = [t] {
        if (t && t->sign_in)
            t->sign_in(t->user_data);
    };

    zel_text_item_coloured(theme, 10, "SIGN IN");
    netplay_wrapped(theme, 11,
                    "Signing in with Discord gives you a name that is yours across sessions and devices, on this "
                    "server and any other that uses it.",
                    640);
    netplay_wrapped(theme, 12,
                    "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back and "
                    "pick those to play without signing in.",
                    640);
    ImGui::Dummy(ImVec2(0, 16));

    if (state == 1) {
        const double now = ImGui::GetTime();
        // Stamped on the first waiting frame only. A wait that began at 42.0 offers the retry once
        // the clock passes 52.0; stamping every frame would keep the difference at zero.
        if (wait_started < 0)
            wait_started = now;
        zel_text_item_coloured(theme, 10, "Waiting for Discord\xE2\x80\xA6");
        netplay_wrapped(theme, 12,
                        "Finish signing in on the page that opened in your browser. This screen will move on by "
                        "itself.",
                        640);
        if (now - wait_started > 10.0) {
            netplay_wrapped(theme, 12,
                            "Still waiting. If the browser never opened, or you closed the page, start again:", 640);
            if (ImGui::Button("Retry Discord Sign In", ImVec2(240, 36))) {
                // Restarting the clock hides the retry for another ten seconds.
                wait_started = now;
                sign_in();
            }
        }
    } else {
        // Any state other than 1 ends the wait, so the next one is timed from its own start.
        wait_started = -1;
        if (ImGui::Button("Sign in with Discord", ImVec2(240, 40)))
            sign_in();
        if (state == 3 && t && t->sign_in_error) {
            char error[256];
            // netplay_copy turns a null text into "", so a failure without a message draws no
            // error line.
            netplay_copy(error, sizeof error, t->sign_in_error(t->user_data));
            if (error[0])
                netplay_wrapped(theme, 14, error, 640);
        }
    }
    ImGui::Dummy(ImVec2(0, 20));
    if (ImGui::Button("Back", ImVec2(120, 34)))
        launcher_page_set(model, LAUNCHER_PAGE_NETPLAY_CHOOSER);
}

void draw_identity_page(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model)
        return;
    ImGui::BeginChild("identity", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    page_section_title("ONLINE");
    zel_text_item("Player name");
    // A tiny negative width makes ImGui stretch the field to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Edits the nickname in the settings directly, bounded by the field's size. The hint shows
    // only while the name is empty and is never stored.
    ImGui::InputTextWithHint("##identity_name", "console default", model->settings.console_nickname,
                             sizeof model->settings.console_nickname);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "The name other players see online (the console nickname). Leave empty for the "
                                "default.");
    if (model->identity_text && model->identity_text[0]) {
        ImGui::Dummy(ImVec2(0, 4));
        netplay_wrapped(theme, 12, model->identity_text, 0);
    }
    ImGui::EndChild();
}
