// Reference attributes and inverse links: the rules that keep both sides of a reference in step
// (inverse entries, counted references, attachments of managed values), the cascade that removes
// a dependent entity when its last referrer lets go, and the public routines that append,
// insert, read, search, replace, delete, move and copy references. The engine (attr_engine.h)
// grows and shrinks the nodes and calls back into inverse_link_remove for every reference row it
// deletes.
#include "entitydb/refs.h"

#include <cstdio>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/attr_values_inner.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "entitydb/room_links.h"
#include "entitydb/worksets.h"
#include "entitydb/record_tests_inner.h"
#include "runtime/log.h"

using entitydb_inner::is_stub;

using namespace attr_values_detail;

namespace {
struct RefsState {
    std::uint8_t same_store_skip = 0;  // while set, references between containers pass
};

// The parts of a node that hold references: which kind, and how to reach element i.
enum class Holder {
    single_reference,
    reference_array,
    single_row,
    row_list,
    managed_single,
    managed_array,
    none
};
}  // namespace
// One instance for the whole program, zero at start-up, so references between containers are
// refused until ref_same_store_skip_set is called.
static constinit RefsState refs_state;

// ---- Reading and writing the references of a node ---------------------------------------------

static Holder holder_of(const persistent_object* node) {
    // The answer follows the node's own kind and not its key, so code that has found a node can
    // pick an access path without testing key bits again.
    switch (attribute_node_kind_of(node)) {
        case NODE_SINGLE_REFERENCE:
            return Holder::single_reference;
        case NODE_REFERENCE_ARRAY:
            return Holder::reference_array;
        case NODE_SINGLE_ROW:
            return Holder::single_row;
        case NODE_ROW_LIST:
            return Holder::row_list;
        case NODE_MANAGED_SINGLE:
        // Counted and uncounted managed nodes store their handles alike. Whether a handle is also
        // attached is decided from the key's inverse mode, in references_fill and handle_replace.
        case NODE_MANAGED_COUNTED_SINGLE:
            return Holder::managed_single;
        case NODE_MANAGED_ARRAY:
        case NODE_MANAGED_COUNTED_ARRAY:
            return Holder::managed_array;
        // Any other kind yields none. The accessors that switch on the holder refuse such a node,
        // but holder_is_single answers false for it, so reference_rows would still ask for its
        // element count.
        default:
            return Holder::none;
    }
}

// For these holders the index passed to the accessors is ignored, because the node has one value
// and no element list.
static bool holder_is_single(Holder holder) {
    return holder == Holder::single_reference || holder == Holder::single_row ||
           holder == Holder::managed_single;
}

// The row record of zero-based row index of a list node.
static persistent_object* row_of(const persistent_object* node, std::int32_t index) {
    // A single-row node has the record itself as its value. A list node has an array of object
    // ids, so an element must go through object_at to become a record.
    if (holder_of(node) == Holder::single_row) return attr_object_get(node, node_value_key(node));
    return object_at(attr_list_get(node, node_value_key(node), index));
}

// The word of a row record that holds the row's reference (the field at position 1).
static std::uint32_t* row_reference_word(persistent_object* row, attribute_key key) {
    // The position comes from the key's field description, so the row layout is not fixed here. A
    // key without a field there, or with a field of another type, ends in a report and no pointer
    // is returned.
    const field_descriptor* field = reference_field_of(key);
    if (field == nullptr || field->field_type != FIELD_REFERENCE)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_FIELD_TYPE,
                          "attribute %s: its rows have no reference at position 1",
                          attr_key_text(key));
    return row_field_address(row, *field, key);
}

// Reads the target at a zero-based index, through the row record when the node holds rows. Managed
// nodes are refused here because they hold handles and not objects; handle_at reads those.
persistent_object* attr_values_detail::reference_at(const persistent_object* node,
                                                    std::int32_t index) {
    const attribute_key key = attribute_node_key(node);
    switch (holder_of(node)) {
        case Holder::single_reference:
            return object_at(attribute_node_value(node));
        case Holder::reference_array:
            return object_at(attr_list_get(node, node_value_key(node), index));
        case Holder::single_row:
        case Holder::row_list:
            return object_at(*row_reference_word(row_of(node, index), key));
        default:
            key_refused(key, "reference");
    }
}

// Writes the forward side alone. The target's inverse entry or count is left as it is, so a caller
// that changes a target must pair this with inverse_link_remove and inverse_link_add, as
// reference_replace does.
void attr_values_detail::reference_set(persistent_object* node, std::int32_t index,
                                       persistent_object* target) {
    const attribute_key key = attribute_node_key(node);
    switch (holder_of(node)) {
        case Holder::single_reference:
            object_ref_set(node, NODE_WORD_VALUE, target);
            return;
        case Holder::reference_array:
            attr_list_set(node, node_value_key(node), index, object_id(target));
            return;
        case Holder::single_row:
        case Holder::row_list: {
            persistent_object* row = row_of(node, index);
            const std::uint32_t* word = row_reference_word(row, key);
            // object_ref_set takes a word number within the object, so the address is turned back
            // into one by subtraction: a field that starts three words after object_words(row)
            // gives 3.
            object_ref_set(row, static_cast<std::int32_t>(word - object_words(row)), target);
            return;
        }
        default:
            key_refused(key, "reference");
    }
}

// The handle a managed node holds at the zero-based index.
static std::uint32_t handle_at(const persistent_object* node, std::int32_t index) {
    // Expects a managed node. Whatever is not a managed single is read as an element list, so
    // callers establish the holder first.
    if (holder_of(node) == Holder::managed_single)
        return attr_handle_get(node, node_value_key(node));
    return attr_list_get(node, node_value_key(node), index);
}

// Stores the handle and nothing more; attachment_add and attachment_remove are left to
// references_fill and handle_replace.
static void handle_set(persistent_object* node, std::int32_t index, std::uint32_t handle) {
    if (holder_of(node) == Holder::managed_single)
        attr_handle_set(node, node_value_key(node), handle);
    else
        attr_list_set(node, node_value_key(node), index, handle);
}

// A one-value node counts as one row even when its reference is null, so loops over the rows must
// be ready for a null target.
std::int32_t attr_values_detail::reference_rows(const persistent_object* node) {
    return holder_is_single(holder_of(node)) ? 1 : node_elements(node);
}

// ---- Reports ------------------------------------------------------------------------------------

static void reference_key_test(attribute_key key, const char* routine) {
    if (!attribute_key_is_reference(key)) key_refused(key, routine);
}
// Stricter than reference_key_test: managed keys are refused as well. It guards the routines that
// go on to work with target records and inverse entries, which a managed handle does not have
// here.
static void plain_reference_test(attribute_key key, const char* routine) {
    if (!attribute_key_is_plain_reference(key)) key_refused(key, routine);
}

