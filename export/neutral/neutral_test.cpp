// The neutral entity store: attributes across chunks, lists, moves and aliases, groups, and the
// arena with its blocks, its recovery point and its teardown statistics.
#include "export/neutral/neutral.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/console.h"
#include "export/neutral/neutral_attrs.h"
#include "runtime/heap.h"

namespace {

// A store opened for one input, torn down at the end of the test.
class NeutralStore : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may take an empty,
    // working store for granted.
    void SetUp() override { ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK); }
    void TearDown() override { (void)neutral_store_teardown(); }

    // A new entity starts in list 0. The check is an EXPECT because an ASSERT needs a function
    // that returns void, so after a failed creation the caller gets null.
    static neutral_entity* make(std::int32_t class_number) {
        neutral_entity* entity = nullptr;
        EXPECT_EQ(neutral_entity_create(class_number, &entity), NEUTRAL_OK);
        return entity;
    }
    // Mode 3 asks for a further list behind the fixed lists 0 to 2. The first call after a reset
    // therefore gives 3 and the second gives 4.
    static std::int32_t new_list() {
        std::int32_t index = -1;
        EXPECT_EQ(neutral_list_create(3, &index), NEUTRAL_OK);
        return index;
    }
};

// The store goes by the identifier and the element size, so a test that uses NATTR_COUNTS on these
// entities has to stay with this four-byte element.
constexpr attribute_descriptor small_ints{NATTR_COUNTS, sizeof(std::int32_t)};

// Element numbers start at 1. The value -999 stands for an element that could not be had. It
// differs from 0, which new elements hold, and from the values the tests write, so a failed lookup
// cannot pass for a real one.
std::int32_t element_value(const neutral_entity* entity, std::int32_t i) {
    std::int32_t* element = nullptr;
    EXPECT_EQ(neutral_attr_element(entity, &small_ints, i, &element), NEUTRAL_OK)
        << "element " << i;
    return element ? *element : -999;
}

// Writes consecutive numbers through the element addresses, whatever chunk they lie in: three
// elements filled from 10 become 10, 11, 12. A failed ASSERT leaves this function but not the
// calling test, which goes on with the elements as they are.
void fill(neutral_entity* entity, std::int32_t first_value) {
    std::int32_t count = 0;
    ASSERT_EQ(neutral_attr_count(entity, &small_ints, &count), NEUTRAL_OK);
    for (std::int32_t i = 1; i <= count; ++i) {
        std::int32_t* element = nullptr;
        ASSERT_EQ(neutral_attr_element(entity, &small_ints, i, &element), NEUTRAL_OK);
        *element = first_value + i - 1;
    }
}

// A resize states how many elements to add, not the new total: 3 and then 2 give 5. The fill comes
// between the two calls, so elements 1 to 3 hold values while 4 and 5 must still read as zero.
TEST_F(NeutralStore, AttributeGrowsByChunksAndNewElementsAreZero) {
    neutral_entity* entity = make(30);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 3), NEUTRAL_OK);
    fill(entity, 10);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 2), NEUTRAL_OK);
    std::int32_t count = 0;
    ASSERT_EQ(neutral_attr_count(entity, &small_ints, &count), NEUTRAL_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(element_value(entity, 3), 12);  // last of the first chunk
    EXPECT_EQ(element_value(entity, 4), 0);
    EXPECT_EQ(element_value(entity, 5), 0);
    // A request for no elements or for a negative number is answered with success and changes
    // nothing, so the count stays 5.
    EXPECT_EQ(neutral_attr_resize(entity, &small_ints, 0), NEUTRAL_OK);
    EXPECT_EQ(neutral_attr_resize(entity, &small_ints, -4), NEUTRAL_OK);
    ASSERT_EQ(neutral_attr_count(entity, &small_ints, &count), NEUTRAL_OK);
    EXPECT_EQ(count, 5);
}

TEST_F(NeutralStore, ElementNumbersOutsideTheAttributeGiveNull) {
    neutral_entity* entity = make(30);
    // Two separate requests of two elements give two chunks, with elements 1 and 2 in the first
    // and 3 and 4 in the second.
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 2), NEUTRAL_OK);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 2), NEUTRAL_OK);
    fill(entity, 1);
    struct Case {
        std::int32_t i;
        std::int32_t status;
    };
    for (const Case c : {Case{0, NEUTRAL_BAD_ELEMENT}, Case{-1, NEUTRAL_BAD_ELEMENT},
                         Case{5, NEUTRAL_BAD_ELEMENT}, Case{4, NEUTRAL_OK}}) {
        // The address starts out as a non-null dummy. The null expected for a bad element number
        // must then have been written by the call itself.
        void* address = reinterpret_cast<void*>(1);
        EXPECT_EQ(neutral_attr_get(entity, &small_ints, c.i, &address), c.status) << c.i;
        EXPECT_EQ(address == nullptr, c.status != NEUTRAL_OK) << c.i;
    }
    EXPECT_EQ(element_value(entity, 4), 4);  // across the chunk boundary
    void* address = nullptr;
    // An attribute the entity does not have gets a status of its own, different from that of a bad
    // element number in an attribute that is there.
    EXPECT_EQ(neutral_attr_get(entity, &nattr_radius, 1, &address), NEUTRAL_NO_ATTRIBUTE);
    EXPECT_EQ(neutral_attr_get(nullptr, &small_ints, 1, &address), NEUTRAL_INVALID);
}

