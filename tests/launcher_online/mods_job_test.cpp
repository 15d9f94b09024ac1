// The mod commit job over a scripted provider: PLAY's road, the idle
// prepare poll, the worker's results and texts, progress and cancel, the
// preparing modal, closing while it runs, a thread that cannot start.
#include "page_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "cyc_mods.h"
#include "mods_commit.h"

namespace
{

// A one-shot gate that holds a worker inside its commit until the test lets it go. The flag stays
// set once released, so a release that comes before the wait is not lost: the predicate is checked
// first and the wait returns at once. Nothing closes it again, so each Fake carries its own.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    // True when released within the time.
    bool wait_for(int ms)
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate form also absorbs spurious wake-ups. On a timeout it returns the flag's
        // last value, which is false if nobody released the latch.
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return open; });
    }
};

// What a scripted callback throws. The three throwing kinds separate an exception with a text, one
// whose text gives nothing to show, and one that is no std::exception at all, because the job
// reports each differently.
enum Throw { NONE, STANDARD, STANDARD_EMPTY, OTHER };

// Callers check for NONE first. Passed here, NONE would fall through to the last line and throw a
// runtime_error like STANDARD does.
[[noreturn]] void raise(Throw kind, const char *what)
{
    // An int does not derive from std::exception, so only a catch-all handler can stop it, and it
    // carries no text to report.
    if (kind == OTHER)
        throw 42;
    throw std::runtime_error(kind == STANDARD_EMPTY ? "" : what);
}

// A provider whose answers the test sets before the worker starts; the
// worker touches only the commit fields, the latch and the counter.
struct Fake {
    // Value-initialised, so slots the constructor leaves out stay null. commit_with_progress is
    // one of them: a test that wants progress and Cancel has to set it itself.
    VantryLauncherCModProvider p = {};
    // UI thread
    int prepares = 0, tokens = 0;
    // 1 means nothing needs committing and PLAY can go ahead; 0 asks for a commit. Other values,
    // such as the 5 and -1 in PollFailures, count as a failed preparation.
    int prepare_answer = 1;
    // Stands for the provider's state. The poll prepares again when this value differs from the
    // one it last prepared for, so tests change it to force another prepare.
    uint64_t token = 7;
    Throw prepare_throw = NONE, token_throw = NONE;
    const char *error = "";
    // Set before the worker starts
    int commit_answer = 1;
    Throw commit_throw = NONE;
    const char *what = "";
    const char *status = "Copying files";
    float fraction = 0.25f;
    // Used by commit_with_progress alone; the plain commit has no progress call through which it
    // could learn of a cancel.
    bool until_canceled = false; // report progress until told to stop
    // Holds either commit at the latch after it has been counted and before it throws or answers,
    // so a test can look at a job that is certainly still running.
    bool at_latch = false;
    Latch latch;
    // Atomic because the commit may run on the worker thread while the test reads the count from
    // its own.
    std::atomic<int> commits{0};
    // The last answer the job gave to a progress report. It stays -1 until commit_with_progress
    // has finished reporting, so 0 proves that the provider was really told to stop.
    std::atomic<int> progress_answer{-1};

