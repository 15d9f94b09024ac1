/* The launcher's image decoder: stb_image built privately (static
 * functions) with only the PNG, JPEG and TGA readers, so that both the
 * dimension probe and the decoder refuse every other format. The shared
 * stb unit of the project keeps its full set. */
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb_image.h>

#include "image_decode.h"

int zel_decode_info(FILE *file, int *width, int *height)
{
    int channels = 0;
    return stbi_info_from_file(file, width, height, &channels);
}

unsigned char *zel_decode_rgba(FILE *file, int *width, int *height)
{
    int channels = 0;
    return stbi_load_from_file(file, width, height, &channels, 4);
}

void zel_decode_free(void *pixels)
{
    stbi_image_free(pixels);
}
