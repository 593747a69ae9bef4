// The feature services of the entity, list and value creation handlers (entity_services.h).
// Bodies are made by the kernel: copies of the bodies that frames and entity lists name, and the
// blocks, cylinders and cones of the four service definitions.
#include "services/features/entity_services.h"
#include "services/features/match_records.h"
#include "services/kernel/revolved_bodies.h"

#include <cmath>
#include <numbers>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/node_results.h"

namespace {

// A kernel copy of a live body; 0 when the tag names none.
kernel_tag entity_service_copy(kernel_tag body) {
    std::int32_t live = 0;
    // Zero is sorted out before the kernel is asked, and a failed validity call counts the same as
    // a dead body.
    if (body == 0 || kernel_entity_is_valid(body, &live) != 0 || live == 0) return 0;
    std::int32_t copy = 0, error = 0;
    kernel_entity_copy(&body, &copy, &error);
    if (error != 0) return 0;
    // The copy leaves the links of the node that made the body behind: the new node links its own.
    node_table_attributes_release(copy);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    // The release above works on the body's tag alone; links held by the faces are dropped face by
    // face.
    if (kernel_entity_items_b(copy, &count, &faces) == 0) {
        for (std::int32_t k = 0; k < count; ++k) node_link_attribute_drop(faces[k]);
        mem_free(faces);
    }
    return copy;
}

// The kernel body a listed entity names: the body of a compound entity (its own kernel entity
// when that is a body, else the body it lies on); 0 for any other entity.
kernel_tag listed_entity_body(std::uint32_t handle) {
    // The handle must pass all three tests before it is turned into an object.
    if (handle == 0 || handle_valid(handle) == 0 || handle_is_live(handle) == 0) return 0;
    const persistent_object* record = handle_to_object(handle);
    // The class is tested first, because the entity type is read only from an entity record.
    if (record == nullptr || class_is_a(record->class_id, entity_record_class()) == 0 ||
        entity_record_type(record) != CLASS_COMPOUND.value)
        return 0;
    const entity_tag tag = handle;
    std::int32_t kernel = 0;
    entity_first_data_word(&tag, &kernel);
    kernel_tag body = 0;
    // A successful call that gives 0 means there is no owning body, so the kernel entity itself is
    // taken as the body. A face 57 on body 12 gives 12, and body 12 gives itself.
    if (kernel_entity_ref_b(kernel, &body) != 0) return 0;
    return body != 0 ? body : kernel;
}

// Copies the handles out of the value block in the source's word 0. Zero and dead handles are not
// filtered here, so each caller tests them itself.
std::vector<std::uint32_t> listed_handles(const persistent_object* source) {
    const persistent_object* block = object_ref(source, 0);
    const std::int32_t count = value_block_count(block);
    std::vector<std::uint32_t> handles;
    for (std::int32_t k = 0; k < count; ++k) handles.push_back(value_block_elements(block)[k]);
    return handles;
}

// The cell receives the object id of a new value of 0.0, while made gives the object itself to a
// caller that must register it further. With a null node the value is created without an owner
// being set.
void value_cell_store(std::uint32_t* cell, persistent_object* node, persistent_object** made) {
    persistent_object* value = object_create(param_value_class());
    object_double_set(value, NUMBERED_VALUE, 0.0);
    if (node != nullptr) object_owner_set(value, node);
    *cell = object_id(value);
    *made = value;
}

// The point, the axis and the count values of a service source; status as the readers give it.
struct ServiceInputs {
    // Everything starts at zero, so a value that a service does not ask for stays 0.
    double point[3] = {};
    double axis[3] = {};
    double values[3] = {};
};
// Reads the point, then the axis, then the first count values, and stops at the first failure with
// that reader's status. The count must not exceed 3, the size of the values array.
std::int32_t service_inputs_read(persistent_object* source, std::int32_t count,
                                 ServiceInputs* inputs) {
    std::int32_t status = 0;
    point_value_read(static_cast<kernel_tag>(object_word(source, SERVICE_SOURCE_POINT)),
                     inputs->point, &status);
    if (status != 0) return status;
    param_vector_get(object_words(source) + SERVICE_SOURCE_AXIS, inputs->axis, &status);
    // The status test also covers the axis read above: after a failure there, no value is read.
    for (std::int32_t k = 0; k < count && status == 0; ++k)
        parameter_value_get(object_ref(source, SERVICE_SOURCE_FIRST_VALUE + k), &inputs->values[k],
                            &status);
    return status;
}

}  // namespace

