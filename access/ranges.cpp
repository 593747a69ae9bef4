// Range lists, stored form: the index scale and its validation, the rows and markers kept per
// entity, view and sense, reading them back as index ranges, the merging store and clearing, and
// the entity's view list. The building of requests and the parameter ranges are in
// range_build.cpp.
//
// Stored rows, on the entity (positions of a row): 1 the view, 2 start index, 3 end index,
// 4 colour as given, 5 (weight << 3) + style with the inherit values replaced by the entity's own.
// Each list has its inverse list on the view, kept by the entity database.
#include "access/ranges.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/attr_rows_inner.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"

namespace {

// Keeps a list of ranges on an entity for a view and a sense, as rows or, when style 0 covers the
// whole interval, as a bare marker. A store checks entity and view, clears the old list of the
// sense, loads the entity's style and weight, then sorts, merges and appends; a read looks for the
// marker first and decodes rows otherwise. Both lean on the style and weight in range_state, which
// hold for one entity at a time and until the surrounding LoadedScope ends. Changes to the lists
// are followed by bringing the entity's range property into line.
constexpr attribute_key ROWS_KEY[2] = {0x08053203, 0x08056383};
constexpr attribute_key ROWS_INVERSE_KEY[2] = {0x28013201, 0x28016381};
// A marker row holds just the reference to the view. Like the row keys, the marker keys are
// indexed by sense - 1, which sense_slot works out.
constexpr attribute_key MARKER_KEY[2] = {0x080131E1, 0x080163A1};
constexpr attribute_key MARKER_INVERSE_KEY[2] = {0x280131E1, 0x280163A1};

constexpr std::int32_t POSITION_START = 2;  // start, end, colour, packed word
constexpr std::int32_t ROW_INTS = 4;
// Three bits hold styles 0 to 7, with the weight above them: weight 2 and style 1 pack to 17, and
// 17 & 7 gives 1, 17 >> 3 gives 2. The inherit style does not fit in the three bits, so it has to
// be replaced before packing.
constexpr std::int32_t STYLE_BITS = 3;
constexpr std::int32_t STYLE_MASK = 7;
// The range property: bit 4 of the property word (code 6).
constexpr std::int32_t RANGE_PROPERTY_CODE = 6;
// The property that binds an entity of a view-bound class to the views it lists (code 8); the
// removal of its last view clears it, so that the entity shows in every view again.
constexpr std::int32_t VIEW_BOUND_CODE = 8;

// The view reference at byte 0, then four ints.
constexpr field_descriptor row_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                           {0, POSITION_START, 4, ROW_INTS, 0, FIELD_INT32}};
constexpr field_descriptor third_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                             {0, 2, 4, 1, 0, FIELD_INT32}};

// One set of values serves the whole file, so rows of two entities cannot be read or written in
// turns without loading the properties again in between.
struct RangeState {
    class_id rows = CLASS_NONE;   // row class of both rows lists
    class_id third = CLASS_NONE;  // row class of the third list
    // The entity's style and weight, which stored rows are written and read against.
    std::int32_t style = 0;
    std::int32_t weight = 0;
    bool loaded = false;  // set between range_properties_load and the end of its read or store
};
constinit RangeState range_state;

// Clears the loaded flag when the read or store that loaded the properties ends, by an error too.
struct LoadedScope {
    LoadedScope() = default;
    LoadedScope(const LoadedScope&) = delete;
    LoadedScope& operator=(const LoadedScope&) = delete;
    // A scope inside another one clears the flag for both. Between range_properties_load and the
    // last row of a store, nothing may be called that opens its own scope, such as
    // range_records_alloc.
    ~LoadedScope() { range_state.loaded = false; }
};

// Turns sense 1 or 2 into table index 0 or 1. Other values, 0 for both senses among them, are
// reported here, before they can index outside the key tables.
std::int32_t sense_slot(std::int32_t sense) {
    if (sense != 1 && sense != 2)
        report_error_code(__FILE__, __LINE__, RANGE_BAD_SENSE, "range sense %d", sense);
    return sense - 1;
}


