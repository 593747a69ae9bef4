// The kernel attribute by which models of stored version 27 and older tied the bodies of group
// heads, and the bodies their numbered items stand for, to the identities of model nodes. The
// current layout keeps that tie in the numbered items alone: the model upgrade drops the
// attribute's values wherever a restored older model still carries them.
#pragma once

#include "services/kernel/kernel.h"

// The name under which the older layouts made the attribute's definition; the kernel keeps
// attributes with the name of their definition, so a restored model's values come back under it.
inline constexpr char IDENTITY_DROP_ATTRIBUTE_NAME[] = "feature_identity_link";
// The attribute's definition, found (or made) with the kernel on first use and kept for the run.
kernel_tag identity_drop_kattr();
