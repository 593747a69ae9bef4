// Failure records: an update that fails inside an update run is kept with the responses allowed
// for it and delivered at the end of the run to the failure delivery of its handle's segment.
// Records are store objects in one list of the node registry (at most one per handle).
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "app/app.h"
#include "app/nodes_inner.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/logical.h"
#include "runtime/msgcode.h"
#include "services/system/counted_string.h"

namespace {

// Word offsets within a record object. F_PREV and F_NEXT link the list whose ends are the
// registry's R_FAIL_HEAD and R_FAIL_TAIL. FAILURE_WORDS must stay last, because its value is the
// word count given to class_define.
enum FailureWord : std::int32_t {
    F_PREV,
    F_NEXT,
    F_CODE,
    // Becomes 0 once delivery of the record begins, which hides it from a lookup by its handle.
    F_HANDLE,
    // Bits 1, 2 and 4, each allowing the response of the same number.
    F_FLAGS,
    F_BYTE,
    F_PAYLOAD_LOW,
    F_PAYLOAD_HIGH,
    FAILURE_WORDS
};

// One segment's routines. A null deliver is an error when a delivery is needed; a null notify is
// skipped and a null query answers 0.
struct FailureCallbacks {
    failure_delivery_fn deliver = nullptr;
    failure_notify_fn notify = nullptr;
    failure_query_fn query = nullptr;
};

// What the module keeps outside the registry: the class and keys that records are made with, the
// callbacks indexed by segment, and the two hooks. The list and its totals are words of the
// registry object.
struct FailureState {
    class_id record_class = CLASS_NONE;
    attr_key description_key = ATTR_KEY_NONE;
    attr_key message_key = ATTR_KEY_NONE;
    FailureCallbacks callbacks[NODE_SEGMENTS];
    failure_hook_fn delivery_hook = nullptr;
    failure_response_fn response_hook = nullptr;
    // Nonzero while failure_records_deliver runs, so a call made from a callback returns at once.
    std::uint8_t delivering = 0;
};
FailureState failures;

// The parts of the description of a failed entity around its name.
constexpr const char* NAME_OPEN = " \"";
constexpr const char* NAME_CLOSE = "\"";
// Begins with a space because it is appended directly to the type or the quoted name.
constexpr const char* DESCRIPTION_END = " could not be updated";

// For callers that cannot go on without the registry. failure_record_find and
// failure_records_deliver ask for it themselves, since to them its absence just means no records.
persistent_object* started_registry() {
    persistent_object* r = node_registry_object();
    if (r == nullptr)
        report_error(__FILE__, __LINE__, "failure records: the module is not started");
    return r;
}
// Joins the two halves stored by payload_set. The high word is widened before the shift, as
// shifting a 32-bit value by 32 is undefined.
void* payload_of(const persistent_object* record) {
    const std::uint64_t word =
        (static_cast<std::uint64_t>(object_word(record, F_PAYLOAD_HIGH)) << 32) |
        object_word(record, F_PAYLOAD_LOW);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(word));
}
// Splits the pointer over two 32-bit words: 0x123456789A is stored as low 0x3456789A and high
// 0x12.
void payload_set(persistent_object* record, void* payload) {
    const auto word = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(payload));
    object_word_set(record, F_PAYLOAD_LOW, static_cast<std::uint32_t>(word));
    object_word_set(record, F_PAYLOAD_HIGH, static_cast<std::uint32_t>(word >> 32));
}

std::int32_t segment_of(std::uint32_t handle) {
    return handle_segment_index(handle);
}

// The segment's failure callbacks; 600001 without a handler.
const FailureCallbacks& callbacks_required(std::uint32_t handle) {
    const std::int32_t segment = segment_of(handle);
    if (!segment_handler_present(segment))
        report_error_code(__FILE__, __LINE__, NODES_BAD_SEGMENT, "no node handler for segment %d",
                          segment);
    return failures.callbacks[segment];
}
failure_delivery_fn delivery_required(std::uint32_t handle) {
    failure_delivery_fn deliver = callbacks_required(handle).deliver;
    if (deliver == nullptr)
        report_error_code(__FILE__, __LINE__, NODES_NO_DELIVERY,
                          "no failure delivery for handle %u", handle);
    return deliver;
}

