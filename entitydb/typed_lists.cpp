// Typed lists: the registry of 119 descriptors, the rings of nodes with their cursor, start flag
// and exhausted flag, the owners, the library's insertion sort, printing, and the element
// families (ints, records of words, doubles and texts) that come with the library.
#include "entitydb/room_links.h"
#include "entitydb/typed_lists.h"

#include <cstring>

#include "runtime/heap.h"
#include "runtime/log.h"

namespace {

// Keeps a fixed number of lists, which callers name by number, in one shared static state. Each
// list is a closed ring of doubly linked nodes holding copies of the callers' values, made and
// copied by routines stored in the list's descriptor. Most public calls check the number through
// in_use, may warn about the owner, and then work on the descriptor; many of them hand over to a
// replacement routine when one is set. The cursor stands on the element to be read next, so the
// operations on the previous element act on the one just read.
struct ListState {
    typed_list_descriptor lists[TYPED_LIST_COUNT + 1] = {};  // index 0 unused
    std::int32_t exhausted[TYPED_LIST_COUNT + 1] = {};       // a list_next walk has ended
    bool registry_ready = false;  // the descriptors were set free on first use
    list_message_fn message = nullptr;
    list_owner_release_fn owner_release = nullptr;
    list_owner_name_fn owner_name = nullptr;
    const char* const* triple_names = nullptr;  // names of the named-triple family
    std::int32_t triple_name_count = 0;
};

constexpr const char* kind_names[] = {"none",          "ints",      "plain ints",   "ints b",
                                      "ints c",        "pairs",     "pairs b",      "triples",
                                      "named triples", "fives",     "sixes",        "sixes b",
                                      "doubles",       "fourteens", "tagged texts", "texts",
                                      "unknown kind",  "sized",     "unknown kind"};
// The last entry, at index 18, is also the name for kinds outside the table.
constexpr std::int32_t LAST_KIND_NAME = sizeof kind_names / sizeof kind_names[0] - 1;

}  // namespace

// With constinit the state is in place before any constructor runs, so a static object may use
// lists in its constructor. The descriptors are set free later, by registry_ready.
static constinit ListState list_state;

static void say(const char* text, std::intptr_t value) {
    // Without a message routine the text is dropped, and the caller still returns its failure
    // value.
    if (list_state.message != nullptr) list_state.message(text, value);
}

static const char* kind_name(std::int32_t kind) {
    // A kind of -1 or 40 is named by the last entry instead of reading outside the table.
    return kind_names[kind >= 0 && kind <= LAST_KIND_NAME ? kind : LAST_KIND_NAME];
}

static void registry_ready() {
    // list_registry_create searches for the state LIST_FREE, so the descriptors need it before the
    // first search. Later calls must return here, since running the loop again would lose the
    // nodes of lists in use.
    if (list_state.registry_ready) return;
    for (std::int32_t number = 1; number <= TYPED_LIST_COUNT; ++number) {
        list_state.lists[number] = {};
        list_state.lists[number].state = LIST_FREE;
    }
    list_state.registry_ready = true;
}

// The descriptor of a valid list number (free or in use), or null after a message.
static typed_list_descriptor* numbered(std::int32_t list) {
    registry_ready();
    if (list >= 1 && list <= TYPED_LIST_COUNT) return &list_state.lists[list];
    if (list == 0)
        say("list number 0 names no list", list);
    else if (list == LIST_NONE)
        say("no list (-1) was given", list);
    else
        say("a list number outside 1 to 119", list);
    return nullptr;
}

// The descriptor of a list in use, or null after a message.
static typed_list_descriptor* in_use(std::int32_t list) {
    typed_list_descriptor* descriptor = numbered(list);
    // A null from numbered is passed on as it is, so an invalid number gets one message and not a
    // second one about the list's use.
    if (descriptor == nullptr || descriptor->state == LIST_IN_USE) return descriptor;
    say("the list is not in use", list);
    return nullptr;
}

static std::int32_t number_of(const typed_list_descriptor& descriptor) {
    // The number is the descriptor's place in the array, so the reference must be to the array's
    // own entry and not to a copy.
    return static_cast<std::int32_t>(&descriptor - list_state.lists);
}

// ---- Elements and nodes -------------------------------------------------------------------------

static void* element_make(typed_list_descriptor& list) {
    void* element = nullptr;
    // A sized routine goes before an unsized one. With neither set, or when the routine returns 0,
    // the result is null, and node_make treats these cases alike.
    const std::int32_t made = list.sized_allocate != nullptr
                                  ? list.sized_allocate(list.element_size, &element)
                              : list.allocate != nullptr ? list.allocate(&element)
                                                         : 0;
    return made ? element : nullptr;
}
static void element_copy_in(typed_list_descriptor& list, void* element, const void* value) {
    // Makes the same choice as element_make, so a list that allocates by size should also copy by
    // size. With no copy routine the element stays as it was allocated.
    if (list.sized_copy_in != nullptr)
        list.sized_copy_in(list.element_size, element, value);
    else if (list.copy_in != nullptr)
        list.copy_in(element, value);
}
static void element_copy_out(const typed_list_descriptor& list, const void* element, void* buffer) {
    // With no copy routine the buffer is left untouched, while the reading call still reports an
    // element.
    if (list.sized_copy_out != nullptr)
        list.sized_copy_out(list.element_size, element, buffer);
    else if (list.copy_out != nullptr)
        list.copy_out(element, buffer);
}
static void insert_hook(typed_list_descriptor& list, void* element) {
    if (list.insert_hook != nullptr) list.insert_hook(number_of(list), list.insert_word, element);
}
static void removal_hook(typed_list_descriptor& list, void* element) {
    if (list.removal_hook != nullptr)
        list.removal_hook(number_of(list), list.removal_word, element);
}

