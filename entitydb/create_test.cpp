// Entity creation, removal and record numbers: placeholders for records referred to before they
// are read and the patching of their references, the end of a record-number run with its
// dangling references, the refusals with their codes, deletion and counted references, moves
// between ring and listed chain, duplicates and copies into another container.
#include "entitydb/create.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/attr_values.h"
#include "entitydb/checks.h"
#include "entitydb/container_test_support.h"
#include "entitydb/kinds.h"
#include "entitydb/refs.h"
#include "testsupport/capture.h"
#include "entitydb/entitydb_testing.h"

using namespace container_test;

namespace {

// LINKS and LINKS_BACK share attribute number 12 and differ only in inverse mode: a row written
// under LINKS on one entity appears under LINKS_BACK on its target. The tests read both ends to
// see that a link stays paired.
constexpr attribute_key LINKS = attribute_key_make_reference(12, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key LINKS_BACK = attribute_key_make_reference(12, 0, INVERSE_MODE_INVERSE);
// A number of its own for the tests with one row per entity, so the single-value node is exercised
// apart from the arrays under LINKS.
constexpr attribute_key ONE_LINK = attribute_key_make_reference(13, 0, INVERSE_MODE_FORWARD);
// Appending a row under this key raises the target's counted-reference count, which is what
// protects an entity from entity_delete.
constexpr attribute_key COUNTED = attribute_key_make_reference(14, 0, INVERSE_MODE_COUNTED);
constexpr attribute_key NUMBER = attribute_key_make_plain(20, 1, VALUE_TYPE_INT32);
// Its records have another class than a placeholder, so creating a numbered entity of this type
// cannot reuse the placeholder object and must make a new one and patch the references.
constexpr std::int32_t PROPERTY_TYPE = 3;  // flag bit value 2: records of property_entity_class
// SetUp gives this type the listed flag, so its entities go to the container's listed chain when
// made instead of into a type ring.
constexpr std::int32_t LISTED_TYPE = 9;

// Fixture that starts each test on a fresh store with the two special types flagged and model_a as
// the open container.
class Creation : public testing::Test {
protected:
    void SetUp() override {
        start();
        type_flags_set(PROPERTY_TYPE, TYPE_FLAG_PROPERTY_CLASS);
        type_flags_set(LISTED_TYPE, TYPE_FLAG_LISTED);
        a = model("model_a");
        // Placeholders are made in the open container, not in the container of the referring
        // entity. Making it model_a is what lets the tests find them in ring(a, 0).
        store_open_container_set(a.tag);
    }
    // A reference array of `rows` rows on the entity, filled by the loader's way: the element
    // holds the record-number object and a placeholder is told who waits on it.
    static void loader_refers(persistent_object* referrer, attribute_key key,
                              const std::vector<std::uint32_t>& numbers) {
        // Receives the index of the first row reserved for this call. Rows are counted from it,
        // from 0 on a new node, and the same index goes into the back-reference, so both must
        // agree for the patch to hit the right row.
        std::int32_t first = 0;
        persistent_object* node =
            attr_find_or_create(referrer, key, static_cast<std::int32_t>(numbers.size()), &first);
        // A node may hold one value directly or an array of rows, and the two are written
        // differently. Asking for one number can give the single form, asking for {4, 8, 8} needs
        // the array.
        const std::int32_t kind = attribute_node_kind_of(node);
        for (std::size_t row = 0; row < numbers.size(); ++row) {
            // With read-only off, an empty number gets a placeholder here. A repeated number finds
            // the one already made, so {9, 2, 9, 11} with record 2 already read makes two
            // placeholders, not three.
            persistent_object* target = record_number_object(numbers[row], 0);
            if (attribute_node_kind_is_single(kind))
                attribute_node_value_set(node, object_id(target));
            else
                attr_list_set(node, attribute_node_value_key(kind),
                              first + static_cast<std::int32_t>(row), object_id(target));
            // Type 0 marks a placeholder. A record that was already read has its final object, so
            // nobody has to wait for it and no back-reference is added.
            if (entity_record_type(target) == 0)
                placeholder_reference_add(referrer, key, first + static_cast<std::int32_t>(row),
                                          target);
        }
    }
    // Reads the targets of a reference attribute in row order, or an empty vector when there are
    // none. The read starts at row 1, unlike the zero-based rows of the back-references, and is
    // skipped when there are no rows to fetch.
    static std::vector<entity_tag> rows_of(entity_tag tag, attribute_key key) {
        const std::int32_t rows = attr_value_count(&tag, &key);
        std::vector<entity_tag> targets(static_cast<std::size_t>(rows));
        const std::int32_t one = 1;
        if (rows > 0) attr_get_ref_rows(&tag, &key, &one, &rows, targets.data());
        return targets;
    }
    Model a;
};

// Covers the cheap route: type 5 has the placeholder's class, so the object is typed in place and
// keeps its tag. The referrer's row then needs no new value, and only the back-reference chain,
// the count and the ring change.
TEST_F(Creation, ForwardReferenceMakesAPlaceholderThatTheRecordReplaces) {
    record_number_mode_set(1);
    persistent_object* referrer = container_create_entity(a.record, 3, 5, 0);
    loader_refers(referrer, LINKS, {7});
    const entity_tag placeholder = placeholder_table_entry(7);
    ASSERT_NE(placeholder, 0u);
    // Kept as a pointer so that the later comparison proves object identity, not just an equal
    // tag.
    persistent_object* waiting = record_of(placeholder);
    EXPECT_EQ(entity_record_type(waiting), 0);
    EXPECT_EQ(placeholder_count(), 1);
    EXPECT_EQ(ring(a, 0), std::vector<entity_tag>{placeholder});
    // Its chain holds one back-reference: the key, the referrer and row 0.
    persistent_object* back = entity_record_first_node(waiting);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->class_id, back_reference_class());
    EXPECT_EQ(object_word(back, BACK_REFERENCE_WORD_KEY), LINKS);
    EXPECT_EQ(object_ref(back, BACK_REFERENCE_WORD_REFERRER), referrer);
    EXPECT_EQ(object_word(back, BACK_REFERENCE_WORD_ROW), 0u);
    EXPECT_EQ(object_ref(back, BACK_REFERENCE_WORD_NEXT), nullptr);
    // Record 7 is read as a type whose class is the placeholder's: the placeholder becomes it.
    persistent_object* seven = container_create_entity(a.record, 7, 5, 1);
    EXPECT_EQ(seven, waiting);
    EXPECT_EQ(placeholder_table_entry(7), placeholder);
    EXPECT_EQ(placeholder_count(), 0);
    // The back-reference must be gone by now: the same word heads the attribute chain of a typed
    // entity, and a leftover record would be read as an attribute node.
    EXPECT_EQ(entity_record_first_node(seven), nullptr);
    EXPECT_EQ(ring(a, 0), std::vector<entity_tag>{});
    EXPECT_EQ(rows_of(entity_record_tag(referrer), LINKS), std::vector<entity_tag>{placeholder});
    // Record 3 entered ring 5 first. The former placeholder leaves ring 0 and is appended, so it
    // comes last although its object was made before it was typed.
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{entity_record_tag(referrer), placeholder}));
}

