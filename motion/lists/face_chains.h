// Face chains: the faces of a solid's wall, kept as a node list in the order in which consecutive
// faces share an edge (a run, or a ring that closes on itself), with the wall's frame (its third
// axis is the wall axis), the session's unit values and the two profiles of the wall's sections
// near its upper and its lower end. Results and refusals go through the status word, with the
// face chain codes of lists.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "motion/lists/lists.h"
#include "motion/lists/profiles.h"

struct face_chain_record {
    std::int32_t open;  // 1: a run; 0: a ring (set when the profiles are built)
    profile* upper;     // the sections near the upper end of the wall
    profile* lower;     // the sections near its lower end
    std::int32_t reserved;
    double range[2];
    double origin[3];
    double axes[9];  // axis by axis; the third is the wall axis
    std::int32_t mark;
    double unit_values[2];
    double reference_point[3];  // orients the sections of a one-face chain
    std::int32_t direction;     // of a one-face chain once built: +1 or -1
};

// The payload of a face node: the face and its two section curves (0 until built).
struct face_node_record {
    entity_tag face;
    entity_tag upper;
    entity_tag lower;
};

// Two face nodes that share an edge (or two); second_edge is 0 for one.
struct face_connection {
    node_list_node* first;
    node_list_node* second;
    entity_tag first_edge;
    entity_tag second_edge;
};

using face_chain = node_list;
using face_chain_node_fn = void (*)(face_chain* chain, node_list_node* node, void* user_data);
using face_chain_done_fn = void (*)(face_chain* chain, void* user_data);
using face_chain_pieces_fn = void (*)(face_chain* chain, node_list_node* node,
                                      node_list_node* upper_piece, node_list_node* lower_piece,
                                      void* user_data);

// The status word of the face chains: a refusal (0, with the code and the text for the record) and
// a success (1, status 0).
std::int32_t face_chain_refuse(std::int32_t code, const char* text, std::int32_t line);
std::int32_t face_chain_succeed();

// ---- The chain record ------------------------------------------------------------------------------
// A chain in the pool with the frame (origin, then the three axes) or, without one, the world
// origin and the frame of the default wall axis (0, 0, 1); the session's unit values, range (0, 1),
// open. A null pool gives status 997501 and null.
face_chain* face_chain_create(node_pool* pool, const double* frame);
face_chain_record* face_chain_record_of(const face_chain* chain);
face_node_record* face_node_of(const node_list_node* node);
void face_chain_frame_get(const face_chain* chain, double origin[3], double axes[9]);
void face_chain_frame_set(face_chain* chain, const double origin[3], const double axes[9]);
void face_chain_frame_set_from(face_chain* chain, const double frame[12]);
void face_chain_units_get(const face_chain* chain, double values[2]);
void face_chain_units_set(face_chain* chain, const double values[2]);
void face_chain_reference_point_set(face_chain* chain, double x, double y, double z);
void face_chain_open_set(face_chain* chain, std::int32_t open);
void face_chain_upper_set(face_chain* chain, profile* upper);
void face_chain_lower_set(face_chain* chain, profile* lower);
void face_chain_reserved_set(face_chain* chain, std::int32_t value);
void face_chain_range_set(face_chain* chain, const double range[2]);
void face_chain_mark_set(face_chain* chain, std::int32_t mark);
void face_chain_direction_set(face_chain* chain, std::int32_t direction);
void face_node_upper_set(node_list_node* node, entity_tag curve);
void face_node_lower_set(node_list_node* node, entity_tag curve);

// ---- Faces --------------------------------------------------------------------------------------------
// A node for the face after `after` (null: in front), then the callback when given.
node_list_node* face_chain_insert(face_chain* chain, entity_tag face, node_list_node* after,
                                  face_chain_node_fn callback, void* user_data);
node_list_node* face_chain_append(face_chain* chain, entity_tag face, face_chain_node_fn callback,
                                  void* user_data);
// The first node of the face (its lower section written), or of the lower section (its face
// written); null when none.
node_list_node* face_chain_find_by_face(const face_chain* chain, entity_tag face,
                                        entity_tag* lower_out);
node_list_node* face_chain_find_by_lower(const face_chain* chain, entity_tag lower,
                                         entity_tag* face_out);
// Every face's highlight cleared in one bracket, then every node removed.
void face_chain_clear(face_chain* chain);
void face_chain_remove_last(face_chain* chain);

