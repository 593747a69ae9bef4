// Container defaults tables, the registrations of the entity store and reference iteration. The
// defaults entries are stored objects owned by their container record and held in its owned
// array defaults_table_key (entitydb/containers.h); the template set and the per-type check
// handlers are module memory from heap pool 1; reference iterators are stored objects chained
// from the store root.
#include "entitydb/defaults.h"

#include <cassert>
#include <cstdlib>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/resolve.h"
#include "entitydb/room_links.h"
#include "entitydb/session.h"
#include "runtime/heap.h"

namespace {
// Type 0 has no list, so a type is turned into an array index by subtracting 1: type 1 uses
// handlers[0] and type 255 uses handlers[254].
constexpr std::int32_t CHECK_HANDLER_TYPES = 255;  // lists for types 1 to 255

// One instance serves the templates, the check handlers and the iterators alike. A template_count
// above 0 is the sign that templates is set; while it is 0, the loops over templates do not run
// and the pointer is not read.
struct DefaultsState {
    bool classes_defined = false;
    std::int32_t template_count = 0;                    // templates registered; 0 until registered
    defaults_template* templates = nullptr;             // pool 1, in exact order
    check_handler* handlers[CHECK_HANDLER_TYPES] = {};  // by type - 1, newest first
    std::uint32_t last_iterator_id = 0;                 // ids given so far; never reset
    std::uint8_t inverse_optional = 0;
    class_id defaults_entry_class = CLASS_NONE;
    class_id ref_iterator_class = CLASS_NONE;
};
}  // namespace
// Being constinit, the state gets its values at compile time, so a registration made from another
// static initializer finds it ready and is not overwritten later.
static constinit DefaultsState defaults_state;

// Answers CLASS_NONE until defaults_classes_init has run, which happens at the latest when the
// first entry is created or the first iterator is opened.
class_id defaults_entry_class() {
    return defaults_state.defaults_entry_class;
}

class_id ref_iterator_class() {
    return defaults_state.ref_iterator_class;
}

// Can be called any number of times; entry_create and entity_ref_iter_open call it before they
// create an object, so no separate start-up call is needed for them. The store is initialized
// before the two classes are defined in it.
void defaults_classes_init() {
    if (defaults_state.classes_defined) return;
    store_init_once();
    defaults_state.defaults_entry_class =
        class_define("defaults_entry", CLASS_NONE, DEFAULTS_ENTRY_WORDS);
    defaults_state.ref_iterator_class = class_define("ref_iterator", CLASS_NONE, REF_ITER_WORDS);
    // Declares three adjacent words, beginning with the entity word, as references to other
    // objects. A change to the word layout of an iterator has to keep this run in step.
    class_word_kinds_set(defaults_state.ref_iterator_class, REF_ITER_WORD_ENTITY, 3, WORD_REF);
    defaults_state.classes_defined = true;
}

// ---- Entries --------------------------------------------------------------------------------

static std::int32_t entry_value(const persistent_object* entry, std::int32_t slot) {
    // Slots 0, 1 and 2 are reached by adding to DEFAULTS_WORD_A, so the words for a, b and c must
    // stay adjacent and in that order, although entry_fill writes them by separate names.
    return static_cast<std::int32_t>(object_word(entry, DEFAULTS_WORD_A + slot));
}
static std::int16_t entry_type(const persistent_object* entry) {
    // The word is unsigned, and the narrowing brings a negative type back: -1 is stored as
    // 0xFFFFFFFF and is read as -1 again.
    return static_cast<std::int16_t>(object_word(entry, DEFAULTS_WORD_TYPE));
}
static std::int16_t entry_kind(const persistent_object* entry) {
    return static_cast<std::int16_t>(object_word(entry, DEFAULTS_WORD_KIND));
}
static std::uint8_t entry_variant(const persistent_object* entry) {
    return static_cast<std::uint8_t>(object_word(entry, DEFAULTS_WORD_VARIANT));
}
static defaults_key entry_key(const persistent_object* entry) {
    return {entry_type(entry), entry_kind(entry), entry_variant(entry)};
}

// The key is narrowed here in the same way as the comparisons narrow it, so an entry is found
// again under the key it was written with. Type and kind become signed 16-bit values and variant
// an unsigned 8-bit value; a kind of 65535 is thus stored as -1 and a variant of 256 as 0.
static void entry_fill(persistent_object* entry, const defaults_key& key, std::int32_t a,
                       std::int32_t b, std::int32_t c) {
    object_word_set(entry, DEFAULTS_WORD_A, static_cast<std::uint32_t>(a));
    object_word_set(entry, DEFAULTS_WORD_B, static_cast<std::uint32_t>(b));
    object_word_set(entry, DEFAULTS_WORD_C, static_cast<std::uint32_t>(c));
    object_word_set(entry, DEFAULTS_WORD_KIND,
                    static_cast<std::uint32_t>(static_cast<std::int16_t>(key.kind)));
    object_word_set(entry, DEFAULTS_WORD_TYPE,
                    static_cast<std::uint32_t>(static_cast<std::int16_t>(key.type)));
    object_word_set(entry, DEFAULTS_WORD_VARIANT, static_cast<std::uint8_t>(key.variant));
}

// The new entry belongs to the container at once but is in no table yet and has no key or values.
// The caller fills it with entry_fill and puts it in place with table_entry_set.
static persistent_object* entry_create(persistent_object* container) {
    defaults_classes_init();
    persistent_object* entry = object_create(defaults_state.defaults_entry_class);
    object_owner_set(entry, container);
    return entry;
}

static defaults_key template_key(const defaults_template& record) {
    return {record.type, record.kind, record.variant};
}

// ---- The table of a record --------------------------------------------------------------------

