// The conversion's steps around the walk over a model's objects: the probe of an input file's
// kind, whose answer goes into the model name record.
#pragma once

#include <cstdint>

#include "export/convert/conversion.h"

// input_file_kind_probe answers.
constexpr std::int32_t FILE_KIND_KNOWN = 0;
constexpr std::int32_t FILE_KIND_NOT_OPENED = 1;
constexpr std::int32_t FILE_KIND_NO_HEADER = 2;
constexpr std::int32_t FILE_KIND_UNKNOWN = 3;

// Reads the kind of a model file from its header: 8 bytes, then the 2-byte format field, whose
// low-order byte (in the file's own byte order) is the kind code; kinds 1 to 28 but 24, 25 and 26
// are known. The record gets the kind and its name, or kind 0 and the name of the unknown kind.
// Failures are told by the answer and the record only, never by a message.
std::int32_t input_file_kind_probe(const char* file_name, model_file_kind* record);
