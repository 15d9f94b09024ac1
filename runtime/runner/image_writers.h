// Dependency-free PNG and WAV output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Uncompressed 24-bit RGB PNG of 32-bit pixels 0x..RRGGBB (alpha ignored),
// rows width pixels apart, written whole through the atomic writer (a
// failure leaves the previous file). 1 when the file was written.
int cyc_png_write(const char *path, const uint32_t *pixels, int width, int height);
// The same, with the reason of a failure written into the caller's buffer.
int cyc_png_write_ex(const char *path, const uint32_t *pixels, int width, int height, char *reason, size_t reason_size);

// One chunk: big-endian length, type, data, CRC-32 of type and data. 1 when
// every byte was handed to the stream.
int cyc_png_write_chunk(FILE *f, const char type[4], const uint8_t *data, uint32_t length);

// WAV sizes are 32-bit: data bytes + 36 must fit, so a 16-bit mono file holds
// at most this many samples (about 12 hours at 48 kHz).
constexpr uint32_t CYC_WAV_MAX_SAMPLES = (0xFFFFFFFFu - 36u) / 2u;

// Writes the 44-byte header of a 16-bit mono PCM file at the start of the
// file and leaves the position after it. Counts past the limit are clamped.
// 1 when the seek and the write succeeded.
int cyc_wav_write_header(FILE *f, int rate, uint64_t samples);

// A WAV being recorded: the open file and the samples appended so far.
struct CycWavOut {
    FILE *file;
    const char *path;
    uint32_t samples;
    uint8_t full; // the size limit was reached; further samples are dropped
};

// Appends signed 16-bit samples little-endian and counts them. At the size
// limit it stops appending and says so once on stderr. Returns the samples
// written.
size_t cyc_wav_append(CycWavOut *wav, const int16_t *samples, size_t count);
