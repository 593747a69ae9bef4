// Entity properties: the two values and the word of property entities read with inheritance
// (occurrence proxies from their instance or the entity they stand for, instances from their
// container's defaults), written by code with the group and instance passes, the override value,
// the container queries of an entity and object_access. The occurrence records (instances, their
// inherit masks, proxies and parts) are reached through their identity beside the handles
// (entitydb/occurrence_identity.h) and the occurrence model's room links (entitydb/room_links.h).
#include "entitydb/properties.h"

#include <cstdio>
#include <cstring>

#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/room_links.h"
#include "entitydb/record_tests_inner.h"
#include "runtime/heap.h"

using entitydb_inner::of_class;

namespace {
// File-wide state behind a single object, set at compile time. group_depth has to live here and
// not in a parameter, because nested group passes come back through entity_set_property, whose
// signature has no room for a depth.
struct PropertiesState {
    std::int32_t override_value = 1;  // shown as the first value of entities with the override flag
    std::int32_t group_depth = 0;     // group passes under way, one inside the other
};

// Groups inside groups deeper than this are taken for a group that contains itself.
constexpr std::int32_t GROUP_DEPTH_LIMIT = 64;

// The fields of one record, as stored.
struct StoredProperties {
    // The zero defaults double as the answer for a record without properties, so a reader can fill
    // one of these for a missing target and still go through the same selection code.
    std::int16_t first = 0;
    std::int16_t second = 0;
    std::uint16_t word = 0;
};

// The type of entities that group others, and its subtypes: 0 a group, 2 and 3 entities whose
// second value and bit 2 come from a group source.
constexpr std::int16_t GROUP_TYPE = CLASS_COMPOUND.value;

// A code names the field or set of fields to read or write. For codes 1 to 9 and 31 the value
// travels in second_value of property_values, whichever field the code names.
constexpr std::int32_t CODE_SECOND = 1;
constexpr std::int32_t CODE_FIRST = 2;
constexpr std::int32_t CODE_LEVEL = 3;
constexpr std::int32_t CODE_VALUE3 = 4;
constexpr std::int32_t CODE_BIT5 = 5;
constexpr std::int32_t CODE_BIT4 = 6;
constexpr std::int32_t CODE_BIT0 = 7;
constexpr std::int32_t CODE_BIT2 = 8;
constexpr std::int32_t CODE_BIT6 = 9;
constexpr std::int32_t CODE_ALL = 21;
constexpr std::int32_t CODE_OVERRIDE = 31;
constexpr std::int32_t TOGGLE = 2;  // value of code 8 that inverts bit 2
}  // namespace
static constinit PropertiesState properties_state;

// ---- Classes and records ------------------------------------------------------------------------

// The object's class is of one of the roles.
static bool of_role(const persistent_object* object, occurrence_role first,
                    occurrence_role second) {
    // The role bits cover derived classes too and are 0 for a null object, which therefore fails
    // the test. A caller that wants a single role passes it twice.
    return (occurrence_roles_of(object) &
            (occurrence_role_bit(first) | occurrence_role_bit(second))) != 0;
}
static bool is_proxy_first_pair(const persistent_object* object) {
    return of_role(object, occurrence_role::light_proxy, occurrence_role::light_copy_proxy);
}
static bool is_proxy_second_pair(const persistent_object* object) {
    return of_role(object, occurrence_role::full_proxy, occurrence_role::full_copy_proxy);
}
static bool is_instance(const persistent_object* object) {
    return of_role(object, occurrence_role::instance, occurrence_role::instance_b);
}
static bool is_property_entity(const persistent_object* object) {
    return of_class(object, property_entity_class());
}
static bool is_group_like(const persistent_object* object, bool sourced) {
    // The null and class tests come first because type and subtype are read from the entity
    // record. With sourced true subtypes 2 and 3 match, with false only COMPOUND_GROUP, so the two
    // questions must be asked separately.
    if (object == nullptr || !of_class(object, entity_record_class())) return false;
    const std::int16_t subtype = entity_record_subtype(object);
    return entity_record_type(object) == GROUP_TYPE &&
           (sourced ? subtype == 2 || subtype == 3 : subtype == COMPOUND_GROUP);
}

// The object of a handle entry, without loading or proxy rules; none is reported.
static persistent_object* entry_object(entity_tag tag) {
    persistent_object* object = handle_to_object(tag);
    if (object == nullptr) entity_missing_report(tag);
    return object;
}

static StoredProperties stored_of(const persistent_object* record) {
    // Records outside the property class answer zeros instead of an error, which lets the readers
    // ask about an instance or a target without testing its class first.
    if (!is_property_entity(record)) return {};
    return {entity_record_property_value(record, 0), entity_record_property_value(record, 1),
            entity_record_property_word(record)};
}

static std::uint16_t level_of(std::uint16_t word) {
    // With the level in bits 8-9 and value3 in bits 10-12, the word 0x0600 gives level 2 here and
    // 1 in value3_of.
    return (word & PROPERTY_LEVEL_MASK) >> PROPERTY_LEVEL_SHIFT;
}
static std::uint16_t value3_of(std::uint16_t word) {
    return (word & PROPERTY_VALUE3_MASK) >> PROPERTY_VALUE3_SHIFT;
}
static std::uint8_t bit_of(std::uint16_t word, std::uint16_t bit) {
    // Answers exactly 0 or 1, never the masked bit itself; the toggle code relies on this when it
    // inverts the result with ^ 1.
    return (word & bit) != 0 ? 1 : 0;
}

// A proxy of the first pair keeps its own bits 0 and 6 in its ring-next word.
static std::uint16_t proxy_own_bits(const persistent_object* proxy) {
    // The mask keeps whatever else the word holds out of the answer, so callers may test the
    // result like a property word.
    return static_cast<std::uint16_t>(object_words(proxy)[ENTITY_WORD_RING_NEXT] &
                                      (PROPERTY_CONTAINER_HELD | PROPERTY_BIT6));
}
static void proxy_own_bit_set(persistent_object* proxy, std::uint16_t bit, std::int32_t on) {
    // Only the low bit of `on` counts, so 1 sets the bit and 2 clears it. The rest of the word is
    // written back unchanged.
    const std::uint32_t word = object_words(proxy)[ENTITY_WORD_RING_NEXT];
    object_word_set(proxy, ENTITY_WORD_RING_NEXT, (on & 1) != 0 ? word | bit : word & ~bit);
}

