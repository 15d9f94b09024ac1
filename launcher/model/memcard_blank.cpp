// The blank PlayStation memory-card image: a formatted header and directory
// (every block free, no broken sectors) in block 0 and fifteen erased 8 KiB
// blocks. The file is created exclusively, so an existing card is never
// touched, and a card that could not be written whole is removed again.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "launcher_model.h"

namespace
{
constexpr size_t CARD_SIZE = 131072;
constexpr size_t FRAME = 128;

void frame_checksum(unsigned char *frame)
{
    unsigned char x = 0;
    for (size_t i = 0; i < FRAME - 1; i++)
        x ^= frame[i];
    frame[FRAME - 1] = x;
}

void build_image(unsigned char *card)
{
    memset(card, 0xFF, CARD_SIZE);
    memset(card, 0, 64 * FRAME);
    unsigned char *header = card;
    header[0] = 'M';
    header[1] = 'C';
    header[FRAME - 1] = 0x0E;
    for (int f = 1; f <= 15; f++) { // directory: block f free, no next block
        unsigned char *d = card + f * FRAME;
        d[0] = 0xA0;
        d[8] = d[9] = 0xFF;
        frame_checksum(d);
    }
    for (int f = 16; f <= 35; f++) { // broken-sector list: none
        unsigned char *b = card + f * FRAME;
        b[0] = b[1] = b[2] = b[3] = 0xFF;
        b[8] = b[9] = 0xFF;
        frame_checksum(b);
    }
    memcpy(card + 63 * FRAME, header, FRAME);
}
} // namespace

int memcard_create_blank(const char *path)
{
    if (!path || !*path)
        return -1;
    unsigned char *card = (unsigned char *)malloc(CARD_SIZE);
    if (!card)
        return -1;
    build_image(card);
    const int fd = open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        free(card);
        return -1;
    }
    // From here the file is ours (O_EXCL): any failure removes it.
    FILE *f = fdopen(fd, "wb");
    bool ok = false;
    if (!f) {
        close(fd);
    } else {
        const size_t written = fwrite(card, 1, CARD_SIZE, f);
        const bool flushed = fflush(f) == 0;
        const bool closed = fclose(f) == 0;
        ok = written == CARD_SIZE && flushed && closed;
    }
    free(card);
    if (!ok) {
        unlink(path);
        return -1;
    }
    return 0;
}
