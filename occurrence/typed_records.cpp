// Typed records of annotation entities and the item reader layer over them (typed_records.h).
//
// Each record names its attribute by a slot of the attribute key table and its fields by
// position: a request of n ints (doubles) from position p takes the int (double) fields of the
// row in order from p on, so a record's values need not lie side by side in the row (the rows of
// entries 1192, 1190, 1188 and 1218 end with ints placed after their doubles).
#include "occurrence/typed_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "services/shared/model_services.h"
#include "runtime/helpers.h"
#include "services/objstore/objstore_class.h"

namespace {

using namespace typed_slots;

// ---- Row layouts of the list attributes ---------------------------------------------------------
struct FieldSpec {
    // Width and alignment follow from the type: doubles take 8 bytes, the other types 4.
    std::uint16_t type;
    // Position of the run's first value, counted from 1 over the whole row. A run covers positions
    // first to first + count - 1, so {D, 4, 8} stands for positions 4 to 11.
    std::int32_t first;
    // Number of positions the run covers. For text it only reserves positions: {T, 1, 6} fills 1
    // to 6, so the next run starts at 7, yet it is stored as a single word.
    std::int32_t count;
};
// One list attribute: the key slot it is defined under, the name given to both its row class and
// its attribute, and its runs in storage order.
struct ListSpec {
    std::int32_t slot;
    const char* name;
    std::vector<FieldSpec> fields;
};

// The positions in this table are the contract with the accessors below, which pass them as plain
// numbers (4 and 11 for KIND2_ITEMS, 17 and 14 for KIND3_ITEMS). Changing a run means changing
// each accessor that reads or writes past it. The runs of a row must follow on without gaps, since
// each first is the previous first plus its count.
const std::vector<ListSpec>& list_specs() {
    constexpr std::uint16_t R = FIELD_REFERENCE, I = FIELD_INT32, D = FIELD_FLOAT64, T = FIELD_TEXT;
    static const std::vector<ListSpec> specs = {
        {KIND1_ITEMS, "annotation line items", {{R, 1, 1}, {I, 2, 2}}},
        {KIND2_ITEMS, "annotation arc items", {{R, 1, 1}, {I, 2, 2}, {D, 4, 8}}},
        {KIND3_ITEMS, "annotation text items", {{R, 1, 1}, {I, 2, 5}, {D, 7, 19}}},
        {KIND4_ITEMS, "annotation marker items", {{I, 1, 3}, {D, 4, 16}}},
        {KIND3_LINES, "annotation text lines", {{T, 1, 6}, {I, 7, 1}}},
        {CONNECTIONS, "annotation connections", {{R, 1, 1}, {I, 2, 4}, {D, 6, 6}}},
        {SUB_ITEMS, "annotation sub-items", {{R, 1, 1}, {I, 2, 3}, {D, 5, 5}}},
        {LINKS, "annotation links", {{R, 1, 1}, {I, 2, 2}}},
        {LINKS_B, "annotation links b", {{R, 1, 1}, {I, 2, 2}}},
        {LINKS_C, "annotation links c", {{R, 1, 1}, {I, 2, 2}}},
        {LINKS_D, "annotation links d", {{R, 1, 1}, {I, 2, 2}}},
        {LINKS_E, "annotation links e", {{R, 1, 1}, {I, 2, 2}}},
        {1566, "annotation record 1566", {{I, 1, 1}, {D, 2, 5}}},
        {1366, "annotation record 1366", {{D, 1, 6}}},
        {1362, "annotation record 1362", {{I, 1, 21}, {D, 22, 13}}},
        {1194, "annotation record 1194", {{I, 1, 6}, {D, 7, 4}}},
        {1364, "annotation record 1364", {{I, 1, 6}, {D, 7, 9}}},
        {1196, "annotation record 1196", {{I, 1, 5}, {D, 6, 6}}},
        {1182, "annotation record 1182", {{I, 1, 5}, {D, 6, 7}}},
        {1218, "annotation record 1218", {{T, 1, 6}, {I, 7, 8}, {D, 15, 12}, {I, 27, 1}}},
        {1192, "annotation record 1192", {{I, 1, 18}, {D, 19, 6}, {I, 25, 2}}},
        {1190, "annotation record 1190", {{I, 1, 18}, {D, 19, 5}, {I, 24, 2}}},
        {1188, "annotation record 1188", {{I, 1, 18}, {D, 19, 6}, {I, 25, 2}}},
        {1070, "annotation record 1070", {{I, 1, 3}, {D, 4, 2}}},
        {1222, "annotation record 1222", {{I, 1, 5}, {D, 6, 7}}},
        {1176, "annotation record 1176", {{I, 1, 20}}},
        {1184, "annotation record 1184", {{I, 1, 16}}},
        {1180, "annotation record 1180", {{I, 1, 9}}},
        {PICK_VALUES, "pick values", {{D, 1, 84}}},
    };
    return specs;
}

// The row classes and field descriptors made from the specs; they live for the run.
struct DefinedList {
    // Filled in by typed_records_define; the attribute definition is given the address of this
    // member, not its value.
    class_id row_class = CLASS_NONE;
    std::vector<field_descriptor> fields;
};
// Shared state of the whole module. Nothing here is kept per entity or per context, so a new
// sub-item or marked target replaces the previous one.
struct TypedState {
    bool defined = false;
    std::vector<DefinedList> lists;
    entity_tag sub_item = 0;       // the sub-item entity found last by annot_sub_item_get
    entity_tag marked_target = 0;  // the target picking marks
};
TypedState typed_state;

}  // namespace

// Creates a row class and an attribute definition for each spec, once per run. The flag is set
// before the work starts, so a nested call returns at once instead of defining the classes twice.
void typed_records_define() {
    if (typed_state.defined) return;
    typed_state.defined = true;
    const std::vector<ListSpec>& specs = list_specs();
    // Sized once, before any address is taken. Growing the vector later would move its elements
    // and leave the pointers passed to attribute_name_define below dangling.
    typed_state.lists.resize(specs.size());
    for (std::size_t s = 0; s < specs.size(); ++s) {
        DefinedList& list = typed_state.lists[s];
        std::uint32_t at = 0;
        for (const FieldSpec& f : specs[s].fields) {
            const std::uint32_t size = f.type == FIELD_FLOAT64 ? 8u : 4u;
            // Rounds the byte offset up to a multiple of the value size. For KIND2_ITEMS the
            // reference lies at 0 and the two ints at 4 and 8, which ends at 12; the doubles then
            // start at 16 and the row ends at 80 bytes, or 20 words.
            at = (at + size - 1) / size * size;
            // A text run takes one 4-byte word in the row whatever its count. In entry 1218 the
            // text is at 0, the eight ints at 4 to 35, the doubles at 40 to 135 and the last int
            // at 136.
            const std::uint32_t values =
                f.type == FIELD_TEXT ? 1u : static_cast<std::uint32_t>(f.count);
            list.fields.push_back({0, f.first, at, values, 0, f.type});
            at += values * size;
        }
        // The row size is given in 4-byte words and gets no padding at the end: entry 1218 ends at
        // byte 140, which makes 35 words.
        list.row_class = class_define(specs[s].name, CLASS_NONE, static_cast<std::int32_t>(at / 4));
        // Reference words are marked as such in the row class, by word index from 0; the byte
        // offset divided by 4 gives that index. The other fields get no mark here.
        for (const field_descriptor& f : list.fields)
            if (f.field_type == FIELD_REFERENCE)
                class_word_kinds_set(list.row_class, static_cast<std::int32_t>(f.location / 4), 1,
                                     WORD_REF);
        // Both pointers lead into typed_state, which has static storage, so they stay valid as
        // long as the vectors are not resized.
        attribute_name_define(attribute_key_number(attribute_key_of_slot(specs[s].slot)),
                              {specs[s].name,
                               &list.row_class,
                               list.fields.data(),
                               {},
                               static_cast<std::uint16_t>(list.fields.size())});
    }
}

