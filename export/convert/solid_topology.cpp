// The topology of a solid body: its items collected kind by kind into four parallel kernel lists,
// the four neutral groups made from them, and the dispatch of one kernel item to the converter
// of its geometry's kind.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "export/convert/kernel_curves.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/conversion.h"
#include "export/convert/solid_kernel.h"
#include "export/convert/solids.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/convert/converter_making.h"
#include "export/neutral/neutral_attrs.h"
#include "export/neutral/neutral_classes.h"

using convert::OWNED_MARK;

using namespace solid_kernel;

namespace {
// How far the bounds of a bounded curve may lie from its basis curve's own range for the basis to
// stand for it, in the basis's parameter units.
constexpr double PARAMETER_SLACK = 1e-9;
constexpr const char* BASIS_CURVE_WARNING =
    "A bounded kernel curve covers part of its basis curve and is not converted.\n";

struct TopologyState {
    neutral_entity* partner = nullptr;  // the face whose coedge is being converted
};
constinit TopologyState topology_state;

// The kind whose items make up an item's sub-list; 0 for a vertex.
std::int32_t related_kind(std::int32_t kind) {
    switch (kind) {
        case KERNEL_BODY:
            return KERNEL_SHELL;
        case KERNEL_SHELL:
            return KERNEL_FACE;
        case KERNEL_FACE:
            return KERNEL_LOOP;
        case KERNEL_LOOP:
            return KERNEL_COEDGE;
        case KERNEL_COEDGE:
            return KERNEL_EDGE;
        case KERNEL_EDGE:
            return KERNEL_VERTEX;
        default:
            return 0;
    }
}

// The face's surface: negated when the face runs against it, or with the repair option a copy
// of it (the kernel keeps no reversed copies; the copy carries the same sense and the face's
// converter is told by the sign as before).
std::int32_t face_entry(std::int32_t face, std::int32_t* error) {
    std::int32_t surface = 0, sense = 1;
    kernel_geometry_of(&face, &surface, &sense, error);
    if (*error != 0 || sense != 0) return surface;
    if (kernel_repair_option_get() != 0) {
        std::int32_t copy = 0;
        kernel_entity_copy(&surface, &copy, error);
        return -copy;
    }
    return -surface;
}

// The edge's curve when the edge is open, a seam or closed and its curve lies in space; else 0.
std::int32_t edge_entry(std::int32_t edge, std::int32_t* error) {
    std::int32_t edge_class = 0;
    kernel_entry_101(&edge, &edge_class, error);
    if (*error != 0) return 0;
    if (edge_class != KERNEL_EDGE_OPEN && edge_class != KERNEL_EDGE_SEAM &&
        edge_class != KERNEL_EDGE_CLOSED)
        return 0;
    const std::int32_t flag = 0;
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0, t1 = 0;
    kernel_curve_query(&edge, &flag, &curve, &kind, start, &t0, end, &t1, &sense, error);
    if (*error != 0 || kind == KERNEL_SPCURVE) return 0;
    return curve;
}

// A coedge's item list: slot 1 the fitted edge, slot 2 the face, slot 3 a real list of the
// edge's parameters; the first two filled later.
std::int32_t coedge_entry(std::int32_t* error) {
    const std::int32_t reals = list_new(KERNEL_LIST_REALS, error);
    if (*error != 0) return 0;
    const std::int32_t slots = list_new(KERNEL_LIST_TAGS, error);
    if (*error != 0) return 0;
    for (const std::int32_t word : {0, 0, reals}) list_append(slots, word, error);
    return slots;
}

// The entity-list entry of an item.
std::int32_t entity_entry(std::int32_t item, std::int32_t kind, std::int32_t* error) {
    std::int32_t value = 0;
    switch (kind) {
        case KERNEL_BODY:
            kernel_body_type(&item, &value, error);
            return value;
        case KERNEL_SHELL:
        case KERNEL_LOOP:
            kernel_entity_value_of_kind(&item, &kind, &value, error);
            return value;
        case KERNEL_FACE:
            return face_entry(item, error);
        case KERNEL_COEDGE:
            return coedge_entry(error);
        case KERNEL_EDGE:
            return edge_entry(item, error);
        case KERNEL_VERTEX:
            kernel_entry_138(&item, &value, error);
            return value;
        default:
            return 0;
    }
}

// The vertex at the start of an edge that has none of its own.
std::vector<std::int32_t> edge_start_vertex(std::int32_t edge, std::int32_t* error) {
    const std::int32_t flag = 0;
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0, t1 = 0;
    kernel_curve_query(&edge, &flag, &curve, &kind, start, &t0, end, &t1, &sense, error);
    if (*error != 0) return {};
    const double at = 0.0;
    const std::int32_t derivatives = 0;
    double point[3] = {};
    kernel_curve_evaluate(&curve, &at, &derivatives, point, error);
    if (*error != 0) return {};
    std::int32_t vertex = 0, point_tag = 0;
    kernel_entry_002(&edge, point, &vertex, &point_tag, error);
    if (*error != 0) return {};
    return {vertex};
}

// The sub-list of an item as a new integer list, or 0 when it has no related items. A coedge
// names its edge negated when the edge's first coedge is another one.
std::int32_t sub_list(std::int32_t item, std::int32_t kind, std::int32_t* error) {
    std::vector<std::int32_t> related = items_of_kind(item, related_kind(kind), error);
    if (*error != 0) return 0;
    if (related.empty() && kind == KERNEL_LOOP) related = items_of_kind(item, KERNEL_VERTEX, error);
    if (related.empty() && kind == KERNEL_EDGE) related = edge_start_vertex(item, error);
    if (*error != 0 || related.empty()) return 0;
    if (kind == KERNEL_COEDGE) {
        for (std::int32_t& edge : related) {
            std::int32_t first = 0;
            const std::int32_t coedge_kind = KERNEL_COEDGE;
            kernel_entity_value_of_kind(&edge, &coedge_kind, &first, error);
            if (*error != 0) return 0;
            if (first != item) edge = -edge;
        }
    }
    const std::int32_t list = list_new(KERNEL_LIST_INTS, error);
    for (const std::int32_t word : related)
        if (*error == 0) list_append(list, word, error);
    return list;
}

// One item's entries in the four lists.
std::int32_t item_collect(std::int32_t item, std::int32_t kind, const solid_topology_lists& lists) {
    std::int32_t error = 0;
    list_append(lists.kinds, kind, &error);
    list_append(lists.tags, item, &error);
    if (error != 0) return reported(error);
    const std::int32_t entry = entity_entry(item, kind, &error);
    if (error != 0) return reported(error);
    list_append(lists.entities, entry, &error);
    // A vertex has no sub-list; it keeps 0 there so that the lists stay parallel.
    const std::int32_t sub = kind == KERNEL_VERTEX ? 0 : sub_list(item, kind, &error);
    if (error != 0) return reported(error);
    list_append(lists.sub_lists, sub, &error);
    return error != 0 ? reported(error) : 0;
}

// ---- The groups ---------------------------------------------------------------------------------

void* word_member(std::intptr_t word) {
    return reinterpret_cast<void*>(word);
}

// The position (from 1) of the tag in the item tags; 0 when it is not there.
std::size_t position_of(const std::vector<std::int32_t>& tags, std::int32_t tag) {
    for (std::size_t k = 0; k < tags.size(); ++k)
        if (tags[k] == tag) return k + 1;
    return 0;
}

// A coedge's item list gets its face in slot 2; the face's entity becomes the partner. Answers
// the fitted edge of slot 1 (0 when there is none).
std::int32_t coedge_face_set(std::int32_t coedge, std::int32_t slots,
                             const std::vector<std::int32_t>& tags,
                             const std::vector<neutral_entity*>& made, std::int32_t* error) {
    std::vector<std::int32_t> words = list_words(slots, error);
    if (*error != 0 || words.size() < 3) return 0;
    const std::vector<std::int32_t> faces = items_of_kind(coedge, KERNEL_FACE, error);
    if (*error != 0 || faces.empty()) return words[0];
    const std::size_t p = position_of(tags, faces[0]);
    if (p == 0) return words[0];
    const std::int32_t two = 2, one = 1;
    kernel_entry_089(&slots, &two, &one, error);
    kernel_list_tags_add(&slots, &two, &one, &tags[p - 1], error);
    topology_state.partner = made[p - 1];
    return words[0];
}

// The other coedge of the edge when the edge has exactly two.
std::int32_t partner_coedge(std::int32_t coedge, std::int32_t* error) {
    const std::vector<std::int32_t> edges = items_of_kind(coedge, KERNEL_EDGE, error);
    if (*error != 0 || edges.size() != 1) return 0;
    const std::vector<std::int32_t> coedges = items_of_kind(edges[0], KERNEL_COEDGE, error);
    if (*error != 0 || coedges.size() != 2) return 0;
    return coedges[0] != coedge ? coedges[0] : coedges[1];
}

// The curve in a face's parameter space names the coedge's other curve as its member.
std::int32_t partners_link(const std::vector<std::int32_t>& kinds,
                           const std::vector<std::int32_t>& tags,
                           const std::vector<neutral_entity*>& made) {
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != KERNEL_COEDGE || made[i] == nullptr) continue;
        std::int32_t error = 0;
        const std::int32_t partner = partner_coedge(tags[i], &error);
        if (error != 0) return reported(error);
        const std::size_t p = partner != 0 ? position_of(tags, partner) : 0;
        if (p == 0 || made[p - 1] == nullptr) continue;
        std::int32_t partner_class = 0;
        if (entity_class(made[p - 1], &partner_class) != NEUTRAL_OK) continue;
        if (partner_class != NEUTRAL_KERNEL_SPCURVE.value) continue;
        neutral_entity** member = nullptr;
        std::int32_t status = neutral_attr_resize(made[p - 1], &nattr_members, 1);
        status |= neutral_attr_element(made[p - 1], &nattr_members, 1, &member);
        if (status != NEUTRAL_OK) return store_failed(status, "partner link");
        *member = made[i];
    }
    return 0;
}

