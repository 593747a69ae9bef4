// Entity labels (entity_labels.cpp): a named entity shows its name as a label at its label point
// in one view, the label view. The host draws the text through a callback it installs; the
// display decides whether a label is due and where it goes, and highlights the labelled entity
// and its kernel items through their display records while the label is drawn. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Options ------------------------------------------------------------------------------------
// Bit value 1: labels are on; 2: labels are tied to the current view rather than to each entity's
// own view.
constexpr std::int32_t LABELS_ON = 1;
constexpr std::int32_t LABELS_IN_CURRENT_VIEW = 2;
// The longest name a label shows; longer names are cut.
constexpr std::int32_t LABEL_NAME_MAX = 32;
// Words of the label class mask: bit k for the entities of model class k.
constexpr std::int32_t LABEL_CLASS_MASK_WORDS = 8;

void label_options_set(std::int32_t options);
std::int32_t label_options_get();
// The view binding in which labels are shown.
void label_view_set(std::int32_t binding);
std::int32_t label_view_get();
void label_class_mask_set(const std::int32_t mask[LABEL_CLASS_MASK_WORDS]);
void label_class_allow(std::int32_t class_code);

// ---- The host's callbacks
// -------------------------------------------------------------------------
struct label_callbacks {
    void (*a)(void* pointer);
    // Draws the label: the point, the name and its length, the point again; drawn 1 when it drew.
    void (*b)(const double* point, const char* name, std::int32_t length, const double* at,
              std::int32_t* drawn);
    std::int64_t (*c)(std::int32_t a, std::int32_t b, std::int32_t c);
    std::int32_t (*d)(entity_tag first, entity_tag second, std::int32_t flag);
};
void label_callbacks_set(const label_callbacks& callbacks);
void label_callback_a_call(void* pointer);
std::int64_t label_callback_c_call(std::int32_t a, std::int32_t b, std::int32_t c);
// Callback d with the entity twice and (mode is 1); without it the truth value of (mode is 1).
std::int32_t label_callback_d_call(const entity_tag* entity, const std::int32_t* mode);
std::int32_t label_callback_d_call_b(std::int32_t a, std::int32_t b);
void label_text_draw(const char* name, std::int32_t length, const double* point,
                     std::int32_t* drawn);

// ---- Labels -------------------------------------------------------------------------------------
// 1 when the entity is labelled now: labels are on, it has a name (cut to LABEL_NAME_MAX
// characters into name, which holds LABEL_NAME_MAX + 1), it is seen in the label view and its
// label point projects into the window.
std::uint8_t label_data_get(entity_tag entity, char* name, std::int32_t* length, double point[3]);
// Draws the entity's label when it has one; when the callback drew it and found is still 0, found
// becomes 1 and window_point the label point in window coordinates.
void label_draw(entity_tag entity, double window_point[3], std::int32_t* found);
void label_draw_ref(const entity_tag* entity, double window_point[3], std::int32_t* flag);
// 1 once a label was drawn (cleared by label_drawn_clear).
std::int32_t label_drawn_get();
void label_drawn_clear();

// Highlights the labelled entities of the list and their kernel items (kind 1: the first item
// list in mode 3, else the second in mode 2) and, with flag 0, the records of the second entity
// collection.
void label_highlight_items(std::int32_t kind, std::int32_t flag, const entity_tag* entities,
                           std::int32_t count);
void label_highlight_entity(entity_tag entity, std::int32_t mode, std::int32_t keep,
                            std::int32_t force, std::int32_t record);
void label_highlight_finish(entity_tag entity, std::int32_t mode, std::int32_t keep,
                            std::int32_t record);
