// Membership of collections (collections.h) over the entity database and the occurrence layer's
// member groups. The lists a collection keeps:
//
//   members          0x08011CE1  references (the member group's member list)
//   placements       0x080758C7  rows of a placement record and an inner group's name
//   grouped links    0x00010581  references that make entities group controlled
#include "access/collections.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "access/attr_rows_inner.h"
#include "access/compound.h"
#include "access/entity_names.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "kernel_if/facets.h"
#include "motion/motion.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_object.h"
#include "services/objstore/objstore_set.h"

namespace {
// The class the motion list reader is asked for: any.
constexpr std::int32_t ANY_CLASS = 0;
// The words of the motion list reader's work record, zero before the first row.
constexpr std::size_t MOTION_WORK_WORDS = 8;
constexpr std::int32_t CHECKED_MEMBER_CLASS = CLASS_GROUPED.value;  // members repaired when incomplete
constexpr std::int32_t FIRST_PROPERTY = 257;
// Both passes over the collections clear this property, repair at its start and cleaning at its
// end.
constexpr std::int32_t COLLECTION_PROPERTY = 5;
constexpr attribute_key MEMBERS_KEY = 0x08011CE1;
constexpr attribute_key PLACEMENTS_KEY = 0x080758C7;
constexpr attribute_key GROUPED_LINKS_KEY =
    attribute_key_make_reference(44, 0, INVERSE_MODE_FORWARD);

std::int32_t class_of(entity_tag tag) {
    return entity_class_code(&tag);
}

// Clearing means writing an all-zero value record; the property is not deleted.
void collection_property_clear(entity_tag collection) {
    property_values values{};
    entity_set_property(&collection, &COLLECTION_PROPERTY, &values);
}

// Deletes the rows of the list whose reference the test picks, last row first.
template <typename Picks>
void rows_delete_where(entity_tag tag, attribute_key key, Picks picks) {
    // Rows count from 1, and an empty list skips the loop. Going downwards, a deletion can
    // renumber only rows already visited: with rows 1 to 4, dropping row 3 leaves rows 2 and 1
    // under their own numbers.
    for (std::int32_t row = rows_of(tag, key); row >= 1; --row) {
        const std::int32_t one = 1;
        entity_tag referred = 0;
        attr_get_ref_rows(&tag, &key, &row, &one, &referred);
        if (picks(referred)) attr_delete_ref_row(&tag, &key, &row);
    }
}

// Every collection of the current container in turn.
template <typename Visit>
void for_each_collection(Visit visit) {
    // The container is read once, before the first step, so a visitor that changed the current
    // container would not redirect the walk. The collection being visited is also the cursor for
    // the next step, so a visitor must leave it in place.
    std::uint32_t container = current_container();
    std::int32_t class_code = CLASS_MEMBER_GROUP.value;
    entity_tag cursor = 0;
    for (class_iter_next(&container, &class_code, &cursor); cursor != 0;
         class_iter_next(&container, &class_code, &cursor))
        visit(cursor);
}
}  // namespace

std::vector<entity_tag> collection_members(entity_tag collection) {
    std::int32_t count = 0;
    std::uint32_t* tags = nullptr;
    collect_named_attributes({collection, &count, &tags});
    // The members are copied so that the heap array can be freed here; callers own a plain vector
    // and may change the collection while looping over it.
    std::vector<entity_tag> members(tags, tags + count);
    if (tags != nullptr) mem_free(tags);
    return members;
}

std::vector<entity_tag> closure_entities(entity_tag entity) {
    std::int32_t count = 0;
    std::uint32_t* tags = nullptr;
    ref_closure_collect(entity, &count, &tags);
    std::vector<entity_tag> referred;
    for (std::int32_t k = 0; k < count; ++k)
        if (tags[k] != 0) referred.push_back(tags[k]);
    if (tags != nullptr) mem_free(tags);
    return referred;
}

// ---- Insertion and removal ----------------------------------------------------------------------

