// Membership of collections on the entity database: a named collection as it is made, the state
// a touch leaves, the repair that brings in what members refer to, the cleaning pass, the
// grouped references of a group root, members expanded with their compound groups, and the
// insertion of a working set.
#include "access/collections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "access/entity_names.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "kernel_if/curve_test_support.h"
#include "occurrence/compound_body_test_support.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t COLLECTION = 64;
constexpr std::int32_t LINE = 3;
constexpr attribute_key MEMBERS = 0x08011CE1;
// A counted reference of kind 3, the kind the reference closure follows.
constexpr attribute_key CLOSURE_KEY = attribute_key_make_reference(945, 3, INVERSE_MODE_COUNTED);

class CollectionMembers : public occurrence_test::Model {
protected:
    std::vector<entity_tag> members(entity_tag collection) {
        std::int32_t count = 0;
        std::uint32_t* tags = nullptr;
        collect_named_attributes({collection, &count, &tags});
        std::vector<entity_tag> listed(tags, tags + count);
        if (tags != nullptr) mem_free(tags);
        return listed;
    }
    static void append(entity_tag from, attribute_key key, entity_tag to) {
        const std::int32_t one = 1;
        const attribute_key inverse = attribute_key_inverse_mode(key) == INVERSE_MODE_FORWARD
                                          ? attribute_key_inverse(key)
                                          : 0;
        attr_append_refs_wrap(&from, &key, &inverse, &one, &to);
    }
};

