// The result caches of two-ended links (see link_caches.h): a chain of entries in the link's
// word 14, newest first, one per key object. Each entry is computed on first use under a jump
// guard; the codes a computation may raise on its own (no kernel entity, an end node being
// updated, an edge that is not straight) become the reader's status and leave the entry to be
// computed again.
#include "model/rebuild/link_caches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/link_results.h"
#include "objdb/edge_link_queries.h"
#include "runtime/heap.h"
#include "services/features/feature_mode.h"
#include "services/shared/facet_transforms.h"
#include "services/shared/vector_transforms.h"

namespace {

// An edge whose faceting the kernel refuses is faceted again at the retry tolerance while its
// tolerance was below this limit and its curve is not a line, circle or ellipse (model units).
constexpr double FACET_RETRY_LIMIT = 0.001;
// Equal to the limit on purpose of the test that uses it: a retry runs only when the first
// tolerance was below 0.001, so the second attempt is coarser than the first and never repeats it.
constexpr double FACET_RETRY_TOLERANCE = 0.001;
// The kernel's answers after which the faceting is tried again.
constexpr std::int32_t KERNEL_FACET_ANSWERS[] = {15, 14, 1064};
// The data words of an entry after the three of its head.
constexpr std::int32_t CACHE_DATA_WORDS = 13;
constexpr const char* CACHE_DELETE_HOOK = "link_cache_entry_delete_hook";

// Filled on first use by cache_classes_define and read through cache_class_of_kind. The slot of a
// kind is its number less one, so kind 3, the direction, stands in kinds[2].
struct LinkCacheState {
    class_id base = CLASS_NONE;  // the entry class every kind derives from
    class_id kinds[4] = {};      // facets, points, direction, point and direction
};
constinit LinkCacheState link_cache_state;

// Declared ahead because cache_classes_define registers the hook, while the hook's own body tests
// the entry's class and so comes back into cache_classes_define.
void cache_entry_delete_hook(persistent_object* entry);

void cache_classes_define() {
    LinkCacheState& c = link_cache_state;
    // A set base class marks the work as done, so every later call returns here. The base is
    // assigned before the derived classes, so a nested call during the definition would also stop
    // here, with kinds still unfilled.
    if (c.base != CLASS_NONE) return;
    const char* names[4] = {"cache_facets", "cache_points", "cache_direction",
                            "cache_point_direction"};
    // Each class is looked up by name before it is defined, so a class that already exists under
    // the name is reused and not defined twice. The base has LINK_CACHE_COMPUTED + 1 words, which
    // makes the computed word the last of the entry's head.
    c.base = class_by_name("link_cache_entry");
    const bool fresh = c.base == CLASS_NONE;
    if (fresh) {
        c.base = class_define("link_cache_entry", CLASS_NONE, LINK_CACHE_COMPUTED + 1);
        // The next word owns the following entry while the key word is a plain reference: the
        // chain belongs to the link, but an entry has no ownership of the object it is keyed by.
        class_word_kinds_set(c.base, LINK_CACHE_NEXT, 1, WORD_OWNED);
        class_word_kinds_set(c.base, LINK_CACHE_KEY, 1, WORD_REF);
    }
    for (std::int32_t k = 0; k < 4; ++k) {
        c.kinds[k] = class_by_name(names[k]);
        if (c.kinds[k] == CLASS_NONE) c.kinds[k] = class_define(names[k], c.base, CACHE_DATA_WORDS);
    }
    // The word kinds are set only when the base was defined in this call; a base found by name is
    // taken with the word kinds it has.
    if (fresh) class_word_kinds_set(c.kinds[0], LINK_CACHE_FACET_ENTITY, 1, WORD_HANDLE);
    // The function is registered under its name whether or not the classes were found, since the
    // class refers to the hook by that name. The binding itself is made only when the base has no
    // delete hook yet.
    named_callback_register(CACHE_DELETE_HOOK, cache_entry_delete_hook);
    if (class_named_callback(c.base, CLASS_HOOK_DELETE) == nullptr)
        class_bind_named_callback(c.base, CLASS_HOOK_DELETE, CACHE_DELETE_HOOK);
}

// The class of the kind 1 to 4; CLASS_NONE for any other kind.
class_id cache_class_of_kind(std::int32_t kind) {
    // Every lookup of a class goes through here, so the classes are defined before the first entry
    // is made or tested and no separate initialisation call is needed.
    cache_classes_define();
    if (kind < LINK_CACHE_FACETS || kind > LINK_CACHE_POINT_DIRECTION) return CLASS_NONE;
    return link_cache_state.kinds[kind - 1];
}
// The kind is not stored in the entry; its class is the kind. The comparison is exact, so the base
// class matches none of the four kinds.
bool entry_is(const persistent_object* entry, std::int32_t kind) {
    return entry->class_id == cache_class_of_kind(kind);
}

// Only the low byte of the word is the flag. The upper 24 bits are masked off here and preserved
// by entry_computed_set, so a test of the whole word would give a wrong answer if they were in
// use.
bool entry_computed(const persistent_object* entry) {
    return (object_word(entry, LINK_CACHE_COMPUTED) & 0xFF) != 0;
}
// The barrier comes before the write, as it does for the other changes to existing objects here.
// For example a word of 0x1201 cleared with 0 becomes 0x1200.
void entry_computed_set(persistent_object* entry, std::uint8_t computed) {
    object_barrier(entry);
    object_word_set(entry, LINK_CACHE_COMPUTED,
                    (object_word(entry, LINK_CACHE_COMPUTED) & ~0xFFu) | computed);
}

// The cache chain of a two-ended link; null for any other object.
persistent_object* chain_first(const persistent_object* link) {
    // Testing the link type first matters because word LINK_TWO_CACHES is read as a chain only for
    // two-ended links. The null answer lets the walkers and the lookup take any object, or null,
    // as having an empty chain.
    if (link == nullptr || !link_is_two_ended(link)) return nullptr;
    return object_ref(link, LINK_TWO_CACHES);
}

// The entry of the key in the link's chain, and the one before it (null at the head).
persistent_object* link_cache_find(const persistent_object* link, const persistent_object* key,
                                   persistent_object** before = nullptr) {
    // A null key is matched as the id 0, the value link_cache_push stores for it, so a link can
    // hold one entry without a key object. The predecessor is written only when an entry is found;
    // on a miss *before keeps what the caller put there.
    persistent_object* previous = nullptr;
    for (persistent_object* entry = chain_first(link); entry != nullptr;
         previous = entry, entry = object_ref(entry, LINK_CACHE_NEXT))
        if (object_word(entry, LINK_CACHE_KEY) == (key == nullptr ? 0u : object_id(key))) {
            if (before != nullptr) *before = previous;
            return entry;
        }
    return nullptr;
}

// A new entry of the kind for the key at the head of the link's chain, to be computed.
persistent_object* link_cache_push(std::int32_t kind, persistent_object* link,
                                   persistent_object* key) {
    // There is no test for an existing entry: callers must have looked for the key first, or the
    // chain would hold two entries for it and the lookup would see only the newer.
    persistent_object* entry = object_create(cache_class_of_kind(kind));
    object_owner_set(entry, link);
    // The new entry takes over the old head before the link is pointed at the entry. In the other
    // order the rest of the chain would be lost. With a chain B, C, pushing A gives A, B, C.
    object_word_set(entry, LINK_CACHE_NEXT, object_word(link, LINK_TWO_CACHES));
    object_word_set(entry, LINK_CACHE_KEY, key == nullptr ? 0 : object_id(key));
    entry_computed_set(entry, 0);
    object_barrier(link);
    object_word_set(link, LINK_TWO_CACHES, object_id(entry));
    return entry;
}

// Accepts a null link and reports it as id 0, because callers also use it when there is no link at
// all.
void no_entity_report(const persistent_object* link) {
    report_error_code(__FILE__, __LINE__, LINK_NO_KERNEL_ENTITY, "no kernel entity for the link %u",
                      link == nullptr ? 0 : object_id(link));
}

// The entry of the kind for the key, made when the link has none; a two-ended link is needed
// (670019 otherwise, unwinding) and an entry of another kind is the generic error.
persistent_object* entry_of_kind(std::int32_t kind, persistent_object* link,
                                 persistent_object* key) {
    if (link == nullptr || !link_is_two_ended(link)) no_entity_report(link);
    const class_id wanted = cache_class_of_kind(kind);
    if (wanted == CLASS_NONE)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "no cache entry of kind %d",
                          kind);
    // The lookup goes by key alone, so a key can serve one kind per link. Asking for the direction
    // under a key that already holds facets ends in the error below and does not add a second
    // entry.
    persistent_object* entry = link_cache_find(link, key);
    if (entry == nullptr) return link_cache_push(kind, link, key);
    if (entry->class_id != wanted)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "link %u: the cache entry of the key is a %s, not a %s", object_id(link),
                          class_name(entry->class_id), class_name(wanted));
    return entry;
}