static std::int32_t table_count(const persistent_object* container) {
    // A count of 0 stands for "no table of its own" throughout: it makes table_fill build one and
    // defaults_get_mode turn to another container.
    return attr_array_count(container, defaults_table_key());
}
// The index must lie within the table and its word must name an entry. That does not hold between
// a resize that adds places and the table_entry_set calls that fill them, nor while
// defaults_table_resync has emptied the words.
static persistent_object* table_entry(const persistent_object* container, std::int32_t index) {
    persistent_object* entry = object_at(attr_list_get(container, defaults_table_key(), index));
    assert(entry != nullptr && "a table holds an entry at every index");
    return entry;
}
// Stores the id of the entry, not a pointer. A null entry is accepted and empties the word, which
// defaults_table_resync uses to take entries out without deleting them.
static void table_entry_set(persistent_object* container, std::int32_t index,
                            persistent_object* entry) {
    attr_list_set(container, defaults_table_key(), index, object_id(entry));
}

// ---- Orders ---------------------------------------------------------------------------------

static std::int32_t order_of(std::int32_t a, std::int32_t b) {
    // Comparing instead of subtracting keeps the sign right for numbers that lie far apart, where
    // a difference could overflow.
    return a < b ? -1 : a > b ? 1 : 0;
}

// Orders by type, then kind, then variant; the first difference decides. The result is negative
// when the key sorts before the entry, positive when it sorts after it, and 0 on a match.
static std::int32_t compare(const defaults_key& key, const persistent_object* entry,
                            bool any_kind) {
    if (const std::int32_t by_type =
            order_of(static_cast<std::int16_t>(key.type), entry_type(entry)))
        return by_type;
    // An entry of any kind skips only the kind step, and the variant must still agree. With
    // any_kind set, key (5, 7, 0) matches an entry (5, any, 0), but key (5, 7, 1) compares as 1
    // against it.
    if (!(any_kind && entry_kind(entry) == DEFAULTS_ANY_KIND))
        if (const std::int32_t by_kind =
                order_of(static_cast<std::int16_t>(key.kind), entry_kind(entry)))
            return by_kind;
    return order_of(static_cast<std::uint8_t>(key.variant), entry_variant(entry));
}

std::int32_t defaults_compare_exact(const defaults_key& key, const persistent_object* entry) {
    return compare(key, entry, false);
}
std::int32_t defaults_compare_any(const defaults_key& key, const persistent_object* entry) {
    return compare(key, entry, true);
}

// Must give the same order as compare with any_kind false. Templates are sorted with this routine,
// while the tables made from them are searched with compare, so a difference between the two would
// make the binary searches miss entries.
static std::int32_t keys_compare(const defaults_key& first, const defaults_key& second) {
    if (const std::int32_t by_type =
            order_of(static_cast<std::int16_t>(first.type), static_cast<std::int16_t>(second.type)))
        return by_type;
    if (const std::int32_t by_kind =
            order_of(static_cast<std::int16_t>(first.kind), static_cast<std::int16_t>(second.kind)))
        return by_kind;
    return order_of(static_cast<std::uint8_t>(first.variant),
                    static_cast<std::uint8_t>(second.variant));
}

// ---- Finding, setting and getting ------------------------------------------------------------

persistent_object* defaults_find(persistent_object* container, std::uint8_t exact,
                                 std::int32_t type, std::int32_t kind, std::int32_t variant,
                                 std::int32_t* index_out) {
    *index_out = -1;
    // The index answer has been set to -1 beforehand, so a caller sees -1 for an empty table as
    // well as for a key that is not found.
    const std::int32_t count = table_count(container);
    if (count == 0) return nullptr;
    const defaults_key key = {type, kind, variant};
    const auto order = [&](std::int32_t index) {
        // An exact argument of 0 lets entries of any kind match; any other value demands the kind
        // itself.
        return compare(key, table_entry(container, index), exact == 0);
    };
    std::int32_t found = -1;
    if (order(0) == 0) {
        found = 0;
    } else {
        // Entry 0 is tried on its own; the search proper covers entries 1 to n - 1.
        std::int32_t low = 1, high = count - 1;
        // Relies on the entries being in exact order. With 6 entries the bounds start at 1 and 5
        // and the first probe is entry 3; a greater key goes on with 4 to 5, a smaller one with 1
        // to 2. With a single entry the bounds are 1 and 0, so the loop does not run.
        while (low <= high) {
            const std::int32_t middle = (low + high) / 2;
            const std::int32_t side = order(middle);
            if (side == 0) {
                found = middle;
                break;
            }
            if (side > 0)
                low = middle + 1;
            else
                high = middle - 1;
        }
    }
    if (found < 0) return nullptr;
    *index_out = found;
    return table_entry(container, found);
}

// Stores each value that is not -1 where the entry's slot is not -1; a value for a slot of -1
// makes the answer 630071 and the other values are still stored.
static std::int32_t entry_values_store(persistent_object* entry, const std::int32_t values[3]) {
    // Example: an entry holding (5, -1, 8) that is given (1, 2, -1) ends as (1, -1, 8) with the
    // status 630071. The first slot is replaced, the second refuses its value and the third is
    // passed over. A slot of -1 can therefore not be opened through this routine; entry_fill is
    // what overwrites it.
    std::int32_t status = 0;
    for (std::int32_t slot = 0; slot < 3; ++slot) {
        if (values[slot] == DEFAULTS_UNSETTABLE) continue;
        if (entry_value(entry, slot) == DEFAULTS_UNSETTABLE) {
            status = DEFAULTS_SLOT_UNSETTABLE;
            continue;
        }
        object_word_set(entry, DEFAULTS_WORD_A + slot, static_cast<std::uint32_t>(values[slot]));
    }
    return status;
}

