// The face readers of the model-data services, answered by the kernel from the face a compound
// entity stands for. The B-spline form of a face is the kernel's (services/model_data/
// model_surfaces.cpp); everything else is read here.
#include "services/model_data/face_readers.h"

#include <algorithm>

#include "access/access.h"
#include "archive/entries.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_surfaces.h"

namespace {

// The face and its surface; false when the entity stands for no face with a surface.
struct FaceSurface {
    std::int32_t face = 0;
    std::int32_t surface = 0;
    std::int32_t sense = 0;  // 1 with the surface, 0 against it
};

bool face_surface_of(const entity_tag* entity, FaceSurface* out) {
    std::int32_t tag = 0;
    entity_first_data_word_v(entity, &tag);
    std::int32_t kernel_class = 0;
    if (tag == 0 || kernel_entity_class(tag, &kernel_class) != 0 || kernel_class != KERNEL_FACE)
        return false;
    std::int32_t error = 0;
    kernel_geometry_of(&tag, &out->surface, &out->sense, &error);
    if (error != 0 || out->surface == 0) return false;
    out->face = tag;
    return true;
}

std::int32_t surface_kind(std::int32_t surface) {
    std::int32_t kind = 0, orientation = 0, error = 0;
    double origin[3], axis[3], first = 0.0, second = 0.0;
    kernel_geometry_frame_get(&surface, &kind, origin, axis, &first, &second, &orientation, &error);
    return error != 0 ? 0 : kind;
}

std::int32_t box_of(std::int32_t face, double box[4]) {
    double first[2] = {}, second[2] = {};
    std::int32_t error = 0;
    kernel_parameter_box(&face, first, second, &error);
    if (error != 0) return error;
    box[0] = first[0];
    box[1] = first[1];
    box[2] = second[0];
    box[3] = second[1];
    return 0;
}

std::int32_t point_at(std::int32_t surface, double u, double v, double point[3]) {
    const std::int32_t no_derivatives = 0, position_only = 0;
    std::int32_t error = 0;
    kernel_surface_evaluate(&surface, &u, &v, &no_derivatives, &no_derivatives, &position_only,
                            point, nullptr, &error);
    return error;
}

// The position of the face among its body's faces, from 1 (0 when the body does not list it).
std::int32_t face_number(std::int32_t face) {
    std::int32_t body = 0, count = 0;
    std::int32_t* faces = nullptr;
    if (kernel_entity_ref_b(face, &body) != 0 || body == 0 ||
        kernel_entity_items_b(body, &count, &faces) != 0)
        return 0;
    std::int32_t number = 0;
    for (std::int32_t k = 0; k < count && faces != nullptr && number == 0; ++k)
        if (faces[k] == face) number = k + 1;
    if (faces != nullptr) mem_free(faces);
    return number;
}

}  // namespace

std::int32_t face_kernel_tag(const entity_tag* face) {
    FaceSurface f;
    return face_surface_of(face, &f) ? f.face : 0;
}

std::int32_t face_family_class(const entity_tag* face) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return 0;
    return surface_kind(f.surface) == KERNEL_PLANE ? FACE_FAMILY_PLANE : FACE_FAMILY_BSPLINE;
}

std::int32_t face_value_get(const entity_tag* face, std::int32_t* value, std::int32_t* substitute,
                            std::int32_t*, double*) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    *value = face_number(f.face);
    *substitute = 0;
    return 0;
}

std::int32_t face_second_value_get(const entity_tag* face, std::int32_t* value) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    std::int32_t count = 0;
    std::int32_t* loops = nullptr;
    const std::int32_t error = kernel_entity_pair_get(f.face, &count, &loops);
    if (loops != nullptr) mem_free(loops);
    if (error != 0) return error;
    *value = count;
    return 0;
}

std::int32_t face_sense_get(const entity_tag* face, std::int32_t* sense) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    *sense = f.sense != 0 ? 1 : 0;
    return 0;
}

std::int32_t face_surface_check(const entity_tag* face, double tolerance, std::int32_t general,
                                std::int32_t, std::int32_t) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    if (general == 0 && surface_kind(f.surface) == KERNEL_PLANE) return 0;
    face_bspline form;
    return face_bspline_get(f.face, tolerance, &form);
}

