// Class operations: their definition on the definition root class, the frames the invokers build,
// the adapters through which the store calls a body with the frame's fields, the setters and the
// invokers. The default bodies of the root class belong to the class modules
// (model/classes/classes.h).
#include "objdb/class_ops.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {
// Both members are filled together by class_operations_define. The ids are read back through
// class_op_id, and a zero in ids[0] is the sign that nothing has been defined yet.
struct ClassOpsState {
    class_id definition_root = CLASS_NONE;
    std::int32_t ids[CLASS_OPERATION_COUNT] = {};  // the store's id of operation n at n - 1
};
// constinit makes the compiler refuse any run-time initialisation, so code that runs during
// another unit's static initialisation finds the empty state and not unset memory.
constinit ClassOpsState class_ops;

// Frames, one per operation: the node first, the arguments in the operation's order and the
// body's result. Out fields are read back by the invoker.
struct frame_node {
    // This frame serves the operations without arguments: 1, 5, 14, 19, 20 and 22.
    persistent_object* node;
    std::int32_t result;
};
// The matrix is passed on by pointer and not copied, so the body reads the caller's own array,
// which has to last for the whole call.
struct frame_02 {
    persistent_object* node;
    const double* matrix;
    std::int32_t result;
};
struct frame_03 {
    persistent_object* node;
    std::int32_t flags;
    persistent_object* set;
    std::int32_t result;
};
struct frame_04 {
    persistent_object* node;
    std::uint8_t flag;
    persistent_object* set;
    std::int32_t result;
};
// The body receives the addresses of objects, labels and count. They hold null, null and 0 until
// it writes them.
struct frame_06 {
    persistent_object* node;
    persistent_object** objects;
    char** labels;
    std::int32_t count;
    std::int32_t result;
};
// The triple is stored in the frame itself, so the body writes here first and the invoker copies
// the three doubles out afterwards.
struct frame_07 {
    persistent_object* node;
    double triple[3];
    std::int32_t result;
};
constexpr std::int32_t FRAME_TRIPLES = 2;  // the triples a frame of operation 8 holds
// With 2 triples the array has room for 6 doubles, triple i starting at 3 * i. A body has to keep
// within that room: the invoker's limit applies to the copy out and not to what the body writes.
struct frame_08 {
    persistent_object* node;
    double triples[3 * FRAME_TRIPLES];
    std::int32_t count;
    std::int32_t result;
};
// Shared by operations 9 and 18, which both go through adapter_value_out.
struct frame_value_out {
    persistent_object* node;
    std::int32_t value;
    std::int32_t result;
};
// The result stands before set here, so the brace initialiser in class_op_call_10 has to put its 0
// between c and set.
struct frame_10 {
    persistent_object* node;
    std::int32_t a, b, c;
    std::int32_t result;
    persistent_object* set;
};
// Shared by operations 11 and 12, which both go through adapter_value_in.
struct frame_value_in {
    persistent_object* node;
    std::int32_t value;
    std::int32_t result;
};
struct frame_13 {
    persistent_object* node;
    void* report;
    std::int32_t result;
};
struct frame_15 {
    persistent_object* node;
    std::uint8_t flag;
    std::int32_t result;
};
struct frame_16 {
    persistent_object* node;
    std::int32_t value;
    persistent_object** array;
    std::int32_t count;
    std::int32_t result;
};
struct frame_17 {
    persistent_object* node;
    char* text;
    std::int32_t result;
};
// Here value goes both ways: the invoker loads it with the caller's value and the body may
// overwrite it.
struct frame_21 {
    persistent_object* node;
    std::int32_t a, b;
    std::int32_t value;
    std::int32_t result;
};

// Undoes the cast made in body_set. A function pointer may be called only through its real type,
// so Body has to be the same signature as the one the setter accepted. Where operations share an
// adapter this binds their body types together: adapter_node calls the bodies of 5, 14, 19, 20 and
// 22 as class_op_body_01.
template <typename Body>
Body body_as(store_routine body) {
    return reinterpret_cast<Body>(body);
}
// The void pointer carries no type, so nothing checks this cast. It holds only while the invoker
// of an operation builds the same frame type that the adapter listed for it in OPERATIONS expects.
template <typename Frame>
Frame& frame_as(void* frame) {
    return *static_cast<Frame*>(frame);
}

