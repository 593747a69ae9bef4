// Typed records of annotation entities (classes 25 and 26): get and put routines over the rows of
// their attributes, one routine per record, each naming its attribute by a slot of the attribute
// key table (entitydb/key_slots.h) and its fields by position; and the item reader layer that the
// display pipeline, the display-stream writer and picking walk the items of the current graphics
// context with, which answers from the recorded values while a display stream is played back.
//
// Readers work through occurrences: they read the target, divide lengths by the occurrence's
// placement scale and carry plane points through its placement, and give the override colour in
// place of the stored one where the entity uses it. Writers refuse an occurrence
// (ACCESS_PROXY_REFUSED, 660002). Every argument is passed by address; rows count from 1.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Slots of the attribute key table the records use ------------------------------------------
namespace typed_slots {
constexpr std::int32_t KIND1_ITEMS = 44;    // reference, colour, a word
constexpr std::int32_t KIND2_ITEMS = 34;    // reference, colour, a word, a point, a length
constexpr std::int32_t KIND3_ITEMS = 1202;  // reference, colour, four words, text values
constexpr std::int32_t KIND4_ITEMS = 1116;  // packed colour word, two words, marker values
constexpr std::int32_t KIND1_POINTS = 100;  // a sub-object's rows of two plane points
constexpr std::int32_t KIND2_PIECES = 102;  // a sub-object's rows of two doubles
constexpr std::int32_t KIND3_LINES = 104;   // a sub-object's text rows with a word
constexpr std::int32_t CONNECTIONS = 1200;  // reference, four words, three doubles
constexpr std::int32_t SUB_ITEMS = 1128;    // reference, three words, two doubles
constexpr std::int32_t LINKS = 38;          // the plain connection list (inverse 39)
constexpr std::int32_t LINKS_B = 1330;      // subtypes 2-4, 13-17 (inverse 1331)
constexpr std::int32_t LINKS_C = 1328;      // subtypes 6, 11, 12 (inverse 1329)
constexpr std::int32_t LINKS_D = 1560;
constexpr std::int32_t LINKS_E = 1564;  // class 26 subtype 18 (inverse 1565)
constexpr std::int32_t LINKS_F = 1562;  // every target of class 26 subtype 18 (inverse 1563)
constexpr std::int32_t BLOCK37_INTS = 4;
constexpr std::int32_t BLOCK37_REALS = 2;
constexpr std::int32_t DISPLAY_WORDS = 326;  // eleven ints
constexpr std::int32_t PICK_VALUES = 1590;   // the pick factor at position 84
constexpr std::int32_t GROUPS = 316;         // references of an entity to its groups
constexpr std::int32_t GROUPS_OF = 317;      // the entities whose groups list this one
constexpr std::int32_t GROUP_ITEMS = 270;    // a group's items
constexpr std::int32_t ITEM_OF = 271;        // the groups that hold this entity as an item
}  // namespace typed_slots

// Binds the row classes of the records' list attributes (once; at the occurrence module's
// start-up, before a model that holds them is read).
void typed_records_define();

// ---- Record sizes -------------------------------------------------------------------------------
constexpr std::int32_t KIND1_POINT_DOUBLES = 4;  // two plane points (x, y each)
constexpr std::int32_t KIND3_RECORD_DOUBLES = 10;
constexpr std::int32_t KIND3_TEXT_CHARACTERS = 133;
constexpr std::int32_t KIND4_READ_INTS = 4;   // colour byte, second byte, two words
constexpr std::int32_t KIND4_WRITE_INTS = 3;  // packed word, two words
constexpr std::int32_t KIND4_DOUBLES = 6;
constexpr std::int32_t CONNECTION_INTS = 4;
constexpr std::int32_t CONNECTION_DOUBLES = 3;
constexpr std::int32_t SUB_ITEM_INTS = 3;
constexpr std::int32_t SUB_ITEM_DOUBLES = 2;
// The integer record of entry 1362 carries two words of the caller beyond the 21 it stores:
// word 32 (bits 8-15 pass a byte) and word 33; its double record one beyond the 13 stored.
constexpr std::int32_t TYPED_1362_INTS = 34;
constexpr std::int32_t TYPED_1362_DOUBLES = 14;
// Records whose colour is word 22 of the integer record hold 22 words.
constexpr std::int32_t TYPED_WIDE_INTS = 22;
constexpr std::int32_t TYPED_1218_TEXT = 30;        // characters read of the record's text
constexpr std::int32_t BLOCK37_DOUBLE_RECORD = 10;  // 80 bytes

// ---- Item kind records --------------------------------------------------------------------------
void annot_kind1_row_put(const entity_tag* entity, const std::int32_t* row,
                         const std::int32_t* sub_row, const double* values);
void annot_kind1_row_count(const entity_tag* entity, const std::int32_t* row, std::int32_t* count);
void annot_kind1_row_get(const entity_tag* entity, const std::int32_t* row,
                         const std::int32_t* sub_row, double* record);
