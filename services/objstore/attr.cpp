// Attributes of stored objects by key: the keys that classes define and the words they occupy,
// the typed getters and setters, value blocks (counted arrays that grow by moving to a larger
// block), text records, and the search for the objects that refer to an object.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "runtime/heap.h"

using namespace objstore_detail;

namespace {
// The definition of one key. info.name points into the name string beside it, so a KeyDef must
// stay at one address for as long as anyone holds its info.
struct KeyDef {
    std::string name;
    attr_key_info info;
};
struct AttrState {
    // A key is its position here plus ATTR_KEY_FIRST, so definitions are appended and not removed
    // singly or reordered. The unique_ptr keeps a KeyDef in place when the vector grows, which the
    // references from key_for and the pointers from attr_key_describe depend on.
    std::vector<std::unique_ptr<KeyDef>> keys;  // key - ATTR_KEY_FIRST
};
// Bounds the elements that lie inline in an object: 4096 doubles would take 8192 words of it.
constexpr std::int32_t DIMENSION_LIMIT = 4096;
// Keeps the word arithmetic within 32 bits: a double block of 268435456 elements needs 3 + 2 *
// 268435456 = 536870915 words. string_intern applies the same number to the bytes of a text.
constexpr std::int32_t ELEMENT_LIMIT = 1 << 28;  // elements of one value block
}  // namespace
// constinit has the state ready before any dynamic initialiser runs, so static objects elsewhere
// cannot meet it half built.
static constinit AttrState attr_state;

static bool is_reference_type(std::int32_t type) {
    return type == ATTR_OBJECT || type == ATTR_OBJECT_B || type == ATTR_OBJECT_C;
}
// Floats count as integers here: the integer getters and setters carry their 32-bit pattern
// unchanged and convert nothing.
static bool is_int_type(std::int32_t type) {
    return type == ATTR_BOOLEAN || type == ATTR_BYTE || type == ATTR_SHORT || type == ATTR_INT ||
           type == ATTR_FLOAT;
}

// Appends a definition and returns its key. It leaves the word kinds and the key list of the class
// alone; attr_define sees to both.
static attr_key key_make(const char* name, class_id owner, std::int32_t word,
                         std::int32_t value_type, std::int32_t dimension, class_id target,
                         std::int32_t property_bits) {
    auto def = std::make_unique<KeyDef>();
    def->name = name;
    // The name pointer stays null until the definition is in its final place; it is filled in two
    // lines below from the stored string.
    def->info = {nullptr, owner, word, value_type, dimension, target, property_bits};
    attr_state.keys.push_back(std::move(def));
    attr_state.keys.back()->info.name = attr_state.keys.back()->name.c_str();
    return ATTR_KEY_FIRST + static_cast<attr_key>(attr_state.keys.size() - 1);
}

namespace objstore_detail {

// Drops all keys and defines the handle key anew. Any attr_key_info pointer handed out earlier
// dangles after this.
void attrs_start() {
    attr_state.keys.clear();
    // The word is -1 because no stored word backs this key: attr_handle_get computes its value.
    // Functions that index words must therefore refuse a negative word first.
    const attr_key stood_for_handle =
        key_make("stood_for_handle", root_definition_class, -1, ATTR_HANDLE, 1, CLASS_NONE, 0);
    // The key must come out as the constant that the rest of the code compares against, which
    // holds only while it is defined before all others.
    assert(stood_for_handle == stood_for_handle_key && "the store's first key");
    (void)stood_for_handle;
}

// Counts the words that hold content, without the spare capacity of a block. An object whose class
// is unknown counts as 0 words.
std::uint32_t object_used_words(const persistent_object* object) {
    const ClassDef* def = class_def(object->class_id);
    if (def == nullptr) return 0;
    switch (def->kind) {
        case KIND_BLOCK: {
            // The first element's word comes from value_block_word because doubles start at word 2
            // or 3. Three doubles starting at word 3 give 3 + 3 * 2 = 9 used words; five integers
            // give 2 + 5 = 7.
            const auto* block = object;
            const std::uint32_t first = static_cast<std::uint32_t>(value_block_word(block, 0));
            return first + object_words(object)[0] * def->element_words;
        }
        case KIND_TEXT:
            // One word for the length, then the bytes rounded up to whole words. The length
            // includes the final zero byte: "abcd" has length 5, so 1 + (5 + 3) / 4 = 3 words.
            return 1 + (object_words(object)[0] + 3) / 4;
        case KIND_COLLECTION:
            return 1;
        default:
            return object->word_count;
    }
}

// Tells what one word holds, so that ids and handles can be told from plain data. Words it knows
// nothing about are reported as data.
std::uint8_t object_word_kind(const persistent_object* object, std::uint32_t word) {
    const ClassDef* def = class_def(object->class_id);
    if (def == nullptr) return WORD_DATA;
    switch (def->kind) {
        case KIND_BLOCK:
            // Words 0 and 1 of a block are its count and capacity and must not be taken for ids,
            // whatever the elements are. Two-word elements are doubles and hold no ids either.
            if (word < 2 || def->element_words != 1) return WORD_DATA;
            return def->element_kind;
        case KIND_PLAIN:
            // A plain object may have more words than its class has described; those beyond the
            // list are data.
            return word < def->word_kinds.size() ? def->word_kinds[word] : WORD_DATA;
        default:
            return WORD_DATA;
    }
}

}  // namespace objstore_detail

