// The application module's copy of the general defaults until the module is built: four words of
// its own, 0 at start.
#include "app/app.h"

static constinit struct {
    std::int32_t general_defaults[4] = {0, 0, 0, 0};  // rows 1 to 4
} app_defaults;

std::int32_t* app_general_defaults_copy() {
    return app_defaults.general_defaults;
}
