// The BIOS-call assists' record. It travels in save states as the "FDSH"
// section and in machine snapshots; with both assists off it stays zero.
#include "cyc_cart.h"

CycFdsHle cyc_fds_hle;

CycFdsHle *cyc_fds_hle_state_chunk(size_t *size)
{
    if (size)
        *size = sizeof cyc_fds_hle;
    return &cyc_fds_hle;
}