namespace {

// The way from a slot to its key for all accessors below. Defining the records first means that no
// accessor depends on somebody having called typed_records_define before it.
attribute_key slot_key_of(std::int32_t slot) {
    typed_records_define();
    return attribute_key_of_slot(slot);
}

// Rows of the attribute; an entity of 0 (an item without its sub-object) has none.
std::int32_t rows_of(entity_tag entity, std::int32_t slot) {
    // Looked up before the test for 0, so the records get defined even when the entity is 0.
    const attribute_key key = slot_key_of(slot);
    return entity == 0 ? 0 : attr_value_count(&entity, &key);
}

// Expects target to be what proxy_target_resolved gave for the entity. If resolving led to another
// entity, the handle was an occurrence and the values read need its placement; if it led to
// itself, they are used as stored.
bool is_occurrence(const entity_tag* entity, entity_tag target) {
    return target != *entity;
}

// ---- Reading and writing by position ------------------------------------------------------------
void ints_get(entity_tag entity, std::int32_t slot, std::int32_t row, std::int32_t position,
              std::int32_t n, std::int32_t* out) {
    // Row and position both count from 1. As int fields are taken in order from the position on,
    // 20 ints from position 1 of entry 1192 come from positions 1 to 18 and then 25 and 26,
    // passing over the doubles at 19 to 24.
    const attribute_key key = slot_key_of(slot);
    attr_get_ints(&entity, &key, &row, &position, &n, out);
}
void doubles_get(entity_tag entity, std::int32_t slot, std::int32_t row, std::int32_t position,
                 std::int32_t n, double* out) {
    // Same rule for doubles: a position in front of the first double run starts at that run, and n
    // counts doubles only.
    const attribute_key key = slot_key_of(slot);
    attr_get_doubles(&entity, &key, &row, &position, &n, out);
}
void ints_put(entity_tag entity, std::int32_t slot, std::int32_t row, std::int32_t position,
              std::int32_t n, const std::int32_t* values) {
    const attribute_key key = slot_key_of(slot);
    attr_put_ints(&entity, &key, &row, &position, &n, values);
}
void doubles_put(entity_tag entity, std::int32_t slot, std::int32_t row, std::int32_t position,
                 std::int32_t n, const double* values) {
    const attribute_key key = slot_key_of(slot);
    attr_put_doubles(&entity, &key, &row, &position, &n, values);
}
// Needs no position, as a row here has at most one reference. The result starts as 0, which the
// callers take as "no entity".
entity_tag ref_get(entity_tag entity, std::int32_t slot, std::int32_t row) {
    const attribute_key key = slot_key_of(slot);
    entity_tag out = 0;
    attr_get_ref(&entity, &key, &row, &out);
    return out;
}

// Lengths read through an occurrence are divided by its placement scale.
void lengths_scaled(const entity_tag* entity, entity_tag target, double* values, std::int32_t n) {
    // Works in place, one value at a time. Read straight from the target, the values stay as they
    // are stored.
    if (!is_occurrence(entity, target)) return;
    for (std::int32_t k = 0; k < n; ++k)
        scale_length_by_placement_ref(&values[k], entity, &values[k]);
}

// Plane points (x, y pairs) of the target's frame read through an occurrence.
void plane_points_placed(const entity_tag* entity, entity_tag target, double* xy, std::int32_t n) {
    // n counts points, not doubles: two points take xy[0] to xy[3]. Each pair is transformed in
    // place, using the frame and the placement reals of the target and the placement of the
    // occurrence.
    if (!is_occurrence(entity, target)) return;
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&target, &frame);
    double placed_values[3];
    entity_reals_get_placed(&target, placed_values);
    for (std::int32_t k = 0; k < n; ++k)
        record_transform_placed_ref(xy + 2 * k, entity, placed_values, &frame, xy + 2 * k);
}

// The colour field replaced by the override colour where the entity uses it.
void colour_overridden(entity_tag target, std::int32_t* colour) {
    // Changes only the value handed to the caller; the stored colour stays as it was.
    if (entity_uses_override_colour(&target) != 0) *colour = override_colour_get();
}

// A writer's single row: appended when the entity has none, else its last (or first) row.
std::int32_t single_row(const entity_tag* entity, std::int32_t slot, bool first) {
    // With three rows stored, first = false picks row 3 and first = true picks row 1. Either way
    // an entity that already has a row gets no second one from this path.
    const std::int32_t rows = rows_of(*entity, slot);
    if (rows > 0) return first ? 1 : rows;
    const attribute_key key = slot_key_of(slot);
    std::int32_t row = 0;
    attr_list_append_row(entity, &key, &row);
    return row;
}
// Appends in every case, unlike single_row, and returns the number of the row so that the caller
// can fill its fields.
std::int32_t new_row(const entity_tag* entity, std::int32_t slot) {
    const attribute_key key = slot_key_of(slot);
    std::int32_t row = 0;
    attr_list_append_row(entity, &key, &row);
    return row;
}

// ---- List records of ints and doubles -----------------------------------------------------------
struct ListRecord {
    std::int32_t slot;
    // Counts all ints of the row, including those placed after the doubles.
    std::int32_t ints;
    std::int32_t doubles;
    // Position of the first double; the ints are always read and written from position 1.
    std::int32_t double_first;
    std::int32_t colour_word;  // the colour's word of the integer record, from 1; 0 none
    // When set, every double of the record is treated as a length and scaled on reading through an
    // occurrence.
    bool scaled;
};

// Each call adds a row and fills it; existing rows are not rewritten. The proxy test comes first,
// so that a rejected handle is not given a row.
void list_record_put(const ListRecord& r, const entity_tag* entity, const std::int32_t* ints,
                     const double* doubles) {
    proxy_handle_reject_ref(entity);
    const std::int32_t row = new_row(entity, r.slot);
    ints_put(*entity, r.slot, row, 1, r.ints, ints);
    doubles_put(*entity, r.slot, row, r.double_first, r.doubles, doubles);
}
// Reads row 1 of the target, then applies the override colour and, if the record asks for it, the
// placement scale. The row is not tested for, so the caller has to know that one exists;
// typed_record_1070_get makes that test itself.
void list_record_get(const ListRecord& r, const entity_tag* entity, std::int32_t* ints,
                     double* doubles) {
    const entity_tag target = proxy_target_resolved(entity);
    ints_get(target, r.slot, 1, 1, r.ints, ints);
    doubles_get(target, r.slot, 1, r.double_first, r.doubles, doubles);
    // colour_word counts from 1 in the caller's array, so word 4 is ints[3]. The array must reach
    // as far as this word.
    if (r.colour_word > 0) colour_overridden(target, &ints[r.colour_word - 1]);
    if (r.scaled) lengths_scaled(entity, target, doubles, r.doubles);
}

// Read as: six ints from position 1, four doubles from position 7, the colour in ints[3], no
// scaling. These numbers must agree with the run table in list_specs.
constexpr ListRecord R1194{1194, 6, 4, 7, 4, false};
constexpr ListRecord R1364{1364, 6, 9, 7, 4, false};
constexpr ListRecord R1196{1196, 5, 6, 6, 4, false};
constexpr ListRecord R1182{1182, 5, 7, 6, 4, false};
// Twenty ints are the 18 at positions 1 to 18 plus the two at 25 and 26 behind the six doubles.
constexpr ListRecord R1192{1192, 20, 6, 19, 22, false};
// One double fewer than 1192 and 1188, so its two trailing ints sit at positions 24 and 25.
constexpr ListRecord R1190{1190, 20, 5, 19, 22, false};
constexpr ListRecord R1188{1188, 20, 6, 19, 22, false};
// The one record of this group whose doubles are scaled as lengths; it has no colour word.
constexpr ListRecord R1070{1070, 3, 2, 4, 0, true};
// Neither a colour nor lengths: an occurrence yields exactly what its target stores.
constexpr ListRecord R1222{1222, 5, 7, 6, 0, false};

// ---- Plain arrays -------------------------------------------------------------------------------
void doubles_append(const entity_tag* entity, std::int32_t slot, const double* values) {
    // Adds one row to an array attribute. The slots passed here have no run table in list_specs,
    // so the number of values in a row is fixed by the attribute itself, and values must hold a
    // full row.
    proxy_handle_reject_ref(entity);
    const attribute_key key = slot_key_of(slot);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(entity, &key, &one, values, &first);
}
void ints_append(const entity_tag* entity, std::int32_t slot, const std::int32_t* values) {
    proxy_handle_reject_ref(entity);
    const attribute_key key = slot_key_of(slot);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_ints(entity, &key, &one, values, &first);
}
// Copies the whole first row, so out needs room for every value of a row of that attribute. On an
// empty array it returns false and leaves out unchanged.
bool first_double_row(entity_tag target, std::int32_t slot, double* out) {
    const attribute_key key = slot_key_of(slot);
    if (attr_value_count(&target, &key) == 0) return false;
    const std::int32_t row = 1, one = 1;
    attr_get_double_rows(&target, &key, &row, &one, out);
    return true;
}

// ---- Connections --------------------------------------------------------------------------------
constexpr std::int32_t SPLIT_EXCLUDED_CLASS = CLASS_SPLIT_TARGET.value;

bool in(std::int32_t value, std::initializer_list<std::int32_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Relies on the slot numbering: the attribute holding the back references of a list has the slot
// right after the list's own. A list used with this function must keep that neighbour.
attribute_key inverse_of(std::int32_t slot) {
    return slot_key_of(slot + 1);
}

// The sub-object of an item row, as the target holds it.
entity_tag sub_object_of(const entity_tag* entity, std::int32_t slot, std::int32_t row) {
    const entity_tag target = proxy_target_resolved(entity);
    return ref_get(target, slot, row);
}

}  // namespace

// ==== Item kind records
// ===========================================================================

