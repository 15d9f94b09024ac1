// Number and binding rows of mod options, and the value-text rules they
// share with the pages: number parsing, the step grid, slider decimals,
// binding pieces and their button texts.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "mods_rows.h"
#include "mods_rows_internal.h"

// A provider's fixed-size text as a string (a full field may lack its NUL).
template <size_t N> static std::string field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// ---------------------------------------------------------------------------
// Numbers

int64_t mod_number_parse(const char *text, int64_t min, int64_t max)
{
    // The upper bound is raised first because std::clamp is undefined when the low bound exceeds
    // the high one.
    max = std::max(min, max);
    int64_t v = 0;
    if (text && *text) {
        // strtoll sets errno only on failure, so an old ERANGE would otherwise spoil a good parse.
        errno = 0;
        char *end = nullptr;
        const long long parsed = strtoll(text, &end, 10);
        // Overflow, no digits or trailing characters all give min: "12x" in 20..180 becomes 20.
        // Null or empty text skips this and keeps 0, which the clamp below then moves into the
        // range.
        v = errno == ERANGE || end == text || *end != '\0' ? min : (int64_t)parsed;
    }
    return std::clamp(v, min, max);
}

// Measures the distance from min and drops the part beyond the last whole step. With min 20 and
// step 5, 47 has offset 27, loses 2 and becomes 45. A max that is off the grid is never returned:
// 182 in 20..182 gives 180.
int64_t mod_number_snap(int64_t value, int64_t min, int64_t max, int64_t step)
{
    max = std::max(min, max);
    value = std::clamp(value, min, max);
    // The distance from min fits in 64 unsigned bits over the whole range.
    const uint64_t grid = step > 1 ? (uint64_t)step : 1;
    const uint64_t offset = (uint64_t)value - (uint64_t)min;
    return (int64_t)((uint64_t)min + (offset - offset % grid));
}

int mod_slider_decimals(int64_t scale)
{
    int d = 1;
    // A scale of 10 stops at once with 1 decimal; 1000 goes to 100, then 10, and gives 3.
    while (scale > 19) {
        scale /= 10;
        d++;
    }
    return d;
}

// The working value of a number row between frames, so that a drag or typed text survives until it
// is committed.
struct NumberEntry {
    int64_t value = 0;
    std::string text; // the option's value the working value was taken from
};
// Keyed by the ImGui id of "##integer", which depends on the id stack. Callers must push a
// distinct id per option, as draw_mod_option does, or rows would share an entry.
static std::unordered_map<ImGuiID, NumberEntry> number_entries;

bool draw_mod_number_option(const VantryLauncherCModOption &option, char *value, bool audio_buffer)
{
    draw_mod_option_label(field(option.label).c_str());
    const std::string text = field(option.value);
    const int64_t min = option.min, max = std::max(option.min, option.max);
    const int64_t number = mod_number_parse(text.c_str(), min, max);
    // Only the exact 20..180 range in steps of 5 uses the shared buffer slider; the same option
    // with other limits falls through to the general row.
    if (audio_buffer && option.max == 180 && option.min == 20 && option.step == 5) {
        int ms = (int)number;
        if (!draw_audio_buffer_slider("##audio_buffer", ms))
            return false;
        snprintf(value, MOD_VALUE_SIZE, "%d", ms);
        return true;
    }

    NumberEntry &entry = number_entries[ImGui::GetID("##integer")];
    // Reload only when the option's text differs from the one last seen; reloading each frame
    // would undo a drag in progress. It also restores the old value after a refused change, since
    // the option then still carries its earlier text.
    if (entry.text != text) {
        entry.value = number;
        entry.text = text;
    }
    const int64_t step = std::max<int64_t>(1, option.step);
    // A double holds integers exactly up to this size, so a scaled slider beyond it could alter
    // the value.
    constexpr int64_t exact = (int64_t(1) << 53) - 1;
    // ImGui's 64-bit sliders accept only half of the signed range; wider options get the input
    // field below.
    constexpr int64_t wide = int64_t(1) << 62;
    bool changed;
    if (option.slider && option.scale > 1 && min >= -exact && max <= exact) {
        char format[16];
        snprintf(format, sizeof format, "%%.%df", mod_slider_decimals(option.scale));
        const double scale = (double)option.scale;
        const double lo = (double)min / scale, hi = (double)max / scale;
        // The slider works in shown units: 150 at scale 100 appears as 1.50, and moving it to 1.25
        // stores 125.
        double shown = (double)entry.value / scale;
        changed = ImGui::SliderScalar("##integer", ImGuiDataType_Double, &shown, &lo, &hi, format,
                                      ImGuiSliderFlags_AlwaysClamp);
        if (changed)
            entry.value = (int64_t)llround(scale * shown);
    } else if (option.slider && option.scale <= 1 && min >= -wide && max <= wide - 1) {
        changed = ImGui::SliderScalar("##integer", ImGuiDataType_S64, &entry.value, &min, &max, "%lld",
                                      ImGuiSliderFlags_AlwaysClamp);
    } else {
        // The field does not limit what is typed; the range and grid are applied when the edit is
        // committed.
        changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &entry.value, &step, &step, "%lld");
    }
    // An edit counts as finished when the item is released after a change, or when a change
    // arrives while the item is not active. Until then the provider is not bothered with
    // intermediate values.
    if (!ImGui::IsItemDeactivatedAfterEdit() && !(changed && !ImGui::IsItemActive()))
        return false; // still dragging or typing
    entry.value = mod_number_snap(entry.value, min, max, step);
    snprintf(value, MOD_VALUE_SIZE, "%lld", (long long)entry.value);
    // Remember the written text, so that a provider returning the same text does not trigger a
    // reload.
    entry.text = value;
    return true;
}

