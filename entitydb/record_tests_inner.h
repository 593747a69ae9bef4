// Inside the entity database: the tests of a store object that several of its modules make,
// each true only for an object there is (a null object is of no class and no stub).
#pragma once

#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_object.h"

namespace entitydb_inner {

// The object is of the class or of one derived from it; no object is of CLASS_NONE.
inline bool of_class(const persistent_object* object, class_id cls) {
    return object != nullptr && cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}

// The object is a stub: its record is not loaded.
inline bool is_stub(const persistent_object* object) {
    return object != nullptr && object_is_stub(object) != 0;
}

}  // namespace entitydb_inner
