// The relations of bodies to the value of the group that holds them: after a rebuild or a placed
// copy has given a numbered item its body, the body is registered with the item's value (its
// words 7 and 8) and the kind of the registration, so that the value a body was made for can be
// read back from the body alone.
#pragma once

#include <cstdint>

// Registers the body (*number, a kernel tag) with the two value words and the kind (*success; 0
// drops the body's relation instead). *answer 0, or the kernel's error word when the tag names no
// live body (nothing kept). Relations of bodies the kernel no longer has are forgotten on the way.
void body_relation_register(const std::int32_t* number, const std::int32_t* success,
                            const std::uint32_t words[2], std::int32_t* answer);
// The value words and kind registered for the body: 1 with them filled, 0 (left alone) when none.
std::int32_t body_relation_get(std::int32_t body, std::uint32_t words[2], std::int32_t* kind);
