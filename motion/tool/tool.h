// The cutting-tool model of the motion interpreter: the tool shape record with its resized copies,
// the tool's profile (the outline of the solid of revolution in its (r, z) half-plane, a chain of
// line and arc pieces kept in a node pool) for the three shape kinds, and the profile queries
// (radius at a height, surface normal, contact point). All of it is plane geometry computed here.
// Routines set the status word of the list layer (motion/lists/lists.h) and return 1 or a pointer
// on success, 0 or null on refusal with the reason in the status word.
#pragma once

#include <cstdint>

#include "motion/lists/lists.h"

// ---- Numbers of the tool model ------------------------------------------------------------------
// The unset value of the motion subsystem: a parameter holding it has not been given (tested by
// equality).
constexpr double TOOL_UNSET = -939.0;

// Shape kinds of the tool statement that have a profile; the others are carried but not resized.
constexpr std::int32_t TOOL_SHAPE_GENERAL = 1;
// The pointed drill a tool angle makes (no profile of its own).
constexpr std::int32_t TOOL_SHAPE_DRILL = 2;
constexpr std::int32_t TOOL_SHAPE_ARC_SIDED = 7;
constexpr std::int32_t TOOL_SHAPE_STRAIGHT = 8;

// Profile kinds: the six sub-kinds of a general profile, then the arc-sided and straight kinds.
constexpr std::int32_t TOOL_PROFILE_FLAT = 0;
constexpr std::int32_t TOOL_PROFILE_BALL = 1;
constexpr std::int32_t TOOL_PROFILE_CORNER = 2;
constexpr std::int32_t TOOL_PROFILE_ANGLED = 3;
constexpr std::int32_t TOOL_PROFILE_FIRST_CENTRE = 4;
constexpr std::int32_t TOOL_PROFILE_SECOND_CENTRE = 5;
constexpr std::int32_t TOOL_PROFILE_ARC_SIDED = 7;
constexpr std::int32_t TOOL_PROFILE_STRAIGHT = 8;

// Piece kinds (an arc of radius 0 is a corner).
constexpr std::int32_t TOOL_PIECE_LINE = 0;
constexpr std::int32_t TOOL_PIECE_ARC = 1;
constexpr std::int32_t TOOL_PIECE_END = -1;

// Codes of the status word set by the tool model (0 is success).
constexpr std::int32_t TOOL_HEIGHT_OUTSIDE = 3;  // below the tip or at or above a closed top
constexpr std::int32_t TOOL_SHAPE_REFUSED = 23;  // a shape kind without profile
constexpr std::int32_t TOOL_SIZE_NOT_POSITIVE =
    24;  // a size (or a corner fit) that must be positive

// The radius factor F: the outer radius of a tool is its diameter times F, and a change d of the
// diameter moves radii by d times F.
constexpr double TOOL_RADIUS_FACTOR = 0.5;
// The size floor S_min: a diameter (or a side-arc radius) at or below it is refused; a first corner
// radius below it counts as none.
constexpr double TOOL_SIZE_FLOOR = 1.0e-9;

// ---- Tool shapes
// ---------------------------------------------------------------------------------- Parameter k
// (from 1) means by kind:
//   k   general (1)                  arc-sided (7)                straight-sided (8)
//   1   diameter                     diameter                     diameter
//   2   corner radius r1             side-arc radius              unset
//   3   overall height               bottom corner radius         bottom corner radius
//   4   side taper angle             top corner radius            top corner radius
//   5   bottom angle                 overall length               overall length
//   6   r of the centre of r1        cutting length               cutting length
//   7   z of the centre of r1        z of the side arc's centre   unset
//   8   cutting height               shank diameter               shank diameter
//   9   carried over                 carried to the shank         carried to the shank
//   10  second corner radius r2      -                            -
//   11  r of the centre of r2        -                            -
//   12  z of the centre of r2        -                            -
// Lengths in model units, angles in radians. A resized copy takes the whole record.
struct tool_shape {
    double parameters[12];             // parameter k at index k - 1 (read through one_based)
    std::int32_t reserved[7];          // not read by the tool model
    std::int32_t kind;                 // TOOL_SHAPE_* or another kind of the tool statement
    std::int32_t variant;              // 0: filleted flat outline, other: trapezoid
    std::int32_t second_display_word;  // written by the tool statement, carried over
};

// The module-wide current shape, filled by the tool statement.
tool_shape* tool_shape_current();

// A copy of shape scaled by factor (> 0) into out (not overlapping shape).
std::int32_t tool_shape_scale(const tool_shape* shape, double factor, tool_shape* out);
// A copy of shape whose diameter changes by d, into out. On refusal out is partly written.
std::int32_t tool_shape_resize(const tool_shape* shape, double d, tool_shape* out);
std::int32_t tool_shape_resize_general(const tool_shape* shape, double d, tool_shape* out);
std::int32_t tool_shape_resize_arc_sided(const tool_shape* shape, double d, tool_shape* out);
std::int32_t tool_shape_resize_straight(const tool_shape* shape, double d, tool_shape* out);

// ---- Tolerances
// ----------------------------------------------------------------------------------- The
// interpreter's tolerances as the tool model reads them: length (tol), value (tol2) and squared
// length (tol3).
struct tool_tolerance_set {
    double length = 1.0e-6;
    double value = 1.0e-9;
    double squared_length = 1.0e-12;
};
void tool_tolerances_set(const tool_tolerance_set& tolerances);
tool_tolerance_set tool_tolerances_get();