void annot_kind1_row_put(const entity_tag* entity, const std::int32_t* row,
                         const std::int32_t* sub_row, const double* values) {
    proxy_handle_reject_ref(entity);
    // The handle is known not to be a proxy here, so the item row is read from it directly without
    // resolving.
    const entity_tag sub = ref_get(*entity, KIND1_ITEMS, *row);
    const attribute_key key = slot_key_of(KIND1_POINTS);
    const std::int32_t one = 1;
    // Any sub_row past the end appends one row directly after the last: with three rows stored,
    // both 4 and 9 create row 4. A sub_row within the list overwrites that row.
    if (*sub_row > attr_value_count(&sub, &key)) {
        std::int32_t first = 0;
        attr_append_doubles(&sub, &key, &one, values, &first);
    } else {
        attr_put_double_rows(&sub, &key, sub_row, &one, values);
    }
}

// The points hang on the item's sub-object, not on the entity, so the count is 0 when the item has
// no sub-object.
void annot_kind1_row_count(const entity_tag* entity, const std::int32_t* row, std::int32_t* count) {
    const entity_tag sub = sub_object_of(entity, KIND1_ITEMS, *row);
    *count = rows_of(sub, KIND1_POINTS);
}

// The row comes from the sub-object, but the frame and placement used are those of the entity that
// owns the item. The first four values form two x, y pairs and are transformed; anything after
// them in the row is returned as stored.
void annot_kind1_row_get(const entity_tag* entity, const std::int32_t* row,
                         const std::int32_t* sub_row, double* record) {
    const entity_tag target = proxy_target_resolved(entity);
    const entity_tag sub = ref_get(target, KIND1_ITEMS, *row);
    const attribute_key key = slot_key_of(KIND1_POINTS);
    const std::int32_t one = 1;
    attr_get_double_rows(&sub, &key, sub_row, &one, record);
    plane_points_placed(entity, target, record, 2);
}

// Writes the pair at positions 4 and 5 of an existing item row; no row is created here.
void annot_kind2_point_put(const entity_tag* entity, const std::int32_t* row, const double* point) {
    proxy_handle_reject_ref(entity);
    doubles_put(*entity, KIND2_ITEMS, *row, 4, 2, point);
}
// Position 11 is the last of the eight doubles of the row. Only the reader applies a scale, so the
// length given here must be in the entity's own units.
void annot_kind2_length_put(const entity_tag* entity, const std::int32_t* row,
                            const double* length) {
    proxy_handle_reject_ref(entity);
    doubles_put(*entity, KIND2_ITEMS, *row, 11, 1, length);
}
// Through an occurrence the pair is moved as one plane point, while annot_kind2_length_get only
// scales its value.
void annot_kind2_point_get(const entity_tag* entity, const std::int32_t* row, double* point) {
    const entity_tag target = proxy_target_resolved(entity);
    doubles_get(target, KIND2_ITEMS, *row, 4, 2, point);
    plane_points_placed(entity, target, point, 1);
}
void annot_kind2_length_get(const entity_tag* entity, const std::int32_t* row, double* length) {
    const entity_tag target = proxy_target_resolved(entity);
    doubles_get(target, KIND2_ITEMS, *row, 11, 1, length);
    lengths_scaled(entity, target, length, 1);
}
void annot_kind2_row_count(const entity_tag* entity, const std::int32_t* row, std::int32_t* count) {
    const entity_tag sub = sub_object_of(entity, KIND2_ITEMS, *row);
    *count = rows_of(sub, KIND2_PIECES);
}
// Returns a row of KIND2_PIECES as stored, with no placement applied, even for an occurrence.
// annot_kind2_item_get uses it to read the first and the last piece.
void annot_kind2_row_get(const entity_tag* entity, const std::int32_t* row,
                         const std::int32_t* sub_row, double* values) {
    const entity_tag sub = sub_object_of(entity, KIND2_ITEMS, *row);
    const attribute_key key = slot_key_of(KIND2_PIECES);
    const std::int32_t one = 1;
    attr_get_double_rows(&sub, &key, sub_row, &one, values);
}

// The kind-3 record: positions 17, 14, 7-8, 20-22, 23, 24, 25.
void annot_kind3_record_put(const entity_tag* entity, const std::int32_t* row,
                            const double* record) {
    // Ten doubles are spread over the row: record[0] goes to 17, record[1] to 14, record[2] and
    // [3] to 7 and 8, record[4] to [9] to 20 to 25. Positions 9 to 13, 15, 16, 18 and 19 are left
    // alone. annot_kind3_record_read gathers them in the same order, so the two must change
    // together.
    proxy_handle_reject_ref(entity);
    doubles_put(*entity, KIND3_ITEMS, *row, 17, 1, &record[0]);
    doubles_put(*entity, KIND3_ITEMS, *row, 14, 1, &record[1]);
    doubles_put(*entity, KIND3_ITEMS, *row, 7, 2, &record[2]);
    doubles_put(*entity, KIND3_ITEMS, *row, 20, 6, &record[4]);
}
// Gives the values stored as record[0] and record[7] to [9] of the kind-3 record, scaled as
// lengths under an occurrence. annot_kind3_record_read returns the same fields unscaled.
void annot_kind3_size_get(const entity_tag* entity, const std::int32_t* row, double* size,
                          double* sizes) {
    const entity_tag target = proxy_target_resolved(entity);
    doubles_get(target, KIND3_ITEMS, *row, 17, 1, size);
    doubles_get(target, KIND3_ITEMS, *row, 23, 3, sizes);
    lengths_scaled(entity, target, size, 1);
    lengths_scaled(entity, target, sizes, 3);
}
// Not treated as a length: an occurrence and its target give the same value.
void annot_kind3_value14_get(const entity_tag* entity, const std::int32_t* row, double* value) {
    doubles_get(proxy_target_resolved(entity), KIND3_ITEMS, *row, 14, 1, value);
}
void annot_kind3_int3_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* value) {
    ints_get(proxy_target_resolved(entity), KIND3_ITEMS, *row, 3, 1, value);
}
void annot_kind3_int5_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* value) {
    ints_get(proxy_target_resolved(entity), KIND3_ITEMS, *row, 5, 1, value);
}
// sub_row is the text line, from 1, in the KIND3_LINES rows of the item's sub-object. The line's
// int at position 7 goes to word. The text buffer must hold KIND3_TEXT_CHARACTERS, the most that
// is asked for, and length receives the size of the text.
void annot_kind3_text_get(const entity_tag* entity, const std::int32_t* row,
                          const std::int32_t* sub_row, std::int32_t* word, std::int32_t* length,
                          char* text) {
    const entity_tag sub = sub_object_of(entity, KIND3_ITEMS, *row);
    ints_get(sub, KIND3_LINES, *sub_row, 7, 1, word);
    const attribute_key key = slot_key_of(KIND3_LINES);
    const std::int32_t position = 1, most = KIND3_TEXT_CHARACTERS;
    attr_get_bytes(&sub, &key, sub_row, &position, &most, text, length);
}
void annot_kind3_text_count(const entity_tag* entity, const std::int32_t* row,
                            std::int32_t* count) {
    *count = rows_of(sub_object_of(entity, KIND3_ITEMS, *row), KIND3_LINES);
}

// The written integer record: position 1 whole, positions 2 and 3; the doubles: positions 4-5,
// 11, 15, 18, 19.
void annot_kind4_record_put(const entity_tag* entity, const std::int32_t* row,
                            const std::int32_t* ints, const double* doubles) {
    proxy_handle_reject_ref(entity);
    // The word at position 1 is written whole, so the caller packs its two bytes itself; reading
    // splits it again in annot_kind4_bytes_get.
    ints_put(*entity, KIND4_ITEMS, *row, 1, KIND4_WRITE_INTS, ints);
    // The six doubles land at positions 4, 5, 11, 15, 18 and 19; the other doubles of the row keep
    // their values.
    doubles_put(*entity, KIND4_ITEMS, *row, 4, 2, doubles);
    doubles_put(*entity, KIND4_ITEMS, *row, 11, 1, &doubles[2]);
    doubles_put(*entity, KIND4_ITEMS, *row, 15, 1, &doubles[3]);
    doubles_put(*entity, KIND4_ITEMS, *row, 18, 2, &doubles[4]);
}
// Splits the word at position 1 into its two low bytes and drops the upper half. A stored 0x0305
// gives first = 5 and second = 3.
void annot_kind4_bytes_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* first,
                           std::int32_t* second) {
    std::int32_t word = 0;
    ints_get(proxy_target_resolved(entity), KIND4_ITEMS, *row, 1, 1, &word);
    *first = word & 0xFF;
    *second = (word >> 8) & 0xFF;
}

void annot_item_row_count(const entity_tag* entity, const std::int32_t* kind, std::int32_t* count) {
    // Any kind other than 2, 3 or 4 is counted as kind 1.
    const std::int32_t slot = *kind == 2   ? KIND2_ITEMS
                              : *kind == 3 ? KIND3_ITEMS
                              : *kind == 4 ? KIND4_ITEMS
                                           : KIND1_ITEMS;
    *count = rows_of(proxy_target_resolved(entity), slot);
}

// ==== Connections and sub-items
// ===================================================================

