// Attributes by key: typed access and its refusals, arrays that keep their elements when they
// grow and move, removal that closes the gap, texts copied in, and the referrers of an object.
#include "services/objstore/objstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "runtime/heap.h"
#include "services/objstore/store_test_support.h"

using store_test::code_of;

namespace {

// The second object is written nowhere except as a target, so it supplies the answers for
// attributes that nobody set.
TEST(ObjectStoreAttributes, ValuesReadBackAsWritten) {
    const store_test::Shapes s = store_test::shapes_define();
    persistent_object* object = object_create(s.record);
    persistent_object* other = object_create(s.record);
    attr_int_set(object, s.count, -123456);
    attr_int_set(object, s.flag, 0x1FF);  // a byte keeps its low eight bits
    char text[] = "copied in";
    // The buffer is changed straight after the set: had the attribute kept the pointer, the text
    // would read back as "Xopied in".
    attr_string_set(object, s.label, text);
    text[0] = 'X';
    attr_object_set(object, s.target, other);
    const double point[] = {0.5, -1.0, 3.25};
    attr_doubles_set(object, s.point, 0, 3, point);
    EXPECT_EQ(attr_int_get(object, s.count), -123456);
    EXPECT_EQ(attr_int_get(object, s.flag), 0xFF);
    EXPECT_STREQ(attr_string_get(object, s.label), "copied in");
    EXPECT_EQ(attr_object_get(object, s.target), other);
    double read[3];
    attr_doubles_get(object, s.point, 1, 2, read);
    EXPECT_EQ(read[0], -1.0);
    EXPECT_EQ(read[1], 3.25);
    EXPECT_EQ(attr_string_get(other, s.label), nullptr);  // none set
    EXPECT_EQ(attr_object_get(other, s.target), nullptr);
    attr_object_set(object, s.target, nullptr);
    EXPECT_EQ(attr_object_get(object, s.target), nullptr);
    // An ordinary object stands for itself, so this key answers with its own handle; the stub
    // below answers with the 0x77 it was created with.
    EXPECT_EQ(attr_handle_get(object, stood_for_handle_key), object_to_handle(object));
    persistent_object* stub = stub_create(s.record, 0, 0x77);
    EXPECT_EQ(attr_handle_get(stub, stood_for_handle_key), 0x77u);
    EXPECT_EQ(attr_value_type(s.record, s.reals), ATTR_DOUBLE);
    EXPECT_EQ(attr_key_by_name(s.record, "names"), s.names);
    EXPECT_EQ(attr_key_by_name("no such key"), ATTR_KEY_NONE);
}

TEST(ObjectStoreAttributes, RefusalsCarryTheirCodes) {
    const store_test::Shapes s = store_test::shapes_define();
    const class_id unrelated = class_define("unrelated", CLASS_NONE, 1);
    persistent_object* object = object_create(s.record);
    persistent_object* stranger = object_create(unrelated);
    std::int32_t values[4] = {};
    struct Case {
        const char* what;
        std::function<void()> call;
        message_code code;
    };
    // The lambdas hold the locals by reference and run in the loop below, while those locals still
    // live. No case gives object an array element, so reading one element at position 0 is already
    // out of range. The doubles case asks for elements 2 and 3 of a group whose last element is 2.
    const Case cases[] = {
        {"unknown key", [&] { attr_int_get(object, 12); }, STORE_BAD_KEY},
        {"class without the key", [&] { attr_int_get(stranger, s.count); }, STORE_WRONG_CLASS},
        {"int read of a text", [&] { attr_int_get(object, s.label); }, STORE_WRONG_TYPE},
        {"text read of an int", [&] { attr_string_get(object, s.count); }, STORE_WRONG_TYPE},
        {"objects of an int array", [&] { attr_objects_set(object, s.values, 0, 0, nullptr); },
         STORE_WRONG_TYPE},
        {"array read past the end", [&] { attr_array_get(object, s.values, 0, 1, values); },
         STORE_BAD_RANGE},
        {"negative first element", [&] { attr_array_set(object, s.values, -1, 1, values); },
         STORE_BAD_RANGE},
        {"inline doubles past the group",
         [&] { attr_doubles_set(object, s.point, 2, 2, reinterpret_cast<double*>(values)); },
         STORE_BAD_RANGE},
        {"negative count", [&] { attr_array_resize(object, s.values, -1); }, STORE_BAD_RANGE},
        {"deleted object",
         [&] {
             // Uses an object of its own, because the other cases need theirs alive whatever the
             // order of the table.
             persistent_object* gone = object_create(s.record);
             object_delete(gone);
             attr_int_set(gone, s.count, 1);
         },
         STORE_INVALID_OBJECT},
        {"key on a built-in class", [&] { attr_define(int_block_class, "x", ATTR_INT, 1, 0, 0); },
         STORE_BAD_DEFINITION},
        {"text of two values", [&] { attr_define(unrelated, "y", ATTR_TEXT, 2, 0, 0); },
         STORE_BAD_DEFINITION},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.call), c.code) << c.what;
}

