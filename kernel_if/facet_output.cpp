// Faceted representations as picking and output consume them: the hit test of a facet-set entity
// (by its drawn edges, or by its faces when the view shades), the drawn edge nearest to a screen
// point, the faces split into triangles for the triangle output of shaded display (ear clipping
// for faces of more than three corners), and one group of faces extracted as a compact
// single-precision mesh. Facet sets with a usable source are drawn and picked through that source,
// so only those without one are handled here.
#include <algorithm>
#include <vector>

#include "access/compound.h"
#include "app/app.h"
#include "archive/referenced.h"
#include "entitydb/handles.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/pick.h"
#include "kernel_if/facet_inner.h"
#include "kernel_if/kernel_if_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// A point counts as inside an ear when each of its three part triangles has at least this much
// area along the face normal: a point on an edge of the ear counts as outside.
constexpr double EAR_INSIDE_AREA = 1e-12;
// A corner is convex when the turn at it is at most this (a straight corner included).
constexpr double CONVEX_TURN = 3.14159265358979323846;
// The nearest-edge search starts at this squared screen distance.
constexpr double NEAREST_START = 1000000.0;
// Display mode and binding pairs under which picking tests faces instead of edges.
constexpr std::int32_t SHADED_DISPLAY_MODE = 1;

// Stored coordinates are multiplied by this to reach the model's units. It applies to points only;
// the normals in this file are passed on without it.
double unit_factor(entity_tag entity) {
    return unit_factors_of(entity).factor;
}

// Facet data belongs to the target, while the placement belongs to the occurrence. A handle that
// is not a proxy comes back unchanged, so callers can pass either kind.
entity_tag target_of(entity_tag entity) {
    return is_proxy_handle(entity) != 0 ? proxy_target(entity) : entity;
}

// Modes 1, 4 and 8 show both sides of a face; with any other value only the front triangle is
// emitted.
bool reverse_emitted(std::int32_t side_mode) {
    return side_mode == 1 || side_mode == 4 || side_mode == 8;
}

// The side mode of the facet-set entity (of its target).
std::int32_t side_mode_of(entity_tag entity) {
    return facet_side_mode(target_of(entity));
}

// Emits one triangle (points and normals of three corners), and again reversed with negated
// normals for the two-sided modes.
void emit_sided(const double points[9], const double normals[9], std::int32_t side_mode) {
    triangle_emit(nullptr, nullptr, points, normals);
    if (!reverse_emitted(side_mode)) return;
    double back_points[9], back_normals[9];
    for (int corner = 0; corner < 3; ++corner)
        for (int k = 0; k < 3; ++k) {
            // Taking the corners in the order 2, 1, 0 flips the winding, and each normal moves
            // with its own corner: back corner 0 gets front corner 2 and that corner's normal,
            // negated.
            back_points[3 * corner + k] = points[3 * (2 - corner) + k];
            back_normals[3 * corner + k] = -normals[3 * (2 - corner) + k];
        }
    triangle_emit(nullptr, nullptr, back_points, back_normals);
}

// The area vector of the triangle (a, b, p) along the normal (twice its signed area).
double area_along(const double* a, const double* b, const double* p, const double* normal) {
    // The cross products of successive corners are summed round the triangle, so the origin's
    // share cancels and no edge vectors are needed. For (0,0,0), (2,0,0), (0,2,0) and normal
    // (0,0,1) the result is 4, twice the area of 2. The sign turns negative when the corners run
    // clockwise about the normal, and the value scales with the normal's length.
    double sum[3] = {0.0, 0.0, 0.0};
    const double* corners[3] = {a, b, p};
    for (int e = 0; e < 3; ++e) {
        const double* u = corners[e];
        const double* v = corners[(e + 1) % 3];
        sum[0] += u[1] * v[2] - u[2] * v[1];
        sum[1] += u[2] * v[0] - u[0] * v[2];
        sum[2] += u[0] * v[1] - u[1] * v[0];
    }
    return sum[0] * normal[0] + sum[1] * normal[1] + sum[2] * normal[2];
}
}  // namespace