// Gives the container one entry per template, with the template's own values. Does nothing when a
// table is present, so values already set are kept, or when no templates are registered.
static void table_fill(persistent_object* container) {
    if (table_count(container) > 0 || defaults_state.template_count == 0) return;
    attr_array_resize(container, defaults_table_key(), defaults_state.template_count);
    // Entry number and template number are the same here. The templates are sorted, so the table
    // comes out in the order defaults_find needs, and defaults_set_mode uses the shared number to
    // get from an entry to its links.
    for (std::int32_t index = 0; index < defaults_state.template_count; ++index) {
        const defaults_template& record = defaults_state.templates[index];
        persistent_object* entry = entry_create(container);
        entry_fill(entry, template_key(record), record.a, record.b, record.c);
        table_entry_set(container, index, entry);
    }
}

// Setting a value gives a container without a table a full one first, so from then on its reads
// are answered from its own entries. A missing container and a key without an entry both answer
// DEFAULTS_NO_ENTRY.
std::int32_t defaults_set_mode(std::uint32_t container_id, std::uint8_t exact, std::int32_t type,
                               std::int32_t kind, std::int32_t variant, std::int32_t a,
                               std::int32_t b, std::int32_t c) {
    persistent_object* container = container_object_of_id(container_id);
    if (container == nullptr) return DEFAULTS_NO_ENTRY;
    table_fill(container);
    const std::int32_t values[3] = {a, b, c};
    // For all types, kind, variant and exact are ignored and the general entries are left alone.
    // Slots that refuse their value are not reported: the answer is 0 in every case, even for an
    // empty table.
    if (type == DEFAULTS_ALL_TYPES) {
        const std::int32_t count = table_count(container);
        for (std::int32_t index = 0; index < count; ++index) {
            persistent_object* entry = table_entry(container, index);
            if (entry_type(entry) != DEFAULTS_GENERAL_TYPE) (void)entry_values_store(entry, values);
        }
        return 0;
    }
    std::int32_t index = -1;
    persistent_object* entry = defaults_find(container, exact, type, kind, variant, &index);
    if (entry == nullptr) return DEFAULTS_NO_ENTRY;
    const std::int32_t status = entry_values_store(entry, values);
    // The entries linked to the entry's template take the same values; their own links are not
    // followed, and what they answer is not passed on.
    if (index < defaults_state.template_count) {
        // Takes the entry's index as its template number. This fits tables built by table_fill or
        // rebuilt by defaults_table_resync, since both place one entry per template in template
        // order.
        const defaults_template& record = defaults_state.templates[index];
        for (std::int32_t at = 0; at < record.link_count; ++at) {
            const defaults_key& link = record.links[at];
            std::int32_t link_index = -1;
            // The links are looked up in the same mode as the key itself. A link without an entry
            // in this table is passed over, and an unsettable slot of a linked entry keeps its -1.
            persistent_object* linked =
                defaults_find(container, exact, link.type, link.kind, link.variant, &link_index);
            if (linked != nullptr) (void)entry_values_store(linked, values);
        }
    }
    return status;
}

// The usual form: an entry of any kind can answer for the kind asked.
std::int32_t defaults_set(std::uint32_t container_id, std::int32_t type, std::int32_t kind,
                          std::int32_t variant, std::int32_t a, std::int32_t b, std::int32_t c) {
    return defaults_set_mode(container_id, 0, type, kind, variant, a, b, c);
}

std::int32_t defaults_set_exact(std::uint32_t container_id, std::int32_t type, std::int32_t kind,
                                std::int32_t variant, std::int32_t a, std::int32_t b,
                                std::int32_t c) {
    return defaults_set_mode(container_id, 1, type, kind, variant, a, b, c);
}

// Reads through all seven pointers without a check, so none of them may be null, even for a value
// of -1 that is to be left unchanged.
std::int32_t defaults_set_by_address(const std::uint32_t* container_id, const std::int32_t* type,
                                     const std::int32_t* kind, const std::int32_t* variant,
                                     const std::int32_t* a, const std::int32_t* b,
                                     const std::int32_t* c) {
    return defaults_set(*container_id, *type, *kind, *variant, *a, *b, *c);
}

// Unlike setting, reading builds no table. The three outputs are written only when an entry is
// found and keep their old contents otherwise.
std::int32_t defaults_get_mode(std::uint32_t container_id, std::uint8_t exact, std::int32_t type,
                               std::int32_t kind, std::int32_t variant, std::int32_t* a,
                               std::int32_t* b, std::int32_t* c) {
    persistent_object* container = container_object_of_id(container_id);
    if (container != nullptr && table_count(container) > 0) {
        std::int32_t index = -1;
        const persistent_object* entry =
            defaults_find(container, exact, type, kind, variant, &index);
        // A container that has a table answers for itself alone: a key missing there is not looked
        // up in the second current container.
        if (entry == nullptr) return DEFAULTS_NO_ENTRY;
        *a = entry_value(entry, 0);
        *b = entry_value(entry, 1);
        *c = entry_value(entry, 2);
        return 0;
    }
    // Without a table of its own a container answers from the second current container.
    const std::uint32_t second = current_second();
    // The recursion below ends after one step: the second current container either has a table and
    // answers, or arrives here with its own id. The code counts on report_error not returning,
    // since the same call would otherwise be repeated.
    if (container_id == second)
        report_error(__FILE__, __LINE__,
                     "container %u has no defaults table and is itself the second current "
                     "container",
                     container_id);
    // The exact argument is not passed on but set to 0, so in the second container an entry of any
    // kind can answer even for defaults_get_exact.
    return defaults_get_mode(second, 0, type, kind, variant, a, b, c);
}

std::int32_t defaults_get(std::uint32_t container_id, std::int32_t type, std::int32_t kind,
                          std::int32_t variant, std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    return defaults_get_mode(container_id, 0, type, kind, variant, a, b, c);
}

