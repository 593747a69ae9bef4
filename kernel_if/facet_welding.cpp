// Vertices and faces put into a faceted representation: positions and normals welded through the
// vertex store's registries (an equal vector within the tolerance keeps its index), faces
// appended with their fan links to named neighbours, faces emptied, vertices inserted into edges
// and re-pointed, faces linked afterwards, and the check of a facet set for degenerate faces.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "kernel_if/facet_inner.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

// Weld entry words: one the registries do not read, the point (words 1 to 6), the entry made
// before it (7) and the index of its vector (8).
constexpr std::int32_t ENTRY_POINT = 1;
constexpr std::int32_t ENTRY_PREVIOUS = 7;
constexpr std::int32_t ENTRY_INDEX = 8;

// The per-use arrays grow by 30 faces at a time.
constexpr std::int32_t FACE_GROWTH = 30;
// Two corners closer than this on every axis are reported by the facet-set check as coincident.
constexpr double COINCIDENCE = 1e-10;
// As the top bit it makes a position word negative when read as an int, which facet_edge_insert
// tests. In link words facet_face_add and facet_face_empty set it beside the face index, so link
// faces are compared under FACET_INDEX_MASK.
constexpr std::uint32_t SIGN = FACET_MARK_BIT;

std::int32_t growth_step() {
    return attr_int_get(facet_settings_object(), facet_settings_fields().growth_step);
}

std::int32_t face_total(const persistent_object* set) {
    return attr_int_get(set, facet_set_fields().face_count);
}

// The next use of a face after the use (the first after the last).
std::int32_t next_use(const persistent_object* set, std::int32_t face, std::int32_t use) {
    // Uses are offsets into the per-use arrays of the whole set, not corner numbers within the
    // face. With start 10 and count 4, use 12 gives 13 and use 13 gives 10.
    const facet_extent e = facet_face_extent(set, face);
    return use + 1 < e.start + e.count ? use + 1 : e.start;
}

// The use of face b where the edge from `to` back to `from` starts; -1 when b has no such edge.
std::int32_t reversed_edge(const persistent_object* set, std::int32_t b, std::uint32_t from,
                           std::uint32_t to) {
    // Faces on the two sides of an edge run along it in opposite directions, so the edge 5 to 7 of
    // one face appears as 7 to 5 in b, and the returned use is b's use of 7.
    const facet_extent e = facet_face_extent(set, b);
    for (std::int32_t j = e.start; j < e.start + e.count; ++j)
        if (facet_use_vertex(set, j) == to && facet_use_vertex(set, next_use(set, b, j)) == from)
            return j;
    return -1;
}

// Joins the ring of the use's vertex with the ring through face b, so that it passes from the use
// to b: the use of the ring through b that closed it onto b takes the use's old link word.
void fan_link(persistent_object* set, std::int32_t a, std::int32_t use, std::int32_t b) {
    // Both links are exchanged, which merges two separate rings into one. If face 4 and face 2
    // each link to themselves at the vertex, linking 4 to 2 gives 4's use the word 2 and 2's use
    // the old word of 4, so the ring runs 4, 2, 4. The mark travels with the old word.
    const attr_key links = facet_set_fields().use_links;
    const std::uint32_t vertex = facet_use_vertex(set, use);
    // Read before anything is written, because the closing use found below needs the word that the
    // use is about to lose.
    const std::uint32_t old_word = facet_word(set, links, use);
    std::int32_t face = b;
    // The walk visits at most one face more than the set holds, so a ring that never comes back to
    // b ends in the report below instead of looping forever.
    for (std::int32_t steps = 0; steps <= face_total(set); ++steps) {
        const std::int32_t at = facet_use_of_vertex(set, face, vertex);
        if (at < 0)
            report_error(__FILE__, __LINE__, "vertex %u of face %d is missing from face %d", vertex,
                         a, face);
        if (facet_use_link_face(set, at) == b) {
            // If the closing use already leads to the same face as the old word, as when it is the
            // given use itself, its word is left alone.
            if ((facet_word(set, links, at) & FACET_INDEX_MASK) != (old_word & FACET_INDEX_MASK))
                facet_word_set(set, links, at, old_word);
            facet_word_set(set, links, use, static_cast<std::uint32_t>(b));
            return;
        }
        face = facet_use_link_face(set, at);
    }
    report_error(__FILE__, __LINE__, "the ring of vertex %u through face %d does not close", vertex,
                 b);
}

