// The --virtual-pad script reader.
#include "virtual_pad.h"

#include <cstdlib>
#include <cstring>

// Turns a text script into an array of controller steps in file order, each holding a frame number
// and the complete pad state for it. The reader parses a line, folds its names into one step and
// appends it; a bad name, an overlong line or failed memory stops it with a message. Steps already
// read stay owned by the script until cyc_pad_script_free.
static int append(CycPadScript *s, const CycPadStep *step)
{
    if (s->count == s->capacity) {
        const int32_t capacity = s->capacity ? s->capacity * 2 : 32;
        CycPadStep *grown = (CycPadStep *)realloc(s->steps, sizeof *grown * (size_t)capacity);
        // When realloc fails, the old block is still valid and still held by the script.
        if (!grown)
            return 0;
        s->steps = grown;
        s->capacity = capacity;
    }
    s->steps[s->count++] = *step;
    return 1;
}

int cyc_pad_script_read(CycPadScript *script, FILE *in, const char *path)
{
    char line[258];
    while (fgets(line, sizeof line, in)) {
        const size_t length = strlen(line);
        // A line that did not fit would be read again as a second line.
        if (length > 255 && line[length - 1] != '\n') {
            char shown[40];
            snprintf(shown, sizeof shown, "%.32s...", line);
            fprintf(stderr, "%s: unknown controller input %s\n", path, shown);
            return 0;
        }
        char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p || *p == '#' || *p == '\r' || *p == '\n')
            continue;
        char *end = nullptr;
        const long long frame = strtoll(p, &end, 10);
        if (end == p)
            continue;
        // Inputs the line does not name stay released or centred; nothing carries over from the
        // step before.
        CycPadStep step = {};
        step.frame = frame;
        for (char *token = strtok(end, " \t\r\n"); token; token = strtok(nullptr, " \t\r\n")) {
            if (!strcmp(token, "-"))
                break;
            CycPadBinding code = 0;
            if (!cyc_binding_pad_parse(token, &code)) {
                fprintf(stderr, "%s: unknown controller input %s\n", path, token);
                return 0;
            }
            // Tested from the highest base down, since a chord code also passes the axis test. A
            // chord's offset is a button mask; axis offsets 0 and 1 are the two ends of axis 0.
            if (code >= CYC_PAD_CHORD_BASE)
                step.buttons |= (uint32_t)(code - CYC_PAD_CHORD_BASE);
            else if (code >= CYC_PAD_AXIS_BASE)
                step.axes[(code - CYC_PAD_AXIS_BASE) / 2 % CYC_PAD_AXES] = (code & 1) ? 32767 : -32768;
            else if (code > 0)
                step.buttons |= 1u << (code - 1);
        }
        if (!append(script, &step)) {
            fprintf(stderr, "%s: out of memory\n", path);
            return 0;
        }
    }
    return 1;
}

void cyc_pad_script_free(CycPadScript *script)
{
    free(script->steps);
    *script = CycPadScript{};
}
