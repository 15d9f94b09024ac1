// The pad profile row and the psx binding grids of the controller-
// configuration page (draw_pad_profile_row, draw_psx_binding_grid).
#pragma once

// Closes the rename dialogs and forgets the "saved" messages.
void pad_profile_rows_reset(void);
