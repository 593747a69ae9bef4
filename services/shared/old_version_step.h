// The step of the shared model services that a container stored in the old format (a version
// below the one that brought items) takes once the upgrade of its old parameters has defined its
// items.
#pragma once

// Nothing more is done here: the items the upgrade defined are whole, and whatever else a model
// of the old format keeps in older layouts is the model's version upgrade's to bring up to date.
// The step is kept so that the upgrade of old parameters calls it at its place.
void model_old_version_step();
