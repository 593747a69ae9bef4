// Container statistics: the histogram cells and element totals by storage kind, the counts by
// type, state and class, and the per-type key listing.
#include "entitydb/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/kinds.h"
#include "entitydb/refs.h"
#include "runtime/heap.h"

using namespace container_test;

namespace {

// Builds small containers with entities of known types and attributes and compares the statistics
// with counts worked out by hand. The fixture sets up the classes, the attribute names and the
// type flags before any entity is made, because the tests depend on the class and status a new
// entity gets from them. Some tests call entity_stats_count on single records and read the struct;
// the others capture the printed listing and search it for pieces of text.
constexpr std::int32_t ROWS_NUMBER = 21;
// The attribute number sits in the key from bit 5 upwards, so this key names attribute 21, the one
// the fixture describes in the name table as "steps".
constexpr attribute_key ROWS = KEY_LIST_BIT | (ROWS_NUMBER << 5) | (1u << 16);
constexpr attribute_key INTS = attribute_key_make_plain(10, 1, VALUE_TYPE_INT32);
// Width 2 makes elements and rows differ, so a test can tell a row count from an element count: 3
// rows are 6 elements.
constexpr attribute_key PAIRS = attribute_key_make_plain(14, 2, VALUE_TYPE_INT32);
constexpr attribute_key HALVES = attribute_key_make_plain(12, 1, VALUE_TYPE_TYPE1);
constexpr attribute_key REALS = attribute_key_make_plain(11, 3, VALUE_TYPE_FLOAT64);
constexpr attribute_key TEXT = KEY_TEXT_BIT | (13u << 5) | (1u << 16);
constexpr attribute_key LINK = attribute_key_make_reference(30, 0, INVERSE_MODE_FORWARD);

constexpr std::int32_t PLAIN_TYPE = 5;
constexpr std::int32_t PROPERTY_TYPE = 6;
constexpr std::int32_t DERIVED_TYPE = 7;
constexpr std::int32_t LISTED_TYPE = 9;

// These ids are assigned in each SetUp. They stand at namespace scope because the name table entry
// and the kind registration are given their addresses.
class_id row_class = CLASS_NONE;
class_id derived_class = CLASS_NONE;
constexpr field_descriptor row_fields[] = {{0, 1, 0, 1, 0, FIELD_INT32}};
std::vector<attribute_name_entry> names(ATTRIBUTE_NUMBERS);

class ContainerStats : public testing::Test {
protected:
    void SetUp() override {
        start();
        attachment_table_create();
        // Both classes must be defined before their ids are passed on below, to the name table and
        // to the kind of DERIVED_TYPE.
        row_class = class_define("stats_row", CLASS_NONE, 1);
        derived_class = class_define("stats_derived", entity_record_class(), 0);
        names[ROWS_NUMBER] = {"steps", &row_class, row_fields, {}, 1};
        names[10] = {"size", nullptr, nullptr, {}, 0};
        names[30] = {"parent", nullptr, nullptr, {}, 0};
        attribute_tables_bind(names.data(), attribute_key_pairs());
        // The flags are set before any test makes an entity: PROPERTY_TYPE is to be counted as a
        // property class, and LISTED_TYPE is to get the listed status and the words about
        // attributes 1 and 2.
        type_flags_set(PROPERTY_TYPE, TYPE_FLAG_PROPERTY_CLASS);
        type_flags_set(LISTED_TYPE, TYPE_FLAG_LISTED | TYPE_FLAG_DROP_PAIR_1_2);
        entity_kind_register(DERIVED_TYPE, -1, &derived_class, nullptr);
        a = model("stats");
        // Makes the new model's container the open one before the test bodies run.
        store_open_container_set(a.tag);
    }

    // Appends rows of an int-like or list attribute (one value per row of the given width).
    void rows(entity_tag tag, attribute_key key, std::int32_t count) {
        std::int32_t first = 0;
        attr_find_or_create(record_of(tag), key, count, &first);
    }
    std::string printed(void (*print)(entity_tag), entity_tag tag) {
        // The capture covers just the print call, so output of the set-up does not get into the
        // text that is searched.
        testing::internal::CaptureStdout();
        print(tag);
        return testing::internal::GetCapturedStdout();
    }

