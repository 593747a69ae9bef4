// The model-data services' annotation readers and writers (model_annotations.h), over the entity
// database's attributes. The settings, origin, extent and note are one-row records of the
// annotation; attachments, reference lines and groups are reference lists with their values in
// parallel rows. The item stream keeps one row per item in stream order beside the rows of its
// segments and arc angles; each item also has a row among the items of its kind (the access
// layer's item words: code in bits 0-15, style bits in bits 16-31), which the style readers and
// the leader counts read, and a text item is the access layer's text item with its lines.
#include "services/model_data/model_annotations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_rows_inner.h"

namespace {

using namespace model_rows;

// Readers and writers share these keys, and the second number is the width of a row. A changed
// width must be matched by the local arrays that carry such rows, such as double box[4] for
// EXTENT.
constexpr attribute_key ANNOTATION_INTS = ints_key(990, ANNOTATION_SETTING_INTS);
constexpr attribute_key ANNOTATION_REALS = reals_key(991, ANNOTATION_SETTING_REALS);
constexpr attribute_key ANNOTATION_NAMES = text_key(992);  // two rows
constexpr settings_keys SETTINGS = {ANNOTATION_INTS, ANNOTATION_REALS, ANNOTATION_NAMES,
                                    DRAWING_SETTING_NAME_LENGTH};
constexpr attribute_key ORIGIN = reals_key(993, 3);
// Row k here belongs with row k of ATTACH_WORDS, so an attachment must be added to both lists
// together.
constexpr attribute_key ATTACHED = refs_key(994);
constexpr attribute_key ATTACH_WORDS = ints_key(995, 2);  // kind, value beside each reference
constexpr attribute_key REF_LINES = refs_key(996);
// The item stream: kind, code, count, row among its kind, first segment or arc row; then a0, a1, b.
constexpr attribute_key STREAM_WORDS = ints_key(999, 5);
// Runs parallel to STREAM_WORDS: row n of both describes item n, even for a line item, whose three
// values are zeros.
constexpr attribute_key STREAM_VALUES = reals_key(1000, 3);
// One pool for all line items of an annotation. An item finds its own rows by its first row and
// count: with items of 2 and then 3 segments, the first item owns rows 1 and 2 and the second owns
// rows 3 to 5.
constexpr attribute_key STREAM_SEGMENTS = reals_key(1001, 4);
constexpr attribute_key STREAM_ANGLES = reals_key(1002, 2);
constexpr attribute_key EXTENT = reals_key(1003, 4);  // low x, low y, high x, high y
// One word per row, so the row count is the stroke word count.
constexpr attribute_key SYMBOL_STROKES = ints_key(1004, 1);
constexpr attribute_key SYMBOL_SCALES = reals_key(1005, 2);
constexpr attribute_key NOTE_TEXT_KEY = text_key(1006);
constexpr attribute_key NOTE_WORDS = ints_key(1007, NOTE_INTS);
constexpr attribute_key NOTE_VALUES = reals_key(1008, NOTE_REALS);
constexpr attribute_key GROUPS = refs_key(1009);
// The value, doubles and members of a group are stored on the group entity; only GROUPS is stored
// on the annotation.
constexpr attribute_key GROUP_VALUE = ints_key(1010, 1);
constexpr attribute_key GROUP_VALUES = reals_key(1011, 6);
constexpr attribute_key GROUP_MEMBERS = refs_key(1012);

constexpr std::int32_t TEXT_ITEM_VARIANT = 3;  // the item reference of a block's text items
constexpr std::int32_t STYLE_SHIFT = 16;

// The item words of the kind's own list (the access layer's lists a to d).
attribute_key kind_list(std::int32_t kind) {
    // Kind 1 takes the final branch, list d, as would a kind outside 1 to 4.
    return annotation_keys::item_ints(kind == 2 ? 'c' : kind == 3 ? 'b' : kind == 4 ? 'a' : 'd');
}

// Appends the item's stream row and its row among its kind; `first` is its first segment or arc.
void stream_append(entity_tag entity, std::int32_t kind, std::int32_t code, std::int32_t style,
                   std::int32_t count, std::int32_t first, const double values[3]) {
    // A text item gets its row in list b from annotation_text_item_append, which must run first.
    // Adding another here would count the text twice and shift kind_row.
    if (kind != 3) {
        // The code is cut to its low 16 bits so that it cannot run into the style: code 5 with
        // style 2 packs to 0x00020005. The stream row below keeps the code as passed.
        const std::int32_t words[4] = {(code & 0xFFFF) | (style << STYLE_SHIFT), 0, 0, 0};
        ints_append(entity, kind_list(kind), words);
    }
    // The row count is taken after the append above, so it is the number, from 1, of the row just
    // added. Counting earlier would point at the previous item of the kind.
    const std::int32_t row_words[5] = {kind, code, count, rows_of(entity, kind_list(kind)), first};
    ints_append(entity, STREAM_WORDS, row_words);
    doubles_append(entity, STREAM_VALUES, values);
}

// Row first + k - 1 of the item's values (segments or angles), width doubles.
std::int32_t item_values_get(const entity_tag* entity, attribute_key key, std::int32_t width,
                             const annotation_item* item, std::int32_t k, double* out) {
    // Cleared before the checks, so a refused k leaves zeros and not the caller's old values.
    std::fill(out, out + width, 0.0);
    const entity_tag holder = proxy_target_resolved(entity);
    // With first 3 and count 3, k = 2 reads row 4.
    const std::int32_t row = item->first + k - 1;
    // A k past the count must be refused even when the row exists, because that row belongs to the
    // next item in the shared pool. Text and mark items are stored with first 0 and so have no
    // values here. The last test guards against an item that points beyond the stored rows.
    if (k < 1 || k > item->count || item->first < 1 || row > rows_of(holder, key))
        return MODEL_ITEM_MISSING;
    doubles_row(holder, key, row, out);
    return 0;
}

}  // namespace

