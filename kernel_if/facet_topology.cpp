// Topology of a faceted representation over its fan rings: the faces around a vertex, the faces
// across an edge, the vertices and edges two faces share; face planes, computed or read from a
// per-facet-set cache of welded unit normals; and the convexity of edges, corners, faces and the
// whole mesh, kept in the state bits of the use words once classified.
#include <cmath>
#include <vector>

#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "kernel_if/facet_inner.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {

// Subtracted from the signed angles of the classification: with faces counter-clockwise seen
// from outside, a flat edge or corner turns by half a turn, so convex and flat give at most 0.
constexpr double HALF_TURN = 3.14159265358979323846;
constexpr double NORMAL_TOLERANCE = 1e-30;
// A state takes two bits of a use word. Zero is kept for "not classified yet", so neither of these
// values may be 0.
constexpr std::uint32_t STATE_CONVEX = 3;
constexpr std::uint32_t STATE_NOT_CONVEX = 1;

// The faces of the ring of the use's vertex after the face, in ring order, up to the face.
std::vector<std::int32_t> ring_of(const persistent_object* set, std::int32_t face,
                                  std::int32_t use) {
    // A face's uses are stored in one run, so the use counted within the face becomes an index
    // into the set's use arrays. The vertex found there stays fixed during the whole walk.
    const std::int32_t u = facet_face_extent(set, face).start + use;
    const std::uint32_t vertex = facet_use_vertex(set, u);
    const std::int32_t faces = attr_int_get(set, facet_set_fields().face_count);
    std::vector<std::int32_t> ring;
    std::int32_t at_face = facet_use_link_face(set, u);
    while (at_face != face) {
        // An intact ring holds at most one entry fewer than the set has faces. The bound ends a
        // walk that has entered a loop not containing the start face: in a set of 6 faces the
        // error comes once 7 entries have been collected.
        if (static_cast<std::int32_t>(ring.size()) > faces)
            report_error(__FILE__, __LINE__, "the ring of vertex %u does not come back to face %d",
                         vertex, face);
        // A link belongs to a use, not to a face, so each step must find the use at which the
        // reached face touches the vertex before it can follow the next link.
        const std::int32_t at = facet_use_of_vertex(set, at_face, vertex);
        if (at < 0)
            report_error(__FILE__, __LINE__, "vertex %u is missing from face %d of its ring",
                         vertex, at_face);
        ring.push_back(at_face);
        at_face = facet_use_link_face(set, at);
    }
    return ring;
}

double dot_product(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A state written into the use word's bits at the shift (24: edge, 28: corner).
void state_write(persistent_object* set, std::int32_t use, std::int32_t shift,
                 std::uint32_t state) {
    const attr_key key = facet_set_fields().use_positions;
    // The two state bits are cleared before the new ones are merged, because OR alone could not
    // turn 3 into 1. All other bits of the word survive: state 1 at shift 24 turns 0x00000005 into
    // 0x01000005.
    const std::uint32_t word = facet_word(set, key, use) & ~(3u << shift);
    facet_word_set(set, key, use, word | (state << shift));
}
std::uint32_t state_read(const persistent_object* set, std::int32_t use, std::int32_t shift) {
    return (facet_word(set, facet_set_fields().use_positions, use) >> shift) & 3u;
}

}  // namespace

// ---- Rings --------------------------------------------------------------------------------------

std::int32_t facet_vertex_ring_size(entity_tag entity, std::int32_t face, std::int32_t use) {
    // The ring leaves out the face it starts from, so one is added to count it.
    return static_cast<std::int32_t>(ring_of(facet_view_of(entity).set, face, use).size()) + 1;
}

// Sums, over the corners of the face, the other faces in each corner's ring. A face that shares
// several corners is counted once for each: on a closed cube every corner has two other faces, so
// a quadrilateral gives 4 * 2 = 8 although it touches only four different faces.
std::int32_t facet_face_ring_excess(entity_tag entity, std::int32_t face) {
    const std::int32_t n = facet_face_size(entity, face);
    std::int32_t excess = 0;
    for (std::int32_t u = 0; u < n; ++u) excess += facet_vertex_ring_size(entity, face, u) - 1;
    msg_printf("face %d: %d faces around its corners\n", face, excess);
    return excess;
}

// Writes the ring without the face itself, so the caller's array needs room for
// facet_vertex_ring_size() - 1 entries.
void facet_vertex_ring(entity_tag entity, std::int32_t face, std::int32_t use,
                       std::int32_t* faces_out) {
    const std::vector<std::int32_t> ring = ring_of(facet_view_of(entity).set, face, use);
    for (std::size_t i = 0; i < ring.size(); ++i) faces_out[i] = ring[i];
}

