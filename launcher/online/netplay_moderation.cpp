// The moderation list and the network settings file. The list's file is
// this module's own syntax ("[section]" headers, "id = name" lines), so a
// stored id never holds a character of that syntax and a stored name never
// holds a line break: what is saved reads back as the same table.
#include "netplay_moderation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_io.h"
#include "launcher_model.h"

namespace {

// One listed player. The id is the lookup key and is unique in the table; the name is display
// text; state is MODERATION_IGNORED or MODERATION_BLOCKED, since an entry set to 0 is removed
// instead of kept.
struct Entry {
    char id[MODERATION_ID_MAX];
    char name[MODERATION_NAME_MAX];
    int state;
};

// Slots 0 to entry_count - 1 are in use. Slots past that may still hold the text of removed
// entries.
Entry entries[MODERATION_MAX];
int entry_count;
// Set by either load function. Saving is refused before that, as list_path would still be empty.
bool loaded;
char list_path[1024];

// The blocked list as last sent to the provider.
bool published;
// Has meaning only while `published` is true: an empty string can be a list that was sent, so the
// flag is what tells that from nothing sent yet.
std::string published_text;

const char HEADER[] = "# Players you have chosen not to hear from, or not to meet.\n"
                      "#\n"
                      "# The key on the left is an opaque account id from the lobby server.\n"
                      "# The name on the right is only a LABEL, so this file is readable --\n"
                      "# it is never matched on, and it is whatever the player was last\n"
                      "# called. Renaming does not escape this list, and nobody inherits an\n"
                      "# entry by taking a name.\n"
                      "#\n"
                      "#   [ignored]  their chat is hidden\n"
                      "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
                      "#              pair you\n"
                      "#\n"
                      "# Written by the launcher; safe to edit by hand while it is closed.\n";
// sizeof counts the closing NUL, hence the - 1. An edit to the header text has to change this
// number with it.
static_assert(sizeof HEADER - 1 == 561, "the list's header is 561 bytes");

// Limits without the NUL; line buffers are declared one byte larger.
enum { LIST_LINE_MAX = 511, SETTINGS_LINE_MAX = 319 };
// Both files are short lists; a larger file is refused whole.
constexpr size_t TEXT_FILE_MAX_BYTES = (size_t)4 << 20;

// Reads one line of at most `limit` bytes (its LF not counted) into `line`
// (limit + 1 bytes). 0 at the end of the file; -1 for a longer line, which
// is consumed whole; else 1.
int read_line(FILE *file, char *line, size_t limit)
{
    // `any` separates a blank line, which returns 1 with empty text, from the end of the file. A
    // last line without an LF is still returned, and the next call gives 0.
    size_t n = 0;
    int c;
    bool any = false, too_long = false;
    while ((c = fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // Bytes past the limit are dropped while reading goes on to the LF, so the next call
        // starts on a fresh line and not in the middle of the long one.
        if (n < limit)
            line[n++] = (char)c;
        else
            too_long = true;
    }
    line[n] = '\0';
    if (!any)
        return 0;
    return too_long ? -1 : 1;
}

// The file as a checked read (regular files only); a refusal other than a
// missing file is said once on stderr with the path.
FILE *open_text(const char *path)
{
    // A missing file stays silent because both readers treat it as an ordinary case and leave the
    // caller's data as it was.
    int status = CYC_READ_OK;
    char reason[160] = "";
    FILE *file = cyc_file_open_checked(path, TEXT_FILE_MAX_BYTES, nullptr, &status, reason, sizeof reason);
    if (!file && status != CYC_READ_MISSING)
        fprintf(stderr, "[launcher] cannot read %s: %s\n", path, reason);
    return file;
}

// Linear search by exact, case-sensitive match. Gives -1 for a null, empty or unlisted id.
int find(const char *id)
{
    if (!id || !*id)
        return -1;
    for (int i = 0; i < entry_count; i++)
        if (strcmp(entries[i].id, id) == 0)
            return i;
    return -1;
}

// A label: control bytes become blanks, trimmed, cut to 63 bytes.
void copy_name(char *out, const char *name)
{
    // Works on its own copy of the text. For example, "  Bob\tLee\n" becomes "Bob Lee". The
    // unsigned comparison leaves bytes from 0x80 up alone, so UTF-8 names survive.
    std::string text(name ? name : "");
    for (char &c : text)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = ' ';
    const size_t first = text.find_first_not_of(' ');
    // A name of nothing but blanks has no first character to keep, so the whole text is erased. On
    // empty text the next search gives npos, and npos + 1 wraps to 0, which makes that erase
    // harmless.
    text.erase(0, first == std::string::npos ? text.size() : first);
    text.erase(text.find_last_not_of(' ') + 1);
    snprintf(out, MODERATION_NAME_MAX, "%s", text.c_str());
}

// Appends to the table, so start_load has to empty it first. Lines that do not fit the syntax are
// skipped one by one and do not end the load.
void read_list(const char *path)
{
    FILE *file = open_text(path);
    if (!file)
        return;
    char line[LIST_LINE_MAX + 1];
    int state = 0, got;
    // The count is tested before reading, so a full table ends the loop and no entry is written
    // past the array.
    while (entry_count < MODERATION_MAX && (got = read_line(file, line, LIST_LINE_MAX)) != 0) {
        if (got < 0)
            continue;
        moderation_trim(line);
        if (!line[0] || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // An unknown section sets the state to 0, which drops its lines, just as lines ahead
            // of the first header are dropped.
            state = strcmp(line, "[ignored]") == 0   ? MODERATION_IGNORED
                    : strcmp(line, "[blocked]") == 0 ? MODERATION_BLOCKED
                                                     : 0;
            continue;
        }
        if (!state)
            continue;
        // Splits at the first '=', so "abc = x=y" gives id "abc" and name "x=y". Without any '='
        // the whole line is the id and the label becomes empty.
        char *name = strchr(line, '=');
        if (name)
            *name++ = '\0';
        moderation_trim(line);
        // Too long an id is refused here, not cut. For a repeated id the first line wins, even
        // when the second stands in the other section.
        if (strlen(line) >= MODERATION_ID_MAX || !moderation_id_valid(line) || find(line) >= 0)
            continue;
        Entry &e = entries[entry_count++];
        snprintf(e.id, sizeof e.id, "%s", line);
        copy_name(e.name, name);
        e.state = state;
    }
    fclose(file);
}

// Empties the table and fixes where later saves go. It marks the list as loaded before any file is
// read, so a first save can create a file that did not exist.
void start_load(const char *save_path)
{
    entry_count = 0;
    loaded = true;
    snprintf(list_path, sizeof list_path, "%s", save_path);
}

bool file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

} // namespace

// Trims in place. Blanks and tabs go from both ends, CR and LF from the end only: " a b \r\n"
// becomes "a b". The ranges overlap, so this needs memmove, and n + 1 carries the NUL along.
void moderation_trim(char *text)
{
    if (!text)
        return;
    size_t start = 0;
    while (text[start] == ' ' || text[start] == '\t')
        start++;
    size_t n = strlen(text + start);
    memmove(text, text + start, n + 1);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = '\0';
}

// Refuses control bytes, blanks, DEL and the characters "=;[]#". Barring ';' also lets
// moderation_blocked_list join ids with it unescaped. Length is not checked here; callers do that.
int moderation_id_valid(const char *id)
{
    if (!id || !*id)
        return 0;
    for (const unsigned char *p = (const unsigned char *)id; *p; p++)
        if (*p <= ' ' || *p == 0x7f || strchr("=;[]#", *p))
            return 0;
    return 1;
}

void moderation_load(const char *folder)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/moderation.ini", folder && *folder ? folder : ".");
    start_load(path);
    read_list(path);
}

