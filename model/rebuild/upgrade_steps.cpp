// The rebuild module's steps of the model upgrade (upgrade_steps.h): definitions supplied, the
// entity-list nodes converted with their bodies' sense corrected through the coincident face test
// (coincident_faces.cpp), and class operation 11 on every node.
#include "model/rebuild/upgrade_steps.h"

#include <algorithm>
#include <vector>

#include "access/compound.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/entity_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/nodes/upgrade_hooks.h"
#include "model/rebuild/coincident_faces.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_options.h"

namespace {

// The two arrays of an entity-list node's definition, read into memory and written back whole.
struct Conv8Lists {
    // Both pointers refer to store objects that this struct does not release. Edits to the vectors
    // reach the definition only when conv8_lists_write or conv8_array_write is called.
    persistent_object* node = nullptr;
    persistent_object* definition = nullptr;
    attr_key entities_key = ATTR_KEY_NONE;  // A
    attr_key owners_key = ATTR_KEY_NONE;    // B
    std::vector<std::int32_t> entities;
    std::vector<std::int32_t> owners;
};

std::uint32_t node_handle(const persistent_object* node) {
    return object_to_handle(const_cast<persistent_object*>(node));
}

// Both arrays are required, so a definition class that lacks one raises the error here and the
// read and write helpers can use the key unchecked. The sense attribute is optional and is looked
// up separately in conv8_body_sense_fix.
attr_key conv8_key(const persistent_object* node, const persistent_object* definition,
                   const char* name) {
    const attr_key key = attr_key_by_name(definition->class_id, name);
    if (key == ATTR_KEY_NONE)
        report_error(__FILE__, __LINE__, "the definition of entity-list node %u has no %s",
                     node_handle(node), name);
    return key;
}

std::vector<std::int32_t> conv8_array_read(const persistent_object* definition, attr_key key) {
    // A negative count is raised to 0 before the cast, because -1 cast directly would become a
    // huge unsigned size.
    std::vector<std::int32_t> values(
        static_cast<std::size_t>(std::max(attr_array_count(definition, key), 0)));
    if (!values.empty())
        attr_array_get(definition, key, 0, static_cast<std::int32_t>(values.size()), values.data());
    return values;
}

void conv8_array_write(persistent_object* definition, attr_key key,
                       const std::vector<std::int32_t>& values) {
    const auto count = static_cast<std::int32_t>(values.size());
    (void)attr_array_resize(definition, key, count);
    // The resize above also runs for an empty vector, which is how a cleared list empties the
    // stored array; only the copy is skipped.
    if (count > 0) attr_array_set(definition, key, 0, count, values.data());
}

Conv8Lists conv8_lists_read(persistent_object* node) {
    Conv8Lists lists;
    lists.node = node;
    lists.definition = object_ref(node, NODE_DEFINITION);
    if (lists.definition == nullptr)
        report_error(__FILE__, __LINE__, "entity-list node %u has no definition",
                     node_handle(node));
    lists.entities_key = conv8_key(node, lists.definition, ENTITY_LIST_MARK_ATTRIBUTE);
    lists.owners_key = conv8_key(node, lists.definition, ENTITY_LIST_NODES_ATTRIBUTE);
    lists.entities = conv8_array_read(lists.definition, lists.entities_key);
    lists.owners = conv8_array_read(lists.definition, lists.owners_key);
    return lists;
}

void conv8_lists_write(const Conv8Lists& lists) {
    conv8_array_write(lists.definition, lists.entities_key, lists.entities);
    conv8_array_write(lists.definition, lists.owners_key, lists.owners);
}

std::int32_t entity_class_of(std::int32_t entity) {
    const entity_tag tag = static_cast<entity_tag>(entity);
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&tag, &type, &subtype);
    return type;
}
std::int32_t entity_subtype_of(std::int32_t entity) {
    const entity_tag tag = static_cast<entity_tag>(entity);
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&tag, &type, &subtype);
    return subtype;
}

// Zero and entities that are not attached are passed over, so callers need not know whether the
// node was ever tied to the entity.
void conv8_untie(const persistent_object* node, std::int32_t entity) {
    if (entity == 0) return;
    const std::uint32_t handle = node_handle(node);
    if (attachment_has(handle, static_cast<std::uint32_t>(entity)) != 0)
        attachment_remove(handle, static_cast<std::uint32_t>(entity));
}

