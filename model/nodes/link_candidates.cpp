// Candidates of links: whether a link may be bound again after a kernel operation, the geometric
// order in which the candidate entities of a link family are given to its members, the edges
// that lie between the faces two one-ended links name, and the type-name test of the kinds that
// groups never hold.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"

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

// Smaller first, coordinate by coordinate; coordinates within the tolerance are equal.
bool candidate_before(const candidate_record& a, const candidate_record& b, double tolerance) {
    for (std::size_t k = 0; k < a.corners.size(); ++k) {
        const double difference = a.corners[k] - b.corners[k];
        if (std::fabs(difference) > tolerance) return difference < 0.0;
    }
    return false;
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

}  // namespace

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
    return 1;
}

void link_candidates_sort(persistent_object*, std::int32_t, std::int32_t, kernel_tag* tags,
                          std::int32_t count) {
    if (count < 2) return;
    std::vector<candidate_record> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) records.push_back(candidate_of(tags[k]));
    // Candidates that compare equal keep the kernel's order.
    const double tolerance = session_tolerance_get();
    std::stable_sort(records.begin(), records.end(),
                     [tolerance](const candidate_record& a, const candidate_record& b) {
                         return candidate_before(a, b, tolerance);
                     });
    for (std::int32_t k = 0; k < count; ++k) tags[k] = records[static_cast<std::size_t>(k)].tag;
}

void edge_link_candidates_find(persistent_object* node_a, std::int32_t slot_a,
                               persistent_object* node_b, std::int32_t slot_b, bool all,
                               kernel_tag** array_out, std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    persistent_object** family = nullptr;
    std::int32_t members = 0;
    link_family_get(node_a, slot_a, &family, &members);
    std::vector<kernel_tag> found;
    for (std::int32_t k = 0; k < members && (all || found.empty()); ++k) {
        const kernel_tag face = node_reference_get(family[k]);
        if (face == 0) continue;
        for (const kernel_tag edge : face_edges(face)) {
            const kernel_tag other = kernel_entity_other_adjacent(edge, face);
            if (other == 0 || !link_ends_at(node_owner_lookup(other), node_b, slot_b)) continue;
            if (std::find(found.begin(), found.end(), edge) == found.end()) found.push_back(edge);
            if (!all) break;
        }
    }
    mem_free(family);
    if (found.empty()) return;
    auto* array = static_cast<kernel_tag*>(
        mem_alloc_pool1(static_cast<std::int32_t>(found.size() * sizeof(kernel_tag))));
    std::copy(found.begin(), found.end(), array);
    *array_out = array;
    *count_out = static_cast<std::int32_t>(found.size());
}

std::uint8_t node_type_contains_either(const persistent_object* node) {
    const char* type = node_type_name_get(node);
    return fixed_text_within(type, type_text_e) || fixed_text_within(type, type_text_f) ? 1 : 0;
}
