// The entity store's consistency checks and their registration with the object store. Stored
// words that name other objects are read through object_is_valid before they are followed, so
// that a damaged ring or reference is reported instead of read through. Findings go to the
// store's report (check_report_finding); the schema check writes log lines (msg_printf).
#include "entitydb/checks.h"

#include <cassert>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/defaults.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/occurrence_identity.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/traceback.h"
#include "entitydb/room_links.h"
#include "entitydb/schema.h"

namespace {
constexpr std::int32_t CLASS_CHECK_LIMIT = 8;  // entity-store checks registered at most

// One check of the entity store and the class whose objects (and derived ones) it checks.
struct ClassCheck {
    class_id (*cls)();  // the class, read when the check runs
    class_check_fn check;
};

// Shared by the registration functions, which fill it, and by entity_store_checks_run, which reads
// it on each run. The entries before check_count are filled; the rest stay null and are not
// called.
struct ChecksState {
    bool registered = false;  // class_callbacks_register has run
    ClassCheck checks[CLASS_CHECK_LIMIT] = {};
    std::int32_t check_count = 0;
};

// Reference kinds (bits 26-28 plus 1) whose targets may not be held open by the first hold.
constexpr std::int32_t OPEN_TARGET_KINDS[] = {2, 6, 7, 8};
// Attribute number whose forward key may name an open target.
constexpr std::int32_t OPEN_TARGET_FREE_NUMBER = 526;
// One permitted reference to a held target. All three fields must match together: the referring
// entity's type, the exact key and the target's type.
struct OpenTargetException {
    std::int32_t entity_type;
    attribute_key key;
    std::int32_t target_type;
};
constexpr OpenTargetException OPEN_TARGET_EXCEPTIONS[] = {
    {202, 0x180154e1u, 200},
    {82, 0x04013ce1u, 26},
    {208, 0x00016e01u, 70},
};
// Keys exempt from the open-target check whatever the types of the two entities, unlike the
// exceptions above.
constexpr attribute_key OPEN_TARGET_FREE_KEYS[] = {0x04015b21u, 0x1c0165c1u, 0x1c056be3u};

// Attribute numbers read by the property check, and the property ranges.
constexpr std::int32_t BACK_REFERENCE_NUMBER = 12;
// Attribute numbers index a table of key pairs, the forward key at 2 * number and the back key at
// 2 * number + 1. The property check thus reads entry 798 for number 399, and entry 25 for the
// back key of number 12.
constexpr std::int32_t FORWARD_REFERENCE_NUMBER = 399;
// Both limits are inclusive and apply to the value without its sign: a second value of 271 passes
// and 272 is a finding.
constexpr std::int32_t SECOND_VALUE_LIMIT = 271;
constexpr std::int32_t FIRST_VALUE_LIMIT = 15;
constexpr std::uint32_t TYPE_FLAG_BIT5_ALLOWED = 0x40;

// Entities of this type are passed over by the schema check before any lookup.
constexpr std::int32_t SCHEMA_SKIPPED_TYPE = 34;
// Largest table, in pairs, that a TargetTable keeps inside itself; larger ones are allocated.
constexpr std::int32_t LOCAL_TABLE_PAIRS = 128;
}  // namespace
// constinit makes the compiler refuse any initialiser that would have to run at start-up, so the
// table is already empty and usable while other static objects are being constructed.
static constinit ChecksState checks_state;

// ---- Registration -----------------------------------------------------------------------------

// The one check the store runs for an object of a class with entity-store checks: every check
// registered for the object's class or one of its bases, in registration order.
static std::int32_t entity_store_checks_run(persistent_object* object, check_report* report) {
    // Holds the combined result so far. A finding does not end the loop, so an object that matches
    // several entries goes through all of them in one run.
    std::int32_t worst = CHECK_NOTHING;
    for (std::int32_t at = 0; at < checks_state.check_count; ++at) {
        const ClassCheck& check = checks_state.checks[at];
        // The class function is asked anew for each object and may answer CLASS_NONE, in which
        // case the entry is passed over before class_is_a sees that value.
        if (check.cls() != CLASS_NONE && class_is_a(object->class_id, check.cls()))
            worst = check_result_combine(worst, check.check(object, report));
    }
    return worst;
}

// Stores the entry and then registers the common runner for its class. The runner is the same for
// every entry and finds its work in the table, so a check that is not in the table would not run
// even if its class were registered.
static void class_check_add(class_id (*cls)(), class_check_fn check) {
    // class_callbacks_register fills five of the eight slots. Adding checks beyond eight needs a
    // larger CLASS_CHECK_LIMIT, since the next line writes at check_count.
    assert(checks_state.check_count < CLASS_CHECK_LIMIT && "the checks are a fixed set");
    checks_state.checks[checks_state.check_count++] = {cls, check};
    class_check_register(cls(), entity_store_checks_run, 0);
}

void class_callbacks_register() {
    if (checks_state.registered) return;
    // Set before the work, so that a repeated call returns at once and no check enters the table
    // twice.
    checks_state.registered = true;
    // Both init calls stand before the first class_check_add, because that function asks for the
    // class immediately instead of waiting for the first check.
    entity_records_init();
    containers_init();
    // The order of these lines is the order in which the checks run on an object. Several entries
    // name entity_record_class, so one entity passes through the link check, the schema check and
    // the type handlers in that order.
    class_check_add(container_class, container_ring_check);
    class_check_add(entity_record_class, entity_link_check);
    class_check_add(property_entity_class, entity_property_check);
    class_check_add(entity_record_class, entity_schema_check);
    class_check_add(entity_record_class, entity_type_handlers_run);
}

