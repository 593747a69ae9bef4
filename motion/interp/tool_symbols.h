// What the device path shows at the points of a motion program: a line along the tool axis, the
// marker symbol, a circle, the tool's silhouette in the current view (the section of its revolved
// profile) and the drawn outline of a flat tool. All through the display pipeline and the pick
// primitives, so the same step draws on the device and hit-tests on the pick path. Display values
// are the tool values of the geometry record (element 41 on): value k at index k - 1.
#pragma once

#include <cstdint>

struct tool_profile;

// e := point + (value 3) x direction; the segment from the point to e. Answers 0.
std::int32_t tool_axis_line_draw(const double point[3], const double direction[3],
                                 const double* values);
// The marker model of the option statement (none: nothing is drawn) placed in the frame of the
// normal at point + frame x offset, then the pen's colour and line style restored. Answers 0.
std::int32_t marker_symbol_draw(const double normal[3], const double point[3],
                                const double offset[3], const std::int32_t* colour,
                                const std::int32_t* line_style);
// A full circle of the radius: mode 1 about the point in the plane of the normal; any other mode
// in the frame matrix (9 doubles). Answers 0.
constexpr std::int32_t TOOL_CIRCLE_IN_PLANE = 1;
std::int32_t tool_circle_draw(const std::int32_t* mode, const double point[3],
                              const double normal[3], const double* radius,
                              const double frame[9]);
// The outline of a flat tool (kinds 2 to 5 by word 1 of the shape words, oriented by words 2 to 4
// and the shape's variant word) at the point in the frame matrix. Answers 0.
std::int32_t flat_tool_draw(const std::int32_t* shape_words, const double* values,
                            const double point[3], const double frame[9],
                            const std::int32_t* variant);
std::int32_t flat_tool_draw_kind2(const double* values, const double point[3]);
std::int32_t flat_tool_draw_kind3(const double* values, const double point[3],
                                  std::int32_t variant);
std::int32_t flat_tool_draw_kind4(const double* values, const double point[3],
                                  const std::int32_t* corner_code, std::int32_t variant);
std::int32_t flat_tool_draw_kind5(const double* values, const double point[3],
                                  std::int32_t variant);
// The tool seen from the view slot: the section of its profile (kind: the tool kind plus 1; 2, 8
// and 9 the current tool profile, 3 and 7 the corner construction of the display values) at the
// point with the axis, in the frame record (origin, 3x3). Answers 0.
std::int32_t tool_silhouette_draw(const double point[3], const double axis[3],
                                  const double* values, const double* frame_record,
                                  const std::int32_t* view_slot, const std::int32_t* kind);

// ---- The segment buffer of the sections ---------------------------------------------------------
// Up to SEGMENT_BUFFER_SEGMENTS segments of six doubles (start, end); filled by the sections,
// flushed above SEGMENT_BUFFER_FLUSH_ABOVE values.
constexpr std::int32_t SEGMENT_BUFFER_SEGMENTS = 25;
constexpr std::int32_t SEGMENT_BUFFER_VALUES = 6 * SEGMENT_BUFFER_SEGMENTS;
constexpr std::int32_t SEGMENT_BUFFER_FLUSH_ABOVE = 140;
struct segment_buffer {
    double values[SEGMENT_BUFFER_VALUES];
    std::int32_t count;
};
segment_buffer* segment_buffer_get();
// Unless the count is 1: the stored segments in one polyline, the count back to 0. Answers 0.
std::int32_t segment_buffer_flush();

// ---- Tool profile sections ----------------------------------------------------------------------
// The section of the view relative to the tool axis (a, b), its height and its centre (added to
// every point), set before a walk.
struct section_state {
    double a, b, height;
    double centre[3];
};
section_state* section_state_get();
// Walks the profile's pieces from its end piece back to its first.
std::int32_t tool_profile_section(const tool_profile* profile);
// An arc piece (start angle, end angle, centre radius, centre height, radius) cut into chords,
// each sectioned as a straight element.
std::int32_t tool_arc_piece_section(const double arc[5], std::int32_t* first,
                                    std::int32_t* previous_class, double* previous_angle);
// A straight element (r1, z1, r2, z2) classed against the section (1 to 5); its cut points
// buffered and the arc its class pair calls for drawn.
std::int32_t tool_element_section(const double element[4], std::int32_t* previous_class,
                                  std::int32_t* first, double* previous_angle);
