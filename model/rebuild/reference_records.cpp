// Reference records (reference_records.h): the layout per kind, fill and unpack, the listing and
// attachment of the referenced entities and the search for the nodes that reference an entity.
// Owners: the link that node_owner_get finds for the kernel entity of an entity's first data
// word.
#include "model/rebuild/reference_records.h"

#include <algorithm>
#include <cstring>

#include "access/access.h"
#include "entitydb/attachments.h"
#include "entitydb/session.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "services/shared/entity_groups.h"

namespace {

// The text of the container reference every record makes: a fixed value.
constexpr const char* REFERENCE_CONTAINER_TEXT = "1";

// Word groups by their first word and count.
struct WordRun {
    // Index of the run's first word, the same in the record and in the contents: the run {6, 3}
    // covers words 6, 7 and 8.
    std::int32_t first;
    std::int32_t count;
};

// Copies the elements of the block that the word refers to into a vector, so callers can go on
// using the values after the record's block is replaced. Elements are held unsigned in the block
// and come back signed, the reverse of the cast in block_store.
std::vector<std::int32_t> block_values(const persistent_object* record, std::int32_t word) {
    const persistent_object* block = object_ref(record, word);
    const std::int32_t count = value_block_count(block);
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
        values[static_cast<std::size_t>(k)] =
            static_cast<std::int32_t>(value_block_elements(block)[k]);
    return values;
}

// A new block of the values in the word (the old block deleted); an empty list leaves none.
void block_store(persistent_object* record, std::int32_t word,
                 const std::vector<std::int32_t>& values) {
    // The old block is looked up before the word is cleared, and the word is cleared before the
    // block is deleted, so the record never refers to a deleted block. The early return for an
    // empty list then leaves the word at 0.
    persistent_object* old = object_ref(record, word);
    object_word_set(record, word, 0);
    if (old != nullptr) object_delete(old);
    if (values.empty()) return;
    persistent_object* block =
        value_block_create(int_block_class, static_cast<std::int32_t>(values.size()));
    std::uint32_t* elements = value_block_elements(block);
    for (std::size_t k = 0; k < values.size(); ++k)
        elements[k] = static_cast<std::uint32_t>(values[k]);
    // The new block gets the record as its owner before its id goes into the word; the list words
    // are declared as owned in reference_record_class.
    object_owner_set(block, record);
    object_word_set(record, word, object_id(block));
}

// Copies each run word for word to the same index. Zeros are copied too, so a refill overwrites
// older values here, unlike in pair_store_when_set.
void words_store(persistent_object* record, const reference_record_contents* in,
                 std::initializer_list<WordRun> runs) {
    for (const WordRun run : runs)
        for (std::int32_t w = run.first; w < run.first + run.count; ++w)
            object_word_set(record, w, in->words[w]);
}

// The reverse of words_store: words outside the runs keep whatever the caller had in the contents.
void words_load(const persistent_object* record, reference_record_contents* out,
                std::initializer_list<WordRun> runs) {
    for (const WordRun run : runs)
        for (std::int32_t w = run.first; w < run.first + run.count; ++w)
            out->words[w] = object_word(record, w);
}

// The optional pair at the word, written when its entity is set.
void pair_store_when_set(persistent_object* record, const reference_record_contents* in,
                         std::int32_t entity_word, std::int32_t value_word) {
    // The entity decides for both words: when it is 0 neither is touched, even if the value word
    // in the contents is set.
    if (in->words[entity_word] == 0) return;
    object_word_set(record, entity_word, in->words[entity_word]);
    object_word_set(record, value_word, in->words[value_word]);
}

// The owner link of an entity; null when it has none.
persistent_object* entity_owner(std::uint32_t entity) {
    // The way goes from entity to its first data word, which is taken as a kernel tag, and from
    // there to the link. It ends in null at three points: entity 0, data word 0, or a kernel
    // entity for which node_owner_get finds nothing.
    if (entity == 0) return nullptr;
    const entity_tag tag = entity;
    std::int32_t word = 0;
    entity_first_data_word_v(&tag, &word);
    if (word == 0) return nullptr;
    persistent_object* owner = nullptr;
    node_owner_get(word, &owner);
    return owner;
}

// Gives the address of the word itself and not its value, because the list functions change the
// list's head id in place.
std::uint32_t* owners_cell(persistent_object* record) {
    return &object_words(record)[REFERENCE_OWNERS];
}

// Word 0 emptied, then the owners appended in order.
void owners_store(persistent_object* record, std::initializer_list<persistent_object*> owners) {
    // Null owners are skipped, not stored as gaps, so a place in the list does not tell which
    // argument it came from: {null, x} gives a list whose first owner is x.
    object_list_delete_all(owners_cell(record));
    for (persistent_object* owner : owners)
        if (owner != nullptr) object_list_append(owner, owners_cell(record));
}

// The owners in list order. A cell of 0 means that no list exists and gives an empty vector;
// otherwise the cell must refer to a list head, which is asserted before the payload ids are
// turned into objects.
std::vector<persistent_object*> owners_of(const persistent_object* record) {
    std::vector<persistent_object*> owners;
    const std::uint32_t cell = object_word(record, REFERENCE_OWNERS);
    if (cell == 0) return owners;
    object_assert_class(object_at(cell), object_list_head_class());
    for (const std::uint32_t id : object_list_payloads(cell)) owners.push_back(object_at(id));
    return owners;
}

// Replaces the owners in the contents with at most one: a stored list {x, y} gives {x}, and an
// empty list gives an empty one. The count is chosen first because begin() + 1 is not valid on an
// empty vector.
void first_owner_load(const persistent_object* record, reference_record_contents* out) {
    const std::vector<persistent_object*> owners = owners_of(record);
    out->owners.assign(owners.begin(), owners.begin() + (owners.empty() ? 0 : 1));
}

// The kind and the barrier first; the container reference last.
void fill_begin(persistent_object* record, std::int32_t op) {
    // The class is asserted before the first write, so an object of another class is not changed.
    // The kind written here later decides which words entities_of and reference_mode_1_passes
    // read.
    object_assert_class(record, reference_record_class());
    object_barrier(record);
    object_word_set(record, REFERENCE_RECORD_OP, static_cast<std::uint32_t>(op));
}

// Makes the container reference in the current container and stores its id. The status is that of
// making the reference; the fills of 170, 190 and 200 pass it on when the entity has an owner, the
// other fills drop it.
message_code fill_end(persistent_object* record) {
    persistent_object* item = nullptr;
    const message_code code =
        container_reference_create_by_id(current_container(), REFERENCE_CONTAINER_TEXT, &item);
    object_word_set(record, REFERENCE_CONTAINER, object_id(item));
    return code;
}

// The index (from 0) of the entity among the owner's targets when there is more than one; the
// last index when several equal it; 0 otherwise.
std::uint32_t target_index_of(persistent_object* owner, std::uint32_t entity) {
    // Compares kernel tags, not entity tags, hence the first data word. With targets {7, 9, 9} and
    // word 9 the result is 2. A result of 0 can mean the first target, a single target or no
    // match, and link_target_by_index treats 0 as a case of its own.
    const entity_tag tag = entity;
    std::int32_t word = 0;
    entity_first_data_word_v(&tag, &word);
    kernel_tag* targets = nullptr;
    std::int32_t count = 0;
    link_targets_get(owner, link_first_end_identity_get(owner), &targets, &count);
    std::uint32_t index = 0;
    if (count > 1)
        for (std::int32_t k = 0; k < count; ++k)
            if (targets[k] == word) index = static_cast<std::uint32_t>(k);
    // link_targets_get hands over an allocated array, which has to be freed here.
    mem_free(targets);
    return index;
}

// The single-owner fills of kinds 170, 190 and 200: what was written stays when the entity has
// no owner.
message_code owner_fill_end(persistent_object* record, persistent_object* owner) {
    // Without an owner the container reference is still made, but its status gives way to
    // ENTITY_WITHOUT_LINKS, and the record's owners list is left as it was.
    if (owner == nullptr) {
        (void)fill_end(record);
        return ENTITY_WITHOUT_LINKS;
    }
    owners_store(record, {owner});
    return fill_end(record);
}

// The lists keep entities as signed words, so the entity is cast the same way before the
// comparison.
bool holds(const std::vector<std::int32_t>& values, std::uint32_t entity) {
    return std::find(values.begin(), values.end(), static_cast<std::int32_t>(entity)) !=
           values.end();
}

// Collects the entities a record refers to, by kind; counting, listing, attaching and detaching
// all build on it. Duplicates stay in: an entity in both list A and list B of kind 110 comes out
// twice.
std::vector<std::uint32_t> entities_of(const persistent_object* record) {
    std::vector<std::uint32_t> entities;
    const auto add_list = [&](std::int32_t word) {
        for (const std::int32_t e : block_values(record, word))
            entities.push_back(static_cast<std::uint32_t>(e));
    };
    // A single word of 0 means no entity and is left out, whereas list elements are taken as they
    // are.
    const auto add_word = [&](std::int32_t word) {
        if (object_word(record, word) != 0) entities.push_back(object_word(record, word));
    };
    switch (static_cast<std::int32_t>(object_word(record, REFERENCE_RECORD_OP))) {
        case REFERENCE_OP_110:
            add_list(REFERENCE_LIST_A);
            add_list(REFERENCE_LIST_B);
            break;
        case REFERENCE_OP_130:
        case REFERENCE_OP_160:
            add_list(REFERENCE_LIST_A);
            add_word(REFERENCE_ENTITY);
            break;
        case REFERENCE_OP_150:
            add_list(REFERENCE_LIST_A);
            add_list(REFERENCE_LIST_B);
            add_word(REFERENCE_ENTITY);
            add_word(REFERENCE_THIRD_ENTITY);
            // With sub-mode 1 the second entity is not reported; reference_record_unpack_150 reads
            // the first owner for that sub-mode instead.
            if (object_word(record, REFERENCE_SUB_MODE) != 1) add_word(REFERENCE_SECOND_ENTITY);
            break;
        case REFERENCE_OP_170:
            add_list(REFERENCE_LIST_B);
            break;
        // Kinds such as 180, 190 and 200 name their target through the owners list, so they report
        // no entities here.
        default:
            break;
    }
    return entities;
}

// The node's definition when it is a reference record or of a class derived from it, otherwise
// null. Callers take null as "nothing to do"; a node of a wrong class is an assertion and not a
// null.
persistent_object* node_record(const persistent_object* node) {
    object_assert_class(node, model_node_class());
    persistent_object* record = object_ref(node, NODE_DEFINITION);
    if (record == nullptr || class_is_a(record->class_id, reference_record_class()) == 0)
        return nullptr;
    return record;
}

// Mode 1: the record uses the entity as an operand (see reference_nodes_find).
bool reference_mode_1_passes(const persistent_object* record, std::uint32_t entity) {
    const std::vector<std::int32_t> a = block_values(record, REFERENCE_LIST_A);
    switch (static_cast<std::int32_t>(object_word(record, REFERENCE_RECORD_OP))) {
        case REFERENCE_OP_110:
            return true;
        case REFERENCE_OP_130:
        case REFERENCE_OP_160:
            // Fails just when the entity is the single reference entity and is not in list A as
            // well. With REFERENCE_ENTITY 40 and A {12, 15}, entity 12 passes and 40 does not;
            // with A {12, 40} entity 40 passes too.
            return object_word(record, REFERENCE_ENTITY) != entity || holds(a, entity);
        case REFERENCE_OP_150:
            // An entity that matches none of the three single words passes at once. One that
            // matches must also be in list A or list B, so list B is read just for that case.
            if (object_word(record, REFERENCE_ENTITY) != entity &&
                object_word(record, REFERENCE_SECOND_ENTITY) != entity &&
                object_word(record, REFERENCE_THIRD_ENTITY) != entity)
                return true;
            return holds(a, entity) || holds(block_values(record, REFERENCE_LIST_B), entity);
        default:
            return false;
    }
}

}  // namespace

