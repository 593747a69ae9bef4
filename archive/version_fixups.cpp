// Fix-ups of models stored by older format versions, their reference repair and the model's
// extents (version_fixups.h).
#include "archive/version_fixups.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "access/accessor_table.h"
#include "access/access.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "app/view_links.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "archive/listings.h"
#include "archive/restore.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "kernel_if/kernel_if.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/repair_rows.h"
#include "entitydb/resolve.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "graphics/display/annotation_repair.h"
#include "occurrence/frame_checked.h"
#include "occurrence/occurrence.h"
#include "runtime/config.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_data.h"
#include "services/objstore/objstore.h"
#include "services/shared/older_types.h"

namespace {

// The environment is asked once per switch: a negative cached value means not asked yet, and the
// answer then stays 0 or 1 for the rest of the run. Any non-empty value turns the switch on, so
// setting it to "0" turns it on as well.
bool fixup_switch_set(std::int8_t& cached, const char* name) {
    if (cached < 0) {
        const char* value = env_get(name);
        cached = value != nullptr && value[0] != '\0' ? 1 : 0;
    }
    return cached == 1;
}

// Each field starts at -1, which fixup_switch_set takes as not read yet. The two switches
// nodes_off and check_off belong to the run over a whole model, entity_off to the repair of a
// single entity.
struct RepairSwitches {
    std::int8_t nodes_off = -1;
    std::int8_t check_off = -1;
    std::int8_t entity_off = -1;
};
RepairSwitches repair_switches;

// ---- Per-type fix-ups ---------------------------------------------------------------------------

void note_fixup(entity_tag entity, std::int32_t version) {
    // A named note of subtype 6 keeps no connection rows since version 28.
    if (entity_subtype(entity) == NOTE_NAMED) {
        // The count is asked first, so a note without such rows is left untouched.
        const attribute_key key = attribute_key_table[KEY_SLOT_NAMED_NOTE_ROWS];
        if (attr_value_count(&entity, &key) > 0) (void)attr_remove(&entity, &key);
    }
    // This test is strict, while archive_entity_fixup_any and archive_type_fixups let a model of
    // exactly FIXUP_VERSION_LAST through: such a note loses its rows above but keeps its text as
    // stored.
    if (version < FIXUP_VERSION_LAST) annotation_text_first_line(entity);
}

// The view's frame made orthonormal again where an older version stored it with drift: written
// back only when that changed it.
void view_frame_fixup(entity_tag view) {
    const attribute_key key = access_keys::FRAME;
    // A view without a stored frame is left without one; nothing is made up for it.
    if (attr_value_count(&view, &key) == 0) return;
    double frame[9] = {};
    const std::int32_t row = 1, rows = 1;
    attr_get_double_rows(&view, &key, &row, &rows, frame);
    if (orthonormalise_frame_checked(frame) != 0)
        attr_put_double_rows(&view, &key, &row, &rows, frame);
}

// The version tests overlap at FIXUP_OLDER_LAYOUTS. Below it the display attributes and attribute
// 7 are upgraded, at exactly that version attribute 7 and attribute 2, above it attribute 2 only.
// The frame step at the end depends neither on the version nor on the display rows.
void view_fixup(entity_tag view, std::int32_t version) {
    // The slot may hold no key, so the key is tested against 0 before its rows are counted.
    const attribute_key display_rows = attribute_key_table[KEY_SLOT_VIEW_SETUP];
    if (display_rows != 0 && attr_value_count(&view, &display_rows) > 0) {
        if (version < FIXUP_OLDER_LAYOUTS) display_attrs_upgrade(view, 0);
        if (version <= FIXUP_OLDER_LAYOUTS) display_attr7_upgrade(view);
        if (version >= FIXUP_OLDER_LAYOUTS) display_attr2_upgrade(view);
        if (version <= FIXUP_OLDER_SETTINGS) drawing_settings_entity_fix(view);
    }
    view_frame_fixup(view);
}

// The extents of a body stored by version 22 or below. A body of this system keeps no extents of
// its own at any version (the model's extents are merged from the kernel's box of each body, the
// next step of the compound's fix-up), so there is nothing to bring up to date: the step is kept
// where the restore's order has it.
void compound_extents_fix(entity_tag) {}

// Only compounds of subtype COMPOUND_GROUP are changed. The extents step passes store 0, so the
// box of this body is merged into what the model already holds, and fixing one compound after
// another widens the extents step by step.
void compound_fixup(entity_tag entity, std::int32_t version) {
    const std::int32_t subtype = entity_subtype(entity);
    if (version <= FIXUP_OLDER_LAYOUTS && subtype == COMPOUND_GROUP) legacy_links_convert(entity);
    if (version <= FIXUP_OLDER_SETTINGS && subtype == COMPOUND_GROUP) compound_extents_fix(entity);
    if (subtype != COMPOUND_GROUP) return;
    const std::uint32_t model = entity_container_id(entity);
    if (guard_jump([&] { model_extents_update(model, static_cast<std::int32_t>(entity), 0); }))
        return;
    // Reached only when the guarded update was broken off by an error. A body without a box or
    // without geometry adds nothing to the extents, so those two codes are marked handled and the
    // restore goes on; any other code is raised again.
    const message_code code = last_error_code();
    if (code != KERNEL_REPORTED_NO_BOX && code != KERNEL_REPORTED_NO_GEOMETRY) error_reraise();
    error_mark_handled();
}

// ---- ExtentsRecord
// ------------------------------------------------------------------------------------

struct ExtentsRecord {
    // The first six values are the lowest x, y, z and the highest x, y, z. Having no box yet is
    // marked by EXTENTS_EMPTY in values[0] alone, with zeros in the others. The flag changed tells
    // whether a merge altered anything, and model_extents_update stores nothing without it.
    double values[EXTENTS_VALUES];
    bool changed = false;
    ExtentsRecord() {
        for (double& value : values) value = 0.0;
        values[0] = EXTENTS_EMPTY;
    }
    bool empty() const { return values[0] >= EXTENTS_EMPTY; }
    // Merges a box (lowest x, y, z, highest x, y, z).
    void merge(const double box[6]) {
        // The first box is copied whole. Compared value by value, the zeros of an empty record
        // would count as coordinates: a box from y 5 to y 9 would end with a lowest y of 0.
        if (empty()) {
            for (int k = 0; k < 6; ++k) values[k] = box[k];
            changed = true;
            return;
        }
        // Index k is the low side of an axis and k + 3 its high side. With x held as 0 to 10 and a
        // box of x 4 to 12, the low side stays 0, the high side becomes 12 and changed is set. The
        // comma puts both assignments under the if, so a box that lies inside sets nothing.
        for (int k = 0; k < 3; ++k) {
            if (box[k] < values[k]) values[k] = box[k], changed = true;
            if (box[k + 3] > values[k + 3]) values[k + 3] = box[k + 3], changed = true;
        }
    }
};

// Answers 0 when the model has no container object or when the bucket lookup leaves the holder
// unset; the extents functions take 0 as having nowhere to read from or store to.
entity_tag extents_holder(std::uint32_t model) {
    entity_tag holder = 0;
    persistent_object* container = container_object_of_id(model);
    if (container == nullptr) return 0;
    (void)container_bucket_head_ref(container_record_tag(container), CLASS_MODEL_RECORD.value,
                                    &holder);
    return holder;
}

// The box of an entity that stands for a kernel body; false when it has none.
bool body_box_of(entity_tag entity, double box[6]) {
    // Both 0 and -1 stand for no kernel body, so the kernel is not asked about them.
    const std::int32_t tag = entity_kernel_tag(entity);
    if (tag == 0 || tag == -1) return false;
    std::int32_t error = 0;
    kernel_entry_094(&tag, box, &error);
    // These two codes are reported as errors under their own numbers, which is how compound_fixup
    // can recognise them and go on. Any other kernel error just makes the answer false, and the
    // entity is left out of the extents.
    if (error == KERNEL_REPORTED_NO_BOX || error == KERNEL_REPORTED_NO_GEOMETRY)
        report_error_code(__FILE__, __LINE__, error, "entity %u has no box", entity);
    return error == 0;
}

void entity_extents_merge(entity_tag entity, ExtentsRecord& extents) {
    double box[6];
    if (body_box_of(entity, box)) extents.merge(box);
}

// Every finished body and facet set of the model without extents of its own.
void model_bodies_merge(std::uint32_t model, ExtentsRecord& extents) {
    persistent_object* container = container_object_of_id(model);
    if (container == nullptr) return;
    const entity_tag record = container_record_tag(container);
    // Unfinished entities are left out of both walks. The walk over facet sets also passes over
    // those with extents of their own, while compounds are chosen by subtype.
    for (entity_tag entity : archive_inner::entities_of_type(record, CLASS_COMPOUND.value))
        if (entity_subtype(entity) == COMPOUND_GROUP &&
            entity_state(&entity) == ENTITY_STATE_COMPLETE)
            entity_extents_merge(entity, extents);
    for (entity_tag entity : archive_inner::entities_of_type(record, CLASS_FACET_SET.value))
        if (entity_state(&entity) == ENTITY_STATE_COMPLETE && entity_has_own_extents(entity) == 0)
            entity_extents_merge(entity, extents);
}

// ---- Reference repair ---------------------------------------------------------------------------

// The texts of the six attributes a repair names by role.
struct RepairKnownKey {
    attribute_key key;
    const char* text;
};
// The keys are repeated below: 134296033 is also REPAIR_NAMED_ELEMENT, and the last two are also
// REPAIR_ELEMENT_USERS. A change to one place has to be made in the other. A key that is not in
// this table is shown through attr_key_text.
constexpr RepairKnownKey REPAIR_KNOWN_KEYS[] = {
    {134290657, "placed model"},   {134296033, "named element"},
    {134558211, "named elements"}, {671161569, "placing entities"},
    {671166945, "element users"},  {671166977, "element list users"},
};

// The name is printed with its length as the precision, so it is cut at that length. The 64 extra
// characters of the buffer hold the fixed words and the entity number around a name of full
// length.
std::string repair_entity_text(entity_tag entity) {
    char name[MODEL_NAME_LENGTH + 1] = {};
    std::int32_t length = 0, found = 0;
    entity_name_get(entity, name, &length, &found);
    char text[MODEL_NAME_LENGTH + 64];
    if (found != 0 && length > 0)
        std::snprintf(text, sizeof text, "entity %u (%.*s)", entity, length, name);
    else
        std::snprintf(text, sizeof text, "entity %u", entity);
    return text;
}

// The users of an element name the element too: its name and its kernel identity.
constexpr attribute_key REPAIR_NAMED_ELEMENT = 134296033;
constexpr attribute_key REPAIR_ELEMENT_USERS[] = {671166945, 671166977};

// The answer starts with a comma because reference_repair_describe appends it to a text already
// begun. There are three outcomes: no named element, one that is no longer live, or the element's
// name with its kernel tag.
std::string repair_element_text(entity_tag entity) {
    const attribute_key key = REPAIR_NAMED_ELEMENT;
    if (attr_value_count(&entity, &key) == 0) return ", no named element";
    entity_tag element = 0;
    const std::int32_t row = 1, rows = 1;
    attr_get_ref_rows(&entity, &key, &row, &rows, &element);
    // Liveness is settled before the name and the kernel tag are asked for, since the stored row
    // may outlast the element it names.
    if (element == 0 || handle_is_live(element) == 0) return ", its named element is gone";
    char name[MODEL_NAME_LENGTH + 1] = {};
    std::int32_t length = 0, found = 0;
    entity_name_get(element, name, &length, &found);
    char text[MODEL_NAME_LENGTH + 64];
    // An element without a name gets precision 0, which prints no name but still gives the kernel
    // tag.
    std::snprintf(text, sizeof text, ", element %.*s (kernel %d)", found != 0 ? length : 0, name,
                  entity_kernel_tag(element));
    return text;
}

// Builds one line for the list. An unnamed entity 12 with key 671161569 gives "entity 12: placing
// entities"; with key 671166945 and no named element it gives "entity 12: element users, no named
// element".
std::string reference_repair_describe(entity_tag entity, attribute_key key) {
    std::string text = repair_entity_text(entity) + ": ";
    const char* known = nullptr;
    for (const RepairKnownKey& each : REPAIR_KNOWN_KEYS)
        if (each.key == key) known = each.text;
    text += known != nullptr ? known : attr_key_text(key);
    for (const attribute_key users : REPAIR_ELEMENT_USERS)
        if (users == key) text += repair_element_text(entity);
    return text;
}

// The marked rows of a repaired attribute, from the last to the first, each with a printed line;
// the attribute's description joins the list.
void repair_rows_remove(std::vector<std::string>* texts, entity_tag entity, attribute_key key,
                        const std::vector<std::int32_t>& marked) {
    if (marked.empty()) return;
    // One description stands for the whole attribute, however many rows go, and it is made before
    // they are removed. Without a list the removals are only printed.
    if (texts != nullptr) texts->push_back(reference_repair_describe(entity, key));
    // Removing from the back keeps the numbers still to come valid. With 1 and 3 marked, row 4
    // goes first and then row 2; the other way round, the old row 4 would have moved up to 3. The
    // marks must therefore be in ascending order, as both loops that collect them leave them.
    for (auto at = marked.rbegin(); at != marked.rend(); ++at) {
        // Marks count from 0, while the row functions and the printed lines count from 1.
        const std::int32_t number = *at + 1;
        msg_printf("reference repair: %s, attribute %s, row %d removed\n",
                   repair_entity_text(entity).c_str(), attr_key_text(key), number);
        if (attribute_key_is_list(key))
            list_row_remove(entity, key, number);
        else
            attr_delete_rows_raw(entity, key, number, 1);
    }
}

// The rows of a managed reference (handles held in a node object of its own) that name no
// entity: a single one that holds no handle, each handle of an array that no longer gives one.
std::vector<std::int32_t> managed_rows_marked(const persistent_object* node) {
    // The marks are row numbers from 0 in ascending order, as repair_rows_remove needs them. An
    // array of three handles whose second is 0 and whose third is no longer live gives 1 and 2. A
    // node of any other kind gives no marks.
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value = attribute_node_value_key(kind);
    std::vector<std::int32_t> marked;
    if (kind == NODE_MANAGED_SINGLE || kind == NODE_MANAGED_COUNTED_SINGLE) {
        // A single reference is marked only when its handle reads as 0; unlike the array branch,
        // this one makes no separate test for a live handle.
        if (attr_handle_get(node, value) == 0) marked.push_back(0);
    } else if (kind == NODE_MANAGED_ARRAY || kind == NODE_MANAGED_COUNTED_ARRAY) {
        const std::int32_t count = attr_array_count(node, value);
        for (std::int32_t at = 0; at < count; ++at) {
            const std::uint32_t handle = attr_list_get(node, value, at);
            if (handle == 0 || handle_is_live(handle) == 0) marked.push_back(at);
        }
    }
    return marked;
}

// A feature-layer record whose target record holds none of the rows it stands for is processed
// again with the working set, printed and named in the list.
void class198_reference_check(std::vector<std::string>* texts, entity_tag entity) {
    // Each early return leaves the entity as it is: no target row, a target that is not loaded or
    // not live, or a target that still has rows. The list is used without a null test, so unlike
    // repair_rows_remove this function needs one from its caller.
    const attribute_key key = attribute_key_table[KEY_SLOT_NODE_RECORD_TARGET];
    if (attr_ref_row_count(entity, key) == 0) return;
    const persistent_object* object = attr_ref_row_object(entity, key, 0);
    // A target in a model that is not loaded cannot be judged here.
    if (object == nullptr || object_is_stub(object) != 0) return;
    entity_tag target = 0;
    const std::int32_t row = 1, rows = 1;
    attr_get_ref_rows(&entity, &key, &row, &rows, &target);
    if (target == 0 || handle_is_live(target) == 0) return;
    const attribute_key target_rows = attribute_key_table[KEY_SLOT_TARGET_RECORD_ROWS];
    if (attr_value_count(&target, &target_rows) > 0) return;
    // The entity joins the working set only if it is not in it yet. The set must already be
    // active: reference_repair_run_listed begins one, or uses its caller's, before it comes here.
    if (set_member_find(entity) == 0) set_member_add(entity);
    const std::string text = repair_entity_text(entity) + ": its target record " +
                             repair_entity_text(target) + " holds no rows";
    msg_printf("reference repair: %s\n", text.c_str());
    texts->push_back(text);
}

}  // namespace

