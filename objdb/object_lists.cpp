// Object lists of the four kinds over one head class: insertion at either end, search, removal,
// sorting, merging, adoption into an owner's store, printing and the conversions to and from
// kernel lists. Every kind runs through the same routines on 32-bit payload words; the public
// members below are thin forwarders that name the kind. Each check of a head or payload runs
// before the operation writes anything.
#include "objdb/object_lists.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "entitydb/handles.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/object_errors.h"
#include "objdb/startup.h"
#include "objdb/objdb_inner.h"
#include "runtime/msgcode.h"

using objdb_inner::class_ensure;

namespace {
// Store class ids shared by the routines below: one head class for all lists and one element class
// for each kind, derived from a common base. object_list_classes_define fills the table once; head
// still being CLASS_NONE is the sign that it has not run.
struct ListClasses {
    class_id head = CLASS_NONE;
    class_id element_base = CLASS_NONE;
    class_id object_element = CLASS_NONE;
    class_id handle_element = CLASS_NONE;
    class_id value_element = CLASS_NONE;
    class_id int_element = CLASS_NONE;
};
constinit ListClasses list_classes;

// Defines the classes on first use, so a list routine may run before anyone has called
// object_list_classes_define. Code in this module that needs a class id takes it from here and not
// from the bare table.
const ListClasses& classes() {
    object_list_classes_define();
    return list_classes;
}

// What sets one kind apart: its element class, the check of a payload before it is inserted,
// and the kernel list kind it converts to.
struct ListKind {
    // A pointer to the member and not the id itself: the kinds below are compile-time constants,
    // while the ids exist only once the store has defined the classes. element_class() therefore
    // looks the id up at each call.
    class_id ListClasses::*element;
    void (*payload_check)(std::uint32_t payload);  // null: none
    std::int32_t kernel_kind;
    class_id element_class() const { return classes().*element; }
};

// The payload word of an object list is an object id, so it is turned back into the object before
// the class test. A null object passes that test, which lets an object list hold an empty payload.
void object_payload_check(std::uint32_t payload) {
    object_list_payload_assert(object_at(payload));
}
void handle_payload_check(std::uint32_t payload) {
    handle_list_payload_assert(payload);
}

// Object and handle lists both leave for the kernel as integers, because what crosses over is a
// handle; only value lists travel as tags.
constexpr ListKind OBJECT_KIND = {&ListClasses::object_element, object_payload_check,
                                  KERNEL_LIST_INTS};
constexpr ListKind HANDLE_KIND = {&ListClasses::handle_element, handle_payload_check,
                                  KERNEL_LIST_INTS};
// Value and integer payloads have no check: any 32-bit word is accepted, 0 and negative numbers
// included.
constexpr ListKind VALUE_KIND = {&ListClasses::value_element, nullptr, KERNEL_LIST_TAGS};
constexpr ListKind INT_KIND = {&ListClasses::int_element, nullptr, KERNEL_LIST_INTS};

// A list is known to its callers by a cell, a word that holds the object id of the head. 0 in the
// cell is the empty list, and the head is then null.
persistent_object* head_of(const std::uint32_t* cell) {
    return object_at(*cell);
}
persistent_object* link(const persistent_object* object, std::int32_t word) {
    return object_at(object_word(object, word));
}
// What the word means depends on the kind: an object id, a handle, a tag or an integer.
std::uint32_t payload_of(const persistent_object* element) {
    return object_word(element, LIST_ELEMENT_PAYLOAD);
}
std::int32_t count_of(const persistent_object* head) {
    return static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
}
void count_set(persistent_object* head, std::int32_t count) {
    object_word_set(head, LIST_HEAD_COUNT, static_cast<std::uint32_t>(count));
}

// Elements added to a head that already has an owner must join it there, since object_list_adopt
// ran before they existed. A head without an owner leaves its elements alone until it is adopted
// itself.
void adopt_into_owned_head(persistent_object* element, persistent_object* head) {
    if (object_owner(head) != nullptr) object_adopt(element, head);
}

// Inserts a payload at the end or at the front of the list in the cell, making the head when
// the list is empty. The head and the payload are checked before anything is written.
void list_insert(const ListKind& kind, std::uint32_t payload, std::uint32_t* cell, bool at_front) {
    // Asking for the element class also makes sure that all list classes are defined before the
    // head is tested against them.
    const class_id element_class = kind.element_class();
    persistent_object* head = head_of(cell);
    object_list_assert_class(head, element_class);
    if (kind.payload_check != nullptr) kind.payload_check(payload);
    // The link words of the new element are not cleared here. The walks and object_list_unlink
    // take 0 as the end of the list, so they rely on a new object's words reading 0.
    persistent_object* element = object_create(element_class);
    object_word_set(element, LIST_ELEMENT_PAYLOAD, payload);
    // The first element is both ends of the list, so either insertion direction gives the same
    // result and at_front is not looked at.
    if (head == nullptr) {
        head = object_create(classes().head);
        *cell = object_id(head);
        object_assert_class(head, classes().head);
        count_set(head, 1);
        object_word_set(head, LIST_HEAD_FIRST, object_id(element));
        object_word_set(head, LIST_HEAD_LAST, object_id(element));
        return;
    }
    // Appending 9 to the list 5, 7 raises the count from 2 to 3, sets the next link of 7 and the
    // previous link of 9 to each other, and makes 9 the head's last. Prepending mirrors this at
    // the first element. Count, both neighbour links and the end word must change together, as
    // other routines trust each of them.
    count_set(head, count_of(head) + 1);
    if (at_front) {
        persistent_object* first = link(head, LIST_HEAD_FIRST);
        object_assert_class(first, element_class);
        object_word_set(first, LIST_ELEMENT_PREVIOUS, object_id(element));
        object_word_set(element, LIST_ELEMENT_NEXT, object_id(first));
        object_word_set(head, LIST_HEAD_FIRST, object_id(element));
    } else {
        persistent_object* last = link(head, LIST_HEAD_LAST);
        object_assert_class(last, element_class);
        object_word_set(last, LIST_ELEMENT_NEXT, object_id(element));
        object_word_set(element, LIST_ELEMENT_PREVIOUS, object_id(last));
        object_word_set(head, LIST_HEAD_LAST, object_id(element));
    }
    adopt_into_owned_head(element, head);
}

// The first element whose payload the match accepts; null when none or the head is null.
template <typename Match>
persistent_object* list_find(persistent_object* head, Match&& match) {
    // The walk follows the next links from the first element and does not use the count, so of
    // several equal payloads the one nearest the front is found.
    if (head == nullptr) return nullptr;
    for (persistent_object* element = link(head, LIST_HEAD_FIRST); element != nullptr;
         element = link(element, LIST_ELEMENT_NEXT))
        if (match(payload_of(element))) return element;
    return nullptr;
}

// Removes at most one element, the first that matches; later duplicates stay. The cell and not the
// head is handed on, because removing the only element also deletes the head and sets the cell to
// 0. Without a match nothing changes.
template <typename Match>
void list_find_remove(const ListKind& kind, std::uint32_t* cell, Match&& match) {
    persistent_object* head = head_of(cell);
    object_list_assert_class(head, kind.element_class());
    if (persistent_object* found = list_find(head, match)) (void)object_list_unlink(found, cell);
}

// Search by a word predicate (null: the payload equal to the value) in the lists of handles,
// values and integers.
void word_list_find(const ListKind& kind, list_word_predicate predicate, std::uint32_t value,
                    persistent_object* head, persistent_object** element_out) {
    object_list_assert_class(head, kind.element_class());
    *element_out = list_find(head, [&](std::uint32_t held) {
        // The predicate receives the held payload first and the sought value second; any answer
        // but 0 is a match.
        return predicate == nullptr ? held == value : predicate(held, value) != 0;
    });
}
// Follows the match rule of word_list_find, so a search and a removal with the same arguments pick
// the same element.
void word_list_find_remove(const ListKind& kind, list_word_predicate predicate, std::uint32_t value,
                           std::uint32_t* cell) {
    list_find_remove(kind, cell, [&](std::uint32_t held) {
        return predicate == nullptr ? held == value : predicate(held, value) != 0;
    });
}

// Unlinks every element whose payload the match accepts.
template <typename Match>
void list_remove_if(const ListKind& kind, std::uint32_t* cell, Match&& match) {
    persistent_object* head = head_of(cell);
    object_list_assert_class(head, kind.element_class());
    persistent_object* element = head != nullptr ? link(head, LIST_HEAD_FIRST) : nullptr;
    while (element != nullptr) {
        // The next element is read before the match runs and before the unlinking deletes the
        // current one. The match must therefore not remove elements of this list itself, or the
        // walk would step onto a deleted element. When the last remaining element goes, the head
        // goes with it and next is null, so the loop ends without touching the head again.
        persistent_object* next = link(element, LIST_ELEMENT_NEXT);
        if (match(payload_of(element))) (void)object_list_unlink(element, cell);
        element = next;
    }
}

// Deletes the elements from front to back and then the head, without mending links on the way, as
// nothing of the list survives. Only these objects are handed to object_delete, not those that the
// payloads name. The cell ends at 0, so the next insertion starts a new list.
void list_delete_all(const ListKind& kind, std::uint32_t* cell) {
    persistent_object* head = head_of(cell);
    object_list_assert_class(head, kind.element_class());
    if (head == nullptr) return;
    persistent_object* element = link(head, LIST_HEAD_FIRST);
    while (element != nullptr) {
        // Read before the deletion, after which the element's words can no longer be used.
        persistent_object* next = link(element, LIST_ELEMENT_NEXT);
        object_delete(element);
        element = next;
    }
    object_delete(head);
    *cell = 0;
}

// The first count payloads of a list (all of them when count is its length).
std::vector<std::uint32_t> payloads_of(persistent_object* head, std::int32_t count) {
    // The result is a copy, so callers may change the list while they work through it. The walk
    // stops at the count or at the end of the chain, whichever comes first; a null head or a count
    // of 0 gives an empty result.
    std::vector<std::uint32_t> payloads;
    persistent_object* element = head != nullptr ? link(head, LIST_HEAD_FIRST) : nullptr;
    for (; element != nullptr && static_cast<std::int32_t>(payloads.size()) < count;
         element = link(element, LIST_ELEMENT_NEXT))
        payloads.push_back(payload_of(element));
    return payloads;
}

// Appends the payloads of list a and then of list b. Both lists are checked against the kind
// before anything is written, and the counts are taken first. A list that is the target itself
// counts as empty; for integer lists (b_counts_as_itself) only list a does, as it already stands
// in place, so that the payloads of b follow it: an integer list appended to itself doubles.
void list_append_lists(const ListKind& kind, persistent_object* list_a, persistent_object* list_b,
                       std::uint32_t* cell, bool b_counts_as_itself) {
    const class_id element_class = kind.element_class();
    object_list_assert_class(list_b, element_class);
    object_list_assert_class(list_a, element_class);
    object_list_assert_class(head_of(cell), element_class);
    // Take a cell holding the list 1, 2 that is also passed as both inputs. For integer lists,
    // list a counts 0 and list b counts 2, and the result is 1, 2, 1, 2. For the other kinds both
    // count 0 and the list stays 1, 2.
    const auto counted = [&](persistent_object* list, bool skip_target) {
        if (list == nullptr || (skip_target && object_id(list) == *cell)) return 0;
        return count_of(list);
    };
    // Both inputs are copied before the first insertion. If list b is the target, walking it while
    // appending would keep meeting the elements just added.
    const std::vector<std::uint32_t> from_a = payloads_of(list_a, counted(list_a, true));
    const std::vector<std::uint32_t> from_b =
        payloads_of(list_b, counted(list_b, !b_counts_as_itself));
    // Each insertion reads the cell again, so with an empty target the first payload makes the
    // head and the following ones find it.
    for (const std::uint32_t payload : from_a) list_insert(kind, payload, cell, false);
    for (const std::uint32_t payload : from_b) list_insert(kind, payload, cell, false);
}

// Passes over adjacent pairs that exchange the payloads of every pair the predicate calls out
// of order, until a pass exchanges none. Answers the element count.
std::int32_t list_exchange_sort(const ListKind& kind, list_exchange_predicate out_of_order,
                                persistent_object* head) {
    // Only payloads move; the elements keep their places, so an element pointer held by a caller
    // may name another payload afterwards. The predicate must answer 0 for equal payloads: if it
    // called such a pair out of order, every pass would exchange it and the loop would not end.
    const class_id element_class = kind.element_class();
    object_list_assert_class(head, element_class);
    if (head == nullptr) return 0;
    const std::int32_t count = count_of(head);
    // With fewer than two elements there is no pair to compare, and the predicate is not called.
    if (count < 2) return count;
    bool exchanged = true;
    // With a predicate that is true when the first value is greater, 3, 1, 2 becomes 1, 3, 2 and
    // then 1, 2, 3 within the first pass. The second pass exchanges nothing and ends the sort.
    while (exchanged) {
        exchanged = false;
        persistent_object* earlier = link(head, LIST_HEAD_FIRST);
        for (persistent_object* later = link(earlier, LIST_ELEMENT_NEXT); later != nullptr;
             earlier = later, later = link(later, LIST_ELEMENT_NEXT)) {
            const std::uint32_t a = payload_of(earlier), b = payload_of(later);
            // Pairs already in order are skipped without a write, which keeps exchanged false on
            // the closing pass.
            if (out_of_order(a, b) == 0) continue;
            object_assert_class(earlier, element_class);
            object_word_set(earlier, LIST_ELEMENT_PAYLOAD, b);
            object_assert_class(later, element_class);
            object_word_set(later, LIST_ELEMENT_PAYLOAD, a);
            exchanged = true;
        }
    }
    return count;
}

void kernel_kind_refuse(std::int32_t kernel_kind, const char* list_kind) {
    report_error(__FILE__, __LINE__, "a %s list does not convert to a kernel list of kind %d",
                 list_kind, kernel_kind);
}

// Appends each payload, one item at a time, to the kernel list (made when the word is 0). A kind
// other than the list kind's own is refused at the first element.
template <typename Item>
void list_to_kernel(const ListKind& kind, const char* name, std::int32_t kernel_kind,
                    persistent_object* head, std::int32_t* kernel_list, Item&& item) {
    object_list_assert_class(head, kind.element_class());
    // Made before the test for an empty list, so the caller gets a kernel list even when there is
    // nothing to put in. The requested kind is then not compared with the list's own, as that
    // happens per element. A kernel list passed in is added to and not replaced.
    if (*kernel_list == 0) kernel_list_create_checked(kernel_kind, kernel_list);
    if (head == nullptr) return;
    for (persistent_object* element = link(head, LIST_HEAD_FIRST); element != nullptr;
         element = link(element, LIST_ELEMENT_NEXT)) {
        if (kernel_kind != kind.kernel_kind) kernel_kind_refuse(kernel_kind, name);
        // The item function turns the stored word into what the kernel list carries: a handle
        // looked up from the object id for object lists, the same 32 bits for the others.
        const std::int32_t value = item(payload_of(element));
        if (kernel_kind == KERNEL_LIST_TAGS)
            kernel_list_tags_add_checked(*kernel_list, 0, 1, &value);
        else
            kernel_list_ints_add_checked(*kernel_list, 0, 1, &value);
    }
}

// Appends the items of the kernel list, one at a time, after checking that the list is of the
// requested kind.
template <typename Payload>
void list_from_kernel(const ListKind& kind, std::int32_t kernel_kind, std::int32_t kernel_list,
                      std::uint32_t* cell, Payload&& payload) {
    // Three tests come before the first insertion: the kernel list exists, it is of the kind the
    // caller named, and that kind is integers or tags. The list kind's own kernel kind plays no
    // part here, unlike in list_to_kernel.
    std::int32_t list_kind = 0;
    if (kernel_entity_class(kernel_list, &list_kind) != KERNEL_OK)
        report_error(__FILE__, __LINE__, "kernel list %d does not exist", kernel_list);
    if (list_kind != kernel_kind)
        report_error(__FILE__, __LINE__, "kernel list %d is of kind %d, not of kind %d",
                     kernel_list, list_kind, kernel_kind);
    if (kernel_kind != KERNEL_LIST_INTS && kernel_kind != KERNEL_LIST_TAGS)
        report_error(__FILE__, __LINE__, "kernel lists of kind %d hold no list payloads",
                     kernel_kind);
    // The length is read once, and kernel positions count from 1. An empty kernel list leaves the
    // cell as it was.
    std::int32_t length = 0;
    kernel_list_length_checked(kernel_list, &length);
    for (std::int32_t position = 1; position <= length; ++position) {
        std::int32_t item = 0;
        if (kernel_kind == KERNEL_LIST_INTS)
            kernel_list_ints_get_checked(kernel_list, position, 1, &item);
        else
            kernel_list_tags_get_checked(kernel_list, position, 1, &item);
        // The payload check runs for each item in turn. If the third item is refused, the first
        // two are already in the list, as nothing here takes them out again.
        list_insert(kind, payload(item), cell, false);
    }
}

// Keeps the 32 bits as they are: -1 is stored as 0xFFFFFFFF, and int_of gives -1 back. Negative
// tags and integers so survive the trip through a payload word.
std::uint32_t word_of(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}
std::int32_t int_of(std::uint32_t word) {
    return static_cast<std::int32_t>(word);
}

// The printing callback given to object_print, which passes the stream back as an untyped pointer.
// It answers what vfprintf does: the number of characters written, or a negative number on an
// output error.
int print_to(void* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(static_cast<std::FILE*>(stream), format, args);
    va_end(args);
    return written;
}

void list_adopt(persistent_object* head, persistent_object* target,
                std::vector<persistent_object*>& adopted);
}  // namespace

