// The entity accessor layer (accessors.h). Every accessor is one row of ACCESSOR_TABLE: its name,
// its shape (the routine that runs the common steps and fixes the argument list) and its
// descriptor. The rows generate the accessors; the shapes run, each only where the descriptor
// says so:
//   1. resolve the handle by the occurrence mode into a local handle (the caller's is unchanged);
//   2. test presence (attr_value_count on the local handle) and answer the default when absent;
//   3. read or write with the descriptor's key, row, first position and count;
//   4. in mode placed, place the lengths read by the handle the caller gave;
//   5. answer 0, the count or the value.
// Which attribute each accessor names is the layer's own data (accessor_table.h); an accessor
// keeps its shape and occurrence mode whatever attribute it names.
#include "access/accessors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/related_refs.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "graphics/display/display.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"

using namespace access_keys;

// ---- The attributes of the layer ----------------------------------------------------------------

namespace {
// Holds the class ids of the four row records that this layer defines itself. The attribute names
// keep the addresses of these members, not their values, so the struct has to stay in static
// storage and its members must not move while the names are in use.
struct AccessorState {
    class_id rows_class = CLASS_NONE;      // row records of ROWS
    class_id row_refs_class = CLASS_NONE;  // row records of ROW_REFS
    class_id row_text_class = CLASS_NONE;  // row records of ROW_TEXT
    class_id row_regions_class = CLASS_NONE;  // row records of ROW_REGIONS
};

// ROWS: ints 1-3 at bytes 0-11, doubles 4-7 at bytes 16-47.
constexpr field_descriptor rows_fields[] = {{0, 1, 0, 3, 0, FIELD_INT32},
                                            {0, 4, 16, 4, 0, FIELD_FLOAT64}};
// ROW_REFS: the reference at byte 0, doubles 2-4 at bytes 8-31.
constexpr field_descriptor row_refs_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                                {0, 2, 8, 3, 0, FIELD_FLOAT64}};
// ROW_REGIONS: the reference at byte 0, doubles 2-5 at bytes 8-39.
constexpr field_descriptor row_regions_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                                   {0, 2, 8, 4, 0, FIELD_FLOAT64}};
// ROW_TEXT: the text record at byte 0, ints 7-8 at bytes 4-11, doubles 9-10 at bytes 16-31.
constexpr field_descriptor row_text_fields[] = {
    {0, 1, 0, 1, 0, FIELD_TEXT}, {0, 7, 4, 2, 0, FIELD_INT32}, {0, 9, 16, 2, 0, FIELD_FLOAT64}};
}  // namespace
static constinit AccessorState accessor_state;

// Defines the layer's own classes and attribute names. rows_class is the first member set and
// doubles as the done mark, so a second call returns at once and defines nothing twice.
void accessor_attributes_define() {
    if (accessor_state.rows_class != CLASS_NONE) return;
    // The sizes count words of four bytes and have to cover the field tables above. ROWS ends at
    // byte 47, so it needs 48 / 4 = 12 words. ROW_REFS and ROW_TEXT end at byte 31 and need 8,
    // ROW_REGIONS ends at byte 39 and needs 10. A field added to a table means a new size here.
    accessor_state.rows_class = class_define("accessor_rows", CLASS_NONE, 12);
    accessor_state.row_refs_class = class_define("accessor_row_refs", CLASS_NONE, 8);
    // Word 0 of the record is an entity reference, not a plain number, so the database has to be
    // told its kind. The same is done for ROW_REGIONS below, while the text word of ROW_TEXT is
    // marked as owned.
    class_word_kinds_set(accessor_state.row_refs_class, 0, 1, WORD_REF);
    accessor_state.row_text_class = class_define("accessor_row_text", CLASS_NONE, 8);
    accessor_state.row_regions_class = class_define("accessor_row_regions", CLASS_NONE, 10);
    class_word_kinds_set(accessor_state.row_regions_class, 0, 1, WORD_REF);
    class_word_kinds_set(accessor_state.row_text_class, 0, 1, WORD_OWNED);
    // The closing number is the length of the field table passed before it: 2 for ROWS, ROW_REFS
    // and ROW_REGIONS, 3 for ROW_TEXT. It is not derived from the array, so it must be changed
    // together with it.
    attribute_name_define(attribute_key_number(ROWS),
                          {"rows", &accessor_state.rows_class, rows_fields, {}, 2});
    attribute_name_define(
        attribute_key_number(ROW_REFS),
        {"row references", &accessor_state.row_refs_class, row_refs_fields, {}, 2});
    attribute_name_define(attribute_key_number(ROW_TEXT),
                          {"row texts", &accessor_state.row_text_class, row_text_fields, {}, 3});
    attribute_name_define(
        attribute_key_number(ROW_REGIONS),
        {"row regions", &accessor_state.row_regions_class, row_regions_fields, {}, 2});
    // These four attributes get a name but no row class and no field table of this layer, hence
    // the null pointers and a field count of 0.
    attribute_name_define(attribute_key_number(NAMES), {"item names", nullptr, nullptr, {}, 0});
    attribute_name_define(attribute_key_number(MEMBERS), {"members", nullptr, nullptr, {}, 0});
    attribute_name_define(attribute_key_number(LINKS), {"links", nullptr, nullptr, {}, 0});
    attribute_name_define(attribute_key_number(RELATED_REF),
                          {"related entity", nullptr, nullptr, {}, 0});
}

// ---- Common steps -------------------------------------------------------------------------------

attribute_key accessor_key(const accessor_descriptor& d) {
    // A descriptor names its attribute either directly by key or through a slot of
    // attribute_key_table. The slot is looked up on each call, so shapes have to ask here and not
    // read d.key, which says nothing when a slot is set.
    return d.slot == NO_SLOT ? d.key : attribute_key_table[d.slot];
}

static bool is_occurrence_tag(entity_tag tag) {
    // The zero test comes first, so a null handle is answered as "not an occurrence" without
    // asking the occurrence layer.
    return tag != 0 && is_proxy_handle_ref(&tag) != 0;
}

void proxy_handle_reject(std::uint32_t tag) {
    // A null handle and a plain entity pass without a report; an occurrence is reported with its
    // handle number.
    if (is_occurrence_tag(tag))
        report_error_code(__FILE__, __LINE__, ACCESS_PROXY_REFUSED,
                          "entity %u is an occurrence and cannot be written", tag);
}
void proxy_handle_reject_ref(const std::uint32_t* tag) {
    // By-address form of the check, for callers that hold a pointer to the handle. The pointer is
    // read without a test, so it must not be null.
    proxy_handle_reject(*tag);
}
// Writes the target of a non-instance proxy to out and hands on any other handle unchanged, 0
// included. The zero test again comes before the query on the handle.
void proxy_target_resolve(std::uint32_t tag, std::uint32_t* out) {
    *out = tag != 0 && is_non_instance_proxy_handle(tag) ? proxy_target(tag) : tag;
}
void proxy_target_resolve_ref(const std::uint32_t* tag, std::uint32_t* out) {
    proxy_target_resolve(*tag, out);
}

// Step 1: the handle the descriptor's mode reads or writes.
static entity_tag local_handle(const accessor_descriptor& d, entity_tag tag) {
    // The modes differ in which occurrences they follow: none follows nothing, resolved follows
    // non-instance proxies, target and placed follow every occurrence, and rejected reports an
    // occurrence as an error. The result goes into a new handle, so a shape still has the caller's
    // handle for the placement step.
    switch (d.mode) {
        case proxy_mode::none:
            return tag;
        case proxy_mode::resolved: {
            entity_tag resolved = 0;
            proxy_target_resolve_ref(&tag, &resolved);
            return resolved;
        }
        // Both modes read from the target of an occurrence. They part ways later: place_lengths
        // scales the values for placed and leaves them alone for target.
        case proxy_mode::target:
        case proxy_mode::placed:
            return is_occurrence_tag(tag) ? proxy_target_ref(&tag) : tag;
        // No replacement takes place in this mode. The check reports an occurrence, and the handle
        // comes back as it was given.
        case proxy_mode::rejected:
            proxy_handle_reject_ref(&tag);
            return tag;
    }
    // Reached only when mode holds a value outside the enumerators. It gives the function a result
    // on that path too and treats such a mode like none.
    return tag;
}

// Step 2: rows of the attribute (0 when absent, and for an occurrence).
static std::int32_t accessor_rows(attribute_key key, entity_tag tag) {
    // The database takes its arguments by address, so this wrapper passes the addresses of its own
    // parameter copies. That lets the shapes hand over expressions and plain values.
    return attr_value_count(&tag, &key);
}
// Counts by the descriptor's main attribute. Shapes that also work on key2 or key3 use the
// overload above with that key.
static std::int32_t accessor_rows(const accessor_descriptor& d, entity_tag tag) {
    return accessor_rows(accessor_key(d), tag);
}

// Step 4: lengths read through an occurrence are placed by the caller's handle; a plain entity
// has no placement, so its values stay exactly as stored.
static void place_lengths(const accessor_descriptor& d, entity_tag caller, double* values,
                          std::int32_t count) {
    // Callers run this step whatever the mode is; the test here turns it into a no-op for all
    // modes but placed, so a shape needs no test of its own.
    if (d.mode != proxy_mode::placed) return;
    // Scaling is done in place, with the same element as input and output. The handle must be the
    // caller's: the local handle already stands for the target and has lost the occurrence whose
    // placement is wanted.
    for (std::int32_t k = 0; k < count; ++k)
        scale_length_by_placement_ref(&values[k], &caller, &values[k]);
}

// The readers and writers of the entity database with the descriptor's fixed arguments.
static void ints_read(attribute_key key, entity_tag tag, std::int32_t row, std::int32_t first,
                      std::int32_t count, std::int32_t* out) {
    // Reads count ints of one row, starting at position first in that row. int_rows_read below is
    // the other form: it takes a number of rows and no position. The same split holds for the
    // doubles.
    attr_get_ints(&tag, &key, &row, &first, &count, out);
}
static void reals_read(attribute_key key, entity_tag tag, std::int32_t row, std::int32_t first,
                       std::int32_t count, double* out) {
    attr_get_doubles(&tag, &key, &row, &first, &count, out);
}
static void int_rows_read(attribute_key key, entity_tag tag, std::int32_t row, std::int32_t count,
                          std::int32_t* out) {
    // Here count is a number of rows, not of ints. For an attribute with two ints a row, a count
    // of 1 fills two elements of out.
    attr_get_int_rows(&tag, &key, &row, &count, out);
}
static void real_rows_read(attribute_key key, entity_tag tag, std::int32_t row, std::int32_t count,
                           double* out) {
    attr_get_double_rows(&tag, &key, &row, &count, out);
}
static entity_tag ref_read(attribute_key key, entity_tag tag, std::int32_t row) {
    // Starts at 0, so the answer is a null reference if the database writes nothing to it.
    entity_tag out = 0;
    attr_get_ref(&tag, &key, &row, &out);
    return out;
}
static void refs_read(attribute_key key, entity_tag tag, std::int32_t row, std::int32_t count,
                      entity_tag* out) {
    // Reads count references from consecutive rows, beginning at row. The caller's array must have
    // room for count handles.
    attr_get_refs(&tag, &key, &row, &count, out);
}
static void ints_write(attribute_key key, entity_tag tag, std::int32_t row, std::int32_t first,
                       std::int32_t count, const std::int32_t* values) {
    // Writes part of one row, from position first on. The callers in this layer that build a new
    // row append it first and write its fields afterwards.
    attr_put_ints(&tag, &key, &row, &first, &count, values);
}
static void reals_write(attribute_key key, entity_tag tag, std::int32_t row, std::int32_t first,
                        std::int32_t count, const double* values) {
    attr_put_doubles(&tag, &key, &row, &first, &count, values);
}
// Every row of a reference attribute, at most ACCESSOR_LIST_ROWS of them.
static std::int32_t all_refs_read(attribute_key key, entity_tag tag, entity_tag* out) {
    // The count decides both whether there is anything to read and whether it fits, so it is taken
    // before the list is touched.
    const std::int32_t count = accessor_rows(key, tag);
    // An absent attribute answers 0 and leaves out as the caller had it.
    if (count == 0) return 0;
    // The readers work with arrays of ACCESSOR_LIST_ROWS handles, so a longer list is reported
    // before the read, with the entity and both numbers. A list of exactly ACCESSOR_LIST_ROWS rows
    // is still accepted.
    if (count > ACCESSOR_LIST_ROWS)
        report_error(__FILE__, __LINE__,
                     "entity %u: %d references, more than the %d a reader takes", tag, count,
                     ACCESSOR_LIST_ROWS);
    // Rows are numbered from 1, so the whole list is count rows starting at row 1, and row r lands
    // in out[r - 1].
    refs_read(key, tag, 1, count, out);
    return count;
}

// The same-container rule of the reference writers: an error naming both entities.
static void same_container_check(entity_tag tag, entity_tag target) {
    // The containers are compared by id. Two entities of one container pass without any further
    // work, which is the usual path of the append shapes.
    if (entity_container_id(tag) == entity_container_id(target)) return;
    counted_string message{};
    // snprintf answers the length without the closing zero, which is what a counted string stores.
    // The fixed text has 52 characters, so with two handles of ten digits the message has 72.
    message.length =
        std::snprintf(message.text, sizeof message.text,
                      "entity %u cannot refer to entity %u of another container", tag, target);
    report_error_array(&message);
}

// ---- Shapes: counts -----------------------------------------------------------------------------

static std::int32_t count_shape(const accessor_descriptor& d, entity_tag tag) {
    // The count is taken on the local handle, so the mode decides whether an occurrence is counted
    // itself or through its target.
    return accessor_rows(d, local_handle(d, tag));
}
static std::int32_t present_shape(const accessor_descriptor& d, entity_tag tag) {
    // Reduces a count to 1 or 0; an attribute with five rows answers 1 just like one with a single
    // row.
    return count_shape(d, tag) > 0 ? 1 : 0;
}