// ---- Helpers ----------------------------------------------------------------------------------

static bool valid_entity(const persistent_object* object) {
    // Validity is tested first because the class test reads class_id from the object itself. The
    // helpers below rely on the same short-circuit order.
    return object_is_valid(object) && class_is_a(object->class_id, entity_record_class());
}
static bool valid_stub(const persistent_object* object) {
    return object_is_valid(object) && object_is_stub(object);
}
// Also false while there is no container class, so callers need not test for CLASS_NONE
// themselves.
static bool valid_container_record(const persistent_object* object) {
    return object_is_valid(object) && container_class() != CLASS_NONE &&
           class_is_a(object->class_id, container_class());
}
// Gives a number for a message even when the object is in doubt: 0 for null or an invalid object,
// the record's tag for an entity, and the object's handle for any other valid object.
static entity_tag valid_tag_of(const persistent_object* object) {
    if (object == nullptr || !object_is_valid(object)) return 0;
    return valid_entity(object) ? entity_record_tag(object) : object_handle_peek(object);
}
// The object named by a stored word, or null when the word names no live object.
static persistent_object* live_at(std::uint32_t word) {
    // Zero and the deletion mark are sorted out before the lookup, so a ring or block word that
    // holds either one reads as "nothing there" to the callers.
    return word == 0 || word == STORE_DELETION_MARK ? nullptr : object_at_checked(word);
}

// Text for the %s of a finding. Tag 0 and a tag without a valid object get fixed texts, so a
// message about a damaged reference can be written without following it. An entity is named by its
// subtype, any other object by its class.
const char* entity_label(entity_tag tag) {
    if (tag == 0) return "(no entity)";
    const persistent_object* object = handle_to_object(tag);
    if (object == nullptr || !object_is_valid(object)) return "(no valid object)";
    if (class_is_a(object->class_id, entity_record_class()))
        return entitydb_links_now().subtype_name_text(entity_record_type(object),
                                                      entity_record_subtype(object));
    return class_name(object->class_id);
}

// ---- Ring check ---------------------------------------------------------------------------------

std::int32_t container_ring_check(persistent_object* container, check_report* report) {
    std::int64_t created = 0, deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    // Upper bound for the length of a ring: with 1000 objects created and 400 deleted, a ring can
    // have at most 600 distinct members. A longer walk must be going round a loop that does not
    // contain the head.
    const std::int64_t limit = created - deleted;
    const entity_tag container_tag = object_words(container)[CONTAINER_WORD_TAG];
    std::int32_t result = CHECK_NOTHING;
    // The bucket index is the entity type its members must have, which is what the type comparison
    // below relies on.
    for (std::int32_t bucket = 0; bucket < ENTITY_TYPES; ++bucket) {
        const persistent_object* head =
            live_at(object_words(container)[CONTAINER_WORD_BUCKETS + bucket]);
        std::int64_t length = 0;
        // The walk ends at a null or deleted link, at a stub, or on return to the head. An empty
        // bucket has a null head and is not entered. The step to the next member is taken in the
        // body, after the current one has been checked.
        for (const persistent_object* member = head;
             member != nullptr && !object_is_stub(member);) {
            // Counted before anything else about the member, so that the walk ends on a looping
            // ring too. A ring of three that returns to its head reaches length 3 and leaves
            // through the last test; a chain a, b, c, b, c runs on until it passes the limit.
            if (++length > limit) {
                check_report_finding(report,
                                     "the ring of bucket %d of container %u is longer "
                                     "than the store's %lld live objects",
                                     bucket, container_tag, static_cast<long long>(limit));
                result = CHECK_ERROR;
                break;
            }
            // The walk of this bucket stops here, because an object of another class has no ring
            // word at ENTITY_WORD_RING_NEXT to go on with. The other buckets are still checked.
            if (!valid_entity(member)) {
                check_report_finding(report,
                                     "bucket %d of container %u leads to object %u of class %s, "
                                     "which is no entity",
                                     bucket, container_tag, object_id(member),
                                     class_name(member->class_id));
                result = CHECK_ERROR;
                break;
            }
            // A member of the wrong type is still an entity with a usable ring link, so the
            // finding is recorded and the walk goes on.
            if (entity_record_type(member) != bucket) {
                check_report_finding(
                    report, "entity %u of type %d stands in bucket %d of container %u",
                    entity_record_tag(member), entity_record_type(member), bucket, container_tag);
                result = CHECK_ERROR;
            }
            member = live_at(object_words(member)[ENTITY_WORD_RING_NEXT]);
            if (member == head) break;
        }
    }
    return result;
}

// ---- Sub-checks of the link check ---------------------------------------------------------------

// The reference held in the row's reference field (the field whose first position is 1).
static persistent_object* row_object_of(persistent_object* row, attribute_key key) {
    if (!object_is_valid(row)) return nullptr;
    // Null is the answer for an invalid row, a key without a field at position 1, a field that is
    // no reference, and an empty word alike. Callers see each of these as a null target.
    const field_descriptor* field = attr_field_descriptor(key, 1);
    if (field == nullptr || field->field_type != FIELD_REFERENCE) return nullptr;
    const std::uint32_t* word = attribute_row_field(row, *field);
    return word == nullptr || *word == 0 ? nullptr : object_at(*word);
}

