// The feature layer's conversion steps until the feature modules that own those definitions are
// built: this system writes their records only in the current form, so each leaves the node as it
// is.
#include "model/rebuild/definition_steps.h"

void reference_record_step(persistent_object*) {}
void linked_item_check(std::uint32_t) {}
void definition_convert_attached_values(persistent_object*) {}