// ---- Shapes: one reference at a row -------------------------------------------------------------

static void ref_at_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                         entity_tag* out) {
    *out = ref_read(accessor_key(d), local_handle(d, tag), row);
}
// Answers 0 for a null handle and for a row past the end of the list, where ref_at_shape would go
// to the database. With three rows, row 3 is read and row 4 gives 0 because 3 < 4. The test bounds
// the row from above only; callers number rows from 1.
static void ref_at_short_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                               entity_tag* out) {
    const entity_tag local = local_handle(d, tag);
    *out = local == 0 || accessor_rows(d, local) < row ? 0 : ref_read(accessor_key(d), local, row);
}
// Reads the descriptor's fixed row instead of one chosen by the caller. A null handle or an absent
// attribute gives 0, so the caller cannot tell these from a stored null reference.
static void ref_at_row_opt_shape(const accessor_descriptor& d, entity_tag tag, entity_tag* out) {
    const entity_tag local = local_handle(d, tag);
    *out = local == 0 || accessor_rows(d, local) == 0 ? 0 : ref_read(accessor_key(d), local, d.row);
}
// Tests the handle as the caller gave it and reads with that same handle; the descriptor's mode
// plays no part here. A non-instance proxy gives 0 instead of a reference taken from its target.
static void ref_unless_proxy_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                                   entity_tag* out) {
    *out = is_non_instance_proxy_handle(tag) ? 0 : ref_read(accessor_key(d), tag, row);
}
// Stricter sibling of the shape above: any occurrence gives 0, not just a non-instance proxy.
static void ref_unless_occurrence_shape(const accessor_descriptor& d, entity_tag tag,
                                        std::int32_t row, entity_tag* out) {
    *out = is_occurrence_tag(tag) ? 0 : ref_read(accessor_key(d), tag, row);
}

// ---- Shapes: references -------------------------------------------------------------------------

static void ref_single_shape(const accessor_descriptor& d, entity_tag tag, entity_tag* out) {
    // Works like ref_at_row_opt_shape but has no test for a null handle, so a handle of 0 goes on
    // to the count.
    const entity_tag local = local_handle(d, tag);
    *out = accessor_rows(d, local) == 0 ? 0 : ref_read(accessor_key(d), local, d.row);
}
static void ref_flag_shape(const accessor_descriptor& d, entity_tag tag, entity_tag* out,
                           std::int32_t* found) {
    // The found flag is cleared before the presence test, so the early return below already
    // carries the right answer.
    const entity_tag local = local_handle(d, tag);
    *found = 0;
    // On an absent attribute out is left untouched, not set to 0. Callers have to look at found
    // before they use it; list_flag_shape differs here and clears its output.
    if (accessor_rows(d, local) == 0) return;
    *out = ref_read(accessor_key(d), local, d.row);
    *found = 1;
}
static void refs_fixed_shape(const accessor_descriptor& d, entity_tag tag, entity_tag* out) {
    // Reads a fixed number of rows without a presence test, so the list is expected to hold at
    // least that many. For entity_refs_get that is two rows, and out needs room for two handles.
    refs_read(accessor_key(d), local_handle(d, tag), d.row, d.count, out);
}
// Hands back the whole list with its length. The caller does not pass the size of its array, so
// the array must be able to take ACCESSOR_LIST_ROWS handles. An empty list sets count to 0 and
// leaves the array alone.
static void ref_list_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* count,
                           entity_tag* out) {
    *count = all_refs_read(accessor_key(d), local_handle(d, tag), out);
}
// Reads a part of the list if all of it lies inside. With five rows, first 3 and count 3 end at
// row 5 and are read; count 4 would end at row 6, so ok stays 0 and out is untouched.
static void list_range_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t first,
                             std::int32_t count, entity_tag* out, std::int32_t* ok) {
    const entity_tag local = local_handle(d, tag);
    const std::int32_t rows = accessor_rows(d, local);
    *ok = 0;
    // Computed in 64 bits because first + count can pass the 32-bit range for large arguments, and
    // a wrapped sum would then get past the comparison with rows.
    const std::int64_t last = static_cast<std::int64_t>(first) + count - 1;
    // The test for zero rows is needed on its own: first 1 with count 0 gives last = 0, which is
    // not greater than 0 rows and would otherwise count as a good range of an absent list.
    if (rows == 0 || first < 1 || last > rows) return;
    // An empty range inside the list is a success that reads nothing: first 3 with count 0 gives
    // last = 2, passes the test and sets ok to 1. A negative count takes the same path.
    if (count > 0) refs_read(accessor_key(d), local, first, count, out);
    *ok = 1;
}
static void list_from_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                            entity_tag* out) {
    // The caller picks the first row and the descriptor fixes how many follow. entity_list_get_c
    // has a count of 2, so row 4 reads rows 4 and 5; there is no check against the end of the
    // list.
    refs_read(accessor_key(d), local_handle(d, tag), row, d.count, out);
}
static void list_flag_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* found,
                            entity_tag* out) {
    // Both outputs get their "absent" values before the presence test, so out is 0 and defined
    // even when nothing is found.
    const entity_tag local = local_handle(d, tag);
    *found = 0;
    *out = 0;
    if (accessor_rows(d, local) == 0) return;
    *out = ref_read(accessor_key(d), local, 1);
    *found = 1;
}
static void ref_first_shape(const accessor_descriptor& d, entity_tag tag, entity_tag* out) {
    // Fetches row 1 through the list reader with a count of 1. Unlike ref_single_shape it makes no
    // presence test, so out is whatever the database leaves there when the list is empty.
    refs_read(accessor_key(d), local_handle(d, tag), 1, 1, out);
}
static void ref_pair_shape(const accessor_descriptor& d, entity_tag tag, entity_tag* a,
                           entity_tag* b) {
    // One local handle and one row number serve both reads: the pair is the same row of two
    // attributes. The second attribute comes straight from key2, which has no slot form.
    const entity_tag local = local_handle(d, tag);
    *a = ref_read(accessor_key(d), local, d.row);
    *b = ref_read(d.key2, local, d.row);
}
static void ref_frames_shape(const accessor_descriptor& d, entity_tag tag, double* frames) {
    // A null handle returns before the list is read, and the caller's frames stay as they were. An
    // empty list has the same effect, as the loop then runs zero times.
    if (tag == 0) return;
    // The handles are gathered on the stack first, so the limit of ACCESSOR_LIST_ROWS applies to
    // this shape too. The caller's frames need room for ACCESSOR_FRAME_DOUBLES per row of the
    // list.
    entity_tag referenced[ACCESSOR_LIST_ROWS];
    const std::int32_t count = all_refs_read(accessor_key(d), local_handle(d, tag), referenced);
    for (std::int32_t k = 0; k < count; ++k) {
        // Frame k belongs to row k + 1 of the list. The number of frames is not answered, so a
        // caller has to take the count of the list itself.
        double* frame = frames + ACCESSOR_FRAME_DOUBLES * k;
        // A null reference gets a frame of zeros instead of being skipped, which keeps the later
        // frames at the index of their row.
        if (referenced[k] == 0)
            std::fill(frame, frame + ACCESSOR_FRAME_DOUBLES, 0.0);
        else
            entity_frame_get_ref(&referenced[k], frame);
    }
}

// ---- Shapes: integers ---------------------------------------------------------------------------

// One int (or the descriptor's ints) at the fixed row; absent: the first int is the fixed value.
static void int_opt_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* out) {
    const entity_tag local = local_handle(d, tag);
    // When the attribute is absent, out[0] alone is set. entity_int_attr_get_c reads two ints, so
    // its out[1] keeps the caller's value in that case.
    if (accessor_rows(d, local) == 0) {
        // The fixed value is stored as a double because the shapes for doubles share the member;
        // the cast brings it back to an int, so a table row should give it a whole number such as
        // 1 or -1.
        out[0] = static_cast<std::int32_t>(d.fixed);
        return;
    }
    ints_read(accessor_key(d), local, d.row, d.first, d.count, out);
}
// The same default rule as int_opt_shape, but the read goes by rows and not by positions within a
// row. entity_int_attr_get_default1 answers 1 this way for an entity without the attribute.
static void int_rows_default_shape(const accessor_descriptor& d, entity_tag tag,
                                   std::int32_t* out) {
    const entity_tag local = local_handle(d, tag);
    if (accessor_rows(d, local) == 0) {
        out[0] = static_cast<std::int32_t>(d.fixed);
        return;
    }
    int_rows_read(accessor_key(d), local, d.row, d.count, out);
}
// Answers the value as the return value, not through an output. entity_first_ref_get gives -1 for
// an absent attribute, which looks the same to the caller as a stored -1.
static std::int32_t first_int_shape(const accessor_descriptor& d, entity_tag tag) {
    const entity_tag local = local_handle(d, tag);
    if (accessor_rows(d, local) == 0) return static_cast<std::int32_t>(d.fixed);
    std::int32_t first = 0;
    // Row 1 and a count of 1 are fixed here, so the row and count of the descriptor have no
    // effect. The target is a single int, which means the attribute must hold one int a row.
    int_rows_read(accessor_key(d), local, 1, 1, &first);
    return first;
}
static void ints_row_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* out) {
    // No presence test: callers use it where the row is known to exist, or take the count first.
    // out needs room for the descriptor's count of ints.
    ints_read(accessor_key(d), local_handle(d, tag), d.row, d.first, d.count, out);
}
static void int_rows_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* out) {
    // Here d.count is a number of rows, so out needs that number times the ints of one row. For
    // INT_QUADS one row already fills four elements.
    int_rows_read(accessor_key(d), local_handle(d, tag), d.row, d.count, out);
}
static void int_words_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* a,
                            std::int32_t* b, std::int32_t* c, std::int32_t* e) {
    // The words are read into a zeroed local block, then spread over four separate outputs. The
    // last output is called e because d already names the descriptor.
    std::int32_t words[4] = {};
    // The literal 4 matches the four outputs; the descriptor's count is not used, so setting one
    // in the table would change nothing.
    int_rows_read(accessor_key(d), local_handle(d, tag), d.row, 4, words);
    *a = words[0];
    *b = words[1];
    *c = words[2];
    *e = words[3];
}
static void int_rows_from_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                                std::int32_t count, std::int32_t* out) {
    // A count of zero or less reads nothing and leaves out untouched.
    if (count <= 0) return;
    // The caller counts rows from 0 and the database from 1. Row 0 with count 2 therefore reads
    // database rows 1 and 2.
    int_rows_read(accessor_key(d), local_handle(d, tag), row + 1, count, out);
}
// The default block of entity_refs_or_default: a first word of 1, the rest 0.
static constexpr std::int32_t REFS_DEFAULT_BLOCK[4] = {1, 0, 0, 0};
static void int_rows_or_block_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* out,
                                    std::int32_t* present) {
    // Fills out in both cases: with the stored rows, or with the default block when there are
    // none. The present flag is the one way to tell a stored 1, 0, 0, 0 from the default.
    const entity_tag local = local_handle(d, tag);
    if (accessor_rows(d, local) == 0) {
        const std::int32_t words = 4;
        // copy_words takes its length by address, hence the named constant. The block is four ints
        // long, so out must have room for four even when the attribute is absent.
        copy_words(&words, REFS_DEFAULT_BLOCK, out);
        *present = 0;
        return;
    }
    int_rows_read(accessor_key(d), local, d.row, d.count, out);
    *present = 1;
}

// ---- Shapes: doubles ----------------------------------------------------------------------------