// ---- Profiles and their pieces
// -------------------------------------------------------------------- Coordinates are (r, z): r
// from the axis, z along it, the tip on the axis at the base height. A tangent (tr, tz) is a unit
// direction of travel (from the bottom centre outward and up, then inward at the top). Records come
// zero-filled from the caller's pool.
struct tool_profile_piece {
    double start[2];   // where the piece begins; it ends where the next one begins
    double centre[2];  // an arc's centre; the start for other pieces
    double radius;     // an arc's radius; 0 for lines, end pieces and corners
    double start_tangent[2];
    double end_tangent[2];         // the start tangent for a line
    double widest_point[2];        // the point of the piece with the largest r
    double widest_tangent[2];      // the tangent there
    tool_profile_piece* next;      // null after the last piece
    tool_profile_piece* previous;  // null for the first piece
    std::int32_t kind;             // TOOL_PIECE_*
};

// One stacked part of a tool (the shank sits above the cutting part as its next part).
struct tool_profile {
    double diameter;
    double outer_radius;        // diameter x TOOL_RADIUS_FACTOR
    double top_height;          // base height + overall length
    double largest_radius;      // largest r of any line or arc (corners and end pieces not counted)
    double side_taper_angle;    // general profiles only
    double bottom_angle;        // general profiles only
    double flat_bottom_radius;  // r where the bottom line ends
    double cutting_height;      // height above the base; the next part's base
    double corner_radius;       // bottom (general: first) corner radius after cleaning
    double top_corner_radius;   // top (general: second) corner radius after cleaning
    double bottom_corner_centre[2];  // arc-sided: bottom corner; general: first corner
    double top_corner_centre[2];     // arc-sided: top corner; general: second corner
    tool_profile* next_part;
    tool_profile_piece* first_piece;
    tool_profile_piece* end_piece;  // the end piece, or an open profile's last vertical line
    std::int32_t kind;              // TOOL_PROFILE_*
};

// Piece constructors: each allocates one piece from pool, links it behind previous (when not null)
// and raises *widest to the piece's widest r (not the end piece).
tool_profile_piece* tool_piece_line_new(double start_r, double start_z, double tr, double tz,
                                        double end_r, double end_z, tool_profile_piece* previous,
                                        const node_pool* pool, double* widest);
tool_profile_piece* tool_piece_arc_new(double start_r, double start_z, double start_tr,
                                       double start_tz, double end_r, double end_z, double end_tr,
                                       double end_tz, double centre_r, double centre_z,
                                       double radius, tool_profile_piece* previous,
                                       const node_pool* pool, double* widest);
tool_profile_piece* tool_piece_end_new(double top_z, tool_profile_piece* previous,
                                       const node_pool* pool);

// Inserts a corner (an arc of radius 0) wherever two pieces below the end piece do not meet
// tangentially.
std::int32_t tool_profile_corners_fill(tool_profile* profile, const node_pool* pool);
// The straight-sided profile (also every shank) and the arc-sided profile above base_z. The
// arc-sided builder refuses with TOOL_SIZE_NOT_POSITIVE a shape whose corners do not fit its side
// arc.
tool_profile* tool_profile_straight(const tool_shape* shape, double base_z, const node_pool* pool);
tool_profile* tool_profile_arc_sided(const tool_shape* shape, double base_z, const node_pool* pool);
// The first profile of the tool, by the shape's kind, with the shank or closing part above it.
tool_profile* tool_profile_build(tool_shape* shape, const node_pool* pool);
tool_profile* tool_profile_build_straight(const tool_shape* shape, const node_pool* pool);
tool_profile* tool_profile_build_arc_sided(const tool_shape* shape, const node_pool* pool);
// Releases the pieces of one profile; the record and its next part stay.
std::int32_t tool_profile_pieces_free(tool_profile* profile);

// ---- General profiles
// ----------------------------------------------------------------------------- The general profile
// above base_z. A second corner radius of 0 or unset is written back into the shape as unset.
tool_profile* tool_profile_general_build(tool_shape* shape, double base_z, const node_pool* pool);
// The general profile at base 0, with a closing cylinder above a side that narrows upward.
tool_profile* tool_profile_build_general(tool_shape* shape, const node_pool* pool);
// Turns arcs of zero length into corners between their neighbours' tangents.
std::int32_t tool_profile_zero_arcs_fix(tool_profile* profile);

// ---- Profile queries
// -------------------------------------------------------------------------------- Vectors are
// three doubles in the tool frame (z along the axis, origin at the tip) unless said. The tool's
// radius at height z; 0 with TOOL_HEIGHT_OUTSIDE below the tip or at a closed top.
std::int32_t tool_radius_at_height(const tool_profile* profile, double z, double* r_out);
// The unit normal (pointing into the tool) at a point near the tool surface enlarged by t. The
// direction, when given, may be negated in place.
std::int32_t tool_surface_normal(const tool_profile* profile, const double point[3],
                                 double direction[3], double t, double normal_out[3]);
// Where the tool touches a surface of the given normal, relative to the tip.
std::int32_t tool_contact_offset(const tool_profile* profile, const double normal[3],
                                 double point_out[3]);
// The same for a unit tool axis given in the model frame; the point in the model frame.
std::int32_t tool_contact_offset_axis(const tool_profile* profile, const double normal[3],
                                      const double axis[3], double point_out[3]);
