// The notice of an entity's coming change and its cascade to the entities that refer to it, and
// the application of a kernel operation's lists of tags to their mirror entities: each entity is
// touched (pre-change hook, status bit 2) or given its entity node once, however its references
// loop back; the model-data services are told of each entity of a kernel list while they listen.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "app/nodes.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "services/model_data/model_data.h"

namespace {

// The kinds of entity that a notice gives an entity node instead of touching them: view links,
// split targets, parametric curves, dimensions, the feature layer's own records and the notes a
// node keeps.
bool takes_entity_node(entity_tag entity) {
    const std::int32_t type = entity_type(entity);
    if (type == CLASS_SPLIT_TARGET.value || type == CLASS_NODE_RECORD_A.value ||
        type == CLASS_NODE_RECORD_B.value || type == CLASS_VIEW_LINK.value ||
        type == CLASS_DIMENSION.value || type == CLASS_PARAMETRIC_CURVE.value)
        return true;
    return type == CLASS_NOTE.value && entity_subtype(entity) == NOTE_NODE_HELD &&
           entity_fixed_attr_count(entity) > 0;
}

std::vector<entity_tag> occurrences_of(entity_tag entity) {
    std::int32_t count = 0;
    std::uint32_t* array = nullptr;
    entity_occurrences(entity, &count, &array);
    std::vector<entity_tag> found(array, array + count);
    mem_free(array);
    return found;
}

// The cascade from one entity; entities already reached are not entered again.
void cascade_from(entity_tag entity, std::int32_t mode, std::unordered_set<entity_tag>* reached) {
    std::vector<entity_tag> pending{entity};
    while (!pending.empty()) {
        const entity_tag at = pending.back();
        pending.pop_back();
        for (const entity_tag target : entity_references_of(at, true)) {
            if (reached->count(target) != 0 || handle_is_live(target) == 0) continue;
            if (entity_type(target) == CLASS_COMPOUND.value &&
                entity_subtype(target) == COMPOUND_GROUP_DECLARED)
                continue;
            std::int32_t notified = 0;
            if (entity_change_notify(target, 0, &notified) == 0) continue;
            reached->insert(target);
            if (mode != 1) set_member_add(target);
            pending.push_back(target);
        }
        for (const entity_tag occurrence : occurrences_of(at)) {
            if (reached->count(occurrence) != 0) continue;
            reached->insert(occurrence);
            std::int32_t notified = 0;
            if (entity_change_notify(occurrence, 0, &notified) != 0) pending.push_back(occurrence);
        }
    }
}

}  // namespace

std::int32_t entity_change_notify(entity_tag entity, std::int32_t flag, std::int32_t* out) {
    *out = 0;
    if (entity_status_bit2(entity) != 0) return 0;
    if (takes_entity_node(entity)) {
        std::uint8_t has = 0;
        entity_has_node(entity, &has);
        if (has == 0) (void)entity_node_attach(entity, nullptr);
        *out = 1;
        return 0;
    }
    entity_pre_change_hook(&entity);
    if (flag != 0 && (entity_type_flag_word(entity_type(entity)) & TYPE_FLAG_REFRESH_OWNER) != 0)
        entity_status_hook(&entity);
    entity_set_status_bit2(entity, 1);
    return 1;
}

void entity_change_touch(entity_tag entity, std::int32_t flag) {
    std::int32_t out = 0;
    (void)entity_change_notify(entity, flag, &out);
}

void entity_change_cascade(entity_tag entity, std::int32_t mode) {
    std::unordered_set<entity_tag> reached{entity};
    cascade_from(entity, mode, &reached);
}

std::int32_t entity_change_notify_checked(entity_tag entity) {
    std::int32_t out = 0;
    const std::int32_t flag = is_proxy_handle(entity) != 0 ? 0 : 1;
    if (entity_change_notify(entity, flag, &out) == 1) entity_change_cascade(entity, 1);
    return out;
}

void kernel_tag_list_apply(std::int32_t list, std::int32_t mode, std::int32_t* flag) {
    if (list == 0) return;
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    if (error != 0) (void)check_kernel_status(&error);
    std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
    if (error != 0) (void)check_kernel_status(&error);

    std::vector<entity_tag> entities;
    for (const std::int32_t tag : tags) {
        std::uint32_t entity = 0;
        if (tag != 0 && tag != -1 && entity_of_kernel_tag(&tag, &entity) != 0)
            entities.push_back(entity);
    }
    const auto entity_count = static_cast<std::int32_t>(entities.size());
    batch_begin_hook(&entity_count);
    const std::int32_t none = 0;
    for (entity_tag entity : entities) {
        if (model_data_notify_switch() == 1) model_data_entity_changed(entity);
        if (set_member_find(entity) == 0) entity_change_cascade(entity, *flag);
        entity_pre_change_hook(&entity);
        std::int32_t kernel_tag = 0;
        entity_first_data_word_v(&entity, &kernel_tag);
        if (kernel_tag != 0 && kernel_tag != -1) kernel_tag_index_remove(kernel_tag);
        entity_first_data_word_set(&entity, &none);
    }
    batch_end_hook();

    // By type, then each entity with its occurrences marked changed.
    std::stable_sort(entities.begin(), entities.end(),
                     [](entity_tag a, entity_tag b) { return entity_type(a) < entity_type(b); });
    for (const entity_tag entity : entities) {
        if (mode != 0) entity_mark_changed_ref(&entity, &mode);
        entity_set_status_bit2(entity, 1);
        for (const entity_tag occurrence : occurrences_of(entity))
            if (is_proxy_handle(occurrence) == 0) entity_set_status_bit2(occurrence, 1);
    }
}

void kernel_lists_apply_changes(std::int32_t list_a, std::int32_t list_b, std::int32_t list_c,
                                std::int32_t, std::int32_t* flag) {
    kernel_tag_list_apply(list_a, 0, flag);
    kernel_tag_list_apply(list_b, 2, flag);
    kernel_tag_list_apply(list_c, 3, flag);
}
