// The write barrier and the marks: every kind of store write is undone exactly by a rollback
// and kept by a release, compared through a dump of the whole store.
#include "services/objstore/objstore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/objstore/store_test_support.h"

using store_test::by_first_word;
using store_test::code_of;
using store_test::key_differs;
using store_test::key_hash;
using store_test::member_hash;
using store_test::members_differ;

namespace {

// Installed by world_make as the stub loader. It makes an object of the class that the stub stores
// and fills in no words, so a case can check that loading is undone without needing stored data.
persistent_object* load_as_record(persistent_object* stub) {
    return object_create(stub_stored_class(stub));
}

// A small world of objects that the cases change.
struct World {
    // Carried in the world so that the write cases, which capture nothing, can reach the classes
    // and attributes through their one argument.
    store_test::Shapes shapes;
    persistent_object* a;
    persistent_object* b;
    persistent_object* plain_set;
    persistent_object* custom_set;
    persistent_object* ordered;
    persistent_object* ids;
    persistent_object* ints;
    persistent_object* objects;
    persistent_object* stub;
    // An id, not a pointer. It stays meaningful only while the container exists, so a case that
    // removes the container must do its other work on it first.
    std::uint32_t container;
    class_id alias;  // a class of the record's words under another name
};

// The number goes straight into word 0 through object_words, past the write barrier, so the write
// itself records nothing. That is sound only because the object was just made: under a mark,
// undoing its creation takes the number away too. An object older than the mark has to be written
// with object_word_set instead.
persistent_object* numbered(const World& world, std::uint32_t number) {
    persistent_object* object = object_create(world.shapes.record);
    object_words(object)[0] = number;
    return object;
}

// Builds the starting state that the write cases count on, and may run with or without a mark.
// Several cases need what is set up here: an old member to remove, an old key to overwrite, an
// owner, a container. Changing a value here can turn a case into one that changes nothing.
World world_make(const store_test::Shapes& shapes) {
    World world;
    world.shapes = shapes;
    stub_loader_set(load_as_record);
    world.a = numbered(world, 1);
    world.b = numbered(world, 2);
    attr_string_set(world.a, world.shapes.label, "a");
    // Four values are set and the array is then cut to three, so that the resize to 4 can be
    // tested apart from the resize to 40, which needs a larger block.
    const std::int32_t values[] = {10, 20, 30, 40};
    attr_array_set(world.a, world.shapes.values, 0, 4, values);
    attr_array_resize(world.a, world.shapes.values, 3);  // room for one more in place
    world.plain_set = objset_create(world.a);
    objset_insert(world.plain_set, world.b);
    world.custom_set =
        objset_create_custom(nullptr, key_differs, members_differ, key_hash, member_hash, 8);
    objset_insert(world.custom_set, world.a);
    world.ordered = ordered_set_create(by_first_word, nullptr);
    objset_insert(world.ordered, world.a);
    objset_insert(world.ordered, numbered(world, 5));
    world.ids = idset_create(nullptr);
    idset_insert(world.ids, 77);
    world.ints = intmap_create(nullptr);
    intmap_insert(world.ints, 1, 100);
    world.objects = objmap_create(nullptr);
    objmap_insert(world.objects, world.a, world.b);
    world.stub = stub_create(world.shapes.record, 0, 0);
    world.container = container_create("model", world.a);
    // Gives the case "root made and released" a root older than its mark to release.
    object_make_root(world.b, nullptr);
    // The journal has no entry kind for class definitions, so a rollback does not take the class
    // away. World_make runs many times in one process, hence the lookup by name before defining
    // it.
    world.alias = class_by_name("test_alias");
    if (world.alias == CLASS_NONE) world.alias = class_define("test_alias", shapes.record, 0);
    return world;
}

// One kind of store write. The text names the case in failure messages; the function gets the
// world by reference and must leave the store's dump different from before.
struct WriteCase {
    const char* what;
    std::function<void(World&)> write;
};

// Each case must work on a freshly made world and also on one that earlier cases changed and a
// rollback restored. A new kind of journal entry should get a case here, which both tests below
// then run.
std::vector<WriteCase> write_cases() {
    return {
        {"create", [](World& w) { numbered(w, 9); }},
        {"create with a text and an array",
         [](World& w) {
             // The text and the array belong to an object made under the mark, so undoing the
             // creation must also give back what the object holds outside its own words.
             persistent_object* object = numbered(w, 9);
             attr_string_set(object, w.shapes.label, "new");
             attr_array_resize(object, w.shapes.reals, 4);
         }},
        {"delete with owned text, array, handle and root",
         [](World& w) {
             // The handle and the root are given first so that the deletion has them to let go.
             // The undo then runs backwards: the deletion with all it released, then the root,
             // then the handle.
             object_to_handle(w.a);
             object_make_root(w.a, nullptr);
             object_delete(w.a);
         }},
        {"delete a set", [](World& w) { object_delete(w.plain_set); }},
        {"word write", [](World& w) { object_word_set(w.a, 1, 0xABCD); }},
        {"double write", [](World& w) { object_double_set(w.b, 0, 2.5); }},
        {"int and byte attributes",
         [](World& w) {
             attr_int_set(w.a, w.shapes.count, -7);
             // 300 does not fit in a byte. The tests compare dumps only, so they check that the
             // write is undone or kept, not which value it leaves.
             attr_int_set(w.a, w.shapes.flag, 300);
         }},
        {"text replaced", [](World& w) { attr_string_set(w.a, w.shapes.label, "changed"); }},
        {"text cleared", [](World& w) { attr_string_set(w.a, w.shapes.label, nullptr); }},
        {"inline doubles",
         [](World& w) {
             const double point[] = {1.0, 2.0, 3.0};
             attr_doubles_set(w.b, w.shapes.point, 0, 3, point);
         }},
        {"array grows in place", [](World& w) { attr_array_resize(w.a, w.shapes.values, 4); }},
        {"array moves to a larger block",
         [](World& w) { attr_array_resize(w.a, w.shapes.values, 40); }},
        {"array shrinks", [](World& w) { attr_array_resize(w.a, w.shapes.values, 1); }},
        {"array element removed", [](World& w) { attr_array_remove(w.a, w.shapes.values, 0, 2); }},
        {"object array set",
         [](World& w) {
             persistent_object* members[] = {w.b, w.stub};
             attr_objects_set(w.a, w.shapes.members, 0, 2, members);
         }},
        {"text array set", [](World& w) { attr_strings_set(w.a, w.shapes.names, 2, "third"); }},
        {"set insert", [](World& w) { objset_insert(w.plain_set, w.a); }},
        {"set remove", [](World& w) { objset_remove(w.plain_set, w.b); }},
        {"custom set insert", [](World& w) { objset_insert(w.custom_set, w.b); }},
        {"custom set remove", [](World& w) { objset_remove(w.custom_set, w.a); }},
        {"ordered set insert in the middle",
         [](World& w) { objset_insert(w.ordered, numbered(w, 3)); }},
        {"ordered set remove", [](World& w) { objset_remove(w.ordered, w.a); }},
        {"id set insert and remove",
         [](World& w) {
             // One id is new under the mark and the other is older, so the undo must both drop 78
             // and bring back 77.
             idset_insert(w.ids, 78);
             idset_remove(w.ids, 77);
         }},
        {"int map insert, overwrite, remove",
         [](World& w) {
             // Covers adding, overwriting and erasing in one run. Undone in reverse, key 2 comes
             // back with 200, key 1 returns from 101 to 100, and key 2 is dropped again, leaving
             // only 1 with 100.
             intmap_insert(w.ints, 2, 200);
             intmap_insert(w.ints, 1, 101);
             intmap_remove(w.ints, 2);
         }},
        {"object map insert and remove",
         [](World& w) {
             // The pair removed is the one from world_make, so the undo has to bring back an old
             // pair as well as drop the new one.
             objmap_insert(w.objects, w.b, w.a);
             objmap_remove(w.objects, w.a);
         }},
        {"set emptied and refilled past compaction",
         [](World& w) {
             // The member b stays in the set throughout while 200 others come and go, so the undo
             // must rebuild the set around a surviving member. The 200 objects themselves stay
             // alive and are unmade by the rollback too.
             std::vector<persistent_object*> many;
             for (std::uint32_t n = 0; n < 200; ++n) {
                 many.push_back(numbered(w, 100 + n));
                 objset_insert(w.plain_set, many.back());
             }
             for (persistent_object* object : many) objset_remove(w.plain_set, object);
             objset_insert(w.plain_set, w.a);
         }},
        {"owner change", [](World& w) { object_owner_set(w.b, w.a); }},
        {"root made and released",
         [](World& w) {
             // The root made here is new under the mark and the one released is older, so the undo
             // covers both directions.
             object_make_root(w.a, &w);
             object_root_release(w.b);
         }},
        {"handle given", [](World& w) { object_to_handle(w.b); }},
        {"class change", [](World& w) { object_class_set(w.b, w.alias); }},
        {"stub recorded and loaded",
         [](World& w) {
             object_ref_set(w.b, 2, w.stub);
             object_refresh(w.stub);
         }},
        {"container made and changed",
         [](World& w) {
             // The settings word is written before its container is removed. The undo must
             // therefore bring the container back first, then restore the word, and last drop the
             // second container.
             const std::uint32_t id = container_create("second", w.b);
             container_mark_modified(id);
             object_word_set(container_settings_record(w.container), SETTINGS_UNIT_KIND_WORD, 1);
             container_remove(w.container);
         }},
        {"object made in another context", [](World& w) { object_create_in(w.shapes.record, 7); }},
        {"deep copy", [](World& w) { object_copy(w.a); }},
    };
}

// One world serves all the cases, since each rollback should return it to its starting state; a
// case that is undone badly can therefore upset later ones. The dump is taken after the mark
// because taking a mark itself clears barrier bits.
TEST(ObjectStoreJournal, RollbackUndoesEveryKindOfWriteExactly) {
    World world = world_make(store_test::shapes_define());
    for (const WriteCase& c : write_cases()) {
        const std::uint32_t mark = store_mark_take();
        const std::string before = store_dump();
        c.write(world);
        // Without this check, a case that writes nothing would pass the comparison below.
        EXPECT_NE(store_dump(), before) << c.what << " changed nothing";
        ASSERT_EQ(store_mark_rollback(mark), 0) << c.what;
        EXPECT_EQ(store_dump(), before) << c.what;
        // A rollback keeps the mark it goes back to, so the mark still has to be released before
        // the next case.
        ASSERT_EQ(store_mark_release(mark), 0);
    }
}

TEST(ObjectStoreJournal, ReleaseKeepsEveryKindOfWrite) {
    const store_test::Shapes shapes = store_test::shapes_define();
    for (const WriteCase& c : write_cases()) {
        // Each case on a world of its own, kept apart by a mark rolled back at the end.
        const std::uint32_t outer = store_mark_take();
        World world = world_make(shapes);
        const std::uint32_t mark = store_mark_take();
        c.write(world);
        const std::string after = store_dump();
        // This mark is not the oldest, so the release only drops its record: its entries pass to
        // the outer mark and nothing is freed for good. That is why the outer rollback can still
        // undo the write and the world.
        ASSERT_EQ(store_mark_release(mark), 0) << c.what;
        EXPECT_EQ(store_dump(), after) << c.what;
        ASSERT_EQ(store_mark_rollback(outer), 0);
        ASSERT_EQ(store_mark_release(outer), 0);
    }
}

TEST(ObjectStoreJournal, NewMarkClearsTheBarrierBitAndEachObjectIsRecordedOnce) {
    World world = world_make(store_test::shapes_define());
    const std::uint32_t first = store_mark_take();
    EXPECT_EQ(world.a->flags & OBJECT_FLAG_BARRIER, 0);
    object_word_set(world.a, 0, 5);
    EXPECT_NE(world.a->flags & OBJECT_FLAG_BARRIER, 0);
    const std::uint64_t recorded = store_memory().journal_bytes;
    object_word_set(world.a, 0, 6);  // the same epoch: no second image
    EXPECT_EQ(store_memory().journal_bytes, recorded);
    // The write of 7 below must save a second image, holding 6. If the bit stayed set, rolling
    // back to this mark would leave 7 in place.
    const std::uint32_t second = store_mark_take();
    EXPECT_EQ(world.a->flags & OBJECT_FLAG_BARRIER, 0);
    object_word_set(world.a, 0, 7);
    EXPECT_GT(store_memory().journal_bytes, recorded);
    ASSERT_EQ(store_mark_rollback(second), 0);
    EXPECT_EQ(object_words(world.a)[0], 6u);
    ASSERT_EQ(store_mark_rollback(first), 0);
    EXPECT_EQ(object_words(world.a)[0], 1u);
    // The image is saved with the barrier bit masked out of the flags, so restoring it also makes
    // the object ready to be recorded again.
    EXPECT_EQ(world.a->flags & OBJECT_FLAG_BARRIER, 0);
}

// The mark outlives its rollback, and the restored image leaves the barrier bit clear. Were the
// bit left set, the second round would record no image for b, and its 51 would survive the
// rollback.
TEST(ObjectStoreJournal, RollingBackTwiceToOneMarkWorks) {
    World world = world_make(store_test::shapes_define());
    const std::uint32_t mark = store_mark_take();
    const std::string before = store_dump();
    for (int round = 0; round < 2; ++round) {
        object_word_set(world.b, 0, 50 + round);
        objset_insert(world.plain_set, numbered(world, 60));
        ASSERT_EQ(store_mark_rollback(mark), 0);
        EXPECT_EQ(store_dump(), before) << "round " << round;
    }
}

// Word 0 of a goes 1, 11, 12, 13, with a mark taken before each write. Rolling back to the middle
// mark gives 11 and drops the newest mark, whose number is then unknown.
TEST(ObjectStoreJournal, NestedMarksRollBackToTheMiddle) {
    World world = world_make(store_test::shapes_define());
    const std::uint32_t oldest = store_mark_take();
    object_word_set(world.a, 0, 11);
    const std::uint32_t middle = store_mark_take();
    const std::string at_middle = store_dump();
    object_word_set(world.a, 0, 12);
    const std::uint32_t newest = store_mark_take();
    object_word_set(world.a, 0, 13);
    ASSERT_EQ(store_mark_rollback(middle), 0);
    EXPECT_EQ(store_dump(), at_middle);
    EXPECT_EQ(store_mark_exists(newest), 0);
    EXPECT_EQ(store_mark_exists(middle), 1);
    EXPECT_EQ(store_mark_rollback(newest), STORE_UNKNOWN_MARK);
    // Releasing the middle mark merges its writes into the oldest mark's.
    object_word_set(world.a, 0, 14);
    ASSERT_EQ(store_mark_release(middle), 0);
    // Two images of a are now behind the oldest mark. Undone newest first, they put back 11 and
    // then 1; the other order would end at 11.
    ASSERT_EQ(store_mark_rollback(oldest), 0);
    EXPECT_EQ(object_words(world.a)[0], 1u);
    // Only the oldest mark remains, as a rollback keeps its own mark. The exact count also needs a
    // store without marks when the test starts.
    EXPECT_EQ(store_mark_count(), 1);
}

TEST(ObjectStoreJournal, ReleasingTheLastMarkFreesDeletedObjectsForGood) {
    World world = world_make(store_test::shapes_define());
    const std::uint32_t mark = store_mark_take();
    object_delete(world.a);
    // Read after the deletion, so the growth checked below comes from the release alone.
    const std::uint64_t free_before = store_memory().free_bytes;
    ASSERT_EQ(store_mark_release(mark), 0);
    EXPECT_GT(store_memory().free_bytes, free_before);
    EXPECT_EQ(store_memory().journal_bytes, 0u);
    // Writes without a mark are not recorded, and the next mark records again.
    object_word_set(world.b, 0, 3);
    EXPECT_EQ(store_memory().journal_bytes, 0u);
    const std::uint32_t next = store_mark_take();
    EXPECT_EQ(world.b->flags & OBJECT_FLAG_BARRIER, 0);
    object_word_set(world.b, 0, 4);
    ASSERT_EQ(store_mark_rollback(next), 0);
    // The value is 3, not the 2 from world_make: a write made without a mark is final, and the
    // next mark starts from it.
    EXPECT_EQ(object_words(world.b)[0], 3u);
}

// Objects made under the last mark keep their barrier bit when it is released; the next mark
// clears it on every one of them (a row made side by side, one deleted and freed among them, one
// written before the row), so each records its image once under that mark.
TEST(ObjectStoreJournal, NextMarkClearsTheBarrierOfEveryObjectMadeUnderAReleasedMark) {
    World world = world_make(store_test::shapes_define());
    object_word_set(world.b, 0, 20);  // before any mark: no barrier, nothing recorded
    const std::uint32_t made_under = store_mark_take();
    std::vector<persistent_object*> row;
    for (std::uint32_t n = 0; n < 40; ++n) row.push_back(numbered(world, 100 + n));
    object_word_set(world.a, 0, 9);
    object_delete(row[17]);
    // The release below frees this object for good, so its pointer must leave the list before the
    // loops read flags through it.
    row.erase(row.begin() + 17);
    ASSERT_EQ(store_mark_release(made_under), 0);
    for (persistent_object* object : row) ASSERT_NE(object->flags & OBJECT_FLAG_BARRIER, 0);
    ASSERT_NE(world.a->flags & OBJECT_FLAG_BARRIER, 0);
    persistent_object* after = numbered(world, 300);  // may take the freed chunk: no barrier
    object_word_set(world.b, 0, 21);

    // Taking the mark walks the runs noted at the release. The walk goes from chunk to chunk, so
    // it has to get past the place of the deleted object to reach the rest of the row.
    const std::uint32_t mark = store_mark_take();
    for (persistent_object* object : row) EXPECT_EQ(object->flags & OBJECT_FLAG_BARRIER, 0);
    EXPECT_EQ(world.a->flags & OBJECT_FLAG_BARRIER, 0);
    EXPECT_EQ(world.b->flags & OBJECT_FLAG_BARRIER, 0);
    EXPECT_EQ(after->flags & OBJECT_FLAG_BARRIER, 0);
    const std::string before = store_dump();
    for (persistent_object* object : row) {
        // The first write records the image and the second must add nothing, which shows that the
        // bit was clear and is set again.
        object_word_set(object, 0, 1);
        const std::uint64_t recorded = store_memory().journal_bytes;
        object_word_set(object, 0, 2);
        EXPECT_EQ(store_memory().journal_bytes, recorded);
    }
    object_word_set(world.a, 0, 10);
    object_word_set(world.b, 0, 22);
    object_word_set(after, 0, 301);
    ASSERT_EQ(store_mark_rollback(mark), 0);
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(object_words(world.a)[0], 9u);
    EXPECT_EQ(object_words(world.b)[0], 21u);
    ASSERT_EQ(store_mark_release(mark), 0);
}

// A restore makes its objects one after another and then gives them handles: the row takes one
// entry however long it grows, and the handles of objects made since the newest mark take none,
// yet a rollback to any mark still unmakes exactly what came after it, handles included.
TEST(ObjectStoreJournal, ObjectsMadeInARowTakeOneEntryAndRollBackWithTheirHandles) {
    World world = world_make(store_test::shapes_define());
    const std::uint32_t outer = store_mark_take();
    const std::string at_outer = store_dump();
    std::vector<persistent_object*> row{numbered(world, 1000)};
    // Measured with one creation recorded. Each further creation only moves the end of that entry,
    // provided that its chunk begins where the last one ends, so the size stays the same for all
    // 500 objects.
    const std::uint64_t one_entry = store_memory().journal_bytes;
    for (std::uint32_t n = 1; n < 500; ++n) row.push_back(numbered(world, 1000 + n));
    std::vector<std::uint32_t> handles;
    for (persistent_object* object : row) handles.push_back(object_to_handle(object));
    EXPECT_EQ(store_memory().journal_bytes, one_entry);
    for (std::size_t at = 0; at < row.size(); ++at)
        ASSERT_EQ(store_handle_object(handles[at]), row[at]);

    // Under a newer mark the row's objects are older than the mark: a handle taken away and one
    // given are recorded, and the objects made now begin a row of their own.
    object_word_set(row[3], 0, 7);
    // The row's creation entry now lies before the newest mark, so journal_made_since_newest_mark
    // is false for its objects and their handle changes need entries again.
    const std::uint32_t inner = store_mark_take();
    const std::string at_inner = store_dump();
    object_delete(row[10]);
    persistent_object* later = numbered(world, 2000);
    const std::uint32_t later_handle = object_to_handle(later);
    persistent_object* unhandled = numbered(world, 2001);
    (void)object_to_handle(unhandled);
    EXPECT_GT(store_memory().journal_bytes, one_entry);
    ASSERT_EQ(store_mark_rollback(inner), 0);
    EXPECT_EQ(store_dump(), at_inner);
    EXPECT_EQ(store_handle_object(handles[10]), row[10]);
    // The object was made under the inner mark, so its handle took no entry; unmaking the object
    // has to end the handle as well.
    EXPECT_EQ(store_handle_object(later_handle), nullptr);
    EXPECT_EQ(object_words(row[3])[0], 7u);

    ASSERT_EQ(store_mark_rollback(outer), 0);
    EXPECT_EQ(store_dump(), at_outer);
    // Objects made now take the freed chunks: no handle of the unmade row names them.
    for (std::size_t at = 0; at < row.size(); ++at) (void)numbered(world, 3000);
    for (std::uint32_t handle : handles) EXPECT_EQ(store_handle_object(handle), nullptr);
    ASSERT_EQ(store_mark_release(outer), 0);
}

// Released rows stay made and keep their handles; the next mark clears the barrier on each of
// their objects, and a rollback to it puts back what they held then.
TEST(ObjectStoreJournal, ARowKeptByAReleaseIsRecordedAgainUnderTheNextMark) {
    World world = world_make(store_test::shapes_define());
    const std::uint32_t made_under = store_mark_take();
    std::vector<persistent_object*> row;
    for (std::uint32_t n = 0; n < 64; ++n) row.push_back(numbered(world, 500 + n));
    std::vector<std::uint32_t> handles;
    for (persistent_object* object : row) handles.push_back(object_to_handle(object));
    ASSERT_EQ(store_mark_release(made_under), 0);
    for (std::size_t at = 0; at < row.size(); ++at)
        ASSERT_EQ(store_handle_object(handles[at]), row[at]);

    const std::uint32_t mark = store_mark_take();
    for (persistent_object* object : row) ASSERT_EQ(object->flags & OBJECT_FLAG_BARRIER, 0);
    const std::string before = store_dump();
    for (persistent_object* object : row) object_word_set(object, 0, 1);
    // Row[5] is written and then deleted, so the undo must revive it before its image puts back
    // 505.
    object_delete(row[5]);
    ASSERT_EQ(store_mark_rollback(mark), 0);
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(store_handle_object(handles[5]), row[5]);
    ASSERT_EQ(store_mark_release(mark), 0);
}

// The callbacks pass the mark's number as a signed snapshot value. Restoring keeps the mark, so
// the snapshot is still valid until it is freed, and only then does the check report it as gone.
TEST(ObjectStoreJournal, SnapshotCallbacksActAsACheckpointParticipant) {
    World world = world_make(store_test::shapes_define());
    std::int32_t snapshot = 0;
    ASSERT_EQ(store_snapshot_take(&snapshot), 0);
    const std::string before = store_dump();
    object_word_set(world.a, 1, 99);
    EXPECT_EQ(store_snapshot_check(snapshot), 0);
    store_snapshot_restore(snapshot);
    EXPECT_EQ(store_dump(), before);
    store_snapshot_free(snapshot);
    EXPECT_NE(store_snapshot_check(snapshot), 0);
    store_snapshot_restore(snapshot);  // a dropped snapshot restores nothing
    // Mark numbers count up from 1, so this relies on far fewer marks having been taken in the
    // process.
    EXPECT_EQ(store_mark_release(12345), STORE_UNKNOWN_MARK);
}

}  // namespace
