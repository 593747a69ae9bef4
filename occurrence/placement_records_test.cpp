// Placement records and the instance trees they make, on the real entity database and object
// store: placement cycles refused before anything is made, the first record making the roots,
// unit ratios in the stored matrix, a two-level tree with its absolute placements and their
// propagation, copy trees of definition uses, removal with its channel events, and path records.
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "entitydb/attachments.h"
#include "entitydb/records.h"
#include "entitydb/worksets.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"

namespace {

using occurrence_test::raised;

// Three models A, B and C, each with its definition; A places B and B places C unless a test
// makes its own records.
class PlacedModels : public occurrence_test::ThreeModels {
protected:
    std::uint32_t place(std::uint32_t placing, std::uint32_t placed, const placement_matrix& m) {
        return placement_record_create({placing, placed, &m, 0, "placed", 0, 3});
    }
    static persistent_object* root_of_definition(std::uint32_t definition) {
        return object_at(object_word(occurrence_object(definition), DEFINITION_WORD_ROOT));
    }
    static std::vector<std::uint32_t> children_of(persistent_object* instance) {
        std::int32_t count = 0;
        std::uint32_t* children = instance_children(object_to_handle(instance), &count);
        std::vector<std::uint32_t> found(children, children + count);
        mem_free(children);
        return found;
    }
    static void expect_point(std::uint32_t instance, const double (&p)[3],
                             const double (&want)[3]) {
        double out[3];
        transform_point_by_instance_placement(p, instance, out);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], want[k], 1e-9) << k;
    }

    const placement_matrix shifted = occurrence_double::placement(1, {10.0, 0.0, 0.0}, 1.0);
    const placement_matrix lifted = occurrence_double::placement(0, {0.0, 0.0, 5.0}, 1.0);
};

// Counts the records sent on a channel of one handle (channels 2, 3, 5 and 6).
struct HandleEvents {
    static void add(const void* record, void* user) {
        static_cast<HandleEvents*>(user)->handles.push_back(
            *static_cast<const std::uint32_t*>(record));
    }
    std::vector<std::uint32_t> handles;
};

TEST_F(PlacedModels, APlacementCycleIsRefusedBeforeAnythingIsMade) {
    EXPECT_EQ(raised([&] { (void)place(a, a, shifted); }), OCCURRENCE_SELF_PLACEMENT);
    (void)place(a, b, shifted);
    (void)place(b, c, lifted);
    for (const auto& [placing, placed] : {std::pair{c, a}, std::pair{b, a}, std::pair{c, b}})
        EXPECT_EQ(raised([&] { (void)place(placing, placed, shifted); }),
                  OCCURRENCE_SELF_PLACEMENT);
    std::uint32_t cursor = 0;
    EXPECT_EQ(placement_record_next(c, &cursor), 0u);  // C still places nothing
    EXPECT_EQ(root_of_definition(c), nullptr);
    EXPECT_TRUE(definition_reaches(a, c));
    EXPECT_FALSE(definition_reaches(c, a));
    EXPECT_EQ(raised([&] {
                  (void)placement_record_create({a, b, &shifted, 0, "placed", 0, 4});
              }),
              65);
}

TEST_F(PlacedModels, TheFirstRecordMakesTheRootsTheSecondDoesNot) {
    const std::uint32_t use = definition_use_create(a);
    EXPECT_EQ(definition_use_copy_root(occurrence_object(use)), 0u);  // A has no tree yet
    HandleEvents added;
    placement_added_subscribe(HandleEvents::add, &added);
    const std::uint32_t first = place(a, b, shifted);
    persistent_object* root = root_of_definition(a);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->class_id, instance_class());
    persistent_object* copy_root = object_at(definition_use_copy_root(occurrence_object(use)));
    ASSERT_NE(copy_root, nullptr);
    EXPECT_EQ(copy_root->class_id, instance_class_b());
    EXPECT_EQ(object_at(object_word(copy_root, INSTANCE_WORD_SOURCE)), root);
    const std::uint32_t second = place(a, b, lifted);
    EXPECT_EQ(root_of_definition(a), root);
    EXPECT_EQ(object_at(definition_use_copy_root(occurrence_object(use))), copy_root);
    EXPECT_EQ(added.handles, (std::vector<std::uint32_t>{first, second}));
    // Both trees have a child per record; the copies stand for the own tree's children.
    EXPECT_EQ(children_of(root).size(), 2u);
    EXPECT_EQ(children_of(copy_root).size(), 2u);
    std::int32_t count = 0;
    std::uint32_t* records = placement_records_of_definition(a, &count);
    EXPECT_EQ(std::vector<std::uint32_t>(records, records + count),
              (std::vector<std::uint32_t>{second, first}));
    mem_free(records);
    std::uint32_t* placed = placed_definitions_sorted(a, &count);
    EXPECT_EQ(std::vector<std::uint32_t>(placed, placed + count), std::vector<std::uint32_t>{b});
    mem_free(placed);
    EXPECT_EQ(placement_record_owner(first), a);
    EXPECT_EQ(placement_record_placed(first), b);
    EXPECT_TRUE(has_placement_records(b));
    EXPECT_FALSE(has_placement_records(a));
}

