// The model-data services' readers of annotation blocks (classes 25 and 26) for the annotation
// converters: an annotation's own drawing settings, its origin, its attachments, the two
// reference lines of a line-pair annotation, its item stream (line, arc, text and mark items with
// their segments and arc angles), its extent, its note text and member groups, the point pair of
// a symbol annotation, and the symbol library of stroke symbols. Beside each reader stands the
// writer that gives an annotation what the reader reads; the model builder and the tests make
// their annotations with them. Every reader takes the entity by address; an occurrence is read
// through its target.
//
// All coordinates are in the annotation's plane (x, y; z 0) unless a comment says otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_tag.h"
#include "graphics/text_views/text_layout.h"
#include "runtime/counted.h"
#include "services/model_data/model_items.h"

// ---- Settings ----------------------------------------------------------------------------------
constexpr std::int32_t ANNOTATION_SETTING_INTS = DRAWING_SETTING_INTS;    // 90
constexpr std::int32_t ANNOTATION_SETTING_REALS = DRAWING_SETTING_REALS;  // 49
// The annotation's integer and real settings and its two names (each buffer holds
// DRAWING_SETTING_NAME_LENGTH characters and a terminator). An annotation that keeps no settings
// of its own has the model's; a name neither keeps is left as the caller filled it. Answers 0.
std::int32_t annotation_properties_read(const entity_tag* entity,
                                        std::int32_t ints[ANNOTATION_SETTING_INTS],
                                        double reals[ANNOTATION_SETTING_REALS], char* first_name,
                                        char* second_name);
void annotation_properties_put(entity_tag entity, const std::int32_t ints[ANNOTATION_SETTING_INTS],
                               const double reals[ANNOTATION_SETTING_REALS], const char* first_name,
                               const char* second_name);

// ---- Origin and attachments --------------------------------------------------------------------
// 1 with the origin when the annotation has one, else 0 (origin untouched).
std::int32_t annotation_origin_get(const entity_tag* entity, double origin[3]);
void annotation_origin_put(entity_tag entity, const double origin[3]);

// The number of entities the annotation is attached to, and attachment k (from 1): the target,
// its kind and value; MODEL_ITEM_MISSING (outputs untouched) for k outside 1 to the count.
std::int32_t annotation_attachment_count(const entity_tag* entity);
std::int32_t entprop_query_five_b(const entity_tag* entity, std::int32_t k, entity_tag* target,
                                  std::int32_t* kind, std::int32_t* value);
void annotation_attachment_append(entity_tag entity, entity_tag target, std::int32_t kind,
                                  std::int32_t value);
// Attachment k (from 1) made to hang on another target, its kind and value kept;
// MODEL_ITEM_MISSING (nothing changed) for k outside 1 to the count.
std::int32_t annotation_attachment_retarget(entity_tag entity, std::int32_t k, entity_tag target);
// The annotations with an attachment to the target, each once, in the order the target lists
// them.
std::vector<entity_tag> annotations_attached_to(entity_tag target);
// The centre of an arc (class 5) in model coordinates; MODEL_GEOMETRY_WRONG_CLASS for another
// class.
std::int32_t arc_data_get(const entity_tag* arc, double centre[3]);

// The two reference lines of a line-pair annotation (class 26, subtypes 6 and 7): 1 with both,
// else 0 with both 0.
std::int32_t annotation_ref_line_get(const entity_tag* entity, entity_tag* first,
                                     entity_tag* second);
void annotation_ref_lines_put(entity_tag entity, entity_tag first, entity_tag second);

// ---- The item stream ---------------------------------------------------------------------------
// Items: 1 line item (count straight segments), 2 arc item (count arcs about (a0, a1) of radius
// b), 3 text item (count lines), 4 mark item (at (a0, a1), its direction b). Each has a 16-bit
// code and style bits kept with its code (entity_row_bitfields_get_a, _b and _c of the item's row
// among the items of its kind).
struct annotation_item {
    std::int32_t kind;
    std::int32_t code;
    std::int32_t count;
    double a0, a1, b;
    text_item_record text;  // what the text layout reads of a text item
    std::int32_t kind_row;  // the item's row among the items of its kind, from 1
    std::int32_t first;     // the row of its first segment or arc
};
// The cursor: four ints set to 1 before the first walk. Delivers the next item (*delivered 1), or
// reports the end (*delivered 0) and starts over, so that the next call delivers the first item
// again. Answers 0.
std::int32_t annotation_item_next(const entity_tag* entity, std::int32_t cursor[4],
                                  std::int32_t* delivered, annotation_item* item);
// Segment k (from 1) of a line item: x1, y1, x2, y2; the two angles (radians) of arc k of an arc
// item. MODEL_ITEM_MISSING (zeros) for a k the item does not have.
std::int32_t annotation_item_segment_get(const entity_tag* entity, const annotation_item* item,
                                         std::int32_t k, double segment[4]);
std::int32_t annotation_item_angles_get(const entity_tag* entity, const annotation_item* item,
                                        std::int32_t k, double angles[2]);

