/* The launcher's image decoder: stb_image built privately (static
 * functions) with only the PNG, JPEG and TGA readers, so that both the
 * dimension probe and the decoder refuse every other format; it reads only
 * bytes in memory, never a file itself. The shared
 * stb unit of the project keeps its full set. */
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_STDIO
#include <stb_image.h>

#include <limits.h>

#include "image_decode.h"

int zel_decode_info(const unsigned char *bytes, size_t size, int *width, int *height)
{
    int channels = 0;
    if (!bytes || size == 0 || size > INT_MAX)
        return 0;
    return stbi_info_from_memory(bytes, (int)size, width, height, &channels);
}

unsigned char *zel_decode_rgba(const unsigned char *bytes, size_t size, int *width, int *height)
{
    int channels = 0;
    if (!bytes || size == 0 || size > INT_MAX)
        return NULL;
    return stbi_load_from_memory(bytes, (int)size, width, height, &channels, 4);
}

void zel_decode_free(void *pixels)
{
    stbi_image_free(pixels);
}
