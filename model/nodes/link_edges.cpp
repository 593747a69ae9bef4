// Two-ended links: the key records of an edge made from the link records of the faces beside it,
// the links those records name (created on demand into the model's and the nodes' lists and set
// B), the move of a link to other slots, and the edges that lie between two named faces.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "model/nodes/nodes_inner.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using nodes_inner::holder_list_append;

namespace {

using edge_key_record = std::array<std::int32_t, 5>;  // node A, node B, slot A, slot B, index

// The faces beside an edge (one or two), in the kernel's order.
std::vector<kernel_tag> edge_faces_beside(kernel_tag entity) {
    // The kernel's array is copied and freed here, so callers own only the vector. A failed query
    // answers an empty list, which callers treat like an edge with no faces.
    std::vector<kernel_tag> faces;
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (kernel_entity_items_d(entity, &count, &array) != 0) return faces;
    faces.assign(array, array + count);
    mem_free(array);
    return faces;
}

// The (node handle, slot) records of a face.
std::vector<std::array<std::int32_t, 2>> edge_face_records(kernel_tag face) {
    // The list comes back as three words per record, hence the stride of 3. Only the node handle
    // and the slot are kept, and the third word is dropped.
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    handle_links_list(face, false, &records, &count);
    std::vector<std::array<std::int32_t, 2>> pairs;
    for (std::int32_t k = 0; k < count; ++k) pairs.push_back({records[k * 3], records[k * 3 + 1]});
    mem_free(records);
    return pairs;
}

// A record with its halves in order: the smaller (node, slot) half first.
edge_key_record edge_record_ordered(const edge_key_record& r) {
    // The nodes decide first, and the slots only when both nodes are equal. {7, 3, 1, 2, 0}
    // becomes {3, 7, 2, 1, 0}, each slot travelling with its node, and {5, 5, 4, 2, 0} becomes {5,
    // 5, 2, 4, 0}. The index stays in place.
    const bool swap = r[1] < r[0] || (r[1] == r[0] && r[3] < r[2]);
    return swap ? edge_key_record{r[1], r[0], r[3], r[2], r[4]} : r;
}

// Hands the records out as one flat pool block of five words each, which the caller releases with
// mem_free. No records give a null array and a count of 0.
void edge_records_answer(const std::vector<edge_key_record>& records, std::int32_t** out,
                         std::int32_t* count_out) {
    *count_out = static_cast<std::int32_t>(records.size());
    *out = nullptr;
    if (records.empty()) return;
    auto* array = static_cast<std::int32_t*>(
        mem_alloc_pool1(static_cast<std::int32_t>(records.size() * 5 * sizeof(std::int32_t))));
    // Record k starts at word 5k, the layout entity_two_ended_links_get steps through.
    for (std::size_t k = 0; k < records.size(); ++k)
        std::copy(records[k].begin(), records[k].end(), array + k * 5);
    *out = array;
}

}  // namespace

// Stores handles rather than object ids, so that edge_link_record_resolve can look the nodes up
// again. The fifth parameter is ignored, as this four-word record carries no index.
void edge_link_record_make(persistent_object* node_a, persistent_object* node_b, std::int32_t a,
                           std::int32_t b, std::int32_t, std::int32_t out[4]) {
    out[0] = static_cast<std::int32_t>(object_to_handle(node_a));
    out[1] = static_cast<std::int32_t>(object_to_handle(node_b));
    out[2] = a;
    out[3] = b;
}

// Reads only the two node words. The slots in words 2 and 3 need no lookup.
void edge_link_record_resolve(const std::int32_t record[4], persistent_object** node_a,
                              persistent_object** node_b) {
    *node_a = handle_lookup_or_null(static_cast<std::uint32_t>(record[0]));
    *node_b = handle_lookup_or_null(static_cast<std::uint32_t>(record[1]));
}

void edge_link_records_get(kernel_tag entity, bool first_only, std::int32_t** records_out,
                           std::int32_t* count_out) {
    std::vector<kernel_tag> faces = edge_faces_beside(entity);
    // Doubling the face pairs its records with each other and with themselves: (7, 1) and (7, 2)
    // give the slot pairs 1-1, 1-2, 2-1 and 2-2 on node 7.
    if (faces.size() == 1) faces.push_back(faces[0]);  // one face stands for both sides
    std::vector<edge_key_record> same, different;
    // No faces, or more than two, leave both lists empty, and the answer is then no records.
    if (faces.size() == 2) {
        for (const auto& first : edge_face_records(faces[0]))
            for (const auto& second : edge_face_records(faces[1])) {
                // The first half always comes from the first face in the kernel's order, and the
                // index is always 0.
                const edge_key_record record{first[0], second[0], first[1], second[1], 0};
                (first[0] == second[0] ? same : different).push_back(record);
            }
    }
    // Pairs within one node displace the others entirely. With (5, 1) and (8, 2) on one face and
    // (5, 3) on the other, only 5-5 with slots 1-3 survives; 8-5 would count only if no node were
    // shared.
    std::vector<edge_key_record> records = same.empty() ? different : same;
    std::stable_sort(records.begin(), records.end(),
                     [](const edge_key_record& a, const edge_key_record& b) {
                         // Only the comparison uses the ordered form; the records keep their own
                         // halves in face order. Two mirrored records compare equal, and the
                         // stable sort leaves them in the order in which they were paired.
                         return edge_record_ordered(a) < edge_record_ordered(b);
                     });
    // The cut has to follow the sort, so that the one record left is the smallest and not merely
    // the first pair met.
    if (first_only && records.size() > 1) records.erase(records.begin() + 1, records.end());
    edge_records_answer(records, records_out, count_out);
}