TEST_F(PlacedModels, TheStoredDivisorCarriesTheRatioOfTheUnits) {
    const struct {
        std::uint32_t placing_kind, placed_kind;
        double divisor;
    } cases[] = {{1, 1, 1.0}, {0, 0, 1.0}, {1, 0, 25.4}, {0, 1, 1.0 / 25.4}};
    for (const auto& row : cases) {
        object_word_set(container_settings_record(model.id), SETTINGS_UNIT_KIND_WORD,
                        row.placing_kind);
        object_word_set(container_settings_record(models[0].id), SETTINGS_UNIT_KIND_WORD,
                        row.placed_kind);
        const placement_matrix given = occurrence_double::placement(0, {2.0, 0.0, 0.0}, 2.0);
        placement_matrix stored;
        ASSERT_TRUE(placement_record_matrix(place(a, b, given), &stored));
        EXPECT_EQ(stored.element[15], row.divisor) << row.placing_kind << row.placed_kind;
        EXPECT_DOUBLE_EQ(stored.element[3], 2.0 * row.divisor);
    }
}

TEST_F(PlacedModels, ATwoLevelTreeIsPlacedAndMovedAsAWhole) {
    const std::uint32_t outer = place(a, b, shifted);
    const std::uint32_t inner = place(b, c, lifted);
    persistent_object* root = root_of_definition(a);
    ASSERT_EQ(children_of(root).size(), 1u);
    const std::uint32_t in_b = children_of(root)[0];
    ASSERT_EQ(children_of(occurrence_object(in_b)).size(), 1u);
    const std::uint32_t in_c = children_of(occurrence_object(in_b))[0];
    EXPECT_EQ(proxy_target(in_c), c);
    EXPECT_EQ(path_key_of(in_c), inner);
    // The point (1, 0, 0) of C: lifted by 5, then turned a quarter and shifted by 10.
    expect_point(in_c, {1.0, 0.0, 0.0}, {10.0, 1.0, 5.0});
    struct Moves {
        static void add(const void* record, void* user) {
            const auto* moved = static_cast<const placement_moved_record*>(record);
            static_cast<Moves*>(user)->seen.push_back(
                {moved->placement_record, moved->transform[3]});
        }
        std::vector<std::pair<std::uint32_t, double>> seen;
    } moves;
    placement_moved_subscribe(Moves::add, &moves);
    const placement_matrix along = occurrence_double::placement(0, {0.0, 0.0, 100.0}, 1.0);
    placement_record_transform(outer, along);
    expect_point(in_b, {0.0, 0.0, 0.0}, {10.0, 0.0, 100.0});
    expect_point(in_c, {1.0, 0.0, 0.0}, {10.0, 1.0, 105.0});
    ASSERT_EQ(moves.seen.size(), 1u);
    EXPECT_EQ(moves.seen[0].first, outer);
    // A placement that stays as it is changes nothing below it.
    object_double_set(occurrence_object(in_c), INSTANCE_WORD_PLACEMENT + 2 * 3, 77.0);
    instance_placement_propagate(occurrence_object(in_b), nullptr);
    EXPECT_EQ(object_double(occurrence_object(in_c), INSTANCE_WORD_PLACEMENT + 2 * 3), 77.0);
    EXPECT_EQ(raised([&] {
                  placement_record_transform(
                      outer, occurrence_double::placement(0, {1.0e12, 0.0, 0.0}, 1.0));
              }),
              OCCURRENCE_TRANSLATION_BOUNDS);
}

