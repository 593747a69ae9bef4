// Link counterparts: when a node is replaced by one of a set of candidates (the members of a
// pattern standing for the members of another), the link that named a face of the old node's
// end is moved to the child link of the same slot on the matching member of the candidate. Also
// the member list of a node, its definition's owner word and the fault kind of a body's items.
#include "model/rebuild/rebuild_entries.h"

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"

namespace {

// The definition word that names the object listing the node among its members, and the
// definition word of a partner's object that names the node standing for it.
constexpr std::int32_t COUNTERPART_OWNER_WORD = 7;
constexpr std::int32_t COUNTERPART_PARTNER_NODE_WORD = 5;

persistent_object* counterpart_definition(persistent_object* node) {
    object_assert_class(node, model_node_class());
    return object_ref(node, NODE_DEFINITION);
}

// The node a node stands for, followed through its references.
persistent_object* counterpart_resolved(persistent_object* node) {
    persistent_object* resolved = nullptr;
    node_resolve_reference(node, &resolved);
    return resolved;
}

}  // namespace

void link_counterpart_hook(std::int32_t) {}

std::int32_t node_members_get(persistent_object* node, std::uint32_t** array_out,
                              std::int32_t* count_out) {
    object_assert_class(node, model_node_class());
    if (!node_type_contains(node, type_text_pattern))
        report_error(__FILE__, __LINE__, "node %u keeps no member list", object_id(node));
    const std::vector<std::uint32_t> members =
        object_list_payloads(object_word(node, MODEL_NODE_INSTANCES));
    *count_out = static_cast<std::int32_t>(members.size());
    *array_out = nullptr;
    if (members.empty()) return 0;
    *array_out = static_cast<std::uint32_t*>(mem_alloc_pool1(*count_out * 4));
    for (std::size_t i = 0; i < members.size(); ++i) (*array_out)[i] = members[i];
    return 0;
}

persistent_object* definition_word7_get(persistent_object* node) {
    persistent_object* definition = counterpart_definition(node);
    return definition == nullptr ? nullptr : object_ref(definition, COUNTERPART_OWNER_WORD);
}

persistent_object* link_counterpart_find(persistent_object* node,
                                         persistent_object* const* candidates,
                                         std::int32_t count, persistent_object* link) {
    persistent_object* owner = definition_word7_get(node);
    if (owner == nullptr)
        report_error(__FILE__, __LINE__, "node %u has no owner", object_id(node));
    std::int32_t index = object_list_index_of(node, object_ref(owner, MODEL_NODE_INSTANCES));
    if (index < 0)
        report_error(__FILE__, __LINE__, "node %u is not a member of %u", object_id(node),
                     object_id(owner));
    object_assert_class(link, link_one_ended_class());
    persistent_object* base = object_ref(link, LINK_END_NODE);
    if (node_type_is(base, type_name_t9)) base = counterpart_resolved(base);

    persistent_object* chosen = nullptr;
    for (std::int32_t i = 0; i < count && chosen == nullptr; ++i) {
        persistent_object* candidate = candidates[i];
        if (node_type_is(candidate, type_name_t12)) continue;
        persistent_object* expected = base;
        persistent_object* partner = object_ref(base, MODEL_NODE_PARTNER);
        if (partner != nullptr && object_word(candidate, MODEL_NODE_PARTNER) == 0)
            expected = object_ref(object_ref(partner, NODE_DEFINITION),
                                  COUNTERPART_PARTNER_NODE_WORD);
        if (counterpart_resolved(object_ref(candidate, MODEL_NODE_REFERENCE)) == expected) {
            chosen = candidate;
            base = expected;
        }
    }
    if (chosen == nullptr || object_word(base, MODEL_NODE_PARENTS) == 0) return link;

    // A member standing for another through a reference is counted from the reference.
    if (!node_type_is(object_ref(chosen, MODEL_NODE_REFERENCE), type_name_t9)) ++index;
    persistent_object* target = object_list_at(object_ref(chosen, MODEL_NODE_INSTANCES), index);
    if (target == nullptr)
        report_error(__FILE__, __LINE__, "node %u has no member %d", object_id(chosen), index);
    std::int32_t pair[2] = {static_cast<std::int32_t>(object_id(target)),
                            static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT))};
    if (node_type_is(base, type_name_pair_node))
        node_child_pair_resolve(object_ref(link, LINK_END_NODE), pair[1], &pair[1]);
    persistent_object* element = nullptr;
    link_list_find(link_pair_equals, pair, object_ref(target, MODEL_NODE_CHILDREN), &element);
    if (element == nullptr)
        report_error(__FILE__, __LINE__, "member %u has no link of slot %d", object_id(target),
                     pair[1]);
    return object_ref(element, LIST_ELEMENT_PAYLOAD);
}

std::int32_t kernel_items_kind_test(const kernel_tag* tag, std::int32_t* kind) {
    const std::int32_t every_check = 0;
    std::int32_t codes = 0, entities = 0, places = 0, count = 0;
    const std::int32_t error = kernel_wrapper_017(*tag, every_check, every_check, &every_check,
                                                  &codes, &entities, &places, &count);
    if (count <= 0) return error;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::int32_t code = 0;
        kernel_tag entity = 0;
        (void)kernel_list_ints_get_checked(codes, i, 1, &code);
        (void)kernel_list_tags_get_checked(entities, i, 1, &entity);
        *kind = code == KERNEL_FAULT_CROSSING || code == KERNEL_FAULT_OPEN ? ITEMS_BOUNDARY_FAULT
                                                                          : ITEMS_OTHER_FAULT;
    }
    for (const std::int32_t list : {codes, entities, places}) kernel_wrapper_086(list);
    return count;
}
