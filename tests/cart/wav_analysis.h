// Reading the runner's WAV recordings (16-bit mono PCM) and finding the
// strongest frequency in a band, for tests of a sound's pitch.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct WavMono {
    int rate = 0;
    std::vector<double> samples; // -1 .. 1
};

// The "fmt " and "data" chunks of a RIFF WAVE file; false for anything but
// 16-bit mono PCM.
inline bool wav_read(const std::string &path, WavMono *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> b;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(f);
    auto le16 = [&](size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8); };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return false;
    bool fmt_ok = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + (long)at, b.begin() + (long)at + 4);
        const uint32_t size = le32(at + 4);
        const size_t body = at + 8;
        if (body + size > b.size())
            return false;
        if (id == "fmt " && size >= 16) {
            fmt_ok = le16(body) == 1 && le16(body + 2) == 1 && le16(body + 14) == 16;
            out->rate = (int)le32(body + 4);
        } else if (id == "data") {
            if (!fmt_ok)
                return false;
            out->samples.clear();
            for (size_t i = 0; i + 1 < size; i += 2)
                out->samples.push_back((int16_t)le16(body + i) / 32768.0);
            return out->rate > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// Power at frequency hz of a stretch of samples.
inline double wav_power_at(const std::vector<double> &x, int rate, double hz)
{
    const double w = 2 * M_PI * hz / rate;
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); i++) {
        re += x[i] * std::cos(w * (double)i);
        im -= x[i] * std::sin(w * (double)i);
    }
    return re * re + im * im;
}

// The frequency of the strongest component between lo and hi hertz in
// samples [first, first + count): a 1 Hz scan, then 0.01 Hz around its peak.
inline double wav_peak_frequency(const WavMono &wav, size_t first, size_t count, double lo, double hi)
{
    if (first >= wav.samples.size())
        return 0;
    if (count > wav.samples.size() - first)
        count = wav.samples.size() - first;
    std::vector<double> x(wav.samples.begin() + (long)first, wav.samples.begin() + (long)(first + count));
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= (double)(x.empty() ? 1 : x.size());
    // Mean removed, then a Hann window against leakage from other components.
    for (size_t i = 0; i < x.size(); i++)
        x[i] = (x[i] - mean) * (0.5 - 0.5 * std::cos(2 * M_PI * (double)i / (double)(x.size() - 1)));
    double best = lo, best_power = -1;
    for (double hz = lo; hz <= hi; hz += 1.0) {
        const double p = wav_power_at(x, wav.rate, hz);
        if (p > best_power)
            best_power = p, best = hz;
    }
    const double centre = best;
    for (double hz = centre - 1.0; hz <= centre + 1.0; hz += 0.01) {
        const double p = wav_power_at(x, wav.rate, hz);
        if (p > best_power)
            best_power = p, best = hz;
    }
    return best;
}
