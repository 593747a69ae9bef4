// The steps of the model upgrade that the rebuild module owns, run on a model restored from an
// older layout: definition records given to the nodes older layouts made without one, the entity
// bookkeeping of the entity-list nodes brought to the current form (with the sense of their
// bodies corrected against the faces their links name), every node's class asked to convert
// itself, and the tidy of one such node's entity list. The other upgrade steps are the nodes
// room's (model/nodes/attribute_handles.h).
#pragma once

#include <cstdint>

#include "model/features/entity_handlers.h"  // the entity-list definition's mark attribute
#include "services/objstore/objstore.h"

// The definition classes given to the nodes of the three types that older layouts made without a
// definition (type_name_def_a, _b and _c). Classes of these names that the class modules define
// are taken; until they do, the classes are made on first use with DEFINITION_SUPPLIED_WORDS.
inline constexpr char DEFINITION_CLASS_A[] = "definition_class_a";
inline constexpr char MODULE_CLASS_08[] = "module_class_08";
inline constexpr char MODULE_CLASS_15[] = "module_class_15";
constexpr std::int32_t DEFINITION_SUPPLIED_WORDS = 16;
// A type_name_def_c node of this side code keeps no definition: the supply refuses it.
constexpr std::int32_t DEFINITION_SIDE_REFUSED = 4;

// The definition of an entity-list node (type_name_conv8) in its current form: the integer arrays
// of its entities (A, entity handles) and of their owners (B, store handles of link objects whose
// referrer list names the node), the sense flag older layouts stored for its body, and the slot
// the conversion clears (word 2). The side code the conversion leaves on the node.
inline constexpr char ENTITY_LIST_NODES_ATTRIBUTE[] = "entity_list_nodes_attribute";
inline constexpr char ENTITY_LIST_SENSE_ATTRIBUTE[] = "entity_list_sense_attribute";
constexpr std::int32_t CONV8_CLEARED_WORD = 2;
constexpr std::int32_t CONV8_SIDE_CODE = 5;

// A node without definition gets a new one of its type's class (in the default store context);
// any other type, and type_name_def_c with side code 4, is the generic error naming the type and
// the node. A node with a definition is left as it is.
void definition_record_supply(persistent_object* node);
// definition_record_supply on every node of the current model, in list order (versions 22 and
// older).
void upgrade_definitions_supply();
// conv8_node_convert on every entity-list node of the model (versions 20 and older).
void upgrade_conv8_nodes(persistent_object* model);
// Class operation 11 with the version on every node of the current model, in list order (versions
// 27 and older, the last step for them).
void upgrade_nodes_by_class(std::int32_t version);
// Compacts the node's entity array; when one entity of the outline class remains, it is untied
// from the node and the array emptied.
void conv8_entity_list_tidy(persistent_object* node);
// The entity bookkeeping of one entity-list node brought to the current form: zeros dropped from
// A; a node without entities or owners adopts its entity handle, or has its body's sense
// corrected; entities turned into their owners; owners told of the node; side code 5.
void conv8_node_convert(persistent_object* node);
// The sense of the node's body corrected: reversed when a face its links name lies on the surface
// of a face of the body against it, or, when no such pair is found and the check is asked for,
// when the stored sense flag disagrees with the body's first face. The definition's word 2 is
// cleared. A node without identity is the generic error.
void conv8_body_sense_fix(persistent_object* node);
// Whether the stored sense is checked when no coincident face decides: a node not yet of side
// code 5, or one of the two kernel options (general surfaces, faceted curved faces) set.
bool conv8_sense_check_needed(const persistent_object* node);

// The definition words of the entity-list features brought to their current form (versions 20 and
// older).
void entity_list_upgrade_flags(persistent_object* model);