// A double takes two words, so the coordinates go to word, word + 2 and word + 4, and a stored
// point covers six words. Any new field must stay clear of all six.
void point_store(persistent_object* entry, std::int32_t word, const double point[3]) {
    for (std::int32_t k = 0; k < 3; ++k) {
        object_barrier(entry);
        object_double_set(entry, word + 2 * k, point[k]);
    }
}
void point_read(const persistent_object* entry, std::int32_t word, double point[3]) {
    for (std::int32_t k = 0; k < 3; ++k) point[k] = object_double(entry, word + 2 * k);
}

// The facet entity handed to the working set for disposal.
void facet_entity_dispose(persistent_object* entry) {
    // Zero means that no entity is held. The entry's word is left as it is, so a caller that keeps
    // the entry must overwrite it afterwards, as link_cache_compute_facets does.
    const std::uint32_t facets = object_word(entry, LINK_CACHE_FACET_ENTITY);
    if (facets != 0) set_member_add(facets);
}

// Bound to the base class, so it has to sort out the kinds itself; the other three hold only
// numbers and need no disposal.
void cache_entry_delete_hook(persistent_object* entry) {
    if (entry_is(entry, LINK_CACHE_FACETS)) facet_entity_dispose(entry);
}

// The edge's size in model units: the kernel's tolerance of the edge scaled; 0 when the kernel
// gives none.
double edge_scaled_size(kernel_tag edge) {
    // A failed query is not an error here. The answer 0 cannot exceed a tolerance of zero or more,
    // so the caller simply keeps the tolerance it was given.
    double size = 0.0;
    std::int32_t error = 0;
    kernel_entry_194(&edge, &size, &error);
    return error == 0 ? size * current_unit_factor() : 0.0;
}