// ---------------------------------------------------------------------------
// Bindings

void mod_binding_split(const char *value, std::string slots[3])
{
    // Slots without a piece stay "none": "key:4,mouse:1" leaves the third one so. A fourth piece
    // is ignored, and an empty piece before a comma gives an empty slot.
    for (int i = 0; i < 3; i++)
        slots[i] = "none";
    const char *p = value ? value : "";
    for (int i = 0; i < 3 && *p; i++) {
        const char *comma = strchr(p, ',');
        slots[i].assign(p, comma ? (size_t)(comma - p) : strlen(p));
        if (!comma)
            break;
        p = comma + 1;
    }
}

std::string mod_binding_join(const std::string slots[3])
{
    // Only trailing "none" slots are dropped. One in front of a used slot is written out, since it
    // keeps the position: none, none, key:4 becomes "none,none,key:4".
    if (slots[1] == "none" && slots[2] == "none")
        return slots[0];
    if (slots[2] == "none")
        return slots[0] + "," + slots[1];
    return slots[0] + "," + slots[1] + "," + slots[2];
}

// A decimal number of 1..3 digits after the prefix, in [lo, hi]; else -1.
static int piece_number(const std::string &piece, const char *prefix, int lo, int hi)
{
    const size_t n = strlen(prefix);
    // Needs one to three digits after the prefix, which also keeps the sum below at 999 or less.
    // "mouse:" alone and "mouse:0001" both fail here.
    if (piece.compare(0, n, prefix) != 0 || piece.size() == n || piece.size() > n + 3)
        return -1;
    int v = 0;
    for (size_t i = n; i < piece.size(); i++) {
        if (piece[i] < '0' || piece[i] > '9')
            return -1;
        v = v * 10 + (piece[i] - '0');
    }
    return v >= lo && v <= hi ? v : -1;
}

std::string mod_binding_label(const std::string &piece)
{
    if (piece.empty() || piece == "none")
        return "Add...";
    if (piece == "wheel:up")
        return "Wheel up";
    if (piece == "wheel:down")
        return "Wheel down";
    static const char *const mouse[] = {"Left mouse", "Middle mouse", "Right mouse", "Mouse X1", "Mouse X2"};
    const int button = piece_number(piece, "mouse:", 1, 5);
    if (button > 0)
        return mouse[button - 1];
    // SDL scancodes lie below 512 and 0 is the unknown key. A scancode without a name falls
    // through to the raw piece.
    const int scancode = piece_number(piece, "key:", 1, 511);
    if (scancode > 0) {
        const char *name = SDL_GetScancodeName((SDL_Scancode)scancode);
        if (name && *name)
            return name;
    }
    return piece;
}

bool draw_mod_binding_option(const VantryLauncherCModOption &option, char *value)
{
    ModCapture &capture = mod_capture();
    // The capturing row stamps this number on every draw. Rows drawn before it still see the
    // previous frame's stamp, so a gap of one is normal and only a larger one means that the row
    // has disappeared.
    const int frame = ImGui::GetFrameCount();
    // Watchdog: the capturing row is gone, or the window lost the keyboard.
    if (capture.id != 0 && (frame - capture.frame > 1 || !mod_capture_window_focused()))
        launcher_mod_capture_reset();

    std::string slots[3];
    mod_binding_split(field(option.value).c_str(), slots);
    const ImGuiID id = ImGui::GetID("##binding");
    bool changed = false;
    if (capture.id == id) {
        capture.frame = frame;
        // The event feed fills the text between draws; it goes into the slot that was clicked,
        // before the reset ends the capture.
        if (capture.text[0]) {
            slots[capture.slot] = capture.text;
            launcher_mod_capture_reset();
            changed = true;
        }
    }

    zel_text_item(field(option.label).c_str());
    ImGui::SameLine(260);
    for (int i = 0; i < 3; i++) {
        ImGui::PushID(i);
        if (i > 0)
            ImGui::SameLine();
        const bool capturing = capture.id == id && capture.slot == i;
        const std::string text = capturing ? "Press..." : mod_binding_label(slots[i]);
        // The "###slot" suffix keeps the button's id the same while its text changes between the
        // binding and "Press...".
        if (ImGui::Button((text + "###slot").c_str(), ImVec2(120, 0))) {
            // There is one capture for all rows, so a click here takes it over from whichever slot
            // had it.
            launcher_mod_capture_reset();
            capture.id = id;
            capture.slot = i;
            capture.frame = frame;
            capture.wheel = option.wheel_allowed != 0;
        }
        zel_text_note(text.c_str());
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("%s\nClick to rebind; right-click to clear. Escape cancels.%s", text.c_str(),
                              option.wheel_allowed ? " Wheel input is allowed." : "");
        if (!capturing && ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            slots[i] = "none";
            changed = true;
        }
        ImGui::PopID();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Reset")) {
        // Reset takes precedence over a slot changed in the same frame: the default text is
        // written and the joined slots are not.
        launcher_mod_capture_reset();
        zel_utf8_copy(value, MOD_VALUE_SIZE, field(option.default_value).c_str());
        return true;
    }
    if (!changed)
        return false;
    zel_utf8_copy(value, MOD_VALUE_SIZE, mod_binding_join(slots).c_str());
    return true;
}
