// Annotation blocks as the curve routines, display, picking and the converters read them: the
// item records and the attributes kept beside them, the lists an item refers to (symbol rows and
// leader rows), attachment records, the anchor points that serve as a block's end points, and
// the record form of the blocks that display walks like curves.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "occurrence/occurrence.h"
#include "runtime/helpers.h"
#include "services/objstore/objstore_class.h"

namespace {
// The item records: a list of 27 positions whose row record holds the kind, the second byte and
// the two words as ints at positions 1-4 (bytes 0-15), then the two points and the two lengths
// as doubles at positions 5-12 (bytes 16-79).
constexpr attribute_key ITEM_RECORDS = 1787330;
// Four ints of 4 bytes and eight doubles of 8 bytes make 16 + 64 = 80 bytes, which is 20 words of
// 4 bytes. A change to the row's layout has to change this number, the field descriptors and
// packed_item_record together.
constexpr std::int32_t ITEM_RECORD_WORDS = 20;
// The first descriptor maps four ints from position 1 to byte 0, the second eight doubles from
// position 5 to byte 16. These offsets must agree with the members of packed_item_record, because
// rows are copied into that struct as raw bytes.
constexpr field_descriptor item_record_fields[] = {{0, 1, 0, 4, 0, FIELD_INT32},
                                                   {0, 5, 16, 8, 0, FIELD_FLOAT64}};
// One item record row as the packed buffer holds it.
struct packed_item_record {
    // Kind, style and the two words, in that order. They fill bytes 0 to 15, so the doubles start
    // at an 8-byte boundary without padding.
    std::int32_t ints[4];
    // Indices 0 to 5 are the two points (x, y, z each), indices 6 and 7 the two lengths.
    double doubles[8];
};

// The value an item record carries in its kind position. The range geometry takes in items of this
// kind and skips the others.
constexpr std::int32_t ARC_LEADER = 2;
constexpr std::int32_t STRAIGHT_LEADER = 1;

// CLASS_NONE doubles as the mark that the definitions have not been made yet;
// annotation_attributes_define tests it to run its body once.
struct AnnotationState {
    class_id item_record_class = CLASS_NONE;  // row records of ITEM_RECORDS
};

}  // namespace
// constinit makes the initial value part of the program image, so code that runs during static
// initialisation already finds CLASS_NONE here.
static constinit AnnotationState annotation_state;

namespace annotation_keys {
std::uint32_t item_records() {
    return ITEM_RECORDS;
}
std::uint32_t item_list_a() {
    return curve_key_refs(882);
}
std::uint32_t item_list_b() {
    return curve_key_refs(883);
}
// Four ints a row, one row per symbol. The symbol and scale attributes below are parallel to it:
// the same row number in each belongs to the same symbol.
std::uint32_t symbol_rows() {
    return curve_key_ints(884, 4);
}
std::uint32_t symbol_refs() {
    return curve_key_refs(885);
}
std::uint32_t symbol_scales() {
    return curve_key_reals(886, 2);
}
// Four reals a row: two points of the block's plane as x, y, x, y.
std::uint32_t leader_rows() {
    return curve_key_reals(887, 4);
}
// which runs from 'a' to 'e' and gives the numbers 888 to 892, so 'c' is 890. A sixth letter would
// land on 893, the number item_length uses.
std::uint32_t item_ints(char which) {
    return curve_key_ints(888 + (which - 'a'), 4);
}
std::uint32_t item_length() {
    return curve_key_reals(893, 1);
}
// Three reals a row, which the placed reader treats as one point.
std::uint32_t item_frame() {
    return curve_key_reals(894, 3);
}
std::uint32_t attachment_targets() {
    return curve_key_refs(895);
}
// One row of ATTACHMENT_DOUBLES reals: the base point at indices 0 to 2 and the offset from it at
// 3 to 5, as the end point routine adds them.
std::uint32_t attachment_record() {
    return curve_key_reals(896, ATTACHMENT_DOUBLES);
}
std::uint32_t attachment_links() {
    return curve_key_refs(897);
}
std::uint32_t symbol_words() {
    return curve_key_ints(898, 2);
}
}  // namespace annotation_keys

