// The engine's helpers: the parameter words of each family (none for a sub-kind of no family),
// lists of lists read flat and deleted with the lists they hold and nothing else, the stored mode
// object kept in the store apart from the engine's one-slot mode stack, circles placed by their
// normal, and marking that leaves alone what the current working set holds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"

#include "model/nodes/expressions.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/kernel/census.h"
#include "services/features/engine_mode.h"
#include "services/features/feature_bodies.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using Words = std::vector<std::int32_t>;

class SolidOpHelpers : public nodes_test::CurrentContainer {
protected:
    // A second model, a node of the current model and a node of the second model.
    struct TwoModels {
        persistent_object* other_model;
        persistent_object* here;
        persistent_object* there;
    };
    TwoModels two_models() {
        TwoModels made{model_record_of_handle(model_record_create(next_number++, nullptr)),
                       node(1), nullptr};
        node_create_in_model(made.other_model, &made.there);
        return made;
    }
    static std::int32_t list_of(std::int32_t kind, const Words& words) {
        std::int32_t list = 0, error = -1;
        kernel_list_create(&kind, &list, &error);
        const std::int32_t append = 0, count = static_cast<std::int32_t>(words.size());
        if (count > 0) kernel_list_ints_add(&list, &append, &count, words.data(), &error);
        return list;
    }
};

