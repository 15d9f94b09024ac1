// Pieces the Installed and Features tabs and Quick Mods share.
#pragma once

#include <string>

#include "launcher_mods.h"

// A text in a theme colour; wrapped at the window's edge (colour -1: the
// text colour). Drawn unformatted and seen by the item hooks.
void mods_text(const LauncherTheme &theme, int colour, const char *text);
void mods_text_wrapped(const LauncherTheme &theme, int colour, const char *text);
// A selectable row of the given height showing text as it is.
bool mods_selectable(const char *text, bool selected, float height);
// A record's text field up to its terminator or its end.
std::string mods_field(const char *field, size_t size);
std::string mods_lower(std::string text);
// "Install <extension>" opening the package picker; done gets the path.
void mods_install_button(LauncherModel *model, const VantryLauncherCModProvider *provider,
                         void (*done)(LauncherModel *, const VantryLauncherCModProvider *, const char *));
void mods_search_field(LauncherModel *model, const char *hint);
// "Source: " and the link (label "Project page" when empty).
void mods_source_link(const char *label, const char *url, const LauncherTheme &theme);
// The description of the last item as a tooltip wrapped at 420 pixels.
void mods_row_tooltip(const char *description);
// Ends every text field of a provider's record within its array.
void mods_terminate(VantryLauncherCModOption &option);
void mods_terminate(LauncherModFeature &feature);
void mods_terminate(LauncherModPackage &package);
void mods_terminate(VantryLauncherCModResource &resource);
