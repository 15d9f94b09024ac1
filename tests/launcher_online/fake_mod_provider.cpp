// The test mod provider (fake_mod_provider.h): each slot is a static
// function over the FakeModProvider named by user_data.
#include "fake_mod_provider.h"

#include <cstring>
#include <stdexcept>
#include <thread>

// Clears both other flags under the lock, so one latch can serve several commits. Arm it before
// the commit starts: commit_with_progress() looks at `armed` just once, after its steps.
void FakeLatch::arm()
{
    std::lock_guard<std::mutex> lock(mutex);
    armed = true;
    reached = false;
    released = false;
}

// Wakes a commit held at the latch. `armed` stays set, but a later commit finds `released` true
// and passes without waiting until arm() is called again.
void FakeLatch::release()
{
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    cv.notify_all();
}

// Returns true at once if the commit has already arrived, so it does not matter which thread gets
// there first. False means the time ran out.
bool FakeLatch::wait_reached(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, timeout, [this] { return reached; });
}

// user_data is set to the FakeModProvider in its constructor, and every slot gets it back here.
// The cast checks nothing, so the pointer must be that object.
static FakeModProvider &of(void *user)
{
    return *(FakeModProvider *)user;
}

// Makes a null argument visible in the log as "(null)" and keeps std::string from being built from
// a null pointer.
static std::string s(const char *text)
{
    return text ? text : "(null)";
}

// Standard throws an exception with a message a handler can read. Other throws a plain int, which
// a handler for std::exception does not catch. Any other value returns normally.
static void raise(const FakeModProvider &f, FakeThrow how)
{
    if (how == FakeThrow::Standard)
        throw std::runtime_error(f.throw_text);
    if (how == FakeThrow::Other)
        throw 7;
}

// ---------------------------------------------------------------------------
// Packages

static int package_count(void *user)
{
    FakeModProvider &f = of(user);
    // The result is dropped, so the call is logged but listing this slot in `refuse` has no
    // effect; a count has no failure value to give.
    f.allow("package_count");
    return (int)f.packages.size();
}

static int get_package(void *user, int index, LauncherModPackage *out)
{
    FakeModProvider &f = of(user);
    // allow() stands first in the condition, so the call is logged even when the index is out of
    // range. The other getters that log keep the same order.
    if (!f.allow("get_package " + std::to_string(index)) || index < 0 || index >= (int)f.packages.size())
        return 0;
    *out = f.packages[index].record;
    // Taken from the list itself and not from the stored record, so a test that adds options need
    // not keep a count in step.
    out->option_count = (int)f.packages[index].options.size();
    return 1;
}

static int get_package_option(void *user, const char *package_id, int index, VantryLauncherCModOption *out)
{
    FakeModProvider &f = of(user);
    FakeModPackage *p = f.package(package_id);
    // A null or unknown id gives a null p, which has to be tested before p->options is touched. A
    // failed call leaves *out as it was.
    if (!f.allow("get_package_option " + s(package_id) + " " + std::to_string(index)) || !p || index < 0 ||
        index >= (int)p->options.size())
        return 0;
    *out = p->options[index];
    return 1;
}

// Shared by the package and feature slots. The choices are keyed by option id, so an option
// without an entry has none and the call answers 0, with *out unchanged.
static int choice_from(const std::map<std::string, std::vector<LauncherModChoice>> &choices, const char *option_id,
                       int index, LauncherModChoice *out)
{
    auto it = choices.find(s(option_id));
    if (it == choices.end() || index < 0 || index >= (int)it->second.size())
        return 0;
    *out = it->second[index];
    return 1;
}

static int get_package_option_choice(void *user, const char *package_id, const char *option_id, int index,
                                     LauncherModChoice *out)
{
    FakeModProvider &f = of(user);
    FakeModPackage *p = f.package(package_id);
    if (!f.allow("get_package_option_choice " + s(package_id) + " " + s(option_id) + " " + std::to_string(index)) ||
        !p)
        return 0;
    return choice_from(p->choices, option_id, index, out);
}

