// The stored geometry, identities, linked sheet and dependents of solid features, on the real
// store, entity database and kernel.
#include "model/rebuild/solid_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "access/access.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "archive/entries.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "model/features/body_records.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/link_contacts.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"
#include "entitydb/attachments.h"
#include "model/rebuild/node_entities.h"
#include "kernel_if/kernel_if.h"

namespace {

using rebuild_test::definition_of;

using rebuild_test::kernel_list_of;
using rebuild_test::kernel_list_words;

class SolidTransforms : public nodes_test::CurrentContainer {
protected:
    persistent_object* feature(std::int32_t sub_kind) {
        return rebuild_test::solid_feature_of(node(1, type_name_t7.text), sub_kind);
    }
    // A body record with the principal and boundary entities, set as the feature's record.
    static persistent_object* record_set(persistent_object* feature, std::int32_t word,
                                         const std::vector<std::uint32_t>& principal,
                                         const std::vector<std::uint32_t>& boundary = {}) {
        persistent_object* record = object_create(body_record_class());
        object_ref_set(record, BODY_RECORD_PRINCIPAL, block_of(principal));
        object_ref_set(record, BODY_RECORD_BOUNDARY, block_of(boundary));
        object_ref_set(definition_of(feature), word, record);
        return record;
    }
    entity_tag line(double x) {
        const double ends[6] = {x, 0, 0, x + 1, 0, 0};
        entity_tag made = 0;
        line_create_plain(ends, &made);
        return made;
    }
    static std::vector<double> ends_of(entity_tag tag) {
        std::vector<double> ends(6);
        EXPECT_EQ(line_endpoints_get(&tag, ends.data()), 0);
        return ends;
    }
    static std::vector<double> stored(persistent_object* node, std::int32_t word) {
        std::vector<double> value(3);
        for (std::int32_t k = 0; k < 3; ++k)
            value[k] = object_double(definition_of(node), word + 2 * k);
        return value;
    }
    static void store(persistent_object* node, std::int32_t word, std::vector<double> value) {
        for (std::int32_t k = 0; k < 3; ++k)
            object_double_set(definition_of(node), word + 2 * k, value[k]);
    }
    static void expect_near(const std::vector<double>& got, const std::vector<double>& want,
                            const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what;
    }
};

// A quarter turn about z and a move by (1, 2, 3): stored points (kernel units) move with the
// unit factors, directions only turn; a driving line that two features share moves once in a
// pass however many features list it.
TEST_F(SolidTransforms, StoredGeometryMovesAndASharedDrivingEntityMovesOncePerPass) {
    unit_factors_set(25.4, 1.0 / 25.4);
    double from_kernel = 0, to_kernel = 0;
    ASSERT_EQ(unit_factors_get(&from_kernel, &to_kernel), 0);
    const double matrix[16] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const entity_tag shared = line(5);
    // Each feature drives from a loose line whose reference is the shared line.
    std::vector<persistent_object*> features;
    for (std::int32_t k = 0; k < 2; ++k) {
        persistent_object* made = feature(k == 0 ? 101 : 201);
        const entity_tag driving = line(10.0 * (k + 1));
        const attribute_key grouped = attribute_key_of_slot(KEY_SLOT_GROUPED);
        const attribute_key inverse = attribute_key_inverse(grouped);
        const std::int32_t one = 1;
        attr_append_refs_wrap(&driving, &grouped, &inverse, &one, &shared);
        record_set(made, SOLID_FIRST_BODY, {driving});
        store(made, SOLID_ORIGIN, {1, 0, 0});
        store(made, SOLID_DIRECTION, {1, 0, 0});
        store(made, SOLID_SECOND_POINT, {0, 1, 0});
        features.push_back(made);
    }
    store(features[1], SOLID_GROUP1_BLOCK, {0, 1, 0});
    const std::int32_t list_b =
        kernel_list_of(KERNEL_LIST_INTS, {static_cast<std::int32_t>(shared)});
    const std::int32_t list_c = kernel_list_of(KERNEL_LIST_INTS, {0});
    for (persistent_object* made : features)
        solid_feature_transform(made, 1, matrix, list_b, list_c);

    expect_near(ends_of(shared), {1, 7, 3, 1, 8, 3}, "the shared line, moved once");
    EXPECT_EQ(kernel_list_words(list_c), std::vector<std::int32_t>{1});
    const auto moved = [&](double x, double y, double z) {
        const double p[3] = {x * from_kernel, y * from_kernel, z * from_kernel};
        return std::vector<double>{(-p[1] + 1) * to_kernel, (p[0] + 2) * to_kernel,
                                   (p[2] + 3) * to_kernel};
    };
    for (persistent_object* made : features) {
        expect_near(stored(made, SOLID_ORIGIN), moved(1, 0, 0), "origin");
        expect_near(stored(made, SOLID_DIRECTION), {0, 1, 0}, "direction, turned only");
        expect_near(stored(made, SOLID_SECOND_POINT), moved(0, 1, 0), "second point");
    }
    expect_near(stored(features[1], SOLID_GROUP1_BLOCK), {-1, 0, 0}, "second direction");

    // Without the flag only the stored geometry moves; a node that is no solid feature is left.
    solid_feature_transform(features[0], 0, matrix, list_b, list_c);
    expect_near(ends_of(shared), {1, 7, 3, 1, 8, 3}, "the shared line, left");
    solid_feature_transform(new_node(), 1, matrix, list_b, list_c);
    kernel_wrapper_086(list_b);
    kernel_wrapper_086(list_c);
    unit_factors_set(1.0, 1.0);
}

// The linked sheet of a feature whose second record pairs its boundary face: a face on a sheet
// gives the sheet, a face on a solid gives none and 1070061; an unpaired record answers 0.
TEST_F(SolidTransforms, ALinkedBoundaryFaceGivesItsSheetOnly) {
    const double poles[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const double knots[4] = {0, 0, 1, 1};
    kernel_tag sheet = 0;
    ASSERT_EQ(kernel_bsurface_sheet_make(2, 2, 2, 2, poles, knots, knots, &sheet), 0);
    const kernel_tag solid = rebuild_test::unit_block();
    const auto bound_to = [&](kernel_tag body) {
        persistent_object* end = new_node();
        object_word_set(end, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        persistent_object* link = model_item_create(link_one_ended_class());
        object_word_set(link, LINK_END_NODE, object_id(end));
        object_word_set(link, LINK_ONE_REFERENCE,
                        static_cast<std::uint32_t>(rebuild_test::faces_of(body)[0]));
        return link;
    };
    const struct {
        const char* what;
        kernel_tag body;
        std::uint32_t flags;
        std::int32_t answer;
        kernel_tag linked;
        std::int32_t status;
    } cases[] = {
        {"a sheet", sheet, BODY_RECORD_PAIRED, 1, sheet, 0},
        {"a solid", solid, BODY_RECORD_PAIRED, 1, 0, LINK_TARGET_NOT_SHEET},
        {"not paired", sheet, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        persistent_object* made = feature(101);
        persistent_object* record =
            record_set(made, SOLID_SECOND_BODY, {}, {object_to_handle(bound_to(c.body))});
        object_word_set(record, BODY_RECORD_FLAGS, c.flags);
        kernel_tag body = -1;
        std::int32_t status = -1;
        EXPECT_EQ(solid_feature_linked_body_get(made, &body, &status), c.answer) << c.what;
        EXPECT_EQ(body, c.linked) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

// The dependents of a feature without reference array or target: the end nodes of the links of
// its owned principal entities (both ends, once) and of its boundary links, each once; the
// identities released leave no body record.
TEST_F(SolidTransforms, DependentsAreTheEndNodesOfItsEntitiesLinksEachOnce) {
    persistent_object* a = new_node();
    persistent_object* b = new_node();
    persistent_object* c = new_node();
    persistent_object* edge_link = model_item_create(link_two_ended_class());
    object_word_set(edge_link, LINK_END_NODE, object_id(a));
    object_word_set(edge_link, LINK_END_NODE_B, object_id(b));
    persistent_object* again = model_item_create(link_two_ended_class());
    object_word_set(again, LINK_END_NODE, object_id(b));
    object_word_set(again, LINK_END_NODE_B, object_id(b));
    persistent_object* face_link = model_item_create(link_one_ended_class());
    object_word_set(face_link, LINK_END_NODE, object_id(c));
    persistent_object* made = feature(101);
    record_set(made, SOLID_FIRST_BODY,
               {object_to_handle(edge_link), object_to_handle(again), line(0)},
               {object_to_handle(face_link)});
    record_set(made, SOLID_SECOND_BODY, {});

    std::int32_t list = 0;
    solid_feature_dependents_collect(made, &list);
    const auto h = [](persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    };
    EXPECT_EQ(kernel_list_words(list), (std::vector<std::int32_t>{h(a), h(b), h(c)}));
    kernel_wrapper_086(list);

    solid_feature_identities_release(0, made);
    EXPECT_EQ(object_word(definition_of(made), SOLID_FIRST_BODY), 0U);
    EXPECT_EQ(object_word(definition_of(made), SOLID_SECOND_BODY), 0U);
}

// An entity given back by a solid feature leaves its body records and is detached from the
// node; a node that keeps no body records is an error.
TEST_F(SolidTransforms, IdentitiesGoBackFromTheBodyRecordsOfSolidFeaturesOnly) {
    persistent_object* made = feature(101);
    const entity_tag given = line(0), kept = line(2);
    const std::uint32_t handle = object_to_handle(made);
    persistent_object* first = record_set(made, SOLID_FIRST_BODY, {given, kept});
    persistent_object* second = record_set(made, SOLID_SECOND_BODY, {given});
    attachment_add(handle, given);
    attachment_add(handle, kept);
    node_identities_transfer_back(made, given);
    const auto principal = [](persistent_object* record) {
        const persistent_object* block = object_ref(record, BODY_RECORD_PRINCIPAL);
        const std::uint32_t* words = value_block_elements(block);
        return std::vector<std::uint32_t>(words, words + value_block_count(block));
    };
    EXPECT_EQ(principal(first), std::vector<std::uint32_t>{kept});
    EXPECT_TRUE(principal(second).empty());
    EXPECT_EQ(attachment_has(handle, given), 0);
    EXPECT_NE(attachment_has(handle, kept), 0);
    EXPECT_NE(testsupport::raised([&] { node_identities_transfer_back(new_node(), kept); }), 0);
}

}  // namespace
