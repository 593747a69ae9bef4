// The class modules as tests stand them in: definition classes of the tests' own whose class
// operation 9 makes a block body for the node (or fails with the code the test planned for it)
// and whose operation 10 answers what the test set, with a log of the nodes evaluated. One double
// for every room whose tests regenerate nodes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"

namespace classes_testing {

struct Plan {
    std::int32_t fail_code = 0;   // what operation 9 answers for the node while it is unmarked
    std::int32_t fail_times = 0;  // how often it fails before it succeeds (-1: always)
    std::int32_t empty_times = 0;  // how often it answers no body at all (-1: always)
};

struct Double {
    std::map<std::uint32_t, Plan> plans;  // by node id
    std::vector<std::string> log;         // "evaluate <id>" and what the tests add
    std::int32_t bodies_made = 0;
    std::vector<kernel_tag> bodies;   // every body made, in order
    std::int32_t rebuild_answer = 0;  // what operation 10 answers
};
inline Double state;

// Operation 9: a unit block set off along x by the node's order key, so that each body tells
// which node made it; a planned failure answers its code after making a body the rollback must
// take back.
inline std::int32_t evaluate_body(persistent_object* node, std::int32_t* value) {
    const std::uint32_t id = object_id(node);
    state.log.push_back("evaluate " + std::to_string(id));
    auto planned = state.plans.find(id);
    if (planned != state.plans.end() && planned->second.empty_times != 0) {
        if (planned->second.empty_times > 0) --planned->second.empty_times;
        *value = 0;
        return 0;
    }
    const double corner[3] = {2.0 * static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)),
                              0.0, 0.0};
    const double size[3] = {1.0, 1.0, 1.0};
    kernel_tag body = 0;
    if (kernel_block_make(corner, size, &body) != 0) return GENERIC_ERROR_CODE;
    ++state.bodies_made;
    state.bodies.push_back(body);
    *value = body;
    auto found = state.plans.find(id);
    const bool marked = (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
    if (found == state.plans.end() || found->second.fail_code == 0 || marked) return 0;
    Plan& plan = found->second;
    if (plan.fail_times == 0) return 0;
    if (plan.fail_times > 0) --plan.fail_times;
    return plan.fail_code;
}
// Operation 10: logged, answering what the test set.
inline std::int32_t rebuild_nothing(persistent_object* node, std::int32_t, std::int32_t,
                                    std::int32_t, persistent_object*) {
    state.log.push_back("rebuild " + std::to_string(object_id(node)));
    return state.rebuild_answer;
}

// A definition class of the double with the two operations and the given properties
// (PROPERTY_... numbers, each set to 1). Defined once per name and process.
inline class_id feature_class(const char* name, std::initializer_list<std::int32_t> properties) {
    const class_id cls = class_define(name, definition_root_class(), 12);
    class_op_set_09(cls, evaluate_body);
    class_op_set_10(cls, rebuild_nothing);
    for (const std::int32_t property : properties) class_prop_set(property, cls, 1);
    return cls;
}

// Gives the node a definition record of the class.
inline void node_classify(persistent_object* node, class_id cls) {
    object_word_set(node, NODE_DEFINITION_WORD, object_id(object_create(cls)));
}

}  // namespace classes_testing
