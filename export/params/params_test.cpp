// The parameter database: lookup order, typed access, parsing and formatting of values, choice
// matching, text lists and the apply step, on trees read from small defaults files and from the
// one the build generates.
#include "export/params/params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "export/params/param_names.h"

namespace {

// Hands the fixture's bytes to the defaults reader under the name "fixture" and returns its
// status, 0 when the tree was read. The tests then reach the tree through param_root_table().
std::int32_t read_bytes(const fixture::Bytes& bytes) {
    return defaults_file_read_bytes(bytes.data.data(), bytes.data.size(), "fixture");
}

// A tree whose names meet in several places:
//   root: [sub-table: x (int 7)], x (text), act (action), gap (line),
//         rows (records; row table: rows (text), y (int 3)), y (int 5)
fixture::Bytes meeting_names_tree() {
    // The inner x is an int and the outer x is a text, so the kind alone shows which of the two a
    // lookup met.
    fixture::Bytes sub;
    sub.table(1).item(PARAM_KIND_INT, "x").word(0).word(100).text("7");
    fixture::Bytes rows;
    // The count given to table() has to equal the items that follow it: two here, the text called
    // rows and the int y. The first shares its name with the record list that holds it.
    rows.table(2)
        .item(PARAM_KIND_TEXT, "rows")
        .word(0)
        .text("inner")
        .item(PARAM_KIND_INT, "y")
        .word(0)
        .word(9)
        .text("3");
    fixture::Bytes bytes;
    // Six items follow: sub, x, act, gap, rows and y. An item added to or taken from this tree
    // needs the count changed with it.
    bytes.word(0).table(6);
    bytes.item(PARAM_KIND_SUBTABLE, "sub").append(sub);
    bytes.item(PARAM_KIND_TEXT, "x").word(0).text("outer");
    bytes.item(PARAM_KIND_ACTION, "act").text(nullptr);
    bytes.item(PARAM_KIND_LINE, "gap");
    bytes.item(PARAM_KIND_RECORDS, "rows")
        .append(rows)
        .text(nullptr)
        .text(nullptr)
        .text(nullptr)
        .texts({"r1"})
        .texts({"v1"});
    bytes.item(PARAM_KIND_INT, "y").word(0).word(9).text("5");
    bytes.word(-1);
    return bytes;
}

TEST(ParamLookup, DepthFirstInItemOrder) {
    ASSERT_EQ(read_bytes(meeting_names_tree()), 0);
    struct Case {
        const char* name;
        std::int32_t result;
        std::int32_t kind;
        const char* why;
    };
    // Each name tests one rule of the search. Where a name occurs twice, the expected kind belongs
    // to the item met first when nested tables are entered at their place in the item order.
    const Case cases[] = {
        {"x", 0, PARAM_KIND_INT, "the sub-table's item comes before the later one"},
        {"sub", 1, 0, "a sub-table is searched, its own name is not compared"},
        {"act", 1, 0, "actions are never found"},
        {"gap", 1, PARAM_KIND_LINE, "a line without a value gives its kind and result 1"},
        {"rows", 0, PARAM_KIND_TEXT, "a record list's row table is searched before its own name"},
        {"y", 0, PARAM_KIND_INT, "the row table's y comes first"},
        {"nothing", 1, 0, "an unknown name"},
    };
    for (const Case& c : cases) {
        // No row expects kind -1, so a lookup that left kind unwritten would fail even for the
        // names that are not found.
        std::int32_t kind = -1;
        void* value = reinterpret_cast<void*>(1);
        EXPECT_EQ(param_lookup(param_root_table(), c.name, &kind, &value), c.result) << c.why;
        EXPECT_EQ(kind, c.kind) << c.why;
    }
    std::int32_t kind = 0;
    void* value = nullptr;
    ASSERT_EQ(param_lookup(param_root_table(), "x", &kind, &value), 0);
    EXPECT_EQ(static_cast<param_int_value*>(value)->value, 7);
    // Both items called y are ints, so the kind cannot tell them apart. The value 3 rather than 5
    // shows that the row table's item was met before the root's own.
    ASSERT_EQ(param_lookup(param_root_table(), "y", &kind, &value), 0);
    EXPECT_EQ(static_cast<param_int_value*>(value)->value, 3);
    // param_table_free takes the address of a table pointer, so the root is first copied into a
    // local variable.
    param_table* root = param_root_table();
    param_table_free(&root);
}

TEST(ParamLookup, NullTableReportsAndFails) {
    // The list of routed lines is shared by the tests, and this one asserts an exact count of 1,
    // so lines kept earlier have to go first.
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    // Starts at a value other than 0, so that the 0 expected below must have been written by the
    // failing lookup.
    std::int32_t kind = 5;
    void* value = nullptr;
    EXPECT_EQ(param_lookup(nullptr, "x", &kind, &value), 1);
    EXPECT_EQ(kind, 0);
    ASSERT_EQ(fixture::routed().size(), 1u);  // no catalogue: the unknown-message line for 32601
    EXPECT_NE(fixture::routed()[0].line.find("32601"), std::string::npos);
    // Takes the observer off again, so that messages of later tests are not collected.
    output_route_observer_set(nullptr);
}

TEST(ParamLookup, GeneratedTreeHasEveryNameWithItsKind) {
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    // Ties the list of required names to the generated defaults: a name that is missing there, or
    // has another kind, fails with its name printed.
    for (const param_name_kind& required : PARAM_NAMES_REQUIRED) {
        std::int32_t kind = 0;
        void* value = nullptr;
        EXPECT_EQ(param_lookup(param_root_table(), required.name, &kind, &value), 0)
            << required.name;
        EXPECT_EQ(kind, required.kind) << required.name;
    }
    // The text is the caller's to free, even when it is empty.
    char* text = param_get_string(param_root_table(), PARAM_TITLE_LENGTH);
    EXPECT_STREQ(text, "") << "a kind-3 parameter gives an empty text, not its number";
    std::free(text);
    std::int32_t value = 0;
    // The three calls show the three results of param_get_int: 0 for an int parameter, 1 for a
    // name of another kind and 2 for an unknown name.
    EXPECT_EQ(param_get_int(PARAM_TITLE_LENGTH, &value), 0);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(param_get_int(PARAM_LOG_FILE, &value), 1) << "another kind";
    EXPECT_EQ(param_get_int("no_such_name", &value), 2);
    param_table* root = param_root_table();
    param_table_free(&root);
}

// Items of each kind to parse into, with their limits.
struct ParseItems {
    // The fields are the value, the lowest and the highest allowed. With 0 to 50, "12" is stored
    // while "99" is refused with result 2.
    param_int_value int_value{0, 0, 50};
    param_real_value real_value{0.0, -1.0, 1.0, 0.0};
    // A null pointer ends the choices. "line" is also the beginning of "linear", which gives the
    // cases both an ambiguous text and an exact match that must win over the longer choice.
    char* line_linear[3] = {const_cast<char*>("line"), const_cast<char*>("linear"), nullptr};
    param_choice_value choice{0, line_linear};
    char* alpha_beta[3] = {const_cast<char*>("alpha"), const_cast<char*>("beta"), nullptr};
    param_multi_value multi{nullptr, alpha_beta, 0};
    param_list_value list{nullptr, 0, 0};
    param_item int_item{nullptr, nullptr, PARAM_KIND_INT, nullptr, &int_value, nullptr};
    param_item real_item{nullptr, nullptr, PARAM_KIND_REAL, nullptr, &real_value, nullptr};
    param_item choice_item{nullptr, nullptr, PARAM_KIND_CHOICE, nullptr, &choice, nullptr};
    param_item multi_item{nullptr, nullptr, PARAM_KIND_MULTI, nullptr, &multi, nullptr};
    param_item list_item{nullptr, nullptr, PARAM_KIND_TEXT_LIST, nullptr, &list, nullptr};
    // Parsing allocates the chosen entries and the list's elements, and the items own them until
    // here. The choices themselves are literals and are not freed.
    ~ParseItems() {
        std::free(multi.chosen);
        text_list_free(&list.elements);
    }
};

TEST(ParamValueParse, ResultsAndPositionsByKind) {
    // All cases work on this one set of items, so their order matters: "12x" is refused and
    // expects 12 because the case before it stored 12, and only the empty text later turns that
    // into 0.
    ParseItems items;
    struct Case {
        std::string text;
        // A pointer to a member lets a row name its item without being tied to one ParseItems
        // object; the loop joins it to items.
        param_item ParseItems::*item;
        std::int32_t result;
        // 0 after success and after a value outside its limits; otherwise the offset where reading
        // stopped. In "  7  y" the y stands at offset 5. A number too large to hold counts as a
        // syntax error placed after its last digit, so eleven nines give 11.
        std::int32_t position;
        std::string value;  // the value text afterwards
    };
    const std::string sep(1, PARAM_LIST_SEPARATOR);
    // The last rows fix how separators count. A selection keeps the order in which it was written,
    // beta before alpha. In a text list, two separators in a row keep an empty element between
    // them, while one at the end adds nothing.
    const std::vector<Case> cases = {
        {"12 ", &ParseItems::int_item, 0, 0, "12"},
        {"12x", &ParseItems::int_item, 1, 2, "12"},
        {"  7  y", &ParseItems::int_item, 1, 5, "12"},
        {"99", &ParseItems::int_item, 2, 0, "12"},
        {"99999999999", &ParseItems::int_item, 1, 11, "12"},
        {"", &ParseItems::int_item, 0, 0, "0"},
        {"   ", &ParseItems::int_item, 0, 0, "0"},
        {"-0.5", &ParseItems::real_item, 0, 0, "-0.500000"},
        {"2.5", &ParseItems::real_item, 2, 0, "-0.500000"},
        {"1e999", &ParseItems::real_item, 1, 5, "-0.500000"},
        {"abc", &ParseItems::real_item, 1, 0, "-0.500000"},
        {"line", &ParseItems::choice_item, 0, 0, "line"},
        {"lin", &ParseItems::choice_item, 3, 3, "line"},
        {"lx", &ParseItems::choice_item, 1, 1, "line"},
        {"linea", &ParseItems::choice_item, 0, 0, "linear"},
        {"b" + sep + "a", &ParseItems::multi_item, 0, 0, "beta" + sep + "alpha"},
        {"a" + sep + "zz", &ParseItems::multi_item, 1, 2, "beta" + sep + "alpha"},
        {"a" + sep + sep + "b", &ParseItems::list_item, 0, 0, "a" + sep + sep + "b"},
        {"a" + sep, &ParseItems::list_item, 0, 0, "a"},
    };
    for (const Case& c : cases) {
        param_item* item = &(items.*c.item);
        std::int32_t position = -1;
        EXPECT_EQ(param_value_parse(c.text.c_str(), item, &position), c.result) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        char* value = param_value_text(item);
        EXPECT_EQ(value, c.value) << c.text;
        std::free(value);
    }
}

// A refused selection once emptied the choices, so that a log mask written with commas left the
// log receiving nothing; a refusal now keeps the choices that were there.
TEST(ParamValueParse, ARefusedSelectionKeepsTheChoicesItHad) {
    ParseItems items;
    // A limit of one makes a selection of two fail with PARAM_PARSE_TOO_MANY, although the same
    // kind of text passes in the test above.
    items.multi.max_chosen = 1;
    std::int32_t position = 0;
    // Stores beta, found by its first letter, as the selection that each refusal below has to
    // leave in place.
    ASSERT_EQ(param_value_parse("b", &items.multi_item, &position), PARAM_PARSE_OK);
    const std::string sep(1, PARAM_LIST_SEPARATOR);
    struct Case {
        std::string text;
        std::int32_t result;
        std::int32_t position;
    };
    // The positions mark where the trouble starts: offset 2 is the second choice, just after "a"
    // and the separator, and offset 5 is the comma after the five letters of "alpha", since a
    // comma is not the separator.
    const Case cases[] = {
        {"a" + sep + "b", PARAM_PARSE_TOO_MANY, 2},
        {"alpha,beta", PARAM_PARSE_SYNTAX, 5},
        {"zz", PARAM_PARSE_SYNTAX, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(param_value_parse(c.text.c_str(), &items.multi_item, &position), c.result)
            << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        char* value = param_value_text(&items.multi_item);
        EXPECT_STREQ(value, "beta") << c.text;
        std::free(value);
    }
}

TEST(ParamValueText, RealDigitsFollowThePrecisionField) {
    struct Case {
        double precision;
        double value;
        const char* text;
    };
    // A precision of 1000 gives three decimals, 10 gives one and 0 of either sign gives six. A
    // negative one switches to exponent form, so -100 prints 1234.5 with two decimals as 1.23e+03.
    // Below 1 no decimals are left and 3.7 becomes 4. The value 0.25 is an exact tie, which goes
    // to the even digit and prints 0.2.
    const Case cases[] = {
        {1000.0, 2.0, "2.000"}, {0.0, 2.0, "2.000000"},       {-0.0, 2.0, "2.000000"},
        {10.0, 0.25, "0.2"},    {-100.0, 1234.5, "1.23e+03"}, {0.01, 3.7, "4"},
    };
    for (const Case& c : cases) {
        param_real_value real{c.value, -1e9, 1e9, c.precision};
        param_item item{nullptr, nullptr, PARAM_KIND_REAL, nullptr, &real, nullptr};
        char* text = param_value_text(&item);
        EXPECT_STREQ(text, c.text) << c.precision;
        std::free(text);
    }
}

TEST(ChoiceMatch, ExactCandidateAmbiguousAndNone) {
    char* choices[] = {const_cast<char*>("line"), const_cast<char*>("linear"),
                       const_cast<char*>("arc"), nullptr};
    struct Case {
        const char* text;
        std::int32_t result;
        std::int32_t index;
        std::int32_t matched;
    };
    // Result 0 is a single match, 1 none and 3 several. "lin" fits two choices and reports the
    // first, index 0; "a" fits only arc, index 2. The last column counts the characters that
    // matched, so "lx" gives 1 and "zz" gives 0.
    const Case cases[] = {
        {"line", 0, 0, 4}, {"linear", 0, 1, 6}, {"lin", 3, 0, 3},
        {"lx", 1, -1, 1},  {"a", 0, 2, 1},      {"zz", 1, -1, 0},
    };
    for (const Case& c : cases) {
        std::int32_t index = -1, matched = -1;
        EXPECT_EQ(choice_match(c.text, choices, &index, &matched), c.result) << c.text;
        // With result 1 there is no choice to point at, so the -1 in those rows only fills the
        // column and is not compared.
        if (c.result != 1) {
            EXPECT_EQ(index, c.index) << c.text;
        }
        EXPECT_EQ(matched, c.matched) << c.text;
    }
}

TEST(TextSplit, WordsBetweenDelimiters) {
    // Delimiters in a row, or at either end, make no empty words, so nine characters give just "a"
    // and "b".
    char** words = text_split(" ,", " , a,, b ");
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(text_list_count(words), 2);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b");
    text_list_free(&words);
    // A text of delimiters alone gives a null pointer, not a list with no words.
    EXPECT_EQ(text_split(" ,", ", ,, "), nullptr);
    EXPECT_EQ(text_list_free(nullptr), 1);
}

// The callbacks are plain functions without access to the test's locals, so they record their
// calls in this shared list. A test has to clear it before it compares.
std::vector<std::string>& apply_calls() {
    static std::vector<std::string> calls;
    return calls;
}
std::int32_t first_item_callback(std::int32_t code) {
    apply_calls().push_back("item " + std::to_string(code));
    return code;
}
std::int32_t sub_table_callback(std::int32_t code, void* cell) {
    // The suffix " cell" records that the table callback was given a non-null cell pointer.
    apply_calls().push_back(std::string("sub ") + std::to_string(code) + (cell ? " cell" : ""));
    return 11;
}
std::int32_t action_callback(std::int32_t code, void*) {
    apply_calls().push_back("action " + std::to_string(code));
    return 0;
}

TEST(ParamApply, SubTablesActionsAndItemCallbacksInOrder) {
    param_int_value number{1, 0, 9};
    // leaf and sub_item carry the same callback. The expected list therefore has two "item"
    // entries, one before the sub-table's own callback and one after it.
    param_item leaf{
        nullptr, nullptr, PARAM_KIND_INT, const_cast<char*>("n"), &number, first_item_callback};
    param_item* sub_items[] = {&leaf, nullptr};
    param_table sub{nullptr, nullptr, nullptr, sub_items, 0, sub_table_callback};
    param_subtable_value sub_value{nullptr, &sub};
    param_action_value action_value{nullptr, action_callback};
    param_item sub_item{nullptr, nullptr,    PARAM_KIND_SUBTABLE,
                        nullptr, &sub_value, first_item_callback};
    param_item action_item{nullptr, nullptr, PARAM_KIND_ACTION, nullptr, &action_value, nullptr};
    param_item* root_items[] = {&sub_item, &action_item, nullptr};
    param_table root{nullptr, nullptr, nullptr, root_items, 0, nullptr};

    apply_calls().clear();
    // The root has no callback of its own, which gives -5, yet the callbacks below it have still
    // run, as the recorded calls show.
    EXPECT_EQ(exporter_params_apply(PARAM_CODE_APPLY, &root, nullptr), -5) << "no table callback";
    const std::vector<std::string> expected = {"item -28", "sub -28 cell", "item -28",
                                               "action -28"};
    EXPECT_EQ(apply_calls(), expected);
    EXPECT_EQ(param_root_table(), &root) << "the first apply makes its table the root";
    EXPECT_EQ(param_table_apply_callbacks(&sub, nullptr), 11);
    // Applying the sub-table passes on the 11 its callback returns, and must not leave the
    // sub-table behind as the root.
    EXPECT_EQ(exporter_params_apply(PARAM_CODE_APPLY, &sub, nullptr), 11);
    EXPECT_EQ(param_root_table(), &root) << "the remembered root is put back";
    // root lives on this test's stack, so the remembered pointer has to be cleared before the
    // function returns; otherwise later tests would reach a dead table.
    param_root_table_set(nullptr);
}

TEST(ParamListContains, CaseBlindSearchOfTheList) {
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    std::int32_t found = -1;
    param_list_query query{PARAM_CATEGORIES, "GROUPS", &found};
    // The return value is a status and the answer comes back through found: both keys give status
    // 0, but found is 1 for the first and 0 for the second.
    EXPECT_EQ(param_list_contains(&query), 0);
    EXPECT_EQ(found, 1);
    query.key = "layers";
    EXPECT_EQ(param_list_contains(&query), 0);
    EXPECT_EQ(found, 0);
    query.name = PARAM_INPUT_SELECT;  // no files collected: an empty list
    EXPECT_EQ(param_list_contains(&query), 2);
    param_table* root = param_root_table();
    param_table_free(&root);
}

}  // namespace
