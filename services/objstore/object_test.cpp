// Objects and classes of the object store: the class tree, ids and references, validity,
// ownership, copies, class changes, stubs loaded on first use, class operations and
// properties, and hooks bound to classes.
#include "services/objstore/objstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/heap.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/store_test_support.h"

using store_test::code_of;

namespace {

// A three-level chain (base, middle, leaf), a sibling of the middle and an unrelated class.
struct Tree {
    class_id base, middle, leaf, sibling, other;
};
Tree tree_define() {
    store_init_once();
    Tree tree;
    tree.base = class_define("base", CLASS_NONE, 2);
    tree.middle = class_define("middle", tree.base, 1);
    tree.leaf = class_define("leaf", tree.middle, 1);
    tree.sibling = class_define("sibling", tree.base, 0);
    tree.other = class_define("other", CLASS_NONE, 1);
    return tree;
}

TEST(ObjectStoreClasses, ClassTestsFollowTheTree) {
    const Tree tree = tree_define();
    struct Case {
        class_id cls, base;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {tree.leaf, tree.leaf, 1},    {tree.leaf, tree.middle, 1},
        {tree.leaf, tree.base, 1},    {tree.leaf, root_definition_class, 1},
        {tree.middle, tree.leaf, 0},  {tree.sibling, tree.middle, 0},
        {tree.sibling, tree.base, 1}, {tree.other, tree.base, 0},
        {tree.base, tree.other, 0},   {tree.leaf, 999, 0},
        {999, tree.base, 0},          {CLASS_NONE, tree.base, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(class_is_a(c.cls, c.base), c.expected) << c.cls << " is a " << c.base;
}

TEST(ObjectStoreClasses, NamesWordsAndUnknownClasses) {
    const Tree tree = tree_define();
    EXPECT_STREQ(class_name(tree.leaf), "leaf");
    EXPECT_STREQ(class_name(998), "?");
    EXPECT_EQ(class_is_known(tree.sibling), 1);
    EXPECT_EQ(class_is_known(998), 0);
    EXPECT_EQ(class_by_name("middle"), tree.middle);
    EXPECT_EQ(class_word_count(tree.leaf), 4);  // 2 + 1 + 1 words down the chain
    EXPECT_EQ(class_parent(tree.leaf), tree.middle);
    EXPECT_EQ(code_of([] { class_define("base", CLASS_NONE, 1); }), STORE_BAD_DEFINITION);
    EXPECT_EQ(code_of([] { object_create(998); }), STORE_UNKNOWN_CLASS);
    // A class with objects is frozen: its words cannot change any more.
    object_create(tree.other);
    EXPECT_EQ(code_of([&] { class_word_kinds_set(tree.other, 0, 1, WORD_REF); }),
              STORE_BAD_DEFINITION);
}

TEST(ObjectStoreObjects, ReferenceWordKeepsAnIdThatConvertsBack) {
    const store_test::Shapes shapes = store_test::shapes_define();
    persistent_object* holder = object_create(shapes.record);
    persistent_object* target = object_create(shapes.record);
    object_ref_set(holder, 2, target);
    const std::uint32_t id = object_word(holder, 2);
    EXPECT_EQ(id, object_id(target));
    EXPECT_EQ(object_at(id), target);
    EXPECT_EQ(object_ref(holder, 2), target);
    EXPECT_EQ(object_at_checked(id), target);
    // The id is a 32-bit number, not a cut pointer: the pointer does not fit in 32 bits' worth
    // of id, yet the two convert both ways.
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(target) & 0xFFFFFFFFu, id);
    // Handles convert both ways too.
    const std::uint32_t handle = object_to_handle(target);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(object_to_handle(target), handle);
    EXPECT_EQ(store_handle_object(handle), target);
    attr_handle_set(holder, shapes.self, handle);
    EXPECT_EQ(attr_object_get(holder, shapes.self), target);
    EXPECT_EQ(store_handle_is_live(handle), 1);
    // Fields are zero after creation.
    for (std::uint32_t word = 0; word < target->word_count; ++word)
        EXPECT_EQ(object_words(target)[word], 0u);
}

TEST(ObjectStoreObjects, ValidityOfAddresses) {
    const Tree tree = tree_define();
    persistent_object* live = object_create(tree.leaf);
    persistent_object* deleted = object_create(tree.leaf);
    object_delete(deleted);
    const std::uint32_t mark = store_mark_take();
    persistent_object* deleted_under_mark = object_create(tree.base);
    persistent_object* kept = object_create(tree.base);
    object_delete(kept);  // deleted while a mark needs its before-state: kept in place
    int outside = 0;
    struct Case {
        const void* address;
        std::uint8_t expected;
        const char* what;
    };
    const Case cases[] = {
        {live, 1, "live object"},
        {nullptr, 0, "null"},
        {deleted, 0, "deleted object"},
        {kept, 0, "object deleted under a mark"},
        {object_words(live), 0, "address inside an object"},
        {reinterpret_cast<const char*>(live) + 2, 0, "misaligned address"},
        {&outside, 0, "address outside the store"},
        {deleted_under_mark, 1, "object made under a mark"},
    };
    for (const Case& c : cases) EXPECT_EQ(object_is_valid(c.address), c.expected) << c.what;
    EXPECT_EQ(code_of([&] { object_word_set(kept, 0, 1); }), STORE_INVALID_OBJECT);
    EXPECT_EQ(code_of([&] { object_delete(kept); }), STORE_INVALID_OBJECT);
    EXPECT_EQ(code_of([&] { object_word(live, 4); }), STORE_BAD_RANGE);
    object_delete(nullptr);  // ignored
    ASSERT_EQ(store_mark_rollback(mark), 0);
    EXPECT_EQ(object_is_valid(kept), 0);  // made after the mark: gone
    EXPECT_EQ(object_is_valid(live), 1);
}

TEST(ObjectStoreObjects, DeletionTakesOwnedObjectsAndHandlesAlong) {
    const store_test::Shapes shapes = store_test::shapes_define();
    persistent_object* holder = object_create(shapes.record);
    persistent_object* owned = object_create(shapes.record);
    persistent_object* referenced = object_create(shapes.record);
    object_words(holder)[3] = object_id(owned);
    object_words(holder)[2] = object_id(referenced);
    attr_string_set(holder, shapes.label, "holder");
    persistent_object* text =
        object_at(object_words(holder)[attr_key_word(shapes.record, shapes.label)]);
    attr_array_resize(holder, shapes.values, 5);
    persistent_object* block =
        object_at(object_words(holder)[attr_key_word(shapes.record, shapes.values)]);
    const std::uint32_t handle = object_to_handle(holder);
    object_make_root(holder, nullptr);
    object_delete(holder);
    EXPECT_EQ(object_is_valid(holder), 0);
    EXPECT_EQ(object_is_valid(owned), 0);
    EXPECT_EQ(object_is_valid(text), 0);
    EXPECT_EQ(object_is_valid(block), 0);
    EXPECT_EQ(object_is_valid(referenced), 1);  // a plain reference is not owned
    EXPECT_EQ(store_handle_object(handle), nullptr);
    EXPECT_EQ(store_handle_is_kept(handle), 0);
}

TEST(ObjectStoreObjects, OwnersRootsAndCycles) {
    const Tree tree = tree_define();
    persistent_object* top = object_create(tree.base);
    persistent_object* middle = object_create(tree.middle);
    persistent_object* leaf = object_create(tree.leaf);
    object_owner_set(top, top);  // a root may own itself
    object_owner_set(middle, top);
    object_owner_set(leaf, middle);
    EXPECT_EQ(object_owner(leaf), middle);
    EXPECT_EQ(object_root_owner(leaf), top);
    EXPECT_EQ(object_root_owner(top), top);
    EXPECT_EQ(object_root_owner(object_create(tree.other)), nullptr);
    EXPECT_EQ(code_of([&] { object_owner_set(middle, leaf); }), STORE_BAD_DEFINITION);
    int name = 0;
    object_make_root(top, &name);
    EXPECT_EQ(object_is_root(top), 1);
    EXPECT_EQ(object_root_name(top), &name);
    std::int32_t count = 0;
    persistent_object** owned = owned_objects_array(top, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(owned[0], middle);
    mem_free(owned);
    const std::uint32_t first = owner_sequence_number(middle);
    EXPECT_LT(first, owner_sequence_number(top));
    EXPECT_EQ(owner_sequence_number(middle), first);
}

// The objects an owner owns directly, as the store hands them out (in id order).
std::vector<persistent_object*> owned_of(persistent_object* owner) {
    std::int32_t count = 0;
    persistent_object** owned = owned_objects_array(owner, &count);
    std::vector<persistent_object*> list(owned, owned + count);
    mem_free(owned);
    return list;
}

// Objects given to two owners, moved between them, deleted and made again in the freed places,
// over enough rounds that the store tidies its record of owners several times: each owner
// owns exactly the live objects whose owner it is, each once, in id order, and nothing else.
// An object moved away and back (noted twice under one owner), an object whose freed place a
// new object of the other owner took, and a move that a rollback undid are the cases a record
// of owners that is not checked against the objects gets wrong.
TEST(ObjectStoreObjects, OwnedObjectsFollowMovesDeletionsAndRollbacks) {
    const Tree tree = tree_define();
    persistent_object* owners[2] = {object_create(tree.base), object_create(tree.base)};
    std::vector<persistent_object*> expected[2];
    auto expect_owned = [&](const char* when) {
        for (int k = 0; k < 2; ++k) {
            std::vector<persistent_object*> wanted = expected[k];
            std::sort(wanted.begin(), wanted.end());
            EXPECT_EQ(owned_of(owners[k]), wanted) << when << ", owner " << k;
        }
    };
    auto drop = [&](int k, persistent_object* object) {
        expected[k].erase(std::find(expected[k].begin(), expected[k].end(), object));
    };
    for (int round = 0; round < 30; ++round) {
        for (int at = 0; at < 200; ++at) {
            persistent_object* object = object_create(tree.leaf);
            const int k = at % 2;
            object_owner_set(object, owners[k]);
            expected[k].push_back(object);
        }
        // Every third object of the first owner goes to the second; every seventh comes back.
        const std::vector<persistent_object*> first = expected[0];
        for (std::size_t at = 0; at < first.size(); at += 3) {
            object_owner_set(first[at], owners[1]);
            drop(0, first[at]);
            expected[1].push_back(first[at]);
            if (at % 7 == 0) {
                object_owner_set(first[at], owners[0]);
                drop(1, first[at]);
                expected[0].push_back(first[at]);
            }
        }
        // Every fifth object of each owner is deleted; its place is taken by the next objects.
        for (int k = 0; k < 2; ++k) {
            const std::vector<persistent_object*> held = expected[k];
            for (std::size_t at = round % 5; at < held.size(); at += 5) {
                drop(k, held[at]);
                object_delete(held[at]);
            }
        }
    }
    expect_owned("after the rounds");

    const std::uint32_t mark = store_mark_take();
    persistent_object* moved = expected[0].front();
    object_owner_set(moved, owners[1]);
    persistent_object* made = object_create(tree.leaf);
    object_owner_set(made, owners[0]);
    EXPECT_EQ(store_mark_rollback(mark), 0);
    expect_owned("after a rollback");
    EXPECT_EQ(store_mark_release(mark), 0);
}

// A model's objects, made from the top of the store, are deleted and its container removed, as
// a batch does for every input: the next model's objects take the same memory, at the same ids,
// instead of the store growing by a model's size for every input. An object that outlives its
// model keeps the memory below it, and its own, as it was.
TEST(ObjectStoreObjects, ObjectsOfARemovedContainerLeaveTheirMemoryToTheNext) {
    const Tree tree = tree_define();
    struct Round {
        std::uint64_t used;                    // the store's bytes in use after the removal
        std::vector<persistent_object*> made;  // the model's objects, in the order made
    };
    const auto model = [&](persistent_object** kept) {
        const std::uint32_t container = container_create("model", nullptr);
        Round round;
        for (int at = 0; at < 3000; ++at) {
            // Mixed sizes: a value block every tenth object.
            persistent_object* object =
                at % 10 == 0 ? value_block_create(double_block_class, 5) : object_create(tree.leaf);
            round.made.push_back(object);
        }
        if (kept != nullptr) *kept = object_create(tree.other);
        for (persistent_object* object : round.made) object_delete(object);
        container_remove(container);
        round.used = store_memory().used_bytes;
        return round;
    };
    const Round first = model(nullptr);
    const Round second = model(nullptr);
    EXPECT_EQ(second.used, first.used);
    EXPECT_EQ(second.made, first.made) << "the second model lies where the first lay";
    persistent_object* kept = nullptr;
    const Round third = model(&kept);
    EXPECT_GT(third.used, first.used);
    ASSERT_EQ(object_is_valid(kept), 1);
    EXPECT_EQ(kept->class_id, tree.other);
    const Round fourth = model(nullptr);  // below the kept object, its chunks reused by size
    EXPECT_EQ(fourth.used, third.used);
    EXPECT_EQ(object_is_valid(kept), 1);
}

// Chunks of sizes kept on the exact lists and of the larger sizes kept by size alike leave their
// lists when the store's top is lowered past them: the next model takes them from the top again,
// and the free memory is what it was before the first model.
TEST(ObjectStoreObjects, LargeAndSmallChunksAboveTheTopLeaveTheFreeLists) {
    const Tree tree = tree_define();
    const auto model = [&] {
        const std::uint32_t container = container_create("sized", nullptr);
        std::vector<persistent_object*> made;
        for (int at = 0; at < 60; ++at) {
            const std::int32_t doubles = at % 3 == 0 ? 700 + at % 2 * 900 : 4;
            made.push_back(at % 5 == 4 ? object_create(tree.leaf)
                                       : value_block_create(double_block_class, doubles));
        }
        for (persistent_object* object : made) object_delete(object);
        container_remove(container);
        return made;
    };
    const store_memory_figures before = store_memory();
    const std::vector<persistent_object*> first = model();
    EXPECT_EQ(store_memory().free_bytes, before.free_bytes);
    EXPECT_EQ(store_memory().used_bytes, before.used_bytes);
    EXPECT_EQ(model(), first) << "the second model lies where the first lay";
    EXPECT_EQ(store_memory().free_bytes, before.free_bytes);
}

TEST(ObjectStoreObjects, CopiesOwnTheirArraysTexts) {
    const store_test::Shapes shapes = store_test::shapes_define();
    persistent_object* original = object_create(shapes.record);
    attr_string_set(original, shapes.label, "first");
    const std::int32_t values[] = {1, 2, 3};
    attr_array_set(original, shapes.values, 0, 3, values);
    persistent_object* copy = object_copy(original);
    attr_string_set(original, shapes.label, "changed");
    const std::int32_t changed = 9;
    attr_array_set(original, shapes.values, 1, 1, &changed);
    EXPECT_STREQ(attr_string_get(copy, shapes.label), "first");
    std::int32_t read[3];
    attr_array_get(copy, shapes.values, 0, 3, read);
    EXPECT_EQ(read[1], 2);
    object_delete(original);
    EXPECT_STREQ(attr_string_get(copy, shapes.label), "first");  // the copy's own text record
}

TEST(ObjectStoreObjects, ClassChangeInPlaceMustFit) {
    const Tree tree = tree_define();
    persistent_object* object = object_create(tree.leaf);
    object_words(object)[3] = 7;
    object_class_set(object, tree.base);  // fewer words: the unused ones are cleared
    EXPECT_EQ(object->class_id, tree.base);
    EXPECT_EQ(object_words(object)[3], 0u);
    object_class_set(object, tree.sibling);
    persistent_object* small = object_create(tree.other);
    EXPECT_EQ(code_of([&] { object_class_set(small, tree.leaf); }), STORE_CLASS_CHANGE);
    std::int32_t counts[64] = {};
    std::int64_t created = 0, deleted = 0;
    store_class_counts(counts, &created, &deleted);
    EXPECT_EQ(counts[tree.sibling], 1);
    EXPECT_EQ(counts[tree.leaf], 0);
    EXPECT_EQ(created - deleted, counts[tree.sibling] + counts[tree.other]);
}

// ---- Stubs ------------------------------------------------------------------------------------
struct LoaderLog {
    std::int32_t calls = 0;
    class_id cls = CLASS_NONE;
    persistent_object* loaded = nullptr;
};
LoaderLog loader_log;
persistent_object* count_and_load(persistent_object* stub) {
    ++loader_log.calls;
    loader_log.loaded = object_create(stub_stored_class(stub));
    object_words(loader_log.loaded)[0] = 42;
    return loader_log.loaded;
}

TEST(ObjectStoreStubs, StubIsLoadedOnceOnFirstUse) {
    const store_test::Shapes shapes = store_test::shapes_define();
    stub_loader_set(count_and_load);
    persistent_object* stub = stub_create(shapes.record, 0, 0x1234);
    EXPECT_EQ(object_is_stub(stub), 1);
    EXPECT_EQ(stub_stored_class(stub), shapes.record);
    EXPECT_EQ(store_handle_object(0x1234), stub);
    EXPECT_EQ(store_handle_is_live(0x1234), 0);  // a stub is kept, but not live
    EXPECT_EQ(store_handle_is_kept(0x1234), 1);
    // Holders: a plain word, an element of a reference array, and one moved by compaction.
    persistent_object* holder = object_create(shapes.record);
    object_ref_set(holder, 2, stub);
    persistent_object* lister = object_create(shapes.record);
    persistent_object* others[] = {holder, holder, stub};
    attr_objects_set(lister, shapes.members, 0, 3, others);
    attr_array_remove(lister, shapes.members, 0, 1);  // the stub moves from element 2 to 1
    EXPECT_EQ(stub_reference_count(stub), 2);
    EXPECT_EQ(loader_log.calls, 0);  // nothing loads before the first use

    persistent_object* loaded = object_refresh(stub);
    EXPECT_EQ(loader_log.calls, 1);
    EXPECT_EQ(loaded, loader_log.loaded);
    EXPECT_EQ(object_refresh(stub), loaded);
    EXPECT_EQ(store_object_touch(stub), loaded);
    EXPECT_EQ(loader_log.calls, 1);  // once
    EXPECT_EQ(object_ref(holder, 2), loaded);
    persistent_object* listed[2];
    attr_objects_get(lister, shapes.members, 0, 2, listed);
    EXPECT_EQ(listed[1], loaded);
    EXPECT_EQ(store_handle_object(0x1234), loaded);  // the loaded object took the handle
    EXPECT_EQ(object_words(loaded)[0], 42u);
}

// Handles given by a registered allocator (the entity database's handle pages).
struct HandlePages {
    std::vector<persistent_object*> given;  // handle - 100 -> object
    std::vector<std::pair<std::uint32_t, persistent_object*>> retargeted;
};
HandlePages pages;
std::uint32_t page_alloc(persistent_object* object) {
    pages.given.push_back(object);
    return 100 + static_cast<std::uint32_t>(pages.given.size() - 1);
}
void page_retarget(std::uint32_t handle, persistent_object* object) {
    pages.retargeted.emplace_back(handle, object);
}

TEST(ObjectStoreStubs, HandlesComeFromTheRegisteredAllocator) {
    const store_test::Shapes shapes = store_test::shapes_define();
    const class_id entity = class_define("handled_entity", CLASS_NONE, 1);
    class_flags_set(entity, CLASS_FLAG_HANDLED);
    store_handle_callbacks_set(page_alloc, page_retarget);
    persistent_object* owner = object_create(shapes.record);
    persistent_object* new_entity = object_create(entity);
    EXPECT_EQ(object_handle_peek(new_entity), 0u);
    object_owner_set(new_entity, owner);  // a new entity gets its handle with its owner
    EXPECT_EQ(object_handle_peek(new_entity), 100u);
    EXPECT_EQ(object_to_handle(owner), 101u);
    EXPECT_EQ(object_handle_peek(owner), 101u);
    stub_loader_set(count_and_load);
    persistent_object* stub = stub_create(entity, 0, 555);
    persistent_object* loaded = object_refresh(stub);
    ASSERT_EQ(pages.retargeted.size(), 1u);
    EXPECT_EQ(pages.retargeted[0].first, 555u);
    EXPECT_EQ(pages.retargeted[0].second, loaded);
    EXPECT_EQ(object_handle_peek(loaded), 555u);
    EXPECT_EQ(object_handle_peek(stub), 0u);
}

// The handles the allocator is told to take back, with the object that let each go.
std::vector<std::pair<std::uint32_t, persistent_object*>> released;
void page_release(std::uint32_t handle, persistent_object* object) {
    released.emplace_back(handle, object);
}

// A handle goes back to the allocator only once no rollback can want it and the model that was
// loaded last when its object went is removed: never when the deletion is rolled back, not under
// a mark until the oldest mark's release, and not while another object holds it (a loaded object
// that took over its stub's handle).
TEST(ObjectStoreStubs, HandlesOfDeletedObjectsGoBackWhenTheirModelIsRemoved) {
    const class_id entity = class_define("released_entity", CLASS_NONE, 1);
    store_handle_callbacks_set(page_alloc, page_retarget);
    store_handle_release_set(page_release);

    const std::uint32_t first = container_create("first_model", nullptr);
    persistent_object* plain = object_create(entity);
    const std::uint32_t plain_handle = object_to_handle(plain);
    object_delete(plain);
    EXPECT_TRUE(released.empty());  // its model is still loaded
    container_remove(first);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], std::make_pair(plain_handle, plain));
    released.clear();

    const std::uint32_t second = container_create("second_model", nullptr);
    persistent_object* kept = object_create(entity);
    const std::uint32_t kept_handle = object_to_handle(kept);
    const std::uint32_t rolled_back = store_mark_take();
    object_delete(kept);
    ASSERT_EQ(store_mark_rollback(rolled_back), 0);
    ASSERT_EQ(store_mark_release(rolled_back), 0);
    EXPECT_EQ(store_handle_object(kept_handle), kept);
    const std::uint32_t outer = store_mark_take();
    const std::uint32_t inner = store_mark_take();
    object_delete(kept);
    ASSERT_EQ(store_mark_release(inner), 0);  // its entries join the outer mark's
    ASSERT_EQ(store_mark_release(outer), 0);
    stub_loader_set(count_and_load);
    persistent_object* stub = stub_create(entity, 0, 777);
    persistent_object* loaded = object_refresh(stub);
    object_delete(stub);
    EXPECT_TRUE(released.empty());
    container_remove(second);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], std::make_pair(kept_handle, kept));
    EXPECT_EQ(store_handle_object(777), loaded);  // held by the loaded object
    released.clear();
    object_delete(loaded);
    container_remove(container_create("third_model", nullptr));
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], std::make_pair(777u, loaded));
}

