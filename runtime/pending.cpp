// Least behaviour of routines that the frame calls before their own modules exist. Each routine
// leaves this file when its module is built.
#include <cstdint>
#include <cstdio>

#include "entitydb/stats.h"
#include "entitydb/wordrec.h"
#include "runtime/child.h"

// ---- runtime/child.h --------------------------------------------------------------------------
// No device conversion yet: every device file opens and closes as an ordinary unit.
bool device_file_open(const counted_string*, std::int32_t, std::int32_t, std::int32_t*) {
    return false;
}
bool device_file_close(std::int32_t*, std::int32_t, std::int32_t*) {
    return false;
}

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
