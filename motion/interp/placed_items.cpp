// The placed items of the motion interpreter: row readers and writers over the current placed
// item, row ranges, builders, flag words and the element cursor.
#include "motion/interp/placed_items.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/shortcuts.h"
#include "app/app.h"
#include "curves/curves.h"
#include "motion/motion.h"
#include "runtime/counted.h"
#include "runtime/shims.h"
#include "services/shared/curve_ranges.h"
#include "services/shared/profile_curves.h"

namespace {

// The attribute calls take their arguments by address, so a row number or row count that never
// changes needs a named constant to point at.
constexpr std::int32_t PLACED_ONE_ROW = 1;
constexpr std::int32_t PLACED_FIRST_ROW = 1;
constexpr std::int32_t PLACED_SUBTYPE_FIRST = 1;
constexpr std::int32_t PLACED_SUBTYPE_LAST = 10;
// The row a row entity of subtypes 1 and 3 keeps its values in.
constexpr std::int32_t PLACED_ROW_ENTITY_ROW = 1;
// Statuses of the row reader and the writers.
constexpr std::int32_t PLACED_READ_NOT_PLACED = 1;
// The reader answers 3 both for a kind that has no reader and for a reader that failed, for
// instance on a row outside the item.
constexpr std::int32_t PLACED_READ_OUT_OF_RANGE = 2;
constexpr std::int32_t PLACED_READ_REFUSED = 3;
// The writer uses 1 for a row or row entity that is not there, so its class and subtype failures
// are 2 and 3 where the reader has 1 and 2. Statuses of the two can't be compared with each other.
constexpr std::int32_t PLACED_WRITE_NOT_PLACED = 2;
constexpr std::int32_t PLACED_WRITE_OUT_OF_RANGE = 3;
// The flag word's bits: bit 9 clears it, bits 0 to 8 set their value.
constexpr std::int32_t PLACED_FLAG_BIT_CLEAR = 9;
// The property set new auxiliary entities are made with.
constexpr std::int32_t PLACED_AUXILIARY_PROPERTIES = 0;
// The class-109 list rows asked for any class.
constexpr std::int32_t PLACED_LISTED_ANY = 0;

// The element record's fixed values: the width of the flag word's last field, the writer's flag
// of the row's values, the span's zero and unit, and the place of the parameter a curve of
// stored data is taken at (the middle of its range).
constexpr std::int32_t ELEMENT_REST_BITS = 32 - ELEMENT_REST_OFFSET;
constexpr std::int32_t ELEMENT_CLOSED_BITS = 1;
// For subtypes 2, 4 and 8 the writer compares the whole flag word, so exactly 2 is what keeps the
// row's reference from being written.
constexpr std::int32_t ELEMENT_WRITE_VALUES = 2;
// Compared with the angle as stored, in degrees, before the conversion to radians.
constexpr double ELEMENT_SPAN_ZERO = 1e-12;
constexpr double ELEMENT_DEGREES_TO_RADIANS = std::numbers::pi / 180.0;
constexpr double ELEMENT_MIDDLE = 0.5;
// The positions of the geometry row.
constexpr std::int32_t ELEMENT_AT_START = 0;
constexpr std::int32_t ELEMENT_AT_END = 2;
constexpr std::int32_t ELEMENT_AT_DIRECTIONS = 4;
constexpr std::int32_t ELEMENT_AT_POINT = 10;
constexpr std::int32_t ELEMENT_AT_PLANE_OFFSET = 13;
// The last place in use, which means a geometry row needs at least 15 doubles: 2 for the start, 2
// for the end, 6 for the directions, 3 for the point, then the offset and the parameter.
constexpr std::int32_t ELEMENT_AT_PARAMETER = 14;

// The one state that the row readers, the writers and the cursor share. Each successful row read
// replaces the current reference, integers and doubles, so a caller that needs a value from one
// row after reading another has to copy it first.
constinit placed_item_state placed{};

// Counts the rows of one attribute. The groups of an item may differ in length, because a group
// can be filled later than the integers, so each access checks the count of its own group.
std::int32_t placed_rows_of(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

// The rows of an item: those of its integers, which every row has.
std::int32_t placed_item_rows(entity_tag tag) {
    return placed_rows_of(tag, PLACED_ITEM_INTS_KEY);
}

// Rows are numbered from 1, so 0 and count + 1 are both outside. An item without integers has no
// valid row at all.
bool placed_row_inside(entity_tag tag, std::int32_t row) {
    return row >= 1 && row <= placed_item_rows(tag);
}

// Answers 0 for a row outside the reference group as well as for a row with an empty reference. A
// caller that must tell the two apart uses item_row_ref_read, which has a status.
entity_tag placed_row_ref(entity_tag tag, std::int32_t row) {
    entity_tag ref = 0;
    if (row >= 1 && row <= placed_rows_of(tag, PLACED_ITEM_REFS_KEY))
        attr_get_ref(&tag, &PLACED_ITEM_REFS_KEY, &row, &ref);
    return ref;
}

// There is no lower bound check: callers pass a row already known to be 1 or more. When the group
// is too short, out keeps what it held, so a caller that wants a default sets it beforehand, as
// element_record_take does with its zeroed geometry.
void placed_read_ints(entity_tag tag, attribute_key key, std::int32_t row, std::int32_t* out) {
    if (row <= placed_rows_of(tag, key)) attr_get_int_rows(&tag, &key, &row, &PLACED_ONE_ROW, out);
}
void placed_read_reals(entity_tag tag, attribute_key key, std::int32_t row, double* out) {
    if (row <= placed_rows_of(tag, key)) attr_get_double_rows(&tag, &key, &row, &PLACED_ONE_ROW, out);
}

// Reference, integers and doubles of a row into the places given.
void placed_read_row(entity_tag tag, std::int32_t row, entity_tag* ref, std::int32_t* ints,
              double* reals) {
    *ref = placed_row_ref(tag, row);
    // Row checks are made on the integer group, so this read finds its row when the caller has
    // checked, while the reference may come back as 0 and the doubles may stay unchanged if their
    // groups are shorter.
    placed_read_ints(tag, PLACED_ITEM_INTS_KEY, row, ints);
    placed_read_reals(tag, PLACED_ITEM_REALS_KEY, row, reals);
}

// Kinds 1 and 3: the values of the row entity the row names.
void placed_read_through_row_entity(std::int32_t row, std::int32_t* status) {
    entity_tag row_entity = 0;
    item_row_ref_read(&placed.item, &row, &row_entity, status);
    if (*status != 0) return;
    // Checked before anything is read, so that a missing or empty row entity leaves the current
    // fields as they were.
    if (row_entity == 0 || !placed_row_inside(row_entity, PLACED_ROW_ENTITY_ROW)) {
        *status = 1;
        return;
    }
    placed_read_row(row_entity, PLACED_ROW_ENTITY_ROW, &placed.row_ref, placed.ints, placed.reals);
    // The same two attributes serve subtype 10, but there they are read from the item's own row
    // and go to row_flag and second_reals. The writer makes the same distinction when it puts them
    // back.
    placed_read_ints(row_entity, PLACED_ITEM_EXTRA_INT_KEY, PLACED_ROW_ENTITY_ROW, &placed.second_int);
    placed_read_reals(row_entity, PLACED_ITEM_EXTRA_REALS_KEY, PLACED_ROW_ENTITY_ROW, placed.third_reals);
}

// Writes one group of values of a row, growing the group's rows to the row when it has fewer
// (an item built before the group was used).
void placed_write_ints(entity_tag tag, attribute_key key, std::int32_t row, const std::int32_t* values) {
    std::int32_t rows = placed_rows_of(tag, key);
    if (rows < row) {
        // With 2 rows in the group and row 5 to write, 3 rows are appended and the values then go
        // to row 5. Without this the put would address a row that does not exist.
        const std::int32_t missing = row - rows;
        std::int32_t first = 0;
        attr_append_rows(&tag, &key, &missing, &first);
    }
    attr_put_int_rows(&tag, &key, &row, &PLACED_ONE_ROW, values);
}
void placed_write_reals(entity_tag tag, attribute_key key, std::int32_t row, const double* values) {
    std::int32_t rows = placed_rows_of(tag, key);
    if (rows < row) {
        const std::int32_t missing = row - rows;
        std::int32_t first = 0;
        attr_append_rows(&tag, &key, &missing, &first);
    }
    attr_put_double_rows(&tag, &key, &row, &PLACED_ONE_ROW, values);
}
void placed_write_ref(entity_tag tag, std::int32_t row, entity_tag ref) {
    // Unlike the value groups, the reference group is not grown: a reference for a row beyond its
    // end is dropped without a status.
    if (row > placed_rows_of(tag, PLACED_ITEM_REFS_KEY)) return;
    attr_put_ref(&tag, &PLACED_ITEM_REFS_KEY, &PLACED_ITEM_REFS_INVERSE_KEY, &row, &ref);
}

// The link of a one-row link attribute with the link entity's integers and doubles.
void placed_one_link_get(entity_tag tag, attribute_key key, entity_tag* ref_out, std::int32_t* ints_out,
                  double* reals_out, std::int32_t* status) {
    *status = 1;
    // Exactly one link is required. With none, or with two or more, the status stays 1 and the
    // outputs are not touched.
    if (placed_rows_of(tag, key) != 1) return;
    entity_tag link = 0;
    attr_get_ref(&tag, &key, &PLACED_FIRST_ROW, &link);
    if (link == 0 || !placed_row_inside(link, PLACED_FIRST_ROW)) return;
    placed_read_row(link, PLACED_FIRST_ROW, ref_out, ints_out, reals_out);
    *status = 0;
}

void placed_item_make(std::int32_t class_code, std::int32_t subtype, entity_tag* out) {
    const entity_tag no_frame = 0;
    entity_create_in_frame(&class_code, &subtype, &PLACED_AUXILIARY_PROPERTIES, &no_frame, nullptr, out);
}

// The closed mark sits in the first integer of the item's flag row. An item for which
// item_single_int_get finds no flag row counts as open.
bool placed_item_closed(entity_tag item) {
    std::int32_t flags[ITEM_FLAG_ROW_WIDTH] = {}, status = 1;
    const std::int32_t width = ITEM_FLAG_ROW_WIDTH;
    item_single_int_get(&item, &PLACED_FIRST_ROW, &width, flags, &status);
    return status == 0 && (flags[0] & ITEM_CLOSED_BIT) != 0;
}

// The entity the element of the current item names.
entity_tag placed_element_entity(std::int32_t element) {
    return placed_row_ref(placed.item, element);
}

// Where the further values of an element row lie: the row entity (its row 1) for subtypes 1 and
// 3, else the item's own row. Target 0 when the row names no row entity.
void element_target(std::int32_t row, entity_tag* target, std::int32_t* target_row) {
    *target = placed.item;
    *target_row = row;
    // Must follow the same split as the row reader and writer, since subtypes 1 and 3 keep the
    // row's values in another entity. Otherwise the geometry would be stored apart from the row it
    // belongs to.
    if (placed.subtype != 1 && placed.subtype != 3) return;
    std::int32_t status = 1;
    item_row_ref_read(&placed.item, &row, target, &status);
    if (status != 0) *target = 0;
    *target_row = PLACED_ROW_ENTITY_ROW;
}

// The element record from the row just read (the current fields) and its geometry row.
void element_record_take(std::int32_t row) {
    // Relies on placed_item_row_read having just succeeded for this same row, because the word,
    // kind, range and angles come from the current fields and not from the row number.
    placed_element_record& e = placed.element;
    const std::int32_t word = placed.ints[0];
    const std::int32_t form_offset = 0, form_bits = ELEMENT_FORM_BITS;
    const std::int32_t closed_offset = ELEMENT_CLOSED_OFFSET, closed_bits = ELEMENT_CLOSED_BITS;
    const std::int32_t rest_offset = ELEMENT_REST_OFFSET, rest_bits = ELEMENT_REST_BITS;
    e.form = int_bits_get(&word, &form_offset, &form_bits);
    e.closed = int_bits_get(&word, &closed_offset, &closed_bits);
    e.rest = int_bits_get(&word, &rest_offset, &rest_bits);
    e.curve_kind = placed.ints[2];
    std::copy_n(placed.reals, 2, e.range);
    std::copy_n(placed.reals + 2, 2, e.stored);
    std::copy_n(placed.reals + 4, 2, e.angles);
    // Zeroed first, so an element whose geometry row was never written gets zeros instead of
    // undefined values.
    double geometry[PLACED_ELEMENT_GEOMETRY] = {};
    entity_tag target = 0;
    std::int32_t target_row = 0;
    element_target(row, &target, &target_row);
    if (target != 0) placed_read_reals(target, PLACED_ELEMENT_GEOMETRY_KEY, target_row, geometry);
    std::copy_n(geometry + ELEMENT_AT_START, 2, e.start);
    std::copy_n(geometry + ELEMENT_AT_END, 2, e.end);
    std::copy_n(geometry + ELEMENT_AT_DIRECTIONS, 6, e.directions);
    std::copy_n(geometry + ELEMENT_AT_POINT, 3, e.point);
    e.plane_offset = geometry[ELEMENT_AT_PLANE_OFFSET];
    e.parameter = geometry[ELEMENT_AT_PARAMETER];
    const double* u = e.directions;
    const double* v = e.directions + 3;
    // The cross product of the two directions, not brought to unit length: (1,0,0) and (0,1,0)
    // give (0,0,1), while doubling one of them doubles the normal. It is worked out on each load
    // and is not part of what placed_item_element_store writes.
    e.normal[0] = u[1] * v[2] - u[2] * v[1];
    e.normal[1] = u[2] * v[0] - u[0] * v[2];
    e.normal[2] = u[0] * v[1] - u[1] * v[0];
    e.curve = placed.row_ref;
    // Tells which row the record came from. Store and update use it instead of the cursor and
    // refuse to work while it is 0.
    e.loaded_row = row;
}

}  // namespace

placed_item_state* placed_item_current() {
    return &placed;
}

// ---- Row reading ---------------------------------------------------------------------------------

void placed_item_row_read(const std::int32_t* kind, const std::int32_t* row, std::int32_t* status) {
    *status = 0;
    // The status word is set by the checks in order, class before subtype, and no current field
    // changes until both have passed.
    if (entity_class_code(&placed.item) != CLASS_MOTION_STATEMENTS.value) {
        *status = PLACED_READ_NOT_PLACED;
        return;
    }
    if (placed.subtype < PLACED_SUBTYPE_FIRST || placed.subtype > PLACED_SUBTYPE_LAST) {
        *status = PLACED_READ_OUT_OF_RANGE;
        return;
    }
    // Starts as failed, so a kind without a case, such as 5, 6, 7 or 9, ends as refused. The kind
    // comes from the caller and is not compared with the item's subtype.
    std::int32_t read = 1;
    switch (*kind) {
    case 1: placed_item_read_kind1(row, &read); break;
    case 2: placed_item_read_kind2(row, &read); break;
    case 3: placed_item_read_kind3(row, &read); break;
    case 4:
        // The one reader that is told its item and destinations. Kinds 2, 8 and 10 come down to
        // this same call with the current item and current fields.
        placed_item_read_kind4(&placed.item, row, &placed.row_ref, placed.ints, placed.reals,
                               &read);
        break;
    case 8: placed_item_read_kind8(row, &read); break;
    case 10: placed_item_read_kind10(row, &read); break;
    default: break;  // no reader: refused
    }
    if (read != 0) *status = PLACED_READ_REFUSED;
}

void placed_item_read_kind1(const std::int32_t* row, std::int32_t* status) {
    placed_read_through_row_entity(*row, status);
}

void placed_item_read_kind2(const std::int32_t* row, std::int32_t* status) {
    placed_item_read_kind4(&placed.item, row, &placed.row_ref, placed.ints, placed.reals,
                           status);
}

void placed_item_read_kind3(const std::int32_t* row, std::int32_t* status) {
    placed_read_through_row_entity(*row, status);
}

void placed_item_read_kind4(const entity_tag* item, const std::int32_t* row, entity_tag* ref_out,
                            std::int32_t* ints_out, double* reals_out, std::int32_t* status) {
    *status = 1;
    if (!placed_row_inside(*item, *row)) return;
    placed_read_row(*item, *row, ref_out, ints_out, reals_out);
    *status = 0;
}

void placed_item_read_kind8(const std::int32_t* row, std::int32_t* status) {
    placed_item_read_kind2(row, status);
}

void placed_item_read_kind10(const std::int32_t* row, std::int32_t* status) {
    placed_item_read_kind2(row, status);
    if (*status != 0) return;
    // Reached only after the row was found inside the item. If one of the extra groups is shorter
    // than the row, its current field keeps the value of an earlier read.
    placed_read_ints(placed.item, PLACED_ITEM_EXTRA_INT_KEY, *row, &placed.row_flag);
    placed_read_reals(placed.item, PLACED_ITEM_EXTRA_REALS_KEY, *row, placed.second_reals);
}

void placed_item_row_count(std::int32_t* count) {
    *count = 0;
    // Only subtypes 1 and 3 answer with their rows. For the others 0 means "not counted here", not
    // that the item is empty.
    if (placed.subtype == 1 || placed.subtype == 3) *count = placed_item_rows(placed.item);
}

// Makes the item current and then combines the two row ranges by the rule of its subtype. The
// meaning of result depends on that rule: 1 says "taken" for subtype 2 but "different" or "not
// mergeable" for the rest, and class111_pair_merge turns these into one answer.
void placed_item_select(const entity_tag* tag, std::int32_t a[2], const std::int32_t b[2],
                        std::int32_t* result) {
    // Item and subtype have to be set before the switch, because item_ranges_merge reads rows of
    // the current item with the current subtype as kind. The cursor and the element record are
    // left alone.
    placed.item = *tag;
    std::int32_t type = 0;
    entity_type_subtype(tag, &type, &placed.subtype);
    *result = 0;
    switch (placed.subtype) {
    case 2: item_range_take(a, b, result); break;
    case 4: item_ranges_differ(a, b, result); break;
    case 5:
    case 6: break;
    default: item_ranges_merge(a, b, result); break;
    }
}

// ---- Row ranges ------------------------------------------------------------------------------

void item_ranges_differ(const std::int32_t a[2], const std::int32_t b[2], std::int32_t* result) {
    *result = a[0] != b[0] ? 1 : 0;
}

// A pair is a first row and an extent, and a first row of 0 marks it empty. From a = {0,0} and b =
// {4,2}, a becomes {4,2} with result 1; from a = {3,1} nothing changes and result is 0.
void item_range_take(std::int32_t a[2], const std::int32_t b[2], std::int32_t* result) {
    *result = 0;
    if (a[0] == 0 && b[0] != 0) {
        a[0] = b[0];
        a[1] = b[1];
        *result = 1;
    }
}

// Joins b into a when their first rows have the same run key, the second integer of the row.
// Result is 1 only when the keys differ or a row can't be read, and a is then unchanged. Ranges
// too far apart still give 0, with a cut down to a single position.
void item_ranges_merge(std::int32_t a[2], const std::int32_t b[2], std::int32_t* result) {
    const std::int32_t b1 = b[0], bn = b[1];
    // One empty pair empties the outcome: a is cleared even if it held rows itself.
    if (a[0] == 0 || b1 == 0) {
        *result = 0;
        a[0] = a[1] = 0;
        return;
    }
    // The run keys of the two first rows; a row that cannot be read merges with nothing.
    const std::int32_t kind = placed.subtype;
    std::int32_t status = 0;
    placed_item_row_read(&kind, &a[0], &status);
    // Copied now because the next read overwrites placed.ints.
    const std::int32_t key_a = placed.ints[1];
    const bool read_a = status == 0;
    placed_item_row_read(&kind, &b1, &status);
    if (!read_a || status != 0 || placed.ints[1] != key_a) {
        *result = 1;
        return;
    }
    *result = 0;
    // An extent of 0 is a position without further rows, and it wins over the other range: b's is
    // taken over here, and a's own is kept by the check below.
    if (bn == 0) {
        a[0] = b1;
        a[1] = bn;
        return;
    }
    const std::int32_t a1 = a[0], an = a[1];
    if (an == 0) return;
    // The extent is the distance from first to last row, and a gap of up to 2 beyond it still
    // joins. With a = {6,3} and b = {2,2}, 2 + 2 + 2 reaches 6, and the new extent is max(6 - 2 +
    // 3, 2) = 7, so a becomes {2,7} and still ends at row 9. The maximum covers the case where one
    // range lies inside the other.
    if (b1 <= a1 && b1 + bn + 2 >= a1) {
        a[1] = std::max(a1 - b1 + an, bn);
        a[0] = b1;
    } else if (b1 > a1 && a1 + an + 2 >= b1) {
        // The mirror case, with a first: {2,2} and {6,3} also give {2,7}. The first row stays, so
        // only the extent changes.
        a[1] = std::max(b1 - a1 + bn, an);
    } else {
        // Apart: back to the first row of a's run, with no rows.
        std::int32_t position = a1, from = a1;
        // Each call goes back one row while the entity stays the same. If rows 3 to 5 share an
        // entity and a starts at 5, position runs 4, 3 and then returns to 5 in an open item or
        // stays at 3 in a closed one. Neither is 2, so the loop ends with from = 3.
        do {
            from = position;
            motion_item_run_end(&position);
        } while (position == from - 1);
        a[0] = from;
        a[1] = 0;
    }
}

// Moves one row back inside a run of rows with the same entity. From the run's first row it jumps
// to the last one instead, unless the item is closed, where the position stays. The loop in
// item_ranges_merge depends on this behaviour to notice the start of a run.
void motion_item_run_end(std::int32_t* position) {
    const std::int32_t here = *position;
    const entity_tag entity = placed_element_entity(here);
    if (here > 1 && placed_element_entity(here - 1) == entity) {
        *position = here - 1;
        return;
    }
    if (placed_item_closed(placed.item)) return;
    const std::int32_t count = placed_item_rows(placed.item);
    std::int32_t last = here;
    while (last < count && placed_element_entity(last + 1) == entity) ++last;
    *position = last;
}

// ---- Other readers and the link writer -------------------------------------------------------

void item_row_ints_refs_get(const entity_tag* tag, const std::int32_t* row, std::int32_t* ints_out,
                            entity_tag* refs_out, std::int32_t* status) {
    *status = 1;
    // On a row outside the item neither output is written. On success the reference may still be
    // 0, when the row has none.
    if (!placed_row_inside(*tag, *row)) return;
    placed_read_ints(*tag, PLACED_ITEM_INTS_KEY, *row, ints_out);
    *refs_out = placed_row_ref(*tag, *row);
    *status = 0;
}

// Reads the link group, whereas item_row_ref_read reads the reference group. On failure refs_out
// keeps its old value here, while the other one clears it.
void item_row_ref_get(const entity_tag* tag, const std::int32_t* row, entity_tag* refs_out,
                      std::int32_t* status) {
    *status = 1;
    if (*row < 1 || *row > placed_rows_of(*tag, PLACED_ITEM_LINK_KEY)) return;
    attr_get_ref(tag, &PLACED_ITEM_LINK_KEY, row, refs_out);
    *status = 0;
}

void item_row_ref_read(const entity_tag* tag, const std::int32_t* row, entity_tag* ref_out,
                       std::int32_t* status) {
    *ref_out = 0;
    *status = 1;
    // Status 0 says that the row exists, not that it names something: callers that go on to use
    // the entity test it against 0 as well.
    if (*row < 1 || *row > placed_rows_of(*tag, PLACED_ITEM_REFS_KEY)) return;
    *ref_out = placed_row_ref(*tag, *row);
    *status = 0;
}

void item_first_link_get(const entity_tag* tag, entity_tag* ref_out, std::int32_t* ints_out,
                         double* reals_out, std::int32_t* status) {
    // Works for an item with a single link. item_piece_add appends to this same group, so after a
    // second piece the answer is status 1.
    placed_one_link_get(*tag, PLACED_ITEM_LINK_KEY, ref_out, ints_out, reals_out, status);
}

void item_second_link_get(const entity_tag* tag, entity_tag* ref_out, std::int32_t* ints_out,
                          double* reals_out, std::int32_t* status) {
    placed_one_link_get(*tag, PLACED_ITEM_SECOND_LINK_KEY, ref_out, ints_out, reals_out, status);
}

void item_link_insert(const entity_tag* item, const std::int32_t* row, const entity_tag* target,
                      const std::int32_t* ints, const double* reals, entity_tag* link_out) {
    // The link entity is made first because the insertion needs its tag. Its reference and values
    // are then added as its row 1, which is the row placed_one_link_get reads back.
    item_create_class_114(link_out);
    attr_insert_ref(item, &PLACED_ITEM_LINK_KEY, &PLACED_ITEM_LINK_INVERSE_KEY, row, link_out);
    item_row_add(link_out, target, ints, reals);
}

// ---- Builders ----------------------------------------------------------------------------------

void item_create_class_114(entity_tag* out) {
    placed_item_make(CLASS_MOTION_LINK.value, 0, out);
}

void item_create_class_118(const std::int32_t* subtype, entity_tag* out) {
    placed_item_make(CLASS_MOTION_ELEMENT.value, *subtype, out);
}

void item_piece_add(const entity_tag* item, const entity_tag* refs, const std::int32_t* ints,
                    const double* reals, entity_tag* piece_out) {
    // The same three steps as item_link_insert, except that the new link goes to the end of the
    // group and no row has to be given.
    item_create_class_114(piece_out);
    std::int32_t first = 0;
    attr_append_refs(item, &PLACED_ITEM_LINK_KEY, &PLACED_ITEM_LINK_INVERSE_KEY, &PLACED_ONE_ROW,
                     piece_out, &first);
    item_row_add(piece_out, refs, ints, reals);
}

// Appends one row to each of the three basic groups, which keeps them equally long if they were so
// before. The extra and geometry groups get no row here; the writers grow them when they are first
// used.
void item_row_add(const entity_tag* item, const entity_tag* refs, const std::int32_t* ints,
                  const double* reals) {
    std::int32_t first = 0;
    attr_append_refs(item, &PLACED_ITEM_REFS_KEY, &PLACED_ITEM_REFS_INVERSE_KEY, &PLACED_ONE_ROW, refs,
                     &first);
    attr_append_ints(item, &PLACED_ITEM_INTS_KEY, &PLACED_ONE_ROW, ints, &first);
    attr_append_doubles(item, &PLACED_ITEM_REALS_KEY, &PLACED_ONE_ROW, reals, &first);
}

void item_row1_put(const entity_tag* item, const std::int32_t* flags, const entity_tag* refs,
                   const std::int32_t* ints, const double* reals, std::int32_t* status) {
    *status = 1;
    // Meant for items that are a single row: with more rows the call fails instead of changing the
    // first one.
    if (placed_item_rows(*item) != 1) return;
    item_row_put(item, &PLACED_FIRST_ROW, flags, refs, ints, reals, status);
}

void item_row_put(const entity_tag* item, const std::int32_t* row, const std::int32_t* flags,
                  const entity_tag* refs, const std::int32_t* ints, const double* reals,
                  std::int32_t* status) {
    *status = 1;
    if (!placed_row_inside(*item, *row)) return;
    // Here 1 stands for the reference, 4 for the integers and 8 for the doubles, so 12 replaces
    // the values and keeps the reference. placed_item_row_write numbers its flags differently,
    // with 2 for integers and doubles together. A word with none of these bits succeeds and writes
    // nothing.
    if ((*flags & 1) != 0) placed_write_ref(*item, *row, *refs);
    if ((*flags & 4) != 0) placed_write_ints(*item, PLACED_ITEM_INTS_KEY, *row, ints);
    if ((*flags & 8) != 0) placed_write_reals(*item, PLACED_ITEM_REALS_KEY, *row, reals);
    *status = 0;
}

void item_row_refs_ints_get(const entity_tag* item, const std::int32_t* row, entity_tag* refs_out,
                            std::int32_t* ints_out) {
    // The status is dropped, so a caller has to preset the outputs if the row might not exist:
    // they are then left as they were.
    std::int32_t status = 1;
    item_row_ints_refs_get(item, row, ints_out, refs_out, &status);
}

// ---- Flag words --------------------------------------------------------------------------------

void item_bits_set(const entity_tag* item, const std::int32_t* bit) {
    // Starts from zeros, so an item without a flag row is treated as having no bits set.
    std::int32_t flags[ITEM_FLAG_ROW_WIDTH] = {}, status = 1;
    const std::int32_t width = ITEM_FLAG_ROW_WIDTH;
    item_single_int_get(item, &PLACED_FIRST_ROW, &width, flags, &status);
    std::int32_t today[2] = {};
    day_number_today(today);
    // The day numbers are refreshed on each call, including one whose bit number is out of range
    // and leaves the word as it is.
    flags[1] = today[0];
    flags[2] = today[1];
    const attribute_key key = ITEM_FLAGS_KEY;
    if (*bit == 0 && status == 0) attr_put_int_rows(item, &key, &PLACED_FIRST_ROW, &PLACED_ONE_ROW, flags);
    // Bits are added to those already there: bit 3 turns a word of 5 into 13. Taking bits away is
    // possible only by clearing the whole word with 9.
    if (*bit == PLACED_FLAG_BIT_CLEAR)
        flags[0] = 0;
    else if (*bit >= 0 && *bit < PLACED_FLAG_BIT_CLEAR)
        flags[0] |= 1 << *bit;
    // An existing row is replaced in place. Without one the row is appended, since there is
    // nothing to put the values into.
    if (status == 0)
        attr_put_int_rows(item, &key, &PLACED_FIRST_ROW, &PLACED_ONE_ROW, flags);
    else
        item_int_append(item, flags, &width);
}

void items_bits_set(const entity_tag* item, const std::int32_t* count, const std::int32_t* bit) {
    for (std::int32_t element = 1; element <= *count; ++element) {
        entity_tag ref = 0;
        std::int32_t status = 1;
        item_element_ref_get(item, &element, &ref, &status);
        // Rows that do not exist or name nothing are passed over, so a count larger than the
        // item's rows does no harm.
        if (status == 0 && ref != 0) item_bits_set(&ref, bit);
    }
}

void item_single_int_get(const entity_tag* item, const std::int32_t* row, const std::int32_t* count,
                         std::int32_t* buffer, std::int32_t* status) {
    *status = 1;
    const attribute_key key = ITEM_FLAGS_KEY;
    // All three conditions must hold: row 1, a single flag row, and a buffer announced with the
    // full row width, because the read below fills a whole row.
    if (*row != 1 || placed_rows_of(*item, key) != 1 || *count != ITEM_FLAG_ROW_WIDTH) return;
    attr_get_int_rows(item, &key, row, &PLACED_ONE_ROW, buffer);
    *status = 0;
}

void item_int_append(const entity_tag* item, const std::int32_t* values, const std::int32_t* count) {
    // Another width is ignored without a status, since a whole row is taken from values.
    if (*count != ITEM_FLAG_ROW_WIDTH) return;
    const attribute_key key = ITEM_FLAGS_KEY;
    std::int32_t first = 0;
    attr_append_ints(item, &key, &PLACED_ONE_ROW, values, &first);
}

void item_element_ref_get(const entity_tag* item, const std::int32_t* element, entity_tag* ref_out,
                          std::int32_t* status) {
    item_row_ref_read(item, element, ref_out, status);
}

// ---- Writers of the current item ---------------------------------------------------------------

void placed_item_row_write(const std::int32_t* kind, const std::int32_t* row,
                           const std::int32_t* flags, std::int32_t* status) {
    *status = 0;
    // Takes what it writes from the current fields, so the caller fills those first, usually by
    // reading the row and changing part of it as placed_item_element_store does.
    if (entity_class_code(&placed.item) != CLASS_MOTION_STATEMENTS.value) {
        *status = PLACED_WRITE_NOT_PLACED;
        return;
    }
    if (placed.subtype < PLACED_SUBTYPE_FIRST || placed.subtype > PLACED_SUBTYPE_LAST) {
        *status = PLACED_WRITE_OUT_OF_RANGE;
        return;
    }
    const std::int32_t k = *kind, f = *flags;
    // Kinds that are not written end here with status 0, so success does not prove that something
    // was stored.
    if (k != 1 && k != 2 && k != 3 && k != 4 && k != 8 && k != 10) return;
    if (!placed_row_inside(placed.item, *row)) {
        *status = 1;
        return;
    }
    entity_tag target = placed.item;
    std::int32_t target_row = *row;
    bool refs = (f & 1) != 0, values = (f & 2) != 0;
    // These kinds know only reference and values, and take 1 as "reference alone" and 2 as "values
    // alone". Any other word, 0 and 3 included, writes both.
    if (k == 2 || k == 4 || k == 8) {
        refs = f != 2;
        values = f != 1;
    }
    // The row of the item itself is not changed for these kinds. Its reference leads to the row
    // entity, and from here on everything, the current reference too, is written to row 1 of that
    // entity.
    if (k == 1 || k == 3) {
        std::int32_t read = 1;
        item_row_ref_read(&placed.item, row, &target, &read);
        if (read != 0 || target == 0 || !placed_row_inside(target, PLACED_ROW_ENTITY_ROW)) {
            *status = 1;
            return;
        }
        target_row = PLACED_ROW_ENTITY_ROW;
    }
    if (refs) placed_write_ref(target, target_row, placed.row_ref);
    if (values) {
        placed_write_ints(target, PLACED_ITEM_INTS_KEY, target_row, placed.ints);
        placed_write_reals(target, PLACED_ITEM_REALS_KEY, target_row, placed.reals);
    }
    const bool kind10 = k == 10;
    // The extra groups exist for subtypes 1, 3 and 10 only. The field is chosen by kind because
    // the readers put the same attribute into different fields.
    if ((f & 4) != 0 && (kind10 || k == 1 || k == 3))
        placed_write_ints(target, PLACED_ITEM_EXTRA_INT_KEY, target_row,
                   kind10 ? &placed.row_flag : &placed.second_int);
    if ((f & 8) != 0 && (kind10 || k == 1 || k == 3))
        placed_write_reals(target, PLACED_ITEM_EXTRA_REALS_KEY, target_row,
                    kind10 ? placed.second_reals : placed.third_reals);
}

// ---- Element cursor ------------------------------------------------------------------------------

void placed_item_cursor_select(const entity_tag* item, const std::int32_t* element) {
    // Item, subtype and cursor must be set before the load, which reads through them, and the
    // frame comes last because it needs the point and plane offset of the loaded record. Changes
    // to the former record are lost unless they were stored beforehand.
    placed.item = *item;
    std::int32_t type = 0;
    entity_type_subtype(item, &type, &placed.subtype);
    // Element 0 stands for the first one. No other check is made, so a row outside the item shows
    // up as a failed load.
    placed.cursor = *element == 0 ? 1 : *element;
    placed.element_count = placed_item_rows(*item);
    // Reset before the load, so that nothing of the former element remains if the new row can't be
    // read.
    placed.element = placed_element_record{};
    placed_item_element_load();
    // Remembers the selected element. The step functions move the cursor but leave these two
    // alone, which is how placed_item_element_update tells the edited element from its neighbours.
    placed.edited_row = placed.cursor;
    placed.edited_curve = placed.element.curve;
    placed_item_element_frame();
}

// Goes on through the rows and past the end of a run. Only on the last row does the item matter: a
// closed one continues at row 1, an open one returns to the start of the last run. With entities A
// A B B, row 2 leads to 3, and row 4 leads to 1 or to 3.
void placed_item_step_same_forward() {
    const entity_tag entity = placed_element_entity(placed.cursor);
    if (placed.cursor < placed.element_count && placed_element_entity(placed.cursor + 1) == entity) {
        ++placed.cursor;
    } else if (placed.cursor < placed.element_count) {
        ++placed.cursor;  // the first element after the run
    } else if (placed_item_closed(placed.item)) {
        placed.cursor = 1;
    } else {
        while (placed.cursor > 1 && placed_element_entity(placed.cursor - 1) == entity) --placed.cursor;
    }
    placed_item_element_load();
}

// Unlike the forward step this one never leaves the run. With entities A A B B in an open item,
// row 4 leads to 3 and row 3 back to 4; in a closed item row 3 stays where it is.
void placed_item_step_same_back() {
    const entity_tag entity = placed_element_entity(placed.cursor);
    if (placed.cursor > 1 && placed_element_entity(placed.cursor - 1) == entity) {
        --placed.cursor;
    } else if (!placed_item_closed(placed.item)) {
        while (placed.cursor < placed.element_count &&
               placed_element_entity(placed.cursor + 1) == entity)
            ++placed.cursor;
    }
    placed_item_element_load();
}

void placed_item_element_load() {
    const std::int32_t kind = placed.subtype;
    std::int32_t status = 0;
    placed_item_row_read(&kind, &placed.cursor, &status);
    placed.element_entity = placed_element_entity(placed.cursor);
    // After a failed read the record keeps the element loaded before, although cursor and
    // element_entity have moved on. loaded_row then differs from the cursor.
    if (status == 0) element_record_take(placed.cursor);
}

void placed_item_element_store(std::int32_t* status) {
    const placed_element_record& e = placed.element;
    *status = 1;
    if (e.loaded_row == 0) return;
    // The row as it stands, for the values the record does not hold.
    const std::int32_t kind = placed.subtype;
    // Reading first also restores the current reference and the second integer, the run key, which
    // would otherwise come from whichever row was read last.
    placed_item_row_read(&kind, &e.loaded_row, status);
    if (*status != 0) return;
    std::int32_t word = 0;
    const std::int32_t form_offset = 0, form_bits = ELEMENT_FORM_BITS;
    const std::int32_t rest_offset = ELEMENT_REST_OFFSET, rest_bits = ELEMENT_REST_BITS;
    word = int_bits_put(&word, &form_offset, &form_bits, &e.form);
    word = int_bits_put(&word, &rest_offset, &rest_bits, &e.rest);
    // Loading takes this mark from ELEMENT_CLOSED_OFFSET, so ITEM_CLOSED_BIT has to be the bit at
    // that offset for the mark to survive a store and a load.
    if (e.closed == 1) word |= ITEM_CLOSED_BIT;
    placed.ints[0] = word;
    placed.ints[2] = e.curve_kind;
    std::copy_n(e.range, 2, placed.reals);
    std::copy_n(e.stored, 2, placed.reals + 2);
    std::copy_n(e.angles, 2, placed.reals + 4);
    // Integers and doubles are written without the reference, so a changed curve in the record
    // does not reach the row. The geometry follows only if this succeeds.
    placed_item_row_write(&kind, &e.loaded_row, &ELEMENT_WRITE_VALUES, status);
    if (*status != 0) return;
    double geometry[PLACED_ELEMENT_GEOMETRY] = {};
    std::copy_n(e.start, 2, geometry + ELEMENT_AT_START);
    std::copy_n(e.end, 2, geometry + ELEMENT_AT_END);
    std::copy_n(e.directions, 6, geometry + ELEMENT_AT_DIRECTIONS);
    std::copy_n(e.point, 3, geometry + ELEMENT_AT_POINT);
    geometry[ELEMENT_AT_PLANE_OFFSET] = e.plane_offset;
    geometry[ELEMENT_AT_PARAMETER] = e.parameter;
    entity_tag target = 0;
    std::int32_t target_row = 0;
    element_target(e.loaded_row, &target, &target_row);
    if (target != 0) placed_write_reals(target, PLACED_ELEMENT_GEOMETRY_KEY, target_row, geometry);
}

void placed_item_element_frame() {
    const std::int32_t kind = placed.subtype;
    std::int32_t status = 1;
    // Read again because the span below is taken from the current doubles, which another row may
    // have replaced since the load.
    placed_item_row_read(&kind, &placed.cursor, &status);
    if (status != 0) return;
    placed_element_record& e = placed.element;
    double* frame = e.frame;
    entity_tag target = 0;
    std::int32_t target_row = 0;
    element_target(placed.cursor, &target, &target_row);
    std::fill_n(frame, 12, 0.0);
    // The frame is laid out as origin, first direction, second direction, normal, three doubles
    // each. The row supplies the two directions, and without such a row they stay zero.
    if (target != 0) placed_read_reals(target, PLACED_ITEM_EXTRA_REALS_KEY, target_row, frame + 3);
    std::int32_t ok = 0;
    vec3_unit_cross(frame + 3, frame + 6, &ok, frame + 9);
    const double plane[4] = {frame[9], frame[10], frame[11], e.plane_offset};
    std::int32_t met = 0;
    // The line runs through the element's point along the normal, so the origin becomes the foot
    // of that point on the plane. If the normal could not be formed or no such point is reported,
    // the point itself serves as origin.
    line_plane_intersect(e.point, frame + 9, plane, &met, frame);
    if (ok == 0 || met != 2) std::copy_n(e.point, 3, frame);
    const double a1 = placed.reals[4], a2 = placed.reals[5];
    // The smaller of the two angles counts, but if it is zero the sum yields the other one: 30 and
    // 60 give 30, while 0 and 90 give 90 degrees, about 1.571 radians.
    double span = a2 < a1 ? a2 : a1;
    if (std::fabs(span) <= ELEMENT_SPAN_ZERO) span = a1 + a2;
    e.span = span * ELEMENT_DEGREES_TO_RADIANS;
}

void placed_item_element_update(const double placement[12], std::int32_t* status) {
    placed_element_record& e = placed.element;
    *status = 1;
    if (e.loaded_row == 0) return;
    const bool edited = placed.cursor == placed.edited_row;
    if (edited) {
        const double low = std::min(e.stored[0], e.stored[1]);
        const double high = std::max(e.stored[0], e.stored[1]);
        // The direction of the range is kept while its limits go back to the stored ones: stored 0
        // and 10 with a range from 8 to 3 give 10 to 0. Equal ends count as increasing.
        const bool increasing = e.range[1] >= e.range[0];
        e.range[0] = increasing ? low : high;
        e.range[1] = increasing ? high : low;
    } else {
        // The share of the range up to the cursor parameter, kept when the element runs on the
        // edited element's curve.
        const bool share_kept = e.curve == placed.edited_curve && e.parameter != e.range[0];
        // The whole range divided by its part before the parameter: a range of 0 to 10 with
        // parameter 4 gives 2.5. A parameter at the start of the range is excluded above, because
        // the divisor would be 0.
        const double share =
            share_kept ? (e.range[1] - e.range[0]) / (e.parameter - e.range[0]) : 1.0;
        // The parameter handed to the range functions is the start of the range, or for stored
        // curves its middle: 4 for a range of 2 to 6.
        double p = e.range[0];
        if (e.curve_kind == ELEMENT_CURVE_STORED)
            p = e.range[0] + ELEMENT_MIDDLE * (e.range[1] - e.range[0]);
        std::int32_t mode = CURVE_RANGE_ADJUSTED;
        curve_range_mode_get(&e.curve, &mode);
        // The periodic case also receives the element's parameter, so that it can be changed
        // together with the range.
        if (mode == CURVE_RANGE_PERIODIC)
            curve_range_reparameterise(&e.curve, &p, e.range, &e.parameter);
        else
            curve_range_adjust(&e.curve, &p, e.range);
        if (share_kept) {
            // The end is scaled out from the start by the ratio: 2.5 and an adjusted range of 0 to
            // 6 give an end of 15, and the parameter is then set to that end.
            e.range[1] = e.range[0] + (e.range[1] - e.range[0]) * share;
            e.parameter = e.range[1];
        }
    }
    // Has to come after the range is final and before the store, which writes the start and end
    // points computed here.
    curve_range_points_in_plane(&e.curve, e.range, placement, e.start, e.end);
    placed_item_element_store(status);
    // Only elements other than the edited one are reported, and only once their new range is
    // stored.
    if (!edited && *status == 0) curve_range_change_notify(&e.curve, e.range, placement);
}

// Multiplies the transposed 3 by 3 part of the record by the matrix, which expresses the matrix
// columns along the record's axes, and then removes the scale in entry 12. Entries 9 to 11 are not
// used. out must not overlap the inputs, because it is filled while they are still being read.
void item_frame_scaled(const double matrix[9], const double frame_record[13], double out[9]) {
    // By columns: element (i, j) of a matrix m is m[i + 3 j].
    for (std::int32_t i = 0; i < 3; ++i)
        for (std::int32_t j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (std::int32_t k = 0; k < 3; ++k) sum += frame_record[k + 3 * i] * matrix[k + 3 * j];
            out[i + 3 * j] = sum;
        }
    // A record of scale 0 places nothing: the product is left as it is.
    const double s = frame_record[12];
    if (s == 0.0) return;
    // The sign of the scale reaches the third column only. With a scale of -2 the first two
    // columns are halved, while a third column of (0,0,4) becomes (0,0,-2).
    for (std::int32_t i = 0; i < 6; ++i) out[i] /= std::fabs(s);
    for (std::int32_t i = 6; i < 9; ++i) out[i] /= s;
}

// ---- What the accessor layers ask of the interpreter -------------------------------------------

void class109_list_item_get(const std::uint32_t* tag, const std::int32_t* row,
                            const std::int32_t* class_code, std::uint32_t* entity_out,
                            std::int32_t*) {
    *entity_out = 0;
    const entity_tag list = *tag;
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_CLASS109_LISTED);
    // A wrong class, a row outside the list, an empty row and a class that does not match all give
    // the same answer, an entity of 0. The last parameter is not written.
    if (entity_class_code(&list) != CLASS_MOTION_LIST.value) return;
    if (*row < 1 || *row > placed_rows_of(list, key)) return;
    entity_tag listed = 0;
    attr_get_ref(&list, &key, row, &listed);
    if (listed == 0) return;
    if (*class_code != PLACED_LISTED_ANY && entity_class_code(&listed) != *class_code) return;
    *entity_out = listed;
}

