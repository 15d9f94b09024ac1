// File and folder pickers: the desktop's dialog programs (zenity or
// kdialog, found on PATH and run without a shell), and the browser drawn
// inside the launcher when no dialog program can run. Every picker of the
// launcher goes through zel_picker_request, whose completion receives the
// chosen path or null exactly once. UI thread only: a desktop dialog blocks
// the calling thread until the program exits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "launcher_shell.h"

// ---------------------------------------------------------------------------
// Desktop dialogs. Results: 1 a path was chosen, 0 cancelled, -1 the dialog
// could not run (one "[launcher] file picker:" line on stderr says why).

// 1 when an absolute PATH entry holds an executable of that name; the
// found file's path goes to out (may be null). Empty and relative entries
// are skipped: nothing in the working folder is ever run.
int zel_find_program(const char *name);
int zel_find_program_path(const char *name, char *out, size_t size);
int zel_picker_native_available(void);
int zel_picker_prefers_kdialog(void);

// Runs argv (argv[0] the program's name) with the scrubbed environment; the
// chosen path (the first line of its output) goes to out. A path that does
// not fit out whole fails the dialog.
int zel_picker_run_child(const char *const *argv, char *out, size_t size);
void zel_picker_filter_text(char out[256], const char *const *patterns, int count);
void zel_free_string_list(char **list);

// The environment a dialog program gets; null when it cannot be made. Free
// it with zel_free_string_list.
char **zel_picker_child_environment(char *const *environment);

int zel_picker_zenity_open(const char *title, const char *const *patterns, int count, const char *label, char *out,
                           size_t size);
int zel_picker_kdialog_open(const char *title, const char *const *patterns, int count, const char *label, char *out,
                            size_t size);
int zel_picker_zenity_save(const char *title, const char *const *patterns, int count, const char *label, char *out,
                           size_t size);
int zel_picker_kdialog_save(const char *title, const char *const *patterns, int count, const char *label, char *out,
                            size_t size);
int zel_picker_zenity_folder(const char *title, const char *start, char *out, size_t size);
int zel_picker_kdialog_folder(const char *title, const char *start, char *out, size_t size);

int zel_native_open_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                         size_t size);
int zel_native_save_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                         size_t size);
int zel_native_pick_folder(const char *title, const char *start, char *out, size_t size);
int zel_native_pick_folder_cwd(const char *title, char *out, size_t size);
// 1 picked, else 0.
int zel_native_pick_game_file(char *out, size_t size);
int zel_native_open_file_simple(const char *title, const char *const *patterns, int count, const char *label, char *out,
                                size_t size);
int zel_native_save_file_simple(const char *title, const char *const *patterns, int count, const char *label, char *out,
                                size_t size);
int zel_native_pick_folder_simple(const char *title, char *out, size_t size);

// 1 when the chosen file passes the patterns; otherwise warns, empties the
// path and returns 0.
int zel_picker_check_filter(const char *title, const char *const *patterns, int count, char *path);
// The warning box: a modal of the launcher frame while a frame is being
// drawn, else a line on stderr.
void zel_picker_warn(const char *title, const char *text);
// 1 when VANTRY_UI_PICKER_SELFTEST ran the self-test (stdout lines).
int zel_picker_selftest(void);

// ---------------------------------------------------------------------------
// Requests and the built-in browser

enum { ZEL_PICK_OPEN = 0, ZEL_PICK_SAVE = 1, ZEL_PICK_FOLDER = 2 };

struct ZelPickerRequest {
    int mode = ZEL_PICK_OPEN;
    std::string title;
    std::vector<std::string> patterns; // empty: every file
    std::string filter_label;
    std::string start_path;
    bool embedded = false;
    std::function<void(const char *)> on_done; // the path, or null on cancel
};

// Set the first time a desktop dialog fails; never cleared.
extern bool zel_picker_native_failed;

void zel_picker_request(LauncherModel *model, ZelPickerRequest request);
// Page tests take every request here instead of a dialog or the browser;
// null restores them.
typedef void (*ZelPickerSpy)(LauncherModel *model, ZelPickerRequest &request);
void zel_picker_set_spy(ZelPickerSpy spy);
void zel_pick_open_file(LauncherModel *model, const char *title, std::vector<std::string> &patterns,
                        const char *filter_label, std::function<void(const char *)> on_done);
void zel_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> on_done);

void zel_builtin_picker_open(LauncherModel *model, ZelPickerRequest &request);
void zel_builtin_picker_finish(const char *path);
int zel_builtin_picker_active(void);
int zel_builtin_picker_embedded(void);
bool zel_builtin_picker_filter_match(const char *path);

// The browser's fields as they stand (for its hosts and tests).
struct ZelBuiltinPickerView {
    int mode;
    const char *title;
    const char *folder;
    const char *name;
    const char *message;
    bool overwrite_armed;
};
ZelBuiltinPickerView zel_builtin_picker_view(void);

struct ZelPickerEntry {
    std::string path;
    bool folder;
};
bool zel_builtin_picker_entry_less(const ZelPickerEntry &a, const ZelPickerEntry &b);
// The folder's entries as the browser lists them (folders only in mode 2);
// 0 when it cannot be listed for another reason than permission.
int zel_builtin_picker_list(const char *folder, int mode, std::vector<ZelPickerEntry> *out);