// The adapters: each calls the body with the frame's node and fields (addresses for the out
// fields) and stores the body's answer in the frame's result. The store's context is unused.
void adapter_node(void*, store_routine body, void* frame) {
    frame_node& f = frame_as<frame_node>(frame);
    f.result = body_as<class_op_body_01>(body)(f.node);
}
void adapter_02(void*, store_routine body, void* frame) {
    frame_02& f = frame_as<frame_02>(frame);
    f.result = body_as<class_op_body_02>(body)(f.node, f.matrix);
}
void adapter_03(void*, store_routine body, void* frame) {
    frame_03& f = frame_as<frame_03>(frame);
    f.result = body_as<class_op_body_03>(body)(f.node, f.flags, f.set);
}
void adapter_04(void*, store_routine body, void* frame) {
    frame_04& f = frame_as<frame_04>(frame);
    f.result = body_as<class_op_body_04>(body)(f.node, f.flag, f.set);
}
void adapter_06(void*, store_routine body, void* frame) {
    // The addresses handed to the body point into the invoker's stack frame, so a body may write
    // through them during the call but must not keep them.
    frame_06& f = frame_as<frame_06>(frame);
    f.result = body_as<class_op_body_06>(body)(f.node, &f.objects, &f.labels, &f.count);
}
void adapter_07(void*, store_routine body, void* frame) {
    frame_07& f = frame_as<frame_07>(frame);
    f.result = body_as<class_op_body_07>(body)(f.node, f.triple);
}
void adapter_08(void*, store_routine body, void* frame) {
    frame_08& f = frame_as<frame_08>(frame);
    f.result = body_as<class_op_body_08>(body)(f.node, f.triples, &f.count);
}
void adapter_value_out(void*, store_routine body, void* frame) {
    // Operation 18 comes through here as well, its body called as class_op_body_09.
    frame_value_out& f = frame_as<frame_value_out>(frame);
    f.result = body_as<class_op_body_09>(body)(f.node, &f.value);
}
void adapter_10(void*, store_routine body, void* frame) {
    frame_10& f = frame_as<frame_10>(frame);
    f.result = body_as<class_op_body_10>(body)(f.node, f.a, f.b, f.c, f.set);
}
void adapter_value_in(void*, store_routine body, void* frame) {
    // Operation 12 comes through here as well, its body called as class_op_body_11.
    frame_value_in& f = frame_as<frame_value_in>(frame);
    f.result = body_as<class_op_body_11>(body)(f.node, f.value);
}
void adapter_13(void*, store_routine body, void* frame) {
    frame_13& f = frame_as<frame_13>(frame);
    f.result = body_as<class_op_body_13>(body)(f.node, f.report);
}
void adapter_15(void*, store_routine body, void* frame) {
    frame_15& f = frame_as<frame_15>(frame);
    f.result = body_as<class_op_body_15>(body)(f.node, f.flag);
}
void adapter_16(void*, store_routine body, void* frame) {
    frame_16& f = frame_as<frame_16>(frame);
    f.result = body_as<class_op_body_16>(body)(f.node, f.value, &f.array, &f.count);
}
void adapter_17(void*, store_routine body, void* frame) {
    frame_17& f = frame_as<frame_17>(frame);
    f.result = body_as<class_op_body_17>(body)(f.node, &f.text);
}
void adapter_21(void*, store_routine body, void* frame) {
    frame_21& f = frame_as<frame_21>(frame);
    f.result = body_as<class_op_body_21>(body)(f.node, f.a, f.b, &f.value);
}

// A row ties an operation to its adapter, and its position gives the operation's number. Inserting
// or reordering rows would renumber the operations, while the setters and invokers use literal
// numbers.
struct OperationDef {
    const char* name;
    class_op_adapter adapter;
};
// Operation n at n - 1; each is defined with flag 3, operation 13 with flag 0.
constexpr OperationDef OPERATIONS[CLASS_OPERATION_COUNT] = {
    {"class_op_detach", adapter_node},
    {"class_op_transform", adapter_02},
    {"class_op_collect_references", adapter_03},
    {"class_op_mark_dependents", adapter_04},
    {"class_op_05", adapter_node},
    {"class_op_list_inputs", adapter_06},
    {"class_op_get_triple", adapter_07},
    {"class_op_get_triples", adapter_08},
    {"class_op_evaluate", adapter_value_out},
    {"class_op_rebuild", adapter_10},
    {"class_op_upgrade", adapter_value_in},
    {"class_op_convert", adapter_value_in},
    {"class_op_check", adapter_13},
    {"class_op_validate", adapter_node},
    {"class_op_15", adapter_15},
    {"class_op_evaluate_list", adapter_16},
    {"class_op_type_label", adapter_17},
    {"class_op_18", adapter_value_out},
    {"class_op_19", adapter_node},
    {"class_op_20", adapter_node},
    {"class_op_21", adapter_21},
    {"class_op_remove", adapter_node},
};
// This is an operation number counted from 1, not an index: its row in OPERATIONS is at 12.
constexpr std::int32_t CHECK_OPERATION = 13;
constexpr std::int32_t OPERATION_FLAG = 3;
constexpr std::int32_t CHECK_OPERATION_FLAG = 0;

