// The parameter record of cut annotations and the module's start-up: the record is one row
// record of attribute 860 with two fixed groups, 35 reals and 7 integers, and every reader and
// writer names a field of it by number through the field table below. The link objects of views
// are in view_links.cpp, the references of projected items in item_refs.cpp.
#include <cstring>

#include "app/cut_annotations.h"
#include "app/view_links.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore.h"

namespace {

// Where the reals of the fields lie: the frame's two axes and its origin in reals 0 to 8, the
// arrows in 9 to 22, the reference direction and the last triple in 23 to 28, the cached reals
// in 29 to 34. The integers lie in field order.
constexpr param_field_row PARAM_FIELD_TABLE[PARAM_FIELDS] = {
    {param_field_kind::integer, 0, 1},       {param_field_kind::integer, 1, 1},
    {param_field_kind::integer, 2, 1},       {param_field_kind::integer, 3, 1},
    {param_field_kind::integer, 4, 1},       {param_field_kind::integer, 5, 1},
    {param_field_kind::integer, 6, 1},       {param_field_kind::reals, 0, 3},
    {param_field_kind::reals, 3, 3},         {param_field_kind::reals, 0, 6},
    {param_field_kind::reals, 23, 6},        {param_field_kind::reals, 9, PARAM_ARROW_REALS},
    {param_field_kind::reals, 6, 3},         {param_field_kind::reals, 23, 3},
    {param_field_kind::reals, 26, 3},        {param_field_kind::reals, 29, 6},
    {param_field_kind::integer_array, 0, 7}, {param_field_kind::reals, 0, PARAM_RECORD_REALS},
    {param_field_kind::whole_record, 0, 0},
};
// The reals of the copy's five triples.
constexpr std::int32_t COPY_TRIPLE_FIRST[5] = {0, 3, 6, 23, 26};
// The arrow reals start here both in the field table and in the copy. Moving them means changing
// the table row, this constant and the copy's triples together.
constexpr std::int32_t ARROW_FIRST_REAL = 9;

// Handed to message_range_register by param_module_init, with message_table_lookup to search it.
// The row of code 0 and null text closes the table, so new messages go above it.
constexpr message_table CUT_ANNOTATION_MESSAGES[] = {
    {CUT_VIEW_INCOMPLETE, "The cut annotation of the view is incomplete or not valid."},
    {CUT_MEMBER_REFUSED, "A member of the cut annotation cannot take part in it."},
    {CUT_MEMBER_UNUSABLE, "A member of the cut annotation gives no usable line."},
    {CUT_BODY_STEP_FAILED, "A step of the cutting body failed in the kernel."},
    {CUT_VIEW_EMPTY, "The view shows nothing and has no members."},
    {CUT_SECTION_STORE_FAILED, "The section line of the derived view could not be stored."},
    {CUT_ITEM_MISSING, "The cut produced no cut item."},
    {CUT_SECTION_MISSING, "The cut produced no section entity."},
    {CUT_CAP_FAILED, "The cap plane of the cutting body could not be attached."},
    {CUT_MEMBER_GEOMETRY, "The geometry of a member cannot be read."},
    {CUT_SUBTRACTION_OTHER, "The cutting body could not be subtracted from the model's bodies."},
    {CUT_COMMAND_REFUSED, "The cut annotation command was refused."},
    {CUT_MEMBER_DIRECTION, "A member of the cut annotation has no direction."},
    {CUT_BENDS_ONLY, "The members of the cut annotation are bends only."},
    {CUT_COMMAND_MEMBER, "The command names a member the annotation does not have."},
    {CUT_END_MEMBER_REMOVED, "An end member was removed from the middle of the run."},
    {CUT_LINE_MISSES_VIEW, "A member line misses the box of the view."},
    {CUT_SUBTRACTION_EMPTY, "The subtraction of the cutting body left nothing."},
    {CUT_SUBTRACTION_DISJOINT, "The cutting body does not meet the model's bodies."},
    {CUT_SUBTRACTION_TOLERANCE, "The subtraction failed within the kernel's tolerance."},
    {CUT_STATE_FAILED_2, "The cut annotation could not be rebuilt (state 2)."},
    {CUT_STATE_FAILED_3, "The cut annotation could not be rebuilt (state 3)."},
    {CUT_STATE_FAILED_4, "The cut annotation could not be rebuilt (state 4)."},
    {CUT_COMMAND_LIMIT, "The cut annotation holds as many members as it can."},
    {CUT_MEMBER_LIMIT, "The member run holds too many segments."},
    {CUT_COMMAND_KIND, "The command does not suit the kind of the cut annotation."},
    {CUT_MEMBER_SEGMENTS, "Adjacent members of the run do not join."},
    {CUT_SECTION_STORED_ONE, "The section line of the derived view was stored in part."},
    {0, nullptr},
};

// What param_module_init finds out once and the accessors below then use: the two attribute keys
// are good only after it has run, which is why param_row and param_record_create call it first.
struct ParamState {
    bool done = false;                // param_module_init has run
    class_id row_class = CLASS_NONE;  // the record's row records
    attr_key reals = ATTR_KEY_NONE;   // 35 doubles
    attr_key ints = ATTR_KEY_NONE;    // 7 integers
};
// Initialised at compile time, so done is already false if another file's static initialiser gets
// here first.
constinit ParamState param_state;

// Guards every use of a field number as an index into the table. The callers index straight after
// it, so they count on report_error not coming back. The action word only completes the message.
void param_field_check(std::int32_t field, entity_tag entity, const char* action) {
    if (field < 0 || field >= PARAM_FIELDS)
        report_error(__FILE__, __LINE__,
                     "cut annotation %u: parameter field %d cannot be %s (fields are 0 to 18)",
                     entity, field, action);
}

// The way get_param_field and set_param_field reach a record. It takes row 1 of the attribute, the
// row param_record_create is expected to have made, and read_only is 0 only for a caller that is
// going to write.
persistent_object* param_row(entity_tag entity, std::uint8_t read_only) {
    param_module_init();
    return attr_row_pointer(entity, PARAM_RECORD_KEY, 1, read_only);
}

// Zeroes the reals from PARAM_CACHED_FIRST on, leaving the frame, arrow and direction reals alone.
// The record must have been fetched for writing.
void cached_reals_clear(persistent_object* record) {
    const double zeros[PARAM_CACHED_COUNT] = {};
    attr_doubles_set(record, param_state.reals, PARAM_CACHED_FIRST, PARAM_CACHED_COUNT, zeros);
}

// Gathers the record into one newly allocated struct that shares no storage with the record:
// changing the copy changes nothing stored until it is written back through set_param_field. The
// cached reals are read along with the others but not carried into the copy.
param_record_copy* record_copy_read(const persistent_object* record) {
    std::int32_t ints[PARAM_RECORD_INTS];
    double reals[PARAM_RECORD_REALS];
    attr_array_get(record, param_state.ints, 0, PARAM_RECORD_INTS, ints);
    attr_doubles_get(record, param_state.reals, 0, PARAM_RECORD_REALS, reals);
    auto* copy = static_cast<param_record_copy*>(mem_alloc_pool1(sizeof(param_record_copy)));
    std::memset(copy, 0, sizeof *copy);  // the unfilled reals are zero rather than garbage
    copy->record_kind = ints[PARAM_CUT_FORM];
    copy->member_mode = ints[PARAM_MEMBER_MODE];
    copy->member_start = ints[PARAM_MEMBER_START];
    copy->member_index = ints[PARAM_MEMBER_INDEX];
    copy->record_state = ints[PARAM_RECORD_STATE];
    // The triples are not contiguous in the record, because the arrows lie between them: triples 0
    // to 2 come from reals 0 to 8, triple 3 from 23 to 25 and triple 4 from 26 to 28.
    for (std::int32_t t = 0; t < 5; ++t)
        std::memcpy(copy->triples[t], reals + COPY_TRIPLE_FIRST[t], sizeof copy->triples[t]);
    copy->arrow_style = ints[PARAM_ARROW_STYLE];
    copy->arrow_fill = ints[PARAM_ARROW_FILL];
    std::memcpy(copy->arrow_block, reals + ARROW_FIRST_REAL, sizeof copy->arrow_block);
    return copy;
}

// The inverse of record_copy_read. It writes all the integers but stops short of the cached reals,
// which the copy does not hold; set_param_field zeroes those afterwards.
void record_copy_write(persistent_object* record, const param_record_copy* copy) {
    // Listed in stored order, which differs from the order in which the copy is filled above: the
    // arrow style and fill come third and fourth here. Each position has to agree with the field
    // number record_copy_read uses for the same member.
    const std::int32_t ints[PARAM_RECORD_INTS] = {
        copy->record_kind,  copy->member_mode,  copy->arrow_style, copy->arrow_fill,
        copy->member_start, copy->member_index, copy->record_state};
    // Not initialised, so the pieces below must cover it without a gap: triples in 0 to 8, arrows
    // in 9 to 22, triples again in 23 to 28.
    double reals[PARAM_CACHED_FIRST];
    for (std::int32_t t = 0; t < 5; ++t)
        std::memcpy(reals + COPY_TRIPLE_FIRST[t], copy->triples[t], sizeof copy->triples[t]);
    std::memcpy(reals + ARROW_FIRST_REAL, copy->arrow_block, sizeof copy->arrow_block);
    attr_array_set(record, param_state.ints, 0, PARAM_RECORD_INTS, ints);
    attr_doubles_set(record, param_state.reals, 0, PARAM_CACHED_FIRST, reals);
}

}  // namespace