void annot_text_ref_put(const entity_tag* entity, const std::int32_t* record,
                        const double* doubles) {
    // Adds one connection row. record[0] is the referenced entity, carried as an int, and the ints
    // after it go to the positions from 2 on.
    proxy_handle_reject_ref(entity);
    const attribute_key key = slot_key_of(CONNECTIONS), inverse = inverse_of(CONNECTIONS);
    const entity_tag target = static_cast<entity_tag>(record[0]);
    std::int32_t row = 0;
    // Appending with the inverse key ties the row to a back reference on the target. The row
    // number that comes back is then used to fill in the plain fields.
    attr_list_append_ref(entity, &key, &inverse, &target, &row);
    ints_put(*entity, CONNECTIONS, row, 2, CONNECTION_INTS, record + 1);
    // The first double goes to position 6 and the next two to 10 and 11; positions 7 to 9 are not
    // written here. annot_text_ref_get reads the same three.
    doubles_put(*entity, CONNECTIONS, row, 6, 1, doubles);
    doubles_put(*entity, CONNECTIONS, row, 10, 2, doubles + 1);
}

// During playback there is no stored row: entity and row are ignored and the values come from the
// annotation being played. Otherwise the record has the shape that annot_text_ref_put takes.
void annot_text_ref_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* record,
                        double* doubles) {
    if (is_stream_playback() != 0) {
        // The recorded text words and doubles of the item being handled.
        if (annotation_kind3_active() != 0)
            annotation_kind3_params(record, doubles);
        else
            annotation_text_params(record, doubles);
        return;
    }
    const entity_tag target = proxy_target_resolved(entity);
    record[0] = static_cast<std::int32_t>(ref_get(target, CONNECTIONS, *row));
    ints_get(target, CONNECTIONS, *row, 2, CONNECTION_INTS, record + 1);
    doubles_get(target, CONNECTIONS, *row, 6, 1, doubles);
    doubles_get(target, CONNECTIONS, *row, 10, 2, doubles + 1);
    // record[k] holds position k + 1, so the colour is the int at position 4. Recorded playback
    // values do not get this override.
    colour_overridden(target, &record[3]);
}

// The entity here is the sub-item that sub_item_of found. If that is a counterpart inside an
// occurrence, the two doubles are scaled by its placement. They come from positions 5 and 9 of the
// SUB_ITEMS row.
void annot_sub_item_fields_get(const entity_tag* entity, const std::int32_t* row,
                               entity_tag* reference, std::int32_t* ints, double* doubles) {
    if (is_stream_playback() != 0) {
        // The parameters arrive in a local array because their first word is not part of the
        // result; the ints start at words[1].
        std::int32_t words[8] = {};
        if (annotation_kind1_active() != 0)
            annotation_kind1_params(words, doubles);
        else
            annotation_kind2_params(words, doubles);
        *reference = 0;
        // No entity stands behind recorded items, so the reference is 0 and only the words and
        // doubles carry information.
        std::copy(words + 1, words + 1 + SUB_ITEM_INTS, ints);
        return;
    }
    const entity_tag target = proxy_target_resolved(entity);
    *reference = ref_get(target, SUB_ITEMS, *row);
    ints_get(target, SUB_ITEMS, *row, 2, SUB_ITEM_INTS, ints);
    doubles_get(target, SUB_ITEMS, *row, 5, 1, doubles);
    doubles_get(target, SUB_ITEMS, *row, 9, 1, doubles + 1);
    lengths_scaled(entity, target, doubles, SUB_ITEM_DOUBLES);
}

namespace {
// Finds the sub-object of an item row and the number of its SUB_ITEMS rows. In playback the
// sub-item is 0, which is fine for annot_sub_item_fields_get, since it does not look at the entity
// there.
void sub_item_of(const entity_tag* entity, const std::int32_t* row, std::int32_t slot,
                 entity_tag* sub_item, std::int32_t* count) {
    if (is_stream_playback() != 0) {
        *sub_item = 0;
        *count = slot == KIND1_ITEMS ? annotation_next_item_index() : annotation_next_short_value();
        return;
    }
    // The sub-object is read where it lies; an occurrence hands out the sub-object's counterpart
    // inside it, so that its rows come out under the occurrence's placement.
    const entity_tag sub = sub_object_of(entity, slot, *row);
    *count = rows_of(sub, SUB_ITEMS);
    *sub_item = sub;
    // An item without a sub-object keeps 0 as its sub-item; only a real one is exchanged for its
    // counterpart.
    if (sub != 0 && is_occurrence(entity, proxy_target_resolved(entity)))
        proxy_counterpart_ref(entity, &sub, sub_item);
}
}  // namespace

void annot_sub_item_of_kind1(const entity_tag* entity, const std::int32_t* row,
                             entity_tag* sub_item, std::int32_t* count) {
    sub_item_of(entity, row, KIND1_ITEMS, sub_item, count);
}
void annot_sub_item_of_kind2(const entity_tag* entity, const std::int32_t* row,
                             entity_tag* sub_item, std::int32_t* count) {
    sub_item_of(entity, row, KIND2_ITEMS, sub_item, count);
}

// Adds a link to target, choosing the list by the entity's class and subtype. A note of subtype 6
// goes to LINKS_C, one of subtype 13 to LINKS_B, and whatever matches no case to LINKS. a and b
// become the ints at positions 2 and 3 of the new row.
void annot_conn_ref_put(const entity_tag* entity, const entity_tag* target, const std::int32_t* a,
                        const std::int32_t* b) {
    proxy_handle_reject_ref(entity);
    const std::int32_t class_code = entity_type(*entity);
    const std::int32_t subtype = entity_subtype(*entity);
    std::int32_t slot = LINKS;
    if (class_code == CLASS_NOTE.value && in(subtype, {2, 3, 4, 13, 14, 15, 16, 17}))
        slot = LINKS_B;
    else if (class_code == CLASS_NOTE.value && in(subtype, {6, 11, 12}))
        slot = LINKS_C;
    else if (class_code == CLASS_DIMENSION.value && subtype == DIMENSION_SPLIT) {
        // A split dimension records every target in LINKS_F, which holds references alone. Targets
        // of the excluded class stop there and their a and b are not kept; the others also get a
        // LINKS_E row with both values.
        const attribute_key all = slot_key_of(LINKS_F), all_inverse = inverse_of(LINKS_F);
        const std::int32_t one = 1;
        attr_append_refs_wrap(entity, &all, &all_inverse, &one, target);
        if (entity_type(*target) == SPLIT_EXCLUDED_CLASS) return;
        slot = LINKS_E;
    }
    const attribute_key key = slot_key_of(slot), inverse = inverse_of(slot);
    std::int32_t row = 0;
    attr_list_append_ref(entity, &key, &inverse, target, &row);
    ints_put(*entity, slot, row, 2, 1, a);
    ints_put(*entity, slot, row, 3, 1, b);
}

// Reads link number row from the first of the four lists that has rows; the lists are not joined.
// The row is not compared with the list's length, so it should lie within what
// annot_conn_ref_count reports.
void annot_conn_ref_get(const entity_tag* entity, const std::int32_t* row, entity_tag* reference,
                        std::int32_t* a, std::int32_t* b) {
    const entity_tag target = proxy_target_resolved(entity);
    for (const std::int32_t slot : {LINKS, LINKS_B, LINKS_C, LINKS_D}) {
        if (rows_of(target, slot) == 0) continue;
        *reference = ref_get(target, slot, *row);
        ints_get(target, slot, *row, 2, 1, a);
        ints_get(target, slot, *row, 3, 1, b);
        return;
    }
    if (entity_type(target) != CLASS_DIMENSION.value || entity_subtype(target) != DIMENSION_SPLIT)
        return;
    // For a split dimension row 1 is the LINKS_E row and the rows after it run through LINKS_F,
    // shifted by one: row 3 is LINKS_F row 2. LINKS_F has no ints, so a and b are left untouched
    // for those rows.
    if (*row != 1) {
        const attribute_key all = slot_key_of(LINKS_F);
        const std::int32_t at = *row - 1;
        attr_get_ref(&target, &all, &at, reference);
        return;
    }
    *reference = ref_get(target, LINKS_E, 1);
    ints_get(target, LINKS_E, 1, 2, 1, a);
    ints_get(target, LINKS_E, 1, 3, 1, b);
}

// Must search the lists in the same order as annot_conn_ref_get, otherwise the count would belong
// to another list than the rows. One LINKS_E row with three LINKS_F rows counts as 4; an entity
// with no links at all gives 0.
void annot_conn_ref_count(const entity_tag* entity, std::int32_t* count) {
    const entity_tag target = proxy_target_resolved(entity);
    for (const std::int32_t slot : {LINKS, LINKS_B, LINKS_C, LINKS_D}) {
        *count = rows_of(target, slot);
        if (*count > 0) return;
    }
    *count = rows_of(target, LINKS_E) + rows_of(target, LINKS_F);
}

// ==== Single records and arrays
// ===================================================================