// Safe to call repeatedly: after the first call the class is set and it returns at once. The
// routines here that read item records call it themselves, so their callers need no set-up step.
void annotation_attributes_define() {
    if (annotation_state.item_record_class != CLASS_NONE) return;
    // The class comes before the attribute, whose definition below points at this variable for the
    // class of its rows.
    annotation_state.item_record_class =
        class_define("annotation item record", CLASS_NONE, ITEM_RECORD_WORDS);
    attribute_name_define(
        attribute_key_number(ITEM_RECORDS),
        {"annotation items", &annotation_state.item_record_class, item_record_fields, {}, 2});
}

// ---- Reading an item ----------------------------------------------------------------------------

// The block whose rows are read: an occurrence's target.
static entity_tag block_of(const entity_tag* tag) {
    // A tag that is no proxy comes back unchanged. The readers below rely on this: block == *tag
    // means that no placement has to be applied.
    return is_proxy_handle_ref(tag) != 0 ? proxy_target_ref(tag) : *tag;
}
// Rows count from 1, so 0 and negative numbers are refused as well as numbers past the last row.
// With three rows stored, 1 to 3 pass and 4 does not.
static bool has_row(entity_tag tag, attribute_key key, std::int32_t row) {
    return row >= 1 && row <= attr_value_count(&tag, &key);
}

// Both points of a flat array of count points through the occurrence's placement.
static void points_placed(const entity_tag* occurrence, std::int32_t count, double* points) {
    // Point k starts at double 3 * k, and it is transformed in place: source and destination are
    // the same three doubles.
    for (std::int32_t k = 0; k < count; ++k)
        transform_point_by_placement_ref(points + 3 * k, occurrence, points + 3 * k);
}

// Fetches the row in one packed read and splits it into the record and the lengths. Through an
// occurrence the points are transformed and the lengths scaled; kind, style and words stay as
// stored. With a placement that divides by 2, stored lengths 2 and 8 come out as 1 and 4.
// lengths_out needs room for two doubles.
std::int32_t annotation_item_record_get(const entity_tag* tag, const std::int32_t* item,
                                        annotation_item_record* record_out, double* lengths_out) {
    annotation_attributes_define();
    const entity_tag block = block_of(tag);
    // Zeroed first, so whatever the read does not fill reaches the caller as zeros and not as
    // stack contents.
    packed_item_record packed{};
    const std::int32_t one = 1;
    attr_get_packed_rows(&block, &ITEM_RECORDS, item, &one, &packed);
    // The stored int is cut to its low byte: a stored 258 would read as kind 2.
    // symbol_list_of_kind compares the full int instead.
    record_out->kind = static_cast<std::uint8_t>(packed.ints[0]);
    record_out->style = static_cast<std::uint8_t>(packed.ints[1]);
    record_out->words[0] = packed.ints[2];
    record_out->words[1] = packed.ints[3];
    std::copy(packed.doubles, packed.doubles + 6, record_out->points);
    std::copy(packed.doubles + 6, packed.doubles + 8, lengths_out);
    // Read from the block itself, the stored values are already the answer.
    if (block == *tag) return 0;
    // The placement comes from tag, the occurrence, while the rows came from its block.
    points_placed(tag, 2, record_out->points);
    for (int k = 0; k < 2; ++k)
        scale_length_by_placement_ref(&lengths_out[k], tag, &lengths_out[k]);
    return 0;
}

// The entity that row item of the list refers to, 0 without one.
static entity_tag item_reference(entity_tag block, attribute_key list, std::int32_t item) {
    // Lists may be shorter than the item table, so a missing row means no reference. A row that
    // exists may hold 0 as well; callers see the same 0 for both.
    if (!has_row(block, list, item)) return 0;
    entity_tag target = 0;
    const std::int32_t one = 1;
    attr_get_ref_rows(&block, &list, &item, &one, &target);
    return target;
}
// Takes 0 as "no entity" and answers 0 rows without asking the database, so the result of
// item_reference can be passed in unchecked.
static std::int32_t rows_of(entity_tag tag, attribute_key key) {
    return tag == 0 ? 0 : attr_value_count(&tag, &key);
}

