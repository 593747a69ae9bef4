// Object streams: a container round-trips through its bytes exactly; a truncated, damaged or
// malformed stream is refused with its code before any object is made; model-file reads and
// writes run over the stream callbacks with the load callbacks and hooks; a partial read
// leaves stubs that load on first use.
#include "services/objstore/objstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/heap.h"
#include "services/objstore/store_test_support.h"
#include "testsupport/mutation.h"

using store_test::by_first_word;
using store_test::code_of;
using store_test::crc32_of;
using store_test::key_differs;
using store_test::key_hash;
using store_test::member_hash;
using store_test::members_differ;
using store_test::reseal;
using store_test::u32_at;
using store_test::u32_put;

namespace {

// Root names: name objects are strings kept here.
std::vector<std::unique_ptr<std::string>> names;
// The pointer handed out is into the string held in names, so it stays good only while that string
// is neither changed nor dropped. The argument must be a pointer that name_make answered, since
// the cast is unchecked.
const char* name_text(void* name) {
    return static_cast<std::string*>(name)->c_str();
}
// Names are held through unique_ptr so that a growing vector moves only the pointers and the
// strings keep their addresses; name objects already given to the store would dangle if the
// strings lay in the vector itself. Nothing takes entries out, so a name made by a read outlives
// the object it names.
void* name_make(const char* text) {
    names.push_back(std::make_unique<std::string>(text));
    return names.back().get();
}

// These are the same routines that model_make passes by address to its custom and ordered sets; a
// stream can only refer to them by name, so both sides must agree. Every model_make runs this
// again, which also restores a name that a test has set to null.
void callbacks_register() {
    named_callback_register("test_key_differs", key_differs);
    named_callback_register("test_members_differ", members_differ);
    named_callback_register("test_key_hash", key_hash);
    named_callback_register("test_member_hash", member_hash);
    named_callback_register("test_by_first_word", by_first_word);
    store_root_name_callbacks_set(name_text, name_make);
}

// The handles a test needs to reach into the store after model_make. The pointers and ids belong
// to the store, so copying a Model copies no objects.
struct Model {
    store_test::Shapes shapes;
    class_id part = CLASS_NONE;  // a second class, for partial reads
    persistent_object* record = nullptr;
    std::uint32_t container = 0;
};

// The number goes into word 0, by which tests recognise an object and look it up in the custom
// set. The record must exist already, as it becomes the owner; this is why model_make fills
// model.record before its first call.
persistent_object* member(const Model& model, class_id cls, std::uint32_t number) {
    persistent_object* object = object_create(cls);
    object_words(object)[0] = number;
    object_owner_set(object, model.record);
    return object;
}

// A container with records, parts, texts, arrays of every kind, sets and maps with named
// callbacks, a handle word, an owned word, a named root and a reference into another container.
Model model_make() {
    Model model;
    model.shapes = store_test::shapes_define();
    model.part = class_define("test_part", CLASS_NONE, 2);
    // Word 0 of a part stays a plain number, while word 1 is declared a reference so that a read
    // puts the right object there instead of copying the bits.
    class_word_kinds_set(model.part, 1, 1, WORD_REF);
    callbacks_register();
    const store_test::Shapes& s = model.shapes;
    model.record = object_create(s.record);
    // The record owns itself, which ends the owner chain: object_root_owner on a member answers
    // the record, and the load callback sees no holder for it.
    object_owner_set(model.record, model.record);
    object_make_root(model.record, name_make("model root"));
    model.container = container_create("model", model.record);

    persistent_object* first = member(model, s.record, 11);
    persistent_object* second = member(model, s.record, 12);
    persistent_object* part = member(model, model.part, 13);
    // The part refers to first, and first lists the part among its members below, so the two form
    // a cycle. No order of objects in the stream lets every reference point backwards.
    object_ref_set(part, 1, first);
    attr_string_set(first, s.label, "first entity");
    attr_int_set(first, s.count, -5);
    attr_int_set(first, s.flag, 200);
    // 1e300 does not fit a float, so a value narrowed anywhere on its way through the stream would
    // show up.
    const double point[] = {1.5, -2.25, 1e300};
    attr_doubles_set(first, s.point, 0, 3, point);
    const std::int32_t values[] = {1, -2, 3, 0x7FFFFFFF};
    attr_array_set(first, s.values, 0, 4, values);
    const double reals[] = {0.1, 0.2};
    attr_doubles_set(first, s.reals, 0, 2, reals);
    attr_strings_set(first, s.names, 0, "alpha");
    attr_strings_set(first, s.names, 2, "gamma");  // element 1 stays null
    // The list ends in a null on purpose: its length is 3, not 2, and the empty element has to
    // survive the stream too.
    persistent_object* listed[] = {second, part, nullptr};
    attr_objects_set(first, s.members, 0, 3, listed);
    attr_handle_set(first, s.self, object_to_handle(second));
    object_words(second)[3] = object_id(member(model, s.record, 14));  // an owned object
    // Word 2 of the record is the way in to the model: tests reach first, in the original and in a
    // copy, through object_ref(record, 2).
    object_ref_set(model.record, 2, first);

    persistent_object* custom =
        objset_create_custom(model.record, key_differs, members_differ, key_hash, member_hash, 8);
    // Second (12) goes in before first (11), so insertion order differs from the order of creation
    // and of the numbers. A reader that rebuilt the set in either of those orders would be
    // noticed.
    objset_insert(custom, second);
    objset_insert(custom, first);
    persistent_object* ordered = ordered_set_create(by_first_word, nullptr);
    object_owner_set(ordered, model.record);
    objset_insert(ordered, second);
    objset_insert(ordered, first);
    persistent_object* ids = idset_create(model.record);
    idset_insert(ids, 0xDEADBEEF);
    persistent_object* ints = intmap_create(model.record);
    intmap_insert(ints, -1, 7);
    persistent_object* objects = objmap_create(model.record);
    objmap_insert(objects, first, part);
    object_words(model.record)[3] = object_id(custom);  // an owned word

    // A reference into another container becomes a stub when read back.
    persistent_object* other_root = object_create(s.record);
    // The second root owns itself as well, so foreign belongs to the container "other", and
    // writing the model must name it as an external rather than include it.
    object_owner_set(other_root, other_root);
    container_create("other", other_root);
    persistent_object* foreign = object_create(s.record);
    object_owner_set(foreign, other_root);
    object_to_handle(foreign);
    attr_object_set(second, s.target, foreign);
    return model;
}

// The check does not stop the test: if serialising fails, the failure is recorded and the bytes
// gathered so far, possibly none, are still answered.
std::vector<std::uint8_t> bytes_of(persistent_object* record) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(objects_serialise(record, bytes), 0);
    return bytes;
}

