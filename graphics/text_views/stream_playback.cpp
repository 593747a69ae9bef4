// Stream playback: while the walk of stream_reader.cpp plays a display stream, the readers of live
// entities (the piecewise and spline evaluators, the annotation item readers, the text and pen
// getters of the display pipeline) ask is_stream_playback and read the current record here
// instead, placed by the definition's placement and scaled by |s|. Records of older format
// versions are converted to the current form when they are made current. Every read goes through
// the section bounds that the walk checked, so no accessor reads outside the stream.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/display/gcontext.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/stream_walk_inner.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

using namespace display_stream;

namespace stream_walk {
namespace {

// Shared by the getters below and written through placement(); stream_placement_set must have run
// before a point, vector or length is read.
constinit Placement placement_state{};
// Holds positions within the stream rather than copies of its bytes, so it means something only
// while the bytes at base exist. A new walk replaces it whole.
constinit Playback playback_state{};

// Marker records below version 11 hold no size, angle, third value or marker word; k4_decode fills
// them from this group of constants.
constexpr double MARKER_SIZE_V10 = 0.02;
constexpr double MARKER_ANGLE_TYPE2_V10 = 2.0943951;  // 2 pi / 3
constexpr double MARKER_ANGLE_V10 = 0.330296;
constexpr double THIRD_SIZE_FACTOR_V10 = 0.5;  // third marker size from size 1
constexpr std::int32_t MARKER_WORD_V10 = 2;
constexpr double EQUAL_ANGLE_RAISE = 2.0 * M_PI;  // an arc piece of equal end angles: a full turn
// In radians. annotation_item_pair treats two end angles this close, or closer, as equal.
constexpr double ANGLE_TOLERANCE = 1e-11;

// Record `index` of a section, or null outside it.
const std::uint8_t* record_at(std::int32_t section, std::int32_t index) {
    // The section bounds check for indexed records. It can rely on section_at and section_count
    // because sections_set leaves a count of 0 for a section that does not fit its block. A size
    // of 0 marks a section without records in this version.
    const Playback& p = playback_state;
    if (index < 0 || index >= p.section_count[section] || p.section_size[section] <= 0)
        return nullptr;
    // The product is formed in 64 bits. With a section at 100 and records of 16 bytes, record 3
    // starts at 100 + 48 = 148.
    return p.base + p.section_at[section] +
           static_cast<std::int64_t>(index) * p.section_size[section];
}

// Words count..from first of a word section, clamped to the section.
void words_copy(std::int32_t section, std::int32_t first, std::int32_t count, std::int32_t* out) {
    // All `count` entries of out are written, so the buffer must hold that many; a word outside
    // the section becomes 0. With 10 words in the section, first 8 and count 4 give two words and
    // two zeros. A negative count writes nothing.
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint8_t* word = record_at(section, first + k);
        out[k] = word != nullptr ? get16(word) : 0;
    }
}

std::int32_t header_width_class() {
    return playback_state.width;  // already raised to the item form (1..3) by the walk
}

// Reads a fixed layout of 24 bytes that is the same in every version. first_word and word_count
// name a run in the kind's word section, which row_words copies out later.
void row_decode(const std::uint8_t* r, RowRecord* out) {
    out->values[0] = getf(r);
    out->values[1] = getf(r + 4);
    out->word_count = get16(r + 8);
    out->first_word = get16(r + 10);
    out->pair[0] = get16(r + 12);
    out->pair[1] = get16(r + 14);
    for (int k = 0; k < 4; ++k) out->ints[k] = get16(r + 16 + 2 * k);
}

// Decodes a field in one of two layouts. Up to offset 33 they agree; from version 16 the record
// carries its own colour, style and size rule, and before that the colour and style of the block
// header stand in, so header_values_set must have run.
void field_decode(const std::uint8_t* r, FieldRecord* out) {
    const Playback& p = playback_state;
    out->direction = getf(r);
    out->sizes[0] = getf(r + 16);
    out->sizes[1] = getf(r + 20);
    out->first_word = get16(r + 24);
    out->word_count = get16(r + 26);
    out->pair[0] = get16(r + 28);
    out->pair[1] = get16(r + 30);
    out->width = get16(r + 32);
    if (p.version >= 16) {
        out->text_words[0] = get16(r + 34);
        out->text_words[1] = get16(r + 36);
        out->colour = get16(r + 38);
        out->style = get16(r + 40);
        out->size_rule = get16(r + 42);
    } else {
        // The older layout holds the two text words in the opposite order: word 1 at 36, word 0 at
        // 38.
        out->text_words[1] = get16(r + 36);
        out->text_words[0] = get16(r + 38);
        // Takes the word read on the line before, so these two lines must keep their order.
        out->size_rule = out->text_words[0];
        out->colour = p.colour;
        out->style = p.style;
    }
}

// Makes the next record of a row or field section current; at the end the current one stays.
bool cursor_next(std::int32_t section, Cursor& cursor) {
    // A cursor starts at -1, so the first call reaches record 0. In a section of three records the
    // index runs -1, 0, 1, 2 and then stays at 2 while the answer is false, which leaves the
    // caller's decoded record as it was.
    const std::uint8_t* r = record_at(section, cursor.index + 1);
    if (r == nullptr) return false;
    ++cursor.index;
    return true;
}

// kind must be 1 or 2: it selects the section and also indexes the cursor and row arrays.
void row_advance(std::int32_t kind) {
    const std::int32_t section = kind == 1 ? K1_ROWS : K2_ROWS;
    Playback& p = playback_state;
    if (cursor_next(section, p.row_cursor[kind]))
        row_decode(record_at(section, p.row_cursor[kind].index), &p.row[kind]);
}
// Row counts have a cursor of their own, so they move independently of the rows they count.
void row_count_advance(std::int32_t kind) {
    const std::int32_t section = kind == 1 ? K1_ROW_COUNTS : K2_ROW_COUNTS;
    Playback& p = playback_state;
    if (cursor_next(section, p.count_cursor[kind]))
        p.row_count[kind] = get16(record_at(section, p.count_cursor[kind].index));
}
void field_advance() {
    Playback& p = playback_state;
    if (cursor_next(K3_FIELDS, p.field_cursor))
        field_decode(record_at(K3_FIELDS, p.field_cursor.index), &p.field);
}

std::int32_t old_width(std::int32_t width) {
    // Widths 1 to 3 pass unchanged; others, such as 0 or 4, take the header's. k5_decode calls
    // this below version 16, where the header width is the default 0 raised to 1, so the fallback
    // is 1.
    return width >= 1 && width <= 3 ? width : header_width_class();
}

// first is a 0-based index into K1_SEGMENTS, to which annotation_point_params adds its 1-based
// index less one.
void k1_decode(const std::uint8_t* r) {
    K1Item& item = playback_state.k1;
    item.first = get16(r);
    item.type = get16(r + 2);
    item.width = get16(r + 4);
    item.count = get16(r + 6);
    // Below version 16 the record is read no further than offset 7, and the pen comes from the
    // block header.
    if (playback_state.version >= 16) {
        item.colour = get16(r + 8);
        item.style = get16(r + 10);
    } else {
        item.colour = playback_state.colour;
        item.style = playback_state.style;
    }
}
// Centre and radius are kept in the plane of the block, unplaced and unscaled; the getters place
// them on each read. first is a 0-based index into K2_PIECES.
void k2_decode(const std::uint8_t* r) {
    K2Item& item = playback_state.k2;
    item.centre[0] = getf(r);
    item.centre[1] = getf(r + 4);
    item.radius = getf(r + 8);
    item.first = get16(r + 12);
    item.type = get16(r + 14);
    item.width = get16(r + 16);
    item.count = get16(r + 18);
    if (playback_state.version >= 16) {
        item.colour = get16(r + 20);
        item.style = get16(r + 22);
    } else {
        item.colour = playback_state.colour;
        item.style = playback_state.style;
    }
}
// Three layouts meet here: below version 11 without factors, from 11 with them, and from 16 with a
// colour as well.
void k3_decode(const std::uint8_t* r) {
    K3Item& item = playback_state.k3;
    const std::int32_t version = playback_state.version;
    item.height = getf(r);
    item.direction = getf(r + 4);
    item.point[0] = getf(r + 8);
    item.point[1] = getf(r + 12);
    for (int k = 0; k < 3; ++k) item.sizes[k] = getf(r + 16 + 4 * k);
    // The int16 words of offsets 40 to 50 lie at 28 to 38 in the oldest form, without factors.
    const std::int32_t words = version >= 11 ? 40 : 28;
    // In the oldest form offsets 28 to 39 hold the int16 words, so the version is tested before
    // floats are read there. The type, for instance, lies at 30 in that form and at 42 from
    // version 11.
    for (int k = 0; k < 3; ++k) item.factors[k] = version >= 11 ? getf(r + 28 + 4 * k) : 1.0;
    item.first_line = get16(r + words);
    item.type = get16(r + words + 2);
    item.attr1 = get16(r + words + 4);
    item.attr2 = get16(r + words + 6);
    item.width = get16(r + words + 8);
    item.line_count = get16(r + words + 10);
    item.colour = version >= 16 ? get16(r + 52) : playback_state.colour;
}
// Below version 11 the type and width lie at 12 and 14, where newer records keep the size, so the
// version decides before anything past offset 11 is read. Versions 11 to 15 have the newer
// geometry but still take the header's colour and style.
void k4_decode(const std::uint8_t* r) {
    K4Item& item = playback_state.k4;
    const std::int32_t version = playback_state.version;
    item.point[0] = getf(r);
    item.point[1] = getf(r + 4);
    item.direction = getf(r + 8);
    if (version >= 11) {
        item.size = getf(r + 12);
        item.angle = getf(r + 16);
        item.third = getf(r + 20);
        item.type = get16(r + 24);
        item.width = get16(r + 26);
        item.marker_word = get16(r + 28);
    } else {
        item.type = get16(r + 12);
        item.width = get16(r + 14);
        item.size = MARKER_SIZE_V10;
        // Depends on the type, which must be decoded first.
        item.angle = item.type == 2 ? MARKER_ANGLE_TYPE2_V10 : MARKER_ANGLE_V10;
        // Uses the header's size as stored, before any placement scale: a header size of 0.2 gives
        // 0.1.
        item.third = playback_state.sizes[0] * THIRD_SIZE_FACTOR_V10;
        item.marker_word = MARKER_WORD_V10;
    }
    item.colour = version >= 16 ? get16(r + 30) : playback_state.colour;
    item.style = version >= 16 ? get16(r + 32) : playback_state.style;
}
// The point of this kind has three coordinates of its own, so annotation_kind5_point_in_view
// places it without the block's orientation and plane level.
void k5_decode(const std::uint8_t* r) {
    K5Item& item = playback_state.k5;
    item.value_a = getf(r);
    for (int k = 0; k < 3; ++k) item.point[k] = getf(r + 4 + 4 * k);
    item.values_bc[0] = getf(r + 16);
    item.values_bc[1] = getf(r + 20);
    item.first_word = get16(r + 24);
    item.word_count = get16(r + 26);
    item.pair[0] = get16(r + 28);
    item.pair[1] = get16(r + 30);
    item.width = get16(r + 32);
    if (playback_state.version >= 16) {
        item.text_words[0] = get16(r + 34);
        item.text_words[1] = get16(r + 36);
        item.colour = get16(r + 38);
        item.style = get16(r + 40);
    } else {
        // The two text words are in reverse order here too, as in field_decode.
        item.text_words[1] = get16(r + 36);
        item.text_words[0] = get16(r + 38);
        item.width = old_width(item.width);
        item.colour = playback_state.colour;
        item.style = playback_state.style;
    }
}

}  // namespace

