// The regeneration of the nodes behind kernel tags and behind the entities of a working set: the
// entities that a feature or a numbered item stands behind go through the session's regeneration
// of changed entities.
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/handles.h"
#include "entitydb/worksets.h"
#include "entitydb/entity_classes.h"
#include "model/nodes/handle_nodes.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/objstore/objstore_set.h"

namespace {

// Whether the entity has a node to regenerate: a body's group entity through the numbered item
// that holds its body, any other entity through the node it belongs to. A plain kernel entity
// that nothing in the model stands behind has none, and is left as it is (the regeneration of
// changed entities would give up a lone body in the kernel).
bool tag_entity_has_node(entity_tag entity) {
    std::int32_t cls = 0, subtype = 0;
    (void)entity_class_subtype_get(&entity, &cls, &subtype);
    if (cls == CLASS_COMPOUND.value && subtype == COMPOUND_GROUP) {
        std::int32_t number = 0, found = 0;
        entity_first_data_word(&entity, &number);
        if (number == 0) {
            persistent_object* item = nullptr;
            model_find_numbered_item_by_entity(entity, &item);
            if (item != nullptr)
                number = static_cast<std::int32_t>(object_word(item, NUMBERED_NUMBER));
        }
        if (number != 0) numbered_item_number_exists(&number, &found);
        return found != 0;
    }
    persistent_object* node = nullptr;
    node_from_handle_checked(entity, &node);
    if (node == nullptr) node_of_entity(entity, &node);
    return node != nullptr;
}

}  // namespace

// The regeneration of the entities as one id set; the set goes on every path.
static void entities_regenerate(const std::vector<std::uint32_t>& entities) {
    persistent_object* changed = idset_create(nullptr);
    for (const std::uint32_t entity : entities) (void)idset_insert(changed, entity);
    const bool finished = guard_jump([&] { session_regenerate_changed_entities(changed); });
    object_delete(changed);
    if (!finished) error_reraise();
}

void entity_tags_regenerate(std::int32_t list, std::int32_t* error) {
    *error = 0;
    std::vector<std::uint32_t> entities;
    for (const std::int32_t tag : kernel_words_read(list)) {
        std::uint32_t entity = 0;
        if (tag != 0) entity_of_kernel_tag(&tag, &entity);
        if (entity != 0 && tag_entity_has_node(entity)) entities.push_back(entity);
    }
    if (entities.empty()) return;
    // A failed regeneration is the caller's status.
    if (!guard_jump([&] { entities_regenerate(entities); })) {
        *error = last_error_code();
        error_mark_handled();
    }
}

void model_set_process(std::int32_t set_number) {
    std::vector<std::uint32_t> entities;
    const std::int32_t previous = set_select(set_number);
    if (set_current_active() != 0) {
        set_walk_start();
        for (entity_tag tag = set_next(); tag != 0; tag = set_next())
            if (handle_is_live(tag) != 0 && tag_entity_has_node(tag)) entities.push_back(tag);
    }
    (void)set_select(previous);
    if (!entities.empty()) entities_regenerate(entities);
}
