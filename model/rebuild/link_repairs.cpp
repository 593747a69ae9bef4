// The consistency and repair of the entities a model's links name, the layers' statistics and
// the confirmed processing of tags (see link_repairs.h).
#include "model/rebuild/link_repairs.h"

#include <map>
#include <vector>

#include "access/accessors.h"
#include "occurrence/occurrence.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/command_marks.h"
#include "objdb/object_lists.h"
#include "runtime/heapcheck.h"

namespace {

// The entity word of a link: word 17 of a two-ended link, the entity slot of a one-ended one.
std::uint32_t link_entity(const persistent_object* link, bool two_ended) {
    return two_ended ? node_definition_get(link) : node_entity_slot_get(link);
}

// Whether the entity is one a link of the kind may name: the compound entity of its edge or
// face, or (for the check alone) the entity the drawing makes of it.
bool entity_fits(std::uint32_t entity, bool two_ended, bool drawn_allowed) {
    const auto tag = static_cast<entity_tag>(entity);
    if (entity_exists(&tag) == 0) return false;
    const std::int32_t type = entity_type(tag);
    if (drawn_allowed &&
        type == (two_ended ? CLASS_SILHOUETTE_PAIR.value : CLASS_CORNER_OUTLINE.value))
        return true;
    return type == CLASS_COMPOUND.value &&
           entity_subtype(tag) == (two_ended ? COMPOUND_KIND_MEMBER : COMPOUND_CLASS_MEMBER);
}

std::vector<persistent_object*> model_links(std::int32_t word) {
    std::vector<persistent_object*> links;
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return links;
    for (const std::uint32_t id : object_list_payloads(object_word(model, word)))
        links.push_back(object_at(id));
    return links;
}

kernel_tag link_kernel_tag(const persistent_object* link, bool two_ended) {
    return static_cast<kernel_tag>(
        object_word(link, two_ended ? LINK_TWO_REFERENCE : LINK_ONE_REFERENCE));
}

// Whether an end node of the link lies in a marked chain.
bool link_end_marked(const persistent_object* link, bool two_ended) {
    for (const std::int32_t word : {LINK_END_NODE, LINK_END_NODE_B}) {
        if (word == LINK_END_NODE_B && !two_ended) break;
        persistent_object* node = object_ref(link, word);
        if (node != nullptr && node_chain_mark_find(node) != 0) return true;
    }
    return false;
}

}  // namespace

bool link_entities_check() {
    for (const bool two_ended : {true, false})
        for (const persistent_object* link :
             model_links(two_ended ? MODEL_RECORD_TWO_ENDED : MODEL_RECORD_ONE_ENDED)) {
            const std::uint32_t entity = link_entity(link, two_ended);
            if (entity != 0 && !entity_fits(entity, two_ended, /*drawn_allowed=*/true)) return true;
        }
    return false;
}

void link_entities_repair() {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    link_list_repair(object_word(model, MODEL_RECORD_TWO_ENDED), true);
    link_list_repair(object_word(model, MODEL_RECORD_ONE_ENDED), false);
}

void link_list_repair(std::uint32_t list, bool two_ended) {
    // The links of each entity in list order; the entities that more than one link names.
    std::map<std::uint32_t, std::vector<persistent_object*>> by_entity;
    std::vector<std::uint32_t> shared;
    const fixed_text derived = two_ended ? type_name_link2_a : type_name_link1;
    for (const std::uint32_t id : object_list_payloads(list)) {
        persistent_object* link = object_at(id);
        // A link whose end node stands for links of its kind is that node's own affair.
        if (node_type_contains(object_ref(link, LINK_END_NODE), derived)) continue;
        const std::uint32_t entity = link_entity(link, two_ended);
        if (entity == 0) continue;
        if (!entity_fits(entity, two_ended, /*drawn_allowed=*/false)) {
            link_entity_clear(link);
            continue;
        }
        std::vector<persistent_object*>& named = by_entity[entity];
        named.push_back(link);
        if (named.size() == 2) shared.push_back(entity);
    }
    for (const std::uint32_t entity : shared) link_group_resolve(by_entity[entity]);
}

void link_entity_clear(persistent_object* link) {
    if (link_is_two_ended(link))
        node_definition_set(link, 0);
    else
        node_entity_slot_set(link, 0);
}

void link_group_resolve(const std::vector<persistent_object*>& links) {
    persistent_object* keeper = nullptr;
    std::vector<persistent_object*> untagged;
    for (persistent_object* link : links) {
        const bool two_ended = link_is_two_ended(link);
        const kernel_tag tag = link_kernel_tag(link, two_ended);
        if (tag == 0) {
            untagged.push_back(link);
            continue;
        }
        const std::uint32_t named = link_entity(link, two_ended);
        std::uint32_t of_tag = 0;
        (void)entity_of_kernel_tag(&tag, &of_tag);
        if (static_cast<std::uint32_t>(of_tag) != named)
            report_error(__FILE__, __LINE__,
                         "the link's kernel tag %d stands for entity %u, not %u", tag,
                         static_cast<std::uint32_t>(of_tag), named);
        if (keeper != nullptr)
            report_error(__FILE__, __LINE__, "two links hold kernel tags of entity %u", named);
        keeper = link;
    }
    for (std::size_t k = 0; k < untagged.size(); ++k) {
        persistent_object* link = untagged[k];
        const bool last = k + 1 == untagged.size();
        if (keeper == nullptr && (link_end_marked(link, link_is_two_ended(link)) || last)) {
            keeper = link;
            continue;
        }
        link_entity_clear(link);
    }
}

void layers_statistics_print() {
    mem_stats_print();
    store_statistics_a();
    store_statistics_b();
    handle_stats_print(0);
    (void)attachment_verify(/*quiet=*/0, /*check_handles=*/1);
    session_models_print();
}

std::int32_t callback_return_zero() {
    return 0;
}

void tags_process_confirmed(const std::int32_t* tags, std::int32_t count) {
    constexpr std::int32_t PROCESS = 1, UNDO = -1;
    (void)entity_tags_process_live(tags, &count, &PROCESS);
    std::int32_t answer = TAGS_PROCESS_CONFIRM;
    message_confirm(&answer);  // 0 when nobody answers: a batch run never confirms
    if (answer == 0) (void)entity_tags_process_live(tags, &count, &UNDO);
}