// ---- Keys -----------------------------------------------------------------------------------
attr_key attr_define(class_id cls, const char* name, std::int32_t value_type,
                     std::int32_t dimension, class_id target_class, std::int32_t property_bits) {
    // Adds an attribute to a plain class that is not yet frozen: checks the definition, chooses
    // the word kind and word count, appends those words to the class layout and registers the key.
    store_init_once();
    ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    const bool known_type = is_int_type(value_type) || is_reference_type(value_type) ||
                            value_type == ATTR_DOUBLE || value_type == ATTR_TEXT ||
                            value_type == ATTR_HANDLE;
    // References, texts and handles may be one value or an array, but not an inline group, so a
    // dimension above 1 is refused for them.
    const bool single_only =
        is_reference_type(value_type) || value_type == ATTR_TEXT || value_type == ATTR_HANDLE;
    if (name == nullptr || def.frozen || def.kind != KIND_PLAIN || !known_type || dimension < 0 ||
        dimension > DIMENSION_LIMIT || (single_only && dimension > 1))
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                          "attribute %s of %s refused (type %d, dimension %d)",
                          name == nullptr ? "?" : name, def.name.c_str(), value_type, dimension);
    std::uint8_t kind = WORD_DATA;
    std::int32_t words = dimension;
    // This test comes before the reference test because the word of an array names its value
    // block, which the object owns even when the elements are mere references. A single text
    // likewise owns its record.
    if (dimension == ATTR_ARRAY || value_type == ATTR_TEXT) {
        kind = WORD_OWNED;
        words = 1;
    } else if (is_reference_type(value_type)) {
        // ATTR_OWNING decides whether the word counts as owned or as a plain reference; for arrays
        // block_class_for makes the same choice for the elements.
        kind = (property_bits & ATTR_OWNING) ? WORD_OWNED : WORD_REF;
    } else if (value_type == ATTR_HANDLE) {
        kind = WORD_HANDLE;
    } else if (value_type == ATTR_DOUBLE) {
        // A double fills two 32-bit words, so an inline group of 3 doubles takes 6 words.
        words = 2 * dimension;
    }
    // The attribute starts where the layout ends so far. With 5 words defined, a group of 3
    // integers gets word 5 and the list grows to 8 entries, so words given out earlier keep their
    // places.
    const auto first = static_cast<std::int32_t>(def.word_kinds.size());
    def.word_kinds.resize(def.word_kinds.size() + static_cast<std::size_t>(words), kind);
    const attr_key key =
        key_make(name, cls, first, value_type, dimension, target_class, property_bits);
    class_def(cls)->keys.push_back(key);
    return key;
}

// Returns null for a number that is no key. The subtraction is done in 64 bits so that an extreme
// key cannot overflow and wrap into the valid range.
static KeyDef* key_def(attr_key key) {
    const std::int64_t index = static_cast<std::int64_t>(key) - ATTR_KEY_FIRST;
    if (index < 0 || index >= static_cast<std::int64_t>(attr_state.keys.size())) return nullptr;
    return attr_state.keys[static_cast<std::size_t>(index)].get();
}

// Searches the keys of all classes in order of definition: where several classes use one name, the
// earliest definition wins. The overload with a class looks in that class's own list instead.
attr_key attr_key_by_name(const char* name) {
    if (name == nullptr) return ATTR_KEY_NONE;
    for (std::size_t at = 0; at < attr_state.keys.size(); ++at)
        if (attr_state.keys[at]->name == name) return ATTR_KEY_FIRST + static_cast<attr_key>(at);
    return ATTR_KEY_NONE;
}

attr_key attr_key_by_name(class_id cls, const char* name) {
    const ClassDef* def = class_def(cls);
    if (def == nullptr || name == nullptr) return ATTR_KEY_NONE;
    for (attr_key key : def->keys)
        if (key_def(key)->name == name) return key;
    // key_make put this key in no class's list, so it is matched by name here. A class attribute
    // of the same name is found first.
    if (std::strcmp(name, "stood_for_handle") == 0) return stood_for_handle_key;
    return ATTR_KEY_NONE;
}

// Gives -1 both for an unknown key and for a class that is not, and does not derive from, the
// owner of the key.
std::int32_t attr_value_type(class_id cls, attr_key key) {
    const KeyDef* def = key_def(key);
    if (def == nullptr || !class_is_a(cls, def->info.owner_class)) return -1;
    return def->info.value_type;
}

// A result of -1 can mean an unknown key, a class without the attribute, or the handle key, which
// has no word. For an array the word is the one that names the value block.
std::int32_t attr_key_word(class_id cls, attr_key key) {
    const KeyDef* def = key_def(key);
    if (def == nullptr || !class_is_a(cls, def->info.owner_class)) return -1;
    return def->info.word;
}

// The pointer stays good while more keys are defined, until attrs_start clears them. Null means no
// such key.
const attr_key_info* attr_key_describe(attr_key key) {
    const KeyDef* def = key_def(key);
    return def != nullptr ? &def->info : nullptr;
}

// Collects the keys of the class and of the classes it derives from, in order of definition. The
// count is written even when there are none, and the result is then null; otherwise the array
// comes from mem_alloc and passes to the caller.
attr_key* attr_keys_of_class(class_id cls, std::int32_t* count_out) {
    std::vector<attr_key> keys;
    for (std::size_t at = 0; at < attr_state.keys.size(); ++at) {
        const attr_key_info& info = attr_state.keys[at]->info;
        // A negative word marks the handle key, which is left out because it has no stored value.
        if (info.word >= 0 && class_is_a(cls, info.owner_class))
            keys.push_back(ATTR_KEY_FIRST + static_cast<attr_key>(at));
    }
    *count_out = static_cast<std::int32_t>(keys.size());
    if (keys.empty()) return nullptr;
    auto* array = static_cast<attr_key*>(
        mem_alloc(static_cast<std::int32_t>(keys.size() * sizeof(attr_key))));
    std::copy(keys.begin(), keys.end(), array);
    return array;
}