// Returns a pointer into the vector, good only until an option is added or removed. A null id
// matches nothing, and the first match wins.
static VantryLauncherCModOption *option_in(std::vector<VantryLauncherCModOption> &options, const char *id)
{
    for (VantryLauncherCModOption &o : options)
        if (id && strcmp(o.id, id) == 0)
            return &o;
    return nullptr;
}

// Stores the value as text without checking it against the option's kind, range or choices.
// default_value is left alone, so a changed option can still be told from its default.
static int set_package_option(void *user, const char *package_id, const char *option_id, const char *value)
{
    FakeModProvider &f = of(user);
    if (!f.allow("set_package_option " + s(package_id) + " " + s(option_id) + " " + s(value)))
        return 0;
    FakeModPackage *p = f.package(package_id);
    VantryLauncherCModOption *o = p ? option_in(p->options, option_id) : nullptr;
    if (!o)
        return 0;
    fake_text(o->value, value);
    return 1;
}

static int version_count(void *user, const char *package_id)
{
    FakeModProvider &f = of(user);
    // Logged but not refusable, as in package_count(); an unknown package has 0 versions.
    f.allow("version_count " + s(package_id));
    FakeModPackage *p = f.package(package_id);
    return p ? (int)p->versions.size() : 0;
}

static int get_version(void *user, const char *package_id, int index, LauncherModVersion *out)
{
    FakeModProvider &f = of(user);
    FakeModPackage *p = f.package(package_id);
    if (!f.allow("get_version " + s(package_id) + " " + std::to_string(index)) || !p || index < 0 ||
        index >= (int)p->versions.size())
        return 0;
    *out = p->versions[index];
    return 1;
}

// `version` goes straight into strcmp, so it must not be null for a package that exists.
static int select_version(void *user, const char *package_id, const char *version)
{
    FakeModProvider &f = of(user);
    FakeModPackage *p = f.package(package_id);
    if (!f.allow("select_version " + s(package_id) + " " + s(version)) || !p)
        return 0;
    // Rewrites the flag on each version, so the old current one loses its mark in the same pass.
    // With 2.0 current and 1.4 chosen, 2.0 drops to 0, 1.4 goes to 1 and the package record then
    // reports 1.4.
    for (LauncherModVersion &v : p->versions) {
        v.current = strcmp(v.version, version) == 0;
        if (v.current)
            fake_text(p->record.version, version);
    }
    return 1;
}

// Records the path and answers yes unless refused. No package appears in the list; a test that
// expects one adds it with add_package().
static int install_package(void *user, const char *path)
{
    return of(user).allow("install_package " + s(path)) ? 1 : 0;
}

// The version is only logged: a match on the id takes out the package with all its versions.
static int remove_package(void *user, const char *package_id, const char *version)
{
    FakeModProvider &f = of(user);
    if (!f.allow("remove_package " + s(package_id) + " " + s(version)))
        return 0;
    for (size_t i = 0; i < f.packages.size(); i++)
        if (strcmp(f.packages[i].record.id, package_id) == 0) {
            // Erasing shifts the later entries and makes pointers to them stale, so the function
            // returns at once instead of going on with the loop.
            f.packages.erase(f.packages.begin() + (long)i);
            return 1;
        }
    return 0;
}

static int set_package_enabled(void *user, const char *package_id, int enabled)
{
    FakeModProvider &f = of(user);
    FakeModPackage *p = f.package(package_id);
    if (!f.allow("set_package_enabled " + s(package_id) + " " + std::to_string(enabled)) || !p)
        return 0;
    p->record.enabled = enabled;
    return 1;
}

static int broken_package_count(void *user)
{
    // Neither logged nor refusable, so reading broken packages does not show up in calls().
    return (int)of(user).broken.size();
}

// Copies the record as stored; unlike get_package(), it does not fill in option_count.
static int get_broken_package(void *user, int index, LauncherModPackage *out)
{
    FakeModProvider &f = of(user);
    if (index < 0 || index >= (int)f.broken.size())
        return 0;
    *out = f.broken[index].record;
    return 1;
}

