// Object lists: sequences of insertions and removals run against all four kinds with the links,
// counts and cells checked after every step; appending a list to itself; the merge of sorted
// lists; the checks that refuse a wrong element class or payload before anything is written;
// sorting, positions, adoption into an owner's store; round trips through kernel lists; and
// lists made under a checkpoint rolled back.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "entitydb/handles.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Drives four kinds of linked list through one set of operations and compares the results with
// tables of expected payloads. A list is reached through a cell, a 32-bit word that is zero while
// the list is empty and otherwise names the head. KINDS gives the four kinds one signature on
// payload words, payloads_for makes words that a kind accepts, and checked_payloads walks a cell's
// list and hands its payloads back for comparison. Created minus deleted objects, taken before and
// after a step, show heads or elements left behind. SetUp must have started memory, library and
// list classes before a test makes its first object.
std::int64_t live_objects() {
    std::int64_t created = 0, deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    return created - deleted;
}

// The payloads of the list in the cell, walked forwards; every structural rule of a list is
// checked on the way: the count, both directions of the links, null ends, the element class.
std::vector<std::uint32_t> checked_payloads(std::uint32_t cell, class_id element_class) {
    std::vector<std::uint32_t> payloads;
    // A zero cell is the proper form of an empty list, so it gives no payloads and no failure. A
    // nonzero cell must lead to a head with at least one element, which the last check below
    // enforces.
    if (cell == 0) return payloads;
    const persistent_object* head = object_at_checked(cell);
    EXPECT_NE(head, nullptr);
    if (head == nullptr) return payloads;
    EXPECT_EQ(head->class_id, object_list_head_class());
    std::vector<std::uint32_t> forwards;
    // Starts at zero because the first element must have no predecessor, and ends as the last id
    // visited, which the head must name as its last. For elements 10 and 11 it goes 0, 10, 11.
    std::uint32_t previous = 0;
    for (std::uint32_t id = object_word(head, LIST_HEAD_FIRST); id != 0;
         id = object_word(object_at(id), LIST_ELEMENT_NEXT)) {
        const persistent_object* element = object_at_checked(id);
        EXPECT_NE(element, nullptr);
        // EXPECT_NE does not stop the function, so the break must come before the element is read
        // and before the loop step follows its next link. The size limit ends the walk if the
        // links form a ring.
        if (element == nullptr || forwards.size() > 1000) break;
        EXPECT_EQ(element->class_id, element_class);
        EXPECT_EQ(object_word(element, LIST_ELEMENT_PREVIOUS), previous);
        forwards.push_back(id);
        payloads.push_back(object_word(element, LIST_ELEMENT_PAYLOAD));
        previous = id;
    }
    EXPECT_EQ(object_word(head, LIST_HEAD_LAST), previous);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT)),
              static_cast<std::int32_t>(forwards.size()));
    EXPECT_FALSE(forwards.empty()) << "a head stays only while its list has elements";
    return payloads;
}

// The operations of one kind on payload words.
struct KindOps {
    const char* name;
    // A function and not an id, because KINDS is initialised before SetUp has defined the list
    // classes; the id is asked for when a check needs it.
    class_id (*element_class)();
    void (*append)(std::uint32_t payload, std::uint32_t* cell);
    void (*prepend)(std::uint32_t payload, std::uint32_t* cell);
    void (*find_remove)(std::uint32_t payload, std::uint32_t* cell);
    // Takes the element itself, not its payload. The cell is passed too, since removing the only
    // element must set it back to zero.
    void (*unlink)(persistent_object* element, std::uint32_t* cell);
    void (*delete_all)(std::uint32_t* cell);
    // Here a and b are heads, not cells, and only the target is a cell, because only the target
    // may need a new head.
    void (*append_lists)(persistent_object* a, persistent_object* b, std::uint32_t* cell);
};

// Keeps the bits and changes only the type: -7 travels as the word 4294967289 and comes back as
// -7.
std::int32_t as_int(std::uint32_t word) {
    return static_cast<std::int32_t>(word);
}