// A node holding a copy of the value, not yet linked; null after a message.
static typed_list_node* node_make(typed_list_descriptor& list, const void* value) {
    // Node and element are two allocations, and node_remove gives both back with mem_free. A
    // list's allocate routine therefore has to hand out memory that mem_free takes.
    auto* node = static_cast<typed_list_node*>(
        mem_calloc_pool1(1, static_cast<std::int32_t>(sizeof(typed_list_node))));
    void* element = node != nullptr ? element_make(list) : nullptr;
    if (element == nullptr) {
        // When only the element failed the node is given back, so a failure leaves no memory
        // behind and the ring unchanged.
        if (node != nullptr) mem_free(node);
        say("no memory for a list element", number_of(list));
        return nullptr;
    }
    element_copy_in(list, element, value);
    node->element = element;
    return node;
}

// Links the node before `next` (or as the only node of an empty ring).
static void node_link_before(typed_list_descriptor& list, typed_list_node* node,
                             typed_list_node* next) {
    if (next == nullptr) {
        // The only node is its own neighbour on both sides, which lets the reading code follow
        // next and previous without a null test.
        node->next = node->previous = node;
        list.head = list.tail = list.cursor = node;
    } else {
        // Head and tail are left to the caller. In a ring the place before the head is also the
        // place after the tail, so append makes the new node the tail, while insert_at at position
        // 1 makes it the head.
        node->next = next;
        node->previous = next->previous;
        next->previous->next = node;
        next->previous = node;
    }
    ++list.count;
}

// Unlinks the node (head and tail move on, a cursor on it moves to the next node) and frees it
// with its element, after the removal hook.
static void node_remove(typed_list_descriptor& list, typed_list_node* node) {
    // A case of its own because the last node is its own neighbour: moving head, tail and cursor
    // to the next node would leave them on freed memory.
    if (list.count == 1) {
        list.head = list.tail = list.cursor = nullptr;
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        if (list.head == node) list.head = node->next;
        if (list.tail == node) list.tail = node->previous;
        if (list.cursor == node) list.cursor = node->next;
    }
    --list.count;
    list.start_flag = 0;
    // The node is already out of the ring and the count lowered, but the element can still be
    // read. A hook must not keep the pointer, as the element is freed next.
    removal_hook(list, node->element);
    mem_free(node->element);
    mem_free(node);
}

// ---- The library's operations on one descriptor -------------------------------------------------

static std::int32_t append(typed_list_descriptor& list, const void* value) {
    // A replacement does its own linking, so there is no element to show to the insert hook. The
    // hook runs with null, whatever the replacement returned.
    if (list.replacements.append != nullptr) {
        const std::int32_t result = list.replacements.append(&list, value);
        insert_hook(list, nullptr);
        return result;
    }
    typed_list_node* node = node_make(list, value);
    if (node == nullptr) return 0;
    // Linking before the head puts the node at the end of the ring. The cursor stays where it is,
    // except in an empty list, where it goes to the new node.
    node_link_before(list, node, list.head);
    list.tail = node;
    list.start_flag = 0;
    insert_hook(list, node->element);
    return 1;
}

static std::int32_t insert_at(typed_list_descriptor& list, std::int32_t position,
                              const void* value) {
    typed_list_node* node = node_make(list, value);
    if (node == nullptr) return 0;
    if (list.head == nullptr) {
        // The first node becomes head, tail and cursor whatever position was asked for.
        node_link_before(list, node, nullptr);
    } else if (position <= 1) {
        node_link_before(list, node, list.head);
        list.head = node;
    } else if (position > list.count) {
        // A position past the end appends: position 9 in a list of 4 makes the value the fifth
        // element.
        node_link_before(list, node, list.head);
        list.tail = node;
    } else {
        typed_list_node* after = list.head;
        // Stops at the element before the wanted place. For position 3 in a list of 4 the loop
        // takes one step to element 2, and the new node goes in before the old element 3.
        for (std::int32_t at = 1; at < position - 1; ++at) after = after->next;
        node_link_before(list, node, after->next);
    }
    // Unlike append, this moves the cursor onto the new node, so the next read returns the value
    // just inserted.
    list.cursor = node;
    list.start_flag = node == list.head ? 1 : 0;
    insert_hook(list, node->element);
    return 1;
}

static std::int32_t rewind(typed_list_descriptor& list) {
    if (list.replacements.rewind != nullptr) return list.replacements.rewind(&list);
    list.cursor = list.head;
    // The flag tells a cursor set to the start from one that came round to the head by reading.
    // read_previous stops at the first and goes back to the tail from the second.
    list.start_flag = 1;
    return list.head != nullptr ? 1 : 0;
}

static std::int32_t read_next(typed_list_descriptor& list, void* buffer) {
    if (list.replacements.next != nullptr) return list.replacements.next(&list, buffer);
    // 0 means that there is nothing to read; the buffer is then untouched.
    if (list.cursor == nullptr) return 0;
    element_copy_out(list, list.cursor->element, buffer);
    list.cursor = list.cursor->next;
    list.start_flag = 0;
    // 2 marks the last element. A list of 3 gives 1, 1 and 2, and a further call starts again at
    // the head, so a loop over this function has to watch for the 2.
    return list.cursor == list.head ? 2 : 1;
}

