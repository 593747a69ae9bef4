// The model-version upgrade: a model restored from an archive of an older stored version is
// brought to the current layout in place, once, right after the archive driver has read it. The
// driver (upgrade_driver.cpp) runs a fixed chain of rows, each gated by the stored version; the
// steps of the rows live with the rooms that own what they convert (model/nodes, model/rebuild,
// objdb, services/objstore) and, for the version groups whose conversions are this room's own,
// here.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- The driver
// Runs the rows of the chain that the stored version calls for on the model record of the handle
// (made the session's current model while they run). *message is null when every row that ran
// left no status, else a text (mem_free) naming the row that stopped the chain and its code, which
// the archive driver reports. Versions below 9, and a handle that names no model record, run
// nothing.
void upgrade_model_from_version(std::int32_t version, std::uint32_t model_record,
                                std::int32_t kernel_data, char** message);
// The upgrade check of a restore of an old-format model (stored versions below 15), whose records
// no reader of this system takes: it is refused with a message (mem_free).
void model_upgrade_check(char** message);

// What one row of the chain is handed: the stored version, the model record and its handle, the
// archive's kernel tag and the status word the tested rows set (0: go on).
struct upgrade_call {
    std::int32_t version;
    persistent_object* model;
    std::uint32_t model_handle;
    kernel_tag archive_kernel_data;
    std::int32_t* status;
};
// When a row runs: always, when the version is at most the row's, or (the version-15 group) when
// the model has a numbered item and the version is at most the row's.
enum class upgrade_gate : std::uint8_t { always, at_most, numbered_at_most };
struct upgrade_row {
    std::int32_t row;  // its place in the chain, from 1
    upgrade_gate gate;
    std::int32_t version;  // the highest stored version it runs for (not read for always)
    const char* step;      // the routine it runs, as messages name it
    void (*run)(const upgrade_call& call);
    bool tested;  // the status is read after it; a nonzero one ends the chain
};
inline constexpr std::int32_t UPGRADE_ROW_COUNT = 45;
// The chain in its order.
const upgrade_row* upgrade_chain();
// Versions below this run no row.
inline constexpr std::int32_t UPGRADE_OLDEST_VERSION = 9;
// Whether the row runs for the version on a model that has (or has not) a numbered item.
bool upgrade_row_runs(const upgrade_row& row, std::int32_t version, bool has_numbered_items);
// The rows of the table in order, each when its gate lets it through, stopping right after a
// tested row that left a nonzero status; then the collection of the container's unused compounds
// when no row stopped. Answers the row that stopped the chain, or 0.
std::int32_t upgrade_rows_run(const upgrade_row* rows, std::int32_t count,
                              const upgrade_call& call);

// ---- Steps of the chain that later conversions build (pending_upgrade.cpp until they do)
// Version-15 group (numbered items and versions up to 15), rows 7 to 14 and 17.
void upgrade_split_closed_curves(std::int32_t* status);
void upgrade_definition_lists(std::int32_t* status);
void upgrade_datum_references(std::int32_t* status);
void upgrade_located_features(std::int32_t* status);
void upgrade_point_located_features(std::int32_t* status);
void upgrade_offset_definitions(std::int32_t* status);
void upgrade_convert_kind_nodes(std::int32_t* status);
void upgrade_curve_geometry(persistent_object* model, std::int32_t* status);
void upgrade_slot_remap(persistent_object* model);
// Versions up to 20, 19 and 18.
void upgrade_drop_partition_attribute(kernel_tag archive_kernel_data);
void upgrade_remove_unused_nodes(persistent_object* model);
void upgrade_prune_object_lists(persistent_object* model);
void upgrade_orientation_flags(persistent_object* model);
void upgrade_resolve_named_references(persistent_object* model);
void upgrade_links_cleanup();
void upgrade_drop_node_attributes(persistent_object* model);
void upgrade_kernel_lists_kind4(persistent_object* model);
void upgrade_value_records_mark(persistent_object* model);
void upgrade_links_reattach(persistent_object* model);
void upgrade_group_numbers_copy(persistent_object* model);
void upgrade_point_pairs(persistent_object* model);
// Version-27 group.
void upgrade_old_features_to_solid(persistent_object* model, std::int32_t* status);

// ---- Identity attributes (identity_release.cpp), rows 37, 38, 41 and 42
// The values of the older layouts' identity attribute (identity_drop_kattr) dropped from the
// bodies of the group heads and from the bodies of the numbered items that relate no group head.
void upgrade_drop_identity_attribute(persistent_object* model);
// The identity chain of a node as a new array (mem_free; null and 0 for a null node): from the
// node, or the parent it is superseded by, the value of its identity tag, then the same from the
// first node of the feature type that the numbered item of that value relates, until a node has
// no identity tag, no such node is left or a value comes round again.
void node_identity_chain_values(persistent_object* node, std::int32_t** values_out,
                                std::int32_t* count_out);
using upgrade_node_predicate = std::uint8_t (*)(const persistent_object* node);
// The kernel attributes made on the identity values of the chains of the nodes the predicate
// selects (each value once) deleted where they refer to a selected node (the node's identity tag
// cleared when it was that attribute), or to a node whose group's head is selected (but for the
// node's own identity tag); a selected node whose type name carries either fixed text also leaves
// its group and the related set of the object it names.
void identity_attributes_release(persistent_object* model, upgrade_node_predicate predicate);
// The node's mark byte is set and the node is live.
std::uint8_t node_marked_and_live(const persistent_object* node);
// Every node's chain flag set to its liveness, the mark bytes repaired, then the release for the
// marked live nodes.
void upgrade_marked_identities_release(persistent_object* model);
// The release for the two node families of the fixed texts.
void upgrade_identity_fix_a(persistent_object* model);
void upgrade_identity_fix_b(persistent_object* model);
// The closing rows, run for every version.
void upgrade_check_link_entities(persistent_object* model);
void upgrade_collect_unused_compounds(persistent_object* model);
