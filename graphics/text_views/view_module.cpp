// Display-wide values of the view module and the display operations that run through the view
// slots: the module word, the closing of every slot bound to a key, the display level of the
// entity whose views are redisplayed, the hold on display updates, the 2D box of an entity under
// the working matrix, and the working matrix of the display pipeline.
#include <cstring>

#include "access/accessors.h"
#include "app/app.h"
#include "curves/curves.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "runtime/hooks.h"

namespace {

// A session in this mode shows no display updates of its own.
constexpr std::int32_t SECONDARY_QUIET = 2;
// The display attribute that holds an entity's display level.
constexpr std::int32_t LEVEL_ATTRIBUTE = 7;
// An empty box: every minimum above every maximum.
constexpr double EMPTY_MIN = 1.0e10, EMPTY_MAX = -1.0e10;

struct ViewModule {
    std::int32_t module_word = 0;
    std::int32_t bound_level = 0;  // of the bound entity while it is redisplayed, else 0
    std::uint8_t update_pending = 0;
    std::uint8_t update_hold = 0;
    std::int32_t box_flag = 0;  // the first argument of the pipeline's entity box
    // Only the translation elements 4, 8 and 12 of this matrix are written.
    double translation_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
constinit ViewModule module;

void update_run() {
    if (secondary_mode_get() != SECONDARY_QUIET) display_update_hook();
}

}  // namespace

std::int32_t view_module_word_get() {
    return module.module_word;
}
void view_module_word_set(const std::int32_t* value) {
    module.module_word = *value;
}

std::int32_t views_close_by_binding(const std::int32_t* binding) {
    for (;;) {
        std::int32_t slot = 0, status_word = 0;
        view_slot_of_binding_first(binding, &slot);
        if (slot == 0) return 0;
        view_slot_close(&slot, &status_word);
    }
}

std::int32_t bound_entity_display_level_get() {
    return module.bound_level;
}
void bound_entity_display_level_set(const std::uint32_t* tag) {
    module.bound_level = entity_display_attr_get(*tag, LEVEL_ATTRIBUTE);
}
void bound_entity_display_level_clear() {
    module.bound_level = 0;
}

void display_update_mark_pending() {
    module.update_pending = 1;
}
void display_update_mark_pending_b() {
    display_update_mark_pending();
}
void display_update_clear_pending() {
    module.update_pending = 0;
}
void display_update_request() {
    if (module.update_hold != 0) {
        module.update_pending = 1;
        return;
    }
    module.update_pending = 0;
    update_run();
}
void display_update_request_b() {
    display_update_request();
}
void display_update_flush() {
    if (module.update_pending == 0) return;
    module.update_pending = 0;
    update_run();
}
void display_update_hold() {
    module.update_hold = 1;
}
void display_update_hold_b() {
    display_update_hold();
}
void display_update_release() {
    module.update_hold = 0;
    if (module.update_pending != 0) display_update_request();
}
void display_update_release_b() {
    display_update_release();
}
std::uint8_t display_update_pending_get() {
    return module.update_pending;
}

void entity_box_under_matrix(const std::uint32_t* tag, const void*, const double matrix[16],
                             double box[6]) {
    std::int32_t entity_class = 0, subtype = 0, status_word = 0;
    entity_class_subtype_get(tag, &entity_class, &subtype);
    entity_box_compute(module.box_flag, *tag, entity_class, subtype, matrix, box, &status_word);
}

std::int32_t entity_view_box_2d(const std::int32_t* flag, const std::uint32_t* tag,
                                const std::int32_t* entity_class, const std::int32_t* subtype,
                                double out[4], std::int32_t* status_out) {
    double working[16];
    view_working_matrix_get(working);
    double box[6] = {EMPTY_MIN, EMPTY_MIN, EMPTY_MIN, EMPTY_MAX, EMPTY_MAX, EMPTY_MAX};
    entity_box_compute(*flag, *tag, *entity_class, *subtype, working, box, status_out);
    if (*status_out == 0) return 0;
    out[0] = box[0];
    out[1] = box[1];
    out[2] = box[3];
    out[3] = box[4];
    return 0;
}

// A perspective slot's working matrix keeps its perspective and moves the translation in front
// of it (the translation matrix times the view matrix, both by rows); a parallel slot's is its
// matrix without translation.
std::int32_t view_working_matrix_set(const std::int32_t* slot) {
    double matrix[16], working[16];
    view_get_matrix(slot, matrix);
    std::int32_t full = 0;
    view_get_full_matrix_flag(slot, &full);
    if (full != 1) {
        matrix[3] = matrix[7] = matrix[11] = 0.0;
        view_working_matrix_store(matrix);
        return 0;
    }
    double* t = module.translation_matrix;
    t[3] = -matrix[3];
    t[7] = -matrix[7];
    t[11] = -matrix[11];
    mat4_product(matrix, t, working);
    view_working_matrix_store(working);
    return 0;
}