static void reals_row_shape(const accessor_descriptor& d, entity_tag tag, double* out) {
    // Reads part of one fixed row, with no presence test. Six accessors of the "get a to f" series
    // run through here and differ just in attribute and count.
    reals_read(accessor_key(d), local_handle(d, tag), d.row, d.first, d.count, out);
}
// The caller chooses the row, the descriptor the positions. entity_reals_get_at starts at position
// 2 with count 3 because position 1 of a ROW_REFS row is the reference; it so reads bytes 8-31 of
// the record.
static void reals_at_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                           double* out) {
    reals_read(accessor_key(d), local_handle(d, tag), row, d.first, d.count, out);
}
static void real_rows_shape(const accessor_descriptor& d, entity_tag tag, double* out) {
    // Reads whole rows, so the size of out is the row count times the doubles of one row. An
    // absent attribute is not caught here; the shapes with "opt" or "untouched" in their name do
    // that.
    real_rows_read(accessor_key(d), local_handle(d, tag), d.row, d.count, out);
}
// Takes its first row from the caller, numbered from 1, unlike int_rows_from_shape which counts
// from 0. class13_real_rows_get reads two rows of POINTS at a time.
static void real_rows_from_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                                 double* out) {
    real_rows_read(accessor_key(d), local_handle(d, tag), row, d.count, out);
}
// A block of rows: its first count2 doubles to the first output, the next to the second.
static void real_rows_split_shape(const accessor_descriptor& d, entity_tag tag, double* part,
                                  double* single) {
    const attribute_key key = accessor_key(d);
    // Large enough for any block that passes the test below, and zeroed so that elements the read
    // does not fill are 0.
    double block[ACCESSOR_LIST_ROWS] = {};
    // The descriptor counts rows, but the split works on doubles, so the row count is multiplied
    // by the doubles that one row of this key holds.
    const std::int32_t doubles = d.count * attribute_key_double_width(key);
    // Guards two limits: the block must fit the local array, and the index count2 must lie inside
    // it, since that element becomes the single output. A block of six doubles split at 5 passes;
    // one of five split at 5 is refused because element 5 would be past its end.
    if (doubles > ACCESSOR_LIST_ROWS || d.count2 >= doubles)
        report_error(__FILE__, __LINE__,
                     "attribute %s: a block of %d doubles cannot be split at %d",
                     attr_key_text(key), doubles, d.count2);
    real_rows_read(key, local_handle(d, tag), d.row, d.count, block);
    // With count2 = 5 the part receives elements 0 to 4 and the single output element 5. Doubles
    // after that are read but not handed on.
    std::copy(block, block + d.count2, part);
    *single = block[d.count2];
}
// Read when present; absent: the first double is the fixed value and present 0.
static void real_rows_opt_shape(const accessor_descriptor& d, entity_tag tag, double* out,
                                std::int32_t* present) {
    const entity_tag local = local_handle(d, tag);
    if (accessor_rows(d, local) == 0) {
        // The first double alone takes the fixed value; further elements of out keep what the
        // caller had in them.
        out[0] = d.fixed;
        // The flag is optional because SHAPE_real_rows_opt_zero passes a null pointer: its
        // accessors have no present argument. The same test is therefore needed on the path below.
        if (present != nullptr) *present = 0;
        return;
    }
    real_rows_read(accessor_key(d), local, d.row, d.count, out);
    if (present != nullptr) *present = 1;
}
// Leaves out alone when the attribute is absent and gives no sign of it. The caller puts its own
// default into out before the call and finds either that or the stored rows afterwards.
static void real_rows_untouched_shape(const accessor_descriptor& d, entity_tag tag, double* out) {
    const entity_tag local = local_handle(d, tag);
    if (accessor_rows(d, local) != 0) real_rows_read(accessor_key(d), local, d.row, d.count, out);
}
static void reals_one_row_shape(const accessor_descriptor& d, entity_tag tag, double* out) {
    const entity_tag local = local_handle(d, tag);
    // Demands exactly one row. An attribute with no row and one with two rows both give the fixed
    // value, so this is not a plain presence test like in the shapes above.
    if (accessor_rows(d, local) != 1) {
        out[0] = d.fixed;
        return;
    }
    // The test above has proved that there is one row, so row 1 and count 1 are written out here
    // and the descriptor's row and count are not consulted.
    real_rows_read(accessor_key(d), local, 1, 1, out);
}
static void interval_shape(const accessor_descriptor& d, entity_tag tag, double* out) {
    // The interval from 0 to 1 is written first and stands unless stored values replace it, so
    // both doubles are defined on return.
    out[0] = 0.0;
    out[1] = 1.0;
    const entity_tag local = local_handle(d, tag);
    // The count of 2 is fixed by the two elements of out; a different count in the table would
    // have no effect.
    if (accessor_rows(d, local) != 0) reals_read(accessor_key(d), local, d.row, d.first, 2, out);
}
static void points_all_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* count,
                             double* points) {
    // The count is written even when it is 0; the points are then untouched. There is no upper
    // limit as in all_refs_read, so the caller has to size the array from the number of POINTS
    // rows beforehand, which entity_list_count_e answers.
    const entity_tag local = local_handle(d, tag);
    *count = accessor_rows(d, local);
    if (*count > 0) real_rows_read(accessor_key(d), local, 1, *count, points);
}
static void alt_record_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* kind,
                             counted_string* text, double* a, double* b) {
    // Tries three attributes in a fixed order and stops at the first with exactly one row. The
    // kind tells which output was filled: 1 for a, 2 for the text, 3 for b. The other outputs stay
    // untouched, and with kind 0 all of them do.
    const entity_tag local = local_handle(d, tag);
    *kind = 0;
    // All three attributes are taken from key, key2 and key3 directly. A table row for this shape
    // therefore has to give keys, not a slot. Two rows in this attribute do not qualify, and the
    // search moves on to the next.
    if (accessor_rows(d.key, local) == 1) {
        real_rows_read(d.key, local, 1, 1, a);
        *kind = 1;
    } else if (accessor_rows(d.key2, local) == 1) {
        // Row 1 is the single row the test has just found; room tells the database how many
        // characters the counted string can take.
        const std::int32_t row = 1, room = COUNTED_STRING_CAPACITY;
        attr_get_text(&local, &d.key2, &row, &room, text->text, &text->length);
        *kind = 2;
    } else if (accessor_rows(d.key3, local) == 1) {
        real_rows_read(d.key3, local, 1, 1, b);
        *kind = 3;
    }
}
static void reals_pair_shape(const accessor_descriptor& d, entity_tag tag, double* a, double* b,
                             std::int32_t* count) {
    // The count goes back to the caller in every case. Values are read just for a count of 1, so
    // for 0 or for 2 and more the arrays a and b keep their old content.
    const entity_tag local = local_handle(d, tag);
    *count = accessor_rows(d, local);
    if (*count != 1) return;
    reals_read(accessor_key(d), local, d.row, d.first2, d.count2, a);
    // The second half starts right behind the first. For entity_reals_pair_get, with first2 = 4
    // and count2 = 2, a gets positions 4 and 5 and b gets 6 and 7.
    reals_read(accessor_key(d), local, d.row, d.first2 + d.count2, d.count2, b);
}
static void last_row_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t* ints,
                           double* a, double* b) {
    // All outputs are cleared before the lookup, so an entity without rows answers zeros and the
    // early return below needs no work. The lengths come from the descriptor: count ints, and
    // count2 doubles in each array.
    std::fill(ints, ints + d.count, 0);
    std::fill(a, a + d.count2, 0.0);
    std::fill(b, b + d.count2, 0.0);
    const entity_tag local = local_handle(d, tag);
    // Rows are numbered from 1, so the number of rows is also the number of the last one. With
    // three rows, row 3 is read.
    const std::int32_t last = accessor_rows(d, local);
    if (last == 0) return;
    const attribute_key key = accessor_key(d);
    ints_read(key, local, last, d.first, d.count, ints);
    // The doubles of the row are split between a and b as in reals_pair_shape: positions 4-5 and
    // 6-7 for entity_last_row_get.
    reals_read(key, local, last, d.first2, d.count2, a);
    reals_read(key, local, last, d.first2 + d.count2, d.count2, b);
}
// Reads ints and doubles of one row through the given descriptor. It has external linkage because
// it also serves callers that hold a descriptor themselves, and it takes the handle by address
// like the generated accessors. It makes no presence test, so the row has to exist;
// ints_reals_placed_shape tests before it calls.
std::int32_t accessor_ints_reals_get(const accessor_descriptor& d, const entity_tag* tag,
                                     std::int32_t* ints_out, double* doubles_out) {
    const entity_tag local = local_handle(d, *tag);
    // Two reads of the same row: count ints from first, then count2 doubles from first2. For
    // entity_ints_reals_get_g that is ints 2-3 and doubles 6-7 of a ROWS row.
    ints_read(accessor_key(d), local, d.row, d.first, d.count, ints_out);
    reals_read(accessor_key(d), local, d.row, d.first2, d.count2, doubles_out);
    return 0;
}
static void item_name_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t item,
                            std::int32_t* length, char* text) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // Items are numbered from 0 by the caller and rows from 1 by the database: item 0 is the text
    // in row 1.
    const std::int32_t row = item + 1;
    // For this shape the count of the descriptor is the number of characters that fit, not a
    // number of rows. The caller's text must hold ACCESSOR_NAME_CHARACTERS.
    attr_get_text(&local, &key, &row, &d.count, text, length);
}
static void text_ints_reals_shape(const accessor_descriptor& d, entity_tag tag,
                                  counted_string* text, std::int32_t* ints, double* doubles) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // The text is the first field of a ROW_TEXT record, hence position 1. The ints at 7 and 8 and
    // the doubles at 9 and 10 of the same row follow from the descriptor.
    const std::int32_t position = 1, room = COUNTED_STRING_CAPACITY;
    // Uses the byte reader with a position, because the text is one field inside a row record;
    // item_name_shape reads an attribute whose whole row is the text and needs no position.
    attr_get_bytes(&local, &key, &d.row, &position, &room, text->text, &text->length);
    ints_read(key, local, d.row, d.first, d.count, ints);
    reals_read(key, local, d.row, d.first2, d.count2, doubles);
}
// Ints and doubles whose first two doubles are lengths; absent: all zero.
static void ints_reals_placed_shape(const accessor_descriptor& d, entity_tag tag,
                                    std::int32_t* ints, double* doubles) {
    // The local handle serves the presence test alone. The read below gets the caller's handle and
    // resolves it again by the same mode, so both look at the same entity.
    const entity_tag local = local_handle(d, tag);
    if (accessor_rows(d, local) == 0) {
        std::fill(ints, ints + d.count, 0);
        std::fill(doubles, doubles + d.count2, 0.0);
        return;
    }
    // The caller's handle is passed, not the local one, because accessor_ints_reals_get does the
    // resolving itself.
    accessor_ints_reals_get(d, &tag, ints, doubles);
    // Just the first two doubles are lengths and are scaled; any further ones would be handed on
    // as stored. The placement has to come after the read, since it works on the values in the
    // array.
    place_lengths(d, tag, doubles, 2);
}
static void values_placed_b_shape(const accessor_descriptor& d, entity_tag tag, double* doubles,
                                  std::int32_t* count) {
    // Cleared first, so the doubles are zero whenever the count is not 1, also when the entity has
    // several rows.
    std::fill(doubles, doubles + d.count2, 0.0);
    const entity_tag local = local_handle(d, tag);
    *count = accessor_rows(d, local);
    if (*count != 1) return;
    reals_read(accessor_key(d), local, d.row, d.first2, d.count2, doubles);
    // Four doubles are read for entity_values_get_placed_b, but the scaling stops after two: the
    // doubles at positions 6 and 7 stay as stored.
    place_lengths(d, tag, doubles, 2);
}
static void values_placed_c_shape(const accessor_descriptor& d, entity_tag tag, double* out) {
    const entity_tag local = local_handle(d, tag);
    // The absent case sets one double and returns before the placement step, as there is no length
    // to scale.
    if (accessor_rows(d, local) == 0) {
        out[0] = 0.0;
        return;
    }
    real_rows_read(accessor_key(d), local, d.row, d.count, out);
    // Scales the first double alone, whatever number of rows the descriptor reads.
    place_lengths(d, tag, out, 1);
}

// ---- Shapes: properties -------------------------------------------------------------------------

static property_values property_read(entity_tag tag, std::int32_t code) {
    // Zeroed before the call, so a field that the query does not fill is read as 0.
    property_values values{};
    entity_get_property(&tag, &code, &values);
    return values;
}
static std::int32_t property_shape(const accessor_descriptor& d, entity_tag tag) {
    // The answer of a property lies in second_value of the record. SHAPE_property_triplet uses
    // three other fields of the same record for its code.
    return property_read(local_handle(d, tag), d.code).second_value;
}
static entity_properties properties_read(entity_tag tag) {
    // The record starts zeroed and the status of the read is dropped on purpose, so a failed read
    // hands on whatever the call left in it, which is zeros if it wrote nothing.
    entity_properties read{};
    (void)entity_read_properties(tag, 0, &read);
    return read;
}

// ---- Shapes: writers ----------------------------------------------------------------------------