TEST_F(PlacedModels, AUseCopiesTheTreeAndTakesALocalPlacement) {
    (void)place(a, b, shifted);
    (void)place(b, c, lifted);
    const std::uint32_t use = definition_use_create(a);
    persistent_object* copy_root = object_at(definition_use_copy_root(occurrence_object(use)));
    ASSERT_NE(copy_root, nullptr);
    const std::uint32_t copy_b = children_of(copy_root)[0];
    const std::uint32_t copy_c = children_of(occurrence_object(copy_b))[0];
    EXPECT_EQ(is_copy_instance_handle(copy_c), 1);
    EXPECT_EQ(occurrence_source(copy_c),
              children_of(occurrence_object(children_of(root_of_definition(a))[0]))[0]);
    expect_point(copy_c, {1.0, 0.0, 0.0}, {10.0, 1.0, 5.0});
    placement_matrix local = occurrence_double::placement(0, {0.0, 3.0, 0.0}, 1.0 + 1e-12);
    instance_local_placement_set(copy_b, local);
    std::uint8_t use_source = 9;
    placement_matrix kept;
    EXPECT_TRUE(instance_local_placement_get(copy_b, &use_source, &kept));
    EXPECT_EQ(kept.element[15], 1.0);
    EXPECT_EQ(use_source, 0);
    // The copy of B moves by its local placement, and the copy of C with it.
    expect_point(copy_c, {1.0, 0.0, 0.0}, {7.0, 1.0, 5.0});
    local.element[12] = 0.5;
    EXPECT_EQ(raised([&] { instance_local_placement_set(copy_b, local); }), PLACEMENT_REFUSED);
    instance_local_placement_clear(copy_b);
    expect_point(copy_c, {1.0, 0.0, 0.0}, {10.0, 1.0, 5.0});
}

TEST_F(PlacedModels, RemovingTheLastRecordTakesTheRootsAndTellsOfOwnInstancesOnly) {
    const std::uint32_t record = place(a, b, shifted);
    (void)place(b, c, lifted);
    const std::uint32_t use = definition_use_create(a);
    persistent_object* root = root_of_definition(a);
    const std::uint32_t in_b = children_of(root)[0];
    const std::uint32_t in_c = children_of(occurrence_object(in_b))[0];
    HandleEvents deleted, unplaced;
    instance_deleted_subscribe(HandleEvents::add, &deleted);
    definition_unplaced_subscribe(HandleEvents::add, &unplaced);
    EXPECT_EQ(placement_record_remove(record), 0);
    EXPECT_EQ(root_of_definition(a), nullptr);
    EXPECT_EQ(definition_use_copy_root(occurrence_object(use)), 0u);
    std::vector<std::uint32_t> expected{in_c, in_b, object_to_handle(root)};
    std::sort(expected.begin(), expected.end());
    std::sort(deleted.handles.begin(), deleted.handles.end());
    EXPECT_EQ(deleted.handles, expected);  // three own instances; the copies send nothing
    EXPECT_EQ(unplaced.handles, std::vector<std::uint32_t>{b});
    std::uint32_t cursor = 0;
    EXPECT_EQ(placement_record_next(a, &cursor), 0u);
    EXPECT_FALSE(has_placement_records(b));
    // B still places C in its own tree.
    EXPECT_EQ(children_of(root_of_definition(b)).size(), 1u);
}

TEST_F(PlacedModels, QueriesOverPlacingAndPlacedModels) {
    (void)place(a, b, shifted);
    (void)place(a, b, lifted);
    (void)place(b, c, lifted);
    const auto list = [](std::uint32_t* array, std::int32_t count) {
        std::vector<std::uint32_t> found(array, array + count);
        mem_free(array);
        std::sort(found.begin(), found.end());
        return found;
    };
    std::int32_t count = 0;
    std::uint32_t* array = nullptr;
    attached_instances_in_container(a, b, &count, &array);
    EXPECT_EQ(list(array, count).size(), 2u);  // the two children of A's root
    members_of(c, &count, &array);
    EXPECT_EQ(list(array, count).size(), 3u);  // two in A's tree, one in B's
    std::uint8_t flag = 9;
    array = placing_owner_definitions(c, &count, &flag);
    EXPECT_EQ(list(array, count), std::vector<std::uint32_t>{b});
    EXPECT_EQ(flag, 0);
    placing_definitions_sorted(b, &count, &array);
    EXPECT_EQ(list(array, count), std::vector<std::uint32_t>{a});
    const std::uint32_t in_c =
        children_of(occurrence_object(children_of(root_of_definition(a))[0]))[0];
    definition_instance_containers(in_c, &count, &array);
    ASSERT_GE(count, 1);
    EXPECT_EQ(array[0], models[1].id);  // the placed model's own container first
    const std::vector<std::uint32_t> containers = list(array, count);
    EXPECT_EQ(std::adjacent_find(containers.begin(), containers.end()), containers.end());
    EXPECT_EQ(container_instances_of_model(model.id, models[1].id, &array), 2);
    mem_free(array);
    EXPECT_EQ(container_instances_of_model(model.id, models[0].id, &array), 2);  // not below
    mem_free(array);
}

