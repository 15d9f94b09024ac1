// Background jobs: one record, one mutex, one detached worker at a time.
//
// The UI thread queues a job (filling the record, host callbacks included),
// the worker calls the host with nothing but the record, and the frame's
// poll copies progress and results into the model. The worker never reads
// the model, which may be gone while it runs; a new job is refused until the
// previous worker has finished with the record.
#include "launcher_model.h"

#include "cyc_mods.h"

#include <pthread.h>

#include <cstring>

// Reused for every job: fill_record zeroes it and launcher_job_poll takes the result out. Its
// model field is compared as an address to tell whose job it is, and goes back to null once the
// result is taken.
static LauncherJob job;
// Guards progress, status, changed, done, model and worker_running while a
// worker may run; output_path, message and result are read only after done.
static pthread_mutex_t launcher_job_mutex = PTHREAD_MUTEX_INITIALIZER;
// Set by start_worker before the thread exists and cleared by the worker as its last step, or by
// start_worker when no thread could be started. While it is true, fill_record must not touch the
// record.
static bool worker_running;

static const char TEXT_THREAD_FAILED[] = "Failed to start prepare thread.";
static const char TEXT_WAIT[] = "Wait for the current job to finish";

static void *thread_body(void *arg)
{
    launcher_job_worker((LauncherJob *)arg);
    return nullptr;
}

static int default_thread_start(LauncherJob *record)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 0;
    // Nobody joins the worker; its end is seen through the record alone. Being detached, it frees
    // its thread resources by itself.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, thread_body, record);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

static LauncherJobThreadStart thread_start = default_thread_start;

// Null brings back the pthread starter. A replacement must see to it that launcher_job_worker runs
// on the record when it returns nonzero, because that function is what sets done and clears
// worker_running. It may run the worker before returning, as the mutex is not held during the
// call.
void launcher_job_set_thread_start(LauncherJobThreadStart start)
{
    thread_start = start ? start : default_thread_start;
}

int launcher_job_worker_running(void)
{
    pthread_mutex_lock(&launcher_job_mutex);
    const int running = worker_running;
    pthread_mutex_unlock(&launcher_job_mutex);
    return running;
}

static bool given(const char *text)
{
    return text && text[0];
}

static const char *or_default(const char *text, const char *fallback)
{
    return given(text) ? text : fallback;
}

static void copy(char *buffer, size_t size, const char *text)
{
    launcher_text_copy(buffer, size, text ? text : "");
}

// ---------------------------------------------------------------------------
// Worker side

void launcher_job_progress(LauncherJob *record, const char *text, float fraction)
{
    // Handed to the host's callbacks as their progress function, with the record as its user
    // pointer, so it normally runs on the worker thread. An empty text keeps the previous status,
    // and a negative fraction leaves the model's bar where it was.
    if (!record)
        return;
    pthread_mutex_lock(&launcher_job_mutex);
    record->progress = fraction;
    if (given(text))
        copy(record->status, sizeof record->status, text);
    record->changed = 1;
    pthread_mutex_unlock(&launcher_job_mutex);
}

// Adapts the three build callbacks and the full disc callback, which share one signature, and
// reduces any nonzero answer to 1.
static int build_call(LauncherBuildFn fn, LauncherJob *r)
{
    return fn(r->input_path, r->output_path, sizeof r->output_path, r->message, sizeof r->message,
              launcher_job_progress, r)
               ? 1
               : 0;
}

