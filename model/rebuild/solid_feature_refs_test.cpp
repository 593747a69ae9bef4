// The references of solid features on the real store and kernel: the reference array written
// with the links' dependents lists, the relations of the faces standing in the engine's two edge
// slots (swapped for a feature on one reference), and the taper links among a feature's children.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_feature_refs.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/evaluator_inputs.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

class SolidFeatureReferences : public nodes_test::CurrentContainer {
protected:
    persistent_object* feature(std::int32_t sub_kind) {
        return rebuild_test::solid_feature_of(node(1, type_name_t7.text), sub_kind);
    }
    // The one-ended link of (node, slot, 0), made when missing.
    static persistent_object* link_of(persistent_object* owner, std::int32_t slot) {
        persistent_object* link = nullptr;
        (void)link_lookup_or_create(owner, slot, 0, &link);
        return link;
    }
    static std::vector<std::uint32_t> array_of(persistent_object* node) {
        const persistent_object* block =
            object_ref(object_ref(node, NODE_DEFINITION), SOLID_REFERENCES);
        if (block == nullptr) return {};
        return {value_block_elements(block),
                value_block_elements(block) + value_block_count(block)};
    }
    static bool depends_on(persistent_object* node, persistent_object* link) {
        const std::vector<std::uint32_t> dependents =
            object_list_payloads(object_word(link, LINK_ONE_SLOT_USERS));
        return std::find(dependents.begin(), dependents.end(), object_id(node)) != dependents.end();
    }
};

// Storing references resizes the array to the count, writes the handle of each link given (a
// null one keeps its entry) and lists the feature among that link's dependents; the stored links
// are read back in order. Features that are not made on references keep no references.
TEST_F(SolidFeatureReferences, StoredReferencesAreReadBackAndListTheFeature) {
    persistent_object* other = node(2);
    persistent_object* first = link_of(other, 3);
    persistent_object* second = link_of(other, 4);
    persistent_object* third = link_of(other, 5);
    const auto handle = [](persistent_object* object) {
        return model_object_handle_checked(object);
    };
    persistent_object* made = feature(106);
    const struct {
        const char* what;
        std::vector<persistent_object*> objects;
        std::vector<std::uint32_t> array;
        std::vector<persistent_object*> read;
    } steps[] = {
        {"two links", {first, second}, {handle(first), handle(second)}, {first, second}},
        {"a null first keeps its entry",
         {nullptr, third},
         {handle(first), handle(third)},
         {first, third}},
        {"one link", {second}, {handle(second)}, {second}},
    };
    for (const auto& step : steps) {
        solid_feature_references_set(made, static_cast<std::int32_t>(step.objects.size()),
                                     step.objects.data());
        EXPECT_EQ(array_of(made), step.array) << step.what;
        std::int32_t count = -1;
        persistent_object* pair[2] = {};
        solid_feature_reference_nodes(made, &count, pair);
        ASSERT_EQ(count, static_cast<std::int32_t>(step.read.size())) << step.what;
        for (std::size_t k = 0; k < step.read.size(); ++k) EXPECT_EQ(pair[k], step.read[k]);
    }
    EXPECT_TRUE(depends_on(made, first));
    EXPECT_TRUE(depends_on(made, second));
    EXPECT_TRUE(depends_on(made, third));

    for (const std::int32_t sub_kind : {101, 108, 300, 400}) {
        persistent_object* plain = feature(sub_kind);
        persistent_object* objects[1] = {first};
        solid_feature_references_set(plain, 1, objects);
        EXPECT_TRUE(array_of(plain).empty()) << sub_kind;
        EXPECT_FALSE(depends_on(plain, first)) << sub_kind;
        // An array written by other means is not read as references either.
        persistent_object* block = value_block_create(int_block_class, 1);
        value_block_elements(block)[0] = handle(first);
        object_ref_set(object_ref(plain, NODE_DEFINITION), SOLID_REFERENCES, block);
        std::int32_t count = -1;
        persistent_object* pair[2] = {};
        solid_feature_reference_nodes(plain, &count, pair);
        EXPECT_EQ(count, 0) << sub_kind;
    }
}

