// The solid-modelling kernel: bodies, faces, edges, curves, surfaces, lists and transforms named
// by kernel tags, over Open CASCADE (whose headers only the kernel's own sources include).
//
// Three call forms:
// - numbered entries kernel_entry_001 .. kernel_entry_249 and a few named or higher-numbered
//   direct entries: every argument by address, a 32-bit error word last (0 success);
// - kernel-library functions that take tags by value and answer by address;
// - the set-up routines below, through which the host hands the kernel its callbacks.
//
// Error discipline: a failed entry leaves its outputs as they were and answers one of the codes
// below. A host callback that raises a program error during a kernel call never unwinds through
// the kernel: the kernel stops the call, which answers KERNEL_CALLBACK_UNWOUND (1065), and the
// caller re-raises the pending error.
#pragma once

#include <cstdint>

#include "services/kernel/absent_entries.h"

using kernel_tag = std::int32_t;

// ---- Error words -------------------------------------------------------------------------------
constexpr std::int32_t KERNEL_OK = 0;
constexpr std::int32_t KERNEL_BAD_TAG = 10;         // the tag names no live kernel object
constexpr std::int32_t KERNEL_WRONG_KIND = 11;      // a live object of a kind the entry refuses
constexpr std::int32_t KERNEL_BAD_ARGUMENT = 12;    // a position, count, key or value out of range
constexpr std::int32_t KERNEL_OWNED = 13;           // part of a body or curve: not deleted alone
constexpr std::int32_t KERNEL_NOT_APPLICABLE = 22;  // the property or relation does not apply
constexpr std::int32_t KERNEL_NOT_FINAL = 48;       // fails the checks; cannot be made final
constexpr std::int32_t KERNEL_NO_GEOMETRY = 96;     // a face or edge that carries no geometry
constexpr std::int32_t KERNEL_CANNOT_ATTACH = 520;  // no attribute or identity to attach to
constexpr std::int32_t KERNEL_CANNOT_BOUND = 553;   // no bounded geometry over those ranges
constexpr std::int32_t KERNEL_JOURNAL_REFUSED = 566;  // the journal did not take a line
constexpr std::int32_t KERNEL_LIBRARY_FAILURE = 1060;    // the modelling library failed
constexpr std::int32_t KERNEL_OUT_OF_MEMORY = 1061;      // the memory callback gave no block
constexpr std::int32_t KERNEL_KIND_UNSUPPORTED = 1062;   // a curve or surface kind not held here
constexpr std::int32_t KERNEL_TOLERANCE_NOT_MET = 1063;  // no approximation within the tolerance
constexpr std::int32_t KERNEL_CALLBACK_UNWOUND = 1065;   // a host callback raised a program error
constexpr std::int32_t KERNEL_NOT_AVAILABLE = 1066;      // an operation this kernel does not offer
constexpr std::int32_t KERNEL_DAMAGED_DATA = 1067;       // stored kernel data fail their checks
// Subtraction outcomes (entry 239).
constexpr std::int32_t KERNEL_BOOLEAN_FAILED = 546;         // the modelling library found no result
constexpr std::int32_t KERNEL_BOOLEAN_NOT_SOLID = 547;      // the result is no valid solid
constexpr std::int32_t KERNEL_BOOLEAN_NOTHING_LEFT = 1040;  // the body lies wholly in the tool
// Failures of a sweep or turn of a profile (the curve features' builds).
constexpr std::int32_t KERNEL_SWEEP_NO_BODY = 141;          // the sweep gave no body
constexpr std::int32_t KERNEL_SWEEP_NOT_CLOSED = 860;       // the swept geometry does not close
constexpr std::int32_t KERNEL_CALLBACK_FAILED = 5003;    // a host callback reported a failure

// ---- Set-up: callbacks the host hands to the kernel before the first call --------------------

// What the kernel tells the error callback about a failure. Its layout is fixed (byte offsets in
// the comments); texts are NUL-terminated and cut to fit.
struct kernel_error_record {
    char routine[32];        // 0: name of the kernel routine that failed
    std::int32_t code;       // 32: kernel error word, 0 for none
    char text[32];           // 36: second text of the failure
    std::int32_t severity;   // 68: 0 note, 1 warning, 2 error, 3 fatal
    std::int32_t argument;   // 72: number of the argument in error, 0 for none
    char argument_text[32];  // 76: text of that argument
    std::int32_t value_b;    // 108: a further value of the argument
    std::int32_t value_a;    // 112: a further value of the argument
};
static_assert(sizeof(kernel_error_record) == 116);

// The error callback: told of failures the kernel cannot answer with a plain error word (the
// modelling library failed inside a call). Its result is the record's code; it may raise.
using kernel_error_callback_fn = std::int32_t (*)(kernel_error_record* record);
// The memory callbacks: every array the kernel hands to a caller comes from the allocator and
// is freed by the caller (mem_free); the release callback gives back blocks the kernel drops.
using kernel_alloc_callback_fn = void* (*)(std::int32_t size);
using kernel_free_callback_fn = void (*)(void* block);

void kernel_error_callback_set(kernel_error_callback_fn callback);
void kernel_memory_callbacks_set(kernel_alloc_callback_fn allocate,
                                 kernel_free_callback_fn release);
// 0, or a message code. Reached from the error callback, and from a host guard in the middle of
// an unwinding that started inside a kernel call: the call in progress then ends with 1065.
[[nodiscard]] std::int32_t kernel_error_recover();

// The host output entries of the display pass: a segment opens, receives puts and closes. All
// three take (&segment type, &tag count, tags, &geometry count, geometry, &descriptor count,
// descriptors, &reply); a reply other than 0 asks the kernel to stop its output.
using kernel_segment_entry = void (*)(std::int32_t* segment_type, std::int32_t* tag_count,
                                      std::int32_t* tags, std::int32_t* geometry_count,
                                      double* geometry, std::int32_t* descriptor_count,
                                      std::int32_t* descriptors, std::int32_t* reply);
// Registers the three output entries (null for none); the faceting of bodies writes through them.
void kernel_output_entries_register(kernel_segment_entry open, kernel_segment_entry close,
                                    kernel_segment_entry put);

// An inner routine that takes a kernel kind (a curve, surface or topology kind below) takes it as
// this one-field type, so that a model class or a neutral class cannot be passed by mistake.
struct kernel_kind {
    std::int32_t value;
    friend constexpr bool operator==(kernel_kind, kernel_kind) = default;
};

// ---- Codes
// ----------------------------------------------------------------------------------------- List
// kinds.
constexpr std::int32_t KERNEL_LIST_INTS = 10001;
constexpr std::int32_t KERNEL_LIST_REALS = 10002;
constexpr std::int32_t KERNEL_LIST_TAGS = 10003;
// Families of the classification record (entry 102): geometry or topology, then for geometry
// point, curve or surface.
constexpr std::int32_t KERNEL_GEOMETRY = 1001;
constexpr std::int32_t KERNEL_TOPOLOGY = 1002;
constexpr std::int32_t KERNEL_POINT = 2001;
constexpr std::int32_t KERNEL_CURVE = 2002;
constexpr std::int32_t KERNEL_SURFACE = 2003;  // also the value kind "surface of a face" (139)
constexpr std::int32_t KERNEL_TRANSFORM = 2004;
// Classes of the objects that hang on other objects: attributes, attribute definitions and
// identities; 12001 is the kind of label attributes (entry 44).
constexpr std::int32_t KERNEL_ATTRIBUTE = 6001;
constexpr std::int32_t KERNEL_DEFINITION = 6003;
constexpr std::int32_t KERNEL_IDENTITY = 6005;
constexpr std::int32_t KERNEL_LABEL = 12001;
// Curve kinds. 3004: a curve without defining data of its own (an offset curve, say), given
// only as B-spline approximations; 3006: a curve in the parameter space of a surface; 3009: a
// curve bounded on a basis curve. 3007 and 3008 are not used by this kernel.
constexpr std::int32_t KERNEL_LINE = 3001;
constexpr std::int32_t KERNEL_CIRCLE = 3002;
constexpr std::int32_t KERNEL_ELLIPSE = 3003;
constexpr std::int32_t KERNEL_CURVE_OTHER = 3004;
constexpr std::int32_t KERNEL_BCURVE = 3005;
constexpr std::int32_t KERNEL_SPCURVE = 3006;
constexpr std::int32_t KERNEL_BOUNDED_CURVE = 3009;
// Surface kinds. 4007 is not used by this kernel; 4011 is any surface it keeps without a
// description of its own.
constexpr std::int32_t KERNEL_PLANE = 4001;
constexpr std::int32_t KERNEL_CYLINDER = 4002;
constexpr std::int32_t KERNEL_CONE = 4003;
constexpr std::int32_t KERNEL_SPHERE = 4004;
constexpr std::int32_t KERNEL_TORUS = 4005;
constexpr std::int32_t KERNEL_BSURFACE = 4006;
constexpr std::int32_t KERNEL_OFFSET_SURFACE = 4008;
constexpr std::int32_t KERNEL_EXTRUSION_SURFACE = 4009;
constexpr std::int32_t KERNEL_REVOLUTION_SURFACE = 4010;
constexpr std::int32_t KERNEL_SURFACE_OTHER = 4011;
// Topology kinds: the class of a topological entity and the kind keys of entries 131, 137 and
// 139. 5007 asks for every entity below the one given.
constexpr std::int32_t KERNEL_VERTEX = 5001;
constexpr std::int32_t KERNEL_EDGE = 5002;
constexpr std::int32_t KERNEL_LOOP = 5003;
constexpr std::int32_t KERNEL_FACE = 5004;
constexpr std::int32_t KERNEL_SHELL = 5005;
constexpr std::int32_t KERNEL_BODY = 5006;
constexpr std::int32_t KERNEL_ALL_BELOW = 5007;
constexpr std::int32_t KERNEL_COEDGE = 5010;  // one use of an edge by a loop
// An assembly of bodies, each under its own placement, and one of its members.
constexpr std::int32_t KERNEL_ASSEMBLY = 5051;
constexpr std::int32_t KERNEL_ASSEMBLY_MEMBER = 5071;
// Edge classes (entry 101): an open edge, an edge that a face uses twice (a seam), a closed
// edge (one vertex at both ends), a degenerate edge (no curve: a pole or apex).
constexpr std::int32_t KERNEL_EDGE_OPEN = 5302;
constexpr std::int32_t KERNEL_EDGE_SEAM = 5303;
constexpr std::int32_t KERNEL_EDGE_CLOSED = 5305;
constexpr std::int32_t KERNEL_EDGE_DEGENERATE = 5306;
// Loop kinds (entry 106).
constexpr std::int32_t KERNEL_LOOP_OUTER = 5401;
constexpr std::int32_t KERNEL_LOOP_INNER = 5402;
// Body types (entry 95).
constexpr std::int32_t KERNEL_SOLID = 5601;
constexpr std::int32_t KERNEL_SHEET = 5602;
constexpr std::int32_t KERNEL_OTHER_BODY = 5604;
// Ends of a parameter direction and closure codes (entries 97, 116, 165): periodic, closed
// with a period, singular end (a pole or apex), and "a face over the whole period must be cut".
constexpr std::int32_t KERNEL_PERIODIC = 13701;
constexpr std::int32_t KERNEL_CLOSED = 13736;
constexpr std::int32_t KERNEL_SINGULAR_END = 13741;
constexpr std::int32_t KERNEL_CUT_NEEDED = 13746;
// In a surface's closure codes: the u direction is periodic, the v direction is periodic.
constexpr std::int32_t KERNEL_U_PERIODIC = 13717;
constexpr std::int32_t KERNEL_V_PERIODIC = 13718;
// Options of the spline approximation (entries 162, 163): code 13902 chooses the form of the
// result, value 13901 a polynomial B-spline (no weights); by default circles, ellipses and
// conics keep their exact rational form.
constexpr std::int32_t KERNEL_APPROX_FORM = 13902;
constexpr std::int32_t KERNEL_APPROX_POLYNOMIAL = 13901;
// Option of entry 32: the range list bounds a curve by two parameters.
constexpr std::int32_t KERNEL_BOUND_BY_PARAMETERS = 15801;
// Codes of entry 93, sent when an operation of the caller is complete.
constexpr std::int32_t KERNEL_CLOSE_OPERATION = 1001;
constexpr std::int32_t KERNEL_CLOSE_CONVERSION = 6002;

// ---- Numbered entries --------------------------------------------------------------------------
// Every argument by address; the error word last. Positions count from 1 in every list. Arrays
// of points hold x, y, z per point; lengths are in kernel units.

