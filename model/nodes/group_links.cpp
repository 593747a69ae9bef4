// The links a group copy moves onto its new head node: the group's rebindable links gathered in
// key order, each old one-ended link numbered with the fresh slot it takes on the new node (or
// given a new link there), the two-ended links and the link records of the group's body moved
// after them, and the links re-keyed in place. The batches that run these are in
// group_batches.cpp.
#include "model/nodes/group_regeneration.h"

#include <array>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/regeneration.h"
#include "objdb/edge_link_queries.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// The hash table of a record holds one 32-bit value per store id.
constexpr std::int32_t TRANSFER_CHAIN_LENGTH = 4;

// The difference comes in as 64 bits because two 32-bit values can lie further apart than 32 bits
// hold: 2000000000 minus -2000000000 is 4000000000, which would turn negative if narrowed before
// its sign is taken.
std::int32_t sign_of(std::int64_t difference) {
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

// Key order of one-ended links: end node (by store id, a strict order that every run repeats),
// slot, index.
std::int32_t one_ended_key_compare(persistent_object* a, persistent_object* b) {
    std::int32_t first[3] = {}, second[3] = {};
    link_first_end_get(a, first);
    link_first_end_get(b, second);
    // The first field that differs decides, so links of one end node stand together and, within
    // that, links of one slot. links_copy_map numbers slots by comparing neighbours and depends on
    // this grouping.
    for (std::size_t k = 0; k < 3; ++k)
        if (first[k] != second[k]) return sign_of(std::int64_t{first[k]} - second[k]);
    return 0;
}
// Two-ended links likewise by node A, node B, slot A, slot B, index.
std::int32_t two_ended_key_compare(persistent_object* a, persistent_object* b) {
    std::int32_t first[5] = {}, second[5] = {};
    object_get_links(a, first);
    object_get_links(b, second);
    for (std::size_t k = 0; k < 5; ++k)
        if (first[k] != second[k]) return sign_of(std::int64_t{first[k]} - second[k]);
    return 0;
}
// Two links of one key are a broken registry, never outside input.
void ordering_failure(persistent_object*, persistent_object* member, persistent_object* holder) {
    // The set calls this when the comparison answers 0 for two members. Store ids are printed
    // because the keys are equal and could not tell the links apart.
    report_error(__FILE__, __LINE__, "links %u and %u of one key in an ordered link set",
                 object_id(member), object_id(holder));
}

// Entries are keyed by the link's store id, not by its end node and slot, so an entry still finds
// its link after the link has been re-keyed.
void table_insert(hash_table* table, const persistent_object* link, std::int32_t value) {
    std::int32_t kind = HASH_KEY_INT;
    auto key = static_cast<std::int32_t>(object_id(link));
    std::int32_t status = 0;
    hash_table_op(HASH_OP_INSERT, table, &kind, &key, &value, &status);
    if (status != 0)
        report_error(__FILE__, __LINE__, "link map: table status %d for link %d", status, key);
}
// The value of the link; 0 when the table does not hold it.
std::int32_t table_find(hash_table* table, const persistent_object* link) {
    std::int32_t kind = HASH_KEY_INT;
    auto key = static_cast<std::int32_t>(object_id(link));
    // A missing link leaves this 0 in place, so 0 must not be stored as a real value. Slot numbers
    // start at 1 for that reason.
    std::int32_t value = 0;
    std::int32_t status = 0;
    hash_table_op(HASH_OP_FIND, table, &kind, &key, &value, &status);
    if (status != 0)
        report_error(__FILE__, __LINE__, "link map: table status %d for link %d", status, key);
    return value;
}
// Every (key, value) of the table, in the table's order.
std::vector<std::array<std::int32_t, 2>> table_entries(hash_table* table) {
    std::vector<std::array<std::int32_t, 2>> entries;
    std::int32_t kind = HASH_KEY_INT;
    std::int32_t key = 0, value = 0, status = 0;
    hash_table_op(HASH_OP_WALK_START, table, &kind, &key, &value, &status);
    for (;;) {
        hash_table_op(HASH_OP_WALK_NEXT, table, &kind, &key, &value, &status);
        // The end of the walk is tested before the general status check, so that it is not
        // reported as a failure.
        if (status == HASH_STATUS_WALK_END) break;
        if (status != 0) report_error(__FILE__, __LINE__, "link map: walk status %d", status);
        entries.push_back({key, value});
    }
    return entries;
}

// The slot an end of a two-ended link takes: the mapped slot of the end's one-ended link of
// index 0, or the end as it is when the table does not map that link.
struct LinkEnd {
    persistent_object* node;
    std::int32_t slot;
};
// One lookup at index 0 speaks for the whole family at (node, slot), since links_copy_map gives
// links that share both the same new slot. The lookup uses the old key, so the one-ended links
// must not have been re-keyed yet.
LinkEnd end_mapped(LinkEnd end, persistent_object* node, std::int32_t flag, hash_table* table) {
    persistent_object* face_link = link_set_a_lookup(end.node, end.slot, 0);
    if (face_link == nullptr)
        report_error(__FILE__, __LINE__, "no one-ended link (%u, %d, 0) at a two-ended link's end",
                     object_id(end.node), end.slot);
    const std::int32_t mapped = table_find(table, face_link);
    if (mapped == 0) return end;
    if (flag != 0) return {node, mapped};
    // Without the flag the table holds the new link's store id, so the slot has to be read from
    // that link.
    persistent_object* made = object_at_checked(static_cast<std::uint32_t>(mapped));
    if (made == nullptr) report_error(__FILE__, __LINE__, "link map: no link %d", mapped);
    return {node, static_cast<std::int32_t>(object_word(made, LINK_ONE_SLOT))};
}

}  // namespace