// Gives out the state itself, not a copy: stream_placement_set and pick_definition_instance write
// through it.
Placement& placement() {
    return placement_state;
}
// Gives out the state itself. A reference to it outlives a change of item or stream, but what it
// refers to is overwritten then.
Playback& playback() {
    return playback_state;
}

// Applies rotation, held by rows, and then translation. The rotation entries are expected to carry
// the scale, so none is multiplied in here: with a rotation of twice the identity and a
// translation of (1, 0, 0), point (3, 0, 0) goes to (7, 0, 0). The result is built in r, so in and
// out may be the same array, as walk_point and walk_line use it.
void place_point(const double in[3], double out[3]) {
    const Placement& p = placement_state;
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = p.rotation[3 * i] * in[0] + p.rotation[3 * i + 1] * in[1] +
               p.rotation[3 * i + 2] * in[2] + p.translation[i];
    std::copy(r, r + 3, out);
}
// Turns a direction: no translation, and the scale carried by the rotation is divided out so that
// the length is kept. With a rotation of twice the identity and scale 2, (1, 0, 0) stays (1, 0,
// 0).
void turn_vector(const double in[3], double out[3]) {
    const Placement& p = placement_state;
    // A scale of 0, or one that is not a number, divides by 1 instead.
    const double s = std::fabs(p.scale) > 0 ? std::fabs(p.scale) : 1.0;
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = (p.rotation[3 * i] * in[0] + p.rotation[3 * i + 1] * in[1] +
                p.rotation[3 * i + 2] * in[2]) /
               s;
    std::copy(r, r + 3, out);
}
// Lengths take the size of the scale without its sign: length 3 under scale -2 gives 6.
double scale_length(double length) {
    return length * std::fabs(placement_state.scale);
}

