// The bodies of a node's instances: one kernel copy of the reference body per instance, placed by
// the instance's transform, with the identity of the first copy found again on the others.
#include <cassert>
#include <vector>

#include "archive/archive.h"
#include "curves/curves.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/node_inputs.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/node_order_inner.h"
#include "model/rebuild/rebuild.h"
#include "objdb/group_items.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/identities_of.h"
#include "services/shared/frame_items.h"

namespace {

using node_order_inner::MATRIX_DOUBLES;

// The value that an instance identity carries.
constexpr std::int32_t INSTANCE_IDENTITY_VALUE = 1;
// The list of a work record goes with the record.
void frame_record_discard(frame_record& record) {
    object_list_delete_all(&record.changed_list);
}

// Only the low byte of the flags word counts: 0x001 suppresses the instance, 0x100 does not.
bool instance_suppressed(const persistent_object* instance) {
    return (object_word(instance, MODEL_NODE_FLAGS) & 0xFFu) != 0;
}
std::int16_t instance_side_code_of(const persistent_object* node) {
    return static_cast<std::int16_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
}
// The side code shares its word with other data, so the upper 16 bits are put back unchanged.
// Setting -1 in 0x00050001 gives 0x0005FFFF; the cast to unsigned 16 bits keeps the sign from
// spreading into the upper half.
void instance_side_code_set(persistent_object* node, std::int16_t side) {
    const std::uint32_t word = object_word(node, MODEL_NODE_SIDE_MODE);
    object_word_set(node, MODEL_NODE_SIDE_MODE,
                    (word & 0xFFFF0000u) | static_cast<std::uint16_t>(side));
}

// Takes a snapshot of the instance list in list order. The position in this vector is the index
// used in the output arrays, suppressed instances included; a node without a list gives an empty
// vector.
std::vector<persistent_object*> instances_of(const persistent_object* node) {
    std::vector<persistent_object*> out;
    persistent_object* head = object_ref(node, MODEL_NODE_INSTANCES);
    if (head == nullptr) return out;
    const auto count = static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) out.push_back(object_list_at(head, k));
    return out;
}

kernel_tag copy_of(kernel_tag body) {
    std::int32_t copy = 0;
    (void)kernel_entity_copy_checked(body, &copy);
    return copy;
}

// Moves the copy by the instance's transform (stored order, model lengths).
void copy_place(kernel_tag copy, double* matrix) {
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Elements 3, 7 and 11 are the translation, the only part that depends on the length unit.
    // With a factor of 2 a shift of 20 becomes 40. The caller's matrix is scaled in place, so it
    // must not be used as model lengths, or passed here again, afterwards.
    matrix[3] *= to_kernel;
    matrix[7] *= to_kernel;
    matrix[11] *= to_kernel;
    std::int32_t transform = 0;
    (void)kernel_transform_create_checked(matrix, &transform);
    if (copy != 0) (void)kernel_entity_transform_checked(copy, transform);
    const kernel_tag made = transform;
    // The transform is a kernel entity made for this one move, so it is deleted even when there
    // was no copy to move.
    std::int32_t status = kernel_entities_delete(1, &made);
    if (status != 0) (void)check_kernel_status(&status);
}

// The identity that a copy of the first instance's copy took over: the first identity on it.
kernel_tag identity_on_copy(kernel_tag copy) {
    std::int32_t count = 0;
    kernel_tag* identities = nullptr;
    std::int32_t status = kernel_entity_identities(copy, &count, &identities);
    if (status != 0) (void)check_kernel_status(&status);
    // The tag is read out before the array is freed; 0 tells the caller that the copy carries no
    // identity.
    const kernel_tag found = count > 0 ? identities[0] : 0;
    if (identities != nullptr) mem_free(identities);
    return found;
}

}  // namespace

// The copy of a listed reference keeps no node attributes unless the node drives a pattern.
kernel_tag instance_base_copy(persistent_object* node, persistent_object* reference) {
    // The copy is taken from the reference's result body, so the changes below leave that body as
    // it was. A reference of any other type than the listed one returns its copy with the
    // attributes it came with.
    const kernel_tag base =
        copy_of(static_cast<kernel_tag>(object_word(reference, MODEL_NODE_RESULT)));
    if (!node_type_is(reference, type_name_t5)) return base;
    // The items of a pattern's copy are prepared for its instances, unless it drives them.
    if (!node_type_is(node, type_name_t15) && object_word(node, MODEL_NODE_INSTANCES) != 0)
        group_items_prepare(node, base, group_has_single_member(reference));
    // A driving pattern keeps the copy's link records, each with its value reset; any other node
    // starts the copy without node attributes.
    if (node_type_is(node, type_name_t15))
        entity_link_values_reset(base);
    else
        node_attr_clear(base);
    return base;
}

