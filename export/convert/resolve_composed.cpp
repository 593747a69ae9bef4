// The resolution handlers of composed content: external definitions expanded under their own
// placement, placed models turned into the sheet's placement, scale and kind-text records,
// member sets and views copied for the drawing under names fit for it, and point markers with
// their frame axes.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/convert/composed_attrs.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/drawing_settings.h"
#include "export/convert/resolve.h"
#include "export/convert/resolve_output.h"
#include "export/convert/xgeo.h"
#include "export/neutral/neutral_attrs.h"

using resolve_output::Output;

namespace {

constexpr std::int32_t EXTERNAL_DEFINITION = 630;
constexpr std::int32_t DRAWING_RECORD = 1;  // the model's unit byte
constexpr std::int32_t PLACEMENT_RECORD = 1404;
constexpr std::int32_t SCALE_RECORD = 1616;
constexpr std::int32_t KIND_TEXT_RECORD = 1617;
constexpr std::int32_t POINT_MARKER = 450;

// Unit codes of a model: 1 inch-based, 2 millimetre-based. Sheet values are kept in millimetres;
// an inch drawing takes them in inches.
constexpr std::uint8_t UNIT_INCHES = 1;
constexpr std::uint8_t UNIT_MILLIMETRES = 2;
constexpr double SHEET_FACTOR_MILLIMETRES = 1.0;
constexpr double SHEET_FACTOR_INCHES = 1.0 / 25.4;

constexpr const char* UNIT_KIND_TEXTS[12] = {
    "unknown",    "millimetres", "inches", "feet",        "centimetres", "metres",
    "kilometres", "yards",       "miles",  "micrometres", "mils",        "decimetres"};

// A component below this counts as negative in axis_sign_factor: rounding noise of an axis
// that should be zero does not turn the sign.
constexpr double SIGN_THRESHOLD = -1.0e-9;

// A view's scale as the drawing's viewport takes it, and the member-set boxes' offset and factor
// into the sheet's coordinates (the boxes are stored in sheet coordinates already).
constexpr double VIEW_SCALE_FACTOR = 1.0;
constexpr double MEMBER_SET_OFFSET = 0.0;
constexpr double MEMBER_SET_FACTOR = 1.0;

// The flag bits of a view for the drawing: always 16; 2 and 4 when it has a front and a back
// clipping distance.
constexpr std::int16_t VIEW_FLAG_BASE = 16;
constexpr std::int16_t VIEW_FLAG_FRONT = 2;
constexpr std::int16_t VIEW_FLAG_BACK = 4;
constexpr std::int16_t CLIP_PRESENT = 2;

struct ComposedState {
    // The drawing names given in this pass: by the entity they came from, and all of them.
    std::map<const neutral_entity*, std::string> names_given;
    std::set<std::string> names_used;
    // The lists of the external definitions being expanded: a definition met again inside
    // itself is passed over instead of expanded without end.
    std::vector<std::int16_t> open_definitions;
};
ComposedState composed_state;

std::string text_element_of(const neutral_entity* entity) {
    const char* text = nullptr;
    if (neutral_attr_read(entity, nattr_text, 1, &text) != NEUTRAL_OK || text == nullptr) return {};
    return text;
}

// Text element 1 of the entity (made when it has none) becomes a store copy of the text.
std::int32_t text_element_set(neutral_entity* entity, const std::string& text) {
    std::int32_t count = 0;
    if (neutral_attr_count(entity, &nattr_text, &count) != NEUTRAL_OK || count < 1) {
        const std::int32_t made = neutral_attr_resize(entity, &nattr_text, 1);
        if (made != NEUTRAL_OK) return made;
    }
    const char** element = nullptr;
    const std::int32_t status = neutral_attr_element(entity, &nattr_text, 1, &element);
    if (status != NEUTRAL_OK) return status;
    return neutral_text_copy(text.c_str(), element, static_cast<std::int32_t>(text.size()));
}

// The column-form frame (p' = R p + t) in the row form (p' = p R^T + t) and back: the same
// twelve doubles with R transposed.
void frame_transposed(const double* frame, double* out) {
    xgeo_mat3_transpose(frame, out);
    xgeo_vec3_copy(frame + 9, out + 9);
}

bool is_open_definition(std::int16_t list_number) {
    for (const std::int16_t open : composed_state.open_definitions)
        if (open == list_number) return true;
    return false;
}

}  // namespace