// Takes a point of the annotation plane to placed coordinates: plane_level becomes its third
// coordinate, the block's orientation turns it, and the placement moves it. With both at identity
// and level 5, (2, 3) gives (2, 3, 5, 1). out needs room for four values, of which place_point
// fills three.
void plane_point_into_view(const double xy[2], double out[4]) {
    const Playback& p = playback_state;
    const double local[3] = {xy[0], xy[1], p.plane_level};
    double oriented[3];
    for (int i = 0; i < 3; ++i)
        oriented[i] = p.orientation[3 * i] * local[0] + p.orientation[3 * i + 1] * local[1] +
                      p.orientation[3 * i + 2] * local[2];
    place_point(oriented, out);
    out[3] = 1.0;
}

// An angle cannot be placed directly, so its unit direction is turned by the orientation and the
// placement and measured again in x and y. The result lies between -pi and pi: under identity, 3
// pi / 2 comes back as -pi / 2.
double plane_angle_into_view(double angle) {
    const Playback& p = playback_state;
    const double local[3] = {std::cos(angle), std::sin(angle), 0.0};
    double oriented[3], turned[3];
    for (int i = 0; i < 3; ++i)
        oriented[i] = p.orientation[3 * i] * local[0] + p.orientation[3 * i + 1] * local[1] +
                      p.orientation[3 * i + 2] * local[2];
    turn_vector(oriented, turned);
    return std::atan2(turned[1], turned[0]);
}