void class111_pair_merge(const std::uint32_t* entity, std::int32_t pair[2],
                         const std::int32_t added[2], std::int32_t* status) {
    std::int32_t result = 0;
    // Leaves the entity selected as the current item, so a caller in the middle of working on
    // another item has to select that one again.
    placed_item_select(entity, pair, added, &result);
    // Taking a pair into an empty one answers 1; the others answer 0 when the pairs became one.
    switch (placed.subtype) {
    case 2: *status = result == 1 ? 1 : 0; break;
    case 5:
    case 6: *status = 0; break;
    default: *status = result == 0 ? 1 : 0; break;
    }
}

std::int32_t motion_element_count(std::uint32_t entity, std::int32_t class_code, std::int32_t) {
    if (class_code != CLASS_MOTION_STATEMENTS.value) return 0;
    const std::int32_t first = 1;
    // Counting moves the cursor to row 1 of the entity and replaces the element record. With
    // another class code the function returns before this, and the current item stays.
    placed_item_cursor_select(&entity, &first);
    return placed.element_count;
}

std::uint32_t motion_element_reference(std::uint32_t entity, std::int32_t element) {
    // The range is checked first because the cursor would take element 0 as 1. An element outside
    // gives 0 and leaves the cursor where it was; a valid one becomes the current element.
    if (element < 1 || element > placed_item_rows(entity)) return 0;
    placed_item_cursor_select(&entity, &element);
    return placed.element_entity;
}