// ---- Settings -----------------------------------------------------------------------------------

std::int32_t annotation_properties_read(const entity_tag* entity,
                                        std::int32_t ints[ANNOTATION_SETTING_INTS],
                                        double reals[ANNOTATION_SETTING_REALS], char* first_name,
                                        char* second_name) {
    // A record of the annotation's own ends the search; the drawing's settings are read only when
    // there is none.
    if (settings_record_get(proxy_target_resolved(entity), SETTINGS, ints, reals, first_name,
                            second_name))
        return 0;
    // The drawing's settings come as 16-bit integers and are widened into the caller's 32-bit
    // array below.
    std::int16_t values[ANNOTATION_SETTING_INTS] = {};
    // The answer of the call below is not used, so the values are zeroed beforehand and are
    // defined whatever it fills.
    std::fill(reals, reals + ANNOTATION_SETTING_REALS, 0.0);
    (void)drawing_settings_get(values, reals, first_name, second_name);
    std::copy(values, values + ANNOTATION_SETTING_INTS, ints);
    return 0;
}

// Stores on the entity as given, without resolving an occurrence, while the reader looks at the
// target. To change what an occurrence shows, pass its target.
void annotation_properties_put(entity_tag entity, const std::int32_t ints[ANNOTATION_SETTING_INTS],
                               const double reals[ANNOTATION_SETTING_REALS], const char* first_name,
                               const char* second_name) {
    settings_record_put(entity, SETTINGS, ints, reals, first_name, second_name);
}

// ---- Origin and attachments ---------------------------------------------------------------------

std::int32_t annotation_origin_get(const entity_tag* entity, double origin[3]) {
    const entity_tag holder = proxy_target_resolved(entity);
    // The answer is a found flag, 1 for yes, unlike the status answers of most readers here, where
    // 0 is success.
    if (rows_of(holder, ORIGIN) < 1) return 0;
    doubles_row(holder, ORIGIN, 1, origin);
    return 1;
}

