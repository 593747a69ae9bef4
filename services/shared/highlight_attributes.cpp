// The highlight pen beyond its colour: the line style and width class a highlighted entity is
// drawn with. The colour stays the display's (highlight_colour_get); the style and width are kept
// here for the session.
#include "services/shared/model_services.h"

namespace {
struct HighlightPen {
    std::int32_t style = 0;
    std::int32_t width_plus_one = 0;
};
HighlightPen& highlight_pen() {
    static HighlightPen pen;
    return pen;
}
}  // namespace

void highlight_attributes_get(std::int32_t* colour, std::int32_t* style,
                              std::int32_t* width_plus_one) {
    *colour = highlight_colour_get();
    *style = highlight_pen().style;
    *width_plus_one = highlight_pen().width_plus_one;
}

void highlight_style_width_set(std::int32_t style, std::int32_t width_plus_one) {
    highlight_pen() = {style, width_plus_one};
}
