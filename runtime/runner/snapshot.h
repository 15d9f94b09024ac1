// In-memory machine snapshots: a copy of the whole machine that can be put
// back exactly, with no file form and no checks. Capture and restore only
// copy (no allocation), so isolated mod calls can take one per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cyc_machine.h"

enum { CYC_SNAPSHOT_RAMVIEW_COUNTERS = 7 };

struct CycSnapshot {
    uint8_t cpu[CYC_CPU_SLICE_SIZE]; // as the "CPU " section
    CycHw hw;                        // CPU RAM from byte 23
    CycExtra extra;
    CycZapper zapper;
    CycRegion region;
    // Owned buffers, each at least 1 byte.
    uint8_t *cart; // CycCart-sized; the compact copy leaves part of the work-RAM window out
    uint8_t *chr_ram;
    uint8_t *apu;
    uint8_t *audio;
    uint8_t *drive;
    uint8_t *hle;
    uint8_t *vrc7;
    uint8_t *ramview;
    // Sizes fixed at allocation (0: nothing to copy).
    uint32_t chr_ram_size;
    uint32_t apu_size;
    uint32_t audio_size;
    uint32_t drive_size;
    uint32_t hle_size;
    uint32_t vrc7_size;
    uint32_t ramview_size;
    // 131,072 for a complete cartridge copy, else the work-RAM bytes kept.
    uint64_t kept_wram;
    CycPpu ppu;
    uint64_t ramview_counters[CYC_SNAPSHOT_RAMVIEW_COUNTERS];
    uint8_t ramview_exit;
    uint8_t stop;
    uint8_t line_pending;
    uint8_t frame_done;
    int32_t insn_cycle;
};

// Allocates a snapshot sized for the machine loaded now; null when any
// allocation fails. A caller keeping one across image loads allocates anew
// when the CHR RAM size changed.
CycSnapshot *cyc_snapshot_alloc(void);
void cyc_snapshot_free(CycSnapshot *snapshot);
// compact: on NROM, MMC1, MMC3 and GxROM boards, copy only the work RAM the
// board has of the cartridge's 128 KiB work-RAM window.
void cyc_snapshot_capture(CycSnapshot *snapshot, int compact);
void cyc_snapshot_capture_full(CycSnapshot *snapshot);
void cyc_snapshot_capture_fast(CycSnapshot *snapshot);
// Puts the machine back; a snapshot is only valid for the image loaded when
// it was taken (the PRG and CHR pointers come back with it).
void cyc_snapshot_restore(const CycSnapshot *snapshot);
// The 2,048 CPU RAM bytes inside the snapshot.
uint8_t *cyc_snapshot_cpu_ram(CycSnapshot *snapshot);
// The work-RAM bytes inside the snapshot's cartridge copy: 32 KiB on the
// disk system, else the work-RAM size when work RAM is present, else 0;
// never more than the bytes kept.
uint8_t *cyc_snapshot_prg_ram(CycSnapshot *snapshot, size_t *length);
