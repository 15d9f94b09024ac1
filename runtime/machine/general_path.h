// The test driver's view of the shortcuts: the switch that turns them all
// off, and the record of a frame by which a run without them is compared
// with a run that takes them.
#pragma once

#include <cstdint>

// On: every cycle a full one and every PPU half-dot on the general path (no
// fast-mode credit, no held-back PPU, no scheduler state, catch-up or span),
// so that a run can be compared frame by frame with one that takes every
// shortcut. The product never sets it; KORVANE_GENERAL_PATH=1 sets it for a
// run of the runner.
void cyc_machine_set_general_path(int on);
int cyc_machine_general_path(void);

// Everything a frame leaves that a shortcut could get wrong, hashed part by
// part: the state and memory hashes, the whole PPU record, the
// background-opaque mask, the line log and the Zapper record.
struct CycFrameRecord {
    uint64_t state, memory, ppu, mask, lines, zapper;
    bool operator==(const CycFrameRecord &) const = default;
};
void cyc_diag_frame_record(CycFrameRecord *out);
// The name of the first part two records differ in, or null.
const char *cyc_diag_frame_record_difference(const CycFrameRecord *a, const CycFrameRecord *b);

// The audio output stage started afresh at rate (no filter state or samples
// from before), so that two runs give the same samples; and the hash of
// the samples produced since the last call, which it takes out.
void cyc_diag_audio_restart(int32_t rate);
uint64_t cyc_diag_audio_hash(void);
// The Zapper's aim and trigger for frame f of a comparison run: over the
// picture in steps that meet lit and dark parts, the trigger held four
// frames of every ten.
void cyc_diag_zapper_sweep(uint64_t f);
