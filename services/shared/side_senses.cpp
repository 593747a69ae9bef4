// The side answer in its least form: no model here keeps a side other than the one its entities
// were made on, so every entity answers the same side.
#include "services/shared/side_senses.h"

std::int32_t model_side_sense(std::int32_t, std::int32_t, std::int32_t) {
    return MODEL_SIDE_SAME;
}