// The identity tag is read back from the instance's word after the create call, so that call has
// to come first. With no items the identity is made and nothing more is done.
void instance_identity_assign(persistent_object* instance, kernel_tag copy, const kernel_tag* items,
                              std::int32_t item_count) {
    node_identity_tag_create(instance, copy, INSTANCE_IDENTITY_VALUE);
    const auto identity = static_cast<kernel_tag>(object_word(instance, MODEL_NODE_IDENTITY_TAG));
    if (item_count > 0) {
        std::int32_t status = kernel_items_fetch(identity, item_count, items);
        if (status != 0) (void)check_kernel_status(&status);
    }
}

// The relation record of the model's current object, when the object keeps one as its own
// placement record (a numbered item keeps none); null otherwise.
static persistent_object* current_object_record() {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return nullptr;
    persistent_object* current = nullptr;
    model_current_get(model, &current);
    // The word count is compared first because an object of a shorter class has no word at this
    // index to read.
    if (current == nullptr || class_word_count(current->class_id) <= NODE_PLACEMENT_RECORD)
        return nullptr;
    persistent_object* record = object_ref(current, NODE_PLACEMENT_RECORD);
    // The word may hold an object of another class, which must not be read as a relation record.
    if (record == nullptr || class_is_a(record->class_id, relation_record_class()) == 0)
        return nullptr;
    return record;
}

// An instance of an instance node is moved on by the transform of the node at the end of the
// first link of the instance node's definition (its link list is the object list in the word that
// names what it repeats), taken relative to the current object's placement when that has one.
void instance_transform_adjust(persistent_object* instance, double* matrix) {
    // The matrix is changed in place and stays as it was whenever a step of the chain is missing:
    // the reference type, the definition, the list or the end node.
    persistent_object* reference = nullptr;
    node_resolve_reference(instance, &reference);
    if (!node_type_is(reference, type_name_t8)) return;
    const persistent_object* definition = object_ref(reference, NODE_DEFINITION);
    persistent_object* head =
        definition == nullptr ? nullptr : object_ref(definition, T8_DEFINITION_REFERENCE);
    // The same word can hold a single object instead of a list, so the class of the head is
    // checked before it is indexed.
    if (head == nullptr || head->class_id != object_list_head_class()) return;
    persistent_object* link = object_list_at(head, 0);
    object_assert_class(link, link_one_ended_class());
    persistent_object* end = link == nullptr ? nullptr : object_ref(link, LINK_END_NODE);
    if (end == nullptr) return;
    double end_transform[MATRIX_DOUBLES];
    node_transform_get(end, end_transform);
    // The end node's transform becomes inverse(frame) * end, which expresses it in the frame of
    // the current object. Without a record it is used as it stands.
    if (persistent_object* record = current_object_record()) {
        double frame[MATRIX_DOUBLES];
        placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), frame);
        double inverse[MATRIX_DOUBLES];
        matrix4_inverse_from_frame(inverse, frame);
        double relative[MATRIX_DOUBLES];
        (void)mat4_product(inverse, end_transform, relative);
        // The product is formed in a separate array and then copied, so no input is overwritten
        // while it is still being read.
        for (std::int32_t k = 0; k < MATRIX_DOUBLES; ++k) end_transform[k] = relative[k];
    }
    double adjusted[MATRIX_DOUBLES];
    (void)mat4_product(matrix, end_transform, adjusted);
    // The result is matrix * end transform. A translation of (1, 2, 3) with an end node lifted by
    // 5 along z gives (1, 2, 8).
    for (std::int32_t k = 0; k < MATRIX_DOUBLES; ++k) matrix[k] = adjusted[k];
}

// Moves the entity's first link record to another node and carries its second value over. The
// record has to be read before the drop, since the value is gone afterwards. An entity without a
// link, shown by a zero first value, gets none.
void entity_link_owner_set(kernel_tag entity, persistent_object* node) {
    std::int32_t first[3] = {};
    node_link_first_get(entity, first);
    if (first[0] == 0) return;
    node_link_attribute_drop(entity);
    node_link_attribute_set(entity, node, first[1], 0);
}