std::int32_t accessor_reals_put(const accessor_descriptor& d, const entity_tag* tag,
                                const double* values) {
    // Overwrites part of a row and does not append, so the row must exist already; rows_set_shape
    // is the one that handles both cases. Like accessor_ints_reals_get, this takes a descriptor
    // from the caller and is visible outside.
    reals_write(accessor_key(d), local_handle(d, *tag), d.row, d.first, d.count, values);
    return 0;
}
static void reals_put_at_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                               const double* values) {
    // For ROW_REFS the descriptor starts at position 2, so the three doubles of the given row
    // change and its reference at position 1 is kept.
    reals_write(accessor_key(d), local_handle(d, tag), row, d.first, d.count, values);
}
static void reals_put_pair_shape(const accessor_descriptor& d, entity_tag tag, const double* a,
                                 const double* b) {
    // Both halves go to the same row of the same entity, so the handle is resolved once. They
    // mirror reals_pair_shape: positions 4-5 from a, 6-7 from b for ROWS.
    const entity_tag local = local_handle(d, tag);
    reals_write(accessor_key(d), local, d.row, d.first2, d.count2, a);
    reals_write(accessor_key(d), local, d.row, d.first2 + d.count2, d.count2, b);
}
static void ints_put_shape(const accessor_descriptor& d, entity_tag tag,
                           const std::int32_t* values) {
    // Writes positions within one row. For INT_QUADS the count of 4 covers the whole row, while
    // int_rows_put_shape reaches the same data with a count of rows.
    ints_write(accessor_key(d), local_handle(d, tag), d.row, d.first, d.count, values);
}
static void int_rows_put_shape(const accessor_descriptor& d, entity_tag tag,
                               const std::int32_t* values) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // The count is in rows and the rows are replaced in place, so values must hold that many rows
    // of ints. No row is added by this call.
    attr_put_int_rows(&local, &key, &d.row, &d.count, values);
}
static void real_rows_put_shape(const accessor_descriptor& d, entity_tag tag,
                                const double* values) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // The row-wise writer for doubles, with the same rules as the one for ints above.
    attr_put_double_rows(&local, &key, &d.row, &d.count, values);
}
static void ints_append_shape(const accessor_descriptor& d, entity_tag tag,
                              const std::int32_t* values) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // The append call reports the number of its first new row through this variable. The shape has
    // no output for it, so the number is dropped.
    std::int32_t first_row = 0;
    // The count is a number of rows: for INT_PAIRS one row takes two elements of values. Each call
    // adds rows, so calling twice leaves the data in twice.
    attr_append_ints(&local, &key, &d.count, values, &first_row);
}
static void reals_append_shape(const accessor_descriptor& d, entity_tag tag, const double* values) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    std::int32_t first_row = 0;
    // Adds rows of doubles behind the existing ones; a POINTS row takes as many elements of values
    // as one row of that key holds.
    attr_append_doubles(&local, &key, &d.count, values, &first_row);
}
static void int_rows_append_n_shape(const accessor_descriptor& d, entity_tag tag,
                                    const std::int32_t* record) {
    // Just the first int of the record is looked at, and it gives the number of rows to add. A
    // caller with a plain int can therefore pass its address, as row_for_value_get_shape does.
    const std::int32_t n = record[0];
    // A number of zero or less adds nothing.
    if (n <= 0) return;
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // Each new row gets the same fixed value of the descriptor, so the parallel list is filled
    // with one neutral entry per missing row.
    const std::int32_t value = static_cast<std::int32_t>(d.fixed), one = 1;
    std::int32_t first_row = 0;
    // The rows go in one at a time because value is a single int; one call for n rows would need
    // an array of n values.
    for (std::int32_t k = 0; k < n; ++k) attr_append_ints(&local, &key, &one, &value, &first_row);
}
// Writes the rows if the attribute exists and appends them if not, so callers need not know which
// case they have. One template serves ints and doubles; the macros pick the type through the
// pointer they pass.
template <typename Value>
static void rows_set_shape(const accessor_descriptor& d, entity_tag tag, const Value* values) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    std::int32_t first_row = 0;
    // Has to be decided at compile time: the database has separate functions for ints and doubles,
    // and the branch for the other type would not compile with this pointer.
    if constexpr (std::is_same_v<Value, double>) {
        // One existing row is enough to choose the overwrite. The put then covers d.count rows
        // from d.row, so an attribute with fewer rows than that is not extended here.
        if (accessor_rows(key, local) > 0)
            attr_put_double_rows(&local, &key, &d.row, &d.count, values);
        else
            attr_append_doubles(&local, &key, &d.count, values, &first_row);
    } else {
        if (accessor_rows(key, local) > 0)
            attr_put_int_rows(&local, &key, &d.row, &d.count, values);
        else
            attr_append_ints(&local, &key, &d.count, values, &first_row);
    }
}
static void rows_clear_shape(const accessor_descriptor& d, entity_tag tag) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // Deletes just when there is exactly one row. With none there is nothing to do, and an
    // attribute with several rows is deliberately left whole.
    if (accessor_rows(key, local) != 1) return;
    const std::int32_t first = 1, one = 1;
    // Deletes row 1, the single one. The arguments are the first row and the number of rows.
    attr_delete_rows(&local, &key, &first, &one);
}
static void flag_attr_set_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t mode) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    const std::int32_t rows = accessor_rows(key, local);
    // Mode 1 makes sure the flag exists: it adds one row with the value 0 when there is none. It
    // is the row and not its value that counts for entity_attr_present_a, and a second call with
    // mode 1 adds nothing.
    if (mode == 1 && rows == 0) {
        const std::int32_t one = 1, zero = 0;
        std::int32_t first_row = 0;
        attr_append_ints(&local, &key, &one, &zero, &first_row);
    } else if (mode == 2 && rows > 0) {
        const std::int32_t first = 1;
        attr_delete_rows(&local, &key, &first, &rows);
    }
}
static void ref_clear_shape(const accessor_descriptor& d, entity_tag tag) {
    // A null handle is accepted and does nothing, so callers can clear without a test of their
    // own.
    if (tag == 0) return;
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // Skips the delete when there is no reference, which makes a second clear harmless.
    if (accessor_rows(key, local) == 0) return;
    // References go through their own delete call and not attr_delete_rows, because a reference
    // row is tied to an inverse link on the other entity.
    attr_delete_ref_row_guarded(&local, &key, &d.row);
}
static void ref_row_delete_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row) {
    // Row 0 is the "not found" answer of the list search, so its result can be passed on directly.
    // Other row numbers are not checked against the length of the list.
    if (row == 0) return;
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    attr_delete_ref_row_guarded(&local, &key, &row);
}
static void ref_put_at_shape(const accessor_descriptor& d, entity_tag tag, std::int32_t row,
                             entity_tag target) {
    const entity_tag local = local_handle(d, tag);
    // A reference is stored with its inverse link, so the writer needs the inverse key besides the
    // key itself; both come from the same descriptor.
    const attribute_key key = accessor_key(d), inverse = attribute_key_inverse(key);
    // Replaces the reference in an existing row. Unlike the append shapes, this one does not run
    // the same-container check.
    attr_put_ref(&local, &key, &inverse, &row, &target);
}
// Appends a list row; answers its number.
static std::int32_t list_row_append(attribute_key key, entity_tag tag) {
    std::int32_t row = 0;
    // Adds an empty row at the end of the list. The number it reports is what the callers use to
    // fill in the fields, so nothing else may be appended between the two steps.
    attr_list_append_row(&tag, &key, &row);
    return row;
}
static void row_append_shape(const accessor_descriptor& d, entity_tag tag, const std::int32_t* ints,
                             const double* a, const double* b) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // The row must be made first, as the writers below can just change rows that exist. All three
    // then use the number that was answered here.
    const std::int32_t row = list_row_append(key, local);
    // Fills the record field by field: ints 1-3 from ints, doubles 4-5 from a and 6-7 from b for
    // entity_row_append_a, the layout that last_row_shape reads back.
    ints_write(key, local, row, d.first, d.count, ints);
    reals_write(key, local, row, d.first2, d.count2, a);
    reals_write(key, local, row, d.first2 + d.count2, d.count2, b);
}
// A list row that refers to the target (inverse link kept) after the same-container rule;
// answers its number.
static std::int32_t ref_row_append(attribute_key key, entity_tag tag, entity_tag target) {
    // The check stands before the append, so a reference into another container is reported before
    // the list has been changed.
    same_container_check(tag, target);
    // Builds the key of the inverse link from the attribute number and the inverse mode, whereas
    // ref_put_at_shape and refs_append_shape ask attribute_key_inverse for it.
    const attribute_key inverse =
        attribute_key_make_reference(attribute_key_number(key), 0, INVERSE_MODE_INVERSE);
    std::int32_t row = 0;
    attr_list_append_ref(&tag, &key, &inverse, &target, &row);
    return row;
}
static void row_add_reals_shape(const accessor_descriptor& d, entity_tag tag, entity_tag target,
                                const double* doubles) {
    const entity_tag local = local_handle(d, tag);
    const attribute_key key = accessor_key(d);
    // The append makes the row and sets its reference; the doubles go into the same row
    // afterwards. For ROW_REFS they are positions 2-4, for ROW_REGIONS positions 2-5, behind the
    // reference at 1.
    const std::int32_t row = ref_row_append(key, local, target);
    reals_write(key, local, row, d.first2, d.count2, doubles);
}
static void refs_append_shape(const accessor_descriptor& d, entity_tag tag, entity_tag target) {
    const entity_tag local = local_handle(d, tag);
    // The check uses the local handle, the entity that really gets the reference, and comes before
    // the append.
    same_container_check(local, target);
    const attribute_key key = accessor_key(d), inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    // Adds one reference with its inverse link. The target is passed as an array of length one.
    attr_append_refs_wrap(&local, &key, &inverse, &one, &target);
}

// ---- Shapes: creation ---------------------------------------------------------------------------

static entity_tag created(const accessor_descriptor& d) {
    // Creates an entity with the class and subtype of the descriptor; the container is not an
    // argument but follows from the current context. class53_create and create_from_list_shape
    // name their container instead.
    entity_tag made = 0;
    entity_create_in_context(&d.code, &d.subtype, &made);
    return made;
}