// ---- The fix-ups --------------------------------------------------------------------------------

void archive_entity_fixup(std::uint32_t entity, std::int32_t type, std::int32_t version) {
    // The reference repair runs before the upgrades, so the steps for the type work on the rows
    // that are left. An entity with status bit 2 set skips the repair but still gets the upgrades.
    if (version < FIXUP_REPAIR_BELOW && entity_status_bit2(entity) == 0)
        reference_repair_entity(entity);
    if (version <= FIXUP_OLDER_LAYOUTS) entity_properties_upgrade(entity);
    switch (type) {
        case CLASS_CONIC.value:
            if (version <= FIXUP_OLDER_LAYOUTS) entity_type6_upgrade(entity);
            break;
        case CLASS_GROUP.value:
            if (version <= FIXUP_OLDER_LAYOUTS) entity_type15_upgrade(entity);
            break;
        case CLASS_NOTE.value:
            note_fixup(entity, version);
            break;
        case CLASS_DIMENSION.value:
            if (version < FIXUP_REPAIR_BELOW) entity_type26_upgrade(entity, version);
            break;
        // This case has no version test: an active coordinate system stored while still open is
        // finished whenever the fix-up reaches it. One that is already complete is left alone.
        case CLASS_COORDINATE_SYSTEM.value: {
            entity_tag tag = entity;
            if (entity_subtype(tag) == COORDINATE_SYSTEM_ACTIVE &&
                entity_state(&tag) == ENTITY_STATE_OPEN)
                entity_create_done(&tag);
            break;
        }
        case CLASS_LISTING.value:
            if (version <= FIXUP_OLDER_LAYOUTS) listing_rows_upgrade(entity, version);
            break;
        case CLASS_VIEW.value:
            view_fixup(entity, version);
            break;
        case CLASS_PLACED_MODEL.value:
            // Only the conversion of the links depends on the version; the upgrade after it runs
            // for every placed model that gets here.
            if (version <= FIXUP_OLDER_LAYOUTS) legacy_links_dedupe_convert(entity);
            entity_type62_upgrade(entity);
            break;
        case CLASS_COMPOUND.value:
            compound_fixup(entity, version);
            break;
        default:
            break;
    }
}