std::int32_t defaults_get_exact(std::uint32_t container_id, std::int32_t type, std::int32_t kind,
                                std::int32_t variant, std::int32_t* a, std::int32_t* b,
                                std::int32_t* c) {
    return defaults_get_mode(container_id, 1, type, kind, variant, a, b, c);
}

// ---- Whole tables -----------------------------------------------------------------------------

void defaults_table_fill(entity_tag container) {
    persistent_object* record = container_object_of(container);
    if (record != nullptr) table_fill(record);
}

// Once its table is gone, the container's reads are answered from the second current container
// again, until something fills a new table.
void defaults_table_free(entity_tag container) {
    persistent_object* record = container_object_of(container);
    // The array owns its entries: sizing it to 0 deletes them.
    if (record != nullptr && table_count(record) > 0)
        attr_array_resize(record, defaults_table_key(), 0);
}

// Makes the target's table equal to the source's in keys, values and order. A source without a
// table leaves the target without one too; a missing container, or the same one given twice,
// changes nothing.
void defaults_table_copy(std::uint32_t source_id, std::uint32_t target_id) {
    const persistent_object* source = container_object_of_id(source_id);
    persistent_object* target = container_object_of_id(target_id);
    if (source == nullptr || target == nullptr || source == target) return;
    const std::int32_t count = table_count(source);
    // Has to be read before the resize, because afterwards the count includes new places that hold
    // no entry yet. With 3 entries present and 5 in the source, entries 0 to 2 are overwritten and
    // 3 and 4 are created.
    const std::int32_t present = table_count(target);
    attr_array_resize(target, defaults_table_key(), count);  // surplus entries go with the resize
    for (std::int32_t index = 0; index < count; ++index) {
        const persistent_object* from = table_entry(source, index);
        persistent_object* entry =
            index < present ? table_entry(target, index) : entry_create(target);
        // The key is written along with the values, because a reused entry may have stood for a
        // different key in the target's former table.
        entry_fill(entry, entry_key(from), entry_value(from, 0), entry_value(from, 1),
                   entry_value(from, 2));
        if (index >= present) table_entry_set(target, index, entry);
    }
}

