// Reference records and the kernel operation by record kind, on the real store, entity database
// and kernel: fill then unpack per kind, the entities a record lists, the search for the nodes
// that reference an entity, the answer tables, and the out-of-memory answer with what it leaves.
#include "model/rebuild/reference_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "access/compound.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/kernel_ops.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "runtime/paged.h"

namespace {

class ReferenceRecords : public nodes_test::CurrentContainer {
protected:
    // A compound entity of the first face of a block a node made (so the face has an owner link),
    // and the node.
    std::uint32_t owned_face_entity(persistent_object** node_out = nullptr) {
        kernel_tag body = 0;
        const std::vector<kernel_tag> faces = nodes_test::block_faces(&body);
        persistent_object* maker = new_node();
        EXPECT_EQ(rebuild_test::body_maker_init(maker, body), 0);
        entity_tag face = 0;
        class70_create_default(faces[0], COMPOUND_CLASS_MEMBER, &face);
        if (node_out != nullptr) *node_out = maker;
        return face;
    }
    // A face entity of a block no node made: it has no owner.
    static std::uint32_t loose_face_entity() {
        kernel_tag body = 0;
        const std::vector<kernel_tag> faces = nodes_test::block_faces(&body);
        entity_tag face = 0;
        class70_create_default(faces[0], COMPOUND_CLASS_MEMBER, &face);
        return face;
    }
    static persistent_object* record() { return object_create(reference_record_class()); }
};

// Fill then unpack gives back the words the kind keeps; the listed entities follow the kind's
// order.
TEST_F(ReferenceRecords, FillThenUnpackGivesBackTheKindsWords) {
    // Kind 110: both lists, three parameters and the mode.
    reference_record_contents in;
    in.list_a = {11, 12, 13};
    in.list_b = {14};
    in.words[6] = 6;
    in.words[7] = 7;
    in.words[8] = 8;
    in.words[23] = 23;
    in.words[9] = 99;  // not a word of the kind
    persistent_object* r110 = record();
    reference_record_fill_110(r110, &in);
    reference_record_contents out;
    reference_record_unpack_110(r110, &out);
    EXPECT_EQ(out.list_a, in.list_a);
    EXPECT_EQ(out.list_b, in.list_b);
    for (const std::int32_t w : {6, 7, 8, 23}) EXPECT_EQ(out.words[w], in.words[w]) << w;
    EXPECT_EQ(object_word(r110, 9), 0u);
    EXPECT_EQ(object_word(r110, REFERENCE_RECORD_OP), 110u);
    std::int32_t count = 0;
    reference_record_entities_count(r110, &count);
    std::vector<std::uint32_t> listed(static_cast<std::size_t>(count));
    reference_record_entities_get(r110, &count, listed.data());
    EXPECT_EQ(listed, (std::vector<std::uint32_t>{11, 12, 13, 14}));

    // Kind 160, p = 1 and q = 9: six elements, the first six items.
    const struct {
        std::uint32_t p, q;
        std::vector<std::int32_t> expected;
    } kinds_160[] = {
        {1, 9, {1, 2, 3, 4, 5, 6}}, {1, 4, {1, 2, 3, 4}},    {2, 1, {2, 4, 5}},
        {2, 3, {2, 4, 5, 6}},       {2, 7, {2, 4, 0, 0, 0}},
    };
    for (const auto& c : kinds_160) {
        SCOPED_TRACE(c.q);
        reference_record_contents given;
        given.words[23] = c.p;
        given.words[24] = c.q;
        given.words[19] = 77;
        given.items = {1, 2, 3, 4, 5, 6, 7};
        persistent_object* r = record();
        reference_record_fill_160(r, &given);
        reference_record_contents back;
        reference_record_unpack_160(r, &back);
        EXPECT_EQ(back.list_a, c.expected);
        // With p = 2 the items 1 and 3 name no owned entity: the entity reference is not written.
        EXPECT_EQ(back.words[19], c.p == 1 ? 77u : 0u);
    }
}

// Kind 150: the optional reference goes to words 21 and 22 unless it names a kernel-side entity,
// whose owner goes to word 0; word 24 = 1 keeps word 21 out of the listing.
TEST_F(ReferenceRecords, Kind150ListsItsSecondReferenceOnlyWhileWord24IsNot1) {
    const struct {
        std::uint32_t sub_mode;
        std::vector<std::uint32_t> listed;
    } cases[] = {{0, {1, 2, 50, 60}}, {1, {1, 2, 50}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub_mode);
        reference_record_contents in;
        in.list_a = {1};
        in.list_a_values = {10};
        in.list_b = {2};
        in.list_b_values = {20};
        in.words[21] = 60;  // a handle of no entity: kept in words 21 and 22
        in.words[22] = 61;
        in.words[19] = 50;
        in.words[24] = c.sub_mode;
        persistent_object* r = record();
        reference_record_fill_150(r, &in);
        EXPECT_EQ(object_word(r, 21), 60u);
        std::int32_t count = 0;
        std::uint32_t* listed = nullptr;
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_reference.text);
        object_ref_set(node, NODE_DEFINITION, r);
        reference_record_entities(node, &count, &listed);
        EXPECT_EQ(std::vector<std::uint32_t>(listed, listed + count), c.listed);
        mem_free(listed);
    }
    // A kernel-side entity: its owner in word 0, words 21 and 22 left clear.
    reference_record_contents in;
    in.words[21] = owned_face_entity();
    persistent_object* r = record();
    reference_record_fill_150(r, &in);
    EXPECT_EQ(object_word(r, 21), 0u);
    EXPECT_EQ(object_list_payloads(object_word(r, REFERENCE_OWNERS)).size(), 1u);
}

