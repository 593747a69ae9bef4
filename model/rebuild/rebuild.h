// Feature rebuild and solid operations: the creation of model nodes of a named kind and the
// common set-up of a new node, with the kind tables; and as the other rooms call them: the
// resolution of reference nodes, the refresh of a node, the removal and the application of a
// node's handle to the entities of its bodies and entity lists, and the message output.
#pragma once

#include <cstdint>
#include <string>

#include "model/features/feature_handlers.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ==== Node creation and set-up
// ==================================================================== Kinds of nodes, numbered
// from 1 in the order of the kind table; a node's kind is the position of its type name there.
constexpr std::int32_t NODE_KIND_SLOT_COUNT = 82;
// The kind whose text follows the value of its definition's parameter, and the code of the kinds
// labelled by the node they refer to.
constexpr std::int32_t NODE_KIND_BY_PARAMETER = 5;
constexpr std::int32_t NODE_KIND_CODE_REFERENCE = 58;
// The kind's type name, its code and its display text (index = kind - 1); null or 0 outside the
// table.
const char* node_kind_name(std::int32_t index);
std::int32_t node_kind_code(std::int32_t index);
const char* node_kind_text(std::int32_t index);
// The kind of the node: the position of its type name in the table, the number of names plus 1
// for a name that is not there.
std::int32_t node_kind_index(const persistent_object* node);

// The kind of the head node a group copy is given.
constexpr std::int32_t NODE_KIND_GROUP_COPY = 34;

// A node of the kind (from 1) in the current model: its type name, the mode, side code 0; added to
// the group owner's group (when given) unless its type is one that groups never hold.
void node_create_named(std::int32_t kind_index, std::int16_t mode, persistent_object* group_owner,
                       persistent_object** node_out, std::int32_t* status);
// The common set-up of a new node: its kernel body and side code, its definition (a null source
// leaves it unset), the node related to each of its inputs in order (parameter nodes and nulls
// skipped), and a link record (node, position from 1) on each face of the body, except for the
// kinds that keep no links and for solid and entity-list features. *status 0, or the status of
// the node's list of inputs (the fields set before it stay set).
void node_init_created(kernel_tag body, std::int16_t side, persistent_object* source,
                       persistent_object* node, std::int32_t* status);

// The creation handler and the input declaration of kinds that make or declare nothing.
void creation_handler_none(std::int32_t kind, persistent_object* source,
                           persistent_object** node_out, std::int32_t* out, std::int32_t* status);
std::int32_t evaluator_declare_none(persistent_object* node, const evaluator_context* context,
                                    std::int32_t* slots, std::int32_t* status);
void callback_status_clear(void* a, void* b, void* c, std::int32_t* status);

// ---- Feature tests of nodes: a solid feature has the solid features' type name (DATUMPT) and a
// definition of their class family; an entity-list feature a definition of the entity lists'.
std::uint8_t node_is_solid_feature(const persistent_object* node);
std::uint8_t node_is_entity_list_feature(const persistent_object* node);

// ==== Calls of the other rooms

// The node at the end of the node's chain of references (the node itself when it refers through
// none).
void node_resolve_reference(persistent_object* node, persistent_object** out);
// Attaches (kind 1) or detaches (kind 2) the handle to or from the entities of the bodies of the
// node's definition (the second argument is 0).
void definition_body_entities_apply(std::int32_t kind, std::int32_t unused, persistent_object* node,
                                    std::uint32_t handle);
// The feature system's test of the current model (non-zero: the model needs a repair, and the
// consistency report warns) and its own step of the repair run.
std::int32_t feature_model_test();
void feature_repair_step();
// The refresh of a node of any kind (the routine the refresh dispatch answers for every class).
void node_refresh(persistent_object** node, std::int32_t* error_out);
// What a node's kind keeps outside its definition for the kinds whose removal the rebuild keeps:
// the removal of such a node, and the detaching (kind 2) or attaching (kind 1) of a handle from
// or to the entities of the entity lists of an entity-list feature.
void node_kind_removal(persistent_object* node);
void entity_list_entities_apply(std::int32_t kind, persistent_object* node, std::uint32_t handle);