// Covers the other route: the new record's class differs, so a second object is made, each waiting
// row is rewritten to it and the placeholder is deleted. Record 8 is awaited at rows 1 and 2 of
// one entity and at the single row of another, so both node forms and a repeated target are
// patched.
TEST_F(Creation, RecordOfAnotherClassReplacesItsPlaceholderEverywhere) {
    record_number_mode_set(1);
    persistent_object* first = container_create_entity(a.record, 1, 5, 0);
    persistent_object* second = container_create_entity(a.record, 2, 5, 0);
    loader_refers(first, LINKS, {4, 8, 8});
    loader_refers(second, ONE_LINK, {8});
    const entity_tag placeholder = placeholder_table_entry(8);
    // One for record 4 and one for record 8; the repeated 8 adds back-references, not
    // placeholders.
    EXPECT_EQ(placeholder_count(), 2);
    persistent_object* eight = container_create_entity(a.record, 8, PROPERTY_TYPE, 0);
    EXPECT_EQ(eight->class_id, property_entity_class());
    EXPECT_NE(entity_record_tag(eight), placeholder);
    EXPECT_EQ(record_of(placeholder), nullptr);  // deleted, its tag names nothing
    EXPECT_EQ(placeholder_table_entry(8), entity_record_tag(eight));
    EXPECT_EQ(placeholder_count(), 1);  // record 4 is still waited for
    const entity_tag eight_tag = entity_record_tag(eight);
    // Row 0 must still name the placeholder of record 4, which shows that patching record 8
    // touches only the rows waiting for it.
    EXPECT_EQ(rows_of(entity_record_tag(first), LINKS),
              (std::vector<entity_tag>{placeholder_table_entry(4), eight_tag, eight_tag}));
    EXPECT_EQ(rows_of(entity_record_tag(second), ONE_LINK), std::vector<entity_tag>{eight_tag});
}

