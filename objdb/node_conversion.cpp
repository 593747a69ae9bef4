// Node conversion after a read. A definition written by an older form is brought to the current
// one by the class that knows it; the solid-feature definitions are the feature services' own.
// Older forms also hung objects on the node's handle that the current form keeps elsewhere: those
// are detached, while the model and container records that name the node stay attached.
#include "objdb/node_conversion.h"

#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb_inner.h"
#include "services/features/definition_conversions.h"

using objdb_inner::word_object;

namespace {
void collect_tag(std::uint32_t tag, std::int32_t, void* user) {
    static_cast<std::vector<std::uint32_t>*>(user)->push_back(tag);
}

// Whether an object attached to a node stays attached after the conversion.
bool attachment_kept(std::uint32_t tag) {
    const persistent_object* object = store_handle_object(tag);
    if (object == nullptr) return false;
    return class_is_a(object->class_id, model_record_class()) != 0 ||
           class_is_a(object->class_id, container_record_class()) != 0;
}

void node_attachments_release(const persistent_object* node) {
    const std::uint32_t handle = object_handle_peek(node);
    if (handle == 0) return;
    std::vector<std::uint32_t> tags;
    attachment_each(handle, collect_tag, &tags);
    for (const std::uint32_t tag : tags)
        if (!attachment_kept(tag)) attachment_remove(tag, handle);
}
}  // namespace

std::int32_t node_definition_convert(persistent_object* node) {
    const persistent_object* definition = word_object(node, NODE_DEFINITION);
    if (definition != nullptr && class_is_solid_feature(definition->class_id) != 0)
        definition_convert_solid(node);
    node_attachments_release(node);
    return 1;
}