// ---------------------------------------------------------------------------
// Applying

static int commit(void *user, const char *game_path)
{
    FakeModProvider &f = of(user);
    // Counted before the refusal check, so refused commits count as well. commit_with_progress()
    // adds to the same counter.
    f.commit_calls++;
    if (!f.allow("commit " + s(game_path)))
        return 0;
    return f.commit_result;
}

// Runs in a fixed order: log, throw if asked to, report each step, wait at the latch if armed,
// return the set result. Progress may be null. A zero from it stops the commit, sets
// commit_stopped and returns 0.
static int commit_with_progress(void *user, const char *game_path, LauncherModProgress progress, void *context)
{
    FakeModProvider &f = of(user);
    f.commit_calls++;
    // A refusal has no effect here; a test makes this slot fail through commit_result,
    // commit_throw or the progress callback.
    f.allow("commit_with_progress " + s(game_path));
    // Comes before the first progress report and before the latch, so a commit that throws reports
    // nothing and never counts as having reached the latch.
    raise(f, f.commit_throw);
    // Declared outside the loop because the last report is repeated while the latch holds the
    // commit. With no steps, that report is a null status and a fraction of 0.
    const char *status = nullptr;
    float fraction = 0;
    for (const FakeModProvider::Step &step : f.steps) {
        // An empty status is passed on as null, which lets a test cover that case. The pointer
        // leads into f.steps itself, as the loop takes references, so it stays valid at the latch
        // provided the steps are not changed meanwhile.
        status = step.status.empty() ? nullptr : step.status.c_str();
        fraction = step.fraction;
        // Stopping here returns before the latch, so a test waiting in wait_reached() would run
        // into its timeout.
        if (progress && !progress(context, status, fraction)) {
            f.commit_stopped = true;
            return 0;
        }
    }
    std::unique_lock<std::mutex> lock(f.latch.mutex);
    if (f.latch.armed) {
        // Set under the lock before the notify, so a thread in wait_reached() cannot miss it.
        f.latch.reached = true;
        f.latch.cv.notify_all();
        while (!f.latch.released) {
            // Wakes on release(), after 5 ms, or for no reason at all; the flag decides, not the
            // wake-up. The short wait keeps progress being called, so a cancel still gets through
            // while the commit is held.
            f.latch.cv.wait_for(lock, std::chrono::milliseconds(5));
            // Leaves without one more progress call once the test has released the latch.
            if (f.latch.released)
                break;
            // The callback runs without the mutex. Otherwise release() or wait_reached() would
            // block for as long as it runs, and a callback that itself called release() would
            // deadlock.
            lock.unlock();
            const bool go_on = !progress || progress(context, status, fraction);
            // Needed again before `released` is read and before the next wait_for, which requires
            // the lock to be held.
            lock.lock();
            if (!go_on) {
                f.commit_stopped = true;
                return 0;
            }
        }
    }
    return f.commit_result;
}

static const char *last_error(void *user)
{
    FakeModProvider &f = of(user);
    // The pointer leads into the stored string and goes stale when a test changes `error`.
    // error_null covers a provider that has no text to give.
    return f.error_null ? nullptr : f.error.c_str();
}

static int prepare(void *user, const char *game_path)
{
    FakeModProvider &f = of(user);
    // Counted and logged before the throw, so a prepare that fails by exception can still be seen
    // in the counter and in calls(). A refusal is ignored; prepare_result decides.
    f.prepare_calls++;
    f.allow("prepare " + s(game_path));
    raise(f, f.prepare_throw);
    return f.prepare_result;
}

// Counted in token_calls but not logged, so repeated queries do not crowd calls(). None of the
// slots changes the token; a test that wants a change to be noticed sets it itself.
static uint64_t state_token(void *user)
{
    FakeModProvider &f = of(user);
    f.token_calls++;
    raise(f, f.token_throw);
    return f.token;
}