void typed_record_1566_put(const entity_tag* entity, const std::int32_t* value,
                           const double* doubles) {
    proxy_handle_reject_ref(entity);
    // Rewrites the last row if there is one, the same row typed_record_1566_get reads. The doubles
    // go to positions 2 and 6, and those between are not written.
    const std::int32_t row = single_row(entity, 1566, false);
    ints_put(*entity, 1566, row, 1, 1, value);
    doubles_put(*entity, 1566, row, 2, 1, &doubles[0]);
    doubles_put(*entity, 1566, row, 6, 1, &doubles[1]);
}
// Results are set to zero first, so an entity without this record yields 0 and 0.0 rather than
// whatever the caller had there.
void typed_record_1566_get(const entity_tag* entity, std::int32_t* value, double* doubles) {
    *value = 0;
    doubles[0] = doubles[1] = 0.0;
    const entity_tag target = proxy_target_resolved(entity);
    const std::int32_t rows = rows_of(target, 1566);
    if (rows == 0) return;
    ints_get(target, 1566, rows, 1, 1, value);
    doubles_get(target, 1566, rows, 2, 1, &doubles[0]);
    doubles_get(target, 1566, rows, 6, 1, &doubles[1]);
}

void typed_record_1366_put(const entity_tag* entity, const double* doubles) {
    proxy_handle_reject_ref(entity);
    const std::int32_t row = single_row(entity, 1366, true);
    // Position 6 is reset to 0.0 on every write; the caller supplies only the values for positions
    // 1 and 5.
    const double values[2] = {doubles[1], 0.0};
    doubles_put(*entity, 1366, row, 1, 1, &doubles[0]);
    doubles_put(*entity, 1366, row, 5, 2, values);
}
// Fills three doubles, from positions 1, 5 and 6, and only when there is exactly one row. The
// caller must check count for 1 before using them.
void typed_record_1366_get(const entity_tag* entity, std::int32_t* count, double* doubles) {
    const entity_tag target = proxy_target_resolved(entity);
    *count = rows_of(target, 1366);
    if (*count != 1) return;
    doubles_get(target, 1366, 1, 1, 1, &doubles[0]);
    doubles_get(target, 1366, 1, 5, 2, &doubles[1]);
}

namespace {
constexpr std::int32_t RECORD_1362_INTS = 21;
constexpr std::int32_t RECORD_1362_DOUBLES = 13;
constexpr std::int32_t BYTE_WORD = 31;        // word 32 of the integer record
constexpr std::int32_t MOVED_WORD = 32;       // word 33
constexpr std::int32_t UNSCALED_DOUBLE = 11;  // the twelfth double is no length
}  // namespace

void typed_record_1362_put(const entity_tag* entity, std::int32_t* ints, const double* doubles) {
    proxy_handle_reject_ref(entity);
    const auto byte = static_cast<std::uint32_t>(ints[MOVED_WORD] & 0xFF);
    ints[BYTE_WORD] = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(ints[BYTE_WORD]) & ~0xFF00u) | (byte << 8));
    // Reuses the last row and appends one only when there is none.
    const std::int32_t row = single_row(entity, 1362, false);
    ints_put(*entity, 1362, row, 1, RECORD_1362_INTS, ints);
    doubles_put(*entity, 1362, row, 22, RECORD_1362_DOUBLES, doubles);
    ints[BYTE_WORD] =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(ints[BYTE_WORD]) & ~0xFF00u);
}
void typed_record_1362_get(const entity_tag* entity, std::int32_t* ints, double* doubles) {
    const entity_tag target = proxy_target_resolved(entity);
    ints_get(target, 1362, 1, 1, RECORD_1362_INTS, ints);
    doubles_get(target, 1362, 1, 22, RECORD_1362_DOUBLES, doubles);
    const auto word = static_cast<std::uint32_t>(ints[BYTE_WORD]);
    ints[MOVED_WORD] = static_cast<std::int32_t>((word >> 8) & 0xFF);
    ints[BYTE_WORD] = static_cast<std::int32_t>(word & ~0xFF00u);
    if (!is_occurrence(entity, target)) return;
    // Scaled one by one so that index 11 can be passed over; a single call for the whole array
    // would scale that value as well.
    for (std::int32_t k = 0; k < TYPED_1362_DOUBLES; ++k)
        if (k != UNSCALED_DOUBLE) lengths_scaled(entity, target, &doubles[k], 1);
}

void typed_record_1556_append(const entity_tag* entity, const std::int32_t* a,
                              const std::int32_t* b, const std::int32_t* c, const std::int32_t* d) {
    // A row of this array is five ints wide, so a fixed 0 completes the four values given.
    const std::int32_t row[5] = {*a, *b, *c, *d, 0};
    ints_append(entity, 1556, row);
}
void typed_record_1556_get(const entity_tag* entity, std::int32_t* values) {
    const entity_tag target = proxy_target_resolved(entity);
    const attribute_key key = slot_key_of(1556);
    const std::int32_t row = 1, one = 1;
    // The whole five-int row is read into a local array and four values are handed on, so the
    // caller's array needs room for four only.
    std::int32_t five[5] = {};
    attr_get_int_rows(&target, &key, &row, &one, five);
    std::copy(five, five + 4, values);
}

namespace {
// The first value of a double array, or 0.0; `only` asks for exactly one value.
double array_double(const entity_tag* entity, std::int32_t slot, bool only, bool scaled) {
    const entity_tag target = proxy_target_resolved(entity);
    const std::int32_t rows = rows_of(target, slot);
    double value = 0.0;
    // With `only` set, two or more rows count as no value and give 0.0; without it the first row
    // is used however many follow.
    if (rows == 0 || (only && rows != 1)) return 0.0;
    first_double_row(target, slot, &value);
    if (scaled) lengths_scaled(entity, target, &value, 1);
    return value;
}
}  // namespace

void typed_record_1368_append(const entity_tag* entity, const double* value) {
    doubles_append(entity, 1368, value);
}
// Demands exactly one stored value; with several it returns 0.0.
void typed_record_1368_get(const entity_tag* entity, double* value) {
    *value = array_double(entity, 1368, true, false);
}
void typed_record_62_append(const entity_tag* entity, const double* value) {
    doubles_append(entity, 62, value);
}
// Takes the first of any number of values, as stored.
void typed_record_62_get(const entity_tag* entity, double* value) {
    *value = array_double(entity, 62, false, false);
}
void typed_record_106_append(const entity_tag* entity, const double* value) {
    doubles_append(entity, 106, value);
}
// Takes the first value like entry 62, but as a length, so it is scaled through an occurrence.
void typed_record_106_get(const entity_tag* entity, double* value) {
    *value = array_double(entity, 106, false, true);
}

void typed_record_1372_append(const entity_tag* entity, const double* values) {
    doubles_append(entity, 1372, values);
}
// All zeros unless exactly one row exists. Of the values read, only the first two are lengths and
// follow the placement scale.
void typed_record_1372_get(const entity_tag* entity, double* values) {
    std::fill(values, values + TYPED_1372_DOUBLES, 0.0);
    const entity_tag target = proxy_target_resolved(entity);
    if (rows_of(target, 1372) != 1) return;
    first_double_row(target, 1372, values);
    lengths_scaled(entity, target, values, 2);
}

// Writes n points of three doubles from the given row on, overwriting what exists and appending
// the rest. The row may be at most one past the last, as a larger one would make over exceed n and
// kept negative.
void typed_record_40_put(const entity_tag* entity, const std::int32_t* row, const std::int32_t* n,
                         const double* points) {
    proxy_handle_reject_ref(entity);
    const attribute_key key = slot_key_of(40);
    const std::int32_t rows = attr_value_count(entity, &key);
    // Rows beyond the last are appended.
    const std::int32_t over = std::max(0, *row + *n - 1 - rows);
    // With 5 rows stored, row = 4 and n = 4: over = 4 + 4 - 1 - 5 = 2 and kept = 2. Rows 4 and 5
    // are overwritten, and the points from points + 6 on are appended as rows 6 and 7.
    const std::int32_t kept = *n - over;
    if (kept > 0) attr_put_double_rows(entity, &key, row, &kept, points);
    if (over > 0) {
        std::int32_t first = 0;
        attr_append_doubles(entity, &key, &over, points + 3 * kept, &first);
    }
}
// Copies n rows as stored, then moves each point in place into the occurrence's placement. n is
// not limited to the stored count here; typed_record_40_count gives the caller that number.
void typed_record_40_get(const entity_tag* entity, const std::int32_t* row, const std::int32_t* n,
                         double* points) {
    const entity_tag target = proxy_target_resolved(entity);
    const attribute_key key = slot_key_of(40);
    attr_get_double_rows(&target, &key, row, n, points);
    if (!is_occurrence(entity, target)) return;
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&target, &frame);
    for (std::int32_t k = 0; k < *n; ++k)
        point_transform_placed(points + 3 * k, entity, &frame, points + 3 * k);
}
void typed_record_40_count(const entity_tag* entity, std::int32_t* count) {
    *count = rows_of(proxy_target_resolved(entity), 40);
}