// The points of the edge from its start to its end (in its own sense) within the chord
// tolerance; the kernel's answer. The kernel walks the curve forward, so the points are taken in
// the curve's order and turned round for an edge that runs against its curve; a closed edge is
// faceted in two halves, through its middle.
std::int32_t edge_points_facet(kernel_tag edge, double tolerance, std::vector<double>* points) {
    points->clear();
    std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
    const std::int32_t flag = 0;
    double start[3], end[3], t0 = 0, t1 = 0;
    kernel_curve_query(&edge, &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
    if (error != 0) return error;
    std::vector<std::array<double, 3>> stops{{start[0], start[1], start[2]}};
    // A closed edge's two ends are one point (within the kernel's resolution).
    if (std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]) <=
        KERNEL_LINEAR_RESOLUTION) {
        // Start and end coincide on a closed edge, so the pair alone would not describe a stretch.
        // The middle parameter gives a third stop: with t0 = 0 and t1 = 6 it is the curve's point
        // at 3, and the stops become start, middle, end.
        const double middle_parameter = 0.5 * (t0 + t1);
        const std::int32_t derivatives = 0;
        double middle[3];
        kernel_curve_evaluate(&curve, &middle_parameter, &derivatives, middle, &error);
        if (error != 0) return error;
        stops.push_back({middle[0], middle[1], middle[2]});
    }
    stops.push_back({end[0], end[1], end[2]});
    const double angle = 0.0, longest = 0.0;
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        std::int32_t list = 0, count = 0;
        kernel_entry_168(&edge, stops[k].data(), stops[k + 1].data(), &tolerance, &angle, &longest,
                         &list, &count, &error);
        if (error != 0) return error;
        std::vector<double> values(static_cast<std::size_t>(3 * count));
        // List positions count from 1, and each point is three reals: 5 points are read as 15
        // values from position 1.
        const std::int32_t position = 1, length = 3 * count;
        if (count > 0) kernel_list_reals_get(&list, &position, &length, values.data(), &error);
        std::int32_t deleted = 0;
        // The list is deleted before the error of the read is looked at, so it is released on both
        // paths. The deletion reports into its own variable and cannot overwrite that error.
        kernel_entry_088(&list, &deleted);
        if (error != 0) return error;
        // a later stretch starts where the one before it ended
        const std::ptrdiff_t skip = points->empty() ? 0 : 3;
        points->insert(points->end(), values.begin() + skip, values.end());
    }
    if (sense == 0)
        for (std::size_t i = 0, j = points->size() / 3 - 1; i < j; ++i, --j)
            for (std::size_t c = 0; c < 3; ++c)
                std::swap((*points)[3 * i + c], (*points)[3 * j + c]);
    return 0;
}