TEST_F(NeutralStore, DeletingKeepsTheOtherElementsInOrder) {
    neutral_entity* entity = make(30);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 2), NEUTRAL_OK);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 2), NEUTRAL_OK);
    fill(entity, 1);  // 1 2 | 3 4
    // Element 2 is the last of the first chunk, so closing the gap has to work across the
    // boundary: the values 1 2 3 4 become 1 3 4, and old element 3 is now number 2.
    ASSERT_EQ(neutral_attr_delete(entity, &small_ints, 2), NEUTRAL_OK);
    std::int32_t count = 0;
    ASSERT_EQ(neutral_attr_count(entity, &small_ints, &count), NEUTRAL_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(element_value(entity, 1), 1);
    EXPECT_EQ(element_value(entity, 2), 3);
    EXPECT_EQ(element_value(entity, 3), 4);
    // A refused deletion must leave the attribute as it was, so the count is read once more
    // afterwards.
    EXPECT_EQ(neutral_attr_delete(entity, &small_ints, 9), NEUTRAL_BAD_ELEMENT);
    ASSERT_EQ(neutral_attr_count(entity, &small_ints, &count), NEUTRAL_OK);
    EXPECT_EQ(count, 3);
}

TEST_F(NeutralStore, DeletingTheOnlyElementRemovesTheAttribute) {
    neutral_entity* entity = make(30);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 1), NEUTRAL_OK);
    // With its last element gone the attribute itself goes too. The count query then answers that
    // there is no attribute, instead of succeeding with 0.
    ASSERT_EQ(neutral_attr_delete(entity, &small_ints, 1), NEUTRAL_OK);
    std::int32_t count = 7;
    EXPECT_EQ(neutral_attr_count(entity, &small_ints, &count), NEUTRAL_NO_ATTRIBUTE);
    EXPECT_EQ(neutral_attr_delete(nullptr, &small_ints, 1), NEUTRAL_INVALID);
}

TEST_F(NeutralStore, MovesAnswerByWhereTheEntityIs) {
    const std::int32_t list3 = new_list();
    const std::int32_t list4 = new_list();
    // The table below relies on these two numbers: 5 is a list that does not exist just because 4
    // is the highest index made so far.
    ASSERT_EQ(list3, 3);
    ASSERT_EQ(list4, 4);
    neutral_entity* placed = make(30);
    // A move takes the entity out of list 0. Once it is in another list, further moves are
    // refused, and the refusal tells which case applies.
    ASSERT_EQ(neutral_entity_move(list3, placed), NEUTRAL_OK);
    neutral_entity* fresh = make(30);
    struct Case {
        const char* what;
        neutral_entity* entity;
        std::int32_t target;
        std::int32_t status;
    };
    // Target 0 is refused wherever the entity is: the fresh one already stands in list 0, yet the
    // answer is NEUTRAL_TARGET_ZERO and not NEUTRAL_IN_TARGET. No row may move anything, since the
    // checks after the loop still expect placed in list 3 and fresh in list 0.
    const Case cases[] = {
        {"into another list", placed, list4, NEUTRAL_IN_OTHER},
        {"into its own list", placed, list3, NEUTRAL_IN_TARGET},
        {"placed into list 0", placed, 0, NEUTRAL_TARGET_ZERO},
        {"fresh into list 0", fresh, 0, NEUTRAL_TARGET_ZERO},
        {"into a list that does not exist", fresh, 5, NEUTRAL_INVALID},
        {"no entity", nullptr, 1, NEUTRAL_INVALID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(neutral_entity_move(c.target, c.entity), c.status) << c.what;

    neutral_entity* first = nullptr;
    ASSERT_EQ(neutral_list_first(list3, &first), NEUTRAL_OK);
    EXPECT_EQ(first, placed);
    // The entity pointer is both input and output: the walk goes on from the entity it holds. With
    // one entity in the list, the first step already finds the end.
    EXPECT_EQ(neutral_list_next(list3, &first), NEUTRAL_NOT_FOUND);
    std::int32_t index = -1;
    ASSERT_EQ(neutral_entity_list_index(placed, &index), NEUTRAL_OK);
    EXPECT_EQ(index, list3);
    ASSERT_EQ(neutral_list_first(0, &first), NEUTRAL_OK);
    EXPECT_EQ(first, fresh);  // the moved entity left list 0
    neutral_entity* walker = placed;
    EXPECT_EQ(neutral_list_next(list4, &walker), NEUTRAL_TARGET_ZERO);  // not in that list
}

// An alias is a second entity over the same header, so class and attributes are shared, while each
// of the two has its own place in a list.
TEST_F(NeutralStore, AnAliasSharesClassAndAttributes) {
    neutral_entity* entity = make(30);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 2), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_move(1, entity), NEUTRAL_OK);
    neutral_entity* alias = nullptr;
    // The entity's own list is refused as the alias's target, and so is list 0. Neither attempt
    // may raise the share count checked below.
    EXPECT_EQ(neutral_entity_alias(1, entity, &alias), NEUTRAL_IN_TARGET);
    EXPECT_EQ(neutral_entity_alias(0, entity, &alias), NEUTRAL_TARGET_ZERO);
    ASSERT_EQ(neutral_entity_alias(2, entity, &alias), NEUTRAL_OK);
    EXPECT_EQ(alias->link, reinterpret_cast<std::uintptr_t>(entity));
    EXPECT_EQ(entity->header->share_count, 3);  // created, moved, aliased
    // The class is set through the alias and read through the entity, which works because both
    // reach the one header. The fill below shows the same for the elements: filling from 7 through
    // the alias makes element 2 read 8 in the entity.
    ASSERT_EQ(neutral_entity_set_class(alias, 50), NEUTRAL_OK);
    std::int32_t class_number = 0;
    ASSERT_EQ(entity_class(entity, &class_number), NEUTRAL_OK);
    EXPECT_EQ(class_number, 50);
    fill(alias, 7);
    EXPECT_EQ(element_value(entity, 2), 8);
    // Unlinking gives back one share, from 3 to 2, and takes the alias out of list 2, which is
    // then empty. The entity and its header stay usable.
    ASSERT_EQ(neutral_entity_unlink(alias), NEUTRAL_OK);
    EXPECT_EQ(entity->header->share_count, 2);
    neutral_entity* first = nullptr;
    EXPECT_EQ(neutral_list_first(2, &first), NEUTRAL_NOT_FOUND);
}

