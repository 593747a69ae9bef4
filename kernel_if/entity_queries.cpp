// Entity queries over the kernel: the kernel tag behind an entity handle (an occurrence through
// its target), the kind and class codes of its curve or surface, the geometry of edges and faces,
// boxes, the related entities the kernel knows (item lists, neighbours, boundary items), and the
// session mode word and flag byte. Answers are in the system's terms: kernel tags become entity
// handles in the context of the queried entity, kernel lengths become model lengths (the entity's
// unit factor), and for an occurrence points and directions are carried through its placement.
//
// Kernel calls go through the checked wrappers, so a kernel failure unwinds to the caller's
// guard; kernel lists made here are deleted in a cleanup section on that path too.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "archive/archive.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "services/objstore/objstore_container.h"

namespace {
constexpr std::int32_t PROPERTY_CLASS_RECORD = 6;          // the third word is the geometry's class
constexpr std::int32_t KIND_BOUND_MEMBERS = KERNEL_EDGE;   // the entities of a boundary item
constexpr std::int32_t KIND_BOUNDS_HOLDING = KERNEL_LOOP;  // the boundary items holding an entity
constexpr std::int32_t SURFACE_KEEPS_AXIS = KERNEL_SPHERE;  // its second vector is not rotated
// A vector from a circle's centre to its point at parameter 0 that is no longer than this stays
// undivided, so a circle of almost no radius causes no division by nearly zero.
constexpr double NORMALISE_TOLERANCE = 1.0e-10;
constexpr double BOX_CENTRE_FACTOR = 0.5;
// The highest mode accepted, itself included: set_session_mode takes 0 to 5.
constexpr std::int32_t SESSION_MODE_LAST = 5;

// One state for the whole process, shared by all callers of the session functions below. Constant
// initialisation gives it mode 0 and flag 0 before any dynamic initialiser runs.
struct SessionState {
    std::int32_t mode = 0;
    std::uint8_t flag = 0;
};
constinit SessionState session_state;

using UnitFactors = kernel_unit_factors_of;

// Both 0 and -1 stand for an entity with nothing in the kernel behind it, so test with this rather
// than against 0 alone.
bool no_kernel_tag(std::int32_t tag) {
    return tag == 0 || tag == -1;
}

// A point from the kernel in the model: placed for an occurrence, then scaled.
void point_to_model(std::uint32_t entity, const UnitFactors& f, double* point) {
    // The placement has to come first: the point is still in kernel lengths here, which is why the
    // call is given the inverse factor. Scaling before it would hand it a point already in model
    // lengths.
    if (is_proxy_handle(entity) != 0) transform_point_scaled(point, entity, f.inverse, point);
    for (std::int32_t k = 0; k < 3; ++k) point[k] *= f.factor;
}
// A direction from the kernel: rotated for an occurrence, never scaled.
void direction_to_model(std::uint32_t entity, double* direction) {
    if (is_proxy_handle(entity) != 0) transform_vector_by_placement(direction, entity, direction);
}

// The third word of property 6 of a kernel geometry: its class code.
std::int32_t geometry_class(std::int32_t geometry) {
    // The record needs room for all three words although just the last is used; the zero fill
    // makes the answer 0 if the property leaves that word unwritten.
    std::int32_t record[3] = {}, count = 0;
    kernel_entity_property_checked(geometry, PROPERTY_CLASS_RECORD, record, &count);
    return record[2];
}

// The entity's class-70 subtype, an occurrence tested through its target; -1 for other classes.
std::int32_t kernel_entity_subtype(std::uint32_t entity) {
    // Reading the subtype is limited to class 70, so callers can compare the answer with one
    // COMPOUND_ constant and need no class test of their own.
    const entity_tag tag = entity;
    if (entity_class_code(&tag) != CLASS_COMPOUND.value) return -1;
    return entity_subtype_code(&tag);
}

// An array of the pooled heap, freed when it goes.
template <typename T>
class HeapArray {
public:
    HeapArray() = default;
    // Two copies would free the same array twice, so copying is ruled out.
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    // Freeing here rather than at the end of each function also covers the early returns of the
    // callers.
    ~HeapArray() {
        if (items != nullptr) mem_free(items);
    }
    // Public so that a query can write its array and count straight in through their addresses;
    // whatever is stored here is then freed by this object. Null means nothing to free.
    T* items = nullptr;
    std::int32_t count = 0;
};
}  // namespace

// ---- Kernel tag and codes ---------------------------------------------------------------------

std::int32_t entity_kernel_tag(std::uint32_t entity) {
    // For an occurrence this can write as well as read: a container with the mask set is flagged
    // before the target is looked at, so it is flagged even when the answer turns out to be 0.
    if (is_proxy_handle(entity) != 0) {
        const std::uint32_t container = handle_container(entity);
        if (entity_flags_has_mask(container) != 0) entity_mark_flag_80000(container);
        const std::uint32_t target = proxy_target(entity);
        const persistent_object* object = target != 0 ? handle_to_object(target) : nullptr;
        // A target that is missing, has no object or is a stub gives 0, which no_kernel_tag
        // recognises, instead of a word read from an object that is not there.
        if (object == nullptr || object_is_stub(object) != 0) return 0;
    }
    // The word is asked for with the handle as given, also for an occurrence; the target above
    // served just for the check.
    const entity_tag tag = entity;
    std::int32_t word = 0;
    entity_first_data_word_v(&tag, &word);
    return word;
}

