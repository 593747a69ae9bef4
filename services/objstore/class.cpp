// The class table of the object store: the class tree and its built-in classes, the kind of
// every word of a class, class operations dispatched to the nearest class with a body, class
// properties inherited down the tree, routines kept by name, hooks bound to classes and the
// registration of consistency checks. Objects are in object.cpp, attributes in attr.cpp.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "services/objstore/objstore_class_bodies.h"

using namespace objstore_detail;

namespace {
// Limits the words a class adds itself, 1048576 at most; inherited words are not counted against
// it.
constexpr std::int32_t OWN_WORDS_LIMIT = 1 << 20;
// A property value is stored in one std::uint64_t, so class_property_set can copy in no more than
// 8 bytes.
constexpr std::int32_t PROPERTY_SIZE_LIMIT = 8;

struct NamedRoutine {
    std::string name;
    store_routine routine;
};
struct OperationDef {
    std::string name;
    class_op_adapter adapter;
    std::int32_t flag;
    class_id defined_on;
};
struct PropertyDef {
    std::string name;
    std::int32_t size;
    class_id defined_on;
};

struct ClassLine {
    std::uint32_t start;  // where the class's line of descent begins in `lineage`
    std::uint32_t depth;  // 0 for a class without a parent
};

// `classes` and `lines` grow together, one entry for each class id. The routine orders hold
// indices rather than pointers, because `routines` may move when it grows; its entries are never
// removed or reordered, so an index stays good.
struct ClassState {
    std::vector<ClassDef> classes;  // by class id; entry 0 stands for no class
    // The tests of kind: each class's line of descent, its root first and itself last, one
    // after another in `lineage`; a class is of a base when the base stands in its line at the
    // base's own depth. Parents are fixed when a class is defined, so the lines never change.
    std::vector<class_id> lineage;
    std::vector<ClassLine> lines;              // by class id: where its line begins, and its depth
    std::vector<NamedRoutine> routines;        // named callbacks, in registration order
    // Two orders of `routines` (indices): by name, and by routine then registration, so that
    // the lookups of every object's hooks halve rather than walk the list.
    std::vector<std::uint32_t> routines_by_name;
    std::vector<std::uint32_t> routines_by_routine;
    std::vector<OperationDef> operations;      // op id - 1
    std::vector<PropertyDef> properties;       // property id - 1
};
}  // namespace
// constinit has the tables set up before any code runs, so a registration made from another file's
// static initializer finds them ready.
static constinit ClassState class_state;

static const std::uint64_t zero_property = 0;  // the value of a property no class set