// Goes from the item to the entity its row of list A names and counts that entity's symbol rows.
// An item without a row, or whose row names nothing, gives 0.
std::int32_t annotation_ref_count_a(const entity_tag* tag, const std::int32_t* item,
                                    std::int32_t* count_out) {
    const entity_tag list = item_reference(block_of(tag), annotation_keys::item_list_a(), *item);
    *count_out = rows_of(list, annotation_keys::symbol_rows());
    return 0;
}

// The same walk through list B, counting leader rows.
std::int32_t annotation_ref_count_b(const entity_tag* tag, const std::int32_t* item,
                                    std::int32_t* count_out) {
    const entity_tag list = item_reference(block_of(tag), annotation_keys::item_list_b(), *item);
    *count_out = rows_of(list, annotation_keys::leader_rows());
    return 0;
}

// Shared body of the five readers below. The row number is handed on without a has_row test, and
// out must have room for four ints. Ints are not geometry, so an occurrence's placement plays no
// part.
static std::int32_t item_ints_get(char which, const entity_tag* tag, const std::int32_t* row,
                                  std::int32_t* out) {
    const entity_tag block = block_of(tag);
    const attribute_key key = annotation_keys::item_ints(which);
    const std::int32_t one = 1;
    attr_get_int_rows(&block, &key, row, &one, out);
    return 0;
}
// This reader and the four after it differ in the letter alone, which selects the attribute.
std::int32_t annotation_ints_get_a(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out) {
    return item_ints_get('a', tag, row, out);
}
std::int32_t annotation_ints_get_b(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out) {
    return item_ints_get('b', tag, row, out);
}
std::int32_t annotation_ints_get_c(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out) {
    return item_ints_get('c', tag, row, out);
}
std::int32_t annotation_ints_get_d(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out) {
    return item_ints_get('d', tag, row, out);
}
std::int32_t annotation_ints_get_e(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out) {
    return item_ints_get('e', tag, row, out);
}

// The item's list A and its rows when the item is of the kind asked.
static void symbol_list_of_kind(const entity_tag* tag, std::int32_t item, std::int32_t kind,
                                entity_tag* list_out, std::int32_t* count_out) {
    *list_out = 0;
    *count_out = 0;
    // The definitions must exist before ITEM_RECORDS is queried just below.
    annotation_attributes_define();
    const entity_tag block = block_of(tag);
    // An item number outside the table leaves both outputs at the 0 set above.
    if (!has_row(block, ITEM_RECORDS, item)) return;
    std::int32_t item_kind = 0;
    // Position 1 of the row is the kind, so one int is read instead of the whole packed record.
    const std::int32_t position = 1, one = 1;
    attr_get_ints(&block, &ITEM_RECORDS, &item, &position, &one, &item_kind);
    // A different kind is no error; the outputs stay 0 and the caller sees an item without such a
    // list.
    if (item_kind != kind) return;
    *list_out = item_reference(block, annotation_keys::item_list_a(), item);
    *count_out = rows_of(*list_out, annotation_keys::symbol_rows());
}

// Asked for an item of kind 2, this gives list 0 and count 0 even if that item has a list A;
// annotation_kind2_ref_get is the one that returns it.
std::int32_t annotation_kind1_ref_get(const entity_tag* tag, const std::int32_t* item,
                                      entity_tag* list_out, std::int32_t* count_out) {
    symbol_list_of_kind(tag, *item, STRAIGHT_LEADER, list_out, count_out);
    return 0;
}
std::int32_t annotation_kind2_ref_get(const entity_tag* tag, const std::int32_t* item,
                                      entity_tag* list_out, std::int32_t* count_out) {
    symbol_list_of_kind(tag, *item, ARC_LEADER, list_out, count_out);
    return 0;
}

