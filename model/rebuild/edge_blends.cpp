// Edge blends and chamfers rebuilt through the kernel (see edge_blends.h). The kernel's blend and
// chamfer entries are called directly, so that a refusal comes back as a word and becomes this
// module's own code instead of going to the kernel error dispatch.
#include "model/rebuild/edge_blends.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "archive/entries.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/upgrade/upgrade_angles.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

// A right angle, the angle between the faces of a flat edge and how near to it an edge is taken
// as flat (radians); how near a later edge's angle must come to the first edge's to take it.
constexpr double RIGHT_ANGLE = std::numbers::pi / 2;
constexpr double FLAT_ANGLE = std::numbers::pi;
constexpr double FLAT_ANGLE_TOLERANCE = 1.0e-3;
constexpr double SAME_ANGLE_TOLERANCE = 1.0e-9;
// The angle of the faces' normals is measured from this one: normals that point the same way
// (a flat edge) give it, opposite normals give 0.
constexpr double REFERENCE_ANGLE = std::numbers::pi;
// Degrees in a radian, as the product of its two parts.
constexpr double DEGREES_PER_HALF_TURN = 180.0;
constexpr double HALF_TURNS_PER_RADIAN = 1.0 / std::numbers::pi;
constexpr double RADIANS_PER_DEGREE = std::numbers::pi / 180.0;
// The factor of the distance conversion: distances at a right angle stay as they are.
constexpr double DISTANCE_FACTOR = 1.0;
// The smallest positive radius of a variable blend starts from this.
constexpr double SMALLEST_RADIUS_START = 100000.0;
// The kernel's answers to a normal asked for where its surface cannot give one: the other end
// of the edge is tried.
constexpr std::int32_t KERNEL_NO_NORMAL_HERE = 915;
constexpr std::int32_t KERNEL_NO_EVALUATION = 120;

// Model lengths into kernel lengths.
double to_kernel_factor() {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    return to_kernel;
}

double parameter_value_or_0(const persistent_object* parameter) {
    return parameter == nullptr ? 0.0 : param_value_get(parameter);
}

persistent_object* definition_parameter(const persistent_object* definition, std::int32_t word) {
    return definition == nullptr ? nullptr : object_ref(definition, word);
}

// A new kernel list of reals holding one value; 0 when the kernel refused it.
std::int32_t reals_list_of(double value) {
    const std::int32_t kind = KERNEL_LIST_REALS, at_end = 0, one = 1;
    std::int32_t list = 0, error = 0;
    kernel_entry_060(&kind, &list, &error);
    if (error != KERNEL_OK) return 0;
    kernel_entry_205(&list, &at_end, &one, &value, &error);
    if (error == KERNEL_OK) return list;
    kernel_entry_086(&list, &error);
    return 0;
}

void kernel_list_drop(std::int32_t list) {
    if (list == 0) return;
    std::int32_t error = 0;
    kernel_entry_086(&list, &error);
}

// The tags of a kernel list, or the entities of a kind of an entity; false when the kernel
// refused.
bool list_tags_read(std::int32_t list, std::vector<kernel_tag>* tags) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    if (error != KERNEL_OK) return false;
    tags->assign(static_cast<std::size_t>(count), 0);
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_125(&list, &first, &count, tags->data(), &error);
    return error == KERNEL_OK;
}
bool entities_of_kind(kernel_tag tag, std::int32_t kind, std::vector<kernel_tag>* tags) {
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_131(&tag, &kind, &list, &count, &error);
    if (error != KERNEL_OK) return false;
    const bool read = list_tags_read(list, tags);
    kernel_list_drop(list);
    return read;
}

std::uint16_t chamfer_node_mode(const persistent_object* node) {
    return static_cast<std::uint16_t>(object_word(node, MODEL_NODE_SIDE_MODE) >> 16);
}

