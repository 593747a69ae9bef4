// Part placement transforms on the real store and on bodies made by the kernel: a matrix within
// tolerance of the identity makes no record; a quarter turn about z with a move, applied to a
// part node, moves its body (boxes compared with the turned boxes) and leaves no own record; the
// own record of a placed node composes in the stored order (non-symmetric placements); a group
// transform moves every body of its members and an entity two members share once, records the
// transform in the group's record, or in a new parent group when the record has the other role;
// a refused group transform changes nothing; the scaled length as a table; the conversion of
// nodes with and without the convertible property; the referenced-node collectors of the type
// rows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "access/access.h"
#include "archive/archive.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/feature_handlers.h"
#include "model/features/node_collectors.h"
#include "model/features/part_transforms.h"
#include "model/features/placements.h"
#include "model/features/reference_handlers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/regeneration.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/entity_transforms.h"

namespace {

using matrix = std::array<double, 16>;
using box = std::array<double, 6>;

matrix identity() {
    matrix m{};
    matrix4_identity(m.data());
    return m;
}
matrix translation(double x, double y, double z) {
    matrix m = identity();
    m[3] = x;
    m[7] = y;
    m[11] = z;
    return m;
}
// A quarter turn about z with a move (stored order): x goes to y, y to -x.
matrix quarter_turn(double x, double y, double z) {
    return {0, -1, 0, x, 1, 0, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}
matrix times(const matrix& a, const matrix& b) {
    matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return out;
}
// The box of a box's eight corners moved by the matrix.
box moved_box(const box& b, const matrix& m) {
    box out = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {b[(corner & 1) != 0 ? 3 : 0], b[(corner & 2) != 0 ? 4 : 1],
                             b[(corner & 4) != 0 ? 5 : 2]};
        for (int r = 0; r < 3; ++r) {
            const double v =
                m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
            out[r] = std::min(out[r], v);
            out[3 + r] = std::max(out[3 + r], v);
        }
    }
    return out;
}
void expect_box_near(const box& got, const box& wanted, const char* what) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], wanted[k], 1e-6) << what << " " << k;
}

class PartTransforms : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
    }
    kernel_tag block(double x, double y, double z) {
        const double corner[3] = {x, y, z}, size[3] = {1, 2, 3};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    kernel_tag cylinder() {
        const double base[3] = {5, 0, 0}, axis[3] = {0, 0, 1};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_cylinder_make(base, axis, 1.0, 4.0, &made), 0);
        return made;
    }
    persistent_object* node_with(const char* type, kernel_tag body) {
        persistent_object* made = new_node();
        node_type_name_set(made, type);
        object_word_set(made, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        return made;
    }
    static matrix own_matrix(const persistent_object* node) {
        matrix out{};
        placement_matrix_read(
            object_ref(object_ref(node, NODE_PLACEMENT_RECORD), RELATION_RECORD_PLACEMENT),
            out.data());
        return out;
    }
    persistent_object* record_of(const matrix& m, std::int32_t role) {
        persistent_object* record = nullptr;
        std::int32_t status = -1;
        (void)relation_record_create(role, nullptr, m.data(), &record, &status);
        EXPECT_EQ(status, 0);
        return record;
    }
    // The numbered item of the number with a placement group of its own.
    persistent_object* item_with_group(std::int32_t number) {
        persistent_object* item = numbered_item_create_valued();
        object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(number));
        persistent_object* group = placement_group_create();
        item_group_set(item, group);
        return group;
    }
    static std::int32_t ints_list(const std::vector<std::int32_t>& values) {
        std::int32_t list = 0;
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, &list);
        for (const std::int32_t value : values)
            (void)kernel_list_ints_add_checked(list, 0, 1, &value);
        return list;
    }
};

