// Placement patterns, connection sets, variant records, stamps and used-definition records, and
// the consistency checks, on the real entity database and object store over the placed tree of
// the display tests (A places B through record ab, B places C through record bc).
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/nodes.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/compound_body_test_support.h"
#include "occurrence/connections.h"
#include "occurrence/patterns.h"
#include "occurrence/placed_tree_test_support.h"
#include "occurrence/stamps.h"
#include "occurrence/variants.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"

namespace {

using occurrence_test::raised;
namespace assembly = occurrence_assembly;

// Fixture for all the tests. As the helpers and tests use them, `model` holds A's entities,
// `models[0]` B's and `models[1]` C's, and `make` without a model makes in A's. `b_in_a` and
// `c_in_a` are instances in A's tree, so `c_in_a` lies below the instance that record `ab`
// realises.
class Assembly : public occurrence_test::PlacedTree {
protected:
    static constexpr std::int32_t NOTE = 42;  // annotations pass every group

    void SetUp() override {
        // The flag word of the annotation class is set before the base builds the tree, so the
        // class already has its flags when the first model and instance come into being.
        entity_type_flag_word_set(NOTE, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        PlacedTree::SetUp();
    }
    // Counts the records that A itself holds, not the places where A is put: with `ab` alone it
    // answers 1, and `bc` is not counted because it belongs to B. Many tests compare this number
    // before and after a call to see whether a record was made or lost. The handle array is freed
    // at once because just the count is wanted.
    std::int32_t records_of_a() {
        std::int32_t count = 0;
        mem_free(placement_records_of_definition(a, &count));
        return count;
    }
    // Copies the array that `pattern_cells` hands over into a vector and frees it, so callers own
    // nothing. With no cells the pointer is null and the count 0, which still forms a valid empty
    // range.
    std::vector<std::uint32_t> cells(std::uint32_t pattern, bool with_empty) {
        std::uint32_t* handles = nullptr;
        const std::int32_t count = pattern_cells(pattern, with_empty, &handles);
        std::vector<std::uint32_t> out(handles, handles + count);
        mem_free(handles);
        return out;
    }
    // Makes a pattern named "row" led by `ab`. The two references are the count references of the
    // two directions, 0 meaning none, and the other two reference pairs stay empty. A failed
    // creation is reported by the expectation but doesn't stop the test, so the caller goes on
    // with whatever handle is in `pattern`.
    std::uint32_t dimension_pattern(std::int32_t type, std::uint32_t first_ref,
                                    std::uint32_t second_ref) {
        const std::uint32_t counts[2] = {first_ref, second_ref}, none[2] = {0, 0};
        std::uint32_t pattern = 0;
        EXPECT_EQ(dimension_pattern_create(type, ab, counts, none, none, "row", &pattern), 0);
        return pattern;
    }
    // An item of the older stored form at the index of the set, as a restored model holds it.
    static void older_item_put(std::uint32_t set, std::int32_t index,
                               const std::array<std::uint32_t, assembly::OLD_WORDS>& words) {
        persistent_object* older = object_create(assembly::connection_item_v1_class());
        for (std::int32_t k = 0; k < assembly::OLD_WORDS; ++k)
            object_word_set(older, k, words[static_cast<std::size_t>(k)]);
        persistent_object* holder = occurrence_object(set);
        const attr_key key = assembly::key_of(holder, assembly::SET_ITEMS);
        // The array is resized just when it is too short, because a resize to `index + 1` on a
        // longer array would cut off later items. Putting index 1 into an array of one item makes
        // it two long, while putting index 0 again leaves the length alone.
        if (attr_array_count(holder, key) <= index) (void)attr_array_resize(holder, key, index + 1);
        attr_objects_set(holder, key, index, 1, &older);
    }
    // Answers the first end for 0 and the second end for any other `which`. It goes through
    // `connection_item_at`, which makes missing items on demand, so asking beyond the last item
    // lengthens the set instead of failing.
    static persistent_object* end_at(std::uint32_t set, std::int32_t index, std::int32_t which) {
        return object_ref(connection_item_at(set, index), which == 0
                                                              ? assembly::ITEM_WORD_FIRST_END
                                                              : assembly::ITEM_WORD_SECOND_END);
    }
    // Tells whether the entity has its node at present. The touching test drops nodes first and
    // uses this afterwards to see which entities were woken.
    static bool has_node(std::uint32_t handle) {
        std::uint8_t has = 0;
        entity_has_node(handle, &has);
        return has != 0;
    }
    // A variant entity of A standing for the primary in C's instance, marked as a variant.
    entity_tag variant_in_c(entity_tag primary) {
        const entity_tag variant = make(LINE);
        std::uint32_t record = 0;
        // The record ties primary, variant and instance together, and the status bit marks the
        // entity itself as a variant. These are two separate steps here, so code that builds a
        // record by hand has to set the bit too when the entity is to count as a variant.
        variant_record_create({primary, variant, c_in_a}, &record);
        entity_set_status_bit6(variant, 1);
        return variant;
    }
    // The definition's root word is an object index and not a handle, so it goes through
    // `object_at` to the object and then back to a handle that the instance functions accept.
    std::uint32_t instance_root(std::uint32_t definition) {
        return object_to_handle(
            object_at(object_word(occurrence_object(definition), DEFINITION_WORD_ROOT)));
    }
};

// ---- Patterns ---------------------------------------------------------------------------------

TEST_F(Assembly, APatternTakesOneDimensionPerLeadingCountReferenceAndItsLeaderIsTheBase) {
    const entity_tag first = make(LINE), second = make(LINE);
    struct Case {
        std::int32_t type;
        std::uint32_t refs[2];
        std::int32_t dimensions;
    };
    // References count from the front until the first missing one. For type 2, {first, 0} gives 1
    // dimension, {first, second} gives 2, and {0, second} gives 0 because the gap comes first.
    // Type 3 given both references still has 1, so the type limits the number as well.
    for (const Case& c : {Case{2, {first, 0}, 1}, Case{2, {first, second}, 2},
                          Case{2, {0, second}, 0}, Case{3, {first, second}, 1}}) {
        const std::uint32_t pattern = dimension_pattern(c.type, c.refs[0], c.refs[1]);
        EXPECT_EQ(pattern_dimension_number(pattern), c.dimensions) << c.type;
        EXPECT_EQ(pattern_type(pattern), c.type);
        EXPECT_EQ(pattern_base_get(pattern), ab);
        // Each reference hangs the pattern's handle on what it refers to.
        EXPECT_EQ(attachment_has(pattern, first), c.refs[0] != 0 ? 1 : 0);
        char* name = pattern_name(pattern);
        EXPECT_STREQ(name, "row");
        mem_free(name);
    }
    const std::uint32_t none[2] = {0, 0};
    std::uint32_t pattern = 0;
    // An unsupported type is refused through the returned code, not by raising, so this call needs
    // no `raised` wrapper. The four patterns made in the loop are untouched by it.
    EXPECT_EQ(dimension_pattern_create(4, ab, none, none, none, nullptr, &pattern), 650004);
    EXPECT_TRUE(pattern_is_base(ab));
    std::int32_t found = 0;
    std::uint32_t* patterns = nullptr;
    EXPECT_EQ(patterns_of_placement(ab, false, &found, &patterns), 0);
    mem_free(patterns);
    EXPECT_EQ(found, 3);  // the pattern without dimensions holds no cell
}

TEST_F(Assembly, ThePatternBaseIsNotRemovedAndNothingChanges) {
    (void)dimension_pattern(2, make(LINE), 0);
    // The refusal has to come before anything is taken apart. The next lines therefore look at
    // three separate places that a half-done removal would damage: the record list of A, the child
    // below the root, and the path key that links the child to its record.
    EXPECT_EQ(placement_record_remove(ab), OCCURRENCE_REMOVAL_REFUSED);
    EXPECT_EQ(records_of_a(), 1);
    EXPECT_EQ(only_child(root), b_in_a);
    EXPECT_EQ(path_key_of(b_in_a), ab);
}

TEST_F(Assembly, TheGridGrowsWithCopiesOfTheLeaderOnlyWhenAskedAndShrinksKeepingRecords) {
    const std::uint32_t pattern = dimension_pattern(2, make(LINE), 0);
    // Three cells in the first direction and one in the second, so the grid is a single row of 3 x
    // 1.
    const std::int32_t three[2] = {3, 1};
    pattern_resize(pattern, three, false);
    EXPECT_EQ(records_of_a(), 1);  // without the create flag nothing is made
    // Empty cells are asked for as well, so the single entry shows that the grid did not grow to
    // three cells with two of them unfilled.
    EXPECT_EQ(cells(pattern, true), (std::vector<std::uint32_t>{ab}));
    pattern_resize(pattern, three, true);
    const std::vector<std::uint32_t> grown = cells(pattern, false);
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_EQ(records_of_a(), 3);
    // The new records are copies of the leader: they place the same definition B and carry its
    // name.
    EXPECT_EQ(placement_record_placed(grown[2]), b);
    EXPECT_STREQ(entity_name_text(grown[2]), "placed");
    std::int32_t index[2] = {};
    // Cell indices count from 0 in each direction, so the third record of the 3 x 1 row is found
    // at {2, 0}.
    ASSERT_TRUE(pattern_cell_find(pattern, grown[2], index));
    EXPECT_EQ(index[0], 2);
    // Shrinking without the flag clears the cells and leaves the records.
    const std::int32_t one[2] = {1, 1};
    pattern_resize(pattern, one, false);
    EXPECT_EQ(cells(pattern, true), (std::vector<std::uint32_t>{ab}));
    EXPECT_EQ(records_of_a(), 3);
    EXPECT_FALSE(placement_in_pattern(grown[2]));
    // A grid whose counts multiply to 0 has no cells to walk.
    const std::int32_t none[2] = {0, 1};
    pattern_resize(pattern, none, false);
    // The pointer starts with a value that is not null, so the null check below shows that
    // `pattern_cells` writes its output even when there are no cells. The value is never
    // dereferenced or freed.
    std::uint32_t* handles = reinterpret_cast<std::uint32_t*>(1);
    EXPECT_EQ(pattern_cells(pattern, true, &handles), 0);
    EXPECT_EQ(handles, nullptr);
}

TEST_F(Assembly, PatternCountsFromNegativeOrHugeValuesAreRefused) {
    struct Case {
        double value;
        std::int32_t count;  // -1: refused
    };
    // Accepted values lose their fraction, so 3.7 gives 3, and 32767 is the largest count. The
    // sign has to be tested before the fraction is cut: -0.5 would otherwise become 0 and pass.
    // Not-a-number and infinity are listed because converting them to an integer has no defined
    // result.
    for (const Case& c :
         {Case{3.7, 3}, Case{0.0, 0}, Case{32767.0, 32767}, Case{-1.0, -1}, Case{-0.5, -1},
          Case{32768.0, -1}, Case{1e12, -1}, Case{std::numeric_limits<double>::quiet_NaN(), -1},
          Case{std::numeric_limits<double>::infinity(), -1}}) {
        // Starts at -2, which is neither a valid count nor the mark for a refusal, so a call that
        // neither raises nor stores a count fails the comparison.
        std::int32_t count = -2;
        const message_code code = raised([&] { count = pattern_count_of_value(c.value); });
        if (c.count < 0)
            EXPECT_EQ(code, OCCURRENCE_PATTERN_COUNT) << c.value;
        else
            EXPECT_EQ(count, c.count) << c.value;
    }
    const std::uint32_t pattern = dimension_pattern(2, make(LINE), make(LINE));
    // The first two pairs fail on a single count. In {400, 400} each count is allowed, but the
    // product of 160000 cells is above 32767, so the limit applies to the whole grid too.
    for (const auto& wanted :
         {std::array<std::int32_t, 2>{40000, 1}, std::array<std::int32_t, 2>{-3, 1},
          std::array<std::int32_t, 2>{400, 400}})
        EXPECT_EQ(raised([&] { pattern_resize(pattern, wanted.data(), true); }),
                  OCCURRENCE_PATTERN_COUNT);
    // The create flag was set in all three calls, so a refusal that came only after some cells
    // were filled would show here as extra records.
    EXPECT_EQ(records_of_a(), 1);
}

TEST_F(Assembly, SuspendedPatternsAreListedOnRequestAndADeletedOneGoesWithItsCellsKept) {
    const std::uint32_t first = dimension_pattern(2, make(LINE), 0);
    const std::uint32_t second = dimension_pattern(3, make(LINE), 0);
    // The result says whether the state changed: true for the first suspension, false when the
    // pattern is suspended already.
    EXPECT_TRUE(pattern_suspend(first));
    EXPECT_FALSE(pattern_suspend(first));
    // Lists the patterns of A's model and frees the returned array. With `include` false a
    // suspended pattern is left out, so after the suspension of `first` the list holds `second`
    // alone.
    const auto listed = [&](bool include) {
        std::uint32_t* handles = nullptr;
        const std::int32_t count = patterns_of_container(model.id, include, &handles);
        std::vector<std::uint32_t> out(handles, handles + count);
        mem_free(handles);
        return out;
    };
    EXPECT_EQ(listed(false), (std::vector<std::uint32_t>{second}));
    EXPECT_EQ(listed(true), (std::vector<std::uint32_t>{first, second}));
    const std::int32_t two[2] = {2, 1};
    pattern_resize(second, two, true);
    EXPECT_EQ(pattern_delete(second, false, true), 0);
    EXPECT_EQ(listed(true), (std::vector<std::uint32_t>{first}));
    EXPECT_EQ(records_of_a(), 2);  // the copy stays without the keep flag
    // The handle no longer stands for a pattern after the first deletion. A second deletion
    // answers with a code instead of raising, whereas asking a placement record for its dimensions
    // on the next line raises.
    EXPECT_EQ(pattern_delete(second, false, true), OCCURRENCE_NO_OWNER);
    EXPECT_NE(raised([&] { (void)pattern_dimension_number(ab); }), 0);
}

TEST_F(Assembly, ACellIsReplacedInPlaceButNeverTheBaseAndOnlyCellsLead) {
    const std::uint32_t pattern = dimension_pattern(2, make(LINE), 0);
    const std::int32_t three[2] = {3, 1};
    pattern_resize(pattern, three, true);
    const std::vector<std::uint32_t> before = cells(pattern, false);
    // This placement has no translation, unlike the one the cells have. That lets the test tell
    // whether a replaced cell kept its own matrix or took over the matrix of the record that was
    // put in.
    const placement_matrix still = occurrence_double::placement(0, {0.0, 0.0, 0.0}, 1.0);
    const std::uint32_t ac = placement_record_create({a, c, &still, 0, "other", 0, 1});
    const std::int32_t second[2] = {1, 0};
    std::uint32_t replaced = 0;
    pattern_cell_replace(pattern, second, ac, &replaced);
    EXPECT_EQ(replaced, 1u);
    const std::vector<std::uint32_t> after = cells(pattern, false);
    ASSERT_EQ(after.size(), 3u);
    // The cell holds another record than before, but its neighbours and the length of the row
    // stay, so a handle that was read before the replacement must be read again for this cell.
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(placement_record_placed(after[1]), c);
    placement_matrix moved{};
    child_placement_matrix_of(after[1], &moved);
    EXPECT_EQ(moved.element[3], shifted.element[3]);  // the old cell's place, the new model
    // Before the replacement A holds `ab`, its two copies and `ac`, which makes 4. One record
    // comes and one goes, so it is 4 again. Had the cell taken over `ac` itself, the count would
    // be 3, so the cell got a new record of its own.
    EXPECT_EQ(records_of_a(), 4);                     // the old cell's record went
    const std::int32_t first[2] = {0, 0};
    // Cell {0, 0} holds the leader, which the pattern is built on, so replacing it is refused even
    // though the index is inside the grid.
    EXPECT_EQ(raised([&] { pattern_cell_replace(pattern, first, ac, &replaced); }),
              OCCURRENCE_NO_OWNER);
    const std::int32_t outside[2] = {5, 0};
    EXPECT_NE(raised([&] { pattern_cell_replace(pattern, outside, ac, &replaced); }), 0);
    const std::uint32_t none[2] = {0, 0};
    // A new leader has to be a cell of the same pattern. `ac` is a record of A but not a cell, so
    // it is refused by a returned code, while the third cell is accepted and becomes the leader.
    EXPECT_EQ(dimension_pattern_update(pattern, ac, none, none, none, nullptr),
              OCCURRENCE_NO_OWNER);
    EXPECT_EQ(dimension_pattern_update(pattern, after[2], none, none, none, "moved"), 0);
    EXPECT_EQ(pattern_leader(pattern), after[2]);
}

TEST_F(Assembly, DrivenPatternsAreRefusedWhileNoObjectDrivesOneAndTheirRoutinesRefuseOtherKinds) {
    // No object of the model is of a driving form, and a driver without object is refused too.
    std::uint32_t driven = 0;
    // Four sorts of driver are tried: an ordinary entity, a placement record, no handle at all,
    // and a handle behind which there is no object. The last two show that the driver is looked up
    // with care for a missing object and not simply read.
    for (const std::uint32_t driver : {std::uint32_t{make(LINE)}, ab, 0u, 0x7fff0001u})
        EXPECT_EQ(driven_pattern_create(ab, driver, "driven", &driven), OCCURRENCE_NO_OWNER)
            << driver;
    EXPECT_EQ(driven, 0u);
    std::int32_t found = 0;
    std::uint32_t* patterns = nullptr;
    // Suspended patterns are asked for too, so the count of 0 shows that the refused creations
    // left nothing behind in any state.
    EXPECT_EQ(patterns_of_placement(ab, true, &found, &patterns), 0);
    mem_free(patterns);
    EXPECT_EQ(found, 0);

    // The driven pattern's own routines refuse a dimension pattern and anything else.
    const std::uint32_t pattern = dimension_pattern(2, make(LINE), 0);
    std::uint32_t leader = 0, driver = 0;
    std::int32_t counts[2] = {};
    char* name = nullptr;
    // This routine returns its refusal while the four in the loop below raise theirs. The name
    // stays null on refusal, so there is nothing for the caller to free.
    EXPECT_EQ(driven_pattern_get(pattern, &leader, &driver, counts, &name), OCCURRENCE_NO_OWNER);
    EXPECT_EQ(name, nullptr);
    std::uint32_t* handles = nullptr;
    for (const std::uint32_t handle : {pattern, ab}) {
        EXPECT_EQ(raised([&] { driven_pattern_reseat(handle); }), OCCURRENCE_NO_OWNER);
        EXPECT_EQ(raised([&] { (void)driven_pattern_targets(handle, &handles); }),
                  OCCURRENCE_NO_OWNER);
        EXPECT_EQ(raised([&] { (void)driven_pattern_objects(handle, &handles); }),
                  OCCURRENCE_NO_OWNER);
        EXPECT_EQ(raised([&] { (void)driven_pattern_update(handle, ab, "x"); }),
                  OCCURRENCE_NO_OWNER);
    }
    EXPECT_EQ(handles, nullptr);
    // The refused updates in the loop named `ab` as an argument, and the leader still is what it
    // was before them.
    EXPECT_EQ(pattern_leader(pattern), ab);
}

// ---- Connections ------------------------------------------------------------------------------

TEST_F(Assembly, ASetPerPlacementWhoseItemsGrowOnDemandAndReadAsMissingEnds) {
    // A placement has at most one set, found again through the placement itself. A second creation
    // for the same placement raises, so code that may meet an existing set should ask
    // `connection_set_of` first.
    const std::uint32_t set = connection_set_create(ab);
    EXPECT_EQ(connection_set_of(ab), set);
    EXPECT_NE(raised([&] { (void)connection_set_create(ab); }), 0);
    EXPECT_EQ(connection_set_container(set), model.id);
    (void)connection_item_at(set, 2);
    // Asking an empty set for index 2 made items 0, 1 and 2. Reading through `connection_item_at`
    // is therefore not free of side effects.
    EXPECT_EQ(connection_item_count(set), 3);
    connection_item_fields fields{};
    connection_item_get(set, 2, &fields);
    // An end that was never made reads as kind 10 with both words 0. Other tests pass the same
    // form, `{10, {0, 0, 0}}`, to put an item without that end.
    for (const connection_end_fields& end : fields.end) {
        EXPECT_EQ(end.kind, 10);
        EXPECT_EQ(end.reference, 0u);
        EXPECT_EQ(end.second_word, 0u);
    }
    // Removal does not make items on demand: with three items, index 3 is out of range and raises.
    // Removing index 0 then closes the gap, so the count goes from 3 to 2 and the later items move
    // down.
    EXPECT_NE(raised([&] { connection_item_remove(0, set, 3); }), 0);
    connection_item_remove(0, set, 0);
    EXPECT_EQ(connection_item_count(set), 2);
}

TEST_F(Assembly, ItemEndsAreMadeByKindAndTheSetHangsOnWhatTheyReferTo) {
    const std::uint32_t set = connection_set_create(ab);
    const entity_tag near = make(LINE), far = entitydb_test::make(models[0], LINE);
    // An end is given as its kind followed by its words: the reference, then the second word. The
    // first end refers to a line in A alone. The second refers to a line in B and names in its
    // second word the instance `c_in_a`.
    connection_item_put(set, 0, 5, {8, {near, 0, 0}}, {12, {far, c_in_a, 0}}, 0);
    connection_item_fields fields{};
    connection_item_get(set, 0, &fields);
    EXPECT_EQ(fields.kind, 5);
    EXPECT_EQ(fields.end[0].kind, 8);
    EXPECT_EQ(fields.end[0].reference, near);
    EXPECT_EQ(fields.end[1].kind, 12);
    EXPECT_EQ(fields.end[1].second_word, c_in_a);
    EXPECT_EQ(attachment_has(set, near), 1);
    EXPECT_EQ(connection_set_of_item(connection_item_at(set, 0), near), set);
    std::uint32_t reference = 0;
    std::int32_t state_1 = 0, state_2 = 0;
    std::uint32_t second_reference = 0;
    connection_item_end_state(set, 0, &reference, &state_1, &second_reference, &state_2);
    EXPECT_EQ(state_1, 1);  // only resolved ends count
    EXPECT_EQ(second_reference, far);
    EXPECT_EQ(state_2, 0);
    // Deleting the set has to undo both links, the one from the placement and the handle hung on
    // each entity referred to. Otherwise `near` would keep the handle of a set that is gone.
    connection_set_delete(set);
    EXPECT_EQ(connection_set_of(ab), 0u);
    EXPECT_EQ(attachment_has(set, near), 0);

    // Items whose ends both hold their two references: a handle no item refers to changes
    // nothing and answers the item count; a handle an item refers to leaves it.
    const std::uint32_t inner = connection_set_create(bc);
    const entity_tag other = entitydb_test::make(models[0], LINE);
    // `near` is used twice, as the reference of the first end and as the item's attached entity,
    // so forgetting it has to clear both places. `other` stands in the second word of the same end
    // and must survive.
    connection_item_put(inner, 0, 5, {8, {near, other, 0}}, {9, {far, c_in_a, 0}}, near);
    EXPECT_EQ(connection_set_forget(inner, make(LINE)), 1);
    EXPECT_EQ(connection_set_forget(inner, near), 0);
    // Forgetting clears the words that named the entity but leaves the item in the set: the end
    // still holds `other`, and the set still hangs on `other` though it has let go of `near`.
    connection_item_get(inner, 0, &fields);
    EXPECT_EQ(fields.end[0].reference, 0u);
    EXPECT_EQ(fields.end[0].second_word, other);
    EXPECT_EQ(fields.attached, 0u);
    EXPECT_EQ(attachment_has(inner, near), 0);
    EXPECT_EQ(attachment_has(inner, other), 1);
}

TEST_F(Assembly, AnOlderItemBecomesAnItemWithAnEndOfEachClass) {
    const std::uint32_t set = connection_set_create(ab);
    const entity_tag near = make(LINE), far = entitydb_test::make(models[0], LINE);
    // In the older form all words of an item lie in one row. Here word 1 is the reference of the
    // first end, words 6 and 7 are the reference and second word of the second end, and word 10 is
    // the item's kind, 3. The checks below find these values again after the upgrade.
    older_item_put(set, 0, {8, near, 0, 0, 0, 12, far, c_in_a, 0, 0, 3, 0});
    connection_items_upgrade(a);
    persistent_object* item = connection_item_at(set, 0);
    // The upgrade replaces the stored object by one of the new class, so the item must be fetched
    // after it. The two ends are now objects of their own, each with the class that fits its kind.
    EXPECT_EQ(item->class_id, assembly::connection_item_class());
    EXPECT_EQ(object_ref(item, assembly::ITEM_WORD_FIRST_END)->class_id,
              assembly::ref_end_a_class());
    EXPECT_EQ(object_ref(item, assembly::ITEM_WORD_SECOND_END)->class_id,
              assembly::ref_end_b_class());
    connection_item_fields fields{};
    connection_item_get(set, 0, &fields);
    EXPECT_EQ(fields.kind, 3);
    EXPECT_EQ(fields.end[0].reference, near);
    EXPECT_EQ(fields.end[1].reference, far);
    EXPECT_EQ(fields.end[1].second_word, c_in_a);
}

TEST_F(Assembly, ConnectionsReachPlacementsThroughTheirSecondEndsAndALoopIsDropped) {
    // A second placement in A, this time of C directly. Its instance `c_beside` stands beside
    // `b_in_a` and is a different instance from `c_in_a`, which reaches C through B.
    const std::uint32_t ac = placement_record_create({a, c, &shifted, 0, "side", 0, 1});
    const std::uint32_t c_beside = instance_of_placement(ac);
    const std::uint32_t from_ab = connection_set_create(ab);
    const std::uint32_t from_ac = connection_set_create(ac);
    // An item without a second end reaches nothing.
    connection_item_put(from_ac, 0, 1, {8, {make(LINE), 0, 0}}, {10, {0, 0, 0}}, 0);
    // Each call to `connected_instances_of` or `connections_closure` hands over an id set that the
    // caller must delete, which is why the variable is freed before it is used again.
    persistent_object* reached = connected_instances_of(ab);
    EXPECT_EQ(idset_contains(reached, ac), 0);
    object_delete(reached);
    // The reference of the second end is 0 here and the instance stands in its second word. That
    // word is enough to lead to a placement: `c_beside` leads to `ac`, and in the next item
    // `b_in_a` leads back to `ab`.
    connection_item_put(from_ab, 0, 1, {8, {make(LINE), 0, 0}}, {9, {0, c_beside, 0}}, 0);
    connection_item_put(from_ac, 1, 1, {8, {make(LINE), 0, 0}}, {9, {0, b_in_a, 0}}, 0);
    reached = connected_instances_of(ab);
    EXPECT_EQ(idset_contains(reached, ac), 1);
    object_delete(reached);
    EXPECT_TRUE(is_connected(ac, b_in_a));
    // From ab the closure reaches ac, whose item leads back to ab: that link is dropped.
    reached = connections_closure(ab);
    EXPECT_EQ(idset_contains(reached, ac), 1);
    object_delete(reached);
    // The closure writes to the model. Starting at `ab` it goes to `ac`, meets the item that names
    // `b_in_a`, and clears that second word because it would lead back to the start. The item
    // itself is still there to be read at index 1.
    connection_item_fields fields{};
    connection_item_get(from_ac, 1, &fields);
    EXPECT_EQ(fields.end[1].second_word, 0u);
}

TEST_F(Assembly, PruningRemovesItemsThatReferToNothingAndASetWithoutPlacementGoes) {
    const std::uint32_t set = connection_set_create(ab);
    const entity_tag near = make(LINE), other = make(LINE);
    const entity_tag far = entitydb_test::make(models[0], LINE);
    connection_item_put(set, 0, 1, {8, {near, other, 0}}, {9, {far, c_in_a, 0}}, 0);
    // An end that lost its reference and cannot be rebuilt: the item refers to nothing.
    connection_item_put(set, 1, 1, {8, {0, other, 0}}, {10, {0, 0, 0}}, 0);
    connection_item_put(set, 2, 1, {8, {near, other, 0}}, {9, {far, b_in_a, 0}}, 0);
    std::int32_t left = 0;
    // Three items went in and one refers to nothing, so both the result and `left` say 2.
    EXPECT_EQ(connection_set_prune(set, &left), 2);
    EXPECT_EQ(left, 2);
    connection_item_fields fields{};
    // Items behind a removed one move down. The item that was put at index 2 now answers at index
    // 1, which its second word `b_in_a` proves, so indices kept from before a prune are no longer
    // valid.
    connection_item_get(set, 1, &fields);
    EXPECT_EQ(fields.end[1].second_word, b_in_a);
    connection_set_put(set, 0, 0, 2);
    // The set was just given 0 as its placement. Pruning then removes the whole set and answers -1
    // instead of a count, so a caller has to look at the sign before it uses the handle again.
    EXPECT_EQ(connection_set_prune(set, &left), -1);
    EXPECT_EQ(connection_set_of(ab), 0u);
}

TEST_F(Assembly, AResolvedEndFollowsItsReferenceOnRefreshAndAfterARestore) {
    const std::uint32_t set = connection_set_create(ab);
    const entity_tag near = make(LINE), far = entitydb_test::make(models[0], LINE);
    const entity_tag before = entitydb_test::make(models[0], LINE);
    connection_item_put(set, 0, 1, {8, {near, 0, 0}}, {12, {far, c_in_a, 0}}, 0);
    persistent_object* end = end_at(set, 0, 1);
    EXPECT_EQ(object_word(end, assembly::END_WORD_NODE), far);
    // The node the reference resolved to before: a refresh resolves it again and moves the set.
    object_word_set(end, assembly::END_WORD_NODE, before);
    // The attachments are changed by hand to agree with the node written above. The refresh thus
    // starts from a consistent older state and must both resolve the node to `far` again and move
    // the set's handle from `before` to `far`.
    attachment_add(set, before);
    attachment_remove(set, far);
    connection_set_refresh(set);
    EXPECT_EQ(object_word(end, assembly::END_WORD_NODE), far);
    EXPECT_EQ(attachment_has(set, far), 1);
    EXPECT_EQ(attachment_has(set, before), 0);

    // Restored items carry no node yet: resolving the definition's sets finds it for an end with
    // a reference and a live second resolved handle, and leaves the others.
    const std::uint32_t restored = connection_set_create(bc);
    const entity_tag second = entitydb_test::make(models[1], LINE);
    // The two items differ in one word, the second resolved handle at word 9, which is `second`
    // here and 0 in the next one. That difference alone decides below whether the node is filled
    // in.
    older_item_put(restored, 0, {8, near, 0, 0, 0, 12, far, c_in_a, 0, second, 1, 0});
    older_item_put(restored, 1, {8, near, 0, 0, 0, 12, far, c_in_a, 0, 0, 1, 0});
    connection_items_upgrade(b);
    // The items have to be upgraded first, because the node is a word of the separate end objects
    // that the older form does not have. Definition B is named since the set belongs to `bc`, a
    // record of B.
    connection_sets_resolve(b);
    EXPECT_EQ(object_word(end_at(restored, 0, 1), assembly::END_WORD_NODE), far);
    EXPECT_EQ(attachment_has(restored, far), 1);
    EXPECT_EQ(object_word(end_at(restored, 1, 1), assembly::END_WORD_NODE), 0u);
}

TEST_F(Assembly, AnEndThatLostItsReferenceIsRebuiltFromItsNodeUnlessTheNodeIsBeingChanged) {
    const std::uint32_t set = connection_set_create(ab);
    const entity_tag near = make(LINE), other = make(LINE);
    struct Case {
        const char* what;
        bool second_word;
        void (*prepare)(entity_tag node);
        bool rebuilt;
    };
    // Four ends that lost their reference but still know their node. The first can be rebuilt. The
    // others fail for one reason each: status bit 4 is set on the node, the node is a member of
    // the working set, or the end has no second word.
    const Case cases[] = {
        {"plain", true, [](entity_tag) {}, true},
        {"marked", true,
         [](entity_tag node) {
             persistent_object* object = handle_to_object(node);
             entity_record_status_set(object, entity_record_status(object) | 4);
         },
         false},
        {"in the working set", true, [](entity_tag node) { set_member_add(node); }, false},
        {"without second word", false, [](entity_tag) {}, false},
    };
    // The working set must be started before the loop, as one of the cases adds its node to it.
    set_begin_1();
    std::vector<entity_tag> nodes;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const entity_tag node = entitydb_test::make(models[0], LINE);
        cases[k].prepare(node);
        nodes.push_back(node);
        // The second end has 0 as its reference in word 6, and the node it once resolved to stands
        // in word 8. The first end is the same in all four items and refers to live lines in A.
        older_item_put(
            set, static_cast<std::int32_t>(k),
            {8, near, other, 0, 0, 12, 0, cases[k].second_word ? c_in_a : 0u, node, 0, 1, 0});
    }
    connection_items_upgrade(a);
    std::int32_t left = 0;
    // Three of the four items go although their first ends still refer to `near`, so a sound first
    // end does not save an item whose second end can't be rebuilt.
    EXPECT_EQ(connection_set_prune(set, &left), 1);
    ASSERT_EQ(left, 1);
    connection_item_fields fields{};
    connection_item_get(set, 0, &fields);
    EXPECT_EQ(fields.end[1].reference, nodes[0]) << cases[0].what;
    EXPECT_EQ(attachment_has(set, nodes[0]), 1);
}

TEST_F(Assembly, TouchingASetWakesTheSetsReachingIntoItsPlacementItsPatternsAndVariants) {
    const std::uint32_t ac = placement_record_create({a, c, &shifted, 0, "side", 0, 1});
    const std::uint32_t own = connection_set_create(ab);
    const std::uint32_t reaching = connection_set_create(ac);
    // This item names `c_in_a`, which lies below the instance of `ab`. So the set reaches into the
    // placement of `own` without naming `b_in_a` itself.
    connection_item_put(reaching, 0, 1, {8, {make(LINE), 0, 0}}, {9, {0, c_in_a, 0}}, 0);
    // A set whose items reach only the instance of another placement.
    const std::uint32_t elsewhere =
        connection_set_create(placement_record_create({a, c, &shifted, 0, "third", 0, 1}));
    connection_item_put(elsewhere, 0, 1, {8, {make(LINE), 0, 0}},
                        {9, {0, instance_of_placement(ac), 0}}, 0);
    const std::uint32_t pattern = dimension_pattern(2, make(LINE), 0);
    const entity_tag variant = variant_in_c(entitydb_test::make(models[1], LINE));
    // All five lose their nodes first, so a node found afterwards can only have come back through
    // the touch. The variant belongs here because it stands for an entity in `c_in_a`, and the
    // pattern because `ab` leads it.
    for (const std::uint32_t handle : {own, reaching, elsewhere, pattern, variant})
        drop_entity_node(handle, 0);
    ASSERT_FALSE(has_node(reaching));

    connection_sets_touch_for(own);
    EXPECT_TRUE(has_node(reaching));
    EXPECT_FALSE(has_node(elsewhere));
    EXPECT_TRUE(has_node(pattern));
    EXPECT_TRUE(has_node(variant));
    // The set that was named is not woken itself. A caller that needs its node has to see to that
    // separately.
    EXPECT_FALSE(has_node(own));
}

TEST_F(Assembly, ATwoReferenceEndIsStaleWhenItsModelIsNamedOtherwiseBeforeTheLastBlank) {
    const std::uint32_t set = connection_set_create(ab);  // of A, "occurrences"
    const entity_tag in_b = line, in_c = entitydb_test::make(models[1], LINE), in_a = make(LINE);
    // "placed b" and "placed c" agree up to their last blank; a name without blank is whole.
    EXPECT_TRUE(names_match_to_blank(in_b, in_c));
    EXPECT_FALSE(names_match_to_blank(in_b, in_a));
    // Both lie in A's model, whose name "occurrences" has no blank and is therefore compared
    // whole.
    EXPECT_TRUE(names_match_to_blank(set, in_a));
    struct Case {
        entity_tag first;
        entity_tag second;
        bool stale;
    };
    // A single reference is measured against the set's own model: `in_a` matches, `in_b` does not.
    // An end without references is stale. With `in_b` and `in_c` neither name matches the set's
    // model, yet the end is not stale, as both are "placed" up to the last blank and so agree with
    // each other.
    for (const Case& k :
         {Case{in_a, 0, false}, Case{in_b, 0, true}, Case{0, 0, true}, Case{in_b, in_c, false}}) {
        connection_item_put(set, 0, 1, {8, {k.first, k.second, 0}}, {10, {0, 0, 0}}, 0);
        EXPECT_EQ(ref_end_a_stale(end_at(set, 0, 0), set), k.stale) << k.first << " " << k.second;
    }
}

// ---- Variants ---------------------------------------------------------------------------------

// A variant of a class-70 group repeats its base's members in their order: a member's
// counterpart is the variant's member at its place, the group's own is the variant, an entity
// outside the group stays itself; the related pairs pair the members place by place.
TEST_F(Assembly, AGroupsMembersHaveTheirCounterpartsInItsVariant) {
    kernel_tag first_block = 0, second_block = 0;
    (void)nodes_test::block_faces(&first_block);
    (void)nodes_test::block_faces(&second_block);
    // The group stands in C, its variant in A for C's instance.
    set_current_container_raw(models[1].id);
    // The body is made in whichever container is current, so the container has to be switched back
    // to A before the variant is built. Otherwise both groups would stand in C.
    const occurrence_test::CompoundBody primary = occurrence_test::compound_body_make(first_block);
    set_current_container_raw(model.id);
    const occurrence_test::CompoundBody variant = occurrence_test::compound_body_make(second_block);
    // The loops below use one index for both face lists, so unequal lengths must stop the test
    // here.
    ASSERT_EQ(primary.faces.size(), variant.faces.size());
    ASSERT_FALSE(primary.faces.empty());
    std::uint32_t record = 0;
    variant_record_create({primary.group, variant.group, c_in_a}, &record);
    entity_set_status_bit6(variant.group, 1);
    ASSERT_EQ(entity_base(variant.group), primary.group);

    EXPECT_EQ(group_counterpart(primary.group, variant.group), variant.group);
    for (std::size_t k = 0; k < primary.faces.size(); ++k)
        EXPECT_EQ(group_counterpart(primary.faces[k], variant.group), variant.faces[k]);
    const entity_tag loose = make(LINE);
    EXPECT_EQ(group_counterpart(loose, variant.group), loose);
    EXPECT_EQ(group_counterpart(primary.faces[0], 0), primary.faces[0]);

    // The list is flat, with the variant's member first and the primary's after it, so `pairs[k]`
    // belongs to `pairs[k + 1]`. Faces and edges both take part: a block with 6 faces and 12 edges
    // gives 18 pairs, or 36 handles.
    const std::vector<std::uint32_t> pairs = variant_related_pairs(variant.group);
    ASSERT_EQ(pairs.size(), 2 * (primary.faces.size() + primary.edges.size()));
    for (std::size_t k = 0; k < pairs.size(); k += 2)
        EXPECT_EQ(group_counterpart(pairs[k + 1], variant.group), pairs[k]);
    EXPECT_TRUE(variant_related_pairs(primary.group).empty());
}

TEST_F(Assembly, TheBestVariantIsTheEqualPathOrElseTheLongestProperPrefix) {
    const entity_tag primary = entitydb_test::make(models[1], LINE);
    // C's instance in B's own tree. Its path is `bc` alone, while `c_in_a` has `bc` followed by
    // `ab`, so the first path is a proper prefix of the second.
    const std::uint32_t c_in_b = only_child(instance_root(b));
    const entity_tag in_b = entitydb_test::make(models[0], LINE);
    const entity_tag in_a = make(LINE);
    const entity_tag at_root = make(LINE);
    std::uint32_t record = 0;
    variant_record_create({primary, in_b, c_in_b}, &record);
    variant_record_create({primary, in_a, c_in_a}, &record);
    variant_record_create({primary, at_root, root}, &record);
    EXPECT_EQ(variant_record_entity(variant_record_of(in_a)), in_a);
    EXPECT_EQ(variant_record_primary(variant_record_of(in_a)), primary);
    EXPECT_TRUE(entity_has_variants(primary));
    struct Case {
        std::uint32_t context;
        bool exclude;
        entity_tag best;
    };
    // With `exclude` the variant of the equal path is passed over. For `c_in_a` the equal path
    // gives `in_a`, and without it the prefix `bc` gives `in_b`. For `c_in_b` nothing is left then
    // and the primary answers: the variant at the root doesn't serve as a prefix for deeper
    // instances, but is found just for the root itself.
    for (const Case& k :
         {Case{c_in_a, false, in_a}, Case{c_in_a, true, in_b}, Case{c_in_b, false, in_b},
          Case{c_in_b, true, primary}, Case{b_in_a, false, primary}, Case{root, false, at_root},
          Case{root, true, primary}})
        EXPECT_EQ(best_variant(primary, k.context, k.exclude), k.best)
            << k.context << " " << k.exclude;
    // An entity without variants is its own best variant and its own base, so callers need no
    // special case for it.
    const entity_tag alone = entitydb_test::make(models[1], LINE);
    EXPECT_EQ(best_variant(alone, c_in_a, false), alone);
    EXPECT_EQ(entity_base(alone), alone);
}

TEST_F(Assembly, AVariantOfAVariantWithoutTheCombinedPathHasNoContextAndDissolvingEmptiesTheSet) {
    const entity_tag primary = entitydb_test::make(models[1], LINE);
    const entity_tag first = variant_in_c(primary);
    EXPECT_TRUE(is_variant_entity(first));
    EXPECT_EQ(entity_base(first), primary);
    const entity_tag second = make(LINE);
    std::uint32_t nested = 0;
    // The second record takes `first`, itself a variant for `c_in_a`, as its primary. Its base is
    // still found by following the chain down to the original entity, although there is no
    // context.
    variant_record_create({first, second, c_in_a}, &nested);
    entity_set_status_bit6(second, 1);
    EXPECT_EQ(variant_record_context(nested), 0u);  // no instance has the path twice over
    EXPECT_EQ(variant_record_base(nested), primary);
    // Starts at a value that none of the calls is expected to give. The two refusals differ in
    // their reason, 1 for the root and 0 for the instance that has a variant already, so the
    // boolean alone does not tell them apart.
    std::int32_t reason = -2;
    EXPECT_FALSE(variant_placement_allowed(primary, root, &reason));
    EXPECT_EQ(reason, 1);
    EXPECT_FALSE(variant_placement_allowed(primary, c_in_a, &reason));
    EXPECT_EQ(reason, 0);
    EXPECT_TRUE(variant_placement_allowed(primary, b_in_a, &reason));

    persistent_object* owner = occurrence_object(c_in_a);
    const attr_key set_key = assembly::key_of(owner, assembly::INSTANCE_VARIANT_SET);
    // The set of variant records must exist now, or the null found after dissolving would prove
    // nothing.
    ASSERT_NE(attr_object_get(owner, set_key), nullptr);
    set_begin_1();
    persistent_object* entities = idset_create(nullptr);
    (void)idset_insert(entities, first);
    // Just `first` is in the list, yet the instance loses its whole set. The nested record, which
    // was also created for `c_in_a`, does not keep it alive. The id set remains the caller's and
    // is deleted afterwards.
    variants_dissolve_set(entities);
    object_delete(entities);
    EXPECT_EQ(attr_object_get(owner, set_key), nullptr);  // its last record went
    EXPECT_TRUE(variant_is_dissolved(first));
    EXPECT_FALSE(entity_has_variants(primary));
}

TEST_F(Assembly, AnEntityTakingOverFromAVariantIsShownAnewAndMarkedAsAVariantItself) {
    // A variant of an entity of C for the path through B.
    const entity_tag primary = entitydb_test::make(models[1], LINE);
    const entity_tag variant = variant_in_c(primary);
    struct Case {
        const char* what;
        entity_tag source;
        bool replaced;
        bool marked;
    };
    for (const Case& k :
         {Case{"a source without variants", entitydb_test::make(models[1], LINE), false, false},
          Case{"a source with variants", primary, true, false},
          Case{"a variant source", variant, true, true}}) {
        // A new entity for each case, so a mark or proxy left by one round can't influence the
        // next.
        const entity_tag taking = entitydb_test::make(models[1], LINE);
        const std::uint32_t before = proxy_find(c_in_a, taking);  // shown since it was made
        ASSERT_NE(before, 0u);
        variant_occurrences_update({taking, c_in_a, k.source});
        const std::uint32_t after = proxy_find(c_in_a, taking);
        EXPECT_NE(after, 0u) << k.what;
        // A changed handle means that the proxy was taken away and made again, an equal one that
        // it was left alone. Redoing follows when the source takes part in variants on either
        // side, as primary or as variant. The mark follows only for a source that is a variant
        // itself.
        EXPECT_EQ(after != before, k.replaced) << k.what;
        EXPECT_EQ(is_variant_entity(taking), k.marked) << k.what;
    }
}

TEST_F(Assembly, AProxyTellsItsTargetAndItsInstanceInTheCurrentModel) {
    const std::uint32_t proxy = light_proxy_create(line, b_in_a);
    const proxy_source found = proxy_source_info(proxy);
    EXPECT_EQ(found.failure, 0);
    EXPECT_EQ(found.target, line);
    // The field holds the handle of the instance in which the proxy stands, not of a placement
    // record.
    EXPECT_EQ(found.record, b_in_a);
    // Neither an ordinary entity nor the null handle raises. Both come back with failure 1 and no
    // record, so a caller must test `failure` before it uses the other fields.
    for (const std::uint32_t other : {std::uint32_t{line}, 0u}) {
        const proxy_source none = proxy_source_info(other);
        EXPECT_EQ(none.failure, 1) << other;
        EXPECT_EQ(none.record, 0u) << other;
    }
}

// ---- Stamps and used-definition records --------------------------------------------------------

TEST_F(Assembly, LoadedPlacedModelsAreNeverStaleAndUsedRecordsKeepTheFirst) {
    const stale_models found = definition_stale_models(a);
    EXPECT_TRUE(found.stale.empty());
    EXPECT_EQ(found.visited, 3);  // A's own root, B and C
    // An instance and a placement record are both accepted, and a file that can't be found gives 2
    // for either.
    EXPECT_EQ(instance_stamp_differs(b_in_a, "no such file.mdl"), 2);
    EXPECT_EQ(instance_stamp_differs(ab, "no such file.mdl"), 2);

    used_record_add(a, b, {{1, 2, 3, 4}});
    // The pair is already recorded, so this stamp is ignored: word 3 reads 4 below, not 9.
    used_record_add(a, b, {{9, 9, 9, 9}});
    used_record_add(c, b, {{5, 6, 7, 8}});
    EXPECT_TRUE(used_record_exists(a, b));
    EXPECT_EQ(used_record_get(a, b).word[3], 4u);
    // A pair that was never recorded reads as zeros instead of raising, so `used_record_exists` is
    // the way to tell a missing record from one with zeros in it.
    EXPECT_EQ(used_record_get(a, c).word[0], 0u);
    // Forgetting goes by the definition that is used, so the records of A and of C that name B
    // both go.
    used_records_forget(occurrence_object(b));
    EXPECT_FALSE(used_record_exists(a, b));
    EXPECT_FALSE(used_record_exists(c, b));
}

TEST_F(Assembly, ADefinitionTakesItsPatternsSetsAndUsedRecordsAlong) {
    const std::uint32_t pattern = dimension_pattern(2, make(LINE), 0);
    const std::uint32_t set = connection_set_create(ab);
    used_record_add(a, b, {{1, 2, 3, 4}});
    // A is entered in both roles, as user of B and as used by B, because the clean-up has to find
    // its records from either side.
    used_record_add(b, a, {{5, 6, 7, 8}});
    definition_clean_ups(occurrence_object(a));
    EXPECT_EQ(connection_set_of(ab), 0u);
    EXPECT_EQ(object_is_valid(occurrence_object(set)), 0);
    EXPECT_EQ(object_is_valid(occurrence_object(pattern)), 0);
    // The handle is dead by now, and forgetting through it gives -1. This lets callers that still
    // hold an old set handle distinguish it from a live set, which answers with its item count.
    EXPECT_EQ(connection_set_forget(set, line), -1);
    EXPECT_FALSE(pattern_is_base(ab));
    EXPECT_FALSE(used_record_exists(a, b));
    EXPECT_FALSE(used_record_exists(b, a));
    EXPECT_EQ(records_of_a(), 1);  // the placement itself stays
}

// ---- Checks -----------------------------------------------------------------------------------

std::int32_t check(persistent_object* object, check_report* report) {
    // The check is looked up by the object's class, so the same call serves records, definitions,
    // instances, proxies and variant records. The object must not be null, since its class is read
    // first.
    return class_check_of(object->class_id)(object, report);
}

TEST_F(Assembly, ChecksReportPlacementFlagsADefinitionWithoutRecordsAndLetAnnotationProxiesPass) {
    persistent_object* record = occurrence_object(ab);
    check_report report;
    EXPECT_EQ(check(record, &report), CHECK_NOTHING);
    // Flag value 1 is allowed, while 2 and 3 are reported, so having bit 1 set as well does not
    // excuse the higher bit. Each round uses a fresh report so that the count of one finding
    // belongs to that round alone.
    for (const std::uint32_t flags : {1u, 2u, 3u}) {
        object_word_set(record, RECORD_WORD_FLAGS, flags);
        check_report found;
        EXPECT_EQ(check(record, &found), flags == 1 ? CHECK_NOTHING : CHECK_ERROR);
        if (flags != 1) {
            ASSERT_EQ(found.findings.size(), 1u);
            EXPECT_NE(found.findings[0].find("flags " + std::to_string(flags)), std::string::npos);
        }
    }
    persistent_object* definition = occurrence_object(a);
    EXPECT_EQ(check(definition, &report), CHECK_NOTHING);
    const std::uint32_t first = object_word(definition, DEFINITION_WORD_FIRST_PLACEMENT);
    // The definition now looks as if it had no placement records. The old word is kept in `first`
    // and put back afterwards, because the later steps use the same tree.
    object_word_set(definition, DEFINITION_WORD_FIRST_PLACEMENT, 0);
    check_report without;
    EXPECT_EQ(check(definition, &without), CHECK_ERROR);
    EXPECT_EQ(without.findings.size(), 1u);
    object_word_set(definition, DEFINITION_WORD_FIRST_PLACEMENT, first);

    const entity_tag note = entitydb_test::make(models[0], NOTE);
    const std::uint32_t proxy = light_proxy_create(note, b_in_a);
    check_report light;
    EXPECT_EQ(check(occurrence_object(proxy), &light), CHECK_NOTHING);
    EXPECT_TRUE(light.findings.empty());

    persistent_object* older = object_create(assembly::connection_item_v1_class());
    // This word accepts an instance but not an ordinary entity: the annotation is an error here,
    // and `b_in_a` in the same place gives nothing to report.
    object_word_set(older, assembly::OLD_WORD_FIRST_WORDS + 1, note);
    check_report old;
    EXPECT_EQ(check(older, &old), CHECK_ERROR);
    object_word_set(older, assembly::OLD_WORD_FIRST_WORDS + 1, b_in_a);
    EXPECT_EQ(check(older, &report), CHECK_NOTHING);
}

TEST_F(Assembly, AVariantRecordWhosePrimaryHasACloserVariantIsFoundByTheCheck) {
    const entity_tag primary = entitydb_test::make(models[1], LINE);
    const entity_tag in_c = variant_in_c(primary);
    const std::uint32_t record = variant_record_of(in_c);
    // Starts at 9 so that the 0 below shows the output is written even when no better choice
    // exists.
    std::uint32_t choice = 9;
    EXPECT_FALSE(variant_record_recheck(record, &choice));
    EXPECT_EQ(choice, 0u);
    check_report report;
    EXPECT_EQ(check(occurrence_object(record), &report), CHECK_NOTHING);
    // A variant for C's instance in B's own tree, whose path begins C's path through B: C's
    // record should name it.
    std::uint32_t closer = 0;
    const entity_tag in_b = entitydb_test::make(models[0], LINE);
    variant_record_create({primary, in_b, only_child(instance_root(b))}, &closer);
    // The record itself has not changed since the first check. It became wrong because another
    // variant of the same primary was added, so making a variant can turn existing records into
    // findings.
    EXPECT_TRUE(variant_record_recheck(record, &choice));
    EXPECT_EQ(choice, in_b);
    check_report found;
    EXPECT_EQ(check(occurrence_object(record), &found), CHECK_ERROR);
    EXPECT_EQ(found.findings.size(), 1u);
    // Deactivated, the variant stands for itself.
    set_begin_1();
    // After this the entity is its own base again, although the record named `primary` before. A
    // working set is started first, as in the dissolving test.
    variant_record_deactivate(record, 0, 0);
    EXPECT_EQ(entity_base(in_c), in_c);
}

// ---- Checks of whole trees --------------------------------------------------------------------

// A's tree in checked models, B's instance showing the line and the arc by light proxies, as a
// model whose instances were drawn holds it.
class CheckedTree : public Assembly {
protected:
    void SetUp() override {
        Assembly::SetUp();
        // Each model gets its file record before the flags are written to it. The flag is what
        // makes the tree checks look at a model at all, so a model left out here would pass
        // whatever its state.
        for (const entitydb_test::Model* m : {&model, &models[0], &models[1]}) {
            (void)model_file_record_create(m->id);
            model_file_flags_set(m->id, MODEL_MASK_B);
        }
        b_line = light_proxy_create(line, b_in_a);
        b_arc = light_proxy_create(arc, b_in_a);
    }
    struct Checked {
        std::int32_t result;
        std::vector<std::string> findings;
    };
    // Takes a handle and uses a new report for each call, so the findings are just those of this
    // object and their number can be compared exactly.
    static Checked checked(std::uint32_t handle) {
        check_report report;
        const std::int32_t result = check(occurrence_object(handle), &report);
        return {result, report.findings};
    }
    // The result is an error and the findings hold the texts, in order.
    static void expect_found(const Checked& found, const std::vector<const char*>& texts,
                             const char* what) {
        EXPECT_EQ(found.result, CHECK_ERROR) << what;
        // The assertion leaves this helper when the numbers differ, which keeps the loop below
        // within the findings. The calling test goes on.
        ASSERT_EQ(found.findings.size(), texts.size()) << what;
        for (std::size_t f = 0; f < texts.size(); ++f)
            EXPECT_NE(found.findings[f].find(texts[f]), std::string::npos) << found.findings[f];
    }

