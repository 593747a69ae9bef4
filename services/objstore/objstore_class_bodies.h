// Which class answers an operation: the query behind a caller that must know whether a class
// installs its own body or only inherits one.
#pragma once

#include <cstdint>

#include "services/objstore/objstore_class.h"

// The class whose body an operation runs for objects of the class: the class itself or its
// nearest ancestor with a body; CLASS_NONE when none has one. Nothing is run.
class_id class_op_body_owner(class_id cls, std::int32_t op);