TEST_F(Creation, EndOfTheRunDropsDanglingRowsAndPlaceholders) {
    record_number_mode_set(1);
    // Record 2 is created before the referrer is filled, so its row holds a real entity and must
    // survive the end of the run.
    persistent_object* real = container_create_entity(a.record, 2, 5, 0);
    persistent_object* referrer = container_create_entity(a.record, 1, 5, 0);
    loader_refers(referrer, LINKS, {9, 2, 9, 11});
    // The tags are saved now because the table no longer yields them once the run has ended.
    const entity_tag nine = placeholder_table_entry(9);
    const entity_tag eleven = placeholder_table_entry(11);
    EXPECT_EQ(placeholder_count(), 2);
    // Ending a run with unread records may write messages to stderr; they are captured and
    // discarded to keep the test output readable.
    testsupport::StderrCapture capture;
    record_number_mode_set(0);
    (void)capture.text();
    EXPECT_EQ(record_number_mode(), 0);
    EXPECT_EQ(placeholder_count(), 0);
    // Of the rows {9, 2, 9, 11}, rows 0, 2 and 3 dangle and row 1 stays. The kept row lies between
    // removed ones, so a row index gone stale after an earlier removal would show up as a wrong or
    // missing survivor.
    EXPECT_EQ(rows_of(entity_record_tag(referrer), LINKS),
              std::vector<entity_tag>{entity_record_tag(real)});
    EXPECT_EQ(record_of(nine), nullptr);
    EXPECT_EQ(record_of(eleven), nullptr);
    EXPECT_EQ(placeholder_table_entry(9), 0u);
    EXPECT_EQ(ring(a, 0), std::vector<entity_tag>{});
    // Switching on again starts from an empty table.
    record_number_mode_set(1);
    // Number 2 named a real entity in the previous run, and that entity still exists. Its number
    // must not carry over, or the next file's record 2 would be taken for one already read.
    EXPECT_EQ(placeholder_table_entry(2), 0u);
}

TEST_F(Creation, InlineReferenceFieldIsPatchedOrClearedWithItsPlaceholder) {
    // A kind that keeps a reference in its record's own word 8 (byte 32).
    static class_id inline_kind = class_define("inline_kind", entity_record_class(), 1);
    static const inline_attribute_piece pieces[] = {{0, 32, 4}};
    static const inline_attribute field = {ONE_LINK, 1, 0, pieces, nullptr};
    // Ties ONE_LINK to the record word for type 60, so patching and clearing have to write into
    // the record instead of looking for an attribute node.
    entity_kind_register(60, -1, &inline_kind, &field);
    record_number_mode_set(1);
    persistent_object* patched = container_create_entity(a.record, 1, 60, 0);
    persistent_object* cleared = container_create_entity(a.record, 2, 60, 0);
    // Does by hand what loader_refers does for nodes: store the placeholder's object id, then
    // register who waits. The row is 0 because the field holds a single reference.
    for (auto [referrer, number] : {std::pair{patched, 5u}, std::pair{cleared, 6u}}) {
        persistent_object* placeholder = record_number_object(number, 0);
        object_word_set(referrer, 8, object_id(placeholder));
        placeholder_reference_add(referrer, ONE_LINK, 0, placeholder);
    }
    // The property type forces a new object. With a type of the placeholder's own class the object
    // would be kept, and the field would look right even if nothing had patched it.
    persistent_object* five = container_create_entity(a.record, 5, PROPERTY_TYPE, 0);
    EXPECT_EQ(object_word(patched, 8), object_id(five));
    // Record 6 is never read: the end of the run clears the field that waited for it.
    const entity_tag six = placeholder_table_entry(6);
    testsupport::StderrCapture capture;
    record_number_mode_set(0);
    (void)capture.text();
    EXPECT_EQ(object_word(cleared, 8), 0u);
    EXPECT_EQ(record_of(six), nullptr);
}

