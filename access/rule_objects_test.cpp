// Rule objects on the entity database: creation, replacement and composition of rule texts,
// evaluation over a named group with the built-ins and the name resolver, rule files and their
// load modes, references between rule objects, and the consistency check of rule objects.
#include "access/rule_objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"
#include "services/shared/named_groups.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

constexpr std::int32_t LINE = 3;
constexpr std::int32_t ARC = 5;  // a class placed in a frame

class RuleObjects : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("rules"); }

    entity_tag create(const char* name, const char* text) {
        entity_tag object = 0;
        EXPECT_EQ(create_rule_object(model.id, name, text, &object), 0) << text;
        EXPECT_NE(object, 0u);
        return object;
    }
    // A named group of new entities of the class (lines unless told), `count` of them.
    std::uint32_t group_of_lines(const char* name, int count, std::vector<entity_tag>* lines,
                                 std::int32_t class_code = LINE) {
        const std::uint32_t group = named_group_create(model.id, name);
        for (int k = 0; k < count; ++k) {
            const std::uint32_t line = entitydb_test::make(model, class_code);
            lines->push_back(line);
            std::uint8_t unused = 0;
            named_group_query(group, 1, &line, &unused);
        }
        return group;
    }
    static void add(std::uint32_t group, std::uint32_t member) {
        std::uint8_t unused = 0;
        named_group_query(group, 1, &member, &unused);
    }
    std::string text_of(entity_tag object) {
        std::string name, text;
        EXPECT_EQ(get_rule_text(object, &name, &text), 0);
        return name + "|" + text;
    }

    entitydb_test::Model model;
};

TEST_F(RuleObjects, CreateReadAndCompose) {
    const entity_tag object = create("WIDE", "width > 1");
    EXPECT_EQ(entity_type(object), CLASS_RULE_OBJECT.value);
    EXPECT_EQ(text_of(object), "WIDE|width > 1");
    EXPECT_EQ(compose_rule_text(object), "WIDE: (width > 1)\n");
    EXPECT_EQ(rule_object_find(model.id, "WIDE"), object);
    EXPECT_EQ(rule_object_find(model.id, "wide"), 0u);  // names compare byte by byte
    EXPECT_EQ(rule_objects_list(model.id), std::vector<entity_tag>{object});
    EXPECT_EQ(rule_object_is_module_level(object), 0);
    EXPECT_EQ(get_rule_text(0, nullptr, nullptr), 1);
}

// A text that does not parse leaves no object behind; no text at all is refused with its code.
TEST_F(RuleObjects, CreateRefusals) {
    for (const char* text : {"width > > 1", "a.1 > 2", "\"open", "in_group(1, 2) > 0"}) {
        entity_tag object = 99;
        EXPECT_EQ(create_rule_object(model.id, "BAD", text, &object), 1) << text;
        EXPECT_EQ(object, 0u);
    }
    EXPECT_TRUE(rule_objects_list(model.id).empty());
    entity_tag object = 0;
    EXPECT_EQ(
        testsupport::raised([&] { (void)create_rule_object(model.id, "N", nullptr, &object); }),
        RULE_NO_TEXT);
}

TEST_F(RuleObjects, ReplaceKeepsOldTextOnFailure) {
    const entity_tag object = create("R", "width > 1");
    EXPECT_EQ(replace_rule_text(object, nullptr, "width >"), 1);
    EXPECT_EQ(text_of(object), "R|width > 1");
    EXPECT_EQ(replace_rule_text(object, "S", "height < 2"), 0);
    EXPECT_EQ(text_of(object), "S|height < 2");
    EXPECT_EQ(replace_rule_text(0, "S", "height < 2"), 1);
    EXPECT_EQ(delete_rule_object(object), 0);
    EXPECT_EQ(rule_object_find(model.id, "S"), 0u);
}

// Members for which the rule holds go into a new group; members that all fail give an empty group
// and status 0; names that resolve to nothing compare false.
TEST_F(RuleObjects, EvaluateOverGroup) {
    std::vector<entity_tag> lines;
    const std::uint32_t all = group_of_lines("ALL", 3, &lines);
    const std::uint32_t chosen = named_group_create(model.id, "CHOSEN");
    add(chosen, lines[0]);
    add(chosen, lines[2]);

    std::uint32_t result = 0;
    EXPECT_EQ(evaluate_rule(create("IN", "in_group(\"CHOSEN\")"), all, &result), 0);
    EXPECT_EQ(named_group_members(result), (std::vector<std::uint32_t>{lines[0], lines[2]}));

    EXPECT_EQ(evaluate_rule(create("NOT_IN", "!in_group(\"CHOSEN\") && !in_group(\"ALL\")"), all,
                            &result),
              0);
    EXPECT_NE(result, 0u);
    EXPECT_TRUE(named_group_members(result).empty());

    EXPECT_EQ(evaluate_rule(create("UNDEFINED", "width > 1 || width <= 1"), all, &result), 0);
    EXPECT_TRUE(named_group_members(result).empty());

    // The class name that the resolver answers for CLASS is a text: compared with a number it is
    // a type error, which leaves the member out without stopping the walk.
    EXPECT_EQ(evaluate_rule(create("TYPES", "CLASS > 1"), all, &result), 0);
    EXPECT_TRUE(named_group_members(result).empty());
}

