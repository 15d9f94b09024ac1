// The 512-entry ARGB palette, decoded from a model of the composite signal:
// twelve samples of one colour-carrier cycle per colour, emphasis attenuating
// the samples of its phase, averaged into YUV and converted to RGB.
#include "ppu.h"

#include <cmath>

uint32_t cyc_ppu_palette[512];

// Signal levels by luma, in volts.
static const double level_high[4] = {1.094, 1.506, 1.962, 1.962};
static const double level_low[4] = {0.350, 0.518, 0.962, 1.550};
static const double black_level = 0.518;
static const double white_span = 1.444;

static uint32_t channel(double value)
{
    if (value <= 0)
        return 0;
    if (value >= 1)
        return 255;
    return (uint32_t)(value * 255 + 0.5) & 0xFF;
}

void cyc_ppu_build_palette()
{
    for (int i = 0; i < 512; i++) {
        int hue = i & 15, luma = (i >> 4) & 3, emph = (i >> 6) & 7;
        double high, low;
        if (hue >= 14) {
            high = low = black_level;
        } else {
            high = level_high[luma];
            low = level_low[luma];
            if (hue == 0)
                low = high;
            if (hue == 13)
                high = low;
        }
        double y = 0, u = 0, v = 0;
        for (int k = 0; k < 12; k++) {
            double level = (k + hue) % 12 <= 5 ? high : low;
            if (((emph & 1) && k <= 5) || ((emph & 2) && (k + 4) % 12 <= 5) || ((emph & 4) && (k + 8) % 12 <= 5))
                level *= 0.746;
            double m = (level - black_level) / white_span;
            double c, s;
            if (k == 0) {
                c = 0.9659258262890683;
                s = -0.25881904510252074;
            } else {
                double a = (k - 0.5) * 3.141592653589793 / 6;
                c = std::cos(a);
                s = std::sin(a);
            }
            y += m;
            u += c * m;
            v -= s * m;
        }
        v *= 0.16666666666666666;
        u *= 0.16666666666666666;
        y = y / 12;
        double r = 1.14 * v + y;
        double g = y - 0.395 * u - 0.581 * v;
        double b = 2.032 * u + y;
        cyc_ppu_palette[i] = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
}
