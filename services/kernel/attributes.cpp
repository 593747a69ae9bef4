// Attributes and identities: attribute definitions by name, attributes with integer and real
// fields on any kernel object, labels, identities that gather the entities standing for one
// named thing, long-lived identifiers, and the copying of all of them when a body is copied.
#include <algorithm>
#include <cstring>

#include "services/kernel/attribute_names.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The name under which label attributes (kind 12001) are kept.
constexpr const char* LABEL_DEFINITION = "label";

// The attributes on an owner, of one definition or (definition 0) of every definition.
std::vector<kernel_tag> attributes_on(kernel_tag owner, kernel_tag definition) {
    // Tags come back in the order attached_to lists them. kernel_entry_127 depends on this,
    // because it answers the front one.
    std::vector<kernel_tag> found;
    std::int32_t code = KERNEL_OK;
    for (const kernel_tag tag : attached_to(owner)) {
        // Identities hang on the same owners as attributes. attribute_of answers null for them and
        // they are passed over, so the code it sets is of no interest here.
        const Attribute* attribute = attribute_of(tag, &code);
        if (attribute != nullptr && (definition == 0 || attribute->definition == definition))
            found.push_back(tag);
    }
    return found;
}

// The definition of a name, made on first use.
kernel_tag definition_named(const char* name) {
    std::int32_t code = KERNEL_OK;
    // A linear search by exact, case-sensitive name. The result of definition_of is used without a
    // null test, so every tag in definition_tags has to name a live definition.
    for (const kernel_tag tag : kernel_table.definition_tags)
        if (definition_of(tag, &code)->name == name) return tag;
    return definition_register(name);
}

// Checks the owner and definition of a new attribute.
std::int32_t attribute_parts_check(kernel_tag owner, kernel_tag definition) {
    // Creation and search by definition share this check, so they refuse a bad owner or definition
    // with the same codes. The owner is tested first: when both are bad, the answer is
    // KERNEL_BAD_TAG. Any live object will do as owner, not just a topological one.
    std::int32_t code = KERNEL_OK;
    if (slot_of(owner) == nullptr) return KERNEL_BAD_TAG;
    if (definition_of(definition, &code) == nullptr) return code;
    return KERNEL_OK;
}

// Copies the chain of one owner onto another; entity tags in members and items are mapped
// where the map knows them.
void chain_copy(kernel_tag from, kernel_tag to,
                const std::vector<std::pair<kernel_tag, kernel_tag>>& map) {
    // A tag the map lacks is returned unchanged, so a copied attribute or identity that gathers
    // something outside the copied body goes on pointing at the original entity. With the map
    // {(10, 50)}, tag 10 becomes 50 and tag 11 stays 11.
    const auto mapped = [&](kernel_tag tag) {
        for (const auto& [old_tag, new_tag] : map)
            if (old_tag == tag) return new_tag;
        return tag;
    };
    std::int32_t code = KERNEL_OK;
    for (const kernel_tag tag : attached_to(from)) {
        kernel_tag made = 0;
        if (const Attribute* attribute = attribute_of(tag, &code)) {
            // The whole record is taken by value, so definition, integers and reals carry over and
            // the source keeps its own owner and members. Only the owner and the gathered tags
            // differ in the copy.
            Attribute copy = *attribute;
            copy.owner = to;
            for (kernel_tag& member : copy.members) member = mapped(member);
            made = attribute_register(std::move(copy));
        } else if (const Identity* identity = identity_of(tag, &code)) {
            // The identity's value comes along with the record, so the copied identity still
            // stands for the same named thing as the original.
            Identity copy = *identity;
            copy.owner = to;
            for (kernel_tag& item : copy.items) item = mapped(item);
            made = identity_register(std::move(copy));
        }
        // Attachments may themselves carry attachments, so the walk goes down with the new object
        // as owner. A tag of neither kind leaves made at 0, and nothing below it is copied.
        if (made != 0) chain_copy(tag, made, map);
    }
}

}  // namespace