std::int32_t get_entity_kind_code(std::uint32_t entity) {
    // An edge that carries no curve (a sphere's pole, a cone's apex) has no kind: the query would
    // raise for it, and such an edge is a sound part of its body.
    kernel_tag carried = 0;
    // All three conditions matter. If the curve lookup itself fails, the shortcut is not taken and
    // the checked query below runs and reports the failure; 0 is answered here just for a lookup
    // that succeeded and found no curve.
    if (kernel_entity_subtype(entity) == COMPOUND_KIND_MEMBER &&
        kernel_entity_curve_get(entity_kernel_tag(entity), &carried) == 0 && carried == 0)
        return 0;
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    // The query fills the ends, interval and sense as well, so it needs room for them although the
    // kind alone is used.
    kernel_curve_query_checked(entity_kernel_tag(entity), 0, &curve, &kind, start, &t0, end, &t1,
                               &sense);
    return kind;
}
std::int32_t get_entity_kind_code_p(const std::uint32_t* entity) {
    return get_entity_kind_code(*entity);
}

// Answers -1 for an entity that is not a COMPOUND_KIND_MEMBER, 0 for one whose query gives no
// curve, and otherwise the class code from the curve's property record. That is a different number
// from the kind of get_entity_kind_code, which the query itself supplies.
std::int32_t get_entity_curve_class(std::uint32_t entity) {
    if (kernel_entity_subtype(entity) != COMPOUND_KIND_MEMBER) return -1;
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    kernel_curve_query_checked(entity_kernel_tag(entity), 0, &curve, &kind, start, &t0, end, &t1,
                               &sense);
    return curve == 0 ? 0 : geometry_class(curve);
}
std::int32_t get_entity_curve_class_p(const std::uint32_t* entity) {
    return get_entity_curve_class(*entity);
}

// The counterpart of get_entity_curve_class for surfaces, with the same convention: -1 for the
// wrong subtype, 0 for no surface, else the surface's class code. Callers must tell -1 and 0 apart
// from real codes.
std::int32_t get_entity_class_code(std::uint32_t entity) {
    if (kernel_entity_subtype(entity) != COMPOUND_CLASS_MEMBER) return -1;
    std::int32_t surface = 0;
    kernel_entity_value_of_kind_checked(entity_kernel_tag(entity), KERNEL_SURFACE, &surface);
    return surface == 0 ? 0 : geometry_class(surface);
}
std::int32_t get_entity_class_code_p(const std::uint32_t* entity) {
    return get_entity_class_code(*entity);
}

// Looks through one offset surface to the surface it is based on; other classes, and the -1 and 0
// of get_entity_class_code, pass through unchanged. The step is not repeated, so the answer is
// whatever class the query reports for that first base.
std::int32_t get_entity_base_class_code(std::uint32_t entity) {
    const std::int32_t class_code = get_entity_class_code(entity);
    if (class_code != KERNEL_OFFSET_SURFACE) return class_code;
    std::int32_t geometry = 0, base = 0, sense = 0;
    double offset = 0.0;
    geometry = kernel_geometry_of(entity_kernel_tag(entity));
    kernel_wrapper_182(geometry, &base, &offset, &sense);
    std::int32_t base_class = 0, orientation = 0;
    double origin[3], axis[3], first = 0.0, second = 0.0;
    // The class is the one result kept here; the remaining arguments are there because the query
    // fills them all.
    kernel_wrapper_199(base, &base_class, origin, axis, &first, &second, &orientation);
    return base_class;
}
std::int32_t get_entity_base_class_code_p(const std::uint32_t* entity) {
    return get_entity_base_class_code(*entity);
}

std::int32_t get_entity_body_type(std::uint32_t entity) {
    std::int32_t type = 0;
    kernel_body_type_checked(entity_kernel_tag(entity), &type);
    return type;
}
std::int32_t get_entity_body_type_p(const std::uint32_t* entity, std::int32_t* type_out) {
    *type_out = get_entity_body_type(*entity);
    return *type_out;
}

// The return value and the flag together tell three cases apart: 1 with flag 1 for codes 5305 and
// 5308, 0 with flag 0 for 5301, 5302 and 5306, and 1 with flag 0 for any other code. Neither of
// them is enough alone.
std::uint8_t get_entity_edge_code_flag(std::uint32_t entity, std::uint8_t* flag_out) {
    std::int32_t code = 0;
    kernel_wrapper_101(entity_kernel_tag(entity), &code);
    switch (code) {
        case 5305:
        case 5308:
            *flag_out = 1;
            return 1;
        case 5301:
        case 5302:
        case 5306:
            *flag_out = 0;
            return 0;
        default:
            *flag_out = 0;
            // A code outside the two groups shares its return value with the first group and its
            // flag with the second, so a caller has to read both to notice it.
            return 1;
    }
}
// Widens the flag byte to a full word; the call goes through a local byte because writing a byte
// through the caller's word pointer would leave its other bytes as they were.
std::int32_t get_entity_edge_code_flag_p(const std::uint32_t* entity, std::int32_t* flag_out) {
    std::uint8_t flag = 0;
    const std::uint8_t answer = get_entity_edge_code_flag(*entity, &flag);
    *flag_out = flag;
    return answer;
}

