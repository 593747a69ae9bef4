// Class modules: the default bodies of the definition root class and their start-up.
#pragma once

#include <cstdint>

// The default bodies of the class operations on the definition root class (objdb/class_ops.h),
// which every definition class falls back on; the class modules install them with the rest of
// their bodies.
void definition_root_class_bodies();
// Start-up of the object-database services: the class modules install their operation bodies and
// property values, and register their consistency checks.
void class_modules_register();
void class_check_callbacks_register();
