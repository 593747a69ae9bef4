// Entity shortcuts: entities made in the open container of the store root, finished and
// released; headers restored while a model is loaded; state, type and subtype read through
// occurrence proxies; the entities of the current container enumerated with their status; the
// id and tag words of container records.
#include "entitydb/shortcuts.h"

#include "entitydb/attr_engine.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/kinds.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"

namespace {
// Wraps the container, record and handle routines in small calls that work on entity tags. New
// entities go into the open container named by the store root, while enumeration walks the
// session's current container, and the two are looked up separately. Creation and completion
// change only the state bits of the status word; release either reopens an entity or removes it
// from its container. An enumeration keeps nothing here between calls: the caller's tag is the
// whole cursor. The default container tag is the one value this module stores itself.
struct ShortcutsState {
    entity_tag default_container_tag = 0;  // stands for no open container
};
}  // namespace
static constinit ShortcutsState shortcuts_state;

entity_tag default_container_tag() {
    return shortcuts_state.default_container_tag;
}
void default_container_tag_set(entity_tag tag) {
    shortcuts_state.default_container_tag = tag;
}

// The property word never holds level 3 from a header: with bits 8-9 both set, bit value 256 is
// cleared and bit value 512 kept.
constexpr std::uint16_t HEADER_LEVEL_BITS = 0x300;
constexpr std::uint16_t HEADER_LEVEL_LOW = 0x100;

// Without a store root this answers null and does not raise; entity_create_of_type raises for that
// case itself before it gets here.
static persistent_object* open_container() {
    return store_root() != nullptr ? object_ref(store_root(), STORE_ROOT_WORD_OPEN_CONTAINER)
                                   : nullptr;
}

// Only the state bits are replaced and the other status bits survive. The new state is not masked,
// so it must lie within ENTITY_STATE_MASK or it would set other bits.
static void entity_state_set(persistent_object* entity, std::uint16_t state) {
    entity_record_status_set(
        entity,
        static_cast<std::uint16_t>((entity_record_status(entity) & ~ENTITY_STATE_MASK) | state));
}

// ---- Creation, state and type -----------------------------------------------------------------

void entity_load_header(const std::int32_t* record_number, const std::int32_t* header) {
    persistent_object* entity =
        container_create_entity(open_container(), static_cast<std::uint32_t>(*record_number),
                                header[HEADER_TYPE], header[HEADER_SUBTYPE]);
    // The new entity's own state is cleared first, as the OR would otherwise mix it with the state
    // from the header. The header's word goes in whole, so its bits outside the state are restored
    // too.
    entity_record_status_set(
        entity, static_cast<std::uint16_t>((entity_record_status(entity) & ~ENTITY_STATE_MASK) |
                                           static_cast<std::uint16_t>(header[HEADER_STATUS])));
    entity_record_counted_refs_set(entity, static_cast<std::int16_t>(header[HEADER_COUNTED_REFS]));
    // Only records of the property class, or of a class derived from it, have the fields written
    // below; for others the remaining header words are ignored.
    if (!class_is_a(entity->class_id, property_entity_class())) return;
    // The header holds the second value before the first, so word 4 goes to index 1 and word 5 to
    // index 0.
    entity_record_property_value_set(entity, 1,
                                     static_cast<std::int16_t>(header[HEADER_SECOND_VALUE]));
    entity_record_property_value_set(entity, 0,
                                     static_cast<std::int16_t>(header[HEADER_FIRST_VALUE]));
    auto word = static_cast<std::uint16_t>(header[HEADER_PROPERTY_WORD]);
    // For 0x0301 both level bits are set, so 0x0100 is cleared and 0x0201 stored. 0x0100 and
    // 0x0200 alone pass unchanged, and so does 0x1c74, which has neither bit.
    if ((word & HEADER_LEVEL_BITS) == HEADER_LEVEL_BITS)
        word = static_cast<std::uint16_t>(word & ~HEADER_LEVEL_LOW);
    entity_record_property_word_set(entity, word);
}

void entity_create_of_type(const std::int32_t* type, const std::int32_t* subtype,
                           entity_tag* tag_out) {
    if (store_root() == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_ROOT_MISSING, "no store root");
    *tag_out = 0;
    persistent_object* entity = container_new_entity(open_container(), *type, *subtype);
    *tag_out = entity != nullptr ? entity_record_tag(entity) : 0;
}

