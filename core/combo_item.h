// The item record of the owner-drawn combos and lists. It sits here, below the bars and the
// output tables, because the tool table keeps its colour entries in it.
#pragma once

#include <cstdint>

struct ComboItem {
    int32_t flags;  // 0x1 a colour entry; 0x4 a marker, its character in bits 8..15
    int32_t value;  // a colour entry's 24-bit colour value
    char text[40];
};