// The same answers as get_entity_edge_code_flag_p, including the pair 1 and flag 0 for a code of
// neither group.
std::int32_t entity_closed_test(const std::uint32_t* entity, std::int32_t* flag) {
    return get_entity_edge_code_flag_p(entity, flag);
}

std::int32_t entity_kernel_test(std::uint32_t entity, std::int32_t* result_out,
                                std::int32_t* word_a, std::int32_t* word_b) {
    return kernel_wrapper_105(entity_kernel_tag(entity), result_out, word_a, word_b);
}
std::int32_t entity_kernel_test_p(const std::uint32_t* entity, std::int32_t* flag_out,
                                  std::int32_t* word_a, std::int32_t* word_b) {
    // The result starts at 0 and is reduced to 0 or 1, so a kernel result of 2 comes out as 1. The
    // return value is the error word, not the result of the test.
    std::int32_t result = 0;
    const std::int32_t error = entity_kernel_test(*entity, &result, word_a, word_b);
    *flag_out = result != 0 ? 1 : 0;
    return error;
}

std::uint8_t entity_sense_agrees(std::uint32_t entity) {
    std::int32_t surface = 0;
    std::uint8_t orientation = 0;
    // A face the kernel cannot tell the sense of does not agree.
    if (kernel_entity_sense(entity_kernel_tag(entity), &surface, &orientation) != 0) return 0;
    // The second sense, the surface's own, comes from the surface query's last word.
    std::int32_t class_code = 0, own = 0;
    double origin[3], axis[3], first = 0.0, second = 0.0;
    kernel_wrapper_199(surface, &class_code, origin, axis, &first, &second, &own);
    // Agreement means both senses are 1, or the face's is something other than 1 and the surface's
    // is 0. So 1 with 1 and 0 with 0 agree, 1 with 0 and 0 with 1 do not, and a surface sense
    // other than 0 or 1 agrees with nothing.
    return (orientation == 1 && own == 1) || (orientation != 1 && own == 0) ? 1 : 0;
}
std::int32_t entity_sense_agrees_p(const std::uint32_t* entity) {
    return entity_sense_agrees(*entity);
}

// ---- Geometry of edges --------------------------------------------------------------------------

void get_entity_curve_data(std::uint32_t entity, std::int32_t* kind, double* first, double* second,
                           double* direction, double* first_length, double* second_length) {
    // What the outputs hold depends on the kind. For KERNEL_CURVE_OTHER and KERNEL_SPCURVE first
    // and second are the two ends, and direction and both lengths are not written. For the other
    // kinds first is a point of the curve's definition and second a direction. Callers must read
    // kind before the rest.
    std::int32_t curve = 0, sense = 0;
    double t0 = 0.0, t1 = 0.0;
    kernel_curve_query_checked(entity_kernel_tag(entity), 0, &curve, kind, first, &t0, second, &t1,
                               &sense);
    // Puts the ends in the order of the edge's own sense. This shows in the result just for the
    // kinds that answer ends, since the query below reuses both arrays for the others.
    if (sense != 1)
        for (std::int32_t k = 0; k < 3; ++k) std::swap(first[k], second[k]);
    const bool ends_only = *kind == KERNEL_CURVE_OTHER || *kind == KERNEL_SPCURVE;
    if (!ends_only)
        kernel_wrapper_193(curve, kind, first, second, direction, first_length, second_length);
    // From here on the results leave kernel units. Points are placed and scaled, directions are
    // rotated and not scaled, so second needs a different treatment for each group of kinds.
    const UnitFactors f = unit_factors_of(entity);
    point_to_model(entity, f, first);
    if (ends_only)
        point_to_model(entity, f, second);
    else
        direction_to_model(entity, second);
    // For a circle, direction becomes the unit vector from the centre to the point at parameter 0,
    // which fixes where its angles start.
    if (*kind == KERNEL_CIRCLE) {
        *first_length *= f.factor;
        double at_zero[3] = {};
        kernel_curve_evaluate_checked(curve, 0.0, 0, at_zero);
        // Placing and scaling the point like the centre makes their difference already rotated, so
        // no direction_to_model follows. With the centre at (1, 2, 3) and the point at (11, 2, 3)
        // the difference is (10, 0, 0), and dividing by its length 10 gives (1, 0, 0).
        point_to_model(entity, f, at_zero);
        for (std::int32_t k = 0; k < 3; ++k) direction[k] = at_zero[k] - first[k];
        const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                        direction[2] * direction[2]);
        if (length > NORMALISE_TOLERANCE)
            for (std::int32_t k = 0; k < 3; ++k) direction[k] /= length;
    } else if (*kind == KERNEL_ELLIPSE) {
        *first_length *= f.factor;
        *second_length *= f.factor;
        // The ellipse's direction comes from the kernel and so has to be rotated for an
        // occurrence, unlike the circle's, which was computed from placed points.
        direction_to_model(entity, direction);
    }
}

std::int32_t get_entity_geometry(const std::uint32_t* entity, std::int32_t* kind, double* first,
                                 double* second, double* direction, double* first_length,
                                 double* second_length) {
    get_entity_curve_data(*entity, kind, first, second, direction, first_length, second_length);
    // The 0 carries no information: a failure of the checked calls unwinds and does not come back
    // as a value.
    return 0;
}

