// The annotation block of a display stream (display_stream_format.h): an annotation entity's
// items of kinds 1 to 5 gathered into the sections of the current layout, behind the header that
// names each section's offset and count. The items are read through the annotation item records
// (occurrence/typed_records.h) that the item readers answer from while a stream plays, so a block
// played back gives the readers what the entity gave them.
//
// The block is built whole in memory and then written, so its length word is known when it is
// written and a block whose indices do not fit the stream's int16 is refused before a byte of it
// is written.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/annotation_block_inner.h"
#include "graphics/text_views/display_stream_format.h"
#include "occurrence/typed_records.h"
#include "services/shared/model_services.h"

using namespace display_stream;

namespace {
// A shorter field name is padded with blanks to this length before the lookup; a longer one ends
// the scan of its text line.
constexpr std::int32_t FIELD_NAME_LENGTH = 8;
// Must be the blanks plus the terminator exactly, since text_fields copies it over the whole name
// buffer by that buffer's size.
constexpr char FIELD_NAME_FILL[FIELD_NAME_LENGTH + 1] = "        ";
constexpr double FIELD_SIZE_MINIMUM = 1e-6;  // stored field sizes at or below it are derived
// The room, in words, of each data block buffer. The getters receive the same number as their
// limit, so buffer and limit must change together.
constexpr std::int32_t DATA_BLOCK_ROOM = 4096;
constexpr std::int32_t DISPLAY_LIST_STYLE = 1;  // items drawn like the context's display list

// One section: its records' bytes and their count.
struct BlockSection {
    std::vector<std::uint8_t> bytes;
    std::int32_t count = 0;
};

// A pen in the item form: width 1 to 3 (the width class plus one).
struct Pen {
    std::int32_t colour = 0, style = 0, width = 1;
};

bool in(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

// One object serves one build: sections and counts are appended to and not cleared, so a second
// build would add the items again. pens_load has to run before the kind methods, which take pens
// from what it stores, and header_fill after them, because it needs the final size of each
// section.
class Block {
public:
    Block(entity_tag entity, std::int32_t class_code)
        : entity_(entity), class_(class_code), subtype_(entity_subtype(entity)) {}

    bool build(std::vector<std::uint8_t>* out);

private:
    // ---- Section writing
    void i16(std::int32_t section, std::int32_t value) {
        // A value out of range, such as 32768, only marks the block. Its two bytes are still
        // appended and the gathering goes on; build tests the mark once at the end.
        if (value < INT16_MIN || value > INT16_MAX) fits_ = false;
        std::uint8_t b[2];
        put16(b, value);
        sections_[section].bytes.insert(sections_[section].bytes.end(), b, b + 2);
    }
    // The words of a data block are 16-bit patterns (a stroke word's pen flag is its bit 15): each
    // is kept as its low 16 bits, not checked as a count.
    void words_out(std::int32_t section, const std::vector<std::int32_t>& block, std::int32_t n) {
        // A negative n appends nothing. The index is not checked, so n must not exceed the size of
        // the block.
        for (std::int32_t k = 0; k < n; ++k) {
            std::uint8_t b[2];
            put16(b, block[static_cast<std::size_t>(k)]);
            sections_[section].bytes.insert(sections_[section].bytes.end(), b, b + 2);
        }
        // The count is in words, not in blocks. It must not shrink on a negative n, because
        // text_fields takes it as the start of the next field's words.
        sections_[section].count += std::max(n, 0);
    }
    void i32(std::int32_t section, std::int32_t value) {
        std::uint8_t b[4];
        put32(b, value);
        sections_[section].bytes.insert(sections_[section].bytes.end(), b, b + 4);
    }
    void f32(std::int32_t section, double value) {
        std::uint8_t b[4];
        putf(b, value);
        sections_[section].bytes.insert(sections_[section].bytes.end(), b, b + 4);
    }
    void pen_out(std::int32_t section, const Pen& pen, bool with_width) {
        if (with_width) i16(section, pen.width);
        i16(section, pen.colour);
        i16(section, pen.style);
    }

    // ---- Pens
    void pens_load();
    // The index is not checked and must be 0 to 5. For a note pens_load fills entries 0 to 2, and
    // the rest keep the default pen.
    Pen entry(std::int32_t index) const { return entries_[index]; }
    Pen subtype_rule(bool arc) const;
    Pen kind1_pen(std::int32_t type, std::int32_t field) const;
    Pen kind2_pen(std::int32_t type, std::int32_t field) const;
    Pen kind4_pen(std::int32_t second) const;

    // ---- Kinds
    void header_fill(std::uint8_t* header) const;
    void rows_out(std::int32_t kind, std::int32_t items, std::int32_t counts, std::int32_t rows,
                  std::int32_t words);
    void item_rows_out(std::int32_t kind, std::int32_t item, std::int32_t counts, std::int32_t rows,
                       std::int32_t words);
    // The count starts at 0, so a reader that leaves it alone yields no items and the callers'
    // loops do not run.
    std::int32_t items_of(std::int32_t kind) const {
        std::int32_t count = 0;
        annot_item_row_count(&entity_, &kind, &count);
        return count;
    }
    void kind1();
    void kind2();
    void kind3();
    void text_fields(const double* record, std::int32_t width, const char* text,
                     std::int32_t length);
    void kind4();
    void kind5();

    entity_tag entity_;
    std::int32_t class_;
    std::int32_t subtype_;
    // Once cleared it stays cleared, so one bad value anywhere refuses the whole block.
    bool fits_ = true;
    BlockSection sections_[SECTION_PAIRS];
    text_block_attributes attrs_{};
    Pen header_;
    // For a note this equals the width of header_; for other classes it is one less, as header_
    // holds the width class plus one.
    std::int32_t header_width_word_ = 0;  // as the header keeps it
    Pen entries_[6];                      // the context's pen entries A to F
    Pen note_b_;                          // class-25 entry B
    // Serves as the start index of a row's words, and counts from zero again for each of the two
    // kinds.
    std::int32_t row_words_ = 0;          // row words of kinds 1 and 2 so far
};

void Block::pens_load() {
    std::int32_t three[9];
    annotation_pens3_get(&entity_, three);
    // Each pen is three integers in the order colour, style, width, so the second pen begins at
    // index 3. It is kept for other classes too, whose entry B comes from the six-pen table
    // instead.
    note_b_ = {three[3], three[4], three[5]};
    if (class_ == CLASS_NOTE.value) {
        gcontext_text_attrs_25(&entity_, &attrs_);
        for (int k = 0; k < 3; ++k)
            entries_[k] = {three[3 * k], three[3 * k + 1], three[3 * k + 2]};
        header_ = {attrs_.frame_colour, attrs_.frame_style, attrs_.frame_width};
        header_width_word_ = attrs_.frame_width;
    } else {
        gcontext_text_attrs_26(&entity_, &attrs_);
        std::int32_t six[18];
        annotation_pens6_get(&entity_, six);
        for (int k = 0; k < 6; ++k) entries_[k] = {six[3 * k], six[3 * k + 1], six[3 * k + 2]};
        // The header pen of other classes is the display's current pen at this moment, so the
        // result depends on when pens_load is called.
        const display_pen current = display_current_pen();
        // The item form counts widths from 1: a current width of 0 becomes 1 here, while the
        // header word below keeps 0.
        header_ = {current.colour, current.style, current.width + 1};
        header_width_word_ = current.width;
    }
}

// Class 25 by subtype: dimension-like subtypes draw in the header's colour and width without a
// line style, subtypes 8 and 9 with the header's pen, all others with entry B.
Pen Block::subtype_rule(bool arc) const {
    const std::int32_t s = subtype_;
    // The range starts at 11 for kind 1 and at 13 for kind 2. Subtype 12 therefore gives the
    // header's colour for a kind-1 item but entry B for a kind-2 item.
    if (s == 5 || s == 6 || in(s, arc ? 13 : 11, 20)) return {header_.colour, 0, header_.width};
    if (s == 8 || s == 9) return header_;
    return entry(1);
}

// The type chooses the rule; the field matters only for types 3 to 5 of classes other than the
// note, where 1 selects the first pen of a pair and any other value the second.
Pen Block::kind1_pen(std::int32_t type, std::int32_t field) const {
    const bool note = class_ == CLASS_NOTE.value;
    switch (type) {
        case 1:
        case 2:
            return header_;
        case 3:
            // The condition groups as (note or field 1), so a note takes entry A whatever its
            // field is.
            return note || field == 1 ? entry(0) : entry(1);
        case 4:
        case 5:
            return note ? subtype_rule(false) : field == 1 ? entry(2) : entry(3);
        case 6:
        case 7:
            return {header_.colour, DISPLAY_LIST_STYLE, header_.width};
        default:
            return note ? subtype_rule(false) : entry(2);
    }
}

// Unlike kind 1, types without a case of their own, 1 and 2 among them, fall back to the header's
// pen and not to the subtype rule.
Pen Block::kind2_pen(std::int32_t type, std::int32_t field) const {
    const bool note = class_ == CLASS_NOTE.value;
    switch (type) {
        case 3:
            return entry(0);
        case 4:
            return note ? subtype_rule(true) : field == 1 ? entry(2) : entry(3);
        case 5:
            // Not entry(1): for classes other than the note that entry was loaded from the six-pen
            // table and may be a different pen.
            return note_b_;
        case 6:
            return note ? entry(1) : entry(2);
        default:
            return header_;
    }
}

// The second integer of the item's record picks between the last two entries, which are loaded
// only for classes other than the note.
Pen Block::kind4_pen(std::int32_t second) const {
    if (class_ == CLASS_NOTE.value) return entry(2);
    return second == 1 ? entry(4) : entry(5);
}

void Block::header_fill(std::uint8_t* h) const {
    // Each section has eight bytes in the header, its offset first and its count four bytes later.
    for (std::int32_t s = 0; s < SECTION_PAIRS; ++s) put32(h + 8 * s + 4, sections_[s].count);
    std::int32_t offset = 0;
    // Offsets count from the first byte after the header, in array order. Sections of 24, 0 and 12
    // bytes get offsets 0, 24 and 24, so an empty section shares the offset of the one after it
    // and is told apart by its count.
    for (std::int32_t s = 0; s < SECTION_PAIRS; ++s) {
        put32(h + 8 * s, offset);
        offset += static_cast<std::int32_t>(sections_[s].bytes.size());
    }
    double placed[3];
    entity_reals_get_placed(&entity_, placed);
    putf(h + AT_PLANE_LEVEL, placed[2]);
    putf(h + AT_TEXT_A, attrs_.value_a);
    putf(h + AT_SIZE1, attrs_.values[0]);
    putf(h + AT_SIZE2, attrs_.values[1]);
    double axes[9];
    entity_orientation_matrix_get_ref(&entity_, axes);
    for (int k = 0; k < 9; ++k) putf(h + AT_ORIENTATION + 4 * k, axes[k]);
    putf(h + AT_TEXT_B, attrs_.value_b);
    put16(h + AT_COLOUR, header_.colour);
    put16(h + AT_ATTR1, attrs_.words[0]);
    put16(h + AT_ATTR2, attrs_.words[1]);
    put16(h + AT_STYLE, header_.style);
    put16(h + AT_WIDTH, header_width_word_);
    put16(h + AT_EXTRA, 0);
}

// The sub-item rows of the kind-1 or kind-2 items: each item's row count (a padding word after an
// odd number of items), their 24-byte records and their words.
void Block::rows_out(std::int32_t kind, std::int32_t items, std::int32_t counts, std::int32_t rows,
                     std::int32_t words) {
    // Start indices are relative to the word section of the kind being written, so kind 2 must not
    // go on from the total of kind 1.
    row_words_ = 0;
    for (std::int32_t item = 1; item <= items; ++item)
        item_rows_out(kind, item, counts, rows, words);
    // Each count takes two bytes, so the extra word brings the section to a multiple of four.
    // Three items give eight bytes, yet the section's count stays 3 because the padding is not
    // counted.
    if (items % 2 == 1) i16(counts, 1);
}

void Block::item_rows_out(std::int32_t kind, std::int32_t item, std::int32_t counts,
                          std::int32_t rows, std::int32_t words) {
    entity_tag sub = 0;
    std::int32_t count = 0;
    if (kind == 1)
        annot_sub_item_of_kind1(&entity_, &item, &sub, &count);
    else
        annot_sub_item_of_kind2(&entity_, &item, &sub, &count);
    i16(counts, count);
    ++sections_[counts].count;
    // One buffer serves all rows of the item; words_out copies the words away before the next row
    // overwrites them.
    std::vector<std::int32_t> block(DATA_BLOCK_ROOM);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag reference = 0;
        std::int32_t ints[SUB_ITEM_INTS] = {};
        double values[SUB_ITEM_DOUBLES] = {};
        annot_sub_item_fields_get(&sub, &row, &reference, ints, values);
        data_block_info info{};
        const std::int32_t n =
            entity_data_block_get(reference, DATA_BLOCK_ROOM, block.data(), &info);
        std::int32_t pair[2] = {};
        // A row without a reference keeps the pair at zero.
        if (reference != 0) entity_word_pair_get(&reference, pair);
        f32(rows, values[0]);
        f32(rows, values[1]);
        // A negative n is stored as it is, so the record differs from that of an empty block,
        // although neither adds words.
        i16(rows, n);
        // Written before the total moves on: rows of 10 and 5 words get starts 0 and 10. The start
        // is range-checked, so a row that begins past word 32767 refuses the block.
        i16(rows, row_words_);
        i16(rows, pair[0]);
        i16(rows, pair[1]);
        i16(rows, 0);
        for (const std::int32_t v : ints) i16(rows, v);
        ++sections_[rows].count;
        words_out(words, block, n);
        // Must advance by what words_out appended, or the starts of later rows would point at the
        // wrong words.
        row_words_ += std::max(n, 0);
    }
}

// The item cursor of the current context at one row of a kind.
struct Cursor {
    std::int32_t words[3];
};
// The readers of kinds 1 to 4 take these three words in this order; row counts from 1.
Cursor cursor_at(std::int32_t kind, std::int32_t row, std::int32_t count) {
    return {{kind, row, count}};
}

// Walks the items twice: first for the item records and their segments, then through rows_out for
// the sub-item rows. The two passes fill different sections, so their bytes do not mix.
void Block::kind1() {
    const std::int32_t items = items_of(1);
    std::int32_t first = 0;
    for (std::int32_t row = 1; row <= items; ++row) {
        const Cursor c = cursor_at(1, row, items);
        std::int32_t type = 0, field = 0, segments = 0;
        // In kinds 1 and 2 the colour reader supplies the type and the word reader the field, and
        // the pair selects the pen. Kind 3 uses the same readers differently: there the word is
        // the type and the colour is a colour.
        annot_item_colour_read(c.words, &type);
        annot_item_word_read(c.words, &field);
        annot_kind1_row_count(&entity_, &row, &segments);
        const Pen pen = kind1_pen(type, field);
        // The index of the item's first segment, counted over all items: items of 4 and 1 segments
        // store 0 and 4.
        i16(K1_ITEMS, first);
        i16(K1_ITEMS, type);
        i16(K1_ITEMS, pen.width);
        i16(K1_ITEMS, segments);
        i16(K1_ITEMS, pen.colour);
        i16(K1_ITEMS, pen.style);
        ++sections_[K1_ITEMS].count;
        for (std::int32_t s = 1; s <= segments; ++s) {
            double segment[KIND1_POINT_DOUBLES];
            annot_kind1_row_get(&entity_, &row, &s, segment);
            for (const double v : segment) f32(K1_SEGMENTS, v);
            ++sections_[K1_SEGMENTS].count;
        }
        first += segments;
    }
    rows_out(1, items, K1_ROW_COUNTS, K1_ROWS, K1_ROW_WORDS);
}

// Follows the same plan as kind1, with a centre, a radius and pairs of interval values in place of
// segments. The item record is three reals and six words, 24 bytes.
void Block::kind2() {
    const std::int32_t items = items_of(2);
    std::int32_t first = 0;
    for (std::int32_t row = 1; row <= items; ++row) {
        const Cursor c = cursor_at(2, row, items);
        std::int32_t type = 0, field = 0, pieces = 0;
        annot_item_colour_read(c.words, &type);
        annot_item_word_read(c.words, &field);
        double centre[2], radius = 0;
        annot_kind2_point_get(&entity_, &row, centre);
        annot_kind2_length_get(&entity_, &row, &radius);
        annot_kind2_row_count(&entity_, &row, &pieces);
        const Pen pen = kind2_pen(type, field);
        f32(K2_ITEMS, centre[0]);
        f32(K2_ITEMS, centre[1]);
        f32(K2_ITEMS, radius);
        // The index of the item's first piece over all items, taken before its own pieces are
        // added.
        i16(K2_ITEMS, first);
        i16(K2_ITEMS, type);
        i16(K2_ITEMS, pen.width);
        i16(K2_ITEMS, pieces);
        i16(K2_ITEMS, pen.colour);
        i16(K2_ITEMS, pen.style);
        ++sections_[K2_ITEMS].count;
        for (std::int32_t p = 1; p <= pieces; ++p) {
            double interval[2];
            annot_kind2_row_get(&entity_, &row, &p, interval);
            f32(K2_PIECES, interval[0]);
            f32(K2_PIECES, interval[1]);
            ++sections_[K2_PIECES].count;
        }
        first += pieces;
    }
    rows_out(2, items, K2_ROW_COUNTS, K2_ROWS, K2_ROW_WORDS);
}

// Gathers text in three levels: an item names its first line and line count, a line's index entry
// names its first character and length, and the characters follow one another without terminators.
// Fields found in a line go to sections of their own.
void Block::kind3() {
    const std::int32_t items = items_of(3);
    std::int32_t first_line = 0;
    for (std::int32_t row = 1; row <= items; ++row) {
        const Cursor c = cursor_at(3, row, items);
        double record[KIND3_RECORD_DOUBLES];
        annot_kind3_record_read(&entity_, c.words, record);
        std::int32_t type = 0, attr1 = 0, attr2 = 0, width = 0, colour = 0, lines = 0;
        annot_item_word_read(c.words, &type);
        annot_kind3_int5_read(c.words, &attr1);
        annot_kind3_int3_read(c.words, &attr2);
        annot_kind3_int6_read(c.words, &width);
        annot_item_colour_read(c.words, &colour);
        annot_kind3_text_count(&entity_, &row, &lines);
        for (const double v : record) f32(K3_ITEMS, v);
        // Lines are numbered across items, so an item after one of three lines starts at 3.
        i16(K3_ITEMS, first_line);
        i16(K3_ITEMS, type);
        i16(K3_ITEMS, attr1);
        i16(K3_ITEMS, attr2);
        i16(K3_ITEMS, width);
        i16(K3_ITEMS, lines);
        i16(K3_ITEMS, colour);
        i16(K3_ITEMS, 0);
        ++sections_[K3_ITEMS].count;
        for (std::int32_t line = 1; line <= lines; ++line) {
            char text[KIND3_TEXT_CHARACTERS + 1] = {};
            std::int32_t word = 0, length = 0;
            annot_kind3_text_get(&entity_, &row, &line, &word, &length, text);
            // The length bounds both the copy below and the scan in text_fields, so it must stay
            // inside the buffer. A negative length becomes 0 and the line still gets its index
            // entry.
            length = std::clamp(length, 0, KIND3_TEXT_CHARACTERS);
            // The character count before this line is appended is the line's start; it has to be
            // written before the insert below raises it.
            i16(K3_INDEX, sections_[K3_CHARACTERS].count);
            i16(K3_INDEX, word);
            i16(K3_INDEX, length);
            ++sections_[K3_INDEX].count;
            BlockSection& characters = sections_[K3_CHARACTERS];
            characters.bytes.insert(characters.bytes.end(), text, text + length);
            characters.count += length;
            text_fields(record, width, text, length);
        }
        first_line += lines;
    }
}

// The fields of one text line: each <%NAME> names a data block whose words the field carries.
// A name longer than the field buffer ends the line's scan uncounted, and so does the first field
// whose block cannot be found, after its record; characters 3 and 13 end the scan too.
void Block::text_fields(const double* record, std::int32_t width, const char* text,
                        std::int32_t length) {
    std::vector<std::int32_t> block(DATA_BLOCK_ROOM);
    // The bound leaves room to read the character after the one at hand, so a '<' at the end of
    // the line is not taken as a field.
    for (std::int32_t at = 0; at + 1 < length; ++at) {
        if (text[at] == 3 || text[at] == 13) return;
        if (text[at] != '<' || text[at + 1] != '%') continue;
        std::int32_t end = at + 2;
        while (end < length && text[end] != '>' && text[end] != 3 && text[end] != 13) ++end;
        // A field with no '>' before the line's end or a stop character ends the scan, as there is
        // no complete name to look up.
        if (end >= length || text[end] != '>') return;
        // Takes off the two opening characters: for <%ab> at position 0 the '>' is at 4 and the
        // length is 2, giving AB and six blanks. An empty name is looked up as eight blanks.
        const std::int32_t name_length = end - at - 2;
        if (name_length > FIELD_NAME_LENGTH) return;
        char name[FIELD_NAME_LENGTH + 1];
        std::memcpy(name, FIELD_NAME_FILL, sizeof name);
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char above 127 can be.
        for (std::int32_t k = 0; k < name_length; ++k)
            name[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 2 + k])));
        data_block_info info{};
        const std::int32_t n = named_data_block_get(name, DATA_BLOCK_ROOM, block.data(), &info);
        // Both sizes must exceed the minimum, or both come from the item's record. Stored sizes of
        // 5 and 0 therefore give record[4] and record[5], not a mixture. A missing block fails the
        // first test, so its sizes are not looked at.
        const bool stored =
            n >= 0 && info.sizes[0] > FIELD_SIZE_MINIMUM && info.sizes[1] > FIELD_SIZE_MINIMUM;
        const double sizes[2] = {stored ? info.sizes[0] : record[4],
                                 stored ? info.sizes[1] : record[5]};
        f32(K3_FIELDS, record[1]);
        for (int k = 0; k < 3; ++k) i32(K3_FIELDS, 0);
        f32(K3_FIELDS, sizes[0]);
        f32(K3_FIELDS, sizes[1]);
        // The word count so far is where this field's words will begin, so the record must be
        // written before words_out.
        i16(K3_FIELDS, sections_[K3_FIELD_WORDS].count);
        i16(K3_FIELDS, n);
        i16(K3_FIELDS, n >= 0 ? info.pair[0] : 0);
        i16(K3_FIELDS, n >= 0 ? info.pair[1] : 0);
        i16(K3_FIELDS, width);
        i16(K3_FIELDS, 0);
        i16(K3_FIELDS, 0);
        i16(K3_FIELDS, header_.colour);
        i16(K3_FIELDS, header_.style);
        // Tells a reader of the block that the sizes were taken from the item and not from the
        // data block.
        i16(K3_FIELDS, stored ? 0 : 1);
        ++sections_[K3_FIELDS].count;
        // The record just written keeps the negative n as the mark of the missing block. Only this
        // line's scan stops; kind3 goes on with the next line.
        if (n < 0) return;
        words_out(K3_FIELD_WORDS, block, n);
        // The loop's increment then resumes the scan just after the '>'.
        at = end;
    }
}

