// Deferred processing of changed entities. A changed entity is marked in working set 1, the
// pending set; while a batch is open (the set is active) marking only collects, and the owner of
// the batch runs the processing: each marked entity is checked, its reference attributes are
// worked through (which can mark further entities, processed in the same run), its change nodes
// are attached, it is notified and finished. A run never nests; an error clears every working
// set and passes on.
//
// Member flags of the pending set: bit 0 to be processed; bits 10, 11 and 12 reached through an
// inverse reference of kind 6, 7 or 8; bit 14 to stay open after processing.
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "app/app.h"
#include "app/nodes.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "graphics/display/gcontext.h"
#include "kernel_if/facets.h"
#include "kernel_if/kernel_if.h"
#include "objdb/checkpoints.h"
#include "objdb/command_output.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/features/features.h"
#include "services/model_data/model_data.h"
#include "services/objstore/objstore_set.h"

namespace {

constexpr std::int32_t PENDING_SET = 1;
constexpr std::int32_t COLLECTED_SET = 2;  // the spare working set
constexpr std::int32_t FLAG_PROCESS = 0;
constexpr std::int32_t FLAG_KIND6 = 10;
constexpr std::int32_t FLAG_KIND7 = 11;
constexpr std::int32_t FLAG_KIND8 = 12;
constexpr std::int32_t FLAG_STAY_OPEN = 14;

constexpr std::int32_t CHECKPOINT_KIND = 1;
constexpr char CHECKPOINT_NAME[] = "deferred processing";

// Kinds and inverse modes are read as the reference iterator answers them, the stored number
// plus 1 (entitydb/defaults.h): kinds 1 to 8 for plain references and 9 for managed ones, and
// the inverse modes below. The inverse side of a pair is mode 2: the entities reached through
// it were referred to by the entity in hand.
constexpr std::int32_t ITER_MODE_FORWARD = INVERSE_MODE_FORWARD + 1;
constexpr std::int32_t ITER_MODE_INVERSE = INVERSE_MODE_INVERSE + 1;
constexpr std::int32_t ITER_MODE_COUNTED = INVERSE_MODE_COUNTED + 1;

// Keys worked through before (or instead of) the generic handling.
constexpr attribute_key GROUPED_INVERSE_KEY = 0x28011CE1;  // grouped entities (slot 463)
constexpr attribute_key FLAGGED_TEXTS_KEY = 0x3C016BE1;    // texts with their flag (slot 1727)
constexpr attribute_key RESET_ROWS_KEY = 0xA4014381;       // int rows set to 4 (slot 1081)
constexpr std::int32_t RESET_ROWS_VALUE = 4;
constexpr std::int32_t HELD_OPEN_CLASS = CLASS_VARIANT_RECORD.value;

// After its change an entity of a display-property class is marked to be drawn again: the
// first mark on every such entity, the second on the view-bound ones (their per-view drawings).
constexpr std::int32_t REDRAW_PROPERTY = 5;
constexpr std::int32_t REDRAW_VIEWS_PROPERTY = 6;

struct PendingState {
    bool busy = false;              // a run is under way
    std::int32_t mode = 70;         // 69 with graphics output, 70 without
    std::int32_t submode = -69;     // PENDING_SUBMODE_* of the run
    std::int32_t shared_count = 0;  // the shared array of entity_mark_changed_array
    const entity_tag* shared_entries = nullptr;
};
constinit PendingState pending;

std::uint32_t set_user_flags(entity_tag tag) {
    std::uint32_t flags = 0;
    for (std::int32_t bit : {FLAG_PROCESS, FLAG_KIND6, FLAG_KIND7, FLAG_KIND8})
        if (set_member_flag_test(tag, bit) != 0) flags |= 1u << bit;
    return flags;
}

bool is_group(entity_tag tag) {
    return entity_class_code(&tag) == CLASS_COMPOUND.value &&
           entity_subtype_code(&tag) == COMPOUND_GROUP;
}

// The kernel items of a group leave the pending set.
void kernel_items_unmark(entity_tag group) {
    std::int32_t count = 0;
    std::int32_t* items = nullptr;
    get_entity_items_list(group, &count, &items);
    for (std::int32_t k = 0; k < count; ++k)
        if (set_member_find(static_cast<entity_tag>(items[k])) != 0)
            set_remove(static_cast<entity_tag>(items[k]));
    if (items != nullptr) mem_free(items);
}

// Adds a referenced entity to the pending set with a flag bit (the set refuses an occurrence).
void pending_add(entity_tag tag, std::int32_t bit) {
    if (tag != 0 && handle_is_live(tag) != 0) set_member_add_bit(tag, bit);
}

void node_attach(entity_tag tag) {
    if (pending.submode == PENDING_SUBMODE_CHECKPOINTED)
        report_error_code(__FILE__, __LINE__, PENDING_NODE_REFUSED,
                          "entity %u would get a change node in a checkpointed run", tag);
    (void)entity_node_attach(tag, node_payload_all());
}
void plain_node_attach(entity_tag tag, std::int32_t value) {
    if (pending.submode == PENDING_SUBMODE_CHECKPOINTED)
        report_error_code(__FILE__, __LINE__, PENDING_NODE_REFUSED,
                          "entity %u would get a change node in a checkpointed run", tag);
    (void)entity_node_attach_plain(tag, value);
}

// Group preparation: the compound groups of the set go together to the occurrence model first.
// Then a group or an entity with fixed list rows whose list members cannot be collected leaves
// the pending set (a group with its kernel items); the others are handed to the object-database
// services after the walk.
void pending_groups_prepare(std::vector<entity_tag>& collected) {
    std::vector<entity_tag> members;
    set_walk_start();
    for (entity_tag tag = set_next(); tag != 0; tag = set_next()) members.push_back(tag);
    std::vector<entity_tag> groups;
    for (const entity_tag tag : members)
        if (is_group(tag)) groups.push_back(tag);
    if (!groups.empty())
        occurrence_groups_prepare(groups.data(), static_cast<std::int32_t>(groups.size()));
    for (const entity_tag tag : members) {
        if (is_proxy_handle(tag) != 0) continue;
        const bool group = is_group(tag);
        if (!group && entity_fixed_attr_count(tag) == 0) continue;
        if (collect_list_members_b(tag)) {
            collected.push_back(tag);
        } else if (group) {
            kernel_items_unmark(tag);
        } else {
            set_remove(tag);
        }
    }
}

// A member reached through an inverse reference of kind 6 or 7: the forward side of a reference
// of that kind on the member attaches its change node; without one it is processed itself.
void inverse_kind_scan(entity_tag tag, std::int32_t kind) {
    bool attached = false;
    const std::uint32_t iterator = entity_ref_iter_open(tag);
    for (bool more = iterator != 0; more;) {
        attribute_key key = 0;
        std::int32_t found_kind = 0, mode = 0, mark = 0, count = 0;
        entity_ref_attr_next(tag, iterator, &key, &found_kind, &mode, &mark, &count);
        more = key != 0;
        if (more && found_kind == kind && mode == ITER_MODE_FORWARD) attached = true;
    }
    if (attached)
        node_attach(tag);
    else
        set_member_bit_add(tag, FLAG_PROCESS);
}

// ---- One entity -------------------------------------------------------------------------------

std::int32_t rows_of_slot(entity_tag tag, std::int32_t slot) {
    const attribute_key key = attribute_key_of_slot(slot);
    return attr_value_count(&tag, &key);
}

// A group whose member lists are both empty: one that nothing typed holds open drops the first
// row of its source reference. Answers whether the group was empty.
bool group_emptied(entity_tag group) {
    persistent_object* list_a = nullptr;
    persistent_object* list_b = nullptr;
    class70_group_lists_get(group, &list_a, &list_b);
    for (persistent_object* list : {list_a, list_b})
        if (list != nullptr && objset_count(list) > 0) return false;
    if (typed_handle_test(group) && set_member_flag_test(group, FLAG_STAY_OPEN) == 0 &&
        rows_of_slot(group, KEY_SLOT_GROUP_SOURCE) > 0) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_GROUP_SOURCE);
        const std::int32_t row = 1;
        attr_delete_ref_row_keep(&group, &key, &row);
    }
    return true;
}

