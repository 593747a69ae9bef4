// Word records on damaged input: seeded variants of records of the fixed layouts (flags with
// pairs, groups of ordered words, kind records, records of doubles, ints and text) are converted
// under a guard from blocks of exactly their size, so that a word read past a record stops the
// run under the address sanitiser. Every conversion ends in success or a code of the entity
// store (the generic error for the layout checks without one), and a refused record leaves its
// attribute as it was.
#include "entitydb/wordrec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "runtime/log.h"
#include "testsupport/mutation.h"

using namespace container_test;

namespace {

constexpr attribute_key BY_TYPE = 65600;
constexpr attribute_key KIND_ROW = 134429955;
constexpr attribute_key RECORDS = 19674848;  // 41 doubles, 36 ints, 200 bytes of text
constexpr attribute_key RECORD_67 = 4403808;
constexpr field_descriptor kind_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                            {0, 2, 4, 2, 0, FIELD_INT32}};
class_id kind_row_class = CLASS_NONE;
std::vector<attribute_name_entry> names(ATTRIBUTE_NUMBERS);

testsupport::Bytes bytes_of_words(const std::vector<std::int16_t>& words) {
    testsupport::Bytes bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST(WordRecordsDamaged, RefusedRecordsReadNothingPastThemAndChangeNothing) {
    start();
    const Model model_a = model("old_model");
    store_open_container_set(model_a.tag);
    record_number_mode_set(1);
    kind_row_class = class_define("test_kind_row", CLASS_NONE, 3);
    names[attribute_key_number(KIND_ROW)] = {"kind", &kind_row_class, kind_fields, {}, 2};
    attribute_tables_bind(names.data(), attribute_key_pairs());

    struct Base {
        std::uint32_t number;
        std::int32_t type, subtype;
        attribute_key key;
        bool through_converter;  // the converter itself, with the record's length as its count
        std::vector<std::int16_t> words;
    };
    std::vector<std::int16_t> flagged(25, 3);
    flagged[7] = 1, flagged[8] = 0, flagged[9] = 2, flagged[10] = 0;  // flags 0 and 33
    std::vector<Base> bases = {
        {1, 53, 33, BY_TYPE, false, flagged},
        {2, 53, 21, BY_TYPE, false, std::vector<std::int16_t>(55, -2)},
        {3, 82, 0, BY_TYPE, false, std::vector<std::int16_t>(10, 7)},
        {4, 53, 20, BY_TYPE, false, std::vector<std::int16_t>(89, 5)},
        {5, 5, 0, RECORDS, true, std::vector<std::int16_t>(300, 9)},
        {6, 5, 0, RECORD_67, true, std::vector<std::int16_t>(67, -1)},
    };
    for (const Base& base : bases) {
        persistent_object* made =
            container_create_entity(model_a.record, base.number, base.type, base.subtype);
        std::int32_t first = 0;
        attr_find_or_create(made, base.key, 800 / std::max(1, attribute_key_width(base.key)) + 1,
                            &first);
        if (base.type == 82) {
            const entity_tag tag = entity_record_tag(made);
            std::int32_t row = 0;
            attr_list_append_row(&tag, &KIND_ROW, &row);
            object_words(attr_row_pointer(tag, KIND_ROW, 1, 1))[2] = 1;
        }
    }

    // The reports of the refused records go nowhere.
    FILE* quiet = std::fopen("/dev/null", "w");
    FILE* previous = message_stream();
    message_stream_set(quiet);
    testsupport::Mutator mutator(630022u);
    for (const Base& base : bases) {
        persistent_object* entity = handle_to_object(record_number_tag(base.number));
        const testsupport::Bytes base_bytes = bytes_of_words(base.words);
        for (int variant = 0; variant < 600; ++variant) {
            const testsupport::Bytes bytes = mutator.next(base_bytes);
            const auto count = static_cast<std::int32_t>(bytes.size() / 2);
            const std::unique_ptr<std::int16_t[]> exact(new std::int16_t[count > 0 ? count : 1]);
            std::memcpy(exact.get(), bytes.data(), static_cast<std::size_t>(count) * 2);
            const std::vector<std::int32_t> before = entitydb_test::int_elements(entity, base.key);
            const bool done = guard_jump([&] {
                if (base.through_converter) {
                    attr_words_convert_ints(entity, attr_node_get(entity, base.key), 0, count,
                                            exact.get());
                } else {
                    const std::int32_t row = 1;
                    attr_convert_words(&base.number, &base.key, &row, &count, exact.get());
                }
            });
            if (done) continue;
            const message_code code = last_error_code();
            ASSERT_TRUE(code == 65 ||
                        (code >= ENTITY_STORE_FACILITY && code < ENTITY_STORE_FACILITY + 100))
                << "record " << base.number << ", variant " << variant << ": code " << code;
            ASSERT_EQ(entitydb_test::int_elements(entity, base.key), before)
                << "record " << base.number << ", variant " << variant;
        }
    }
    message_stream_set(previous);
    std::fclose(quiet);
}

}  // namespace
