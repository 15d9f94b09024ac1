// Keyed blob store: a fixed table of heap blobs keyed by an unsigned 32-bit
// number (the rewind history keys them by frame). The store owns every blob
// it holds and frees it with free().
#pragma once

#include <cstdint>

struct CycBlobStore;

// Gives the malloc'd bytes of a key; the store takes them on success.
struct CycBlobProducer {
    void *user;
    int (*produce)(void *user, uint32_t key, uint8_t **out_bytes, uint64_t *out_size);
};
// Is handed a held blob; the bytes stay the store's.
struct CycBlobConsumer {
    void *user;
    int (*consume)(void *user, uint32_t key, const uint8_t *bytes, uint64_t size, const CycBlobConsumer *self);
};

enum : uint32_t {
    CYC_BLOBS_DEFAULT_CAPACITY = 40, // asked for 0
    CYC_BLOBS_MAX_CAPACITY = 512,
};

// Null when an allocation fails.
CycBlobStore *cyc_blobs_create(uint32_t capacity);
void cyc_blobs_destroy(CycBlobStore *store);
void cyc_blobs_clear(CycBlobStore *store);
uint32_t cyc_blobs_capacity(const CycBlobStore *store);
uint32_t cyc_blobs_count(const CycBlobStore *store);
bool cyc_blobs_find(const CycBlobStore *store, uint32_t key);
// Takes ownership of bytes on success. A held key is replaced; a full store
// replaces its smallest key. Refused (bytes stay the caller's) for a null
// store or bytes, or size 0.
bool cyc_blobs_put(CycBlobStore *store, uint32_t key, uint8_t *bytes, uint64_t size);
// The held bytes of a key, or null with *out_size 0.
const uint8_t *cyc_blobs_get(const CycBlobStore *store, uint32_t key, uint64_t *out_size);
bool cyc_blobs_capture(CycBlobStore *store, uint32_t key, const CycBlobProducer *producer);
// The consumer's answer; 0 without such a blob or consumer.
int cyc_blobs_restore(const CycBlobStore *store, uint32_t key, const CycBlobConsumer *consumer);
bool cyc_blobs_remove(CycBlobStore *store, uint32_t key);
// Removes every blob whose key is above key; returns how many.
uint32_t cyc_blobs_drop_newer(CycBlobStore *store, uint32_t key);
// 0 when empty.
uint32_t cyc_blobs_lowest_key(const CycBlobStore *store);
uint32_t cyc_blobs_highest_key(const CycBlobStore *store);
// Held keys in table order into out (at most max); returns the count held.
uint32_t cyc_blobs_keys(const CycBlobStore *store, uint32_t *out, uint32_t max);