// ---- Drawn edges -------------------------------------------------------------------------------

std::vector<facet_edge_ends> facet_drawn_edges(entity_tag entity, std::int32_t mode) {
    // Walks the corner uses of each face and returns edges as pairs of position numbers, not
    // coordinates, so callers still have to fetch, place and scale the ends. For a square split
    // into triangles 0-1-2 and 0-2-3 it gives 0-1, 1-2, 0-2, 2-3 and 3-0: the shared diagonal is
    // dropped as 2-0 and kept as 0-2.
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = facet_set_of(entity);
    // Edge marks count only when the set has groups and the mode is not 0; otherwise hidden inner
    // edges are returned too.
    const bool marked_only = mode != 0 && attr_int_get(set, s.group_count) > 0;
    const std::int32_t faces = attr_int_get(set, s.face_count);
    std::vector<facet_edge_ends> edges;
    for (std::int32_t f = 0; f < faces; ++f) {
        const facet_extent e = facet_face_extent(set, f);
        for (std::int32_t k = 0; k < e.count; ++k) {
            // These are use numbers, not vertex numbers. The modulo joins the last corner to the
            // first, and a face with no uses does not reach it because the loop body is not
            // entered.
            const std::int32_t here = e.start + k, next = e.start + (k + 1) % e.count;
            // The word of the next use carries both the edge's far vertex, in the masked bits, and
            // the mark of the edge leading to it, so it is read once and tested again below.
            const std::uint32_t next_word = facet_word(set, s.use_positions, next);
            const std::uint32_t a = facet_use_vertex(set, here), b = next_word & FACET_INDEX_MASK;
            // A negative link means no face lies across this edge. Such an edge turns up in one
            // face only, so it has to be kept even when it runs from the higher vertex to the
            // lower, like 3-0 in the square.
            const bool rim = facet_int(set, s.use_links, here) < 0;
            if (a >= b && !rim) continue;  // an inner edge is drawn from its lower end only
            if (marked_only && (next_word & FACET_MARK_BIT) == 0) continue;
            edges.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)});
        }
    }
    return edges;
}

// ---- Picking -----------------------------------------------------------------------------------

namespace {
// Faces are tested only in the shaded display mode, and then only if the view's binding pair
// allows it: a first value of 2, or the pair 0 and 6, is enough alone, while a first value of 1
// leaves the choice to the entity's own flag. Everything else is picked by edges.
bool pick_is_shaded(entity_tag entity) {
    if (display_mode_get() != SHADED_DISPLAY_MODE) return false;
    std::int32_t slot = 0, first = 0, second = 0;
    pick_view_slot_get(&slot);
    view_binding_pair_get(slot, &first, &second);
    if (first == 2 || (first == 0 && second == 6)) return true;
    std::uint8_t flag = 0;
    entity_record_flag_get(target_of(entity), &flag);
    return first == 1 && flag != 0;
}

// Every face polygon hit-tested in the model's units; true on the first hit.
bool pick_faces(entity_tag entity, double factor) {
    const std::int32_t faces = facet_face_count(entity);
    std::vector<double> points, normals;
    for (std::int32_t f = 0; f < faces; ++f) {
        const std::int32_t n = facet_face_size(entity, f);
        // A face without corners has nothing to test. The two buffers are shared by all faces and
        // resized for each one, so their contents are valid only within one pass of the loop.
        if (n == 0) continue;
        points.resize(3 * static_cast<std::size_t>(n));
        normals.resize(points.size());
        facet_face_points(entity, f, points.data());
        facet_face_normals(entity, f, normals.data());
        for (double& value : points) value *= factor;
        std::int32_t hit = 0;
        polygon_pick_test(&n, points.data(), normals.data(), &hit);
        if (hit != 0) return true;
    }
    return false;
}

// A stored position of the facet set (unplaced, single precision widened).
void stored_position(entity_tag entity, std::int32_t position, double out[3]) {
    facet_vector_get(facet_view_of(entity).store, FACET_POSITIONS, position, out);
}

// The test also writes the segment's window ends, which are dropped here because only the hit
// matters to the callers.
bool pick_segment(const double ends[6]) {
    std::int32_t hit = 0;
    double window_ends[6];
    pick_test_segment(ends, window_ends, &hit);
    return hit != 0;
}
}  // namespace

