// RAM views from the capture log: each code block becomes one view whose
// function holds the block's instructions in the chunk form, entered at the
// starts that ran, and which depends on exactly the bytes of those
// instructions (runs of them, never touching the stack page).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "native_gen.h"
#include "opcode_table.h"
#include "view_gen.h"

// Turns capture log text into C++ source for RAM views in two stages that meet only in a vector of
// NgViewBlock. The reader pairs each "code" line with the "data" line after it and keeps blocks
// whose page, image and start list check out. The emitter then writes a function, its dependency
// ranges and a record per block, and a table of the records at the end. It indexes images by start
// address without checking again, so it relies on the reader's sorted starts within 1024 bytes of
// the base. An image is the 1024-byte page plus two bytes, so a three-byte instruction starting on
// the last byte still has its operands.
enum : uint32_t { IMAGE_BYTES = 1026 };

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// False only when the file ends before any character, so an empty line and a last line without a
// newline both count. Dropping '\r' keeps the exact length test on data lines valid for CRLF logs.
static bool read_line(FILE *f, std::string *line)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c != '\r')
            *line += (char)c;
    }
    return any;
}

int ng_read_capture_blocks(const char *path, std::vector<NgViewBlock> *out, char *err, size_t err_size)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        snprintf(err, err_size, "cannot read capture log %s", path);
        return 0;
    }
    std::string line, data;
    bool have = read_line(f, &line);
    while (have) {
        unsigned address, count;
        char hash[16];
        int rest = -1;
        // %n is not counted in sscanf's result, so rest staying -1 is what shows that the match
        // stopped before the start list.
        if (line.compare(0, 5, "code ") ||
            sscanf(line.c_str(), "code %x %15s %u %n", &address, hash, &count, &rest) != 3 || rest < 0) {
            have = read_line(f, &line);
            continue;
        }
        std::string list = line.substr((size_t)rest);
        if (!read_line(f, &data))
            break;
        // When the data line is missing, this line is examined again as a possible "code" line, so
        // only the incomplete block is lost.
        if (data.compare(0, 5, "data ")) {
            line = data; // taken as a line of its own
            continue;
        }
        // The next line is fetched before the checks below, so each of their continue statements
        // moves on through the log.
        have = read_line(f, &line);
        // Accepts the 1 KB pages $0000 and $0400, and $6000 to $7C00 in steps of $0400.
        bool ram = address < 0x800 && address % 1024 == 0;
        bool wram = address >= 0x6000 && address < 0x8000 && (address - 0x5800) % 1024 == 0;
        if (data.size() != 5 + 2 * IMAGE_BYTES || !(ram || wram))
            continue;
        NgViewBlock b;
        b.base = (uint16_t)address;
        b.image.resize(IMAGE_BYTES);
        bool ok = true;
        for (uint32_t i = 0; i < IMAGE_BYTES && ok; i++) {
            int hi = hex_value(data[5 + 2 * i]), lo = hex_value(data[6 + 2 * i]);
            ok = hi >= 0 && lo >= 0;
            b.image[i] = (uint8_t)(hi << 4 | lo);
        }
        // The set sorts the starts and drops duplicates, which gives the ascending order
        // NgViewBlock promises.
        std::set<uint16_t> starts;
        for (const char *p = list.c_str(); ok && *p;) {
            char *end;
            unsigned long pc = strtoul(p, &end, 16);
            if (end == p)
                break;
            // The unsigned difference also rejects addresses below the page: with page $0400,
            // $03FF wraps to 0xFFFFFFFF, while $07FF gives 1023 and is kept.
            if ((uint32_t)(pc - address) < 1024)
                starts.insert((uint16_t)pc);
            p = *end == ',' ? end + 1 : end;
        }
        if (!ok || starts.empty())
            continue;
        b.starts.assign(starts.begin(), starts.end());
        out->push_back(b);
    }
    fclose(f);
    return 1;
}

// A byte a view may depend on: CPU RAM outside the stack page, or work RAM.
static bool viewable(uint32_t address)
{
    return address < 0x100 || (address >= 0x200 && address < 0x800) || (address >= 0x6000 && address < 0x8000);
}

// Takes the running hash as h, so successive calls chain over several pieces of data.
static uint32_t fnv1a(uint32_t h, const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 0x01000193u;
    return h;
}