// Null for a null node: the store then reports the invalid object the dispatch was asked for.
persistent_object* definition_of(const persistent_object* node) {
    // The node's word holds an object id, not a pointer, so object_at has to turn it into the
    // record. The null test comes first because the word is read from the node.
    return node != nullptr ? object_at(object_word(node, NODE_DEFINITION_WORD)) : nullptr;
}

// Dispatches on the node's definition record, from its own class or from the class given, and
// answers the frame's result (0 when no class on the way has a body).
template <typename Frame>
std::int32_t dispatch(std::int32_t operation, Frame& frame) {
    (void)class_op_dispatch(definition_of(frame.node), class_op_id(operation), &frame);
    // The store's own answer is dropped and the frame is the only way back. The result stays at
    // the 0 the invoker put there unless an adapter ran, so a caller cannot tell a body that
    // answered 0 from an operation without a body.
    return frame.result;
}
template <typename Frame>
std::int32_t dispatch_as(std::int32_t operation, class_id cls, Frame& frame) {
    (void)class_op_invoke_as(definition_of(frame.node), cls, class_op_id(operation), &frame);
    // As in dispatch, only the frame's result comes back. The class given decides which body is
    // chosen, while the body still receives the node held in the frame.
    return frame.result;
}

// The typed setters below are the place where a body's signature is checked by the compiler; past
// this cast the type is gone. New code should therefore go through a setter with the matching
// number.
template <typename Body>
void body_set(class_id cls, std::int32_t operation, Body body) {
    // class_op_id defines the operations on first use, so a class module may install its bodies
    // before anyone has called class_operations_define.
    class_op_set_body(cls, class_op_id(operation), reinterpret_cast<store_routine>(body), 0);
}

// A null node and a node without a definition both give CLASS_NONE, which the _own_class invokers
// pass on as the class.
class_id own_class(const persistent_object* node) {
    const persistent_object* definition = definition_of(node);
    return definition != nullptr ? definition->class_id : CLASS_NONE;
}
}  // namespace

// ---- Definition ---------------------------------------------------------------------------------

class_id definition_root_class() {
    // Unlike class_op_id, this does not start the definition: it answers CLASS_NONE until
    // class_operations_define has run.
    return class_ops.definition_root;
}

// A class of the store outlives the store's restarts, so a class already known by its name is
// taken as it is.
void class_operations_define() {
    // Makes repeated calls harmless. The test relies on the store giving operation 1 a nonzero id,
    // since with a zero there each call would define everything again.
    if (class_ops.ids[0] != 0) return;
    const class_id known = class_by_name("definition_root");
    const class_id root =
        known != CLASS_NONE ? known : class_define("definition_root", CLASS_NONE, 0);
    class_ops.definition_root = root;
    for (std::int32_t operation = 1; operation <= CLASS_OPERATION_COUNT; ++operation) {
        // Operation numbers start at 1 and the table at 0: operation 13 takes row 12,
        // class_op_check, and its id is stored in ids[12].
        const OperationDef& def = OPERATIONS[operation - 1];
        const std::int32_t flag =
            operation == CHECK_OPERATION ? CHECK_OPERATION_FLAG : OPERATION_FLAG;
        class_ops.ids[operation - 1] = class_op_define(root, def.name, def.adapter, flag);
    }
}

// The range is the caller's duty, because the assert disappears when NDEBUG is defined and 0 or 23
// would then index outside the array.
std::int32_t class_op_id(std::int32_t operation) {
    assert(operation >= 1 && operation <= CLASS_OPERATION_COUNT &&
           "operations are numbered 1 to 22");
    class_operations_define();
    return class_ops.ids[operation - 1];
}

// ---- Setters ------------------------------------------------------------------------------------