// ---- Classes ------------------------------------------------------------------------------------

// A class of the store outlives the store's restarts, so a class already known by its name is
// taken as it is.
void object_list_classes_define() {
    // The table is filled once; further calls return here, which makes it cheap for classes() to
    // call this each time.
    if (list_classes.head != CLASS_NONE) return;
    // The texts of the error codes are registered along with the classes, so that a refusal by the
    // checks below has its message.
    object_error_messages_register();
    ListClasses& c = list_classes;
    c.head = class_ensure("object_list_head", CLASS_NONE, LIST_HEAD_WORDS);
    // Marks a run of two words from the first-element word on as references, so the two end words
    // of the head must lie side by side. This runs for a class the store already knew too, whereas
    // the reference run of class_ensure is applied only to a class it defines itself.
    class_word_kinds_set(c.head, LIST_HEAD_FIRST, 2, WORD_REF);
    c.element_base = class_ensure("object_list_element_base", CLASS_NONE, LIST_ELEMENT_WORDS);
    class_word_kinds_set(c.element_base, LIST_ELEMENT_NEXT, 2, WORD_REF);
    // The element classes add no words of their own; links and payload all lie in the base. They
    // differ in how the store is to treat the payload word: a reference here, a handle for handle
    // lists.
    c.object_element = class_ensure("object_list_element", c.element_base, 0);
    class_word_kinds_set(c.object_element, LIST_ELEMENT_PAYLOAD, 1, WORD_REF);
    c.handle_element = class_ensure("handle_list_element", c.element_base, 0);
    class_word_kinds_set(c.handle_element, LIST_ELEMENT_PAYLOAD, 1, WORD_HANDLE);
    // Value and integer elements have the same layout and an unmarked payload word. Their separate
    // classes are what lets object_list_assert_class tell a list of one kind from a list of the
    // other.
    c.value_element = class_ensure("value_list_element", c.element_base, 0);
    c.int_element = class_ensure("int_list_element", c.element_base, 0);
}