// A changed class-82 entity with references: the feature services may ask for the object sets to
// run again (not for subtype 0); the first entity it refers to loses its flag and, in runs of
// changed entities and of the occurrence model's requests, gets a change node.
void rerun_class_action(entity_tag tag) {
    if (rows_of_slot(tag, KEY_SLOT_CLASS82_REFS) == 0) return;
    if (entity_subtype_code(&tag) != 0 && feature_rerun_query(tag) != 0) command_output_flush(0, 1);
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_CLASS82_REFS);
    const std::int32_t row = 1;
    entity_tag first = 0;
    attr_get_ref(&tag, &key, &row, &first);
    first = instance_definition_resolve(first);
    if (first == 0) return;
    const std::int32_t clear = 2;
    (void)entity_flag_attr_set(&first, &clear);
    if (pending.submode == PENDING_SUBMODE_EMPTY_TABLE ||
        pending.submode == PENDING_SUBMODE_REQUESTED)
        node_attach(first);
}

// The class follow-up: false declines the entity.
bool pending_class_action(entity_tag tag) {
    const std::int32_t class_code = entity_class_code(&tag);
    switch (class_code) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 9: {
            const std::int32_t row = 1;
            const entity_tag first = entity_ref_row_get_b(&tag, &row);
            if (first != 0) node_attach(first);
            return true;
        }
        case 10:
        case 26:
            (void)kernel_class_checks(&tag);
            return true;
        case CLASS_COMPOUND.value:
            return !is_group(tag) || group_emptied(tag);
        case CLASS_KERNEL_UPDATE.value:
            if (kernel_class81_update(&tag) != 0) command_output_flush(0, 1);
            return true;
        case CLASS_FEATURE_RERUN.value:
            rerun_class_action(tag);
            return true;
        case HELD_OPEN_CLASS:
            return rows_of_slot(tag, KEY_SLOT_CLASS208_ROWS) == 0;
        default:
            return true;
    }
}