// The targets a node holds, nulls included, in row order (a single node holds one).
static std::vector<persistent_object*> node_targets(const persistent_object* node) {
    // Nulls are kept in the list so that the callers can report them, and duplicates are kept so
    // that they can be counted. The pointers are not checked here; a caller must test a target
    // before reading from it.
    std::vector<persistent_object*> targets;
    const attribute_key key = attribute_node_key(node);
    const std::uint32_t value = attribute_node_value(node);
    switch (attribute_node_kind_of(node)) {
        case NODE_SINGLE_REFERENCE:
            targets.push_back(value == 0 ? nullptr : object_at(value));
            break;
        case NODE_SINGLE_ROW:
            targets.push_back(row_object_of(object_at(value), key));
            break;
        case NODE_REFERENCE_ARRAY:
        case NODE_ROW_LIST: {
            const persistent_object* block = live_at(value);
            const std::int32_t count = value_block_count(block);
            for (std::int32_t at = 0; at < count; ++at) {
                const std::uint32_t element = value_block_elements(block)[at];
                persistent_object* object = element == 0 ? nullptr : object_at(element);
                // A row list stores rows, so one more step leads from the row to its reference
                // field; a reference array stores the targets directly.
                targets.push_back(attribute_node_kind_of(node) == NODE_ROW_LIST
                                      ? row_object_of(object, key)
                                      : object);
            }
            break;
        }
        // Nodes of other kinds, the managed ones among them, give an empty list, so loops over the
        // targets do nothing for them.
        default:
            break;
    }
    return targets;
}

// How often the node (a back-reference node) names the entity.
static std::int32_t occurrences_in(const persistent_object* node, const persistent_object* entity) {
    // Compares object pointers and counts repeats: for the targets A, B, A the result for A is 2.
    // That lets a repeated reference be matched by an equally repeated back reference.
    std::int32_t count = 0;
    for (const persistent_object* target : node_targets(node))
        if (target == entity) ++count;
    return count;
}

// Fetches the target's node for the opposite direction of the key and counts how often it names
// the entity; that must equal the expected number. Returns 1 for a pass and 0 for a failure. The
// key may be a forward or a back key, so both ends of a link are checked through here.
std::uint8_t ref_target_back_count_check(check_report* report, persistent_object* target,
                                         std::int32_t expected, persistent_object* entity,
                                         attribute_key key) {
    // A null target passes, as does a valid stub below. Whether a null is permitted is decided by
    // plain_node_check and by the schema check.
    if (target == nullptr) return 1;
    if (!valid_entity(target)) {
        if (valid_stub(target)) return 1;
        check_report_finding(report, "the reference %s of entity %u names %p, which is no entity",
                             attr_key_text(key), valid_tag_of(entity), static_cast<void*>(target));
        check_object_note(entity);
        return 0;
    }
    persistent_object* back = nullptr;
    // guard_jump tells whether the lookup ran to its end. A lookup broken off, or a target without
    // an inverse node, fails the check, and no finding is written at this point.
    if (!guard_jump([&] { back = attr_inverse_node_get(target, key); })) return 0;
    if (back == nullptr) return 0;
    const attribute_key back_key = attribute_node_key(back);
    // An inverse key kept as a list is a finding in itself, so the count is not compared for it.
    if (attribute_key_is_list(back_key) &&
        attribute_key_inverse_mode(back_key) == INVERSE_MODE_INVERSE) {
        check_report_finding(report, "the back references %s of entity %u are kept in a list",
                             attr_key_text(back_key), valid_tag_of(target));
        return 0;
    }
    // If the entity refers to the target twice, expected is 2, and a back node that names the
    // entity once fails with found 1. Too many back references fail just as too few do.
    const std::int32_t found = occurrences_in(back, entity);
    if (found == expected) return 1;
    const entity_tag entity_tag_value = valid_tag_of(entity), target_tag = valid_tag_of(target);
    check_report_finding(report,
                         "%d back references %s on entity %u (%s) name entity %u (%s), which "
                         "refers to it %d times",
                         found, attr_key_text(key), target_tag, entity_label(target_tag),
                         entity_tag_value, entity_label(entity_tag_value), expected);
    return 0;
}

// Reports a reference from an entity that is not held to one that is, for the watched kinds only.
// The tests run from exemption to exemption; each early return of 1 is a pass, and the finding is
// what remains. Targets that are no valid entity pass here, since ref_target_back_count_check
// deals with them.
std::uint8_t ref_open_target_check(check_report* report, persistent_object* entity,
                                   persistent_object* target, attribute_key key) {
    if (target == nullptr || !valid_entity(target)) return 1;
    // The three key bits hold 0 to 7, so unmanaged kinds run from 1 to 8. Key 0x180154e1 has 6 in
    // them, which gives kind 7, a watched one. Managed keys bypass the bits and take their own
    // constant.
    const std::int32_t kind =
        attribute_key_is_managed(key) ? REF_KIND_MANAGED : attribute_key_reference_kind(key) + 1;
    bool watched = false;
    for (std::int32_t open_kind : OPEN_TARGET_KINDS) watched = watched || kind == open_kind;
    if (!watched) return 1;
    // The exemption by attribute number can be tested only when the pair table is there; without
    // it the fixed keys and exceptions below still apply.
    if (attribute_key_pairs() != nullptr &&
        key == attribute_key_pairs()[2 * OPEN_TARGET_FREE_NUMBER])
        return 1;
    for (attribute_key free_key : OPEN_TARGET_FREE_KEYS)
        if (key == free_key) return 1;
    for (const OpenTargetException& exception : OPEN_TARGET_EXCEPTIONS)
        if (entity_record_type(entity) == exception.entity_type && key == exception.key &&
            entity_record_type(target) == exception.target_type)
            return 1;
    // A held entity may refer to held targets. Of the four combinations, only a referrer that is
    // not held with a target that is held gets past this line and the next.
    if (entity_record_status(entity) & ENTITY_STATUS_HELD) return 1;
    if (!(entity_record_status(target) & ENTITY_STATUS_HELD)) return 1;
    const entity_tag entity_tag_value = valid_tag_of(entity), target_tag = valid_tag_of(target);
    check_report_finding(report,
                         "entity %u (%s) refers through %s to entity %u (%s), which is held "
                         "open",
                         entity_tag_value, entity_label(entity_tag_value), attr_key_text(key),
                         target_tag, entity_label(target_tag));
    return 0;
}

