// Frames: the shared frame entities (class 55) that entities of the framed classes are placed in,
// the link from such an entity to its frame, creation of entities in a frame, points and vectors
// kept relative to a frame seen through an occurrence's placement, and the coordinate-system
// entities (class 45), of which one per container is the active one.
//
// A frame entity keeps its first and second axis; the third is always their cross product. Frame
// entities are shared: before one is made, the container is searched for an equal one. An entity
// is linked to its frame through the frame reference of its slot, or, for the classes that hold
// their frame as an attachment (arcs), through an attachment reference of its own that counts
// the frame's users in the frame's counted references.
#include <algorithm>
#include <cstring>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/compound.h"
#include "access/compound_inner.h"
#include "access/attr_rows_inner.h"
#include "app/app.h"
#include "curves/curves.h"
#include "curves/entity_references.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/viewing.h"
#include "entitydb/entitydb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"
#include "runtime/report.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t WIDTH_CLASS_CODE = 4;  // property code of the width class
constexpr std::int32_t COORDINATE_SYSTEM_WIDTH = 2;
constexpr std::int32_t OCCURRENCE_FLAG_CODE = 9;  // property 9: told to the occurrence layer
constexpr std::int32_t SYSTEM_4_SECOND = 4;       // coordinate systems of coord_convert
constexpr std::int32_t SYSTEM_3_CURRENT = 3;
// The modes of frames_match: 3 compares the first two axes; 2 the third axis (and answers 1 when
// it is reversed).
constexpr std::int32_t MATCH_AXES = 3;
// The container name a finding gives for a container that has none.
constexpr const char* MISSING_CONTAINER_NAME = "(no container)";
// frame_entity_equal: each stored axis component within this of the given one.
constexpr double FRAME_EQUAL_TOLERANCE = 1.0e-6;

// The classes placed in a frame, and those of them that hold it as an attachment.
// Coordinate systems carry display properties (their width class) as well.
struct framed_class {
    std::int32_t class_code;
    bool attached;
    std::uint32_t more_flags;
};
// class_flag8_get searches this table directly, while framed() reads the type flag words that
// frame_classes_flag fills from it. A class added here is therefore seen by framed() once
// frame_classes_flag has run again.
constexpr framed_class FRAMED_CLASSES[] = {
    {5, true, 0},                                                // circular arcs
    {6, false, 0},                                               // conics
    {10, false, 0},                                              // placed definitions
    {14, false, 0},                                              // planar records
    {CLASS_COORDINATE_SYSTEM.value, false, TYPE_FLAG_PROPERTY_CLASS},  // coordinate systems
};

// The attachment reference of the classes that hold their frame as an attachment.
constexpr attribute_key ATTACHED_FRAME = access_keys::references(880);

// The one piece of state the functions here share. entity_frame_get overwrites it with each frame
// it delivers, and current_frame_get hands out its address.
struct FrameState {
    double current_frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the last frame read
};
// Constant initialization puts the world axes in place before any dynamic initializer runs, so
// current_frame_get has a valid answer even before the first frame is read.
constinit FrameState frame_state;

// Layout of a frame's nine doubles: elements 0 to 2 are the first axis, 3 to 5 the second, 6 to 8
// the third.
constexpr double WORLD_AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Answers from the type's flag word, so it depends on frame_classes_flag having run; until then
// the flag is missing unless something else set it, and frame_link_read reports no frame.
bool framed(std::int32_t class_code) {
    return (entity_type_flag_word(class_code) & TYPE_FLAG_FRAME_HANDLE) != 0;
}

attribute_key frame_slot_key() {
    return attribute_key_table[KEY_SLOT_FRAME];
}

entity_tag single_ref_read(entity_tag tag, attribute_key key) {
    // Starts at 0 so that a get that writes nothing reads as "no reference".
    entity_tag out = 0;
    entity_single_ref_get(&tag, &key, &out);
    return out;
}

// Replaces row 1 of a single reference, appends it when absent (and the frame is nonzero).
void single_ref_write(entity_tag tag, attribute_key key, entity_tag frame) {
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t row = 1, one = 1;
    // An existing row is overwritten even when the frame is 0. Unlinking thus leaves the row in
    // place with 0 in it, and a later link reuses that row instead of appending a second one.
    if (attr_value_count(&tag, &key) >= 1) {
        attr_put_ref(&tag, &key, &inverse, &row, &frame);
    } else if (frame != 0) {
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &one, &frame, &first);
    }
}

// Adjusts the number of users a frame entity keeps for the classes that hold their frame as an
// attachment. A tag without an object is passed over silently.
void counted_refs_add(entity_tag frame, std::int16_t delta) {
    persistent_object* record = handle_to_object(frame);
    if (record == nullptr) return;
    const std::int16_t count = entity_record_counted_refs(record);
    // The sum is formed as int and held at 0 from below: a count of 0 with delta -1 stays 0, a
    // count of 2 with delta -1 becomes 1.
    entity_record_counted_refs_set(record, static_cast<std::int16_t>(std::max(0, count + delta)));
}