TEST_F(SolidOpHelpers, EachFamilyKeepsItsParametersInItsOwnWords) {
    const struct {
        std::int32_t sub_kind;
        Words words;
    } cases[] = {{101, {43, 41, 42, 39, 40}}, {107, {43, 41, 42, 39, 40}},
                 {201, {0, 47, 48, 45, 46}},  {300, {0, 27, 28, 0, 0}},
                 {400, {0, 0, 0, 21, 22}},    {104, {0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        persistent_object* node = rebuild_test::solid_feature_of(this->node(1), c.sub_kind);
        std::int32_t slots[SOLID_OP_SLOTS] = {-1, -1, -1, -1, -1};
        parameter_slots_get(slots, node);
        EXPECT_EQ(Words(slots, slots + SOLID_OP_SLOTS), c.words) << c.sub_kind;
    }
    std::int32_t slots[SOLID_OP_SLOTS] = {-1, -1, -1, -1, -1};
    parameter_slots_get(slots, nullptr);
    EXPECT_EQ(Words(slots, slots + SOLID_OP_SLOTS), Words(5, 0));
}

// Two sublists (1 2) and (3) at position 1, one sublist (4 5 6) at position 2: flattened by
// position and whole; deleting the outer list takes every list with it and leaves the kernel as
// it was, and an empty outer list goes alone.
TEST_F(SolidOpHelpers, ListsOfListsAreReadFlatAndDeletedWithWhatTheyHold) {
    const std::int64_t before = kernel_live_objects();
    const std::int32_t a = list_of(KERNEL_LIST_INTS, {1, 2}), b = list_of(KERNEL_LIST_INTS, {3}),
                       c = list_of(KERNEL_LIST_INTS, {4, 5, 6});
    const std::int32_t first = list_of(KERNEL_LIST_TAGS, {a, b}),
                       second = list_of(KERNEL_LIST_TAGS, {c});
    const std::int32_t outer = list_of(KERNEL_LIST_TAGS, {first, second});
    std::int32_t total = -1, first_length = -1;
    std::int32_t* values = nullptr;
    list_of_lists_flatten_one(outer, 1, &total, &first_length, &values);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(first_length, 2);
    EXPECT_EQ(Words(values, values + total), (Words{1, 2, 3}));
    mem_free(values);
    list_of_lists_flatten_one(outer, 3, &total, &first_length, &values);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(values, nullptr);
    std::int32_t count = -1, count2 = -1;
    std::int32_t *lengths = nullptr, *lengths2 = nullptr;
    list_of_lists_flatten_all(outer, &count, &total, &lengths, &count2, &lengths2, &values);
    EXPECT_EQ(Words(lengths, lengths + count), (Words{2, 1}));
    EXPECT_EQ(Words(lengths2, lengths2 + count2), (Words{2, 1, 3}));
    EXPECT_EQ(Words(values, values + total), (Words{1, 2, 3, 4, 5, 6}));
    for (std::int32_t* array : {lengths, lengths2, values}) mem_free(array);
    list_of_lists_delete(outer);
    EXPECT_EQ(kernel_live_objects(), before);

    // The lists two levels down go; an integer in them that happens to be the tag of a live list
    // is a number, and that list stays.
    const std::int32_t bystander = list_of(KERNEL_LIST_INTS, {7});
    const std::int32_t numbers = list_of(KERNEL_LIST_INTS, {bystander});
    const std::int32_t holder = list_of(KERNEL_LIST_TAGS, {list_of(KERNEL_LIST_TAGS, {numbers})});
    list_of_lists_delete(holder);
    std::int32_t live = 0;
    ASSERT_EQ(kernel_entity_is_valid(numbers, &live), 0);
    EXPECT_EQ(live, 0) << "the lists it holds go";
    (void)kernel_entity_is_valid(bystander, &live);
    EXPECT_EQ(live, 1) << "a list named by a number stays";
    const std::int64_t kept = kernel_live_objects();
    list_of_lists_delete(list_of(KERNEL_LIST_TAGS, {}));
    EXPECT_EQ(kernel_live_objects(), kept);
    EXPECT_EQ(return_zero(), 0);
}

TEST_F(SolidOpHelpers, TheStoredModeValueLivesInItsOwnObjectUntilItIsDeleted) {
    const std::int32_t stack_before = mode_value_op(MODE_VALUE_GET);
    std::int32_t value = 0;
    mode_value_op(STORED_MODE_CREATE, &value);
    for (const std::int32_t stored : {7, -3, 0, 1 << 30}) {
        value = stored;
        mode_value_op(STORED_MODE_SET, &value);
        value = 12345;
        mode_value_op(STORED_MODE_GET, &value);
        EXPECT_EQ(value, stored);
    }
    EXPECT_EQ(mode_value_op(MODE_VALUE_GET), stack_before) << "the mode stack is another value";

    // A new create starts from 0 in a new object.
    mode_value_op(STORED_MODE_CREATE, &value);
    mode_value_op(STORED_MODE_GET, &value);
    EXPECT_EQ(value, 0);

    mode_value_op(STORED_MODE_DELETE, &value);
    EXPECT_EQ(testsupport::raised([&] { mode_value_op(STORED_MODE_DELETE, &value); }), 0)
        << "deleting it again does nothing";
    // With no object, sets and reads are refused and the value is left alone; operations outside
    // 1 to 4 are refused always.
    value = 99;
    for (const std::int32_t operation : {STORED_MODE_SET, STORED_MODE_GET, 0, 5, -1}) {
        EXPECT_NE(testsupport::raised([&] { mode_value_op(operation, &value); }), 0)
            << "operation " << operation;
        EXPECT_EQ(value, 99);
    }
}

TEST_F(SolidOpHelpers, ACircleLiesAboutItsPointInThePlaneOfItsNormal) {
    struct Case {
        const char* name;
        double point[3];
        double normal[3];
        double radius;
    };
    const Case cases[] = {
        {"normal along z, not of unit length", {1.0, 2.0, 3.0}, {0.0, 0.0, 2.0}, 3.0},
        {"tilted normal", {-4.0, 0.5, 7.0}, {1.0, 1.0, 1.0}, 6.0},
        {"normal along -x", {0.0, 0.0, 0.0}, {-5.0, 0.0, 0.0}, 1.5},
    };
    for (const Case& c : cases) {
        entity_tag arc = 0;
        circle_entity_create(c.point, c.normal, c.radius, &arc);
        ASSERT_NE(arc, 0u) << c.name;
        double block[6] = {};
        arc_block_model_get(arc, block);
        EXPECT_NEAR(block[0], 0.0, 1e-12) << c.name;
        EXPECT_NEAR(block[1], 2.0 * M_PI, 1e-12) << c.name << ": a whole turn";
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(block[2 + k], c.point[k], 1e-9) << c.name << ": centre " << k;
        EXPECT_NEAR(block[5], c.radius * SOLID_OP_PROBE_FALLBACK, 1e-12) << c.name;
        entity_tag frame = 0;
        entity_frame_handle_get_ref(&arc, &frame);
        ASSERT_NE(frame, 0u) << c.name;
        double axes[9] = {};
        frame_matrix_build(frame, axes);
        const double length =
            std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] +
                      c.normal[2] * c.normal[2]);
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(axes[6 + k], c.normal[k] / length, 1e-9)
                << c.name << ": the frame's third axis " << k;

        // A second circle about the same normal is placed in the same frame.
        entity_tag again = 0, frame_again = 0;
        const double elsewhere[3] = {9.0, -9.0, 9.0};
        circle_entity_create(elsewhere, c.normal, 1.0, &again);
        entity_frame_handle_get_ref(&again, &frame_again);
        EXPECT_EQ(frame_again, frame) << c.name;
    }
}