// Both objects must have the same container id. The check makes sense only for an entity that
// stands in a container, which is why plain_node_check calls it under in_container.
std::uint8_t ref_container_check(check_report* report, persistent_object* entity,
                                 persistent_object* target, attribute_key key) {
    std::uint8_t passed = 1;
    // The body runs under guard_jump and reports through the captured flag, because its own return
    // only leaves the lambda. If it is broken off, finished is false and the check fails whatever
    // the flag says.
    const bool finished = guard_jump([&] {
        // A target that is no valid object is the back-reference check's finding.
        if (target == nullptr || !object_is_valid(target) || object_is_stub(target)) return;
        if (object_container_id(entity) == object_container_id(target)) return;
        const entity_tag entity_tag_value = valid_tag_of(entity), target_tag = valid_tag_of(target);
        // The two texts share one argument list, so their conversions must keep the same order and
        // types.
        check_report_finding(report,
                             attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED
                                 ? "entity %u (%s) counts entity %u (%s) of another container "
                                   "through %s"
                                 : "entity %u (%s) refers to entity %u (%s) of another container "
                                   "through %s",
                             entity_tag_value, entity_label(entity_tag_value), target_tag,
                             entity_label(target_tag), attr_key_text(key));
        passed = 0;
    });
    return finished ? passed : 0;
}

// Compares one managed reference with the number of times the holder is attached at the handle.
// The counted argument comes from the kind of node, not from the key.
std::uint8_t managed_ref_check(check_report* report, entity_tag entity, attribute_key key,
                               std::uint32_t target_handle, std::uint8_t counted) {
    if (target_handle == 0) {
        check_report_finding(report, "the managed reference %s of entity %u holds no handle",
                             attr_key_text(key), entity);
        return 0;
    }
    // The reference writers attach the holder at the handle of every uncounted managed
    // reference and at none of a counted one; that is what the count must show.
    const std::int32_t attached = attachment_count_tag(entity, target_handle);
    // An uncounted reference needs exactly one attachment, so 0 and 2 both fail; a counted one
    // needs none, so a single attachment already fails.
    if (attached == (counted ? 0 : 1)) return 1;
    // One mismatch is accepted: an uncounted reference from an entity of type 82 to an object of
    // the expression node class. The class is compared with CLASS_NONE first, so the exemption is
    // skipped while that class does not exist.
    if (!counted && entitydb_links_now().expression_node_class() != CLASS_NONE) {
        const persistent_object* target = store_handle_object(target_handle);
        const persistent_object* holder = handle_to_object(entity);
        if (target != nullptr &&
            class_is_a(target->class_id, entitydb_links_now().expression_node_class()) &&
            valid_entity(holder) && entity_record_type(holder) == 82)
            return 1;
    }
    check_report_finding(report,
                         "entity %u (%s) holds %u (%s) through the managed reference %s with %d "
                         "attachments",
                         entity, entity_label(entity), target_handle, entity_label(target_handle),
                         attr_key_text(key), attached);
    return 0;
}

// Called by attachment_each for the attachments of one entity; the walk record carries the report
// in and the result out. Only a valid tag whose segment index is the current segment is a finding.
// The result is set and not cleared again, so later harmless attachments leave it standing.
void foreign_attachment_callback(std::uint32_t attached_tag, std::int32_t, void* walk) {
    auto* record = static_cast<foreign_attachment_walk*>(walk);
    if (attached_tag == 0 || !handle_valid(attached_tag) ||
        handle_segment_index(attached_tag) != store_current_segment)
        return;
    check_report_finding(record->report,
                         "entity %u carries the attachment of %u of its own segment",
                         record->entity, attached_tag);
    record->result = CHECK_ERROR;
}

// ---- Link check ---------------------------------------------------------------------------------

namespace {
// The distinct-target table: open addressing over (count, object) pairs, probed upwards from the
// object's pointer hash.
struct TargetPair {
    std::int32_t count;
    const persistent_object* object;
};
// Counts how often each distinct target occurs. A null object marks a free slot, so null must not
// be passed to pair. The table does not grow: the constructor has to be given at least the number
// of distinct objects that will be entered.
class TargetTable {
public:
    explicit TargetTable(std::int32_t values) {
        // A fifth more slots than values, then rounded up to a power of two. Integer division
        // swallows the surplus for small numbers, hence the correction: 4 values give 4, are
        // raised to 5 and get 8 slots. There is always more room than values, so at least one slot
        // stays free and the probing ends.
        std::int32_t wanted = values * 120 / 100;
        if (wanted == values) wanted = values + 1;
        size_ = 1;
        while (size_ < wanted) size_ *= 2;
        // With 107 values, wanted is 128 and the local array serves; with 108 it is 129, which
        // rounds up to 256 and is allocated. Either way the slots must start out with null
        // objects.
        pairs_ = size_ <= LOCAL_TABLE_PAIRS
                     ? local_
                     : static_cast<TargetPair*>(
                           mem_calloc(size_, static_cast<std::int32_t>(sizeof(TargetPair))));
    }
    ~TargetTable() {
        // The local array belongs to the table itself and must not be handed to mem_free.
        if (pairs_ != local_) mem_free(pairs_);
    }
    // Copying is ruled out because pairs_ points either into this very object or to a block that
    // its destructor frees.
    TargetTable(const TargetTable&) = delete;
    TargetTable& operator=(const TargetTable&) = delete;

