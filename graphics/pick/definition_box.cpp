// The outline of a placed definition by its box.
#include "graphics/pick/definition_box.h"

#include <algorithm>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/model_services.h"

namespace {
// The stored box reads as eight corners: the first the maximum corner, the eighth the minimum.
constexpr std::int32_t BOX_CORNER_WORDS = 24;
constexpr std::int32_t BOX_MINIMUM_CORNER = 21;

bool placed_definition(const entity_tag* tag) {
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    return entity_class == CLASS_PLACED_DEFINITION.value ||
           (entity_class >= CLASS_PLACED_BOX_FIRST.value &&
            entity_class <= CLASS_PLACED_BOX_LAST.value);
}
}  // namespace

void definition_box_get(const entity_tag* tag, const std::int32_t*, double box[6]) {
    for (int k = 0; k < 3; ++k) {
        box[2 * k] = DEFINITION_BOX_START;
        box[2 * k + 1] = -DEFINITION_BOX_START;
    }
    if (*tag == 0 || entity_exists(tag) == 0 || !placed_definition(tag)) return;
    // The model keeps the definition's box, in the definition's own terms, with the placement;
    // it is placed along the placement's axes at its insertion point.
    double corners[BOX_CORNER_WORDS];
    entity_box_get(*tag, corners);
    const double* high = corners;
    const double* low = corners + BOX_MINIMUM_CORNER;
    for (int axis = 0; axis < 3; ++axis)
        if (!(low[axis] <= high[axis])) return;  // the placement keeps no box
    double axes[9] = {}, insertion[3] = {};
    (void)class10_frame_get(tag, axes, insertion);
    for (int k = 0; k < 8; ++k) {
        const double local[3] = {(k & 1) != 0 ? high[0] : low[0], (k & 2) != 0 ? high[1] : low[1],
                                 (k & 4) != 0 ? high[2] : low[2]};
        for (int c = 0; c < 3; ++c) {
            const double placed =
                insertion[c] + local[0] * axes[c] + local[1] * axes[3 + c] + local[2] * axes[6 + c];
            box[2 * c] = std::min(box[2 * c], placed);
            box[2 * c + 1] = std::max(box[2 * c + 1], placed);
        }
    }
}

void view_point_map(const std::int32_t* view, const double point[3], double out[3]) {
    double rows[9], translation[3];
    view_get_rotation(view, rows);
    view_get_translation(view, translation);
    for (int i = 0; i < 3; ++i) {
        out[i] = 0.0;
        for (int j = 0; j < 3; ++j) out[i] += rows[3 * i + j] * (point[j] - translation[j]);
    }
}

void definition_box_draw(const entity_tag* tag, const std::int32_t* view) {
    double box[6];
    definition_box_get(tag, view, box);
    if (box[0] > box[1] || box[2] > box[3]) return;  // nothing of the definition has a box
    const double corners[4][3] = {{box[0], box[2], box[4]},
                                  {box[1], box[2], box[4]},
                                  {box[1], box[3], box[4]},
                                  {box[0], box[3], box[4]}};
    double mapped[4][3];
    for (int c = 0; c < 4; ++c) view_point_map(view, corners[c], mapped[c]);
    (void)polyline_begin();
    for (int c = 0; c < 4; ++c) {
        double window[3], start[3], end[3];
        std::int32_t visible = 0, drawn = 0;
        (void)display_move_to(mapped[c], window, &visible);
        (void)display_line_to(mapped[(c + 1) % 4], start, &visible, end, &drawn);
    }
    (void)polyline_end();
}
