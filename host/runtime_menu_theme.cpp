// Menu colours by console code and the metrics every drawer scales from.
// Codes match on their first letters without regard to case (digits exactly):
// "PS..." and "GE..." on two characters, the others on three.
#include "runtime_menu.h"

namespace
{

// One set of ten colours as red, green and blue fractions. The position of a row decides its role,
// so reordering here means reordering the roles array that unpacks it.
struct Palette {
    const char *code; // three characters, or two for the prefix rows
    float rgb[10][3]; // window_bg .. text_dim, in RuntimeMenuTheme's order
};

// Looked up by the PAL_ numbers below, so the order of the entries must match that enum. Only the
// codes from N64 to NDS are compared with the input; the others are tested by hand in palette_for
// and serve as labels here.
const Palette kPalettes[] = {
    {"PS",
     {{.039f, .047f, .078f},
      {.071f, .094f, .149f},
      {.110f, .153f, .251f},
      {.086f, .114f, .180f},
      {.129f, .176f, .271f},
      {.157f, .196f, .282f},
      {.102f, .353f, .839f},
      {.180f, .490f, 1.0f},
      {.910f, .925f, .961f},
      {.494f, .541f, .639f}}},
    {"GBA",
     {{.047f, .043f, .090f},
      {.094f, .086f, .165f},
      {.145f, .133f, .247f},
      {.118f, .110f, .200f},
      {.161f, .149f, .271f},
      {.204f, .188f, .325f},
      {.325f, .290f, .741f},
      {.463f, .427f, .945f},
      {.922f, .918f, .957f},
      {.525f, .510f, .647f}}},
    {"GBC",
     {{.055f, .039f, .063f},
      {.102f, .071f, .114f},
      {.157f, .106f, .176f},
      {.129f, .090f, .145f},
      {.180f, .125f, .204f},
      {.235f, .161f, .263f},
      {.643f, .157f, .451f},
      {.604f, .361f, 1.0f},
      {.937f, .918f, .945f},
      {.596f, .541f, .620f}}},
    {"GB",
     {{.043f, .055f, .031f},
      {.082f, .102f, .059f},
      {.122f, .153f, .086f},
      {.098f, .125f, .071f},
      {.141f, .176f, .098f},
      {.180f, .220f, .125f},
      {.376f, .510f, .098f},
      {.604f, .361f, 1.0f},
      {.914f, .929f, .878f},
      {.545f, .573f, .475f}}},
    {"GE",
     {{.035f, .047f, .075f},
      {.067f, .094f, .149f},
      {.106f, .153f, .235f},
      {.082f, .114f, .176f},
      {.122f, .173f, .263f},
      {.149f, .204f, .298f},
      {.055f, .451f, .702f},
      {.090f, .635f, .902f},
      {.914f, .929f, .961f},
      {.498f, .545f, .643f}}},
    {"N64",
     {{.075f, .078f, .086f},
      {.098f, .102f, .114f},
      {.145f, .153f, .169f},
      {.125f, .129f, .145f},
      {.176f, .184f, .204f},
      {.204f, .212f, .235f},
      {.686f, .145f, .114f},
      {.204f, .451f, .878f},
      {.929f, .933f, .945f},
      {.541f, .557f, .596f}}},
    {"NES",
     {{.051f, .055f, .063f},
      {.098f, .106f, .118f},
      {.149f, .161f, .180f},
      {.125f, .137f, .153f},
      {.173f, .188f, .212f},
      {.200f, .216f, .239f},
      {.659f, .118f, .090f},
      {.898f, .196f, .153f},
      {.925f, .925f, .933f},
      {.541f, .557f, .588f}}},
    {"NDS",
     {{.035f, .043f, .055f},
      {.075f, .086f, .102f},
      {.114f, .133f, .157f},
      {.094f, .110f, .129f},
      {.133f, .165f, .192f},
      {.204f, .235f, .267f},
      {.047f, .553f, .667f},
      {.329f, .573f, .929f},
      {.925f, .941f, .957f},
      {.557f, .596f, .639f}}},
    {"",
     {{.039f, .051f, .086f},
      {.078f, .102f, .157f},
      {.125f, .165f, .243f},
      {.106f, .137f, .208f},
      {.145f, .188f, .278f},
      {.169f, .208f, .314f},
      {.431f, .247f, .812f},
      {.604f, .361f, 1.0f},
      {.925f, .933f, .965f},
      {.529f, .565f, .659f}}},
};

enum { PAL_PS, PAL_GBA, PAL_GBC, PAL_GB, PAL_GE, PAL_N64, PAL_NES, PAL_NDS, PAL_OTHER };

// Changes ASCII letters only and does not depend on the locale. Digits pass through, which is what
// makes the "64" in N64 match exactly.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Returns an index into the palettes, and PAL_OTHER for a null, empty or unknown code. Text after
// the compared characters is ignored, so "PS2" gives PS and "gbc" gives GBC, while "SNES" matches
// nothing because its first letter differs.
int palette_for(const char *code)
{
    if (!code)
        return PAL_OTHER;
    char c0 = upper(code[0]);
    // Each character is read only if the one before it was not the terminator, so a code of one
    // letter is not read past its end.
    char c1 = c0 ? upper(code[1]) : 0;
    char c2 = c1 ? upper(code[2]) : 0;
    if (c0 == 'P' && c1 == 'S')
        return PAL_PS;
    if (c0 == 'G' && c1 == 'E')
        return PAL_GE;
    // Any third character other than A or C, including none at all, falls back to the plain GB
    // colours.
    if (c0 == 'G' && c1 == 'B')
        return c2 == 'A' ? PAL_GBA : c2 == 'C' ? PAL_GBC : PAL_GB;
    // Relies on N64, NES and NDS being consecutive in the enum and on their codes having three
    // characters. A new three-letter console can join this range; one outside it would never be
    // found.
    for (int p = PAL_N64; p <= PAL_NDS; p++) {
        const char *k = kPalettes[p].code;
        if (c0 == k[0] && c1 == k[1] && c2 == k[2])
            return p;
    }
    return PAL_OTHER;
}

} // namespace

