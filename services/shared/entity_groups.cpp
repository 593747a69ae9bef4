// The entity-group queries over the named groups of the model (named_groups.cpp keeps their
// member lists) and the classification of the members a query found. The kernel side of a member
// is the kernel entity its first data word names (a body, face or edge of the compound class).
#include "services/shared/entity_groups.h"

#include <algorithm>
#include <cmath>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/shared/named_groups.h"

namespace {

// The class of the entity a handle names; -1 for a handle that names no live entity record.
std::int32_t group_entity_class(std::uint32_t handle) {
    if (handle == 0 || handle_valid(handle) == 0 || handle_is_live(handle) == 0) return -1;
    const persistent_object* record = handle_to_object(handle);
    if (record == nullptr || class_is_a(record->class_id, entity_record_class()) == 0) return -1;
    return entity_record_type(record);
}

// The kernel entity of a compound member; 0 for any other entity.
kernel_tag group_member_kernel(std::uint32_t member) {
    if (group_entity_class(member) != CLASS_COMPOUND.value) return 0;
    const entity_tag tag = member;
    std::int32_t word = 0;
    entity_first_data_word(&tag, &word);
    return word;
}

// The faces and edges of a kernel entity, the entity itself first.
std::vector<kernel_tag> group_kernel_family(kernel_tag target) {
    std::vector<kernel_tag> family{target};
    for (auto items : {kernel_entity_items_a, kernel_entity_items_b}) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        if (items(target, &count, &array) != 0) continue;
        family.insert(family.end(), array, array + count);
        mem_free(array);
    }
    return family;
}

// Mode 3 keeps a member whose kernel box has its centre within the length of the point; a member
// without kernel entity has no place to measure and is left out.
bool group_member_near(const entity_group_query_inputs* inputs, double length,
                       std::uint32_t member) {
    if (inputs->mode != GROUP_QUERY_NEAR_POINT) return true;
    kernel_tag tag = group_member_kernel(member);
    if (tag == 0) return false;
    double box[6] = {};
    std::int32_t error = 0;
    kernel_entry_094(&tag, box, &error);
    if (error != 0) return false;
    double square = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = (box[k] + box[k + 3]) * 0.5 - inputs->point[k];
        square += d * d;
    }
    return std::sqrt(square) <= length;
}

// The checks both queries share; 0 when the query may run, with the group's members.
std::int32_t group_query_check(const entity_group_query_inputs* inputs, double length,
                               std::vector<std::uint32_t>* members) {
    if (inputs->mode != GROUP_QUERY_ANY && inputs->mode != GROUP_QUERY_NEAR_POINT)
        return GROUP_QUERY_BAD_MODE;
    if (inputs->mode == GROUP_QUERY_NEAR_POINT) {
        if (!(length >= 0.0)) return GROUP_QUERY_BAD_LENGTH;
        for (const double c : inputs->point)
            if (!std::isfinite(c)) return GROUP_QUERY_BAD_POINT;
    }
    if (group_entity_class(inputs->group) != CLASS_NAMED_GROUP.value)
        return GROUP_QUERY_NOT_A_GROUP;
    *members = named_group_members(inputs->group);
    return members->empty() ? GROUP_QUERY_GROUP_EMPTY : 0;
}

template <typename Picks>
void group_query_run(const entity_group_query_inputs* inputs, double length, group_buffer* buffer,
                     std::int32_t* count, std::int32_t* result, Picks&& picks) {
    buffer->clear();
    *count = 0;
    std::vector<std::uint32_t> members;
    *result = group_query_check(inputs, length, &members);
    if (*result != 0) return;
    for (const std::uint32_t member : members)
        if (picks(member) && group_member_near(inputs, length, member)) buffer->push_back(member);
    *count = static_cast<std::int32_t>(buffer->size());
}

}  // namespace

void entity_group_query_link(const entity_group_query_inputs* inputs, double length,
                             group_buffer* buffer, std::int32_t* count, std::int32_t* result) {
    std::int32_t live = 0;
    if (inputs->target == 0 || kernel_entity_is_valid(inputs->target, &live) != 0 || live == 0) {
        buffer->clear();
        *count = 0;
        *result = GROUP_QUERY_ITEM_DEAD;
        return;
    }
    const std::vector<kernel_tag> family = group_kernel_family(inputs->target);
    group_query_run(inputs, length, buffer, count, result, [&](std::uint32_t member) {
        const kernel_tag tag = group_member_kernel(member);
        return tag != 0 && std::find(family.begin(), family.end(), tag) != family.end();
    });
}

void entity_group_query_entity(const entity_group_query_inputs* inputs, double length,
                               group_buffer* buffer, std::int32_t* count, std::int32_t* result) {
    if (group_entity_class(inputs->value) < 0) {
        buffer->clear();
        *count = 0;
        *result = GROUP_QUERY_ITEM_DEAD;
        return;
    }
    const kernel_tag value_kernel = group_member_kernel(inputs->value);
    group_query_run(inputs, length, buffer, count, result, [&](std::uint32_t member) {
        return member == inputs->value ||
               (value_kernel != 0 && group_member_kernel(member) == value_kernel);
    });
}

void group_buffer_next(std::uint32_t entry, std::int32_t* a, std::uint32_t* value,
                       std::int32_t* kind) {
    *a = 0;
    *value = entry;
    if (entry == 0 || handle_valid(entry) == 0 || handle_is_live(entry) == 0) {
        *kind = GROUP_ENTRY_DEAD;
        return;
    }
    const persistent_object* object = handle_to_object(entry);
    if (object == nullptr) {
        *kind = GROUP_ENTRY_DEAD;
        return;
    }
    if (class_is_a(object->class_id, entity_record_class()) == 0) {
        *kind = class_is_a(object->class_id, model_item_class()) != 0 ? GROUP_ENTRY_MODEL_ITEM
                                                                      : GROUP_ENTRY_NOT_ENTITY;
        return;
    }
    *a = entity_record_type(object);
    if (*a == CLASS_NAMED_GROUP.value) {
        *kind = GROUP_ENTRY_NESTED_GROUP;
        return;
    }
    *kind = entity_status_bit6(entry) != 0 ? GROUP_ENTRY_UNFINISHED : GROUP_ENTRY_ENTITY;
}

std::int32_t entity_handle_kind(std::uint32_t handle) {
    if (handle == 0 || handle_valid(handle) == 0 || handle_is_live(handle) == 0 ||
        handle_to_object(handle) == nullptr)
        return ENTITY_HANDLE_DEAD;
    const std::int32_t entity_class = group_entity_class(handle);
    if (entity_class < 0) return ENTITY_HANDLE_OTHER;
    return group_member_kernel(handle) != 0 ? ENTITY_HANDLE_KERNEL_SIDE : ENTITY_HANDLE_PLAIN;
}