void class_op_set_01(class_id cls, class_op_body_01 body) {
    // The number in a setter's name, its body type and the literal passed on have to agree, since
    // the literal selects the adapter that will later call the body.
    body_set(cls, 1, body);
}
void class_op_set_02(class_id cls, class_op_body_02 body) {
    body_set(cls, 2, body);
}
void class_op_set_03(class_id cls, class_op_body_03 body) {
    body_set(cls, 3, body);
}
void class_op_set_04(class_id cls, class_op_body_04 body) {
    body_set(cls, 4, body);
}
void class_op_set_05(class_id cls, class_op_body_05 body) {
    body_set(cls, 5, body);
}
void class_op_set_06(class_id cls, class_op_body_06 body) {
    body_set(cls, 6, body);
}
void class_op_set_07(class_id cls, class_op_body_07 body) {
    body_set(cls, 7, body);
}
void class_op_set_08(class_id cls, class_op_body_08 body) {
    body_set(cls, 8, body);
}
void class_op_set_09(class_id cls, class_op_body_09 body) {
    body_set(cls, 9, body);
}
void class_op_set_10(class_id cls, class_op_body_10 body) {
    body_set(cls, 10, body);
}
void class_op_set_11(class_id cls, class_op_body_11 body) {
    body_set(cls, 11, body);
}
void class_op_set_12(class_id cls, class_op_body_12 body) {
    body_set(cls, 12, body);
}
void class_op_set_13(class_id cls, class_op_body_13 body) {
    body_set(cls, 13, body);
}
void class_op_set_14(class_id cls, class_op_body_14 body) {
    body_set(cls, 14, body);
}
void class_op_set_15(class_id cls, class_op_body_15 body) {
    body_set(cls, 15, body);
}
void class_op_set_16(class_id cls, class_op_body_16 body) {
    body_set(cls, 16, body);
}
void class_op_set_17(class_id cls, class_op_body_17 body) {
    body_set(cls, 17, body);
}
void class_op_set_18(class_id cls, class_op_body_18 body) {
    // Operation 18 shares its adapter with operation 9, so class_op_body_18 and class_op_body_09
    // have to remain the same signature.
    body_set(cls, 18, body);
}
void class_op_set_19(class_id cls, class_op_body_19 body) {
    body_set(cls, 19, body);
}
void class_op_set_20(class_id cls, class_op_body_20 body) {
    body_set(cls, 20, body);
}
void class_op_set_21(class_id cls, class_op_body_21 body) {
    body_set(cls, 21, body);
}
void class_op_set_22(class_id cls, class_op_body_22 body) {
    body_set(cls, 22, body);
}

// ---- Invokers -----------------------------------------------------------------------------------
// Every frame starts out zero, out fields included, so that a dispatch that finds no body hands
// back zeros rather than what the stack held.

