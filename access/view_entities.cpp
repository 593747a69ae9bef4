// The view entities that the view module makes for a named view, and the list entity beside each:
// a view entity (class 60) of the current model keeps two values of one double each (the first
// overwritten, the second a list that grows), two words and a reference to its list entity, and
// the list entity keeps a list of words; the view it is stored from adds the slot's binding
// word, translation, scale, window, fourth row, three-double field, factor, mode word and its own
// attribute block. A new view entity starts with the first double and both
// words 0, so that the writers that overwrite them have a row to write.
#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/attr_rows_inner.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "runtime/report.h"

using namespace access_keys;

void view_entity_make(entity_tag* out) {
    const std::int32_t view_class = CLASS_VIEW.value, subtype = 0;
    entity_create_in_context(&view_class, &subtype, out);
    const double zero = 0.0;
    const std::int32_t none = 0;
    first_row_reals_write(*out, VIEW_DOUBLE_A, &zero);
    first_row_ints_write(*out, VIEW_WORD_A, &none);
    first_row_ints_write(*out, VIEW_WORD_B, &none);
}

void view_entity_doubles_a_put(const entity_tag* view, const double* values) {
    first_row_reals_write(*view, VIEW_DOUBLE_A, values);
}
void view_entity_doubles_b_append(const entity_tag* view, const double* values) {
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(view, &VIEW_DOUBLES_B, &one, values, &first);
}
void view_entity_int_a_put(const entity_tag* view, const std::int32_t* value) {
    first_row_ints_write(*view, VIEW_WORD_A, value);
}
void view_entity_int_b_put(const entity_tag* view, const std::int32_t* value) {
    first_row_ints_write(*view, VIEW_WORD_B, value);
}

void view_entity_binding_put(const entity_tag* view, const std::int32_t* binding) {
    first_row_ints_write(*view, VIEW_STORED_BINDING, binding);
}
void view_entity_translation_put(const entity_tag* view, const double translation[3]) {
    first_row_reals_write(*view, VIEW_STORED_TRANSLATION, translation);
}
void view_entity_scale_put(const entity_tag* view, const double* scale) {
    first_row_reals_write(*view, VIEW_STORED_SCALE, scale);
}
void view_entity_window_put(const entity_tag* view, const double window[4]) {
    first_row_reals_write(*view, VIEW_STORED_WINDOW, window);
}
void view_entity_row4_put(const entity_tag* view, const double row4[3]) {
    first_row_reals_write(*view, VIEW_STORED_ROW4, row4);
}
void view_entity_triple_put(const entity_tag* view, const double triple[3]) {
    first_row_reals_write(*view, VIEW_STORED_TRIPLE, triple);
}
void view_entity_factor_put(const entity_tag* view, const double* factor) {
    first_row_reals_write(*view, VIEW_STORED_FACTOR, factor);
}
void view_entity_mode_put(const entity_tag* view, const std::int32_t* mode) {
    first_row_ints_write(*view, VIEW_STORED_MODE, mode);
}
void view_entity_attr_block_put(const entity_tag* view, const std::int32_t block[17]) {
    first_row_ints_write(*view, VIEW_STORED_ATTR_BLOCK, block);
}
void view_entity_attr_block_clear(const entity_tag* view) {
    attr_remove(view, &VIEW_STORED_ATTR_BLOCK);  // none kept: nothing to remove
}

// A list entity of another model cannot be referred to: the link is not made, with a warning.
void view_entity_list_link(const entity_tag* view, const entity_tag* list) {
    if (entity_container_id(*view) != entity_container_id(*list)) {
        report_warning(__FILE__, __LINE__,
                       "view entity %u cannot list entity %u of another container", *view, *list);
        return;
    }
    const attribute_key inverse = attribute_key_inverse(VIEW_LIST);
    const std::int32_t one = 1;
    attr_append_refs_wrap(view, &VIEW_LIST, &inverse, &one, list);
}

void list_entity_int_append(const entity_tag* list, const std::int32_t* value) {
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_ints(list, &LIST_WORDS, &one, value, &first);
}