// Looks the class up by name first, so it is defined once and later calls get the same id. The
// word kinds tell the object database that the owners cell and the four words from
// REFERENCE_LIST_A on are owned by the record, while the container reference is a plain reference.
class_id reference_record_class() {
    const class_id known = class_by_name("reference_record");
    if (known != CLASS_NONE) return known;
    const class_id cls =
        class_define("reference_record", definition_root_class(), REFERENCE_RECORD_WORDS);
    class_word_kinds_set(cls, REFERENCE_OWNERS, 1, WORD_OWNED);
    class_word_kinds_set(cls, REFERENCE_LIST_A, 4, WORD_OWNED);
    class_word_kinds_set(cls, REFERENCE_CONTAINER, 1, WORD_REF);
    return cls;
}

// Length of list A for kind 160 from mode p and sub-mode q. For p = 2 it matches what
// reference_record_fill_160 picks: q = 1 gives 3 (items 2, 4, 5), q = 2 gives 2 (items 2, 4), q =
// 3 gives 4 (items 2, 4, 5, 6). Combinations not named here give 5.
std::int32_t reference_160_element_count(std::int32_t p, std::int32_t q) {
    if (p == 1) {
        if (q == 4 || q == 6) return 4;
        if (q == 5 || q == 7 || q == 8) return 3;
        if (q == 9) return 6;
        return 5;
    }
    if (p == 2) {
        if (q == 1) return 3;
        if (q == 2) return 2;
        if (q == 3) return 4;
    }
    return 5;
}

