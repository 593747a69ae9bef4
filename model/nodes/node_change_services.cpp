/*
 * Answers calls about nodes and changed entities: four do nothing or answer 0, and the release
 * test alone reads the object store.
 */
#include "model/nodes/node_change_services.h"

#include "entitydb/handles.h"
#include "model/nodes/nodes.h"
#include "services/objstore/objstore.h"
#include "services/objstore/objstore_class.h"

void model_node_cleanup(std::uint32_t) {}

std::int32_t model_node_refresh(std::uint32_t) {
    return 0;
}

void model_node_class134_update(std::uint32_t) {}

void model_node_owner_link(std::uint32_t, std::uint32_t) {}

std::uint8_t model_node_release_test(std::uint32_t node, std::uint32_t address) {
    const persistent_object* object = node != 0 ? handle_to_object(node) : nullptr;
    // These checks come first so that the entity word is read only from a valid object of the
    // model node class.
    if (object == nullptr || object_is_valid(object) == 0 ||
        class_is_a(object->class_id, model_node_class()) == 0)
        return 1;
    return object_word(object, MODEL_NODE_ENTITY) == address ? 0 : 1;
}
