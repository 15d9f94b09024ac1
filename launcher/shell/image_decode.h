// PNG, JPEG and TGA only; every other format is refused by both calls.
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 with the dimensions from the header alone; the file position moves.
int zel_decode_info(FILE *file, int *width, int *height);
// 8-bit RGBA rows, top first; null on failure. Free with zel_decode_free.
unsigned char *zel_decode_rgba(FILE *file, int *width, int *height);
void zel_decode_free(void *pixels);

#ifdef __cplusplus
}
#endif
