// The definitions of entity-list features. The slot and reference arrays and the section arrays are
// value blocks owned by their words (a block that grows is made anew and the old one deleted); the
// single section slots and the section arrays hold body records (model/features/six_lists.h).
#include "model/rebuild/entity_list_definitions.h"

#include <algorithm>
#include <vector>

#include "entitydb/session.h"
#include "model/features/six_lists.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/entity_list_entities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/features/engine_definitions.h"
#include "services/kernel/kernel.h"

namespace {

// Shared by the whole process. The node is set by entity_list_current_node_set and read by
// entity_list_definition_create, so it must be set before a definition is made for a node.
struct EntityListState {
    class_id feature_class = CLASS_NONE;        // defined on first use
    persistent_object* current_node = nullptr;  // the node definitions are made for
};
// Constant initialization makes the state usable from the initializers of other source files,
// whatever order they run in.
constinit EntityListState entity_list_state;

// Slots, references by type (index 0 for the other types).
struct TypeRow {
    std::int32_t slots;
    std::int32_t references;
    // Index into the slot array of the slot that entity_list_rule_slot_get reads.
    std::int32_t rule_slot;  // -1: none
    // The second slot of the pair is the next one: 6 stands for slots 6 and 7.
    std::int32_t end_slot;   // first of the pair, -1: none
};
// Indexed by the type itself, so the order of the rows matters. Type 1 has 8 slots and 8
// references, its rule in slot 1 and its pair in slots 6 and 7; types 3 and 4 share one layout. A
// new type needs a row here and a wider range in row_of.
constexpr TypeRow type_rows[] = {
    {0, 0, -1, -1}, {8, 8, 1, 6}, {3, 0, -1, 1}, {7, 6, 2, 5}, {7, 6, 2, 5}, {1, 0, -1, 0},
};

// A type outside 1 to 5 gets the empty row, so the table is never read past its ends and the type
// counts as having no slots, references, rule or pair.
const TypeRow& row_of(std::int32_t type) {
    return type >= 1 && type <= 5 ? type_rows[type] : type_rows[0];
}

// Types 2 and 5 have slots as well, but their slot 0 is not offered as the first slot value.
bool has_slot0(std::int32_t type) {
    return type == 1 || type == 3 || type == 4;
}

// The word holds an object id, not a pointer, so the block is looked up afresh on each call. A
// pointer kept across block_resize or block_replace would point at a deleted block.
persistent_object* block_at(const persistent_object* definition, std::int32_t word) {
    return object_at(object_word(definition, word));
}

// The word's block sized to count elements (kept elements, new ones 0); a block of no elements
// stays as it is.
persistent_object* block_resize(persistent_object* definition, std::int32_t word,
                                class_id block_class, std::int32_t count) {
    // Elements are copied as bare words, which suits the integer and object blocks it is used for.
    // An owned block would take its copied elements with it when the old block is deleted; the
    // section arrays go through block_replace instead.
    persistent_object* old_block = block_at(definition, word);
    const std::int32_t old_count = value_block_count(old_block);
    // The null test matters for a count of 0: a word without a block still gets an empty one.
    if (old_block != nullptr && old_count == count) return old_block;
    persistent_object* block = value_block_create(block_class, count);
    // Growing from 8 to 10 copies 8 elements and leaves two at zero; shrinking from 10 to 8 copies
    // the first 8 and drops the rest.
    const std::int32_t kept = std::min(old_count, count);
    for (std::int32_t e = 0; e < kept; ++e)
        value_block_elements(block)[e] = value_block_elements(old_block)[e];
    // The word names the new block before the old one is deleted, so the definition never refers
    // to a deleted object.
    object_word_set(definition, word, object_id(block));
    if (old_block != nullptr) object_delete(old_block);
    return block;
}

// A new block of count zero elements in the word; the old block goes with what it owns.
persistent_object* block_replace(persistent_object* definition, std::int32_t word,
                                 class_id block_class, std::int32_t count) {
    // Unlike block_resize, this makes a new block even when the count is unchanged, so no old
    // element is carried over.
    persistent_object* old_block = block_at(definition, word);
    persistent_object* block = value_block_create(block_class, count);
    object_word_set(definition, word, object_id(block));
    if (old_block != nullptr) object_delete(old_block);
    return block;
}

std::int32_t saved_list_new(std::int32_t kind) {
    std::int32_t list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    return list;
}

// Successive calls on one list must follow each other in order: the save writes its records this
// way and the restore cuts them apart again by position.
void saved_list_append(std::int32_t list, std::int32_t count, const std::int32_t* values) {
    if (count <= 0) return;
    const std::int32_t append = 0;
    std::int32_t error = 0;
    kernel_list_ints_add(&list, &append, &count, values, &error);
}

void saved_list_read(std::int32_t list, std::int32_t count, std::int32_t* values) {
    if (count <= 0) return;
    // Kernel lists count their elements from 1.
    const std::int32_t first = 1;
    std::int32_t error = 0;
    kernel_list_ints_get(&list, &first, &count, values, &error);
}

// Only a tag that is not 0 and that the kernel still reports as valid is deleted, so a list that
// has gone in the meantime is passed over.
void saved_list_delete(std::int32_t list) {
    std::int32_t valid = 0, error = 0;
    if (list == 0 || kernel_entity_is_valid(list, &valid) != 0 || valid == 0) return;
    kernel_delete_a(&list, &error);
}

// The value of a definition's item: a parameter value object keeps its own, an item of the
// container (as creation finds it by name) its item value.
double item_value_of(const persistent_object* item) {
    // The class of the item decides where its value is read, because the words of a parameter
    // value object and of a container item are not interchangeable. No item counts as 0.
    if (item == nullptr) return 0.0;
    if (class_is_a(item->class_id, param_value_class()) != 0) return param_value_get(item);
    return object_double(item, ITEM_VALUE);
}

}  // namespace

