// Test fixtures of the converters of solids' geometry: one-face sheets that the kernel bounds on
// a surface (and a B-spline one it fits to a cylinder), with the face and its signed geometry;
// a solid's companion that keeps the largest approximation tolerance; and a test base that
// starts the neutral store and the catalogue, keeps the messages printed and sets the kernel
// length factor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "archive/archive.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/solid_attrs.h"
#include "export/params/defaults_fixture.h"
#include "export/run/dispatch.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace kernel_sheet {

inline constexpr std::int32_t LIST = 1;
inline constexpr double S = 2.0;  // kernel lengths are halves of the model's

inline std::int32_t real_list(const std::vector<double>& values) {
    const std::int32_t kind = KERNEL_LIST_REALS, at_end = 0;
    const auto n = static_cast<std::int32_t>(values.size());
    std::int32_t list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    kernel_list_reals_add(&list, &at_end, &n, values.data(), &error);
    EXPECT_EQ(error, 0);
    return list;
}

inline std::int32_t first_face(std::int32_t body) {
    const std::int32_t face_kind = KERNEL_FACE, first = 1, one = 1;
    std::int32_t faces = 0, face_count = 0, face = 0, error = 0;
    kernel_entity_list_of_kind(&body, &face_kind, &faces, &face_count, &error);
    kernel_list_tags_get(&faces, &first, &one, &face, &error);
    EXPECT_EQ(error, 0);
    return face;
}

// A face and its geometry tag, negative when the face runs against its surface.
struct Sheet {
    std::int32_t face = 0;
    std::int32_t geometry = 0;
};
inline Sheet sheet_of_face(std::int32_t face) {
    Sheet sheet{face, 0};
    std::int32_t sense = 0, error = 0;
    kernel_geometry_of(&face, &sheet.geometry, &sense, &error);
    EXPECT_EQ(error, 0);
    if (sense == 0) sheet.geometry = -sheet.geometry;
    return sheet;
}
// The face of a sheet bounded on the surface over the parameter box.
inline Sheet sheet_on(std::int32_t surface, double u0, double u1, double v0, double v1) {
    const std::int32_t ranges[2] = {real_list({u0, u1}), real_list({v0, v1})};
    const std::int32_t no_options = 0;
    std::int32_t body = 0, error = 0;
    kernel_entry_032(&surface, &no_options, nullptr, ranges, &body, &error);
    EXPECT_EQ(error, 0);
    return sheet_of_face(first_face(body));
}
// The face of a sheet on a cubic B-spline surface fitted to a piece of a cylinder.
inline Sheet bspline_sheet() {
    const double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, radius = 1.0;
    std::int32_t cylinder = 0, error = 0;
    kernel_entry_041(origin, axis, &radius, &cylinder, &error);
    const Sheet curved = sheet_on(cylinder, 0, 1.5, 0, 2);
    const std::int32_t degree = 3, option_count = 1, codes[1] = {KERNEL_FIT_TOLERANCE};
    const std::int32_t values[1] = {real_list({1e-3})};
    std::int32_t fitted = 0, pieces = 0, edges = 0, items = 0, kinds = 0;
    kernel_face_fit(&curved.face, &degree, &option_count, codes, values, &fitted, &pieces, &edges,
                    &items, &kinds, &error);
    EXPECT_EQ(error, 0);
    return sheet_of_face(first_face(fitted));
}
// The face of a sheet on a torus of radii 3 and 1 about z over [0, top] in both directions.
inline Sheet torus_sheet(double top) {
    const double centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, major = 3.0, minor = 1.0;
    std::int32_t torus = 0, error = 0;
    kernel_entry_080(centre, axis, &major, &minor, &torus, &error);
    EXPECT_EQ(error, 0);
    return sheet_on(torus, 0, top, 0, top);
}

// A solid's companion keeping the tolerance given as its largest approximation tolerance.
inline neutral_entity* companion(double tolerance = 0.0) {
    neutral_entity* solid = nullptr;
    EXPECT_EQ(neutral_entity_create(2530, &solid), NEUTRAL_OK);
    neutral_solid_ident* ident = nullptr;
    EXPECT_EQ(neutral_attr_resize(solid, &nattr_solid_ident, 1), NEUTRAL_OK);
    EXPECT_EQ(neutral_attr_element(solid, &nattr_solid_ident, 1, &ident), NEUTRAL_OK);
    ident->tolerance = tolerance;
    return solid;
}
inline double tolerance_of(neutral_entity* solid) {
    return neutral_fixture::get<neutral_solid_ident>(solid, nattr_solid_ident, 1).tolerance;
}

inline void set_parameter(const char* name, const char* text) {
    param_item* item = param_item_find(param_root_table(), name);
    ASSERT_NE(item, nullptr) << name;
    std::int32_t position = 0;
    ASSERT_EQ(param_value_parse(text, item, &position), 0) << name << " = " << text;
}

// The lines printed since the test began (fixture::routed() keeps them).
class Conversion : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        fixture::routed().clear();
        output_route_observer_set(fixture::route_keep);
        unit_factors_set(1.0, S);
        conversion_options_reset();
    }
    void TearDown() override {
        output_route_observer_set(nullptr);
        EXPECT_EQ(neutral_store_teardown(), 0);
    }
};

}  // namespace kernel_sheet
