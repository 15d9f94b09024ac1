// Datach barcode reader input: a digit string turned into the module levels
// the board plays back as CPU time passes (1 light, 0 dark).
#include <cstring>

#include "bus.h"
#include "cyc_cart.h"
#include "machine.h"

// Standard EAN code sets, seven modules each, most significant bit first; a
// set bit is a bar. The right-hand set is set A inverted.
static const uint8_t code_a[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
static const uint8_t code_b[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
// EAN-13: the first digit picks set B for the left-half digits whose bit is
// set (bit 5 = digit 1 ... bit 0 = digit 6).
static const uint8_t parity_b[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

enum { QUIET_MODULES = 33, TRAIL_MODULES = 32 };

static uint32_t put_code(uint8_t *bits, uint32_t at, uint8_t code)
{
    for (int b = 6; b >= 0; b--)
        bits[at++] = (uint8_t)(1 - ((code >> b) & 1));
    return at;
}

static uint32_t put_levels(uint8_t *bits, uint32_t at, const char *levels)
{
    for (; *levels; levels++)
        bits[at++] = (uint8_t)(*levels - '0');
    return at;
}

int cyc_machine_datach_barcode(const char *digits, uint32_t cycles_per_module)
{
    if (!(cyc_cart_board()->caps & CYC_BOARD_BARCODE) || cycles_per_module < 1 || cycles_per_module > 1000000 ||
        !digits)
        return 0;
    size_t len = strnlen(digits, 14);
    if (len != 8 && len != 12 && len != 13)
        return 0;
    uint8_t d[13];
    unsigned sum = 0;
    for (size_t i = 0; i < len; i++) {
        if (digits[i] < '0' || digits[i] > '9')
            return 0;
        unsigned v = (unsigned)(digits[i] - '0');
        sum += ((len - 1 - i) & 1) ? v * 3 : v;
    }
    if (sum % 10 != 0)
        return 0;
    // UPC-A is EAN-13 with a leading 0.
    size_t n = 0;
    if (len == 12)
        d[n++] = 0;
    for (size_t i = 0; i < len; i++)
        d[n++] = (uint8_t)(digits[i] - '0');

    CycCart &c = cyc_cart;
    c.barcode_start = cyc_hw.cycles;
    c.barcode_cycles = cycles_per_module;
    memset(c.barcode_bits, 0, sizeof c.barcode_bits);
    memset(c.barcode_bits, 1, QUIET_MODULES);
    uint32_t at = put_levels(c.barcode_bits, QUIET_MODULES, "010");
    if (n == 13) {
        for (int i = 1; i <= 6; i++) {
            bool set_b = (parity_b[d[0]] >> (6 - i)) & 1;
            at = put_code(c.barcode_bits, at, set_b ? code_b[d[i]] : code_a[d[i]]);
        }
        at = put_levels(c.barcode_bits, at, "10101");
        for (int i = 7; i <= 12; i++)
            at = put_code(c.barcode_bits, at, (uint8_t)(~code_a[d[i]] & 0x7F));
    } else {
        for (int i = 0; i < 4; i++)
            at = put_code(c.barcode_bits, at, code_a[d[i]]);
        at = put_levels(c.barcode_bits, at, "10101");
        for (int i = 4; i < 8; i++)
            at = put_code(c.barcode_bits, at, (uint8_t)(~code_a[d[i]] & 0x7F));
    }
    at = put_levels(c.barcode_bits, at, "010");
    memset(c.barcode_bits + at, 1, TRAIL_MODULES);
    c.barcode_count = at + TRAIL_MODULES;
    return 1;
}