// ---- Reading ------------------------------------------------------------------------------------

persistent_object* property_source_object(entity_tag tag) {
    persistent_object* object = handle_to_object(tag);
    // A stub is handed back before any record field is read. Callers must test for it with
    // missing_or_stub before they use the record.
    if (object == nullptr || object_is_stub(object)) return object;
    // The class test has to precede the status test, since only entity records have the status
    // read here.
    if (!of_class(object, entity_record_class()) ||
        (entity_record_status(object) & ENTITY_STATUS_SECOND_HOLD) == 0)
        return object;
    // A held entity reads the properties of the entity its group takes them from, if any.
    const entity_tag source = entitydb_links_now().group_property_source(tag);
    return handle_to_object(source != 0 ? source : tag);
}

// The target of a proxy (the tag in its own-tag word) as the source of its properties.
static persistent_object* proxy_source(const persistent_object* proxy) {
    // The result can be null or a stub; the readers then treat the proxy as having no target.
    const entity_tag target = entity_record_tag(proxy);
    return target == 0 ? nullptr : property_source_object(target);
}

static bool missing_or_stub(const persistent_object* object) {
    return object == nullptr || object_is_stub(object);
}

// The second value and bit 2 that a group source supplies to a proxy whose instance has the
// inherit mask `mask`.
static void group_source_apply(const persistent_object* source, std::uint16_t mask,
                               entity_properties& out) {
    // The mask belongs to the instance of the proxy being read, but the values come from the
    // source's own instance and target. The two instances need not be the same, so the mask must
    // not be fetched again from this one.
    const persistent_object* instance = proxy_instance_object(source);
    const StoredProperties own = stored_of(source);
    const StoredProperties of_instance = stored_of(instance);
    const persistent_object* target = proxy_source(source);
    const StoredProperties of_target =
        missing_or_stub(target) ? StoredProperties{} : stored_of(target);
    // A light proxy stores no second value of its own, so only the mask decides between instance
    // and target. Bit 2 has no mask bit and comes from the instance.
    if (is_proxy_first_pair(source)) {
        out.second_value = (mask & INHERIT_SECOND_VALUE) ? of_instance.second : of_target.second;
        out.bit2 = bit_of(of_instance.word, PROPERTY_BIT2);
        return;
    }
    // Same order of choice as proxy_value. A stored 4 wins over the mask; a stored -7 gives way to
    // the instance or the target, and reads as 7 only when the mask bit is clear and there is no
    // usable target.
    if (own.second > 0)
        out.second_value = own.second;
    else if (mask & INHERIT_SECOND_VALUE)
        out.second_value = of_instance.second;
    else if (missing_or_stub(target))
        out.second_value = static_cast<std::int16_t>(-own.second);
    else
        out.second_value = of_target.second;
    out.bit2 = bit_of(own.word, PROPERTY_BIT2);
}

static const persistent_object* group_source_of(entity_tag tag) {
    // Tag 0 is answered without asking the links, and both "no source" and "source without an
    // object" end as null, so callers need a single test.
    const entity_tag source = tag == 0 ? 0 : entitydb_links_now().group_property_source(tag);
    return source == 0 ? nullptr : handle_to_object(source);
}

// A light proxy: every property comes from its instance or from the entity it stands for.
static void proxy_first_pair_read(const persistent_object* proxy, entity_properties& out) {
    // Instance, mask and target are gathered first, then each property picks its side by its own
    // mask bit. With mask 5 (bits 0 and 2) the first value and value3 come from the instance, the
    // second value and level from the target.
    const persistent_object* instance = proxy_instance_object(proxy);
    const std::uint16_t mask = instance_inherit_mask(instance);
    const StoredProperties of_instance = stored_of(instance);
    const persistent_object* target = proxy_source(proxy);
    const StoredProperties of_target =
        missing_or_stub(target) ? StoredProperties{} : stored_of(target);
    // The second value and bit 2 are set first as the ordinary answer, because the group source
    // below may replace both. Moving these lines after the group step would undo it.
    out.second_value = (mask & INHERIT_SECOND_VALUE) ? of_instance.second : of_target.second;
    out.bit2 = bit_of(of_instance.word, PROPERTY_BIT2);
    if (is_group_like(target, true)) {
        // The proxy keeps the handle of its group in the word after its target word.
        const persistent_object* source =
            group_source_of(object_words(proxy)[ENTITY_WORD_HANDLE_VALUE]);
        if (source != nullptr) group_source_apply(source, mask, out);
    }
    out.first_value = (mask & INHERIT_FIRST_VALUE) ? of_instance.first : of_target.first;
    out.level = level_of((mask & INHERIT_LEVEL) ? of_instance.word : of_target.word);
    out.value3 = value3_of((mask & INHERIT_VALUE3) ? of_instance.word : of_target.word);
    // A light proxy has room only for bits 0 and 6 of its own, so bits 5 and 4 read as 0 and are
    // not taken from the instance or target.
    out.bit5 = 0;
    out.bit4 = 0;
    const std::uint16_t own_bits = proxy_own_bits(proxy);
    out.bit0 = bit_of(own_bits, PROPERTY_CONTAINER_HELD);
    out.bit6 = bit_of(own_bits, PROPERTY_BIT6);
}

// A value of a full proxy: its own when above 0, else its instance's when the mask says so,
// else its target's; without a target the negated own value.
static std::int16_t proxy_value(std::int16_t own, bool from_instance, std::int16_t of_instance,
                                const persistent_object* target, std::int16_t of_target) {
    // With own 6 the answer is 6 whatever the mask says. With own -4 it is the instance's value if
    // the mask bit is set, else the target's, and 4 when there is no target to ask.
    if (own > 0) return own;
    if (from_instance) return of_instance;
    if (missing_or_stub(target)) return static_cast<std::int16_t>(-own);
    return of_target;
}

