// The view scale of annotation blocks: a block that follows its view is scaled to the view's
// window and scale, a second scaling does not compound, the undo gives the stored block back
// exactly and a second undo changes nothing; blocks that do not follow the view, other classes
// and views without a usable scale leave the block as stored; the undo of a view reaches only
// the blocks that follow it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/text_views/text_views.h"
#include "objdb/objdb.h"
#include "objdb/view_scales.h"
#include "services/shared/annotation_geometry.h"

namespace {

constexpr std::int32_t SLOT = 3;
using Points = std::vector<std::array<double, 2>>;
using Sizes = std::array<double, PACKED_BLOCK_REALS>;

class ViewScales : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("annotations");
        set_current_second_raw(model.id);
    }

    // A class-26 block made in the mode (2 sets its first scaling flag, 0 none) with a text
    // item at each point and a packed block of the sizes 1, 2, 3, ...
    static entity_tag block(std::int32_t mode, const Points& points) {
        entity_tag tag = 0;
        annotation_block_create(CLASS_DIMENSION, 3, mode, &tag);
        for (const auto& point : points) {
            annotation_text_item item = {0, 1, 0, {1.0, 0.0, point[0], point[1], 10.0, 1.0, 1.0}};
            const char* line = "x";
            annotation_text_item_append(&tag, &item, 1, &line);
        }
        std::int32_t ints[PACKED_BLOCK_INTS] = {};
        Sizes sizes{};
        for (std::size_t k = 0; k < sizes.size(); ++k) sizes[k] = 1.0 + static_cast<double>(k);
        entity_packed_block_put(&tag, ints, sizes.data());
        return tag;
    }
    static Points points_of(entity_tag tag) {
        Points out;
        std::int32_t count = 0;
        const std::int32_t texts = 3;
        annotation_item_count(&tag, &texts, &count);
        for (std::int32_t item = 1; item <= count; ++item) {
            std::array<double, 2> point{};
            EXPECT_EQ(annotation_item_point_get(&tag, &texts, &item, point.data()), 1);
            out.push_back(point);
        }
        return out;
    }
    static Sizes sizes_of(entity_tag tag) {
        std::int32_t ints[PACKED_BLOCK_INTS];
        Sizes sizes{};
        entity_packed_block_get_placed(&tag, ints, sizes.data());
        return sizes;
    }
    static double scale_of(entity_tag tag) {
        double scale = -1.0;
        const std::int32_t read = 0;
        annotation_scale_access(&tag, &read, &scale);
        return scale;
    }
    // The slot shows the window (x min, x max, y min, y max) at the scale.
    static void view(double scale, const double window[4]) {
        view_set_scale(&SLOT, &scale);
        view_set_window(&SLOT, window);
    }
    static std::int32_t apply(entity_tag tag, std::int32_t slot, std::int32_t* done) {
        return annotation_view_scale_apply(&slot, &tag, done);
    }

    entitydb_test::Model model;
};

const Points STORED = {{3.0, 4.0}, {-2.0, 5.0}};
// The window's smaller side (200) times the window share (0.01) over the view's scale (0.5).
constexpr double FACTOR = 4.0;
constexpr double WINDOW[4] = {0.0, 400.0, 0.0, 200.0};

TEST_F(ViewScales, ApplyScalesTextsAndSizesOnceAndTheUndoGivesTheStoredBlockBack) {
    const entity_tag tag = block(2, STORED);
    const Sizes stored_sizes = sizes_of(tag);
    view(0.5, WINDOW);
    for (int round = 0; round < 2; ++round) {  // a second apply must not compound
        std::int32_t done = 0;
        EXPECT_EQ(apply(tag, SLOT, &done), CLASS_DIMENSION.value);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(points_of(tag), (Points{{12.0, 16.0}, {-8.0, 20.0}})) << round;
        const Sizes scaled = sizes_of(tag);
        for (std::size_t k = 0; k < scaled.size(); ++k) {
            const double expected =
                k < ANNOTATION_SIZE_VALUES ? stored_sizes[k] * FACTOR : stored_sizes[k];
            EXPECT_EQ(scaled[k], expected) << "size " << k;
        }
        EXPECT_EQ(scale_of(tag), FACTOR);
    }
    // The undo divides by the scale the block carries and clears it: a second undo (the fault
    // this guards against divided the block again) leaves it as stored.
    for (int round = 0; round < 2; ++round) {
        annotation_view_scale_undo(&tag);
        EXPECT_EQ(points_of(tag), STORED) << round;
        EXPECT_EQ(sizes_of(tag), stored_sizes) << round;
        EXPECT_EQ(scale_of(tag), 0.0) << round;
    }
}

TEST_F(ViewScales, BlocksThatDoNotFollowTheViewAndUnusableViewsLeaveTheBlockAsStored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::int32_t block_class;
        std::int32_t mode;
        std::int32_t slot;
        double view_scale;
        std::int32_t done;
        double carried;  // the scale the block carries afterwards
    };
    const Case cases[] = {
        {"a note block is answered with its class", CLASS_NOTE.value, 0, SLOT, 0.5, 0, 0.0},
        {"a block without scaling flags", CLASS_DIMENSION.value, 0, SLOT, 0.5, 0, 0.0},
        // A view scale of 0 once divided by zero and wrote infinities into the block.
        {"a view of scale 0", CLASS_DIMENSION.value, 2, SLOT, 0.0, 0, 0.0},
        {"a view whose scale is not a number", CLASS_DIMENSION.value, 2, SLOT, nan, 0, 0.0},
        {"a negative view scale", CLASS_DIMENSION.value, 2, SLOT, -1.0, 0, 0.0},
        {"no view: the stored size", CLASS_DIMENSION.value, 2, 0, 0.5, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entity_tag tag = 0;
        if (c.block_class == CLASS_NOTE.value)
            tag = entitydb_test::make(model, CLASS_NOTE.value, 3);
        else
            tag = block(c.mode, STORED);
        const Sizes stored_sizes = c.block_class == CLASS_NOTE.value ? Sizes{} : sizes_of(tag);
        view(c.view_scale, WINDOW);
        std::int32_t done = -1;
        EXPECT_EQ(apply(tag, c.slot, &done), c.block_class);
        EXPECT_EQ(done, c.done);
        if (c.block_class == CLASS_NOTE.value) continue;
        EXPECT_EQ(points_of(tag), STORED);
        EXPECT_EQ(sizes_of(tag), stored_sizes);
        EXPECT_EQ(scale_of(tag), c.carried);
    }
}

TEST_F(ViewScales, TheUndoOfAViewReachesOnlyTheBlocksThatFollowIt) {
    view(0.5, WINDOW);
    const entity_tag follows = block(2, STORED);
    const entity_tag fixed = block(0, STORED);
    std::int32_t done = 0;
    ASSERT_EQ(apply(follows, SLOT, &done), CLASS_DIMENSION.value);
    ASSERT_EQ(done, 1);
    // A block that keeps its stored size in every view, scaled by hand: the view's undo must
    // not take that scale out.
    const double by_hand = 2.0;
    annotation_scale_factor_set(&fixed, &by_hand);
    const Points fixed_scaled = points_of(fixed);
    ASSERT_EQ(fixed_scaled, (Points{{6.0, 8.0}, {-4.0, 10.0}}));

    annotation_view_scale_undo_all(&SLOT);
    EXPECT_EQ(points_of(follows), STORED);
    EXPECT_EQ(scale_of(follows), 0.0);
    EXPECT_EQ(points_of(fixed), fixed_scaled);
    EXPECT_EQ(scale_of(fixed), by_hand);
}

}  // namespace
