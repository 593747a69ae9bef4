// The model data until instances keep properties and items of their own: nothing to carry.
#include "services/model_data/model_data.h"

void instance_model_data_copy(std::uint32_t, std::uint32_t, bool) {}
