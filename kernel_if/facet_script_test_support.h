// The scripted faceting render that tests put in place of the kernel's: it plays face starts,
// polygons and face ends into the callbacks of the record it is given, as the display pass
// delivers the kernel's faceting, optionally inside a body segment; it counts its calls, keeps the
// option codes and real values of each, can answer a failure for its first calls and stops, as the
// kernel does, when a callback answers anything but 0.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/display/display_pass.h"
#include "services/kernel/kernel.h"

namespace facet_test {

// One polygon: its corners with one normal for all, every side flagged as lying on an edge.
struct Polygon {
    std::vector<std::array<double, 3>> corners;
    std::array<double, 3> normal;
};
struct ScriptedFace {
    std::int32_t tag;
    std::vector<Polygon> polygons;
};
// One option of a call: its code and the reals of its list (none for 0).
using ScriptedOption = std::pair<std::int32_t, std::vector<double>>;

struct ScriptedRender {
    std::vector<ScriptedFace> faces;
    // When not empty, call k (from 0) plays per_call[k] (the last entry for later calls).
    std::vector<std::vector<ScriptedFace>> per_call;
    bool body_segment = false;  // wrap the faces in a body segment (2003)
    std::int32_t body = 0;      // its tag
    std::int32_t failures = 0;  // the first calls answer failure_code after playing
    std::int32_t failure_code = 1063;
    // What the calls saw.
    std::int32_t calls = 0;
    std::vector<std::vector<ScriptedOption>> options;
};

inline ScriptedRender& scripted_render() {
    static ScriptedRender render;
    return render;
}

inline std::vector<double> scripted_list_reals(std::int32_t list) {
    if (list == 0) return {};
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    std::vector<double> reals(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_124(&list, &first, &count, reals.data(), &error);
    return reals;
}

// Plays one face; false when a callback stopped the output.
inline bool scripted_face(const display_callback_record* record, const ScriptedFace& face) {
    display_pass_state state{};
    state.segment_type = 2017;
    state.tag_count = 1;
    state.tags = &face.tag;
    if (record->hooks[HOOK_BEGIN](PHASE_OPEN, 0, &state) != 0) return false;
    for (const Polygon& polygon : face.polygons) {
        const auto n = static_cast<std::int32_t>(polygon.corners.size());
        std::vector<std::int32_t> tags(static_cast<std::size_t>(n) + 1, 1);
        tags[0] = face.tag;
        std::vector<double> geometry;
        for (const auto& c : polygon.corners) geometry.insert(geometry.end(), c.begin(), c.end());
        for (std::int32_t k = 0; k < n; ++k)
            geometry.insert(geometry.end(), polygon.normal.begin(), polygon.normal.end());
        const std::int32_t descriptors[4] = {1, 3008, 1, 1006};
        display_pass_state put{};
        put.segment_type = 2016;
        put.tag_count = n + 1;
        put.tags = tags.data();
        put.geometry_count = 2 * n;
        put.geometry = geometry.data();
        put.descriptor_count = 4;
        put.descriptors = descriptors;
        if (record->hooks[HOOK_ITEM](PHASE_ITEM, 0, &put) != 0) return false;
    }
    return record->hooks[HOOK_END](PHASE_CLOSE, 0, &state) == 0;
}

inline std::int32_t scripted_play(const display_callback_record* record, std::int32_t, std::int32_t,
                                  std::int32_t count, const std::int32_t* tokens,
                                  const std::int32_t* values, std::int32_t, std::int32_t,
                                  std::int32_t) {
    ScriptedRender& script = scripted_render();
    std::vector<ScriptedOption> seen;
    for (std::int32_t k = 0; k < count; ++k)
        seen.emplace_back(tokens[k], scripted_list_reals(values[k]));
    script.options.push_back(seen);
    const std::int32_t call = script.calls++;
    const std::vector<ScriptedFace>& faces =
        script.per_call.empty()
            ? script.faces
            : script.per_call[std::min(static_cast<std::size_t>(call), script.per_call.size() - 1)];
    display_pass_state body{};
    body.segment_type = 2003;
    body.tag_count = 1;
    body.tags = &script.body;
    if (script.body_segment && record->hooks[HOOK_BEGIN](PHASE_OPEN, 0, &body) != 0)
        return KERNEL_OUTPUT_STOPPED;
    for (const ScriptedFace& face : faces)
        if (!scripted_face(record, face)) return KERNEL_OUTPUT_STOPPED;
    if (script.body_segment && record->hooks[HOOK_END](PHASE_CLOSE, 0, &body) != 0)
        return KERNEL_OUTPUT_STOPPED;
    return call < script.failures ? script.failure_code : 0;
}

}  // namespace facet_test
