// Link services on the real store, entity database and kernel: an entity's links listed under a
// guard with its container current meanwhile, the link object of a kernel tag, the links written
// to the scratch unit, the two-ended links between two nodes, the handle carrying a key, and the
// links of a saved model found again through the registry after its restore and gone from it
// when the model is deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "archive/restore.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// The payloads of an object list.
std::vector<persistent_object*> listed(std::uint32_t list) {
    std::vector<persistent_object*> out;
    for (std::int32_t at = 0; persistent_object* p = object_list_at(object_at(list), at); ++at)
        out.push_back(p);
    return out;
}

class LinkServices : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        faces = nodes_test::block_faces(&block);
        ASSERT_EQ(faces.size(), 6u);
    }
    kernel_tag block = 0;
    std::vector<kernel_tag> faces;
};

TEST_F(LinkServices, AnEntitysLinksAreListedWithItsContainerCurrentAndNoLinkIsAStatus) {
    const entity_tag entity = entitydb_test::make(container_, CLASS_COMPOUND.value);
    const entitydb_test::Model elsewhere = entitydb_test::model("link services elsewhere");
    persistent_object* node = new_node();
    node_link_attribute_set(faces[0], node, 3, 0);

    struct Case {
        const char* what;
        kernel_tag face;
        message_code status;
        std::size_t links;
    };
    const Case cases[] = {
        {"a face a node named", faces[0], 0, 1},
        {"a face no node named", faces[1], ENTITY_WITHOUT_LINKS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_current_container_raw(elsewhere.id);
        std::uint32_t list = 0;
        message_code status = -1;
        entity_links_guarded(entity, c.face, &list, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(listed(list).size(), c.links);
        EXPECT_EQ(current_container(), elsewhere.id) << "the caller's container is put back";
        object_list_delete_all(&list);
    }
    // The listing made the link the face's record names.
    persistent_object* made = nullptr;
    relation_lookup(node, 3, 0, &made);
    ASSERT_NE(made, nullptr);

    // The link object of a kernel tag: the first link's handle; none gives the status and 0.
    std::uint32_t indexed = entity;
    kernel_tag_index_insert(&faces[0], &indexed);
    const entity_tag bare = entitydb_test::make(container_, CLASS_COMPOUND.value);
    indexed = bare;
    kernel_tag_index_insert(&faces[1], &indexed);
    (void)model_file_record_create(container_.id);
    model_file_flags_set(container_.id, MODEL_MASK_A);
    std::uint32_t out = 7;
    message_code status = -1;
    link_object_make({faces[0], &out, &status});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, object_to_handle(made));
    link_object_make({faces[1], &out, &status});
    EXPECT_EQ(status, ENTITY_WITHOUT_LINKS);
    EXPECT_EQ(out, 0u);
    // A model whose records are not restored (and whose file cannot give them) is refused with
    // the archive's code before any link is looked at.
    model_file_flags_set(container_.id, 0);
    const message_code refused = raised([&] { link_object_make({faces[0], &out, &status}); });
    EXPECT_NE(refused, 0);
    EXPECT_NE(refused, ENTITY_WITHOUT_LINKS);

    // The links written to the scratch unit: each handle, then 0; nothing for an entity without.
    entity_links_stream_write({entity, faces[0], &status});
    ASSERT_EQ(status, 0);
    std::int32_t unit = 0;
    paged_file_open_existing(LINK_STREAM_UNIT, &unit);
    std::int32_t words[2] = {-1, -1};
    const std::int32_t two = 2;
    paged_file_read_words(&unit, &two, words);
    EXPECT_EQ(words[0], static_cast<std::int32_t>(object_to_handle(made)));
    EXPECT_EQ(words[1], 0);
    paged_file_close(&unit);
    entity_links_stream_write({entity, faces[1], &status});
    EXPECT_EQ(status, ENTITY_WITHOUT_LINKS);
}

TEST_F(LinkServices, TwoEndedLinksBetweenNodesAndTheHandleThatCarriesAKey) {
    persistent_object* a = new_node();
    persistent_object* b = new_node();
    persistent_object* c = new_node();
    persistent_object *ab = nullptr, *ca = nullptr, *aa = nullptr;
    edge_link_create(a, b, 1, 2, 0, &ab);
    edge_link_create(c, a, 3, 1, 0, &ca);
    edge_link_create(a, a, 1, 4, 0, &aa);

    struct Case {
        const char* what;
        bool skip;
        persistent_object* node;
        persistent_object* other;
        std::vector<persistent_object*> links;
    };
    const Case cases[] = {
        {"a to b", false, a, b, {ab}},
        {"b to a: either end", false, b, a, {ab}},
        {"a to c, a its second end", false, a, c, {ca}},
        {"a to itself", false, a, a, {aa}},
        {"every link at a", false, a, nullptr, {ab, ca, aa}},
        {"every link at a but to itself", true, a, nullptr, {ab, ca}},
        {"b to c: none", false, b, c, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::uint32_t list = 0;
        node_two_ended_links_between(k.skip, k.node, k.other, &list);
        std::vector<persistent_object*> got = listed(list);
        std::vector<persistent_object*> want = k.links;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        object_list_delete_all(&list);
    }

    node_link_attribute_set(faces[2], a, 5, 0);
    node_link_attribute_set(faces[3], b, 9, 0);
    const std::uint32_t handles[] = {static_cast<std::uint32_t>(faces[1]),
                                     static_cast<std::uint32_t>(faces[2]),
                                     static_cast<std::uint32_t>(faces[3])};
    for (const auto& [key, want] :
         {std::pair{9, handles[2]}, std::pair{5, handles[1]}, std::pair{4, 0u}}) {
        std::uint32_t out = 1;
        handles_find_link_key(handles, 3, key, &out);
        EXPECT_EQ(out, want) << key;
    }
}

// A run of links of one key whose references are out of geometric order gets them back sorted;
// an unbound link in the run stays unbound, and a run of one keeps its reference. Two-ended links
// alike, by their two-ended key.
TEST_F(LinkServices, FamiliesOfAListGetTheirReferencesBackInGeometricOrder) {
    persistent_object* node = new_node();
    persistent_object* family[4] = {};
    for (std::int32_t index = 0; index < 4; ++index)
        link_create_unique(node, 7, index, &family[index]);
    persistent_object* single = nullptr;
    link_create_unique(node, 9, 0, &single);
    std::vector<kernel_tag> sorted = {faces[3], faces[0], faces[4]};
    link_candidates_sort(node, 7, 0, sorted.data(), 3);
    node_reference_set(family[0], sorted[2]);
    node_reference_set(family[1], sorted[1]);
    node_reference_set(family[3], sorted[0]);
    node_reference_set(single, faces[5]);
    std::uint32_t list = 0;
    for (persistent_object* link : {family[0], family[1], family[2], family[3], single})
        object_list_append(link, &list);
    link_families_resort_one(&list);
    EXPECT_EQ(node_reference_get(family[0]), sorted[0]);
    EXPECT_EQ(node_reference_get(family[1]), sorted[1]);
    EXPECT_EQ(node_reference_get(family[2]), 0);
    EXPECT_EQ(node_reference_get(family[3]), sorted[2]);
    EXPECT_EQ(node_reference_get(single), faces[5]);
    EXPECT_EQ(node_owner_lookup(sorted[0]), family[0]);
    object_list_delete_all(&list);

    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    ASSERT_EQ(kernel_entity_items_a(block, &count, &array), 0);
    std::vector<kernel_tag> edges = {array[0], array[5], array[9]};
    mem_free(array);
    persistent_object* other = new_node();
    persistent_object* edge_links[3] = {};
    for (std::int32_t index = 0; index < 3; ++index)
        edge_link_create(node, other, 1, 2, index, &edge_links[index]);
    std::vector<kernel_tag> edges_sorted = edges;
    link_candidates_sort(node, 1, 0, edges_sorted.data(), 3);
    for (std::int32_t k = 0; k < 3; ++k) node_reference2_set(edge_links[k], edges_sorted[2 - k]);
    for (persistent_object* link : edge_links) object_list_append(link, &list);
    link_families_resort_two(&list);
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(node_reference2_get(edge_links[k]), edges_sorted[k]) << k;
    object_list_delete_all(&list);
}

class LinkRegistration : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        startup_object_services();
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    testsupport::TempDir dir{"link_registration."};
};

// A saved model with a one-ended and a two-ended link, each naming a kernel entity: after the
// restore both are found through the registry by their keys and entities; deleting the restored
// model takes them out again and leaves the source's links where they were.
TEST_F(LinkRegistration, ARestoredModelsLinksAreFoundAgainThroughTheRegistry) {
    const entitydb_test::Model made = entitydb_test::model(dir.file("links.mdl").c_str());
    set_current_container_raw(made.id);
    entitydb_test::make(made, 5);
    (void)model_file_record_create(made.id);
    const std::uint32_t record_handle = model_record_create(made.id, nullptr);
    model_record_link(record_handle);
    persistent_object* model = model_record_of_handle(record_handle);
    session_current_model_set(model);
    persistent_object* nodes[2] = {};
    for (std::int32_t k = 0; k < 2; ++k) {
        node_create_in_model(model, &nodes[k]);
        object_word_set(nodes[k], NODE_ORDER_KEY, static_cast<std::uint32_t>(k + 1));
    }
    object_word_set(model, MODEL_RECORD_NEXT_KEY, 3);
    persistent_object *face_link = nullptr, *edge_link = nullptr;
    link_create_unique(nodes[1], 7, 0, &face_link);
    edge_link_create(nodes[0], nodes[1], 2, 7, 0, &edge_link);
    // Entity numbers the kernel of this run does not use: the words come back as stored.
    constexpr kernel_tag FACE = 900001, EDGE = 900002;
    object_word_set(face_link, LINK_ONE_REFERENCE, FACE);
    object_word_set(edge_link, LINK_TWO_REFERENCE, EDGE);

    const std::int32_t ones = objset_count(link_set_a()), twos = objset_count(link_set_b());
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(made.id, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);
    const std::uint32_t copy_handle =
        object_word(model_file_record_of(restored), MODEL_FILE_MODEL_RECORD);
    persistent_object* copy = store_handle_object(copy_handle);
    ASSERT_NE(copy, nullptr);
    persistent_object* first = object_at(object_word(copy, MODEL_RECORD_FIRST_NODE));
    ASSERT_NE(first, nullptr);
    persistent_object* second = object_at(object_word(first, MODEL_NODE_NEXT));
    ASSERT_NE(second, nullptr);

    persistent_object* face_copy = link_set_a_lookup(second, 7, 0);
    persistent_object* edge_copy = link_set_b_lookup(first, second, 2, 7, 0);
    ASSERT_NE(face_copy, nullptr);
    ASSERT_NE(edge_copy, nullptr);
    EXPECT_NE(face_copy, face_link);
    EXPECT_NE(edge_copy, edge_link);
    EXPECT_EQ(object_owner(face_copy), copy);
    EXPECT_EQ(node_owner_lookup(FACE), face_copy);
    EXPECT_EQ(node_owner_lookup(EDGE), edge_copy);

    EXPECT_EQ(objset_count(link_set_a()), ones + 1);
    EXPECT_EQ(objset_count(link_set_b()), twos + 1);

    model_record_delete(copy);
    EXPECT_EQ(objset_count(link_set_a()), ones);
    EXPECT_EQ(objset_count(link_set_b()), twos);
    EXPECT_EQ(node_owner_lookup(FACE), nullptr);
    EXPECT_EQ(node_owner_lookup(EDGE), nullptr);
    EXPECT_EQ(link_set_a_lookup(nodes[1], 7, 0), face_link);
    EXPECT_EQ(link_set_b_lookup(nodes[0], nodes[1], 2, 7, 0), edge_link);
}

}  // namespace