// This and the four getters below read the table without defining anything, so they answer
// CLASS_NONE until object_list_classes_define has run.
class_id object_list_head_class() {
    return list_classes.head;
}
class_id object_list_element_base_class() {
    return list_classes.element_base;
}
class_id object_list_element_class() {
    return list_classes.object_element;
}
class_id handle_list_element_class() {
    return list_classes.handle_element;
}
class_id value_list_element_class() {
    return list_classes.value_element;
}
class_id int_list_element_class() {
    return list_classes.int_element;
}

// ---- Checks -------------------------------------------------------------------------------------

void object_list_assert_class(persistent_object* head, class_id element_class) {
    // The empty list fits every kind.
    if (head == nullptr) return;
    object_assert_class(head, classes().head);
    // Only the first element is examined, which is enough as long as each insertion keeps a list
    // to one kind. A head without a first element is refused as well; this is why
    // object_list_unlink never leaves an empty head behind.
    const persistent_object* first = object_at_checked(object_word(head, LIST_HEAD_FIRST));
    // The first element passes when its class is the wanted one or one the wanted class derives
    // from, so an element of the common base class would pass for each kind. A value element under
    // an integer routine is refused, since neither class derives from the other.
    if (first == nullptr || class_is_a(element_class, first->class_id) == 0)
        report_error_code(__FILE__, __LINE__, OBJECT_LIST_WRONG_ELEMENT,
                          "list %u holds elements of class %s, not of class %s", object_id(head),
                          first != nullptr ? class_name(first->class_id) : "none",
                          class_name(element_class));
}