void archive_entity_fixup_any(std::uint32_t entity, std::int32_t version) {
    // A model of exactly FIXUP_VERSION_LAST is still fixed; newer ones are left alone, and so is
    // an entity that is no longer live, whose type is then not asked for.
    if (version > FIXUP_VERSION_LAST || handle_is_live(entity) == 0) return;
    archive_entity_fixup(entity, entity_type(entity), version);
}

// Walks the model type by type, so all entities of a lower type number are fixed before those of a
// higher one. Type 0 is not visited here, although reference_repair_run_listed starts from it.
void archive_type_fixups(std::uint32_t model, std::int32_t version) {
    if (version > FIXUP_VERSION_LAST) return;
    persistent_object* container = container_object_of_id(model);
    if (container == nullptr) return;
    const entity_tag record = container_record_tag(container);
    // A fix-up may finish or make entities of the type being walked: the bucket is taken first
    // and each entity of it is fixed while it is still live.
    for (std::int32_t type = 1; type < ENTITY_TYPES; ++type)
        for (entity_tag entity : archive_inner::entities_of_type(record, type))
            if (handle_is_live(entity) != 0) archive_entity_fixup(entity, type, version);
}

// Fixes the container record's own references, then the entities gathered by
// collect_named_attributes. There is no upper bound on the version here, unlike in
// archive_type_fixups; the tests inside each fix-up decide what applies.
void archive_object_fixups(std::uint32_t container_record, std::int32_t version) {
    if (version < FIXUP_REPAIR_BELOW) reference_repair_entity(container_record);
    std::int32_t count = 0;
    std::uint32_t* tags = nullptr;
    collect_named_attributes({container_record, &count, &tags});
    // The collected array has to be freed here. It is copied first, so it can be released before
    // the fix-ups start.
    const std::vector<std::uint32_t> named(tags, tags + count);
    mem_free(tags);
    for (std::uint32_t entity : named) {
        // Liveness is tested at each entity's turn and not when the list is made, because the
        // fix-up of an earlier entity may have ended a later one.
        if (entity == 0 || handle_is_live(entity) == 0) continue;
        const std::int32_t type = entity_type(entity);
        if (type != CLASS_PLACEMENT_RECORD.value) archive_entity_fixup(entity, type, version);
    }
}

