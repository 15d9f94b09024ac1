// The 256 6502 opcodes as plain data: length, addressing mode, access class
// and whether the read hook applies. Shared by the interpreter and by build
// tools (no machine dependencies).
#pragma once
#include <cstdint>

enum CycAddrMode : uint8_t {
    CYC_AM_IMP, // implied
    CYC_AM_ACC, // accumulator
    CYC_AM_IMM, // #
    CYC_AM_ZP,  // zp
    CYC_AM_ZPX, // zp,X
    CYC_AM_ZPY, // zp,Y
    CYC_AM_ABS, // abs
    CYC_AM_ABX, // abs,X
    CYC_AM_ABY, // abs,Y
    CYC_AM_IND, // (abs), JMP only
    CYC_AM_IZX, // (zp,X)
    CYC_AM_IZY, // (zp),Y
    CYC_AM_REL, // relative branch
};

enum CycAccessClass : uint8_t {
    CYC_AC_IMPLIED, // two-cycle implied and accumulator forms
    CYC_AC_READ,    // reads its operand (immediate or memory)
    CYC_AC_WRITE,   // stores
    CYC_AC_RMW,     // read-modify-write of memory
    CYC_AC_STACK,   // PHA PHP PLA PLP
    CYC_AC_CONTROL, // BRK JSR RTS RTI JMP
    CYC_AC_BRANCH,  // conditional branches
    CYC_AC_JAM,     // halts the CPU
};

struct CycOpcodeInfo {
    char mnemonic[4]; // customary name, undocumented ones included
    uint8_t length;   // PC advance: 1, 2 or 3
    CycAddrMode mode;
    CycAccessClass access;
    uint8_t read_hooked; // read class with a memory operand: the RAM-read hook applies
};

extern const CycOpcodeInfo cyc_opcode_table[256];