TEST_F(SolidOpHelpers, OnlyEntitiesOutsideTheCurrentSetAreMarked) {
    const entity_tag held = entitydb_test::make(container_, CLASS_LINE.value);
    const entity_tag outside = entitydb_test::make(container_, CLASS_LINE.value);
    set_begin_1();  // an open batch: marking collects in the pending set
    (void)set_select(0);
    (void)set_begin();
    set_member_add(held);
    const entity_tag entities[] = {0, held, outside};
    entities_mark_outside_set(3, entities);
    EXPECT_EQ(set_select(1), 0) << "the current set stays current";
    EXPECT_EQ(set_member_find(outside), 1);
    EXPECT_EQ(set_member_find(held), 0) << "an entity the current set holds is left alone";
    EXPECT_EQ(set_member_count(), 1);
    sets_clear_all();
}

// Whether a solid is wanted, and of which kind, by sub-kind, thickness and the profile's marks.
// (The relation check of the two lists reports both sides related here.)
// What a side's principal list holds for the relation check: nothing, an entry list of a live
// profile line, an entry list without entities, or an entry list that the kernel has deleted since.
enum class RelationSide { none, line, empty, gone };

// A mirror of six new lists whose principal list holds one entry list as the side says.
void relation_mirror_make(RelationSide side, entity_tag line, body_list_mirror* mirror) {
    kernel_lists_create6(mirror);
    if (side == RelationSide::none) return;
    std::vector<std::int32_t> entities;
    if (side == RelationSide::line) entities.push_back(static_cast<std::int32_t>(line));
    std::int32_t entry = 0, error = -1;
    const std::int32_t kind = KERNEL_LIST_TAGS, append = 0, one = 1;
    kernel_list_create(&kind, &entry, &error);
    const auto count = static_cast<std::int32_t>(entities.size());
    if (count > 0) kernel_list_ints_add(&entry, &append, &count, entities.data(), &error);
    kernel_list_ints_add(&mirror->lists[SIX_LIST_PRINCIPAL], &append, &one, &entry, &error);
    EXPECT_EQ(error, 0);
    if (side == RelationSide::gone) kernel_delete_a(&entry, &error);
}