// Unlike an alias, a copy gets its own header. The entity is first given a value in each place a
// copy could carry over or drop: elements, a second attribute, value word, mark, link and aux.
TEST_F(NeutralStore, ACopyHasItsOwnAttributesInTheSameOrder) {
    neutral_entity* entity = make(250);
    ASSERT_EQ(neutral_attr_resize(entity, &small_ints, 3), NEUTRAL_OK);
    fill(entity, 5);
    ASSERT_EQ(neutral_attr_resize(entity, &nattr_radius, 1), NEUTRAL_OK);
    // Kind 0 keeps the last argument, so 0x1234 must come back as the second word of the copy.
    ASSERT_EQ(neutral_entity_value_set(entity, 0, 0, 0x1234), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_set_mark(entity, 1), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_set_link(entity, 77), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_set_aux(entity, 1), NEUTRAL_OK);
    neutral_entity* copy = nullptr;
    ASSERT_EQ(neutral_entity_copy(entity, &copy), NEUTRAL_OK);
    ASSERT_NE(copy->header, entity->header);
    std::int32_t class_number = 0, kind = 0, first = 0, second = 0, mark = 0;
    ASSERT_EQ(entity_class(copy, &class_number), NEUTRAL_OK);
    EXPECT_EQ(class_number, 250);
    // The original was filled from 5, so elements 1 to 3 of the copy are 5, 6, 7, which is 4 + i.
    for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(element_value(copy, i), 4 + i);
    fill(copy, 100);
    EXPECT_EQ(element_value(entity, 1), 5);  // the original keeps its elements
    std::int32_t count = 0;
    EXPECT_EQ(neutral_attr_count(copy, &nattr_radius, &count), NEUTRAL_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(neutral_entity_value_get(copy, &kind, &first, &second), NEUTRAL_OK);
    EXPECT_EQ(second, 0x1234);
    ASSERT_EQ(neutral_entity_get_mark(copy, &mark), NEUTRAL_OK);
    EXPECT_EQ(mark, 1);
    // The link goes over to the copy but aux does not: it was set to 1 on the original and reads 0
    // here. The copy stands in list 0, like a newly made entity.
    EXPECT_EQ(copy->link, 77u);
    EXPECT_EQ(copy->aux, 0u);
    EXPECT_EQ(copy->list_index, 0);
}

TEST_F(NeutralStore, MarksAndValueWordsByKind) {
    neutral_entity* entity = make(30);
    struct MarkCase {
        std::int32_t kind, status, mark;
    };
    // The rows depend on their order. Kinds 0, 1 and 2 are accepted; a refused kind answers 44 and
    // leaves the mark of the row before, so kind 3 still reads 2 and kind -1 still reads 0.
    for (const MarkCase c : {MarkCase{1, 0, 1}, MarkCase{2, 0, 2}, MarkCase{3, 44, 2},
                             MarkCase{0, 0, 0}, MarkCase{-1, 44, 0}}) {
        EXPECT_EQ(neutral_entity_set_mark(entity, c.kind), c.status) << c.kind;
        std::int32_t mark = -1;
        ASSERT_EQ(neutral_entity_get_mark(entity, &mark), NEUTRAL_OK);
        EXPECT_EQ(mark, c.mark) << c.kind;
    }
    struct ValueCase {
        std::int32_t kind, status, kind_out, first_out, second_out;
    };
    // The kind selects which of the two words is kept, and the other one reads as 0: kind 1 keeps
    // 11, kind 0 keeps 22. The refused kind 2 leaves the result of the row before it, so this
    // order matters as well.
    for (const ValueCase c :
         {ValueCase{1, 0, 1, 11, 0}, ValueCase{0, 0, 0, 0, 22}, ValueCase{2, 44, 0, 0, 22}}) {
        EXPECT_EQ(neutral_entity_value_set(entity, c.kind, 11, 22), c.status) << c.kind;
        std::int32_t kind = -1, first = -1, second = -1;
        ASSERT_EQ(neutral_entity_value_get(entity, &kind, &first, &second), NEUTRAL_OK);
        EXPECT_EQ(kind, c.kind_out) << c.kind;
        EXPECT_EQ(first, c.first_out) << c.kind;
        EXPECT_EQ(second, c.second_out) << c.kind;
    }
    // The value word does not disturb the mark pair, nor the mark pair the value word's kind.
    ASSERT_EQ(neutral_entity_value_set(entity, 1, 5, 0), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_set_mark(entity, 2), NEUTRAL_OK);
    std::int32_t kind = 0, first = 0, second = 0;
    ASSERT_EQ(neutral_entity_value_get(entity, &kind, &first, &second), NEUTRAL_OK);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(first, 5);
}

// The second call must write into the record made by the first. An address taken earlier thus
// stays valid and shows the new source, here 4712 in place of 4711.
TEST_F(NeutralStore, TheSourceRecordIsMadeOnceAndFilled) {
    neutral_entity* entity = make(30);
    ASSERT_EQ(neutral_entity_set_source(4711, 3, 2, entity), NEUTRAL_OK);
    void* record = nullptr;
    ASSERT_EQ(neutral_entity_get_record(entity, &record), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_set_source(4712, 5, 0, entity), NEUTRAL_OK);
    void* again = nullptr;
    ASSERT_EQ(neutral_entity_get_record(entity, &again), NEUTRAL_OK);
    EXPECT_EQ(record, again);
    const auto* source = static_cast<const neutral_source_record*>(record);
    EXPECT_EQ(source->model_entity, 4712);
    EXPECT_EQ(source->class_code, 5);
    EXPECT_EQ(source->subtype, 0);
    EXPECT_EQ(neutral_entity_set_source(1, 1, 1, nullptr), NEUTRAL_INVALID);
}

TEST_F(NeutralStore, ListsByIndexNameAndReuse) {
    std::int32_t index = -1;
    // Lists 0 to 2 exist from the reset on. Asking for one reports that it exists but still
    // delivers its index, so a caller can use the index in spite of the status.
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
        EXPECT_EQ(neutral_list_create(mode, &index), NEUTRAL_LIST_EXISTS);
        EXPECT_EQ(index, mode);
    }
    EXPECT_EQ(neutral_list_create(4, &index), NEUTRAL_NO_ATTRIBUTE);
    std::int32_t first = 0, count = 0;
    ASSERT_EQ(neutral_submodel_lists(&first, &count), NEUTRAL_OK);
    // With no further list yet, the first index is -1 and not 3; a caller has to look at the count
    // before using it.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);

    // An unknown name makes a new list, a known one gives the index of the list that has it. The
    // two cases differ in the status, and both set the index.
    ASSERT_EQ(neutral_list_by_name("part-a", &index), NEUTRAL_OK);
    EXPECT_EQ(index, 3);
    ASSERT_EQ(neutral_list_by_name("part-b", &index), NEUTRAL_OK);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(neutral_list_by_name("part-a", &index), NEUTRAL_NAME_EXISTS);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(neutral_list_by_name(nullptr, &index), NEUTRAL_TARGET_ZERO);
    ASSERT_EQ(neutral_submodel_lists(&first, &count), NEUTRAL_OK);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(count, 2);

    // Room for 131 characters and the terminator. The name of 200 characters set further down is
    // cut to 131 and not refused.
    char name[132];
    ASSERT_EQ(neutral_list_get_name(4, name), NEUTRAL_OK);
    EXPECT_STREQ(name, "part-b");
    EXPECT_EQ(neutral_list_get_name(5, name), NEUTRAL_BAD_LIST);
    EXPECT_EQ(neutral_list_set_name(1, nullptr), NEUTRAL_NULL_NAME);
    const std::string long_name(200, 'x');
    ASSERT_EQ(neutral_list_set_name(1, long_name.c_str()), NEUTRAL_OK);
    ASSERT_EQ(neutral_list_get_name(1, name), NEUTRAL_OK);
    EXPECT_EQ(std::strlen(name), 131u);

    neutral_list* record = nullptr;
    // Finding the record by index and asking the record for its index must be inverse to each
    // other.
    ASSERT_EQ(neutral_list_find(3, &record), NEUTRAL_OK);
    std::int32_t found = -1;
    ASSERT_EQ(neutral_list_index(record, &found), NEUTRAL_OK);
    EXPECT_EQ(found, 3);
    ASSERT_EQ(neutral_list_set_kind(3, 1), NEUTRAL_OK);
    std::int32_t kind = -1;
    ASSERT_EQ(neutral_list_kind(3, &kind), NEUTRAL_OK);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(neutral_list_find(-1, &record), NEUTRAL_BAD_LIST);

    // A freed record is taken by the next further list, the highest index first.
    neutral_list* list3 = nullptr;
    neutral_list* list4 = nullptr;
    ASSERT_EQ(neutral_list_find(3, &list3), NEUTRAL_OK);
    ASSERT_EQ(neutral_list_find(4, &list4), NEUTRAL_OK);
    // An entity count of -1 marks a list record as free. The test sets it directly in both records
    // to have two candidates for reuse.
    list3->entity_count = -1;
    list4->entity_count = -1;
    ASSERT_EQ(neutral_list_create(3, &index), NEUTRAL_OK);
    EXPECT_EQ(index, 4);
    // The reused record must not bring along anything of its former list, so its count and its
    // name are cleared. Nothing was added either: the list count stays at 5, for indexes 0 to 4.
    EXPECT_EQ(list4->entity_count, 0);
    EXPECT_EQ(list4->name[0], '\0');
    EXPECT_EQ(neutral_list_count(), 5);
}