// ---- Order -----------------------------------------------------------------------------------------
// The edges the two faces share as edge entities (up to three written), and their number; 0 when
// they share none or the kernel cannot relate them.
std::int32_t face_chain_shared_edges(entity_tag first, entity_tag second, entity_tag edges[3]);
// Puts the faces in the order in which consecutive faces share an edge, from the first face on;
// where none follows, and insertion is allowed, the face across the current face's end side edge
// is put in (and reported to the callback). 1, or 0 with 997508 (faces of two bodies), 997502 (a
// pair sharing more than two edges) or 997503 (no order found; the order reached is kept).
std::int32_t face_chain_order(face_chain* chain, bool insert_allowed, face_chain_node_fn callback,
                              void* user_data);
// Connection records for the faces of the two nodes appended to the list: one per shared edge, the
// second carrying both edges. 1, or 0 with 997502 for more than two shared edges.
std::int32_t face_chain_connections_add(node_list* connections, node_list_node* a,
                                        node_list_node* b);
// The face that shares exactly the node's end side edge with it (the last one found): true with
// the face written.
bool face_chain_bridge_find(face_chain* chain, node_list_node* node, entity_tag* face_out);
// Whether the candidate lies among the nodes from the first up to and including the current one.
bool face_chain_is_placed(const face_chain* chain, const node_list_node* current,
                          const node_list_node* candidate);
// A chain of one face closes when either profile's first start meets its last end; a longer chain
// when its first and last faces share one edge (two for a chain of two faces).
bool face_chain_is_closed(face_chain* chain);

// ---- Wall sections ------------------------------------------------------------------------------------
// Planes inside the wall's extremes by at least this much; a face a plane misses moves the plane
// inward by this fraction of the wall's height at each retry, and this many retries of both
// levels together end the search.
constexpr double WALL_SECTION_INSET = 1.0e-10;
constexpr double WALL_SECTION_RETRY_FRACTION = 0.01;
constexpr std::int32_t WALL_SECTION_TRIES = 10;
// The tolerance of section curves made into curve entities.
constexpr double WALL_SECTION_CURVE_TOLERANCE = 1.0e-6;
// The ends of a one-face chain's section closer than this in each coordinate close it.
constexpr double FACE_CHAIN_LENGTH_TOLERANCE = 1.0e-7;

// Builds the two profiles of the wall's sections, one piece per face from its start side to its
// end side: 1, or 0 with 997501 (no section within the retries, unusable side edges) or 997505.
std::int32_t face_chain_profiles_build(face_chain* chain, face_chain_done_fn done,
                                       face_chain_pieces_fn pieces, void* user_data);
// One section curve per face near each end into the two integer lists; the two points are left on
// the planes that cut every face. 1, or 0 with 997501.
std::int32_t face_chain_sections(face_chain* chain, std::int32_t upper_list,
                                 std::int32_t lower_list, double upper_point[3],
                                 double lower_point[3]);
void face_chain_faces_list(const face_chain* chain, std::int32_t list);
// Side 1 the highest point of the listed faces along the wall axis, side 2 the lowest, with its
// height above the chain's origin.
void face_chain_extreme_point(const face_chain* chain, std::int32_t list, std::int32_t side,
                              double point[3], double* height);
// Moves the point by the distance into the wall (down for side 1, up for side 2) and makes the
// kernel plane through it normal to the wall axis (0 when the kernel made none).
void section_plane_make(const face_chain* chain, std::int32_t side, double point[3],
                        double distance, std::int32_t* plane_out);
// The one curve in which the plane cuts the node's face, as a curve entity: 1, or 0.
std::int32_t face_section_curve(face_chain* chain, node_list_node* node, std::int32_t plane,
                                entity_tag* curve_out);
// The two edges of the face most nearly along the wall axis, completing a pair of which one may
// be given: 1, or 0 with 997501.
std::int32_t face_axial_edges(const face_chain* chain, entity_tag face, entity_tag* e1,
                              entity_tag* e2);
std::int32_t face_side_edges_start(const face_chain* chain, const node_list_node* node,
                                   entity_tag* e1, entity_tag* e2);
std::int32_t face_side_edges(const face_chain* chain, const node_list_node* node, entity_tag* e1,
                             entity_tag* e2);
void face_side_edges_order(const face_chain* chain, entity_tag* e1, entity_tag* e2);
// The ranges of the node's two section curves, each from the face's start side to its end side.
void face_section_ranges(const face_chain* chain, const double upper_point[3],
                         const double lower_point[3], const node_list_node* node,
                         entity_tag upper_curve, entity_tag lower_curve, double upper_range[2],
                         double lower_range[2]);