// The model a tag stands for, the definition an instance places and the owner of its names and
// labels (the same definition). The fault: the container of the model an instance places was
// taken as the container its definition object lies in (the placing model), resolving a handle
// that is no instance gave 0 instead of the handle, and every handle, an instance too, owned its
// own names.
TEST_F(PlacedModels, AnInstanceStandsForThePlacedModelAndOtherHandlesForThemselves) {
    (void)place(a, b, shifted);
    const std::uint32_t instance = children_of(root_of_definition(a))[0];
    ASSERT_EQ(is_instance_handle(instance), 1);
    const entity_tag line = make(3);
    struct Case {
        const char* what;
        std::uint32_t tag;
        std::uint32_t model;       // owner_id_of_owner
        std::uint32_t definition;  // instance_definition_resolve and instance_definition
    };
    // What the stand-ins gave: an instance of B and B's definition both the container of the
    // definition object; the line 0 as its definition; every handle its own names' owner.
    const Case cases[] = {
        {"an instance of B", instance, models[0].id, b},
        {"B's definition", b, models[0].id, b},
        {"a line of A", line, model.id, line},
        {"no tag", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(owner_id_of_owner(c.tag), c.model) << c.what;
        EXPECT_EQ(instance_definition_resolve(c.tag), c.definition) << c.what;
        EXPECT_EQ(instance_definition(c.tag), c.definition) << c.what;
    }
    EXPECT_EQ(attribute_target_checked(instance), b);
    EXPECT_EQ(raised([&] { (void)attribute_target_checked(line); }), OCCURRENCE_NO_OWNER);
}

TEST_F(PlacedModels, ALoadedDefinitionCarriesATextAndAStubRefusesIt) {
    EXPECT_EQ(definition_text_get(b), nullptr);
    definition_text_set(b, "bracket, left");
    EXPECT_STREQ(definition_text_get(b), "bracket, left");
    EXPECT_EQ(definition_text_get(c), nullptr);  // each definition its own
    const std::uint32_t stub_handle = 0x7777;
    (void)stub_create(owner_id_root_class(), models[0].id, stub_handle);
    EXPECT_EQ(raised([&] { (void)definition_text_get(stub_handle); }), OCCURRENCE_STUB_TARGET);
    EXPECT_EQ(raised([&] { definition_text_set(stub_handle, "x"); }), OCCURRENCE_STUB_TARGET);
    EXPECT_EQ(raised([&] { (void)definition_text_get(0); }), OCCURRENCE_NO_OWNER);
}

TEST_F(PlacedModels, PathRecordsCompareMatchAndDescend) {
    const std::uint32_t outer = place(a, b, shifted);
    const std::uint32_t inner = place(b, c, lifted);
    persistent_object* root = root_of_definition(a);
    const std::uint32_t in_b = children_of(root)[0];
    const std::uint32_t in_c = children_of(occurrence_object(in_b))[0];
    persistent_object* empty = path_of(object_to_handle(root));
    persistent_object* to_b = path_of(in_b);
    persistent_object* to_c = path_of(in_c);
    EXPECT_EQ(path_record_length(empty), 0);
    EXPECT_EQ(ancestor_at_depth(empty, in_c), in_c);
    EXPECT_EQ(path_record_length(to_c), 2);
    EXPECT_EQ(path_record_key(to_c, 0), inner);
    EXPECT_EQ(path_record_key(to_c, 1), outer);
    const struct {
        const persistent_object *x, *y;
        std::int32_t compared;
    } cases[] = {
        {empty, empty, 1}, {empty, to_b, 0}, {to_b, empty, 2}, {to_b, to_b, 1}, {to_b, to_c, 3}};
    for (const auto& row : cases) EXPECT_EQ(path_record_compare(row.x, row.y), row.compared);
    EXPECT_EQ(path_record_descend(object_to_handle(root), to_c), in_c);
    EXPECT_EQ(path_record_find_instance(to_c), in_c);
    persistent_object* kept_a = nullptr;
    persistent_object* kept_b = nullptr;
    EXPECT_EQ(common_ancestor(in_c, in_b, true, &kept_a, &kept_b), in_b);
    EXPECT_EQ(path_record_length(kept_a), 1);
    EXPECT_EQ(path_record_length(kept_b), 0);
    // A path that stops at B's instance matches the instance of C below it.
    persistent_object* stopped = path_record_build(
        in_c,
        [](std::uint32_t tag, void* user) { return tag == *static_cast<std::uint32_t*>(user); },
        const_cast<std::uint32_t*>(&in_b), nullptr, nullptr);
    std::uint32_t* matched = nullptr;
    EXPECT_EQ(path_record_match(stopped, &matched), 1);
    EXPECT_EQ(matched[0], in_c);
    mem_free(matched);
    for (persistent_object* record : {empty, to_b, to_c, kept_a, kept_b, stopped})
        path_record_delete(record);
}

}  // namespace