// Inserts one use after the offset in all three per-use arrays (the later words move up).
void use_insert(persistent_object* set, std::int32_t after, std::uint32_t position,
                std::int32_t normal, std::int32_t link) {
    // Only the three per-use arrays change here. The total is taken from the last face end, so the
    // caller must run face_ends_shift before it inserts another use or asks for an extent.
    const facet_set_keys& s = facet_set_fields();
    const std::int32_t faces = face_total(set);
    const std::int32_t total = faces == 0 ? 0 : facet_int(set, s.face_ends, faces - 1);
    for (const attr_key key : {s.use_positions, s.use_normals, s.use_links}) {
        facet_ints_reserve(set, key, total + 1, growth_step());
        // Runs from the top down so that no word is overwritten before it is copied. With 8 uses
        // and an insertion after use 3, words 7 down to 4 move to 8 down to 5 and slot 4 becomes
        // free.
        for (std::int32_t u = total; u > after + 1; --u)
            facet_int_set(set, key, u, facet_int(set, key, u - 1));
    }
    facet_word_set(set, s.use_positions, after + 1, position);
    facet_int_set(set, s.use_normals, after + 1, normal);
    facet_int_set(set, s.use_links, after + 1, link);
}

// Face ends are running totals, so a change in one face's size moves its own end and those of the
// faces after it. Ends 4, 8, 11 become 4, 9, 12 when face 1 gains a use.
void face_ends_shift(persistent_object* set, std::int32_t from_face, std::int32_t by) {
    const attr_key ends = facet_set_fields().face_ends;
    for (std::int32_t f = from_face; f < face_total(set); ++f)
        facet_int_set(set, ends, f, facet_int(set, ends, f) + by);
}

}  // namespace

// ---- Weld entries and registries ----------------------------------------------------------------

persistent_object* facet_weld_entry_create(const double point[3], persistent_object* previous,
                                           std::int32_t index) {
    persistent_object* entry = object_create(facet_classes().weld_entry);
    // A coordinate takes two words, so the three start at words 1, 3 and 5 and the last ends just
    // below the link to the previous entry.
    for (int k = 0; k < 3; ++k) object_double_set(entry, ENTRY_POINT + 2 * k, point[k]);
    object_ref_set(entry, ENTRY_PREVIOUS, previous);
    object_word_set(entry, ENTRY_INDEX, static_cast<std::uint32_t>(index));
    return entry;
}
void facet_weld_entry_point(const persistent_object* entry, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = object_double(entry, ENTRY_POINT + 2 * k);
}
persistent_object* facet_weld_entry_previous(const persistent_object* entry) {
    return object_ref(entry, ENTRY_PREVIOUS);
}
std::int32_t facet_weld_entry_index(const persistent_object* entry) {
    return static_cast<std::int32_t>(object_word(entry, ENTRY_INDEX));
}
void facet_weld_entry_index_set(persistent_object* entry, std::int32_t index) {
    // A negative index survives the trip through the unsigned word, since the getter casts it
    // back. facet_weld takes the absolute value when it counts on from such an entry.
    object_word_set(entry, ENTRY_INDEX, static_cast<std::uint32_t>(index));
}

void facet_registry_free(persistent_object* store, facet_array which) {
    const facet_store_keys& k = facet_store_fields();
    // The registry and the last entry are cleared together, since facet_registry_get treats a null
    // registry as the sign to rebuild both from the vectors in the store.
    registry_free(attr_object_get(store, k.registry[which]));
    attr_object_set(store, k.registry[which], nullptr);
    attr_object_set(store, k.last[which], nullptr);
}

persistent_object* facet_registry_get(persistent_object* store, facet_array which) {
    const facet_store_keys& k = facet_store_fields();
    persistent_object* registry = attr_object_get(store, k.registry[which]);
    if (registry != nullptr) return registry;
    // The tolerance is read when the registry is made, so a changed tolerance has its effect on
    // welding after facet_registry_free and a rebuild.
    registry = registry_new(facet_double(store, k.weld_tolerance[which]));
    attr_object_set(store, k.registry[which], registry);
    attr_object_set(store, k.last[which], nullptr);
    const std::int32_t count = attr_int_get(store, k.count[which]);
    // Every stored vector gets an entry in the chain, even one that equals an earlier vector. That
    // keeps the last entry's index at count - 1, from which facet_weld derives the next free slot.
    for (std::int32_t i = 0; i < count; ++i) {
        double vector[3];
        facet_vector_get(store, which, i, vector);
        persistent_object* entry =
            facet_weld_entry_create(vector, attr_object_get(store, k.last[which]), i);
        attr_object_set(store, k.last[which], entry);
        // Looking up before inserting lets the lowest index win among vectors within tolerance of
        // each other. A later duplicate stays reachable through the chain of previous entries but
        // is not found by welding.
        if (registry_lookup_point(entry, registry) == nullptr) registry_insert(entry, registry);
    }
    return registry;
}

