// The three stages that point the users of old parameters at the items made for them
// (old_parameter_upgrade.h): the objects and nodes of the model, the objects kept by the
// container's owner, and the members of the container's entity lists. Each stage sets its bit in
// the container record's upgrade-stage byte; the last one lets the old records go.
#include <cstdint>
#include <vector>

#include "entitydb/session.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "model/nodes/expressions.h"
#include "model/nodes/nodes.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/old_parameter_upgrade.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

using objdb_inner::word_object;

namespace {

struct OldUserClasses {
    class_id holder = CLASS_NONE;  // model objects that use old parameters
    class_id owner = CLASS_NONE;   // an owner's record of the groups that use them
    class_id group = CLASS_NONE;
    class_id member = CLASS_NONE;
    attr_key holder_parameters = ATTR_KEY_NONE;  // object array: the old parameters used
    attr_key owner_groups = ATTR_KEY_NONE;       // object array of groups
    attr_key group_members = ATTR_KEY_NONE;      // object array of members
    attr_key member_parameter = ATTR_KEY_NONE;   // handle: the old parameter the member uses
};
constinit OldUserClasses old_users;

// The classes of the old layout's users; a model file may have brought them already.
attr_key old_key_ensure(class_id cls, const char* name, std::int32_t type, std::int32_t dimension) {
    const attr_key known = attr_key_by_name(cls, name);
    return known != ATTR_KEY_NONE ? known : attr_define(cls, name, type, dimension, CLASS_NONE, 0);
}

void old_user_classes_ensure() {
    if (old_users.holder != CLASS_NONE) return;
    old_users.holder = objdb_inner::class_ensure("old_parameter_holder", model_item_class(), 0);
    old_users.holder_parameters = old_key_ensure(
        old_users.holder, "old_parameter_holder_parameters", ATTR_OBJECT, ATTR_ARRAY);
    old_users.owner = objdb_inner::class_ensure("old_parameter_owner", CLASS_NONE, 0);
    old_users.owner_groups =
        old_key_ensure(old_users.owner, "old_parameter_owner_groups", ATTR_OBJECT, ATTR_ARRAY);
    old_users.group = objdb_inner::class_ensure("old_parameter_group", CLASS_NONE, 0);
    old_users.group_members =
        old_key_ensure(old_users.group, "old_parameter_group_members", ATTR_OBJECT, ATTR_ARRAY);
    old_users.member = objdb_inner::class_ensure("old_parameter_member", CLASS_NONE, 0);
    old_users.member_parameter = old_key_ensure(old_users.member, "old_parameter_member_parameter",
                                                ATTR_HANDLE, ATTR_SCALAR);
}

bool is_old_parameter(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 &&
           class_is_a(object->class_id, expression_node_class()) != 0;
}

// The objects of an object array of the object (empty when its class lacks the key).
std::vector<persistent_object*> objects_of(const persistent_object* object, attr_key key) {
    std::vector<persistent_object*> objects;
    if (object == nullptr || attr_value_type(object->class_id, key) != ATTR_OBJECT) return objects;
    objects.resize(static_cast<std::size_t>(attr_array_count(object, key)));
    if (!objects.empty())
        attr_objects_get(object, key, 0, static_cast<std::int32_t>(objects.size()), objects.data());
    return objects;
}

// The object's old parameters replaced by their items (one per parameter through the map); a
// parameter the object's definition holds in a reference word stays.
void object_parameters_upgrade(persistent_object* object, persistent_object* map) {
    std::vector<persistent_object*> parameters = objects_of(object, old_users.holder_parameters);
    bool changed = false;
    for (persistent_object*& parameter : parameters) {
        if (!is_old_parameter(parameter)) continue;
        if (persistent_object* item =
                old_parameter_convert(object_to_handle(object), parameter, map)) {
            parameter = item;
            changed = true;
        }
    }
    if (changed)
        attr_objects_set(object, old_users.holder_parameters, 0,
                         static_cast<std::int32_t>(parameters.size()), parameters.data());
}

std::int32_t holder_visit(persistent_object* holder, void* map) {
    object_parameters_upgrade(holder, static_cast<persistent_object*>(map));
    return 1;
}

// The stage's record, null (nothing to do) when its bit is set already; a missing record is the
// generic error.
persistent_object* stage_record(persistent_object* record, std::int32_t bit, const char* what,
                                std::uint32_t which) {
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "no container record for the %s %u", what, which);
    return (container_upgrade_stage(record) & bit) != 0 ? nullptr : record;
}

void stage_message(persistent_object* record, const char* what) {
    char* name = container_name_of(container_id_of_record(record));
    msg_printf("The old parameters of %s: %s\n", name != nullptr ? name : "?", what);
    mem_free(name);
}