static void proxy_second_pair_read(const persistent_object* proxy, entity_tag tag,
                                   entity_properties& out) {
    // The caller must already have put the proxy's own level and value3 into `out`: the tests at
    // the end look there to see whether the proxy has a value or inherits one.
    const persistent_object* instance = proxy_instance_object(proxy);
    const std::uint16_t mask = instance_inherit_mask(instance);
    const StoredProperties own = stored_of(proxy);
    const StoredProperties of_instance = stored_of(instance);
    const persistent_object* target = proxy_source(proxy);
    const bool no_target = missing_or_stub(target);
    const StoredProperties of_target = no_target ? StoredProperties{} : stored_of(target);
    out.first_value = proxy_value(own.first, (mask & INHERIT_FIRST_VALUE) != 0, of_instance.first,
                                  target, of_target.first);
    out.second_value = proxy_value(own.second, (mask & INHERIT_SECOND_VALUE) != 0,
                                   of_instance.second, target, of_target.second);
    out.bit2 = bit_of(own.word, PROPERTY_BIT2);
    // A proxy with no target at all may still take its values from a group source; only a target
    // that is a stub rules this out. The step comes after the ordinary choice because it
    // overwrites the second value and bit 2.
    if (is_group_like(proxy, true) && (target == nullptr || !object_is_stub(target))) {
        const persistent_object* source = group_source_of(tag);
        if (source != nullptr) group_source_apply(source, mask, out);
    }
    // PROPERTY_LEVEL_INHERITED is the stored mark for "no level of my own", as 0 is for value3
    // below. instance_proxy_update writes these same marks when an instance takes over. Without a
    // target the fallbacks are level 2 and value3 1.
    if (out.level == PROPERTY_LEVEL_INHERITED)
        out.level = (mask & INHERIT_LEVEL) ? level_of(of_instance.word)
                    : no_target            ? 2
                                           : level_of(of_target.word);
    if (out.value3 == 0)
        out.value3 = (mask & INHERIT_VALUE3) ? value3_of(of_instance.word)
                     : no_target             ? 1
                                             : value3_of(of_target.word);
}

// The first of the three defaults of the instance's container (key 0, -1, 0).
static std::int16_t container_default_first(const persistent_object* instance) {
    // The lookup fills three results, of which just the first is used. If it writes nothing, the 0
    // set here is the answer.
    std::int32_t first = 0, second = 0, third = 0;
    entitydb_links_now().keyed_triple_lookup(object_container_id(instance), 0, -1, 0, &first,
                                             &second, &third);
    return static_cast<std::int16_t>(first);
}

// Resolves the properties in three steps: the override flag by tag, the replacement of a copy-tree
// object by what it stands for, then a branch by class. The result is always 0; trouble is
// reported through the error routines instead.
std::int32_t entity_read_properties(entity_tag tag, std::int32_t, entity_properties* out) {
    persistent_object* object = entry_object(tag);
    // Read from the caller's tag before the object is replaced below, so a copy-tree occurrence
    // answers with the flag of its own instance and not with that of the object it copies.
    const std::uint8_t override_flag = entity_override_flag(tag);
    object = definition_of_instance_object(object);
    *out = {};
    out->override_flag = override_flag;
    // Only the light_proxy role is asked for, named twice to fill both arguments, because the
    // copy-tree proxies were replaced above by what they stand for.
    if (of_role(object, occurrence_role::light_proxy, occurrence_role::light_proxy)) {
        proxy_first_pair_read(object, *out);
    } else {
        const StoredProperties own = stored_of(object);
        // The stored values go in first as the default. The branches below overwrite only what is
        // inherited, and proxy_second_pair_read depends on finding level and value3 already set.
        out->level = level_of(own.word);
        out->value3 = value3_of(own.word);
        out->first_value = own.first;
        out->second_value = own.second;
        out->bit2 = bit_of(own.word, PROPERTY_BIT2);
        if (of_role(object, occurrence_role::full_proxy, occurrence_role::full_proxy)) {
            proxy_second_pair_read(object, tag, *out);
        } else if (is_instance(object)) {
            // For an instance a first value of 0 means "use the container's default". Its second
            // value has no such fallback and is answered as stored.
            if (own.first == 0) out->first_value = container_default_first(object);
        } else if (is_group_like(object, true)) {
            // Without a source the entity's stored second value and bit 2 stand. The lookup uses
            // the caller's tag, not the handle of a replaced object.
            const persistent_object* source = group_source_of(tag);
            if (source != nullptr) {
                out->second_value = stored_of(source).second;
                out->bit2 = bit_of(stored_of(source).word, PROPERTY_BIT2);
            }
        }
        // These four bits are not inherited: they come from the object's own word even when its
        // values came from an instance, a target or a group source.
        out->bit5 = bit_of(own.word, PROPERTY_BIT5);
        out->bit4 = bit_of(own.word, PROPERTY_BIT4);
        out->bit0 = bit_of(own.word, PROPERTY_CONTAINER_HELD);
        out->bit6 = bit_of(own.word, PROPERTY_BIT6);
    }
    // The override replaces only the shown value. With a resolved first value of 5, the flag set
    // and an override value of 1, shown_first_value is 1 and first_value stays 5.
    out->shown_first_value = override_flag != 0
                                 ? static_cast<std::int16_t>(properties_state.override_value)
                                 : out->first_value;
    return 0;
}

// Marked noreturn so that callers can refuse a code in mid-function and go on as if it were valid.
[[noreturn]] static void code_refused(std::int32_t code) {
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_PROPERTY_CODE, "no property code %d", code);
}

// Codes 5 and 7 read the entity's own bit, without resolution.
static std::int32_t own_bit_read(persistent_object* object, std::int32_t code, entity_tag tag) {
    // The replacement must come before the light proxy test, since a copy-tree object can stand
    // for a light proxy, whose bits lie outside a property word.
    if (of_class(object, full_copy_proxy_class()) || of_class(object, instance_class_b()) ||
        of_class(object, light_copy_proxy_class()))
        object = definition_of_instance_object(object);
    // Matches proxy_first_pair_read: bit 5 of a light proxy is 0, and bit 0 comes from the bits it
    // keeps in its ring-next word.
    if (of_class(object, light_proxy_class()))
        return code == CODE_BIT5 ? 0 : bit_of(proxy_own_bits(object), PROPERTY_CONTAINER_HELD);
    if (!is_property_entity(object))
        report_error_code(__FILE__, __LINE__, ENTITY_NOT_PROPERTY_CLASS,
                          "entity %u carries no properties", tag);
    const std::uint16_t word = entity_record_property_word(object);
    return bit_of(word, code == CODE_BIT5 ? PROPERTY_BIT5 : PROPERTY_CONTAINER_HELD);
}