TEST_F(PartTransforms, APartNodeMovesItsBodyAndKeepsNoOwnRecord) {
    const kernel_tag body = block(0, 0, 0);
    const box before = nodes_test::box_of(body);
    persistent_object* part = node_with(type_name_part.text, body);
    std::int32_t status = -1;
    // Within the tolerance of the identity: nothing moves and no record is made.
    matrix almost = identity();
    almost[3] = 1e-10;
    almost[5] = 1.0 + 1e-10;
    part_transform_apply(part, almost.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_word(part, NODE_PLACEMENT_RECORD), 0u);
    EXPECT_EQ(nodes_test::box_of(body), before);

    const matrix turn = quarter_turn(10, 20, 30);
    part_transform_apply(part, turn.data(), &status);
    EXPECT_EQ(status, 0);
    expect_box_near(nodes_test::box_of(body), moved_box(before, turn), "turned part");
    EXPECT_EQ(object_word(part, NODE_PLACEMENT_RECORD), 0u);
    // A part node that had an own record ends without one too.
    object_ref_set(part, NODE_PLACEMENT_RECORD, record_of(translation(1, 0, 0), RELATION_ROLE_OWN));
    part_transform_apply(part, turn.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_word(part, NODE_PLACEMENT_RECORD), 0u);
    expect_box_near(nodes_test::box_of(body), moved_box(moved_box(before, turn), turn),
                    "turned twice");
}

TEST_F(PartTransforms, AnOwnRecordMakesTheWholePlacementTheTransformAfterIt) {
    // The node lies in a group turned and moved (P) and has an own record (A): after the
    // transform M its whole placement is M·P·A, and its own record inverse(P)·M·P·A.
    persistent_object* node = node_with("BODY", 0);
    const matrix group_matrix = quarter_turn(100, 0, 0);
    persistent_object* group = placement_group_create();
    object_ref_set(group, PLACEMENT_GROUP_RECORD, record_of(group_matrix, RELATION_ROLE_OWN));
    placement_group_add_node(node, group);
    const matrix own = translation(1, 2, 3);
    object_ref_set(node, NODE_PLACEMENT_RECORD, record_of(own, RELATION_ROLE_OWN));
    const matrix m = quarter_turn(0, 10, 0);
    std::int32_t status = -1;
    part_transform_apply(node, m.data(), &status);
    EXPECT_EQ(status, 0);
    matrix whole{};
    node_placement_matrix_get(node, 1, 0, whole.data());
    EXPECT_EQ(whole, times(m, times(group_matrix, own)));
    matrix inverse{};
    matrix4_inverse_from_frame(inverse.data(), group_matrix.data());
    EXPECT_EQ(own_matrix(node), times(inverse, times(m, times(group_matrix, own))));
}

TEST_F(PartTransforms, AGroupMovesEveryBodyOnceAndRecordsTheTransform) {
    persistent_object* group = item_with_group(7);
    const kernel_tag first = block(0, 0, 0);
    const kernel_tag second = cylinder();
    const box first_box = nodes_test::box_of(first);
    const box second_box = nodes_test::box_of(second);
    placement_group_add_node(node_with("BODY", first), group);
    placement_group_add_node(node_with("BODY", second), group);
    // Two framed members share one point entity: it moves once.
    const double at[3] = {1, 0, 0};
    entity_tag shared = 0;
    point_create_plain(at, &shared);
    for (int k = 0; k < 2; ++k) {
        persistent_object* framed = node_with(type_name_framed.text, 0);
        object_word_set(framed, MODEL_NODE_ENTITY, shared);
        placement_group_add_node(framed, group);
    }
    const std::int32_t list_a = ints_list({static_cast<std::int32_t>(shared)});
    const std::int32_t list_b = ints_list({0});
    const matrix turn = quarter_turn(10, 20, 30);
    persistent_object* source = placement_object_create(turn.data());
    const std::int32_t number = 7;
    const std::int32_t flag = 0;
    std::int32_t result = -1;
    std::int32_t status = -1;
    part_group_transform_apply(&number, source, &flag, list_a, list_b, &result, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, 1);
    expect_box_near(nodes_test::box_of(first), moved_box(first_box, turn), "block");
    expect_box_near(nodes_test::box_of(second), moved_box(second_box, turn), "cylinder");
    double point[3] = {};
    entity_point_get_ref(&shared, point);
    EXPECT_EQ(point[0], 10.0);
    EXPECT_EQ(point[1], 21.0);
    EXPECT_EQ(point[2], 30.0);
    const persistent_object* record = object_ref(group, PLACEMENT_GROUP_RECORD);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(object_word(record, RELATION_RECORD_ROLE),
              static_cast<std::uint32_t>(RELATION_ROLE_RESTRICTED));
    matrix recorded{};
    placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), recorded.data());
    EXPECT_EQ(recorded, turn);
}