TEST_F(RuleObjects, AGroupOfTheSecondModelHoldsOnlyEntitiesMappedThere) {
    std::vector<entity_tag> lines;
    const std::uint32_t all = group_of_lines("ALL", 2, &lines);
    const entitydb_test::Model second = entitydb_test::model("second rules");
    const std::uint32_t elsewhere = named_group_create(second.id, "ELSEWHERE");
    add(elsewhere, entitydb_test::make(second, LINE));
    const std::uint32_t previous = current_second();
    set_current_second_raw(second.id);
    std::uint32_t result = 0;
    EXPECT_EQ(evaluate_rule(create("MAPPED", "in_group(\"ELSEWHERE\")"), all, &result), 0)
        << "the group is found in the second model";
    EXPECT_TRUE(named_group_members(result).empty()) << "no line has a counterpart there";
    set_current_second_raw(previous);
}

TEST_F(RuleObjects, EvaluateErrors) {
    std::vector<entity_tag> lines;
    const std::uint32_t all = group_of_lines("ALL", 1, &lines);
    const entity_tag missing_group = create("G", "in_group(\"NOWHERE\")");
    std::uint32_t result = 0;
    struct Case {
        const char* what;
        message_code code;
        std::function<void()> run;
    } cases[] = {
        {"no group", RULE_NO_GROUP, [&] { (void)evaluate_rule(missing_group, 0, &result); }},
        {"no out argument", RULE_NO_GROUP,
         [&] { (void)evaluate_rule(missing_group, all, nullptr); }},
        {"unknown group name", RULE_NO_GROUP,
         [&] { (void)evaluate_rule(missing_group, all, &result); }},
        {"built-in argument type", RULE_ARGUMENT_TYPE,
         [&] { (void)evaluate_rule(create("T", "has_attribute(2)"), all, &result); }},
        {"built-in 2 takes a number first", RULE_ARGUMENT_TYPE,
         [&] { (void)evaluate_rule(create("U", "table_test(\"x\", \"T\")"), all, &result); }},
    };
    for (const Case& c : cases) EXPECT_EQ(testsupport::raised(c.run), c.code) << c.what;
}

// The table built-ins: an entity without a frame gives an unknown result (left out, no error); with
// a frame, a table that cannot be found is refused by its code; the lookup hooks stand for the
// model's tables of the two fixed names, and a table of the wrong kind is refused.
rule_table* no_table(std::uint32_t, const char*) {
    return nullptr;
}
rule_table* some_table(std::uint32_t, const char*) {
    static int table_stand_in = 0;  // the tests read no field of the table
    return reinterpret_cast<rule_table*>(&table_stand_in);
}