void reference_record_fill_110(persistent_object* record, const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_110);
    block_store(record, REFERENCE_LIST_A, in->list_a);
    block_store(record, REFERENCE_LIST_B, in->list_b);
    words_store(record, in, {{6, 3}, {REFERENCE_MODE, 1}});
    (void)fill_end(record);
}

void reference_record_fill_130(persistent_object* record, const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_130);
    std::vector<std::int32_t> firsts, seconds;
    // Records in the paged file are numbered from 1. Each gives two words that go to the same
    // position in two parallel lists, so entry k of list A belongs to entry k of its values. A
    // count of 0 leaves both list words at 0.
    for (std::int32_t k = 1; k <= in->count; ++k) {
        std::int32_t header[2] = {};
        paged_file_read_record(&in->unit, &k, header, nullptr);
        firsts.push_back(header[0]);
        seconds.push_back(header[1]);
    }
    block_store(record, REFERENCE_LIST_A, firsts);
    block_store(record, REFERENCE_LIST_A_VALUES, seconds);
    pair_store_when_set(record, in, REFERENCE_ENTITY, REFERENCE_ENTITY_VALUE);
    words_store(record, in, {{6, 2}, {11, 6}, {REFERENCE_MODE, 5}});
    (void)fill_end(record);
}

void reference_record_fill_150(persistent_object* record, const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_150);
    block_store(record, REFERENCE_LIST_A, in->list_a);
    block_store(record, REFERENCE_LIST_A_VALUES, in->list_a_values);
    block_store(record, REFERENCE_LIST_B, in->list_b);
    block_store(record, REFERENCE_LIST_B_VALUES, in->list_b_values);
    pair_store_when_set(record, in, REFERENCE_ENTITY, REFERENCE_ENTITY_VALUE);
    pair_store_when_set(record, in, REFERENCE_THIRD_ENTITY, REFERENCE_THIRD_VALUE);
    const std::uint32_t second = in->words[REFERENCE_SECOND_ENTITY];
    // A kernel-side second entity is represented by its owner link, and the two words from
    // REFERENCE_SECOND_ENTITY on are not written. Otherwise those two words are stored and the
    // owners list is not touched. A kernel-side entity without an owner leaves the owners list
    // empty.
    if (second != 0 && entity_handle_kind(second) == ENTITY_HANDLE_KERNEL_SIDE)
        owners_store(record, {entity_owner(second)});
    else
        words_store(record, in, {{REFERENCE_SECOND_ENTITY, 2}});
    // Together {11, 3} and {14, 3} cover words 11 to 16, the same range that kind 130 stores as
    // {11, 6}.
    words_store(record, in, {{6, 2}, {11, 3}, {14, 3}, {REFERENCE_MODE, 4}});
    (void)fill_end(record);
}

