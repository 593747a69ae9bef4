// What the occurrence model asks of the object-database services about the model objects behind
// its connections, patterns and variants: the model objects a resolved node reaches, the model
// objects an object references, the counterparts of a group's members in a variant, and the
// first inputs of an entity's defining node for the kernel interface.
#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/class_ops.h"
#include "objdb/kernel_words.h"
#include "objdb/model_checks.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "occurrence/variants.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

void append_once(std::vector<std::uint32_t>* list, std::uint32_t value) {
    if (value != 0 && std::find(list->begin(), list->end(), value) == list->end())
        list->push_back(value);
}

// The kernel body a compound entity stands for, 0 when the handle names no such entity.
kernel_tag compound_body_of(std::uint32_t handle) {
    if (handle == 0 || handle_is_live(handle) == 0) return 0;
    const entity_tag tag = handle;
    std::int32_t cls = 0, subtype = 0, word = 0;
    (void)entity_class_subtype_get(&tag, &cls, &subtype);
    if (cls != CLASS_COMPOUND.value) return 0;
    entity_first_data_word(&tag, &word);
    std::int32_t valid = 0, kind = 0;
    if (word == 0 || kernel_entity_is_valid(word, &valid) != 0 || valid == 0) return 0;
    if (kernel_entity_class(word, &kind) != 0 || kind != KERNEL_BODY) return 0;
    return word;
}

// The model node a handle names, null for any other object.
persistent_object* model_node_of(std::uint32_t handle) {
    if (handle == 0 || is_valid_handle(handle) == 0) return nullptr;
    persistent_object* object = handle_to_object(handle);
    return object != nullptr && object->class_id == model_node_class() ? object : nullptr;
}

// The members of a class-70 group, in their order; none for any other entity.
std::vector<std::uint32_t> compound_members(std::uint32_t group) {
    std::vector<std::uint32_t> members;
    if (group == 0 || handle_is_live(group) == 0) return members;
    std::int32_t count = 0;
    entity_tag* listed = nullptr;
    class70_group_members_get(group, 0, &count, &listed);
    if (count > 0) members.assign(listed, listed + count);
    mem_free(listed);
    return members;
}

}  // namespace

// A node of a kernel body reaches the model objects of the body's faces (the nodes that made
// them, or the numbered items that stand for them); any other node reaches its own model object.
std::vector<std::uint32_t> model_objects_of_node(std::uint32_t node) {
    std::vector<std::uint32_t> found;
    const kernel_tag body = compound_body_of(node);
    if (body == 0) {
        append_once(&found, entity_model_object(node));
        return found;
    }
    for (const std::int32_t face : kernel_words_items(body, KERNEL_FACE))
        append_once(&found, entity_model_object(entity_of_kernel_tag_or_0(face)));
    return found;
}

// The model nodes that class operation 3 collects as the references of a model node, as
// handles, each once; none for an object that is not a model node.
std::vector<std::uint32_t> model_object_references(std::uint32_t object) {
    std::vector<std::uint32_t> found;
    persistent_object* node = model_node_of(object);
    if (node == nullptr) return found;
    for (persistent_object* reference : model_check_references(node))
        found.push_back(object_to_handle(reference));
    return found;
}

bool model_object_refers_to(std::uint32_t object, std::uint32_t other) {
    if (other == 0) return false;
    const std::vector<std::uint32_t> references = model_object_references(object);
    return std::find(references.begin(), references.end(), other) != references.end();
}

// A pattern's members keep no grid position of their own: every node that references the driver
// reaches it through the driver's own link, which stands for the first cell.
void model_object_grid_index(std::uint32_t, std::uint32_t, std::int32_t* index_out) {
    index_out[0] = 0;
    index_out[1] = 0;
}

// Handles have one form in this system: a restored definition's connection items hold handles
// that are current already, so there is nothing to convert.
void connection_handles_convert(std::uint32_t) {}

// A variant of a class-70 group repeats its base's members in their order: the counterpart of
// a member is the variant's member at the same place, and the group's own counterpart is the
// variant. An entity the variant has no place for stays itself.
std::uint32_t group_counterpart(std::uint32_t entity, std::uint32_t variant) {
    if (variant == 0 || entity == 0) return entity;
    const std::uint32_t carrier = entity_base(variant);
    if (entity == carrier) return variant;
    const std::vector<std::uint32_t> base_members = compound_members(carrier);
    const std::vector<std::uint32_t> variant_members = compound_members(variant);
    const auto at = std::find(base_members.begin(), base_members.end(), entity);
    if (at == base_members.end()) return entity;
    const auto place = static_cast<std::size_t>(at - base_members.begin());
    return place < variant_members.size() ? variant_members[place] : entity;
}

// The counterparts are read from the members' order when they are asked for: a new variant
// leaves the services nothing to record.
void variant_created_notify(std::uint32_t) {}

// The pairs (variant member, base member) of a class-70 group variant, in member order; none for
// an entity that is not such a variant.
std::vector<std::uint32_t> variant_related_pairs(std::uint32_t entity) {
    std::vector<std::uint32_t> pairs;
    const std::uint32_t base = entity_base(entity);
    if (base == 0 || base == entity) return pairs;
    const std::vector<std::uint32_t> variant_members = compound_members(entity);
    const std::vector<std::uint32_t> base_members = compound_members(base);
    for (std::size_t k = 0; k < variant_members.size() && k < base_members.size(); ++k) {
        pairs.push_back(variant_members[k]);
        pairs.push_back(base_members[k]);
    }
    return pairs;
}

// The first two inputs of the entity's defining node that are model nodes, as handles, in the
// order of the node's definition.
void node_input_pair_get(std::uint32_t object, node_input_record* record_out) {
    *record_out = {};
    if (object == 0 || handle_is_live(object) == 0) return;
    const persistent_object* node = node_from_entity(object);
    if (node == nullptr) return;
    std::uint32_t* inputs = nullptr;
    const std::int32_t count = definition_flatten(node, &inputs);
    std::int32_t taken = 0;
    for (std::int32_t k = 0; k < count && taken < 2; ++k) {
        persistent_object* input = object_at(inputs[k]);
        if (input == nullptr || input->class_id != model_node_class()) continue;
        record_out->inputs[taken++] = object_to_handle(input);
    }
    mem_free(inputs);
}