// The face's outward normal at a point of it: the surface's normal turned by the face's sense.
std::int32_t face_normal_at(kernel_tag face, const double* point, double* normal) {
    kernel_tag surface = 0;
    std::uint8_t orientation = 1;
    std::int32_t error = kernel_entity_sense(face, &surface, &orientation);
    if (error != KERNEL_OK) return error;
    double foot[3], uv[2], distance = 0.0;
    std::int32_t defined = 0;
    kernel_entry_112(&surface, point, normal, foot, uv, &distance, &defined, &error);
    if (error != KERNEL_OK) return error;
    if (orientation == 0)
        for (std::int32_t k = 0; k < 3; ++k) normal[k] = -normal[k];
    return KERNEL_OK;
}

// 1 when the link's end (1: node A and slot A, 2: node B and slot B) is the first end of a link
// of the list.
bool link_end_matches(const persistent_object* link, std::int32_t end,
                      const std::vector<persistent_object*>& list) {
    const std::uint32_t node = object_word(link, end == 1 ? LINK_END_NODE : LINK_END_NODE_B);
    const std::uint32_t slot = object_word(link, end == 1 ? LINK_TWO_SLOT_A : LINK_TWO_SLOT_B);
    return std::any_of(list.begin(), list.end(), [&](const persistent_object* other) {
        std::int32_t first[3] = {};
        link_first_end_get(other, first);
        return static_cast<std::uint32_t>(first[0]) == node &&
               static_cast<std::uint32_t>(first[1]) == slot;
    });
}

// The two sides of a chamfer kept across its edges: the links of the faces on the side that the
// first distance runs along, and of the other.
struct ChamferSides {
    std::vector<persistent_object*> first;
    std::vector<persistent_object*> second;
};

// Whether the edge's first face (the kernel's order, along which the kernel measures the first
// distance) lies on the second side: the faces are put in the order of the edge's link ends, and
// turned round when that would cross the sides the earlier edges set. The sides take the faces'
// links. The status is ENTITY_WITHOUT_LINKS for a face without links.
bool chamfer_faces_reversed(kernel_tag edge, ChamferSides* sides, std::int32_t* status) {
    std::vector<kernel_tag> faces;
    if (!entities_of_kind(edge, KERNEL_FACE, &faces) || faces.size() != 2) return false;
    std::vector<persistent_object*> lists[2];
    for (std::int32_t k = 0; k < 2; ++k) {
        face_links_list(faces[k], &lists[k], status);
        if (*status != 0) return false;
    }
    persistent_object* link = edge_link_get(edge);
    if (link == nullptr)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the chamfered edge %d names no link", edge);
    bool reversed = !link_end_matches(link, 1, lists[0]) && link_end_matches(link, 1, lists[1]);
    const std::vector<persistent_object*>& on_first = lists[reversed ? 1 : 0];
    const std::vector<persistent_object*>& on_second = lists[reversed ? 0 : 1];
    if (lists_intersect(sides->first, on_second) != 0 ||
        lists_intersect(sides->second, on_first) != 0)
        reversed = !reversed;
    list_append_all(lists[reversed ? 1 : 0], &sides->first);
    list_append_all(lists[reversed ? 0 : 1], &sides->second);
    return reversed;
}

}  // namespace

void edge_blend_apply(persistent_object* node, std::int32_t* edges, std::int32_t* status) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (!node_type_is(node, type_name_blend)) {
        edge_chamfer_apply(node, definition, *edges, status);
        return;
    }
    const persistent_object* parameter = definition_parameter(definition, 0);
    const double value = parameter_value_or_0(parameter);
    bool blended = false;
    *status = 0;
    for (const blend_set_record* set = pending_blend_sets(); set != nullptr; set = set->next) {
        if (set->vertices == nullptr || set->kind == BLEND_SET_EDGE_LIST) {
            if (!(value > 0.0)) {
                *status = BLEND_VALUE_NOT_POSITIVE;
                return;
            }
            blend_set_constant(node, set, parameter, status);
        } else {
            const double first = parameter_value_or_0(set->vertices->radius);
            bool differ = false;
            for (const blend_vertex_record* v = set->vertices->next; v != nullptr; v = v->next)
                differ = differ ||
                         parameter_value_or_0(v->radius) != first;  // exact: the same parameter
            if (differ)
                blend_set_variable(set, status);
            else
                blend_set_constant(node, set, parameter, status);
        }
        if (*status != 0) return;
        blended = true;
    }
    if (blended || value > 0.0)
        feature_blends_done(node, status);
    else
        *status = BLEND_VALUE_NOT_POSITIVE;
}