TEST_F(PartTransforms, ARecordOfTheOtherRoleGetsANewParentGroup) {
    persistent_object* group = item_with_group(8);
    const matrix held = translation(0, 0, 5);
    persistent_object* record = record_of(held, RELATION_ROLE_OWN);
    object_ref_set(group, PLACEMENT_GROUP_RECORD, record);
    placement_group_add_node(node_with("BODY", block(0, 0, 0)), group);
    const matrix turn = quarter_turn(1, 2, 3);
    const std::int32_t number = 8;
    const std::int32_t flag = 0;
    std::int32_t result = -1;
    std::int32_t status = -1;
    part_group_transform_apply(&number, placement_object_create(turn.data()), &flag, ints_list({}),
                               ints_list({}), &result, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, 1);
    // The record stays as it was; the item's group is a new parent holding the transform.
    EXPECT_EQ(object_ref(group, PLACEMENT_GROUP_RECORD), record);
    matrix kept{};
    placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), kept.data());
    EXPECT_EQ(kept, held);
    persistent_object* item = nullptr;
    model_find_numbered_item(8, &item);
    persistent_object* parent = nullptr;
    item_group_get(item, &parent);
    ASSERT_NE(parent, nullptr);
    EXPECT_NE(parent, group);
    EXPECT_EQ(object_ref(group, PLACEMENT_GROUP_PARENT), parent);
    const persistent_object* parent_record = object_ref(parent, PLACEMENT_GROUP_RECORD);
    ASSERT_NE(parent_record, nullptr);
    matrix recorded{};
    placement_matrix_read(object_ref(parent_record, RELATION_RECORD_PLACEMENT), recorded.data());
    EXPECT_EQ(recorded, turn);
}

TEST_F(PartTransforms, ARefusedGroupTransformChangesNothing) {
    // A member refers through its part reference's placing link to a node that may not move.
    persistent_object* group = item_with_group(9);
    const kernel_tag body = block(0, 0, 0);
    const box before = nodes_test::box_of(body);
    persistent_object* member = node_with(type_name_relations_only.text, body);
    placement_group_add_node(member, group);
    persistent_object* fixed = node_with("NOMOVE_BASE", 0);
    persistent_object* link = nullptr;
    link_lookup_or_create(fixed, 1, 0, &link);
    persistent_object* reference = object_create_current(relation_target_class(RELATION_TARGET_C));
    object_ref_set(reference, PART_REFERENCE_PLACING_LINK, link);
    persistent_object* record = record_of(identity(), 2);
    object_ref_set(record, RELATION_RECORD_REFERENCE, reference);
    relation_record_user_add(record, member);

    const matrix turn = quarter_turn(10, 20, 30);
    const std::int32_t number = 9;
    const std::int32_t flag = 0;
    std::int32_t result = -1;
    std::int32_t status = -1;
    // The refusal's text reaches the status output (the stop hook sees what is shown).
    static std::string shown;
    stop_hook_set([](counted_string* message) {
        shown.assign(message->text, static_cast<std::size_t>(message->length));
    });
    part_group_transform_apply(&number, placement_object_create(turn.data()), &flag, ints_list({}),
                               ints_list({}), &result, &status);
    stop_hook_set(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status, 0);
    ASSERT_NE(message_text_for_code(PART_GROUP_REFUSED), nullptr);
    EXPECT_EQ(shown, message_text_for_code(PART_GROUP_REFUSED));
    EXPECT_EQ(nodes_test::box_of(body), before);
    EXPECT_EQ(object_word(group, PLACEMENT_GROUP_RECORD), 0u);
    EXPECT_EQ(object_word(member, NODE_PLACEMENT_RECORD), 0u);
}

