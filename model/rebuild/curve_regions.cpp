// Curve loops and nested regions. Chains are built from records of the default pool: a chain
// record owns its elements through first and last and the elements' first links; lists of chains
// run through next. The test rays and the crossings of a curve with a ray's line are the feature
// services' (services/features/region_rays.h); a single curve's plane and parameter range the
// shared services' (services/shared/curve_planes.h).
#include "model/rebuild/curve_regions.h"

#include <cmath>
#include <vector>

#include "access/accessors.h"
#include "access/curve_measures.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "model/rebuild/solid_op.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/features/region_rays.h"
#include "services/kernel/kernel.h"
#include "services/shared/curve_planes.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;

// The test is on each coordinate, not on the distance, so two points a little under the tolerance
// apart in all three coordinates still match. The comparison is strict: a tolerance of 0 matches
// nothing, not even equal points, and a NaN coordinate never matches.
bool same_point(const double* a, const double* b, double tolerance) {
    for (int c = 0; c < 3; ++c)
        if (!(std::fabs(a[c] - b[c]) < tolerance)) return false;
    return true;
}

// The allocated memory is overwritten with a default record, so tag is 0 and the links are null. A
// new record therefore reads as a chain until its tag is set.
curve_chain_record* record_new() {
    auto* record = static_cast<curve_chain_record*>(
        mem_alloc(static_cast<std::int32_t>(sizeof(curve_chain_record))));
    *record = curve_chain_record{};
    return record;
}

// A chain record around a single element.
curve_chain_record* chain_of(curve_chain_record* element) {
    curve_chain_record* chain = record_new();
    for (int c = 0; c < 3; ++c) {
        // The element's own link must be null here: the new chain has one element, which is both
        // first and last, and walks of the chain stop at a null link.
        chain->start[c] = element->start[c];
        chain->end[c] = element->end[c];
    }
    chain->first = element;
    chain->last = element;
    return chain;
}

void copy_point(const double* from, double* to) {
    for (int c = 0; c < 3; ++c) to[c] = from[c];
}

// Whether a curve closed by itself is too small to be a loop: a line, an arc of no length, a
// curve of no parameter span.
bool degenerate_closed(entity_tag curve) {
    const std::int32_t class_code = entity_class_code(&curve);
    // A line whose ends meet within the caller's tolerance has no area to enclose, whatever its
    // parameter range.
    if (class_code == CLASS_LINE.value) return true;
    if (class_code == CLASS_ARC.value) {
        // The measure starts at zero, so an arc for which none is written counts as degenerate.
        // The limit is region_tolerance, not the tolerance with which the curves are chained.
        double measure = 0.0;
        (void)curve_record_measure(curve, &measure);
        return std::fabs(measure) < region_tolerance;
    }
    curve_evaluator* evaluator = curve_evaluator_create(curve);
    // A curve that cannot be evaluated is treated as degenerate, and curve_chains_build then drops
    // it.
    if (evaluator == nullptr) return true;
    double first = 0.0, last = 0.0;
    curve_param_range(evaluator, &first, &last);
    curve_evaluator_free(evaluator);
    return last - first < region_tolerance;
}

// Takes the chain out of the list; answers the chain that followed it.
curve_chain_record* unlink(curve_chain_record** list, curve_chain_record* chain) {
    // The walk goes over the links rather than the records, so removing the head needs no case of
    // its own.
    for (curve_chain_record** at = list; *at != nullptr; at = &(*at)->next) {
        if (*at != chain) continue;
        *at = chain->next;
        break;
    }
    // The follower must be read before next is cleared. Clearing it leaves the chain free to be
    // pushed onto either list.
    curve_chain_record* following = chain->next;
    chain->next = nullptr;
    return following;
}

// Pushing at the head makes a list run from the newest chain to the oldest.
void push(curve_chain_record** list, curve_chain_record* chain) {
    chain->next = *list;
    *list = chain;
}

std::int32_t list_count(const curve_chain_record* list) {
    std::int32_t count = 0;
    for (; list != nullptr; list = list->next) ++count;
    return count;
}

