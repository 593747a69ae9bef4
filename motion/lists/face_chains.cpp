// Face chains: the chain record and its face nodes, the order of the faces along the wall (each
// face sharing an edge with the next, missing faces put in where asked), and the test whether the
// chain closes on itself. The faces are kernel-backed entities; the kernel tells which edges two
// faces share.
#include "motion/lists/face_chains.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "access/compound.h"
#include "curves/curves.h"
#include "kernel_if/kernel_if.h"
#include "motion/interp/interp.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "services/kernel/kernel.h"

namespace {

// The default wall axis of a chain made without a frame.
constexpr double CHAIN_DEFAULT_AXIS[3] = {0.0, 0.0, 1.0};

// A chain is a plain node list whose own payload is the chain record. The accessors below use the
// result without a null check, so they need a chain made by face_chain_create.
face_chain_record* chain_rec(const face_chain* chain) {
    return static_cast<face_chain_record*>(chain->payload);
}

// Payloads are untyped: this cast fits nodes of a connection list, while nodes of the chain itself
// go through face_node_of. Mixing them up would still compile.
face_connection* connection_of(const node_list_node* node) {
    return static_cast<face_connection*>(node->payload);
}

// The connection records of a chain's faces for the length of one ordering; the list and its
// records go on every return.
class chain_connections {
public:
    // The list lives in the chain's pool and frees its records itself. It may be null after a
    // failed creation, which face_chain_order checks before using it.
    explicit chain_connections(face_chain* chain)
        : list_(node_list_create(nullptr, NODE_LIST_FLAT, chain->pool)) {
        if (list_ != nullptr) node_list_set_item_release(list_, node_payload_free);
    }
    ~chain_connections() { node_list_destroy(list_); }
    // A copy would destroy the same list a second time.
    chain_connections(const chain_connections&) = delete;
    chain_connections& operator=(const chain_connections&) = delete;
    node_list* list() const { return list_; }

private:
    node_list* list_;
};

// The kernel edges of a face, sorted; known false when the kernel could not list them.
struct face_edge_tags {
    // Starts false, so a face the kernel cannot answer for counts as one that may meet any other.
    bool known = false;
    std::vector<kernel_tag> tags;
};

// Entry i belongs to the i-th face of the chain, an order face_chain_order relies on when it walks
// nodes and entries side by side. It holds until the chain is reordered.
std::vector<face_edge_tags> chain_face_edges(const face_chain* chain) {
    std::vector<face_edge_tags> all;
    for (const node_list_node* node = chain->first; node != nullptr; node = node->next) {
        face_edge_tags edges;
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        const std::int32_t face = entity_kernel_tag(face_node_of(node)->face);
        if (face > 0 && kernel_entity_items_c(face, &count, &array) == 0) {
            edges.known = true;
            edges.tags.assign(array, array + count);
            // Sorted because edges_may_meet walks two lists in step and would miss common edges in
            // unsorted ones.
            std::sort(edges.tags.begin(), edges.tags.end());
        }
        // Freed outside the success branch, so an array handed out by a failing call goes as well.
        if (array != nullptr) mem_free(array);
        // An entry is added for an unknown face too; leaving it out would shift the entries of the
        // faces behind it.
        all.push_back(std::move(edges));
    }
    return all;
}

// False only when both faces' edges are known and none is common.
bool edges_may_meet(const face_edge_tags& a, const face_edge_tags& b) {
    if (!a.known || !b.known) return true;
    std::size_t i = 0, j = 0;
    // The smaller tag is stepped over each time. For 3,7,9 and 4,7 the walk passes 3, then 4, and
    // meets at 7; if either list runs out first, nothing is common.
    while (i < a.tags.size() && j < b.tags.size()) {
        if (a.tags[i] == b.tags[j]) return true;
        if (a.tags[i] < b.tags[j])
            ++i;
        else
            ++j;
    }
    return false;
}

// Connections between the node and every other face of the chain.
std::int32_t connections_of_node(face_chain* chain, node_list* connections, node_list_node* node) {
    // Used for a face put in during the ordering, which the first round of pairs did not cover.
    // The first failure ends the walk and leaves its status for the caller.
    for (node_list_node* other = chain->first; other != nullptr; other = other->next)
        if (other != node && face_chain_connections_add(connections, node, other) == 0) return 0;
    return 1;
}

// One pass of the ordering from current: the first face connected to it that is not placed yet
// moves behind it (its record used up). The face moved, or null.
node_list_node* next_connected_place(face_chain* chain, node_list* connections,
                                     node_list_node* current) {
    for (node_list_node* record = connections->first; record != nullptr; record = record->next) {
        const face_connection* c = connection_of(record);
        // Records without an edge and those of other pairs are passed over. The current face may
        // stand on either side of a record, since pairs are stored in the order they were asked.
        if (c->first_edge == 0 || (c->first != current && c->second != current)) continue;
        node_list_node* other = c->first == current ? c->second : c->first;
        if (face_chain_is_placed(chain, current, other)) continue;
        // Using up the record keeps the same connection from being followed twice. The other node
        // was read from it beforehand, as the record goes with its list node.
        node_list_remove(connections, record);
        // A face already next in line stays put. Otherwise the node itself is relinked and not
        // made anew, so the pointers held in the remaining records stay valid.
        if (current->next != other) {
            node_list_unlink(chain, other);
            node_list_link(chain, current, other);
        }
        return other;
    }
    return nullptr;
}

}  // namespace

