/* Linked into every program of the sanitizer build only.
 *
 * Libraries are never unloaded: a leak inside a system library that was
 * loaded with dlopen and closed again (the Mesa driver behind the window's
 * GL context) would otherwise be reported from an unknown module. The one
 * leak of a system library the programs cannot free (D-Bus's, through SDL)
 * is suppressed by library name. */
#include <stddef.h>

int dlclose(void *handle)
{
    (void)handle;
    return 0;
}

const char *__lsan_default_suppressions(void)
{
    return "leak:libdbus-1.so\n";
}