void Block::kind4() {
    const std::int32_t items = items_of(4);
    for (std::int32_t row = 1; row <= items; ++row) {
        const Cursor c = cursor_at(4, row, items);
        std::int32_t ints[KIND4_READ_INTS] = {};
        double values[KIND4_DOUBLES] = {};
        annot_kind4_record_read(&entity_, c.words, ints, values);
        const Pen pen = kind4_pen(ints[1]);
        for (const double v : values) f32(K4_ITEMS, v);
        // The second of these integers has also chosen the pen above, so a reader can still see
        // which case applied.
        for (int k = 0; k < 3; ++k) i16(K4_ITEMS, ints[k]);
        // The width is left out here, so a kind-4 record carries the pen's colour and style only.
        pen_out(K4_ITEMS, pen, false);
        i16(K4_ITEMS, 0);
        ++sections_[K4_ITEMS].count;
    }
}

void Block::kind5() {
    // For any other entity both kind-5 sections stay empty with count 0; the header still lists
    // them.
    if (class_ != CLASS_NOTE.value || subtype_ != NOTE_TEXT) return;
    const std::int32_t row = 1;
    std::int32_t text[TEXT_PARAM_INTS] = {};
    double values[3] = {};
    entity_text_params_get(&entity_, &row, text, values);
    double placed[3];
    entity_reals_get_placed(&entity_, placed);
    // The first text parameter holds the tag of the entity whose data block is the text's words;
    // zero means no reference, and the word pair below then stays zero.
    const entity_tag reference = static_cast<entity_tag>(text[0]);
    std::vector<std::int32_t> block(DATA_BLOCK_ROOM);
    data_block_info info{};
    const std::int32_t n = entity_data_block_get(reference, DATA_BLOCK_ROOM, block.data(), &info);
    std::int32_t pair[2] = {};
    if (reference != 0) entity_word_pair_get(&reference, pair);
    f32(K5_ITEMS, values[0]);
    for (const double v : placed) f32(K5_ITEMS, v);
    f32(K5_ITEMS, values[1]);
    f32(K5_ITEMS, values[2]);
    i16(K5_ITEMS, 0);
    i16(K5_ITEMS, n);
    i16(K5_ITEMS, pair[0]);
    i16(K5_ITEMS, pair[1]);
    i16(K5_ITEMS, text[2]);  // width
    i16(K5_ITEMS, 0);
    i16(K5_ITEMS, text[1]);
    i16(K5_ITEMS, text[3]);  // colour
    i16(K5_ITEMS, text[4]);  // line style
    i16(K5_ITEMS, 0);
    ++sections_[K5_ITEMS].count;
    words_out(K5_WORDS, block, n);
}

