// The table of what the entity database calls of the rooms above it, and the answers of its
// entries while no room has filled them: those of the calls while nothing is loaded.
#include "entitydb/room_links.h"

#include "entitydb/init.h"
#include "entitydb/records.h"
#include "runtime/report.h"

namespace {
// ---- The occurrence model: no occurrences
void no_next(std::uint32_t* tag) {
    *tag = 0;
}
// Callers may look at either the returned tag or the out tag, so both say 0. The out pointer is
// written without a check and must not be null.
std::uint32_t no_first(std::uint32_t, std::uint32_t* tag_out) {
    *tag_out = 0;
    return 0;
}
std::uint32_t no_first_of_type(std::uint32_t, std::int32_t, std::uint32_t* tag_out) {
    *tag_out = 0;
    return 0;
}
// The visitor is never called, so its context pointer is not touched either; the 0 is returned as
// it would be after visiting nothing.
std::uint8_t no_occurrences_visit(std::uint32_t, occurrence_visit_fn, void*, std::uint32_t) {
    return 0;
}
std::uint8_t no_occurrences_of_type_visit(std::uint32_t, occurrence_visit_fn, void*, std::int32_t,
                                          std::uint32_t) {
    return 0;
}
void no_occurrence_visit(std::uint32_t, occurrence_tag_visit_fn, void*) {}
std::uint32_t no_entity_of_kernel_tag(const std::int32_t*, std::uint32_t* tag_out) {
    *tag_out = 0;
    return 0;
}
// Fills three entries of the defaults table, in the occurrence, entity access and model record
// groups; a change here changes the answer of all of them.
std::uint32_t no_tag(std::uint32_t) {
    return 0;
}
std::int32_t no_occurrences_refresh(std::uint32_t, std::uint32_t) {
    return 0;
}
void no_retype(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
// Shared by entries of several groups that take one tag and return nothing, so it must stay free
// of any effect that suits just one of them.
void nothing_of_tag(std::uint32_t) {}
void nothing_of_object(persistent_object*) {}
void no_property_notice(persistent_object*, std::int32_t, std::int32_t) {}
void nothing() {}
void no_context_update(std::uint8_t, std::int32_t, std::int32_t) {}

// ---- The model files: no file holds an entity
char* no_file_name(std::uint32_t) {
    return nullptr;
}
// The directory and base outputs are optional and are set to null when asked for, so no caller is
// left with an unset pointer to read or free. The status output is required.
std::int32_t no_split(const char*, char** directory_out, char** base_out,
                      std::int32_t* status_out) {
    if (directory_out != nullptr) *directory_out = nullptr;
    if (base_out != nullptr) *base_out = nullptr;
    *status_out = 0;
    return 0;
}
std::uint8_t not_partial(std::uint32_t) {
    return 0;
}
std::uint8_t not_restored_by_container(class_id) {
    return 0;
}
void no_class_restore(std::uint32_t, class_id) {}
void no_entity_restore(std::uint32_t, std::int32_t) {}

// ---- Entity access: no references, names from the entity type table, no defaults
void no_walk(ref_tree_walk_request) {}
// The subtype is ignored: subtypes 1 and 2 of a type both get the type's own name, and a type out
// of range gets the fallback text of entity_type_name, not null.
const char* subtype_name(std::int32_t type, std::int32_t) {
    return entity_type_name(type);
}
void no_held_status(std::uint32_t, std::uint8_t) {}
std::int32_t no_triple(std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t* first_out, std::int32_t* second_out, std::int32_t* third_out) {
    *first_out = *second_out = *third_out = 0;
    return 0;
}
// The request comes by value, but its handle_out still points at the caller's variable, so the 0
// written here reaches the caller.
void no_frame(entity_frame_request request) {
    *request.handle_out = 0;
}
void no_frame_set(std::uint32_t, std::uint32_t) {}
void no_pending(std::int32_t, std::int32_t) {}

// ---- The application: an empty node table, no hooks
std::int32_t empty_node_table(std::uint8_t* empty_out) {
    *empty_out = 1;
    // The return value is separate from the answer: "empty" travels through empty_out, while 0 is
    // returned.
    return 0;
}
void no_nodes_remove(std::uint32_t, std::int32_t) {}
void no_event(std::uint32_t, std::int32_t) {}
std::int32_t* no_defaults_copy() {
    return nullptr;
}

// ---- The kernel interface: no settings, a kernel error raised
std::int32_t no_unit_kind(std::uint32_t) {
    return 0;
}
// Error 0 passes straight through. Any other error goes to report_error first, and is returned
// only if that call comes back.
std::int32_t kernel_error_raised(std::int32_t error) {
    if (error != 0) report_error(__FILE__, __LINE__, "the kernel answered error %d", error);
    return error;
}

// ---- The display: off
std::int32_t display_off() {
    return 0;
}
// Echoes the requested state without storing it: after graphics_set(1) display_off still answers
// 0.
std::int32_t graphics_set(std::int32_t on) {
    return on;
}
void refresh_idle(std::int32_t* status_out) {
    *status_out = 0;
}

// ---- Model records, model nodes and views: none
class_id no_class() {
    return CLASS_NONE;
}
std::int32_t no_view_slots() {
    return 0;
}
void no_trace(const char*) {}

// The initialisers are positional and must follow the member order of entitydb_links. Two entries
// of the same signature can be swapped without a compile error, and a member left out at the end
// becomes null, which leaves take() without a fallback.
constexpr entitydb_links defaults = {
    no_next,
    no_next,
    no_first,
    no_first_of_type,
    no_occurrences_visit,
    no_occurrences_of_type_visit,
    no_occurrence_visit,
    no_entity_of_kernel_tag,
    no_tag,
    no_occurrences_refresh,
    no_retype,
    nothing_of_tag,
    nothing_of_object,
    no_property_notice,
    nothing,
    no_context_update,

    nothing,
    nothing,
    no_file_name,
    no_split,
    nothing_of_tag,
    nothing_of_tag,
    not_partial,
    not_restored_by_container,
    no_class_restore,
    no_entity_restore,

    no_walk,
    no_walk,
    no_tag,
    entity_type_name,
    subtype_name,
    no_held_status,
    no_triple,
    no_frame,
    no_frame_set,
    no_pending,
    nothing_of_object,

    nothing,
    nothing,
    empty_node_table,
    no_nodes_remove,
    no_event,
    no_defaults_copy,

    no_unit_kind,
    kernel_error_raised,
    nothing_of_tag,
    nothing_of_tag,
    nothing_of_tag,
    nothing_of_tag,

    display_off,
    graphics_set,
    refresh_idle,

    no_class,
    no_tag,
    no_class,
    no_class,
    no_view_slots,

    no_trace,
};

// Takes each entry of the installed table, the default for an entry left null.
template <typename Entry>
void take(Entry& mine, Entry given, Entry fallback) {
    // All three parameters deduce the same Entry, so a default whose signature differs from the
    // member's does not compile.
    mine = given != nullptr ? given : fallback;
}
}  // namespace

// Constant initialisation puts the defaults in place before any dynamic initialiser runs, so code
// called during static start-up already finds callable entries.
static constinit entitydb_links links_now = defaults;

// Each install starts again from the defaults and does not add to the previous one: if one table
// sets trace_line and the next leaves it null, trace_line goes back to no_trace. The entries are
// copied, so the caller's table need not outlive the call.
void entitydb_links_install(const entitydb_links* links) {
    if (links == nullptr) {
        links_now = defaults;
        return;
    }
    entitydb_links& now = links_now;
    const entitydb_links& given = *links;
// Names the same member in all three tables. A member added to entitydb_links needs a line below
// as well as a default; without the line an installed function is ignored and the entry keeps its
// default.
#define TAKE(entry) take(now.entry, given.entry, defaults.entry)
    TAKE(occurrence_next);
    TAKE(occurrence_next_of_type);
    TAKE(container_occurrence_first);
    TAKE(container_occurrence_first_of_type);
    TAKE(container_occurrences_visit);
    TAKE(container_occurrences_of_type_visit);
    TAKE(occurrence_visit);
    TAKE(entity_of_kernel_tag);
    TAKE(group_property_source);
    TAKE(occurrences_refresh);
    TAKE(entity_occurrences_retype);
    TAKE(rebuild_if_not_proxy);
    TAKE(proxy_list_unlink);
    TAKE(instance_notify_property);
    TAKE(occurrence_cache_clear);
    TAKE(context_occurrences_update);
    TAKE(stream_callbacks_register);
    TAKE(file_callbacks_register);
    TAKE(entity_file_name);
    TAKE(file_name_split);
    TAKE(container_file_prepare);
    TAKE(container_references_ready);
    TAKE(model_file_partial);
    TAKE(class_restored_by_container);
    TAKE(archive_class_restore_and_hook);
    TAKE(archive_entity_and_hook);
    TAKE(ref_tree_walk);
    TAKE(ref_tree_walk_b);
    TAKE(view_root_reference);
    TAKE(type_name_text);
    TAKE(subtype_name_text);
    TAKE(held_status_changed);
    TAKE(keyed_triple_lookup);
    TAKE(entity_frame_handle_get);
    TAKE(entity_frame_handle_set);
    TAKE(pending_entities_process);
    TAKE(compound_side_record_clear);
    TAKE(app_hook_call_b);
    TAKE(call_hook_when_current);
    TAKE(node_table_empty);
    TAKE(entity_nodes_remove);
    TAKE(entity_event1_notify);
    TAKE(app_general_defaults_copy);
    TAKE(entity_unit_kind);
    TAKE(kernel_checked_finish);
    TAKE(container_state_save_current);
    TAKE(container_state_restore_current);
    TAKE(container_state_save_second);
    TAKE(container_state_restore_second);
    TAKE(display_switch_get);
    TAKE(graphics_enabled_set);
    TAKE(display_refresh_status);
    TAKE(model_record_class);
    TAKE(model_number_of_handle);
    TAKE(model_node_class);
    TAKE(expression_node_class);
    TAKE(view_slot_used_count);
    TAKE(trace_line);
#undef TAKE
}

// The reference is to the live table, so a later install shows through it; a function pointer
// copied out of it beforehand does not change.
const entitydb_links& entitydb_links_now() {
    return links_now;
}

// Never returns null, so the result can be printed directly. The range is tested before the table
// is indexed: -1 and ENTITY_TYPES itself get the first text, while a type in range gets the last
// one when there is no table or its name is null.
const char* entity_type_name(std::int32_t type) {
    if (type < 0 || type >= ENTITY_TYPES) return "(class out of range)";
    const entity_type_description* table = entity_type_table();
    if (table != nullptr && table[type].name != nullptr) return table[type].name;
    return "(no description)";
}
