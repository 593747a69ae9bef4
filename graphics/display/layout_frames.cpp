// Layout frames: read from and written to the model's layout entities, or the built-in defaults
// (layout_frames.h).
#include "graphics/display/layout_frames.h"

#include <algorithm>
#include <cstdint>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "runtime/hooks.h"
#include "runtime/report.h"

namespace {
// The secondary display mode in which the layout frames stay the display side's own.
constexpr std::int32_t SECONDARY_MODE_OWN_FRAMES = 2;
// The block scale s of layout_frame_block: frame lengths are display lengths.
constexpr double LAYOUT_BLOCK_SCALE = 1.0;

// The built-in defaults: a unit frame (sizes, scale factors, lower corner and offsets 1.0) with
// an empty box, the same for both types until a model or the display side sets one.
struct layout_default {
    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
};
constexpr layout_default UNIT_LAYOUT = {
    .box = {},
    .frame = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
};
// Index 0 serves type 1 and index 1 serves the other types. The table is writable, so a put lasts
// for the rest of the process, and constinit fills it at compile time, before any start-up code
// could read it.
constinit layout_default layout_defaults[2] = {UNIT_LAYOUT, UNIT_LAYOUT};

// Any type but 1 lands on the second default, so no index can run out of the table.
// layout_entity_find splits the types the other way: with type 5 it takes the first entity, and
// this function gives the second default when there is none.
layout_default& default_of(std::int32_t type) {
    return layout_defaults[type == LAYOUT_FRAME_FIRST ? 0 : 1];
}

void attrs_get(entity_tag entity, std::int32_t box_out[LAYOUT_BOX_WORDS],
               double frame_out[LAYOUT_FRAME_LENGTH]) {
    // The accessors take their arguments by address, so the constants need named locals. Reading
    // starts at position 1 of the first row, the row attrs_put writes.
    const attribute_key box_key = access_keys::LAYOUT_BOX;
    const attribute_key frame_key = access_keys::LAYOUT_FRAME;
    const std::int32_t row = 1, position = 1, words = LAYOUT_BOX_WORDS;
    const std::int32_t values = LAYOUT_FRAME_LENGTH;
    attr_get_ints(&entity, &box_key, &row, &position, &words, box_out);
    attr_get_doubles(&entity, &frame_key, &row, &position, &values, frame_out);
}

void attrs_put(entity_tag entity, const std::int32_t box[LAYOUT_BOX_WORDS],
               const double frame[LAYOUT_FRAME_LENGTH]) {
    first_row_ints_write(entity, access_keys::LAYOUT_BOX, box);
    first_row_reals_write(entity, access_keys::LAYOUT_FRAME, frame);
}
}  // namespace

void layout_entity_find(std::int32_t type, entity_tag* entity_out) {
    *entity_out = 0;
    const std::int32_t layout_class = CLASS_LAYOUT.value;
    entity_tag cursor = 0;
    // A cursor of 0 starts the walk over the layout entities, and it stays 0 when the container
    // holds none.
    class_iter_next_second(&layout_class, &cursor);
    // The second step is taken only from a found entity, since a cursor of 0 would start the walk
    // anew. With a single layout entity, type 2 ends at 0 and its caller falls back to the
    // default.
    if (cursor != 0 && type == LAYOUT_FRAME_SECOND) class_iter_next_second(&layout_class, &cursor);
    *entity_out = cursor;
}

void layout_default_get(std::int32_t type, std::int32_t box_out[LAYOUT_BOX_WORDS],
                        double frame_out[LAYOUT_FRAME_LENGTH]) {
    const layout_default& stored = default_of(type);
    std::copy(stored.box, stored.box + LAYOUT_BOX_WORDS, box_out);
    std::copy(stored.frame, stored.frame + LAYOUT_FRAME_LENGTH, frame_out);
}
void layout_default_put(std::int32_t type, const std::int32_t box[LAYOUT_BOX_WORDS],
                        const double frame[LAYOUT_FRAME_LENGTH]) {
    layout_default& stored = default_of(type);
    std::copy(box, box + LAYOUT_BOX_WORDS, stored.box);
    std::copy(frame, frame + LAYOUT_FRAME_LENGTH, stored.frame);
}