void annot_kind2_point_put(const entity_tag* entity, const std::int32_t* row, const double* point);
void annot_kind2_length_put(const entity_tag* entity, const std::int32_t* row,
                            const double* length);
void annot_kind2_point_get(const entity_tag* entity, const std::int32_t* row, double* point);
void annot_kind2_length_get(const entity_tag* entity, const std::int32_t* row, double* length);
void annot_kind2_row_count(const entity_tag* entity, const std::int32_t* row, std::int32_t* count);
void annot_kind2_row_get(const entity_tag* entity, const std::int32_t* row,
                         const std::int32_t* sub_row, double* values);
void annot_kind3_record_put(const entity_tag* entity, const std::int32_t* row,
                            const double* record);
void annot_kind3_size_get(const entity_tag* entity, const std::int32_t* row, double* size,
                          double* sizes);
void annot_kind3_value14_get(const entity_tag* entity, const std::int32_t* row, double* value);
void annot_kind3_int3_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* value);
void annot_kind3_int5_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* value);
void annot_kind3_text_get(const entity_tag* entity, const std::int32_t* row,
                          const std::int32_t* sub_row, std::int32_t* word, std::int32_t* length,
                          char* text);
void annot_kind3_text_count(const entity_tag* entity, const std::int32_t* row, std::int32_t* count);
void annot_kind4_record_put(const entity_tag* entity, const std::int32_t* row,
                            const std::int32_t* ints, const double* doubles);
void annot_kind4_bytes_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* first,
                           std::int32_t* second);
// Rows of the kind's item list (kinds 2, 3, 4; any other kind as 1).
void annot_item_row_count(const entity_tag* entity, const std::int32_t* kind, std::int32_t* count);

// ---- Connections and sub-items ------------------------------------------------------------------
// record: the referenced entity, then ints at positions 2, 3, 4 (colour) and 5.
void annot_text_ref_put(const entity_tag* entity, const std::int32_t* record,
                        const double* doubles);
void annot_text_ref_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* record,
                        double* doubles);
void annot_sub_item_fields_get(const entity_tag* entity, const std::int32_t* row,
                               entity_tag* reference, std::int32_t* ints, double* doubles);
void annot_sub_item_of_kind1(const entity_tag* entity, const std::int32_t* row,
                             entity_tag* sub_item, std::int32_t* count);
void annot_sub_item_of_kind2(const entity_tag* entity, const std::int32_t* row,
                             entity_tag* sub_item, std::int32_t* count);
void annot_conn_ref_put(const entity_tag* entity, const entity_tag* target, const std::int32_t* a,
                        const std::int32_t* b);
void annot_conn_ref_get(const entity_tag* entity, const std::int32_t* row, entity_tag* reference,
                        std::int32_t* a, std::int32_t* b);
void annot_conn_ref_count(const entity_tag* entity, std::int32_t* count);

// ---- Single records and arrays ------------------------------------------------------------------
void typed_record_1566_put(const entity_tag* entity, const std::int32_t* value,
                           const double* doubles);
void typed_record_1566_get(const entity_tag* entity, std::int32_t* value, double* doubles);
void typed_record_1366_put(const entity_tag* entity, const double* doubles);
void typed_record_1366_get(const entity_tag* entity, std::int32_t* count, double* doubles);
void typed_record_1362_put(const entity_tag* entity, std::int32_t* ints, const double* doubles);
void typed_record_1362_get(const entity_tag* entity, std::int32_t* ints, double* doubles);
void typed_record_1556_append(const entity_tag* entity, const std::int32_t* a,
                              const std::int32_t* b, const std::int32_t* c, const std::int32_t* d);
void typed_record_1556_get(const entity_tag* entity, std::int32_t* values);
void typed_record_1368_append(const entity_tag* entity, const double* value);
void typed_record_1368_get(const entity_tag* entity, double* value);
void typed_record_62_append(const entity_tag* entity, const double* value);
void typed_record_62_get(const entity_tag* entity, double* value);
void typed_record_106_append(const entity_tag* entity, const double* value);
void typed_record_106_get(const entity_tag* entity, double* value);
constexpr std::int32_t TYPED_1372_DOUBLES = 3;
void typed_record_1372_append(const entity_tag* entity, const double* values);
void typed_record_1372_get(const entity_tag* entity, double* values);
void typed_record_40_put(const entity_tag* entity, const std::int32_t* row, const std::int32_t* n,
                         const double* points);
void typed_record_40_get(const entity_tag* entity, const std::int32_t* row, const std::int32_t* n,
                         double* points);
void typed_record_40_count(const entity_tag* entity, std::int32_t* count);
void typed_record_46_append(const entity_tag* entity, const std::int32_t* value);
void typed_record_46_get(const entity_tag* entity, std::int32_t* value);

// List rows of ints and doubles: a put appends a row, a get reads row 1.
#define TYPED_LIST_RECORD(entry)                                                        \
    void typed_record_##entry##_put(const entity_tag* entity, const std::int32_t* ints, \
                                    const double* doubles);                             \
    void typed_record_##entry##_get(const entity_tag* entity, std::int32_t* ints, double* doubles);
