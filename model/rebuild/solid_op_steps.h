// The steps of the solid-feature engine around the sweep, each with the state it works on: the
// checks of a path feature and of a tube, the sheet grid of a path feature, the thickening of a
// thin feature with its cap lists, the split of the caps, the numbering and links of the faces,
// and the cap codes kept in the definition.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"
#include "model/rebuild/solid_op_state.h"
#include "runtime/report.h"

void solid_op_step_bound(solid_op_state* state, const std::int32_t* lists, std::int32_t face_list,
                         std::int32_t profile_list, std::uint8_t plain_links,
                         double taper_vector[3], std::int32_t* start_caps, std::int32_t* end_caps,
                         message_code* status);
void cap_faces_split(solid_op_state* state, std::int32_t* face_list, std::int32_t* piece_count,
                     std::int32_t** pieces, message_code* status);
void faces_number(solid_op_state* state, const std::int32_t* lists, std::int32_t face_list,
                  std::int32_t piece_count, const std::int32_t* pieces, message_code* status);
void cap_codes_store(solid_op_state* state, std::int32_t start_list, std::int32_t end_list);
void faces_link_plain(solid_op_state* state);
void faces_link_missing(std::int32_t flag, solid_op_state* state);

void sweep_path_check(solid_op_state* state, std::uint8_t* skip_cap_split, message_code* status);
void tube_check(solid_op_state* state, message_code* status);
void sheet_grid_faces(const double tolerances[4], std::int32_t piece_count,
                      const std::int32_t* pieces, std::uint32_t first_flags,
                      std::int32_t second_count, const std::int32_t* second_handles,
                      std::uint32_t second_flags, std::uint8_t caps_wanted,
                      std::int32_t* result_body, std::int32_t* face_list, std::int32_t* cap_count,
                      std::int32_t* cap_face, std::uint8_t* plain_links, message_code* status);
void profile_touching_edges(std::int32_t piece_count, const std::int32_t* pieces, double gap,
                            std::int32_t face_list, std::int32_t* edge_list, std::int32_t* error);
void faces_link_by_path(solid_op_state* state);

// ---- The code arrays a solid feature's definition keeps: the face codes of the last run in
// side-face order, and the codes of the start and end caps (one each, or one per piece).
constexpr std::int32_t SOLID_CODES_FACES = 0;
constexpr std::int32_t SOLID_CODES_START = 1;
constexpr std::int32_t SOLID_CODES_END = 2;
std::vector<std::int32_t> solid_codes_get(const persistent_object* definition, std::int32_t which);
// Writes the codes as the whole array (resized to their number, emptied for none).
void solid_codes_set(persistent_object* definition, std::int32_t which,
                     const std::vector<std::int32_t>& codes);
// The start and end codes as two new arrays (mem_free; null and 0 for an empty array).
void cap_codes_read(const persistent_object* definition, std::int32_t* start_count,
                    std::int32_t** start_codes, std::int32_t* end_count, std::int32_t** end_codes);
// The handle array of the definition's profile body-entity list (word 10) replaced by the
// handles.
void profile_handles_store(persistent_object* definition, std::int32_t count,
                           const std::int32_t* handles);

// ---- Probe points: a point entity made on a face before a kernel operation, looked for on the
// faces after it.
// The places tried across the face's parameter box: its middle, then steps of the step factor;
// the fallback place is projected onto the face.
constexpr std::int32_t SOLID_OP_PROBE_TRIES = 4;
constexpr double SOLID_OP_PROBE_STEP = 0.2;
constexpr double SOLID_OP_PROBE_FALLBACK = 1.0 / 3.0;
// The entry of a face list for a profile entity that bounds no face.
constexpr std::int32_t SOLID_OP_EMPTY_TAG = 0;
// The probe of a live face (0 for a dead one) and its point (kernel units); kernel errors in
// *error.
void face_probe_point(std::int32_t face, std::int32_t* probe, double point[3], std::int32_t* error);
// 1 when both are live and the probe's point lies on the face.
std::uint8_t face_contains_probe(std::int32_t probe, std::int32_t face);
// The face's probe appended to the tag list.
void face_probe_add(std::int32_t face, std::int32_t list, std::int32_t* error);
// The first face of each profile entity of the list (SOLID_OP_EMPTY_TAG for none), as a new tag
// list.
void profile_first_items(std::int32_t profile_list, std::int32_t* face_list);