// Finds the link attribute whose first field equals the key and overwrites both its fields. That
// replaces the handle it was found by as well, so a later search needs values[0] as the key.
void link_attribute_rewrite(kernel_tag entity, const std::int32_t* key,
                            const std::int32_t values[2]) {
    const kernel_tag definition = node_attribute_definition(NODE_ATTRIBUTE_LINK);
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    std::int32_t status = kernel_entity_attribs_by_def_a(entity, definition, &count, &attributes);
    if (status != 0) (void)check_kernel_status(&status);
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t node_handle = 0;
        status = kernel_attrib_int_get(attributes[k], 0, 0, &node_handle);
        if (status != 0) (void)check_kernel_status(&status);
        if (node_handle != *key) continue;
        link_attribute_fields_set(attributes[k], definition, values, 2);
        // Only the first match is rewritten; without a match the entity stays unchanged.
        break;
    }
    if (attributes != nullptr) mem_free(attributes);
}

void link_attribute_fields_set(kernel_tag attribute, kernel_tag definition,
                               const std::int32_t* values, std::int32_t count) {
    assert(count >= 0 && "a field count is never negative");
    // The values are copied because the next call takes a writable array, and the caller's values
    // are const. What the kernel receives is the array as that call leaves it.
    std::vector<std::int32_t> written(values, values + count);
    node_attr_values_written(definition, written.data(), count);
    for (std::int32_t k = 0; k < count; ++k) {
        // Fields are written one at a time, value k to field k, so a count below the definition's
        // field count leaves the later fields alone.
        std::int32_t status =
            kernel_attrib_int_set(attribute, k, 1, &written[static_cast<std::size_t>(k)]);
        if (status != 0) (void)check_kernel_status(&status);
    }
}

// Applies the owner change to the items of the entity, not to the entity itself. Items without a
// link record are passed over by the called function.
void entity_items_link_owner_set(kernel_tag entity, persistent_object* node) {
    std::int32_t count = 0;
    kernel_tag* related = nullptr;
    std::int32_t error = kernel_entity_items_b(entity, &count, &related);
    if (error != 0) (void)check_kernel_status(&error);
    for (std::int32_t k = 0; k < count; ++k) entity_link_owner_set(related[k], node);
    if (related != nullptr) mem_free(related);
}

// Deletes all attributes of this definition on the entity, not just the first. The status is that
// of the lookup, or of the delete when one was made; finding no attribute counts as success.
// Reporting it is left to the caller.
void node_attribute_drop(kernel_tag entity, kernel_tag definition, std::int32_t* status) {
    *status = 0;
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    *status = kernel_entity_attribs_by_def_a(entity, definition, &count, &attributes);
    if (*status == 0 && count > 0) *status = kernel_entities_delete(count, attributes);
    if (attributes != nullptr) mem_free(attributes);
}

// Resolves the node's reference and leaves the work to the form that takes it. The three arrays
// handed out belong to the caller, who frees them with mem_free.
void instance_bodies_build(persistent_object* node, std::int32_t unused, kernel_tag** copies_out,
                           std::int32_t* item_count_out, kernel_tag** items_out,
                           std::int32_t* items_per_copy_out, persistent_object*** instances_out,
                           std::int32_t* instance_count_out, std::int32_t* status) {
    object_assert_class(node, model_node_class());
    persistent_object* reference = nullptr;
    node_resolve_reference(node, &reference);
    instance_bodies_build_from(node, reference, unused, copies_out, item_count_out, items_out,
                               items_per_copy_out, instances_out, instance_count_out, status);
}