TYPED_LIST_RECORD(1194)
TYPED_LIST_RECORD(1364)
TYPED_LIST_RECORD(1196)
TYPED_LIST_RECORD(1182)
TYPED_LIST_RECORD(1192)
TYPED_LIST_RECORD(1190)
TYPED_LIST_RECORD(1188)
TYPED_LIST_RECORD(1070)
TYPED_LIST_RECORD(1222)
#undef TYPED_LIST_RECORD
// The text is given as a length word followed by its characters (text[0] the length).
void typed_record_1218_put(const entity_tag* entity, const std::int32_t* text,
                           const std::int32_t* ints, const double* doubles);
void typed_record_1218_get(const entity_tag* entity, std::int32_t* length, char* text,
                           std::int32_t* ints, double* doubles);
void typed_record_1176_put(const entity_tag* entity, const std::int32_t* first,
                           const std::int32_t* second, const std::int32_t* rest);
void typed_record_1176_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* first,
                           std::int32_t* second, std::int32_t* rest);
void typed_record_1184_get(const entity_tag* entity, std::int32_t* ints);
void typed_record_1180_get(const entity_tag* entity, std::int32_t* ints);

// The attachment block of a class-25 subtype-37 annotation: its ints (the first the number of
// references), its doubles and up to two references.
void annot_block37_put(const entity_tag* entity, const std::int32_t* int_count,
                       const std::int32_t* ints, const std::int32_t* double_count,
                       const double* doubles, const entity_tag* references);
void annot_block37_get(const entity_tag* entity, std::int32_t* ints, std::int32_t* int_count,
                       double* doubles, std::int32_t* double_count, entity_tag* references);

// ---- Further accessors --------------------------------------------------------------------------
// The ninth of the eleven display ints (row 1); 0 without them.
std::int32_t entity_display_word_get(const entity_tag* entity);
// The pick factor (position 84 of row 1), 1.0 without it.
double entity_pick_factor_get(const entity_tag* entity);
// Shows the items of every group that lists the entity: a compound entity by its box (of the
// type its subtype names), a line, arc, conic or spline as a curve; a and b go to the display.
void entity_member_groups_visit(const entity_tag* entity, const std::int32_t* a,
                                const std::int32_t* b);
void entity_member_group_display(const entity_tag* group, const std::int32_t* a,
                                 const std::int32_t* b);
// Evaluates the entity's graphic record and writes its twelve values into the geometry of the
// nested entity it stands for (a compound of subtype 2: the entity it refers to); nothing when
// it has no graphic record, and a failed evaluation goes to the kernel status check.
void entity_graphic_record_refresh(const entity_tag* entity);
// The target that picking marks (0: none), and whether the entity's first reference is that
// target: by its class one list's first reference, or for any other class the first group of
// each group that holds the entity as an item.
void marked_target_set(const entity_tag* target);
entity_tag marked_target_get();
std::int32_t entity_refers_to_marked_target(const entity_tag* entity);

// ---- Item reader layer --------------------------------------------------------------------------
// The item cursor: kind, current row, row count of the kind.
void annot_item_cursor_first(const entity_tag* context, const std::int32_t* mask,
                             std::int32_t* cursor);
void annot_item_cursor_next(const entity_tag* context, const std::int32_t* mask,
                            std::int32_t* cursor);
void annot_item_point_count(const std::int32_t* cursor, std::int32_t* count);
void annot_item_points_get(const entity_tag* context, const std::int32_t* cursor,
                           const std::int32_t* first, const std::int32_t* n, double* points);
void annot_kind2_item_get(const entity_tag* context, const std::int32_t* cursor, double* point,
                          double* length, double* pair);
void annot_kind3_int3_read(const std::int32_t* cursor, std::int32_t* value);
void annot_kind3_int5_read(const std::int32_t* cursor, std::int32_t* value);
void annot_kind3_int6_read(const std::int32_t* cursor, std::int32_t* value);
void annot_kind3_text_read(const entity_tag* context, const std::int32_t* cursor,
                           std::int32_t* word, std::int32_t* length, char* text,
                           std::int32_t* pair);
void annot_kind3_size_read(const entity_tag* context, const std::int32_t* cursor, double* size,
                           double* sizes);
void annot_kind3_value14_read(const entity_tag* context, const std::int32_t* cursor, double* value);
void annot_kind3_record_read(const entity_tag* context, const std::int32_t* cursor, double* record);
void annot_kind4_record_read(const entity_tag* context, const std::int32_t* cursor,
                             std::int32_t* ints, double* doubles);
void annot_item_colour_read(const std::int32_t* cursor, std::int32_t* colour);
void annot_item_word_read(const std::int32_t* cursor, std::int32_t* word);
void annot_sub_item_get(const entity_tag* entity, const std::int32_t* cursor, std::int32_t* count);
void annot_sub_item_record_get(const entity_tag* entity, const std::int32_t* cursor,
                               const std::int32_t* sub_row, entity_tag* reference,
                               std::int32_t* ints, double* doubles);
