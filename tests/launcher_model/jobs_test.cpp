// Background jobs through a host record with a build block and fake
// callbacks. Threaded tests hold the fake inside the host call with a latch,
// so every state (queued, running, done, taken) is looked at on purpose;
// the tables of texts run the worker inline through the thread-start seam.
// Every test leaves no worker behind.
#include "launcher_model.h"

#include "cyc_mods.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The model comes from calloc in Jobs::model(), so it must go back through free, not through
// unique_ptr's default delete.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// A one-way gate between the test and the worker. Once open it stays open, so a wait that comes
// after open() returns at once. There is no way to close it; a new test needs new latches.
struct Latch {
    std::mutex mu;
    std::condition_variable cv;
    bool is_open = false;
    void open()
    {
        std::lock_guard<std::mutex> lock(mu);
        is_open = true;
        cv.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mu);
        // The predicate covers both a spurious wakeup and a latch opened before the wait began.
        // After 10 seconds the result is false, so a stuck worker fails the test instead of
        // hanging it.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return is_open; });
    }
};

// What the fake host answers and what it was asked. Written by the worker,
// read by the test after the poll saw `done` (or after `entered`).
struct Fake {
    // The host's return value: 1 reports success, 0 failure.
    int answer = 1;
    std::string output;
    std::string message;
    // When set, answer() opens `entered` and then blocks on `go`, which freezes the job in its
    // running state until the test releases it.
    bool hold = false;
    // Null means that the fake makes no progress call.
    const char *progress_text = nullptr;
    float progress_fraction = 0.0f;
    std::unique_ptr<Latch> entered = std::make_unique<Latch>();
    std::unique_ptr<Latch> go = std::make_unique<Latch>();
    std::vector<std::string> inputs;
    std::vector<int> kinds;
    // The record last handed to a build, BIOS or toolchain callback. Tests call
    // launcher_job_progress on it and read its output_path. fake_import receives no record and
    // leaves this alone.
    LauncherJob *job = nullptr;
    // The mode passed to fake_toolchain; -1 shows that it was not called.
    int argument = -1;
    std::string archive;
    std::string keys[3], resource;
    void *user = nullptr;
};
// The build, BIOS and toolchain callbacks get no user pointer, so their answers and records live
// in this global. SetUp rebuilds it for each test.
Fake fake;

// Shared body of the fakes that receive a job record. It first notes the call, then reports
// progress, then signals `entered`, waits if held, and last fills the output and message.
int answer(LauncherJob *job, const char *input, char *output, int32_t output_size, char *message, int32_t message_size)
{
    fake.inputs.push_back(input ? input : "(null)");
    fake.kinds.push_back(job->kind);
    fake.job = job;
    if (fake.progress_text)
        launcher_job_progress(job, fake.progress_text, fake.progress_fraction);
    // The notes and the progress call come before this signal, so a test that has waited on
    // `entered` can read them and finds the progress with its next poll.
    fake.entered->open();
    if (fake.hold)
        fake.go->wait();
    // BIOS and toolchain jobs pass no output buffer.
    if (output)
        snprintf(output, output_size, "%s", fake.output.c_str());
    // snprintf cuts the text to the buffer and terminates it. An empty message leaves the choice
    // of error text to the launcher's defaults.
    snprintf(message, message_size, "%s", fake.message.c_str());
    return fake.answer;
}

// One function serves disc_prepare, rebuild, pgo_optimize and fmv_timing. The tests tell them
// apart by the kind that answer() copies from the record.
int fake_build(const char *input, char *output, int32_t output_size, char *message, int32_t message_size,
               LauncherJobProgressFn progress, LauncherJob *job)
{
    EXPECT_EQ(progress, launcher_job_progress);
    return answer(job, input, output, output_size, message, message_size);
}

int fake_bios(const char *input, char *message, int32_t message_size, LauncherJobProgressFn, LauncherJob *job)
{
    return answer(job, input, nullptr, 0, message, message_size);
}

// A toolchain job has no input file, so an empty input is noted. A null archive is stored as
// "(null)", which the rows of the Toolchain test compare with.
int fake_toolchain(int32_t mode, const char *archive, char *message, int32_t message_size, LauncherJobProgressFn,
                   LauncherJob *job)
{
    fake.argument = mode;
    fake.archive = archive ? archive : "(null)";
    return answer(job, "", nullptr, 0, message, message_size);
}

// The provider's slot sees no job record: the fake notes the call as kind
// 6, with the resource file as its input.
int fake_import(void *user, const char *k1, const char *k2, const char *k3, const char *resource)
{
    // Keys and resource are kept as strings, so the test can compare them after the call has
    // returned.
    fake.user = user;
    fake.keys[0] = k1;
    fake.keys[1] = k2;
    fake.keys[2] = k3;
    fake.resource = resource;
    fake.inputs.push_back(resource);
    fake.kinds.push_back(LAUNCHER_JOB_CONTENT_IMPORT);
    return fake.answer;
}

// The pointer leads into fake.message and is good only until that string is changed or the fake is
// rebuilt.
const char *fake_last_error(void *)
{
    return fake.message.c_str();
}

// A toolchain probe that reports the tools as present.
int probe_yes()
{
    return 1;
}

// Runs the whole job on the caller's thread before it returns. The start call then comes back with
// the host already finished, yet the model stays busy until a poll takes the result. A held fake
// would block the test itself here.
int inline_start(LauncherJob *job)
{
    launcher_job_worker(job);
    return 1;
}