std::int32_t facet_weld(persistent_object* store, facet_array which, const double vector[3]) {
    const facet_store_keys& k = facet_store_fields();
    // Must come before the last entry is read, because building the registry also builds the chain
    // and sets that entry.
    persistent_object* registry = facet_registry_get(store, which);
    persistent_object* last = attr_object_get(store, k.last[which]);
    // The next slot follows from the last entry, not from the count: 0 for an empty chain, 3 when
    // the last entry has index 2 or -2.
    const std::int32_t index = last == nullptr ? 0 : std::abs(facet_weld_entry_index(last)) + 1;
    persistent_object* entry = facet_weld_entry_create(vector, last, index);
    // The entry serves as the probe for the lookup. On a hit it is deleted before it becomes the
    // last entry, so no index is used up and the store's vectors and count stay as they were.
    if (persistent_object* found = registry_lookup_point(entry, registry)) {
        object_delete(entry);
        return facet_weld_entry_index(found);
    }
    registry_insert(entry, registry);
    // The last entry, the vector and the count advance together. If one lagged behind, the next
    // index would no longer match the slot after the stored vectors, and a rebuild from the count
    // would miss or invent some.
    attr_object_set(store, k.last[which], entry);
    facet_vector_set(store, which, index, vector);
    attr_int_set(store, k.count[which], attr_int_get(store, k.count[which]) + 1);
    return index;
}

std::int32_t facet_position_add(entity_tag block, const double point[3]) {
    persistent_object* store = facet_store_of_block(block);
    const std::int32_t index = facet_weld(store, FACET_POSITIONS, point);
    // Eight corners of three coordinates. The code takes the first corner as the high one and the
    // eighth, at offset 21, as the low one.
    double corners[24];
    entity_box_get(block, corners);
    const double* high = corners;
    const double* low = corners + 21;
    // The box is laid out as a minimum and maximum per axis and can only grow here. It takes in
    // the given point itself, even when welding returned the index of a slightly different stored
    // position.
    const double box[6] = {std::min(low[0], point[0]), std::max(high[0], point[0]),
                           std::min(low[1], point[1]), std::max(high[1], point[1]),
                           std::min(low[2], point[2]), std::max(high[2], point[2])};
    entity_box_set(box, block);
    return index;
}

std::int32_t facet_normal_add(entity_tag block, const double normal[3]) {
    // Normals share the block's store with positions but have their own registry, tolerance, chain
    // and count, so the two index ranges are independent.
    return facet_weld(facet_store_of_block(block), FACET_NORMALS, normal);
}

// ---- Faces --------------------------------------------------------------------------------------