// Captureless lambdas convert to the plain function pointers of KindOps and adapt the payload
// type; functions that already fit are named directly. The null first argument of the find_remove
// calls supplies no predicate, and the tests then expect the payload itself to be matched. The
// names are more than labels: payloads_for and the kernel round trip branch on them and treat any
// other name as integers, so a new row needs branches there as well.
const KindOps KINDS[] = {
    {"object", object_list_element_class,
     [](std::uint32_t p, std::uint32_t* c) { object_list_append(object_at(p), c); },
     [](std::uint32_t p, std::uint32_t* c) { object_list_prepend(object_at(p), c); },
     [](std::uint32_t p, std::uint32_t* c) { object_list_find_remove(nullptr, object_at(p), c); },
     [](persistent_object* e, std::uint32_t* c) { (void)object_list_unlink(e, c); },
     object_list_delete_all, object_list_append_lists},
    {"handle", handle_list_element_class, handle_list_append, handle_list_prepend,
     [](std::uint32_t p, std::uint32_t* c) { handle_list_find_remove(nullptr, p, c); },
     handle_list_unlink, handle_list_delete_all, handle_list_append_lists},
    {"value", value_list_element_class,
     [](std::uint32_t p, std::uint32_t* c) { value_list_append(as_int(p), c); },
     [](std::uint32_t p, std::uint32_t* c) { value_list_prepend(as_int(p), c); },
     [](std::uint32_t p, std::uint32_t* c) { value_list_find_remove(nullptr, as_int(p), c); },
     [](persistent_object* e, std::uint32_t* c) { (void)object_list_unlink(e, c); },
     value_list_delete_all, value_list_append_lists},
    {"int", int_list_element_class,
     [](std::uint32_t p, std::uint32_t* c) { int_list_append(as_int(p), c); },
     [](std::uint32_t p, std::uint32_t* c) { int_list_prepend(as_int(p), c); },
     [](std::uint32_t p, std::uint32_t* c) { int_list_find_remove(nullptr, as_int(p), c); },
     [](persistent_object* e, std::uint32_t* c) { (void)object_list_unlink(e, c); },
     int_list_delete_all, int_list_append_lists},
};

// Tests on this fixture compare object counts and store dumps with values taken earlier in the
// same test, not with fixed numbers, so what SetUp and the payloads add to the store does not
// matter.
class ObjectLists : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use the
        // store without memory.
        ASSERT_TRUE(mem_init(mem_error_report));
        library_init_all();
        object_list_classes_define();
        node_class = model_node_class();
        // Objects of this class are refused as payloads of object lists, and also serve as owners.
        // The rollback test keeps a list cell in word 0 of one, so the class needs at least one
        // word.
        other_class = class_define("test_not_listable", CLASS_NONE, 1);
    }
    // A model node that ranks by its word 0.
    persistent_object* node(std::uint32_t rank) {
        persistent_object* made = object_create(node_class);
        object_word_set(made, 0, rank);
        return made;
    }
    // Payload words of the kind for the positions 0 to count - 1: model nodes for object lists,
    // their handles for handle lists, kernel bodies for value lists, plain numbers for integers.
    std::vector<std::uint32_t> payloads_for(const KindOps& kind, std::int32_t count) {
        std::vector<std::uint32_t> words;
        for (std::int32_t at = 0; at < count; ++at) {
            // Made a std::string so that == compares the text; on two char pointers it would
            // compare addresses.
            const std::string name = kind.name;
            if (name == "object") {
                // An element stores its object payload as an id word, so ids and not pointers are
                // what checked_payloads will return.
                words.push_back(object_id(node(static_cast<std::uint32_t>(at))));
            } else if (name == "handle") {
                words.push_back(object_to_handle(node(static_cast<std::uint32_t>(at))));
            } else if (name == "value") {
                std::int32_t body = 0, error = 0;
                kernel_entry_061(&body, &error);
                words.push_back(static_cast<std::uint32_t>(body));
            } else {
                // Gives -7, -2, 3 and 8 for the positions 0 to 3: all different, so a removal by
                // value has one match, and partly negative, so the sign must survive the unsigned
                // words.
                words.push_back(static_cast<std::uint32_t>(-7 + 5 * at));
            }
        }
        return words;
    }
    class_id node_class = CLASS_NONE;
    class_id other_class = CLASS_NONE;
};

// ---- Sequences of operations against every kind -------------------------------------------------

enum class Step { append, prepend, remove_value, unlink_first, unlink_last, delete_all };
// One step and the whole list it must leave. The unlink and delete_all steps do not read payload,
// and the tables put 0 there.
struct StepCase {
    Step step;
    std::int32_t payload;  // position in the kind's payloads (append, prepend, remove)
    std::vector<std::int32_t> expected;  // payload positions after the step, in list order
};

