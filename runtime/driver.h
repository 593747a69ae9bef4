// The program entry and its step driver.
#pragma once

#include <cstdint>

std::int32_t program_main(int argc, char** argv);
