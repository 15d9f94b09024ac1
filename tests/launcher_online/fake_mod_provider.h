// A mod provider for tests: packages with options, choices and versions;
// features with options, choices, resources and validations; every slot of
// VantryLauncherCModProvider filled (a test nulls the ones it wants absent
// in `table`). Setters change the records, so the next frame shows the
// change. Each call is logged as one line ("set_feature_enabled pkg feat 0");
// a call whose line, or slot name, is in `refuse` answers 0 and changes
// nothing. last_error answers `error` (null while error_null is set).
// prepare, state_token and commit_with_progress can throw (a standard
// exception with `throw_text`, or an int) and commit_with_progress can wait
// at a latch, asking the progress callback every few milliseconds whether
// to go on. The commit slots and their counters may be used from the commit
// worker; everything else from the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cyc_mods.h"

// Copies text into a record's fixed array (cut to fit).
template <size_t N> void fake_text(char (&field)[N], const char *text)
{
    size_t i = 0;
    for (; text && text[i] && i + 1 < N; i++)
        field[i] = text[i];
    field[i] = 0;
}

struct FakeModPackage {
    LauncherModPackage record{};
    std::vector<VantryLauncherCModOption> options;
    std::map<std::string, std::vector<LauncherModChoice>> choices; // by option id
    std::vector<LauncherModVersion> versions;
};

struct FakeModFeature {
    LauncherModFeature record{};
    std::vector<VantryLauncherCModOption> options;
    std::map<std::string, std::vector<LauncherModChoice>> choices; // by option id
    std::vector<VantryLauncherCModResource> resources;
    std::vector<LauncherModValidation> validations;
};

// A latch the commit waits at: the worker arrives and waits for release();
// the test waits until the worker arrived.
struct FakeLatch {
    std::mutex mutex;
    std::condition_variable cv;
    bool armed = false, reached = false, released = false;

    void arm();
    void release();
    // True once the worker arrived, false after the timeout.
    bool wait_reached(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
};

enum class FakeThrow { None, Standard, Other };

struct FakeModProvider {
    VantryLauncherCModProvider table{};
    std::vector<FakeModPackage> packages;
    std::vector<FakeModFeature> features;
    std::vector<FakeModPackage> broken;

    std::set<std::string> refuse;
    std::string error = "fake provider refused";
    bool error_null = false;
    std::string extension; // package_extension ("" as given)
    std::string filter;    // package_filter

    // Applying
    int prepare_result = 1;
    uint64_t token = 1;
    int commit_result = 1;
    int apply_lobby_result = 1;
    FakeThrow prepare_throw = FakeThrow::None, token_throw = FakeThrow::None, commit_throw = FakeThrow::None;
    std::string throw_text = "fake failure";
    // Reported through the progress callback before the latch, in order.
    struct Step {
        std::string status; // "" passes a null status
        float fraction;
    };
    std::vector<Step> steps;
    FakeLatch latch; // armed: commit_with_progress waits here after its steps
    std::atomic<int> prepare_calls{0}, token_calls{0}, commit_calls{0};
    std::atomic<bool> commit_stopped{false}; // the progress callback answered 0

    FakeModProvider();
    FakeModProvider(const FakeModProvider &) = delete;
    FakeModProvider &operator=(const FakeModProvider &) = delete;

    VantryLauncherCModProvider *get()
    {
        return &table;
    }

    FakeModPackage &add_package(const char *id, const char *name, const char *version = "1.0");
    FakeModFeature &add_feature(const char *package_id, const char *id, const char *label, const char *group = "");
    static VantryLauncherCModOption &add_option(std::vector<VantryLauncherCModOption> &options, const char *id,
                                                const char *label, int kind, const char *value);
    static VantryLauncherCModResource &add_resource(FakeModFeature &feature, const char *id, const char *label,
                                                    bool required, const char *kind = "file");
    FakeModPackage *package(const char *id);
    FakeModFeature *feature(const char *package_id, const char *id);

    // The call log (guarded: the commit worker logs too).
    std::vector<std::string> calls() const;
    void clear_calls();
    // Number of logged calls that begin with prefix.
    int count(const char *prefix) const;
    // The last logged call that begins with prefix ("" when none).
    std::string last(const char *prefix) const;

    // Logs the call; false when it is refused.
    bool allow(const std::string &line);

    // A small catalogue for pictures: three packages, four features in
    // three groups with options, resources and a validation message.
    void fill_demo();

  private:
    mutable std::mutex log_mutex;
    std::vector<std::string> log;
};