void annotation_origin_put(entity_tag entity, const double origin[3]) {
    // The integer pointer is null because ORIGIN is a key of reals; the calls for integer records
    // pass null for the reals instead.
    row_replace(entity, ORIGIN, nullptr, origin);
}

std::int32_t annotation_attachment_count(const entity_tag* entity) {
    return rows_of(proxy_target_resolved(entity), ATTACHED);
}

std::int32_t entprop_query_five_b(const entity_tag* entity, std::int32_t k, entity_tag* target,
                                  std::int32_t* kind, std::int32_t* value) {
    const entity_tag holder = proxy_target_resolved(entity);
    // Both lists are checked, so a reference without its kind and value row is reported as missing
    // and no output is written.
    if (k < 1 || k > rows_of(holder, ATTACHED) || k > rows_of(holder, ATTACH_WORDS))
        return MODEL_ITEM_MISSING;
    std::int32_t words[2];
    ints_row(holder, ATTACH_WORDS, k, words);
    *target = ref_row(holder, ATTACHED, k);
    *kind = words[0];
    *value = words[1];
    return 0;
}

void annotation_attachment_append(entity_tag entity, entity_tag target, std::int32_t kind,
                                  std::int32_t value) {
    // The reference and its words are appended in the same call to keep the two lists at equal
    // length; the reader pairs them by row number alone.
    ref_append(entity, ATTACHED, target);
    const std::int32_t words[2] = {kind, value};
    ints_append(entity, ATTACH_WORDS, words);
}

// Replaces one reference in place, so the other attachments keep their numbers and the matching
// ATTACH_WORDS row stays as it is. The entity is used as given, not resolved as in the readers.
std::int32_t annotation_attachment_retarget(entity_tag entity, std::int32_t k, entity_tag target) {
    if (k < 1 || k > rows_of(entity, ATTACHED)) return MODEL_ITEM_MISSING;
    // The inverse key goes along with the key because annotations_attached_to searches from the
    // target's side, through the inverse rows.
    const attribute_key key = ATTACHED, inverse = attribute_key_inverse(ATTACHED);
    // The write starts at row k and covers one row.
    const std::int32_t one = 1;
    attr_put_refs(&entity, &key, &inverse, &k, &one, &target);
    return 0;
}

std::vector<entity_tag> annotations_attached_to(entity_tag target) {
    const attribute_key inverse = attribute_key_inverse(ATTACHED);
    std::vector<entity_tag> out;
    // The rows sit on the target and name the annotations that refer to it, so no walk over the
    // model is needed.
    for (std::int32_t row = 1; row <= rows_of(target, inverse); ++row) {
        const entity_tag holder = ref_row(target, inverse, row);
        // An annotation with two attachments to this target would otherwise be returned twice.
        // Empty references are skipped, and the first occurrence fixes the order.
        if (holder != 0 && std::find(out.begin(), out.end(), holder) == out.end())
            out.push_back(holder);
    }
    return out;
}