std::int32_t class_op_call_01(persistent_object* node) {
    frame_node frame{node, 0};
    return dispatch(1, frame);
}
std::int32_t class_op_call_02(persistent_object* node, const double* matrix) {
    frame_02 frame{node, matrix, 0};
    return dispatch(2, frame);
}
std::int32_t class_op_call_03(persistent_object* node, std::int32_t flags, persistent_object* set) {
    frame_03 frame{node, flags, set, 0};
    return dispatch(3, frame);
}
std::int32_t class_op_call_04(persistent_object* node, std::uint8_t flag, persistent_object* set) {
    frame_04 frame{node, flag, set, 0};
    return dispatch(4, frame);
}
std::int32_t class_op_call_05(persistent_object* node) {
    frame_node frame{node, 0};
    return dispatch(5, frame);
}
std::int32_t class_op_call_06(persistent_object* node, persistent_object*** objects_out,
                              char*** labels_out, std::int32_t* count_out) {
    // The initialisers follow the field order: node, objects, labels, count, result. The three out
    // pointers are written after the dispatch without a test, so a caller has to supply all of
    // them.
    frame_06 frame{node, nullptr, nullptr, 0, 0};
    const std::int32_t result = dispatch(6, frame);
    *objects_out = frame.objects;
    *labels_out = frame.labels;
    *count_out = frame.count;
    return result;
}
std::int32_t class_op_call_07(persistent_object* node, double* triple_out) {
    frame_07 frame{node, {}, 0};
    const std::int32_t result = dispatch(7, frame);
    // Copies all three doubles whatever the result was, so the caller needs room for three and
    // gets zeros when no body wrote any.
    std::memcpy(triple_out, frame.triple, sizeof frame.triple);
    return result;
}
// A body that reports more triples than the frame holds has the frame's two copied.
std::int32_t class_op_call_08(persistent_object* node, double* triples_out,
                              std::int32_t* count_out) {
    frame_08 frame{node, {}, 0, 0};
    const std::int32_t result = dispatch(8, frame);
    // If a body reports 5, two triples (6 doubles) are copied while count_out still receives 5.
    // The caller therefore may not take the count as the number of triples it can read.
    const std::int32_t copied = std::min(frame.count, FRAME_TRIPLES);
    // A count of 0 or less leaves triples_out untouched, unlike operation 7, which overwrites its
    // output regardless. The test also keeps a negative count from turning into a huge size in the
    // cast.
    if (copied > 0)
        std::memcpy(triples_out, frame.triples,
                    static_cast<std::size_t>(copied) * 3 * sizeof(double));
    *count_out = frame.count;
    return result;
}
std::int32_t class_op_call_09(persistent_object* node, std::int32_t* value_out) {
    frame_value_out frame{node, 0, 0};
    const std::int32_t result = dispatch(9, frame);
    *value_out = frame.value;
    return result;
}
std::int32_t class_op_call_10(persistent_object* node, class_id cls, std::int32_t a, std::int32_t b,
                              std::int32_t c, persistent_object* set) {
    frame_10 frame{node, a, b, c, 0, set};
    return dispatch_as(10, cls, frame);
}
std::int32_t class_op_call_10_own_class(persistent_object* node, std::int32_t a, std::int32_t b,
                                        std::int32_t c, persistent_object* set) {
    // The definition is looked up here for its class and again in dispatch_as for the dispatch
    // itself.
    return class_op_call_10(node, own_class(node), a, b, c, set);
}
std::int32_t class_op_call_11(persistent_object* node, std::int32_t version) {
    frame_value_in frame{node, version, 0};
    return dispatch(11, frame);
}
std::int32_t class_op_call_12(persistent_object* node, std::int32_t value) {
    frame_value_in frame{node, value, 0};
    return dispatch(12, frame);
}
std::int32_t class_op_call_13(persistent_object* node, void* report) {
    frame_13 frame{node, report, 0};
    return dispatch(13, frame);
}
std::int32_t class_op_call_14(persistent_object* node) {
    frame_node frame{node, 0};
    return dispatch(14, frame);
}
std::int32_t class_op_call_15(persistent_object* node, class_id cls, std::uint8_t flag) {
    frame_15 frame{node, flag, 0};
    return dispatch_as(15, cls, frame);
}
std::int32_t class_op_call_15_own_class(persistent_object* node, std::uint8_t flag) {
    return class_op_call_15(node, own_class(node), flag);
}
std::int32_t class_op_call_16(persistent_object* node, std::int32_t value,
                              persistent_object*** array_out, std::int32_t* count_out) {
    // value is input only; the array and count come back as null and 0 when no body fills them.
    frame_16 frame{node, value, nullptr, 0, 0};
    const std::int32_t result = dispatch(16, frame);
    *array_out = frame.array;
    *count_out = frame.count;
    return result;
}
std::int32_t class_op_call_17(persistent_object* node, char** text_out) {
    // text starts as null, so a caller has to expect null back when no body supplied one.
    frame_17 frame{node, nullptr, 0};
    const std::int32_t result = dispatch(17, frame);
    *text_out = frame.text;
    return result;
}
std::int32_t class_op_call_18(persistent_object* node, std::int32_t* value_out) {
    frame_value_out frame{node, 0, 0};
    const std::int32_t result = dispatch(18, frame);
    *value_out = frame.value;
    return result;
}
std::int32_t class_op_call_19(persistent_object* node) {
    frame_node frame{node, 0};
    return dispatch(19, frame);
}
std::int32_t class_op_call_20(persistent_object* node) {
    frame_node frame{node, 0};
    return dispatch(20, frame);
}
std::int32_t class_op_call_21(persistent_object* node, std::int32_t a, std::int32_t b,
                              std::int32_t* value_in_out) {
    // The exception to the zero start: value is loaded from the caller before the dispatch. With 7
    // passed in and no body found, the caller gets 7 back and the result is 0. The pointer is read
    // as well as written, so it has to refer to an initialised value.
    frame_21 frame{node, a, b, *value_in_out, 0};
    const std::int32_t result = dispatch(21, frame);
    *value_in_out = frame.value;
    return result;
}
std::int32_t class_op_call_22(persistent_object* node) {
    frame_node frame{node, 0};
    return dispatch(22, frame);
}