// The facet entity of the points: a compound entity of the polyline through them (a B-spline of
// order 2, its knots at the points).
std::int32_t facet_entity_make(const std::vector<double>& points, std::uint32_t* entity) {
    const auto count = static_cast<std::int32_t>(points.size() / 3);
    // Fewer than two points make no polyline. The first retry answer, 15, is returned for this, so
    // the caller treats too few points like a refusal by the kernel and may try again.
    if (count < 2) return KERNEL_FACET_ANSWERS[0];
    // An order 2 curve needs count + 2 knots, so the first and last are doubled to make the curve
    // start and end on the outer points. Four points give 0, 0, 1, 2, 3, 3, and the parameter k
    // falls on point k.
    std::vector<double> knots{0.0};
    for (std::int32_t k = 0; k < count; ++k) knots.push_back(k);
    knots.push_back(count - 1);
    const std::int32_t dimension = 3, order = 2, periodic = 0, marker = 0;
    std::int32_t curve = 0, error = 0;
    kernel_entry_029(&dimension, &order, &count, points.data(), knots.data(), &periodic, &marker,
                     &curve, &error);
    if (error != 0) return error;
    *entity = mirror_entity_make(curve, COMPOUND_KIND_MEMBER);
    return 0;
}

bool retry_answer(std::int32_t answer) {
    return std::find(std::begin(KERNEL_FACET_ANSWERS), std::end(KERNEL_FACET_ANSWERS), answer) !=
           std::end(KERNEL_FACET_ANSWERS);
}

void link_cache_compute_facets(persistent_object* link, persistent_object* entry) {
    double tolerance = cache_facet_tolerance_get();
    kernel_tag edge = 0;
    if (!guard_jump([&] { edge = link_kernel_edge_get(link); })) {
        (void)error_accept_listed({LINK_END_NODE_UPDATING});
        return;
    }
    // The tolerance is never finer than the edge's own size. A request of 0.0005 on an edge of
    // size 0.002 is faceted at 0.002, which is also past the retry limit, so a refusal is then
    // final.
    const double size = edge_scaled_size(edge);
    if (size > tolerance) tolerance = size;
    std::vector<double> points;
    std::uint32_t facets = 0;
    std::int32_t answer = edge_points_facet(edge, tolerance, &points);
    if (answer == 0) answer = facet_entity_make(points, &facets);
    // Both steps share the one answer, so a refusal to facet and a refusal to build the polyline
    // lead here alike. An answer outside the list skips the retry, as does a tolerance of 0.001 or
    // more.
    if (retry_answer(answer) && tolerance < FACET_RETRY_LIMIT) {
        std::int32_t curve = 0, kind = 0, sense = 0;
        double start[3], end[3], t0 = 0, t1 = 0;
        (void)kernel_curve_query_checked(edge, 0, &curve, &kind, start, &t0, end, &t1, &sense);
        if (kind != KERNEL_LINE && kind != KERNEL_CIRCLE && kind != KERNEL_ELLIPSE) {
            answer = edge_points_facet(edge, FACET_RETRY_TOLERANCE, &points);
            if (answer == 0) answer = facet_entity_make(points, &facets);
        }
    }
    // The status check comes before the entry is touched, so if it unwinds the entry still holds
    // its previous entity.
    if (answer != 0) (void)check_kernel_status(&answer);
    // The old entity is handed over before its word is overwritten; afterwards the entry would no
    // longer name it. A recomputation therefore does not leave the former facets behind.
    facet_entity_dispose(entry);
    object_barrier(entry);
    object_word_set(entry, LINK_CACHE_FACET_ENTITY, facets);
    facet_entity_mark(facets);
    object_barrier(entry);
    object_word_set(entry, LINK_CACHE_FACET_FLAG,
                    object_word(entry, LINK_CACHE_FACET_FLAG) & ~0xFFu);
}

void link_cache_compute_points(persistent_object* link, persistent_object* entry) {
    const kernel_tag edge = link_kernel_edge_get(link);
    std::int32_t list = 0, count = 0;
    (void)kernel_entity_list_of_kind_checked(edge, KERNEL_VERTEX, &list, &count);
    // The vertex tags are copied out so that the kernel's list can be given back before the points
    // are queried. An edge without vertices skips the read and ends with a count of 0.
    std::vector<kernel_tag> vertices(static_cast<std::size_t>(count));
    if (count > 0) (void)kernel_list_tags_get_checked(list, 1, count, vertices.data());
    (void)kernel_wrapper_086(list);
    // The entry has room for two points: an edge with more vertices keeps its first two.
    const std::int32_t kept = std::min(count, LINK_CACHE_POINT_ROOM);
    for (std::int32_t k = 0; k < kept; ++k) {
        std::int32_t point = 0;
        double coordinates[3] = {};
        (void)kernel_wrapper_138(vertices[static_cast<std::size_t>(k)], &point);
        (void)kernel_wrapper_195(point, nullptr, coordinates);
        point_store(entry, k == 0 ? LINK_CACHE_FIRST_POINT : LINK_CACHE_SECOND_POINT, coordinates);
    }
    object_barrier(entry);
    // The count is written after the points, and it tells a reader how many of the two slots were
    // filled by this computation: 3 vertices store 2, one vertex stores 1.
    object_word_set(entry, LINK_CACHE_POINT_COUNT, static_cast<std::uint32_t>(kept));
}