persistent_object* record_required(std::uint32_t handle) {
    persistent_object* record = failure_record_find(handle);
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "failure records: handle %u has no record", handle);
    return record;
}

// Unlinks the record, deletes it and lowers the count. Both neighbours are read first, because the
// links are gone once the object is deleted. R_FAIL_FLAGS and R_ATTENTION are left as they are;
// the end of a delivery run zeroes them.
void record_remove(persistent_object* record) {
    persistent_object* r = started_registry();
    persistent_object* prev = word_ref(record, F_PREV);
    persistent_object* next = word_ref(record, F_NEXT);
    // Without a previous record this one was the head, so the registry's head moves instead; the
    // tail is treated the same way below.
    if (prev != nullptr)
        word_ref_set(prev, F_NEXT, next);
    else
        word_ref_set(r, R_FAIL_HEAD, next);
    if (next != nullptr)
        word_ref_set(next, F_PREV, prev);
    else
        word_ref_set(r, R_FAIL_TAIL, prev);
    object_delete(record);
    word_int_set(r, R_FAIL_COUNT, word_int(r, R_FAIL_COUNT) - 1);
}

void register_callback(std::int32_t index, const char* what) {
    // The range is tested before the handler, so the index that later selects an element of
    // failures.callbacks is within 0 to NODE_SEGMENTS - 1.
    if (index < 0 || index >= NODE_SEGMENTS)
        report_error_code(__FILE__, __LINE__, NODES_BAD_SEGMENT, "segment index %d", index);
    if (!segment_handler_present(index))
        report_error_code(__FILE__, __LINE__, NODES_HANDLER_PRESENT,
                          "no node handler for segment %d to take its %s", index, what);
}

}  // namespace

void failure_records_classes_define() {
    // A repeated call finds the class by name and defines nothing twice.
    if (class_by_name("failure_record") != CLASS_NONE) return;
    failures.record_class = class_define("failure_record", CLASS_NONE, FAILURE_WORDS);
    failures.description_key = attr_define(failures.record_class, "failure_description", ATTR_TEXT,
                                           ATTR_SCALAR, CLASS_NONE, 0);
    failures.message_key = attr_define(failures.record_class, "failure_message", ATTR_TEXT,
                                       ATTR_SCALAR, CLASS_NONE, 0);
}

// Drops all three callbacks of the segment. The index is used unchecked, so it must be within 0 to
// NODE_SEGMENTS - 1.
void failure_callbacks_clear(std::int32_t index) {
    failures.callbacks[index] = {};
}

// Creates the handle's record at the tail, or overwrites the one it has. An overwritten record
// keeps its place in the list and the count stays the same, which keeps one record per handle.
void failure_record_add(std::uint32_t handle, message_code code, std::int32_t flags,
                        const char* description, const char* message, std::uint8_t byte,
                        void* payload) {
    // Called for its errors: a failure that could not be delivered is refused before the list is
    // touched.
    delivery_required(handle);
    persistent_object* r = started_registry();
    persistent_object* record = failure_record_find(handle);
    if (record == nullptr) {
        record = object_create(failures.record_class);
        persistent_object* tail = word_ref(r, R_FAIL_TAIL);
        word_ref_set(record, F_PREV, tail);
        if (tail != nullptr)
            word_ref_set(tail, F_NEXT, record);
        else
            word_ref_set(r, R_FAIL_HEAD, record);
        word_ref_set(r, R_FAIL_TAIL, record);
        word_int_set(r, R_FAIL_COUNT, word_int(r, R_FAIL_COUNT) + 1);
    }
    // From here on new and existing records are treated alike, so the latest failure of a handle
    // replaces every earlier value.
    object_word_set(record, F_HANDLE, handle);
    word_int_set(record, F_CODE, code);
    word_int_set(record, F_FLAGS, flags);
    attr_string_set(record, failures.description_key, description);
    attr_string_set(record, failures.message_key, message);
    word_int_set(record, F_BYTE, byte);
    payload_set(record, payload);
    // The registry gathers the flags of the added records: adding flags 1 and then 6 leaves 7.
    // Overwriting a record does not take its old bits out.
    word_int_set(r, R_FAIL_FLAGS, word_int(r, R_FAIL_FLAGS) | flags);
    // One record that does not allow response 1 is enough to set the attention word.
    if (!(flags & 1)) word_int_set(r, R_ATTENTION, 1);
}

