// For the tests and the benchmark of the statement reader: a motion item whose program holds the
// given statements, made the item the interpreter runs, in a model made current once per process.
#pragma once

#include <string>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/interp.h"

namespace motion_reader_test {

inline void program_rows_set(const std::vector<std::string>& rows) {
    static const entitydb_test::Model model = entitydb_test::model_current("programs");
    const entity_tag item = entitydb_test::make(model, CLASS_MOTION_RUN.value);
    const attribute_key key = MOTION_PROGRAM_KEY;
    for (const std::string& row : rows) {
        const auto length = static_cast<std::int32_t>(row.size());
        attr_append_text(&item, &key, &length, row.data());
    }
    motion_item_current_set(item);
}

}  // namespace motion_reader_test
