// The member list of a list entity as its callers read it: the count and the member at each
// position come from the same list, and a read by position writes one member only.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"

namespace {

TEST(ListEntity, TheCountAndTheMembersComeFromOneList) {
    const entitydb_test::Model model = entitydb_test::model_current("list_entity");
    const entity_tag list = entitydb_test::make(model, CLASS_ENTITY_LIST.value);
    std::vector<entity_tag> members;
    for (int k = 0; k < 3; ++k) members.push_back(entitydb_test::make(model, CLASS_LINE.value));
    const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
    const auto n = static_cast<std::int32_t>(members.size());
    std::int32_t first = 0;
    attr_append_refs(&list, &key, &inverse, &n, members.data(), &first);

    std::int32_t count = -1;
    entity_list_count_f(&list, &count);
    EXPECT_EQ(count, n);
    for (std::int32_t row = 1; row <= n; ++row) {
        // The word after the one asked for is a guard: a read by position fills one word.
        entity_tag read[2] = {0, 0xFEEDu};
        entity_list_get_b(&list, &row, read);
        EXPECT_EQ(read[0], members[static_cast<std::size_t>(row - 1)]) << "row " << row;
        EXPECT_EQ(read[1], 0xFEEDu) << "row " << row;
    }

    // An entity without members counts none.
    const entity_tag empty = entitydb_test::make(model, CLASS_ENTITY_LIST.value);
    count = -1;
    entity_list_count_f(&empty, &count);
    EXPECT_EQ(count, 0);
}

}  // namespace
