// The stack of saved text-layout states: each level keeps whole copies of the layout record, the
// font buffers, the stroke state and the drawing words; pops bring them back deepest first, and a
// push beyond five levels or a pop of an empty stack is refused without changing the depth.
#include <gtest/gtest.h>

#include "graphics/display/text_strokes.h"
#include "graphics/text_views/text_layout.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

// Marks every saved block with the level's number at a place where a shallow copy would show.
void text_states_mark(std::int32_t n) {
    text_state().char_height = 1.5 * n;
    text_state().line_buffer[TEXT_LINE_CAPACITY - 1] = static_cast<char>('a' + n);
    text_state().line_count = n;
    text_fonts().glyph_words[FONT_GLYPH_WORDS - 1] = static_cast<std::int16_t>(100 + n);
    text_fonts().cached_font_id = n;
    text_stroke_state_get().symbol_params_b[TEXT_SYMBOL_PARAMS - 1] = 0.25 * n;
    text_stroke_state_get().item_code = n;
    for (std::int32_t w = 0; w < TEXT_DRAWING_WORDS; ++w) text_drawing_words()[w] = 10 * n + w;
}

void text_states_expect(std::int32_t n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(text_state().char_height, 1.5 * n);
    EXPECT_EQ(text_state().line_buffer[TEXT_LINE_CAPACITY - 1], static_cast<char>('a' + n));
    EXPECT_EQ(text_state().line_count, n);
    EXPECT_EQ(annotation_layout_text_height(), 1.5 * n);
    EXPECT_EQ(annotation_layout_line_count(), n);
    EXPECT_EQ(text_fonts().glyph_words[FONT_GLYPH_WORDS - 1], 100 + n);
    EXPECT_EQ(text_fonts().cached_font_id, n);
    EXPECT_EQ(text_stroke_state_get().symbol_params_b[TEXT_SYMBOL_PARAMS - 1], 0.25 * n);
    EXPECT_EQ(text_stroke_state_get().item_code, n);
    for (std::int32_t w = 0; w < TEXT_DRAWING_WORDS; ++w)
        EXPECT_EQ(text_drawing_words()[w], 10 * n + w);
}

TEST(TextStates, FivePushesAreRestoredInReverseAndTheStackRefusesToGoBeyondItsEnds) {
    ASSERT_TRUE(mem_init(mem_error_report));
    text_layout_reset();
    text_stroke_state_reset();
    ASSERT_EQ(bridge_context_depth(), 0);
    for (std::int32_t n = 0; n < TEXT_STATE_STACK_DEPTH; ++n) {
        text_states_mark(n);
        EXPECT_EQ(testsupport::raised([] { bridge_context_push(); }), 0);
        EXPECT_EQ(bridge_context_depth(), n + 1);
    }
    text_states_mark(TEXT_STATE_STACK_DEPTH);
    EXPECT_EQ(testsupport::raised([] { bridge_context_push(); }), TEXT_STATE_STACK_FULL);
    EXPECT_EQ(bridge_context_depth(), TEXT_STATE_STACK_DEPTH);
    text_states_expect(TEXT_STATE_STACK_DEPTH);  // a refused push changes nothing

    for (std::int32_t n = TEXT_STATE_STACK_DEPTH - 1; n >= 0; --n) {
        EXPECT_EQ(testsupport::raised([] { bridge_context_pop(); }), 0);
        EXPECT_EQ(bridge_context_depth(), n);
        text_states_expect(n);
        text_states_mark(n + 20);  // what a walk leaves behind is dropped by the next pop
    }
    EXPECT_EQ(testsupport::raised([] { bridge_context_pop(); }), TEXT_STATE_STACK_EMPTY);
    EXPECT_EQ(bridge_context_depth(), 0);
    text_states_expect(20);
}

TEST(TextStates, TheModeWordIsOneWordByValueAndByAddress) {
    struct mode_case {
        std::int32_t operation, value, read_back;
    };
    const mode_case cases[] = {
        {ANNOTATION_MODE_STORE, ANNOTATION_LAYOUT_SUSPENDED, ANNOTATION_LAYOUT_SUSPENDED},
        {0, 7, ANNOTATION_LAYOUT_SUSPENDED},  // any other operation only reads
        {ANNOTATION_MODE_STORE, ANNOTATION_LAYOUT_NORMAL, ANNOTATION_LAYOUT_NORMAL},
        {2, 9, ANNOTATION_LAYOUT_NORMAL},
    };
    for (const mode_case& c : cases) {
        std::int32_t value = c.value;
        annotation_scale_mode_access(&c.operation, &value);
        EXPECT_EQ(annotation_layout_mode_get(), c.read_back);
        if (c.operation != ANNOTATION_MODE_STORE) {
            EXPECT_EQ(value, c.read_back);
        }
    }
    annotation_layout_mode_set(ANNOTATION_LAYOUT_SUSPENDED);
    const std::int32_t read = 0;
    std::int32_t value = 0;
    annotation_scale_mode_access(&read, &value);
    EXPECT_EQ(value, ANNOTATION_LAYOUT_SUSPENDED);
    annotation_layout_mode_set(ANNOTATION_LAYOUT_NORMAL);
}

}  // namespace