static std::int32_t read_previous(typed_list_descriptor& list, void* buffer) {
    if (list.cursor == nullptr || list.start_flag) return -1;
    // Steps first and copies second, the reverse of read_next. A call right after read_next
    // therefore returns the same element again.
    list.cursor = list.cursor->previous;
    element_copy_out(list, list.cursor->element, buffer);
    list.start_flag = list.cursor == list.head ? 1 : 0;
    return list.start_flag ? 2 : 1;
}

static std::int32_t remove_previous(typed_list_descriptor& list) {
    if (list.replacements.remove_previous != nullptr)
        return list.replacements.remove_previous(&list);
    if (list.cursor == nullptr) return 0;
    // Removes the element that read_next returned last. This also holds after the last element,
    // when the cursor is back on the head, whose previous node is the tail.
    node_remove(list, list.cursor->previous);
    // 1 while elements are left, 0 when this was the last one, the same value as for a list that
    // was already empty.
    return list.count > 0 ? 1 : 0;
}

// list_next's rule over read_next: the walk ends once it has wrapped or found nothing.
static std::int32_t next(typed_list_descriptor& list, void* buffer) {
    std::int32_t& exhausted = list_state.exhausted[number_of(list)];
    if (exhausted) return -1;
    const std::int32_t read = read_next(list, buffer);
    if (read == 1) return 1;
    // The last element is still delivered with 1, and only the call after it gives -1. A list of 2
    // gives 1, 1, -1, and stays at -1 until list_restart.
    exhausted = 1;
    return read == 2 ? 1 : -1;
}

static std::int32_t restart(typed_list_descriptor& list) {
    // rewind alone leaves this flag set, so a new walk with list_next has to begin with a restart.
    list_state.exhausted[number_of(list)] = 0;
    return rewind(list);
}

// Runs the body with the cursor, the start flag and the exhausted flag kept.
template <typename Body>
static std::int32_t with_cursor_kept(typed_list_descriptor& list, Body&& body) {
    // The cursor is put back as a plain pointer. The body may move it but must not remove the node
    // it stands on, or the list would be left pointing to freed memory.
    typed_list_node* const cursor = list.cursor;
    const std::int32_t start_flag = list.start_flag;
    const std::int32_t exhausted = list_state.exhausted[number_of(list)];
    const std::int32_t result = body();
    list.cursor = cursor;
    list.start_flag = start_flag;
    list_state.exhausted[number_of(list)] = exhausted;
    return result;
}

// The search of a sized list without a find routine of its own: the first element that the
// compare routine finds equal to the value.
static std::int32_t sized_find(typed_list_descriptor& list, const void* value) {
    // Without a compare routine nothing can be found, so the answer is 0, the same as for a value
    // that is not there.
    if (list.compare == nullptr || list.kind != LIST_KIND_SIZED) return 0;
    void* element = mem_alloc_pool1(list.element_size);
    if (element == nullptr) return 0;
    std::int32_t found = 0;
    // The loop uses next and not read_next, so it ends after one round of the ring. The value is
    // the first argument of the comparison and the stored element the second.
    restart(list);
    while (!found && next(list, element) == 1)
        found = list.compare(list.compare_word, value, element) == 0 ? 1 : 0;
    mem_free(element);
    return found;
}

// The insertion sort: element i is taken out and put back after the nearest element before it
// that it does not sort before, so that equal elements keep their order.
static std::int32_t insertion_sort(typed_list_descriptor& list, void* a, void* b) {
    // With 3, 1, 2: for i = 2 the 1 is taken out, sorts before 3 and goes to position 1, giving 1,
    // 3, 2. For i = 3 the 2 is taken out, sorts before 3 but not before 1, and goes to position 2,
    // giving 1, 2, 3.
    const std::int32_t count = list.count;
    std::int32_t result = 0;
    for (std::int32_t i = 2; i <= count; ++i) {
        restart(list);
        // Reading i elements from the start leaves element i in a and the cursor just behind it,
        // which is where remove_previous needs it. Both buffers are overwritten in the course of
        // the sort.
        for (std::int32_t at = 1; at <= i; ++at)
            if ((result = read_next(list, a)) == 0) return result;
        remove_previous(list);
        std::int32_t position = 1;
        for (std::int32_t before = i - 1; before >= 1; --before) {
            // The removal left the cursor behind element i - 1, so these reads run back from there
            // towards the head.
            if ((result = read_previous(list, b)) < 0) return result;
            // An equal element stops the search too, and the one in a goes behind it. With a
            // strict comparison equal elements would change places.
            if (list.compare(list.compare_word, a, b) >= 0) {
                position = before + 1;
                break;
            }
        }
        // insert_at stores a new copy, so element addresses do not survive a sort. The insert hook
        // runs for each element from the second on, even for one that returns to its old place.
        if ((result = insert_at(list, position, a)) <= 0) return result;
    }
    return result;
}

static void release(typed_list_descriptor& list) {
    // Runs first, while the elements can still be read. The removal hook follows for each node as
    // node_remove empties the ring.
    if (list.free_hook != nullptr) list.free_hook(number_of(list), list.free_word);
    if (list.replacements.free != nullptr) {
        list.replacements.free(&list);
    } else {
        while (list.head != nullptr) node_remove(list, list.head);
    }
    // Clears the owner, the hooks and all routines, so the next list created under this number
    // inherits none of them.
    list = {};
    list.state = LIST_FREE;
    list_state.exhausted[number_of(list)] = 0;
}