TEST(ObjectStoreStreams, ContainerRoundTripsByteIdentically) {
    const Model model = model_make();
    const std::vector<std::uint8_t> bytes = bytes_of(model.record);
    ASSERT_GT(bytes.size(), 36u);
    EXPECT_EQ(bytes_of(model.record), bytes);  // the same objects always give the same bytes

    // The container starts without a root; the read is expected to set it, as the container_root
    // check below shows.
    const std::uint32_t copy = container_create("copy", nullptr);
    persistent_object* record = nullptr;
    ASSERT_EQ(objects_deserialise(bytes.data(), bytes.size(), copy, &record), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record, model.record);
    EXPECT_EQ(container_root(copy), record);
    // The copy lives in a container of another name and at other addresses, so equal bytes show
    // that neither of these gets into the stream.
    EXPECT_EQ(bytes_of(record), bytes);

    // The copy reads as the original does.
    const store_test::Shapes& s = model.shapes;
    persistent_object* first = object_ref(record, 2);
    EXPECT_STREQ(attr_string_get(first, s.label), "first entity");
    EXPECT_EQ(attr_int_get(first, s.count), -5);
    double point[3];
    attr_doubles_get(first, s.point, 0, 3, point);
    EXPECT_EQ(point[2], 1e300);  // exact: the bits are copied
    EXPECT_STREQ(attr_strings_get(first, s.names, 2), "gamma");
    EXPECT_EQ(attr_strings_get(first, s.names, 1), nullptr);
    persistent_object* listed[3];
    attr_objects_get(first, s.members, 0, 3, listed);
    // Comparing the root owner with the copy's record catches a reference that was left pointing
    // at the original model, where the contents would look just the same.
    EXPECT_EQ(object_root_owner(listed[0]), record);
    EXPECT_EQ(attr_object_get(first, s.self), listed[0]);  // the handle word names the copy
    EXPECT_STREQ(static_cast<std::string*>(object_root_name(record))->c_str(), "model root");
    persistent_object* foreign = attr_object_get(listed[0], s.target);
    EXPECT_EQ(object_is_stub(foreign), 1);
    EXPECT_STREQ(container_name_peek(stub_container(foreign)), "other");
    persistent_object* custom = object_at(object_words(record)[3]);
    // The lookup passes a bare number, not an object: 11 is word 0 of first, so the set has to
    // hash and compare the key through the callbacks that it found again by name.
    const std::uint32_t key = 11;
    EXPECT_EQ(objset_find(custom, &key), first);  // the set found its callbacks by name
    EXPECT_EQ(objset_next_after(custom, nullptr), listed[0]);  // insertion order kept
}