// Runs the host call without holding the mutex, since the call may be long and reports progress
// through launcher_job_progress, which locks it. output_path, message and result are written
// unlocked, which works because the poll reads them only after seeing done.
int launcher_job_worker(LauncherJob *r)
{
    r->output_path[0] = 0;
    r->message[0] = 0;
    r->result = 0;
    const char *missing = nullptr;
    switch (r->kind) {
    case LAUNCHER_JOB_REBUILD:
        if (r->host.rebuild)
            r->result = build_call(r->host.rebuild, r);
        else
            missing = "No rebuild callback.";
        break;
    case LAUNCHER_JOB_TOOLCHAIN:
        // An empty archive path is passed as null, so the host can tell a download from an install
        // out of a zip.
        if (r->host.toolchain_ensure)
            r->result = r->host.toolchain_ensure(r->argument, r->archive_path[0] ? r->archive_path : nullptr,
                                                 r->message, sizeof r->message, launcher_job_progress, r)
                            ? 1
                            : 0;
        else
            missing = "No toolchain ensure callback.";
        break;
    case LAUNCHER_JOB_FMV_OPTIMIZE:
        if (r->host.pgo_optimize)
            r->result = build_call(r->host.pgo_optimize, r);
        else
            missing = "No PGO optimize callback.";
        break;
    case LAUNCHER_JOB_FMV_TIMING:
        if (r->host.fmv_timing)
            r->result = build_call(r->host.fmv_timing, r);
        else
            missing = "No FMV timing optimize callback.";
        break;
    case LAUNCHER_JOB_BIOS_PREPARE:
        if (r->host.bios_prepare) {
            r->result =
                r->host.bios_prepare(r->input_path, r->message, sizeof r->message, launcher_job_progress, r) ? 1 : 0;
            // This callback has no output buffer to fill, so a fixed word marks the success.
            if (r->result)
                copy(r->output_path, sizeof r->output_path, "ok");
        } else {
            missing = "No BIOS prepare callback.";
        }
        break;
    case LAUNCHER_JOB_CONTENT_IMPORT:
        // The provider's slot takes the three keys and the resource file; it
        // tells why it failed through last_error.
        if (r->host.import_content) {
            r->result = r->host.import_content(r->host.import_user, r->import_keys[0], r->import_keys[1],
                                               r->import_keys[2], r->resource_path);
            // The error text is fetched here on the worker, right after the failed call and
            // through the copied pointers, so that the poll finds it in message like that of any
            // other job.
            if (!r->result && r->host.import_error)
                copy(r->message, sizeof r->message, r->host.import_error(r->host.import_user));
        } else {
            missing = "Content import is not available.";
        }
        break;
    default: // disc prepare, and any unknown kind
        // The full callback is preferred. The simple one takes no progress function, so the bar
        // stays undetermined while it runs.
        if (r->host.disc_prepare)
            r->result = build_call(r->host.disc_prepare, r);
        else if (r->host.disc_prepare_simple)
            r->result = r->host.disc_prepare_simple(r->input_path, r->output_path, sizeof r->output_path, r->message,
                                                    sizeof r->message)
                            ? 1
                            : 0;
        else
            missing = "No prepare callback.";
        break;
    }
    if (missing)
        copy(r->message, sizeof r->message, missing);
    // Both flags change under one lock. The poll therefore cannot see done while a new job would
    // still be refused, which disc_done needs when it queues a rebuild straight from the poll.
    // Nothing may touch the record after this point.
    pthread_mutex_lock(&launcher_job_mutex);
    r->done = 1;
    worker_running = false;
    pthread_mutex_unlock(&launcher_job_mutex);
    return 0;
}

// ---------------------------------------------------------------------------
// Queuing

// Zeroes and fills the record for a model; the host's callbacks are copied
// so that the worker never reads the model. Refused while an earlier
// worker, of any model, still runs: it writes to the record until done.
static bool fill_record(LauncherModel *m, int kind, const char *input)
{
    // The check and the refill share one lock. The memset also clears done, changed and
    // launch_pending, so nothing left from the previous job can be taken for a result of this one.
    pthread_mutex_lock(&launcher_job_mutex);
    const bool running = worker_running;
    if (!running) {
        memset(&job, 0, sizeof job);
        job.model = m;
        // Negative means no progress is known yet.
        job.progress = -1.0f;
        job.kind = kind;
        copy(job.input_path, sizeof job.input_path, input);
        job.host.disc_prepare = m->disc_prepare;
        job.host.disc_prepare_simple = m->disc_prepare_simple;
        job.host.rebuild = m->rebuild;
        job.host.pgo_optimize = m->pgo_optimize;
        job.host.fmv_timing = m->fmv_timing;
        job.host.bios_prepare = m->bios_prepare;
        job.host.toolchain_ensure = m->toolchain_ensure;
        if (m->mod_provider) {
            job.host.import_content = m->mod_provider->import_content;
            job.host.import_error = m->mod_provider->last_error;
            job.host.import_user = m->mod_provider->user_data;
        }
    }
    pthread_mutex_unlock(&launcher_job_mutex);
    return !running;
}

