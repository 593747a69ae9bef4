// The entities of a solid-feature definition's two body records, selected by code.
#pragma once

#include <cstdint>

struct persistent_object;

// Appends the entities of the code from the first body record, then the second, to the kernel
// integer list in *list (made when it is no list), each once; an empty list for a null
// definition or one without body records.
void body_entities_by_kind_pair(std::int32_t code, persistent_object* definition,
                                std::int32_t* list);