// The fraction is of the evaluator's own span: 0 is its start, 1 its end. Order 0 asks for the
// point without derivatives.
Vec point_on(curve_evaluator* evaluator, double fraction) {
    curve_eval_result out{};
    curve_evaluate(evaluator, /*order=*/0, evaluator->start + fraction * evaluator->span, &out);
    return vec3_math::vec_of(out.values);
}

// A new kernel list of the loop's or chain's curve tags in chain order.
std::int32_t tag_list_of(const curve_chain_record* chain) {
    std::int32_t kind = KERNEL_LIST_INTS, list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    const std::int32_t append = 0, one = 1;
    // On an element record the link named first leads to the next element, so this walks the whole
    // run and ends at the null link of the last one.
    for (const curve_chain_record* element = chain->first; element != nullptr;
         element = element->first) {
        const auto tag = static_cast<std::int32_t>(element->tag);
        kernel_list_ints_add(&list, &append, &one, &tag, &error);
    }
    return list;
}

// The entry may itself be the tag of a list. The nesting of regions, loops and curves is built
// that way.
void tags_append(std::int32_t list, std::int32_t tag) {
    const std::int32_t append = 0, one = 1;
    std::int32_t error = 0;
    kernel_list_tags_add(&list, &append, &one, &tag, &error);
}

std::int32_t tags_list_new() {
    std::int32_t kind = KERNEL_LIST_TAGS, list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    return list;
}

// Keeps the crossings of a new list that no kept crossing already stands for; answers how many
// were kept, and frees the others.
std::int32_t keep_new_crossings(crossing_point* list, crossing_point** kept) {
    std::int32_t count = 0;
    while (list != nullptr) {
        // The link is read first because the record is then either freed or relinked into the kept
        // list.
        crossing_point* next = list->next;
        bool seen = false;
        // The kept list grows during the walk, so duplicates within the new list are found as well
        // as those of earlier curves. The limit is a squared length: a gap of 1e-7 gives 1e-14 and
        // merges, a gap of 1e-5 gives 1e-10 and stays apart.
        for (const crossing_point* other = *kept; other != nullptr && !seen; other = other->next) {
            const Vec gap = vec3_math::vec_of(list->point) - vec3_math::vec_of(other->point);
            seen = vec3_math::dot(gap, gap) < region_merge_distance2;
        }
        if (seen) {
            mem_free(list);
        } else {
            list->next = *kept;
            *kept = list;
            ++count;
        }
        list = next;
    }
    return count;
}

std::int32_t largest_axis(const double* direction) {
    const double x = std::fabs(direction[0]), y = std::fabs(direction[1]),
                 z = std::fabs(direction[2]);
    // On a tie y wins over x, and z wins only when strictly larger: (1, 1, 1) gives axis 1. The
    // component chosen is later a divisor, and in a unit direction the largest one is at least
    // about 0.577.
    const std::int32_t axis = y >= x ? 1 : 0;
    return z > std::fabs(direction[axis]) ? 2 : axis;
}

}  // namespace

// ---- Chains -----------------------------------------------------------------------------------

std::int32_t chain_end_match(const curve_chain_record* a, const curve_chain_record* b,
                             double tolerance) {
    // The two parts are added up. If a runs from Q to P and b from P to Q, a's start is on b's end
    // (2) and a's end on b's start (3), which gives 5.
    std::int32_t match = 0;
    if (same_point(a->start, b->start, tolerance))
        match += 1;
    else if (same_point(a->start, b->end, tolerance))
        match += 2;
    if (same_point(a->end, b->start, tolerance))
        match += 3;
    else if (same_point(a->end, b->end, tolerance))
        match += 4;
    return match;
}

// Only the links are turned round. The start and end points of the record stay as they are, so a
// caller that needs them exchanged must see to it.
void chain_reverse(curve_chain_record* chain) {
    if (chain->first == nullptr || chain->first == chain->last) return;
    curve_chain_record* reversed = nullptr;
    for (curve_chain_record* element = chain->first; element != nullptr;) {
        curve_chain_record* next = element->first;
        element->first = reversed;
        reversed = element;
        element = next;
    }
    // The old first element becomes the last, and its link is already null because the reversed
    // run was begun from null. This must be set before first is overwritten.
    chain->last = chain->first;
    chain->first = reversed;
}

