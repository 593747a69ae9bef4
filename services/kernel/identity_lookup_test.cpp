// An identity found by its value: each identity by its own value, the original before the copy a
// copied body carries, and nothing for a value no live identity has.
#include "services/kernel/identities_of.h"
#include "services/kernel/identity_lookup.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::KernelTest;

class IdentityLookup : public KernelTest {};

TEST_F(IdentityLookup, AnIdentityIsFoundByItsValue) {
    const kernel_tag body = box_body();
    kernel_tag first = 0;
    kernel_tag second = 0;
    ASSERT_EQ(kernel_attribute_create(body, KERNEL_FACE, 0, 0, &first), KERNEL_OK);
    ASSERT_EQ(kernel_attribute_create(first, KERNEL_FACE, 0, 0, &second), KERNEL_OK);
    for (const kernel_tag identity : {first, second}) {
        std::int32_t value = 0;
        ASSERT_EQ(kernel_entity_identity(identity, &value), KERNEL_OK);
        kernel_tag found = -1;
        EXPECT_EQ(kernel_identity_by_value(value, &found), KERNEL_OK);
        EXPECT_EQ(found, identity);
    }

    // The copy of the body carries a copy of its identity with the same value.
    std::int32_t copy = 0;
    std::int32_t error = 0;
    kernel_entity_copy(&body, &copy, &error);
    ASSERT_EQ(error, 0);
    std::int32_t count = 0;
    kernel_tag* copied = nullptr;
    ASSERT_EQ(kernel_entity_identities(copy, &count, &copied), KERNEL_OK);
    ASSERT_EQ(count, 1);
    std::int32_t value = 0;
    std::int32_t copied_value = 0;
    ASSERT_EQ(kernel_entity_identity(first, &value), KERNEL_OK);
    ASSERT_EQ(kernel_entity_identity(copied[0], &copied_value), KERNEL_OK);
    mem_free(copied);
    EXPECT_EQ(copied_value, value);
    kernel_tag found = 0;
    EXPECT_EQ(kernel_identity_by_value(value, &found), KERNEL_OK);
    EXPECT_EQ(found, first);

    for (const std::int32_t none : {0, 0x7fffffff}) {
        found = -1;
        EXPECT_EQ(kernel_identity_by_value(none, &found), KERNEL_OK);
        EXPECT_EQ(found, 0) << none;
    }
}

}  // namespace