// The stored frame link of an entity that is not an occurrence.
entity_tag frame_link_read(entity_tag tag) {
    const std::int32_t class_code = entity_class_code(&tag);
    if (!framed(class_code)) return 0;
    // The two kinds of class keep the link under different keys. An arc (class 5) is read through
    // ATTACHED_FRAME, a conic (class 6) through the frame slot; entity_frame_ref_set makes the
    // same choice when writing.
    if (class_flag8_get(&class_code) != 0) return single_ref_read(tag, ATTACHED_FRAME);
    return single_ref_read(tag, frame_slot_key());
}

// The first two axes of a frame entity and their cross product.
void frame_axes_read(entity_tag frame, double* axes) {
    // No frame means the world axes, so callers can pass the 0 of an unlinked entity straight on
    // without a test of their own.
    if (frame == 0) {
        std::copy(WORLD_AXES, WORLD_AXES + 9, axes);
        return;
    }
    // A frame entity without a stored row leaves these zeros, and the result is then three zero
    // axes, not the world axes.
    double stored[9] = {};
    const attribute_key key = access_keys::FRAME;
    if (attr_value_count(&frame, &key) >= 1) {
        const std::int32_t row = 1, one = 1;
        attr_get_double_rows(&frame, &key, &row, &one, stored);
    }
    // Six of the stored doubles are taken and the third axis is computed anew, so a stored third
    // axis that disagrees has no effect on readers.
    std::copy(stored, stored + 6, axes);
    vec3_cross(axes, axes + 3, axes + 6);
}

// The nine doubles of a frame entity holding the two axes (the third their cross product).
void frame_axes_write(entity_tag frame, const double* two_axes) {
    // Callers need to supply just six doubles. With (1,0,0) and (0,1,0) the cross product fills in
    // (0,0,1), and all nine are written to the entity's first row.
    double stored[9];
    std::copy(two_axes, two_axes + 6, stored);
    vec3_cross(stored, stored + 3, stored + 6);
    first_row_reals_write(frame, access_keys::FRAME, stored);
}

void raise_other_container(entity_tag entity, entity_tag frame) {
    report_error_code(__FILE__, __LINE__, FRAME_OTHER_CONTAINER,
                      "frame %u is not in the container of entity %u", frame, entity);
}

// The container record's tag of a container id, for creating entities there.
entity_tag container_tag_of(std::uint32_t container_id) {
    // An id without a container object falls back on the current store container, so the new
    // entity then lands there and not in a container of the given id.
    persistent_object* record = container_object_of_id(container_id);
    return record != nullptr ? container_record_tag(record) : current_store_container();
}

// Re-expresses a model point in a frame (its axes as rows): the frame-local coordinates.
void point_into_frame(const double* axes, const double* point, double* out) {
    // Each coordinate is the dot product with one axis. For axes (0,1,0), (-1,0,0), (0,0,1) the
    // point (2,3,0) becomes (3,-2,0). This undoes point_out_of_frame as long as the axes are unit
    // length and perpendicular. The local buffer lets out be the same array as point.
    double local[3];
    for (int r = 0; r < 3; ++r) vec3_dot(axes + 3 * r, point, &local[r]);
    std::copy(local, local + 3, out);
}

// Frame-local coordinates into model coordinates: x e1 + y e2 + z e3.
void point_out_of_frame(const double* axes, const double* local, double* out) {
    // The reverse of point_into_frame: with axes (0,1,0), (-1,0,0), (0,0,1) the local point
    // (3,-2,0) gives back (2,3,0). A frame has no origin of its own, so nothing is added. The
    // buffer again allows out to be the input array.
    double model[3];
    for (int c = 0; c < 3; ++c)
        model[c] = local[0] * axes[c] + local[1] * axes[3 + c] + local[2] * axes[6 + c];
    std::copy(model, model + 3, out);
}

// All three axes are carried through the placement as vectors; the third is not recomputed from
// the other two as it is in frame_axes_read. The input and output must be separate arrays of nine
// doubles.
void axes_by_placement(const double* axes, entity_tag proxy, double* out) {
    for (int k = 0; k < 3; ++k) transform_vector_by_placement(axes + 3 * k, proxy, out + 3 * k);
}
}  // namespace

// ---- Framed classes ---------------------------------------------------------------------------

void frame_classes_flag() {
    // The new bits are combined with the flag word already there, so flags set by other modules
    // survive and running this again changes nothing more.
    for (const framed_class& c : FRAMED_CLASSES)
        entity_type_flag_word_set(c.class_code, entity_type_flag_word(c.class_code) |
                                                    TYPE_FLAG_FRAME_HANDLE | c.more_flags);
}

