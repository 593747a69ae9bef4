// Geometry records of links on a block made by the kernel: kernel copies filled once and again
// after an invalidation, keys that cannot be taken twice, plane descriptions facing into the
// block, the links of a face's edges, the codes a fill answers, and a move of the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Builds a block with one corner at the origin and sides 1, 2 and 3, and marks each of its faces
// as a numbered slot of one node. The tests then reach a face's geometry only through the link
// that node has for the slot.
class LinkGeometry : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        ASSERT_EQ(kernel_entity_items_b(block, &count, &array), 0);
        // The tags are copied into the vector, so the kernel's array can be freed at once.
        faces.assign(array, array + count);
        mem_free(array);
        node = new_node();
        object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
        // Slots count from 1 while the vector counts from 0: faces[0] gets slot 1 and faces[5]
        // slot 6. The tests lean on this pairing when they set face_link(1) against faces[0].
        for (std::size_t k = 0; k < faces.size(); ++k)
            node_link_attribute_set(faces[k], node, static_cast<std::int32_t>(k + 1), 0);
    }
    // Accepts a slot that no face carries as well; the missing-target test asks for slot 99.
    persistent_object* face_link(std::int32_t slot) {
        persistent_object* made = nullptr;
        return link_lookup_or_create(node, slot, 0, &made);
    }
    // A query that fails counts as not live, so both the return code and the flag have to agree
    // before a tag passes.
    static bool live(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
    }
    static std::vector<kernel_tag> edges_of(kernel_tag face) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        // EXPECT is needed here because an ASSERT macro returns without a value and cannot stand
        // in a function that returns a vector.
        EXPECT_EQ(kernel_entity_items_c(face, &count, &array), 0);
        std::vector<kernel_tag> edges(array, array + count);
        mem_free(array);
        return edges;
    }
    kernel_tag block = 0;
    std::vector<kernel_tag> faces;
    persistent_object* node = nullptr;
};

TEST_F(LinkGeometry, ACopyIsMadeOnceAndAgainAfterAnInvalidation) {
    persistent_object* link = face_link(1);
    // Adding the record comes first; the two gets after it must answer the same tag, which shows
    // that the second one reads what is already there.
    ASSERT_EQ(link_geometry_record_add(LINK_RECORD_COPY, link, 5), 0);
    kernel_tag copy = 0, again = 0;
    ASSERT_EQ(link_geometry_copy_get(link, 5, &copy), 0);
    ASSERT_NE(copy, 0);
    ASSERT_EQ(link_geometry_copy_get(link, 5, &again), 0);
    EXPECT_EQ(again, copy) << "a filled record is not filled again";

    // Invalidation leaves the record under key 5, so the next get needs no second add. It must
    // answer a different tag, and the earlier copy must no longer be valid in the kernel.
    link_geometry_records_invalidate(link);
    ASSERT_EQ(link_geometry_copy_get(link, 5, &again), 0);
    EXPECT_NE(again, copy) << "filled anew";
    EXPECT_FALSE(live(copy)) << "the old copy went";
    EXPECT_TRUE(live(again));

    kernel_tag face = 0;
    ASSERT_EQ(link_geometry_entity_of_kind(link, 5, &face), 0);
    kernel_tag body = 0;
    // Asking the face for its body tells whether it belongs to the current copy. A face taken from
    // the original block would answer another tag here.
    ASSERT_EQ(kernel_entity_ref_b(face, &body), 0);
    EXPECT_EQ(body, again) << "a face of the copy";

    link_geometry_record_remove(link, 5);
    EXPECT_EQ(link_geometry_record_find(link, 5), nullptr);
    EXPECT_FALSE(live(again)) << "removing the record deletes its copy";
}

// A regenerated node's one-ended links have their records filled anew on their next use; the
// records of another node's links stay filled.
TEST_F(LinkGeometry, ARegeneratedNodesLinksAreFilledAnew) {
    persistent_object* link = face_link(1);
    persistent_object* other_node = nullptr;
    node_create_in_model(model, &other_node);
    // The second link repeats the first one's end node, index and slot words and differs in the
    // child list that holds it. The test thus shows that membership in a node's children decides
    // which records are dropped, not the end node a link names.
    persistent_object* other = model_item_create(link_one_ended_class());
    object_word_set(other, LINK_END_NODE, object_word(link, LINK_END_NODE));
    object_word_set(other, LINK_INDEX, object_word(link, LINK_INDEX));
    object_word_set(other, LINK_ONE_SLOT, object_word(link, LINK_ONE_SLOT));
    object_list_append(other, &object_words(other_node)[MODEL_NODE_CHILDREN]);
    // The first link has to be among the node's children already, or the comparison at the end
    // would prove nothing about it.
    ASSERT_NE(object_list_index_of(link, object_ref(node, MODEL_NODE_CHILDREN)), -1);
    kernel_tag copies[2] = {}, again[2] = {};
    persistent_object* links[2] = {link, other};
    for (std::int32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(link_geometry_record_add(LINK_RECORD_COPY, links[k], 5), 0);
        ASSERT_EQ(link_geometry_copy_get(links[k], 5, &copies[k]), 0);
    }
    // Only the first node is passed, although both links name it as their end.
    regenerated_caches_invalidate(node);
    for (std::int32_t k = 0; k < 2; ++k)
        ASSERT_EQ(link_geometry_copy_get(links[k], 5, &again[k]), 0);
    EXPECT_NE(again[0], copies[0]) << "the regenerated node's link is filled anew";
    EXPECT_EQ(again[1], copies[1]) << "another node's link keeps its record";
}

