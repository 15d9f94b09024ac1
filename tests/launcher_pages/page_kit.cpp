// The page-test kit (page_kit.h): the GUI's item hooks, the spies and the
// fixture hosts.
#include "page_kit.h"

#include <cstring>

// Records what ImGui draws and feeds it input, so that tests can find widgets by label and act on
// them. The kit stores itself in the context's TestEngine pointer, which is how the item hooks
// reach it; each frame empties items, the draw function refills it through the hooks, and the find
// functions search that list. Input calls queue ImGui events and run a few frames to let them take
// effect. The picker and shell spies get no kit passed in, so they use current_kit, which means
// one live kit at a time.
static PageKit *kit_of(ImGuiContext *ctx)
{
    return ctx ? (PageKit *)ctx->TestEngine : nullptr;
}

// Colours are read while the item is being submitted, so colours pushed around a widget are the
// ones recorded.
static PageItem item_here(ImGuiContext *ctx, ImGuiID id, const ImRect &rect, bool disabled)
{
    PageItem item;
    item.id = id;
    item.rect = rect;
    item.disabled = disabled;
    item.window = ctx->CurrentWindow ? ctx->CurrentWindow->Name : "";
    item.text_colour = ctx->Style.Colors[ImGuiCol_Text];
    item.button_colour = ctx->Style.Colors[ImGuiCol_Button];
    return item;
}

