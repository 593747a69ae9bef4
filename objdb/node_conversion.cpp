// Node conversion after a read. A definition written by an older form is brought to the current
// one by the class that knows it; the solid-feature definitions are the feature services' own.
// Older forms also hung objects on the node's handle that the current form keeps elsewhere: those
// are detached, while the model and container records that name the node stay attached.
#include "objdb/node_conversion.h"

#include <vector>

#include "entitydb/attachments.h"
#include "model/classes/class_conversion.h"
#include "model/nodes/definition_forms.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/definition_steps.h"
#include "objdb/definition_upgrades.h"
#include "objdb/model_records.h"
#include "objdb/objdb_inner.h"
#include "objdb/startup.h"
#include "runtime/report.h"
#include "services/objstore/objstore_service.h"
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

// The row-6 definitions: the node's handle attached to its entity lists, the link states and the
// parameter items set. A status of the items only ends their setting: the items keep the values
// they were read with.
void row_06_convert(persistent_object* node) {
    node_entity_lists_attach(1, node, model_object_handle_checked(node));
    definition_link_states_set(node);
    std::int32_t status = 0;
    definition_parameter_items_set(node, &status);
}

void status_checked_convert(persistent_object* node) {
    std::int32_t status = 0;
    definition_class_convert(node, 0, &status);
    if (status == 0) return;
    report_mark_object(node);
    report_error(__FILE__, __LINE__, "node %u: its definition fails its check (status %d)",
                 object_id(node), status);
}

// A count of 5 or more written by an older form is 4; the high half of the word stays.
void bounded_count_convert(persistent_object* definition) {
    const std::uint32_t word = object_word(definition, BOUNDED_COUNT_WORD);
    if ((word & 0xFFFFu) <= BOUNDED_COUNT_LIMIT) return;
    object_word_set(definition, BOUNDED_COUNT_WORD, (word & 0xFFFF0000u) | BOUNDED_COUNT_LIMIT);
}

bool of_class(const persistent_object* definition, class_id cls) {
    return class_is_a(definition->class_id, cls) != 0;
}

// The conversion of the definition's class; the first class that matches decides.
void definition_class_dispatch(persistent_object* node, persistent_object* definition) {
    if (of_class(definition, definition_class(6)))
        row_06_convert(node);
    else if (class_is_solid_feature(definition->class_id) != 0)
        definition_convert_solid(node);
    else if (of_class(definition, definition_class(DEFINITION_ROW_ENTITY_LIST)))
        definition_convert_entity_list(node);
    else if (of_class(definition, definition_grouped_list_class())) {
        definition_layout_convert(node);
        definition_owners_relate(node);
    } else if (of_class(definition, definition_class(38)))
        definition_owners_relate(node);
    else if (of_class(definition, definition_status_checked_class()))
        status_checked_convert(node);
    else if (of_class(definition, definition_class(59)))
        definition_version_upgrade(node);
    else if (of_class(definition, definition_class(25)))
        definition_value_clamp(node);
    else if (of_class(definition, definition_bounded_count_class()))
        bounded_count_convert(definition);
    else if (of_class(definition, definition_class(58)))
        definition_convert_attached_values(node);
}
}  // namespace

std::int32_t node_definition_convert(persistent_object* node) {
    if (persistent_object* definition = word_object(node, NODE_DEFINITION); definition != nullptr)
        definition_class_dispatch(node, definition);
    node_attachments_release(node);
    return 1;
}