void typed_record_46_append(const entity_tag* entity, const std::int32_t* value) {
    ints_append(entity, 46, value);
}
// Reads row 1 without first testing that the array has one, and applies no placement.
void typed_record_46_get(const entity_tag* entity, std::int32_t* value) {
    const entity_tag target = proxy_target_resolved(entity);
    const attribute_key key = slot_key_of(46);
    const std::int32_t row = 1, one = 1;
    attr_get_int_rows(&target, &key, &row, &one, value);
}

// Makes the put and get pair of one entry from its R constant. Entries that need more than the
// list functions are written out by hand: 1070 returns zeros when no row exists, and 1218 also
// carries text.
#define TYPED_LIST_RECORD(entry)                                                        \
    void typed_record_##entry##_put(const entity_tag* entity, const std::int32_t* ints, \
                                    const double* doubles) {                            \
        list_record_put(R##entry, entity, ints, doubles);                               \
    }                                                                                   \
    void typed_record_##entry##_get(const entity_tag* entity, std::int32_t* ints,       \
                                    double* doubles) {                                  \
        list_record_get(R##entry, entity, ints, doubles);                               \
    }
TYPED_LIST_RECORD(1194)
TYPED_LIST_RECORD(1364)
TYPED_LIST_RECORD(1196)
TYPED_LIST_RECORD(1182)
TYPED_LIST_RECORD(1192)
TYPED_LIST_RECORD(1190)
TYPED_LIST_RECORD(1188)
TYPED_LIST_RECORD(1222)
#undef TYPED_LIST_RECORD

void typed_record_1070_put(const entity_tag* entity, const std::int32_t* ints,
                           const double* doubles) {
    list_record_put(R1070, entity, ints, doubles);
}
void typed_record_1070_get(const entity_tag* entity, std::int32_t* ints, double* doubles) {
    std::fill(ints, ints + R1070.ints, 0);
    std::fill(doubles, doubles + R1070.doubles, 0.0);
    // This test is what lets a caller ask for the record on any entity: without rows the zeros set
    // above are the answer, and row 1 is not requested.
    if (rows_of(proxy_target_resolved(entity), 1070) == 0) return;
    list_record_get(R1070, entity, ints, doubles);
}

namespace {
// Nine ints are the eight at positions 7 to 14 and the one at 27; the twelve doubles fill 15 to
// 26. The colour, ints[3], is therefore the int at position 10.
constexpr ListRecord R1218{1218, 9, 12, 15, 4, false};
}  // namespace

void typed_record_1218_put(const entity_tag* entity, const std::int32_t* text,
                           const std::int32_t* ints, const double* doubles) {
    // Must come first: it rejects proxies and appends the row that receives the text.
    list_record_put(R1218, entity, ints, doubles);
    const attribute_key key = slot_key_of(1218);
    // The row count is taken after the append, so it is the number of the row just added.
    const std::int32_t row = rows_of(*entity, 1218), position = 1;
    // text[0] holds the number of characters and the characters themselves start at text[1]. A
    // negative number is taken as an empty text.
    const std::int32_t length = std::max(0, text[0]);
    attr_put_bytes(entity, &key, &row, &position, &length, reinterpret_cast<const char*>(text + 1));
}
void typed_record_1218_get(const entity_tag* entity, std::int32_t* length, char* text,
                           std::int32_t* ints, double* doubles) {
    // The ints are read from position 7: those before the text's positions are not the record's.
    const entity_tag target = proxy_target_resolved(entity);
    ints_get(target, 1218, 1, 7, R1218.ints, ints);
    doubles_get(target, 1218, 1, R1218.double_first, R1218.doubles, doubles);
    colour_overridden(target, &ints[R1218.colour_word - 1]);
    const attribute_key key = slot_key_of(1218);
    // At most TYPED_1218_TEXT characters are asked for, so the caller's buffer must be at least
    // that large. Like the ints and doubles, the text comes from row 1.
    const std::int32_t row = 1, position = 1, most = TYPED_1218_TEXT;
    attr_get_bytes(&target, &key, &row, &position, &most, text, length);
}

void typed_record_1176_put(const entity_tag* entity, const std::int32_t* first,
                           const std::int32_t* second, const std::int32_t* rest) {
    proxy_handle_reject_ref(entity);
    // The 20 ints of the row come from three arguments: position 1, position 2, and 18 values for
    // positions 3 to 20. Every call adds another row.
    const std::int32_t row = new_row(entity, 1176);
    ints_put(*entity, 1176, row, 1, 1, first);
    ints_put(*entity, 1176, row, 2, 1, second);
    ints_put(*entity, 1176, row, 3, 18, rest);
}
// The caller picks the row, unlike most records here, as an entity may hold several. rest needs
// room for 18 ints.
void typed_record_1176_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* first,
                           std::int32_t* second, std::int32_t* rest) {
    const entity_tag target = proxy_target_resolved(entity);
    ints_get(target, 1176, *row, 1, 1, first);
    ints_get(target, 1176, *row, 2, 1, second);
    ints_get(target, 1176, *row, 3, 18, rest);
}
// Copies all 16 ints of row 1; the array must have room for them. No colour or scale is applied.
void typed_record_1184_get(const entity_tag* entity, std::int32_t* ints) {
    ints_get(proxy_target_resolved(entity), 1184, 1, 1, 16, ints);
}
void typed_record_1180_get(const entity_tag* entity, std::int32_t* ints) {
    ints_get(proxy_target_resolved(entity), 1180, 1, 1, 9, ints);
}

// ==== The attachment block
// ========================================================================

namespace {
bool is_block37(entity_tag entity) {
    return entity_type(entity) == CLASS_NOTE.value && entity_subtype(entity) == NOTE_ATTACHMENT;
}
}  // namespace

// Does nothing for an entity that is not an attachment note. The class test runs on the resolved
// target before proxies are rejected, so an occurrence of some other entity returns quietly, while
// one of an attachment reaches the rejection.
void annot_block37_put(const entity_tag* entity, const std::int32_t* int_count,
                       const std::int32_t* ints, const std::int32_t* double_count,
                       const double* doubles, const entity_tag* references) {
    if (!is_block37(proxy_target_resolved(entity))) return;
    proxy_handle_reject_ref(entity);
    const attribute_key int_key = slot_key_of(BLOCK37_INTS),
                        double_key = slot_key_of(BLOCK37_REALS);
    const attribute_key links = slot_key_of(LINKS), links_inverse = inverse_of(LINKS);
    const std::int32_t stored = attr_value_count(entity, &double_key);
    // The doubles decide whether the block exists. On the first write everything is appended and
    // ints[0] says how many references to link: 1 takes references[0], 2 takes both.
    if (stored == 0) {
        std::int32_t first = 0;
        attr_append_ints(entity, &int_key, int_count, ints, &first);
        attr_append_doubles(entity, &double_key, double_count, doubles, &first);
        const std::int32_t one = 1;
        if (ints[0] > 0) annot_conn_ref_put(entity, &references[0], &one, &one);
        if (ints[0] == 2) annot_conn_ref_put(entity, &references[1], &one, &one);
        return;
    }
    const std::int32_t row = 1;
    // A later write replaces values but never lengthens the arrays; anything beyond the stored
    // rows is ignored.
    const std::int32_t int_rows = std::min(*int_count, attr_value_count(entity, &int_key));
    const std::int32_t double_rows = std::min(*double_count, stored);
    attr_put_int_rows(entity, &int_key, &row, &int_rows, ints);
    attr_put_double_rows(entity, &double_key, &row, &double_rows, doubles);
    // Existing links are redirected and none are added. With one link stored, only references[0]
    // is used, even if ints[0] is 2.
    const std::int32_t refs = attr_value_count(entity, &links);
    for (std::int32_t k = 1; k <= std::min<std::int32_t>(refs, 2); ++k)
        attr_put_ref(entity, &links, &links_inverse, &k, &references[k - 1]);
}

// The doubles, the two references and the counts are reset first, so for any other kind of entity
// both counts are 0 and ints is not touched. doubles must hold BLOCK37_DOUBLE_RECORD values. The
// int count is not limited, so ints needs room for all stored ints.
void annot_block37_get(const entity_tag* entity, std::int32_t* ints, std::int32_t* int_count,
                       double* doubles, std::int32_t* double_count, entity_tag* references) {
    std::fill(doubles, doubles + BLOCK37_DOUBLE_RECORD, 0.0);
    references[0] = references[1] = 0;
    *int_count = *double_count = 0;
    const entity_tag target = proxy_target_resolved(entity);
    if (!is_block37(target)) return;
    const attribute_key int_key = slot_key_of(BLOCK37_INTS),
                        double_key = slot_key_of(BLOCK37_REALS);
    const attribute_key links = slot_key_of(LINKS);
    const std::int32_t row = 1;
    *int_count = attr_value_count(&target, &int_key);
    *double_count = std::min(attr_value_count(&target, &double_key), BLOCK37_DOUBLE_RECORD);
    if (*int_count > 0) attr_get_int_rows(&target, &int_key, &row, int_count, ints);
    if (*double_count > 0) attr_get_double_rows(&target, &double_key, &row, double_count, doubles);
    const std::int32_t refs = std::min<std::int32_t>(attr_value_count(&target, &links), 2);
    for (std::int32_t k = 1; k <= refs; ++k) attr_get_ref(&target, &links, &k, &references[k - 1]);
    // The stored first int is replaced by the number of links found, at most 2, so that it matches
    // the references actually returned.
    if (*int_count > 0) ints[0] = refs;
}

