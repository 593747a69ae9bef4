// The file path of the current model, as the kernel interface records the current model: its
// container's name, which is the path it was opened under; empty when no model is current.
#pragma once

#include <string>

std::string current_model_path();