// The sign of the link word tells whether a face lies across the edge that starts at this use. A
// negative word marks a border edge and gives false with -1 in the output. The ring walk above
// does not look at this sign.
bool facet_edge_neighbour(entity_tag entity, std::int32_t face, std::int32_t use,
                          std::int32_t* face_out) {
    const persistent_object* set = facet_view_of(entity).set;
    const std::int32_t at = facet_face_extent(set, face).start + use;
    const std::int32_t word = facet_int(set, facet_set_fields().use_links, at);
    *face_out = word < 0 ? -1 : facet_use_link_face(set, at);
    return word >= 0;
}

// Compares vertex indices, not coordinates, and takes the first match in the order of A's uses,
// then B's. The outputs are written only when true is returned.
bool facet_faces_common_vertex(entity_tag entity, std::int32_t a, std::int32_t b,
                               std::int32_t* use_a_out, std::int32_t* use_b_out,
                               double point_out[3]) {
    const persistent_object* set = facet_view_of(entity).set;
    const facet_extent ea = facet_face_extent(set, a), eb = facet_face_extent(set, b);
    for (std::int32_t i = 0; i < ea.count; ++i)
        for (std::int32_t j = 0; j < eb.count; ++j) {
            if (facet_use_vertex(set, ea.start + i) != facet_use_vertex(set, eb.start + j))
                continue;
            *use_a_out = i;
            *use_b_out = j;
            facet_position_get(
                entity, static_cast<std::int32_t>(facet_use_vertex(set, ea.start + i)), point_out);
            return true;
        }
    return false;
}

// Finds the first two vertices of A that B also uses and reports them as an edge in A's direction.
// The outputs are, in order: the use in A where the edge starts, the use in B of its end vertex,
// the start vertex with its normal indices in A and in B, then the end vertex with its normal
// indices in A and in B. Nothing is written when false is returned.
bool facet_faces_common_edge(entity_tag entity, std::int32_t a, std::int32_t b,
                             std::int32_t outputs[8]) {
    const facet_set_keys& s = facet_set_fields();
    const persistent_object* set = facet_view_of(entity).set;
    const facet_extent ea = facet_face_extent(set, a), eb = facet_face_extent(set, b);
    std::int32_t found[2][2] = {{-1, -1}, {-1, -1}};  // (use in A, use in B) of two shared vertices
    std::int32_t matches = 0;
    for (std::int32_t i = 0; i < ea.count && matches < 2; ++i)
        for (std::int32_t j = 0; j < eb.count; ++j)
            if (facet_use_vertex(set, ea.start + i) == facet_use_vertex(set, eb.start + j)) {
                found[matches][0] = i;
                found[matches][1] = j;
                ++matches;
                // One match per vertex of A is enough; going on could fill both slots with the
                // same vertex.
                break;
            }
    if (matches < 2) return false;
    std::int32_t o = found[0][0], l = found[0][1], second = found[1][0], m = found[1][1];
    // Uses 0 and count - 1 are joined by the closing edge, which runs from the last use to the
    // first, so the pair is turned round. For A = {0, 3, 2, 1} and B = {0, 1, 5, 4} the matches
    // are A's uses 0 and 3; after the swap the edge starts at use 3 (vertex 1) and ends at use 0
    // (vertex 0).
    if (o == 0 && second == ea.count - 1) {
        std::swap(o, second);
        std::swap(l, m);
    }
    outputs[0] = o;
    // Neighbouring faces run along a shared edge in opposite directions, so the use of the end
    // vertex in B is where B's own copy of the edge starts.
    outputs[1] = m;
    outputs[2] = static_cast<std::int32_t>(facet_use_vertex(set, ea.start + o));
    outputs[3] = facet_int(set, s.use_normals, ea.start + o);
    outputs[4] = facet_int(set, s.use_normals, eb.start + l);
    outputs[5] = static_cast<std::int32_t>(facet_use_vertex(set, ea.start + second));
    outputs[6] = facet_int(set, s.use_normals, ea.start + second);
    outputs[7] = facet_int(set, s.use_normals, eb.start + m);
    return true;
}

// ---- Planes -------------------------------------------------------------------------------------