// The classes are mixed so that entities of class 30 stand at positions 0, 2 and 4 with others
// between them. A query has to skip those and still keep the order in which the entities were
// moved in.
TEST_F(NeutralStore, ClassQueriesWalkTheListInOrder) {
    const std::int32_t classes[] = {30, 50, 30, 20, 30};
    std::vector<neutral_entity*> made;
    for (const std::int32_t c : classes) {
        made.push_back(make(c));
        ASSERT_EQ(neutral_entity_move(2, made.back()), NEUTRAL_OK);
    }
    std::int32_t count = 0;
    ASSERT_EQ(neutral_list_count_class(2, 30, &count), NEUTRAL_OK);
    EXPECT_EQ(count, 3);
    neutral_entity* entity = nullptr;
    ASSERT_EQ(neutral_list_first_of_class(2, 30, &entity), NEUTRAL_OK);
    EXPECT_EQ(entity, made[0]);
    // The search starts behind the entity passed in and overwrites it with the match, so the same
    // variable carries the walk from made[0] to made[2] and made[4].
    ASSERT_EQ(neutral_list_next_of_class(2, 30, &entity), NEUTRAL_OK);
    EXPECT_EQ(entity, made[2]);
    ASSERT_EQ(neutral_list_next_of_class(2, 30, &entity), NEUTRAL_OK);
    EXPECT_EQ(entity, made[4]);
    EXPECT_EQ(neutral_list_next_of_class(2, 30, &entity), NEUTRAL_NOT_FOUND);
    // The number counts matches from 1, not list positions: the second entity of class 30 is
    // made[2], the third in the list. A fourth match does not exist.
    ASSERT_EQ(neutral_list_nth_of_class(2, 30, 2, &entity), NEUTRAL_OK);
    EXPECT_EQ(entity, made[2]);
    EXPECT_EQ(neutral_list_nth_of_class(2, 30, 4, &entity), NEUTRAL_NOT_FOUND);
    EXPECT_EQ(neutral_list_first_of_class(2, 700, &entity), NEUTRAL_NOT_FOUND);
    EXPECT_EQ(neutral_list_first_of_class(1, 30, &entity), NEUTRAL_NOT_FOUND);
}

