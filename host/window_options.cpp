// The window's options as the runner hands them over.
#include "window_options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Whole text a decimal number with an optional sign.
static bool parse_decimal(const char *text, long long *out)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    // Overflow shows in errno, which strtoll never clears itself.
    errno = 0;
    const long long n = strtoll(text, &end, 10);
    // Refuses "12x" by the leftover text and " 12" by its first character, because strtoll itself
    // skips leading blanks.
    if (errno || *end || end == text || isspace((unsigned char)*text))
        return false;
    *out = n;
    return true;
}

// exit_after starts at -1, since 0 is a frame limit the main loop has already reached.
CycWindowOptions cyc_window_options = {nullptr, -1, nullptr, 0, 0, 0, 0, 0};

// Takes one option and its value; 0 means a message was printed. Text values are kept as pointers,
// so the caller's strings must outlive their use.
int cyc_window_parse_option(const char *option, const char *value)
{
    CycWindowOptions *w = &cyc_window_options;
    if (!strcmp(option, "--virtual-pad")) {
        w->virtual_pad = value;
    } else if (!strcmp(option, "--exit-after")) {
        long long n = 0;
        if (!parse_decimal(value, &n) || n < -1) {
            fprintf(stderr, "--exit-after: not a frame number: %s\n", value);
            return 0;
        }
        w->exit_after = n;
    } else if (!strcmp(option, "--config")) {
        w->config = value;
    } else if (!strcmp(option, "--tcp")) {
        // Negative switches the server off; a port above 65535 would wrap.
        long long n = 0;
        if (!parse_decimal(value, &n) || n > 65535) {
            fprintf(stderr, "--tcp: not a port number: %s\n", value);
            return 0;
        }
        // Any negative number becomes -1, which fits 32 bits and, unlike 0, keeps qa_server_start
        // from looking at the environment or debug.ini.
        w->tcp_port = n < 0 ? -1 : (int32_t)n;
        w->tcp_given = 1;
    } else if (!strcmp(option, "--hidden")) {
        w->hidden = 1;
    } else if (!strcmp(option, "--uncapped")) {
        w->uncapped = 1;
    } else if (!strcmp(option, "--pause-unfocused")) {
        w->pause_unfocused = 1;
    } else {
        fprintf(stderr, "unknown argument: %s\n", option);
        return 0;
    }
    return 1;
}