// The key's definition, after checking that the object is live and of a class that has it.
static const attr_key_info& key_for(const persistent_object* object, attr_key key) {
    // Liveness comes first, since the class id of a dead object means nothing. The accessors below
    // go through this function before they touch a word.
    require_live(object, __FILE__, __LINE__);
    const KeyDef* def = key_def(key);
    // report_error_code does not return, so def can be dereferenced below without another check.
    if (def == nullptr) report_error_code(__FILE__, __LINE__, STORE_BAD_KEY, "key %d", key);
    if (!class_is_a(object->class_id, def->info.owner_class))
        report_error_code(__FILE__, __LINE__, STORE_WRONG_CLASS,
                          "object %u of %s has no attribute %s (of %s)", object_id(object),
                          class_name(object->class_id), def->name.c_str(),
                          class_name(def->info.owner_class));
    // The reference points into a KeyDef on the heap and outlives changes to the key vector, so
    // callers can hold it while they allocate or resize.
    return def->info;
}

// Being noreturn lets functions with a result end in a call to this one without a return
// statement.
[[noreturn]] static void wrong_type(const attr_key_info& info, const char* use) {
    report_error_code(__FILE__, __LINE__, STORE_WRONG_TYPE,
                      "attribute %s (type %d, dimension %d) used as %s", info.name, info.value_type,
                      info.dimension, use);
}

// Takes 64-bit numbers so that callers can pass sums of two 32-bit values. Callers that refuse a
// negative argument before looking up the block pass 0 as the number present.
[[noreturn]] static void bad_range(const attr_key_info& info, std::int64_t first,
                                   std::int64_t count, std::int64_t present) {
    report_error_code(__FILE__, __LINE__, STORE_BAD_RANGE,
                      "attribute %s: elements %lld (%lld of them) of %lld", info.name,
                      static_cast<long long>(first), static_cast<long long>(count),
                      static_cast<long long>(present));
}

// ---- Value blocks ---------------------------------------------------------------------------
static const ClassDef& block_def(const persistent_object* block) {
    // Looks up the class of a block and refuses any other object; words 0 and 1 of another kind
    // would be read wrongly as count and capacity.
    const ClassDef* def = class_def(block->class_id);
    if (def == nullptr || def->kind != KIND_BLOCK)
        report_error_code(__FILE__, __LINE__, STORE_WRONG_TYPE, "object %u of %s is no value block",
                          object_id(block), class_name(block->class_id));
    return *def;
}

// Null counts as empty, because an array attribute has no block until it is first resized to more
// than 0 elements.
std::int32_t value_block_count(const persistent_object* block) {
    if (block == nullptr) return 0;
    return static_cast<std::int32_t>(object_words(block)[0]);
}

// Gives the word at which an element starts. One-word elements follow the count and capacity
// directly, so element 4 is at word 6.
std::int32_t value_block_word(const persistent_object* block, std::int32_t element) {
    if (block_def(block).element_words == 1) return 2 + element;
    // Doubles start at the first 8-byte boundary after word 1.
    const auto address = reinterpret_cast<std::uintptr_t>(object_words(block) + 2);
    // The start depends on where the block lies in memory, so two double blocks can differ:
    // element 4 is at word 10 in one and 11 in the other. A word index worked out for one block
    // must not be used on another.
    return (address % 8 == 0 ? 2 : 3) + 2 * element;
}

std::uint32_t* value_block_elements(persistent_object* block) {
    return object_words(block) + value_block_word(block, 0);
}
const std::uint32_t* value_block_elements(const persistent_object* block) {
    return object_words(block) + value_block_word(block, 0);
}
// The cast relies on value_block_word having chosen an 8-byte boundary; it is meant for blocks of
// doubles only.
double* value_block_doubles(persistent_object* block) {
    return reinterpret_cast<double*>(value_block_elements(block));
}
const double* value_block_doubles(const persistent_object* block) {
    return reinterpret_cast<const double*>(value_block_elements(block));
}

// Elements that fit without moving, taken from the size of the object and not from word 1. For
// doubles the alignment word is always deducted: 13 words give (13 - 3) / 2 = 5, whether the
// elements start at word 2 or 3.
static std::uint32_t block_capacity(const persistent_object* block) {
    const ClassDef& def = block_def(block);
    return def.element_words == 1 ? block->word_count - 2 : (block->word_count - 3) / 2;
}

// Makes a block with room for capacity elements, of which count are in use. It sets no owner and
// writes no elements; a caller that hangs the block on an object sets the owner itself.
static persistent_object* block_make(class_id cls, std::uint32_t count, std::uint32_t capacity,
                                     bool fresh = false) {
    const ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    if (def.kind != KIND_BLOCK)
        report_error_code(__FILE__, __LINE__, STORE_WRONG_TYPE, "%s is no value block class",
                          def.name.c_str());
    // Five doubles get 3 + 2 * 5 = 13 words, the inverse of block_capacity. The extra word is
    // needed because the address is not known until the object exists.
    const std::uint32_t room =
        def.element_words == 1 ? 2 + capacity : 3 + 2 * capacity;  // doubles: a word to align
    persistent_object* block = object_new(cls, room, false, fresh);
    object_words(block)[0] = count;
    object_words(block)[1] = capacity;
    return block;
}

persistent_object* objstore_detail::block_create(class_id cls, std::uint32_t count, bool fresh) {
    return block_make(cls, count, count, fresh);
}

persistent_object* value_block_create(class_id block_class, std::int32_t count) {
    store_init_once();
    // Checked before the casts below, which would turn a negative count into a huge unsigned one.
    if (count < 0 || count > ELEMENT_LIMIT)
        report_error_code(__FILE__, __LINE__, STORE_BAD_RANGE, "value block of %d elements", count);
    return block_make(block_class, static_cast<std::uint32_t>(count),
                      static_cast<std::uint32_t>(count));
}

// Chooses the block class from the element type. Owning references get a class of their own, since
// block_owned_delete goes by the element kind of the block and not by the attribute.
static class_id block_class_for(const attr_key_info& info) {
    if (info.value_type == ATTR_DOUBLE) return double_block_class;
    if (info.value_type == ATTR_TEXT) return text_block_class;
    if (info.value_type == ATTR_HANDLE) return handle_block_class;
    if (is_reference_type(info.value_type))
        return (info.property_bits & ATTR_OWNING) ? owned_block_class : object_block_class;
    return int_block_class;
}