// Answers through hit_out alone: the hit point is set to zero and the status to 0 on every path,
// including a set that is not loaded. An entity with a usable source also leaves with hit 0, since
// its picking is done through that source. Otherwise faces or drawn edges are tested until the
// first hit.
void facet_set_pick(entity_tag entity, double hit_point[3], std::int32_t* status_out,
                    std::int32_t* hit_out, std::int32_t mode) {
    *hit_out = 0;
    const bool occurrence = is_proxy_handle(entity) != 0;
    persistent_object* set_entity = facet_target_object(entity);
    const std::uint32_t set_handle =
        set_entity != nullptr ? attr_handle_get(set_entity, facet_entity_fields().entity_facet_set)
                              : 0;
    // A missing target object leaves the handle at 0, and then the warning is all that happens; a
    // handle that is set but not live is also passed to the archive's record call.
    if (set_entity == nullptr || store_handle_is_live(set_handle) == 0) {
        report_warning(__FILE__, __LINE__, "facet set %u of entity %u is not loaded", set_handle,
                       entity);
        if (set_handle != 0) archive_entity_record(set_handle, nullptr);
    } else if (facet_usable_source(target_of(entity)) == 0) {
        // The source is looked up on the target, because an occurrence handle carries only the
        // placement.
        const double factor = unit_factor(entity);
        if (pick_is_shaded(entity)) {
            *hit_out = pick_faces(entity, factor) ? 1 : 0;
        } else {
            const std::vector<facet_edge_ends> edges = facet_drawn_edges(entity, mode);
            for (const facet_edge_ends& edge : edges) {
                double stored[6], ends[6];
                stored_position(entity, edge.first, stored);
                stored_position(entity, edge.second, stored + 3);
                for (int p = 0; p < 2; ++p) {
                    facet_point_place(facet_view_of(entity), stored + 3 * p, ends + 3 * p);
                    for (int k = 0; k < 3; ++k) ends[3 * p + k] *= factor;
                }
                if (pick_segment(ends)) {
                    *hit_out = 1;
                    break;
                }
            }
            // This depends on the list being empty, not on the edges having missed. Asking again
            // with mode 0 ignores the marks, so a set whose edges are all unmarked can still be
            // picked.
            if (edges.empty()) {
                // No edge is drawn (every inner edge hidden): every edge once, by its lower end.
                for (const facet_edge_ends& edge : facet_drawn_edges(entity, 0)) {
                    if (edge.first >= edge.second) continue;
                    double stored[6], ends[6];
                    stored_position(entity, edge.first, stored);
                    stored_position(entity, edge.second, stored + 3);
                    for (int k = 0; k < 6; ++k) stored[k] *= factor;
                    for (int p = 0; p < 2; ++p) {
                        for (int k = 0; k < 3; ++k) ends[3 * p + k] = stored[3 * p + k];
                        if (occurrence)
                            transform_point_by_placement(stored + 3 * p, entity, ends + 3 * p);
                    }
                    if (pick_segment(ends)) {
                        *hit_out = 1;
                        break;
                    }
                }
            }
        }
    }
    hit_point[0] = hit_point[1] = hit_point[2] = 0.0;
    *status_out = 0;
}

// Takes the entity by pointer and supplies the current draw mode, so that picking follows the same
// edge marks as the nearest-edge search.
void facet_set_pick_entry(const entity_tag* entity, double hit_point[3], std::int32_t* status_out,
                          std::int32_t* hit_out) {
    facet_set_pick(*entity, hit_point, status_out, hit_out, facet_draw_mode_get());
}