// Builds the translated type name, the quoted entity name and the ending. A type shown as Line and
// named A1 gives: Line "A1" could not be updated. A missing object leaves out the type, and an
// empty name leaves out the quotes.
std::string entity_failure_description(std::uint32_t entity) {
    const persistent_object* object = store_handle_object(entity);
    std::string description;
    if (object != nullptr)
        description = logical_name_translate(
            handler_chain_lookup(entity_record_type(object), entity_record_subtype(object)));
    counted_string name{};
    entity_name_get_ref(&entity, &name);
    if (name.length > 0)
        description += std::string(NAME_OPEN) + std::string(name.text, name.length) + NAME_CLOSE;
    description += logical_name_translate(DESCRIPTION_END);
    return description;
}

// Meant to be called while an error is being handled: it turns that error into a record, then
// takes the entity's nodes out. Outside a node pass, or for a handle that is not an entity record,
// the error is raised again instead.
void failure_record_add_for_entity(std::uint32_t entity, const char* text, std::int32_t flags,
                                   std::uint8_t byte, void* payload) {
    const persistent_object* object = store_handle_object(entity);
    if (!node_pass_active() || object == nullptr ||
        !class_is_a(object->class_id, entity_record_class()))
        error_reraise();
    // Read before the description is built, so it is the code of the error being handled and not
    // of anything raised by those lookups.
    const message_code code = last_error_code();
    const std::string description = entity_failure_description(entity);
    std::string message;
    char file[256], last_text[4096];
    std::int32_t line = 0;
    // The caller's own text comes first, then the catalogue text of the code, then the text of the
    // last error. An empty text counts as none.
    if (text != nullptr && text[0] != '\0') {
        message = text;
    } else if (const char* catalogue = message_text_for_code(code); catalogue != nullptr) {
        message = catalogue;
    } else {
        // The file and line come with the text and are not used.
        last_error_get(file, &line, last_text);
        message = last_text;
    }
    failure_record_add(entity, code, flags, description.c_str(), message.c_str(), byte, payload);
    entity_nodes_remove(entity, 1);
}

// Walks the list from the head and returns null when nothing matches or the registry does not
// exist, so failure_record_release can be called for a handle without a record.
persistent_object* failure_record_find(std::uint32_t handle) {
    persistent_object* r = node_registry_object();
    if (r == nullptr) return nullptr;
    for (persistent_object* record = word_ref(r, R_FAIL_HEAD); record != nullptr;
         record = word_ref(record, F_NEXT))
        if (object_word(record, F_HANDLE) == handle) return record;
    return nullptr;
}

void failure_record_release(std::uint32_t handle) {
    if (persistent_object* record = failure_record_find(handle)) record_remove(record);
}

// Copies the list, in order, into an array from mem_alloc that passes to the caller. The result is
// the number of filled rows; the array has one more, which is not filled, so even an empty list
// gets an allocation of nonzero size.
std::int32_t failure_records_get(failure_record_row** array_out, std::uint8_t* attention_out) {
    persistent_object* r = started_registry();
    const std::int32_t count = word_int(r, R_FAIL_COUNT);
    *attention_out = static_cast<std::uint8_t>(word_int(r, R_ATTENTION));
    *array_out = static_cast<failure_record_row*>(
        mem_alloc(static_cast<std::int32_t>((count + 1) * sizeof(failure_record_row))));
    std::int32_t i = 0;
    for (persistent_object* record = word_ref(r, R_FAIL_HEAD); record != nullptr;
         record = word_ref(record, F_NEXT), ++i) {
        // Tested before the write, so a list longer than its count cannot run past the array.
        if (i >= count) report_error(__FILE__, __LINE__, "failure records: more than counted");
        (*array_out)[i] = {object_word(record, F_HANDLE),
                           word_int(record, F_FLAGS),
                           word_int(record, F_CODE),
                           attr_string_get(record, failures.description_key),
                           attr_string_get(record, failures.message_key),
                           word_int(record, F_BYTE),
                           payload_of(record)};
    }
    return count;
}

