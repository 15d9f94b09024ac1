// The store is a table of capacity entries; a key occurs at most once and
// count is the number of used entries. New keys go to the first free entry
// at or after the rotating cursor, so freed entries are reused in turn.
#include "blob_store.h"

#include <cstdlib>

// used, not key, marks an entry as taken, because 0 is a valid key. A free entry is all zero, so
// its bytes are null and free() on them does nothing.
struct CycBlobEntry {
    uint32_t used;
    uint32_t key;
    uint8_t *bytes;
    uint64_t size;
};

// capacity stays between 1 and 512 once created. cursor is the index where the next search for a
// free entry begins, and it stays below capacity.
struct CycBlobStore {
    uint32_t capacity;
    uint32_t count;
    uint32_t cursor;
    CycBlobEntry *entries;
};

CycBlobStore *cyc_blobs_create(uint32_t capacity)
{
    if (capacity == 0)
        capacity = CYC_BLOBS_DEFAULT_CAPACITY;
    if (capacity > CYC_BLOBS_MAX_CAPACITY)
        capacity = CYC_BLOBS_MAX_CAPACITY;
    CycBlobStore *store = (CycBlobStore *)calloc(1, sizeof(CycBlobStore));
    if (!store)
        return nullptr;
    // Zeroed memory makes the entries start out free, and count and cursor start at 0 through the
    // first calloc.
    store->entries = (CycBlobEntry *)calloc(capacity, sizeof(CycBlobEntry));
    if (!store->entries) {
        free(store);
        return nullptr;
    }
    store->capacity = capacity;
    return store;
}

void cyc_blobs_clear(CycBlobStore *store)
{
    if (!store)
        return;
    // Walks the whole table without testing used, since free entries hold null bytes.
    for (uint32_t i = 0; i < store->capacity; i++) {
        free(store->entries[i].bytes);
        store->entries[i] = CycBlobEntry{};
    }
    store->count = 0;
    store->cursor = 0;
}

void cyc_blobs_destroy(CycBlobStore *store)
{
    if (!store)
        return;
    // The blobs go first, because their pointers live in the entries array freed next.
    cyc_blobs_clear(store);
    free(store->entries);
    free(store);
}

uint32_t cyc_blobs_capacity(const CycBlobStore *store)
{
    return store ? store->capacity : 0;
}

uint32_t cyc_blobs_count(const CycBlobStore *store)
{
    return store ? store->count : 0;
}

// Linear scan of the whole table: freed entries leave gaps, so it cannot stop at the first unused
// one. A null store gives null, which the callers treat as key not held.
static CycBlobEntry *entry_of(const CycBlobStore *store, uint32_t key)
{
    if (!store)
        return nullptr;
    for (uint32_t i = 0; i < store->capacity; i++)
        if (store->entries[i].used && store->entries[i].key == key)
            return &store->entries[i];
    return nullptr;
}

bool cyc_blobs_find(const CycBlobStore *store, uint32_t key)
{
    return entry_of(store, key) != nullptr;
}

bool cyc_blobs_put(CycBlobStore *store, uint32_t key, uint8_t *bytes, uint64_t size)
{
    if (!store || !bytes || size == 0)
        return false;
    // Replacing a held key happens in place, so count and cursor stay as they are and no other
    // blob is evicted.
    if (CycBlobEntry *held = entry_of(store, key)) {
        free(held->bytes);
        held->bytes = bytes;
        held->size = size;
        return true;
    }
    if (store->capacity == 0) {
        free(bytes);
        return false;
    }
    // capacity is one past the last index and stands for no entry chosen yet.
    uint32_t slot = store->capacity;
    if (store->count < store->capacity) {
        // count below capacity means a free entry exists, so one lap finds it. With capacity 4,
        // cursor 3 and entry 3 used, n = 0 tests entry 3 and n = 1 wraps to entry 0.
        for (uint32_t n = 0; n < store->capacity; n++) {
            const uint32_t i = (store->cursor + n) % store->capacity;
            if (!store->entries[i].used) {
                slot = i;
                break;
            }
        }
        store->count++;
    } else {
        // The first test takes entry 0 before any key is compared, so entries[capacity] is never
        // read. The smallest held key is evicted even when the new key is smaller still; count
        // stays at capacity.
        for (uint32_t i = 0; i < store->capacity; i++)
            if (slot == store->capacity || store->entries[i].key < store->entries[slot].key)
                slot = i;
        free(store->entries[slot].bytes);
    }
    store->entries[slot] = CycBlobEntry{1, key, bytes, size};
    // The next search starts after the entry just filled, so an entry freed behind the cursor
    // waits for the wrap.
    store->cursor = (slot + 1) % store->capacity;
    return true;
}

