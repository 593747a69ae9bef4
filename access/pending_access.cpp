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
// No pen blocks or parameter records yet: no rows; every value 0.

void annotation_pen_block_read(const entity_tag*, std::int32_t out[18]) {
    for (int k = 0; k < 18; ++k) out[k] = 0;
}
void annotation_pen3_block_read(const entity_tag*, std::int32_t out[9]) {
    for (int k = 0; k < 9; ++k) out[k] = 0;
}
std::int32_t annotation_pen_block_rows(const entity_tag*) {
    return 0;
}
std::int32_t annotation_pen3_block_rows(const entity_tag*) {
    return 0;
}
void annotation_subtype_read(annotation_reader, const entity_tag*, std::int32_t*, double*) {}

// ---- For the occurrence model: no annotation stands for itself in instances yet -----------------
std::uint8_t type26_entity_test(entity_tag) {
    return 0;
}

// ---- For the occurrence model's stamps: the accessors keep nothing of an instance's contents.
void instance_contents_update(std::uint32_t) {}

// ---- View entities: made as plain entities of the view class; their attributes, list links and
// list integers are not written until the view accessors are built.
void view_entity_make(entity_tag* out) {
    const std::int32_t view_class = 60, subtype = 0;
    entity_create_in_context(&view_class, &subtype, out);
}
void view_entity_doubles_a_put(const entity_tag*, const double*) {}
void view_entity_doubles_b_append(const entity_tag*, const double*) {}
void view_entity_int_a_put(const entity_tag*, const std::int32_t*) {}
void view_entity_int_b_put(const entity_tag*, const std::int32_t*) {}
void view_entity_list_link(const entity_tag*, const entity_tag*) {}
void list_entity_int_append(const entity_tag*, const std::int32_t*) {}
