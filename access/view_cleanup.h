// The clean-up of a view (class 60) that nothing refers to and that an older version left open:
// the repair of restored containers hands such views here instead of to the working set.
#pragma once

#include "entitydb/records.h"

// A view that holds attributes is finished, so that what it holds stays with the model; a view
// that holds none joins the current working set and goes with the deferred processing, as the
// view repair pass treats an empty view.
void type60_entity_cleanup(const entity_tag* tag);
