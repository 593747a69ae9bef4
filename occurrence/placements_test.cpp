// Placement transforms: where an occurrence's placement lies, the forward and inverse transforms
// with a divisor s, the normalised matrix with the model's unit factor, boxes, products and the
// instance transform's element order, on occurrences of the entity database.
#include <cmath>

#include "entitydb/session.h"
#include "occurrence/occurrence_test_support.h"

namespace {

using occurrence_double::placement;
using occurrence_test::raised;

constexpr double NEAR = 1e-12;

void expect_near3(const double* got, const double (&want)[3], const char* what) {
    for (std::int32_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], NEAR) << what << " " << k;
}

// A rigid rotation that is no multiple of a quarter turn (the cyclic exchange of the axes
// followed by a turn of 0.4 about x), with translation (3, -2, 5) and divisor s.
placement_matrix skew(double s) {
    const double c = std::cos(0.4), n = std::sin(0.4);
    return {{0.0, 1.0, 0.0, 3.0, -n, 0.0, c, -2.0, c, 0.0, n, 5.0, 0.0, 0.0, 0.0, s}};
}

class Placements : public occurrence_test::Model {
protected:
    void SetUp() override {
        Model::SetUp();
        line = make(3);
        instance = occurrences->instance(model.tag, line);
        proxy = occurrences->proxy(instance, line);
    }
    entity_tag line = 0, instance = 0, proxy = 0;
};

TEST_F(Placements, DivisorTwoHalvesPointsAndLengthsAndDoublesVectorB) {
    occurrences->place(instance, placement(0, {0.0, 0.0, 0.0}, 2.0));
    const double p[3] = {2.0, 4.0, -6.0};
    double out[3];
    transform_point_by_placement(p, proxy, out);  // the proxy takes its instance's placement
    expect_near3(out, {1.0, 2.0, -3.0}, "point");
    transform_vector_by_placement(p, proxy, out);
    expect_near3(out, {2.0, 4.0, -6.0}, "vector");
    transform_vector_by_placement_b(p, proxy, out);
    expect_near3(out, {4.0, 8.0, -12.0}, "vector b");
    untransform_vector_by_placement_b(p, proxy, out);
    expect_near3(out, {1.0, 2.0, -3.0}, "vector b back");
    double length = 0.0;
    scale_length_by_placement(3.0, proxy, &length);
    EXPECT_DOUBLE_EQ(length, 1.5);
    // The inverse of the forward length, as the inverse point transform scales: times s.
    unscale_length_by_placement(3.0, proxy, &length);
    EXPECT_DOUBLE_EQ(length, 6.0);
    const double a[3] = {0.0, 0.0, 0.0}, b[3] = {4.0, 0.0, 0.0};
    double a_back[3], b_back[3];
    untransform_point_by_placement(a, proxy, a_back);
    untransform_point_by_placement(b, proxy, b_back);
    EXPECT_DOUBLE_EQ(b_back[0] - a_back[0], length * 4.0 / 3.0);
}

TEST_F(Placements, InverseFormsUndoForwardFormsForRigidPlacements) {
    const double p[3] = {1.5, -2.0, 7.25};
    for (const double s : {0.5, 1.0, 25.4}) {
        for (const placement_matrix& m : {placement(1, {1.0, 2.0, 3.0}, s), skew(s)}) {
            occurrences->place(instance, m);
            double there[3], back[3];
            transform_point_by_placement(p, instance, there);
            untransform_point_by_placement(there, instance, back);
            expect_near3(back, {p[0], p[1], p[2]}, "point");
            transform_vector_by_placement(p, instance, there);
            untransform_vector_by_placement(there, instance, back);
            expect_near3(back, {p[0], p[1], p[2]}, "vector");
            transform_vector_by_instance_placement_b(p, instance, there);
            untransform_vector_by_instance_placement_b(there, instance, back);
            expect_near3(back, {p[0], p[1], p[2]}, "vector b");
            double length = 0.0;
            scale_length_by_placement(2.5, instance, &length);
            unscale_length_by_placement(length, instance, &length);
            EXPECT_NEAR(length, 2.5, NEAR);
            // P times its inverse is the identity.
            placement_matrix inverse, product;
            placement_inverse(m, &inverse);
            placement_multiply(&product, m, inverse);
            for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k)
                EXPECT_NEAR(product.element[k], k % 5 == 0 ? 1.0 : 0.0, NEAR) << s << " " << k;
        }
    }
}