void blend_set_constant(persistent_object*, const blend_set_record* set,
                        const persistent_object* parameter, std::int32_t* status) {
    *status = 0;
    std::int32_t codes[16], values[16], option_count = 0;
    kernel_tag edge = set->edge, edge_list = 0;
    double radius = parameter_value_or_0(parameter);
    if (set->value != nullptr) {
        radius = param_value_get(set->value);
        if (radius == BLEND_RADIUS_MIN) return;  // exact: the set's radius is none
    }
    radius *= to_kernel_factor();
    if (radius < 0.0) {
        *status = BLEND_VALUE_NOT_POSITIVE;
        return;
    }
    if (set->kind == BLEND_SET_EDGE_LIST) {
        // The set's edges go to the kernel as a list of their own, deleted again below.
        std::vector<kernel_tag> tags;
        (void)kernel_list_create_checked(KERNEL_LIST_TAGS, &edge_list);
        if (list_tags_read(set->edge, &tags) && !tags.empty())
            (void)kernel_list_tags_add_checked(edge_list, 0, static_cast<std::int32_t>(tags.size()),
                                               tags.data());
        codes[option_count] = KERNEL_BLEND_EDGE_LIST;
        values[option_count++] = edge_list;
        edge = edge_list;
    } else {
        blend_set_options_add(set, &option_count, codes, values);
    }
    std::int32_t error = 0;
    kernel_blend_constant(&edge, &radius, &radius, &option_count, codes, values, &error);
    if (edge_list != 0) (void)kernel_wrapper_088(edge_list);
    if (error != KERNEL_OK) *status = BLEND_CONSTANT_REFUSED;
}

void blend_set_variable(const blend_set_record* set, std::int32_t* status) {
    *status = 0;
    const double factor = to_kernel_factor();
    double tolerance = BLEND_TOLERANCE_MAX;
    if (set->tolerance > 0.0 && set->tolerance * factor < tolerance)
        tolerance = set->tolerance * factor;
    std::vector<std::int32_t> records;
    std::vector<double> radii;
    double smallest = SMALLEST_RADIUS_START;
    for (const blend_vertex_record* v = set->vertices; v != nullptr; v = v->next) {
        const double radius = parameter_value_or_0(v->radius) * factor;
        if (radius < BLEND_RADIUS_MIN) {
            *status = BLEND_VALUE_NOT_POSITIVE;
            return;
        }
        smallest = std::min(smallest, radius);
        records.insert(records.end(), v->words, v->words + BLEND_VERTEX_WORDS);
        radii.insert(radii.end(), {radius, radius, 0.0});
    }
    const std::int32_t list = reals_list_of(std::min(tolerance, smallest * BLEND_TOLERANCE_SHARE));
    std::vector<kernel_tag> vertices;
    bool failed = list == 0 || !entities_of_kind(set->edge, KERNEL_VERTEX, &vertices);
    if (!failed && vertices.empty()) {
        // An edge without vertices of its own (a closed one): the kernel names its end record.
        const double origin[3] = {0.0, 0.0, 0.0};
        std::int32_t error = 0;
        kernel_entry_002(&set->edge, origin, &records[BLEND_VERTEX_ENTITY],
                         &records[BLEND_VERTEX_POINT], &error);
        failed = error != KERNEL_OK;
    }
    if (!failed) {
        std::int32_t codes[3] = {KERNEL_BLEND_TOLERANCE}, values[3] = {list}, option_count = 1;
        if (blend_end_is_smooth(set->ends[0], set) == 0 &&
            blend_end_is_smooth(set->ends[1], set) == 0)
            codes[option_count++] = KERNEL_BLEND_ENDS_CAPPED;
        codes[option_count++] = KERNEL_BLEND_BY_VERTICES;
        const auto count = static_cast<std::int32_t>(radii.size() / 3);
        std::int32_t error = 0;
        kernel_blend_variable(&set->edge, &count, records.data(), radii.data(), &option_count,
                              codes, values, &error);
        failed = error != KERNEL_OK;
    }
    kernel_list_drop(list);
    if (failed) *status = KERNEL_STEP_FAILED;
}

