// The assists' settings: five layers over the default (off), resolved for
// the loaded program. An option that cannot work is refused with a reason
// and stays off; the status line and the "fds hle:" line report the result.
#include "cyc_cart.h"

#include <cstdio>
#include <cstring>

// Row order is part of the contract: cyc_fds_hle_resolve prints row o beside on[o] and refused[o],
// where 0 is auto swap and 1 is fast load.
const CycFdsHleOption cyc_fds_hle_options[CYC_FDS_HLE_OPTIONS] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for."},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed."},
};

// Runs from weakest to strongest and is indexed by layer number, because pick searches from the
// last entry down and returns the name at the same index.
static const char *const layer_names[CYC_FDS_HLE_LAYER_COUNT] = {"game.toml", "settings", "env", "cli", "toggle"};

// 0xFF means the layer says nothing about that option; pick treats a byte of 0x80 or more as
// unset.
static CycFdsHleLayers layers = {{{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}}};
static CycFdsHleResolved resolved = {0, 0, 0, 0, nullptr, nullptr, "default", "default", 0};
static CycFdsHleProgram program;
static char status_line[48] = "HLE OFF";
static uint32_t resolutions;

// Copies the record but resolves nothing, so the new program takes effect at the next
// cyc_fds_hle_resolve.
void cyc_fds_hle_set_program(const CycFdsHleProgram *p)
{
    program = *p;
}

// Folds the word to lower case and '_' to '-', so "Auto_Swap" equals "auto-swap". The name is
// compared as it stands and must already be in that form. The word needs no terminator.
int cyc_word_equal(const char *word, size_t length, const char *name)
{
    if (!word || !name)
        return 0;
    for (size_t k = 0; k < length; k++) {
        char c = word[k];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        else if (c == '_')
            c = '-';
        if (name[k] == 0 || name[k] != c)
            return 0;
    }
    // Rejects a word that is just the start of the name: "auto" against "auto-swap" finds '-' at
    // name[4], not the end.
    return name[length] == 0;
}

static bool separator(char c)
{
    return c == ' ' || c == '\t' || c == '+' || c == ',';
}

// Words act from left to right and later ones win: "all, no-fast-load" first sets both bytes to 1,
// then clears fast load. Options not mentioned keep their byte, and a null or empty text leaves
// the layer alone. An unknown word stops the parse with the earlier words already applied.
int cyc_fds_hle_parse_words(const char *text, uint8_t layer[CYC_FDS_HLE_OPTIONS], size_t *error_at)
{
    if (!text)
        return 1;
    size_t i = 0;
    for (;;) {
        while (separator(text[i]))
            i++;
        if (!text[i])
            return 1;
        const size_t start = i;
        while (text[i] && !separator(text[i]))
            i++;
        const char *w = text + start;
        const size_t n = i - start;
        if (cyc_word_equal(w, n, "off") || cyc_word_equal(w, n, "none")) {
            layer[0] = layer[1] = 0;
        } else if (cyc_word_equal(w, n, "on") || cyc_word_equal(w, n, "all")) {
            layer[0] = layer[1] = 1;
        } else if (cyc_word_equal(w, n, "auto-swap")) {
            layer[CYC_FDS_HLE_AUTO_SWAP] = 1;
        } else if (cyc_word_equal(w, n, "no-auto-swap")) {
            layer[CYC_FDS_HLE_AUTO_SWAP] = 0;
        } else if (cyc_word_equal(w, n, "fast-load")) {
            layer[CYC_FDS_HLE_FAST_LOAD] = 1;
        } else if (cyc_word_equal(w, n, "no-fast-load")) {
            layer[CYC_FDS_HLE_FAST_LOAD] = 0;
        } else {
            if (error_at)
                *error_at = start;
            return 0;
        }
    }
}

// Each layer is set back to unset before its text is parsed, so a null text clears its layer. The
// first bad word ends the loop, and the layers after it keep their old bytes. Nothing is resolved
// here.
int cyc_fds_hle_parse_sources(const char *build_words, const char *env_words, const char *cli_words, char *message,
                              size_t size)
{
    struct Source {
        const char *text;
        uint32_t layer;
        const char *format;
    };
    const Source sources[] = {
        {build_words, CYC_FDS_HLE_LAYER_GAME_TOML, "game.toml [fds] hle: unknown word at '%s'"},
        {env_words, CYC_FDS_HLE_LAYER_ENV, "KORVANE_FDS_HLE: unknown word at '%s' (auto-swap, fast-load, all, off)"},
        {cli_words, CYC_FDS_HLE_LAYER_CLI, "--fds-hle: unknown word at '%s' (auto-swap, fast-load, all, off)"},
    };
    for (const Source &src : sources) {
        uint8_t *layer = layers.layer[src.layer];
        layer[0] = layer[1] = 0xFF;
        size_t at = 0;
        if (!cyc_fds_hle_parse_words(src.text, layer, &at)) {
            // The message quotes from the bad word to the end of the text: "fast-load foo all"
            // stops at offset 10 and shows 'foo all'.
            if (message && size)
                snprintf(message, size, src.format, src.text + at);
            return 0;
        }
    }
    return 1;
}

void cyc_fds_hle_layers_reset(void)
{
    memset(&layers, 0xFF, sizeof layers);
}

// Hands out the live layers; a byte changed through the pointer has no effect until the next
// resolve.
CycFdsHleLayers *cyc_fds_hle_layers(void)
{
    return &layers;
}