// Puts the cursors before their first record, so that the next advance reads record 0 of the new
// block, and empties the decoded records. The arrays are indexed by kind, which leaves slot 0
// unused.
void annotation_block_reset() {
    Playback& p = playback_state;
    for (int k = 0; k < 3; ++k) {
        p.row_cursor[k].index = -1;
        p.count_cursor[k].index = -1;
        p.row_count[k] = 0;
        p.row[k] = RowRecord{};
    }
    p.field_cursor.index = -1;
    p.field = FieldRecord{};
    p.k1 = K1Item{};
    p.k2 = K2Item{};
    p.k3 = K3Item{};
    p.k4 = K4Item{};
    p.k5 = K5Item{};
}

// Decodes one item into the slot of its kind, from which the getters read. On a kind outside 1 to
// 5 or an index outside the section it answers false and leaves the current item unchanged.
bool annotation_item_make_current(std::int32_t kind, std::int32_t index) {
    static constexpr std::int32_t ITEM_SECTION[6] = {-1,       K1_ITEMS, K2_ITEMS,
                                                     K3_ITEMS, K4_ITEMS, K5_ITEMS};
    // Must come before the table lookup: slot 0 holds -1, which is no section.
    if (kind < 1 || kind > 5) return false;
    const std::uint8_t* r = record_at(ITEM_SECTION[kind], index);
    if (r == nullptr) return false;
    Playback& p = playback_state;
    p.item_kind = kind;
    switch (kind) {
        case 1:
            k1_decode(r);
            break;
        case 2:
            k2_decode(r);
            break;
        case 3:
            k3_decode(r);
            break;
        case 4:
            k4_decode(r);
            break;
        default:
            k5_decode(r);
            break;
    }
    // The first item of a kind makes the first row, row count and field current.
    if (index == 0 && p.version >= 11) {
        // Later items do not advance here, because the row, count and field getters move on as
        // they read and the cursors run on through the block from item to item. Items must
        // therefore be taken in order from index 0, each once; taking item 0 again would skip a
        // record. Below version 11 the records stay as the reset left them.
        if (kind == 1 || kind == 2) {
            row_advance(kind);
            row_count_advance(kind);
        }
        if (kind == 3) field_advance();
    }
    return true;
}

}  // namespace stream_walk

using stream_walk::playback;

// ---- Flags and curves
// ----------------------------------------------------------------------------

std::int32_t is_stream_playback() {
    // Set to 1 by pick_walk_display_stream for the length of its loop, and back to 0 after it.
    return playback().playing;
}
// The flags of kinds 1 to 3 are up only while walk_annotation has pick_annotation_item test an
// item of that kind.
std::int32_t annotation_kind1_active() {
    return playback().kind_active[1];
}
std::int32_t annotation_kind2_active() {
    return playback().kind_active[2];
}
std::int32_t annotation_kind3_active() {
    return playback().kind_active[3];
}

