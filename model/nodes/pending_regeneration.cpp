// The regeneration of the session's node list until the regeneration pass is built: nothing is
// regenerated and the status is 0.
#include "model/nodes/node_inputs.h"

void model_regenerate(std::int32_t, std::int32_t* status) {
    *status = 0;
}