// Maps 0 to 1 onto the index scale: 0.25 gives -16000 and 0.75 gives 16000. Truncation goes
// towards zero, so a value that falls between two indexes moves up below the middle and down above
// it.
std::int32_t index_of(double t) {
    return static_cast<std::int32_t>(std::trunc(RANGE_INDEX_SPAN * t + RANGE_INDEX_START));
}
bool near(double a, double b) {
    return std::fabs(a - b) < RANGE_PARAM_TOLERANCE;
}

// Guards the packing and unpacking of rows: without the right style and weight, inherited values
// would be stored or read as something else without notice.
void properties_needed() {
    if (!range_state.loaded) report_error(__FILE__, __LINE__, "range rows without the entity's properties");
}

entity_tag row_view(entity_tag entity, attribute_key key, std::int32_t row) {
    const std::int32_t one = 1;
    entity_tag view = 0;
    attr_get_ref_rows(&entity, &key, &row, &one, &view);
    return view;
}

// Removes every marker-style row of the list that refers to the view (all rows for view 0),
// last first; answers how many went.
std::int32_t marker_rows_remove(entity_tag entity, attribute_key key, entity_tag view) {
    std::int32_t removed = 0;
    // Going downwards, a deletion does not disturb the numbers of the rows still to be visited.
    for (std::int32_t row = rows_of(entity, key); row >= 1; --row) {
        if (view != 0 && row_view(entity, key, row) != view) continue;
        attr_delete_ref_row(&entity, &key, &row);
        ++removed;
    }
    return removed;
}

// One stored row of the sense for the view.
void row_store(entity_tag entity, std::int32_t sense, entity_tag view, index_range range) {
    properties_needed();
    // Both special styles end up as the entity's own style; the row does not record which of the
    // two was given.
    if (range.style == RANGE_EXISTING_STYLE) range.style = RANGE_OWN_STYLE;
    if (sense == 2 && range.style == RANGE_OWN_STYLE && range.colour == RANGE_OWN_COLOUR &&
        range.weight == RANGE_OWN_WEIGHT)
        return;  // the entity's own look in every respect: nothing for sense 2 to show
    const std::int32_t slot = sense_slot(sense);
    const std::int32_t style = range.style == RANGE_OWN_STYLE ? range_state.style : range.style;
    const std::int32_t weight = range.weight == RANGE_OWN_WEIGHT ? range_state.weight : range.weight;
    // The colour goes in as given, inherit value included, while style and weight are fixed to
    // what the entity has at this moment. With entity style 1 and weight 2, a range that inherits
    // both is packed as 17.
    const std::int32_t values[ROW_INTS] = {range.start, range.end, range.colour,
                                           (weight << STYLE_BITS) + style};
    std::int32_t row = 0;
    // The append creates the row with its view reference, keeps the inverse list on the view and
    // hands back the row number, which the next call needs to fill positions 2 to 5.
    attr_list_append_ref(&entity, &ROWS_KEY[slot], &ROWS_INVERSE_KEY[slot], &view, &row);
    const std::int32_t position = POSITION_START, count = ROW_INTS;
    attr_put_ints(&entity, &ROWS_KEY[slot], &row, &position, &count, values);
}

// Reverses the packing of row_store. A style or weight equal to the entity's present one comes
// back as the inherit value, so an explicit style 1 on an entity of style 1 reads as the entity's
// own.
index_range range_row_read(entity_tag entity, std::int32_t sense, std::int32_t row) {
    properties_needed();
    std::int32_t values[ROW_INTS] = {};
    range_row_pointer(entity, sense, row, values);
    const std::int32_t style = values[3] & STYLE_MASK;
    const std::int32_t weight = values[3] >> STYLE_BITS;
    return {values[0],
            values[1],
            values[2],
            style == range_state.style ? RANGE_OWN_STYLE : style,
            weight == range_state.weight ? RANGE_OWN_WEIGHT : weight,
            sense};
}

}  // namespace

// ---- Keys -------------------------------------------------------------------------------------