namespace objstore_detail {

// Gives nullptr for class 0, for negative ids and for ids past the table. The loops that climb
// from parent to parent end on this nullptr. The pointer leads into a vector, so it must not be
// kept across the definition of another class.
ClassDef* class_def(class_id cls) {
    if (cls <= 0 || cls >= static_cast<std::int32_t>(class_state.classes.size())) return nullptr;
    return &class_state.classes[cls];
}

// Takes the caller's file and line so that the report names the place of the call. The dereference
// at the end relies on report_error_code not returning.
ClassDef& class_def_checked(class_id cls, const char* file, std::int32_t line) {
    ClassDef* def = class_def(cls);
    if (def == nullptr) report_error_code(file, line, STORE_UNKNOWN_CLASS, "class %d", cls);
    return *def;
}

std::int32_t class_table_size() {
    return static_cast<std::int32_t>(class_state.classes.size());
}

// Puts down the line of descent of a new class: its parent's line, then the class.
static void lineage_add(class_id cls, class_id parent) {
    ClassState& s = class_state;
    // Must run once for each class, right after its definition is pushed: the entry added to
    // `lines` has to land at the index that is the class id.
    const auto start = static_cast<std::uint32_t>(s.lineage.size());
    std::uint32_t depth = 0;
    if (parent != CLASS_NONE) {
        const ClassLine& of_parent = s.lines[static_cast<std::size_t>(parent)];
        depth = of_parent.depth + 1;
        // Reads through indices on each turn, since push_back may move `lineage` and would leave
        // an iterator into the parent's line dangling. of_parent stays good because `lines` does
        // not grow until the loop is over.
        for (std::uint32_t at = 0; at < depth; ++at)
            s.lineage.push_back(s.lineage[of_parent.start + at]);
    }
    s.lineage.push_back(cls);
    s.lines.push_back({start, depth});
}

class_id class_define_kind(const char* name, class_id parent, std::int32_t own_words,
                           std::uint8_t kind, std::uint8_t element_kind,
                           std::uint8_t element_words) {
    if (name == nullptr || name[0] == '\0')
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "class without a name");
    if (class_by_name(name) != CLASS_NONE)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "class %s defined twice", name);
    if (own_words < 0 || own_words > OWN_WORDS_LIMIT)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "class %s with %d words", name,
                          own_words);
    // Entry 0 counts towards the size, so the highest id that can be given out is CLASS_LIMIT - 1.
    if (class_state.classes.size() >= static_cast<std::size_t>(CLASS_LIMIT))
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "no class id left for %s",
                          name);
    ClassDef def;
    def.name = name;
    def.kind = kind;
    def.element_kind = element_kind;
    def.element_words = element_words;
    if (parent != CLASS_NONE) {
        ClassDef& base = class_def_checked(parent, __FILE__, __LINE__);
        // A class keeps the kind of its parent, except directly below the root: value_block may
        // turn the plain root into a block class, and int_block must then stay a block like
        // value_block.
        if (base.kind != kind && parent != root_definition_class)
            report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                              "class %s cannot derive from %s", name, base.name.c_str());
        // The child takes a copy of the word kinds, so a later change in the base would not reach
        // it and the two layouts would disagree. class_word_kinds_set refuses a frozen class for
        // this reason.
        base.frozen = true;
        def.parent = parent;
        // Inherited words come first, so a word index that is valid for the base means the same
        // word in every class below it.
        def.word_kinds = base.word_kinds;
        def.keys = base.keys;
        // Flags are copied once, at definition: a later class_flags_set on the base does not reach
        // this class. Hooks, operation bodies, properties and checks differ, as they are looked up
        // through the parents at each call.
        def.flags = base.flags;
        def.collection_kind = base.collection_kind;
    }
    def.word_kinds.resize(def.word_kinds.size() + static_cast<std::size_t>(own_words), WORD_DATA);
    // The push may move the whole table, so `base` has to be finished with by this point. The id
    // of the new class is its index in the table.
    class_state.classes.push_back(std::move(def));
    const auto cls = static_cast<class_id>(class_state.classes.size() - 1);
    lineage_add(cls, parent);
    return cls;
}

// Defines a built-in class; its id is fixed (objstore_class.h), and the classes are defined in
// the order of their ids.
static void builtin(class_id expected, const char* name, class_id parent, std::int32_t words,
                    std::uint8_t kind, std::uint8_t element_kind = WORD_DATA,
                    std::uint8_t element_words = 1) {
    const class_id cls = class_define_kind(name, parent, words, kind, element_kind, element_words);
    // Checked only where asserts are compiled in; the casts below keep both names in use when
    // NDEBUG removes the check.
    assert(cls == expected && "built-in classes are defined first, in the order of their ids");
    (void)cls;
    (void)expected;
}

static void builtin_collection(class_id expected, const char* name, std::uint8_t collection_kind) {
    builtin(expected, name, collection_class, 0, KIND_COLLECTION);
    // Set after the definition, because class_define_kind has just given the class the collection
    // kind of its parent.
    class_state.classes[expected].collection_kind = collection_kind;
}

