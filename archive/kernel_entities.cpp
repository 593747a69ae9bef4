// The entities that stand for kernel objects (class 70) in a restored model: which of them are
// kernel bodies, and how their kernel tags are joined to the bodies that the model's kernel-data
// section gave back. The kernel makes new tags when it reads its stored bodies, so the tag an
// entity kept when it was saved is looked up among the tags those bodies had when they were
// written; an entity whose tag is not found there keeps none, rather than a tag that may by now
// name another kernel object.
#include "access/access.h"
#include "access/compound.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/kernel/kernel_stored.h"

std::uint8_t entity_is_kernel_body(std::uint32_t tag) {
    return tag != 0 && class70_is_group(tag) ? 1 : 0;
}

void archive_inner::kernel_entities_reconnect(std::uint32_t container_tag,
                                              std::int32_t kernel_data) {
    for (const std::uint32_t entity :
         archive_inner::entities_of_type(container_tag, CLASS_COMPOUND.value)) {
        std::int32_t stored = 0;
        entity_first_data_word_v(&entity, &stored);
        if (stored == 0) continue;
        kernel_tag now = 0;
        const std::int32_t code =
            kernel_data != 0 ? kernel_stored_tag_find(kernel_data, stored, &now) : KERNEL_OK;
        if (code != KERNEL_OK) {
            kernel_errors_register();
            report_error_code(__FILE__, __LINE__, KERNEL_ERROR_FACILITY + code,
                              "the kernel data of a restored model were not readable (kernel "
                              "code %d)",
                              code);
        }
        if (now == 0) {
            const std::int32_t none = 0;
            entity_first_data_word_set(&entity, &none);
            continue;
        }
        kernel_tag_index_insert(&now, &entity);
    }
}
