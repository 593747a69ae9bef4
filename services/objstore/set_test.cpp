// Sets and maps: custom sets with the callers' callbacks, duplicates answering their holder,
// walks that see members inserted behind the cursor, ordered sets, id sets and maps.
#include "services/objstore/objstore.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/heap.h"
#include "services/objstore/store_internal.h"
#include "services/objstore/store_test_support.h"

using store_test::code_of;
using store_test::key_differs;
using store_test::key_hash;
using store_test::member_hash;
using store_test::members_differ;

namespace {

// Members are records whose word 0 is their tag; the key is the address of a tag.
class_id record_class() {
    store_init_once();
    const class_id known = class_by_name("tagged");
    return known != CLASS_NONE ? known : class_define("tagged", CLASS_NONE, 3);
}
persistent_object* tagged(std::uint32_t tag, std::uint32_t b = 0, std::uint32_t c = 0) {
    persistent_object* object = object_create(record_class());
    object_words(object)[0] = tag;
    object_words(object)[1] = b;
    object_words(object)[2] = c;
    return object;
}

// A key of three words compared in order, hashed packed with 32-bit wrap.
std::int32_t triple_compare(const std::uint32_t* a, const std::uint32_t* b) {
    for (int at = 0; at < 3; ++at)
        if (a[at] != b[at]) return a[at] > b[at] ? -1 : 1;
    return 0;
}
std::int32_t triple_key_compare(const void* key, persistent_object* member) {
    return triple_compare(static_cast<const std::uint32_t*>(key), object_words(member));
}
std::int32_t triple_members_compare(persistent_object* a, persistent_object* b) {
    return triple_compare(object_words(a), object_words(b));
}
std::uint32_t triple_pack(const std::uint32_t* words) {
    return hash_int((words[0] << 16) | ((words[1] & 0xFFFF) << 8) | words[2]);
}
std::uint32_t triple_key_hash(const void* key) {
    return triple_pack(static_cast<const std::uint32_t*>(key));
}
std::uint32_t triple_hash(persistent_object* member) {
    return triple_pack(object_words(member));
}

TEST(ObjectStoreSets, CustomSetFindsByKeyAndAnswersTheHolderOfADuplicate) {
    persistent_object* set =
        objset_create_custom(nullptr, key_differs, members_differ, key_hash, member_hash, 32);
    persistent_object* a = tagged(7);
    persistent_object* b = tagged(9);
    EXPECT_EQ(objset_insert(set, a), nullptr);
    EXPECT_EQ(objset_insert(set, b), nullptr);
    persistent_object* same_tag = tagged(7);
    EXPECT_EQ(objset_insert(set, same_tag), a);  // the member already holding the key
    EXPECT_EQ(objset_insert(set, a), a);
    EXPECT_EQ(objset_count(set), 2);
    const std::uint32_t seven = 7, eight = 8;
    EXPECT_EQ(objset_find(set, &seven), a);
    EXPECT_EQ(objset_find(set, &eight), nullptr);
    EXPECT_EQ(objset_contains(set, same_tag), 0);
    EXPECT_EQ(objset_remove(set, same_tag), 0);  // not held
    EXPECT_EQ(objset_remove(set, a), 1);
    EXPECT_EQ(objset_remove(set, a), 0);
    EXPECT_EQ(objset_find(set, &seven), nullptr);
}

TEST(ObjectStoreSets, PackedKeysHashWithThirtyTwoBitWrap) {
    persistent_object* set = objset_create_custom(
        nullptr, triple_key_compare, triple_members_compare, triple_key_hash, triple_hash, 512);
    // Keys whose packed form overflows 32 bits.
    const std::uint32_t keys[][3] = {{0x12345, 0x10002, 0xFF}, {0x12345, 2, 0xFF}, {1, 1, 1}};
    for (const auto& key : keys) objset_insert(set, tagged(key[0], key[1], key[2]));
    EXPECT_EQ(objset_count(set), 3);
    for (const auto& key : keys) {
        persistent_object* found = objset_find(set, key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(object_words(found)[1], key[1]);
    }
    const std::uint32_t missing[3] = {0x12345, 0x10002, 0xFE};
    EXPECT_EQ(objset_find(set, missing), nullptr);
    EXPECT_EQ(hash_int(0x12345u << 16), hash_int(0x23450000u));  // the shift wraps
}

TEST(ObjectStoreSets, WalksSeeMembersInsertedBehindTheCursor) {
    persistent_object* set = objset_create(nullptr);
    persistent_object* first = tagged(1);
    objset_insert(set, first);
    objset_insert(set, tagged(2));
    std::vector<std::uint32_t> seen;
    for (persistent_object* at = objset_next_after(set, nullptr); at != nullptr;
         at = objset_next_after(set, at)) {
        seen.push_back(object_words(at)[0]);
        if (object_words(at)[0] == 1) objset_insert(set, tagged(3));
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3}));
    // The cursor form, across a compaction of the set's holes.
    objset_iter iter;
    objset_iter_begin(set, &iter);
    EXPECT_EQ(objset_iter_next(&iter), first);
    std::vector<persistent_object*> extra;
    for (std::uint32_t n = 0; n < 300; ++n) {
        extra.push_back(tagged(100 + n));
        objset_insert(set, extra.back());
    }
    for (persistent_object* object : extra) objset_remove(set, object);
    objset_insert(set, tagged(4));
    std::vector<std::uint32_t> rest;
    while (persistent_object* next = objset_iter_next(&iter)) rest.push_back(object_words(next)[0]);
    objset_iter_end(&iter);
    EXPECT_EQ(rest, (std::vector<std::uint32_t>{2, 3, 4}));
}