// Answers 1 for a listed class that holds its frame as an attachment, and 0 both for the other
// listed classes and for a class that is not framed at all. A 0 therefore does not prove that the
// class has a frame slot; framed() decides that.
std::int32_t class_flag8_get(const std::int32_t* class_code) {
    for (const framed_class& c : FRAMED_CLASSES)
        if (c.class_code == *class_code) return c.attached ? 1 : 0;
    return 0;
}

// ---- Reading frames ---------------------------------------------------------------------------

void entity_frame_get(entity_tag tag, double* frame_out) {
    // The tag is that of a frame entity or of an occurrence of one, not of an entity placed in a
    // frame; for the latter use entity_frame_orientation_get. An occurrence gives its target's
    // axes carried through the occurrence's placement.
    if (tag == 0) {
        std::copy(WORLD_AXES, WORLD_AXES + 9, frame_out);
    } else if (is_occurrence(tag)) {
        double axes[9];
        frame_axes_read(proxy_target(tag), axes);
        axes_by_placement(axes, tag, frame_out);
    } else {
        frame_axes_read(tag, frame_out);
    }
    // Every branch passes here, so the world axes delivered for tag 0 also become the current
    // frame. Code that uses frame_axes_read directly, such as frame_matrix_build, leaves the
    // current frame alone.
    std::copy(frame_out, frame_out + 9, frame_state.current_frame);
}

void entity_frame_get_ref(const entity_tag* tag, double* frame_out) {
    entity_frame_get(*tag, frame_out);
}

// The pointer refers to the shared state and not to a copy: the next entity_frame_get changes the
// values behind it. Copy the nine doubles if they must outlast another frame read.
const double* current_frame_get() {
    return frame_state.current_frame;
}

void entity_frame_handle_get(entity_frame_request request) {
    *request.handle_out = 0;
    const entity_tag tag = request.tag;
    if (tag == 0) return;
    // An occurrence has its link looked up on its target, since frame_link_read expects an entity
    // that is not an occurrence.
    const bool proxy = is_occurrence(tag);
    const entity_tag holder = proxy ? proxy_target(tag) : tag;
    if (holder == 0) return;
    entity_tag frame = frame_link_read(holder);
    // An occurrence reports the occurrence of its target's frame under it.
    if (proxy && frame != 0) frame = proxy_resolve_ptr(tag, frame);
    *request.handle_out = frame;
}

std::int32_t entity_frame_handle_get_ref(const entity_tag* tag, entity_tag* handle_out) {
    entity_frame_handle_get({*tag, handle_out});
    return 0;
}

// Two steps: the entity's link gives a frame handle, then the handle gives the axes. An entity
// without a frame yields handle 0 and so the world axes. For an occurrence, the handle is what
// proxy_resolve_ptr gives, and its placement is applied in the second step.
void entity_frame_orientation_get(const entity_tag* tag, double* axes_out) {
    entity_tag frame = 0;
    entity_frame_handle_get_ref(tag, &frame);
    entity_frame_get(frame, axes_out);
}

void entity_orientation_matrix_get_ref(const entity_tag* tag, double* matrix_out) {
    entity_frame_orientation_get(tag, matrix_out);
}

// ---- Linking entities to frames ---------------------------------------------------------------

void entity_frame_ref_set(entity_tag entity, entity_tag frame, bool check) {
    // Frame 0 takes the link away and belongs to no container, so it is left out of the
    // comparison.
    if (check && frame != 0 && entity_container_id(frame) != entity_container_id(entity))
        raise_other_container(entity, frame);
    const std::int32_t class_code = entity_class_code(&entity);
    // Slot-held frames are written without touching the frame's counted references; the counting
    // below belongs to attached frames.
    if (class_flag8_get(&class_code) == 0) {
        single_ref_write(entity, frame_slot_key(), frame);
        return;
    }
    // The old frame must be read before the write, because the write replaces the only row that
    // names it and its count has to go down afterwards.
    const entity_tag old = single_ref_read(entity, ATTACHED_FRAME);
    // Linking the same frame again returns here, so one arc is counted once however often the call
    // is repeated.
    if (old == frame) return;
    single_ref_write(entity, ATTACHED_FRAME, frame);
    if (old != 0) counted_refs_add(old, -1);
    if (frame != 0) counted_refs_add(frame, 1);
}

void entity_frame_ref_set_checked(entity_tag entity, entity_tag frame) {
    entity_frame_ref_set(entity, frame, true);
}
void entity_frame_ref_set_unchecked(entity_tag entity, entity_tag frame) {
    entity_frame_ref_set(entity, frame, false);
}