std::int32_t facet_face_add(entity_tag facet_set_entity, std::int32_t n,
                            const std::int32_t* positions, std::int32_t* normals,
                            const std::int32_t* neighbours) {
    // The new face is appended and its index is the old face count. Position words may carry the
    // mark bit. An entry of -1 in normals asks for the face's own normal and is overwritten in the
    // caller's array; neighbours may be null, or hold for edge k the face across it or -1.
    const facet_set_keys& s = facet_set_fields();
    const facet_view& view = facet_view_of(facet_set_entity);
    persistent_object* set = view.set;
    persistent_object* store = view.store;
    const std::int32_t face = face_total(set);
    const std::int32_t start = face == 0 ? 0 : facet_int(set, s.face_ends, face - 1);
    if (n == 0)
        report_warning(__FILE__, __LINE__, "face %d of facet set %u has no uses", face,
                       facet_set_entity);

    // The face's normal from the fan of cross products about its first corner.
    std::vector<double> points(static_cast<std::size_t>(3 * std::max(n, 1)));
    // The mark bit is stripped for the coordinate lookup only; the words stored in the set further
    // down keep it.
    for (std::int32_t k = 0; k < n; ++k)
        facet_position_get(
            facet_set_entity,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(positions[k]) & FACET_INDEX_MASK),
            &points[static_cast<std::size_t>(3 * k)]);
    double unit[3], offset = 0;
    facet_plane_of_points(points.data(), n, unit, &offset);
    // Welded whether or not a corner asks for it, so the store can gain a normal that none of the
    // face's uses refers to.
    const std::int32_t own_normal = facet_weld(store, FACET_NORMALS, unit);
    for (std::int32_t k = 0; k < n; ++k)
        if (normals[k] == -1) normals[k] = own_normal;

    // The distance is signed along the face normal. With normal (0, 0, 1) and offset -5, a corner
    // at z = 5.2 gives 0.2.
    const double flatness = facet_min_distance();
    for (std::int32_t k = 0; k < n; ++k) {
        const double* p = &points[static_cast<std::size_t>(3 * k)];
        const double distance = unit[0] * p[0] + unit[1] * p[1] + unit[2] * p[2] + offset;
        if (distance > flatness)
            report_error_code(__FILE__, __LINE__, FACET_VERTEX_OFF_PLANE,
                              "vertex %d lies %g above the plane of its face", k, distance);
    }
    // Wraps around, so vertex(n) is vertex(0) and the last edge runs from the last corner back to
    // the first.
    auto vertex = [&](std::int32_t k) {
        return static_cast<std::uint32_t>(positions[k % n]) & FACET_INDEX_MASK;
    };
    // Each named neighbour is checked for the reversed edge before the set's arrays are touched,
    // so a missing edge is reported ahead of any change to the faces.
    for (std::int32_t k = 0; k < n && neighbours != nullptr; ++k)
        if (neighbours[k] != -1 && reversed_edge(set, neighbours[k], vertex(k), vertex(k + 1)) < 0)
            report_error_code(__FILE__, __LINE__, FACET_KERNEL_ANSWER,
                              "face %d has no edge from %u to %u", neighbours[k], vertex(k + 1),
                              vertex(k));

    const std::int32_t step = growth_step();
    facet_ints_reserve(set, s.use_positions, start + n + 1, step);
    facet_ints_reserve(set, s.use_normals, start + n + 1, step);
    facet_ints_reserve(set, s.use_links, start + n + 1, step);
    facet_ints_reserve(set, s.face_ends, face + 2, FACE_GROWTH);
    // Each new use starts as a ring of one, linking to its own face with the mark set. fan_link
    // depends on this closed ring, since it looks for the use that leads back to the face it
    // started from.
    for (std::int32_t k = 0; k < n; ++k) {
        facet_int_set(set, s.use_positions, start + k, positions[k]);
        facet_int_set(set, s.use_normals, start + k, normals[k]);
        facet_word_set(set, s.use_links, start + k, static_cast<std::uint32_t>(face) | SIGN);
    }
    // The end and the count must be in place before linking: the second fan_link of each pair
    // starts its walk in the new face and needs its extent.
    facet_int_set(set, s.face_ends, face, start + n);
    attr_int_set(set, s.face_count, face + 1);
    for (std::int32_t k = 0; k < n && neighbours != nullptr; ++k) {
        if (neighbours[k] == -1) continue;
        // An edge has two end vertices, so it takes two splices. For an edge from 4 to 9, j is the
        // neighbour's use of 9; the first call joins the rings around 4 from the new face, the
        // second those around 9 from the neighbour.
        const std::int32_t j = reversed_edge(set, neighbours[k], vertex(k), vertex(k + 1));
        fan_link(set, face, start + k, neighbours[k]);
        fan_link(set, neighbours[k], j, face);
    }
    facet_set_changed(set);
    return face;
}

std::int32_t facet_face_add_points(entity_tag facet_set_entity, std::int32_t n,
                                   const double* points, const double* normals) {
    // Corners that coincide with stored positions get the shared index, but the face is added
    // without neighbours. Its rings stay closed on itself until facet_faces_link joins them or a
    // later face names it as a neighbour.
    const entity_tag block = facet_block_of(facet_set_entity);
    std::vector<std::int32_t> positions(static_cast<std::size_t>(n)), normal_indices(positions);
    for (std::int32_t k = 0; k < n; ++k) {
        positions[static_cast<std::size_t>(k)] = facet_position_add(block, points + 3 * k);
        normal_indices[static_cast<std::size_t>(k)] = facet_normal_add(block, normals + 3 * k);
    }
    return facet_face_add(facet_set_entity, n, positions.data(), normal_indices.data(), nullptr);
}