    Fake()
    {
        // The callbacks find their Fake through this pointer, so the object must stay where it is
        // and outlive any worker started on it. The mutex and atomics inside already make it
        // uncopyable.
        p.user_data = this;
        p.prepare_enabled = 1;
        p.commit = commit;
        p.last_error = last_error;
        p.prepare = prepare;
        p.state_token = state_token;
    }
    static Fake &of(void *user)
    {
        return *(Fake *)user;
    }
    static int commit(void *user, const char *)
    {
        Fake &f = of(user);
        // Counted before the wait and the throw, so a commit that fails or is still held has been
        // counted too.
        f.commits++;
        // The wait's result is ignored: a latch that is not released delays the commit by 5 s and
        // then lets it go on, so a failing test does not hang on its worker.
        if (f.at_latch)
            f.latch.wait_for(5000);
        if (f.commit_throw != NONE)
            raise(f.commit_throw, f.what);
        return f.commit_answer;
    }
    static int commit_with_progress(void *user, const char *, LauncherModProgress progress, void *context)
    {
        Fake &f = of(user);
        f.commits++;
        // One report is made in any case, so the status line and fraction reach the job even when
        // until_canceled is off.
        int answer = progress(context, f.status, f.fraction);
        // At most 2,500 rounds of 2 ms, so about 5 s if no cancel comes. An answer of 0 ends the
        // loop within one round.
        for (int i = 0; f.until_canceled && answer && i < 2500; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            answer = progress(context, f.status, f.fraction);
        }
        f.progress_answer = answer;
        if (f.at_latch)
            f.latch.wait_for(5000);
        if (f.commit_throw != NONE)
            raise(f.commit_throw, f.what);
        // A canceled commit answers 0, the same as a refusal. The job has to tell the two apart by
        // its own cancel flag, which CancelShowsPreparationCanceled checks.
        return answer ? f.commit_answer : 0;
    }
    static const char *last_error(void *user)
    {
        return of(user).error;
    }
    static int prepare(void *user, const char *)
    {
        Fake &f = of(user);
        // Counted before the throw, so a test can also see that a failing prepare was called, or
        // that it was not tried again.
        f.prepares++;
        if (f.prepare_throw != NONE)
            raise(f.prepare_throw, "prepare broke");
        return f.prepare_answer;
    }
    static uint64_t state_token(void *user)
    {
        Fake &f = of(user);
        // Counted before the throw as well; PollFailures relies on this to tell a poll that asked
        // for the token from one that did not get that far.
        f.tokens++;
        if (f.token_throw != NONE)
            raise(f.token_throw, "token broke");
        return f.token;
    }
};

// Builds the least a model needs for PLAY: a game path, the chosen flag and a provider. The model
// keeps a pointer into the Fake, so the Fake must be declared first and live longer.
ModelPtr game_model(Fake &fake)
{
    ModelPtr m = page_bare_model("nes");
    snprintf(m->content_path, sizeof m->content_path, "%s", "/roms/game.nes");
    m->content_chosen = 1;
    m->mod_provider = &fake.p;
    return m;
}

