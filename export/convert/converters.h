// The converters as the exporter's front end calls them: the services of the model-to-drawing
// conversion that the derived-entity pass (export/convert/derived.h) relies on. Every converter
// makes its neutral entities in the neutral store (export/neutral/neutral.h).
#pragma once

#include <cstdint>

// Clears the derived-entity pass's registration array (derived_registration_table) and runs the
// converters' registration routines, which store for their class numbers the address of their
// registration set. Returns 0.
std::int32_t derived_registrations_fill();

// Prepares the neutral store before the derived-entity walk: reads list 1's entities of classes
// 620, 610 and 4 and may place a clone of the single class-4 entity in list 2. The pass does not
// use the status.
std::int32_t derived_prepass();

// Releases the converters' per-pass state, including the DXF writer's kind counters, so that the
// next file starts clean.
void derived_postpass();