void archive_version_fixups(archive_restore_context* context, archive_result_list*) {
    // The container record is refreshed before anything in it is read or repaired. After that, any
    // version other than the current one goes to the fix-ups, whether lower or higher.
    entity_refresh(context->container_record);
    const std::int32_t version = container_version(context->model);
    if (version != ARCHIVE_VERSION_CURRENT)
        archive_object_fixups(context->container_record, version);
}

// ---- The extents --------------------------------------------------------------------------------

bool model_extents_get(std::uint32_t model, double out[EXTENTS_VALUES]) {
    // The output is filled with empty extents first, so after a false answer the caller still
    // holds defined values, with EXTENTS_EMPTY in the first of them.
    const ExtentsRecord empty;
    for (int k = 0; k < EXTENTS_VALUES; ++k) out[k] = empty.values[k];
    const entity_tag holder = extents_holder(model);
    const attribute_key key = attribute_key_table[KEY_SLOT_MODEL_EXTENTS];
    if (holder == 0 || attr_value_count(&holder, &key) == 0) return false;
    const std::int32_t row = 1, rows = 1;
    attr_get_double_rows(&holder, &key, &row, &rows, out);
    return true;
}

// Entity 0 merges all finished bodies of the model, any other value just that entity. With store 0
// the held extents are the starting point and can only grow; otherwise they are built anew. With x
// held as 0 to 10 and a body of x 4 to 6 lying inside the held box, store 0 changes nothing, while
// any other value replaces the extents by the body's own box.
void model_extents_update(std::uint32_t model, std::int32_t entity, std::int32_t store) {
    const entity_tag holder = extents_holder(model);
    if (holder == 0) return;
    ExtentsRecord extents;
    double held[EXTENTS_VALUES];
    const bool holds = model_extents_get(model, held);
    // Copying the held values does not set changed, so a merge that adds nothing ends below
    // without a write.
    if (store == 0 && holds && held[0] < EXTENTS_EMPTY) {
        for (int k = 0; k < EXTENTS_VALUES; ++k) extents.values[k] = held[k];
    }
    auto tag = static_cast<entity_tag>(entity);
    if (tag == 0)
        model_bodies_merge(model, extents);
    else if (entity_state(&tag) == ENTITY_STATE_COMPLETE)
        entity_extents_merge(tag, extents);
    // Nothing merged: the holder keeps what it holds.
    if (!extents.changed) return;
    // Extents built anew may come out the same as those held; the row is then not written again.
    // The comparison is by bytes, so 0.0 and -0.0 count as different, which costs no more than a
    // write.
    if (store != 0 && holds && std::memcmp(held, extents.values, sizeof held) == 0) return;
    const attribute_key key = attribute_key_table[KEY_SLOT_MODEL_EXTENTS];
    const std::int32_t row = 1, rows = 1;
    std::int32_t first_row = 0;
    // The first extents are appended as a new row and later ones overwrite row 1, so updates do
    // not pile up rows.
    if (!holds)
        attr_append_doubles(&holder, &key, &rows, extents.values, &first_row);
    else
        attr_put_double_rows(&holder, &key, &row, &rows, extents.values);
}

