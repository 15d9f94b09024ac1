// The plan groups the allowed CPUs by cache domain (package and L3 id) and
// physical core (package and core id), takes the domain with the most
// physical cores, gives the emulation thread one CPU of its second core and
// the main thread every CPU of the domain outside that core.
#include "thread_pin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Has no trailing slash, as read_number adds one.
const char *cyc_threads_sys_root = "/sys";
const cpu_set_t *cyc_threads_allowed_override = nullptr;

static CycThreadPlan plan;

// CPUs numbered 256 and up are left out of the plan.
enum { MAX_CPUS = 256, LIST_TEXT = 512 };

struct CpuInfo {
    int cpu;
    int64_t core_key;
    int64_t cache_key;
};

// A non-negative number read with "%d", or -1.
static int read_number(int cpu, const char *leaf)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/devices/system/cpu/cpu%d/%s", cyc_threads_sys_root, cpu, leaf);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    int value = -1;
    if (fscanf(f, "%d", &value) != 1 || value < 0)
        value = -1;
    fclose(f);
    return value;
}

// "1,2,3" in increasing order, stopping once fewer than 8 characters of room
// are left.
static void cpu_list(const cpu_set_t *set, char *out, size_t size)
{
    size_t used = 0;
    out[0] = 0;
    for (int cpu = 0; cpu < MAX_CPUS; cpu++) {
        if (!CPU_ISSET(cpu, set))
            continue;
        // The longest piece, ",255", needs five bytes with its terminator, so it fits whenever
        // this test passes.
        if (size - used < 8)
            break;
        int n = snprintf(out + used, size - used, "%s%d", used ? "," : "", cpu);
        if (n < 0 || (size_t)n >= size - used)
            break;
        used += (size_t)n;
    }
}

void cyc_threads_plan(void)
{
    plan = CycThreadPlan{};
    // Set before any early return, so a plan that pins nothing is not tried again at each pin
    // request.
    plan.planned = 1;
    plan.emulation_cpu = -1;
    const char *env = getenv("CYC_PIN");
    // Any value that begins with 0 turns pinning off.
    if (env && env[0] == '0') {
        fprintf(stderr, "[cyc threads] CYC_PIN=0: threads not pinned\n");
        return;
    }
    cpu_set_t allowed;
    if (cyc_threads_allowed_override) {
        allowed = *cyc_threads_allowed_override;
    } else {
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
    }

    // Static keeps the table off the stack; each plan refills it from the start.
    static CpuInfo cpus[MAX_CPUS];
    int count = 0;
    for (int cpu = 0; cpu < MAX_CPUS; cpu++) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        int package = read_number(cpu, "topology/physical_package_id");
        if (package < 0)
            package = 0;
        const int core = read_number(cpu, "topology/core_id");
        const int l3 = read_number(cpu, "cache/index3/id");
        cpus[count].cpu = cpu;
        // Core ids repeat between packages, so the package goes into the key: package 1, core 3
        // gives 65539. Without a core id each CPU counts as its own core, and without an L3 id the
        // package stands for the cache domain.
        cpus[count].core_key = core >= 0 ? (int64_t)package * 65536 + core : cpu;
        cpus[count].cache_key = l3 >= 0 ? (int64_t)package * 65536 + l3 : package;
        count++;
    }

    // The domain with the most distinct cores; the first met wins ties.
    int best = -1, best_cores = 0;
    for (int i = 0; i < count; i++) {
        bool seen = false;
        // A domain is counted once, at its first CPU, so best ends up as the lowest index of its
        // domain.
        for (int j = 0; j < i && !seen; j++)
            seen = cpus[j].cache_key == cpus[i].cache_key;
        if (seen)
            continue;
        int cores = 0;
        for (int j = i; j < count; j++) {
            if (cpus[j].cache_key != cpus[i].cache_key)
                continue;
            bool counted = false;
            // A core counts only at its first CPU: core keys 0, 1, 0, 1 make 2 cores.
            for (int k = i; k < j && !counted; k++)
                counted = cpus[k].cache_key == cpus[i].cache_key && cpus[k].core_key == cpus[j].core_key;
            if (!counted)
                cores++;
        }
        if (cores > best_cores) {
            best = i;
            best_cores = cores;
        }
    }
    // With one core there would be nothing left for the main thread.
    if (best < 0 || best_cores < 2) {
        fprintf(stderr, "[cyc threads] fewer than 2 cores available: threads not pinned\n");
        return;
    }

    const int64_t domain = cpus[best].cache_key, first_core = cpus[best].core_key;
    int emu = -1;
    // Two or more cores guarantee a match, so emu is a valid index below.
    for (int i = best; i < count && emu < 0; i++)
        if (cpus[i].cache_key == domain && cpus[i].core_key != first_core)
            emu = i;
    CPU_ZERO(&plan.emulation);
    CPU_ZERO(&plan.main);
    CPU_SET(cpus[emu].cpu, &plan.emulation);
    // Leaves out every CPU of the emulation core, not just the chosen one. With CPUs 0 to 3 on
    // cores 0, 0, 1, 1, emulation gets CPU 2, main gets 0 and 1, and CPU 3 goes to neither.
    for (int i = best; i < count; i++)
        if (cpus[i].cache_key == domain && cpus[i].core_key != cpus[emu].core_key)
            CPU_SET(cpus[i].cpu, &plan.main);
    // Set only once both masks are filled, because cyc_threads_pin relies on it.
    plan.ready = 1;
    plan.cores = best_cores;
    plan.emulation_cpu = cpus[emu].cpu;

    char emu_text[LIST_TEXT], main_text[LIST_TEXT];
    cpu_list(&plan.emulation, emu_text, sizeof emu_text);
    cpu_list(&plan.main, main_text, sizeof main_text);
    fprintf(stderr,
            "[cyc threads] emulation on CPU %s, main on CPUs %s (same L3, %d cores; CYC_PIN=0 turns this off)\n",
            emu_text, main_text, best_cores);
}

void cyc_threads_pin(int which)
{
    if (!plan.planned)
        cyc_threads_plan();
    if (!plan.ready)
        return;
    const cpu_set_t *set = which == 1 ? &plan.emulation : &plan.main;
    // Pid 0 means the calling thread, so each thread must make this call for itself.
    if (sched_setaffinity(0, sizeof(cpu_set_t), set) != 0)
        fprintf(stderr, "[cyc threads] could not pin the %s thread\n", which == 1 ? "emulation" : "main");
}

const CycThreadPlan *cyc_threads_plan_state(void)
{
    // Points at the live plan, so a later plan or forget shows through it.
    return &plan;
}

// The next pin request plans afresh. Affinities already set stay as they are.
void cyc_threads_forget_plan(void)
{
    plan = CycThreadPlan{};
}