// Both sides must be plain entities: proxy_handle_reject looks at the placed entity, the test
// below at the frame. The container check follows in entity_frame_ref_set.
void entity_frame_handle_set(std::uint32_t tag, std::uint32_t frame) {
    proxy_handle_reject(tag);
    if (is_occurrence(frame))
        report_error_code(__FILE__, __LINE__, FRAME_PROXY_REFUSED,
                          "frame %u is an occurrence and cannot place entity %u", frame, tag);
    entity_frame_ref_set_checked(tag, frame);
}
void entity_frame_handle_set_ref(const entity_tag* tag, const entity_tag* frame) {
    entity_frame_handle_set(*tag, *frame);
}
// Differs from entity_frame_handle_set in that the frame is not tested for being an occurrence;
// the container check still applies.
void entity_frame_handle_set_b(entity_tag tag, entity_tag frame) {
    proxy_handle_reject(tag);
    entity_frame_ref_set_checked(tag, frame);
}
void entity_frame_handle_set_ref_b(const entity_tag* tag, const entity_tag* frame) {
    entity_frame_handle_set_b(*tag, *frame);
}

// Stores the axes on the entity itself and also links it to a shared frame entity with matching
// axes. That frame is searched for, or made, in the second current container, so the entity has to
// be in that container for the checked link to accept it.
void entity_frame_reals_put(const entity_tag* tag, const double* frame) {
    first_row_reals_write(*tag, access_keys::FRAME, frame);
    entity_tag found = 0;
    frame_entity_find_or_create_second(frame, &found);
    // Asks whether the entity already had a frame, which selects the setter used below; the old
    // frame's tag is not used otherwise.
    entity_tag linked = 0;
    entity_frame_handle_get_ref(tag, &linked);
    if (linked != 0)
        entity_frame_handle_set_ref_b(tag, &found);
    else
        entity_frame_handle_set_ref(tag, &found);
}

// Turns the given frame into one that lives in the current container, since the checked link at
// the end demands that arc and frame share a container. A frame already there is used as it is,
// and an occurrence in the second container is replaced by its target when that target is in the
// current one.
void arc_frame_attach(entity_tag arc, entity_tag frame) {
    const std::uint32_t current = current_container();
    const std::uint32_t frame_container = entity_container_id(frame);
    entity_tag chosen = 0;
    if (frame_container == current && !is_occurrence(frame)) {
        chosen = frame;
    } else if (frame_container == current_second() && is_occurrence(frame) &&
               entity_container_id(proxy_target(frame)) == current) {
        chosen = proxy_target(frame);
    } else if (frame_container == current_second() && !is_occurrence(frame)) {
        // A plain frame of the second container cannot be linked across, so its axes are turned
        // back through the placement of the third current entity and an equal frame is found or
        // made in the current container.
        double axes[9], placed[9];
        entity_frame_get(frame, axes);
        const entity_tag third = current_third();
        for (int k = 0; k < 3; ++k)
            untransform_vector_by_placement(axes + 3 * k, third, placed + 3 * k);
        frame_entity_find_or_create({current, placed, MATCH_AXES, &chosen});
    } else {
        raise_other_container(arc, frame);
    }
    entity_frame_ref_set_checked(arc, chosen);
}

// Gives back the arc's share in the frame's user count. The reference on the arc stays as it is,
// unlike in arc_frames_detach, which writes 0 into it.
void arc_frame_release(entity_tag arc) {
    const entity_tag frame = single_ref_read(arc, ATTACHED_FRAME);
    if (frame != 0) counted_refs_add(frame, -1);
}

// Goes through every arc of the container and sets its frame to 0. The setter also lowers each old
// frame's user count, so a frame shared by three of these arcs loses three users.
void arc_frames_detach(std::uint32_t container_id) {
    entity_tag arc = 0;
    const std::int32_t arc_class = 5;
    std::uint8_t found = container_bucket_first_checked(container_id, arc_class, &arc);
    while (found != 0 && arc != 0) {
        // With frame 0 there is no container to compare, so the unchecked form loses nothing. The
        // arc itself stays, which the step to the next arc relies on.
        entity_frame_ref_set_unchecked(arc, 0);
        found = entity_next_of_type(&arc);
    }
}

// ---- Frame entities ---------------------------------------------------------------------------

entity_tag frame_entity_create(std::uint32_t container_id, const double* two_axes) {
    // Makes a new entity without looking for an equal one. To keep frames shared, go through
    // frame_entity_find_or_create, which calls this after its search has failed.
    const entity_tag frame =
        entity_create_in_container(container_tag_of(container_id), CLASS_FRAME.value, 0, 1);
    frame_axes_write(frame, two_axes);
    return frame;
}

void frame_entity_create_current(const double* two_axes, entity_tag* out) {
    const entity_tag frame =
        entity_create_in_container(current_store_container(), CLASS_FRAME.value, 0, 1);
    frame_axes_write(frame, two_axes);
    *out = frame;
}