// ---- Write-back
// Which body-entity list of the definition a mirror stands for: the profile's (word 10, the
// state's first mirror) or the path's (word 9, the second).
constexpr std::int32_t SOLID_OP_PROFILE_LIST = 21;
constexpr std::int32_t SOLID_OP_PATH_LIST = 22;
// A new body-entity list object from the mirror of the definition's kept state: its flags, the
// handles of the list the mirror's first list names, one clear flag per handle unless the flags
// say the list holds plain entities, and the boundary entities of the three boundary lists.
// Null without a state, a mirror or a first list with an entry.
persistent_object* body_entity_list_from_mirror(std::int32_t kind, persistent_object* node,
                                                persistent_object* definition);
// Writes the state kept for the node's definition back into it: by family the frame, the sheet
// point and the axis; the sub-kind (a sheet ready to reuse marked in the profile's flags); the
// two body-entity lists made again (an old one stays where its mirror yields none); the options,
// flags and tolerances; the state word cleared. A sub-kind of no family is an error (unwinding).
void solid_op_state_store(persistent_object* node);

// ---- Engine helpers
// The definition words of a solid feature's parameter items: taper angle, wall offset 1, wall
// offset 2, extent 1, extent 2 (0 where the family keeps none; five zeros for a sub-kind of no
// family or a node without definition).
constexpr std::int32_t SOLID_OP_SLOTS = 5;
void parameter_slots_get(std::int32_t slots[SOLID_OP_SLOTS], const persistent_object* node);
// Each parameter item the node's definition holds refers again to its name in the state (in the
// current container): 0, or the code of the first that refused.
message_code parameter_references_set(const persistent_object* node, const solid_op_state* state);
// Lists of lists: a kernel tag list whose entries are further lists. flatten_one: the sublists of
// the list at the position (from 1), their entries in order as a new array (mem_free), their
// total and the first sublist's length. flatten_all: the same over two levels, with the number
// and lengths of each level. delete: every list the outer list holds (the lists those hold too),
// then the outer list; entries that are no lists are left alone.
void list_of_lists_flatten_one(std::int32_t lists, std::int32_t position, std::int32_t* total,
                               std::int32_t* first_length, std::int32_t** values);
void list_of_lists_flatten_all(std::int32_t lists, std::int32_t* count, std::int32_t* total,
                               std::int32_t** lengths, std::int32_t* count2,
                               std::int32_t** lengths2, std::int32_t** values);
void list_of_lists_delete(std::int32_t lists);
// The stored mode object: one object of the store kept by the engine, whose int attribute is the
// stored mode value. Operation 1 creates it (the one created before is forgotten), 2 sets the
// value, 3 reads it into value, 4 deletes the object when it is still live (nothing otherwise).
// Any other operation, or a set or read with no live object, is reported as an error.
// (The engine's one-slot mode stack of the feature services takes the value, not its address.)
constexpr std::int32_t STORED_MODE_CREATE = 1;
constexpr std::int32_t STORED_MODE_SET = 2;
constexpr std::int32_t STORED_MODE_GET = 3;
constexpr std::int32_t STORED_MODE_DELETE = 4;
void mode_value_op(std::int32_t operation, std::int32_t* value);
// A full circle made in the current container: its frame is found or made from the normal
// (normalised unless shorter than SOLID_OP_SHORT_NORMAL), its centre is the point, its radius
// the radius times SOLID_OP_PROBE_FALLBACK; the frame entity is marked changed unless the
// current working set holds it already.
constexpr double SOLID_OP_SHORT_NORMAL = 1e-10;
void circle_entity_create(const double point[3], const double normal[3], double radius,
                          entity_tag* entity);
// Marks changed (the displayed processing of the entity layer) every nonzero entity that the
// current working set does not hold.
void entities_mark_outside_set(std::int32_t count, const entity_tag* entities);
// The engine's routine that answers nothing to do.
std::int32_t return_zero();

// ---- The result a solid feature makes
// The distinct nodes behind the entity handles of the lists a list of lists names, as a new tag
// list of their store handles (mode NODE_HANDLES_DISTINCT, the only one): 1 when it holds any.
constexpr std::int32_t NODE_HANDLES_DISTINCT = 2;
std::uint8_t node_handles_of_lists(std::int32_t mode, std::int32_t lists, std::int32_t* list);
// What the relations of the two lists' entities to the feature's nodes report, on the side of the
// first (profile) and of the second (path) list: 0 when nothing relates. With
// MIRRORS_RELATION_MAPPED (the only mode) a side relates when an entry of its principal list maps
// to bodies the entities stand for (an empty or dead list, or one whose owner gives no body,
// relates to nothing); any other mode finds nothing. The mirrors are copies the caller frees.
constexpr std::int32_t MIRRORS_RELATION_MAPPED = 1;
void mirrors_relation_check(std::int32_t unused, std::int32_t mode, body_list_mirror* second,
                            body_list_mirror* first, std::int32_t* first_found,
                            std::int32_t* second_found);