// Starts the class tables afresh, along with the bodies, hooks and property values kept in them.
// Routines, operations and properties are not cleared, so their names and ids keep their meaning.
void classes_start() {
    class_state.classes.clear();
    class_state.classes.emplace_back();         // class 0: free chunks, never an object's class
    class_state.lineage.assign(1, CLASS_NONE);  // class 0 stands alone
    class_state.lines.assign(1, ClassLine{0, 0});
    builtin(root_definition_class, "persistent_object", CLASS_NONE, 0, KIND_PLAIN);
    builtin(stub_class, "stub", root_definition_class, 5, KIND_PLAIN);
    // The kinds have to be set before any class derives from this one, since the first derived
    // class freezes it.
    class_word_kinds_set(stub_class, 3, 1, WORD_REF);
    builtin(text_record_class, "text_record", root_definition_class, 1, KIND_TEXT);
    builtin(value_block_class, "value_block", root_definition_class, 2, KIND_BLOCK);
    builtin(int_block_class, "int_block", value_block_class, 0, KIND_BLOCK);
    builtin(word_block_class, "word_block", value_block_class, 0, KIND_BLOCK);
    // A double fills two words, hence the element size of 2 where the other blocks keep the
    // default of 1.
    builtin(double_block_class, "double_block", value_block_class, 0, KIND_BLOCK, WORD_DATA, 2);
    builtin(object_block_class, "object_block", value_block_class, 0, KIND_BLOCK, WORD_REF);
    builtin(owned_block_class, "owned_block", value_block_class, 0, KIND_BLOCK, WORD_OWNED);
    builtin(handle_block_class, "handle_block", value_block_class, 0, KIND_BLOCK, WORD_HANDLE);
    builtin(text_block_class, "text_block", value_block_class, 0, KIND_BLOCK, WORD_OWNED);
    builtin(collection_class, "collection", root_definition_class, 1, KIND_COLLECTION);
    builtin_collection(objset_class, "object_set", COLL_PLAIN);
    builtin_collection(custom_objset_class, "custom_object_set", COLL_CUSTOM);
    builtin_collection(ordered_set_class, "ordered_set", COLL_ORDERED);
    builtin_collection(idset_class, "id_set", COLL_IDSET);
    builtin_collection(intmap_class, "int_map", COLL_INTMAP);
    builtin_collection(objmap_class, "object_map", COLL_OBJMAP);
    builtin(container_entry_class, "container_entry", root_definition_class, 12, KIND_PLAIN);
    // Words 6, 7 and 8 of the twelve are owned and word 9 is a plain reference; the remaining
    // words stay data.
    class_word_kinds_set(container_entry_class, 6, 3, WORD_OWNED);
    class_word_kinds_set(container_entry_class, 9, 1, WORD_REF);
    builtin(settings_record_class, "container_settings", root_definition_class, 4, KIND_PLAIN);
    builtin(side_record_class, "container_side_record", root_definition_class, 4, KIND_PLAIN);
    class_word_kinds_set(side_record_class, 0, 2, WORD_REF);
}

}  // namespace objstore_detail

// ---- Class tree -----------------------------------------------------------------------------
class_id class_define(const char* name, class_id parent, std::int32_t own_words) {
    // The built-in classes must be in the table first: the root is looked up below, and the fixed
    // ids would be wrong if another class took an early place.
    store_init_once();
    // With no parent given the class hangs below the root, so the root is the first entry in the
    // line of descent of every class defined here.
    if (parent == CLASS_NONE) parent = root_definition_class;
    const ClassDef& base = class_def_checked(parent, __FILE__, __LINE__);
    if (base.kind != KIND_PLAIN)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                          "class %s cannot derive from the built-in class %s", name,
                          base.name.c_str());
    return class_define_kind(name, parent, own_words, KIND_PLAIN, WORD_DATA, 1);
}

void class_word_kinds_set(class_id cls, std::int32_t first_word, std::int32_t count,
                          std::uint8_t kind) {
    ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    // The sum of first word and count is taken in 64 bits, so two large arguments cannot wrap
    // round and pass the test. In a class of 12 words, first word 6 with count 3 ends at 9 and is
    // accepted; a count of 0 changes nothing.
    const std::int64_t words = static_cast<std::int64_t>(def.word_kinds.size());
    if (def.frozen || kind > WORD_HANDLE || first_word < 0 || count < 0 ||
        first_word + static_cast<std::int64_t>(count) > words)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                          "class %s: words %d to %d cannot become kind %d", def.name.c_str(),
                          first_word, first_word + count - 1, kind);
    for (std::int32_t word = first_word; word < first_word + count; ++word)
        def.word_kinds[static_cast<std::size_t>(word)] = kind;
}

void class_flags_set(class_id cls, std::uint8_t flags) {
    // Replaces the whole set of flags rather than adding to it. Unlike the word kinds, flags may
    // still change once other classes derive from this one.
    class_def_checked(cls, __FILE__, __LINE__).flags = flags;
}
std::uint8_t class_flags(class_id cls) {
    const ClassDef* def = class_def(cls);
    return def == nullptr ? 0 : def->flags;
}

class_id class_by_name(const char* name) {
    if (name == nullptr) return CLASS_NONE;
    // Starts at 1 because entry 0 is no class. The search is linear, and it finds nothing until
    // the table has been started.
    for (std::size_t cls = 1; cls < class_state.classes.size(); ++cls)
        if (class_state.classes[cls].name == name) return static_cast<class_id>(cls);
    return CLASS_NONE;
}

