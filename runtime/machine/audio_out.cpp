#include "audio_out.h"

CycAudioOut cyc_audio_out;

void cyc_audio_configure(bool, int32_t) {}
void cyc_audio_push_sample(double) {}
void cyc_audio_feed(double) {}
void cyc_audio_emit(double) {}
size_t cyc_audio_take_samples(int16_t *, size_t) { return 0; }
void cyc_audio_out_set_console(int32_t) {}
int32_t cyc_audio_out_console(void) { return 1; }
void cyc_audio_out_set_synthesis(int32_t) {}
int32_t cyc_audio_out_synthesis(void) { return 1; }
size_t cyc_audio_save_state(void *, size_t) { return CYC_AUDIO_BLOB_SIZE; }
bool cyc_audio_load_state(const void *, size_t, bool) { return false; }