std::int32_t facet_face_add_indices(entity_tag facet_set_entity, std::int32_t n,
                                    const std::int32_t* positions, const std::int32_t* normals) {
    // Copied because facet_face_add writes into the normals it is given wherever they are -1,
    // while the caller's array here is const.
    std::vector<std::int32_t> normal_indices(normals, normals + n);
    return facet_face_add(facet_set_entity, n, positions, normal_indices.data(), nullptr);
}

void facet_face_empty(entity_tag facet_set_entity, std::int32_t face) {
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = facet_set_of(facet_set_entity);
    // The face keeps its index with a size of zero, so later faces are not renumbered. The rings
    // must be repaired first, since that reads this face's link words, which the closing of the
    // gap overwrites.
    const facet_extent e = facet_face_extent(set, face);
    for (std::int32_t u = e.start; u < e.start + e.count; ++u) {
        const std::uint32_t vertex = facet_use_vertex(set, u);
        std::int32_t at_face = facet_use_link_face(set, u);
        if (at_face == face) continue;
        // Walks the ring to the use that leads into this face and gives it this face's own
        // successor. In a ring 1, 2, 3, emptying 2 makes 1 lead to 3; in a ring 1, 2, it makes 1
        // lead to itself. The rewritten word gets the mark.
        for (std::int32_t steps = 0; steps <= face_total(set); ++steps) {
            const std::int32_t at = facet_use_of_vertex(set, at_face, vertex);
            if (at < 0) break;
            if (facet_use_link_face(set, at) == face) {
                facet_word_set(set, s.use_links, at,
                               (facet_word(set, s.use_links, u) & FACET_INDEX_MASK) | SIGN);
                break;
            }
            at_face = facet_use_link_face(set, at);
        }
    }
    const std::int32_t faces = face_total(set);
    // The old total is needed for the move, so it is read before the ends shift. Copying upwards
    // through the offsets is right here because each word moves to a lower one.
    const std::int32_t total = facet_int(set, s.face_ends, faces - 1);
    for (const attr_key key : {s.use_positions, s.use_normals, s.use_links})
        for (std::int32_t u = e.start + e.count; u < total; ++u)
            facet_int_set(set, key, u - e.count, facet_int(set, key, u));
    // Ends 4, 8, 11 become 4, 4, 7 when face 1 is emptied: its start and end coincide and face 2
    // keeps its three uses.
    face_ends_shift(set, face, -e.count);
    facet_set_changed(set);
}

std::int32_t facet_edge_insert(entity_tag facet_set_entity, std::int32_t face, std::int32_t use,
                               std::uint32_t position_word, std::int32_t normal) {
    // The use counts from 0 within the face and names the edge that starts there. Inserting 12 at
    // use 0 of a face 5, 7, 9 gives 5, 12, 7, 9, and a neighbour running 7, 5 becomes 7, 12, 5.
    // The result is the face's new size.
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = facet_set_of(facet_set_entity);
    const std::int32_t u = facet_face_extent(set, face).start + use;
    const std::uint32_t v = facet_use_vertex(set, u);
    const std::uint32_t t = facet_use_vertex(set, next_use(set, face, u));
    // The new vertex takes over the mark of the use that starts the edge, and the same word goes
    // into the neighbour as well.
    if (facet_int(set, s.use_positions, u) < 0) position_word |= SIGN;
    // The neighbour across the edge: the first face around v that also holds t.
    std::int32_t neighbour = -1;
    // Follows the ring around the edge's first vertex until it returns to this face. A face linked
    // only to itself there ends the walk at once and leaves the neighbour at -1.
    std::int32_t at_face = facet_use_link_face(set, u);
    for (std::int32_t steps = 0; steps <= face_total(set) && at_face != face; ++steps) {
        if (facet_use_of_vertex(set, at_face, t) >= 0) {
            neighbour = at_face;
            break;
        }
        const std::int32_t at = facet_use_of_vertex(set, at_face, v);
        if (at < 0) break;
        at_face = facet_use_link_face(set, at);
    }
    use_insert(set, u, position_word, normal, neighbour);
    face_ends_shift(set, face, 1);
    if (neighbour >= 0) {
        // Looked up only after the first insertion and its shift of the ends, because a neighbour
        // stored behind the face has moved up by one. The neighbour runs the edge the other way,
        // so its new use goes after t, and the two new uses link to each other's faces.
        const std::int32_t at = facet_use_of_vertex(set, neighbour, t);
        use_insert(set, at, position_word, normal, face);
        face_ends_shift(set, neighbour, 1);
    }
    facet_set_changed(set);
    return facet_face_extent(set, face).count;
}