void reference_record_fill_160(persistent_object* record, const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_160);
    const std::int32_t p = static_cast<std::int32_t>(in->words[REFERENCE_MODE]);
    const std::int32_t q = static_cast<std::int32_t>(in->words[REFERENCE_SUB_MODE]);
    // Items are addressed from 1, and an item past the end of the list reads as 0, so a short list
    // fills up with zeros.
    const auto item = [&](std::size_t one_based) {
        return one_based <= in->items.size() ? in->items[one_based - 1] : 0;
    };
    std::vector<std::int32_t> elements(static_cast<std::size_t>(reference_160_element_count(p, q)));
    bool owned = true;
    // In mode 1 the items go straight into list A in order, for example items 1 to 6 when q is 9.
    // No links are involved, so owners from an earlier fill are removed.
    if (p == 1) {
        for (std::size_t k = 0; k < elements.size(); ++k) elements[k] = item(k + 1);
        object_list_delete_all(owners_cell(record));
    } else {
        // In the other modes the items come as pairs: 1 and 3 are entities whose owner links are
        // stored, 2 and 4 go into list A, with further items after them for q = 1 and q = 3.
        std::vector<std::int32_t> picked = {item(2), item(4)};
        if (q == 1) picked.push_back(item(5));
        if (q == 3) picked.insert(picked.end(), {item(5), item(6)});
        // The smaller of the two sizes bounds the copy; places not covered stay 0. With p = 2 and
        // q = 4 there are 5 elements, of which 2 are filled.
        std::copy_n(picked.begin(), std::min(picked.size(), elements.size()), elements.begin());
        persistent_object* first = entity_owner(static_cast<std::uint32_t>(item(1)));
        persistent_object* third = entity_owner(static_cast<std::uint32_t>(item(3)));
        owners_store(record, {first, third});
        owned = first != nullptr && third != nullptr;
    }
    block_store(record, REFERENCE_LIST_A, elements);
    // The reference entity is written in mode 1, or when both owner links were found. If either is
    // missing, the pair is left untouched while the rest of the record is still filled.
    if (owned) pair_store_when_set(record, in, REFERENCE_ENTITY, REFERENCE_ENTITY_VALUE);
    words_store(record, in, {{REFERENCE_MODE, 2}, {6, 2}, {9, 2}, {25, 3}});
    (void)fill_end(record);
}