// Writers of the stream, one item each, in stream order.
void annotation_line_item_append(entity_tag entity, std::int32_t code, std::int32_t style,
                                 std::int32_t count, const double* segments);  // 4 per segment
void annotation_arc_item_append(entity_tag entity, std::int32_t code, std::int32_t style,
                                const double centre[2], double radius, std::int32_t count,
                                const double* angles);  // 2 per arc
void annotation_text_stream_append(entity_tag entity, std::int32_t code,
                                   const annotation_text_item* text, std::int32_t line_count,
                                   const char* const* lines);
void annotation_mark_item_append(entity_tag entity, std::int32_t code, std::int32_t style,
                                 const double at[2], double direction);

// The annotation's extent: its low and high corner, *none 0; or *none 1 when it has none.
std::int32_t annotation_extent_get(const entity_tag* entity, double low[2], double high[2],
                                   std::int32_t* none);
void annotation_extent_put(entity_tag entity, const double low[2], const double high[2]);

// ---- Symbols -----------------------------------------------------------------------------------
// A stroke symbol: two header words (its reference point, and with the second its box) and
// stroke words, each packing x in bits 7-13, y in bits 0-6 and the pen flag in bit 15 (1 move, 0
// draw), with its x and y scales. A symbol is an entity of the model named by its symbol name
// (trailing blanks of a looked-up name do not count).
constexpr std::int32_t SYMBOL_NAME_LENGTH = 8;
void symbol_library_put(entity_tag symbol, const std::int32_t header[2], const std::int32_t* words,
                        std::int32_t count, double x_scale, double y_scale);
// The symbol of that name: 0 with it, or MODEL_ITEM_MISSING.
std::int32_t symbol_library_find(const counted_string* name, entity_tag* symbol);
// The stroke word count and the scales of the named symbol: 0, or MODEL_ITEM_MISSING (count 0).
std::int32_t record_words_count(const counted_string* name, std::int32_t* count, double* x_scale,
                                double* y_scale);
// The same of a symbol entity (an occurrence stands for its target): 0, or MODEL_ITEM_MISSING
// (count 0, scales untouched) when the entity is no symbol of the library.
std::int32_t symbol_words_count(const entity_tag* symbol, std::int32_t* count, double* x_scale,
                                double* y_scale);
// The header words and, into words (room for room words), the count word and at most room - 1
// stroke words of the symbol entity; the count word holds the stroke word count as stored.
std::int32_t record_words_copy(const entity_tag* symbol, std::int32_t header[2],
                               std::int32_t* words, std::int32_t room);
// The point pair of a symbol annotation (class 25, subtype 10): its text's origin A and the
// point B its text's length along its baseline; MODEL_ITEM_MISSING without a text item.
std::int32_t annotation_symbol_get(const entity_tag* entity, double a[3], double b[3]);
// The leaders of the annotation: their count and a status, as annotation_leader_count_get.
std::int32_t annotation_item_list_get(const entity_tag* entity, std::int32_t* status,
                                      std::int32_t* count);
// A temporary arc (class 5) in the current model from angle t0 to t1 (radians) about the centre
// with the radius; the caller deletes it with model_entity_delete.
std::int32_t arc_create(double t0, double t1, const double centre[3], double radius,
                        entity_tag* arc);

// ---- Note and member groups --------------------------------------------------------------------
constexpr std::int32_t NOTE_TEXT_LENGTH = 255;
constexpr std::int32_t NOTE_INTS = 4;
constexpr std::int32_t NOTE_REALS = 10;
// The note: its text (at most NOTE_TEXT_LENGTH characters and a terminator), its integer record
// and its ten reals; an annotation without a note has an empty one (zeros). Answers 0.
std::int32_t annotation_note_get(const entity_tag* entity, char* text, std::int32_t ints[NOTE_INTS],
                                 double reals[NOTE_REALS]);
void annotation_note_put(entity_tag entity, const char* text, const std::int32_t ints[NOTE_INTS],
                         const double reals[NOTE_REALS]);

// Member groups: an entity of the model that lists its members and keeps a header (a value,
// four and two doubles).
struct annotation_group_header {
    std::int32_t value = 0;
    double values[4] = {};
    double extra[2] = {};
};
std::int32_t annotation_group_count(const entity_tag* entity, std::int32_t* count);
// Group i (from 1): its entity and member count; MODEL_ITEM_MISSING for another i.
std::int32_t annotation_group_get(const entity_tag* entity, std::int32_t i, entity_tag* group,
                                  std::int32_t* members);
std::int32_t annotation_group_data_get(const entity_tag* group, annotation_group_header* header);
// Member j (from 1); MODEL_ITEM_MISSING for another j.
std::int32_t annotation_group_member_get(const entity_tag* group, std::int32_t j,
                                         entity_tag* member);
// Gives the group its header and members and adds it to the annotation's groups.
void annotation_group_append(entity_tag entity, entity_tag group,
                             const annotation_group_header& header, const entity_tag* members,
                             std::int32_t count);