void object_list_payload_assert(persistent_object* payload) {
    if (payload == nullptr) return;
    // Validity comes first, because the class test below reads the payload's own fields.
    if (object_is_valid(payload) == 0)
        report_error_code(__FILE__, __LINE__, OBJECT_NOT_VALID,
                          "list payload %u is not a valid stored object", object_id(payload));
    const class_id cls = payload->class_id;
    // Either class may not be defined yet, in which case its id is CLASS_NONE and its test is
    // passed over. A list head is accepted as a payload too, which is how lists of lists come
    // about.
    const class_id item = model_item_class(), node = model_node_class();
    if (cls == classes().head || (item != CLASS_NONE && class_is_a(cls, item) != 0) ||
        (node != CLASS_NONE && class_is_a(cls, node) != 0))
        return;
    report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS,
                      "list payload %u of class %s is no list, model item or model node",
                      object_id(payload), class_name(cls));
}

void handle_list_payload_assert(std::uint32_t handle) {
    if (handle_valid(handle) == 0)
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS,
                          "handle %u is not a valid handle (%u)", handle, handle);
}

// ---- Operations shared by the kinds
// --------------------------------------------------------------

std::int32_t object_list_unlink(persistent_object* element, std::uint32_t* cell) {
    // The cell must hold the head of the very list the element stands in: the count and the end
    // words of this head are changed without searching for the element. The list must not be
    // empty.
    persistent_object* head = head_of(cell);
    const std::int32_t left = count_of(head) - 1;
    count_set(head, left);
    // Both neighbours are read before anything is relinked, as the element is deleted further
    // down.
    const std::uint32_t next = object_word(element, LIST_ELEMENT_NEXT);
    const std::uint32_t previous = object_word(element, LIST_ELEMENT_PREVIOUS);
    // Taking A out of A, B, C makes B the first and clears its previous link. Taking B out leaves
    // both end words alone and joins A and C. Taking out an only element sets both end words to 0.
    if (object_word(head, LIST_HEAD_FIRST) == object_id(element))
        object_word_set(head, LIST_HEAD_FIRST, next);
    if (object_word(head, LIST_HEAD_LAST) == object_id(element))
        object_word_set(head, LIST_HEAD_LAST, previous);
    if (previous != 0) object_word_set(object_at(previous), LIST_ELEMENT_NEXT, next);
    if (next != 0) object_word_set(object_at(next), LIST_ELEMENT_PREVIOUS, previous);
    object_delete(element);
    // A head with no elements would fail object_list_assert_class at the next use, so it is
    // deleted, and the cell returns to 0, the empty list.
    if (object_word(head, LIST_HEAD_FIRST) == 0) {
        object_delete(head);
        *cell = 0;
    }
    // The number of elements left; 0 means that the head is gone as well.
    return left;
}