// Handles counted one after another, as a restore gives them to the objects it makes in a row.
std::uint32_t next_counted = 0;
std::uint32_t counted_alloc(persistent_object*) {
    return next_counted++;
}

// Whether every object answers its handle and every handle its object, both ways.
void expect_both_ways(const std::vector<persistent_object*>& objects,
                      const std::vector<std::uint32_t>& handles) {
    for (std::size_t at = 0; at < objects.size(); ++at) {
        EXPECT_EQ(object_handle_peek(objects[at]), handles[at]) << "object " << at;
        EXPECT_EQ(object_to_handle(objects[at]), handles[at]) << "object " << at;
        EXPECT_EQ(store_handle_object(handles[at]), objects[at]) << "handle " << handles[at];
    }
}

// The handles of objects made in a row are kept without map entries; each case lets some go,
// gives some again or out of order, and every object and handle must still answer both ways,
// a handle let go answering no object even where its object's place holds another. Found by
// deleting the members of a row and making new objects in their chunks.
TEST(ObjectStoreHandles, HandlesGivenInARowAnswerBothWaysThroughEveryChange) {
    const class_id entity = class_define("row_entity", CLASS_NONE, 2);
    store_handle_callbacks_set(counted_alloc, nullptr);
    store_handle_release_set(page_release);
    const std::uint32_t model = container_create("row_model", nullptr);
    next_counted = 1000;
    std::vector<persistent_object*> row;
    std::vector<std::uint32_t> handles;
    for (int k = 0; k < 600; ++k) {
        row.push_back(object_create(entity));
        handles.push_back(object_to_handle(row.back()));
    }
    expect_both_ways(row, handles);

    // Out of order: a gap in the counting, and an object of another size between.
    next_counted = 5000;
    persistent_object* apart = object_create(entity);
    persistent_object* other = object_create(class_define("row_other", CLASS_NONE, 5));
    const std::uint32_t other_handle = object_to_handle(other);
    const std::uint32_t apart_handle = object_to_handle(apart);
    expect_both_ways({apart, other}, {apart_handle, other_handle});

    // Members let go: deleted, and one whose deletion is rolled back takes its handle again.
    const std::uint32_t mark = store_mark_take();
    object_delete(row[10]);
    ASSERT_EQ(store_mark_rollback(mark), 0);
    ASSERT_EQ(store_mark_release(mark), 0);
    expect_both_ways(row, handles);
    object_delete(row[20]);
    object_delete(row[599]);
    EXPECT_EQ(store_handle_object(handles[20]), nullptr);
    EXPECT_EQ(store_handle_object(handles[599]), nullptr);
    // A new object in a deleted member's chunk has no handle until it is given one, and the
    // member's old handle does not name it.
    persistent_object* reused = object_create(entity);
    ASSERT_TRUE(reused == row[20] || reused == row[599]);
    EXPECT_EQ(object_handle_peek(reused), 0u);
    EXPECT_EQ(store_handle_object(handles[20]), nullptr);
    EXPECT_EQ(store_handle_object(handles[599]), nullptr);
    next_counted = 7000;
    EXPECT_EQ(object_to_handle(reused), 7000u);
    EXPECT_EQ(store_handle_object(7000), reused);
    EXPECT_EQ(store_handle_object(handles[20]), nullptr);

    // A stub takes the handle it stands for only when no object holds it.
    persistent_object* stub = stub_create(entity, 0, 9000);
    EXPECT_EQ(store_handle_object(9000), stub);
    persistent_object* late_stub = stub_create(entity, 0, handles[30]);
    EXPECT_EQ(object_handle_peek(late_stub), 0u);
    EXPECT_EQ(store_handle_object(handles[30]), row[30]);
    for (std::size_t at = 0; at < row.size(); ++at) {
        if (at == 20 || at == 599) continue;
        EXPECT_EQ(object_handle_peek(row[at]), handles[at]) << "object " << at;
        EXPECT_EQ(store_handle_object(handles[at]), row[at]) << "handle " << handles[at];
    }

    // Every member gone with its model: the next model's row, in the same chunks, runs anew.
    // The back half last member first (as a closing model lets them go), then the front half.
    for (std::size_t at = row.size(); at-- > 300;)
        if (at != 599) object_delete(row[at]);
    for (std::size_t at = 0; at < 300; ++at)
        if (at != 20) object_delete(row[at]);
    object_delete(reused);
    EXPECT_TRUE(released.empty());  // the model is loaded still
    container_remove(model);
    for (std::uint32_t handle : handles) EXPECT_EQ(store_handle_object(handle), nullptr);
    // Each handle goes back once, with the object that let it go.
    std::vector<std::pair<std::uint32_t, persistent_object*>> expected = {{7000, reused}};
    for (std::size_t at = 0; at < row.size(); ++at) expected.emplace_back(handles[at], row[at]);
    std::sort(expected.begin(), expected.end());
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, expected);
    container_create("next_row_model", nullptr);
    next_counted = 20000;
    std::vector<persistent_object*> next_row;
    std::vector<std::uint32_t> next_handles;
    for (int k = 0; k < 300; ++k) {
        next_row.push_back(object_create(entity));
        next_handles.push_back(object_to_handle(next_row.back()));
    }
    expect_both_ways(next_row, next_handles);
    expect_both_ways({apart, other}, {apart_handle, other_handle});
}

