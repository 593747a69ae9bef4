// The solid-feature engine: from a set-up operation state, the profile becomes a kernel sheet whose
// boundary edges are known one by one, the sheet is swept along the frame direction or turned
// about the frame axis, and the side faces are put in the order of the profile's entities.
#pragma once

#include <cstdint>
#include <vector>

#include "model/rebuild/solid_op_state.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"

// The engine's length tolerance (extents, tapers) and its angle factor (extent angles are degrees).
constexpr double SOLID_OP_LENGTH_TOLERANCE = 1.0e-6;
constexpr double SOLID_OP_ANGLE_FACTOR = 3.14159265358979323846 / 180.0;
// The far distance of the engine (kernel units): the half side of a planar profile sheet and the
// largest side an imprinted sheet may keep. The midpoint factor takes an edge's two end
// parameters to its middle; the imprint factor scales the gap the curves are imprinted within.
constexpr double SOLID_OP_FAR_DISTANCE = 500.0;
constexpr double SOLID_OP_MIDPOINT_FACTOR = 0.5;
constexpr double SOLID_OP_IMPRINT_FACTOR = 1.0;
// The kernel error that means a curve the kernel cannot hold, and what it is reported as.
constexpr std::int32_t SOLID_OP_KERNEL_NO_CURVE = 914;
constexpr std::int32_t SOLID_OP_KERNEL_REPORTED = 73;
// The error word of a sheet asked of no profile entity.
constexpr std::int32_t SOLID_OP_NO_PROFILE = 79;

// Whether a length or angle of the engine counts (reaches the length tolerance).
bool solid_op_length_given(double value);
// The words of a kernel integer or tag list (none for list 0).
std::vector<std::int32_t> solid_op_list_words(std::int32_t list);
// Whether the tag names a live kernel object.
bool solid_op_tag_live(std::int32_t tag);
// Deletes the kernel object when it is live; the tag becomes 0.
void solid_op_tag_delete(std::int32_t* tag);

// ---- Sweeps
// The body swept by either sweep may be a profile sheet or a face of a solid (which then grows
// from it); with far_faces the faces where the profile arrived come back as a new tag list.
// The linear sweep: the body moved to d0 along the direction, then swept by d1 - d0 (extents in
// model units); the sweep vector in kernel units. The created faces and the profile entities they
// came from, position by position, as new tag lists.
void linear_sweep(const double direction[3], const double extent[2], std::uint8_t taper_wanted,
                  double taper_angle, const double taper_point[3],
                  const double taper_direction[3], std::int32_t body, double sweep_vector[3],
                  std::int32_t* created_faces, std::int32_t* source_entities,
                  std::int32_t* status, std::int32_t* error, std::int32_t* far_faces = nullptr);
// The taper of the side faces of a linear sweep by the angle (degrees) about the plane through
// the point normal to the direction, the direction turned to the sweep's side; nothing below the
// length tolerance. The kernel call alone is the second routine.
constexpr double SOLID_OP_TAPER_DIRECTION_THRESHOLD = 0.0;
void taper_apply(double angle, const double point[3], const double direction[3],
                 const double sweep_vector[3], std::int32_t face_list, std::int32_t* status,
                 std::int32_t* error);
void taper_kernel_call(std::int32_t face_list, double angle, const double point[3],
                       const double direction[3], std::int32_t* piece, std::int32_t* status,
                       std::int32_t* error);
// The rotational sweep about the axis (point in model units) from angle a to angle b (degrees):
// the body turned to a first when both are given, a taken back as -a when only a is.
void rotational_sweep(const double axis_point[3], const double axis_direction[3],
                      const double extent[2], std::int32_t body, std::int32_t* created_faces,
                      std::int32_t* source_entities, std::int32_t* status, std::int32_t* error,
                      std::int32_t* far_faces = nullptr);
// Appends to the face list, for each of the first n profile entities (n below 1: the length of
// the created-faces list), the face it created in this section of a build along a path. Section 0
// takes the face each profile entity made, or the entity itself when it made none; a later
// section takes, for each face of the section before, the first face it created that borders it
// (0 when none). Entries that are no longer live or are edges are cleared. The order is kept from
// section to section until the last one. Nothing without created faces.
void faces_in_profile_order(const double tolerances[4], std::int32_t n, std::int32_t profile_list,
                            std::int32_t sections, std::int32_t section,
                            std::int32_t created_faces, std::int32_t source_entities,
                            std::int32_t face_list, std::int32_t* error);
// Whether two faces (or edges) border each other: an edge of each whose two ends coincide, either
// way round, within the tolerance coordinate by coordinate (kernel units); those edges come back.
// An entity that is neither face nor edge is an error.
std::uint8_t faces_adjacent(std::int32_t a, std::int32_t b, double tolerance, std::int32_t* edge_a,
                            std::int32_t* edge_b);
// Edges below this length (kernel units) are short: the kernel is asked to take out those of a
// profile in a surface's parameter space before a sweep.
constexpr double SOLID_OP_SHORT_EDGE = 1.0e-5;
// The edges of the profile (a body or a face) checked before a sweep: a curve that cannot be
// read gives its error word; short parameter-space edges are offered to the kernel to take out.
void sweep_profile_check(std::int32_t profile_body, std::int32_t* error);
// The build of a feature swept along a path (the second body-entity list, lines and arcs): the
// profile sheet in result_body is swept along the first segment and the face where it arrives
// along each next one, the solid growing segment by segment; the face list holds the side faces
// section by section in the profile's order. reverse_first runs the first segment backwards;
// keep_bodies, the piece count and the pieces are not used by this build. Kernel errors in
// *error, statuses in *status.
// The path handles of a feature whose path is to be expanded: each handle taken as its pieces,
// the pieces ordered into chains and the first chain made the path; the path's body record keeps,
// for each piece, the handle it came from.
void path_handles_expand(solid_op_state* state);
void solid_op_step_build(solid_op_state* state, std::uint8_t reverse_first,
                         std::uint8_t keep_bodies, std::int32_t* profile_list,
                         std::int32_t* face_list, std::int32_t* piece_count,
                         std::int32_t** pieces, std::int32_t* status, std::int32_t* error);

