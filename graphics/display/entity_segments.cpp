// The display side around the drawing of one entity (entity_records.h): the display segment an
// entity's drawing is kept in per view, the record option with the entities that are exceptions of
// the direct path, the erase notice, the pending-update word and the marker entities a view shows
// beside its list.
#include "graphics/display/entity_records.h"

#include <cstdint>
#include <unordered_map>

#include "graphics/display/display_pass.h"
#include "graphics/display/viewing.h"
#include "kernel_if/kernel_if.h"

namespace {

constexpr std::int32_t NO_VIEWING_SESSION = 4;  // the session mode in which no view is kept
constexpr std::int32_t SESSION_SEGMENT = 1234;  // the segment every open answers in that mode

// One entity's drawing in one view.
std::uint64_t segment_key(std::int32_t view, entity_tag entity) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(view)) << 32) | entity;
}

struct SegmentTables {
    std::unordered_map<std::int32_t, display_segment_info> by_number;  // the segments kept
    std::unordered_map<std::uint64_t, std::int32_t> by_entity;  // the segment of (view, entity)
};
SegmentTables& segment_tables() {
    static SegmentTables tables;
    return tables;
}

struct EntitySegmentState {
    std::int32_t last_number = 0;    // the number the last segment was given
    std::int32_t open_segment = 0;   // the segment being drawn into, 0 when none
    std::int32_t record_option = 0;  // bit value 1: the exceptions are asked
    std::int32_t pending_update = 0;  // what the drawing left for the next update
    std::int32_t marker_switches[3] = {};
    entity_tag marker_entities[3] = {};
};
constinit EntitySegmentState segment_state;

// The entities that are exceptions of the direct path, with their kinds.
std::unordered_map<entity_tag, std::int32_t>& exceptions() {
    static std::unordered_map<entity_tag, std::int32_t> table;
    return table;
}

std::int32_t exception_kind(entity_tag tag) {
    const auto found = exceptions().find(tag);
    return found == exceptions().end() ? 0 : found->second;
}

void segment_drop(std::int32_t number) {
    SegmentTables& tables = segment_tables();
    const auto found = tables.by_number.find(number);
    if (found == tables.by_number.end()) return;
    const std::uint64_t key = segment_key(found->second.view, found->second.entity);
    const auto owner = tables.by_entity.find(key);
    if (owner != tables.by_entity.end() && owner->second == number) tables.by_entity.erase(owner);
    tables.by_number.erase(found);
    if (segment_state.open_segment == number) segment_state.open_segment = 0;
}

}  // namespace

void display_segment_begin(std::int32_t entity_class, std::int32_t colour, std::int32_t filter,
                           std::int32_t style, std::int32_t width, std::int32_t pen_flag,
                           std::int32_t, std::int32_t* segment_out) {
    if (get_session_mode() == NO_VIEWING_SESSION) {
        *segment_out = SESSION_SEGMENT;
        return;
    }
    std::int32_t view = 0;
    view_get_current(&view);
    const entity_tag entity = display_current_entity();
    SegmentTables& tables = segment_tables();
    // An entity drawn again in a view replaces what it drew there before.
    if (const auto before = tables.by_entity.find(segment_key(view, entity));
        before != tables.by_entity.end())
        segment_drop(before->second);
    const std::int32_t number = ++segment_state.last_number;
    tables.by_number[number] = {view,  entity, entity_class, colour, filter,
                                style, width,  pen_flag,     1};
    tables.by_entity[segment_key(view, entity)] = number;
    segment_state.open_segment = number;
    *segment_out = number;
}

void display_segment_end() {
    SegmentTables& tables = segment_tables();
    if (const auto open = tables.by_number.find(segment_state.open_segment);
        open != tables.by_number.end())
        open->second.open = 0;
    segment_state.open_segment = 0;
}

void display_segment_erase(const std::int32_t* segment) {
    segment_drop(*segment);
}

std::int32_t display_segment_get(std::int32_t segment, display_segment_info* out) {
    const SegmentTables& tables = segment_tables();
    const auto found = tables.by_number.find(segment);
    if (found == tables.by_number.end()) return 0;
    *out = found->second;
    return 1;
}

std::int32_t display_record_recolour(std::int32_t view, entity_tag entity, std::int32_t colour) {
    SegmentTables& tables = segment_tables();
    const auto found = tables.by_number.find(display_segment_of(view, entity));
    if (found == tables.by_number.end()) return 0;
    found->second.colour = colour;
    return 1;
}

namespace {
// The colour the display draws with where nothing gives one (the layout outlines, an entity
// without a definition).
constexpr std::int32_t DISPLAY_DEFAULT_COLOUR = 7;
constinit std::int32_t default_colour = DISPLAY_DEFAULT_COLOUR;
}  // namespace
std::int32_t display_default_colour_get() {
    return default_colour;
}
void display_default_colour_set(std::int32_t colour) {
    default_colour = colour;
}

std::int32_t display_segment_of(std::int32_t view, entity_tag entity) {
    const SegmentTables& tables = segment_tables();
    const auto found = tables.by_entity.find(segment_key(view, entity));
    return found == tables.by_entity.end() ? 0 : found->second;
}

void display_segments_clear() {
    SegmentTables& tables = segment_tables();
    tables.by_number.clear();
    tables.by_entity.clear();
    segment_state.open_segment = 0;
}

std::int32_t display_record_option_get() {
    return segment_state.record_option;
}
void display_record_option_set(std::int32_t option) {
    segment_state.record_option = option;
}

std::int32_t entity_display_exception(const entity_tag* tag) {
    return (exception_kind(*tag) & DISPLAY_EXCEPTION_GENERAL_PATH) != 0 ? 1 : 0;
}
void entity_display_exception_point(const entity_tag* tag, const double[3], std::int32_t* flag) {
    if ((exception_kind(*tag) & DISPLAY_EXCEPTION_RECORD_KEPT) != 0) *flag = 1;
}
void entity_display_exception_set(entity_tag tag, std::int32_t kinds) {
    if (kinds == 0)
        exceptions().erase(tag);
    else
        exceptions()[tag] = kinds;
}

void view_erase_notify(std::int32_t view, entity_tag entity) {
    const std::int32_t segment = display_segment_of(view, entity);
    if (segment != 0) display_segment_erase(&segment);
}

void display_pending_add(std::int32_t bits) {
    segment_state.pending_update |= bits;
}
std::int32_t display_pending_get() {
    return segment_state.pending_update;
}

void display_marker_entities_get(std::int32_t switches_out[3], entity_tag entities_out[3]) {
    for (int k = 0; k < 3; ++k) {
        switches_out[k] = segment_state.marker_switches[k];
        entities_out[k] = segment_state.marker_entities[k];
    }
}
void display_marker_entities_set(const std::int32_t switches[3], const entity_tag entities[3]) {
    for (int k = 0; k < 3; ++k) {
        segment_state.marker_switches[k] = switches[k];
        segment_state.marker_entities[k] = entities[k];
    }
}
