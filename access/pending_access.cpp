// Entity data access until the access modules beyond the accessor layer are built.
//
// The exporter's range test and the parameter ranges of the display writers answer from the
// installed entity_access_source; the built-in source knows no range, which is all that can be
// said before the range lists are built; the tests install an in-memory source.
//
// For the accessors: an entity made in the current context goes into the current container (the
// store's open container when none is current); the class walk visits the complete entities of
// the class's ring.
//
// For the entity database: no class-60 references exist yet; without the entity type table every
// type is named by the fixed texts; processing the orphans of a working set only clears the set;
// a group reaches the targets of its forward reference attributes. At start-up the entity-access
// modules define the accessors' attributes, register the compound entities, fill the flag word of
// every type that the bound entity type table describes and flag the framed classes, and the
// rule-text module has nothing to set up.
#include "access/access.h"

#include <algorithm>

#include "access/accessor_table.h"
#include "access/compound.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/handles.h"
#include "entitydb/init.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "runtime/report.h"

bool entity_access_source::range_exists(entity_tag, entity_tag) {
    return false;
}
std::vector<param_range> entity_access_source::param_ranges(entity_tag, const double*) {
    return {};
}

namespace {
struct AccessState {
    entity_access_source* installed = nullptr;  // null: the built-in source
    bool modules_done = false;                  // modules_init_once has run
};
constinit AccessState access_state;

entity_access_source& source() {
    static entity_access_source built_in;
    return access_state.installed != nullptr ? *access_state.installed : built_in;
}
}  // namespace

entity_access_source* entity_access_source_install(entity_access_source* source) {
    entity_access_source* previous = access_state.installed;
    access_state.installed = source;
    return previous;
}

std::int32_t entity_param_ranges_get(const entity_tag* entity, const double span[2],
                                     std::vector<param_range>* list_out) {
    *list_out = source().param_ranges(*entity, span);
    return static_cast<std::int32_t>(list_out->size());
}

bool range_exists_either_sense(entity_tag entity, entity_tag key) {
    if (key == 0)
        report_error_code(__FILE__, __LINE__, RANGE_KEY_MISSING, "no key entity for entity %u",
                          entity);
    return source().range_exists(entity, key);
}

// ---- For the accessors ------------------------------------------------------------------------

void entity_create_in_context(const std::int32_t* class_code, const std::int32_t* subtype,
                              entity_tag* out) {
    *out = entity_create_in_container(entity_creation_context(), *class_code, *subtype, 0);
}

void class_iter_next(const std::uint32_t* container_id, const std::int32_t* class_code,
                     entity_tag* cursor) {
    entity_tag next = *cursor;
    std::uint8_t found = next == 0
                             ? container_bucket_first_checked(*container_id, *class_code, &next)
                             : entity_next_of_type(&next);
    while (found != 0 && next != 0 && entity_state(&next) != ENTITY_STATE_COMPLETE)
        found = entity_next_of_type(&next);
    *cursor = found != 0 ? next : 0;
}

// ---- For the entity database ------------------------------------------------------------------

std::uint32_t class60_ref_get(std::uint32_t) {
    return 0;
}

static const char* fixed_type_text(std::int32_t type) {
    return type < 0 || type > 255 ? "(type out of range)" : "(no description)";
}
const char* handler_chain_last(std::int32_t type) {
    return fixed_type_text(type);
}
const char* handler_chain_lookup(std::int32_t type, std::int32_t) {
    return fixed_type_text(type);
}

void pending_entities_process(std::int32_t, std::int32_t) {
    if (set_current_active()) set_clear();
}

// Every target of the group's plain forward references, in node order, row by row.
static void walk_forward_references(const ref_tree_walk_request& request) {
    const persistent_object* group = handle_to_object(request.tag);
    if (group == nullptr || !class_is_a(group->class_id, entity_record_class())) return;
    for (const persistent_object* node = entity_record_first_node(group); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        if (!attribute_key_is_plain_reference(key) ||
            attribute_key_inverse_mode(key) != INVERSE_MODE_FORWARD)
            continue;
        const std::int32_t rows = attr_value_count(&request.tag, &key);
        for (std::int32_t row = 1; row <= rows; ++row) {
            const std::int32_t one = 1;
            entity_tag member = 0;
            attr_get_ref_rows(&request.tag, &key, &row, &one, &member);
            if (member != 0) request.callback(member, request.user);
        }
    }
}

void ref_tree_walk(ref_tree_walk_request request) {
    walk_forward_references(request);
}
void ref_tree_walk_b(ref_tree_walk_request request) {
    walk_forward_references(request);
}

// No reference closure is collected yet; every handle holds its own references; marking an
// entity changed records nothing.
void ref_closure_collect(std::uint32_t, std::int32_t* count_out, std::uint32_t** tags_out) {
    *count_out = 0;
    *tags_out = nullptr;
}
std::uint32_t entity_reference_holder(std::uint32_t tag) {
    return tag;
}
void entity_mark_changed(const entity_tag*) {}

// ---- Start-up ---------------------------------------------------------------------------------

void modules_init_once() {
    if (access_state.modules_done) return;
    access_state.modules_done = true;
    accessor_attributes_define();
    entity_name_attributes_define();
    class70_register();
    annotation_blocks_register();
    annotation_records_define();
    class_records_define();
    entity_type_flags_load();
    frame_classes_flag();
}

void entity_type_flags_load() {
    if (entity_type_table() == nullptr) return;
    for (std::int32_t type = 1; type < ENTITY_TYPES; ++type)
        entity_type_flag_word_set(type,
                                  entity_type_flag_word(type) | entity_type_table()[type].flags);
}

void rule_module_init() {}

// ---- Annotation records for the display pipeline -----------------------------------------------
// No pen blocks or parameter records yet: no rows; every value 0. The content test only knows
// that tag 0 names nothing.

void annotation_pen_block_read(const entity_tag*, std::int32_t out[18]) {
    for (int k = 0; k < 18; ++k) out[k] = 0;
}
void annotation_pen3_block_read(const entity_tag*, std::int32_t out[9]) {
    for (int k = 0; k < 9; ++k) out[k] = 0;
}
std::int32_t annotation_pen_block_rows(const entity_tag*) {
    return 0;
}
std::int32_t annotation_pen3_block_rows(const entity_tag*) {
    return 0;
}
void annotation_subtype_read(annotation_reader, const entity_tag*, std::int32_t*, double*) {}
std::int32_t entity_content_test(const entity_tag* entity) {
    return *entity != 0 ? 1 : 0;
}

// ---- For the occurrence model: no annotation stands for itself in instances yet -----------------
std::uint8_t type26_entity_test(entity_tag) {
    return 0;
}

// ---- For the occurrence model's variants and stamps: compound groups list no members here yet,
// and the accessors keep nothing of an instance's contents.
std::vector<std::uint32_t> class70_group_members(std::uint32_t) {
    return {};
}
void instance_contents_update(std::uint32_t) {}