TEST(ObjectStoreStubs, StubWithoutLoaderIsReported) {
    const store_test::Shapes shapes = store_test::shapes_define();
    persistent_object* stub = stub_create(shapes.record, 0, 0);
    EXPECT_EQ(code_of([&] { object_refresh(stub); }), STORE_STUB_NOT_LOADED);
}

// ---- Class operations and properties ------------------------------------------------------
struct Frame {
    persistent_object* node;
    std::int32_t result;
    std::int32_t body_seen;
};
void frame_adapter(void* context, store_routine body, void* frame) {
    EXPECT_EQ(context, nullptr);
    auto* args = static_cast<Frame*>(frame);
    args->result = reinterpret_cast<std::int32_t (*)(persistent_object*)>(body)(args->node);
}
std::int32_t root_body(persistent_object*) {
    return 1;
}
std::int32_t middle_body(persistent_object*) {
    return 2;
}

TEST(ObjectStoreClasses, OperationsRunTheNearestBody) {
    const Tree tree = tree_define();
    const std::int32_t op_root =
        class_op_define(root_definition_class, "root_op", frame_adapter, 3);
    const std::int32_t op_middle =
        class_op_define(root_definition_class, "middle_op", frame_adapter, 3);
    const std::int32_t op_none = class_op_define(root_definition_class, "no_op", frame_adapter, 0);
    class_op_set_body(root_definition_class, op_root, root_body, 0);
    class_op_set_body(root_definition_class, op_middle, root_body, 0);
    class_op_set_body(tree.middle, op_middle, middle_body, 0);
    persistent_object* leaf = object_create(tree.leaf);
    struct Case {
        std::int32_t op;
        class_id start;  // CLASS_NONE: dispatch from the object's class
        std::int32_t ran, result;
    };
    const Case cases[] = {
        {op_root, CLASS_NONE, 1, 1},  {op_middle, CLASS_NONE, 1, 2},  {op_none, CLASS_NONE, 0, 0},
        {op_middle, tree.base, 1, 1}, {op_middle, tree.middle, 1, 2}, {op_none, tree.base, 0, 0},
    };
    for (const Case& c : cases) {
        Frame frame{leaf, 0, 0};
        const std::int32_t ran = c.start == CLASS_NONE
                                     ? class_op_dispatch(leaf, c.op, &frame)
                                     : class_op_invoke_as(leaf, c.start, c.op, &frame);
        EXPECT_EQ(ran, c.ran) << class_op_name(c.op);
        EXPECT_EQ(frame.result, c.result) << class_op_name(c.op);
    }
    EXPECT_EQ(code_of([&] {
                  Frame frame{leaf, 0, 0};
                  class_op_dispatch(leaf, 99, &frame);
              }),
              STORE_BAD_DEFINITION);
}