void link_cache_compute_direction(persistent_object* link, persistent_object* entry) {
    double point[3], direction[3];
    line_point_direction_get(link_kernel_edge_get(link), point, direction);
    // This kind keeps its direction in the first point's slot. Reading and transforming must know
    // that: the slot holds a position in the other two kinds that use it.
    point_store(entry, LINK_CACHE_FIRST_POINT, direction);
}

// Position first, direction second. link_cache_entry_transform and link_cache_point_direction_get
// rely on this order, as the two are transformed by different rules.
void link_cache_compute_point_direction(persistent_object* link, persistent_object* entry) {
    double point[3], direction[3];
    line_point_direction_get(link_kernel_edge_get(link), point, direction);
    point_store(entry, LINK_CACHE_FIRST_POINT, point);
    point_store(entry, LINK_CACHE_SECOND_POINT, direction);
}

void link_cache_compute(persistent_object* link, persistent_object* entry) {
    if (entry_is(entry, LINK_CACHE_FACETS)) {
        // A held facet entity is kept outside feature processing.
        if (object_word(entry, LINK_CACHE_FACET_ENTITY) != 0 && feature_mode_test() == 0) return;
        link_cache_compute_facets(link, entry);
    } else if (entry_is(entry, LINK_CACHE_POINTS)) {
        link_cache_compute_points(link, entry);
    } else if (entry_is(entry, LINK_CACHE_DIRECTION)) {
        link_cache_compute_direction(link, entry);
    } else if (entry_is(entry, LINK_CACHE_POINT_DIRECTION)) {
        link_cache_compute_point_direction(link, entry);
    } else {
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "object %u is no cache entry",
                          object_id(entry));
    }
    // Reached only when the computation returned. An error that unwinds skips this line, the flag
    // stays clear, and the next reader computes the entry again.
    entry_computed_set(entry, 1);
}

// The key's entry of the kind, computed when its flag is clear: 0, or one of the accepted codes
// that the computation raised (the entry stays to be computed). Other errors unwind.
std::int32_t entry_ready(std::int32_t kind, persistent_object* link, persistent_object* key,
                         std::initializer_list<message_code> accepted,
                         persistent_object** entry_out) {
    // The entry is assigned inside the guarded call and handed out even when the computation
    // raised, so a null entry means that the error came before there was one. With an accepted
    // code, a reader can therefore get a status together with an entry that still holds its
    // earlier words.
    std::int32_t status = 0;
    persistent_object* entry = nullptr;
    if (guard_jump([&] {
            entry = entry_of_kind(kind, link, key);
            if (!entry_computed(entry)) link_cache_compute(link, entry);
        }))
        status = 0;
    else
        status = error_accept_listed(accepted);
    *entry_out = entry;
    return status;
}

void link_cache_entry_transform(persistent_object* entry, const double matrix[16]) {
    // An entry not yet computed is left alone, because its first reader will derive it from the
    // edge anyway and its present words are not valid results.
    if (!entry_computed(entry)) return;
    if (entry_is(entry, LINK_CACHE_FACETS)) {
        const std::uint32_t facets = object_word(entry, LINK_CACHE_FACET_ENTITY);
        if (facets != 0) facet_entity_transform(facets, matrix);  // its first three rows
        return;
    }
    // Both slots are read for the three numeric kinds, and each branch writes back only those its
    // kind uses. Positions go through the projective point transform, directions through the
    // vector one; swapping them would let a translation act on a direction.
    double first[3], second[3];
    point_read(entry, LINK_CACHE_FIRST_POINT, first);
    point_read(entry, LINK_CACHE_SECOND_POINT, second);
    if (entry_is(entry, LINK_CACHE_POINTS)) {
        double moved[3];
        (void)point_transform_projective(first, matrix, moved);
        point_store(entry, LINK_CACHE_FIRST_POINT, moved);
        (void)point_transform_projective(second, matrix, moved);
        point_store(entry, LINK_CACHE_SECOND_POINT, moved);
    } else if (entry_is(entry, LINK_CACHE_DIRECTION)) {
        matrix_apply_vector(first, matrix, first);
        point_store(entry, LINK_CACHE_FIRST_POINT, first);
    } else if (entry_is(entry, LINK_CACHE_POINT_DIRECTION)) {
        matrix_apply_vector(second, matrix, second);
        point_store(entry, LINK_CACHE_SECOND_POINT, second);
        double moved[3];
        (void)point_transform_projective(first, matrix, moved);
        point_store(entry, LINK_CACHE_FIRST_POINT, moved);
    } else {
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "object %u is no cache entry",
                          object_id(entry));
    }
}

}  // namespace

