// Opening a model regenerates what its class modules can rebuild.
#pragma once

#include <cstdint>

// The live nodes of the opened model (the model record of the container the restore made current;
// without one, the session's current model) that have no kernel body or whose chain flag is set,
// and whose class module installs both the evaluation and the rebuild itself, are regenerated,
// themselves included. 0 when there was nothing to do or everything regenerated; the code that
// ended the regeneration otherwise (670024 when a node failed, with its label already reported).
// Nodes of other classes are left as they were read.
std::int32_t model_open_regenerate();