bool pending_entity_checks(entity_tag tag) {
    // An entity that carries either marker attribute of the kernel interface is declined: it is
    // left as it stands, its references unworked.
    if (entity_has_either_attribute(tag) != 0) return false;
    if (entity_fixed_attr_count(tag) > 0 && !collect_list_members_b(tag)) {
        if (is_group(tag)) kernel_items_unmark(tag);
        return false;
    }
    attachments_for_each(tag, 0);
    if (is_proxy_handle(tag) != 0) return true;
    if (!typed_handle_test(tag)) {
        if (set_member_flag_test(tag, FLAG_STAY_OPEN) != 0)
            (void)occurrences_refresh(0, tag);
        else
            rebuild_if_not_proxy(tag);
    }
    return pending_class_action(tag);
}

// Works the rows of one reference attribute from the last to the first, deleting each after its
// action. A kind or an inverse mode the run does not know is an internal error.
void generic_rows(entity_tag tag, attribute_key key, std::int32_t kind, std::int32_t mode,
                  std::int32_t count, bool unreferenced) {
    for (std::int32_t row = count; row >= 1; --row) {
        entity_tag target = 0;
        const std::int32_t one = 1;
        attr_get_ref_rows(&tag, &key, &row, &one, &target);
        bool remove = true;
        if (mode == ITER_MODE_FORWARD || mode == ITER_MODE_COUNTED) {
            if (kind == 4 || kind == 5 || kind == 7)
                pending_add(target, FLAG_PROCESS);
            else if (kind == 1)
                remove = unreferenced;
            else if (kind < 1 || kind > 9)
                report_error(__FILE__, __LINE__, "reference kind %d of %u", kind, tag);
        } else if (mode == ITER_MODE_INVERSE) {
            if (kind == 2)
                pending_add(target, FLAG_PROCESS);
            else if (kind >= 6 && kind <= 8)
                pending_add(target, FLAG_KIND6 + kind - 6);
            else if (kind == 1 || kind == 4 || kind == 5)
                remove = unreferenced;
            else if (kind != 3)
                report_error(__FILE__, __LINE__, "reference kind %d of %u", kind, tag);
        } else {
            report_error(__FILE__, __LINE__, "inverse mode %d of %u", mode - 1, tag);
        }
        if (remove) attr_delete_ref_row_keep(&tag, &key, &row);
    }
}

