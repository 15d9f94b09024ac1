// INI helpers shared by the binding files. ini_set_value keeps every line it
// does not change: it reads the file whole, edits one key line in a list of
// lines and writes the list back through the atomic writer, so a failed
// write never leaves a short file behind.
#include "bindings_internal.h"
#include "launcher_bindings.h"

#include "file_io.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A binding file is a few kilobytes of text.
static const size_t BINDS_FILE_MAX_BYTES = (size_t)16 << 20;

// Tells a missing file from an unreadable one: writers start a missing file from nothing but must
// leave an unreadable one alone. Both outputs are cleared first, so the caller may free *out after
// any result. On success the caller owns the text.
int binds_read_file(const char *path, char **out, size_t *out_length)
{
    *out = nullptr;
    if (out_length)
        *out_length = 0;
    if (!path || !path[0])
        return BINDS_FILE_UNREADABLE;
    uint8_t *buf = nullptr;
    size_t size = 0;
    char reason[160] = "";
    const int status =
        cyc_file_read_checked(path, 0, BINDS_FILE_MAX_BYTES, nullptr, &buf, &size, reason, sizeof reason);
    if (status == CYC_READ_MISSING)
        return BINDS_FILE_MISSING;
    if (status != CYC_READ_OK || !buf) {
        // Said once per file: the binding files are read again on every edit.
        static std::string said;
        if (said != path) {
            said = path;
            fprintf(stderr, "[launcher] cannot read %s: %s; it is left unchanged\n", path, reason);
        }
        return BINDS_FILE_UNREADABLE;
    }
    // One byte more than the file for the terminating zero, which the reported length does not
    // count.
    char *text = (char *)malloc(size + 1);
    if (!text) {
        free(buf);
        return BINDS_FILE_UNREADABLE;
    }
    memcpy(text, buf, size);
    text[size] = 0;
    free(buf);
    *out = text;
    if (out_length)
        *out_length = size;
    return BINDS_FILE_OK;
}

int binds_write_file(const char *path, const std::string &text)
{
    return cyc_file_write_atomic(path, text.data(), text.size());
}

char *read_whole_file(const char *path, size_t *out_length)
{
    // Missing and unreadable both come back as null here, so code that goes on to write the file
    // should use binds_read_file, which keeps them apart.
    char *text = nullptr;
    size_t length = 0;
    if (binds_read_file(path, &text, &length) != BINDS_FILE_OK) {
        if (out_length)
            *out_length = 0;
        return nullptr;
    }
    if (out_length)
        *out_length = length;
    return text;
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static const char *skip_blanks(const char *s)
{
    // The terminating zero is not a blank, so the loop stops at the end of the text.
    while (is_blank(*s))
        s++;
    return s;
}

static bool prefix_nocase(const char *text, const char *prefix, size_t n)
{
    // Text shorter than n fails at its terminating zero, before anything past it is read. prefix
    // must hold at least n characters. The casts keep bytes above 127 from becoming negative.
    for (size_t i = 0; i < n; i++) {
        if (!text[i] || SDL_tolower((unsigned char)text[i]) != SDL_tolower((unsigned char)prefix[i]))
            return false;
    }
    return true;
}

// The key's line: the key (any case), optional blanks, then "=".
static bool is_key_line(const char *s, const char *key, size_t key_length)
{
    if (!prefix_nocase(s, key, key_length))
        return false;
    // The "=" must come right after the key or its blanks, so "Vol" does not match "Volume = 1".
    return *skip_blanks(s + key_length) == '=';
}

// A header's name when the line is one ("[name]" after leading blanks).
static bool header_name(const std::string &line, std::string *name)
{
    // Text after the "]" is ignored, and a header without one takes the rest of the line as its
    // name.
    const char *s = skip_blanks(line.c_str());
    if (*s != '[')
        return false;
    s++;
    const char *end = strchr(s, ']');
    *name = end ? std::string(s, (size_t)(end - s)) : std::string(s);
    return true;
}

static bool has_any(const char *text, const char *chars)
{
    return text && strpbrk(text, chars) != nullptr;
}

// A newline ends a line and does not start an empty one: "a\r\nb\n" gives "a" and "b", while
// "a\n\n" gives "a" and "". Null text is fine with length 0.
void binds_split_lines(const char *text, size_t length, std::vector<std::string> *lines)
{
    lines->clear();
    size_t start = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] != '\n')
            continue;
        size_t end = i;
        if (end > start && text[end - 1] == '\r')
            end--;
        lines->emplace_back(text + start, end - start);
        start = i + 1;
    }
    // A last line without a newline is still kept.
    if (start < length)
        lines->emplace_back(text + start, length - start);
}

