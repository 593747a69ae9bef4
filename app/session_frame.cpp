// The viewport regions and the session's working frame (session_frame.h).
#include "app/session_frame.h"

#include <algorithm>
#include <cstdint>

#include "access/access.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "runtime/helpers.h"
#include "services/objstore/objstore_object.h"

namespace {
// The rotation and the frame entity can differ: working_rotation_set changes only the first,
// session_frame_set changes both.
struct session_frame_module {
    double regions[VIEWPORT_REGION_COUNT][4];
    double origin[3];
    double rotation[9];
    double depth;
    entity_tag frame_entity;
    entity_tag plane_entity;
    std::int32_t plane_flag;
};
// Set at compile time, so other start-up code can read it. The rotation starts as the identity,
// but the regions are all zero until viewport_regions_fill has run.
constinit session_frame_module session_frame_data = {
    .regions = {},
    .origin = {0.0, 0.0, 0.0},
    .rotation = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0},
    .depth = 0.0,
    .frame_entity = 0,
    .plane_entity = 0,
    .plane_flag = 0,
};
// frames_match's comparison of the first two axes: a frame entity stands for every frame of its
// axes.
constexpr std::int32_t FRAME_MATCH_AXES = 3;
}  // namespace

void viewport_regions_fill() {
    // Each row is x min, x max, y min, y max. The value t cuts the span into equal thirds: with s
    // = 3, t is 1 and the columns are -3 to -1, -1 to 1 and 1 to 3.
    const double s = VIEWPORT_HALF_SPAN, t = VIEWPORT_HALF_SPAN / 3.0;
    const double table[VIEWPORT_REGION_COUNT][4] = {
        {-s, s, -s, s},                         // 1: whole
        {-s, 0.0, -s, s},  {0.0, s, -s, s},     // 2, 3: side by side
        {-s, s, 0.0, s},   {-s, s, -s, 0.0},    // 4, 5: stacked
        {-s, 0.0, 0.0, s}, {-s, 0.0, -s, 0.0},  // 6, 7: left quarters
        {0.0, s, 0.0, s},  {0.0, s, -s, 0.0},   // 8, 9: right quarters
        {-s, -t, 0.0, s},  {-s, -t, -s, 0.0},   // 10 to 15: columns of two
        {-t, t, 0.0, s},   {-t, t, -s, 0.0},   {t, s, 0.0, s},   {t, s, -s, 0.0},
        {-s, -t, t, s},    {-s, -t, -t, t},    {-s, -t, -s, -t},  // 16 to 24: of three
        {-t, t, t, s},     {-t, t, -t, t},     {-t, t, -s, -t},  {t, s, t, s},
        {t, s, -t, t},     {t, s, -s, -t},
    };
    for (std::int32_t region = 0; region < VIEWPORT_REGION_COUNT; ++region)
        std::copy(table[region], table[region] + 4, session_frame_data.regions[region]);
}

// Regions count from 1, so region 1 is entry 0; numbers outside the range give null. The pointer
// leads into the module's own table and must not be freed.
const double* viewport_region(std::int32_t region) {
    if (region < 1 || region > VIEWPORT_REGION_COUNT) return nullptr;
    return session_frame_data.regions[region - 1];
}

void working_frame_get(double origin[3], double rotation[9]) {
    std::copy(session_frame_data.origin, session_frame_data.origin + 3, origin);
    std::copy(session_frame_data.rotation, session_frame_data.rotation + 9, rotation);
}
// The frame entity, origin, depth and session plane keep their earlier values.
void working_rotation_set(const double rotation[9]) {
    std::copy(rotation, rotation + 9, session_frame_data.rotation);
}
// The rotation is read back from the entity, so the working axes are exactly those it stores. The
// pointer must not be null.
void session_frame_set(const entity_tag* frame) {
    entity_frame_get_ref(frame, session_frame_data.rotation);
    session_frame_data.frame_entity = *frame;
}
entity_tag session_frame_entity() {
    return session_frame_data.frame_entity;
}
void working_origin_set(const double* frame, const double point[3]) {
    std::copy(frame, frame + 3, session_frame_data.origin);
    double product[3];
    mat3_mul_vec(point, frame, product);
    // Only the third component is kept: under an identity frame the point (1, 2, 5) gives depth 5.
    // A later change of the rotation alone does not recompute it.
    session_frame_data.depth = product[2];
}
double working_depth_get() {
    return session_frame_data.depth;
}

// The order matters: the plane is made from the stored origin and frame entity, so both must be
// set before session_plane_update runs.
void session_frame_from_placement(const double point[3], const double frame[9]) {
    working_origin_set(frame, point);
    const std::int32_t mode = FRAME_MATCH_AXES;
    entity_tag frame_entity = 0;
    (void)frame_entity_find_or_create_current(frame, &mode, &frame_entity);
    session_frame_set(&frame_entity);
    session_plane_update();
}

// Each call makes a new plane and remembers it in place of the old one, which is not deleted here.
void session_plane_update() {
    const std::int32_t subtype = SESSION_PLANE_SUBTYPE;
    entity_tag& plane = session_frame_data.plane_entity;
    // A plane of a model that has gone since is not touched.
    if (plane != 0 && store_handle_is_live(plane) != 0) entity_subtype_set(&plane, &subtype);
    entity_tag made = 0;
    // The flag is passed on inverted: 0 becomes 1, and a value other than 0 becomes 0.
    coordinate_system_create_at(session_frame_data.frame_entity, &subtype,
                                session_frame_data.origin,
                                session_frame_data.plane_flag == 0 ? 1 : 0, &made);
    plane = made;
}
entity_tag session_plane_entity() {
    return session_frame_data.plane_entity;
}
// An existing plane is not touched; the flag counts from the next session_plane_update.
void session_plane_flag_set(std::int32_t flag) {
    session_frame_data.plane_flag = flag;
}

// Searches the current container only, and the first match wins. Without one, found is 0 and the
// caller's frame stays as it was.
void frame_entity_find_matching(std::int32_t* mode, const std::int32_t* entity_class, const void*,
                                double frame[9], entity_tag* found) {
    *found = 0;
    entity_tag entity = 0;
    std::int32_t status = 0;
    for (current_container_first_of_type(entity_class, &entity, &status); entity != 0;
         entity_next_of_type_status(&entity, &status)) {
        double stored[9];
        entity_frame_get_ref(&entity, stored);
        // Outside mode 3 the third axis is rebuilt from the first two, so x (1, 0, 0) and y (0, 1,
        // 0) give z (0, 0, 1) whatever was stored. Mode 3 compares the axis as stored.
        if (*mode != 3) vec3_cross(stored, stored + 3, stored + 6);
        std::int32_t match = 0;
        frames_match(mode, frame, stored, &match);
        if (match == 0) continue;
        *found = entity;
        // The caller's frame takes the matched axes, so later work uses the entity's values and
        // not merely close ones.
        std::copy(stored, stored + 9, frame);
        return;
    }
}

// A new entity goes into the same container that was searched, so later calls can find it. The
// frame is left unchanged when one is made.
void frame_entity_find_or_make(std::int32_t* mode, double frame[9], entity_tag* found) {
    const std::int32_t frame_class = CLASS_FRAME.value;
    frame_entity_find_matching(mode, &frame_class, nullptr, frame, found);
    if (*found == 0) *found = frame_entity_create(current_container(), frame);
}
