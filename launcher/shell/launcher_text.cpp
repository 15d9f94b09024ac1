// The launcher's small text helpers: the null-safe label, the version text
// of the header and the ASCII case-insensitive comparisons of file names.
#include <cstdio>
#include <cstring>

#include "launcher_ui.h"

// Lets callers pass null wherever text is expected: the setter and both comparisons send their
// arguments through zel_text_or_empty first. The version text lives in one static buffer that
// zel_set_version_text overwrites and zel_version_text hands out by pointer, so a pointer taken
// earlier shows the later text.
static char version_text[128];

const char *zel_text_or_empty(const char *text)
{
    return text ? text : "";
}

void zel_set_version_text(const char *text)
{
    snprintf(version_text, sizeof version_text, "%.127s", zel_text_or_empty(text));
}

const char *zel_version_text(void)
{
    return version_text;
}

static int fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int str_equal_nocase(const char *a, const char *b)
{
    a = zel_text_or_empty(a);
    b = zel_text_or_empty(b);
    for (; *a && *b; a++, b++)
        if (fold((unsigned char)*a) != fold((unsigned char)*b))
            return 0;
    // The loop stops where either text ends, and only two texts that ended together are equal:
    // "ab" against "ABC" compares NUL with 'C' and gives 0.
    return *a == *b;
}

int str_contains_nocase(const char *haystack, const char *needle)
{
    haystack = zel_text_or_empty(haystack);
    needle = zel_text_or_empty(needle);
    if (!*haystack)
        return 0;
    const size_t n = strlen(needle);
    for (const char *h = haystack; *h; h++) {
        size_t i = 0;
        while (i < n && h[i] && fold((unsigned char)h[i]) == fold((unsigned char)needle[i]))
            i++;
        if (i == n)
            return 1;
    }
    return 0;
}