TEST(ObjectStoreClasses, PropertiesInheritAndDefaultToZero) {
    const Tree tree = tree_define();
    const std::int32_t wide = class_property_define(root_definition_class, "wide", 4, 3);
    const std::int32_t flag = class_property_define(root_definition_class, "flag", 1, 3);
    const std::int32_t wide_value = 0x01020304;
    const std::uint8_t flag_value = 1;
    class_property_set(tree.middle, wide, &wide_value);
    class_property_set(tree.base, flag, &flag_value);
    auto wide_of = [&](class_id cls) {
        std::int32_t value;
        std::memcpy(&value, class_property_get(cls, wide), 4);
        return value;
    };
    auto flag_of = [&](class_id cls) {
        return *static_cast<const std::uint8_t*>(class_property_get(cls, flag));
    };
    EXPECT_EQ(wide_of(tree.leaf), wide_value);
    EXPECT_EQ(wide_of(tree.middle), wide_value);
    EXPECT_EQ(wide_of(tree.base), 0);
    EXPECT_EQ(wide_of(tree.other), 0);
    EXPECT_EQ(flag_of(tree.leaf), 1);
    EXPECT_EQ(flag_of(tree.sibling), 1);
    EXPECT_EQ(flag_of(tree.other), 0);
    EXPECT_EQ(code_of([&] { class_property_define(tree.base, "huge", 9, 3); }),
              STORE_BAD_DEFINITION);
}

