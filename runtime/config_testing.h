// Test hooks of the configuration files: the committed definitions as one text, and forgetting
// them, so that a long run of reads (the fuzz target) starts each read from none.
#pragma once

#include <string>

// Every committed definition, newest first, as "NAME=value" lines.
std::string config_definitions_text();
// Frees every committed definition.
void config_definitions_forget();