TEST_F(LinkGeometry, RekeyingOntoAKeyInUseChangesNothing) {
    persistent_object* link = face_link(1);
    // Two records of different kinds share one set of keys on the link, so 5 and 6 are both taken
    // when the rekey is tried.
    ASSERT_EQ(link_geometry_record_add(LINK_RECORD_COPY, link, 5), 0);
    ASSERT_EQ(link_geometry_record_add(LINK_RECORD_ANALYTIC, link, 6), 0);
    persistent_object* five = link_geometry_record_find(link, 5);
    persistent_object* six = link_geometry_record_find(link, 6);
    // The refused rekey must leave both records where they were, which is checked by pointer and
    // not just by presence.
    EXPECT_EQ(raised([&] { link_geometry_record_rekey(link, 5, 6); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(link_geometry_record_find(link, 5), five);
    EXPECT_EQ(link_geometry_record_find(link, 6), six);
    // No record has key 8, and a missing source raises the same code as a target in use.
    EXPECT_EQ(raised([&] { link_geometry_record_rekey(link, 8, 9); }), GENERIC_ERROR_CODE);
    // Key 7 is free, so the same record object moves there and key 5 is left empty.
    link_geometry_record_rekey(link, 5, 7);
    EXPECT_EQ(link_geometry_record_find(link, 7), five);
    EXPECT_EQ(link_geometry_record_find(link, 5), nullptr);
}

TEST_F(LinkGeometry, PlaneDescriptionsFaceIntoTheBlock) {
    // Whichever way a face runs against its plane, the plane's description runs against the
    // link's outward face and is stored turned round: every direction points into the block.
    const double centre[3] = {0.5, 1.0, 1.5};
    for (std::size_t k = 0; k < faces.size(); ++k) {
        persistent_object* link = face_link(static_cast<std::int32_t>(k + 1));
        link_analytic plane{};
        // No record is added beforehand: the getter alone is enough to have the description filled
        // under key 1.
        ASSERT_EQ(link_geometry_analytic_get(link, 1, &plane), 0);
        EXPECT_EQ(plane.kind, KERNEL_PLANE);
        EXPECT_EQ(plane.orientation, 0);
        double box[6] = {};
        std::int32_t error = -1;
        kernel_entry_094(&faces[k], box, &error);
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            // The box holds one corner in its first three values and the opposite one in the last
            // three, so their mean is the middle of the face.
            const double middle = (box[axis] + box[axis + 3]) / 2;
            const double inward = centre[axis] - middle;
            // For the face at x = 0 the middle is (0, 1, 1.5), inward is (0.5, 0, 0) and the
            // expected direction is (1, 0, 0); at x = 1 it is (-1, 0, 0). Zero is handled apart
            // because copysign would turn it into 1.
            EXPECT_NEAR(plane.direction[axis], inward == 0.0 ? 0.0 : std::copysign(1.0, inward),
                        1e-12)
                << "face " << k << ", axis " << axis;
        }
    }
}

TEST_F(LinkGeometry, TheLinksOfAFacesEdgesAreThoseOfItsEnd) {
    persistent_object* link = face_link(1);
    const std::vector<kernel_tag> edges = edges_of(faces[0]);
    for (const kernel_tag edge : edges) {
        persistent_object** made = nullptr;
        std::int32_t count = 0;
        // Each edge of the first face must have exactly one two-ended link before the parts are
        // asked for. The edges of other faces that do not touch this one are left without, which
        // the second half of the test uses.
        entity_two_ended_links_get(edge, true, false, &made, &count);
        ASSERT_EQ(count, 1);
        // Only the returned array is freed here; the links stay in the model.
        mem_free(made);
    }
    persistent_object** parts = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(link_geometry_parts_get(link, 2, &parts, &count), 0);
    ASSERT_EQ(count, static_cast<std::int32_t>(edges.size()));
    for (std::int32_t k = 0; k < count; ++k) {
        ASSERT_NE(parts[k], nullptr);
        // The first face may stand on either side of an edge's link, so slot 1 is accepted in both
        // places.
        EXPECT_TRUE(object_word(parts[k], LINK_TWO_SLOT_A) == 1 ||
                    object_word(parts[k], LINK_TWO_SLOT_B) == 1);
    }
    mem_free(parts);

    // A face with no edge in common with the first: none of its edges has a link.
    const auto shares = [&](kernel_tag face) {
        for (const kernel_tag edge : edges_of(face))
            if (std::find(edges.begin(), edges.end(), edge) != edges.end()) return true;
        return false;
    };
    // The search starts at the second face, since the first shares its edges with itself. On a
    // block only the parallel face passes.
    const auto opposite = std::find_if(faces.begin() + 1, faces.end(),
                                       [&](kernel_tag face) { return !shares(face); });
    ASSERT_NE(opposite, faces.end());
    // The position in the vector becomes a slot again by adding 1: faces[1] is slot 2.
    persistent_object* other = face_link(static_cast<std::int32_t>(opposite - faces.begin() + 1));
    EXPECT_EQ(link_geometry_record_add(LINK_RECORD_PARTS, other, 2), LINK_PART_WITHOUT_LINKS);
    EXPECT_EQ(raised([&] { (void)link_geometry_parts_get(other, 2, &parts, &count); }),
              LINK_PART_WITHOUT_LINKS)
        << "the record stays unfilled; the getter lets that code unwind";
}

TEST_F(LinkGeometry, FillsAnswerAMissingTargetAndASuppressedEnd) {
    // The faces have slots 1 to 6, so slot 99 leads to no face.
    persistent_object* nowhere = face_link(99);
    kernel_tag copy = 0;
    // The getter returns this code, while adding a record raises the same code below.
    EXPECT_EQ(link_geometry_copy_get(nowhere, 1, &copy), LINK_NO_TARGET);
    EXPECT_EQ(copy, 0);
    EXPECT_EQ(raised([&] { (void)link_geometry_record_add(LINK_RECORD_COPY, nowhere, 2); }),
              LINK_NO_TARGET)
        << "adding a record answers only the kernel's and the parts' codes";

    persistent_object* link = face_link(1);
    object_word_set(node, MODEL_NODE_FLAGS, 1);  // the end node's mark: suppressed
    link_analytic plane{};
    EXPECT_EQ(link_geometry_analytic_get(link, 1, &plane), LINK_END_SUPPRESSED);
    // Once the mark is cleared the same key fills, so the refused attempt leaves nothing behind
    // that blocks it.
    object_word_set(node, MODEL_NODE_FLAGS, 0);
    EXPECT_EQ(link_geometry_analytic_get(link, 1, &plane), 0);
}

TEST_F(LinkGeometry, AMoveTakesPointsAlongAndTurnsDirections) {
    persistent_object* link = face_link(1);
    link_analytic before{}, after{};
    ASSERT_EQ(link_geometry_analytic_get(link, 1, &before), 0);
    // A quarter turn about z and a shift of (10, 0, 0) model units.
    const double turn[16] = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    link_geometry_records_transform(link, turn);
    ASSERT_EQ(link_geometry_analytic_get(link, 1, &after), 0);
    // The shift is given in model units and the description's point is not, hence the factor on
    // the 10.
    const double factor = current_unit_factor();
    // The first row maps x to -y + 10 and the second maps y to x. A direction takes the turn but
    // not the shift: (1, 0, 0) becomes (0, 1, 0).
    EXPECT_NEAR(after.point[0], -before.point[1] + 10 * factor, 1e-9);
    EXPECT_NEAR(after.point[1], before.point[0], 1e-9);
    EXPECT_NEAR(after.direction[0], -before.direction[1], 1e-12);
    EXPECT_NEAR(after.direction[1], before.direction[0], 1e-12);
    EXPECT_NEAR(after.direction[2], before.direction[2], 1e-12);
}

}  // namespace

namespace {

// An entity handle names its model object: a node or model item, none for 0, and an object of
// another class is refused with its class. No object is shared in a batch run.
TEST_F(LinkGeometry, AnEntityHandleNamesItsModelObject) {
    persistent_object* node = new_node();
    const std::uint32_t handle = object_to_handle(node);
    persistent_object* out = nullptr;
    handle_model_object_of_entity(&handle, &out);
    EXPECT_EQ(out, node);
    const std::uint32_t none = 0;
    // The variable still holds the node from the call before, so a null result shows that handle 0
    // clears it.
    handle_model_object_of_entity(&none, &out);
    EXPECT_EQ(out, nullptr);
    static const class_id plain = class_define("link_geometry_plain_object", CLASS_NONE, 1);
    const std::uint32_t other = object_to_handle(object_create(plain));
    EXPECT_EQ(raised([&] { handle_model_object_of_entity(&other, &out); }), OBJECT_WRONG_CLASS);
    // Starting from -1 shows that the call really wrote the 0.
    std::int32_t shared = -1;
    entity_has_shared_flag(node, &shared);
    EXPECT_EQ(shared, 0);
}

}  // namespace
