// Named reference objects: the planes and frames a model keeps by name, the current mark, and the
// side tests against their planes. Each subtype's records are a store class of their own, derived
// from one class that holds the current mark; a plane object keeps its unit normal and offset, a
// frame object its point and its three axes. The geometry read of the tested entities and the
// side of a plane they lie on are the shared model services' (plane_sides.cpp).
#include "app/named_objects.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "access/access.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/kinds.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/objstore/unit_kinds.h"

namespace {

// The list of a model's objects grows by this many entries at a time.
constexpr std::int32_t NAMED_LIST_STEP = 30;

// Holds the class ids and attribute keys that named_objects_module_init fills in at run time. They
// are NONE until then, so code that reads them has to run after the init. Both subtypes derive
// from the base class, which is why the current mark can be read on either without asking which it
// is.
struct NamedObjectState {
    bool initialised = false;
    class_id base_class = CLASS_NONE;       // both subtypes: the current mark
    class_id plane_class = CLASS_NONE;      // records of NAMED_REFERENCE_PLANE
    class_id frame_class = CLASS_NONE;      // records of NAMED_REFERENCE_FRAME
    attr_key current_mark = ATTR_KEY_NONE;  // 1 on the model's current object
    attr_key plane = ATTR_KEY_NONE;         // plane: unit normal and offset, 4 doubles
    attr_key frame_point = ATTR_KEY_NONE;   // frame: the point, 3 doubles
    attr_key frame_axes = ATTR_KEY_NONE;    // frame: first, second and third axis, 9 doubles
};
// The state is set up at compile time, so it is ready even if the init is called from another
// file's static initialiser.
constinit NamedObjectState named_objects;

// The record of a named object; a tag of anything else is an error of the caller's.
persistent_object* named_record(std::uint32_t handle) {
    // The init comes first because the class test below compares with base_class, which is NONE
    // before it.
    named_objects_module_init();
    persistent_object* object = store_handle_object(handle);
    if (object == nullptr || !class_is_a(object->class_id, named_objects.base_class))
        report_error(__FILE__, __LINE__, "entity %u is no named reference object", handle);
    // Callers work on the refreshed object, not on the one the handle gave.
    return object_refresh(object);
}

// The point and axes are defined on the frame class alone, so a plane object has to be turned away
// before they are read or written.
persistent_object* named_frame_record(std::uint32_t handle) {
    persistent_object* object = named_record(handle);
    if (!class_is_a(object->class_id, named_objects.frame_class))
        report_error(__FILE__, __LINE__, "named object %u is no frame", handle);
    return object;
}

// The normalised copy of a name, cut to the longest name kept.
std::string normalised_name(const char* name) {
    // The scan stops at the limit, so a longer name is cut, not refused. The cut comes before the
    // normalising, so the reserved names are compared with the text that will be kept.
    std::string kept(name, strnlen(name, NAMED_OBJECT_NAME_LIMIT));
    named_object_name_normalise(kept.data());
    return kept;
}

// Creating and renaming both store through here. Stored names are therefore already cut and
// normalised, and named_object_find can compare them exactly.
void named_name_store(std::uint32_t handle, const char* name) {
    const std::string kept = normalised_name(name);
    std::int32_t created = 0;
    entity_name_set(handle, kept.c_str(), static_cast<std::int32_t>(kept.size()), &created);
}

// An object without a name gives an empty string. The clamp keeps the copy inside the buffer even
// if the length reported is negative or greater than the buffer.
std::string named_name_of(std::uint32_t handle) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(handle, buffer, &length, &found);
    if (found == 0) return {};
    return std::string(buffer,
                       static_cast<std::size_t>(std::clamp(length, 0, ENTITY_NAME_READ_LIMIT)));
}

// The init has to run before the entity is made, since it registers the store class that belongs
// to each subtype. The new object has its name but no geometry yet: the two create functions set
// that straight afterwards.
std::uint32_t named_entity_new(std::uint32_t container, std::int32_t subtype, const char* name) {
    named_objects_module_init();
    persistent_object* record = container_object_of_id(container);
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "no model %u for a named object", container);
    const entity_tag handle =
        entity_record_tag(container_new_entity(record, CLASS_NAMED_REFERENCE.value, subtype));
    named_name_store(handle, name);
    return handle;
}