std::int32_t arc_data_get(const entity_tag* arc, double centre[3]) {
    // The class is tested first because the block read below has meaning for an arc only; centre
    // is untouched on refusal.
    if (!of_class(arc, CLASS_ARC.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    double block[6];  // start and end angle, centre, radius
    arc_block_model_get(*arc, block);
    // Elements 2, 3 and 4 are the centre; the end of the copy, element 5, is the radius and is
    // left out.
    std::copy(block + 2, block + 5, centre);
    return 0;
}

std::int32_t annotation_ref_line_get(const entity_tag* entity, entity_tag* first,
                                     entity_tag* second) {
    const entity_tag holder = proxy_target_resolved(entity);
    *first = ref_row(holder, REF_LINES, 1);
    *second = ref_row(holder, REF_LINES, 2);
    // Half a pair counts as none: if either reference is zero, both outputs are cleared below, so
    // the caller never gets a single line.
    if (*first != 0 && *second != 0) return 1;
    *first = *second = 0;
    return 0;
}

// Appends without clearing, and the reader takes rows 1 and 2, so this is meant for an annotation
// that has no reference lines yet.
void annotation_ref_lines_put(entity_tag entity, entity_tag first, entity_tag second) {
    ref_append(entity, REF_LINES, first);
    ref_append(entity, REF_LINES, second);
}

// ---- The item stream ----------------------------------------------------------------------------

std::int32_t annotation_item_next(const entity_tag* entity, std::int32_t cursor[4],
                                  std::int32_t* delivered, annotation_item* item) {
    const entity_tag holder = proxy_target_resolved(entity);
    // Only the first cursor element is used; it holds the row of the item to deliver next.
    const std::int32_t row = cursor[0];
    // The walk ends at the shorter of the two parallel lists, so an item is delivered only when
    // both of its rows exist.
    if (row < 1 || row > rows_of(holder, STREAM_WORDS) || row > rows_of(holder, STREAM_VALUES)) {
        *delivered = 0;
        cursor[0] = 1;  // the next walk starts over
        return 0;
    }
    std::int32_t words[5];
    double values[3];
    ints_row(holder, STREAM_WORDS, row, words);
    doubles_row(holder, STREAM_VALUES, row, values);
    *item = {};
    // The order of the five words is the one stream_append writes; the two must change together.
    item->kind = words[0];
    item->code = words[1];
    item->count = words[2];
    item->kind_row = words[3];
    item->first = words[4];
    item->a0 = values[0];
    item->a1 = values[1];
    item->b = values[2];
    // The text layout addresses a text by its row among the text items, not by its stream row. If
    // a text is the third item but the first text, it is passed on as row 1.
    if (item->kind == 3) item->text = {{TEXT_ITEM_VARIANT, 1, item->kind_row}, item->count};
    cursor[0] = row + 1;
    *delivered = 1;
    return 0;
}

// The item must come from this entity's stream and be a line item: the first row of an arc item
// counts rows of the angle list instead, and the kind is not tested.
std::int32_t annotation_item_segment_get(const entity_tag* entity, const annotation_item* item,
                                         std::int32_t k, double segment[4]) {
    return item_values_get(entity, STREAM_SEGMENTS, 4, item, k, segment);
}

std::int32_t annotation_item_angles_get(const entity_tag* entity, const annotation_item* item,
                                        std::int32_t k, double angles[2]) {
    return item_values_get(entity, STREAM_ANGLES, 2, item, k, angles);
}

void annotation_line_item_append(entity_tag entity, std::int32_t code, std::int32_t style,
                                 std::int32_t count, const double* segments) {
    // Taken before the segments are added, so it names the first new row: with 2 rows stored, the
    // item starts at row 3. An item of count 0 also gets such a number, but the reader refuses
    // every k for it.
    const std::int32_t first = rows_of(entity, STREAM_SEGMENTS) + 1;
    for (std::int32_t k = 0; k < count; ++k)
        doubles_append(entity, STREAM_SEGMENTS, segments + 4 * k);
    // A line item has no values of its own, yet the zero row must be written to keep STREAM_VALUES
    // in step with STREAM_WORDS.
    const double values[3] = {};
    stream_append(entity, 1, code, style, count, first, values);
}

void annotation_arc_item_append(entity_tag entity, std::int32_t code, std::int32_t style,
                                const double centre[2], double radius, std::int32_t count,
                                const double* angles) {
    // Arcs of one item share a centre and radius and differ only in their angle pairs, which are
    // pooled like the segments and must also be numbered before the append.
    const std::int32_t first = rows_of(entity, STREAM_ANGLES) + 1;
    for (std::int32_t k = 0; k < count; ++k) doubles_append(entity, STREAM_ANGLES, angles + 2 * k);
    const double values[3] = {centre[0], centre[1], radius};
    stream_append(entity, 2, code, style, count, first, values);
}

void annotation_text_stream_append(entity_tag entity, std::int32_t code,
                                   const annotation_text_item* text, std::int32_t line_count,
                                   const char* const* lines) {
    // Must precede stream_append, which takes the row count of the text list as this item's
    // kind_row.
    annotation_text_item_append(&entity, text, line_count, lines);
    const double values[3] = {text->metrics[2], text->metrics[3], text->metrics[0]};
    // The style argument is 0 and has no effect, since stream_append builds no item word for a
    // text; the first row is 0 because a text owns no segments or arcs.
    stream_append(entity, 3, code, 0, line_count, 0, values);
}

void annotation_mark_item_append(entity_tag entity, std::int32_t code, std::int32_t style,
                                 const double at[2], double direction) {
    const double values[3] = {at[0], at[1], direction};
    // The count is 1 for the single mark. With first 0 the segment and angle readers refuse the
    // item.
    stream_append(entity, 4, code, style, 1, 0, values);
}

std::int32_t annotation_extent_get(const entity_tag* entity, double low[2], double high[2],
                                   std::int32_t* none) {
    // The answer is 0 with or without an extent, so the caller must test *none before using the
    // corners, which stay untouched when it is 1.
    const entity_tag holder = proxy_target_resolved(entity);
    *none = rows_of(holder, EXTENT) < 1 ? 1 : 0;
    if (*none != 0) return 0;
    double box[4];
    doubles_row(holder, EXTENT, 1, box);
    low[0] = box[0];
    low[1] = box[1];
    high[0] = box[2];
    high[1] = box[3];
    return 0;
}

void annotation_extent_put(entity_tag entity, const double low[2], const double high[2]) {
    const double box[4] = {low[0], low[1], high[0], high[1]};
    row_replace(entity, EXTENT, nullptr, box);
}

// ---- Symbols ------------------------------------------------------------------------------------

void symbol_library_put(entity_tag symbol, const std::int32_t header[2], const std::int32_t* words,
                        std::int32_t count, double x_scale, double y_scale) {
    row_replace(symbol, annotation_keys::symbol_words(), header, nullptr);
    // The old strokes go first; otherwise redefining a symbol of 5 strokes with 3 would leave 8
    // rows.
    rows_delete(symbol, SYMBOL_STROKES);
    for (std::int32_t k = 0; k < count; ++k) ints_append(symbol, SYMBOL_STROKES, words + k);
    const double scales[2] = {x_scale, y_scale};
    row_replace(symbol, SYMBOL_SCALES, nullptr, scales);
}

std::int32_t symbol_library_find(const counted_string* name, entity_tag* symbol) {
    // The stated length is held within the buffer's capacity before it is used as an index, and a
    // negative one becomes 0. A name of length 5 holding AB and three blanks is then looked up
    // with length 2.
    std::int32_t length = std::clamp(name->length, 0, COUNTED_STRING_CAPACITY);
    while (length > 0 && name->text[length - 1] == ' ') --length;
    std::int32_t class_code = 0, subtype = 0;
    // The class found is not looked at here, so an entity of another class may be returned;
    // symbol_words_count is the step that rejects it.
    return model_object_by_name(name->text, length, symbol, &class_code, &subtype);
}

std::int32_t record_words_count(const counted_string* name, std::int32_t* count, double* x_scale,
                                double* y_scale) {
    *count = 0;
    entity_tag symbol = 0;
    // Whatever status the lookup fails with, the caller sees MODEL_ITEM_MISSING.
    if (symbol_library_find(name, &symbol) != 0) return MODEL_ITEM_MISSING;
    return symbol_words_count(&symbol, count, x_scale, y_scale);
}

std::int32_t symbol_words_count(const entity_tag* symbol, std::int32_t* count, double* x_scale,
                                double* y_scale) {
    *count = 0;
    if (!of_class(symbol, CLASS_SYMBOL_LIBRARY.value)) return MODEL_ITEM_MISSING;
    const entity_tag holder = proxy_target_resolved(symbol);
    *count = rows_of(holder, SYMBOL_STROKES);
    // A symbol stored without scales is drawn at its own size, by factors of 1.
    double scales[2] = {1.0, 1.0};
    if (rows_of(holder, SYMBOL_SCALES) >= 1) doubles_row(holder, SYMBOL_SCALES, 1, scales);
    *x_scale = scales[0];
    *y_scale = scales[1];
    return 0;
}

std::int32_t record_words_copy(const entity_tag* symbol, std::int32_t header[2],
                               std::int32_t* words, std::int32_t room) {
    // The header is read before the room is looked at, so a caller with no room for words still
    // gets it.
    entity_word_pair_get(symbol, header);
    const entity_tag holder = proxy_target_resolved(symbol);
    const std::int32_t stored = rows_of(holder, SYMBOL_STROKES);
    if (room < 1) return 0;
    // The full stored count is given even when fewer words fit, so the caller can tell a cut list
    // by comparing it with room - 1.
    words[0] = stored;
    // One place is taken by the count word: with 10 strokes stored and room 6, words[0] is 10 and
    // 5 strokes follow. With room 1 only the count is written.
    const std::int32_t copied = std::min(stored, room - 1), first = 1;
    if (copied > 0) attr_get_int_rows(&holder, &SYMBOL_STROKES, &first, &copied, words + 1);
    return 0;
}

std::int32_t annotation_symbol_get(const entity_tag* entity, double a[3], double b[3]) {
    const std::int32_t text_kind = 3;
    std::int32_t texts = 0;
    // The count starts at 0 and the answer is not looked at, so an annotation whose texts cannot
    // be counted is treated as having none.
    annotation_item_count(entity, &text_kind, &texts);
    if (texts < 1) return MODEL_ITEM_MISSING;
    // Metrics 1 to 4: the text's angle, its origin (x, y) and its length.
    double metrics[10];
    // Only the first text item counts, even if the annotation has several.
    const std::int32_t row = 1;
    text_metrics_record_get(entity, &row, metrics);
    a[0] = metrics[2];
    a[1] = metrics[3];
    a[2] = 0.0;
    // B lies at the text's length from A in the direction of its angle, in radians: origin (10,
    // 5), angle 0 and length 8 give B = (18, 5).
    b[0] = a[0] + metrics[4] * std::cos(metrics[1]);
    b[1] = a[1] + metrics[4] * std::sin(metrics[1]);
    b[2] = 0.0;
    return 0;
}

std::int32_t annotation_item_list_get(const entity_tag* entity, std::int32_t* status,
                                      std::int32_t* count) {
    // The split into straight and arc leaders is required by the call but not passed on; the
    // caller gets the total only.
    std::int32_t straight = 0, arcs = 0;
    *count = 0;
    return annotation_leader_count_get(entity, status, count, &straight, &arcs);
}

std::int32_t arc_create(double t0, double t1, const double centre[3], double radius,
                        entity_tag* arc) {
    // The same layout that arc_data_get unpacks: two angles, centre, radius.
    const double block[6] = {t0, t1, centre[0], centre[1], centre[2], radius};
    *arc = 0;
    arc_entity_create_plain(block, 0, arc);
    // The tag was cleared before the call, so a creation that yields no entity is seen as a zero
    // tag.
    return *arc != 0 ? 0 : MODEL_ITEM_MISSING;
}

// ---- Note and member groups ---------------------------------------------------------------------

std::int32_t annotation_note_get(const entity_tag* entity, char* text, std::int32_t ints[NOTE_INTS],
                                 double reals[NOTE_REALS]) {
    const entity_tag holder = proxy_target_resolved(entity);
    text_row(holder, NOTE_TEXT_KEY, 1, NOTE_TEXT_LENGTH, text);
    // The defaults are set first and each record overwrites them only if stored, so a note with
    // integers but no reals still gives defined values.
    std::fill(ints, ints + NOTE_INTS, 0);
    std::fill(reals, reals + NOTE_REALS, 0.0);
    if (rows_of(holder, NOTE_WORDS) >= 1) ints_row(holder, NOTE_WORDS, 1, ints);
    if (rows_of(holder, NOTE_VALUES) >= 1) doubles_row(holder, NOTE_VALUES, 1, reals);
    return 0;
}

void annotation_note_put(entity_tag entity, const char* text, const std::int32_t ints[NOTE_INTS],
                         const double reals[NOTE_REALS]) {
    // The reader takes text row 1, so the old text must be removed before the new one is appended.
    rows_delete(entity, NOTE_TEXT_KEY);
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    // A longer text is cut without notice: of 300 characters the first 255 are stored. The input
    // must be terminated, as its length is measured by strlen.
    text_append(entity, NOTE_TEXT_KEY, text, std::min(length, NOTE_TEXT_LENGTH));
    row_replace(entity, NOTE_WORDS, ints, nullptr);
    row_replace(entity, NOTE_VALUES, nullptr, reals);
}

std::int32_t annotation_group_count(const entity_tag* entity, std::int32_t* count) {
    *count = rows_of(proxy_target_resolved(entity), GROUPS);
    return 0;
}

std::int32_t annotation_group_get(const entity_tag* entity, std::int32_t i, entity_tag* group,
                                  std::int32_t* members) {
    const entity_tag holder = proxy_target_resolved(entity);
    // The test comes before any output is written, so group and members are untouched for a bad i.
    if (i < 1 || i > rows_of(holder, GROUPS)) return MODEL_ITEM_MISSING;
    *group = ref_row(holder, GROUPS, i);
    *members = rows_of(*group, GROUP_MEMBERS);
    return 0;
}

std::int32_t annotation_group_data_get(const entity_tag* group, annotation_group_header* header) {
    *header = {};
    // The value and the six doubles are optional independently of each other; whichever is absent
    // stays at the zeros set above.
    if (rows_of(*group, GROUP_VALUE) >= 1) ints_row(*group, GROUP_VALUE, 1, &header->value);
    if (rows_of(*group, GROUP_VALUES) >= 1) {
        double values[6];
        doubles_row(*group, GROUP_VALUES, 1, values);
        // The six stored doubles are split into four and two, the reverse of the packing in
        // annotation_group_append.
        std::copy(values, values + 4, header->values);
        std::copy(values + 4, values + 6, header->extra);
    }
    return 0;
}

std::int32_t annotation_group_member_get(const entity_tag* group, std::int32_t j,
                                         entity_tag* member) {
    // The group tag is the one annotation_group_get delivers and is used directly, without
    // resolving an occurrence.
    if (j < 1 || j > rows_of(*group, GROUP_MEMBERS)) return MODEL_ITEM_MISSING;
    *member = ref_row(*group, GROUP_MEMBERS, j);
    return 0;
}

void annotation_group_append(entity_tag entity, entity_tag group,
                             const annotation_group_header& header, const entity_tag* members,
                             std::int32_t count) {
    // The header is replaced but the members and the group reference are appended. Pass a group
    // not filled before: a second call would add its members to those present and list the group
    // twice.
    row_replace(group, GROUP_VALUE, &header.value, nullptr);
    double values[6];
    std::copy(header.values, header.values + 4, values);
    std::copy(header.extra, header.extra + 2, values + 4);
    row_replace(group, GROUP_VALUES, nullptr, values);
    for (std::int32_t k = 0; k < count; ++k) ref_append(group, GROUP_MEMBERS, members[k]);
    // This reference makes the group visible to annotation_group_count and annotation_group_get,
    // which look only at the annotation's list.
    ref_append(entity, GROUPS, group);
}
