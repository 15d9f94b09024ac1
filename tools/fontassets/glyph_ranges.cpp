// zel-glyph-ranges OUT: writes Dear ImGui's Japanese glyph ranges as a
// pyftsubset unicode list ("U+0020-00FF,U+3000-30FF,..."), rewriting OUT
// only when the list changed so the subset is not cut again for nothing.
#include <cstdio>
#include <string>

#include "imgui.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: zel-glyph-ranges OUT\n", stderr);
        return 2;
    }
    ImFontAtlas atlas;
    std::string list;
    for (const ImWchar *r = atlas.GetGlyphRangesJapanese(); r[0]; r += 2) {
        char item[32];
        if (r[0] == r[1])
            snprintf(item, sizeof item, "%sU+%04X", list.empty() ? "" : ",", (unsigned)r[0]);
        else
            snprintf(item, sizeof item, "%sU+%04X-%04X", list.empty() ? "" : ",", (unsigned)r[0], (unsigned)r[1]);
        list += item;
    }
    list += "\n";

    std::string old;
    if (FILE *f = fopen(argv[1], "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            old.append(buffer, n);
        fclose(f);
    }
    if (old == list)
        return 0;
    FILE *f = fopen(argv[1], "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = fwrite(list.data(), 1, list.size(), f) == list.size();
        ok = fclose(f) == 0 && ok;
    }
    if (!ok) {
        fprintf(stderr, "[zel] cannot write the glyph range list %s\n", argv[1]);
        return 1;
    }
    return 0;
}
