// For the tests of placements: until relation records are defined, a test binds a class of its
// own for them, a model item with the words of a relation record.
#pragma once

#include "model/features/feature_handlers.h"
#include "model/nodes/nodes_testing.h"
#include "objdb/objdb.h"

namespace placements_test {

inline void relation_record_class_use() {
    static const class_id record =
        class_define("placements_test_relation_record", model_item_class(),
                     RELATION_RECORD_WORDS - class_word_count(model_item_class()));
    relation_record_class_bind(record);
}

}  // namespace placements_test