// Lists. Kinds 10001 and 10003 both hold 32-bit words and may be read and written as either.
// 16: appends the items of the source list to the target list.
void kernel_entry_016(const std::int32_t* target, const std::int32_t* source, std::int32_t* error);
// 25: the number of items.
void kernel_entry_025(const std::int32_t* list, std::int32_t* count, std::int32_t* error);
// 60: a new empty list of a kind.
void kernel_entry_060(const std::int32_t* kind, std::int32_t* list, std::int32_t* error);
// 89: removes count items from position first on.
void kernel_entry_089(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, std::int32_t* error);
// 123, 124, 125: copies count items from position first on into the caller's array.
void kernel_entry_123(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, std::int32_t* values, std::int32_t* error);
void kernel_entry_124(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, double* values, std::int32_t* error);
void kernel_entry_125(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, std::int32_t* tags, std::int32_t* error);
// 204, 205, 206: inserts count items before the given position (1 puts them first); position
// 0 appends them.
void kernel_entry_204(const std::int32_t* list, const std::int32_t* position,
                      const std::int32_t* count, const std::int32_t* values, std::int32_t* error);
void kernel_entry_205(const std::int32_t* list, const std::int32_t* position,
                      const std::int32_t* count, const double* values, std::int32_t* error);
void kernel_entry_206(const std::int32_t* list, const std::int32_t* position,
                      const std::int32_t* count, const std::int32_t* tags, std::int32_t* error);
// 234, 235, 236: the position of the first item equal to the value from position start on, 0
// when there is none (reals compare exactly).
void kernel_entry_234(const std::int32_t* list, const std::int32_t* value,
                      const std::int32_t* start, std::int32_t* position, std::int32_t* error);
void kernel_entry_235(const std::int32_t* list, const double* value, const std::int32_t* start,
                      std::int32_t* position, std::int32_t* error);
void kernel_entry_236(const std::int32_t* list, const std::int32_t* tag, const std::int32_t* start,
                      std::int32_t* position, std::int32_t* error);

// Deletion of any object: a list, transform, free curve, surface or point, or a body with all
// its entities. Entities of a body, and geometry that belongs to them, answer 13.
void kernel_entry_086(const std::int32_t* tag, std::int32_t* error);
void kernel_entry_088(const std::int32_t* tag, std::int32_t* error);

// Topology. Orders are fixed for the life of a body: shells, faces, edges and vertices in the
// order of the body's own structure, loops face by face, coedges along each loop.
// 27: a copy: a body for a body or any entity of one (the entity made into a body of its own),
// a curve, surface, point, list or transform of the same kind otherwise.
void kernel_entry_027(const std::int32_t* tag, std::int32_t* copy, std::int32_t* error);
// 61: a new empty body.
void kernel_entry_061(std::int32_t* body, std::int32_t* error);
// 69: a new body made of the entity (a copy of a body; a sheet of one face; a wire of one edge).
void kernel_entry_069(const std::int32_t* tag, std::int32_t* body, std::int32_t* error);
// 38: a cut placed on a face at a parameter value, along the iso-parameter line in u (option
// 13715) or in v (13716), for entry 223 to cut faces with: *cut is its handle. 532 when the
// face's surface cannot be cut (a plane), 12 for another option, 10/11 for a tag that names no
// face.
void kernel_entry_038(const std::int32_t* face, const std::int32_t* option, const double* value,
                      std::int32_t* cut, std::int32_t* error);
// 223: an edge added to a body along a curve (or an edge's curve) between two points of it,
// start and end (3 doubles each). The edge runs the curve's way: past the seam of a periodic
// curve to reach end, over the whole of a closed curve whose two points coincide, and between
// the two points whichever comes first on an open one. The body grows in place and keeps the
// tags of its entities; body 0 makes a new body of the one edge. With option 18 set the edge
// takes the body's vertices at its two points, so that it joins the edges there. Answers the
// number of new edges (1) and a new tag list of them, then the number of bodies made (1 for
// body 0, else 0) and a tag list of them (0 when none): each output pointer may be null. 12
// when a point lies off the curve (by more than the linear resolution) or the two points bound
// no piece of it. Given a face and a cut of entry 38 instead, the face is cut along the cut's
// iso-parameter line, which runs through the two points: the face keeps its tag as one piece,
// the outputs are the number of the other pieces and a tag list of them (the second pair: 0),
// and the body's other entities keep their tags (an edge cut in two keeps it on one piece). A
// line along a bound of the face (its seam, say) cuts nothing: 0 new faces. 54 when the line
// misses the face or the face stays whole; 12 for a handle no cut has.
void kernel_entry_223(const std::int32_t* target, const std::int32_t* geometry, const double* start,
                      const double* end, std::int32_t* count, std::int32_t* list,
                      std::int32_t* second_count, std::int32_t* second_list, std::int32_t* error);
// 5: binds a plane (a surface of entry 63) to a profile body whose edges close a loop: the body
// becomes the planar face the loop bounds (its edges keep their tags). A profile whose edges
// form an open chain is left as it is (answer 0); 11 for a surface that is no plane or a body
// that has a face already, 12 for edges that do not join or, with surface 0 (the plane the loop
// itself lies in), for a loop that lies in no plane.
void kernel_entry_005(const std::int32_t* body, const std::int32_t* surface,
                      const std::int32_t* flag, std::int32_t* error);
// 240: sweeps a body along a vector (x, y, z): a face becomes a solid, an open chain a sheet.
// Answers new tag lists of the lateral faces and, at the same positions, the profile edges each
// was swept from (one per edge, in the body's edge order), a list of the faces at the far end,
// and the number of lateral faces. Given a face of a solid instead, the face's sweep is fused onto
// the solid at the face (the solid keeps its tag and its entities theirs): the lateral faces are
// those the face's edges made, in the face's edge order, and the far-end face is where the face
// arrived. 12 for a vector of no length, 11 for a body without edges or a face of no solid.
void kernel_entry_240(const std::int32_t* body, const double* vector, std::int32_t* faces,
                      std::int32_t* sources, std::int32_t* end_faces, std::int32_t* count,
                      std::int32_t* error);
// 241: turns a body about the axis through the point along the direction by the angle (radians,
// at most a full turn; a full turn closes on itself): a face becomes a solid, an open chain a
// sheet. Answers as entry 240; a profile edge on the axis makes no face and keeps its place with
// 0. A face of a solid is turned and fused on as entry 240 sweeps it (a full turn answers 12). 12
// for an angle of no size or past a full turn or a direction of no length, 11 for a body without
// edges or a face of no solid.
void kernel_entry_241(const std::int32_t* body, const double* point, const double* direction,
                      const double* angle, std::int32_t* faces, std::int32_t* sources,
                      std::int32_t* end_faces, std::int32_t* count, std::int32_t* error);
// 242: drafts faces of one body (a tag list of them) by the angle (radians) about the plane
// through the point normal to the pull direction: each face turns about its line in that plane.
// The faces keep their tags; the piece and the second output are 0 and the status 13401. 12 for
// an empty list, a pull of no length, faces of two bodies or a draft the body cannot take; 11
// for an entity that is no face.
// Its second form, given a body in place of the face list: (&body, direction, work, &distance,
// &result, &count, &answer, &error) sweeps the body, first moved by the work offset (three
// reals), along the direction by the distance (negative: the other way) into a new body: a
// solid gives the solid it passes through, a sheet or wire its prism. The body is left as it
// was. Answers the new body with count 1 and answer 13401, or no body, count 0 and 13403 when no
// solid comes of it; 12 for a direction of no length or a distance of none.
void kernel_entry_242(const std::int32_t* faces, const double* point, const double* direction,
                      const double* angle, std::int32_t* piece, std::int32_t* out,
                      std::int32_t* status, std::int32_t* error);
constexpr std::int32_t KERNEL_ANSWER_OK = 13401;
// The imprint of curves on a sheet: each curve of the tag list (a curve or an edge's curve)
// between its two points (six reals each in the real list ends) cuts the sheet, and the sheet
// keeps the one piece that holds the point (kernel units), the curves being taken to meet within
// the gap. The sheet keeps its tag; its entities the cut left keep theirs. 73 when the curves
// cut no piece holding the point from it, 11 for a body without a face, 12 for lists that do not
// match or a point off its curve.
constexpr std::int32_t KERNEL_IMPRINT_FAILED = 73;
void kernel_sheet_imprint(const std::int32_t* sheet, const std::int32_t* curves,
                          const std::int32_t* ends, const double* point, const double* gap,
                          std::int32_t* error);
// 194: an edge's own tolerance: the distance within which its curve and its ends are taken to
// meet (never below the linear resolution). 11 for an entity that is no edge.
void kernel_entry_194(const std::int32_t* edge, double* value, std::int32_t* error);
// 229: an edge shorter than the length is taken out of its body by joining its two ends into one
// vertex at their middle (its tolerance reaches both), so that its neighbours in every loop meet
// there. Answers a new list of the entities that went (the edge and the end merged away) and
// their count; the other entities keep their tags. An edge not shorter answers an empty list
// (count 0); one whose ends are one vertex, that bounds no face (an edge of a wire body), or
// whose loop would keep fewer than three edges, answers 1043 and stays. 11 for an entity that is no edge.
constexpr std::int32_t KERNEL_EDGE_KEPT = 1043;
void kernel_entry_229(const std::int32_t* edge, const double* length, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error);
// A tube along a path: the ring between two circles (outer radius, then inner; an inner radius of
// 0 gives a disc) put across the start of the path (a body whose edges join end to end) and swept
// along it. Answers a new body and a new tag list of its faces in the body's order. 12 for radii
// that make no ring, a path that does not join or a sweep that fails; 11 for a path without
// edges.
void kernel_tube_along(const std::int32_t* path, const double* radii, std::int32_t* body,
                       std::int32_t* faces, std::int32_t* error);
// How the kernel interface handles the statuses of the next calls: 0 as usual; the solid-feature
// engine sets 40 for the build of a tube and puts back what it found.
extern std::int32_t kernel_status_mode;
constexpr std::int32_t KERNEL_STATUS_MODE_TUBE = 40;
// The volume a body encloses (0 for a sheet or wire).
void kernel_body_volume(const std::int32_t* body, double* volume, std::int32_t* error);
// 239: subtracts a tool body from a body, which keeps its tag and becomes the result (*result
// its tag, *done 1). A face or edge the tool cuts keeps its tag on one piece and its attributes
// go to the others; the faces the tool leaves in the result take the attributes of the tool faces
// they come from; the tool stays as it was. A tool that does not meet the body changes nothing
// (*done 0, *result 0); 546 when the subtraction fails, 547 when its result is no valid solid,
// 1040 when nothing of the body is left.
void kernel_entry_239(const std::int32_t* body, const std::int32_t* tool, std::int32_t* result,
                      std::int32_t* done, std::int32_t* error);
// The combining operation: the target body (or, with option 15904, each body of a target tag
// list) combined with the tool body by the operation the options name. Options are pairs of a
// code and a value: 15901 union, 15902 or 15909 subtraction (target less tool), 15903
// intersection (also the operation when none is named); 15904 the target is a tag list; 15908
// its value a tag list naming the bodies of the target list that the tool acts on (the others
// are answered as they are); 15905, 15906 and 15907 are taken and change nothing here. Each
// target keeps its tag and takes its result (entities keep their tags as for entry 239 and the
// changes are reported); a result of several solids gives the further ones bodies of their own;
// a target nothing is left of stays as it was and gives no result. Answers a new tag list of
// the result bodies with their count and answer 0; or an answer with no list: 510 when the
// library finds no result, 543 when the tool is no solid, 547 when a result is no valid solid,
// 549 when the tool is one of the targets. The tool is left as it was. 12 for an option count
// outside 0..16, an unknown code, two operations or 15905 with 15906.
void kernel_combine(const std::int32_t* target, const std::int32_t* tool,
                    const std::int32_t* option_count, const std::int32_t* codes,
                    const std::int32_t* values, std::int32_t* result, std::int32_t* count,
                    std::int32_t* answer, std::int32_t* error);
