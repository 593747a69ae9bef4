// The compound entities of a container that no group owns, gathered at the end of a model's
// upgrade.
#pragma once

#include <cstdint>

// Every compound member (class 70, of the member classes) of the container whose group word is 0:
// one line with its tag on the message stream, and the entity added to the current working set
// when one is open. A number that names no loaded container has nothing to gather. Answers 0.
std::int32_t container_unused_compounds_collect(std::uint32_t container_id);
