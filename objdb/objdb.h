// The object-database services as the entity database and the model files use them: the class
// of the records of loaded models and the number with which such a record was created, which
// serves as the container id of the entities it owns; and the search mode of model files.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The class of the records of loaded models; CLASS_NONE until the services define it.
class_id model_record_class();
// The number with which the model record named by the tag was created; 0 for any other object.
std::uint32_t model_number_of_handle(std::uint32_t tag);

// Nonzero while the search directories of model files are active (files are then opened as the
// remote kind); 4 makes every model file of the remote kind.
std::int32_t search_mode_get();