// A warning when the list's owner is not the one given (owner 0: the unowned form).
static void owner_check(const typed_list_descriptor& list, std::intptr_t owner, bool owned_form) {
    // This only warns; the callers carry on with the operation whoever asks. A list without an
    // owner accepts every caller in silence.
    if (list.owner == 0 || list.owner == owner) return;
    say(owned_form ? "the list belongs to another owner" : "the list has an owner", list.owner);
}

// ---- Registry -----------------------------------------------------------------------------------

std::int32_t list_callbacks_set(list_message_fn message, list_owner_release_fn release_owner,
                                list_owner_name_fn name) {
    // All three routines are replaced together, so a null argument drops the one set before.
    list_state.message = message;
    list_state.owner_release = release_owner;
    list_state.owner_name = name;
    return 1;
}

std::int32_t list_callbacks_clear() {
    // Only the message routine is dropped; the routines for releasing and naming owners stay set.
    list_state.message = nullptr;
    return 1;
}

std::int32_t list_registry_create(list_create_hook_fn create_hook,
                                  const typed_list_replacements* replacements,
                                  list_copy_out_fn copy_out, list_copy_in_fn copy_in,
                                  list_allocate_fn allocate, list_find_fn find, list_print_fn print,
                                  std::int32_t kind) {
    registry_ready();
    // The lowest free number is taken, so a freed number is soon used again, and a caller that
    // kept an old copy of it would then reach the new list.
    std::int32_t number = 1;
    while (number <= TYPED_LIST_COUNT && list_state.lists[number].state != LIST_FREE) ++number;
    if (number > TYPED_LIST_COUNT) {
        say("every list of the registry is in use", TYPED_LIST_COUNT);
        return LIST_NONE;
    }
    typed_list_descriptor& list = list_state.lists[number];
    list = {};
    list.state = LIST_IN_USE;
    list.kind = kind;
    list.copy_out = copy_out;
    list.copy_in = copy_in;
    list.allocate = allocate;
    list.find = find;
    list.print = print;
    list.create_hook = create_hook;
    // The table of replacements is copied, so the caller's own need not outlive this call.
    if (replacements != nullptr) list.replacements = *replacements;
    list_state.exhausted[number] = 0;
    // From LIST_WARNING_NUMBER on, each creation prints all lists in use with their contents. The
    // new list is among them, which is why its state and kind are filled in before.
    if (number >= LIST_WARNING_NUMBER) {
        say("the list registry is nearly full", number);
        list_dump("Lists in use", 0, 1, 0);
    }
    // Called last, so the hook receives a descriptor that is already in use and has its routines
    // and replacements.
    if (create_hook != nullptr) create_hook(&list);
    return number;
}

// ---- Element families ---------------------------------------------------------------------------

