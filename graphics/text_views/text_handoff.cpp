// The hand-off of an annotation entity and its text item to the shared model services: the
// entity, the values of its text item, the block values and the text of a parameter value go over
// between the hand-off's opening and its closing sequence, and the annotation's packed block gets
// the format the hand-off kept.
#include <algorithm>

#include "access/access.h"
#include "access/accessors.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_layout.h"
#include "model/nodes/nodes.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "services/features/handoff_table.h"
#include "services/shared/model_services.h"

using namespace text_const;

namespace {

// The block values read for the hand-off, kept with the entity they belong to.
struct HandoffBlock {
    // Rewritten from the caller's tag on each read of the block values, after the record was
    // cleared, so nothing from an earlier entity stays beside it.
    std::uint32_t tag;
    std::int32_t count;        // at most 2
    std::int32_t value_count;  // at most 8
    // The first value_count entries are filled from the packed block; the others stay 0.
    double values[8];
    std::int32_t words[3];
    // placed[2] becomes the third coordinate of both handed-over points, and stays 0 in mode 3.
    double placed[3];
    std::int32_t pens[18];
    text_block_attributes attributes;
};

// Carries the mode from annotation_handoff down to annotation_block_values_get, which has no
// parameter for it. Outside a hand-off the mode is 0, so a direct call of that getter reads the
// display values too.
struct HandoffModule {
    std::int32_t mode;  // of the hand-off under way: 3 hands over no display values
    HandoffBlock block;
};
constinit HandoffModule handoff_module = {};

}  // namespace

// The format passes through three stages: it may be raised for a parameter text, it is then kept,
// and it may be raised again while the text goes over. The packed block gets the kept value, not
// the last one.
void annotation_handoff(std::int32_t mode, std::uint32_t tag, std::int32_t kind,
                        std::uint32_t value) {
    handoff_module.mode = mode;
    handoff_open();
    handoff_start();
    handoff_tag_put(tag);
    const bool parameter_text = kind == 1 || kind == 4;
    // This has to come before the format is kept: in mode 2 a parameter text of format 1 is kept,
    // and later stored, as 3. Being above 2, it is not raised again by annotation_text_handoff.
    if (mode == 2 && parameter_text && handoff_format_word_get() <= 2) handoff_format_word_set(3);
    // Read before annotation_text_handoff, which adds 2 to a format of 1 or 2. A number in format
    // 1 thus leaves the services at 3 while 1 is kept for the packed block.
    const std::int32_t kept = handoff_format_word_get();
    annotation_text_handoff(tag, kind, value);
    std::int32_t entry = 0;
    std::int32_t key = 0;
    // Other modes hand over entry 0 and key 0.
    if (mode == 1) {
        key = HANDOFF_FIRST_KEY;
        entry = handoff_table_find(key, tag);
        if (entry == 0) {
            // The second key is tried only after the first found nothing, and its search runs
            // between the begin and end calls.
            handoff_lookup_begin();
            key = HANDOFF_SECOND_KEY;
            entry = handoff_table_find(key, tag);
            handoff_lookup_end();
        }
        // A failed search must not leave the second key behind: the entity goes over with entry
        // and key both 0.
        if (entry == 0) key = 0;
    }
    handoff_entity_put(tag, entry, key);
    handoff_entity_close();
    handoff_close();
    annotation_handoff_end(tag);
    step_done_hook();
    std::int32_t ints[ANNOTATION_PARAM_INTS] = {};
    double reals[ANNOTATION_PARAM_REALS] = {};
    // The whole block is read, one word is changed and everything is written back, so the other
    // parameters keep their values. The store is skipped when the word already matches.
    entity_packed_block_get_placed(&tag, ints, reals);
    if (ints[ANNOTATION_KIND_WORD] != kept) {
        ints[ANNOTATION_KIND_WORD] = kept;
        handoff_packed_block_store(tag, ints, reals);
    }
    // Cleared last, since the mode must hold for the nested calls above.
    handoff_module.mode = 0;
}

