// Small helpers of the solid converters over the kernel's lists: a list deleted when its owner
// goes, the words and reals of a list, appends, and the report of a kernel error word.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "export/convert/kernel_making.h"
#include "export/convert/kernel_reports.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "services/kernel/kernel.h"

namespace solid_kernel {

// The error word reported with its kernel text; answers it.
inline std::int32_t reported(std::int32_t error) {
    return convert::kernel_failed(error);
}

// A step whose neutral entity or group the store refused, reported with the kernel-failure
// message; answers the store's status.
inline std::int32_t store_failed(std::int32_t status, const char* step) {
    const std::string code = "status " + std::to_string(status);
    exporter_message(MESSAGE_KERNEL_FAILED, 0, "the neutral store refused a request", step,
                     code.c_str());
    return status;
}

// A kernel object deleted when the owner goes (0: none).
struct owned {
    std::int32_t tag = 0;
    owned() = default;
    explicit owned(std::int32_t made) : tag(made) {}
    owned(const owned&) = delete;
    owned& operator=(const owned&) = delete;
    ~owned() {
        std::int32_t error = 0;
        if (tag != 0) kernel_delete_a(&tag, &error);
    }
};

// A new empty list of the kind (0 with the error word set when the kernel refused).
inline std::int32_t list_new(std::int32_t kind, std::int32_t* error) {
    std::int32_t list = 0;
    kernel_list_create(&kind, &list, error);
    return list;
}

inline std::int32_t list_length(std::int32_t list, std::int32_t* error) {
    std::int32_t count = 0;
    kernel_list_length(&list, &count, error);
    return count;
}

// The words of an integer or tag list.
inline std::vector<std::int32_t> list_words(std::int32_t list, std::int32_t* error) {
    const std::int32_t count = list_length(list, error);
    if (*error != 0) return std::vector<std::int32_t>(static_cast<std::size_t>(std::max(count, 0)));
    return convert::list_ints(list, count, error);
}

inline std::vector<double> list_reals(std::int32_t list, std::int32_t* error) {
    const std::int32_t count = list_length(list, error);
    if (*error != 0) return std::vector<double>(static_cast<std::size_t>(std::max(count, 0)));
    return convert::list_reals(list, count, error);
}

// Appends one word (integer or tag) at the end.
inline void list_append(std::int32_t list, std::int32_t word, std::int32_t* error) {
    const std::int32_t end = 0, one = 1;
    kernel_list_ints_add(&list, &end, &one, &word, error);
}

// The related items of a kind (entry 131) as words; the kernel list is deleted again.
inline std::vector<std::int32_t> items_of_kind(std::int32_t tag, std::int32_t kind,
                                               std::int32_t* error) {
    std::int32_t list = 0, count = 0;
    kernel_entity_list_of_kind(&tag, &kind, &list, &count, error);
    if (*error != 0) return {};
    const owned held(list);
    return list_words(list, error);
}

// The classification record of a kernel object (property key 5): family, class, kind.
struct classification {
    std::int32_t family = 0, kind_class = 0, kind = 0;
};
inline classification classify(std::int32_t tag, std::int32_t* error) {
    std::int32_t record[3] = {}, count = 0;
    const std::int32_t key = 5;
    kernel_entity_property(&tag, &key, record, &count, error);
    return {record[0], record[1], record[2]};
}

}  // namespace solid_kernel