// Joins row number *row of three parallel attributes into one symbol row. The int row is read
// without a check, whereas the symbol and the scales may be missing for later rows and then take
// defaults.
std::int32_t annotation_item_get(const entity_tag* list, const std::int32_t* row,
                                 annotation_symbol_row* out) {
    const entity_tag from = block_of(list);
    const attribute_key words = annotation_keys::symbol_rows(),
                        symbols = annotation_keys::symbol_refs(),
                        scales = annotation_keys::symbol_scales();
    const std::int32_t one = 1;
    std::int32_t values[4] = {};
    attr_get_int_rows(&from, &words, row, &one, values);
    // Three of the four ints are handed out; the fourth is read and dropped.
    out->kind = values[0];
    out->position = values[1];
    out->flags = values[2];
    out->symbol = 0;
    if (has_row(from, symbols, *row)) attr_get_ref_rows(&from, &symbols, row, &one, &out->symbol);
    // The neutral scale is set first and overwritten only if the row exists, so a symbol without
    // stored scales keeps its size.
    out->scales[0] = out->scales[1] = 1.0;
    if (has_row(from, scales, *row)) attr_get_double_rows(&from, &scales, row, &one, out->scales);
    return 0;
}

// Copies count leader rows, starting at row first of the list that the item names, as stored and
// without placement. out needs 4 * count doubles; first counts rows of that list from 1, not
// items.
std::int32_t annotation_item_ref_rows_get(const entity_tag* tag, const std::int32_t* item,
                                          const std::int32_t* first, const std::int32_t* count,
                                          double* out) {
    // Also keeps the fill below from getting an end before its start when count is negative.
    if (*count <= 0) return 0;
    const entity_tag list = item_reference(block_of(tag), annotation_keys::item_list_b(), *item);
    if (list == 0) {
        // An item without leader rows: its rows read as zeros.
        std::fill(out, out + 4 * *count, 0.0);
        return 0;
    }
    const attribute_key key = annotation_keys::leader_rows();
    attr_get_double_rows(&list, &key, first, count, out);
    return 0;
}

// Reads the rows as above, then moves both points of each row through the occurrence. The zeros of
// an item without leader rows are moved too, so through an occurrence they become the x and y of
// the placed origin.
std::int32_t annotation_item_ref_rows_get_placed(const entity_tag* tag, const std::int32_t* item,
                                                 const std::int32_t* first,
                                                 const std::int32_t* count, double* out) {
    annotation_item_ref_rows_get(tag, item, first, count, out);
    if (block_of(tag) == *tag) return 0;
    // Each row holds two points of the block's plane (z = 0).
    for (std::int32_t k = 0; k < 2 * *count; ++k) {
        // The transform works on three doubles while a point has two here, so it runs in local
        // arrays; written straight to out, z would overwrite the x of the next point. For one row,
        // k = 0 covers out[0] and out[1], k = 1 covers out[2] and out[3].
        const double point[3] = {out[2 * k], out[2 * k + 1], 0.0};
        double placed[3];
        transform_point_by_placement_ref(point, tag, placed);
        // The placed z is dropped, since a row has no place for it.
        out[2 * k] = placed[0];
        out[2 * k + 1] = placed[1];
    }
    return 0;
}

// A length is scaled but neither turned nor shifted: 5.0 under a placement that divides by 2
// becomes 2.5.
std::int32_t annotation_item_reals_get_placed(const entity_tag* tag, const std::int32_t* item,
                                              double* out) {
    const entity_tag block = block_of(tag);
    const attribute_key key = annotation_keys::item_length();
    const std::int32_t one = 1;
    attr_get_double_rows(&block, &key, item, &one, out);
    if (block != *tag) scale_length_by_placement_ref(out, tag, out);
    return 0;
}

// Reads the item's three reals and, through an occurrence, places them as a point, with turn and
// shift as well as scale.
std::int32_t annotation_item_frame_reals_get_placed(const entity_tag* tag, const std::int32_t* item,
                                                    double* out) {
    const entity_tag block = block_of(tag);
    const attribute_key key = annotation_keys::item_frame();
    const std::int32_t one = 1;
    attr_get_double_rows(&block, &key, item, &one, out);
    if (block != *tag) points_placed(tag, 1, out);
    return 0;
}