// The entities a motion list lists (its listed-entities rows), read through the motion
// interpreter's list reader; rows it gives no entity for are left out.
std::vector<entity_tag> motion_list_entities(entity_tag list) {
    const attribute_key listed_key = attribute_key_of_slot(KEY_SLOT_CLASS109_LISTED);
    // The reader gets the same work record for each row of a list, so it must live outside the
    // loop and must not be shared between lists.
    std::int32_t work[MOTION_WORK_WORDS] = {};
    std::vector<entity_tag> listed;
    const std::int32_t rows = rows_of(list, listed_key);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag item = 0;
        class109_list_item_get(&list, &row, &ANY_CLASS, &item, work);
        if (item != 0) listed.push_back(item);
    }
    return listed;
}

// The class code is taken from the caller without a check against the entity. A wrong code still
// inserts the entity but misses the listed items or the facet block that should go with it.
void class64_insert(const class64_insert_request& request) {
    // A refused entity ends the request quietly, before its companions are looked up, so none of
    // them goes in without it. The companions are not put through this test themselves.
    if (!entity_insertable(request.entity)) return;
    insert_with_recovery(request.collection, request.entity, 1);
    if (request.class_code == CLASS_MOTION_LIST.value) {
        for (const entity_tag item : motion_list_entities(request.entity))
            insert_with_recovery(request.collection, item, 1);
    } else if (request.class_code == CLASS_FACET_SET.value) {
        const entity_tag block = facet_block_of(request.entity);
        if (block != 0) insert_with_recovery(request.collection, block, 1);
    }
}

void class64_insert_typed(entity_tag entity, entity_tag collection) {
    class64_insert({collection, entity, class_of(entity)});
}

void class64_insert_working_set(const entity_tag* collection) {
    std::vector<entity_tag> members;
    // The walk is drained into a vector before the first insertion, so nothing an insertion does
    // to the working set can upset the walk's position.
    set_walk_start();
    for (entity_tag member = set_next(); member != 0; member = set_next())
        members.push_back(member);
    // Declared outside the guarded block so that the id set can be deleted whether or not an
    // insertion fails.
    persistent_object* compounds = nullptr;
    const bool finished = guard_cleanup([&] {
        for (const entity_tag member : members) {
            const std::int32_t class_code = class_of(member);
            if (class_code != CLASS_COMPOUND.value) {
                class64_insert({*collection, member, class_code});
                continue;
            }
            // The id set is made at the first compound, so a working set without compounds makes
            // no group insertion. For line, compound, arc, the line and the arc go in first and
            // the compound follows after the loop.
            if (compounds == nullptr) compounds = idset_create(nullptr);
            (void)idset_insert(compounds, member);
        }
        if (compounds != nullptr)
            class64_group_insert(*collection, object_id(compounds), /*flag=*/1);
    });
    // Runs on success and on failure alike, and so has to come before the test of finished.
    if (compounds != nullptr) object_delete(compounds);
    if (finished) return;
    // The sets are cleared before the error is raised again, since control does not come back from
    // there.
    sets_clear_all();
    error_reraise();
}

void class64_remove(entity_tag entity, entity_tag collection) {
    // The entity leaves the collection first, but its class and facet block are read afterwards,
    // so it must still exist then. Entities listed by a motion list stay in the collection, unlike
    // on insertion, which brings them in.
    remove_from_owner_in_set(collection, entity);
    if (class_of(entity) != CLASS_FACET_SET.value) return;
    const entity_tag block = facet_block_of(entity);
    if (block != 0) remove_from_owner_in_set(collection, block);
}

void class64_remove_ref(const entity_tag* collection, const entity_tag* entity) {
    class64_remove(*entity, *collection);
}

// ---- Expansion ----------------------------------------------------------------------------------