TEST_F(ObjectLists, EverySequenceKeepsCountLinksAndCellRightForEveryKind) {
    // The first two sequences fill and empty a list of one, where first and last are the same
    // element. The third removes from the middle, the front and the end, then removes payload 3
    // again after unlink_last has taken it, which must change nothing. Each sequence ends empty,
    // so the count of live objects must be back at its start.
    const std::vector<std::vector<StepCase>> sequences = {
        {{Step::append, 0, {0}}, {Step::unlink_first, 0, {}}},
        {{Step::prepend, 1, {1}}, {Step::unlink_last, 0, {}}},
        {{Step::append, 1, {1}},
         {Step::append, 2, {1, 2}},
         {Step::append, 3, {1, 2, 3}},
         {Step::prepend, 0, {0, 1, 2, 3}},
         {Step::remove_value, 2, {0, 1, 3}},
         {Step::unlink_first, 0, {1, 3}},
         {Step::unlink_last, 0, {1}},
         {Step::remove_value, 3, {1}},
         {Step::remove_value, 1, {}}},
        {{Step::prepend, 2, {2}},
         {Step::prepend, 1, {1, 2}},
         {Step::append, 3, {1, 2, 3}},
         {Step::remove_value, 3, {1, 2}},
         {Step::append, 0, {1, 2, 0}},
         {Step::delete_all, 0, {}}},
    };
    for (const KindOps& kind : KINDS) {
        // Four payloads cover the positions 0 to 3 used in the tables; a table with a higher
        // position needs a larger count. They are made before the object count is taken, so they
        // never appear as objects held by a list.
        const std::vector<std::uint32_t> words = payloads_for(kind, 4);
        for (std::size_t s = 0; s < sequences.size(); ++s) {
            const std::int64_t objects_before = live_objects();
            std::uint32_t cell = 0;
            std::int32_t step_number = 0;
            for (const StepCase& c : sequences[s]) {
                SCOPED_TRACE(std::string(kind.name) + " list, sequence " + std::to_string(s) +
                             ", step " + std::to_string(step_number++));
                // Read before the step and used only by the two unlink steps, which the tables
                // place only where the list has elements. After the step this head may be gone.
                const persistent_object* head = object_at(cell);
                switch (c.step) {
                    case Step::append:
                        kind.append(words[c.payload], &cell);
                        break;
                    case Step::prepend:
                        kind.prepend(words[c.payload], &cell);
                        break;
                    case Step::remove_value:
                        kind.find_remove(words[c.payload], &cell);
                        break;
                    case Step::unlink_first:
                        kind.unlink(object_ref(head, LIST_HEAD_FIRST), &cell);
                        break;
                    case Step::unlink_last:
                        kind.unlink(object_ref(head, LIST_HEAD_LAST), &cell);
                        break;
                    case Step::delete_all:
                        kind.delete_all(&cell);
                        break;
                }
                std::vector<std::uint32_t> expected;
                for (const std::int32_t at : c.expected) expected.push_back(words[at]);
                EXPECT_EQ(checked_payloads(cell, kind.element_class()), expected);
                // The cell itself must become zero when the last element goes; a cell still naming
                // a deleted head would fail here.
                EXPECT_EQ(cell == 0, expected.empty());
                // The head and one element per payload; nothing left behind by a removal.
                const std::int64_t held = expected.empty() ? 0 : 1 + std::ssize(expected);
                // For the expected positions 1, 2, 3 this is 1 + 3 = 4 objects. Since std::ssize
                // is signed, the sum compares cleanly with the signed difference of counts.
                EXPECT_EQ(live_objects() - objects_before, held);
            }
        }
    }
}

// Appending a list to itself leaves an object, handle or value list as it was, since the target
// counts as empty, and doubles an integer list, whose counts are taken before the first append.
TEST_F(ObjectLists, AppendingAListToItselfKeepsItOrDoublesIntegers) {
    for (const KindOps& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        const std::vector<std::uint32_t> words = payloads_for(kind, 3);
        std::uint32_t cell = 0;
        for (const std::uint32_t word : words) kind.append(word, &cell);
        // One head serves as a, as b and as the target's. The integer list -7, -2, 3 must end as
        // -7, -2, 3, -7, -2, 3, which is six elements and not nine; the other kinds must stay at
        // three.
        kind.append_lists(object_at(cell), object_at(cell), &cell);
        std::vector<std::uint32_t> expected = words;
        if (std::string(kind.name) == "int")
            expected.insert(expected.end(), words.begin(), words.end());
        EXPECT_EQ(checked_payloads(cell, kind.element_class()), expected);

        // Two other lists go in order, a first, b second.
        std::uint32_t a = 0, b = 0, target = 0;
        // The order 2, 0, 1 tells the two sources apart: with a and b exchanged the target would
        // read 0, 1, 2.
        kind.append(words[2], &a);
        kind.append(words[0], &b);
        kind.append(words[1], &b);
        // The target cell starts at zero, so this call also has to make the head.
        kind.append_lists(object_at(a), object_at(b), &target);
        EXPECT_EQ(checked_payloads(target, kind.element_class()),
                  (std::vector<std::uint32_t>{words[2], words[0], words[1]}));
    }
}