// Returns the block of an array attribute, or null while it has none. Callers must be ready for
// null.
static persistent_object* array_block(const persistent_object* object, const attr_key_info& info) {
    if (info.dimension != ATTR_ARRAY) wrong_type(info, "an array");
    return object_at(object_words(object)[info.word]);
}

// Deletes the owned objects held by elements [first, first + count) of a block.
static void block_owned_delete(persistent_object* block, std::uint32_t first, std::uint32_t count) {
    // Blocks of other element kinds do not own what they name. The words themselves are left as
    // they are, so the caller has to clear or overwrite them afterwards.
    if (block_def(block).element_kind != WORD_OWNED) return;
    for (std::uint32_t at = first; at < first + count; ++at) {
        persistent_object* owned = object_at_checked(value_block_elements(block)[at]);
        if (owned != nullptr) object_delete(owned);
    }
}

// Sets a block's element count: kept elements stay, new ones are zero, dropped owned elements
// are deleted. A block without room moves to a larger one, which the holder's word then names.
static persistent_object* array_resize(persistent_object* object, const attr_key_info& info,
                                       std::int32_t count) {
    // The limit also keeps the growth sum below within 32 bits.
    if (count < 0 || count > ELEMENT_LIMIT) bad_range(info, 0, count, 0);
    persistent_object* block = array_block(object, info);
    const auto wanted = static_cast<std::uint32_t>(count);
    if (block == nullptr) {
        // Setting a missing array to 0 elements creates nothing, so null is a normal result.
        if (count == 0) return nullptr;
        block = block_make(block_class_for(info), wanted, wanted);
        // The block gets its owner, and owner_note is told, before the word of the object names
        // it.
        block->owner = object_id(object);
        owner_note(block);
        object_word_set(object, info.word, object_id(block));
        return block;
    }
    const ClassDef& def = block_def(block);
    const std::uint32_t present = object_words(block)[0];
    // Shrinking stays in this branch too, so a block keeps its room when elements are dropped and
    // can grow again without moving.
    if (wanted <= block_capacity(block)) {
        if (wanted == present) return block;
        object_barrier(block);
        // The owned objects go first, while their ids can still be read; the memset below wipes
        // them.
        if (wanted < present) block_owned_delete(block, wanted, present - wanted);
        std::uint32_t* elements = value_block_elements(block);
        // One range serves both directions. Going from 10 to 7 clears elements 7 to 9 that were
        // dropped, and going from 7 to 10 clears the same ones before they come into use.
        const std::size_t low = std::min(present, wanted), high = std::max(present, wanted);
        std::memset(elements + low * def.element_words, 0, (high - low) * def.element_words * 4);
        object_words(block)[0] = wanted;
        return block;
    }
    // Larger blocks grow by half again, so that appending one element at a time stays linear.
    const std::uint32_t grown =
        std::min<std::uint32_t>(present + present / 2, static_cast<std::uint32_t>(ELEMENT_LIMIT));
    // With 100 elements present, a request for 101 gets room for 150, while a request for 400 gets
    // exactly 400. With 1 present, half again adds nothing and the request decides.
    const std::uint32_t capacity = std::max(wanted, grown);
    // The old block and the object are still used after this allocation, so the code depends on
    // objects keeping their addresses when another is made.
    persistent_object* larger = block_make(block->class_id, wanted, capacity);
    larger->owner = block->owner;
    owner_note(larger);
    // Both starts are worked out separately, since doubles may begin at word 2 in one block and
    // word 3 in the other.
    std::memcpy(value_block_elements(larger), value_block_elements(block),
                static_cast<std::size_t>(present) * def.element_words * 4);
    // Stub records name a block and a word in it, so copying the ids is not enough: each record
    // has to be moved to the same element of the larger block.
    if (block->store_state & STATE_STUB_HELD)
        for (std::uint32_t at = 0; at < present; ++at)
            stub_reference_move(block, value_block_word(block, static_cast<std::int32_t>(at)),
                                larger, value_block_word(larger, static_cast<std::int32_t>(at)));
    object_word_set(object, info.word, object_id(larger));
    // The elements live on in the larger block: the old one goes empty.
    object_barrier(block);
    // The count is zeroed before the delete so that the owned objects, whose ids were copied over,
    // are not counted as contents of the old block as well.
    object_words(block)[0] = 0;
    object_delete(block);
    // The block fetched before the call is deleted by now, so callers must go on with the returned
    // one and fetch element pointers afresh.
    return larger;
}

// 32-bit elements of an inline group or of an array, for reading or writing.
struct ElementView {
    std::uint32_t* elements;
    std::uint32_t count;
    persistent_object* holder;  // the object whose barrier covers the elements
};

// Gives access to the elements of either layout. needed is the number of elements that must exist,
// that is, the end of the range to write; readers pass 0 and check their range against the
// returned count.
static ElementView view32(persistent_object* object, const attr_key_info& info, bool write,
                          std::int64_t needed) {
    if (info.value_type == ATTR_DOUBLE || info.word < 0) wrong_type(info, "32-bit elements");
    if (info.dimension != ATTR_ARRAY) {
        // An inline group has a fixed size, so a write beyond it is an error where an array would
        // grow.
        if (needed > info.dimension) bad_range(info, 0, needed, info.dimension);
        if (write) object_barrier(object);
        return {object_words(object) + info.word, static_cast<std::uint32_t>(info.dimension),
                object};
    }
    persistent_object* block = array_block(object, info);
    if (write && needed > value_block_count(block)) {
        // needed can exceed 32 bits when it is a sum. From 2147483648 up the cast turns negative,
        // and array_resize refuses that.
        block = array_resize(object, info, static_cast<std::int32_t>(needed));
    }
    // Still null after a write that needed 0 elements, since nothing was created.
    if (block == nullptr) return {nullptr, 0, object};
    // The elements lie in the block, so the barrier goes on the block and not on the object that
    // names it. It comes after the resize, which may have replaced the block.
    if (write) object_barrier(block);
    return {value_block_elements(block), object_words(block)[0], block};
}

