// Image files as GL textures or RGBA blocks. Files are read whole through
// the checked reader; the header probe comes before any pixel is decoded, so
// an oversized picture is never decoded; the decoded pixels are keyed in
// place and freed right after the upload.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "file_io.h"
#include "image_decode.h"
#include "launcher_shell.h"

// Reads picture files whole, decodes them to RGBA and hands them out as GL textures or plain pixel
// blocks. The texture path goes through zel_picture_bytes, a size probe, the decoder and
// zel_color_key before the upload; zel_image_load_rgba stops at the decoded block, which the
// caller gives back through zel_image_free. A failed load yields null or a ZelTexture whose name
// is 0.
void zel_color_key(uint8_t *rgba, size_t pixels, int tolerance)
{
    if (!rgba || pixels == 0 || tolerance < 0)
        return;
    // The first pixel is the key colour. Only alpha is written below, so pixel 0 matches itself at
    // every tolerance that gets here.
    const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
    for (size_t i = 0; i < pixels; i++) {
        uint8_t *p = rgba + i * 4;
        // The distance is the largest single-channel difference: key (255, 0, 255) against (250,
        // 6, 255) gives 6, cleared at tolerance 8 but kept at 5.
        int d = abs(p[0] - kr);
        const int dg = abs(p[1] - kg), db = abs(p[2] - kb);
        if (dg > d)
            d = dg;
        if (db > d)
            d = db;
        if (d <= tolerance)
            p[3] = 0;
    }
}

uint8_t *zel_picture_bytes(const char *path, size_t *size)
{
    *size = 0;
    if (!path || !*path)
        return nullptr;
    uint8_t *bytes = nullptr;
    char why[160];
    const int got =
        cyc_file_read_checked(path, 1, ZEL_PICTURE_FILE_MAX, "a picture", &bytes, size, why, sizeof why);
    if (got != CYC_READ_OK && got != CYC_READ_MISSING)
        fprintf(stderr, "[launcher] cannot read picture %s: %s\n", path, why);
    return bytes;
}

uint8_t *zel_texture_decode(const char *path, int tolerance, int max_side, int *width, int *height)
{
    size_t size = 0;
    uint8_t *bytes = zel_picture_bytes(path, &size);
    if (!bytes)
        return nullptr;
    int w = 0, h = 0;
    const int known = zel_decode_info(bytes, size, &w, &h);
    uint8_t *pixels = nullptr;
    // The product is taken in 64 bits because 65536 x 65536 does not fit a 32-bit int.
    if (known && w > 0 && h > 0 && (int64_t)w * h <= ZEL_TEXTURE_MAX_PIXELS && w <= max_side && h <= max_side)
        pixels = zel_decode_rgba(bytes, size, &w, &h);
    free(bytes);
    if (!pixels)
        return nullptr;
    // The decoder receives w and h again, so they are rechecked before the size_t casts could turn
    // a negative into a huge count.
    if (w <= 0 || h <= 0) {
        zel_decode_free(pixels);
        return nullptr;
    }
    zel_color_key(pixels, (size_t)w * (size_t)h, tolerance);
    *width = w;
    *height = h;
    return pixels;
}

ZelTexture zel_texture_load_keyed(const char *path, int tolerance)
{
    ZelTexture t = {};
    // If the query fails this stays 0, and the decode step then refuses every picture.
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    int w = 0, h = 0;
    uint8_t *pixels = zel_texture_decode(path, tolerance, max_side, &w, &h);
    if (!pixels)
        return t;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL's default minifying filter expects mipmaps; only level 0 is uploaded, so the texture
    // would be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    zel_decode_free(pixels);
    t.name = name;
    t.width = w;
    t.height = h;
    return t;
}

ZelTexture zel_texture_load(const char *path)
{
    // A negative tolerance makes zel_color_key return at once, so the decoded alpha is kept.
    return zel_texture_load_keyed(path, -1);
}

ZelTexture zel_texture_load_colorkey(const char *path, int tolerance)
{
    // Negatives become 0, an exact match, because they would otherwise switch keying off.
    return zel_texture_load_keyed(path, tolerance > 0 ? tolerance : 0);
}

void zel_texture_free(ZelTexture *texture)
{
    if (!texture || texture->name == 0)
        return;
    GLuint name = texture->name;
    glDeleteTextures(1, &name);
    // With the name cleared, a second call returns early.
    texture->name = 0;
}

uint8_t *zel_image_load_rgba(const char *path, int *width, int *height)
{
    size_t size = 0;
    uint8_t *bytes = zel_picture_bytes(path, &size);
    if (!bytes)
        return nullptr;
    int w = 0, h = 0;
    uint8_t *pixels = zel_decode_rgba(bytes, size, &w, &h);
    free(bytes);
    if (!pixels)
        return nullptr;
    if (w <= 0 || h <= 0) {
        zel_decode_free(pixels);
        return nullptr;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return pixels;
}

void zel_image_free(uint8_t *pixels)
{
    if (pixels)
        zel_decode_free(pixels);
}