std::vector<std::uint32_t> deleted_seen;
void note_deleted(persistent_object* object) {
    deleted_seen.push_back(object_id(object));
}

TEST(ObjectStoreClasses, DeleteHookBoundByNameRunsForDerivedClasses) {
    const Tree tree = tree_define();
    named_callback_register("note_deleted", note_deleted);
    class_bind_named_callback(tree.middle, CLASS_HOOK_DELETE, "note_deleted");
    persistent_object* leaf = object_create(tree.leaf);
    persistent_object* base = object_create(tree.base);
    const std::uint32_t leaf_id = object_id(leaf);
    object_delete(leaf);
    object_delete(base);
    ASSERT_EQ(deleted_seen.size(), 1u);
    EXPECT_EQ(deleted_seen[0], leaf_id);
    EXPECT_STREQ(named_callback_name(reinterpret_cast<store_routine>(note_deleted)),
                 "note_deleted");
    EXPECT_EQ(named_callback_lookup("nothing"), nullptr);
}

// Routines kept by name: a routine kept under several names answers the first, a name given again
// takes the new routine (and its old routine keeps only its other names), names are exact.
void named_first(persistent_object*) {}
void named_second(persistent_object*) {}
void named_third(persistent_object*) {}

TEST(ObjectStoreClasses, RoutinesKeptByNameAnswerBothWays) {
    const auto first = reinterpret_cast<store_routine>(named_first);
    const auto second = reinterpret_cast<store_routine>(named_second);
    const auto third = reinterpret_cast<store_routine>(named_third);
    named_callback_register("kept_m", first);
    named_callback_register("kept_b", first);
    named_callback_register("kept_z", second);
    named_callback_register("kept_a", third);
    EXPECT_STREQ(named_callback_name(first), "kept_m");
    EXPECT_STREQ(named_callback_name(second), "kept_z");
    EXPECT_STREQ(named_callback_name(third), "kept_a");
    EXPECT_EQ(named_callback_lookup("kept_b"), first);
    EXPECT_EQ(named_callback_lookup("kept_a"), third);
    EXPECT_EQ(named_callback_lookup("kept_"), nullptr);
    EXPECT_EQ(named_callback_lookup("kept_bb"), nullptr);
    named_callback_register("kept_m", second);
    EXPECT_EQ(named_callback_lookup("kept_m"), second);
    EXPECT_STREQ(named_callback_name(first), "kept_b");
    EXPECT_STREQ(named_callback_name(second), "kept_m");  // registered before kept_z
    named_callback_register("kept_b", third);
    EXPECT_EQ(named_callback_name(first), nullptr);
    EXPECT_STREQ(named_callback_name(third), "kept_b");
}

// A walk visits each reachable object once, depth first, and a visit answering 1 stops there.
std::vector<std::uint32_t> walked;
std::uint32_t walk_stop_at = 0;
std::int32_t walk_visit(persistent_object* object, void*) {
    walked.push_back(object_id(object));
    return object_id(object) == walk_stop_at ? 1 : 0;
}

TEST(ObjectStoreObjects, GraphWalkVisitsReachableObjectsOnce) {
    const store_test::Shapes shapes = store_test::shapes_define();
    persistent_object* a = object_create(shapes.record);
    persistent_object* b = object_create(shapes.record);
    persistent_object* c = object_create(shapes.record);
    persistent_object* d = object_create(shapes.record);
    object_ref_set(a, 2, b);
    object_ref_set(b, 2, a);  // a cycle
    object_words(a)[3] = object_id(c);
    object_ref_set(c, 2, d);
    walk_stop_at = object_id(c);
    object_graph_walk(a, walk_visit, nullptr);
    const std::vector<std::uint32_t> expected = {object_id(a), object_id(b), object_id(c)};
    EXPECT_EQ(walked, expected);  // d lies behind c, whose visit answered 1
}

}  // namespace