// Answers from the cached id, then from a class already known under the name, and defines the
// class only when both fail, so the name is not defined twice.
class_id entity_list_feature_class() {
    EntityListState& s = entity_list_state;
    if (s.feature_class != CLASS_NONE) return s.feature_class;
    constexpr const char* name = "entity_list_feature";
    s.feature_class = class_by_name(name);
    if (s.feature_class != CLASS_NONE) return s.feature_class;
    s.feature_class =
        class_define(name, definition_class(DEFINITION_ROW_ENTITY_LIST), ENTITY_LIST_OWN_WORDS);
    // Owned words are deleted along with the definition. That is how a creation that fails halfway
    // gets rid of its slots and sections, and why entity_list_sections_clear has to empty the
    // words first.
    class_word_kinds_set(s.feature_class, ENTITY_LIST_SLOTS, 1, WORD_OWNED);
    // The two section words lie side by side; entity_list_sections_store relies on this when it
    // adds the array number to the first.
    class_word_kinds_set(s.feature_class, ENTITY_LIST_FIRST_SECTIONS, 2, WORD_OWNED);
    class_word_kinds_set(s.feature_class, ENTITY_LIST_SINGLE_SECTIONS, ENTITY_LIST_SINGLE_COUNT,
                         WORD_OWNED);
    return s.feature_class;
}

// ---- Per-type questions ----------------------------------------------------------------------

std::int32_t entity_list_slot_count(std::int32_t type) {
    // The count the type calls for. The array actually held can differ, since a save adds two
    // slots to it; entity_list_slot_array_count gives the real size.
    return row_of(type).slots;
}

std::int32_t entity_list_reference_count(std::int32_t type) {
    return row_of(type).references;
}

bool entity_list_slot0_index(std::int32_t type, std::int32_t* index) {
    *index = has_slot0(type) ? 0 : -1;
    return has_slot0(type);
}

// Type 1 gives slot 1 and types 3 and 4 give slot 2; for the other types the index is -1 and the
// answer false.
bool entity_list_rule_slot_index(std::int32_t type, std::int32_t* index) {
    *index = row_of(type).rule_slot;
    return *index >= 0;
}

bool entity_list_first_slot_get(const persistent_object* definition, std::int32_t* value) {
    *value = -1;
    // The empty array is ruled out here because entity_list_slot_get reports an error for a slot
    // outside the block.
    if (!has_slot0(entity_list_type_get(definition)) ||
        entity_list_slot_array_count(definition) == 0)
        return false;
    *value = entity_list_slot_get(definition, 0);
    return true;
}

