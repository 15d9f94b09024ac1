// Picker requests and the built-in browser. A request goes to the desktop's
// dialog program when one runs, else to the one browser the launcher draws
// in its own modal (or inside the setup wizard). The browser lists its
// folder afresh every frame it is drawn and hands the chosen path to the
// request's completion once, from the action button or Cancel; a request
// that replaces an open one drops the old completion uncalled.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_ui.h"

// Sends a file or folder request to a desktop dialog, or keeps it in one static picker state that
// is drawn as a browser until it finishes. zel_picker_request decides between the two;
// zel_builtin_picker_open fills the state, zel_builtin_picker_draw changes it frame by frame, and
// act checks the choice before zel_builtin_picker_finish resets the state and calls the
// completion. The completion receives the path, or null for a cancel, and the path is valid only
// during that call.
bool zel_picker_native_failed = false;

// Fields hold whole paths: a path that does not fit is refused, never cut.
enum { FIELD_MAX = PATH_MAX };

// The browser's single state; opening a request overwrites it. name may hold a whole path, as
// after a click in the list, or a typed name relative to folder. overwrite_armed means that the
// next press of the save button may replace an existing file. patterns empty means that all files
// are shown.
static struct ZelBuiltinPicker {
    bool active;
    bool embedded;
    bool focus_name;
    int mode;
    char title[96];
    char folder[FIELD_MAX];
    char name[FIELD_MAX];
    char message[256];
    bool overwrite_armed;
    std::vector<std::string> patterns;
    std::string filter_label;
    std::function<void(const char *)> on_done;
} picker;

// Dropping on_done here destroys whatever the completion captured, so zel_builtin_picker_finish
// moves it out before calling this.
static void picker_reset(void)
{
    picker.active = picker.embedded = picker.focus_name = picker.overwrite_armed = false;
    picker.mode = ZEL_PICK_OPEN;
    snprintf(picker.title, sizeof picker.title, "%s", "Select file");
    picker.folder[0] = picker.name[0] = picker.message[0] = '\0';
    picker.patterns.clear();
    picker.filter_label.clear();
    picker.on_done = nullptr;
}

int zel_builtin_picker_active(void)
{
    return picker.active;
}

int zel_builtin_picker_embedded(void)
{
    return picker.embedded;
}

ZelBuiltinPickerView zel_builtin_picker_view(void)
{
    return {picker.mode, picker.title, picker.folder, picker.name, picker.message, picker.overwrite_armed};
}

// Off when unset, empty, "0", "false" or "FALSE"; any other text, such as "1", turns the desktop
// dialogs off.
static bool forced_builtin(void)
{
    const char *v = getenv("VANTRY_UI_BUILTIN_FILE_PICKER");
    return v && *v && strcmp(v, "0") != 0 && strcmp(v, "false") != 0 && strcmp(v, "FALSE") != 0;
}

static ZelPickerSpy picker_spy;

void zel_picker_set_spy(ZelPickerSpy spy)
{
    picker_spy = spy;
}

// Takes the request by value and may call its completion before returning: the desktop dialog
// blocks here until it closes. With the built-in browser the function returns at once and the
// completion runs from a later draw.
void zel_picker_request(LauncherModel *model, ZelPickerRequest request)
{
    if (picker_spy) {
        picker_spy(model, request);
        return;
    }
    if (!forced_builtin() && zel_picker_native_available()) {
        // These pointers refer to the strings in request.patterns, which must stay unchanged until
        // the dialog returns. An empty list is passed as null, which the native functions take as
        // no filter.
        std::vector<const char *> patterns;
        for (const std::string &p : request.patterns)
            patterns.push_back(p.c_str());
        const char *const *list = patterns.empty() ? nullptr : patterns.data();
        const int count = (int)patterns.size();
        const char *title = request.title.empty() ? nullptr : request.title.c_str();
        const char *label = request.filter_label.empty() ? nullptr : request.filter_label.c_str();
        // A static buffer: the next native request overwrites it, so a completion that keeps the
        // path has to copy it.
        static char result[PATH_MAX];
        int r = -1;
        switch (request.mode) {
        case ZEL_PICK_OPEN: r = zel_native_open_file(title, list, count, label, result, sizeof result); break;
        case ZEL_PICK_SAVE: r = zel_native_save_file(title, list, count, label, result, sizeof result); break;
        case ZEL_PICK_FOLDER:
            r = zel_native_pick_folder(title, request.start_path.empty() ? nullptr : request.start_path.c_str(), result,
                                       sizeof result);
            break;
        default: break;
        }
        // 0 is a cancel, or a file the filter check refused, and completes the request with null.
        // Only a negative result goes on to the built-in browser, with the completion still
        // uncalled.
        if (r == 1 || r == 0) {
            if (request.on_done)
                request.on_done(r == 1 ? result : nullptr);
            return;
        }
        // Records that a desktop dialog was tried and failed. The next request still tries the
        // dialogs first, as this function does not read the flag.
        zel_picker_native_failed = true;
    }
    zel_builtin_picker_open(model, request);
}