// Adds in 64 bits, so first 2147483647 with count 1 is refused and does not wrap. An empty range
// is accepted up to and including first == present.
static void range_check(const attr_key_info& info, std::int32_t first, std::int32_t count,
                        std::uint32_t present) {
    if (first < 0 || count < 0 ||
        static_cast<std::int64_t>(first) + count > static_cast<std::int64_t>(present))
        bad_range(info, first, count, present);
}

// ---- Scalars --------------------------------------------------------------------------------
static std::uint32_t& scalar_word(persistent_object* object, const attr_key_info& info) {
    if (info.dimension != ATTR_SCALAR || info.word < 0) wrong_type(info, "one value");
    return object_words(object)[info.word];
}

std::int32_t attr_int_get(const persistent_object* object, attr_key key) {
    const attr_key_info& info = key_for(object, key);
    if (!is_int_type(info.value_type)) wrong_type(info, "an integer");
    // The const_cast serves only to share scalar_word with the setters; nothing is written.
    return static_cast<std::int32_t>(scalar_word(const_cast<persistent_object*>(object), info));
}

void attr_int_set(persistent_object* object, attr_key key, std::int32_t value) {
    const attr_key_info& info = key_for(object, key);
    if (!is_int_type(info.value_type)) wrong_type(info, "an integer");
    std::uint32_t& word = scalar_word(object, info);
    // Narrows the value to the declared type before storing it: 7 becomes 1 as a boolean, 300
    // becomes 44 as a byte and 40000 becomes -25536 as a short. Shorts stay sign-extended in the
    // word, so the getter needs no conversion.
    switch (info.value_type) {
        case ATTR_BOOLEAN:
            value = value != 0;
            break;
        case ATTR_BYTE:
            value = static_cast<std::uint8_t>(value);
            break;
        case ATTR_SHORT:
            value = static_cast<std::int16_t>(value);
            break;
        default:
            break;
    }
    // The barrier goes before the write, and after the type checks, so that a refused call leaves
    // no trace on the object.
    object_barrier(object);
    word = static_cast<std::uint32_t>(value);
}

std::uint32_t attr_handle_get(const persistent_object* object, attr_key key) {
    const attr_key_info& info = key_for(object, key);
    auto* writable = const_cast<persistent_object*>(object);
    // Handled before the type test: this key is of type ATTR_HANDLE too, but scalar_word would
    // refuse its word of -1. A stub keeps the handle in its word 2; for another object
    // object_to_handle supplies it.
    if (key == stood_for_handle_key) {
        if (object_is_stub(object)) return object_words(object)[2];
        return object_to_handle(writable);
    }
    if (info.value_type == ATTR_HANDLE) return scalar_word(writable, info);
    // A reference is stored as an object id, so the object is looked up and its handle returned in
    // place of the id.
    if (is_reference_type(info.value_type))
        return object_to_handle(object_at_checked(scalar_word(writable, info)));
    wrong_type(info, "a handle");
}

void attr_handle_set(persistent_object* object, attr_key key, std::uint32_t handle) {
    const attr_key_info& info = key_for(object, key);
    // The test for a negative word makes the handle key read-only.
    if (info.value_type != ATTR_HANDLE || info.word < 0) wrong_type(info, "a stored handle");
    std::uint32_t& word = scalar_word(object, info);
    object_barrier(object);
    word = handle;
}

// Accepts both ways of naming an object: references hold an id and handle attributes a handle, and
// each has its own lookup.
persistent_object* attr_object_get(const persistent_object* object, attr_key key) {
    const attr_key_info& info = key_for(object, key);
    auto* writable = const_cast<persistent_object*>(object);
    if (is_reference_type(info.value_type)) return object_at(scalar_word(writable, info));
    if (info.value_type == ATTR_HANDLE) return store_handle_object(scalar_word(writable, info));
    wrong_type(info, "an object");
}

void attr_object_set(persistent_object* object, attr_key key, persistent_object* value) {
    const attr_key_info& info = key_for(object, key);
    if (!is_reference_type(info.value_type)) wrong_type(info, "an object");
    // Called for its checks alone; the result is dropped because object_ref_set does the storing.
    scalar_word(object, info);
    object_ref_set(object, info.word, value);
}

const char* attr_string_get(const persistent_object* object, attr_key key) {
    const attr_key_info& info = key_for(object, key);
    if (info.value_type != ATTR_TEXT) wrong_type(info, "a text");
    // The characters belong to the record, so the pointer is good until the text is set again or
    // the object goes. Without a record the result is null, which tells an unset text from an
    // empty one.
    return text_record_chars(object_at(scalar_word(const_cast<persistent_object*>(object), info)));
}

// Replaces the text by a new record owned by the object; null leaves the attribute without a
// record.
void attr_string_set(persistent_object* object, attr_key key, const char* text) {
    const attr_key_info& info = key_for(object, key);
    if (info.value_type != ATTR_TEXT) wrong_type(info, "a text");
    std::uint32_t& word = scalar_word(object, info);
    persistent_object* previous = object_at_checked(word);
    persistent_object* record = nullptr;
    if (text != nullptr) {
        // The copy is made before the old record is deleted, so text may point into the present
        // value, as returned by attr_string_get. The word reference taken above has to survive
        // this allocation.
        record = string_intern(text);
        record->owner = object_id(object);
        owner_note(record);
    }
    object_barrier(object);
    word = object_id(record);
    // Deleted last, when the word no longer names it.
    if (previous != nullptr) object_delete(previous);
}