// Does not return, so callers need no branch after it. The row is reported as the caller numbers
// it, from 1.
[[noreturn]] static void rows_refused(const char* routine, attribute_key key, std::int32_t row,
                                      std::int32_t n, std::int32_t present) {
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                      "%s: attribute %s: %d rows from row %d, %d present", routine,
                      attr_key_text(key), n, row, present);
}

// Rows row to row + n - 1 (from 1) of a one-value node (row 1, n 1 only) or of rows rows.
static void rows_test(bool single, std::int32_t rows, attribute_key key, std::int32_t row,
                      std::int32_t n, const char* routine) {
    // A one-value node accepts exactly row 1 with n 1; even n 0 is refused here, although a list
    // accepts it.
    if (single) {
        if (row != 1 || n != 1) rows_refused(routine, key, row, n, 1);
        return;
    }
    // The sum is formed in 64 bits so that a large row and n cannot wrap round and pass. With 5
    // rows, row 4 and n 2 give 3 + 2 = 5 and pass, n 3 gives 6 and is refused. Row 6 with n 0
    // gives 5 and passes as an empty range.
    if (row < 1 || n < 0 || static_cast<std::int64_t>(row) - 1 + n > rows)
        rows_refused(routine, key, row, n, rows);
}

// ---- Rules --------------------------------------------------------------------------------------

void ref_same_store_skip_set(std::uint8_t flag) {
    // The flag stays in force for later calls until it is set again, so a caller that wants it for
    // one operation has to put it back.
    refs_state.same_store_skip = flag;
}

// Returns quietly when the reference is allowed and reports otherwise. It changes nothing, so
// callers run it before they store the target.
void ref_target_check(persistent_object* referrer, persistent_object* target, attribute_key key) {
    if (target == nullptr) return;
    plain_reference_test(key, "ref_target_check");
    if (refs_state.same_store_skip != 0) return;
    // A shared owner settles the common case without looking up container ids. A null referrer
    // passes neither this test nor the next, so with the switch off its non-null target is
    // refused.
    if (referrer != nullptr && referrer->owner == target->owner) return;
    if (referrer != nullptr && object_container_id(referrer) == object_container_id(target)) return;
    report_error_code(__FILE__, __LINE__, ENTITY_OTHER_CONTAINER,
                      "entity %u refers to entity %u of another container under %s",
                      reference_tag(referrer), reference_tag(target), attr_key_text(key));
}

// Gives the cascade argument for the next level down: one level becomes none, so the entities
// below are left alone, while every level is handed on unchanged. inverse_link_remove returns
// before this call when its own cascade is none.
std::int32_t cascade_mode_map(std::int32_t cascade) {
    switch (cascade) {
        case CASCADE_NONE:
            return 0;
        case CASCADE_ONE_LEVEL:
            return CASCADE_NONE;
        case CASCADE_EVERY_LEVEL:
            return CASCADE_EVERY_LEVEL;
        default:
            break;
    }
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_CASCADE, "cascade argument %d", cascade);
}

// Hands the argument back unchanged, so the test can stand inside an expression. It relies on the
// cascade values forming one unbroken range.
std::int32_t cascade_mode_check(std::int32_t cascade) {
    if (cascade < CASCADE_NONE || cascade > CASCADE_EVERY_LEVEL)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_CASCADE, "cascade argument %d", cascade);
    return cascade;
}

// ---- Adding an inverse link ---------------------------------------------------------------------

// The inverse key under which a reference of the key is recorded on its target: it must carry
// the key's attribute number (inverse key 0 passes while the optional-inverse switch is set) and
// be a plain reference without the list bit. Answers whether an entry is to be recorded.
static bool inverse_key_check(attribute_key key, attribute_key inverse_key) {
    const std::int32_t mode = attribute_key_inverse_mode(key);
    // A counted key keeps a number on the target in place of an entry, so the inverse key is not
    // looked at.
    if (mode == INVERSE_MODE_COUNTED) return false;
    if (mode == INVERSE_MODE_REFUSED)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_INVERSE_MODE,
                          "attribute %s: inverse mode %d", attr_key_text(key), mode + 1);
    // The two sides of a reference share the attribute number, so different numbers mean that the
    // keys do not belong together.
    if (attribute_key_number(inverse_key) != attribute_key_number(key)) {
        if (inverse_key == 0 && inverse_optional_get() != 0) return false;
        char forward_text[192];
        // The first text is copied before attr_key_text is called again, so the message does not
        // depend on what the second call does with its result. A text longer than 191 characters
        // is cut.
        std::snprintf(forward_text, sizeof forward_text, "%s", attr_key_text(key));
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                          "attribute %s has no inverse side under %s", forward_text,
                          attr_key_text(inverse_key));
    }
    if (!attribute_key_is_plain_reference(inverse_key) || attribute_key_is_list(inverse_key))
        key_refused(inverse_key, "inverse_link_add");
    return true;
}

// Records one entry, or one count, for one stored reference and does not look for an earlier one.
// A referrer that names the same target twice is therefore listed twice, which matches
// inverse_entry_remove taking one entry away per call.
void inverse_link_add(persistent_object* referrer, attribute_key key, attribute_key inverse_key,
                      persistent_object* target) {
    if (target == nullptr) return;
    // The count alone is the inverse side here. is_dependent reads it later to decide whether the
    // target may go.
    if (attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED) {
        entity_record_counted_refs_set(
            target, static_cast<std::int16_t>(entity_record_counted_refs(target) + 1));
        return;
    }
    // Checked before the row is appended, so that a refused key leaves the target unchanged.
    if (!inverse_key_check(key, inverse_key)) return;
    std::int32_t first = 0;
    // Asks for one more element and receives its zero-based index in first. The node is created
    // when this is the target's first referrer under the key.
    persistent_object* node = attr_find_or_create(target, inverse_key, 1, &first);
    reference_set(node, first, referrer);
}

// ---- Removing an inverse link -------------------------------------------------------------------

[[noreturn]] static void referrer_missing(message_code code, attribute_key key,
                                          const persistent_object* referrer,
                                          const persistent_object* target) {
    // The caller chooses the code because it is read again later: attr_delete_ref_row_checked
    // tells a damaged inverse side from other failures by it.
    report_error_code(__FILE__, __LINE__, code, "entity %u does not list entity %u under %s",
                      reference_tag(target), reference_tag(referrer), attr_key_text(key));
}

static bool is_marked(const pending_marks* marks, std::int32_t index) {
    // The marks are packed 32 to a word: index 37 is bit 5 of word 1. An index at or past the
    // number of bits counts as unmarked.
    return index < marks->bits && ((marks->marks[index / 32] >> (index % 32)) & 1u) != 0;
}