const param_field_row& param_field_table_row(std::int32_t field) {
    // No annotation is involved in a lookup, so the message names entity 0.
    param_field_check(field, 0, "looked up");
    return PARAM_FIELD_TABLE[field];
}

// The result depends on the field's kind: an integer field comes back as the value itself, any
// other as the address of a newly allocated block, which nothing here releases. Field 10, for
// example, is reals from 23, count 6, so the caller gets 48 bytes holding reals 23 to 28. The
// typed readers below do the casting.
std::intptr_t get_param_field(std::int32_t field, entity_tag entity) {
    param_field_check(field, entity, "read");
    const param_field_row& row = PARAM_FIELD_TABLE[field];
    const persistent_object* record = param_row(entity, /*read_only=*/1);
    switch (row.kind) {
        case param_field_kind::integer: {
            std::int32_t value = 0;
            attr_array_get(record, param_state.ints, row.first, 1, &value);
            return value;
        }
        case param_field_kind::integer_array: {
            auto* ints = static_cast<std::int32_t*>(mem_alloc_pool1(4 * row.count));
            attr_array_get(record, param_state.ints, row.first, row.count, ints);
            return reinterpret_cast<std::intptr_t>(ints);
        }
        case param_field_kind::reals: {
            auto* reals = static_cast<double*>(mem_alloc_pool1(8 * row.count));
            attr_doubles_get(record, param_state.reals, row.first, row.count, reals);
            return reinterpret_cast<std::intptr_t>(reals);
        }
        case param_field_kind::whole_record:
            return reinterpret_cast<std::intptr_t>(record_copy_read(record));
    }
    return 0;
}