std::uint8_t class_is_a(class_id cls, class_id base) {
    // Called for nearly every object a restore makes and every entity converted: the two lines
    // are read from one table, without the class definitions.
    const ClassState& s = class_state;
    const auto known = static_cast<std::int32_t>(s.lines.size());
    if (cls <= 0 || base <= 0 || cls >= known || base >= known) return 0;
    const ClassLine& of = s.lines[static_cast<std::size_t>(cls)];
    const std::uint32_t base_depth = s.lines[static_cast<std::size_t>(base)].depth;
    // A class nearer the root than the base cannot descend from it. The test also keeps the index
    // below inside the class's own line. With int_block (start 8, depth 2) and value_block (depth
    // 1), position 9 holds 4, so the answer is 1; for stub, also at depth 1, the same position
    // holds 4 and not 2, so it is 0.
    if (of.depth < base_depth) return 0;
    return s.lineage[of.start + base_depth] == base ? 1 : 0;
}

std::uint8_t class_is_known(class_id cls) {
    return class_def(cls) != nullptr ? 1 : 0;
}

const char* class_name(class_id cls) {
    const ClassDef* def = class_def(cls);
    // The text belongs to the definition in the table, and a short name may move with it when
    // another class is defined. Copy it if it has to last longer.
    return def == nullptr ? "?" : def->name.c_str();
}

class_id class_parent(class_id cls) {
    const ClassDef* def = class_def(cls);
    return def == nullptr ? CLASS_NONE : def->parent;
}

std::int32_t class_word_count(class_id cls) {
    const ClassDef* def = class_def(cls);
    return def == nullptr ? 0 : static_cast<std::int32_t>(def->word_kinds.size());
}

std::uint8_t class_word_kind(class_id cls, std::int32_t word) {
    const ClassDef* def = class_def(cls);
    // A word outside the class, or an unknown class, answers as data, so the caller sees no
    // reference where there is none.
    if (def == nullptr || word < 0 || static_cast<std::size_t>(word) >= def->word_kinds.size())
        return WORD_DATA;
    return def->word_kinds[static_cast<std::size_t>(word)];
}

std::int32_t class_count_limit() {
    // One more than the highest id in use, since entry 0 is counted; it is not CLASS_LIMIT. A loop
    // over the classes runs from 1 to below this value.
    return class_table_size();
}

// ---- Routines kept by name ------------------------------------------------------------------
static std::uintptr_t routine_rank(store_routine routine) {
    // The language gives no dependable order for unrelated function pointers under <, so they are
    // compared as integers. The order differs between runs and serves only the search.
    return reinterpret_cast<std::uintptr_t>(routine);
}

// The first position in `routines_by_routine` whose routine is not below `routine`.
static std::vector<std::uint32_t>::iterator routine_position(store_routine routine) {
    auto& order = class_state.routines_by_routine;
    // Entries with the same routine stand in order of registration, so the position found is that
    // of the earliest name.
    return std::lower_bound(order.begin(), order.end(), routine_rank(routine),
                            [](std::uint32_t at, std::uintptr_t rank) {
                                return routine_rank(class_state.routines[at].routine) < rank;
                            });
}

// The position in `routines_by_name` where `name` stands or would stand.
static std::vector<std::uint32_t>::iterator name_position(const char* name) {
    auto& order = class_state.routines_by_name;
    return std::lower_bound(order.begin(), order.end(), name,
                            [](std::uint32_t at, const char* wanted) {
                                return class_state.routines[at].name.compare(wanted) < 0;
                            });
}