TEST_F(NeutralStore, GroupMembersByNumber) {
    neutral_group* group = nullptr;
    ASSERT_EQ(neutral_group_create(&group), NEUTRAL_OK);
    // The group keeps the addresses it is given, not copies of what they point to; the lookups
    // below must return exactly &a and &b.
    int a = 1, b = 2;
    ASSERT_EQ(neutral_group_append(group, &a), NEUTRAL_OK);
    ASSERT_EQ(neutral_group_append(group, &b), NEUTRAL_OK);
    EXPECT_EQ(group->cursor, 2);
    struct Case {
        std::int32_t n, status;
        void* member;
    };
    // The numbers run from 1. Below the range and above it the statuses differ, but in both cases
    // the member is set to null, which the non-null dummy in the loop makes visible.
    for (const Case c : {Case{1, 0, &a}, Case{2, 0, &b}, Case{0, NEUTRAL_BAD_ELEMENT, nullptr},
                         Case{3, NEUTRAL_BAD_LIST, nullptr}}) {
        void* member = reinterpret_cast<void*>(1);
        EXPECT_EQ(neutral_group_member(group, c.n, &member), c.status) << c.n;
        EXPECT_EQ(member, c.member) << c.n;
    }
    // Appending left the cursor at 2, and lookups by number must not shift it.
    EXPECT_EQ(group->cursor, 2);
    std::int32_t count = 0;
    ASSERT_EQ(neutral_group_count(group, &count), NEUTRAL_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(neutral_group_count(nullptr, &count), NEUTRAL_INVALID);
    // On a null group the count is set to 0 along with the error status; before the call it held
    // 2.
    EXPECT_EQ(count, 0);
    // Groups follow the same rules of moving as entities: list 0 is no target, and a group that
    // stands in a list is refused a further move, with the status telling whether it was the same
    // list.
    EXPECT_EQ(neutral_group_move(0, group), NEUTRAL_TARGET_ZERO);
    ASSERT_EQ(neutral_group_move(1, group), NEUTRAL_OK);
    EXPECT_EQ(neutral_group_move(1, group), NEUTRAL_IN_TARGET);
    EXPECT_EQ(neutral_group_move(2, group), NEUTRAL_IN_OTHER);
    neutral_list* list1 = nullptr;
    ASSERT_EQ(neutral_list_find(1, &list1), NEUTRAL_OK);
    EXPECT_EQ(list1->first_group, group);
    ASSERT_EQ(neutral_group_unlink(group), NEUTRAL_OK);
    EXPECT_EQ(list1->first_group, nullptr);
    EXPECT_EQ(list1->group_count, 0);
}

TEST_F(NeutralStore, TextsAreCopiedIntoTheArena) {
    const char* copy = reinterpret_cast<const char*>(1);
    // The length limits how much is taken, and the copy is terminated behind it: five characters
    // of this text give "layer". A null text is no error and gives a null copy.
    ASSERT_EQ(neutral_text_copy("layer-7$x", &copy, 5), NEUTRAL_OK);
    EXPECT_STREQ(copy, "layer");
    ASSERT_EQ(neutral_text_copy("ab", &copy, 10), NEUTRAL_OK);  // the text ends first
    EXPECT_STREQ(copy, "ab");
    ASSERT_EQ(neutral_text_copy(nullptr, &copy, 3), NEUTRAL_OK);
    EXPECT_EQ(copy, nullptr);
}

// ---- The arena ---------------------------------------------------------------------------------

std::vector<arena_block> blocks_now() {
    // The block records are copied by value, so their sizes and unused counts can still be read
    // after a teardown. The memory pointers in them are not owned here and must not be followed by
    // then.
    std::vector<arena_block> blocks;
    chain_list* list = arena_blocks_get();
    for (chain_node* node = list ? list->first : nullptr; node != nullptr; node = node->next)
        blocks.push_back(*static_cast<arena_block*>(chain_data(node)));
    return blocks;
}

TEST_F(NeutralStore, ALargeRequestGetsABlockOfItsOwnSize) {
    // The reset has already opened a block for the list records, so this piece comes from block 0
    // and starts at some offset behind them.
    void* small = nullptr;
    ASSERT_EQ(arena_alloc(3, &small), NEUTRAL_OK);
    const std::size_t large_size = ARENA_BLOCK_SIZE + 40;
    void* large = nullptr;
    ASSERT_EQ(arena_alloc(large_size, &large), NEUTRAL_OK);
    const std::vector<arena_block> blocks = blocks_now();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].size, large_size);
    EXPECT_EQ(large, blocks[1].memory);  // no padding: block memory is 8-aligned
    // The bytes in use are the offset of the small piece plus its own 3 bytes, without rounding
    // up: a piece at offset 1000 would give 1003. The large request must take nothing from this
    // block, so all the rest counts as unused.
    const std::size_t used =
        static_cast<std::size_t>(static_cast<char*>(small) - static_cast<char*>(blocks[0].memory)) +
        3;
    EXPECT_EQ(blocks[0].unused, ARENA_BLOCK_SIZE - used);
}