// Each pair is an original entity and its copy. The map has two uses: it says which chains to
// copy, and it redirects gathered tags to their copies. It must therefore be complete before the
// call, since an attribute on an edge may gather a face that comes later in the map.
void attachments_follow(const std::vector<std::pair<kernel_tag, kernel_tag>>& map) {
    std::int32_t code = KERNEL_OK;
    for (const auto& [from, to] : map) {
        TopoRef source{}, target{};
        // A pair in which either side is not topology is skipped whole, its attachments included,
        // and the error code is dropped.
        if (!topo_of(from, &source, &code) || !topo_of(to, &target, &code)) continue;
        // A body keeps its identifier in its own record, while the other kinds reach theirs
        // through item(). Source and target are tested separately because they may differ in kind,
        // as when a face is made into a body.
        const std::int32_t identifier =
            source.kind == kobj::body ? source.body->identifier : source.item().identifier;
        if (target.kind == kobj::body)
            target.body->identifier = identifier;
        else
            target.item().identifier = identifier;
        chain_copy(from, to, map);
    }
}

// ---- Entries
// -------------------------------------------------------------------------------------

void kernel_entry_043(const std::int32_t* owner, const std::int32_t* definition,
                      const std::int32_t* int_count, const std::int32_t* ints,
                      const std::int32_t* real_count, const double* reals,
                      const std::int32_t* text_count, const void*, const std::int32_t*,
                      std::int32_t* made, std::int32_t* error) {
    *error = kernel_call("kernel_entry_043", [&] {
        const std::int32_t code = attribute_parts_check(*owner, *definition);
        if (code != KERNEL_OK) return code;
        // Text fields are not kept, so any text count but 0 is refused. The refusal comes before
        // anything is registered and leaves made untouched.
        if (*int_count < 0 || *real_count < 0 || *text_count != 0) return KERNEL_BAD_ARGUMENT;
        Attribute attribute;
        attribute.definition = *definition;
        attribute.owner = *owner;
        // With a count of 0 the range is empty, so ints and reals may then be null.
        attribute.ints.assign(ints, ints + *int_count);
        attribute.reals.assign(reals, reals + *real_count);
        const kernel_tag tag = attribute_register(std::move(attribute));
        // The caller may pass null for made when it has no use for the tag.
        if (made != nullptr) *made = tag;
        return KERNEL_OK;
    });
}

// A label is an ordinary attribute with the shared label definition and no fields. Its members are
// filled afterwards by kernel_entry_203 and read back by kernel_entry_191, and it also turns up in
// kernel_entity_attribs_all.
void kernel_entry_044(const std::int32_t* kind, const std::int32_t* owner, std::int32_t* label,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_044", [&] {
        if (*kind != KERNEL_LABEL) return KERNEL_BAD_ARGUMENT;
        if (slot_of(*owner) == nullptr) return KERNEL_BAD_TAG;
        Attribute attribute;
        attribute.definition = definition_named(LABEL_DEFINITION);
        attribute.owner = *owner;
        *label = attribute_register(std::move(attribute));
        return KERNEL_OK;
    });
}

// Finding nothing is not an error: the answer is then tag 0 with KERNEL_OK. Where several
// attributes share the definition, the first in chain order is given.
void kernel_entry_127(const std::int32_t* owner, const std::int32_t* definition,
                      std::int32_t* attribute, std::int32_t* error) {
    *error = kernel_call("kernel_entry_127", [&] {
        const std::int32_t code = attribute_parts_check(*owner, *definition);
        if (code != KERNEL_OK) return code;
        const std::vector<kernel_tag> found = attributes_on(*owner, *definition);
        *attribute = found.empty() ? 0 : found.front();
        return KERNEL_OK;
    });
}

