// The creation of model nodes of a named kind and the set-up every creation handler runs on a new
// node before it adds its relation records: kernel body, side code, definition, the relations to
// its inputs and the link records on the faces of its body. The kind tables name the kinds.
#include "model/rebuild/rebuild.h"

#include <cstring>

#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

// Type names the set-up compares whole: nodes of the first are related to no input, those of the
// other three keep no links on their bodies.
constexpr fixed_text type_name_unrelated{"DATUMS", 6};
constexpr fixed_text type_name_unlinked_a{"AXIS", 4};
constexpr fixed_text type_name_unlinked_b{"CSYS_D", 6};
constexpr fixed_text type_name_unlinked_c{"CURVE_", 6};

// One kind of node. The name is both what a new node's type is set from and what a node's type is
// compared with, so it must be unique; the code need not be, as 923 stands in two rows. A null
// name ends the table.
struct node_kind_row {
    const char* name;
    std::int32_t code;
    const char* text;
};
// The kinds in their fixed order (kind k is row k - 1); the slot after the last kind is empty.
constexpr node_kind_row node_kind_rows[] = {
    {"PROTRUSION", 917, "Protrusion"},
    {"CUT", 918, "Cut"},
    {"HOLE", 919, "Hole"},
    {"ROUND", 920, "Round"},
    {"CHAMFER", 921, "Chamfer"},
    {"SHELL", 922, "Shell"},
    {"RIB", 923, "Rib"},
    {"DRAFT", 924, "Draft"},
    {"SLOT", 925, "Slot"},
    {"SHAFT", 926, "Shaft"},
    {type_name_t2.text, 923, "Datum plane"},
    {type_name_t3.text, 927, "Twin"},
    {type_name_t4.text, 928, "Group head"},
    {type_name_t4b.text, 929, "Copy"},
    {type_name_t5.text, 930, "Entity list"},
    {type_name_t6.text, 931, "Subset"},
    {type_name_t7.text, 932, "Datum point"},
    {type_name_t8.text, 58, "Instance"},
    {type_name_t9.text, 934, "Reference"},
    {type_name_t10.text, 935, "Coordinate system"},
    {type_name_t11.text, 936, "Pattern row"},
    {type_name_t12.text, 937, "Pattern axis"},
    {type_name_t13.text, 938, "Pattern table"},
    {type_name_t14.text, 939, "Pattern member"},
    {type_name_t15.text, 940, "Pattern driving"},
    {type_name_unrelated.text, 941, "Datums"},
    {type_name_unlinked_a.text, 942, "Axis"},
    {type_name_unlinked_b.text, 943, "Datum frame"},
    {type_name_unlinked_c.text, 944, "Datum curve"},
    {"SURFACE", 933, "Surface"},
    {"MERGE", 945, "Merge"},
    {"TRIM", 946, "Trim"},
    {"EXTEND", 947, "Extend"},
    {"OFFSET", 948, "Offset"},
    {"THICKEN", 949, "Thicken"},
    {"SOLIDIFY", 950, "Solidify"},
    {"SWEEP", 951, "Sweep"},
    {"BLEND", 952, "Blend"},
    {"REVOLVE", 953, "Revolve"},
    {"EXTRUDE", 954, "Extrude"},
    {"MIRROR", 955, "Mirror"},
    {"MOVE", 956, "Move"},
    {"SPLIT", 957, "Split"},
    {"SEW", 958, "Sew"},
    {"FILL", 959, "Fill"},
    {"BOUNDARY", 960, "Boundary blend"},
    {"VARIABLE_ROUND", 961, "Variable round"},
    {"EDGE_CHAMFER", 962, "Edge chamfer"},
    {"CORNER_CHAMFER", 963, "Corner chamfer"},
    {"COSMETIC", 964, "Cosmetic"},
    {"THREAD", 965, "Thread"},
    {"GROOVE", 966, "Groove"},
    {"LIP", 967, "Lip"},
    {"EAR", 968, "Ear"},
    {"FLANGE", 969, "Flange"},
    {"NECK", 970, "Neck"},
    {"PIPE", 971, "Pipe"},
    {"SPRING", 972, "Spring"},
    {"TUBE", 973, "Tube"},
    {"WALL", 974, "Wall"},
    {"BEND", 975, "Bend"},
    {"UNBEND", 976, "Unbend"},
    {"FORM", 977, "Form"},
    {"PUNCH", 978, "Punch"},
    {"NOTCH", 979, "Notch"},
    {"RELIEF", 980, "Relief"},
    {"TWEAK", 981, "Tweak"},
    {"REPLACE", 982, "Replace"},
    {"SUBSTITUTE", 983, "Substitute"},
    {"IMPORT", 984, "Import"},
    {"COMPONENT", 985, "Component"},
    {"ASSEMBLY_CUT", 986, "Assembly cut"},
    {"SKETCH", 987, "Sketch"},
    {"CURVE_POINTS", 988, "Curve through points"},
    {"CURVE_EQUATION", 989, "Curve from equation"},
    {"PROJECTED", 990, "Projected curve"},
    {"WRAPPED", 991, "Wrapped curve"},
    {"INTERSECTION", 992, "Intersection curve"},
    {"ANALYSIS", 993, "Analysis"},
    {"ANNOTATION", 994, "Annotation"},
    {"USER_DEFINED", 995, "User-defined feature"},
    {nullptr, 0, nullptr},
};
// The accessors below check their index against NODE_KIND_SLOT_COUNT alone, so a row added or
// removed without changing that constant has to stop the build.
static_assert(sizeof(node_kind_rows) / sizeof(node_kind_rows[0]) == NODE_KIND_SLOT_COUNT,
              "82 slots of kinds, the last one empty");

