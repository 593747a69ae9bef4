// The pick tests' outputs for tests, until picking is built: the segment, symbol and text outputs
// that picking's least forms (graphics/pick/pending_pick.cpp) are given, recorded in the order
// they came through the least forms' recorder. A test executable whose support source includes
// this header with PICK_DOUBLE_ROUTINES defined has the recorder installed as it starts; its tests
// include the header plainly to read what was recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"

namespace pick_double {

// One output: "segment" (six doubles: the two ends), "symbol" (symbol code, point, size) or "text"
// (position, height, angle; the characters).
struct call {
    std::string name;
    std::vector<double> values;
    std::string text;
};
inline std::vector<call>& calls() {
    static std::vector<call> recorded;
    return recorded;
}
inline std::vector<call> named(const std::string& name) {
    std::vector<call> out;
    for (const call& c : calls())
        if (c.name == name) out.push_back(c);
    return out;
}

}  // namespace pick_double

#ifdef PICK_DOUBLE_ROUTINES
namespace pick_double {

inline void segment(const double* ends) {
    calls().push_back({"segment", {ends, ends + 6}, {}});
}
inline void symbol(std::uint32_t tag, const double* origin, double length) {
    calls().push_back(
        {"symbol", {static_cast<double>(tag), origin[0], origin[1], origin[2], length}, {}});
}
inline void text(const double* position, double height, double angle, const char* characters,
                 std::int32_t count) {
    calls().push_back({"text",
                       {position[0], position[1], position[2], height, angle},
                       std::string(characters, static_cast<std::size_t>(count))});
}
inline constexpr pick_recorder recorder = {segment, symbol, text};
// Installed as the executable starts, before any case runs.
[[maybe_unused]] static const bool installed = (pick_recorder_set(&recorder), true);

}  // namespace pick_double
#endif
