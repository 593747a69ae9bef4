// The object-database services until they are built: no model records exist, so no handle names
// one and no entity takes its container id from a model number; no search directories are active.
#include "objdb/objdb.h"

class_id model_record_class() {
    return CLASS_NONE;
}

std::uint32_t model_number_of_handle(std::uint32_t) {
    return 0;
}

std::int32_t search_mode_get() {
    return 0;
}
