// The kernel-library functions that take tags by value and answer by address. Arrays they
// hand out come from the host's allocator and are the caller's to free (mem_free).
#include <cstring>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

// Writes both outputs only after the block is allocated and filled, so a failed allocation leaves
// the caller's count and array as they were. Three tags give a block of 3 * sizeof(kernel_tag)
// bytes and a count of 3.
std::int32_t tags_array_answer(const std::vector<kernel_tag>& tags, std::int32_t* count,
                               kernel_tag** array) {
    std::int32_t code = KERNEL_OK;
    auto* block = static_cast<kernel_tag*>(
        kernel_array_alloc(static_cast<std::int64_t>(tags.size()) * sizeof(kernel_tag), &code));
    if (block == nullptr) return code;
    // An empty vector may answer null from data(), which memcpy must not be given even for zero
    // bytes.
    if (!tags.empty()) std::memcpy(block, tags.data(), tags.size() * sizeof(kernel_tag));
    *count = static_cast<std::int32_t>(tags.size());
    *array = block;
    return KERNEL_OK;
}

namespace {

// The related entities of a kind as a new array from the host's allocator.
std::int32_t items_answer(kernel_tag tag, kobj kind, std::int32_t* count, kernel_tag** array) {
    // The four entries below share this call name; they differ only in the kind they pass.
    return kernel_call("kernel_entity_items", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        // An entity that topo_of refuses ends the call with its code, before either output is
        // touched.
        if (!topo_of(tag, &ref, &code)) return code;
        return tags_array_answer(related_entities(ref, kind), count, array);
    });
}

}  // namespace

std::int32_t kernel_entity_items_a(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::edge, count, array);
}
std::int32_t kernel_entity_items_b(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::face, count, array);
}
// Asks for edges as kernel_entity_items_a does, so the two answer alike for the same tag.
std::int32_t kernel_entity_items_c(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::edge, count, array);
}
// The counterpart of kernel_entity_items_b: both ask for faces.
std::int32_t kernel_entity_items_d(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::face, count, array);
}

// ---- Relations, classes, validity --------------------------------------------------------------

namespace {

// The owner of an attached or owned object, 0 for none.
kernel_tag owner_tag(kernel_tag tag) {
    std::int32_t code = KERNEL_OK;
    // Each case calls the lookup that matches the kind just read, which is why the result is
    // dereferenced directly and the code dropped. A new case must keep that pairing.
    switch (tag_kind(tag)) {
        case kobj::curve:
            return curve_of(tag, &code)->owner;
        case kobj::surface:
            return surface_of(tag, &code)->owner;
        case kobj::point:
            return point_of(tag, &code)->owner;
        case kobj::attribute:
            return attribute_of(tag, &code)->owner;
        case kobj::identity:
            return identity_of(tag, &code)->owner;
        default:
            return 0;
    }
}

// The body an object belongs to, through its owners; 0 for none.
kernel_tag body_tag_of(kernel_tag tag) {
    // Climbs one owner per round until it meets topology. An attribute owned by a curve that an
    // edge owns takes three rounds: attribute, curve, then the edge, whose body is the answer. The
    // bound of 64 ends the walk even if owners form a ring.
    for (int depth = 0; tag != 0 && depth < 64; ++depth) {
        if (is_topology(tag_kind(tag))) {
            TopoRef ref{};
            std::int32_t code = KERNEL_OK;
            return topo_of(tag, &ref, &code) ? ref.body->tag : 0;
        }
        tag = owner_tag(tag);
    }
    // Reached when the chain runs out at an object without an owner, or when the bound is used up.
    return 0;
}

// The entity one step up: a face's shell, a loop's face, a coedge's loop, a vertex's first edge;
// an edge and a shell are held by their body, so that a two-ended link's edge answers with the
// body it is sought in, as a face answers through its body; the owner of an owned or attached
// object.
kernel_tag holder_of(kernel_tag tag) {
    if (!is_topology(tag_kind(tag))) return owner_tag(tag);
    TopoRef ref{};
    std::int32_t code = KERNEL_OK;
    // A body is the top of the topology, so it has no holder; an entity that cannot be resolved
    // answers 0 as well.
    if (!topo_of(tag, &ref, &code) || ref.kind == kobj::body) return 0;
    if (ref.kind == kobj::shell || ref.kind == kobj::edge) return ref.body->tag;
    // The kind above is the enum value just before this one, so the order of kobj carries meaning:
    // shell, face, loop and coedge must follow one another, and edge must come right before
    // vertex. Reordering them would change the answers without any error.
    const std::vector<kernel_tag> above =
        related_entities(ref, static_cast<kobj>(static_cast<int>(ref.kind) - 1));
    // Several entities may lie above, as when edges share a vertex; the first in the order of
    // related_entities is taken.
    return above.empty() ? 0 : above.front();
}

}  // namespace

std::int32_t kernel_entity_ref_a(kernel_tag tag, kernel_tag* related) {
    return kernel_call("kernel_entity_ref_a", [&] {
        // holder_of answers 0 both for a dead tag and for an object with no holder. Testing the
        // slot first keeps the two apart: 0 with KERNEL_OK means that nothing holds the object.
        if (slot_of(tag) == nullptr) return KERNEL_BAD_TAG;
        *related = holder_of(tag);
        return KERNEL_OK;
    });
}

std::int32_t kernel_entity_ref_b(kernel_tag tag, kernel_tag* related) {
    return kernel_call("kernel_entity_ref_b", [&] {
        // Same order as in kernel_entity_ref_a: a dead tag is an error, while a live object
        // outside any body answers 0 with KERNEL_OK.
        if (slot_of(tag) == nullptr) return KERNEL_BAD_TAG;
        *related = body_tag_of(tag);
        return KERNEL_OK;
    });
}

