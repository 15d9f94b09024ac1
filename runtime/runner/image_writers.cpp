/*
 * Builds PNG pictures and 16-bit mono WAV files byte by byte, without a compression library. A
 * picture is first laid out as filtered RGB rows, then wrapped in uncompressed deflate blocks
 * inside a file image held wholly in memory, which goes to disk in one atomic write. Sound is
 * streamed instead: samples are appended at the file's current position while CycWavOut keeps the
 * running count, and the header is written at offset zero from a sample count. PNG fields are
 * big-endian, WAV fields little-endian.
 */
#include "image_writers.h"

#include <cstdlib>
#include <cstring>

#include "cyc_hash.h"
#include "file_io.h"

static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

static void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

int cyc_png_write_chunk(FILE *f, const char type[4], const uint8_t *data, uint32_t length)
{
    uint8_t head[8];
    put_be32(head, length);
    memcpy(head + 4, type, 4);
    bool ok = fwrite(head, 1, 8, f) == 8;
    if (length)
        ok = fwrite(data, 1, length, f) == length && ok;
    // The CRC covers the type and the data but not the length, so it starts at head + 4 and is
    // carried on through the data.
    uint32_t crc = cyc_crc32(0, head + 4, 4);
    if (length)
        crc = cyc_crc32(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc);
    return fwrite(tail, 1, 4, f) == 4 && ok;
}

// A chunk whose data already sits at p + 8: fills in the length and type
// before it and the CRC after it. Returns the chunk's whole size.
static size_t seal_chunk(uint8_t *p, const char type[4], uint32_t length)
{
    put_be32(p, length);
    memcpy(p + 4, type, 4);
    put_be32(p + 8 + length, cyc_crc32(0, p + 4, 4 + (size_t)length));
    return 12 + (size_t)length;
}

int cyc_png_write_ex(const char *path, const uint32_t *pixels, int width, int height, char *reason, size_t reason_size)
{
    if (!path || !pixels || width <= 0 || height <= 0) {
        if (reason && reason_size)
            snprintf(reason, reason_size, "no picture");
        return 0;
    }
    // Each row has one filter byte before its RGB bytes. For 256x240, row is 769 and image
    // 184,560, which needs 3 blocks; zsize adds 5 bytes per block and 6 for the zlib header and
    // checksum, giving 184,581.
    const size_t row = (size_t)width * 3 + 1;
    const size_t image = row * (size_t)height;
    const size_t blocks = (image + 65534) / 65535;
    const size_t zsize = image + blocks * 5 + 6;
    // The file: signature, IHDR (25), IDAT (12 + zlib stream), IEND (12).
    const size_t file_size = 8 + 25 + 12 + zsize + 12;
    uint8_t *filtered = (uint8_t *)malloc(image);
    // A chunk's length field has 32 bits, so a stream too long for it gets no buffer and takes the
    // same exit as a failed allocation.
    uint8_t *file = zsize <= 0xFFFFFFFFu ? (uint8_t *)malloc(file_size) : nullptr;
    if (!filtered || !file) {
        free(filtered);
        free(file);
        if (reason && reason_size)
            snprintf(reason, reason_size, "out of memory for a %dx%d picture", width, height);
        return 0;
    }
    for (int y = 0; y < height; y++) {
        uint8_t *out = filtered + row * (size_t)y;
        const uint32_t *in = pixels + (size_t)width * (size_t)y;
        *out++ = 0; // filter type None
        for (int x = 0; x < width; x++) {
            // Red is in bits 16-23, green in 8-15 and blue in 0-7; the top byte is dropped.
            uint32_t p = in[x];
            *out++ = (uint8_t)(p >> 16);
            *out++ = (uint8_t)(p >> 8);
            *out++ = (uint8_t)p;
        }
    }

    size_t at = 0;
    memcpy(file, png_signature, 8);
    at += 8;
    // The data go in before the seal, which computes the CRC over them.
    uint8_t *ihdr = file + at + 8;
    put_be32(ihdr, (uint32_t)width);
    put_be32(ihdr + 4, (uint32_t)height);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // colour type RGB
    ihdr[10] = 0; // compression
    ihdr[11] = 0; // filter
    ihdr[12] = 0; // interlace
    at += seal_chunk(file + at, "IHDR", 13);

    // zlib header (deflate, 32K window, no dictionary, fastest), stored blocks, Adler-32.
    uint8_t *zlib = file + at + 8;
    size_t z = 0;
    zlib[z++] = 0x78;
    zlib[z++] = 0x01;
    uint32_t s1 = 1, s2 = 0;
    // A stored block's length has 16 bits, hence the 65,535 limit: 184,560 bytes go out as 65,535,
    // 65,535 and 53,490, and only the last block sets BFINAL.
    for (size_t done = 0; done < image;) {
        size_t n = image - done < 65535 ? image - done : 65535;
        zlib[z++] = done + n == image ? 1 : 0; // BFINAL, BTYPE 00
        zlib[z++] = (uint8_t)n;
        zlib[z++] = (uint8_t)(n >> 8);
        // Deflate requires the length's one's complement after it, low byte first like the length.
        zlib[z++] = (uint8_t)~n;
        zlib[z++] = (uint8_t)(~n >> 8);
        memcpy(zlib + z, filtered + done, n);
        for (size_t i = 0; i < n; i++) {
            // Adler-32 runs over the filtered bytes only, not the block headers. Reducing at each
            // byte keeps both sums below 65,521, so neither can overflow.
            s1 = (s1 + filtered[done + i]) % 65521;
            s2 = (s2 + s1) % 65521;
        }
        z += n;
        done += n;
    }
    put_be32(zlib + z, (s2 << 16) | s1);
    z += 4;
    at += seal_chunk(file + at, "IDAT", (uint32_t)z);
    at += seal_chunk(file + at, "IEND", 0);

    const int ok = cyc_file_write_atomic_ex(path, file, at, reason, reason_size);
    free(filtered);
    free(file);
    return ok;
}