void class64_members_expand(entity_tag collection, entity_tag transform, std::int32_t* count_out,
                            entity_tag** array_out) {
    *count_out = 0;
    *array_out = nullptr;
    const std::int32_t listed = rows_of(collection, MEMBERS_KEY);
    // Leaves a count of 0 and a null array, with nothing to free.
    if (listed == 0) return;
    // One slot per listed member is enough until a group expands to more than one entity. Three
    // listed members start with room for 3, then 6, then 12. The array can therefore be longer
    // than the count returned.
    std::int32_t room = listed, filled = 0;
    auto* expanded = static_cast<entity_tag*>(mem_alloc(room * std::int32_t{sizeof(entity_tag)}));
    const auto put = [&](entity_tag tag) {
        if (filled == room) {  // full: twice the room
            room *= 2;
            auto* larger =
                static_cast<entity_tag*>(mem_alloc(room * std::int32_t{sizeof(entity_tag)}));
            std::copy(expanded, expanded + filled, larger);
            mem_free(expanded);
            expanded = larger;
        }
        expanded[filled++] = tag;
    };
    // Tags are not checked for duplicates, so an entity that is listed itself and also belongs to
    // a listed group appears twice. If each member is left out, the count is 0 but the array is
    // not null and still has to be freed.
    for (const entity_tag member : refs_of(collection, MEMBERS_KEY)) {
        if (class_of(member) != CLASS_COMPOUND.value) {
            put(member);
            continue;
        }
        // Compounds that are not groups are dropped here because the expansion of their group
        // supplies them; keeping them would list them twice.
        if (!class70_is_group(member) || entity_subtype_code(&member) != COMPOUND_GROUP) continue;
        // The group is mapped before it is expanded, so the members are read from the occurrence's
        // group and not from the listed one.
        const entity_tag group = transform != 0 ? proxy_resolve_ptr(transform, member) : member;
        if (group == 0) continue;  // no occurrence under the transform
        std::int32_t count = 0;
        entity_tag* grouped = nullptr;
        class70_group_members_get(group, /*include_group=*/1, &count, &grouped);
        for (std::int32_t k = 0; k < count; ++k) put(grouped[k]);
        if (grouped != nullptr) mem_free(grouped);
    }
    *count_out = filled;
    *array_out = expanded;
}

void class64_members_get(entity_tag collection, std::int32_t* count_out, entity_tag** array_out) {
    class64_members_expand(collection, 0, count_out, array_out);
}

void class64_members_expand_b(const entity_tag* collection, const entity_tag* transform,
                              std::int32_t* count_out, entity_tag** array_out) {
    class64_members_expand(*collection, *transform, count_out, array_out);
}

// ---- Group roots --------------------------------------------------------------------------------

entity_tag entity_group_root(entity_tag entity) {
    const persistent_object* record = handle_to_object(entity);
    // The null test must stay first, because the status is read from the record. A tag without a
    // record comes back unchanged.
    if (record == nullptr || !class70_is_member_class(entity) ||
        (entity_record_status(record) & ENTITY_STATUS_HELD) != 0)
        return entity;
    const entity_tag child = entity_child_first(entity);
    return child != 0 ? child : entity;
}

std::int32_t entity_group_refs_get(entity_tag entity, entity_tag** array_out) {
    *array_out = nullptr;
    // The references are read from the group root, so for a compound that has a group as first
    // child they come from that child's list and not from the entity's own.
    const std::vector<entity_tag> grouped =
        refs_of(entity_group_root(entity), attribute_key_of_slot(KEY_SLOT_GROUPED));
    const auto count = static_cast<std::int32_t>(grouped.size());
    // An entity without grouped references gives 0 and a null array; otherwise the caller frees
    // the array with mem_free.
    if (count == 0) return 0;
    *array_out = static_cast<entity_tag*>(
        mem_alloc(static_cast<std::int32_t>(grouped.size() * sizeof(entity_tag))));
    std::copy(grouped.begin(), grouped.end(), *array_out);
    return count;
}

void entity_refs_reinsert(const entity_tag* entity) {
    entity_tag* grouped = nullptr;
    const std::int32_t count = entity_group_refs_get(*entity, &grouped);
    // Each grouped entity is the owner here and the given entity is what gets removed from it. The
    // loop runs over a copied array, so removals that alter the reference list do not disturb it.
    for (std::int32_t k = 0; k < count; ++k) remove_from_owner_in_set(grouped[k], *entity);
    if (grouped != nullptr) mem_free(grouped);
}

void class64_touch(persistent_object* object) {
    // A write barrier has to come before the write it covers, so this must stay ahead of the
    // status change.
    object_barrier(object);
    const std::uint16_t status = entity_record_status(object);
    // The other status bits are kept: 5 becomes 6, because bit 0 goes, bit 1 is set and bit 2
    // stays.
    entity_record_status_set(object, static_cast<std::uint16_t>((status & ~1u) | 2u));
}

// ---- Named collections --------------------------------------------------------------------------

