// Kernel answers through occurrences: the kernel answers in tags of the placed model, and a
// caller that holds an occurrence wants the occurrences of the corresponding entities in the same
// instance, not the entities themselves. Entities are found from tags through the kernel tag
// index, their occurrences through the instance's slot set of kernel-backed entities.
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {
// Kernel-backed entities: type 70, subtype 0 a body (its first data word is the body's tag),
// 2 a face and 3 an edge (the body is the kernel entity related to their tag as a body).
}  // namespace

static void type_of(std::uint32_t tag, std::int32_t* type, std::int32_t* subtype) {
    entity_tag copy = tag;
    entity_type_subtype(&copy, type, subtype);
}

std::int32_t entity_kernel_body_tag(std::uint32_t tag) {
    std::int32_t type = 0, subtype = 0;
    type_of(tag, &type, &subtype);
    if (type == CLASS_COMPOUND.value && subtype == COMPOUND_GROUP) return entity_kernel_tag(tag);
    if (type == CLASS_COMPOUND.value && (subtype == COMPOUND_CLASS_MEMBER || subtype == COMPOUND_KIND_MEMBER)) {
        std::int32_t body = 0;
        kernel_entity_value_of_kind_checked(entity_kernel_tag(tag), KERNEL_BODY, &body);
        return body;
    }
    if (persistent_object* object = occurrence_object(tag)) report_mark_object(object);
    report_error(__FILE__, __LINE__, "entity %u (type %d, subtype %d) has no kernel body", tag,
                 type, subtype);
}

// The occurrence of the entity in the instance's slot set of kernel-backed entities, 0 when none.
static std::uint32_t occurrence_in_instance(std::uint32_t instance, std::uint32_t entity) {
    return proxy_find_typed({instance, entity, CLASS_COMPOUND.value});
}

void occurrence_kernel_entity(const std::uint32_t* occurrence, std::uint32_t* entity_out) {
    const std::uint32_t instance = owner_handle(*occurrence);
    const std::uint32_t target = proxy_target(*occurrence);
    std::int32_t body = entity_kernel_body_tag(target);
    std::uint32_t entity = 0;
    if (entity_of_kernel_tag(&body, &entity) == 0)
        report_error(__FILE__, __LINE__, "no entity carries kernel tag %d", body);
    const std::uint32_t found = occurrence_in_instance(instance, entity);
    if (found == 0) {
        msg_printf("The body %u of occurrence %u\n", entity, *occurrence);
        msg_printf("has no occurrence in instance %u\n", instance);
        report_mark_object(occurrence_object(*occurrence));
        report_mark_object(occurrence_object(target));
        report_error(__FILE__, __LINE__, "entity %u has no occurrence in instance %u", entity,
                     instance);
    }
    *entity_out = found;
}

void entity_kernel_entity(const std::uint32_t* tag, std::uint32_t* entity_out) {
    std::int32_t type = 0, subtype = 0;
    type_of(*tag, &type, &subtype);
    if (type != CLASS_COMPOUND.value)
        report_error(__FILE__, __LINE__, "entity %u is not kernel backed", *tag);
    std::int32_t body = entity_kernel_body_tag(*tag);
    *entity_out = 0;
    (void)entity_of_kernel_tag(&body, entity_out);
}

void kernel_entity_of_any(kernel_entity_request request) {
    if (is_non_instance_proxy_handle(request.tag) != 0)
        occurrence_kernel_entity(&request.tag, request.entity_out);
    else
        entity_kernel_entity(&request.tag, request.entity_out);
}

bool is_occurrence_of_direct_body_entity(const std::uint32_t* tag) {
    if (*tag == 0 || is_non_instance_proxy_handle(*tag) == 0) return false;
    const std::uint32_t target = proxy_target(*tag);
    if (target == 0 || occurrence_object(target) == nullptr) return false;
    std::int32_t type = 0, subtype = 0;
    type_of(target, &type, &subtype);
    return type == CLASS_COMPOUND.value && subtype == COMPOUND_GROUP;
}

// The handles of the entities related to the entity's kernel object under the kind: in the
// entity's instance when it is an occurrence (an entity without occurrence there is skipped).
static std::vector<std::uint32_t> related_handles(std::uint32_t tag, std::int32_t kind) {
    const std::int32_t kernel_tag = entity_kernel_tag(tag);
    const std::uint32_t instance = is_non_instance_proxy_handle(tag) != 0 ? owner_handle(tag) : 0;
    std::int32_t list = 0, count = 0;
    kernel_entity_list_of_kind_checked(kernel_tag, kind, &list, &count);
    std::vector<std::uint32_t> handles;
    if (count > 0) {
        std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
        kernel_list_tags_get_checked(list, 1, count, tags.data());
        for (std::int32_t related : tags) {
            if (related == 0) continue;
            std::uint32_t entity = 0;
            (void)entity_of_kernel_tag(&related, &entity);
            if (entity != 0 && instance != 0) entity = occurrence_in_instance(instance, entity);
            if (entity != 0) handles.push_back(entity);
        }
    }
    kernel_wrapper_086(list);
    return handles;
}

void kernel_related_entities_list(const std::uint32_t* tag, const std::int32_t* kind,
                                  std::int32_t* list_out, std::int32_t* count_out) {
    const std::vector<std::uint32_t> handles = related_handles(*tag, *kind);
    kernel_list_create_checked(KERNEL_LIST_INTS, list_out);
    *count_out = static_cast<std::int32_t>(handles.size());
    if (handles.empty()) return;
    std::vector<std::int32_t> values(handles.begin(), handles.end());
    kernel_list_ints_add_checked(*list_out, 0, *count_out, values.data());
}

void kernel_related_entities(std::uint32_t tag, std::int32_t kind, std::uint32_t** tags_out,
                             std::int32_t* count_out) {
    *tags_out = occurrence_engine::handle_array(related_handles(tag, kind), count_out);
}

std::uint32_t first_child_through_occurrence(std::uint32_t tag) {
    if (is_non_instance_proxy_handle(tag) == 0) return entity_child_first(tag);
    const std::uint32_t target = proxy_target(tag);
    if (target == 0 || handle_is_live(target) == 0) return 0;
    const std::uint32_t child = entity_child_first(target);
    return child == 0 ? 0 : proxy_find(owner_handle(tag), child);
}

void kernel_value_of_entity(const std::uint32_t* tag, const std::int32_t* key, std::int32_t* out) {
    kernel_wrapper_137(entity_kernel_tag(*tag), *key, out);
}