void facet_plane_of_points(const double* points, std::int32_t n, double normal_out[3],
                           double* offset_out) {
    double sum[3] = {0, 0, 0};
    const double* p0 = points;
    // Adds the cross products of the fan triangles at the first point. In a non-convex polygon the
    // triangles that turn the other way subtract, so the sum still points to the side from which
    // the outline is counter-clockwise. The square (0,0,1), (1,0,1), (1,1,1), (0,1,1) sums to
    // (0,0,2), giving normal (0,0,1) and offset -1: points on the plane satisfy normal . p +
    // offset = 0. Fewer than three points leave the sum at zero.
    for (std::int32_t k = 1; k + 1 < n; ++k) {
        const double* pk = points + 3 * k;
        const double* pl = points + 3 * ((k + 1) % n);
        const double a[3] = {pk[0] - p0[0], pk[1] - p0[1], pk[2] - p0[2]};
        const double b[3] = {pl[0] - p0[0], pl[1] - p0[1], pl[2] - p0[2]};
        sum[0] += a[1] * b[2] - a[2] * b[1];
        sum[1] += a[2] * b[0] - a[0] * b[2];
        sum[2] += a[0] * b[1] - a[1] * b[0];
    }
    double length = 0;
    (void)vec3_normalize_tol(sum, NORMAL_TOLERANCE, &length, normal_out);
    *offset_out = n > 0 ? -dot_product(normal_out, p0) : 0.0;
}

// Works on the positions as stored, before any placement; facet_face_plane() places the result
// afterwards.
void facet_face_plane_compute(persistent_object* set, std::int32_t face, double normal_out[3],
                              double* offset_out) {
    persistent_object* store = facet_store_of_set(set);
    const facet_extent e = facet_face_extent(set, face);
    std::vector<double> points(static_cast<std::size_t>(3 * e.count));
    for (std::int32_t i = 0; i < e.count; ++i)
        facet_vector_get(store, FACET_POSITIONS,
                         static_cast<std::int32_t>(facet_use_vertex(set, e.start + i)),
                         &points[static_cast<std::size_t>(3 * i)]);
    facet_plane_of_points(points.data(), e.count, normal_out, offset_out);
}

// The normal goes through the 3 x 3 part of the placement only and is not normalised again, so it
// keeps unit length only if that part preserves lengths.
void facet_plane_place(const double normal[3], double offset, const double placement[16],
                       double normal_out[3], double* offset_out) {
    const double* m = placement;
    for (int r = 0; r < 3; ++r)
        normal_out[r] = m[4 * r] * normal[0] + m[4 * r + 1] * normal[1] + m[4 * r + 2] * normal[2];
    // With a unit normal this is the plane's point nearest the origin. Placing it and projecting
    // it on the new normal gives the new offset: for normal (0,0,1) and offset -1 the point is
    // (0,0,1), and a shift by 5 along z takes it to (0,0,6), hence offset -6.
    const double point[3] = {-offset * normal[0], -offset * normal[1], -offset * normal[2]};
    facet_view view{};
    view.placed = true;
    for (int i = 0; i < 16; ++i) view.placement[i] = placement[i];
    double placed[3];
    facet_point_place(view, point, placed);
    *offset_out = -dot_product(normal_out, placed);
}

void facet_plane_cache_delete(persistent_object* set) {
    const attr_key key = facet_set_fields().plane_cache;
    persistent_object* cache = attr_object_get(set, key);
    if (cache == nullptr) return;
    // The reference is cleared before the object is deleted, so the set never refers to a deleted
    // cache. From then on facet_face_plane() computes each plane directly.
    attr_object_set(set, key, nullptr);
    if (object_is_valid(cache)) object_delete(cache);
}

