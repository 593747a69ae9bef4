// The least behaviour of the converters' services that the front end calls, until the converters
// themselves are built: no class registers a derived-entity operation, the pre-pass changes
// nothing and the post-pass only clears what the front end keeps per pass.
#include "export/convert/converters.h"

#include "export/front/derived.h"
#include "export/front/dxf_writer.h"

std::int32_t derived_registrations_fill() {
    const derived_registration_set** table = derived_registration_table();
    for (std::int32_t class_number = 0; class_number <= DERIVED_CLASS_MAX; ++class_number)
        table[class_number] = nullptr;
    return 0;
}

std::int32_t derived_prepass() {
    return 0;
}

void derived_postpass() {
    dxf_kind_counters_reset();
}
