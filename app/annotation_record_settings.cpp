// The annotation settings a cut annotation keeps in its parameter record (app.h): the arrow
// block's six shared values (from its place 8: the reach past the view, the stroke length, the
// arrow length, the fill value, the opening angle, the trim shift), the arrow style and fill and
// the member mode. The display values are the session's.
#include <algorithm>

#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/drawing_session.h"
#include "app/member_ends.h"
#include "runtime/heap.h"

namespace {

// The places of the arrow block the settings take, in the settings' order.
constexpr std::int32_t ARROW_SETTINGS_FIRST = ARROW_BEYOND_VIEW;
constexpr std::int32_t ARROW_SETTINGS = 6;

}  // namespace

void annotation_record_settings_get(std::uint32_t entity, annotation_settings* out) {
    *out = *annotation_settings_current();
    if (entity == 0) return;
    double* block = param_field_reals(PARAM_ARROW_BLOCK, entity);
    const double* values = block + ARROW_SETTINGS_FIRST;
    out->extension = values[0];
    out->stroke_length = values[1];
    out->arrow_length = values[2];
    out->fill_value = values[3];
    out->arrow_angle = values[4];
    out->trim_shift = values[5];
    mem_free(block);
    out->arrow_style = param_field_int(PARAM_ARROW_STYLE, entity);
    out->arrow_fill = param_field_int(PARAM_ARROW_FILL, entity);
    out->member_mode = param_field_int(PARAM_MEMBER_MODE, entity);
}

void annotation_record_settings_set(std::uint32_t entity, const annotation_settings* record) {
    if (entity == 0) return;
    double* block = param_field_reals(PARAM_ARROW_BLOCK, entity);
    const double values[ARROW_SETTINGS] = {record->extension,  record->stroke_length,
                                           record->arrow_length, record->fill_value,
                                           record->arrow_angle, record->trim_shift};
    std::copy(values, values + ARROW_SETTINGS, block + ARROW_SETTINGS_FIRST);
    (void)set_param_field(PARAM_ARROW_BLOCK, entity, block);
    mem_free(block);
    (void)set_param_field(PARAM_ARROW_STYLE, entity, &record->arrow_style);
    (void)set_param_field(PARAM_ARROW_FILL, entity, &record->arrow_fill);
    (void)set_param_field(PARAM_MEMBER_MODE, entity, &record->member_mode);
}
