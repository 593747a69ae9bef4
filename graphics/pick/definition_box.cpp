// The outline of a placed definition by its box.
#include "graphics/pick/definition_box.h"

#include "access/accessors.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/extents.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

void definition_box_get(const entity_tag* tag, const std::int32_t* view, double box[6]) {
    for (int k = 0; k < 3; ++k) {
        box[2 * k] = DEFINITION_BOX_START;
        box[2 * k + 1] = -DEFINITION_BOX_START;
    }
    if (*tag == 0 || entity_exists(tag) == 0) return;  // a placement that names nothing
    std::int32_t entity_class = 0, subtype = 0, included = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    constexpr double IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    (void)entity_extent_accumulate(view, tag, &entity_class, &subtype, IDENTITY, box, &included);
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
