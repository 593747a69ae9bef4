// Rule-text objects and the rule module (rule_objects.cpp): entities of class 207 that hold a
// rule's name and text, the rule module's start-up with the built-in functions and the name
// resolver, rule files, and the evaluation of a rule over the members of a group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "access/rules.h"

struct check_report;
struct rule_table;
constexpr std::int32_t RULE_OBJECT_SUBTYPE = 1;
constexpr const char* RULE_DEFAULT_CONTEXT_NAME = "default rules";
// The group an evaluation over a group makes, and the container of the module-level objects.
constexpr const char* RULE_RESULT_GROUP_NAME = "rule result";
constexpr const char* RULE_MODULE_CONTAINER_NAME = "rule module";
// What each line of a rule file is parsed with after it: the end of the rule.
constexpr const char* RULE_LINE_ENDING = " \n";
// rule_file_read: the file did not open.
constexpr std::int32_t RULE_FILE_NOT_OPENED = -1;
// Modes of rule_file_load: replace existing objects by new ones; only replace existing texts;
// any other mode only adds objects for new names.
constexpr std::int32_t RULE_LOAD_REPLACE = 1;
constexpr std::int32_t RULE_LOAD_TEXTS_ONLY = 2;

// ---- Module
// ---------------------------------------------------------------------------------------
// rule_module_init (access.h) makes the default context with the built-ins, loads the rule files
// into module-level rule objects and registers the consistency check of class 207.
void register_rule_builtins();
rule_value rule_name_resolve(const char* name, entity_tag entity, void* user);
void rule_type_error(message_code code, const char* operator_text);
// The two table lookups that replace the model's tables of the two fixed table names; each
// answers the previous hook.
using rule_table_hook_fn = rule_table* (*)(std::uint32_t container_id, const char* name);
rule_table_hook_fn rule_lookup_hook_set_a(rule_table_hook_fn hook);
rule_table_hook_fn rule_lookup_hook_set_b(rule_table_hook_fn hook);

// ---- Rule objects
// ----------------------------------------------------------------------------------- 0 with the
// new object, or 1 (no object left behind) when the text does not parse; a null text is
// RULE_NO_TEXT.
std::int32_t create_rule_object(std::uint32_t container, const char* name, const char* text,
                                entity_tag* object_out);
// 0, or 1 with the old text and rule kept (a warning names the first parse error).
std::int32_t replace_rule_text(entity_tag object, const char* name, const char* text);
std::int32_t get_rule_text(entity_tag object, std::string* name_out, std::string* text_out);
// "NAME: (text)" and a newline, each part only when it is not empty.
std::string compose_rule_text(entity_tag object);
std::int32_t delete_rule_object(entity_tag object);
entity_tag rule_object_find(std::uint32_t container, const char* name);  // 0 when none
// The container's rule objects in walk order; the module-level ones for container 0.
std::vector<entity_tag> rule_objects_list(std::uint32_t container);
std::int32_t rule_object_is_module_level(entity_tag object);
// A new group (in the input group's container) of the members for which the rule holds.
std::int32_t evaluate_rule(entity_tag object, std::uint32_t group, std::uint32_t* group_out);

// ---- Rule files
// ----------------------------------------------------------------------------------- The name and
// the condition text of each rule of the file, line by line; RULE_FILE_NOT_OPENED.
std::int32_t rule_file_read(const char* file_name, std::vector<std::string>* names,
                            std::vector<std::string>* texts, rule_context* context);
std::int32_t rule_file_load(std::uint32_t container, const char* file_name, std::int32_t mode);
entity_tag rule_object_create_module_level(const char* name, const char* text);
// Reads the rule files into module-level rule objects: the model files' rule file when they name
// one, then every file of the text-list setting RULE_FILES_SETTING, each looked up by the file
// layer. Answers 0, or the first negative status of a look-up (that file is skipped); a name of
// more than 132 characters is an internal error.
std::int32_t load_rule_names();
constexpr const char* RULE_FILES_SETTING = "rule_files";
// The consistency check of a rule object: 3 with a finding when it has no name.
std::int32_t rule_type_callback(entity_tag entity, check_report* report);