TEST_F(CollectionMembers, ANamedCollectionIsMadeWithItsNameAndReals) {
    const double reals[3] = {1.0, 2.0, 3.0};
    entity_tag made = 0;
    class64_create_named(0, "PARTS", 5, 0, reals, 1, &made);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(entity_class_code(&made), COLLECTION);
    EXPECT_EQ(entity_subtype_code(&made), 1);
    char name[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(made, name, &length, &found);
    EXPECT_EQ(std::string(name, static_cast<std::size_t>(length)), "PARTS");
    double read[3] = {};
    const std::int32_t row = 1, position = 1, three = 3;
    attr_get_doubles(&made, &CLASS64_REALS_KEY, &row, &position, &three, read);
    EXPECT_EQ(read[2], 3.0);
}

TEST_F(CollectionMembers, ATouchLeavesStateTwo) {
    const entity_tag collection = make(COLLECTION);
    persistent_object* record = handle_to_object(collection);
    ASSERT_EQ(entity_record_status(record) & ENTITY_STATE_MASK, ENTITY_STATE_COMPLETE);
    class64_touch(record);
    EXPECT_EQ(entity_record_status(record) & ENTITY_STATE_MASK, ENTITY_STATE_OPEN);
}

// The repair brings in what a member refers to; the cleaning keeps the members that insertion
// accepts and takes out every placement and link.
TEST_F(CollectionMembers, RepairBringsInReferredEntitiesAndCleaningKeepsTheInsertable) {
    const entity_tag collection = make(COLLECTION, 1);
    const entity_tag member = make(LINE), referred = make(LINE);
    append(collection, MEMBERS, member);
    append(member, CLOSURE_KEY, referred);
    class64_members_repair();
    EXPECT_EQ(members(collection), (std::vector<entity_tag>{member, referred}));

    class64_refs_clean();
    EXPECT_EQ(members(collection), (std::vector<entity_tag>{member, referred}));
}

// Insertion into a collection and removal from it reach the occurrence model's groups: while
// they answered from least forms no entity was insertable, so nothing went in, the cleaning
// emptied every collection and a removal left the member listed.
TEST_F(CollectionMembers, InsertionAndRemovalReachTheGroups) {
    const entity_tag collection = make(COLLECTION, 1);
    const entity_tag line = make(LINE), kept = make(LINE);
    const std::function<void()> insert_line = [&] { class64_insert({collection, line, LINE}); };
    const std::function<void()> insert_typed = [&] { class64_insert_typed(kept, collection); };
    const std::function<void()> clean = [] { class64_refs_clean(); };
    const std::function<void()> remove_line = [&] { class64_remove(line, collection); };
    const struct {
        const char* call;
        const std::function<void()>& run;
        std::vector<entity_tag> least_form, now;  // the members after the call
    } cases[] = {
        {"class64_insert of a line", insert_line, {}, {line}},
        {"class64_insert_typed of a second line", insert_typed, {}, {line, kept}},
        {"class64_refs_clean", clean, {}, {line, kept}},
        {"class64_remove of the first line", remove_line, {line, kept}, {kept}},
    };
    for (const auto& row : cases) {
        row.run();
        EXPECT_EQ(members(collection), row.now)
            << row.call << " (least forms left " << row.least_form.size() << " members)";
    }
}

TEST_F(CollectionMembers, AGroupRootListsItsGroupedEntities) {
    const entity_tag root = make(LINE), a = make(LINE), b = make(LINE);
    const attribute_key grouped = attribute_key_of_slot(KEY_SLOT_GROUPED);
    append(root, grouped, a);
    append(root, grouped, b);
    entity_tag* array = nullptr;
    ASSERT_EQ(entity_group_refs_get(root, &array), 2);
    EXPECT_EQ(array[1], b);
    mem_free(array);
    EXPECT_EQ(entity_group_refs_get(a, &array), 0);
    EXPECT_EQ(array, nullptr);
}

// A collection listing a line, a box's compound group and one of the group's faces expands to
// the line, then the group's faces and edges followed by the group; the face listed on its own is
// left out, as it comes with its group. The result outgrows the three listed members.
TEST_F(CollectionMembers, ExpansionReplacesACompoundGroupByItsMembersAndItself) {
    const occurrence_test::CompoundBody box =
        occurrence_test::compound_body_make(curve_test::stored_bodies()[0]);
    const entity_tag collection = make(COLLECTION), line = make(LINE);
    entity_tag* array = nullptr;
    std::int32_t count = -1;
    class64_members_get(collection, &count, &array);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);

    for (const entity_tag member : {line, box.group, box.faces[0]})
        append(collection, MEMBERS, member);
    const entity_tag no_transform = 0;
    class64_members_expand_b(&collection, &no_transform, &count, &array);
    ASSERT_EQ(count, 1 + 6 + 12 + 1);
    const std::vector<entity_tag> expanded(array, array + count);
    mem_free(array);
    EXPECT_EQ(expanded.front(), line);
    EXPECT_EQ(expanded.back(), box.group);
    for (const entity_tag face : box.faces)
        EXPECT_EQ(std::count(expanded.begin(), expanded.end(), face), 1);
    for (const entity_tag edge : box.edges)
        EXPECT_EQ(std::count(expanded.begin(), expanded.end(), edge), 1);
}

// The compound entities of a working set go into the collection in one insertion of the
// occurrence layer; an error on the way clears every working set and is passed on.
TEST_F(CollectionMembers, AWorkingSetIsInsertedWithItsCompoundsTogether) {
    const occurrence_test::CompoundBody box =
        occurrence_test::compound_body_make(curve_test::stored_bodies()[0]);
    const entity_tag collection = make(COLLECTION, 1);
    set_select(0);
    set_restart();
    set_member_add(box.group);
    set_member_add(box.faces[0]);
    class64_insert_working_set(&collection);
    const std::vector<entity_tag> listed = members(collection);
    EXPECT_NE(std::find(listed.begin(), listed.end(), box.group), listed.end());
    EXPECT_EQ(set_member_count(), 2) << "the set stays as it was";

    const entity_tag no_collection = make(LINE);
    EXPECT_FALSE(guard_jump([&] { class64_insert_working_set(&no_collection); }));
    EXPECT_EQ(set_member_count(), 0);
    EXPECT_FALSE(set_current_active());
}

}  // namespace