// The point is a centre or other defining point for most kinds but the first end for the ends-only
// kinds; the kind that would tell them apart is dropped here.
void get_entity_geometry_part_a(std::uint32_t entity, double* first_out) {
    std::int32_t kind = 0;
    double second[3], direction[3], first_length = 0.0, second_length = 0.0;
    get_entity_curve_data(entity, &kind, first_out, second, direction, &first_length,
                          &second_length);
}
// For the ends-only kinds nothing writes length_out, so it keeps the value the caller put there.
void get_entity_geometry_part_b(std::uint32_t entity, double* length_out) {
    std::int32_t kind = 0;
    double first[3], second[3], direction[3], second_length = 0.0;
    get_entity_curve_data(entity, &kind, first, second, direction, length_out, &second_length);
}
void get_entity_geometry_part_a_p(const std::uint32_t* entity, double* first_out) {
    get_entity_geometry_part_a(*entity, first_out);
}
void get_entity_geometry_part_b_p(const std::uint32_t* entity, double* length_out) {
    get_entity_geometry_part_b(*entity, length_out);
}

// The ends come in the order the kernel gives them: the sense is read but not applied, whereas
// get_entity_curve_data swaps its ends when the sense is not 1.
void get_entity_end_points(std::uint32_t entity, double* start_out, double* end_out) {
    std::int32_t curve = 0, kind = 0, sense = 0;
    double t0 = 0.0, t1 = 0.0;
    kernel_curve_query_checked(entity_kernel_tag(entity), 0, &curve, &kind, start_out, &t0, end_out,
                               &t1, &sense);
    const UnitFactors f = unit_factors_of(entity);
    point_to_model(entity, f, start_out);
    point_to_model(entity, f, end_out);
}
void get_entity_end_points_p(const std::uint32_t* entity, double* start_out, double* end_out) {
    get_entity_end_points(*entity, start_out, end_out);
}
// The line joins the two ends in model coordinates whatever the edge's curve is, so for an arc it
// is the chord.
void entity_end_points_line_create(const std::uint32_t* entity, std::uint32_t* line_out) {
    double start[3], end[3];
    get_entity_end_points(*entity, start, end);
    line_entity_create(start, end, line_out);
}

// The parameters are handed on as the kernel gives them, without the unit factor, so they can be
// used directly on the kernel's curve. The return value is that of the query.
std::int32_t get_entity_parameter_interval(std::uint32_t entity, double* interval_out) {
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3];
    return kernel_curve_query_checked(entity_kernel_tag(entity), 1, &curve, &kind, start,
                                      &interval_out[0], end, &interval_out[1], &sense);
}
std::int32_t get_entity_parameter_interval_p(const std::uint32_t* entity, double* interval_out) {
    return get_entity_parameter_interval(*entity, interval_out);
}

// ---- Geometry of faces --------------------------------------------------------------------------

void surface_data_get(std::uint32_t entity, std::int32_t surface, kernel_surface_data* out) {
    // The surface is a kernel tag and the entity supplies the unit factor and placement. They are
    // separate so that an offset's base surface can be described in the terms of the face that
    // carries the offset.
    std::int32_t orientation = 0;
    kernel_wrapper_199(surface, &out->class_code, out->origin, out->axis, &out->first_length,
                       &out->second_length, &orientation);
    out->orientation = static_cast<std::uint8_t>(orientation);
    const UnitFactors f = unit_factors_of(entity);
    // The first length is scaled except for a plane, the second just for a torus. At a factor of
    // 25.4 a torus with 10 and 2 gives 254 and 50.8; for the other classes the second value passes
    // through as the kernel gave it.
    if (out->class_code != KERNEL_PLANE) out->first_length *= f.factor;
    if (out->class_code == KERNEL_TORUS) out->second_length *= f.factor;
    if (out->class_code != SURFACE_KEEPS_AXIS) direction_to_model(entity, out->axis);
    point_to_model(entity, f, out->origin);
}

void get_entity_surface_data(std::uint32_t entity, kernel_surface_data* out) {
    std::int32_t geometry = 0;
    geometry = kernel_geometry_of(entity_kernel_tag(entity));
    // Without a geometry, class code 0 is the one field written. Callers that go on to copy origin
    // and axis must pass a zeroed record, as those below do.
    if (geometry == 0) {
        out->class_code = 0;
        return;
    }
    surface_data_get(entity, geometry, out);
}

// The circle of a cylinder or cone face: its surface's axis point, first length and axis
// direction, in model units and placed like the surface, and the frame its axis gives.
void kernel_circle_data_get(std::uint32_t entity, std::int32_t class_code, double* frame_out,
                            double* point_out, double* radius_out, double* normal_out,
                            std::int32_t* flag_out) {
    *flag_out = 0;
    // For other classes just the flag is written, and it is 0; the frame, point, radius and normal
    // keep their old contents.
    if (class_code != KERNEL_CYLINDER && class_code != KERNEL_CONE) return;
    kernel_surface_data surface{};
    get_entity_surface_data(entity, &surface);
    // The class asked for must be the face's real one: asking for a cone on a cylinder face
    // answers flag 0.
    if (surface.class_code != class_code) return;
    std::copy_n(surface.origin, 3, point_out);
    std::copy_n(surface.axis, 3, normal_out);
    *radius_out = surface.first_length;
    // The frame is built from the normal after its placement, so it needs no rotation of its own.
    frame_from_normal(normal_out, frame_out);
    *flag_out = 1;
}