// ---- Names and small helpers --------------------------------------------------------------------
std::string name_sanitized(const char* text) {
    if (text == nullptr) return {};
    const auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t first = 0, last = std::strlen(text);
    while (first < last && trimmed(text[first])) ++first;
    while (last > first && trimmed(text[last - 1])) --last;
    std::string name(text + first, last - first);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept =
            (byte < 128 && std::isalnum(byte) != 0) || c == '$' || c == '-' || c == '_';
        if (!kept) c = c == '@' ? '$' : '_';
    }
    return name;
}

std::int32_t name_sanitize_copy(const neutral_entity* source, neutral_entity* output) {
    const auto given = composed_state.names_given.find(source);
    if (given != composed_state.names_given.end()) return text_element_set(output, given->second);
    const std::string name = name_sanitized(text_element_of(source).c_str());
    std::string unique = name;
    if (!name.empty()) {
        for (std::int32_t k = 2; composed_state.names_used.count(unique) != 0; ++k)
            unique = name + "_" + std::to_string(k);
        composed_state.names_used.insert(unique);
        composed_state.names_given.emplace(source, unique);
    }
    return text_element_set(output, unique);
}

void sanitized_names_reset() {
    composed_state.names_given.clear();
    composed_state.names_used.clear();
}

const char* unit_kind_text(std::int32_t code) {
    return code >= 1 && code <= 11 ? UNIT_KIND_TEXTS[code] : UNIT_KIND_TEXTS[0];
}

double unit_value_convert(std::int32_t mode, double value) {
    if (mode == 1) return value * SHEET_FACTOR_MILLIMETRES;
    if (mode == 2) return value * SHEET_FACTOR_INCHES;
    return value;
}

double axis_sign_factor(const double* a, const double* b) {
    std::int32_t below = 0;
    for (std::int32_t k = 0; k < 3; ++k) below += (a[k] < SIGN_THRESHOLD) + (b[k] < SIGN_THRESHOLD);
    return below % 2 != 0 ? -1.0 : 1.0;
}

// ---- The sheet's records ------------------------------------------------------------------------
namespace {

// The new record carries the source record of the entity it was made from.
void source_record_share(const neutral_entity* source, Output& output) {
    void* record = nullptr;
    output.add_status(neutral_entity_get_record(source, &record));
    if (!output.failed()) output.add_status(neutral_entity_set_record(output.entity(), record));
}

}  // namespace

std::int32_t placement_record_create(neutral_entity* source, std::int32_t m,
                                     neutral_entity* const* member_outputs, const double* positions,
                                     std::int32_t c, neutral_entity* const* link_outputs,
                                     std::int32_t target_list, neutral_entity** out) {
    Output output(PLACEMENT_RECORD, out);
    neutral_entity** links = nullptr;
    if (c > 0 && !output.failed()) {
        void* block = nullptr;
        output.add_status(
            arena_alloc(sizeof(neutral_entity*) * static_cast<std::size_t>(c), &block));
        links = static_cast<neutral_entity**>(block);
        for (std::int32_t j = 0; links != nullptr && j < c; ++j) links[j] = link_outputs[j];
    }
    output.put<neutral_place_header>(nattr_place_header, {{m, c, links}});
    output.put_all(nattr_place_members, m, [&](std::int32_t i) {
        return neutral_member_offset{member_outputs[i], positions[2 * i], positions[2 * i + 1]};
    });
    source_record_share(source, output);
    return output.file(nullptr, target_list);
}

std::int32_t scale_record_create(neutral_entity* source, double a, double b,
                                 std::int32_t target_list, neutral_entity** out) {
    Output output(SCALE_RECORD, out);
    output.put<neutral_scale_pair>(nattr_scale_pair, {{2, a, b}});
    source_record_share(source, output);
    return output.file(nullptr, target_list);
}

std::int32_t kind_text_create(neutral_entity* source, std::int32_t kind, const char* text,
                              std::int32_t target_list, neutral_entity** out) {
    Output output(KIND_TEXT_RECORD, out);
    output.put<neutral_kind_text>(nattr_kind_text, {{2, kind, text}});
    source_record_share(source, output);
    return output.file(nullptr, target_list);
}