// ---- Doubles --------------------------------------------------------------------------------
static double* doubles_view(persistent_object* object, const attr_key_info& info, bool write,
                            std::int32_t first, std::int32_t count) {
    if (info.value_type != ATTR_DOUBLE) wrong_type(info, "doubles");
    if (info.dimension != ATTR_ARRAY) {
        range_check(info, first, count, static_cast<std::uint32_t>(info.dimension));
        if (write) object_barrier(object);
        // Inline doubles need not lie on an 8-byte boundary: callers copy through memcpy.
        return reinterpret_cast<double*>(object_words(object) + info.word);
    }
    persistent_object* block = array_block(object, info);
    const std::int64_t end = static_cast<std::int64_t>(first) + count;
    // Negative arguments skip the growth and are refused by the range check below. Writing 2
    // elements at 10 into an array of 4 makes it 12 long, with zeros in 4 to 9.
    if (write && first >= 0 && count >= 0 && end > value_block_count(block))
        block = array_resize(object, info, static_cast<std::int32_t>(end));
    range_check(info, first, count, static_cast<std::uint32_t>(value_block_count(block)));
    // Gets here only for first 0 and count 0, as nothing else passes the check against 0 elements.
    // The callers copy nothing when count is 0, so they do not use the null.
    if (block == nullptr) return nullptr;
    if (write) object_barrier(block);
    return value_block_doubles(block);
}

void attr_doubles_get(const persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, double* values_out) {
    const attr_key_info& info = key_for(object, key);
    const double* values =
        doubles_view(const_cast<persistent_object*>(object), info, false, first, count);
    if (count > 0) std::memcpy(values_out, values + first, static_cast<std::size_t>(count) * 8);
}

void attr_doubles_set(persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, const double* values) {
    const attr_key_info& info = key_for(object, key);
    double* into = doubles_view(object, info, true, first, count);
    if (count > 0) std::memcpy(into + first, values, static_cast<std::size_t>(count) * 8);
}

// ---- Arrays ---------------------------------------------------------------------------------
std::int32_t attr_array_count(const persistent_object* object, attr_key key) {
    const attr_key_info& info = key_for(object, key);
    // Inline attributes report their declared dimension, which does not change.
    if (info.dimension != ATTR_ARRAY) return info.dimension;
    return value_block_count(array_block(object, info));
}

// Returns the block that now holds the elements, which may differ from the one before; null if the
// array had none and count is 0.
persistent_object* attr_array_resize(persistent_object* object, attr_key key, std::int32_t count) {
    const attr_key_info& info = key_for(object, key);
    return array_resize(object, info, count);
}

// The last two arguments are ignored; the call behaves as the one without them.
persistent_object* attr_array_resize(persistent_object* object, attr_key key, std::int32_t count,
                                     std::int32_t, const void*) {
    return attr_array_resize(object, key, count);
}

void attr_array_set_size(persistent_object* object, attr_key key, std::int32_t count) {
    attr_array_resize(object, key, count);
}
void attr_array_count_set(persistent_object* object, attr_key key, std::int32_t count) {
    attr_array_resize(object, key, count);
}

// Arrays of references may be read as integers, which yields object ids, but not written:
// words32_write copies raw words and would leave no stub records. attr_objects_set is the way to
// write them.
static void int_array_check(const attr_key_info& info, bool write) {
    const bool ints = is_int_type(info.value_type) || info.value_type == ATTR_HANDLE;
    if (!ints && (write || info.value_type == ATTR_DOUBLE || info.value_type == ATTR_TEXT))
        wrong_type(info, "integers");
}

// The 32-bit elements of an array from `first` on, copied out after the range check.
static void words32_read(const persistent_object* object, const attr_key_info& info,
                         std::int32_t first, std::int32_t count, void* out) {
    // Passing 0 as needed keeps a read from growing the array; the range is checked against what
    // is there.
    const ElementView view = view32(const_cast<persistent_object*>(object), info, false, 0);
    range_check(info, first, count, view.count);
    if (count > 0) std::memcpy(out, view.elements + first, static_cast<std::size_t>(count) * 4);
}

// 32-bit elements written into an integer or handle array from `first` on; the array grows to
// hold them.
static void words32_write(persistent_object* object, attr_key key, std::int32_t first,
                          std::int32_t count, const void* in) {
    const attr_key_info& info = key_for(object, key);
    int_array_check(info, true);
    // Has to precede view32: first -2 with count 5 has its end at 3, which would pass there and
    // might grow the array before the range check refused it.
    if (first < 0 || count < 0) bad_range(info, first, count, 0);
    const ElementView view = view32(object, info, true, static_cast<std::int64_t>(first) + count);
    range_check(info, first, count, view.count);
    if (count > 0) std::memcpy(view.elements + first, in, static_cast<std::size_t>(count) * 4);
}

void attr_array_get(const persistent_object* object, attr_key key, std::int32_t first,
                    std::int32_t count, std::int32_t* values_out) {
    const attr_key_info& info = key_for(object, key);
    int_array_check(info, false);
    words32_read(object, info, first, count, values_out);
}

void attr_array_set(persistent_object* object, attr_key key, std::int32_t first, std::int32_t count,
                    const std::int32_t* values) {
    words32_write(object, key, first, count, values);
}

void attr_words_get(const persistent_object* object, attr_key key, std::int32_t first,
                    std::int32_t count, std::uint32_t* words_out) {
    // Has no check for integer types, so reference and text arrays can be read too and give the
    // ids they store. view32 still refuses doubles.
    words32_read(object, key_for(object, key), first, count, words_out);
}

void attr_words_set(persistent_object* object, attr_key key, std::int32_t first, std::int32_t count,
                    const std::uint32_t* words) {
    words32_write(object, key, first, count, words);
}

