// The feature services as the application modules call them at session start.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// Hands a module's fixed text to the feature services (the module names itself in both).
void feature_module_text_set(const char* name, const char* text);
// The clean-up of a restored model's feature nodes before its node list is released, and the
// feature services' upgrade of models stored by versions up to 20.
void feature_nodes_clean_up(std::uint32_t model);
void feature_model_upgrade(std::uint32_t model, std::int32_t version);
// The feature service the occurrence model starts with it; nothing of it is used in a batch run.
void feature_services_init();
// The feature services' start of a model, when a container's state is set up.
void feature_model_start();
// Whether a changed class-82 entity needs the object-database services to run their set again:
// nonzero when it does.
std::int32_t feature_rerun_query(std::uint32_t entity);
// The feature services take over a member of an entity being detached from the views when the
// member is listed by a feature (it has a feature link with a nonzero first reference).
void feature_member_detach(std::uint32_t member, std::uint32_t entity);

// ---- What the node layer asks of the user, in the forms of a batch run: no one answers, so each
// answer ends its caller's loop.
// A model object leaves the feature services' own records (none are kept in a batch run).
void model_object_release(persistent_object* object);
// *flag 1 when the user can be asked to choose; a batch run never can (0).
void choice_mode_get(std::int32_t* flag);
// The default when no choice can be made: 2 ends the choosing, 5 ends it keeping the choice.
void choice_default_get(std::int32_t* status);
// The four steps of a node's edit: the node chosen (null when none) with the status of the
// choice; an answer of 1 goes back a step, 2 ends the edit; navigation moves the step counter
// and says when the edit is done.
constexpr std::int32_t EDIT_ANSWER_BACK = 1;
constexpr std::int32_t EDIT_ANSWER_END = 2;
void node_edit_choose(persistent_object** node_out, std::int32_t* status);
void node_edit_step_1(persistent_object* node, std::int32_t* answer, std::int32_t* status);
void node_edit_step_2(persistent_object* node, std::int32_t* answer, std::int32_t* status);
void node_edit_step_3(persistent_object* node, std::int32_t* status);
void node_edit_navigate(std::int32_t* step, std::int32_t* done);

// ---- The expressions' services
// The table of the expression built-ins, indexed by the built-in's code (0 to 45): each entry's
// name as relation texts spell it (lower case), its argument count, the routine of that count, the
// factor every argument is multiplied by unless it is exactly 1.0, and for the length units the
// routine that takes the model's unit kind in place of the one-argument routine.
using builtin_routine_0 = double (*)();
using builtin_routine_1 = double (*)(double);
using builtin_routine_2 = double (*)(double, double);
using builtin_unit_routine = double (*)(double, std::int32_t);
struct builtin_entry {
    const char* name;
    std::int32_t argument_count;  // 0, 1 or 2
    builtin_routine_0 none;
    builtin_routine_1 one;
    builtin_routine_2 two;
    double factor;
    builtin_unit_routine unit;
    std::uint8_t integer_argument;  // the argument is truncated to a 32-bit integer
};
const builtin_entry* builtin_table_get();
std::int32_t builtin_table_size();
// An expression node depends on an operand: recorded as an attachment of the node's handle at the
// operand's handle, so that a changed operand finds its users; each add is paired with a remove.
void expression_dependency_add(std::uint32_t node_handle, persistent_object* operand);
void expression_dependency_remove(std::uint32_t node_handle, persistent_object* operand);
// Deletes a released expression node: its own dependencies and those of its users on it go, its
// operands are released in turn, and the node leaves its model. *status 0.
void expression_node_delete(persistent_object* node, std::int32_t unused, std::int32_t* status);
// Told after a rebound node's value changed: every user of the node, and their users in turn,
// lose their value-known byte, so that the next evaluation computes them again.
void expression_value_changed(persistent_object* node);
// Whether the text is a valid relation statement: *status 0, or the code of what is wrong.
void relation_text_check(const char* text, std::int32_t* result, std::int32_t* status);

// The prompt of a choice: a title, the text of the choice, its counter and the session's prompt
// word; the answer is the caller's status word. A batch run asks no one: nothing changes.
void interactive_prompt_hook(const char* title, const char* text, std::int32_t* counter,
                             std::int32_t* prompt_word, std::int32_t* answer);

#include "services/features/node_results.h"
#include "services/features/reference_services.h"
#include "services/features/evaluator_inputs.h"