void named_callback_register(const char* name, store_routine routine) {
    if (name == nullptr || name[0] == '\0')
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "routine without a name");
    // Found once and used twice: for the test of an existing name, and as the insertion point
    // further down. Nothing may change `routines_by_name` in between.
    const auto named = name_position(name);
    if (named != class_state.routines_by_name.end() && class_state.routines[*named].name == name) {
        // The name stays and the routine changes. Classes bind hooks by name, so they get the new
        // routine at their next lookup without being bound again.
        class_state.routines[*named].routine = routine;
        auto& order = class_state.routines_by_routine;
        // The changed routine may now belong elsewhere in this order. Equal routines fall back to
        // the index: if "a" holds f at 0 and "b" at 1 is changed to f as well, the order is 0, 1
        // and f is still called "a".
        std::stable_sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) {
            const std::uintptr_t first = routine_rank(class_state.routines[a].routine);
            const std::uintptr_t second = routine_rank(class_state.routines[b].routine);
            return first != second ? first < second : a < b;
        });
        return;
    }
    const auto at = static_cast<std::uint32_t>(class_state.routines.size());
    class_state.routines_by_name.insert(named, at);
    class_state.routines.push_back({name, routine});
    // After every earlier registration of the same routine: the first name stays its name.
    auto& order = class_state.routines_by_routine;
    order.insert(std::upper_bound(order.begin(), order.end(), routine_rank(routine),
                                  [](std::uintptr_t rank, std::uint32_t entry) {
                                      return rank <
                                             routine_rank(class_state.routines[entry].routine);
                                  }),
                 at);
}

store_routine named_callback_lookup(const char* name) {
    if (name == nullptr) return nullptr;
    const auto named = name_position(name);
    // The search stops at the first name not below the wanted one, which may be a different name,
    // so equality is tested as well.
    if (named == class_state.routines_by_name.end() || class_state.routines[*named].name != name)
        return nullptr;
    return class_state.routines[*named].routine;
}

const char* named_callback_name(store_routine routine) {
    if (routine == nullptr) return nullptr;
    const auto found = routine_position(routine);
    if (found == class_state.routines_by_routine.end() ||
        class_state.routines[*found].routine != routine)
        return nullptr;
    return class_state.routines[*found].name.c_str();
}

void class_bind_named_callback(class_id cls, std::int32_t hook_key, const char* name) {
    ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    if (name == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "hook %d of %s without a name",
                          hook_key, def.name.c_str());
    // A class holds one name for each hook key, and binding again replaces it. The name need not
    // be registered yet, as it is resolved only when the hook is asked for.
    for (auto& hook : def.hooks)
        if (hook.first == hook_key) {
            hook.second = name;
            return;
        }
    def.hooks.emplace_back(hook_key, name);
}

store_routine class_named_callback(class_id cls, std::int32_t hook_key) {
    // The nearest class that binds the key decides. If its name has no routine registered the
    // result is nullptr, and the parents are not tried.
    for (const ClassDef* def = class_def(cls); def != nullptr; def = class_def(def->parent))
        for (const auto& hook : def->hooks)
            if (hook.first == hook_key) return named_callback_lookup(hook.second.c_str());
    return nullptr;
}

// ---- Class operations -----------------------------------------------------------------------
std::int32_t class_op_define(class_id cls, const char* name, class_op_adapter adapter,
                             std::int32_t flag) {
    class_def_checked(cls, __FILE__, __LINE__);
    if (adapter == nullptr || name == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                          "operation without a name or an adapter");
    class_state.operations.push_back({name, adapter, flag, cls});
    // The size after the push is the new id, so ids start at 1 and 0 is never an operation.
    // Defining the same name again gives a further id.
    return static_cast<std::int32_t>(class_state.operations.size());
}

static const OperationDef& operation_checked(std::int32_t op) {
    if (op < 1 || op > static_cast<std::int32_t>(class_state.operations.size()))
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "operation %d not defined", op);
    return class_state.operations[static_cast<std::size_t>(op - 1)];
}

const char* class_op_name(std::int32_t op) {
    if (op < 1 || op > static_cast<std::int32_t>(class_state.operations.size())) return "?";
    return class_state.operations[static_cast<std::size_t>(op - 1)].name.c_str();
}

void class_op_set_body(class_id cls, std::int32_t op, store_routine body, std::int32_t) {
    ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    operation_checked(op);
    // The table reaches only as far as the highest operation given a body here: setting operation
    // 3 first makes it {nullptr, nullptr, body}. A nullptr body leaves the operation to the
    // parents again.
    if (def.op_bodies.size() < static_cast<std::size_t>(op)) def.op_bodies.resize(op, nullptr);
    def.op_bodies[static_cast<std::size_t>(op - 1)] = body;
}

