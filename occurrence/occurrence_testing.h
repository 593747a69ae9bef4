// Test hook of the occurrence model: a test may bind classes of its own to the occurrence roles
// before occurrence_classes_define runs (which then keeps them).
#pragma once

#include "services/objstore/objstore.h"

enum class occurrence_role {
    light_proxy,       // light_proxy_class
    light_copy_proxy,  // light_copy_proxy_class
    full_proxy,        // full_proxy_class
    full_copy_proxy,   // full_copy_proxy_class
    instance,          // instance_class
    instance_b,        // instance_class_b
    member,            // occurrence_member_class
    unlinked_a,        // occurrence_unlinked_class_a
    unlinked_b,        // occurrence_unlinked_class_b
    owner_id_root,     // owner_id_root_class
    placement_holder,  // placement_holder_class
    placement_record,  // placement_record_class
    definition_use,    // definition_use_class
    count
};
void occurrence_class_bind(occurrence_role role, class_id cls);