// Answers false with a value of -1 when the node has no definition or its type has no rule slot.
bool entity_list_rule_slot_get(persistent_object* node, std::int32_t* value) {
    *value = -1;
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    std::int32_t index = -1;
    if (definition == nullptr ||
        !entity_list_rule_slot_index(entity_list_type_get(definition), &index))
        return false;
    // A definition whose slot array was never sized keeps no rule.
    if (index >= entity_list_slot_array_count(definition)) return false;
    *value = entity_list_slot_get(definition, index);
    return true;
}

bool entity_list_type_end_slots(std::int32_t type, std::int32_t pair[2]) {
    // On false the pair is left as the caller had it.
    const std::int32_t first = row_of(type).end_slot;
    if (first < 0) return false;
    pair[0] = first;
    pair[1] = first + 1;
    return true;
}

// ---- Record access ---------------------------------------------------------------------------

std::int32_t entity_list_type_get(const persistent_object* definition) {
    return static_cast<std::int32_t>(object_word(definition, ENTITY_LIST_FORM));
}

std::int32_t entity_list_slot_array_count(const persistent_object* definition) {
    return value_block_count(block_at(definition, ENTITY_LIST_SLOTS));
}

std::int32_t entity_list_slot_get(const persistent_object* definition, std::int32_t slot) {
    // The range is that of the block, not of the type, so the two extra slots of a save can be
    // reached through the same access.
    const persistent_object* block = block_at(definition, ENTITY_LIST_SLOTS);
    if (slot < 0 || slot >= value_block_count(block))
        report_error(__FILE__, __LINE__, "slot %d of an entity list of %d slots", slot,
                     value_block_count(block));
    return static_cast<std::int32_t>(value_block_elements(block)[slot]);
}

void entity_list_slot_set(persistent_object* definition, std::int32_t slot, std::int32_t value) {
    persistent_object* block = block_at(definition, ENTITY_LIST_SLOTS);
    if (slot < 0 || slot >= value_block_count(block))
        report_error(__FILE__, __LINE__, "slot %d of an entity list of %d slots", slot,
                     value_block_count(block));
    value_block_elements(block)[slot] = static_cast<std::uint32_t>(value);
}

persistent_object* entity_list_reference_get(const persistent_object* definition,
                                             std::int32_t index) {
    const persistent_object* block = block_at(definition, ENTITY_LIST_REFERENCES);
    // An index out of range gives null instead of an error, unlike the slots, so callers may ask
    // for a reference without checking the size of the array.
    if (index < 0 || index >= value_block_count(block)) return nullptr;
    return object_at(value_block_elements(block)[index]);
}

std::int32_t entity_list_reference_array_count(const persistent_object* definition) {
    return value_block_count(block_at(definition, ENTITY_LIST_REFERENCES));
}

// ---- Sections --------------------------------------------------------------------------------

persistent_object* entity_list_section_record_make(const std::int32_t lists[SIX_LISTS],
                                                   persistent_object* definition,
                                                   persistent_object* node, double a, double,
                                                   std::int32_t index) {
    // The type and the slots of the definition are read here, so both must be stored before its
    // sections are made. The failed lookup leaves -1, which is turned back into 0 for types
    // without a first slot. The unnamed double is ignored.
    std::int32_t first_slot = 0;
    if (!entity_list_first_slot_get(definition, &first_slot)) first_slot = 0;
    return body_record_from_lists(lists[0], lists[1], lists[2], lists[3], lists[4], lists[5],
                                  first_slot, entity_list_type_get(definition), node, a, index);
}

