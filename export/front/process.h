// The per-input processing: converts every input of the input list into its DXF file.
#pragma once

#include <cstdint>

// The status of the last input (0 when there were none).
std::int32_t exporter_process_inputs();