// Fills the colours for the code, all fully opaque, and metrics that are the same for every
// system. A null theme is ignored, and an unknown code still gives a complete theme.
void runtime_theme_for_system(RuntimeMenuTheme *theme, const char *system_code)
{
    if (!theme)
        return;
    const Palette &p = kPalettes[palette_for(system_code)];
    // The theme's fields listed in the palette's row order, so that entry i of the palette goes to
    // the field at position i.
    RuntimeMenuColor *roles[10] = {&theme->window_bg,    &theme->panel_bg, &theme->row_hover,  &theme->button,
                                   &theme->row_selected, &theme->border,   &theme->row_active, &theme->accent,
                                   &theme->text,         &theme->text_dim};
    for (int i = 0; i < 10; i++)
        *roles[i] = RuntimeMenuColor{p.rgb[i][0], p.rgb[i][1], p.rgb[i][2], 1.0f};
    theme->spacing = 8.0f;
    theme->inset = 16.0f;
    theme->edge = 24.0f;
    theme->small_rounding = 6.0f;
    theme->window_rounding = 14.0f;
    theme->row_height = 44.0f;
}

// Converts a fraction to 0 to 255, rounding down: 0.5 gives 127 and 1.0 gives 255.
static uint32_t channel(float v)
{
    float x = v * 255.0f;
    // Written as a negated test so that NaN also ends up as 0; it would pass a plain x <= 0 test
    // and reach the integer conversion.
    if (!(x > 0.0f))
        return 0;
    return x >= 255.0f ? 255u : (uint32_t)x;
}

// Packs the colour as 0xRRGGBB and drops its alpha; the pixel fill adds its own top byte. The PS
// accent .180, .490, 1.0 becomes 45, 124, 255, that is 0x2D7CFF.
uint32_t runtime_theme_rgb(RuntimeMenuColor c)
{
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}