// ---- The reference repair -----------------------------------------------------------------------

bool foreign_stub_reference(const persistent_object* target, entity_tag holder) {
    // True only for a stub that stands for an object of another model with a usable name. A stub
    // of the holder's own model is an object that can still be loaded, so its row has to stay.
    if (target == nullptr || object_is_stub(target) == 0) return false;
    const std::uint32_t model = stub_container(target);
    if (model == entity_container_id(holder)) return false;
    // A name of fewer than two characters names no model of another file.
    const char* name = container_name_peek(model);
    return name != nullptr && std::strlen(name) >= 2;
}

// A loaded object of another model than the holder's: the reference may outlive it.
static bool foreign_placeholder_reference(const persistent_object* target,
                                          const persistent_object* holder) {
    return target != nullptr && object_is_stub(target) == 0 &&
           object_container(target) != object_container(holder);
}

// Tells whether a row lacks its entry on the target's side, by reading the row together with its
// inverse. A clean read answers 0. Of the errors, a missing inverse entry or a missing attribute
// answers 1, and others are raised again. Counted references answer 0 without being read.
std::uint8_t reference_row_dangling(entity_tag entity, attribute_key key, std::int32_t row) {
    if (attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED) return 0;
    const std::int32_t number = row + 1;
    entity_tag target = 0;
    attribute_key inverse = 0;
    std::int32_t inverse_row = 0;
    if (guard_jump([&] {
            attr_get_ref_and_inverse(&entity, &key, &number, &target, &inverse, &inverse_row);
        }))
        return 0;
    const message_code code = last_error_code();
    if (code != ENTITY_INVERSE_ENTRY_MISSING && code != ENTITY_NO_ATTRIBUTE) error_reraise();
    error_mark_handled();
    return 1;
}