// ---- The accessors ------------------------------------------------------------------------------
// Each row: name, shape, descriptor. A row's shape names one of the SHAPE_ macros below, which fix
// the accessor's arguments and run its shape routine.
#define ACCESSOR_TABLE(X)                                                                         \
    /* counts */                                                                                  \
    X(entity_list_count_a, count, .key = MEMBERS)                                                 \
    X(entity_list_count_b, count, .key = ROW_REFS)                                                \
    X(entity_list_count_c, count, .key = LINKS)                                                   \
    X(entity_list_count_d, count, .slot = KEY_SLOT_GROUPED)                                       \
    X(entity_list_count_e, count, .key = POINTS)                                                  \
    X(entity_list_count_g, count, .key = NAMES)                                                   \
    X(entity_list_count_h, count, .key = ROWS)                                                    \
    X(entity_attr_count_f, count, .key = INTS)                                                    \
    X(entity_attr_count_g, count, .key = REALS_G)                                                 \
    X(entity_attr_count_h, count, .key = REALS_H)                                                 \
    X(entity_real_rows_count, count, .key = REALS)                                                \
    X(entity_attr_count_i, count, .key = INT_PAIRS)                                               \
    X(entity_list_count_f, count_out, .key = MEMBERS)                                             \
    X(entity_target_attr_count, count_out, .key = INTS, .mode = proxy_mode::resolved)             \
    X(entity_members_count, count_out, .key = MEMBERS, .mode = proxy_mode::target)               \
    X(entity_attr_present_a, present, .key = FLAG)                                                \
    X(entity_list_ref_count_at, ref_count_at, .key = MEMBERS, .mode = proxy_mode::resolved,       \
      .key2 = LINKS)                                                                              \
    /* one reference at a row */                                                                  \
    X(entity_list_ref_at_get_a, ref_at, .key = MEMBERS)                                           \
    X(entity_list_ref_at_get_b, ref_at, .key = ROW_REFS)                                          \
    X(entity_list_ref_at_get_c, ref_at_short, .key = LINKS)                                       \
    X(entity_list_ref_at_get_d, ref_at, .slot = KEY_SLOT_GROUPED)                                 \
    X(entity_list_ref_at_get_e, ref_at, .slot = KEY_SLOT_FRAME)                                   \
    X(entity_ref_at_row_get_opt, ref_at_row_opt, .key = LINKS)                                    \
    X(entity_int_attr_get_opt, ref_at_row_opt, .slot = KEY_SLOT_PARAM_RECORD_LINK)                \
    X(entity_ref_at_get_unless_proxy, ref_unless_proxy, .key = MEMBERS)                           \
    X(entity_member_ref_at, ref_unless_occurrence, .key = MEMBERS)                                \
    /* references */                                                                              \
    X(entity_ref_attr_get, ref_single, .slot = KEY_SLOT_OWNER)                                    \
    X(entity_ref_attr_get_b, ref_single, .slot = KEY_SLOT_FRAME)                                  \
    X(entity_related_ref_get, ref_single, .key = RELATED_REF, .mode = proxy_mode::resolved)       \
    X(entity_ref_attr_get_flag, ref_flag, .slot = KEY_SLOT_FRAME)                                 \
    X(entity_refs_get, refs_fixed, .key = MEMBERS, .count = 2)                                    \
    X(entity_ref_list_get, ref_list, .slot = KEY_SLOT_GROUPED, .mode = proxy_mode::resolved)      \
    X(entity_list_range_get, list_range, .key = MEMBERS)                                          \
    X(entity_list_get_b, list_from, .key = MEMBERS, .count = 1)                                   \
    X(entity_list_get_c, list_from, .key = LINKS, .count = 2)                                     \
    X(entity_list_get_flag, list_flag, .key = LINKS)                                              \
    X(entity_ref_rows_get_resolved, ref_first, .key = MEMBERS, .mode = proxy_mode::resolved)      \
    X(entity_ref_pair_get, ref_pair, .key = MEMBERS, .key2 = LINKS)                               \
    X(entity_refs_get_b, ref_list, .key = MEMBERS)                                                \
    X(entity_refs_get_c, ref_list, .key = LINKS)                                                  \
    X(entity_ref_frames_get, ref_frames, .key = MEMBERS)                                          \
    /* integers */                                                                                \
    X(entity_int_attr_get, int_opt, .key = INTS)                                                  \
    X(entity_int_attr_get_b, int_opt, .key = FLAG)                                                \
    X(entity_int_attr_get_c, int_opt, .key = INT_PAIRS, .count = 2)                               \
    X(entity_int_attr_get_default1, int_rows_default, .key = INTS, .fixed = 1)                    \
    X(entity_first_ref_get, first_int, .key = INTS, .fixed = -1)                                  \
    X(entity_ints_get_a, ints_row, .key = INT_QUADS, .count = 4)                                  \
    X(entity_ints_get_b, ints_row, .key = INT_QUADS, .count = 4, .mode = proxy_mode::resolved)    \
    X(entity_ints_get_c, ints_row, .key = INT_PAIRS, .count = 2, .mode = proxy_mode::resolved)    \
    X(entity_int_rows_get_a, int_rows, .key = INT_PAIRS)                                          \
    X(entity_int_rows_get_b, int_rows, .key = INT_QUADS, .mode = proxy_mode::resolved)            \
    X(entity_int_rows_get_resolved, int_rows, .key = INTS, .mode = proxy_mode::resolved)          \
    X(entity_int_words_get, int_words, .key = WORDS, .mode = proxy_mode::resolved)                \
    X(entity_int_rows_get_from, int_rows_from, .key = PARALLEL)                                   \
    X(entity_refs_or_default, int_rows_or_block, .key = INT_QUADS)                                \
    X(entity_list_find, list_find, .key = ROW_REFS)                                               \
    X(entity_row_for_value_get, row_for_value_get, .key = ROW_REFS, .key2 = PARALLEL)             \
    X(entity_row_for_value_put, row_for_value_put, .key = ROW_REFS, .key2 = PARALLEL)             \
    /* doubles */                                                                                 \
    X(entity_reals_get_a, reals_row, .key = POINTS, .count = 3)                                   \
    X(entity_reals_get_b, reals_row, .key = REALS)                                                \
    X(entity_reals_get_c, reals_row, .key = INTERVAL, .count = 2)                                 \
    X(entity_reals_get_d, reals_row, .key = REALS6, .count = 6)                                   \
    X(entity_reals_get_e, reals_row, .key = REALS_H, .count = 2)                                  \
    X(entity_reals_get_f, reals_row, .key = REALS_G)                                              \
    X(entity_frame_reals_get, reals_row, .key = FRAME, .count = 9)                                \
    X(class29_reals_get, reals_row, .key = REALS6, .count = 6)                                    \
    X(entity_reals_get_at, reals_at, .key = ROW_REFS, .first = 2, .count = 3)                     \
    X(entity_reals_get_at_b, reals_at, .key = POINTS, .count = 3)                                 \
    X(entity_real_rows_get, real_rows, .key = REALS, .count = 2)                                  \
    X(entity_real_rows_get_b, real_rows, .key = REALS_H)                                          \
    X(class13_real_rows_get, real_rows_from, .key = POINTS, .count = 2)                           \
    X(entity_real_rows_get_c, real_rows_split, .key = REALS6, .count2 = 5)                        \
    X(entity_real_rows_get_resolved, real_rows, .key = POINTS, .mode = proxy_mode::resolved)      \
    X(entity_real_rows_get_target, real_rows, .key = POINTS, .mode = proxy_mode::target)          \
    X(entity_real_rows_get_opt_a, real_rows_opt, .key = REALS_G)                                  \
    X(entity_real_rows_get_opt_b, real_rows_opt, .key = REALS_H)                                  \
    X(entity_real_rows_get_opt_c, real_rows_untouched, .slot = KEY_SLOT_SHIFT_FRACTION)           \
    X(entity_real_rows_get_opt_d, real_rows_untouched, .key = REALS)                              \
    X(entity_real_rows_get_opt_e, real_rows_opt_zero, .key = REALS, .mode = proxy_mode::resolved) \
    X(entity_reals_get_opt_a, reals_one_row, .key = REALS, .mode = proxy_mode::resolved)          \
    X(entity_interval_get, interval, .key = INTERVAL)                                             \
    X(entity_points_get_all, points_all, .key = POINTS)                                           \
    X(entity_alt_record_get, alt_record, .key = POINTS, .key2 = ALT_TEXT, .key3 = INTERVAL)       \
    X(entity_reals_pair_get, reals_pair, .key = ROWS, .first2 = 4, .count2 = 2,                   \
      .mode = proxy_mode::resolved)                                                               \
    X(entity_last_row_get, last_row, .key = ROWS, .count = 3, .first2 = 4, .count2 = 2,           \
      .mode = proxy_mode::resolved)                                                               \
    X(entity_ints_reals_get_a, ints_reals, .key = ROWS, .count = 3, .first2 = 4, .count2 = 4,     \
      .mode = proxy_mode::target)                                                                 \
    X(entity_ints_reals_get_b, ints_reals, .key = ROWS, .count = 3, .first2 = 4, .count2 = 4,     \
      .mode = proxy_mode::resolved)                                                               \
    X(entity_ints_reals_get_c, ints_reals, .key = ROWS, .count = 2, .first2 = 4, .count2 = 2,     \
      .mode = proxy_mode::target)                                                                 \
    X(entity_ints_reals_get_d, ints_reals, .key = ROWS, .row = 2, .count = 3, .first2 = 4,        \
      .count2 = 4, .mode = proxy_mode::target)                                                    \
    X(entity_ints_reals_get_e, ints_reals, .key = ROW_TEXT, .first = 7, .count = 2, .first2 = 9,  \
      .count2 = 2, .mode = proxy_mode::target)                                                    \
    X(entity_ints_reals_get_f, ints_reals, .key = ROW_TEXT, .first = 7, .count = 1, .first2 = 9,  \
      .count2 = 1, .mode = proxy_mode::target)                                                    \
    X(entity_ints_reals_get_g, ints_reals, .key = ROWS, .first = 2, .count = 2, .first2 = 6,      \
      .count2 = 2, .mode = proxy_mode::target)                                                    \
    X(entity_ints_reals_get_h, ints_reals, .key = ROWS, .row = 2, .count = 2, .first2 = 6,        \
      .count2 = 2, .mode = proxy_mode::target)                                                    \
    X(entity_item_name_get, item_name, .key = NAMES, .count = ACCESSOR_NAME_CHARACTERS)           \
    X(entity_text_ints_reals_get, text_ints_reals, .key = ROW_TEXT, .first = 7, .count = 2,       \
      .first2 = 9, .count2 = 2, .mode = proxy_mode::target)                                       \
    X(entity_ints_reals_get_placed, ints_reals_placed, .key = ROWS, .count = 3, .first2 = 4,      \
      .count2 = 2, .mode = proxy_mode::placed)                                                    \
    X(entity_values_get_placed_b, values_placed_b, .key = ROWS, .first2 = 4, .count2 = 4,         \
      .mode = proxy_mode::placed)                                                                 \
    X(entity_values_get_placed_c, values_placed_c, .key = REALS_H, .mode = proxy_mode::placed)    \
    /* properties */                                                                              \
    X(entity_property_get_a, property, .code = 1)                                                 \
    X(entity_property_get_b, property, .code = 2)                                                 \
    X(entity_property_get_c, property, .code = 8)                                                 \
    X(entity_property_get_d, property_d, .code = 3)                                               \
    X(entity_property_triplet_get, property_triplet, .code = 21)                                  \
    /* writers */                                                                                 \
    X(entity_reals_put_a, reals_put, .key = POINTS, .count = 3)                                   \
    X(entity_reals_put_b, reals_put, .key = REALS)                                                \
    X(entity_reals_put_c, reals_put, .key = INTERVAL, .count = 2)                                 \
    X(entity_reals_put_d, reals_put, .key = REALS6, .count = 6)                                   \
    X(entity_reals_put_e, reals_put, .key = REALS_H, .count = 2)                                  \
    X(entity_reals_put_f, reals_put, .key = REALS_G)                                              \
    X(entity_reals_put_at, reals_put_at, .key = POINTS, .count = 3)                               \
    X(entity_reals_put_at_b, reals_put_at, .key = ROW_REFS, .first = 2, .count = 3)               \
    X(entity_reals_put_pair, reals_put_pair, .key = ROWS, .first2 = 4, .count2 = 2)               \
    X(entity_ints_set, ints_put, .key = INT_QUADS, .count = 4)                                    \
    X(entity_int_rows_put_a, int_rows_put, .key = INT_PAIRS)                                      \
    X(entity_int_rows_put_b, int_rows_put, .key = INT_QUADS)                                      \
    X(entity_int_rows_put_c, int_rows_put, .key = INTS)                                           \
    X(entity_int_rows_put_d, int_rows_put, .key = FLAG)                                           \
    X(entity_real_rows_put_a, real_rows_put, .key = REALS)                                        \
    X(entity_real_rows_put_b, real_rows_put, .key = REALS_H)                                      \
    X(entity_ints_append_a, ints_append, .key = INTS)                                             \
    X(entity_ints_append_b, ints_append, .key = INT_PAIRS)                                        \
    X(entity_ints_append_c, ints_append, .key = INT_QUADS)                                        \
    X(entity_reals_append_a, reals_append, .key = POINTS)                                         \
    X(entity_reals_append_b, reals_append, .key = REALS)                                          \
    X(entity_int_rows_append_n, int_rows_append_n, .key = PARALLEL)                               \
    X(entity_int_rows_set_a, int_rows_set, .key = INT_QUADS)                                      \
    X(entity_int_rows_set_b, int_rows_set, .key = INT_PAIRS)                                      \
    X(entity_real_rows_set_a, real_rows_set, .key = REALS_H)                                      \
    X(entity_real_rows_set_b, real_rows_set, .key = REALS_G)                                      \
    X(entity_int_rows_clear, rows_clear, .key = FLAG)                                             \
    X(entity_real_rows_clear_a, rows_clear, .key = REALS_G)                                       \
    X(entity_real_rows_clear_b, rows_clear, .key = REALS_H)                                       \
    X(entity_flag_attr_set, flag_attr_set, .key = FLAG)                                           \
    X(entity_ref_attr_clear, ref_clear, .slot = KEY_SLOT_OWNER)                                   \
    X(entity_related_ref_clear, ref_clear, .key = RELATED_REF)                                    \
    X(entity_ref_row_delete_a, ref_row_delete, .key = MEMBERS)                                    \
    X(entity_ref_put_at, ref_put_at, .key = MEMBERS)                                              \
    X(entity_row_append_a, row_append, .key = ROWS, .count = 3, .first2 = 4, .count2 = 2)         \
    X(entity_row_add_reals, row_add_reals, .key = ROW_REFS, .first2 = 2, .count2 = 3)             \
    X(entity_row_add_reals4, row_add_reals, .key = ROW_REGIONS, .first2 = 2, .count2 = 4)         \
    X(entity_region_rows_count, count, .key = ROW_REGIONS)                                        \
    X(entity_region_row_ref_get, ref_at, .key = ROW_REGIONS)                                      \
    X(entity_region_row_reals_get, reals_at, .key = ROW_REGIONS, .first = 2, .count = 4)          \
    X(entity_refs_append_same_container, refs_append, .slot = KEY_SLOT_OWNER)                     \
    X(entity_ref_row_add, ref_row_add, .key = ROW_REFS, .key2 = PARALLEL)                         \
    X(entity_list_remove_value, list_remove_value, .key = ROW_REFS, .key2 = PARALLEL)             \
    /* creation and lookup */                                                                     \
    X(entity_create_fixed_a, create, .code = CLASS_FIXED_TEXT.value)                                         \
    X(list_entity_create, create_with_row, .key = ROWS, .code = CLASS_MEMBER_GROUP.value)                       \
    X(view_list_entity_create, create_with_row, .key = ROWS, .code = CLASS_VIEW.value)            \
    X(entity_create_fixed_b, create_filled, .code = FILLED_CLASS)                                 \
    X(class42_create_from_list, create_from_list, .key = MEMBERS, .code = 42)                     \
    X(entity_find_by_name, find_by_name, .code = CLASS_FIXED_TEXT.value)

// The classes the creators make and the lookups walk.
constexpr std::int32_t FILLED_CLASS = CLASS_INSTANCE.value;

namespace {
#define ACCESSOR_ID(name, shape, ...) name##_id,
// Turns each table row into an id in the order of the table. ACCESSOR_COUNT comes last and so
// equals the number of rows, which sizes the descriptor and name arrays below.
enum accessor_id : std::int32_t { ACCESSOR_TABLE(ACCESSOR_ID) ACCESSOR_COUNT };
#undef ACCESSOR_ID

// Pastes the designated initialisers of a row into a descriptor; members that a row leaves out
// keep their defaults. C++ requires designators in declaration order, so a table row must name its
// fields in the order of accessor_descriptor.
#define ACCESSOR_DESCRIPTOR(name, shape, ...) accessor_descriptor{__VA_ARGS__},
// The table is expanded here for the first time with its values, which is why FILLED_CLASS may be
// defined after the table macro but has to stand before this line.
constexpr accessor_descriptor accessor_descriptors[ACCESSOR_COUNT] = {
    ACCESSOR_TABLE(ACCESSOR_DESCRIPTOR)};
#undef ACCESSOR_DESCRIPTOR
}  // namespace

// Finds the descriptor of an accessor by its exact name, upper and lower case included. It serves
// callers that want to run a descriptor themselves, for example with accessor_ints_reals_get. The
// pointer refers to constant static data and stays valid.
const accessor_descriptor* accessor_descriptor_find(const char* name) {
#define ACCESSOR_NAME(name, shape, ...) #name,
    // Built from the same table as the descriptors, so a name and its descriptor share one index.
    static constexpr const char* names[ACCESSOR_COUNT] = {ACCESSOR_TABLE(ACCESSOR_NAME)};
#undef ACCESSOR_NAME
    // A plain search through all rows, each with a string comparison. Code that needs a descriptor
    // often should keep the pointer.
    for (std::int32_t id = 0; id < ACCESSOR_COUNT; ++id)
        if (std::strcmp(names[id], name) == 0) return &accessor_descriptors[id];
    // An unknown name gives a null pointer, which the caller has to test for.
    return nullptr;
}

// The generated accessors: each SHAPE_ macro fixes the argument list of its shape.
#define D(name) accessor_descriptors[name##_id]
// The generated functions take every argument by address and read it without a null test, so
// callers must pass valid pointers. This form answers the count as the return value; most others
// answer 0 and write to outputs.
#define SHAPE_count(name)                      \
    std::int32_t name(const entity_tag* tag) { \
        return count_shape(D(name), *tag);     \
    }
// Same count as above, but handed back through out with a return value of 0. Calling one form as
// if it were the other would take the status 0 for a count.
#define SHAPE_count_out(name)                                     \
    std::int32_t name(const entity_tag* tag, std::int32_t* out) { \
        *out = count_shape(D(name), *tag);                        \
        return 0;                                                 \
    }
#define SHAPE_present(name)                    \
    std::int32_t name(const entity_tag* tag) { \
        return present_shape(D(name), *tag);   \
    }
// Goes through two attributes: it reads the reference at the given row of key, then counts the
// key2 rows of the entity found there. The mode applies to the first step alone; the entity
// referred to is counted as it is, also when it is 0.
#define SHAPE_ref_count_at(name)                                                \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row) {         \
        const entity_tag named =                                                \
            ref_read(accessor_key(D(name)), local_handle(D(name), *tag), *row); \
        return accessor_rows(D(name).key2, named);                              \
    }
#define SHAPE_ref_at(name)                                                               \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, entity_tag* out) { \
        ref_at_shape(D(name), *tag, *row, out);                                          \
        return 0;                                                                        \
    }