void failure_records_print() {
    persistent_object* r = started_registry();
    const std::int32_t count = word_int(r, R_FAIL_COUNT);
    msg_printf("%d failed update%s:\n", count, count == 1 ? "" : "s");
    std::int32_t i = 0;
    for (persistent_object* record = word_ref(r, R_FAIL_HEAD); record != nullptr;
         record = word_ref(record, F_NEXT)) {
        // The number is raised before the test, so rows are numbered from 1 and the last one
        // equals the count.
        if (++i > count) report_error(__FILE__, __LINE__, "failure records: more than counted");
        const std::int32_t flags = word_int(record, F_FLAGS);
        const char* description = attr_string_get(record, failures.description_key);
        const char* message = attr_string_get(record, failures.message_key);
        msg_printf("  %d: handle %u: %s: %s [%s %s %s]\n", i, object_word(record, F_HANDLE),
                   description != nullptr ? description : "", message != nullptr ? message : "",
                   flags & 4 ? "4 allowed" : "4 refused", flags & 2 ? "2 allowed" : "2 refused",
                   flags & 1 ? "1 allowed" : "1 refused");
    }
}

// Delivers one record with a chosen response, then removes it. A handle without a record, a
// missing delivery or a response that is not allowed raises an error before anything is delivered.
void failure_record_answer(std::uint32_t handle, std::int32_t response) {
    persistent_object* record = record_required(handle);
    failure_delivery_fn deliver = delivery_required(handle);
    const std::int32_t flags = word_int(record, F_FLAGS);
    // The response must be a single bit that the flags contain. With flags 5, responses 1 and 4
    // pass; 2 is not among them, and 5 shares bits but is no single response.
    if (!(response & flags) || (response != 1 && response != 2 && response != 4))
        report_error_code(__FILE__, __LINE__, NODES_BAD_RESPONSE,
                          "response %d for handle %u, which allows %d", response, handle, flags);
    deliver(handle, response, word_int(record, F_CODE), payload_of(record));
    // Looked up again because the delivery may have released the record itself, which would leave
    // the earlier pointer dangling.
    if (persistent_object* still = failure_record_find(handle)) record_remove(still);
}

void failure_record_answer_1(std::uint32_t handle) {
    msg_printf("Failure of handle %u answered with 1\n", handle);
    failure_record_answer(handle, 1);
}
void failure_record_answer_2(std::uint32_t handle) {
    msg_printf("Failure of handle %u answered with 2\n", handle);
    failure_record_answer(handle, 2);
}
void failure_record_answer_4(std::uint32_t handle) {
    msg_printf("Failure of handle %u answered with 4\n", handle);
    failure_record_answer(handle, 4);
}

// Needs a record and a segment handler, but not a callback: without one nothing is called.
void failure_record_notify(std::uint32_t handle, std::int32_t value) {
    const persistent_object* record = record_required(handle);
    if (failure_notify_fn notify = callbacks_required(handle).notify)
        notify(handle, word_int(record, F_CODE), payload_of(record), value);
}

std::int32_t failure_record_query(std::uint32_t handle, std::int32_t value) {
    // Called for its error alone; the query gets the handle and the value, not the record.
    record_required(handle);
    failure_query_fn query = callbacks_required(handle).query;
    return query != nullptr ? query(handle, value) : 0;
}

