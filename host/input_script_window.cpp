// The window's side of scripted input: pad bytes and extra words only (the
// override steps are the headless run's).
#include "cyc_input_script.h"

uint8_t cyc_input_script_frame(int64_t frame, uint8_t *pads, size_t length)
{
    const CycInputScriptState &s = cyc_input_script_state;
    if (!s.active)
        return 0;
    cyc_input_script_apply(frame, true);
    for (size_t p = 0; pads && p < length && p < 4; p++)
        pads[p] = s.pads[p];
    return s.active;
}

void cyc_input_script_extras(uint32_t *words, size_t count)
{
    const CycInputScriptState &s = cyc_input_script_state;
    for (size_t p = 0; words && p < count && p < 4; p++)
        if (s.extra_set[p])
            words[p] = s.extra_words[p];
}