// Frame entities are shared, so new axes here turn every entity linked to this frame. To move one
// entity alone, find or create another frame and relink it.
void frame_entity_set(entity_tag frame, const double* two_axes) {
    proxy_handle_reject(frame);
    frame_axes_write(frame, two_axes);
}

bool frame_entity_equal(entity_tag frame, const double* two_axes) {
    double axes[9];
    frame_axes_read(frame, axes);
    // The comparison is written in negated form so that a NaN component, for which every
    // comparison is false, counts as unequal.
    for (int k = 0; k < 6; ++k)
        if (!(std::abs(axes[k] - two_axes[k]) < FRAME_EQUAL_TOLERANCE)) return false;
    return true;
}

// Walks the frame entities of the container and takes the first that frames_match accepts,
// creating one when the walk ends without a match. The out handle is thus set on both paths.
std::int32_t frame_entity_find_or_create(frame_find_request request) {
    entity_tag frame = 0;
    std::uint8_t found = container_bucket_first_checked(request.container_id, CLASS_FRAME.value, &frame);
    for (; found != 0 && frame != 0; found = entity_next_of_type(&frame)) {
        double axes[9];
        frame_axes_read(frame, axes);
        // frames_match receives the mode by address and may change it, so each candidate starts
        // from the requested mode again. The changed value is what the caller gets back, which is
        // how a reversed third axis is reported.
        std::int32_t mode = request.mode, match = 0;
        frames_match(&mode, request.frame, axes, &match);
        if (match != 0) {
            *request.out = frame;
            return mode;
        }
    }
    *request.out = frame_entity_create(request.container_id, request.frame);
    return MATCH_AXES;
}

std::int32_t frame_entity_find_or_create_second(const double* frame, entity_tag* out) {
    return frame_entity_find_or_create({current_second(), frame, MATCH_AXES, out});
}
std::int32_t frame_entity_find_or_create_current(const double* frame, const std::int32_t* mode,
                                                 entity_tag* out) {
    return frame_entity_find_or_create({current_container(), frame, *mode, out});
}
std::int32_t frame_entity_find_or_create_near(const entity_tag* entity, const double* frame,
                                              entity_tag* out) {
    return frame_entity_find_or_create({entity_container_id(*entity), frame, MATCH_AXES, out});
}

// ---- Points and vectors relative to a frame -------------------------------------------------

void frame_matrix_build(entity_tag frame, double* matrix) {
    // The three axes by columns are the nine doubles of the frame in order.
    frame_axes_read(frame, matrix);
}

namespace {
// What is carried through an occurrence: a point, a vector, or a vector scaled by the divisor.
enum class carried { point, vector, vector_scaled };

// Frame-local coordinates into model coordinates, placed, and expressed in the placed frame: the
// frame's axes placed alike for a point, the frame's occurrence under the proxy for a vector.
// Without a frame the placement alone.
void frame_through(const double* local, entity_tag proxy, entity_tag frame, carried what,
                   double* out) {
    // Three stages: local to model coordinates, then the placement, then into the placed frame.
    // For a point under a placement that only turns, the axes turn along with it and the local
    // coordinates come out unchanged; a shift does show up in them.
    double axes[9], model[3];
    frame_axes_read(frame, axes);
    point_out_of_frame(axes, local, model);
    if (what == carried::point)
        transform_point_by_placement(model, proxy, model);
    else if (what == carried::vector)
        transform_vector_by_placement(model, proxy, model);
    else
        transform_vector_by_placement_b(model, proxy, model);
    // Frame 0 read as the world axes above, so the model coordinates equal the local ones here and
    // the placed result is already the answer.
    if (frame == 0) {
        std::copy(model, model + 3, out);
        return;
    }
    double placed[9];
    // A vector prefers the frame's own occurrence under the proxy. When there is none, or the
    // answer is the frame itself, the axes are carried through the placement as for a point.
    // Reading the occurrence goes through entity_frame_get and so also changes the current frame.
    const entity_tag mapped = what != carried::point ? proxy_resolve_ptr(proxy, frame) : 0;
    if (mapped != 0 && mapped != frame)
        entity_frame_get(mapped, placed);
    else
        axes_by_placement(axes, proxy, placed);
    point_into_frame(placed, model, out);
}
}  // namespace

void frame_point_through_proxy(const double* point, entity_tag proxy, entity_tag frame,
                               double* out) {
    frame_through(point, proxy, frame, carried::point, out);
}

std::int32_t point_transform_placed(const double* point, const entity_tag* proxy,
                                    const entity_tag* frame, double* out) {
    // An occurrence of a frame is replaced by its target because frame_through reads the stored
    // axes and applies the placement itself.
    const entity_tag target_frame =
        *frame != 0 && is_occurrence(*frame) ? proxy_target(*frame) : *frame;
    frame_point_through_proxy(point, *proxy, target_frame, out);
    return 0;
}

