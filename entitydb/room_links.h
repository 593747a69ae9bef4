// What the entity database calls of the rooms above it: the occurrence model's walks and
// notifications, the model files' stream callbacks, file names and restore of entities held in
// other files, entity access (reference walks, type names, frames, defaults), the application's
// hooks and node table, the kernel interface's per-container state, the display switches, the
// model records of the object database, the model-node classes and the view slots. The rooms
// above fill one table at start-up (library_links_install in startup/); an entry that no room
// has filled answers as the call does while nothing is loaded: a walk finds nothing, a
// notification does nothing, a lookup answers none.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// A visit of occurrence tags.
using occurrence_tag_visit_fn = void (*)(std::uint32_t tag, void* user);
// Callbacks of the container walks: (handle, entity type, subtype, user data).
using occurrence_visit_fn = std::uint8_t (*)(std::uint32_t tag, std::int32_t type,
                                             std::int32_t subtype, void* user);
// The entities reached through the two reference lists of a group, each handed to the callback.
using ref_tree_visit_fn = void (*)(std::uint32_t tag, void* user);
struct ref_tree_walk_request {
    std::uint32_t tag;  // the group
    ref_tree_visit_fn callback;
    void* user;
};
// The frame handle of an entity read into *handle_out.
struct entity_frame_request {
    std::uint32_t tag;
    std::uint32_t* handle_out;
};

struct entitydb_links {
    // ---- The occurrence model
    // The next occurrence of a walk over a container's occurrences (0 at the end); of any type,
    // or of the type of the one given.
    void (*occurrence_next)(std::uint32_t* tag);
    void (*occurrence_next_of_type)(std::uint32_t* tag);
    // The first occurrence of a container (0 for none), of any type or of one type.
    std::uint32_t (*container_occurrence_first)(std::uint32_t container_id, std::uint32_t* tag_out);
    std::uint32_t (*container_occurrence_first_of_type)(std::uint32_t container_id,
                                                        std::int32_t type, std::uint32_t* tag_out);
    // Visits the visible occurrences of a container, all or of one type; the first nonzero
    // answer of the visit ends the walk and is answered.
    std::uint8_t (*container_occurrences_visit)(std::uint32_t container_id,
                                                occurrence_visit_fn visit, void* user,
                                                std::uint32_t use);
    std::uint8_t (*container_occurrences_of_type_visit)(std::uint32_t container_id,
                                                        occurrence_visit_fn visit, void* user,
                                                        std::int32_t type, std::uint32_t use);
    // Visits the occurrences of an entity.
    void (*occurrence_visit)(std::uint32_t tag, occurrence_tag_visit_fn visit, void* user);
    // The entity that a kernel tag stands for (0 for none).
    std::uint32_t (*entity_of_kernel_tag)(const std::int32_t* kernel_tag, std::uint32_t* tag_out);
    // The entity a member group takes its properties from (0 when it takes its own).
    std::uint32_t (*group_property_source)(std::uint32_t tag);
    // Refreshes the occurrences of an entity under an owner; answers their count.
    std::int32_t (*occurrences_refresh)(std::uint32_t owner_handle, std::uint32_t tag);
    // Tells the occurrences of an entity that its type changed.
    void (*entity_occurrences_retype)(std::uint32_t tag, std::int32_t old_type,
                                      std::int32_t old_subtype, std::int32_t type,
                                      std::int32_t subtype);
    // Rebuilds what an entity that is no occurrence proxy feeds, before its record changes.
    void (*rebuild_if_not_proxy)(std::uint32_t tag);
    // Takes a proxy out of its instance's proxy list, before the proxy is deleted.
    void (*proxy_list_unlink)(persistent_object* proxy);
    // Tells the occurrences of an instance of a changed property value.
    void (*instance_notify_property)(persistent_object* instance, std::int32_t code,
                                     std::int32_t value);
    // Drops the cached occurrence lookups after the current container or tag changed.
    void (*occurrence_cache_clear)();
    // Draws or hides the occurrences of the current context.
    void (*context_occurrences_update)(std::uint8_t flag, std::int32_t draw, std::int32_t all);

