// The entity accessor layer: small public readers and writers, one per attribute and result
// shape, through which the display, picking, the kernel interface, the application modules, the
// motion interpreter and the converters read and write entity data without naming attribute key
// words. Each accessor carries a fixed descriptor (the attribute's key or its slot of the
// attribute key table, a fixed row, first position and count, how it treats an occurrence, and
// what it answers when the attribute is absent); the descriptors are one table in accessors.cpp.
//
// Every argument is passed by address: handles, rows, counts and arrays. Results go to
// out-arguments; the return value is 0, except for the count accessors (the row count) and the
// property accessors (the value). Rows and positions count from 1. An array out-argument is the
// caller's buffer, large enough for the descriptor's count (ACCESSOR_* below); a reader of every
// row refuses a list longer than ACCESSOR_LIST_ROWS rather than write past such a buffer.
// Accessors never allocate and keep no state.
//
// Occurrences. An accessor of mode none hands the handle to the entity database as given, which
// counts no attribute on an occurrence, so a presence-tested accessor answers its default; mode
// resolved follows a proxy (not an instance) to its target; mode target follows any occurrence;
// mode placed reads the target and then places lengths by the placement of the handle given;
// mode rejected refuses an occurrence with ACCESS_PROXY_REFUSED before it writes. Writers of this
// layer hand the handle on as given (mode none): the entity database refuses to overwrite an
// occurrence's values.
//
// Errors of the entity database (wrong key kind 630005, rows out of range 630006 and 630010, a
// missing entity) unwind to the caller's guard as its readers raise them; presence-tested
// accessors never report an absent attribute.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/counted.h"
#include "runtime/message_codes.h"

// ---- Sizes of the fixed buffers -----------------------------------------------------------------
constexpr std::int32_t ACCESSOR_LIST_ROWS = 1024;      // rows a whole-list reader returns at most
constexpr std::int32_t ACCESSOR_ROW_INTS = 3;          // ints of a list row (entity_row_append_a)
constexpr std::int32_t ACCESSOR_ROW_GROUP = 2;         // doubles of each of a row's two groups
constexpr std::int32_t ACCESSOR_NAME_CHARACTERS = 32;  // entity_item_name_get: most characters
constexpr std::int32_t ACCESSOR_FRAME_DOUBLES = 9;     // a frame: three axes

// ---- Occurrence helpers -------------------------------------------------------------------------
// Reports ACCESS_PROXY_REFUSED (error, unwinds) with the handle when it names an occurrence.
void proxy_handle_reject(std::uint32_t tag);
void proxy_handle_reject_ref(const std::uint32_t* tag);
// The target of a proxy that is not an instance, else the handle itself.
void proxy_target_resolve(std::uint32_t tag, std::uint32_t* out);
void proxy_target_resolve_ref(const std::uint32_t* tag, std::uint32_t* out);
// The same as a value: the entity a tag stands for after following any proxy.
inline std::uint32_t proxy_target_resolved(const std::uint32_t* tag) {
    std::uint32_t out = 0;
    proxy_target_resolve_ref(tag, &out);
    return out;
}

// ---- Counts -------------------------------------------------------------------------------------
std::int32_t entity_list_count_a(const entity_tag* tag);
std::int32_t entity_list_count_b(const entity_tag* tag);
std::int32_t entity_list_count_c(const entity_tag* tag);
std::int32_t entity_list_count_d(const entity_tag* tag);
std::int32_t entity_list_count_e(const entity_tag* tag);
std::int32_t entity_list_count_g(const entity_tag* tag);
std::int32_t entity_list_count_h(const entity_tag* tag);
std::int32_t entity_attr_count_f(const entity_tag* tag);
std::int32_t entity_attr_count_g(const entity_tag* tag);
std::int32_t entity_attr_count_h(const entity_tag* tag);
// The rows of the drawing-system pair (entity_real_rows_get reads the first two).
std::int32_t entity_real_rows_count(const entity_tag* tag);
std::int32_t entity_attr_count_i(const entity_tag* tag);
std::int32_t entity_list_count_f(const entity_tag* tag, std::int32_t* count_out);
// The items of a planar record entity (access/access.h).
std::int32_t class14_item_count(const entity_tag* tag, std::int32_t* count_out);
std::int32_t entity_target_attr_count(const entity_tag* tag, std::int32_t* count_out);
// The members of the entity's occurrence target (any occurrence followed), for the converters.
std::int32_t entity_members_count(const entity_tag* tag, std::int32_t* count_out);
std::int32_t entity_attr_present_a(const entity_tag* tag);  // 1 when the attribute has rows
// The count of a second attribute of the entity that the reference at the row names.
std::int32_t entity_list_ref_count_at(const entity_tag* tag, const std::int32_t* row);