// The order matters: the first group needs the mode still off, while the table of cases needs it
// on and record 7 already typed.
TEST_F(Creation, RefusalsCarryTheirCodes) {
    // Before any run there is no table.
    EXPECT_EQ(raised([] { record_number_tag(3); }), ENTITY_RECORD_MODE_OFF);
    EXPECT_EQ(raised([] { record_number_set(3, 5); }), ENTITY_RECORD_MODE_OFF);
    EXPECT_EQ(raised([] { record_number_object(3, 1); }), ENTITY_RECORD_MODE_OFF);
    EXPECT_EQ(raised([&] { container_create_entity(a.record, 3, 5, 0); }),
              ENTITY_RECORD_NUMBER_OUTSIDE);
    // Setting the mode to the value it already has is refused in both directions; the case "mode
    // on twice" below covers the other one.
    EXPECT_EQ(raised([] { record_number_mode_set(0); }), ENTITY_RECORD_MODE_SAME);
    record_number_mode_set(1);
    persistent_object* seven = container_create_entity(a.record, 7, 5, 0);
    // Each case pairs an operation with the code it must raise. The limits are probed one step
    // outside: types -1 and 256 around 0..255, and record 65536 after the last valid 65535.
    struct Case {
        const char* what;
        std::function<void()> operation;
        message_code code;
    };
    const Case cases[] = {
        {"type 256", [&] { container_create_entity(a.record, 0, 256, 0); }, ENTITY_BAD_TYPE},
        {"type -1", [&] { container_create_entity(a.record, 0, -1, 0); }, ENTITY_BAD_TYPE},
        {"record 65536", [&] { container_create_entity(a.record, 65536, 5, 0); },
         ENTITY_RECORD_NUMBER_HIGH},
        {"typed record again", [&] { container_create_entity(a.record, 7, 5, 0); },
         ENTITY_RECORD_NUMBER_USED},
        {"set 65536", [] { record_number_set(65536, 1); }, ENTITY_RECORD_NUMBER_HIGH},
        {"tag of 65536", [] { record_number_tag(65536); }, ENTITY_RECORD_NUMBER_HIGH},
        {"empty number", [] { record_number_tag(9); }, ENTITY_RECORD_EMPTY},
        {"object of 65536", [] { record_number_object(65536, 1); }, ENTITY_RECORD_NUMBER_HIGH},
        {"placeholder 0", [] { placeholder_create(0); }, ENTITY_TAG_ZERO},
        {"mode on twice", [] { record_number_mode_set(1); }, ENTITY_RECORD_MODE_SAME},
        {"no container", [] { container_create_entity(nullptr, 0, 5, 0); }, ENTITY_NO_CONTAINER},
    };
    for (const Case& one : cases) EXPECT_EQ(raised(one.operation), one.code) << one.what;
    // A 16-bit record number read as signed arrives with its upper half set; by address it is
    // taken as it stands.
    EXPECT_EQ(record_number_tag(0xFFFF0007u), entity_record_tag(seven));
    const std::uint32_t wide = 0xFFFF0007u;
    EXPECT_EQ(raised([&] { record_number_tag_by_address(&wide); }), ENTITY_RECORD_NUMBER_HIGH);
    // Number 0 means no reference: looking it up gives tag 0 or a null object without an error,
    // whereas an unused number such as 9 raises one. Only making a placeholder for 0 is refused.
    EXPECT_EQ(record_number_tag(0), 0u);
    EXPECT_EQ(record_number_object(0, 1), nullptr);
    record_number_set(0, 5);  // index 0 holds nothing
    EXPECT_EQ(placeholder_table_entry(0), 0u);
}

