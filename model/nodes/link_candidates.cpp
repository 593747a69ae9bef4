// Candidates of links: whether a link may be bound again after a kernel operation, the geometric
// order in which the candidate entities of a link family are given to its members, the edges
// that lie between the faces two one-ended links name, and the type-name test of the kinds that
// groups never hold.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/features/pair_references.h"
#include "model/features/placements.h"
#include "model/nodes/nodes_inner.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// Links ending at imported geometry, which no feature rebuilds, and at subset nodes, which check
// containment only, keep the entity they were given.
constexpr fixed_text fixed_fragment_unbound{"IMPORT", 6};
// Entity-list nodes whose mode (the sub-kind after the side code) is one of these keep slot 0
// bound.
constexpr std::int32_t SUBKIND_FIXED_SLOT_FIRST = 8;
constexpr std::int32_t SUBKIND_FIXED_SLOT_LAST = 10;

// The kinds that groups never hold: partner nodes and the instances of a pattern (held by their
// pattern).
constexpr fixed_text type_text_e = type_name_t3;
constexpr fixed_text type_text_f = type_name_t8;

// A candidate in its order: the two corners of its box.
struct candidate_record {
    kernel_tag tag;
    std::array<double, 6> corners;  // lowest x, y, z, then highest x, y, z
};

candidate_record candidate_of(kernel_tag tag) {
    candidate_record record{tag, {}};
    std::int32_t error = 0;
    kernel_entry_094(&tag, record.corners.data(), &error);
    if (error != 0) (void)check_kernel_status(&error);
    return record;
}

// The directions whose furthest points give an edge of a sheet its two corners: the lowest corner
// from the points furthest along -x, -y and -z, the highest from +x, +y and +z; ties broken along
// the next two axes in the same sense.
constexpr double EXTREME_DIRECTIONS[6][3][3] = {
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, -1}, {-1, 0, 0}},
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};

// An edge's corners from its extreme points, which follow its curve where the kernel's box may
// stand off it.
candidate_record edge_candidate_extremes(kernel_tag edge) {
    candidate_record record{edge, {}};
    for (std::size_t k = 0; k < record.corners.size(); ++k) {
        const double(&directions)[3][3] = EXTREME_DIRECTIONS[k];
        double point[3] = {};
        std::int32_t on = 0, error = 0;
        kernel_entry_104(&edge, directions[0], directions[1], directions[2], point, &on, &error);
        if (error != 0) (void)check_kernel_status(&error);
        record.corners[k] = point[k % 3];
    }
    return record;
}

std::int32_t kernel_class_of(kernel_tag tag) {
    std::int32_t kind = 0;
    return kernel_entity_class(tag, &kind) == 0 ? kind : 0;
}

// Whether the candidates are those of a sheet: the first is a face of a sheet body.
bool candidates_of_sheet(kernel_tag first) {
    if (kernel_class_of(first) != KERNEL_FACE) return false;
    std::int32_t type = 0, error = 0;
    kernel_entry_095(&first, &type, &error);
    if (error != 0) (void)check_kernel_status(&error);
    return type == KERNEL_SHEET;
}

// The corners in steps of the tolerance: compared coordinate by coordinate, smaller first, they
// order the candidates strictly (a comparison of differences against the tolerance is not
// transitive, and a sort needs one that is); corners within one step are equal.
using candidate_key = std::array<double, 6>;
candidate_key candidate_key_of(const candidate_record& record, double tolerance) {
    candidate_key key = record.corners;
    if (tolerance > 0.0)
        for (double& value : key) value = std::floor(value / tolerance + 0.5);
    return key;
}

// The placement object of a node's partner: a partner node is its own, another node names its
// partner in its partner word; the object is that partner's definition's word 5 when set.
persistent_object* partner_placement_object(persistent_object* node) {
    persistent_object* partner =
        node_type_is(node, type_name_t3) ? node : object_ref(node, MODEL_NODE_PARTNER);
    if (partner == nullptr) return nullptr;
    const persistent_object* definition = object_ref(partner, NODE_DEFINITION);
    persistent_object* placed = definition == nullptr ? nullptr : object_ref(definition, 5);
    return placed != nullptr ? placed : partner;
}