TEST_F(PartTransforms, AScaledLengthFollowsTheDiagonal) {
    struct Case {
        const char* what;
        double d0, d5, d10, d15;
        std::int32_t side;
        double expected;
    };
    const Case cases[] = {
        {"the identity leaves it", 1, 1, 1, 1, 4, 6.0},
        {"a unit diagonal with element 15 of 2 halves it", 1, 1, 1, 2, 4, 3.0},
        {"the largest diagonal element scales it", 0.5, 3, 1, 1, 4, 18.0},
        {"a largest element below the scale constant leaves it", 1e-9, 1e-8, 0, 1, 4, 6.0},
        {"another side code leaves it", 1, 1, 1, 2, 3, 6.0},
    };
    for (const Case& c : cases) {
        persistent_object* node = node_with(type_name_scaled.text, 0);
        object_word_set(node, MODEL_NODE_SIDE_MODE, static_cast<std::uint32_t>(c.side));
        persistent_object* definition = object_create_current(converted_definition_class());
        object_double_set(definition, 1, 6.0);
        object_ref_set(node, NODE_DEFINITION, definition);
        matrix frame = identity();
        frame[0] = c.d0;
        frame[5] = c.d5;
        frame[10] = c.d10;
        frame[15] = c.d15;
        node_length_scale(node, frame.data());
        EXPECT_EQ(object_double(definition, 1), c.expected) << c.what;
    }
}

TEST_F(PartTransforms, OnlyAConvertibleClassConvertsItsNode) {
    for (const bool convertible : {false, true}) {
        const class_id cls = class_define(convertible ? "probe_convertible" : "probe_kept",
                                          definition_root_class(), 12);
        if (convertible) class_prop_set(PROPERTY_CONVERTIBLE, cls, 1);
        persistent_object* node = node_with("BODY", block(0, 0, 0));
        persistent_object* definition = object_create_current(cls);
        object_ref_set(node, NODE_DEFINITION, definition);
        persistent_object* own = record_of(translation(1, 0, 0), RELATION_ROLE_OWN);
        object_ref_set(node, NODE_PLACEMENT_RECORD, own);
        const std::uint32_t definition_id = object_id(definition);
        std::int32_t status = -1;
        node_convert_kind(node, &status);
        EXPECT_EQ(status, 0);
        if (!convertible) {
            EXPECT_STREQ(node_type_name_get(node), "BODY");
            EXPECT_EQ(object_ref(node, NODE_DEFINITION), definition);
            EXPECT_EQ(object_ref(node, NODE_PLACEMENT_RECORD), own);
            continue;
        }
        EXPECT_STREQ(node_type_name_get(node), type_name_converted.text);
        const persistent_object* converted = object_ref(node, NODE_DEFINITION);
        ASSERT_NE(converted, nullptr);
        // The old definition is gone (the new one may take its id).
        EXPECT_TRUE(object_is_valid(object_at(definition_id)) == 0 ||
                    object_at(definition_id) == converted);
        EXPECT_EQ(converted->class_id, converted_definition_class());
        EXPECT_EQ(object_word(node, NODE_PLACEMENT_RECORD), 0u);
    }
}

TEST_F(PartTransforms, TypeRowsChooseTheCollectorAndLinksNeverAddTheirNode) {
    // A node of the relations-only type collects through its relation records whatever its
    // class; a part reference with both link words empty adds its word-12 link and its ends.
    persistent_object* node = node_with(type_name_relations_only.text, 0);
    object_ref_set(node, NODE_DEFINITION, object_create_current(converted_definition_class()));
    EXPECT_EQ(definition_references_collector_get(node), node_refs_relations);
    persistent_object* far = new_node();
    persistent_object* placing = nullptr;
    edge_link_create(node, far, 1, 2, 0, &placing);
    persistent_object* reference = object_create_current(relation_target_class(RELATION_TARGET_C));
    object_ref_set(reference, PART_REFERENCE_PLACING_LINK, placing);
    persistent_object* record = record_of(identity(), 2);
    object_ref_set(record, RELATION_RECORD_REFERENCE, reference);
    relation_record_user_add(record, node);
    persistent_object* set = objset_create(nullptr);
    definition_references_collector_get(node)(node, set);
    std::set<persistent_object*> collected;
    for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
         member = objset_next_after(set, member))
        collected.insert(member);
    EXPECT_EQ(collected, (std::set<persistent_object*>{placing, far}));
    object_delete(set);

    // A one-ended link adds its end node, unless that is the collecting node.
    persistent_object* one = nullptr;
    link_lookup_or_create(far, 1, 0, &one);
    set = objset_create(nullptr);
    link_refs_add(far, one, set);
    EXPECT_EQ(objset_count(set), 1);
    link_refs_add(node, one, set);
    EXPECT_EQ(objset_count(set), 2);
    link_refs_add(node, nullptr, set);
    EXPECT_EQ(objset_count(set), 2);
    object_delete(set);
    // The inert type refers to nothing; another type of no row keeps the class rows' answer.
    persistent_object* inert = node_with(type_name_inert.text, 0);
    EXPECT_EQ(definition_references_collector_get(inert), node_refs_none);
}