// Returns a squared screen distance, not a distance. nearest_out is written only when an edge lies
// closer than the starting value, so for a set without edges, or with all of them 1000 or more
// screen units away, the result is 1000000 and the caller's point stays untouched.
double facet_edge_nearest_on_screen(entity_tag entity, const double screen[2], double,
                                    double nearest_out[2]) {
    double best = NEAREST_START;
    const bool occurrence = is_proxy_handle(entity) != 0;
    const entity_tag own = target_of(entity);
    const double factor = unit_factor(own);
    for (const facet_edge_ends& edge : facet_drawn_edges(entity, facet_draw_mode_get())) {
        double a[2], b[2];
        const std::int32_t positions[2] = {edge.first, edge.second};
        double* projected[2] = {a, b};
        for (int p = 0; p < 2; ++p) {
            double point[3], placed[3];
            facet_position_get(own, positions[p], point);
            for (double& value : point) value *= factor;
            // An entity that is not an occurrence has no placement to apply, so the scaled point
            // is copied first and replaced only for an occurrence.
            for (int k = 0; k < 3; ++k) placed[k] = point[k];
            if (occurrence) transform_point_by_placement(point, entity, placed);
            view_point_project(placed, projected[p]);
        }
        const double ab[2] = {b[0] - a[0], b[1] - a[1]};
        const double as[2] = {screen[0] - a[0], screen[1] - a[1]};
        const double squared = ab[0] * ab[0] + ab[1] * ab[1];
        double closest[2] = {a[0], a[1]};
        // An edge seen end on projects to a single point; skipping the division then leaves the
        // first end as the closest point.
        if (squared > 0.0) {
            // The share of the way from a to b at which the screen point falls, clamped to the
            // segment by the branches below. With a (0,0), b (4,0) and the screen point (1,3), t
            // is 4 / 16 = 0.25, the closest point is (1,0) and the squared distance is 9. At 0 or
            // less the first end stays.
            const double t = (as[0] * ab[0] + as[1] * ab[1]) / squared;
            if (t >= 1.0) {
                closest[0] = b[0];
                closest[1] = b[1];
            } else if (t > 0.0) {
                closest[0] = a[0] + t * ab[0];
                closest[1] = a[1] + t * ab[1];
            }
        }
        const double dx = screen[0] - closest[0], dy = screen[1] - closest[1];
        const double distance = dx * dx + dy * dy;
        // The strict comparison keeps the earliest edge when several are equally near.
        if (distance < best) {
            best = distance;
            nearest_out[0] = closest[0];
            nearest_out[1] = closest[1];
        }
    }
    return best;
}

// ---- Triangulation -----------------------------------------------------------------------------

bool corner_is_convex(const double* previous, const double* point, const double* next,
                      const double* normal) {
    // Both vectors point backwards along the outline, so the angle between them equals the turn
    // from the incoming to the outgoing edge. About +z, going (0,0), (1,0), (1,1) turns left by 90
    // degrees and is convex. Going on to (1,-1) instead is a right turn, which has to read as 270
    // degrees rather than -90 for the comparison to reject it.
    double back[3], ahead[3];
    for (int k = 0; k < 3; ++k) {
        back[k] = previous[k] - point[k];
        ahead[k] = point[k] - next[k];
    }
    return vec3_signed_angle(back, ahead, normal) <= CONVEX_TURN;
}