// The first row of an inverse array or list that names the referrer and is not marked for
// deletion already (a marked row belongs to a deletion under way); -1 when there is none.
static std::int32_t entry_of(const persistent_object* node, const persistent_object* referrer,
                             const pending_marks* marks) {
    const std::int32_t rows = node_elements(node);
    // A reference array is searched in its block directly: inverse arrays grow long.
    const std::uint32_t* elements = nullptr;
    // The pointer stays null for the other holders, which makes the loop below fall back to
    // reference_at.
    if (holder_of(node) == Holder::reference_array)
        elements = value_block_elements(object_at(attribute_node_value(node)));
    // The words of the block are object ids, so the referrer's id is compared and no element has
    // to be turned into an object.
    const std::uint32_t wanted = object_id(referrer);
    for (std::int32_t at = 0; at < rows; ++at) {
        // When a referrer is listed twice and its first entry is marked, the search goes on to the
        // second. Two removals thus mark two entries and not the same one twice.
        if (marks != nullptr && is_marked(marks, at)) continue;
        const bool found =
            elements != nullptr ? elements[at] == wanted : reference_at(node, at) == referrer;
        if (found) return at;
    }
    return -1;
}

// Takes element `at` out of an inverse reference array: the last element moves into the hole
// when the array is registered as unordered, otherwise the elements above move down.
static void array_element_drop(persistent_object* node, std::int32_t at) {
    // Dropping element 1 of A, B, C, D leaves A, D, C for an unordered key and A, C, D for the
    // others. The first way costs the same for a long array as for a short one, but gives up the
    // order of the entries.
    const attr_key value_key = node_value_key(node);
    const std::int32_t last = node_elements(node) - 1;
    if (unordered_inverse_flag(unordered_inverse_index(attribute_node_key(node))) == 0 ||
        at == last) {
        // The last element leaves no hole, so the plain removal serves both kinds of array.
        attr_array_remove(node, value_key, at, 1);
        return;
    }
    persistent_object* block = object_at(attribute_node_value(node));
    // The block is written directly below, past attr_list_set, so the barrier has to come before
    // the first write.
    object_barrier(block);
    std::uint32_t* elements = value_block_elements(block);
    elements[at] = elements[last];
    // Cleared before the array shrinks, so that the moved reference does not stand in two places
    // when attr_array_resize cuts off the last word.
    elements[last] = 0;
    // References to stubs are tracked by the block and word that hold them. This one now lies at
    // another word, so the record of its place has to move too.
    if (is_stub(object_at(elements[at])))
        stub_reference_move(block, value_block_word(block, last), block,
                            value_block_word(block, at));
    // last is also the new number of elements: four elements give last 3, and three remain.
    attr_array_resize(node, value_key, last);
}

// One entry naming the referrer leaves the target's inverse node.
static void inverse_entry_remove(persistent_object* referrer, attribute_key key,
                                 persistent_object* target) {
    // Works on whichever inverse node the target holds for the forward key. The entry is found and
    // checked before anything changes, so a missing referrer is reported with the node intact.
    persistent_object* node = attr_inverse_node_get(target, key);
    const Holder holder = holder_of(node);
    if (holder == Holder::single_reference || holder == Holder::single_row) {
        if (reference_at(node, 0) != referrer)
            referrer_missing(holder == Holder::single_reference ? ENTITY_INVERSE_NOT_BACK
                                                                : ENTITY_REFERRER_MISSING,
                             key, referrer, target);
        // The one entry is the whole node, so the node leaves the target. still_referred takes the
        // mere presence of an inverse node as a reference, and an emptied one would keep the
        // target alive.
        attr_node_unlink(target, node);
        return;
    }
    if (holder != Holder::reference_array && holder != Holder::row_list)
        key_refused(attribute_node_key(node), "inverse_link_remove");
    // A node under deletion (its rows being marked) only has the entry marked: its owner closes
    // the gaps, and moving rows now would move them under its feet.
    pending_marks* marks = pending_marks_find(node);
    // The marks are passed in so that an entry already claimed by the running deletion is not
    // found again.
    const std::int32_t at = entry_of(node, referrer, marks);
    if (at < 0) referrer_missing(ENTITY_REFERRER_MISSING, key, referrer, target);
    if (marks != nullptr) {
        // The number of elements stays the same until the running deletion ends, and
        // still_referred goes on seeing the node until it is unlinked.
        pending_mark_set(marks, at);
        return;
    }
    // Removing the last entry unlinks the node and does not leave an empty one, for the same
    // reason as with a single reference.
    if (node_elements(node) == 1) {
        attr_node_unlink(target, node);
        return;
    }
    if (holder == Holder::row_list)
        attr_array_remove(node, node_value_key(node), at, 1);  // deletes the row record too
    else
        array_element_drop(node, at);
}

// A dependent entity lives only while something refers to it: state 2 without either hold and
// without counted references.
static bool is_dependent(const persistent_object* entity) {
    // Both hold bits must be clear and the count must be zero; any one of these keeps the entity
    // alive. Inverse entries are not looked at here, so inverse_link_remove asks still_referred as
    // well.
    const std::uint16_t status = entity_record_status(entity);
    return (status & ENTITY_STATE_MASK) == ENTITY_STATE_OPEN &&
           (status & (ENTITY_STATUS_HELD | ENTITY_STATUS_REFUSED)) == 0 &&
           entity_record_counted_refs(entity) == 0;
}

// Finding one inverse node is enough and its entries are not read. This holds because
// inverse_entry_remove unlinks a node together with its last entry.
static bool still_referred(const persistent_object* entity) {
    for (const persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        if (attribute_key_is_plain_reference(key) &&
            attribute_key_inverse_mode(key) == INVERSE_MODE_INVERSE)
            return true;
    }
    return false;
}

// The marker in the ring's previous word shows that the entity has been put on the deleted chain.
// Without this test a cascade that reaches the same entity by two paths could try to remove it
// twice.
static bool on_deleted_chain(const persistent_object* entity) {
    return object_words(entity)[ENTITY_WORD_RING_PREVIOUS] == deleted_link_marker;
}

