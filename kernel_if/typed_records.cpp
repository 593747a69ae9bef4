// The typed records of a key list (typed_records.h).
#include "kernel_if/typed_records.h"

// No record of this system carries a typed scale record: the models it reads keep a symbol's
// scale in the symbol's own record, so every key list answers the neutral scale.
double typed_record_scale(const entity_tag* /*key_list*/) {
    return 1.0;
}