    Model a;
};

// Bytes of the default pool's blocks in use.
std::int64_t default_pool_bytes() {
    // Compared before and after the key listing to show that its records were given back.
    return mem_pool_record_get(0, nullptr, nullptr, nullptr)->requested;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Two entities spread nine attributes over the storage kinds, and entity_stats_count is called on
// each record directly, so no container walk is involved.
TEST_F(ContainerStats, HistogramCellsAndElementTotalsByStorageKind) {
    const entity_tag one = make(a, PLAIN_TYPE);
    rows(one, ROWS, 25);   // list: 25 rows go to the last cell
    rows(one, PAIRS, 3);   // int32 of width 2: 6 elements, 3 rows
    rows(one, HALVES, 2);  // type-1: 4 elements (two halves per value), 2 rows
    rows(one, REALS, 1);   // float64 of width 3: 3 elements, 1 row
    const std::int32_t length = 5;
    // The five characters are one text, so this adds 1 element and 1 row, not 5.
    attr_append_text(&one, &TEXT, &length, "hello");
    const entity_tag two = make(a, PLAIN_TYPE);
    std::int32_t single = 7;
    const std::int32_t n1 = 1;
    std::int32_t first_row = 0;
    attr_append_ints(&two, &INTS, &n1, &single, &first_row);  // a single int node: 1 row
    rows(two, ROWS, 1);                                       // a single-row node: 1 row
    const attribute_key back = attribute_key_inverse(LINK);
    // Links two to one. The inverse entry lands on one, which is why the reference kind ends with
    // 2 attributes and 2 elements.
    attr_append_refs(&two, &LINK, &back, &n1, &one, &first_row);

    container_stats stats{};
    entity_stats_count(&stats, record_of(one));
    entity_stats_count(&stats, record_of(two));
    struct {
        std::int32_t kind;
        std::int32_t cell;  // rows - 1, at most 20
        std::int64_t attributes;
        // The same total is repeated for each cell of a kind: 26 list elements are 25 and 1, 7
        // int32 elements are 6 and 1.
        std::int64_t elements;  // the kind's total
    } const cells[] = {
        {STORAGE_LIST, 20, 1, 26}, {STORAGE_LIST, 0, 1, 26},     {STORAGE_INT32, 2, 1, 7},
        {STORAGE_INT32, 0, 1, 7},  {STORAGE_TYPE1, 1, 1, 4},     {STORAGE_FLOAT64, 0, 1, 3},
        {STORAGE_TEXT, 0, 1, 1},   {STORAGE_REFERENCE, 0, 2, 2},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(stats.row_histogram[c.kind][c.cell], c.attributes) << c.kind << " " << c.cell;
        EXPECT_EQ(stats.element_totals[c.kind], c.elements) << c.kind;
    }
    // Adding up every cell shows that nothing landed outside the cells checked above: six
    // attributes on one, counting the inverse entry, and three on two.
    std::int64_t histogrammed = 0;
    for (const auto& kind : stats.row_histogram)
        for (const std::int64_t count : kind) histogrammed += count;
    EXPECT_EQ(histogrammed, 9);  // the link and its inverse entry on the target
    EXPECT_EQ(stats.type_counts[PLAIN_TYPE], 2);
    EXPECT_EQ(stats.entity_total, 2);
}

TEST_F(ContainerStats, CountsByTypeStateAndClass) {
    make(a, PLAIN_TYPE);
    make(a, PROPERTY_TYPE);
    make(a, DERIVED_TYPE);
    make(a, DERIVED_TYPE);
    const entity_tag listed = make(a, LISTED_TYPE);
    persistent_object* open = record_of(make(a, PLAIN_TYPE));
    // Replaces only the state bits and keeps the rest of the status, so this entity counts as open
    // and is still not listed.
    entity_record_status_set(open,
                             (entity_record_status(open) & ~ENTITY_STATE_MASK) | ENTITY_STATE_OPEN);
    // Checks that the type flag really gave the record the listed status; otherwise the listed
    // count below would test nothing.
    ASSERT_NE(entity_record_status(record_of(listed)) & ENTITY_STATUS_LISTED, 0);

    const std::string text = printed(container_stats_print, a.tag);
    // 2 plain, 1 property, 2 derived and 1 listed entity make 6. The property entity is of the
    // property class itself, so it is not among the derived ones.
    EXPECT_TRUE(has(text, "Entities 6, of property classes 1, of derived classes 2")) << text;
    // Per type: entities, open ones, listed ones.
    EXPECT_TRUE(has(text, "    5          2          1          0\n")) << text;
    EXPECT_TRUE(has(text, "    7          2          0          0\n")) << text;
    EXPECT_TRUE(has(text, "    9          1          0          1\n")) << text;
    // One line for each of the types 5, 6, 7 and 9.
    const std::size_t types = text.find("Entities by type");
    const std::size_t totals = text.find("Entities 6");
    ASSERT_LT(types, totals);
    // Five line ends lie between the two texts: one for the heading and one for each of the four
    // types.
    EXPECT_EQ(std::count(text.begin() + static_cast<std::ptrdiff_t>(types),
                         text.begin() + static_cast<std::ptrdiff_t>(totals), '\n'),
              5)
        << text;
}

TEST_F(ContainerStats, EmptyContainerAndMissingRecord) {
    const std::string text = printed(container_stats_print, a.tag);
    EXPECT_TRUE(has(text, "Statistics of container")) << text;
    // Seven kinds in each table, every count 0, no type line.
    std::size_t zero_rows = 0;
    // Moving on by one character finds overlapping matches, so a row of 21 zeros is found many
    // times. That is why the check below asks for at least seven.
    for (std::size_t at = text.find("     0      0      0"); at != std::string::npos;
         at = text.find("     0      0      0", at + 1))
        ++zero_rows;
    EXPECT_GE(zero_rows, 7u) << text;
    for (const char* kind : {"list", "text", "reference", "type-1", "int32", "float64", "managed"})
        EXPECT_TRUE(has(text, std::string("  ") + kind)) << kind;
    EXPECT_TRUE(has(text, "Entities 0, of property classes 0, of derived classes 0")) << text;
    EXPECT_FALSE(has(text, "(no description)")) << text;

    const entity_tag missing = 12345;
    const std::string none = printed(container_stats_print, missing);
    EXPECT_TRUE(has(none, "has no record")) << none;
    // Shows that the listing stops after the message, before any table is printed.
    EXPECT_FALSE(has(none, "Entities")) << none;
    const std::string keys_none = printed(container_key_stats_print, 0);
    EXPECT_TRUE(has(keys_none, "has no record")) << keys_none;
}

TEST_F(ContainerStats, NodesWithoutRowsAreListedNotCounted) {
    const entity_tag tag = make(a, PLAIN_TYPE);
    rows(tag, PAIRS, 2);
    persistent_object* node = attr_node_find(record_of(tag), PAIRS);
    // Leaves the node in place but sets its stored element count to 0, which gives the node
    // without rows that this test needs.
    attr_array_count_set(node, attribute_node_value_key(attribute_node_kind_of(node)), 0);
    container_stats stats{};
    testing::internal::CaptureStdout();
    entity_stats_count(&stats, record_of(tag));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(text, "no rows")) << text;
    for (const auto& kind : stats.row_histogram)
        for (const std::int64_t count : kind) EXPECT_EQ(count, 0);
    // The entity is counted although its only attribute was left out.
    EXPECT_EQ(stats.entity_total, 1);
}

TEST_F(ContainerStats, KeyListingPerType) {
    // One entity holds PAIRS with 0 rows, another with 3, a third with 1: the key's counters are
    // 1 (one row), 0 (two rows) and 2 (any other count).
    const entity_tag empty = make(a, PLAIN_TYPE);
    rows(empty, PAIRS, 1);
    persistent_object* node = attr_node_find(record_of(empty), PAIRS);
    attr_array_count_set(node, attribute_node_value_key(attribute_node_kind_of(node)), 0);
    rows(make(a, PLAIN_TYPE), PAIRS, 3);
    const entity_tag third = make(a, PLAIN_TYPE);
    rows(third, PAIRS, 1);
    rows(third, INTS, 2);
    make(a, LISTED_TYPE);
    // Taken after all entities are made, so that a difference at the end could only come from the
    // listing.
    const std::int64_t blocks_before = default_pool_bytes();

    const std::string text = printed(container_key_stats_print, a.tag);
    EXPECT_TRUE(has(text, "Type 5 ")) << text;
    EXPECT_TRUE(has(text, "3 entities, re-created whole")) << text;
    // 0, 3 and 1 rows add up to 4. The entities with 0 and with 3 rows are the two under other.
    EXPECT_TRUE(has(text, "rows        4 in 3 entities: 1 row 1, 2 rows 0, other 2")) << text;
    EXPECT_TRUE(has(text, "size")) << text;  // the key's text from the name table
    EXPECT_TRUE(has(text, "rows        2 in 1 entity: 1 row 0, 2 rows 1, other 0")) << text;
    EXPECT_TRUE(has(text, "Type 9 ")) << text;
    // The entity has no attributes, so its heading is followed directly by the line that says so.
    EXPECT_TRUE(has(text, "1 entity, re-created without 1 and 2\n  no attribute keys")) << text;
    EXPECT_EQ(default_pool_bytes(), blocks_before);  // the listing's records went with its tag
}