// Creates the cache if there is none, or extends it by the faces added since the last call. Only
// the face count decides whether there is work to do, so entries already cached are kept as they
// are, and fewer faces than cached entries is an error.
void facet_plane_cache_update(entity_tag entity) {
    const facet_plane_keys& p = facet_plane_fields();
    persistent_object* set = facet_set_of(entity);
    persistent_object* store = facet_store_of_set(set);
    const std::int32_t faces = attr_int_get(set, facet_set_fields().face_count);
    persistent_object* cache = attr_object_get(set, facet_set_fields().plane_cache);
    // Read before the arrays are resized below: afterwards the count equals the number of faces,
    // and old entries could no longer be told from new ones.
    const std::int32_t cached = cache == nullptr ? 0 : attr_array_count(cache, p.normal_index);
    if (cache != nullptr && cached == faces) return;
    if (cached > faces)
        report_error(__FILE__, __LINE__, "the plane cache holds %d faces of %d", cached, faces);
    if (cache == nullptr) {
        cache = object_create(facet_classes().plane_cache);
        object_owner_set(cache, set);
        attr_object_set(set, facet_set_fields().plane_cache, cache);
    }
    (void)attr_array_resize(cache, p.normal_index, faces);
    (void)attr_array_resize(cache, p.offsets, faces);
    // Weld the unit normals again in face order, so that the cached indices stay as they were.
    persistent_object* registry = nullptr;
    std::vector<std::vector<double>> normals;
    const double tolerance =
        facet_double(store, facet_store_fields().weld_tolerance[FACET_NORMALS]);
    auto weld = [&](const double n[3]) {
        // The first normal whose three components all differ by less than the tolerance is taken,
        // so parallel faces with the same orientation share one entry and differ only in their
        // offsets.
        for (std::size_t i = 0; i < normals.size(); ++i)
            if (std::fabs(normals[i][0] - n[0]) < tolerance &&
                std::fabs(normals[i][1] - n[1]) < tolerance &&
                std::fabs(normals[i][2] - n[2]) < tolerance)
                return static_cast<std::int32_t>(i);
        normals.push_back({n[0], n[1], n[2]});
        return static_cast<std::int32_t>(normals.size() - 1);
    };
    (void)registry;
    // A normal is appended only when no earlier one matches, so indices follow the order of first
    // use. Cached indices 0, 1, 0, 2 therefore rebuild the list as the same three normals in the
    // same places, and the new faces can be welded against them.
    for (std::int32_t f = 0; f < cached; ++f) {
        const std::int32_t index = facet_int(cache, p.normal_index, f);
        if (index < 0) continue;
        double n[3];
        attr_doubles_get(cache, p.normals, 3 * index, 3, n);
        (void)weld(n);
    }
    for (std::int32_t f = cached; f < faces; ++f) {
        // A face without uses still gets an entry, since the arrays are indexed by face number.
        // Index -1 stands for "no normal" and is read back as a zero vector.
        if (facet_face_extent(set, f).count == 0) {
            facet_int_set(cache, p.normal_index, f, -1);
            double zero = 0;
            attr_doubles_set(cache, p.offsets, f, 1, &zero);
            continue;
        }
        double n[3], offset = 0;
        facet_face_plane_compute(set, f, n, &offset);
        facet_int_set(cache, p.normal_index, f, weld(n));
        attr_doubles_set(cache, p.offsets, f, 1, &offset);
    }
    (void)attr_array_resize(cache, p.normals, 3 * static_cast<std::int32_t>(normals.size()));
    for (std::size_t i = 0; i < normals.size(); ++i)
        attr_doubles_set(cache, p.normals, 3 * static_cast<std::int32_t>(i), 3, normals[i].data());
}

// Serves the plane from the cache if the set has one, after bringing it up to date, and computes
// it otherwise; asking for a plane never creates a cache. Either way the plane is in stored
// coordinates until the placement at the end.
void facet_face_plane(entity_tag entity, std::int32_t face, double normal_out[3],
                      double* offset_out) {
    const facet_plane_keys& p = facet_plane_fields();
    facet_view view = facet_view_of(entity);
    double normal[3], offset = 0;
    persistent_object* cache = attr_object_get(view.set, facet_set_fields().plane_cache);
    if (cache != nullptr) {
        facet_plane_cache_update(entity);
        const std::int32_t index = facet_int(cache, p.normal_index, face);
        if (index < 0) {
            normal[0] = normal[1] = normal[2] = 0;
        } else {
            attr_doubles_get(cache, p.normals, 3 * index, 3, normal);
        }
        attr_doubles_get(cache, p.offsets, face, 1, &offset);
    } else {
        facet_face_plane_compute(view.set, face, normal, &offset);
    }
    if (!view.placed) {
        for (int k = 0; k < 3; ++k) normal_out[k] = normal[k];
        *offset_out = offset;
        return;
    }
    facet_plane_place(normal, offset, view.placement, normal_out, offset_out);
}

// ---- Convexity ----------------------------------------------------------------------------------

namespace {
// The state of an edge (bit shift 24) or corner (28) of a use: the stored one, or classified now
// from the signed angle that angle() gives (false: not classifiable, 0) and stored.
template <typename Angle>
std::int32_t classified(entity_tag entity, std::int32_t at, std::int32_t shift, Angle&& angle) {
    // Returns -1 for convex or flat, 1 for not convex and 0 for not classifiable. A stored state
    // is returned without looking at the geometry again.
    const std::uint32_t stored = state_read(facet_view_of(entity).set, at, shift);
    if (stored != 0) return stored == STATE_CONVEX ? -1 : 1;
    double a = 0;
    // Nothing is stored here, so a border edge is examined again on the next call and can be
    // classified once it has a neighbour.
    if (!angle(&a)) return 0;
    const std::uint32_t state =
        a - HALF_TURN <= facet_angle_tolerance() ? STATE_CONVEX : STATE_NOT_CONVEX;
    // The query writes to the set, which is why the callers fetch it as non-const.
    state_write(facet_view_of(entity).set, at, shift, state);
    return state == STATE_CONVEX ? -1 : 1;
}
}  // namespace

