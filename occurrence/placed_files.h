// Models placed by the name of their file (placed_files.cpp): what the model builder and the
// conversion call to place a model, or to load the model a placement names, from its file.
#pragma once

#include <cstdint>
#include <vector>

#include "occurrence/occurrence.h"

// The container's definition, made (and made the container's owner) when it has none.
std::uint32_t container_definition_ensure(std::uint32_t container_id);
// A definition read back with its model (the owner of the model's file): it names the model's
// container again, is the container's owner and joins the module's definitions with its tree.
void container_definition_restored(std::uint32_t definition, std::uint32_t container_id);
// Links a record read back with its placing model to the model it places, now loaded: the
// record's placed definition and the target of every instance that realises it. A record that
// is linked already is left as it is.
void placement_record_relink(std::uint32_t record, std::uint32_t placed_container);
// The container id of the model of the file that the placing model names: its base name looked
// for beside the placing model's file, the model loaded unless it is loaded already (the placing
// model stays current). Not found: 641044; a failed restore: the restore's first code.
std::uint32_t placed_model_load(std::uint32_t placing_container, const char* name);

// Loads the models that the model places, and those that they place, each relinked to the
// records that place it; the container ids of the models loaded here are appended to *loaded as
// they are loaded (a model loaded already is not), so that the caller can unload them also when a
// later one fails (reported as placed_model_load reports it).
void placed_models_load_all(std::uint32_t model, std::vector<std::uint32_t>* loaded);
struct model_file_placement {
    std::uint32_t placing_container;
    const char* file;  // the placed model's file, by base name
    const placement_matrix* matrix;
    const char* name;  // the placement's own name, or null
};
// Places the model of the file in the placing model, shown whole: the new placement record.
std::uint32_t model_file_place(const model_file_placement& request);