// Describes the surface an offset is based on, not the offset surface: the offset distance and
// sense are read and dropped. Without a base, class code 0 is set and base_out is left alone;
// otherwise base_out receives the base's kernel tag, not an entity handle.
void get_entity_base_surface_data(std::uint32_t entity, kernel_surface_data* out,
                                  std::int32_t* base_out) {
    std::int32_t geometry = 0, base = 0, sense = 0;
    double offset = 0.0;
    geometry = kernel_geometry_of(entity_kernel_tag(entity));
    kernel_wrapper_182(geometry, &base, &offset, &sense);
    if (base == 0) {
        out->class_code = 0;
        return;
    }
    surface_data_get(entity, base, out);
    *base_out = base;
}

std::int32_t entity_surface_class_flag_p(const std::uint32_t* entity, double* origin_out,
                                         double* axis_out, std::int32_t* flag_out) {
    kernel_surface_data data{};
    get_entity_surface_data(*entity, &data);
    std::copy(data.origin, data.origin + 3, origin_out);
    std::copy(data.axis, data.axis + 3, axis_out);
    // The flag is 0 for a cylinder, cone or torus and 1 for everything else, which includes class
    // 0, a face without geometry. In that case origin and axis are the zeros of the local record.
    const std::int32_t c = data.class_code;
    *flag_out = c == KERNEL_CYLINDER || c == KERNEL_CONE || c == KERNEL_TORUS ? 0 : 1;
    return c;
}

void get_entity_plane_p(const std::uint32_t* entity, double* origin_out, double* normal_out,
                        std::int32_t* is_plane_out) {
    kernel_surface_data data{};
    get_entity_surface_data(*entity, &data);
    std::copy(data.origin, data.origin + 3, origin_out);
    std::copy(data.axis, data.axis + 3, normal_out);
    *is_plane_out = data.class_code == KERNEL_PLANE ? 1 : 0;
    // The kernel gives the surface's normal; it is turned round when the face runs against it, so
    // (1, 0, 0) becomes (-1, 0, 0). Other surfaces still hand out their axis, unturned, and skip
    // the sense query.
    if (*is_plane_out != 0 && entity_sense_agrees(*entity) == 0)
        for (std::int32_t k = 0; k < 3; ++k) normal_out[k] = -normal_out[k];
}

// ---- Boxes --------------------------------------------------------------------------------------

static void kernel_box_scaled(std::uint32_t entity, double* box) {
    kernel_entity_box_checked(entity_kernel_tag(entity), box);
    const double factor = unit_factors_of(entity).factor;
    for (std::int32_t k = 0; k < 6; ++k) box[k] *= factor;
}

// The three box functions differ in how an occurrence's box is placed; for an entity that is no
// occurrence they give the same scaled box. Here and in type 2 the box is scaled first and placed
// in model lengths.
void get_entity_box_scaled(std::uint32_t entity, double* box) {
    kernel_box_scaled(entity, box);
    if (is_proxy_handle(entity) != 0) box_transform_by_placement_unscaled(entity, box);
}
void get_entity_box_type2(std::uint32_t entity, double* box) {
    kernel_box_scaled(entity, box);
    if (is_proxy_handle(entity) != 0) box_transform_by_placement_unscaled_c(entity, box);
}
// The order is the reverse of the other two: the box is placed while still in kernel lengths and
// scaled afterwards. Exchanging the steps would change where an occurrence's box ends up.
void get_entity_box_type3(std::uint32_t entity, double* box) {
    kernel_entity_box_checked(entity_kernel_tag(entity), box);
    if (is_proxy_handle(entity) != 0) box_transform_by_placement_matrix(entity, box);
    const double factor = unit_factors_of(entity).factor;
    for (std::int32_t k = 0; k < 6; ++k) box[k] *= factor;
}
// The valid types are 0, 2 and 3; 1 is not among them and is reported as an error like any other
// number, with the box left unwritten.
void get_entity_box_of_type(std::uint32_t entity, std::int32_t type, double* box) {
    switch (type) {
        case 0:
            get_entity_box_scaled(entity, box);
            return;
        case 2:
            get_entity_box_type2(entity, box);
            return;
        case 3:
            get_entity_box_type3(entity, box);
            return;
        default:
            report_error(__FILE__, __LINE__, "no entity box of type %d", static_cast<int>(type));
    }
}
void get_entity_box_scaled_p(const std::uint32_t* entity, double* box) {
    get_entity_box_scaled(*entity, box);
}
void get_entity_box_type2_p(const std::uint32_t* entity, double* box) {
    get_entity_box_type2(*entity, box);
}
void get_entity_box_type3_p(const std::uint32_t* entity, double* box) {
    get_entity_box_type3(*entity, box);
}
void get_entity_box_centre_p(const std::uint32_t* entity, double* point_out) {
    double box[6];
    get_entity_box_scaled(*entity, box);
    // Entries k and k + 3 are the opposite limits along one axis. A box from (0, 0, 0) to (2, 3,
    // 4) has its centre at (1, 1.5, 2).
    for (std::int32_t k = 0; k < 3; ++k) point_out[k] = (box[k] + box[k + 3]) * BOX_CENTRE_FACTOR;
}

// ---- Related entities ---------------------------------------------------------------------------