// The members of the entity list whose parameter reference names an old parameter use its item.
void entity_parameters_upgrade(entity_tag list) {
    const attribute_key members = attribute_key_of_slot(KEY_SLOT_OLD_PARAMETER_MEMBERS);
    const attribute_key parameter_key = attribute_key_of_slot(KEY_SLOT_OLD_MEMBER_PARAMETER);
    const attribute_key no_inverse = 0;
    const std::int32_t count = attr_value_count(&list, &members);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag member = 0;
        attr_get_ref(&list, &members, &row, &member);
        if (member == 0 || attr_value_count(&member, &parameter_key) == 0) continue;
        const std::int32_t first = 1;
        entity_tag used = 0;
        attr_get_ref(&member, &parameter_key, &first, &used);
        persistent_object* parameter = used != 0 ? store_handle_object(used) : nullptr;
        if (!is_old_parameter(parameter)) continue;
        // The reference moves the member's attachment from the parameter to the item itself.
        persistent_object* item = old_parameter_convert(0, parameter, nullptr);
        if (item == nullptr) continue;
        const entity_tag replaced = object_to_handle(item);
        const std::int32_t one = 1;
        attr_put_refs(&member, &parameter_key, &no_inverse, &first, &one, &replaced);
    }
}

}  // namespace

class_id old_parameter_holder_class() {
    old_user_classes_ensure();
    return old_users.holder;
}
class_id old_parameter_owner_class() {
    old_user_classes_ensure();
    return old_users.owner;
}
class_id old_parameter_group_class() {
    old_user_classes_ensure();
    return old_users.group;
}
class_id old_parameter_member_class() {
    old_user_classes_ensure();
    return old_users.member;
}

void model_parameters_upgrade(std::uint32_t model_handle) {
    old_user_classes_ensure();
    const std::uint32_t number = model_number_of_handle(model_handle);
    persistent_object* record =
        stage_record(container_by_id(number), UPGRADE_STAGE_MODEL, "model", number);
    if (record == nullptr) return;
    stage_message(record, "the objects and nodes of the model");
    persistent_object* model = store_handle_object(model_handle);
    persistent_object* map = objmap_create(nullptr);
    model_for_each_of_class(model, old_users.holder, holder_visit, map);
    for (persistent_object* node = word_object(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = word_object(node, MODEL_NODE_NEXT))
        object_parameters_upgrade(node, map);
    object_delete(map);
    container_upgrade_stage(record, UPGRADE_STAGE_MODEL, /*remove=*/1);
}

void owner_parameters_upgrade(std::uint32_t owner_handle) {
    old_user_classes_ensure();
    persistent_object* record = stage_record(container_record_of_owner(owner_handle),
                                             UPGRADE_STAGE_OWNER, "owner", owner_handle);
    if (record == nullptr) return;
    for (persistent_object* group :
         objects_of(store_handle_object(owner_handle), old_users.owner_groups)) {
        for (persistent_object* member : objects_of(group, old_users.group_members)) {
            if (member == nullptr ||
                attr_value_type(member->class_id, old_users.member_parameter) != ATTR_HANDLE)
                continue;
            const std::uint32_t used = attr_handle_get(member, old_users.member_parameter);
            persistent_object* parameter = used != 0 ? store_handle_object(used) : nullptr;
            if (!is_old_parameter(parameter)) continue;
            if (persistent_object* item =
                    old_parameter_convert(object_to_handle(group), parameter, nullptr))
                attr_handle_set(member, old_users.member_parameter, object_to_handle(item));
        }
    }
    container_upgrade_stage(record, UPGRADE_STAGE_OWNER, /*remove=*/1);
}

void container_entities_upgrade(std::uint32_t container_id) {
    persistent_object* record = stage_record(container_by_id(container_id), UPGRADE_STAGE_ENTITIES,
                                             "container", container_id);
    if (record == nullptr) return;
    stage_message(record, "the members of its entity lists");
    // The lists of the current container's entity store, taken before any of them changes.
    std::vector<entity_tag> lists;
    if (persistent_object* container = container_object_of_id(current_container())) {
        entity_tag list = 0;
        std::uint16_t status = 0;
        for (std::uint8_t found = container_bucket_first(container_tag_checked(container),
                                                         CLASS_ENTITY_LIST.value, &list, &status);
             found != 0; found = bucket_next(&list, &status))
            lists.push_back(list);
    }
    for (const entity_tag list : lists) entity_parameters_upgrade(list);
    container_upgrade_stage(record, UPGRADE_STAGE_ENTITIES, /*remove=*/1);
}

void container_upgrade_current() {
    const std::uint32_t id = current_container();
    persistent_object* record = container_by_id(id);
    if (record == nullptr) return;
    // A record read without items was converted by its read; one with items has nothing left.
    if (object_word(record, CONTAINER_RECORD_OLD_TABLE) != 0 && container_item_count(id) == 0)
        container_items_upgrade(record);
    if (const std::uint32_t aux = container_aux_handle(id); aux != 0) model_parameters_upgrade(aux);
    if (const std::uint32_t owner = container_owner_handle(id); owner != 0)
        owner_parameters_upgrade(owner);
}