// The object the end node of a link family is placed from: the node itself, or the placement
// object of its partner, or that object's parent when it is nested and its parent's chain flag
// is set.
persistent_object* candidate_frame_source(persistent_object* node) {
    if (object_word(node, MODEL_NODE_PARTNER) == 0) return node;
    persistent_object* placed = partner_placement_object(node);
    if (placed == nullptr || !object_has_link19_not_t8(placed)) return placed;
    persistent_object* parent = node_parent_get(placed);
    return parent != nullptr && node_chain_flag_is_clear(parent) == 0 ? parent : node;
}

// The inverse of the end node's frame, which takes model points into the node's own frame: the
// delivered matrix transposed into stored order (rows, the translation in the fourth column) and
// inverted as a rigid frame.
std::array<double, 16> candidate_frame_inverse(persistent_object* node, std::int32_t slot,
                                               std::int32_t index) {
    std::array<double, 16> frame{};
    node_references_for_pair(node, slot, index, candidate_frame_source(node), frame.data());
    matrix4_transpose(frame.data());
    std::array<double, 16> inverse{};
    matrix4_inverse_from_frame(inverse.data(), frame.data());
    return inverse;
}

void corners_into_frame(const std::array<double, 16>& m, candidate_record& record) {
    for (std::size_t corner = 0; corner < 6; corner += 3) {
        const double p[3] = {record.corners[corner], record.corners[corner + 1],
                             record.corners[corner + 2]};
        for (std::size_t i = 0; i < 3; ++i)
            record.corners[corner + i] =
                m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
    }
}

std::uint16_t node_subkind(const persistent_object* node) {
    return static_cast<std::uint16_t>(object_word(node, MODEL_NODE_SIDE_MODE) >> 16);
}

std::vector<kernel_tag> face_edges(kernel_tag face) {
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    if (kernel_entity_items_c(face, &count, &edges) != 0) return {};
    std::vector<kernel_tag> found(edges, edges + count);
    mem_free(edges);
    return found;
}

// Whether the one-ended link is that of (node, slot).
bool link_ends_at(const persistent_object* link, const persistent_object* node, std::int32_t slot) {
    return link != nullptr && !link_is_two_ended(link) && object_ref(link, LINK_END_NODE) == node &&
           static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT)) == slot;
}

// The edges of the faces whose other face passes the test, each once; the first only unless all.
template <typename Test>
std::vector<kernel_tag> edges_between(const std::vector<kernel_tag>& faces, bool all,
                                      const Test& beside) {
    std::vector<kernel_tag> found;
    for (const kernel_tag face : faces) {
        for (const kernel_tag edge : face_edges(face)) {
            const kernel_tag other = kernel_entity_other_adjacent(edge, face);
            if (other == 0 || !beside(other)) continue;
            if (std::find(found.begin(), found.end(), edge) == found.end()) found.push_back(edge);
            if (!all) return found;
        }
    }
    return found;
}

std::vector<kernel_tag> pair_search(persistent_object* node, std::int32_t slot,
                                    kernel_tag context) {
    kernel_tag* array = nullptr;
    std::int32_t count = 0;
    node_pair_links_find(node, slot, -1, context, 1, &array, &count);
    std::vector<kernel_tag> tags(array, array + count);
    mem_free(array);
    return tags;
}

}  // namespace

void nodes_inner::kernel_tags_answer(const std::vector<kernel_tag>& tags, kernel_tag** array_out,
                                     std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = static_cast<std::int32_t>(tags.size());
    if (tags.empty()) return;
    auto* array = static_cast<kernel_tag*>(
        mem_alloc_pool1(static_cast<std::int32_t>(tags.size() * sizeof(kernel_tag))));
    std::copy(tags.begin(), tags.end(), array);
    *array_out = array;
}

std::uint8_t link_is_rebindable(const persistent_object* link) {
    const persistent_object* node = object_ref(link, LINK_END_NODE);
    if (node == nullptr) return 1;
    const char* type = node_type_name_get(node);
    if (fixed_text_is(type, type_name_t6) || fixed_text_within(type, fixed_fragment_unbound))
        return 0;
    const std::uint16_t subkind = node_subkind(node);
    if (fixed_text_is(type, type_name_t5) && subkind >= SUBKIND_FIXED_SLOT_FIRST &&
        subkind <= SUBKIND_FIXED_SLOT_LAST && object_word(link, LINK_ONE_SLOT) == 0)
        return 0;
    return link_first_end_group2_unset(link) != 0 ? 0 : 1;
}