// Writes only the fields that belong to the code and leaves the rest of the caller's record as it
// was. A caller reading a single property finds it in second_value.
void entity_get_property(const entity_tag* tag, const std::int32_t* code, property_values* values) {
    persistent_object* object = entry_object(*tag);
    if (*code == CODE_BIT5 || *code == CODE_BIT0) {
        values->second_value = own_bit_read(object, *code, *tag);
        return;
    }
    // Reading and writing accept different sets. Codes 23 and 25 to 27 can only be written, 29 and
    // 30 only read. The test comes before the resolution so that a refused code costs no lookups.
    const bool readable = (*code >= CODE_SECOND && *code <= CODE_BIT6) || *code == 20 ||
                          *code == CODE_ALL || *code == 22 || *code == 24 ||
                          (*code >= 28 && *code <= CODE_OVERRIDE);
    if (!readable) code_refused(*code);
    entity_properties p;
    entity_read_properties(*tag, 0, &p);
    switch (*code) {
        case CODE_SECOND:
            values->second_value = p.second_value;
            return;
        case CODE_FIRST:
            // This is the shown value, so with the override flag set the answer is the override
            // value and not the entity's resolved first value. Codes 20, 21, 22, 24 and 29 do the
            // same.
            values->second_value = p.shown_first_value;
            return;
        case CODE_LEVEL:
            values->second_value = p.level;
            return;
        case CODE_VALUE3:
            values->second_value = p.value3;
            return;
        case CODE_BIT4:
            values->second_value = p.bit4;
            return;
        case CODE_BIT2:
            values->second_value = p.bit2;
            return;
        case CODE_BIT6:
            values->second_value = p.bit6;
            return;
        case 20:
        case 22:
        case 24:
            // These codes read just the two values, although writing them also replaces the whole
            // property word.
            values->second_value = p.second_value;
            values->first_value = p.shown_first_value;
            return;
        case CODE_ALL:
            *values = {p.second_value, p.shown_first_value,
                       p.level,        p.value3,
                       p.bit5,         p.bit4,
                       p.bit0,         p.bit2,
                       p.bit6};
            return;
        case 28:
            values->second_value = p.second_value;
            values->bit5 = p.bit5;
            values->bit4 = p.bit4;
            return;
        case 29:
            values->first_value = p.shown_first_value;
            values->level = p.level;
            values->value3 = p.value3;
            return;
        case 30:
            values->second_value = p.second_value;
            values->bit6 = p.bit6;
            return;
        default:  // CODE_OVERRIDE
            values->second_value = p.override_flag;
            return;
    }
}

std::uint8_t entity_override_flag(entity_tag tag) {
    const persistent_object* object = entry_object(tag);
    // A proxy has no override flag to show of its own: its instance decides for it, and a proxy
    // without an instance counts as not overridden.
    if (is_proxy_first_pair(object) || is_proxy_second_pair(object)) {
        object = proxy_instance_object(object);
        if (object == nullptr) return 0;
    }
    if (!is_property_entity(object))
        report_error_code(__FILE__, __LINE__, ENTITY_NOT_PROPERTY_CLASS,
                          "entity %u carries no properties", tag);
    return bit_of(entity_record_property_word(object), PROPERTY_OVERRIDE);
}

std::int32_t entity_uses_override_colour(const entity_tag* tag) {
    return entity_override_flag(*tag);
}

std::int32_t override_colour_set(std::int32_t value) {
    // Kept at 32 bits but cut to 16 when a read puts it into shown_first_value, so 65537 would be
    // shown as 1.
    properties_state.override_value = value;
    return value;
}
std::int32_t override_colour_get() {
    return properties_state.override_value;
}
std::int32_t override_colour_get_alt() {
    return properties_state.override_value;
}

std::int32_t entity_property_bit6(entity_tag tag) {
    const persistent_object* object = entry_object(tag);
    // A light proxy has its bit 6 in the ring-next word, so it must be caught before the property
    // word is read. No other class test is made here, and no copy-tree object is replaced: the bit
    // is that of the very object the tag names.
    if (is_proxy_first_pair(object)) return bit_of(proxy_own_bits(object), PROPERTY_BIT6);
    return bit_of(entity_record_property_word(object), PROPERTY_BIT6);
}

std::uint16_t property_word_level_fix(std::uint16_t word) {
    // Turns the inherit mark into the plain level 2, the same level a full proxy reads when it has
    // no target. Any other word passes through unchanged.
    if (level_of(word) != PROPERTY_LEVEL_INHERITED) return word;
    return static_cast<std::uint16_t>((word & ~PROPERTY_LEVEL_MASK) | (2u << PROPERTY_LEVEL_SHIFT));
}

// ---- Writing ------------------------------------------------------------------------------------

// Sets or clears the bits of mask in the word from the low bits of value.
static std::uint16_t field_put(std::uint16_t word, std::uint16_t mask, std::int32_t shift,
                               std::int32_t value) {
    // The mask cuts off what does not fit, so a value too large spoils no neighbouring field.
    // Putting 2 into the level of 0x0400 gives 0x0600; putting 5 there keeps only its low two bits
    // and stores level 1.
    const auto field =
        static_cast<std::uint16_t>((static_cast<std::uint32_t>(value) << shift) & mask);
    return static_cast<std::uint16_t>((word & ~mask) | field);
}

static void first_set(persistent_object* record, std::int32_t value) {
    // Index 0 is the first value and index 1 the second, in the same order as stored_of reads
    // them. Both setters cut the value to 16 bits.
    entity_record_property_value_set(record, 0, static_cast<std::int16_t>(value));
}
static void second_set(persistent_object* record, std::int32_t value) {
    entity_record_property_value_set(record, 1, static_cast<std::int16_t>(value));
}
static void word_field_set(persistent_object* record, std::uint16_t mask, std::int32_t shift,
                           std::int32_t value) {
    // Reads the current word and replaces one field in it, so fields set earlier in the same write
    // survive.
    entity_record_property_word_set(
        record, field_put(entity_record_property_word(record), mask, shift, value));
}

