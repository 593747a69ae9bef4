// The store's part of the upgrade of a model restored from an older stored version.
#pragma once

#include "services/objstore/objstore_object.h"

// Prepares the owner of a model record before the conversions of the oldest versions write into
// what it owns: an owner that is still a stub is loaded, so that those conversions find its data.
// Null (a record that no object owns) prepares nothing.
void owner_upgrade_prepare(persistent_object* owner);
