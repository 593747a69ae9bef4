// The regeneration of the nodes of kernel tags until the model lists carry it: no node of a tag
// needs regenerating.
#include "objdb/objdb.h"

void entity_tags_regenerate(std::int32_t, std::int32_t* error) {
    *error = 0;
}