// The target lets go of one reference first, and after that the question is asked whether it still
// has a reason to exist. deleted carries the chain of the running delete operation down to nested
// removals.
void inverse_link_remove(persistent_object* referrer, attribute_key key, persistent_object* target,
                         std::int32_t inverse_mode, std::int32_t cascade,
                         persistent_object** deleted) {
    // A stub is left alone altogether: neither its count nor its entries are touched, and it does
    // not cascade.
    if (target == nullptr || object_is_stub(target)) return;
    plain_reference_test(key, "inverse_link_remove");
    const std::int32_t mode = attribute_key_inverse_mode(key);
    // Counted down before is_dependent is asked below. A target with a count of 1 thus reaches 0
    // here and can go with this very reference.
    if (mode == INVERSE_MODE_COUNTED)
        entity_record_counted_refs_set(
            target, static_cast<std::int16_t>(entity_record_counted_refs(target) - 1));
    else
        inverse_entry_remove(referrer, key, target);
    // With the other delete modes the target loses its entry or count and stays, whatever the
    // cascade argument says.
    const bool cascading_delete =
        inverse_mode == DELETE_AND_DROP || inverse_mode == DELETE_TO_WORKING_SET;
    // A key in inverse mode does not cascade: taking an entry off the dependent's side must not
    // delete the entity that refers to it.
    const bool cascading_key = mode == INVERSE_MODE_FORWARD || mode == INVERSE_MODE_COUNTED;
    if (!cascading_delete || !cascading_key || cascade == CASCADE_NONE) return;
    // These tests belong after the removal above; asked earlier, the reference that is just going
    // would still hold the target.
    if (!is_dependent(target) || on_deleted_chain(target) || still_referred(target)) return;
    if (inverse_mode == DELETE_TO_WORKING_SET) {
        // The target's tag is noted in the working set and the entity stays for now; removing it
        // is left to whoever processes the set.
        set_member_add(entity_record_tag(target));
        return;
    }
    // The target's own references are released with the mapped cascade. Starting from one level,
    // the target goes but what it refers to stays; starting from every level, the chain continues.
    entity_remove_from_container(target, 0, cascade_mode_map(cascade), deleted);
}

// Changes who an entry names without removing and adding it. The entry keeps its row, and the
// target is at no point without its referrer, so no cascade can start.
void inverse_link_retarget(persistent_object* target, attribute_key key,
                           persistent_object* old_referrer, persistent_object* new_referrer) {
    persistent_object* node = attr_inverse_node_get(target, key);
    const std::int32_t rows = reference_rows(node);
    for (std::int32_t at = 0; at < rows; ++at) {
        if (reference_at(node, at) != old_referrer) continue;
        reference_set(node, at, new_referrer);
        // One call changes one entry. If the old referrer is listed twice, the first call changes
        // the first entry and the second call the other, which is why attr_node_move calls once
        // per row.
        return;
    }
    report_error(__FILE__, __LINE__, "entity %u lists no entity %u under %s to become entity %u",
                 reference_tag(target), reference_tag(old_referrer), attr_key_text(key),
                 reference_tag(new_referrer));
}

// ---- Storing references -------------------------------------------------------------------------

// The targets of n tags, resolved for writing (tag 0: none) and checked against the referrer,
// and the inverse key checked when links are to be kept, before anything is stored: a refused
// target or key leaves both sides as they were.
static std::vector<persistent_object*> targets_resolve(persistent_object* referrer,
                                                       attribute_key key,
                                                       const attribute_key* inverse_key,
                                                       std::int32_t n, const entity_tag* tags) {
    // The vector starts as n null pointers. For managed keys it is returned that way, since
    // references_fill takes those values straight from the tags.
    std::vector<persistent_object*> targets(static_cast<std::size_t>(n));
    if (!attribute_key_is_plain_reference(key)) return targets;
    // Called for its reports; the answer whether an entry is due is asked again by
    // inverse_link_add.
    if (inverse_key != nullptr) inverse_key_check(key, *inverse_key);
    for (std::int32_t at = 0; at < n; ++at) {
        targets[at] = handle_object_unshared_checked(tags[at], 0);
        ref_target_check(referrer, targets[at], key);
    }
    return targets;
}

// Fills n rows from the zero-based index first: plain references are stored and, with `link`,
// linked back; managed values are stored as handles and, unless the key counts them, attached
// to the referrer.
static void references_fill(persistent_object* referrer, entity_tag referrer_tag,
                            persistent_object* node, attribute_key key, attribute_key inverse_key,
                            std::int32_t first, std::int32_t n, const entity_tag* tags,
                            const std::vector<persistent_object*>& targets, bool link) {
    const Holder holder = holder_of(node);
    if (attribute_key_is_plain_reference(key)) {
        // A null target is stored as an empty reference, and inverse_link_add returns at once for
        // it, so tag 0 needs no branch of its own.
        for (std::int32_t at = 0; at < n; ++at) {
            reference_set(node, first + at, targets[at]);
            if (link) inverse_link_add(referrer, key, inverse_key, targets[at]);
        }
        return;
    }
    // A key that is not plain must have a managed node behind it, since handle_set would write a
    // handle into anything else as a list element.
    if (holder != Holder::managed_single && holder != Holder::managed_array)
        key_refused(key, "managed reference");
    // The link argument plays no part for managed values: handles are attached even for
    // attr_insert_refs_raw, unless the key counts them. Handle 0 stands for no value and is not
    // attached.
    const bool attached = attribute_key_inverse_mode(key) != INVERSE_MODE_COUNTED;
    for (std::int32_t at = 0; at < n; ++at) {
        handle_set(node, first + at, tags[at]);
        if (attached && tags[at] != 0) attachment_add(referrer_tag, tags[at]);
    }
}

void attr_append_refs(const entity_tag* tag, const attribute_key* key,
                      const attribute_key* inverse_key, const std::int32_t* n,
                      const entity_tag* tags, std::int32_t* first_row_out) {
    static const char routine[] = "attr_append_refs";
    reference_key_test(*key, routine);
    persistent_object* referrer = handle_object_unshared(*tag, 0);
    // With n 0 no node is created and first_row_out keeps the value it had.
    if (*n == 0) return;
    if (*n < 0) rows_refused(routine, *key, 0, *n, 0);
    std::vector<persistent_object*> targets;
    // Has to precede attr_find_or_create: a refused target would otherwise leave new, empty rows
    // on the referrer.
    targets = targets_resolve(referrer, *key, inverse_key, *n, tags);
    std::int32_t first = 0;
    // first is the zero-based index of the first new row, and the caller receives it from 1. With
    // 3 rows present and n 2, first is 3 and the new rows are 4 and 5.
    persistent_object* node = attr_find_or_create(referrer, *key, *n, &first);
    references_fill(referrer, *tag, node, *key, *inverse_key, first, *n, tags, targets, true);
    *first_row_out = first + 1;
}

void attr_append_refs_wrap(const entity_tag* tag, const attribute_key* key,
                           const attribute_key* inverse_key, const std::int32_t* n,
                           const entity_tag* tags) {
    // Takes the row number that this form of the call does not hand out.
    std::int32_t first_row = 0;
    attr_append_refs(tag, key, inverse_key, n, tags, &first_row);
}