void group_link_transfer_start(group_link_transfer* record) {
    // The free reads the record's fields, so the record must be initialised, as its default member
    // values do, before the first start.
    group_link_transfer_free(record);
    record->one_ended = ordered_set_create(one_ended_key_compare, ordering_failure);
    record->two_ended = ordered_set_create(two_ended_key_compare, ordering_failure);
    hash_table_init(&record->table, 0, TRANSFER_CHAIN_LENGTH, 0);
    record->table_made = true;
}

void group_link_transfer_free(group_link_transfer* record) {
    if (record->one_ended != nullptr) object_delete(record->one_ended);
    if (record->two_ended != nullptr) object_delete(record->two_ended);
    record->one_ended = nullptr;
    record->two_ended = nullptr;
    // The flag tells whether the table was set up. Together with the cleared pointers it lets a
    // record be freed twice, or freed before it was started, without effect.
    if (record->table_made) (void)hash_table_free(&record->table);
    record->table = {};
    record->table_made = false;
}

void links_copy_map(persistent_object* set, persistent_object* node, std::int32_t flag,
                    hash_table* table) {
    // For sorted ends (7, 1, 0), (7, 1, 1), (7, 3, 0), (9, 1, 0), given as node, slot and index,
    // the slot numbers come out as 1, 1, 2, 3. The set must be in key order, or one old slot could
    // be split over several new ones.
    std::int32_t slot_number = 0;
    std::int32_t previous[3] = {};
    bool first = true;
    for (persistent_object* link : nodes_inner::objset_members(set)) {
        std::int32_t end[3] = {};
        link_first_end_get(link, end);
        // The first link starts slot 1 whatever its key. Compared with the zeroed previous key
        // alone, an end of zeros would keep slot 0, which table_find uses for "not mapped".
        if (first || end[0] != previous[0] || end[1] != previous[1]) ++slot_number;
        first = false;
        std::copy(end, end + 3, previous);
        if (flag != 0) {
            table_insert(table, link, slot_number);
            continue;
        }
        persistent_object* made = nullptr;
        // The old index is kept, so links that shared an old slot stay distinct on the shared new
        // one.
        link_create_unique(node, slot_number, end[2], &made);
        new_link_mark(made);
        table_insert(table, link, static_cast<std::int32_t>(object_id(made)));
    }
}

void edge_links_transfer(persistent_object* node, std::int32_t flag, hash_table* table,
                         persistent_object* set, hash_table* out) {
    // The members are copied out first, so re-keying a link does not disturb the loop.
    for (persistent_object* link : nodes_inner::objset_members(set)) {
        std::int32_t key[5] = {};
        object_get_links(link, key);
        // The key holds node A, node B, slot A, slot B, index, so end A is fields 0 and 2 and end
        // B fields 1 and 3. With old (7, 3) mapped to slot 2 and (9, 1) to slot 3, a link between
        // them joins the new node to itself at slots 2 and 3. If (9, 1) is not in the table, that
        // end stays at node 9, slot 1.
        const LinkEnd a =
            end_mapped({object_at(static_cast<std::uint32_t>(key[0])), key[2]}, node, flag, table);
        const LinkEnd b =
            end_mapped({object_at(static_cast<std::uint32_t>(key[1])), key[3]}, node, flag, table);
        if (flag != 0) {
            link_two_ended_rekey(link, a.node, b.node, a.slot, b.slot);
            continue;
        }
        // A link that already has the new key is reused, and one is created just when the lookup
        // finds none.
        persistent_object* moved = link_set_b_lookup(a.node, b.node, a.slot, b.slot, key[4]);
        if (moved == nullptr) edge_link_create(a.node, b.node, a.slot, b.slot, key[4], &moved);
        if (out != nullptr) table_insert(out, link, static_cast<std::int32_t>(object_id(moved)));
    }
}