void link_candidates_sort(persistent_object* node, std::int32_t slot, std::int32_t index,
                          kernel_tag* tags, std::int32_t count) {
    if (count < 2) return;
    // Without an end node the candidates are ordered where they lie.
    const bool framed = node != nullptr;
    const std::array<double, 16> into_frame =
        framed ? candidate_frame_inverse(node, slot, index) : std::array<double, 16>{};
    std::vector<candidate_record> records;
    records.reserve(static_cast<std::size_t>(count));
    // The edges among the candidates of a sheet are placed by their extreme points.
    const bool sheet = candidates_of_sheet(tags[0]);
    for (std::int32_t k = 0; k < count; ++k)
        records.push_back(sheet && kernel_class_of(tags[k]) == KERNEL_EDGE
                              ? edge_candidate_extremes(tags[k])
                              : candidate_of(tags[k]));
    if (framed)
        for (candidate_record& record : records) corners_into_frame(into_frame, record);
    // Candidates that compare equal keep the kernel's order.
    const double tolerance = session_tolerance_get();
    std::vector<std::pair<candidate_key, kernel_tag>> keyed;
    keyed.reserve(records.size());
    for (const candidate_record& record : records)
        keyed.emplace_back(candidate_key_of(record, tolerance), record.tag);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::int32_t k = 0; k < count; ++k) tags[k] = keyed[static_cast<std::size_t>(k)].second;
}

void node_pair_links_find(persistent_object* node, std::int32_t slot, std::int32_t /*index*/,
                          kernel_tag context, std::int32_t /*flag*/, kernel_tag** array_out,
                          std::int32_t* count_out) {
    std::int32_t kind = 0;
    if (kernel_entity_class(context, &kind) != 0) kind = 0;
    kernel_tag body = context;
    if (kind == KERNEL_IDENTITY && kernel_entity_ref_b(context, &body) != 0) body = 0;
    if (kind != KERNEL_BODY && kind != KERNEL_IDENTITY)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the pair search of node %u, slot %d: kernel entity %d of kind %d is no "
                          "body",
                          object_id(node), slot, context, kind);
    nodes_inner::kernel_tags_answer(
        nodes_inner::link_candidates_in(body, object_to_handle(node), slot), array_out, count_out);
}

void edge_link_candidates_find(persistent_object* node_a, std::int32_t slot_a,
                               persistent_object* node_b, std::int32_t slot_b, kernel_tag context_a,
                               kernel_tag context_b, bool all, kernel_tag** array_out,
                               std::int32_t* count_out) {
    persistent_object** family = nullptr;
    std::int32_t members = 0;
    link_family_get(node_a, slot_a, &family, &members);
    std::vector<kernel_tag> faces_a;
    for (std::int32_t k = 0; k < members; ++k)
        if (const kernel_tag face = node_reference_get(family[k]); face != 0)
            faces_a.push_back(face);
    mem_free(family);
    std::vector<kernel_tag> found = edges_between(faces_a, all, [&](kernel_tag other) {
        return link_ends_at(node_owner_lookup(other), node_b, slot_b);
    });
    if (found.empty() && context_a != 0 && context_b != 0) {
        // The references of the family name no face beside one of B: the faces that carry the
        // link records of both ends.
        const std::vector<kernel_tag> faces_b = pair_search(node_b, slot_b, context_b);
        found = edges_between(pair_search(node_a, slot_a, context_a), all, [&](kernel_tag other) {
            return std::find(faces_b.begin(), faces_b.end(), other) != faces_b.end();
        });
    }
    nodes_inner::kernel_tags_answer(found, array_out, count_out);
}

std::uint8_t node_type_contains_either(const persistent_object* node) {
    const char* type = node_type_name_get(node);
    return fixed_text_within(type, type_text_e) || fixed_text_within(type, type_text_f) ? 1 : 0;
}