// Works in two passes. The first makes all copies and gives them owners and identities; the second
// evaluates and places them. They cannot be merged: the first unsuppressed instance uses the base
// itself, and later copies are taken from that base, so placing it early would carry its transform
// into the others.
void instance_bodies_build_from(persistent_object* node, persistent_object* reference, std::int32_t,
                                kernel_tag** copies_out, std::int32_t* item_count_out,
                                kernel_tag** items_out, std::int32_t* items_per_copy_out,
                                persistent_object*** instances_out,
                                std::int32_t* instance_count_out, std::int32_t* status) {
    *status = 0;
    object_assert_class(node, model_node_class());
    const std::vector<persistent_object*> instances = instances_of(node);
    const auto n = static_cast<std::int32_t>(instances.size());
    const kernel_tag base = instance_base_copy(node, reference);
    const bool listed = node_type_is(reference, type_name_t5);
    const bool driving = node_type_is(node, type_name_t15);

    std::int32_t r = 0;
    kernel_tag* base_faces = nullptr;
    if (n != 0) {
        // Only the count is needed here, to size the item table, so the array is freed straight
        // away. Without instances the count stays 0.
        std::int32_t error = kernel_entity_items_b(base, &r, &base_faces);
        if (error != 0) (void)check_kernel_status(&error);
        if (base_faces != nullptr) mem_free(base_faces);
    }
    // At least one element is requested, so a node without instances still gets arrays that can be
    // freed like any others.
    const auto bytes = [](std::int32_t count, std::size_t size) {
        return static_cast<std::int32_t>(static_cast<std::size_t>(count > 0 ? count : 1) * size);
    };
    // The outputs are set before any copy is made, so a caller that gets an error status from the
    // second pass still holds the arrays and must free them.
    auto* copies = static_cast<kernel_tag*>(mem_alloc(bytes(n, sizeof(kernel_tag))));
    auto* items = static_cast<kernel_tag*>(mem_alloc(bytes(n * r, sizeof(kernel_tag))));
    auto* held = static_cast<persistent_object**>(mem_alloc(bytes(n, sizeof(persistent_object*))));
    *copies_out = copies;
    *items_out = items;
    *instances_out = held;
    *instance_count_out = n;
    *items_per_copy_out = r;
    *item_count_out = r * n;

    // True until an unsuppressed instance has taken the base as its copy.
    bool first_placed = true;
    for (std::int32_t k = 0; k < n; ++k) {
        persistent_object* instance = instances[static_cast<std::size_t>(k)];
        held[k] = instance;
        // The item table is flat: item j of instance k is at k * r + j. For four instances of a
        // block with 6 faces it has 24 entries, and those of instance 1 start at 6.
        kernel_tag* slots = items + static_cast<std::ptrdiff_t>(k) * r;
        // A suppressed instance keeps its place in the arrays, filled with zeros, so that the
        // indexes still match the instance list.
        if (instance_suppressed(instance)) {
            copies[k] = 0;
            for (std::int32_t j = 0; j < r; ++j) slots[j] = 0;
            continue;
        }
        const kernel_tag copy = first_placed ? base : copy_of(base);
        copies[k] = copy;
        std::int32_t found = 0;
        kernel_tag* faces = nullptr;
        std::int32_t error = kernel_entity_items_b(copy, &found, &faces);
        if (error != 0) (void)check_kernel_status(&error);
        // The row length was fixed from the base. A copy with fewer items is padded with zeros,
        // and items beyond r are not recorded.
        for (std::int32_t j = 0; j < r; ++j) slots[j] = j < found ? faces[j] : 0;
        if (faces != nullptr) mem_free(faces);
        // A driving pattern on a listed reference is left out, because its base copy kept the link
        // records with reset values and these are not to be handed to the instances.
        if (!(listed && driving))
            for (std::int32_t j = 0; j < r; ++j)
                if (slots[j] != 0) entity_link_owner_set(slots[j], instance);
        // The identity is put on the base before the next copy is taken from it, which is how the
        // later copies come to carry one of their own.
        if (first_placed) {
            instance_identity_assign(instance, copy, slots, r);
            first_placed = false;
        } else {
            // The identity found here came with the copy, so its node attribute still refers to
            // the first instance. It is dropped and set again with this instance's handle;
            // otherwise several identities would lead back to the same instance.
            const kernel_tag identity = identity_on_copy(copy);
            object_word_set(instance, MODEL_NODE_IDENTITY_TAG,
                            static_cast<std::uint32_t>(identity));
            if (identity != 0) {
                const std::int32_t back = node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE);
                std::int32_t drop_status = 0;
                node_attribute_drop(identity, back, &drop_status);
                if (drop_status != 0) (void)check_kernel_status(&drop_status);
                const auto handle = static_cast<std::int32_t>(object_to_handle(instance));
                std::int32_t set_status = 0;
                attr_set_checked(identity, back, &handle, 1, &set_status);
                if (set_status != 0) (void)check_kernel_status(&set_status);
            }
        }
    }
    // No instance took the base, either because there are none or because all are suppressed.
    // Nobody else holds it, so it is deleted here.
    if (first_placed) {
        std::int32_t error = kernel_entities_delete(1, &base);
        if (error != 0) (void)check_kernel_status(&error);
    }

    for (std::int32_t k = 0; k < n; ++k) {
        persistent_object* instance = held[k];
        if (copies[k] == 0) continue;
        // Only instances with relations are evaluated. The evaluator finds its body in the result
        // word, so the copy and the node's side code are lent to the instance for the call.
        if (object_word(instance, MODEL_NODE_RELATIONS) != 0) {
            object_word_set(instance, MODEL_NODE_RESULT, static_cast<std::uint32_t>(copies[k]));
            instance_side_code_set(instance, instance_side_code_of(node));
            // The instance's work record, filled under its placement by its second evaluator.
            frame_record work_record;
            definition_evaluator2_get(instance)(instance, 1, 0, &work_record, status);
            // An error ends the build here: this copy and the ones after it have not been placed.
            // The work record's list is freed first.
            if (*status != 0) {
                frame_record_discard(work_record);
                return;
            }
            // The loan ends here. The copy is handed to the caller through the array, so the
            // instance must not keep it as its own result.
            object_word_set(instance, MODEL_NODE_RESULT, 0);
            instance_side_code_set(instance, 0);
            // This releases the kernel entities but leaves the list of changed nodes, which the
            // next step still reads. The list is then freed before the status is tested, so both
            // outcomes free it.
            frame_record_release(&work_record, instance);
            // The nodes the evaluation changed take their dependents along.
            collect_dependents_into_set(&work_record.changed_list, status);
            frame_record_discard(work_record);
            if (*status != 0) return;
        }
        // The order matters: the referenced entities are moved by the instance's own transform,
        // before the adjustment is added, and the copy is placed last because that step scales the
        // matrix to kernel lengths.
        double matrix[MATRIX_DOUBLES];
        node_transform_get(instance, matrix);
        node_reference_entities_transform(instance, matrix, 1);
        instance_transform_adjust(instance, matrix);
        copy_place(copies[k], matrix);
    }
}

