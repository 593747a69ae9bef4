// Stored profiles following changes of their curves: a link put in at a corner where a new curve
// runs between a piece's curve and its neighbour's (and only there, wrapping round a closed
// profile but not an open one), and ranges recorded for a curve cut in two replayed onto the
// pieces on it.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "motion/interp/interp.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "runtime/paged.h"

namespace {

class RecordedRanges : public testing::Test {
protected:
    void SetUp() override {
        model_ = entitydb_test::model_current("recorded ranges");
        pool_ = node_pool_create(8, "recorded", __LINE__, __FILE__);
    }
    void TearDown() override {
        item_frame_reset();
        node_pool_delete(pool_, __LINE__, __FILE__);
    }
    static entity_tag line(double x0, double y0, double x1, double y1) {
        const double start[3] = {x0, y0, 0}, end[3] = {x1, y1, 0};
        entity_tag tag = 0;
        line_entity_create(start, end, &tag);
        return tag;
    }
    // A stored profile of the curves, each over (0, 1) unless a start is given.
    entity_tag stored_of(const std::vector<entity_tag>& curves, std::int32_t open,
                         const std::vector<double>& starts = {}) {
        const double placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        profile* p = profile_create(pool_, 0, open, placement);
        for (std::size_t k = 0; k < curves.size(); ++k) {
            const double range[2] = {k < starts.size() ? starts[k] : 0.0, 1.0};
            profile_piece_append(p, curves[k], range);
        }
        return profile_store_new(p, nullptr, nullptr, nullptr);
    }
    // The unit holding one record: the curve cut at the value, the rest going to the next curve.
    static std::int32_t recorded(entity_tag cut, double value, entity_tag next) {
        std::int32_t unit = 0;
        const std::int32_t none = 0, one = 1, count = 2;
        paged_file_open("RANGES", &none, &none, &unit);
        const std::int32_t first_curve = static_cast<std::int32_t>(cut),
                           second_curve = static_cast<std::int32_t>(next);
        const double end = 1.0;
        paged_file_write_words(&unit, &one, &count);
        paged_file_write_words(&unit, &one, &first_curve);
        paged_file_write_doubles(&unit, &one, &value);
        paged_file_write_words(&unit, &one, &second_curve);
        paged_file_write_doubles(&unit, &one, &end);
        paged_file_rewind(&unit);
        return unit;
    }
    // Each link's curve and range.
    struct Link {
        entity_tag curve;
        double t0, t1;
        bool operator==(const Link&) const = default;
    };
    static std::vector<Link> links_of(entity_tag stored) {
        std::vector<Link> links;
        for (std::int32_t row = 1; row <= attr_value_count(&stored, &PLACED_ITEM_LINK_KEY); ++row) {
            entity_tag link = 0, curve = 0;
            attr_get_ref(&stored, &PLACED_ITEM_LINK_KEY, &row, &link);
            const std::int32_t first = 1, one = 1;
            attr_get_ref(&link, &PLACED_ITEM_REFS_KEY, &first, &curve);
            double reals[PLACED_ITEM_REALS];
            attr_get_double_rows(&link, &PLACED_ITEM_REALS_KEY, &first, &one, reals);
            links.push_back({curve, reals[0], reals[1]});
        }
        return links;
    }
    entitydb_test::Model model_;
    node_pool* pool_ = nullptr;
};

TEST_F(RecordedRanges, ALinkGoesInWhereANewCurveTurnsTheCorner) {
    // Curves by number: 0 a, 1 b, 2 c; in the expected links 3 is c run backward.
    const struct {
        std::int32_t entity, neighbour;
        std::int32_t side, end_choice, open;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {0, 1, 0, 1, 0, {0, 1}},     // the neighbour runs the same way: nothing
        {0, 1, 1, 1, 0, {0, 2, 1}},  // taken reversed: c between a and b
        {1, 0, 1, 2, 0, {0, 1, 3}},  // round the closed profile: c behind b, backward
        {1, 0, 1, 2, 1, {0, 1}},     // an open profile ends at b
        {0, 2, 1, 1, 0, {0, 1}},     // the neighbour's curve is another
    };
    for (const auto& k : cases) {
        // Curves of their own for each stored profile, each named by one link.
        const entity_tag curves[3] = {line(0, 0, 4, 0), line(4, 0, 4, 4), line(4, 0, 5, 1)};
        const entity_tag stored = stored_of({curves[0], curves[1]}, k.open);
        link_corner_insert(curves[k.entity], curves[k.neighbour], curves[2], 0, k.side,
                           k.end_choice, 1);
        std::vector<Link> expected;
        for (const std::int32_t e : k.expected)
            expected.push_back(e == 3 ? Link{curves[2], 1, 0} : Link{curves[e], 0, 1});
        EXPECT_EQ(links_of(stored), expected) << "case of side " << k.side << " open " << k.open;
    }
}

// The middle piece of an open run, on the line (0, 0)-(10, 0), cut at 0.4, the curve recorded
// next being the same line again. Over (0, 1) the piece keeps (0, 0.4) and the next curve takes
// (0.4, 1) as a new link at the end. Over (0.5, 1) it lies wholly beyond the cut and moves onto
// the next curve: its link goes, and the new link's start is brought back to the corner with the
// piece before it, (0, 0), by the refresh. The other pieces keep their links.
TEST_F(RecordedRanges, RecordedRangesCutThePiecesOfTheirCurve) {
    const struct {
        double start;
        std::vector<std::int32_t> curves;  // 0 down, 1 cut, 2 rest, 3 up
        std::vector<double> ranges;        // of the cut and rest links, in their order
    } cases[] = {
        {0.0, {0, 1, 3, 2}, {0.0, 0.4, 0.4, 1.0}},
        {0.5, {0, 3, 2}, {0.0, 1.0}},
    };
    for (const auto& c : cases) {
        const entity_tag curves[4] = {line(0, 5, 0, 0), line(0, 0, 10, 0), line(0, 0, 10, 0),
                                      line(10, 0, 10, 5)};
        const entity_tag stored = stored_of({curves[0], curves[1], curves[3]}, 1,
                                            {0.0, c.start, 0.0});
        std::int32_t unit = recorded(curves[1], 0.4, curves[2]);
        const std::int32_t one = 1;
        profile_apply_recorded_ranges(&unit, &one);
        paged_file_close(&unit);
        const std::vector<Link> links = links_of(stored);
        ASSERT_EQ(links.size(), c.curves.size()) << "from " << c.start;
        std::vector<double> ranges;
        for (std::size_t k = 0; k < links.size(); ++k) {
            EXPECT_EQ(links[k].curve, curves[c.curves[k]]) << "link " << k << " from " << c.start;
            if (c.curves[k] == 1 || c.curves[k] == 2)
                ranges.insert(ranges.end(), {links[k].t0, links[k].t1});
        }
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (std::size_t k = 0; k < ranges.size(); ++k)
            EXPECT_NEAR(ranges[k], c.ranges[k], 1e-9) << "from " << c.start;
    }
}

}  // namespace
