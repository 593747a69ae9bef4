// The kind tests of feature nodes until the solid features keep their sub-kinds and the nodes
// their related lists: no solid feature is of a sub-kind cut by references, and no node's
// geometry is checked, and no pattern's reference node passes the feature test.
#include "model/rebuild/solid_kinds.h"

std::uint8_t feature_kind_is_105_106_202_203(const persistent_object*) {
    return 0;
}

std::uint8_t node_check_geometry(const persistent_object*) {
    return 0;
}

std::uint8_t node_feature_test(const persistent_object*) {
    return 0;
}
