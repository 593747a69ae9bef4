// Entity names and name labels. A name is a text kept in a one-row list attribute of the entity
// together with an integer name state; a named entity can also carry a name label: one row holding
// a reference to a view binding, a point in the entity's own coordinates and an integer.
//
// The attributes belong to the entity's attribute owner: an instance's names and labels are those
// of its definition (instance_definition); every other entity owns its own. A proxy reads its
// target's name and label until it is written: the first write through a proxy whose target has a
// label gives the proxy a label of its own (the target's integer and point, the current view
// binding) and leaves the target's alone.
//
// Names are searched by class in a container. Setting or deleting the name of an instance sends a
// name event (entity_name_event, with no name text) on the ENTITY_NAME_CHANNEL channel of the
// object store.
#pragma once

#include <cstdint>
#include <string>

#include "entitydb/entity_tag.h"

struct counted_string;  // services/system/counted_string.h

// The store channel that hears about the names of instances, and its record.
constexpr const char* ENTITY_NAME_CHANNEL = "entity names";
struct entity_name_event {
    entity_tag entity;
    const char* name;  // null: the event does not carry the text
    std::int32_t selector;
};
constexpr std::int32_t ENTITY_NAME_EVENT_SELECTOR = 0;

// The most characters a name read gives back (a counted string's capacity).
constexpr std::int32_t ENTITY_NAME_READ_LIMIT = 132;
// The name state a new name row starts with.
constexpr std::int32_t ENTITY_NAME_STATE_NEW = 1;
// The entities that take their name from their own placement record (name_of_checked).

// Defines the row classes of the name and label attributes (once; at start-up).
void entity_name_attributes_define();

// ---- Names --------------------------------------------------------------------------------------
// Stores length characters of text as the owner's name. A null text does nothing. *created is 1
// when the owner had no name row (a new row starts with state ENTITY_NAME_STATE_NEW), else 0.
void entity_name_set(entity_tag tag, const char* text, std::int32_t length, std::int32_t* created);
// Deletes the owner's name rows and its name label.
void entity_name_delete(entity_tag tag);
// The entity's name into buffer (ENTITY_NAME_READ_LIMIT characters at most, not terminated, or
// terminated where the name comes from a placement record); *found is 1 when it has one.
void entity_name_get(entity_tag tag, char* buffer, std::int32_t* length, std::int32_t* found);
std::int32_t entity_name_exists(entity_tag tag);  // 1 when entity_name_get finds a name
// The entity's name whole, however long (a name row is read to its end; a placement record's name
// as entity_name_get gives it); *found as for entity_name_get.
std::string entity_name_text(entity_tag tag, std::int32_t* found);
// The name state of the owner's row. Without a row: -1 for any entity but an instance; an
// instance answers 1 when the display counts it as named, else 0.
void entity_name_state_get(entity_tag tag, std::int32_t* out);
void entity_name_state_set(entity_tag tag, std::int32_t value);  // only where a row exists

// The first complete entity of the class in the container whose name is exactly those length
// characters; with a nonzero `after`, the first such entity that follows `after` in the class
// walk. *found 0 and *out 0 when there is none.
void entity_named_find(std::uint32_t container, const char* name, std::int32_t length,
                       std::int32_t class_code, entity_tag* out, entity_tag after,
                       std::int32_t* found);
// The same in the current container, after an entity in it, and in the second current container.
void entity_named_find_current(const char* name, std::int32_t length, std::int32_t class_code,
                               entity_tag* out, std::int32_t* found);
void entity_named_find_current_after(const char* name, std::int32_t length, std::int32_t class_code,
                                     entity_tag after, entity_tag* out, std::int32_t* found);
void entity_named_find_second(const char* name, std::int32_t length, std::int32_t class_code,
                              entity_tag* out, std::int32_t* found);
// By address: entity_named_find and entity_named_find_current_after.
void entity_named_find_ref(const std::uint32_t* container, const char* name,
                           const std::int32_t* length, const std::int32_t* class_code,
                           entity_tag* out, const entity_tag* after, std::int32_t* found);
void entity_named_find_current_after_ref(const char* name, const std::int32_t* length,
                                         const std::int32_t* class_code, const entity_tag* after,
                                         entity_tag* out, std::int32_t* found);

// ---- Name labels --------------------------------------------------------------------------------
// Replaces the label's view binding when the owner has a label, else gives it one that refers to
// the binding (*created 1, else 0).
void name_label_view_set(entity_tag tag, entity_tag view, std::int32_t* created);
void name_label_delete(entity_tag tag);          // when the owner has exactly one label row
entity_tag name_label_view_get(entity_tag tag);  // 0 without a label
// The label point as seen through the handle (placed by the owner's and the handle's placements);
// *found 0 and the point untouched without a label.
void name_label_point_get(entity_tag tag, double* point, std::int32_t* found);
std::int32_t name_label_int_get(entity_tag tag);  // 0 without a label
// The writers change the owner's label; nothing without one.
void name_label_point_set(entity_tag tag, const double* point);
void name_label_int_set(entity_tag tag, std::int32_t value);
void name_label_view_replace(entity_tag tag, entity_tag view);

// By address, one per operation, and the combined forms: the view binding then the point (with
// or without the found flag) and the writer of both.
void entity_name_set_ref(const entity_tag* tag, const char* text, const std::int32_t* length);
void entity_name_get_ref(const entity_tag* tag, counted_string* name_out);
void entity_name_delete_ref(const entity_tag* tag);
void entity_name_state_get_ref(const entity_tag* tag, std::int32_t* out);
void entity_name_state_set_ref(const entity_tag* tag, const std::int32_t* value);
void name_label_view_set_ref(const entity_tag* tag, const entity_tag* view, std::int32_t* created);
void name_label_delete_ref(const entity_tag* tag);
void name_label_view_get_ref(const entity_tag* tag, entity_tag* out);
void name_label_point_get_ref(const entity_tag* tag, double* point, std::int32_t* found);
void name_label_int_get_ref(const entity_tag* tag, std::int32_t* out);
void name_label_point_set_ref(const entity_tag* tag, const double* point);
void name_label_int_set_ref(const entity_tag* tag, const std::int32_t* value);
void name_label_view_replace_ref(const entity_tag* tag, const entity_tag* view);
void name_label_get_ref(const entity_tag* tag, entity_tag* view, double* point,
                        std::int32_t* found);
void name_label_get_b_ref(const entity_tag* tag, entity_tag* view, double* point);
void name_label_set_ref(const entity_tag* tag, const entity_tag* view, const double* point);
