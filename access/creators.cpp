// Entities made by entity access for the other subsystems: points, lines, arcs and block entities
// with their geometry, plain or with the container's display defaults, and entities made in a
// frame.
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/compound.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
// The creation key of the display defaults of block entities; the others use key 0.
constexpr std::int32_t BLOCK_CREATION_KEY = 2;
constexpr std::int32_t PLAIN = -1;  // no display defaults

// A new entity of the class in the container of `near` (the current context for 0), given the
// container's display defaults of the creation key unless it is PLAIN.
entity_tag made(model_class entity_class, std::int32_t subtype, entity_tag near,
                std::int32_t creation_key) {
    const entity_tag container =
        near != 0 ? container_record_tag(container_object_of_id(entity_container_id(near)))
                  : entity_creation_context();
    const entity_tag tag = entity_create_in_container(container, entity_class.value, subtype, 0);
    if (creation_key != PLAIN)
        entity_display_defaults_set(handle_to_object(tag), creation_key, 0, 0, 0);
    return tag;
}

entity_tag point_made(const double* point, std::int32_t creation_key) {
    const entity_tag tag = made(CLASS_POINT, 0, 0, creation_key);
    first_row_reals_write(tag, access_keys::POINTS, point);
    return tag;
}

entity_tag line_made(const double* ends, entity_tag near, std::int32_t creation_key) {
    const entity_tag tag = made(CLASS_LINE, 0, near, creation_key);
    first_row_reals_write(tag, access_keys::REALS6, ends);
    return tag;
}

// The arc block written; the arc attached to its frame when one is given.
entity_tag arc_made(const double* block, entity_tag frame, entity_tag near,
                    std::int32_t creation_key) {
    const entity_tag tag = made(CLASS_ARC, 0, near, creation_key);
    first_row_reals_write(tag, access_keys::REALS6, block);
    if (frame != 0) arc_frame_attach(tag, frame);
    return tag;
}
}  // namespace

entity_tag entity_creation_context() {
    persistent_object* container = container_object_of_id(current_container());
    return container != nullptr ? container_record_tag(container) : current_store_container();
}

// An entity made in the current context goes into the current container (the store's open
// container when none is current).
void entity_create_in_context(const std::int32_t* class_code, const std::int32_t* subtype,
                              entity_tag* out) {
    *out = entity_create_in_container(entity_creation_context(), *class_code, *subtype, 0);
}

// ---- Points and lines
// ----------------------------------------------------------------------------

void point_create_plain(const double* point, entity_tag* out) {
    *out = point_made(point, PLAIN);
}
void point_create(const double* point, entity_tag* out) {
    *out = point_made(point, 0);
}

void line_create_plain(const double* ends, entity_tag* out) {
    *out = line_made(ends, 0, PLAIN);
}
void line_entity_create(const double* start, const double* end, entity_tag* out) {
    double ends[6];
    std::copy(start, start + 3, ends);
    std::copy(end, end + 3, ends + 3);
    line_create_plain(ends, out);
}
void line_create(const double* ends, const std::int32_t* value, entity_tag* out) {
    *out = line_made(ends, 0, 0);
    line_created_notice(*out, *value);
}
void line_create_default(const double* ends, entity_tag* out) {
    *out = line_made(ends, 0, 0);
}
void line_create_in(const double* ends, const entity_tag* near, entity_tag* out) {
    *out = line_made(ends, *near, 0);
}

// ---- Arcs and block entities
// ---------------------------------------------------------------------

void arc_entity_create_plain(const double* block, entity_tag frame, entity_tag* out) {
    *out = arc_made(block, frame, 0, PLAIN);
}
void arc_entity_create(const double* block, const entity_tag* frame, entity_tag* out) {
    *out = arc_made(block, *frame, 0, 0);
}
void arc_entity_create_default(const double* block, const entity_tag* frame, entity_tag* out) {
    arc_entity_create(block, frame, out);
}
void arc_entity_create_in(const double* block, const entity_tag* frame, const entity_tag* near,
                          entity_tag* out) {
    *out = arc_made(block, *frame, *near, 0);
}

void block_entity_create(const std::int32_t* subtype, entity_tag* out) {
    *out = made(CLASS_NESTED, *subtype, 0, BLOCK_CREATION_KEY);
}

// ---- In a frame
// ----------------------------------------------------------------------------------

void entity_create_in_frame(const std::int32_t* class_code, const std::int32_t* subtype,
                            const std::int32_t* first_property, const entity_tag* frame,
                            const void*, entity_tag* out) {
    persistent_object* container = container_object_of_id(current_container());
    if (container == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_ROOT_MISSING,
                          "no current container for a new entity of class %d", *class_code);
    const entity_tag tag =
        entity_create_in_container(container_record_tag(container), *class_code, *subtype, 0);
    if ((entity_type_flag_word(*class_code) & TYPE_FLAG_PROPERTY_CLASS) != 0)
        entity_display_defaults_set(handle_to_object(tag), 0, *first_property, 0, 0);
    if (*frame != 0) entity_frame_handle_set(tag, *frame);
    *out = tag;
}
