// Thread pinning planned from fake topology trees: which CPU the emulation
// thread gets, which CPUs the main thread keeps, and the one line the plan
// prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "thread_pin.h"

namespace
{

// One CPU of a fake tree; -1 leaves that file out.
struct Cpu {
    int cpu, package, core, l3;
};

// Writes a small copy of the sysfs CPU tree and points the planner's globals at it. Those globals
// are shared by the process, so only one of these can be in force at a time.
struct FakeTopology {
    TempDir dir;
    cpu_set_t allowed;

    explicit FakeTopology(const std::vector<Cpu> &cpus)
    {
        CPU_ZERO(&allowed);
        for (const Cpu &c : cpus) {
            const std::string base = dir.path + "/devices/system/cpu/cpu" + std::to_string(c.cpu);
            std::filesystem::create_directories(base + "/topology");
            std::filesystem::create_directories(base + "/cache/index3");
            if (c.package >= 0)
                std::ofstream(base + "/topology/physical_package_id") << c.package << "\n";
            if (c.core >= 0)
                std::ofstream(base + "/topology/core_id") << c.core << "\n";
            if (c.l3 >= 0)
                std::ofstream(base + "/cache/index3/id") << c.l3 << "\n";
            // A CPU counts as allowed even when all its files are left out.
            CPU_SET(c.cpu, &allowed);
        }
        // Both globals point into this object, so it must outlive every plan made from it.
        cyc_threads_sys_root = dir.path.c_str();
        cyc_threads_allowed_override = &allowed;
        // Drops any plan made earlier, so the next one is worked out from this tree.
        cyc_threads_forget_plan();
    }
    ~FakeTopology()
    {
        // Back to the real tree before the folder goes away; dir is destroyed after this body has
        // run.
        cyc_threads_sys_root = "/sys";
        cyc_threads_allowed_override = nullptr;
        cyc_threads_forget_plan();
    }
};

// Numbers the first thread of every core, then the second: smt(4, 2) puts CPUs 0-3 on cores 0-3
// and CPUs 4-7 on cores 0-3 again, so CPUs 1 and 5 share core 1.
std::vector<Cpu> smt(int cores, int threads, int first_cpu = 0, int l3 = 0, int first_core = 0)
{
    std::vector<Cpu> out;
    for (int t = 0; t < threads; t++)
        for (int c = 0; c < cores; c++)
            out.push_back({first_cpu + t * cores + c, 0, first_core + c, l3});
    return out;
}

std::vector<Cpu> join(std::vector<Cpu> a, const std::vector<Cpu> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The CPUs of a set in rising order, as "0,2,3"; an empty set gives "".
std::string list(const cpu_set_t &set)
{
    std::string out;
    for (int i = 0; i < 256; i++)
        if (CPU_ISSET(i, &set))
            out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
}

} // namespace

TEST(ThreadPin, PlansFromTheTopology)
{
    // An empty main goes with -1, where the sets are not compared. A null message means only the
    // start of the printed line is checked.
    struct Case {
        const char *name;
        std::vector<Cpu> cpus;
        int emulation; // -1: not pinned
        const char *main;
        const char *message;
    };
    const char *few = "[cyc threads] fewer than 2 cores available: threads not pinned\n";
    // The emulation thread gets the second core of the L3 domain with the most cores; on a tie the
    // domain with the lower CPU numbers wins, whatever its L3 id. Main keeps the rest of that
    // domain without the emulation core's sibling: with 4 cores x 2 threads, CPU 1 is taken and
    // CPU 5 is left out of both. In the row with one CPU without files, CPUs 0 and 1 are one core,
    // so CPU 2 is the second. In the last row equal L3 ids in two packages are two domains of one
    // core each, too few to pin.
    const Case cases[] = {
        {"1 core x 2 threads", smt(1, 2), -1, "", few},
        {"4 cores x 2 threads", smt(4, 2), 1, "0,2,3,4,6,7",
         "[cyc threads] emulation on CPU 1, main on CPUs 0,2,3,4,6,7 (same L3, 4 cores; CYC_PIN=0 turns this "
         "off)\n"},
        {"L3 of 4 and of 6 cores", join(smt(4, 1, 0, 0, 0), smt(6, 1, 4, 1, 4)), 5, "4,6,7,8,9",
         "[cyc threads] emulation on CPU 5, main on CPUs 4,6,7,8,9 (same L3, 6 cores; CYC_PIN=0 turns this "
         "off)\n"},
        {"two L3 of 4 cores", join(smt(4, 1, 0, 7, 0), smt(4, 1, 4, 0, 4)), 1, "0,2,3", nullptr},
        {"6-core L3 at the higher numbers, SMT", join(smt(4, 2, 0, 0, 0), smt(6, 1, 8, 1, 8)), 9, "8,10,11,12,13",
         nullptr},
        {"no topology files", {{0, -1, -1, -1}, {1, -1, -1, -1}, {2, -1, -1, -1}}, 1, "0,2", nullptr},
        {"one CPU without files joins its package's domain",
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, -1, -1, -1}},
         2,
         "0,1",
         nullptr},
        {"other package, same L3 id", {{0, 0, 0, 0}, {1, 1, 0, 0}}, -1, "", few},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTopology topo(c.cpus);
        testing::internal::CaptureStderr();
        cyc_threads_plan();
        const std::string err = testing::internal::GetCapturedStderr();
        const CycThreadPlan *p = cyc_threads_plan_state();
        EXPECT_TRUE(p->planned);
        // planned only says that the planning has been done; ready says that there are CPUs to pin
        // to.
        EXPECT_EQ(c.emulation >= 0, p->ready != 0);
        if (c.emulation >= 0) {
            EXPECT_EQ(c.emulation, p->emulation_cpu);
            EXPECT_EQ(std::to_string(c.emulation), list(p->emulation));
            EXPECT_EQ(c.main, list(p->main));
        }
        if (c.message) {
            EXPECT_EQ(c.message, err);
        } else {
            EXPECT_NE(std::string::npos, err.find("[cyc threads] emulation on CPU ")) << err;
        }
    }
}