int cyc_png_write(const char *path, const uint32_t *pixels, int width, int height)
{
    return cyc_png_write_ex(path, pixels, width, height, nullptr, 0);
}

static void put_le16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put_le32(uint8_t *p, uint32_t v)
{
    put_le16(p, (uint16_t)v);
    put_le16(p + 2, (uint16_t)(v >> 16));
}

// Leaves the file position at byte 44, so samples appended next land right after the header. With
// 1,000 samples the data size is 2,000 and the RIFF size 2,036, which leaves out the first 8
// bytes.
int cyc_wav_write_header(FILE *f, int rate, uint64_t samples)
{
    if (samples > CYC_WAV_MAX_SAMPLES)
        samples = CYC_WAV_MAX_SAMPLES;
    uint32_t data_bytes = (uint32_t)samples * 2u;
    uint8_t h[44];
    memcpy(h, "RIFF", 4);
    put_le32(h + 4, data_bytes + 36);
    memcpy(h + 8, "WAVE", 4);
    memcpy(h + 12, "fmt ", 4);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1); // PCM
    put_le16(h + 22, 1); // mono
    put_le32(h + 24, (uint32_t)rate);
    put_le32(h + 28, (uint32_t)rate * 2u);
    put_le16(h + 32, 2);  // block align
    put_le16(h + 34, 16); // bits per sample
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
    return fseek(f, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, f) == sizeof h;
}

size_t cyc_wav_append(CycWavOut *wav, const int16_t *samples, size_t count)
{
    if (!wav || !wav->file || wav->full)
        return 0;
    size_t room = CYC_WAV_MAX_SAMPLES - wav->samples;
    size_t take = count < room ? count : room;
    uint8_t bytes[8192];
    size_t written = 0;
    while (written < take) {
        // The buffer holds 4,096 samples, so 10,000 are written as 4,096, 4,096 and 1,808.
        size_t n = take - written < sizeof bytes / 2 ? take - written : sizeof bytes / 2;
        for (size_t i = 0; i < n; i++)
            put_le16(bytes + 2 * i, (uint16_t)samples[written + i]);
        size_t put = fwrite(bytes, 2, n, wav->file);
        written += put;
        if (put != n)
            break;
    }
    wav->samples += (uint32_t)written;
    // A call that exactly fills the room leaves full unset; the next one with samples sets it, and
    // later calls return 0 without repeating the message.
    if (take < count) {
        wav->full = 1;
        fprintf(stderr, "audio: %s reached the WAV size limit after %u samples; recording stopped\n",
                wav->path ? wav->path : "WAV file", wav->samples);
    }
    return written;
}