    // ---- The model files
    // Registers the stream callbacks with the store (before a container is read or written),
    // and the file callbacks (before it is read).
    void (*stream_callbacks_register)();
    void (*file_callbacks_register)();
    // The file name of the model that holds an entity, from the heap (null for none).
    char* (*entity_file_name)(std::uint32_t entity);
    // Splits a file name into directory and base name, each from the heap; status 0 when split.
    std::int32_t (*file_name_split)(const char* name, char** directory_out, char** base_out,
                                    std::int32_t* status_out);
    // Makes a container held in a file of its own ready to become current: read in full when
    // only part of it was, its owner told otherwise.
    void (*container_file_prepare)(std::uint32_t container_id);
    // Makes ready the containers of the targets of the container's occurrences.
    void (*container_references_ready)(std::uint32_t container_id);
    // Nonzero when only part of the container's model file was read.
    std::uint8_t (*model_file_partial)(std::uint32_t container_id);
    // Whether a container restores the objects of a class itself, and that restore.
    std::uint8_t (*class_restored_by_container)(class_id cls);
    void (*archive_class_restore_and_hook)(std::uint32_t model, class_id cls);
    // Restores the entity of a stub from its model file.
    void (*archive_entity_and_hook)(std::uint32_t tag, std::int32_t zero);

    // ---- Entity access
    // Visits the entities reached through the reference lists of a group (two kinds of walk).
    void (*ref_tree_walk)(ref_tree_walk_request request);
    void (*ref_tree_walk_b)(ref_tree_walk_request request);
    // The root reference of a view (0 for none).
    std::uint32_t (*view_root_reference)(std::uint32_t view);
    // The text that names an entity type, and the text that names a subtype of a type.
    const char* (*type_name_text)(std::int32_t type);
    const char* (*subtype_name_text)(std::int32_t type, std::int32_t subtype);
    // Tells the held-status change of an entity.
    void (*held_status_changed)(std::uint32_t tag, std::uint8_t on);
    // The three defaults of a container under a key; answers the third.
    std::int32_t (*keyed_triple_lookup)(std::uint32_t container_id, std::int32_t key_a,
                                        std::int32_t key_b, std::int32_t key_c,
                                        std::int32_t* first_out, std::int32_t* second_out,
                                        std::int32_t* third_out);
    // The frame handle of an entity, read and written.
    void (*entity_frame_handle_get)(entity_frame_request request);
    void (*entity_frame_handle_set)(std::uint32_t tag, std::uint32_t handle);
    // Processes the entities left pending by a change.
    void (*pending_entities_process)(std::int32_t code, std::int32_t submode);
    // Clears the side record of a compound entity leaving its container.
    void (*compound_side_record_clear)(persistent_object* entity);

    // ---- The application
    void (*app_hook_call_b)();
    void (*call_hook_when_current)();
    // The count of the node table's members, *empty_out 1 when there is none.
    std::int32_t (*node_table_empty)(std::uint8_t* empty_out);
    // Takes an entity's nodes out of the node table.
    void (*entity_nodes_remove)(std::uint32_t entity, std::int32_t recursive);
    // Tells the application of a new or changed entity.
    void (*entity_event1_notify)(std::uint32_t entity, std::int32_t value);
    // The application's copy of the general defaults (4 words), null when it keeps none.
    std::int32_t* (*app_general_defaults_copy)();

    // ---- The kernel interface
    // The unit kind of a container's settings (0 for none).
    std::int32_t (*entity_unit_kind)(std::uint32_t container_id);
    // Ends a kernel call: a nonzero error word is raised; answers the error word.
    std::int32_t (*kernel_checked_finish)(std::int32_t error);
    // Saves and restores a container's kernel state when it stops or starts being the current
    // or the second current container.
    void (*container_state_save_current)(std::uint32_t container_id);
    void (*container_state_restore_current)(std::uint32_t container_id);
    void (*container_state_save_second)(std::uint32_t container_id);
    void (*container_state_restore_second)(std::uint32_t container_id);

    // ---- The display
    std::int32_t (*display_switch_get)();
    std::int32_t (*graphics_enabled_set)(std::int32_t on);
    void (*display_refresh_status)(std::int32_t* status_out);

    // ---- Model records, model nodes and views
    class_id (*model_record_class)();
    std::uint32_t (*model_number_of_handle)(std::uint32_t tag);
    class_id (*model_node_class)();
    class_id (*expression_node_class)();
    std::int32_t (*view_slot_used_count)();

    // ---- Trace lines of the model layer (shown only while their switch is on)
    void (*trace_line)(const char* text);
};

// The name of an entity type in the entity type table: a fixed text for a type outside 0 to 255
// and another for a type the table does not describe. Entity access answers it for a type
// without a registered description.
const char* entity_type_name(std::int32_t type);

// Installs the table (copied); an entry left null, or a null table, takes its answer while
// nothing is loaded.
void entitydb_links_install(const entitydb_links* links);
// The installed table; every entry is set.
const entitydb_links& entitydb_links_now();