// The same search as kernel_entry_127, but it answers all the matches, as a kernel list of tags.
void kernel_entry_129(const std::int32_t* owner, const std::int32_t* definition, std::int32_t* list,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_129", [&] {
        const std::int32_t code = attribute_parts_check(*owner, *definition);
        if (code != KERNEL_OK) return code;
        *list = list_of_words(KERNEL_LIST_TAGS, attributes_on(*owner, *definition));
        return KERNEL_OK;
    });
}

// Answers the definition and owner directly and the three vectors as new kernel lists. The second
// argument is ignored. If the tag is no attribute, none of the outputs is written.
void kernel_entry_191(const std::int32_t* attribute, const std::int32_t*, std::int32_t* ints,
                      std::int32_t* reals, std::int32_t* definition, std::int32_t* owner,
                      std::int32_t* members, std::int32_t* error) {
    *error = kernel_call("kernel_entry_191", [&] {
        std::int32_t code = KERNEL_OK;
        const Attribute* held = attribute_of(*attribute, &code);
        if (held == nullptr) return code;
        const Attribute read = *held;  // the lists below may move the pool
        *ints = list_of_words(KERNEL_LIST_INTS, read.ints);
        *reals = list_of_reals(read.reals);
        *definition = read.definition;
        *owner = read.owner;
        *members = list_of_words(KERNEL_LIST_TAGS, read.members);
        return KERNEL_OK;
    });
}

// Gathers one entity into an attribute or an identity, trying them in that order. Entities keep
// the order they were added in, and adding one twice lists it twice.
void kernel_entry_203(const std::int32_t* gathering, const std::int32_t* entity,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_203", [&] {
        std::int32_t code = KERNEL_OK;
        // A dead entity and an unfit gathering both answer KERNEL_CANNOT_ATTACH; the more exact
        // code from the lookups is not passed on.
        if (slot_of(*entity) == nullptr) return KERNEL_CANNOT_ATTACH;
        if (Attribute* attribute = attribute_of(*gathering, &code)) {
            attribute->members.push_back(*entity);
            return KERNEL_OK;
        }
        if (Identity* identity = identity_of(*gathering, &code)) {
            identity->items.push_back(*entity);
            return KERNEL_OK;
        }
        return KERNEL_CANNOT_ATTACH;
    });
}

// ---- Kernel-library functions ------------------------------------------------------------------

std::int32_t kernel_attrib_def_find(const char* name, kernel_tag* definition) {
    // Finding and making are one step, so an unknown name is registered and not refused. The table
    // is shared with labels: asking for "label" gives the definition that kernel_entry_044 uses.
    return kernel_call("kernel_attrib_def_find", [&] {
        if (name == nullptr || name[0] == '\0') return KERNEL_BAD_ARGUMENT;
        *definition = definition_named(name);
        return KERNEL_OK;
    });
}