void frame_vector_through_proxy(const double* vector, entity_tag proxy, entity_tag frame,
                                double* out) {
    frame_through(vector, proxy, frame, carried::vector, out);
}
void frame_vector_through_proxy_b(const double* vector, entity_tag proxy, entity_tag frame,
                                  double* out) {
    frame_through(vector, proxy, frame, carried::vector_scaled, out);
}

// The third argument is ignored. The point is carried through as (x, y, 0), so it is treated as
// lying in the plane of the frame's first two axes.
std::int32_t record_transform_placed_ref(const double* record, const entity_tag* proxy,
                                         const double*, const entity_tag* frame, double* out) {
    // A geometry record is a plane point: two doubles, four words.
    const double point[3] = {record[0], record[1], 0.0};
    double placed[3];
    point_transform_placed(point, proxy, frame, placed);
    // Just the first two coordinates are returned; any third coordinate the placement produces is
    // dropped.
    out[0] = placed[0];
    out[1] = placed[1];
    return 0;
}

// ---- Coordinate-system entities ------------------------------------------------------------

namespace {
void width_class_set(entity_tag tag) {
    property_values values{};
    values.second_value = COORDINATE_SYSTEM_WIDTH;
    const std::int32_t code = WIDTH_CLASS_CODE;
    entity_set_property(&tag, &code, &values);
}

// Appends and does not replace, so it is meant for an entity just created; a second call would add
// a second position row.
void position_write(entity_tag tag, const double* position) {
    const attribute_key key = access_keys::POINTS;
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(&tag, &key, &one, position, &first);
}
}  // namespace

// Position and axes are both taken in the current container, where the frame is also found or
// made, so the checked link in entity_frame_handle_set meets matching containers.
void coordinate_system_create(const double* position, const double* frame, entity_tag* out) {
    const entity_tag tag = entity_create_in_container(container_tag_of(current_container()),
                                                      CLASS_COORDINATE_SYSTEM.value, 0, 0);
    coordinate_system_created_notice(tag);
    width_class_set(tag);
    position_write(tag, position);
    entity_tag frame_entity = 0;
    frame_entity_find_or_create({current_container(), frame, MATCH_AXES, &frame_entity});
    entity_frame_handle_set(tag, frame_entity);
    *out = tag;
}

namespace {
// A coordinate system of the subtype in the container with the display defaults, its width
// class, the frame (checked against the container) and the position; the flag marks it for the
// occurrence layer.
void coordinate_system_make(std::uint32_t container, entity_tag frame, std::int32_t subtype,
                            const double* position, std::int32_t create_flag, entity_tag* out) {
    const entity_tag tag = entity_create_in_container(container_tag_of(container),
                                                      CLASS_COORDINATE_SYSTEM.value, subtype, 0);
    // The defaults go in first and the width class after them, so that the width set here is the
    // one that remains.
    entity_display_defaults_set(handle_to_object(tag), 0, 0, 0, 0);
    width_class_set(tag);
    // Without a frame the link is left out altogether; reading the orientation later then gives
    // the world axes.
    if (frame != 0) entity_frame_ref_set_checked(tag, frame);
    position_write(tag, position);
    if (create_flag != 0) {
        property_values values{};
        values.second_value = 1;
        const std::int32_t code = OCCURRENCE_FLAG_CODE;
        entity_set_property(&tag, &code, &values);
        occurrence_entity_added(tag);
    }
    *out = tag;
}
}  // namespace

void coordinate_system_create_at(entity_tag frame, const std::int32_t* subtype,
                                 const double* position, std::int32_t create_flag,
                                 entity_tag* out) {
    // The new entity goes where its frame is, which satisfies the container check; the current
    // container is used when there is no frame to follow.
    const std::uint32_t container = frame != 0 ? entity_container_id(frame) : current_container();
    coordinate_system_make(container, frame, *subtype, position, create_flag, out);
}

void coordinate_system_create_second(coordinate_system_request request) {
    coordinate_system_make(current_second(), request.frame, request.subtype, request.position,
                           request.flag, request.out);
}

