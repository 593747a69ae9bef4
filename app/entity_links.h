// The follow-up of an object placed under an owner (a restored object, or each attachment of an
// address revisited), chosen by the object's store class, and the release of an address's
// attachments by the same classes.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct persistent_object;

// 1 when the address's attachments were all released; the walk stops at the first that is not.
// A tag that is no live handle is an internal error naming the tag and the address.
std::uint8_t attachments_release_by_class(std::uint32_t address);
