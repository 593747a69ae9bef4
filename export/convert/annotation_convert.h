// The steps that the converters of annotation blocks (classes 25 and 26) run on the neutral
// annotation they make (class 250 or 260): the common step (settings that differ from the
// model's, origin, attachments, reference-line fractions, owned entities), the item geometry
// (strokes, arc strokes, text lines, marks, extent, dimension symbol or layout record), the stroke
// symbols (of a symbol annotation, of leader ends, named in a text line), and the note text and
// member groups. Each takes the model entity by value and returns a status: 0, a store status
// (export/neutral/neutral.h) or the step's own (see each).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"

// ---- Settings, origin and attachments -----------------------------------------------------------
// Runs first for every annotation. 0, the status of the owned entities' conversion, or
// OWNED_NONE_RECORDED when the annotation owns entities of which none could be recorded; a store
// or attachment failure of the earlier steps ends that step and is counted by the caller through
// the flag of nattr_attach_kinds element 1 (0 when attachments failed).
constexpr std::int32_t OWNED_NONE_RECORDED = 4;
std::int32_t annotation_common_convert(entity_tag entity, neutral_entity* annotation,
                                       std::int32_t list_index);
// Class 26, subtypes 6 and 7: where the two reference lines meet, as a fraction along each (two
// elements of nattr_line_fractions; both 0 for parallel lines). 0 at once for any other
// annotation or when a reference is missing; LINES_UNRESOLVED for an intersection that cannot
// be found.
constexpr std::int32_t LINES_UNRESOLVED = -21;
std::int32_t annotation_line_pair_params(entity_tag entity, neutral_entity* annotation,
                                         std::int32_t list_index);

// ---- Item geometry ------------------------------------------------------------------------------
// The annotation's items as 2D geometry in its plane. LAYOUT_UNMARKED (with catalogue message 514)
// for a layout annotation without a marked line; the status of a text layout that fails while
// the annotation has nothing else to show.
constexpr std::int32_t LAYOUT_UNMARKED = -8;
std::int32_t annotation_items_convert(entity_tag entity, neutral_entity* annotation);

// ---- Stroke symbols -----------------------------------------------------------------------------
// Mode SYMBOL_OF_ANNOTATION draws the symbol of a symbol annotation (class 25, subtype 10) and
// records its extent; mode SYMBOLS_OF_LEADERS the end symbols of its straight and arc leaders.
// -1 for another mode; the status of the symbol annotation's point pair when it has none.
constexpr std::int32_t SYMBOL_OF_ANNOTATION = 0;
constexpr std::int32_t SYMBOLS_OF_LEADERS = 1;
std::int32_t annotation_symbols_convert(std::int32_t mode, entity_tag entity,
                                        neutral_entity* annotation);
// Draws the symbol named by a text line "<%name>" at the line's position, sized by its layout
// frame (six values); -1 when the library has no strokes for the name.
std::int32_t stroke_symbol_text_convert(entity_tag entity, neutral_entity* annotation,
                                        const char* line, const double position[2],
                                        const double frame[6]);
// Appends the pen-down strokes of the stroke words (the count word first, then the words; at
// most SYMBOL_STROKES_DRAWN are drawn) through the placement (a frame of twelve doubles, the
// rows its axes, then its origin) as strokes of code 15. The store's status.
constexpr std::int32_t SYMBOL_STROKES_DRAWN = 512;
std::int32_t stroke_symbol_segments_add(const std::int32_t* words, double x_scale, double y_scale,
                                        const double placement[12], neutral_entity* annotation);
// The placement of a symbol is stroke_symbol_placement (curves/symbol_placement.h), which
// picking shares.
// The extent of the annotation appended to nattr_extent_box when it has one.
std::int32_t annotation_extent_store(entity_tag entity, neutral_entity* annotation);

// ---- Note text and member groups ----------------------------------------------------------------
std::int32_t annotation_note_convert(entity_tag entity, std::int32_t list_index,
                                     neutral_entity* annotation);
// Status 2 of a member's conversion counts as success.
std::int32_t annotation_groups_convert(entity_tag entity, std::int32_t list_index,
                                       neutral_entity* annotation);
