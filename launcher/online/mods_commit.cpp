// The mod commit job: arming, the worker, the provider's progress calls,
// the prepare steps and the idle poll, the collection of a finished job and
// PLAY's commit road.
#include "mods_commit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "launcher_pages.h"

// Runs the mod provider's commit as a job and turns its outcome into a launch, a close or a status
// text on the Mods page. PLAY or the idle poll arms a job, mod_commit_start_pending launches its
// worker, and mod_commit_collect joins that worker once done is set. running stays set from arming
// to collection and keeps a second commit off the job. cancel and done are atomics, progress_lock
// guards status and progress, and ok and error pass from the worker to the UI thread through done.
// PLAY commits directly on the calling thread when a game is running or preparing is off.
static const char TEXT_FAILED[] = "The mod operation failed.";
static const char TEXT_RAISED[] = "The mod operation raised an exception.";
static const char TEXT_PREPARE_RAISED[] = "The mod preparation callback raised an exception.";
static const char TEXT_CANCELED[] = "Preparation canceled.";

static void (*start_hook)(LauncherModCommitJob *job);

void mod_commit_set_start_hook(void (*hook)(LauncherModCommitJob *job))
{
    start_hook = hook;
}

// Copies a text into a job text, cut on a code point; null or "" gives the
// fallback.
static void job_text(char (&out)[MOD_JOB_TEXT], const char *text, const char *fallback)
{
    zel_utf8_copy(out, sizeof out, text && *text ? text : fallback);
}

// Worker thread entry. Nothing may escape it, since an exception leaving a std::thread function
// ends the process; last_error is called inside the try for the same reason.
static void worker_body(LauncherModCommitJob *job)
{
    bool ok = false;
    try {
        int r;
        // The progress variant wins when both slots are set. Plain commit gets no callback, so it
        // can neither report progress nor learn of a cancel.
        if (job->commit_with_progress)
            r = job->commit_with_progress(job->user_data, job->path.c_str(), mod_commit_progress, job);
        else
            r = job->commit(job->user_data, job->path.c_str());
        ok = r != 0;
        if (!ok)
            job_text(job->error, job->last_error ? job->last_error(job->user_data) : nullptr, TEXT_FAILED);
    } catch (const std::exception &e) {
        ok = false;
        job_text(job->error, e.what(), TEXT_FAILED);
    } catch (...) {
        ok = false;
        job_text(job->error, TEXT_RAISED, TEXT_RAISED);
    }
    job->ok = ok;
    // Must stay the last write: the release pairs with the acquire in mod_commit_collect, which
    // makes ok and error visible to the UI thread before it reads them.
    job->done.store(true, std::memory_order_release);
}

void LauncherModCommitJob::start()
{
    // The hook runs on the starting thread, before the worker exists. If it or the thread creation
    // throws, mod_commit_start_pending records the failure.
    if (start_hook)
        start_hook(this);
    worker = std::thread(worker_body, this);
}

// Blocks until the worker has ended. A second call is harmless because the thread is no longer
// joinable, so the destructor can repeat it.
void mod_commit_job_destroy(LauncherModCommitJob *job)
{
    if (!job)
        return;
    job->prepare_path.clear();
    if (job->commit_with_progress)
        job->cancel.store(true);
    if (job->worker.joinable())
        job->worker.join();
    // Cleared only after the join, because the running commit holds a pointer into this string.
    job->path.clear();
}

LauncherModCommitJob::~LauncherModCommitJob()
{
    mod_commit_job_destroy(this);
}

// Arming: the slots and the path stored, progress and texts emptied.
static bool arm(LauncherModCommitJob *job, LauncherModCommitFn commit, LauncherModLastErrorFn last_error,
                void *user_data, const char *path, LauncherModCommitProgressFn commit_with_progress)
{
    // The copy comes first because it can throw; a failure then leaves the job's slots and running
    // as they were.
    try {
        job->path = path ? path : "";
    } catch (const std::exception &e) {
        job_text(job->error, e.what(), TEXT_FAILED);
        return false;
    }
    job->last_error = last_error;
    job->user_data = user_data;
    job->commit = commit;
    job->commit_with_progress = commit_with_progress;
    job->cancel.store(false);
    {
        std::lock_guard<std::mutex> lock(job->progress_lock);
        job->status[0] = '\0';
        job->progress = -1.0f;
    }
    job->error[0] = '\0';
    job->ok = false;
    job->done.store(false, std::memory_order_release);
    job->running = true;
    // Arming starts no thread. running is already true here, so further requests are refused until
    // the job is collected.
    job->start_pending = true;
    return true;
}

bool arm_mod_commit(LauncherModCommitJob *job, LauncherModCommitFn commit, LauncherModLastErrorFn last_error,
                    void *user_data, const char *path, LauncherModCommitProgressFn commit_with_progress)
{
    if (!job || !commit || job->running)
        return false;
    return arm(job, commit, last_error, user_data, path, commit_with_progress);
}