// The result decision by sub-kind, thickness and profile marks; an own solid is made only when the
// profile's or the path's entities still stand for something in the model: lists that hold
// nothing make no solid and the state stops expecting one.
TEST_F(SolidOpHelpers, TheResultDecisionFollowsTheSubKindThicknessAndProfileMarks) {
    const struct {
        const char* what;
        std::uint8_t expected;
        std::int32_t sub_kind;
        double thickness;
        std::uint32_t first_flags;
        std::uint8_t sheet_ready;
        RelationSide profile, path;
        std::uint8_t wanted;
        std::int32_t kind;
        std::uint8_t still_expected;  // the state's expectation afterwards
    } cases[] = {
        {"nothing expected", 0, 101, 0, 0, 0, RelationSide::line, RelationSide::none, 0, -1, 0},
        {"made on references", 1, 106, 0, 0, 0, RelationSide::none, RelationSide::none, 1,
         SOLID_RESULT_REFERENCED, 1},
        {"made on references, 203", 1, 203, 0, 0, 0, RelationSide::none, RelationSide::none, 1,
         SOLID_RESULT_REFERENCED, 1},
        {"a tube", 1, 400, 0, SOLID_LIST_NO_SOLID, 0, RelationSide::none, RelationSide::none, 1,
         SOLID_RESULT_OWN, 1},
        {"a profile marked to make none", 1, 101, 0, SOLID_LIST_NO_SOLID, 0, RelationSide::line,
         RelationSide::none, 0, SOLID_RESULT_OWN, 1},
        {"the mark with a ready sheet", 1, 101, 0, SOLID_LIST_NO_SOLID, 1, RelationSide::line,
         RelationSide::none, 1, SOLID_RESULT_OWN, 1},
        {"the mark on a thin feature", 1, 101, 2, SOLID_LIST_NO_SOLID, 0, RelationSide::none,
         RelationSide::none, 1, SOLID_RESULT_OWN, 1},
        {"the mark outside family 100", 1, 201, 0, SOLID_LIST_NO_SOLID, 0, RelationSide::line,
         RelationSide::none, 1, SOLID_RESULT_OWN, 1},
        {"a plain sweep", 1, 101, 0, 0, 0, RelationSide::line, RelationSide::none, 1,
         SOLID_RESULT_OWN, 1},
        {"a path sweep relating only on its path", 1, 300, 0, 0, 0, RelationSide::empty,
         RelationSide::line, 1, SOLID_RESULT_OWN, 1},
        {"a sweep whose lists hold nothing", 1, 101, 0, 0, 0, RelationSide::none,
         RelationSide::none, 0, SOLID_RESULT_OWN, 0},
        {"a sweep whose profile entry is empty", 1, 201, 0, 0, 0, RelationSide::empty,
         RelationSide::none, 0, SOLID_RESULT_OWN, 0},
    };
    entity_tag line = 0;
    const double from[3] = {0, 0, 0}, to[3] = {10, 0, 0};
    line_entity_create(from, to, &line);
    ASSERT_NE(line, 0u);
    for (const auto& c : cases) {
        body_list_mirror first{}, second{};
        relation_mirror_make(c.profile, line, &first);
        relation_mirror_make(c.path, line, &second);
        solid_op_state state;
        profile_sheet_record sheet;
        sheet.ready = c.sheet_ready;
        state.sheet = &sheet;
        state.first_lists = &first;
        state.second_lists = &second;
        state.solid_expected = c.expected;
        state.sub_kind = c.sub_kind;
        state.thickness[0] = c.thickness;
        state.first_flags = c.first_flags;
        std::uint8_t wanted = 9;
        std::int32_t kind = -1;
        solid_result_decision(&state, &wanted, &kind);
        EXPECT_EQ(wanted, c.wanted) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(state.solid_expected, c.still_expected) << c.what;
        kernel_list_record_free(&first);
        kernel_list_record_free(&second);
    }
}

// The relation check answers each side by whether an entry of its principal list maps to the
// bodies its entities stand for (an empty or deleted entry list maps to nothing), and only in the
// mode it knows.
TEST_F(SolidOpHelpers, TheRelationCheckAnswersEachSideAndOnlyForItsMode) {
    entity_tag line = 0;
    const double from[3] = {0, 0, 0}, to[3] = {0, 5, 0};
    line_entity_create(from, to, &line);
    const struct {
        const char* what;
        std::int32_t mode;
        RelationSide profile, path;
        std::int32_t first, second;
    } cases[] = {
        {"a profile line", MIRRORS_RELATION_MAPPED, RelationSide::line, RelationSide::none, 1, 0},
        {"a path line", MIRRORS_RELATION_MAPPED, RelationSide::gone, RelationSide::line, 0, 1},
        {"nothing to map", MIRRORS_RELATION_MAPPED, RelationSide::empty, RelationSide::gone, 0, 0},
        {"another mode", 0, RelationSide::line, RelationSide::line, 0, 0},
    };
    for (const auto& c : cases) {
        body_list_mirror profile{}, path{};
        relation_mirror_make(c.profile, line, &profile);
        relation_mirror_make(c.path, line, &path);
        std::int32_t first = -1, second = -1;
        mirrors_relation_check(0, c.mode, &path, &profile, &first, &second);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(second, c.second) << c.what;
        kernel_list_record_free(&profile);
        kernel_list_record_free(&path);
    }
}