// The entity handles of the items the kernel relates to the entity, in its context.
void entity_kernel_items(std::uint32_t entity, kernel_items_fn items, std::int32_t* count_out,
                         std::int32_t** array_out) {
    *count_out = 0;
    const std::int32_t tag = entity_kernel_tag(entity);
    // This return leaves array_out untouched, so callers need their pointer null beforehand, as
    // HeapArray's is. The count is already 0.
    if (no_kernel_tag(tag)) return;
    // A null array_out asks for the number alone. The query still produces its array, which has to
    // be freed here as nobody else receives it.
    if (array_out == nullptr) {
        kernel_tag* ignored = nullptr;
        items(tag, count_out, &ignored);
        if (ignored != nullptr) mem_free(ignored);
        return;
    }
    *array_out = nullptr;
    kernel_tag* kernel_array = nullptr;
    items(tag, count_out, &kernel_array);
    std::uint32_t* handles = nullptr;
    // The entity is the context of the conversion, so the items of an occurrence come back as
    // handles belonging to that occurrence. The resulting array is the caller's to free with
    // mem_free.
    kernel_tags_request request = {static_cast<std::int32_t>(entity), kernel_array, *count_out,
                                   &handles};
    kernel_tags_to_entities(&request);  // frees the kernel array
    *array_out = reinterpret_cast<std::int32_t*>(handles);
}

void get_entity_items_list(std::uint32_t entity, std::int32_t* count_out,
                           std::int32_t** items_out) {
    entity_kernel_items(entity, kernel_entity_items_a, count_out, items_out);
}
void get_entity_items_list_b(std::uint32_t entity, std::int32_t* count_out,
                             std::int32_t** items_out) {
    entity_kernel_items(entity, kernel_entity_items_b, count_out, items_out);
}

// The handles of an items query appended to the caller's list.
static void items_into_list(std::uint32_t entity, kernel_items_fn items, std::int32_t list) {
    HeapArray<std::int32_t> handles;
    entity_kernel_items(entity, items, &handles.count, &handles.items);
    if (handles.count == 0) return;
    // The handles go through a temporary list that is then joined to the caller's. The holder
    // deletes it on every way out, also when one of the next calls unwinds.
    kernel_object_holder made;
    kernel_list_create_checked(KERNEL_LIST_INTS, &made.tag);
    kernel_list_ints_add_checked(made.tag, 1, handles.count, handles.items);
    kernel_wrapper_016(list, made.tag);
}

void put_entity_items_in_list(std::uint32_t entity, std::int32_t list) {
    // The suffixes do not match those of the items: this function takes the b-items, as
    // get_entity_items_list_b does, and put_entity_items_in_list_b takes the a-items, as
    // get_entity_items_list does.
    items_into_list(entity, kernel_entity_items_b, list);
}
void put_entity_items_in_list_b(std::uint32_t entity, std::int32_t list) {
    items_into_list(entity, kernel_entity_items_a, list);
}
void put_entity_items_in_list_c(std::uint32_t entity, std::int32_t list) {
    items_into_list(entity, kernel_entity_items_c, list);
}
void put_entity_items_in_list_d(std::uint32_t entity, std::int32_t list) {
    items_into_list(entity, kernel_entity_items_d, list);
}
void put_entity_items_in_list_p(const std::uint32_t* entity, const std::int32_t* list) {
    put_entity_items_in_list(*entity, *list);
}
void put_entity_items_in_list_b_p(const std::uint32_t* entity, const std::int32_t* list) {
    put_entity_items_in_list_b(*entity, *list);
}
void put_entity_items_in_list_c_p(const std::uint32_t* entity, const std::int32_t* list) {
    put_entity_items_in_list_c(*entity, *list);
}
void put_entity_items_in_list_d_p(const std::uint32_t* entity, const std::int32_t* list) {
    put_entity_items_in_list_d(*entity, *list);
}

// The entity across the item from the entity: the other of the item's d-items (at most two);
// 0 when there is none. strict: the item must have exactly two.
static std::uint32_t across(std::uint32_t entity, std::uint32_t item, bool strict) {
    // The items are converted in the context of the item's handle. That context stems from the
    // entity, which is what lets the comparison below work on handles for occurrences too.
    HeapArray<std::int32_t> sharing;
    entity_kernel_items(item, kernel_entity_items_d, &sharing.count, &sharing.items);
    const std::int32_t count = sharing.count;
    const std::uint32_t first = count > 0 ? static_cast<std::uint32_t>(sharing.items[0]) : 0;
    const std::uint32_t second = count > 1 ? static_cast<std::uint32_t>(sharing.items[1]) : 0;
    // An edge of an open sheet has one face, so a count below two is accepted unless strict; more
    // than two would leave no single entity across.
    if (count > 2 || (strict && count != 2))
        report_error(__FILE__, __LINE__, "%d entities share a kernel item",
                     static_cast<int>(count));
    // With A and B sharing the item, asking from A gives B and from B gives A. With A alone,
    // second is 0 and so is the answer.
    return first == entity ? second : first;
}

static void append_handle(std::int32_t list, std::uint32_t handle) {
    // Kernel integer lists hold signed words, so the handle's bits are stored as they are and
    // converted back on reading.
    const auto value = static_cast<std::int32_t>(handle);
    kernel_list_ints_add_checked(list, 0, 1, &value);
}