// ==== Further accessors
// ===========================================================================

std::int32_t entity_display_word_get(const entity_tag* entity) {
    const entity_tag target = proxy_target_resolved(entity);
    const attribute_key key = slot_key_of(DISPLAY_WORDS);
    if (attr_value_count(&target, &key) == 0) return 0;
    // Room for a full row of eleven words, since whole rows are read even though only the ninth is
    // wanted. An entity without the attribute gives 0.
    std::int32_t words[11] = {};
    const std::int32_t row = 1, one = 1;
    attr_get_int_rows(&target, &key, &row, &one, words);
    return words[8];
}

namespace {
constexpr std::int32_t NESTED_MEMBER_SUBTYPE = COMPOUND_CLASS_MEMBER;  // a compound standing for a nested entity
constexpr std::int32_t GRAPHIC_RECORD_VALUES = 12;

// The references of a list, in order; none when the entity has the attribute not.
std::vector<entity_tag> references_of(entity_tag entity, std::int32_t slot) {
    // The references are copied before the caller acts on them, so a change to the list during its
    // loop does not disturb the iteration. Entries of 0 are kept, which is why the callers test
    // for them.
    std::vector<entity_tag> out;
    const std::int32_t count = rows_of(entity, slot);
    for (std::int32_t row = 1; row <= count; ++row) out.push_back(ref_get(entity, slot, row));
    return out;
}
// Returns 0 for an empty list, the same value as for an empty reference.
entity_tag first_reference(entity_tag entity, std::int32_t slot) {
    return rows_of(entity, slot) > 0 ? ref_get(entity, slot, 1) : 0;
}

// The list whose first reference an entity of these classes is compared by.
constexpr std::int32_t MARKED_LISTS[][2] = {{86, 306}, {87, GROUPS}, {88, 340}, {90, 292},
                                            {97, 274}, {98, 278},    {99, 346}};
}  // namespace

// Compound members go to display_member_box with a and b; members of classes 3, 5, 6 and 9 are
// displayed whole and make no use of a and b. Members of other classes are passed over.
void entity_member_group_display(const entity_tag* group, const std::int32_t* a,
                                 const std::int32_t* b) {
    for (const entity_tag item : references_of(*group, GROUP_ITEMS)) {
        if (item == 0) continue;
        const std::int32_t class_code = entity_type(item);
        if (class_code == CLASS_COMPOUND.value) {
            display_member_box(&item, a, b);
        } else if (in(class_code, {3, 5, 6, 9})) {
            const std::int32_t whole = 1, mode = 0;
            display_entity(item, &whole, 0, &mode);
        }
    }
}

// Applies the same a and b to every group the entity is listed in. A member shared by two of these
// groups is handled once for each.
void entity_member_groups_visit(const entity_tag* entity, const std::int32_t* a,
                                const std::int32_t* b) {
    for (const entity_tag group : references_of(*entity, GROUPS_OF))
        if (group != 0) entity_member_group_display(&group, a, b);
}

// Evaluates the entity's graphic record again and stores the resulting twelve reals. An entity
// without a record is left as it is.
void entity_graphic_record_refresh(const entity_tag* entity) {
    const std::uint32_t record = graphic_record_fetch(*entity);
    if (record == 0) return;
    double values[GRAPHIC_RECORD_VALUES] = {};
    std::int32_t status = 0;
    graphic_record_evaluate(record, values, &status);
    // Runs whatever the status was; the status only decides whether the evaluated values are
    // stored. On failure it is reported and the old reals stay.
    graphic_record_apply(record);
    if (status != 0) {
        check_kernel_status(&status);
        return;
    }
    // The values go to the entity itself, except for a compound that stands for a nested entity,
    // where they belong to the entity it refers to.
    entity_tag nested = *entity;
    if (entity_type(nested) == CLASS_COMPOUND.value && entity_subtype(nested) == NESTED_MEMBER_SUBTYPE)
        entity_ref_attr_get_b(entity, &nested);
    block_entity_reals_set(&nested, values);
}

// Sets the one target that entity_refers_to_marked_target compares with, until the next call.
// Passing 0 clears the mark.
void marked_target_set(const entity_tag* target) {
    typed_state.marked_target = *target;
}
entity_tag marked_target_get() {
    return typed_state.marked_target;
}

// No target marked: no entity refers to it, not even one without references.
std::int32_t entity_refers_to_marked_target(const entity_tag* entity) {
    const entity_tag target = typed_state.marked_target;
    if (target == 0) return 0;
    const std::int32_t class_code = entity_type(*entity);
    // For a class in the table its own list gives the final answer, and the groups below are not
    // consulted. Only the first reference of the list counts; the target further down the list is
    // no match.
    for (const auto& [code, slot] : MARKED_LISTS)
        if (code == class_code) return first_reference(*entity, slot) == target ? 1 : 0;
    // Any other entity refers to the target through a group that contains it: one group whose
    // first GROUPS reference is the target is enough.
    for (const entity_tag group : references_of(*entity, ITEM_OF))
        if (group != 0 && first_reference(group, GROUPS) == target) return 1;
    return 0;
}

// The factor is the last of the 84 doubles in the pick row. Without such a row the neutral 1.0 is
// returned, and the value is not scaled for occurrences.
double entity_pick_factor_get(const entity_tag* entity) {
    const entity_tag target = proxy_target_resolved(entity);
    if (rows_of(target, PICK_VALUES) == 0) return 1.0;
    double factor = 1.0;
    doubles_get(target, PICK_VALUES, 1, 84, 1, &factor);
    return factor;
}

// ==== Item reader layer
// ===========================================================================

namespace {
constexpr std::int32_t ITEM_KINDS = 4;
// Indexed by the kind itself, 1 to 4; entry 0 only fills the unused place.
constexpr std::int32_t ITEM_SLOTS[ITEM_KINDS + 1] = {KIND1_ITEMS, KIND1_ITEMS, KIND2_ITEMS,
                                                     KIND3_ITEMS, KIND4_ITEMS};

// From kind `from` on: the first kind selected by the mask whose list has rows.
void cursor_from(std::int32_t from, const std::int32_t* mask, std::int32_t* cursor) {
    // The cursor is {kind, row, row count}. The context is read from the global state, so the
    // caller must have set it before.
    const entity_tag context = gcontext_current();
    for (std::int32_t kind = from; kind <= ITEM_KINDS; ++kind) {
        // Bit k of the mask selects kind k and bit 0 has no meaning: a mask of 20 (binary 10100)
        // selects kinds 2 and 4.
        if (((*mask >> kind) & 1) == 0) continue;
        const std::int32_t count = rows_of(proxy_target_resolved(&context), ITEM_SLOTS[kind]);
        if (count == 0) continue;
        cursor[0] = kind;
        cursor[1] = 1;
        cursor[2] = count;
        return;
    }
    // Kind 0 marks the end of the walk; callers loop until cursor[0] is 0.
    cursor[0] = cursor[1] = cursor[2] = 0;
}

// Used by the readers that take no context argument. They depend on an earlier gcontext_set, such
// as the one made by the cursor functions.
entity_tag current_context() {
    return gcontext_current();
}
}  // namespace

// Starts the walk over an entity's items and makes the entity the current context. With two items
// of kind 1, one of kind 3 and mask 14, the cursor runs through {1, 1, 2}, {1, 2, 2}, {3, 1, 1}
// and {0, 0, 0}.
void annot_item_cursor_first(const entity_tag* context, const std::int32_t* mask,
                             std::int32_t* cursor) {
    gcontext_set(context);
    cursor_from(1, mask, cursor);
}

// Must be called with the same mask as the first call. The row count in the cursor was taken when
// its kind was entered and is not renewed while its rows are walked.
void annot_item_cursor_next(const entity_tag* context, const std::int32_t* mask,
                            std::int32_t* cursor) {
    gcontext_set(context);
    // A finished cursor stays finished; without this test the search would begin again at kind 1.
    if (cursor[0] == 0) return;
    if (cursor[1] < cursor[2]) {
        ++cursor[1];
        return;
    }
    cursor_from(cursor[0] + 1, mask, cursor);
}

// In playback the count comes from the recorded item; otherwise from the points of the item row in
// cursor[1] of the current context.
void annot_item_point_count(const std::int32_t* cursor, std::int32_t* count) {
    if (is_stream_playback() != 0) {
        *count = annotation_kind1_word();
        return;
    }
    const entity_tag context = current_context();
    annot_kind1_row_count(&context, &cursor[1], count);
}