// Returns 0 so that a caller can refuse and return in one statement. The line is a parameter
// because __LINE__ used here would name this function and not the place of the failure.
std::int32_t face_chain_refuse(std::int32_t code, const char* text, std::int32_t line) {
    status_set(code, text, line, __FILE__);
    return 0;
}

// Clears the status as well, so a status that must survive has to be read before this call.
std::int32_t face_chain_succeed() {
    status_clear();
    return 1;
}

// ---- The chain record ------------------------------------------------------------------------------

face_chain* face_chain_create(node_pool* pool, const double* frame) {
    if (pool == nullptr) {
        face_chain_refuse(FACE_CHAIN_REFUSED, "face chain without a pool", __LINE__);
        return nullptr;
    }
    face_chain* chain = node_list_create(nullptr, NODE_LIST_FLAT, pool);
    if (chain == nullptr) return nullptr;
    // Two release functions are needed: one for the payloads of the face nodes, one for the chain
    // record that hangs on the list itself.
    node_list_set_item_release(chain, node_payload_free);
    node_list_set_payload_release(chain, node_payload_free);
    // The record comes zeroed, so fields not set below, such as the profiles and the origin of a
    // chain without a frame, start as null or 0.
    auto* r = static_cast<face_chain_record*>(pool_calloc(
        pool, 1, static_cast<std::int32_t>(sizeof(face_chain_record)), __LINE__, __FILE__));
    chain->payload = r;
    if (frame != nullptr) {
        // A frame is twelve numbers: three for the origin, then nine for the axes.
        std::copy_n(frame, 3, r->origin);
        std::copy_n(frame + 3, 9, r->axes);
    } else {
        frame_from_normal(CHAIN_DEFAULT_AXIS, r->axes);
    }
    r->unit_values[0] = session_unit_value_get(1);
    r->unit_values[1] = session_unit_value_get(2);
    r->range[0] = 0.0;
    r->range[1] = 1.0;
    // A new chain counts as open, so face_chain_order stops at the face that was last when it
    // began. Callers with a closed wall must change this through face_chain_open_set.
    r->open = 1;
    face_chain_succeed();
    return chain;
}

face_chain_record* face_chain_record_of(const face_chain* chain) {
    return chain_rec(chain);
}
face_node_record* face_node_of(const node_list_node* node) {
    return static_cast<face_node_record*>(node->payload);
}
void face_chain_frame_get(const face_chain* chain, double origin[3], double axes[9]) {
    std::copy_n(chain_rec(chain)->origin, 3, origin);
    std::copy_n(chain_rec(chain)->axes, 9, axes);
}
void face_chain_frame_set(face_chain* chain, const double origin[3], const double axes[9]) {
    std::copy_n(origin, 3, chain_rec(chain)->origin);
    std::copy_n(axes, 9, chain_rec(chain)->axes);
}
void face_chain_frame_set_from(face_chain* chain, const double frame[12]) {
    face_chain_frame_set(chain, frame, frame + 3);
}
void face_chain_units_get(const face_chain* chain, double values[2]) {
    std::copy_n(chain_rec(chain)->unit_values, 2, values);
}
void face_chain_units_set(face_chain* chain, const double values[2]) {
    std::copy_n(values, 2, chain_rec(chain)->unit_values);
}
void face_chain_reference_point_set(face_chain* chain, double x, double y, double z) {
    face_chain_record* r = chain_rec(chain);
    r->reference_point[0] = x;
    r->reference_point[1] = y;
    r->reference_point[2] = z;
}
// The ordering compares with exactly 1; another value makes it look for a closed chain.
void face_chain_open_set(face_chain* chain, std::int32_t open) {
    chain_rec(chain)->open = open;
}
// Just the pointer is stored, and face_chain_is_closed reads through it for a one-face chain, so
// the profile must live as long as the chain uses it.
void face_chain_upper_set(face_chain* chain, profile* upper) {
    chain_rec(chain)->upper = upper;
}
void face_chain_lower_set(face_chain* chain, profile* lower) {
    chain_rec(chain)->lower = lower;
}
void face_chain_reserved_set(face_chain* chain, std::int32_t value) {
    chain_rec(chain)->reserved = value;
}
void face_chain_range_set(face_chain* chain, const double range[2]) {
    std::copy_n(range, 2, chain_rec(chain)->range);
}
void face_chain_mark_set(face_chain* chain, std::int32_t mark) {
    chain_rec(chain)->mark = mark;
}
void face_chain_direction_set(face_chain* chain, std::int32_t direction) {
    chain_rec(chain)->direction = direction;
}
void face_node_upper_set(node_list_node* node, entity_tag curve) {
    face_node_of(node)->upper = curve;
}
void face_node_lower_set(node_list_node* node, entity_tag curve) {
    face_node_of(node)->lower = curve;
}