TEST_F(RuleObjects, TableBuiltins) {
    std::vector<entity_tag> lines;
    const std::uint32_t all = group_of_lines("ALL", 2, &lines, ARC);
    constexpr double WORLD[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    entity_tag frame = 0;
    (void)frame_entity_find_or_create({model.id, WORLD, 3, &frame});
    std::uint32_t result = 0;
    const entity_tag missing = create("M", "table_test(1, \"NOWHERE\")");
    const entity_tag default_table = create("D", "table_test_0(\"DEFAULT\")");
    const entity_tag frame_table = create("F", "table_test_c(\"FRAME\")");
    EXPECT_EQ(evaluate_rule(missing, all, &result), 0);  // no frame: unknown for both
    EXPECT_TRUE(named_group_members(result).empty());

    entity_frame_handle_set(lines[1], frame);
    EXPECT_EQ(testsupport::raised([&] { (void)evaluate_rule(missing, all, &result); }),
              RULE_NO_TABLE);
    EXPECT_EQ(testsupport::raised([&] { (void)evaluate_rule(default_table, all, &result); }),
              RULE_NO_DEFAULT_TABLE);
    (void)rule_lookup_hook_set_a(no_table);
    EXPECT_EQ(testsupport::raised([&] { (void)evaluate_rule(frame_table, all, &result); }),
              RULE_NO_FRAME_TABLE);
    (void)rule_lookup_hook_set_a(some_table);
    EXPECT_EQ(testsupport::raised([&] { (void)evaluate_rule(frame_table, all, &result); }),
              RULE_TABLE_NOT_KIND_1);  // the application's tables are of kind 0 here
    EXPECT_EQ(rule_lookup_hook_set_b(some_table), nullptr);
    EXPECT_EQ(evaluate_rule(default_table, all, &result), 0);
    EXPECT_TRUE(named_group_members(result).empty());
}

// A rule object refers to another of its model by name.
TEST_F(RuleObjects, ReferencesBetweenObjects) {
    std::vector<entity_tag> lines;
    const std::uint32_t all = group_of_lines("ALL", 2, &lines);
    const std::uint32_t chosen = named_group_create(model.id, "CHOSEN");
    add(chosen, lines[1]);
    (void)create("CHOSEN_ONES", "in_group(\"CHOSEN\")");
    std::uint32_t result = 0;
    EXPECT_EQ(evaluate_rule(create("OTHERS", "!@CHOSEN_ONES"), all, &result), 0);
    EXPECT_EQ(named_group_members(result), std::vector<std::uint32_t>{lines[0]});
}

// A rule file gives each rule's name and its condition without the parentheses around the whole
// condition; the load modes create, replace texts or replace objects.
TEST_F(RuleObjects, RuleFilesAndLoadModes) {
    testsupport::TempDir dir("rules");
    const std::string path = dir.path() + "/set.rul";
    testsupport::write_file(path,
                            "A: (width > 1)\r\n"
                            "B: (in_group(\"X\")) || (width < 0)\n"
                            "% a comment line\n"
                            "C: width > > 1\n"
                            "D: ((width > 1)) mark");
    std::vector<std::string> names, texts;
    ASSERT_EQ(rule_file_read(path.c_str(), &names, &texts, rule_context_default()), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"width > 1", "(in_group(\"X\")) || (width < 0)"}));
    EXPECT_EQ(
        rule_file_read((dir.path() + "/none.rul").c_str(), &names, &texts, rule_context_default()),
        RULE_FILE_NOT_OPENED);

    EXPECT_EQ(rule_file_load(model.id, path.c_str(), RULE_LOAD_TEXTS_ONLY), 0);
    EXPECT_TRUE(rule_objects_list(model.id).empty());  // mode 2 never creates objects

    const entity_tag a = create("A", "height > 3");
    EXPECT_EQ(rule_file_load(model.id, path.c_str(), RULE_LOAD_TEXTS_ONLY), 0);
    EXPECT_EQ(rule_objects_list(model.id), std::vector<entity_tag>{a});
    EXPECT_EQ(text_of(a), "A|width > 1");

    EXPECT_EQ(rule_file_load(model.id, path.c_str(), 0), 0);  // adds B only
    ASSERT_EQ(rule_objects_list(model.id).size(), 2u);
    EXPECT_EQ(rule_object_find(model.id, "A"), a);

    EXPECT_EQ(rule_file_load(model.id, path.c_str(), RULE_LOAD_REPLACE), 0);
    const entity_tag new_a = rule_object_find(model.id, "A");
    EXPECT_NE(new_a, 0u);
    EXPECT_NE(new_a, a);
    EXPECT_EQ(rule_objects_list(model.id).size(), 2u);
}

TEST_F(RuleObjects, ModuleLevelObjects) {
    const entity_tag object = rule_object_create_module_level("GLOBAL", "width > 1");
    EXPECT_EQ(rule_object_is_module_level(object), 1);
    EXPECT_EQ(rule_objects_list(0), std::vector<entity_tag>{object});
    std::vector<entity_tag> lines;
    const std::uint32_t all = group_of_lines("ALL", 1, &lines);
    std::uint32_t result = 0;
    EXPECT_EQ(evaluate_rule(create("LOCAL", "!@GLOBAL"), all, &result), 0);
    EXPECT_EQ(named_group_members(result), lines);
}

// The files of the rule-files setting are read into module-level objects, each looked up by the
// file layer; a file that is not there is skipped and its status answered, and a name longer than
// a counted name holds is an internal error.
TEST_F(RuleObjects, RuleFilesOfTheSettingBecomeModuleLevelObjects) {
    testsupport::TempDir dir("rules");
    testsupport::write_file(dir.file("one.rul"), "A: (width > 1)\n");
    testsupport::write_file(dir.file("two.rul"), "B: (height > 2)\n");
    EXPECT_TRUE(setting_text_list_get(RULE_FILES_SETTING).empty()) << "none by default";
    ASSERT_EQ(setting_text_list_set(RULE_FILES_SETTING, {dir.file("one.rul"), dir.file("none.rul"),
                                                         dir.file("two.rul")}),
              1);
    EXPECT_LT(load_rule_names(), 0);
    std::vector<std::string> read;
    for (const entity_tag object : rule_objects_list(0)) {
        EXPECT_EQ(rule_object_is_module_level(object), 1);
        read.push_back(text_of(object));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"A|width > 1", "B|height > 2"}));

    ASSERT_EQ(setting_text_list_set(RULE_FILES_SETTING, {dir.file("one.rul")}), 1);
    EXPECT_EQ(load_rule_names(), 0);
    ASSERT_EQ(setting_text_list_set(RULE_FILES_SETTING, {std::string(133, 'r')}), 1);
    EXPECT_EQ(testsupport::raised([] { (void)load_rule_names(); }), GENERIC_ERROR_CODE);
}

TEST_F(RuleObjects, ConsistencyCheckWantsAName) {
    const entity_tag named = create("N", "width > 1");
    check_report report;
    EXPECT_EQ(rule_type_callback(named, &report), 0);
    const entity_tag unnamed = create(nullptr, "width > 1");
    EXPECT_EQ(rule_type_callback(unnamed, &report), 3);
    EXPECT_EQ(report.findings.size(), 1u);
}

}  // namespace