// Testing first keeps a repeated conversion from adding the same attachment again. There is no
// guard against zero as in conv8_untie; the caller passes an entity already known to be nonzero.
void conv8_tie(const persistent_object* node, std::int32_t entity) {
    const std::uint32_t handle = node_handle(node);
    if (attachment_has(handle, static_cast<std::uint32_t>(entity)) == 0)
        attachment_add(handle, static_cast<std::uint32_t>(entity));
}

// B becomes the links of every face of the compound entity's kernel body, each once, in the order
// they are first met.
void conv8_owner_links_fill(std::int32_t entity, Conv8Lists* lists) {
    const entity_tag tag = static_cast<entity_tag>(entity);
    std::int32_t body = 0;
    entity_first_data_word(&tag, &body);
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    // A compound whose data word is 0 makes no kernel call: count stays 0, the loop is skipped and
    // B ends empty.
    std::int32_t status = body == 0 ? 0 : kernel_entity_items_b(body, &count, &items);
    if (status != 0) (void)check_kernel_status(&status);
    std::vector<std::int32_t> owners;
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object** links = nullptr;
        std::int32_t link_count = 0;
        node_links_all(items[k], &links, &link_count);
        for (std::int32_t l = 0; l < link_count; ++l) {
            const auto handle = static_cast<std::int32_t>(object_to_handle(links[l]));
            // Several faces can lead to the same link. The linear search keeps the first-met
            // order, which a sorted set would lose: faces giving links {7}, {7, 9} and {} produce
            // {7, 9}.
            if (std::find(owners.begin(), owners.end(), handle) == owners.end())
                owners.push_back(handle);
        }
        // Each face's lookup hands back its own array, so it is released inside the loop, before
        // the pointer is reset for the next face.
        mem_free(links);
    }
    mem_free(items);
    lists->owners = owners;
}

// The first child record of an outline entity, as B's one element.
void conv8_owner_of_outline(std::int32_t entity, Conv8Lists* lists) {
    lists->owners = {
        static_cast<std::int32_t>(node_child_first_get(static_cast<std::uint32_t>(entity)))};
}

// A node without entities or owners takes them from its entity handle, which is cleared.
void conv8_entity_adopt(Conv8Lists* lists) {
    lists->entities.clear();
    lists->owners.clear();
    const auto entity = static_cast<std::int32_t>(object_word(lists->node, MODEL_NODE_ENTITY));
    const std::int32_t cls = entity_class_of(entity);
    if (cls == CLASS_COMPOUND.value)
        conv8_owner_links_fill(entity, lists);
    else if (cls == CLASS_CORNER_OUTLINE.value)
        conv8_owner_of_outline(entity, lists);
    else if (cls == CLASS_SCREEN_BOX.value)
        lists->entities = {entity};
    object_barrier(lists->node);
    // The handle is cleared for an entity of any class. One that matches none of the three
    // branches leaves both lists empty, so the node ends with neither entities nor owners.
    object_word_set(lists->node, MODEL_NODE_ENTITY, 0);
}

// The entities of A give way to their owners in B.
void conv8_entities_to_owners(Conv8Lists* lists) {
    // The first entity's class decides for the whole list. The list must not be empty and its
    // zeros must already be gone, or a leading 0 would be classified instead of a real entity;
    // conv8_node_convert sees to both.
    const std::int32_t first = lists->entities.front();
    const std::int32_t cls = entity_class_of(first);
    if (cls == CLASS_CORNER_OUTLINE.value) {
        // A is left filled on purpose: with B now set, conv8_node_convert finds both lists
        // non-empty, unties the entities and clears A itself.
        conv8_owner_of_outline(first, lists);
        return;
    }
    // Entities of other classes, such as a screen box, have no owners to give and stay in A.
    if (cls != CLASS_COMPOUND.value) return;
    if (entity_subtype_of(first) == COMPOUND_GROUP) {
        // A group on its own stands for its whole body, so all the links of that body become
        // owners. A group followed by other entities is only dropped: {group, a, b} becomes {a,
        // b}, and the loop below finds the owners of a and b.
        if (lists->entities.size() == 1) {
            conv8_owner_links_fill(first, lists);
            lists->entities.clear();
        } else {
            lists->entities.erase(lists->entities.begin());
        }
        // On both paths the group has already left A, so the untie loop in conv8_node_convert
        // would not meet it; its attachment has to go here.
        conv8_untie(lists->node, first);
        // The group's body gave its links as the owners: nothing is left to turn into owners.
        if (lists->entities.empty()) return;
    }
    // B runs parallel to A here: element k is the owner of entity k, and stays 0 when the entity
    // has no kernel item or the item has no owner. Repeated owners are kept, unlike in
    // conv8_owner_links_fill.
    lists->owners.assign(lists->entities.size(), 0);
    for (std::size_t k = 0; k < lists->entities.size(); ++k) {
        const entity_tag tag = static_cast<entity_tag>(lists->entities[k]);
        std::int32_t item = 0;
        entity_first_data_word(&tag, &item);
        persistent_object* owner = nullptr;
        if (item != 0) node_owner_get(item, &owner);
        lists->owners[k] =
            owner == nullptr ? 0 : static_cast<std::int32_t>(object_to_handle(owner));
    }
}