std::int32_t by_tag(persistent_object* a, persistent_object* b) {
    const auto x = static_cast<std::int32_t>(object_words(a)[0]);
    const auto y = static_cast<std::int32_t>(object_words(b)[0]);
    return x < y ? -1 : x > y ? 1 : 0;
}
std::vector<std::uint32_t> ordering_failures;
void ordering_failed(persistent_object*, persistent_object* member, persistent_object*) {
    ordering_failures.push_back(object_id(member));
}

TEST(ObjectStoreSets, OrderedSetKeepsTheComparatorsOrder) {
    persistent_object* set = ordered_set_create(by_tag, ordering_failed);
    persistent_object* five = tagged(5);
    for (std::uint32_t tag : {5u, 1u, 9u, 3u}) objset_insert(set, tag == 5 ? five : tagged(tag));
    EXPECT_EQ(objset_insert(set, five), five);  // already a member
    EXPECT_TRUE(ordering_failures.empty());
    persistent_object* other_five = tagged(5);
    EXPECT_EQ(objset_insert(set, other_five), five);
    EXPECT_EQ(ordering_failures, (std::vector<std::uint32_t>{object_id(other_five)}));
    std::vector<std::uint32_t> seen;
    for (persistent_object* at = objset_next_after(set, nullptr); at != nullptr;
         at = objset_next_after(set, at)) {
        seen.push_back(object_words(at)[0]);
        if (object_words(at)[0] == 3) {
            objset_insert(set, tagged(4));  // sorts after the cursor: met
            objset_insert(set, tagged(2));  // sorts before it: not met in this walk
        }
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 3, 4, 5, 9}));
    EXPECT_EQ(objset_count(set), 6);
    EXPECT_EQ(objset_contains(set, other_five), 0);
    EXPECT_EQ(objset_remove(set, five), 1);
    persistent_object* sought = tagged(9);
    EXPECT_EQ(object_words(objset_find(set, &sought))[0], 9u);
}

std::int32_t count_visit(persistent_object*, void* user) {
    ++*static_cast<std::int32_t*>(user);
    return 1;  // the answer does not stop the walk
}