// previous, current and next are places in the index list, not vertex numbers. A vertex listed
// again at another place is still tested, but it coincides with a corner of the ear, gives a zero
// area and so counts as outside.
bool ear_contains_vertex(std::int32_t n, const std::int32_t* indices, const double* points,
                         const double* normal, std::int32_t previous, std::int32_t current,
                         std::int32_t next) {
    const double* a = points + 3 * indices[previous];
    const double* b = points + 3 * indices[current];
    const double* c = points + 3 * indices[next];
    for (std::int32_t k = 0; k < n; ++k) {
        if (k == previous || k == current || k == next) continue;
        const double* p = points + 3 * indices[k];
        // All three part areas must be positive, which assumes the ear runs counterclockwise about
        // the normal. In the ear (0,0), (2,0), (0,2) the point (0.5,0.5) gives 1, 2 and 1 and is
        // inside; (1,0) gives 0 on the first edge and is outside.
        if (area_along(a, b, p, normal) > EAR_INSIDE_AREA &&
            area_along(b, c, p, normal) > EAR_INSIDE_AREA &&
            area_along(c, a, p, normal) > EAR_INSIDE_AREA)
            return true;
    }
    return false;
}

// The three numbers index points and normals alike, so each corner brings its own normal and
// shading can vary across the triangle.
void facet_triangle_emit(std::int32_t a, std::int32_t b, std::int32_t c, const double* points,
                         const double* normals, std::int32_t side_mode) {
    double corner_points[9], corner_normals[9];
    const std::int32_t corners[3] = {a, b, c};
    for (int corner = 0; corner < 3; ++corner)
        for (int k = 0; k < 3; ++k) {
            corner_points[3 * corner + k] = points[3 * corners[corner] + k];
            corner_normals[3 * corner + k] = normals[3 * corners[corner] + k];
        }
    emit_sided(corner_points, corner_normals, side_mode);
}

// Cuts one corner at a time off a shrinking list until two are left, which takes n - 2 clips. The
// corners must run counterclockwise about face_normal. For the arrow head (0,0), (2,1), (0,2),
// (1,1) corner 3 is reflex; the search takes corner 0 and emits 3, 0, 1, then the rest gives 3, 1,
// 2.
void facet_polygon_triangulate(const double* face_normal, std::int32_t n,
                               const std::int32_t* index_array, const double* points,
                               const double* normals, std::int32_t side_mode) {
    std::vector<std::int32_t> list(index_array, index_array + n);
    const auto emit = [&](std::int32_t p, std::int32_t i, std::int32_t q) {
        const std::int32_t a = list[p], b = list[i], c = list[q];
        // Indices are compared, not coordinates. The list 0, 1, 1, 2 takes two clips but emits one
        // triangle; the clip still has to happen for the list to shrink.
        if (a == b || b == c || c == a) return;  // a corner repeated: no area to show
        facet_triangle_emit(a, b, c, points, normals, side_mode);
    };
    if (n < 4) {
        if (n == 3) emit(0, 1, 2);
        return;
    }
    // One flag for each original corner is enough because the list only gets shorter. The early
    // return above comes before this allocation, so the release at the end covers it.
    std::uint8_t* convex = static_cast<std::uint8_t*>(mem_alloc(n));
    bool wholly_convex = false, known = false;
    std::int32_t start = 0;
    while (list.size() > 2) {
        const std::int32_t m = static_cast<std::int32_t>(list.size());
        const auto corner = [&](std::int32_t i) {
            return corner_is_convex(points + 3 * list[(i + m - 1) % m], points + 3 * list[i],
                                    points + 3 * list[(i + 1) % m], face_normal);
        };
        // A clip changes the turn at both neighbours and shifts the later places, so the flags are
        // worked out again each time. Cutting a corner off a wholly convex polygon leaves a convex
        // one, so from then on both this pass and the ear search are skipped and the old flags are
        // no longer read.
        if (!known || !wholly_convex) {
            wholly_convex = true;
            for (std::int32_t i = 0; i < m; ++i) {
                convex[i] = corner(i) ? 1 : 0;
                if (convex[i] == 0) wholly_convex = false;
            }
            known = true;
        }
        // Clipping the last place leaves start equal to the new length: after place 4 of 5 is
        // removed, 4 % 4 brings it back to 0.
        start %= m;
        // If no corner qualifies as an ear, as can happen with a self-crossing outline, the one at
        // start is clipped anyway, so the loop always ends. In a wholly convex polygon the choice
        // stays at place 0 when it was convex from the start, which makes a fan about the last
        // corner: a square gives 3, 0, 1 and 3, 1, 2.
        std::int32_t chosen = start;
        if (!wholly_convex) {
            for (std::int32_t step = 0; step < m; ++step) {
                const std::int32_t i = (start + step) % m;
                if (convex[i] != 0 && !ear_contains_vertex(m, list.data(), points, face_normal,
                                                           (i + m - 1) % m, i, (i + 1) % m)) {
                    chosen = i;
                    break;
                }
            }
        }
        emit((chosen + m - 1) % m, chosen, (chosen + 1) % m);
        list.erase(list.begin() + chosen);
        start = chosen;  // the clip continues after the position just clipped
    }
    mem_free(convex);
}