// The faces standing in the two edge slots are the caps the feature coded (1 and 2, or the codes
// a run stored); their relations come in slot order, swapped for a feature on exactly one
// reference link. Other sub-kinds relate nothing.
TEST_F(SolidFeatureReferences, EdgeSlotRelationsComeInSlotOrderAndSwapForOneReference) {
    const struct {
        const char* what;
        std::int32_t sub_kind;
        std::int32_t references;
        std::int32_t start_code;  // 0: none stored
        std::int32_t count;
        bool swapped;
    } cases[] = {
        {"no reference link", 106, 0, 0, 2, false},   {"one reference link", 105, 1, 0, 2, true},
        {"two reference links", 106, 2, 0, 2, false}, {"a stored start code", 203, 0, 7, 2, false},
        {"a plain sweep", 101, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        persistent_object* made = feature(c.sub_kind);
        persistent_object* definition = object_ref(made, NODE_DEFINITION);
        if (c.start_code != 0) solid_codes_set(definition, SOLID_CODES_START, {c.start_code});
        kernel_tag block = 0;
        const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
        const std::int32_t start_slot = c.start_code != 0 ? c.start_code : 1;
        // The caps and one side face, each linked to the feature.
        node_link_attribute_set(faces[0], made, start_slot, 0);
        node_link_attribute_set(faces[1], made, 2, 0);
        node_link_attribute_set(faces[2], made, 10000, 0);
        persistent_object* start_link = link_of(made, start_slot);
        persistent_object* end_link = link_of(made, 2);
        std::vector<persistent_object*> references;
        persistent_object* other = node(2);
        for (std::int32_t k = 0; k < c.references; ++k) references.push_back(link_of(other, 3 + k));
        persistent_object* block_of_handles =
            value_block_create(int_block_class, static_cast<std::int32_t>(references.size()));
        for (std::size_t k = 0; k < references.size(); ++k)
            value_block_elements(block_of_handles)[k] = model_object_handle_checked(references[k]);
        object_ref_set(definition, SOLID_REFERENCES, block_of_handles);

        solid_reference_record record;
        record.node = made;
        record.identity = block;
        solid_feature_reference_links(&record);
        EXPECT_EQ(record.count, c.count) << c.what;
        if (c.count == 0) {
            EXPECT_EQ(record.relation[0], nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(record.item[0], faces[0]) << c.what;
        EXPECT_EQ(record.item[1], faces[1]) << c.what;
        EXPECT_EQ(record.relation[0], c.swapped ? end_link : start_link) << c.what;
        EXPECT_EQ(record.relation[1], c.swapped ? start_link : end_link) << c.what;
    }
}

// The taper links are the children in the two edge slots (the last of each), with their faces;
// a node without children has none.
TEST_F(SolidFeatureReferences, TheTaperLinksAreTheChildrenInTheEdgeSlots) {
    persistent_object* made = feature(101);
    std::int32_t count = -1;
    persistent_object* links[2] = {};
    kernel_tag entities[2] = {-1, -1};
    solid_feature_angle_links(made, &count, links, entities);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(entities[0], 0);

    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* side = link_of(made, 5);
    persistent_object* start = link_of(made, 1);
    persistent_object* end = link_of(made, 2);
    node_reference_set(start, faces[0]);
    node_reference_set(end, faces[1]);
    node_reference_set(side, faces[2]);
    ASSERT_NE(object_word(made, MODEL_NODE_CHILDREN), 0u) << "the links are the node's children";
    solid_feature_angle_links(made, &count, links, entities);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(links[0], start);
    EXPECT_EQ(links[1], end);
    EXPECT_EQ(entities[0], faces[0]);
    EXPECT_EQ(entities[1], faces[1]);
}

// A feature up to a face of an earlier node's block (its reference link of slot 3 names the
// face), whose own body is a block with its caps in the two edge slots, as the relinking sees it.
class SolidReferenceRelink : public SolidFeatureReferences {
protected:
    void SetUp() override {
        SolidFeatureReferences::SetUp();
        earlier = node(2);
        earlier_faces = nodes_test::block_faces(&earlier_body);
        object_word_set(earlier, MODEL_NODE_RESULT, static_cast<std::uint32_t>(earlier_body));
        reference = link_of(earlier, 3);
        node_link_attribute_set(earlier_faces[4], earlier, 3, 0);
        node_reference_set(reference, earlier_faces[4]);
        made = feature(105);
        solid_feature_references_set(made, 1, &reference);
        own_faces = nodes_test::block_faces(&own_body);
        node_link_attribute_set(own_faces[0], made, 1, 0);
        node_link_attribute_set(own_faces[1], made, 2, 0);
    }
    static std::vector<std::int32_t> tags_of(std::int32_t list) {
        return solid_op_list_words(list);
    }
    persistent_object* earlier = nullptr;
    kernel_tag earlier_body = 0;
    std::vector<kernel_tag> earlier_faces;
    persistent_object* reference = nullptr;
    persistent_object* made = nullptr;
    kernel_tag own_body = 0;
    std::vector<kernel_tag> own_faces;
};

// By the identity of its end node, the link's target there (the face it names) is collected into
// both lists out; the item of the relation used (the first with the one-sided flag, the second
// without) joins the tag list. An end node without identity gives the link no target: 670269.
TEST_F(SolidReferenceRelink, EachLinkIsRelatedToItsTargetsInItsEndNodesIdentity) {
    node_identity_tag_create(earlier, earlier_body, 7);
    std::int32_t count = 0;
    std::int32_t* identities = nullptr;
    node_identity_array(earlier, &count, &identities);
    ASSERT_EQ(count, 1);
    const std::int32_t earlier_identity = identities[0];
    mem_free(identities);
    for (const std::int32_t one_sided : {1, 0}) {
        SCOPED_TRACE(one_sided);
        std::int32_t identity = own_body, tags = 0, all = 0, first = 0;
        message_code status = -1;
        solid_reference_relink(made, nullptr, nullptr, 0, 0, one_sided, &identity, &tags, &all,
                               &first, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(tags_of(tags),
                  (std::vector<std::int32_t>{one_sided != 0 ? own_faces[0] : own_faces[1]}));
        EXPECT_EQ(earlier_identity, earlier_body);
        EXPECT_EQ(tags_of(all), (std::vector<std::int32_t>{earlier_faces[4]}));
        EXPECT_EQ(tags_of(first), (std::vector<std::int32_t>{earlier_faces[4]}));
        for (std::int32_t* list : {&tags, &all, &first}) solid_op_tag_delete(list);
    }

    persistent_object* bare = node(4);
    persistent_object* unbound = link_of(bare, 3);
    solid_feature_references_set(made, 1, &unbound);
    std::int32_t identity = own_body, tags = 0, all = 0, first = 0;
    message_code status = -1;
    solid_reference_relink(made, nullptr, nullptr, 0, 0, 1, &identity, &tags, &all, &first,
                           &status);
    EXPECT_EQ(status, FEATURE_AXIS_NONE);
    for (std::int32_t* list : {&tags, &all, &first}) solid_op_tag_delete(list);
}

// By tag, a link is related to the next item of the tag list: where that cannot be done (the
// feature's definition names no owner of link lists) a single link gives 1070053, and the first of
// two links falls back on numbering the identity's items instead (status 0).
TEST_F(SolidReferenceRelink, ALinkThatCannotBeRelatedToItsTagIsReported) {
    const struct {
        const char* what;
        std::int32_t links;
        message_code status;
    } cases[] = {{"one link", 1, SOLID_OP_LINK_NOT_RELATED}, {"two links", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* second = link_of(earlier, 4);
        persistent_object* pair[2] = {reference, second};
        persistent_object* two = feature(106);
        persistent_object* target = c.links == 1 ? made : two;
        if (c.links == 2) {
            solid_feature_references_set(two, 2, pair);
            node_link_attribute_drop(own_faces[0]);
            node_link_attribute_drop(own_faces[1]);
            node_link_attribute_set(own_faces[0], two, 1, 0);
            node_link_attribute_set(own_faces[1], two, 2, 0);
        }
        std::int32_t identity = own_body, tags = 0, all = 0, first = 0;
        message_code status = -1;
        solid_reference_relink(target, nullptr, nullptr, 0, 1, 1, &identity, &tags, &all, &first,
                               &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(tags_of(tags).size(), static_cast<std::size_t>(c.links)) << "nothing taken off";
        for (std::int32_t* list : {&tags, &all, &first}) solid_op_tag_delete(list);
    }
}

// A node of the reference type is relinked with the other node only, any other node without it;
// a node that is no solid feature (or one without reference links) is left as it is.
TEST_F(SolidReferenceRelink, TheNodeAndTheOtherNodeMustMatch) {
    persistent_object* referring = node(5, type_name_t9.text);
    std::int32_t identity = 0, tags = 0, all = 0, first = 0;
    message_code status = -1;
    EXPECT_EQ(testsupport::raised([&] {
                  solid_reference_relink(referring, nullptr, nullptr, 0, 0, 1, &identity, &tags,
                                         &all, &first, &status);
              }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(testsupport::raised([&] {
                  solid_reference_relink(made, earlier, nullptr, 0, 0, 1, &identity, &tags, &all,
                                         &first, &status);
              }),
              GENERIC_ERROR_CODE);
    for (persistent_object* untouched : {node(6), feature(101)}) {
        status = -1;
        solid_reference_relink(untouched, nullptr, nullptr, 0, 0, 1, &identity, &tags, &all, &first,
                               &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(tags, 0);
    }
}

}  // namespace
