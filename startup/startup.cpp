// The start of the whole library: the module initialisation sequence of every room, and the start
// of what reading and writing model files needs. The initialisers called here keep done flags of
// their own, so a step that an earlier one already ran (the occurrence model starts the handle
// pages itself) does nothing again.
#include "startup/startup.h"

#include <cstdint>

#include "access/access.h"
#include "app/app.h"
#include "app/named_objects.h"
#include "app/text_entities.h"
#include "archive/archive.h"
#include "archive/format.h"
#include "archive/referenced.h"
#include "archive/restore.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/init.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/room_links.h"
#include "entitydb/session.h"
#include "entitydb/settings.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "motion/interp/interp.h"
#include "objdb/byte_streams.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/journal.h"
#include "runtime/machfmt.h"
#include "services/objstore/objstore.h"

namespace {
// The file layer reads names with forward slashes, as the command line gives them.
constexpr std::int32_t SEPARATOR_MODE_SLASH = 2;

struct StartState {
    bool libraries_done = false;   // library_init_all has run
    bool model_data_done = false;  // model_data_start has begun
};
}  // namespace
static constinit StartState start_state;

void library_links_install() {
    static constexpr entitydb_links entitydb_calls = {
        occurrence_next,
        occurrence_next_of_type,
        container_occurrence_first,
        container_occurrence_first_of_type,
        container_occurrences_visit,
        container_occurrences_of_type_visit,
        occurrence_visit,
        entity_of_kernel_tag,
        group_property_source,
        occurrences_refresh,
        entity_occurrences_retype,
        rebuild_if_not_proxy,
        proxy_list_unlink,
        instance_notify_property,
        occurrence_cache_clear,
        context_occurrences_update,

        register_stream_callbacks,
        file_callbacks_register,
        entity_file_name,
        file_name_split,
        container_file_prepare,
        container_references_ready,
        entity_flags_bit5,
        class_restored_by_container,
        archive_class_restore_and_hook,
        archive_entity_and_hook,

        ref_tree_walk,
        ref_tree_walk_b,
        class60_ref_get,
        handler_chain_last,
        handler_chain_lookup,
        class70_status_hook,
        keyed_triple_lookup,
        entity_frame_handle_get,
        entity_frame_handle_set,
        pending_entities_process,
        class70_side_record_clear,

        context_hook_b_call,
        call_hook_when_current,
        node_table_empty,
        entity_nodes_remove,
        entity_event1_notify,
        app_general_defaults_copy,

        entity_unit_kind,
        kernel_checked_finish,
        container_state_save_current,
        container_state_restore_current,
        container_state_save_second,
        container_state_restore_second,

        display_switch_get,
        graphics_enabled_set,
        display_refresh_status,

        model_record_class,
        model_number_of_handle,
        model_node_class,
        expression_node_class,
        view_slot_used_count,

        trace_message_63,
    };
    entitydb_links_install(&entitydb_calls);
}

void library_init_all() {
    if (start_state.libraries_done) return;
    library_links_install();
    journal_init();
    handle_tables_init();
    entity_store_init();
    checkpoint_participants_start();
    init_module_600000_once();
    init_module_600000();
    modules_init_once();
    proxy_module_init();
    facet_module_init();
    app_init_forward();
    text_entity_module_init();
    named_objects_module_init();
    rule_module_init();
    model_file_checks_init();
    settings_init();
    motion_settings_register();
    named_callback_register(ENTITY_RESTORED_HOOK_NAME, entity_restored_hook);
    // The session's records that every later step relies on: the table of attachments, which
    // every managed reference writes, and the session context. Both are made once.
    attachment_table_create();
    session_context_create();
    start_state.libraries_done = true;
}

void model_data_start() {
    if (start_state.model_data_done) return;
    start_state.model_data_done = true;
    mem_messages_register();
    machine_formats_init();
    path_separator_mode_set(SEPARATOR_MODE_SLASH);
    std::int32_t status = 0;
    file_layer_start(&status);
    store_init_once();
    model_files_start();
    // Nobody watches a batch run: the models that its entities refer to are restored when reached.
    (void)archive_restore_confirm_set(archive_restore_agree);
    library_init_all();
    // The kernel's host streams: the named byte streams hold them from here on.
    byte_stream_module_init();
    working_sets_create();
    // The drawn kinds carry display properties (layer and colour): their records are of the
    // property class. Beside the curves they are the segment entities, text tables, named points,
    // point markers and annotation blocks.
    for (const model_class type :
         {CLASS_POINT, CLASS_LINE, CLASS_ARC, CLASS_CONIC, CLASS_PIECEWISE, CLASS_SPLINE,
          CLASS_SEGMENTS, CLASS_TEXT_TABLE, CLASS_NAMED_POINTS, CLASS_COORDINATE_SYSTEM, CLASS_NOTE,
          CLASS_DIMENSION})
        entity_type_flag_word_set(type.value,
                                  entity_type_flag_word(type.value) | TYPE_FLAG_PROPERTY_CLASS);
}