// The nodes behind the entity handles of a list of lists, each once; a sheet among their
// identity bodies is found from either list, a solid is not.
TEST_F(SolidOpHelpers, TheNodesBehindTheListsAreAskedForASheet) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    std::int32_t block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    const double poles[12] = {0, 0, 0, 10, 0, 1, 0, 10, 1, 10, 10, 0};
    const double knots[4] = {0, 0, 1, 1};
    kernel_tag sheet = 0;
    ASSERT_EQ(kernel_bsurface_sheet_make(2, 2, 2, 2, poles, knots, knots, &sheet), 0);
    persistent_object* solid_node = node(1);
    persistent_object* sheet_node = node(2);
    // Each node's identity lies on its body.
    for (const auto& [of, body] : {std::pair{solid_node, block}, std::pair{sheet_node, sheet}}) {
        kernel_tag identity = 0;
        ASSERT_EQ(kernel_attribute_create(body, KERNEL_FACE, 0, 0, &identity), 0);
        object_word_set(of, MODEL_NODE_IDENTITY_TAG, static_cast<std::uint32_t>(identity));
    }
    const auto handle = [](persistent_object* of) {
        return static_cast<std::int32_t>(object_to_handle(of));
    };
    // A list of lists naming the handle lists.
    const auto lists_of = [&](const std::vector<Words>& lists) {
        Words inner;
        for (const Words& words : lists) inner.push_back(list_of(KERNEL_LIST_TAGS, words));
        return list_of(KERNEL_LIST_TAGS, inner);
    };
    std::int32_t nodes = 0;
    EXPECT_EQ(node_handles_of_lists(NODE_HANDLES_DISTINCT,
                                    lists_of({{handle(solid_node), handle(sheet_node)},
                                              {handle(solid_node)}}),
                                    &nodes),
              1);
    EXPECT_EQ(solid_op_list_words(nodes), (Words{handle(solid_node), handle(sheet_node)}));
    EXPECT_EQ(node_handles_of_lists(NODE_HANDLES_DISTINCT, lists_of({{}}), &nodes), 0);

    const struct {
        const char* what;
        Words first, second;
        std::uint8_t sheet;
    } cases[] = {{"a sheet in the first list", {handle(sheet_node)}, {}, 1},
                 {"a sheet in the second list", {handle(solid_node)}, {handle(sheet_node)}, 1},
                 {"solids only", {handle(solid_node)}, {handle(solid_node)}, 0}};
    for (const auto& c : cases) {
        body_list_mirror first{}, second{};
        first.lists[SIX_LIST_PRINCIPAL] = lists_of({c.first});
        second.lists[SIX_LIST_PRINCIPAL] = lists_of({c.second});
        solid_op_state state;
        state.first_lists = &first;
        state.second_lists = &second;
        EXPECT_EQ(mirrors_hold_sheet(&state), c.sheet) << c.what;
    }
}

TEST_F(SolidOpHelpers, ThePathListLiesOnTheOtherSide) {
    const struct {
        std::int32_t kind, sense;
    } cases[] = {{SOLID_OP_PATH_LIST, -1}, {SOLID_OP_PROFILE_LIST, 1}, {0, 1}};
    for (const auto& c : cases) {
        std::int32_t sense = 0;
        side_sense_get(1, c.kind, 0, &sense);
        EXPECT_EQ(sense, c.sense) << c.kind;
    }
}

// The models behind the lists are the models that own the listed nodes, each once; nothing
// without the flag.
TEST_F(SolidOpHelpers, TheModelsBehindTheListsAreTheOwnersIdentities) {
    persistent_object* other_model = model_record_of_handle(model_record_create(next_number++, nullptr));
    persistent_object* here[2] = {node(1), node(2)};
    persistent_object* there = nullptr;
    node_create_in_model(other_model, &there);
    const std::int32_t values[2] = {static_cast<std::int32_t>(object_to_handle(model)),
                                    static_cast<std::int32_t>(object_to_handle(other_model))};
    EXPECT_EQ(model_identity_of(here[0]), values[0]);
    EXPECT_EQ(model_identity_of(there), values[1]);
    const auto handle = [](persistent_object* of) {
        return static_cast<std::int32_t>(object_to_handle(of));
    };
    const auto lists_of = [&](const Words& handles) {
        return list_of(KERNEL_LIST_TAGS, {list_of(KERNEL_LIST_TAGS, handles)});
    };
    const struct {
        const char* what;
        std::uint8_t flag;
        Words first, second, identities;
    } cases[] = {
        {"both models, each once", 1, {handle(here[0]), handle(here[1])}, {handle(there)},
         {values[0], values[1]}},
        {"without the flag", 0, {handle(here[0])}, {}, {}},
        {"no node behind the handle", 1, {0}, {}, {}},
    };
    for (const auto& c : cases) {
        body_list_mirror first{}, second{};
        first.lists[SIX_LIST_PRINCIPAL] = lists_of(c.first);
        second.lists[SIX_LIST_PRINCIPAL] = lists_of(c.second);
        solid_op_state state;
        state.first_lists = &first;
        state.second_lists = &second;
        std::int32_t count = -1;
        std::int32_t* identities = nullptr;
        body_list_model_identities(c.flag, &state, &count, &identities);
        EXPECT_EQ(Words(identities, identities + count), c.identities) << c.what;
        if (identities != nullptr) mem_free(identities);
    }
}

