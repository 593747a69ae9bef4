// Two-ended link queries (edge_link_queries.h) on the link registry's set of two-ended links.
#include "objdb/edge_link_queries.h"

#include <algorithm>
#include <vector>

#include "entitydb/worksets.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// The link stores its end nodes as store ids, so the node is looked up afresh from the id at each
// use. The result can be null, and callers that go on to use the node test for that.
persistent_object* edge_link_end(const persistent_object* link, std::int32_t word) {
    return object_at_checked(object_word(link, word));
}

// Indices are probed upward from 0 and the first miss ends the walk, so a link's place in the
// vector equals its index. With links at 0, 1 and 3 the result holds two, and the one at 3 is not
// reached. A link of index -1 is not part of the family either.
std::vector<persistent_object*> edge_family(persistent_object* node_a, persistent_object* node_b,
                                            std::int32_t slot_a, std::int32_t slot_b) {
    std::vector<persistent_object*> family;
    for (std::int32_t index = 0;; ++index) {
        persistent_object* link = link_set_b_lookup(node_a, node_b, slot_a, slot_b, index);
        if (link == nullptr) return family;
        family.push_back(link);
    }
}

// The link out of the list of the holder's word (the cell read, changed and written back).
void edge_link_list_remove(persistent_object* holder, std::int32_t word, persistent_object* link) {
    // Removal works on a local copy of the list id, passed by address, because taking an element
    // out may change the id that stands for the list. Without the write-back the holder could keep
    // a stale one.
    std::uint32_t cell = object_word(holder, word);
    if (cell == 0) return;
    object_list_find_remove(nullptr, link, &cell);
    object_word_set(holder, word, cell);
}

}  // namespace

void object_get_links(const persistent_object* link, std::int32_t out[5]) {
    out[0] = static_cast<std::int32_t>(object_word(link, LINK_END_NODE));
    out[1] = static_cast<std::int32_t>(object_word(link, LINK_END_NODE_B));
    out[2] = static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_A));
    out[3] = static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_B));
    out[4] = static_cast<std::int32_t>(object_word(link, LINK_INDEX));
}

void object_find_related_fallback(persistent_object* node_a, persistent_object* node_b,
                                  std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                                  persistent_object** link_out) {
    *link_out = link_set_b_lookup(node_a, node_b, slot_a, slot_b, index);
    // The second lookup is reserved for -1. A miss at index 2, say, stays a miss, so a caller
    // never gets a link of another numbered place in the family.
    if (*link_out == nullptr && index == -1)
        *link_out = link_set_b_lookup(node_a, node_b, slot_a, slot_b, 0);
}

void object_find_related_fallback_2(persistent_object* node_a, persistent_object* node_b,
                                    std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                                    persistent_object** link_out) {
    object_find_related_fallback(node_a, node_b, slot_a, slot_b, index, link_out);
    // The new link takes the index as asked for, not the fallback's. When neither -1 nor 0 has a
    // link, a request for -1 therefore makes a link of index -1.
    if (*link_out == nullptr) edge_link_create(node_a, node_b, slot_a, slot_b, index, link_out);
}

void edge_link_create_new(persistent_object* node_a, persistent_object* node_b, std::int32_t slot_a,
                          std::int32_t slot_b, std::int32_t index, persistent_object** link_out) {
    // The lookup here is exact, without the fallback: a link at index 0 does not make the key with
    // index -1 count as taken.
    if (persistent_object* held = link_set_b_lookup(node_a, node_b, slot_a, slot_b, index))
        report_error(__FILE__, __LINE__, "the two-ended link %u has the key already",
                     object_id(held));
    edge_link_create(node_a, node_b, slot_a, slot_b, index, link_out);
}

void edge_link_family_list(persistent_object* node_a, persistent_object* node_b,
                           std::int32_t slot_a, std::int32_t slot_b, std::int32_t,
                           persistent_object*** array_out, std::int32_t* count_out) {
    const std::vector<persistent_object*> family = edge_family(node_a, node_b, slot_a, slot_b);
    *count_out = static_cast<std::int32_t>(family.size());
    *array_out = nullptr;
    // Both outputs are already set to the empty result here, so an empty family allocates nothing.
    if (family.empty()) return;
    auto* array = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(family.size() * sizeof(persistent_object*))));
    std::copy(family.begin(), family.end(), array);
    *array_out = array;
}

std::int32_t edge_link_family_count(persistent_object* node_a, persistent_object* node_b,
                                    std::int32_t slot_a, std::int32_t slot_b, std::int32_t) {
    // The count is not stored anywhere. Each call walks the family again, at one lookup per link
    // plus the one that misses.
    return static_cast<std::int32_t>(edge_family(node_a, node_b, slot_a, slot_b).size());
}