    // The pair of the object, made with count 0 when there is none.
    TargetPair& pair(const persistent_object* object) {
        // Masking with size_ - 1 replaces the remainder and is right only for a power of two. The
        // same mask wraps the probe from the last slot to the first.
        std::uint32_t at = pointer_hash(object) & static_cast<std::uint32_t>(size_ - 1);
        while (pairs_[at].object != nullptr && pairs_[at].object != object)
            at = (at + 1) & static_cast<std::uint32_t>(size_ - 1);
        // The reference returned stays usable while other objects are entered, since pairs are not
        // moved once placed.
        if (pairs_[at].object == nullptr) pairs_[at] = {0, object};
        return pairs_[at];
    }
    template <typename Visit>
    void each(Visit&& visit) const {
        // Visits in slot order, which follows the pointer hash. Findings about one node therefore
        // need not come out in row order.
        for (std::int32_t at = 0; at < size_; ++at)
            if (pairs_[at].object != nullptr) visit(pairs_[at]);
    }

private:
    TargetPair local_[LOCAL_TABLE_PAIRS] = {};
    TargetPair* pairs_ = nullptr;
    std::int32_t size_ = 0;
};
}  // namespace

// Ring links: the neighbours point back and, unless the entity is in the listed chain, are of
// its type.
// A ring neighbour to compare with: a loaded entity. A neighbour that is no entity is a finding.
static const persistent_object* ring_neighbour(const persistent_object* entity, std::int32_t word,
                                               check_report* report, std::int32_t* result) {
    // Null is returned for a missing neighbour, a stub and an object that is no entity, and the
    // caller then skips its comparisons. Only the last case raises *result; the others leave it as
    // it was, so one variable can serve both neighbours.
    const persistent_object* neighbour = live_at(object_words(entity)[word]);
    if (neighbour == nullptr || object_is_stub(neighbour)) return nullptr;
    if (valid_entity(neighbour)) return neighbour;
    check_report_finding(report, "the ring of entity %u leads to object %u of class %s",
                         entity_record_tag(entity), object_id(neighbour),
                         class_name(neighbour->class_id));
    *result = CHECK_ERROR;
    return nullptr;
}

// Checks the entity's two ring links from its own side; container_ring_check walks whole rings
// instead. Relaxed is set for containers loaded in part and lifts one test only, the one that the
// next member points back.
static std::int32_t ring_links_check(persistent_object* entity, check_report* report,
                                     bool relaxed) {
    std::int32_t result = CHECK_NOTHING;
    const entity_tag tag = entity_record_tag(entity);
    // Members of the listed chain may stand beside entities of other types, so this switches off
    // both type comparisons but not the tests of the links.
    const bool listed = (entity_record_status(entity) & ENTITY_STATUS_LISTED) != 0;
    const persistent_object* previous =
        ring_neighbour(entity, ENTITY_WORD_RING_PREVIOUS, report, &result);
    if (previous != nullptr) {
        // No exception applies on this side: a loaded previous member must name this entity as its
        // next, even when the check is relaxed.
        if (object_words(previous)[ENTITY_WORD_RING_NEXT] != object_id(entity)) {
            check_report_finding(report, "the previous member %u of entity %u does not lead back",
                                 entity_record_tag(previous), tag);
            result = CHECK_ERROR;
        }
        if (!listed && entity_record_type(previous) != entity_record_type(entity)) {
            check_report_finding(report, "entity %u of type %d follows entity %u of type %d", tag,
                                 entity_record_type(entity), entity_record_tag(previous),
                                 entity_record_type(previous));
            result = CHECK_ERROR;
        }
    }
    const persistent_object* next = ring_neighbour(entity, ENTITY_WORD_RING_NEXT, report, &result);
    if (next != nullptr) {
        const std::uint32_t back = object_words(next)[ENTITY_WORD_RING_PREVIOUS];
        // The test is looser than the one for the previous member: a next member whose previous
        // word is 0 is accepted, and in a relaxed check any value is.
        if (back != object_id(entity) && back != 0 && !relaxed) {
            check_report_finding(report, "the next member %u of entity %u does not lead back",
                                 entity_record_tag(next), tag);
            result = CHECK_ERROR;
        }
        if (!listed && entity_record_type(next) != entity_record_type(entity)) {
            check_report_finding(report, "entity %u of type %d precedes entity %u of type %d", tag,
                                 entity_record_type(entity), entity_record_tag(next),
                                 entity_record_type(next));
            result = CHECK_ERROR;
        }
    }
    return result;
}

