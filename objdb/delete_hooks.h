// What goes with a relation record or a link object when the store deletes it. The hooks are
// kept by name with the store from start-up and bound to their classes when those classes are
// first made, so that the classes keep the numbers they get at first use.
#pragma once

#include "services/objstore/objstore.h"

// A relation record takes its placement and its copy of the referenced object with it; its list
// of users is the record's removal's to clear.
void relation_record_delete_hook(persistent_object* record);
// A link object owns nothing but its relation list, which is released.
void link_delete_hook(persistent_object* link);
// Bind the hooks to the class (and its subclasses) unless it has its own already.
void relation_record_delete_hook_bind(class_id cls);
void link_delete_hook_bind(class_id cls);