// The comparator of the merge answers 1 when its first payload sorts after its second.
int rank_after(const void* a, const void* b) {
    // The comparator receives pointers to payload words, not to objects, so it reads an id first
    // and then finds the object. The sort test passes the same comparator to object_list_sort.
    const auto rank = [](const void* payload) {
        return object_word(object_at(*static_cast<const std::uint32_t*>(payload)), 0);
    };
    return rank(a) > rank(b) ? 1 : rank(a) < rank(b) ? -1 : 0;
}

// Both lists of a case are already in ascending rank, which the merge relies on to find each place
// by comparing payloads.
TEST_F(ObjectLists, MergeInsertsInFrontOfTheFirstLaterPayloadAndTakesNoPayloadTwice) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    persistent_object* c = node(3);
    persistent_object* d = node(4);
    struct Case {
        std::vector<persistent_object*> into, from, merged;
    };
    // In the last case a and d are in both lists and stay single, while c goes in front of d, the
    // first payload that ranks after it, giving a, b, c, d.
    const Case cases[] = {
        {{a, c}, {b, c}, {a, b, c}},     // in the middle, the shared payload once
        {{b, c}, {a}, {a, b, c}},        // in front of the first element
        {{a}, {b, c, d}, {a, b, c, d}},  // past the end: appended
        {{}, {c, d}, {c, d}},            // into an empty list: the head is made
        {{a, b, d}, {a, c, d}, {a, b, c, d}},
    };
    for (const Case& test : cases) {
        // Fresh cells for each case, but the same four nodes throughout: a list refers to its
        // payloads, so one node can stand in several lists at once.
        std::uint32_t into = 0, from = 0;
        for (persistent_object* object : test.into) object_list_append(object, &into);
        for (persistent_object* object : test.from) object_list_append(object, &from);
        object_list_merge_sorted(rank_after, &into, &from);
        std::vector<std::uint32_t> expected;
        for (persistent_object* object : test.merged) expected.push_back(object_id(object));
        EXPECT_EQ(checked_payloads(into, object_list_element_class()), expected);
        // The source must still pass the full structural walk with its own payloads, so the merge
        // may not move elements out of it.
        std::vector<std::uint32_t> untouched;
        for (persistent_object* object : test.from) untouched.push_back(object_id(object));
        EXPECT_EQ(checked_payloads(from, object_list_element_class()), untouched);
    }
}

// ---- Checks before anything is written
// ------------------------------------------------------------