// ---- One reference at a row ---------------------------------------------------------------------
std::int32_t entity_list_ref_at_get_a(const entity_tag* tag, const std::int32_t* row,
                                      entity_tag* out);
std::int32_t entity_list_ref_at_get_b(const entity_tag* tag, const std::int32_t* row,
                                      entity_tag* out);
// Out 0 when the tag is 0 or the list has fewer rows than the row asked.
std::int32_t entity_list_ref_at_get_c(const entity_tag* tag, const std::int32_t* row,
                                      entity_tag* out);
std::int32_t entity_list_ref_at_get_d(const entity_tag* tag, const std::int32_t* row,
                                      entity_tag* out);
std::int32_t entity_list_ref_at_get_e(const entity_tag* tag, const std::int32_t* row,
                                      entity_tag* out);
// The reference at the fixed row; out 0 when the tag is 0 or the attribute absent.
std::int32_t entity_ref_at_row_get_opt(const entity_tag* tag, entity_tag* out);
// Out 0 when the tag is an occurrence proxy (not an instance).
std::int32_t entity_ref_at_get_unless_proxy(const entity_tag* tag, const std::int32_t* row,
                                            entity_tag* out);
// The member at the row; out 0 for any occurrence, whose members are its target's.
std::int32_t entity_member_ref_at(const entity_tag* tag, const std::int32_t* row, entity_tag* out);
// entity_list_ref_at_get_b and entity_reals_get_at at the same row.
std::int32_t entity_list_ref_reals_get(const entity_tag* tag, const std::int32_t* row,
                                       entity_tag* ref_out, double* doubles_out);

// ---- References ---------------------------------------------------------------------------------
// The single reference at the fixed row; out 0 when absent.
std::int32_t entity_ref_attr_get(const entity_tag* tag, entity_tag* out);
std::int32_t entity_ref_attr_get_b(const entity_tag* tag, entity_tag* out);
// Found 1 with the reference; found 0 and out untouched when absent.
std::int32_t entity_ref_attr_get_flag(const entity_tag* tag, entity_tag* out,
                                      std::int32_t* found_out);
std::int32_t entity_refs_get(const entity_tag* tag, entity_tag* out);  // the fixed rows
// The count and every row (count 0 when absent); a proxy that is not an instance reads its
// target.
std::int32_t entity_ref_list_get(const entity_tag* tag, std::int32_t* count_out,
                                 entity_tag* list_out);
// Rows first .. first + count - 1; ok 0 (out untouched) when the list is empty or shorter, or
// first is not positive.
std::int32_t entity_list_range_get(const entity_tag* tag, const std::int32_t* first,
                                   const std::int32_t* count, entity_tag* out,
                                   std::int32_t* ok_out);
// The descriptor's count of rows from a row.
std::int32_t entity_list_get_b(const entity_tag* tag, const std::int32_t* row, entity_tag* out);
std::int32_t entity_list_get_c(const entity_tag* tag, const std::int32_t* row, entity_tag* out);
// The first row; found 0 and ref 0 when absent.
std::int32_t entity_list_get_flag(const entity_tag* tag, std::int32_t* found_out,
                                  entity_tag* ref_out);