// Builds two inconsistent states on purpose and checks that creation stops at them instead of
// carrying on with a wrong count or a removed entity.
TEST_F(Creation, PlaceholderReplacedTwiceIsRefusedAndCountsCannotGoNegative) {
    record_number_mode_set(1);
    persistent_object* placeholder = record_number_object(5, 0);
    // The placeholder of record 5 still exists while the count says 0, so replacing it would take
    // the count to -1.
    placeholder_count_set_for_testing(0);  // as if it had been replaced already
    EXPECT_EQ(raised([&] { container_create_entity(a.record, 5, 5, 0); }),
              ENTITY_PLACEHOLDERS_NEGATIVE);
    // An entity already on a deleted chain is not taken over nor removed twice.
    persistent_object* chain = nullptr;
    persistent_object* again = record_number_object(6, 0);
    // Removal leaves the table entry of number 6 in place, so the next creation under that number
    // finds an entity marked as deleted and must refuse it.
    entity_remove_from_container(again, 1, 1, &chain);
    EXPECT_EQ(raised([&] { container_create_entity(a.record, 6, 5, 0); }), ENTITY_ALREADY_REMOVED);
    EXPECT_EQ(raised([&] { entity_remove_from_container(again, 1, 1, &chain); }),
              ENTITY_ALREADY_REMOVED);
    // Removal only unlinks and chains the entity; the object stays allocated until the holder of
    // the chain frees it.
    deleted_list_free(&chain);
    (void)placeholder;
}

// Any entity of a container serves to name it, as does the container's own record. The last
// argument decides the state: 0 leaves the new entity complete, 1 leaves it open.
TEST_F(Creation, CreatedInTheContainerThatATagNames) {
    const entity_tag member = make(a, 5);
    const entity_tag by_member = entity_create_in_container(member, 6, 2, 0);
    const entity_tag by_record = entity_create_in_container(a.tag, 6, 3, 1);
    EXPECT_EQ(object_root_owner(record_of(by_member)), a.record);
    EXPECT_EQ(entity_record_status(record_of(by_member)) & ENTITY_STATE_MASK,
              ENTITY_STATE_COMPLETE);
    EXPECT_EQ(entity_record_status(record_of(by_record)) & ENTITY_STATE_MASK, ENTITY_STATE_OPEN);
    EXPECT_EQ(entity_record_subtype(record_of(by_record)), 3);
    EXPECT_EQ(ring(a, 6), (std::vector<entity_tag>{by_member, by_record}));
    EXPECT_EQ(raised([] { entity_create_in_container(64 * 300, 6, 0, 0); }),
              ENTITY_TAG_NO_OBJECT_CREATE);
}

TEST_F(Creation, DeletionKeepsCountedEntitiesAndRemovesTheRest) {
    const entity_tag counted = make(a, 5);
    const entity_tag plain = make(a, 5);
    const entity_tag other = make(a, 5);
    // Raises the count directly, without a referring row, so the refusal to delete depends on the
    // count alone.
    entity_count_up(counted);
    EXPECT_EQ(entity_record_counted_refs(record_of(counted)), 1);
    {
        testsupport::StderrCapture capture;
        entity_delete(counted);
        (void)capture.text();
    }
    EXPECT_NE(record_of(counted), nullptr);
    entity_delete(plain);
    EXPECT_EQ(record_of(plain), nullptr);
    // The two lookups differ for a deleted tag: record_of gives null, while handle_object raises
    // an error.
    EXPECT_EQ(raised([&] { handle_object(plain, 1); }), ENTITY_TAG_WITHOUT_OBJECT);
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{counted, other}));
    // This entity was never counted, so taking one off would give -1.
    EXPECT_EQ(raised([&] { entity_count_down(other); }), ENTITY_COUNTED_ZERO);
}

TEST_F(Creation, CountTakenDownByTheCountedKey) {
    const entity_tag target = make(a, 5);
    const entity_tag holder = make(a, 5);
    const std::int32_t one = 1;
    // Key 0 as the inverse key: a counted reference leaves no row on its target, only the raised
    // count.
    const attribute_key none = 0;
    attr_append_refs(&holder, &COUNTED, &none, &one, &target, &scratch_row);
    EXPECT_EQ(entity_record_counted_refs(record_of(target)), 1);
    entity_count_up(target);
    entity_count_down(target);
    // The row gives 1, the count up makes 2 and the count down returns to 1. The share held by the
    // row must remain, or the target could be deleted while still referred to.
    EXPECT_EQ(entity_record_counted_refs(record_of(target)), 1);
}