// ---- Object lists -------------------------------------------------------------------------------

void object_list_append(persistent_object* payload, std::uint32_t* cell) {
    list_insert(OBJECT_KIND, object_id(payload), cell, false);
}
void object_list_prepend(persistent_object* payload, std::uint32_t* cell) {
    list_insert(OBJECT_KIND, object_id(payload), cell, true);
}

void object_list_find_or_append(persistent_object* payload, std::uint32_t* cell) {
    persistent_object* head = head_of(cell);
    object_list_assert_class(head, classes().object_element);
    // Payloads are compared by object id, so two separate objects with equal contents are both
    // kept. The payload check runs only on the way through the append; a payload already in the
    // list is not tested again.
    const std::uint32_t id = object_id(payload);
    if (list_find(head, [id](std::uint32_t held) { return held == id; }) == nullptr)
        object_list_append(payload, cell);
}

void object_list_find(object_list_predicate predicate, persistent_object* value,
                      persistent_object* head, persistent_object** element_out) {
    object_list_assert_class(head, classes().object_element);
    const std::uint32_t id = object_id(value);
    *element_out = list_find(head, [&](std::uint32_t held) {
        // Unlike the word lists, the predicate is given objects, the held one first. The held
        // object is null for an element with an empty payload, so the predicate must cope with
        // that.
        return predicate == nullptr ? held == id : predicate(object_at(held), value) != 0;
    });
}

void object_list_find_remove(object_list_predicate predicate, persistent_object* value,
                             std::uint32_t* cell) {
    // Taken before the search because unlinking changes only the list; the value object itself is
    // not deleted by this call.
    const std::uint32_t id = object_id(value);
    list_find_remove(OBJECT_KIND, cell, [&](std::uint32_t held) {
        return predicate == nullptr ? held == id : predicate(object_at(held), value) != 0;
    });
}

void object_list_remove_if(object_list_remove_predicate predicate, void* user,
                           std::uint32_t* cell) {
    // The user pointer comes first and the held object second. The predicate is asked once for
    // each element, from front to back.
    list_remove_if(OBJECT_KIND, cell,
                   [&](std::uint32_t held) { return predicate(user, object_at(held)) != 0; });
}

void object_list_delete_all(std::uint32_t* cell) {
    list_delete_all(OBJECT_KIND, cell);
}

void object_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                              std::uint32_t* cell) {
    list_append_lists(OBJECT_KIND, list_a, list_b, cell, /*b_counts_as_itself=*/false);
}

// The payloads are sorted as an array of 32-bit words with the C library's sort and written back
// in list order; the elements do not move.
void object_list_sort(list_payload_comparator comparator, persistent_object* head) {
    // The comparator follows the qsort rule: it receives pointers to two 32-bit object ids, not
    // the objects, and answers negative, zero or positive. The order of payloads it calls equal is
    // not fixed, as qsort is not a stable sort.
    const class_id element_class = classes().object_element;
    object_list_assert_class(head, element_class);
    if (head == nullptr || count_of(head) < 2) return;
    std::vector<std::uint32_t> payloads = payloads_of(head, count_of(head));
    std::qsort(payloads.data(), payloads.size(), sizeof(std::uint32_t), comparator);
    std::size_t at = 0;
    // The element and the array position advance together, and the loop stops at the shorter of
    // the two.
    for (persistent_object* element = link(head, LIST_HEAD_FIRST);
         element != nullptr && at < payloads.size(); element = link(element, LIST_ELEMENT_NEXT)) {
        object_assert_class(element, element_class);
        object_word_set(element, LIST_ELEMENT_PAYLOAD, payloads[at++]);
    }
}