TEST_F(NeutralStore, PiecesAreAlignedAndZeroFilled) {
    // The sizes 1, 3 and 13 end off an 8-byte boundary, so the piece that follows each of them is
    // aligned just if the arena pads before it.
    for (const std::size_t size : {1u, 3u, 8u, 13u, 24u}) {
        void* piece = nullptr;
        ASSERT_EQ(arena_alloc(size, &piece), NEUTRAL_OK);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 8, 0u) << size;
        const auto* bytes = static_cast<const unsigned char*>(piece);
        for (std::size_t k = 0; k < size; ++k) EXPECT_EQ(bytes[k], 0) << size;
    }
}

TEST_F(NeutralStore, AnExhaustedArenaUnwindsToTheRecoveryPoint) {
    arena_fail_after_set(0);  // the first block is open; the next one is refused
    std::int32_t created = 0;
    std::int32_t depth_inside = 0;
    const std::int32_t depth = guard_depth();
    const bool finished = store_recovery_section([&] {
        // A guard of the conversion road is still on the stack when the arena runs out.
        const bool inner = guard_jump([&] {
            depth_inside = guard_depth();
            // The loop has no exit of its own. Control leaves it when an entity no longer fits and
            // the arena unwinds.
            for (;;) {
                neutral_entity* entity = nullptr;
                (void)neutral_entity_create(30, &entity);
                ++created;
            }
        });
        // Reached when guard_jump returns, which would mean that it took the arena's unwind
        // instead of letting it pass to the recovery point.
        ADD_FAILURE() << "the jump guard took an unwind not aimed at it: " << inner;
    });
    EXPECT_FALSE(finished);
    EXPECT_GT(created, 1000);            // the first block was used up
    EXPECT_EQ(depth_inside, depth + 2);  // the recovery point's guard and the jump guard
    EXPECT_EQ(guard_depth(), depth);     // the guard pushed inside is gone
    // The limit has to be lifted before the next creation: the open block is used up, so the store
    // needs another one.
    arena_fail_after_set(-1);
    neutral_entity* after = nullptr;
    ASSERT_EQ(neutral_entity_create(30, &after), NEUTRAL_OK);  // the store still works
}