namespace {

// Elements made of 32-bit words; the number of words decides how many bytes the copy routines
// below move.
template <int Words>
struct word_record {
    std::int32_t words[Words];
};
struct double_record {
    double values[3];
};
struct text_record {
    char text[LIST_TEXT_FIELD];
};

template <typename Record>
std::int32_t record_copy_out(const void* element, void* buffer) {
    // Always writes a whole record, so the buffer given to a reading call must have room for one,
    // not just for the words the caller wants.
    std::memcpy(buffer, element, sizeof(Record));
    return 1;
}
template <typename Record>
std::int32_t record_copy_in(void* element, const void* value) {
    std::memcpy(element, value, sizeof(Record));
    return 1;
}
template <typename Record>
std::int32_t record_allocate(void** element) {
    *element = mem_calloc_pool1(1, static_cast<std::int32_t>(sizeof(Record)));
    return *element != nullptr ? 1 : 0;
}

// Walks the list from its start with list_next, one element at a time.
template <typename Record, typename Visit>
void walk(std::int32_t list, Visit&& visit) {
    // Works through the public calls by number and so moves the list's cursor. list_find and
    // list_print keep the cursor around the routines that use this walk.
    Record record{};
    list_restart(list);
    for (std::int32_t index = 0; list_next(list, &record) == 1; ++index) visit(index, record);
}

// Finds an element whose first word equals the value's first word.
template <typename Record>
std::int32_t first_word_find(std::int32_t list, const void* value) {
    std::int32_t wanted = 0;
    std::memcpy(&wanted, value, sizeof wanted);
    std::int32_t found = 0;
    // The walk has no early exit: a match in the first element still reads the rest. Only whether
    // a match exists is reported, not where.
    walk<Record>(list, [&](std::int32_t, const Record& record) {
        if (record.words[0] == wanted) found = 1;
    });
    return found;
}

template <typename Record>
std::int32_t words_print(std::int32_t list) {
    msg_printf("List %d: %d elements\n", list, list_count(list));
    walk<Record>(list, [](std::int32_t index, const Record& record) {
        msg_printf("%5d:", index);
        for (const std::int32_t word : record.words) msg_printf(" %d", word);
        msg_printf("\n");
    });
    return 1;
}

std::int32_t named_triple_print(std::int32_t list) {
    msg_printf("List %d: %d elements\n", list, list_count(list));
    walk<word_record<3>>(list, [](std::int32_t index, const word_record<3>& record) {
        const std::int32_t names = list_state.triple_name_count;
        const char* name = "";
        if (names > 0) {
            // An index outside the names gives the last name: with 4 names, a second word of 9 or
            // -1 prints entry 3. With no names set the text stays empty.
            const std::int32_t at = record.words[1];
            name = list_state.triple_names[at >= 0 && at < names ? at : names - 1];
        }
        msg_printf("%5d: %d %s\n", index, record.words[0], name);
    });
    return 1;
}

std::int32_t doubles_print(std::int32_t list) {
    msg_printf("List %d: %d elements\n", list, list_count(list));
    walk<double_record>(list, [](std::int32_t index, const double_record& record) {
        // Seventeen significant digits are enough to read a double back unchanged.
        msg_printf("%5d: %.17g %.17g %.17g\n", index, record.values[0], record.values[1],
                   record.values[2]);
    });
    return 1;
}

std::int32_t texts_print(std::int32_t list) {
    msg_printf("List %d: %d elements\n", list, list_count(list));
    walk<text_record>(list, [](std::int32_t index, const text_record& record) {
        msg_printf("%5d: %s\n", index, record.text);
    });
    return 1;
}

// A text moved into a field of `field` bytes: cut to field - 1 characters, the rest zeros. The
// source is read no further than the field could take.
void text_into_field(char* field, std::size_t field_size, const char* text) {
    // A field of 8 bytes given ten characters keeps 7 and one zero; given three, it keeps them and
    // gets five zeros. The text always ends inside the field, which the copy-out routines rely on.
    const std::size_t length = strnlen(text, field_size - 1);
    std::memcpy(field, text, length);
    std::memset(field + length, 0, field_size - length);
}

std::int32_t tagged_copy_in(void* element, const void* value) {
    auto* record = static_cast<list_tagged_text*>(element);
    const auto* given = static_cast<const list_tagged_text*>(value);
    record->first = given->first;
    // Copied member by member, because the text has to be cut and padded instead of taken over as
    // raw bytes.
    text_into_field(record->text, sizeof record->text, given->text);
    record->last = given->last;
    return 1;
}
std::int32_t tagged_copy_out(const void* element, void* buffer) {
    const auto* record = static_cast<const list_tagged_text*>(element);
    auto* out = static_cast<list_tagged_text*>(buffer);
    out->first = record->first;
    // Copies up to and including the terminator, so the bytes behind it in the caller's buffer
    // keep their old contents.
    std::memcpy(out->text, record->text, std::strlen(record->text) + 1);
    out->last = record->last;
    return 1;
}

std::int32_t text_copy_in(void* element, const void* value) {
    // The value is a plain character pointer here, not a text_record, so a caller may pass a short
    // string.
    text_into_field(static_cast<char*>(element), LIST_TEXT_FIELD, static_cast<const char*>(value));
    return 1;
}
std::int32_t text_copy_out(const void* element, void* buffer) {
    const auto* text = static_cast<const char*>(element);
    // The buffer needs room for the text and its terminator, at most LIST_TEXT_FIELD bytes.
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return 1;
}

template <typename Record>
constexpr list_element_family family(std::int32_t kind, list_find_fn find, list_print_fn print) {
    return {kind, record_copy_out<Record>, record_copy_in<Record>, record_allocate<Record>, find,
            print};
}

// A null find routine makes list_find return 0 for that kind, and a null print routine makes
// list_print give just the number of elements. LIST_KIND_SIZED has no entry, as its element size
// is known only when a list is created.
constexpr list_element_family element_families[] = {
    family<word_record<1>>(LIST_KIND_INTS, first_word_find<word_record<1>>,
                           words_print<word_record<1>>),
    family<word_record<1>>(LIST_KIND_INTS_PLAIN, nullptr, words_print<word_record<1>>),
    family<word_record<1>>(LIST_KIND_INTS_B, nullptr, words_print<word_record<1>>),
    family<word_record<1>>(LIST_KIND_INTS_C, nullptr, words_print<word_record<1>>),
    family<word_record<2>>(LIST_KIND_PAIRS, nullptr, words_print<word_record<2>>),
    family<word_record<2>>(LIST_KIND_PAIRS_B, nullptr, words_print<word_record<2>>),
    family<word_record<3>>(LIST_KIND_TRIPLES, first_word_find<word_record<3>>,
                           words_print<word_record<3>>),
    family<word_record<3>>(LIST_KIND_NAMED_TRIPLES, nullptr, named_triple_print),
    family<word_record<5>>(LIST_KIND_FIVES, nullptr, nullptr),
    family<word_record<6>>(LIST_KIND_SIXES, first_word_find<word_record<6>>,
                           words_print<word_record<6>>),
    family<word_record<6>>(LIST_KIND_SIXES_B, nullptr, words_print<word_record<6>>),
    family<double_record>(LIST_KIND_DOUBLES, nullptr, doubles_print),
    family<word_record<14>>(LIST_KIND_FOURTEENS, nullptr, words_print<word_record<14>>),
    {LIST_KIND_TAGGED_TEXTS, tagged_copy_out, tagged_copy_in, record_allocate<list_tagged_text>,
     nullptr, nullptr},
    {LIST_KIND_TEXTS, text_copy_out, text_copy_in, record_allocate<text_record>, nullptr,
     texts_print},
};

// Byte copies of kind 17.
std::int32_t sized_copy_out(std::int32_t size, const void* element, void* buffer) {
    // The size comes from the list's descriptor, so value and buffer must be at least as long as
    // the size given to list_create_sized.
    std::memcpy(buffer, element, static_cast<std::size_t>(size));
    return 1;
}
std::int32_t sized_copy_in(std::int32_t size, void* element, const void* value) {
    std::memcpy(element, value, static_cast<std::size_t>(size));
    return 1;
}
std::int32_t sized_allocate(std::int32_t size, void** element) {
    *element = mem_calloc_pool1(1, size);
    return *element != nullptr ? 1 : 0;
}

}  // namespace

