// Services around link objects: the registry's start-up, the registration of a model's links with
// the registry after a load and their removal before the model goes, and the lookups other rooms
// make by entry point (an entity's links under a guard, the link object of a kernel tag, the links
// written to a scratch unit, the two-ended links between two nodes, the handle carrying a key).
#include "model/nodes/link_services.h"

#include <vector>

#include "archive/restore.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/objstore/objstore_setup.h"

void link_registry_startup() {
    store_sets_init();
    link_registry_create();
    link_sets_create();
    current_node_holder_create();
}

namespace {

// The links of a model record, in the model's item order.
std::vector<persistent_object*> model_links(std::uint32_t model_record) {
    std::vector<persistent_object*> links;
    persistent_object* model = store_handle_object(model_record);
    if (model == nullptr || object_is_valid(model) == 0) return links;
    model_for_each_of_class(
        model, link_object_class(),
        [](persistent_object* item, void* user) -> std::int32_t {
            static_cast<std::vector<persistent_object*>*>(user)->push_back(item);
            return 1;
        },
        &links);
    return links;
}

// The kernel entity a link names: the edge of a two-ended link, the face of any other.
kernel_tag link_named_entity(const persistent_object* link) {
    return link_is_two_ended(link) ? node_reference2_get(link) : node_reference_get(link);
}

}  // namespace

void model_links_register(std::uint32_t model_record) {
    for (persistent_object* link : model_links(model_record)) {
        if (link_is_two_ended(link))
            link_set_b_add(link);
        else
            link_set_a_add(link);
        if (const kernel_tag named = link_named_entity(link)) link_backlink_record(named, link);
    }
}

void model_links_unregister(std::uint32_t model_record) {
    for (persistent_object* link : model_links(model_record)) {
        if (link_is_two_ended(link))
            link_set_b_remove(link);
        else
            link_set_a_remove(link);
        // Only this link's own back-link: another link may have taken the entity since.
        const kernel_tag named = link_named_entity(link);
        if (named != 0 && node_owner_lookup(named) == link) (void)link_referrer_detach(named);
    }
}

void entity_links_guarded(entity_tag entity, kernel_tag object, std::uint32_t* list,
                          message_code* status) {
    *status = 0;
    const std::uint32_t previous = current_container();
    set_current_container(entity_container_id(entity));
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    const bool finished = guard_jump([&] { node_links_all(object, &links, &count); });
    set_current_container(previous);
    if (!finished) error_reraise();
    for (std::int32_t k = 0; k < count; ++k) object_list_append(links[k], list);
    mem_free(links);
    if (count == 0) *status = ENTITY_WITHOUT_LINKS;
}

void link_object_make(const link_object_request& request) {
    *request.out = 0;
    *request.status = 0;
    std::uint32_t entity = 0;
    (void)entity_of_kernel_tag(&request.tag, &entity);
    if (const std::int32_t state = entity_archive_state(entity))
        report_error_code(__FILE__, __LINE__, state, "the model of entity %u is not restored",
                          entity);
    std::uint32_t list = 0;
    entity_links_guarded(entity, request.tag, &list, request.status);
    if (*request.status == 0) {
        persistent_object* first = object_list_at(object_at(list), 0);
        object_assert_class_checked(first, model_item_class());
        *request.out = object_to_handle(first);
    }
    object_list_delete_all(&list);
}

void entity_links_stream_write(const entity_links_stream_request& request) {
    std::uint32_t list = 0;
    entity_links_guarded(request.entity, request.object, &list, request.status);
    if (*request.status != 0) return;
    const std::int32_t none = 0, one = 1;
    std::int32_t unit = 0;
    paged_file_open(LINK_STREAM_UNIT, &none, &none, &unit);
    persistent_object* head = object_at(list);
    for (std::int32_t at = 0; persistent_object* link = object_list_at(head, at); ++at) {
        const auto handle = static_cast<std::int32_t>(object_to_handle(link));
        paged_file_write_words(&unit, &one, &handle);
    }
    paged_file_write_words(&unit, &one, &none);
    object_list_delete_all(&list);
}

void node_two_ended_links_between(bool skip_equal_ends, persistent_object* node,
                                  persistent_object* other, std::uint32_t* list) {
    const std::uint32_t ending_here = object_word(node, MODEL_NODE_TWO_ENDED);
    node_list_each(&ending_here, [&](persistent_object* link) {
        object_assert_class_checked(link, link_two_ended_class());
        const persistent_object* end_a = object_ref(link, LINK_END_NODE);
        const persistent_object* end_b = object_ref(link, LINK_END_NODE_B);
        if (skip_equal_ends && end_a == end_b) return;
        const bool listed = other == nullptr || (end_a == node && end_b == other) ||
                            (end_b == node && end_a == other);
        if (listed) object_list_append(link, list);
    });
}

void handles_find_link_key(const std::uint32_t* handles, std::int32_t count, std::int32_t key,
                           std::uint32_t* out) {
    *out = 0;
    constexpr std::int32_t RECORD_WORDS = 3;  // node handle, slot, family index
    for (std::int32_t k = 0; k < count && *out == 0; ++k) {
        std::int32_t* records = nullptr;
        std::int32_t records_count = 0;
        entity_link_records_get(static_cast<kernel_tag>(handles[k]), &records, &records_count);
        for (std::int32_t r = 0; r < records_count; ++r)
            if (records[RECORD_WORDS * r + 1] == key) *out = handles[k];
        mem_free(records);
    }
}