void entity_create_open(const std::int32_t* type, const std::int32_t* subtype,
                        entity_tag* tag_out) {
    *tag_out = 0;
    persistent_object* entity = container_new_entity(open_container(), *type, *subtype);
    // The tag was cleared beforehand, so a failed creation leaves the caller with 0.
    if (entity == nullptr) return;
    entity_state_set(entity, ENTITY_STATE_OPEN);
    *tag_out = entity_record_tag(entity);
}

void entity_create_done(const entity_tag* tag) {
    persistent_object* entity = handle_object(*tag, 0);
    const std::uint16_t status = entity_record_status(entity);
    // The order of the three checks decides which error is reported: an entity that is held and
    // also not open is reported as held.
    if (status & ENTITY_STATUS_HELD)
        report_error_code(__FILE__, __LINE__, SHORTCUT_DONE_HELD,
                          "entity %u is held and cannot be completed", *tag);
    // This refusal has no code of its own and is raised through report_error, so callers see the
    // generic error code.
    if (status & ENTITY_STATUS_REFUSED)
        report_error(__FILE__, __LINE__, "entity %u refuses completion", *tag);
    // Completion works once. After the first call the state is ENTITY_STATE_COMPLETE, so a second
    // call ends here.
    if ((status & ENTITY_STATE_MASK) != ENTITY_STATE_OPEN)
        report_error_code(__FILE__, __LINE__, SHORTCUT_DONE_NOT_OPEN,
                          "entity %u is not open (state %d)", *tag, status & ENTITY_STATE_MASK);
    entity_state_set(entity, ENTITY_STATE_COMPLETE);
}

// True when a reference attribute of the inverse side (mode 1) names referrers of the entity.
static bool referred_to(const persistent_object* entity) {
    for (const persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        // The key alone decides. The referrers stored under the node are not read, so its presence
        // is enough to keep the entity.
        if (attribute_key_is_reference(key) &&
            attribute_key_inverse_mode(key) == INVERSE_MODE_INVERSE)
            return true;
    }
    return false;
}

void entity_release(const entity_tag* tag) {
    persistent_object* entity = handle_object_unshared(*tag, 0);
    entity_set_status_bit2(entity_record_tag(entity), 0);
    // Either reason is enough to keep the entity. The count covers uses that leave no inverse
    // attribute on the entity itself.
    if (referred_to(entity) || entity_record_counted_refs(entity) != 0) {
        entity_state_set(entity, ENTITY_STATE_OPEN);
        return;
    }
    pending_marks_reset();
    // The removal gets the address of an empty chain, and deleted_list_free then takes what was
    // put on it. The two calls belong together and in this order.
    persistent_object* chain = nullptr;
    entity_remove_from_container(entity, 0, 1, &chain);
    deleted_list_free(&chain);
}

// A held entity gives its plain state here, whereas entity_type_state reports it as open.
std::int32_t entity_state(const entity_tag* tag) {
    return entity_status(*tag) & ENTITY_STATE_MASK;
}

// The record that answers for the type and subtype: a proxy's target, else the record itself.
static const persistent_object* type_record_of(const persistent_object* object) {
    // A proxy's tag field names its target. The lookup may find nothing, so callers must be ready
    // for null.
    if (!entity_is_proxy_a_object(object)) return object;
    return handle_to_object(entity_record_tag(object));
}

void entity_type_state(const entity_tag* tag, std::int32_t* type_out, std::int32_t* subtype_out,
                       std::int32_t* state_out) {
    const persistent_object* object = handle_object_checked(*tag, 1);
    if (object == nullptr) {
        *state_out = 0;
        // The type and subtype outputs are not written on this path, so a caller has to look at
        // the state before using them.
        return;
    }
    const persistent_object* record = type_record_of(object);
    *type_out = record != nullptr ? entity_record_type(record) : 0;
    *subtype_out = record != nullptr ? entity_record_subtype(record) : 0;
    // The status is asked for by the caller's tag, not read from the record that supplied the type
    // and subtype. A held entity counts as open whatever its state bits say, in line with
    // entity_create_done, which refuses to complete it.
    const std::uint16_t status = entity_status(*tag);
    *state_out = (status & ENTITY_STATUS_HELD) ? ENTITY_STATE_OPEN : (status & ENTITY_STATE_MASK);
}