static bool start_worker()
{
    pthread_mutex_lock(&launcher_job_mutex);
    // Raised before the thread starts. A quick worker may finish before thread_start returns, and
    // setting the flag afterwards would then leave it true for good and block every later job.
    worker_running = true;
    pthread_mutex_unlock(&launcher_job_mutex);
    if (thread_start(&job))
        return true;
    // No worker exists to clear the flag after a failed start, so it is taken back here.
    pthread_mutex_lock(&launcher_job_mutex);
    worker_running = false;
    pthread_mutex_unlock(&launcher_job_mutex);
    return false;
}

static void mark_busy(LauncherModel *m, const char *title, const char *toast)
{
    // From here on job_busy makes the start functions return early and lets launcher_job_poll do
    // its work. Any old error is dropped so that it is not shown beside the new job.
    m->job_busy = 1;
    m->job_spinner = 0.0f;
    m->job_progress = -1.0f;
    m->job_error[0] = 0;
    copy(m->job_title, sizeof m->job_title, title);
    copy(m->toast, sizeof m->toast, toast);
}

static void launch(LauncherModel *m)
{
    if (start_worker())
        return;
    // Undoes what matters from mark_busy. With job_busy at 0 the poll skips this model, so the
    // record that was filled but not started yields no result.
    m->job_busy = 0;
    m->toast[0] = 0;
    copy(m->job_error, sizeof m->job_error, TEXT_THREAD_FAILED);
}

// The common tail of every immediate start, once fill_record agreed.
static void begin(LauncherModel *m, const char *title, const char *toast)
{
    mark_busy(m, title, toast);
    launch(m);
}

// When the record is still in use, for instance by a worker that a closed model left behind, the
// model does not become busy and just gets the waiting message.
static void queue(LauncherModel *m, int kind, const char *input, const char *title, const char *toast)
{
    if (fill_record(m, kind, input))
        begin(m, title, toast);
    else
        copy(m->job_error, sizeof m->job_error, TEXT_WAIT);
}

void launcher_job_start_disc_prepare(LauncherModel *m, const char *path)
{
    if (!m || m->job_busy || !(m->disc_prepare || m->disc_prepare_simple) || !given(path))
        return;
    // The path is copied first so that it stays steady while the inspection and the saving below
    // work on the model, even if the caller passed a pointer into it.
    char input[512];
    copy(input, sizeof input, path);
    // Inspection is skipped when this very path is already the chosen content.
    if (!m->content_path[0] || strcmp(m->content_path, input) != 0)
        launcher_content_inspect(m, input);
    launcher_paths_persist(m);
    queue(m, LAUNCHER_JOB_DISC_PREPARE, input, "", or_default(m->disc_prepare_status, "Preparing disc image…"));
}

static void queue_rebuild(LauncherModel *m)
{
    queue(m, LAUNCHER_JOB_REBUILD, m->content_path, "", or_default(m->build_status_text, "Building game…"));
}

void launcher_job_start_rebuild(LauncherModel *m)
{
    // A missing callback or a running job returns silently, while a missing ROM sets an error the
    // user can see. The two FMV starts below follow the same pattern.
    if (!m || m->job_busy || !m->rebuild)
        return;
    if (!m->content_path[0]) {
        copy(m->job_error, sizeof m->job_error, "Select a ROM before rebuilding.");
        return;
    }
    queue_rebuild(m);
}