constexpr std::int32_t KERNEL_COMBINE_UNION = 15901;
constexpr std::int32_t KERNEL_COMBINE_SUBTRACT = 15902;
constexpr std::int32_t KERNEL_COMBINE_INTERSECT = 15903;
constexpr std::int32_t KERNEL_COMBINE_TARGET_LIST = 15904;
constexpr std::int32_t KERNEL_COMBINE_APART = 15905;
constexpr std::int32_t KERNEL_COMBINE_MERGED = 15906;
constexpr std::int32_t KERNEL_COMBINE_NAMED = 15907;
constexpr std::int32_t KERNEL_COMBINE_TOOL_TARGETS = 15908;
constexpr std::int32_t KERNEL_COMBINE_SUBTRACT_B = 15909;
constexpr std::int32_t KERNEL_COMBINE_NO_RESULT = 510;
constexpr std::int32_t KERNEL_COMBINE_TOOL_NOT_SOLID = 543;
constexpr std::int32_t KERNEL_COMBINE_NOT_SOLID = KERNEL_BOOLEAN_NOT_SOLID;
constexpr std::int32_t KERNEL_COMBINE_TOOL_IS_TARGET = 549;
// Sewing. 57: the sheets of a tag list sewn where their free edges run together within the
// sewing gap. The first sheet keeps its tag and becomes the sewn body; its entities keep their
// tags, and each face, edge and vertex that a sheet joined to it brings along takes that entity's
// identifier and attributes under a new tag; the sheets joined are gone. Sheets that join no sheet
// of the first one's piece stay as they were. Answers two new tag lists a and b of the edges
// joined, pair by pair (a from the sheet earlier in the list, by the tags they had before), their
// number, a new tag list of the bodies the caller is to turn with entry 156 (the sewn body when
// it closed facing inward) with its count, and a tag list of the sheets left out (0 when none)
// with its count. 1041 when no two sheets join, 1042 when an edge would join more than two faces,
// 1048 when a face would shrink to nothing; 11 for an entity that is no sheet, 12 for an empty
// list or a sheet named twice.
constexpr double KERNEL_SEWING_GAP = 1e-4;
constexpr std::int32_t KERNEL_SEWING_NOTHING_JOINED = 1041;
constexpr std::int32_t KERNEL_SEWING_NOT_MANIFOLD = 1042;
constexpr std::int32_t KERNEL_SEWING_DEGENERATE = 1048;
void kernel_entry_057(const std::int32_t* sheets, std::int32_t* list_a, std::int32_t* list_b,
                      std::int32_t* pair_count, std::int32_t* turn_list, std::int32_t* turn_count,
                      std::int32_t* left_list, std::int32_t* left_count, std::int32_t* error);
// 151: finishes a sewn body as the answer asks: 15201 makes a sheet whose shells are all closed
// the solid they bound, facing outward (its entities keep their tags); 15202 leaves it a sheet.
// The status is what the body now is (15201 a solid, 15202 an open sheet: a closed one asked
// for with free edges left stays a sheet), then a new tag list of its free edges (0 when none)
// and their number. Lists a and b of entry 57 (or 0) and option 0 are taken; 12 for another
// answer or option, 11 for a body that is neither sheet nor solid.
constexpr std::int32_t KERNEL_SEWN_CLOSED = 15201;
constexpr std::int32_t KERNEL_SEWN_OPEN = 15202;
void kernel_entry_151(const std::int32_t* answer, const std::int32_t* body,
                      const std::int32_t* list_a, const std::int32_t* list_b,
                      const std::int32_t* option, std::int32_t* status, std::int32_t* open_list,
                      std::int32_t* open_count, std::int32_t* error);
// 156: turns the sense of a body (every face the other way: a solid inside out) or of one face of
// a body; everything keeps its tag. 11 for any other entity.
void kernel_entry_156(const std::int32_t* tag, std::int32_t* error);
// 202: merges a face with the faces next to it that lie on the same surface (the face keeps its
// tag, the edges between them go and so do the faces merged into it), or, given a body, every
// such pair of faces of it. Nothing to merge changes nothing. 11 for another entity or a body
// without faces.
void kernel_entry_202(const std::int32_t* tag, std::int32_t* error);
// 91: makes a body's curves again from its geometry: missing 3D curves built, the curves in the
// faces' parameter spaces brought into agreement with them, the tolerances made as small as they
// allow. Entities keep their tags.
void kernel_entry_091(const std::int32_t* body, std::int32_t* error);
// 87: resets a body's tolerances (kind 13304): every edge and vertex tolerance above limit times
// the linear resolution (all of them for limit 0) is brought down to the linear resolution and
// grown again as far as the geometry needs. Answers how many entities stay above ten times the
// linear resolution, the largest of their tolerances and a new tag list of them (0 when none).
// 12 for another kind or a negative limit.
constexpr std::int32_t KERNEL_RESET_TOLERANCES = 13304;
constexpr double KERNEL_TOLERANCE_RESET_LEVEL = 10.0;
void kernel_entry_087(const std::int32_t* body, const std::int32_t* limit, std::int32_t* kind,
                      std::int32_t* count, double* largest, std::int32_t* list,
                      std::int32_t* error);
// 17: checks a body. Answers, one item per entity at fault, a new integer list of fault codes
// (13812 boundaries that cross, 13829 a boundary or shell left open, 13801 any other fault), a
// new tag list of the entities and a new real list of a point of each (the middle of its box),
// then their number: 0 for a sound body, the three lists 0 then. The three options choose no
// variant in this kernel: every check runs.
constexpr std::int32_t KERNEL_FAULT_OTHER = 13801;
constexpr std::int32_t KERNEL_FAULT_CROSSING = 13812;
constexpr std::int32_t KERNEL_FAULT_OPEN = 13829;
void kernel_entry_017(const std::int32_t* body, const std::int32_t* first,
                      const std::int32_t* second, const std::int32_t* third,
                      std::int32_t* codes, std::int32_t* entities, std::int32_t* places,
                      std::int32_t* count, std::int32_t* error);
// 53: the surface a face or every face of a body lies on: its tag, its kind (4001 ..) and status
// 13401; faces on more than one surface answer status 13403 and surface and kind 0. 77 for a body
// without faces, 11 for another entity.
constexpr std::int32_t KERNEL_NO_FACE = 77;
void kernel_entry_053(const std::int32_t* body, std::int32_t* surface, std::int32_t* kind,
                      std::int32_t* status, std::int32_t* error);
// 71: a closed body from a tag list of faces (of one body or several): the faces are sewn where
// their edges run together, each hole a plane can close gets a planar face, and each closed shell
// becomes a solid facing outward (what stays open a sheet). Answers a new tag list of the bodies
// made and their number, and a new tag list of the faces made to close holes (0 when none). The
// faces of the new bodies that come from listed faces take their identifiers and attributes; a
// body whose every face was listed is gone, the others stay as they were. Option 0 only (12 for
// another, an empty list or a face named twice); 11 for an entity that is no face.
void kernel_entry_071(const std::int32_t* faces, const std::int32_t* option, std::int32_t* bodies,
                      std::int32_t* count, std::int32_t* caps, std::int32_t* error);
// 232: makes one sheet of a grid ready to be sewn: the boundaries of its faces are brought into
// agreement with their surfaces and with each other. The sheet keeps its tag and so does every
// entity the repair keeps; answers a new tag list of the entities it had to replace (now gone)
// and their number. Option 0 only; 11 for a body that is no sheet.
void kernel_entry_232(const std::int32_t* sheet, const std::int32_t* option, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error);
// A profile (a body whose edges join end to end) swept along a path (the same) as a grid of
// sheets: the sheet each profile edge makes along each path edge, a new body of one face, column
// by column (path edges in the path body's order), each column's rows in the profile body's edge
// order, as a new tag list (0 for a cell that made no face), with the numbers of rows and
// columns; then a new tag list of two caps, the planar sheets a closed profile bounds where the
// sweep starts and where it ends (0 for a profile that is open or not planar). 11 for a body
// without edges, 12 for edges that do not join or a sweep that fails.
void kernel_sweep_grid(const std::int32_t* profile, const std::int32_t* path,
                       std::int32_t* sheets, std::int32_t* rows, std::int32_t* columns,
                       std::int32_t* caps, std::int32_t* error);
// 243: thickens a sheet into a solid whose wall lies between the sheet moved along its faces'
// normals by first and by -second (so that offsets of one size and opposite signs cancel). The
// body keeps its tag and becomes the solid; answers two new tag lists in step, each sheet face
// (which keeps its tag on the wall's side that comes from it) and the face across the wall from
// it, no problem list (0) and status 17001. The two options and the gap (at least 0) choose no
// variant here. 1072 when the wall has no thickness, 1075 when the sheet cannot be thickened, 11
// for a body that is no sheet.
constexpr std::int32_t KERNEL_THICKEN_DONE = 17001;
constexpr std::int32_t KERNEL_THICKEN_CANCELLED = 1072;
constexpr std::int32_t KERNEL_THICKEN_FAILED = 1075;
// How near a face of the thickened solid must pass to the point it is looked for at.
constexpr double KERNEL_THICKEN_PROBE = 1e-5;
void kernel_entry_243(const std::int32_t* body, const double* first, const double* second,
                      const std::int32_t* option, const double* gap,
                      const std::int32_t* second_option, std::int32_t* sources,
                      std::int32_t* offsets, std::int32_t* problems, std::int32_t* status,
                      std::int32_t* error);
// The combining operation with grown tools (157): each body of the tag list of tools, grown by
// the distance at its position in the list of reals (outward when positive, inward when
// negative, as it is when 0; corners kept sharp, within the tolerance, 0 for the kernel's own),
// is combined in turn with the target body by the operation word (2 or 5 subtraction, 3 union,
// any other intersection), as kernel_combine combines: the target keeps its tag and takes the
// result, further solids of a split become bodies of their own, the tools are left as they were.
// The gap and the reserved word are taken as callers pass them (0) and change nothing here. The
// answer record has record_length words (at least 3; callers pass 10): the answer, the number of
// result bodies, the position (from 1) of the tool that failed, the rest 0. Answers 17001 with a
// new tag list of the result bodies (the target first); otherwise no list and 17002 when a tool
// cannot be grown, 17003 when the library finds no valid solid for a combination, 17004 when
// nothing of the target would be left (it keeps the combinations of the tools before). 11 for a
// target or tool that is no solid, 12 for a tools and reals list of other lengths, an empty
// list, the target among the tools, a negative tolerance or a record shorter than 3.
void kernel_entry_157(const std::int32_t* body, const double* gap, const std::int32_t* reserved,
                      const std::int32_t* tools, const std::int32_t* reals,
                      const std::int32_t* operation, const double* tolerance,
                      const std::int32_t* record_length, std::int32_t* result, std::int32_t* record,
                      std::int32_t* error);
constexpr std::int32_t KERNEL_GROWN_SUBTRACT = 2;
constexpr std::int32_t KERNEL_GROWN_UNION = 3;
constexpr std::int32_t KERNEL_GROWN_SUBTRACT_B = 5;
constexpr std::int32_t KERNEL_GROWN_RECORD_MIN = 3;
constexpr std::int32_t KERNEL_GROWN_DONE = KERNEL_THICKEN_DONE;
constexpr std::int32_t KERNEL_GROWN_TOOL_FAILED = 17002;
constexpr std::int32_t KERNEL_GROWN_COMBINE_FAILED = 17003;
constexpr std::int32_t KERNEL_GROWN_NOTHING_LEFT = 17004;
// The rebuild entry of features made from entity lists: the edges of a tag list, each with the
// two faces the feature read beside it (two tag lists in step), rounded by the radius on their
// solid, which keeps its tag (entities keep their tags where the rounding changes them and the
// changes are reported). Answers result code 0 and answer 0 with a new tag list of the rounded
// body; or an answer, no list, a value (the position from 1 of the edge at fault) and a detail:
// 16053 an entity that is no edge of a solid, or edges of two bodies; 16055 no edge; 16059 an
// edge whose faces are no longer those read (the detail names the face read), so the model
// changed since the inputs were read; 16063 the rounding cannot be made (the body is left as it
// was); 16072 a radius of no length. 12 for face lists of another length than the edge list.
void kernel_rebuild_entry(const std::int32_t* edges, const std::int32_t* first_faces,
                          const std::int32_t* second_faces, const double* radius,
                          std::int32_t* result_code, std::int32_t* answer, std::int32_t* value,
                          std::int32_t* detail, std::int32_t* result, std::int32_t* error);