// Reads n points from number first on, counted from 1, into consecutive blocks of
// KIND1_POINT_DOUBLES. Stored points come out placed for an occurrence.
void annot_item_points_get(const entity_tag* context, const std::int32_t* cursor,
                           const std::int32_t* first, const std::int32_t* n, double* points) {
    gcontext_set(context);
    for (std::int32_t k = 0; k < *n; ++k) {
        const std::int32_t sub_row = *first + k;
        double* record = points + KIND1_POINT_DOUBLES * k;
        if (is_stream_playback() != 0) {
            // Recorded points are fetched into a larger local array, and only the part that
            // belongs to a point record is copied on, so the next block is not overwritten.
            double values[8];
            annotation_point_params(&sub_row, values);
            std::copy(values, values + KIND1_POINT_DOUBLES, record);
        } else {
            annot_kind1_row_get(context, &cursor[1], &sub_row, record);
        }
    }
}

// Gathers an item of kind 2: its point, its length and a pair of limits taken from its pieces.
// Point and length follow the occurrence's placement; the pair is returned as stored.
void annot_kind2_item_get(const entity_tag* context, const std::int32_t* cursor, double* point,
                          double* length, double* pair) {
    gcontext_set(context);
    if (is_stream_playback() != 0) {
        double centre[4], angles[2];
        annotation_kind2_point_in_view(centre, length, angles);
        point[0] = centre[0];
        point[1] = centre[1];
        // The recorded counterpart of the choice below: when the current value is 1 the pair is
        // read from the first recorded pair, otherwise the angles that came with the point are
        // used.
        if (annotation_current_value() == 1) {
            const std::int32_t first = 1;
            annotation_item_pair(&first, pair);
        } else {
            pair[0] = angles[0];
            pair[1] = angles[1];
        }
        return;
    }
    annot_kind2_point_get(context, &cursor[1], point);
    annot_kind2_length_get(context, &cursor[1], length);
    std::int32_t last = 0;
    annot_kind2_row_count(context, &cursor[1], &last);
    double values[2] = {};
    const std::int32_t one = 1;
    // The pair spans all pieces: the first value of the first row and the second value of the
    // last. With three rows these are values[0] of row 1 and values[1] of row 3.
    annot_kind2_row_get(context, &cursor[1], &one, values);
    pair[0] = values[0];
    annot_kind2_row_get(context, &cursor[1], &last, values);
    pair[1] = values[1];
}

void annot_kind3_int3_read(const std::int32_t* cursor, std::int32_t* value) {
    if (is_stream_playback() != 0) {
        *value = annotation_text_attr_2();
        return;
    }
    const entity_tag context = current_context();
    annot_kind3_int3_get(&context, &cursor[1], value);
}
void annot_kind3_int5_read(const std::int32_t* cursor, std::int32_t* value) {
    if (is_stream_playback() != 0) {
        *value = annotation_text_attr_1();
        return;
    }
    const entity_tag context = current_context();
    annot_kind3_int5_get(&context, &cursor[1], value);
}
// Has no playback branch: it reads the int at position 6 from the current context's entity in
// every case.
void annot_kind3_int6_read(const std::int32_t* cursor, std::int32_t* value) {
    const entity_tag context = current_context();
    ints_get(proxy_target_resolved(&context), KIND3_ITEMS, cursor[1], 6, 1, value);
}

// Returns the first line of the text only. pair tells whether there is more: the line count and 2
// when there are several lines.
void annot_kind3_text_read(const entity_tag* context, const std::int32_t* cursor,
                           std::int32_t* word, std::int32_t* length, char* text,
                           std::int32_t* pair) {
    gcontext_set(context);
    std::int32_t lines = 0;
    if (is_stream_playback() != 0) {
        const std::int32_t first = 1;
        annotation_item_text(&first, word, length, text);
        lines = annotation_text_line_count();
        pair[0] = lines;
        // In playback pair[0] is the line count even for a single line, so one line gives {1, 0}
        // here.
        pair[1] = lines > 1 ? 2 : 0;
        return;
    }
    const std::int32_t first = 1;
    annot_kind3_text_get(context, &cursor[1], &first, word, length, text);
    annot_kind3_text_count(context, &cursor[1], &lines);
    // A stored text of three lines gives {3, 2}, a single line {0, 0}.
    pair[0] = lines > 1 ? lines : 0;
    pair[1] = lines > 1 ? 2 : 0;
}

// Always reads the stored row, also in playback, with the sizes scaled for an occurrence.
void annot_kind3_size_read(const entity_tag* context, const std::int32_t* cursor, double* size,
                           double* sizes) {
    gcontext_set(context);
    annot_kind3_size_get(context, &cursor[1], size, sizes);
}
void annot_kind3_value14_read(const entity_tag* context, const std::int32_t* cursor,
                              double* value) {
    gcontext_set(context);
    annot_kind3_value14_get(context, &cursor[1], value);
}

void annot_kind3_record_read(const entity_tag* context, const std::int32_t* cursor,
                             double* record) {
    gcontext_set(context);
    if (is_stream_playback() != 0) {
        annotation_kind3_metrics(record);
        return;
    }
    // The inverse of annot_kind3_record_put, position for position. The values are not scaled;
    // annot_kind3_size_get serves callers that need placed sizes.
    const entity_tag target = proxy_target_resolved(context);
    doubles_get(target, KIND3_ITEMS, cursor[1], 17, 1, &record[0]);
    doubles_get(target, KIND3_ITEMS, cursor[1], 14, 1, &record[1]);
    doubles_get(target, KIND3_ITEMS, cursor[1], 7, 2, &record[2]);
    doubles_get(target, KIND3_ITEMS, cursor[1], 20, 6, &record[4]);
}

void annot_kind4_record_read(const entity_tag* context, const std::int32_t* cursor,
                             std::int32_t* ints, double* doubles) {
    gcontext_set(context);
    if (is_stream_playback() != 0) {
        annotation_kind4_params(ints, doubles);
        return;
    }
    const entity_tag target = proxy_target_resolved(context);
    // The reader returns one int more than the stored layout has, since the word at position 1
    // yields two bytes. Positions 2 and 3 follow as ints[2] and ints[3].
    annot_kind4_bytes_get(context, &cursor[1], &ints[0], &ints[1]);
    ints_get(target, KIND4_ITEMS, cursor[1], 2, 2, &ints[2]);
    // The same six positions that annot_kind4_record_put writes, returned without placement.
    doubles_get(target, KIND4_ITEMS, cursor[1], 4, 2, doubles);
    doubles_get(target, KIND4_ITEMS, cursor[1], 11, 1, &doubles[2]);
    doubles_get(target, KIND4_ITEMS, cursor[1], 15, 1, &doubles[3]);
    doubles_get(target, KIND4_ITEMS, cursor[1], 18, 2, &doubles[4]);
}

void annot_item_colour_read(const std::int32_t* cursor, std::int32_t* colour) {
    if (is_stream_playback() != 0) {
        annotation_current_item_type(colour);
        return;
    }
    const entity_tag context = current_context();
    const entity_tag target = proxy_target_resolved(&context);
    const std::int32_t kind = cursor[0];
    const std::int32_t slot = kind >= 2 && kind <= 4 ? ITEM_SLOTS[kind] : KIND1_ITEMS;
    // The colour shares its word with other bits and is the low byte. That word is at position 2,
    // behind the reference, for kinds 1 to 3 and at position 1 for kind 4, whose rows have no
    // reference. A stored 0x0105 gives 5. The playback value above is passed on without this mask.
    ints_get(target, slot, cursor[1], kind == 4 ? 1 : 2, 1, colour);
    *colour &= 0xFF;
}

void annot_item_word_read(const std::int32_t* cursor, std::int32_t* word) {
    const entity_tag context = current_context();
    const entity_tag target = proxy_target_resolved(&context);
    const std::int32_t kind = cursor[0];
    const std::int32_t slot = kind >= 2 && kind <= 4 ? ITEM_SLOTS[kind] : KIND1_ITEMS;
    // The wanted int has a different position for each kind: 4 for kind 3, 2 for kind 4, and 3 for
    // kinds 1 and 2.
    const std::int32_t position = kind == 3 ? 4 : kind == 4 ? 2 : 3;
    ints_get(target, slot, cursor[1], position, 1, word);
}

// Leaves the sub-item in typed_state and returns only the number of its rows. Every cursor kind
// other than 1 is handled as kind 2, so the cursor should stand on an item of kind 1 or 2.
void annot_sub_item_get(const entity_tag* entity, const std::int32_t* cursor, std::int32_t* count) {
    if (cursor[0] == 1)
        annot_sub_item_of_kind1(entity, &cursor[1], &typed_state.sub_item, count);
    else
        annot_sub_item_of_kind2(entity, &cursor[1], &typed_state.sub_item, count);
}

void annot_sub_item_record_get(const entity_tag* entity, const std::int32_t* cursor,
                               const std::int32_t* sub_row, entity_tag* reference,
                               std::int32_t* ints, double* doubles) {
    std::int32_t count = 0;
    // The sub-item is looked up anew on each call, so the record does not depend on which item
    // annot_sub_item_get was last used for. The count is not needed here, and sub_row is not
    // checked against it.
    annot_sub_item_get(entity, cursor, &count);
    annot_sub_item_fields_get(&typed_state.sub_item, sub_row, reference, ints, doubles);
}
