// Least behaviour of routines that the frame calls before their own modules exist. Each routine
// leaves this file when its module is built.
#include <cstdint>
#include <cstdio>

#include "export/front/catalogue.h"
#include "entitydb/stats.h"
#include "entitydb/wordrec.h"
#include "export/front/params.h"
#include "occurrence/occurrence.h"
#include "runtime/child.h"

// ---- runtime/child.h ----
// No device conversion yet: every device file opens and closes as an ordinary unit.
bool device_file_open(const counted_string*, std::int32_t, std::int32_t, std::int32_t*) {
    return false;
}
bool device_file_close(std::int32_t*, std::int32_t, std::int32_t*) {
    return false;
}

// ---- occurrence/occurrence.h ------------------------------------------------------------------
// No occurrence model yet: its classes stay undefined unless a caller defines them, an object of
// one of them is an occurrence, and the option word list is only kept.
class_id proxy_class_a = CLASS_NONE;
class_id proxy_class_a2 = CLASS_NONE;
class_id proxy_class_b = CLASS_NONE;
class_id proxy_class_b2 = CLASS_NONE;
class_id instance_class = CLASS_NONE;
class_id instance_class_b = CLASS_NONE;

std::uint8_t is_proxy_handle(std::uint32_t tag) {
    const persistent_object* object = store_handle_object(tag);
    if (object == nullptr) return 0;
    for (class_id cls : {proxy_class_a, proxy_class_a2, proxy_class_b, proxy_class_b2,
                         instance_class, instance_class_b})
        if (cls != CLASS_NONE && class_is_a(object->class_id, cls)) return 1;
    return 0;
}

static constinit struct {
    std::int32_t count = 0;
    char** words = nullptr;
} pending_option_words;

void option_words_store(std::int32_t count, char** words) {
    pending_option_words.count = count;
    pending_option_words.words = words;
}

void get_pending_pair(std::int32_t* count_out, char*** words_out) {
    *count_out = pending_option_words.count;
    *words_out = pending_option_words.words;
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
