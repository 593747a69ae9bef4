// The kind tests of feature nodes until the nodes keep their related lists: no node's geometry is
// checked, and no pattern's reference node passes the feature test.
#include "model/rebuild/solid_kinds.h"

std::uint8_t node_check_geometry(const persistent_object*) {
    return 0;
}

std::uint8_t node_feature_test(const persistent_object*) {
    return 0;
}

// The chains of curves until they are built: no curve is of a single shape.
std::int32_t curve_chain_kind(std::int32_t, const std::uint32_t*) {
    return 0;
}