// ---- Faces --------------------------------------------------------------------------------------------

node_list_node* face_chain_insert(face_chain* chain, entity_tag face, node_list_node* after,
                                  face_chain_node_fn callback, void* user_data) {
    node_list_node* node = node_list_insert(chain, after, nullptr);
    if (node == nullptr) return nullptr;
    // The record is allocated where the insertion left the payload empty, then filled in whole,
    // with both curves at 0.
    if (node->payload == nullptr)
        node->payload = pool_calloc(chain->pool, 1,
                                    static_cast<std::int32_t>(sizeof(face_node_record)), __LINE__,
                                    __FILE__);
    *face_node_of(node) = face_node_record{face, 0, 0};
    // Called once the record is filled, so the callback can read the face and set its curves. A
    // status the callback leaves is cleared by the next step.
    if (callback != nullptr) callback(chain, node, user_data);
    face_chain_succeed();
    return node;
}

node_list_node* face_chain_append(face_chain* chain, entity_tag face, face_chain_node_fn callback,
                                  void* user_data) {
    return face_chain_insert(chain, face, chain->last, callback, user_data);
}

// Returns the first match where a face occurs twice, and leaves the output untouched if there is
// none. The count bounds the walk, so it also ends on a list closed into a ring.
node_list_node* face_chain_find_by_face(const face_chain* chain, entity_tag face,
                                        entity_tag* lower_out) {
    node_list_node* node = chain->first;
    for (std::int32_t k = 0; k < chain->count && node != nullptr; ++k, node = node->next)
        if (face_node_of(node)->face == face) {
            *lower_out = face_node_of(node)->lower;
            return node;
        }
    return nullptr;
}

// The counterpart search by lower curve. New faces start with curve 0, so asking for 0 finds the
// first face whose lower curve is not set.
node_list_node* face_chain_find_by_lower(const face_chain* chain, entity_tag lower,
                                         entity_tag* face_out) {
    node_list_node* node = chain->first;
    for (std::int32_t k = 0; k < chain->count && node != nullptr; ++k, node = node->next)
        if (face_node_of(node)->lower == lower) {
            *face_out = face_node_of(node)->face;
            return node;
        }
    return nullptr;
}

void face_chain_clear(face_chain* chain) {
    // An empty chain returns before the batch is opened, so no hook is called for it.
    if (chain->first == nullptr) return;
    const std::int32_t whole = -1;
    batch_begin_hook(&whole);
    for (node_list_node* node = chain->first; node != nullptr; node = node->next)
        if (face_node_of(node)->face != 0) highlight_clear_hook();
    batch_end_hook();
    node_list_clear(chain);
}

void face_chain_remove_last(face_chain* chain) {
    if (chain->last == nullptr) return;
    // The face is read before the removal, because its record goes with the node.
    if (face_node_of(chain->last)->face != 0) highlight_clear_hook();
    node_list_remove(chain, chain->last);
}

// ---- Order -----------------------------------------------------------------------------------------

