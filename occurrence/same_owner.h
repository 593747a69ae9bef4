// Whether two objects belong to the same owner record of the occurrence tree.
#pragma once

#include <cstdint>

// 1 when the two handles belong to one owner record: a definition is its own owner record, an
// instance or proxy belongs to the definition whose tree holds it, and a definition placed in
// another definition's tree belongs to that one's too (the assembly owns what it places). A
// handle outside the occurrence tree (0, dead, or an object of no occurrence class) belongs to
// the session, which owns every loaded model, and is of one owner with anything. Else 0.
std::uint8_t same_owner(std::uint32_t handle_a, std::uint32_t handle_b);