// The word of code 21: built afresh from words [2] to [8] of the record, other bits cleared.
static std::uint16_t word_from_values(const property_values& values) {
    // Because the word starts from 0 and no line below puts the override flag in, writing code 21
    // also switches the override off.
    std::uint16_t word = 0;
    word = field_put(word, PROPERTY_LEVEL_MASK, PROPERTY_LEVEL_SHIFT, values.level);
    word = field_put(word, PROPERTY_VALUE3_MASK, PROPERTY_VALUE3_SHIFT, values.value3);
    word = field_put(word, PROPERTY_BIT5, 5, values.bit5);
    word = field_put(word, PROPERTY_BIT4, 4, values.bit4);
    word = field_put(word, PROPERTY_CONTAINER_HELD, 0, values.bit0);
    word = field_put(word, PROPERTY_BIT2, 2, values.bit2);
    word = field_put(word, PROPERTY_BIT6, 6, values.bit6);
    return word;
}

// Writes the fields of one code into the record (write barrier through the record setters).
static void fields_write(persistent_object* record, std::int32_t code,
                         const property_values& values) {
    const std::int32_t value = values.second_value;
    switch (code) {
        case CODE_SECOND:
            second_set(record, value);
            return;
        case CODE_FIRST:
            first_set(record, value);
            return;
        case CODE_LEVEL:
            word_field_set(record, PROPERTY_LEVEL_MASK, PROPERTY_LEVEL_SHIFT, value);
            return;
        case CODE_VALUE3:
            word_field_set(record, PROPERTY_VALUE3_MASK, PROPERTY_VALUE3_SHIFT, value);
            return;
        case CODE_BIT5:
            word_field_set(record, PROPERTY_BIT5, 5, value);
            return;
        case CODE_BIT4:
            word_field_set(record, PROPERTY_BIT4, 4, value);
            return;
        case CODE_BIT0:
            word_field_set(record, PROPERTY_CONTAINER_HELD, 0, value);
            return;
        case CODE_BIT2:
            word_field_set(record, PROPERTY_BIT2, 2, value);
            return;
        case CODE_BIT6:
            word_field_set(record, PROPERTY_BIT6, 6, value);
            return;
        // Here values.level carries a complete property word, not a level number: 0x0600 stores
        // level 2 and value3 1 in one go. Code 21, by contrast, takes plain field values and packs
        // them.
        case 20:
        case 22:
        case 24:
        case 27:
            second_set(record, value);
            first_set(record, values.first_value);
            entity_record_property_word_set(record, static_cast<std::uint16_t>(values.level));
            return;
        case CODE_ALL:
            second_set(record, value);
            first_set(record, values.first_value);
            entity_record_property_word_set(record, word_from_values(values));
            return;
        // Unlike code 21 this changes fields in place, so bits 0, 2, 4 and 6 and the override flag
        // keep their state.
        case 23:
            second_set(record, value);
            first_set(record, values.first_value);
            word_field_set(record, PROPERTY_BIT5, 5, values.bit5);
            word_field_set(record, PROPERTY_LEVEL_MASK, PROPERTY_LEVEL_SHIFT, values.level);
            word_field_set(record, PROPERTY_VALUE3_MASK, PROPERTY_VALUE3_SHIFT, values.value3);
            return;
        // Resets the record and takes nothing from the values passed in.
        case 25:
            first_set(record, 0);
            second_set(record, 0);
            entity_record_property_word_set(record, 0);
            return;
        // The whole word arrives in second_value and replaces the old one, including the override
        // flag.
        case 26:
            entity_record_property_word_set(record, static_cast<std::uint16_t>(value));
            return;
        case 28:
            second_set(record, value);
            word_field_set(record, PROPERTY_BIT4, 4, values.bit4);
            word_field_set(record, PROPERTY_BIT5, 5, values.bit5);
            return;
        case CODE_OVERRIDE:
            word_field_set(record, PROPERTY_OVERRIDE, 14, value);
            return;
        default:
            code_refused(code);
    }
}

static bool code_writable(std::int32_t code) {
    // Must stay in step with fields_write, which handles the same codes: one let through here
    // without a case there would be refused only after the instance and access steps had run.
    return (code >= CODE_SECOND && code <= CODE_BIT6) || (code >= 20 && code <= 28) ||
           code == CODE_OVERRIDE;
}

static bool code_passes_to_group(std::int32_t code) {
    // The other codes stop at the group's own record; code 21 on a group, for example, leaves its
    // members alone. The same test decides which codes start the instance pass.
    return code == CODE_SECOND || code == CODE_FIRST || code == CODE_LEVEL || code == CODE_VALUE3 ||
           code == CODE_BIT2;
}

static void set_property_by_value(entity_tag tag, std::int32_t code,
                                  const property_values& values) {
    // A member gets the full write with its own checks, so a member that is itself a group or an
    // instance passes the code on in turn.
    entity_set_property(&tag, &code, &values);
}

void member_set_property_callback(std::uint32_t member, void* pass) {
    const auto* group_pass = static_cast<const property_pass*>(pass);
    // Works on a copy, since the pass is shared by the whole walk. TOGGLE is turned into a plain
    // bit for this member alone: members with bit 2 at 1 and 0 end at 0 and 1. Changing the shared
    // values would give later members the first one's result.
    property_values values = *group_pass->values;
    if (group_pass->code == CODE_BIT2 && values.second_value == TOGGLE)
        values.second_value =
            bit_of(entity_record_property_word(entry_object(member)), PROPERTY_BIT2) ^ 1;
    set_property_by_value(member, group_pass->code, values);
}

void group_members_set_property(std::uint32_t group, void* pass) {
    // The pass pointer travels through the walk to the callback, so the property_pass behind it
    // must live until the walk returns.
    entitydb_links_now().ref_tree_walk({group, member_set_property_callback, pass});
}

