// The feature services behind the entity, list and value creation handlers: the body of an
// offset frame and the object it hangs on, the body of an entity list, the value cells of value
// nodes, the links a centre value resolves to, and the bodies of the four service definitions.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- Offset frames. The frame object (source word 0) keeps its mode in word 5 and, for mode 1,
// the body the frame stands on in word 6.
constexpr std::int32_t OFFSET_FRAME_SOURCE_FRAME = 0;
constexpr std::int32_t OFFSET_FRAME_SOURCE_ATTACH = 2;
constexpr std::int32_t OFFSET_FRAME_MODE = 5;
constexpr std::int32_t OFFSET_FRAME_BODY = 6;
constexpr std::int32_t OFFSET_FRAME_ON_BODY = 1;
constexpr std::int32_t OFFSET_FRAME_FREE = 3;
// The frame's mode (0 without a frame object).
std::int32_t offset_frame_mode(const persistent_object* source);
// A kernel copy of the frame's body; *status FEATURE_NO_BODY when the frame keeps none.
void offset_frame_body_get(persistent_object* source, kernel_tag* body, std::int32_t* status);
// A free frame has no body to place: a body given is checked to be live (the kernel's error).
void offset_frame_mode3_apply(kernel_tag body, std::int32_t* status);
// The node joins the dependents (word 11) of the link the source's attach word names; any other
// object, or none, takes nothing.
void offset_frame_attach(std::uint32_t attach_word, persistent_object* node);

// ---- Entity lists. Source word 0 is a value block of entity handles.
// A kernel copy of the first body the listed entities name (a compound entity's kernel body);
// the body stays as given when they name none.
void entity_list_body_get(persistent_object* node, persistent_object* source, kernel_tag* body,
                          std::int32_t* status);
// Each listed entity records the node among the nodes it belongs to.
void entity_list_finish(persistent_object* node);

// ---- Value cells. A new value object (value 0) in the cell, owned by the node; the listed form
// also leaves a value list of it in the session's working value list (word 11), which the caller
// deletes.
constexpr std::int32_t SESSION_WORKING_VALUES = 11;
void value_cell_make(std::uint32_t* cell, persistent_object* node, std::int32_t* status);
void value_cell_make_listed(std::uint32_t* cell, persistent_object* node, std::int32_t* status);

// ---- Centre values: the check of a source, and the object list (a new cell; 0 when empty) of
// the two-ended links among the objects its words name, then of those its match items name and
// its matched links (a definition's references).
void centre_value_prepare(persistent_object* source, std::int32_t* status);
void node_ref_resolve(persistent_object* source, std::uint32_t* list);
// The value a node's child record stands for when the node keeps no child records: the node's
// entity handle.
std::uint32_t child_record_value_get(persistent_object* node);

// ---- The bodies of the service definitions. Words: 0 the point (a kernel point or vertex), 3 to
// 5 the axis, 6 to 8 value objects. a: a block on the point with sizes w6, w7, w8 along x, y, z;
// b: a cylinder on the point along the axis, diameter w6 and height w7; c: a cone on the point
// along the axis, base diameter w6, height w7, top diameter w8; d: a cylinder as b whose top is
// closed by a cone of the tip angle w8 (degrees).
constexpr std::int32_t SERVICE_SOURCE_POINT = 0;
constexpr std::int32_t SERVICE_SOURCE_AXIS = 3;
constexpr std::int32_t SERVICE_SOURCE_FIRST_VALUE = 6;
void service_body_a(persistent_object* source, kernel_tag* body, std::int32_t* status);
void service_body_b(persistent_object* source, kernel_tag* body, std::int32_t* status);
void service_body_c(persistent_object* source, kernel_tag* body, std::int32_t* status);
void service_body_d(persistent_object* source, kernel_tag* body, std::int32_t* status);