// Chain b survives with a's run put before its first element (odd match) or after its last (even
// match). Its end at the contact moves to a's far end. For 5 and 6 no point is copied and b keeps
// its ends.
void chain_merge(std::int32_t match, curve_chain_record* a, curve_chain_record* b) {
    const bool a_is_chain = a->tag == 0;
    // A start on a start, or an end on an end, means that the two runs go opposite ways, so a's
    // order is turned before joining. If a holds x, y and its end meets b's end, b continues with
    // y, x. A single element has no order to turn.
    if (a_is_chain && (match == 1 || match == 4)) chain_reverse(a);
    switch (match) {
        case 1:
            copy_point(a->end, b->start);
            break;
        case 2:
            copy_point(a->end, b->end);
            break;
        case 3:
            copy_point(a->start, b->start);
            break;
        case 4:
            copy_point(a->start, b->end);
            break;
        default:
            break;
    }
    // These are read after the reversal, so that they name the ends of the run in its new order.
    curve_chain_record* run_first = a_is_chain ? a->first : a;
    curve_chain_record* run_last = a_is_chain ? a->last : a;
    // When appending, the run is closed with a null link before it is hung on b's last element.
    // When prepending, b's last element does not change.
    if (match % 2 == 0) {
        run_last->first = nullptr;
        b->last->first = run_first;
        b->last = run_last;
    } else {
        run_last->first = b->first;
        b->first = run_first;
    }
    // Only the chain record is freed, since its elements now belong to b. A single element has
    // itself become part of b and must stay.
    if (a_is_chain) mem_free(a);
}

void chain_list_free(curve_chain_record* chains) {
    while (chains != nullptr) {
        curve_chain_record* next = chains->next;
        // Each link is read before the record that holds it is freed. A null list frees nothing.
        for (curve_chain_record* element = chains->first; element != nullptr;) {
            curve_chain_record* following = element->first;
            mem_free(element);
            element = following;
        }
        mem_free(chains);
        chains = next;
    }
}

std::int32_t chain_element_count(const curve_chain_record* chain) {
    std::int32_t count = 0;
    for (const curve_chain_record* element = chain->first; element != nullptr;
         element = element->first)
        ++count;
    return count;
}

void curve_chains_build(std::int32_t n, const entity_tag* curves, double tolerance,
                        std::int32_t* loop_count, std::int32_t* chain_count,
                        curve_chain_record** loops, curve_chain_record** chains) {
    *loops = nullptr;
    *chains = nullptr;
    for (std::int32_t k = 0; k < n; ++k) {
        curve_chain_record* record = record_new();
        record->tag = curves[k];
        (void)curve_end_points_get(&curves[k], record->start, record->end);
        // A curve closed by itself is settled before any matching, so it never joins an open chain
        // even if it touches one.
        if (same_point(record->start, record->end, tolerance)) {
            if (degenerate_closed(curves[k]))
                mem_free(record);
            else
                push(loops, chain_of(record));
            continue;
        }
        // The record, then the chain it grew into, is matched against each open chain in turn.
        curve_chain_record* matching = record;
        // Take curves PQ, QR and RP. PQ starts a chain, QR matches it with 2 and is appended, so
        // that it runs from P to R. RP then matches with 5 and is put in front, and the chain RP,
        // PQ, QR moves to the loops.
        bool closed = false;
        for (curve_chain_record* chain = *chains; chain != nullptr && !closed;) {
            const std::int32_t match = chain_end_match(matching, chain, tolerance);
            if (match == 0) {
                chain = chain->next;
                continue;
            }
            // The chain leaves the open list before it is merged, because it may end up among the
            // loops. Unlinking clears its next, so the follower is kept for the rest of the scan.
            curve_chain_record* following = unlink(chains, chain);
            chain_merge(match, matching, chain);
            // The old matching record must not be used after the merge: if it was a chain it has
            // been freed. The grown chain goes on to be tried against the rest of the list, so one
            // curve can join two open chains.
            matching = chain;
            if (match == 5) {
                push(loops, chain);
                closed = true;
            }
            chain = following;
        }
        if (closed) continue;
        // A chain that came out of merging goes back onto the open list (also one whose two
        // ends met the same end, which closes nothing); a record that met none starts one.
        push(chains, matching->tag == 0 ? matching : chain_of(matching));
    }
    *loop_count = list_count(*loops);
    *chain_count = list_count(*chains);
    // Open chains alone have their element order reversed, loops do not. Their start and end
    // points are not exchanged, so the start now lies at the last element. The later steps here
    // read only the links.
    for (curve_chain_record* chain = *chains; chain != nullptr; chain = chain->next)
        chain_reverse(chain);
}

