// Least behaviour of entity-database routines whose modules are not built yet: container
// statistics. Each routine leaves this file when its module is built.
#include <cstdio>

#include "entitydb/stats.h"

// ---- entitydb/stats.h -------------------------------------------------------------------------
void container_stats_print(entity_tag container) {
    std::printf("container %u: no statistics yet\n", container);
}
void container_key_stats_print(entity_tag container) {
    std::printf("container %u: no key statistics yet\n", container);
}