// ---- Item dispatch ------------------------------------------------------------------------------

// A bounded curve that covers its basis curve's whole range is replaced by the basis.
std::int32_t basis_if_whole(std::int32_t geometry, std::int32_t* error) {
    std::int32_t basis = 0, space_curve = 0, surface = 0;
    double t0 = 0, t1 = 0;
    kernel_entry_197(&geometry, &basis, &t0, &t1, &space_curve, &surface, error);
    if (*error != 0 || basis == 0) return geometry;
    double b0 = 0, b1 = 0;
    std::int32_t codes = 0, count = 0;
    kernel_entry_097(&basis, &b0, &b1, &codes, &count, error);
    const owned held(codes);
    if (*error != 0) return geometry;
    if (std::fabs(t0 - b0) < PARAMETER_SLACK && std::fabs(b1 - t1) < PARAMETER_SLACK) return basis;
    std::fputs(BASIS_CURVE_WARNING, stdout);
    return geometry;
}

std::int32_t curve_convert(const kernel_conversion_context& context, std::int32_t kind,
                           std::int32_t item, std::int32_t geometry, neutral_entity** out) {
    const std::int32_t list = context.list_index;
    const bool repair = kernel_repair_option_get() != 0;
    switch (kind) {
        case KERNEL_LINE:
            return repair ? kernel_edge_model_convert(item, list, out)
                          : kernel_line_convert(geometry, list, out);
        case KERNEL_CIRCLE:
            return repair ? kernel_edge_model_convert(item, list, out)
                          : kernel_circle_convert(geometry, list, out);
        case KERNEL_ELLIPSE:
            return repair ? kernel_edge_model_convert(item, list, out)
                          : kernel_ellipse_convert(geometry, list, out);
        case KERNEL_CURVE_OTHER:
        case KERNEL_BCURVE:
            return kernel_spline_simple_get() != 0
                       ? kernel_bcurve_simple_convert(item, list, out)
                       : kernel_bcurve_convert(context.companion, item, geometry, list, out);
        case KERNEL_SPCURVE:
            return kernel_spcurve_convert(item, list, out);
        default:
            return 0;
    }
}

