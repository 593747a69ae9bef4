// Node entity lists: the curve member test, the pending entity list of feature nodes whose entities
// wait for their entity nodes (the model layer's queue that the entity nodes ask first), and the
// spread of an entity's change to the entities that refer to it and to its occurrences, each
// marked once however the references loop back; the re-binding of kernel lists of tags.
#include "model/nodes/nodes.h"

#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "access/note_changes.h"
#include "app/nodes.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// Reference kinds (reference kind plus 1) whose targets a change reaches, and the inverse mode
// (plus 1) of counted references.
constexpr std::int32_t COUNTED_REFERENCE_MODE = 3;

// The queue is in use when enabled is set, yet list may still be 0 then: enabling makes no list,
// and disabling leaves an existing one in place.
struct PendingListState {
    std::int32_t list = 0;     // kernel integer list of node handles, 0 when none
    std::int32_t enabled = 0;  // 0 at start
};
constinit PendingListState pending_list_state;

// Of the shifted kinds, 2 and 6 to 8 pass a change on; 5 and 9, for example, do not.
bool reference_kind_spreads(std::int32_t kind) {
    return kind == 2 || (kind >= 6 && kind <= 8);
}

bool curve_class_has_construction(std::int32_t type) {
    return type == CLASS_LINE.value || type == CLASS_ARC.value || type == CLASS_SPLINE.value;
}

std::int32_t pending_list_length(std::int32_t* error) {
    std::int32_t count = 0;
    kernel_entry_025(&pending_list_state.list, &count, error);
    return count;
}

bool node_is_feature_of_pending_kind(const persistent_object* node) {
    if (node_is_entity_list_feature(node) != 0 || node_is_solid_feature(node) != 0) return true;
    const char* type = node_type_name_get(node);
    return fixed_text_is(type, type_name_t2) || fixed_text_is(type, type_name_t10);
}

}  // namespace

// ---- Curve members
// ---------------------------------------------------------------------------------

std::uint8_t entity_is_curve_member(entity_tag entity) {
    const std::int32_t type = entity_type(entity);
    // A conic counts whatever its subtype; a line, arc or spline counts unless its subtype is
    // CURVE_CONSTRUCTION.
    if (type == CLASS_CONIC.value) return 1;
    return curve_class_has_construction(type) && entity_subtype(entity) != CURVE_CONSTRUCTION ? 1
                                                                                              : 0;
}

std::uint8_t entity_is_curve_construction(entity_tag entity) {
    if (entity == 0 || handle_is_live(entity) == 0) return 0;
    return curve_class_has_construction(entity_type(entity)) &&
                   entity_subtype(entity) == CURVE_CONSTRUCTION
               ? 1
               : 0;
}

// ---- The pending entity list
// -----------------------------------------------------------------------

void pending_entity_list_enable() {
    pending_list_state.enabled = 1;
}
void pending_entity_list_disable() {
    pending_list_state.enabled = 0;
}
std::uint8_t pending_entity_list_enabled() {
    return pending_list_state.enabled != 0 ? 1 : 0;
}
std::int32_t pending_entity_list_get() {
    return pending_list_state.list;
}

// Writes the new list over the stored one without deleting it, so reset and process delete theirs
// and zero the word first. While disabled it does nothing and the word keeps its value.
void pending_entity_list_create() {
    if (pending_list_state.enabled == 0) return;
    const std::int32_t kind = KERNEL_LIST_INTS;
    std::int32_t error = 0;
    kernel_entry_060(&kind, &pending_list_state.list, &error);
    if (error != 0) (void)check_kernel_status(&error);
}

// Throws the queued handles away unprocessed and starts an empty list; pending_entity_list_process
// is the way to have them attached. The early return comes before the trace section opens, so push
// and pop stay paired.
void pending_entity_list_reset() {
    if (pending_list_state.enabled == 0) return;
    trace_section_push();
    if (pending_list_state.list != 0) {
        std::int32_t error = 0;
        kernel_delete_a(&pending_list_state.list, &error);
        pending_list_state.list = 0;
    }
    pending_entity_list_create();
    trace_section_pop("pending entity list reset");
}

std::uint8_t pending_entity_list_accepts(std::uint32_t handle) {
    // Nodes take their handles where the store gives them (node_create_in_model makes them in the
    // store's own context), so the services' partition is not asked.
    if (pending_list_state.enabled == 0 || handle == 0) return 0;
    const persistent_object* node = handle_lookup_or_null(handle);
    if (node == nullptr || class_is_a(node->class_id, model_node_class()) == 0) return 0;
    return node_is_feature_of_pending_kind(node) ? 1 : 0;
}

