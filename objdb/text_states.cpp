// The stack of saved text-layout states and the annotation layout's mode word. A walk that lays
// annotation texts out for measuring pushes the layout's state first and pops it afterwards, so
// that the text being drawn around the walk goes on exactly as it was: each level keeps its own
// whole copies of the layout record, the font buffers and the stroke state, and the four drawing
// words.
#include "objdb/text_states.h"

#include <array>
#include <cstring>

#include "graphics/display/text_strokes.h"
#include "graphics/text_views/text_layout.h"
#include "runtime/heap.h"

namespace {

struct text_state_level {
    text_layout_state* layout = nullptr;
    font_buffers* fonts = nullptr;
    text_stroke_state* strokes = nullptr;
    std::int32_t* words = nullptr;
};

struct text_state_stack {
    std::int32_t depth = 0;
    std::int32_t layout_mode = ANNOTATION_LAYOUT_NORMAL;
    std::array<std::int32_t, TEXT_DRAWING_WORDS> drawing_words{};
    std::array<text_state_level, TEXT_STATE_STACK_DEPTH> levels{};
};
constinit text_state_stack text_states;

// A copy of the block in a fresh block of the default pool.
template <typename T>
T* text_state_copy_out(const T* block, std::int32_t count = 1) {
    const auto bytes = static_cast<std::int32_t>(sizeof(T)) * count;
    auto* copy = static_cast<T*>(mem_alloc(bytes));
    std::memcpy(copy, block, static_cast<std::size_t>(bytes));
    return copy;
}

// Puts the copy back into the block and frees it.
template <typename T>
void text_state_copy_back(T* block, T*& copy, std::int32_t count = 1) {
    std::memcpy(block, copy, sizeof(T) * static_cast<std::size_t>(count));
    mem_free(copy);
    copy = nullptr;
}

}  // namespace

void bridge_context_push() {
    if (text_states.depth >= TEXT_STATE_STACK_DEPTH)
        report_error_code(__FILE__, __LINE__, TEXT_STATE_STACK_FULL,
                          "no room for a further text state");
    text_state_level& level = text_states.levels[static_cast<std::size_t>(text_states.depth)];
    level.layout = text_state_copy_out(&text_state());
    level.fonts = text_state_copy_out(&text_fonts());
    level.strokes = text_state_copy_out(&text_stroke_state_get());
    level.words = text_state_copy_out(text_states.drawing_words.data(), TEXT_DRAWING_WORDS);
    ++text_states.depth;
}

void bridge_context_pop() {
    if (text_states.depth <= 0)
        report_error_code(__FILE__, __LINE__, TEXT_STATE_STACK_EMPTY, "no text state saved");
    --text_states.depth;
    text_state_level& level = text_states.levels[static_cast<std::size_t>(text_states.depth)];
    text_state_copy_back(&text_state(), level.layout);
    text_state_copy_back(&text_fonts(), level.fonts);
    text_state_copy_back(&text_stroke_state_get(), level.strokes);
    text_state_copy_back(text_states.drawing_words.data(), level.words, TEXT_DRAWING_WORDS);
}

std::int32_t bridge_context_depth() {
    return text_states.depth;
}

std::int32_t* text_drawing_words() {
    return text_states.drawing_words.data();
}

std::int32_t annotation_layout_mode_get() {
    return text_states.layout_mode;
}

void annotation_layout_mode_set(std::int32_t mode) {
    text_states.layout_mode = mode;
}

void annotation_scale_mode_access(const std::int32_t* mode, std::int32_t* value) {
    if (*mode == ANNOTATION_MODE_STORE)
        text_states.layout_mode = *value;
    else
        *value = text_states.layout_mode;
}

double annotation_layout_text_height() {
    return text_state().char_height;
}

std::int32_t annotation_layout_line_count() {
    return text_state().line_count;
}