// Classifies the edge from this use to the next by the angle between the two face normals about
// the edge's direction. The state is kept at this use only; the same edge seen from the
// neighbouring face is another use with its own state.
std::int32_t facet_edge_state(entity_tag entity, std::int32_t face, std::int32_t use) {
    persistent_object* set = facet_view_of(entity).set;
    const facet_extent e = facet_face_extent(set, face);
    const std::int32_t at = e.start + use;
    return classified(entity, at, 24, [&](double* angle) {
        std::int32_t neighbour = -1;
        if (!facet_edge_neighbour(entity, face, use, &neighbour)) return false;
        double nf[3], ng[3], df = 0, dg = 0, p[3], q[3];
        facet_face_plane(entity, face, nf, &df);
        facet_face_plane(entity, neighbour, ng, &dg);
        // The last use's edge closes the outline, so its end is the face's first use.
        const std::int32_t next = use + 1 < e.count ? at + 1 : e.start;
        facet_position_get(entity, static_cast<std::int32_t>(facet_use_vertex(set, at)), p);
        facet_position_get(entity, static_cast<std::int32_t>(facet_use_vertex(set, next)), q);
        const double along[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        *angle = vec3_signed_angle(nf, ng, along);
        return true;
    });
}

// A border edge, with state 0, also passes here, unlike in facet_set_is_convex().
bool facet_edge_is_not_concave(entity_tag entity, std::int32_t face, std::int32_t use) {
    return facet_edge_state(entity, face, use) != 1;
}

// Classifies the corner between the incoming and outgoing edge, seen along the face normal. The
// angle can always be formed, so the result is never 0.
std::int32_t facet_vertex_state(entity_tag entity, std::int32_t face, std::int32_t use) {
    persistent_object* set = facet_view_of(entity).set;
    const facet_extent e = facet_face_extent(set, face);
    const std::int32_t at = e.start + use;
    return classified(entity, at, 28, [&](double* angle) {
        const std::int32_t before = use == 0 ? e.start + e.count - 1 : at - 1;
        const std::int32_t after = use + 1 < e.count ? at + 1 : e.start;
        double p[3], c[3], n[3], normal[3], offset = 0;
        facet_position_get(entity, static_cast<std::int32_t>(facet_use_vertex(set, before)), p);
        facet_position_get(entity, static_cast<std::int32_t>(facet_use_vertex(set, at)), c);
        facet_position_get(entity, static_cast<std::int32_t>(facet_use_vertex(set, after)), n);
        facet_face_plane(entity, face, normal, &offset);
        // Both vectors point against the direction of travel, so at a straight corner they are
        // parallel, just as the two normals are at a flat edge. For (0,0,0), (1,0,0), (2,0,0) both
        // are (-1,0,0).
        const double in[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const double out[3] = {c[0] - n[0], c[1] - n[1], c[2] - n[2]};
        *angle = vec3_signed_angle(in, out, normal);
        return true;
    });
}

bool facet_vertex_is_convex(entity_tag entity, std::int32_t face, std::int32_t use) {
    return facet_vertex_state(entity, face, use) != 1;
}

bool facet_face_is_convex(entity_tag entity, std::int32_t face) {
    const std::int32_t n = facet_face_size(entity, face);
    // A triangle has no reflex corner, so it is answered without classifying or storing anything.
    if (n == 3) return true;
    for (std::int32_t u = 0; u < n; ++u)
        if (facet_vertex_state(entity, face, u) == 1) return false;
    return true;
}

// Requires state -1 at every edge, so a mesh with a border edge is not convex: a cube lacking one
// face fails at the first edge of the opening. A set without faces gives true. The search stops at
// the first failing edge and leaves the later ones unclassified.
bool facet_set_is_convex(entity_tag entity) {
    const std::int32_t faces = facet_face_count(entity);
    for (std::int32_t f = 0; f < faces; ++f) {
        const std::int32_t n = facet_face_size(entity, f);
        for (std::int32_t u = 0; u < n; ++u)
            if (facet_edge_state(entity, f, u) != -1) return false;
    }
    return true;
}