// Keeps the list in the settings file's folder, and reads the program folder's copy when no list
// is there yet. Without a settings path it behaves as moderation_load.
void moderation_load_beside(const char *settings_path, const char *program_folder)
{
    if (!settings_path || !*settings_path) {
        moderation_load(program_folder);
        return;
    }
    const char *slash = strrchr(settings_path, '/');
    char path[1024];
    // The + 1 keeps the slash: "cfg/net.ini" becomes "cfg/moderation.ini".
    if (slash)
        snprintf(path, sizeof path, "%.*smoderation.ini", (int)(slash - settings_path + 1), settings_path);
    else
        snprintf(path, sizeof path, "moderation.ini");
    // The save path is set before the source is chosen, so entries taken from the program folder's
    // copy are later saved beside the settings.
    start_load(path);
    // An existing file wins even if it lists nobody; otherwise entries the player had removed
    // would return from the program folder's copy.
    if (file_exists(path)) {
        read_list(path);
        return;
    }
    char program_copy[1024];
    snprintf(program_copy, sizeof program_copy, "%s/moderation.ini",
             program_folder && *program_folder ? program_folder : ".");
    read_list(program_copy);
}

// Empty before the first load. The pointer is to the module's own buffer, whose text changes with
// the next load.
const char *moderation_path(void)
{
    return list_path;
}