void object_list_merge_sorted(list_payload_comparator comparator, std::uint32_t* cell_a,
                              std::uint32_t* cell_b) {
    // Merges list b into list a and leaves b unchanged. Both must already be in the comparator's
    // order. With ids compared as numbers, 1, 4 merged with 2, 4, 6 gives 1, 2, 4, 6: 2 goes in
    // before 4, the second 4 is dropped, and 6 is appended once list a has run out.
    const class_id element_class = classes().object_element;
    object_list_assert_class(head_of(cell_a), element_class);
    object_list_assert_class(head_of(cell_b), element_class);
    persistent_object* p =
        head_of(cell_a) != nullptr ? link(head_of(cell_a), LIST_HEAD_FIRST) : nullptr;
    persistent_object* q =
        head_of(cell_b) != nullptr ? link(head_of(cell_b), LIST_HEAD_FIRST) : nullptr;
    while (q != nullptr) {
        const std::uint32_t q_payload = payload_of(q);
        if (p == nullptr) {
            object_list_append(object_at(q_payload), cell_a);
        } else if (payload_of(p) == q_payload) {
            // The same object stands in both lists, so nothing is inserted and both walks move on.
            // Each element of a absorbs one equal payload of b; a second copy in b is inserted.
            p = link(p, LIST_ELEMENT_NEXT);
        } else {
            const std::uint32_t p_payload = payload_of(p);
            // Only an answer of exactly 1 means that p belongs after q. A comparator that answers
            // another positive number, such as 5, would be taken as saying the opposite, so one
            // written loosely for qsort does not fit here.
            if (comparator(&p_payload, &q_payload) != 1) {
                p = link(p, LIST_ELEMENT_NEXT);
                continue;  // the same q against the next p
            }
            // q goes directly before p, which means after the element in front of p, or at the
            // front of the list when there is none. p stays where it is, because the next q may
            // belong before it as well.
            persistent_object* before = link(p, LIST_ELEMENT_PREVIOUS);
            if (before == nullptr)
                object_list_prepend(object_at(q_payload), cell_a);
            else
                object_list_insert_after(before, object_at(q_payload), head_of(cell_a));
        }
        q = link(q, LIST_ELEMENT_NEXT);
    }
}

// An element given without a next element makes the new one the last, so that the head's last
// element stays right.
void object_list_insert_after(persistent_object* element, persistent_object* payload,
                              persistent_object* head) {
    // The head must not be null, and the element must stand in its list; neither case is turned
    // into a new list here, as object_list_append does with an empty cell.
    const class_id element_class = classes().object_element;
    object_list_assert_class(head, element_class);
    object_list_payload_assert(payload);
    count_set(head, count_of(head) + 1);
    persistent_object* inserted = object_create(element_class);
    object_word_set(inserted, LIST_ELEMENT_PAYLOAD, object_id(payload));
    // Taken before the element's next link is overwritten below; afterwards the rest of the list
    // could not be reached from here.
    persistent_object* old_next = link(element, LIST_ELEMENT_NEXT);
    object_assert_class(element, element_class);
    object_word_set(element, LIST_ELEMENT_NEXT, object_id(inserted));
    object_word_set(inserted, LIST_ELEMENT_PREVIOUS, object_id(element));
    // Inserting X after A in A, B links A to X and X to B in both directions, and the head's last
    // element stays B.
    if (old_next != nullptr) {
        object_assert_class(old_next, element_class);
        object_word_set(old_next, LIST_ELEMENT_PREVIOUS, object_id(inserted));
        object_word_set(inserted, LIST_ELEMENT_NEXT, object_id(old_next));
    } else {
        object_word_set(head, LIST_HEAD_LAST, object_id(inserted));
    }
    adopt_into_owned_head(inserted, head);
}

// Takes the cell's value and not its address, and makes no class checks, so it reads a list of any
// kind. The words are a copy, and the caller may change the list while going through them.
std::vector<std::uint32_t> object_list_payloads(std::uint32_t cell) {
    std::vector<std::uint32_t> payloads;
    const persistent_object* head = object_at(cell);
    if (head == nullptr) return payloads;
    for (const persistent_object* element = object_at(object_word(head, LIST_HEAD_FIRST));
         element != nullptr; element = object_at(object_word(element, LIST_ELEMENT_NEXT)))
        payloads.push_back(object_word(element, LIST_ELEMENT_PAYLOAD));
    return payloads;
}

// Positions count from 0, and the first of several equal payloads is the one reported. -1 stands
// both for an empty list and for a payload that is not in it.
std::int32_t object_list_index_of(persistent_object* payload, persistent_object* head) {
    object_list_assert_class(head, classes().object_element);
    if (head == nullptr) return -1;
    const std::uint32_t id = object_id(payload);
    std::int32_t index = 0;
    for (persistent_object* element = link(head, LIST_HEAD_FIRST); element != nullptr;
         element = link(element, LIST_ELEMENT_NEXT), ++index)
        if (payload_of(element) == id) return index;
    return -1;
}

persistent_object* object_list_at(persistent_object* head, std::int32_t index) {
    object_list_assert_class(head, classes().object_element);
    // In a list of three, the indexes 0 to 2 are answered and 3 or -1 gives null. Null can also be
    // the answer for a valid index whose element has an empty payload.
    if (head == nullptr || index < 0 || count_of(head) <= index) return nullptr;
    persistent_object* element = link(head, LIST_HEAD_FIRST);
    for (std::int32_t at = 0; at < index && element != nullptr; ++at)
        element = link(element, LIST_ELEMENT_NEXT);
    // The count promised this element but the chain ended early, so the list is inconsistent; that
    // is reported and not passed off as an index out of range.
    if (element == nullptr)
        report_error(__FILE__, __LINE__, "list %u ends before its element %d", object_id(head),
                     index);
    return object_at(payload_of(element));
}

