// The placed items of the motion interpreter (class 111, subtypes 1 to 10) and their auxiliary
// entities (links of class 114, row entities of class 118): rows of a reference, four integers and
// six doubles, with one further integer and six further doubles, read one row at a time into the
// current placed item that the row writers write back; row ranges {first row, rows} merged by run;
// the builders of rows and links; flag words with the day and time they were set; and the element
// cursor over the rows of the current item. Every argument by address; rows count from 1; a status
// is 0 on success.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"

// ---- Attributes --------------------------------------------------------------------------------
// The rows of a placed item (or of the row entity a row of subtypes 1 and 3 names): the row's
// reference, its integers (the second is the run key) and doubles, and its further integer and
// doubles.
constexpr attribute_key PLACED_ITEM_REFS_KEY =
    attribute_key_make_reference(757, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key PLACED_ITEM_REFS_INVERSE_KEY =
    attribute_key_make_reference(757, 0, INVERSE_MODE_INVERSE);
constexpr std::int32_t PLACED_ITEM_INTS = 4;
constexpr std::int32_t PLACED_ITEM_REALS = 6;
constexpr attribute_key PLACED_ITEM_INTS_KEY =
    attribute_key_make_plain(758, PLACED_ITEM_INTS, VALUE_TYPE_INT32);
constexpr attribute_key PLACED_ITEM_REALS_KEY =
    attribute_key_make_plain(759, PLACED_ITEM_REALS, VALUE_TYPE_FLOAT64);
constexpr attribute_key PLACED_ITEM_EXTRA_INT_KEY = attribute_key_make_plain(811, 1, VALUE_TYPE_INT32);
constexpr attribute_key PLACED_ITEM_EXTRA_REALS_KEY =
    attribute_key_make_plain(812, PLACED_ITEM_REALS, VALUE_TYPE_FLOAT64);
// The links of an item: its first link list (pieces and inserted links) and its second link.
constexpr attribute_key PLACED_ITEM_LINK_KEY =
    attribute_key_make_reference(813, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key PLACED_ITEM_LINK_INVERSE_KEY =
    attribute_key_make_reference(813, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key PLACED_ITEM_SECOND_LINK_KEY =
    attribute_key_make_reference(814, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key PLACED_ITEM_SECOND_LINK_INVERSE_KEY =
    attribute_key_make_reference(814, 0, INVERSE_MODE_INVERSE);
// The flag row of an entity: the flag word, the day number and the time of day it was set.
constexpr std::int32_t ITEM_FLAG_ROW_WIDTH = 3;
constexpr attribute_key ITEM_FLAGS_KEY =
    attribute_key_make_plain(815, ITEM_FLAG_ROW_WIDTH, VALUE_TYPE_INT32);
// The flag-word bit of a closed item: its last element runs on into its first.
constexpr std::int32_t ITEM_CLOSED_BIT = 64;

// ---- Elements ------------------------------------------------------------------------------------
// An element is a row of a placed item, read by the reader of the item's subtype: its reference is
// the element's curve; its integers the flag word, the run key and the curve kind; its doubles
// the parameter range (start, end), the two stored parameters and the two angles of its span; its
// further doubles (on the row's target: the row entity of subtypes 1 and 3, else the item) the
// first two axes of the element's frame. The geometry row beside them (same target and row): the
// end points in the element's plane (2 + 2), the start and end directions (3 + 3), the element's
// point (3), the plane's offset from the world origin along its normal and the cursor parameter.
constexpr std::int32_t PLACED_ELEMENT_GEOMETRY = 15;
constexpr attribute_key PLACED_ELEMENT_GEOMETRY_KEY =
    attribute_key_make_plain(804, PLACED_ELEMENT_GEOMETRY, VALUE_TYPE_FLOAT64);
// The fields of the element's flag word: the form (bits 0 to 5), the closed flag (ITEM_CLOSED_BIT)
// and the rest (bits 7 and up).
constexpr std::int32_t ELEMENT_FORM_BITS = 6;
constexpr std::int32_t ELEMENT_CLOSED_OFFSET = 6;
constexpr std::int32_t ELEMENT_REST_OFFSET = 7;
// The curve kind whose range is taken about the middle of its range (a curve of its own stored
// data: its range is re-parameterised, not adjusted on the entity's curve).
constexpr std::int32_t ELEMENT_CURVE_STORED = 5;

struct placed_element_record {
    std::int32_t form;
    std::int32_t closed;
    std::int32_t rest;
    std::int32_t curve_kind;
    double range[2];   // start, end
    double stored[2];  // the element's two stored parameters
    double angles[2];  // a1, a2
    double start[2];   // the end points in the element's plane
    double end[2];
    double directions[6];  // at the start, at the end
    double normal[3];      // their cross product
    double point[3];
    double plane_offset;
    double parameter;         // t
    double frame[12];         // origin and three axes of the element frame
    double span;              // of the element frame
    entity_tag curve;         // the element's curve (the row's reference)
    std::int32_t loaded_row;  // the row the record was read from, and is stored into
};

// ---- The current placed item (overwritten by every read) -------------------------------------
struct placed_item_state {
    entity_tag item;
    std::int32_t subtype;
    std::int32_t ints[PLACED_ITEM_INTS];  // the second is the run key
    double reals[PLACED_ITEM_REALS];
    entity_tag row_ref;
    std::int32_t second_int;                  // subtypes 1 and 3
    double second_reals[PLACED_ITEM_REALS];   // subtype 10
    double third_reals[PLACED_ITEM_REALS];    // subtypes 1 and 3
    std::int32_t row_flag;                    // subtype 10
    // The element cursor.
    std::int32_t element_count;
    std::int32_t cursor;
    entity_tag element_entity;
    placed_element_record element;
    std::int32_t edited_row;  // the element chosen with the cursor, whose neighbours follow it
    entity_tag edited_curve;
};
placed_item_state* placed_item_current();

// ---- Row reading ---------------------------------------------------------------------------------
// The row of the current item by the reader of the kind: 1 for an item not of class 111, 2 for a
// subtype outside 1 to 10, 3 when the kind has no reader (5, 6, 7, 9 and the others) or the
// reader refuses the row.
void placed_item_row_read(const std::int32_t* kind, const std::int32_t* row, std::int32_t* status);
// The readers by kind: status 1 (nothing read) for a row outside 1 to the row count.
void placed_item_read_kind1(const std::int32_t* row, std::int32_t* status);
void placed_item_read_kind2(const std::int32_t* row, std::int32_t* status);
void placed_item_read_kind3(const std::int32_t* row, std::int32_t* status);
void placed_item_read_kind4(const entity_tag* item, const std::int32_t* row, entity_tag* ref_out,
                            std::int32_t* ints_out, double* reals_out, std::int32_t* status);
void placed_item_read_kind8(const std::int32_t* row, std::int32_t* status);
void placed_item_read_kind10(const std::int32_t* row, std::int32_t* status);
// 0, or for a current item of subtype 1 or 3 its row count.
void placed_item_row_count(std::int32_t* count);
// Makes the tag the current item and applies the range operation of its subtype to a and b: 2
// takes b into an empty a, 4 tells whether their first rows differ, 5 and 6 do nothing, the
// others merge b into a.
void placed_item_select(const entity_tag* tag, std::int32_t a[2], const std::int32_t b[2],
                        std::int32_t* result);

// ---- Row ranges ------------------------------------------------------------------------------
void item_ranges_differ(const std::int32_t a[2], const std::int32_t b[2], std::int32_t* result);
void item_range_take(std::int32_t a[2], const std::int32_t b[2], std::int32_t* result);
// Merges b into a on the current item: result 1 (a unchanged) when their rows have different run
// keys, else 0 with a covering both, or, when they lie apart, 0 rows at the start of a's run.
void item_ranges_merge(std::int32_t a[2], const std::int32_t b[2], std::int32_t* result);
// One step along the run of elements (consecutive rows naming the same entity) at the position
// of the current item: back by one when the element before is of the run, else (unless the item
// is closed) forward to the run's last element.
void motion_item_run_end(std::int32_t* position);

// ---- Other readers and the link writer -------------------------------------------------------
void item_row_ints_refs_get(const entity_tag* tag, const std::int32_t* row, std::int32_t* ints_out,
                            entity_tag* refs_out, std::int32_t* status);
void item_row_ref_get(const entity_tag* tag, const std::int32_t* row, entity_tag* refs_out,
                      std::int32_t* status);
// The reference of the row: status 1 and reference 0 for a row outside 1 to the count.
void item_row_ref_read(const entity_tag* tag, const std::int32_t* row, entity_tag* ref_out,
                       std::int32_t* status);
// The one link of the first (second) link attribute with its integers and doubles: status 1 when
// the attribute has not exactly one row.
void item_first_link_get(const entity_tag* tag, entity_tag* ref_out, std::int32_t* ints_out,
                         double* reals_out, std::int32_t* status);
void item_second_link_get(const entity_tag* tag, entity_tag* ref_out, std::int32_t* ints_out,
                          double* reals_out, std::int32_t* status);
// A new link entity inserted at the row of the item's link list, referring to the target and
// holding the integers and doubles.
void item_link_insert(const entity_tag* item, const std::int32_t* row, const entity_tag* target,
                      const std::int32_t* ints, const double* reals, entity_tag* link_out);

// ---- Builders ----------------------------------------------------------------------------------
void item_create_class_114(entity_tag* out);
void item_create_class_118(const std::int32_t* subtype, entity_tag* out);
// A new link entity of class 114 appended to the item's links, holding one row.
void item_piece_add(const entity_tag* item, const entity_tag* refs, const std::int32_t* ints,
                    const double* reals, entity_tag* piece_out);
// One row appended to the item (the further integer and doubles start at 0).
void item_row_add(const entity_tag* item, const entity_tag* refs, const std::int32_t* ints,
                  const double* reals);
// Bit values of the row writers: 1 the reference, 4 the integers, 8 the doubles.
void item_row1_put(const entity_tag* item, const std::int32_t* flags, const entity_tag* refs,
                   const std::int32_t* ints, const double* reals, std::int32_t* status);
void item_row_put(const entity_tag* item, const std::int32_t* row, const std::int32_t* flags,
                  const entity_tag* refs, const std::int32_t* ints, const double* reals,
                  std::int32_t* status);
void item_row_refs_ints_get(const entity_tag* item, const std::int32_t* row, entity_tag* refs_out,
                            std::int32_t* ints_out);

// ---- Flag words --------------------------------------------------------------------------------
// Bit 9 clears the entity's flag word, bits 0 to 8 set their value; the day and time of the change
// are kept behind it.
void item_bits_set(const entity_tag* item, const std::int32_t* bit);
void items_bits_set(const entity_tag* item, const std::int32_t* count, const std::int32_t* bit);
void item_single_int_get(const entity_tag* item, const std::int32_t* row, const std::int32_t* count,
                         std::int32_t* buffer, std::int32_t* status);
void item_int_append(const entity_tag* item, const std::int32_t* values, const std::int32_t* count);
void item_element_ref_get(const entity_tag* item, const std::int32_t* element, entity_tag* ref_out,
                          std::int32_t* status);

// ---- Writers of the current item ---------------------------------------------------------------
// Writes the current item's fields into the row by the writer of the kind (1, 2, 3, 4, 8, 10; the
// others write nothing): 2 for an item not of class 111, 3 for a subtype outside 1 to 10, 1 for a
// row outside the rows.
void placed_item_row_write(const std::int32_t* kind, const std::int32_t* row,
                           const std::int32_t* flags, std::int32_t* status);

// ---- Element cursor ------------------------------------------------------------------------------
// Makes the item current with the cursor at the element (1 for 0) and loads that element.
void placed_item_cursor_select(const entity_tag* item, const std::int32_t* element);
// To the next element when it names the same entity, else (unless closed) back to the first
// element of the run; then loads it.
void placed_item_step_same_forward();
// The mirror image: to the previous element of the run, else (unless closed) to its last.
void placed_item_step_same_back();
// The element at the cursor into the element record (the row it came from kept); a row that cannot
// be read leaves the record.
void placed_item_element_load();
// The element record packed back (the closed flag as ITEM_CLOSED_BIT) and written into the row it
// was loaded from; *status as placed_item_row_write's (1 when nothing was loaded).
void placed_item_element_store(std::int32_t* status);
// The element frame of the element at the cursor: origin (the element's point carried along the
// normal onto the element's plane), the first two axes of its row with their unit cross product;
// the span from its two angles (degrees): the smaller, or their sum when that is zero, in radians.
void placed_item_element_frame();
// The range of the element at the cursor brought in line with the edited element: on the edited
// row itself the range becomes its two stored parameters (in the current range's order); on
// another element of the same curve the range is re-taken at its start (about its middle for
// ELEMENT_CURVE_STORED), by the curve services' range mode, keeping its share of the cursor
// parameter. The end points are recomputed in the plane of the placement and the element stored.
void placed_item_element_update(const double placement[12], std::int32_t* status);
// out := the transpose of the frame record's 3x3 (elements 1 to 9, by columns) times the matrix
// (by columns), its first two columns divided by |s| and its third by s, s the record's element
// 13 (the scale of a placement record: rotation, translation, scale); a scale of 0 leaves the
// product unscaled.
void item_frame_scaled(const double matrix[9], const double frame_record[13], double out[9]);