// To be called right after a failed guard_jump. A code outside the list is raised again and does
// not return; an accepted one is marked handled and becomes the result. A 0 in the list ends it,
// so for {a, 0, b} only a is accepted.
message_code error_accept_listed(std::initializer_list<message_code> codes) {
    const auto end = std::find(codes.begin(), codes.end(), 0);
    const message_code code = last_error_code();
    if (std::find(codes.begin(), end, code) == end) error_reraise();
    error_mark_handled();
    return code;
}

std::int32_t link_cache_entry_get_or_make(std::int32_t kind, persistent_object* link,
                                          persistent_object* key) {
    if (cache_class_of_kind(kind) == CLASS_NONE)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "no cache entry of kind %d",
                          kind);
    if (link == nullptr || !link_is_two_ended(link)) no_entity_report(link);
    persistent_object* entry = link_cache_find(link, key);
    // An existing entry of the right kind is answered with 0 and its computed flag is not
    // consulted. The readers below are the ones that compute a cleared entry.
    if (entry != nullptr) {
        if (!entry_is(entry, kind))
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "link %u: the cache entry of the key is a %s, not a %s",
                              object_id(link), class_name(entry->class_id),
                              class_name(cache_class_of_kind(kind)));
        return 0;
    }
    // The entry is pushed before the guarded computation, so it stays in the chain, still marked
    // as not computed, when the computation fails. Only the two codes listed become a status; a
    // missing kernel entity or an updating end node unwinds from here.
    entry = link_cache_push(kind, link, key);
    if (guard_jump([&] { link_cache_compute(link, entry); })) return 0;
    return error_accept_listed({LINK_KERNEL_FAILED_B, LINK_EDGE_NOT_LINE});
}

std::int32_t link_cache_facets_get(persistent_object* link, persistent_object* key,
                                   std::uint32_t* facets) {
    // The entity stays with the entry: the caller receives its id, and a later recomputation or
    // deletion of the entry hands it over for disposal.
    persistent_object* entry = nullptr;
    const std::int32_t status =
        entry_ready(LINK_CACHE_FACETS, link, key,
                    {LINK_KERNEL_FAILED_B, LINK_END_NODE_UPDATING, LINK_NO_KERNEL_ENTITY}, &entry);
    *facets = entry == nullptr ? 0 : object_word(entry, LINK_CACHE_FACET_ENTITY);
    return status;
}

std::int32_t link_cache_points_get(persistent_object* link, persistent_object* key,
                                   std::int32_t* count, double point_1[3], double point_2[3]) {
    persistent_object* entry = nullptr;
    const std::int32_t status =
        entry_ready(LINK_CACHE_POINTS, link, key,
                    {LINK_KERNEL_FAILED_B, LINK_END_NODE_UPDATING, LINK_NO_KERNEL_ENTITY}, &entry);
    *count = 0;
    // The outputs are cleared first, so that a caller gets zeros and not leftovers when no entry
    // could be obtained.
    std::fill(point_1, point_1 + 3, 0.0);
    std::fill(point_2, point_2 + 3, 0.0);
    if (entry == nullptr) return status;
    *count = std::min(static_cast<std::int32_t>(object_word(entry, LINK_CACHE_POINT_COUNT)),
                      LINK_CACHE_POINT_ROOM);
    point_read(entry, LINK_CACHE_FIRST_POINT, point_1);
    point_read(entry, LINK_CACHE_SECOND_POINT, point_2);
    return status;
}

std::int32_t link_cache_direction_get(persistent_object* link, persistent_object* key,
                                      double direction[3]) {
    // An end node being updated is not among the codes accepted here, so that error unwinds out of
    // this reader, while link_cache_point_direction_get turns it into a status.
    persistent_object* entry = nullptr;
    const std::int32_t status =
        entry_ready(LINK_CACHE_DIRECTION, link, key,
                    {LINK_KERNEL_FAILED_B, LINK_EDGE_NOT_LINE, LINK_NO_KERNEL_ENTITY}, &entry);
    std::fill(direction, direction + 3, 0.0);
    if (entry != nullptr) point_read(entry, LINK_CACHE_FIRST_POINT, direction);
    return status;
}

std::int32_t link_cache_point_direction_get(persistent_object* link, persistent_object* key,
                                            double point[3], double direction[3]) {
    persistent_object* entry = nullptr;
    const std::int32_t status = entry_ready(
        LINK_CACHE_POINT_DIRECTION, link, key,
        {LINK_KERNEL_FAILED_B, LINK_EDGE_NOT_LINE, LINK_END_NODE_UPDATING, LINK_NO_KERNEL_ENTITY},
        &entry);
    std::fill(point, point + 3, 0.0);
    std::fill(direction, direction + 3, 0.0);
    if (entry == nullptr) return status;
    point_read(entry, LINK_CACHE_FIRST_POINT, point);
    point_read(entry, LINK_CACHE_SECOND_POINT, direction);
    return status;
}

