// Kernel services of the shared model services that the kernel interface calls: the attribute
// definitions by code, the extraction of a body's item as a body of its own, and the word of an
// entity for the compound-entity display routines, and the query word readied before a sequence
// of kernel queries.
#include <cstdio>

#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

std::int32_t kernel_attribute_definition(const std::int32_t* code) {
    // The kernel keeps definitions by name: one name per code.
    char name[32];
    std::snprintf(name, sizeof name, "attribute %d", static_cast<int>(*code));
    kernel_tag definition = 0;
    if (kernel_attrib_def_find(name, &definition) != 0) return 0;
    return definition;
}

void kernel_body_extract(std::int32_t kernel_tag, std::int32_t index, double,
                         std::int32_t* body_out, std::int32_t* status_out) {
    *body_out = 0;
    const std::int32_t kind = KERNEL_FACE;
    std::int32_t faces = 0, count = 0, error = 0;
    kernel_entry_131(&kernel_tag, &kind, &faces, &count, &error);
    if (error != 0) {
        *status_out = error;
        return;
    }
    std::int32_t face = 0;
    if (index < 0 || index >= count) {
        error = KERNEL_BAD_ARGUMENT;
    } else {
        const std::int32_t position = index + 1, one = 1;
        kernel_entry_125(&faces, &position, &one, &face, &error);
    }
    std::int32_t ignored = 0;
    kernel_entry_086(&faces, &ignored);
    if (error == 0) kernel_entry_069(&face, body_out, &error);
    *status_out = error;
}

std::int32_t entity_word_query(std::uint32_t entity) {
    return static_cast<std::int32_t>(entity);
}

void kernel_word_prepare(std::int32_t* word) {
    *word = 0;
}
