// Picking until it is built: the class handlers not yet built draw nothing, no render session
// runs and no layout view starts.
#include "graphics/pick/pick.h"

#include <cmath>

#include "graphics/display/projection.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

// ---- For the accessor and curve layers: a symbol lands at its origin, no candidate is kept.
void pick_test_frame_point(const std::uint32_t* tag, const std::int32_t*, const double* origin,
                           const double*, const double* length, double* point_out,
                           std::int32_t* hit_out) {
#ifdef MDDXF_TEST_HOOKS
    if (const pick_recorder* recorder = pick_recorder_get(); recorder != nullptr)
        recorder->symbol(*tag, origin, *length);
#else
    (void)tag;
    (void)length;
#endif
    for (std::int32_t k = 0; k < 3; ++k) point_out[k] = origin[k];
    *hit_out = 0;
}
void pick_test_variant_a(const double* position, const double* height, const double* angle,
                         const std::int32_t* count, const char* text, const void*,
                         std::int32_t* hit_out, const void*) {
#ifdef MDDXF_TEST_HOOKS
    if (const pick_recorder* recorder = pick_recorder_get(); recorder != nullptr)
        recorder->text(position, *height, *angle, text, *count);
#else
    (void)position;
    (void)height;
    (void)angle;
    (void)count;
    (void)text;
#endif
    *hit_out = 0;
}
void pick_candidate_add(std::uint32_t) {}

// Every model is in the unit system whose lengths need no factor.
void length_unit_factor(const std::uint32_t*, double* out) {
    *out = 1.0;
}

// The text layout's item colour and width: no item carries its own, so the entity's colour and
// width class 1 are used.
void geometry_get_kind5(const std::int32_t*, std::int32_t* colour_out) {
    *colour_out = 0;
}
void geometry_get_by_kind(const std::int32_t*, std::int32_t* width_out) {
    *width_out = 0;
}

// Annotation items played back from a display stream are not hit-tested until their handlers are
// built.
void pick_annotation_item(const std::int32_t*, std::int32_t* hit_out, double point_out[3]) {
    *hit_out = 0;
    point_out[0] = point_out[1] = point_out[2] = 0.0;
}


// ---- For the view mapping: until the layout views are built a device takes view units (a unit
// mapping block at the view's scale), and a sheet's window is its size from the origin in display
// units.
void device_view_mapping_set(const std::int32_t* slot) {
    constexpr double UNIT_BLOCK[6] = {1, 0, 1, 0, 1, 0};
    double scale = 0.0;
    view_get_scale(slot, &scale);
    view_mapping_block_set(UNIT_BLOCK, scale);
}
void sheet_window_get(const entity_tag* frame, double window_out[4]) {
    double size[2] = {};
    if (*frame != 0) sheet_size_get(*frame, size);
    window_out[0] = 0.0;
    window_out[1] = size[1];
    window_out[2] = 0.0;
    window_out[3] = size[0];
}

// ---- For the device options: until the layout views keep options of their own, nothing follows
// a load.
void device_options_loaded_hook() {}

// ---- For the class dispatch: until the class handlers are built they draw nothing (hit 0 and
// status 0, the point untouched), and no render session runs for a compound entity.
namespace {
std::int32_t nothing_drawn(std::int32_t* status, std::int32_t* hit) {
    *hit = 0;
    *status = PICK_STATUS_DRAWN;
    return 0;
}
#ifdef MDDXF_TEST_HOOKS
constinit std::int32_t session_answer = 0;
#endif
}  // namespace

#define PICK_HANDLER_PENDING(name)                                                             \
    std::int32_t name(const entity_tag*, double[3], std::int32_t* status, std::int32_t* hit) { \
        return nothing_drawn(status, hit);                                                     \
    }
PICK_HANDLER_PENDING(pick_class_placed_definition)
PICK_HANDLER_PENDING(pick_class_13)
PICK_HANDLER_PENDING(pick_class_14)
PICK_HANDLER_PENDING(pick_display_list_class)
PICK_HANDLER_PENDING(pick_class_29)
PICK_HANDLER_PENDING(pick_class_35)
PICK_HANDLER_PENDING(pick_class_44)
PICK_HANDLER_PENDING(pick_class_45)
PICK_HANDLER_PENDING(pick_class_46)
PICK_HANDLER_PENDING(pick_class_52)
PICK_HANDLER_PENDING(pick_class_71)
PICK_HANDLER_PENDING(pick_class_85)
PICK_HANDLER_PENDING(pick_subdispatch_a)
PICK_HANDLER_PENDING(pick_class_87)
PICK_HANDLER_PENDING(pick_class_88)
PICK_HANDLER_PENDING(pick_class_89)
PICK_HANDLER_PENDING(pick_class_90)
PICK_HANDLER_PENDING(pick_class_97)
PICK_HANDLER_PENDING(pick_class_98)
PICK_HANDLER_PENDING(pick_class_99)
PICK_HANDLER_PENDING(pick_class_140)
PICK_HANDLER_PENDING(pick_class_141)
PICK_HANDLER_PENDING(pick_class_142)
PICK_HANDLER_PENDING(pick_class_191)
PICK_HANDLER_PENDING(pick_class_196)
PICK_HANDLER_PENDING(pick_class_197)
PICK_HANDLER_PENDING(pick_class_202)
#undef PICK_HANDLER_PENDING

std::int32_t render_session_run(const entity_tag*) {
#ifdef MDDXF_TEST_HOOKS
    return session_answer;
#else
    return 0;
#endif
}
#ifdef MDDXF_TEST_HOOKS
void render_session_answer_set(std::int32_t answer) {
    session_answer = answer;
}
#endif

// ---- For the list walks: until the layout views are built no frame outline is drawn and no
// sub-view is started.
void view_frame_draw(const std::int32_t*, const entity_tag*, const std::int32_t*) {}
void layout_view_start(const std::int32_t*, const entity_tag*, const std::int32_t*,
                       const entity_tag*, std::int32_t* started) {
    *started = 0;
}
void layout_view_end() {}
void layout_frame_outline_draw() {}