attribute_key range_sense_descriptor_a(std::int32_t sense) {
    return ROWS_KEY[sense_slot(sense)];
}
attribute_key range_sense_marker_key(std::int32_t sense) {
    return MARKER_KEY[sense_slot(sense)];
}
attribute_key range_sense_inverse_rows_key(std::int32_t sense) {
    return ROWS_INVERSE_KEY[sense_slot(sense)];
}
attribute_key range_sense_inverse_marker_key(std::int32_t sense) {
    return MARKER_INVERSE_KEY[sense_slot(sense)];
}
// Answers the key of the list kept on the view, which view_member_count counts; the list on the
// entity is under VIEW_LIST_KEY.
attribute_key view_list_key_forward() {
    return VIEW_MEMBERS_KEY;
}

void range_attributes_define() {
    // The row class doubles as the sign that the definitions were made, so a repeated call does
    // nothing.
    if (range_state.rows != CLASS_NONE) return;
    // Five words: the view reference and four ints. Word 0 is marked as a reference to agree with
    // row_fields; both senses share this class.
    range_state.rows = class_define("range_rows", CLASS_NONE, 5);
    class_word_kinds_set(range_state.rows, 0, 1, WORD_REF);
    range_state.third = class_define("range_third_rows", CLASS_NONE, 2);
    class_word_kinds_set(range_state.third, 0, 1, WORD_REF);
    for (attribute_key key : ROWS_KEY)
        attribute_name_define(attribute_key_number(key),
                              {"ranges", &range_state.rows, row_fields, {}, 2});
    attribute_name_define(attribute_key_number(RANGE_THIRD_KEY),
                          {"range views", &range_state.third, third_fields, {}, 2});
}

// ---- Indexes ----------------------------------------------------------------------------------

std::int32_t range_sense_check(const std::int32_t* sense) {
    // Wider than sense_slot: -1 and 0 pass here too, so a sense that has passed this check may
    // still be refused where a key is looked up.
    if (*sense < -1 || *sense > 2) report_error(__FILE__, __LINE__, "range sense %d", *sense);
    return *sense;
}

// What a marker stands for when it is read back: the whole interval in style 0, with the entity's
// own colour and weight.
index_range range_default_index(std::int32_t sense) {
    return {RANGE_INDEX_START, RANGE_INDEX_END, RANGE_OWN_COLOUR, 0, RANGE_OWN_WEIGHT, sense};
}

void range_index_check(const index_range& r) {
    // Start must lie strictly below end, so an empty range is refused as well as a reversed one.
    if (r.start >= r.end || r.start < RANGE_INDEX_START || r.end > RANGE_INDEX_END)
        report_error_code(__FILE__, __LINE__, RANGE_BAD_INDEX, "range index %d to %d", r.start,
                          r.end);
    // Colour 0 is refused; a colour is 1 to 15 or the inherit value.
    if ((r.colour < 1 || r.colour > 15) && r.colour != RANGE_OWN_COLOUR)
        report_error_code(__FILE__, __LINE__, RANGE_BAD_COLOUR, "range colour %d", r.colour);
    if (r.style < 0 || r.style > RANGE_EXISTING_STYLE)
        report_error_code(__FILE__, __LINE__, RANGE_BAD_STYLE, "range line style %d", r.style);
    if (r.weight < 0 || r.weight > RANGE_OWN_WEIGHT)
        report_error_code(__FILE__, __LINE__, RANGE_BAD_WEIGHT, "range weight %d", r.weight);
    if (r.sense != 1 && r.sense != 2)
        report_error_code(__FILE__, __LINE__, RANGE_BAD_SENSE, "range sense %d", r.sense);
}