std::int32_t face_chain_shared_edges(entity_tag first, entity_tag second, entity_tag edges[3]) {
    // The kernel is asked with its own tags, so both faces are translated first; a tag of 0 or
    // less ends the call.
    const std::int32_t a = entity_kernel_tag(first), b = entity_kernel_tag(second);
    if (a <= 0 || b <= 0) return 0;
    const std::int32_t key = KERNEL_SHARED_ITEMS;
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_130(&a, &b, &key, &list, &count, &error);
    if (error != 0) return 0;
    // The array holds three edges, but the full count is returned: with five shared edges three
    // are read and 5 comes back, which lets a caller notice the excess.
    const std::int32_t read = std::min(count, 3), from = 1;
    std::int32_t tags[3] = {};
    if (read > 0) kernel_entry_125(&list, &from, &read, tags, &error);
    kernel_entry_086(&list, &error);
    for (std::int32_t k = 0; k < read; ++k) {
        // Set before the lookup, so the entry has a defined value even if no entity is written for
        // the edge.
        edges[k] = 0;
        entity_of_kernel_tag(&tags[k], &edges[k]);
    }
    return count;
}

std::int32_t face_chain_connections_add(node_list* connections, node_list_node* a,
                                        node_list_node* b) {
    entity_tag edges[3] = {};
    const std::int32_t count =
        face_chain_shared_edges(face_node_of(a)->face, face_node_of(b)->face, edges);
    // Two faces can share two edges, as in a ring of two; with more, the connection between them
    // is refused as ambiguous.
    if (count > 2)
        return face_chain_refuse(FACE_CHAIN_EDGES_SHARED, "two faces share more than two edges",
                             __LINE__);
    // One shared edge gives one record with second edge 0. Two give two records, the second naming
    // both edges. Without a shared edge nothing is added and the call still succeeds.
    for (std::int32_t k = 1; k <= count; ++k) {
        auto* record = static_cast<face_connection*>(pool_calloc(
            connections->pool, 1, static_cast<std::int32_t>(sizeof(face_connection)), __LINE__,
            __FILE__));
        *record = face_connection{a, b, edges[0], k == 2 ? edges[1] : 0};
        node_list_insert(connections, connections->last, record);
    }
    return face_chain_succeed();
}

bool face_chain_is_placed(const face_chain* chain, const node_list_node* current,
                          const node_list_node* candidate) {
    // In a ring the node before the first is the last. With current there, nothing counts as
    // placed, so the walk may lead back to the first face.
    if (chain->first == nullptr || chain->first->prev == current) return false;
    for (const node_list_node* node = chain->first; node != nullptr; node = node->next) {
        // The placed part runs from the first node through current, and the candidate is tested
        // before the stop, so current itself counts. In A, B, C, D with current B, A and B are
        // placed while C and D are not.
        if (node == candidate) return true;
        if (node == current) break;
    }
    return false;
}

// Looks for a neighbour of the node's face that continues the wall across its end edge. The output
// is written just when one is found.
bool face_chain_bridge_find(face_chain* chain, node_list_node* node, entity_tag* face_out) {
    entity_tag start_edge = 0, end_edge = 0;
    if (face_side_edges_start(chain, node, &start_edge, &end_edge) == 0) return false;
    std::int32_t list = 0, error = 0, count = 0;
    kernel_list_create_checked(KERNEL_LIST_INTS, &list);
    const entity_tag face = face_node_of(node)->face;
    entity_adjacent_faces(face, list);
    kernel_list_length_checked(list, &count);
    bool found = false;
    for (std::int32_t position = 1; position <= count; ++position) {
        std::int32_t adjacent = 0;
        kernel_list_ints_get_checked(list, position, 1, &adjacent);
        entity_tag edges[3] = {};
        const auto other = static_cast<entity_tag>(adjacent);
        // The neighbour must share exactly one edge with the face, and that must be the end edge.
        // The loop runs on after a match, so the last fitting neighbour wins.
        if (face_chain_shared_edges(other, face, edges) == 1 && edges[0] == end_edge) {
            *face_out = other;
            found = true;
        }
    }
    kernel_entry_086(&list, &error);
    return found;
}