// Called by the provider during the commit, on the worker. The answer 1 means go on and 0 asks the
// provider to stop.
int mod_commit_progress(void *context, const char *status, float fraction)
{
    LauncherModCommitJob *job = (LauncherModCommitJob *)context;
    if (!job || job->cancel.load())
        return 0;
    bool canceled;
    {
        std::lock_guard<std::mutex> lock(job->progress_lock);
        // 0.25 is stored as it is; 1.5 or NaN becomes -1, the value arming sets before the first
        // report.
        job->progress = fraction >= 0.0f && fraction <= 1.0f ? fraction : -1.0f; // NaN fails both
        zel_utf8_copy(job->status, sizeof job->status, status ? status : "");
        // Read again so that a cancel arriving since the first check is answered by this call, not
        // the next one.
        canceled = job->cancel.load();
    }
    return canceled ? 0 : 1;
}

void set_mod_error(LauncherModCommitJob *job, const char *text)
{
    if (job)
        job_text(job->prepare_error, text, TEXT_FAILED);
}

// Remembers which provider, path and state token were last tried, which the poll compares to
// decide whether to prepare again. It also clears prepare_failed, so a caller marking a failure
// must do that afterwards.
bool set_mod_prepare_request(LauncherModCommitJob *job, VantryLauncherCModProvider *provider, const char *path,
                             uint64_t token)
{
    try {
        job->prepare_path = path ? path : "";
    } catch (const std::exception &e) {
        set_mod_error(job, e.what());
        return false;
    }
    job->prepare_provider = provider;
    job->prepare_token = token;
    job->prepare_requested = true;
    job->prepare_failed = false;
    return true;
}

// Answers 1 when prepare returned 1 and no commit is needed, 2 when a commit was armed, and 3 on
// failure. A prepare result of -1, for example, takes last_error's text and answers 3. The caller
// must have checked that the prepare slot is set.
int run_mod_prepare(LauncherModCommitJob *job, VantryLauncherCModProvider *provider, const char *path,
                    bool launch_after)
{
    job->prepare_error[0] = '\0';
    int r;
    try {
        r = provider->prepare(provider->user_data, path);
    } catch (const std::exception &e) {
        set_mod_error(job, e.what());
        job->prepare_failed = true;
        return 3;
    } catch (...) {
        job_text(job->prepare_error, TEXT_PREPARE_RAISED, TEXT_PREPARE_RAISED);
        job->prepare_failed = true;
        return 3;
    }
    if (r == 1)
        return 1;
    if (r == 0) {
        // Carries PLAY's wish across the threaded commit to mod_commit_collect; the poll passes
        // false, so its commits never launch the game.
        job->launch_after = launch_after;
        if (!provider->commit || job->running)
            return 3;
        return arm(job, provider->commit, provider->last_error, provider->user_data, path,
                   provider->commit_with_progress)
                   ? 2
                   : 3;
    }
    job_text(job->prepare_error, provider->last_error ? provider->last_error(provider->user_data) : nullptr,
             TEXT_FAILED);
    return 3;
}

void mod_commit_report_failure(LauncherModCommitJob *job, LauncherModel *model)
{
    // prepare_error hides error, which is why run_mod_prepare empties it first: a later worker
    // failure then shows its own text.
    const char *why = job->prepare_error[0] ? job->prepare_error : job->error;
    zel_utf8_copy(model->mods_status, sizeof model->mods_status, why[0] ? why : TEXT_FAILED);
    launcher_page_set(model, LAUNCHER_PAGE_MODS);
}

// The provider's state token; a throw records a failed request for the
// provider and path (when record is set) and leaves false.
static bool read_token(LauncherModCommitJob *job, VantryLauncherCModProvider *provider, const char *path,
                       bool record, uint64_t *token)
{
    try {
        *token = provider->state_token(provider->user_data);
        return true;
    } catch (const std::exception &e) {
        set_mod_error(job, e.what());
    } catch (...) {
        job_text(job->prepare_error, TEXT_PREPARE_RAISED, TEXT_PREPARE_RAISED);
    }
    if (record) {
        // Keeps the text: recording the request may only fail on its own.
        char why[MOD_JOB_TEXT];
        memcpy(why, job->prepare_error, sizeof why);
        if (set_mod_prepare_request(job, provider, path, 0))
            memcpy(job->prepare_error, why, sizeof why);
    }
    // Set after the request is recorded, since recording clears the flag.
    job->prepare_failed = true;
    return false;
}

