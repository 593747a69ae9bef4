// The feature layer's pattern rows until they are built: no row keeps a list of members.
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"

void pattern_row_member_add(persistent_object*, std::uint32_t, std::int32_t* error) {
    *error = 0;
}
void pattern_row_members_get(persistent_object*, std::uint32_t, std::int32_t* count_out,
                             std::uint32_t** array_out) {
    *count_out = 0;
    *array_out = nullptr;
}
void pattern_row_members_pair_get(persistent_object*, persistent_object*, std::int32_t* count_out,
                                  std::uint32_t** array_out) {
    *count_out = 0;
    *array_out = nullptr;
}
