// RAM views from a capture log: every code block (a 1 KB RAM image and the
// instruction starts that ran there) becomes one view that depends on the
// bytes of its instructions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NgViewBlock {
    uint16_t base;                // page start, $0000-$07FF or $6000 and up
    std::vector<uint8_t> image;   // 1026 bytes
    std::vector<uint16_t> starts; // instruction starts, ascending
};

// The code blocks of a capture log; 0 when the file cannot be read.
int ng_read_capture_blocks(const char *path, std::vector<NgViewBlock> *out, char *err, size_t err_size);

// The view units' text: view functions, their records and the view table
// (cyc_ramview_table_count, cyc_ramview_table). Empty when there are no
// blocks. count receives the number of views.
int ng_emit_views(const std::vector<NgViewBlock> &blocks, std::string *out, uint32_t *count, char *err,
                  size_t err_size);
