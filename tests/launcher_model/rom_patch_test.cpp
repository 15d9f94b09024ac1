// The patch appliers: a table of hand-made patches at the edges of each
// format, a seeded differential against the small IPS and BPS encoders
// below, the size limit (also as peak memory of a child) and a fixed-seed
// fuzz of mutated patches.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes text(const char *s)
{
    return Bytes(s, s + strlen(s));
}

// Writes the low width bytes of v, highest first, and drops any bits above them. For example,
// 0x454F46 with width 3 gives 45 4F 46, the letters "EOF".
void put_be(Bytes &b, uint64_t v, int width)
{
    for (int i = width - 1; i >= 0; i--)
        b.push_back((uint8_t)(v >> (8 * i)));
}

void put_le32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// IPS or IPS32 from the bytes where target differs from source (the target
// is never shorter). Records stop at 65,535 bytes, an offset that reads as
// the end marker starts one byte earlier, and a stretch of one repeated byte
// becomes a run record.
Bytes ips_encode(const Bytes &source, const Bytes &target, bool wide)
{
    const int width = wide ? 4 : 3;
    const uint64_t marker = wide ? 0x45454F46u : 0x454F46u;
    Bytes p = text(wide ? "IPS32" : "PATCH");
    size_t i = 0;
    while (i < target.size()) {
        if (i < source.size() && source[i] == target[i]) {
            i++;
            continue;
        }
        // Stepping back one byte is harmless because the record carries target bytes, so the extra
        // byte is rewritten with the value it should have anyway.
        size_t start = i == marker ? i - 1 : i;
        size_t end = i;
        // Positions past the end of the source count as different, so growth is written out in
        // full and the patched length reaches target.size(). The 65,535 cap keeps the length
        // within its two-byte field.
        while (end < target.size() && end - start < 65535 && !(end < source.size() && source[end] == target[end]))
            end++;
        size_t same = 1;
        while (start + same < end && target[start + same] == target[start])
            same++;
        put_be(p, start, width);
        // A size of zero marks a run, followed by a two-byte count and the fill byte. That is 5
        // bytes after the offset, against 2 + n for plain data, so a run is smaller from n = 4 (5
        // against 6). The whole stretch must be one value; a run inside a mixed stretch stays
        // plain data.
        if (same == end - start && same >= 4) {
            put_be(p, 0, 2);
            put_be(p, same, 2);
            p.push_back(target[start]);
        } else {
            put_be(p, end - start, 2);
            p.insert(p.end(), target.begin() + (long)start, target.begin() + (long)end);
        }
        i = end;
    }
    const Bytes tail = text(wide ? "EEOF" : "EOF");
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// Writes 7 bits per byte, low bits first, with the high bit set on the last byte. For example, 127
// becomes FF and 300 becomes 2C 81: the low bits give 2C, the remaining 2 drops to 1, and 1 with
// the high bit is 81.
void bps_number(Bytes &b, uint64_t v)
{
    for (;;) {
        const uint8_t x = v & 0x7f;
        v >>= 7;
        if (!v) {
            b.push_back(0x80 | x);
            return;
        }
        b.push_back(x);
        // Continuing already implies a remainder of at least 1, so 1 is taken off. This gives each
        // value a single spelling; 128 becomes 00 80. A decoder must add it back.
        v--;
    }
}

// Packs the action into one number, with the command in the low two bits and length - 1 above
// them. Length must be at least 1, since 0 would wrap. A TargetCopy (3) of 6 bytes is 5 << 2 | 3 =
// 23, written as 97.
void bps_action(Bytes &b, int command, size_t length)
{
    bps_number(b, (uint64_t)(length - 1) << 2 | (uint64_t)command);
}

// The sign sits in the lowest bit and the magnitude above it, so +3 is sent as 6 and -3 as 7.
void bps_offset(Bytes &b, int64_t delta)
{
    bps_number(b, (uint64_t)(delta < 0 ? -delta : delta) << 1 | (delta < 0 ? 1u : 0u));
}

// Reads four bytes from p, so callers check that four remain. The key is used for lookup in the
// two indexes of bps_encode.
uint32_t key4(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Greedy BPS: SourceRead where the bytes stay, else a TargetCopy or
// SourceCopy of at least 4 matching bytes found through a 4-byte index,
// else TargetRead literals.
Bytes bps_encode(const Bytes &source, const Bytes &target, const Bytes &metadata)
{
    Bytes p = text("BPS1");
    bps_number(p, source.size());
    bps_number(p, target.size());
    bps_number(p, metadata.size());
    p.insert(p.end(), metadata.begin(), metadata.end());
    std::unordered_map<uint32_t, size_t> in_source, in_target;
    // A later position replaces an earlier one with the same four bytes, so the index offers the
    // last occurrence in the source.
    for (size_t j = 0; j + 4 <= source.size(); j++)
        in_source[key4(&source[j])] = j;
    // Copy offsets are relative to where the previous copy of the same kind ended. The two cursors
    // are separate and must move exactly as the decoder's do, or each later offset points at the
    // wrong place.
    int64_t source_cursor = 0, target_cursor = 0;
    Bytes literal;
    // Collected literals must go out before any other action, because actions fill the target
    // strictly in order.
    auto flush = [&] {
        if (literal.empty())
            return;
        bps_action(p, 1, literal.size());
        p.insert(p.end(), literal.begin(), literal.end());
        literal.clear();
    };
    size_t i = 0;
    while (i < target.size()) {
        size_t same = 0;
        while (i + same < target.size() && i + same < source.size() && source[i + same] == target[i + same])
            same++;
        // SourceRead takes its bytes from the current output position and needs no offset. A
        // single matching byte does not qualify and goes on to the copy search or the literals.
        if (same >= 2) {
            flush();
            bps_action(p, 0, same);
            i += same;
            continue;
        }
        size_t best = 0;
        int command = 0;
        size_t from = 0;
        if (i + 4 <= target.size()) {
            const uint32_t k = key4(&target[i]);
            auto t = in_target.find(k);
            if (t != in_target.end()) {
                size_t n = 0;
                // t->second is below i, so the match may overlap its own output. For "abababab"
                // with an empty source, "ab" goes out as literals, then at i = 2 the key "abab" is
                // found at 0 and n reaches 6.
                while (i + n < target.size() && target[t->second + n] == target[i + n])
                    n++; // may run into the bytes being written
                if (n > best)
                    best = n, command = 3, from = t->second;
            }
            auto s = in_source.find(k);
            if (s != in_source.end()) {
                size_t n = 0;
                while (i + n < target.size() && s->second + n < source.size() && source[s->second + n] == target[i + n])
                    n++;
                // The source copy wins when it is strictly longer; on a tie the TargetCopy stays.
                if (n > best)
                    best = n, command = 2, from = s->second;
            }
        }
        if (best >= 4) {
            flush();
            bps_action(p, command, best);
            int64_t &cursor = command == 2 ? source_cursor : target_cursor;
            bps_offset(p, (int64_t)from - cursor);
            cursor = (int64_t)(from + best);
        } else {
            literal.push_back(target[i]);
            // A literal advances by one, so the indexing loop and the step below serve both
            // branches.
            best = 1;
        }
        // Positions are indexed after they are encoded, so a lookup at i finds earlier positions
        // and not i itself. Bytes covered by SourceRead skip this loop and are not indexed.
        for (size_t j = i; j < i + best; j++)
            if (j + 4 <= target.size())
                in_target[key4(&target[j])] = j;
        i += best;
    }
    flush();
    put_le32(p, crc32_update(source.data(), source.size()));
    put_le32(p, crc32_update(target.data(), target.size()));
    // This CRC comes last because it covers everything before it, including the source and target
    // CRCs just appended.
    put_le32(p, crc32_update(p.data(), p.size()));
    return p;
}

struct Applied {
    int ok;
    Bytes output;
};

Applied patched(const Bytes &source, const Bytes &patch)
{
    // The odd starting values show whether a refused patch really resets both outputs to null and
    // 0, instead of leaving them untouched.
    uint8_t *out = reinterpret_cast<uint8_t *>(1);
    size_t size = 99;
    // An empty source is passed as a null pointer with size 0, so the appliers have to accept that
    // pair.
    const int ok = rom_patch_apply(source.empty() ? nullptr : source.data(), source.size(), patch.data(), patch.size(),
                                   &out, &size);
    Applied a{ok, {}};
    if (ok) {
        // The result is copied before the buffer is released with free, so the returned Applied
        // owns its bytes.
        a.output.assign(out, out + size);
        free(out);
    } else {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
    }
    return a;
}

Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes ten_bytes()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

TEST(RomPatch, KindByMagic)
{
    // A null pointer must give no kind even with a nonzero length. The other checks show that the
    // full magic is needed: "BPS" and "PATC" are each one letter short.
    EXPECT_EQ(rom_patch_kind(nullptr, 10), LAUNCHER_PATCH_NONE);
    EXPECT_EQ(rom_patch_kind((const uint8_t *)"BPS1", 4), LAUNCHER_PATCH_BPS);
    EXPECT_EQ(rom_patch_kind((const uint8_t *)"PATC", 4), LAUNCHER_PATCH_NONE);
    EXPECT_EQ(rom_patch_kind((const uint8_t *)"PATCH", 5), LAUNCHER_PATCH_IPS);
    EXPECT_EQ(rom_patch_kind((const uint8_t *)"IPS32", 5), LAUNCHER_PATCH_IPS32);
    EXPECT_EQ(rom_patch_kind((const uint8_t *)"BPS", 3), LAUNCHER_PATCH_NONE);
}

struct TableCase {
    const char *name;
    Bytes source;
    Bytes patch;
    int ok;
    Bytes output; // checked when ok
};

// Data must hold 1 to 65,535 bytes, because an empty one would write size 0, which announces a
// run. Pass width 4 for IPS32.
Bytes ips_record(uint64_t offset, const Bytes &data, int width = 3)
{
    Bytes b;
    put_be(b, offset, width);
    put_be(b, data.size(), 2);
    return cat(b, data);
}

// A valid BPS over ten_bytes() that reverses it, and the same with one body
// byte flipped (the patch CRC no longer matches).
Bytes reversed_bps()
{
    Bytes target = ten_bytes();
    std::reverse(target.begin(), target.end());
    return bps_encode(ten_bytes(), target, text("meta"));
}

// The table flips index 8 of the reversed patch. Four magic bytes and three one-byte sizes fill
// indexes 0 to 6, so index 8 is the "e" of "meta". The actions and both data CRCs stay intact,
// which leaves the patch CRC to catch the change.
Bytes flipped(Bytes b, size_t at)
{
    b[at] ^= 0x40;
    return b;
}

// BPS with a hand-written body and correct CRCs around it.
Bytes bps_raw(const Bytes &source, const Bytes &target, const Bytes &body)
{
    // The body must begin with the source, target and metadata sizes; the actions follow them.
    Bytes p = cat(text("BPS1"), body);
    put_le32(p, crc32_update(source.data(), source.size()));
    put_le32(p, crc32_update(target.data(), target.size()));
    put_le32(p, crc32_update(p.data(), p.size()));
    return p;
}

std::vector<TableCase> table()
{
    const Bytes src = ten_bytes();
    Bytes reversed = src;
    std::reverse(reversed.begin(), reversed.end());
    Bytes past_end = src;
    // Ten source bytes, ten zeros for the gap and the two record bytes make 22 in all.
    past_end.resize(20, 0);
    past_end.push_back(0xAA);
    past_end.push_back(0xBB);

    // TargetCopy reading its own output: "ab" then copy from 0 for 6 bytes.
    Bytes repeated = text("abababab");
    Bytes self_copy;
    bps_number(self_copy, 0);
    bps_number(self_copy, 8);
    bps_number(self_copy, 0);
    bps_action(self_copy, 1, 2);
    self_copy.push_back('a');
    self_copy.push_back('b');
    bps_action(self_copy, 3, 6);
    bps_offset(self_copy, 0);

    // 19 bytes: a header for an empty source and target and no actions.
    Bytes empty_body;
    bps_number(empty_body, 0);
    bps_number(empty_body, 0);
    bps_number(empty_body, 0);
    // Four magic bytes, three one-byte sizes and three four-byte CRCs add up to 19.
    const Bytes smallest = bps_raw({}, {}, empty_body);

    Bytes wrong_size_body;
    // The patch declares 11 source bytes while the source has 10. The CRCs and the ten-byte read
    // all fit, so the size is the one thing that differs.
    bps_number(wrong_size_body, 11);
    bps_number(wrong_size_body, 10);
    bps_number(wrong_size_body, 0);
    bps_action(wrong_size_body, 0, 10);

    // A TargetCopy before anything is written reads nothing yet.
    Bytes copy_ahead;
    bps_number(copy_ahead, 0);
    bps_number(copy_ahead, 4);
    bps_number(copy_ahead, 0);
    bps_action(copy_ahead, 3, 4);
    bps_offset(copy_ahead, 0);

    // One byte changes from 4 to 5 and the length stays 10, so the source CRC has to tell the two
    // sources apart.
    Bytes other = src;
    other[3] ^= 1;
    // Row order matters, since the Table test picks the 19-byte patch by index; add new rows after
    // it or adjust that index. The rows for stray bytes, the plain run and the empty source have
    // no end marker and still expect success.
    return {
        {"ips end marker only", src, text("PATCHEOF"), 1, src},
        {"ips two stray bytes after the last record",
         src,
         cat(cat(text("PATCH"), ips_record(1, {0xEE})), {0, 0}),
         1,
         {1, 0xEE, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"ips header cut after its offset", src, cat(text("PATCH"), {0, 0, 1}), 0, {}},
        {"ips header cut inside its size", src, cat(text("PATCH"), {0, 0, 1, 0}), 0, {}},
        {"ips data shorter than its size", src, cat(text("PATCH"), {0, 0, 1, 0, 3, 9}), 0, {}},
        {"ips run cut before its fill byte", src, cat(text("PATCH"), {0, 0, 1, 0, 0, 0, 4}), 0, {}},
        {"ips record past the end zero-fills", src, cat(cat(text("PATCH"), ips_record(20, {0xAA, 0xBB})), text("EOF")),
         1, past_end},
        {"ips run", src, cat(text("PATCH"), {0, 0, 2, 0, 0, 0, 3, 0x55}), 1, {1, 2, 0x55, 0x55, 0x55, 6, 7, 8, 9, 10}},
        {"ips on an empty source", {}, cat(text("PATCH"), ips_record(2, {7})), 1, {0, 0, 7}},
        {"ips shorter than 8 bytes", src, text("PATCHEO"), 0, {}},
        {"ips32 shorter than 9 bytes", src, text("IPS32EEO"), 0, {}},
        {"ips32 end marker only", src, text("IPS32EEOF"), 1, src},
        {"ips32 four-byte offset",
         src,
         cat(cat(text("IPS32"), ips_record(9, {0x77}, 4)), text("EEOF")),
         1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x77}},
        {"unknown magic",
         src,
         text("PATCX"
              "EOF"),
         0,
         {}},
        {"bps reverse", src, reversed_bps(), 1, reversed},
        {"bps flipped body byte", src, flipped(reversed_bps(), 8), 0, {}},
        {"bps applied to another source", other, reversed_bps(), 0, {}},
        {"bps declared source size differs", src, bps_raw(src, src, wrong_size_body), 0, {}},
        {"bps smallest decoded patch (19 bytes)", {}, smallest, 1, {}},
        {"bps 18 bytes", {}, Bytes(smallest.begin() + 1, smallest.end()), 0, {}},
        {"bps target copy reads its own output", {}, bps_raw({}, repeated, self_copy), 1, repeated},
        {"bps target copy before any output", {}, bps_raw({}, text("abcd"), copy_ahead), 0, {}},
    };
}

TEST(RomPatch, Table)
{
    for (const TableCase &c : table()) {
        SCOPED_TRACE(c.name);
        const Applied a = patched(c.source, c.patch);
        EXPECT_EQ(a.ok, c.ok);
        if (c.ok && a.ok) {
            EXPECT_EQ(a.output, c.output);
        }
    }
    // Index 18 is the smallest BPS row; the check confirms that it really sits on the size
    // boundary.
    EXPECT_EQ(table()[18].patch.size(), 19u);
}

// Random targets from random sources by overwrites, fills, copies from
// elsewhere in the source and growth at the end.
Bytes mutate(const Bytes &source, std::mt19937 &rng)
{
    // No edit shortens the copy, which ips_encode relies on. Zero edits are possible and give a
    // target equal to the source.
    Bytes t = source;
    const int edits = (int)(rng() % 6);
    for (int e = 0; e < edits; e++) {
        // The empty check avoids a modulo by zero, since sources may have no bytes.
        const size_t at = t.empty() ? 0 : rng() % t.size();
        const size_t n = 1 + rng() % 300;
        switch (rng() % 4) {
        case 0:
            for (size_t i = at; i < at + n && i < t.size(); i++)
                t[i] = (uint8_t)rng();
            break;
        case 1:
            for (size_t i = at; i < at + n && i < t.size(); i++)
                t[i] = 0xFF;
            break;
        case 2:
            if (!source.empty())
                for (size_t i = 0; i < n && at + i < t.size(); i++)
                    t[at + i] = source[(at * 7 + i) % source.size()];
            break;
        default:
            // About two bytes in three are random and the rest repeat the byte in the middle of t,
            // or 0 while t is still empty.
            for (size_t i = 0; i < n; i++)
                t.push_back(rng() % 3 ? (uint8_t)rng() : t.empty() ? 0 : t[t.size() / 2]);
            break;
        }
    }
    return t;
}

TEST(RomPatch, SeededDifferential)
{
    // The mt19937 sequence is fixed by the C++ standard and is used here without distributions, so
    // a failing round repeats with the same data elsewhere.
    std::mt19937 rng(20261217u);
    for (int round = 0; round < 1000; round++) {
        SCOPED_TRACE(round);
        Bytes source(rng() % 3000);
        for (uint8_t &b : source)
            b = (uint8_t)(rng() % 5 ? rng() : 0);
        const Bytes target = mutate(source, rng);
        const Bytes ips = ips_encode(source, target, false);
        const Bytes ips32 = ips_encode(source, target, true);
        // Rounds divisible by three carry metadata, which the decoder must skip before it reaches
        // the actions.
        const Bytes bps = bps_encode(source, target, round % 3 ? Bytes{} : text("seeded"));
        Applied a = patched(source, ips);
        ASSERT_TRUE(a.ok);
        ASSERT_EQ(a.output, target);
        a = patched(source, ips32);
        ASSERT_TRUE(a.ok);
        ASSERT_EQ(a.output, target);
        a = patched(source, bps);
        ASSERT_TRUE(a.ok);
        ASSERT_EQ(a.output, target);
    }
}

TEST(RomPatch, LongRecordsAndMarkerOffset)
{
    // A record longer than 65,535 bytes splits, and a difference at the
    // offset that reads as "EOF" starts a byte earlier.
    Bytes source(0x454F46 + 16, 0);
    Bytes target = source;
    for (size_t i = 100; i < 100 + 70000; i++)
        target[i] = (uint8_t)(i * 13);
    // The byte before it is unchanged, so the encoder emits a two-byte record at 0x454F45 holding
    // 0 and 1.
    target[0x454F46] = 1;
    const Bytes ips = ips_encode(source, target, false);
    const Applied a = patched(source, ips);
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.output == target);
}

Bytes huge_ips32_run()
{
    Bytes p = text("IPS32");
    // The run ends at 0xFFFFFF00 + 65,535 = 0x10000FEFF, past 32 bits. A sum kept in 32 bits would
    // wrap to 0xFEFF and look small.
    put_be(p, 0xFFFFFF00u, 4);
    put_be(p, 0, 2);
    put_be(p, 65535, 2);
    p.push_back(0x11);
    return cat(p, text("EEOF"));
}

Bytes huge_bps_target()
{
    Bytes body;
    bps_number(body, 4);
    // Declares a target of 2^40 bytes although the one action yields four. The source size, source
    // CRC and patch CRC are right, so they cannot be the reason for the refusal.
    bps_number(body, (uint64_t)1 << 40);
    bps_number(body, 0);
    bps_action(body, 0, 4);
    return bps_raw({1, 2, 3, 4}, {}, body);
}

TEST(RomPatch, LimitRefusesHugeOutputs)
{
    const Bytes four = {1, 2, 3, 4};
    EXPECT_FALSE(patched(four, huge_ips32_run()).ok);
    EXPECT_FALSE(patched(four, huge_bps_target()).ok);

    // One record ending exactly at the limit is taken; one byte further is not.
    Bytes at_limit = text("IPS32");
    // Offset limit - 1 plus one byte ends exactly at the limit. Calling ips_apply without
    // patched() avoids a second copy of that large output.
    put_be(at_limit, LAUNCHER_PATCH_LIMIT - 1, 4);
    put_be(at_limit, 1, 2);
    at_limit.push_back(9);
    uint8_t *out = nullptr;
    size_t size = 0;
    ASSERT_EQ(ips_apply(four.data(), four.size(), at_limit.data(), at_limit.size(), &out, &size), 1);
    EXPECT_EQ(size, LAUNCHER_PATCH_LIMIT);
    EXPECT_EQ(out[size - 1], 9);
    free(out);
    Bytes past_limit = text("IPS32");
    put_be(past_limit, LAUNCHER_PATCH_LIMIT, 4);
    put_be(past_limit, 1, 2);
    past_limit.push_back(9);
    // Here out still holds the pointer freed above, so the null check shows that the refused call
    // cleared it.
    EXPECT_EQ(ips_apply(four.data(), four.size(), past_limit.data(), past_limit.size(), &out, &size), 0);
    EXPECT_EQ(out, nullptr);
}

// Peak resident memory of a child that runs the call, in KiB.
long child_peak_kib(int (*call)(void))
{
    // Empties the stdio buffers before the fork, so the child does not inherit pending text that
    // could be written twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(call());
    int status = 0;
    struct rusage usage {
    };
    // wait4 reports the usage of this one child, so an earlier child with a higher peak does not
    // affect the figure.
    EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status));
    return usage.ru_maxrss;
}