std::int32_t kernel_attrib_name_get(kernel_tag attribute, char* text, std::int32_t size) {
    return kernel_call("kernel_attrib_name_get", [&] {
        // The size must be tested before the subtraction below: a size of 0 would give -1, which
        // turns into a huge std::size_t and lifts the limit on the copy.
        if (text == nullptr || size < 1) return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        const Attribute* found = attribute_of(attribute, &code);
        if (found == nullptr) return code;
        const Definition* definition = definition_of(found->definition, &code);
        if (definition == nullptr) return code;
        // One place is held back for the NUL. For a name of 14 characters, size 5 keeps min(14, 4)
        // = 4 and puts the NUL at text[4]; size 32 keeps all 14.
        const std::size_t kept =
            std::min(definition->name.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(text, definition->name.data(), kept);
        text[kept] = '\0';
        return KERNEL_OK;
    });
}

// The attribute starts with no fields; kernel_attrib_int_set makes its integers as they are
// written.
std::int32_t kernel_attrib_create(kernel_tag owner, kernel_tag definition, kernel_tag* attribute) {
    return kernel_call("kernel_attrib_create", [&] {
        const std::int32_t code = attribute_parts_check(owner, definition);
        if (code != KERNEL_OK) return code;
        Attribute made;
        made.definition = definition;
        made.owner = owner;
        *attribute = attribute_register(std::move(made));
        return KERNEL_OK;
    });
}

std::int32_t kernel_attrib_int_set(kernel_tag attribute, std::int32_t index, std::int32_t count,
                                   const std::int32_t* values) {
    return kernel_call("kernel_attrib_int_set", [&] {
        std::int32_t code = KERNEL_OK;
        Attribute* held = attribute_of(attribute, &code);
        if (held == nullptr) return code;
        if (index < 0 || count < 0) return KERNEL_BAD_ARGUMENT;
        // Adding as std::size_t avoids signed overflow when index and count are both near the top
        // of their range.
        const std::size_t end = static_cast<std::size_t>(index) + static_cast<std::size_t>(count);
        // The vector grows to reach the last value written and never shrinks. Setting 2 values at
        // index 3 of an empty attribute gives 5 integers, of which the first 3 are 0.
        if (held->ints.size() < end) held->ints.resize(end);
        // The iterator is taken after the resize, which may have moved the integers.
        std::copy(values, values + count, held->ints.begin() + index);
        return KERNEL_OK;
    });
}

std::int32_t kernel_attrib_int_get(kernel_tag attribute, std::int32_t index, std::int32_t field,
                                   std::int32_t* value) {
    return kernel_call("kernel_attrib_int_get", [&] {
        std::int32_t code = KERNEL_OK;
        const Attribute* held = attribute_of(attribute, &code);
        if (held == nullptr) return code;
        // Indices start at 0, and field must be 0. An index at or past the end is refused with
        // value untouched, though kernel_attrib_int_set would grow the vector there.
        if (field != 0 || index < 0 || static_cast<std::size_t>(index) >= held->ints.size())
            return KERNEL_BAD_ARGUMENT;
        *value = held->ints[static_cast<std::size_t>(index)];
        return KERNEL_OK;
    });
}

std::int32_t kernel_attribute_double_get(kernel_tag attribute, std::int32_t index, double* value) {
    return kernel_call("kernel_attribute_double_get", [&] {
        std::int32_t code = KERNEL_OK;
        const Attribute* held = attribute_of(attribute, &code);
        if (held == nullptr) return code;
        if (index < 0 || static_cast<std::size_t>(index) >= held->reals.size())
            return KERNEL_BAD_ARGUMENT;
        *value = held->reals[static_cast<std::size_t>(index)];
        return KERNEL_OK;
    });
}

// Passes on to kernel_entry_127, which takes addresses, so a missing attribute is again KERNEL_OK
// with tag 0.
std::int32_t kernel_entity_attrib_find(kernel_tag owner, kernel_tag definition,
                                       kernel_tag* attribute) {
    std::int32_t error = KERNEL_OK;
    kernel_entry_127(&owner, &definition, attribute, &error);
    return error;
}

// Unlike the list that kernel_entry_129 answers, this is a plain array with a count, which the
// caller releases with mem_free.
std::int32_t kernel_entity_attribs_by_def_a(kernel_tag owner, kernel_tag definition,
                                            std::int32_t* count, kernel_tag** array) {
    return kernel_call("kernel_entity_attribs_by_def", [&] {
        const std::int32_t code = attribute_parts_check(owner, definition);
        if (code != KERNEL_OK) return code;
        return tags_array_answer(attributes_on(owner, definition), count, array);
    });
}

std::int32_t kernel_entity_attribs_by_def_b(kernel_tag owner, kernel_tag definition,
                                            std::int32_t* count, kernel_tag** array) {
    return kernel_entity_attribs_by_def_a(owner, definition, count, array);
}

// Definition 0 matches every attribute in attributes_on. Identities on the owner are still left
// out.
std::int32_t kernel_entity_attribs_all(kernel_tag owner, std::int32_t* count, kernel_tag** array) {
    return kernel_call("kernel_entity_attribs_all", [&] {
        if (slot_of(owner) == nullptr) return KERNEL_BAD_TAG;
        return tags_array_answer(attributes_on(owner, 0), count, array);
    });
}

// Despite its name this makes an identity. The kind must be KERNEL_FACE but says nothing of the
// owner, which may be any live object, such as a body or an edge. The two unnamed arguments are
// ignored.
std::int32_t kernel_attribute_create(kernel_tag owner, std::int32_t kind, std::int32_t,
                                     std::int32_t, kernel_tag* made) {
    return kernel_call("kernel_attribute_create", [&] {
        if (kind != KERNEL_FACE) return KERNEL_BAD_ARGUMENT;
        if (slot_of(owner) == nullptr) return KERNEL_BAD_TAG;
        Identity identity;
        identity.owner = owner;
        *made = identity_register(std::move(identity));
        return KERNEL_OK;
    });
}

// Identities are tried first, then topology. A tag that is neither gets the code set by topo_of.
std::int32_t kernel_entity_identifier(kernel_tag tag, std::int32_t* identifier) {
    return kernel_call("kernel_entity_identifier", [&] {
        std::int32_t code = KERNEL_OK;
        if (const Identity* identity = identity_of(tag, &code)) {
            *identifier = identity->identifier;
            return KERNEL_OK;
        }
        TopoRef ref{};
        if (!topo_of(tag, &ref, &code)) return code;
        *identifier = ref.kind == kobj::body ? ref.body->identifier : ref.item().identifier;
        return KERNEL_OK;
    });
}

// Reads the value, which is a separate field from the identifier that kernel_entity_identifier
// gives for the same identity.
std::int32_t kernel_entity_identity(kernel_tag identity, std::int32_t* value) {
    return kernel_call("kernel_entity_identity", [&] {
        std::int32_t code = KERNEL_OK;
        const Identity* held = identity_of(identity, &code);
        if (held == nullptr) return code;
        *value = held->value;
        return KERNEL_OK;
    });
}

std::int32_t kernel_entity_key_get(kernel_tag item, std::int32_t* key) {
    if (slot_of(item) == nullptr) return KERNEL_BAD_TAG;
    *key = item;  // a tag is never given to another object within a run
    return KERNEL_OK;
}

// Adds the items after those already held, in the order given and without dropping duplicates.
std::int32_t kernel_items_fetch(kernel_tag identity, std::int32_t count, const kernel_tag* items) {
    return kernel_call("kernel_items_fetch", [&] {
        std::int32_t code = KERNEL_OK;
        Identity* held = identity_of(identity, &code);
        if (held == nullptr) return code;
        if (count < 0) return KERNEL_BAD_ARGUMENT;
        held->items.insert(held->items.end(), items, items + count);
        return KERNEL_OK;
    });
}

std::int32_t kernel_items_append(kernel_tag identity, kernel_tag source) {
    return kernel_call("kernel_items_append", [&] {
        std::int32_t code = KERNEL_OK;
        if (identity_of(identity, &code) == nullptr) return code;
        // The items are copied out first because source may be the identity itself, and a vector
        // must not insert a range of its own elements. Appending an identity holding {a, b} to
        // itself gives {a, b, a, b}. A list of reals is refused, since it holds no tags.
        std::vector<kernel_tag> items;
        if (const Identity* from = identity_of(source, &code))
            items = from->items;
        else if (const List* list = list_of(source, &code);
                 list != nullptr && list->kind != KERNEL_LIST_REALS)
            items = list->words;
        else
            return slot_of(source) == nullptr ? KERNEL_BAD_TAG : KERNEL_WRONG_KIND;
        // Cannot be null: the same tag was checked at the start and nothing since has deleted it.
        Identity* held = identity_of(identity, &code);
        held->items.insert(held->items.end(), items.begin(), items.end());
        return KERNEL_OK;
    });
}