std::int32_t blend_end_is_smooth(const blend_vertex_record* vertex, const blend_set_record* set) {
    if (vertex == nullptr) return 0;
    if (vertex->kind > 2) return 1;
    if (vertex->kind != 1) {
        // The vertex records of this system carry no reference item to compare the neighbouring
        // sets' tangents by: an end that is not marked smooth is taken as an end.
        return 0;
    }
    // A closed edge runs on into itself when its two ends meet.
    std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
    const std::int32_t flag = 0;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    kernel_entry_175(&set->edge, &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
    if (error != KERNEL_OK) return 0;
    for (std::int32_t k = 0; k < 3; ++k)
        if (std::fabs(start[k] - end[k]) > KERNEL_LINEAR_RESOLUTION) return 0;
    return 1;
}

void edge_chamfer_apply(persistent_object* node, persistent_object* definition, std::int32_t edges,
                        std::int32_t* status) {
    const bool square = *status == KERNEL_REBUILD_MODEL_CHANGED;
    *status = 0;
    const std::int32_t mode = chamfer_node_mode(node);
    std::int32_t converted = 0;
    upgrade_angle_parameters(0, mode, definition, &converted);
    if (converted != 0 && converted != ANGLE_PARAMETERS_CURRENT) {
        *status = converted;
        return;
    }
    const double factor = to_kernel_factor();
    const double first = parameter_value_or_0(definition_parameter(definition, 0)) * factor;
    const double second = parameter_value_or_0(definition_parameter(definition, 1)) * factor;
    const double angle_value =
        parameter_value_or_0(definition_parameter(definition, 2));  // degrees
    // The working tolerance stays below a share of each distance the mode uses.
    double tolerance = BLEND_TOLERANCE_MAX * factor;
    for (const double distance : {first, mode == CHAMFER_MODE_ANGLE ? first : second})
        if (distance > 0.0) tolerance = std::min(tolerance, distance * BLEND_TOLERANCE_SHARE);
    const std::int32_t list = reals_list_of(tolerance);
    if (list == 0) {
        *status = CHAMFER_REFUSED;
        return;
    }
    std::vector<kernel_tag> tags;
    if (!list_tags_read(edges, &tags)) *status = CHAMFER_REFUSED;
    ChamferSides sides;
    double first_angle = 0.0;
    for (std::size_t i = 0; i < tags.size() && *status == 0; ++i) {
        double s1 = first, s2 = second;
        if (mode == CHAMFER_MODE_SWAPPED) std::swap(s1, s2);
        double angle = RIGHT_ANGLE, degrees = 90.0;
        if (!square && edge_dihedral_angle(tags[i], &angle, &degrees) != KERNEL_OK) {
            *status = CHAMFER_REFUSED;
            break;
        }
        if (i == 0)
            first_angle = angle;
        else if (std::fabs(angle - first_angle) < SAME_ANGLE_TOLERANCE)
            angle = first_angle;
        if (std::fabs(angle - FLAT_ANGLE) < FLAT_ANGLE_TOLERANCE) {
            *status = GEOMETRY_AT_LIMIT;
            break;
        }
        if (mode == CHAMFER_MODE_ANGLE)
            s2 = std::sin(angle_value * RADIANS_PER_DEGREE) * s1 /
                 std::sin(angle_value * RADIANS_PER_DEGREE + angle);
        chamfer_distances_adjust(angle, &s1, &s2);
        if (mode != CHAMFER_MODE_DISTANCES) {
            const bool reversed = chamfer_faces_reversed(tags[i], &sides, status);
            if (*status != 0) break;
            if (reversed) std::swap(s1, s2);
        }
        const std::int32_t form = KERNEL_CHAMFER_TWO_DISTANCES, option_count = 1;
        const std::int32_t codes[1] = {KERNEL_BLEND_TOLERANCE}, values[1] = {list};
        std::int32_t error = 0;
        kernel_chamfer(&tags[i], &form, &s1, &s2, &option_count, codes, values, &error);
        if (error != KERNEL_OK) *status = CHAMFER_REFUSED;
    }
    kernel_list_drop(list);
}

std::int32_t edge_dihedral_angle(kernel_tag edge, double* angle, double* degrees) {
    *angle = RIGHT_ANGLE;
    *degrees = 90.0;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    std::int32_t error = kernel_entity_items_d(edge, &count, &faces);
    if (error != KERNEL_OK) return error;
    std::vector<kernel_tag> pair(faces, faces + count);
    if (faces != nullptr) mem_free(faces);
    if (pair.size() != 2) return KERNEL_OK;
    for (const kernel_tag face : pair) {
        std::int32_t valid = 0;
        if (kernel_entity_is_valid(face, &valid) != KERNEL_OK || valid == 0) return KERNEL_OK;
    }
    std::int32_t curve = 0, kind = 0, sense = 0;
    const std::int32_t flag = 1;
    double ends[2][3], t0 = 0.0, t1 = 0.0;
    kernel_entry_175(&edge, &flag, &curve, &kind, ends[0], &t0, ends[1], &t1, &sense, &error);
    if (error != KERNEL_OK) return error;
    double normals[2][3];
    for (const double* point : {ends[0], ends[1]}) {
        error = face_normal_at(pair[0], point, normals[0]);
        if (error == KERNEL_OK) error = face_normal_at(pair[1], point, normals[1]);
        if (error != KERNEL_NO_NORMAL_HERE && error != KERNEL_NO_EVALUATION) break;
    }
    if (error != KERNEL_OK) return error;
    double dot = 0.0, length_a = 0.0, length_b = 0.0;
    for (std::int32_t k = 0; k < 3; ++k) {
        dot += normals[0][k] * normals[1][k];
        length_a += normals[0][k] * normals[0][k];
        length_b += normals[1][k] * normals[1][k];
    }
    // Rounding may take the cosine of parallel normals just past 1.
    const double cosine = std::clamp(dot / std::sqrt(length_a * length_b), -1.0, 1.0);
    *angle = REFERENCE_ANGLE - std::acos(cosine);
    *degrees = *angle * (DEGREES_PER_HALF_TURN * HALF_TURNS_PER_RADIAN);
    return KERNEL_OK;
}

void chamfer_distances_adjust(double theta, double* first, double* second) {
    if (std::fabs(theta - RIGHT_ANGLE) < SAME_ANGLE_TOLERANCE) return;
    const double phi = REFERENCE_ANGLE - theta;
    const double k = DISTANCE_FACTOR / std::cos(phi) - std::cos(phi);
    const double a = *first, b = *second;
    *first = std::sin(theta) * (a + (b + a * std::cos(phi)) / k);
    *second = std::sin(theta) * (b + (a + b * std::cos(phi)) / k);
}

void face_links_list(kernel_tag face, std::vector<persistent_object*>* list, std::int32_t* status) {
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    node_links_all(face, &links, &count);
    for (std::int32_t k = 0; k < count; ++k) list->push_back(links[k]);
    if (links != nullptr) mem_free(links);
    *status = list->empty() ? ENTITY_WITHOUT_LINKS : 0;
}

void list_append_all(const std::vector<persistent_object*>& list,
                     std::vector<persistent_object*>* side) {
    side->insert(side->end(), list.begin(), list.end());
}

std::int32_t lists_intersect(const std::vector<persistent_object*>& side,
                             const std::vector<persistent_object*>& list) {
    for (const persistent_object* link : side)
        if (std::find(list.begin(), list.end(), link) != list.end()) return 1;
    return 0;
}