// A torus whose frame makes it self-intersecting (a lemon or apple form) goes to the free-form
// converter.
bool torus_is_free_form(std::int32_t surface, std::int32_t* error) {
    std::int32_t kind = 0, orientation = 0;
    double origin[3], axis[3], v = 0, w = 0;
    const std::int32_t tag = std::abs(surface);
    kernel_geometry_frame_get(&tag, &kind, origin, axis, &v, &w, &orientation, error);
    return (w >= v && v > 0) || (v < 0 && std::trunc(std::fabs(v)) < w);
}

std::int32_t surface_convert(const kernel_conversion_context& context, std::int32_t kind,
                             std::int32_t face, std::int32_t geometry, neutral_entity** out,
                             std::int32_t* error) {
    const std::int32_t list = context.list_index;
    const auto free_form = [&] {
        return kernel_spline_simple_get() != 0
                   ? kernel_bsurface_direct_convert(face, geometry, list, out)
                   : kernel_bsurface_convert(context.companion, face, geometry, list, out);
    };
    switch (kind) {
        case KERNEL_PLANE:
            return kernel_plane_convert(face, geometry, list, out);
        case KERNEL_CYLINDER:
            return kernel_cylinder_convert(face, geometry, list, out);
        case KERNEL_CONE:
            return kernel_cone_convert(face, geometry, list, out);
        case KERNEL_SPHERE:
            return kernel_sphere_convert(face, geometry, list, out);
        case KERNEL_TORUS: {
            const bool other = torus_is_free_form(geometry, error);
            if (*error != 0) return 0;
            return other ? free_form() : kernel_torus_convert(face, geometry, list, out);
        }
        case KERNEL_EXTRUSION_SURFACE:
            return kernel_repair_option_get() != 0
                       ? kernel_bsurface_direct_convert(face, geometry, list, out)
                       : kernel_surface_4009_convert(context.companion, face, geometry, list, out);
        case KERNEL_REVOLUTION_SURFACE:
            return kernel_surface_4010_convert(context.companion, face, geometry, list, out);
        case KERNEL_BSURFACE:
        case 4007:
        case KERNEL_OFFSET_SURFACE:
            return free_form();
        default:
            return 0;
    }
}

}  // namespace