void link_records_transfer(persistent_object* node, std::int32_t group, std::int32_t flag,
                           hash_table* table) {
    // Link records name nodes by handle, while link keys use store ids, so the new node is
    // converted once here and each old owner is looked up by its handle below.
    const auto new_handle = static_cast<std::int32_t>(object_to_handle(node));
    for (const link_record_raw& record : handle_links_list_raw(group)) {
        persistent_object* owner = handle_lookup_or_null(static_cast<std::uint32_t>(record.node));
        // A record is left unchanged when its handle gives no node, its link is not found, or the
        // table does not map that link.
        if (owner == nullptr) continue;
        persistent_object* link = link_set_a_lookup(owner, record.slot, record.index);
        if (link == nullptr) continue;
        const std::int32_t mapped = table_find(table, link);
        if (mapped == 0) continue;
        std::int32_t new_slot = mapped;
        if (flag == 0) {
            persistent_object* made = object_at_checked(static_cast<std::uint32_t>(mapped));
            if (made == nullptr) report_error(__FILE__, __LINE__, "link map: no link %d", mapped);
            new_slot = static_cast<std::int32_t>(object_word(made, LINK_ONE_SLOT));
        }
        link_record_rewrite(record.entity, record.node, record.slot, new_handle, new_slot);
    }
    if (flag == 0) return;
    // Re-keying comes last because the loop above finds links by the old node, slot and index that
    // the records still carry.
    for (const auto& [id, slot] : table_entries(table)) {
        persistent_object* link = object_at_checked(static_cast<std::uint32_t>(id));
        if (link == nullptr) report_error(__FILE__, __LINE__, "link map: no link %d", id);
        link_one_ended_rekey(link, node, slot);
    }
}

void group_links_transfer(persistent_object* node, std::int32_t group, group_link_transfer* record,
                          std::vector<persistent_object*>* one_out,
                          std::vector<persistent_object*>* two_out) {
    // A record that was never started becomes an empty one here, so nothing is moved and both
    // answers are empty.
    if (!record->table_made) group_link_transfer_start(record);
    // This must run before link_records_transfer, which re-keys the one-ended links that
    // end_mapped looks up by their old keys.
    edge_links_transfer(node, /*flag=*/1, &record->table, record->two_ended, nullptr);
    link_records_transfer(node, group, /*flag=*/1, &record->table);
    *one_out = nodes_inner::objset_members(record->one_ended);
    *two_out = nodes_inner::objset_members(record->two_ended);
    // The answers were copied out above, as the sets that held the links are deleted here.
    group_link_transfer_free(record);
}

static void node_links_gather(persistent_object* node, group_link_transfer* record) {
    node_list_each(&object_words(node)[MODEL_NODE_CHILDREN], [&](persistent_object* link) {
        if (link_is_two_ended(link) || link_is_rebindable(link) == 0) return;
        // A link already gathered is skipped, so it is neither inserted nor marked a second time.
        if (objset_contains(record->one_ended, link) != 0) return;
        (void)objset_insert(record->one_ended, link);
        relink_one_mark(link);
    });
    node_list_each(&object_words(node)[MODEL_NODE_TWO_ENDED], [&](persistent_object* link) {
        if (!link_is_two_ended(link) || !edge_link_is_rebindable(link)) return;
        // A link between two nodes of the group is listed by both.
        if (objset_contains(record->two_ended, link) != 0) return;
        (void)objset_insert(record->two_ended, link);
        relink_two_mark(link);
    });
}

void group_links_gather(const group_links_gather_request& request) {
    *request.status = 0;
    group_link_transfer_start(request.record);
    // This points at the session's own list cell, so nodes appended below show in the session at
    // once.
    std::uint32_t* start = &object_words(session_record_get())[SESSION_START_LIST];
    for (persistent_object* node : nodes_inner::related_objects(request.group)) {
        if (!nodes_inner::object_is_model_node(node)) continue;
        node_links_gather(node, request.record);
        // Called for the session before its list cell may change; keep this order.
        object_barrier(session_record_get());
        object_list_find_or_append(node, start);
        new_link_mark(node);
        node_kind200_fixup(node);
    }
    // Numbering waits until the links of all the group's nodes are in, because a slot number
    // depends on a link's place in the whole ordered set. With the flag set, the new node is not
    // touched here.
    links_copy_map(request.record->one_ended, request.node, /*flag=*/1, &request.record->table);
}

namespace nodes_inner {

std::vector<persistent_object*> objset_members(persistent_object* set) {
    std::vector<persistent_object*> members;
    if (set == nullptr) return members;
    std::int32_t count = 0;
    persistent_object** array = nullptr;
    objset_to_array(set, &count, &array);
    members.assign(array, array + count);
    // The array handed out by objset_to_array belongs to this function and is freed once its
    // pointers are copied. The links themselves are not freed.
    mem_free(array);
    return members;
}

// Gives a snapshot in the same way, so group_links_gather can mark and fix nodes while it loops.
std::vector<persistent_object*> related_objects(persistent_object* item) {
    std::int32_t count = 0;
    persistent_object** array = nullptr;
    object_collect_related(item, &count, &array);
    std::vector<persistent_object*> related(array, array + count);
    mem_free(array);
    return related;
}

}  // namespace nodes_inner