// The shifted record's end wraps once it reaches 1 (less the tolerance, so that an end that
// rounds to the interval's end is not left as an empty range at the start); a start within the
// tolerance of 1 wraps with it.
std::int32_t range_index_wrap(const param_range& shifted, index_range out[2]) {
    // A shifted record of 0.75 to 1.25 gives two pieces, 0.75 to the end of the interval and the
    // start to 0.25; 1.0 to 1.25 gives the single piece 0 to 0.25. One turn at most is taken off,
    // so a record shifted further leaves the index scale and fails the later check.
    double t0 = shifted.start, t1 = shifted.end;
    if (t1 < 1.0 - RANGE_PARAM_TOLERANCE) {
        out[0].start = index_of(t0);
        out[0].end = near(t1, 1.0) ? RANGE_INDEX_END : index_of(t1);
        return 1;
    }
    t1 -= 1.0;
    if (t0 >= 1.0 - RANGE_PARAM_TOLERANCE) {
        t0 -= 1.0;
        out[0].start = near(t0, 0.0) ? RANGE_INDEX_START : index_of(t0);
        out[0].end = near(t1, 1.0) ? RANGE_INDEX_END : index_of(t1);
        return 1;
    }
    out[0].start = index_of(t0);
    out[0].end = RANGE_INDEX_END;
    if (near(t1, 0.0)) return 1;  // the end falls on the interval's end: nothing wraps over
    out[1].start = RANGE_INDEX_START;
    out[1].end = index_of(t1);
    return 2;
}

std::int32_t range_index_from_params(const param_range& record, double shift, index_range out[2]) {
    // Both pieces get the look of the record first, since range_index_wrap fills in just the start
    // and end.
    for (std::int32_t k = 0; k < 2; ++k)
        out[k] = {0, 0, record.colour, record.style, record.weight, record.sense};
    std::int32_t produced = 1;
    // A full record stays full under a shift. Sent through the wrap, it would be cut in two at the
    // interval's end.
    const bool whole = near(record.start, 0.0) && near(record.end, 1.0);
    if (std::fabs(shift) < RANGE_PARAM_TOLERANCE) {
        // Ends within the tolerance are set to the exact limits, because truncation could put them
        // an index short, and range_store recognises a full range by exact equality.
        out[0].start = near(record.start, 0.0) ? RANGE_INDEX_START : index_of(record.start);
        out[0].end = near(record.end, 1.0) ? RANGE_INDEX_END : index_of(record.end);
    } else if (whole) {
        out[0].start = RANGE_INDEX_START;
        out[0].end = RANGE_INDEX_END;
    } else {
        param_range shifted = record;
        shifted.start += shift;
        shifted.end += shift;
        produced = range_index_wrap(shifted, out);
    }
    // An unused second piece still has start and end 0 and would fail the check, so the loop stops
    // at the number produced.
    for (std::int32_t k = 0; k < produced; ++k) range_index_check(out[k]);
    return produced;
}

// ---- Reading ----------------------------------------------------------------------------------

void range_properties_load(entity_tag entity) {
    // Style is taken from value3 and weight from level. The caller opens a LoadedScope beforehand,
    // as nothing here sets the loaded flag back.
    entity_properties properties{};
    (void)entity_read_properties(entity, 0, &properties);
    range_state.style = properties.value3;
    range_state.weight = properties.level;
    range_state.loaded = true;
}

void range_row_pointer(entity_tag entity, std::int32_t sense, std::int32_t row,
                       std::int32_t* fields_out) {
    if (sense == RANGE_NO_SENSE) report_error(__FILE__, __LINE__, "stored range of no sense");
    const attribute_key key = ROWS_KEY[sense_slot(sense)];
    // Reads positions 2 to 5 in one go, so fields_out needs room for four ints: start, end, colour
    // and the packed word.
    const std::int32_t position = POSITION_START, count = ROW_INTS;
    attr_get_ints(&entity, &key, &row, &position, &count, fields_out);
}

// Finds the first unbroken run of rows for the view: with rows for views A, B, B, C, asking for B
// gives first 2, last 3 and the answer 2. Rows of the view beyond a gap are not counted, so a
// view's rows must stand together; range_store sees to that by clearing before it appends. When
// there are none, first and last stay 0.
std::int32_t range_rows_block_find(const range_block_request& request) {
    *request.first_out = *request.last_out = 0;
    std::int32_t row = 1;
    while (row <= request.count && row_view(request.entity, request.key, row) != request.view)
        ++row;
    if (row > request.count) return 0;
    *request.first_out = row;
    // The test row < count comes first so that row + 1 is not read past the end of the list.
    while (row < request.count && row_view(request.entity, request.key, row + 1) == request.view)
        ++row;
    *request.last_out = row;
    return *request.last_out - *request.first_out + 1;
}

