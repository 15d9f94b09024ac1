// The launcher's switches on a game program's command line, taken out
// before the program reads its own options.
#include <cstring>

int launcher_filter_args(int *argc, char **argv)
{
    if (!argc || !argv || *argc <= 0)
        return 0;
    for (int i = 1; i < *argc; i++)
        if (!argv[i])
            return 0;
    int result = 0, kept = 1, i = 1;
    for (; i < *argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--") == 0)
            break;
        if (strcmp(a, "--launcher") == 0)
            result = 1;
        else if (strcmp(a, "--no-launcher") == 0 || strcmp(a, "--skip-launcher") == 0)
            result = 2;
        else
            argv[kept++] = argv[i];
    }
    for (; i < *argc; i++)
        argv[kept++] = argv[i];
    *argc = kept;
    argv[kept] = nullptr;
    return result;
}