std::int32_t kernel_items_of_kind_collect(std::int32_t body, std::int32_t kind,
                                          const solid_topology_lists& lists) {
    std::int32_t error = 0;
    const std::vector<std::int32_t> items =
        kind == KERNEL_BODY ? std::vector<std::int32_t>{body} : items_of_kind(body, kind, &error);
    if (error != 0) return reported(error);
    for (const std::int32_t item : items) {
        const std::int32_t status = item_collect(item, kind, lists);
        if (status != 0) return status;
    }
    return 0;
}

neutral_entity* kernel_item_partner() {
    return topology_state.partner;
}

std::int32_t kernel_item_convert(const kernel_conversion_context& context, std::int32_t item,
                                 std::int32_t geometry, neutral_entity** out) {
    *out = nullptr;
    if (geometry == 0) return 0;
    std::int32_t error = 0;
    std::int32_t target = geometry;
    classification what = classify(std::abs(target), &error);
    if (error == 0 && what.family == KERNEL_GEOMETRY && what.kind_class == KERNEL_CURVE &&
        what.kind == KERNEL_BOUNDED_CURVE) {
        target = basis_if_whole(std::abs(target), &error);
        if (error == 0) what = classify(target, &error);
    }
    if (error != 0) return reported(error);
    std::int32_t status = 0;
    if (what.family == KERNEL_GEOMETRY && what.kind_class == KERNEL_POINT) {
        status = kernel_point_convert(target, context.list_index, out);
    } else if (what.family == KERNEL_GEOMETRY && what.kind_class == KERNEL_CURVE) {
        status = curve_convert(context, what.kind, item, target, out);
    } else if (what.family == KERNEL_GEOMETRY && what.kind_class == KERNEL_SURFACE) {
        status = surface_convert(context, what.kind, item, target, out, &error);
        if (error != 0) return reported(error);
    } else if (what.family == KERNEL_TOPOLOGY && what.kind_class == KERNEL_EDGE) {
        status = curve_convert(context, KERNEL_BCURVE, item, target, out);
    }
    if (status != 0) {
        (void)api_status_text(status);
        return status;
    }
    if (*out == nullptr) return 0;
    status = neutral_entity_set_source(item, 0, 0, *out);
    status |= neutral_entity_set_mark(*out, OWNED_MARK);
    return status;
}