message_code reference_record_fill_170(persistent_object* record,
                                       const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_170);
    words_store(record, in, {{REFERENCE_MODE, 2}, {11, 2}, {6, 1}});
    // Keeps just the first element of list B: {31, 32} is stored as {31}. An empty list removes
    // the old block, and the check is needed because front() on an empty vector is undefined.
    block_store(record, REFERENCE_LIST_B,
                in->list_b.empty() ? std::vector<std::int32_t>{}
                                   : std::vector<std::int32_t>{in->list_b.front()});
    return owner_fill_end(record, entity_owner(in->entity));
}

void reference_record_fill_180(persistent_object* record, const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_180);
    // An entity without an owner leaves an empty owners list and is not reported, as this fill has
    // no status.
    owners_store(record, {entity_owner(in->entity)});
    (void)fill_end(record);
}

message_code reference_record_fill_190(persistent_object* record,
                                       const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_190);
    words_store(record, in, {{REFERENCE_MODE, 1}, {6, 2}});
    persistent_object* owner = entity_owner(in->entity);
    // The sub-mode is worked out here and not taken from the contents: it is the place of the
    // entity's kernel tag among the link's targets, so that the target can be found again from the
    // stored owner and index.
    object_word_set(record, REFERENCE_SUB_MODE,
                    owner == nullptr ? 0 : target_index_of(owner, in->entity));
    return owner_fill_end(record, owner);
}

message_code reference_record_fill_200(persistent_object* record,
                                       const reference_record_contents* in) {
    fill_begin(record, REFERENCE_OP_200);
    words_store(record, in, {{9, 1}, {6, 1}});
    persistent_object* owner = entity_owner(in->entity);
    // Same index as in kind 190, but kept in the mode word.
    object_word_set(record, REFERENCE_MODE,
                    owner == nullptr ? 0 : target_index_of(owner, in->entity));
    return owner_fill_end(record, owner);
}

void reference_record_unpack_110(const persistent_object* record, reference_record_contents* out) {
    out->list_a = block_values(record, REFERENCE_LIST_A);
    out->list_b = block_values(record, REFERENCE_LIST_B);
    words_load(record, out, {{6, 3}, {REFERENCE_MODE, 1}});
}

