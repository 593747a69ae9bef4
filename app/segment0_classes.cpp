// The part each store class plays in a change of segment 0, and where a failed update goes back.
#include "app/segment0_classes.h"

#include "app/app.h"
#include "app/failure_texts.h"
#include "app/nodes_inner.h"
#include "app/segment0_guard.h"
#include "app/tables_inner.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "graphics/display/entity_display.h"
#include "model/nodes/nodes.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/startup.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"
#include "services/shared/change_services.h"

namespace {

// An id that is still CLASS_NONE matches no object and never reaches class_is_a. The object must
// not be null, since its class id is read here without a test.
bool role_class_is(const persistent_object* object, class_id cls) {
    return cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}

// A handle is a root record when its container names that very handle as its own record. Container
// 0 is ruled out first, so a handle without a container cannot pass.
bool is_container_record(std::uint32_t handle) {
    const std::uint32_t container = handle_container(handle);
    return container != 0 && container_record_handle(container) == handle;
}

}  // namespace

// Derived classes count too, since class_is_a is asked for each of the nine. The ids are fetched
// anew on every call, so nothing here keeps an old id, and one that is still CLASS_NONE is passed
// over.
bool is_occurrence_model_class(class_id cls) {
    if (cls == CLASS_NONE) return false;
    for (const class_id own :
         {light_proxy_class(), light_copy_proxy_class(), full_proxy_class(),
          full_copy_proxy_class(), instance_class(), instance_class_b(), owner_id_root_class(),
          placement_record_class(), definition_use_class()})
        if (own != CLASS_NONE && class_is_a(cls, own) != 0) return true;
    return false;
}

namespace {

// The occurrence roles of the nine classes of the occurrence model.
constexpr std::uint32_t OCCURRENCE_MODEL_ROLES =
    occurrence_role_bit(occurrence_role::light_proxy) |
    occurrence_role_bit(occurrence_role::light_copy_proxy) |
    occurrence_role_bit(occurrence_role::full_proxy) |
    occurrence_role_bit(occurrence_role::full_copy_proxy) |
    occurrence_role_bit(occurrence_role::instance) |
    occurrence_role_bit(occurrence_role::instance_b) |
    occurrence_role_bit(occurrence_role::owner_id_root) |
    occurrence_role_bit(occurrence_role::placement_record) |
    occurrence_role_bit(occurrence_role::definition_use);
// None of these four roles is in OCCURRENCE_MODEL_ROLES, so an object with only such a role is
// quiet in change_role_of and is not an occurrence model object for the failure delivery.
constexpr std::uint32_t QUIET_ROLES = occurrence_role_bit(occurrence_role::placement_holder) |
                                      occurrence_role_bit(occurrence_role::member) |
                                      occurrence_role_bit(occurrence_role::unlinked_a) |
                                      occurrence_role_bit(occurrence_role::unlinked_b);

}  // namespace

// One shared bit is enough. An object whose only role is member gives 0 under the mask and so
// false.
bool is_occurrence_model_object(const persistent_object* object) {
    return object != nullptr && (occurrence_roles_of(object) & OCCURRENCE_MODEL_ROLES) != 0;
}

// The occurrence roles are kept by class (occurrence_roles_of), so an entity of the entity
// database is told by one look-up and two class tests.
change_role change_role_of(std::uint32_t handle, const persistent_object* object) {
    if (object == nullptr) return change_role::foreign;
    // The root record is told by its handle before any class is asked, so it keeps this part
    // whatever roles its class has.
    if (is_container_record(handle)) return change_role::container_record;
    const std::uint32_t roles = occurrence_roles_of(object);
    const auto has = [roles](occurrence_role role) {
        return (roles & occurrence_role_bit(role)) != 0;
    };
    // The first matching test decides, so the order matters for an object with several roles. The
    // two full proxy roles have no test of their own: such objects fall through to the last line
    // and count as entities when is_entity says so.
    if (has(occurrence_role::owner_id_root)) return change_role::container_definition;
    if (has(occurrence_role::placement_record)) return change_role::placement_record;
    if (has(occurrence_role::definition_use)) return change_role::definition_use;
    if (has(occurrence_role::instance)) return change_role::instance;
    if (has(occurrence_role::instance_b)) return change_role::instance_copy;
    if (has(occurrence_role::light_proxy) || has(occurrence_role::light_copy_proxy))
        return change_role::light_proxy;
    // The model nodes and items (a model file's parameters and its references to other files'
    // items), the placement holders and the occurrence layer's member and unlinked records follow
    // their own paths: a change of one asks nothing of this handler.
    if ((roles & QUIET_ROLES) != 0 || role_class_is(object, model_node_class()) ||
        role_class_is(object, model_item_class()) || role_class_is(object, item_record_class()) ||
        role_class_is(object, external_container_record_class()))
        return change_role::quiet;
    // Rows take the same part as their table. Both ids come from the tables' state at the time of
    // the call.
    if (role_class_is(object, tables_state().table_class) ||
        role_class_is(object, tables_state().row_class))
        return change_role::table;
    return is_entity(handle) != 0 ? change_role::entity : change_role::foreign;
}

// Routes a failure by what the handle stands for now. The message code is not used, and an entity
// type without a branch below gets no answer.
void segment0_failure_deliver(std::uint32_t handle, std::int32_t response, message_code,
                              void* payload) {
    persistent_object* object = handle != 0 ? store_handle_object(handle) : nullptr;
    // The object can be absent or no longer valid by the time the failure is delivered; nothing is
    // left to answer then.
    if (object == nullptr || object_is_valid(object) == 0) return;
    // Asked before the entity types, because a full occurrence can be an entity as well and would
    // otherwise be judged by its type.
    if (is_occurrence_model_object(object)) {
        occurrence_failure_deliver(handle, response, payload);
        return;
    }
    if (is_entity(handle) == 0) return;
    const std::int32_t type = entity_type(handle);
    if (type == CLASS_NOTE.value || type == CLASS_DIMENSION.value ||
        type == SEGMENT0_ANNOTATION_SPLIT.value) {
        // The payload goes on to annotations and occurrences only; views and cut annotations are
        // answered with the handle and the response alone.
        annotation_failure_deliver(handle, response, payload);
    } else if (type == CLASS_VIEW.value) {
        entity_display(handle, response);
    } else if (type == SEGMENT0_CUT_ANNOTATION.value) {
        failure_response_apply(handle, response);
    }
}

void segment0_handler_register() {
    // Null stands for the callbacks this handler does not supply. The failure delivery is
    // registered by a separate call, and both must name segment 0.
    segment_handler_register(0, nullptr, nullptr, segment0_pass_begin, segment0_pass_end,
                             segment0_preprocess, segment0_process, nullptr, nullptr,
                             segment0_payload_merge);
    failure_delivery_register(0, segment0_failure_deliver);
}