// The faces that the node's child links name for the node's identity (in the body it was made
// on), each once.
std::vector<kernel_tag> conv8_link_targets(persistent_object* node) {
    std::int32_t tag = 0;
    node_identity_tag_get(node, &tag);
    // The identity is needed even for a node without a result body, because conv8_body_sense_fix
    // asks for the targets before it looks at whether there are faces to compare.
    if (tag == 0)
        report_error(__FILE__, __LINE__, "entity-list node %u has no identity", node_handle(node));
    std::int32_t context = 0;
    std::int32_t status = kernel_entity_identity(tag, &context);
    if (status != 0) (void)check_kernel_status(&status);
    std::vector<kernel_tag> targets;
    node_list_each(&object_words(node)[MODEL_NODE_CHILDREN], [&](persistent_object* link) {
        kernel_tag* found = nullptr;
        std::int32_t count = 0;
        link_targets_get(link, context, &found, &count);
        for (std::int32_t k = 0; k < count; ++k)
            if (std::find(targets.begin(), targets.end(), found[k]) == targets.end())
                targets.push_back(found[k]);
        mem_free(found);
    });
    return targets;
}

void body_sense_reverse(kernel_tag body) {
    (void)kernel_wrapper_156(body);
}

}  // namespace

// conv8_node_convert writes the side code only after the sense fix, so a node converted for the
// first time answers true at the first test. For a node already at code 5 the kernel options
// decide.
bool conv8_sense_check_needed(const persistent_object* node) {
    if ((object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu) != CONV8_SIDE_CODE) return true;
    for (const std::int32_t option : {KERNEL_OPTION_GENERAL_SURFACES, KERNEL_OPTION_FACETED}) {
        std::int32_t state = 0;
        double value = 0.0;
        (void)kernel_option_get_checked(option, &state, &value);
        if (state != 0) return true;
    }
    return false;
}

void conv8_body_sense_fix(persistent_object* node) {
    // A result of 0 leaves the face list empty, so no face sense is read and the stored flag is
    // not consulted.
    const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    std::int32_t status = body == 0 ? 0 : kernel_entity_items_b(body, &count, &faces);
    if (status != 0) (void)check_kernel_status(&status);
    std::vector<kernel_tag> items(faces, faces + count);
    mem_free(faces);
    const std::vector<kernel_tag> targets = conv8_link_targets(node);
    std::int32_t found = 0;
    if (!targets.empty()) {
        std::int32_t reverse = 0;
        found =
            coincident_faces_find(static_cast<std::int32_t>(targets.size()), targets.data(),
                                  static_cast<std::int32_t>(items.size()), items.data(), &reverse);
        if (found != 0 && reverse != 0) body_sense_reverse(body);
    }
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // This is the fallback: found is 0 both when the links name no faces and when none of those
    // faces coincides with one of the body. A coincident pair that already agrees also settles the
    // matter, and the flag is then ignored.
    if (found == 0 && !items.empty() && conv8_sense_check_needed(node)) {
        kernel_tag surface = 0;
        std::uint8_t face_sense = 0;
        status = kernel_entity_sense(items.front(), &surface, &face_sense);
        if (status != 0) (void)check_kernel_status(&status);
        const attr_key key = attr_key_by_name(definition->class_id, ENTITY_LIST_SENSE_ATTRIBUTE);
        const std::int32_t stored = key == ATTR_KEY_NONE ? 0 : attr_int_get(definition, key);
        // A set flag goes with face sense 0 and a clear flag with a nonzero sense; a missing
        // attribute counts as clear. Flag 1 with sense 0 gives true != true, so the body stays;
        // flag 1 with sense 1 gives true != false, so it is reversed.
        if ((stored != 0) != (face_sense == 0)) body_sense_reverse(body);
    }
    object_barrier(definition);
    object_word_set(definition, CONV8_CLEARED_WORD, 0);
}

