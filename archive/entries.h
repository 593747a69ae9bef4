// Small entry points of the model files that other subsystems call: the two global unit factors
// and the chord tolerance, the kernel-busy guard around calls into the modelling kernel, header
// readers over the checked binary files, instance flags, facet output, curve data prepared for
// the kernel interface and the reversal of paged records.
// Included through archive/archive.h.
#pragma once

#include <cstdint>

// ---- Unit factors and the chord tolerance ------------------------------------------------------
// The first factor scales stored lengths into the model's units (25.4 for a model in inches, 1.0
// in millimetres); the second scales the kernel's lengths. Both are 1.0 until a model sets them.
std::int32_t unit_factors_get(double* first_out, double* second_out);  // answers 0
void unit_factors_set(double first, double second);
// The second factor: what takes the kernel's lengths into model units.
double kernel_length_factor();
// The chord tolerance of curve approximation; reading it tells the display pass that a curve is
// being approximated by chords.
double chord_tolerance_get();
void chord_tolerance_set(double tolerance);

// ---- Kernel-busy guard -------------------------------------------------------------------------
// Brackets a call into the kernel: enter pushes a cleanup guard and sets the busy byte, answering
// the guard's id; leave clears the byte and pops the guard. An error that unwinds through the
// guard clears the byte and tells the kernel to drop the work it had begun.
[[nodiscard]] std::int32_t kernel_busy_enter();
void kernel_busy_leave(std::int32_t guard_id);
std::uint8_t kernel_busy_get();

// ---- Annotation entities ------------------------------------------------------------------------
// The attribute key slot of an annotation entity's item list.
constexpr std::int32_t ANNOTATION_LIST_SLOT = 445;
// The tag is not 0 and its annotation list has rows.
std::uint8_t annotation_list_nonempty(std::uint32_t tag);
// For an annotation block (type 25) of subtype 1 whose annotation list has rows: its change node
// is attached (no payload) and the post-change hook told; answers 1. Otherwise 0.
std::uint8_t annotation_node_attach(std::uint32_t tag);

// ---- Instances and kernel tags ------------------------------------------------------------------
// Bit value 0x20 (shown) of an instance's flags word; a tag that is 0 or no instance answers 0
// and changes nothing. The setter answers the previous bit.
std::uint8_t instance_flag_0x20_get(std::uint32_t tag);
std::uint8_t set_entity_flag_0x20(std::uint32_t tag, std::uint8_t on);
// The entities of kernel tags in a context: entities_out gets a new array (mem_free) of count
// entities, 0 where a tag has none; the tag array, the caller's heap block, is released.
struct kernel_tags_request {
    std::int32_t context;
    std::int32_t* tags;
    std::int32_t count;
    std::uint32_t** entities_out;
};
void kernel_tags_to_entities(kernel_tags_request* request);

// ---- Facet output -------------------------------------------------------------------------------
// The file unit facets are written to (-1: none; every number from 0 is a unit of the file
// layer), and the count of facets written to it.
void facet_output_unit_set(std::int32_t unit);
std::int32_t facet_count_get();
// With a facet output unit: the three points and three normals as two records of nine 32-bit
// floats, in the running byte order; the count rises by one and *status is 0. A failed write
// leaves its negative status and the count as it was.
void facet_write(const double points[9], const double normals[9], std::int32_t* status);

// ---- Curve data for the kernel interface --------------------------------------------------------
// The kind record: word 0 the curve kind (3 a line segment, 6 a conic arc); a conic sets words 1
// and 16 to 2 as well.
constexpr std::int32_t CURVE_KIND_WORDS = 20;
struct curve_kind_record {
    std::int32_t words[CURVE_KIND_WORDS];
};
// The curve record: the parameter range, the end points of a segment; of an arc its two radii,
// its frame (rows: the normal, the reference direction and their cross product, each of unit
// length) and its centre in that frame, with the range in radians about the normal from the
// reference direction.
struct curve_data_record {
    double t0;
    double t1;
    double start[3];
    double end[3];
    double radii[2];
    double frame[9];
    double centre[3];
};
void line_segment_data(const std::uint32_t* entity, curve_kind_record* kind,
                       curve_data_record* curve);
void conic_arc_data(const std::uint32_t* entity, curve_kind_record* kind, curve_data_record* curve);
// The arc's record from its geometry: centre, unit normal, reference direction, radii, whether
// it is closed, and its two end points (used when it is not).
void conic_arc_record_fill(const double centre[3], const double normal[3],
                           const double reference[3], double radius_a, double radius_b, bool closed,
                           const double first[3], const double second[3], curve_data_record* curve);
// The curve record of a kernel edge or curve: its curve and kind, its two ends (each a position
// and the first two derivatives, a 3x3 block by rows; the blocks start as the identity) and the
// frame data of line, circle and ellipse kinds.
struct kernel_curve_record {
    std::int32_t entity;     // the kernel tag asked about
    std::int32_t curve;      // its curve
    std::int32_t kind;       // the curve kind (3001 to 3009)
    std::int32_t ends_flag;  // 0: the ends are the two vertices of an edge, 1 otherwise
    double ends[2][9];       // the start and end blocks
    double point[3];         // kinds other than 3004 and 3006: the kernel's frame data
    double first[3];
    double second[3];
    double first_length;
    double second_length;
};
void kernel_curve_data_load(kernel_curve_record* record);
// Writes the points into a paged scratch unit (each times the first unit factor, weight 1) and
// fits a curve through them: of degree 3, or count - 1 for fewer than four points. Answers the
// degree; *curve_out the fitted curve's kernel tag (0 when none was made).
constexpr const char* CURVE_FIT_UNIT_NAME = "CRVFIT";
std::int32_t points_curve_fit(const std::int32_t* count, const double* points,
                              std::int32_t* curve_out);
// A spline entity of the current model through the points (three doubles each, taken as they
// stand) in their order, of degree 3, or count - 1 for fewer than four points: knots from 0 to 1
// by the points' chord lengths, weights 1. *spline_out is 0 when none was made (fewer than two
// points, a coordinate that is not finite, two neighbouring points in one place).
void spline_entity_from_points(const std::int32_t* count, const double* points,
                               std::uint32_t* spline_out);

// ---- Paged records ------------------------------------------------------------------------------
// Takes records 1 to count of a paged record unit (ints and doubles per record) in consecutive
// blocks of `block` records, the last one shorter, and reverses the order within each block.
void paged_records_reverse_blocks(const std::int32_t* unit, const std::int32_t* count,
                                  const std::int32_t* ints, const std::int32_t* doubles,
                                  const std::int32_t* block);
