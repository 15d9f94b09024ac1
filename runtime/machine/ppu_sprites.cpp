// Sprite evaluation, sprite fetches and OAM corruption.
#include "ppu.h"

void cyc_ppu_sprite_step() {}
void cyc_ppu_sprite_clear(int) {}
void cyc_ppu_sprite_evaluate(int) {}
