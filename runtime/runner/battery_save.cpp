// Battery save files: the slot's bytes, raw, exactly the slot's size; and
// the saver of a windowed run, which writes them on its own thread while
// the game goes on.
#include "file_io.h"
#include "runner_machine_deps.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>

int cyc_save_load(const char *path, uint32_t slot)
{
    size_t size = cyc_machine_battery_size(slot);
    if (size == 0) {
        fprintf(stderr, "save region %u has no nonvolatile storage\n", slot);
        return 0;
    }
    // Read through the checked reader: a folder or a pipe is refused without
    // waiting on it, and a file larger than the slot is never read.
    uint8_t *buf = nullptr;
    size_t got = 0;
    char reason[160];
    const int status = cyc_file_read_checked(path, size, size, "the save", &buf, &got, reason, sizeof reason);
    if (status == CYC_READ_MISSING)
        return 1;
    if (status == CYC_READ_REFUSED || status == CYC_READ_FAILED) {
        fprintf(stderr, "cannot read save %s: %s\n", path, reason);
        return 0;
    }
    const bool ok = status == CYC_READ_OK && cyc_machine_battery_load(slot, buf, size);
    free(buf);
    if (!ok) {
        fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size);
        return 0;
    }
    return 1;
}

int cyc_save_write(const char *path, uint32_t slot)
{
    size_t size = cyc_machine_battery_size(slot);
    if (size == 0)
        return 0;
    uint8_t *buf = (uint8_t *)malloc(size);
    if (!buf)
        return 0;
    char reason[160] = "the machine did not hand the memory over";
    int ok =
        cyc_machine_battery_save(slot, buf, size) && cyc_file_write_atomic_ex(path, buf, size, reason, sizeof reason);
    free(buf);
    if (!ok) {
        fprintf(stderr, "[cyc run] %s: %s\n", path, reason);
        fprintf(stderr, "cannot write save %s; previous file retained\n", path);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Saving while the game runs. The main thread owns everything but the mail
// fields, which it shares with the writer thread under the lock; the writer
// alone uses `out`, and the path and size stay fixed while it runs.

namespace
{

enum { SLOTS = 2 };

struct AutoSlot {
    char *path; // null: the slot is not saved
    size_t size;
    uint8_t *seen;    // the slot at the last tick
    uint8_t *saved;   // what the file holds, when saved_known
    uint8_t *scratch; // this tick's copy
    uint8_t *out;     // the writer's copy of the mail
    uint8_t saved_known;
    uint8_t dirty;         // seen differs from the file
    int64_t first_unsaved; // tick of the first unsaved change; -1 none
    uint32_t idle;         // ticks since the slot last changed
    // Under the lock.
    uint8_t *mail;
    uint8_t mail_full;
    uint8_t mail_failed; // the last write failed
    int64_t mail_frame;
};

struct AutoSave {
    AutoSlot slot[SLOTS];
    uint8_t active;
    uint8_t stop; // under the lock
    int64_t ticks;
    int64_t frame; // the last tick's
    uint32_t handed;
    uint32_t failed_seen;
    pthread_t thread;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    std::atomic<uint32_t> written{0}, failed{0};
};

AutoSave A;

// One save file through the atomic writer, with its line either way.
bool write_save_file(const char *path, const uint8_t *bytes, size_t size, int64_t frame)
{
    char reason[160];
    if (!cyc_file_write_atomic_ex(path, bytes, size, reason, sizeof reason)) {
        fprintf(stderr, "[cyc save] %s: %s\n", path, reason);
        fprintf(stderr, "cannot write save %s; previous file retained\n", path);
        return false;
    }
    printf("[cyc save] f=%ld saved %s\n", (long)frame, path);
    fflush(stdout);
    return true;
}

void *writer_main(void *)
{
    pthread_setname_np(pthread_self(), "cyc-save-writer");
    pthread_mutex_lock(&A.lock);
    for (;;) {
        AutoSlot *due = nullptr;
        for (AutoSlot &s : A.slot)
            if (s.mail_full && !due)
                due = &s;
        if (!due) {
            if (A.stop)
                break;
            pthread_cond_wait(&A.wake, &A.lock);
            continue;
        }
        memcpy(due->out, due->mail, due->size);
        due->mail_full = 0;
        const int64_t frame = due->mail_frame;
        pthread_mutex_unlock(&A.lock);
        const bool ok = write_save_file(due->path, due->out, due->size, frame);
        pthread_mutex_lock(&A.lock);
        due->mail_failed = ok ? 0 : 1;
        (ok ? A.written : A.failed).fetch_add(1, std::memory_order_release);
    }
    pthread_mutex_unlock(&A.lock);
    return nullptr;
}

void slot_free(AutoSlot &s)
{
    free(s.path);
    free(s.seen);
    free(s.saved);
    free(s.scratch);
    free(s.out);
    free(s.mail);
    s = AutoSlot{};
}

// A write that failed leaves the file unknown: the slot is saved again
// after the next wait.
void note_failures(void)
{
    pthread_mutex_lock(&A.lock);
    for (AutoSlot &s : A.slot)
        if (s.path && s.mail_failed) {
            s.saved_known = 0;
            s.dirty = 1;
            s.first_unsaved = A.ticks;
            s.idle = 0;
        }
    pthread_mutex_unlock(&A.lock);
}

void hand_over(AutoSlot &s, int64_t frame)
{
    pthread_mutex_lock(&A.lock);
    memcpy(s.mail, s.seen, s.size);
    s.mail_full = 1;
    s.mail_frame = frame;
    pthread_cond_signal(&A.wake);
    pthread_mutex_unlock(&A.lock);
    memcpy(s.saved, s.seen, s.size);
    s.saved_known = 1;
    s.dirty = 0;
    s.first_unsaved = -1;
    A.handed++;
}

} // namespace

int cyc_battery_autosave_start(const char *save_path, const char *datach_path)
{
    if (A.active)
        cyc_battery_autosave_finish(1);
    const char *paths[SLOTS] = {save_path, datach_path};
    bool any = false, ok = true;
    for (uint32_t i = 0; i < SLOTS; i++) {
        AutoSlot &s = A.slot[i];
        const size_t size = cyc_machine_battery_size(i);
        if (!paths[i] || !size)
            continue;
        s.size = size;
        s.path = strdup(paths[i]);
        uint8_t **buffers[] = {&s.seen, &s.saved, &s.scratch, &s.out, &s.mail};
        for (uint8_t **b : buffers)
            ok = ok && (*b = (uint8_t *)malloc(size)) != nullptr;
        ok = ok && s.path && cyc_machine_battery_save(i, s.seen, size);
        if (ok)
            memcpy(s.saved, s.seen, size);
        s.saved_known = 1;
        s.first_unsaved = -1;
        any = true;
    }
    A.ticks = 0;
    A.frame = 0;
    A.handed = 0;
    A.stop = 0;
    A.failed_seen = 0;
    A.written.store(0);
    A.failed.store(0);
    if (!any || !ok || pthread_create(&A.thread, nullptr, writer_main, nullptr) != 0) {
        for (AutoSlot &s : A.slot)
            slot_free(s);
        return 0;
    }
    A.active = 1;
    return 1;
}

void cyc_battery_autosave_tick(int64_t frame)
{
    if (!A.active)
        return;
    A.ticks++;
    A.frame = frame;
    const uint32_t failed = A.failed.load(std::memory_order_acquire);
    if (failed != A.failed_seen) {
        A.failed_seen = failed;
        note_failures();
    }
    for (uint32_t i = 0; i < SLOTS; i++) {
        AutoSlot &s = A.slot[i];
        if (!s.path || !cyc_machine_battery_save(i, s.scratch, s.size))
            continue;
        if (memcmp(s.scratch, s.seen, s.size) != 0) {
            uint8_t *previous = s.seen;
            s.seen = s.scratch;
            s.scratch = previous;
            s.idle = 0;
            s.dirty = !s.saved_known || memcmp(s.seen, s.saved, s.size) != 0;
            if (!s.dirty)
                s.first_unsaved = -1;
            else if (s.first_unsaved < 0)
                s.first_unsaved = A.ticks;
        } else if (s.idle < UINT32_MAX) {
            s.idle++;
        }
        if (s.dirty &&
            (s.idle >= CYC_BATTERY_SAVE_IDLE_TICKS || A.ticks - s.first_unsaved >= CYC_BATTERY_SAVE_LIMIT_TICKS))
            hand_over(s, frame);
    }
}

int cyc_battery_autosave_finish(int write_last)
{
    if (!A.active)
        return 1;
    pthread_mutex_lock(&A.lock);
    A.stop = 1;
    pthread_cond_signal(&A.wake);
    pthread_mutex_unlock(&A.lock);
    pthread_join(A.thread, nullptr);
    A.active = 0;
    note_failures();
    bool ok = true;
    for (uint32_t i = 0; i < SLOTS; i++) {
        AutoSlot &s = A.slot[i];
        if (!s.path)
            continue;
        if (write_last) {
            if (!cyc_machine_battery_save(i, s.scratch, s.size)) {
                fprintf(stderr, "cannot write save %s; previous file retained\n", s.path);
                ok = false;
            } else {
                // A missing file is made at the end of the run.
                struct stat st;
                const bool missing = stat(s.path, &st) != 0 && errno == ENOENT;
                if (missing || !s.saved_known || memcmp(s.scratch, s.saved, s.size) != 0)
                    ok = write_save_file(s.path, s.scratch, s.size, A.frame) && ok;
            }
        }
        slot_free(s);
    }
    return ok ? 1 : 0;
}

void cyc_battery_autosave_counts(uint32_t *handed, uint32_t *written, uint32_t *failed)
{
    *handed = A.handed;
    *written = A.written.load(std::memory_order_acquire);
    *failed = A.failed.load(std::memory_order_acquire);
}