void conv8_node_convert(persistent_object* node) {
    Conv8Lists lists = conv8_lists_read(node);
    // Zeros go first because the tests below take an empty list to mean no entities: {0, 0} must
    // count as empty and reach the adoption or the sense fix.
    std::erase(lists.entities, 0);
    if (lists.entities.empty() && lists.owners.empty()) {
        if (object_word(node, MODEL_NODE_ENTITY) != 0)
            conv8_entity_adopt(&lists);
        else
            conv8_body_sense_fix(node);
    }
    if (!lists.entities.empty()) {
        if (lists.owners.empty()) conv8_entities_to_owners(&lists);
        // Owners win over entities, whether they were stored before or have just been derived. The
        // entities must be untied before the clear, which loses their handles.
        if (!lists.entities.empty() && !lists.owners.empty()) {
            for (const std::int32_t entity : lists.entities) conv8_untie(node, entity);
            lists.entities.clear();
        }
        // Only the first remaining entity is tied to the node. This is reached when no owners were
        // found, for instance for an adopted screen box.
        if (!lists.entities.empty()) conv8_tie(node, lists.entities.front());
    }
    for (const std::int32_t owner : lists.owners) {
        persistent_object* link = handle_to_object(static_cast<std::uint32_t>(owner));
        if (link == nullptr) continue;
        object_barrier(link);
        // Finding before appending keeps the node from being listed twice when B repeats an owner
        // or the conversion runs again.
        object_list_find_or_append(node, &object_words(link)[LINK_ONE_REFERRERS]);
    }
    // By now at most one of the two lists is non-empty, and both are written so that a list
    // emptied above is emptied in the store too.
    conv8_lists_write(lists);
    object_barrier(node);
    // Only the low 16 bits hold the side code; the upper half is kept, so 0x00020001 becomes
    // 0x00020005. It comes after the sense fix, which reads the old code.
    object_word_set(node, MODEL_NODE_SIDE_MODE,
                    (object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFF0000u) | CONV8_SIDE_CODE);
}

void conv8_entity_list_tidy(persistent_object* node) {
    Conv8Lists lists = conv8_lists_read(node);
    std::erase(lists.entities, 0);
    // The size is tested after the zeros are gone, so {0, outline, 0} counts as a lone outline and
    // ends empty, while {box, 0, outline} becomes {box, outline} and keeps both.
    if (lists.entities.size() == 1 &&
        entity_class_of(lists.entities.front()) == CLASS_CORNER_OUTLINE.value) {
        conv8_untie(node, lists.entities.front());
        lists.entities.clear();
    }
    // Only A is written back; the owners were read but stay as stored.
    conv8_array_write(lists.definition, lists.entities_key, lists.entities);
}

void upgrade_conv8_nodes(persistent_object* model) {
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
        if (node_type_is(node, type_name_conv8)) conv8_node_convert(node);
}

void definition_record_supply(persistent_object* node) {
    if (object_word(node, NODE_DEFINITION) != 0) return;
    const char* class_name = nullptr;
    const bool refused_side =
        (object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu) == DEFINITION_SIDE_REFUSED;
    if (node_type_is(node, type_name_def_a))
        class_name = DEFINITION_CLASS_A;
    else if (node_type_is(node, type_name_def_b))
        class_name = MODULE_CLASS_08;
    else if (node_type_is(node, type_name_def_c) && !refused_side)
        class_name = MODULE_CLASS_15;
    // Nothing has been created or written yet, so a refused node keeps its definition word at 0.
    if (class_name == nullptr) {
        const char* type = node_type_name_get(node);
        report_error(__FILE__, __LINE__, "node %u of type %s has no definition", node_handle(node),
                     type == nullptr ? "(none)" : type);
    }
    // An existing class of that name is preferred; defining one is the fallback, and later nodes
    // of the same type then find it by name.
    class_id cls = class_by_name(class_name);
    if (cls == CLASS_NONE)
        cls = class_define(class_name, definition_root_class(), DEFINITION_SUPPLIED_WORDS);
    persistent_object* definition = object_create_current(cls);
    object_barrier(node);
    object_word_set(node, NODE_DEFINITION, object_id(definition));
}

void upgrade_definitions_supply() {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
        definition_record_supply(node);
}

void upgrade_nodes_by_class(std::int32_t version) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
        if (const std::int32_t status = class_op_call_11(node, version); status != 0)
            report_warning(__FILE__, __LINE__,
                           "node %u did not convert itself from version %d (%d)", node_handle(node),
                           version, status);
}