// Kinds 170, 190 and 200 need an owner: 670077 without one, what was written kept; a kind-190
// record whose owner has a single target keeps index 0.
TEST_F(ReferenceRecords, SingleOwnerKindsReportAnEntityWithoutOwner) {
    using fill_fn = message_code (*)(persistent_object*, const reference_record_contents*);
    const struct {
        const char* what;
        fill_fn fill;
        std::int32_t kept_word;
    } kinds[] = {{"170", reference_record_fill_170, 11},
                 {"190", reference_record_fill_190, 6},
                 {"200", reference_record_fill_200, 9}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        reference_record_contents in;
        in.words[static_cast<std::size_t>(k.kept_word)] = 5;
        in.entity = loose_face_entity();
        persistent_object* r = record();
        EXPECT_EQ(k.fill(r, &in), ENTITY_WITHOUT_LINKS);
        EXPECT_EQ(object_word(r, k.kept_word), 5u);
        EXPECT_EQ(object_word(r, REFERENCE_OWNERS), 0u);

        in.entity = owned_face_entity();
        persistent_object* owned = record();
        (void)k.fill(owned, &in);
        EXPECT_EQ(object_list_payloads(object_word(owned, REFERENCE_OWNERS)).size(), 1u);
    }
    reference_record_contents in;
    in.entity = owned_face_entity();
    persistent_object* r = record();
    (void)reference_record_fill_190(r, &in);
    reference_record_contents out;
    reference_record_unpack_190(r, &out);
    EXPECT_EQ(out.words[REFERENCE_SUB_MODE], 0u);
    ASSERT_EQ(out.owners.size(), 1u);
    std::int32_t target = -1;
    const std::int32_t index = 0;
    link_target_by_index(&index, &out.owners[0], &target);
    std::int32_t word = 0;
    const entity_tag tag = in.entity;
    entity_first_data_word(&tag, &word);
    EXPECT_EQ(target, word);
}

// The search had room for 100 nodes; 150 nodes that reference one entity all come back, each
// once though one is attached twice; mode 1 keeps a kind-130 record whose only use of the entity
// is its single reference out.
TEST_F(ReferenceRecords, EveryReferencingNodeIsFoundOnce) {
    const std::uint32_t entity = loose_face_entity();
    std::vector<persistent_object*> made;
    for (int k = 0; k < 150; ++k) {
        reference_record_contents in;
        in.list_a = {static_cast<std::int32_t>(entity)};
        persistent_object* r = record();
        reference_record_fill_110(r, &in);
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_reference.text);
        object_ref_set(node, NODE_DEFINITION, r);
        reference_record_attach(&node);
        made.push_back(node);
    }
    reference_record_attach(&made.front());                 // attached already: nothing more
    attachment_add(object_to_handle(made.back()), entity);  // attached twice
    EXPECT_EQ(attachment_count(entity), 151);
    std::int32_t count = 0;
    persistent_object** found = reference_nodes_find(entity, 1, &count);
    ASSERT_EQ(count, 150);
    std::vector<persistent_object*> got(found, found + count);
    mem_free(found);
    std::sort(got.begin(), got.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(got, made);

    // A kind-130 record naming the entity only in word 19 is passed over by mode 1 only.
    persistent_object* r = record();
    object_word_set(r, REFERENCE_RECORD_OP, 130);
    object_word_set(r, REFERENCE_ENTITY, entity);
    persistent_object* node = new_node();
    node_type_name_set(node, type_name_reference.text);
    object_ref_set(node, NODE_DEFINITION, r);
    reference_record_attach(&node);
    for (const auto& [mode, expected] : {std::pair{1, 150}, std::pair{0, 151}}) {
        found = reference_nodes_find(entity, mode, &count);
        EXPECT_EQ(count, expected) << mode;
        mem_free(found);
    }
    reference_record_detach(&node);
    found = reference_nodes_find(entity, 0, &count);
    EXPECT_EQ(count, 150);
    mem_free(found);
}

class KernelOpByKind : public ReferenceRecords {};

