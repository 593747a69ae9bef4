// The two rows that close every upgrade, whatever the stored version: the compound entities that
// the model's links carry are given to the groups their nodes call for, and those still in no
// group are gathered. The first is also the last step of the session's refresh.
#include <cstdint>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "model/classes/class_conversion.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/upgrade/upgrade.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {

// The two link lists of a model: the one-ended links carry faces (compound members of subtype 2)
// or corner outlines, the two-ended ones edges (subtype 3) or silhouette pairs; the word of each
// link that holds its entity.
struct LinkList {
    std::int32_t model_word;
    std::int32_t entity_word;
    std::int32_t compound_subtype;
    model_class other_class;
};
constexpr LinkList LINK_LISTS[] = {
    {MODEL_RECORD_ONE_ENDED, LINK_ONE_MIRROR, COMPOUND_CLASS_MEMBER, CLASS_CORNER_OUTLINE},
    {MODEL_RECORD_TWO_ENDED, LINK_TWO_MIRROR, COMPOUND_KIND_MEMBER, CLASS_SILHOUETTE_PAIR},
};

std::vector<persistent_object*> links_of(const persistent_object* model, std::int32_t word) {
    std::vector<persistent_object*> links;
    for (const std::uint32_t payload : object_list_payloads(object_word(model, word)))
        if (persistent_object* link = object_at(payload)) links.push_back(link);
    return links;
}

// No node of this system is set aside from the re-owning: the model-node services keep no
// exclusion set, so every live end node takes part.
bool node_in_exclusion_set(const persistent_object*) {
    return false;
}

// The group the link's end node calls for: the entity of the last of its group owners.
entity_tag group_called_for(const persistent_object* link) {
    persistent_object* node = object_ref(link, LINK_END_NODE);
    if (node == nullptr || node_is_live(node) == 0 || node_in_exclusion_set(node)) return 0;
    persistent_object* owner = nullptr;
    object_group_owner_follow(node, &owner);
    if (owner == nullptr) return 0;
    std::uint32_t entity = 0;
    (void)object_link12_resolve(owner, &entity);
    return entity;
}

}  // namespace

void upgrade_check_link_entities(persistent_object* model) {
    for (const LinkList& list : LINK_LISTS) {
        for (persistent_object* link : links_of(model, list.model_word)) {
            const entity_tag entity = object_word(link, list.entity_word);
            if (entity == 0 || entity_status_bit2(entity) == 0) continue;
            std::int32_t cls = 0, subtype = 0;
            (void)entity_class_subtype_get(&entity, &cls, &subtype);
            const bool member = cls == CLASS_COMPOUND.value && subtype == list.compound_subtype;
            if (!member && cls != list.other_class.value) {
                report_warning(__FILE__, __LINE__,
                               "entity %u of link %u is of class %d, subtype %d: not re-owned",
                               entity, object_id(link), cls, subtype);
                continue;
            }
            // Only a compound member has a group word; the other class carried by the list
            // belongs to no group and keeps no owner to set.
            const entity_tag group = member ? group_called_for(link) : 0;
            if (group != 0) (void)class70_member_move(entity, group, /*force=*/0);
        }
    }
}

void upgrade_collect_unused_compounds(persistent_object* model) {
    for (const LinkList& list : LINK_LISTS) {
        for (persistent_object* link : links_of(model, list.model_word)) {
            const entity_tag entity = object_word(link, list.entity_word);
            if (entity == 0) continue;
            std::int32_t cls = 0, subtype = 0;
            (void)entity_class_subtype_get(&entity, &cls, &subtype);
            if (cls != CLASS_COMPOUND.value || subtype != list.compound_subtype ||
                member_group_get(entity) != 0)
                continue;
            msg_printf("compound entity %u of link %u belongs to no group\n", entity,
                       object_id(link));
            // Gathered where a working set is open to take it; a restore that opened none has
            // the printed line.
            if (set_current_active() != 0) set_member_add(entity);
            object_word_set(link, list.entity_word, 0);
        }
    }
}

// The last step of the model upgrade, run on the current model when a refresh after kernel
// operations ends.
void model_upgrade_final_step(persistent_object* model) {
    if (model != nullptr) upgrade_check_link_entities(model);
}