void ImGuiTestEngineHook_ItemAdd(ImGuiContext *ctx, ImGuiID id, const ImRect &bb, const ImGuiLastItemData *data)
{
    PageKit *kit = kit_of(ctx);
    if (!kit)
        return;
    const ImGuiItemFlags flags = data ? data->InFlags : ctx->CurrentItemFlags;
    kit->items.push_back(item_here(ctx, id, bb, (flags & ImGuiItemFlags_Disabled) != 0));
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext *ctx, ImGuiID id, const char *label, ImGuiItemStatusFlags flags)
{
    PageKit *kit = kit_of(ctx);
    if (!kit)
        return;
    // Searches from the end so that the label goes to the newest item with this id when an id
    // occurs twice in a frame. Texts share id 0 and can't be told apart by it, so each is appended
    // below as an item of its own.
    if (id != 0)
        for (size_t i = kit->items.size(); i-- > 0;)
            if (kit->items[i].id == id) {
                kit->items[i].label = label ? label : "";
                kit->items[i].status = flags;
                return;
            }
    PageItem item = item_here(ctx, id, ctx->LastItemData.Rect, (ctx->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0);
    item.label = label ? label : "";
    item.status = flags;
    kit->items.push_back(item);
}

void ImGuiTestEngineHook_Log(ImGuiContext *, const char *, ...) {}

// The returned pointer belongs to an item and lasts until the list is cleared or grows.
const char *ImGuiTestEngine_FindItemDebugLabel(ImGuiContext *ctx, ImGuiID id)
{
    PageKit *kit = kit_of(ctx);
    if (kit)
        for (const PageItem &item : kit->items)
            if (item.id == id)
                return item.label.c_str();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Spies

static PageKit *current_kit;

// The request is moved into picks along with its completion, so the test decides when it ends and
// with what path.
static void picker_spy(LauncherModel *, ZelPickerRequest &request)
{
    if (current_kit)
        current_kit->picks.push_back(std::move(request));
}

static void clipboard_set(void *user, const char *text)
{
    ((PageKit *)user)->clipboard = text ? text : "";
}

static const char *clipboard_get(void *user)
{
    return ((PageKit *)user)->clipboard.c_str();
}

static bool open_spy(ImGuiContext *, const char *path)
{
    if (!current_kit)
        return false;
    current_kit->opened.push_back(path ? path : "");
    return current_kit->open_answer;
}

// A function-local static exists from its first use on, so other files can add hooks from their
// own static initialisers, whatever the order in which files are initialised.
static std::vector<void (*)(void)> &reset_hooks()
{
    static std::vector<void (*)(void)> hooks = {
        [] { settings_two_columns = true; },
        [] { shader_presets_set_folder(nullptr); },
        [] {
            cover_gallery_reset();
            cover_gallery_set_folder(nullptr);
            cover_gallery_set_loader(nullptr, nullptr);
        },
        [] { save_row_reset(); },
    };
    return hooks;
}

void PageKit::add_reset(void (*fn)(void))
{
    reset_hooks().push_back(fn);
}

static void run_resets()
{
    for (void (*fn)(void) : reset_hooks())
        fn();
}

// ---------------------------------------------------------------------------
// The kit

PageKit::PageKit(ImVec2 size, int theme_kind)
{
    // Runs before this kit's context exists, and again after the destructor has destroyed it, so
    // hooks may touch page state but must not rely on an ImGui context.
    run_resets();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    io.DeltaTime = clock_step;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.SetClipboardTextFn = clipboard_set;
    io.GetClipboardTextFn = clipboard_get;
    io.ClipboardUserData = this;
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    // With no renderer to do so, this call builds the font atlas, which NewFrame needs; the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    GImGui->TestEngine = this;
    GImGui->TestEngineHookItems = true;
    launcher_theme_fill(theme_kind, &theme);
    // Publishes the address of the kit's own member, so the destructor has to withdraw it before
    // the kit is gone.
    launcher_theme_set_current(&theme);
    launcher_theme_apply_style(theme);
    current_kit = this;
    zel_picker_set_spy(picker_spy);
    imgui_compat_platform_open_in_shell_fn() = open_spy;
}

PageKit::~PageKit()
{
    imgui_compat_platform_open_in_shell_fn() = nullptr;
    zel_picker_set_spy(nullptr);
    current_kit = nullptr;
    launcher_theme_set_current(nullptr);
    ImGui::DestroyContext();
    run_resets();
}

void PageKit::show(void (*fn)(LauncherModel *, const LauncherTheme &), LauncherModel *model)
{
    // Stores the call without drawing; fn and the raw model pointer are used on each later frame,
    // so the model has to outlive them.
    draw = [this, fn, model] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        fn(model, theme);
        ImGui::End();
    };
}

// Clearing the items ends the life of pointers from find(). The step is read anew each time, so a
// test may change clock_step between frames.
void PageKit::frame(int count)
{
    for (int i = 0; i < count; i++) {
        items.clear();
        ImGui::GetIO().DeltaTime = clock_step;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
}

void PageKit::resize(ImVec2 size)
{
    ImGui::GetIO().DisplaySize = size;
    frame(2);
}

void PageKit::move(ImVec2 p)
{
    ImGui::GetIO().AddMousePosEvent(p.x, p.y);
    frame(2);
}

// Press and release are queued together, but ImGui handles them in separate frames, so the widget
// sees the button go down and then up; the third frame shows the result.
void PageKit::click(ImVec2 p)
{
    move(p);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frame(3);
}

bool PageKit::click(const char *label, int nth)
{
    const PageItem *item = find(label, nth);
    if (!item)
        return false;
    // The centre is copied before click() runs frames, which would leave item dangling.
    click(item->centre());
    return true;
}

void PageKit::key(ImGuiKey k)
{
    ImGui::GetIO().AddKeyEvent(k, true);
    ImGui::GetIO().AddKeyEvent(k, false);
    frame(3);
}

void PageKit::text(const char *utf8)
{
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
    frame(2);
}

// Runs about seconds / clock_step frames, some 120 for 2 seconds at 1/60, and none for zero. The
// step must be above zero or the loop would not end.
void PageKit::wait(float seconds)
{
    for (float t = 0; t < seconds; t += clock_step)
        frame();
}

// nth counts down on matching labels alone: with nth 1 the first match lowers it to 0 and the
// second is returned. A negative nth finds nothing.
const PageItem *PageKit::find(const char *label, int nth) const
{
    for (const PageItem &item : items)
        if (item.label == label && nth-- == 0)
            return &item;
    return nullptr;
}

const PageItem *PageKit::find_prefix(const char *prefix) const
{
    for (const PageItem &item : items)
        if (item.label.rfind(prefix, 0) == 0)
            return &item;
    return nullptr;
}

int PageKit::count(const char *label) const
{
    int n = 0;
    for (const PageItem &item : items)
        n += item.label == label;
    return n;
}

std::vector<std::string> PageKit::labels(const char *window_part) const
{
    std::vector<std::string> out;
    for (const PageItem &item : items)
        if (!item.label.empty() && (!window_part || item.window.find(window_part) != std::string::npos))
            out.push_back(item.label);
    return out;
}

ImGuiWindow *PageKit::window(const char *name)
{
    return ImGui::FindWindowByName(name);
}

// Goes depth first, so a match nested in an earlier child wins over a later sibling. A child's
// name holds its parent's path, so a part that occurs in the parent's name would match the first
// child.
ImGuiWindow *PageKit::child(ImGuiWindow *parent, const char *part)
{
    if (!parent)
        return nullptr;
    for (ImGuiWindow *c : parent->DC.ChildWindows) {
        if (strstr(c->Name, part))
            return c;
        if (ImGuiWindow *deeper = child(c, part))
            return deeper;
    }
    return nullptr;
}

// The request stays in the list, so it can be completed again; an index past the end or an empty
// completion is ignored.
void PageKit::complete(size_t i, const char *path)
{
    if (i < picks.size() && picks[i].on_done)
        picks[i].on_done(path);
}

// ---------------------------------------------------------------------------
// Fixture hosts

static int usable_bios(void *, const char *, const char *, LauncherBiosVerdict *out)
{
    out->usable = 1;
    out->usable_without_file = 0;
    return 1;
}

ModelPtr page_bare_model(const char *profile)
{
    // calloc pairs with the free in ModelFree and leaves the fields not set below at zero.
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->profile = launcher_profile_by_id(profile);
    m->title = "Skarrow 2";
    m->player_limit = 2;
    m->settings.volume = 80;
    m->settings.window_scale = 3;
    return m;
}

ModelPtr page_fixture_model(Fixture which, const LauncherSettings *settings)
{
    // The host record is given pointers to these arrays, so they are static to stay valid after
    // this function returns.
    static const char *const devices[] = {"Speakers", "USB Headset"};
    static const char *const languages[] = {"English", "Deutsch"};
    static const char *const renderers[] = {"OpenGL", "Vulkan", "Software"};
    static const char *const renderer_ids[] = {"opengl", "vulkan", "software"};
    static const char *const layouts[] = {"Vertical", "Horizontal", "Single"};
    static const char *const bios_patterns[] = {"*.rom", "*.bin"};

    LauncherHostConfig host = {};
    host.title = "Skarrow 2";
    host.content_word = "ROM";
    // No content is recalled: the lock inspects nothing and is lifted below.
    host.content_locked = 1;
    switch (which) {
    case Fixture::NesCart:
    case Fixture::NesDisk:
        host.platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
        host.console_id = "nes";
        host.max_players = 1;
        host.integer_scaling_row = 1;
        host.rewind_rows = 1;
        host.vsync_row = 1;
        host.host_bindings = 1;
        if (which == Fixture::NesDisk) {
            host.platform_name = "FAMICOM DISK SYSTEM";
            host.content_word = "Disk";
            host.bios_required = 1;
            host.bios_word = "FDS BIOS";
            host.bios_patterns = bios_patterns;
            host.bios_pattern_count = 2;
            host.bios_verify = usable_bios;
        }
        break;
    case Fixture::Psx:
        host.platform_name = "PLAYSTATION";
        host.console_id = "psx";
        host.max_players = 4;
        host.window_size_row = 1;
        host.renderer_row = 1;
        host.renderer_names = renderers;
        host.renderer_ids = renderer_ids;
        host.renderer_count = 3;
        host.antialiasing_row = 1;
        host.fmv_filter_row = 1;
        host.scanlines_row = 1;
        host.vsync_row = 1;
        host.hq_spu_row = 1;
        host.audio_devices = devices;
        host.audio_device_count = 2;
        host.languages = languages;
        host.language_count = 2;
        host.bios_required = 1;
        host.bios_word = "BIOS";
        host.bios_verify = usable_bios;
        break;
    case Fixture::N64:
        host.platform_name = "NINTENDO 64";
        host.console_id = "n64";
        host.max_players = 4;
        host.supersampling_row = 1;
        host.antialiasing_row = 1;
        host.tpak_page = 1;
        break;
    case Fixture::Gba:
        host.platform_name = "GAME BOY ADVANCE";
        host.console_id = "gba";
        host.max_players = 1;
        host.scaling_filter_row = 1;
        host.affine_smoothing_row = 1;
        host.solar_page = 1;
        break;
    case Fixture::Nds:
        host.platform_name = "NINTENDO DS";
        host.console_id = "nds";
        host.max_players = 1;
        host.stylus_row = 1;
        host.screen_layouts = layouts;
        host.screen_layout_count = 3;
        break;
    }
    LauncherSettings block = {};
    // Given settings replace the defaults as a whole: a field the caller left at zero stays zero
    // in the block.
    if (settings) {
        block = *settings;
    } else {
        block.volume = 80;
        block.window_scale = 3;
        block.vsync_mode = 1;
        block.rewind_depth = 100;
        block.rewind_interval = 4;
    }
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    launcher_model_init(m.get(), &block, &host, nullptr);
    m->content_locked = 0;
    return m;
}