// Makes the link without looking for an existing one, so callers ask link_set_b_lookup first, as
// entity_two_ended_links_get does.
void edge_link_create(persistent_object* node_a, persistent_object* node_b, std::int32_t slot_a,
                      std::int32_t slot_b, std::int32_t index, persistent_object** out) {
    persistent_object* link = model_item_create(link_two_ended_class());
    object_word_set(link, LINK_END_NODE, object_id(node_a));
    object_word_set(link, LINK_END_NODE_B, object_id(node_b));
    object_word_set(link, LINK_TWO_SLOT_A, static_cast<std::uint32_t>(slot_a));
    object_word_set(link, LINK_TWO_SLOT_B, static_cast<std::uint32_t>(slot_b));
    object_word_set(link, LINK_INDEX, static_cast<std::uint32_t>(index));
    holder_list_append(session_current_model_get(), MODEL_RECORD_TWO_ENDED, link);
    holder_list_append(node_a, MODEL_NODE_TWO_ENDED, link);
    // A link with both ends on one node is listed there once, not twice.
    if (node_b != node_a) holder_list_append(node_b, MODEL_NODE_TWO_ENDED, link);
    // Set B finds links by nodes, slots and index, so the link enters it only after all five words
    // are written.
    link_set_b_add(link);
    *out = link;
}

void entity_two_ended_links_get(kernel_tag entity, bool create, bool all,
                                persistent_object*** array_out, std::int32_t* count_out) {
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    // Without all, only the smallest record is fetched, so at most one link can come back.
    edge_link_records_get(entity, !all, &records, &count);
    std::vector<persistent_object*> links;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t* r = records + k * 5;
        persistent_object* node_a = handle_lookup_or_null(static_cast<std::uint32_t>(r[0]));
        persistent_object* node_b = handle_lookup_or_null(static_cast<std::uint32_t>(r[1]));
        persistent_object* link = link_set_b_lookup(node_a, node_b, r[2], r[3], r[4]);
        // Without create, a record that has no link yet is passed over, so the count can be lower
        // than the number of records.
        if (link == nullptr && create) edge_link_create(node_a, node_b, r[2], r[3], r[4], &link);
        // Different records may lead to the same link, which is answered once, at its first place
        // in the record order.
        if (link != nullptr && std::find(links.begin(), links.end(), link) == links.end())
            links.push_back(link);
    }
    mem_free(records);
    *count_out = static_cast<std::int32_t>(links.size());
    *array_out = nullptr;
    if (links.empty()) return;
    // The caller releases this array with mem_free; the links in it stay with the model.
    auto* array = static_cast<persistent_object**>(
        mem_alloc_pool1(static_cast<std::int32_t>(links.size() * sizeof(persistent_object*))));
    std::copy(links.begin(), links.end(), array);
    *array_out = array;
}

void edge_link_reslot(persistent_object* link, persistent_object* a, persistent_object* b,
                      std::int32_t old_slot_a, std::int32_t old_slot_b, std::int32_t,
                      persistent_object* c, persistent_object* d, std::int32_t new_slot_a,
                      std::int32_t new_slot_b, std::int32_t) {
    // The link leaves set B while its words still hold the old key, and goes back in once the new
    // slots are written. Changing a slot in between would leave it filed under a key it no longer
    // has.
    link_set_b_remove(link);
    // An end takes its new slot only if its node stays the same. With a equal to c and slots 2 and
    // 5, slot A becomes 5; with c another node, slot A is left alone. The second end follows the
    // same rule with b and d.
    if (a == c && old_slot_a != new_slot_a)
        object_word_set(link, LINK_TWO_SLOT_A, static_cast<std::uint32_t>(new_slot_a));
    if (b == d && old_slot_b != new_slot_b)
        object_word_set(link, LINK_TWO_SLOT_B, static_cast<std::uint32_t>(new_slot_b));
    link_set_b_add(link);
}

kernel_tag kernel_entity_other_adjacent(kernel_tag entity, kernel_tag known) {
    const std::vector<kernel_tag> faces = edge_faces_beside(entity);
    // With faces 11 and 12 and 11 known, the answer is 12. If the known face is not beside the
    // edge at all, the first face is answered.
    for (const kernel_tag face : faces)
        if (face != known) return face;
    // Reached when there are no faces or when the known face is the only one.
    return 0;
}

void link_two_ended_rekey(persistent_object* link, persistent_object* node_a,
                          persistent_object* node_b, std::int32_t slot_a, std::int32_t slot_b) {
    // The old ends are read before the words are overwritten, since they say which node lists may
    // have to drop the link.
    persistent_object* old_a = object_ref(link, LINK_END_NODE);
    persistent_object* old_b = object_ref(link, LINK_END_NODE_B);
    link_set_b_remove(link);
    // A node that remains an end on either side keeps its list entry, so swapping the two ends
    // touches no list. Going from nodes 1 and 2 to nodes 1 and 3 removes the link from the list of
    // node 2 only.
    for (persistent_object* old : {old_a, old_b})
        if (old != nullptr && old != node_a && old != node_b)
            nodes_inner::holder_list_remove(old, MODEL_NODE_TWO_ENDED, link);
    object_word_set(link, LINK_END_NODE, object_id(node_a));
    object_word_set(link, LINK_END_NODE_B, object_id(node_b));
    object_word_set(link, LINK_TWO_SLOT_A, static_cast<std::uint32_t>(slot_a));
    object_word_set(link, LINK_TWO_SLOT_B, static_cast<std::uint32_t>(slot_b));
    // Filed again only now, when nodes and slots all carry the new key.
    link_set_b_add(link);
}
