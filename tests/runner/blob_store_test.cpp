// The keyed blob store: ownership on put, replacement of a held key, the
// smallest key giving way in a full store, and the key queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blob_store.h"

namespace
{

// The bytes come from malloc because a successful put hands them to the store, which then releases
// them itself.
uint8_t *blob(uint8_t fill, size_t size = 8)
{
    uint8_t *b = (uint8_t *)malloc(size);
    memset(b, fill, size);
    return b;
}

// Asks for the number of keys first, then fetches them. Sorting keeps the tests free of the
// store's inner order.
std::vector<uint32_t> keys(const CycBlobStore *s)
{
    std::vector<uint32_t> k(cyc_blobs_keys(s, nullptr, 0));
    cyc_blobs_keys(s, k.data(), (uint32_t)k.size());
    std::sort(k.begin(), k.end());
    return k;
}

} // namespace

TEST(BlobStore, CapacityIsClampedAndNullIsHarmless)
{
    // Asking for 0 gives the default of 40, and anything above 512 is cut to 512.
    for (auto [asked, got] : {std::pair<uint32_t, uint32_t>{0, 40}, {1, 1}, {512, 512}, {513, 512}}) {
        CycBlobStore *s = cyc_blobs_create(asked);
        EXPECT_EQ(got, cyc_blobs_capacity(s)) << asked;
        cyc_blobs_destroy(s);
    }
    cyc_blobs_destroy(nullptr);
    cyc_blobs_clear(nullptr);
    EXPECT_EQ(0u, cyc_blobs_count(nullptr));
    EXPECT_EQ(0u, cyc_blobs_capacity(nullptr));
    // Starts at 9 so that the check for 0 shows that get clears the size when it finds nothing.
    uint64_t size = 9;
    EXPECT_EQ(nullptr, cyc_blobs_get(nullptr, 1, &size));
    EXPECT_EQ(0u, size);
}

TEST(BlobStore, PutRefusesWithoutBytesAndLeavesThemWithTheCaller)
{
    CycBlobStore *s = cyc_blobs_create(4);
    uint8_t *b = blob(1);
    EXPECT_FALSE(cyc_blobs_put(s, 1, b, 0));
    EXPECT_FALSE(cyc_blobs_put(s, 1, nullptr, 8));
    EXPECT_FALSE(cyc_blobs_put(nullptr, 1, b, 8));
    EXPECT_EQ(1, b[7]); // still ours
    free(b);
    EXPECT_EQ(0u, cyc_blobs_count(s));
    cyc_blobs_destroy(s);
}

TEST(BlobStore, HeldKeyIsReplacedAndFullStoreDropsTheSmallestKey)
{
    CycBlobStore *s = cyc_blobs_create(3);
    EXPECT_TRUE(cyc_blobs_put(s, 20, blob(2), 8));
    EXPECT_TRUE(cyc_blobs_put(s, 10, blob(1), 8));
    EXPECT_TRUE(cyc_blobs_put(s, 30, blob(3), 8));
    // The store is full, but a held key reuses its entry, so key 10 is not pushed out.
    EXPECT_TRUE(cyc_blobs_put(s, 20, blob(0x22, 16), 16));
    EXPECT_EQ(3u, cyc_blobs_count(s));
    uint64_t size = 0;
    // Byte 15 exists only in the new 16-byte blob; the old one had eight.
    EXPECT_EQ(0x22, cyc_blobs_get(s, 20, &size)[15]);
    EXPECT_EQ(16u, size);

    EXPECT_TRUE(cyc_blobs_put(s, 40, blob(4), 8));
    EXPECT_EQ((std::vector<uint32_t>{20, 30, 40}), keys(s));
    EXPECT_FALSE(cyc_blobs_find(s, 10));
    EXPECT_EQ(nullptr, cyc_blobs_get(s, 10, &size));
    EXPECT_EQ(0u, size);
    // Keys compare unsigned.
    EXPECT_TRUE(cyc_blobs_put(s, 0x80000000u, blob(5), 8));
    // Compared as signed, 0x80000000 would be the smallest key. Here 20 gives way instead.
    EXPECT_EQ((std::vector<uint32_t>{30, 40, 0x80000000u}), keys(s));
    EXPECT_EQ(30u, cyc_blobs_lowest_key(s));
    EXPECT_EQ(0x80000000u, cyc_blobs_highest_key(s));
    cyc_blobs_destroy(s);
}

TEST(BlobStore, RemoveDropNewerAndClear)
{
    CycBlobStore *s = cyc_blobs_create(8);
    for (uint32_t k : {5u, 1u, 9u, 7u, 3u})
        ASSERT_TRUE(cyc_blobs_put(s, k, blob((uint8_t)k), 8));
    EXPECT_TRUE(cyc_blobs_remove(s, 9));
    EXPECT_FALSE(cyc_blobs_remove(s, 9));
    // With 9 already gone, 5 and 7 are above the limit. Key 3 is equal to it and stays.
    EXPECT_EQ(2u, cyc_blobs_drop_newer(s, 3));
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), keys(s));
    // Freed entries are taken again.
    for (uint32_t k = 10; k < 16; k++)
        ASSERT_TRUE(cyc_blobs_put(s, k, blob(1), 8));
    // The two keys left and the six new ones fill all eight entries without pushing any out.
    EXPECT_EQ(8u, cyc_blobs_count(s));
    cyc_blobs_clear(s);
    EXPECT_EQ(0u, cyc_blobs_count(s));
    // An empty store answers 0, which could also be a key, so only the count tells the two apart.
    EXPECT_EQ(0u, cyc_blobs_lowest_key(s));
    EXPECT_EQ(0u, cyc_blobs_highest_key(s));
    cyc_blobs_destroy(s);
}

TEST(BlobStore, CaptureAndRestoreGoThroughTheCallbacks)
{
    CycBlobStore *s = cyc_blobs_create(2);
    struct Log {
        uint32_t key = 0;
        uint64_t size = 0;
        uint8_t first = 0;
    } log;
    const CycBlobProducer refuse = {nullptr, [](void *, uint32_t, uint8_t **, uint64_t *) { return 0; }};
    // The producer allocates the bytes and the store owns them after a successful capture.
    const CycBlobProducer make = {nullptr, [](void *, uint32_t key, uint8_t **out, uint64_t *size) {
                                      *out = blob((uint8_t)key, 5);
                                      *size = 5;
                                      return 1;
                                  }};
    const CycBlobConsumer take = {
        &log, [](void *user, uint32_t key, const uint8_t *bytes, uint64_t size, const CycBlobConsumer *) {
            Log *l = (Log *)user;
            *l = {key, size, bytes[0]};
            // Restore passes the consumer's own result through, hence the 7 below; a key that is
            // not held or a null consumer gives 0.
            return 7;
        }};
    EXPECT_FALSE(cyc_blobs_capture(s, 6, &refuse));
    EXPECT_TRUE(cyc_blobs_capture(s, 6, &make));
    EXPECT_EQ(0, cyc_blobs_restore(s, 8, &take));
    EXPECT_EQ(7, cyc_blobs_restore(s, 6, &take));
    EXPECT_EQ(6u, log.key);
    EXPECT_EQ(5u, log.size);
    EXPECT_EQ(6, log.first);
    EXPECT_EQ(0, cyc_blobs_restore(s, 6, nullptr));
    cyc_blobs_destroy(s);
}
