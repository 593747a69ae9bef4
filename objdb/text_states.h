// The annotation layout state that the display pipeline and picking save and restore around a
// walk over annotation texts: the stack of saved text-layout states (at most five; each level a
// whole copy of the layout record, the font buffers, the stroke state and the four drawing
// words), the layout's mode word, the re-layout of a view's annotation texts, the layout's text
// height and line count, and the mark query of a view's entities. Included through objdb/objdb.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"

constexpr std::int32_t TEXT_STATE_STACK_DEPTH = 5;

// Saves the text layout's state at the next level; restores and drops the deepest saved one.
void bridge_context_push();
void bridge_context_pop();
std::int32_t bridge_context_depth();

// The four words of the current drawing state (two pairs), read by the display pipeline and
// picking while an annotation block is drawn; saved and restored with the layout's state.
constexpr std::int32_t TEXT_DRAWING_WORDS = 4;
std::int32_t* text_drawing_words();

// The layout's mode word: 1 lays texts out as they are drawn, 2 keeps the layout suspended while
// a walk measures the texts.
constexpr std::int32_t ANNOTATION_LAYOUT_NORMAL = 1;
constexpr std::int32_t ANNOTATION_LAYOUT_SUSPENDED = 2;
std::int32_t annotation_layout_mode_get();
void annotation_layout_mode_set(std::int32_t mode);
// The same word by address: operation 1 stores *value, any other reads the word into *value. In
// the suspended mode a block's view scale leaves out the view-scale factor unless the device does
// the viewing itself.
constexpr std::int32_t ANNOTATION_MODE_STORE = 1;
void annotation_scale_mode_access(const std::int32_t* mode, std::int32_t* value);
// Lays the annotation texts shown in the view slot out again: every annotation block of the view
// that follows the view's scale gives up the scale it was drawn at (annotation_view_scale_undo_all,
// objdb/view_scales.h), so that it is scaled anew to the view as the view now stands.
void annotation_texts_relayout(std::int32_t slot);
// The text height and the line count of the layout's current text.
double annotation_layout_text_height();
std::int32_t annotation_layout_line_count();
// The mark query of the object services for an entity of a view slot: *out and the answer are 1
// when the entity is an annotation block that follows the slot's view (its size is set by the
// view's scale, so laying the view's texts out again changes it); else 0.
std::int32_t view_entity_mark_query(const std::int32_t* slot, const entity_tag* tag,
                                    std::int32_t* out);