// Runs a read of the bytes and answers its code, checking that a refusal changed nothing.
message_code refused_code(const std::uint8_t* bytes, std::size_t size) {
    // The dump is taken before the read and compared only when the read is refused. A read that
    // succeeds may add objects, and these stay in the store after the helper returns.
    const std::string before = store_dump();
    // An exact copy on the heap, so that a read past its end is caught.
    const auto exact = testsupport::exact_copy(testsupport::Bytes(bytes, bytes + size));
    persistent_object* record = nullptr;
    const message_code code = objects_deserialise(exact.get(), size, 0, &record);
    if (code != 0) {
        EXPECT_EQ(store_dump(), before) << "a refused stream changed the store";
    }
    return code;
}

// The objects the owner owns, as the owned-object index answers them (in id order).
std::vector<persistent_object*> owned_of(persistent_object* owner) {
    // The array is the caller's to free, so its pointers are copied into the vector before
    // mem_free. An owner without objects gives a count of 0 and thus an empty vector.
    std::int32_t count = 0;
    persistent_object** array = owned_objects_array(owner, &count);
    std::vector<persistent_object*> owned(array, array + count);
    mem_free(array);
    return owned;
}

// A model as a restore brings it: entities of a record, each owning a node that owns a block,
// noted in a row under owners in a row (the entities' nodes under owners running down the
// arena, as a saved model lists them). Every owner must answer exactly its objects after the
// restore, after objects move between owners or go, and in a second model restored after the
// first was removed. Found by miscounting the owners' step of a run that runs down.
TEST(ObjectStoreStreams, RestoredOwnersAnswerTheirObjectsThroughMovesAndDeletions) {
    store_init_once();
    const class_id block = class_define("row_block", CLASS_NONE, 2);
    const class_id node = class_define("row_node", CLASS_NONE, 2);
    // A node's word 1 is an owned word, while an entity's word 1 is a plain reference, although
    // both name an object whose owner is set explicitly. The restore therefore meets ownership
    // with and without an owning word.
    class_word_kinds_set(node, 1, 1, WORD_OWNED);
    const class_id entity = class_define("row_entity", CLASS_NONE, 2);
    class_word_kinds_set(entity, 1, 1, WORD_REF);
    persistent_object* record = object_create(entity);
    object_owner_set(record, record);
    container_create("rows", record);
    constexpr int ENTITIES = 400;
    std::vector<persistent_object*> entities;
    for (int k = 0; k < ENTITIES; ++k) {
        entities.push_back(object_create(entity));
        object_owner_set(entities.back(), record);
        // Entity k carries k in word 0. As owned_of answers in id order and entities are made in
        // ascending order, rows[k] is expected to be entity k, on which the checks below rely when
        // they index rows by number.
        object_words(entities.back())[0] = static_cast<std::uint32_t>(k);
    }
    // The test and the step share one expression, so the body sees 399 first and 0 last. Each
    // round makes a node and then its block, so neighbouring nodes in the arena have owners that
    // run down by one.
    for (int k = ENTITIES; k-- > 0;) {  // nodes made last entity first
        persistent_object* its_node = object_create(node);
        object_owner_set(its_node, entities[k]);
        object_ref_set(entities[k], 1, its_node);
        persistent_object* its_block = object_create(block);
        object_owner_set(its_block, its_node);
        object_ref_set(its_node, 1, its_block);
    }
    const std::vector<std::uint8_t> bytes = bytes_of(record);

    // Holds the container of the latest restore only, so the first one has to be copied out before
    // restore runs again.
    std::uint32_t restored_into = 0;
    const auto restore = [&](const char* name) {
        persistent_object* restored = nullptr;
        restored_into = container_create(name, nullptr);
        // EXPECT is used because this lambda answers a value; a fatal ASSERT needs a function that
        // returns void.
        EXPECT_EQ(objects_deserialise(bytes.data(), bytes.size(), restored_into, &restored), 0);
        return restored;
    };
    // Checks every entity, its node and the node's blocks; -1 for both numbers means that nothing
    // was moved. With (7, 300), node 7 must own no blocks, node 300 must own two and every other
    // node one. A failed ASSERT leaves only this lambda, not the test.
    const auto expect_rows = [](persistent_object* root, int moved_from, int moved_to) {
        const std::vector<persistent_object*> rows = owned_of(root);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(ENTITIES));
        for (persistent_object* row : rows) {
            const int k = static_cast<int>(object_words(row)[0]);
            persistent_object* its_node = object_ref(row, 1);
            EXPECT_EQ(owned_of(row), std::vector<persistent_object*>{its_node}) << "entity " << k;
            std::vector<persistent_object*> blocks;
            if (k != moved_from) blocks.push_back(object_ref(its_node, 1));
            if (k == moved_to) {
                // Changing the owner does not touch the old node's word 1, so the moved block is
                // still found through the node that lost it.
                persistent_object* moved = object_ref(object_ref(rows[moved_from], 1), 1);
                blocks.push_back(moved);
                // The index answers in id order while this sorts by address, so the comparison
                // relies on a higher id lying at a higher address.
                std::sort(blocks.begin(), blocks.end());
            }
            EXPECT_EQ(owned_of(its_node), blocks) << "node of entity " << k;
        }
    };
    persistent_object* first = restore("rows_first");
    expect_rows(first, -1, -1);
    // A block given to another node, and a node's block deleted.
    std::vector<persistent_object*> rows = owned_of(first);
    persistent_object* moved = object_ref(object_ref(rows[7], 1), 1);
    // Only the owner changes; word 1 of node 7 goes on naming the block, and expect_rows needs
    // that to find it.
    object_owner_set(moved, object_ref(rows[300], 1));
    expect_rows(first, 7, 300);
    object_delete(object_ref(object_ref(rows[100], 1), 1));
    // The word is cleared because it would otherwise name a deleted object. From here on
    // expect_rows no longer fits this model: it expects a block under node 100.
    object_ref_set(object_ref(rows[100], 1), 1, nullptr);
    EXPECT_TRUE(owned_of(object_ref(rows[100], 1)).empty());

    // The first model removed, a second restore fills its place.
    const std::uint32_t first_container = restored_into;
    // The entities go before the record that owns them, and the container last, once its root is
    // gone. The pointers in rows are still good, since only blocks were moved or deleted since
    // they were gathered.
    for (persistent_object* row : rows) object_delete(row);
    object_delete(first);
    container_remove(first_container);
    expect_rows(restore("rows_second"), -1, -1);
}