// Whether a node behind the entities of either list (the first, then the second) has a sheet as
// its identity body.
std::uint8_t mirrors_hold_sheet(const solid_op_state* state);
// Whether the feature makes a solid (*solid_wanted, from the state's expectation) and of which
// kind: one made on references (sub-kinds 105 to 108, 202, 203) or its own. A profile marked to
// make no solid (family 100, no ready sheet, not thin), or whose lists relate to nothing, makes
// none, and the state stops expecting one.
constexpr std::int32_t SOLID_RESULT_OWN = 1;
constexpr std::int32_t SOLID_RESULT_REFERENCED = 2;
constexpr std::uint32_t SOLID_LIST_NO_SOLID = 0x4;
void solid_result_decision(solid_op_state* state, std::uint8_t* solid_wanted, std::int32_t* kind);
// The model identity of an object: the store handle of the model record that owns it (nodes
// and numbered items belong to their model), 0 when a model owns none.
std::int32_t model_identity_of(persistent_object* object);
// The identities of the models behind the entities of both lists (with flag set and a current
// model): for each node the entity chain of a handle reaches, the model of the node and the model
// of its group item when that differs; each once, as a new array (mem_free; null and count 0 when
// none).
void body_list_model_identities(std::uint8_t flag, const solid_op_state* state,
                                std::int32_t* count, std::int32_t** identities);
// The profile sheet marked ready to be reused: in the state's profile flags and in the flags
// value its profile list mirror keeps.
void solid_op_sheet_ready_mark(solid_op_state* state);
// ---- Creation from an operation state
// Runs a feature command (run mode 4 runs as 3 without the full update) and, outside quiet runs
// and sessions of mode 1, the update that shows its result.
void feature_command_run_update(std::int32_t* mode, std::int32_t* command, std::int32_t* flag,
                                std::int32_t* object, persistent_object* record,
                                message_code* status);
// A new solid feature made from the state: a definition of the state's family is filled from it
// (parameter slots found by name in the current container, the frame, sheet point and axis, the
// referenced nodes, the sub-kind, the two body-entity lists, flags and tolerances) and handed to
// the creation command (with display when the lowest byte of the mode flags is set); *node is the
// node the command made. A look-up failure returns its code; a sub-kind of no family is an error.
void solid_feature_create_from_state(solid_op_state* state, std::int32_t object,
                                     std::int32_t mode_flags, persistent_object** node,
                                     message_code* status);
// What the object word of a creation across models says: one model, or several models.
constexpr std::int32_t CREATE_IN_ONE_MODEL = 1;
constexpr std::int32_t CREATE_IN_MODELS = 2;
constexpr std::int32_t CREATE_IN_MODELS_KEPT = 3;
// The solid feature made in each model its references lie in (object 1: one model; 2 or 3:
// every referenced model): a 106 or 203 feature whose two references lie in different models
// becomes 107 in each. An error of the solid-feature facility raised in one creation ends the
// loop with its code as *status; a referenced node of no model gives 1070051. *nodes is a new
// array (mem_free) of the *count nodes made; *single tells whether one feature stands alone.
// Without a model list the feature is made in the model of its first body when that is a solid.
// Later models' features refer to the first one; a feature made in one model refers to its
// referenced nodes. With two or more bodies (or references in further models) the solid bodies
// are united into the first feature's body; a failed union leaves its code in *status.
void solid_feature_create_in_models(solid_op_state* state, std::int32_t object,
                                    std::int32_t reference_count, const std::int32_t* references,
                                    std::int32_t body_count, const std::int32_t* bodies,
                                    std::int32_t* count, persistent_object*** nodes,
                                    std::uint8_t* single, message_code* status);
// The value record transformed by the 4 x 4 transform through the feature services (the status
// is not kept).
void value_record_transform(persistent_object* record, const double transform[16]);
// The sense of a side: -1 for the path list (SOLID_OP_PATH_LIST), else -1 where the model
// services answer the other side, 1 otherwise.
void side_sense_get(std::int32_t a, std::int32_t kind, std::int32_t c, std::int32_t* sense);