// Sends each face of the set to the triangle output in the model's units, and does nothing for an
// entity with a usable source.
void facet_set_triangulate(const entity_tag* entity) {
    if (facet_usable_source(target_of(*entity)) != 0) return;
    const double factor = unit_factor(*entity);
    const std::int32_t side_mode = side_mode_of(*entity);
    const std::int32_t faces = facet_face_count(*entity);
    std::vector<double> points, normals;
    std::vector<std::int32_t> identity;
    for (std::int32_t f = 0; f < faces; ++f) {
        const std::int32_t n = facet_face_size(*entity, f);
        if (n == 0) continue;
        points.resize(3 * static_cast<std::size_t>(n));
        normals.resize(points.size());
        facet_face_points(*entity, f, points.data());
        facet_face_normals(*entity, f, normals.data());
        for (double& value : points) value *= factor;
        // A triangle's corners are already in emission order, so it goes straight out without the
        // index list or the clipping.
        if (n == 3) {
            emit_sided(points.data(), normals.data(), side_mode);
            continue;
        }
        identity.resize(static_cast<std::size_t>(n));
        // The points were gathered for this face alone, so its corners are simply numbered from 0
        // to n - 1.
        for (std::int32_t k = 0; k < n; ++k) identity[k] = k;
        // The first corner's normal serves as the face normal for the convexity and ear tests,
        // while the full array supplies the normals that are emitted. Faces of one or two corners
        // produce nothing there.
        facet_polygon_triangulate(normals.data(), n, identity.data(), points.data(), normals.data(),
                                  side_mode);
    }
}

// ---- Mesh extraction ---------------------------------------------------------------------------

