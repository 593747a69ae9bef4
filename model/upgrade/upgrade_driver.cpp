// The model-version upgrade driver: the chain of 45 rows, each a step gated by the stored version,
// run once per restore on the restored model. The driver keeps nothing between calls; a tested
// row that sets a status ends the chain there and the status becomes the message the archive
// driver reports (its restore is then refused and rolled back). Several rows run routines of
// other rooms under the names those rooms gave them:
//   row 1  model_identity_tags_refresh     -> upgrade_identity_values (model/nodes)
//   row 2  model_nodes_definitions_ensure  -> upgrade_definitions_supply (model/rebuild)
//   row 3  model_identity_attribute_reset  -> upgrade_identity_value_reset (model/nodes)
//   row 4  model_compound_links_rebuild    -> upgrade_compound_nodes (model/nodes)
//   row 5  model_lists_rebuild             -> upgrade_group_heads (model/nodes)
//   row 15 model_link_flags_reset          -> upgrade_clear_feature_words (model/nodes)
//   row 20 model_pattern_members_renumber  -> upgrade_renumber_items (model/nodes)
//   row 21 model_nodes_fixup_kind9         -> upgrade_conv8_nodes (model/rebuild)
//   row 43 model_nodes_op11_all            -> upgrade_nodes_by_class (model/rebuild)
#include "model/upgrade/upgrade.h"

#include <cstdio>

#include "access/unused_compounds.h"
#include "archive/format.h"
#include "model/nodes/nodes.h"
#include "model/nodes/upgrade_hooks.h"
#include "model/rebuild/upgrade_steps.h"
#include "objdb/model_nodes_convert.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/objstore/owner_upgrade.h"