bool Block::build(std::vector<std::uint8_t>* out) {
    std::uint32_t context[2] = {};
    gcontext_set_get(&entity_, context);
    pens_load();
    kind1();
    kind2();
    kind3();
    kind4();
    kind5();
    // Tested before out is touched, so a refused block leaves the caller's buffer as it was.
    if (!fits_) return false;
    std::uint8_t header[HEADER_BYTES_V16] = {};
    header_fill(header);
    std::int64_t length = 0;
    // Summed in 64 bits so that the limit test sees the true total. The length covers the sections
    // alone, not the six leading bytes or the header.
    for (const BlockSection& s : sections_) length += static_cast<std::int64_t>(s.bytes.size());
    if (length > INT32_MAX) return false;
    out->clear();
    out->push_back(static_cast<std::uint8_t>(class_));
    out->push_back(static_cast<std::uint8_t>(ANNOTATION_FLAG));
    std::uint8_t word[4];
    put32(word, static_cast<std::int32_t>(length));
    out->insert(out->end(), word, word + 4);
    out->insert(out->end(), header, header + HEADER_BYTES_V16);
    // The sections must follow in the array order that header_fill used for its offsets. A
    // section's bytes begin at 6 + HEADER_BYTES_V16 + its offset from the start of the block.
    for (const BlockSection& s : sections_) out->insert(out->end(), s.bytes.begin(), s.bytes.end());
    return true;
}

}  // namespace

// Returns false, with out unchanged, when a checked value does not fit 16 bits or the sections
// exceed the 32-bit length. On success the former contents of out are replaced; out must not be
// null.
bool annotation_block_build(entity_tag entity, std::int32_t class_code,
                            std::vector<std::uint8_t>* out) {
    Block block(entity, class_code);
    return block.build(out);
}
