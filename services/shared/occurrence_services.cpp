// The shared model services of the occurrence model. Only the list of instances that place an
// entity's model has work to do in a batch run; the rest serve the interactive display and the
// variant hooks and are notices nobody hears here.
#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "entitydb/attachments.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"

void occurrence_services_init() {}
void occurrence_shared_callback(persistent_object*) {}
void proxy_instance_link(persistent_object*, persistent_object*) {}
void compound_visibility_update(std::uint32_t) {}
void definition_deleted_notice(std::uint32_t) {}
void line_created_notice(std::uint32_t, std::int32_t) {}
void coordinate_system_created_notice(std::uint32_t) {}
void instance_show_hook(const std::uint32_t*) {}
bool instance_hide_test(const std::uint32_t*) {
    return false;
}
void instance_hide_mark(const std::uint32_t*) {}
void instance_hide_apply(std::uint32_t, std::uint8_t* attach_out) {
    *attach_out = 0;
}

std::int32_t entprop_kind_get(const std::uint32_t* entity) {
    // Kind 1 is the entity's own flag of property code 9, which the entities that stay in their
    // own model (coordinate systems made local to it) carry.
    if (*entity == 0 ||
        (entity_type_flag_word(entity_class_code(entity)) & TYPE_FLAG_PROPERTY_CLASS) == 0)
        return 0;
    return entity_property_bit6(*entity);
}

namespace {
struct InstanceList {
    std::vector<std::uint32_t> instances;
};
}  // namespace

static void instance_collect(std::uint32_t tag, std::int32_t, void* user) {
    if (is_instance_handle(tag) != 0) static_cast<InstanceList*>(user)->instances.push_back(tag);
}

void entity_instances_list(std::uint32_t entity, std::int32_t* count_out,
                           std::uint32_t** instances_out) {
    *count_out = 0;
    *instances_out = nullptr;
    persistent_object* definition = definition_of_container(handle_container(entity));
    if (definition == nullptr) return;
    InstanceList list;
    attachment_each(object_to_handle(definition), instance_collect, &list);
    if (list.instances.empty()) return;
    const auto count = static_cast<std::int32_t>(list.instances.size());
    *instances_out = static_cast<std::uint32_t*>(
        mem_alloc(count * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    std::copy(list.instances.begin(), list.instances.end(), *instances_out);
    *count_out = count;
}

// ---- Connections and variants -----------------------------------------------------------------

std::uint32_t end_placement_lookup(std::uint32_t instance) {
    return instance != 0 && is_valid_handle(instance) && is_instance_handle(instance) != 0
               ? path_key_of(instance)
               : 0;
}

persistent_object* display_instance_of(std::uint32_t occurrence) {
    if (occurrence == 0 || !is_valid_handle(occurrence) || is_proxy_handle(occurrence) == 0)
        return nullptr;
    persistent_object* object = occurrence_object(occurrence);
    return is_instance_handle(occurrence) != 0 ? object : proxy_instance_object(object);
}