void object_list_to_kernel(std::int32_t kernel_kind, persistent_object* head,
                           std::int32_t* kernel_list) {
    // The kernel cannot hold object ids, so each payload is sent as its store handle, and an empty
    // payload as 0. object_list_from_kernel turns these back into objects.
    list_to_kernel(OBJECT_KIND, "object", kernel_kind, head, kernel_list, [](std::uint32_t id) {
        persistent_object* payload = object_at(id);
        return int_of(payload != nullptr ? object_to_handle(payload) : 0);
    });
}

void object_list_from_kernel(std::int32_t kernel_kind, std::int32_t kernel_list,
                             std::uint32_t* cell) {
    list_from_kernel(OBJECT_KIND, kernel_kind, kernel_list, cell, [](std::int32_t handle) {
        // Handle 0 becomes an empty payload that still takes up an element, so the positions of
        // the two lists keep matching.
        return object_id(handle != 0 ? handle_to_object(word_of(handle)) : nullptr);
    });
}

// A set holds no null member, so a null payload is passed over.
void object_set_add_list(persistent_object* head, persistent_object** set) {
    object_list_assert_class(head, classes().object_element);
    // The set is made even when the list is empty, so the caller has a set in hand after either
    // outcome.
    if (*set == nullptr) *set = objset_create(nullptr);
    for (const std::uint32_t id : payloads_of(head, head != nullptr ? count_of(head) : 0))
        if (id != 0) (void)objset_insert(*set, object_at(id));
}

void object_set_to_list(persistent_object* set, std::uint32_t* cell) {
    // The cell travels through the user pointer. Members are added behind whatever the cell
    // already holds, in the order the set visits them and without a search for duplicates.
    objset_for_each(
        set,
        [](persistent_object* member, void* user) {
            object_list_append(member, static_cast<std::uint32_t*>(user));
            return 0;
        },
        cell);
}

namespace {
// Adopts the head and its elements (of any kind), and the lists held by object-list elements whose
// heads have no owner yet. An adopted head has an owner afterwards, so a list that holds itself, or
// a cycle of lists, is adopted once.
void list_adopt(persistent_object* head, persistent_object* target,
                std::vector<persistent_object*>& adopted) {
    object_assert_class(head, classes().head);
    if (head == nullptr) return;
    // The head is adopted before its elements are walked: its new owner is the mark that stops the
    // recursion when an element leads back to this list.
    object_adopt(head, target);
    adopted.push_back(head);
    for (persistent_object* element = link(head, LIST_HEAD_FIRST); element != nullptr;
         element = link(element, LIST_ELEMENT_NEXT)) {
        object_adopt(element, target);
        // Only object-list elements hold object ids. The payloads of the other kinds are plain
        // words or handles and must not be followed as objects.
        if (element->class_id != classes().object_element) continue;
        persistent_object* held = object_at_checked(payload_of(element));
        // Model items and nodes held by the list are left where they are; only lists held directly
        // are taken along. A held list that already has an owner stays with it.
        if (held != nullptr && held->class_id == classes().head && object_owner(held) == nullptr)
            list_adopt(held, target, adopted);
    }
}
}  // namespace

// The head given here is adopted even if it has an owner already; the test for an owner applies
// only to lists found inside it. A null head adopts nothing.
void object_list_adopt(persistent_object* head, persistent_object* target) {
    std::vector<persistent_object*> adopted;
    list_adopt(head, target, adopted);
}

void object_list_print(persistent_object* head) {
    object_assert_class(head, classes().head);
    if (head == nullptr) {
        std::printf("Object list: empty\n");
        return;
    }
    // The head comes first and then each element in list order. Lists held as payloads are not
    // opened.
    object_print(head, stdout, print_to);
    for (persistent_object* element = link(head, LIST_HEAD_FIRST); element != nullptr;
         element = link(element, LIST_ELEMENT_NEXT))
        object_print(element, stdout, print_to);
}

// ---- Handle lists -------------------------------------------------------------------------------

void handle_list_append(std::uint32_t handle, std::uint32_t* cell) {
    list_insert(HANDLE_KIND, handle, cell, false);
}
void handle_list_prepend(std::uint32_t handle, std::uint32_t* cell) {
    list_insert(HANDLE_KIND, handle, cell, true);
}
void handle_list_find(list_word_predicate predicate, std::uint32_t value, persistent_object* head,
                      persistent_object** element_out) {
    // The sought value is not checked as a handle, so one that has stopped being valid can still
    // be found, and removed by handle_list_find_remove.
    word_list_find(HANDLE_KIND, predicate, value, head, element_out);
}
void handle_list_find_remove(list_word_predicate predicate, std::uint32_t value,
                             std::uint32_t* cell) {
    word_list_find_remove(HANDLE_KIND, predicate, value, cell);
}
void handle_list_remove_if(list_word_remove_predicate predicate, void* user, std::uint32_t* cell) {
    // The held handle is passed as it is, without a lookup, so the predicate can also pick out
    // handles that are no longer valid.
    list_remove_if(HANDLE_KIND, cell,
                   [&](std::uint32_t held) { return predicate(user, held) != 0; });
}
void handle_list_unlink(persistent_object* element, std::uint32_t* cell) {
    (void)object_list_unlink(element, cell);
}
void handle_list_delete_all(std::uint32_t* cell) {
    list_delete_all(HANDLE_KIND, cell);
}
void handle_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                              std::uint32_t* cell) {
    list_append_lists(HANDLE_KIND, list_a, list_b, cell, /*b_counts_as_itself=*/false);
}
std::int32_t handle_list_sort(list_exchange_predicate out_of_order, persistent_object* head) {
    // Answers the element count, 0 for the empty list, as the sorts of value and integer lists do.
    return list_exchange_sort(HANDLE_KIND, out_of_order, head);
}
void handle_list_to_kernel(std::int32_t kernel_kind, persistent_object* head,
                           std::int32_t* kernel_list) {
    list_to_kernel(HANDLE_KIND, "handle", kernel_kind, head, kernel_list, int_of);
}
void handle_list_from_kernel(std::int32_t kernel_kind, std::int32_t kernel_list,
                             std::uint32_t* cell) {
    // Each item passes the handle check on insertion, so an integer that is no valid handle is
    // refused.
    list_from_kernel(HANDLE_KIND, kernel_kind, kernel_list, cell, word_of);
}

