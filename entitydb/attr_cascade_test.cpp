// Attribute engine under the cascade of inverse links: deleting the rows of a reference array
// whose targets, once orphaned, remove entities that refer back to the array's own entity, so
// that the same array is reached again while its rows are being deleted. Every row is handled
// once, the array's gaps are closed once, and no mark record is left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"

namespace {

using namespace container_test;

constexpr attribute_key PARTS = attribute_key_make_reference(30, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key PARTS_INVERSE = attribute_key_make_reference(30, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key OWNER = attribute_key_make_reference(40, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key OWNER_INVERSE = attribute_key_make_reference(40, 0, INVERSE_MODE_INVERSE);

class AttributeCascade : public testing::Test {
protected:
    void SetUp() override {
        start();
        in = model("cascade");
    }
    // An open entity that lives only while something refers to it.
    entity_tag dependent() {
        const entity_tag tag = entity_create_in_container(in.tag, 7, 0, 1);
        EXPECT_EQ(entity_is_open(tag), 1);
        return tag;
    }
    void refer(entity_tag from, attribute_key key, attribute_key inverse,
               const std::vector<entity_tag>& targets) {
        const auto n = static_cast<std::int32_t>(targets.size());
        attr_append_refs(&from, &key, &inverse, &n, targets.data(), &scratch_row);
    }
    Model in;
};

// Regression: the whole entity E goes away through the cascade while its own PARTS array is
// being deleted: part 1 refers back to E under OWNER, so orphaning part 1 orphans E, whose
// removal reaches the PARTS array again. Counting the inverse links shows each row handled once:
// a second handling of a row finds its target's inverse link gone and raises 630055.
TEST_F(AttributeCascade, DeletingRowsWhoseTargetsReferBackDeletesEachRowOnce) {
    const entity_tag whole = dependent();
    const std::vector<entity_tag> parts = {dependent(), dependent(), dependent()};
    refer(whole, PARTS, PARTS_INVERSE, parts);
    refer(parts[0], OWNER, OWNER_INVERSE, {whole});
    persistent_object* record = record_of(whole);
    persistent_object* array = attr_node_find(record, PARTS);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(value_block_count(object_at(attribute_node_value(array))), 3);

    persistent_object* deleted = nullptr;
    pending_marks_reset();
    EXPECT_EQ(
        raised([&] { attr_delete_range(record, PARTS, 0, 3, INVERSE_MODE_FORWARD, 3, &deleted); }),
        0);
    pending_marks_check_empty();
    // The array went with its last row, once; the whole and every part are on the chain.
    EXPECT_EQ(attr_node_find(record, PARTS), nullptr);
    std::vector<persistent_object*> chained;
    for (persistent_object* at = deleted; at != nullptr; at = entity_record_ring_next(at))
        chained.push_back(at);
    EXPECT_EQ(chained.size(), 4u);
    for (entity_tag part : parts) {
        EXPECT_NE(std::find(chained.begin(), chained.end(), record_of(part)), chained.end());
        EXPECT_EQ(attr_node_find(record_of(part), PARTS_INVERSE), nullptr);
    }
    deleted_list_free(&deleted);
    EXPECT_EQ(deleted, nullptr);
}

// Without the reference back, only the orphaned parts go; the entity keeps its other rows.
TEST_F(AttributeCascade, OrphanedTargetsGoAndTheRestStays) {
    const entity_tag whole = entity_create_in_container(in.tag, 7, 0, 0);
    const std::vector<entity_tag> parts = {dependent(), dependent(), dependent()};
    refer(whole, PARTS, PARTS_INVERSE, parts);
    persistent_object* record = record_of(whole);
    persistent_object* deleted = nullptr;
    pending_marks_reset();
    attr_delete_range(record, PARTS, 0, 2, INVERSE_MODE_FORWARD, 3, &deleted);
    pending_marks_check_empty();
    persistent_object* array = attr_node_find(record, PARTS);
    ASSERT_NE(array, nullptr);
    persistent_object* block = object_at(attribute_node_value(array));
    ASSERT_EQ(value_block_count(block), 1);
    EXPECT_EQ(value_block_elements(block)[0], object_id(record_of(parts[2])));
    std::int32_t chained = 0;
    for (persistent_object* at = deleted; at != nullptr; at = entity_record_ring_next(at))
        ++chained;
    EXPECT_EQ(chained, 2);
    deleted_list_free(&deleted);
}

}  // namespace