void group_members_set_property_b(std::uint32_t group, void* pass) {
    entitydb_links_now().ref_tree_walk_b({group, member_set_property_callback, pass});
}

// Passes the code on to every member of a group.
static void group_pass(persistent_object* group, entity_tag group_tag, std::int32_t code,
                       const property_values& values) {
    // The count is tested before it is raised, so 64 passes may be open at once and the next one
    // is reported. Without the limit a group that contains itself would recurse until the stack
    // ran out.
    if (properties_state.group_depth >= GROUP_DEPTH_LIMIT)
        report_error(__FILE__, __LINE__,
                     "group %u: groups nest more than %d deep; a group contains itself", group_tag,
                     GROUP_DEPTH_LIMIT);
    // The depth goes back down however the pass ends.
    struct DepthHold {
        DepthHold() { ++properties_state.group_depth; }
        ~DepthHold() { --properties_state.group_depth; }
    } hold;
    property_pass pass{code, &values};
    // The members of a full proxy are reached through the occurrence visit. Other groups are
    // walked directly, codes 1 and 8 with the first tree walk and codes 2, 3 and 4 with the
    // second, so a new code passed to groups needs a choice here.
    if (of_class(group, full_proxy_class()))
        entitydb_links_now().occurrence_visit(group_tag, group_members_set_property, &pass);
    else if (code == CODE_SECOND || code == CODE_BIT2)
        group_members_set_property(group_tag, &pass);
    else
        group_members_set_property_b(group_tag, &pass);
}

namespace {
// The instance pass: a code written on every proxy or part of an instance.
struct InstancePass {
    // Holds a borrowed pointer to the caller's values, which must outlive the visits that receive
    // the pass.
    std::int32_t code;
    const property_values* values;
};
}  // namespace

// A proxy of an instance whose instance takes a property: the proxy lets go of its own value of
// it (codes 1 to 4), or takes bit 2 (code 8). A proxy that is a group passes codes 1 to 4 on to
// its members first.
static void instance_proxy_update(std::uint32_t proxy_tag, void* user) {
    const auto* pass = static_cast<const InstancePass*>(user);
    persistent_object* proxy = entry_object(proxy_tag);
    if (pass->code >= CODE_SECOND && pass->code <= CODE_VALUE3 && is_group_like(proxy, false))
        group_pass(proxy, proxy_tag, pass->code, *pass->values);
    // A proxy without stored properties has nothing to let go of: it reads the instance's value
    // through the inherit mask. The group step stands above this line because it concerns the
    // members and not the proxy's own record.
    if (!is_property_entity(proxy)) return;
    switch (pass->code) {
        case CODE_SECOND:
            // 0 is not above 0, so proxy_value passes over it and takes the instance's value, for
            // which instance_set_property has already set the mask bit.
            second_set(proxy, 0);
            return;
        case CODE_FIRST:
            first_set(proxy, 0);
            return;
        case CODE_VALUE3:
            word_field_set(proxy, PROPERTY_VALUE3_MASK, PROPERTY_VALUE3_SHIFT, 0);
            return;
        case CODE_LEVEL:
            word_field_set(proxy, PROPERTY_LEVEL_MASK, PROPERTY_LEVEL_SHIFT,
                           PROPERTY_LEVEL_INHERITED);
            return;
        case CODE_BIT2: {
            // Bit 2 has neither a mask bit nor a mark for "inherited", so the value has to be
            // written out on the proxy. TOGGLE is resolved against this proxy's own bit.
            std::int32_t bit = pass->values->second_value;
            if (bit == TOGGLE) bit = bit_of(entity_record_property_word(proxy), PROPERTY_BIT2) ^ 1;
            word_field_set(proxy, PROPERTY_BIT2, 2, bit);
            return;
        }
        default:
            return;
    }
}

static void instance_part_update(std::uint32_t part_tag, void* user) {
    const auto* pass = static_cast<const InstancePass*>(user);
    // Parts take the value as a normal write, while proxies only drop theirs; a part that is an
    // instance starts an instance pass of its own.
    set_property_by_value(part_tag, pass->code, *pass->values);
}

void instance_set_property(persistent_object* instance, std::int32_t code,
                           const property_values* values) {
    // The mask, proxies and parts used below are those of the instance that the copy stands for.
    if (of_class(instance, instance_class_b())) instance = definition_of_instance_object(instance);
    // The mask bit is added before the proxies are visited, so that a proxy which lets go of its
    // value finds the instance's in its place. Code 8 adds no bit. The instance's own record is
    // not written here; entity_set_property does that afterwards.
    switch (code) {
        case CODE_SECOND:
            instance_inherit_mask_add(instance, INHERIT_SECOND_VALUE);
            break;
        case CODE_FIRST:
            instance_inherit_mask_add(instance, INHERIT_FIRST_VALUE);
            break;
        case CODE_VALUE3:
            instance_inherit_mask_add(instance, INHERIT_VALUE3);
            break;
        case CODE_LEVEL:
            instance_inherit_mask_add(instance, INHERIT_LEVEL);
            break;
        default:
            break;
    }
    InstancePass pass{code, values};
    instance_proxies_visit(instance, instance_proxy_update, &pass);
    instance_parts_visit(instance, instance_part_update, &pass);
}

