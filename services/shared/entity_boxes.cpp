// The bounding boxes that model services keep for entities (facet blocks among them): six doubles
// in one row of an entity attribute, read back as the eight corners of the box.
#include <limits>

#include "entitydb/attr_values.h"
#include "services/shared/model_services.h"

namespace {
// One row of six doubles: x min, x max, y min, y max, z min, z max.
constexpr attribute_key BOX_KEY = attribute_key_make_plain(842, 6, VALUE_TYPE_FLOAT64);
}  // namespace

void entity_box_set(const double box[6], entity_tag tag) {
    const attribute_key key = BOX_KEY;
    const std::int32_t one = 1;
    if (attr_value_count(&tag, &key) == 0) {
        std::int32_t row = 0;
        attr_append_doubles(&tag, &key, &one, box, &row);
        return;
    }
    attr_put_double_rows(&tag, &key, &one, &one, box);
}

void entity_box_get(entity_tag tag, double corners[24]) {
    const attribute_key key = BOX_KEY;
    constexpr double far = std::numeric_limits<double>::infinity();
    double box[6] = {far, -far, far, -far, far, -far};  // no box yet: empty
    const std::int32_t one = 1;
    if (attr_value_count(&tag, &key) > 0) attr_get_double_rows(&tag, &key, &one, &one, box);
    for (int corner = 0; corner < 8; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            corners[3 * corner + axis] = (corner >> axis) & 1 ? box[2 * axis] : box[2 * axis + 1];
}

// Display properties of a block follow the entity's own property words, which the entity
// database copies with the entity; a batch run keeps nothing further of them.
void entity_properties_copy(entity_tag, entity_tag) {}

// A batch run draws nothing from a block's placed vertices: nothing is read.
void entity_block_read(entity_tag, const double*) {}
