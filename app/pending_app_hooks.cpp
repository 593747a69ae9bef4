// The application modules' start-up, node table and hooks until the modules are built: the node
// table is empty and no hook is registered.
#include "app/app.h"
#include "services/objstore/objstore.h"

void app_init_forward() {
    runtime_module_init();
}

std::int32_t node_table_empty(std::uint8_t* empty_out) {
    *empty_out = 1;
    return 0;
}

void call_hook_when_current() {}

void app_hook_call_b() {}
