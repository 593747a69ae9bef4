/*
 * Keeps one replaceable routine and forwards each notice to it, dropping the notice while none is
 * installed.
 */
#include "runtime/view_notify.h"

namespace {
view_entity_notify_fn installed = nullptr;
}

void view_entity_notify_hook(const std::uint32_t* entity, const std::int32_t* slot) {
    if (installed != nullptr) installed(entity, slot);
}

void view_entity_notify_hook_set(view_entity_notify_fn hook) {
    installed = hook;
}
