// A fake memory-card service for page tests and launcher-shell-run: cards
// are lists of saves kept in memory under their path ("files"), each slot
// holds a draft with a token that changes with every change, every request
// is logged, and a scripted refusal answers the next request of an op.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher_model.h"

// Cards are kept as save lists in a map keyed by path, and two slots hold drafts copied from those
// lists. Requests arrive through a table of plain functions: one is logged first, may then be
// refused, and otherwise changes a draft, the map, the exports or the backup paths. Reading a slot
// back turns its draft into pointers borrowed from this object. The callbacks share one instance,
// so a test fills in files or refusals before the code under test runs, reads the log afterwards,
// and resets in between.
struct FakeCardSave {
    std::string file_name, title, region = "NTSC-U", game_id;
    uint32_t blocks = 1;
    uint32_t rgb = 0x4060C0; // a flat icon of one colour
};

// Copied from the request before any check, so refused requests show up here too.
struct FakeCardLog {
    int op, slot, target, confirm;
    uint64_t index, token;
    std::string path;
};

struct FakeCardService {
    std::map<std::string, std::vector<FakeCardSave>> files;
    std::map<std::string, FakeCardSave> exports;
    std::map<int, std::string> refuse; // op -> reason of its next refusal
    std::vector<FakeCardLog> log;
    std::string backups[2];
    bool create_fails = false;
    int created = 0, destroyed = 0;

    // The saves are a copy of the file's list, so edits stay out of files until a save request. A
    // request that carries an older token was made against an earlier state of the draft.
    struct Draft {
        bool open = false, dirty = false, writable = true;
        std::string path, reason;
        std::vector<FakeCardSave> saves;
        uint64_t token = 0;
    } drafts[2];
    // Both slots draw from this counter, so their drafts never share a token. Starting at 100
    // keeps issued tokens apart from the 0 of a slot that was never opened.
    uint64_t next_token = 100;

    // What slot_info hands out (kept until the next call).
    LauncherCardSlotInfo info[2] = {};
    // Backs the saves pointer in info. The strings inside point on into the draft, so read them
    // before the next request changes it.
    std::vector<LauncherCardSaveInfo> infos[2];

    static FakeCardService &get()
    {
        static FakeCardService s;
        return s;
    }
    // Assigns a fresh value in place: handles already given out keep pointing at the same object,
    // while its files, drafts, log, counters and tokens start over.
    void reset()
    {
        get() = FakeCardService();
    }