// ---- Handlers -----------------------------------------------------------------------------------
std::int32_t resolve_external_definition(neutral_entity* entity, std::int32_t, std::int32_t extra,
                                         const double* transform, std::int32_t target_list,
                                         neutral_entity** out) {
    *out = nullptr;
    std::int16_t list_number = 0;
    neutral_point origin{};
    neutral_matrix axes{};
    double scale = 0.0;
    std::int32_t status = neutral_attr_read(entity, nattr_list_number, 1, &list_number);
    status |= neutral_attr_read(entity, nattr_points, 1, &origin);
    status |= neutral_attr_read(entity, nattr_matrix, 1, &axes);
    status |= neutral_attr_read(entity, nattr_scale, 1, &scale);
    if (status != NEUTRAL_OK) return status;
    if (is_open_definition(list_number)) return 0;

    // The definition's own frame (its axes as columns, its origin) scaled and then placed under
    // the current transform; the composition works on row forms.
    double definition[12], current[12], composed[12], placement[12];
    xgeo_mat3_transpose(axes.values, definition);
    xgeo_vec3_copy(&origin.x, definition + 9);
    frame_transposed(transform, current);
    xgeo_frame_compose_scaled(definition, scale, current, 1.0, composed);
    frame_transposed(composed, placement);

    composed_state.open_definitions.push_back(list_number);
    struct Close {
        ~Close() { composed_state.open_definitions.pop_back(); }
    } close;
    neutral_entity* inner = nullptr;
    for (std::int32_t found = neutral_list_first_of_class(list_number, EXTERNAL_DEFINITION, &inner);
         found == NEUTRAL_OK;
         found = neutral_list_next_of_class(list_number, EXTERNAL_DEFINITION, &inner)) {
        neutral_entity* made = nullptr;
        status = derived_entity_get(inner, 1, extra, placement, target_list, &made);
        if (status != 0) return status;
    }
    // The definition's own content. A member that gives nothing to draw (a frame entity, which
    // only its arcs and conics read, or a curve that cannot be sampled) is passed over as the
    // walk of the drawing passes it over: it is not a failure of the definition, which would
    // stop the definitions resolved after it, and the placed content they hold with them.
    std::int32_t members = 0;
    if (neutral_attr_count(entity, &nattr_members, &members) != NEUTRAL_OK) members = 0;
    for (std::int32_t j = 1; j <= members; ++j) {
        neutral_entity* member = nullptr;
        neutral_entity* content = nullptr;
        if (neutral_attr_read(entity, nattr_members, j, &member) != NEUTRAL_OK ||
            neutral_attr_read(member, nattr_members, 1, &content) != NEUTRAL_OK)
            continue;
        (void)derived_entity_get(content, 1, extra, placement, target_list, out);
    }
    return 0;
}