std::int32_t range_rows_block(entity_tag entity, std::int32_t sense, entity_tag view,
                              std::int32_t* first_out, std::int32_t* last_out) {
    const attribute_key key = ROWS_KEY[sense_slot(sense)];
    const std::int32_t rows = rows_of(entity, key);
    *first_out = *last_out = 0;
    if (rows == 0) return 0;
    // View 0 takes in the rows of all views as one block.
    if (view == 0) {
        *first_out = 1;
        *last_out = rows;
        return rows;
    }
    return range_rows_block_find({entity, key, rows, view, first_out, last_out});
}

bool range_marker_present(entity_tag entity, std::int32_t sense, entity_tag view) {
    const attribute_key key = MARKER_KEY[sense_slot(sense)];
    return attr_refers_to(&entity, &key, &view) != 0;
}

// Rows and markers count alike. View 0 asks about the lists as a whole, whichever view they refer
// to.
bool range_sense_present(entity_tag entity, std::int32_t sense, entity_tag view) {
    const std::int32_t slot = sense_slot(sense);
    if (view == 0) return rows_of(entity, ROWS_KEY[slot]) > 0 || rows_of(entity, MARKER_KEY[slot]) > 0;
    return attr_refers_to(&entity, &ROWS_KEY[slot], &view) != 0 ||
           attr_refers_to(&entity, &MARKER_KEY[slot], &view) != 0;
}

bool range_sense_descriptors(entity_tag entity, entity_tag view) {
    // An instance is looked up by its definition, so the ranges are sought on the definition and
    // not on the occurrence handed in.
    entity = instance_definition_resolve(entity);
    if (view != 0) view = instance_definition_resolve(view);
    const attribute_key keys[] = {ROWS_KEY[0], ROWS_KEY[1], MARKER_KEY[0], MARKER_KEY[1],
                                  RANGE_THIRD_KEY};
    for (attribute_key key : keys) {
        if (view == 0 ? rows_of(entity, key) > 0 : attr_refers_to(&entity, &key, &view) != 0)
            return true;
    }
    return false;
}

// Answers the number of ranges and replaces what the list held before. A marker takes precedence
// and is expanded to one full range without loading the properties; otherwise the view's rows are
// decoded in stored order.
std::int32_t range_records_alloc(range_read_request request) {
    std::vector<index_range>& list = *request.list_out;
    list.clear();
    const LoadedScope scope;
    if (range_marker_present(request.entity, request.sense, request.view)) {
        list.push_back(range_default_index(request.sense));
        return 1;
    }
    std::int32_t first = 0, last = 0;
    if (range_rows_block(request.entity, request.sense, request.view, &first, &last) == 0) return 0;
    range_properties_load(request.entity);
    for (std::int32_t row = first; row <= last; ++row)
        list.push_back(range_row_read(request.entity, request.sense, row));
    return static_cast<std::int32_t>(list.size());
}

// Tells whether the view's ranges of this sense amount to one marker. For sense 1 the marker is
// enough. A sense-2 marker counts when sense 1 has nothing, or nothing but style 0; a sense-1 row
// of style 2 makes the answer false.
bool range_sense_exists(entity_tag entity, std::int32_t sense, entity_tag view) {
    if (sense != 1 && sense != 2)
        report_error_code(__FILE__, __LINE__, RANGE_BAD_SENSE, "range sense %d", sense);
    if (!range_marker_present(entity, sense, view)) return false;
    if (sense == 1 || !range_sense_present(entity, 1, view)) return true;
    // A sense-1 range of its own style hides the sense-2 marker.
    std::vector<index_range> first;
    range_records_alloc({entity, 1, view, &first});
    return std::none_of(first.begin(), first.end(), [](const index_range& r) { return r.style != 0; });
}

