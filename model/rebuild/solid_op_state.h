// The working record of the solid-feature engine: while a solid feature's kernel body is made (a
// creation or a rebuild), one state gathers what every step of the engine reads and writes, taken
// from the feature's definition record. The state is kept beside the definition (looked up by the
// definition's store id) for as long as the run lasts; nothing of it is saved with the model.
#pragma once

#include <cstdint>

#include "model/features/six_lists.h"
#include "services/objstore/objstore.h"

// A profile sheet that a later run can reuse.
struct profile_sheet_record {
    std::uint8_t ready = 0;          // a sheet can be reused
    std::int32_t sheet_body = 0;     // identifier of the reusable sheet body, 0 when none
    std::int32_t profile_list = 0;   // kernel tag list of the sheet's profile entities
    double sheet_point[3] = {};      // model units
    std::int32_t regenerating = 0;
};

// The six kernel lists that mirror one body-entity list of the definition.
using body_list_mirror = six_list_record;

// Bits of the state's flags (the definition's rebuild flags).
constexpr std::uint32_t SOLID_OP_SOLID_EXPECTED = 0x2;
constexpr std::uint32_t SOLID_OP_FLAG_BIT4 = 0x4;
constexpr std::uint32_t SOLID_OP_GRID_ROAD = 0x8;
constexpr std::uint32_t SOLID_OP_CAPS_SPLIT = 0x10;
constexpr std::uint32_t SOLID_OP_PLANE_FRESH = 0x100;
constexpr std::uint32_t SOLID_OP_PLAIN_LINKS = 0x400;
constexpr std::uint32_t SOLID_OP_PATH_EXPAND = 0x1000;
constexpr std::uint32_t SOLID_OP_REUSE_STATE = 0x2000;
// Bits of a body-entity list's own flags: the defaults of a tube without profile, the mark of a
// remembered profile sheet, and the mark of a profile whose sheet may be made on its plane.
constexpr std::uint32_t SOLID_LIST_TUBE_DEFAULTS = 0x8 | 0x10 | 0x40 | 0x100;
constexpr std::uint32_t SOLID_LIST_SHEET_READY = 0x200;
// A profile whose sheet may be made afresh on its plane.
constexpr std::uint32_t SOLID_LIST_PLANE_SHEET = 0x8;
// A list of the entities themselves: no flag of relation per entity is kept for it.
constexpr std::uint32_t SOLID_LIST_PLAIN_ENTITIES = 0x40;
// A profile flagged closed (a reference-bound thin feature needs one).
constexpr std::uint32_t SOLID_LIST_CLOSED = 0x8;
// A profile whose wall offsets follow the taper; a path whose several pieces are caps each.
constexpr std::uint32_t SOLID_LIST_WALL_TAPER = 0x400;
constexpr std::uint32_t SOLID_LIST_PIECE_CAPS = 0x400;
// A path's own flags: its first segment runs backwards, the bodies of its segments are kept, and
// the marks of a path ready to be swept along (all three); a profile that lies across its path
// (either mark).
constexpr std::uint32_t SOLID_PATH_REVERSE_FIRST = 0x2;
constexpr std::uint32_t SOLID_PATH_KEEP_BODIES = 0x4;
constexpr std::uint32_t SOLID_PATH_READY = 0x8 | 0x10 | 0x100;
constexpr std::uint32_t SOLID_PROFILE_ON_PATH = 0x4 | 0x8;

// Length of the buffers that keep a parameter's name (the name cut to one less).
constexpr std::int32_t SOLID_OP_NAME_BUFFER = 256;
// Offsets of a thin feature's walls below this are no walls.
constexpr double SOLID_OP_THICKNESS_TOLERANCE = 1.0e-6;
// The fixed third working tolerance.
constexpr double SOLID_OP_TOLERANCE_2 = 0.02;

struct solid_op_state {
    persistent_object* node = nullptr;
    std::int32_t sub_kind = 0;
    double tolerances[4] = {};  // model units; [3] is the one handed to the kernel
    std::uint32_t flags = 0;
    std::int32_t first_count = 0;       // the profile (definition's second body record)
    std::int32_t* first_handles = nullptr;
    body_list_mirror* first_lists = nullptr;
    std::uint32_t first_flags = 0;
    double* first_points = nullptr;
    std::int32_t second_count = 0;      // the path (definition's first body record)
    std::int32_t* second_handles = nullptr;
    body_list_mirror* second_lists = nullptr;
    std::uint32_t second_flags = 0;
    std::uint8_t solid_expected = 0;
    std::uint8_t plane_known = 0;
    double plane_point[3] = {};
    double plane_normal[3] = {};
    std::int32_t reference_rows = 0;
    std::uint8_t flag_bit4 = 0;
    persistent_object* referenced_nodes[2] = {};
    std::uint32_t options = 0;
    double extent[2] = {};
    char* extent_names[2] = {};
    double taper_angle = 0.0;
    char* taper_angle_name = nullptr;
    double thickness[2] = {};
    char* thickness_names[2] = {};
    double frame_point[3] = {};
    double frame_direction[3] = {};
    profile_sheet_record* sheet = nullptr;
    std::int32_t result_body = 0;
    std::int32_t regenerating = 0;
    double set_aside = 0.0;  // a distance taken out of the extent while the engine runs
};

// Puts the state into its reset form; reference_rows is left as it is.
void solid_op_state_reset(solid_op_state* state);
// Fills the state kept for the node's definition from that definition. A frame that cannot be
// computed is a warning (the frame keeps its reset values); a sub-kind of no family is an error
// that unwinds to the caller's guard.
void solid_op_state_setup(persistent_object* node);
// Releases what the state owns: mode 0 both lists' arrays, 1 the first only, 2 the second only;
// with free_texts also the mirrors, and (mode 0 only) the name buffers and the sheet record. With
// a definition the state is the one kept for it, and it is no longer kept afterwards; the caller
// frees the state's own memory.
constexpr std::int32_t SOLID_OP_RELEASE_BOTH = 0;
constexpr std::int32_t SOLID_OP_RELEASE_FIRST = 1;
constexpr std::int32_t SOLID_OP_RELEASE_SECOND = 2;
void solid_op_state_release(std::int32_t mode, std::int32_t free_texts,
                            persistent_object* definition, solid_op_state* state);
// Sub-kind 400 without a profile list: the list's flags take the tube defaults.
void solid_op_first_defaults(solid_op_state* state);
// Whether the feature is thin: families 100 and 200 and sub-kind 300 with a wall offset reaching
// the thickness tolerance; never for 400.
std::uint8_t solid_op_has_thickness(const solid_op_state* state);
// destination[i] = source[i] x factor for i < n; answers the destination.
double* doubles_scale_copy(const double* source, double factor, std::int32_t n,
                           double* destination);

// The state kept for a definition while a run lasts: attaching keeps the caller's state for it
// (replacing any other), the look-up answers it or null, detaching forgets it.
void solid_op_state_attach(persistent_object* definition, solid_op_state* state);
solid_op_state* solid_op_state_of(const persistent_object* definition);
void solid_op_state_detach(const persistent_object* definition);
// How many definitions keep a state now.
std::int32_t solid_op_states_kept();