std::int32_t resolve_placed_model(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                  const double* transform, std::int32_t target_list,
                                  neutral_entity** out) {
    *out = nullptr;
    // The drawing's unit byte; a drawing without its record counts as of no known unit.
    std::uint8_t drawing_unit = 0;
    neutral_entity* drawing = nullptr;
    if (neutral_list_first_of_class(1, DRAWING_RECORD, &drawing) == NEUTRAL_OK)
        (void)neutral_attr_read(drawing, nattr_byte, 1, &drawing_unit);
    neutral_two_reals sheet{};
    std::uint8_t own_unit = 0;
    std::int16_t flag = 0;
    std::int32_t n = 0;
    neutral_member_offset first{};
    std::int32_t status = neutral_attr_read(entity, nattr_two_reals, 1, &sheet);
    status |= neutral_attr_read(entity, nattr_byte, 1, &own_unit);
    status |= neutral_attr_read(entity, nattr_flag, 1, &flag);
    status |= neutral_attr_count(entity, &nattr_owned_members, &n);
    if (status == NEUTRAL_OK) status = neutral_attr_read(entity, nattr_owned_members, 1, &first);
    if (status != NEUTRAL_OK) return status;
    const std::int32_t m = n - 1;
    const std::int32_t mode = own_unit == UNIT_MILLIMETRES && drawing_unit == UNIT_MILLIMETRES ? 1
                              : own_unit == UNIT_INCHES && drawing_unit == UNIT_INCHES         ? 2
                                                                                               : 0;
    std::int32_t c = 0;
    if (neutral_attr_count(first.member, &nattr_links, &c) != NEUTRAL_OK) c = 0;

    // The placed model's own object first; its failure ends the handler.
    neutral_entity* own_output = nullptr;
    status = derived_entity_get(first.member, slot, extra, transform, target_list, &own_output);
    if (status != 0) return status;

    // The members (views) with their positions on the sheet: the member's offset moved by its
    // view's reference vector, in the drawing's unit. Failures are collected.
    std::vector<neutral_entity*> member_outputs(static_cast<std::size_t>(m > 0 ? m : 0), nullptr);
    std::vector<double> positions(2 * member_outputs.size(), 0.0);
    std::int32_t failure = 0;
    for (std::int32_t i = 2; i <= n; ++i) {
        const auto slot_i = static_cast<std::size_t>(i - 2);
        neutral_member_offset element{};
        std::int32_t step = neutral_attr_read(entity, nattr_owned_members, i, &element);
        if (step == NEUTRAL_OK)
            step = derived_entity_get(element.member, slot, extra, transform, target_list,
                                      &member_outputs[slot_i]);
        neutral_matrix view_axes{};
        neutral_point p1{}, p2{};
        double s2 = 0.0;
        if (step == NEUTRAL_OK) {
            step |= neutral_attr_read(element.member, nattr_matrix, 1, &view_axes);
            step |= neutral_attr_read(element.member, nattr_points, 1, &p1);
            step |= neutral_attr_read(element.member, nattr_points, 2, &p2);
            step |= neutral_attr_read(element.member, nattr_scale, 2, &s2);
        }
        failure |= step;
        if (step != NEUTRAL_OK) continue;
        double d[3], w[3];
        xgeo_vec3_sub(&p2.x, &p1.x, d);  // P1 - P2
        xgeo_mat3_apply(d, view_axes.values, w);
        xgeo_vec3_scale(w, s2, w);
        positions[2 * slot_i] = unit_value_convert(mode, element.x + w[0]);
        positions[2 * slot_i + 1] = unit_value_convert(mode, element.y + w[1]);
    }
    if (failure != 0) return failure;

    // The resolved links of the own object; links that cannot be resolved are left out.
    std::vector<neutral_entity*> links;
    for (std::int32_t j = 1; j <= c; ++j) {
        neutral_entity* link = nullptr;
        neutral_entity* made = nullptr;
        if (neutral_attr_read(first.member, nattr_links, j, &link) == NEUTRAL_OK &&
            derived_entity_get(link, slot, extra, transform, target_list, &made) == 0 &&
            made != nullptr)
            links.push_back(made);
    }
    status = placement_record_create(entity, m > 0 ? m : 0, member_outputs.data(), positions.data(),
                                     static_cast<std::int32_t>(links.size()), links.data(),
                                     target_list, out);
    if (status != 0) return status;
    neutral_entity* placement = *out;
    neutral_entity* scale = nullptr;
    status = scale_record_create(entity, unit_value_convert(mode, sheet.a),
                                 unit_value_convert(mode, sheet.b), target_list, &scale);
    if (status != 0) return status;
    const std::int32_t kind = drawing_unit == UNIT_MILLIMETRES ? 1
                              : drawing_unit == UNIT_INCHES    ? 2
                                                               : own_unit;
    neutral_entity* kind_text = nullptr;
    status = kind_text_create(entity, kind, unit_kind_text(kind), target_list, &kind_text);
    if (status == 0) status = name_sanitize_copy(entity, placement);
    if (status == 0) status = name_sanitize_copy(entity, scale);
    if (status == 0) status = neutral_attr_append(placement, &nattr_flag, flag);
    if (status == 0) status = neutral_attr_append(scale, &nattr_flag, flag);
    return status;
}

