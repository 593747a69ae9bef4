// Test hook of the occurrence model: a test may bind classes of its own to the occurrence roles
// before occurrence_classes_define runs (which then keeps them).
#pragma once

#include "entitydb/occurrence_identity.h"
#include "services/objstore/objstore.h"