std::int32_t face_chain_order(face_chain* chain, bool insert_allowed, face_chain_node_fn callback,
                              void* user_data) {
    entity_tag body_before = 0;
    for (node_list_node* node = chain->first; node != nullptr; node = node->next) {
        entity_tag body = 0;
        class70_kernel_ref_get(&face_node_of(node)->face, &body);
        // Tested before a face moves, so a chain refused here keeps its order.
        if (body_before != 0 && body != body_before)
            return face_chain_refuse(FACE_CHAIN_TWO_BODIES, "faces of two bodies", __LINE__);
        body_before = body;
    }
    // The failure found while the connections exist; its status is set once they are gone.
    std::int32_t failure = 0;
    {
        const chain_connections connections(chain);
        if (connections.list() == nullptr) return 0;
        // Every pair is asked in order; a pair whose faces have no edge in common is known to give
        // no record without asking the kernel again.
        const std::vector<face_edge_tags> edges = chain_face_edges(chain);
        // The indices i and j follow the nodes a and b through the edge lists, and must advance
        // with them even when a pair is skipped.
        std::size_t i = 0;
        for (node_list_node* a = chain->first; failure == 0 && a != nullptr; a = a->next, ++i) {
            std::size_t j = i + 1;
            // Starting behind a, each pair is asked once: four faces make six pairs.
            for (node_list_node* b = a->next; failure == 0 && b != nullptr; b = b->next, ++j)
                if (edges_may_meet(edges[i], edges[j]) &&
                    face_chain_connections_add(connections.list(), a, b) == 0)
                    failure = status_get();
        }
        // The first face keeps its place, and the order grows from it.
        node_list_node* current = chain->first;
        // Remembered before the faces move, because the list's last node changes as others are
        // linked in.
        const node_list_node* end = chain->last;
        // Starts true so that a chain of one face or none, which skips the loop, counts as
        // ordered.
        bool moved = true;
        while (failure == 0 && chain->count > 1) {
            node_list_node* next = next_connected_place(chain, connections.list(), current);
            moved = next != nullptr;
            entity_tag bridge = 0;
            // A missing face is sought just when no connected face is left to place and the caller
            // allows insertions.
            if (!moved && insert_allowed && face_chain_bridge_find(chain, current, &bridge)) {
                next = face_chain_insert(chain, bridge, current, callback, user_data);
                // The new face has no records yet; without them the next round could not lead on
                // from it.
                if (next == nullptr || connections_of_node(chain, connections.list(), next) == 0) {
                    failure = next == nullptr ? FACE_CHAIN_REFUSED : status_get();
                    break;
                }
                moved = true;
            }
            if (!moved) break;
            current = next;
            // An open chain is done on reaching the face that was last at the start, a closed one
            // as soon as the first and last faces of the list meet.
            const bool at_end = chain_rec(chain)->open == 1 ? current == end
                                                            : face_chain_is_closed(chain);
            if (at_end) break;
        }
        // No face could follow the current one. The chain may by now be partly reordered and may
        // hold inserted faces, so a refusal here does not bring back the order the caller gave.
        if (failure == 0 && !moved) failure = FACE_CHAIN_UNORDERED;
    }
    if (failure != 0) return face_chain_refuse(failure, "the faces cannot be ordered", __LINE__);
    return face_chain_succeed();
}

bool face_chain_is_closed(face_chain* chain) {
    if (chain->first == nullptr) return false;
    if (chain->count == 1) {
        const face_chain_record* r = chain_rec(chain);
        // A single face has no neighbour to compare, so its closure is judged by its profiles, and
        // both must be set even though one closed profile is enough.
        if (r->upper == nullptr || r->lower == nullptr) {
            status_set(1, "a one-face chain without its profiles", __LINE__, __FILE__);
            return false;
        }
        for (const profile* p : {r->upper, r->lower}) {
            // An empty profile, or one whose end points cannot be computed, decides nothing, and
            // the other one is still tried.
            if (p->first == nullptr) continue;
            const profile_piece* first = piece_of(p->first);
            const profile_piece* last = piece_of(p->last);
            double start[3], end[3];
            // The start comes from the first parameter of the first piece, the end from the second
            // parameter of the last piece.
            if (profile_curve_point_at(first->entity, first->parameters[0], start) == 0 ||
                profile_curve_point_at(last->entity, last->parameters[1], end) == 0)
                continue;
            bool meet = true;
            // The tolerance applies to each axis by itself and not to the distance between the
            // points; a difference equal to it does not count as meeting.
            for (int k = 0; k < 3; ++k)
                meet = meet && std::fabs(start[k] - end[k]) < FACE_CHAIN_LENGTH_TOLERANCE;
            if (meet) return true;
        }
        return false;
    }
    entity_tag edges[3] = {};
    const std::int32_t shared = face_chain_shared_edges(face_node_of(chain->first)->face,
                                                        face_node_of(chain->last)->face, edges);
    // Two faces that share one edge are merely neighbours, so a ring of two needs both edges. From
    // three faces on, the first and last must share exactly one. A failed kernel query gives 0 and
    // so reads as not closed.
    return shared == (chain->count == 2 ? 2 : 1);
}
