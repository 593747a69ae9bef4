// The shared model services' part of a container's set-up. The services keep no state of their
// own per model in a batch run (the display, highlight and hand-off state is the session's), so
// the model's name and the three start-of-model steps are notices that nobody needs to hear.
#include "services/shared/model_services.h"

void app_name_register(const counted_string*) {}
void app_model_start_b() {}
void app_model_start_c() {}
void app_model_start_g() {}