int ini_set_value(const char *path, const char *section, const char *key, const char *value)
{
    // Finds the section, then the key inside it, and changes or adds a single line; a new section
    // also brings its header. The first section with the name is used, in any case of letters.
    if (!value)
        value = "";
    if (!path || !path[0] || !section || !section[0] || !key || !key[0])
        return 0;
    // Outside text (a device name) must not add lines or sections.
    if (has_any(section, "\r\n]") || has_any(key, "\r\n=[]") || has_any(value, "\r\n"))
        return 0;

    char *text = nullptr;
    size_t length = 0;
    const int status = binds_read_file(path, &text, &length);
    // A missing file passes this check with null text and no lines, and so reaches the branch that
    // creates it.
    if (status == BINDS_FILE_UNREADABLE)
        return 0;
    std::vector<std::string> lines;
    binds_split_lines(text, length, &lines);
    free(text);

    char line_buf[768];
    snprintf(line_buf, sizeof line_buf, "%s = %s", key, value);
    char header_buf[96];
    snprintf(header_buf, sizeof header_buf, "[%s]", section);
    const std::string new_line = line_buf;

    if (lines.empty()) {
        lines.push_back(header_buf);
        lines.push_back(new_line);
    } else {
        const size_t section_length = strlen(section);
        // Both start past the last line: open left there means no such section, close left there
        // means the section runs to the end of the file.
        size_t open = lines.size();
        size_t close = lines.size();
        std::string name;
        for (size_t i = 0; i < lines.size(); i++) {
            if (!header_name(lines[i], &name))
                continue;
            if (open == lines.size()) {
                // The lengths must agree as well, since the prefix test alone would accept a
                // longer name that starts with the section's.
                if (name.size() == section_length && prefix_nocase(name.c_str(), section, section_length))
                    open = i;
            } else {
                close = i;
                break;
            }
        }
        const size_t key_length = strlen(key);
        if (open == lines.size()) {
            if (!lines.back().empty())
                lines.emplace_back();
            lines.push_back(header_buf);
            lines.push_back(new_line);
        } else if (close == open + 1) {
            // The section is only a header, so the key goes straight below it.
            lines.insert(lines.begin() + (long)open + 1, new_line);
        } else {
            // Two passes let a live line win over a commented one. With "# Volume = 5" above
            // "Volume = 3", the first pass picks the second line and the comment stays.
            size_t found = lines.size();
            for (size_t i = open + 1; i < close && found == lines.size(); i++) {
                const char *s = skip_blanks(lines[i].c_str());
                if (*s != '#' && is_key_line(s, key, key_length))
                    found = i;
            }
            // Runs only when no live line was found. A commented "# key = ..." line is then
            // replaced, which puts the setting where the file already mentions it. Just one "#" is
            // skipped.
            for (size_t i = open + 1; i < close && found == lines.size(); i++) {
                const char *s = skip_blanks(lines[i].c_str());
                if (*s == '#')
                    s = skip_blanks(s + 1);
                if (is_key_line(s, key, key_length))
                    found = i;
            }
            if (found != lines.size()) {
                lines[found] = new_line;
            } else {
                // A new key goes after the section's last line with text, keeping the blank lines
                // before the next header in place.
                size_t after = open;
                for (size_t i = open + 1; i < close; i++) {
                    if (*skip_blanks(lines[i].c_str()))
                        after = i;
                }
                lines.insert(lines.begin() + (long)after + 1, new_line);
            }
        }
    }

    std::string out;
    for (const std::string &l : lines) {
        out += l;
        out += '\n';
    }
    return binds_write_file(path, out);
}

void config_path_join(const char *base, const char *name, char *out, int out_size)
{
    if (!out || out_size <= 0)
        return;
    out[0] = 0;
    if (!name || !name[0])
        return;
    // The folder keeps its slash: "/a/b.ini" has its last slash at 2, so 3 characters are copied
    // and "c.ini" gives "/a/c.ini". A base that is null or has no slash gives the name alone.
    size_t folder = 0;
    if (base) {
        const char *slash = strrchr(base, '/');
        if (slash)
            folder = (size_t)(slash - base) + 1;
    }
    // Leaves room for the terminating zero even when the folder alone fills the buffer; the name
    // is then cut to what is left.
    if (folder > (size_t)out_size - 1)
        folder = (size_t)out_size - 1;
    if (folder)
        memcpy(out, base, folder);
    out[folder] = 0;
    snprintf(out + folder, (size_t)out_size - folder, "%s", name);
}

const char *binds_key_label(int code)
{
    static const char *const mouse[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    if (code == 0)
        return "(unbound)";
    // Mouse codes lie above SDL's scancode range, so they must be tested before the range check,
    // which would call them unbound.
    if (code >= 513 && code <= 517)
        return mouse[code - 513];
    if (code < 0 || code >= SDL_NUM_SCANCODES)
        return "(unbound)";
    const char *name = SDL_GetScancodeName((SDL_Scancode)code);
    return name && name[0] ? name : "(unbound)";
}

void binds_pad_source_label(int type, int code, int negative, char out[LAUNCHER_LABEL_MAX])
{
    if (!out)
        return;
    const char *name = nullptr;
    // An unknown button reads "(unbound)", but an unknown axis still shows its sign, as "axis+" or
    // "axis-".
    if (type == 1) {
        if (code >= 0 && code < SDL_CONTROLLER_BUTTON_MAX)
            name = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)code);
        snprintf(out, LAUNCHER_LABEL_MAX, "%s", name && name[0] ? name : "(unbound)");
    } else if (type == 2) {
        if (code >= 0 && code < SDL_CONTROLLER_AXIS_MAX)
            name = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)code);
        snprintf(out, LAUNCHER_LABEL_MAX, "%s%s", name && name[0] ? name : "axis", negative ? "-" : "+");
    } else {
        snprintf(out, LAUNCHER_LABEL_MAX, "%s", "(unbound)");
    }
}

void binds_controller_display_name(const char *guid, char out[64])
{
    if (!out)
        return;
    // A guid of 8 or more characters is shown by its last 8: one of 32 is read from offset 24. The
    // escaped bytes are the UTF-8 ellipsis.
    const size_t n = guid ? strlen(guid) : 0;
    if (n == 0)
        snprintf(out, 64, "Controller");
    else if (n < 8)
        snprintf(out, 64, "Controller %s", guid);
    else
        snprintf(out, 64, "Controller \xE2\x80\xA6%s", guid + n - 8);
}

void binds_copy_label(char *dst, const char *text)
{
    // Null text gives an empty label. dst must hold LAUNCHER_LABEL_MAX bytes; longer text is cut
    // to fit.
    snprintf(dst, LAUNCHER_LABEL_MAX, "%s", text ? text : "");
}
