// A game module for window tests: its own picture (a copy of the presented
// picture taken after each frame, with a bar that moves with the phase), 240
// pictures a second on a second core. FAKE_MODULE_PHASE_MS="FIRST,OTHERS"
// makes the phase slot take that many milliseconds for the first picture of
// a frame and for the others. It prints once when it sees the
// "nes-emulation" thread.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "game_module.h"
#include "view.h"

namespace
{

uint32_t picture[256 * 240];
uint32_t shown[256 * 240];
int first_ms, other_ms;
long frames;
bool thread_seen;

const uint32_t *fake_picture(void *, int *w, int *h)
{
    *w = 256;
    *h = 240;
    return shown;
}

void fake_phase(void *, double phase)
{
    memcpy(shown, picture, sizeof shown);
    const int x = (int)(phase * 256);
    for (int y = 0; y < 8; y++)
        for (int i = 0; i < 8 && x + i < 256; i++)
            shown[y * 256 + x + i] = 0xFFFFFFFF;
    const int ms = phase * 4 < 1.5 ? first_ms : other_ms;
    if (ms > 0)
        SDL_Delay((uint32_t)ms);
}

bool emulation_thread_exists(void)
{
    DIR *d = opendir("/proc/self/task");
    if (!d)
        return false;
    bool found = false;
    while (dirent *e = readdir(d)) {
        char path[300], name[32] = "";
        snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
        FILE *f = fopen(path, "r");
        if (!f)
            continue;
        if (fgets(name, sizeof name, f) && !strcmp(name, "nes-emulation\n"))
            found = true;
        fclose(f);
    }
    closedir(d);
    return found;
}

void fake_frame_end(void *)
{
    int w = 0, h = 0;
    const uint32_t *p = cyc_present_picture(&w, &h);
    if (p && w == 256 && h == 240)
        memcpy(picture, p, sizeof picture);
    memcpy(shown, picture, sizeof shown);
    frames++;
    if (!thread_seen && emulation_thread_exists()) {
        thread_seen = true;
        printf("fake module: nes-emulation thread at frame %ld\n", frames);
        fflush(stdout);
    }
}

CycGameModule module;

} // namespace

CycGameModule *cyc_game_module_descriptor(void)
{
    if (const char *ms = getenv("FAKE_MODULE_PHASE_MS"))
        sscanf(ms, "%d,%d", &first_ms, &other_ms);
    module.picture = fake_picture;
    module.frame_end = fake_frame_end;
    module.present_rate = 240;
    module.phase = fake_phase;
    module.second_core = 1;
    return &module;
}