// All references of a list, at most `room` of them; their count.
static std::int32_t references_get(entity_tag tag, attribute_key key, std::int32_t room,
                                   entity_tag* out) {
    // Rows past room are dropped: three stored references with room for two give the first two and
    // a count of 2. Entries of out beyond the count are not written.
    const std::int32_t count = std::min(rows_of(tag, key), room), first = 1;
    if (count > 0) attr_get_ref_rows(&tag, &key, &first, &count, out);
    return count;
}

// Collects an attachment's targets, links and record. targets_out needs ATTACHMENT_TARGETS
// entries, links_out two and record_out ATTACHMENT_DOUBLES. The record comes back as the block
// stores it, without placement, even when tag is an occurrence.
std::int32_t class25_sub37_record_get(const entity_tag* tag, entity_tag* targets_out,
                                      std::int32_t* count_out, double* record_out,
                                      std::int32_t* links_out_count, entity_tag* links_out) {
    const entity_tag block = block_of(tag);
    *count_out = references_get(block, annotation_keys::attachment_targets(), ATTACHMENT_TARGETS,
                                targets_out);
    *links_out_count = references_get(block, annotation_keys::attachment_links(), 2, links_out);
    // Cleared before the read, so a block without a record gives zeros.
    std::fill(record_out, record_out + ATTACHMENT_DOUBLES, 0.0);
    const attribute_key key = annotation_keys::attachment_record();
    const std::int32_t one = 1;
    if (rows_of(block, key) > 0) attr_get_double_rows(&block, &key, &one, &one, record_out);
    return 0;
}

// An entity without a stored pair gives 0, 0; with several rows the first one counts.
std::int32_t entity_word_pair_get(const entity_tag* tag, std::int32_t* out) {
    const entity_tag from = block_of(tag);
    const attribute_key key = annotation_keys::symbol_words();
    out[0] = out[1] = 0;
    const std::int32_t one = 1;
    if (rows_of(from, key) > 0) attr_get_int_rows(&from, &key, &one, &one, out);
    return 0;
}

// Passes the value in second_value under property code 1, with the other members zero. tag goes on
// as given, without the step to the block that the readers above make.
std::int32_t entity_property_set_a(const entity_tag* tag, const std::int32_t* value) {
    const std::int32_t code = 1;
    property_values values{};
    values.second_value = *value;
    entity_set_property(tag, &code, &values);
    return 0;
}

// ---- Anchor points ------------------------------------------------------------------------------

// A model point in the block's frame: its components along the axes (the orientation matrix
// applied).
static void model_to_frame(const double* axes, const double* point, double* out) {
    (void)mat3_mul_vec(point, axes, out);
}
// The point given in the block's frame, in model coordinates: the axes weighted by its
// coordinates (the transposed orientation matrix applied).
static void frame_to_model(const double* axes, const double* local, double* out) {
    // For perpendicular unit axes the transposed matrix is the inverse, so this undoes
    // model_to_frame.
    double transposed[9];
    (void)mat3_transpose(axes, transposed);
    (void)mat3_mul_vec(local, transposed, out);
}

// Two steps: the entity's context words are fetched first, then the placed values are looked up
// with them.
static void context_point_get(const entity_tag* tag, double* out) {
    std::uint32_t context[2] = {};
    gcontext_set_get(tag, context);
    gcontext_placed_values_get(context, out);
}