// Result codes: 947 the rebuild was abandoned, 948 it carries a kernel status.
constexpr std::int32_t KERNEL_REBUILD_ABANDONED = 947;
constexpr std::int32_t KERNEL_REBUILD_STATUS = 948;
constexpr std::int32_t KERNEL_REBUILD_INPUTS_INVALID = 16053;
constexpr std::int32_t KERNEL_REBUILD_INPUTS_INCOMPLETE = 16055;
constexpr std::int32_t KERNEL_REBUILD_INPUT_REFUSED = 16057;
constexpr std::int32_t KERNEL_REBUILD_MODEL_CHANGED = 16059;
constexpr std::int32_t KERNEL_REBUILD_GEOMETRY_REFUSED = 16061;
constexpr std::int32_t KERNEL_REBUILD_FAILED_A = 16062;
constexpr std::int32_t KERNEL_REBUILD_NO_SOLUTION = 16063;
constexpr std::int32_t KERNEL_REBUILD_FAILED_B = 16064;
constexpr std::int32_t KERNEL_REBUILD_FAILED_C = 16067;
constexpr std::int32_t KERNEL_REBUILD_NO_SOLUTION_B = 16068;
constexpr std::int32_t KERNEL_REBUILD_FAILED_D = 16069;
constexpr std::int32_t KERNEL_REBUILD_SELF_CROSSING = 16070;
constexpr std::int32_t KERNEL_REBUILD_FAILED_E = 16071;
constexpr std::int32_t KERNEL_REBUILD_TOO_SMALL = 16072;
constexpr std::int32_t KERNEL_REBUILD_LIMIT = 16073;
// Blends and chamfers of edges of a solid. The body keeps its tag; the faces, edges and vertices
// the operation changes keep their tags on what they became, the blend's or chamfer's own faces
// get new tags, and the changes are reported. Options are pairs of a code and a value:
// 16007 the edge argument is a tag list of edges of one body (value not read); 16004 the value is
// a list of reals whose first item, the working tolerance of the result (kernel units), must be
// positive; 16005 the blend's ends are not smooth (capped as they fall) and 16013 the radii come
// with vertex records, both taken as the operation itself decides them. 12 for a count outside
// 0..16, an unknown code, a radius or distance that is not positive and finite, an empty list or
// edges of two bodies; 11 for an entity that is no edge of a solid; 1049 when the blend or
// chamfer cannot be made (the body is left as it was).
constexpr std::int32_t KERNEL_BLEND_TOLERANCE = 16004;
constexpr std::int32_t KERNEL_BLEND_ENDS_CAPPED = 16005;
constexpr std::int32_t KERNEL_BLEND_EDGE_LIST = 16007;
constexpr std::int32_t KERNEL_BLEND_BY_VERTICES = 16013;
constexpr std::int32_t KERNEL_BLEND_FAILED = 1049;
// The constant blend: each edge rounded by a radius that runs from the first value at the edge's
// start to the second at its end (one radius when the two are equal).
void kernel_blend_constant(const std::int32_t* edge, const double* radius_a,
                           const double* radius_b, const std::int32_t* option_count,
                           const std::int32_t* codes, const std::int32_t* values,
                           std::int32_t* error);
// The variable blend of one edge: records of six words each (word 1 a vertex, word 2 its point,
// the rest the caller's and not read) and, per record, three reals (the radius at the vertex, the
// same again, 0); each end vertex of the edge must have a record, and the radius runs from one
// end's to the other's. Records of other vertices are not read.
void kernel_blend_variable(const std::int32_t* edge, const std::int32_t* record_count,
                           const std::int32_t* records, const double* radii,
                           const std::int32_t* option_count, const std::int32_t* codes,
                           const std::int32_t* values, std::int32_t* error);
// The chamfer of each edge by two distances (form 2, the only one): the first along the edge's
// first face (entry 131's order), the second along the other.
constexpr std::int32_t KERNEL_CHAMFER_TWO_DISTANCES = 2;
void kernel_chamfer(const std::int32_t* edge, const std::int32_t* form, const double* first,
                    const double* second, const std::int32_t* option_count,
                    const std::int32_t* codes, const std::int32_t* values, std::int32_t* error);
// 248: unites the solids of a tag list into a solid, which keeps its tag and becomes the union;
// its faces and edges keep their tags (a face cut keeps it on one piece), the faces the other
// solids bring take their identifiers and attributes under new tags, answered in a new tag list
// (0 when none) with their number, and the other solids are gone. 546 when the union fails, 547
// when it is no valid solid; 11 for a body or list entry that is no solid, 12 for an empty list, a
// solid named twice or the solid itself.
void kernel_entry_248(const std::int32_t* body, const std::int32_t* pieces, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error);
// 93: an operation of the caller is complete (codes 1001 and 6002); nothing stays open in this
// kernel between calls, so it only checks the code.
void kernel_entry_093(const std::int32_t* code, std::int32_t* error);
// 150: the host abandons the call that an error interrupted (value 3). Such a call has already
// ended at its boundary with 1065 in this kernel, so nothing is left to undo; any other value
// answers 12.
void kernel_entry_150(const std::int32_t* value, std::int32_t* error);
constexpr std::int32_t KERNEL_ABANDON_INTERRUPTED = 3;
// 95: the body type, 5601, 5602 or 5604, of a body or of the body that holds a topological
// entity (a face, an edge, ...).
void kernel_entry_095(const std::int32_t* body, std::int32_t* type, std::int32_t* error);
// 101: the class of an edge (5302, 5303, 5305, 5306).
void kernel_entry_101(const std::int32_t* edge, std::int32_t* code, std::int32_t* error);
// 102: a property of an entity. Keys 3 and 5: the classification record {1001, 2001/2002/2003,
// kind} of geometry or {1002, entity class, body type / edge class / loop kind / 0} of topology;
// key 6: the same for geometry, {entity class, 0, 0} for topology. Three words go to record,
// their number to count. Any other key answers 22.
void kernel_entry_102(const std::int32_t* tag, const std::int32_t* key, std::int32_t* record,
                      std::int32_t* count, std::int32_t* error);
// 155: the final processing of a body or of a face, edge or other entity of one: the edges of
// its plane faces keep their curves in those planes; an entity that then passes the kernel's
// check of its structure and geometry is final; one that fails it cannot be brought into final
// form here and answers KERNEL_NOT_FINAL, which callers pass over.
void kernel_entry_155(const std::int32_t* tag, std::int32_t* error);
// The shape check of the body that holds the entity (any entity of a body, or the body): KERNEL_OK
// when the body passes the check of its structure and geometry (it is then known sound),
// KERNEL_NOT_FINAL when it fails, a face without a surface included.
void kernel_entry_012(const std::int32_t* tag, std::int32_t* error);
// 105: result 1 when the entity passes the kernel's check of its structure and geometry, else
// 0. The two words are the caller's and are not read.
void kernel_entry_105(const std::int32_t* tag, std::int32_t* result, const std::int32_t* word_a,
                      const std::int32_t* word_b, std::int32_t* error);
// 106: the kind of a loop, 5401 outer or 5402 inner.
void kernel_entry_106(const std::int32_t* loop, std::int32_t* kind, std::int32_t* error);
// 131: the entities of a kind related to an entity, as a new tag list, and their number: the
// entity itself for its own kind, the entities it holds for a kind below it (in walking order),
// those that hold it for a kind above (in the body's order).
void kernel_entry_131(const std::int32_t* tag, const std::int32_t* kind, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error);
// 137: the number of entities entry 131 would list.
void kernel_entry_137(const std::int32_t* tag, const std::int32_t* kind, std::int32_t* count,
                      std::int32_t* error);
// 139: one related value: kind 2003 the surface of a face (0 when it has none); a topology kind
// the first entity entry 131 would list, 0 when none. A curve, surface or point answers for
// the entity that holds it, and 0 when none holds it.
void kernel_entry_139(const std::int32_t* tag, const std::int32_t* kind, std::int32_t* value,
                      std::int32_t* error);
// 141: the geometry of a face (surface), edge (curve), coedge (its curve in the face's parameter
// space) or vertex (point), and sense 1 when the entity runs with it, 0 against it. 96 for a
// face or edge without geometry, 22 for other entities.
void kernel_entry_141(const std::int32_t* tag, std::int32_t* geometry, std::int32_t* sense,
                      std::int32_t* error);

// Curves.
// 2: the vertex of an edge nearest to a point, and the tag of its point.
void kernel_entry_002(const std::int32_t* edge, const double* point, std::int32_t* vertex,
                      std::int32_t* point_tag, std::int32_t* error);
// 29: a B-spline curve from its data: dimension 3 or 4 (x, y, z and a weight), order, number
// of control points, the control values, the knots (order + count of them, or count + 1 over
// one period when periodic is 1). marker is not read.
void kernel_entry_029(const std::int32_t* dimension, const std::int32_t* order,
                      const std::int32_t* count, const double* controls, const double* knots,
                      const std::int32_t* periodic, const std::int32_t* marker, std::int32_t* curve,
                      std::int32_t* error);
// 32: a bounded copy of a geometry. A curve: with option 15801 the first range list (two reals)
// gives the parameters, without options its own bounds; the result is a free kind-3009 curve.
// A surface: two range lists (u, then v) give a sheet body of one face. 553 when no bounded
// geometry can be made over the ranges.
void kernel_entry_032(const std::int32_t* tag, const std::int32_t* option_count,
                      const std::int32_t* options, const std::int32_t* range_lists,
                      std::int32_t* result, std::int32_t* error);
// 34: a circle.
void kernel_entry_034(const double* centre, const double* normal, const double* radius,
                      std::int32_t* circle, std::int32_t* error);
// 59: a line through a point along a direction, parameter in units of length from the point.
void kernel_entry_059(const double* point, const double* direction, std::int32_t* line,
                      std::int32_t* error);
// 81: a free kind-3009 curve over an interval of a curve or an edge's curve.
void kernel_entry_081(const std::int32_t* curve, const double* t0, const double* t1,
                      std::int32_t* bounded, std::int32_t* error);
// 97: a curve's own parameter range and a new integer list of its closure codes (13701
// periodic, 13736 closed), with its length.
void kernel_entry_097(const std::int32_t* curve, double* t0, double* t1, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error);
// 107: the parameter of the point of a curve nearest to a point.
void kernel_entry_107(const std::int32_t* curve, const double* point, double* t,
                      std::int32_t* error);
// 113: the point of a curve (or an edge's curve) at t and up to three derivatives: 3 doubles
// for the point, then 3 per derivative.
void kernel_entry_113(const std::int32_t* curve, const double* t, const std::int32_t* derivatives,
                      double* out, std::int32_t* error);
// 175: the curve of an edge (or a curve itself), its kind, its two ends as points and
// parameters along the curve, and sense 1 when the edge runs with the curve. The flag is the
// caller's and changes nothing.
void kernel_entry_175(const std::int32_t* tag, const std::int32_t* flag, std::int32_t* curve,
                      std::int32_t* kind, double* start, double* t0, double* end, double* t1,
                      std::int32_t* sense, std::int32_t* error);
// 193: the kind and frame of a curve: a line gives its point and unit direction; a circle its
// centre, normal, unit direction at parameter 0 and radius; an ellipse its centre, unit major
// and minor axes and the two radii. Other kinds give their kind only (the rest zero).
void kernel_entry_193(const std::int32_t* curve, std::int32_t* kind, double* point, double* first,
                      double* second, double* first_length, double* second_length,
                      std::int32_t* error);
// 197: the basis curve of a kind-3009 curve (or of an edge: its curve) with the bounding
// parameters; for a parameter-space curve the curve itself and its surface (0 otherwise).
void kernel_entry_197(const std::int32_t* curve, std::int32_t* basis, double* t0, double* t1,
                      std::int32_t* space_curve, std::int32_t* surface, std::int32_t* error);

// Surfaces.
// 37, 41, 63, 76, 80: cone (point on the axis, axis, radius there, half angle in radians),
// cylinder, plane (point and normal), sphere and torus (centre, axis, major and minor radius).
void kernel_entry_037(const double* point, const double* axis, const double* radius,
                      const double* half_angle, std::int32_t* surface, std::int32_t* error);
void kernel_entry_041(const double* point, const double* axis, const double* radius,
                      std::int32_t* surface, std::int32_t* error);
void kernel_entry_063(const double* point, const double* normal, std::int32_t* surface,
                      std::int32_t* error);
void kernel_entry_076(const double* centre, const double* radius, std::int32_t* surface,
                      std::int32_t* error);
void kernel_entry_080(const double* centre, const double* axis, const double* major,
                      const double* minor, std::int32_t* surface, std::int32_t* error);
// 109: the parameter box: a face's u and v ranges, an edge's or curve's range (the second
// range 0, 0), a surface's full ranges.
void kernel_entry_109(const std::int32_t* tag, double* first, double* second, std::int32_t* error);
// 114: surface point and partial derivatives at (u, v): every S(i, j) for i up to u_order and
// j up to v_order, i major, 3 doubles each, into position; mode 1 also puts the unit normal in
// second (22 where it is not defined).
void kernel_entry_114(const std::int32_t* surface, const double* u, const double* v,
                      const std::int32_t* u_order, const std::int32_t* v_order,
                      const std::int32_t* mode, double* position, double* second,
                      std::int32_t* error);