// A source without a frame answers 0, the same as a frame whose mode word is 0.
std::int32_t offset_frame_mode(const persistent_object* source) {
    const persistent_object* frame = object_ref(source, OFFSET_FRAME_SOURCE_FRAME);
    return frame == nullptr ? 0 : static_cast<std::int32_t>(object_word(frame, OFFSET_FRAME_MODE));
}

// The caller gets a copy, so the frame keeps its own body. A missing frame, a dead body and a
// failed copy all end alike, with body 0 and FEATURE_NO_BODY.
void offset_frame_body_get(persistent_object* source, kernel_tag* body, std::int32_t* status) {
    *status = 0;
    const persistent_object* frame = object_ref(source, OFFSET_FRAME_SOURCE_FRAME);
    const kernel_tag held =
        frame == nullptr ? 0 : static_cast<kernel_tag>(object_word(frame, OFFSET_FRAME_BODY));
    *body = entity_service_copy(held);
    if (*body == 0) *status = FEATURE_NO_BODY;
}

void offset_frame_mode3_apply(kernel_tag body, std::int32_t* status) {
    *status = 0;
    if (body == 0) return;
    std::int32_t live = 0;
    *status = kernel_entity_is_valid(body, &live);
}

void offset_frame_attach(std::uint32_t attach_word, persistent_object* node) {
    persistent_object* link = object_at(attach_word);
    // The class is checked before the word is used as a dependents list, since only a link object
    // is known to have it there.
    if (link == nullptr || node == nullptr || class_is_a(link->class_id, link_object_class()) == 0)
        return;
    object_barrier(link);
    // A node attached twice is listed once.
    object_list_find_or_append(node, &object_words(link)[LINK_TWO_DEPENDENTS]);
}

void entity_list_body_get(persistent_object*, persistent_object* source, kernel_tag* body,
                          std::int32_t* status) {
    *status = 0;
    // The first entity whose body can be copied decides the result, and the rest are not looked
    // at. When none can, the status stays 0 and *body is not written, so the caller must set it
    // beforehand to recognise that case.
    for (const std::uint32_t handle : listed_handles(source)) {
        const kernel_tag copy = entity_service_copy(listed_entity_body(handle));
        if (copy == 0) continue;
        *body = copy;
        return;
    }
}

void entity_list_finish(persistent_object* node) {
    const persistent_object* source = object_ref(node, NODE_DEFINITION);
    if (source == nullptr) return;
    const std::uint32_t handle = object_to_handle(node);
    // Marks each live listed entity with the node's handle; entries that have died since the list
    // was made are skipped.
    for (const std::uint32_t entity : listed_handles(source))
        if (entity != 0 && handle_valid(entity) != 0 && handle_is_live(entity) != 0)
            entity_fixed_attr_insert(entity, handle);
}

void value_cell_make(std::uint32_t* cell, persistent_object* node, std::int32_t* status) {
    *status = 0;
    persistent_object* made = nullptr;
    value_cell_store(cell, node, &made);
}

// Does the work of value_cell_make and then makes the new value the sole entry of the session's
// working list. Without a session record the cell is still filled and the status is 0.
void value_cell_make_listed(std::uint32_t* cell, persistent_object* node, std::int32_t* status) {
    *status = 0;
    persistent_object* made = nullptr;
    value_cell_store(cell, node, &made);
    persistent_object* session = session_record_get();
    if (session == nullptr) return;
    object_barrier(session);
    // The list is emptied before the append, so values from an earlier call do not stay in it.
    std::uint32_t* list = &object_words(session)[SESSION_WORKING_VALUES];
    *list = 0;
    value_list_append(static_cast<std::int32_t>(object_id(made)), list);
}

