// Free edges of sheets before and after they are sewn, whether matched edges close a list of
// sheets (closed, open, a sheet joined to nothing), the gap an edge is treated within, which
// edges want treating, and the sorted-array helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/body_lists.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

using Values = std::vector<std::int32_t>;

class BodyLists : public nodes_test::CurrentContainer {
protected:
    // A plane sheet in z = 0 over x from x0 to x1 and y from 0 to 30.
    static std::int32_t plate(double x0, double x1) {
        const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
        std::int32_t plane = 0, error = -1;
        kernel_entry_063(origin, normal, &plane, &error);
        std::int32_t ranges[2] = {};
        const double u[2] = {x0, x1}, v[2] = {0, 30};
        for (std::int32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_REALS, &ranges[k]), 0);
            EXPECT_EQ(kernel_list_reals_add_checked(ranges[k], 0, 2, k == 0 ? u : v), 0);
        }
        const std::int32_t none = 0;
        std::int32_t sheet = 0;
        kernel_entry_032(&plane, &none, nullptr, ranges, &sheet, &error);
        EXPECT_EQ(error, 0);
        return sheet;
    }
    static std::int32_t tags(const Values& values) {
        std::int32_t list = 0;
        EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_TAGS, &list), 0);
        if (!values.empty()) {
            EXPECT_EQ(kernel_list_tags_add_checked(list, 0, static_cast<std::int32_t>(values.size()),
                                                   values.data()),
                      0);
        }
        return list;
    }
    static Values free_edges(std::int32_t body) {
        const std::int32_t list = tags({});
        std::int32_t count = -1, error = -1;
        body_free_edges(body, list, &count, &error);
        EXPECT_EQ(error, 0);
        Values edges(static_cast<std::size_t>(count));
        if (count > 0) {
            EXPECT_EQ(kernel_list_tags_get_checked(list, 1, count, edges.data()), 0);
        }
        (void)kernel_wrapper_088(list);
        return edges;
    }
    // The edge of a sheet on the line x = at.
    static std::int32_t edge_at(std::int32_t sheet, double at) {
        for (const std::int32_t edge : free_edges(sheet)) {
            double box[6] = {};
            EXPECT_EQ(kernel_entity_box_checked(edge, box), 0);
            if (box[0] > at - 1e-6 && box[3] < at + 1e-6) return edge;
        }
        ADD_FAILURE() << "no edge at x = " << at;
        return 0;
    }
};

TEST_F(BodyLists, MatchedEdgesCloseTheSheetsOnlyWhenEveryFreeEdgeIsAmongThem) {
    const std::int32_t left = plate(0, 20), right = plate(20, 45);
    const Values left_free = free_edges(left), right_free = free_edges(right);
    ASSERT_EQ(left_free.size(), 4u);
    ASSERT_EQ(right_free.size(), 4u);
    const std::int32_t sheets = tags({left, right});
    struct Case {
        std::string name;
        Values a, b;
        std::int32_t answer;
        message_code code;
    };
    const Case cases[] = {
        {"the joint", {edge_at(left, 20)}, {edge_at(right, 20)}, KERNEL_SEWN_OPEN, 0},
        {"every free edge", left_free, right_free, KERNEL_SEWN_CLOSED, 0},
        {"nothing matched", {}, {}, KERNEL_SEWN_CLOSED, BODY_LISTS_NOT_CONNECTED},
        {"right joined to nothing", left_free, {}, KERNEL_SEWN_CLOSED, BODY_LISTS_NOT_CONNECTED},
    };
    for (const Case& c : cases) {
        const std::int32_t a = tags(c.a), b = tags(c.b);
        std::int32_t answer = 0, error = -1;
        message_code code = -1;
        sheets_closed_test(sheets, a, b, &answer, &code, &error);
        EXPECT_EQ(error, 0) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(answer, c.answer) << c.name;
        }
        (void)kernel_wrapper_088(a);
        (void)kernel_wrapper_088(b);
    }

    // Sewn along the joint, the two sheets are one whose outline has six free edges.
    std::int32_t list_a = 0, list_b = 0, pairs = 0, turn = 0, turns = 0, left_out = 0, lefts = 0;
    std::int32_t error = -1;
    kernel_entry_057(&sheets, &list_a, &list_b, &pairs, &turn, &turns, &left_out, &lefts, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(free_edges(left).size(), 6u);
}

TEST_F(BodyLists, EdgesAreTreatedWithinTheirOwnSizeAndOnlyWhenNotLinesOrConics) {
    const std::int32_t sheet = plate(0, 20);
    const std::int32_t side = edge_at(sheet, 20);  // 30 long: half its diagonal is 15
    double limit = -1;
    edge_gap_limit(side, 100, &limit);
    EXPECT_NEAR(limit, 15, 1e-9);
    edge_gap_limit(side, 1, &limit);
    EXPECT_NEAR(limit, 1, 1e-12);
    EXPECT_EQ(edge_needs_treatment(side, 100, &limit), 0) << "a line is never treated";

    const double poles[12] = {0, 0, 0, 10, 0, 1, 0, 10, 1, 10, 10, 0};
    const double knots[4] = {0, 0, 1, 1};
    kernel_tag curved = 0;
    ASSERT_EQ(kernel_bsurface_sheet_make(2, 2, 2, 2, poles, knots, knots, &curved), 0);
    const Values edges = free_edges(curved);
    ASSERT_FALSE(edges.empty());
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0, t1 = 0;
    ASSERT_EQ(kernel_curve_query_checked(edges[0], 1, &curve, &kind, start, &t0, end, &t1, &sense),
              0);
    ASSERT_GT(kind, KERNEL_ELLIPSE);
    EXPECT_EQ(edge_needs_treatment(edges[0], 1e-3, &limit), 1) << "kind " << kind;
    EXPECT_EQ(edge_needs_treatment(edges[0], 0, &limit), 0);
}

TEST_F(BodyLists, SortedDifferenceTakesEqualValuesPairByPair) {
    struct Case {
        std::string name;
        Values a, b, missing;
    };
    const Case cases[] = {
        {"pairs", {1, 2, 2, 3, 5}, {2, 3, 4}, {1, 2, 5}},
        {"nothing taken", {1, 2}, {}, {1, 2}},
        {"all taken", {2, 2}, {2, 2, 7}, {}},
        {"empty", {}, {1}, {}},
    };
    for (const Case& c : cases) {
        std::int32_t count = -1;
        std::int32_t* out = nullptr;
        sorted_difference(static_cast<std::int32_t>(c.a.size()), c.a.data(),
                          static_cast<std::int32_t>(c.b.size()), c.b.data(), &count, &out);
        EXPECT_EQ(Values(out, out + count), c.missing) << c.name;
        EXPECT_EQ(out == nullptr, c.missing.empty()) << c.name;
        if (out != nullptr) mem_free(out);
    }
    EXPECT_EQ(int_compare(-5, 3), -1);
    EXPECT_EQ(int_compare(3, 3), 0);
    EXPECT_EQ(int_compare(4, 3), 1);
    const std::int32_t values[3] = {4, 9, 2};
    EXPECT_EQ(int_array_contains(values, 3, 9), 1);
    EXPECT_EQ(int_array_contains(values, 3, 5), 0);
    EXPECT_EQ(int_array_contains(values, 0, 4), 0);
}

}  // namespace