void entity_list_sections_store(const entity_list_section_source sources[5], double value,
                                persistent_object* node, persistent_object* definition) {
    // The first two sources fill the two section arrays, with one record for each element of the
    // source's first list. A source whose first list is 0 leaves an empty block.
    for (std::int32_t array = 0; array < 2; ++array) {
        const std::int32_t* lists = sources[array].lists;
        std::int32_t count = 0, error = 0;
        if (lists[0] != 0) kernel_list_length(&lists[0], &count, &error);
        // Replacing the block deletes the records of an earlier store together with the old array,
        // before the new ones are made.
        persistent_object* block =
            block_replace(definition, ENTITY_LIST_FIRST_SECTIONS + array, owned_block_class, count);
        // The record index runs from 1 as in the kernel's lists, while block elements start at 0:
        // list element 1 goes to block element 0.
        for (std::int32_t i = 1; i <= count; ++i)
            value_block_elements(block)[i - 1] =
                object_id(entity_list_section_record_make(lists, definition, node, value, 0.0, i));
    }
    // The third, fourth and fifth source fill the second, third and first single slot.
    constexpr std::int32_t single_of_source[3] = {1, 2, 0};
    // Each of these sources gives a single record, made from index 1: source 2 goes to single slot
    // 1, source 3 to slot 2 and source 4 to slot 0.
    for (std::int32_t k = 0; k < 3; ++k) {
        const persistent_object* record =
            entity_list_section_record_make(sources[2 + k].lists, definition, node, value, 0.0, 1);
        const std::int32_t word = ENTITY_LIST_SINGLE_SECTIONS + single_of_source[k];
        // The old record is fetched before the word is overwritten, as the word is the only way to
        // it, and deleted once the new one is in place.
        persistent_object* old_record = object_ref(definition, word);
        object_word_set(definition, word, object_id(record));
        if (old_record != nullptr) object_delete(old_record);
    }
}

// The second section array's records, the first's, then the three single slots (null where
// empty); none for a definition of another class.
std::vector<persistent_object*> entity_list_section_records(const persistent_object* definition) {
    if (definition == nullptr || class_is_a(definition->class_id, entity_list_feature_class()) == 0)
        return {};
    std::vector<persistent_object*> records;
    for (const std::int32_t word : {ENTITY_LIST_SECOND_SECTIONS, ENTITY_LIST_FIRST_SECTIONS}) {
        const persistent_object* block = block_at(definition, word);
        for (std::int32_t e = 0; e < value_block_count(block); ++e)
            records.push_back(object_at(value_block_elements(block)[e]));
    }
    // Empty slots are kept as nulls, so the last ENTITY_LIST_SINGLE_COUNT entries are always the
    // single slots in order, and callers must expect nulls.
    for (std::int32_t k = 0; k < ENTITY_LIST_SINGLE_COUNT; ++k)
        records.push_back(object_ref(definition, ENTITY_LIST_SINGLE_SECTIONS + k));
    return records;
}

// The records were handed back (and deleted) by the caller: the sections let go of them without
// deleting them again.
void entity_list_sections_clear(persistent_object* definition) {
    if (definition == nullptr || class_is_a(definition->class_id, entity_list_feature_class()) == 0)
        return;
    for (const std::int32_t word : {ENTITY_LIST_FIRST_SECTIONS, ENTITY_LIST_SECOND_SECTIONS}) {
        persistent_object* block = block_at(definition, word);
        if (block == nullptr) continue;
        // With a count of zero, deleting the block finds no records to delete, although the block
        // owns its elements.
        object_word_set(block, 0, 0);  // word 0 of a value block is its element count
        object_word_set(definition, word, 0);
        object_delete(block);
    }
    // Writing the word directly drops the record without deleting it.
    for (std::int32_t k = 0; k < ENTITY_LIST_SINGLE_COUNT; ++k)
        object_word_set(definition, ENTITY_LIST_SINGLE_SECTIONS + k, 0);
}

// ---- Creation and sizing ---------------------------------------------------------------------

void entity_list_current_node_set(persistent_object* node) {
    entity_list_state.current_node = node;
}