void launcher_mod_prepare_poll(LauncherModel *model, LauncherModCommitJob *job)
{
    if (!model || !job || job->running)
        return;
    VantryLauncherCModProvider *p = model->mod_provider;
    if (!p || !p->prepare_enabled || !p->commit || !p->prepare || !p->state_token || model->in_game)
        return;
    const char *path = launcher_game_path(model);
    if (!path || !*path)
        return;
    const bool same = job->prepare_requested && job->prepare_provider == p && job->prepare_path == path;
    // A failure sticks until the provider or path changes or PLAY clears it. Without this, each
    // poll would retry and pull the user back to the Mods page.
    if (job->prepare_failed && same)
        return;
    uint64_t token = 0;
    if (!read_token(job, p, path, true, &token)) {
        mod_commit_report_failure(job, model);
        return;
    }
    // With token 7 already tried, the poll stops here while the provider still answers 7; an
    // answer of 8 runs prepare again.
    if (same && job->prepare_token == token)
        return;
    if (!set_mod_prepare_request(job, p, path, token)) {
        mod_commit_report_failure(job, model);
        return;
    }
    switch (run_mod_prepare(job, p, path, false)) {
    case 1: model->mods_status[0] = '\0'; break;
    case 2: break; // started after this frame
    default: mod_commit_report_failure(job, model); break;
    }
}

void mod_commit_start_pending(LauncherModCommitJob *job, bool quit_requested)
{
    if (!job || !job->start_pending)
        return;
    job->start_pending = false;
    if (quit_requested)
        job->close_when_done = true;
    // A joinable worker here would end the process on assignment.
    if (job->worker.joinable())
        std::terminate();
    // A failed start sets done without a worker, while ok is still false from arming.
    // mod_commit_collect then handles it like any failed commit.
    try {
        job->start();
    } catch (const std::exception &e) {
        job_text(job->error, e.what(), TEXT_FAILED);
        job->done.store(true, std::memory_order_release);
    } catch (...) {
        job_text(job->error, TEXT_FAILED, TEXT_FAILED);
        job->done.store(true, std::memory_order_release);
    }
}

ModCommitCollect mod_commit_collect(LauncherModCommitJob *job, LauncherModel *model)
{
    if (!job || !job->running || !job->done.load(std::memory_order_acquire))
        return MOD_COMMIT_NOTHING;
    // done is set before the thread has fully ended, and a finished thread stays joinable until
    // joined. Skipping this would trip the terminate check at the next start.
    if (job->worker.joinable())
        job->worker.join();
    job->running = false;
    // Closing comes first, so a job finishing during a close neither switches pages nor launches,
    // whatever its result.
    if (job->close_when_done)
        return MOD_COMMIT_CLOSE;
    // Tested before ok, so a cancelled job never launches the game even if its commit completed.
    if (job->cancel.load()) {
        job_text(job->prepare_error, TEXT_CANCELED, TEXT_CANCELED);
        mod_commit_report_failure(job, model);
        return MOD_COMMIT_STAY;
    }
    if (!job->ok) {
        mod_commit_report_failure(job, model);
        return MOD_COMMIT_STAY;
    }
    model->mods_status[0] = '\0';
    if (job->launch_after) {
        model->action = LAUNCHER_ACTION_PLAY;
        return MOD_COMMIT_PLAY;
    }
    return MOD_COMMIT_STAY;
}

void mod_commit_request_close(LauncherModCommitJob *job)
{
    if (!job)
        return;
    // Does not wait: the close happens when mod_commit_collect answers MOD_COMMIT_CLOSE. A plain
    // commit runs to its end first.
    job->close_when_done = true;
    if (job->commit_with_progress)
        job->cancel.store(true);
}

static void play(LauncherModel *model)
{
    model->mods_status[0] = '\0';
    model->action = LAUNCHER_ACTION_PLAY;
}

void launcher_mod_commit_play(LauncherModel *model, LauncherModCommitJob *job)
{
    if (!model)
        return;
    if (!job) {
        if (launcher_mods_commit(model))
            model->action = LAUNCHER_ACTION_PLAY;
        return;
    }
    if (job->running)
        return;
    // Lets PLAY retry what the poll has given up on.
    job->prepare_failed = false;
    job->prepare_error[0] = '\0';
    VantryLauncherCModProvider *p = model->mod_provider;
    if (!p || !p->commit) {
        play(model);
        return;
    }
    const char *game = launcher_game_path(model);
    const char *path = game ? game : "";
    // This commit blocks the caller until the provider returns, and no job is armed.
    if (model->in_game || !p->prepare_enabled) {
        if (p->commit(p->user_data, path)) {
            play(model);
            return;
        }
        set_mod_error(job, p->last_error ? p->last_error(p->user_data) : nullptr);
        mod_commit_report_failure(job, model);
        return;
    }
    if (p->prepare && p->state_token) {
        uint64_t token = 0;
        // Passes false for record, so a throwing state_token leaves the remembered request
        // unchanged.
        if (!read_token(job, p, path, false, &token) || !set_mod_prepare_request(job, p, path, token)) {
            mod_commit_report_failure(job, model);
            return;
        }
        switch (run_mod_prepare(job, p, path, true)) {
        case 1: play(model); return;
        case 2: return; // the run loop starts it and plays when it succeeds
        default: mod_commit_report_failure(job, model); return;
        }
    }
    // Reached when preparing is enabled but the prepare or state_token slot is null: the commit is
    // armed without a prepare step, and collection launches on success.
    job->launch_after = true;
    if (!arm_mod_commit(job, p->commit, p->last_error, p->user_data, path, p->commit_with_progress))
        mod_commit_report_failure(job, model);
}