// Gives the baseline: the peak of a forked child that does no work of its own.
int nothing(void)
{
    return 0;
}

// The sum counts accepted patches and becomes the child's exit status.
int apply_huge(void)
{
    const Bytes four = {1, 2, 3, 4};
    return patched(four, huge_ips32_run()).ok + patched(four, huge_bps_target()).ok;
}

TEST(RomPatch, HugePatchesStayWithinMemory)
{
    const long empty = child_peak_kib(nothing);
    const long huge = child_peak_kib(apply_huge);
    // Subtracting the baseline removes what a forked child costs by itself. The margin is 32 MiB,
    // far below the output sizes these two patches ask for.
    EXPECT_LT(huge - empty, 32L * 1024);
}

TEST(RomPatch, FuzzedPatchesFailOrStayWithinTheLimit)
{
    std::mt19937 rng(7u);
    Bytes source(512);
    for (uint8_t &b : source)
        b = (uint8_t)rng();
    Bytes target = mutate(source, rng);
    const Bytes seeds[] = {ips_encode(source, target, false), ips_encode(source, target, true),
                           bps_encode(source, target, text("m"))};
    int accepted = 0;
    for (int round = 0; round < 6000; round++) {
        // Rounds take the IPS, IPS32 and BPS seeds in turn, 2,000 each, and every round starts
        // from an unchanged copy.
        Bytes p = seeds[round % 3];
        const int flips = 1 + (int)(rng() % 4);
        for (int f = 0; f < flips; f++) {
            const size_t at = rng() % p.size();
            switch (rng() % 3) {
            case 0: p[at] = (uint8_t)rng(); break;
            // Truncation keeps at least one byte, so the modulo by p.size() stays valid for the
            // next flip.
            case 1: p.resize(at + 1); break;
            default: p.insert(p.begin() + (long)at, (uint8_t)rng()); break;
            }
        }
        // Applies to about half of the BPS rounds; the others keep their old CRC and test the
        // refusal path. The size check leaves enough bytes to drop the last four.
        if (round % 3 == 2 && rng() % 2 && p.size() > 12) {
            // Keep the patch CRC right so the decoder itself is exercised.
            p.resize(p.size() - 4);
            put_le32(p, crc32_update(p.data(), p.size()));
        }
        uint8_t *out = nullptr;
        size_t size = 0;
        // Either result is acceptable for a mutated patch, so the output bytes are not compared,
        // just the size limit or the null pointer.
        if (rom_patch_apply(source.data(), source.size(), p.data(), p.size(), &out, &size)) {
            accepted++;
            EXPECT_LE(size, LAUNCHER_PATCH_LIMIT);
            free(out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    // Guards against a run in which every patch was refused and the size check above was not
    // reached.
    EXPECT_GT(accepted, 0);
}

} // namespace
