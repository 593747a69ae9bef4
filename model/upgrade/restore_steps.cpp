// The restore-time routines of the model upgrade: the check of the solid bodies whose kernel data
// the kernel converted during a restore, and two releases of older layouts' steps.
#include "model/upgrade/restore_steps.h"

#include <cstring>
#include <string>

#include "access/access.h"
#include "access/compound.h"
#include "access/user_attributes.h"
#include "archive/entries.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_nodes.h"
#include "model/features/entity_handlers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/upgrade_hooks.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/upgrade_steps.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"
#include "services/shared/failed_bodies.h"
#include "services/shared/model_services.h"

namespace {

// The mode of stop_with_message that prints and returns: a finding of the check is told and the
// restore and the batch go on.
constexpr std::int32_t STOP_MODE_RETURN = 1;

void finding_tell(const char* text) {
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    stop_with_message(&STOP_MODE_RETURN, &length, text, nullptr);
}

// Two lines: what the box is of, then its six values in model units.
void box_print(const char* what, kernel_tag tag) {
    double box[6] = {};
    kernel_entity_box_checked(tag, box);
    double first = 1.0, second = 1.0;
    (void)unit_factors_get(&first, &second);
    for (double& value : box) value *= first;
    msg_printf("%s %d: box\n", what, tag);
    msg_printf("  %.6g %.6g %.6g  %.6g %.6g %.6g\n", box[0], box[1], box[2], box[3], box[4],
               box[5]);
}

entity_tag entity_of(kernel_tag tag) {
    std::uint32_t entity = 0;
    (void)entity_of_kernel_tag(&tag, &entity);
    return entity;
}

// What the check of one solid body found.
struct BodyFindings {
    bool passed_without_geometry = false;
    bool failed = false;
};

// The faces of a solid body, each without geometry traced and checked, until one fails.
BodyFindings solid_faces_check(entity_tag entity, kernel_tag body) {
    BodyFindings found;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    std::int32_t error = kernel_entity_items_b(body, &count, &faces);
    if (error != 0) (void)check_kernel_status(&error);
    for (std::int32_t k = 0; k < count && !found.failed; ++k) {
        kernel_tag geometry = 0;
        error = kernel_entity_geometry_get(faces[k], &geometry);
        if (error != 0) (void)check_kernel_status(&error);
        if (geometry != 0) continue;
        message_format_emit("body %d: face %d carries no geometry\n", body, faces[k]);
        // A face without geometry answers either code; both are the face's finding, not a fault
        // of the run.
        (void)kernel_ignore_errors(KERNEL_NO_FACE, KERNEL_NO_GEOMETRY);
        std::int32_t surface = 0, kind = 0, answer = 0;
        const std::int32_t refused = kernel_wrapper_053(faces[k], &surface, &kind, &answer);
        if (refused != 0 || answer == KERNEL_ANSWER_FAILED) {
            found.failed = true;
            box_print("body", body);
            failed_body_note(entity);
            // Gathered where a working set is open to take it; the printed box tells the rest.
            if (set_current_active() != 0) set_member_add_wrap(&entity);
            break;
        }
        found.passed_without_geometry = true;
        box_print("face", faces[k]);
        if (const entity_tag face_entity = entity_of(faces[k])) {
            user_attribute_value value{};
            value.type = USER_ATTR_TEXT;
            std::string text = SOLID_CHECK_ATTRIBUTE_TEXT;
            value.text = text.data();
            user_attr_set(face_entity, SOLID_CHECK_ATTRIBUTE_NAME, value);
        }
    }
    mem_free(faces);
    return found;
}

std::int32_t tag_matches(std::uint32_t payload, std::uint32_t value) {
    return payload == value ? 1 : 0;
}

// Whether the current model keeps the tag among the bodies it replaced.
bool tag_replaced(kernel_tag tag) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return false;
    persistent_object* found = nullptr;
    value_list_find(tag_matches, tag, object_ref(model, MODEL_RECORD_REPLACED_TAGS), &found);
    return found != nullptr;
}

}  // namespace

void archive_solid_bodies_check(std::int32_t* status) {
    *status = 0;
    bool passed_without_geometry = false, failed = false;
    const std::int32_t compound = CLASS_COMPOUND.value;
    for (entity_tag entity = 0;;) {
        class_iter_next_current_model(&compound, &entity);
        if (entity == 0) break;
        if (is_proxy_handle(entity) != 0) continue;
        const std::int32_t subtype = entity_subtype(entity);
        kernel_tag tag = 0;
        entity_first_data_word(&entity, &tag);
        if (tag == 0) continue;
        if (subtype == COMPOUND_GROUP) {
            std::int32_t type = 0;
            kernel_body_type_checked(tag, &type);
            BodyFindings found;
            if (type == KERNEL_SOLID) found = solid_faces_check(entity, tag);
            passed_without_geometry = passed_without_geometry || found.passed_without_geometry;
            failed = failed || found.failed;
            if (found.failed || tag_replaced(tag)) continue;
            node_ensure_exists(&tag, status);
            if (*status != 0) return;
        } else if (subtype == COMPOUND_KIND_MEMBER) {
            // The kernel's shape check of the edge's body; what it answers is its own to keep.
            std::int32_t error = 0;
            kernel_entry_012(&tag, &error);
        }
    }
    if (passed_without_geometry)
        finding_tell("Faces without geometry passed the kernel's check and are marked");
    if (failed) {
        finding_tell("Bodies failed the kernel's check; the restored model is refused");
        *status = KERNEL_OUTCOME_CHECK_FAILED;
    }
}

void numbered_item_release_unrelated(const std::int32_t* number) {
    persistent_object* item = nullptr;
    model_find_numbered_item(*number, &item);
    if (item == nullptr || object_has_related_of_kind(item)) return;
    std::int32_t word = 0;
    kernel_word_prepare(&word);
    kernel_tag body = *number;
    std::int32_t error = 0;
    kernel_entry_155(&body, &error);
    if (error != 0 && error != KERNEL_NOT_FINAL) (void)check_kernel_status(&error);
    session_entity_lists_recompute(0);
    session_model_refresh();
}

void upgrade_clear_unrelated_lists(persistent_object* model) {
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT))) {
        if (!node_type_is(node, type_name_conv8)) continue;
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        if (definition == nullptr) continue;
        const attr_key entities =
            attr_key_by_name(definition->class_id, ENTITY_LIST_MARK_ATTRIBUTE);
        const attr_key owners = attr_key_by_name(definition->class_id, ENTITY_LIST_NODES_ATTRIBUTE);
        if (entities == ATTR_KEY_NONE || owners == ATTR_KEY_NONE ||
            attr_array_count(definition, entities) <= 0 ||
            attr_array_count(definition, owners) <= 0)
            continue;
        std::int32_t first = 0;
        attr_array_get(definition, owners, 0, 1, &first);
        const persistent_object* link = handle_lookup_or_null(static_cast<std::uint32_t>(first));
        const persistent_object* end = link == nullptr ? nullptr : object_ref(link, LINK_END_NODE);
        if (end != nullptr && node_type_contains(end, type_text_entity_list)) continue;
        (void)attr_array_resize(definition, entities, 0);
    }
}