// The plain references of one node (single row, row list, single reference, reference array).
static bool plain_node_check(persistent_object* entity, const persistent_object* node,
                             check_report* report, bool in_container) {
    const attribute_key key = attribute_node_key(node);
    // Counted references, mode 3, take part in neither the back-reference count nor the
    // open-target check; for them only the container check at the end applies.
    const std::int32_t mode = attribute_key_inverse_mode(key) + 1;  // 1 forward, 2 back, 3 counted
    const std::int32_t kind = attribute_node_kind_of(node);
    const std::vector<persistent_object*> targets = node_targets(node);
    bool passed = true;
    if (kind == NODE_SINGLE_ROW || kind == NODE_SINGLE_REFERENCE) {
        persistent_object* target = targets.empty() ? nullptr : targets[0];
        // The call stands before "&& passed" here and in the lines like it. Turned round, the
        // first failure would short-circuit the later calls and their findings would be lost.
        if (mode == 1 || mode == 2)
            passed = ref_target_back_count_check(report, target, 1, entity, key) && passed;
        if (mode == 1) passed = ref_open_target_check(report, entity, target, key) && passed;
        // A null is a finding only for a back reference, which exists because some entity refers
        // to this one. A null forward reference is left to the schema check.
        if (kind == NODE_SINGLE_REFERENCE && mode == 2 && target == nullptr) {
            check_report_finding(report, "the back reference %s of entity %u is null",
                                 attr_key_text(key), entity_record_tag(entity));
            passed = false;
        }
    } else {
        if (mode == 1 || mode == 2) {
            TargetTable table(static_cast<std::int32_t>(targets.size()));
            // Nulls are left out because a null object means a free slot in the table.
            for (const persistent_object* target : targets)
                if (target != nullptr) ++table.pair(target).count;
            table.each([&](const TargetPair& pair) {
                // One call for each distinct target with its number of occurrences: the targets A,
                // A, B lead to a check of A with 2 and one of B with 1. A call for each element
                // with an expected count of 1 would report the repeated A wrongly.
                passed =
                    ref_target_back_count_check(report, const_cast<persistent_object*>(pair.object),
                                                pair.count, entity, key) &&
                    passed;
            });
        }
        // Row lists are left out here, as single rows are above: in them a null target can also
        // mean a row without a readable reference field.
        if (kind == NODE_REFERENCE_ARRAY && mode == 2)
            for (const persistent_object* target : targets)
                if (target == nullptr) {
                    check_report_finding(report, "a back reference %s of entity %u is null",
                                         attr_key_text(key), entity_record_tag(entity));
                    passed = false;
                }
    }
    // Runs over the full list, so a target named twice from another container is reported twice.
    if (in_container)
        for (persistent_object* target : targets)
            passed = ref_container_check(report, entity, target, key) && passed;
    return passed;
}

// The managed references of one node against the attachments of their handles.
static bool managed_node_check(persistent_object* entity, persistent_object* node,
                               check_report* report) {
    const attribute_key key = attribute_node_key(node);
    const entity_tag tag = entity_record_tag(entity);
    // The place of the value depends on the kind of node, so the key for reading it is derived
    // from the node and not from the attribute.
    const attr_key value_key = attribute_node_value_key(attribute_node_kind_of(node));
    switch (attribute_node_kind_of(node)) {
        case NODE_MANAGED_SINGLE:
        case NODE_MANAGED_COUNTED_SINGLE: {
            const std::uint8_t counted =
                attribute_node_kind_of(node) == NODE_MANAGED_COUNTED_SINGLE;
            return managed_ref_check(report, tag, key, attr_handle_get(node, value_key), counted);
        }
        case NODE_MANAGED_ARRAY:
        case NODE_MANAGED_COUNTED_ARRAY: {
            const std::uint8_t counted = attribute_node_kind_of(node) == NODE_MANAGED_COUNTED_ARRAY;
            bool passed = true;
            // Each element is checked by itself, and all are visited even after a failure, so that
            // one run reports every bad handle of the array.
            const std::int32_t count = attr_array_count(node, value_key);
            for (std::int32_t at = 0; at < count; ++at)
                passed = managed_ref_check(report, tag, key, attr_list_get(node, value_key, at),
                                           counted) &&
                         passed;
            return passed;
        }
        default:
            // A managed key in any other kind of node has no value this function could read. No
            // return follows, so report_error must not come back to this point.
            report_error(__FILE__, __LINE__,
                         "the managed reference %s of entity %u is held in a node of class %s",
                         attr_key_text(key), tag, class_name(node->class_id));
    }
}

std::int32_t entity_link_check(persistent_object* entity, check_report* report) {
    // The root owner decides how much is checked. Ring links, container membership and foreign
    // attachments have a meaning only below a container; the nodes themselves are checked in any
    // case.
    const persistent_object* root = object_root_owner(entity);
    const bool in_container = valid_container_record(root);
    const bool relaxed =
        in_container && entitydb_links_now().model_file_partial(container_id_of(root)) != 0;
    std::int32_t result = in_container ? ring_links_check(entity, report, relaxed) : CHECK_NOTHING;
    for (persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        bool passed = true;
        // Managed keys are tested first and go to the attachment check; plain references go to the
        // back-reference checks. A node with any other key passes untouched.
        if (attribute_key_is_managed(key))
            passed = managed_node_check(entity, node, report);
        else if (attribute_key_is_plain_reference(key))
            passed = plain_node_check(entity, node, report, in_container);
        if (!passed) result = CHECK_ERROR;
    }
    if (in_container) {
        // The walk record keeps its own result, which is turned into the entity's result once all
        // attachments have been visited.
        foreign_attachment_walk walk = {report, entity_record_tag(entity), CHECK_NOTHING};
        attachment_each(walk.entity, foreign_attachment_callback, &walk);
        if (walk.result != CHECK_NOTHING) result = CHECK_ERROR;
    }
    return result;
}