void zel_pick_open_file(LauncherModel *model, const char *title, std::vector<std::string> &patterns,
                        const char *filter_label, std::function<void(const char *)> on_done)
{
    ZelPickerRequest request;
    request.mode = ZEL_PICK_OPEN;
    if (title)
        request.title = title;
    if (filter_label)
        request.filter_label = filter_label;
    // Takes over the caller's patterns. A moved-from vector has no promised content, so clear
    // makes sure the caller's is empty afterwards.
    request.patterns = std::move(patterns);
    patterns.clear();
    request.on_done = std::move(on_done);
    zel_picker_request(model, std::move(request));
}

// Sets no start folder: a desktop dialog then starts in the working folder, and the built-in
// browser chooses one by its own order of candidates.
void zel_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> on_done)
{
    ZelPickerRequest request;
    request.mode = ZEL_PICK_FOLDER;
    request.title = title ? title : "";
    request.on_done = std::move(on_done);
    zel_picker_request(model, std::move(request));
}

// ---------------------------------------------------------------------------
// Paths

static bool is_folder(const char *path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder; is_file treats links in the
    // same way.
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static bool is_file(const char *path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static bool exists(const char *path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as existing and saving over it
    // asks for confirmation too.
    return path && *path && lstat(path, &st) == 0;
}

// size includes the terminator: a field of PATH_MAX takes PATH_MAX - 1 bytes. On false the field
// keeps its old text, so callers can go on with the previous folder or name.
static bool put(char *field, size_t size, const std::string &text)
{
    if (text.size() >= size)
        return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

static std::string working_folder(void)
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

// The standard parent: "/a/b" -> "/a", "/a" -> "/", "/" -> "/", "a" -> "";
// a text ending in '/' only loses that '/'.
static std::string parent_of(const std::string &path)
{
    if (path.empty())
        return "";
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Gives "" for a text that ends in '/', which act uses to notice a save path without a file name.
static std::string file_name_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static std::string join(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    // The test keeps the root from doubling its slash: "/" and "x" give "/x", "/a" and "x" give
    // "/a/x".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// ---------------------------------------------------------------------------
// Opening and finishing

void zel_builtin_picker_open(LauncherModel *model, ZelPickerRequest &request)
{
    // A field of the previous request still being edited would write its
    // text back over the new request's.
    if (ImGui::GetCurrentContext())
        ImGui::ClearActiveID();
    // Clears the old state before the new request is moved in; the other way round the reset would
    // wipe the new patterns and completion.
    picker_reset();
    picker.active = true;
    picker.mode = request.mode;
    picker.embedded = request.embedded;
    picker.patterns = std::move(request.patterns);
    picker.filter_label = std::move(request.filter_label);
    picker.on_done = std::move(request.on_done);
    // Moved-from members have no promised content, so they are emptied to leave the caller's
    // request in a known state.
    request.patterns.clear();
    request.filter_label.clear();
    request.on_done = nullptr;
    const char *title = !request.title.empty()            ? request.title.c_str()
                        : request.mode == ZEL_PICK_FOLDER ? "Select folder"
                        : request.mode == ZEL_PICK_SAVE   ? "Save file"
                                                          : "Select file";
    snprintf(picker.title, sizeof picker.title, "%.95s", title);

    std::string start;
    const std::string &asked = request.start_path;
    const char *content = model ? launcher_rom_path(model) : nullptr;
    const char *appimage = getenv("VANTRY_APPIMAGE_PATH");
    const char *home = getenv("HOME");
    // The first usable candidate wins: the asked path, the model's content file, the folder of the
    // AppImage, HOME, then the working folder. An asked path that does not exist is passed over
    // without a message.
    if (!asked.empty() && (is_file(asked.c_str()) || is_folder(asked.c_str())))
        start = asked;
    else if (content && *content && is_file(content))
        start = content;
    else if (appimage && is_folder(parent_of(appimage).c_str()))
        start = parent_of(appimage);
    else if (home)
        start = home;
    else
        start = working_folder();

    // A file as start is split: "/a/b.cue" puts the whole path in the name field and "/a" in the
    // folder field. When choosing a folder, only the folder part is used.
    if (is_file(start.c_str())) {
        if (picker.mode != ZEL_PICK_FOLDER && !put(picker.name, sizeof picker.name, start))
            picker.name[0] = '\0';
        start = parent_of(start);
    }
    // parent_of gives "" for a bare name such as "b.cue", and HOME may name a folder that is gone;
    // both end in the working folder.
    if (start.empty() || !is_folder(start.c_str()))
        start = working_folder();
    if (!put(picker.folder, sizeof picker.folder, start))
        put(picker.folder, sizeof picker.folder, working_folder());
    picker.focus_name = true;
}

void zel_builtin_picker_finish(const char *path)
{
    // The completion is moved out and the state reset before it is called, so it can open a new
    // request without that being wiped afterwards. path must not point into picker, whose fields
    // the reset empties.
    std::function<void(const char *)> done = std::move(picker.on_done);
    picker_reset();
    if (done)
        done(path);
}

// ---------------------------------------------------------------------------
// Listing

static std::string lower(std::string text)
{
    // Changes ASCII letters only and ignores the locale; the bytes of UTF-8 characters stay as
    // they are.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

// Compares the file name without regard to ASCII case, for the listing and again when act checks a
// typed name. No patterns, an empty one, "*" and "*.*" let everything through, even names without
// a dot.
bool zel_builtin_picker_filter_match(const char *path)
{
    if (picker.patterns.empty())
        return true;
    const std::string text = path ? path : "";
    const std::string name = lower(file_name_of(text));
    for (const std::string &raw : picker.patterns) {
        const std::string p = lower(raw);
        if (p.empty() || p == "*" || p == "*.*")
            return true;
        // A leading '*' turns the rest into a required ending. For "*.cue" and "Game.CUE" the tail
        // ".cue" is compared from position 8 - 4 = 4 and matches. Further stars are taken
        // literally, and a pattern without a leading '*' must equal the whole name.
        if (p.size() >= 2 && p[0] == '*') {
            const std::string tail = p.substr(1);
            if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        } else if (p == name) {
            return true;
        }
    }
    return false;
}

bool zel_builtin_picker_entry_less(const ZelPickerEntry &a, const ZelPickerEntry &b)
{
    // Folders sort before files; within each group names are compared without ASCII case. Names
    // that differ only in case count as equal, and std::sort promises no order between them.
    if (a.folder != b.folder)
        return a.folder;
    return lower(file_name_of(a.path)) < lower(file_name_of(b.path));
}

// Fills out with the folder's entries, folders first. Returns 0 when the folder cannot be opened,
// except when permission is denied: that counts as an empty folder and returns 1.
int zel_builtin_picker_list(const char *folder, int mode, std::vector<ZelPickerEntry> *out)
{
    out->clear();
    DIR *dir = opendir(folder);
    if (!dir)
        return errno == EACCES || errno == EPERM;
    while (struct dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        const std::string path = join(folder, e->d_name);
        bool folder_entry;
        if (e->d_type == DT_DIR) {
            folder_entry = true;
        } else if (e->d_type == DT_REG) {
            folder_entry = false;
        } else {
            // Links, and entries whose type the file system does not report, are looked up with
            // stat, so a link to a folder is listed as a folder.
            struct stat st;
            if (stat(path.c_str(), &st) != 0)
                continue; // a dangling link
            folder_entry = S_ISDIR(st.st_mode);
        }
        // Choosing a folder hides files altogether. In the other modes folders stay listed
        // whatever the patterns, since they are the way to reach files below them.
        if (mode == ZEL_PICK_FOLDER && !folder_entry)
            continue;
        if (!folder_entry && !zel_builtin_picker_filter_match(path.c_str()))
            continue;
        out->push_back({path, folder_entry});
    }
    closedir(dir);
    std::sort(out->begin(), out->end(), zel_builtin_picker_entry_less);
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

static ImVec4 colour(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

static void message(const char *text)
{
    // Cuts the text to the 255 bytes the field holds.
    snprintf(picker.message, sizeof picker.message, "%s", text);
}

static void finish_with(const std::string &path, int in_popup)
{
    const std::string copy = path; // outlives the reset
    if (in_popup)
        ImGui::CloseCurrentPopup();
    zel_builtin_picker_finish(copy.c_str());
}

// The action button's press; true when the browser finished.
static bool act(int in_popup)
{
    // The chosen folder is the text of the folder field, checked afresh because it may have been
    // typed or removed since it was listed.
    if (picker.mode == ZEL_PICK_FOLDER) {
        if (is_folder(picker.folder)) {
            finish_with(picker.folder, in_popup);
            return true;
        }
        message("Open an existing folder first.");
        return false;
    }
    std::string p = picker.name;
    if (picker.mode == ZEL_PICK_SAVE) {
        // Refuses an empty field and a text such as "/a/", which names a folder but no file.
        if (p.empty() || file_name_of(p).empty()) {
            message("Type a file name to save as.");
            return false;
        }
        if (p[0] != '/')
            p = join(picker.folder, p);
        const std::string target = parent_of(p).empty() ? std::string(picker.folder) : parent_of(p);
        if (!is_folder(target.c_str())) {
            message("That folder does not exist.");
            return false;
        }
        // Folder and name may each fill their field, so the joined path can be nearly twice
        // FIELD_MAX; it is refused here, before the overwrite question.
        if (p.size() >= FIELD_MAX) {
            message("That path is too long.");
            return false;
        }
        // The first press on an existing file only arms the button and explains; the second one
        // finishes. The folder and length checks run again on both presses.
        if (exists(p.c_str()) && !picker.overwrite_armed) {
            picker.overwrite_armed = true;
            message("That file already exists. Press Overwrite to replace it.");
            return false;
        }
        finish_with(p, in_popup);
        return true;
    }
    // A typed relative name is looked up in the Folder field's folder.
    if (!p.empty() && p[0] != '/')
        p = join(picker.folder, p);
    // The filter applies to typed names as well, so a file hidden from the list cannot be chosen
    // by typing its name.
    if (is_file(p.c_str()) && zel_builtin_picker_filter_match(p.c_str())) {
        finish_with(p, in_popup);
        return true;
    }
    if (!picker.filter_label.empty())
        message(("Select an existing file matching: " + picker.filter_label.substr(0, 255)).c_str());
    else
        message("Select an existing file of the right type.");
    return false;
}

static int name_edited(ImGuiInputTextCallbackData *)
{
    // Runs on each edit of the name field: a confirmation given for one name must not carry over
    // to the newly typed one.
    picker.overwrite_armed = false;
    return 0;
}

// Draws into the current ImGui window and acts on this frame's input. in_popup tells whether that
// window is a popup to close on finishing; it must be non-zero only inside one, since
// CloseCurrentPopup works on the popup being drawn.
void zel_builtin_picker_draw(const LauncherTheme &theme, int in_popup)
{
    if (!picker.active)
        return;
    const float gap = 6;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 7));
    ImGui::TextUnformatted(picker.title);
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 12));
    ImGui::TextUnformatted("Built-in browser (no desktop file-picker service required)");
    if (!picker.filter_label.empty())
        ImGui::Text("Showing: %s", picker.filter_label.c_str());
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, gap));

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Folder");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500);
    // Enter only decides which message is shown. The listing below reads picker.folder every
    // frame, so it does not wait for Enter.
    if (ImGui::InputText("##builtin_picker_directory", picker.folder, sizeof picker.folder,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (is_folder(picker.folder))
            picker.message[0] = '\0';
        else
            message("That folder does not exist or cannot be opened.");
    }
    if (ImGui::Button("Up", ImVec2(82, 30))) {
        const std::string up = parent_of(picker.folder);
        // At the root parent_of returns "/" again, so Up stays there. A relative single name such
        // as "a" has no parent and is left unchanged.
        if (!up.empty() && put(picker.folder, sizeof picker.folder, up))
            picker.name[0] = picker.message[0] = '\0';
    }
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82, 30))) {
        const char *home = getenv("HOME");
        if (home && put(picker.folder, sizeof picker.folder, home))
            picker.name[0] = picker.message[0] = '\0';
    }

    std::vector<ZelPickerEntry> entries;
    // A message already on display is kept, so the more exact one set after Enter is not replaced
    // by this general one.
    if (!zel_builtin_picker_list(picker.folder, picker.mode, &entries) && !picker.message[0])
        message("Unable to open this folder.");
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), ImGuiChildFlags_Border);
    // A click is only noted in the loop and applied after the list is closed, so the rows of one
    // frame are all compared with the same picker.name.
    std::string clicked_folder, clicked_file;
    ImGuiListClipper clipper;
    // The clipper submits just the rows in view, which keeps drawing cheap in a large folder;
    // reading and sorting still cover all entries.
    clipper.Begin((int)entries.size());
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
            const ZelPickerEntry &e = entries[(size_t)i];
            const std::string name = file_name_of(e.path);
            const std::string text = e.folder ? "[Folder] " + name : name;
            // ImGui hides what follows "##" but uses it for the ID, so each row's ID depends on
            // its whole path.
            const std::string id = text + "##" + e.path;
            // Compares whole paths: a clicked file is highlighted, a typed relative name
            // highlights no row.
            const bool selected = !e.folder && e.path == picker.name;
            if (ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick))
                (e.folder ? clicked_folder : clicked_file) = e.path;
        }
    }
    ImGui::EndChild();
    // Entering a folder clears the chosen name, which belonged to the previous one. A path too
    // long for the field changes nothing.
    if (!clicked_folder.empty() && put(picker.folder, sizeof picker.folder, clicked_folder))
        picker.name[0] = picker.message[0] = '\0';
    if (!clicked_file.empty() && put(picker.name, sizeof picker.name, clicked_file))
        picker.message[0] = '\0';

    if (picker.mode != ZEL_PICK_FOLDER) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(picker.mode == ZEL_PICK_SAVE ? "Save as" : "File");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        // Moves the keyboard to the name field once, on the first draw after opening; doing so
        // every frame would take the focus from the folder field.
        if (picker.focus_name) {
            ImGui::SetKeyboardFocusHere();
            picker.focus_name = false;
        }
        ImGui::InputText("##builtin_picker_selected", picker.name, sizeof picker.name, ImGuiInputTextFlags_CallbackEdit,
                         name_edited);
    }
    if (picker.message[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 14));
        ImGui::TextWrapped("%s", picker.message);
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, gap));

    const char *action = picker.mode == ZEL_PICK_FOLDER ? "Use this folder"
                         : picker.mode == ZEL_PICK_SAVE ? (picker.overwrite_armed ? "Overwrite" : "Save here")
                                                        : "Use selected file";
    char label[64];
    // "###" makes the ID depend only on the text from there on, so the button stays the same
    // widget for ImGui when its caption changes from "Save here" to "Overwrite".
    snprintf(label, sizeof label, "%s###builtin_picker_action", action);
    // After act returns true the state is reset, and the completion may already have opened
    // another request, so nothing more is drawn from this one.
    if (ImGui::Button(label, ImVec2(180, 34)) && act(in_popup))
        return;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(110, 34))) {
        if (in_popup)
            ImGui::CloseCurrentPopup();
        // Cancel completes the request with null, as a cancelled desktop dialog does, so callers
        // handle one case.
        zel_builtin_picker_finish(nullptr);
    }
}