// A facet set grouped with the changed entity: the row of its facet block that names the entity
// goes, so that the block no longer groups it.
void facet_block_row_drop(entity_tag facet_set, entity_tag tag) {
    entity_tag block = facet_block_of(facet_set);
    if (block == 0) return;
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_GROUPED);
    for (std::int32_t row = attr_value_count(&block, &key); row >= 1; --row) {
        entity_tag named = 0;
        const std::int32_t one = 1;
        attr_get_ref_rows(&block, &key, &row, &one, &named);
        if (named == tag) attr_delete_ref_row_keep(&block, &key, &row);
    }
}

// The entity's references: false declines it (an inverse reference of kind 4 in mode 2).
bool pending_refs_process(entity_tag tag) {
    std::int32_t forward = 0, inverse = 0, marked = 0, texts = 0;
    entity_ref_counts(&tag, &forward, &inverse, &marked, &texts);
    const std::int32_t counted = entity_ref_count(&tag);
    struct Attribute {
        attribute_key key;
        std::int32_t kind, mode, count;
    };
    std::vector<Attribute> attributes;
    const std::uint32_t iterator = entity_ref_iter_open(tag);
    for (bool more = iterator != 0; more;) {
        Attribute a{};
        std::int32_t mark = 0;
        entity_ref_attr_next(tag, iterator, &a.key, &a.kind, &a.mode, &mark, &a.count);
        more = a.key != 0;
        if (more) attributes.push_back(a);
    }
    bool referenced = false;
    if (inverse > 0) {
        for (const Attribute& a : attributes) {
            if (a.mode != ITER_MODE_INVERSE || a.count <= 0) continue;
            if (a.kind == 4) return false;
            if (a.kind == 1 || a.kind == 5) referenced = true;
        }
    }
    const bool unreferenced = !referenced && counted == 0;
    for (const Attribute& a : attributes) {
        if (a.count <= 0) continue;
        if (a.key == GROUPED_INVERSE_KEY || a.key == RESET_ROWS_KEY) {
            for (std::int32_t row = a.count; row >= 1; --row) {
                entity_tag target = 0;
                const std::int32_t one = 1;
                attr_get_ref_rows(&tag, &a.key, &row, &one, &target);
                if (target == 0) continue;
                if (a.key == GROUPED_INVERSE_KEY) {
                    (void)occurrences_refresh(0, target);
                    if (entity_class_code(&target) == CLASS_FACET_SET.value)
                        facet_block_row_drop(target, tag);
                } else {
                    const attribute_key rows_key = attribute_key_make_plain(
                        attribute_key_number(RESET_ROWS_KEY), 1, VALUE_TYPE_INT32);
                    if (attr_value_count(&target, &rows_key) > 0) {
                        const std::int32_t first = 1, value = RESET_ROWS_VALUE;
                        attr_put_int_rows(&target, &rows_key, &first, &one, &value);
                    }
                    plain_node_attach(target, 0);
                    attr_delete_ref_row_keep(&tag, &a.key, &row);
                }
            }
            continue;
        }
        if (a.key == FLAGGED_TEXTS_KEY) {
            for (std::int32_t row = 1; row <= a.count; ++row) {
                entity_tag target = 0;
                const std::int32_t one = 1;
                attr_get_ref_rows(&tag, &a.key, &row, &one, &target);
                if (target != 0 && entity_class_code(&target) == CLASS_DIMENSION.value &&
                    entity_attr_present_a(&target) != 0)
                    pending_add(target, FLAG_PROCESS);
            }
        }
        generic_rows(tag, a.key, a.kind, a.mode, a.count, unreferenced);
    }
    return true;
}