// The result points into the static table and must not be freed. It is null for a kind without an
// entry, LIST_KIND_SIZED among them.
const list_element_family* list_element_family_of(std::int32_t kind) {
    for (const list_element_family& entry : element_families)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

void list_triple_names_set(const char* const* names, std::int32_t count) {
    // Keeps the pointer, not a copy, so the array must stay valid for as long as lists of named
    // triples may be printed.
    list_state.triple_names = names;
    list_state.triple_name_count = names != nullptr ? count : 0;
}

// The kind must have an entry in element_families, because the result of the search is used
// directly.
static std::int32_t family_create(std::int32_t kind) {
    const list_element_family* made = list_element_family_of(kind);
    return list_registry_create(nullptr, nullptr, made->copy_out, made->copy_in, made->allocate,
                                made->find, made->print, kind);
}

std::int32_t list_create_ints() {
    return family_create(LIST_KIND_INTS);
}
std::int32_t list_create_ints_b() {
    return family_create(LIST_KIND_INTS_B);
}
std::int32_t list_create_ints_c() {
    return family_create(LIST_KIND_INTS_C);
}

std::int32_t list_create_sized(std::int32_t size, list_find_fn find, list_print_fn print) {
    if (size <= 0) {
        say("a list element needs a size of at least one byte", size);
        return LIST_NONE;
    }
    // The print routine is required, while find may be null: list_find then falls back on
    // sized_find, which needs a routine set by list_compare_set.
    if (print == nullptr) {
        say("a list of sized elements needs a print routine", size);
        return LIST_NONE;
    }
    // The three null arguments stand for the copy and allocate routines without a size. The sized
    // ones are stored right after, before the caller gets the number and can add elements.
    const std::int32_t number = list_registry_create(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     find, print, LIST_KIND_SIZED);
    if (number == LIST_NONE) return number;
    typed_list_descriptor& list = list_state.lists[number];
    list.element_size = size;
    list.sized_copy_out = sized_copy_out;
    list.sized_copy_in = sized_copy_in;
    list.sized_allocate = sized_allocate;
    return number;
}

// ---- Owners -------------------------------------------------------------------------------------

std::int32_t list_owner_claim(std::int32_t list, std::intptr_t owner) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    // Both cases report a message, change nothing and still return 1; only a list held by somebody
    // else is refused with 0.
    if (owner == 0 || descriptor->owner == owner) {
        say(owner == 0 ? "a list cannot be claimed by owner 0" : "the list is already this owner's",
            list);
        return 1;
    }
    if (descriptor->owner != 0) {
        say("the list belongs to another owner", descriptor->owner);
        return 0;
    }
    descriptor->owner = owner;
    return 1;
}

std::intptr_t list_owner(std::int32_t list) {
    // Accepts a free list too, which gives 0 because release clears the owner. A caller cannot
    // tell that from a list without an owner or an invalid number.
    const typed_list_descriptor* descriptor = numbered(list);
    return descriptor != nullptr ? descriptor->owner : 0;
}

std::int32_t list_owner_release(std::intptr_t owner) {
    registry_ready();
    for (std::int32_t number = 1; number <= TYPED_LIST_COUNT; ++number) {
        const typed_list_descriptor& list = list_state.lists[number];
        // The state is read anew for each number. If the callback frees all of the owner's lists
        // at its first call, the rest are no longer in use and are passed over.
        if (list.state != LIST_IN_USE || list.owner != owner) continue;
        // The lists are released by the callback and not here, so without one the loop changes
        // nothing. A 0 from it ends the loop, yet the function still returns 1.
        if (list_state.owner_release != nullptr && list_state.owner_release(owner) == 0) {
            say("the owner's lists were not released", number);
            break;
        }
    }
    return 1;
}

// ---- Lifecycle ----------------------------------------------------------------------------------

static std::int32_t free_as(std::int32_t* list, std::intptr_t owner, bool owned_form) {
    // On failure the caller's number is left as it was; only a list that was really freed has it
    // set to LIST_NONE.
    typed_list_descriptor* descriptor = in_use(*list);
    if (descriptor == nullptr) return 0;
    // The check has to come before release, which clears the owner it compares with.
    owner_check(*descriptor, owner, owned_form);
    release(*descriptor);
    *list = LIST_NONE;
    return 1;
}

std::int32_t list_free(std::int32_t* list) {
    return free_as(list, 0, false);
}
std::int32_t list_free_owned(std::int32_t* list, std::intptr_t owner) {
    return free_as(list, owner, true);
}

void list_free_all() {
    registry_ready();
    // Frees owned lists as well and without a warning. The callers' variables keep their old
    // numbers, since nothing here points to them.
    for (typed_list_descriptor& list : list_state.lists)
        if (list.state == LIST_IN_USE) release(list);
}

// ---- Contents -----------------------------------------------------------------------------------

std::int32_t list_append(std::int32_t list, const void* value) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    // Owner 0 stands for a caller without one, so appending to an owned list this way gives a
    // message and then goes ahead.
    owner_check(*descriptor, 0, false);
    return append(*descriptor, value);
}