// Takes the handle at most once: the list is searched from position 1, and only a search that
// leaves position 0 leads to an append. With 7 and 9 queued, adding 9 finds position 2 and changes
// nothing, while 12 is put at the end; both answer 1.
std::uint8_t pending_entity_list_add(std::uint32_t handle) {
    std::int32_t error = 0;
    std::int32_t position = 0;
    const std::int32_t start = 1;
    const auto value = static_cast<std::int32_t>(handle);
    kernel_entry_234(&pending_list_state.list, &value, &start, &position, &error);
    if (error == KERNEL_BAD_TAG || error == KERNEL_NOT_APPLICABLE) {
        // The list is missing: made again while enabled, else the handle is not taken.
        if (pending_list_state.enabled == 0) return 0;
        pending_entity_list_create();
        // The search result belongs to the missing list; zero sends the handle to the append
        // below, into the new list.
        position = 0;
    } else if (error != 0) {
        (void)check_kernel_status(&error);
    }
    if (position == 0) {
        const std::int32_t at_end = 0, one = 1;
        kernel_entry_204(&pending_list_state.list, &at_end, &one, &value, &error);
        if (error != 0) (void)check_kernel_status(&error);
    }
    return 1;
}

// Hands the queued handles to entity_node_attach in list order, then replaces the list with an
// empty one. When disabled, a list left over is still worked off, but none is made after it.
void pending_entity_list_process() {
    if (pending_list_state.list != 0) {
        std::int32_t error = 0;
        const std::int32_t count = pending_list_length(&error);
        // The handles are copied out first, so the loop does not read the kernel list while
        // entity_node_attach runs.
        std::vector<std::int32_t> handles(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0)
            kernel_entry_123(&pending_list_state.list, &first, &count, handles.data(), &error);
        for (const std::int32_t handle : handles)
            (void)entity_node_attach(static_cast<std::uint32_t>(handle), nullptr);
        kernel_delete_a(&pending_list_state.list, &error);
        pending_list_state.list = 0;
    }
    pending_entity_list_create();
}

std::uint8_t feature_node_queue_take(std::uint32_t tag) {
    if (pending_entity_list_accepts(tag) == 0) return 0;
    return pending_entity_list_add(tag);
}

// ---- The spread of a change
// ------------------------------------------------------------------------