// Closes the gap left by a range of elements. With 10 present, removing 3 from 2 on moves elements
// 5 to 9 down to 2 to 6, clears 7 to 9 and leaves a count of 7. The room of the block stays.
void attr_array_remove(persistent_object* object, attr_key key, std::int32_t first,
                       std::int32_t count) {
    const attr_key_info& info = key_for(object, key);
    persistent_object* block = array_block(object, info);
    const std::uint32_t present = static_cast<std::uint32_t>(value_block_count(block));
    range_check(info, first, count, present);
    // Also covers an array without a block, for which the range check lets only an empty range
    // pass; below this line block is not null.
    if (count == 0) return;
    const ClassDef& def = block_def(block);
    object_barrier(block);
    // Must run before the move, which overwrites the ids of the removed elements.
    block_owned_delete(block, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count));
    const std::uint32_t words = def.element_words;
    const std::uint32_t end = static_cast<std::uint32_t>(first + count);
    if (block->store_state & STATE_STUB_HELD) {
        // Element by element, so that the records of stubs follow their references.
        for (std::uint32_t at = end; at < present; ++at) {
            const std::uint32_t to = at - static_cast<std::uint32_t>(count);
            // Going upwards is what makes this work in place: the target lies below the source, so
            // an element is read before anything is written over it.
            value_block_elements(block)[to] = value_block_elements(block)[at];
            stub_reference_move(block, value_block_word(block, static_cast<std::int32_t>(at)),
                                block, value_block_word(block, static_cast<std::int32_t>(to)));
        }
    } else {
        std::uint32_t* elements = value_block_elements(block);
        // The ranges overlap when more elements follow than are removed, so memcpy would not do.
        std::memmove(elements + static_cast<std::size_t>(first) * words,
                     elements + static_cast<std::size_t>(end) * words,
                     static_cast<std::size_t>(present - end) * words * 4);
    }
    // Clears the places freed at the end, so that no id stays behind there as a second copy of a
    // moved element.
    std::memset(value_block_elements(block) + static_cast<std::size_t>(present - count) * words, 0,
                static_cast<std::size_t>(count) * words * 4);
    object_words(block)[0] = present - static_cast<std::uint32_t>(count);
}

// Returns the raw word of one element, from an inline group or an array: an integer, a handle or
// an id, depending on the type.
std::uint32_t attr_list_get(const persistent_object* object, attr_key key, std::int32_t index) {
    const attr_key_info& info = key_for(object, key);
    const ElementView view = view32(const_cast<persistent_object*>(object), info, false, 0);
    range_check(info, index, 1, view.count);
    return view.elements[index];
}

void attr_list_set(persistent_object* object, attr_key key, std::int32_t index,
                   std::uint32_t element) {
    const attr_key_info& info = key_for(object, key);
    // Index -1 would ask view32 for 0 elements and pass, so negative indexes are refused here.
    if (index < 0) bad_range(info, index, 1, 0);
    const ElementView view = view32(object, info, true, static_cast<std::int64_t>(index) + 1);
    view.elements[index] = element;
    // The record names the holder and the word in it. In an array the holder is the block, after
    // any growth, so the word is counted within the block.
    if (is_reference_type(info.value_type) && info.dimension == ATTR_ARRAY) {
        persistent_object* target = object_at_checked(element);
        if (target != nullptr && object_is_stub(target))
            stub_reference_record(target, view.holder, value_block_word(view.holder, index));
    }
}

void attr_objects_get(const persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, persistent_object** values_out) {
    const attr_key_info& info = key_for(object, key);
    // A single reference also passes and is read as a group of one element.
    if (!is_reference_type(info.value_type)) wrong_type(info, "objects");
    const ElementView view = view32(const_cast<persistent_object*>(object), info, false, 0);
    range_check(info, first, count, view.count);
    for (std::int32_t at = 0; at < count; ++at)
        values_out[at] = object_at(view.elements[first + at]);
}

void attr_objects_set(persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, persistent_object* const* values) {
    const attr_key_info& info = key_for(object, key);
    if (!is_reference_type(info.value_type) || info.dimension != ATTR_ARRAY)
        wrong_type(info, "objects");
    if (first < 0 || count < 0) bad_range(info, first, count, 0);
    // All values are checked before the first write, so one dead object among them leaves the
    // array as it was, not even grown.
    for (std::int32_t at = 0; at < count; ++at)
        if (values[at] != nullptr) require_live(values[at], __FILE__, __LINE__);
    const ElementView view = view32(object, info, true, static_cast<std::int64_t>(first) + count);
    for (std::int32_t at = 0; at < count; ++at) {
        view.elements[first + at] = object_id(values[at]);
        // The id of a stub has to be recorded with its place, as in attr_list_set, so that the
        // reference can be followed when its element moves.
        if (values[at] != nullptr && object_is_stub(values[at]))
            stub_reference_record(values[at], view.holder,
                                  value_block_word(view.holder, first + at));
    }
}

const char* attr_strings_get(const persistent_object* object, attr_key key, std::int32_t index) {
    const attr_key_info& info = key_for(object, key);
    if (info.value_type != ATTR_TEXT || info.dimension != ATTR_ARRAY) wrong_type(info, "texts");
    const persistent_object* block = array_block(object, info);
    range_check(info, index, 1, static_cast<std::uint32_t>(value_block_count(block)));
    // An element within range that has no text gives null and is no error.
    return text_record_chars(object_at(value_block_elements(block)[index]));
}

void attr_strings_set(persistent_object* object, attr_key key, std::int32_t index,
                      const char* text) {
    const attr_key_info& info = key_for(object, key);
    if (info.value_type != ATTR_TEXT || info.dimension != ATTR_ARRAY) wrong_type(info, "texts");
    if (index < 0) bad_range(info, index, 1, 0);
    persistent_object* block = array_block(object, info);
    // With 3 elements present, index 5 makes the array 6 long; elements 3 and 4 then have no text.
    if (index >= value_block_count(block)) block = array_resize(object, info, index + 1);
    persistent_object* previous = object_at_checked(value_block_elements(block)[index]);
    persistent_object* record = nullptr;
    if (text != nullptr) {
        record = string_intern(text);
        // The owner is the object with the attribute and not the block, so the record needs no new
        // owner when the array moves to a larger block.
        record->owner = object_id(object);
        owner_note(record);
    }
    object_barrier(block);
    value_block_elements(block)[index] = object_id(record);
    // As in attr_string_set, the old record goes last, so text may point into it.
    if (previous != nullptr) object_delete(previous);
}

