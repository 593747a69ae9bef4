// Test hook of the occurrence model: until the model defines its classes itself, a test binds
// classes of its own to the occurrence roles that the entity database asks about.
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
    count
};
void occurrence_class_bind(occurrence_role role, class_id cls);
