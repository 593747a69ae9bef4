// Replacement pairs of kernel bodies seen from the rebuild of a node's own result: a body that a
// feature operation replaced is paired with the entity (mirror handle) that stands for it in the
// current model (model record words 8 and 9), and the session's body pairs link a body with the
// entity of the object it belongs to.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// 0 when the current model records a replacement pair for the tag (*other its entity); nonzero
// when none does: the tag's entities stand as they are (*other 0).
std::int32_t kernel_tag_entities_present(kernel_tag tag, std::uint32_t* other);
// Makes the tag's own replacement entity and records the pair (no link is touched).
void entity_pair_make(const kernel_tag* tag, std::uint32_t* pair);
// The pair's entity now stands for the tag: the kernel tag index names it for the tag and the
// model's pair with that entity takes the tag as its old tag. A zero tag or entity pairs nothing.
void entity_pair_swap(const kernel_tag* tag, const std::uint32_t* pair);
// The session's body pair of the entity replaced by the tag, as entity_pair_swap pairs them.
void session_body_pair_replace(std::int32_t tag, std::uint32_t entity);
// Forgets the current model's replacement pair of the tag, when it records one.
void replacement_pair_forget(kernel_tag tag);