std::int32_t edge_link_family_index_of(kernel_tag tag, persistent_object* node_a,
                                       persistent_object* node_b, std::int32_t slot_a,
                                       std::int32_t slot_b, std::int32_t) {
    const std::vector<persistent_object*> family = edge_family(node_a, node_b, slot_a, slot_b);
    // A family of one answers 0 without comparing its reference. The result 0 is therefore no
    // proof of a match: for references 501 and 502, tag 502 gives 1, while both 501 and an unknown
    // 504 give 0.
    if (family.size() <= 1) return 0;
    for (std::size_t at = 0; at < family.size(); ++at)
        if (node_reference2_get(family[at]) == tag) return static_cast<std::int32_t>(at);
    return 0;
}

bool kernel_tag_related_is(kernel_tag tag, kernel_tag other) {
    // Tag 0 is a link without a reference. It is turned away before the kernel is asked, so it is
    // not related even to an other of 0.
    if (tag == 0) return false;
    kernel_tag related = 0;
    if (kernel_entity_ref_a(tag, &related) != 0) return false;
    return related == other;
}

// The count must be at least 1 for an index at or above it, since the clamp needs an upper bound
// no lower than 0. With 3 candidates, index 1 stays 1, index 4 in a family of 6 gives 4 - 6 + 3 =
// 1, and index 5 in a family of 4 gives 4, clamped to 2.
std::int32_t edge_link_candidate_position(std::int32_t index, std::int32_t family_count,
                                          std::int32_t count) {
    if (index < count) return std::max(index, 0);
    return std::clamp(index - family_count + count, 0, count - 1);
}

void edge_link_targets_get(persistent_object* node_a, persistent_object* node_b,
                           std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                           kernel_tag other, kernel_tag** array_out, std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    persistent_object* link = nullptr;
    object_find_related_fallback(node_a, node_b, slot_a, slot_b, index, &link);
    // Even a single answer goes out in an allocated array, so the caller releases the result the
    // same way on each path.
    const auto single = [&](kernel_tag tag) {
        auto* array = static_cast<kernel_tag*>(mem_alloc(sizeof(kernel_tag)));
        array[0] = tag;
        *array_out = array;
        *count_out = 1;
    };
    if (link != nullptr && kernel_tag_related_is(node_reference2_get(link), other)) {
        single(node_reference2_get(link));
        return;
    }
    kernel_tag* candidates = nullptr;
    std::int32_t count = 0;
    edge_link_candidates_find(node_a, slot_a, node_b, slot_b, other, other, true, &candidates,
                              &count);
    // The index is read from the link found, not from the request: a request for -1 that fell back
    // to the link of index 0 counts as 0 and gets one chosen candidate.
    const auto link_index =
        link != nullptr ? static_cast<std::int32_t>(object_word(link, LINK_INDEX)) : -1;
    // Without a link, or with one of index -1, there is no position to choose by, so the whole
    // candidate array passes to the caller, who then owns it. An empty result must also leave
    // here, before the position is computed.
    if (link == nullptr || link_index == -1 || count == 0) {
        *array_out = candidates;
        *count_out = count;
        return;
    }
    // The position is a rank in the sorted order, so sorting has to come before the pick.
    link_candidates_sort(node_a, slot_a, link_index, candidates, count);
    const std::int32_t family = edge_link_family_count(node_a, node_b, slot_a, slot_b, 0);
    const kernel_tag chosen = candidates[edge_link_candidate_position(link_index, family, count)];
    // The chosen tag has been copied out by now. The candidate array stays with this function on
    // this path and is released here.
    mem_free(candidates);
    single(chosen);
}

void edge_link_target_find(persistent_object* node_a, persistent_object* node_b,
                           std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                           kernel_tag other, kernel_tag* tag_out) {
    *tag_out = 0;
    persistent_object* link = nullptr;
    object_find_related_fallback(node_a, node_b, slot_a, slot_b, index, &link);
    // This repeats the first test of edge_link_targets_get so that the common answer needs no
    // array.
    if (link != nullptr && kernel_tag_related_is(node_reference2_get(link), other)) {
        *tag_out = node_reference2_get(link);
        return;
    }
    kernel_tag* targets = nullptr;
    std::int32_t count = 0;
    edge_link_targets_get(node_a, node_b, slot_a, slot_b, index, other, &targets, &count);
    // Where several candidates come back, the first one is taken in the order the search gave
    // them.
    if (count > 0) *tag_out = targets[0];
    mem_free(targets);
}

bool edge_link_is_rebindable(const persistent_object* link) {
    object_assert_class(link, link_two_ended_class());
    const persistent_object* node_a = edge_link_end(link, LINK_END_NODE);
    object_assert_class(node_a, model_node_class());
    const char* type = node_a != nullptr ? node_type_name_get(node_a) : nullptr;
    // Either match rules the link out. In the tests SUBSET and PART_IMPORT are refused, while
    // EXTRUDE may be bound again.
    return !(fixed_text_within(type, type_name_t6c) || fixed_text_is(type, type_name_t6));
}