// The values must hold as many elements as the field's row counts, or be a param_record_copy for
// the whole record. Fields overlap: writing field 9 (reals 0 to 5) also changes what fields 7 and
// 8 read. The result is 0 on each path.
std::int32_t set_param_field(std::int32_t field, entity_tag entity, const void* values) {
    param_field_check(field, entity, "written");
    const param_field_row& row = PARAM_FIELD_TABLE[field];
    persistent_object* record = param_row(entity, /*read_only=*/0);
    switch (row.kind) {
        case param_field_kind::integer:
        case param_field_kind::integer_array:
            attr_words_set(record, param_state.ints, row.first, row.count,
                           static_cast<const std::uint32_t*>(values));
            // Returns before the clearing below, so a change of integers leaves the cached reals
            // as they are.
            return 0;
        case param_field_kind::reals:
            attr_doubles_set(record, param_state.reals, row.first, row.count,
                             static_cast<const double*>(values));
            break;
        case param_field_kind::whole_record:
            record_copy_write(record, static_cast<const param_record_copy*>(values));
            break;
    }
    cached_reals_clear(record);
    return 0;
}

std::int32_t param_field_int(std::int32_t field, entity_tag entity) {
    // An out-of-range number is let through here because get_param_field reports it; testing the
    // range first also keeps the table from being indexed outside its rows. Without the kind check
    // an address would be cut down to 32 bits and returned as a value.
    if (field >= 0 && field < PARAM_FIELDS &&
        PARAM_FIELD_TABLE[field].kind != param_field_kind::integer)
        report_error(__FILE__, __LINE__, "cut annotation %u: parameter field %d is no integer",
                     entity, field);
    return static_cast<std::int32_t>(get_param_field(field, entity));
}

