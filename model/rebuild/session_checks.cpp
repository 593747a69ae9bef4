// Session-wide questions the feature layer asks: whether feature notices go out, whether the
// entity node table holds anything, whether lengths are in the default unit.
#include <cmath>

#include "app/drawing_session.h"
#include "entitydb/room_links.h"
#include "kernel_if/kernel_if.h"
#include "model/rebuild/node_utilities.h"
#include "services/features/feature_notice.h"

namespace {
const std::uint8_t feature_notices_off = 0;
}

void feature_notice_unless_off() {
    if (feature_notices_off == 0) feature_service_notice();
}

std::int32_t node_table_has_members(std::uint8_t* out) {
    std::uint8_t empty = 1;
    const std::int32_t count = entitydb_links_now().node_table_empty(&empty);
    *out = empty != 0 ? 0 : 1;
    return count;
}

std::int32_t length_unit_is_default() {
    return std::fabs(current_unit_factor() - UNIT_FACTOR_INCHES) < LENGTH_UNIT_DEFAULT_TOLERANCE
               ? 1
               : 0;
}