// A cleanup guard between the arena and its recovery point (as a converter's guard that releases
// what it holds) is called when the arena runs out, and the unwind leaves no guard behind and
// prints no warning. The arena used to throw straight to the recovery point: the cleanup never
// ran, and dropping the guards above the point warned that a guard was not on the stack.
TEST_F(NeutralStore, CleanupGuardsBetweenTheArenaAndItsRecoveryPointRun) {
    struct Released {
        std::int32_t calls = 0;
        message_code code = 0;
    } released;
    // A lambda without captures converts to the plain function pointer of a guard, so what it
    // counts has to travel through the argument pointer.
    const guard_callback release = [](message_code code, void* argument) {
        auto* r = static_cast<Released*>(argument);
        ++r->calls;
        r->code = code;
    };
    // The counters are compared with their values before the unwind, so messages counted earlier
    // do not matter.
    std::int32_t warnings_before = 0, errors_before = 0, generic = 0;
    error_counts(&warnings_before, &errors_before, &generic);
    const std::int32_t depth = guard_depth();
    arena_fail_after_set(0);
    const bool finished = store_recovery_section([&] {
        // This guard is not popped here. The unwind has to call it once and remove it together
        // with the jump guard, which the depth check afterwards confirms.
        guard_push_cleanup(release, &released);
        const bool inner = guard_jump([] {
            for (;;) {
                neutral_entity* entity = nullptr;
                (void)neutral_entity_create(30, &entity);
            }
        });
        ADD_FAILURE() << "the jump guard took the arena's unwind: " << inner;
    });
    arena_fail_after_set(-1);
    EXPECT_FALSE(finished);
    EXPECT_EQ(released.calls, 1);
    EXPECT_EQ(released.code, MEM_NO_MEMORY);
    EXPECT_EQ(last_error_code(), MEM_NO_MEMORY);
    EXPECT_EQ(guard_depth(), depth);
    std::int32_t warnings = 0, errors = 0;
    error_counts(&warnings, &errors, &generic);
    EXPECT_EQ(warnings, warnings_before);
    EXPECT_EQ(errors, errors_before);

    // Any other error passes the recovery point by, to the guard that takes it.
    const bool outer = guard_jump([] {
        // An error code other than the arena's goes through the recovery section to the guard_jump
        // around it, which then returns false. The failure line below is therefore not reached.
        const bool recovered = store_recovery_section(
            [] { report_error_code(__FILE__, __LINE__, 630005, "not the arena's"); });
        ADD_FAILURE() << "the recovery point took another error: " << recovered;
    });
    EXPECT_FALSE(outer);
    EXPECT_EQ(last_error_code(), 630005);
    EXPECT_EQ(guard_depth(), depth);
    neutral_entity* after = nullptr;
    EXPECT_EQ(neutral_entity_create(30, &after), NEUTRAL_OK);
}

TEST(NeutralArena, AResetWithoutAFirstBlockUnwinds) {
    // This test runs without the fixture, so it resets and tears down the store itself.
    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    arena_fail_after_set(0);
    // Reset opens no block until the lists are made: the first list record needs one.
    const bool finished = store_recovery_section([] { (void)neutral_store_reset(); });
    EXPECT_FALSE(finished);
    arena_fail_after_set(-1);
    // The teardown has to cope with a store whose reset broke off halfway, and still answers
    // success.
    EXPECT_EQ(neutral_store_teardown(), 0);
}

// Teardown after an input that used three blocks prints 31016 with 3 and then 31017 for the
// blocks 3, 2 and 1 with their size in kilobytes and their unused bytes.
TEST(NeutralArena, TeardownPrintsTheBlocksFromTheLast) {
    ui_windows_create();  // messages go to the console as plain lines
    ui_class_output()->kind = WINDOW_KIND_LINES;
    // Without the prefix the messages are printed as bare text, which the comparison with the
    // expected lines needs.
    ui_class_output()->mask = MASK_ALL & ~DISPLAY_PREFIX;
    // The message entries keep pointers to these texts and arrays, so they are static. Each list
    // of lines, and the catalogue itself, ends with a null pointer.
    static char l0[] = "blocks %d", l1[] = "block %d %dK unused %d";
    static char* lines0[] = {l0, nullptr};
    static char* lines1[] = {l1, nullptr};
    static message_entry e0{31016, 1, lines0}, e1{31017, 1, lines1};
    static message_entry* catalogue[] = {&e0, &e1, nullptr};
    message_catalogue_set(catalogue);

    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    void* piece = nullptr;
    ASSERT_EQ(arena_alloc(ARENA_BLOCK_SIZE - 1000, &piece), NEUTRAL_OK);  // fills block 1
    ASSERT_EQ(arena_alloc(2 * ARENA_BLOCK_SIZE, &piece), NEUTRAL_OK);     // block 2, own size
    ASSERT_EQ(arena_alloc(16, &piece), NEUTRAL_OK);                       // block 3
    // The blocks are read before the teardown releases them, because the unused bytes of block 1
    // depend on what the list records took and go into the expected text.
    const std::vector<arena_block> blocks = blocks_now();
    ASSERT_EQ(blocks.size(), 3u);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(neutral_store_teardown(), NEUTRAL_OK);
    // Both streams are joined, so the test does not depend on which of them the console writes the
    // messages to.
    const std::string printed =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    message_catalogue_set(nullptr);
    // Block 2 was made to the size of its request, twice the normal 512K, so it has nothing left.
    // The last block also prints 0, although just 16 bytes were requested from it here: its figure
    // is not the room still free.
    const std::string expected =
        "blocks 3\nblock 3 512K unused 0\nblock 2 1024K unused 0\nblock 1 512K unused " +
        std::to_string(blocks[0].unused) + "\n";
    EXPECT_NE(printed.find(expected), std::string::npos) << printed;
    EXPECT_EQ(arena_blocks_get(), nullptr);
}

}  // namespace

