// Quick Mods beside the memory cards: its title until the mods pages draw
// the list.
#include "launcher_pages.h"

void draw_quick_mods(LauncherModel *)
{
    page_section_title("Quick Mods");
}