// ---- Plane and containment --------------------------------------------------------------------

void chain_plane_get(const curve_chain_record* loops, double point[3], double plane[3]) {
    // Both results are zeroed first, so every early return leaves a zero point and a zero normal.
    vec3_math::vec_put(Vec{}, point);
    vec3_math::vec_put(Vec{}, plane);
    const curve_chain_record* widest = nullptr;
    std::int32_t most = 0;
    for (const curve_chain_record* loop = loops; loop != nullptr; loop = loop->next) {
        const std::int32_t count = chain_element_count(loop);
        // The comparison is strict, so of several loops with the same number of elements the first
        // in the list is taken.
        if (count > most) {
            most = count;
            widest = loop;
        }
    }
    if (widest == nullptr) return;
    // A single curve yields one chord, which has no neighbour to be crossed with, so the plane is
    // read from the curve's own geometry.
    if (most == 1) {
        std::int32_t header[CURVE_HEADER_WORDS] = {};
        double geometry[CURVE_GEOMETRY_DOUBLES] = {};
        if (curve_header_load(&widest->first->tag, header) != 0) return;
        (void)curve_geometry_load(header, geometry);
        (void)curve_record_plane_get(header, geometry, point, plane);
        return;
    }
    std::vector<Vec> chords;
    for (const curve_chain_record* element = widest->first; element != nullptr;
         element = element->first) {
        curve_evaluator* evaluator = curve_evaluator_create(element->tag);
        if (evaluator == nullptr) continue;
        // Both samples lie inside the curve's range, and the chord runs from the later fraction to
        // the earlier one. All curves are sampled alike, so neighbouring chords stay comparable.
        const Vec from = point_on(evaluator, region_fraction_a);
        const Vec to = point_on(evaluator, region_fraction_b);
        curve_evaluator_free(evaluator);
        chords.push_back(to - from);
        // Overwritten for each curve, so the point returned is on the last curve that could be
        // evaluated.
        vec3_math::vec_put(to, point);
    }
    // Each chord becomes its product with the next; a product of no size counts for nothing.
    for (std::size_t k = 0; k < chords.size(); ++k) {
        // The products replace the chords in place. This works because the index rises: chord k +
        // 1 is still a chord when product k is formed. The last chord has no follower and becomes
        // zero, so four chords give at most three products.
        const Vec product =
            k + 1 < chords.size() ? vec3_math::cross(chords[k], chords[k + 1]) : Vec{};
        chords[k] = vec3_math::length(product) > region_tolerance ? product : Vec{};
    }
    // The first product that is not zero sets the sense of the normal, and later ones are turned
    // to agree. Products (0, 0, 2) and (0, 0, -3) add up to (0, 0, 5), where a plain sum would
    // nearly cancel at reflex corners.
    Vec normal{};
    for (const Vec& product : chords)
        normal =
            normal + (vec3_math::dot(product, normal) < region_orient_limit ? -product : product);
    // A product is never added against the sum, so the sum cannot shrink: it is either zero or
    // longer than the tolerance, and the division is reached only in the second case.
    const double size = vec3_math::length(normal);
    if (size > region_tolerance) normal = (1.0 / size) * normal;
    vec3_math::vec_put(normal, plane);
}

void crossing_list_free(crossing_point* list) {
    while (list != nullptr) {
        crossing_point* next = list->next;
        mem_free(list);
        list = next;
    }
}