// Answers for an entry of any kind, computed or not. A 1 therefore promises neither facets nor
// valid data.
std::int32_t link_cache_has_key(persistent_object* link, persistent_object* key) {
    return link_cache_find(link, key) != nullptr ? 1 : 0;
}

// Nothing is computed here, so no kernel entity is needed at the time of registering. An entry of
// any kind under the node's key is enough to leave the chain as it is, which makes repeated calls
// harmless.
void link_cache_owner_register(persistent_object* link, persistent_object*,
                               persistent_object* node) {
    // The node's facets entry, to be computed when it is first read.
    if (link == nullptr || !link_is_two_ended(link) || link_cache_find(link, node) != nullptr)
        return;
    (void)link_cache_push(LINK_CACHE_FACETS, link, node);
}

void link_cache_remove(persistent_object* link, persistent_object* key) {
    persistent_object* before = nullptr;
    persistent_object* entry = link_cache_find(link, key, &before);
    if (entry == nullptr) return;
    const std::uint32_t next = object_word(entry, LINK_CACHE_NEXT);
    // The word to change depends on the position: in a chain A, B, C, removing B makes A point to
    // C, while removing the head A makes the link's own word point to B.
    persistent_object* holder = before == nullptr ? link : before;
    object_barrier(holder);
    object_word_set(holder, before == nullptr ? LINK_TWO_CACHES : LINK_CACHE_NEXT, next);
    object_barrier(entry);
    object_word_set(entry, LINK_CACHE_NEXT, 0);
    link_cache_entry_delete(entry);
}

// Does not search for or repair a chain, so the entry must be unlinked beforehand, as
// link_cache_remove does. The next word is owned, and clearing it before the delete keeps the
// deleted entry from still claiming its successors.
void link_cache_entry_delete(persistent_object* entry) {
    // The delete hook hands a facets entry's entity to the working set.
    object_barrier(entry);
    object_word_set(entry, LINK_CACHE_NEXT, 0);
    object_delete(entry);
}

void link_cache_rekey(persistent_object* link, persistent_object* old_key,
                      persistent_object* new_key) {
    persistent_object* old_entry = link_cache_find(link, old_key);
    const persistent_object* new_entry = link_cache_find(link, new_key);
    // Only the new key being present means that the change has already been made, so nothing is
    // left to do. Both present would give two entries for one key, and neither present leaves
    // nothing to rename; those two cases are errors.
    if (old_entry == nullptr && new_entry != nullptr) return;
    if ((old_entry == nullptr) == (new_entry == nullptr))
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "link %u: the cache entry of key %u cannot take key %u",
                          link == nullptr ? 0 : object_id(link),
                          old_key == nullptr ? 0 : object_id(old_key),
                          new_key == nullptr ? 0 : object_id(new_key));
    object_barrier(old_entry);
    // Only the key word changes. The place in the chain, the stored data and the computed flag are
    // kept, so the result is not computed again for the new key.
    object_word_set(old_entry, LINK_CACHE_KEY, new_key == nullptr ? 0 : object_id(new_key));
}

void link_cache_transform(persistent_object* link, const double matrix[16]) {
    const double factor = current_unit_factor();
    for (persistent_object* entry = chain_first(link); entry != nullptr;
         entry = object_ref(entry, LINK_CACHE_NEXT)) {
        // The translation part, elements 3, 7 and 11, is scaled by the unit factor in a copy. The
        // copy is made afresh for each entry, so the factor is applied once per entry and the
        // caller's matrix stays unchanged: with a factor of 10, a shift of 2 becomes 20 for every
        // entry.
        double scaled[16];
        std::copy(matrix, matrix + 16, scaled);
        for (const std::int32_t at : {3, 7, 11}) scaled[at] *= factor;
        link_cache_entry_transform(entry, scaled);
    }
}

// Clears the flags and nothing else. Stored values and facet entities remain until a reader
// recomputes them, and outside feature processing link_cache_compute keeps a held facet entity and
// just sets the flag again.
void link_cache_invalidate(persistent_object* link) {
    for (persistent_object* entry = chain_first(link); entry != nullptr;
         entry = object_ref(entry, LINK_CACHE_NEXT))
        entry_computed_set(entry, 0);
}

// ---- The link's kernel entity and edge
// ---------------------------------------------------------

