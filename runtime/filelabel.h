// File labels: the 304-byte header at the start of the system's own files, naming the machine
// format in which the file's values are stored, with a version, a 16-bit value, two texts and a
// two-part stamp. Read and written through kind-1 units (fileunit.h); the 16-bit fields are
// converted between the file's machine format and the native one (machfmt.h).
//
// Layout (16-bit fields in the file's byte order unless said otherwise):
//   offset  size  field
//        0     2  label length, at least 269
//        2     6  magic; its first 4 bytes must be FILE_LABEL_MAGIC
//        8     2  version, at least 11; a value above 255 is stored byte-swapped (value / 256)
//       10    18  not used here
//       28     2  machine-format code: 0 native; 1, 2, 4, 8, 16 the formats 9, 2, 10, 4, 7;
//                 64 to 79 the formats 0 to 15; a code valid only byte-swapped is read swapped
//       30     2  label value
//       32     2  length of the first text (at most 132)
//       34   132  first text
//      166     2  length of the second text (at most 132)
//      168   132  second text
//      300     2  stamp, high half
//      302     2  stamp, low half
#pragma once

#include <cstdint>

#include "runtime/fileunit.h"

// FILE_LABEL_MAGIC and FILE_LABEL_MIN_LENGTH: services/system/file_layer.h.
constexpr std::int32_t FILE_LABEL_SIZE = 304;
constexpr std::int32_t FILE_LABEL_MIN_VERSION = 11;

// Byte offsets of the label's fields.
constexpr std::int32_t FILE_LABEL_AT_VERSION = 8;
constexpr std::int32_t FILE_LABEL_AT_FORMAT = 28;
constexpr std::int32_t FILE_LABEL_AT_VALUE = 30;
constexpr std::int32_t FILE_LABEL_AT_TEXT1 = 32;
constexpr std::int32_t FILE_LABEL_AT_TEXT2 = 166;
constexpr std::int32_t FILE_LABEL_AT_STAMP = 300;

// Label parts, as bits of a part mask.
constexpr std::int32_t FILE_LABEL_PART_FORMAT = 0x01;  // read only: machine_format, flag 0x80
constexpr std::int32_t FILE_LABEL_PART_VALUE = 0x02;   // label_value, flag 0x04
constexpr std::int32_t FILE_LABEL_PART_TEXT1 = 0x04;   // text1, flag 0x20
constexpr std::int32_t FILE_LABEL_PART_TEXT2 = 0x08;   // text2, flag 0x40
constexpr std::int32_t FILE_LABEL_PART_STAMP = 0x10;   // words[0], words[1], flag 0x10
constexpr std::int32_t FILE_LABEL_ALL_PARTS = 0x1f;

// The machine-format index that a stored code stands for, or -1 for a code that is none.
std::int32_t file_label_format_of_code(std::int32_t code);

// Reads (write 0) or writes (write non-zero) the selected parts of the label of an open kind-1
// unit. 0, -150 no label (or a stored text length above 132), -183 version below 11, -123
// machine format asked in write mode, -181 the position of the last selected part out of reach,
// -182 a machine-format code valid in neither byte order, or the failure of a positioning or a
// transfer. The unit's position is what it was before. Fault id 1870.
[[nodiscard]] std::int32_t file_label_transfer(std::int32_t unit, std::int32_t parts,
                                               std::int32_t write, file_info_record* info);
// The label's version into version[0]; the status of the last transfer. Fault id 1871.
void file_label_version(const std::int32_t* unit, std::int32_t* version, std::int32_t* status);

// By name (name, mode, write, value, status): a mode whose value modulo 1000 is 3 or more, other
// than 75, gives -123; the name is resolved (file_op_1820), opened with access 105 to write or 101
// to read, one part is moved, the unit is closed. In read mode the value comes back when the
// status is not negative.
void file_label_format(const counted_string* name, const std::int32_t* mode,
                       const std::int32_t* write, std::int32_t* format,
                       std::int32_t* status);  // 1872; a write is refused with -123
void file_label_value(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, std::int32_t* value,
                      std::int32_t* status);  // 1873
void file_label_text1(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, counted_string* text,
                      std::int32_t* status);  // 1874
void file_label_text2(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, counted_string* text,
                      std::int32_t* status);  // 1875
// The stamp pair (high, low); the name is normalised (flags 0x101) instead of resolved. 1876.
void file_label_stamp(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, std::int32_t* stamp, std::int32_t* status);
// The mode itself (not modulo 1000) must be below 3, or 75 or 98, else -123. 1877.
void file_label_version_by_name(const counted_string* name, const std::int32_t* mode,
                                std::int32_t* version, std::int32_t* status);
