// Word-record conversion with key remapping.
#pragma once

#include "entitydb/records.h"

// The key that replaces an older key, or the key itself.
attribute_key attr_key_remap(attribute_key key);
