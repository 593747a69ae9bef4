// The definition list over what a real projection leaves: a box projected by the kernel in pass
// mode 8, read back item by item under the entities of its edges, and emptied again.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "entitydb/entity_classes.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/primitive.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

// Sizes the result from the count the kernel reports, then copies the tags out in one call that
// starts at item 1. An empty list skips the copy and gives an empty vector.
std::vector<std::int32_t> edges_of(kernel_tag body) {
    std::int32_t list = 0, count = 0, error = 0;
    const std::int32_t kind = KERNEL_EDGE, first = 1;
    kernel_entry_131(&body, &kind, &list, &count, &error);
    std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
    if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
    kernel_entry_086(&list, &error);
    return tags;
}

// Creates a kernel list of the given kind, adds whichever of the two value sets is not empty, and
// returns the list's handle. Callers here fill one set and leave the other as {}.
std::int32_t list_of(std::int32_t kind, std::initializer_list<double> reals,
                     std::initializer_list<std::int32_t> tags) {
    const std::int32_t at_end = 0;
    std::int32_t list = 0, error = -1;
    kernel_entry_060(&kind, &list, &error);
    if (reals.size() > 0) {
        const auto count = static_cast<std::int32_t>(reals.size());
        kernel_entry_205(&list, &at_end, &count, std::data(reals), &error);
    }
    if (tags.size() > 0) {
        const auto count = static_cast<std::int32_t>(tags.size());
        kernel_entry_206(&list, &at_end, &count, std::data(tags), &error);
    }
    return list;
}

class DefinitionList : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(CLASS_COMPOUND.value);
        primitive_callbacks_install();
    }
    // The definition list is reached through free functions, not through the fixture, so it is
    // emptied here to keep items from leaking into the next test.
    void TearDown() override {
        free_display_state();
        clear_definition_list();
        RecordingDevice::TearDown();
    }
};

struct HeadCount {
    std::map<std::int32_t, std::int32_t> items;
};

TEST_F(DefinitionList, AProjectionInModeEightLeavesOneItemPerPieceUnderItsEdgesEntity) {
    const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
    kernel_tag box = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &box), KERNEL_OK);
    std::int32_t box_tag = box;
    const entity_tag body = display_test::displayed_entity(CLASS_COMPOUND.value, COMPOUND_GROUP);
    // The body and each edge are entered in the tag index before the projection runs;
    // edge_entities keeps the same pairs for the comparison further down.
    kernel_tag_index_insert(&box_tag, &body);
    std::map<std::int32_t, entity_tag> edge_entities;
    for (std::int32_t edge : edges_of(box)) {
        const entity_tag entity =
            display_test::displayed_entity(CLASS_COMPOUND.value, COMPOUND_KIND_MEMBER);
        kernel_tag_index_insert(&edge, &entity);
        edge_entities[edge] = entity;
    }
    ASSERT_EQ(edge_entities.size(), 12u);

    // Seen along the diagonal, as the view build projects.
    const double r3 = 1 / std::sqrt(3.0), r2 = 1 / std::sqrt(2.0), r6 = 1 / std::sqrt(6.0);
    // The rows are orthonormal: two axes across the view, then the (1, 1, 1) diagonal, then 0, 0,
    // 0, 1.
    const double view[16] = {-r2, r2, 0, 0, -r6, -r6, 2 * r6, 0, r3, r3, r3, 0, 0, 0, 0, 1};
    const std::int32_t bodies = list_of(KERNEL_LIST_TAGS, {}, {box});
    // Parallel to values, entry by entry; count must match the length of both.
    const std::int32_t codes[] = {5, 7, 49, 24};
    const std::int32_t values[] = {0, 0, 0, list_of(KERNEL_LIST_REALS, {1e-3, 0, 0}, {})};
    const std::int32_t count = 4, none = 0;
    std::int32_t error = -1;
    clear_definition_list();
    new_display_state(PASS_CAPTURE_PROJECTED, nullptr, 0);
    kernel_entry_219(&count, codes, values, &bodies, &none, view, &error);
    ASSERT_EQ(error, KERNEL_OK);

    HeadCount heads;
    // The lambda captures nothing, so the map it fills has to travel through the user pointer.
    visit_definition_list([](std::int32_t head, std::int32_t records,
                             void* user) { static_cast<HeadCount*>(user)->items[head] = records; },
                          &heads);
    std::int32_t visible = 0, hidden = 0;
    for (const auto& [head, records] : heads.items) {
        // Runs one past the last record: with 2 records, n takes 1, 2 and 3, and 3 must answer the
        // end status.
        for (std::int32_t n = 1; n <= records + 1; ++n) {
            definition_item item{};
            std::int32_t status = 99;
            definition_list_item(&head, &n, &item, &status);
            if (n > records) {
                EXPECT_EQ(status, DEFINITION_LIST_END);
                continue;
            }
            ASSERT_EQ(status, 0);
            // Checked first because operator[] on the next line would insert a missing edge with
            // entity 0.
            ASSERT_EQ(edge_entities.count(item.source), 1u);
            EXPECT_EQ(edge_entities[item.source], static_cast<entity_tag>(head))
                << "the item lies under the entity of the edge it came from";
            EXPECT_EQ(item.body_index, 1);
            EXPECT_EQ(item.kind, FACET_LINE_SEGMENT);
            // Two end points of three coordinates each.
            EXPECT_EQ(item.double_count, 6);
            (item.element == FACET_ELEMENT_HIDDEN ? hidden : visible) += 1;
            // The item's doubles are the caller's to release, once per item read.
            mem_free(item.doubles);
        }
    }
    // Along the diagonal three faces are seen, bounded by 9 of the 12 edges. The other 3 meet at
    // the far corner and are hidden; a hidden edge may come in several pieces, hence the lower
    // bound.
    EXPECT_EQ(visible, 9);
    EXPECT_GE(hidden, 3);
    // Guards the begin() below. The map is the test's own copy, so its heads outlast the clear.
    ASSERT_FALSE(heads.items.empty());
    clear_definition_list();
    std::int32_t head = heads.items.begin()->first, first = 1, status = 0;
    definition_item item{};
    definition_list_item(&head, &first, &item, &status);
    EXPECT_EQ(status, DEFINITION_LIST_END) << "the list is empty after a clear";
}

}  // namespace
