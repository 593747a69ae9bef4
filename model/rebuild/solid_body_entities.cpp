// Body entities of solid features by selection code, and their attachment to the feature's node.
#include "model/rebuild/solid_body_entities.h"

#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_utilities.h"
#include "model/features/body_records.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"
#include "services/features/engine_bodies.h"
#include "services/objstore/objstore.h"

namespace {
// Selection codes: principal entities without owner, and with one.
constexpr std::int32_t BODY_CODE_NO_OWNER = 5;
constexpr std::int32_t BODY_CODE_OWNED = 9;
constexpr std::int32_t BODY_CODE_OWNED_NO_END = 10;

using entities_by_code = void (*)(std::int32_t, persistent_object*, std::int32_t*);

// Runs one select, update and hand-back cycle. The selector fills a fresh list for the code, the
// node's dependents are updated from it, and the list goes to kernel_wrapper_088 only after that
// last use. Callers whose entities don't come through the solid definition pass their own
// selector.
void dependents_update_by_code(std::int32_t mode, std::int32_t code, persistent_object* node,
                               entities_by_code select = solid_feature_body_entities) {
    std::int32_t list = 0;
    select(code, node, &list);
    link_dependents_update_list(mode, list, node);
    (void)kernel_wrapper_088(list);
}
}  // namespace

void solid_feature_body_entities(std::int32_t code, persistent_object* node, std::int32_t* list) {
    // A node that is not a solid feature has no definition read from it; null goes on to the
    // selection instead.
    persistent_object* definition =
        node_is_solid_feature(node) != 0 ? object_ref(node, NODE_DEFINITION) : nullptr;
    body_entities_by_kind_pair(code, definition, list);
}

void definition_body_entities_apply(std::int32_t mode, persistent_object* node,
                                    std::uint32_t owner) {
    std::int32_t list = 0;
    solid_feature_body_entities(BODY_CODE_NO_OWNER, node, &list);
    std::int32_t count = 0;
    (void)kernel_list_length_checked(list, &count);
    // The entities are copied out so that the loop below no longer needs the kernel list, which is
    // given up before the first attachment is applied. With a count of 0 the read is skipped and
    // the loop does nothing.
    std::vector<std::int32_t> entities(static_cast<std::size_t>(count));
    // Kernel list positions start at 1: a list of 3 is read as positions 1 to 3 into elements 0 to
    // 2.
    const std::int32_t first = 1;
    if (count > 0) (void)kernel_list_ints_get_checked(list, first, count, entities.data());
    (void)kernel_wrapper_088(list);
    for (const std::int32_t entity : entities)
        entity_attachment_apply(mode, static_cast<std::uint32_t>(entity), owner);
}

// The unnamed second argument has no effect; the call goes straight to the overload above.
void definition_body_entities_apply(std::int32_t mode, std::int32_t, persistent_object* node,
                                    std::uint32_t owner) {
    definition_body_entities_apply(mode, node, owner);
}

// The node serves twice, as the source of the entities and, by its handle, as their owner.
void solid_feature_entities_attach(persistent_object* node) {
    definition_body_entities_apply(ATTACHMENT_ATTACH, node, object_to_handle(node));
}

void feature_entities_update(std::int32_t mode, persistent_object* node) {
    // The reference step below reads through the definition without a null test, so other nodes
    // must leave here.
    if (node_is_solid_feature(node) == 0) return;
    dependents_update_by_code(mode, BODY_CODE_LINK_OWNED, node);
    std::int32_t count = 0;
    const std::int32_t references = value_block_to_kernel_list(
        object_ref(object_ref(node, NODE_DEFINITION), SOLID_REFERENCES), &count);
    link_dependents_update_list(mode, references, node);
    (void)kernel_wrapper_088(references);
    dependents_update_by_code(mode, BODY_CODE_OWNED, node);
}

// Unlike feature_entities_update, this makes no solid feature test and has no reference step.
void node_entities_kind12(std::int32_t mode, persistent_object* node) {
    dependents_update_by_code(mode, BODY_CODE_LINK_OWNED, node, node_entities_by_kind);
    dependents_update_by_code(mode, BODY_CODE_OWNED_NO_END, node, node_entities_by_kind);
}