TEST_F(Placements, OrdinaryEntitiesAndTagZeroCopyTheirInput) {
    const double p[4] = {1.0, 2.0, 3.0, 2.0};
    for (const entity_tag tag : {line, entity_tag{0}}) {
        double out[4] = {};
        transform_point_by_placement(p, tag, out);
        expect_near3(out, {1.0, 2.0, 3.0}, "point");
        untransform_point_by_placement(p, tag, out);
        expect_near3(out, {1.0, 2.0, 3.0}, "point back");
        transform_vector_by_placement_b(p, tag, out);
        expect_near3(out, {1.0, 2.0, 3.0}, "vector b");
        transform_point_scaled(p, tag, 3.0, out);
        expect_near3(out, {1.0, 2.0, 3.0}, "weighted point");
        transform_homogeneous_point_by_placement(p, tag, out);
        expect_near3(out, {1.0, 2.0, 3.0}, "homogeneous point");
        EXPECT_EQ(out[3], 2.0);
        double length = 0.0;
        scale_length_by_placement(5.0, tag, &length);
        EXPECT_EQ(length, 5.0);
        placement_matrix copy;
        EXPECT_FALSE(placement_of(tag, &copy));
        EXPECT_EQ(raised([&] { placement_copy(tag, &copy); }), GENERIC_ERROR_CODE);
        // Nor is it a placement record with a matrix of its own.
        EXPECT_EQ(raised([&] { child_placement_matrix_of(tag, &copy); }), GENERIC_ERROR_CODE);
    }
}

TEST_F(Placements, WeightedAndHomogeneousPointsScaleOnlyTheTranslation) {
    occurrences->place(instance, placement(1, {2.0, 4.0, 6.0}, 2.0));
    const double p[3] = {1.0, 0.0, 0.0};
    double out[4];
    // R p + t (w / s): the quarter turn takes x to y.
    transform_point_scaled(p, proxy, 3.0, out);
    expect_near3(out, {3.0, 7.0, 9.0}, "weighted");
    // (x, y, z) / w placed, then times w: R p / s * w + t / s * w.
    const double h[4] = {2.0, 0.0, 0.0, 2.0};
    transform_homogeneous_point_by_placement(h, proxy, out);
    expect_near3(out, {2.0, 5.0, 6.0}, "homogeneous");
    EXPECT_EQ(out[3], 2.0);
}

TEST_F(Placements, ProxiesTakeTheirHolderElseTheirInstance) {
    const entity_tag other = occurrences->instance(model.tag, line);
    occurrences->place(instance, placement(0, {1.0, 0.0, 0.0}, 1.0));
    occurrences->place(other, placement(0, {0.0, 9.0, 0.0}, 1.0));
    const entity_tag held = occurrences->proxy(instance, line);
    const entity_tag own = occurrences->proxy(instance, line);
    occurrences->hold_by(held, other);
    occurrences->place(own, placement(0, {0.0, 0.0, 5.0}, 1.0));
    const double origin[3] = {0.0, 0.0, 0.0};
    double out[3];
    transform_point_by_placement(origin, proxy, out);
    expect_near3(out, {1.0, 0.0, 0.0}, "no holder: the instance");
    transform_point_by_placement(origin, held, out);
    expect_near3(out, {0.0, 9.0, 0.0}, "an instance holds it");
    transform_point_by_placement(origin, own, out);
    expect_near3(out, {0.0, 0.0, 5.0}, "a placement holder");

    EXPECT_EQ(proxy_placement_owner(proxy), instance);
    EXPECT_EQ(proxy_placement_owner(held), other);
    EXPECT_EQ(proxy_placement_owner(own), 0u);
    EXPECT_EQ(raised([&] { proxy_placement_owner(instance); }), GENERIC_ERROR_CODE);
}

