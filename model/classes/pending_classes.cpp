// The default bodies of the class operations until the class modules are built: the least that
// each operation's callers rely on.
#include "model/classes/classes.h"

#include <cstdio>

#include "archive/archive.h"
#include "archive/format.h"
#include "model/features/feature_handlers.h"
#include "objdb/objdb.h"
#include "services/features/features.h"
#include "runtime/heap.h"
#include "runtime/report.h"

// ---- Default bodies of the definition root class
// -------------------------------------------------- A definition that no class module knows yet
// has no inputs, no point or triples, no values and nothing to release, convert or check; its
// result is the node's kernel body and its label is the name of its class.
static std::int32_t default_nothing(persistent_object*) {
    return 0;
}
static std::int32_t default_transform(persistent_object*, const double*) {
    return 0;
}
static std::int32_t default_with_set(persistent_object*, std::int32_t, persistent_object*) {
    return 0;
}
static std::int32_t default_mark(persistent_object*, std::uint8_t, persistent_object*) {
    return 0;
}
static std::int32_t default_inputs(persistent_object*, persistent_object*** objects, char*** labels,
                                   std::int32_t* count) {
    *objects = nullptr;
    *labels = nullptr;
    *count = 0;
    return 0;
}
// No point: the caller takes a nonzero answer as no triple.
static std::int32_t default_triple(persistent_object*, double* triple) {
    triple[0] = triple[1] = triple[2] = 0.0;
    return 1;
}
static std::int32_t default_triples(persistent_object*, double*, std::int32_t* count) {
    *count = 0;
    return 0;
}
static std::int32_t default_evaluate(persistent_object* node, std::int32_t* value) {
    *value = static_cast<std::int32_t>(object_word(node, NODE_KERNEL_BODY_WORD));
    return 0;
}
static std::int32_t default_rebuild(persistent_object*, std::int32_t, std::int32_t, std::int32_t,
                                    persistent_object*) {
    return 0;
}
static std::int32_t default_with_value(persistent_object*, std::int32_t) {
    return 0;
}
static std::int32_t default_check(persistent_object*, void*) {
    return 0;
}
// The evaluator input items of the node, declared and evaluated in the current view (the value
// argument names no view of its own in a batch run).
static std::int32_t evaluate_list(persistent_object* node, std::int32_t, persistent_object*** array,
                                  std::int32_t* count) {
    evaluator_context context{};
    evaluator_context_current_get(&context);
    std::int32_t status = 0;
    return class_op_evaluate_list(node, &context, array, count, &status);
}
static std::int32_t default_label(persistent_object* node, char** text) {
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION_WORD));
    *text = mem_strdup(class_name(definition->class_id));
    return 0;
}

void definition_root_class_bodies() {
    class_operations_define();
    const class_id root = definition_root_class();
    class_op_set_01(root, default_nothing);
    class_op_set_02(root, default_transform);
    class_op_set_03(root, default_with_set);
    class_op_set_04(root, default_mark);
    class_op_set_05(root, default_nothing);
    class_op_set_06(root, default_inputs);
    class_op_set_07(root, default_triple);
    class_op_set_08(root, default_triples);
    class_op_set_09(root, default_evaluate);
    class_op_set_10(root, default_rebuild);
    class_op_set_11(root, default_with_value);
    class_op_set_12(root, default_with_value);
    class_op_set_13(root, default_check);
    class_op_set_14(root, default_nothing);
    class_op_set_16(root, evaluate_list);
    class_op_set_17(root, default_label);
    class_op_set_19(root, default_nothing);
    class_op_set_20(root, default_nothing);
    class_op_set_22(root, default_nothing);
}
// No class module is built yet: only the root's default bodies are installed, and no module adds
// property values or checks.
void class_modules_register() {
    definition_root_class_bodies();
}
void class_check_callbacks_register() {}
