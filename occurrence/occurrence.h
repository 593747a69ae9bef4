// The occurrence model: stored objects (proxies and instances) that stand for other entities,
// and the few settings it keeps for the entity database.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The six occurrence classes (CLASS_NONE until the model defines them).
extern class_id proxy_class_a;
extern class_id proxy_class_a2;
extern class_id proxy_class_b;
extern class_id proxy_class_b2;
extern class_id instance_class;
extern class_id instance_class_b;

// Nonzero when the tag's object is of one of the six occurrence classes.
std::uint8_t is_proxy_handle(std::uint32_t tag);

// The option word list: a count and an array of words from pool 1 of the pooled heap. The list
// belongs to the caller that stored it until it is replaced; get_pending_pair gives back what
// was stored last (0 and null before anything was stored).
void option_words_store(std::int32_t count, char** words);
void get_pending_pair(std::int32_t* count_out, char*** words_out);
