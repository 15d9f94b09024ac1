// Thread pinning: the emulation thread and the main thread on different
// physical cores of one last-level-cache domain. Planned once, at the first
// pin request, from the allowed CPU set and the CPU topology under /sys.
#pragma once

#include <sched.h>
#include <cstdint>

struct CycThreadPlan {
    uint8_t planned; // a plan was made (also one that pins nothing)
    uint8_t ready;   // the sets below are usable
    int cores;       // physical cores of the chosen domain
    int emulation_cpu;
    cpu_set_t emulation; // 1,024-bit masks, the size the affinity calls get
    cpu_set_t main;
};

// Makes the plan; prints one line to stderr saying what it decided.
void cyc_threads_plan(void);
// which 1: the emulation thread, else the main thread. Plans first when no
// plan was made; does nothing without a ready plan.
void cyc_threads_pin(int which);
const CycThreadPlan *cyc_threads_plan_state(void);

// Test seams: the folder holding devices/system/cpu (the product reads
// "/sys"); an allowed set used instead of the process's; forgetting the plan.
extern const char *cyc_threads_sys_root;
extern const cpu_set_t *cyc_threads_allowed_override;
void cyc_threads_forget_plan(void);