std::int32_t entity_ref_rows_get_resolved(const entity_tag* tag, entity_tag* out);
// The references of two fixed attributes at the fixed row.
std::int32_t entity_ref_pair_get(const entity_tag* tag, entity_tag* a_out, entity_tag* b_out);
std::int32_t entity_refs_get_b(const entity_tag* tag, std::int32_t* count_out,
                               entity_tag* list_out);
std::int32_t entity_refs_get_c(const entity_tag* tag, std::int32_t* count_out,
                               entity_tag* list_out);
// Every reference of the attribute that a code picks: the first word of the record for _a.
std::int32_t entity_refs_by_code_get_a(const entity_tag* tag, const std::int32_t* code_record,
                                       std::int32_t* count_out, entity_tag* list_out);
std::int32_t entity_refs_by_code_get_b(const entity_tag* tag, const std::int32_t* code,
                                       std::int32_t* count_out, entity_tag* list_out);
// For each row the nine doubles of the referenced entity's frame (nine zeros for an empty
// reference), row k at doubles 9(k - 1); nothing for tag 0 or an absent attribute.
std::int32_t entity_ref_frames_get(const entity_tag* tag, double* frames_out);

// ---- Integers -----------------------------------------------------------------------------------
std::int32_t entity_int_attr_get(const entity_tag* tag, std::int32_t* out);    // 0 when absent
std::int32_t entity_int_attr_get_b(const entity_tag* tag, std::int32_t* out);  // 0 when absent
std::int32_t entity_int_attr_get_c(const entity_tag* tag, std::int32_t* out);  // out[0] 0
std::int32_t entity_int_attr_get_default1(const entity_tag* tag, std::int32_t* out);  // 1
// The cut annotation whose parameter record governs the entity: row 1 of its parameter-record
// list (KEY_SLOT_PARAM_RECORD_LINK); 0 when the entity has none.
std::int32_t entity_int_attr_get_opt(const entity_tag* tag, entity_tag* out);
std::int32_t entity_first_ref_get(const entity_tag* tag);  // -1 when absent
std::int32_t entity_ints_get_a(const entity_tag* tag, std::int32_t* out);
std::int32_t entity_ints_get_b(const entity_tag* tag, std::int32_t* out);
std::int32_t entity_ints_get_c(const entity_tag* tag, std::int32_t* out);
std::int32_t entity_int_rows_get_a(const entity_tag* tag, std::int32_t* out);
std::int32_t entity_int_rows_get_b(const entity_tag* tag, std::int32_t* out);
std::int32_t entity_int_rows_get_resolved(const entity_tag* tag, std::int32_t* out);
// Four one-int rows, one to each out.
std::int32_t entity_int_words_get(const entity_tag* tag, std::int32_t* a_out, std::int32_t* b_out,
                                  std::int32_t* c_out, std::int32_t* d_out);
// Count rows from row + 1; nothing read when count is not positive.
std::int32_t entity_int_rows_get_from(const entity_tag* tag, const std::int32_t* row,
                                      const std::int32_t* count, std::int32_t* out);
// The int rows with present 1; absent: present 0 and the fixed default block in out.
std::int32_t entity_refs_or_default(const entity_tag* tag, std::int32_t* out,
                                    std::int32_t* present_out);
// The first row (from 1) of entity_list_ref_at_get_b's list that holds the value; 0 when none.
std::int32_t entity_list_find(const entity_tag* tag, const std::int32_t* value,
                              std::int32_t* row_out);
// The int row of the parallel attribute at the row of the value in the list of
// entity_list_count_b; a parallel attribute shorter than the list is first grown to its length.
std::int32_t entity_row_for_value_get(const entity_tag* tag, const std::int32_t* value,
                                      std::int32_t* out);
// Overwrites that parallel row; nothing when the value is not in the list.
std::int32_t entity_row_for_value_put(const entity_tag* tag, const std::int32_t* value,
                                      const std::int32_t* ints);