// ---- Property check -----------------------------------------------------------------------------

std::int32_t entity_property_check(persistent_object* entity, check_report* report) {
    const entity_tag tag = entity_record_tag(entity);
    std::int32_t result = CHECK_NOTHING;
    const auto finding = [&](std::int32_t severity) { result = severity; };
    // For these handles a negative value is legitimate and only its size is checked. A second
    // value of -300 gives one finding there, as 300 is above 271, and two findings on any other
    // entity.
    const bool proxy_b = is_proxy_b_handle(tag) != 0;
    std::int32_t second = entity_record_property_value(entity, 1);
    std::int32_t first = entity_record_property_value(entity, 0);
    if (second < 0) {
        if (!proxy_b) {
            check_report_finding(report, "entity %u has the negative second value %d", tag, second);
            finding(CHECK_ERROR);
        }
        // The sign is dropped after it has been judged, so that the limit tests below also catch
        // values that are too large in the negative direction.
        second = -second;
    }
    if (first < 0) {
        if (!proxy_b) {
            check_report_finding(report, "entity %u has the negative first value %d", tag, first);
            finding(CHECK_ERROR);
        }
        first = -first;
    }
    if (second > SECOND_VALUE_LIMIT) {
        check_report_finding(report, "entity %u has the second value %d above %d", tag, second,
                             SECOND_VALUE_LIMIT);
        finding(CHECK_ERROR);
    }
    if (first > FIRST_VALUE_LIMIT) {
        check_report_finding(report, "entity %u has the first value %d above %d", tag, first,
                             FIRST_VALUE_LIMIT);
        finding(CHECK_ERROR);
    }
    // Zeroed first and the result of the read ignored: if nothing is filled in, bit 5 counts as
    // clear in the tests below.
    entity_properties properties = {};
    (void)entity_read_properties(tag, 0, &properties);
    if (attribute_key_pairs() != nullptr) {
        const attribute_key back_key = attribute_key_pairs()[2 * BACK_REFERENCE_NUMBER + 1];
        const attribute_key forward_key = attribute_key_pairs()[2 * FORWARD_REFERENCE_NUMBER];
        const std::int32_t backs = attr_value_count(&tag, &back_key);
        const std::int32_t forwards = attr_value_count(&tag, &forward_key);
        // Bit 5 and the back reference must agree in both directions: set with none is a finding,
        // and so is clear with one or more.
        if ((properties.bit5 != 0 && backs == 0) || (properties.bit5 == 0 && backs > 0)) {
            check_report_finding(report, "entity %u has bit 5 %s with %d back references %s", tag,
                                 properties.bit5 ? "set" : "clear", backs, attr_key_text(back_key));
            finding(CHECK_ERROR);
        }
        // With a back reference present, at most one forward reference may stand beside it.
        // Exactly one of each goes on to the comparison below; with no forward reference there is
        // nothing to compare.
        if (backs > 0 && forwards > 1) {
            check_report_finding(report, "entity %u has %d references %s beside its back reference",
                                 tag, forwards, attr_key_text(forward_key));
            finding(CHECK_MINOR);
        } else if (backs == 1 && forwards == 1) {
            // Rows are numbered from 1. With a single value on each side, the first row is the
            // whole content, and both must lead to the same entity.
            const std::int32_t row = 1;
            entity_tag back_target = 0, forward_target = 0;
            attr_get_ref(&tag, &back_key, &row, &back_target);
            attr_get_ref(&tag, &forward_key, &row, &forward_target);
            if (back_target != forward_target) {
                check_report_finding(report,
                                     "entity %u refers to %u but is referred to by %u through "
                                     "attribute %d",
                                     tag, forward_target, back_target, BACK_REFERENCE_NUMBER);
                finding(CHECK_MINOR);
            }
        }
    }
    // Independent of the references above: the type's flag word must contain 0x40 for bit 5 to be
    // set at all.
    if (properties.bit5 != 0 &&
        !(entity_type_flag_word(entity_record_type(entity)) & TYPE_FLAG_BIT5_ALLOWED)) {
        check_report_finding(report,
                             "entity %u of type %d has bit 5, which its type does not allow", tag,
                             entity_record_type(entity));
        finding(CHECK_ERROR);
    }
    return result;
}

// ---- Schema check -------------------------------------------------------------------------------

static const schema_descriptor* descriptor_of(const schema_record& record, attribute_key key) {
    // The pointer returned points into the record's own array. entity_schema_check relies on that
    // when it subtracts the start of the array to get the descriptor's index.
    for (std::int32_t at = 0; at < record.count; ++at)
        if (record.descriptors[at].key == key) return &record.descriptors[at];
    return nullptr;
}

// The ranges are inclusive and one match is enough. With the ranges 0 to 0 and 2 to 4, a count of
// 1 is refused and 3 is allowed. A descriptor without ranges allows no count, not even 0.
static bool count_allowed(const schema_descriptor& descriptor, std::uint32_t count) {
    for (std::int32_t at = 0; at < descriptor.range_count; ++at)
        if (descriptor.ranges[at].low <= count && count <= descriptor.ranges[at].high) return true;
    return false;
}

// The type must match exactly and the subtype must lie in one of that entry's inclusive ranges.
// The search goes on after an entry whose ranges do not fit, so a type may be listed more than
// once. An empty list of kinds refuses every target.
static bool kind_allowed(const schema_descriptor& descriptor, std::int32_t type,
                         std::int32_t subtype) {
    for (std::int32_t at = 0; at < descriptor.target_kind_count; ++at) {
        const schema_target_kind& kind = descriptor.target_kinds[at];
        if (kind.type != type) continue;
        for (std::int32_t range = 0; range < kind.subtype_range_count; ++range)
            if (kind.subtype_ranges[range].low <= subtype &&
                subtype <= kind.subtype_ranges[range].high)
                return true;
    }
    return false;
}

