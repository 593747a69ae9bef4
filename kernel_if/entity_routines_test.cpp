// Entity-level kernel routines on bodies the kernel made: related entities as arrays and visits,
// distinct items, the end points and circle record of kernel edges, message texts and the density
// factors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_entity_test_support.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "services/shared/counted_string.h"
#include "testsupport/data_words.h"

namespace {

using curve_test::cylinder_sheet;
using curve_test::items_of;
using curve_test::stored_bodies;
constexpr double CLOSE = 1e-9;

class EntityRoutines : public kernel_entity_test::Carriers {};

std::vector<std::uint32_t> visited;
void visit(const std::uint32_t* item) {
    visited.push_back(*item);
}

TEST_F(EntityRoutines, TheBoxesItemsAreListedVisitedAndDistinct) {
    const std::int32_t box = stored_bodies()[0];
    std::int32_t* faces = nullptr;
    std::int32_t count = 0;
    kernel_entity_list_to_array(box, KERNEL_FACE, &faces, &count);
    EXPECT_EQ(count, 6);
    mem_free(faces);

    visited.clear();
    std::int32_t record[2] = {7, 7};
    const std::uint32_t body = carrier(0, box);
    visit_entity_list(&body, visit, record);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(visited.size(), 18u);  // twelve edges and six faces

    const std::uint32_t tag = static_cast<std::uint32_t>(box);
    EXPECT_EQ(collect_entity_item_tags(&tag), 1);
}

TEST_F(EntityRoutines, EndPointsCentresAndTheCircleRecordOfKernelEdges) {
    const std::int32_t sheet = cylinder_sheet();
    const entity_tag line = carrier(3, edge_of_kind(sheet, KERNEL_LINE));
    const entity_tag arc = carrier(3, edge_of_kind(sheet, KERNEL_CIRCLE));
    double start[3], end[3], reference[3];
    const std::int32_t middle = 2, centre = 3;
    get_entity_centre(line, &middle, start, end, reference);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(reference[k], 0.5 * (start[k] + end[k]), CLOSE);
    EXPECT_NEAR(std::fabs(end[2] - start[2]), 5.0, CLOSE);  // a line along the height

    get_entity_centre(arc, &centre, start, end, reference);
    EXPECT_NEAR(start[0], 1.0, 1e-7);  // the circle's centre
    EXPECT_NEAR(start[1], 2.0, 1e-7);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(end[k], start[k]);

    std::int32_t kind[2] = {};
    double record[15];
    get_entity_frame_record(arc, kind, record);
    EXPECT_EQ(kind[0], 5);
    EXPECT_NEAR(record[1] - record[0], std::numbers::pi, 1e-7);  // half a turn
    EXPECT_NEAR(record[5], 10.0, 1e-7);
}

TEST_F(EntityRoutines, MessageTextsAreCutToTheCountedStringAndNumberedWithoutAText) {
    counted_string text{};
    const std::int32_t unknown = 987654321;
    message_code_text(&unknown, &text);
    EXPECT_NE(std::string(counted_view(text)).find("987654321"), std::string::npos);

    // A registered text longer than the string holds: cut to 132 characters, nothing beyond.
    static const std::string long_text(200, 'x');
    message_range_register(
        987000, 10, [](message_code, const void*) { return long_text.c_str(); }, nullptr);
    const std::int32_t registered = 987001;
    message_code_text(&registered, &text);
    EXPECT_EQ(text.length, 132);
    const std::int32_t not_loaded = 641061, other = 641062;
    EXPECT_EQ(code_equals_641061(&not_loaded), 1);
    EXPECT_EQ(code_equals_641061(&other), 0);
}

TEST(DensityFactors, AreTheThreeExactConstants) {
    double a = 0, b = 0, c = 0;
    EXPECT_EQ(density_unit_factors_get(&a, &b, &c), 0);
    EXPECT_EQ(a, 27679.899962366486);
    EXPECT_EQ(b, 16.01846062636949);
    EXPECT_EQ(c, 1000.0);
}

}  // namespace
