// The old layout of parameters as models kept them before items existed, written for the tests of
// their upgrade: an old table at the container record with one entry per old parameter (an
// expression node), and an old parameter record of the record's chain for each parameter; and
// their users: model objects holding arrays of the old parameters they use, an owner's groups
// whose members each name one by its handle, and entity lists whose members each name one. Every
// user is attached to what it uses.
#pragma once

#include <initializer_list>
#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/old_parameter_upgrade.h"

namespace old_layout_testing {

// Writes the table in the order given; the record must be the registry's current one.
inline void old_parameters_write(persistent_object* record,
                                 std::initializer_list<persistent_object*> parameters) {
    using objdb_inner::word_object_set;
    persistent_object* table = object_create(old_table_class());
    persistent_object* last = nullptr;
    for (persistent_object* parameter : parameters) {
        persistent_object* entry = object_create(old_table_entry_class());
        word_object_set(entry, OLD_ENTRY_PARAMETER, parameter);
        if (last == nullptr)
            word_object_set(table, OLD_TABLE_FIRST, entry);
        else
            word_object_set(last, OLD_ENTRY_NEXT, entry);
        last = entry;
        persistent_object* old = old_parameter_record_create(old_parameter_record_class());
        word_object_set(old, OLD_RECORD_EXPRESSION, parameter);
        old_parameter_record_link(old);
    }
    object_word_set(table, OLD_TABLE_COUNT, static_cast<std::uint32_t>(parameters.size()));
    word_object_set(record, CONTAINER_RECORD_OLD_TABLE, table);
}

// The number of old parameter records left at the record.
inline std::int32_t old_records_left(const persistent_object* record) {
    std::int32_t count = 0;
    for (persistent_object* old = objdb_inner::word_object(record, CONTAINER_RECORD_OLD_PARAMETERS);
         old != nullptr; old = objdb_inner::word_object(old, ITEM_NEXT))
        ++count;
    return count;
}

inline attr_key old_key(const persistent_object* object, const char* name) {
    return attr_key_by_name(object->class_id, name);
}

// A model object of the current model holding the old parameters it uses.
inline persistent_object* old_holder_write(std::initializer_list<persistent_object*> parameters) {
    persistent_object* made = model_item_create(old_parameter_holder_class());
    const std::vector<persistent_object*> used(parameters);
    attr_objects_set(made, old_key(made, "old_parameter_holder_parameters"), 0,
                     static_cast<std::int32_t>(used.size()), used.data());
    for (persistent_object* parameter : used)
        attachment_add(object_to_handle(made), object_to_handle(parameter));
    return made;
}

// The old parameters a holder uses now.
inline std::vector<persistent_object*> old_holder_uses(const persistent_object* holder) {
    const attr_key key = old_key(holder, "old_parameter_holder_parameters");
    std::vector<persistent_object*> used(static_cast<std::size_t>(attr_array_count(holder, key)));
    attr_objects_get(holder, key, 0, static_cast<std::int32_t>(used.size()), used.data());
    return used;
}

// An owner record with one group whose members each name one of the parameters; the owner's
// handle becomes the container's owner handle. The members, in order.
inline std::vector<persistent_object*> old_owner_write(
    std::uint32_t container_id, std::initializer_list<persistent_object*> parameters) {
    persistent_object* owner = object_create(old_parameter_owner_class());
    persistent_object* group = object_create(old_parameter_group_class());
    std::vector<persistent_object*> members;
    for (persistent_object* parameter : parameters) {
        persistent_object* member = object_create(old_parameter_member_class());
        attr_handle_set(member, old_key(member, "old_parameter_member_parameter"),
                        object_to_handle(parameter));
        attachment_add(object_to_handle(group), object_to_handle(parameter));
        members.push_back(member);
    }
    attr_objects_set(group, old_key(group, "old_parameter_group_members"), 0,
                     static_cast<std::int32_t>(members.size()), members.data());
    attr_objects_set(owner, old_key(owner, "old_parameter_owner_groups"), 0, 1, &group);
    container_owner_handle_set(container_id, object_to_handle(owner));
    return members;
}

// An entity list of the container whose members (entities of class 3) each name one of the
// parameters. The members, in order.
inline std::vector<entity_tag> old_entity_list_write(
    const entitydb_test::Model& in, std::initializer_list<persistent_object*> parameters) {
    const entity_tag list = entitydb_test::make(in, CLASS_ENTITY_LIST.value);
    const attribute_key members_key = attribute_key_of_slot(KEY_SLOT_OLD_PARAMETER_MEMBERS);
    const attribute_key members_of = attribute_key_of_slot(KEY_SLOT_OLD_PARAMETER_MEMBERS_OF);
    const attribute_key parameter_key = attribute_key_of_slot(KEY_SLOT_OLD_MEMBER_PARAMETER);
    const attribute_key none = 0;
    const std::int32_t one = 1;
    std::vector<entity_tag> members;
    for (persistent_object* parameter : parameters) {
        const entity_tag member = entitydb_test::make(in, 3);
        const entity_tag used = object_to_handle(parameter);
        std::int32_t row = 0;
        attr_append_refs(&member, &parameter_key, &none, &one, &used, &row);
        attr_append_refs(&list, &members_key, &members_of, &one, &member, &row);
        members.push_back(member);
    }
    return members;
}

// The handle a member of an entity list names as its parameter.
inline std::uint32_t old_member_uses(entity_tag member) {
    const attribute_key parameter_key = attribute_key_of_slot(KEY_SLOT_OLD_MEMBER_PARAMETER);
    const std::int32_t first = 1;
    entity_tag used = 0;
    attr_get_ref(&member, &parameter_key, &first, &used);
    return used;
}

}  // namespace old_layout_testing