namespace {

// Whether a one-ended link leads anywhere: through parameter nodes, or through the users of its
// relation records; and the model layer's current node.
class LinkTargets : public nodes_test::CurrentModel {
protected:
    static void in(persistent_object* object, persistent_object* holder, std::int32_t word) {
        object_list_append(object, &object_words(holder)[word]);
    }
    persistent_object* one_ended() {
        persistent_object* made = nullptr;
        link_create_unique(new_node(), 1, 0, &made);
        return made;
    }
};

TEST_F(LinkTargets, ALinkHasATargetThroughParametersOrTheUsersOfItsRelationRecords) {
    struct Case {
        const char* what;
        bool parameter, record, user;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"nothing", false, false, false, 0},
        {"a parameter node", true, false, false, 1},
        {"a relation record nobody uses", false, true, false, 0},
        {"a relation record with a user", false, true, true, 1},
    };
    for (const Case& c : cases) {
        persistent_object* link = one_ended();
        if (c.parameter) in(new_node(), link, LINK_ONE_PARAMETERS);
        if (c.record) {
            persistent_object* record = model_item_create(relation_record_class());
            in(record, link, LINK_RELATIONS);
            if (c.user) in(new_node(), record, RELATION_RECORD_USERS);
        }
        EXPECT_EQ(link_one_ended_has_target(link), c.expected) << c.what;
    }
    persistent_object* two = nullptr;
    edge_link_create(new_node(), new_node(), 1, 2, 0, &two);
    in(new_node(), two, LINK_TWO_PARAMETERS);
    EXPECT_EQ(link_one_ended_has_target(two), 0) << "a two-ended link is no one-ended link";
}

TEST_F(LinkTargets, TheCurrentNodeIsSetByHandle) {
    persistent_object* node = new_node();
    object_word_set(node, 2, 4711);
    current_node_set(object_to_handle(node));
    EXPECT_EQ(current_node_word2_get(), 4711u);
    current_node_set(0);
    EXPECT_EQ(current_node_word2_get(), 0u);
}

}  // namespace