// The old entry of the key among entries sorted in exact order (a plain binary search), or null.
static const persistent_object* old_entry_find(const std::vector<persistent_object*>& entries,
                                               const defaults_key& key) {
    // Searches the saved list and not the container's table. For an empty list high starts at -1,
    // so the answer is null without a probe.
    std::int32_t low = 0, high = static_cast<std::int32_t>(entries.size()) - 1;
    while (low <= high) {
        const std::int32_t middle = (low + high) / 2;
        const std::int32_t side = defaults_compare_exact(key, entries[middle]);
        if (side == 0) return entries[middle];
        if (side > 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// Rebuilds the table as one entry per template while keeping set values. With templates of types
// 1, 3 and 4 and old entries of types 1, 2 and 3, entries 1 and 3 are kept, 4 is created and 2 is
// deleted. The templates must be registered before, since with none the merge is empty and the
// whole table is deleted.
void defaults_table_resync(persistent_object* container) {
    const std::int32_t old_count = table_count(container);
    std::vector<persistent_object*> old_entries;
    for (std::int32_t index = 0; index < old_count; ++index)
        old_entries.push_back(table_entry(container, index));
    // Runs parallel to old_entries and marks those that move to the new table; what is still
    // unmarked after the merge is deleted.
    std::vector<bool> kept(old_entries.size(), false);
    std::vector<persistent_object*> merged;
    // Both sides are in exact order. Every old entry stays alive until the merge is done, so
    // that a new key can still take the values of a predecessor that has no template any more.
    std::size_t old_at = 0;
    for (std::int32_t at = 0; at < defaults_state.template_count; ++at) {
        const defaults_template& record = defaults_state.templates[at];
        const defaults_key key = template_key(record);
        // The old position only moves forward, which works because templates and old entries are
        // sorted alike. An entry passed here stays unmarked but can still be found as a
        // predecessor.
        while (old_at < old_entries.size() && defaults_compare_exact(key, old_entries[old_at]) > 0)
            ++old_at;  // sorts before the template: no template of its own
        if (old_at < old_entries.size() && defaults_compare_exact(key, old_entries[old_at]) == 0) {
            merged.push_back(old_entries[old_at]);
            // Stepping past the matched entry ensures that no old entry is put into the new table
            // twice.
            kept[old_at++] = true;
            continue;
        }
        const persistent_object* source = nullptr;
        // Predecessors are tried in the order the template lists them, and the first that had an
        // entry supplies the values. The key still comes from the template, and the template's own
        // values are used when no predecessor is found.
        for (std::int32_t p = 0; p < record.predecessor_count && source == nullptr; ++p)
            source = old_entry_find(old_entries, record.predecessors[p]);
        persistent_object* entry = entry_create(container);
        if (source != nullptr)
            entry_fill(entry, key, entry_value(source, 0), entry_value(source, 1),
                       entry_value(source, 2));
        else
            entry_fill(entry, key, record.a, record.b, record.c);
        merged.push_back(entry);
    }
    // The array is emptied word by word first, so that sizing it deletes no entry; the entries
    // without a template are deleted here.
    for (std::int32_t index = 0; index < old_count; ++index)
        table_entry_set(container, index, nullptr);
    // This has to wait until the merge is over, because old_entry_find may read values from the
    // very entries that are deleted here.
    for (std::size_t index = 0; index < old_entries.size(); ++index)
        if (!kept[index]) object_delete(old_entries[index]);
    // At this point every word of the array is empty, so shrinking it cannot take a kept entry
    // along. The kept and the new entries are then written back in merged order.
    attr_array_resize(container, defaults_table_key(), static_cast<std::int32_t>(merged.size()));
    for (std::size_t index = 0; index < merged.size(); ++index)
        table_entry_set(container, static_cast<std::int32_t>(index), merged[index]);
}

// The entity of type 53 and subtype 20 in the record's ring, or null.
static persistent_object* old_general_entity(persistent_object* head) {
    // The head must be neither null nor a stub, since its subtype is read before the first test.
    // The walk ends at null, on coming back to the head, or at a stub, whose subtype is not read.
    persistent_object* entity = head;
    do {
        if (entity_record_subtype(entity) == OLD_GENERAL_DEFAULTS_SUBTYPE) return entity;
        entity = entity_record_ring_next(entity);
    } while (entity != nullptr && entity != head && !object_is_stub(entity));
    return nullptr;
}

// A container with a table is only resynced. One without gets a full table through the first
// defaults_set, with the general entry taken from the old entity or, failing that, from the first
// template. The last call then sets all entries outside the general type to DEFAULTS_UNSET.
void defaults_table_prepare(std::uint32_t container_id) {
    persistent_object* container = container_object_of_id(container_id);
    if (container == nullptr) return;
    if (table_count(container) > 0) {
        defaults_table_resync(container);
        return;
    }
    persistent_object* head = container_bucket_head(container, OLD_GENERAL_DEFAULTS_TYPE);
    // Without the loaded head the ring cannot be searched for an old entity, so the container is
    // left without a table instead of getting general values from the template.
    if (head != nullptr && object_is_stub(head)) return;
    persistent_object* holder = head == nullptr ? nullptr : old_general_entity(head);
    if (holder == nullptr) {
        if (defaults_state.template_count > 0) {
            const defaults_template& first = defaults_state.templates[0];
            (void)defaults_set(container_id, DEFAULTS_GENERAL_TYPE, DEFAULTS_ANY_KIND, 0, first.a,
                               first.b, first.c);
        }
    } else {
        // Rows 1 to 4 of the old attribute: the general entry takes rows 4, 2 and 1, and those
        // rows are marked unsettable in the entity and in the application's copy.
        const entity_tag tag = entity_record_tag(holder);
        const attribute_key key = OLD_GENERAL_DEFAULTS_KEY;
        const std::int32_t first_row = 1, rows = 4;
        std::int32_t words[4] = {};
        // Rows count from 1 and the words from 0, so row 4 arrives in words[3], row 2 in words[1]
        // and row 1 in words[0].
        attr_get_int_rows(&tag, &key, &first_row, &rows, words);
        (void)defaults_set(container_id, DEFAULTS_GENERAL_TYPE, DEFAULTS_ANY_KIND, 0, words[3],
                           words[1], words[0]);
        std::int32_t* copy = entitydb_links_now().app_general_defaults_copy();
        // Row 3, in words[2], is not used for the general entry and goes back unchanged. The loop
        // may overwrite the others only now that defaults_set has taken their values.
        for (std::int32_t row : {0, 1, 3}) {
            words[row] = DEFAULTS_UNSETTABLE;
            if (copy != nullptr) copy[row] = DEFAULTS_UNSETTABLE;
        }
        attr_put_int_rows(&tag, &key, &first_row, &rows, words);
    }
    (void)defaults_set(container_id, DEFAULTS_ALL_TYPES, 0, 0, DEFAULTS_UNSET, DEFAULTS_UNSET,
                       DEFAULTS_UNSET);
}

// ---- Templates --------------------------------------------------------------------------------

static int template_order(const void* first, const void* second) {
    return keys_compare(template_key(*static_cast<const defaults_template*>(first)),
                        template_key(*static_cast<const defaults_template*>(second)));
}

// The copy comes from pool 1 and does not depend on the caller's array. A count of 0 or less gives
// null, so the count stored beside it must be 0 as well.
static defaults_key* keys_copy(const defaults_key* keys, std::int32_t count) {
    if (count <= 0) return nullptr;
    auto* copy = static_cast<defaults_key*>(
        mem_alloc_pool1(count * static_cast<std::int32_t>(sizeof(defaults_key))));
    for (std::int32_t at = 0; at < count; ++at) copy[at] = keys[at];
    return copy;
}

// Only the first call with a positive count takes effect; later calls change nothing and answer
// the count already registered. Links and predecessors are copied too, so the caller's arrays need
// not outlive the call.
std::int32_t defaults_templates_register(const defaults_template* templates, std::int32_t count) {
    if (defaults_state.template_count > 0 || count <= 0) return defaults_state.template_count;
    auto* records = static_cast<defaults_template*>(
        mem_alloc_pool1(count * static_cast<std::int32_t>(sizeof(defaults_template))));
    for (std::int32_t index = 0; index < count; ++index) {
        const defaults_template& from = templates[index];
        defaults_template& record = records[index];
        // This copies the caller's link and predecessor pointers as well; both are replaced with
        // copies of their own below.
        record = from;
        // A link to the template's own key is dropped.
        std::vector<defaults_key> links;
        for (std::int32_t at = 0; at < from.link_count; ++at)
            if (keys_compare(from.links[at], template_key(from)) != 0)
                links.push_back(from.links[at]);
        record.link_count = static_cast<std::int32_t>(links.size());
        record.links = keys_copy(links.data(), record.link_count);
        record.predecessors = keys_copy(from.predecessors, from.predecessor_count);
        // Turns a negative count into 0, to agree with the null pointer keys_copy returns for it.
        record.predecessor_count = from.predecessor_count > 0 ? from.predecessor_count : 0;
    }
    // The callers may list templates in any order. Sorting once here is what lets table_fill
    // produce sorted tables and defaults_table_resync merge in a single pass.
    std::qsort(records, static_cast<std::size_t>(count), sizeof(defaults_template), template_order);
    defaults_state.templates = records;
    defaults_state.template_count = count;
    return count;
}

std::int32_t defaults_template_count() {
    return defaults_state.template_count;
}

// ---- Registrations ----------------------------------------------------------------------------

const message_table store_message_table[] = {
    {630002, "The entity store has no root record yet."},
    {630003, "An entity that is held cannot be completed."},
    {630004, "An entity that is not open cannot be completed."},
    {630005, "The attribute key is of the wrong kind for the operation."},
    {630006, "The rows are outside the attribute."},
    {630009, "The tag names no object."},
    {630010, "The row number is outside the attribute."},
    {630011, "A field of the row has a type that cannot be passed."},
    {630012, "A typed field of the row holds no values at the position."},
    {630013, "An occurrence was given where a plain entity is needed."},
    {630014, "A field of the row cannot be passed as text."},
    {630015, "The attribute key holds no texts."},
    {630016, "A stored record of words names an attribute of texts."},
    {630017, "The target of a reference does not list the referrer."},
    {630018, "There is no current container."},
    {630019, "The kind attribute of an entity is not a single row."},
    {630020, "A stored kind record is too short or does not start the attribute."},
    {630021, "A stored range is not a whole number of records."},
    {630022, "A stored record does not have the length or place of its layout."},
    {630023, "A stored 16-bit field lies past the first value of its attribute."},
    {630024, "Values of this type are not read from stored records of words."},
    {630026, "The entity is not of a class with properties."},
    {630027, "The property code cannot be used here."},
    {630028, "Record numbers are not in use."},
    {630029, "The record number is too large."},
    {630030, "No entity has the record number."},
    {630031, "Record numbers are already in that mode."},
    {630033, "More placeholders were replaced than made."},
    {630034, "The entity is not counted."},
    {630035, "A tag of 0 was given where an entity is needed."},
    {630037, "An occurrence cannot change its type."},
    {630039, "An object that is changed cannot be resolved for reading."},
    {630040, "The entity belongs to no container."},
    {630041, "A ring of the container begins or ends in an entity that is not loaded."},
    {630042, "The entity type is outside 0 to 255."},
    {630043, "Record numbers are not in use."},
    {630044, "The entity has already been removed from its container."},
    {630045, "The record number already names an entity."},
    {630046, "The tag names no object."},
    {630051, "There is no container object."},
    {630052, "The container has run out of serial numbers."},
    {630054, "The cascade argument is outside 1 to 3."},
    {630055, "The entity has no such attribute."},
    {630056, "The attribute key has an inverse mode that cannot be used."},
    {630057, "The referrer is missing from the inverse references of its target."},
    {630058, "The inverse reference of the target does not point back."},
    {630059, "Marks of a deletion are missing."},
    {630062, "The destination already holds the attribute."},
    {630063, "Marks of a deletion are still open."},
    {630067, "The target of the reference lies in another container."},
    {630068, "A walk over the container's objects was cut short."},
    {630070, "The defaults table has no entry for the key."},
    {630071, "A default value was given for a slot that cannot be set."},
    {0, nullptr},
};

void store_messages_register() {
    // The table is handed over without a count, so its closing row of 0 and null has to stay last
    // and new messages go before it.
    message_range_register(ENTITY_STORE_FACILITY, 5000, message_table_lookup, store_message_table);
}

// Adds a handler for one entity type and a range of subtypes, both ends included. The user pointer
// is kept as given and passed to the routine at each run.
check_handler* type_check_handler_add(std::int32_t type, std::int32_t lowest_subtype,
                                      std::int32_t highest_subtype, type_check_fn routine,
                                      void* user) {
    // Types outside 1 to 255 have no list. The code counts on report_error not returning, as type
    // - 1 is used as an index right after.
    if (type < 1 || type > CHECK_HANDLER_TYPES)
        report_error(__FILE__, __LINE__, "no check handler can be added for entity type %d", type);
    auto* handler = static_cast<check_handler*>(
        mem_alloc_pool1(static_cast<std::int32_t>(sizeof(check_handler))));
    *handler = {defaults_state.handlers[type - 1], lowest_subtype, highest_subtype, routine, user};
    // The new record already points to the former head of the list, so the older handlers stay
    // reachable behind it.
    defaults_state.handlers[type - 1] = handler;
    return handler;
}

check_handler* type_check_handler_add_all(std::int32_t type, type_check_fn routine, void* user) {
    return type_check_handler_add(type, INT32_MIN, INT32_MAX, routine, user);
}

// Runs every handler whose range covers the subtype, newest first, and does not stop at an answer.
// The last answer other than 0 wins: if the newest returns 3, the next 0 and the oldest 7, the
// result is 7. Types without a list give 0.
std::int32_t entity_type_handlers_run(persistent_object* entity, check_report* report) {
    const std::int32_t type = entity_record_type(entity);
    if (type < 1 || type > CHECK_HANDLER_TYPES) return 0;
    const std::int32_t subtype = entity_record_subtype(entity);
    const entity_tag tag = entity_record_tag(entity);
    std::int32_t result = 0;
    for (const check_handler* handler = defaults_state.handlers[type - 1]; handler != nullptr;
         handler = handler->next) {
        if (subtype < handler->lowest_subtype || subtype > handler->highest_subtype) continue;
        const std::int32_t answer = handler->routine(tag, report, handler->user);
        if (answer != 0) result = answer;
    }
    return result;
}

// ---- Reference iteration ----------------------------------------------------------------------

static persistent_object* iterator_root() {
    // Creates the store root on demand. The closing and replacing routines test store_root
    // themselves first, so they do not create a root just to find that no iterator is open.
    return store_root() != nullptr ? store_root() : store_root_create();
}
static persistent_object* iterator_next(const persistent_object* iterator) {
    return object_at(object_word(iterator, REF_ITER_WORD_NEXT));
}
static persistent_object* iterator_entity(const persistent_object* iterator) {
    return object_at(object_word(iterator, REF_ITER_WORD_ENTITY));
}

// Takes the iterator out of the open chain (previous: the iterator before it, null for the
// first) and puts it, cleared, in front of the free chain.
static void iterator_release(persistent_object* iterator, persistent_object* previous) {
    persistent_object* root = iterator_root();
    // The link is saved first because the same word links the free chain further down. Overwriting
    // it earlier would cut off the open iterators behind this one.
    const std::uint32_t next = object_word(iterator, REF_ITER_WORD_NEXT);
    if (previous == nullptr)
        object_word_set(root, STORE_ROOT_WORD_OPEN_ITERATORS, next);
    else
        object_word_set(previous, REF_ITER_WORD_NEXT, next);
    // With both words cleared, an iterator waiting in the free chain no longer refers to an entity
    // or a node.
    object_word_set(iterator, REF_ITER_WORD_ENTITY, 0);
    object_word_set(iterator, REF_ITER_WORD_NODE, 0);
    object_word_set(iterator, REF_ITER_WORD_NEXT,
                    object_word(root, STORE_ROOT_WORD_FREE_ITERATORS));
    object_word_set(root, STORE_ROOT_WORD_FREE_ITERATORS, object_id(iterator));
}

// The open iterator with the id and the one before it in the chain.
static persistent_object* iterator_find(std::uint32_t id, persistent_object** previous_out) {
    // When the first iterator matches, the previous one stays null, which iterator_release takes
    // as the sign to change the word in the root. Searching creates the store root if there is
    // none.
    persistent_object* previous = nullptr;
    persistent_object* iterator =
        object_at(object_word(iterator_root(), STORE_ROOT_WORD_OPEN_ITERATORS));
    while (iterator != nullptr && object_word(iterator, REF_ITER_WORD_ID) != id) {
        previous = iterator;
        iterator = iterator_next(iterator);
    }
    *previous_out = previous;
    return iterator;
}

// Answers 0 for an entity that cannot be iterated. Real ids start at 1, because the counter is
// raised before it is used. The iterator is put at the front of the open chain.
std::uint32_t entity_ref_iter_open(entity_tag tag) {
    persistent_object* entity = handle_object(tag, 1);
    if (entity_is_proxy_a_object(entity)) return 0;
    defaults_classes_init();
    // The flag shows that the entity has open iterators; ref_iter_close takes it away with the
    // last one of them.
    entity_record_status_set(
        entity, static_cast<std::uint16_t>(entity_record_status(entity) | ENTITY_STATUS_ITERATOR));
    persistent_object* root = iterator_root();
    persistent_object* iterator = object_at(object_word(root, STORE_ROOT_WORD_FREE_ITERATORS));
    // A closed iterator is reused before a new object is created. It gets a fresh id, so an id
    // kept from its earlier use does not find it.
    if (iterator != nullptr)
        object_word_set(root, STORE_ROOT_WORD_FREE_ITERATORS,
                        object_word(iterator, REF_ITER_WORD_NEXT));
    else
        iterator = object_create(defaults_state.ref_iterator_class);
    const std::uint32_t id = ++defaults_state.last_iterator_id;
    object_word_set(iterator, REF_ITER_WORD_ENTITY, object_id(entity));
    // A node of 0 means that no step has been taken, so entity_ref_attr_next starts from the
    // entity's first node.
    object_word_set(iterator, REF_ITER_WORD_NODE, 0);
    object_word_set(iterator, REF_ITER_WORD_ID, id);
    object_word_set(iterator, REF_ITER_WORD_NEXT,
                    object_word(root, STORE_ROOT_WORD_OPEN_ITERATORS));
    object_word_set(root, STORE_ROOT_WORD_OPEN_ITERATORS, object_id(iterator));
    return id;
}

std::uint32_t entity_ref_iter_open_by_address(const entity_tag* tag, std::uint32_t* id_out) {
    *id_out = entity_ref_iter_open(*tag);
    return *id_out;
}

// A node the iterator stops at: a plain reference key (bit 0 without bit 15) or a managed one.
static bool is_reference_node(attribute_key key) {
    return attribute_key_is_reference(key);
}

static std::int32_t reference_node_count(const persistent_object* node, attribute_key key) {
    // Single nodes count as 1, lists and arrays by the length of their value block. The default
    // branch returns nothing and depends on report_error_code not coming back.
    switch (attribute_node_kind_of(node)) {
        // A list of rows whose rows hold a reference field: one value per row.
        case NODE_SINGLE_ROW:
            return 1;
        case NODE_ROW_LIST:
            return value_block_count(object_at(attribute_node_value(node)));
        case NODE_SINGLE_REFERENCE:
        case NODE_MANAGED_SINGLE:
        case NODE_MANAGED_COUNTED_SINGLE:
        case NODE_LEGACY_MANAGED_SINGLE:
            return 1;
        case NODE_REFERENCE_ARRAY:
        case NODE_MANAGED_ARRAY:
        case NODE_MANAGED_COUNTED_ARRAY:
            return value_block_count(object_at(attribute_node_value(node)));
        default:
            report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                              "the reference attribute %s is held in a node of another kind",
                              attr_key_text(key));
    }
}

// Each call moves on from the node remembered in the iterator to the next reference attribute and
// describes it. After the last one it gives the end answer and closes the iterator itself, so one
// more call with that id is reported as an error.
void entity_ref_attr_next(entity_tag tag, std::uint32_t id, attribute_key* key_out,
                          std::int32_t* kind_out, std::int32_t* mode_out, std::int32_t* mark_out,
                          std::int32_t* count_out) {
    // The end answer is key 0 with mark -1; for a real attribute the mark is 0 or 1.
    const auto end = [&] {
        *key_out = 0;
        *kind_out = 0;
        *mode_out = 0;
        *mark_out = -1;
        *count_out = 0;
    };
    const persistent_object* resolved = handle_object(tag, 1);
    // Opening answered 0 for such an entity, so there is no iterator to look for; it is treated as
    // having no reference attributes.
    if (entity_is_proxy_a_object(resolved)) {
        end();
        return;
    }
    persistent_object* previous = nullptr;
    persistent_object* iterator = iterator_find(id, &previous);
    if (iterator == nullptr)
        report_error(__FILE__, __LINE__, "reference iterator %u of handle %u is not open", id, tag);
    // The nodes come from the entity stored in the iterator. The tag passed in serves for the test
    // above, the error text and the closing.
    const persistent_object* current = object_at(object_word(iterator, REF_ITER_WORD_NODE));
    persistent_object* node = current != nullptr
                                  ? attribute_node_next(current)
                                  : entity_record_first_node(iterator_entity(iterator));
    while (node != nullptr && !is_reference_node(attribute_node_key(node)))
        node = attribute_node_next(node);
    if (node == nullptr) {
        end();
        ref_iter_close(tag, id);
        return;
    }
    // The position is kept as an object id, and the next call goes on from the node after it. If
    // that node is replaced in between, ref_iter_node_replaced has to be told.
    object_word_set(iterator, REF_ITER_WORD_NODE, object_id(node));
    // Reference kind and inverse mode go out one higher than the key gives them, so a mode of 0 in
    // the key is answered as 1, while the end answer has 0 there.
    const attribute_key key = attribute_node_key(node);
    *key_out = key;
    *kind_out =
        attribute_key_is_managed(key) ? REF_KIND_MANAGED : attribute_key_reference_kind(key) + 1;
    *mode_out = attribute_key_inverse_mode(key) + 1;
    *mark_out = attribute_key_has_mark(key) ? 1 : 0;
    *count_out = reference_node_count(node, key);
}

void entity_ref_attr_next_by_address(const entity_tag* tag, const std::uint32_t* id,
                                     attribute_key* key_out, std::int32_t* kind_out,
                                     std::int32_t* mode_out, std::int32_t* mark_out,
                                     std::int32_t* count_out) {
    entity_ref_attr_next(*tag, *id, key_out, kind_out, mode_out, mark_out, count_out);
}

// An id that is not open is ignored, so a caller may close an iterator that entity_ref_attr_next
// has already closed at the end of its walk.
void ref_iter_close(entity_tag tag, std::uint32_t id) {
    if (store_root() == nullptr) return;
    persistent_object* previous = nullptr;
    persistent_object* iterator = iterator_find(id, &previous);
    if (iterator == nullptr) return;
    // Has to be read before the release, which clears this word.
    persistent_object* entity = iterator_entity(iterator);
    iterator_release(iterator, previous);
    // Looks for another open iterator on the same tag. If there is one, the entity keeps its flag,
    // and the last one to close removes it.
    for (const persistent_object* other =
             object_at(object_word(store_root(), STORE_ROOT_WORD_OPEN_ITERATORS));
         other != nullptr; other = iterator_next(other)) {
        const persistent_object* other_entity = iterator_entity(other);
        if (other_entity != nullptr && entity_record_tag(other_entity) == tag) return;
    }
    // The entity may have gone while the iterator was open, so its status is written only if the
    // object is still valid.
    if (entity != nullptr && object_is_valid(entity))
        entity_record_status_set(entity, static_cast<std::uint16_t>(entity_record_status(entity) &
                                                                    ~ENTITY_STATUS_ITERATOR));
}

// Moves each open iterator that stands on the old node over to the new one, so that its next step
// continues from the same place in the list of attributes.
void ref_iter_node_replaced(const persistent_object* old_node, persistent_object* new_node) {
    if (store_root() == nullptr || old_node == nullptr) return;
    const std::uint32_t old_id = object_id(old_node);
    for (persistent_object* iterator =
             object_at(object_word(store_root(), STORE_ROOT_WORD_OPEN_ITERATORS));
         iterator != nullptr; iterator = iterator_next(iterator))
        if (object_word(iterator, REF_ITER_WORD_NODE) == old_id)
            object_word_set(iterator, REF_ITER_WORD_NODE, object_id(new_node));
}

// Releases all iterators of one entity, whatever their ids; a later step with one of those ids is
// reported as not open. The status flag of the entity is not touched here, unlike in
// ref_iter_close.
void ref_iters_close_entity(persistent_object* entity) {
    if (store_root() == nullptr || entity == nullptr) return;
    const std::uint32_t entity_id = object_id(entity);
    persistent_object* previous = nullptr;
    persistent_object* iterator =
        object_at(object_word(store_root(), STORE_ROOT_WORD_OPEN_ITERATORS));
    while (iterator != nullptr) {
        // Read before a possible release, since that points the word into the free chain and the
        // walk would go on there. After a release the previous iterator stays the same, because it
        // is now linked directly to this next one.
        persistent_object* next = iterator_next(iterator);
        if (object_word(iterator, REF_ITER_WORD_ENTITY) == entity_id)
            iterator_release(iterator, previous);
        else
            previous = iterator;
        iterator = next;
    }
}

// ---- Small routines -------------------------------------------------------------------------

std::uint8_t inverse_optional_get() {
    return defaults_state.inverse_optional;
}

// Returns the former flag, so a caller can change it for a while and put it back afterwards.
std::uint8_t inverse_optional_set(std::uint8_t flag) {
    const std::uint8_t previous = defaults_state.inverse_optional;
    defaults_state.inverse_optional = flag;
    return previous;
}

// The values are widened without a sign, so 65535 stays 65535 and does not become -1. A count of 0
// or less copies nothing.
void ushorts_to_ints(std::int32_t* ints_out, const std::uint16_t* values, const std::int32_t* n) {
    for (std::int32_t at = 0; at < *n; ++at) ints_out[at] = values[at];
}
