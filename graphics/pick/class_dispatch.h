// Drawing one entity by its class (class_dispatch.cpp): the dispatch table of the entity classes
// that picking draws, the results every class handler reports (whether some part of the entity was
// visible in the current window, a status and a representative point in window coordinates), the
// point-capture bracket of nested drawing and the range mode of the current entity. Included
// through graphics/pick/pick.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Status of a drawn entity.
constexpr std::int32_t PICK_STATUS_DRAWN = 0;     // the handler drew it; its point is usable
constexpr std::int32_t PICK_STATUS_NO_POINT = 1;  // visible without a point of its own
constexpr std::int32_t PICK_STATUS_NONE = 2;      // no representative point
// The hit point of a handler that has none.
constexpr double PICK_HIT_POINT_NONE = -32768.0;

// A class handler: (the entity's tag, point out, status out, hit out), answering 0. It writes hit
// and status before any other work and the point only where it has one.
using pick_class_handler = std::int32_t (*)(const entity_tag* tag, double point[3],
                                            std::int32_t* status, std::int32_t* hit);

// The dispatch table: for each class 2 to 202 (index class - 2) its case; PICK_CASE_NONE has no
// handler.
constexpr std::int32_t PICK_CLASS_FIRST = 2;
constexpr std::int32_t PICK_CLASS_TABLE_SIZE = 201;
constexpr std::int32_t PICK_CASE_NONE = 49;
std::int32_t pick_class_case(std::int32_t entity_class);

// Draws the entity by its class. A class without a handler draws nothing: point (0, 0, 0), status
// PICK_STATUS_NONE, hit 0. A circular arc is drawn in its orientation (pushed, then popped with the
// hit point); a compound entity through its render session (hit 1 and status PICK_STATUS_NO_POINT
// when a session ran, else hit 0 and PICK_STATUS_NONE; point 0 either way); a facet set through its
// faceted representation. Answers 0.
std::int32_t pick_entity_by_class(entity_tag tag, std::int32_t entity_class, double point[3],
                                  std::int32_t* status, std::int32_t* hit);
std::int32_t pick_entity_by_class_ref(const entity_tag* tag, const std::int32_t* entity_class,
                                      double point[3], std::int32_t* status, std::int32_t* hit);

// Point capture around nested drawing: suspended (the capture flag cleared), and resumed (set
// again when no device is open and a walk or layout view wants capture).
void pick_capture_suspend();
void pick_capture_resume();
// The capture flag and the wish of the walk or layout view for it.
std::int32_t pick_capture_on();
void pick_capture_on_set(std::int32_t on);
void pick_capture_wanted_set(std::int32_t on);

// 1 while the current entity is drawn per parameter range with the ranges' own pens.
std::int32_t pick_range_mode();
void pick_range_mode_set(std::int32_t on);

// The per-range repetition of a curve handler in range mode: the entity's ranges under the list
// being drawn over the interval are loaded (the gaps in the entity's own pen); every range whose line style is not 0 sets the pen to its colour, style and
// width and draws its piece (draw_piece with the range's interval, answering 1 when the piece was
// visible); hit is 1 when any piece was. The range list is released. Answers the range count.
std::int32_t pick_ranges_draw(const entity_tag* tag, const double interval[2],
                              std::int32_t (*draw_piece)(const entity_tag* tag,
                                                         const double piece[2], void* context),
                              void* context, std::int32_t* hit);

// ---- Class handlers ----------------------------------------------------------------------------
// Classes 15 and 63: not drawn (status 0, hit 0, the point untouched).
std::int32_t pick_class_no_test(const entity_tag* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
// The handlers of the classes that picking draws, the arc handler (called in the arc's
// orientation), the class-86 symbols' dispatch and the annotation blocks (25 and 26).
std::int32_t pick_class_point(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_line(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_arc(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_conic(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_piecewise_curve(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_bspline(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_placed_definition(const entity_tag*, double[3], std::int32_t*,
                                          std::int32_t*);
std::int32_t pick_class_13(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_14(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_display_list_class(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_29(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_35(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_44(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_45(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_46(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_52(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_71(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_85(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_subdispatch_a(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_87(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_88(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_89(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_90(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_97(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_98(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_99(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_140(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_141(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_142(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_191(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_196(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_197(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
std::int32_t pick_class_202(const entity_tag*, double[3], std::int32_t*, std::int32_t*);
// The render session of a compound entity: nonzero when a session ran for it.
std::int32_t render_session_run(const entity_tag* tag);
// The class-51 hit test of the motion subsystem (motion/interp/entity_hits.cpp).
std::int32_t motion_entity_hit_test(const entity_tag* tag, double point[3], std::int32_t* status,
                                    std::int32_t* hit);
