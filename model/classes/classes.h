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
// With the switch on, the upgrade of an older version also runs these steps on the restored model
// record, in order, with the stored version (the steps a test names, until the model upgrade's
// rows run the steps of each version); at most MODEL_UPGRADE_TEST_STEPS, none after a count of 0.
// The step is handed the record made the session's current model.
struct persistent_object;
using model_upgrade_step = void (*)(persistent_object* model, std::int32_t version);
constexpr std::int32_t MODEL_UPGRADE_TEST_STEPS = 8;
void model_upgrade_test_steps_set(const model_upgrade_step* steps, std::int32_t count);

// The default bodies of the class operations on the definition root class (objdb/class_ops.h),
// which every definition class falls back on; the class modules install them with the rest of
// their bodies.
void definition_root_class_bodies();
// Start-up of the object-database services: the class modules install their operation bodies and
// property values, and register their consistency checks.
void class_modules_register();
void class_check_callbacks_register();