// Returning 0 tells the launcher that no thread was created.
int failing_start(LauncherJob *)
{
    return 0;
}

// Only the address matters: ContentImport checks that it arrives in fake_import as the user
// pointer.
int provider_tag;
VantryLauncherCModProvider import_provider()
{
    VantryLauncherCModProvider p{};
    p.user_data = &provider_tag;
    p.import_content = fake_import;
    p.last_error = fake_last_error;
    return p;
}
VantryLauncherCModProvider provider = import_provider();

// Gives each test a private directory tree, a fresh fake and a host record with every build
// callback filled in. A test adjusts `host` first and calls model() afterwards, because the model
// is initialised from the record at that moment.
class Jobs : public ::testing::Test
{
protected:
    fs::path root, old_cwd;
    std::string rom, bios_a, bios_b;
    LauncherHostConfig host{};

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the template must be a writable
        // array.
        char tmpl[] = "/tmp/launcher_jobs_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        fs::create_directories(root / "work");
        fs::create_directories(root / "prog");
        // The working directory and APPIMAGE belong to the whole process. Both point into the
        // temporary tree for the length of the test, and TearDown has to undo them.
        old_cwd = fs::current_path();
        fs::current_path(root / "work");
        setenv("APPIMAGE", (root / "prog" / "Game.AppImage").c_str(), 1);
        rom = make_file("game.bin");
        bios_a = make_file("bios_a.bin");
        bios_b = make_file("bios_b.bin");
        // Destroying and rebuilding in place resets every field and gives new, closed latches,
        // while the global keeps its address. No worker may be running at this point; the previous
        // TearDown waited for that.
        fake.~Fake();
        new (&fake) Fake();
        // By default the fake build names a file that exists. An empty output path counts as a
        // failed build even when the answer is 1.
        fake.output = make_file("built.bin");

