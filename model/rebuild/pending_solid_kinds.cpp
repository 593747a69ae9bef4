// The kind tests of feature nodes until the nodes keep their related lists: no node's geometry is
// checked, and no pattern's reference node passes the feature test.
#include "model/rebuild/solid_kinds.h"
#include "model/rebuild/rebuild.h"

std::uint8_t node_check_geometry(const persistent_object*) {
    return 0;
}

std::uint8_t node_feature_test(const persistent_object*) {
    return 0;
}