kernel_tag link_kernel_entity_get(persistent_object* link) {
    // Both end nodes are checked for a mark before anything is resolved, since one under update
    // stops the lookup. The body itself is then taken from the first node alone; without a first
    // node the relation is resolved against body 0.
    persistent_object* first = object_ref(link, LINK_END_NODE);
    persistent_object* second = object_ref(link, LINK_END_NODE_B);
    if ((first != nullptr && node_chain_mark_find(first) != 0) ||
        (second != nullptr && node_chain_mark_find(second) != 0))
        report_error_code(__FILE__, __LINE__, LINK_END_NODE_UPDATING,
                          "link %u: an end node is being updated", object_id(link));
    std::int32_t body = 0;
    if (first != nullptr) {
        if (node_chain_flag_is_clear(first) != 0)
            node_kernel_body_get(first, &body);
        else
            node_identity_resolve(first, &body);
    }
    kernel_tag entity = 0;
    object_relation_resolve(link, body, &entity);
    if (entity == 0) no_entity_report(link);
    return entity;
}

std::int32_t link_end_item_index(std::int32_t required, persistent_object* link, kernel_tag,
                                 kernel_tag item, std::int32_t* index) {
    // Looks for a link on the item whose first end agrees in its first two words; the third is
    // ignored. With an own end of 7, 2 and others of 7, 3 and 7, 2, the index becomes 0; without a
    // match it stays 1. The return value tells whether the item had links at all, and when it is 0
    // the index is left untouched.
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    entity_links_list(item, &links, &count);
    if (count == 0) {
        if (required != 0)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "link %u: face %d of its edge has no links", object_id(link), item);
        return 0;
    }
    std::int32_t end[3] = {};
    link_first_end_get(link, end);
    *index = 1;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t other[3] = {};
        link_first_end_get(links[k], other);
        if (other[0] == end[0] && other[1] == end[1]) *index = 0;
    }
    mem_free(links);
    return 1;
}

kernel_tag link_kernel_edge_get(persistent_object* link) {
    // A two-ended link names an edge; the kernel answers its curve queries for the edge itself,
    // in the edge's own sense, whichever face's use of it the link's first end stands on.
    const kernel_tag entity = link_kernel_entity_get(link);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    if (kernel_entity_items_d(entity, &count, &faces) != 0 || count == 0) {
        // The array is released before the report, because the report unwinds and nothing after it
        // would run.
        mem_free(faces);
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "link %u: entity %d is no edge between faces", object_id(link), entity);
    }
    // The index does not influence the result. The call is made with required set, so that an edge
    // whose first face has no links is reported here and does not pass as usable.
    std::int32_t index = 0;
    const kernel_tag first_face = faces[0];
    mem_free(faces);
    (void)link_end_item_index(1, link, entity, first_face, &index);
    return entity;
}

kernel_tag link_kernel_edge_get_b(persistent_object* link) {
    // Turns the two expected failures into the tag 0, so callers must test for 0 before using the
    // edge. Other errors continue to unwind.
    kernel_tag edge = 0;
    if (guard_jump([&] { edge = link_kernel_edge_get(link); })) return edge;
    (void)error_accept_listed({LINK_NO_KERNEL_ENTITY, LINK_END_NODE_UPDATING});
    return 0;
}

std::int32_t link_end_item_test(persistent_object* link) {
    const kernel_tag entity = link_kernel_entity_get(link);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    if (kernel_entity_items_d(entity, &count, &faces) != 0 || count == 0) {
        mem_free(faces);
        return 0;
    }
    // Here the links are optional: a face without any gives 0 and no error. The answer is 1 only
    // when the face has links and one of them shares the link's first end.
    std::int32_t index = 1;
    const std::int32_t known = link_end_item_index(0, link, entity, faces[0], &index);
    mem_free(faces);
    return known != 0 && index == 0 ? 1 : 0;
}

void line_point_direction_get(kernel_tag edge, double point[3], double direction[3]) {
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0, t1 = 0;
    (void)kernel_curve_query_checked(edge, 0, &curve, &kind, start, &t0, end, &t1, &sense);
    if (kind != KERNEL_LINE)
        report_error_code(__FILE__, __LINE__, LINK_EDGE_NOT_LINE,
                          "edge %d is no straight edge (curve kind %d)", edge, kind);
    // The second vector and the two lengths are required by the call and are not used afterwards.
    double second[3] = {}, first_length = 0, second_length = 0;
    (void)kernel_wrapper_193(curve, &kind, point, direction, second, &first_length, &second_length);
    // The curve's direction is turned to follow the edge: with sense 0, a curve direction of (0,
    // 0, 1) is returned as (0, 0, -1). The point lies on the line either way and is not changed.
    if (sense == 0)
        for (std::int32_t k = 0; k < 3; ++k) direction[k] = -direction[k];
}