static void append(std::string *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 255 characters and cuts the rest, so lists are appended item by item and
// long text with +=.
static void append(std::string *s, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    *s += buf;
}

// Text gathers in a local string and reaches out only at the end; if a block fails to emit, out is
// left untouched and count stays 0.
int ng_emit_views(const std::vector<NgViewBlock> &blocks, std::string *out, uint32_t *count, char *err, size_t err_size)
{
    *count = 0;
    std::string s;
    std::vector<uint32_t> made;
    for (uint32_t n = 0; n < blocks.size(); n++) {
        const NgViewBlock &b = blocks[n];
        // The image seen through a 4 KB window, as the block emitter reads
        // operand bytes: page 0 holds the window, page 1 what follows it.
        NgRom rom;
        rom.prg.assign(0x2000, 0);
        rom.pages = 2;
        uint32_t at = b.base & 0xFFF;
        // Base $6C00 lands at offset 0xC00, and its 1026 bytes end at 0x1001, two bytes into page
        // 1; hence the two pages.
        memcpy(&rom.prg[at], b.image.data(), IMAGE_BYTES);

        std::vector<NgInsn> insns;
        std::set<uint32_t> bytes;
        for (uint16_t pc : b.starts) {
            uint32_t off = (uint16_t)(pc - b.base);
            NgInsn in{};
            in.page = 0;
            in.pc = pc;
            in.op = b.image[off];
            in.len = cyc_opcode_table[in.op].length;
            bool keep = true;
            for (uint32_t i = 0; i < in.len; i++) {
                in.bytes[i] = b.image[off + i];
                // One byte outside viewable memory drops the whole instruction: a two-byte one at
                // $00FF would reach the stack page.
                keep = keep && viewable((uint32_t)pc + i);
            }
            if (!keep)
                continue;
            insns.push_back(in);
            for (uint32_t i = 0; i < in.len; i++)
                bytes.insert((uint32_t)pc + i);
        }
        if (insns.empty())
            continue;
        std::set<uint16_t> jumpable;
        for (const NgInsn &in : insns)
            jumpable.insert(in.pc);

        // Numbered by views made, not by blocks, so skipped blocks leave no gap and v is also the
        // view's index in the table.
        uint32_t v = (uint32_t)made.size();
        append(&s, "\ntemplate <int PROF> static void cyc_view_%u(void)\n{\n    switch (C.pc) {\n", v);
        for (const NgInsn &in : insns)
            append(&s, "    case 0x%04X: goto L%04X;\n", in.pc, in.pc);
        s += "    default: return;\n    }\n";
        for (size_t i = 0; i < insns.size(); i++) {
            // The following start in the list, which need not directly follow this instruction in
            // memory.
            int next = i + 1 < insns.size() ? insns[i + 1].pc : -1;
            if (!ng_emit_block(rom, insns[i], jumpable, next, &s, err, err_size))
                return 0;
        }
        s += "}\n";
        append(&s,
               "static void cyc_view_%u_entry(void)\n{\n    if (C.profiling)\n        cyc_view_%u<1>();\n"
               "    else\n        cyc_view_%u<0>();\n}\n",
               v, v, v);

        // Runs of consecutive bytes; the expected bytes in range order.
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        // The set yields ascending addresses, so $0200, $0201, $0202 and $0210 become the runs
        // {$0200, 3} and {$0210, 1}. Bytes shared by overlapping instructions appear once.
        for (uint32_t a : bytes) {
            if (!runs.empty() && runs.back().first + runs.back().second == a)
                runs.back().second++;
            else
                runs.push_back({a, 1});
        }
        std::vector<uint8_t> expected;
        uint32_t hash = 0x811C9DC5u;
        for (const auto &r : runs) {
            // Address and length are hashed low byte first, ahead of the contents, so equal bytes
            // at different places hash differently.
            uint8_t key[4] = {(uint8_t)r.first, (uint8_t)(r.first >> 8), (uint8_t)r.second, (uint8_t)(r.second >> 8)};
            hash = fnv1a(hash, key, 4);
            for (uint32_t k = 0; k < r.second; k++)
                expected.push_back(b.image[r.first + k - b.base]);
        }
        hash = fnv1a(hash, expected.data(), expected.size());
        // Unlike hash, this covers the whole captured image, including bytes the view does not
        // depend on.
        uint32_t image = fnv1a(0x811C9DC5u, b.image.data(), IMAGE_BYTES);

        append(&s, "static const uint16_t cyc_view_%u_pcs[] = {", v);
        for (size_t i = 0; i < insns.size(); i++)
            append(&s, "%s0x%04X", i ? ", " : "", insns[i].pc);
        append(&s, "};\nstatic const CycRamViewRange cyc_view_%u_ranges[] = {", v);
        for (size_t i = 0; i < runs.size(); i++)
            append(&s, "%s{0x%04X, %u}", i ? ", " : "", runs[i].first, runs[i].second);
        append(&s, "};\nstatic const uint8_t cyc_view_%u_bytes[] = {", v);
        for (size_t i = 0; i < expected.size(); i++)
            append(&s, "%s0x%02X", i ? ", " : "", expected[i]);
        append(&s,
               "};\nstatic const CycRamView cyc_view_%u_record = {cyc_view_%u_entry, cyc_view_%u_pcs, "
               "cyc_view_%u_ranges, cyc_view_%u_bytes, %zu, %zu, 0x%08X, 0x%08X};\n",
               v, v, v, v, v, insns.size(), runs.size(), hash, image);
        made.push_back(v);
    }
    // Without views no table is written, since C++ has no zero-length arrays.
    if (made.empty()) {
        out->clear();
        return 1;
    }
    std::string unit = "\n// RAM views compiled from the capture log.\n#include \"ram_view_support.h\"\n" + s;
    // A const at namespace scope is local to its unit in C++ unless declared extern.
    append(&unit, "\nextern const uint32_t cyc_ramview_table_count = %zu;\n", made.size());
    append(&unit, "extern const CycRamView *const cyc_ramview_table[%zu] = {", made.size());
    for (uint32_t v : made)
        append(&unit, "%s&cyc_view_%u_record", v ? ", " : "", v);
    unit += "};\n";
    *out = unit;
    *count = (uint32_t)made.size();
    return 1;
}