std::int32_t resolve_member_set(neutral_entity* entity, std::int32_t, std::int32_t extra,
                                const double* transform, std::int32_t target_list,
                                neutral_entity** out) {
    Output output(NEUTRAL_MEMBER_SET.value, out);
    if (!output.failed()) output.add_status(name_sanitize_copy(entity, output.entity()));
    std::int32_t boxes = 0;
    if (neutral_attr_count(entity, &nattr_extent_box, &boxes) != NEUTRAL_OK) boxes = 0;
    for (std::int32_t i = 1; i <= boxes && !output.failed(); ++i) {
        neutral_member_offset member{};
        neutral_extent_box box{};
        output.add_status(neutral_attr_read(entity, nattr_owned_members, i, &member));
        output.add_status(neutral_attr_read(entity, nattr_extent_box, i, &box));
        neutral_entity* made = nullptr;
        if (!output.failed())
            output.add_status(
                derived_entity_get(member.member, 0, extra, transform, target_list, &made));
        for (double* bound : {&box.x1, &box.x2, &box.y1, &box.y2})
            *bound = (*bound + MEMBER_SET_OFFSET) * MEMBER_SET_FACTOR;
        output.put<neutral_member_offset>(nattr_owned_members, {{made, member.x, member.y}});
        output.put<neutral_extent_box>(nattr_extent_box, {box});
    }
    std::int16_t flag = 0;
    (void)neutral_attr_read(entity, nattr_flag, 1, &flag);
    const std::int32_t status = output.file(entity, target_list);
    if (status != 0 || flag != 1) return status;
    // The marked member set is also the drawing's active one, under the name the writer looks
    // for.
    neutral_entity* active = nullptr;
    std::int32_t copied = neutral_entity_copy(*out, &active);
    if (copied == NEUTRAL_OK) copied = text_element_set(active, DXF_ACTIVE_OWNER_NAME);
    if (copied == NEUTRAL_OK) copied = neutral_entity_move(target_list, active);
    return copied;
}

std::int32_t resolve_view_frame(neutral_entity* entity, std::int32_t, std::int32_t, const double*,
                                std::int32_t target_list, neutral_entity** out) {
    Output output(NEUTRAL_VIEW.value, out);
    if (!output.failed()) output.add_status(name_sanitize_copy(entity, output.entity()));
    neutral_matrix axes{};
    neutral_point position{};
    double s1 = 0.0, s2 = 0.0;
    neutral_extent_box box{};
    output.add_status(neutral_attr_read(entity, nattr_matrix, 1, &axes));
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &position));
    output.add_status(neutral_attr_read(entity, nattr_scale, 1, &s1));
    output.add_status(neutral_attr_read(entity, nattr_scale, 2, &s2));
    output.add_status(neutral_attr_read(entity, nattr_extent_box, 1, &box));
    const double* f = axes.values;
    const double* normal = f + 6;
    neutral_point target{};
    xgeo_mat3_apply(&position.x, f, &target.x);
    double own[9], twist = 0.0;
    frame_from_direction(normal, own);
    vector_angle_signed(f, own, normal, &twist);
    twist *= axis_sign_factor(f, own) * axis_sign_factor(f + 3, own + 3);

    const double width = box.x2 - box.x1;
    const double height = box.y2 - box.y1;
    neutral_extent_box shown{};
    shown.x1 = box.x1 + width / 2;
    shown.x2 = width;
    shown.y1 = box.y1 + height / 2;
    shown.y2 = height;
    std::int16_t flag = VIEW_FLAG_BASE;
    if (box.front_present == CLIP_PRESENT) {
        shown.front_clip = box.front_clip;
        shown.front_present = 1;
        flag |= VIEW_FLAG_FRONT;
    }
    if (box.back_present == CLIP_PRESENT) {
        shown.back_clip = box.back_clip;
        shown.back_present = 1;
        flag |= VIEW_FLAG_BACK;
    }
    const double middle[3] = {(box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2, 0.0};
    neutral_point centre{};
    xgeo_vec3_row_mul(middle, f, &centre.x);
    // A view without height has no aspect ratio; 0 keeps the drawing's numbers finite.
    const double aspect = height != 0.0 ? width / height : 0.0;  // exact: only a flat box

    output.put<neutral_point>(nattr_points, {{normal[0], normal[1], normal[2]}, centre, target});
    output.put<double>(nattr_scale, {s1 * VIEW_SCALE_FACTOR, s2, aspect});
    output.put<double>(nattr_params, {twist});
    output.put<std::int16_t>(nattr_flag, {flag});
    output.put<neutral_extent_box>(nattr_extent_box, {shown});
    if (!output.failed())
        output.add_status(neutral_attr_copy(entity, output.entity(), &nattr_layer_bits));
    return output.file(nullptr, target_list);
}

std::int32_t resolve_point_marker(neutral_entity* entity, std::int32_t, std::int32_t, const double*,
                                  std::int32_t target_list, neutral_entity** out) {
    Output output(POINT_MARKER, out);
    neutral_point point{};
    double axes[9];
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &point));
    output.add_status(resolve_output::frame_axes_of(entity, axes));
    output.put<neutral_point>(nattr_points,
                              {point, {axes[0], axes[1], axes[2]}, {axes[3], axes[4], axes[5]}});
    return output.file(nullptr, target_list);
}