void attr_list_append_ref(const entity_tag* tag, const attribute_key* key,
                          const attribute_key* inverse_key, const entity_tag* target,
                          std::int32_t* row_out) {
    static const char routine[] = "attr_list_append_ref";
    // Both tests are needed: the key must describe a list, and its rows must hold plain references
    // and not managed handles.
    list_key_test(*key, routine);
    plain_reference_test(*key, routine);
    persistent_object* referrer = handle_object_unshared(*tag, 0);
    // The address of the one tag serves as an array of length 1, so the shared resolve and fill
    // routines apply unchanged.
    const std::vector<persistent_object*> targets =
        targets_resolve(referrer, *key, inverse_key, 1, target);
    std::int32_t first = 0;
    persistent_object* node = attr_find_or_create(referrer, *key, 1, &first);
    references_fill(referrer, *tag, node, *key, *inverse_key, first, 1, target, targets, true);
    *row_out = first + 1;
}

// Opens n rows before row and fills them; `link` keeps inverse links and counts.
static void references_insert(entity_tag tag, attribute_key key, attribute_key inverse_key,
                              std::int32_t row, std::int32_t n, const entity_tag* tags, bool link,
                              const char* routine) {
    reference_key_test(key, routine);
    persistent_object* referrer = handle_object_unshared(tag, 0);
    if (n < 0) rows_refused(routine, key, row, n, 0);
    const persistent_object* existing = attr_node_find(referrer, key);
    // A missing node counts as 0 rows, so row 1 is then the one valid place to insert.
    const std::int32_t present = existing == nullptr ? 0 : reference_rows(existing);
    // Row present + 1 appends: with 3 rows present, rows 1 to 4 are accepted. The test comes
    // before the return for n 0, so a bad row is reported even when nothing would be inserted.
    if (row < 1 || row > present + 1) rows_refused(routine, key, row, n, present);
    if (n == 0) return;
    std::vector<persistent_object*> targets;
    // Without link the inverse key is not checked, which lets attr_insert_refs_raw pass 0 for it.
    // The container rule still applies to the targets.
    targets = targets_resolve(referrer, key, link ? &inverse_key : nullptr, n, tags);
    persistent_object* node = attr_insert_space(referrer, key, row - 1, n);
    if (node == nullptr) return;
    // Asked again on the node as it now is. A one-value node has room for row 1 alone, which the
    // earlier test against present + 1 does not cover.
    rows_test(holder_is_single(holder_of(node)), reference_rows(node), key, row, n, routine);
    references_fill(referrer, tag, node, key, inverse_key, row - 1, n, tags, targets, link);
}

void attr_insert_refs(const entity_tag* tag, const attribute_key* key,
                      const attribute_key* inverse_key, const std::int32_t* row,
                      const std::int32_t* n, const entity_tag* tags) {
    references_insert(*tag, *key, *inverse_key, *row, *n, tags, true, "attr_insert_refs");
}

void attr_insert_refs_wrap(const entity_tag* tag, const attribute_key* key,
                           const attribute_key* inverse_key, const std::int32_t* row,
                           const std::int32_t* n, const entity_tag* tags) {
    attr_insert_refs(tag, key, inverse_key, row, n, tags);
}

void attr_insert_ref(const entity_tag* tag, const attribute_key* key,
                     const attribute_key* inverse_key, const std::int32_t* row,
                     const entity_tag* target) {
    references_insert(*tag, *key, *inverse_key, *row, 1, target, true, "attr_insert_ref");
}

// Stores plain references without inverse entries or counts, so keeping the targets in step is up
// to the caller.
void attr_insert_refs_raw(entity_tag tag, attribute_key key, std::int32_t row, std::int32_t n,
                          const entity_tag* tags) {
    references_insert(tag, key, 0, row, n, tags, false, "attr_insert_refs_raw");
}

// ---- Reading ------------------------------------------------------------------------------------

void attr_get_ref_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                       const std::int32_t* n, entity_tag* tags_out) {
    static const char routine[] = "attr_get_ref_rows";
    const persistent_object* node = attr_node_get(handle_object_plain(*tag, 1), *key);
    // The node's kind decides and not the key. The public readers below put their own key test in
    // front of this one.
    const Holder holder = holder_of(node);
    if (holder == Holder::none) key_refused(*key, routine);
    rows_test(holder_is_single(holder), reference_rows(node), *key, *row, *n, routine);
    const bool managed = holder == Holder::managed_single || holder == Holder::managed_array;
    for (std::int32_t at = 0; at < *n; ++at) {
        const std::int32_t index = *row - 1 + at;
        // A managed row already holds the handle that callers expect; a plain row holds a record,
        // whose tag has to be looked up.
        tags_out[at] = managed ? handle_at(node, index) : reference_tag(reference_at(node, index));
    }
}

void attr_get_refs(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* n, entity_tag* tags_out) {
    // This test refuses a key that is no reference before the entity is looked up at all.
    reference_key_test(*key, "attr_get_refs");
    attr_get_ref_rows(tag, key, row, n, tags_out);
}

void attr_get_ref(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                  entity_tag* tag_out) {
    reference_key_test(*key, "attr_get_ref");
    // The shared reader takes its row count by address, so the constant needs a variable.
    const std::int32_t one = 1;
    attr_get_ref_rows(tag, key, row, &one, tag_out);
}

void attr_get_ref_and_inverse(const entity_tag* tag, const attribute_key* key,
                              const std::int32_t* row, entity_tag* target_out,
                              attribute_key* inverse_key_out, std::int32_t* inverse_row_out) {
    plain_reference_test(*key, "attr_get_ref_and_inverse");
    persistent_object* referrer = handle_object_plain(*tag, 1);
    const persistent_object* node = attr_node_get(referrer, *key);
    const std::int32_t rows = reference_rows(node);
    if (*row < 1 || *row > rows)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW, "attribute %s: row %d of %d",
                          attr_key_text(*key), *row, rows);
    // The target goes out first and the inverse side is preset to 0. Callers therefore read key 0
    // and row 0 as "no inverse entry to show" for an empty, stubbed or counted reference.
    persistent_object* target = reference_at(node, *row - 1);
    *target_out = reference_tag(target);
    *inverse_key_out = 0;
    *inverse_row_out = 0;
    // A stub's inverse entries are not loaded: there is nothing to look up on it.
    if (target == nullptr || is_stub(target) ||
        attribute_key_inverse_mode(*key) == INVERSE_MODE_COUNTED)
        return;
    const persistent_object* inverse = attr_inverse_node_get(target, *key);
    const std::int32_t entries = reference_rows(inverse);
    for (std::int32_t at = 0; at < entries; ++at) {
        // The first entry that names the referrer is taken. When several rows refer to the same
        // target, they are all answered with the same inverse row.
        if (reference_at(inverse, at) != referrer) continue;
        *inverse_key_out = attribute_node_key(inverse);
        *inverse_row_out = at + 1;
        return;
    }
    // A loaded target with an uncounted key must list its referrer, so coming here means that the
    // two sides disagree.
    report_error_code(__FILE__, __LINE__, ENTITY_INVERSE_ENTRY_MISSING,
                      "entity %u: its target %u does not list it", *tag, *target_out);
}

// ---- Searching ----------------------------------------------------------------------------------