// Walks the c-items of the entity (only those in the selection list when one is given) and
// appends the neighbour across each.
static void neighbours_walk(std::uint32_t entity, std::int32_t selection, std::int32_t list) {
    HeapArray<std::int32_t> items;
    entity_kernel_items(entity, kernel_entity_items_c, &items.count, &items.items);
    for (std::int32_t k = 0; k < items.count; ++k) {
        // The selection holds entity handles in the same context as the entity, not kernel tags. A
        // position of 0 means not found, since list positions count from 1.
        if (selection != 0) {
            std::int32_t position = 0;
            kernel_list_ints_find_checked(selection, items.items[k], 1, &position);
            if (position == 0) continue;
        }
        // Giving a selection also makes the check strict: each selected item must then be shared
        // by exactly two entities. A neighbour that shares several items is appended once for
        // each; nothing here removes duplicates.
        const std::uint32_t neighbour =
            across(entity, static_cast<std::uint32_t>(items.items[k]), selection != 0);
        if (neighbour != 0) append_handle(list, neighbour);
    }
}

void entity_neighbours_to_list(std::uint32_t entity, std::int32_t list) {
    neighbours_walk(entity, 0, list);
}
void entity_neighbours_to_list_p(const std::uint32_t* entity, const std::int32_t* list) {
    entity_neighbours_to_list(*entity, *list);
}
void entity_neighbours_in_list(std::uint32_t entity, std::int32_t selection, std::int32_t list) {
    neighbours_walk(entity, selection, list);
}

// The boundary items of a face and their codes.
namespace {
class Bounds {
public:
    // Reads the items once, so the count and the order stay fixed for the life of the object. A
    // face without a kernel tag, or one the kernel gives no answer for, has count 0, and the loops
    // below then do nothing.
    explicit Bounds(std::uint32_t face) {
        const std::int32_t tag = entity_kernel_tag(face);
        // Without an answer of the kernel the face has no boundary items.
        if (!no_kernel_tag(tag) && kernel_entity_pair_get(tag, &items_.count, &items_.items) != 0)
            items_.count = 0;
    }
    std::int32_t count() const { return items_.count; }
    // The item is a kernel tag, not an entity handle, and k runs from 0 to count() - 1 without a
    // check.
    std::int32_t item(std::int32_t k) const { return items_.items[k]; }
    // Asks the kernel anew at each call; the code is not stored with the item.
    std::int32_t code(std::int32_t k) const {
        std::int32_t kind = 0;
        kernel_wrapper_106(items_.items[k], &kind);
        return kind;
    }

private:
    HeapArray<kernel_tag> items_;
};

// Appends the kind-5002 entities of the boundary item to the list as handles in the context of
// the entity; answers their number.
std::int32_t bound_members_append(std::int32_t item, std::uint32_t context, std::int32_t list) {
    std::int32_t count = 0;
    kernel_object_holder members;
    kernel_entity_list_of_kind_checked(item, KIND_BOUND_MEMBERS, &members.tag, &count);
    const auto in_context = static_cast<std::int32_t>(context);
    // The kernel's list positions start at 1, so the loop includes count itself.
    for (std::int32_t position = 1; position <= count; ++position) {
        std::int32_t member = 0;
        kernel_list_tags_get_checked(members.tag, position, 1, &member);
        std::uint32_t handle = 0;
        // Converting in the context gives handles of the occurrence when the context is one,
        // rather than handles of the entity it shows.
        entity_of_kernel_tag_in_context(&member, &in_context, &handle);
        append_handle(list, handle);
    }
    return count;
}
}  // namespace

std::int32_t count_entity_bounds_kind_b(std::uint32_t entity) {
    const Bounds bounds(entity);
    std::int32_t found = 0;
    // The comparison adds 1 or 0 for each item.
    for (std::int32_t k = 0; k < bounds.count(); ++k) found += bounds.code(k) == KERNEL_LOOP_INNER;
    return found;
}
std::int32_t count_entity_bounds_not_kind_a(std::uint32_t entity) {
    const Bounds bounds(entity);
    std::int32_t found = 0;
    // Counts everything except outer loops, not just the inner ones. Items coded outer, inner,
    // inner and some third code give 3 here and 2 in count_entity_bounds_kind_b.
    for (std::int32_t k = 0; k < bounds.count(); ++k) found += bounds.code(k) != KERNEL_LOOP_OUTER;
    return found;
}
std::int32_t count_entity_bounds_kind_b_p(const std::uint32_t* entity) {
    return count_entity_bounds_kind_b(*entity);
}
std::int32_t count_entity_bounds_not_kind_a_p(const std::uint32_t* entity) {
    return count_entity_bounds_not_kind_a(*entity);
}

// The flag tells whether an inner loop exists, not whether anything was appended: it is set before
// the members are read, so an inner loop without members still gives 1. Later inner loops are left
// out.
void entity_first_bound_members_to_list(std::uint32_t entity, std::int32_t list,
                                        std::uint8_t* flag_out) {
    *flag_out = 0;
    const Bounds bounds(entity);
    for (std::int32_t k = 0; k < bounds.count(); ++k) {
        if (bounds.code(k) != KERNEL_LOOP_INNER) continue;
        *flag_out = 1;
        bound_members_append(bounds.item(k), entity, list);
        return;
    }
}
void entity_first_bound_members_to_list_p(const std::uint32_t* entity, const std::int32_t* list,
                                          std::int32_t* flag_out) {
    std::uint8_t flag = 0;
    entity_first_bound_members_to_list(*entity, *list, &flag);
    *flag_out = flag;
}