// ---- Referrers ------------------------------------------------------------------------------
static bool block_holds(const persistent_object* block, std::uint32_t id) {
    if (block == nullptr || !object_is_valid(block)) return false;
    const ClassDef& def = block_def(block);
    // Only elements that are object ids are compared; an integer or a handle that happens to equal
    // the id is no reference.
    if (def.element_words != 1 || (def.element_kind != WORD_REF && def.element_kind != WORD_OWNED))
        return false;
    const std::uint32_t* elements = value_block_elements(block);
    return std::find(elements, elements + object_words(block)[0], id) !=
           elements + object_words(block)[0];
}

// Whether the holder refers to the target through the given key (ATTR_KEY_NONE: any word).
static bool refers_to(const persistent_object* holder, std::uint32_t target, std::uint32_t handle,
                      attr_key key) {
    const ClassDef* def = class_def(holder->class_id);
    // Value blocks are not reported as referrers themselves: their elements are looked at through
    // the plain object that names them.
    if (def->kind != KIND_PLAIN) return false;
    const std::uint32_t* words = object_words(holder);
    if (key != ATTR_KEY_NONE) {
        const attr_key_info& info = key_def(key)->info;
        if (info.word < 0) return false;
        const std::uint32_t value = words[info.word];
        if (info.dimension == ATTR_ARRAY) return block_holds(object_at_checked(value), target);
        // A handle of 0 means that the target has none, and without this test it would match words
        // that are merely unset.
        if (info.value_type == ATTR_HANDLE) return handle != 0 && value == handle;
        return is_reference_type(info.value_type) && value == target;
    }
    // Goes by word kinds and not by keys, so each word is compared with the id or the handle
    // according to what it holds, and plain data is passed over.
    for (std::size_t word = 0; word < def->word_kinds.size(); ++word) {
        const std::uint32_t value = words[word];
        if (value == 0) continue;
        switch (def->word_kinds[word]) {
            case WORD_REF:
                if (value == target) return true;
                break;
            case WORD_OWNED:
                if (value == target || block_holds(object_at_checked(value), target)) return true;
                break;
            case WORD_HANDLE:
                if (handle != 0 && value == handle) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

std::int32_t attr_referrers_get(persistent_object* object, persistent_object*** array_out,
                                std::int32_t key_or_class, std::int32_t) {
    require_live(object, __FILE__, __LINE__);
    // The number is tried as a key first and then as a class; if it is neither, all live objects
    // are searched.
    const attr_key key = key_def(key_or_class) != nullptr ? key_or_class : ATTR_KEY_NONE;
    const class_id only = key == ATTR_KEY_NONE && key_or_class > 0 && key_or_class < CLASS_LIMIT
                              ? static_cast<class_id>(key_or_class)
                              : CLASS_NONE;
    const class_id key_class = key != ATTR_KEY_NONE ? key_def(key)->info.owner_class : CLASS_NONE;
    const std::uint32_t target = object_id(object);
    const std::uint32_t handle = object_handle_peek(object);
    std::vector<persistent_object*> found;
    // Steps through the arena chunk by chunk, dead ones included, so the size of a dead chunk must
    // stay readable. The result is in order of rising id, and a holder appears once however often
    // it refers to the target.
    for (std::uint32_t id = 2; id < arena_top(); id += chunk_words(arena_object(id))) {
        persistent_object* holder = arena_object(id);
        // An object that refers to itself is not listed.
        if (!object_live(holder) || id == target) continue;
        if (only != CLASS_NONE && !class_is_a(holder->class_id, only)) continue;
        // Must come before refers_to, which uses the word index of the key without a check: the
        // index has a meaning only in objects of the owning class.
        if (key_class != CLASS_NONE && !class_is_a(holder->class_id, key_class)) continue;
        if (refers_to(holder, target, handle, key)) found.push_back(holder);
    }
    *array_out = nullptr;
    // Without referrers the array pointer is null and there is nothing to free.
    if (found.empty()) return 0;
    *array_out = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(found.size() * sizeof(persistent_object*))));
    std::copy(found.begin(), found.end(), *array_out);
    return static_cast<std::int32_t>(found.size());
}

// ---- Text records ---------------------------------------------------------------------------
persistent_object* string_intern(const char* text) {
    store_init_once();
    if (text == nullptr) text = "";
    // The length includes the final zero byte, so "hello" gives 6 and takes 1 + (6 + 3) / 4 = 3
    // words.
    const std::size_t length = std::strlen(text) + 1;
    if (length > static_cast<std::size_t>(ELEMENT_LIMIT))
        report_error_code(__FILE__, __LINE__, STORE_BAD_RANGE, "text of %zu characters", length);
    persistent_object* record = object_new(
        text_record_class, 1 + static_cast<std::uint32_t>((length + 3) / 4), false, false);
    object_words(record)[0] = static_cast<std::uint32_t>(length);
    std::memcpy(object_words(record) + 1, text, length);
    return record;
}

// Points straight into the record, past the length word, and is valid only as long as the record
// lives.
const char* text_record_chars(const persistent_object* record) {
    if (record == nullptr) return nullptr;
    return reinterpret_cast<const char*>(object_words(record) + 1);
}

// Includes the final zero byte: "abc" gives 4 and an empty text 1, while 0 stands for no record.
std::int32_t text_record_length(const persistent_object* record) {
    if (record == nullptr) return 0;
    return static_cast<std::int32_t>(object_words(record)[0]);
}