// Looks at the first range only, so a range that begins at 0 has to come first for the attribute
// to be optional. Without ranges the attribute is not required.
static bool is_required(const schema_descriptor& descriptor) {
    return descriptor.range_count > 0 && descriptor.ranges[0].low != 0;
}

// The value count and the targets of one node against its descriptor.
static void schema_node_check(const schema_record& record, const schema_descriptor& descriptor,
                              const persistent_object* node, entity_tag tag) {
    const attribute_key key = attribute_node_key(node);
    const std::int32_t count = attr_value_count(&tag, &key);
    if (!count_allowed(descriptor, static_cast<std::uint32_t>(count)))
        msg_printf("Schema %s: %d values of %s on entity %u are not allowed.\n", record.label,
                   count, attr_key_text(key), tag);
    // Other attributes, managed references included, are judged by their number of values alone.
    if (!attribute_key_is_plain_reference(key)) return;
    for (const persistent_object* target : node_targets(node)) {
        if (target == nullptr) {
            if (!descriptor.allow_null)
                msg_printf("Schema %s: a null reference %s on entity %u.\n", record.label,
                           attr_key_text(key), tag);
            continue;
        }
        // A stored word that leads to no entity is a matter for the link check, and the type and
        // subtype read below exist only on entities.
        if (!valid_entity(target)) continue;
        const entity_tag target_tag = entity_record_tag(target);
        // This test and the next are independent, so one target can give two lines.
        if (is_proxy_object(target) && !descriptor.allow_proxy)
            msg_printf("Schema %s: the reference %s on entity %u names the occurrence %u.\n",
                       record.label, attr_key_text(key), tag, target_tag);
        if (!kind_allowed(descriptor, entity_record_type(target), entity_record_subtype(target)))
            msg_printf(
                "Schema %s: the reference %s on entity %u names entity %u of type %d and "
                "subtype %d.\n",
                record.label, attr_key_text(key), tag, target_tag, entity_record_type(target),
                entity_record_subtype(target));
    }
}

// Findings go to the log alone and every path returns 0, so the schema check does not raise an
// entity's result. That is also why the report parameter has no name.
std::int32_t entity_schema_check(persistent_object* entity, check_report*) {
    const std::int32_t type = entity_record_type(entity), subtype = entity_record_subtype(entity);
    if (type == SCHEMA_SKIPPED_TYPE) return 0;
    const persistent_object* root = object_root_owner(entity);
    // In a container that is loaded in part, an attribute may be absent for that reason alone, so
    // nothing is checked there. An entity outside any container is still checked.
    if (valid_container_record(root) &&
        entitydb_links_now().model_file_partial(container_id_of(root)))
        return 0;
    const entity_tag tag = entity_record_tag(entity);
    const schema_record* chain = entity_schema_lookup(type, subtype);
    if (chain == nullptr) {
        msg_printf("No schema for %s (type %d, subtype %d) of entity %u.\n",
                   entitydb_links_now().type_name_text(type), type, subtype, tag);
        return 0;
    }
    // Collected once, because each record of the chain goes over all nodes again and the matched
    // flags need a fixed index for each node.
    std::vector<const persistent_object*> nodes;
    for (const persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node))
        nodes.push_back(node);
    std::vector<bool> matched(nodes.size(), false);
    const bool occurrence = is_proxy_object(entity) != 0;
    for (const schema_record* record = chain; record != nullptr; record = record->next) {
        // The two sets of flags live differently: seen belongs to one record and answers whether
        // its required attributes are there, while matched lasts over the chain and answers
        // whether any record names the node.
        std::vector<bool> seen(static_cast<std::size_t>(record->count), false);
        for (std::size_t at = 0; at < nodes.size(); ++at) {
            const schema_descriptor* descriptor =
                descriptor_of(*record, attribute_node_key(nodes[at]));
            if (descriptor == nullptr) continue;
            // Marked before the test of matched. If a second record requires an attribute that an
            // earlier one has already judged, it must still count as present, or it would be
            // logged as missing.
            seen[static_cast<std::size_t>(descriptor - record->descriptors)] = true;
            // The first record in the chain that names an attribute judges it. If that record
            // allows 1 value and a later one up to 5, a node with 3 values is logged once, against
            // the first.
            if (matched[at]) continue;
            matched[at] = true;
            schema_node_check(*record, *descriptor, nodes[at], tag);
        }
        // An occurrence may lack required attributes; the attributes it does have were checked
        // above like those of any other entity.
        if (occurrence) continue;
        for (std::int32_t at = 0; at < record->count; ++at)
            if (!seen[static_cast<std::size_t>(at)] && is_required(record->descriptors[at]))
                msg_printf("Schema %s: entity %u lacks the required attribute %s.\n", record->label,
                           tag, attr_key_text(record->descriptors[at].key));
    }
    // Runs after the whole chain, since a node that the first record does not know may be named by
    // a later one.
    for (std::size_t at = 0; at < nodes.size(); ++at)
        if (!matched[at])
            msg_printf(
                "Schema of type %d: entity %u has the attribute %s, which no schema "
                "names.\n",
                type, tag, attr_key_text(attribute_node_key(nodes[at])));
    return 0;
}