std::int32_t solid_topology_convert(const kernel_conversion_context& context,
                                    const solid_topology_lists& lists,
                                    solid_topology_groups* groups) {
    std::int32_t status = neutral_group_create(&groups->kinds);
    status |= neutral_group_create(&groups->tags);
    status |= neutral_group_create(&groups->sub_lists);
    status |= neutral_group_create(&groups->entities);
    if (status != NEUTRAL_OK) return store_failed(status, "topology groups");

    std::int32_t error = 0;
    const std::vector<std::int32_t> kinds = list_words(lists.kinds, &error);
    const std::vector<std::int32_t> tags = list_words(lists.tags, &error);
    const std::vector<std::int32_t> subs = list_words(lists.sub_lists, &error);
    const std::vector<std::int32_t> entries = list_words(lists.entities, &error);
    if (error != 0) return reported(error);
    const std::size_t n = kinds.size();
    if (tags.size() != n || subs.size() != n || entries.size() != n)
        return reported(KERNEL_NOT_AVAILABLE);
    std::vector<neutral_entity*> made(n, nullptr);

    for (std::size_t i = 0; i < n; ++i) {
        status = neutral_group_append(groups->kinds, word_member(kinds[i]));
        status |= neutral_group_append(groups->tags, word_member(tags[i]));
        neutral_group* sub = nullptr;
        if (subs[i] != 0) {
            const std::vector<std::int32_t> words = list_words(subs[i], &error);
            if (error != 0) return reported(error);
            status |= neutral_group_create(&sub);
            for (const std::int32_t word : words)
                if (sub != nullptr) status |= neutral_group_append(sub, word_member(word));
        }
        status |= neutral_group_append(groups->sub_lists, sub);
        if (status != NEUTRAL_OK) return store_failed(status, "topology group member");

        void* member = word_member(entries[i]);
        if (kinds[i] == KERNEL_VERTEX || kinds[i] == KERNEL_FACE || kinds[i] == KERNEL_EDGE) {
            const std::int32_t geometry = entries[i] != 0 ? entries[i] : tags[i];
            status = kernel_item_convert(context, tags[i], geometry, &made[i]);
            if (status != 0) return status;
            if (made[i] != nullptr) status = property_step_first(context.entity, made[i]);
            member = made[i];
        } else if (kinds[i] == KERNEL_COEDGE) {
            const std::int32_t fitted = coedge_face_set(tags[i], entries[i], tags, made, &error);
            if (error != 0) return reported(error);
            status = kernel_item_convert(context, entries[i], fitted, &made[i]);
            if (status != 0) return status;
            member = made[i];
        }
        status |= neutral_group_append(groups->entities, member);
        if (status != NEUTRAL_OK) return store_failed(status, "topology entity");
    }
    return partners_link(kinds, tags, made);
}