// The pointer is borrowed: it dies when this key is replaced, evicted, removed or cleared.
const uint8_t *cyc_blobs_get(const CycBlobStore *store, uint32_t key, uint64_t *out_size)
{
    const CycBlobEntry *e = entry_of(store, key);
    if (out_size)
        *out_size = e ? e->size : 0;
    return e ? e->bytes : nullptr;
}

bool cyc_blobs_capture(CycBlobStore *store, uint32_t key, const CycBlobProducer *producer)
{
    if (!store || !producer || !producer->produce)
        return false;
    uint8_t *bytes = nullptr;
    uint64_t size = 0;
    if (!producer->produce(producer->user, key, &bytes, &size))
        return false;
    if (!cyc_blobs_put(store, key, bytes, size)) {
        free(bytes);
        return false;
    }
    return true;
}

int cyc_blobs_restore(const CycBlobStore *store, uint32_t key, const CycBlobConsumer *consumer)
{
    const CycBlobEntry *e = entry_of(store, key);
    if (!e || !consumer || !consumer->consume)
        return 0;
    // The consumer struct itself is passed last, so the callback can reach data stored around it.
    return consumer->consume(consumer->user, key, e->bytes, e->size, consumer);
}

bool cyc_blobs_remove(CycBlobStore *store, uint32_t key)
{
    CycBlobEntry *e = entry_of(store, key);
    if (!e)
        return false;
    free(e->bytes);
    *e = CycBlobEntry{};
    store->count--;
    return true;
}

// Keys equal to the given one stay. The scan covers the whole table because entries are not sorted
// by key, and cursor is left alone.
uint32_t cyc_blobs_drop_newer(CycBlobStore *store, uint32_t key)
{
    if (!store)
        return 0;
    uint32_t removed = 0;
    for (uint32_t i = 0; i < store->capacity; i++) {
        CycBlobEntry *e = &store->entries[i];
        if (e->used && e->key > key) {
            free(e->bytes);
            *e = CycBlobEntry{};
            store->count--;
            removed++;
        }
    }
    return removed;
}

uint32_t cyc_blobs_lowest_key(const CycBlobStore *store)
{
    // any separates nothing seen yet from a real lowest key of 0; without it, low = 0 would never
    // be replaced.
    bool any = false;
    uint32_t low = 0;
    for (uint32_t i = 0; store && i < store->capacity; i++)
        if (store->entries[i].used && (!any || store->entries[i].key < low)) {
            low = store->entries[i].key;
            any = true;
        }
    return low;
}

uint32_t cyc_blobs_highest_key(const CycBlobStore *store)
{
    // No flag is needed here: a held key 0 and an empty store both give 0.
    uint32_t high = 0;
    for (uint32_t i = 0; store && i < store->capacity; i++)
        if (store->entries[i].used && store->entries[i].key > high)
            high = store->entries[i].key;
    return high;
}

uint32_t cyc_blobs_keys(const CycBlobStore *store, uint32_t *out, uint32_t max)
{
    uint32_t n = 0;
    for (uint32_t i = 0; store && i < store->capacity; i++)
        if (store->entries[i].used) {
            // n counts past max, so a result above max tells the caller that out was too small. A
            // null out only counts.
            if (out && n < max)
                out[n] = store->entries[i].key;
            n++;
        }
    return n;
}
