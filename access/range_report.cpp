// The text report of range lists: for every entity with range information in a view, a line
// naming it and, unless one marker covers it whole, a table of its parameter ranges with five
// columns (sense, parameter interval, colour, line style, weight), printed through the status
// output of the shared model services.
//
//   entity 42 (line)
//     #  sense   interval            colour    style       weight
//   ---  ------  ------------------  --------  ----------  ------
//     1  first   0.0000 - 0.2500       red     dashed      thin
#include <cstdio>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/ranges.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
constexpr const char* COLOUR_HEADING = "colour  ";  // sets the colour column's width
constexpr const char* STYLE_NAMES[] = {"solid",   "dashed", "dotted",       "dash-dot", "centre",
                                       "phantom", "hidden", "dash-dot-dot", "own"};
constexpr const char* WEIGHT_NAMES[] = {"thin", "medium", "thick", "own"};
constexpr const char* SEPARATOR = "---  ------  ------------------  --------  ------------  ------";

template <std::size_t N>
const char* name_in(const char* const (&names)[N], std::int32_t value) {
    return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : "?";
}

// The name of a colour from the shared colour table entity (row colour + 1); "?" for a colour
// the table does not name.
std::string colour_name(std::int32_t colour) {
    const entity_tag table = colour_table_entity_get();
    if (colour < 0 || colour >= entity_list_count_g(&table)) return "?";
    char name[ACCESSOR_NAME_CHARACTERS];
    std::int32_t length = 0;
    (void)entity_item_name_get(&table, &colour, &length, name);
    return std::string(name, static_cast<std::size_t>(length));
}

std::string centred(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text;
    const std::size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

void report_line(entity_tag entity, entity_tag view) {
    status_text_print("entity %u (%s)", entity,
                      class_name_text_find(entity_class_code(&entity), -1));
    if (range_exists_either_sense(entity, view)) return;  // one marker: the whole entity
    range_report_print(entity, view);
}
}  // namespace

std::string range_sense_text(const param_range* range) {
    if (range == nullptr) return "sense ";
    switch (range->sense) {
        case 1:
            return "first ";
        case 2:
            return "second";
        case RANGE_NO_SENSE:
            return "none  ";
        default:
            report_error_code(__FILE__, __LINE__, RANGE_BAD_SENSE, "range sense %d", range->sense);
    }
}

std::string range_interval_text(const param_range* range) {
    if (range == nullptr) return "interval          ";
    char text[64];
    std::snprintf(text, sizeof text, "%.4f - %.4f", range->start, range->end);
    return text;
}

std::string range_colour_text(const param_range* range) {
    const std::size_t width = std::string(COLOUR_HEADING).size();
    if (range == nullptr) return COLOUR_HEADING;
    return centred(range->colour == RANGE_OWN_COLOUR ? "own" : colour_name(range->colour), width);
}

std::string range_style_text(const param_range* range) {
    if (range == nullptr) return "style       ";
    return name_in(STYLE_NAMES, range->style);
}

std::string range_weight_text(const param_range* range) {
    if (range == nullptr) return "weight";
    return name_in(WEIGHT_NAMES, range->weight);
}

void range_report_print(entity_tag entity, entity_tag view) {
    status_text_print("  #  %s  %s  %s  %-12s  %s", range_sense_text(nullptr).c_str(),
                      range_interval_text(nullptr).c_str(), range_colour_text(nullptr).c_str(),
                      range_style_text(nullptr).c_str(), range_weight_text(nullptr).c_str());
    status_text_print("%s", SEPARATOR);
    const std::vector<param_range> ranges = range_param_ranges_text(entity, view, true);
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const param_range* range = &ranges[k];
        status_text_print("%3zu  %s  %-18s  %s  %-12s  %s", k + 1, range_sense_text(range).c_str(),
                          range_interval_text(range).c_str(), range_colour_text(range).c_str(),
                          range_style_text(range).c_str(), range_weight_text(range).c_str());
    }
}

std::int32_t range_report_all(const entity_tag* view) {
    std::int32_t reported = 0;
    const bool finished = guard_jump([&] {
        for (const entity_tag entity : range_entities_of_view(*view, 0)) {
            status_line_begin();
            report_line(entity, *view);
            ++reported;
        }
    });
    if (!finished) {
        error_mark_handled();
        return 0;
    }
    return reported;
}