std::int32_t face_periods_get(const entity_tag* face, double period[2], std::int16_t flag[2]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t u_ends[2] = {}, v_ends[2] = {}, u_list = 0, u_count = 0, v_list = 0, v_count = 0,
                 error = 0;
    kernel_entry_116(&f.surface, u_range, v_range, u_ends, v_ends, &u_list, &u_count, &v_list,
                     &v_count, &error);
    for (std::int32_t list : {u_list, v_list}) {
        std::int32_t ignored = 0;
        if (list != 0) kernel_delete_a(&list, &ignored);
    }
    if (error != 0) return error;
    const bool u_periodic = u_ends[0] == KERNEL_PERIODIC, v_periodic = v_ends[0] == KERNEL_PERIODIC;
    flag[0] = u_periodic ? 1 : 0;
    flag[1] = v_periodic ? 1 : 0;
    period[0] = u_periodic ? u_range[1] - u_range[0] : 0.0;
    period[1] = v_periodic ? v_range[1] - v_range[0] : 0.0;
    return 0;
}

std::int32_t face_box_get(const entity_tag* face, double box[4]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    return box_of(f.face, box);
}

std::int32_t face_corners_get(const entity_tag* face, double corners[12]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    double box[4];
    std::int32_t error = box_of(f.face, box);
    double points[12];
    for (int k = 0; k < 4 && error == 0; ++k)
        error = point_at(f.surface, box[k % 2], box[2 + k / 2], points + 3 * k);
    if (error != 0) return error;
    std::copy_n(points, 12, corners);
    return 0;
}

std::int32_t face_point_get(const entity_tag* face, double u, double v, double point[3]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    return point_at(f.surface, u, v, point);
}

std::int32_t face_base_get(const entity_tag* face, double point[3], double* scale) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    std::int32_t kind = 0, orientation = 0, error = 0;
    double origin[3], axis[3], first = 0.0, second = 0.0;
    kernel_geometry_frame_get(&f.surface, &kind, origin, axis, &first, &second, &orientation,
                              &error);
    if (error != 0) return error;
    if (kind != KERNEL_PLANE) {
        double box[4];
        error = box_of(f.face, box);
        if (error == 0) error = point_at(f.surface, box[0], box[2], origin);
        if (error != 0) return error;
    }
    double stored = 1.0, kernel = 1.0;
    (void)unit_factors_get(&stored, &kernel);
    std::copy_n(origin, 3, point);
    *scale = kernel;
    return 0;
}

std::int32_t face_sub_entity_count(const entity_tag* face, std::int32_t* count) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    *count = 0;
    return 0;
}

std::int32_t face_sub_entity_get(const entity_tag*, std::int32_t, entity_tag*) {
    return MODEL_SURFACE_NONE;
}

std::int32_t face_family_record_get(const entity_tag*, std::int32_t, face_family_record*) {
    return MODEL_SURFACE_NONE;
}

std::int32_t face_bspline_sizes_get(const entity_tag* face, double tolerance, std::int32_t* nu,
                                    std::int32_t* nv, std::int32_t* ku, std::int32_t* kv) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    face_bspline form;
    const std::int32_t error = face_bspline_get(f.face, tolerance, &form);
    if (error != 0) return error;
    *nu = form.u_count;
    *nv = form.v_count;
    *ku = form.u_order;
    *kv = form.v_order;
    return 0;
}

std::int32_t face_bspline_data_get(const entity_tag* face, double tolerance, std::int32_t nu,
                                   std::int32_t nv, std::int32_t ku, std::int32_t kv,
                                   std::int32_t* u_form, std::int32_t* v_form, double* u_knots,
                                   double* v_knots, double* poles) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    face_bspline form;
    const std::int32_t error = face_bspline_get(f.face, tolerance, &form);
    if (error != 0) return error;
    if (form.u_count != nu || form.v_count != nv || form.u_order != ku || form.v_order != kv)
        return MODEL_SURFACE_NONE;
    *u_form = form.u_form;
    *v_form = form.v_form;
    std::copy(form.u_knots.begin(), form.u_knots.end(), u_knots);
    std::copy(form.v_knots.begin(), form.v_knots.end(), v_knots);
    std::copy(form.poles.begin(), form.poles.end(), poles);
    return 0;
}