// The highest set layer's byte (0 or 1) and its name; off from "default".
static uint8_t pick(uint32_t option, const char **source)
{
    for (int l = CYC_FDS_HLE_LAYER_COUNT - 1; l >= 0; l--) {
        const uint8_t b = layers.layer[l][option];
        // A set 0 also ends the search, which is how "off" on the command line overrides a 1 from
        // the settings.
        if (b < 0x80) {
            *source = layer_names[l];
            return b ? 1 : 0;
        }
    }
    *source = "default";
    return 0;
}

static const char *const not_disk = "not a Famicom Disk System program";

// Builds the result in a local record, publishes it, and hands the outcome to cyc_fds_hle_apply.
// Run it after a change to the layers or the program, or the published state stays old.
void cyc_fds_hle_resolve(void)
{
    resolutions += 1;
    CycFdsHleResolved r = {};
    const CycFdsHleAnchor &anchor = program.anchor;
    // Folds "no valid anchor" and "no address" into one value, so the tests below compare with 0
    // alone.
    const uint16_t id_check = anchor.anchor_valid ? anchor.id_check : 0;
    if (pick(CYC_FDS_HLE_AUTO_SWAP, &r.auto_swap_source)) {
        // The first test that matches supplies the reason, so a program that is not on disk is not
        // also blamed for its sides.
        if (!program.disk_program)
            r.auto_swap_reason = not_disk;
        else if (id_check == 0)
            r.auto_swap_reason = "no disk-ID check anchor is known for this BIOS";
        else if (program.side_count < 2)
            r.auto_swap_reason = "the image has one side";
        else if (program.readable_sides < program.side_count)
            r.auto_swap_reason = "a side has no readable disk header";
        r.auto_swap_refused = r.auto_swap_reason ? 1 : 0;
        r.auto_swap_on = r.auto_swap_reason ? 0 : 1;
    }
    if (pick(CYC_FDS_HLE_FAST_LOAD, &r.fast_load_source)) {
        if (!program.disk_program)
            r.fast_load_reason = not_disk;
        r.fast_load_refused = r.fast_load_reason ? 1 : 0;
        r.fast_load_on = r.fast_load_reason ? 0 : 1;
    }
    // Independent of what was asked for and of the sides: a one-sided image can be available here
    // and still be refused above.
    r.auto_swap_available = program.disk_program && id_check != 0;
    resolved = r;
    const CycFdsHleConfig config = {r.auto_swap_on, r.fast_load_on, id_check, anchor.id_pointer};
    cyc_fds_hle_apply(&config);
    snprintf(status_line, sizeof status_line, "HLE%s%s%s%s", r.auto_swap_on ? " SWAP" : "",
             r.fast_load_on ? " FAST" : "", !r.auto_swap_on && !r.fast_load_on ? " OFF" : "",
             r.auto_swap_refused ? " (NO SWAP)" : "");

    bool any = false;
    for (const auto &layer : layers.layer)
        any = any || layer[0] < 0x80 || layer[1] < 0x80;
    // With no layer set there is nothing to report. An explicit "off" counts as set and is
    // printed.
    if (!any)
        return;
    const uint8_t on[2] = {r.auto_swap_on, r.fast_load_on};
    const uint8_t refused[2] = {r.auto_swap_refused, r.fast_load_refused};
    const char *const source[2] = {r.auto_swap_source, r.fast_load_source};
    const char *const reason[2] = {r.auto_swap_reason, r.fast_load_reason};
    // A full line reads "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load on
    // (cli)".
    printf("fds hle:");
    for (uint32_t o = 0; o < CYC_FDS_HLE_OPTIONS; o++)
        printf("%s %s %s (%s)%s%s", o ? "," : "", cyc_fds_hle_options[o].word,
               on[o]        ? "on"
               : refused[o] ? "REFUSED"
                            : "off",
               source[o], refused[o] ? ": " : "", refused[o] ? reason[o] : "");
    printf("\n");
}

// A value with bit 7 set withdraws the setting, and other non-zero values become 1. Env, cli and
// toggle rank higher, so the effective state may not change.
void cyc_fds_hle_set_setting(uint32_t option, uint8_t value)
{
    if (option >= CYC_FDS_HLE_OPTIONS)
        return;
    layers.layer[CYC_FDS_HLE_LAYER_SETTINGS][option] = value & 0x80 ? 0xFF : value ? 1 : 0;
    cyc_fds_hle_resolve();
    fflush(stdout);
}

// Flips the effective state, not the toggle layer's own byte. A refused option counts as off, so
// toggling it asks for it again and reports the refusal again.
const char *cyc_fds_hle_toggle(uint32_t option)
{
    if (option >= CYC_FDS_HLE_OPTIONS)
        return status_line;
    const uint8_t on = option == CYC_FDS_HLE_AUTO_SWAP ? resolved.auto_swap_on : resolved.fast_load_on;
    layers.layer[CYC_FDS_HLE_LAYER_TOGGLE][option] = on ? 0 : 1;
    cyc_fds_hle_resolve();
    fflush(stdout);
    return status_line;
}

const CycFdsHleResolved *cyc_fds_hle_resolved(void)
{
    return &resolved;
}

const char *cyc_fds_hle_status_line(void)
{
    return status_line;
}

uint32_t cyc_fds_hle_resolution_count(void)
{
    return resolutions;
}