// ---- Doubles ------------------------------------------------------------------------------------
std::int32_t entity_reals_get_a(const entity_tag* tag, double* out);
std::int32_t entity_reals_get_b(const entity_tag* tag, double* out);
std::int32_t entity_reals_get_c(const entity_tag* tag, double* out);
std::int32_t entity_reals_get_d(const entity_tag* tag, double* out);
std::int32_t entity_reals_get_e(const entity_tag* tag, double* out);
std::int32_t entity_reals_get_f(const entity_tag* tag, double* out);
std::int32_t entity_frame_reals_get(const entity_tag* tag, double* out);
std::int32_t class29_reals_get(const entity_tag* tag, double* out);
std::int32_t entity_reals_get_at(const entity_tag* tag, const std::int32_t* row, double* out);
std::int32_t entity_reals_get_at_b(const entity_tag* tag, const std::int32_t* row, double* out);
// The first two rows: the pair of a drawing system.
std::int32_t entity_real_rows_get(const entity_tag* tag, double* out);
std::int32_t entity_real_rows_get_b(const entity_tag* tag, double* out);
// The descriptor's count of rows from a row.
std::int32_t class13_real_rows_get(const entity_tag* tag, const std::int32_t* row, double* out);
// A block of rows: its first part into doubles_out, the double after it into pair_out.
std::int32_t entity_real_rows_get_c(const entity_tag* tag, double* doubles_out, double* pair_out);
std::int32_t entity_real_rows_get_resolved(const entity_tag* tag, double* out);
std::int32_t entity_real_rows_get_target(const entity_tag* tag, double* out);
// Present 1 when read; absent: out[0] 0.0 and present 0.
std::int32_t entity_real_rows_get_opt_a(const entity_tag* tag, double* out,
                                        std::int32_t* present_out);
std::int32_t entity_real_rows_get_opt_b(const entity_tag* tag, double* out,
                                        std::int32_t* present_out);
std::int32_t entity_real_rows_get_opt_c(const entity_tag* tag, double* out);  // untouched
std::int32_t entity_real_rows_get_opt_d(const entity_tag* tag, double* out);  // untouched
std::int32_t entity_real_rows_get_opt_e(const entity_tag* tag, double* out);  // out[0] 0.0
// Read only when the attribute has exactly one row; else out[0] 0.0.
std::int32_t entity_reals_get_opt_a(const entity_tag* tag, double* out);
// Two doubles: (0.0, 1.0) unless the attribute holds them.
std::int32_t entity_interval_get(const entity_tag* tag, double* out);
// Every row as a point, row k at doubles 3(k - 1); count 0 when absent.
std::int32_t entity_points_get_all(const entity_tag* tag, std::int32_t* count_out,
                                   double* points_out);
// The first of three fixed attributes that has exactly one row: double rows into a (kind 1),
// its text with the text's length into text (kind 2), double rows into b (kind 3); kind 0 when
// none has.
std::int32_t entity_alt_record_get(const entity_tag* tag, std::int32_t* kind_out,
                                   counted_string* text_out, double* a_out, double* b_out);
// The row count; when it is exactly 1, the two double groups of the fixed row.
std::int32_t entity_reals_pair_get(const entity_tag* tag, double* a_out, double* b_out,
                                   std::int32_t* count_out);
// The ints and both double groups of the last row (all cleared first).
std::int32_t entity_last_row_get(const entity_tag* tag, std::int32_t* ints_out, double* a_out,
                                 double* b_out);
