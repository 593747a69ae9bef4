// The feature services' step of the restore of models stored by versions up to 20. The steps that
// bring such a model's nodes to the current layout run from the rows of the model upgrade, once
// per restore; this step only checks what it is given: a model, and a version of the old format's
// successors up to 20. Anything else is the generic error.
#include "services/features/features.h"

#include "archive/format.h"
#include "runtime/report.h"

namespace {
// The newest stored version whose restore calls this step.
constexpr std::int32_t FEATURE_UPGRADE_VERSION_LAST = 20;
}  // namespace

void feature_model_upgrade(std::uint32_t model, std::int32_t version) {
    if (model == 0)
        report_error(__FILE__, __LINE__, "the feature upgrade of version %d was given no model",
                     version);
    if (version < ARCHIVE_VERSION_OLD_FORMAT || version > FEATURE_UPGRADE_VERSION_LAST)
        report_error(__FILE__, __LINE__, "the feature upgrade was given version %d of model %u",
                     version, model);
}