std::int32_t kernel_entity_class(kernel_tag tag, std::int32_t* entity_class) {
    std::int32_t code = KERNEL_OK;
    const kobj kind = tag_kind(tag);
    switch (kind) {
        // The one refusal here; the class is left unwritten.
        case kobj::none:
            return KERNEL_BAD_TAG;
        case kobj::curve:
            *entity_class = KERNEL_CURVE;
            break;
        case kobj::surface:
            *entity_class = KERNEL_SURFACE;
            break;
        case kobj::point:
            *entity_class = KERNEL_POINT;
            break;
        // A list answers the kind stored in it rather than one class for all lists, so lists of
        // integers, reals and tags can be told apart.
        case kobj::list:
            *entity_class = list_of(tag, &code)->kind;
            break;
        case kobj::transform:
            *entity_class = KERNEL_TRANSFORM;
            break;
        case kobj::definition:
            *entity_class = KERNEL_DEFINITION;
            break;
        case kobj::attribute:
            *entity_class = KERNEL_ATTRIBUTE;
            break;
        case kobj::identity:
            *entity_class = KERNEL_IDENTITY;
            break;
        // Kinds without a case of their own, topology among them, get their code from
        // code_of_kind.
        default:
            *entity_class = code_of_kind(kind);
    }
    return KERNEL_OK;
}

// Answers 1 for the exact class or for the wider family. A face matches its own class and
// KERNEL_TOPOLOGY but not KERNEL_GEOMETRY. An unknown tag answers 0, since there is no error to
// report through.
std::uint8_t kernel_class_is_kind(kernel_tag item, std::int32_t kind) {
    std::int32_t entity_class = 0;
    if (kernel_entity_class(item, &entity_class) != KERNEL_OK) return 0;
    const kobj held = tag_kind(item);
    const std::int32_t family =
        is_topology(held)                                                     ? KERNEL_TOPOLOGY
        : held == kobj::curve || held == kobj::surface || held == kobj::point ? KERNEL_GEOMETRY
                                                                              : 0;
    // The test for a family of 0 stops a question about kind 0 from matching objects that have no
    // family, such as lists.
    return kind == entity_class || (family != 0 && kind == family) ? 1 : 0;
}

// A dead tag is an answer here and not a failure: the flag becomes 0 and the code is still
// KERNEL_OK.
std::int32_t kernel_entity_is_valid(kernel_tag tag, std::int32_t* flag) {
    *flag = slot_of(tag) != nullptr ? 1 : 0;
    return KERNEL_OK;
}

std::int32_t kernel_entity_pair_get(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return kernel_call("kernel_entity_pair_get", [&] {
        std::int32_t code = KERNEL_OK;
        std::vector<kernel_tag> tags;
        // A tag that is no identity is not refused yet; it gets a second chance as a face, whose
        // loops are then answered.
        if (const Identity* identity = identity_of(tag, &code)) {
            tags = identity->items;
        } else {
            TopoRef ref{};
            if (!topo_of(tag, &ref, &code)) return code;
            if (ref.kind != kobj::face) return KERNEL_NOT_APPLICABLE;
            tags = related_entities(ref, kobj::loop);
        }
        return tags_array_answer(tags, count, array);
    });
}

std::int32_t kernel_entity_pair_query(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return kernel_entity_pair_get(tag, count, array);
}

std::int32_t kernel_entity_geometry_get(kernel_tag tag, kernel_tag* geometry) {
    return kernel_call("kernel_entity_geometry_get", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(tag, &ref, &code)) return code;
        const kernel_tag carried = geometry_of(ref, &code);
        // Having no geometry, or being of a kind that carries none, counts as success with a
        // geometry of 0. Other failures keep their code and leave the output alone.
        if (carried == 0 && code != KERNEL_NO_GEOMETRY && code != KERNEL_NOT_APPLICABLE)
            return code;
        *geometry = carried;
        return KERNEL_OK;
    });
}

// Narrows kernel_entity_geometry_get to curves: a face carrying a surface gives 0 with KERNEL_OK,
// so callers must test the tag as well as the code.
std::int32_t kernel_entity_curve_get(kernel_tag tag, kernel_tag* curve) {
    kernel_tag geometry = 0;
    const std::int32_t code = kernel_entity_geometry_get(tag, &geometry);
    if (code != KERNEL_OK) return code;
    *curve = tag_kind(geometry) == kobj::curve ? geometry : 0;
    return KERNEL_OK;
}

std::int32_t kernel_entity_sense(kernel_tag tag, kernel_tag* surface, std::uint8_t* orientation) {
    return kernel_call("kernel_entity_sense", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(tag, &ref, &code)) return code;
        if (ref.kind != kobj::face) return KERNEL_WRONG_KIND;
        const kernel_tag carried = geometry_of(ref, &code);
        // Stricter than kernel_entity_geometry_get: a face without a surface returns the code of
        // geometry_of, and neither output is written.
        if (carried == 0) return code;
        *surface = carried;
        *orientation = static_cast<std::uint8_t>(topology_sense(ref));
        return KERNEL_OK;
    });
}

std::int32_t kernel_curve_owner_get(kernel_tag curve, kernel_tag* entity) {
    return kernel_call("kernel_curve_owner_get", [&] {
        std::int32_t code = KERNEL_OK;
        const Curve* held = curve_of(curve, &code);
        // From here on the curve exists, so a free one, whose owner is 0, can answer with its own
        // tag.
        if (held == nullptr) return code;
        *entity = held->owner != 0 ? held->owner : curve;
        return KERNEL_OK;
    });
}
