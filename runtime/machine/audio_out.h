// Audio output stage: turns the APU's one-sample-per-CPU-cycle stream into
// signed 16-bit host-rate samples through the console's output filters.
#pragma once

#include <cstddef>
#include <cstdint>

enum { CYC_AUDIO_RING = 32768, CYC_AUDIO_BLOB_SIZE = 67728 };

struct CycAudioOut {
    uint8_t on;
    int32_t console;          // 1 NES, 2 Famicom
    int32_t synthesis;        // 1 band-limited, else legacy
    double cycles_per_sample; // CPU clock / host rate
    double legacy_position;
    double legacy_sum;
    int32_t legacy_count;
    int64_t input_count;
    int64_t output_index;
    double last_input;
    double integrator;
    double delta_ring[256];
    double hp1_x, hp1_y, hp2_x, hp2_y, lp_y;
    double hp1_k, hp2_k, lp_k;
    double fc_x, fc_y, fc_k;
    int16_t ring[CYC_AUDIO_RING];
    uint32_t write_index, read_index;
    float pulse_table[31];
    float tnd_table[203];
};

extern CycAudioOut cyc_audio_out;

void cyc_audio_configure(bool enable, int32_t host_rate);
void cyc_audio_push_sample(double x);
void cyc_audio_feed(double x);
void cyc_audio_emit(double y);
size_t cyc_audio_take_samples(int16_t *out, size_t count);
void cyc_audio_out_set_console(int32_t console);
int32_t cyc_audio_out_console(void);
void cyc_audio_out_set_synthesis(int32_t mode);
int32_t cyc_audio_out_synthesis(void);
// Writes the 67,728-byte blob when out is not null and size is large enough;
// returns 67,728 in every case.
size_t cyc_audio_save_state(void *out, size_t size);
// Validates a blob; with apply also restores it. false: refused, nothing changed.
bool cyc_audio_load_state(const void *blob, size_t size, bool apply);