namespace {

using gate = upgrade_gate;

// The chain. Rows 7 to 18 form the version-15 group: they run only on a model with a numbered
// item and a stored version below 16.
constexpr upgrade_row UPGRADE_CHAIN[UPGRADE_ROW_COUNT] = {
    {1, gate::at_most, 20, "model_identity_tags_refresh",
     [](const upgrade_call& c) { upgrade_identity_values(c.model); }, false},
    {2, gate::at_most, 22, "model_nodes_definitions_ensure",
     [](const upgrade_call&) { upgrade_definitions_supply(); }, false},
    {3, gate::at_most, 22, "model_identity_attribute_reset",
     [](const upgrade_call& c) { upgrade_identity_value_reset(c.model); }, false},
    {4, gate::at_most, 22, "model_compound_links_rebuild",
     [](const upgrade_call& c) { upgrade_compound_nodes(c.model); }, false},
    {5, gate::always, 0, "model_lists_rebuild",
     [](const upgrade_call& c) { upgrade_group_heads(c.model); }, false},
    {6, gate::always, 0, "model_links_register",
     [](const upgrade_call& c) { model_links_register(c.model_handle); }, false},
    {7, gate::numbered_at_most, 15, "upgrade_split_closed_curves",
     [](const upgrade_call& c) { upgrade_split_closed_curves(c.status); }, true},
    {8, gate::numbered_at_most, 15, "upgrade_definition_lists",
     [](const upgrade_call& c) { upgrade_definition_lists(c.status); }, true},
    {9, gate::numbered_at_most, 15, "upgrade_datum_references",
     [](const upgrade_call& c) { upgrade_datum_references(c.status); }, true},
    {10, gate::numbered_at_most, 15, "upgrade_located_features",
     [](const upgrade_call& c) { upgrade_located_features(c.status); }, true},
    {11, gate::numbered_at_most, 15, "upgrade_point_located_features",
     [](const upgrade_call& c) { upgrade_point_located_features(c.status); }, true},
    {12, gate::numbered_at_most, 15, "upgrade_offset_definitions",
     [](const upgrade_call& c) { upgrade_offset_definitions(c.status); }, true},
    {13, gate::numbered_at_most, 15, "upgrade_convert_kind_nodes",
     [](const upgrade_call& c) { upgrade_convert_kind_nodes(c.status); }, true},
    {14, gate::numbered_at_most, 15, "upgrade_curve_geometry",
     [](const upgrade_call& c) { upgrade_curve_geometry(c.model, c.status); }, true},
    {15, gate::numbered_at_most, 15, "model_link_flags_reset",
     [](const upgrade_call& c) { upgrade_clear_feature_words(c.model); }, false},
    {16, gate::numbered_at_most, 15, "model_nodes_convert_all",
     [](const upgrade_call& c) { model_nodes_convert_all(c.model_handle, c.archive_kernel_data); },
     false},
    {17, gate::numbered_at_most, 15, "upgrade_slot_remap",
     [](const upgrade_call& c) { upgrade_slot_remap(c.model); }, false},
    {18, gate::numbered_at_most, 15, "session_model_refresh",
     [](const upgrade_call&) { session_model_refresh(); }, false},
    {19, gate::at_most, 18, "upgrade_drop_partition_attribute",
     [](const upgrade_call& c) { upgrade_drop_partition_attribute(c.archive_kernel_data); }, false},
    {20, gate::at_most, 18, "model_pattern_members_renumber",
     [](const upgrade_call& c) { upgrade_renumber_items(c.model); }, false},
    {21, gate::at_most, 20, "model_nodes_fixup_kind9",
     [](const upgrade_call& c) { upgrade_conv8_nodes(c.model); }, false},
    {22, gate::at_most, 19, "model_numbered_references_fix",
     [](const upgrade_call& c) { model_numbered_references_fix(c.model); }, false},
    {23, gate::at_most, 20, "owner_upgrade_prepare",
     [](const upgrade_call& c) { owner_upgrade_prepare(object_owner(c.model)); }, false},
    {24, gate::at_most, 20, "upgrade_remove_unused_nodes",
     [](const upgrade_call& c) { upgrade_remove_unused_nodes(c.model); }, false},
    {25, gate::at_most, 20, "upgrade_prune_object_lists",
     [](const upgrade_call& c) { upgrade_prune_object_lists(c.model); }, false},
    {26, gate::at_most, 20, "upgrade_orientation_flags",
     [](const upgrade_call& c) { upgrade_orientation_flags(c.model); }, false},
    {27, gate::at_most, 20, "upgrade_resolve_named_references",
     [](const upgrade_call& c) { upgrade_resolve_named_references(c.model); }, false},
    {28, gate::at_most, 20, "upgrade_links_cleanup",
     [](const upgrade_call&) { upgrade_links_cleanup(); }, false},
    {29, gate::at_most, 20, "upgrade_drop_node_attributes",
     [](const upgrade_call& c) { upgrade_drop_node_attributes(c.model); }, false},
    {30, gate::at_most, 20, "upgrade_kernel_lists_kind4",
     [](const upgrade_call& c) { upgrade_kernel_lists_kind4(c.model); }, false},
    {31, gate::at_most, 20, "upgrade_value_records_mark",
     [](const upgrade_call& c) { upgrade_value_records_mark(c.model); }, false},
    {32, gate::at_most, 20, "upgrade_links_reattach",
     [](const upgrade_call& c) { upgrade_links_reattach(c.model); }, false},
    {33, gate::at_most, 20, "entity_list_upgrade_flags",
     [](const upgrade_call& c) { entity_list_upgrade_flags(c.model); }, false},
    {34, gate::at_most, 20, "upgrade_group_numbers_copy",
     [](const upgrade_call& c) { upgrade_group_numbers_copy(c.model); }, false},
    {35, gate::at_most, 20, "session_model_refresh",
     [](const upgrade_call&) { session_model_refresh(); }, false},
    {36, gate::at_most, 19, "upgrade_point_pairs",
     [](const upgrade_call& c) { upgrade_point_pairs(c.model); }, false},
    {37, gate::at_most, 27, "upgrade_drop_identity_attribute",
     [](const upgrade_call& c) { upgrade_drop_identity_attribute(c.model); }, false},
    {38, gate::at_most, 27, "upgrade_marked_identities_release",
     [](const upgrade_call& c) { upgrade_marked_identities_release(c.model); }, false},
    {39, gate::at_most, 27, "upgrade_old_features_to_solid",
     [](const upgrade_call& c) { upgrade_old_features_to_solid(c.model, c.status); }, true},
    {40, gate::at_most, 27, "session_model_refresh",
     [](const upgrade_call&) { session_model_refresh(); }, false},
    {41, gate::at_most, 27, "upgrade_identity_fix_a",
     [](const upgrade_call& c) { upgrade_identity_fix_a(c.model); }, false},
    {42, gate::at_most, 27, "upgrade_identity_fix_b",
     [](const upgrade_call& c) { upgrade_identity_fix_b(c.model); }, false},
    {43, gate::at_most, 27, "model_nodes_op11_all",
     [](const upgrade_call& c) { upgrade_nodes_by_class(c.version); }, false},
    {44, gate::always, 0, "upgrade_check_link_entities",
     [](const upgrade_call& c) { upgrade_check_link_entities(c.model); }, false},
    {45, gate::always, 0, "upgrade_collect_unused_compounds",
     [](const upgrade_call& c) { upgrade_collect_unused_compounds(c.model); }, false},
};

// The session's current model for the time the rows run, put back however they end (an error
// report unwinds through the driver to the archive driver's guard).
class CurrentModelScope {
public:
    explicit CurrentModelScope(persistent_object* model) : before_(session_current_model_get()) {
        session_current_model_set(model);
    }
    ~CurrentModelScope() { session_current_model_set(before_); }
    CurrentModelScope(const CurrentModelScope&) = delete;
    CurrentModelScope& operator=(const CurrentModelScope&) = delete;

private:
    persistent_object* before_;
};

// Each row sits at its own place, so that a row's number finds it.
constexpr bool rows_in_place() {
    for (std::int32_t at = 0; at < UPGRADE_ROW_COUNT; ++at)
        if (UPGRADE_CHAIN[at].row != at + 1) return false;
    return true;
}
static_assert(rows_in_place(), "the chain's rows are numbered by their places");

}  // namespace