namespace {
// What a search compares rows with: a handle value (managed key) or a record (plain key).
struct SearchTarget {
    // With a null node the other members carry nothing, and the search routines answer 0 without
    // reading them.
    const persistent_object* node;  // null: the referrer is a proxy or lacks the attribute
    bool managed;
    std::uint32_t handle;
    const persistent_object* record;
};
}  // namespace

static SearchTarget search_prepare(entity_tag tag, attribute_key key, entity_tag target,
                                   const char* routine) {
    persistent_object* referrer = handle_object(tag, 1);
    // Returned before the target is resolved, so for a proxy, or an entity without the attribute,
    // an invalid target tag goes unreported.
    if (entity_is_proxy_a_object(referrer)) return {nullptr, false, 0, nullptr};
    const persistent_object* node = attr_node_find(referrer, key);
    if (node == nullptr) return {nullptr, false, 0, nullptr};
    const Holder holder = holder_of(node);
    if (attribute_key_is_managed(key)) {
        if (holder != Holder::managed_single && holder != Holder::managed_array)
            key_refused(key, routine);
        // For managed keys the target argument is itself the handle. It is compared as a number
        // and not resolved to an entity.
        return {node, true, target, nullptr};
    }
    plain_reference_test(key, routine);
    // Resolved once, so that the loop compares record pointers and needs no tag lookup per row.
    return {node, false, 0, handle_object_checked(target, 1)};
}

static bool row_matches(const SearchTarget& search, std::int32_t index) {
    if (search.managed) return handle_at(search.node, index) == search.handle;
    return reference_at(search.node, index) == search.record;
}

std::int32_t attr_ref_occurrences(const entity_tag* tag, const attribute_key* key,
                                  const entity_tag* target) {
    const SearchTarget search = search_prepare(*tag, *key, *target, "attr_ref_occurrences");
    if (search.node == nullptr) return 0;
    // Counts rows and not distinct targets: a target named in two rows counts 2.
    std::int32_t count = 0;
    const std::int32_t rows = reference_rows(search.node);
    for (std::int32_t at = 0; at < rows; ++at)
        if (row_matches(search, at)) ++count;
    return count;
}

std::int32_t attr_refers_to(const entity_tag* tag, const attribute_key* key,
                            const entity_tag* target) {
    const SearchTarget search = search_prepare(*tag, *key, *target, "attr_refers_to");
    if (search.node == nullptr) return 0;
    const std::int32_t rows = reference_rows(search.node);
    // Stops at the first match, which makes this cheaper than asking attr_ref_occurrences for a
    // count above 0.
    for (std::int32_t at = 0; at < rows; ++at)
        if (row_matches(search, at)) return 1;
    return 0;
}

std::int32_t attr_find_ref_row(const entity_tag* tag, const attribute_key* key,
                               const entity_tag* target, std::int32_t* row) {
    const SearchTarget search = search_prepare(*tag, *key, *target, "attr_find_ref_row");
    // Rows are numbered from 1 outside and from 0 inside, so the row found last is also the index
    // to go on from. With matches in rows 2 and 5, starting from 0 gives 2, passing 2 gives 5, and
    // passing 5 gives 0.
    const std::int32_t start = *row;
    *row = 0;
    // row has been set to 0 by now, so a negative start or a missing node reads as "not found" in
    // both the result and the argument.
    if (search.node == nullptr || start < 0) return 0;
    const std::int32_t rows = reference_rows(search.node);
    for (std::int32_t at = start; at < rows; ++at) {
        if (!row_matches(search, at)) continue;
        *row = at + 1;
        return *row;
    }
    return 0;
}

// ---- Replacing ----------------------------------------------------------------------------------

// One row of a plain reference or reference list gets a new target: the old one lets go of the
// referrer (inverse mode 0, cascade 2) and the new one takes it.
static void reference_replace(persistent_object* referrer, persistent_object* node,
                              attribute_key key, attribute_key inverse_key, std::int32_t index,
                              persistent_object* target, persistent_object** deleted) {
    persistent_object* previous = reference_at(node, index);
    // Storing the same target again must not touch the inverse side: letting go first could remove
    // a dependent target that is about to be referred to again.
    if (previous == target) return;
    ref_target_check(referrer, target, key);
    object_access(previous);
    object_access(target);
    // The row names the new target before the old one lets go, so a cascade that starts from the
    // old target no longer finds it in this row.
    reference_set(node, index, target);
    // An old target that was held by this reference alone can be removed here together with it;
    // its own references then go without a further cascade.
    inverse_link_remove(referrer, key, previous, DELETE_AND_DROP, CASCADE_ONE_LEVEL, deleted);
    inverse_link_add(referrer, key, inverse_key, target);
}

// One row of a managed reference gets a new handle; attachments follow unless the key counts.
static void handle_replace(entity_tag referrer_tag, persistent_object* node, attribute_key key,
                           std::int32_t index, std::uint32_t handle) {
    const std::uint32_t previous = handle_at(node, index);
    if (previous == handle) return;
    const bool attached = attribute_key_inverse_mode(key) != INVERSE_MODE_COUNTED;
    // The old handle is detached while the row still holds it, and the new one is attached once it
    // is stored. An unchanged handle returns earlier and keeps its attachment.
    if (attached && previous != 0) attachment_remove(referrer_tag, previous);
    handle_set(node, index, handle);
    if (attached && handle != 0) attachment_add(referrer_tag, handle);
}

void attr_put_refs_impl(entity_tag tag, attribute_key key, attribute_key inverse_key,
                        std::int32_t row, std::int32_t n, const entity_tag* tags,
                        std::uint8_t untouched) {
    static const char routine[] = "attr_put_refs";
    reference_key_test(key, routine);
    persistent_object* referrer = handle_object_plain(tag, untouched);
    persistent_object* node = attr_node_get(referrer, key);
    const Holder holder = holder_of(node);
    if (holder == Holder::none) key_refused(key, routine);
    // Replacing does not add rows, so the whole range must exist already.
    rows_test(holder_is_single(holder), reference_rows(node), key, row, n, routine);
    const bool managed = holder == Holder::managed_single || holder == Holder::managed_array;
    const bool list = holder == Holder::single_row || holder == Holder::row_list;
    // One delete operation spans the rows, so the entities removed for different rows are
    // collected on the same chain.
    delete_operation([&](persistent_object** deleted) {
        for (std::int32_t at = 0; at < n; ++at) {
            const std::int32_t index = row - 1 + at;
            if (managed) {
                handle_replace(tag, node, key, index, tags[at]);
                continue;
            }
            // A list row compares tags first: only a row whose target changes resolves it.
            if (list && reference_tag(reference_at(node, index)) == tags[at]) continue;
            // For a plain reference that is not in a list the target is resolved even when it is
            // unchanged; reference_replace then returns early.
            persistent_object* target = handle_object_unshared_checked(tags[at], untouched);
            reference_replace(referrer, node, key, inverse_key, index, target, deleted);
        }
    });
}

