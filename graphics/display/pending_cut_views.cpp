// The cut view builds until the cut annotations build them: no window is fitted around a section
// and no view gets content, but an annotation that is not valid is refused as the builds refuse
// it, so that a failed placement is seen where it will happen.
#include "app/cut_annotations.h"
#include "app/nodes.h"
#include "access/accessors.h"
#include "graphics/display/cut_view_builds.h"
#include "runtime/report.h"

namespace {
constexpr std::int32_t CUT_RECORD_STATE_FIELD = 6, CUT_RECORD_VALID = 1;
void annotation_check(entity_tag view, std::int32_t line) {
    entity_tag record = 0;
    entity_int_attr_get_opt(&view, &record);
    if (record == 0) report_error(__FILE__, line, "View %u has no cut annotation.", view);
    if (param_field_int(CUT_RECORD_STATE_FIELD, record) != CUT_RECORD_VALID)
        report_error_code(__FILE__, line, CUT_VIEW_INCOMPLETE,
                          "The cut annotation of view %u is not valid.", view);
}
}  // namespace

std::int32_t cut_view_fit(entity_tag) {
    return 0;
}
void cut_view_build(entity_tag view) {
    if (node_pass_active() == 0)
        report_error(__FILE__, __LINE__, "View %u is built outside an update run.", view);
    annotation_check(view, __LINE__);
}
void cut_view_build_from(entity_tag source, entity_tag) {
    annotation_check(source, __LINE__);
}