const upgrade_row* upgrade_chain() {
    return UPGRADE_CHAIN;
}

bool upgrade_row_runs(const upgrade_row& row, std::int32_t version, bool has_numbered_items) {
    switch (row.gate) {
        case gate::always:
            return true;
        case gate::at_most:
            return version <= row.version;
        case gate::numbered_at_most:
            return has_numbered_items && version <= row.version;
    }
    return false;
}

std::int32_t upgrade_rows_run(const upgrade_row* rows, std::int32_t count,
                              const upgrade_call& call) {
    *call.status = 0;
    const bool numbered = object_word(call.model, MODEL_RECORD_NUMBERED) != 0;
    for (std::int32_t at = 0; at < count; ++at) {
        const upgrade_row& row = rows[at];
        if (!upgrade_row_runs(row, call.version, numbered)) continue;
        row.run(call);
        if (row.tested && *call.status != 0) return row.row;
    }
    const std::uint32_t number = model_number_of_handle(object_to_handle(call.model));
    (void)container_unused_compounds_collect(number);
    return 0;
}

void upgrade_model_from_version(std::int32_t version, std::uint32_t model_record,
                                std::int32_t kernel_data, char** message) {
    *message = nullptr;
    persistent_object* model = model_record_of_handle(model_record);
    if (version < UPGRADE_OLDEST_VERSION || model == nullptr) return;
    // The rows work on the session's current model: a restore run before the object-database
    // services started has none. A model of the current version needs no conversion and goes
    // without its closing rows; an older one cannot be brought up to date and is refused.
    if (session_record_get() == nullptr) {
        if (version == ARCHIVE_VERSION_CURRENT) return;
        char text[120];
        std::snprintf(text, sizeof text,
                      "a model of stored version %d is not upgraded before the session starts",
                      version);
        *message = mem_strdup(text);
        return;
    }
    const CurrentModelScope current(model);
    std::int32_t status = 0;
    const upgrade_call call{version, model, model_record, kernel_data, &status};
    const std::int32_t stopped = upgrade_rows_run(UPGRADE_CHAIN, UPGRADE_ROW_COUNT, call);
    if (stopped == 0) return;
    char text[160];
    std::snprintf(text, sizeof text, "the upgrade stopped at row %d (%s) with code %d", stopped,
                  UPGRADE_CHAIN[stopped - 1].step, status);
    *message = mem_strdup(text);
}

void model_upgrade_check(char** message) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "models of stored version %d and older are of the old format, which this system "
                  "does not read",
                  ARCHIVE_VERSION_OLD_FORMAT - 1);
    *message = mem_strdup(text);
}