// A feature on two references in two models is made as sub-kind 107 once in each model, the
// later one referring to the first; a reference in no model gives 1070051 and makes nothing; an
// error outside the solid-feature facility goes on unwinding.
TEST_F(SolidOpHelpers, AFeatureOnReferencesInTwoModelsIsMadeInEach) {
    const auto [other_model, here, there] = two_models();
    const struct {
        const char* what;
        std::int32_t sub_kind;
        persistent_object* second;
        message_code status, raised;
        std::int32_t count;
    } cases[] = {
        {"references in two models", 106, there, 0, 0, 2},
        {"a reference in no model", 106, nullptr, SOLID_OP_NO_MODEL_IDENTITY, 0, 0},
        {"a sub-kind of no family", 999, here, 0, GENERIC_ERROR_CODE, 0},
    };
    for (const auto& c : cases) {
        session_current_model_set(model);
        solid_op_state state;
        state.sub_kind = c.sub_kind;
        state.referenced_nodes[0] = here;
        state.referenced_nodes[1] = c.second;
        std::int32_t count = -1;
        persistent_object** nodes = nullptr;
        std::uint8_t single = 9;
        message_code status = -1;
        EXPECT_EQ(testsupport::raised([&] {
                      solid_feature_create_in_models(&state, 0, 0, nullptr, 0, nullptr, &count,
                                                     &nodes, &single, &status);
                  }),
                  c.raised)
            << c.what;
        if (c.raised != 0) continue;
        EXPECT_EQ(status, c.status) << c.what;
        ASSERT_EQ(count, c.count) << c.what;
        if (count == 0) continue;
        EXPECT_EQ(state.sub_kind, 107) << c.what;
        const persistent_object* models[2] = {model, other_model};
        for (std::int32_t k = 0; k < count; ++k) {
            EXPECT_EQ(model_identity_of(nodes[k]),
                      static_cast<std::int32_t>(object_to_handle(
                          const_cast<persistent_object*>(models[k]))))
                << c.what << " " << k;
            persistent_object* definition = object_ref(nodes[k], NODE_DEFINITION);
            ASSERT_NE(definition, nullptr);
            EXPECT_EQ(solid_definition_sub_kind(definition), 107) << c.what << " " << k;
        }
        mem_free(nodes);
    }
}