void attr_put_refs(const entity_tag* tag, const attribute_key* key,
                   const attribute_key* inverse_key, const std::int32_t* row, const std::int32_t* n,
                   const entity_tag* tags) {
    attr_put_refs_impl(*tag, *key, *inverse_key, *row, *n, tags, 0);
}

void attr_put_refs_wrap(const entity_tag* tag, const attribute_key* key,
                        const attribute_key* inverse_key, const std::int32_t* row,
                        const std::int32_t* n, const entity_tag* tags) {
    attr_put_refs_impl(*tag, *key, *inverse_key, *row, *n, tags, 0);
}

void attr_put_refs_untouched(const entity_tag* tag, const attribute_key* key,
                             const attribute_key* inverse_key, const std::int32_t* row,
                             const std::int32_t* n, const entity_tag* tags) {
    // Differs from attr_put_refs in the last argument alone, which is handed to the lookups of
    // both the referrer and the targets.
    attr_put_refs_impl(*tag, *key, *inverse_key, *row, *n, tags, 1);
}

void attr_put_ref(const entity_tag* tag, const attribute_key* key, const attribute_key* inverse_key,
                  const std::int32_t* row, const entity_tag* target) {
    // Managed keys are refused here, unlike in attr_put_refs, because the row goes straight to
    // reference_replace.
    plain_reference_test(*key, "attr_put_ref");
    persistent_object* referrer = handle_object_plain(*tag, 0);
    persistent_object* node = attr_node_get(referrer, *key);
    const std::int32_t rows = reference_rows(node);
    if (*row < 1 || *row > rows)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW, "attr_put_ref: row %d of %d", *row,
                          rows);
    persistent_object* record = handle_object_unshared_checked(*target, 0);
    // Checked before the delete operation begins, so a refused target leaves the row and both
    // targets as they were. An unchanged target is checked too, since reference_replace compares
    // later.
    ref_target_check(referrer, record, *key);
    delete_operation([&](persistent_object** deleted) {
        reference_replace(referrer, node, *key, *inverse_key, *row - 1, record, deleted);
    });
}

// ---- Deleting one row ---------------------------------------------------------------------------

static void reference_row_delete(entity_tag tag, attribute_key key, std::int32_t row,
                                 std::int32_t inverse_mode, std::int32_t cascade,
                                 const char* routine) {
    reference_key_test(key, routine);
    persistent_object* referrer = handle_object_plain(tag, 0);
    delete_operation([&](persistent_object** deleted) {
        // The engine counts rows from 0. The inverse mode and cascade travel through it to
        // inverse_link_remove, which applies them to the row's target.
        attr_delete_range(referrer, key, row - 1, 1, inverse_mode, cascade, deleted);
    });
}

void attr_delete_ref_row(const entity_tag* tag, const attribute_key* key, const std::int32_t* row) {
    // A dependent target that loses its last reference is not deleted on the spot; its tag goes
    // into the working set.
    reference_row_delete(*tag, *key, *row, DELETE_TO_WORKING_SET, CASCADE_ONE_LEVEL,
                         "attr_delete_ref_row");
}

void attr_delete_ref_row_keep(const entity_tag* tag, const attribute_key* key,
                              const std::int32_t* row) {
    // The target loses its entry or count but stays in place, even if nothing refers to it any
    // more.
    reference_row_delete(*tag, *key, *row, DELETE_UNLINK_ONLY, CASCADE_NONE,
                         "attr_delete_ref_row_keep");
}

void attr_delete_ref_row_guarded(const entity_tag* tag, const attribute_key* key,
                                 const std::int32_t* row) {
    // The selection in force before is kept and restored on both ways out, so the caller goes on
    // with its own set.
    const std::int32_t previous = set_select(WORKING_SET_OCCURRENCES);
    bool owns_set = false;
    const bool done = guard_jump([&] {
        // The call that begins the set also processes it. If an outer operation has begun it
        // already, the collected entities wait for that operation.
        if (!set_is_active(WORKING_SET_OCCURRENCES)) {
            set_begin();
            owns_set = true;
        }
        attr_delete_ref_row(tag, key, row);
        if (owns_set) {
            std::uint8_t empty = 0;
            entitydb_links_now().node_table_empty(&empty);
            entitydb_links_now().pending_entities_process(69, empty != 0 ? -69 : -68);
        }
    });
    // After a failure the sets may hold entities from a half-done delete, so they are emptied. The
    // old selection has to be restored before the error is raised again, because nothing after
    // that would run.
    if (!done) sets_clear_all();
    set_select(previous);
    if (!done) error_reraise();
}

// Before a checked delete: the target must be an entity that holds the other side's key and
// lists the referrer there. Answers false, after a message, when it does not.
static bool target_lists_referrer(entity_tag tag, attribute_key key, entity_tag target) {
    if (is_entity(target) == 0) {
        msg_printf("entity %u, referred to by entity %u under %s, is no entity\n", target, tag,
                   attr_key_text(key));
        return false;
    }
    // The referrer sits in the target under the other key of the pair, so the lookups that follow
    // use this one.
    const attribute_key other = attribute_key_pair_other(key);
    if (attr_node_find(handle_object_checked(target, 1), other) == nullptr) {
        msg_printf("entity %u has no attribute %s\n", target, attr_key_text(other));
        return false;
    }
    std::int32_t row = 0;
    // Searches in the opposite direction: the target is the entity looked into and the deleting
    // entity is what it looks for, from its first row on.
    if (attr_find_ref_row(&target, &other, &tag, &row) == 0) {
        msg_printf("entity %u does not list entity %u under %s\n", target, tag,
                   attr_key_text(other));
        return false;
    }
    return true;
}

