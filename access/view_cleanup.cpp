// The clean-up of unreferenced open views (view_cleanup.h).
#include "access/view_cleanup.h"

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "runtime/report.h"

void type60_entity_cleanup(const entity_tag* tag) {
    entity_tag view = *tag;
    if (entity_type(view) != CLASS_VIEW.value)
        report_error(__FILE__, __LINE__, "entity %u is not a view", view);
    // A view that is not open is left untouched, whatever it holds.
    if (entity_state(&view) != ENTITY_STATE_OPEN) return;
    if (entity_attr_node_count(&view) > 0) {
        entity_create_done(&view);
        return;
    }
    // The search comes first so that a view already in the working set is not added again when
    // this runs twice.
    if (set_member_find(view) == 0) set_member_add(view);
}
