// Machine formats: how a kind of machine lays out integers, floating-point values and characters,
// the table of the 16 known kinds, the selected pair of source and target formats, and the
// conversions in place between them (byte reversal of 16- and 32-bit integers; IEEE, VAX and IBM
// hexadecimal floating point; character sets through translation tables). The file layer converts
// labels, transfers and device files through these. Start-up also fixes the machine's name, which
// conditional blocks of configuration files test, the stack-address test and the element sizes of
// the pooled heap.
#pragma once

#include <cstdint>

#include "runtime/counted.h"

// Byte orders.
constexpr std::int32_t BYTE_ORDER_MSB_FIRST = 0;  // most significant byte first
constexpr std::int32_t BYTE_ORDER_LSB_FIRST = 1;  // least significant byte first
// Floating-point formats: single and double precision of each.
constexpr std::int32_t FLOAT_FORMAT_IEEE = 0;  // IEEE 754 binary32 and binary64
constexpr std::int32_t FLOAT_FORMAT_VAX = 1;   // VAX F_floating and D_floating
constexpr std::int32_t FLOAT_FORMAT_IBM = 2;   // IBM System/360 hexadecimal short and long
// Character sets.
constexpr std::int32_t CHARACTER_SET_ASCII = 0;
constexpr std::int32_t CHARACTER_SET_EBCDIC = 1;

constexpr std::int32_t MACHINE_FORMAT_COUNT = 16;
constexpr std::int32_t MACHINE_FORMAT_NAME_SIZE = 16;        // every name and its zero byte fit
constexpr std::int32_t MACHINE_FORMAT_UNKNOWN = -182;        // status: no such machine format
constexpr std::int32_t MACHINE_FORMAT_NAME_TOO_LONG = -172;  // status: counted length above 132

// A kind of machine. The first four words describe it; a selection compares only those.
struct machine_format {
    std::int32_t byte_order;     // BYTE_ORDER_*
    std::int32_t single_format;  // FLOAT_FORMAT_*
    std::int32_t double_format;  // FLOAT_FORMAT_*
    std::int32_t character_set;  // CHARACTER_SET_*
    const char* name;
};

// Element sizes of the basic element types: twelve pairs (element size, second byte count), the
// last two 0, and the largest element size among them.
struct element_type_size_table {
    std::int32_t pairs[12][2];
    std::int32_t largest;
};

// Once (later calls do nothing): copies the built-in table, the native index and the machine's
// name, sets the element sizes, records the stack's bounds and selects native to native. Every
// routine below runs it first if it has not run.
void machine_formats_init();
void machine_formats_init_entry();

const machine_format* machine_format_table();  // the 16 entries
const char* machine_name();                    // tested by configuration-file conditions
const element_type_size_table& element_type_sizes();

// Makes source and target (their first four words) the current selection and records the table
// index of each when an entry equal in all four words exists. 1 when any word differs (values need
// converting), else 0.
std::int32_t data_format_select(const machine_format* source, const machine_format* target);
// Copies the current selection out, to be selected again later.
void data_format_save(machine_format* source_copy, machine_format* target_copy);
// Selects the table entries at the recorded source and target indexes; result as
// data_format_select.
std::int32_t data_format_select_indices();
// Recorded indexes (0 to 15; others are refused with a warning).
void data_format_source_set(const std::int32_t* index);
std::int32_t data_format_source_get();
void data_format_target_set(const std::int32_t* index);
std::int32_t data_format_target_get();

std::int32_t machine_format_native_index();
std::int32_t machine_format_native_index_b();
// 1 when index is 1 to 15 and that format's bytes come most (least) significant first.
std::int32_t machine_format_big_endian(const std::int32_t* index);
std::int32_t machine_format_little_endian(const std::int32_t* index);
// The table indexes of the five formats that file labels name by the codes 1, 2, 4, 8 and 16.
std::int32_t machine_format_index_a();  // 9
std::int32_t machine_format_index_b();  // 2
std::int32_t machine_format_index_c();  // 10
std::int32_t machine_format_index_d();  // 4
std::int32_t machine_format_index_e();  // 7
std::int32_t machine_format_index_f();  // 0
std::int32_t machine_query_zero_a();    // 0
std::int32_t machine_query_zero_b();    // 0

// by_address_convention: the first entry whose name agrees with name over the shorter of the two
// lengths; status 0, MACHINE_FORMAT_UNKNOWN for an empty name or no agreement,
// MACHINE_FORMAT_NAME_TOO_LONG for a length above 132.
void machine_format_find(const counted_string* name, std::int32_t* index, std::int32_t* status);
// Copies the name of entry index (0 to 15) or index - 64 (64 to 79) with its zero byte into text
// (MACHINE_FORMAT_NAME_SIZE bytes); any other index gives the 5-byte text "NONE".
void machine_format_name(const std::int32_t* index, char* text);

// A further word kept for callers.
void conversion_word_set(const std::int32_t* value);
std::int32_t conversion_word_get();

// ---- Conversions in place from the selected source to the selected target
// ------------------------ Each does nothing when the selection does not call for it. A
// floating-point value that the target cannot hold (or a source value that stands for no number)
// becomes 0 with a warning; its mantissa is cut, never rounded.
void swap_bytes16(std::int16_t* value);  // when the byte orders differ
void swap_bytes16_by_address(std::int16_t* value);
void swap_bytes16_array(std::int32_t n, void* data);
void swap_bytes16_array_n(const std::int32_t* n, void* data);
void swap_bytes32(std::int32_t* value);  // when the byte orders differ
void swap_bytes32_by_address(std::int32_t* value);
void swap_bytes32_array(std::int32_t n, void* data);
void convert_float_format(void* value);  // 4 bytes, when the single formats or byte orders differ
void convert_float_by_address(void* value);
void convert_floats(std::int32_t n, void* data);
void convert_floats_n(const std::int32_t* n, void* data);
void convert_double_format(void* value);  // 8 bytes, when the double formats or byte orders differ
void convert_double_by_address(void* value);
void convert_doubles(std::int32_t n, void* data);
// Characters, when the character sets differ: towards EBCDIC when that is the target, else
// towards ASCII.
void convert_char(char* character);
void convert_char_int(std::int32_t* character);  // the character in the low byte of a word
void convert_chars(std::int32_t n, char* data);
void convert_chars_n(const std::int32_t* n, char* data);
void convert_string(char* text);  // up to its zero byte

// 1 when address lies on the live part of the program's stack: strictly between the current frame
// and the stack's outer end.
std::int32_t stack_address_test(const void* address);