void facet_vertex_replace(entity_tag facet_set_entity, std::int32_t face, std::int32_t use,
                          std::int32_t position, std::int32_t normal) {
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = facet_set_of(facet_set_entity);
    const std::int32_t u = facet_face_extent(set, face).start + use;
    const std::uint32_t v = facet_use_vertex(set, u);
    // Each use keeps its own mark bit and gets the new position index and normal. Link words are
    // not touched, so the ring keeps its shape around the new vertex.
    auto repoint = [&](std::int32_t at) {
        const std::uint32_t sign = facet_word(set, s.use_positions, at) & SIGN;
        facet_word_set(set, s.use_positions, at,
                       (static_cast<std::uint32_t>(position) & ~SIGN) | sign);
        facet_int_set(set, s.use_normals, at, normal);
    };
    std::int32_t at_face = facet_use_link_face(set, u);
    repoint(u);
    for (std::int32_t steps = 0; steps <= face_total(set) && at_face != face; ++steps) {
        const facet_extent e = facet_face_extent(set, at_face);
        std::int32_t next_face = -1;
        // Scans the whole face since it may hold the vertex more than once. The way onward is
        // taken from the first match, during the same pass, because re-pointed uses no longer
        // compare equal to the old vertex.
        for (std::int32_t at = e.start; at < e.start + e.count; ++at) {
            if (facet_use_vertex(set, at) != v) continue;
            if (next_face < 0) next_face = facet_use_link_face(set, at);
            repoint(at);
        }
        if (next_face < 0) break;
        at_face = next_face;
    }
    facet_set_changed(set);
}

void facet_faces_link(entity_tag facet_set_entity, std::int32_t face, std::int32_t use,
                      std::int32_t other_face) {
    persistent_object* set = facet_set_of(facet_set_entity);
    const std::int32_t u = facet_face_extent(set, face).start + use;
    const std::uint32_t from = facet_use_vertex(set, u),
                        to = facet_use_vertex(set, next_use(set, face, u));
    // Both faces must already exist with the shared edge in opposite directions. The two splices
    // then work as in facet_face_add, one for each end of the edge.
    const std::int32_t j = reversed_edge(set, other_face, from, to);
    if (j < 0)
        report_error_code(__FILE__, __LINE__, FACET_KERNEL_ANSWER,
                          "face %d has no edge from %u to %u", other_face, to, from);
    fan_link(set, face, u, other_face);
    fan_link(set, other_face, j, face);
    facet_set_changed(set);
}

std::int32_t facet_set_check(entity_tag entity) {
    // Coincident and off-plane corners are printed as messages, and the result is 1 with or
    // without them.
    const std::int32_t faces = facet_face_count(entity);
    std::vector<double> points;
    for (std::int32_t f = 0; f < faces; ++f) {
        const std::int32_t n = facet_face_size(entity, f);
        // Faces emptied by facet_face_empty keep their index with no uses, so a size of zero is an
        // ordinary state here and has no plane to test.
        if (n == 0) continue;
        if (n < 3) report_error(__FILE__, __LINE__, "face %d has only %d uses", f, n);
        points.resize(static_cast<std::size_t>(3 * n));
        (void)facet_face_points(entity, f, points.data());
        double normal[3], offset = 0;
        facet_face_plane(entity, f, normal, &offset);
        for (std::int32_t k = 0; k < n; ++k) {
            const double* p = &points[static_cast<std::size_t>(3 * k)];
            // Each corner is compared with the one two places on. In a triangle that is the
            // preceding corner (0 with 2, 1 with 0, 2 with 1), so its three edges are covered.
            const double* q = &points[static_cast<std::size_t>(3 * ((k + 2) % n))];
            if (std::fabs(p[0] - q[0]) < COINCIDENCE && std::fabs(p[1] - q[1]) < COINCIDENCE &&
                std::fabs(p[2] - q[2]) < COINCIDENCE)
                msg_printf("facet check: corners %d and %d of face %d coincide\n", k, (k + 2) % n,
                           f);
            const double distance = normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2] + offset;
            if (distance > facet_min_distance())
                msg_printf("facet check: corner %d of face %d lies %g off its plane\n", k, f,
                           distance);
        }
    }
    return 1;
}
