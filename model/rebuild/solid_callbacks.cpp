/*
 * Runs one pair operation on up to two objects, the one behind a record's first handle and that
 * entity's first reference, through a callback stored with the handlers under its name.
 */
#include "model/features/body_records.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/startup.h"
#include "services/shared/model_services.h"

void solid_feature_pair_callback(const std::uint32_t* record, std::int32_t a, std::int32_t b) {
    if (record == nullptr || record[0] == 0) return;
    node_pair_op(handle_lookup_or_null(record[0]), a, b);
    const std::uint32_t reference = entity_first_reference(record[0]);
    if (reference != 0) node_pair_op(handle_lookup_or_null(reference), a, b);
}

void solid_feature_callback_register() {
    handler_register_a(SOLID_FEATURE_PAIR_CALLBACK_NAME, solid_feature_pair_callback);
}