std::int32_t facet_group_mesh_extract(entity_tag entity, std::int32_t group,
                                      const double transform[16], std::int32_t** face_sizes_out,
                                      std::int32_t** vertex_numbers_out,
                                      std::int32_t* vertex_count_out, float** positions_out,
                                      float** normals_out) {
    // Collects the group's faces, renumbers their vertices compactly and fills four arrays that
    // pass to the caller, who releases each with mem_free. vertex_numbers_out holds one entry per
    // corner, face after face, and is split up by the sizes.
    const facet_view& view = facet_view_of(entity);
    const facet_set_keys& s = facet_set_fields();
    const std::int32_t groups = attr_int_get(view.set, s.group_count);
    std::int32_t first = 0, last = 0;
    if (groups > 0 && group < groups) {
        // Each group takes two entries, its first and last face, both inclusive.
        first = facet_int(view.set, s.face_groups, 2 * group);
        last = facet_int(view.set, s.face_groups, 2 * group + 1);
    } else {
        // Faces after the last group count as groups of one face each. With 2 groups ending at
        // face 5, group 2 is face 6 and group 3 is face 5 + 3 - 2 + 1 = 7. Without groups the -1
        // makes the group number the face number itself.
        const std::int32_t after =
            groups > 0 ? facet_int(view.set, s.face_groups, 2 * groups - 1) : -1;
        first = last = after + group - groups + 1;
    }
    // Faces with uses in the range, and their uses.
    std::vector<std::int32_t> sizes, uses;
    const std::int32_t face_total = attr_int_get(view.set, s.face_count);
    for (std::int32_t f = std::max(first, 0); f <= last && f < face_total; ++f) {
        const facet_extent e = facet_face_extent(view.set, f);
        // Empty faces get no size entry, so the returned count can be smaller than the group's
        // range of faces.
        if (e.count == 0) continue;
        sizes.push_back(e.count);
        for (std::int32_t k = 0; k < e.count; ++k) uses.push_back(e.start + k);
    }
    // Local vertex numbers in order of first use.
    std::vector<std::int32_t> numbers(uses.size()), locals;
    // These starting values make the table below zero entries long when the group has no uses.
    std::int32_t lowest = 0, highest = -1;
    for (std::size_t u = 0; u < uses.size(); ++u) {
        numbers[u] = static_cast<std::int32_t>(facet_use_vertex(view.set, uses[u]));
        if (u == 0 || numbers[u] < lowest) lowest = numbers[u];
        if (u == 0 || numbers[u] > highest) highest = numbers[u];
    }
    // The table spans only the vertex numbers that occur, with -1 for those not yet met. Vertices
    // 7, 9, 7, 5 need five entries, for 5 to 9, and become 0, 1, 0, 2.
    std::vector<std::int32_t> remap(static_cast<std::size_t>(highest - lowest + 1), -1);
    std::vector<std::size_t> first_use;
    for (std::size_t u = 0; u < uses.size(); ++u) {
        std::int32_t& local = remap[static_cast<std::size_t>(numbers[u] - lowest)];
        if (local < 0) {
            local = static_cast<std::int32_t>(first_use.size());
            // The use that first names a vertex later supplies its normal; other normals at the
            // same vertex within the group are dropped.
            first_use.push_back(u);
        }
        numbers[u] = local;
    }
    const std::int32_t vertex_count = static_cast<std::int32_t>(first_use.size());
    const double factor = unit_factor(entity);
    float* positions = static_cast<float*>(mem_alloc_pool1(12 * vertex_count));
    float* normals = static_cast<float*>(mem_alloc_pool1(12 * vertex_count));
    for (std::int32_t v = 0; v < vertex_count; ++v) {
        const std::int32_t use = uses[first_use[v]];
        double stored[3], point[3], normal[3], turned[3];
        facet_vector_get(view.store, FACET_POSITIONS,
                         static_cast<std::int32_t>(facet_use_vertex(view.set, use)), stored);
        for (double& value : stored) value *= factor;
        facet_point_place(view, stored, point);
        facet_vector_get(view.store, FACET_NORMALS, facet_int(view.set, s.use_normals, use),
                         normal);
        facet_normal_turn(view, normal, turned);
        for (int r = 0; r < 3; ++r) {
            positions[3 * v + r] = static_cast<float>(point[r]);
            // Only the normals go through the transform, by the first three columns of its rows;
            // the fourth column is left out so that a translation cannot bend a direction. The
            // result is not normalized again, so a scaling transform changes its length.
            const double* row = transform + 4 * r;
            normals[3 * v + r] =
                static_cast<float>(row[0] * turned[0] + row[1] * turned[1] + row[2] * turned[2]);
        }
    }
    const std::int32_t face_count = static_cast<std::int32_t>(sizes.size());
    *face_sizes_out = static_cast<std::int32_t*>(mem_alloc(4 * std::max(face_count, 1)));
    // The allocations for sizes and numbers have room for at least one entry, so an empty group
    // does not ask for zero bytes there.
    std::copy(sizes.begin(), sizes.end(), *face_sizes_out);
    *vertex_numbers_out =
        static_cast<std::int32_t*>(mem_alloc(4 * std::max<std::int32_t>(numbers.size(), 1)));
    std::copy(numbers.begin(), numbers.end(), *vertex_numbers_out);
    *vertex_count_out = vertex_count;
    *positions_out = positions;
    *normals_out = normals;
    return face_count;
}
