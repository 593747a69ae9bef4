// The entity accessors whose attributes no module keeps yet: no entity refers to a parameter
// record, so none has an item through that list.
#include "access/accessors.h"

void entity_int_attr_get_opt(const entity_tag*, entity_tag* out) {
    *out = 0;
}