TEST(ThreadPin, CycPinZeroPrintsItsLineOnceAndPinsNothing)
{
    // Four cores would be enough to pin, so ready staying false below comes from CYC_PIN alone.
    FakeTopology topo(smt(4, 2));
    setenv("CYC_PIN", "0", 1);
    testing::internal::CaptureStderr();
    // Calls for both thread kinds, one of them repeated, must share a single printed line.
    cyc_threads_pin(0);
    cyc_threads_pin(1);
    cyc_threads_pin(0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The environment belongs to the whole process; left set, it would turn pinning off for later
    // tests.
    unsetenv("CYC_PIN");
    EXPECT_EQ("[cyc threads] CYC_PIN=0: threads not pinned\n", err);
    EXPECT_TRUE(cyc_threads_plan_state()->planned);
    EXPECT_FALSE(cyc_threads_plan_state()->ready);
}

TEST(ThreadPin, EmulationThreadPinsItselfOnce)
{
    cpu_set_t real;
    CPU_ZERO(&real);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof real, &real));
    // The tree is fake but the pinning is real, so the CPUs the plan names must be open to this
    // process.
    if (!CPU_ISSET(0, &real) || !CPU_ISSET(1, &real) || !CPU_ISSET(2, &real))
        GTEST_SKIP() << "CPUs 0-2 are not all available here";
    FakeTopology topo({{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}});
    testing::internal::CaptureStderr();
    std::string seen;
    // Affinity belongs to a thread, and 0 means the calling one, so the pin and the reading of it
    // both happen inside this thread. The join makes seen ready to read.
    std::thread emu([&] {
        cyc_threads_pin(1);
        cpu_set_t now;
        CPU_ZERO(&now);
        sched_getaffinity(0, sizeof now, &now);
        seen = list(now);
    });
    emu.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("1", seen);
    EXPECT_EQ("[cyc threads] emulation on CPU 1, main on CPUs 0,2 (same L3, 3 cores; CYC_PIN=0 turns this off)\n", err);
    // The test's own thread keeps its CPUs.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    // Pinning the emulation thread must leave the affinity of the thread that started it as it
    // was.
    EXPECT_TRUE(CPU_EQUAL(&mine, &real));
}