// The store classes of compound groups and of their two kinds of member are drawn through their
// kernel objects, not themselves: they get no pre-change display notice and no redraw marks.
bool drawn_through_members(entity_tag tag) {
    if (entity_class_code(&tag) != CLASS_COMPOUND.value) return false;
    const std::int32_t subtype = entity_subtype_code(&tag);
    return subtype == COMPOUND_GROUP || subtype == COMPOUND_GROUP_DECLARED ||
           subtype == COMPOUND_CLASS_MEMBER || subtype == COMPOUND_KIND_MEMBER;
}

void redraw_marks_set(entity_tag tag) {
    const std::int32_t class_code = entity_class_code(&tag);
    if (class_code < 1 || class_code >= ENTITY_TYPES) return;
    const std::uint32_t flags = entity_type_flag_word(class_code);
    if ((flags & TYPE_FLAG_PROPERTY_CLASS) == 0 || drawn_through_members(tag)) return;
    property_values values{};
    const std::int32_t first = REDRAW_PROPERTY, second = REDRAW_VIEWS_PROPERTY;
    entity_set_property(&tag, &first, &values);
    if ((flags & TYPE_FLAG_VIEW_BOUND) != 0) entity_set_property(&tag, &second, &values);
}

// Notifies the change (the display for entities of the model asked for, the model-data services
// while their switch is on) and releases the entity's node and marks it to be drawn again.
void pending_entity_notify(entity_tag tag) {
    if (pending.mode == PENDING_MODE_DISPLAYED &&
        entity_container_id(tag) == current_second_requested()) {
        if (!drawn_through_members(tag)) entity_pre_change_hook(&tag);
        entity_post_change_hook(&tag);
    }
    if (model_data_notify_switch() == 1) model_data_entity_changed(tag);
    entity_node_release(&tag);
    redraw_marks_set(tag);
}

bool pending_entity_update(entity_tag tag) {
    if (!pending_entity_checks(tag) || !pending_refs_process(tag)) {
        set_remove(tag);
        return false;
    }
    pending_entity_notify(tag);
    if (set_member_flag_test(tag, FLAG_STAY_OPEN) != 0)
        entity_set_status_bit2(tag, 1);
    else
        (void)entity_finish_state_get(tag);
    set_remove(tag);
    return true;
}

void pending_entities_walk() {
    const std::int32_t initial = set_member_count();
    std::vector<entity_tag> retried;
    set_walk_start();
    std::int32_t index = 0;
    for (entity_tag tag = set_next(); tag != 0; tag = set_next()) {
        ++index;
        const std::uint32_t flags = set_user_flags(tag);
        if ((flags & (1u << FLAG_PROCESS)) == 0) {
            if (flags & (1u << FLAG_KIND6)) inverse_kind_scan(tag, 6);
            if (flags & (1u << FLAG_KIND7)) inverse_kind_scan(tag, 7);
            if (flags & (1u << FLAG_KIND8)) node_attach(tag);
            if (set_member_flag0_test(tag) == 0) set_remove(tag);
            continue;
        }
        if (pending_entity_update(tag)) continue;
        if (index > initial || std::find(retried.begin(), retried.end(), tag) != retried.end()) {
            if (pending.mode == PENDING_MODE_DISPLAYED) highlight_clear_hook();
            continue;
        }
        retried.push_back(tag);
        set_member_add(tag);  // once more, at the end of the walk
    }
}

void pending_walk_guarded() {
    const bool bracket = pending.mode == PENDING_MODE_DISPLAYED;
    if (bracket) {
        const std::int32_t count = set_member_count();
        batch_begin_hook(&count);
    }
    const bool finished = guard_jump([] { pending_entities_walk(); });
    if (bracket) batch_end_hook();
    if (!finished) error_reraise();
}

