// The update services until the shared model services are built: no second model is shown, so
// updating the second model and the finishing steps have nothing to do.
#include "services/shared/model_services.h"

void second_model_update(std::uint32_t, std::int32_t, std::int32_t) {}
void update_finish_full() {}
void update_finish_quick() {}
void update_finish_extra() {}