// Gives back the words alone; the two lists built from the paged file are not copied to the
// contents.
void reference_record_unpack_130(const persistent_object* record, reference_record_contents* out) {
    words_load(record, out, {{REFERENCE_MODE, 5}, {11, 6}, {6, 2}});
}

void reference_record_unpack_140(const persistent_object* record, reference_record_contents* out) {
    words_load(record, out, {{6, 2}});
    first_owner_load(record, out);
}

void reference_record_unpack_150(const persistent_object* record, reference_record_contents* out) {
    out->list_a = block_values(record, REFERENCE_LIST_A);
    out->list_a_values = block_values(record, REFERENCE_LIST_A_VALUES);
    out->list_b = block_values(record, REFERENCE_LIST_B);
    out->list_b_values = block_values(record, REFERENCE_LIST_B_VALUES);
    words_load(record, out,
               {{REFERENCE_ENTITY, 4},
                {REFERENCE_THIRD_ENTITY, 1},
                {REFERENCE_THIRD_VALUE, 1},
                {6, 2},
                {11, 3},
                {14, 3},
                {REFERENCE_MODE, 4}});
    // The sub-mode is read from the contents, so it has to be tested after words_load. For other
    // sub-modes the owners in the contents are not touched.
    if (out->words[REFERENCE_SUB_MODE] == 1) first_owner_load(record, out);
}

void reference_record_unpack_160(const persistent_object* record, reference_record_contents* out) {
    out->list_a = block_values(record, REFERENCE_LIST_A);
    words_load(record, out, {{REFERENCE_MODE, 2}, {REFERENCE_ENTITY, 2}, {25, 3}, {9, 2}, {6, 2}});
    // Mode 2 needs all stored owners, since the fill may have kept two links; the other kinds read
    // the first one at most.
    if (out->words[REFERENCE_MODE] == 2) out->owners = owners_of(record);
}

void reference_record_unpack_170(const persistent_object* record, reference_record_contents* out) {
    words_load(record, out, {{REFERENCE_MODE, 2}, {11, 2}, {6, 1}});
    const std::uint32_t mode = out->words[REFERENCE_MODE];
    // List B is handed out for modes 4 and 5; for other modes the caller's list_b keeps what it
    // held.
    if (mode == 4 || mode == 5) out->list_b = block_values(record, REFERENCE_LIST_B);
    first_owner_load(record, out);
}

void reference_record_unpack_180(const persistent_object* record, reference_record_contents* out) {
    first_owner_load(record, out);
}

void reference_record_unpack_190(const persistent_object* record, reference_record_contents* out) {
    words_load(record, out, {{REFERENCE_MODE, 2}, {6, 2}});
    first_owner_load(record, out);
}

void reference_record_unpack_200(const persistent_object* record, reference_record_contents* out) {
    words_load(record, out, {{9, 1}, {6, 1}, {REFERENCE_MODE, 1}});
    first_owner_load(record, out);
}

// Turns a stored owner and index back into a kernel tag. Index 0 goes through link_target_find, as
// it does not promise a match in the list of targets. With 3 targets, indexes 1 and 2 pick from
// the array; 3 or a negative index leaves the target at 0, as does a null link.
void link_target_by_index(const std::int32_t* index, persistent_object* const* link,
                          std::int32_t* target) {
    *target = 0;
    if (*link == nullptr) return;
    const kernel_tag identity = link_first_end_identity_get(*link);
    if (*index == 0) {
        link_target_find(*link, identity, target);
        return;
    }
    kernel_tag* targets = nullptr;
    std::int32_t count = 0;
    link_targets_get(*link, identity, &targets, &count);
    if (*index > 0 && *index < count) *target = targets[*index];
    mem_free(targets);
}

void reference_record_entities_count(const persistent_object* record, std::int32_t* count) {
    *count = static_cast<std::int32_t>(entities_of(record).size());
}

// Writes without knowing the size of the array, so the caller must provide room for the number
// given by reference_record_entities_count, duplicates included, and must not change the record in
// between.
void reference_record_entities_get(const persistent_object* record, std::int32_t* count,
                                   std::uint32_t* array) {
    const std::vector<std::uint32_t> entities = entities_of(record);
    *count = static_cast<std::int32_t>(entities.size());
    std::copy(entities.begin(), entities.end(), array);
}