void launcher_job_start_fmv_optimize(LauncherModel *m)
{
    if (!m || m->job_busy || !m->pgo_optimize)
        return;
    // The prompt is closed before the path check, so the error is not hidden behind it.
    m->fmv_optimize_prompt = 0;
    if (!m->content_path[0]) {
        copy(m->job_error, sizeof m->job_error, "Select a disc image before optimizing FMV.");
        return;
    }
    queue(m, LAUNCHER_JOB_FMV_OPTIMIZE, m->content_path, "Optimize FMV Playback",
          or_default(m->fmv_optimize_status, "Optimizing FMV (instrument → train → rebuild)…"));
}

void launcher_job_start_regenerate(LauncherModel *m)
{
    if (!m || m->job_busy || !m->fmv_timing)
        return;
    m->fmv_timing_prompt = 0;
    if (!m->content_path[0]) {
        copy(m->job_error, sizeof m->job_error, "Select a disc image before applying FMV timing.");
        return;
    }
    queue(m, LAUNCHER_JOB_FMV_TIMING, m->content_path, "Apply FMV Timing Opt",
          or_default(m->fmv_timing_status, "Regenerating sources and rebuilding…"));
}

void launcher_job_start_bios_prepare(LauncherModel *m)
{
    if (!m || m->job_busy || !m->bios_prepare || !m->settings.bios_path[0])
        return;
    queue(m, LAUNCHER_JOB_BIOS_PREPARE, m->settings.bios_path, or_default(m->bios_prompt_title, "Prepare this BIOS"),
          or_default(m->bios_prepare_status, "Compiling your BIOS for this build…"));
}

static bool update_pending(const LauncherModel *m)
{
    // An update the user declined no longer counts as pending, though toolchain_update_available
    // stays set.
    return m->toolchain_update_available && !m->toolchain_update_declined;
}

static void toolchain_existing(LauncherModel *m)
{
    copy(m->toast, sizeof m->toast, "Using existing portable toolchain.");
    m->job_error[0] = 0;
    m->setup_wizard_page = 1;
}