TEST(ObjectStoreSets, IdSetsAndMaps) {
    persistent_object* ids = idset_create(nullptr);
    EXPECT_EQ(idset_insert(ids, 5), 1);
    EXPECT_EQ(idset_insert(ids, 5), 0);
    EXPECT_EQ(idset_insert(ids, 0xFFFFFFFF), 1);
    EXPECT_EQ(idset_contains(ids, 0xFFFFFFFF), 1);
    EXPECT_EQ(idset_remove(ids, 6), 0);
    EXPECT_EQ(idset_remove(ids, 5), 1);
    // The object-set routines take objects by their handles on an id set.
    persistent_object* object = tagged(1);
    EXPECT_EQ(objset_insert(ids, object), nullptr);
    EXPECT_EQ(idset_contains(ids, object_to_handle(object)), 1);
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    objset_to_array(ids, &count, &members);
    ASSERT_EQ(count, 1);  // the id 0xFFFFFFFF names no object
    EXPECT_EQ(members[0], object);
    mem_free(members);
    EXPECT_EQ(objset_remove(ids, object), 1);

    persistent_object* ints = intmap_create(nullptr);
    intmap_insert(ints, -3, 30);
    intmap_insert(ints, 0, 7);
    intmap_insert(ints, -3, 31);
    EXPECT_EQ(intmap_lookup(ints, -3), 31);
    EXPECT_EQ(intmap_lookup(ints, 0), 7);
    EXPECT_EQ(intmap_lookup(ints, 4), 0);  // absent
    persistent_object* objects = objmap_create(nullptr);
    persistent_object* key = tagged(1);
    persistent_object* value = tagged(2);
    objmap_insert(objects, key, value);
    EXPECT_EQ(objmap_lookup(objects, key), value);
    EXPECT_EQ(objmap_lookup(objects, value), nullptr);
    EXPECT_EQ(objmap_remove(objects, key), 1);
    EXPECT_EQ(objmap_lookup(objects, key), nullptr);
    EXPECT_EQ(code_of([&] { intmap_insert(objects, 1, 1); }), STORE_NOT_A_COLLECTION);
    EXPECT_EQ(code_of([&] { objset_insert(ints, key); }), STORE_NOT_A_COLLECTION);

    persistent_object* plain = objset_create(nullptr);
    for (int n = 0; n < 3; ++n) objset_insert(plain, tagged(10 + n));
    std::int32_t visits = 0;
    objset_for_each(plain, count_visit, &visits);
    EXPECT_EQ(visits, 3);
}

TEST(ObjectStoreSets, SetCopyMapsItsMembers) {
    persistent_object* set =
        objset_create_custom(nullptr, key_differs, members_differ, key_hash, member_hash, 0);
    persistent_object* a = tagged(1);
    persistent_object* b = tagged(2);
    objset_insert(set, a);
    objset_insert(set, b);
    persistent_object* a_copy = tagged(11);
    persistent_object* map = objmap_create(nullptr);
    objmap_insert(map, a, a_copy);
    persistent_object* handles = intmap_create(nullptr);
    const std::uint32_t a_handle = object_to_handle(a);
    persistent_object* copy = object_set_copy(set, map, handles);
    EXPECT_EQ(objset_count(copy), 2);
    EXPECT_EQ(objset_contains(copy, a_copy), 1);
    EXPECT_EQ(objset_contains(copy, b), 1);
    EXPECT_EQ(objset_contains(copy, a), 0);
    EXPECT_EQ(
        static_cast<std::uint32_t>(intmap_lookup(handles, static_cast<std::int32_t>(a_handle))),
        object_to_handle(a_copy));
}