// Builds the whole text in memory and hands it to one atomic write. Returns 0 on success and -1 if
// nothing was loaded or the write failed.
int moderation_save(void)
{
    if (!loaded)
        return -1;
    std::string text(HEADER);
    static const char *const sections[2] = {"ignored", "blocked"};
    // The lookup by state - 1 relies on the two states being 1 and 2, in the order of `sections`.
    for (int state = MODERATION_IGNORED; state <= MODERATION_BLOCKED; state++) {
        bool any = false;
        for (int i = 0; i < entry_count; i++) {
            const Entry &e = entries[i];
            if (e.state != state)
                continue;
            // The section header is written with its first entry, so a section without entries
            // leaves no header behind.
            if (!any) {
                text += "\n[";
                text += sections[state - 1];
                text += "]\n";
                any = true;
            }
            // Ids and names were cleaned when stored; the name is cleaned
            // again so that no table content can break the file's lines.
            char name[MODERATION_NAME_MAX];
            copy_name(name, e.name);
            text += e.id;
            text += " = ";
            text += name;
            text += '\n';
        }
    }
    char reason[256] = "";
    if (!cyc_file_write_atomic_ex(list_path, text.data(), text.size(), reason, sizeof reason)) {
        fprintf(stderr, "[launcher] cannot save the moderation list to %s: %s\n", list_path,
                reason[0] ? reason : "write failed");
        return -1;
    }
    return 0;
}

int moderation_state(const char *id)
{
    const int i = find(id);
    return i < 0 ? 0 : entries[i].state;
}

bool moderation_is_listed(const char *id)
{
    return moderation_state(id) != 0;
}

bool moderation_is_blocked(const char *id)
{
    return moderation_state(id) == MODERATION_BLOCKED;
}

// Adds, changes or, with state 0, removes an entry, then saves the list at once. A null or empty
// id or a state out of range is ignored.
void moderation_set(const char *id, const char *name, int state)
{
    if (!id || !*id || state < 0 || state > MODERATION_BLOCKED)
        return;
    int i = find(id);
    if (i < 0) {
        // A new id is stored cut to MODERATION_ID_MAX - 1 bytes, so the cut form is looked up as
        // well; otherwise setting the same long id twice would add it twice.
        char cut[MODERATION_ID_MAX];
        snprintf(cut, sizeof cut, "%s", id);
        if (state == 0 || entry_count >= MODERATION_MAX || !moderation_id_valid(cut))
            return;
        i = find(cut);
        if (i < 0) {
            i = entry_count++;
            memcpy(entries[i].id, cut, sizeof cut);
            // The slot may hold the name of a removed entry, which would show up if the caller
            // passes no name.
            entries[i].name[0] = '\0';
        }
    }
    if (state == 0) {
        // The last entry moves into the gap, so the order can change and indexes used with
        // moderation_entry must be read again after a removal.
        entries[i] = entries[--entry_count];
    } else {
        entries[i].state = state;
        // Without a new name the old label stays.
        if (name && *name)
            copy_name(entries[i].name, name);
    }
    moderation_save();
}

int moderation_count(void)
{
    return entry_count;
}

// Copies entry `index` out, cutting text to the given sizes. Any output may be null. Returns 0 for
// an index outside 0 to moderation_count() - 1, leaving the outputs untouched.
int moderation_entry(int index, char *id, size_t id_size, char *name, size_t name_size, int *state)
{
    if (index < 0 || index >= entry_count)
        return 0;
    const Entry &e = entries[index];
    if (id && id_size)
        snprintf(id, id_size, "%s", e.id);
    if (name && name_size)
        snprintf(name, name_size, "%s", e.name);
    if (state)
        *state = e.state;
    return 1;
}

// Joins the blocked ids with ';' and returns the full length without the NUL, whatever the
// capacity. Ids "ab" and "cde" return 6 and need 7 bytes; with a capacity of 6 the buffer holds
// just "ab".
size_t moderation_blocked_list(char *buffer, size_t capacity)
{
    if (buffer && capacity)
        buffer[0] = '\0';
    size_t needed = 0, written = 0;
    bool full = !buffer || capacity == 0;
    for (int i = 0; i < entry_count; i++) {
        if (entries[i].state != MODERATION_BLOCKED)
            continue;
        const size_t separator = needed ? 1 : 0;
        const size_t length = strlen(entries[i].id);
        needed += separator + length;
        if (full)
            continue;
        if (written + separator + length + 1 > capacity) {
            // Once an id does not fit, later ones are only counted. The buffer thus holds the
            // leading ids whole, never half an id or a list with a gap.
            full = true;
            continue;
        }
        if (separator)
            buffer[written++] = ';';
        // length + 1 copies the NUL too, so the buffer is terminated after each id and the next
        // one overwrites that NUL.
        memcpy(buffer + written, entries[i].id, length + 1);
        written += length;
    }
    return needed;
}