static int apply_lobby_mods(void *user, const char *game_path)
{
    FakeModProvider &f = of(user);
    // Logged only; the answer comes from apply_lobby_result even when the slot is listed in
    // `refuse`.
    f.allow("apply_lobby_mods " + s(game_path));
    return f.apply_lobby_result;
}

// ---------------------------------------------------------------------------
// Features

static int feature_count(void *user)
{
    return (int)of(user).features.size();
}

static int get_feature(void *user, int index, LauncherModFeature *out)
{
    FakeModProvider &f = of(user);
    if (!f.allow("get_feature " + std::to_string(index)) || index < 0 || index >= (int)f.features.size())
        return 0;
    *out = f.features[index].record;
    // Counted from the list, as in get_package(), so the stored record's own count does not
    // matter.
    out->option_count = (int)f.features[index].options.size();
    return 1;
}

// The feature is found by package id and feature id together. The call is logged and can be
// refused even when no such feature exists, and both cases answer 0.
static int set_feature_enabled(void *user, const char *package_id, const char *feature_id, int enabled)
{
    FakeModProvider &f = of(user);
    FakeModFeature *x = f.feature(package_id, feature_id);
    if (!f.allow("set_feature_enabled " + s(package_id) + " " + s(feature_id) + " " + std::to_string(enabled)) || !x)
        return 0;
    x->record.enabled = enabled;
    return 1;
}

static int set_feature_quick(void *user, const char *package_id, const char *feature_id, int quick)
{
    FakeModProvider &f = of(user);
    FakeModFeature *x = f.feature(package_id, feature_id);
    if (!f.allow("set_feature_quick " + s(package_id) + " " + s(feature_id) + " " + std::to_string(quick)) || !x)
        return 0;
    x->record.quick_access = quick;
    return 1;
}

// Unlike get_package_option(), this neither logs nor can be refused, so a test can read feature
// options without disturbing its call counts.
static int get_feature_option(void *user, const char *package_id, const char *feature_id, int index,
                              VantryLauncherCModOption *out)
{
    FakeModProvider &f = of(user);
    FakeModFeature *x = f.feature(package_id, feature_id);
    if (!x || index < 0 || index >= (int)x->options.size())
        return 0;
    *out = x->options[index];
    return 1;
}

static int get_feature_option_choice(void *user, const char *package_id, const char *feature_id,
                                     const char *option_id, int index, LauncherModChoice *out)
{
    FakeModProvider &f = of(user);
    FakeModFeature *x = f.feature(package_id, feature_id);
    return x ? choice_from(x->choices, option_id, index, out) : 0;
}

static int set_feature_option(void *user, const char *package_id, const char *feature_id, const char *option_id,
                              const char *value)
{
    FakeModProvider &f = of(user);
    // The refusal comes before the lookup, so a refused call leaves the option's value as it was,
    // which lets a test check what is shown after a failed change.
    if (!f.allow("set_feature_option " + s(package_id) + " " + s(feature_id) + " " + s(option_id) + " " + s(value)))
        return 0;
    FakeModFeature *x = f.feature(package_id, feature_id);
    VantryLauncherCModOption *o = x ? option_in(x->options, option_id) : nullptr;
    if (!o)
        return 0;
    fake_text(o->value, value);
    return 1;
}

// ---------------------------------------------------------------------------
// Resources and validation

static int resource_count(void *user, const char *package_id, const char *feature_id)
{
    // An unknown feature counts as having no resources. The resource and validation getters do not
    // log; set_resource() and import_content() do.
    FakeModFeature *x = of(user).feature(package_id, feature_id);
    return x ? (int)x->resources.size() : 0;
}

static int get_resource(void *user, const char *package_id, const char *feature_id, int index,
                        VantryLauncherCModResource *out)
{
    FakeModFeature *x = of(user).feature(package_id, feature_id);
    if (!x || index < 0 || index >= (int)x->resources.size())
        return 0;
    *out = x->resources[index];
    return 1;
}

