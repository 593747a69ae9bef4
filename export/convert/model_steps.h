// The conversion's steps around the walk over a model's objects: the model's tables, the probe
// of an input file's kind, whose answer goes into the model name record, and the preparation of
// the kernel faces the walk will meet.
#pragma once

#include <cstdint>

#include "export/convert/conversion.h"
#include "export/neutral/neutral_attrs.h"

// The model's tables: one table set (class 281) with one member per table (class 282), each
// holding the table's name (nattr_text) and its rows.
constexpr std::int32_t TABLES_UNREAD = -4;  // a table the model-data services could not give
struct neutral_table_item {
    const char* name;
    std::int32_t value_a;
    double value;
    std::int32_t value_b;
};
inline constexpr attribute_descriptor nattr_table_items{NATTR_TABLE_ITEMS,
                                                        sizeof(neutral_table_item)};

// Converts the model's six tables into the list; *out gets the table set, or null when a store
// step failed (the set is then taken out of its list). The answer is the store status OR
// TABLES_UNREAD when a table could not be read (the tables after it are not read).
std::int32_t model_tables_convert(std::int32_t list_index, neutral_entity** out);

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

// Three of the converters' switches (export/run/dispatch.h) speak for kernel faces: the face
// option (conversion_option_b) converts the faces of solid bodies, the check option
// (conversion_option_c) checks their surfaces strictly, the facet-face option
// (conversion_option_h) cuts them for faceting. Any of them makes the model's faces prepared.
std::int32_t face_option_get();
std::int32_t face_check_option_get();
std::int32_t facet_face_option_get();

// Cuts the kernel faces of the model that the conversion will draw as faces, before the walk:
// the faces (compound entities of subtype 2) whose surfaces are not planes or undescribed
// surfaces, chosen by their body's kind and the options (the face, check and facet-face options
// of the converters, the solid facet mode with the face preparation option, the surface split
// flag and the entity filter). Kernel errors skip a face. Inside one session checkpoint: with the
// kernel-repair option each face first has the kernel's final processing (a face that cannot be
// made final is cut as it is); after the cuts working set 1 starts, the session's lists and model
// are brought up to date and one guarded update pass runs. Answers 0.
std::int32_t kernel_faces_preprocess();