// Returns how many points were written: 0 leaves both outputs alone, 1 writes start_out alone, 2
// writes both. The subtype decides where the point comes from and which way the orientation matrix
// is applied.
std::int32_t annotation_end_points_get(const entity_tag* tag, double* start_out, double* end_out) {
    const std::int32_t subtype = entity_subtype_code(tag);
    double axes[9];
    entity_orientation_matrix_get_ref(tag, axes);
    switch (subtype) {
        case NOTE_ATTACHMENT: {
            entity_tag targets[ATTACHMENT_TARGETS], links[2];
            std::int32_t count = 0, link_count = 0;
            double record[ATTACHMENT_DOUBLES];
            // The targets and links are fetched because the call delivers them together; just the
            // record is used. Base (1, 2, 3) with offset (0.5, 0.5, -1) gives (1.5, 2.5, 2).
            class25_sub37_record_get(tag, targets, &count, record, &link_count, links);
            (void)vec3_add(record, record + 3, start_out);
            return 1;
        }
        // These subtypes share one rule: the context point counts as given in the block's frame
        // and is turned into model coordinates.
        case 5:
        case NOTE_POINT:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18: {
            double point[3];
            context_point_get(tag, point);
            frame_to_model(axes, point, start_out);
            return 1;
        }
        // Same source as the group above but the opposite direction, from model to frame, so it
        // cannot be merged with that group.
        case 8: {
            double point[3];
            context_point_get(tag, point);
            model_to_frame(axes, point, start_out);
            return 1;
        }
        // The first item stands for the whole block. Its points are already placed when tag is an
        // occurrence, before the orientation is applied.
        case 19:
        case 20: {
            annotation_item_record record{};
            double lengths[2];
            const std::int32_t first = 1;
            annotation_item_record_get(tag, &first, &record, lengths);
            model_to_frame(axes, record.points, start_out);
            model_to_frame(axes, record.points + 3, end_out);
            return 2;
        }
        case NOTE_TEXT: {
            // Metrics 1 to 4: the text's angle, its origin (x, y) and its length.
            double metrics[10];
            // Row 1 alone supplies the anchor, however many rows the text has.
            const std::int32_t row = 1;
            annotation_text_metrics_read(tag, &row, metrics);
            const double anchor[3] = {metrics[2], metrics[3], 0.0};
            // The far end lies metrics[4] along the text's direction: angle 0, origin (2, 3) and
            // length 5 give (7, 3).
            const double far[3] = {anchor[0] + metrics[4] * std::cos(metrics[1]),
                                   anchor[1] + metrics[4] * std::sin(metrics[1]), 0.0};
            frame_to_model(axes, anchor, start_out);
            frame_to_model(axes, far, end_out);
            return 2;
        }
        default:
            return 0;
    }
}

// ---- Record form --------------------------------------------------------------------------------

std::int32_t annotation_range_geometry_load(std::int32_t* header, double* geometry) {
    // Fills 17 doubles: the smallest and largest first length of the arc items at 0 and 1, the two
    // points of the first arc item at 2 to 7, the transposed orientation matrix at 8 to 16.
    // Without an arc item the two lengths are 0 and doubles 2 to 7 keep what they held.
    annotation_attributes_define();
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const entity_tag block = block_of(&tag);
    // Rows are counted on the block, but the loop reads them through tag, so points and lengths
    // arrive placed.
    const std::int32_t items = rows_of(block, ITEM_RECORDS);
    geometry[0] = geometry[1] = 0.0;
    bool first = true;
    for (std::int32_t item = 1; item <= items; ++item) {
        annotation_item_record record{};
        double lengths[2];
        annotation_item_record_get(&tag, &item, &record, lengths);
        if (record.kind != ARC_LEADER) continue;
        // The first arc item seeds both limits; starting from the zeros above, the minimum would
        // stay 0 for positive lengths. Lengths 6 and then 0.5 give (6, 6) and then (0.5, 6).
        if (first) {
            geometry[0] = geometry[1] = lengths[0];
            std::copy(record.points, record.points + 6, geometry + 2);
            first = false;
        }
        geometry[0] = std::min(geometry[0], lengths[0]);
        geometry[1] = std::max(geometry[1], lengths[0]);
    }
    double axes[9];
    entity_orientation_matrix_get_ref(&tag, axes);
    (void)mat3_transpose(axes, geometry + 8);
    return 0;
}

// Writes three doubles: the context point turned into the block's frame, by the same rule as
// subtype 8 in annotation_end_points_get.
std::int32_t annotation_point_geometry_load(std::int32_t* header, double* geometry) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    double point[3], axes[9];
    context_point_get(&tag, point);
    entity_orientation_matrix_get_ref(&tag, axes);
    model_to_frame(axes, point, geometry);
    return 0;
}