// The entities whose list members were collected go, as one working set of their own, to the
// object-database services. The set is the spare one; a caller that holds it open keeps it, and
// the entities then go on no further.
void collected_hand_on(const std::vector<entity_tag>& collected) {
    if (collected.empty() || set_is_active(COLLECTED_SET) != 0) return;
    const std::int32_t previous = set_select(COLLECTED_SET);
    (void)set_begin();
    for (const entity_tag tag : collected)
        if (handle_is_live(tag) != 0) set_member_add(tag);
    model_set_process(COLLECTED_SET);
    if (set_current_active() != 0) set_clear();
    (void)set_select(previous);
}

}  // namespace

// ---- The run ----------------------------------------------------------------------------------

void pending_entities_process(std::int32_t, std::int32_t submode) {
    const std::int32_t count = set_member_count();
    const bool finished = guard_jump([&] {
        if (pending.busy) report_error(__FILE__, __LINE__, "deferred processing inside a run");
        pending.busy = true;
        pending.submode = submode;
        pending.mode = graphics_enabled() == 1 ? PENDING_MODE_DISPLAYED : PENDING_MODE_PLAIN;
        if (count > 0) {
            std::vector<entity_tag> collected;
            pending_groups_prepare(collected);
            pending_walk_guarded();
            collected_hand_on(collected);
        }
        if (set_current_active() != 0) set_clear();
        (void)set_select(0);
        pending.busy = false;
    });
    if (!finished) {
        sets_clear_all();
        pending.busy = false;
        error_reraise();
    }
    if (count > 0 &&
        (submode == PENDING_SUBMODE_EMPTY_TABLE || submode == PENDING_SUBMODE_REQUESTED)) {
        const std::int32_t trace = 0;
        const std::int32_t display =
            session_mode_is_1() == 0 && !is_mode_1() && pending.mode == PENDING_MODE_DISPLAYED;
        update_run_ref(&trace, &display);
    }
}

void pending_process_69() {
    pending_entities_process(PENDING_MODE_DISPLAYED, PENDING_SUBMODE_EMPTY_TABLE);
}
void pending_process_70() {
    pending_entities_process(PENDING_MODE_PLAIN, PENDING_SUBMODE_EMPTY_TABLE);
}

// ---- Marking ----------------------------------------------------------------------------------

void entity_mark_members(entity_tag tag) {
    if (is_proxy_handle(tag) != 0)
        set_member_add_proxy(tag);
    else
        set_member_add(tag);
    if (!is_group(tag)) return;
    std::int32_t count = 0;
    std::int32_t* items = nullptr;
    get_entity_items_list(tag, &count, &items);
    for (std::int32_t k = 0; k < count; ++k)
        if (items[k] != 0) set_member_add(static_cast<entity_tag>(items[k]));
    if (items != nullptr) mem_free(items);
}

std::int32_t entity_mark_and_process(pending_mark_request request) {
    if (handle_is_live(request.tag) == 0 || entity_state(&request.tag) == 0) return 0;
    const std::int32_t previous = set_select(PENDING_SET);
    const bool finished = guard_jump([&] {
        if (set_current_active() != 0) {
            entity_mark_members(request.tag);
            return;
        }
        (void)set_begin();
        entity_mark_members(request.tag);
        pending_entities_process(request.mode, request.submode);
    });
    (void)set_select(previous);
    if (!finished) error_reraise();
    return 1;
}

static std::int32_t changed_submode() {
    std::uint8_t empty = 1;
    (void)node_table_empty(&empty);
    return empty != 0 ? PENDING_SUBMODE_EMPTY_TABLE : PENDING_SUBMODE_NODES;
}

