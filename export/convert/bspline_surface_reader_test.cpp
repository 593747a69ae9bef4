// The B-spline surface reader over a face of the model that stands for a B-spline face of the
// kernel: the sizes and the data (knots, rows of homogeneous control points at their places,
// forms, range) read back as the kernel holds them, and a face without an underlying entity that
// leaves every output as it was.
#include "export/convert/bspline_surface_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/entitydb.h"
#include "entitydb/refs.h"
#include "export/convert/kernel_sheet_testing.h"
#include "occurrence/occurrence_test_support.h"
#include "services/kernel/kernel.h"

namespace {

class BSplineSurfaceReader : public occurrence_test::Model {
protected:
    // A model face whose underlying entity stands for the kernel face.
    entity_tag face_over(std::int32_t kernel_face) {
        const entity_tag under = make(70, 2);
        entity_first_data_word_set(&under, &kernel_face);
        const entity_tag face = make(70, 2);
        const attribute_key key = attribute_key_table[KEY_SLOT_FRAME];
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&face, &key, &inverse, &one, &under, &row);
        return face;
    }
};

TEST_F(BSplineSurfaceReader, TheDataComeBackAsTheKernelHoldsThem) {
    const std::int32_t kernel_face = kernel_sheet::bspline_sheet().face;
    std::int32_t surface = 0, sense = 0, error = 0;
    kernel_geometry_of(&kernel_face, &surface, &sense, &error);
    std::int32_t controls = 0, dimension = 0, uo = 0, vo = 0, nu = 0, nv = 0, uk = 0, vk = 0,
                 codes = 0, code_count = 0;
    kernel_bsurface_data(&surface, &controls, &dimension, &uo, &vo, &nu, &nv, &uk, &vk, &codes,
                         &code_count, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(dimension, 3);
    std::vector<double> held(static_cast<std::size_t>(nu * nv * 3));
    const std::int32_t first = 1, n = nu * nv * 3, u_knot_count = nu + uo;
    kernel_list_reals_get(&controls, &first, &n, held.data(), &error);
    std::vector<double> held_u(static_cast<std::size_t>(u_knot_count));
    kernel_list_reals_get(&uk, &first, &u_knot_count, held_u.data(), &error);

    const entity_tag face = face_over(kernel_face);
    std::int32_t su = 0, sv = 0, sku = 0, skv = 0;
    ASSERT_EQ(bspline_surface_sizes_get(&face, &su, &sv, &sku, &skv), 0);
    EXPECT_EQ(su, nu);
    EXPECT_EQ(sv, nv);
    EXPECT_EQ(sku, uo);
    EXPECT_EQ(skv, vo);

    std::vector<double> u_knots(static_cast<std::size_t>(nu + uo)),
        v_knots(static_cast<std::size_t>(nv + vo)), poles(static_cast<std::size_t>(4 * nu * nv));
    std::int32_t u_form = -1, v_form = -1;
    double range[4] = {-1, -1, -1, -1};
    ASSERT_EQ(bspline_surface_data_get(&face, &su, &sv, &sku, &skv, &u_form, &v_form, &range[0],
                                       &range[1], &range[2], &range[3], u_knots.data(),
                                       v_knots.data(), poles.data()),
              0);
    EXPECT_EQ(u_knots, held_u);
    EXPECT_EQ(u_form, 0);
    EXPECT_EQ(v_form, 0);
    EXPECT_EQ(range[0], held_u[static_cast<std::size_t>(uo - 1)]);
    EXPECT_EQ(range[1], held_u[static_cast<std::size_t>(nu)]);
    // nv rows of nu points fill exactly nu x nv slots, u fastest, each with weight 1.
    for (std::int32_t k = 0; k < nu * nv; ++k) {
        EXPECT_EQ(poles[4 * k + 0], held[3 * k + 0]) << k;
        EXPECT_EQ(poles[4 * k + 2], held[3 * k + 2]) << k;
        EXPECT_EQ(poles[4 * k + 3], 1.0) << k;
    }
}

TEST_F(BSplineSurfaceReader, AFaceWithoutUnderlyingEntityLeavesTheOutputs) {
    const entity_tag face = make(70, 2);
    std::int32_t nu = -7, nv = -7, ku = -7, kv = -7, u_form = -7, v_form = -7;
    double range[4] = {-7, -7, -7, -7}, knots[2] = {-7, -7}, poles[4] = {-7, -7, -7, -7};
    EXPECT_EQ(bspline_surface_sizes_get(&face, &nu, &nv, &ku, &kv), 0);
    EXPECT_EQ(bspline_surface_data_get(&face, &nu, &nv, &ku, &kv, &u_form, &v_form, &range[0],
                                       &range[1], &range[2], &range[3], knots, knots, poles),
              0);
    for (const std::int32_t value : {nu, nv, ku, kv, u_form, v_form}) EXPECT_EQ(value, -7);
    EXPECT_EQ(range[0], -7.0);
    EXPECT_EQ(knots[0], -7.0);
    EXPECT_EQ(poles[3], -7.0);
}

}  // namespace