void curve_ray_crossings(const curve_chain_record* element, const double point[3],
                         const double direction[3], std::int32_t axis, std::int32_t* count1,
                         crossing_point** list1, std::int32_t* count2, crossing_point** list2) {
    *count1 = *count2 = 0;
    *list1 = *list2 = nullptr;
    curve_evaluator* evaluator = curve_evaluator_create(element->tag);
    // A curve without an evaluator adds no crossings: the counts stay 0 and the lists null.
    if (evaluator == nullptr) return;
    double first = 0.0, last = 0.0;
    curve_param_range(evaluator, &first, &last);
    const double step = (last - first) * region_fraction_b;
    // The loop runs downwards, so the lowest axis with a usable component wins: direction (0, 0.6,
    // 0.8) gives 1. This axis serves only the test for a crossing at the ray's start and may
    // differ from the axis passed in.
    std::int32_t start_axis = 2;
    for (std::int32_t c = 2; c >= 0; --c)
        if (std::fabs(direction[c]) > region_tolerance) start_axis = c;
    std::int32_t found = 0;
    double* points = nullptr;
    curve_ray_intersect(evaluator, point, direction, step, &found, &points);
    const Vec along = vec3_math::vec_of(direction);
    for (std::int32_t k = 0; k < found; ++k) {
        Vec at = vec3_math::vec_of(points + 3 * k);
        // Dividing by the direction makes the sign tell the side: from 5 with a component of -0.8,
        // a crossing at 1 gives (1 - 5) / -0.8 = 5, which is ahead. The caller must pass an axis
        // whose component is not zero.
        const double t_axis = (points[3 * k + axis] - point[axis]) / direction[axis];
        if (std::fabs(points[3 * k + start_axis] - point[start_axis]) < region_tolerance) {
            // A crossing at the ray's start where the curve runs across the ray: a line keeps
            // it, another curve is taken at the middle of its range.
            curve_eval_result out{};
            curve_evaluate(evaluator, /*order=*/1, first + 0.5 * (last - first), &out);
            // At order 1 the values hold the point in the first three places and the first
            // derivative in the next three.
            const double along_tangent = vec3_math::dot(vec3_math::vec_of(out.values + 3), along);
            if (along_tangent * along_tangent <= region_tolerance &&
                entity_class_code(&element->tag) != CLASS_LINE.value)
                at = vec3_math::vec_of(out.values);
        }
        auto* crossing = static_cast<crossing_point*>(
            mem_alloc(static_cast<std::int32_t>(sizeof(crossing_point))));
        vec3_math::vec_put(at, crossing->point);
        // The side comes from the crossing as it was found, even if the point was replaced by the
        // middle of the curve. A crossing exactly at the start counts as ahead.
        const bool ahead = t_axis >= 0.0;
        crossing->next = ahead ? *list1 : *list2;
        (ahead ? *list1 : *list2) = crossing;
        ++(ahead ? *count1 : *count2);
    }
    mem_free(points);
    curve_evaluator_free(evaluator);
}

std::int32_t loop_inside_test(const double plane[3], const curve_chain_record* a,
                              const curve_chain_record* b) {
    region_ray rays[3];
    std::int32_t ray_count = 0, work = 0;
    for (std::int32_t search = 0; search < 3; ++search) {
        // Each search tries steps 1, 0.5, 0.25 and so on, at most 30 of them, and stops at the
        // first ray found. A failed search leaves its slot to the next one, so the rays found fill
        // the array without gaps.
        for (double step = 1.0; step >= region_tolerance; step *= region_step_factor) {
            if (loop_test_ray(step, &rays[ray_count], a, b, &work) != 0) continue;
            ++ray_count;
            break;
        }
    }
    // Two rays are needed for a verdict; with fewer, a counts as not inside b.
    if (ray_count < 2) return 0;
    if (ray_count == 3) {
        // The ray most nearly along the normal is dropped: it tells least about the plane.
        const Vec normal = vec3_math::vec_of(plane);
        double along[3];
        for (int r = 0; r < 3; ++r)
            along[r] = std::fabs(vec3_math::dot(vec3_math::vec_of(rays[r].direction), normal));
        // On a tie the higher index is dropped, so a zero normal drops ray 2. With 0.1, 0.9 and
        // 0.2 ray 1 goes, and ray 2 moves into its place.
        const int dropped = along[2] >= along[0] && along[2] >= along[1] ? 2
                            : along[1] >= along[0]                       ? 1
                                                                         : 0;
        for (int r = dropped; r < 2; ++r) rays[r] = rays[r + 1];
    }
    std::int32_t axes[2], totals[2][2] = {};
    for (int r = 0; r < 2; ++r) axes[r] = largest_axis(rays[r].direction);
    // The kept crossings are held over all curves of b, so a corner where two of them meet is
    // counted once. Emptying the list for each curve would count it twice and turn the parity.
    crossing_point* kept = nullptr;
    for (const curve_chain_record* element = b->first; element != nullptr;
         element = element->first) {
        for (int r = 0; r < 2; ++r) {
            std::int32_t count1 = 0, count2 = 0;
            crossing_point *list1 = nullptr, *list2 = nullptr;
            curve_ray_crossings(element, rays[r].point, rays[r].direction, axes[r], &count1, &list1,
                                &count2, &list2);
            totals[r][0] += keep_new_crossings(list1, &kept);
            totals[r][1] += keep_new_crossings(list2, &kept);
        }
    }
    crossing_list_free(kept);
    // All four counts must be odd. From inside a circle a line in its plane meets it once ahead
    // and once behind; from outside both crossings lie on one side, or there are none, and the
    // counts are even.
    return totals[0][0] % 2 == 1 && totals[0][1] % 2 == 1 && totals[1][0] % 2 == 1 &&
                   totals[1][1] % 2 == 1
               ? 1
               : 0;
}