// Vertices are numbered from 1. The output is the parameter as stored, then the placed position,
// then the turned direction.
void get_curve_item_28(const std::int32_t* vertex, double* values_out) {
    std::fill(values_out, values_out + VERTEX_FLOATS, 0.0);
    const auto& p = playback();
    // An unknown vertex leaves the zeros written above.
    if (*vertex < 1 || *vertex > p.vertex_count) return;
    const std::uint8_t* v = p.base + p.vertices_at + 4 * VERTEX_FLOATS * (*vertex - 1);
    double position[3], direction[3];
    for (int k = 0; k < 3; ++k) {
        position[k] = getf(v + 4 + 4 * k);
        direction[k] = getf(v + 16 + 4 * k);
    }
    values_out[0] = getf(v);
    stream_walk::place_point(position, values_out + 1);
    stream_walk::turn_vector(direction, values_out + 4);
}

void get_spline_header(std::int32_t* count_out, std::int32_t* order_out, std::int32_t* flag_out) {
    // spline_k is the order less one. A new stream starts with spline_k at -1, so the order reads
    // as 0 until a spline record has been met.
    const auto& p = playback();
    *count_out = p.spline_c;
    *order_out = p.spline_k + 1;
    *flag_out = p.spline_flag;
}

void stream_spline_knots_get(const std::int32_t* first, const std::int32_t* count,
                             double* knots_out) {
    // Knots are numbered from 1 and there are spline_c + spline_k + 1 of them: with 4 points and
    // spline_k 3, the 0-based indices 0 to 7 are valid. Others give 0, as does every knot when no
    // spline is current.
    const auto& p = playback();
    for (std::int32_t k = 0; k < *count; ++k) {
        const std::int32_t index = *first - 1 + k;
        knots_out[k] = p.spline_c > 0 && index >= 0 && index <= p.spline_c + p.spline_k
                           ? getf(p.base + p.knots_at + 4 * index)
                           : 0.0;
    }
}

void stream_spline_points_get(const std::int32_t* first, const std::int32_t* count,
                              double* points_out) {
    // Each point is four floats, multiplied by the full 4 by 4 placement matrix, so the
    // translation is weighted by the fourth value: (2, 0, 0, 2) moved by 3 along x becomes (8, 0,
    // 0, 2). A point outside the record comes out as four zeros.
    const auto& p = playback();
    const float* m = stream_walk::placement().matrix;
    for (std::int32_t k = 0; k < *count; ++k) {
        const std::int32_t index = *first - 1 + k;
        double point[4] = {};
        if (index >= 0 && index < p.spline_c)
            for (int c = 0; c < 4; ++c) point[c] = getf(p.base + p.points_at + 16 * index + 4 * c);
        for (int r = 0; r < 4; ++r)
            points_out[4 * k + r] = m[4 * r] * point[0] + m[4 * r + 1] * point[1] +
                                    m[4 * r + 2] * point[2] + m[4 * r + 3] * point[3];
    }
}

// ---- Kinds 1 and 2: segments, arc pieces, rows
// ---------------------------------------------------

std::int32_t annotation_kind1_word() {
    return playback().k1.count;
}

// Segment `index`, counted from 1 within the current item, as its placed start and end of four
// values each. A segment outside the section gives eight zeros; staying within the item's own
// count is up to the caller.
void annotation_point_params(const std::int32_t* index, double out[8]) {
    std::fill(out, out + 8, 0.0);
    const auto& p = playback();
    const std::int32_t n = p.k1.first + *index - 1;
    if (*index < 1 || n < 0 || n >= p.section_count[K1_SEGMENTS]) return;
    const std::uint8_t* segment = p.base + p.section_at[K1_SEGMENTS] + SEGMENT_BYTES * n;
    const double start[2] = {getf(segment), getf(segment + 4)};
    const double end[2] = {getf(segment + 8), getf(segment + 12)};
    stream_walk::plane_point_into_view(start, out);
    stream_walk::plane_point_into_view(end, out + 4);
}