// ---- Face codes
// The code a face that no face code fits gets.
constexpr std::int32_t SOLID_OP_PLAIN_FACE_CODE = 10000;
// The face code of side face i of the profile in path section j. A fresh face (no regeneration
// lists, or list position 3 holds its profile or path identifier) is coded from its identifiers:
// profile identifier i (i + 1 without profile identifiers), plus path identifier j (100 times it
// when hundreds is set), nothing without path identifiers. A face being made again takes the
// stored code where its identifiers stood among the previous ones (the profile identifier when
// that stored code is 0), SOLID_OP_PLAIN_FACE_CODE when they stood nowhere in the stored codes.
struct face_code_inputs {
    const std::int32_t* lists = nullptr;  // the regeneration lists, null on a first creation
    std::uint8_t hundreds = 0;
    std::int32_t stored_count = 0;
    const std::int32_t* stored = nullptr;
    std::int32_t profile_count = 0;
    const std::int32_t* profile = nullptr;
    std::int32_t path_count = 0;
    const std::int32_t* path = nullptr;
    std::int32_t previous_profile_count = 0;
    const std::int32_t* previous_profile = nullptr;
    std::int32_t previous_path_count = 0;
    const std::int32_t* previous_path = nullptr;
};

// The face-code inputs of a state read from its mirrors, the definition's stored codes and the
// regeneration lists; the arrays are freed when it goes.
struct FaceCodeSources {
    face_code_inputs inputs;
    std::int32_t first_list = 0, second_list = 0;
    std::int32_t* profile = nullptr;
    std::int32_t* path = nullptr;
    std::int32_t* previous_profile = nullptr;
    std::int32_t* previous_path = nullptr;
    std::vector<std::int32_t> stored;

    FaceCodeSources(const solid_op_state* state, const std::int32_t* lists);
    ~FaceCodeSources();
    FaceCodeSources(const FaceCodeSources&) = delete;
    FaceCodeSources& operator=(const FaceCodeSources&) = delete;
};
std::int32_t face_code_compute(const face_code_inputs& inputs, std::int32_t i, std::int32_t j);

// ---- Face links of a thickened body
// The link record a face receives: (node, face code, third word 0).
struct face_link_cursor {
    persistent_object* node = nullptr;
    std::int32_t code = 0;
    std::int32_t third = 0;
};
// When the face is live and has no link yet, the cursor's record is written to it; with advance
// the cursor's code then moves on by one.
void face_link_next(std::uint8_t advance, std::int32_t face, face_link_cursor* cursor);
// Code 1 for every face of the start list, code 2 for every face of the end list (each only when
// it has no link yet), then every other face of the body its plain link.
void faces_link_caps(solid_op_state* state, std::int32_t start_list, std::int32_t end_list);
// Regeneration lists positions 1 and 2 as two new arrays (mem_free; null and 0 for a missing or
// empty list).
void regeneration_codes_read(const std::int32_t* lists, std::int32_t* first_count,
                             std::int32_t** first_values, std::int32_t* second_count,
                             std::int32_t** second_values);
// The handle list of the first mirror (the list its principal list names first) and its
// entities as a new array (mem_free); for sub-kinds 300 and 400 also those of the second mirror
// (else 0 and null).
void mirror_entities_read(const solid_op_state* state, std::int32_t* first_list,
                          std::int32_t* first_count, std::int32_t** first_entities,
                          std::int32_t* second_list, std::int32_t* second_count,
                          std::int32_t** second_entities);
// The point (model units) and direction that say on which side a thin feature's wall is laid:
// a feature without extent (other than 300) takes its frame (family 100) or its profile plane
// (otherwise); else the first profile entity read as a line, its direction turned about the
// frame direction (family 100) or the plane normal (otherwise). False when there is none.
bool thicken_reference(const solid_op_state* state, double point[3], double direction[3]);
// A line entity's point and unit direction: the start and start-to-end with second 0, the end
// with second 1. False for an entity without two distinct end points.
bool line_frame_read(std::int32_t handle, std::uint8_t second, double point[3],
                     double direction[3]);
// The operation status the thickening is judged with, and the measure between the reference
// direction and a face normal above which the sheet is turned over before it is thickened (the
// two are more than a right angle apart).
constexpr std::int32_t SOLID_OP_THICKEN_OPERATION = 13401;
constexpr double SOLID_OP_ORIENTATION_THRESHOLD = 1.4142135623730951;
// The options handed to the kernel's thickening (it offers no variants).
constexpr std::int32_t SOLID_OP_THICKEN_OPTION = 0;
constexpr std::int32_t SOLID_OP_THICKEN_SECOND_OPTION = 0;