void reference_repair_entity_nodes(std::vector<std::string>* texts, entity_tag entity) {
    persistent_object* record = handle_object(entity, 1);
    std::vector<attribute_key> keys;
    std::vector<std::pair<attribute_key, std::vector<std::int32_t>>> managed;
    // The walk along the node chain only collects keys and marks. Rows are removed afterwards by
    // key, because a removal during the walk could take away the node the walk stands on.
    for (persistent_object* node = entity_record_first_node(record); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        if (attribute_key_is_plain_reference(key)) keys.push_back(key);
        if (attribute_key_is_managed(key)) managed.emplace_back(key, managed_rows_marked(node));
    }
    for (auto& [key, marked] : managed) {
        // A marked row is printed twice: here with what was found, then by repair_rows_remove when
        // it goes.
        for (const std::int32_t row : marked)
            msg_printf("reference repair: %s, attribute %s, row %d names no entity\n",
                       repair_entity_text(entity).c_str(), attr_key_text(key), row + 1);
        repair_rows_remove(texts, entity, key, marked);
    }
    for (const attribute_key key : keys) {
        // Rows are only cleared and marked in this loop, so the count and the row numbers hold
        // until the removal after it. Say the three rows are an entity of this model, a stub of
        // another named model and an empty row: an ordinary reference marks 1, a counted one marks
        // 1 and 2, since empty rows go only there.
        const std::int32_t rows = attr_ref_row_count(entity, key);
        std::vector<std::int32_t> marked;
        for (std::int32_t row = 0; row < rows; ++row) {
            persistent_object* target = attr_ref_row_object(entity, key, row);
            if (foreign_stub_reference(target, entity)) {
                attr_ref_row_clear(entity, key, row);
                marked.push_back(row);
            } else if (target == nullptr) {
                if (attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED) marked.push_back(row);
            } else if (foreign_placeholder_reference(target, record)) {
                // The row goes either way, as its target belongs to another model; it is cleared
                // beforehand only when the inverse entry is missing.
                if (reference_row_dangling(entity, key, row) != 0)
                    attr_ref_row_clear(entity, key, row);
                marked.push_back(row);
            }
        }
        repair_rows_remove(texts, entity, key, marked);
    }
}

