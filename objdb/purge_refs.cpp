// Reference purging of model objects and the timed save of a model object.
#include "objdb/purge_refs.h"

#include <array>
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/model_records.h"
#include "objdb/object_errors.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "runtime/timers.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"

namespace {

// Strips live item records out of what an object holds and lets them go. object_purge_refs chooses
// the path by class: a model node has its definition inputs flattened and restored, while a
// relation record or parameter node has its held objects read into a fixed array and written back.
// Both paths use objects_take_live to empty the taken entries in place, then objects_detach to
// drop the holder's attachments and offer the items for removal. The timed save at the end shares
// none of this; it pairs preparing a model's links with finishing them, whether the write returns
// or fails.
bool purge_is_live_item(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 && object_is_stub(object) == 0 &&
           item_record_class() != CLASS_NONE && class_is_a(object->class_id, item_record_class());
}

// Takes the live item records out of the array and lets them go: the attachments that the
// holder's handle hung on them go, and the items no longer used are removed.
void purge_take_and_detach(std::uint32_t holder, persistent_object** values, std::int32_t count) {
    // Sized for the case in which every entry is live; the unused tail stays null and only the
    // first n entries are passed on.
    std::vector<persistent_object*> taken(static_cast<std::size_t>(count), nullptr);
    const std::int32_t n = objects_take_live(count, values, taken.data());
    if (n > 0) objects_detach(holder, taken.data(), n, 1);
}

// A node's definition inputs: the live items are taken out of the inputs, the definition is
// refilled from what stays, and the items taken are let go.
void purge_node(std::uint32_t holder, persistent_object* node) {
    std::uint32_t* inputs = nullptr;
    const std::int32_t count = definition_flatten(node, &inputs);
    if (count == 0) return;
    const auto size = static_cast<std::size_t>(count);
    std::vector<persistent_object*> values(size), taken(size, nullptr);
    for (std::size_t k = 0; k < size; ++k) values[k] = object_at(inputs[k]);
    const std::int32_t n = objects_take_live(count, values.data(), taken.data());
    // An entry is null here because it was just taken or because its id gave no object; either way
    // its id becomes 0. The array keeps its length, so the inputs that stay keep their positions.
    for (std::size_t k = 0; k < size; ++k)
        if (values[k] == nullptr) inputs[k] = 0;
    definition_restore(node, inputs);
    mem_free(inputs);
    if (n > 0) objects_detach(holder, taken.data(), n, 1);
}

}  // namespace

std::int32_t objects_take_live(std::int32_t count, persistent_object** list,
                               persistent_object** out) {
    std::int32_t n = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        if (!purge_is_live_item(list[k])) continue;
        // The taken items are packed at the front of out in list order, and a repeated item is
        // written once per occurrence: a, other, a gives a, a and the answer 2.
        out[n++] = list[k];
        list[k] = nullptr;
    }
    return n;
}

void objects_detach(std::uint32_t tag_word, persistent_object** objects, std::int32_t count,
                    std::int32_t remove_flag) {
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* object = objects[k];
        if (object == nullptr || object_is_valid(object) == 0 || object_is_stub(object) != 0)
            continue;
        const std::uint32_t handle = object_handle_peek(object);
        // The table is tested first because there may be none yet. Only the pair of this tag word
        // and handle is removed, so attachments from other holders survive.
        if (handle != 0 && attachment_table() != nullptr && attachment_has(tag_word, handle) != 0)
            attachment_remove(tag_word, handle);
    }
    // The whole array goes on, including the entries that the loop skipped.
    if (remove_flag == 1) (void)items_remove(objects, count, 1);
}

void object_purge_refs(persistent_object* object) {
    const std::uint32_t holder = model_object_handle_checked(object);
    if (object == nullptr) return;
    const class_id cls = object->class_id;
    if (class_is_a(cls, model_node_class()) != 0) {
        purge_node(holder, object);
        return;
    }
    std::array<persistent_object*, NODE_HELD_OBJECTS> values{};
    // Unlike the model node test above, which also accepts derived classes, this one and the next
    // need the exact bound class.
    if (cls == relation_record_class()) {
        const std::int32_t count = node_subrecord_values(object, values.data());
        purge_take_and_detach(holder, values.data(), count);
        // Written back with the same count, so a taken value leaves a null in its place and the
        // others do not shift.
        relation_values_set(object, values.data(), count);
        return;
    }
    if (parameter_node_class() != CLASS_NONE && cls == parameter_node_class()) {
        const std::int32_t count = node_expr_children(object, values.data());
        purge_take_and_detach(holder, values.data(), count);
        parameter_inputs_set(object, values.data(), count);
        return;
    }
    report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS,
                      "no references of an object of class %s are purged", class_name(cls));
}

namespace {

// Shared by the save and its cleanup; a timer of -1 means that there is none to free.
struct timed_save_state {
    std::vector<persistent_object*> links;
    std::int32_t timer = -1;
};

void timed_save_cleanup(message_code, void* argument) {
    auto* state = static_cast<timed_save_state*>(argument);
    model_save_finish(state->links);
    state->links.clear();
    if (state->timer >= 0) timer_free(state->timer);
    state->timer = -1;
}

}  // namespace

void model_save_timed(std::uint32_t model, const char* target, std::int32_t, std::int32_t) {
    persistent_object* record = model_record_of_handle(model);
    if (record == nullptr)
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS, "no model %u to save", model);
    timed_save_state state;
    state.timer = timer_new(1);
    state.links = model_save_prepare(record);
    const std::int32_t guard = guard_push_cleanup(timed_save_cleanup, &state);
    container_add_object(record, target, 1);
    // Popped before the links are finished below, so that the cleanup cannot finish them a second
    // time.
    guard_pop(guard);
    model_save_finish(state.links);
    timer_reading reading{};
    timer_read(state.timer, TIMER_READ_FREE, &reading);
    msg_printf("Saved %s: %.2f cpu seconds, %.2f seconds\n", target != nullptr ? target : "?",
               reading.cpu, reading.wall);
}