std::int32_t entity_state_followed(const entity_tag* tag) {
    const persistent_object* object = handle_object_checked(*tag, 1);
    const persistent_object* record = object != nullptr ? type_record_of(object) : nullptr;
    // The 0 stands both for a tag without an object and for a proxy whose target is not found.
    return record != nullptr ? entity_record_status(record) & ENTITY_STATE_MASK : 0;
}

void entity_type_subtype(const entity_tag* tag, std::int32_t* type_out, std::int32_t* subtype_out) {
    const persistent_object* record = type_record_of(handle_object(*tag, 1));
    *type_out = record != nullptr ? entity_record_type(record) : 0;
    *subtype_out = record != nullptr ? entity_record_subtype(record) : 0;
}

void entity_set_subtype(const entity_tag* tag, const std::int32_t* subtype) {
    // The current type is passed back in, so the retyping changes only the subtype.
    entity_retype({*tag, entity_type(*tag), *subtype});
}

// ---- Enumeration and container words --------------------------------------------------------

static std::int32_t status_of(entity_tag tag) {
    // Tag 0 ends an enumeration and has no status to ask for. The cast extends the sign, so a
    // status of 0x8001 comes out as -32767.
    return tag != 0 ? static_cast<std::int16_t>(entity_status(tag)) : 0;
}

static std::uint32_t current_container_checked() {
    const std::uint32_t container_id = current_container();
    if (container_id == 0)
        report_error_code(__FILE__, __LINE__, SHORTCUT_NO_CURRENT, "no current container");
    return container_id;
}

// The first entity of the current container for tag 0, else the entity after the tag.
static void first_or_next(entity_tag* tag) {
    // The current container is needed only to start; a later step is given nothing but the tag.
    // The walk also ends with tag 0, so a caller that calls again after the end starts over from
    // the first entity.
    if (*tag != 0)
        entity_next_any(tag);
    else
        container_first_entity(current_container_checked(), tag);
}

void container_first_entity_status(entity_tag* tag, std::int32_t* status_out) {
    first_or_next(tag);
    *status_out = status_of(*tag);
}

void container_first_visible_entity(entity_tag* tag, std::int32_t* type_out,
                                    std::int32_t* subtype_out) {
    first_or_next(tag);
    // The loop ends at an entity that is neither hidden nor open, or when entity_next_any sets the
    // tag to 0.
    while (*tag != 0) {
        const std::uint16_t status = entity_status(*tag);
        if (!(status & ENTITY_STATUS_HIDDEN) && (status & ENTITY_STATE_MASK) != ENTITY_STATE_OPEN)
            break;
        entity_next_any(tag);
    }
    // At the end of the walk type and subtype keep what the caller had, which after a full loop is
    // the last visible entity's.
    if (*tag != 0) entity_type_subtype_by_value(*tag, type_out, subtype_out);
}

void current_container_first_of_type(const std::int32_t* type, entity_tag* tag_out,
                                     std::int32_t* status_out) {
    const std::uint32_t container_id = current_container_checked();
    // The type selects a bucket of the container, so it is checked before the lookup. Open and
    // hidden entities are not passed over in this enumeration.
    if (*type < 0 || *type >= ENTITY_TYPES)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY, "entity type %d outside 0 to 255",
                          *type);
    *tag_out = 0;
    container_bucket_first_checked(container_id, *type, tag_out);
    *status_out = status_of(*tag_out);
}

void entity_next_of_type_status(entity_tag* tag, std::int32_t* status_out) {
    // No type is passed on; the tag alone determines which entities follow.
    entity_next_of_type(tag);
    *status_out = status_of(*tag);
}

static persistent_object* record_checked(entity_tag container) {
    // Tag 0 is already refused inside this call with ENTITY_TAG_ZERO; the check below catches a
    // lookup that answers null.
    persistent_object* record = container_object_checked(container);
    if (record == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_MISSING, "no container for tag %u",
                          container);
    return record;
}

std::uint32_t container_record_id(entity_tag container) {
    return container_id_of(record_checked(container));
}

void container_record_id_set(entity_tag container, std::uint32_t container_id) {
    container_id_set(record_checked(container), container_id);
}

entity_tag container_record_tag(persistent_object* container) {
    // Null is an accepted argument here and selects the default tag, while the two id routines
    // above raise when they find no record.
    return container != nullptr ? object_words(container)[CONTAINER_WORD_TAG]
                                : default_container_tag();
}
