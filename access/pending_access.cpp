// Entity data access until the access modules beyond the accessor layer are built.
#include "access/access.h"
#include "access/accessors.h"

#include <algorithm>

#include "access/accessor_table.h"
#include "access/rules.h"
#include "access/compound.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/handles.h"
#include "entitydb/init.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "runtime/report.h"

// ---- Annotation records for the display pipeline -----------------------------------------------
// No reader of a subtype's parameter record yet: the outputs are left as they are.
void annotation_subtype_read(annotation_reader, const entity_tag*, std::int32_t*, double*) {}

// ---- For the occurrence model: no annotation stands for itself in instances yet -----------------
std::uint8_t type26_entity_test(entity_tag) {
    return 0;
}

// ---- For the occurrence model's stamps: the accessors keep nothing of an instance's contents.
void instance_contents_update(std::uint32_t) {}
