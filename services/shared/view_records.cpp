// View angles and frame handles (view_records.h).
#include "services/shared/view_records.h"

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"

double view_angle_degrees(entity_tag view) {
    const attribute_key key = VIEW_ANGLE_KEY;
    // The count is asked first, so the read below runs only when the view holds at least one
    // value.
    if (view == 0 || attr_value_count(&view, &key) == 0) return 0.0;  // not turned
    const std::int32_t row = 1, position = 1, count = 1;
    double degrees = 0.0;
    attr_get_doubles(&view, &key, &row, &position, &count, &degrees);
    return degrees;
}

void view_angle_degrees_set(entity_tag view, double degrees) {
    first_row_reals_write(view, VIEW_ANGLE_KEY, &degrees);
}

// Only the number of stored values counts, so an entity whose stored handle is 0 still has the
// attribute.
bool entity_frame_attr_present(entity_tag entity) {
    const attribute_key key = ENTITY_FRAME_HANDLE_KEY;
    return entity != 0 && attr_value_count(&entity, &key) > 0;
}

// A result of 0 has two meanings, no attribute or a stored 0; a caller that must tell them apart
// asks entity_frame_attr_present.
std::int32_t entity_frame_handle_get(entity_tag entity) {
    if (!entity_frame_attr_present(entity)) return 0;
    const attribute_key key = ENTITY_FRAME_HANDLE_KEY;
    const std::int32_t row = 1, position = 1, count = 1;
    std::int32_t handle = 0;
    attr_get_ints(&entity, &key, &row, &position, &count, &handle);
    return handle;
}

void entity_frame_step(entity_tag entity, std::int32_t handle) {
    first_row_ints_write(entity, ENTITY_FRAME_HANDLE_KEY, &handle);
}

bool annotation_frame_query(entity_tag annotation) {
    if (annotation == 0) return false;
    std::int32_t model_class = 0, subtype = 0;
    entity_class_subtype_get(&annotation, &model_class, &subtype);
    // The class and subtype are tested as well because entity_frame_step writes its attribute
    // without looking at the class, so the attribute alone does not prove a framed note.
    return model_class == CLASS_NOTE.value && subtype == NOTE_SUBTYPE_FRAMED &&
           entity_frame_attr_present(annotation);
}