// Settles the cases that need no job first: no toolchain step at all, or one already in place with
// no update waiting. Both move the wizard on to page 1. Only after that does it choose between
// download and zip.
void launcher_job_start_toolchain(LauncherModel *m)
{
    if (!m || m->job_busy)
        return;
    if (!m->toolchain_offered) {
        m->toolchain_ready = 1;
        m->setup_wizard_page = 1;
        return;
    }
    const bool update = update_pending(m);
    if (!update && m->toolchain_ready) {
        toolchain_existing(m);
        return;
    }
    // The host is asked only when the model does not yet know of a toolchain. One found this way
    // ends the matter unless an update is pending; in that case the install goes on.
    if (!m->toolchain_ready && m->toolchain_probe && m->toolchain_probe()) {
        m->toolchain_ready = 1;
        if (!update) {
            toolchain_existing(m);
            return;
        }
    }
    if (!m->toolchain_ensure) {
        copy(m->job_error, sizeof m->job_error, "Toolchain install is not available in this build.");
        return;
    }
    int argument = 0;
    const char *archive = nullptr;
    const char *toast;
    if (m->toolchain_download) {
        // The host receives 1 for a first download and 2 for an update. With a local zip the
        // argument stays 0 and the archive path says what to do.
        argument = update ? 2 : 1;
        toast = update ? "Downloading toolchain update…" : "Downloading portable cmake/clang…";
    } else if (m->toolchain_archive[0]) {
        archive = m->toolchain_archive;
        toast = "Installing toolchain from zip…";
    } else if (update && m->toolchain_ready) {
        toast = "Downloading toolchain update…";
    } else {
        copy(m->job_error, sizeof m->job_error, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    if (!fill_record(m, LAUNCHER_JOB_TOOLCHAIN, "")) {
        copy(m->job_error, sizeof m->job_error, TEXT_WAIT);
        return;
    }
    // Written without the lock, which is possible because fill_record has just confirmed that no
    // worker runs and begin has not started one yet.
    job.argument = argument;
    copy(job.archive_path, sizeof job.archive_path, archive);
    begin(m, update ? "Updating build tools…" : "Installing build tools…", toast);
}

void launcher_toolchain_keep_current(LauncherModel *m)
{
    if (!m || !m->toolchain_offered || !m->toolchain_ready || !m->toolchain_update_available)
        return;
    m->toolchain_update_declined = 1;
    m->setup_wizard_page = 1;
    m->job_error[0] = 0;
    copy(m->toast, sizeof m->toast, "Keeping current toolchain — continue with BIOS and disc.");
}

// Answers whether the toolchain step can go ahead, not just whether tools are installed: an
// enabled download or a chosen zip also gives 1. A running job gives 0, except where no toolchain
// is offered or the model is null.
int launcher_toolchain_ready(const LauncherModel *m)
{
    if (!m || !m->toolchain_offered)
        return 1;
    if (m->job_busy)
        return 0;
    if (m->toolchain_ready && !update_pending(m))
        return 1;
    return m->toolchain_download || m->toolchain_archive[0];
}

void launcher_fmv_optimize_prompt_open(LauncherModel *m)
{
    if (m && !m->job_busy && m->pgo_optimize)
        m->fmv_optimize_prompt = 1;
}

void launcher_fmv_optimize_prompt_close(LauncherModel *m)
{
    if (m)
        m->fmv_optimize_prompt = 0;
}

void launcher_fmv_timing_prompt_open(LauncherModel *m)
{
    if (m && !m->job_busy && m->fmv_timing)
        m->fmv_timing_prompt = 1;
}

void launcher_rebuild_prompt_close(LauncherModel *m)
{
    if (m)
        m->fmv_timing_prompt = 0;
}

static bool key_fits(const char *key)
{
    // An empty key passes and null does not. The strict comparison keeps a byte for the
    // terminator, so a key is refused here before it could be cut short.
    return key && strlen(key) < sizeof job.import_keys[0];
}

void launcher_content_import(LauncherModel *m, const char *key1, const char *key2, const char *key3,
                             const char *resource_path)
{
    if (!m || m->job_busy || !m->mod_provider || !m->mod_provider->import_content)
        return;
    // A built game takes precedence over the chosen image.
    const char *content = m->built_game_path[0] ? m->built_game_path : m->content_path;
    if (!content[0]) {
        copy(m->mods_status, sizeof m->mods_status, "Select your game image before importing content.");
        return;
    }
    // The limits match the record's buffers. strnlen stops at 512 bytes, so a path of 511
    // characters passes and one of 512 is refused.
    if (!key_fits(key1) || !key_fits(key2) || !key_fits(key3) || !given(resource_path) ||
        strlen(resource_path) >= sizeof job.resource_path || strnlen(content, 512) >= 512) {
        copy(m->mods_status, sizeof m->mods_status, "The selected resource path is too long or invalid.");
        return;
    }
    if (!fill_record(m, LAUNCHER_JOB_CONTENT_IMPORT, content)) {
        copy(m->mods_status, sizeof m->mods_status, TEXT_WAIT);
        return;
    }
    copy(job.resource_path, sizeof job.resource_path, resource_path);
    copy(job.import_keys[0], sizeof job.import_keys[0], key1);
    copy(job.import_keys[1], sizeof job.import_keys[1], key2);
    copy(job.import_keys[2], sizeof job.import_keys[2], key3);
    // The worker is not started here. The model shows as busy at once, and the import waits in the
    // record until launcher_job_launch_pending is called.
    job.launch_pending = 1;
    mark_busy(m, "Importing game content", "Checking your files and preparing content...");
}

void launcher_job_launch_pending(LauncherModel *m)
{
    if (!m || !m->job_busy)
        return;
    // The flag is tested and taken under the lock, so repeated calls start the import once. The
    // lock must be released before launch, because start_worker takes the same mutex, which is not
    // recursive.
    pthread_mutex_lock(&launcher_job_mutex);
    const bool mine = job.model == m && job.launch_pending && !worker_running;
    if (mine)
        job.launch_pending = 0;
    pthread_mutex_unlock(&launcher_job_mutex);
    if (!mine)
        return;
    launch(m);
    // launch clears job_busy only when the thread failed to start. The error is then copied to the
    // status line that imports report through.
    if (!m->job_busy)
        copy(m->mods_status, sizeof m->mods_status, m->job_error);
}

// ---------------------------------------------------------------------------
// Results

static void bios_switch_commit(LauncherModel *m)
{
    // A switch is pending from launcher_flow_bios_switch_prepare until a result either commits or
    // undoes it. Both functions do nothing otherwise, so result handlers may call them for any
    // job.
    if (!m->bios_undo_pending)
        return;
    m->bios_pending_path[0] = 0;
    m->bios_undo_pending = 0;
    m->bios_previous_path[0] = 0;
    launcher_paths_persist(m);
}

static void bios_switch_undo(LauncherModel *m)
{
    if (!m->bios_undo_pending)
        return;
    // The old path goes back first, so that the check and the saving below both work on it and not
    // on the rejected one.
    copy(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_previous_path);
    m->bios_pending_path[0] = 0;
    m->bios_undo_pending = 0;
    m->bios_previous_path[0] = 0;
    launcher_bios_check(m);
    launcher_paths_persist(m);
}

static void wizard_tail(LauncherModel *m)
{
    // Brings the user back to wizard page 1 if the work began there or setup is still going on.
    // The flag is used up, so a later job started elsewhere does not reopen the wizard.
    if (m->prepare_from_wizard || m->setup_mode) {
        m->setup_wizard_open = 1;
        m->setup_wizard_page = 1;
    }
    m->prepare_from_wizard = 0;
}

static void fail(LauncherModel *m, const char *message, const char *fallback)
{
    // Undoing the switch comes first, and the error text is written after the BIOS check it
    // triggers. An empty message from the host is replaced by the fallback.
    bios_switch_undo(m);
    m->toast[0] = 0;
    copy(m->job_error, sizeof m->job_error, or_default(message, fallback));
    wizard_tail(m);
}

// Rebuild, FMV optimize and FMV timing share their result handling.
struct BuildTexts {
    const char *done, *restarting, *failed;
};

static void build_done(LauncherModel *m, int kind, bool ok, const char *output, const char *message)
{
    const BuildTexts t = kind == LAUNCHER_JOB_FMV_OPTIMIZE
                             ? BuildTexts{or_default(m->fmv_optimize_complete_text, "FMV optimize complete."),
                                          "FMV optimize complete — restarting…", "FMV optimize failed."}
                         : kind == LAUNCHER_JOB_FMV_TIMING
                             ? BuildTexts{or_default(m->fmv_timing_complete_text, "FMV timing applied."),
                                          "FMV timing applied — restarting…", "FMV timing apply failed."}
                             : BuildTexts{or_default(m->build_complete_text, "Build complete."),
                                          "Build complete — restarting…", "Rebuild failed."};
    if (!ok) {
        fail(m, message, t.failed);
        return;
    }
    // The path is stored before launcher_paths_persist runs, so the save sees the new build. The
    // caller has already made sure that it is not empty.
    copy(m->built_game_path, sizeof m->built_game_path, output);
    bios_switch_commit(m);
    m->prepare_from_wizard = 0;
    launcher_paths_persist(m);
    m->game_built = 1;
    copy(m->toast, sizeof m->toast, t.done);
    m->job_error[0] = 0;
    if (m->restart_after_build) {
        // Replaces the completion text set just above; job_poll only records the restart as an
        // action for the launcher to carry out.
        copy(m->toast, sizeof m->toast, t.restarting);
        m->action = LAUNCHER_ACTION_RESTART;
    }
}

static void disc_done(LauncherModel *m, bool ok, const char *output, const char *message)
{
    if (!ok) {
        fail(m, message, "Disc prepare failed.");
        return;
    }
    launcher_content_inspect(m, output);
    m->job_error[0] = 0;
    if (m->rebuild_after_disc && m->rebuild) {
        // The poll has already cleared job_busy and released the record, so a new job can be
        // queued here. The BIOS switch and prepare_from_wizard are left open on purpose: the work
        // is only half done, and build_done settles them when the rebuild ends.
        queue_rebuild(m);
        return;
    }
    bios_switch_commit(m);
    m->prepare_from_wizard = 0;
    m->game_built = 1;
    copy(m->toast, sizeof m->toast, or_default(m->disc_ready_text, "Disc ready."));
}

// Meant to be called once a frame on the UI thread. While the job runs it only copies progress;
// once done is set it takes the result out under the lock and then handles it unlocked.
void launcher_job_poll(LauncherModel *m)
{
    if (!m || !m->job_busy)
        return;
    // A step of 0.02 brings the spinner round in about fifty polls, whatever the job reports.
    m->job_spinner += 0.02f;
    if (m->job_spinner > 1.0f)
        m->job_spinner = 0.0f;

    pthread_mutex_lock(&launcher_job_mutex);
    // The record may belong to another model, whose progress and result must not be shown in this
    // one.
    if (job.model != m) {
        pthread_mutex_unlock(&launcher_job_mutex);
        return;
    }
    if (job.changed) {
        // A negative value means the host gave no fraction, so the last known progress stays.
        if (job.progress >= 0.0f)
            m->job_progress = job.progress;
        if (job.status[0])
            copy(m->toast, sizeof m->toast, job.status);
        job.changed = 0;
    }
    if (!job.done) {
        pthread_mutex_unlock(&launcher_job_mutex);
        return;
    }
    const int result = job.result;
    const int kind = job.kind;
    // The texts are copied out because disc_done may queue a rebuild, and fill_record then zeroes
    // the record while they are still needed.
    char output[512], message[256];
    copy(output, sizeof output, job.output_path);
    copy(message, sizeof message, job.message);
    // Marks the result as taken. The lock must go before the handlers run, since queuing a
    // follow-up job locks it again.
    job.model = nullptr;
    pthread_mutex_unlock(&launcher_job_mutex);

    m->job_busy = 0;
    m->job_progress = -1.0f;
    const bool ok = result != 0;
    switch (kind) {
    case LAUNCHER_JOB_REBUILD:
    case LAUNCHER_JOB_FMV_OPTIMIZE:
    // A build that reports success but gives no output path counts as failed. Disc preparation is
    // held to the same rule below.
    case LAUNCHER_JOB_FMV_TIMING: build_done(m, kind, ok && output[0], output, message); break;
    case LAUNCHER_JOB_TOOLCHAIN:
        m->job_title[0] = 0;
        if (ok) {
            m->toolchain_ready = 1;
            // A finished install also settles the update, including one declined earlier, so
            // update_pending turns false.
            m->toolchain_update_available = 0;
            m->toolchain_update_declined = 0;
            m->setup_wizard_page = 1;
            copy(m->toast, sizeof m->toast, "Build tools ready — continue with BIOS and disc.");
            m->job_error[0] = 0;
        } else {
            m->toast[0] = 0;
            copy(m->job_error, sizeof m->job_error, or_default(message, "Toolchain install failed."));
        }
        break;
    case LAUNCHER_JOB_BIOS_PREPARE:
        m->job_title[0] = 0;
        if (ok) {
            // The new BIOS becomes final once it has been prepared; a failure takes the other
            // branch, where fail puts the previous path back.
            bios_switch_commit(m);
            launcher_bios_check(m);
            m->job_error[0] = 0;
            copy(m->toast, sizeof m->toast, or_default(m->bios_ready_text, "BIOS ready."));
            wizard_tail(m);
        } else {
            fail(m, message, "BIOS prepare failed.");
        }
        break;
    case LAUNCHER_JOB_CONTENT_IMPORT:
        m->job_title[0] = 0;
        m->toast[0] = 0;
        // Imports report in the mods status line, and a failure leaves job_error alone.
        copy(m->mods_status, sizeof m->mods_status,
             ok ? "Content imported. Changes apply on PLAY."
                : or_default(message, "Content import failed; previous selection retained."));
        break;
    default: disc_done(m, ok && output[0], output, message); break;
    }
}

// ---------------------------------------------------------------------------
// Prepare flows

// The body shared by the three prepare buttons.
static void prepare_body(LauncherModel *m)
{
    if (!m->build_enabled) {
        // Without building nothing can be prepared, so a switch made just before must not stay
        // half done.
        bios_switch_undo(m);
        m->prepare_from_wizard = 0;
        return;
    }
    m->setup_wizard_open = 0;
    m->bios_switch_prompt = 0;
    m->bios_prompt_open = 0;
    // The BIOS goes first and alone: a single job runs at a time, so the disc is not queued here.
    // When this job ends, the poll commits or undoes a pending switch and reopens the wizard if
    // the work began there.
    if (m->bios_prepare && m->settings.bios_path[0]) {
        launcher_job_start_bios_prepare(m);
        return;
    }
    if (m->toolchain_offered) {
        // Asked even if the model already believes the tools are there, but a failed probe does
        // not clear toolchain_ready; the step stops only when neither says yes.
        if (m->toolchain_probe && m->toolchain_probe()) {
            m->toolchain_ready = 1;
        } else if (!m->toolchain_ready) {
            // Wizard page 0 is where the missing tools are dealt with, while the other endings of
            // this function lead to page 1.
            if (m->prepare_from_wizard || m->setup_mode) {
                m->setup_wizard_open = 1;
                m->setup_wizard_page = 0;
                m->prepare_from_wizard = 0;
            } else if (!m->setup_wizard_open && m->bios_undo_pending) {
                bios_switch_undo(m);
            }
            return;
        }
    }
    if (m->content_chosen && m->content_path[0] && (m->disc_prepare || m->disc_prepare_simple)) {
        launcher_paths_persist(m);
        char path[512];
        copy(path, sizeof path, m->content_path);
        launcher_job_start_disc_prepare(m, path);
        return;
    }
    // Reached when there is neither a BIOS step to run nor a chosen disc to prepare. The user is
    // sent to wizard page 1 to choose.
    bios_switch_undo(m);
    m->setup_wizard_open = 1;
    m->setup_wizard_page = 1;
    m->prepare_from_wizard = 0;
}

void launcher_flow_bios_switch_prepare(LauncherModel *m)
{
    if (!m || m->job_busy)
        return;
    m->bios_switch_prompt = 0;
    // The old path must be saved before it is overwritten, as bios_switch_undo has no other copy.
    // The undo flag is set only once both paths are in place, and the check then runs on the new
    // one.
    copy(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
    copy(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_pending_path);
    m->bios_undo_pending = 1;
    launcher_bios_check(m);
    prepare_body(m);
}

void launcher_flow_generate(LauncherModel *m)
{
    if (!launcher_bios_prepare_needed(m) || launcher_generate_blocked_reason(m))
        return;
    // Noted before prepare_body runs, because that closes the wizard and the result handlers could
    // no longer tell where the work began.
    if (m->setup_wizard_open)
        m->prepare_from_wizard = 1;
    if (m->job_busy)
        return;
    prepare_body(m);
}

void launcher_flow_bios_prepare(LauncherModel *m)
{
    if (!m || m->job_busy)
        return;
    m->bios_prompt_open = 0;
    prepare_body(m);
}