// The ints and doubles of the fixed row.
std::int32_t entity_ints_reals_get_a(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
std::int32_t entity_ints_reals_get_b(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
std::int32_t entity_ints_reals_get_c(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
std::int32_t entity_ints_reals_get_d(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
std::int32_t entity_ints_reals_get_e(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
std::int32_t entity_ints_reals_get_f(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
std::int32_t entity_ints_reals_get_g(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
std::int32_t entity_ints_reals_get_h(const entity_tag* tag, std::int32_t* ints_out,
                                     double* doubles_out);
// The text at row n + 1 of a fixed text attribute (at most ACCESSOR_NAME_CHARACTERS characters,
// not terminated) with its length.
std::int32_t entity_item_name_get(const entity_tag* tag, const std::int32_t* item,
                                  std::int32_t* length_out, char* text_out);
// The text of the fixed row's text field with its length, then its ints and doubles.
std::int32_t entity_text_ints_reals_get(const entity_tag* tag, counted_string* text_out,
                                        std::int32_t* ints_out, double* doubles_out);
// The ints and doubles of the fixed row, the first two doubles lengths placed by the handle's
// placement; absent: three ints 0 and two doubles 0.0.
std::int32_t entity_ints_reals_get_placed(const entity_tag* tag, std::int32_t* ints_out,
                                          double* doubles_out);
// Four doubles cleared, the row count written, read only when it is exactly 1; the first two
// doubles are lengths.
std::int32_t entity_values_get_placed_b(const entity_tag* tag, double* doubles_out,
                                        std::int32_t* count_out);
// Double rows; the first double is a length. Absent: out[0] 0.0.
std::int32_t entity_values_get_placed_c(const entity_tag* tag, double* out);

// ---- Properties (the value is the return value) -------------------------------------------------
std::int32_t entity_property_get_a(const entity_tag* tag);
std::int32_t entity_property_get_b(const entity_tag* tag);
std::int32_t entity_property_get_c(const entity_tag* tag);
// For class 70 the compound property flag, for other classes a fixed code.
std::int32_t entity_property_get_d(const entity_tag* tag);
// One code read into a property record; its words 1, 3 and 2 (from 0) go to a, b and c: the
// colour, the line style and the width class.
std::int32_t entity_property_triplet_get(const entity_tag* tag, std::int32_t* a_out,
                                         std::int32_t* b_out, std::int32_t* c_out);
// Property 7 of the entity whose tag is the record's first word, when its class has type flag 2;
// else 0.
std::int32_t entity_property7_get(const entity_tag* record);
// True when the class has type flag 2 and property 7 is 1.
std::int32_t entity_visible_test(const entity_tag* tag);
// The resolved first value of the property record.
std::int32_t entity_property_word6_get(const entity_tag* tag);
struct entity_property_summary {
    std::int32_t level;   // the second value
    std::int32_t flag;    // bit 2, 0 or 1
    std::int32_t colour;  // the shown first value
    std::int32_t style;   // the three-bit value
    std::int32_t weight;  // the two-bit level field
};
std::int32_t entity_properties_summary_get(const entity_tag* tag, entity_property_summary* out);
// The flag that enables range copies (bit 4).
std::int32_t entity_range_flag_get(const entity_tag* tag);

// ---- Class, state and small queries -------------------------------------------------------------
std::int32_t entity_class_code(const entity_tag* tag);    // an occurrence: of its target
std::int32_t entity_subtype_code(const entity_tag* tag);  // an occurrence: of its target
std::int32_t entity_class_subtype_get(const entity_tag* tag, std::int32_t* class_out,
                                      std::int32_t* subtype_out);
std::int32_t entity_state_if_valid(const entity_tag* tag);  // 0 for a handle not valid
std::int32_t entity_exists(const entity_tag* tag);          // 1 when the handle has an object
// 1 when the entity lies in the second current container.
std::int32_t entity_in_second_container(entity_tag tag);
std::int32_t entity_in_second_container_ref(const entity_tag* tag);
// a = -1; b = -1 when the entity has inverse and marked references, else 0; c = -1 when it
// has forward and text references, else 0.
std::int32_t entity_ref_counts_flags(const entity_tag* tag, std::int32_t* a_out,
                                     std::int32_t* b_out, std::int32_t* c_out);
std::int32_t int_equal_ref(const std::int32_t* a, const std::int32_t* b);
double tolerance_base_get();    // tolerance table entry 0
double tolerance_length_get();  // entry 1
double tolerance_entry2_get();  // entry 2
// Kinds 0 to 2: 1 when |a - b| is at most |entry kind|; above 2: at most entry 0 squared.
std::int32_t tolerance_equal(const double* a, const double* b, const std::int32_t* kind);
double constant_real_get_a();
double constant_real_get_b();

// ---- Writers ------------------------------------------------------------------------------------
std::int32_t entity_reals_put_a(const entity_tag* tag, const double* values);
std::int32_t entity_reals_put_b(const entity_tag* tag, const double* values);
std::int32_t entity_reals_put_c(const entity_tag* tag, const double* values);
std::int32_t entity_reals_put_d(const entity_tag* tag, const double* values);
std::int32_t entity_reals_put_e(const entity_tag* tag, const double* values);
std::int32_t entity_reals_put_f(const entity_tag* tag, const double* values);
std::int32_t entity_reals_put_at(const entity_tag* tag, const std::int32_t* row,
                                 const double* values);
std::int32_t entity_reals_put_at_b(const entity_tag* tag, const std::int32_t* row,
                                   const double* values);
std::int32_t entity_reals_put_pair(const entity_tag* tag, const double* a, const double* b);
std::int32_t entity_ints_set(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_int_rows_put_a(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_int_rows_put_b(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_int_rows_put_c(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_int_rows_put_d(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_real_rows_put_a(const entity_tag* tag, const double* values);
std::int32_t entity_real_rows_put_b(const entity_tag* tag, const double* values);
std::int32_t entity_ints_append_a(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_ints_append_b(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_ints_append_c(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_reals_append_a(const entity_tag* tag, const double* values);
std::int32_t entity_reals_append_b(const entity_tag* tag, const double* values);
// n rows of one fixed int, n the record's first word; nothing when n is not positive.
std::int32_t entity_int_rows_append_n(const entity_tag* tag, const std::int32_t* record);
// Overwrite the rows when the attribute has rows, else append them.
std::int32_t entity_int_rows_set_a(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_int_rows_set_b(const entity_tag* tag, const std::int32_t* values);
std::int32_t entity_real_rows_set_a(const entity_tag* tag, const double* values);
std::int32_t entity_real_rows_set_b(const entity_tag* tag, const double* values);
// Delete the rows when the attribute has exactly one row.
std::int32_t entity_int_rows_clear(const entity_tag* tag);
std::int32_t entity_real_rows_clear_a(const entity_tag* tag);
std::int32_t entity_real_rows_clear_b(const entity_tag* tag);
// Mode 1 appends the one-int attribute (0) when it is absent; mode 2 deletes its rows when
// present; other modes do nothing.
std::int32_t entity_flag_attr_set(const entity_tag* tag, const std::int32_t* mode);
// Deletes the fixed row of the reference attribute when the tag is nonzero and the attribute
// present; orphaned dependents are processed.
std::int32_t entity_ref_attr_clear(const entity_tag* tag);
std::int32_t entity_ref_row_delete_a(const entity_tag* tag,
                                     const std::int32_t* row);  // row 0: none
// Replaces the reference at a row, moving the inverse link.
std::int32_t entity_ref_put_at(const entity_tag* tag, const std::int32_t* row,
                               const entity_tag* target);
// Appends a row to a list attribute and writes its ints and two double groups.
std::int32_t entity_row_append_a(const entity_tag* tag, const std::int32_t* ints, const double* a,
                                 const double* b);
// The target must lie in the entity's container (else an error naming both): a row referring
// to it (inverse link kept) with the doubles.
std::int32_t entity_row_add_reals(const entity_tag* tag, const entity_tag* target,
                                  const double* doubles);
// The same with four doubles, in a list of its own (a view and its viewport region).
std::int32_t entity_row_add_reals4(const entity_tag* tag, const entity_tag* target,
                                   const double* doubles);
// That list's row count, and a row's reference and four doubles (rows from 1).
std::int32_t entity_region_rows_count(const entity_tag* tag);
std::int32_t entity_region_row_ref_get(const entity_tag* tag, const std::int32_t* row,
                                       entity_tag* out);
std::int32_t entity_region_row_reals_get(const entity_tag* tag, const std::int32_t* row,
                                         double* out);
std::int32_t entity_refs_append_same_container(const entity_tag* tag, const entity_tag* target);
// The same, with the doubles at the new row and the ints appended to the parallel attribute.
std::int32_t entity_ref_row_add(const entity_tag* tag, const entity_tag* target,
                                const std::int32_t* ints, const double* doubles);
// Deletes the row of the value (entity_list_find) from the list and the parallel attribute.
std::int32_t entity_list_remove_value(const entity_tag* tag, const std::int32_t* value);

// ---- Creation and lookup ------------------------------------------------------------------------
// An entity of a fixed class and subtype in the current context.
std::int32_t entity_create_fixed_a(entity_tag* out);
// The same with one row appended to its list attribute.
std::int32_t list_entity_create(entity_tag* out);
// The same for a view entity.
std::int32_t view_list_entity_create(entity_tag* out);
// The same with three fixed attributes written with fixed data.
std::int32_t entity_create_fixed_b(entity_tag* out);
// A class-53 entity of the subtype in the container (its id).
std::int32_t class53_create(const std::uint32_t* container_id, const std::int32_t* subtype,
                            entity_tag* out);
// The default set of the second current container: a class-53 entity of subtype 38 with two
// empty reference rows, four ints and nine frame doubles, and two named entities; handed to the
// display set-up.
std::int32_t class53_default_set_create(entity_tag* out);
// A class-42 entity of subtype 1 to 3 (any other is an error) in the entity's container,
// inserted into every entity of the entity's fixed reference list.
std::int32_t class42_create_from_list(const entity_tag* tag, const std::int32_t* subtype,
                                      entity_tag* out);
// The first entity of a fixed class whose name equals the counted text (found 0, out 0 when
// none): in the given container, in the current one, and in the second current one.
std::int32_t entity_find_by_name(const char* text, const std::int32_t* length,
                                 const std::uint32_t* container_id, entity_tag* out,
                                 std::int32_t* found_out);
std::int32_t entity_find_by_name_current(const char* text, const std::int32_t* length,
                                         entity_tag* out, std::int32_t* found_out);
std::int32_t entity_find_by_name_current_b(const char* text, const std::int32_t* length,
                                           entity_tag* out, std::int32_t* found_out);

// ---- Display attribute word and display pair ----------------------------------------------------
// The display attribute word (slot KEY_SLOT_DISPLAY_WORD): bit value 2 set for a of 2, bit value 4
// for b of 2, bits 3 to 5 the display level less 1, bit value DISPLAY_WORD_FLAG a flag of its own.
// An entity without the word, or tag 0, reads the module-wide display defaults.
constexpr std::int32_t DISPLAY_DEFAULT_A = 1;
constexpr std::int32_t DISPLAY_DEFAULT_B = 1;
constexpr std::int32_t DISPLAY_DEFAULT_LEVEL = 1;
constexpr std::int32_t DISPLAY_WORD_FLAG = 128;
struct display_attrs_request {
    entity_tag tag;
    std::int32_t* a_out;
    std::int32_t* b_out;
    std::int32_t* level_out;
};
void display_attrs_get(display_attrs_request request);
// Encodes and stores the word, keeping its flag: a level outside 1 to 6 is stored as 1 (levels 7
// and 8 can be read, not written); an entity without the word gets it appended.
struct display_attrs_values {
    entity_tag tag;
    std::int32_t a;
    std::int32_t b;
    std::int32_t level;
};
void display_attrs_set(display_attrs_values values);
// The display pair (slot KEY_SLOT_INT_PAIR): first 4 or 6, second 0 to 2; (4, 0) when absent.
struct int_pair_request {
    entity_tag tag;
    std::int32_t* pair_out;  // first, second
};
void entity_int_pair_read(int_pair_request request);
// Stores the pair after normalising it (a first other than 4 or 6 becomes 4, a second outside 0
// to 2 becomes 0): row 1 overwritten when present, appended otherwise.
struct int_pair_values {
    entity_tag tag;
    std::int32_t pair[2];  // first, second
};
void entity_int_pair_set(int_pair_values values);
// entity_int_pair_set with (first, second).
void pair_make(const entity_tag* tag, const std::int32_t* second, const std::int32_t* first);
void pair_make_ref(const entity_tag* tag, const std::int32_t* second, const std::int32_t* first);
// By-address forms: status 0, then the decoded word; the word written from a, b and level.
void display_attrs_get_ref(const entity_tag* tag, std::int32_t* status, std::int32_t* a,
                           std::int32_t* b, std::int32_t* level);
void display_attrs_set_ref(const entity_tag* tag, const void* unused, const std::int32_t* a,
                           const std::int32_t* b, const std::int32_t* level);
// The word's flag (bit value DISPLAY_WORD_FLAG): 0 for tag 0 or an absent word. Setting it on an
// absent word first writes the word with the values it reads as (the module's defaults).
struct display_flag_request {
    entity_tag tag;
    std::uint8_t* flag_out;
};
void display_attrs_flag_get(display_flag_request request);
struct display_flag_values {
    entity_tag tag;
    std::uint8_t flag;
};
void display_attrs_flag_set(display_flag_values values);
// The pair split into its two values.
void entity_int_pair_get(const entity_tag* tag, std::int32_t* second, std::int32_t* first);
void entity_int_pair_get_ref(const entity_tag* tag, std::int32_t* second, std::int32_t* first);
// The pair as a code from 1 to 6: (6, 0) is 6, a second value of 2 is 4, anything else 1. Codes
// are stored as 1 (4, 0), 2 to 5 (4, 2), 6 (6, 0), any other (4, 0); 2, 3 and 5 read back as 4.
void entity_pair_code_get(const entity_tag* tag, std::int32_t* code);
void entity_pair_code_get_ref(const entity_tag* tag, std::int32_t* code);
void entity_pair_code_set(const entity_tag* tag, const std::int32_t* code);
void entity_pair_code_set_ref(const entity_tag* tag, const std::int32_t* code);

// ---- View entities and their list entities
// -------------------------------------------------------- A view entity in the current model; its
// double attributes (rows overwritten, rows appended) and its two integer attributes (row 1); its
// list entity linked through a reference; an integer appended to a list entity.
void view_entity_make(entity_tag* out);
void view_entity_doubles_a_put(const entity_tag* view, const double* values);
void view_entity_doubles_b_append(const entity_tag* view, const double* values);
void view_entity_int_a_put(const entity_tag* view, const std::int32_t* value);
void view_entity_int_b_put(const entity_tag* view, const std::int32_t* value);
void view_entity_list_link(const entity_tag* view, const entity_tag* list);
// The view a view entity was stored from, each value overwriting the one it had: the slot's
// binding word, translation (3), scale and window (4).
void view_entity_binding_put(const entity_tag* view, const std::int32_t* binding);
void view_entity_translation_put(const entity_tag* view, const double translation[3]);
void view_entity_scale_put(const entity_tag* view, const double* scale);
void view_entity_window_put(const entity_tag* view, const double window[4]);
// The rest of that view: fourth matrix row (3), three-double field (3), factor, mode word and the
// 17 words of its own attribute block; clearing the block removes it (a view without a block of
// its own takes the display's default).
void view_entity_row4_put(const entity_tag* view, const double row4[3]);
void view_entity_triple_put(const entity_tag* view, const double triple[3]);
void view_entity_factor_put(const entity_tag* view, const double* factor);
void view_entity_mode_put(const entity_tag* view, const std::int32_t* mode);
void view_entity_attr_block_put(const entity_tag* view, const std::int32_t block[17]);
void view_entity_attr_block_clear(const entity_tag* view);
void list_entity_int_append(const entity_tag* list, const std::int32_t* value);

// The sheet record of an entity on a layout sheet: the unit flag (SHEET_IN_MODEL_UNITS: its
// lengths are in model units) and the length factor it keeps otherwise. An entity that keeps no
// record is in model units (flag SHEET_IN_MODEL_UNITS, factor 1). An occurrence reads its target's.
struct sheet_record {
    std::int32_t flag;
    double factor;
};
constexpr std::int32_t SHEET_IN_MODEL_UNITS = 1;
void entity_sheet_record_get(const entity_tag* tag, sheet_record* out);
// Writes the entity's sheet record, each value overwriting the one it had.
void entity_sheet_record_put(const entity_tag* tag, const sheet_record* record);