std::int32_t list_append_owned(std::int32_t list, std::intptr_t owner, const void* value) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    owner_check(*descriptor, owner, true);
    return append(*descriptor, value);
}

static std::int32_t replace_previous(typed_list_descriptor& list, const void* value) {
    if (list.replacements.replace_previous != nullptr)
        return list.replacements.replace_previous(&list, value);
    if (list.cursor == nullptr) return 0;
    // The element keeps its memory and its place; only the contents change. The removal hook sees
    // the old value and the insert hook the new one, so a hook that keeps totals can take off the
    // one and add the other.
    void* element = list.cursor->previous->element;
    removal_hook(list, element);
    element_copy_in(list, element, value);
    insert_hook(list, element);
    return 1;
}

std::int32_t list_replace_previous(std::int32_t list, const void* value) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    owner_check(*descriptor, 0, false);
    return replace_previous(*descriptor, value);
}

std::int32_t list_replace_previous_owned(std::int32_t list, std::intptr_t owner,
                                         const void* value) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    owner_check(*descriptor, owner, true);
    return replace_previous(*descriptor, value);
}

std::int32_t list_insert_at(std::int32_t list, std::int32_t position, const void* value) {
    typed_list_descriptor* descriptor = in_use(list);
    // -1 means that the list is not in use and 0 that memory ran out. There is no owner check on
    // this path.
    return descriptor != nullptr ? insert_at(*descriptor, position, value) : -1;
}

std::int32_t list_count(std::int32_t list) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    // A replacement may keep its elements elsewhere, so it is asked first, before the descriptor's
    // own count.
    if (descriptor->replacements.count != nullptr)
        return descriptor->replacements.count(descriptor);
    return descriptor->count;
}

// ---- Cursor -------------------------------------------------------------------------------------

std::int32_t list_rewind(std::int32_t list) {
    typed_list_descriptor* descriptor = in_use(list);
    return descriptor != nullptr ? rewind(*descriptor) : 0;
}

std::int32_t list_restart(std::int32_t list) {
    typed_list_descriptor* descriptor = in_use(list);
    return descriptor != nullptr ? restart(*descriptor) : 0;
}

std::int32_t list_to_end(std::int32_t list) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    if (descriptor->replacements.to_end != nullptr)
        return descriptor->replacements.to_end(descriptor);
    // The cursor goes onto the tail, not behind it: the next list_read_next returns the last
    // element with 2, and in a list of two or more list_read_previous returns the one before it.
    descriptor->cursor = descriptor->tail;
    descriptor->start_flag = 0;
    return descriptor->tail != nullptr ? 1 : 0;
}

std::int32_t list_read_next(std::int32_t list, void* buffer) {
    typed_list_descriptor* descriptor = in_use(list);
    return descriptor != nullptr ? read_next(*descriptor, buffer) : 0;
}

std::int32_t list_next(std::int32_t list, void* buffer) {
    typed_list_descriptor* descriptor = in_use(list);
    return descriptor != nullptr ? next(*descriptor, buffer) : -1;
}

std::int32_t list_read_previous(std::int32_t list, void* buffer) {
    typed_list_descriptor* descriptor = in_use(list);
    return descriptor != nullptr ? read_previous(*descriptor, buffer) : -1;
}

std::int32_t list_take(std::int32_t list, void* buffer) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    if (descriptor->replacements.take != nullptr)
        return descriptor->replacements.take(descriptor, buffer);
    // Takes the element under the cursor, the one list_read_next would return, and not the one
    // read last.
    typed_list_node* taken = descriptor->cursor;
    if (taken == nullptr) return 0;
    // The value is copied out before node_remove, which frees the element.
    element_copy_out(*descriptor, taken->element, buffer);
    node_remove(*descriptor, taken);
    // node_remove has already moved the cursor to the next element. 2 means that it now stands on
    // the head, which is so after taking the tail, after taking the head, and for a list just
    // emptied, where both are null.
    return descriptor->cursor == descriptor->head ? 2 : 1;
}

std::int32_t list_remove_previous(std::int32_t list) {
    typed_list_descriptor* descriptor = in_use(list);
    return descriptor != nullptr ? remove_previous(*descriptor) : 0;
}

std::int32_t list_find(std::int32_t list, const void* value) {
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return 0;
    if (descriptor->replacements.find != nullptr)
        return descriptor->replacements.find(descriptor, value);
    if (descriptor->count == 0) return 0;
    // The search moves the cursor and may set the exhausted flag. Keeping both lets a caller use
    // list_find in the middle of its own walk.
    return with_cursor_kept(*descriptor, [&] {
        return descriptor->find != nullptr ? descriptor->find(list, value)
                                           : sized_find(*descriptor, value);
    });
}

// ---- Sorting, hooks and printing ----------------------------------------------------------------

std::int32_t list_sort(std::int32_t list, void* a, void* b) {
    // a and b are the caller's work buffers, and each needs room for one whole element.
    typed_list_descriptor* descriptor = in_use(list);
    if (descriptor == nullptr) return -1;
    if (descriptor->replacements.sort != nullptr)
        return descriptor->replacements.sort(descriptor, a, b);
    // 0 stands both for a list too short to need sorting and for one without a compare routine, so
    // the result does not tell whether an order was made.
    if (descriptor->compare == nullptr || descriptor->count < 2) return 0;
    return insertion_sort(*descriptor, a, b);
}