namespace {

// Reads up to the given number of steps from the start of the list. A list with an end stops the
// loop early with a null node; a circular one does not, so there the number of steps is what ends
// it. The cursor is left where the last step put it.
std::vector<int> chain_values(chain_list* list, std::int32_t steps) {
    std::vector<int> values;
    chain_cursor_reset(list);
    for (std::int32_t k = 0; k < steps; ++k) {
        chain_node* node = chain_step(list);
        if (node == nullptr) break;
        values.push_back(*static_cast<int*>(chain_data(node)));
    }
    return values;
}

TEST(ChainList, NodesOwnCopiesAndKeepTheirOrder) {
    chain_list* list = chain_create();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(chain_in_use(list));
    // The nodes must hold copies, since the loop variable is gone by the time the values are read
    // back.
    for (int value : {1, 2, 3}) ASSERT_NE(chain_append(list, &value, sizeof value), nullptr);
    EXPECT_TRUE(chain_in_use(list));
    EXPECT_EQ(chain_count(list), 3);
    // Five steps are allowed for three nodes, so the result also shows that a list built by
    // appending has an end.
    EXPECT_EQ(chain_values(list, 5), (std::vector<int>{1, 2, 3}));
    chain_direction_set(list, 1);
    chain_cursor_reset(list);
    chain_node* last = list->last;
    // A step moves from the cursor to its neighbour and returns that one, so going backwards from
    // the last node, 3, gives 2.
    list->cursor = last;
    EXPECT_EQ(*static_cast<int*>(chain_data(chain_step(list))), 2);  // backwards
    // Back to forward, since chain_values below expects to read from the first node on.
    chain_direction_set(list, 0);

    // The node taken out belongs to the caller, who frees it; the list goes on with 2 and 3.
    chain_node* first = chain_take_first(list);
    EXPECT_EQ(*static_cast<int*>(chain_data(first)), 1);
    chain_node_free(first);
    const int replaced = 20;
    ASSERT_TRUE(chain_data_replace(list->first, &replaced, sizeof replaced));
    EXPECT_EQ(chain_values(list, 5), (std::vector<int>{20, 3}));
    // Clearing removes the nodes but keeps the list itself, which still has to be destroyed.
    chain_clear(list);
    EXPECT_EQ(chain_count(list), 0);
    EXPECT_FALSE(chain_in_use(list));
    chain_destroy(list);
}

TEST(ChainList, ACircularListGoesRound) {
    chain_list* list = chain_create();
    for (int value : {1, 2}) ASSERT_NE(chain_append(list, &value, sizeof value), nullptr);
    const int before = 0, after = 9;
    // Inserting at the head is what turns the appended list into a ring. Placed before the head,
    // the 0 becomes the new head; placed after it, the 9 goes between 0 and 1.
    chain_insert_head(list, &before, sizeof before, /*after=*/false);  // 0 1 2
    chain_insert_head(list, &after, sizeof after, /*after=*/true);     // 0 9 1 2
    EXPECT_EQ(chain_count(list), 4);
    // Six steps over four nodes run past the last one and begin again with 0 and 9.
    EXPECT_EQ(chain_values(list, 6), (std::vector<int>{0, 9, 1, 2, 0, 9}));
    // Rewinding puts the cursor on the head, so the next step gives the second node.
    // chain_cursor_reset differs: after it, the first step gives the head itself.
    chain_rewind(list);
    chain_step(list);  // the 9
    // Takes out the node the last step returned. The ring must close over the gap, so four steps
    // over the remaining three nodes give 0 1 2 and 0 again.
    chain_node* taken = chain_take_current(list);
    EXPECT_EQ(*static_cast<int*>(chain_data(taken)), 9);
    chain_node_free(taken);
    EXPECT_EQ(chain_values(list, 4), (std::vector<int>{0, 1, 2, 0}));
    chain_destroy(list);
}

}  // namespace