#define SHAPE_ref_at_short(name)                                                         \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, entity_tag* out) { \
        ref_at_short_shape(D(name), *tag, *row, out);                                    \
        return 0;                                                                        \
    }
#define SHAPE_ref_at_row_opt(name)                              \
    std::int32_t name(const entity_tag* tag, entity_tag* out) { \
        ref_at_row_opt_shape(D(name), *tag, out);               \
        return 0;                                               \
    }
#define SHAPE_ref_unless_proxy(name)                                                     \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, entity_tag* out) { \
        ref_unless_proxy_shape(D(name), *tag, *row, out);                                \
        return 0;                                                                        \
    }
#define SHAPE_ref_unless_occurrence(name)                                                \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, entity_tag* out) { \
        ref_unless_occurrence_shape(D(name), *tag, *row, out);                           \
        return 0;                                                                        \
    }
#define SHAPE_ref_single(name)                                  \
    std::int32_t name(const entity_tag* tag, entity_tag* out) { \
        ref_single_shape(D(name), *tag, out);                   \
        return 0;                                               \
    }
#define SHAPE_ref_flag(name)                                                         \
    std::int32_t name(const entity_tag* tag, entity_tag* out, std::int32_t* found) { \
        ref_flag_shape(D(name), *tag, out, found);                                   \
        return 0;                                                                    \
    }
#define SHAPE_refs_fixed(name)                                  \
    std::int32_t name(const entity_tag* tag, entity_tag* out) { \
        refs_fixed_shape(D(name), *tag, out);                   \
        return 0;                                               \
    }
#define SHAPE_ref_list(name)                                                          \
    std::int32_t name(const entity_tag* tag, std::int32_t* count, entity_tag* list) { \
        ref_list_shape(D(name), *tag, count, list);                                   \
        return 0;                                                                     \
    }
#define SHAPE_list_range(name)                                                                     \
    std::int32_t name(const entity_tag* tag, const std::int32_t* first, const std::int32_t* count, \
                      entity_tag* out, std::int32_t* ok) {                                         \
        list_range_shape(D(name), *tag, *first, *count, out, ok);                                  \
        return 0;                                                                                  \
    }
#define SHAPE_list_from(name)                                                            \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, entity_tag* out) { \
        list_from_shape(D(name), *tag, *row, out);                                       \
        return 0;                                                                        \
    }
#define SHAPE_list_flag(name)                                                        \
    std::int32_t name(const entity_tag* tag, std::int32_t* found, entity_tag* out) { \
        list_flag_shape(D(name), *tag, found, out);                                  \
        return 0;                                                                    \
    }
#define SHAPE_ref_first(name)                                   \
    std::int32_t name(const entity_tag* tag, entity_tag* out) { \
        ref_first_shape(D(name), *tag, out);                    \
        return 0;                                               \
    }
#define SHAPE_ref_pair(name)                                                 \
    std::int32_t name(const entity_tag* tag, entity_tag* a, entity_tag* b) { \
        ref_pair_shape(D(name), *tag, a, b);                                 \
        return 0;                                                            \
    }
#define SHAPE_ref_frames(name)                                 \
    std::int32_t name(const entity_tag* tag, double* frames) { \
        ref_frames_shape(D(name), *tag, frames);               \
        return 0;                                              \
    }
#define SHAPE_int_opt(name)                                       \
    std::int32_t name(const entity_tag* tag, std::int32_t* out) { \
        int_opt_shape(D(name), *tag, out);                        \
        return 0;                                                 \
    }
#define SHAPE_int_rows_default(name)                              \
    std::int32_t name(const entity_tag* tag, std::int32_t* out) { \
        int_rows_default_shape(D(name), *tag, out);               \
        return 0;                                                 \
    }
// Answers the int itself as the return value, so a result of -1 from entity_first_ref_get is the
// fixed value and not a failure code.
#define SHAPE_first_int(name)                  \
    std::int32_t name(const entity_tag* tag) { \
        return first_int_shape(D(name), *tag); \
    }
#define SHAPE_ints_row(name)                                      \
    std::int32_t name(const entity_tag* tag, std::int32_t* out) { \
        ints_row_shape(D(name), *tag, out);                       \
        return 0;                                                 \
    }
#define SHAPE_int_rows(name)                                      \
    std::int32_t name(const entity_tag* tag, std::int32_t* out) { \
        int_rows_shape(D(name), *tag, out);                       \
        return 0;                                                 \
    }
#define SHAPE_int_words(name)                                                                   \
    std::int32_t name(const entity_tag* tag, std::int32_t* a, std::int32_t* b, std::int32_t* c, \
                      std::int32_t* e) {                                                        \
        int_words_shape(D(name), *tag, a, b, c, e);                                             \
        return 0;                                                                               \
    }
#define SHAPE_int_rows_from(name)                                                                \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, const std::int32_t* count, \
                      std::int32_t* out) {                                                       \
        int_rows_from_shape(D(name), *tag, *row, *count, out);                                   \
        return 0;                                                                                \
    }
#define SHAPE_int_rows_or_block(name)                                                    \
    std::int32_t name(const entity_tag* tag, std::int32_t* out, std::int32_t* present) { \
        int_rows_or_block_shape(D(name), *tag, out, present);                            \
        return 0;                                                                        \
    }
// The row found goes to the output, with 0 for "not in the list"; the return value is 0 in both
// cases and tells nothing.
#define SHAPE_list_find(name)                                                                \
    std::int32_t name(const entity_tag* tag, const std::int32_t* value, std::int32_t* row) { \
        *row = list_find_shape(D(name), *tag, *value);                                       \
        return 0;                                                                            \
    }
// This shape and the others on two attributes are defined further down. That works because a macro
// body is looked up where it is expanded, and the expansion comes after all shapes.
#define SHAPE_row_for_value_get(name)                                                        \
    std::int32_t name(const entity_tag* tag, const std::int32_t* value, std::int32_t* out) { \
        row_for_value_get_shape(D(name), *tag, *value, out);                                 \
        return 0;                                                                            \
    }
#define SHAPE_row_for_value_put(name)                                   \
    std::int32_t name(const entity_tag* tag, const std::int32_t* value, \
                      const std::int32_t* ints) {                       \
        row_for_value_put_shape(D(name), *tag, *value, ints);           \
        return 0;                                                       \
    }
#define SHAPE_reals_row(name)                               \
    std::int32_t name(const entity_tag* tag, double* out) { \
        reals_row_shape(D(name), *tag, out);                \
        return 0;                                           \
    }
#define SHAPE_reals_at(name)                                                         \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, double* out) { \
        reals_at_shape(D(name), *tag, *row, out);                                    \
        return 0;                                                                    \
    }
#define SHAPE_real_rows(name)                               \
    std::int32_t name(const entity_tag* tag, double* out) { \
        real_rows_shape(D(name), *tag, out);                \
        return 0;                                           \
    }
#define SHAPE_real_rows_from(name)                                                   \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, double* out) { \
        real_rows_from_shape(D(name), *tag, *row, out);                              \
        return 0;                                                                    \
    }
#define SHAPE_real_rows_split(name)                                          \
    std::int32_t name(const entity_tag* tag, double* part, double* single) { \
        real_rows_split_shape(D(name), *tag, part, single);                  \
        return 0;                                                            \
    }
#define SHAPE_real_rows_opt(name)                                                  \
    std::int32_t name(const entity_tag* tag, double* out, std::int32_t* present) { \
        real_rows_opt_shape(D(name), *tag, out, present);                          \
        return 0;                                                                  \
    }
#define SHAPE_real_rows_untouched(name)                     \
    std::int32_t name(const entity_tag* tag, double* out) { \
        real_rows_untouched_shape(D(name), *tag, out);      \
        return 0;                                           \
    }
// The same routine as the variant with a flag, with a null pointer for the flag. Callers of this
// form see just the fixed value when the rows are absent.
#define SHAPE_real_rows_opt_zero(name)                      \
    std::int32_t name(const entity_tag* tag, double* out) { \
        real_rows_opt_shape(D(name), *tag, out, nullptr);   \
        return 0;                                           \
    }
#define SHAPE_reals_one_row(name)                           \
    std::int32_t name(const entity_tag* tag, double* out) { \
        reals_one_row_shape(D(name), *tag, out);            \
        return 0;                                           \
    }
#define SHAPE_interval(name)                                \
    std::int32_t name(const entity_tag* tag, double* out) { \
        interval_shape(D(name), *tag, out);                 \
        return 0;                                           \
    }
#define SHAPE_points_all(name)                                                      \
    std::int32_t name(const entity_tag* tag, std::int32_t* count, double* points) { \
        points_all_shape(D(name), *tag, count, points);                             \
        return 0;                                                                   \
    }
#define SHAPE_alt_record(name)                                                                    \
    std::int32_t name(const entity_tag* tag, std::int32_t* kind, counted_string* text, double* a, \
                      double* b) {                                                                \
        alt_record_shape(D(name), *tag, kind, text, a, b);                                        \
        return 0;                                                                                 \
    }
#define SHAPE_reals_pair(name)                                                            \
    std::int32_t name(const entity_tag* tag, double* a, double* b, std::int32_t* count) { \
        reals_pair_shape(D(name), *tag, a, b, count);                                     \
        return 0;                                                                         \
    }
#define SHAPE_last_row(name)                                                             \
    std::int32_t name(const entity_tag* tag, std::int32_t* ints, double* a, double* b) { \
        last_row_shape(D(name), *tag, ints, a, b);                                       \
        return 0;                                                                        \
    }
// Passes the caller's pointer straight on, since accessor_ints_reals_get has the same calling form
// and does the resolving itself.
#define SHAPE_ints_reals(name)                                                      \
    std::int32_t name(const entity_tag* tag, std::int32_t* ints, double* doubles) { \
        return accessor_ints_reals_get(D(name), tag, ints, doubles);                \
    }
#define SHAPE_item_name(name)                                                                \
    std::int32_t name(const entity_tag* tag, const std::int32_t* item, std::int32_t* length, \
                      char* text) {                                                          \
        item_name_shape(D(name), *tag, *item, length, text);                                 \
        return 0;                                                                            \
    }
#define SHAPE_text_ints_reals(name)                                                    \
    std::int32_t name(const entity_tag* tag, counted_string* text, std::int32_t* ints, \
                      double* doubles) {                                               \
        text_ints_reals_shape(D(name), *tag, text, ints, doubles);                     \
        return 0;                                                                      \
    }
#define SHAPE_ints_reals_placed(name)                                               \
    std::int32_t name(const entity_tag* tag, std::int32_t* ints, double* doubles) { \
        ints_reals_placed_shape(D(name), *tag, ints, doubles);                      \
        return 0;                                                                   \
    }
#define SHAPE_values_placed_b(name)                                                  \
    std::int32_t name(const entity_tag* tag, double* doubles, std::int32_t* count) { \
        values_placed_b_shape(D(name), *tag, doubles, count);                        \
        return 0;                                                                    \
    }
#define SHAPE_values_placed_c(name)                         \
    std::int32_t name(const entity_tag* tag, double* out) { \
        values_placed_c_shape(D(name), *tag, out);          \
        return 0;                                           \
    }
#define SHAPE_property(name)                   \
    std::int32_t name(const entity_tag* tag) { \
        return property_shape(D(name), *tag);  \
    }
// Entities of class 70 answer through entity_property2_flag; all other classes take the normal
// property path with the descriptor's code. The class is taken from the caller's handle before any
// resolving.
#define SHAPE_property_d(name)                                                  \
    std::int32_t name(const entity_tag* tag) {                                  \
        if (entity_class_code(tag) != 70) return property_shape(D(name), *tag); \
        std::int32_t flag = 0;                                                  \
        entity_property2_flag(tag, &flag);                                      \
        return flag;                                                            \
    }
// One query supplies all three outputs: first_value, value3 and level. The property record is read
// once and second_value, the usual answer, is not used.
#define SHAPE_property_triplet(name)                                                              \
    std::int32_t name(const entity_tag* tag, std::int32_t* a, std::int32_t* b, std::int32_t* c) { \
        const property_values read = property_read(local_handle(D(name), *tag), D(name).code);    \
        *a = read.first_value;                                                                    \
        *b = read.value3;                                                                         \
        *c = read.level;                                                                          \
        return 0;                                                                                 \
    }
#define SHAPE_reals_put(name)                                        \
    std::int32_t name(const entity_tag* tag, const double* values) { \
        return accessor_reals_put(D(name), tag, values);             \
    }
#define SHAPE_reals_put_at(name)                                                              \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, const double* values) { \
        reals_put_at_shape(D(name), *tag, *row, values);                                      \
        return 0;                                                                             \
    }
#define SHAPE_reals_put_pair(name)                                               \
    std::int32_t name(const entity_tag* tag, const double* a, const double* b) { \
        reals_put_pair_shape(D(name), *tag, a, b);                               \
        return 0;                                                                \
    }
#define SHAPE_ints_put(name)                                               \
    std::int32_t name(const entity_tag* tag, const std::int32_t* values) { \
        ints_put_shape(D(name), *tag, values);                             \
        return 0;                                                          \
    }
#define SHAPE_int_rows_put(name)                                           \
    std::int32_t name(const entity_tag* tag, const std::int32_t* values) { \
        int_rows_put_shape(D(name), *tag, values);                         \
        return 0;                                                          \
    }
#define SHAPE_real_rows_put(name)                                    \
    std::int32_t name(const entity_tag* tag, const double* values) { \
        real_rows_put_shape(D(name), *tag, values);                  \
        return 0;                                                    \
    }
#define SHAPE_ints_append(name)                                            \
    std::int32_t name(const entity_tag* tag, const std::int32_t* values) { \
        ints_append_shape(D(name), *tag, values);                          \
        return 0;                                                          \
    }