// ---- Profile
// A new sheet from the profile entities one by one: each becomes a kernel curve and an edge of a
// new body, joined at their ends; a closed profile is bound to the plane it lies in, except in
// the chain mode of a thin feature with an extent, where the profile stays a chain of edges (no
// piece) whose sweep is the sheet the wall is thickened from. The profile
// list holds the edge of each entity in order; the piece is the face made, 0 when none.
// Kernel error 914 comes back as 73; a profile entity that makes no kernel curve gives
// SOLID_OP_CURVE_REFUSED in *status.
constexpr std::int32_t SOLID_OP_JOIN_CHAIN = 2;
void sheet_from_entities(std::int32_t join_mode, std::int32_t count, const std::int32_t* handles,
                         std::int32_t* body, std::int32_t* piece, std::int32_t* profile_list,
                         std::int32_t* operation_status, std::int32_t* error,
                         message_code* status);
// The faces a profile sheet grows by, joined into its piece as they come. The first call (first
// 1) starts at the first created edge and asks the piece's surface (*surface, its tag) and its
// status into *operation_status; a piece on a periodic surface whose parameter box spans more
// than SOLID_OP_JOIN_FACTOR of the surface's ranges both ways has its body's curves made again.
// Later calls merge the first created face and the piece where the current edge runs between
// them: the piece takes the created face in, or, where the piece lies on the created face's side
// only, the created face takes the piece in and becomes the piece (its surface into *surface);
// after each merge the current edge moves to the first edge of the merged face. Kernel errors
// in *error.
constexpr double SOLID_OP_JOIN_FACTOR = 1.0;
void sheet_piece_join(std::int32_t* body, std::int32_t created_edges, std::int32_t created_faces,
                      std::int32_t first, std::int32_t* surface, std::int32_t* operation_status,
                      std::int32_t* error);
// The first edge of a face (0 when it has none) in *cell.
void face_next_of(std::int32_t entity, std::int32_t* cell);
// One edge of a profile sheet as the boundary match sees it: an interior edge (two faces) has no
// edge tag; a boundary edge its midpoint (model units) and the first profile handle within the
// gap of it.
struct profile_edge_record {
    std::uint8_t interior = 0;
    double midpoint[3] = {};
    std::int32_t edge = 0;
    std::int32_t matched_handle = 0;
};
// The boundary edges of the sheet matched to the profile handles (gap in model units). Not
// ordered: the profile list holds, for each handle in turn, the first edge matched to it.
// Ordered: from the first handle that an edge matches, the boundary loop of that edge is walked
// and each matched edge adds its handle to the pieces (an array the caller frees) and itself to
// the profile list.
void profile_edges_match(std::uint8_t ordered, std::int32_t count, const std::int32_t* handles,
                         double gap, std::int32_t sheet, std::int32_t* profile_list,
                         std::int32_t* piece_count, std::int32_t** pieces, std::int32_t* error);
// True when the profile's body record is marked as having a sheet to reuse; else
// SOLID_OP_SHEET_NOT_REUSABLE.
bool sheet_ready_check(const solid_op_state* state, message_code* status);
// A planar sheet through the profile plane's point, normal to its normal, over the far distance
// each way; 0 when the kernel made none.
void profile_plane_sheet(const solid_op_state* state, std::int32_t* sheet);
// A sheet from what the profile's body record names: a copy of the sheet paired with its boundary
// entity, or a sheet of the face that entity names (selector 1 checks the record's entities).
// False when the record names neither.
bool body_from_mirror(const solid_op_state* state, std::int32_t selector, std::int32_t* body);
// The profile curves imprinted on the reused sheet in result_body through the sheet point, the
// sheet point first carried onto the sheet when the feature is regenerated. The handles of the
// entity's own node are passed over.
void sheet_reimprint(solid_op_state* state, persistent_object* entity, message_code* status);
// The reuse road: the remembered sheet (or a new planar one) in result_body with the profile
// imprinted, the profile handles and the profile list in the boundary's order; the handles the
// profile no longer holds come back as a new integer list.
void sheet_reuse_prepare(solid_op_state* state, const std::int32_t* lists,
                         std::int32_t* handle_list, message_code* status);
// The profile as a sheet in the state's result body, its profile list and its pieces (an array
// the caller frees with mem_free).
void solid_op_prepare(solid_op_state* state, const std::int32_t* lists, std::uint8_t extent_given,
                      std::uint8_t thin, std::int32_t* profile_list, std::int32_t* piece_count,
                      std::int32_t** pieces, std::int32_t* operation_status, std::int32_t* error,
                      message_code* status);

// ---- Driver
// The body that made the last run fail where the driver says so (0 when none), for the session's
// failure display.
extern std::int32_t session_failed_body;
// The entities that made the last run fail (a new array, null when none) and their number; the
// setter replaces them with a copy of the tags.
extern std::int32_t session_failed_count;
extern std::int32_t* session_failed_entities;
void session_failed_entities_set(const std::vector<std::int32_t>& entities);
// Makes the feature's kernel body from the set-up state into result_body, inside one checkpoint;
// *status 0 or the code of what stopped it (the run then leaves no new body behind).
void solid_op_run(solid_op_state* state, const std::int32_t* lists, message_code* status);