    // The handle is the shared instance itself, so creating twice yields the same drafts. A
    // scripted failure returns null and is not counted.
    static void *create()
    {
        FakeCardService &s = get();
        if (s.create_fails)
            return nullptr;
        s.created++;
        return &s;
    }
    // Counts the call and frees nothing, because the instance is static; drafts and log outlive
    // it.
    static void destroy(void *)
    {
        get().destroyed++;
    }
    // Rebuilds the slot's view from its draft on each call. The slot is used as an index directly,
    // so it must be 0 or 1.
    static const LauncherCardSlotInfo *slot_info(void *h, int slot)
    {
        FakeCardService &s = *(FakeCardService *)h;
        const Draft &d = s.drafts[slot];
        LauncherCardSlotInfo &i = s.info[slot];
        i = LauncherCardSlotInfo{};
        // A slot without a card reports a null path, whereas reason is an empty string and never
        // null.
        i.path = d.path.empty() ? nullptr : d.path.c_str();
        i.reason = d.reason.c_str();
        i.open = d.open;
        i.valid_card = d.open;
        i.valid_structure = d.open;
        i.writable = d.writable;
        i.dirty = d.dirty;
        i.token = d.token;
        uint32_t used = 0;
        s.infos[slot].assign(d.saves.size(), LauncherCardSaveInfo{});
        for (size_t k = 0; k < d.saves.size(); k++) {
            const FakeCardSave &v = d.saves[k];
            LauncherCardSaveInfo &o = s.infos[slot][k];
            o.file_name = v.file_name.c_str();
            o.title = v.title.c_str();
            o.region = v.region.c_str();
            o.game_id = v.game_id.c_str();
            o.raw_title = v.title.c_str();
            o.blocks = v.blocks;
            o.size = (uint64_t)v.blocks * 8192;
            o.icon_frames = 1;
            // A 16x16 RGBA icon: p / 16 is the row and p % 16 the column. The outer ring gets
            // alpha 0, which leaves a 14x14 opaque square; p = 17 (row 1, column 1) is its first
            // pixel.
            for (int p = 0; p < 256; p++) {
                uint8_t *px = &o.icons[0][p * 4];
                const bool edge = p < 16 || p >= 240 || p % 16 == 0 || p % 16 == 15;
                px[0] = (uint8_t)(v.rgb >> 16);
                px[1] = (uint8_t)(v.rgb >> 8);
                px[2] = (uint8_t)v.rgb;
                px[3] = edge ? 0 : 255;
            }
            used += v.blocks;
        }
        // The cap keeps the free count from going negative and the mask within 15 bits.
        used = used > 15 ? 15 : used;
        // Fills blocks from the lowest bit up: saves of 1 and 2 blocks give used = 3, a mask of 7
        // and 12 free blocks.
        i.used_blocks = (uint16_t)((1u << used) - 1);
        i.free_blocks = d.open ? 15 - (int)used : 0;
        i.save_count = d.saves.size();
        i.saves = s.infos[slot].data();
        return &i;
    }
    // Returns 0, the failure result, so a caller can return this call directly. Text longer than
    // the buffer is cut and still terminated.
    static int refuse_with(char *error, size_t size, const std::string &text)
    {
        snprintf(error, size, "%s", text.c_str());
        return 0;
    }
    // Returns 1 on success, or 0 with a reason in error. The path must not be null, even for ops
    // that ignore it, because the log entry builds a string from it.
    static int request(void *h, const LauncherCardRequest *r, char *error, size_t size)
    {
        FakeCardService &s = *(FakeCardService *)h;
        s.log.push_back({r->op, r->slot, r->target_slot, r->confirm, r->index, r->token, r->path});
        auto scripted = s.refuse.find(r->op);
        if (scripted != s.refuse.end()) {
            // Copied before the erase, which destroys the stored text. Erasing makes the refusal
            // apply once.
            const std::string text = scripted->second;
            s.refuse.erase(scripted);
            return refuse_with(error, size, text);
        }
        if (r->slot < 0 || r->slot > 1)
            return refuse_with(error, size, "No such slot");
        Draft &d = s.drafts[r->slot];
        // Copy, delete and export test this; the other ops accept any token.
        const bool stale = r->token != d.token;
        switch (r->op) {
        case LAUNCHER_CARD_OPEN: {
            auto f = s.files.find(r->path);
            if (f == s.files.end()) {
                // A failed open changes the reason and leaves the rest of the draft as it was.
                d.reason = std::string("Cannot open ") + r->path;
                return refuse_with(error, size, d.reason);
            }
            // Starting from a new draft clears the dirty flag and the reason of an earlier failed
            // open.
            d = Draft();
            d.open = true;
            d.path = r->path;
            d.saves = f->second;
            d.token = s.next_token++;
            return 1;
        }
        case LAUNCHER_CARD_DISCARD:
            d.saves = s.files[d.path];
            d.dirty = false;
            d.token = s.next_token++;
            return 1;
        case LAUNCHER_CARD_COPY: {
            if (stale)
                return refuse_with(error, size, "The draft changed; select the save again.");
            if (r->index >= d.saves.size() || r->target_slot < 0 || r->target_slot > 1)
                return refuse_with(error, size, "No such save");
            Draft &t = s.drafts[r->target_slot];
            if (!t.open)
                return refuse_with(error, size, "The other card is not open.");
            t.saves.push_back(d.saves[r->index]);
            t.dirty = true;
            // The target draft gets a new token while a different source slot keeps its own, so
            // the same selection can be copied again.
            t.token = s.next_token++;
            return 1;
        }
        case LAUNCHER_CARD_DELETE:
            if (stale || r->index >= d.saves.size())
                return refuse_with(error, size, "The draft changed; select the save again.");
            d.saves.erase(d.saves.begin() + (long)r->index);
            d.dirty = true;
            d.token = s.next_token++;
            return 1;
        case LAUNCHER_CARD_IMPORT: {
            FakeCardSave v;
            // The whole path becomes the file name, so importing "/in/x.mcs" adds a save with
            // exactly that name.
            v.file_name = r->path;
            v.title = "Imported";
            d.saves.push_back(v);
            d.dirty = true;
            d.token = s.next_token++;
            return 1;
        }
        case LAUNCHER_CARD_EXPORT:
            if (stale || r->index >= d.saves.size())
                return refuse_with(error, size, "The draft changed; select the save again.");
            s.exports[r->path] = d.saves[r->index];
            return 1;
        case LAUNCHER_CARD_SAVE:
            s.files[d.path] = d.saves;
            d.dirty = false;
            // Saving also renews the token, so a selection taken before it counts as stale
            // afterwards.
            d.token = s.next_token++;
            return 1;
        case LAUNCHER_CARD_SAVE_AS:
            // Any known path is refused, including the one the draft was opened from.
            if (s.files.count(r->path))
                return refuse_with(error, size, "The target file exists.");
            s.files[r->path] = d.saves;
            d.path = r->path;
            d.dirty = false;
            d.token = s.next_token++;
            return 1;
        case LAUNCHER_CARD_BACKUP_PRIMARY:
        case LAUNCHER_CARD_BACKUP_SECONDARY:
            // The offset is 0 for primary and 1 for secondary, which relies on the two op values
            // being consecutive.
            s.backups[r->op - LAUNCHER_CARD_BACKUP_PRIMARY] = r->path;
            return 1;
        }
        return refuse_with(error, size, "Unknown request");
    }
    static const char *backup_folder(void *h, int index)
    {
        FakeCardService &s = *(FakeCardService *)h;
        return index == 0 || index == 1 ? (s.backups[index].empty() ? nullptr : s.backups[index].c_str()) : nullptr;
    }

    static LauncherCardService *table()
    {
        static LauncherCardService t = {1, create, destroy, slot_info, request, backup_folder};
        return &t;
    }

    // Two cards at the given paths with a few saves each.
    void two_cards(const std::string &a, const std::string &b)
    {
        FakeCardSave s1{"BASLUS-00001SKRW", "Skarrow Quest - Slot 1", "NTSC-U", "SLUS-00001", 1, 0x3070D0};
        FakeCardSave s2{"BASLUS-00002RACE", "Ridge Lap Time Trials", "NTSC-U", "SLUS-00002", 2, 0xD06030};
        FakeCardSave s3{"BESCES-00003TALE", "Tale of the Long Road", "PAL", "SCES-00003", 3, 0x40B060};
        files[a] = {s1, s2};
        files[b] = {s3};
    }
};
