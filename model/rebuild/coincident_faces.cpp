// The coincident face test: one face of each of two lists lying on the same surface, and whether
// the two face against each other. Analytic surfaces of one class are compared by their
// parameters; when no pair of them agrees, a point of a face of the first list is taken onto the
// surface of a face of the second and their normals compared.
#include "model/rebuild/coincident_faces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "access/accessors.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "services/kernel/kernel.h"

namespace {

using coincident_vec = std::array<double, 3>;

// The dot product that says two unit directions run the same way, and the factor the cone's
// half-angles may differ by beyond the tolerance.
constexpr double COINCIDENT_UNIT_DOT = 1.0;
constexpr double COINCIDENT_ANGLE_FACTOR = 10.0;
// The fallback takes the middle of the parameter ranges both faces share.
constexpr double COINCIDENT_MIDPOINT = 0.5;
constexpr std::int32_t COINCIDENT_POINT_OFF_SURFACE = 915;

// A face's surface with its kind (4001 to 4008, as the kernel's frame query gives it; the
// kernel's class of every surface is the one surface class) and frame.
struct surface_record {
    kernel_tag surface = 0;
    std::int32_t surface_sense = 0;
    std::uint8_t face_sense = 0;
    std::int32_t surface_class = 0;
    coincident_vec point{};
    coincident_vec direction{};
    double first = 0.0;
    double second = 0.0;
};

surface_record coincident_record_of(kernel_tag face) {
    surface_record record;
    if (kernel_entity_sense(face, &record.surface, &record.face_sense) != 0) return record;
    (void)kernel_wrapper_199(record.surface, &record.surface_class, record.point.data(),
                             record.direction.data(), &record.first, &record.second,
                             &record.surface_sense);
    return record;
}

double coincident_dot(const coincident_vec& a, const coincident_vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
coincident_vec coincident_cross(const coincident_vec& a, const coincident_vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
coincident_vec coincident_minus(const coincident_vec& a, const coincident_vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
bool coincident_small(const coincident_vec& v, double t) {
    return std::fabs(v[0]) < t && std::fabs(v[1]) < t && std::fabs(v[2]) < t;
}

std::uint8_t sense_parity_of(const surface_record& a, const surface_record& b) {
    return static_cast<std::uint8_t>((a.face_sense == 0) ^ (a.surface_sense == 0) ^
                                     (b.face_sense == 0) ^ (b.surface_sense == 0));
}

// The class test of two records of one class: found, and whether they face against each other.
bool coincident_class_test(const surface_record& a, const surface_record& b, double t,
                           std::int32_t* reverse) {
    const bool parallel = coincident_small(coincident_cross(a.direction, b.direction), t);
    const coincident_vec apart = coincident_minus(a.point, b.point);
    const bool on_axis = coincident_small(coincident_cross(a.direction, apart), t);
    const std::int32_t parity = sense_parity_of(a, b);
    switch (a.surface_class) {
        case KERNEL_PLANE: {
            if (!parallel || std::fabs(coincident_dot(a.direction, apart)) >= t) return false;
            const bool opposite = std::fabs(coincident_dot(a.direction, b.direction) + 1.0) < t;
            *reverse = (opposite ? 1 : 0) != parity ? 1 : 0;
            return true;
        }
        case KERNEL_CYLINDER:
            if (std::fabs(a.first - b.first) >= t || !parallel || !on_axis) return false;
            break;
        case KERNEL_CONE: {
            if (std::fabs(a.second - b.second) >= COINCIDENT_ANGLE_FACTOR * t ||
                std::fabs(coincident_dot(a.direction, b.direction) - COINCIDENT_UNIT_DOT) >= t ||
                !on_axis)
                return false;
            const auto apex = [](const surface_record& r) {
                const double along = r.first / std::tan(r.second);
                return coincident_vec{r.point[0] + along * r.direction[0],
                                      r.point[1] + along * r.direction[1],
                                      r.point[2] + along * r.direction[2]};
            };
            if (!coincident_small(coincident_minus(apex(a), apex(b)), t)) return false;
            break;
        }
        case KERNEL_SPHERE:
            if (std::fabs(a.first - b.first) >= t || !coincident_small(apart, t)) return false;
            break;
        case KERNEL_TORUS:
            if (std::fabs(a.first - b.first) >= t || std::fabs(a.second - b.second) >= t ||
                !coincident_small(apart, t) || !parallel)
                return false;
            break;
        default:
            return false;
    }
    *reverse = parity;
    return true;
}

bool coincident_boxes_overlap(const double (&a)[6], const double (&b)[6], double t) {
    for (std::int32_t axis = 0; axis < 3; ++axis)
        if (!(a[axis] - t < b[axis + 3] && a[axis + 3] + t > b[axis])) return false;
    return true;
}

coincident_vec coincident_signed(const coincident_vec& v, std::uint8_t sense) {
    return sense == 0 ? coincident_vec{-v[0], -v[1], -v[2]} : v;
}

// The point test: a point in the middle of the parameters a face of the first list shares with
// one of the second (or with its surface's whole ranges when their boxes lie apart) taken onto
// the second face's surface; the two normals in the faces' senses when it lies on it.
bool coincident_fallback(std::int32_t count1, const kernel_tag* faces1, std::int32_t count2,
                         const kernel_tag* faces2, double t, coincident_vec* normal1,
                         coincident_vec* normal2) {
    for (std::int32_t i = 0; i < count1; ++i) {
        kernel_tag face1 = faces1[i];
        double box1[6] = {};
        double u1[2] = {}, v1[2] = {};
        (void)kernel_entity_box_checked(face1, box1);
        (void)kernel_parameter_box_checked(face1, u1, v1);
        const surface_record record1 = coincident_record_of(face1);
        kernel_tag surface1 = record1.surface;
        const std::uint8_t sense1 = record1.face_sense;
        const std::int32_t class1 = record1.surface_class;
        if (surface1 == 0) continue;
        for (std::int32_t j = 0; j < count2; ++j) {
            kernel_tag face2 = faces2[j];
            const surface_record record2 = coincident_record_of(face2);
            const kernel_tag surface2 = record2.surface;
            const std::uint8_t sense2 = record2.face_sense;
            const std::int32_t class2 = record2.surface_class;
            if (surface2 == 0) continue;
            if (class1 != class2 && class1 != KERNEL_OFFSET_SURFACE &&
                class2 != KERNEL_OFFSET_SURFACE)
                continue;
            double box2[6] = {};
            (void)kernel_entity_box_checked(face2, box2);
            double u2[2] = {}, v2[2] = {};
            if (coincident_boxes_overlap(box1, box2, t)) {
                (void)kernel_parameter_box_checked(face2, u2, v2);
            } else {
                std::int32_t u_ends[2] = {}, v_ends[2] = {};
                std::int32_t u_list = 0, u_count = 0, v_list = 0, v_count = 0;
                (void)kernel_wrapper_116(surface1, u2, v2, u_ends, v_ends, &u_list, &u_count,
                                         &v_list, &v_count);
                std::int32_t error = 0;
                if (u_list != 0) kernel_delete_a(&u_list, &error);
                if (v_list != 0) kernel_delete_a(&v_list, &error);
            }
            const double u =
                COINCIDENT_MIDPOINT * (std::max(u1[0], u2[0]) + std::min(u1[1], u2[1]));
            const double v =
                COINCIDENT_MIDPOINT * (std::max(v1[0], v2[0]) + std::min(v1[1], v2[1]));
            double point[3] = {}, normal[3] = {};
            const std::int32_t order = 0, with_normal = 1;
            std::int32_t error = 0;
            kernel_entry_114(&surface1, &u, &v, &order, &order, &with_normal, point, normal,
                             &error);
            if (error != 0) continue;
            double other_normal[3] = {}, foot[3] = {}, uv[2] = {}, distance = 0.0;
            std::int32_t defined = 0;
            (void)kernel_ignore_errors(COINCIDENT_POINT_OFF_SURFACE);
            if (kernel_wrapper_112(surface2, point, other_normal, foot, uv, &distance, &defined) !=
                0)
                continue;
            *normal1 = coincident_signed({normal[0], normal[1], normal[2]}, sense1);
            *normal2 =
                coincident_signed({other_normal[0], other_normal[1], other_normal[2]}, sense2);
            return true;
        }
    }
    return false;
}

}  // namespace

std::uint8_t sense_parity(kernel_tag face1, kernel_tag face2) {
    return sense_parity_of(coincident_record_of(face1), coincident_record_of(face2));
}

std::int32_t coincident_faces_find(std::int32_t count1, const kernel_tag* faces1,
                                   std::int32_t count2, const kernel_tag* faces2,
                                   std::int32_t* reverse) {
    *reverse = 0;
    if (count1 <= 0 || count2 <= 0) return 0;
    const double t = tolerance_length_get() * current_unit_factor();
    for (std::int32_t i = 0; i < count1; ++i) {
        const surface_record a = coincident_record_of(faces1[i]);
        for (std::int32_t j = 0; j < count2; ++j) {
            const surface_record b = coincident_record_of(faces2[j]);
            if (a.surface_class == b.surface_class && coincident_class_test(a, b, t, reverse))
                return 1;
        }
    }
    coincident_vec normal1{}, normal2{};
    if (!coincident_fallback(count1, faces1, count2, faces2, t, &normal1, &normal2)) return 0;
    *reverse = std::fabs(coincident_dot(normal1, normal2) + COINCIDENT_UNIT_DOT) < t ? 1 : 0;
    return 1;
}