// ---- Regions ----------------------------------------------------------------------------------

namespace {

// The work of building regions, freed on every path.
struct RegionWork {
    curve_chain_record* loops = nullptr;
    curve_chain_record* chains = nullptr;
    // Not freed by release: pair_matrix_build either hands this list to its caller or deletes it
    // after a failure.
    std::int32_t regions = 0;  // the regions list while it is built
    void release() {
        chain_list_free(loops);
        chain_list_free(chains);
        // The heads are cleared so that a second release finds nothing to free.
        loops = chains = nullptr;
    }
};

// M[i][j] = 1 when loop i lies inside loop j.
std::vector<std::vector<std::int32_t>> containment(const std::vector<curve_chain_record*>& loops,
                                                   const double plane[3]) {
    const std::size_t count = loops.size();
    // Both orders of each pair are tested on their own, so the matrix can hold two loops each
    // inside the other. direct_containment looks for that case. The diagonal stays 0.
    std::vector<std::vector<std::int32_t>> inside(count, std::vector<std::int32_t>(count, 0));
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j)
            if (i != j) inside[i][j] = loop_inside_test(plane, loops[i], loops[j]);
    return inside;
}

// Keeps only direct containment; a loop inside two loops neither of which lies inside the other,
// or two loops each inside the other, is not a nest.
void direct_containment(std::vector<std::vector<std::int32_t>>& inside) {
    // Decisions are read from this full copy while the entries are cleared in the other. Reading
    // the trimmed matrix would hide relations that later triples need.
    const std::vector<std::vector<std::int32_t>> whole = inside;
    const std::size_t count = whole.size();
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j)
            if (whole[i][j] != 0 && whole[j][i] != 0)
                report_error_code(__FILE__, __LINE__, SOLID_OP_PROFILE_KERNEL_FAILED,
                                  "loops %zu and %zu lie each inside the other", i + 1, j + 1);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j)
            for (std::size_t k = j + 1; k < count; ++k) {
                // Each pair of containers j < k is visited once, so both nestings are checked. If
                // loop 0 lies in 1 and 2, and 1 lies in 2, the entry of 0 in 2 is cleared and 0
                // stays directly in 1 alone.
                if (whole[i][j] == 0 || whole[i][k] == 0) continue;
                if (whole[j][k] != 0)
                    inside[i][k] = 0;
                else if (whole[k][j] != 0)
                    inside[i][j] = 0;
                else
                    report_error_code(__FILE__, __LINE__, SOLID_OP_PROFILE_KERNEL_FAILED,
                                      "loop %zu lies inside loops %zu and %zu, which do not nest",
                                      i + 1, j + 1, k + 1);
            }
}