// The type's layout entity of the current model; 0 while no model is current (the display maps its
// windows before a model is open, on the defaults).
static entity_tag layout_entity_of_model(std::int32_t type) {
    entity_tag entity = 0;
    // layout_entity_find raises an error without a current second container, so the test must come
    // before the call.
    if (current_second() != 0) layout_entity_find(type, &entity);
    return entity;
}

void layout_frame_get(std::int32_t type, std::int32_t box_out[LAYOUT_BOX_WORDS],
                      double frame_out[LAYOUT_FRAME_LENGTH]) {
    const entity_tag entity = layout_entity_of_model(type);
    if (entity != 0)
        attrs_get(entity, box_out, frame_out);
    else
        layout_default_get(type, box_out, frame_out);
}
void layout_frame_get_ref(const std::int32_t* type, std::int32_t box_out[LAYOUT_BOX_WORDS],
                          double frame_out[LAYOUT_FRAME_LENGTH]) {
    layout_frame_get(*type, box_out, frame_out);
}

void layout_frame_put(std::int32_t type, const std::int32_t box[LAYOUT_BOX_WORDS],
                      const double frame[LAYOUT_FRAME_LENGTH]) {
    // The same choice as in layout_frame_get, so a get after a put reads the place just written.
    const entity_tag entity = layout_entity_of_model(type);
    if (entity != 0)
        attrs_put(entity, box, frame);
    else
        layout_default_put(type, box, frame);
}
void layout_frame_put_ref(const std::int32_t* type, const std::int32_t* box, const double* frame) {
    layout_frame_put(*type, box, frame);
}

void layout_frame_store(std::int32_t create_flag, std::int32_t type,
                        const std::int32_t box[LAYOUT_BOX_WORDS],
                        const double frame[LAYOUT_FRAME_LENGTH]) {
    // Both conditions must hold. In secondary mode 2 a nonzero flag still goes on to make an
    // entity.
    if (secondary_mode_get() == SECONDARY_MODE_OWN_FRAMES && create_flag == 0) {
        layout_default_put(type, box, frame);
        return;
    }
    // The new entity goes into the current container, while layout_entity_find searches the
    // current second one. A frame stored here is read back by type only when the two are the same
    // container.
    persistent_object* container = container_object_of_id(current_container());
    if (container == nullptr) {
        report_error_code(__FILE__, __LINE__, ACCESS_NO_CONTAINER, "no current container");
        return;
    }
    // The type is not written to the entity. Its place in the class walk decides whether it
    // answers as type 1 or type 2, so the frame for type 1 has to be stored first.
    const entity_tag entity =
        entity_record_tag(container_new_entity(container, CLASS_LAYOUT.value, LAYOUT_STORED));
    attrs_put(entity, box, frame);
}
void layout_frame_store_ref(const std::int32_t* create_flag, const std::int32_t* type,
                            const std::int32_t* box, const double* frame) {
    // Exactly 1 counts as the create flag; 2 or -1 becomes 0.
    layout_frame_store(*create_flag == 1 ? 1 : 0, *type, box, frame);
}

void layout_frame_block(const double frame[LAYOUT_FRAME_LENGTH],
                        double block_out[LAYOUT_BLOCK_LENGTH]) {
    const double s = LAYOUT_BLOCK_SCALE;
    // Frame and block indices below count from 0: f[k] is the frame's value number k + 1.
    block_out[0] = s * frame[0];
    block_out[1] = s * frame[1];
    block_out[2] = s * frame[2];
    // Each axis fills one pair, block 3 and 4 for x up to 7 and 8 for depth. With lower corner -1
    // and shift 10 the offset is 9, so block 4 gets 9 and block 3 gets -1 - 9 = -10.
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        const double offset = frame[8 + axis] + frame[4 + axis];
        block_out[4 + 2 * axis] = offset;
        block_out[3 + 2 * axis] = s * frame[4 + axis] - offset;
    }
    block_out[9] = 1.0;
    std::fill(block_out + 10, block_out + LAYOUT_BLOCK_LENGTH, 0.0);
}
void layout_frame_block_ref(const double frame[LAYOUT_FRAME_LENGTH],
                            double block_out[LAYOUT_BLOCK_LENGTH]) {
    layout_frame_block(frame, block_out);
}