TEST(ObjectStoreStreams, TruncatedStreamIsRefusedAndChangesNothing) {
    const Model model = model_make();
    const std::vector<std::uint8_t> bytes = bytes_of(model.record);
    // Every shorter length is tried, from 0 bytes through a cut header to one byte short, and all
    // must give the same code, whichever part the cut falls in.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        ASSERT_EQ(refused_code(bytes.data(), size), STORE_STREAM_TRUNCATED) << size << " bytes";
    // With one byte too many, the payload size in the header is smaller than what follows it. That
    // is a contradiction rather than missing data, hence the other code.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(refused_code(longer.data(), longer.size()), STORE_STREAM_MALFORMED);
}

// Payload offset of the object table: after the classes and the externals.
std::size_t objects_start(const std::vector<std::uint8_t>& bytes) {
    // The header takes 36 bytes, with the class count at 20 and the external count at 24. Nothing
    // is checked against the size here, so the bytes must be a valid stream.
    std::size_t at = 36;
    for (std::uint32_t cls = 0; cls < u32_at(bytes, 20); ++cls) {
        // A class entry is a two-byte name length with the low byte first, the name, four more
        // bytes, and then a four-byte count followed by that many bytes. A name of 9 letters moves
        // at by 2 + 9 + 4 = 15, up to the count.
        at += 2 + (bytes[at] | bytes[at + 1] << 8) + 4;
        at += 4 + u32_at(bytes, at);
    }
    // An external has eight fixed bytes before its two-byte name length, so the length is read at
    // at + 8. A 5-letter name makes an entry of 8 + 2 + 5 = 15 bytes.
    for (std::uint32_t external = 0; external < u32_at(bytes, 24); ++external)
        at += 8 + 2 + (bytes[at + 8] | bytes[at + 9] << 8);
    return at;
}