void attr_delete_ref_row_checked(const entity_tag* tag, const attribute_key* key,
                                 const std::int32_t* row) {
    reference_key_test(*key, "attr_delete_ref_row_checked");
    const persistent_object* referrer = handle_object_plain(*tag, 1);
    // Remembered for the failure path, where a node that was there and is gone shows that the row
    // has been deleted after all.
    const bool had_node = attr_node_find(const_cast<persistent_object*>(referrer), *key) != nullptr;
    std::int32_t inverse_mode = DELETE_TO_WORKING_SET;
    // Counted and managed references have no inverse entry to compare, so they go straight to the
    // delete.
    if (attribute_key_is_plain_reference(*key) &&
        attribute_key_inverse_mode(*key) != INVERSE_MODE_COUNTED) {
        entity_tag target = 0;
        attr_get_ref(tag, key, row, &target);
        // If the other side is known not to list the referrer, the delete leaves the target alone
        // from the start and does not run into the missing entry.
        if (target != 0 && !target_lists_referrer(*tag, *key, target))
            inverse_mode = DELETE_LEAVE_TARGETS;
    }
    if (guard_jump([&] {
            reference_row_delete(*tag, *key, *row, inverse_mode, CASCADE_ONE_LEVEL,
                                 "attr_delete_ref_row_checked");
        }))
        return;
    const message_code code = last_error_code();
    // These three codes can mean that the two sides disagree, which the steps below deal with.
    // Everything else goes on to the caller.
    if (code != ENTITY_NO_ATTRIBUTE && code != ENTITY_REFERRER_MISSING &&
        code != ENTITY_INVERSE_NOT_BACK)
        error_reraise();
    // A one-value node leaves its entity before its target lets go: when the target's side failed,
    // the row is gone already and running the delete again would find no attribute.
    if (had_node && attr_node_find(const_cast<persistent_object*>(referrer), *key) == nullptr) {
        error_mark_handled();
        return;
    }
    // The target's side is damaged: the row goes without touching it.
    reference_row_delete(*tag, *key, *row, DELETE_LEAVE_TARGETS, CASCADE_ONE_LEVEL,
                         "attr_delete_ref_row_checked");
    // Reached when the second delete has succeeded; if that one fails, its own error goes to the
    // caller.
    error_mark_handled();
}

// ---- Moving and copying nodes -------------------------------------------------------------------

// Takes the node out of the entity's chain without deleting it.
static void node_detach(persistent_object* entity, persistent_object* node) {
    // previous trails one node behind and stays null when the node is the head. The node must be
    // in this entity's chain, since the walk has no other end.
    persistent_object* previous = nullptr;
    for (persistent_object* at = entity_record_first_node(entity); at != node;
         at = attribute_node_next(at))
        previous = at;
    if (previous == nullptr)
        entity_record_first_node_set(entity, attribute_node_next(node));
    else
        attribute_node_next_set(previous, attribute_node_next(node));
    // Cleared so that the detached node no longer leads into the chain it came from.
    attribute_node_next_set(node, nullptr);
}

// Links the node at the head of the entity's chain; the node and its row records belong to the
// entity from then on.
static void node_attach(persistent_object* entity, persistent_object* node) {
    // The old head is saved in the node before the head is replaced; the other way round the rest
    // of the chain would be lost.
    attribute_node_next_set(node, entity_record_first_node(entity));
    entity_record_first_node_set(entity, node);
    if (object_owner(node) != entity) object_owner_set(node, entity);
    const Holder holder = holder_of(node);
    // Row records are objects with an owner of their own, so they have to change hands along with
    // the node. The other holders have no such records.
    if (holder != Holder::single_row && holder != Holder::row_list) return;
    const std::int32_t rows = reference_rows(node);
    for (std::int32_t at = 0; at < rows; ++at) {
        persistent_object* row = row_of(node, at);
        if (row != nullptr && object_owner(row) != entity) object_owner_set(row, entity);
    }
}

void attr_node_move(entity_tag from, attribute_key key, entity_tag to) {
    persistent_object* source = handle_object(from, 0);
    persistent_object* destination = handle_object_unshared(to, 0);
    persistent_object* node = attr_node_find(source, key);
    // This test and the next come before the node is detached, so a refused move leaves both
    // entities unchanged.
    if (node == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY, "entity %u has no attribute %s", from,
                          attr_key_text(key));
    // An entity keeps one node per key; with two, attr_node_find could return just one of them.
    if (attr_node_find(destination, key) != nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_NODE_EXISTS,
                          "entity %u holds attribute %s already", to, attr_key_text(key));
    node_detach(source, node);
    node_attach(destination, node);
    // For a counted key the target stores a number and not the referrer, and moving the node
    // leaves that number right.
    if (!attribute_key_is_plain_reference(key) ||
        attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED)
        return;
    // The targets' inverse entries follow the node to its new entity.
    const std::int32_t rows = reference_rows(node);
    for (std::int32_t at = 0; at < rows; ++at) {
        persistent_object* target = reference_at(node, at);
        if (target == nullptr || object_is_stub(target)) continue;
        // Called once per row, so a target named by several rows gets as many of its entries
        // changed.
        inverse_link_retarget(target, key, source, destination);
    }
}

void attr_node_move_by_address(const entity_tag* from, const attribute_key* key,
                               const entity_tag* to) {
    attr_node_move(*from, *key, *to);
}

// The node copied without the rest of the chain, which its next word owns.
static persistent_object* node_copy(persistent_object* node) {
    persistent_object* next = attribute_node_next(node);
    attribute_node_next_set(node, nullptr);
    persistent_object* copy = nullptr;
    // The failure is held back until the next word has been restored; otherwise the original
    // entity would lose the nodes behind this one.
    const bool done = guard_cleanup([&] { copy = object_clone(node); });
    attribute_node_next_set(node, next);
    if (!done) error_reraise();
    return copy;
}

// Gives the entity its own copy of the node, whose references still name the originals, and then
// turns them into their counterparts from the map. References without a counterpart are dropped.
// The node passed in is left as it was.
persistent_object* attr_node_adopt_mapped(persistent_object* node, persistent_object* entity,
                                          persistent_object* map) {
    const attribute_key key = attribute_node_key(node);
    if (attr_node_find(entity, key) != nullptr)
        report_error(__FILE__, __LINE__, "entity %u holds rows of attribute %s already",
                     entity_record_tag(entity), attr_key_text(key));
    persistent_object* copy = node_copy(node);
    node_attach(entity, copy);
    // Managed values are kept as copied; the map is consulted for plain references alone.
    if (!attribute_key_is_plain_reference(key)) return entity;
    const bool counted = attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED;
    delete_operation([&](persistent_object** deleted) {
        // From the last row to the first, because deleting a row moves the ones above it down. If
        // row 1 of 0 to 3 goes, rows 2 and 3 shift, but they are done already and the loop goes on
        // with row 0.
        for (std::int32_t at = reference_rows(copy) - 1; at >= 0; --at) {
            // Looked up afresh for each row, since a deletion in the step before may have changed
            // the node or, with its last row, removed it.
            persistent_object* current = attr_node_find(entity, key);
            if (current == nullptr) break;
            persistent_object* target = reference_at(current, at);
            if (target == nullptr) continue;
            persistent_object* mapped = objmap_lookup(map, target);
            if (mapped == nullptr) {
                // The row still names the original target, which does not list this entity, so the
                // delete must leave that target alone.
                attr_delete_range(entity, key, at, 1, DELETE_LEAVE_TARGETS, CASCADE_NONE, deleted);
                continue;
            }
            reference_set(current, at, mapped);
            // The copy is one more referrer of the mapped entity, and its count has to say so;
            // otherwise deleting this reference later would take away a count that was not added.
            if (counted) entity_count_up(entity_record_tag(mapped));
        }
    });
    return entity;
}