// Waits for the worker's done flag (5 s at most).
bool finished(LauncherModCommitJob &job)
{
    // Polls in 2 ms steps and gives up after 2,500 of them. The caller must check the result,
    // since false means that the worker is still running and nothing can be collected yet.
    for (int i = 0; i < 2500 && !job.done.load(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return job.done.load();
}

// Runs an armed job to its end and collects it, as two loop turns do.
ModCommitCollect run_to_end(LauncherModCommitJob &job, LauncherModel *m)
{
    // The second argument says whether a quit was already asked for; false keeps the job from
    // closing the launcher when it ends.
    mod_commit_start_pending(&job, false);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // this function has to return one.
    EXPECT_TRUE(finished(job));
    return mod_commit_collect(&job, m);
}

// ---------------------------------------------------------------------------
// PLAY

TEST(ModJob, PlayWithPrepareNothingToCommitPlaysWithoutAWorker)
{
    Fake fake;
    ModelPtr m = game_model(fake);
    snprintf(m->mods_status, sizeof m->mods_status, "%s", "old");
    LauncherModCommitJob job;
    // The Fake answers 1 to prepare by default, so PLAY takes effect within this call and no job
    // is armed.
    launcher_mod_commit_play(m.get(), &job);
    EXPECT_EQ(m->action, LAUNCHER_ACTION_PLAY);
    EXPECT_STREQ(m->mods_status, "");
    EXPECT_EQ(fake.prepares, 1);
    EXPECT_EQ(fake.commits, 0);
    EXPECT_FALSE(job.running);
    EXPECT_FALSE(job.start_pending);
    EXPECT_FALSE(job.worker.joinable());
}

TEST(ModJob, PlayArmsTheJobAndPlaysWhenItSucceeds)
{
    Fake fake;
    // 0 asks for a commit, which sends PLAY down the worker's road.
    fake.prepare_answer = 0;
    ModelPtr m = game_model(fake);
    LauncherModCommitJob job;
    launcher_mod_commit_play(m.get(), &job);
    // The action stays NONE while the job is pending; it becomes PLAY when the finished job is
    // collected, so the game cannot start on uncommitted mods.
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
    EXPECT_TRUE(job.running);
    // Arming and starting are separate steps. The thread is created in mod_commit_start_pending,
    // on a later turn of the loop, so at this point no commit has run.
    EXPECT_TRUE(job.start_pending);
    EXPECT_TRUE(job.launch_after);
    EXPECT_EQ(job.path, "/roms/game.nes");
    // A second PLAY while it runs does nothing.
    launcher_mod_commit_play(m.get(), &job);
    // The prepare count is still 1, so the second PLAY was turned away before it reached the
    // provider.
    EXPECT_EQ(fake.prepares, 1);
    EXPECT_EQ(run_to_end(job, m.get()), MOD_COMMIT_PLAY);
    EXPECT_EQ(fake.commits, 1);
    EXPECT_EQ(m->action, LAUNCHER_ACTION_PLAY);
    EXPECT_FALSE(job.running);
    EXPECT_FALSE(job.worker.joinable());
}

// Without prepare or state_token the commit is armed straight away; with the
// prepare switch off (or over a running game) it runs on the UI thread.
TEST(ModJob, PlayRoads)
{
    {
        Fake fake;
        // The prepare slot is still set here. Removing the token alone is enough to skip prepare,
        // hence the count of 0 below.
        fake.p.state_token = nullptr;
        ModelPtr m = game_model(fake);
        LauncherModCommitJob job;
        launcher_mod_commit_play(m.get(), &job);
        EXPECT_EQ(fake.prepares, 0);
        EXPECT_TRUE(job.running && job.launch_after);
        EXPECT_EQ(run_to_end(job, m.get()), MOD_COMMIT_PLAY);
    }
    // Each round leaves one reason for the direct road. With in_game false the switch is off and
    // no game runs; with in_game true the switch is on, so the running game alone decides.
    for (bool in_game : {false, true}) {
        Fake fake;
        fake.p.prepare_enabled = in_game;
        // A refusal makes the outcome visible: the provider's reason and the Mods page appear, and
        // the action stays NONE.
        fake.commit_answer = 0;
        fake.error = "Base game missing";
        ModelPtr m = game_model(fake);
        m->in_game = in_game;
        LauncherModCommitJob job;
        launcher_mod_commit_play(m.get(), &job);
        // Read straight after PLAY returns, with no job started or collected, so a count of 1
        // shows that the commit ran inside the call.
        EXPECT_EQ(fake.commits, 1);
        EXPECT_FALSE(job.running);
        EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
        EXPECT_EQ(m->page, LAUNCHER_PAGE_MODS);
        EXPECT_STREQ(m->mods_status, "Base game missing");
    }
}

// ---------------------------------------------------------------------------
// Worker results

TEST(ModJob, WorkerResultTexts)
{
    struct Case {
        const char *name;
        // What commit returns. The rows that throw leave it at 1, which has no effect because the
        // exception comes before the return.
        int answer;
        Throw kind;
        const char *what, *error;
        bool ok;
        const char *status;
    } cases[] = {
        {"committed", 1, NONE, "", "", true, ""},
        {"refused with a reason", 0, NONE, "", "No space left", false, "No space left"},
        {"refused without one", 0, NONE, "", "", false, "The mod operation failed."},
        {"standard exception", 1, STANDARD, "archive corrupt", "", false, "archive corrupt"},
        {"standard exception without text", 1, STANDARD_EMPTY, "", "", false, "The mod operation failed."},
        {"other exception", 1, OTHER, "", "", false, "The mod operation raised an exception."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        fake.commit_answer = c.answer;
        fake.commit_throw = c.kind;
        fake.what = c.what;
        fake.error = c.error;
        ModelPtr m = game_model(fake);
        LauncherModCommitJob job;
        // Armed directly instead of through PLAY, so launch_after is not set. Even the successful
        // row therefore ends in STAY with no action.
        ASSERT_TRUE(arm_mod_commit(&job, fake.p.commit, fake.p.last_error, &fake, "/roms/game.nes", nullptr));
        EXPECT_EQ(run_to_end(job, m.get()), MOD_COMMIT_STAY);
        // The job's result can still be read after collecting, until the job is armed again.
        EXPECT_EQ(job.ok, c.ok);
        EXPECT_STREQ(m->mods_status, c.status);
        // A success leaves the page alone, while each failure switches to the Mods page, where its
        // text is shown.
        EXPECT_EQ(m->page, c.ok ? LAUNCHER_PAGE_DASHBOARD : LAUNCHER_PAGE_MODS);
        EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE); // not armed by PLAY
    }
}

TEST(ModJob, ArmingRefusals)
{
    Fake fake;
    LauncherModCommitJob job;
    EXPECT_FALSE(arm_mod_commit(&job, nullptr, nullptr, &fake, "x", nullptr));
    // A null game path is accepted and stored as an empty one; a null commit, as above, is
    // refused.
    EXPECT_TRUE(arm_mod_commit(&job, fake.p.commit, nullptr, &fake, nullptr, nullptr));
    EXPECT_EQ(job.path, "");
    EXPECT_FALSE(arm_mod_commit(&job, fake.p.commit, nullptr, &fake, "x", nullptr)); // running
    // This job was armed but no worker was started, so there is nothing to collect and the flags
    // are reset by hand.
    job.running = false;
    job.start_pending = false;
}

TEST(ModJob, FailedThreadStartIsCollectedNextTurn)
{
    Fake fake;
    ModelPtr m = game_model(fake);
    LauncherModCommitJob job;
    ASSERT_TRUE(arm_mod_commit(&job, fake.p.commit, nullptr, &fake, "/roms/game.nes", nullptr));
    // Throws what std::thread itself throws when the system has no thread to give, so the failure
    // path runs without exhausting real resources.
    mod_commit_set_start_hook(
        [](LauncherModCommitJob *) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    mod_commit_start_pending(&job, false);
    // The hook is not tied to one job. Left in place, it would also make the second start at the
    // end of this test fail.
    mod_commit_set_start_hook(nullptr);
    // The pending flag is dropped even though the start failed, so the next loop turn does not try
    // the same start again.
    EXPECT_FALSE(job.start_pending);
    EXPECT_TRUE(job.running);
    // Done is set without a worker, so the failure is collected on the same road as a finished
    // commit. The job counts as running until then.
    EXPECT_TRUE(job.done.load());
    EXPECT_FALSE(job.worker.joinable());
    EXPECT_EQ(fake.commits, 0);
    EXPECT_EQ(mod_commit_collect(&job, m.get()), MOD_COMMIT_STAY);
    EXPECT_FALSE(job.running);
    EXPECT_EQ(m->page, LAUNCHER_PAGE_MODS);
    // Taken from the error code instead of being typed out, because the wording of this message
    // depends on the implementation.
    EXPECT_STREQ(m->mods_status, std::make_error_code(std::errc::resource_unavailable_try_again).message().c_str());
    // The job can be armed and run again.
    ASSERT_TRUE(arm_mod_commit(&job, fake.p.commit, nullptr, &fake, "/roms/game.nes", nullptr));
    EXPECT_EQ(run_to_end(job, m.get()), MOD_COMMIT_STAY);
    EXPECT_EQ(fake.commits, 1);
}

// ---------------------------------------------------------------------------
// Progress

TEST(ModJob, ProgressFractionAndStatus)
{
    // Both ends of 0 to 1 are valid. Values outside, and NaN, are stored as -1, the indeterminate
    // bar. NaN needs its own row because it compares false with everything, so a plain test for
    // below 0 or above 1 would let it pass.
    struct Case {
        float fraction, stored;
    } cases[] = {{0.0f, 0.0f},
                 {0.5f, 0.5f},
                 {1.0f, 1.0f},
                 {1.5f, -1.0f},
                 {-0.25f, -1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), -1.0f}};
    LauncherModCommitJob job;
    for (const Case &c : cases) {
        EXPECT_EQ(mod_commit_progress(&job, "Copying", c.fraction), 1);
        EXPECT_EQ(job.progress, c.stored) << c.fraction;
    }
    EXPECT_EQ(mod_commit_progress(&job, nullptr, 0.5f), 1);
    EXPECT_STREQ(job.status, "");
    // 2,000 characters keep 1,023; a cut inside a character keeps it whole.
    const std::string plain(2000, 's');
    mod_commit_progress(&job, plain.c_str(), 0.5f);
    EXPECT_EQ(strlen(job.status), 1023u);
    // The two-byte character fills offsets 1022 and 1023, and the whole text is 1022 + 2 + 976 =
    // 2,000 bytes. A cut at 1,023 bytes would keep only its first byte, so the character is
    // dropped and 1,022 remain.
    const std::string wide = std::string(1022, 's') + "\xC3\xA9" + std::string(976, 's');
    mod_commit_progress(&job, wide.c_str(), 0.5f);
    EXPECT_EQ(std::string(job.status), std::string(1022, 's'));
    // After a cancel nothing more is stored and the answer is 0.
    job.cancel = true;
    // The late 0.9 and its text are discarded: the 0.5 and the shortened status from the calls
    // before are still there below.
    EXPECT_EQ(mod_commit_progress(&job, "late", 0.9f), 0);
    EXPECT_EQ(job.progress, 0.5f);
    EXPECT_EQ(std::string(job.status), std::string(1022, 's'));
}

// The kit's draw function receives only the model and the theme, so the job reaches draw_modal
// through this pointer. A test sets it before showing the modal and clears it at the end, because
// the job is a local of that test.
LauncherModCommitJob *modal_job;

void draw_modal(LauncherModel *m, const LauncherTheme &theme)
{
    draw_mod_commit_modal(m, modal_job, theme);
}

// The whole label must match: CancelShowsPreparationCanceled expects no "Cancel" while "Canceling
// preparation..." is on screen.
bool has(const PageKit &kit, const char *label)
{
    return kit.find(label) != nullptr;
}

// Cancel in the modal: the provider's next progress call answers 0, and
// its refusal shows as "Preparation canceled." on the Mods page.
TEST(ModJob, CancelShowsPreparationCanceled)
{
    Fake fake;
    fake.p.commit_with_progress = Fake::commit_with_progress;
    fake.prepare_answer = 0;
    fake.until_canceled = true;
    // Set to prove that it is not shown: after a cancel, the job's own text replaces the
    // provider's reason.
    fake.error = "The provider's own reason";
    ModelPtr m = game_model(fake);
    LauncherModCommitJob job;
    launcher_mod_commit_play(m.get(), &job);
    ASSERT_TRUE(job.running);
    mod_commit_start_pending(&job, false);

    PageKit kit;
    modal_job = &job;
    kit.show(draw_modal, m.get());
    kit.frame(2);
    // The worker's first report adds its status line above Cancel: the click
    // aims once that shows and the modal has grown (a worker thread that
    // starts late would move the button between the press and the release).
    for (int i = 0; i < 2500 && !has(kit, "Copying files"); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kit.frame();
    }
    ASSERT_TRUE(has(kit, "Copying files"));
    kit.frame(2);
    EXPECT_TRUE(has(kit, "Preparing your game..."));
    EXPECT_TRUE(has(kit, "Checking and preparing your selected content. Please wait."));
    EXPECT_FALSE(has(kit, "Canceling preparation..."));
    ASSERT_TRUE(kit.click("Cancel"));
    kit.frame();
    EXPECT_TRUE(job.cancel.load());
    EXPECT_FALSE(has(kit, "Cancel"));
    EXPECT_TRUE(has(kit, "Canceling preparation..."));

    // The provider notices the cancel at its next report, about 2 ms later, so the job ends long
    // before the 5 s limit.
    ASSERT_TRUE(finished(job));
    EXPECT_EQ(fake.progress_answer, 0);
    EXPECT_EQ(mod_commit_collect(&job, m.get()), MOD_COMMIT_STAY);
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
    EXPECT_EQ(m->page, LAUNCHER_PAGE_MODS);
    EXPECT_STREQ(m->mods_status, "Preparation canceled.");
    modal_job = nullptr;
}

// Without commit_with_progress: no Cancel, the bar stays indeterminate;
// the status line shows once the provider gave one.
TEST(ModJob, ModalWithoutProgressHasNoCancel)
{
    Fake fake;
    // Keeps the commit running while the frames are drawn; otherwise it could finish before the
    // modal was looked at.
    fake.at_latch = true;
    ModelPtr m = game_model(fake);
    LauncherModCommitJob job;
    ASSERT_TRUE(arm_mod_commit(&job, fake.p.commit, nullptr, &fake, "/roms/game.nes", nullptr));
    mod_commit_start_pending(&job, false);
    PageKit kit;
    modal_job = &job;
    kit.show(draw_modal, m.get());
    kit.frame(2);
    EXPECT_FALSE(has(kit, "Cancel"));
    EXPECT_EQ(job.progress, -1.0f);
    // Closing while it runs: the note, no cancel without progress calls.
    mod_commit_request_close(&job);
    kit.frame();
    EXPECT_TRUE(has(kit, "Closing when preparation finishes."));
    EXPECT_FALSE(job.cancel.load());
    // Without this the commit would sit out its own 5 s wait, as long as finished() is prepared to
    // wait.
    fake.latch.release();
    ASSERT_TRUE(finished(job));
    EXPECT_EQ(mod_commit_collect(&job, m.get()), MOD_COMMIT_CLOSE);
    modal_job = nullptr;
}

// Closing while a PLAY commit runs ends the launcher without the game,
// whatever the commit's result, and reports nothing.
TEST(ModJob, CloseWhileRunningEndsWithoutTheGame)
{
    // Success would normally start the game and a refusal would show "refused" on the Mods page.
    // Both rounds must end in CLOSE instead.
    for (int answer : {1, 0}) {
        Fake fake;
        fake.prepare_answer = 0;
        fake.at_latch = true;
        fake.commit_answer = answer;
        fake.error = "refused";
        ModelPtr m = game_model(fake);
        LauncherModCommitJob job;
        launcher_mod_commit_play(m.get(), &job);
        mod_commit_start_pending(&job, false);
        mod_commit_request_close(&job);
        // The worker is held at the latch, so the done flag is not set and collecting leaves the
        // job untouched.
        EXPECT_EQ(mod_commit_collect(&job, m.get()), MOD_COMMIT_NOTHING); // still working
        fake.latch.release();
        ASSERT_TRUE(finished(job));
        EXPECT_EQ(mod_commit_collect(&job, m.get()), MOD_COMMIT_CLOSE) << answer;
        EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
        EXPECT_STREQ(m->mods_status, "");
        EXPECT_EQ(m->page, LAUNCHER_PAGE_DASHBOARD);
    }
    // A quit already asked when the job starts closes when it is done.
    Fake fake;
    ModelPtr m = game_model(fake);
    LauncherModCommitJob job;
    ASSERT_TRUE(arm_mod_commit(&job, fake.p.commit, nullptr, &fake, "/roms/game.nes", nullptr));
    // True passes on the earlier quit, so close_when_done is set without a call to
    // mod_commit_request_close.
    mod_commit_start_pending(&job, true);
    EXPECT_TRUE(job.close_when_done);
    ASSERT_TRUE(finished(job));
    EXPECT_EQ(mod_commit_collect(&job, m.get()), MOD_COMMIT_CLOSE);
}

// ---------------------------------------------------------------------------
// Idle prepare poll

TEST(ModJob, PollPreparesOncePerToken)
{
    Fake fake;
    ModelPtr m = game_model(fake);
    snprintf(m->mods_status, sizeof m->mods_status, "%s", "old");
    LauncherModCommitJob job;
    for (int frame = 0; frame < 5; frame++)
        launcher_mod_prepare_poll(m.get(), &job);
    // The token is read on each of the five polls, but prepare runs on the first alone, because
    // the token and the path then stay the same.
    EXPECT_EQ(fake.tokens, 5);
    EXPECT_EQ(fake.prepares, 1);
    EXPECT_STREQ(m->mods_status, "");
    // A new token or a new path prepares again.
    fake.token = 8;
    launcher_mod_prepare_poll(m.get(), &job);
    EXPECT_EQ(fake.prepares, 2);
    snprintf(m->content_path, sizeof m->content_path, "%s", "/roms/other.nes");
    // The token is still 8 here, so the changed path alone causes the third prepare.
    launcher_mod_prepare_poll(m.get(), &job);
    EXPECT_EQ(fake.prepares, 3);
    // A commit asked for is armed, not launched.
    fake.prepare_answer = 0;
    // The new token is needed for the poll to call prepare at all; with 8 it would not see the new
    // answer 0.
    fake.token = 9;
    launcher_mod_prepare_poll(m.get(), &job);
    EXPECT_TRUE(job.running && job.start_pending);
    EXPECT_FALSE(job.launch_after);
    EXPECT_EQ(run_to_end(job, m.get()), MOD_COMMIT_STAY);
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
}

TEST(ModJob, PollStaysIdle)
{
    struct Case {
        const char *name;
        // Plain function pointers are enough because the lambdas capture nothing. Each one spoils
        // a single condition of a setup that would otherwise prepare.
        void (*change)(Fake &, LauncherModel *);
    } cases[] = {
        {"prepare switch off", [](Fake &f, LauncherModel *) { f.p.prepare_enabled = 0; }},
        {"no commit slot", [](Fake &f, LauncherModel *) { f.p.commit = nullptr; }},
        {"no prepare slot", [](Fake &f, LauncherModel *) { f.p.prepare = nullptr; }},
        {"over a running game", [](Fake &, LauncherModel *m) { m->in_game = 1; }},
        {"no game path", [](Fake &, LauncherModel *m) { m->content_path[0] = '\0'; }},
        {"no provider", [](Fake &, LauncherModel *m) { m->mod_provider = nullptr; }},
    };
    for (const Case &c : cases) {
        Fake fake;
        ModelPtr m = game_model(fake);
        c.change(fake, m.get());
        LauncherModCommitJob job;
        launcher_mod_prepare_poll(m.get(), &job);
        // Neither callback may run, so an idle poll does not even ask for the token.
        EXPECT_EQ(fake.tokens + fake.prepares, 0) << c.name;
    }
}

// Failures of the poll: texts, the Mods page, and when they are tried again.
TEST(ModJob, PollFailures)
{
    struct Case {
        const char *name;
        Throw prepare_throw, token_throw;
        int answer;
        const char *error, *status;
        bool failed; // prepare_failed: not tried again for the same path
    } cases[] = {
        {"prepare throws", STANDARD, NONE, 0, "", "prepare broke", true},
        {"prepare throws something else", OTHER, NONE, 0, "", "The mod preparation callback raised an exception.", true},
        {"state token throws", NONE, STANDARD, 0, "", "token broke", true},
        {"state token throws something else", NONE, OTHER, 0, "",
         "The mod preparation callback raised an exception.", true},
        {"prepare fails with a reason", NONE, NONE, 5, "Missing resource", "Missing resource", false},
        {"prepare fails without one", NONE, NONE, -1, "", "The mod operation failed.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        fake.prepare_throw = c.prepare_throw;
        fake.token_throw = c.token_throw;
        fake.prepare_answer = c.answer;
        fake.error = c.error;
        ModelPtr m = game_model(fake);
        LauncherModCommitJob job;
        launcher_mod_prepare_poll(m.get(), &job);
        EXPECT_STREQ(m->mods_status, c.status);
        EXPECT_EQ(m->page, LAUNCHER_PAGE_MODS);
        EXPECT_EQ(job.prepare_failed, c.failed);
        EXPECT_FALSE(job.running);
        // The counts after the first failure are the baseline for the repeated poll below.
        const int tokens = fake.tokens, prepares = fake.prepares;
        launcher_mod_prepare_poll(m.get(), &job);
        // An exception blocks the path entirely, so not even the token is read again. A failure
        // code is remembered with its token: the repeat at 7 is skipped, and raising it to 8
        // brings exactly one more prepare.
        if (c.failed) {
            EXPECT_EQ(fake.tokens, tokens); // not retried at all
        } else {
            EXPECT_EQ(fake.prepares, prepares); // same token: not again
            fake.token++;
            launcher_mod_prepare_poll(m.get(), &job);
            EXPECT_EQ(fake.prepares, prepares + 1);
        }
        // Another path is tried again.
        fake.prepare_throw = fake.token_throw = NONE;
        fake.prepare_answer = 1;
        // The new path alone lifts the block that an exception left behind; the token is not
        // changed for this step.
        snprintf(m->content_path, sizeof m->content_path, "%s", "/roms/other.nes");
        launcher_mod_prepare_poll(m.get(), &job);
        EXPECT_STREQ(m->mods_status, "");
        EXPECT_FALSE(job.prepare_failed);
    }
}

// PLAY clears a failed preparation and tries again; a throwing state token
// at PLAY is reported without recording a request.
TEST(ModJob, PlayAfterAFailedPreparation)
{
    Fake fake;
    fake.prepare_throw = STANDARD;
    ModelPtr m = game_model(fake);
    LauncherModCommitJob job;
    launcher_mod_prepare_poll(m.get(), &job);
    ASSERT_TRUE(job.prepare_failed);
    fake.prepare_throw = NONE;
    // Prepare now answers the default 1, so PLAY goes through at once, although the poll had given
    // up on this path.
    launcher_mod_commit_play(m.get(), &job);
    EXPECT_EQ(m->action, LAUNCHER_ACTION_PLAY);

    Fake other;
    other.token_throw = STANDARD;
    ModelPtr n = game_model(other);
    LauncherModCommitJob second;
    launcher_mod_commit_play(n.get(), &second);
    EXPECT_EQ(n->action, LAUNCHER_ACTION_NONE);
    EXPECT_STREQ(n->mods_status, "token broke");
    EXPECT_TRUE(second.prepare_failed);
    EXPECT_FALSE(second.prepare_requested);
    // The token is asked for before prepare, so when it throws, prepare is not reached.
    EXPECT_EQ(other.prepares, 0);
}

} // namespace