// Answers 0 without changing anything when the call is refused or when the feature or the resource
// is unknown.
static int set_resource(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                        const char *path)
{
    FakeModProvider &f = of(user);
    if (!f.allow("set_resource " + s(package_id) + " " + s(feature_id) + " " + s(resource_id) + " " + s(path)))
        return 0;
    FakeModFeature *x = f.feature(package_id, feature_id);
    if (!x)
        return 0;
    for (VantryLauncherCModResource &r : x->resources)
        if (resource_id && strcmp(r.id, resource_id) == 0) {
            fake_text(r.path, path);
            // Any path that is neither null nor empty counts as valid; no file is opened. A path
            // of "/a" gives valid 1 and "Verified", and "" gives valid 0 and an empty status, so
            // clearing a path also clears the earlier verdict.
            r.valid = path && *path;
            fake_text(r.status, r.valid ? "Verified" : "");
            return 1;
        }
    return 0;
}

static int validation_count(void *user, const char *package_id, const char *feature_id)
{
    FakeModFeature *x = of(user).feature(package_id, feature_id);
    return x ? (int)x->validations.size() : 0;
}

static int get_validation(void *user, const char *package_id, const char *feature_id, int index,
                          LauncherModValidation *out)
{
    FakeModFeature *x = of(user).feature(package_id, feature_id);
    if (!x || index < 0 || index >= (int)x->validations.size())
        return 0;
    *out = x->validations[index];
    return 1;
}