TEST_F(KernelOpByKind, AnswersAreTranslatedByTheKindsTables) {
    const struct {
        std::int32_t table, answer;
        message_code code;
    } cases[] = {
        {160, 10, 671047}, {110, 10, 670948}, {150, 10, 670930}, {110, 0, 0},
        {110, 11, 670928}, {131, 4, 670929},  {132, 1, 670949},  {170, 2, 670961},
        {140, 3, 670933},  {190, 1, 670933},  {180, 5, 670934},  {200, 9, 670935},
        {160, 99, 670931},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kernel_op_answer_code(c.table, c.answer), c.code) << c.table << " " << c.answer;

    // Kind 120 is none of the nine: 670927 and nothing made.
    persistent_object* r = record();
    object_word_set(r, REFERENCE_RECORD_OP, 120);
    kernel_tag body = 0;
    std::int32_t status = -1;
    kernel_op_by_kind(r, &body, &status);
    EXPECT_EQ(status, 670927);
    EXPECT_EQ(body, 0);
}

// A record naming a block's face makes a copy of the block; one naming nothing answers the
// kind's first failure. Kind 130 at the limit with sub-kind 1 runs the mode-1 operation.
TEST_F(KernelOpByKind, OperationsCopyTheBodyTheirEntitiesLieOn) {
    persistent_object* maker = nullptr;
    const std::uint32_t face = owned_face_entity(&maker);
    const auto block = static_cast<kernel_tag>(object_word(maker, MODEL_NODE_RESULT));
    reference_record_contents in;
    in.list_a = {static_cast<std::int32_t>(face)};
    persistent_object* r = record();
    reference_record_fill_110(r, &in);
    kernel_tag body = 0;
    std::int32_t status = -1;
    kernel_op_by_kind(r, &body, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(body, 0);
    EXPECT_NE(body, block);
    EXPECT_EQ(nodes_test::box_of(body), nodes_test::box_of(block));

    persistent_object* empty = record();
    const reference_record_contents nothing;
    reference_record_fill_110(empty, &nothing);
    kernel_op_by_kind(empty, &body, &status);
    EXPECT_EQ(status, 670936);

    const struct {
        std::uint32_t mode;
        double value;
        message_code status;  // no entity: answer 1 of the mode that ran
    } cases[] = {
        {2, op130_limit, 670944}, {2, op130_limit * 2, 670949}, {1, op130_limit * 2, 670949}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        persistent_object* kind_130 = record();
        object_word_set(kind_130, REFERENCE_RECORD_OP, 130);
        object_word_set(kind_130, REFERENCE_MODE, c.mode);
        object_word_set(kind_130, REFERENCE_SUB_MODE, 1);
        persistent_object* value = object_create(param_value_class());
        object_double_set(value, NUMBERED_VALUE, c.value);
        object_ref_set(kind_130, 6, value);
        kernel_op_by_kind(kind_130, &body, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(paged_file_exists(KERNEL_OP_130_UNIT), 0);
    }
}

// An operation that runs out of memory is reported with 903, which unwinds. Its scratch unit
// stayed open and kind 110's entity arrays leaked on that path; found by following the path of
// answer -1 through both kinds. Both are released before the report now: no unit is left and
// the heap holds no more than before (the sanitiser's leak check sees the rest).
TEST_F(KernelOpByKind, RunningOutOfMemoryLeavesNoScratchUnitAndNoArrays) {
    const std::vector<std::int32_t> many(5000, 0);
    persistent_object* r110 = record();
    object_word_set(r110, REFERENCE_RECORD_OP, 110);
    object_ref_set(r110, REFERENCE_LIST_A, block_of(std::vector<std::uint32_t>(many.size(), 0)));
    object_ref_set(r110, REFERENCE_LIST_B, block_of(std::vector<std::uint32_t>(many.size(), 0)));
    persistent_object* r130 = record();
    object_word_set(r130, REFERENCE_RECORD_OP, 130);
    object_word_set(r130, REFERENCE_MODE, 1);
    object_ref_set(r130, REFERENCE_LIST_A, block_of(std::vector<std::uint32_t>(many.size(), 0)));
    object_ref_set(r130, REFERENCE_LIST_A_VALUES,
                   block_of(std::vector<std::uint32_t>(many.size(), 0)));
    for (persistent_object* r : {r110, r130}) {
        SCOPED_TRACE(object_word(r, REFERENCE_RECORD_OP));
        std::int32_t size = 0, lists_size = 0;
        mem_list_head* lists = nullptr;
        const pool_record* pool = mem_pool_record_get(0, &size, &lists, &lists_size);
        const std::int64_t before = pool->requested;
        kernel_tag body = 0;
        std::int32_t status = -1;
        EXPECT_FALSE(guard_jump([&] { kernel_op_by_kind(r, &body, &status); }));
        EXPECT_EQ(last_error_code(), 903);
        EXPECT_EQ(paged_file_exists(KERNEL_OP_130_UNIT), 0);
        EXPECT_EQ(pool->requested, before);
    }
}

}  // namespace
