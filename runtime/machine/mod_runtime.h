// The mod runtime as the machine sees it. The machine never calls the mod
// runtime by name: the mod runtime fills cyc_mod_runtime at start-up (its
// user pointer, the flags and tables below, and the functions it supports),
// and the machine reads the record. A null function pointer, a clear flag or
// a null table means idle. The machine's per-step and per-cycle checks read
// only a flag or a pointer here (hooks_armed before each step, rom_patches on
// each ROM read, bg_layer_on per pixel), so an idle mod runtime costs one
// test and never an indirect call; the functions are called only while their
// flag is set, or once per frame.
#pragma once
#include <cstdint>

#include "cpu.h"

// A ROM byte patch; the first matching record wins.
struct CycRomPatch {
    uint16_t cpu_addr;   // for CPU-address patches
    uint8_t value;       // replacement
    uint8_t compare;     // PRG-offset patches apply only while the ROM byte equals it
    uint8_t kind;        // 1 PRG-offset patch, 0 CPU-address patch
    uint32_t prg_offset; // for PRG-offset patches
};

enum { CYC_MOD_MAX_ROM_PATCHES = 64 };

struct CycModRuntime {
    void *user; // passed back to every function below

    // Hook sites: while hooks_armed is set the step loops ask
    // hook_should_fire before each step and, when it answers true, call
    // hook_dispatch instead of running the instruction.
    uint8_t hooks_armed;
    bool (*hook_should_fire)(void *user, uint16_t pc);
    void (*hook_dispatch)(void *user, uint16_t pc);

    // Once per frame, after the frame's last step.
    void (*end_frame)(void *user);

    // ROM byte patches consulted by the bus on every ROM read while
    // rom_patches is set (rom_patch_count records, at most 64).
    const CycRomPatch *rom_patches;
    uint32_t rom_patch_count;

    // The RTS hook the mod runtime puts in CycCpu.rts_hook; it closes a
    // credit interval before it calls out, so it leaves fast-mode credit on.
    // Any other RTS hook turns credit off.
    CycRtsHook rts_forwarder;

    // Background layer: while bg_layer_on the PPU keeps cyc_bg_layer_history
    // and hands each output pixel's background colour (6 bits) to
    // bg_layer_put; cell = scanline * 256 + x.
    uint8_t bg_layer_on;
    void (*bg_layer_put)(void *user, uint32_t cell, uint8_t colour, uint8_t emphasis, uint8_t greyscale);
};

extern CycModRuntime cyc_mod_runtime;

// Kept by the machine, read and set by the mod runtime.
extern uint8_t cyc_hook_pending;        // set: translated code returns to the step loop at its next instruction
extern int32_t cyc_hook_last_site;      // the site whose call left PC unchanged; -1 none
extern uint8_t cyc_bg_layer_history[4]; // background colours of the last four dots, newest first