// The segment's handler must be present first. A later registration replaces the earlier routine,
// and null takes it away.
void failure_delivery_register(std::int32_t index, failure_delivery_fn routine) {
    register_callback(index, "failure delivery");
    failures.callbacks[index].deliver = routine;
}
void failure_notify_register(std::int32_t index, failure_notify_fn routine) {
    register_callback(index, "failure notification");
    failures.callbacks[index].notify = routine;
}
void failure_query_register(std::int32_t index, failure_query_fn routine) {
    register_callback(index, "failure query");
    failures.callbacks[index].query = routine;
}

// The hook runs once per delivery run, after the records are printed and before the first is
// delivered; null turns it off.
void failure_delivery_hook_set(failure_hook_fn routine) {
    failures.delivery_hook = routine;
}
void failure_response_hook_set(failure_response_fn routine) {
    failures.response_hook = routine;
}

// Returns the response for a failure without delivering it. The response hook decides when one is
// set; otherwise the lines are printed and the flags decide.
std::int32_t failure_response_choose(std::uint32_t handle, std::int32_t flags, const void* context,
                                     const char* const* lines, std::int32_t count) {
    msg_printf("Failure of handle %u, responses %d\n", handle, flags);
    if (failures.response_hook != nullptr) {
        // The hook's answer is returned without a comparison with the flags; failure_record_answer
        // makes that comparison.
        const std::int32_t answer = failures.response_hook(handle, flags, context, lines, count);
        msg_printf("Answered %d\n", answer);
        return answer;
    }
    for (std::int32_t i = 0; i < count; ++i) msg_printf("%s\n", lines[i]);
    // The lowest allowed response wins, so flags 6 give 2. The delivery run orders them
    // differently and picks 4 for the same flags.
    if (flags & 1) return 1;
    if (flags & 2) return 2;
    if (flags & 4) return 4;
    report_error(__FILE__, __LINE__, "failure records: no response allowed for handle %u", handle);
}

// Delivers every record in list order, then empties the list and zeroes the registry's totals. An
// error inside skips the rest of the guarded block and is raised again at the end.
void failure_records_deliver() {
    persistent_object* r = node_registry_object();
    if (r == nullptr || word_ref(r, R_FAIL_HEAD) == nullptr || failures.delivering) return;
    failures.delivering = 1;
    const bool delivered = guard_jump([&] {
        failure_records_print();
        if (failures.delivery_hook != nullptr) failures.delivery_hook();
        // The link is read after the delivery, so a record appended by a callback is reached in
        // this same run.
        for (persistent_object* record = word_ref(r, R_FAIL_HEAD); record != nullptr;
             record = word_ref(record, F_NEXT)) {
            const std::uint32_t handle = object_word(record, F_HANDLE);
            failure_delivery_fn deliver = delivery_required(handle);
            // Hides the record before its callback runs. A release of the handle then cannot
            // delete the record the loop stands on, and a new failure of the handle gets a record
            // of its own.
            object_word_set(record, F_HANDLE, 0);
            const std::int32_t flags = word_int(record, F_FLAGS);
            // Flags 7 give 1, flags 6 give 4 and flags 2 give 2.
            const std::int32_t response = flags & 1 ? 1 : flags & 4 ? 4 : 2;
            deliver(handle, response, word_int(record, F_CODE), payload_of(record));
        }
        // Records are deleted without unlinking each one, since the head, tail and count are
        // zeroed together afterwards. The next link is read before its record is deleted.
        for (persistent_object* record = word_ref(r, R_FAIL_HEAD); record != nullptr;) {
            persistent_object* next = word_ref(record, F_NEXT);
            object_delete(record);
            record = next;
        }
        for (const std::int32_t word :
             {R_FAIL_HEAD, R_FAIL_TAIL, R_FAIL_COUNT, R_FAIL_FLAGS, R_ATTENTION})
            object_word_set(r, word, 0);
    });
    // Cleared on both paths and before the error is raised again; left set, it would make every
    // later run return at once.
    failures.delivering = 0;
    if (!delivered) error_reraise();
}