// The record's doubles 9 to 11 are the position, so it needs at least twelve. The axes come from
// the frame entity and not from the record. The return value is the frame really used, which can
// differ from the one passed in.
entity_tag coordinate_system_create_for(entity_tag frame, const std::int32_t* subtype,
                                        const double* frame_record, std::int32_t flag,
                                        entity_tag* out) {
    entity_tag used = frame;
    double position[3];
    std::copy(frame_record + 9, frame_record + 12, position);
    // A frame of another container has both its axes and the position converted to the current
    // system, and an equal frame is found or made there. With frame 0 or a frame already in the
    // current container, the position is used unconverted.
    if (frame != 0 && entity_container_id(frame) != current_container()) {
        double axes[9], converted[9];
        entity_frame_get(frame, axes);
        matrix_convert(SYSTEM_4_SECOND, SYSTEM_3_CURRENT, axes, converted);
        coord_convert(SYSTEM_4_SECOND, SYSTEM_3_CURRENT, position, position);
        frame_entity_find_or_create({current_container(), converted, MATCH_AXES, &used});
    }
    coordinate_system_create_at(used, subtype, position, flag, out);
    return used;
}

// The active system is marked by its subtype alone, so it is found by a walk through the
// container's coordinate systems. The first match wins, and 0 means none is active.
entity_tag coordinate_system_active_get(std::uint32_t container_id) {
    entity_tag system = 0;
    std::uint8_t found =
        container_bucket_first_checked(container_id, CLASS_COORDINATE_SYSTEM.value, &system);
    for (; found != 0 && system != 0; found = entity_next_of_type(&system))
        if (entity_subtype_code(&system) == COORDINATE_SYSTEM_ACTIVE) return system;
    return 0;
}

// Keeps one active system per container: the given one is marked first, then the others are reset.
// In between two can carry the mark, so coordinate_system_active_get should not be relied on until
// this returns.
void coordinate_system_activate(entity_tag tag) {
    const std::uint32_t container = entity_container_id(tag);
    const std::int32_t active = COORDINATE_SYSTEM_ACTIVE, inactive = 0;
    if (entity_subtype_code(&tag) != COORDINATE_SYSTEM_ACTIVE) entity_set_subtype(&tag, &active);
    if (entity_state(&tag) == ENTITY_STATE_OPEN) entity_create_done(&tag);
    entity_tag other = 0;
    std::uint8_t found = container_bucket_first_checked(container, CLASS_COORDINATE_SYSTEM.value, &other);
    // Any other nonzero subtype is set to 0, not just the active one. Systems already at 0 are
    // skipped and so are not written needlessly.
    for (; found != 0 && other != 0; found = entity_next_of_type(&other))
        if (other != tag && entity_subtype_code(&other) != 0) entity_set_subtype(&other, &inactive);
}

entity_tag class45_active_entity(std::uint32_t container_id) {
    return coordinate_system_active_get(container_id);
}

entity_tag class45_current_entity() {
    return class45_active_entity(current_container());
}

// ---- Subtypes -----------------------------------------------------------------------------

void entity_subtype_set(const entity_tag* tag, const std::int32_t* subtype) {
    proxy_handle_reject(*tag);
    entity_set_subtype(tag, subtype);
}

void entity_class_subtype_set_ref(const entity_tag* tag, const std::int32_t* class_code,
                                  const std::int32_t* subtype) {
    proxy_handle_reject(*tag);
    entity_retype({*tag, *class_code, *subtype});
}

// ---- Finishing creation ------------------------------------------------------------------------

namespace {
// The property record's words as the creation finish fills them (property_values order).
constexpr std::int32_t RECORD_READ = 21;
constexpr std::int32_t RECORD_WRITE = 23;
constexpr std::int32_t DEFAULT_FIRST_WORD = 1;  // the module's default of the record's first word
}  // namespace

// Completes the entity, then fills the gaps in its display properties. Classes without the
// property flag stop after entity_create_done. For the rest the record is read, zero words are
// taken as unset and given defaults, and the whole record is written back.
void entity_creation_display_finish(const entity_tag* tag) {
    entity_create_done(tag);
    std::int32_t class_code = entity_class_code(tag);
    if ((entity_type_flag_word(class_code) & TYPE_FLAG_PROPERTY_CLASS) == 0) return;
    property_values record{};
    entity_get_property(tag, &RECORD_READ, &record);
    if (record.second_value == 0) record.second_value = DEFAULT_FIRST_WORD;
    // The three defaults are taken together. If the lookup gives 2, 5, 1, then first_value becomes
    // 2, value3 becomes 5 and level becomes 1; when first_value was already nonzero, value3 and
    // level keep what was read.
    if (record.first_value == 0) {
        std::int32_t first = 0, second = 0, third = 0;
        const std::int32_t kind = class_code == CLASS_COMPOUND.value ? compound_body_kind(*tag) : 0;
        keyed_triple_lookup(entity_container_id(*tag), class_code, entity_subtype_code(tag), kind,
                            &first, &second, &third);
        record.first_value = first;
        record.value3 = second;
        record.level = third;
    }
    // A compound keeps the bit that was read; other classes have it replaced by the answer for
    // their class.
    if (class_code != CLASS_COMPOUND.value) record.bit5 = class_display_query(&class_code) != 0 ? 1 : 0;
    entity_set_property(tag, &RECORD_WRITE, &record);
    // The current view binding is applied to entities with the bit set that have no view list yet,
    // so an existing list is not overridden.
    if (record.bit5 == 1 && attr_value_count(tag, &VIEW_LIST_KEY) == 0) {
        std::int32_t binding = 0;
        view_get_current_binding(&binding);
        const std::uint32_t source = static_cast<std::uint32_t>(binding);
        entprop_apply(&source, tag);
    }
}