#define SHAPE_reals_append(name)                                     \
    std::int32_t name(const entity_tag* tag, const double* values) { \
        reals_append_shape(D(name), *tag, values);                   \
        return 0;                                                    \
    }
#define SHAPE_int_rows_append_n(name)                                      \
    std::int32_t name(const entity_tag* tag, const std::int32_t* record) { \
        int_rows_append_n_shape(D(name), *tag, record);                    \
        return 0;                                                          \
    }
// This macro and the next call the same template; the type of values alone selects the branch for
// ints or doubles.
#define SHAPE_int_rows_set(name)                                           \
    std::int32_t name(const entity_tag* tag, const std::int32_t* values) { \
        rows_set_shape(D(name), *tag, values);                             \
        return 0;                                                          \
    }
#define SHAPE_real_rows_set(name)                                    \
    std::int32_t name(const entity_tag* tag, const double* values) { \
        rows_set_shape(D(name), *tag, values);                       \
        return 0;                                                    \
    }
#define SHAPE_rows_clear(name)                 \
    std::int32_t name(const entity_tag* tag) { \
        rows_clear_shape(D(name), *tag);       \
        return 0;                              \
    }
#define SHAPE_flag_attr_set(name)                                        \
    std::int32_t name(const entity_tag* tag, const std::int32_t* mode) { \
        flag_attr_set_shape(D(name), *tag, *mode);                       \
        return 0;                                                        \
    }
#define SHAPE_ref_clear(name)                  \
    std::int32_t name(const entity_tag* tag) { \
        ref_clear_shape(D(name), *tag);        \
        return 0;                              \
    }
#define SHAPE_ref_row_delete(name)                                      \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row) { \
        ref_row_delete_shape(D(name), *tag, *row);                      \
        return 0;                                                       \
    }
#define SHAPE_ref_put_at(name)                                                                    \
    std::int32_t name(const entity_tag* tag, const std::int32_t* row, const entity_tag* target) { \
        ref_put_at_shape(D(name), *tag, *row, *target);                                           \
        return 0;                                                                                 \
    }
#define SHAPE_row_append(name)                                                          \
    std::int32_t name(const entity_tag* tag, const std::int32_t* ints, const double* a, \
                      const double* b) {                                                \
        row_append_shape(D(name), *tag, ints, a, b);                                    \
        return 0;                                                                       \
    }
#define SHAPE_row_add_reals(name)                                                               \
    std::int32_t name(const entity_tag* tag, const entity_tag* target, const double* doubles) { \
        row_add_reals_shape(D(name), *tag, *target, doubles);                                   \
        return 0;                                                                               \
    }
#define SHAPE_refs_append(name)                                          \
    std::int32_t name(const entity_tag* tag, const entity_tag* target) { \
        refs_append_shape(D(name), *tag, *target);                       \
        return 0;                                                        \
    }
#define SHAPE_ref_row_add(name)                                                                  \
    std::int32_t name(const entity_tag* tag, const entity_tag* target, const std::int32_t* ints, \
                      const double* doubles) {                                                   \
        ref_row_add_shape(D(name), *tag, *target, ints, doubles);                                \
        return 0;                                                                                \
    }
#define SHAPE_list_remove_value(name)                                     \
    std::int32_t name(const entity_tag* tag, const std::int32_t* value) { \
        list_remove_value_shape(D(name), *tag, *value);                   \
        return 0;                                                         \
    }
#define SHAPE_create(name)               \
    std::int32_t name(entity_tag* out) { \
        *out = created(D(name));         \
        return 0;                        \
    }
// The new entity gets its first ROWS row at once, so later writers of row 1 find it there. The row
// number is dropped because a fresh entity has no other rows. The handle is in out before the row
// is appended.
#define SHAPE_create_with_row(name)                         \
    std::int32_t name(entity_tag* out) {                    \
        *out = created(D(name));                            \
        (void)list_row_append(accessor_key(D(name)), *out); \
        return 0;                                           \
    }
// Creates the entity first and then appends its starting data, which needs the finished handle.
#define SHAPE_create_filled(name)        \
    std::int32_t name(entity_tag* out) { \
        *out = created(D(name));         \
        create_filled_shape(*out);       \
        return 0;                        \
    }
// Here the caller supplies the subtype, and tag is the entity whose list is read; the shape checks
// the subtype before it creates anything.
#define SHAPE_create_from_list(name)                                                         \
    std::int32_t name(const entity_tag* tag, const std::int32_t* subtype, entity_tag* out) { \
        *out = create_from_list_shape(D(name), *tag, *subtype);                              \
        return 0;                                                                            \
    }
// The name comes as characters plus a length, so it need not end in a zero. The class to search
// for is the descriptor's code; the container is the caller's choice.
#define SHAPE_find_by_name(name)                                                                 \
    std::int32_t name(const char* text, const std::int32_t* length,                              \
                      const std::uint32_t* container_id, entity_tag* out, std::int32_t* found) { \
        find_by_name_shape(D(name), text, *length, *container_id, out, found);                   \
        return 0;                                                                                \
    }

// ---- Shapes of two attributes: a reference list and the ints parallel to it ---------------------

// The first row (from 1) of the list whose reference equals the value; 0 when none.
static std::int32_t list_find_shape(const accessor_descriptor& d, entity_tag tag,
                                    std::int32_t value) {
    // Searches the rows in order and stops at the first match, so a value listed twice gives the
    // lower row number.
    const attribute_key key = accessor_key(d);
    const entity_tag local = local_handle(d, tag);
    const std::int32_t rows = accessor_rows(key, local);
    // Rows run from 1 to the count inclusive. An absent list has a count of 0, skips the loop and
    // answers 0.
    for (std::int32_t row = 1; row <= rows; ++row) {
        std::int32_t element = 0;
        // This read is bound to ROW_REFS, while the count above follows the descriptor. The shape
        // therefore suits table rows with the key ROW_REFS, as all its present users have. The
        // handle is read into an int of the same width so that it can be compared with the value.
        entity_list_ref_at_get_b(&local, &row, reinterpret_cast<entity_tag*>(&element));
        if (int_equal_ref(&element, &value)) return row;
    }
    return 0;
}
static void row_for_value_get_shape(const accessor_descriptor& d, entity_tag tag,
                                    std::int32_t value, std::int32_t* out) {
    const entity_tag local = local_handle(d, tag);
    // Compares the length of the reference list with that of the parallel ints, both on the local
    // handle. Row r of one belongs to row r of the other.
    const std::int32_t listed = entity_list_count_b(&local);
    const std::int32_t parallel = accessor_rows(d.key2, local);
    // A get that may write: if the parallel list is shorter it is filled up first, so that each
    // listed reference has an int row. With five references and three int rows, two rows are
    // appended.
    if (parallel < listed) {
        const std::int32_t missing = listed - parallel;
        // The append reads just the first int behind the pointer, so the address of missing works
        // as its record. The new rows carry the fixed value of that accessor's descriptor.
        entity_int_rows_append_n(&local, &missing);
    }
    // The search runs after the padding, and its row number is used for the parallel attribute.
    // The handle passed on is already resolved.
    int_rows_read(d.key2, local, list_find_shape(d, local, value), 1, out);
}
static void row_for_value_put_shape(const accessor_descriptor& d, entity_tag tag,
                                    std::int32_t value, const std::int32_t* ints) {
    const entity_tag local = local_handle(d, tag);
    // Finds the row by the reference, then writes the int row with the same number. The parallel
    // list is not filled up here as it is in the get.
    const std::int32_t row = list_find_shape(d, local, value);
    // A value that is not in the list changes nothing and is not reported.
    if (row == 0) return;
    const std::int32_t one = 1;
    attr_put_int_rows(&local, &d.key2, &row, &one, ints);
}
static void ref_row_add_shape(const accessor_descriptor& d, entity_tag tag, entity_tag target,
                              const std::int32_t* ints, const double* doubles) {
    const entity_tag local = local_handle(d, tag);
    // The reference row comes first because its number is needed for the doubles. The
    // same-container check inside runs before anything is added.
    const std::int32_t row = ref_row_append(accessor_key(d), local, target);
    // Fills positions 2-4 of the new row. This accessor is bound to ROW_REFS, so the descriptor's
    // key has to be ROW_REFS as well.
    entity_reals_put_at_b(&local, &row, doubles);
    const std::int32_t one = 1;
    std::int32_t first_row = 0;
    // Appends the matching int row at the end of the parallel list. It has the same number as the
    // reference row just when both lists were equally long before the call.
    attr_append_ints(&local, &d.key2, &one, ints, &first_row);
}
static void list_remove_value_shape(const accessor_descriptor& d, entity_tag tag,
                                    std::int32_t value) {
    const entity_tag local = local_handle(d, tag);
    // The row is looked up once and used for both deletes. A second search after the first delete
    // would no longer find this entry.
    const std::int32_t row = list_find_shape(d, local, value);
    if (row == 0) return;
    const attribute_key key = accessor_key(d);
    const std::int32_t one = 1;
    // Removes the reference row and with it moves the later rows up by one, so the parallel row
    // has to go too or the ints behind it would belong to the wrong references.
    attr_delete_ref_row_guarded(&local, &key, &row);
    // The parallel list can be shorter than the reference list. With two int rows and a match in
    // row 4 there is nothing to delete, and the count test prevents the attempt.
    if (accessor_rows(d.key2, local) >= row) attr_delete_rows(&local, &d.key2, &row, &one);
}

// ---- Shapes of the creators and the lookup ------------------------------------------------------

// The data an entity of entity_create_fixed_b starts with.
static constexpr double FILLED_REALS[1] = {0.0};
static constexpr std::int32_t FILLED_INTS[1] = {0};
// One row of INT_PAIRS holds two ints, so this array has two elements for a single row, while the
// two arrays above have one each.
static constexpr std::int32_t FILLED_INT_PAIR[2] = {0, 0};
// Gives a new entity one zero row in REALS, INTS and INT_PAIRS. Readers with a default now find
// stored values: entity_int_attr_get_default1 answers 0 for such an entity, not its default of 1.
static void create_filled_shape(entity_tag made) {
    entity_reals_append_b(&made, FILLED_REALS);
    entity_ints_append_a(&made, FILLED_INTS);
    entity_ints_append_b(&made, FILLED_INT_PAIR);
}

static entity_tag create_from_list_shape(const accessor_descriptor& d, entity_tag tag,
                                         std::int32_t subtype) {
    // Subtypes 1, 2 and 3 are accepted. The test stands before the creation, so a wrong subtype is
    // reported before an entity is made.
    if (subtype < 1 || subtype > 3)
        report_error(__FILE__, __LINE__, "entity %u: no entity of class %d with subtype %d", tag,
                     d.code, subtype);
    // The entity tag is passed to name the place of creation, so the new entity is made in
    // relation to the source entity and not to the current context as in created().
    const entity_tag made = entity_create_in_container(tag, d.code, subtype, 0);
    entity_tag members[ACCESSOR_LIST_ROWS];
    // The list is read from the caller's handle as given; this shape does not use the descriptor's
    // mode. The members are copied to the local array before any of them is inserted.
    const std::int32_t count = all_refs_read(accessor_key(d), tag, members);
    // Null references in the list are skipped, so the new entity can end up with fewer members
    // than the list has rows. The order of the list is kept.
    for (std::int32_t k = 0; k < count; ++k)
        if (members[k] != 0) insert_with_recovery(members[k], made, 0);
    return made;
}

static void find_by_name_shape(const accessor_descriptor& d, const char* text, std::int32_t length,
                               std::uint32_t container_id, entity_tag* out, std::int32_t* found) {
    // found tells whether out holds an entity; callers have to look at it, as the accessor itself
    // returns 0 either way.
    entity_named_find(container_id, text, length, d.code, out, 0, found);
}

// Joins SHAPE_ with the shape column of a row and so picks the macro that writes the function. A
// table row with an unknown shape fails to compile here.
#define SHAPE_DEFINE(name, shape, ...) SHAPE_##shape(name)
// Generates all accessors in one go. It must come after every shape routine and macro and before D
// is undefined, since the macro bodies use both.
ACCESSOR_TABLE(SHAPE_DEFINE)
#undef SHAPE_DEFINE
#undef D

// ---- Accessors that combine others -------------------------------------------------------------

std::int32_t entity_list_ref_reals_get(const entity_tag* tag, const std::int32_t* row,
                                       entity_tag* ref_out, double* doubles_out) {
    // Reads both parts of one ROW_REFS row: the reference at position 1, then the three doubles at
    // positions 2-4. The status of the first call can be dropped because the generated accessor
    // returns 0 in any case.
    entity_list_ref_at_get_b(tag, row, ref_out);
    return entity_reals_get_at(tag, row, doubles_out);
}

// Looks the name up in the current container. The id goes into a local variable because the
// accessor wants its address.
std::int32_t entity_find_by_name_current(const char* text, const std::int32_t* length,
                                         entity_tag* out, std::int32_t* found_out) {
    const std::uint32_t container_id = current_container();
    return entity_find_by_name(text, length, &container_id, out, found_out);
}
// The same lookup in the container that current_second answers. class53_default_set_create uses
// this form to find an entity by name where it works.
std::int32_t entity_find_by_name_current_b(const char* text, const std::int32_t* length,
                                           entity_tag* out, std::int32_t* found_out) {
    const std::uint32_t container_id = current_second();
    return entity_find_by_name(text, length, &container_id, out, found_out);
}

// ---- References picked by a code ----------------------------------------------------------------