// Logs the request and answers, but leaves the resource's path and status alone; set_resource() is
// what changes those.
static int import_content(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                          const char *source_path)
{
    return of(user).allow("import_content " + s(package_id) + " " + s(feature_id) + " " + s(resource_id) + " " +
                          s(source_path))
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------
// The record

FakeModProvider::FakeModProvider()
{
    VantryLauncherCModProvider &t = table;
    // The table points back at this very object, so it has to stay at its address while the table
    // is in use. A member-wise copy would still call into the first one.
    t.user_data = this;
    t.package_count = package_count;
    t.get_package = get_package;
    t.get_package_option = get_package_option;
    t.get_package_option_choice = get_package_option_choice;
    t.set_package_option = set_package_option;
    t.version_count = version_count;
    t.get_version = get_version;
    t.select_version = select_version;
    t.install_package = install_package;
    t.remove_package = remove_package;
    t.set_package_enabled = set_package_enabled;
    t.broken_package_count = broken_package_count;
    t.get_broken_package = get_broken_package;
    t.commit = commit;
    t.commit_with_progress = commit_with_progress;
    t.last_error = last_error;
    // Starts at 0 although the prepare slot is filled; a test that needs another value sets it in
    // the table.
    t.prepare_enabled = 0;
    t.prepare = prepare;
    t.state_token = state_token;
    t.apply_lobby_mods = apply_lobby_mods;
    t.feature_count = feature_count;
    t.get_feature = get_feature;
    t.set_feature_enabled = set_feature_enabled;
    t.set_feature_quick = set_feature_quick;
    t.get_feature_option = get_feature_option;
    t.get_feature_option_choice = get_feature_option_choice;
    t.set_feature_option = set_feature_option;
    t.gate = 0;
    t.resource_count = resource_count;
    t.get_resource = get_resource;
    t.set_resource = set_resource;
    t.validation_count = validation_count;
    t.get_validation = get_validation;
    t.import_content = import_content;
    t.package_extension = nullptr;
    t.package_filter = nullptr;
}

// The new package is enabled, removable and has one version, marked current and equal to the
// record's version. The reference leads into `packages`, so finish with it before adding or
// removing another package.
FakeModPackage &FakeModProvider::add_package(const char *id, const char *name, const char *version)
{
    packages.emplace_back();
    FakeModPackage &p = packages.back();
    fake_text(p.record.id, id);
    fake_text(p.record.name, name);
    fake_text(p.record.version, version);
    p.record.enabled = 1;
    p.record.removable = 1;
    LauncherModVersion v{};
    fake_text(v.version, version);
    v.current = 1;
    p.versions.push_back(v);
    return p;
}

FakeModFeature &FakeModProvider::add_feature(const char *package_id, const char *id, const char *label,
                                             const char *group)
{
    features.emplace_back();
    FakeModFeature &x = features.back();
    fake_text(x.record.package_id, package_id);
    fake_text(x.record.id, id);
    fake_text(x.record.label, label);
    fake_text(x.record.group, group);
    // Copies the package's name and version as they are now, so the package must be added first. A
    // later select_version() changes the package record but not these copies.
    if (FakeModPackage *p = package(package_id)) {
        fake_text(x.record.package_name, p->record.name);
        fake_text(x.record.package_version, p->record.version);
    }
    return x;
}

VantryLauncherCModOption &FakeModProvider::add_option(std::vector<VantryLauncherCModOption> &options, const char *id,
                                                      const char *label, int kind, const char *value)
{
    options.emplace_back();
    VantryLauncherCModOption &o = options.back();
    // Clears the whole record before any field is set, so what is not named here, such as the
    // description and choice_count, starts empty or 0.
    memset(&o, 0, sizeof o);
    fake_text(o.id, id);
    fake_text(o.label, label);
    fake_text(o.value, value);
    // Starting value and default are the same, so a new option counts as unchanged until something
    // sets it.
    fake_text(o.default_value, value);
    o.kind = kind;
    o.max = 100;
    o.step = 1;
    o.scale = 1;
    return o;
}

VantryLauncherCModResource &FakeModProvider::add_resource(FakeModFeature &feature, const char *id, const char *label,
                                                          bool required, const char *kind)
{
    feature.resources.emplace_back();
    VantryLauncherCModResource &r = feature.resources.back();
    // Leaves the path and status empty and valid at 0, the state of a resource that nobody has
    // chosen yet.
    memset(&r, 0, sizeof r);
    fake_text(r.id, id);
    fake_text(r.label, label);
    fake_text(r.kind, kind);
    r.required = required;
    return r;
}

// A null or unknown id gives null, which the slots turn into a 0 answer. With two packages of one
// id, the first is found.
FakeModPackage *FakeModProvider::package(const char *id)
{
    for (FakeModPackage &p : packages)
        if (id && strcmp(p.record.id, id) == 0)
            return &p;
    return nullptr;
}

// Needs both ids, since two packages may each have a feature with the same id.
FakeModFeature *FakeModProvider::feature(const char *package_id, const char *id)
{
    for (FakeModFeature &x : features)
        if (package_id && id && strcmp(x.record.package_id, package_id) == 0 && strcmp(x.record.id, id) == 0)
            return &x;
    return nullptr;
}

// Returns a copy made under the lock, so the caller can go through it while another thread is
// still adding calls.
std::vector<std::string> FakeModProvider::calls() const
{
    std::lock_guard<std::mutex> lock(log_mutex);
    return log;
}

void FakeModProvider::clear_calls()
{
    std::lock_guard<std::mutex> lock(log_mutex);
    log.clear();
}

// Matches the start of the line, so "commit" also counts "commit_with_progress" lines. Add the
// space, as in "commit ", to count the one slot.
int FakeModProvider::count(const char *prefix) const
{
    std::lock_guard<std::mutex> lock(log_mutex);
    int n = 0;
    for (const std::string &line : log)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

std::string FakeModProvider::last(const char *prefix) const
{
    std::lock_guard<std::mutex> lock(log_mutex);
    // Goes from newest to oldest. The test comes before the decrement takes effect, so index 0 is
    // still visited, and an empty log skips the loop without the unsigned i causing trouble.
    for (size_t i = log.size(); i-- > 0;)
        if (log[i].rfind(prefix, 0) == 0)
            return log[i];
    return "";
}

// Logs the call first and then decides, so refused calls are in the log too. An entry in `refuse`
// may be a whole line or a bare slot name: "select_version skarrow.hd 1.4" blocks that one call,
// "select_version" blocks them all.
bool FakeModProvider::allow(const std::string &line)
{
    {
        // The lock covers the log alone and ends with this block. `refuse` is read without it, so
        // tests should fill it before another thread starts calling.
        std::lock_guard<std::mutex> lock(log_mutex);
        log.push_back(line);
    }
    // A line without arguments has no space; find() then gives npos and substr() takes the whole
    // line as the slot name.
    const std::string slot = line.substr(0, line.find(' '));
    return refuse.count(line) == 0 && refuse.count(slot) == 0;
}

// Builds packages first and features after them, because add_feature() copies the package's name
// and version. Each record is completed before the next is added to the same list, since adding
// can move the earlier ones.
void FakeModProvider::fill_demo()
{
    FakeModPackage &hd = add_package("skarrow.hd", "Skarrow HD", "2.0");
    fake_text(hd.record.authors, "Mira Vance and Tomas Lind");
    fake_text(hd.record.author_links[0].name, "Tomas Lind");
    fake_text(hd.record.author_links[0].address, "https://example.org/tomas");
    hd.record.author_link_count = 1;
    fake_text(hd.record.description, "Redrawn sprites and backgrounds at four times the resolution.");
    fake_text(hd.record.source_url, "https://example.org/skarrow-hd");
    fake_text(hd.record.license, "CC BY 4.0");
    // Zeroed, so `current` stays 0 and 2.0, added with the package, remains the current version.
    // This gives the package an older version to switch to.
    LauncherModVersion old{};
    fake_text(old.version, "1.4");
    hd.versions.push_back(old);
    add_package("classic.audio", "Classic Audio", "1.1");
    FakeModPackage &tools = add_package("speedrun.tools", "Speedrun Tools", "0.3");
    tools.record.has_warning = 1;
    fake_text(tools.record.warning, "Needs the 1.1 ROM revision.");

    FakeModFeature &sprites = add_feature("skarrow.hd", "hd-sprites", "HD sprites", "Graphics");
    sprites.record.enabled = 1;
    sprites.record.quick_access = 1;
    fake_text(sprites.record.description, "Replaces the game's sprites with redrawn ones.");
    // Must be finished before "palette" is added: both live in one vector, and growing it can
    // leave this reference dangling.
    VantryLauncherCModOption &smooth = add_option(sprites.options, "smooth", "Smooth scrolling", 0, "true");
    fake_text(smooth.description, "Scroll by sub-pixels.");
    VantryLauncherCModOption &palette = add_option(sprites.options, "palette", "Palette", 1, "warm");
    // Set by hand and to be kept equal to the number of choices stored below, because
    // get_feature_option() copies the record as it stands and does not count them.
    palette.choice_count = 2;
    LauncherModChoice warm{}, cool{};
    fake_text(warm.id, "warm");
    fake_text(warm.label, "Warm");
    fake_text(cool.id, "cool");
    fake_text(cool.label, "Cool");
    // The key must be the option's id, as choice_from() looks the list up by it.
    sprites.choices["palette"] = {warm, cool};
    VantryLauncherCModResource &pack = add_resource(sprites, "pack", "Sprite pack", true, "folder");
    fake_text(pack.path, "/home/player/mods/sprites");
    fake_text(pack.status, "Verified");
    // Path, status and flag are written directly, giving the state set_resource() would produce
    // but without a line in the log.
    pack.valid = 1;
    // Left without a path and not required, so the demo has a missing optional resource beside a
    // chosen required one.
    add_resource(sprites, "fonts", "Font sheet", false);
    LauncherModValidation v{};
    v.level = 2;
    fake_text(v.message, "Two sprites are missing from the pack; the originals are used.");
    fake_text(v.resource, "Sprite pack");
    sprites.validations.push_back(v);

    FakeModFeature &wide = add_feature("skarrow.hd", "widescreen", "Widescreen", "Graphics");
    wide.record.maturity = 1;
    FakeModFeature &music = add_feature("classic.audio", "orchestral", "Orchestral music", "Audio");
    music.record.enabled = 1;
    FakeModFeature &timer = add_feature("speedrun.tools", "timer", "Split timer");
    timer.record.maturity = 2;
    timer.record.attention = 1;
    fake_text(timer.record.note, "Shows over the game's status bar.");
}