// ---- Value lists --------------------------------------------------------------------------------

void value_list_append(std::int32_t tag, std::uint32_t* cell) {
    list_insert(VALUE_KIND, word_of(tag), cell, false);
}
void value_list_prepend(std::int32_t tag, std::uint32_t* cell) {
    list_insert(VALUE_KIND, word_of(tag), cell, true);
}
void value_list_find(list_word_predicate predicate, std::int32_t value, persistent_object* head,
                     persistent_object** element_out) {
    // The value is compared as a 32-bit word, and a predicate receives both sides unsigned; it has
    // to convert them back if their sign matters.
    word_list_find(VALUE_KIND, predicate, word_of(value), head, element_out);
}
void value_list_find_remove(list_word_predicate predicate, std::int32_t value,
                            std::uint32_t* cell) {
    word_list_find_remove(VALUE_KIND, predicate, word_of(value), cell);
}
void value_list_delete_all(std::uint32_t* cell) {
    list_delete_all(VALUE_KIND, cell);
}
void value_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                             std::uint32_t* cell) {
    list_append_lists(VALUE_KIND, list_a, list_b, cell, /*b_counts_as_itself=*/false);
}
std::int32_t value_list_sort(list_exchange_predicate out_of_order, persistent_object* head) {
    return list_exchange_sort(VALUE_KIND, out_of_order, head);
}
void value_list_to_kernel(std::int32_t kernel_kind, persistent_object* head,
                          std::int32_t* kernel_list) {
    // A list with elements converts only to a kernel list of tags; any other kind is refused at
    // the first element.
    list_to_kernel(VALUE_KIND, "value", kernel_kind, head, kernel_list, int_of);
}
void value_list_from_kernel(std::int32_t kernel_kind, std::int32_t kernel_list,
                            std::uint32_t* cell) {
    list_from_kernel(VALUE_KIND, kernel_kind, kernel_list, cell, word_of);
}

// ---- Integer lists ------------------------------------------------------------------------------

void int_list_append(std::int32_t value, std::uint32_t* cell) {
    list_insert(INT_KIND, word_of(value), cell, false);
}
void int_list_prepend(std::int32_t value, std::uint32_t* cell) {
    list_insert(INT_KIND, word_of(value), cell, true);
}
void int_list_find(list_word_predicate predicate, std::int32_t value, persistent_object* head,
                   persistent_object** element_out) {
    word_list_find(INT_KIND, predicate, word_of(value), head, element_out);
}
void int_list_find_remove(list_word_predicate predicate, std::int32_t value, std::uint32_t* cell) {
    word_list_find_remove(INT_KIND, predicate, word_of(value), cell);
}
void int_list_delete_all(std::uint32_t* cell) {
    list_delete_all(INT_KIND, cell);
}
void int_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                           std::uint32_t* cell) {
    // The one kind where the target passed as list b is appended to itself: 1, 2 becomes 1, 2, 1,
    // 2.
    list_append_lists(INT_KIND, list_a, list_b, cell, /*b_counts_as_itself=*/true);
}
std::int32_t int_list_sort(list_exchange_predicate out_of_order, persistent_object* head) {
    return list_exchange_sort(INT_KIND, out_of_order, head);
}

void int_list_to_kernel(persistent_object* head, std::int32_t* kernel_list) {
    object_list_assert_class(head, classes().int_element);
    // An empty list still yields a kernel list, as in list_to_kernel. The kind is fixed, so there
    // is no kind to refuse.
    if (*kernel_list == 0) kernel_list_create_checked(KERNEL_LIST_INTS, kernel_list);
    if (head == nullptr) return;
    std::vector<std::int32_t> values;
    for (const std::uint32_t payload : payloads_of(head, count_of(head)))
        values.push_back(int_of(payload));
    // All values go over in a single call, where list_to_kernel makes one call per element.
    kernel_list_ints_add_checked(*kernel_list, 0, static_cast<std::int32_t>(values.size()),
                                 values.data());
}

void int_list_from_kernel(std::int32_t kernel_list, std::uint32_t* cell) {
    std::int32_t length = 0;
    kernel_list_length_checked(kernel_list, &length);
    // Nothing to read: the cell keeps what it holds and no head is made.
    if (length <= 0) return;
    std::vector<std::int32_t> values(static_cast<std::size_t>(length));
    // Reads the whole list in one call, from position 1, into a buffer sized to the length just
    // obtained.
    kernel_list_ints_get_checked(kernel_list, 1, length, values.data());
    for (const std::int32_t value : values) int_list_append(value, cell);
}

// ---- The load callbacks
// --------------------------------------------------------------------------- The store places a
// head and its elements under their owner itself, and the words of a list are references the store
// resolves: nothing of the entity database follows them.
void object_list_placed(persistent_object*, std::uint32_t) {}
// Answers 0 whatever object and word it is asked about.
std::int32_t object_list_reference(persistent_object*, std::uint32_t, std::int32_t) {
    return 0;
}
