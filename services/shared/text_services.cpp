// Shared model services of the text layout: the first line of a text item and the circles of
// the text symbols.
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "services/shared/model_services.h"

void text_first_line_get(const std::uint32_t* context, const std::int32_t* item,
                         std::int32_t* length_out, std::int32_t* spare, char* characters_out,
                         std::int32_t cursor[2]) {
    *spare = 0;
    text_item_line_count_get(context, item, &cursor[0]);
    cursor[1] = 1;
    text_item_text_get(context, item, length_out, characters_out, cursor);
}

void record_pair_op(const double circle[3], const double angles[2]) {
    const double arc[6] = {angles[0], angles[1], circle[0], circle[1], 0.0, circle[2]};
    double end[3];
    std::int32_t drawn = 0;
    arc_draw(arc, end, &drawn);
}