TEST(ObjectStoreAttributes, ArraysKeepElementsAsTheyGrowAndMove) {
    const store_test::Shapes s = store_test::shapes_define();
    persistent_object* object = object_create(s.record);
    EXPECT_EQ(attr_array_count(object, s.values), 0);  // no block yet counts as empty
    const std::int32_t first[] = {5, 6, 7};
    attr_array_set(object, s.values, 0, 3, first);
    persistent_object* block = attr_array_resize(object, s.values, 3, 0, nullptr);
    // Grow step by step: the block moves at some point; every element stays and new ones are 0.
    persistent_object* moved_to = block;
    // Growing by one element at a time catches the move whichever count it falls on.
    for (std::int32_t count = 4; count <= 64; ++count) {
        persistent_object* now = attr_array_resize(object, s.values, count);
        if (now != moved_to) {
            EXPECT_EQ(object_is_valid(moved_to), 0);  // the old block is gone
            moved_to = now;
        }
    }
    // Guards the loop itself: if the block had never moved, the validity check inside it would not
    // have run.
    EXPECT_NE(moved_to, block);
    std::int32_t read[64];
    attr_array_get(object, s.values, 0, 64, read);
    EXPECT_EQ(read[0], 5);
    EXPECT_EQ(read[2], 7);
    // Elements 3 to 63 were added by the resizes and never written. ASSERT stops at the first
    // wrong one instead of reporting up to 61 of them.
    for (int at = 3; at < 64; ++at) ASSERT_EQ(read[at], 0) << at;
    // Cuts the array to {5, 6}, which drops the 7. Growing back to five must give 0 at position 2,
    // not the 7 that stood there.
    attr_array_set_size(object, s.values, 2);
    attr_array_count_set(object, s.values, 5);  // grown again: the dropped elements read 0
    attr_array_get(object, s.values, 0, 5, read);
    EXPECT_EQ(read[1], 6);
    EXPECT_EQ(read[2], 0);
    // Doubles start on an 8-byte boundary in their block.
    attr_array_resize(object, s.reals, 3);
    // Goes round the typed calls: attr_key_word tells which word of the object belongs to the key,
    // that word holds the handle of the block, and object_at turns the handle into a pointer.
    persistent_object* reals = object_at(object_words(object)[attr_key_word(s.record, s.reals)]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(value_block_doubles(reals)) % 8, 0u);
}

TEST(ObjectStoreAttributes, RemoveClosesTheGapAndDeletesOwnedTexts) {
    const store_test::Shapes s = store_test::shapes_define();
    persistent_object* object = object_create(s.record);
    const std::int32_t values[] = {1, 2, 3, 4, 5};
    attr_array_set(object, s.values, 0, 5, values);
    // Takes out two elements from position 1, the 2 and the 3, so that 4 and 5 move down to
    // positions 1 and 2.
    attr_array_remove(object, s.values, 1, 2);
    std::int32_t read[3];
    attr_array_get(object, s.values, 0, 3, read);
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(read[1], 4);
    EXPECT_EQ(read[2], 5);
    EXPECT_EQ(attr_array_count(object, s.values), 3);
    attr_strings_set(object, s.names, 0, "a");
    attr_strings_set(object, s.names, 1, "b");
    persistent_object* names = object_at(object_words(object)[attr_key_word(s.record, s.names)]);
    // The text's record is looked up before the removal, since afterwards no element leads to it.
    // Its validity then shows whether the record went with the element.
    persistent_object* b = object_at(value_block_elements(names)[1]);
    attr_array_remove(object, s.names, 1, 1);
    EXPECT_EQ(object_is_valid(b), 0);
    EXPECT_STREQ(attr_strings_get(object, s.names, 0), "a");
    const std::uint32_t words[] = {0xFFFFFFFFu, 7};
    attr_words_set(object, s.handles, 0, 2, words);
    EXPECT_EQ(attr_list_get(object, s.handles, 0), 0xFFFFFFFFu);
    // The array holds two words so far; writing position 3 makes the count 4, so position 2 comes
    // into being without a write.
    attr_list_set(object, s.handles, 3, 9);  // grows the array
    EXPECT_EQ(attr_array_count(object, s.handles), 4);
}

// Three objects point at the target by three routes: a bare word, a key holding one object and an
// array of objects. The stranger is itself pointed at but refers to nothing, so it must stay out
// of the result.
TEST(ObjectStoreAttributes, ReferrersThroughWordsKeysAndArrays) {
    const store_test::Shapes s = store_test::shapes_define();
    const class_id lister = class_define("lister", CLASS_NONE, 0);
    const attr_key listed = attr_define(lister, "listed", ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
    persistent_object* target = object_create(s.record);
    persistent_object* by_word = object_create(s.record);
    persistent_object* by_key = object_create(s.record);
    persistent_object* by_array = object_create(lister);
    persistent_object* stranger = object_create(s.record);
    object_ref_set(by_word, 2, target);
    attr_object_set(by_key, s.target, target);
    persistent_object* members[] = {stranger, target};
    attr_objects_set(by_array, listed, 0, 2, members);
    struct Case {
        std::int32_t selector;
        std::int32_t count;
    };
    // The selector takes 0, a key or a class. 0 finds by_word, by_key and by_array; s.target finds
    // by_key alone; listed and lister both lead to by_array; s.record finds the two records,
    // by_word and by_key.
    const Case cases[] = {{0, 3}, {s.target, 1}, {listed, 1}, {lister, 1}, {s.record, 2}};
    for (const Case& c : cases) {
        persistent_object** referrers = nullptr;
        EXPECT_EQ(attr_referrers_get(target, &referrers, c.selector, 1), c.count) << c.selector;
        for (std::int32_t at = 0; at < c.count; ++at) EXPECT_NE(referrers[at], stranger);
        mem_free(referrers);
    }
}

}  // namespace