// An entity is either in its type ring or on the listed chain, and the status bit has to follow
// each move because it tells which of the two to unlink from.
TEST_F(Creation, EntityMovesBetweenItsRingAndTheListedChain) {
    const entity_tag first = make(a, 5);
    const entity_tag second = make(a, 5);
    entity_move_to_list(first);
    EXPECT_EQ(ring(a, 5), std::vector<entity_tag>{second});
    EXPECT_EQ(container_listed_head(a.record), record_of(first));
    EXPECT_NE(entity_record_status(record_of(first)) & ENTITY_STATUS_LISTED, 0);
    entity_move_to_list(first);  // already listed: stays
    EXPECT_EQ(container_listed_head(a.record), record_of(first));
    EXPECT_EQ(entity_move_to_ring(first), 0);
    EXPECT_EQ(container_listed_head(a.record), nullptr);
    EXPECT_EQ(entity_record_status(record_of(first)) & ENTITY_STATUS_LISTED, 0);
    // Going back appends at the end, so the original order first, second is not restored.
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{second, first}));
    // A listed type goes to the chain when made; unlinking a middle member joins its neighbours.
    const entity_tag listed_a = make(a, LISTED_TYPE);
    const entity_tag listed_b = make(a, LISTED_TYPE);
    const entity_tag listed_c = make(a, LISTED_TYPE);
    container_unlink_entity(a.record, record_of(listed_b));
    // New members are pushed at the head, so the chain reads c, b, a. With b taken out, c and a
    // must point at each other in both directions.
    EXPECT_EQ(entity_record_ring_next(record_of(listed_c)), record_of(listed_a));
    EXPECT_EQ(entity_record_ring_previous(record_of(listed_a)), record_of(listed_c));
}

TEST_F(Creation, DuplicateIsANewEntityWithoutAttributesAtTheEndOfItsRing) {
    const entity_tag original = make(a, 5, 4);
    // A second member after the original tells an append at the end of the ring from an insertion
    // next to the original.
    const entity_tag after = make(a, 5);
    const std::int32_t one = 1;
    const std::int32_t value = 42;
    attr_append_ints(&original, &NUMBER, &one, &value, &scratch_row);
    const entity_tag copy = entity_duplicate(original);
    EXPECT_NE(copy, original);
    // The record stores its own tag, so a plain copy of its words would still carry the
    // original's; it has to be the new one.
    EXPECT_EQ(entity_record_tag(record_of(copy)), copy);
    EXPECT_EQ(entity_record_subtype(record_of(copy)), 4);
    // The attribute chain must not be shared: two entities owning the same nodes would free or
    // change them for each other. The original's value is checked next for the same reason.
    EXPECT_EQ(entity_record_first_node(record_of(copy)), nullptr);
    EXPECT_EQ(attr_value_count(&original, &NUMBER), 1);
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{original, after, copy}));
}

TEST_F(Creation, EmptyAttributesAreDropped) {
    const entity_tag entity = make(a, 5);
    const std::int32_t two = 2;
    // Two values, so that the node is an integer array, the form the resize below addresses.
    const std::int32_t values[2] = {1, 2};
    attr_append_ints(&entity, &NUMBER, &two, values, &scratch_row);
    persistent_object* node = attr_node_find(record_of(entity), NUMBER);
    // Shrinks the array behind the attribute's back, leaving a node with no rows still on the
    // chain. That is the state the clean-up has to find.
    attr_array_resize(node, attribute_node_value_key(NODE_INT_ARRAY), 0);
    entity_drop_empty_attributes(entity);
    EXPECT_EQ(attr_node_find(record_of(entity), NUMBER), nullptr);
}

