// Cover files of a disc profile's game panel: the artwork folder named by
// the content's identification key, sorted front, back, disc, then the
// rest, loaded as textures within a total pixel budget. The key is checked
// before the file system is touched: it names a folder inside the artwork
// folder and must not climb out of it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher_pages.h"

namespace fs = std::filesystem;

// Turns a content key into a ranked list of image files, then into textures held in the global
// cover_gallery. cover_gallery_sync drives it: it returns at once while the key is unchanged, and
// otherwise frees the old textures, scans the folder given by artwork_folder and loads what fits.
// The folder override and the loader pair are file-wide state read during that sync, so a change
// to them shows only once a different key, or a reset, forces a new scan.
static bool key_usable(const char *key)
{
    // Reading at most 65 characters is enough to tell a 64-character key from one that is too
    // long; null counts as length 0 and is refused.
    const size_t n = key ? strnlen(key, 65) : 0;
    if (n < 1 || n > 64 || key[0] == '.')
        return false;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = (unsigned char)key[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

static std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

// The words are tried in order on the lowercased file name without its folders, so the first match
// wins: Back_Disc.png ranks 1, not 2.
int cover_rank(const std::string &path)
{
    const std::string name = lower(fs::path(path).filename().string());
    if (name.find("front") != std::string::npos)
        return 0;
    if (name.find("back") != std::string::npos)
        return 1;
    if (name.find("disc") != std::string::npos)
        return 2;
    return 3;
}

// Equal ranks fall back to the full path, so the result doesn't depend on the order in which the
// directory is read.
bool cover_less(const std::string &a, const std::string &b)
{
    const int ra = cover_rank(a), rb = cover_rank(b);
    if (ra != rb)
        return ra < rb;
    return a < b;
}

std::vector<std::string> scan_cover_folder(const char *folder, const char *key)
{
    std::vector<std::string> out;
    if (!key_usable(key))
        return out;
    std::error_code ec;
    fs::path base = fs::absolute(fs::path(folder ? folder : ""), ec);
    if (ec)
        return out;
    const fs::path dir = (base.lexically_normal() / key).lexically_normal();
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry &entry = *it;
        std::error_code e;
        // Links are dropped before the next test, because is_regular_file follows a link and would
        // accept a target outside the folder.
        if (entry.is_symlink(e) || e)
            continue;
        if (!entry.is_regular_file(e) || e)
            continue;
        const std::string ext = lower(entry.path().extension().string());
        if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".tga")
            continue;
        const uintmax_t size = entry.file_size(e);
        if (e || size > COVER_FILE_LIMIT)
            continue;
        out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end(), cover_less);
    return out;
}

// ---------------------------------------------------------------------------
// The gallery

CoverGallery cover_gallery;

static std::string folder_override;
static CoverLoadFn load_fn = zel_texture_load;
static CoverFreeFn free_fn = zel_texture_free;

void cover_gallery_set_folder(const char *folder)
{
    folder_override = folder ? folder : "";
}

void cover_gallery_set_loader(CoverLoadFn load, CoverFreeFn free_texture)
{
    load_fn = load ? load : zel_texture_load;
    free_fn = free_texture ? free_texture : zel_texture_free;
}

void cover_gallery_free(void)
{
    for (ZelTexture &t : cover_gallery.covers)
        free_fn(&t);
    cover_gallery.covers.clear();
    cover_gallery.index = 0;
    cover_gallery.open = false;
}

void cover_gallery_reset(void)
{
    cover_gallery_free();
    cover_gallery.key.clear();
}

static std::string artwork_folder(void)
{
    if (!folder_override.empty())
        return folder_override;
    char base[1024];
    zel_asset_path("", base, sizeof base);
    fs::path p = fs::path(base).lexically_normal();
    // A path that ends in a separator has no file name; parent_path then strips the separator, so
    // /opt/game/ becomes /opt/game.
    if (!p.empty() && !p.has_filename())
        p = p.parent_path();
    return (p / "artwork").string();
}

void cover_gallery_sync(const char *key)
{
    key = zel_text_or_empty(key);
    if (cover_gallery.key == key)
        return;
    cover_gallery_free();
    // The key is stored before the scan, so a key without covers is remembered too and its folder
    // isn't read again on the next draw.
    cover_gallery.key = key;
    uint64_t total = 0;
    for (const std::string &path : scan_cover_folder(artwork_folder().c_str(), key)) {
        ZelTexture t = load_fn(path.c_str());
        if (t.name == 0)
            continue;
        const uint64_t pixels = (uint64_t)std::max(0, t.width) * (uint64_t)std::max(0, t.height);
        // A cover over the budget is freed and skipped without ending the loop, so a smaller one
        // can still fit: with a budget of 100, covers of 60, 50 and 30 pixels keep the first and
        // third.
        if (t.width <= 0 || t.height <= 0 || total + pixels > COVER_PIXEL_BUDGET) {
            free_fn(&t);
            continue;
        }
        total += pixels;
        cover_gallery.covers.push_back(t);
    }
}