// Can be called repeatedly: it sends the list when it differs from the last one sent, and once
// after each new connection, even if empty.
void launcher_netplay_publish_blocked(LauncherModel *model)
{
    if (!model || !model->netplay_on || !model->netplay_provider)
        return;
    const LauncherNetplayProvider *p = model->netplay_provider;
    if (!p->set_blocked_accounts)
        return;
    if (!p->is_connected || !p->is_connected(p->user_data)) {
        // Forgetting the last send while offline makes the next connected call send the list
        // again, although its text is unchanged.
        published = false;
        return;
    }
    // The first call measures and the second fills; the + 1 makes room for the NUL, which the
    // resize then takes off the string's length.
    std::string list(moderation_blocked_list(nullptr, 0) + 1, '\0');
    moderation_blocked_list(list.data(), list.size());
    list.resize(strlen(list.c_str()));
    if (published && list == published_text)
        return;
    published_text = list;
    published = true;
    p->set_blocked_accounts(p->user_data, published_text.c_str());
}

// ---------------------------------------------------------------------------
// The network settings file.

int netplay_network_settings_read(const char *path, NetplayNetworkSettings *settings)
{
    // Returns a set of NETPLAY_SETTINGS_ bits for the values found. Fields without a value in the
    // file keep what the caller put there, so defaults can be filled in beforehand.
    if (!path || !settings)
        return 0;
    FILE *file = open_text(path);
    if (!file)
        return 0;
    int set = 0, got;
    char line[SETTINGS_LINE_MAX + 1];
    while ((got = read_line(file, line, SETTINGS_LINE_MAX)) != 0) {
        if (got < 0)
            continue;
        line[strcspn(line, "\r")] = '\0';
        char *value = strchr(line, '=');
        // An empty value counts as absent: its bit stays clear and the field is unchanged.
        if (!value || !value[1])
            continue;
        *value++ = '\0';
        // Keys must match exactly, with no blanks around them, and a key that appears twice takes
        // its last value.
        if (strcmp(line, "lobby_url") == 0) {
            snprintf(settings->lobby_url, sizeof settings->lobby_url, "%s", value);
            set |= NETPLAY_SETTINGS_URL;
        } else if (strcmp(line, "preferred_ip") == 0) {
            snprintf(settings->preferred_ip, sizeof settings->preferred_ip, "%s", value);
            set |= NETPLAY_SETTINGS_IP;
        } else if (strcmp(line, "preferred_port") == 0) {
            snprintf(settings->port, sizeof settings->port, "%s", value);
            set |= NETPLAY_SETTINGS_PORT;
        }
    }
    fclose(file);
    return set;
}

// Creates the folders, then replaces the file in one atomic write. Returns 1 on success, 0
// otherwise.
int netplay_network_settings_write(const char *path, const NetplayNetworkSettings *settings)
{
    if (!path || !*path || !settings)
        return 0;
    // Make the missing folders of the path, one level at a time.
    std::string folder(path);
    // The search starts at 1 to pass over a leading slash: "/a/b/net.ini" tries "/a", then "/a/b".
    // The last part is the file name and is not made into a folder.
    for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
        const std::string prefix = folder.substr(0, at);
        // A folder that already exists is the normal case. Any other error ends the loop, and the
        // write below then reports whether the path can be used.
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            break;
    }
    // Large enough for the longest values: 255 + 63 + 15 bytes, plus 41 for keys and line breaks,
    // make 374 and a NUL.
    char text[512];
    // A value ends at a line break, as the reader ends it.
    auto line = [](const char *value, size_t max) { return (int)std::min(strcspn(value, "\r\n"), max); };
    const int n = snprintf(text, sizeof text, "lobby_url=%.*s\npreferred_ip=%.*s\npreferred_port=%.*s\n",
                           line(settings->lobby_url, 255), settings->lobby_url, line(settings->preferred_ip, 63),
                           settings->preferred_ip, line(settings->port, 15), settings->port);
    char reason[256] = "";
    // A formatting error or cut text is refused before the write, so the old file is not replaced
    // by half a file.
    if (n < 0 || (size_t)n >= sizeof text ||
        !cyc_file_write_atomic_ex(path, text, (size_t)n, reason, sizeof reason)) {
        fprintf(stderr, "[launcher] cannot save the network settings to %s: %s\n", path,
                reason[0] ? reason : "write failed");
        return 0;
    }
    return 1;
}