// Stores a routine and its word on a list in use: the routine's address; 1 for a free list, 0
// for an invalid number.
template <typename Routine>
static std::intptr_t routine_set(std::int32_t list, Routine routine, std::intptr_t word,
                                 Routine typed_list_descriptor::*routine_field,
                                 std::intptr_t typed_list_descriptor::*word_field) {
    // Uses numbered and not in_use, so that a free list is answered with its state and without a
    // message.
    typed_list_descriptor* descriptor = numbered(list);
    if (descriptor == nullptr) return 0;
    if (descriptor->state != LIST_IN_USE) return descriptor->state;
    descriptor->*routine_field = routine;
    descriptor->*word_field = word;
    return reinterpret_cast<std::intptr_t>(routine);
}

std::intptr_t list_compare_set(std::int32_t list, list_compare_fn compare, std::intptr_t word) {
    return routine_set(list, compare, word, &typed_list_descriptor::compare,
                       &typed_list_descriptor::compare_word);
}
std::intptr_t list_insert_hook_set(std::int32_t list, list_element_hook_fn hook,
                                   std::intptr_t word) {
    return routine_set(list, hook, word, &typed_list_descriptor::insert_hook,
                       &typed_list_descriptor::insert_word);
}
std::intptr_t list_remove_hook_set(std::int32_t list, list_element_hook_fn hook,
                                   std::intptr_t word) {
    return routine_set(list, hook, word, &typed_list_descriptor::removal_hook,
                       &typed_list_descriptor::removal_word);
}
std::intptr_t list_free_hook_set(std::int32_t list, list_free_hook_fn hook, std::intptr_t word) {
    return routine_set(list, hook, word, &typed_list_descriptor::free_hook,
                       &typed_list_descriptor::free_word);
}

static std::int32_t print(typed_list_descriptor& list) {
    const std::int32_t number = number_of(list);
    msg_printf("List %d (%s)\n", number, kind_name(list.kind));
    // Comes before the test of the count, so a replacement also runs for a list whose own count is
    // 0.
    if (list.replacements.print != nullptr) return list.replacements.print(&list);
    if (list.count == 0) {
        msg_printf("  the list is empty\n");
        return 1;
    }
    if (list.print == nullptr) {
        msg_printf("  %d elements of kind %s\n", list.count, kind_name(list.kind));
        return 1;
    }
    // The routine gets the number because it walks the list through the public calls, which would
    // otherwise lose the caller's place.
    return with_cursor_kept(list, [&] { return list.print(number); });
}

std::int32_t list_print(std::int32_t list) {
    typed_list_descriptor* descriptor = in_use(list);
    return descriptor != nullptr ? print(*descriptor) : 0;
}

std::int32_t list_dump(const char* title, std::int32_t show_free, std::int32_t print_lists,
                       std::int32_t print_free_lists) {
    registry_ready();
    msg_printf("%s\n", title != nullptr ? title : "Lists");
    for (std::int32_t number = 1; number <= TYPED_LIST_COUNT; ++number) {
        const typed_list_descriptor& list = list_state.lists[number];
        // Free lists appear in the table only when show_free is set. Whether contents are printed
        // is decided apart from that, in the second loop.
        if (list.state != LIST_IN_USE && !show_free) continue;
        msg_printf("  %3d %-6s %-14s %5d elements, start %d", number,
                   list.state == LIST_IN_USE ? "in use" : "free", kind_name(list.kind), list.count,
                   list.start_flag);
        if (list.owner != 0 && list_state.owner_name != nullptr)
            msg_printf(", owner %s", list_state.owner_name(list.owner));
        msg_printf("\n");
    }
    for (typed_list_descriptor& list : list_state.lists) {
        // This loop runs over the whole array, where index 0 belongs to no list, while the loop
        // above starts at 1.
        if (number_of(list) == 0) continue;
        if ((list.state == LIST_IN_USE && print_lists) ||
            (list.state == LIST_FREE && print_free_lists))
            print(list);
    }
    return 1;
}

// ---- By address ---------------------------------------------------------------------------------

std::int32_t list_append_by_address(const std::int32_t* list, const void* value) {
    // The calls by address read the number when they are called, and so follow a variable that has
    // been given another list.
    return list_append(*list, value);
}
std::int32_t list_read_next_by_address(const std::int32_t* list, void* buffer) {
    return list_read_next(*list, buffer);
}
std::int32_t list_find_by_address(const std::int32_t* list, const void* value) {
    return list_find(*list, value);
}
std::int32_t list_take_by_address(const std::int32_t* list, void* buffer) {
    return list_take(*list, buffer);
}
std::int32_t list_rewind_by_address(const std::int32_t* list) {
    return list_rewind(*list);
}
std::int32_t list_free_by_address(std::int32_t* list) {
    // Passes the pointer on and not the number, so that the caller's variable becomes LIST_NONE
    // after the list is freed.
    return list_free(list);
}
std::int32_t list_count_by_address(const std::int32_t* list) {
    return list_count(*list);
}
std::int32_t list_restart_by_address(const std::int32_t* list) {
    return list_restart(*list);
}
std::int32_t list_sort_by_address(const std::int32_t* list, void* a, void* b) {
    return list_sort(*list, a, b);
}
std::int32_t list_next_by_address(const std::int32_t* list, void* buffer) {
    return list_next(*list, buffer);
}
std::int32_t list_remove_previous_by_address(const std::int32_t* list) {
    return list_remove_previous(*list);
}

// Asks a routine in the table of links and uses none of the list state above.
std::int32_t slot_count() {
    return entitydb_links_now().view_slot_used_count();
}