std::int32_t class_op_invoke_as(persistent_object* object, class_id cls, std::int32_t op,
                                void* frame) {
    require_live(object, __FILE__, __LINE__);
    const OperationDef& operation = operation_checked(op);
    // Starts from `cls` and not from the object's own class, so a body can pass the call on by
    // naming the parent of its class. A table too short for the operation counts as having no
    // body.
    for (const ClassDef* def = class_def(cls); def != nullptr; def = class_def(def->parent)) {
        if (def->op_bodies.size() < static_cast<std::size_t>(op)) continue;
        const store_routine body = def->op_bodies[static_cast<std::size_t>(op - 1)];
        if (body == nullptr) continue;
        // The object is only checked here and not handed on; what the body needs has to come
        // through the frame. Neither `def` nor `operation` is used after the call, as a body that
        // defines a class or an operation may move the tables.
        operation.adapter(nullptr, body, frame);
        return 1;
    }
    return 0;
}

std::int32_t class_op_dispatch(persistent_object* object, std::int32_t op, void* frame) {
    // The check has to come before class_id is read from the object.
    require_live(object, __FILE__, __LINE__);
    return class_op_invoke_as(object, object->class_id, op, frame);
}

// ---- Class properties -----------------------------------------------------------------------
std::int32_t class_property_define(class_id cls, const char* name, std::int32_t size,
                                   std::int32_t) {
    class_def_checked(cls, __FILE__, __LINE__);
    if (name == nullptr || size < 1 || size > PROPERTY_SIZE_LIMIT)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                          "property %s of %d bytes refused", name == nullptr ? "?" : name, size);
    class_state.properties.push_back({name, size, cls});
    return static_cast<std::int32_t>(class_state.properties.size());
}

static const PropertyDef& property_checked(std::int32_t property) {
    if (property < 1 || property > static_cast<std::int32_t>(class_state.properties.size()))
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "property %d not defined",
                          property);
    return class_state.properties[static_cast<std::size_t>(property - 1)];
}

void class_property_set(class_id cls, std::int32_t property, const void* value) {
    ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    const PropertyDef& prop = property_checked(property);
    if (def.properties.size() < static_cast<std::size_t>(property)) {
        // Both vectors grow together, so that a mark and its value share an index. The new marks
        // are 0, so lower ids that were not set here are still inherited.
        def.properties.resize(property, 0);
        def.property_set.resize(property, 0);
    }
    // Cleared first, because a smaller property fills only the leading bytes. Readers get the
    // address of the first byte, so the value reads back the same in either byte order.
    std::uint64_t stored = 0;
    std::memcpy(&stored, value, static_cast<std::size_t>(prop.size));
    def.properties[static_cast<std::size_t>(property - 1)] = stored;
    // The mark tells a value of 0 set here from no value at all; a 0 that was set hides the
    // parent's value.
    def.property_set[static_cast<std::size_t>(property - 1)] = 1;
}

const void* class_property_get(class_id cls, std::int32_t property) {
    property_checked(property);
    for (const ClassDef* def = class_def(cls); def != nullptr; def = class_def(def->parent)) {
        const std::size_t at = static_cast<std::size_t>(property - 1);
        // The address returned leads into the class's own table, which may move when a property
        // with a higher id is set on that class.
        if (def->property_set.size() > at && def->property_set[at] != 0)
            return &def->properties[at];
    }
    // Eight zero bytes with static lifetime serve a property of any permitted size, so the result
    // is never nullptr.
    return &zero_property;
}

// ---- Checks ---------------------------------------------------------------------------------
void class_check_register(class_id cls, class_check_fn check, std::int32_t) {
    // A class has one check, and registering again replaces it. With nullptr the class falls back
    // to the check of its nearest parent that has one.
    class_def_checked(cls, __FILE__, __LINE__).check = check;
}

class_check_fn class_check_of(class_id cls) {
    for (const ClassDef* def = class_def(cls); def != nullptr; def = class_def(def->parent))
        if (def->check != nullptr) return def->check;
    return nullptr;
}

class_id class_op_body_owner(class_id cls, std::int32_t op) {
    operation_checked(op);
    // Climbs as class_op_invoke_as does, but names the class whose body would run instead of
    // calling it. Invoking as the parent of that class reaches the next body up.
    for (class_id at = cls; at != CLASS_NONE;) {
        const ClassDef* def = class_def(at);
        // Ends the climb for an id that is not in the table, which then gives CLASS_NONE just as
        // an operation without a body does.
        if (def == nullptr) break;
        if (def->op_bodies.size() >= static_cast<std::size_t>(op) &&
            def->op_bodies[static_cast<std::size_t>(op - 1)] != nullptr)
            return at;
        at = def->parent;
    }
    return CLASS_NONE;
}