// The side code is the low half of a word whose high half is the mode. The cast to 16 unsigned
// bits keeps a negative side from spreading into the mode: -1 is stored as 0xFFFF in the low half
// alone.
void side_code_set(persistent_object* node, std::int16_t side) {
    const std::uint32_t word = object_word(node, MODEL_NODE_SIDE_MODE);
    object_word_set(node, MODEL_NODE_SIDE_MODE,
                    (word & 0xFFFF0000u) | static_cast<std::uint16_t>(side));
}
// The counterpart for the high half: mode 2 set on 0x00010003 gives 0x00020003, with side 3 kept.
void mode_set(persistent_object* node, std::int16_t mode) {
    const std::uint32_t word = object_word(node, MODEL_NODE_SIDE_MODE);
    object_word_set(
        node, MODEL_NODE_SIDE_MODE,
        (word & 0xFFFFu) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(mode)) << 16));
}

// Nodes for which node_init_created stops before it puts link attributes on the faces: three types
// by name, entity-list features and solid features.
bool node_keeps_no_links(const persistent_object* node) {
    return node_type_is(node, type_name_unlinked_a) || node_type_is(node, type_name_unlinked_b) ||
           node_is_entity_list_feature(node) != 0 || node_is_solid_feature(node) != 0 ||
           node_type_is(node, type_name_unlinked_c);
}

}  // namespace

// The definition is read afresh at each call, and a node that has none passes only itself to the
// barrier.
void node_and_definition_barrier(persistent_object* node) {
    object_barrier(node);
    if (persistent_object* definition = object_ref(node, NODE_DEFINITION))
        object_barrier(definition);
}

// The index here is the row, counted from 0, while kind numbers count from 1, so callers subtract
// one. Row 81, the empty slot, is in range and answers null just as an index out of range does.
const char* node_kind_name(std::int32_t index) {
    return index < 0 || index >= NODE_KIND_SLOT_COUNT ? nullptr : node_kind_rows[index].name;
}
// The answer is 0 both out of range and for the empty slot.
std::int32_t node_kind_code(std::int32_t index) {
    return index < 0 || index >= NODE_KIND_SLOT_COUNT ? 0 : node_kind_rows[index].code;
}
const char* node_kind_text(std::int32_t index) {
    return index < 0 || index >= NODE_KIND_SLOT_COUNT ? nullptr : node_kind_rows[index].text;
}

