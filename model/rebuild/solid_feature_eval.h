// The evaluation of solid features: the handles that show a feature's distances and angles near
// its geometry, the frame whose origin is the profile's point nearest the viewer, distances from
// a point to kernel entities and the nearest of several, the taper step of group-1 features and
// the two tests on the end points of links. The routines other rooms call are declared in
// model/rebuild/rebuild.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "model/rebuild/rebuild.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

struct evaluator_context;

// ---- Handles
// The size of a handle on the screen (s = SOLID_HANDLE_SIZE / the view's scale) and the factors
// of the handles: their length (c1), the offsets of the first and second linear handle along the
// view vector (c2, c4), the leg of the second angular handle (c3) and the fraction of a curve's
// parameter span at which the taper handle evaluates it (c5).
constexpr double SOLID_HANDLE_SIZE = 20.0;
constexpr double SOLID_HANDLE_LENGTH_FACTOR = 1.0;
constexpr double SOLID_HANDLE_FIRST_OFFSET = 0.5;
constexpr double SOLID_HANDLE_SECOND_OFFSET = 1.0;
constexpr double SOLID_HANDLE_LEG_FACTOR = 0.5;
constexpr double SOLID_HANDLE_CURVE_FRACTION = 0.5;
// Vectors shorter than this are left as they are (and axes this close to across a direction count
// as across it); values smaller than the threshold are shown as
// SOLID_HANDLE_MIN_VALUE so that a handle never has length 0.
constexpr double SOLID_HANDLE_NORMAL_TOLERANCE = 1.0e-6;
constexpr double SOLID_HANDLE_SMALL_VALUE = 1.0e-6;
constexpr double SOLID_HANDLE_MIN_VALUE = 1.0e-4;
// The starting extremes of the searches for the farthest and the nearest point.
constexpr double SOLID_EXTREME_START = 1.0e20;

// The code-1 entities of the second body record (SOLID_BODY_RECORDS_SECOND), the first
// (SOLID_BODY_RECORDS_FIRST) or both, second first (SOLID_BODY_RECORDS_BOTH), each mapped to the
// body it stands for in the node: *count and *entities (mem_free) as body_entities_map gives them,
// *status its status. With SOLID_BODY_RECORDS_FIRST, *flag is the first record's reversed bit
// (bit value 2 of its flag word), else 0.
constexpr std::int32_t SOLID_BODY_RECORDS_SECOND = 0;
constexpr std::int32_t SOLID_BODY_RECORDS_FIRST = 1;
constexpr std::int32_t SOLID_BODY_RECORDS_BOTH = 2;
constexpr std::uint32_t SOLID_BODY_RECORD_REVERSED = 0x2;
void body_record_entities_mapped(std::int32_t which, persistent_object* node, std::uint8_t* flag,
                                 std::int32_t* count, entity_tag** entities, message_code* status);

// A direction perpendicular to the unit tangent t: k the index of t's largest component (a tie
// keeps the lower index, x against y first, then the larger against z), j = (k + 1) mod 3,
// direction[k] = -t[j], direction[j] = t[k], the third component 0.
void tangent_perpendicular(const double tangent[3], double direction[3]);

// ---- The taper step
// The tolerance below which a taper angle is no taper; a group-1 feature with a taper but neither
// of its edge slots among its children has no taper links.
constexpr double SOLID_ANGLE_TOLERANCE = 1.0e-9;
// The engine's taper step: the faces of the tag list turned by the angle (degrees) about the plane
// through the point (model units) across the direction; *result the piece it leaves (0 when none)
// and *status the kernel's answer (KERNEL_OPERATION_OK when the faces turned), *error its error
// word.
void engine_angle_step(std::int32_t list, double angle, const double point[3],
                       const double direction[3], std::int32_t* result, std::int32_t* status,
                       std::int32_t* error);
// ---- The engine's plane correction: the point (model units) brought onto the plane entity, its
// foot there; left as it is when the plane cannot be reached.
void engine_plane_point_adjust(kernel_tag plane, double point[3]);