void object_relation_resolve(persistent_object* link, kernel_tag other, kernel_tag* tag_out) {
    *tag_out = 0;
    // This comes before the reference is looked at, so a link that may not be bound again yields 0
    // even if its reference still fits.
    if (!edge_link_is_rebindable(link)) return;
    const kernel_tag reference = node_reference2_get(link);
    if (kernel_tag_related_is(reference, other)) {
        *tag_out = reference;
        return;
    }
    std::int32_t key[5] = {};
    object_get_links(link, key);
    // Words 0 and 1 of the key are ids, so the nodes are fetched separately and just the slots and
    // index come from the key.
    edge_link_target_find(edge_link_end(link, LINK_END_NODE), edge_link_end(link, LINK_END_NODE_B),
                          key[2], key[3], key[4], other, tag_out);
}

void edge_link_targets_of(persistent_object* link, kernel_tag other, kernel_tag** array_out,
                          std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    // The outputs are cleared first, so a refused link leaves null and 0 rather than the caller's
    // old values.
    if (!edge_link_is_rebindable(link)) return;
    const kernel_tag reference = node_reference2_get(link);
    if (kernel_tag_related_is(reference, other)) {
        auto* array = static_cast<kernel_tag*>(mem_alloc(sizeof(kernel_tag)));
        array[0] = reference;
        *array_out = array;
        *count_out = 1;
        return;
    }
    std::int32_t key[5] = {};
    object_get_links(link, key);
    edge_link_targets_get(edge_link_end(link, LINK_END_NODE), edge_link_end(link, LINK_END_NODE_B),
                          key[2], key[3], key[4], other, array_out, count_out);
}

namespace {
// The record's fifth word: the entity's position in the record's family.
void edge_key_record_position(kernel_tag entity, std::int32_t* record) {
    persistent_object* node_a = handle_lookup_or_null(static_cast<std::uint32_t>(record[0]));
    persistent_object* node_b = handle_lookup_or_null(static_cast<std::uint32_t>(record[1]));
    // The stored fifth word is overwritten. It becomes 0 when the family has a single link or none
    // matches the entity.
    record[4] = edge_link_family_index_of(entity, node_a, node_b, record[2], record[3], 0);
}

}  // namespace

void edge_key_record_first(kernel_tag entity, std::int32_t out[5]) {
    std::fill(out, out + 5, 0);
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    edge_link_records_get(entity, true, &records, &count);
    if (count > 0) {
        // Four words are copied, since the fifth is computed next from those four; the copy must
        // come first.
        std::copy(records, records + 4, out);
        edge_key_record_position(entity, out);
    }
    mem_free(records);
}

void edge_key_records_all(kernel_tag entity, std::int32_t** records_out, std::int32_t* count_out) {
    edge_link_records_get(entity, false, records_out, count_out);
    // Records lie five words apart, so record 2 starts at word 10. They are changed in place, and
    // the array passes to the caller.
    for (std::int32_t at = 0; at < *count_out; ++at)
        edge_key_record_position(entity, *records_out + at * 5);
}

void edge_links_of_entity(kernel_tag entity, persistent_object*** array_out,
                          std::int32_t* count_out) {
    // The first flag is what separates this from edge_links_of_entity_existing: true makes missing
    // links, false leaves them out.
    entity_two_ended_links_get(entity, true, true, array_out, count_out);
}

void edge_links_of_entity_existing(kernel_tag entity, persistent_object*** array_out,
                                   std::int32_t* count_out) {
    entity_two_ended_links_get(entity, false, true, array_out, count_out);
}

void object_unlink_relations(persistent_object** cell) {
    persistent_object* link = *cell;
    if (link == nullptr) return;
    // The ends are read first, while the link still exists; the list removals and the rebuild test
    // below depend on them.
    persistent_object* node_a = edge_link_end(link, LINK_END_NODE);
    persistent_object* node_b = edge_link_end(link, LINK_END_NODE_B);
    link_set_b_remove(link);
    if (node_a != nullptr) edge_link_list_remove(node_a, MODEL_NODE_TWO_ENDED, link);
    // A link from a node to itself is taken out of that node's list once, by the line before.
    if (node_b != nullptr && node_b != node_a)
        edge_link_list_remove(node_b, MODEL_NODE_TWO_ENDED, link);
    // The list cleaned is that of the session's current model; without a current model this step
    // is skipped.
    if (persistent_object* model = session_current_model_get())
        edge_link_list_remove(model, MODEL_RECORD_TWO_ENDED, link);
    node_reference2_set(link, 0);
    if (const std::uint32_t mirror = object_word(link, LINK_TWO_MIRROR); mirror != 0) {
        // Unless its node is being rebuilt, the mirror entity waits in the working set.
        bool rebuilt = false;
        if (node_a != nullptr && object_is_valid(node_a) != 0) {
            persistent_object* outermost = nullptr;
            object_group_owner_follow(node_a, &outermost);
            // The group comes from the outermost owner when there is one, otherwise from the node
            // itself. Group 0 counts as not being rebuilt, and so does a node that is null or no
            // longer valid.
            const std::int32_t group =
                outermost != nullptr ? object_get_link13(outermost) : object_get_link13(node_a);
            rebuilt = group != 0 && node_in_global_set(group) != 0;
        }
        if (!rebuilt) set_member_add(mirror);
    }
    // Deletion comes last because the steps above still read the link's words and pass the link to
    // the lists and the registry.
    model_item_delete(cell);
    *cell = nullptr;
}
