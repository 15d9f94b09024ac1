// PNG pictures of window runs read back as 0xRRGGBB pixels, and the bits
// the pad-echo fixture shows.
#pragma once

#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

inline Pixels load_png(const std::string &path)
{
    Pixels p;
    int n = 0;
    unsigned char *data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (!data)
        return p;
    for (int i = 0; i < p.w * p.h; i++)
        p.px.push_back((uint32_t)data[i * 3] << 16 | (uint32_t)data[i * 3 + 1] << 8 | data[i * 3 + 2]);
    stbi_image_free(data);
    return p;
}

// Pad-echo pictures: bit b (0 = A of pad 1 ... 23) is a white square at
// tile row 10, column 4 + b. The output may be the picture scaled by a whole
// factor and centred (integer scaling, also in fullscreen).
inline bool echo_bit(const Pixels &p, int bit)
{
    const int scale = std::min(p.w / 256, p.h / 240);
    if (scale < 1)
        return false;
    const int x0 = (p.w - 256 * scale) / 2, y0 = (p.h - 240 * scale) / 2;
    const int x = x0 + (32 + 8 * bit + 4) * scale, y = y0 + 84 * scale;
    return p.px[(size_t)y * p.w + x] == 0xFFFFFF;
}

// The game module's picture (--present-scale k, its default crop of 8 on
// every side): console pixel (x, y) is the k x k block at ((x - 8) k,
// (y - 8) k). Window runs of the pad echo use k = 2, a 480 x 448 picture,
// at window scale 2.
struct ModulePicture {
    int crop = 8, k = 2;
    int w() const
    {
        return (256 - 2 * crop) * k;
    }
    int h() const
    {
        return (240 - 2 * crop) * k;
    }
    // A window at scale k shows it in the middle of 256 k x (240 - 2 crop) k.
    int window_w() const
    {
        return 256 * k;
    }
};
const ModulePicture kPadPicture;

inline bool echo_bit(const Pixels &p, int bit, const ModulePicture &m)
{
    if ((p.w != m.w() && p.w != m.window_w()) || p.h != m.h())
        return false;
    const int x = (p.w - m.w()) / 2 + (32 + 8 * bit + 4 - m.crop) * m.k, y = (84 - m.crop) * m.k;
    return p.px[(size_t)y * p.w + x] == 0xFFFFFF;
}

} // namespace
