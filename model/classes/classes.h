// Class modules and the model upgrade as the model files call them after a restore.
#pragma once

#include <cstdint>

// Runs the upgrade steps that bring a model of the stored version to the current one. *message is
// null when the model needs none or they all ran, else a text (mem_free) to report.
void upgrade_model_from_version(std::int32_t version, std::uint32_t model_record,
                                std::int32_t kernel_data, char** message);
// The upgrade check after a restore of an old-format model; *message as above.
void model_upgrade_check(char** message);
// For tests of the restore of older versions until the upgrade steps are built: on, a model of
// any version the header accepts passes the upgrade unchanged.
void model_upgrade_test_switch_set(bool on);

// The default bodies of the class operations on the definition root class (objdb/class_ops.h),
// which every definition class falls back on; the class modules install them with the rest of
// their bodies.
void definition_root_class_bodies();
// Start-up of the object-database services: the class modules install their operation bodies and
// property values, and register their consistency checks.
void class_modules_register();
void class_check_callbacks_register();
