// The numbering of reference links on the real store and kernel: the faces of a block, each with
// the link record of the node that made it, numbered in the parallel lists of an owner named by
// the target's definition; a link met again keeps its index, a new one takes the last plus 1, and
// a face without a link or a target without lists numbers nothing.
#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/reference_numbers.h"
#include "objdb/class_ops.h"
#include "objdb/object_lists.h"
#include "services/kernel/kernel.h"

namespace {

class ReferenceNumbers : public nodes_test::CurrentContainer {
protected:
    // A node whose definition (of a class with room for the parallel lists) names the owner in
    // REFERENCE_LISTS_OWNER_WORD, and the owner whose definition keeps the lists.
    void SetUp() override {
        nodes_test::CurrentContainer::SetUp();
        static const class_id lists_class =
            class_define("reference_lists_probe", definition_root_class(), 12);
        target = node(1);
        owner = node(2);
        object_word_set(target, NODE_DEFINITION, object_id(object_create(lists_class)));
        object_word_set(owner, NODE_DEFINITION, object_id(object_create(lists_class)));
        object_word_set(object_ref(target, NODE_DEFINITION), REFERENCE_LISTS_OWNER_WORD,
                        object_id(owner));
    }
    persistent_object* lists() { return object_ref(owner, NODE_DEFINITION); }
    std::vector<std::uint32_t> indices() {
        return object_list_payloads(object_word(lists(), PARALLEL_INDICES_WORD));
    }
    std::vector<std::uint32_t> links() {
        return object_list_payloads(object_word(lists(), PARALLEL_LINKS_WORD));
    }
    persistent_object* target = nullptr;
    persistent_object* owner = nullptr;
};

// Three faces linked by a feature in slots 3, 4 and 3 again: the two links of slots 3 and 4 are
// numbered 1 and 2 (the third face's link is the first one, kept at 1), and every face takes the
// target and its link's index as its link record. A face without a link record is passed over.
TEST_F(ReferenceNumbers, EachLinkIsNumberedOnceInTheOwnersLists) {
    persistent_object* feature = node(3);
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    node_link_attribute_set(faces[0], feature, 3, 0);
    node_link_attribute_set(faces[1], feature, 4, 0);
    node_link_attribute_set(faces[2], feature, 3, 0);
    persistent_object* first = nullptr;
    persistent_object* second = nullptr;
    node_owner_get(faces[0], &first);
    node_owner_get(faces[1], &second);

    reference_links_number(target, block);
    EXPECT_EQ(links(), (std::vector<std::uint32_t>{object_id(first), object_id(second)}));
    EXPECT_EQ(indices(), (std::vector<std::uint32_t>{1, 2}));
    const struct {
        kernel_tag face;
        std::int32_t index;  // 0: no link record
    } wanted[] = {{faces[0], 1}, {faces[1], 2}, {faces[2], 1}, {faces[3], 0}};
    for (const auto& w : wanted) {
        std::int32_t record[3] = {};
        node_link_first_get(w.face, record);
        EXPECT_EQ(record[0],
                  w.index == 0 ? 0 : static_cast<std::int32_t>(object_to_handle(target)));
        EXPECT_EQ(record[1], w.index);
    }
    persistent_object* element_a = nullptr;
    persistent_object* element_b = nullptr;
    parallel_lists_find(second, owner, &element_a, &element_b);
    ASSERT_NE(element_b, nullptr);
    EXPECT_EQ(object_word(element_b, LIST_ELEMENT_PAYLOAD), 2u);
    parallel_lists_find(feature, owner, &element_a, &element_b);
    EXPECT_EQ(element_a, nullptr) << "no link of that object";
    EXPECT_EQ(element_b, nullptr);
}

// A new link after the indices 1, 2 and 5 takes 6; one already listed keeps its index.
TEST_F(ReferenceNumbers, ANewLinkTakesTheLastIndexPlusOne) {
    persistent_object* feature = node(3);
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    std::vector<persistent_object*> listed;
    for (const std::int32_t slot : {5, 6, 7, 8}) {
        persistent_object* link = nullptr;
        (void)link_lookup_or_create(feature, slot, 0, &link);
        listed.push_back(link);
    }
    std::uint32_t* cells = object_words(lists());
    for (std::size_t k = 0; k < 3; ++k) {
        object_list_append(listed[k], &cells[PARALLEL_LINKS_WORD]);
        int_list_append(std::vector<std::int32_t>{1, 2, 5}[k], &cells[PARALLEL_INDICES_WORD]);
    }
    reference_lists_select(target);
    node_link_attribute_set(faces[0], feature, 8, 0);
    EXPECT_EQ(reference_link_number(faces[0]), 0);
    node_link_attribute_set(faces[1], feature, 6, 0);
    EXPECT_EQ(reference_link_number(faces[1]), 0);
    EXPECT_EQ(indices(), (std::vector<std::uint32_t>{1, 2, 5, 6}));
    std::int32_t record[3] = {};
    node_link_first_get(faces[0], record);
    EXPECT_EQ(record[1], 6);
    node_link_first_get(faces[1], record);
    EXPECT_EQ(record[1], 2);

    // A face without a link record, and a target whose definition names no owner, number nothing.
    EXPECT_EQ(reference_link_number(faces[2]), 1);
    reference_lists_select(feature);
    node_link_attribute_set(faces[3], feature, 5, 0);
    EXPECT_EQ(reference_link_number(faces[3]), 1);
    EXPECT_EQ(indices().size(), 4u);
}

}  // namespace