// ---- Reference lists, occurrences and the container chain --------------------------------------

entity_tag entity_ref_row_get_b(const entity_tag* tag, const std::int32_t* row) {
    const attribute_key key = access_keys::MEMBERS;
    // Rows count from 1. With three members, rows 0 and 4 both give 0, so a caller cannot tell a
    // bad row from a stored reference of 0.
    if (attr_value_count(tag, &key) < *row || *row < 1) return 0;
    const std::int32_t one = 1;
    entity_tag out = 0;
    attr_get_ref_rows(tag, &key, row, &one, &out);
    return out;
}

void entity_ref_rows_copy(const entity_tag* from, const entity_tag* to) {
    const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
    // The count is taken once before the loop, so copying a list onto itself ends after doubling
    // it. Rows are added behind those the target already has.
    const std::int32_t rows = attr_value_count(from, &key);
    for (std::int32_t row = 1; row <= rows; ++row) {
        const entity_tag reference = entity_ref_row_get_b(from, &row);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(to, &key, &inverse, &one, &reference, &first);
    }
}

void entity_ref_row_append(const entity_tag* tag, const entity_tag* reference) {
    const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(tag, &key, &inverse, &one, reference, &first);
    // Tells the occurrence layer about the change; entity_ref_rows_copy gives no such notice.
    occurrence_entity_changed(*tag);
}

void proxy_resolve_ref(const entity_tag* proxy, const entity_tag* tag, entity_tag* out) {
    *out = proxy_resolve_ptr(*proxy, *tag);
}

void entity_in_current_container_check(entity_tag tag) {
    if (entity_container_id(tag) != current_container())
        report_error(__FILE__, __LINE__, "entity %u is not in the current container", tag);
}

void container_chain_next(entity_tag container, entity_tag* cursor) {
    // The container is tested at the start of a walk, when the cursor is 0; later steps skip the
    // test.
    if (*cursor == 0 && handle_to_object(container) == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_NO_OBJECT,
                          "container %u has no object", container);
    // The step works on a copy, and the cursor becomes 0 at the end of the chain. As 0 also starts
    // a walk, a caller must stop there or it begins again from the first entity.
    entity_tag next = *cursor;
    *cursor = container_next_entity(container, -1, &next) != 0 ? next : 0;
}

// For a chain of three entities the step runs four times, the last one bringing the cursor back to
// 0.
std::int32_t container_chain_count(entity_tag container) {
    std::int32_t count = 0;
    for (entity_tag cursor = 0;;) {
        container_chain_next(container, &cursor);
        if (cursor == 0) return count;
        ++count;
    }
}

// Walks the chain twice, once to size the array and once to fill it, so the chain must not change
// in between. The array comes from mem_alloc and passes to the caller; an empty container gives 0
// and a null list.
std::int32_t container_chain_list(entity_tag container, entity_tag** list_out) {
    const std::int32_t count = container_chain_count(container);
    *list_out = nullptr;
    if (count == 0) return 0;
    *list_out =
        static_cast<entity_tag*>(mem_alloc(static_cast<std::int32_t>(sizeof(entity_tag)) * count));
    entity_tag cursor = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        container_chain_next(container, &cursor);
        (*list_out)[k] = cursor;
    }
    return count;
}

// ---- Consistency -------------------------------------------------------------------------------

std::int32_t frame_container_check(entity_tag entity, check_report* report) {
    // Reports an entity whose frame lies in another container, the state that the unchecked setter
    // can leave behind. Occurrences and entities without a frame have nothing to compare.
    if (is_occurrence(entity)) return CHECK_NOTHING;
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&entity, &frame);
    if (frame == 0) return CHECK_NOTHING;
    const std::uint32_t own = entity_container_id(entity), other = entity_container_id(frame);
    if (own == other) return CHECK_NOTHING;
    const auto name = [](std::uint32_t id) {
        // Id 0 is not looked up, and a null name is replaced by the fixed text, so the %s in the
        // finding does not receive a null pointer.
        const char* text = id != 0 ? container_name_peek(id) : nullptr;
        return text != nullptr ? text : MISSING_CONTAINER_NAME;
    };
    check_report_finding(report, "entity %u of container %s is placed in frame %u of container %s",
                         entity, name(own), frame, name(other));
    return CHECK_ERROR;
}