TEST_F(Placements, NormalisedMatrixCarriesTheUnitFactorAndBoxesTheirCorners) {
    unit_kind_set(1);  // inches: 25.4 model lengths to the kernel's one
    occurrences->place(instance, placement(0, {2.0, 4.0, 6.0}, 2.0));
    placement_matrix m;
    placement_matrix_of(proxy, &m);
    const double want[PLACEMENT_DOUBLES] = {1.0, 0.0, 0.0, 25.4, 0.0, 1.0, 0.0, 50.8,
                                            0.0, 0.0, 1.0, 76.2, 0.0, 0.0, 0.0, 1.0};
    for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k)
        EXPECT_NEAR(m.element[k], want[k], NEAR) << k;

    // A quarter turn about z: (0,0,0)-(2,1,1) becomes (-1,0,0)-(0,2,1).
    double box[6] = {0.0, 0.0, 0.0, 2.0, 1.0, 1.0};
    box_transform(box, placement(1, {0.0, 0.0, 0.0}, 1.0));
    const double turned[6] = {-1.0, 0.0, 0.0, 0.0, 2.0, 1.0};
    for (std::int32_t k = 0; k < 6; ++k) EXPECT_NEAR(box[k], turned[k], NEAR) << k;
    // The box forms: as stored (divided by s), unscaled (t / s only), and with the unit factor.
    struct Case {
        void (*form)(std::uint32_t, double*);
        double low_x;
    };
    const Case cases[] = {{box_transform_by_placement, 1.0},
                          {box_transform_by_placement_unscaled, 1.0},
                          {box_transform_by_placement_unscaled_c, 1.0},
                          {box_transform_by_placement_matrix, 25.4}};
    for (const Case& k : cases) {
        double placed[6] = {0.0, 0.0, 0.0, 2.0, 2.0, 2.0};
        k.form(proxy, placed);
        EXPECT_NEAR(placed[0], k.low_x, NEAR);
    }
    double unscaled[6] = {0.0, 0.0, 0.0, 2.0, 2.0, 2.0};
    box_transform_by_placement_unscaled(proxy, unscaled);
    EXPECT_NEAR(unscaled[3], 3.0, NEAR);  // the corner is not divided, the translation is
    double stored[6] = {0.0, 0.0, 0.0, 2.0, 2.0, 2.0};
    box_transform_by_placement(proxy, stored);
    EXPECT_NEAR(stored[3], 2.0, NEAR);  // (2 + 2) / 2
}

TEST_F(Placements, InstanceTransformKeepsItsElementOrder) {
    placement_matrix m;
    for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k) m.element[k] = 1.0 + k;
    double transform[INSTANCE_TRANSFORM_DOUBLES];
    placement_to_instance_transform(m, transform);
    // Counted from 1: placement elements 1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12, 16.
    const double order[INSTANCE_TRANSFORM_DOUBLES] = {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12, 16};
    for (std::int32_t k = 0; k < INSTANCE_TRANSFORM_DOUBLES; ++k)
        EXPECT_EQ(transform[k], order[k]) << k;
    placement_matrix back;
    instance_transform_to_placement(transform, &back);
    for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k)
        EXPECT_EQ(back.element[k], k >= 12 && k <= 14 ? 0.0 : m.element[k]) << k;
    // The rotation goes column by column: a point moved by the placement moves the same way
    // through the transform read back as a placement.
    const placement_matrix turn = placement(1, {1.0, 2.0, 3.0}, 1.0);
    placement_to_instance_transform(turn, transform);
    EXPECT_EQ(transform[1], 1.0);  // R(2,1): x goes to y
    instance_transform_to_placement(transform, &back);
    const double p[3] = {1.0, 0.0, 0.0};
    double a[3], b[3];
    apply_placement(p, a, turn);
    apply_placement(p, b, back);
    expect_near3(a, {b[0], b[1], b[2]}, "round trip");
}

TEST_F(Placements, ConjugationByTheCurrentOccurrence) {
    const placement_matrix shift = placement(0, {1.0, 0.0, 0.0}, 1.0);
    placement_matrix same = shift;
    placement_conjugate_by_current_occurrence(same, &same);  // no current occurrence
    for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k)
        EXPECT_EQ(same.element[k], shift.element[k]);

    occurrences->place(instance, placement(1, {5.0, 0.0, 0.0}, 1.0));
    set_current_third_raw(instance);
    placement_matrix out;
    placement_conjugate_by_current_occurrence(shift, &out);
    // inverse(P) shift P moves by R-transposed (1, 0, 0) = (0, -1, 0).
    const double origin[3] = {0.0, 0.0, 0.0};
    double moved[3];
    apply_placement(origin, moved, out);
    expect_near3(moved, {0.0, -1.0, 0.0}, "conjugated shift");
    double transform[INSTANCE_TRANSFORM_DOUBLES], conjugated[INSTANCE_TRANSFORM_DOUBLES];
    placement_to_instance_transform(shift, transform);
    instance_transform_into_current_occurrence(transform, conjugated);
    EXPECT_NEAR(conjugated[10], -1.0, NEAR);  // the translation's y
    double back[3];
    const double p[3] = {5.0, 1.0, 0.0};
    untransform_point_by_current_occurrence(p, back);
    expect_near3(back, {1.0, 0.0, 0.0}, "current occurrence");
}

TEST_F(Placements, ZeroDivisorIsRefused) {
    // A placement with s = 0 would place every point at infinity.
    occurrences->place(instance, placement(0, {1.0, 2.0, 3.0}, 0.0));
    const double p[3] = {1.0, 1.0, 1.0};
    double out[3];
    EXPECT_EQ(raised([&] { transform_point_by_placement(p, proxy, out); }), PLACEMENT_REFUSED);
    EXPECT_EQ(raised([&] { scale_length_by_placement(1.0, instance, out); }), PLACEMENT_REFUSED);
}

}  // namespace