namespace {
// Reading moves on: the current count is returned and the next made current. After the last record
// the same count is returned again.
std::int32_t next_row_count(std::int32_t kind) {
    const std::int32_t count = playback().row_count[kind];
    stream_walk::row_count_advance(kind);
    return count;
}
// Copies the current row out and moves to the next. row_words moves on too, so calling both would
// take their values from two successive rows.
void row_params(std::int32_t kind, std::int32_t* words_out, double* doubles_out) {
    stream_walk::Playback& p = playback();
    const stream_walk::RowRecord& row = p.row[kind];
    for (int k = 0; k < 4; ++k) words_out[k] = row.ints[k];
    doubles_out[0] = stream_walk::scale_length(row.values[0]);
    doubles_out[1] = stream_walk::scale_length(row.values[1]);
    // Must stay last: row refers to the current record itself, which this call overwrites.
    stream_walk::row_advance(kind);
}
// words_out must hold the row's word_count, so that count, like the pair, has to be read before
// this call moves to the next row.
void row_words(std::int32_t kind, std::int32_t* words_out) {
    const stream_walk::RowRecord& row = playback().row[kind];
    stream_walk::words_copy(kind == 1 ? K1_ROW_WORDS : K2_ROW_WORDS, row.first_word, row.word_count,
                            words_out);
    stream_walk::row_advance(kind);
}
void row_pair(std::int32_t kind, std::int32_t* pair_out) {
    pair_out[0] = playback().row[kind].pair[0];
    pair_out[1] = playback().row[kind].pair[1];
}
}  // namespace

// Answers the current row count of kind 1, not an item index, and moves on to the next count.
std::int32_t annotation_next_item_index() {
    return next_row_count(1);
}
void annotation_kind1_params(std::int32_t* words_out, double* doubles_out) {
    row_params(1, words_out, doubles_out);
}
void annotation_kind1_row_words(std::int32_t* words_out) {
    row_words(1, words_out);
}
void annotation_kind1_row_pair(std::int32_t* pair_out) {
    row_pair(1, pair_out);
}
std::int32_t annotation_kind1_row_word_count() {
    return playback().row[1].word_count;
}

std::int32_t annotation_item_counter_get(const std::int32_t* kind) {
    // The 0-based index of the current row count, or -1 when none is current or the kind has none.
    // A caller keeps it to hand back to annotation_item_counter_rewind.
    if (*kind != 1 && *kind != 2) return -1;
    return playback().count_cursor[*kind].index;
}

void annotation_item_counter_rewind(const std::int32_t* kind, const std::int32_t* before) {
    // Brings back the row count that was current at `before`, so that counts can be read a second
    // time. The row cursor is left where it is.
    if (*kind != 1 && *kind != 2) return;
    stream_walk::Playback& p = playback();
    if (*before < 0) {  // no row count was current yet
        p.count_cursor[*kind].index = -1;
        p.row_count[*kind] = 0;
        return;
    }
    // One less than wanted, because the advance steps first and then decodes: for 4 the cursor is
    // put at 3 and record 4 is read.
    p.count_cursor[*kind].index = *before - 1;
    stream_walk::row_count_advance(*kind);
}

std::int32_t annotation_played_rows_left(const std::int32_t* kind) {
    // The current row is included: with 5 rows and the cursor at 2, rows 2, 3 and 4 remain and the
    // answer is 3. Before the first row the cursor of -1 counts as 0, which gives the whole
    // section.
    if (*kind != 1 && *kind != 2) return 0;
    const auto& p = playback();
    const std::int32_t section = *kind == 1 ? K1_ROWS : K2_ROWS;
    const std::int32_t current = std::max(p.row_cursor[*kind].index, 0);
    return std::max(p.section_count[section] - current, 0);
}

std::int32_t annotation_played_pieces_left(const std::int32_t* kind) {
    // Counts from the current item's first piece to the end of the section, not to the end of the
    // item, so it is an upper limit for a piece count: 10 pieces and first 7 give 3, and first 12
    // gives 0.
    if (*kind != 1 && *kind != 2) return 0;
    const auto& p = playback();
    const std::int32_t section = *kind == 1 ? K1_SEGMENTS : K2_PIECES;
    const std::int32_t first = *kind == 1 ? p.k1.first : p.k2.first;
    return std::max(p.section_count[section] - std::max(first, 0), 0);
}

void annotation_current_item_pen(std::int32_t* colour_out, std::int32_t* width_out) {
    const auto& p = playback();
    *colour_out = *width_out = 0;
    // The width goes out in the stored item form, the class plus one. Kind 5 has no case here and
    // leaves both values 0.
    switch (p.item_kind) {
        case 1:
            *colour_out = p.k1.colour;
            *width_out = p.k1.width;
            return;
        case 2:
            *colour_out = p.k2.colour;
            *width_out = p.k2.width;
            return;
        case 3:
            *colour_out = p.k3.colour;
            *width_out = p.k3.width;
            return;
        case 4:
            *colour_out = p.k4.colour;
            *width_out = p.k4.width;
            return;
        default:
            return;
    }
}