std::vector<entity_tag> entity_references_of(entity_tag entity, bool counted_only) {
    std::vector<entity_tag> found;
    const std::uint32_t iterator = entity_ref_iter_open(entity);
    if (iterator == 0) return found;
    for (;;) {
        attribute_key key = 0;
        std::int32_t kind = 0, mode = 0, mark = 0, count = 0;
        entity_ref_attr_next(entity, iterator, &key, &kind, &mode, &mark, &count);
        if (key == 0) break;  // the iterator closed itself
        if (!reference_kind_spreads(kind) || count <= 0) continue;
        if (counted_only && mode != COUNTED_REFERENCE_MODE) continue;
        // The rows of one attribute are fetched in a single call; null rows are dropped, but an
        // entity referred to twice appears twice, so callers keep their own set.
        std::vector<entity_tag> rows(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        attr_get_ref_rows(&entity, &key, &first, &count, rows.data());
        for (const entity_tag row : rows)
            if (row != 0) found.push_back(row);
    }
    return found;
}

std::uint8_t entity_is_held(entity_tag excluded, entity_tag entity) {
    // The walk keeps the entities it has entered, so references that loop back end it.
    std::unordered_set<entity_tag> entered{entity};
    struct frame {
        entity_tag excluded, entity;
    };
    bool dead_reference = false;
    std::vector<frame> pending{{excluded, entity}};
    while (!pending.empty()) {
        // A copy, since the push_back below can move the vector's storage.
        const frame at = pending.back();
        pending.pop_back();
        for (const entity_tag target : entity_references_of(at.entity, false)) {
            // Keeps the walk from stepping straight back: from entity 5 reached through 3, a
            // reference to 3 is skipped, and a target 8 is queued with 5 as its excluded entity.
            if (target == at.excluded) continue;
            if (handle_is_live(target) == 0) {
                dead_reference = true;
                continue;
            }
            if (entity_type(target) == CLASS_COMPOUND.value && entity_status_bit2(target) != 0)
                return 1;
            if (entered.insert(target).second) pending.push_back({at.entity, target});
        }
    }
    // When no live compound with status bit 2 set was found, the entity is held only if some
    // reference was dead and its own status bit 2 is set.
    return dead_reference ? entity_status_bit2(entity) : 0;
}

// Answers 1 when the change should go on from this entity. A status bit 2 that is already clear
// answers 0, and clearing it here is how later visits stop.
std::uint8_t entity_change_mark(entity_tag entity) {
    if (entity_status_bit2(entity) == 0) return 0;
    const std::int32_t type = entity_type(entity);
    // A dimension held by links keeps its mark: the links bring it up to date.
    if (type == CLASS_DIMENSION.value && entity_has_links(entity) != 0) return 0;
    if (type != CLASS_NOTE.value || entity_subtype(entity) != NOTE_ATTACHMENT) {
        entity_set_status_bit2(entity, 0);
        return 1;
    }
    if (note_attachment_is_empty(entity)) return note_attachment_change_empty(entity);
    entity_set_status_bit2(entity, 0);
    note_attachment_change(entity);
    return 1;
}

// Works through a stack of entities; for each, first the counted references, then the occurrences.
// The starting entity is not marked here: entity_change_propagate does that before the call,
// kernel_lists_rebind does not.
void entity_change_spread(entity_tag entity) {
    // Each entity is marked and spread from once: references and occurrences that come back to an
    // entity already marked end there.
    std::unordered_set<entity_tag> reached;
    std::vector<entity_tag> pending{entity};
    while (!pending.empty()) {
        const entity_tag at = pending.back();
        pending.pop_back();
        for (const entity_tag target : entity_references_of(at, true)) {
            if (reached.count(target) != 0 || set_member_find(target) != 0) continue;
            if (handle_is_live(target) == 0 || entity_status_bit2(target) == 0) continue;
            // The held test must come before the mark: entity_is_held may read the target's status
            // bit 2, which entity_change_mark clears.
            if (entity_is_held(at, target) != 0 || entity_change_mark(target) == 0) continue;
            reached.insert(target);
            pending.push_back(target);
        }
        std::int32_t count = 0;
        std::uint32_t* occurrences = nullptr;
        entity_occurrences(at, &count, &occurrences);
        // Occurrences skip the set, liveness and held tests that targets get; being reached
        // already or refusing the mark is what stops them.
        for (std::int32_t k = 0; k < count; ++k) {
            const entity_tag occurrence = occurrences[k];
            if (reached.count(occurrence) != 0 || entity_change_mark(occurrence) == 0) continue;
            reached.insert(occurrence);
            pending.push_back(occurrence);
        }
        mem_free(occurrences);
    }
}

void entity_change_propagate(entity_tag entity) {
    // No row of value 0 is ever collected, so 0 as the excluded entity excludes nothing. A held
    // entity goes to entity_node_attach and is neither marked nor spread here.
    if (entity_is_held(0, entity) != 0) {
        (void)entity_node_attach(entity, nullptr);
        return;
    }
    if (entity_change_mark(entity) != 0) entity_change_spread(entity);
}

// ---- Kernel lists
// ----------------------------------------------------------------------------------

void kernel_lists_rebind(const std::int32_t lists[6], std::int32_t* out) {
    *out = 0;
    // Lists 0 to 2 join into the old tags and 3 to 5 into the new ones, by k / 3.
    std::vector<std::int32_t> tags[2];
    for (std::int32_t k = 0; k < 6; ++k) {
        if (lists[k] == 0) continue;
        std::int32_t count = 0, error = 0;
        kernel_entry_025(&lists[k], &count, &error);
        if (error != 0) (void)check_kernel_status(&error);
        std::vector<std::int32_t> words(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_entry_125(&lists[k], &first, &count, words.data(), &error);
        tags[k / 3].insert(tags[k / 3].end(), words.begin(), words.end());
    }
    // Totals are compared, not single lists: lengths 2, 0, 1 against 1, 1, 1 pass as 3 and 3, and
    // tags then pair by position in the joined sequence. Unequal totals return before any entity
    // is changed.
    if (tags[0].size() != tags[1].size()) {
        *out = KERNEL_LISTS_UNEQUAL;
        return;
    }
    std::vector<entity_tag> old_entities;
    for (std::size_t k = 0; k < tags[0].size(); ++k) {
        std::uint32_t old_entity = 0, new_entity = 0;
        entity_of_kernel_tag(&tags[0][k], &old_entity);
        entity_of_kernel_tag(&tags[1][k], &new_entity);
        if (new_entity != 0) entity_first_data_word_set(&new_entity, &tags[1][k]);
        if (old_entity != 0) old_entities.push_back(old_entity);
    }
    // The spread starts only after all pairs are processed, so it runs with the new entities'
    // first data words already set.
    for (const entity_tag old_entity : old_entities) entity_change_spread(old_entity);
}