// A definition class of a class module, defined here when no module has defined it.
class_id module_definition_class(const char* name) {
    const class_id found = class_by_name(name);
    return found != CLASS_NONE ? found : class_define(name, definition_root_class(), 12);
}

TEST_F(PartTransforms, ClassRowsCollectTheirWordsAndPruneBackLinksToLaterNodesOnly) {
    // An edge-pair definition collects the links of its word-3 list with their far ends.
    persistent_object* node = node_with("PAIR", 0);
    persistent_object* definition = object_create_current(module_definition_class("edge_pair_def"));
    object_ref_set(node, NODE_DEFINITION, definition);
    persistent_object* far = new_node();
    persistent_object* pair = nullptr;
    edge_link_create(node, far, 1, 2, 0, &pair);
    std::uint32_t listed = 0;
    object_list_append(pair, &listed);
    object_word_set(definition, 3, listed);
    EXPECT_EQ(definition_references_collector_get(node), node_refs_word3_list);
    persistent_object* set = objset_create(nullptr);
    definition_references_collector_get(node)(node, set);
    EXPECT_EQ(objset_count(set), 2);
    EXPECT_NE(objset_contains(set, pair), 0);
    EXPECT_NE(objset_contains(set, far), 0);
    object_delete(set);

    // Pruning: the node (key 5) names through a child link's slot the two-ended link of an
    // earlier node (key 3) and a later one (key 9), and of two earlier ones (keys 1 and 2): only
    // the back-links of the first pair go.
    object_word_set(node, NODE_ORDER_KEY, 5);
    struct Case {
        std::int32_t first_key, second_key;
        bool pruned;
    };
    for (const Case& c : {Case{3, 9, true}, Case{1, 2, false}}) {
        persistent_object* first = node_with("END", 0);
        persistent_object* second = node_with("END", 0);
        object_word_set(first, NODE_ORDER_KEY, static_cast<std::uint32_t>(c.first_key));
        object_word_set(second, NODE_ORDER_KEY, static_cast<std::uint32_t>(c.second_key));
        persistent_object* named = nullptr;
        edge_link_create(first, second, 3, 4, 0, &named);
        persistent_object* child = nullptr;
        one_ended_link_create(node, 7, 0, &child);
        object_word_set(child, LINK_ONE_SLOT, object_to_handle(named));
        std::uint32_t referrers = object_word(named, LINK_TWO_REFERRERS);
        object_list_append(node, &referrers);
        object_word_set(named, LINK_TWO_REFERRERS, referrers);
        std::uint32_t users = object_word(named, LINK_TWO_SLOT_USERS);
        object_list_append(child, &users);
        object_word_set(named, LINK_TWO_SLOT_USERS, users);
        definition_children_collector_get(node)(node, nullptr);
        const auto holds = [](std::uint32_t cell, persistent_object* payload) {
            bool found = false;
            node_list_each(&cell, [&](persistent_object* p) { found = found || p == payload; });
            return found;
        };
        EXPECT_EQ(holds(object_word(named, LINK_TWO_REFERRERS), node), !c.pruned) << c.first_key;
        EXPECT_EQ(holds(object_word(named, LINK_TWO_SLOT_USERS), child), !c.pruned) << c.first_key;
    }
}

}  // namespace