bool range_exists_for_sense(entity_tag entity, std::int32_t sense, entity_tag view) {
    if (view == 0)
        report_error_code(__FILE__, __LINE__, RANGE_ZERO_ENTITY, "no view for entity %u", entity);
    return range_sense_exists(instance_definition_resolve(entity), sense, view);
}

bool range_exists_either_sense(entity_tag entity, entity_tag view) {
    if (view == 0)
        report_error_code(__FILE__, __LINE__, RANGE_ZERO_ENTITY, "no view for entity %u", entity);
    return range_sense_exists(entity, 1, view) || range_sense_exists(entity, 2, view);
}

// ---- Storing ----------------------------------------------------------------------------------

bool range_class_eligible(entity_tag entity, bool whole) {
    // Some classes take a partial range, others only one that covers the whole interval, which is
    // what whole tells. Class 25 is refused even then when its subtype is 37.
    const std::int32_t class_code = entity_class_code(&entity);
    switch (class_code) {
    case 2: case 3: case 5: case 6: case 9: case 10: case 22: case 33: case 70: case 71:
    case 202:
        return true;
    case 25:
        return whole && entity_subtype_code(&entity) != 37;
    case 26:
        return whole;
    default:
        return false;
    }
}

// The order of the checks matters: the zero tests come before the class of the entity or view is
// read, and the view must be known to be a view before its membership is looked up.
void range_store_check(entity_tag entity, entity_tag view, bool whole) {
    if (entity == 0) report_error_code(__FILE__, __LINE__, RANGE_ZERO_ENTITY, "no entity");
    if (!range_class_eligible(entity, whole))
        report_error_code(__FILE__, __LINE__, RANGE_CLASS_REFUSED,
                          "entity %u cannot carry ranges", entity);
    if (view == 0)
        report_error_code(__FILE__, __LINE__, RANGE_ZERO_ENTITY, "no view for entity %u", entity);
    const std::int32_t view_class = entity_class_code(&view);
    if (view_class != CLASS_VIEW.value)
        report_error_code(__FILE__, __LINE__, RANGE_NOT_A_VIEW, "entity %u of class %d is no view",
                          view, view_class);
    if (!entity_view_allowed(entity, view))
        report_error_code(__FILE__, __LINE__, RANGE_VIEW_REFUSED,
                          "entity %u does not belong to view %u", entity, view);
}

bool range_marker_add(entity_tag entity, std::int32_t sense, entity_tag view) {
    // Answers false when the marker is already there, so repeated calls do not pile up rows for
    // the same view.
    if (range_marker_present(entity, sense, view)) return false;
    const std::int32_t slot = sense_slot(sense), one = 1;
    attr_append_refs_wrap(&entity, &MARKER_KEY[slot], &MARKER_INVERSE_KEY[slot], &one, &view);
    return true;
}

// Stores the ranges (sorted by start) of one sense for the view, merging each with the one before
// when they touch and look alike; a lone full range of style 0 becomes a marker.
static bool range_store_merged(entity_tag entity, entity_tag view, const index_range* ranges,
                               std::int32_t count) {
    // The sense of the first range is used for the whole list, so a caller with both senses has to
    // store them in separate calls.
    const std::int32_t sense = ranges[0].sense;
    std::vector<index_range> sorted(ranges, ranges + count);
    // The sort is stable, so ranges with the same start keep the order in which the caller gave
    // them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const index_range& a, const index_range& b) { return a.start < b.start; });
    bool stored = false;
    index_range current = sorted[0];
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        index_range next = sorted[k];
        bool mergeable = false;
        // A gap of a single index counts as touching and is closed: after -16000 to 0, a range 1
        // to 8000 starts at 0. With the same look the two become -16000 to 8000, otherwise they
        // are stored as neighbours that meet at 0.
        if (next.start <= current.end + 1) {
            next.start = current.end;
            // The looks are compared as given, before inherit values are replaced, so an inherited
            // style does not merge with the same style given explicitly. For style 0 colour and
            // weight do not count.
            mergeable = next.style == current.style &&
                        (current.style == 0 ||
                         (next.colour == current.colour && next.weight == current.weight));
        }
        if (mergeable) {
            // The maximum keeps the longer end when the next range lies inside the current one.
            current.end = std::max(current.end, next.end);
            continue;
        }
        row_store(entity, sense, view, current);
        stored = true;
        current = next;
    }
    // Nothing written so far means that everything has merged into current, so the marker can
    // stand for the whole list. Two touching halves of style 0 also end up here.
    if (!stored && current.style == 0 && current.start == RANGE_INDEX_START &&
        current.end == RANGE_INDEX_END)
        return range_marker_add(entity, sense, view);
    // The loop writes a range when the next one does not merge with it, so the last one is still
    // waiting here.
    row_store(entity, sense, view, current);
    return true;
}

