// Attribute engine: appending to every kind of attribute (one-value nodes become arrays with
// their value in row 0), gaps of blank rows, range deletion of values, rows, texts and
// references with their inverse links and stub records, the marks of nested deletions, node
// removal with attachments, legacy conversion, and the key texts and tables.
#include "entitydb/attr_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/resolve.h"
#include "runtime/heap.h"

using entitydb_test::live_of;
using entitydb_test::raised;

namespace {

// Attribute numbers of the test tables.
constexpr std::int32_t REF_LIST_NUMBER = 20;
// Doubles as the index into names and as the number field of the ROWS key, so the row class bound
// in SetUp and the key meet through this one value.
constexpr std::int32_t ROWS_NUMBER = 21;
constexpr std::int32_t REF_NUMBER = 30;

constexpr attribute_key INT1 = attribute_key_make_plain(10, 1, VALUE_TYPE_INT32);
// INT1 and INT2 differ in number as well as in width, so both can sit on one entity without exact
// key comparison confusing them. A row of INT2 takes two elements, which is what separates row
// counts from element counts in the tables below.
constexpr attribute_key INT2 = attribute_key_make_plain(14, 2, VALUE_TYPE_INT32);
constexpr attribute_key DBL2 = attribute_key_make_plain(11, 2, VALUE_TYPE_FLOAT64);
constexpr attribute_key TYPE1 = attribute_key_make_plain(12, 1, VALUE_TYPE_TYPE1);
constexpr attribute_key REFUSED = attribute_key_make_plain(15, 1, VALUE_TYPE_REFUSED);
// Built from its bits: the attribute number starts at bit 5 and the width at bit 16, the same
// layout that the expected key texts in KeyTexts show.
constexpr attribute_key TEXT = KEY_TEXT_BIT | (13u << 5) | (1u << 16);
constexpr attribute_key ROWS = KEY_LIST_BIT | (ROWS_NUMBER << 5) | (1u << 16);
constexpr attribute_key REF_ROWS =
    KEY_LIST_BIT | KEY_REFERENCE_BIT | (REF_LIST_NUMBER << 5) | (2u << 16);
// The inverse side carries neither the list bit nor the width 2 of REF_ROWS: a target holds a
// plain reference back, not a row record. The shared number and reference kind are what tie the
// two keys together.
constexpr attribute_key REF_ROWS_INVERSE =
    attribute_key_make_reference(REF_LIST_NUMBER, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key REF = attribute_key_make_reference(REF_NUMBER, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key REF_INVERSE =
    attribute_key_make_reference(REF_NUMBER, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key MANAGED = KEY_MANAGED_BIT | (31u << 5) | (1u << 16);
// The same number and width as MANAGED with 2 in the mode bits from bit 29. Because keys are
// compared exactly, an entity can hold a node under each of them side by side.
constexpr attribute_key MANAGED_COUNTED = MANAGED | (2u << 29);

// The names table points at this variable instead of holding a class id, so SetUp can define the
// classes anew for each test and the entries still lead to the current ids.
class_id ref_row_class = CLASS_NONE;    // rows of REF_ROWS: reference at 1, int at 2
class_id plain_row_class = CLASS_NONE;  // rows of ROWS: one int at 1
// The second number of a descriptor is the field's position and the third its location in the
// record: position 2 lies at location 4, behind the 32-bit reference at location 0.
constexpr field_descriptor ref_row_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                               {0, 2, 4, 1, 0, FIELD_INT32}};
constexpr field_descriptor plain_row_fields[] = {{0, 1, 0, 1, 0, FIELD_INT32}};

// SetUp binds the address of these entries, so the vector must outlive the tests and must not be
// resized after that. Entries left unnamed serve the tests of keys without a name.
std::vector<attribute_name_entry> names(ATTRIBUTE_NUMBERS);

class AttributeEngine : public testing::Test {
protected:
    // The order matters: the store has to be running before classes are defined in it, and both
    // row classes need their ids before any test makes a list row.
    void SetUp() override {
        handle_tables_init();
        root = entitydb_test::bare_store_start("model");
        ref_row_class = class_define("test_ref_row", CLASS_NONE, 2);
        // Declares word 0 of the two-word row as a reference, in agreement with the first entry of
        // ref_row_fields. The int in word 1 is left out.
        class_word_kinds_set(ref_row_class, 0, 1, WORD_REF);
        plain_row_class = class_define("test_plain_row", CLASS_NONE, 1);
        names[REF_LIST_NUMBER] = {"members", &ref_row_class, ref_row_fields, {}, 2};
        names[ROWS_NUMBER] = {"steps", &plain_row_class, plain_row_fields, {}, 1};
        names[REF_NUMBER] = {"parent", nullptr, nullptr, {}, 0};
        names[31] = {"holder", nullptr, nullptr, {}, 0};
        names[10] = {"size", nullptr, nullptr, {}, 0};
        // Replaces the names but passes the bound key pairs straight back. Running it for each
        // test also undoes the attr_tables_bind call at the end of KeyTexts.
        attribute_tables_bind(names.data(), attribute_key_pairs());
        attachment_table_create();
    }

    persistent_object* entity() { return entitydb_test::bare_entity(root); }

    // Goes through the node's current value on each call. A pointer taken before an append, a gap
    // or a deletion should not be kept, since the block may have been replaced or moved.
    static std::uint32_t* slots(persistent_object* node) {
        return value_block_elements(object_at(attribute_node_value(node)));
    }
    // Counts elements, not rows: three rows of INT2 answer 6. It needs an array node, because a
    // single node has its value where an array node has the block.
    static std::int32_t elements(persistent_object* node) {
        return value_block_count(object_at(attribute_node_value(node)));
    }
    // Takes a copy, so a test can hold the old contents and compare them after the engine has
    // changed the block. It reads 32-bit elements; doubles are read through value_block_doubles
    // instead.
    static std::vector<std::uint32_t> words(persistent_object* node) {
        return {slots(node), slots(node) + elements(node)};
    }
    // Walks the whole chain, where attr_node_find stops at the first match. This way a one-value
    // node left behind its new array node would show up as a count of 2.
    static std::int32_t nodes_with(persistent_object* entity, attribute_key key) {
        std::int32_t count = 0;
        for (persistent_object* node = entity_record_first_node(entity); node != nullptr;
             node = attribute_node_next(node))
            count += attribute_node_key(node) == key ? 1 : 0;
        return count;
    }
    // Appends whole rows of values to a 32-bit attribute (ints, type-1 halves, references, texts)
    // and writes the values into them (one value of a single node into the node).
    static persistent_object* fill(persistent_object* entity, attribute_key key,
                                   const std::vector<std::uint32_t>& values) {
        // References and texts take one element per row whatever the key's width says. For the
        // others the width counts, doubled for type 1: {1, 2, 3, 4} under TYPE1 is 4 / (1 * 2) = 2
        // rows.
        std::int32_t per_row = 1;
        if (!attribute_key_is_reference(key) && !attribute_key_is_text(key))
            per_row = attribute_key_width(key) *
                      (attribute_key_value_type(key) == VALUE_TYPE_TYPE1 ? 2 : 1);
        // The values must form whole rows and must not be empty: the division rounds down while
        // the loop below writes every value, and no rows for a missing attribute would answer a
        // null node.
        const auto rows = static_cast<std::int32_t>(values.size()) / per_row;
        std::int32_t first = 0;
        persistent_object* node = attr_find_or_create(entity, key, rows, &first);
        // The engine picks the node form, so it is read back after the append. A single node has
        // no block, and here it stands for exactly one value.
        if (attribute_node_kind_is_single(attribute_node_kind_of(node))) {
            attribute_node_value_set(node, values.at(0));
            return node;
        }
        persistent_object* block = object_at(attribute_node_value(node));
        // The elements are written directly and not through one of the attr setters, so the
        // barrier on the block has to come before the writes.
        object_barrier(block);
        // Turns the first new row into an element index, which keeps rows from an earlier fill
        // intact: new row 2 of a width-2 attribute starts at element 4.
        const auto start = static_cast<std::size_t>(first) * static_cast<std::size_t>(per_row);
        for (std::size_t at = 0; at < values.size(); ++at)
            value_block_elements(block)[start + at] = values[at];
        return node;
    }
    // A forward reference from the entity to the target under REF (row at the end), with the
    // target's inverse entry under REF_INVERSE.
    void link(persistent_object* from, persistent_object* to) {
        // Shared by both appends: it is the new row on the source's side first and is then
        // overwritten with the new row on the target's side.
        std::int32_t row = 0;
        persistent_object* node = attr_find_or_create(from, REF, 1, &row);
        // The form can change from one call to the next. The first link of an entity makes a
        // single node, the second turns it into an array, so the kind is tested after the append.
        if (attribute_node_kind_of(node) == NODE_SINGLE_REFERENCE)
            attribute_node_value_set(node, object_id(to));
        else
            fill_at(node, row, object_id(to));
        // The engine's append does not make the other side of a link, so the inverse entry is
        // written by hand. A target linked once gets a single node here.
        persistent_object* inverse = attr_find_or_create(to, REF_INVERSE, 1, &row);
        if (attribute_node_kind_of(inverse) == NODE_SINGLE_REFERENCE)
            attribute_node_value_set(inverse, object_id(from));
        else
            fill_at(inverse, row, object_id(from));
    }
    // Takes an element index. The row numbers that link passes fit because a reference row is one
    // element wide.
    static void fill_at(persistent_object* node, std::int32_t at, std::uint32_t value) {
        persistent_object* block = object_at(attribute_node_value(node));
        object_barrier(block);
        value_block_elements(block)[at] = value;
    }

    persistent_object* root = nullptr;
};

// ---- Appending ----------------------------------------------------------------------------------

TEST_F(AttributeEngine, AppendTable) {
    struct Case {
        const char* name;
        attribute_key key;
        // Appends run in order on the same entity before the one under test; an empty list means
        // that the attribute does not exist yet.
        std::vector<std::int32_t> before;  // appends made first
        std::int32_t count;
        // A row index, unlike the element count further down: for one more row of INT2 after two,
        // the first new row is 2 while the block ends with 6 elements.
        std::int32_t first;     // expected first new row
        std::int32_t kind;      // node kind afterwards
        std::int32_t elements;  // value block elements afterwards (-1: a single node)
    };
    // Which keys start as a single node is part of the table. One int, row or reference does,
    // while one type-1 value, one text or one row of two ints is an array from the start. In "type
    // 1, two after one" the first new row is 1 and the block has (1 + 2) * 2 = 6 elements.
    const Case cases[] = {
        {"int, one value", INT1, {}, 1, 0, NODE_SINGLE_INT, -1},
        {"int, three values", INT1, {}, 3, 0, NODE_INT_ARRAY, 3},
        {"int single, one more", INT1, {1}, 1, 1, NODE_INT_ARRAY, 2},
        {"int array, two more", INT1, {3}, 2, 3, NODE_INT_ARRAY, 5},
        {"int array, none more", INT1, {2}, 0, 2, NODE_INT_ARRAY, 2},
        {"width 2, one row", INT2, {}, 1, 0, NODE_INT_ARRAY, 2},
        {"width 2, row after two", INT2, {2}, 1, 2, NODE_INT_ARRAY, 6},
        {"type 1, one value", TYPE1, {}, 1, 0, NODE_TYPE1_ARRAY, 2},
        {"type 1, two after one", TYPE1, {1}, 2, 1, NODE_TYPE1_ARRAY, 6},
        {"doubles of width 2", DBL2, {}, 2, 0, NODE_DOUBLE_ARRAY, 4},
        {"doubles, one row more", DBL2, {2}, 1, 2, NODE_DOUBLE_ARRAY, 6},
        {"texts are arrays", TEXT, {}, 1, 0, NODE_TEXT_ARRAY, 1},
        {"texts, two more", TEXT, {1}, 2, 1, NODE_TEXT_ARRAY, 3},
        {"rows, one", ROWS, {}, 1, 0, NODE_SINGLE_ROW, -1},
        {"rows, two after one", ROWS, {1}, 2, 1, NODE_ROW_LIST, 3},
        {"rows, one after two", ROWS, {2}, 1, 2, NODE_ROW_LIST, 3},
        {"reference, one", REF, {}, 1, 0, NODE_SINGLE_REFERENCE, -1},
        {"reference, one after one", REF, {1}, 1, 1, NODE_REFERENCE_ARRAY, 2},
        {"references, two after three", REF, {3}, 2, 3, NODE_REFERENCE_ARRAY, 5},
        {"managed, one", MANAGED, {}, 1, 0, NODE_MANAGED_SINGLE, -1},
        {"managed, one after one", MANAGED, {1}, 1, 1, NODE_MANAGED_ARRAY, 2},
        {"managed counted, two", MANAGED_COUNTED, {}, 2, 0, NODE_MANAGED_COUNTED_ARRAY, 2},
        {"managed counted, one", MANAGED_COUNTED, {}, 1, 0, NODE_MANAGED_COUNTED_SINGLE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistent_object* e = entity();
        std::int32_t first = -1;
        for (std::int32_t before : c.before) attr_find_or_create(e, c.key, before, &first);
        // Cleared again so that the check sees what the last call stored and not a leftover of the
        // earlier appends. This counts most for the append of no rows, which must still answer the
        // existing row count.
        first = -1;
        persistent_object* node = attr_find_or_create(e, c.key, c.count, &first);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(attribute_node_kind_of(node), c.kind);
        EXPECT_EQ(nodes_with(e, c.key), 1);
        // The lookup has to lead to the returned node. After a change of form, the old single node
        // would otherwise be found in its place.
        EXPECT_EQ(attr_node_find(e, c.key), node);
        if (c.elements >= 0) {
            EXPECT_EQ(elements(node), c.elements);
        }
    }
    persistent_object* e = entity();
    std::int32_t first = 0;
    // The refusals must come before anything is linked, as the empty chain at the end shows. A
    // negative count is an error, unlike a count of 0, which warns.
    EXPECT_EQ(raised([&] { attr_find_or_create(e, REFUSED, 1, &first); }), ENTITY_BAD_KEY);
    EXPECT_EQ(raised([&] { attr_find_or_create(e, INT1, -1, &first); }), ENTITY_BAD_ROW_RANGE);
    EXPECT_EQ(entity_record_first_node(e), nullptr);
}

TEST_F(AttributeEngine, OneValueNodeBecomesAnArrayWithItsValueInRowZero) {
    persistent_object* target = entity();
    struct Case {
        const char* name;
        attribute_key key;
        // Appending makes a type-1 array even for one value, so this form can be had only by
        // asking attr_node_create for a single node.
        bool legacy_type1;  // a single type-1 node of an older record
        std::int32_t count;
        std::int32_t elements;  // afterwards
    };
    const Case cases[] = {
        {"single int", INT1, false, 1, 2},        {"single type 1", TYPE1, true, 1, 3},
        {"single reference", REF, false, 2, 3},   {"single row", ROWS, false, 1, 2},
        {"managed single", MANAGED, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistent_object* e = entity();
        std::int32_t first = -1;
        persistent_object* single = c.legacy_type1 ? attr_node_create(e, c.key, 1)
                                                   : attr_find_or_create(e, c.key, 1, &first);
        std::uint32_t value = 7;
        std::uint32_t expected = 7;
        // Chooses what to store and what row 0 must hold afterwards. They differ for type 1, where
        // the array keeps the low 16 bits: 0x12345 becomes 0x2345.
        switch (attribute_node_kind_of(single)) {
            case NODE_SINGLE_TYPE1:
                value = 0x12345;
                expected = 0x2345;  // the 16-bit value
                break;
            case NODE_SINGLE_REFERENCE:
                value = expected = object_id(target);
                break;
            // The append already gave the node a row record. Its id is written back unchanged, so
            // the test can check that this very record moves to the array and is not replaced by a
            // fresh one.
            case NODE_SINGLE_ROW:
                value = expected = attribute_node_value(single);  // the row record made
                break;
            case NODE_MANAGED_SINGLE:
                value = expected = 99;
                break;
            default:
                break;
        }
        // A managed node takes its handle through the attr setter with the value key of its kind;
        // the other single kinds take the raw value.
        if (attribute_node_kind_of(single) == NODE_MANAGED_SINGLE)
            attr_handle_set(single, attribute_node_value_key(NODE_MANAGED_SINGLE), value);
        else
            attribute_node_value_set(single, value);
        // Read before the append, which deletes the single node: afterwards its class can no
        // longer be taken from it. The live count is compared as a difference, so other nodes of
        // the class do no harm.
        const class_id single_class = single->class_id;
        const std::int32_t nodes_live = live_of(single_class);

        persistent_object* array = attr_find_or_create(e, c.key, c.count, &first);
        EXPECT_EQ(first, 1);
        EXPECT_NE(array, single);
        EXPECT_EQ(nodes_with(e, c.key), 1);
        ASSERT_EQ(elements(array), c.elements);
        EXPECT_EQ(slots(array)[0], expected);
        // New list rows are filled with blank records, so their elements are not zero as they are
        // for the other kinds. Two live records, the old one and the new one, show that the change
        // of form neither copied nor dropped a row.
        if (c.key == ROWS) {
            EXPECT_NE(slots(array)[1], 0u);  // a new blank row record
            EXPECT_TRUE(object_is_valid(object_at(expected)));
            EXPECT_EQ(live_of(plain_row_class), 2);
        } else {
            for (std::int32_t at = 1; at < c.elements; ++at) EXPECT_EQ(slots(array)[at], 0u);
        }
        EXPECT_EQ(live_of(single_class), nodes_live - 1);  // the single node is gone
    }
}

// A count of 0 must not leave an empty node behind. The report is a mere warning, so the call
// returns null instead of unwinding, and callers have to test the result.
TEST_F(AttributeEngine, AppendingNoRowsToAMissingAttributeWarnsAndMakesNothing) {
    persistent_object* e = entity();
    std::int32_t warnings_before = 0, warnings_after = 0, errors = 0, generic = 0;
    error_counts(&warnings_before, &errors, &generic);
    std::int32_t first = -1;
    EXPECT_EQ(attr_find_or_create(e, INT1, 0, &first), nullptr);
    error_counts(&warnings_after, &errors, &generic);
    EXPECT_EQ(warnings_after, warnings_before + 1);
    // The out parameter keeps its old value in this case, so a caller must not use it when the
    // answer is null.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(entity_record_first_node(e), nullptr);
}

// ---- Gaps ---------------------------------------------------------------------------------------

TEST_F(AttributeEngine, InsertingTwoRowsAtTheTopOfThreeGivesTwoBlankRowsThenTheOldThree) {
    persistent_object* e = entity();
    std::int32_t first = 0;
    persistent_object* node = attr_find_or_create(e, ROWS, 3, &first);
    std::vector<std::uint32_t> old = words(node);
    // Gives each old record a non-zero first word, 100 to 102, so that the blank records made for
    // the gap can be told from the old ones by content as well as by id.
    for (std::int32_t at = 0; at < 3; ++at) object_words(object_at(old[at]))[0] = 100 + at;

    node = attr_insert_space(e, ROWS, 0, 2);
    ASSERT_EQ(elements(node), 5);
    const std::vector<std::uint32_t> now = words(node);
    EXPECT_NE(now[0], 0u);
    EXPECT_NE(now[1], 0u);
    // Every row owns a record of its own. One blank record shared by both rows would be deleted
    // twice when the rows go.
    EXPECT_NE(now[0], now[1]);
    EXPECT_EQ(object_words(object_at(now[0]))[0], 0u);
    EXPECT_EQ(object_words(object_at(now[1]))[0], 0u);
    // The ids move while the records stay where they are: [r0, r1, r2] becomes [new, new, r0, r1,
    // r2].
    EXPECT_EQ(std::vector<std::uint32_t>(now.begin() + 2, now.end()), old);
    EXPECT_EQ(live_of(plain_row_class), 5);  // one record per row, none left over
}

// Position and count are in rows, the value lists in elements. A gap of one row at row 1 of INT2
// therefore puts two zeros at elements 2 and 3 and moves 3, 4, 5 and 6 up by two.
TEST_F(AttributeEngine, InsertTable) {
    struct Case {
        const char* name;
        attribute_key key;
        std::vector<std::uint32_t> before;
        std::int32_t position, count;
        std::vector<std::uint32_t> after;
    };
    // A position equal to the row count is allowed and amounts to an append, as the gap at row 3
    // of three ints shows. The reference values are bare numbers without targets, since opening a
    // gap changes no links.
    const Case cases[] = {
        {"ints at row 1", INT2, {1, 2, 3, 4, 5, 6}, 1, 1, {1, 2, 0, 0, 3, 4, 5, 6}},
        {"ints at the end", INT1, {5, 6, 7}, 3, 2, {5, 6, 7, 0, 0}},
        {"ints at the top", INT1, {5, 6}, 0, 1, {0, 5, 6}},
        {"references", REF, {11, 12, 13}, 1, 2, {11, 0, 0, 12, 13}},
        {"managed", MANAGED, {21, 22}, 1, 1, {21, 0, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistent_object* e = entity();
        // Managed values are stored through attr_list_set, not by fill. The array's value key fits
        // because two values are asked for at once; one value would make a single node with a
        // different value key.
        if (c.key == MANAGED) {
            std::int32_t first = 0;
            persistent_object* node =
                attr_find_or_create(e, c.key, static_cast<std::int32_t>(c.before.size()), &first);
            for (std::size_t at = 0; at < c.before.size(); ++at)
                attr_list_set(node, attribute_node_value_key(NODE_MANAGED_ARRAY),
                              static_cast<std::int32_t>(at), c.before[at]);
        } else {
            fill(e, c.key, c.before);
        }
        persistent_object* node = attr_insert_space(e, c.key, c.position, c.count);
        EXPECT_EQ(words(node), c.after);
    }

    // Doubles move by rows of their own width.
    persistent_object* e = entity();
    std::int32_t first = 0;
    persistent_object* node = attr_find_or_create(e, DBL2, 2, &first);
    double* values = value_block_doubles(object_at(attribute_node_value(node)));
    for (int at = 0; at < 4; ++at) values[at] = 1.5 + at;
    node = attr_insert_space(e, DBL2, 1, 1);
    // Fetched again because the insertion made the block larger, and the earlier pointer may no
    // longer lead to it.
    values = value_block_doubles(object_at(attribute_node_value(node)));
    ASSERT_EQ(elements(node), 6);
    // Row 1 starts at element 2, so the gap separates 2.5 from 3.5. A move that counted elements
    // in place of rows would split the first row.
    const double expected[] = {1.5, 2.5, 0.0, 0.0, 3.5, 4.5};
    for (int at = 0; at < 6; ++at) EXPECT_EQ(values[at], expected[at]) << at;  // exact: moved

    // Texts: the records move, the gap is empty.
    persistent_object* t = entity();
    node = attr_find_or_create(t, TEXT, 2, &first);
    attr_strings_set(node, attribute_node_value_key(NODE_TEXT_ARRAY), 0, "a");
    attr_strings_set(node, attribute_node_value_key(NODE_TEXT_ARRAY), 1, "b");
    node = attr_insert_space(t, TEXT, 1, 1);
    const attr_key texts = attribute_node_value_key(NODE_TEXT_ARRAY);
    EXPECT_STREQ(attr_strings_get(node, texts, 0), "a");
    // The gap in a text array holds no text at all, which reads as null and not as an empty
    // string.
    EXPECT_EQ(attr_strings_get(node, texts, 1), nullptr);
    EXPECT_STREQ(attr_strings_get(node, texts, 2), "b");
}

TEST_F(AttributeEngine, InsertRefusals) {
    persistent_object* e = entity();
    fill(e, INT1, {1, 2, 3});
    struct Case {
        attribute_key key;
        std::int32_t position, count;
        message_code code;
    };
    // With three rows, position 4 is the first one refused; position 3 would still be the end. The
    // range is refused for an existing attribute, while the two bad keys name attributes that the
    // entity does not have.
    const Case cases[] = {
        {INT1, 4, 1, ENTITY_BAD_ROW_RANGE},  {INT1, -1, 1, ENTITY_BAD_ROW_RANGE},
        {INT1, 0, -2, ENTITY_BAD_ROW_RANGE}, {TYPE1, 0, 2, ENTITY_BAD_KEY},
        {REFUSED, 0, 1, ENTITY_BAD_KEY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raised([&] { attr_insert_space(e, c.key, c.position, c.count); }), c.code)
            << std::hex << c.key;
    // The refused ranges must be found before the array grows, so neither its length nor its
    // values may have changed.
    EXPECT_EQ(words(attr_node_find(e, INT1)), (std::vector<std::uint32_t>{1, 2, 3}));
    // A missing attribute with one value asked is made as a single node: nothing to move.
    persistent_object* single = attr_insert_space(e, ROWS, 0, 1);
    EXPECT_EQ(attribute_node_kind_of(single), NODE_SINGLE_ROW);
}

// ---- Deleting values, texts and rows ------------------------------------------------------------

TEST_F(AttributeEngine, DeleteTable) {
    struct Case {
        const char* name;
        attribute_key key;
        std::vector<std::uint32_t> before;  // empty: a single node of value 9
        std::int32_t first, count;
        message_code code;
        // The surviving elements in order. A code of 0 in the field above means that no error was
        // raised; where one is expected, this list repeats the old contents.
        std::vector<std::uint32_t> after;  // empty: the node is gone
    };
    // First and count are rows. In "a row of two ints" rows 1 and 2 are elements 2 to 5, leaving
    // {1, 2}. In "rows past the end" 2 + 2 = 4 exceeds the three rows, and the whole request is
    // refused instead of being cut to fit. Zero references have no target, so no inverse link is
    // looked for.
    const Case cases[] = {
        {"all ints", INT1, {1, 2, 3}, 0, 3, 0, {}},
        {"one int", INT1, {1, 2, 3}, 1, 1, 0, {1, 3}},
        {"a row of two ints", INT2, {1, 2, 3, 4, 5, 6}, 1, 2, 0, {1, 2}},
        {"rows past the end",
         INT2,
         {1, 2, 3, 4, 5, 6},
         2,
         2,
         ENTITY_BAD_ROW_RANGE,
         {1, 2, 3, 4, 5, 6}},
        {"a row before the first", INT1, {1, 2}, -1, 1, ENTITY_BAD_ROW_RANGE, {1, 2}},
        {"a negative count", INT1, {1, 2}, 0, -1, ENTITY_BAD_ROW_RANGE, {1, 2}},
        {"the single int", INT1, {}, 0, 1, 0, {}},
        {"row 1 of a single int", INT1, {}, 1, 1, ENTITY_BAD_ROW_RANGE, {9}},
        {"type-1 row", TYPE1, {1, 2, 3, 4}, 0, 1, 0, {3, 4}},
        {"references without targets", REF, {0, 0, 0}, 0, 2, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistent_object* e = entity();
        persistent_object* node = nullptr;
        if (c.before.empty()) {
            std::int32_t first = 0;
            node = attr_find_or_create(e, c.key, 1, &first);
            attribute_node_value_set(node, 9);
        } else {
            node = fill(e, c.key, c.before);
        }
        persistent_object* chain = nullptr;
        EXPECT_EQ(raised([&] { attr_delete_range(e, c.key, c.first, c.count, 1, 1, &chain); }),
                  c.code);
        persistent_object* now = attr_node_find(e, c.key);
        // Three outcomes: the node is gone with its last row, a refused delete left a single node
        // as it was, or an array was shortened. An array cut down to one row is still read as an
        // array.
        if (c.after.empty()) {
            EXPECT_EQ(now, nullptr);
        } else if (attribute_node_kind_is_single(attribute_node_kind_of(now))) {
            EXPECT_EQ(std::vector<std::uint32_t>{attribute_node_value(now)}, c.after);
        } else {
            EXPECT_EQ(words(now), c.after);
        }
        // Values, and references without targets, cannot start a cascade, so no deleted entity may
        // be collected.
        EXPECT_EQ(chain, nullptr);
    }
    persistent_object* e = entity();
    persistent_object* chain = nullptr;
    // Deleting from a missing attribute is an error even for a valid row, in contrast to
    // appending, which makes the node.
    EXPECT_EQ(raised([&] { attr_delete_range(e, INT1, 0, 1, 1, 1, &chain); }), ENTITY_NO_ATTRIBUTE);
}

TEST_F(AttributeEngine, DeletingRowsTextsAndDoublesTakesTheirRecordsAlong) {
    persistent_object* e = entity();
    persistent_object* chain = nullptr;
    std::int32_t first = 0;
    persistent_object* rows = attr_find_or_create(e, ROWS, 3, &first);
    // The record ids are copied first, so that the check can tell which records survived and not
    // just how many.
    const std::vector<std::uint32_t> records = words(rows);
    attr_delete_range(e, ROWS, 1, 1, 1, 1, &chain);
    EXPECT_EQ(words(attr_node_find(e, ROWS)), (std::vector<std::uint32_t>{records[0], records[2]}));
    EXPECT_EQ(live_of(plain_row_class), 2);
    // The two rows left are the entire attribute by now. Deleting them has to remove the node and
    // both records together.
    attr_delete_range(e, ROWS, 0, 2, 1, 1, &chain);
    EXPECT_EQ(attr_node_find(e, ROWS), nullptr);
    EXPECT_EQ(live_of(plain_row_class), 0);

    persistent_object* texts = attr_find_or_create(e, TEXT, 3, &first);
    const attr_key text_key = attribute_node_value_key(NODE_TEXT_ARRAY);
    for (std::int32_t at = 0; at < 3; ++at)
        attr_strings_set(texts, text_key, at, std::string(1, static_cast<char>('a' + at)).c_str());
    // A baseline instead of a fixed number: the test relies on the difference of one and not on
    // what other text records the store may hold.
    const std::int32_t text_records = live_of(text_record_class);
    attr_delete_range(e, TEXT, 1, 1, 1, 1, &chain);
    texts = attr_node_find(e, TEXT);
    ASSERT_EQ(elements(texts), 2);
    EXPECT_STREQ(attr_strings_get(texts, text_key, 0), "a");
    EXPECT_STREQ(attr_strings_get(texts, text_key, 1), "c");
    EXPECT_EQ(live_of(text_record_class), text_records - 1);

    persistent_object* doubles = attr_find_or_create(e, DBL2, 2, &first);
    double* values = value_block_doubles(object_at(attribute_node_value(doubles)));
    for (int at = 0; at < 4; ++at) values[at] = 0.25 * at;
    // Row 0 of width 2 is the pair 0.0 and 0.25, so 0.5 and 0.75 move down to elements 0 and 1.
    // The node itself stays, but its block is fetched again before reading.
    attr_delete_range(e, DBL2, 0, 1, 1, 1, &chain);
    values = value_block_doubles(object_at(attribute_node_value(doubles)));
    ASSERT_EQ(elements(doubles), 2);
    EXPECT_EQ(values[0], 0.5);  // exact: moved, not computed
    EXPECT_EQ(values[1], 0.75);

    std::int32_t first_row = 0;
    // One row makes a single node, which has no block to count rows in. It must still refuse row
    // 1, and deleting row 0 must take the row record along with the node.
    attr_find_or_create(e, ROWS, 1, &first_row);
    EXPECT_EQ(raised([&] { attr_delete_range(e, ROWS, 1, 1, 1, 1, &chain); }),
              ENTITY_BAD_ROW_RANGE);
    attr_delete_range(e, ROWS, 0, 1, 1, 1, &chain);
    EXPECT_EQ(attr_node_find(e, ROWS), nullptr);
    EXPECT_EQ(live_of(plain_row_class), 0);
}

// ---- Deleting references ------------------------------------------------------------------------

TEST_F(AttributeEngine, DeletingReferenceRowsTakesOffTheirInverseLinks) {
    struct Case {
        const char* name;
        std::int32_t inverse_mode;
        std::int32_t first, count;
        // Each target is linked once, so losing that link removes its whole inverse node. The
        // presence of the node is therefore enough to test.
        std::vector<bool> target_kept_link;  // of the three targets, afterwards
        std::int32_t rows_left;
    };
    // Modes 1 and 3 take off the targets' inverse entries for the deleted rows, while mode 2
    // shortens this side and leaves the targets' entries standing.
    const Case cases[] = {
        {"first two, links removed", 1, 0, 2, {false, false, true}, 1},
        {"the middle one", 3, 1, 1, {true, false, true}, 2},
        {"all, the node goes", 1, 0, 3, {false, false, false}, 0},
        {"targets left alone", 2, 0, 2, {true, true, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistent_object* e = entity();
        persistent_object* targets[] = {entity(), entity(), entity()};
        for (persistent_object* target : targets) link(e, target);
        persistent_object* chain = nullptr;
        // The test plays the top-level delete operation here: it forgets old mark records before
        // the work and checks afterwards that the range delete closed its own.
        pending_marks_reset();
        attr_delete_range(e, REF, c.first, c.count, c.inverse_mode, 2, &chain);
        pending_marks_check_empty();
        for (int at = 0; at < 3; ++at)
            EXPECT_EQ(attr_node_find(targets[at], REF_INVERSE) != nullptr,
                      c.target_kept_link[static_cast<std::size_t>(at)])
                << at;
        persistent_object* node = attr_node_find(e, REF);
        EXPECT_EQ(node == nullptr ? 0 : elements(node), c.rows_left);
        if (c.rows_left > 0) {
            // No case that keeps a row deletes the last one, so the third target must end up in
            // the last remaining row. After the middle row goes, that is row 1 of two.
            EXPECT_EQ(slots(node)[c.rows_left - 1], object_id(targets[2]));
        }
    }

    // A single reference: the node goes, then the target's link.
    persistent_object* e = entity();
    persistent_object* target = entity();
    link(e, target);
    persistent_object* chain = nullptr;
    // The refused delete must leave both sides of the link as they were, or the valid delete that
    // follows would fail for want of the inverse node.
    EXPECT_EQ(raised([&] { attr_delete_range(e, REF, 1, 1, 1, 2, &chain); }), ENTITY_BAD_ROW_RANGE);
    attr_delete_range(e, REF, 0, 1, 1, 2, &chain);
    EXPECT_EQ(attr_node_find(e, REF), nullptr);
    EXPECT_EQ(attr_node_find(target, REF_INVERSE), nullptr);
}

TEST_F(AttributeEngine, DeletingReferenceListRowsDeletesTheirRecords) {
    persistent_object* e = entity();
    persistent_object* targets[] = {entity(), entity(), entity()};
    std::int32_t first = 0;
    persistent_object* list = attr_find_or_create(e, REF_ROWS, 3, &first);
    for (int at = 0; at < 3; ++at) {
        // The reference lies in word 0 of the row record, and the list element holds just the
        // record's id. The engine has to go through the row's fields to find the target.
        object_words(object_at(slots(list)[at]))[0] = object_id(targets[at]);
        std::int32_t row = 0;
        // The helper link cannot be used here, as it writes under REF and puts the target straight
        // into the element. One appended inverse entry is a single node, so its value can be set
        // directly.
        persistent_object* inverse = attr_find_or_create(targets[at], REF_ROWS_INVERSE, 1, &row);
        attribute_node_value_set(inverse, object_id(e));
    }
    const std::uint32_t kept_first = slots(list)[0], kept_last = slots(list)[2];
    persistent_object* chain = nullptr;
    attr_delete_range(e, REF_ROWS, 1, 1, 1, 2, &chain);
    EXPECT_EQ(words(attr_node_find(e, REF_ROWS)),
              (std::vector<std::uint32_t>{kept_first, kept_last}));
    // The deleted row takes its record along, while the target entity stays and loses just its
    // inverse node.
    EXPECT_EQ(live_of(ref_row_class), 2);
    EXPECT_EQ(attr_node_find(targets[1], REF_ROWS_INVERSE), nullptr);
    EXPECT_NE(attr_node_find(targets[0], REF_ROWS_INVERSE), nullptr);
    // Removes the whole node with inverse mode 0, which still takes off the targets' links, unlike
    // mode 2. The two remaining row records must go as well.
    attr_node_remove(e, attr_node_find(e, REF_ROWS), 0, 2, &chain);
    EXPECT_EQ(live_of(ref_row_class), 0);
    EXPECT_EQ(attr_node_find(targets[2], REF_ROWS_INVERSE), nullptr);
}

// Regression: rows that a nested delete of the same array marked (the cascade of an inverse link
// coming back to this entity) must not be handled again; with the inverse links already gone a
// second handling raises 630055. The nested deletes here overlap at row 2.
TEST_F(AttributeEngine, NestedDeletesOnlyMarkAndEachRowIsHandledOnce) {
    persistent_object* e = entity();
    persistent_object* targets[] = {entity(), entity(), entity(), entity()};
    for (persistent_object* target : targets) link(e, target);
    persistent_object* node = attr_node_find(e, REF);
    pending_marks_reset();
    // An open record for the node is what makes the calls below act as nested ones: they find it,
    // mark their rows in it and leave the closing of gaps to its owner.
    pending_marks* owner = pending_marks_open(node);  // as the outer delete holds it
    persistent_object* chain = nullptr;
    // Marks rows 1 and 2 and takes off the links of their targets at once. The array keeps its
    // length, so the row numbers of an outer loop stay valid.
    attr_delete_range(e, REF, 1, 2, 1, 2, &chain);
    EXPECT_EQ(elements(node), 4);  // gaps are the owner's to close
    EXPECT_EQ(owner->marked, 2);
    EXPECT_EQ(owner->lowest, 1);
    // Covers rows 2 and 3, of which row 2 is already marked. Only row 3 is new, which makes three
    // marks; the node removal that follows adds row 0 and brings the count to 4.
    attr_delete_range(e, REF, 2, 2, 1, 2, &chain);
    attr_node_remove(e, node, 0, 2, &chain);
    EXPECT_EQ(owner->marked, 4);
    // The owner still works on this node, so a nested removal may mark its rows but must leave the
    // node in the chain.
    EXPECT_EQ(attr_node_find(e, REF), node);  // not unlinked by a nested removal
    for (persistent_object* target : targets)
        EXPECT_EQ(attr_node_find(target, REF_INVERSE), nullptr);
    // The owner's part ends here without a compaction, because the test is about the marking.
    // Closing the record is still needed, or the check below would report it.
    pending_marks_close(owner);
    pending_marks_check_empty();
}

TEST_F(AttributeEngine, CompactionKeepsOrderAndStubRecords) {
    // A reference array [a, stub, b, stub2, c] loses rows 0 and 2; the stubs' records follow
    // them, so that loading a stub later patches the element at its new place.
    persistent_object* e = entity();
    persistent_object* a = entity();
    persistent_object* c = entity();
    persistent_object* stub = stub_create(entity_record_class(), 0, 0);
    persistent_object* stub2 = stub_create(entity_record_class(), 0, 0);
    // Elements 1 and 3 start as zero and are filled through attr_objects_set, so that each stub is
    // registered with its place in the array and not just written as an id.
    persistent_object* node = fill(e, REF, {object_id(a), 0, object_id(entity()), 0, object_id(c)});
    attr_objects_set(node, attribute_node_value_key(NODE_REFERENCE_ARRAY), 1, 1, &stub);
    attr_objects_set(node, attribute_node_value_key(NODE_REFERENCE_ARRAY), 3, 1, &stub2);
    pending_marks* marks = pending_marks_open(node);
    // Marked in falling order and once twice: the order must not matter, and the count must stay
    // at the number of different rows, since it decides the new length.
    pending_mark_set(marks, 2);
    pending_mark_set(marks, 0);
    pending_mark_set(marks, 0);  // counted once
    EXPECT_EQ(marks->marked, 2);
    // Five elements less two marked leave three: the first stub moves from 1 to 0, the second from
    // 3 to 1 and the last entity from 4 to 2. The marks are read during the pass, so the record
    // may be closed only afterwards.
    pending_marks_compact(node, marks->marked, 5, marks);
    pending_marks_close(marks);
    EXPECT_EQ(words(node),
              (std::vector<std::uint32_t>{object_id(stub), object_id(stub2), object_id(c)}));
    stub_loader_set([](persistent_object*) { return object_create(entity_record_class()); });
    persistent_object* loaded = object_refresh(stub2);
    // Loading the second stub has to change element 1, its new place, and not element 3 where it
    // was set. The other stub stays a stub in element 0.
    EXPECT_EQ(slots(node)[1], object_id(loaded));
    EXPECT_EQ(slots(node)[0], object_id(stub));
}

// Marks exist for row lists and reference arrays; an int array is refused. A null record is an
// error even for a compaction with nothing marked.
TEST_F(AttributeEngine, MarkRefusals) {
    persistent_object* e = entity();
    persistent_object* ints = fill(e, INT1, {1, 2});
    persistent_object* refs = fill(e, REF, {0, 0});
    EXPECT_EQ(raised([&] { pending_marks_open(ints); }), ENTITY_BAD_KEY);
    EXPECT_EQ(raised([] { pending_mark_set(nullptr, 0); }), ENTITY_MARKS_MISSING);
    EXPECT_EQ(raised([&] { pending_marks_compact(refs, 0, 2, nullptr); }), ENTITY_MARKS_MISSING);
    pending_marks* marks = pending_marks_open(refs);
    EXPECT_EQ(pending_marks_find(refs), marks);
    EXPECT_EQ(pending_marks_find(ints), nullptr);
    // The array has two elements, so index 2 is the first outside the bits. The record stays open
    // after this error, which the next check depends on.
    EXPECT_EQ(raised([&] { pending_mark_set(marks, 2); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([] { pending_marks_check_empty(); }), ENTITY_MARKS_OPEN);
    pending_marks_close(marks);
    pending_marks_check_empty();
}

// ---- Removing nodes -----------------------------------------------------------------------------

TEST_F(AttributeEngine, RemovingManagedNodesTakesTheirAttachments) {
    struct Case {
        const char* name;
        attribute_key key;
        std::int32_t values;
        std::int32_t inverse_mode;
        bool attached_after;
    };
    // Attachments go with a managed node unless the removal uses mode 2 or the key is the counted
    // one, whose attachment outlives its node even in mode 0.
    const Case cases[] = {
        {"single", MANAGED, 1, 0, false},
        {"array", MANAGED, 2, 0, false},
        {"removal only", MANAGED, 2, 2, true},
        {"counted key", MANAGED_COUNTED, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistent_object* e = entity();
        const entity_tag tag = entity_record_tag(e);
        std::int32_t first = 0;
        persistent_object* node = attr_find_or_create(e, c.key, c.values, &first);
        for (std::int32_t at = 0; at < c.values; ++at) {
            // The tag of a new entity serves as the handle, so each value has an attachment of its
            // own and can be checked separately.
            const std::uint32_t handle = entity_record_tag(entity());
            if (attribute_node_kind_is_single(attribute_node_kind_of(node)))
                attr_handle_set(node, attribute_node_value_key(attribute_node_kind_of(node)),
                                handle);
            else
                attr_list_set(node, attribute_node_value_key(attribute_node_kind_of(node)), at,
                              handle);
            attachment_add(tag, handle);
        }
        // Collected before the removal, because the node that holds the handles no longer exists
        // afterwards. One value means a single node here, so the count alone picks the right
        // getter.
        std::vector<std::uint32_t> handles;
        const attr_key values = attribute_node_value_key(attribute_node_kind_of(node));
        for (std::int32_t at = 0; at < c.values; ++at)
            handles.push_back(c.values == 1 ? attr_handle_get(node, values)
                                            : attr_list_get(node, values, at));
        persistent_object* chain = nullptr;
        attr_node_remove(e, node, c.inverse_mode, 2, &chain);
        EXPECT_EQ(attr_node_find(e, c.key), nullptr);
        for (std::uint32_t handle : handles)
            EXPECT_EQ(attachment_has(tag, handle) != 0, c.attached_after);
    }
}

TEST_F(AttributeEngine, ManagedRefsRemovedLegacyRefsConverted) {
    persistent_object* e = entity();
    persistent_object* held = entity();
    const entity_tag held_tag = entity_record_tag(held);
    // A plain attribute on the same entity must survive the removal, which chooses nodes by the
    // managed bit and not by position in the chain.
    fill(e, INT1, {4});
    std::int32_t first = 0;
    attr_find_or_create(e, MANAGED, 2, &first);
    attr_find_or_create(e, MANAGED_COUNTED, 1, &first);
    entity_managed_refs_remove(e);
    EXPECT_EQ(attr_node_find(e, MANAGED), nullptr);
    EXPECT_EQ(attr_node_find(e, MANAGED_COUNTED), nullptr);
    EXPECT_NE(attr_node_find(e, INT1), nullptr);

    // Legacy single managed references become managed single nodes holding the handle; the
    // counted kind also lets go of the attachment.
    for (attribute_key key : {MANAGED, MANAGED_COUNTED}) {
        // Built by hand, since the engine's own routines make the current managed forms. The old
        // first node becomes the next one before the head is replaced; the other way round, the
        // rest of the chain would be lost.
        persistent_object* legacy =
            object_create(attribute_node_kind_class(NODE_LEGACY_MANAGED_SINGLE));
        attribute_node_key_set(legacy, key);
        attribute_node_value_set(legacy, object_id(held));
        attribute_node_next_set(legacy, entity_record_first_node(e));
        entity_record_first_node_set(e, legacy);
    }
    attachment_add(entity_record_tag(e), held_tag);
    entity_legacy_refs_convert(e);
    for (attribute_key key : {MANAGED, MANAGED_COUNTED}) {
        persistent_object* node = attr_node_find(e, key);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(attribute_node_kind_is_single(attribute_node_kind_of(node)));
        // The legacy node holds the id of the held entity's record, the converted one a handle
        // that equals the entity's tag. The conversion therefore changes the value and not just
        // the kind of node.
        EXPECT_EQ(attr_handle_get(node, attribute_node_value_key(attribute_node_kind_of(node))),
                  held_tag);
    }
    EXPECT_EQ(attachment_has(entity_record_tag(e), held_tag), 0);
    // One node for each of the two keys: the legacy nodes must be replaced and not left in the
    // chain beside the new ones.
    EXPECT_EQ(nodes_with(e, MANAGED) + nodes_with(e, MANAGED_COUNTED), 2);
}

TEST_F(AttributeEngine, UnlinkKeepsTheRestOfTheChain) {
    persistent_object* e = entity();
    fill(e, INT1, {1});
    fill(e, INT2, {1, 2});
    fill(e, TEXT, {0});
    // New nodes go to the front of the chain, so INT2 lies between TEXT and INT1. Removing it
    // needs the node before it to be joined to the node after it.
    persistent_object* middle = attr_node_find(e, INT2);
    attr_node_unlink(e, middle);
    EXPECT_NE(attr_node_find(e, INT1), nullptr);
    EXPECT_NE(attr_node_find(e, TEXT), nullptr);
    EXPECT_EQ(attr_node_find(e, INT2), nullptr);
    // A new entity has no attributes, so the inner lookup answers null and this call tests a null
    // node.
    EXPECT_EQ(raised([&] { attr_node_unlink(e, attr_node_find(entity(), INT1)); }),
              GENERIC_ERROR_CODE);
    // This node has the same key as one in the entity's own chain but belongs to another entity.
    // It must be refused, because unlinking goes by the node itself and not by its key.
    persistent_object* stranger = attr_node_create(entity(), INT1, 1);
    EXPECT_EQ(raised([&] { attr_node_unlink(e, stranger); }), GENERIC_ERROR_CODE);
    EXPECT_NE(attr_node_find(e, INT1), nullptr);
}

// ---- Keys and tables ----------------------------------------------------------------------------

TEST_F(AttributeEngine, KeyTexts) {
    struct Case {
        attribute_key key;
        std::string text;
    };
    // Without a name in the table the text falls back to the number and the key word. For number
    // 500 with width 1 that is 500 * 32 = 0x3e80 plus 0x10000, hence 0x00013e80. The mode turns a
    // name round for reference and managed keys, but not for plain values.
    const Case cases[] = {
        {REF, "parent"},
        {REF_INVERSE, "tnerap"},
        {MANAGED | (1u << 29), "redloh"},
        {MANAGED, "holder"},
        {INT1, "size"},
        {INT1 | (1u << 29), "size"},  // bit 29 of a plain value key is no inverse mode
        {attribute_key_make_plain(0, 3, 0), "0 (key 0x00030000)"},
        {attribute_key_make_plain(500, 1, 0), "500 (key 0x00013e80)"},
    };
    // Compares the characters and not the pointer, which would prove nothing with one shared
    // buffer. The text is used before the next call overwrites it.
    for (const Case& c : cases) EXPECT_EQ(attr_key_text(c.key), c.text) << std::hex << c.key;
    EXPECT_EQ(attr_row_class(REF_ROWS), ref_row_class);
    EXPECT_EQ(attr_row_class(REF), CLASS_NONE);
    const field_descriptor* field = attr_field_descriptor(REF_ROWS, 2);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->location, 4u);
    EXPECT_EQ(raised([] { attr_field_descriptor(REF_ROWS, 9); }), GENERIC_ERROR_CODE);

    // Swaps the test names for the program's own tables, so checks that need the test names have
    // to come before it.
    attr_tables_bind();
    EXPECT_EQ(attribute_key_pair_other(attribute_key_make_reference(12, 0, 0)),
              attribute_key_make_reference(12, 0, 1));
    // The name "parent" is gone with the test table, so the same key now gives its number: 30 * 32
    // = 0x3c0, plus 0x10000 for width 1 and the reference bit.
    EXPECT_EQ(std::string(attr_key_text(REF)), "30 (key 0x000103c1)");
}

TEST_F(AttributeEngine, KeyOfValueAndRekey) {
    persistent_object* e = entity();
    const entity_tag tag = entity_record_tag(e);
    persistent_object* ints = fill(e, INT1, {1, 2});
    std::int32_t first = 0;
    persistent_object* rows = attr_find_or_create(e, ROWS, 2, &first);
    // Three ways to the same answer: from the node, from its value block, and from a row record
    // two steps down in a list. An entity of its own belongs to no attribute and is reported.
    EXPECT_EQ(attr_key_of_value(tag, ints), INT1);
    EXPECT_EQ(attr_key_of_value(tag, object_at(attribute_node_value(ints))), INT1);
    EXPECT_EQ(attr_key_of_value(tag, object_at(slots(rows)[1])), ROWS);
    EXPECT_EQ(raised([&] { attr_key_of_value(tag, entity()); }), GENERIC_ERROR_CODE);

    const attribute_key renamed = attribute_key_make_plain(40, 1, 0);
    // The node stays the same object and just answers to another key, so pointers to it remain
    // good while lookups under the old key fail.
    EXPECT_EQ(attr_node_rekey(tag, INT1, renamed), renamed);
    EXPECT_EQ(attr_node_find(e, INT1), nullptr);
    EXPECT_EQ(attr_node_find(e, renamed), ints);
    EXPECT_EQ(attr_node_rekey(tag, INT1, renamed), 0u);
    // Tag 0 leads to no entity and is answered with 0, as a missing node is, and not with an
    // error.
    EXPECT_EQ(attr_node_rekey(0, INT1, renamed), 0u);
}

TEST_F(AttributeEngine, InverseNodeOfAKey) {
    persistent_object* e = entity();
    persistent_object* target = entity();
    link(e, target);
    // The given key is the one on the other side of the link, so the lookup works in both
    // directions: the forward key finds the inverse node and the inverse key the forward node.
    EXPECT_EQ(attr_inverse_node_get(target, REF), attr_node_find(target, REF_INVERSE));
    EXPECT_EQ(attr_inverse_node_get(e, REF_INVERSE), attr_node_find(e, REF));
    // The source has a node under REF but none under the inverse key, which is the one looked for.
    // Having the forward node does not help.
    EXPECT_EQ(raised([&] { attr_inverse_node_get(e, REF); }), ENTITY_NO_ATTRIBUTE);
    EXPECT_EQ(raised([&] { attr_inverse_node_get(target, REF | (2u << 29)); }),
              ENTITY_BAD_INVERSE_MODE);
    EXPECT_EQ(raised([&] { attr_node_get(e, INT1); }), ENTITY_NO_ATTRIBUTE);
}

}  // namespace