        host.title = "Test Game";
        host.build_enabled = 1;
        host.disc_prepare = fake_build;
        host.rebuild = fake_build;
        host.pgo_optimize = fake_build;
        host.fmv_timing = fake_build;
        host.bios_prepare = fake_bios;
        host.toolchain_ensure = fake_toolchain;
        host.mod_provider = &provider;
    }
    void TearDown() override
    {
        // A failing test may leave its worker waiting.
        fake.go->open();
        // Up to about 10 seconds in steps of 1 ms. The worker must have ended before the steps
        // below remove its files and before the next SetUp rebuilds the fake it uses.
        for (int i = 0; i < 10000 && launcher_job_worker_running(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(launcher_job_worker_running(), 0);
        // Null puts the real thread start back, so a seam set by one test does not leak into the
        // next.
        launcher_job_set_thread_start(nullptr);
        unsetenv("APPIMAGE");
        // Step out of the temporary tree before it is deleted.
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    // Writes a file whose content is its own name, so files with different names also differ in
    // content.
    std::string make_file(const char *name)
    {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary) << name;
        return p.string();
    }
    // Each call builds a new model from the current `host`; an earlier model does not stand in for
    // it after the record changed. The wizard is closed so that a test which finds it open knows
    // that the flow under test opened it.
    ModelPtr model()
    {
        ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
        launcher_model_init(m.get(), nullptr, &host, rom.c_str());
        m->setup_wizard_open = 0;
        return m;
    }
    // Polls until the job is taken.
    static bool take(LauncherModel *m)
    {
        // Gives up after about 10 seconds and returns false. The sleep is skipped once the job is
        // taken.
        for (int i = 0; i < 10000 && m->job_busy; i++) {
            launcher_job_poll(m);
            if (m->job_busy)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !m->job_busy;
    }
};

TEST_F(Jobs, QueuedRunningDoneTaken)
{
    // The fake must be set up before the start, since the worker reads these fields as soon as it
    // runs.
    fake.hold = true;
    fake.progress_text = "Compiling";
    fake.progress_fraction = 0.25f;
    ModelPtr m = model();
    // A leftover error must be cleared by the next start.
    strcpy(m->job_error, "old error");
    launcher_job_start_rebuild(m.get());

    // Queued.
    EXPECT_EQ(m->job_busy, 1);
    EXPECT_STREQ(m->job_title, "");
    EXPECT_STREQ(m->toast, "Building game…");
    EXPECT_STREQ(m->job_error, "");
    // -1 stands until a fraction is reported; the poll that takes the job sets it back.
    EXPECT_EQ(m->job_progress, -1.0f);
    EXPECT_EQ(launcher_job_worker_running(), 1);

    // Running: the worker's own progress call, then the test's on the same
    // lock.
    ASSERT_TRUE(fake.entered->wait());
    // The model changes only through a poll: progress goes into the record, and the poll copies it
    // over to the toast and the fraction.
    launcher_job_poll(m.get());
    EXPECT_EQ(m->job_busy, 1);
    EXPECT_EQ(m->job_progress, 0.25f);
    EXPECT_STREQ(m->toast, "Compiling");
    launcher_job_progress(fake.job, "", 0.5f); // an empty text moves only the fraction
    launcher_job_poll(m.get());
    EXPECT_EQ(m->job_progress, 0.5f);
    EXPECT_STREQ(m->toast, "Compiling");
    launcher_job_progress(fake.job, "Linking", -1.0f); // -1 keeps job_progress
    launcher_job_poll(m.get());
    EXPECT_EQ(m->job_progress, 0.5f);
    EXPECT_STREQ(m->toast, "Linking");
    launcher_job_progress(nullptr, "ignored", 0.9f);

    // Any start while busy changes nothing.
    std::vector<uint8_t> before((uint8_t *)m.get(), (uint8_t *)m.get() + sizeof(LauncherModel));
    launcher_job_start_rebuild(m.get());
    launcher_job_start_disc_prepare(m.get(), rom.c_str());
    launcher_job_start_bios_prepare(m.get());
    launcher_job_start_toolchain(m.get());
    launcher_job_start_fmv_optimize(m.get());
    launcher_job_start_regenerate(m.get());
    launcher_content_import(m.get(), "pkg", "feat", "res", rom.c_str());
    launcher_flow_bios_prepare(m.get());
    launcher_flow_bios_switch_prepare(m.get());
    launcher_job_launch_pending(m.get());
    // Comparing the raw bytes catches a write to any field, error texts and prompt flags included,
    // without naming them.
    EXPECT_EQ(memcmp(before.data(), m.get(), sizeof(LauncherModel)), 0);

    // Done, then taken.
    fake.go->open();
    ASSERT_TRUE(take(m.get()));
    EXPECT_EQ(launcher_job_worker_running(), 0);
    // Still one call: the refused starts were dropped, not kept for later.
    EXPECT_EQ(fake.inputs.size(), 1u);
    EXPECT_EQ(fake.inputs[0], m->content_path);
    EXPECT_STREQ(m->built_game_path, fake.output.c_str());
    EXPECT_EQ(m->game_built, 1);
    EXPECT_STREQ(m->toast, "Build complete.");
    EXPECT_EQ(m->job_progress, -1.0f);
    // restart_after_build is 0 here, so a finished build asks for no action.
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
    launcher_job_poll(m.get()); // nothing left to take
    EXPECT_STREQ(m->toast, "Build complete.");
}

// The spinner moves with each poll of a busy model, whether or not the job in the record is its
// own. A poll by the wrong model must not take the result.
TEST_F(Jobs, SpinnerWrapsEvenForAnotherModelsJob)
{
    fake.hold = true;
    ModelPtr a = model();
    ModelPtr b = model();
    launcher_job_start_rebuild(a.get());
    ASSERT_TRUE(fake.entered->wait());
    fake.go->open();
    // Waits for the thread without polling `a`, so the job is done but not yet taken.
    for (int i = 0; i < 10000 && launcher_job_worker_running(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // b believes a job runs; the done job belongs to a and stays untaken.
    b->job_busy = 1;
    int polls = 0;
    float last = 0.0f;
    // The loop ends at the first poll that makes the spinner smaller, which is the wrap. The limit
    // of 100 stops it if no wrap comes.
    while (b->job_spinner >= last && polls < 100) {
        last = b->job_spinner;
        launcher_job_poll(b.get());
        polls++;
    }
    // The bounds fit a step of about 0.02: some 50 steps cover the range from 0 to 1, and float
    // rounding decides whether the wrap falls on poll 50 or 51.
    EXPECT_GE(polls, 50);
    EXPECT_LE(polls, 51);
    EXPECT_EQ(b->job_spinner, 0.0f);
    EXPECT_GT(last, 0.97f);
    EXPECT_EQ(b->job_busy, 1);
    EXPECT_STREQ(b->built_game_path, "");
    // The polls through `b` consumed nothing, so the owner still gets its result.
    ASSERT_TRUE(take(a.get()));
    EXPECT_STREQ(a->toast, "Build complete.");
}

// Each kind's texts, queued and taken, by success and failure.
TEST_F(Jobs, KindTexts)
{
    // With the inline start, one poll after each start is enough, and no test step depends on
    // timing.
    launcher_job_set_thread_start(inline_start);
    // A row starts one kind of job and lists its texts when queued, when it succeeds and when it
    // fails. The kind is a plain number, checked against what the host saw in the record.
    struct KindCase {
        const char *name;
        std::function<void(LauncherModel *)> start;
        int kind;
        const char *title, *toast;
        const char *done_toast, *failed; // failed: job_error, or mods_status for an import
    };
    const KindCase cases[] = {
        {"disc_prepare", [&](LauncherModel *m) { launcher_job_start_disc_prepare(m, rom.c_str()); }, 0, "",
         "Preparing disc image…", "Disc ready.", "Disc prepare failed."},
        {"rebuild", launcher_job_start_rebuild, 1, "", "Building game…", "Build complete.", "Rebuild failed."},
        {"toolchain",
         [](LauncherModel *m) {
             // The fixture's host does not offer a toolchain, so the row sets the model's fields
             // directly. Ready tools would end the start early without a job.
             m->toolchain_offered = 1;
             m->toolchain_ensure = fake_toolchain;
             m->toolchain_ready = 0;
             launcher_job_start_toolchain(m);
         },
         2, "Installing build tools…", "Downloading portable cmake/clang…",
         "Build tools ready — continue with BIOS and disc.", "Toolchain install failed."},
        {"fmv_optimize", launcher_job_start_fmv_optimize, 3, "Optimize FMV Playback",
         "Optimizing FMV (instrument → train → rebuild)…", "FMV optimize complete.", "FMV optimize failed."},
        {"fmv_timing", launcher_job_start_regenerate, 4, "Apply FMV Timing Opt", "Regenerating sources and rebuilding…",
         "FMV timing applied.", "FMV timing apply failed."},
        {"bios_prepare",
         [&](LauncherModel *m) {
             // Without a BIOS path the start does nothing.
             strcpy(m->settings.bios_path, bios_a.c_str());
             launcher_job_start_bios_prepare(m);
         },
         5, "Prepare this BIOS", "Compiling your BIOS for this build…", "BIOS ready.", "BIOS prepare failed."},
        {"content_import",
         [&](LauncherModel *m) {
             // An import is only queued by the first call; launch_pending is what starts it.
             launcher_content_import(m, "pkg", "feat", "res", rom.c_str());
             launcher_job_launch_pending(m);
         },
         6, "Importing game content", "Checking your files and preparing content...",
         "Content imported. Changes apply on PLAY.", "Content import failed; previous selection retained."},
    };
    for (const KindCase &c : cases) {
        // `ok` is both the host's answer and the choice of expected texts, so each kind runs
        // twice, each time on a new model.
        for (int ok = 0; ok < 2; ok++) {
            SCOPED_TRACE(std::string(c.name) + (ok ? " ok" : " failed"));
            fake.answer = ok;
            // Cleared so that the size check below counts this run alone.
            fake.kinds.clear();
            ModelPtr m = model();
            // Seen between queuing and the worker: the inline start has run
            // the host already, so the poll has not yet taken the result.
            c.start(m.get());
            ASSERT_EQ(m->job_busy, 1);
            EXPECT_STREQ(m->job_title, c.title);
            EXPECT_STREQ(m->toast, c.toast);
            ASSERT_EQ(fake.kinds.size(), 1u);
            EXPECT_EQ(fake.kinds[0], c.kind);
            launcher_job_poll(m.get());
            EXPECT_EQ(m->job_busy, 0);
            // An import reports success and failure through mods_status and leaves the toast
            // empty. The other kinds use the toast for success, and on failure clear it and fill
            // job_error.
            if (c.kind == LAUNCHER_JOB_CONTENT_IMPORT) {
                EXPECT_STREQ(m->mods_status, ok ? c.done_toast : c.failed);
                EXPECT_STREQ(m->toast, "");
            } else {
                EXPECT_STREQ(m->toast, ok ? c.done_toast : "");
                EXPECT_STREQ(m->job_error, ok ? "" : c.failed);
            }
            // The BIOS callback has no output buffer, so this "ok" is put in the record by the
            // worker, and only after success.
            if (c.kind == LAUNCHER_JOB_BIOS_PREPARE) {
                EXPECT_STREQ(fake.job->output_path, ok ? "ok" : "");
            }
        }
    }

    // The host's message and text overrides win over the defaults.
    fake.answer = 0;
    // A message from the host replaces the kind's own failure text.
    fake.message = "disk full";
    ModelPtr m = model();
    launcher_job_start_rebuild(m.get());
    launcher_job_poll(m.get());
    EXPECT_STREQ(m->job_error, "disk full");
    fake.answer = 1;
    host.build_status_text = "Compiling the game";
    host.build_complete_text = "All built";
    // The new texts need a new model, because `host` changed after the last one was made.
    m = model();
    launcher_job_start_rebuild(m.get());
    EXPECT_STREQ(m->toast, "Compiling the game");
    launcher_job_poll(m.get());
    EXPECT_STREQ(m->toast, "All built");

    // A build that answers success without an output path failed.
    fake.output = "";
    // The answer is still 1 here and the message is still "disk full", so that message is shown
    // rather than the default failure text.
    m = model();
    launcher_job_start_rebuild(m.get());
    launcher_job_poll(m.get());
    EXPECT_STREQ(m->job_error, "disk full");
    EXPECT_EQ(m->game_built, 0);
}

// With restart_after_build set, each of the three build jobs ends in a different toast and in a
// restart action when its result is taken.
TEST_F(Jobs, RestartAfterBuild)
{
    launcher_job_set_thread_start(inline_start);
    host.restart_after_build = 1;
    const struct {
        void (*start)(LauncherModel *);
        const char *toast;
    } cases[] = {
        {launcher_job_start_rebuild, "Build complete — restarting…"},
        {launcher_job_start_fmv_optimize, "FMV optimize complete — restarting…"},
        {launcher_job_start_regenerate, "FMV timing applied — restarting…"},
    };
    for (const auto &c : cases) {
        ModelPtr m = model();
        c.start(m.get());
        launcher_job_poll(m.get());
        EXPECT_STREQ(m->toast, c.toast);
        EXPECT_EQ(m->action, LAUNCHER_ACTION_RESTART);
    }
}

TEST_F(Jobs, RefusalsBeforeQueuing)
{
    ModelPtr m = model();
    // An empty game path makes the three builds refuse, each with its own wording.
    m->content_path[0] = 0;
    launcher_job_start_rebuild(m.get());
    EXPECT_STREQ(m->job_error, "Select a ROM before rebuilding.");
    // The prompt is open when the start is refused, and the refusal must still close it.
    m->fmv_optimize_prompt = 1;
    launcher_job_start_fmv_optimize(m.get());
    EXPECT_STREQ(m->job_error, "Select a disc image before optimizing FMV.");
    EXPECT_EQ(m->fmv_optimize_prompt, 0);
    m->fmv_timing_prompt = 1;
    launcher_job_start_regenerate(m.get());
    EXPECT_STREQ(m->job_error, "Select a disc image before applying FMV timing.");
    EXPECT_EQ(m->fmv_timing_prompt, 0);
    m->settings.bios_path[0] = 0;
    launcher_job_start_bios_prepare(m.get()); // nothing without a BIOS path
    // An empty disc path is ignored without a message.
    launcher_job_start_disc_prepare(m.get(), "");
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_EQ(launcher_job_worker_running(), 0);
    EXPECT_TRUE(fake.kinds.empty());

    // The FMV prompts open only when their routine is given and no job runs.
    launcher_fmv_optimize_prompt_open(m.get());
    launcher_fmv_timing_prompt_open(m.get());
    EXPECT_EQ(m->fmv_optimize_prompt, 1);
    EXPECT_EQ(m->fmv_timing_prompt, 1);
    launcher_fmv_optimize_prompt_close(m.get());
    // The FMV timing prompt is closed through the rebuild prompt's close call.
    launcher_rebuild_prompt_close(m.get());
    EXPECT_EQ(m->fmv_optimize_prompt + m->fmv_timing_prompt, 0);
    // The missing routine blocks the optimize prompt, and the busy flag set next blocks the timing
    // prompt as well, whose routine is still there.
    m->pgo_optimize = nullptr;
    m->job_busy = 1;
    launcher_fmv_optimize_prompt_open(m.get());
    launcher_fmv_timing_prompt_open(m.get());
    EXPECT_EQ(m->fmv_optimize_prompt + m->fmv_timing_prompt, 0);
}

// A disc prepare that succeeds queues the rebuild on the prepared disc; the
// rebuild's failure undoes the BIOS switch and reopens the wizard.
TEST_F(Jobs, DiscPrepareChainsRebuild)
{
    launcher_job_set_thread_start(inline_start);
    // Makes a taken disc job start a rebuild by itself.
    host.rebuild_after_disc = 1;
    host.bios_required = 1;
    // With no BIOS routine, the switch goes straight to preparing the disc instead of queuing a
    // BIOS job first.
    host.bios_prepare = nullptr;
    const std::string prepared = make_file("prepared.bin");
    fake.output = prepared;
    ModelPtr m = model();
    strcpy(m->settings.bios_path, bios_a.c_str());
    strcpy(m->bios_pending_path, bios_b.c_str());
    m->setup_wizard_open = 1;
    // Marks the prepare as started from the wizard, which closes during the work and has to come
    // back if it fails.
    m->prepare_from_wizard = 1;
    fake.answer = 1;
    // The disc job runs to its end inside this call. The new BIOS is already in the settings, and
    // the old path is held back until the outcome is known.
    launcher_flow_bios_switch_prepare(m.get());
    EXPECT_STREQ(m->settings.bios_path, bios_b.c_str());
    EXPECT_EQ(m->bios_undo_pending, 1);
    EXPECT_EQ(m->setup_wizard_open, 0);
    ASSERT_EQ(fake.kinds.size(), 1u);
    EXPECT_EQ(fake.kinds[0], LAUNCHER_JOB_DISC_PREPARE);
    EXPECT_EQ(fake.inputs[0], m->content_path);

    // The disc job is taken; the rebuild is queued at once on the prepared
    // disc and has run inline. It fails.
    fake.answer = 0;
    // Set before the poll on purpose: that poll takes the disc result and runs the rebuild inline,
    // so the rebuild already sees the failing answer.
    fake.message = "";
    launcher_job_poll(m.get());
    ASSERT_EQ(fake.kinds.size(), 2u);
    EXPECT_EQ(fake.kinds[1], LAUNCHER_JOB_REBUILD);
    EXPECT_EQ(fake.inputs[1], m->content_path);
    EXPECT_EQ(fs::path(m->content_path).filename(), "prepared.bin");
    EXPECT_EQ(m->job_busy, 1);
    EXPECT_STREQ(m->toast, "Building game…");
    // A prepared disc does not confirm the new BIOS; the undo stays armed until the chained
    // rebuild has finished.
    EXPECT_EQ(m->bios_undo_pending, 1);

    // The second poll takes the failed rebuild. It restores the old BIOS, forgets the saved path
    // and reopens the wizard on page 1, the BIOS and disc page.
    launcher_job_poll(m.get());
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_STREQ(m->job_error, "Rebuild failed.");
    EXPECT_STREQ(m->settings.bios_path, bios_a.c_str());
    EXPECT_EQ(m->bios_undo_pending, 0);
    EXPECT_STREQ(m->bios_previous_path, "");
    EXPECT_EQ(m->setup_wizard_open, 1);
    EXPECT_EQ(m->setup_wizard_page, 1);
    EXPECT_EQ(m->prepare_from_wizard, 0);
}

// Here the host can prepare a BIOS, so the switch queues that job, and a single failure is enough
// to undo it.
TEST_F(Jobs, FailedBiosPrepareRestoresTheBios)
{
    launcher_job_set_thread_start(inline_start);
    host.bios_required = 1;
    ModelPtr m = model();
    strcpy(m->settings.bios_path, bios_a.c_str());
    strcpy(m->bios_pending_path, bios_b.c_str());
    m->bios_switch_prompt = 1;
    fake.answer = 0;
    launcher_flow_bios_switch_prepare(m.get());
    EXPECT_EQ(m->bios_switch_prompt, 0);
    ASSERT_EQ(fake.inputs.size(), 1u);
    // The host is given the new BIOS, not the one that was in use before.
    EXPECT_EQ(fake.inputs[0], bios_b);
    EXPECT_STREQ(m->job_title, "Prepare this BIOS");
    launcher_job_poll(m.get());
    EXPECT_STREQ(m->job_error, "BIOS prepare failed.");
    EXPECT_STREQ(m->settings.bios_path, bios_a.c_str());
    EXPECT_STREQ(m->bios_pending_path, "");
    EXPECT_EQ(m->bios_undo_pending, 0);
    EXPECT_STREQ(m->job_title, "");

    // Success keeps the new BIOS and says "ok" in the record.
    fake.answer = 1;
    // The failure cleared the pending path, so it must be set again for a second try.
    strcpy(m->bios_pending_path, bios_b.c_str());
    launcher_flow_bios_switch_prepare(m.get());
    launcher_job_poll(m.get());
    EXPECT_STREQ(fake.job->output_path, "ok");
    EXPECT_STREQ(m->settings.bios_path, bios_b.c_str());
    // Success ends the undo as well, so a later failure has no old path to go back to.
    EXPECT_EQ(m->bios_undo_pending, 0);
    EXPECT_STREQ(m->toast, "BIOS ready.");
}

TEST_F(Jobs, ContentImport)
{
    // The lengths sit on the limits: a key of 95 characters is accepted further down and one of 96
    // refused, which fits a 96-byte field with its terminator. A resource of 1024 characters is
    // refused too.
    const std::string key96(96, 'k'), key95(95, 'k'), long_path(1024, 'p');
    // A row holds the three keys and the resource of an import that must be refused before
    // anything is queued.
    struct Refusal {
        const char *name;
        const char *k1, *k2, *k3, *resource;
        const char *status;
    };
    const char *too_long = "The selected resource path is too long or invalid.";
    const Refusal cases[] = {
        {"key_96", "pkg", key96.c_str(), "res", rom.c_str(), too_long},
        {"null_key", "pkg", "feat", nullptr, rom.c_str(), too_long},
        {"null_resource", "pkg", "feat", "res", nullptr, too_long},
        {"empty_resource", "pkg", "feat", "res", "", too_long},
        {"resource_1024", "pkg", "feat", "res", long_path.c_str(), too_long},
    };
    for (const Refusal &c : cases) {
        ModelPtr m = model();
        launcher_content_import(m.get(), c.k1, c.k2, c.k3, c.resource);
        EXPECT_STREQ(m->mods_status, c.status) << c.name;
        EXPECT_EQ(m->job_busy, 0) << c.name;
    }
    ModelPtr m = model();
    m->content_path[0] = 0;
    launcher_content_import(m.get(), "pkg", "feat", "res", rom.c_str());
    EXPECT_STREQ(m->mods_status, "Select your game image before importing content.");
    // Without a provider the call returns silently. The game path is still empty here and yet no
    // message appears, so the provider is checked before the path.
    m->mod_provider = nullptr;
    m->mods_status[0] = 0;
    launcher_content_import(m.get(), "pkg", "feat", "res", rom.c_str());
    EXPECT_STREQ(m->mods_status, "");

    // Accepted: queued for the next frame and started by launch_pending.
    launcher_job_set_thread_start(inline_start);
    m = model();
    strcpy(m->built_game_path, fake.output.c_str());
    launcher_content_import(m.get(), key95.c_str(), "feat", "res", rom.c_str());
    EXPECT_EQ(m->job_busy, 1);
    // Even with the inline start the host has not been called; the model is only marked busy.
    EXPECT_TRUE(fake.kinds.empty());
    // Its busy flag is set by hand, so what keeps it from launching the job is that the pending
    // job belongs to another model.
    ModelPtr other = model();
    other->job_busy = 1;
    launcher_job_launch_pending(other.get()); // not its job
    EXPECT_TRUE(fake.kinds.empty());
    launcher_job_launch_pending(m.get());
    ASSERT_EQ(fake.kinds.size(), 1u);
    EXPECT_EQ(fake.keys[0], key95);
    EXPECT_EQ(fake.resource, rom);
    EXPECT_EQ(fake.user, &provider_tag);
    launcher_job_launch_pending(m.get()); // once only
    EXPECT_EQ(fake.kinds.size(), 1u);
    launcher_job_poll(m.get());
    EXPECT_STREQ(m->mods_status, "Content imported. Changes apply on PLAY.");

    // A refused import says why through the provider's last error.
    fake.answer = 0;
    // The import slot has no message buffer; the worker has to fetch this text through last_error.
    fake.message = "Not a valid archive.";
    launcher_content_import(m.get(), "pkg", "feat", "res", rom.c_str());
    launcher_job_launch_pending(m.get());
    launcher_job_poll(m.get());
    EXPECT_STREQ(m->mods_status, "Not a valid archive.");

    // A deferred start that cannot create its thread.
    launcher_job_set_thread_start(failing_start);
    // Queuing succeeds and marks the model busy; the failure comes only at launch. The busy flag
    // must then be taken back, and the text goes to both job_error and mods_status.
    launcher_content_import(m.get(), "pkg", "feat", "res", rom.c_str());
    launcher_job_launch_pending(m.get());
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_STREQ(m->toast, "");
    EXPECT_STREQ(m->job_error, "Failed to start prepare thread.");
    EXPECT_STREQ(m->mods_status, "Failed to start prepare thread.");
}

// A start without a thread must leave the model idle and the record free, or no later job could
// run.
TEST_F(Jobs, ThreadStartFailure)
{
    launcher_job_set_thread_start(failing_start);
    ModelPtr m = model();
    launcher_job_start_rebuild(m.get());
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_STREQ(m->toast, "");
    EXPECT_STREQ(m->job_error, "Failed to start prepare thread.");
    EXPECT_EQ(launcher_job_worker_running(), 0);
    // There is no result to take, so this poll must leave the error text standing.
    launcher_job_poll(m.get());
    EXPECT_STREQ(m->job_error, "Failed to start prepare thread.");

    // The next start overwrites the record and runs.
    launcher_job_set_thread_start(nullptr);
    // This job runs on a real thread, hence take() instead of a single poll.
    launcher_job_start_rebuild(m.get());
    EXPECT_EQ(m->job_busy, 1);
    ASSERT_TRUE(take(m.get()));
    EXPECT_STREQ(m->toast, "Build complete.");
}

// The model lives in run_window's frame: a worker that outlives it must
// touch only the job record, and no start may reuse the record meanwhile.
TEST_F(Jobs, ModelGoneWhileItsWorkerRuns)
{
    fake.hold = true;
    ModelPtr gone = model();
    launcher_job_start_rebuild(gone.get());
    // Once `entered` is open, the worker is inside the host call and stays there, so the model can
    // be overwritten at a known point.
    ASSERT_TRUE(fake.entered->wait());
    // Whatever the worker would find in the model is garbage now.
    memset(gone.get(), 0x5A, sizeof(LauncherModel));

    // A second model with no job of its own, while the record is still held by the first one's
    // worker.
    ModelPtr next = model();
    launcher_job_start_bios_prepare(next.get());
    launcher_job_start_rebuild(next.get());
    // Unlike a start on a busy model, which is ignored, this refusal is reported. The idle model
    // must not become busy, or it would wait for a job that is not its own.
    EXPECT_EQ(next->job_busy, 0);
    EXPECT_STREQ(next->job_error, "Wait for the current job to finish");
    launcher_content_import(next.get(), "pkg", "feat", "res", rom.c_str());
    EXPECT_EQ(next->job_busy, 0);
    EXPECT_STREQ(next->mods_status, "Wait for the current job to finish");
    EXPECT_EQ(fake.kinds.size(), 1u);

    fake.progress_text = nullptr;
    fake.go->open();
    // Polling is no use here, because the model that owns the job is gone; only the worker's own
    // state shows that it has ended.
    for (int i = 0; i < 10000 && launcher_job_worker_running(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(launcher_job_worker_running(), 0);
    const uint8_t *bytes = (const uint8_t *)gone.get();
    // Each byte that no longer holds the fill value counts, so a single write by the finishing
    // worker fails the test.
    size_t touched = 0;
    for (size_t i = 0; i < sizeof(LauncherModel); i++)
        touched += bytes[i] != 0x5A;
    EXPECT_EQ(touched, 0u);

    // The record is free again.
    fake.hold = false;
    launcher_job_start_rebuild(next.get());
    ASSERT_TRUE(take(next.get()));
    EXPECT_STREQ(next->toast, "Build complete.");
    // The held rebuild and this one; the refused starts never reached the host.
    EXPECT_EQ(fake.kinds.size(), 2u);
}

TEST_F(Jobs, Toolchain)
{
    launcher_job_set_thread_start(inline_start);
    host.toolchain_offered = 1;
    // `given` changes a fresh model before the start. The rest is what must be seen right after
    // it: toast, error, title, and the mode and archive that the host received.
    struct ToolCase {
        const char *name;
        std::function<void(LauncherModel *)> given;
        const char *toast, *error, *title;
        // As the rows show, 0 installs from a zip, 1 downloads an install and 2 downloads an
        // update.
        int argument; // -1: no job
        const char *archive;
    };
    const ToolCase cases[] = {
        {"not_offered", [](LauncherModel *m) { m->toolchain_offered = 0; }, "", "", "", -1, nullptr},
        {"ready", [](LauncherModel *m) { m->toolchain_ready = 1; }, "Using existing portable toolchain.", "", "", -1,
         nullptr},
        {"probe_finds_tools", [](LauncherModel *m) { m->toolchain_probe = probe_yes; },
         "Using existing portable toolchain.", "", "", -1, nullptr},
        {"no_ensure", [](LauncherModel *m) { m->toolchain_ensure = nullptr; }, "",
         "Toolchain install is not available in this build.", "", -1, nullptr},
        {"no_source", [](LauncherModel *m) { m->toolchain_download = 0; }, "",
         "Select a cmake-clang-v1 toolchain zip, or enable automatic download.", "", -1, nullptr},
        {"download_install", [](LauncherModel *) {}, "Downloading portable cmake/clang…", "", "Installing build tools…",
         1, "(null)"},
        {"archive",
         [](LauncherModel *m) {
             m->toolchain_download = 0;
             strcpy(m->toolchain_archive, "/dl/cmake-clang-v1.zip");
         },
         "Installing toolchain from zip…", "", "Installing build tools…", 0, "/dl/cmake-clang-v1.zip"},
        {"download_update",
         [](LauncherModel *m) {
             m->toolchain_ready = 1;
             m->toolchain_update_available = 1;
         },
         "Downloading toolchain update…", "", "Updating build tools…", 2, "(null)"},
        {"update_declined",
         [](LauncherModel *m) {
             m->toolchain_ready = 1;
             m->toolchain_update_available = 1;
             m->toolchain_update_declined = 1;
         },
         "Using existing portable toolchain.", "", "", -1, nullptr},
    };
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row; otherwise a row without a job would see the mode of the row before.
        fake.argument = -1;
        ModelPtr m = model();
        c.given(m.get());
        launcher_job_start_toolchain(m.get());
        EXPECT_STREQ(m->toast, c.toast);
        EXPECT_STREQ(m->job_error, c.error);
        EXPECT_STREQ(m->job_title, c.title);
        EXPECT_EQ(fake.argument, c.argument);
        // The recorded archive is not reset between rows, so it is compared only where a job is
        // expected.
        if (c.archive) {
            EXPECT_EQ(fake.archive, c.archive);
        }
        // Rows without a job have nothing to poll, and the checks below hold only after a finished
        // install.
        if (c.argument < 0) {
            EXPECT_EQ(m->job_busy, 0);
            continue;
        }
        launcher_job_poll(m.get());
        // A successful install counts as ready, clears both update flags and moves the wizard on
        // to the BIOS and disc page.
        EXPECT_EQ(m->toolchain_ready, 1);
        EXPECT_EQ(m->toolchain_update_available, 0);
        EXPECT_EQ(m->toolchain_update_declined, 0);
        EXPECT_EQ(m->setup_wizard_page, 1);
    }

    ModelPtr m = model();
    EXPECT_EQ(launcher_toolchain_ready(m.get()), 1); // automatic download chosen
    // With the download off and no tools present, nothing can supply them.
    m->toolchain_download = 0;
    EXPECT_EQ(launcher_toolchain_ready(m.get()), 0);
    m->toolchain_ready = 1;
    // An update that has been neither installed nor declined holds readiness back, although tools
    // are present.
    m->toolchain_update_available = 1;
    EXPECT_EQ(launcher_toolchain_ready(m.get()), 0);
    // Declining the update is what makes the existing tools count as ready again.
    launcher_toolchain_keep_current(m.get());
    EXPECT_EQ(m->toolchain_update_declined, 1);
    EXPECT_STREQ(m->toast, "Keeping current toolchain — continue with BIOS and disc.");
    EXPECT_EQ(launcher_toolchain_ready(m.get()), 1);
    // A null model counts as ready instead of being read.
    EXPECT_EQ(launcher_toolchain_ready(nullptr), 1);
}

// The flows' branches that queue nothing.
TEST_F(Jobs, PrepareFlowsWithoutAJob)
{
    host.bios_required = 1;
    // With both routines missing, the switch has neither a BIOS job nor a disc job to queue and
    // has to fall back to the wizard.
    host.bios_prepare = nullptr;
    host.disc_prepare = nullptr;
    ModelPtr m = model();
    strcpy(m->settings.bios_path, bios_a.c_str());
    strcpy(m->bios_pending_path, bios_b.c_str());
    launcher_flow_bios_switch_prepare(m.get());
    // No disc-prepare callback: the switch is undone and the wizard opens
    // on the BIOS and disc page.
    EXPECT_STREQ(m->settings.bios_path, bios_a.c_str());
    EXPECT_EQ(m->setup_wizard_open, 1);
    EXPECT_EQ(m->setup_wizard_page, 1);
    EXPECT_EQ(m->job_busy, 0);

    // Build tools offered but missing: the wizard opens on the tools page.
    host.disc_prepare = fake_build;
    // The tools are offered but not present, so the flow must stop at the tools page although a
    // disc routine is available again.
    host.toolchain_offered = 1;
    host.setup_mode = 1;
    m = model();
    m->bios_prompt_open = 1;
    launcher_flow_bios_prepare(m.get());
    // The BIOS prompt closes even though no job starts; the wizard takes its place.
    EXPECT_EQ(m->bios_prompt_open, 0);
    EXPECT_EQ(m->setup_wizard_open, 1);
    EXPECT_EQ(m->setup_wizard_page, 0);
    EXPECT_EQ(m->job_busy, 0);

    // Generate refuses unless a BIOS needs preparing.
    launcher_flow_generate(m.get());
    // Both flows and the generate call are covered here: the model is idle, and the host was not
    // called in the whole test.
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_TRUE(fake.kinds.empty());
}

// This program's host gives no build block and no mod provider: every
// start refuses or does nothing.
TEST_F(Jobs, NesHostStartsNothing)
{
    // Value initialisation leaves every callback null and every flag 0; only the two names are
    // filled in. The fixture's own host record is not used.
    LauncherHostConfig nes{};
    nes.title = "Skarrow 2";
    nes.platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    // A game path is given, so an empty path cannot be the reason for the refusals below.
    launcher_model_init(m.get(), nullptr, &nes, rom.c_str());
    launcher_job_start_disc_prepare(m.get(), rom.c_str());
    launcher_job_start_rebuild(m.get());
    launcher_job_start_toolchain(m.get());
    launcher_job_start_fmv_optimize(m.get());
    launcher_job_start_regenerate(m.get());
    launcher_job_start_bios_prepare(m.get());
    launcher_content_import(m.get(), "pkg", "feat", "res", rom.c_str());
    launcher_job_launch_pending(m.get());
    launcher_flow_generate(m.get());
    launcher_flow_bios_prepare(m.get());
    // One check covers all the calls above: none left the model busy, started a worker or reached
    // a fake.
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_EQ(launcher_job_worker_running(), 0);
    EXPECT_TRUE(fake.kinds.empty());
}

} // namespace
