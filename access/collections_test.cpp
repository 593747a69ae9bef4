// Membership of collections on the entity database: a named collection as it is made, the state
// a touch leaves, the repair that brings in what members refer to, the cleaning pass, and the
// grouped references of a group root.
#include "access/collections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "access/entity_names.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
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

// The repair brings in what a member refers to; the cleaning takes out what insertion would
// refuse (every entity, while nothing is insertable yet) and every placement and link.
TEST_F(CollectionMembers, RepairBringsInReferredEntitiesAndCleaningEmpties) {
    const entity_tag collection = make(COLLECTION, 1);
    const entity_tag member = make(LINE), referred = make(LINE);
    append(collection, MEMBERS, member);
    append(member, CLOSURE_KEY, referred);
    class64_members_repair();
    EXPECT_EQ(members(collection), (std::vector<entity_tag>{member, referred}));

    class64_refs_clean();
    EXPECT_TRUE(members(collection).empty());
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

}  // namespace
