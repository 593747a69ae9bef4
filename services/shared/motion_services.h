// The shared model services that the motion interpreter calls (motion_services.cpp).
#pragma once

#include <cstdint>

// Told a positive session number of the motion interpreter (its third number, or 1 when it
// publishes its frame). A batch run shows no session values: nothing listens.
void session_value_notify(const std::int32_t* value);
