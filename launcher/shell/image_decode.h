// PNG, JPEG and TGA only; every other format is refused by both calls.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Both read a whole file's bytes in memory (zel_picture_bytes).
// 1 with the dimensions from the header alone.
int zel_decode_info(const unsigned char *bytes, size_t size, int *width, int *height);
// 8-bit RGBA rows, top first; null on failure. Free with zel_decode_free.
unsigned char *zel_decode_rgba(const unsigned char *bytes, size_t size, int *width, int *height);
void zel_decode_free(void *pixels);

#ifdef __cplusplus
}
#endif