// The bodies a feature covers end as one: two overlapping blocks whose nodes lie in two models
// are united into the first feature's body (a block of 2 x 2 x 3), the second block left as it
// was; a feature without references is made in its first solid body's model; a feature made in
// one model refers to its referenced nodes, and the features of later models to the first one.
TEST_F(SolidOpHelpers, TheBodiesOfAFeatureInSeveralModelsEndAsOneOnTheFirstNode) {
    const auto [other_model, here, there] = two_models();
    const auto referrers = [](persistent_object* node) {
        return object_list_payloads(object_word(node, MODEL_NODE_REFERRERS));
    };
    const auto handle = [](persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    };
    const std::int32_t models[2] = {handle(model), handle(other_model)};
    const struct {
        const char* what;
        std::int32_t sub_kind, object;
        bool referenced, two_bodies, model_list;
        std::int32_t count;
        double volume;  // of the first node's body, 0: it has none
        bool first_in_other_model, current_other_model, later_refers, refers_to_references;
    } cases[] = {
        {"references in two models, two bodies", 106, 0, true, true, false, 2, 12.0, false,
         true, false, false},
        {"every model of the list, two bodies", 108, CREATE_IN_MODELS, true, true, true, 2, 12.0,
         false, true, true, false},
        {"one model on references in two, two bodies", 107, CREATE_IN_ONE_MODEL, true, true,
         false, 1, 12.0, false, false, false, true},
        {"no references, the second body first", 101, 0, false, false, false, 1, 0.0, true, true,
         false, false},
    };
    for (const auto& c : cases) {
        session_current_model_set(model);
        object_word_set(here, MODEL_NODE_REFERRERS, 0);
        object_word_set(there, MODEL_NODE_REFERRERS, 0);
        const double corner_a[3] = {0, 0, 0}, corner_b[3] = {1, 0, 0}, size[3] = {2, 2, 2};
        kernel_tag block_a = 0, block_b = 0;
        ASSERT_EQ(kernel_block_make(corner_a, size, &block_a), 0);
        ASSERT_EQ(kernel_block_make(corner_b, size, &block_b), 0);
        object_word_set(there, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block_b));
        const std::int32_t bodies[2] = {c.two_bodies ? block_a : block_b, block_b};
        solid_op_state state;
        state.sub_kind = c.sub_kind;
        if (c.referenced) {
            state.referenced_nodes[0] = here;
            state.referenced_nodes[1] = there;
        }
        std::int32_t count = -1;
        persistent_object** nodes = nullptr;
        std::uint8_t single = 9;
        message_code status = -1;
        solid_feature_create_in_models(&state, c.object, c.model_list ? 2 : 0,
                                       c.model_list ? models : nullptr, c.two_bodies ? 2 : 1,
                                       bodies, &count, &nodes, &single, &status);
        EXPECT_EQ(status, 0) << c.what;
        ASSERT_EQ(count, c.count) << c.what;
        persistent_object* first = nodes[0];
        EXPECT_EQ(model_identity_of(first), handle(c.first_in_other_model ? other_model : model))
            << c.what;
        EXPECT_EQ(session_current_model_get(), c.current_other_model ? other_model : model)
            << c.what;
        std::int32_t body = 0;
        node_kernel_body_get(first, &body);
        if (c.volume == 0.0) {
            EXPECT_EQ(body, 0) << c.what;
        } else {
            EXPECT_EQ(body, block_a) << c.what;
            double volume = 0.0, kept = 0.0;
            std::int32_t error = -1;
            kernel_body_volume(&body, &volume, &error);
            EXPECT_NEAR(volume, c.volume, 1e-9) << c.what;
            kernel_body_volume(&block_b, &kept, &error);
            EXPECT_NEAR(kept, 8.0, 1e-9) << c.what;
        }
        // Who refers to whom.
        using Payloads = std::vector<std::uint32_t>;
        const Payloads none, first_only = {object_id(first)};
        EXPECT_EQ(referrers(first), c.later_refers ? Payloads{object_id(nodes[1])} : none)
            << c.what;
        EXPECT_EQ(referrers(here), c.refers_to_references ? first_only : none) << c.what;
        EXPECT_EQ(referrers(there), c.refers_to_references ? first_only : none) << c.what;
        mem_free(nodes);
        object_word_set(there, MODEL_NODE_RESULT, 0);
    }
}

// Bodies united into a node's result one after another: a tool the kernel refuses to unite (a
// sheet, a body deleted before) stays out with the generic error while the blocks before and
// after it are still united; a node without a body takes the first body as its own.
TEST_F(SolidOpHelpers, BodiesAreUnitedIntoTheNodesResultAndARefusedToolStaysOut) {
    enum class Tool { block, sheet, deleted };
    const struct {
        const char* what;
        bool own_body;
        std::vector<Tool> tools;
        message_code status;
        double volume;  // of the node's body afterwards
    } cases[] = {
        {"an overlapping block", true, {Tool::block}, 0, 12.0},
        {"a sheet before the block", true, {Tool::sheet, Tool::block}, GENERIC_ERROR_CODE, 12.0},
        {"a deleted body before the block",
         true,
         {Tool::deleted, Tool::block},
         GENERIC_ERROR_CODE,
         12.0},
        {"a sheet alone", true, {Tool::sheet}, GENERIC_ERROR_CODE, 8.0},
        {"no body of its own", false, {Tool::block}, 0, 8.0},
    };
    for (const auto& c : cases) {
        persistent_object* feature = node(1);
        const double corner_a[3] = {0, 0, 0}, corner_b[3] = {1, 0, 0}, size[3] = {2, 2, 2};
        kernel_tag own = 0;
        ASSERT_EQ(kernel_block_make(corner_a, size, &own), 0);
        if (c.own_body)
            object_word_set(feature, MODEL_NODE_RESULT, static_cast<std::uint32_t>(own));
        std::vector<std::int32_t> tools;
        for (const Tool tool : c.tools) {
            kernel_tag made = 0;
            ASSERT_EQ(kernel_block_make(corner_b, size, &made), 0);
            std::int32_t error = -1;
            if (tool == Tool::sheet) {
                std::int32_t count = 0;
                kernel_tag* faces = nullptr;
                ASSERT_EQ(kernel_entity_items_b(made, &count, &faces), 0);
                kernel_entry_069(&faces[0], &made, &error);
                mem_free(faces);
                ASSERT_EQ(error, 0) << c.what;
            } else if (tool == Tool::deleted) {
                kernel_delete_a(&made, &error);
                ASSERT_EQ(error, 0) << c.what;
            }
            tools.push_back(made);
        }
        message_code status = -1;
        feature_bodies_combine(feature, static_cast<std::int32_t>(tools.size()), tools.data(),
                               &status);
        EXPECT_EQ(status, c.status) << c.what;
        std::int32_t body = 0;
        node_kernel_body_get(feature, &body);
        EXPECT_EQ(body, c.own_body ? own : tools.front()) << c.what;
        EXPECT_NEAR(rebuild_test::volume_of(body), c.volume, 1e-9) << c.what;
    }
}