void range_store(entity_tag entity, entity_tag view, const index_range* ranges,
                 std::int32_t count) {
    // Only the first range is looked at, and count is tested first because an empty list has no
    // first range.
    const bool whole = count > 0 && ranges[0].start == RANGE_INDEX_START &&
                       ranges[0].end == RANGE_INDEX_END;
    range_store_check(entity, view, whole);
    const LoadedScope scope;
    bool stored = false;
    // An empty list clears nothing; the call then just checks entity and view and brings the
    // property up to date. Otherwise the old list of this sense goes first, while the other sense
    // and other views keep theirs.
    if (count > 0) {
        (void)range_clear_sense(entity, ranges[0].sense, view);
        range_properties_load(entity);
        stored = range_store_merged(entity, view, ranges, count);
    }
    if (stored)
        range_property_on(entity);
    else
        range_property_update(entity);
}

// ---- Clearing ---------------------------------------------------------------------------------

bool range_clear_sense(entity_tag entity, std::int32_t sense, entity_tag view) {
    // Nothing stored for this sense and view is no error: the answer is false and the property is
    // left alone.
    if (!range_sense_present(entity, sense, view)) return false;
    const std::int32_t slot = sense_slot(sense);
    std::int32_t removed = marker_rows_remove(entity, MARKER_KEY[slot], view);
    // For a single view a marker stands in place of rows, as range_store clears the sense before
    // it writes either, so the work is done once a marker has gone. View 0 goes on, because some
    // views may have markers and others rows.
    if (view != 0 && removed > 0) {
        range_property_update(entity);
        return true;
    }
    std::int32_t first = 0, last = 0;
    if (range_rows_block(entity, sense, view, &first, &last) > 0) {
        for (std::int32_t row = last; row >= first; --row)
            attr_delete_ref_row(&entity, &ROWS_KEY[slot], &row);
        removed += last - first + 1;
    }
    // The test at the top found something, so removing nothing means that the lists do not agree
    // with each other.
    if (removed == 0)
        report_error(__FILE__, __LINE__, "ranges of entity %u for view %u found but not removed",
                     entity, view);
    range_property_update(entity);
    return true;
}

bool range_clear_third(entity_tag entity, entity_tag view) {
    const bool present = view == 0 ? rows_of(entity, MARKER_KEY[0]) > 0 ||
                                         rows_of(entity, RANGE_THIRD_KEY) > 0
                                   : attr_refers_to(&entity, &MARKER_KEY[0], &view) != 0 ||
                                         attr_refers_to(&entity, &RANGE_THIRD_KEY, &view) != 0;
    if (!present) return false;
    // Takes the sense-1 markers together with the third list. When range_clear calls this after
    // clearing sense 1, just the third list is left to find.
    const std::int32_t removed = marker_rows_remove(entity, MARKER_KEY[0], view) +
                                 marker_rows_remove(entity, RANGE_THIRD_KEY, view);
    if (removed == 0)
        report_error(__FILE__, __LINE__, "view lists of entity %u for view %u found but not removed",
                     entity, view);
    range_property_update(entity);
    return true;
}

bool range_clear(entity_tag entity, std::int32_t sense, entity_tag view) {
    entity = instance_definition_resolve(entity);
    if (sense == 1 || sense == 2) return range_clear_sense(entity, sense, view);
    if (sense != 0) report_error_code(__FILE__, __LINE__, RANGE_BAD_SENSE, "range sense %d", sense);
    // The three results are kept in variables because joining the calls with || would skip the
    // later ones as soon as one had removed something.
    const bool first = range_clear_sense(entity, 1, view);
    const bool second = range_clear_sense(entity, 2, view);
    const bool third = range_clear_third(entity, view);
    return first || second || third;
}

