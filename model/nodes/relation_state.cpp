// The relation state of the session, and the renaming of placeholder parameters: a parameter
// whose name begins with '#' gets a unique name of its own in every text of the model.
#include <cstring>
#include <string>

#include "model/nodes/expressions.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore_service.h"

namespace {

std::int32_t relation_state_value = 0;

// Accepts 0, 1 and 2; the upper bound is the constant itself, so raising RELATION_STATE_LAST also
// lets the setter and the setting take the new state.
bool relation_state_valid(std::int32_t state) {
    return state >= 0 && state <= RELATION_STATE_LAST;
}

// The container argument is ignored, because the lookup goes by name alone; it is there to fit
// name_taken_fn.
bool parameter_name_taken(const char* name, std::uint32_t) {
    return relation_find_by_name(name) != nullptr;
}

}  // namespace

std::int32_t relation_state_get() {
    return relation_state_value;
}

// A state out of range does not keep the old one: with 1 stored, setting 3 leaves 0.
void relation_state_set(std::int32_t state) {
    relation_state_value = relation_state_valid(state) ? state : 0;
}

void relation_state_read() {
    std::int32_t state = 0;
    // A zero answer means that the lookup gave no value, so the state goes to 0 whatever the
    // output holds.
    if (setting_lookup(relation_state_setting, SETTING_INT, 0, &state) == 0) state = 0;
    relation_state_set(state);
}

// The nodes are collected before the first rename, but each text is fetched at its own turn in the
// loop, after the renames of the earlier rounds.
void parameter_placeholders_rename() {
    const std::int32_t every = 0;
    std::int32_t count = 0, status = 0;
    persistent_object** nodes = nullptr;
    relation_list_collect(&every, nullptr, &count, &nodes, &status);
    for (std::int32_t at = 0; at < count; ++at) {
        std::int32_t error = 0;
        const char* text = parameter_text_get(nodes[at], &error);
        if (error != 0 || text == nullptr || text[0] != '#') continue;
        std::string name, expression;
        statement_split(text, &name, &expression);
        // When the split finds no assigned name, the text up to the first '=', blank or tab serves
        // instead: "#1 = 4" gives "#1".
        if (name.empty()) name = std::string(text, std::strcspn(text, "= \t"));
        if (name.empty() || name[0] != '#') continue;
        const std::string unique = unique_name_make(name.c_str(), 0, parameter_name_taken);
        const std::int32_t mode = 1, old_length = static_cast<std::int32_t>(name.size());
        const auto new_length = static_cast<std::int32_t>(unique.size());
        std::int32_t changed = 0, second = 0, code = 0;
        relation_name_rename(&mode, name.c_str(), &old_length, unique.c_str(), &new_length,
                             &changed, &second, &code);
        // A refused rename does not end the loop; the remaining placeholders still get their turn.
        if (code != 0)
            report_warning(__FILE__, __LINE__, "the placeholder %s keeps its name: %s",
                           name.c_str(), message_text_for_code(code));
    }
    if (nodes != nullptr) mem_free(nodes);
}
