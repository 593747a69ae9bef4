// Labels of listed entities in the display, through the graphics text output of labels.
#include <cstdio>
#include <string>

#include "archive/entries.h"
#include "export/convert/converter_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/end_identities.h"
#include "model/nodes/entity_highlights.h"
#include "model/nodes/entity_listings.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "runtime/report.h"
#include "services/shared/label_output.h"

namespace {

// Sends text labels for entities and kernel items to the label output. An entity owned by a node
// is labelled at its related body, which is highlighted just while the label goes out; without an
// owner or a body the label sits at the entity itself. A kernel item is labelled with its tag, at
// its entity or, lacking one, at the centre of its box. Only the entity form asks whether a
// display is active; kernel_item_label_show does not.
bool display_active() {
    std::int32_t display = 0;
    (void)session_mode_not_1(&display);
    return display != 0;
}

template <typename... Values>
std::string formatted(const char* format, Values... values) {
    // Room for the formats used here: a 32-bit number takes at most 11 characters with its sign
    // and 12 as an unsigned one in parentheses.
    char text[32];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return length <= 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

void entity_label_show(std::int32_t mode, std::uint32_t entity, persistent_object* node,
                       std::int32_t index) {
    if (!display_active()) return;
    std::uint32_t placed = entity, body = 0;
    if (persistent_object* owner = node_from_entity_chain(entity)) {
        if (link_cache_has_key(owner, node) == 0) return;
        body = node_related_body(entity, node);
        // After the report the label is still sent: placed stays the entity and body stays 0, so
        // the switch-off at the end is skipped.
        if (body == 0) {
            report_error(__FILE__, __LINE__, "entity %u of node %u has no related body", entity,
                         object_id(owner));
        } else {
            entity_display_toggle(HIGHLIGHT_ON, entity_label_number(entity), body);
            placed = body;
        }
    }
    // With entity 12, related body 40 and index 3, mode 1 gives "40 / 3" and any other mode "(12)
    // / 3".
    const std::string text = (mode == 1 ? formatted(LABEL_ENTITY_FORMAT, placed)
                                        : formatted(LABEL_ENTITY_FORMAT_OTHER, entity)) +
                             LABEL_SEPARATOR + formatted(LABEL_INDEX_FORMAT, index) + LABEL_SUFFIX;
    label_text_output(text.c_str(), static_cast<std::int32_t>(text.size()), placed, nullptr,
                      LABEL_STYLE_AT_ENTITY);
    if (body != 0) entity_display_toggle(HIGHLIGHT_OFF, 0, body);
}

void kernel_item_label_show(kernel_tag item) {
    const std::string text = formatted("%d", item);
    const auto length = static_cast<std::int32_t>(text.size());
    if (const std::uint32_t entity = entity_of_kernel_tag_or_0(item)) {
        label_text_output(text.c_str(), length, entity, nullptr, LABEL_STYLE_AT_ENTITY);
        return;
    }
    double box[6] = {};
    if (kernel_entity_box_checked(item, box) != 0) return;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    constexpr double HALF = 0.5;
    // The two halves of box are opposite corners, so an x range of 2 to 6 gives 4, which
    // from_kernel then scales.
    const double centre[3] = {HALF * (box[0] + box[3]) * from_kernel,
                              HALF * (box[1] + box[4]) * from_kernel,
                              HALF * (box[2] + box[5]) * from_kernel};
    label_text_output(text.c_str(), length, 0, centre, LABEL_STYLE_AT_POSITION);
}