// The links run first -> second -> outside, and only the first two are copied. A link inside the
// copied set must lead to the copy, and a link leaving the set keeps its target, which gains an
// inverse row for the new referrer.
TEST_F(Creation, CopiesIntoAnotherContainerReferToEachOther) {
    const entity_tag first = make(a, 5);
    const entity_tag second = make(a, 5);
    const entity_tag outside = make(a, 5);
    const std::int32_t one = 1;
    attr_append_refs(&first, &LINKS, &LINKS_BACK, &one, &second, &scratch_row);
    attr_append_refs(&second, &LINKS, &LINKS_BACK, &one, &outside, &scratch_row);
    Model b = model("model_b");
    // Both maps start as null, so the call makes them; the first then translates each source tag
    // to the tag of its copy.
    persistent_object* old_to_new = nullptr;
    persistent_object* handles = nullptr;
    const entity_tag sources[2] = {first, second};
    entities_copy_into_container(2, sources, b.tag, &old_to_new, &handles);
    ASSERT_NE(old_to_new, nullptr);
    const auto first_copy = static_cast<entity_tag>(intmap_lookup(old_to_new, first));
    const auto second_copy = static_cast<entity_tag>(intmap_lookup(old_to_new, second));
    EXPECT_EQ(ring(b, 5), (std::vector<entity_tag>{first_copy, second_copy}));
    EXPECT_EQ(rows_of(first_copy, LINKS), std::vector<entity_tag>{second_copy});
    EXPECT_EQ(rows_of(second_copy, LINKS_BACK), std::vector<entity_tag>{first_copy});
    // The copy of the second still refers to the entity that was not copied, which knows it.
    EXPECT_EQ(rows_of(second_copy, LINKS), std::vector<entity_tag>{outside});
    // The original's row stays first and the copy's is added after it, so both referrers are known
    // to the shared target.
    EXPECT_EQ(rows_of(outside, LINKS_BACK), (std::vector<entity_tag>{second, second_copy}));
    // The originals are as they were.
    EXPECT_EQ(rows_of(first, LINKS), std::vector<entity_tag>{second});
    EXPECT_EQ(rows_of(second, LINKS_BACK), std::vector<entity_tag>{first});
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{first, second, outside}));
}

TEST_F(Creation, CopiedManagedRowsKeepNoAttachmentOutsideTheContainer) {
    // A counted managed row naming an object outside the target container was deleted from the
    // copy with an attachment left at that object, which the link check then reported.
    attachment_table_create();
    const attribute_key managed = KEY_MANAGED_BIT | attribute_key_make_reference(30, 0, 0);
    const attribute_key counted =
        KEY_MANAGED_BIT | attribute_key_make_reference(31, 0, INVERSE_MODE_COUNTED);
    const attribute_key none = 0;
    Model b = model("model_b");
    const entity_tag holder = make(a, 5);
    // Per key: an object of the source container and one of the target container.
    const entity_tag held[2][2] = {{make(a, 5), make(b, 5)}, {make(a, 5), make(b, 5)}};
    const std::int32_t two = 2;
    attr_append_refs(&holder, &managed, &none, &two, held[0], &scratch_row);
    attr_append_refs(&holder, &counted, &none, &two, held[1], &scratch_row);
    persistent_object* old_to_new = nullptr;
    persistent_object* handles = nullptr;
    entities_copy_into_container(1, &holder, b.tag, &old_to_new, &handles);
    const auto copy = static_cast<entity_tag>(intmap_lookup(old_to_new, holder));
    EXPECT_EQ(rows_of(copy, managed), std::vector<entity_tag>{held[0][1]});
    EXPECT_EQ(rows_of(copy, counted), std::vector<entity_tag>{held[1][1]});
    EXPECT_EQ(attachment_count_tag(copy, held[0][0]), 0);
    EXPECT_EQ(attachment_count_tag(copy, held[1][0]), 0);
    EXPECT_EQ(attachment_count_tag(copy, held[0][1]), 1);  // as the writers attach the row
    EXPECT_EQ(attachment_count_tag(copy, held[1][1]), 0);  // counted rows carry none
    check_report report;
    // Compares the copy's rows with the attachments as a whole and catches leftovers that the
    // single counts above do not ask about; the loop prints each finding.
    EXPECT_EQ(entity_link_check(record_of(copy), &report), CHECK_NOTHING);
    for (const std::string& finding : report.findings) ADD_FAILURE() << finding;
    // The original keeps its rows and attachments.
    EXPECT_EQ(rows_of(holder, counted), (std::vector<entity_tag>{held[1][0], held[1][1]}));
    EXPECT_EQ(attachment_count_tag(holder, held[0][0]), 1);
}

}  // namespace