void class64_create_named(std::uint32_t container, const char* text, std::int32_t length,
                          entity_tag frame, const double* doubles, std::int32_t subtype,
                          entity_tag* out) {
    if (container == 0) container = current_container();
    // The container id is turned into an object and then into a checked tag, which is the form
    // creation needs.
    const entity_tag container_tag = container_tag_checked(container_object_of_id(container));
    const entity_tag made = entity_create_in_container(container_tag, CLASS_MEMBER_GROUP.value, subtype, 0);
    entity_display_defaults_set(handle_to_object(made), /*creation_key=*/0, FIRST_PROPERTY,
                                /*colour=*/0, /*line_style=*/0);
    entity_frame_handle_set(made, frame);
    std::int32_t created = 0;
    entity_name_set(made, text, length, &created);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    // Appends a single row, so the caller's array must hold three doubles.
    attr_append_doubles(&made, &CLASS64_REALS_KEY, &one, doubles, &row);
    // Registration comes last, when the frame, name and reals are in place. The caller's tag is
    // written after it, so an error in an earlier step leaves that output untouched.
    class64_register(&made);
    *out = made;
}

void class64_create_named_ref(const char* text, const std::int32_t* length, const entity_tag* frame,
                              const double* doubles, entity_tag* out, const std::int32_t* subtype) {
    // Container 0 is passed, so this form always creates in the current container.
    class64_create_named(0, text, *length, *frame, doubles, *subtype, out);
}

// ---- Repair and cleaning ------------------------------------------------------------------------

void class64_members_repair() {
    for_each_collection([](entity_tag collection) {
        collection_property_clear(collection);
        // Rows without a reference go first, so that the member list collected next is free of
        // them.
        for (const attribute_key key : {MEMBERS_KEY, PLACEMENTS_KEY})
            rows_delete_where(collection, key, [](entity_tag referred) { return referred == 0; });
        // A copy taken before the repairs: a member withdrawn from its groups below still has its
        // references followed.
        const std::vector<entity_tag> members = collection_members(collection);
        for (const entity_tag member : members)
            if (class_of(member) == CHECKED_MEMBER_CLASS && !is_complete(member))
                entity_refs_reinsert(&member);
        const std::unordered_set<entity_tag> listed(members.begin(), members.end());
        // Follows the references of the original members; entities inserted here are not walked in
        // turn. With members A and B, where A refers to B and C, B is skipped and C is inserted.
        // The set is not updated, so a C that B also refers to is passed to the insertion again.
        // The last argument is 0 here, while class64_insert passes 1.
        for (const entity_tag member : members)
            for (const entity_tag referred : closure_entities(member))
                if (listed.count(referred) == 0) insert_with_recovery(collection, referred, 0);
    });
}

void class64_refs_clean() {
    for_each_collection([](entity_tag collection) {
        // Applies the same test as class64_insert, so a member that would be refused today loses
        // its row. The row is deleted directly, without remove_from_owner_in_set.
        rows_delete_where(collection, MEMBERS_KEY,
                          [](entity_tag member) { return !entity_insertable(member); });
        // The test ignores the reference and picks each row, which empties the list; the grouped
        // links below go the same way.
        rows_delete_where(collection, PLACEMENTS_KEY, [](entity_tag) { return true; });
        rows_delete_where(collection, GROUPED_LINKS_KEY, [](entity_tag) { return true; });
        collection_property_clear(collection);
    });
}

// ---- By address ---------------------------------------------------------------------------------

std::int32_t insert_by_kind_ref(const std::uint32_t* ordering, const std::uint32_t* tag) {
    return insert_by_kind(*ordering, *tag);
}

// Fixes the last argument at 1, as class64_insert does.
void insert_with_recovery_ref(const std::uint32_t* group, const std::uint32_t* tag) {
    insert_with_recovery(*group, *tag, 1);
}

// Removes just the entity named; unlike class64_remove_ref, it leaves a facet set's block in the
// collection.
void class64_op_a_ref(const std::uint32_t* collection, const std::uint32_t* tag) {
    remove_from_owner_in_set(*collection, *tag);
}

// The set is given by its object id, as in the group insertion of class64_insert_working_set, and
// stays the caller's to delete.
void class64_op_b_ref(const std::uint32_t* collection, const std::uint32_t* set,
                      const std::int32_t* flag) {
    class64_group_insert(*collection, *set, *flag);
}