TEST(ObjectStoreSets, SetWithoutCallbacksIsRefusedWhereItNeedsThem) {
    persistent_object* set = objset_create_custom(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    const std::uint32_t key = 1;
    EXPECT_EQ(code_of([&] { objset_insert(set, tagged(1)); }), STORE_NO_CALLBACK);
    EXPECT_EQ(code_of([&] { objset_find(set, &key); }), STORE_NO_CALLBACK);
    objset_callbacks_set(set, key_differs, members_differ, key_hash, member_hash);
    persistent_object* one = tagged(1);
    EXPECT_EQ(objset_insert(set, one), nullptr);
    EXPECT_EQ(objset_find(set, &key), one);
}

// The side maps keep every key through growth and tombstones, whatever way the keys are placed:
// object ids packed tighter than one per eight words crowd a cache line of slots and must spill
// over; ids of one stride fall on the same slot of every line; handles count up from 1.
TEST(U32MapTest, KeysSurviveGrowthAndErasureForEveryPlacement) {
    using objstore_detail::U32Keys;
    using objstore_detail::U32Map;
    struct Case {
        U32Keys keys;
        std::uint32_t first, step, count;
    };
    const Case cases[] = {
        {U32Keys::object_ids, 3, 2, 5000},    // many ids in one 64-word stretch
        {U32Keys::object_ids, 3, 14, 20000},  // records of one size in a row
        {U32Keys::object_ids, 3, 64, 8000},   // one id a stretch, all on one slot of its line
        {U32Keys::object_ids, 0x7FFF0000u, 4096, 3000},  // far apart, high in the arena
        {U32Keys::any, 1, 1, 20000},                     // handles
        {U32Keys::counted, 1, 1, 20000},                 // handles in key order
        {U32Keys::counted, 64, 3, 20000},                // sparser than the table: keys wrap
        {U32Keys::counted, 0x7FFF0000u, 1, 3000},        // far above the table's size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        U32Map map(c.keys);
        const auto key_at = [&](std::uint32_t i) { return c.first + i * c.step; };
        for (std::uint32_t i = 0; i < c.count; ++i) map.put(key_at(i), i + 1);
        for (std::uint32_t i = 0; i < c.count; i += 2) EXPECT_TRUE(map.erase(key_at(i)));
        for (std::uint32_t i = 0; i < c.count; i += 4) map.put(key_at(i), 7);
        EXPECT_EQ(map.size(), c.count / 2 + (c.count + 3) / 4);
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const std::uint32_t* value = map.find(key_at(i));
            if (i % 4 == 0) {
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(*value, 7u);
            } else if (i % 2 == 0) {
                EXPECT_EQ(value, nullptr);
            } else {
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(*value, i + 1);
            }
        }
        EXPECT_EQ(map.find(c.first + c.count * c.step), nullptr);
    }
}

// A model closing erases most keys of the side maps and then shrinks them: the keys left (and
// those put afterwards) are all found with their values, the erased ones nowhere, for both
// placements; a table emptied whole gives its slots back and still takes new keys. take answers
// the value it erased (0 for an absent key); erase_if_value keeps a key that holds another value.
TEST(U32MapTest, ShrinkingKeepsTheKeysLeftAndTakeErasesInOneStep) {
    using objstore_detail::U32Keys;
    using objstore_detail::U32Map;
    struct Case {
        U32Keys keys;
        std::uint32_t count, kept_every;  // keys put; one in kept_every is left before shrinking
    };
    const Case cases[] = {
        {U32Keys::object_ids, 40000, 100},
        {U32Keys::any, 40000, 37},
        {U32Keys::counted, 40000, 10},
        {U32Keys::any, 5000, 0},  // every key erased
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept_every);
        U32Map map(c.keys);
        const auto key_at = [](std::uint32_t i) { return 3 + i * 14; };
        const auto kept = [&](std::uint32_t i) {
            return c.kept_every != 0 && i % c.kept_every == 0;
        };
        for (std::uint32_t i = 0; i < c.count; ++i) map.put(key_at(i), i + 1);
        for (std::uint32_t i = 0; i < c.count; ++i)
            if (!kept(i)) {
                if (i % 2 == 0) {
                    EXPECT_EQ(map.take(key_at(i)), i + 1);
                } else {
                    map.erase_if_value(key_at(i), i + 2);  // another value: kept
                    ASSERT_NE(map.find(key_at(i)), nullptr);
                    map.erase_if_value(key_at(i), i + 1);
                }
            }
        EXPECT_EQ(map.take(key_at(c.count)), 0u);
        map.shrink_to_keys();
        map.put(key_at(c.count), 9);
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const std::uint32_t* value = map.find(key_at(i));
            if (!kept(i)) {
                EXPECT_EQ(value, nullptr);
                continue;
            }
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(*value, i + 1);
        }
        ASSERT_NE(map.find(key_at(c.count)), nullptr);
        EXPECT_EQ(*map.find(key_at(c.count)), 9u);
    }
}

}  // namespace
