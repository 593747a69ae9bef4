// The conversions of the model upgrade whose steps are not built yet. Each leaves the model as it
// was read (the tested ones with status 0), so that the chain runs on: the layouts they convert
// are those of versions this system's reader refuses (below 16) or that no writer here makes.
#include "model/upgrade/upgrade.h"
#include "model/upgrade/upgrade_angles.h"

void upgrade_split_closed_curves(std::int32_t* status) {
    *status = 0;
}
void upgrade_definition_lists(std::int32_t* status) {
    *status = 0;
}
void upgrade_datum_references(std::int32_t* status) {
    *status = 0;
}
void upgrade_located_features(std::int32_t* status) {
    *status = 0;
}
void upgrade_point_located_features(std::int32_t* status) {
    *status = 0;
}
void upgrade_offset_definitions(std::int32_t* status) {
    *status = 0;
}
void upgrade_convert_kind_nodes(std::int32_t* status) {
    *status = 0;
}
void upgrade_curve_geometry(persistent_object*, std::int32_t* status) {
    *status = 0;
}
void upgrade_slot_remap(persistent_object*) {}
void upgrade_drop_partition_attribute(kernel_tag) {}
void upgrade_remove_unused_nodes(persistent_object*) {}
void upgrade_prune_object_lists(persistent_object*) {}
void upgrade_orientation_flags(persistent_object*) {}
void upgrade_resolve_named_references(persistent_object*) {}
void upgrade_links_cleanup() {}
void upgrade_drop_node_attributes(persistent_object*) {}
void upgrade_kernel_lists_kind4(persistent_object*) {}
void upgrade_value_records_mark(persistent_object*) {}
void upgrade_links_reattach(persistent_object*) {}
void upgrade_group_numbers_copy(persistent_object*) {}
void upgrade_point_pairs(persistent_object*) {}
void upgrade_old_features_to_solid(persistent_object*, std::int32_t* status) {
    *status = 0;
}
// A model of the version this system writes holds its angle parameters in the current form
// already, so nothing has to change.
void upgrade_angle_parameters(std::int32_t, std::int32_t, persistent_object*,
                              std::int32_t* status) {
    *status = ANGLE_PARAMETERS_CURRENT;
}