void entity_list_definition_create(const entity_list_create_args& args, std::uint32_t* result,
                                   persistent_object** definition_out, std::int32_t* status) {
    *status = 0;
    *result = 0;
    *definition_out = nullptr;
    // The order of the steps matters: the type decides the slot and reference counts, and the
    // slots and items must be in place before the sections, whose records are made from them.
    persistent_object* definition = object_create(entity_list_feature_class());
    object_word_set(definition, ENTITY_LIST_FORM, static_cast<std::uint32_t>(args.type));
    // Deleting the unfinished definition also deletes the slots and sections it owns. The outputs
    // still hold the 0 and null set at the top, so the caller sees only the status.
    auto fail = [&](std::int32_t code) {
        *status = code;
        object_delete(definition);
    };
    for (std::int32_t k = 0; k < ENTITY_LIST_ITEM_COUNT; ++k) {
        persistent_object* item = nullptr;
        if (const message_code code =
                item_find_for_update(current_container(), args.item_names[k], &item);
            code != 0)
            return fail(code);
        object_word_set(definition, ENTITY_LIST_ITEMS + k, object_id(item));
    }
    const std::int32_t slots = entity_list_slot_count(args.type);
    persistent_object* slot_block =
        block_resize(definition, ENTITY_LIST_SLOTS, int_block_class, slots);
    for (std::int32_t s = 0; s < slots; ++s)
        value_block_elements(slot_block)[s] = static_cast<std::uint32_t>(args.slot_values[s]);
    // The value of the first item goes into each section record, which is why the items are looked
    // up before this point.
    entity_list_sections_store(args.sources,
                               item_value_of(object_ref(definition, ENTITY_LIST_ITEMS)),
                               entity_list_state.current_node, definition);
    const std::int32_t references = entity_list_reference_count(args.type);
    // The ids are gathered here first, so the definition gets its reference block only once all
    // the references exist.
    std::vector<std::uint32_t> made(static_cast<std::size_t>(references), 0);
    for (std::int32_t r = 0; r < references; ++r) {
        persistent_object* reference = nullptr;
        if (const message_code code = container_reference_create_by_id(
                current_container(), args.reference_names[r], &reference);
            code != 0)
            return fail(code);
        made[static_cast<std::size_t>(r)] = object_id(reference);
    }
    persistent_object* reference_block =
        block_resize(definition, ENTITY_LIST_REFERENCES, object_block_class, references);
    std::copy(made.begin(), made.end(), value_block_elements(reference_block));
    std::uint32_t flags = ENTITY_LIST_FLAG_NUMBERED;
    if (args.flag != 0) flags |= ENTITY_LIST_FLAG_SOLID;
    if (ENTITY_LIST_MODULE_SETTING) flags |= ENTITY_LIST_FLAG_SETTING;
    object_word_set(definition, ENTITY_LIST_FLAGS, flags);
    // Registration comes last of the steps that can fail, when the definition already has its
    // items, arrays, sections and flags.
    if (const std::int32_t code =
            engine_definition_register(definition, ENTITY_LIST_ENGINE_FEATURE,
                                       ENTITY_LIST_ENGINE_FIRST_SLOT, ENTITY_LIST_ENGINE_OPTIONS);
        code != 0)
        return fail(code);
    *definition_out = definition;
    // Without a current node the creation still succeeds, and result stays 0.
    if (entity_list_state.current_node == nullptr) return;
    std::int32_t identity = 0;
    node_identity_resolve(entity_list_state.current_node, &identity);
    if (identity != 0) (void)entity_of_kernel_tag(&identity, result);
}

// Fits both arrays to the type the definition now has. Going from type 1 to type 3 cuts the slots
// from 8 to 7 and the references from 8 to 6, keeping the leading elements; added elements start
// at 0.
void entity_list_definition_resize(persistent_object* node) {
    // Runs before the arrays change, while the definition still has its former sizes.
    feature_entities_apply5b(1, 0, node, object_to_handle(node));
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const std::int32_t type = entity_list_type_get(definition);
    const std::int32_t slots = entity_list_slot_count(type);
    const std::int32_t references = entity_list_reference_count(type);
    if (entity_list_slot_array_count(definition) != slots)
        (void)block_resize(definition, ENTITY_LIST_SLOTS, int_block_class, slots);
    if (entity_list_reference_array_count(definition) != references)
        (void)block_resize(definition, ENTITY_LIST_REFERENCES, object_block_class, references);
}

// ---- Slot save and restore -------------------------------------------------------------------