// Works from the node instead of the record and allocates the array with mem_alloc; the caller has
// to free it. A node without a reference record, or a record without entities, gives count 0 and a
// null array.
void reference_record_entities(const persistent_object* node, std::int32_t* count,
                               std::uint32_t** array) {
    *count = 0;
    *array = nullptr;
    const persistent_object* record = node_record(node);
    if (record == nullptr) return;
    const std::vector<std::uint32_t> entities = entities_of(record);
    if (entities.empty()) return;
    *count = static_cast<std::int32_t>(entities.size());
    *array = static_cast<std::uint32_t*>(
        mem_alloc(static_cast<std::int32_t>(entities.size() * sizeof(std::uint32_t))));
    std::copy(entities.begin(), entities.end(), *array);
}

void reference_record_attach(persistent_object* const* node) {
    const persistent_object* record = node_record(*node);
    if (record == nullptr) return;
    const std::uint32_t handle = object_to_handle(*node);
    for (const std::uint32_t entity : entities_of(record))
        if (attachment_has(handle, entity) == 0) attachment_add(handle, entity);
}

// Reads the entities from the record as it is now, so it has to run before the record is refilled
// or replaced; otherwise attachments to the earlier entities would stay. For a repeated entity the
// first round removes the attachment and the test skips the second.
void reference_record_detach(persistent_object* const* node) {
    const persistent_object* record = node_record(*node);
    if (record == nullptr) return;
    const std::uint32_t handle = object_to_handle(*node);
    for (const std::uint32_t entity : entities_of(record))
        if (attachment_has(handle, entity) != 0) attachment_remove(handle, entity);
}

void reference_record_links_join(persistent_object* const* node, std::int32_t* status) {
    *status = 0;
    const persistent_object* record = node_record(*node);
    if (record == nullptr) return;
    for (persistent_object* owner : owners_of(record)) {
        // Just one-ended links have the referrers word used below, so other owners are passed
        // over.
        if (owner == nullptr || class_is_a(owner->class_id, link_one_ended_class()) == 0) continue;
        object_barrier(owner);
        // Find-or-append makes repeated calls harmless: the node is in the link's referrers once.
        object_list_find_or_append(*node, &object_words(owner)[LINK_ONE_REFERRERS]);
    }
}

// Starts from the entity's attachments, so it finds nodes that reference_record_attach has been
// run for. Handles are narrowed to live objects of this store, then to nodes of the reference type
// with a reference record. The result is a mem_alloc array that the caller frees, or null with
// count 0.
persistent_object** reference_nodes_find(std::uint32_t entity, std::int32_t mode,
                                         std::int32_t* count) {
    *count = 0;
    const std::int32_t attached = attachment_count(entity);
    if (attached <= 0) return nullptr;
    std::vector<std::uint32_t> handles(static_cast<std::size_t>(attached));
    std::int32_t total = 0;
    attachment_list(entity, attached, 0, attachment_kind_1, handles.data(), nullptr, &total);
    std::vector<persistent_object*> nodes;
    for (const std::uint32_t handle : handles) {
        // Local to this partition: a handle of this session's store (the store hands its
        // objects the entity database's handles, never the services' partition's).
        if (store_handle_is_live(handle) == 0) continue;
        persistent_object* node = store_handle_object(handle);
        if (node == nullptr || class_is_a(node->class_id, model_node_class()) == 0 ||
            !node_type_is(node, type_name_reference))
            continue;
        const persistent_object* record = node_record(node);
        if (record == nullptr) continue;
        // Modes other than 1 apply no further test, so each reference node attached to the entity
        // is accepted.
        if (mode == 1 && !reference_mode_1_passes(record, entity)) continue;
        // Keeps each node once, in the order in which the attachments were listed.
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
    if (nodes.empty()) return nullptr;
    *count = static_cast<std::int32_t>(nodes.size());
    auto** array = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(nodes.size() * sizeof(persistent_object*))));
    std::copy(nodes.begin(), nodes.end(), array);
    return array;
}