static std::int32_t refs_of_key(entity_tag tag, attribute_key key, std::int32_t* count_out,
                                entity_tag* list_out) {
    *count_out = all_refs_read(key, tag, list_out);
    return 0;
}
// Maps a code to a fixed attribute key and hands back the whole list. Just the first int of the
// code record is used. The list array needs room for ACCESSOR_LIST_ROWS handles, as for every
// caller of all_refs_read.
std::int32_t entity_refs_by_code_get_a(const entity_tag* tag, const std::int32_t* code_record,
                                       std::int32_t* count_out, entity_tag* list_out) {
    // Starts with the key for code 1, which also serves every code outside 2 to 6: an unknown code
    // gives this list and no error.
    attribute_key key = 0x040113C1u;
    switch (code_record[0]) {
        case 2:
            key = 0x24011301u;
            break;
        case 3:
            key = 0x24011141u;
            break;
        case 4:
            key = 0x24011581u;
            break;
        case 5:
            key = 0x240111A1u;
            break;
        case 6:
            key = 0x24011281u;
            break;
        default:
            break;
    }
    return refs_of_key(*tag, key, count_out, list_out);
}
// The codes here are not those of the function above, so they cannot be exchanged. Codes 3, 4 and
// 5 select the keys that 4, 5 and 6 select there, and 8 selects the key of code 2 there.
std::int32_t entity_refs_by_code_get_b(const entity_tag* tag, const std::int32_t* code,
                                       std::int32_t* count_out, entity_tag* list_out) {
    // The starting key serves code 1 and all codes outside 2 to 8, just as in the function above
    // but with another key.
    attribute_key key = 0x04011321u;
    switch (*code) {
        case 2:
            key = 0x04021303u;
            break;
        case 3:
            key = 0x24011581u;
            break;
        case 4:
            key = 0x240111A1u;
            break;
        case 5:
            key = 0x24011281u;
            break;
        case 6:
            key = 0x400E1363u;
            break;
        case 7:
            key = 0x240115C1u;
            break;
        case 8:
            key = 0x24011301u;
            break;
        default:
            break;
    }
    return refs_of_key(*tag, key, count_out, list_out);
}

// ---- Properties of the whole record -----------------------------------------------------------

// Property 7, the container-held flag, answered only for the classes with type flag 2.
std::int32_t entity_property7_get(const entity_tag* record) {
    const entity_tag tag = record[0];
    // Classes with a type flag of 0 answer 0 without a query for the property, so a 0 can mean
    // either "not held" or "does not apply".
    if (entity_type_flag(tag) == 0) return 0;
    return property_read(tag, 7).second_value;
}
std::int32_t entity_visible_test(const entity_tag* tag) {
    // Uses the same class test and the same property, but answers 1 just for a stored value of
    // exactly 1. The type flag is tested first, so the property is not read for other classes.
    return entity_type_flag(*tag) != 0 && property_read(*tag, 7).second_value == 1 ? 1 : 0;
}
std::int32_t entity_property_word6_get(const entity_tag* tag) {
    // Reads the complete property record to answer one field. Callers that need several fields do
    // better with entity_properties_summary_get, which reads once.
    return properties_read(*tag).first_value;
}
// Copies five fields of the property record into the summary. The member names of the two records
// do not match up, so each assignment has to be read for its source.
std::int32_t entity_properties_summary_get(const entity_tag* tag, entity_property_summary* out) {
    const entity_properties read = properties_read(*tag);
    // The level of the summary comes from second_value; the field called level in the record goes
    // to weight further down.
    out->level = read.second_value;
    // The bit is brought to exactly 1 or 0, so callers may compare the flag with 1.
    // entity_range_flag_get hands on its bit field as it is read.
    out->flag = read.bit2 != 0 ? 1 : 0;
    out->colour = read.shown_first_value;
    out->style = read.value3;
    out->weight = read.level;
    return 0;
}
std::int32_t entity_range_flag_get(const entity_tag* tag) {
    return properties_read(*tag).bit4;
}

// ---- Class, state and small queries -------------------------------------------------------------

std::int32_t entity_class_code(const entity_tag* tag) {
    // One query answers class and subtype together, so the unused one still needs a variable. Both
    // start at 0, which is the answer if the query writes nothing.
    std::int32_t class_code = 0, subtype = 0;
    entity_type_subtype(tag, &class_code, &subtype);
    return class_code;
}
std::int32_t entity_subtype_code(const entity_tag* tag) {
    std::int32_t class_code = 0, subtype = 0;
    entity_type_subtype(tag, &class_code, &subtype);
    return subtype;
}
// Answers both codes with one query; take it in place of the two functions above when both are
// needed. The outputs are left to the query, without a value set beforehand.
std::int32_t entity_class_subtype_get(const entity_tag* tag, std::int32_t* class_out,
                                      std::int32_t* subtype_out) {
    entity_type_subtype(tag, class_out, subtype_out);
    return 0;
}
std::int32_t entity_state_if_valid(const entity_tag* tag) {
    // The handle is tested first, so the state is asked just of a valid one. An invalid handle
    // answers 0, which a caller cannot tell from a state of 0.
    return handle_valid(*tag) ? entity_state(tag) : 0;
}
std::int32_t entity_exists(const entity_tag* tag) {
    // An entity exists when its handle leads to an object; the pointer itself is not used.
    return handle_to_object(*tag) != nullptr ? 1 : 0;
}
// Gives the same answer as entity_exists; no content is looked at beyond that.
std::int32_t entity_content_test(const entity_tag* entity) {
    return entity_exists(entity);
}
std::int32_t entity_in_second_container(entity_tag tag) {
    // Compares the container of the entity with the one current_second answers at the time of the
    // call, so the result for the same entity can change when that setting does.
    return entity_container_id(tag) == current_second() ? 1 : 0;
}
std::int32_t entity_in_second_container_ref(const entity_tag* tag) {
    return entity_in_second_container(*tag);
}
std::int32_t entity_ref_counts_flags(const entity_tag* tag, std::int32_t* a_out,
                                     std::int32_t* b_out, std::int32_t* c_out) {
    // All four counts are fetched in one call and start at 0. Together they decide the second and
    // third output: b needs an inverse and a marked reference, c a forward reference and a text.
    // The first output is -1 whatever the counts are. -1 stands for true and 0 for false.
    std::int32_t forward = 0, inverse = 0, marked = 0, texts = 0;
    entity_ref_counts(tag, &forward, &inverse, &marked, &texts);
    *a_out = -1;
    *b_out = inverse > 0 && marked > 0 ? -1 : 0;
    *c_out = forward != 0 && texts != 0 ? -1 : 0;
    return 0;
}
std::int32_t int_equal_ref(const std::int32_t* a, const std::int32_t* b) {
    // The list search uses this to compare a stored reference with the wanted value. The
    // comparison is by plain value, with no resolving of occurrences.
    return *a == *b ? 1 : 0;
}

double tolerance_base_get() {
    // The three readers take the first three entries of one table, read anew on each call. These
    // are the entries that tolerance_equal selects with the kinds 0, 1 and 2.
    return tolerance_table_entries()[0];
}
double tolerance_length_get() {
    return tolerance_table_entries()[1];
}
double tolerance_entry2_get() {
    return tolerance_table_entries()[2];
}
std::int32_t tolerance_equal(const double* a, const double* b, const std::int32_t* kind) {
    const double* entries = tolerance_table_entries();
    // The absolute difference makes the order of a and b unimportant. If either is not a number,
    // the comparisons below are false and the answer is 0.
    const double difference = std::fabs(*a - *b);
    // Kinds 0 to 2 choose the table entry of that index. The absolute value of the entry is used,
    // so its sign does not matter, and a difference equal to the tolerance still counts as equal.
    if (*kind >= 0 && *kind <= 2) return difference <= std::fabs(entries[*kind]) ? 1 : 0;
    // Any other kind, negative ones included, compares with the square of entry 0. For an entry of
    // 0.01 that is 0.0001, a much tighter test, which fits values that are themselves squares of
    // lengths.
    return difference <= entries[0] * entries[0] ? 1 : 0;
}

// The one fixed double that both readers answer: the 2.54 centimetres of an inch.
static constexpr double CONSTANT_REAL = 2.54;
double constant_real_get_a() {
    return CONSTANT_REAL;
}
double constant_real_get_b() {
    return CONSTANT_REAL;
}

// ---- Creators of class 53 ---------------------------------------------------------------------

std::int32_t class53_create(const std::uint32_t* container_id, const std::int32_t* subtype,
                            entity_tag* out) {
    // The creator wants the tag of the container's record and not its id, so the container object
    // is looked up first. The const_cast below is there because container_record_tag takes a
    // pointer to a non-const object.
    const persistent_object* container = container_object_of_id(*container_id);
    if (container == nullptr)
        report_error(__FILE__, __LINE__, "no container %u for a class-53 entity", *container_id);
    *out = entity_create_in_container(
        container_record_tag(const_cast<persistent_object*>(container)), 53, *subtype, 0);
    return 0;
}

// The parts of the default set: its subtype, its four ints, the names of the two entities made
// with it, the three-character name of the entity the second refers to and the doubles of that
// reference (the default offsets of a layout: none).
constexpr std::int32_t DEFAULT_SET_INTS[4] = {1, 0, 0, 0};
// The creator measures the two entity names with strlen, so they may change freely; the length of
// the target name further down is written out as 3 and would have to change with it.
constexpr char DEFAULT_SET_FIRST_NAME[] = "DEFAULTS";  // 8 characters
constexpr char DEFAULT_SET_SECOND_NAME[] = "LAYOUT";   // 6 characters
constexpr char DEFAULT_SET_TARGET_NAME[] = "STD";      // 3 characters
// Three doubles, the number that entity_row_add_reals writes to positions 2-4 of a ROW_REFS row.
constexpr double DEFAULT_SET_REALS[3] = {0.0, 0.0, 0.0};
constexpr attribute_key DEFAULT_SET_REFS = access_keys::SETTINGS_REFS;

// Builds a class-53 entity with its default references and ints, makes two named entities of class
// fixed text, links the second to an entity found by name, stores the frame of the current
// coordinate system and sets up the display of all three. The order matters: each step uses
// handles made before it.
std::int32_t class53_default_set_create(entity_tag* out) {
    const std::uint32_t second = current_second();
    // Remembers whether this call got the container, which is so when container_acquire answers 0.
    // The release at the end depends on it, so a hold that belongs to somebody else is not given
    // up here.
    const bool acquired = container_acquire(second) == 0;
    const std::uint32_t container_id = second;
    const std::int32_t subtype = SETTINGS_DEFAULT_SET;
    // The new entity goes straight into out, and the following steps read its handle from there;
    // out has to be a valid pointer.
    class53_create(&container_id, &subtype, out);
    const entity_tag none[2] = {0, 0};
    const std::int32_t two = 2, four = 4, one = 1;
    const attribute_key inverse = attribute_key_inverse(DEFAULT_SET_REFS);
    std::int32_t first_row = 0;
    // Two null references reserve rows 1 and 2 of the reference list, so that they can be set
    // later by row number. The inverse key is passed even though there is nothing to link yet.
    attr_append_refs(out, &DEFAULT_SET_REFS, &inverse, &two, none, &first_row);
    // INTS holds one int a row, so the four values become four rows: 1, 0, 0, 0.
    attr_append_ints(out, &access_keys::INTS, &four, DEFAULT_SET_INTS, &first_row);
    // Index 0 takes the entity with the first name and index 1 the one with the second; the link
    // to the target below relies on that order.
    entity_tag named[2] = {};
    const char* names[2] = {DEFAULT_SET_FIRST_NAME, DEFAULT_SET_SECOND_NAME};
    for (std::int32_t k = 0; k < 2; ++k) {
        // Each entity is created, then gets subtype 1, then its name. The creator takes its
        // subtype from the descriptor, hence the separate step.
        entity_create_fixed_a(&named[k]);
        entity_set_subtype(&named[k], &one);
        // The length excludes the closing zero: 8 for the first name and 6 for the second.
        const std::int32_t length = static_cast<std::int32_t>(std::strlen(names[k]));
        entity_name_set_ref(&named[k], names[k], &length);
    }
    entity_tag target = 0;
    // Starts at 0, so a lookup that writes nothing is taken as "not found" and the link below is
    // left out.
    std::int32_t found = 0;
    const std::int32_t target_length = 3;
    entity_find_by_name_current_b(DEFAULT_SET_TARGET_NAME, &target_length, &target, &found);
    // If the target does not exist, the second entity simply stays without a reference and the set
    // is still completed. The append checks that the entity and its target are in the same
    // container.
    if (found) entity_row_add_reals(&named[1], &target, DEFAULT_SET_REALS);
    // The first two axes of the current coordinate system, then its position.
    const entity_tag system = class45_current_entity();
    double axes[ACCESSOR_FRAME_DOUBLES] = {};
    double frame[ACCESSOR_FRAME_DOUBLES] = {};
    // The orientation is read into an array of its own, since more of it is filled than the stored
    // frame keeps.
    entity_frame_orientation_get(&system, axes);
    // Elements 0-2 and 3-5 take the first two axes; the third is left out because its place,
    // elements 6-8, is needed for the position.
    std::copy(axes, axes + 6, frame);
    entity_position_get(&system, frame + 6);
    // The count of one means one row: all nine doubles of the frame make a single FRAME row, the
    // form entity_frame_reals_get reads back.
    attr_append_doubles(out, &access_keys::FRAME, &one, frame, &first_row);
    // Collects the set entity and the two named ones, in this order, for the display step. It is
    // filled here at the end, when all three handles are known.
    const entity_tag set[3] = {*out, named[0], named[1]};
    const std::int32_t flags = 0;
    class53_display_setup(set, frame, &flags);
    // The release comes last, after the display setup, so the container is held for as long as its
    // entities are being changed.
    if (acquired) container_release(second);
    return 0;
}