std::int32_t entity_list_slots_save_restore(std::int32_t mode, persistent_object* node,
                                            std::int32_t* values,
                                            six_list_record records[ENTITY_LIST_SAVED_RECORDS]) {
    // The length of the slot array tells whether something is saved: n slots mean no, n + 2 mean
    // yes, the last two holding the tags of the kernel lists. For type 1 that is 8 against 10,
    // with the tags in slots 8 and 9.
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const std::int32_t n = entity_list_slot_count(entity_list_type_get(definition));
    const std::int32_t current = entity_list_slot_array_count(definition);
    constexpr std::int32_t record_words = ENTITY_LIST_SAVED_RECORDS * SIX_LISTS;
    if (mode == ENTITY_LIST_SAVE) {
        // A second save replaces the lists of the first, which would be lost otherwise.
        if (current == n + 2) {
            saved_list_delete(entity_list_slot_get(definition, n));
            saved_list_delete(entity_list_slot_get(definition, n + 1));
        }
        const std::int32_t slot_list = saved_list_new(KERNEL_LIST_INTS);
        // What is saved are the caller's values, not the definition's own slots, which keep their
        // contents through save and restore.
        saved_list_append(slot_list, n, values);
        const std::int32_t record_list = saved_list_new(KERNEL_LIST_INTS);
        // The records are written one after another, SIX_LISTS words each. Only the list tags are
        // saved, not the contents of those lists.
        for (std::int32_t r = 0; r < ENTITY_LIST_SAVED_RECORDS; ++r)
            saved_list_append(record_list, SIX_LISTS, records[r].lists);
        (void)block_resize(definition, ENTITY_LIST_SLOTS, int_block_class, n + 2);
        // The array must have grown to n + 2 before these two writes, since entity_list_slot_set
        // accepts only slots inside the block.
        entity_list_slot_set(definition, n, slot_list);
        entity_list_slot_set(definition, n + 1, record_list);
        return 1;
    }
    if (mode == ENTITY_LIST_RESTORE) {
        if (current == n)
            report_error(__FILE__, __LINE__, "no saved slots of the entity list to restore");
        // Both tags are read before the array shrinks, which drops the slots they are in.
        const std::int32_t slot_list = entity_list_slot_get(definition, n);
        const std::int32_t record_list = entity_list_slot_get(definition, n + 1);
        saved_list_read(slot_list, n, values);
        std::int32_t words[record_words] = {};
        saved_list_read(record_list, record_words, words);
        // Record r takes the words from r * SIX_LISTS up to the start of the next record, the
        // layout the save wrote.
        for (std::int32_t r = 0; r < ENTITY_LIST_SAVED_RECORDS; ++r)
            std::copy(words + r * SIX_LISTS, words + (r + 1) * SIX_LISTS, records[r].lists);
        (void)block_resize(definition, ENTITY_LIST_SLOTS, int_block_class, n);
        // The lists are deleted after their tags have left the slot array, so the definition never
        // names a deleted list. A second restore needs a new save.
        saved_list_delete(slot_list);
        saved_list_delete(record_list);
        return 1;
    }
    // Any other mode changes nothing and only asks whether slots are saved.
    return current != n ? 1 : 0;
}

// ---- Parameters ------------------------------------------------------------------------------

void entity_list_parameters_get(persistent_object* node, persistent_object** single,
                                persistent_object* pair[2]) {
    *single = nullptr;
    // Everything is cleared first, so a type or condition that selects no parameter answers with
    // nulls.
    pair[0] = pair[1] = nullptr;
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const std::int32_t type = entity_list_type_get(definition);
    if (type == 1) {
        // For type 1 slot 3 chooses the role of reference 0: a value of 2 makes it the single
        // parameter, 5 the first of the pair.
        const std::int32_t condition = entity_list_slot_get(definition, 3);
        if (condition == 2) *single = entity_list_reference_get(definition, 0);
        if (condition == 5) pair[0] = entity_list_reference_get(definition, 0);
        if (entity_list_slot_get(definition, 4) == 4)
            pair[0] = entity_list_reference_get(definition, 3);
        return;
    }
    // Types 2 and 5 have no references, so nothing can be selected for them.
    if (type != 3 && type != 4) return;
    // For types 3 and 4 slot 0 decides: 3 gives reference 0 as the single parameter, 4 gives
    // references 0 and 3 as the pair, and other values give none.
    const std::int32_t first = entity_list_slot_get(definition, 0);
    if (first == 3) *single = entity_list_reference_get(definition, 0);
    if (first == 4) {
        pair[0] = entity_list_reference_get(definition, 0);
        pair[1] = entity_list_reference_get(definition, 3);
    }
}

double entity_list_parameter_scaled(const persistent_object* definition) {
    // Reads the same first item whose unscaled value creation puts into the section records; a
    // definition without that item gives 0.
    return item_value_of(object_ref(definition, ENTITY_LIST_ITEMS)) * ENTITY_LIST_PARAMETER_FACTOR;
}

// The integer argument is ignored; the result depends only on the node's definition.
double entity_list_scaled_value(std::int32_t, persistent_object* node) {
    return entity_list_parameter_scaled(object_ref(node, NODE_DEFINITION));
}
