// The sharing of model objects between sessions: a batch run opens each model in its one session,
// so no object is shared with another.
#include "services/model_data/model_data.h"

std::int32_t model_object_shared(const persistent_object*) {
    return 0;
}
