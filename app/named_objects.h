// Named reference objects: named entities of class CLASS_NAMED_REFERENCE in a model's record,
// either a plane made from three values (subtype NAMED_REFERENCE_PLANE: the plane through the
// origin whose normal they are) or a frame (subtype NAMED_REFERENCE_FRAME: a point and three axes,
// its plane the one through the point across the third axis). One object of a model at a time
// may carry the current mark. The side tests say where an entity lies against an object's plane.
//
// Names are normalised: lower case, except the two fixed names, which keep their case. Models are
// named by their container ids; objects and entities by their tags.
#pragma once

#include <cstdint>

#include "services/shared/model_services.h"

// The two names that keep their case, the text of no current object, the character mode of the
// name check, and the tolerance of the front and behind tests.
constexpr const char* NAMED_OBJECT_WORLD = "WORLD_COORDINATES";
constexpr const char* NAMED_OBJECT_MODEL_AXES = "MODEL_AXES";
constexpr const char* NAMED_OBJECT_NO_CURRENT = "(no current object)";
constexpr std::int32_t NAMED_OBJECT_NAME_MODE = 0;
constexpr double NAMED_OBJECT_SIDE_TOLERANCE = 1.0e-10;
// The longest name kept; a longer one is cut.
constexpr std::int32_t NAMED_OBJECT_NAME_LIMIT = 132;
// Answers of named_object_name_check.
constexpr std::int32_t NAMED_NAME_FREE = 0;
constexpr std::int32_t NAMED_NAME_BAD_CHARACTER = 1;
constexpr std::int32_t NAMED_NAME_EMPTY = 2;
constexpr std::int32_t NAMED_NAME_IN_USE = 3;

// Defines the classes of the two subtypes (once; the library's start-up calls it).
void named_objects_module_init();
// Lower-cases the name in place unless it is one of the two fixed names.
void named_object_name_normalise(char* name);

std::uint32_t named_object_create(std::uint32_t container, const char* name, double a, double b,
                                  double c);
std::uint32_t named_frame_create(std::uint32_t container, const char* name, const double point[3],
                                 const double frame[9]);
void named_frame_get(std::uint32_t handle, double point[3], double frame[9]);
void named_frame_set(std::uint32_t handle, const double point[3], const double frame[9]);
// Negates the frame's third axis (its plane faces the other way).
void named_frame_flip(std::uint32_t handle);
// The plane of a subtype-0 object made again from three values.
void named_object_geometry_set(std::uint32_t object, double a, double b, double c);
// The entity's axes (entity_axes_get): false when it has none.
bool named_object_axes_probe(std::uint32_t entity, entity_axes* axes_out);
std::int32_t named_object_subtype(std::uint32_t handle);
// The entity's name as a new text (mem_free), or null when it has none.
char* entity_name_dup(std::uint32_t handle);
// The model's named objects: their count and a new array of their tags (mem_free; null for none).
std::int32_t named_objects_list(std::uint32_t container, std::uint32_t** array_out);
// The first listed object of the normalised name, or 0.
std::uint32_t named_object_find(std::uint32_t container, const char* name);
void named_object_rename(std::uint32_t handle, const char* name);
// NAMED_NAME_EMPTY, NAMED_NAME_BAD_CHARACTER, NAMED_NAME_IN_USE or NAMED_NAME_FREE, in that order.
std::int32_t named_object_name_check(std::uint32_t container, const char* name);
// The current object (0 when none); the mark moved to the handle (answers 0); the current
// object's name as a new text, NAMED_OBJECT_NO_CURRENT (a new text too) when none.
std::uint32_t named_object_current(std::uint32_t container);
std::int32_t named_object_current_set(std::uint32_t container, std::uint32_t handle);
char* named_object_current_name(std::uint32_t container);
void named_object_touch(std::uint32_t handle);
void named_objects_touch_all(std::uint32_t container);

// Lengths between the kernel and the entity's model: _a multiplies by the factor of the model's
// unit kind (inches 25.4, millimetres 1), _b divides by it; another kind gives 0.
double length_scale_a(double x, std::uint32_t entity);
double length_scale_b(double x, std::uint32_t entity);
void vec3_scale_a(const double v[3], double out[3], std::uint32_t entity);
void vec3_scale_b(const double v[3], double out[3], std::uint32_t entity);

// Side tests; an entity without axes is on no side. entity_side_test: the entity meets the
// object's plane within the tolerance (a subtype-0 object: entity_named_classify is nonzero).
std::uint8_t entity_side_test(double tolerance, std::uint32_t named, std::uint32_t entity);
std::uint8_t entity_in_front_of(std::uint32_t named, std::uint32_t entity);
std::uint8_t entity_behind(std::uint32_t named, std::uint32_t entity);
// The entity against a subtype-0 object's plane: 1 when it meets the plane within the tolerance,
// 0 when it lies clear of it, PLANE_SIDE_NO_GEOMETRY when the entity or the object has none.
std::int32_t entity_named_classify(double tolerance, std::uint32_t named, std::uint32_t entity);
std::uint8_t entity_named_test_b(double tolerance, std::uint32_t named, std::uint32_t entity);