TEST(ObjectStoreStreams, DamagedStreamIsRefusedWithItsCode) {
    // This is the published CRC-32 check value for these nine digits. The test's own checksum is
    // proved first, because a wrong one would make resealed streams fail for the wrong reason.
    EXPECT_EQ(crc32_of(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
    const Model model = model_make();
    const std::vector<std::uint8_t> good = bytes_of(model.record);
    const std::size_t first_object = objects_start(good);
    // The damage is a plain function pointer, so the lambdas in the table cannot capture anything;
    // that is why the offset of the first object is passed in.
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>&, std::size_t first_object);
        message_code code;
    };
    // The header fields used here are the signature at 0, version at 4, header size at 6, payload
    // size at 8, checksum at 12, class count at 20, object count at 28 and record index at 32.
    // Damage to the counts is not resealed, so those cases also expect the count check to answer
    // and not the checksum. Damage to the payload has to be resealed, or the checksum would refuse
    // it before the intended check is reached.
    const Case cases[] = {
        {"signature", [](auto& b, std::size_t) { b[0] ^= 1; }, STORE_STREAM_NOT_OURS},
        {"layout version", [](auto& b, std::size_t) { b[4] = 2; }, STORE_STREAM_VERSION},
        {"header size", [](auto& b, std::size_t) { b[6] = 40; }, STORE_STREAM_MALFORMED},
        {"payload longer than the stream",
         [](auto& b, std::size_t) { u32_put(b, 8, u32_at(b, 8) + 1); }, STORE_STREAM_TRUNCATED},
        {"payload shorter than the stream",
         [](auto& b, std::size_t) { u32_put(b, 8, u32_at(b, 8) - 1); }, STORE_STREAM_MALFORMED},
        {"checksum", [](auto& b, std::size_t) { b[12] ^= 0x80; }, STORE_STREAM_CHECKSUM},
        {"class count beyond the bytes", [](auto& b, std::size_t) { u32_put(b, 20, 0x10000000); },
         STORE_STREAM_MALFORMED},
        {"no objects", [](auto& b, std::size_t) { u32_put(b, 28, 0); }, STORE_STREAM_MALFORMED},
        {"object count beyond the bytes", [](auto& b, std::size_t) { u32_put(b, 28, 0x7FFFFFFF); },
         STORE_STREAM_MALFORMED},
        {"record index past the objects",
         [](auto& b, std::size_t) { u32_put(b, 32, u32_at(b, 28)); }, STORE_STREAM_MALFORMED},
        {"payload byte", [](auto& b, std::size_t) { b[b.size() / 2] ^= 0x10; },
         STORE_STREAM_CHECKSUM},
        {"class name unknown here",
         [](auto& b, std::size_t) {
             // The payload starts at 36 with the two-byte length of the first class name, so 38 is
             // the first letter of that name.
             b[38] = 'Z';
             reseal(b);
         },
         STORE_STREAM_CLASS},
        {"word kind differs from the class here",
         [](auto& b, std::size_t) {
             // Skips the name length, the name, four bytes and the count to land on the kind of
             // the first class's first word. With an 11-letter name that is 36 + 2 + 11 + 4 + 4 =
             // 57.
             const std::size_t kinds = 36 + 2 + (b[36] | b[37] << 8) + 4 + 4;
             b[kinds] = WORD_REF;
             reseal(b);
         },
         STORE_STREAM_LAYOUT},
        {"object of a class index past the table",
         [](auto& b, std::size_t at) {
             // An object entry begins with its four-byte class index. The value 1000 works only
             // while the model's stream holds no more than 1000 classes.
             u32_put(b, at, 1000);
             reseal(b);
         },
         STORE_STREAM_MALFORMED},
        {"unknown flag bits",
         [](auto& b, std::size_t at) {
             b[at + 4] = 0x80;
             reseal(b);
         },
         STORE_STREAM_MALFORMED},
        {"owner reference past the objects",
         [](auto& b, std::size_t at) {
             // The owner follows the class index (4 bytes), the flags (1) and the marks (1), hence
             // at + 6. With the top bit clear, the value counts into the object table.
             u32_put(b, at + 6, 0x7FFFFFF0);
             reseal(b);
         },
         STORE_STREAM_MALFORMED},
        {"owner reference to a missing external",
         [](auto& b, std::size_t at) {
             // With the top bit set, the remaining bits choose an external instead: this one asks
             // for number 65535, far past those of the model.
             u32_put(b, at + 6, 0x8000FFFF);
             reseal(b);
         },
         STORE_STREAM_MALFORMED},
        {"word count of the record",
         [](auto& b, std::size_t at) {
             // The record is a named root: class, flags, marks, owner, name, then its count.
             const std::size_t name = at + 10;
             // Class, flags, marks and owner take 4 + 1 + 1 + 4 = 10 bytes, which puts the name
             // length at at + 10. The name "model root" has 10 letters, so the word count is at at
             // + 10 + 2 + 10 = at + 22. This holds only while the record is the first object in
             // the table.
             u32_put(b, name + 2 + (b[name] | b[name + 1] << 8), 0xFFFFFFF);
             reseal(b);
         },
         STORE_STREAM_MALFORMED},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so no damage carries over into the next one.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes, first_object);
        EXPECT_EQ(refused_code(bytes.data(), bytes.size()), c.code) << c.what;
    }
    // Every single damaged payload byte is caught.
    for (std::size_t at = 36; at < good.size(); ++at) {
        std::vector<std::uint8_t> bytes = good;
        // Flipping one bit changes the byte whatever its value was. The stream is deliberately not
        // resealed: the checksum must answer before any check of the contents.
        bytes[at] ^= 0x01;
        ASSERT_EQ(refused_code(bytes.data(), bytes.size()), STORE_STREAM_CHECKSUM) << "byte " << at;
    }
}

TEST(ObjectStoreStreams, SetWithCallbacksNotRegisteredIsRefused) {
    const Model model = model_make();
    // The bytes are taken while all the callback names are still registered, so only the read can
    // meet the missing one.
    const std::vector<std::uint8_t> bytes = bytes_of(model.record);
    named_callback_register("test_member_hash", nullptr);  // the name no longer names a routine
    EXPECT_EQ(refused_code(bytes.data(), bytes.size()), STORE_NO_CALLBACK);
}