// The plane of a named object (a frame's: its third axis through its point); false for a plane
// object made from a normal of no length.
bool named_plane_of(std::uint32_t named, double plane[4]) {
    persistent_object* object = named_record(named);
    if (class_is_a(object->class_id, named_objects.plane_class)) {
        // The four values are copied out even when the answer is false, so a caller must test the
        // result before using the plane.
        attr_doubles_get(object, named_objects.plane, 0, 4, plane);
        return plane[0] != 0.0 || plane[1] != 0.0 || plane[2] != 0.0;  // exact: never set
    }
    double point[3], axes[9];
    attr_doubles_get(object, named_objects.frame_point, 0, 3, point);
    attr_doubles_get(object, named_objects.frame_axes, 0, 9, axes);
    // The nine axis values are three vectors in a row, so the third axis begins at element 6.
    const double* normal = axes + 6;
    plane[0] = normal[0];
    plane[1] = normal[1];
    plane[2] = normal[2];
    // The offset makes normal . x + offset zero on the plane. A third axis (0, 0, 1) through the
    // point (0, 0, 5) gives -5, and a point at z = 7 then gives 2. This is a true distance only if
    // the stored axis has unit length, as it is not normalised here.
    plane[3] = -(normal[0] * point[0] + normal[1] * point[1] + normal[2] * point[2]);
    return true;
}

// The entity against the named object's plane with the tolerance (plane_sides.cpp), unplaced.
std::int32_t named_side_of(std::uint32_t named, std::uint32_t entity, double tolerance) {
    double plane[4];
    if (!named_plane_of(named, plane)) return PLANE_SIDE_NO_GEOMETRY;
    return entity_plane_classify(entity, plane, nullptr, tolerance);
}

// The unit is that of the container holding the entity. For any kind other than inch or millimetre
// the factor returned is still the millimetre one, so callers have to look at known before they
// use it.
double unit_factor_of_kind(std::uint32_t entity, bool* known) {
    const std::int32_t kind = entity_unit_kind(handle_container(entity));
    *known = kind == MODEL_UNIT_INCH || kind == MODEL_UNIT_MILLIMETRE;
    return kind == MODEL_UNIT_INCH ? UNIT_FACTOR_INCHES : UNIT_FACTOR_MILLIMETRES;
}

}  // namespace