// End angles of piece `index`, counted from 1 within the current kind 2 item. Each end is placed
// as a point of the circle and its angle measured again about the placed centre, which brings in
// the turns of both the block and the placement. A piece outside the section gives two zeros.
void annotation_item_pair(const std::int32_t* index, double angles_out[2]) {
    angles_out[0] = angles_out[1] = 0.0;
    const auto& p = playback();
    const std::int32_t n = p.k2.first + *index - 1;
    if (*index < 1 || n < 0 || n >= p.section_count[K2_PIECES]) return;
    const std::uint8_t* piece = p.base + p.section_at[K2_PIECES] + PIECE_BYTES * n;
    double centre[4];
    stream_walk::plane_point_into_view(p.k2.centre, centre);
    for (int e = 0; e < 2; ++e) {
        const double t = getf(piece + 4 * e);
        // The unscaled radius is enough, since placing the point scales it and atan2 depends only
        // on the ratio of the two differences.
        const double on_circle[2] = {p.k2.centre[0] + p.k2.radius * std::cos(t),
                                     p.k2.centre[1] + p.k2.radius * std::sin(t)};
        double point[4];
        stream_walk::plane_point_into_view(on_circle, point);
        angles_out[e] = std::atan2(point[1] - centre[1], point[0] - centre[0]);
    }
    // Equal ends mean a whole circle: under identity a piece stored as 0 and 0 comes out as 0 and
    // 2 pi.
    if (std::fabs(angles_out[1] - angles_out[0]) <= stream_walk::ANGLE_TOLERANCE)
        angles_out[1] += stream_walk::EQUAL_ANGLE_RAISE;
}

void annotation_kind2_point_in_view(double centre_out[4], double* radius_out,
                                    double angles_out[2]) {
    const auto& p = playback();
    stream_walk::plane_point_into_view(p.k2.centre, centre_out);
    *radius_out = stream_walk::scale_length(p.k2.radius);
    // The angles are those of the item's first piece; the others are asked for through
    // annotation_item_pair.
    const std::int32_t first = 1;
    annotation_item_pair(&first, angles_out);
}
std::int32_t annotation_current_value() {
    return playback().k2.count;
}
std::int32_t annotation_next_short_value() {
    return next_row_count(2);
}
void annotation_kind2_params(std::int32_t* words_out, double* doubles_out) {
    row_params(2, words_out, doubles_out);
}
void annotation_kind2_row_words(std::int32_t* words_out) {
    row_words(2, words_out);
}
void annotation_kind2_row_pair(std::int32_t* pair_out) {
    row_pair(2, pair_out);
}
std::int32_t annotation_kind2_row_word_count() {
    return playback().row[2].word_count;
}

// ---- Texts, fields, markers, text parameter items
// ------------------------------------------------

void annotation_kind3_metrics(double out[10]) {
    // Order of out: scaled height, placed angle, x and y of the placed point, three scaled sizes,
    // then three factors. Factors are not lengths, so the scale leaves them alone.
    const auto& t = playback().k3;
    out[0] = stream_walk::scale_length(t.height);
    out[1] = stream_walk::plane_angle_into_view(t.direction);
    double point[4];
    stream_walk::plane_point_into_view(t.point, point);
    out[2] = point[0];
    out[3] = point[1];
    for (int k = 0; k < 3; ++k) out[4 + k] = stream_walk::scale_length(t.sizes[k]);
    for (int k = 0; k < 3; ++k) out[7 + k] = t.factors[k];
}
std::int32_t annotation_text_attr_1() {
    return playback().k3.attr1;
}
std::int32_t annotation_text_attr_2() {
    return playback().k3.attr2;
}
std::int32_t annotation_text_line_count() {
    return playback().k3.line_count;
}

