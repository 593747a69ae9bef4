// The least behaviour of the conversion services that the front end calls, until the converters
// are built: the model search and open options are off, and the model-level steps b and c do
// nothing.
#include "export/convert/conversion.h"

// ---- Model open and search options -------------------------------------------------------------
std::int32_t model_search_enabled() {
    return 0;
}
std::int32_t model_search_mode() {
    return 0;
}
std::int32_t model_open_option_a() {
    return 0;
}
std::int32_t model_open_option_b() {
    return 0;
}
std::int32_t model_open_option_c() {
    return 0;
}
std::int32_t model_open_option_d() {
    return 0;
}
const char* model_search_text() {
    return nullptr;
}

// ---- Model-level steps and records -------------------------------------------------------------
std::int32_t model_level_step_b() {
    return 0;
}
std::int32_t model_level_step_c() {
    return 0;
}