TEST_F(ObjectLists, WrongElementClassOrPayloadIsRefusedBeforeAnyWrite) {
    std::uint32_t ints = 0, objects = 0, handles = 0;
    int_list_append(5, &ints);
    object_list_append(node(1), &objects);
    handle_list_append(object_to_handle(node(2)), &handles);
    // The pointer is kept after the deletion on purpose: one case below needs a payload that is no
    // longer valid and expects OBJECT_NOT_VALID for it.
    persistent_object* deleted = node(3);
    object_delete(deleted);
    persistent_object* not_listable = object_create(other_class);
    // Stays zero through all cases. An operation that made a head before checking its payload
    // would show here and in the object count.
    std::uint32_t empty = 0;

    // The operation is a plain function pointer, so it can capture nothing; all cells and objects
    // are passed in and each row names only those it uses.
    struct Case {
        const char* what;
        message_code code;
        void (*operation)(std::uint32_t* ints, std::uint32_t* objects, std::uint32_t* handles,
                          std::uint32_t* empty, persistent_object* deleted,
                          persistent_object* not_listable);
    };
    // The null payload in the first row would be accepted by an object list, so only the list's
    // class can cause the refusal. In the row with two source lists the first is good and the
    // second wrong, so both must be checked before the first one's payloads are copied to the
    // empty cell.
    const Case cases[] = {
        {"object append to an integer list", OBJECT_LIST_WRONG_ELEMENT,
         [](std::uint32_t* i, std::uint32_t*, std::uint32_t*, std::uint32_t*, persistent_object*,
            persistent_object*) { object_list_append(nullptr, i); }},
        {"integer prepend to an object list", OBJECT_LIST_WRONG_ELEMENT,
         [](std::uint32_t*, std::uint32_t* o, std::uint32_t*, std::uint32_t*, persistent_object*,
            persistent_object*) { int_list_prepend(1, o); }},
        {"value delete of a handle list", OBJECT_LIST_WRONG_ELEMENT,
         [](std::uint32_t*, std::uint32_t*, std::uint32_t* h, std::uint32_t*, persistent_object*,
            persistent_object*) { value_list_delete_all(h); }},
        {"handle sort of an object list", OBJECT_LIST_WRONG_ELEMENT,
         [](std::uint32_t*, std::uint32_t* o, std::uint32_t*, std::uint32_t*, persistent_object*,
            persistent_object*) {
             (void)handle_list_sort([](std::uint32_t, std::uint32_t) { return 1; }, object_at(*o));
         }},
        {"object lists of an integer list into an empty cell", OBJECT_LIST_WRONG_ELEMENT,
         [](std::uint32_t* i, std::uint32_t* o, std::uint32_t*, std::uint32_t* e,
            persistent_object*,
            persistent_object*) { object_list_append_lists(object_at(*o), object_at(*i), e); }},
        {"a deleted object as payload", OBJECT_NOT_VALID,
         [](std::uint32_t*, std::uint32_t* o, std::uint32_t*, std::uint32_t*, persistent_object* d,
            persistent_object*) { object_list_append(d, o); }},
        {"an object of another class as payload", OBJECT_WRONG_CLASS,
         [](std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t* e, persistent_object*,
            persistent_object* n) { object_list_prepend(n, e); }},
        {"a handle that names nothing", OBJECT_WRONG_CLASS,
         [](std::uint32_t*, std::uint32_t*, std::uint32_t* h, std::uint32_t*, persistent_object*,
            persistent_object*) { handle_list_append(0x7fff0001u, h); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dump shows changes to stored objects, but the cells are local variables outside the
        // store and need the separate comparisons below. The cases share these lists, so each
        // refusal must leave them fit for the next case.
        const std::string before = store_dump();
        const std::int64_t objects_before = live_objects();
        const std::uint32_t cells[] = {ints, objects, handles, empty};
        EXPECT_EQ(
            raised([&] { c.operation(&ints, &objects, &handles, &empty, deleted, not_listable); }),
            c.code);
        EXPECT_EQ(store_dump(), before);
        EXPECT_EQ(live_objects(), objects_before);
        EXPECT_EQ(ints, cells[0]);
        EXPECT_EQ(objects, cells[1]);
        EXPECT_EQ(handles, cells[2]);
        EXPECT_EQ(empty, cells[3]);
    }
    // The message names the list, then the class of its elements and the class wanted.
    (void)raised([&] { object_list_append(nullptr, &ints); });
    char file[256], text[4096];
    std::int32_t line = 0;
    // Reads the error left by the call just above; another raise in between would put a different
    // message here.
    last_error_get(file, &line, text);
    const std::string message = text;
    // An absent name gives npos, the largest size, so a message that lacks int_list_element fails
    // this comparison.
    EXPECT_LT(message.find("int_list_element"), message.find("object_list_element")) << message;
}

// ---- Sorting and positions
// --------------------------------------------------------------------------

TEST_F(ObjectLists, SortsMovePayloadsNotElements) {
    std::uint32_t cell = 0;
    const std::uint32_t ranks[] = {3, 1, 4, 2};
    for (const std::uint32_t rank : ranks) object_list_append(node(rank), &cell);
    const persistent_object* head = object_at(cell);
    // Noted before the sort to show that the element stays first while its payload changes, from
    // the node of rank 3 to the node of rank 1.
    const std::uint32_t first_element = object_word(head, LIST_HEAD_FIRST);
    // The sort gets the head and not the cell, since neither links nor cell have to change.
    object_list_sort(rank_after, object_at(cell));
    EXPECT_EQ(object_word(head, LIST_HEAD_FIRST), first_element);
    std::vector<std::uint32_t> sorted;
    for (const std::uint32_t payload : checked_payloads(cell, object_list_element_class()))
        sorted.push_back(object_word(object_at(payload), 0));
    EXPECT_EQ(sorted, (std::vector<std::uint32_t>{1, 2, 3, 4}));

    // Exchange passes: the predicate calls a pair out of order; the answer is the count.
    std::uint32_t ints = 0;
    // Sorting these takes four exchanges of neighbours, while the expected answer is 5, so the
    // result counts elements and not exchanges.
    for (const std::int32_t value : {5, -2, 9, 0, 5}) int_list_append(value, &ints);
    EXPECT_EQ(int_list_sort(
                  [](std::uint32_t a, std::uint32_t b) {
                      // The predicate receives unsigned words, and without the casts -2 would be
                      // 4294967294 and sort after 9. The strict comparison matters too: with >=
                      // the two 5s would count as out of order on every pass.
                      return static_cast<std::int32_t>(static_cast<std::int32_t>(a) >
                                                       static_cast<std::int32_t>(b));
                  },
                  object_at(ints)),
              5);
    std::vector<std::int32_t> values;
    for (const std::uint32_t payload : checked_payloads(ints, int_list_element_class()))
        values.push_back(static_cast<std::int32_t>(payload));
    EXPECT_EQ(values, (std::vector<std::int32_t>{-2, 0, 5, 5, 9}));
    // A null head stands for an empty list: the answer is 0 and the predicate has no pair to
    // judge.
    EXPECT_EQ(value_list_sort([](std::uint32_t, std::uint32_t) { return 1; }, nullptr), 0);
}

TEST_F(ObjectLists, PositionsFindAndFindOrAppend) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    persistent_object* absent = node(3);
    std::uint32_t cell = 0;
    object_list_append(a, &cell);
    object_list_find_or_append(b, &cell);
    // Taken after b was added, so the next call, which finds its payload already there, must leave
    // the count unchanged.
    const std::int64_t objects_before = live_objects();
    object_list_find_or_append(a, &cell);  // already held: nothing made
    EXPECT_EQ(live_objects(), objects_before);
    persistent_object* head = object_at(cell);
    // Positions count from zero, and -1 means not found, which is also the answer for a null head.
    EXPECT_EQ(object_list_index_of(b, head), 1);
    EXPECT_EQ(object_list_index_of(absent, head), -1);
    EXPECT_EQ(object_list_index_of(a, nullptr), -1);
    EXPECT_EQ(object_list_at(head, 0), a);
    EXPECT_EQ(object_list_at(head, 1), b);
    // With two elements, position 2 is the first past the end; it and a negative position both
    // give null instead of an error.
    EXPECT_EQ(object_list_at(head, 2), nullptr);
    EXPECT_EQ(object_list_at(head, -1), nullptr);
    persistent_object* found = nullptr;
    // The predicate gets the payload first and the searched value second. With a of rank 1 as the
    // value, b matches because 2 == 1 + 1; with the arguments exchanged nothing in the list would
    // match.
    object_list_find(
        [](persistent_object* payload, persistent_object* value) {
            return static_cast<std::int32_t>(object_word(payload, 0) == object_word(value, 0) + 1);
        },
        a, head, &found);
    ASSERT_NE(found, nullptr);
    // The find answers with the element, not the payload, so the payload has to be read out of it.
    EXPECT_EQ(object_word(found, LIST_ELEMENT_PAYLOAD), object_id(b));
    // Here found still holds the element of the previous search, so the null expected next shows
    // that a search without a match clears it. With no predicate the payload itself is compared.
    object_list_find(nullptr, absent, head, &found);
    EXPECT_EQ(found, nullptr);
    // Remove matching: (user value, payload).
    std::uint32_t wanted = 2;
    // This callback takes its arguments the other way round from the find predicate above. Only b
    // has rank 2, so a alone remains.
    object_list_remove_if(
        [](void* user, persistent_object* payload) {
            return static_cast<std::int32_t>(object_word(payload, 0) ==
                                             *static_cast<std::uint32_t*>(user));
        },
        &wanted, &cell);
    EXPECT_EQ(checked_payloads(cell, object_list_element_class()),
              (std::vector<std::uint32_t>{object_id(a)}));
}

// ---- Ownership
// ------------------------------------------------------------------------------------

TEST_F(ObjectLists, ElementsOfAnOwnedHeadJoinItsOwnersStore) {
    persistent_object* owner = object_create(other_class);
    std::uint32_t inner = 0, outer = 0;
    object_list_append(node(1), &inner);
    object_list_append(node(2), &outer);
    object_list_append(object_at(inner), &outer);  // a list holds a list
    // The cycle makes adoption harder: a walk that followed payload lists without noticing those
    // already adopted would not end.
    object_list_append(object_at(outer), &outer);  // and itself
    persistent_object* first_outer = object_ref(object_at(outer), LIST_HEAD_FIRST);
    // Shows that elements start without an owner, so the owners found after the adoption come from
    // it.
    EXPECT_EQ(object_owner(first_outer), nullptr);

    object_list_adopt(object_at(outer), owner);
    EXPECT_EQ(object_owner(object_at(outer)), owner);
    for (persistent_object* e = first_outer; e != nullptr; e = object_ref(e, LIST_ELEMENT_NEXT))
        EXPECT_EQ(object_owner(e), owner);
    // The inner list is reached only as a payload of the outer one, yet its head and its elements
    // must be adopted as well.
    EXPECT_EQ(object_owner(object_at(inner)), owner);
    EXPECT_EQ(object_owner(object_ref(object_at(inner), LIST_HEAD_FIRST)), owner);

    // Now that the head has an owner, a new element joins the owner's store at once; the element
    // that makes a new head does not.
    object_list_prepend(node(3), &outer);
    // The node was prepended, so the head's first element is the new one and not first_outer.
    EXPECT_EQ(object_owner(object_ref(object_at(outer), LIST_HEAD_FIRST)), owner);
    std::uint32_t fresh = 0;
    object_list_append(node(4), &fresh);
    EXPECT_EQ(object_owner(object_ref(object_at(fresh), LIST_HEAD_FIRST)), nullptr);
}

TEST_F(ObjectLists, ObjectSetsTakeEveryPayloadAndGiveThemBack) {
    std::uint32_t cell = 0;
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    object_list_append(a, &cell);
    object_list_append(b, &cell);
    // The repeated payload must be held once, hence a set of 2 from a list of 3, and the list made
    // from the set reads a, b.
    object_list_append(a, &cell);
    persistent_object* set = nullptr;
    object_set_add_list(object_at(cell), &set);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(objset_count(set), 2);
    std::uint32_t back = 0;
    object_set_to_list(set, &back);
    EXPECT_EQ(checked_payloads(back, object_list_element_class()),
              (std::vector<std::uint32_t>{object_id(a), object_id(b)}));
}

// ---- Kernel lists
// ---------------------------------------------------------------------------------

TEST_F(ObjectLists, KernelListRoundTripsKeepEveryPayload) {
    for (const KindOps& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        const std::vector<std::uint32_t> words = payloads_for(kind, 3);
        std::uint32_t cell = 0;
        for (const std::uint32_t word : words) kind.append(word, &cell);
        const std::string name = kind.name;
        // Value lists travel as kernel tags; the other kinds travel as integers, object lists by
        // way of handles. The integer functions take no kind argument, but their result must
        // report the integer kind all the same.
        std::int32_t kernel_list = 0,
                     kernel_kind = name == "value" ? KERNEL_LIST_TAGS : KERNEL_LIST_INTS;
        std::uint32_t back = 0;
        if (name == "object") {
            object_list_to_kernel(kernel_kind, object_at(cell), &kernel_list);
            object_list_from_kernel(kernel_kind, kernel_list, &back);
        } else if (name == "handle") {
            handle_list_to_kernel(kernel_kind, object_at(cell), &kernel_list);
            handle_list_from_kernel(kernel_kind, kernel_list, &back);
        } else if (name == "value") {
            value_list_to_kernel(kernel_kind, object_at(cell), &kernel_list);
            value_list_from_kernel(kernel_kind, kernel_list, &back);
        } else {
            int_list_to_kernel(object_at(cell), &kernel_list);
            int_list_from_kernel(kernel_list, &back);
        }
        std::int32_t length = 0, list_kind = 0;
        EXPECT_EQ(kernel_list_length_checked(kernel_list, &length), 0);
        EXPECT_EQ(length, 3);
        EXPECT_EQ(kernel_entity_class(kernel_list, &list_kind), 0);
        EXPECT_EQ(list_kind, kernel_kind);
        EXPECT_EQ(checked_payloads(back, kind.element_class()), words);
        if (name == "object") {  // the kernel list holds the payloads' handles
            std::int32_t handle = 0;
            // Kernel list positions count from one here, so 2 reads the second entry, which
            // belongs to words[1].
            EXPECT_EQ(kernel_list_ints_get_checked(kernel_list, 2, 1, &handle), 0);
            EXPECT_EQ(handle_to_object(static_cast<std::uint32_t>(handle)), object_at(words[1]));
        }
    }
}

TEST_F(ObjectLists, KernelListsOfTheWrongKindAreRefused) {
    std::uint32_t values = 0, handles = 0;
    value_list_append(9, &values);
    std::int32_t kernel_list = 0;
    EXPECT_EQ(
        raised([&] { value_list_to_kernel(KERNEL_LIST_INTS, object_at(values), &kernel_list); }),
        GENERIC_ERROR_CODE);
    // An empty list still makes its kernel list, and of the kind asked for.
    std::int32_t empty_list = 0, kind = 0;
    // The handles cell was never filled, so this converts an empty list; a result of zero would
    // leave the caller without a kernel list.
    handle_list_to_kernel(KERNEL_LIST_INTS, object_at(handles), &empty_list);
    ASSERT_NE(empty_list, 0);
    EXPECT_EQ(kernel_entity_class(empty_list, &kind), 0);
    EXPECT_EQ(kind, KERNEL_LIST_INTS);
    // Reading a list of another kind than asked for writes nothing.
    std::int32_t tags = 0;
    // The kernel list is empty, so the refusal below must come from its kind and not from what it
    // contains.
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_TAGS, &tags), 0);
    const std::string before = store_dump();
    std::uint32_t cell = 0;
    EXPECT_EQ(raised([&] { object_list_from_kernel(KERNEL_LIST_INTS, tags, &cell); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(cell, 0u);
    EXPECT_EQ(store_dump(), before);
}

// ---- Rollback
// ---------------------------------------------------------------------------------------

// Lists made in a stored owner's cells under a checkpoint are gone after its rollback, and the
// store holds what it held before.
TEST_F(ObjectLists, ListsMadeUnderACheckpointAreRolledBack) {
    persistent_object* holder = object_create(other_class);
    // The cell is a word inside a stored object, so a rollback of the store restores it together
    // with the list. A cell in a local variable would keep its later value.
    std::uint32_t* cell = &object_words(holder)[0];
    persistent_object* kept = node(1);
    // The list functions receive only a pointer to a word, so the holder's coming change is
    // announced here. The call is repeated below because a checkpoint has been made in between.
    object_barrier(holder);
    object_list_append(kept, cell);
    const std::int64_t objects_before = live_objects();
    // Starts at -1 so that the zero checked below must have been written by the call.
    std::int32_t status = -1;
    const std::int32_t mark = checkpoint_create(0, nullptr, &status);
    ASSERT_EQ(status, 0);
    const std::string before = store_dump();

    object_barrier(holder);
    // From the kept node the list grows to kept, 2, then 3, kept, 2; unlinking the last gives 3,
    // kept, and the null payload ends it. The rollback thus has to undo both objects made and an
    // object deleted.
    object_list_append(node(2), cell);
    object_list_prepend(node(3), cell);
    (void)object_list_unlink(object_ref(object_at(*cell), LIST_HEAD_LAST), cell);
    // A local cell: after the rollback it still names a list that is gone, so it must not be used
    // again. Its head and element are among the objects whose removal the count checks.
    std::uint32_t ints = 0;
    int_list_append(4, &ints);
    object_list_append(nullptr, cell);  // a null payload is held like any other
    // Without a visible difference here, the equal dumps after the rollback would prove nothing.
    ASSERT_NE(store_dump(), before);

    EXPECT_EQ(checkpoint_rollback(mark, nullptr), 0);
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(live_objects(), objects_before);
    EXPECT_EQ(checked_payloads(*cell, object_list_element_class()),
              (std::vector<std::uint32_t>{object_id(kept)}));
}

}  // namespace

// The lists that refer to an object go with it: a head names its first and last elements only,
// so deleting those elements' lists takes the list, and deleting a payload's leaves it be.
TEST_F(ObjectLists, TheListsHeldByAnElementGoWithItAndAPayloadsStay) {
    persistent_object* first = node(1);
    persistent_object* second = node(2);
    std::uint32_t cell = 0;
    object_list_append(first, &cell);
    object_list_append(second, &cell);
    // The head and element pointers are kept beyond the deletion below, but by then only
    // object_is_valid receives them.
    persistent_object* head = object_at(cell);
    persistent_object* element = object_at(object_word(head, LIST_HEAD_FIRST));
    // Both nodes are payloads, named by elements and not by the head, so these calls must leave
    // the list whole.
    object_lists_delete_held(first);
    object_lists_delete_held(second);
    ASSERT_NE(object_is_valid(head), 0);
    EXPECT_EQ(checked_payloads(cell, object_list_element_class()),
              (std::vector<std::uint32_t>{object_id(first), object_id(second)}));
    // The head names this element as its first, so the call takes the head and the element itself,
    // while the payload must remain valid.
    object_lists_delete_held(element);
    EXPECT_EQ(object_is_valid(head), 0);
    EXPECT_EQ(object_is_valid(element), 0);
    EXPECT_NE(object_is_valid(first), 0);
}