// Most routes into the module call this, so it returns at once after the first time. The base
// class has to be defined before the two that derive from it, and each attribute after its class.
// The flag is set last, once all the keys are in place.
void named_objects_module_init() {
    NamedObjectState& s = named_objects;
    if (s.initialised) return;
    s.base_class = class_define("named reference", entity_record_class(), 0);
    s.current_mark =
        attr_define(s.base_class, "named reference current", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    s.plane_class = class_define("named reference plane", s.base_class, 0);
    s.plane =
        attr_define(s.plane_class, "named reference plane values", ATTR_DOUBLE, 4, CLASS_NONE, 0);
    s.frame_class = class_define("named reference frame", s.base_class, 0);
    s.frame_point =
        attr_define(s.frame_class, "named reference frame point", ATTR_DOUBLE, 3, CLASS_NONE, 0);
    s.frame_axes =
        attr_define(s.frame_class, "named reference frame axes", ATTR_DOUBLE, 9, CLASS_NONE, 0);
    // The address of the class id is handed over, not its value. It points into the static state,
    // so it stays valid for the whole run.
    entity_kind_register(CLASS_NAMED_REFERENCE.value, NAMED_REFERENCE_PLANE, &s.plane_class,
                         nullptr);
    entity_kind_register(CLASS_NAMED_REFERENCE.value, NAMED_REFERENCE_FRAME, &s.frame_class,
                         nullptr);
    s.initialised = true;
}

// The text is changed in place and has to be terminated. The two reserved names are matched
// exactly and keep their case. In any other name only A to Z are lowered, so "Front-2" becomes
// "front-2" and bytes outside ASCII stay as they are.
void named_object_name_normalise(char* name) {
    if (std::strcmp(name, NAMED_OBJECT_WORLD) == 0 ||
        std::strcmp(name, NAMED_OBJECT_MODEL_AXES) == 0)
        return;
    for (char* c = name; *c != '\0'; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

std::uint32_t named_object_create(std::uint32_t container, const char* name, double a, double b,
                                  double c) {
    const std::uint32_t handle = named_entity_new(container, NAMED_REFERENCE_PLANE, name);
    named_object_geometry_set(handle, a, b, c);
    return handle;
}

std::uint32_t named_frame_create(std::uint32_t container, const char* name, const double point[3],
                                 const double frame[9]) {
    const std::uint32_t handle = named_entity_new(container, NAMED_REFERENCE_FRAME, name);
    named_frame_set(handle, point, frame);
    return handle;
}

void named_frame_get(std::uint32_t handle, double point[3], double frame[9]) {
    const persistent_object* object = named_frame_record(handle);
    attr_doubles_get(object, named_objects.frame_point, 0, 3, point);
    attr_doubles_get(object, named_objects.frame_axes, 0, 9, frame);
}

// The values are stored as given, with no test of length or of right angles. Elements 6 to 8 serve
// as the plane's normal later, so the caller has to supply a unit third axis.
void named_frame_set(std::uint32_t handle, const double point[3], const double frame[9]) {
    persistent_object* object = named_frame_record(handle);
    attr_doubles_set(object, named_objects.frame_point, 0, 3, point);
    attr_doubles_set(object, named_objects.frame_axes, 0, 9, frame);
}

// Only the third axis is turned, and the point stays, so the plane is the same but its front and
// back change places. For the plane z = 5, (0, 0, 1, -5) becomes (0, 0, -1, 5). A second call
// restores the frame.
void named_frame_flip(std::uint32_t handle) {
    double point[3], frame[9];
    named_frame_get(handle, point, frame);
    for (int k = 6; k < 9; ++k) frame[k] = -frame[k];
    named_frame_set(handle, point, frame);
}

void named_object_geometry_set(std::uint32_t object, double a, double b, double c) {
    persistent_object* record = named_record(object);
    if (!class_is_a(record->class_id, named_objects.plane_class))
        report_error(__FILE__, __LINE__, "named object %u is no plane", object);
    double plane[4] = {0.0, 0.0, 0.0, 0.0};  // no plane: a normal of no length
    (void)plane_through_origin(a, b, c, plane);
    // Zeros are stored too, which replaces an earlier plane. named_plane_of reads a zero normal as
    // no plane, and the side tests then answer that there is no geometry.
    attr_doubles_set(record, named_objects.plane, 0, 4, plane);
}

bool named_object_axes_probe(std::uint32_t entity, entity_axes* axes_out) {
    return entity_axes_get(entity, axes_out);
}

std::int32_t named_object_subtype(std::uint32_t handle) {
    return entity_subtype(handle);
}

// The copy comes from pool 1 and belongs to the caller. An object without a name gives null,
// unlike named_name_of, which gives an empty string.
char* entity_name_dup(std::uint32_t handle) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(handle, buffer, &length, &found);
    if (found == 0) return nullptr;
    return mem_strndup_pool1(buffer, std::clamp(length, 0, ENTITY_NAME_READ_LIMIT));
}

// The caller owns the array and releases it with mem_free. A model without named objects gives a
// count of 0 and a null array.
std::int32_t named_objects_list(std::uint32_t container, std::uint32_t** array_out) {
    *array_out = nullptr;
    std::int32_t count = 0, room = 0;
    entity_tag tag = 0;
    (void)container_bucket_first_checked(container, CLASS_NAMED_REFERENCE.value, &tag);
    // A tag of 0 ends the walk. It is also the starting value, so an empty bucket skips the loop.
    for (; tag != 0; (void)entity_next_of_type(&tag)) {
        // Room is made just before it is needed: the first object brings space for 30 and the 31st
        // raises it to 60. The array may move when it grows, so it is reached through array_out
        // each time.
        if (count == room) {
            room += NAMED_LIST_STEP;
            *array_out = static_cast<std::uint32_t*>(
                mem_realloc(*array_out, room * static_cast<std::int32_t>(sizeof(std::uint32_t))));
        }
        (*array_out)[count++] = tag;
    }
    return count;
}

// The name sought is cut and lowered just as stored names are, so "Front" finds "front". The
// search stops at the first match in list order and gives 0 when there is none.
std::uint32_t named_object_find(std::uint32_t container, const char* name) {
    const std::string wanted = normalised_name(name);
    std::uint32_t* objects = nullptr;
    const std::int32_t count = named_objects_list(container, &objects);
    std::uint32_t found = 0;
    for (std::int32_t k = 0; k < count && found == 0; ++k)
        if (named_name_of(objects[k]) == wanted) found = objects[k];
    mem_free(objects);
    return found;
}

// The record is fetched only to be sure that the handle is a named object. The characters and the
// uniqueness of the name are not looked at here: named_object_name_check answers for those.
void named_object_rename(std::uint32_t handle, const char* name) {
    (void)named_record(handle);
    named_name_store(handle, name);
}

std::int32_t named_object_name_check(std::uint32_t container, const char* name) {
    // Null and empty text get the same answer, and this test has to come first because the scan
    // below reads through the pointer.
    if (name == nullptr || name[0] == '\0') return NAMED_NAME_EMPTY;
    // The check makes lower-case letters upper case in the text it is given: a copy.
    std::string checked(name, strnlen(name, NAMED_OBJECT_NAME_LIMIT));
    const auto length = static_cast<std::int32_t>(checked.size());
    const std::int32_t mode = NAMED_OBJECT_NAME_MODE;
    std::int32_t bad = 0;
    (void)name_chars_check(&length, checked.data(), &mode, &bad);
    // A refused character is reported before the list is built, so a name that is both badly spelt
    // and in use counts as badly spelt.
    if (bad != 0) return NAMED_NAME_BAD_CHARACTER;
    std::uint32_t* objects = nullptr;
    const std::int32_t count = named_objects_list(container, &objects);
    bool in_use = false;
    for (std::int32_t k = 0; k < count && !in_use; ++k) in_use = named_name_of(objects[k]) == name;
    mem_free(objects);
    return in_use ? NAMED_NAME_IN_USE : NAMED_NAME_FREE;
}

// The mark is stored on each object and not on the model, so finding the current one means a walk
// through the list. The first object marked 1 is taken, and 0 means that none is.
std::uint32_t named_object_current(std::uint32_t container) {
    std::uint32_t* objects = nullptr;
    const std::int32_t count = named_objects_list(container, &objects);
    std::uint32_t current = 0;
    for (std::int32_t k = 0; k < count && current == 0; ++k)
        if (attr_int_get(named_record(objects[k]), named_objects.current_mark) == 1)
            current = objects[k];
    mem_free(objects);
    return current;
}

std::int32_t named_object_current_set(std::uint32_t container, std::uint32_t handle) {
    // The old mark is cleared before the new one is set, which keeps a single current object. The
    // order also matters when the object is already current: it is cleared and then marked again,
    // where the reverse order would leave it unmarked.
    if (const std::uint32_t before = named_object_current(container); before != 0)
        attr_int_set(named_record(before), named_objects.current_mark, 0);
    attr_int_set(named_record(handle), named_objects.current_mark, 1);
    return 0;
}

char* named_object_current_name(std::uint32_t container) {
    const std::uint32_t current = named_object_current(container);
    char* name = current != 0 ? entity_name_dup(current) : nullptr;
    // The fixed text serves both when nothing is current and when the current object has no name.
    // It is copied too, so the caller can release the result in the same way on either path.
    return name != nullptr ? name : mem_strdup_pool1(NAMED_OBJECT_NO_CURRENT);
}

void named_object_touch(std::uint32_t handle) {
    (void)entity_mark_and_process({handle, PENDING_MODE_DISPLAYED, PENDING_SUBMODE_NODES});
}

void named_objects_touch_all(std::uint32_t container) {
    std::uint32_t* objects = nullptr;
    // The tags are gathered before the first object is processed, so the walk through the model's
    // entities is over by the time they are touched.
    const std::int32_t count = named_objects_list(container, &objects);
    for (std::int32_t k = 0; k < count; ++k) named_object_touch(objects[k]);
    mem_free(objects);
}

// Multiplies by the factor that length_scale_b divides by, so the two undo each other for one
// entity. A model of unknown unit gives 0.0, which the caller cannot tell from a length of zero.
double length_scale_a(double x, std::uint32_t entity) {
    bool known = false;
    const double factor = unit_factor_of_kind(entity, &known);
    return known ? x * factor : 0.0;
}

double length_scale_b(double x, std::uint32_t entity) {
    bool known = false;
    const double factor = unit_factor_of_kind(entity, &known);
    return known ? x / factor : 0.0;
}

// Each component is read before its own result is written and none depends on another, so v and
// out may be the same array.
void vec3_scale_a(const double v[3], double out[3], std::uint32_t entity) {
    for (int k = 0; k < 3; ++k) out[k] = length_scale_a(v[k], entity);
}

void vec3_scale_b(const double v[3], double out[3], std::uint32_t entity) {
    for (int k = 0; k < 3; ++k) out[k] = length_scale_b(v[k], entity);
}

std::uint8_t entity_side_test(double tolerance, std::uint32_t named, std::uint32_t entity) {
    entity_axes axes{};
    if (!entity_axes_get(entity, &axes)) return 0;
    if (named_object_subtype(named) == NAMED_REFERENCE_PLANE)
        return entity_named_classify(tolerance, named, entity) != 0;
    // A frame's plane is tried with the tolerance as given and then with its sign reversed, and
    // one meeting is enough. The second test runs only if the first finds none.
    return named_side_of(named, entity, tolerance) == PLANE_SIDE_MEETS ||
           named_side_of(named, entity, -tolerance) == PLANE_SIDE_MEETS;
}

// An entity that meets the plane is neither in front nor behind, so a 0 here does not mean that
// entity_behind gives 1. Both also give 0 for an entity without axes and for a plane object
// without a normal.
std::uint8_t entity_in_front_of(std::uint32_t named, std::uint32_t entity) {
    entity_axes axes{};
    if (!entity_axes_get(entity, &axes)) return 0;
    return named_side_of(named, entity, -NAMED_OBJECT_SIDE_TOLERANCE) == PLANE_SIDE_FRONT;
}

std::uint8_t entity_behind(std::uint32_t named, std::uint32_t entity) {
    entity_axes axes{};
    if (!entity_axes_get(entity, &axes)) return 0;
    return named_side_of(named, entity, -NAMED_OBJECT_SIDE_TOLERANCE) == PLANE_SIDE_BEHIND;
}

// Gives one of three answers: PLANE_SIDE_NO_GEOMETRY when there is no plane or nothing to test, 1
// when the entity meets the plane under either sign of the tolerance, and 0 when it lies clear of
// it. The side it lies on is not told.
std::int32_t entity_named_classify(double tolerance, std::uint32_t named, std::uint32_t entity) {
    double plane[4];
    if (!named_plane_of(named, plane)) return PLANE_SIDE_NO_GEOMETRY;
    // The identity stands for a placement that moves nothing, so the entity is tested where it is.
    constexpr double IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::int32_t loose = entity_plane_classify(entity, plane, IDENTITY, tolerance);
    if (loose == PLANE_SIDE_NO_GEOMETRY) return PLANE_SIDE_NO_GEOMETRY;
    const std::int32_t tight = entity_plane_classify(entity, plane, IDENTITY, -tolerance);
    return loose == PLANE_SIDE_MEETS || tight == PLANE_SIDE_MEETS ? 1 : 0;
}

// The sense is the reverse of a side test: 1 means that no classification could be made, and 0
// covers both meeting the plane and lying clear of it.
std::uint8_t entity_named_test_b(double tolerance, std::uint32_t named, std::uint32_t entity) {
    return entity_named_classify(tolerance, named, entity) == PLANE_SIDE_NO_GEOMETRY;
}
