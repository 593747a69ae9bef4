// Helpers the occurrence engine's own files share: class tests on objects already in hand and
// the walk over an instance's children.
#pragma once

#include "occurrence/occurrence.h"

namespace occurrence_engine {

inline bool of_class(const persistent_object* object, class_id cls) {
    return object != nullptr && cls != CLASS_NONE && object->class_id == cls;
}
inline bool is_instance(const persistent_object* object) {
    return of_class(object, instance_class()) || of_class(object, instance_class_b());
}
inline std::uint32_t handle_of(persistent_object* object) {
    return object == nullptr ? 0 : object_to_handle(object);
}
// The child instance of the parent after the given one (the first for null), null at the end;
// children come in the order they were made.
persistent_object* child_after(persistent_object* parent, persistent_object* child);
// The root of the instance's tree.
persistent_object* root_of(persistent_object* instance);

}  // namespace occurrence_engine