    std::uint32_t b_line = 0, b_arc = 0;
};

TEST_F(CheckedTree, ACleanTreePassesAndEachBrokenLinkBetweenParentAndChildIsFound) {
    // The unbroken tree is checked first, so that a finding further down can be put down to the
    // one word that was changed.
    for (const std::uint32_t handle : {root, b_in_a, c_in_a, b_line, b_arc, a, ab, bc}) {
        const Checked clean = checked(handle);
        EXPECT_EQ(clean.result, CHECK_NOTHING) << handle;
        EXPECT_EQ(clean.findings, std::vector<std::string>{}) << handle;
    }
    persistent_object* c_object = occurrence_object(c_in_a);
    struct Case {
        const char* what;
        std::int32_t word;
        std::uint32_t value;
        std::vector<const char*> found;  // in the check of B's instance
    };
    // The first case gives two findings for one broken word: the child names no record, and `bc`
    // is left without a child. In the second the child still names `bc` but shows B, while `bc`
    // places C.
    const Case cases[] = {
        {"a child realising no record",
         INSTANCE_WORD_PLACEMENT_REFERENCE,
         0,
         {"realises no placement record", "placement records without a child"}},
        {"a child showing another model than its record places",
         ENTITY_WORD_TAG,
         b,
         {"does not place the model of record"}},
    };
    for (const Case& k : cases) {
        const std::uint32_t kept = object_word(c_object, k.word);
        object_word_set(c_object, k.word, k.value);
        const Checked found = checked(b_in_a);
        // The old value goes back before the results are judged, so each case starts from a sound
        // tree and a failing expectation can't spoil the next one.
        object_word_set(c_object, k.word, kept);
        expect_found(found, k.found, k.what);
    }
    EXPECT_EQ(checked(b_in_a).result, CHECK_NOTHING);
    // State bits from 32 on; a slot table at the root.
    object_word_set(c_object, INSTANCE_WORD_STATE, 32);
    expect_found(checked(c_in_a), {"state bits 32"}, "state");
    object_word_set(c_object, INSTANCE_WORD_STATE, 0);
    persistent_object* root_object = occurrence_object(root);
    // The root borrows the table of `b_in_a` for this check only. The word is set back to 0 right
    // after it.
    object_word_set(root_object, INSTANCE_WORD_SLOT_TABLE,
                    object_word(occurrence_object(b_in_a), INSTANCE_WORD_SLOT_TABLE));
    expect_found(checked(root), {"has a slot table"}, "root slot table");
    object_word_set(root_object, INSTANCE_WORD_SLOT_TABLE, 0);

    // A child whose placed model is not loaded needs no record; another one does.
    (void)instance_placing(b_in_a, definition_stub(models[1].id, 0x7777), 20.0);
    EXPECT_EQ(checked(b_in_a).result, CHECK_NOTHING);
    (void)instance_placing(b_in_a, c, 30.0);
    expect_found(checked(b_in_a), {"realises no placement record"}, "stray child");
    // Outside the checked models nothing is looked at.
    model_file_flags_set(model.id, 0);
    // The stray child is still in the tree, so the empty list means that the check was skipped and
    // not that the tree is in order again.
    EXPECT_EQ(checked(b_in_a).findings, std::vector<std::string>{});
}

TEST_F(CheckedTree, WithoutAGroupEveryEntityHasAVisibleProxy) {
    // Without a group every entity is shown: a hidden full proxy is found in its own check and
    // in its instance's, and so is an entity whose proxy went.
    persistent_object* full = proxy_make_full(occurrence_object(b_arc));
    // The handle is taken from the object that `proxy_make_full` returns, so the test does not
    // rely on the light proxy's own handle staying in use.
    const std::uint32_t arc_proxy = object_to_handle(full);
    EXPECT_EQ(checked(arc_proxy).findings, std::vector<std::string>{});
    proxy_hidden_set(full, 1);
    expect_found(checked(arc_proxy), {"hidden without a group"}, "hidden full proxy");
    expect_found(checked(b_in_a), {"has a hidden proxy"}, "hidden in its instance");
    // The arc's proxy is still hidden, so the instance now has two findings, and the missing proxy
    // of the line is reported before the hidden one.
    proxy_remove(b_line);
    expect_found(checked(b_in_a), {"no proxy in instance", "has a hidden proxy"}, "missing proxy");
}

// The same tree where the facet classes take part in occurrences as the line and the arc do.
class CheckedFacetTree : public CheckedTree {
protected:
    void SetUp() override {
        // The facet classes get their flags before the tree is built, as the annotation class
        // does. With them a facet made in B gets a proxy in B's instance at once, which the test
        // needs so that it can take that proxy away.
        for (const model_class facet : {CLASS_FACET_SET, CLASS_FACET_BLOCK})
            entity_type_flag_word_set(facet.value,
                                      TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        CheckedTree::SetUp();
    }
};

TEST_F(CheckedFacetTree, AFacetSetNeedsNoProxyButAFacetBlockDoes) {
    // A facet set is drawn through its body and may stand in an instance without a proxy of its
    // own; the facet block beside it has no such exemption, so one without a proxy is a finding.
    const entity_tag set = entitydb_test::make(models[0], CLASS_FACET_SET.value);
    const entity_tag block = entitydb_test::make(models[0], CLASS_FACET_BLOCK.value);
    EXPECT_EQ(checked(b_in_a).findings, std::vector<std::string>{});
    // Both proxies are removed, but one finding is expected. The test on the finding's text then
    // makes sure that it names the block and not the set.
    for (const entity_tag facet : {set, block}) {
        const std::uint32_t proxy = proxy_find(b_in_a, facet);
        ASSERT_NE(proxy, 0u) << facet;
        proxy_remove(proxy);
    }
    const Checked found = checked(b_in_a);
    expect_found(found, {"no proxy in instance"}, "facet block without a proxy");
    ASSERT_EQ(found.findings.size(), 1u);
    EXPECT_NE(found.findings[0].find("entity " + std::to_string(block) + " (class 138)"),
              std::string::npos)
        << found.findings[0];
}

TEST_F(CheckedTree, UnderAGroupAFullProxyIsShownExactlyForTheGroupsMembers) {
    const entity_tag lines = entitydb_test::make(models[0], 64);
    ASSERT_EQ(insert_into_owner({lines, line, nullptr, 0}), 0);
    // From here on the record `ab` shows just the members of the group, which is the line. The arc
    // is an entity of B but lies outside it.
    placement_record_group_set(occurrence_object(ab), lines);
    persistent_object* arc_full = proxy_make_full(occurrence_object(b_arc));
    const std::uint32_t arc_proxy = object_to_handle(arc_full);
    // The rule turns round compared with a tree without a group: the arc's full proxy is wrong
    // while it is shown and right once it is hidden. For the line, a member, hidden is still the
    // error.
    expect_found(checked(arc_proxy), {"outside group"}, "shown outside the group");
    proxy_hidden_set(arc_full, 1);
    EXPECT_EQ(checked(arc_proxy).result, CHECK_NOTHING);
    EXPECT_EQ(checked(b_in_a).result, CHECK_NOTHING);  // the group does not select the arc
    persistent_object* line_full = proxy_make_full(occurrence_object(b_line));
    EXPECT_EQ(checked(object_to_handle(line_full)).result, CHECK_NOTHING);
    proxy_hidden_set(line_full, 1);
    expect_found(checked(object_to_handle(line_full)), {"is hidden"}, "a hidden member");
    expect_found(checked(b_in_a), {"has a hidden proxy"}, "a hidden member in its instance");
}

TEST_F(CheckedTree, ADefinitionUseAndItsCopiesMatchTheirSourcesAndEachBrokenLinkIsFound) {
    // Two uses of the same definition are made so that they form a chain, in which the later one
    // can be checked against the word of the older one.
    const std::uint32_t older = definition_use_create(a);
    const std::uint32_t use = definition_use_create(a);
    persistent_object* use_object = occurrence_object(use);
    const std::uint32_t copy_root =
        object_to_handle(object_at(definition_use_copy_root(use_object)));
    const std::uint32_t copy_b = only_child(copy_root);
    persistent_object* copy_b_object = occurrence_object(copy_b);
    // The arc's proxy is made full before it is copied, because a copy must have a full proxy as
    // its source. A case below points the copy at a light proxy and expects that finding.
    persistent_object* arc_copy =
        proxy_copy_into(proxy_make_full(occurrence_object(b_arc)), copy_b_object);
    for (const std::uint32_t handle :
         {older, use, copy_root, copy_b, only_child(copy_b), object_to_handle(arc_copy)}) {
        const Checked clean = checked(handle);
        EXPECT_EQ(clean.result, CHECK_NOTHING) << handle;
        EXPECT_EQ(clean.findings, std::vector<std::string>{}) << handle;
    }
    struct Case {
        const char* what;
        persistent_object* object;
        std::int32_t word;
        std::uint32_t value;
        std::uint32_t checked;
        std::vector<const char*> found;
    };
    // The object that is changed and the one that is checked need not be the same: clearing a word
    // in the older use is found when the later use is checked. The last case gives two findings,
    // since the wrong target is missing from the slot set and also differs from the source's
    // target.
    const Case cases[] = {
        {"a use keeping its reserved word", use_object, USE_WORD_SPARE, 5, use, {"reserved word"}},
        {"a use without copy root", use_object, USE_WORD_COPY_ROOT, 0, use, {"disagree"}},
        {"a use the older one does not lead back to",
         occurrence_object(older),
         USE_WORD_PREVIOUS,
         0,
         use,
         {"the use after it"}},
        {"a copy of another placement",
         copy_b_object,
         INSTANCE_WORD_PLACEMENT_REFERENCE,
         bc,
         copy_b,
         {"does not match its source"}},
        {"a copy proxy of a light proxy",
         arc_copy,
         PROXY_WORD_SOURCE,
         b_line,
         object_to_handle(arc_copy),
         {"no full proxy"}},
        {"a copy proxy of another target",
         arc_copy,
         ENTITY_WORD_TAG,
         line,
         object_to_handle(arc_copy),
         {"not in its instance's slot set", "another target"}},
    };
    for (const Case& k : cases) {
        const std::uint32_t kept = object_word(k.object, k.word);
        object_word_set(k.object, k.word, k.value);
        const Checked found = checked(k.checked);
        object_word_set(k.object, k.word, kept);
        expect_found(found, k.found, k.what);
    }
}

}  // namespace