// ---- Message output: the feature system's diagnostic and trace lines. While output is enabled a
// line goes to the standard output and to the message stream as switched, and a copy in which
// every character other than a letter, digit, punctuation or blank is '_' goes to the kernel's
// journal (a journal that refuses it is no error). Set-up: enabled as given, the standard output
// off, the message stream and the journal on.
void message_output_init(std::int32_t enabled);
void message_output_get(std::int32_t* enabled, std::int32_t* to_stdout, std::int32_t* to_log,
                        std::int32_t* to_kernel);
void message_output_set(std::int32_t enabled, std::int32_t to_stdout, std::int32_t to_log,
                        std::int32_t to_kernel);
void message_format_emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line of a text, and of two texts with a blank between them.
void message_emit_text(const char* text);
void message_emit_two(const char* a, const char* b);

// ---- The nodes of entities and the entities of nodes (the entity lists of the features answer
// from model/rebuild/pending_entity_nodes.cpp until they are built).
// The node of the entity by the entity's class (null when none): a line, arc, conic or spline
// through the node of its handle, a compound entity through the model's node chain, an entity
// list, corner outline or silhouette pair through the model's node list of kind 1, 2 or 3.
persistent_object* node_from_entity(std::uint32_t entity);
// The node standing for the entity (a proxy: for its target) in the node list of the kind (1 to
// 3) or the node chain (4) of the model the entity's container stands for; null when none.
constexpr std::int32_t ENTITY_NODE_LIST_1 = 1;
constexpr std::int32_t ENTITY_NODE_LIST_2 = 2;
constexpr std::int32_t ENTITY_NODE_LIST_3 = 3;
constexpr std::int32_t ENTITY_NODE_CHAIN = 4;
void node_from_entity_kind(std::int32_t kind, std::uint32_t entity, persistent_object** node_out);
// The model object that owns the handle: the first handle of its chain that is local or names a
// stored object ends the search, answering that object when it is a model item or node (null
// otherwise); an entity standing for another leads on to the other, any other entity ends it.
persistent_object* node_from_entity_chain(std::uint32_t handle);
// The node of the entity's first reference by its class when the entity refers to others, else
// the object its handle names (null when none).
persistent_object* node_from_entity2(std::uint32_t entity);
// The objects named by a node attribute of the entity (at most NODE_ATTR_OBJECTS_MAX; more is the
// generic error), null for a handle that names none; and the attribute written from objects (null:
// handle 0). Status as the attribute read and write give it.
constexpr std::int32_t NODE_ATTR_OBJECTS_MAX = 10;
void node_attr_objects_get(std::int32_t entity, std::int32_t key,
                           persistent_object* objects[NODE_ATTR_OBJECTS_MAX], std::int32_t* count,
                           std::int32_t* status);
void node_attr_handles_to_objects(const std::int32_t* handles, std::int32_t count, std::int32_t key,
                                  persistent_object* objects[NODE_ATTR_OBJECTS_MAX]);
void node_attr_objects_set(std::int32_t entity, std::int32_t key, persistent_object* const* objects,
                           std::int32_t count, std::int32_t* status);
// The body entity that the entity stands for in the node's result: the entity itself when no
// model object owns it; the owner end's entity when its owner has one; otherwise the owner's
// facets for the node (a group-1 solid feature's target standing for the node), null when they
// cannot be made. The node's length tolerance is set on the way.
std::uint32_t node_related_body(std::uint32_t entity, persistent_object* node);
// Sets the faceting tolerance from the node: with no node the global length tolerance, at most
// NODE_LENGTH_TOLERANCE_DEFAULT; an entity-list feature's tolerance parameter (the global length
// tolerance when its rule slot holds 1); a solid feature's first tolerance. Any other node is the
// generic error.
constexpr double NODE_LENGTH_TOLERANCE_DEFAULT = 0.001;
void node_length_check(persistent_object* node);
// The entities of the code of an entity-list feature, or of a solid feature's bodies, appended to
// an integer kernel list (made when *list is 0).
void node_entities_by_kind(std::int32_t code, persistent_object* node, std::int32_t* list);
void solid_feature_body_entities(std::int32_t code, persistent_object* node, std::int32_t* list);