// ---- Model files through the stream callbacks -----------------------------------------------
struct MemoryStream {
    // Outlives the close, so what one write left can be read any number of times. Writes append
    // here and ignore position, which serves reads only.
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    bool writing = false;
    // Both switches stay on until a test clears them; opening the stream does not reset them.
    bool fail_write = false;
    bool fail_read = false;
};
// One stream shared by all the callbacks, since the tests pass a null stream handle. Its contents
// and switches carry over from test to test.
MemoryStream memory;
// Opening for writing empties the bytes, while opening for reading only rewinds. A test can
// therefore read the same file several times in a row.
std::int32_t memory_open(void*, std::int32_t write_flag) {
    memory.writing = write_flag != 0;
    memory.position = 0;
    if (memory.writing) memory.bytes.clear();
    return 0;
}
std::int32_t memory_read(void*, void* buffer, std::int32_t count) {
    if (memory.fail_read) {
        errno = 5;
        return -1;
    }
    // Position stays within the bytes because every open sets it to 0, even when a test has
    // shortened them in between. With 10 bytes left and 64 asked for, the read gives 10, and the
    // next one gives 0 as the end of the stream.
    const std::size_t left = memory.bytes.size() - memory.position;
    const std::size_t taken = std::min<std::size_t>(left, static_cast<std::size_t>(count));
    std::memcpy(buffer, memory.bytes.data() + memory.position, taken);
    memory.position += taken;
    return static_cast<std::int32_t>(taken);
}
std::int32_t memory_write(void*, const void* buffer, std::int32_t count) {
    if (memory.fail_write) {
        errno = 28;
        return -1;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    memory.bytes.insert(memory.bytes.end(), bytes, bytes + count);
    return count;
}
std::int32_t memory_close() {
    return 0;
}
// Refuses every seek, so the tests pass only while model files are written and read straight
// through.
std::int32_t memory_seek(void*, std::int32_t, std::int32_t) {
    return -1;
}

// Setting the callbacks also drops a view set earlier, so store_stream_view_set has to come after
// this call.
void memory_register() {
    store_stream_callbacks_set(memory_open, memory_read, memory_write, memory_close, memory_seek);
}

// What the load callbacks and hooks saw, in order.
std::vector<std::string> heard;
// An object that owns itself arrives without a holder and is noted as "alone".
void heard_placed(persistent_object* object, persistent_object* holder, std::int32_t, std::int32_t,
                  std::uint32_t) {
    heard.push_back(std::string("placed ") + class_name(object->class_id) +
                    (holder == nullptr ? " alone" : " owned"));
}
std::int32_t heard_reference(persistent_object*, std::uint32_t* field, std::int32_t position,
                             std::int32_t by_handle, std::int32_t kind, std::uint32_t value,
                             std::int32_t) {
    // At the time of the call the word must still hold the value that is passed beside it.
    EXPECT_EQ(*field, value);
    heard.push_back("reference " + std::to_string(position) + (by_handle ? " handle" : "") +
                    (kind == 1 ? " stub" : ""));
    return 0;
}
void heard_after_read(persistent_object* object) {
    heard.push_back(std::string("after read ") + class_name(object->class_id));
}
void heard_restored(persistent_object* object) {
    heard.push_back(std::string("restored ") + class_name(object->class_id));
}

TEST(ObjectStoreModelFiles, WrittenContainerReadsBackWithCallbacksInOrder) {
    const Model model = model_make();
    memory_register();
    // Marked first, so that the 0 expected after the write shows that the write cleared the mark.
    container_mark_modified(model.container);
    container_file_write(model.record, nullptr, 1);
    EXPECT_EQ(container_is_modified(model.container), 0);
    EXPECT_EQ(memory.bytes, bytes_of(model.record));

    store_load_callbacks_set(heard_placed, heard_reference, nullptr);
    named_callback_register("heard_after_read", heard_after_read);
    named_callback_register(ENTITY_RESTORED_HOOK_NAME, heard_restored);
    class_bind_named_callback(model.part, CLASS_HOOK_AFTER_READ, "heard_after_read");
    class_flags_set(model.part, CLASS_FLAG_ENTITY);
    persistent_object* record = container_file_read(nullptr, "model.read");
    const std::uint32_t read = container_by_name("model.read");
    ASSERT_NE(read, 0u);
    EXPECT_EQ(container_root(read), record);
    EXPECT_EQ(object_container(object_ref(record, 2)), read);
    EXPECT_EQ(container_version(read), CONTAINER_VERSION_CURRENT);
    // Nothing empties heard, so the check on its first entry needs this to be the first read heard
    // in the process.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "placed test_record alone");  // the record owns itself
    const auto first_reference =
        std::find_if(heard.begin(), heard.end(),
                     [](const std::string& line) { return line.rfind("reference", 0) == 0; });
    const auto last_placed =
        std::find_if(heard.rbegin(), heard.rend(),
                     [](const std::string& line) { return line.rfind("placed", 0) == 0; });
    // The base of a reverse iterator is one past the element found, hence the + 1 on the other
    // side. If the last placement is at 4 and the first reference at 5, this compares 5 < 6; were
    // they swapped, it would compare 6 < 5 and fail.
    EXPECT_LT(last_placed.base() - heard.begin(), first_reference - heard.begin() + 1);
    // The position reported to the callback is the word index within the object, so it is derived
    // from the attribute key and not written as a number. The target of second lies in "other" and
    // must arrive as a stub.
    const std::string stub_reference =
        "reference " + std::to_string(attr_key_word(model.shapes.record, model.shapes.target)) +
        " stub";
    EXPECT_NE(std::find(heard.begin(), heard.end(), stub_reference), heard.end());
    const auto after_read = std::find(heard.begin(), heard.end(), "after read test_part");
    const auto restored = std::find(heard.begin(), heard.end(), "restored test_part");
    ASSERT_NE(after_read, heard.end());
    ASSERT_NE(restored, heard.end());
    EXPECT_LT(after_read, restored);
    // The hooks run after every load callback.
    const auto last_reference =
        std::find_if(heard.rbegin(), heard.rend(),
                     [](const std::string& line) { return line.rfind("reference", 0) == 0; });
    EXPECT_LT(last_reference.base(), after_read + 1);
    // A second read under the same name is refused.
    EXPECT_EQ(code_of([] { container_file_read(nullptr, "model.read"); }), STORE_CONTAINER_EXISTS);
}

TEST(ObjectStoreModelFiles, AStreamOfManyReadPiecesReadsBackWhole) {
    // The stream callbacks hand a model file over in pieces; a large one takes many.
    const Model model = model_make();
    std::vector<double> reals(100000);
    // Halves and whole numbers of this size are exact in a double, so the values can be compared
    // for equality. The 100000 of them take 800000 bytes, more than the 655360 required below.
    for (std::size_t k = 0; k < reals.size(); ++k) reals[k] = 0.5 * static_cast<double>(k) - 7.0;
    persistent_object* first = object_ref(model.record, 2);
    attr_doubles_set(first, model.shapes.reals, 0, static_cast<std::int32_t>(reals.size()),
                     reals.data());
    memory_register();
    container_file_write(model.record, nullptr, 1);
    ASSERT_GT(memory.bytes.size(), 10u * 65536u);
    persistent_object* record = container_file_read(nullptr, "model.large");
    std::vector<double> back(reals.size());
    attr_doubles_get(object_ref(record, 2), model.shapes.reals, 0,
                     static_cast<std::int32_t>(back.size()), back.data());
    EXPECT_EQ(back, reals);
    EXPECT_EQ(bytes_of(record), memory.bytes);
}

// A stream lent in place: the memory stream's bytes as they stand, let go through the release
// routine, which counts; declining answers -1 and the store reads the stream instead.
struct LentStream {
    // The lent bytes are a copy of their own. They must stay untouched until the release, which
    // compares both address and size.
    std::vector<std::uint8_t> bytes;
    std::int32_t lent = 0, released = 0;
    bool decline = false;
};
LentStream lending;
void lent_release(void* base, std::size_t extent) {
    EXPECT_EQ(base, lending.bytes.data());
    EXPECT_EQ(extent, lending.bytes.size());
    ++lending.released;
}
// Declining leaves the view untouched. Only one loan may be open at a time, because a new one
// overwrites the bytes of the last.
std::int32_t memory_view(void*, store_stream_view* view) {
    if (lending.decline) return -1;
    lending.bytes = memory.bytes;
    view->data = view->base = lending.bytes.data();
    view->size = view->extent = lending.bytes.size();
    view->release = lent_release;
    // The stream is left at its end, as if it had been read, so a read after the loan would get
    // nothing. The next open rewinds it.
    memory.position = memory.bytes.size();
    ++lending.lent;
    return 0;
}

TEST(ObjectStoreModelFiles, AStreamLentInPlaceReadsAsWhenReadAndIsLetGoOnce) {
    const Model model = model_make();
    memory_register();
    container_file_write(model.record, nullptr, 1);
    store_stream_view_set(memory_view);
    lending = {};

    persistent_object* whole = container_file_read(nullptr, "lent.whole");
    EXPECT_EQ(bytes_of(whole), memory.bytes);
    EXPECT_EQ(lending.lent, 1);
    EXPECT_EQ(lending.released, 1) << "a whole read lets the bytes go when its objects exist";

    // A partial read keeps the stream for the objects it left: the bytes stay lent until then.
    const class_id only[] = {model.shapes.record};
    persistent_object* partial = container_file_read_classes(nullptr, "lent.partial", 1, only);
    // The count is still 1 from the whole read: the partial read has borrowed the bytes and not
    // yet returned them.
    EXPECT_EQ(lending.released, 1);
    container_file_read_rest(partial);
    EXPECT_EQ(lending.released, 2);
    EXPECT_EQ(bytes_of(partial).size(), memory.bytes.size());

    lending.decline = true;
    persistent_object* read = container_file_read(nullptr, "lent.declined");
    EXPECT_EQ(bytes_of(read), memory.bytes);
    EXPECT_EQ(lending.lent, 2);

    // Other stream callbacks do not inherit the view.
    lending.decline = false;
    // The view would lend again if asked, as declining is switched off; lent staying at 2 shows
    // that the store no longer asks.
    memory_register();
    persistent_object* again = container_file_read(nullptr, "lent.other");
    EXPECT_EQ(bytes_of(again), memory.bytes);
    EXPECT_EQ(lending.lent, 2);
}

TEST(ObjectStoreModelFiles, StreamFailuresAreReportedWithTheirCodes) {
    const Model model = model_make();
    memory_register();
    memory.fail_write = true;
    EXPECT_EQ(code_of([&] { container_file_write(model.record, nullptr, 1); }), STORE_SAVE_FAILED);
    memory.fail_write = false;
    container_file_write(model.record, nullptr, 1);
    memory.fail_read = true;
    // Taken after the successful write, which may itself change the store, and compared once after
    // both refused reads.
    const std::string before = store_dump();
    EXPECT_EQ(code_of([] { container_file_read(nullptr, "failing"); }), STORE_STREAM_IO);
    memory.fail_read = false;
    // The header still states the full payload size, so one missing byte at the end is enough for
    // the stream to count as truncated.
    memory.bytes.resize(memory.bytes.size() - 1);
    EXPECT_EQ(code_of([] { container_file_read(nullptr, "short"); }), STORE_STREAM_TRUNCATED);
    EXPECT_EQ(store_dump(), before);
    store_stream_callbacks_set(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code_of([] { container_file_read(nullptr, "none"); }), STORE_STREAM_IO);
}

TEST(ObjectStoreModelFiles, PartialReadLeavesStubsLoadedOnFirstUse) {
    const Model model = model_make();
    memory_register();
    container_file_write(model.record, nullptr, 1);
    const class_id only[] = {model.shapes.record};
    persistent_object* record = container_file_read_classes(nullptr, "partial", 1, only);
    const std::uint32_t partial = container_by_name("partial");
    persistent_object* first = object_ref(record, 2);
    ASSERT_EQ(object_is_stub(first), 0);
    persistent_object* listed[3];
    attr_objects_get(first, model.shapes.members, 0, 3, listed);
    persistent_object* part_stub = listed[1];
    ASSERT_EQ(object_is_stub(part_stub), 1);  // the part was not read
    EXPECT_EQ(stub_stored_class(part_stub), model.part);
    EXPECT_EQ(stub_container(part_stub), partial);

    persistent_object* part = object_refresh(part_stub);
    EXPECT_EQ(part->class_id, model.part);
    EXPECT_EQ(object_words(part)[0], 13u);
    // The part that was loaded late must refer to the first already in the store, not to a second
    // copy of it.
    EXPECT_EQ(object_ref(part, 1), first);
    attr_objects_get(first, model.shapes.members, 0, 3, listed);
    EXPECT_EQ(listed[1], part);  // the recorded element was patched
    // A stub pointer that a caller kept goes on leading to the loaded object, and asking again
    // does not load it twice.
    EXPECT_EQ(object_refresh(part_stub), part);

    container_file_read_rest(record);
    // Written again, the completed container holds every object of the whole one.
    std::vector<std::uint8_t> again;
    ASSERT_EQ(objects_serialise(record, again), 0);
    // Only the size is compared with the original file. The exact comparison is between this
    // stream and the one written from its own reread, which must agree byte for byte.
    EXPECT_EQ(again.size(), memory.bytes.size());
    persistent_object* reread = nullptr;
    ASSERT_EQ(objects_deserialise(again.data(), again.size(), 0, &reread), 0);
    std::vector<std::uint8_t> third;
    ASSERT_EQ(objects_serialise(reread, third), 0);
    EXPECT_EQ(third, again);
}

TEST(ObjectStoreModelFiles, ReadIsUndoneByARollback) {
    const Model model = model_make();
    memory_register();
    container_file_write(model.record, nullptr, 1);
    // The mark comes after the model was made and written, so the rollback undoes the read alone
    // and the dump taken next is the state to return to.
    const std::uint32_t mark = store_mark_take();
    const std::string before = store_dump();
    container_file_read(nullptr, "undone");
    ASSERT_EQ(store_mark_rollback(mark), 0);
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(container_exists_by_name("undone"), 0);
}

}  // namespace