// A feature made from a state keeps, in the words of its family, the parameter items named by
// the state (walls only for a thin feature) and the frame in kernel units.
TEST_F(SolidOpHelpers, AFeatureMadeFromAStateKeepsItsFamilysParameterWords) {
    // The parameters are items of the current container.
    persistent_object* record =
        store_handle_object(container_record_create(current_container(), nullptr));
    char taper[] = "taper", extent_a[] = "depth", extent_b[] = "back", wall_a[] = "inner",
         wall_b[] = "outer";
    for (const char* name : {taper, extent_a, extent_b, wall_a, wall_b})
        ASSERT_NE(container_item_add(record, name, 1.0, nullptr), nullptr) << name;
    const struct {
        std::int32_t sub_kind;
        double thickness;
        Words named, unnamed;
    } cases[] = {
        {101, 1.0, {43, 39, 40, 41, 42}, {}},
        {101, 0.0, {43, 39, 40}, {41, 42}},
        {201, 2.0, {45, 46, 47, 48}, {}},
        {300, 1.0, {27, 28}, {}},
        {300, 0.0, {}, {27, 28}},
        {400, 0.0, {21, 22}, {}},
    };
    for (const auto& c : cases) {
        solid_op_state state;
        state.sub_kind = c.sub_kind;
        state.thickness[0] = c.thickness;
        state.taper_angle_name = taper;
        state.extent_names[0] = extent_a;
        state.extent_names[1] = extent_b;
        state.thickness_names[0] = wall_a;
        state.thickness_names[1] = wall_b;
        state.frame_point[0] = 3.0;
        persistent_object* made = nullptr;
        message_code status = -1;
        solid_feature_create_from_state(&state, 0, 1, &made, &status);
        ASSERT_EQ(status, 0) << c.sub_kind;
        ASSERT_NE(made, nullptr) << c.sub_kind;
        EXPECT_EQ(made, node_last_created_get());
        const persistent_object* definition = object_ref(made, NODE_DEFINITION);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(solid_definition_sub_kind(definition), c.sub_kind);
        for (const std::int32_t word : c.named)
            EXPECT_NE(object_ref(definition, word), nullptr) << c.sub_kind << " word " << word;
        for (const std::int32_t word : c.unnamed)
            EXPECT_EQ(object_ref(definition, word), nullptr) << c.sub_kind << " word " << word;
        if (c.sub_kind == 101) {
            double from_kernel = 1.0, to_kernel = 1.0;
            (void)unit_factors_get(&from_kernel, &to_kernel);
            EXPECT_DOUBLE_EQ(object_double(definition, SOLID_ORIGIN), 3.0 * to_kernel);
        }
        EXPECT_EQ(solid_op_state_of(definition), nullptr) << "the state stays with the engine";
    }
    // A name that names no item ends the creation with the look-up's code; no node is made.
    char missing[] = "missing";
    solid_op_state state;
    state.sub_kind = 101;
    state.taper_angle_name = missing;
    persistent_object* last = node_last_created_get();
    persistent_object* made = nullptr;
    message_code status = 0;
    solid_feature_create_from_state(&state, 0, 1, &made, &status);
    EXPECT_EQ(status, RELATION_NO_SUCH_ITEM);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(node_last_created_get(), last);
}

}  // namespace