// Fills a list of lists: for each outer loop that has members, one new integer list of their
// handles, whose tag is added to the caller's list. The caller then owns these inner lists and has
// to delete them; count_out is their number.
void entity_bound_member_lists(std::uint32_t entity, std::int32_t lists, std::int32_t* count_out) {
    *count_out = 0;
    const Bounds bounds(entity);
    for (std::int32_t k = 0; k < bounds.count(); ++k) {
        if (bounds.code(k) != KERNEL_LOOP_OUTER) continue;
        // The item's list joins the caller's only when it holds an entity.
        kernel_object_holder made;
        kernel_list_create_checked(KERNEL_LIST_INTS, &made.tag);
        // Leaving the round here lets the holder delete the empty list.
        if (bound_members_append(bounds.item(k), entity, made.tag) == 0) continue;
        ++*count_out;
        // The tag is added while the holder still owns the list, so a failure in this call leads
        // to its deletion. Clearing the holder first would lose the list on that path.
        kernel_list_ints_add_checked(lists, 0, 1, &made.tag);
        made.tag = 0;  // the caller's now
    }
}
void entity_bound_member_lists_p(const std::uint32_t* entity, const std::int32_t* lists,
                                 std::int32_t* count_out) {
    entity_bound_member_lists(*entity, *lists, count_out);
}

// Finds the first loop of the face that also holds the entity and appends that loop's members, the
// entity's own edge among them. The handles are in the context of the entity, not of the face. If
// they share no loop, the list is unchanged.
void entity_shared_bound_members_to_list(std::uint32_t face, std::uint32_t entity,
                                         std::int32_t list) {
    const Bounds bounds(face);
    kernel_object_holder holding;
    std::int32_t count = 0;
    kernel_entity_list_of_kind_checked(entity_kernel_tag(entity), KIND_BOUNDS_HOLDING, &holding.tag,
                                       &count);
    for (std::int32_t k = 0; k < bounds.count(); ++k) {
        std::int32_t position = 0;
        // Both sides are kernel tags here, so the items are compared directly and need no
        // conversion to handles.
        kernel_list_tags_find_checked(holding.tag, bounds.item(k), 1, &position);
        if (position == 0) continue;
        bound_members_append(bounds.item(k), entity, list);
        return;
    }
}
void entity_shared_bound_members_to_list_p(const std::uint32_t* face, const std::uint32_t* entity,
                                           const std::int32_t* list) {
    entity_shared_bound_members_to_list(*face, *entity, *list);
}

// ---- Session mode and flag ----------------------------------------------------------------------

std::int32_t get_session_mode() {
    return session_state.mode;
}
std::int32_t set_session_mode(std::int32_t mode) {
    // A mode outside 0 to 5 answers -1 and leaves the current mode in force.
    if (mode < 0 || mode > SESSION_MODE_LAST) return -1;
    session_state.mode = mode;
    return 0;
}
std::int32_t session_mode_is_1() {
    return session_state.mode == 1 ? 1 : 0;
}
std::int32_t session_mode_is_2() {
    return session_state.mode == 2 ? 1 : 0;
}
std::uint8_t get_mode_flag_byte() {
    return session_state.flag;
}
std::uint8_t set_mode_flag_byte(std::int32_t value) {
    // Keeps the low eight bits, so 257 is stored as 1, 256 as 0 and -1 as 255. The answer is the
    // stored byte, which may differ from the value passed.
    session_state.flag = static_cast<std::uint8_t>(value & 0xff);
    return session_state.flag;
}

kernel_unit_factors_of unit_factors_of(std::uint32_t entity) {
    kernel_unit_factors_of f;
    // Both factors are fetched together because a placement needs the inverse while lengths need
    // the factor itself, as point_to_model shows.
    entity_unit_scale_get(entity, &f.factor, &f.inverse);
    return f;
}

// Uses the plain kernel entry and drops its error: this may run while another failure is
// unwinding, and a checked call could raise a second one. A tag of 0 means nothing is held, which
// is also how a list is released to another owner.
kernel_object_holder::~kernel_object_holder() {
    std::int32_t ignored = 0;
    if (tag != 0) kernel_entry_086(&tag, &ignored);
}

// A failed lookup and an entity without geometry both answer 0, so callers test for 0 and cannot
// learn the reason.
std::int32_t kernel_geometry_of(std::int32_t tag) {
    std::int32_t geometry = 0;
    return kernel_entity_geometry_get(tag, &geometry) == 0 ? geometry : 0;
}

// The sense of a face's kernel object against its surface: 1 when the face runs with it, 0
// against it; a tag that names no face answers the kernel's error word and flag 0.
std::int32_t kernel_face_sense_query(kernel_sense_query query) {
    *query.flag_out = 0;
    std::int32_t tag = 0;
    const entity_tag entity = query.entity;
    // Reads the data word directly, without the target and stub checks of entity_kernel_tag.
    entity_first_data_word_v(&entity, &tag);
    kernel_tag surface = 0;
    std::uint8_t orientation = 0;
    const std::int32_t error = kernel_entity_sense(tag, &surface, &orientation);
    // Any nonzero orientation becomes 1. A flag of 0 may mean against the surface or a failure, so
    // the returned error word has to be checked first. Unlike entity_sense_agrees, the surface's
    // own sense plays no part.
    if (error == 0) *query.flag_out = orientation != 0 ? 1 : 0;
    return error;
}
