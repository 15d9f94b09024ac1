// cyc-wav-tones WAV FIRST_FRAME SEG_FRAMES CHECK...
// Checks the tones of a fixture's recorded sound. The recording is cut into
// segments of SEG_FRAMES NTSC frames from frame FIRST_FRAME; each check
// looks at the middle of its segments (the first quarter and the last frame
// are left out, so the register writes and the frame alignment do not
// matter):
//   f:SEG:HZ          the strongest frequency within 10 % of HZ lies
//                     within 0.5 % of it
//   db:A:B:DB         the level of segment A is DB decibels above B (within
//                     0.2 dB)
//   sine:SEG:HZ:DB    segment SEG's harmonics 2-5 lie at least DB decibels
//                     below its fundamental
// Prints one line per check and exits 1 when any fails, 2 on bad input.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../wav_analysis.h"

namespace {

const double kPi = 3.14159265358979323846;
// CPU cycles per NTSC frame (89,341.5 dots / 3) and the CPU clock.
const double kFrameCycles = 29780.5;
const double kCpuHz = 1789773.0;

// The analysed part of a segment, its mean removed.
std::vector<double> segment(const WavMono &w, int first, int frames, int seg)
{
    const double spf = w.rate * kFrameCycles / kCpuHz;
    const double start = (first + seg * frames + frames / 4.0) * spf;
    const double end = (first + (seg + 1) * frames - 1) * spf;
    std::vector<double> s;
    for (size_t i = (size_t)start; i < (size_t)end && i < w.samples.size(); i++)
        s.push_back(w.samples[i]);
    double mean = 0;
    for (double v : s)
        mean += v;
    if (!s.empty())
        mean /= (double)s.size();
    for (double &v : s)
        v -= mean;
    return s;
}

// Power of the Hann-windowed segment at frequency f.
double power(const std::vector<double> &s, int rate, double f)
{
    double re = 0, im = 0;
    const double n = (double)s.size();
    const double step = 2 * kPi * f / rate;
    for (size_t i = 0; i < s.size(); i++) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * (double)i / (n - 1));
        re += w * s[i] * std::cos(step * (double)i);
        im += w * s[i] * std::sin(step * (double)i);
    }
    return re * re + im * im;
}

// The strongest frequency within `span` (a fraction) of f: a coarse scan,
// then a fine one around the best.
double peak(const std::vector<double> &s, int rate, double f, double span)
{
    double best = f, best_p = -1;
    for (double r = -span; r <= span; r += 0.001) {
        const double p = power(s, rate, f * (1 + r));
        if (p > best_p)
            best_p = p, best = f * (1 + r);
    }
    const double c = best;
    for (double r = -0.002; r <= 0.002; r += 0.00005) {
        const double p = power(s, rate, c * (1 + r));
        if (p > best_p)
            best_p = p, best = c * (1 + r);
    }
    return best;
}

double rms(const std::vector<double> &s)
{
    double sum = 0;
    for (double v : s)
        sum += v * v;
    return s.empty() ? 0 : std::sqrt(sum / (double)s.size());
}

std::vector<std::string> split(const std::string &t)
{
    std::vector<std::string> out;
    size_t a = 0;
    for (;;) {
        const size_t b = t.find(':', a);
        out.push_back(t.substr(a, b - a));
        if (b == std::string::npos)
            return out;
        a = b + 1;
    }
}

bool number(const std::string &t, double *v)
{
    char *end = nullptr;
    *v = strtod(t.c_str(), &end);
    return !t.empty() && end && *end == 0 && std::isfinite(*v);
}

} // namespace

int main(int argc, char **argv)
{
    double first = 0, frames = 0;
    if (argc < 5 || !number(argv[2], &first) || !number(argv[3], &frames) || frames < 4) {
        fprintf(stderr, "usage: %s WAV FIRST_FRAME SEG_FRAMES CHECK...\n", argv[0]);
        return 2;
    }
    WavMono w;
    if (!wav_read(argv[1], &w)) {
        fprintf(stderr, "[wav-tones] cannot read %s as a 16-bit mono WAV file\n", argv[1]);
        return 2;
    }
    int failed = 0;
    for (int i = 4; i < argc; i++) {
        const std::vector<std::string> a = split(argv[i]);
        double v[3] = {};
        bool ok = a.size() >= 3;
        for (size_t k = 1; ok && k < a.size() && k <= 3; k++)
            ok = number(a[k], &v[k - 1]);
        if (!ok || !((a[0] == "f" && a.size() == 3) || (a[0] == "db" && a.size() == 4) ||
                     (a[0] == "sine" && a.size() == 4))) {
            fprintf(stderr, "[wav-tones] bad check %s\n", argv[i]);
            return 2;
        }
        const std::vector<double> s = segment(w, (int)first, (int)frames, (int)v[0]);
        if (s.size() < 1000) {
            printf("%s: segment %d has only %zu samples\n", argv[i], (int)v[0], s.size());
            failed = 1;
            continue;
        }
        if (a[0] == "f") {
            const double got = peak(s, w.rate, v[1], 0.10);
            const double off = 100 * (got / v[1] - 1);
            const bool pass = std::fabs(off) <= 0.5;
            printf("%s: %.2f Hz (%+.3f %%) %s\n", argv[i], got, off, pass ? "ok" : "FAILED");
            failed |= !pass;
        } else if (a[0] == "db") {
            const std::vector<double> b = segment(w, (int)first, (int)frames, (int)v[1]);
            const double got = 20 * std::log10(rms(s) / rms(b));
            const bool pass = std::fabs(got - v[2]) <= 0.2;
            printf("%s: %.3f dB %s\n", argv[i], got, pass ? "ok" : "FAILED");
            failed |= !pass;
        } else {
            const double f0 = peak(s, w.rate, v[1], 0.01);
            const double p1 = power(s, w.rate, f0);
            double worst = -1e9;
            for (int h = 2; h <= 5; h++) {
                const double ph = power(s, w.rate, peak(s, w.rate, h * f0, 0.005));
                worst = std::max(worst, 10 * std::log10(ph / p1));
            }
            const bool pass = p1 > 0 && worst <= -v[2];
            printf("%s: fundamental %.2f Hz, strongest harmonic %.1f dB %s\n", argv[i], f0, worst,
                   pass ? "ok" : "FAILED");
            failed |= !pass;
        }
    }
    return failed;
}
