// The annotation block of an annotation entity (classes 25 and 26) as the display stream writer
// writes it (annotation_block.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"

// The whole record, opcode first; false (and nothing made) when one of its indices or counts does
// not fit the stream's int16.
bool annotation_block_build(entity_tag entity, std::int32_t class_code,
                            std::vector<std::uint8_t>* out);
