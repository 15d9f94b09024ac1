// Launcher themes: 17 colours and 11 metrics per console, chosen once per
// run from the host's console id and read-only afterwards. Pages name a
// colour or metric by its index (colour 7 accent, 11 text, 12 muted; metric
// 1 the row gap, 2 the column gap, 7 the font size).
#include <cctype>

#include "imgui_compat.h"
#include "launcher_shell.h"

// Turns a console id into a palette and the palette into a Dear ImGui style. launcher_theme_choose
// gives the kind, launcher_theme_fill copies that kind's colours and the shared metrics into a
// LauncherTheme, and launcher_theme_apply_style installs them, so the calls run in that order and
// the last needs a current ImGui context. Rows are indexed directly by kind, so their order must
// match the LAUNCHER_THEME_ values. Each colour is red, green, blue, alpha in 0..1, and its
// position in the row is the index pages and the style code use; inserting one in the middle would
// shift the rest.
static const float THEME_COLORS[LAUNCHER_THEME_KINDS][LAUNCHER_THEME_COLORS][4] = {
    {
        // default
        {0.039f, 0.051f, 0.086f, 1.0f},
        {0.071f, 0.09f, 0.145f, 1.0f},
        {0.078f, 0.102f, 0.157f, 1.0f},
        {0.125f, 0.165f, 0.243f, 1.0f},
        {0.106f, 0.137f, 0.208f, 1.0f},
        {0.145f, 0.188f, 0.278f, 1.0f},
        {0.169f, 0.208f, 0.314f, 1.0f},
        {0.604f, 0.361f, 1.0f, 1.0f},
        {0.431f, 0.247f, 0.812f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.604f, 0.361f, 1.0f, 1.0f},
        {0.925f, 0.933f, 0.965f, 1.0f},
        {0.529f, 0.565f, 0.659f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // NES
        {0.051f, 0.055f, 0.063f, 1.0f},
        {0.086f, 0.094f, 0.106f, 1.0f},
        {0.098f, 0.106f, 0.118f, 1.0f},
        {0.149f, 0.161f, 0.18f, 1.0f},
        {0.125f, 0.137f, 0.153f, 1.0f},
        {0.173f, 0.188f, 0.212f, 1.0f},
        {0.2f, 0.216f, 0.239f, 1.0f},
        {0.898f, 0.196f, 0.153f, 1.0f},
        {0.659f, 0.118f, 0.09f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.898f, 0.196f, 0.153f, 1.0f},
        {0.925f, 0.925f, 0.933f, 1.0f},
        {0.541f, 0.557f, 0.588f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // PlayStation
        {0.039f, 0.047f, 0.078f, 1.0f},
        {0.063f, 0.078f, 0.122f, 1.0f},
        {0.071f, 0.094f, 0.149f, 1.0f},
        {0.11f, 0.153f, 0.251f, 1.0f},
        {0.086f, 0.114f, 0.18f, 1.0f},
        {0.129f, 0.176f, 0.271f, 1.0f},
        {0.157f, 0.196f, 0.282f, 1.0f},
        {0.18f, 0.49f, 1.0f, 1.0f},
        {0.102f, 0.353f, 0.839f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.18f, 0.49f, 1.0f, 1.0f},
        {0.91f, 0.925f, 0.961f, 1.0f},
        {0.494f, 0.541f, 0.639f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // Game Boy Advance
        {0.047f, 0.043f, 0.09f, 1.0f},
        {0.082f, 0.075f, 0.145f, 1.0f},
        {0.094f, 0.086f, 0.165f, 1.0f},
        {0.145f, 0.133f, 0.247f, 1.0f},
        {0.118f, 0.11f, 0.2f, 1.0f},
        {0.161f, 0.149f, 0.271f, 1.0f},
        {0.204f, 0.188f, 0.325f, 1.0f},
        {0.463f, 0.427f, 0.945f, 1.0f},
        {0.325f, 0.29f, 0.741f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.463f, 0.427f, 0.945f, 1.0f},
        {0.922f, 0.918f, 0.957f, 1.0f},
        {0.525f, 0.51f, 0.647f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // Game Boy Color
        {0.055f, 0.039f, 0.063f, 1.0f},
        {0.09f, 0.063f, 0.102f, 1.0f},
        {0.102f, 0.071f, 0.114f, 1.0f},
        {0.157f, 0.106f, 0.176f, 1.0f},
        {0.129f, 0.09f, 0.145f, 1.0f},
        {0.18f, 0.125f, 0.204f, 1.0f},
        {0.235f, 0.161f, 0.263f, 1.0f},
        {0.859f, 0.239f, 0.616f, 1.0f},
        {0.643f, 0.157f, 0.451f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.604f, 0.361f, 1.0f, 1.0f},
        {0.937f, 0.918f, 0.945f, 1.0f},
        {0.596f, 0.541f, 0.62f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // Game Boy
        {0.043f, 0.055f, 0.031f, 1.0f},
        {0.071f, 0.09f, 0.051f, 1.0f},
        {0.082f, 0.102f, 0.059f, 1.0f},
        {0.122f, 0.153f, 0.086f, 1.0f},
        {0.098f, 0.125f, 0.071f, 1.0f},
        {0.141f, 0.176f, 0.098f, 1.0f},
        {0.18f, 0.22f, 0.125f, 1.0f},
        {0.545f, 0.675f, 0.059f, 1.0f},
        {0.376f, 0.51f, 0.098f, 1.0f},
        {0.043f, 0.055f, 0.031f, 1.0f},
        {0.604f, 0.361f, 1.0f, 1.0f},
        {0.914f, 0.929f, 0.878f, 1.0f},
        {0.545f, 0.573f, 0.475f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // Genesis
        {0.035f, 0.047f, 0.075f, 1.0f},
        {0.059f, 0.082f, 0.129f, 1.0f},
        {0.067f, 0.094f, 0.149f, 1.0f},
        {0.106f, 0.153f, 0.235f, 1.0f},
        {0.082f, 0.114f, 0.176f, 1.0f},
        {0.122f, 0.173f, 0.263f, 1.0f},
        {0.149f, 0.204f, 0.298f, 1.0f},
        {0.09f, 0.635f, 0.902f, 1.0f},
        {0.055f, 0.451f, 0.702f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.09f, 0.635f, 0.902f, 1.0f},
        {0.914f, 0.929f, 0.961f, 1.0f},
        {0.498f, 0.545f, 0.643f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // Nintendo 64
        {0.075f, 0.078f, 0.086f, 1.0f},
        {0.106f, 0.11f, 0.122f, 1.0f},
        {0.098f, 0.102f, 0.114f, 1.0f},
        {0.145f, 0.153f, 0.169f, 1.0f},
        {0.125f, 0.129f, 0.145f, 1.0f},
        {0.176f, 0.184f, 0.204f, 1.0f},
        {0.204f, 0.212f, 0.235f, 1.0f},
        {0.878f, 0.227f, 0.184f, 1.0f},
        {0.686f, 0.145f, 0.114f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.204f, 0.451f, 0.878f, 1.0f},
        {0.929f, 0.933f, 0.945f, 1.0f},
        {0.541f, 0.557f, 0.596f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
    {
        // Nintendo DS
        {0.035f, 0.043f, 0.055f, 1.0f},
        {0.059f, 0.071f, 0.086f, 1.0f},
        {0.075f, 0.086f, 0.102f, 1.0f},
        {0.114f, 0.133f, 0.157f, 1.0f},
        {0.094f, 0.11f, 0.129f, 1.0f},
        {0.133f, 0.165f, 0.192f, 1.0f},
        {0.204f, 0.235f, 0.267f, 1.0f},
        {0.078f, 0.788f, 0.886f, 1.0f},
        {0.047f, 0.553f, 0.667f, 1.0f},
        {0.02f, 0.043f, 0.055f, 1.0f},
        {0.329f, 0.573f, 0.929f, 1.0f},
        {0.925f, 0.941f, 0.957f, 1.0f},
        {0.557f, 0.596f, 0.639f, 1.0f},
        {0.275f, 0.89f, 0.608f, 1.0f},
        {0.961f, 0.698f, 0.235f, 1.0f},
        {0.22f, 0.882f, 0.902f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.18f},
    },
};

// One row serves all the kinds. Positions are fixed by their readers: launcher_theme_apply_style
// takes 1 and 2 (8 and 16) for spacing and frame padding, 3 (24) for window padding, 4 (6) for
// frame and grab rounding, 5 (14) for window and child rounding.
static const float THEME_METRICS[LAUNCHER_THEME_METRICS] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};

// Matches only the leading characters, so whatever follows a match is ignored: "PSX" and "ps1"
// both give the PlayStation kind, and "n64x" still gives Nintendo 64. A null, empty or unmatched
// id gives the default, as does "snes", whose first letter fits no branch.
int launcher_theme_choose(const char *console_id)
{
    if (!console_id)
        return LAUNCHER_THEME_DEFAULT;
    // Letters compare without case, digits exactly; at most three characters.
    auto is = [&](int i, char c) {
        // Walking up from the start stops at the terminator, so a short id is never read past its
        // end. For "gb", a test at index 2 sees the terminator itself and simply fails to match.
        for (int k = 0; k < i; k++)
            if (!console_id[k])
                return false;
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // may be, hence the cast. Only the id is folded, so c has to be given in lower case.
        return tolower((unsigned char)console_id[i]) == c;
    };
    if (is(0, 'p') && is(1, 's'))
        return LAUNCHER_THEME_PSX;
    // The third character refines the match, so the two longer ids must be tested before the plain
    // fallback: "gba" and "gbc" get their own kinds, while "gb" and "gbx" both end as Game Boy.
    if (is(0, 'g') && is(1, 'b')) {
        if (is(2, 'a'))
            return LAUNCHER_THEME_GBA;
        if (is(2, 'c'))
            return LAUNCHER_THEME_GBC;
        return LAUNCHER_THEME_GB;
    }
    if (is(0, 'g') && is(1, 'e'))
        return LAUNCHER_THEME_GENESIS;
    // Here all three characters have to match; "nd" or "n6" alone drops through to the default,
    // unlike the two-letter tests above.
    if (is(0, 'n')) {
        if (is(1, 'd') && is(2, 's'))
            return LAUNCHER_THEME_NDS;
        if (is(1, '6') && is(2, '4'))
            return LAUNCHER_THEME_N64;
        if (is(1, 'e') && is(2, 's'))
            return LAUNCHER_THEME_NES;
    }
    return LAUNCHER_THEME_DEFAULT;
}

// Copies values rather than pointing into the tables, so the caller owns the result and may change
// it without affecting later fills. A null target is ignored.
void launcher_theme_fill(int kind, LauncherTheme *theme)
{
    if (!theme)
        return;
    // Clamped before the table is indexed, so a kind of -1 or one past the last row reads the
    // default palette instead of memory outside the array.
    if (kind < 0 || kind >= LAUNCHER_THEME_KINDS)
        kind = LAUNCHER_THEME_DEFAULT;
    for (int c = 0; c < LAUNCHER_THEME_COLORS; c++)
        for (int k = 0; k < 4; k++)
            theme->colors[c][k] = THEME_COLORS[kind][c][k];
    for (int m = 0; m < LAUNCHER_THEME_METRICS; m++)
        theme->metrics[m] = THEME_METRICS[m];
    // Uses the clamped kind, so an out-of-range value also gets the default's scanlines. A new
    // kind has them off unless it is added here.
    theme->scanlines = kind == LAUNCHER_THEME_DEFAULT || kind == LAUNCHER_THEME_NES || kind == LAUNCHER_THEME_GENESIS;
}

// Builds a complete style locally and then replaces the context's style in one assignment. Earlier
// changes to the live style, such as scaling, are therefore lost and have to be made again after
// this call.
void launcher_theme_apply_style(const LauncherTheme &theme)
{
    // The index is not checked, so it must stay within the palette, 0 to 16.
    auto col = [&](int i) {
        return ImVec4(theme.colors[i][0], theme.colors[i][1], theme.colors[i][2], theme.colors[i][3]);
    };
    const float *m = theme.metrics;
    ImGuiStyle style;
    // Fills every colour slot first; those not assigned below keep ImGui's dark preset.
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(m[3], m[3]);
    style.WindowRounding = m[5];
    style.ChildRounding = m[5];
    style.ChildBorderSize = 1.0f;
    // Horizontal comes from metric 2 and vertical from metric 1, giving 16 by 8. ItemSpacing uses
    // the same pair, so changing either metric moves both padding and gaps.
    style.FramePadding = ImVec2(m[2], m[1]);
    style.FrameRounding = m[4];
    // ImGui draws no frame borders by default; this turns them on, in the Border colour set below.
    style.FrameBorderSize = 1.0f;
    style.ItemSpacing = ImVec2(m[2], m[1]);
    style.GrabRounding = m[4];
    ImVec4 *c = style.Colors;
    c[ImGuiCol_Text] = col(11);
    c[ImGuiCol_TextDisabled] = col(12);
    c[ImGuiCol_WindowBg] = col(0);
    c[ImGuiCol_ChildBg] = col(2);
    c[ImGuiCol_PopupBg] = col(2);
    c[ImGuiCol_Border] = col(6);
    c[ImGuiCol_FrameBg] = col(4);
    c[ImGuiCol_FrameBgHovered] = col(5);
    // The same colour as hovered, so pressing a frame shows no further change, whereas a pressed
    // button or header switches to the accent.
    c[ImGuiCol_FrameBgActive] = col(5);
    c[ImGuiCol_ScrollbarBg] = col(2);
    c[ImGuiCol_ScrollbarGrab] = col(6);
    c[ImGuiCol_ScrollbarGrabHovered] = col(5);
    c[ImGuiCol_CheckMark] = col(7);
    c[ImGuiCol_SliderGrab] = col(7);
    c[ImGuiCol_SliderGrabActive] = col(7);
    c[ImGuiCol_Button] = col(4);
    c[ImGuiCol_ButtonHovered] = col(5);
    c[ImGuiCol_ButtonActive] = col(7);
    c[ImGuiCol_Header] = col(5);
    c[ImGuiCol_HeaderHovered] = col(5);
    c[ImGuiCol_HeaderActive] = col(7);
    c[ImGuiCol_Separator] = col(6);
    // Colour 15 has the same value in every palette, so the navigation cursor looks alike under
    // each theme.
    c[ImGuiCol_NavCursor] = col(15);
    // GetStyle returns a reference to the current context's style, so this assignment is what puts
    // the new look into effect.
    ImGui::GetStyle() = style;
    // Links have their own index because colour 10 is not always the accent: on Game Boy the
    // accent is green and colour 10 violet. Writing it after the style copy keeps the copy from
    // overwriting it.
    imgui_compat_text_link_color() = col(10);
}