// 116: the full ranges of a surface (or a face's surface), the codes of each end (13701,
// 13736, 13741 or 0) and a new integer list per direction of its closure codes with their
// number (13701 or 13736; for a face that spans a closed direction also 13746).
void kernel_entry_116(const std::int32_t* tag, double* u_range, double* v_range,
                      std::int32_t* u_ends, std::int32_t* v_ends, std::int32_t* u_list,
                      std::int32_t* u_count, std::int32_t* v_list, std::int32_t* v_count,
                      std::int32_t* error);
// 182: the base surface of a kind-4008 (offset) surface, its offset and sense 1; base 0 for
// any other surface.
void kernel_entry_182(const std::int32_t* surface, std::int32_t* base, double* offset,
                      std::int32_t* sense, std::int32_t* error);
// 186: the point, unit normal (normal_defined 0 where it is not: a pole) and first partial
// derivatives of a surface at uv (2 doubles).
void kernel_entry_186(const std::int32_t* surface, const double* uv, double* point, double* normal,
                      std::int32_t* normal_defined, double* du, double* dv, std::int32_t* error);
// 199: the kind and frame of a surface: origin, axis (a plane's normal), two values
// (cylinder: radius, 0; cone: radius at the origin, half angle; sphere: radius, 0; torus:
// major, minor radius; others 0, 0) and orientation 1 when the surface's normal follows its
// axis (a right-handed frame), else 0.
void kernel_entry_199(const std::int32_t* surface, std::int32_t* kind, double* origin, double* axis,
                      double* first, double* second, std::int32_t* orientation,
                      std::int32_t* error);

// Points and boxes.
// 94: the box of an entity or geometry: minimum x, y, z then maximum x, y, z.
void kernel_entry_094(const std::int32_t* tag, double* box, std::int32_t* error);
// 104: the point of an entity furthest along a direction, ties broken along the second and
// third directions, and the tag of the entity it lies on (a vertex, edge or face; 0 for
// geometry).
void kernel_entry_104(const std::int32_t* tag, const double* direction, const double* second,
                      const double* third, double* point, std::int32_t* on, std::int32_t* error);
// 138: the point of a vertex.
void kernel_entry_138(const std::int32_t* vertex, std::int32_t* point, std::int32_t* error);
// 195: the coordinates of a point (the second argument is not read).
void kernel_entry_195(const std::int32_t* point, const void* unused, double* coordinates,
                      std::int32_t* error);

// Spline data. Control points go to a new real list (dimension values each: x, y, z and, for
// dimension 4, the weight), knots to a new real list, closure codes to a new integer list of two
// words {13701 periodic / 13736 closed / 0, 1 when rational}. Knots: order + count values, or
// count + 1 over one period for a periodic curve.
// 165: the exact data of a kind-3005 curve.
void kernel_entry_165(const std::int32_t* curve, std::int32_t* controls, std::int32_t* dimension,
                      std::int32_t* order, std::int32_t* count, std::int32_t* knots,
                      std::int32_t* codes, std::int32_t* code_count, std::int32_t* error);
// 162: the same for a B-spline within the tolerance of any bounded curve (options: pairs of
// code and value); 1063 when none is found.
void kernel_entry_162(const std::int32_t* curve, const double* tolerance,
                      const std::int32_t* option_count, const std::int32_t* options,
                      std::int32_t* controls, std::int32_t* dimension, std::int32_t* order,
                      std::int32_t* count, std::int32_t* knots, std::int32_t* codes,
                      std::int32_t* code_count, std::int32_t* error);
// 163: entry 162 with the outputs in the order the spline rebuild reads them.
void kernel_entry_163(const std::int32_t* curve, const double* tolerance,
                      const std::int32_t* option_count, const std::int32_t* options,
                      std::int32_t* codes, std::int32_t* code_count, std::int32_t* controls,
                      std::int32_t* dimension, std::int32_t* count, std::int32_t* order,
                      std::int32_t* knots, std::int32_t* error);

// Transforms: rigid motions with a uniform scale. Matrices are row-major with the translation
// in elements 4, 8 and 12 (counted from 1).
// 3: applies a transform in place to a body, a free curve, surface or point, or to another
// transform (which becomes the two in turn: its own first, then this one).
void kernel_entry_003(const std::int32_t* tag, const std::int32_t* transform, std::int32_t* error);
// 49: rotation about the axis through a point by an angle in radians.
void kernel_entry_049(const double* point, const double* axis, const double* angle,
                      std::int32_t* transform, std::int32_t* error);
// 50: a transform from a 4x4 matrix (16 doubles) whose last row is 0, 0, 0, w with w nonzero;
// the upper 3x3 must be a rotation times a scale.
void kernel_entry_050(const double* matrix, std::int32_t* transform, std::int32_t* error);
// 51: translation along a direction by a distance.
void kernel_entry_051(const double* direction, const double* distance, std::int32_t* transform,
                      std::int32_t* error);
// 196: the 3x4 matrix of a transform (12 doubles by rows).
void kernel_entry_196(const std::int32_t* transform, double* frame, std::int32_t* error);

// Attributes: integer and real fields under a definition (found by name), on any kernel object.
// 43: a new attribute on an owner with the given integers and reals (no texts: text_count must
// be 0); its tag goes to made unless made is null.
void kernel_entry_043(const std::int32_t* owner, const std::int32_t* definition,
                      const std::int32_t* int_count, const std::int32_t* ints,
                      const std::int32_t* real_count, const double* reals,
                      const std::int32_t* text_count, const void* texts,
                      const std::int32_t* reserved, std::int32_t* made, std::int32_t* error);
// 44: a new label attribute (kind 12001) on an owner.
void kernel_entry_044(const std::int32_t* kind, const std::int32_t* owner, std::int32_t* label,
                      std::int32_t* error);
// 127: the owner's first attribute of a definition, 0 when it has none.
void kernel_entry_127(const std::int32_t* owner, const std::int32_t* definition,
                      std::int32_t* attribute, std::int32_t* error);
// 129: the owner's attributes of a definition as a new tag list.
void kernel_entry_129(const std::int32_t* owner, const std::int32_t* definition, std::int32_t* list,
                      std::int32_t* error);
// 191: an attribute's integers and reals as new lists, its definition and owner, and the
// entities attached to it as a new tag list (field is not read).
void kernel_entry_191(const std::int32_t* attribute, const std::int32_t* field, std::int32_t* ints,
                      std::int32_t* reals, std::int32_t* definition, std::int32_t* owner,
                      std::int32_t* members, std::int32_t* error);
// 203: attaches an entity to an attribute (a label) or an identity; 520 when the first tag is
// neither or the entity is not live.
void kernel_entry_203(const std::int32_t* gathering, const std::int32_t* entity,
                      std::int32_t* error);

// Options and the context of the last failure.
// 179 and 226: options 7, 16 and 18, each an integer state and a value (0 and 0.0 at start).
void kernel_entry_179(const std::int32_t* option, std::int32_t* state, double* value,
                      std::int32_t* error);
void kernel_entry_226(const std::int32_t* option, const std::int32_t* state, const double* value,
                      std::int32_t* error);
// 180: the context of the last failed call under a key: 13101 the routine (text, at most 35
// characters), 13102 the code's name and 13103 its description (31 and 255 characters), 13104
// the number of the argument at fault (-1 for none; text at most 31), 13105 to 13107 further
// numbers (-1 for none); 13402 and 13403 the texts of those answers. The text is
// NUL-terminated; its length without the NUL goes to length.
void kernel_entry_180(const std::int32_t* key, std::int32_t* number, char* text,
                      std::int32_t* length, std::int32_t* error);
constexpr std::int32_t KERNEL_CONTEXT_ROUTINE = 13101;
constexpr std::int32_t KERNEL_CONTEXT_NAME = 13102;
constexpr std::int32_t KERNEL_CONTEXT_TEXT = 13103;
constexpr std::int32_t KERNEL_CONTEXT_ARGUMENT = 13104;
constexpr std::int32_t KERNEL_ANSWER_DONE = 13402;
constexpr std::int32_t KERNEL_ANSWER_FAILED = 13403;

// ---- Faceting and rendering -------------------------------------------------------------------
// The kernel reports what it renders through the host's output entries (registered with
// kernel_output_entries_register) while the call runs, as segments: an open, puts, a close, each
// with a segment type, tags, geometry (doubles) and descriptor words. For each body of the list
// (k its position from 1):
//   open 2003 {body}, descriptors {k}
//     per face with facets: open 2017 {face}; one put 2016 per polygon; close 2017 {face}
//     put 2018 {face}, descriptors {k, surface kind, 1, 1006}: the face kept fewer facets than
//         its controls ask (the polygon limit of a face was reached)
//     put 2022 {face}, same descriptors: the face could not be faceted (no polygons)
//     per edge that bounds no face, with option 27: put 2024 {edge} of its points
//     per edge, in the render forms: put 2006 {edge} of its curve (form B: open, put and close
//         2007 {edge} of its projection)
//   close 2003 {body}
// A polygon (2016): tags {face, one flag per vertex}, the flag 1 where the side that ends at the
// vertex lies on an edge of the face (option 31; 0 without it); geometry: the positions, then
// (option 36) the unit normals in the face's sense, then (option 45) a third vector per vertex,
// the face parameters (u, v, 0); the count is of vectors (3 doubles); descriptors
// {k, kind, 1, 1006}, kind 3007 positions only, 3008 with normals, 3016 with the third vectors.
// Polygons are triangles, counter-clockwise seen from outside; the vertices of neighbouring faces
// on their common edges are the same points. Lines (2024): kind 3011 an open edge, 3012 a closed
// one. Curves (2006, 2007): descriptors {k, line type, 1, 1006, 0}; 3001 a segment (two points),
// 3002 an arc (centre, axis, radius, start, end; counter-clockwise about the axis), 3003 a full
// circle (centre, axis, radius), 3004 an elliptic arc (centre, normal, major direction, the two
// radii, start, end), 3005 a full ellipse, 3006 points along the curve; counts below 3006 are of
// doubles, from 3006 on of points.
// The record kinds of that output, which the host reads back by these names: the segments, then
// the kinds of polygons and of lines.
constexpr std::int32_t FACET_SEGMENT_BODY = 2003;
constexpr std::int32_t FACET_SEGMENT_CURVE = 2006;
constexpr std::int32_t FACET_SEGMENT_PROJECTED = 2007;
constexpr std::int32_t FACET_SEGMENT_POLYGON = 2016;
constexpr std::int32_t FACET_SEGMENT_FACE = 2017;
constexpr std::int32_t FACET_SEGMENT_WARNING = 2018;      // the face kept fewer facets than asked
constexpr std::int32_t FACET_SEGMENT_FAILED_FACE = 2022;  // the face could not be faceted
constexpr std::int32_t FACET_SEGMENT_LINES = 2024;
constexpr std::int32_t FACET_LINE_OPEN_EDGE = 3011;
constexpr std::int32_t FACET_LINE_CLOSED_EDGE = 3012;
constexpr std::int32_t FACET_RECORD_POSITIONS = 3007;   // a polygon's positions only
constexpr std::int32_t FACET_RECORD_NORMALS = 3008;     // positions and unit normals
constexpr std::int32_t FACET_RECORD_PARAMETERS = 3016;  // positions, normals and face parameters
constexpr std::int32_t FACET_LINE_SEGMENT = 3001;
constexpr std::int32_t FACET_LINE_ARC = 3002;
constexpr std::int32_t FACET_LINE_CIRCLE = 3003;
constexpr std::int32_t FACET_LINE_ELLIPTIC_ARC = 3004;
constexpr std::int32_t FACET_LINE_ELLIPSE = 3005;
constexpr std::int32_t FACET_LINE_POLYLINE = 3006;  // points along the curve
// Line types count from this base; the display side's emitters take the number after it.
constexpr std::int32_t FACET_LINE_TYPE_BASE = 3000;
// The closing item of a run of items the host merges into one: its descriptor words are the codes
// of the run's elements (stretches of one visibility, below), its geometry the end points of all
// elements but the last, which ends where the run ends.
constexpr std::int32_t FACET_SEGMENT_MERGED_END = 2023;
// Element codes of descriptor word 3: a visible and a hidden element; and the descriptor word 4
// of a curve that the host leaves undrawn.
constexpr std::int32_t FACET_ELEMENT_VISIBLE = 1006;
constexpr std::int32_t FACET_ELEMENT_HIDDEN = 1007;
constexpr std::int32_t FACET_CURVE_UNDRAWN = 1014;
// A reply other than 0 from the host stops the output: the call then answers 967. A host callback
// that raised a program error ends it with 1065.
//
// Options: a count, the option codes and, per code, 0 or the tag of a real list of its values.
//   24 (chord tolerance, longest side, angle): the largest distance between a facet and its face
//      (0: a thousandth of the body's largest extent), the longest facet side (0: any; longer
//      sides are cut in two until they fit), and the angle between the normals along a side in
//      radians (0: 0.5);
//   29 (angle, -): the angle alone (angles below 0.01 count as 0.01);
//   30 (shortest side, -): the shortest side the mesher makes;
//   26 (side limit, -): the most sides of a polygon, 3 to 100;
//   25: points inside a face that belong to it become facet vertices;   27: lines of edges
//   without faces;   31: edge flags;   36: normals;   45: third vectors;   6: the render forms
//   also report faces as facets. The codes 1 to 9, 21, 22, 32, 37, 38, 40 (16 values), 42 (one),
//   46, 48 (15 values) and 49 are the host's view settings and are taken as they come. Any other
//   code answers 12.
constexpr std::int32_t KERNEL_OUTPUT_STOPPED = 967;
// The smallest length and angle the kernel tells apart (entry 181, modes 1 and 2).
constexpr double KERNEL_LINEAR_RESOLUTION = 1e-6;
constexpr double KERNEL_ANGULAR_RESOLUTION = 1e-11;
// The session's working tolerances as the modelling steps read them: the length tolerance
// (kernel lengths closer than this are equal), the square of the tolerance within which two points
// are one, and the second, coarser length tolerance of the session.
double session_tolerance_get();
double session_point_tolerance_squared();
double session_second_tolerance();

