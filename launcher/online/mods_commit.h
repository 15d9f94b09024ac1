// The mod commit job: the provider's commit run on a worker thread while
// the run loop shows the preparing modal, the idle prepare poll that asks
// the provider ahead of PLAY, and PLAY's commit road. One job per run of
// the loop; everything but the worker body runs on the UI thread.
//
// The worker writes ok and error, then sets done (release); the UI thread
// reads done (acquire) before it reads them and joins the worker before it
// arms the job again. progress and status go from the provider's progress
// calls to the modal under progress_lock; cancel goes the other way.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "cyc_mods.h"

struct LauncherModel;
struct LauncherTheme;

typedef int (*LauncherModCommitFn)(void *user, const char *game_path);
typedef int (*LauncherModCommitProgressFn)(void *user, const char *game_path, LauncherModProgress progress,
                                           void *context);
typedef const char *(*LauncherModLastErrorFn)(void *user);

enum { MOD_JOB_TEXT = 1024 };

class LauncherModCommitJob
{
  public:
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::mutex progress_lock;
    float progress = -1.0f; // -1: no fraction from the provider
    char status[MOD_JOB_TEXT] = {};
    bool running = false;
    bool start_pending = false;
    bool ok = false;
    LauncherModCommitFn commit = nullptr;
    LauncherModCommitProgressFn commit_with_progress = nullptr;
    LauncherModLastErrorFn last_error = nullptr;
    void *user_data = nullptr;
    std::string path;
    char error[MOD_JOB_TEXT] = {};
    VantryLauncherCModProvider *prepare_provider = nullptr;
    std::string prepare_path;
    uint64_t prepare_token = 0;
    bool prepare_requested = false;
    bool launch_after = false;
    bool prepare_failed = false;
    char prepare_error[MOD_JOB_TEXT] = {};
    bool close_when_done = false;

    LauncherModCommitJob() = default;
    LauncherModCommitJob(const LauncherModCommitJob &) = delete;
    LauncherModCommitJob &operator=(const LauncherModCommitJob &) = delete;
    // Asks a worker that can be told to stop to stop, then waits for it.
    ~LauncherModCommitJob();

    // Creates the worker; never while one is joinable. Throws what thread
    // creation throws.
    void start();
};

// The run loop publishes its job: launcher_mod_commit_job (launcher_shell.h).

// Arms the job (false when commit is null, the job is running, or the path
// cannot be stored: error says why). The run loop starts it after the frame.
bool arm_mod_commit(LauncherModCommitJob *job, LauncherModCommitFn commit, LauncherModLastErrorFn last_error,
                    void *user_data, const char *path, LauncherModCommitProgressFn commit_with_progress);
// The progress callback handed to commit_with_progress with the job as its
// context: 1 to go on, 0 to stop.
int mod_commit_progress(void *job, const char *status, float fraction);
// prepare_error = the text, or "The mod operation failed." for null or "".
void set_mod_error(LauncherModCommitJob *job, const char *text);
// Records a prepare request and clears prepare_failed; false (with
// prepare_error) when the path cannot be stored.
bool set_mod_prepare_request(LauncherModCommitJob *job, VantryLauncherCModProvider *provider, const char *path,
                             uint64_t token);
// The provider's prepare: 1 nothing to commit, 2 job armed, 3 failed
// (prepare_error says why).
int run_mod_prepare(LauncherModCommitJob *job, VantryLauncherCModProvider *provider, const char *path,
                    bool launch_after);
void mod_commit_job_destroy(LauncherModCommitJob *job);

// The run loop's steps.
// Idle poll after the frame (the loop checks page, popups and active items).
void launcher_mod_prepare_poll(LauncherModel *model, LauncherModCommitJob *job);
// Starts an armed job; a quit already requested makes it close when done.
// A failed thread start leaves a failure that the next turn collects.
void mod_commit_start_pending(LauncherModCommitJob *job, bool quit_requested);
// Result of a finished job, collected at the top of a turn.
enum ModCommitCollect {
    MOD_COMMIT_NOTHING, // not running, or still working
    MOD_COMMIT_STAY,    // collected; the launcher stays open
    MOD_COMMIT_CLOSE,   // closing was asked while it ran: quit, nothing reported
    MOD_COMMIT_PLAY,    // committed for PLAY: the action is 1
};
ModCommitCollect mod_commit_collect(LauncherModCommitJob *job, LauncherModel *model);
// A quit asked while the job runs: close when done, and cancel a commit
// that reports progress.
void mod_commit_request_close(LauncherModCommitJob *job);
// mod_status = prepare_error, else error; the launcher switches to Mods.
void mod_commit_report_failure(LauncherModCommitJob *job, LauncherModel *model);
// PLAY after the patched game is ready: the mods committed, or the job
// armed with launch-after, or a failure on the Mods page.
void launcher_mod_commit_play(LauncherModel *model, LauncherModCommitJob *job);
// The preparing modal, drawn in place of the frame while the job runs.
void draw_mod_commit_modal(LauncherModel *model, LauncherModCommitJob *job, const LauncherTheme &theme);

// Test seam: called by start() before the thread is created; a hook that
// throws stands for a thread that cannot be created. Null restores.
void mod_commit_set_start_hook(void (*hook)(LauncherModCommitJob *job));