std::int32_t* param_field_ints(entity_tag entity) {
    return reinterpret_cast<std::int32_t*>(get_param_field(PARAM_ALL_INTS, entity));
}

double* param_field_reals(std::int32_t field, entity_tag entity) {
    // As in param_field_int, a bad number is left to get_param_field. The kind check matters
    // because an integer field's value would otherwise be taken for an address.
    if (field >= 0 && field < PARAM_FIELDS &&
        PARAM_FIELD_TABLE[field].kind != param_field_kind::reals)
        report_error(__FILE__, __LINE__, "cut annotation %u: parameter field %d holds no reals",
                     entity, field);
    return reinterpret_cast<double*>(get_param_field(field, entity));
}

param_record_copy* param_field_record(entity_tag entity) {
    return reinterpret_cast<param_record_copy*>(get_param_field(PARAM_WHOLE_RECORD, entity));
}

// Meant to be called once for an entity, before its fields are read or written. It does not look
// for an existing row, and param_row only ever uses row 1, so a further row would go unread.
void param_record_create(entity_tag entity) {
    param_module_init();
    const attribute_key key = PARAM_RECORD_KEY;
    std::int32_t row = 0;
    attr_list_append_row(&entity, &key, &row);
}

void param_module_init() {
    if (param_state.done) return;
    // Set before the work rather than after it, so that a call arriving from within the
    // registrations below returns at once instead of starting them again.
    param_state.done = true;
    message_range_register(CUT_ANNOTATION_FACILITY, CUT_ANNOTATION_CODES, message_table_lookup,
                           CUT_ANNOTATION_MESSAGES);
    constexpr const char* ROW_CLASS = "cut annotation parameters";
    param_state.row_class = class_by_name(ROW_CLASS);
    // The class is defined only when no class of that name exists yet. The keys are then looked up
    // by name in both cases, so they come out the same way whoever defined it.
    if (param_state.row_class == CLASS_NONE) {
        param_state.row_class = class_define(ROW_CLASS, CLASS_NONE, 0);
        (void)attr_define(param_state.row_class, "parameter reals", ATTR_DOUBLE, PARAM_RECORD_REALS,
                          CLASS_NONE, 0);
        (void)attr_define(param_state.row_class, "parameter ints", ATTR_INT, PARAM_RECORD_INTS,
                          CLASS_NONE, 0);
    }
    param_state.reals = attr_key_by_name(param_state.row_class, "parameter reals");
    param_state.ints = attr_key_by_name(param_state.row_class, "parameter ints");
    // Comes after the class has been settled, since the definition takes the address of row_class.
    attribute_name_define(attribute_key_number(PARAM_RECORD_KEY),
                          {"cut annotation parameters", &param_state.row_class, nullptr, {}, 0});
    view_link_kind_register();
}