void entity_mark_changed(const entity_tag* tag) {
    (void)entity_mark_and_process({*tag, PENDING_MODE_DISPLAYED, changed_submode()});
}
void entity_mark_changed_b(const entity_tag* tag) {
    (void)entity_mark_and_process({*tag, PENDING_MODE_PLAIN, changed_submode()});
}
void entity_mark_changed_ref(const entity_tag* tag, const std::int32_t* flag) {
    (void)entity_mark_and_process({*tag, *flag == 1 ? PENDING_MODE_DISPLAYED : PENDING_MODE_PLAIN,
                                   PENDING_SUBMODE_CHECKPOINTED});
}

void pending_shared_array_set(std::int32_t count, const entity_tag* entries) {
    pending.shared_count = count;
    pending.shared_entries = entries;
}

void entity_mark_changed_array() {
    const std::int32_t previous = set_select(PENDING_SET);
    const bool open = set_current_active() != 0;
    const bool finished = guard_jump([&] {
        if (!open) (void)set_begin();
        for (std::int32_t k = 0; k < pending.shared_count; ++k)
            if (entity_state(&pending.shared_entries[k]) != 0)
                entity_mark_members(pending.shared_entries[k]);
        if (!open) pending_process_69();
    });
    (void)set_select(previous);
    if (!finished) error_reraise();
}

// ---- Checkpointed runs ------------------------------------------------------------------------

std::int32_t entity_mark_checkpointed(std::int32_t mode) {
    std::int32_t status = 0;
    const std::int32_t checkpoint = checkpoint_create(CHECKPOINT_KIND, CHECKPOINT_NAME, &status);
    if (checkpoint == 0)
        report_error_code(__FILE__, __LINE__, status, "no checkpoint for deferred processing");
    const bool finished =
        guard_jump([&] { pending_entities_process(mode, PENDING_SUBMODE_CHECKPOINTED); });
    if (finished) {
        (void)checkpoint_release(checkpoint, CHECKPOINT_NAME);
        return 1;
    }
    const message_code error = last_error_code();
    (void)checkpoint_rollback(checkpoint, CHECKPOINT_NAME);
    command_output_flush(0, 1);
    (void)checkpoint_release(checkpoint, CHECKPOINT_NAME);
    // The rollback brought back the sets as they were when the checkpoint was made.
    sets_clear_all();
    (void)set_select(0);
    if (error == PENDING_NODE_REFUSED) return 0;
    last_error_code_set(error);
    error_reraise();
}

std::int32_t entity_mark_checkpointed_ref(const std::int32_t* flag) {
    return entity_mark_checkpointed(*flag == 1 ? PENDING_MODE_DISPLAYED : PENDING_MODE_PLAIN);
}

std::int32_t entity_mark_checkpointed_one(entity_tag tag, std::int32_t mode) {
    const std::int32_t previous = set_select(PENDING_SET);
    const bool open = set_current_active() != 0;
    std::int32_t result = 1;
    const bool finished = guard_jump([&] {
        if (!open) (void)set_begin();
        entity_mark_members(tag);
        if (!open) result = entity_mark_checkpointed(mode);
    });
    (void)set_select(previous);
    if (!finished) error_reraise();
    return result;
}

std::int32_t entity_mark_checkpointed_one_ref(const entity_tag* tag, const std::int32_t* flag) {
    return entity_mark_checkpointed_one(*tag,
                                        *flag == 1 ? PENDING_MODE_DISPLAYED : PENDING_MODE_PLAIN);
}

// Clears the first hold. An open entity (state 2, alive while something refers to it) stays open
// while counted references remain and is deleted when none do; a complete entity stays complete.
std::int32_t entity_finish_state_get(entity_tag tag) {
    if (entity_is_open(tag) == 0) {
        entity_set_status_bit2(tag, 0);
    } else if (entity_ref_count(&tag) == 0) {
        entity_delete(tag);
        return 0;
    } else {
        persistent_object* record = handle_to_object(tag);
        object_access(record);
        entity_record_status_set(
            record, static_cast<std::uint16_t>(entity_record_status(record) & ~ENTITY_STATUS_HELD));
    }
    const std::int32_t state = entity_state(&tag);
    if (state == 0)
        report_error(__FILE__, __LINE__, "entity %u has no state after its change", tag);
    return state;
}
