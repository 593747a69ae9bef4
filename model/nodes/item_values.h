// Values set into items through a value text, as the parameter front end does.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Sets what the item stands for from the text in the container; on success the entity nodes of
// the item are visited. 0, or the code that refused the text.
[[nodiscard]] message_code item_reference_set_checked(std::uint32_t container_id,
                                                      persistent_object* item, const char* text);