// 216: facets of the bodies (a tag list of bodies or entities of bodies, or one tag) under a
// transform tag, a tag list of transforms in step with the bodies (0 for none), or 0.
void kernel_entry_216(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* transforms,
                      const std::int32_t* bodies, std::int32_t* error);
// The same faceter for one body, mode 1.
void kernel_facet_body(const std::int32_t* mode, const std::int32_t* option_count,
                       const std::int32_t* codes, const std::int32_t* values,
                       const std::int32_t* body, std::int32_t* error);
// The render forms: the bodies' edges as curves in model space (C: 220; A: 217, which also takes
// a view), and B (219) their projection into a view: view is 16 doubles by rows taking model
// points into view coordinates, the projection keeping x and y. With option 6 forms A and C
// also report the faces' facets. With option 38 form A draws what the view sees instead of the
// whole edges: each stretch of an edge (or outline) left visible by the bodies' faces, in model
// space, as a merged run of its own curve segment (a polyline closed by 2023); with option 21 as
// well, the runs go on through the hidden stretches as hidden elements.
void kernel_entry_217(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* bodies,
                      const std::int32_t* transforms, const double* view, std::int32_t* error);
void kernel_entry_219(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* bodies,
                      const std::int32_t* transforms, const double* view, std::int32_t* error);
void kernel_entry_220(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* bodies,
                      const std::int32_t* transforms, std::int32_t* error);
// 181: mode 1 the kernel's linear resolution (the length below which two points are one), mode 2
// its angular resolution; the value given is not read.
void kernel_entry_181(const std::int32_t* mode, const double* given, double* value,
                      std::int32_t* error);

// ---- Queries and intersections -----------------------------------------------------------------
// Points are 3 doubles; lengths in kernel units. Answers that are lists are new lists the caller
// deletes. The codes of a miss, each its own so that callers can tolerate it:
constexpr std::int32_t KERNEL_COINCIDENT = 67;        // they overlap: no single points to give
constexpr std::int32_t KERNEL_NO_INTERSECTION = 157;  // the two do not meet
constexpr std::int32_t KERNEL_NO_FOOT = 911;          // the point has no foot on the entity
constexpr std::int32_t KERNEL_NOT_ON_SURFACE = 915;   // the point is not on the face or surface
constexpr std::int32_t KERNEL_MISSED = 1014;          // nothing within the limits of the query
constexpr std::int32_t KERNEL_NOTHING_SHARED = 1032;  // the two entities share no item
// Limits of entry 21, each with a real list: 14701 a point (of feet equally near, the one
// nearest it is taken), 14703 and 14704 the farthest and nearest distance along a fired ray,
// 14705 the farthest distance of a foot, 14708 a value other than 0 fires the ray both ways.
constexpr std::int32_t KERNEL_QUERY_NEAR_POINT = 14701;
constexpr std::int32_t KERNEL_QUERY_RAY_FARTHEST = 14703;
constexpr std::int32_t KERNEL_QUERY_RAY_NEAREST = 14704;
constexpr std::int32_t KERNEL_QUERY_FOOT_FARTHEST = 14705;
constexpr std::int32_t KERNEL_QUERY_BOTH_WAYS = 14708;
// Key of entry 130: the items two entities share.
constexpr std::int32_t KERNEL_SHARED_ITEMS = 16503;
// Option of entries 146 and 147: a box (six reals: lowest x, y, z, highest x, y, z) outside
// which points are not answered; an unbounded curve is taken within it.
constexpr std::int32_t KERNEL_INTERSECT_BOX = 16101;
// Classification of a point against a body (entry 96).
constexpr std::int32_t KERNEL_POINT_OUTSIDE = 5701;
constexpr std::int32_t KERNEL_POINT_INSIDE = 5702;
constexpr std::int32_t KERNEL_POINT_ON_BOUNDARY = 5703;

// 21: projects a point onto a target (an entity, a curve, surface or point object, or a tag list
// of them), or, with a direction that is not zero, fires it along the direction. count limits
// (codes, with real lists) follow 14701 .. 14708. The answers, nearest first: hits a new tag list
// of what each met (an item of the list; for a body or shell the face, edge or vertex of it),
// points a new real list of their points, parameters a new real list of two values each ((t, 0)
// on a curve or edge, (u, v) on a face or surface); parameter and position the first answer's
// first parameter and point. 911 when there is nothing to project onto; 1014 when no answer
// keeps within the limits or the ray meets nothing.
void kernel_entry_021(const double* point, const std::int32_t* target, const std::int32_t* count,
                      const std::int32_t* codes, const std::int32_t* values,
                      const double* direction, std::int32_t* hits, std::int32_t* points,
                      std::int32_t* parameters, double* parameter, double* position,
                      std::int32_t* error);
// 33: a new point object.
void kernel_entry_033(const double* x, const double* y, const double* z, std::int32_t* point,
                      std::int32_t* error);
// 96: a point object or vertex against a body: 5701 outside, 5702 inside, 5703 on its boundary
// (a sheet or wire has no inside: on it or outside).
void kernel_entry_096(const std::int32_t* body, const std::int32_t* point,
                      std::int32_t* classification, std::int32_t* error);
// 108: answers 0 when the point lies on the face (within its boundary) or surface, with its
// parameters and distance; 915 when it does not.
void kernel_entry_108(const std::int32_t* face, const double* point, double* uv, double* distance,
                      std::int32_t* error);
// 111: the unit tangent of a curve or edge (in the edge's sense) at the foot of a point, the foot,
// its parameter and distance. 911 without a foot; 22 where the tangent is not defined.
void kernel_entry_111(const std::int32_t* curve, const double* point, double* tangent, double* foot,
                      double* parameter, double* distance, std::int32_t* error);
// 112: the unit normal of a face (in its sense) or surface at a point on it, the matching point,
// its parameters, distance and defined 1 (0 at a pole, the normal zero). 915 when the point is
// not on the surface.
void kernel_entry_112(const std::int32_t* surface, const double* point, double* normal,
                      double* foot, double* uv, double* distance, std::int32_t* defined,
                      std::int32_t* error);
// 170: the unit normal of a face (in its sense) or surface at (u, v), defined as for 112.
void kernel_entry_170(const std::int32_t* surface, const double* uv, double* direction,
                      std::int32_t* defined, std::int32_t* error);
// 168: points along a curve or edge from one of its points to another (a closed curve runs
// forward round to the second) within a chord tolerance and an angle, no two farther apart than
// the longest side (0: any), as a new real list of count points. 911 when a point is not on the
// curve; 67 when the two are one.
void kernel_entry_168(const std::int32_t* curve, const double* from, const double* to,
                      const double* chord, const double* angle, const double* longest,
                      std::int32_t* list, std::int32_t* count, std::int32_t* error);
// 130: with key 16503 the items two entities of a body share, as a new tag list and its length:
// the edges of faces, loops, shells or bodies; the vertices where an edge or vertex takes part.
// 22 for entities that are not of one body; 1032 when they share nothing.
void kernel_entry_130(const std::int32_t* first, const std::int32_t* second,
                      const std::int32_t* key, std::int32_t* list, std::int32_t* count,
                      std::int32_t* error);
// 207: the image of a point on a body along a direction (also backwards when both_ways is not 0):
// the nearest point where the ray meets the body, the face met, its parameters there and the
// distance. The third word is not read. 1014 when the ray misses.
void kernel_entry_207(const std::int32_t* body, const std::int32_t* both_ways, const std::int32_t*,
                      const double* point, const double* direction, double* image,
                      std::int32_t* face, double* uv, double* distance, std::int32_t* error);
// Intersections. Answers: the number of points, a new real list of them in the order of the
// curve, a new real list of the curve's parameter at each, a new real list of two parameters each
// on the other ((t, 0) on a curve, (u, v) on a face or surface, (0, 0) at a vertex or point), and
// a new tag list of what was met. 157 when they do not meet.
// 144: a curve or edge, from its start (an unbounded line: its point) to the point nearest bound
// when bound is not null, against an entity of a body; points only within box (6 doubles) when it
// is not null. One tag per point: the face, edge or vertex met (of a body or shell), or the
// entity. 96 for a face without geometry.
void kernel_entry_144(const std::int32_t* curve, const double* bound, const std::int32_t* entity,
                      const double* box, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* entity_parameters,
                      std::int32_t* entities, std::int32_t* error);
// 145: the same against free geometry (a surface, curve or point object); 67 when the curve lies
// on the surface or along the other curve.
void kernel_entry_145(const std::int32_t* curve, const double* bound, const std::int32_t* geometry,
                      const double* box, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* geometry_parameters,
                      std::int32_t* entities, std::int32_t* error);
// 146: two entities or geometries of which one is a curve or edge (22 when neither is), with
// option 16101; 147: a body and an entity, the entity a curve or edge. Two tags per point: what
// was met on the first and on the second.
void kernel_entry_146(const std::int32_t* first, const std::int32_t* second,
                      const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* other_parameters,
                      std::int32_t* entities, std::int32_t* error);
void kernel_entry_147(const std::int32_t* body, const std::int32_t* entity,
                      const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* other_parameters,
                      std::int32_t* entities, std::int32_t* error);

// ---- Faces as B-spline surfaces ----------------------------------------------------------------
// The B-spline data of a face (over its parameter box) or a bounded surface within a tolerance,
// in the outputs of kernel_bsurface_data: a B-spline face's own surface over the box, otherwise a
// polynomial approximation over the surface's own parameters whose largest distance from the
// surface is below the tolerance. 1063 when none is found.
void kernel_face_bspline_approximate(const std::int32_t* face, const double* tolerance,
                                     std::int32_t* controls, std::int32_t* dimension,
                                     std::int32_t* u_order, std::int32_t* v_order,
                                     std::int32_t* u_count, std::int32_t* v_count,
                                     std::int32_t* u_knots, std::int32_t* v_knots,
                                     std::int32_t* codes, std::int32_t* code_count,
                                     std::int32_t* error);
// A face fitted by a polynomial B-spline of degree 3 or 6 within the tolerance of the options
// (codes with real lists or 0): 13904 the tolerance (required), 13903 the edges' tolerance;
// 13901, 13902, 13905 and 13912 are taken and change nothing. Answers a new sheet body of one face
// on the spline with the face's edges, the number of polynomial patches of the spline (1 when one
// patch of the degree fits), and three new lists: the sheet's edges, the coedge of the face each
// stems from, and the kind of each of those (5010). 1063 when no spline keeps within the
// tolerance.
constexpr std::int32_t KERNEL_FIT_EDGE_TOLERANCE = 13903;
constexpr std::int32_t KERNEL_FIT_TOLERANCE = 13904;
void kernel_face_fit(const std::int32_t* face, const std::int32_t* degree,
                     const std::int32_t* option_count, const std::int32_t* codes,
                     const std::int32_t* values, std::int32_t* result, std::int32_t* pieces,
                     std::int32_t* edges, std::int32_t* items, std::int32_t* kinds,
                     std::int32_t* error);