void regions_of_loops(RegionWork& work, std::int32_t* region_count) {
    std::vector<curve_chain_record*> loops;
    for (curve_chain_record* loop = work.loops; loop != nullptr; loop = loop->next)
        loops.push_back(loop);
    double point[3], plane[3];
    chain_plane_get(work.loops, point, plane);
    std::vector<std::vector<std::int32_t>> inside = containment(loops, plane);
    std::vector<std::int32_t> depth(loops.size(), 0);
    std::int32_t deepest = 0;
    // The depth is the number of loops around loop i. It must be summed before direct_containment,
    // which leaves at most one container for each loop.
    for (std::size_t i = 0; i < loops.size(); ++i) {
        for (const std::int32_t in : inside[i]) depth[i] += in;
        if (depth[i] > deepest) deepest = depth[i];
    }
    direct_containment(inside);
    // Loops of even depth bound material from outside, those of odd depth are holes in them. Three
    // concentric loops A, B, C from the outside in have depths 0, 1, 2 and give two regions: A
    // with B, and C alone.
    for (std::int32_t level = 0; level <= deepest; level += 2)
        for (std::size_t i = 0; i < loops.size(); ++i) {
            if (depth[i] != level) continue;
            const std::int32_t region = tags_list_new();
            // The outer loop is appended before the search for its holes, which keeps it first in
            // the region.
            tags_append(region, tag_list_of(loops[i]));
            for (std::size_t k = 0; k < loops.size(); ++k)
                if (inside[k][i] != 0) tags_append(region, tag_list_of(loops[k]));
            tags_append(work.regions, region);
            ++*region_count;
        }
}

}  // namespace

void pair_matrix_build(std::int32_t loop_count, std::int32_t chain_count, curve_chain_record* loops,
                       curve_chain_record* chains, std::int32_t, std::int32_t* region_count,
                       std::int32_t* regions) {
    (void)loop_count;
    (void)chain_count;
    RegionWork work;
    work.loops = loops;
    work.chains = chains;
    *region_count = 0;
    *regions = 0;
    work.regions = tags_list_new();
    // The region count and the list grow inside the guarded call, so a failure part of the way can
    // leave both partly filled. The steps after it put that right.
    const bool finished = guard_cleanup([&] {
        if (work.loops != nullptr) regions_of_loops(work, region_count);
        for (const curve_chain_record* chain = work.chains; chain != nullptr; chain = chain->next) {
            const std::int32_t region = tags_list_new();
            tags_append(region, tag_list_of(chain));
            tags_append(work.regions, region);
            ++*region_count;
        }
    });
    // The chains are released on success and failure alike. The kernel lists hold copies of the
    // curve tags, so they do not depend on the records.
    work.release();
    if (!finished) {
        // The partial list is deleted and the count reset before the error is passed on; the
        // caller's regions value is still 0 at that point.
        curve_regions_delete(work.regions);
        *region_count = 0;
        error_reraise();
    }
    *regions = work.regions;
}

void curve_regions_delete(std::int32_t regions) {
    std::int32_t valid = 0;
    // A tag of 0, or one the kernel no longer finds valid, is left alone.
    if (regions == 0 || kernel_entity_is_valid(regions, &valid) != 0 || valid == 0) return;
    std::int32_t count = 0, error = 0;
    kernel_list_length(&regions, &count, &error);
    // The entries are copied out first, because the lists are deleted from the inside out: the tag
    // lists, then their region, and the outer list last. Deleting an outer list first would lose
    // the tags of those within. The curves themselves are not deleted.
    std::vector<std::int32_t> region_lists(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_list_tags_get(&regions, &first, &count, region_lists.data(), &error);
    for (std::int32_t region : region_lists) {
        std::int32_t loop_count = 0;
        kernel_list_length(&region, &loop_count, &error);
        std::vector<std::int32_t> loop_lists(static_cast<std::size_t>(loop_count));
        if (loop_count > 0)
            kernel_list_tags_get(&region, &first, &loop_count, loop_lists.data(), &error);
        for (std::int32_t loop : loop_lists) kernel_delete_a(&loop, &error);
        kernel_delete_a(&region, &error);
    }
    kernel_delete_a(&regions, &error);
}

void curve_regions_make(std::int32_t n, const entity_tag* curves, double tolerance,
                        std::int32_t* region_count, std::int32_t* regions) {
    std::int32_t loop_count = 0, chain_count = 0;
    curve_chain_record *loops = nullptr, *chains = nullptr;
    curve_chains_build(n, curves, tolerance, &loop_count, &chain_count, &loops, &chains);
    // The ownership of both lists passes on here, so they must not be freed or read afterwards.
    pair_matrix_build(loop_count, chain_count, loops, chains, 0, region_count, regions);
}
