// Transforms: rigid motions with a uniform scale, made from matrices, rotations and
// translations, read back as 3x4 matrices, and applied in place to bodies, free geometry and
// other transforms.
#include <BRepBuilderAPI_Transform.hxx>
#include <Geom2d_Curve.hxx>
#include <gp_Ax1.hxx>

#include <cmath>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// Relative tolerance of the test that a matrix is a rotation times a scale.
constexpr double ORTHOGONAL_TOLERANCE = 1e-9;

// It has one success code to give, so the entry points can return its result directly. They call
// it only after their arguments have passed, which leaves *out untouched on a refusal.
std::int32_t transform_answer(const gp_Trsf& transform, std::int32_t* out) {
    *out = transform_register(transform);
    return KERNEL_OK;
}

// The transform of a row-major 4x4 matrix, false when its last row is not (0, 0, 0, w) with w
// nonzero or its 3x3 part is not a rotation (or reflection) times one scale.
bool transform_from_matrix(const double* m, gp_Trsf* out) {
    const double w = m[15];
    // Tested before the division below, which needs a nonzero w.
    if (w == 0.0 || m[12] != 0.0 || m[13] != 0.0 || m[14] != 0.0)
        return false;  // exact: set, not computed
    double a[3][4];
    // The translation column is divided along with the 3x3 part, so a matrix with every entry
    // doubled, w included, gives the same motion.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = m[4 * r + c] / w;
    // Columns must be orthogonal and of one length s.
    double gram[3][3];
    // The products of the columns with each other: squared lengths on the diagonal, dot products
    // elsewhere. Columns (0, 2, 0), (-2, 0, 0) and (0, 0, 2) give 4 on the diagonal and 0 off it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            gram[i][j] = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
    const double s2 = (gram[0][0] + gram[1][1] + gram[2][2]) / 3;
    // Written as a negation so that NaN fails too; a zero 3x3 part stops here with s2 = 0.
    if (!(s2 > 0) || !std::isfinite(s2)) return false;
    // The allowance grows with s2, so the verdict does not depend on the size of the scale. For
    // diag(1, 2, 1) the diagonal is 1, 4, 1 and s2 is 2, so the first entry is already off by 1
    // and the matrix is refused.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::abs(gram[i][j] - (i == j ? s2 : 0.0)) > ORTHOGONAL_TOLERANCE * s2)
                return false;
    // SetValues derives the scale from the determinant, so a reflection is held as a negative
    // scale.
    out->SetValues(a[0][0], a[0][1], a[0][2], a[0][3], a[1][0], a[1][1], a[1][2], a[1][3], a[2][0],
                   a[2][1], a[2][2], a[2][3]);
    return true;
}

}  // namespace

void kernel_entry_003(const std::int32_t* tag, const std::int32_t* transform, std::int32_t* error) {
    *error = kernel_call("kernel_entry_003", [&] {
        std::int32_t code = KERNEL_OK;
        // The transform is resolved before the tag is looked at, so when both are bad the
        // transform's error is the one reported.
        const gp_Trsf* motion = transform_of(*transform, &code);
        if (motion == nullptr) return code;
        // A copy, because the tag may name this same transform, which would then be changed while
        // it is also the factor.
        const gp_Trsf applied = *motion;
        switch (tag_kind(*tag)) {
            case kobj::none:
                return KERNEL_BAD_TAG;
            case kobj::body: {
                Body* body = body_of(*tag, &code);
                // Without the copy flag a rigid motion would only put a location on the shape and
                // go on sharing its geometry.
                const TopoDS_Shape moved =
                    BRepBuilderAPI_Transform(body->shape, applied, /*copy=*/true).Shape();
                return body_reshape(*body, moved) ? KERNEL_OK : KERNEL_LIBRARY_FAILURE;
            }
            case kobj::curve: {
                Curve* curve = curve_of(*tag, &code);
                // Geometry with an owner is refused, since moving it alone would part it from the
                // body that uses it.
                if (curve->owner != 0) return KERNEL_OWNED;
                if (curve->kind == KERNEL_SPCURVE) return KERNEL_KIND_UNSUPPORTED;
                // Changes the geometry object in place, so the tag stays valid and whatever shares
                // the object sees the move.
                curve->curve->Transform(applied);
                return KERNEL_OK;
            }
            case kobj::surface: {
                Surface* surface = surface_of(*tag, &code);
                if (surface->owner != 0) return KERNEL_OWNED;
                surface->surface->Transform(applied);
                return KERNEL_OK;
            }
            case kobj::point: {
                Point* point = point_of(*tag, &code);
                if (point->owner != 0) return KERNEL_OWNED;
                point->position.Transform(applied);
                return KERNEL_OK;
            }
            case kobj::transform:
                // PreMultiply puts the applied motion on the left: the transform's own motion acts
                // first, then the applied one.
                transform_of(*tag, &code)->PreMultiply(applied);
                return KERNEL_OK;
            case kobj::list:
                return KERNEL_WRONG_KIND;
            default:
                return KERNEL_OWNED;  // an entity of a body moves with its body
        }
    });
}

void kernel_entry_049(const double* point, const double* axis, const double* angle,
                      std::int32_t* transform, std::int32_t* error) {
    *error = kernel_call("kernel_entry_049", [&] {
        // The length is tested on a gp_Vec because gp_Dir raises an exception for a zero vector.
        // The axis need not be of unit length.
        const gp_Vec direction(axis[0], axis[1], axis[2]);
        if (direction.Magnitude() <= gp::Resolution()) return KERNEL_BAD_ARGUMENT;
        gp_Trsf rotation;
        // The angle is in radians, counterclockwise when seen with the axis pointing at the
        // viewer.
        rotation.SetRotation(gp_Ax1(gp_Pnt(point[0], point[1], point[2]), gp_Dir(direction)),
                             *angle);
        return transform_answer(rotation, transform);
    });
}

void kernel_entry_050(const double* matrix, std::int32_t* transform, std::int32_t* error) {
    *error = kernel_call("kernel_entry_050", [&] {
        gp_Trsf made;
        if (!transform_from_matrix(matrix, &made)) return KERNEL_BAD_ARGUMENT;
        return transform_answer(made, transform);
    });
}

void kernel_entry_051(const double* direction, const double* distance, std::int32_t* transform,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_051", [&] {
        const gp_Vec along(direction[0], direction[1], direction[2]);
        if (along.Magnitude() <= gp::Resolution()) return KERNEL_BAD_ARGUMENT;
        gp_Trsf translation;
        // Only the sense of the direction counts: (0, 0, 5) with distance 3 moves by 3 along z,
        // and a negative distance moves the other way.
        translation.SetTranslation(along.Normalized() * *distance);
        return transform_answer(translation, transform);
    });
}

void kernel_entry_196(const std::int32_t* transform, double* frame, std::int32_t* error) {
    *error = kernel_call("kernel_entry_196", [&] {
        std::int32_t code = KERNEL_OK;
        const gp_Trsf* held = transform_of(*transform, &code);
        if (held == nullptr) return code;
        // Value counts from 1 and includes the scale in the 3x3 part. The caller provides 12
        // doubles, row by row; the y translation (r = 2, c = 4) lands in frame[7].
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) frame[4 * (r - 1) + (c - 1)] = held->Value(r, c);
        return KERNEL_OK;
    });
}