void reference_repair_entity(entity_tag entity) {
    // This switch stops only the repair of single entities; the run over a whole model has its own
    // two. With no list passed, removed rows are printed but not gathered.
    if (fixup_switch_set(repair_switches.entity_off, REPAIR_ENTITY_OFF_SWITCH)) return;
    reference_repair_entity_nodes(nullptr, entity);
}

void reference_repair_run_listed(std::uint32_t model, std::vector<std::string>* texts) {
    const bool nodes_off = fixup_switch_set(repair_switches.nodes_off, REPAIR_NODES_OFF_SWITCH);
    const bool check_off = fixup_switch_set(repair_switches.check_off, REPAIR_CHECK_OFF_SWITCH);
    // Cleared before the switches are looked at, so with both parts off the caller gets an empty
    // list and not the lines of an earlier run.
    texts->clear();
    if (nodes_off && check_off) return;
    const char* name = container_name_peek(model);
    // The two heading lines go in before anything is examined. A list of two lines therefore means
    // that nothing was found, and a list that is not empty does not prove a removal.
    texts->push_back(std::string("references of ") +
                     archive_inner::shown_name(name != nullptr ? name : "").c_str() +
                     " to models that are not loaded were removed:");
    texts->push_back("the models were saved by an older version");
    persistent_object* container = container_object_of_id(model);
    if (container == nullptr) return;
    const entity_tag record = container_record_tag(container);
    // The records the check finds are processed at the end, in a working set of the repair's own
    // unless the caller holds one.
    const bool active = set_current_active() != 0;
    // The state is read into active before the set is begun, since asking again later would also
    // find the set begun here. The same condition at the end pairs with this one: a set of the
    // repair's own is processed there, while a caller's set is left to the caller with the
    // entities added.
    if (!check_off && !active) set_begin_1();
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type)
        for (entity_tag entity : archive_inner::entities_of_type(record, type)) {
            // The repair of an earlier entity may have ended this one after its bucket was taken.
            if (handle_is_live(entity) == 0) continue;
            // The check comes before the row repair because it reads the entity's target row,
            // which the repair may remove.
            if (type == CLASS_NODE_RECORD_A.value && !check_off)
                class198_reference_check(texts, entity);
            if (!nodes_off) reference_repair_entity_nodes(texts, entity);
        }
    if (!check_off && !active)
        pending_entities_process(PENDING_MODE_PLAIN, PENDING_SUBMODE_EMPTY_TABLE);
}

void reference_repair_run(std::uint32_t model) {
    std::vector<std::string> texts;
    reference_repair_run_listed(model, &texts);
    // The message display of this program shows nothing: the lines were printed.
}