// Code 21 on an instance: its proxies give up their own values and take bit 2, its parts take
// the second value, bit 2 and the first value.
static void instance_all_set(persistent_object* instance, const property_values& values) {
    // Only the two values get mask bits. Level and value3 of code 21 are written to the instance's
    // record but not forced on its proxies, which go on choosing as before.
    instance_inherit_mask_add(instance, INHERIT_FIRST_VALUE | INHERIT_SECOND_VALUE);
    // The bit 2 step expects its value in second_value, so a copy of the values is made with bit2
    // moved there.
    property_values bit2 = values;
    bit2.second_value = values.bit2;
    const InstancePass proxies{CODE_BIT2, &bit2};
    instance_proxies_visit(
        instance,
        [](std::uint32_t proxy_tag, void* user) {
            persistent_object* proxy = entry_object(proxy_tag);
            // Both values go to 0 so that full proxies fall through to the instance. The update
            // called next handles bit 2 and makes its own class test.
            if (is_property_entity(proxy)) {
                first_set(proxy, 0);
                second_set(proxy, 0);
            }
            instance_proxy_update(proxy_tag, user);
        },
        const_cast<InstancePass*>(&proxies));
    instance_parts_visit(
        instance,
        [](std::uint32_t part_tag, void* user) {
            const property_values& all = *static_cast<const property_values*>(user);
            // Three single writes, each with its value placed in second_value, because code 21 on
            // a part would also overwrite its level, value3 and remaining bits.
            property_values one = all;
            set_property_by_value(part_tag, CODE_SECOND, one);
            one.second_value = all.bit2;
            set_property_by_value(part_tag, CODE_BIT2, one);
            one.second_value = all.first_value;
            set_property_by_value(part_tag, CODE_FIRST, one);
        },
        const_cast<property_values*>(&values));
    // Sent here one by one, because the notification at the end of entity_set_property does not
    // fire for code 21.
    entitydb_links_now().instance_notify_property(instance, CODE_SECOND, values.second_value);
    entitydb_links_now().instance_notify_property(instance, CODE_FIRST, values.first_value);
    entitydb_links_now().instance_notify_property(instance, CODE_BIT2, values.bit2);
}

// Codes 7, 9 and 31 work on an occurrence proxy itself; every other code on its own copy.
static bool code_keeps_proxy(std::int32_t code) {
    return code == CODE_BIT0 || code == CODE_BIT6 || code == CODE_OVERRIDE;
}

void entity_set_property(const entity_tag* tag, const std::int32_t* code,
                         const property_values* values) {
    // Refused before any object is touched, so a bad code leaves nothing half written.
    if (!code_writable(*code)) code_refused(*code);
    persistent_object* object = entry_object(*tag);
    // Swaps a copy-tree object for what it stands for, so the write lands on the original. The
    // override flag is left out: it is written to the object the tag names.
    if (*code != CODE_OVERRIDE &&
        (of_class(object, light_copy_proxy_class()) || of_class(object, full_copy_proxy_class()) ||
         of_class(object, instance_class_b())))
        object = definition_of_instance_object(object);
    if (is_proxy_first_pair(object)) {
        if (*code == CODE_OVERRIDE)
            report_error_code(__FILE__, __LINE__, ENTITY_PROXY_WRITE,
                              "occurrence %u: the override flag is its instance's", *tag);
        // These two bits live in the light proxy itself, so the write ends here without making the
        // proxy the caller's own and without object_access.
        if (*code == CODE_BIT0 || *code == CODE_BIT6) {
            proxy_own_bit_set(object, *code == CODE_BIT0 ? PROPERTY_CONTAINER_HELD : PROPERTY_BIT6,
                              values->second_value);
            return;
        }
        // From here on `object` may be a different record from the one the tag named, so the
        // remaining steps must use it and not look the tag up again.
        object = copy_proxy_structure(object);
    }
    const bool instance = is_instance(object);
    // Runs before the instance's own record is written and gets the caller's original values, so a
    // TOGGLE reaches the proxies unresolved and each stored one inverts its own bit.
    if (of_class(object, instance_class()) && code_passes_to_group(*code))
        instance_set_property(object, *code, values);
    // Marks the container as modified and touches the object before the fields change. Bits 0 and
    // 6 and the override flag are written without this step.
    if (!code_keeps_proxy(*code)) object_access(object);
    // A copy, because TOGGLE is replaced by the instance's own resulting bit; the notification at
    // the end then reports the value really stored.
    property_values written = *values;
    if (*code == CODE_BIT2 && instance && written.second_value == TOGGLE)
        written.second_value = bit_of(entity_record_property_word(object), PROPERTY_BIT2) ^ 1;
    // Instances are kept out of the group pass, since their parts have already been served by the
    // instance pass.
    const bool group = is_group_like(object, false) && !instance;
    // The group walks start from a handle. The object may have replaced the one the caller named,
    // so its own handle is preferred and the caller's tag serves only when it has none.
    entity_tag object_tag = object_handle_peek(object);
    if (object_tag == 0) object_tag = *tag;
    // A level reaches the members of a group before the group itself.
    if (group && *code == CODE_LEVEL) group_pass(object, object_tag, *code, written);
    fields_write(object, *code, written);
    // For the other codes passed on, the group's own record is written first and its members
    // follow.
    if (group && code_passes_to_group(*code) && *code != CODE_LEVEL)
        group_pass(object, object_tag, *code, written);
    if (!instance) return;
    if (*code == CODE_ALL && of_class(object, instance_class())) instance_all_set(object, written);
    // Codes 3 and 4 send no notification. Code 21 has already sent its own from instance_all_set.
    if (*code == CODE_SECOND || *code == CODE_FIRST || *code == CODE_BIT2 || *code == CODE_OVERRIDE)
        entitydb_links_now().instance_notify_property(object, *code, written.second_value);
}

// ---- Texts ------------------------------------------------------------------------------------

void entity_second_value_text(const entity_tag* tag, const std::int32_t* room, char* text,
                              std::int32_t* length_out) {
    entity_properties properties;
    entity_read_properties(*tag, 0, &properties);
    const persistent_object* object = entry_object(*tag);
    // The number comes from the resolved properties of the tag, but the words after it describe
    // where the group source gets its value, so the source takes the entity's place for the tests
    // below.
    if (is_group_like(object, true)) {
        const persistent_object* source = group_source_of(*tag);
        if (source != nullptr) object = source;
    }
    const std::uint16_t mask = instance_inherit_mask(proxy_instance_object(object));
    const bool from_instance = (mask & INHERIT_SECOND_VALUE) != 0;
    const char* format = "%d";
    // Follows the choice made in proxy_value: a light proxy, or a full one whose stored value is
    // not above 0, names instance or entity by the mask, and a positive stored value is "own".
    // Anything that is no proxy gets the bare number.
    if (is_proxy_first_pair(object))
        format = from_instance ? "%d (instance)" : "%d (entity)";
    else if (is_proxy_second_pair(object) && stored_of(object).second <= 0)
        format = from_instance ? "%d (instance)" : "%d (entity)";
    else if (is_proxy_second_pair(object))
        format = "%d (own)";
    char formatted[64];
    const int length = std::snprintf(formatted, sizeof formatted, format, properties.second_value);
    // The room is counted in units of four bytes. "12 (instance)" has 13 characters, so a room of
    // 3 is refused and a room of 4 is enough.
    if (length > *room * 4)
        report_error(__FILE__, __LINE__, "the text of %d characters does not fit in %d bytes",
                     length, *room * 4);
    *length_out = length;
    // Copies the characters without a closing zero; the caller must go by length_out.
    std::memcpy(text, formatted, static_cast<std::size_t>(length));
}