void centre_value_prepare(persistent_object* source, std::int32_t* status) {
    *status = 0;
    // The links the source names are read in their current state: nothing is kept pending.
    if (source != nullptr) object_barrier(source);
}

void node_ref_resolve(persistent_object* source, std::uint32_t* list) {
    *list = 0;
    if (source == nullptr) return;
    const std::int32_t words = class_word_count(source->class_id);
    // The source's words are scanned without knowing which of them hold references, so the checked
    // lookup is needed: a word may be a plain number. Only two-ended links are kept, each once,
    // even if several words name the same link.
    for (std::int32_t word = 0; word < words; ++word) {
        persistent_object* object = object_at_checked(object_word(source, word));
        if (object != nullptr && class_is_a(object->class_id, link_two_ended_class()) != 0)
            object_list_find_or_append(object, list);
    }
    definition_matched_links_append(source, list);
}

std::uint32_t child_record_value_get(persistent_object* node) {
    return node == nullptr ? 0 : object_word(node, MODEL_NODE_ENTITY);
}

// The three values go to the kernel unchanged as the block's sizes. The axis is not passed on, yet
// it is read with the other inputs, so a source whose axis cannot be read fails here too.
void service_body_a(persistent_object* source, kernel_tag* body, std::int32_t* status) {
    ServiceInputs in;
    *status = service_inputs_read(source, 3, &in);
    if (*status != 0) return;
    *status = kernel_block_make(in.point, in.values, body);
}

// The first value is a diameter and the second the height: 20 and 50 give a cylinder of radius 10
// and height 50. The third value is not read.
void service_body_b(persistent_object* source, kernel_tag* body, std::int32_t* status) {
    ServiceInputs in;
    *status = service_inputs_read(source, 2, &in);
    if (*status != 0) return;
    *status = kernel_cylinder_make(in.point, in.axis, in.values[0] * 0.5, in.values[1], body);
}

// The first and third values are the diameters at the two ends and the second is the height, so
// the arguments are not in source order: 20, 30 and 10 give radii 10 and 5 over a height of 30.
void service_body_c(persistent_object* source, kernel_tag* body, std::int32_t* status) {
    ServiceInputs in;
    *status = service_inputs_read(source, 3, &in);
    if (*status != 0) return;
    *status = kernel_cone_make(in.point, in.axis, in.values[0] * 0.5, in.values[2] * 0.5,
                               in.values[1], body);
}

// Builds a cylinder closed by a conical tip from a diameter, the length of the straight part and
// the full tip angle in degrees. The tip adds to the length: 10, 30 and 90 give radius 5, a half
// angle of 45 degrees, a tip of 5 and a total height of 35.
void service_body_d(persistent_object* source, kernel_tag* body, std::int32_t* status) {
    ServiceInputs in;
    *status = service_inputs_read(source, 3, &in);
    if (*status != 0) return;
    const double radius = in.values[0] * 0.5;
    const double half_angle = in.values[2] * 0.5 * std::numbers::pi / 180.0;
    // Written as negated comparisons so that a NaN angle is refused as well. At a half angle of 0
    // the tangent would be 0 and the tip endless; at a right angle the tip would have no height.
    if (!(half_angle > 0.0) || !(half_angle < std::numbers::pi / 2)) {
        *status = KERNEL_BAD_ARGUMENT;
        return;
    }
    const double tip = radius / std::tan(half_angle);
    // Equal radii at the first two heights make the straight wall, and the radius of 0 at the
    // third brings the profile to a point on the axis.
    const double radii[] = {radius, radius, 0.0};
    const double heights[] = {0.0, in.values[1], in.values[1] + tip};
    *status = kernel_revolved_profile_make(in.point, in.axis, 3, radii, heights, body);
}