void annotation_text_handoff(std::uint32_t tag, std::int32_t kind, std::uint32_t value) {
    std::uint32_t made[2];
    gcontext_set_get(&tag, made);
    // The same attribute mask, 8, that text_entity_layout uses to reach an annotation's text item.
    constexpr std::int32_t text_items = 1 << 3;
    std::int32_t variant = 0;
    std::int32_t cursor[3] = {};
    gcontext_attr_variant_get(&tag, text_items, &variant, cursor);
    // The item whose values go over: the first text item of justification 1 (the records passed
    // on the way are counted), or the first text item when none has it.
    std::int32_t item[3] = {cursor[0], cursor[1], cursor[2]};
    std::int32_t records = 0;
    // For any other variant there is no walk: the count is 0 and the cursor's first position is
    // used.
    if (variant == 3) {
        std::int32_t justification = 0;
        text_justification_get(cursor, &justification);
        std::int32_t kind = 0;
        // The justification is tested before the cursor moves, so a match is not stepped over.
        // Justifications 0, 2, 1 give two records and the third item; 0, 2 give one record, and
        // the first item stays chosen.
        while (justification != 1 &&
               display_list_cursor_next(&tag, text_items, cursor, &kind) != 0) {
            ++records;
            text_justification_get(cursor, &justification);
        }
        if (justification == 1) std::copy(cursor, cursor + 3, item);
    }
    handoff_record_count_put(records);
    std::int32_t words[5] = {};
    text_justification_get(item, &words[0]);
    geometry_get_by_kind(item, &words[1]);
    geometry_get_kind5(item, &words[2]);
    text_font_get(item, &words[3]);
    text_alignment_get(item, &words[4]);
    const std::int32_t properties[3] = {entity_property_get_a(&tag), entity_property_get_b(&tag),
                                        entity_property_get_c(&tag)};
    handoff_item_values_put(words, properties);
    double point_a[3];
    double point_b[3];
    std::int32_t pair[2];
    std::int32_t block_words[2];
    annotation_block_values_get(&tag, point_a, point_b, pair, &block_words[0], &block_words[1]);
    handoff_block_values_put(point_a, point_b, pair, block_words);
    char text[HANDOFF_TEXT_CAPACITY + 1] = {};
    std::int32_t length = 0;
    if (kind == 1 || kind == 4) {
        parameter_value_text(&kind, value, text, &length);
        // The length is held within the buffer before it is used for the word count and the put; a
        // negative one becomes 0.
        length = std::clamp(length, 0, HANDOFF_TEXT_CAPACITY);
    } else {
        double real = 0.0;
        parameter_value_real(value, &real);
        // Positions count from 1 and end lies one past the last character, so "0.0000" ends at 7
        // and has length 6.
        const std::int32_t start = 1;
        std::int32_t end = start;
        std::int32_t point = 0;
        std::int32_t status = 0;
        real_to_fixed_text(&real, &HANDOFF_DECIMALS, &HANDOFF_TEXT_WIDTH, &start, text, &end,
                           &point, &status);
        length = end - start;
    }
    std::int32_t word_count = 0;
    std::int32_t fill = 0;
    handoff_word_count(length, &word_count, &fill);
    handoff_text_put(text, length, word_count, fill);
    // Format 1 becomes 3 and 2 becomes 4; 3 and above stay as they are.
    const std::int32_t format = handoff_format_word_get();
    if (format <= 2) handoff_format_word_set(format + 2);
}

void annotation_block_values_get(const std::uint32_t* tag, double point_a[3], double point_b[3],
                                 std::int32_t pair[2], std::int32_t* word_a, std::int32_t* word_b) {
    HandoffBlock& b = handoff_module.block;
    // Clearing first means that mode 3 hands over zeros instead of the values of the entity
    // before.
    b = {};
    b.tag = *tag;
    gcontext_text_attrs_26(tag, &b.attributes);
    std::int32_t ints[ANNOTATION_PARAM_INTS] = {};
    double reals[ANNOTATION_PARAM_REALS] = {};
    // Read in mode 3 as well, because the kind word below chooses the points in every mode.
    entity_packed_block_get_placed(tag, ints, reals);
    if (handoff_module.mode != 3) {
        b.count = std::clamp(ints[HANDOFF_COUNT_WORD], 0, 2);
        // The clamp keeps the copy inside values[8]: a stored count of 20 copies 8 values, a
        // negative one none.
        b.value_count = std::clamp(ints[HANDOFF_VALUE_COUNT_WORD], 0, 8);
        std::copy(reals + HANDOFF_DISPLAY_VALUES, reals + HANDOFF_DISPLAY_VALUES + b.value_count,
                  b.values);
        std::copy(ints + HANDOFF_DISPLAY_WORDS, ints + HANDOFF_DISPLAY_WORDS + 3, b.words);
        gcontext_placed_values_get(tag, b.placed);
        annotation_pens6_get(tag, b.pens);
    }
    // Class 26 keeps its symbol values 1, 2, 4 and 5: two points for the later block kinds.
    const text_block_attributes& a = b.attributes;
    // annotation_handoff writes the kept format into this same word only after the hand-off, so
    // the points follow the value the block held before.
    const bool early = ints[ANNOTATION_KIND_WORD] < 3;
    const double first[2] = {early ? a.values[0] : a.symbol_values[0],
                             early ? a.values[1] : a.symbol_values[1]};
    const double second[2] = {early ? a.value_a : a.symbol_values[3],
                              early ? a.value_b : a.symbol_values[4]};
    point_a[0] = first[0];
    point_a[1] = first[1];
    point_b[0] = second[0];
    point_b[1] = second[1];
    point_a[2] = point_b[2] = b.placed[2];  // the depth of the block's plane
    pair[0] = a.words[0];
    pair[1] = a.words[1];
    *word_a = a.words[2];
    *word_b = a.flag_word;
}

// Runs after the entity and the hand-off are closed; the second format word is 3 in every mode and
// must be set before the closing sequence starts.
void annotation_handoff_end(std::uint32_t tag) {
    handoff_second_format_word_set(3);
    handoff_closing_sequence(tag);
}

// Rounds up to whole words and expects bytes of 0 or more. 5 bytes give 2 words with 3 to fill, 4
// give 1 with 0, and an empty text gives 0 and 0.
void handoff_word_count(std::int32_t bytes, std::int32_t* words, std::int32_t* fill) {
    const std::int32_t remainder = bytes % HANDOFF_WORD_BYTES;
    *words = bytes / HANDOFF_WORD_BYTES + (remainder != 0 ? 1 : 0);
    *fill = remainder != 0 ? HANDOFF_WORD_BYTES - remainder : 0;
}
