// The feature commands the engine runs with a definition record it has filled.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Numbers of the feature commands. The solid-feature creation command makes a node of the
// definition; the others named here only steer the display after a command.
constexpr std::int32_t FEATURE_COMMAND_REDRAW = 5;
constexpr std::int32_t FEATURE_COMMAND_SOLID_CREATE = 61;
constexpr std::int32_t FEATURE_COMMAND_REPLAY = 73;
constexpr std::int32_t FEATURE_COMMAND_ITEM_UPDATE = 74;

// Runs a feature command in a run mode (1 quiet, 3 and 4 with display) with a flag, the object it
// works on and a record. The solid-feature creation command makes a new node in the current model
// whose definition is a copy of the record (the objects the record names are shared with it) and
// leaves it as the session's last created node. Any other command finds nothing to do. *status
// 0 on success; the generic error when there is no current model to create in.
void feature_command_run(std::int32_t mode, std::int32_t command, std::int32_t flag,
                         std::int32_t object, persistent_object* record,
                         message_code* status);
