// The capture log is not recorded yet; the step dispatch already reports
// every capturable instruction start here.
#include "cyc_native.h"

void cyc_capture_note_insn(uint16_t) {}
