// The kernel tag index: which entity carries a kernel tag in its first data word. One object set
// of the object store for the whole run, whose members are the entity records themselves,
// hashed and compared on their first data words; it belongs to no model (a root object without
// a name) and is made on first use. The holder and the made flag are saved in the undo journal
// before the index is made, so an undo to a point before it clears them and the next use makes a
// new index.
#include "access/access.h"
#include "entitydb/handles.h"
#include "occurrence/occurrence.h"
#include "runtime/journal.h"
#include "runtime/report.h"

namespace {
struct IndexState {
    persistent_object* holder = nullptr;  // the index holder, null until made
    std::uint8_t created = 0;             // 1 once made
};
// The word of the holder that names the set (an object id).
constexpr std::int32_t HOLDER_WORD_SET = 0;
constexpr std::int32_t HOLDER_WORDS = 1;
// The set's starting size: room for the kernel entities of a model of moderate size before the
// set first grows.
constexpr std::int32_t INDEX_INITIAL_SIZE = 1024;
}  // namespace
static constinit IndexState index_state;
// The holder's class, defined once per run (an undo does not take a class definition back).
static constinit class_id holder_class = CLASS_NONE;

static std::int32_t first_data_word_of(persistent_object* member) {
    const entity_tag tag = object_handle_peek(member);
    std::int32_t word = 0;
    entity_first_data_word_v(&tag, &word);
    return word;
}
static std::int32_t kernel_tag_key_differs(const void* key, persistent_object* member) {
    return *static_cast<const std::int32_t*>(key) == first_data_word_of(member) ? 0 : 1;
}
static std::int32_t kernel_tag_members_differ(persistent_object* a, persistent_object* b) {
    return first_data_word_of(a) == first_data_word_of(b) ? 0 : 1;
}
static std::uint32_t kernel_tag_key_hash(const void* key) {
    return hash_int(static_cast<std::uint32_t>(*static_cast<const std::int32_t*>(key)));
}
static std::uint32_t kernel_tag_member_hash(persistent_object* member) {
    return hash_int(static_cast<std::uint32_t>(first_data_word_of(member)));
}

void kernel_tag_index_create() {
    if (index_state.created != 0) return;
    journal_save_block(&index_state.holder, sizeof index_state.holder);
    journal_save_block(&index_state.created, sizeof index_state.created);
    if (holder_class == CLASS_NONE)
        holder_class = class_define("kernel tag index holder", CLASS_NONE, HOLDER_WORDS);
    persistent_object* holder = object_create(holder_class);
    object_make_root(holder, nullptr);
    persistent_object* set =
        objset_create_custom(holder, kernel_tag_key_differs, kernel_tag_members_differ,
                             kernel_tag_key_hash, kernel_tag_member_hash, INDEX_INITIAL_SIZE);
    object_ref_set(holder, HOLDER_WORD_SET, set);
    index_state.holder = holder;
    index_state.created = 1;
}
void kernel_tag_index_ensure() {
    kernel_tag_index_create();
}

// The set of the index; null when the index has not been made.
static persistent_object* index_set() {
    return index_state.holder == nullptr ? nullptr
                                         : object_ref(index_state.holder, HOLDER_WORD_SET);
}
static persistent_object* member_of(std::int32_t kernel_tag) {
    persistent_object* set = index_set();
    return set == nullptr ? nullptr : objset_find(set, &kernel_tag);
}
static persistent_object* member_required(std::int32_t kernel_tag) {
    persistent_object* member = member_of(kernel_tag);
    if (member == nullptr)
        report_error(__FILE__, __LINE__, "kernel tag %d is carried by no indexed entity",
                     kernel_tag);
    return member;
}

void kernel_tag_index_insert(const std::int32_t* kernel_tag, const std::uint32_t* tag) {
    kernel_tag_index_create();
    std::int32_t word = 0;
    entity_first_data_word_v(tag, &word);
    if (word != *kernel_tag) entity_first_data_word_set(tag, kernel_tag);
    objset_insert(index_set(), handle_to_object(*tag));
}

std::uint32_t entity_of_kernel_tag(const std::int32_t* kernel_tag, std::uint32_t* tag_out) {
    kernel_tag_index_create();
    persistent_object* member = member_of(*kernel_tag);
    *tag_out = member == nullptr ? 0 : object_handle_peek(member);
    return *tag_out;
}

void entity_of_kernel_tag_or_warn(std::int32_t kernel_tag, std::uint32_t* tag_out) {
    *tag_out = object_handle_peek(member_required(kernel_tag));
    if (*tag_out == 0)
        report_error(__FILE__, __LINE__, "the entity of kernel tag %d has no handle", kernel_tag);
}
void entity_of_kernel_tag_or_warn_ref(const std::int32_t* kernel_tag, std::uint32_t* tag_out) {
    entity_of_kernel_tag_or_warn(*kernel_tag, tag_out);
}

void kernel_tag_index_remove(std::int32_t kernel_tag) {
    objset_remove(index_set(), member_required(kernel_tag));
}

void kernel_tag_index_rebind(const std::int32_t* kernel_tag, const std::uint32_t* tag) {
    persistent_object* carrier = member_required(*kernel_tag);
    persistent_object* set = index_set();
    persistent_object* entity = handle_to_object(*tag);
    if (entity != nullptr) objset_remove(set, entity);  // it may or may not be a member
    objset_remove(set, carrier);  // the old carrier keeps the word but is found no more
    entity_first_data_word_set(tag, kernel_tag);
    objset_insert(set, entity);
}

void entity_of_kernel_tag_in_context(const std::int32_t* kernel_tag, const std::int32_t* context,
                                     std::uint32_t* entity_out) {
    entity_of_kernel_tag(kernel_tag, entity_out);
    const auto in = static_cast<std::uint32_t>(*context);
    if (in == 0 || is_proxy_handle(in) == 0 || *entity_out == 0) return;
    *entity_out = proxy_resolve_ptr(in, *entity_out);  // its occurrence under the context
}

// The member keeps its kernel tag when it moves between groups and the index holds nothing per
// group: it stays found under the same tag.
void kernel_tag_index_move(kernel_tag_move) {}
