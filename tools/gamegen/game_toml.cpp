/*
 * Reads a game description in a small subset of TOML, one line at a time, into a GameToml. The
 * current table name is carried from line to line and decides where a key's value goes; each value
 * is first turned into a string, integer or boolean. The first error stops the parse with its line
 * number, and fields stored before it stay set. Fields the text doesn't mention keep what the
 * caller passed in. Hook addresses are checked after the last line, because their keys may come in
 * any order.
 */
#include "game_toml.h"

#include <cerrno>
#include <cstdlib>

// Stripping "\r" as well lets files with CRLF line ends parse the same.
static std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A value: "string" (with \" \\ \n \t escapes), 'literal', integer or boolean.
// Returns false for anything else; kind 's' string, 'i' integer, 'b' bool.
static bool parse_value(const std::string &raw, char *kind, std::string *text, int64_t *number)
{
    std::string v = raw;
    if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
        const char q = v[0];
        std::string out;
        size_t k = 1;
        // An escaped quote is stepped over inside the loop, so only a bare one ends the string. A
        // literal in single quotes takes backslashes as they are.
        for (; k < v.size() && v[k] != q; k++) {
            if (q == '"' && v[k] == '\\' && k + 1 < v.size()) {
                const char e = v[++k];
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                out += v[k];
            }
        }
        if (k >= v.size())
            return false;
        // Only a comment may follow the closing quote: "a" # note is read, "a" b is refused. A #
        // inside the quotes is kept, as this branch runs before the comment is cut.
        std::string rest = trim(v.substr(k + 1));
        if (!rest.empty() && rest[0] != '#')
            return false;
        *kind = 's';
        *text = out;
        return true;
    }
    size_t hash = v.find('#');
    if (hash != std::string::npos)
        v = trim(v.substr(0, hash));
    if (v == "true" || v == "false") {
        *kind = 'b';
        *number = v == "true";
        return true;
    }
    // Underscores are only separators: 1_000 is read as 1000.
    std::string digits;
    for (char c : v)
        if (c != '_')
            digits += c;
    if (digits.empty())
        return false;
    char *end = nullptr;
    // A bare 0x is too short to count as hex; it is then read as decimal, stops at the x and is
    // refused.
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    // The base is given outright, so a leading zero does not mean octal: 010 is ten.
    const char *first = hex ? digits.c_str() + 2 : digits.c_str();
    // Digits only after a 0x; a value past 64 bits is not a number it can keep.
    if (hex && (*first == '-' || *first == '+'))
        return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long long n = strtoll(first, &end, hex ? 16 : 10);
    // Text left over refuses values such as 1.5 or 12ab.
    if (*end || end == first || errno == ERANGE)
        return false;
    *kind = 'i';
    *number = n;
    return true;
}

bool game_toml_parse(const std::string &text, GameToml *out, std::string *error)
{
    // Empty until the first header; keys before it must still be readable but are stored nowhere.
    std::string table;
    size_t pos = 0;
    int line_no = 0;
    auto fail = [&](const std::string &why) {
        *error = "line " + std::to_string(line_no) + ": " + why;
        return false;
    };
    // The last line needs no newline: eol is then the text size, and pos moves past it, which ends
    // the loop.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        line_no++;
        if (line.empty() || line[0] == '#')
            continue;
        // Must come before the test for a single bracket, which these lines would also pass.
        if (line.rfind("[[", 0) == 0) {
            size_t close = line.find("]]");
            if (close == std::string::npos)
                return fail("unterminated table header");
            // One pair of brackets stays in the name, so a plain [mod_function_hook] table, stored
            // without them, is never taken for the array.
            table = "[" + trim(line.substr(2, close - 2)) + "]";
            if (table != "[mod_function_hook]")
                return fail("unknown table array " + table);
            out->hooks.push_back(GameHookSite());
            continue;
        }
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string::npos)
                return fail("unterminated table header");
            table = trim(line.substr(1, close - 1));
            continue;
        }
        // The first = splits the line, so the value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected key = value");
        std::string key = trim(line.substr(0, eq));
        if (key.size() >= 2 && key.front() == '"' && key.back() == '"')
            key = key.substr(1, key.size() - 2);
        char kind;
        std::string s;
        int64_t n = 0;
        // Runs before the table is looked at, so an unreadable value fails the parse even in a
        // table that is otherwise passed over.
        if (!parse_value(trim(line.substr(eq + 1)), &kind, &s, &n))
            return fail("cannot read the value of " + key);
        // A value of the wrong kind fails its key's condition: [game] then passes over it like an
        // unknown key, while a hook table reports it as bad.
        auto want = [&](char k) { return kind == k; };
        if (table == "game") {
            if (key == "name" && want('s'))
                out->name = s;
            else if (key == "title" && want('s'))
                out->title = s;
            else if (key == "cycle_capture_file" && want('s'))
                out->capture_file = s;
            else if (key == "cycle_seed_file" && want('s'))
                out->seed_file = s;
            else if (key == "default_console" && want('s')) {
                if (s == "default")
                    out->default_console = 0;
                else if (s == "nes")
                    out->default_console = 1;
                else if (s == "famicom")
                    out->default_console = 2;
                else
                    return fail("default_console: nes, famicom or default");
            }
            // Other [game] keys belong to other build steps.
        } else if (table == "fds") {
            if (key == "bios" && want('s'))
                out->fds_bios = s;
            else if (key == "hle" && want('s'))
                out->fds_hle = s;
            else if (key == "bios_crc") {
                // The range is checked on the 64-bit number, before the cast to 32 bits could cut
                // it.
                if (!want('i') || n < 0 || n > 0xFFFFFFFFll)
                    return fail("bios_crc: a number 0..0xFFFFFFFF");
                out->fds_bios_crc = (uint32_t)n;
            }
        } else if (table == "[mod_function_hook]") {
            // There is always a last hook here, since only the [[ ]] branch sets this table name
            // and it adds one in the same step.
            GameHookSite &h = out->hooks.back();
            if (key == "name" && want('s')) {
                if (s.size() > GAME_HOOK_NAME_MAX)
                    return fail("name: " + std::to_string(s.size()) + " characters, at most " +
                                std::to_string(GAME_HOOK_NAME_MAX));
                h.name = s;
            } else if (key == "address" && want('i') && n >= 0 && n <= 0xFFFF) {
                h.address = (uint32_t)n;
                // Kept apart from the address because 0 is a valid one.
                h.has_address = true;
            } else if (key == "signature_length" && want('i') && n >= 0 && n <= 16)
                h.signature_length = (uint32_t)n;
            else if (key == "signature" && want('i') && n >= 0 && n <= 0xFFFFFFFFll)
                h.signature = (uint32_t)n;
            else
                return fail("bad [[mod_function_hook]] key " + key);
        }
    }
    // Hooks are numbered from 1 in the message, in the order of their headers.
    for (size_t k = 0; k < out->hooks.size(); k++)
        if (!out->hooks[k].has_address) {
            *error = "[[mod_function_hook]] " + std::to_string(k + 1) + " has no address";
            return false;
        }
    return true;
}
