// The shared model services' display mode of entity creation and the per-range display mode, the
// copy of display properties from one entity to another, the drawing colours as three doubles and
// by name (the colour table entity), and the density recorded with a kernel object. Entity data
// access (access/compound.h) calls them while it creates compound entities and keeps their display
// records in step with the kernel.
#include <cmath>
#include <cstring>
#include <cstdint>

#include "graphics/display/gcontext.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"

#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "kernel_if/kernel_if.h"
#include "runtime/stacks.h"
#include "services/shared/model_services.h"

namespace {
struct DisplayModeState {
    std::int32_t mode = 0;  // 0 plain, 1 while display defaults are set, 2 view-bound creation
    std::int32_t range_mode = 0;     // 1: curves shown by their parameter ranges
    std::uint32_t colour_table = 0;  // the colour table entity, 0 until made
};
constinit DisplayModeState display_mode_state;

// The property codes that a property record carries from entity to entity: first property,
// colour, width class, line style.
constexpr std::int32_t APPLIED_CODES[] = {1, 2, 3, 4};

// The fifteen drawing colours, red, green and blue from 0 to 1.
constexpr double DRAWING_COLOURS[15][3] = {
    {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 1.0, 1.0},    {0.0, 0.0, 1.0},
    {1.0, 0.0, 1.0}, {1.0, 1.0, 1.0}, {0.5, 0.5, 0.5}, {0.75, 0.75, 0.75}, {0.5, 0.0, 0.0},
    {0.5, 0.5, 0.0}, {0.0, 0.5, 0.0}, {0.0, 0.5, 0.5}, {0.0, 0.0, 0.5},    {0.5, 0.0, 0.5}};
constexpr std::int32_t COLOUR_FALLBACK = 7;
// The names of colour 0 (the background) and of the drawing colours above, in index order.
constexpr const char* COLOUR_NAMES[COLOUR_TABLE_COLOURS] = {
    "background", "red",    "yellow", "green", "cyan",       "blue", "magenta", "white",
    "grey",       "silver", "maroon", "olive", "dark green", "teal", "navy",    "purple"};
// The colour table lives in a model of its own, never saved, so that no model's walks meet it.
constexpr const char* COLOUR_TABLE_MODEL = "colour table";
// Its class: the entities whose items are named (item names one text a row).
constexpr std::int32_t COLOUR_TABLE_CLASS = CLASS_NAMED_POINTS.value;

bool has_properties(std::uint32_t tag) {
    const persistent_object* object = tag == 0 ? nullptr : handle_to_object(tag);
    return object != nullptr && class_is_a(object->class_id, property_entity_class()) != 0;
}
}  // namespace

void display_modes_init() {
    display_mode_state = {};
}

std::int32_t current_mode_get() {
    return display_mode_state.mode;
}
void current_mode_set(const std::int32_t* mode) {
    display_mode_state.mode = *mode;
}
std::int32_t display_range_mode_get() {
    return display_mode_state.range_mode;
}
void display_range_mode_set(const std::int32_t* mode) {
    display_mode_state.range_mode = *mode;
}

std::int32_t entprop_apply(const std::uint32_t* source, const std::uint32_t* destination) {
    if (!has_properties(*source) || !has_properties(*destination)) return 1;
    for (const std::int32_t code : APPLIED_CODES) {
        property_values values{};
        entity_get_property(source, &code, &values);
        entity_set_property(destination, &code, &values);
    }
    return 0;
}

std::int32_t colour_index_of_reals(const double* rgb) {
    std::int32_t nearest = COLOUR_FALLBACK;
    double best = 0.0;
    for (std::int32_t index = 1; index <= 15; ++index) {
        const double* colour = DRAWING_COLOURS[index - 1];
        double distance = 0.0;
        for (std::int32_t k = 0; k < 3; ++k)
            distance += (colour[k] - rgb[k]) * (colour[k] - rgb[k]);
        if (index == 1 || distance < best) {
            best = distance;
            nearest = index;
        }
    }
    return nearest;
}

void colour_reals_of_index(std::int32_t index, double* rgb_out) {
    if (index < 1 || index > 15) index = COLOUR_FALLBACK;
    for (std::int32_t k = 0; k < 3; ++k) rgb_out[k] = DRAWING_COLOURS[index - 1][k];
}

