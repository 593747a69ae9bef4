// Picking until it is built: the class handlers not yet built draw nothing.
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

// ---- For the class dispatch: until the class handlers are built they draw nothing (hit 0 and
// status 0, the point untouched).
namespace {
std::int32_t nothing_drawn(std::int32_t* status, std::int32_t* hit) {
    *hit = 0;
    *status = PICK_STATUS_DRAWN;
    return 0;
}
}  // namespace

#define PICK_HANDLER_PENDING(name)                                                             \
    std::int32_t name(const entity_tag*, double[3], std::int32_t* status, std::int32_t* hit) { \
        return nothing_drawn(status, hit);                                                     \
    }
PICK_HANDLER_PENDING(pick_class_placed_definition)
PICK_HANDLER_PENDING(pick_class_13)
PICK_HANDLER_PENDING(pick_class_14)
PICK_HANDLER_PENDING(pick_class_35)
PICK_HANDLER_PENDING(pick_class_45)
PICK_HANDLER_PENDING(pick_class_46)
PICK_HANDLER_PENDING(pick_class_52)
PICK_HANDLER_PENDING(pick_subdispatch_a)
PICK_HANDLER_PENDING(pick_class_87)
PICK_HANDLER_PENDING(pick_class_88)
PICK_HANDLER_PENDING(pick_class_90)
PICK_HANDLER_PENDING(pick_class_97)
PICK_HANDLER_PENDING(pick_class_98)
PICK_HANDLER_PENDING(pick_class_99)
#undef PICK_HANDLER_PENDING