// Answers the kind number, counted from 1: a node of type "HOLE" matches row 2 and gives 3. A node
// with an unknown type, or with no type name, runs to the empty slot and gives 82, for which
// node_kind_name(81) is null.
std::int32_t node_kind_index(const persistent_object* node) {
    if (node_kind_rows[0].name == nullptr) return 1;
    const char* type = node_type_name_get(node);
    std::int32_t at = 0;
    for (; node_kind_rows[at].name != nullptr; ++at)
        if (type != nullptr && std::strcmp(type, node_kind_rows[at].name) == 0) return at + 1;
    return at + 1;
}

// Makes a node in the session's current model and gives it type name, mode and side 0, with a
// barrier on node and definition before each of these changes. The kind index counts from 1, as
// node_kind_index answers it. The status is always 0 on return.
void node_create_named(std::int32_t kind_index, std::int16_t mode, persistent_object* group_owner,
                       persistent_object** node_out, std::int32_t* status) {
    *status = 0;
    persistent_object* node = nullptr;
    node_create_in_model(session_current_model_get(), &node);
    object_assert_class(node, model_node_class());
    // The new node must already have a definition of its own; node_init_created may later put
    // another in its place.
    object_assert_class(object_ref(node, NODE_DEFINITION), definition_root_class());
    node_and_definition_barrier(node);
    node_type_name_set(node, node_kind_name(kind_index - 1));
    node_and_definition_barrier(node);
    mode_set(node, mode);
    node_and_definition_barrier(node);
    side_code_set(node, 0);
    // The node joins the owner's group only if an owner is given and the type test does not hold;
    // it is handed out either way.
    if (group_owner != nullptr && node_type_contains_either(node) == 0)
        object_group_add(group_owner, node);
    *node_out = node;
}

// Completes a node in a fixed order: body, side and definition, then the relations to its inputs,
// then a link attribute on each face of the body. A failure in the input list ends the work with
// that status, and the words set before it stay set.
void node_init_created(kernel_tag body, std::int16_t side, persistent_object* source,
                       persistent_object* node, std::int32_t* status) {
    *status = 0;
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    side_code_set(node, side);
    // A source takes the place of the definition, stored by its id; with a null source the node
    // keeps the one it has.
    if (source != nullptr) object_word_set(node, NODE_DEFINITION, object_id(source));
    if (!node_type_is(node, type_name_unrelated)) {
        persistent_object** inputs = nullptr;
        std::int32_t count = 0;
        *status = node_related_list(node, &inputs, &count);
        if (*status != 0) {
            mem_free(inputs);
            return;
        }
        for (std::int32_t k = 0; k < count; ++k) {
            persistent_object* input = inputs[k];
            // Empty slots and parameter nodes in the list get no relation to the node.
            if (input == nullptr || input->class_id == parameter_node_class()) continue;
            node_relate_owner(node, input);
        }
        if (count != 0) mem_free(inputs);
    }
    // The relations to the inputs are already made here, so such a node lacks only the face links.
    if (node_keeps_no_links(node)) return;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    // With body 0 the count stays 0 and the array null, so no face is linked.
    if (body != 0) {
        const std::int32_t error = kernel_entity_items_b(body, &count, &faces);
        // The kernel's error goes to check_kernel_status in a copy and is not stored in the
        // caller's status.
        if (error != 0) {
            std::int32_t reported = error;
            (void)check_kernel_status(&reported);
        }
    }
    // Positions count from 1 in the order the kernel listed the faces, so faces[0] gets position
    // 1.
    for (std::int32_t position = 1; position <= count; ++position)
        node_link_attribute_set(faces[position - 1], node, position, 0);
    mem_free(faces);
}

// A handler that creates nothing: it reports success and leaves the node output unwritten.
void creation_handler_none(std::int32_t, persistent_object*, persistent_object**, std::int32_t*,
                           std::int32_t* status) {
    *status = 0;
}
// Declares nothing: both the answer and the status are 0, and the other output is not touched.
std::int32_t evaluator_declare_none(persistent_object*, const evaluator_context*, std::int32_t*,
                                    std::int32_t* status) {
    *status = 0;
    return 0;
}
// Only the status is written; the three other arguments are ignored and may be null.
void callback_status_clear(void*, void*, void*, std::int32_t* status) {
    *status = 0;
}