// The size of an edge, curve, face or surface: the distance between its points at the parts
// (1 - f) / 2 and (1 + f) / 2 of its parameter range (of a face, of both its ranges), f the value
// of option 14002 (0 < f <= 1; 1 without it). A closed edge measures across.
constexpr std::int32_t KERNEL_MEASURE_PART = 14002;
void kernel_face_measure(const std::int32_t* entity, const std::int32_t* option_count,
                         const std::int32_t* codes, const double* values, double* measure,
                         std::int32_t* error);
// The data of a derived surface (or a face's): kind 4009 a new real list of its direction (3) and
// a new tag list of its basis curve; 4010 the point and direction of its axis and the x and y
// directions of its frame (12 reals) and its basis curve. The orientation word is 1 (the normal
// is the cross product of the u and v derivatives). 11 for any other kind.
void kernel_derived_surface_lists(const std::int32_t* surface, std::int32_t* reals,
                                  std::int32_t* bases, std::int32_t* orientation,
                                  std::int32_t* error);
// Kind 4007 does not occur in this kernel: every surface answers 11.
void kernel_surface_4007_data(const std::int32_t* surface, std::int32_t* bases, std::int32_t* reals,
                              std::int32_t* orientation, std::int32_t* error);
// A kind-4008 (offset) surface: its base surface, its offset and the orientation word 1.
void kernel_surface_4008_data(const std::int32_t* surface, std::int32_t* base, double* offset,
                              std::int32_t* orientation, std::int32_t* error);

// ---- Named direct entries
// -------------------------------------------------------------------------- Other names of
// numbered entries, as some callers use them.
inline void kernel_list_create(const std::int32_t* kind, std::int32_t* list, std::int32_t* error) {
    kernel_entry_060(kind, list, error);
}
inline void kernel_list_length(const std::int32_t* list, std::int32_t* count, std::int32_t* error) {
    kernel_entry_025(list, count, error);
}
inline void kernel_list_ints_get(const std::int32_t* list, const std::int32_t* first,
                                 const std::int32_t* count, std::int32_t* values,
                                 std::int32_t* error) {
    kernel_entry_123(list, first, count, values, error);
}
inline void kernel_list_reals_get(const std::int32_t* list, const std::int32_t* first,
                                  const std::int32_t* count, double* values, std::int32_t* error) {
    kernel_entry_124(list, first, count, values, error);
}
inline void kernel_list_tags_get(const std::int32_t* list, const std::int32_t* first,
                                 const std::int32_t* count, std::int32_t* tags,
                                 std::int32_t* error) {
    kernel_entry_125(list, first, count, tags, error);
}
inline void kernel_list_ints_add(const std::int32_t* list, const std::int32_t* position,
                                 const std::int32_t* count, const std::int32_t* values,
                                 std::int32_t* error) {
    kernel_entry_204(list, position, count, values, error);
}
inline void kernel_list_reals_add(const std::int32_t* list, const std::int32_t* position,
                                  const std::int32_t* count, const double* values,
                                  std::int32_t* error) {
    kernel_entry_205(list, position, count, values, error);
}
inline void kernel_list_tags_add(const std::int32_t* list, const std::int32_t* position,
                                 const std::int32_t* count, const std::int32_t* tags,
                                 std::int32_t* error) {
    kernel_entry_206(list, position, count, tags, error);
}
inline void kernel_list_ints_find(const std::int32_t* list, const std::int32_t* value,
                                  const std::int32_t* start, std::int32_t* position,
                                  std::int32_t* error) {
    kernel_entry_234(list, value, start, position, error);
}
inline void kernel_body_type(const std::int32_t* body, std::int32_t* type, std::int32_t* error) {
    kernel_entry_095(body, type, error);
}
inline void kernel_entity_list_of_kind(const std::int32_t* tag, const std::int32_t* kind,
                                       std::int32_t* list, std::int32_t* count,
                                       std::int32_t* error) {
    kernel_entry_131(tag, kind, list, count, error);
}
inline void kernel_entity_value_of_kind(const std::int32_t* tag, const std::int32_t* kind,
                                        std::int32_t* value, std::int32_t* error) {
    kernel_entry_139(tag, kind, value, error);
}
inline void kernel_entity_property(const std::int32_t* tag, const std::int32_t* key,
                                   std::int32_t* record, std::int32_t* count, std::int32_t* error) {
    kernel_entry_102(tag, key, record, count, error);
}
inline void kernel_entity_copy(const std::int32_t* tag, std::int32_t* copy, std::int32_t* error) {
    kernel_entry_027(tag, copy, error);
}
inline void kernel_geometry_of(const std::int32_t* tag, std::int32_t* geometry, std::int32_t* sense,
                               std::int32_t* error) {
    kernel_entry_141(tag, geometry, sense, error);
}
inline void kernel_curve_query(const std::int32_t* tag, const std::int32_t* flag,
                               std::int32_t* curve, std::int32_t* kind, double* start, double* t0,
                               double* end, double* t1, std::int32_t* sense, std::int32_t* error) {
    kernel_entry_175(tag, flag, curve, kind, start, t0, end, t1, sense, error);
}
inline void kernel_curve_evaluate(const std::int32_t* curve, const double* t,
                                  const std::int32_t* derivatives, double* out,
                                  std::int32_t* error) {
    kernel_entry_113(curve, t, derivatives, out, error);
}
inline void kernel_surface_evaluate(const std::int32_t* surface, const double* u, const double* v,
                                    const std::int32_t* u_order, const std::int32_t* v_order,
                                    const std::int32_t* mode, double* position, double* second,
                                    std::int32_t* error) {
    kernel_entry_114(surface, u, v, u_order, v_order, mode, position, second, error);
}
inline void kernel_parameter_box(const std::int32_t* tag, double* first, double* second,
                                 std::int32_t* error) {
    kernel_entry_109(tag, first, second, error);
}
inline void kernel_geometry_frame_get(const std::int32_t* surface, std::int32_t* kind,
                                      double* origin, double* axis, double* first, double* second,
                                      std::int32_t* orientation, std::int32_t* error) {
    kernel_entry_199(surface, kind, origin, axis, first, second, orientation, error);
}
// Deletes one object (entry 86).
void kernel_delete_a(const std::int32_t* tag, std::int32_t* error);

// Spline data under their own names. kernel_bcurve_data is entry 165 and
// kernel_bcurve_approximate entry 162. kernel_spcurve_data: the B-spline of a parameter-space
// curve (dimension 2, or 3 with the weight; knots as in entry 165) and periodic 1 or 0.
// kernel_bsurface_data: a kind-4006 surface (or a face's): control points row by row in v, each
// row along u; orders, counts and knots per direction; codes {u closure, v closure}, each 13717
// (u) or 13718 (v) for a periodic direction, 13736 for a closed one, else 0.
void kernel_bcurve_data(const std::int32_t* curve, std::int32_t* controls, std::int32_t* dimension,
                        std::int32_t* order, std::int32_t* count, std::int32_t* knots,
                        std::int32_t* codes, std::int32_t* code_count, std::int32_t* error);
void kernel_bcurve_approximate(const std::int32_t* curve, const double* tolerance,
                               const std::int32_t* option_count, const std::int32_t* options,
                               std::int32_t* controls, std::int32_t* dimension, std::int32_t* order,
                               std::int32_t* count, std::int32_t* knots, std::int32_t* codes,
                               std::int32_t* code_count, std::int32_t* error);
void kernel_spcurve_data(const std::int32_t* curve, std::int32_t* controls, std::int32_t* dimension,
                         std::int32_t* order, std::int32_t* count, std::int32_t* knots,
                         std::int32_t* periodic, std::int32_t* error);
void kernel_bsurface_data(const std::int32_t* surface, std::int32_t* controls,
                          std::int32_t* dimension, std::int32_t* u_order, std::int32_t* v_order,
                          std::int32_t* u_count, std::int32_t* v_count, std::int32_t* u_knots,
                          std::int32_t* v_knots, std::int32_t* codes, std::int32_t* code_count,
                          std::int32_t* error);

// ---- Kernel-library functions (tags by value)
// ---------------------------------------------------- Each answers an error word as its result (0
// success) and writes its outputs only on success.

// Related entities as a new array (the caller frees it with mem_free) and their number: a the
// edges, b the faces of a body or of any entity of one; c the edges of a face, d the faces of
// an edge (at most two).
[[nodiscard]] std::int32_t kernel_entity_items_a(kernel_tag tag, std::int32_t* count,
                                                 kernel_tag** array);
[[nodiscard]] std::int32_t kernel_entity_items_b(kernel_tag tag, std::int32_t* count,
                                                 kernel_tag** array);
[[nodiscard]] std::int32_t kernel_entity_items_c(kernel_tag tag, std::int32_t* count,
                                                 kernel_tag** array);
[[nodiscard]] std::int32_t kernel_entity_items_d(kernel_tag tag, std::int32_t* count,
                                                 kernel_tag** array);
// a: the entity one step up (a face's shell, a loop's face, a coedge's loop, an edge's body, a
// vertex's first edge; the owner of geometry, an attribute or an identity); b: the
// body an object belongs to. 0 when there is none.
[[nodiscard]] std::int32_t kernel_entity_ref_a(kernel_tag tag, kernel_tag* related);
[[nodiscard]] std::int32_t kernel_entity_ref_b(kernel_tag tag, kernel_tag* related);
// The class: a topology kind (5001 .. 5006, 5010), 2001 point, 2002 curve, 2003 surface, 2004
// transform, a list's kind, 6001 attribute, 6003 definition, 6005 identity.
[[nodiscard]] std::int32_t kernel_entity_class(kernel_tag tag, std::int32_t* entity_class);
// 1 when the item's class, or its family (1001 geometry, 1002 topology), is the kind.
std::uint8_t kernel_class_is_kind(kernel_tag item, std::int32_t kind);
// Flag 1 while the tag names a live object, 0 after it was deleted (or never made).
[[nodiscard]] std::int32_t kernel_entity_is_valid(kernel_tag tag, std::int32_t* flag);
// The loops of a face, or the items of an identity, as a new array (pair_query is the same).
[[nodiscard]] std::int32_t kernel_entity_pair_get(kernel_tag tag, std::int32_t* count,
                                                  kernel_tag** array);
[[nodiscard]] std::int32_t kernel_entity_pair_query(kernel_tag tag, std::int32_t* count,
                                                    kernel_tag** array);
// The geometry an entity carries (entry 141), or only a curve; 0 when it has none.
[[nodiscard]] std::int32_t kernel_entity_geometry_get(kernel_tag tag, kernel_tag* geometry);
[[nodiscard]] std::int32_t kernel_entity_curve_get(kernel_tag tag, kernel_tag* curve);
// The two end vertices of an edge in the edge's own sense: the vertex where it starts, then the
// one where it ends (the same vertex twice for a closed edge). An end the edge does not have, and
// both ends of an entity that is no edge (a face, a body), are 0.
[[nodiscard]] std::int32_t kernel_entity_end_vertices(kernel_tag tag, kernel_tag* first,
                                                      kernel_tag* second);
// A face's surface and orientation 1 when the face runs with it, 0 against it.
[[nodiscard]] std::int32_t kernel_entity_sense(kernel_tag tag, kernel_tag* surface,
                                               std::uint8_t* orientation);
// The entity whose curve it is (an edge, a coedge), or the curve itself when it is free.
[[nodiscard]] std::int32_t kernel_curve_owner_get(kernel_tag curve, kernel_tag* entity);
// The curves in which a plane (a surface of entry 63) cuts a face: one free curve per connected
// run of the cut, bounded to it, as a new tag list and their number (0 and an empty list when the
// plane misses the face). 11 for a tag that is no face or no plane.
[[nodiscard]] std::int32_t kernel_face_plane_section(kernel_tag face, kernel_tag plane,
                                                     std::int32_t* count, kernel_tag* list);
// Deletes count objects; the first failure's error word, 0 when all went.
[[nodiscard]] std::int32_t kernel_entities_delete(std::int32_t count, const kernel_tag* tags);

// The periodic knot vector of a spline with count control points (count + 1 knots over one
// period in knots[0 .. count]) continued into the knots of the same curve as an open spline with
// its first order - 1 control points repeated at the end, over the same parameter range: knots
// must have room for count + 2 order values; the new number of knots and the number of extra
// control points come back.
void kernel_knots_unwrap(std::int32_t order, std::int32_t count, double* knots,
                         std::int32_t* knot_count, std::int32_t* extra_poles);

