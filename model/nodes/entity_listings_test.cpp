// Listings on the standard output: kernel lists by label (empty, with items, not a list, null)
// and entities without a node by their type and subtype.
#include "model/nodes/entity_listings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entitydb/entity_classes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "services/kernel/kernel.h"

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/links.h"
#include "services/shared/label_output.h"

namespace {

// A label sent to the graphics text output.
struct Label {
    std::string text;
    std::uint32_t entity;
    std::vector<double> position;
    std::int32_t style;
};
std::vector<Label> labels;
void label_record(const char* text, std::int32_t length, std::uint32_t entity,
                  const double* position, std::int32_t style) {
    labels.push_back(
        {std::string(text, static_cast<std::size_t>(length)), entity,
         position == nullptr ? std::vector<double>{} : std::vector<double>(position, position + 3),
         style});
}
constexpr label_output_recorder LABEL_RECORDER = {label_record};

class EntityListings : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        nodes_test::CurrentContainer::SetUp();
        labels.clear();
        label_output_recorder_set(&LABEL_RECORDER);
    }
    void TearDown() override {
        label_output_recorder_set(nullptr);
        nodes_test::CurrentContainer::TearDown();
    }
    static std::int32_t list_of(const std::vector<std::int32_t>& items) {
        return rebuild_test::kernel_list_of(KERNEL_LIST_INTS, items);
    }
    template <typename Print>
    static std::string printed(Print print) {
        testing::internal::CaptureStdout();
        print();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(EntityListings, AKernelListPrintsItsLabelLengthAndItems) {
    const std::int32_t empty = list_of({}), three = list_of({7, -2, 40});
    const struct {
        const char* name;
        std::int32_t list;
        std::string text;
    } cases[] = {
        {"an empty list: its label and 0", empty, "faces 0\n"},
        {"the items in order", three, "faces 3 7 -2 40\n"},
        {"a null list: nothing", 0, ""},
        {"no kernel list", 999999, std::string("faces ") + LISTING_NOT_A_LIST + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printed([&] { kernel_list_print("faces", c.list); }), c.text) << c.name;
    EXPECT_EQ(printed([&] { kernel_list_values_print(three); }), "3 7 -2 40\n");
    EXPECT_EQ(printed([&] { kernel_list_values_print(999999); }),
              std::string(LISTING_NO_VALUES) + "\n");
}

TEST_F(EntityListings, AnEntityWithoutANodePrintsItsTypeAndSubtype) {
    const entity_tag line = entitydb_test::make(container_, CLASS_LINE.value);
    const entity_tag compound = entitydb_test::make(container_, CLASS_COMPOUND.value, 3);
    const std::int32_t list =
        list_of({static_cast<std::int32_t>(line), static_cast<std::int32_t>(compound)});
    const std::string text = printed([&] { entity_list_print(list, nullptr); });
    EXPECT_EQ(text, "0: entity " + std::to_string(line) + " type 3 subtype 0\n1: entity " +
                        std::to_string(compound) + " type 70 subtype 3\n");
}

// Output items: a live entity goes to the hook, a deleted one and 0 are passed over without a
// kernel report; the three forwarded words come back filled.
TEST_F(EntityListings, OnlyLiveEntitiesBecomeOutputItems) {
    const kernel_tag block = rebuild_test::unit_block();
    entity_output_item(block);
    ASSERT_EQ(kernel_wrapper_086(block), 0);
    entity_output_item(block);
    entity_output_item(0);
    std::int32_t a = 7, b = 7, c = 7;
    argument_triple_forward(&a, &b, &c);
    EXPECT_EQ((std::vector<std::int32_t>{a, b, c}), (std::vector<std::int32_t>{0, 0, 0}));
}

// The related items of a kernel entity print only while a display is active: one line per face
// of a block, the pair's faces marked, the link referring to a face named with its end node.
TEST_F(EntityListings, RelatedItemsPrintOnlyWhileADisplayIsActive) {
    const kernel_tag block = rebuild_test::unit_block();
    const std::vector<kernel_tag> faces = rebuild_test::faces_of(block);
    persistent_object* end = new_node();
    persistent_object* link = nullptr;
    one_ended_link_create(end, 1, 0, &link);
    ASSERT_NE(link, nullptr);
    node_reference_set(link, faces[1]);
    const kernel_tag pair[2] = {faces[0], 0};
    const std::int32_t before = get_session_mode();
    ASSERT_EQ(set_session_mode(1), 0);
    EXPECT_EQ(printed([&] { entity_related_print(0, block, pair); }), "") << "no display";
    ASSERT_EQ(set_session_mode(2), 0);
    const std::string listed = printed([&] { entity_related_print(0, block, pair); });
    std::string expected =
        "faces of " + std::to_string(block) + ": " + std::to_string(faces.size()) + "\n";
    for (std::size_t k = 0; k < faces.size(); ++k)
        expected += std::string(k == 0 ? LISTING_PAIR_MARK : " ") + " " + std::to_string(faces[k]) +
                    " link " + std::to_string(k == 1 ? object_id(link) : 0) + " end " +
                    std::to_string(k == 1 ? object_id(end) : 0) + "\n";
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(printed([&] { entity_print_single(0, 999999); }), "") << "no live entity";
    (void)set_session_mode(before);
}

// Each listed face of a block is labelled with its tag at the centre of its box in model units
// (the block's faces have no entity); an entity listed without a node is labelled at itself with
// its index, only while a display is active.
TEST_F(EntityListings, ListedItemsAreLabelledWhereTheyLie) {
    const kernel_tag block = rebuild_test::unit_block();
    const std::vector<kernel_tag> faces = rebuild_test::faces_of(block);
    const std::int32_t before = get_session_mode();
    ASSERT_EQ(set_session_mode(2), 0);
    (void)printed([&] { entity_related_print(0, block, nullptr); });
    double factor = 0.0, inverse = 0.0;
    ASSERT_EQ(unit_factors_get(&factor, &inverse), 0);
    // The centres of the unit block's faces: one coordinate at 0 or 1, the others at the middle.
    std::vector<std::vector<double>> centres;
    for (std::int32_t axis = 0; axis < 3; ++axis)
        for (const double side : {0.0, 1.0}) {
            std::vector<double> centre(3, 0.5 * factor);
            centre[static_cast<std::size_t>(axis)] = side * factor;
            centres.push_back(centre);
        }
    ASSERT_EQ(labels.size(), faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k) {
        EXPECT_EQ(labels[k].text, std::to_string(faces[k]));
        EXPECT_EQ(labels[k].entity, 0U);
        EXPECT_EQ(labels[k].style, LABEL_STYLE_AT_POSITION);
        ASSERT_EQ(labels[k].position.size(), 3U);
        std::size_t near = centres.size();
        for (std::size_t c = 0; c < centres.size(); ++c) {
            bool all = true;
            for (std::size_t i = 0; i < 3; ++i)
                all = all && std::abs(labels[k].position[i] - centres[c][i]) < 1e-6 * factor;
            if (all) near = c;
        }
        ASSERT_LT(near, centres.size()) << "face " << faces[k] << " labelled off its centre";
        centres.erase(centres.begin() + static_cast<std::ptrdiff_t>(near));
    }

    labels.clear();
    const entity_tag first = entitydb_test::make(container_, CLASS_LINE.value);
    const entity_tag line = entitydb_test::make(container_, CLASS_LINE.value);
    const std::int32_t list =
        list_of({static_cast<std::int32_t>(first), static_cast<std::int32_t>(line)});
    (void)printed([&] { entity_list_print(list, nullptr); });
    ASSERT_EQ(labels.size(), 2U);
    EXPECT_EQ(labels[1].text, "(" + std::to_string(line) + ")" + LABEL_SEPARATOR + "1");
    EXPECT_EQ(labels[1].entity, line);
    EXPECT_EQ(labels[1].style, LABEL_STYLE_AT_ENTITY);
    EXPECT_TRUE(labels[1].position.empty());
    labels.clear();
    entity_label_show(1, line, nullptr, 4);
    ASSERT_EQ(labels.size(), 1U);
    EXPECT_EQ(labels[0].text, std::to_string(line) + LABEL_SEPARATOR + "4");

    labels.clear();
    ASSERT_EQ(set_session_mode(1), 0);
    (void)printed([&] {
        entity_list_print(list, nullptr);
        entity_related_print(0, block, nullptr);
    });
    EXPECT_TRUE(labels.empty()) << "no display, no labels";
    (void)set_session_mode(before);
}

}  // namespace