bool range_clear_list(std::int32_t count, const entity_tag* entities, std::int32_t sense,
                      entity_tag view) {
    bool any = false;
    // The call stands before any in the condition, so it is made for the remaining entities too
    // after the first success.
    for (std::int32_t k = 0; k < count; ++k) any = range_clear(entities[k], sense, view) || any;
    return any;
}

// ---- The range property --------------------------------------------------------------------

static void range_property_write(entity_tag entity, std::int32_t on) {
    // Classes without this flag are passed over without an error, so stores and clears can call
    // this for whatever class they handle.
    if ((entity_type_flag_word(entity_class_code(&entity)) & TYPE_FLAG_PROPERTY_CLASS) == 0) return;
    property_values values{};
    values.second_value = on;
    entity_set_property(&entity, &RANGE_PROPERTY_CODE, &values);
}
void range_property_on(entity_tag entity) {
    range_property_write(entity, 1);
}
void range_property_off(entity_tag entity) {
    range_property_write(entity, 0);
}
void range_property_update(entity_tag entity) {
    // Looks at all five lists with view 0, so clearing one view leaves the property on while
    // another view still has ranges.
    range_property_write(entity, range_sense_descriptors(entity, 0) ? 1 : 0);
}

// ---- The view list ----------------------------------------------------------------------------

entity_tag entity_view_first(entity_tag entity) {
    // Rows count from 1, and 0 stands for an entity that lists no view.
    return rows_of(entity, VIEW_LIST_KEY) > 0 ? row_view(entity, VIEW_LIST_KEY, 1) : 0;
}
std::int32_t entity_view_count(entity_tag entity) {
    return rows_of(entity, VIEW_LIST_KEY);
}
std::int32_t entity_view_count_ref(const entity_tag* entity) {
    return entity_view_count(*entity);
}
std::vector<entity_tag> entity_views_get(entity_tag entity) {
    std::vector<entity_tag> views(static_cast<std::size_t>(entity_view_count(entity)));
    // An empty list skips the read, as there would be no first row to start from.
    if (!views.empty()) {
        const std::int32_t first = 1, count = static_cast<std::int32_t>(views.size());
        attr_get_ref_rows(&entity, &VIEW_LIST_KEY, &first, &count, views.data());
    }
    return views;
}
bool entity_view_listed(entity_tag entity, entity_tag view) {
    return attr_refers_to(&entity, &VIEW_LIST_KEY, &view) != 0;
}
// The view list restricts only entities of a view-bound class, and only once it has an entry: with
// an empty list every view is allowed, while a list of one view refuses the others.
bool entity_view_allowed(entity_tag entity, entity_tag view) {
    if ((entity_type_flag_word(entity_class_code(&entity)) & TYPE_FLAG_VIEW_BOUND) == 0) return true;
    return entity_view_count(entity) == 0 || entity_view_listed(entity, view);
}
bool entity_view_remove(entity_tag entity, entity_tag view) {
    const std::int32_t before = entity_view_count(entity);
    const std::int32_t removed = marker_rows_remove(entity, VIEW_LIST_KEY, view);
    // Clears the binding when the list has become empty: view 0 removed every row, or the single
    // row there was has gone. The count has to be taken before the removal for this test.
    if (removed > 0 && (view == 0 || before == 1)) {
        property_values values{};
        values.second_value = 0;
        entity_set_property(&entity, &VIEW_BOUND_CODE, &values);
    }
    return removed > 0;
}
bool entity_view_remove_ref(const entity_tag* entity, const entity_tag* view) {
    return entity_view_remove(*entity, *view);
}
// Counted from the view's side, where the rows are the inverse of the entities' view lists.
std::int32_t view_member_count(entity_tag view) {
    return rows_of(view, VIEW_MEMBERS_KEY);
}
