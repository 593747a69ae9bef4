// The relations of bodies to their group's value on the real kernel: a live body keeps the words
// it was registered with until it is registered again, dropped or deleted; what is no body is
// refused with the kernel's word and keeps nothing.
#include <gtest/gtest.h>

#include "entitydb/entitydb_test_support.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/shared/body_relations.h"

namespace {

// Registers relations for bodies made in a fresh model and reads them back through
// body_relation_get. One test follows two bodies through registering, replacing, dropping and
// deleting; the other offers tags that name no live body. The relations are kept for the session,
// outside the fixture, so each test works with tags it made itself or expects to be refused.
class BodyRelations : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("relations"); }
    static kernel_tag block() {
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    // The kind is passed as the success argument, so 0 takes the dropping path. The answer starts
    // at -1 to expose a call that never writes it.
    static std::int32_t enter(kernel_tag body, std::int32_t kind, std::uint32_t low,
                              std::uint32_t high) {
        const std::uint32_t words[2] = {low, high};
        std::int32_t answer = -1;
        body_relation_register(&body, &kind, words, &answer);
        return answer;
    }
    entitydb_test::Model model;
};

TEST_F(BodyRelations, ALiveBodyKeepsItsLastRegistrationUntilDroppedOrDeleted) {
    const kernel_tag first = block(), second = block();
    std::uint32_t words[2] = {};
    std::int32_t kind = 0;
    EXPECT_EQ(body_relation_get(first, words, &kind), 0) << "nothing registered yet";

    ASSERT_EQ(enter(first, 1, 7, 8), KERNEL_OK);
    ASSERT_EQ(enter(second, 4, 9, 10), KERNEL_OK);
    // Registering erases the body's held entry before adding the new one, so 11 and 12 replace 7
    // and 8 while the second body's entry stays.
    ASSERT_EQ(enter(first, 1, 11, 12), KERNEL_OK);  // registered again: the new words hold
    ASSERT_EQ(body_relation_get(first, words, &kind), 1);
    EXPECT_EQ(words[0], 11u);
    EXPECT_EQ(words[1], 12u);
    EXPECT_EQ(kind, 1);
    ASSERT_EQ(body_relation_get(second, words, &kind), 1);
    EXPECT_EQ(words[0], 9u);
    EXPECT_EQ(kind, 4);

    EXPECT_EQ(enter(first, 0, 0, 0), KERNEL_OK) << "kind 0 drops the relation";
    EXPECT_EQ(body_relation_get(first, words, &kind), 0);

    kernel_tag gone = second;
    std::int32_t error = -1;
    kernel_delete_a(&gone, &error);
    ASSERT_EQ(error, 0);
    // No registration has run since the deletion, so the entry is still held; the lookup's own
    // check for a live body makes it answer 0.
    EXPECT_EQ(body_relation_get(second, words, &kind), 0) << "a deleted body has none";
}

TEST_F(BodyRelations, WhatIsNoLiveBodyIsRefusedAndKeepsNothing) {
    const kernel_tag body = block();
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
    ASSERT_GT(count, 0);
    // The tag is copied out before the array that holds it is freed.
    const kernel_tag face = faces[0];
    mem_free(faces);
    struct Case {
        const char* what;
        kernel_tag tag;
        std::int32_t answer;
    };
    // The face is a live entity of another class, so its class query succeeds and the class
    // comparison refuses it; for the other two the query itself fails and its error is handed on.
    const Case cases[] = {{"a face", face, KERNEL_WRONG_KIND},
                          {"no tag", 0, KERNEL_BAD_TAG},
                          {"a tag never made", 987654, KERNEL_BAD_TAG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enter(c.tag, 1, 1, 2), c.answer);
        std::uint32_t words[2] = {};
        std::int32_t kind = 0;
        EXPECT_EQ(body_relation_get(c.tag, words, &kind), 0);
    }
}

}  // namespace
