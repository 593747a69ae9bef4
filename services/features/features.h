// The feature services as the application modules call them at session start.
#pragma once

#include <cstdint>

// Hands a module's fixed text to the feature services (the module names itself in both).
void feature_module_text_set(const char* name, const char* text);
// The clean-up of a restored model's feature nodes before its node list is released, and the
// feature services' upgrade of models stored by versions up to 20.
void feature_nodes_clean_up(std::uint32_t model);
void feature_model_upgrade(std::uint32_t model, std::int32_t version);
// The feature service the occurrence model starts with it; nothing of it is used in a batch run.
void feature_services_init();
// The feature services' start of a model, when a container's state is set up.
void feature_model_start();
// Whether a changed class-82 entity needs the object-database services to run their set again:
// nonzero when it does.
std::int32_t feature_rerun_query(std::uint32_t entity);
// The feature services take over a member of an entity being detached from the views when the
// member is listed by a feature (it has a feature link with a nonzero first reference).
void feature_member_detach(std::uint32_t member, std::uint32_t entity);
