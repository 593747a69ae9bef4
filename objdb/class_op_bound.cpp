// Whether a node's class module installs an operation itself, asked without running the body.
#include "objdb/class_op_bound.h"

#include "objdb/class_ops.h"
#include "services/objstore/objstore_class_bodies.h"

std::int32_t class_op_bound(persistent_object* node, std::int32_t operation) {
    if (node == nullptr) return 0;
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION_WORD));
    if (definition == nullptr) return 0;
    const class_id owner = class_op_body_owner(definition->class_id, class_op_id(operation));
    return owner != CLASS_NONE && owner != definition_root_class() ? 1 : 0;
}
