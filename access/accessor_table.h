// Inside the accessor layer: the descriptor every accessor carries, the attributes the layer
// defines, and the shape routines that the generated accessors call. Other rooms use the public
// accessors (access/accessors.h); the tests of this room read the keys to build their entities.
#pragma once

#include <cstdint>

#include "entitydb/key_slots.h"
#include "entitydb/records.h"

// How an accessor treats an occurrence handle.
enum class proxy_mode : std::uint8_t {
    none,      // handed to the entity database as given
    resolved,  // a proxy that is not an instance is replaced by its target
    target,    // any occurrence is replaced by its target
    placed,    // as target; then lengths are placed by the placement of the handle given
    rejected,  // a writer refuses an occurrence (ACCESS_PROXY_REFUSED) before it writes
};

constexpr std::int16_t NO_SLOT = -1;

// The fixed parameters of one accessor. Rows and positions count from 1. For a plain attribute a
// position names a whole value: 1 the row's first, 5 its second, 9 its third.
struct accessor_descriptor {
    attribute_key key = 0;        // the accessor's own key (unused when a slot names one)
    std::int16_t slot = NO_SLOT;  // the slot of attribute_key_table that names the attribute
    std::int32_t row = 1;         // the fixed row (where the caller gives none)
    std::int32_t first = 1;       // first position of the values (ints of a mixed row)
    std::int32_t count = 1;       // values, or rows for the row readers and writers
    std::int32_t first2 = 0;      // the doubles of a mixed row: first position
    std::int32_t count2 = 0;      //   and count (each of two double groups where there are two)
    proxy_mode mode = proxy_mode::none;
    double fixed = 0.0;        // the value answered when absent, or the value written
    std::int32_t code = 0;     // a property code, or the class a creator makes
    std::int32_t subtype = 0;  // the subtype a creator makes
    attribute_key key2 = 0;    // a second attribute (parallel ints, second reference, ...)
    attribute_key key3 = 0;    // a third attribute
};

// The attribute a descriptor names: its own key, or the key in its slot.
attribute_key accessor_key(const accessor_descriptor& d);

// ---- Attributes of the layer --------------------------------------------------------------------
// Reference attributes keep inverse links under the same number with mode 1
// (attribute_key_inverse); the lists are defined with their rows by accessor_attributes_define.
namespace access_keys {
constexpr attribute_key plain_ints(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_INT32);
}
constexpr attribute_key plain_reals(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_FLOAT64);
}
constexpr attribute_key references(std::int32_t number) {
    return attribute_key_make_reference(number, 0, INVERSE_MODE_FORWARD);
}