// The point of a vertex or point object. A displacement along a direction may follow it; the
// kernel's own points have none (value 0, direction zero).
struct kernel_point_record {
    double position[3];
    double value;
    double direction[3];
};
// status: set to 0 when the entity has a point (the record filled), 1 when it has none (the
// record untouched). kernel_point_read is the same query.
void kernel_point_query(kernel_tag tag, std::int32_t* status, kernel_point_record* record);
void kernel_point_read(kernel_tag tag, std::int32_t* status, kernel_point_record* record);
void kernel_point_copy(const kernel_point_record* record, double* xyz);

// ---- Attributes, identities and identifiers (tags by value) --------------------------------
// Definitions are found by name and made on first use.
[[nodiscard]] std::int32_t kernel_attrib_def_find(const char* name, kernel_tag* definition);
[[nodiscard]] std::int32_t kernel_attrib_create(kernel_tag owner, kernel_tag definition,
                                                kernel_tag* attribute);
// Integer fields from index 0: set writes count values from index on (the attribute grows to
// hold them); get reads one (field must be 0).
[[nodiscard]] std::int32_t kernel_attrib_int_set(kernel_tag attribute, std::int32_t index,
                                                 std::int32_t count, const std::int32_t* values);
[[nodiscard]] std::int32_t kernel_attrib_int_get(kernel_tag attribute, std::int32_t index,
                                                 std::int32_t field, std::int32_t* value);
// A real field from index 0.
[[nodiscard]] std::int32_t kernel_attribute_double_get(kernel_tag attribute, std::int32_t index,
                                                       double* value);
// The owner's first attribute of a definition, 0 when none.
[[nodiscard]] std::int32_t kernel_entity_attrib_find(kernel_tag owner, kernel_tag definition,
                                                     kernel_tag* attribute);
// The owner's attributes of a definition (a and b alike), or all of them, as a new array (the
// caller frees it with mem_free).
[[nodiscard]] std::int32_t kernel_entity_attribs_by_def_a(kernel_tag owner, kernel_tag definition,
                                                          std::int32_t* count, kernel_tag** array);
[[nodiscard]] std::int32_t kernel_entity_attribs_by_def_b(kernel_tag owner, kernel_tag definition,
                                                          std::int32_t* count, kernel_tag** array);
[[nodiscard]] std::int32_t kernel_entity_attribs_all(kernel_tag owner, std::int32_t* count,
                                                     kernel_tag** array);
// Kind 5004 makes an identity on the owner (the two words are not read); identities have a
// value of their own that names them, and gather items.
[[nodiscard]] std::int32_t kernel_attribute_create(kernel_tag owner, std::int32_t kind,
                                                   std::int32_t word_a, std::int32_t word_b,
                                                   kernel_tag* made);
[[nodiscard]] std::int32_t kernel_entity_identity(kernel_tag identity, std::int32_t* value);
// Adds count entity tags, or the items of another identity (or of a tag list), to an identity.
[[nodiscard]] std::int32_t kernel_items_fetch(kernel_tag identity, std::int32_t count,
                                              const kernel_tag* items);
[[nodiscard]] std::int32_t kernel_items_append(kernel_tag identity, kernel_tag source);
// The long-lived identifier of an entity of a body (or an identity): kept in stored bodies,
// kept by transforms, and taken over by copies.
[[nodiscard]] std::int32_t kernel_entity_identifier(kernel_tag tag, std::int32_t* identifier);
// A key that tells items apart: no two live objects share one.
[[nodiscard]] std::int32_t kernel_entity_key_get(kernel_tag item, std::int32_t* key);

// The kernel's text for a status under one of two keys (at most 7 characters): "name" its
// short name, "text" its description. At most 299 characters and a NUL go to text; the length
// without the NUL to length (0 for an unknown key).
void kernel_message_text_get(const char* key, std::int32_t* length, char* text,
                             const std::int32_t* status);
constexpr const char* KERNEL_MESSAGE_NAME = "name";
constexpr const char* KERNEL_MESSAGE_TEXT = "text";

// ---- The change report of the last modelling operation ------------------------------------------
// Each modelling operation (a copy, entries 27 and 69; an edge added or a face cut, entry 223)
// begins a new report and notes what it did to the entities of bodies, one change at a time: its
// kind, the entity and a partner. Made: every entity of a new body, a new edge and its vertices,
// every piece of a cut entity but the one that keeps its tag (the partner: the entity it was cut
// from); changed: an entity that kept its tag on a new shape (the face and edges cut, the loops
// and faces beside them) and the body of any entity made or gone; gone: an entity the body no
// longer holds. A copy's entities have the entity they copy as partner. Kind 14406 takes two
// entity positions (the entity that went, then the one that took it); no operation of this
// kernel merges entities, so none reports it yet.
constexpr std::int32_t KERNEL_CHANGE_CREATED = 14401;
constexpr std::int32_t KERNEL_CHANGE_DELETED = 14402;
constexpr std::int32_t KERNEL_CHANGE_MODIFIED = 14403;
constexpr std::int32_t KERNEL_CHANGE_TRANSFERRED = 14406;
// The number of changes and three new lists (the caller deletes them): the kinds (integers), the
// entities (tags) and the partners (integers), the last two in step.
void kernel_change_report(std::int32_t* count, std::int32_t* kinds, std::int32_t* entities,
                          std::int32_t* partners, std::int32_t* error);
// 24: whether the last modelling operation changed an entity: *changed 1 when its report notes
// the entity (made, gone, changed or transferred), for an identity or attribute the entity it is
// on; else 0. A rebuild moves a feature whose result the operation changed behind the others.
// 10 for a tag that names nothing.
void kernel_entry_024(const std::int32_t* entity, std::int32_t* changed, std::int32_t* error);

// ---- The journal --------------------------------------------------------------------------------
// Lines the host hands the kernel for its journal, a text file that a setting of the host opens.
// 26: appends length characters of text and a line end while the journal is open; without one
// the line is accepted and dropped. 12 for a negative length, 566 when the file cannot be written.
void kernel_entry_026(const std::int32_t* length, const char* text, std::int32_t* error);
constexpr std::int32_t KERNEL_JOURNAL_FAILED = 566;
// Opens the journal at the path (lines are appended to what it holds): 0 or 566. Closing a
// journal that is not open does nothing.
[[nodiscard]] std::int32_t kernel_journal_open(const char* path);
void kernel_journal_close();

// ---- Stored bodies ------------------------------------------------------------------------------
// The host's byte streams, under 32-bit keys the kernel chooses: each operation answers 0, or
// nonzero when it failed (the kernel then answers 5003). open: create 1 starts a new stream for
// writing, 0 opens an existing one for reading; read and write move through it in order.
using kernel_stream_open_fn = std::int32_t (*)(std::int32_t key, std::uint8_t create);
using kernel_stream_close_fn = std::int32_t (*)(std::int32_t key);
using kernel_stream_write_fn = std::int32_t (*)(std::int32_t key, std::int32_t length,
                                                const void* data);
using kernel_stream_read_fn = std::int32_t (*)(std::int32_t key, std::int32_t length, void* buffer);
using kernel_stream_exists_fn = std::int32_t (*)(std::int32_t key, std::uint8_t* flag);
using kernel_stream_delete_fn = std::int32_t (*)(std::int32_t key);
// Registers the six operations; extra is set to 0.
void kernel_stream_callbacks_register(kernel_stream_open_fn open, kernel_stream_close_fn close,
                                      kernel_stream_write_fn write, kernel_stream_read_fn read,
                                      kernel_stream_exists_fn exists,
                                      kernel_stream_delete_fn remove, std::int32_t* extra);
// The six operations as registered (null where none is), so that a caller that installs its own
// for a while can put them back.
struct kernel_stream_callbacks {
    kernel_stream_open_fn open;
    kernel_stream_close_fn close;
    kernel_stream_write_fn write;
    kernel_stream_read_fn read;
    kernel_stream_exists_fn exists;
    kernel_stream_delete_fn remove;
};
kernel_stream_callbacks kernel_stream_callbacks_get();
// 1 while the kernel holds a host stream open (a call that was interrupted); reset closes it.
void kernel_stream_state_get(std::uint8_t* byte);
void kernel_stream_reset();

// Writes bodies, with the identifiers, attributes and identities of their entities, to the
// stream of a key. Reads them back as new bodies (a new tag list), only those whose identifier
// is among the count given (all of them for count 0). Damaged data answer 1067 and make nothing.
[[nodiscard]] std::int32_t kernel_bodies_write(std::int32_t key, std::int32_t count,
                                               const kernel_tag* bodies);
[[nodiscard]] std::int32_t kernel_bodies_read(std::int32_t key, std::int32_t count,
                                              const std::int32_t* identifiers, kernel_tag* list);

// The archives' kernel-data section. Kernel data are a tag list of bodies (or one body); the
// archive's entry word is the key of the host stream that holds the section. The file record is
// the archive's and is not read here.
[[nodiscard]] std::int32_t kernel_section_read(const void* file, const std::int32_t* entry,
                                               kernel_tag* result);
[[nodiscard]] std::int32_t kernel_data_write(const void* file, kernel_tag data, std::int32_t entry);
// The kernel data of a model: registered when a model is restored or made, answered (0 for
// none) when it is saved; cursor is set to 0 (everything comes in one answer).
void kernel_model_data_set(std::uint32_t model, kernel_tag data);
kernel_tag kernel_data_for_save(std::uint32_t model, std::int32_t* cursor);
// The bodies that kernel-data sections read since the last claim become the kernel data of the
// model: they are released with it, and when the model has no live kernel data of its own a new
// tag list of them is registered for it (its saves write them again). Model 0 claims nothing:
// the bodies read so far are no longer looked at.
void kernel_restored_bodies_claim(std::uint32_t model);
// A model leaves the session: the bodies of its kernel data (those its data held when they were
// registered) are deleted, then the list if it is still there, and the model is forgotten, so
// that no tag of it outlives the model. Answers the first failure; KERNEL_OK also for a model
// without kernel data and for bodies already gone.
[[nodiscard]] std::int32_t kernel_model_data_release(std::uint32_t model);
// Stored bodies of an older form wait for conversion; this kernel reads one form only, so none
// ever wait: count 0 and no list, and the conversion pass has nothing to do.
void kernel_pending_count(std::int32_t* count, kernel_tag* list);
[[nodiscard]] std::int32_t kernel_convert_all(std::int32_t flag, std::int32_t zero);

// ---- Bodies from a few numbers ----------------------------------------------------------------
// Each answers an error word (12 for a size, radius or direction that is not positive and finite,
// knots that decrease or too few poles) and writes the new body's tag only on success.
// A block from a corner with its three sizes along x, y and z.
[[nodiscard]] std::int32_t kernel_block_make(const double corner[3], const double size[3],
                                             kernel_tag* body);
// A circular cylinder standing on a base point along an axis.
[[nodiscard]] std::int32_t kernel_cylinder_make(const double base[3], const double axis[3],
                                                double radius, double height, kernel_tag* body);
// A sheet of one B-spline face over the whole surface: orders and pole counts per direction, the
// poles (x, y, z) row by row in v with u fastest, and order + count knots per direction.
[[nodiscard]] std::int32_t kernel_bsurface_sheet_make(std::int32_t u_order, std::int32_t v_order,
                                                      std::int32_t u_count, std::int32_t v_count,
                                                      const double* poles, const double* u_knots,
                                                      const double* v_knots, kernel_tag* body);
// The solid a sheet of one face sweeps along a vector (11 for any other body).
[[nodiscard]] std::int32_t kernel_sweep_make(kernel_tag sheet, const double direction[3],
                                             kernel_tag* body);

// ---- Rollback
// ------------------------------------------------------------------------------------ The kernel
// as a checkpoint participant: a snapshot keeps every body as it is (shape, entities and their
// tags, geometry handed out, identifiers, attributes, identities); restore returns the bodies to
// it: those made since are deleted, those deleted since come back under their tags, those changed
// take their old state. check answers 0 while the snapshot exists; free drops it. The snapshot's
// number goes to cell.
[[nodiscard]] std::int32_t kernel_snapshot_take(std::int32_t* cell);
[[nodiscard]] std::int32_t kernel_snapshot_check(std::int32_t snapshot);
void kernel_snapshot_restore(std::int32_t snapshot);
void kernel_snapshot_free(std::int32_t snapshot);

// ---- Entries this kernel does not offer --------------------------------------------------------
// Each answers KERNEL_NOT_AVAILABLE and leaves its outputs alone (the table: absent_entries.h).
KERNEL_ABSENT_ENTRIES(KERNEL_ABSENT_ENTRY_DECLARE)