void annotation_item_text(const std::int32_t* line, std::int32_t* word_out,
                          std::int32_t* length_out, char* characters_out) {
    *word_out = 0;
    *length_out = 0;
    // The empty answer is set first, so each early return leaves a terminated string.
    characters_out[0] = '\0';
    const auto& p = playback();
    // Lines are numbered from 1, and an entry must lie within both the item's line count and the
    // index section.
    const std::int32_t n = p.k3.first_line + *line - 1;
    if (*line < 1 || *line > p.k3.line_count || n < 0 || n >= p.section_count[K3_INDEX]) return;
    const std::uint8_t* entry = p.base + p.section_at[K3_INDEX] + INDEX_BYTES * n;
    const std::int32_t offset = get16(entry);
    *word_out = get16(entry + 2);
    // The text getters' buffer holds TEXT_ITEM_CAPACITY characters with the end mark.
    std::int32_t length = std::clamp(get16(entry + 4), 0, TEXT_ITEM_CAPACITY - 1);
    const std::int32_t available = p.section_count[K3_CHARACTERS] - offset;
    // A negative offset needs its own test because it would raise the available count: -4 in a
    // section of 100 characters gives 104.
    if (offset < 0 || available <= 0) length = 0;
    // Cuts a text at the end of the characters: offset 95 of 100 and length 12 leave 5.
    length = std::min(length, std::max(available, 0));
    if (length > 0)
        std::memcpy(characters_out, p.base + p.section_at[K3_CHARACTERS] + offset,
                    static_cast<std::size_t>(length));
    characters_out[length] = '\0';
    *length_out = length;
}

void annotation_kind3_params(std::int32_t* words_out, double* doubles_out) {
    // Does not move the field cursor, so it must be read before annotation_field_words_next. The
    // direction goes out as stored, while the two sizes are scaled.
    const auto& f = playback().field;
    words_out[0] = f.text_words[0];
    words_out[1] = f.text_words[1];
    doubles_out[0] = f.direction;
    doubles_out[1] = stream_walk::scale_length(f.sizes[0]);
    doubles_out[2] = stream_walk::scale_length(f.sizes[1]);
}
void annotation_field_words(std::int32_t* words_out) {
    const auto& f = playback().field;
    stream_walk::words_copy(K3_FIELD_WORDS, f.first_word, f.word_count, words_out);
}
void annotation_field_words_next(std::int32_t* words_out) {
    // Words first, then the advance; the other way round the words of the next field would be
    // copied.
    annotation_field_words(words_out);
    stream_walk::field_advance();
}
void annotation_field_pair(std::int32_t* pair_out) {
    pair_out[0] = playback().field.pair[0];
    pair_out[1] = playback().field.pair[1];
}
std::int32_t annotation_field_word_count() {
    return playback().field.word_count;
}

void annotation_kind4_params(std::int32_t* words_out, double* record_out) {
    // Point and direction are placed; size, angle and third value go out as decoded. words_out
    // takes three values and record_out six.
    const auto& m = playback().k4;
    words_out[0] = m.type;
    words_out[1] = m.width;
    words_out[2] = m.marker_word;
    double point[4];
    stream_walk::plane_point_into_view(m.point, point);
    record_out[0] = point[0];
    record_out[1] = point[1];
    record_out[2] = stream_walk::plane_angle_into_view(m.direction);
    record_out[3] = m.size;
    record_out[4] = m.angle;
    record_out[5] = m.third;
}

void annotation_text_params(std::int32_t* words_out, double* doubles_out) {
    const auto& t = playback().k5;
    words_out[0] = t.text_words[0];
    words_out[1] = t.text_words[1];
    doubles_out[0] = t.value_a;
    doubles_out[1] = stream_walk::scale_length(t.values_bc[0]);
    doubles_out[2] = stream_walk::scale_length(t.values_bc[1]);
}
void annotation_kind5_point_in_view(double out[4]) {
    const auto& t = playback().k5;
    stream_walk::place_point(t.point, out);
    out[3] = 1.0;
}
void annotation_kind5_words(std::int32_t* words_out) {
    // Kind 5 words belong to the item and have no cursor, so they can be read repeatedly.
    const auto& t = playback().k5;
    stream_walk::words_copy(K5_WORDS, t.first_word, t.word_count, words_out);
}
void annotation_kind5_pair(std::int32_t* pair_out) {
    pair_out[0] = playback().k5.pair[0];
    pair_out[1] = playback().k5.pair[1];
}
std::int32_t annotation_kind5_word_count() {
    return playback().k5.word_count;
}

void annotation_current_item_type(std::int32_t* out) {
    const auto& p = playback();
    switch (p.item_kind) {
        case 1:
            *out = p.k1.type;
            return;
        case 2:
            *out = p.k2.type;
            return;
        case 3:
            *out = p.k3.type;
            return;
        case 4:
            *out = p.k4.type;
            return;
        // A kind 5 record holds no type, so a fixed value is answered.
        case 5:
            *out = 10;
            return;
        default:
            report_warning(__FILE__, __LINE__, "no annotation item of kind %d", p.item_kind);
            *out = 0;
    }
}