void instance_bodies_place(persistent_object* node, kernel_tag** copies_out,
                           std::int32_t* count_out) {
    object_assert_class(node, model_node_class());
    persistent_object* reference = nullptr;
    node_resolve_reference(node, &reference);
    instance_bodies_place_from(node, reference, copies_out, count_out);
}

// The reduced form gives out neither items nor identities and runs no evaluator. It also leaves
// out the adjustment for instances of instance nodes, so there its placement can differ from the
// full build.
void instance_bodies_place_from(persistent_object* node, persistent_object* reference,
                                kernel_tag** copies_out, std::int32_t* count_out) {
    object_assert_class(node, model_node_class());
    const std::vector<persistent_object*> instances = instances_of(node);
    const auto n = static_cast<std::int32_t>(instances.size());
    const kernel_tag base =
        copy_of(static_cast<kernel_tag>(object_word(reference, MODEL_NODE_RESULT)));
    // Node attributes are removed from the base before the loop, so the copies taken from it start
    // without them.
    node_attr_clear(base);
    node_table_attributes_release(base);
    auto* copies = static_cast<kernel_tag*>(mem_alloc(
        static_cast<std::int32_t>(static_cast<std::size_t>(n > 0 ? n : 1) * sizeof(kernel_tag))));
    for (std::int32_t k = 0; k < n; ++k) {
        persistent_object* instance = instances[static_cast<std::size_t>(k)];
        if (instance_suppressed(instance)) {
            copies[k] = 0;
            continue;
        }
        // Here even the first instance gets a fresh copy, so the base stays unplaced and each copy
        // can be moved as soon as it is made.
        copies[k] = copy_of(base);
        double matrix[MATRIX_DOUBLES];
        node_transform_get(instance, matrix);
        copy_place(copies[k], matrix);
    }
    // No instance uses the base itself, so it is deleted in every case, unlike in the full build.
    std::int32_t error = kernel_entities_delete(1, &base);
    if (error != 0) (void)check_kernel_status(&error);
    *copies_out = copies;
    *count_out = n;
}

// Releases the items the record names, for the given object and with the frame read from the
// record. The count is set to 0 at the end so that a second release does not meet the same items
// again. The list of changed nodes is not touched.
void frame_record_release(frame_record* record, persistent_object* object) {
    kernel_tag* items = nullptr;
    std::int32_t count = 0;
    frame_record_release_list(record, &items, &count);
    double frame[16];
    frame_record_read(record, frame);
    for (std::int32_t k = 0; k < count; ++k) frame_item_release(items[k], object, frame);
    if (items != nullptr) mem_free(items);
    record->item_count = 0;
}