constexpr attribute_key FLAG = plain_ints(829, 1);       // one flag int
constexpr attribute_key INTS = plain_ints(830, 1);       // rows of one int
constexpr attribute_key INT_PAIRS = plain_ints(831, 2);  // rows of two ints (entity_attr_count_i)
constexpr attribute_key INT_QUADS = plain_ints(832, 4);  // rows of four ints
constexpr attribute_key PARALLEL = plain_ints(833, 1);   // ints parallel to ROW_REFS
constexpr attribute_key WORDS = plain_ints(834, 1);      // four header words, one per row
constexpr attribute_key REALS = plain_reals(835, 1);     // rows of one double
constexpr attribute_key REALS_G = plain_reals(836, 1);   // entity_attr_count_g
constexpr attribute_key REALS_H = plain_reals(847, 2);   // entity_attr_count_h
constexpr attribute_key INTERVAL = plain_reals(848, 2);  // a parameter interval
constexpr attribute_key POINTS = plain_reals(849, 3);    // rows of one point
constexpr attribute_key REALS6 = plain_reals(850, 6);    // rows of six doubles
constexpr attribute_key FRAME = plain_reals(851, 9);     // three axes
constexpr attribute_key POINT_AXES = plain_reals(881, 12);         // a point and three vectors
constexpr attribute_key CLASS197_GEOMETRY = plain_reals(885, 18);  // a point, a vector, 4 points
constexpr attribute_key FORWARD_LINK = references(886);  // the entity a linked entity stands for
// The entity whose handle an entity's item hangs on (its related entity); one row.
constexpr attribute_key RELATED_REF = references(777);
constexpr attribute_key MEMBERS = references(852);       // a reference list
constexpr attribute_key LINKS = references(853);         // a second reference list
constexpr attribute_key NAMES = KEY_TEXT_BIT | (854u << 5) | (1u << 16);  // texts, one per row
constexpr attribute_key ALT_TEXT = KEY_TEXT_BIT | (855u << 5) | (1u << 16);
// A view entity's values (view_entities.cpp): a double and two words of one row each, a list of
// doubles and the reference to its list entity; the list entity's words.
constexpr attribute_key VIEW_DOUBLE_A = plain_reals(864, 1);
constexpr attribute_key VIEW_DOUBLES_B = plain_reals(865, 1);
constexpr attribute_key VIEW_WORD_A = plain_ints(866, 1);
constexpr attribute_key VIEW_WORD_B = plain_ints(867, 1);
constexpr attribute_key VIEW_LIST = references(868);
constexpr attribute_key LIST_WORDS = plain_ints(869, 1);
// What a view entity keeps of the view it was stored from: binding word, translation, scale and
// window, one row each.
constexpr attribute_key VIEW_STORED_BINDING = plain_ints(913, 1);
constexpr attribute_key VIEW_STORED_TRANSLATION = plain_reals(914, 3);
constexpr attribute_key VIEW_STORED_SCALE = plain_reals(915, 1);
constexpr attribute_key VIEW_STORED_WINDOW = plain_reals(916, 4);
// Beside them: its fourth matrix row, its three-double field (the view's origin point) and factor,
// its mode word and, when it has one of its own, the view layer's 68-byte attribute block.
constexpr attribute_key VIEW_STORED_ROW4 = plain_reals(917, 3);
constexpr attribute_key VIEW_STORED_TRIPLE = plain_reals(918, 3);
constexpr attribute_key VIEW_STORED_FACTOR = plain_reals(919, 1);
constexpr attribute_key VIEW_STORED_MODE = plain_ints(908, 1);
constexpr attribute_key VIEW_STORED_ATTR_BLOCK = plain_ints(909, 17);
// A standard view's window extent (lower, upper) and its factor record.
constexpr attribute_key VIEW_EXTENT = plain_reals(177, 2);
constexpr attribute_key VIEW_FACTOR_RECORD = plain_reals(179, 3);
// The two references of the default set of a container (its class-53 entity of subtype 38, the
// display settings).
constexpr attribute_key SETTINGS_REFS = references(846);
// List rows: three ints (positions 1-3), then two groups of two doubles (4-5 and 6-7).
constexpr attribute_key ROWS = KEY_LIST_BIT | (843u << 5) | (7u << 16);
// List rows: a reference (position 1), then three doubles (2-4).
constexpr attribute_key ROW_REFS = KEY_LIST_BIT | KEY_REFERENCE_BIT | (844u << 5) | (4u << 16);
// List rows: a text (positions 1-6), two ints (7-8), two doubles (9-10).
constexpr attribute_key ROW_TEXT = KEY_LIST_BIT | KEY_TEXT_BIT | (845u << 5) | (10u << 16);
// List rows: a reference (position 1), then four doubles (2-5): a view and its viewport region.
constexpr attribute_key ROW_REGIONS = KEY_LIST_BIT | KEY_REFERENCE_BIT | (931u << 5) | (5u << 16);
// Drawing sheets: a sheet's size (height, then width: y runs from 0 to the first, x from 0 to
// the second) and its frame (the centre, then the content box as two corners); a member view's own
// view frame (its window as x min, y min, x max, y max, then the depth range) and the mark that
// keeps its frame fixed when the sheet is fitted.
constexpr attribute_key SHEET_SIZE = plain_reals(888, 2);
constexpr attribute_key SHEET_FRAME = plain_reals(889, 9);
constexpr attribute_key MEMBER_VIEW_FRAME = plain_reals(890, 6);
constexpr attribute_key MEMBER_FIXED_FRAME = plain_ints(891, 1);
// A layout entity's box (eight words) and its frame (fourteen doubles).
constexpr attribute_key LAYOUT_BOX = plain_ints(892, 8);
constexpr attribute_key LAYOUT_FRAME = plain_reals(893, 14);
// A drawing view's direction (three doubles) and the marker of the body its cut is referred to.
constexpr attribute_key VIEW_DIRECTION = plain_reals(894, 3);
constexpr attribute_key VIEW_CUT_MARKER = plain_ints(895, 1);
// A view entity's binding attribute word (its unit word: 1 keeps display lengths), the word of its
// last display update, and the extra data of the view slot it is loaded into (four doubles).
constexpr attribute_key VIEW_BINDING_ATTR = plain_ints(801, 1);
constexpr attribute_key VIEW_DISPLAY_UPDATE_WORD = plain_ints(802, 1);
constexpr attribute_key VIEW_SLOT_EXTRA = plain_reals(803, 4);
// The sheet record of an entity drawn on a layout sheet (sheet_record.cpp): its unit flag (1: its
// lengths are in model units) and the length factor it keeps otherwise.
constexpr attribute_key SHEET_RECORD_FLAG = plain_ints(775, 1);
constexpr attribute_key SHEET_RECORD_FACTOR = plain_reals(776, 1);
}  // namespace access_keys

// Defines the row classes of the layer's lists and names its attributes (once).
void accessor_attributes_define();

// The descriptor of the accessor of that name; null when there is none.
const accessor_descriptor* accessor_descriptor_find(const char* name);

// ---- One-row attributes ------------------------------------------------------------------------
// Row 1 overwritten, or appended when the entity has none (the writers of the access modules'
// one-row records: frames, geometry blocks, display words).
void first_row_reals_write(entity_tag tag, attribute_key key, const double* values);
void first_row_ints_write(entity_tag tag, attribute_key key, const std::int32_t* values);

// ---- Shapes that a test drives with a descriptor of its own ------------------------------------
// Doubles at the descriptor's row (attr_put_doubles) after its occurrence rule.
std::int32_t accessor_reals_put(const accessor_descriptor& d, const entity_tag* tag,
                                const double* values);
// The ints and doubles of the descriptor's row after its occurrence rule.
std::int32_t accessor_ints_reals_get(const accessor_descriptor& d, const entity_tag* tag,
                                     std::int32_t* ints_out, double* doubles_out);