std::uint32_t colour_table_entity_get() {
    std::uint32_t& table = display_mode_state.colour_table;
    if (table != 0 && handle_to_object(table) != nullptr) return table;
    const std::uint32_t model = container_create(COLOUR_TABLE_MODEL, nullptr);
    const entity_tag model_tag = container_create(model, nullptr, 0);
    table = entity_create_in_container(model_tag, COLOUR_TABLE_CLASS, 0, 0);
    const attribute_key names = access_keys::NAMES;
    for (const char* name : COLOUR_NAMES) {
        const auto length = static_cast<std::int32_t>(std::strlen(name));
        attr_append_text(&table, &names, &length, name);
    }
    return table;
}

double kernel_density_recorded(std::int32_t kernel_tag) {
    double density = -1.0;
    if (kernel_tag != 0 && kernel_attr_8004_get(kernel_tag, &density) == 0) return -1.0;
    return density;
}

std::int32_t annotation_block_hidden(std::uint32_t) {
    return 0;
}

// A view zoomed further in than this shows nothing useful of any model this system holds.
double view_scale_upper_limit() {
    return 1.0e6;
}

// The zero line of a graph: DASHES dashes with gaps between them, each its own device polyline,
// drawn through the pick tests so that a pick of the graph meets them as a display draws them.
void special_line_draw(const double a[3], const double b[3]) {
    constexpr std::int32_t DASHES = 10;
    for (std::int32_t k = 0; k < DASHES; ++k) {
        const double t0 = (2.0 * k) / (2 * DASHES - 1), t1 = (2.0 * k + 1.0) / (2 * DASHES - 1);
        double ends[6];
        for (std::int32_t c = 0; c < 3; ++c) {
            ends[c] = a[c] + t0 * (b[c] - a[c]);
            ends[3 + c] = a[c] + t1 * (b[c] - a[c]);
        }
        std::int32_t hit = 0;
        polyline_begin();
        double window_ends[6];
        pick_test_segment(ends, window_ends, &hit);
        polyline_end();
    }
}

void quad_centre(const double corners[12], double centre_out[3]) {
    for (std::int32_t c = 0; c < 3; ++c)
        centre_out[c] = 0.25 * (corners[c] + corners[3 + c] + corners[6 + c] + corners[9 + c]);
}

// A multiplicative congruential sequence on the fraction: the same state gives the same next
// value, so that a drawing labels the same contour segments every time.
void random_next(double* state) {
    const double next = *state * 9821.0 + 0.211327;
    *state = next - std::floor(next);
}

void text_lines_draw(const double position[3], double height, double angle, std::int32_t alignment,
                     std::int32_t count, const char* const lines[], const std::int32_t lengths[],
                     const std::int32_t pens[]) {
    if (count <= 0) return;
    if (alignment < 1 || alignment > 9) alignment = 1;
    const std::int32_t row = (alignment - 1) / 3, column = (alignment - 1) % 3;
    const double pitch = TEXT_LINE_PITCH * height;
    const double block = pitch * (count - 1) + height;
    // The first line's foot above the position, along the block's own upward axis.
    const double first_foot =
        row == 0 ? -height : (row == 1 ? 0.5 * block - height : block - height);
    const double c = std::cos(angle), s = std::sin(angle);
    for (std::int32_t k = 0; k < count; ++k) {
        const double width = TEXT_GLYPH_WIDTH * height * lengths[k];
        const double along = column == 0 ? 0.0 : (column == 1 ? -0.5 * width : -width);
        const double up = first_foot - k * pitch;
        const double at[3] = {position[0] + along * c - up * s, position[1] + along * s + up * c,
                              position[2]};
        const std::int32_t* pen = pens + 3 * k;
        pen_set_all(&pen[0], &pen[1], &pen[2]);
        std::int32_t hit = 0;
        pick_test_variant_a(at, &height, &angle, &lengths[k], lines[k], nullptr, &hit, nullptr);
    }
}

std::uint8_t binding_in_set(std::int32_t set, std::int32_t binding) {
    if (binding == 0) return 0;
    if (set < 0) return 1;
    return keyset_find(&binding, &set) != 0 ? 1 : 0;
}
