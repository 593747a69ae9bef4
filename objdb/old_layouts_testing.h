// The old layout of parameters as models kept them before items existed, written for the tests of
// their upgrade: an old table at the container record with one entry per old parameter (an
// expression node), and an old parameter record of the record's chain for each parameter.
#pragma once

#include <initializer_list>

#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/old_parameter_upgrade.h"

namespace old_layout_testing {

// Writes the table in the order given; the record must be the registry's current one.
inline void old_parameters_write(persistent_object* record,
                                 std::initializer_list<persistent_object*> parameters) {
    using objdb_inner::word_object_set;
    persistent_object* table = object_create(old_table_class());
    persistent_object* last = nullptr;
    for (persistent_object* parameter : parameters) {
        persistent_object* entry = object_create(old_table_entry_class());
        word_object_set(entry, OLD_ENTRY_PARAMETER, parameter);
        if (last == nullptr)
            word_object_set(table, OLD_TABLE_FIRST, entry);
        else
            word_object_set(last, OLD_ENTRY_NEXT, entry);
        last = entry;
        persistent_object* old = old_parameter_record_create(old_parameter_record_class());
        word_object_set(old, OLD_RECORD_EXPRESSION, parameter);
        old_parameter_record_link(old);
    }
    object_word_set(table, OLD_TABLE_COUNT, static_cast<std::uint32_t>(parameters.size()));
    word_object_set(record, CONTAINER_RECORD_OLD_TABLE, table);
}

// The number of old parameter records left at the record.
inline std::int32_t old_records_left(const persistent_object* record) {
    std::int32_t count = 0;
    for (persistent_object* old = objdb_inner::word_object(record, CONTAINER_RECORD_OLD_PARAMETERS);
         old != nullptr; old = objdb_inner::word_object(old, ITEM_NEXT))
        ++count;
    return count;
}

}  // namespace old_layout_testing