// ---- Node labels: the text by which messages, checks and traces name a node (a kind text and
// the order key, with the node's entity name, the label of the node it refers to and its pattern
// position, its owner's label before it, or the side and type of a group's only member). The
// label grows to any length; a labelled-entity node whose entity has no name leaves the label as
// it was unless a later form writes it.
void node_label_format(persistent_object* node, std::string* label);
// The label of the node the node's reference resolves to.
void node_reference_label(persistent_object* node, std::string* label);
// The pattern position of an instance node (another node is the generic error): one value in a
// row, two in an axis grid, one in a table; the text is left as it was for another pattern.
void node_reference_values_text(persistent_object* node, std::string* text);

#include "model/rebuild/node_order.h"
#include "model/rebuild/node_rebuild.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/link_results.h"

// The node and the nodes that depend on it, each appended once to the object list of the cell.
void node_dependents_into_list(persistent_object* node, std::uint32_t* cell);
#include "model/rebuild/relation_handlers.h"

// ---- Solid features: evaluation and references (solid_feature_eval.cpp, solid_feature_refs.cpp)
// The evaluator of solid features: declares two inputs for sub-kinds 201 and 400 and two or three
// (with the taper angle when the frame is found) for 101 to 103, none for the others, and places
// each input's anchor, end and arc point near the feature's profile in the view of the context.
// Answers the number declared (0 when the body entities or the frame cannot be read, the items
// then keeping their points); *status is always 0.
std::int32_t solid_feature_evaluate(persistent_object* node, const evaluator_context* context,
                                    std::int32_t* slots, std::int32_t* status);
// The feature's frame, its origin moved, for sub-kinds 101 to 103, to the start of the profile
// curve that lies farthest along the current view's first axis.
void feature_frame_extreme_get(persistent_object* node, double origin[3], double direction[3]);
// The distance of the point (model units, or kernel units when flag is set) from the kernel
// entity, in the same units, and the nearest point there in foot (may be null). A query the kernel
// cannot answer gives SOLID_OP_FAR_DISTANCE (500) and leaves foot alone.
double point_entity_distance(std::int32_t flag, const double point[3], kernel_tag entity,
                             double foot[3]);
// The live entity of the array nearest the point (units as above), with its index from 0: -1 and
// 0 when none lies nearer than SOLID_OP_FAR_DISTANCE.
void nearest_entity_find(std::int32_t flag, const double point[3], std::int32_t count,
                         const kernel_tag* entities, std::int32_t* index, kernel_tag* entity);
// The point a link's end gives (model units): 1 on a plane (the point brought onto the live
// entity's plane), 0 on another surface or when the link gives no point (a null link included).
// work is not read.
std::int32_t feature_point_get(persistent_object* link, kernel_tag entity, double point[3],
                               double* work);
// Whether the link's end lies on a plane, cylinder, cone, sphere or torus.
bool link_end_is_surface(persistent_object* link);
// Stores the handles of the non-null objects (reference links) as the entries of a solid
// feature's reference array, resized to count (entries of null objects keep what they held),
// and lists the feature among each link's dependents. For sub-kinds 105, 106, 107, 202 and 203
// only; such a feature outside groups 1 and 2 is the generic error.
void solid_feature_references_set(persistent_object* node, std::int32_t count,
                                  persistent_object* const* objects);
// The taper of a group-1 feature applied to its result: the faces of its children outside its two
// edge slots are turned by the taper angle about the plane through its stored origin across its
// stored direction. Nothing for a taper below SOLID_ANGLE_TOLERANCE; SOLID_ANGLE_NO_LINKS when the
// feature has no taper links; the kernel outcome's code when the faces cannot be turned.
void solid_feature_angle_apply(persistent_object* node, message_code* status);
