// Least behaviour of entity-database routines whose modules are not built yet: container
// statistics and the remapping of keys of old word records. Each routine leaves this file when
// its module is built.
#include <cstdio>

#include "entitydb/stats.h"
#include "entitydb/wordrec.h"

// ---- entitydb/stats.h -------------------------------------------------------------------------
void container_stats_print(entity_tag container) {
    std::printf("container %u: no statistics yet\n", container);
}
void container_key_stats_print(entity_tag container) {
    std::printf("container %u: no key statistics yet\n", container);
}

// ---- entitydb/wordrec.h -----------------------------------------------------------------------
// No key has been replaced yet.
attribute_key attr_key_remap(attribute_key key) {
    return key;
}