// ---- Containers -------------------------------------------------------------------------------

void object_access(persistent_object* object) {
    // Nothing is marked for a missing object or a stub. Otherwise the container is marked first,
    // then the object, then the chain above its root.
    if (object == nullptr || object_is_stub(object)) return;
    const std::uint32_t container = object_container_id(object);
    if (container != 0) container_mark_modified(container);
    store_object_touch(object);
    persistent_object* root = object_root_owner(object);
    if (root == nullptr) return;
    // Objects that are not entity records have no type to read and use the flag word of type 0.
    const std::int32_t type =
        of_class(object, entity_record_class()) ? entity_record_type(object) : 0;
    const bool flagged = (entity_type_flag_word(type) & TYPE_FLAG_REFRESH_OWNER) != 0;
    // The second argument is 1 only when the root is a container record and the entity's type
    // carries TYPE_FLAG_REFRESH_OWNER; under any other root it is 0.
    container_touch_chain(root, of_class(root, container_class()) && flagged ? 1 : 0);
}

// The root owner decides where the id is found: a definition record keeps it in its owner-id word,
// a model record gives it through its model number, and a container record has its own. An object
// without a root is answered by the store, and null gives 0.
std::uint32_t object_container_id(const persistent_object* object) {
    if (object == nullptr) return 0;
    persistent_object* root = object_root_owner(object);
    if (root == nullptr) return object_container(object);
    if (of_class(root, owner_id_root_class())) return owner_id_of(object_handle_peek(root));
    if (of_class(root, entitydb_links_now().model_record_class()))
        return entitydb_links_now().model_number_of_handle(object_handle_peek(root));
    if (of_class(root, container_class())) return container_id_of(root);
    // A root that is no container record: the store's own container of it.
    return object_container(root);
}

std::uint32_t entity_container_id(entity_tag tag) {
    const persistent_object* object = handle_to_object(tag);
    if (object == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_TAG_NO_OBJECT_CREATE,
                          "handle %u names no object", tag);
    // A light proxy is answered from the end of its proxy chain, not from its own root. Unlike
    // object_container_id, this function reports a tag without an object as an error.
    if (is_proxy_first_pair(object)) return proxy_container_id(object);
    return object_container_id(object);
}

entity_tag object_container_handle(persistent_object* object) {
    persistent_object* root = object == nullptr ? nullptr : object_root_owner(object);
    // Answers the handle of the root record, not a container id; 0 stands for no object, no root,
    // or a root without a handle.
    return root == nullptr ? 0 : object_handle_peek(root);
}

entity_tag entity_container_handle(entity_tag tag) {
    return object_container_handle(handle_object(tag, 1));
}

void entity_missing_report(entity_tag tag) {
    handle_missing_report(tag);
}

std::uint8_t is_entity(entity_tag tag) {
    // Tag 0 is sorted out before the handle lookup.
    return tag != 0 && of_class(handle_to_object(tag), entity_record_class()) ? 1 : 0;
}

std::uint8_t is_container_entity(entity_tag tag) {
    // Also makes sure that the tag names an object before its root is looked up.
    if (is_entity(tag) == 0) return 0;
    return of_class(object_root_owner(handle_to_object(tag)), container_class()) ? 1 : 0;
}

void entity_level_normalise(entity_tag tag) {
    persistent_object* object = handle_to_object(tag);
    if (!is_property_entity(object)) return;
    if (level_of(entity_record_property_word(object)) != PROPERTY_LEVEL_INHERITED) return;
    // Only entities directly under a container record lose the inherit mark. Under any other root,
    // such as a definition, it is kept.
    if (!of_class(object_root_owner(object), container_class())) return;
    // Called only after the tests above have passed, so an entity that needs no change does not
    // mark its container as modified.
    object_access(object);
    entity_record_property_word_set(object,
                                    property_word_level_fix(entity_record_property_word(object)));
}

// ---- The held container -------------------------------------------------------------------------

void entity_container_release(persistent_object* entity) {
    // Goes from the held bit to the entity's file name, from there to the base name and then to
    // the container. An entity without the bit is left alone, so a second call does nothing.
    if (!is_property_entity(entity)) return;
    if ((entity_record_property_word(entity) & PROPERTY_CONTAINER_HELD) == 0) return;
    // Both `name` and `base` are freed by this function, on the error path as well as at the end.
    char* name = entitydb_links_now().entity_file_name(entity_record_tag(entity));
    char* base = nullptr;
    std::int32_t status = 0;
    entitydb_links_now().file_name_split(name, nullptr, &base, &status);
    if (status != 0) {
        // The message needs the name after its memory is given back, so it is copied first, cut to
        // 255 characters. Freeing comes before the report because control may not return from it.
        // The held bit is still set at this point.
        char kept[256];
        std::snprintf(kept, sizeof kept, "%s", name != nullptr ? name : "");
        mem_free(name);
        mem_free(base);
        report_error(__FILE__, __LINE__, "file name %s cannot be split (status %d)", kept, status);
    }
    const std::uint32_t container = container_by_name(base != nullptr ? base : "");
    // The bit goes once the name has been split, whether or not a container of that name is found.
    word_field_set(entity, PROPERTY_CONTAINER_HELD, 0, 0);
    if (container != 0) {
        // A container that is not acquired is not released, but it is still marked as modified.
        if (container_is_acquired(container) != 0) container_release(container);
        container_mark_modified(container);
    }
    mem_free(name);
    mem_free(base);
}

void entity_container_release_by_tag(entity_tag tag) {
    entity_container_release(handle_to_object(tag));
}

void entity_container_release_alt(persistent_object* entity) {
    entity_container_release(entity);
}
