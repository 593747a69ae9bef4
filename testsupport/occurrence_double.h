// Occurrences for tests, until the occurrence engine makes them itself: instances and proxies of
// entities of the entity database, made as records of the occurrence classes (target in the tag
// word, a proxy owned by its instance, a nested instance by its parent) and placed by writing
// their placement into the record (an instance's own, the identity until placed, or a placement
// holder of a proxy). One
// Occurrences per test; it needs the entity database started (library_init_all).
#pragma once

#include <cstdint>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/records.h"
#include "occurrence/occurrence.h"

namespace occurrence_double {

// A placement with rotation about z by the quarter turns given, translation t and divisor s.
inline placement_matrix placement(std::int32_t quarter_turns, const double (&t)[3], double s) {
    const double c[4] = {1.0, 0.0, -1.0, 0.0}, n[4] = {0.0, 1.0, 0.0, -1.0};
    const std::int32_t q = ((quarter_turns % 4) + 4) % 4;
    return {{c[q], -n[q], 0.0, t[0], n[q], c[q], 0.0, t[1], 0.0, 0.0, 1.0, t[2], 0.0, 0.0, 0.0, s}};
}

class Occurrences {
public:
    Occurrences() { occurrence_classes_define(); }
    Occurrences(const Occurrences&) = delete;
    Occurrences& operator=(const Occurrences&) = delete;

    // An instance of the definition, kept by the container record of the container tag.
    entity_tag instance(entity_tag container, entity_tag definition,
                        class_id cls = instance_class()) {
        return occurrence(cls, container_object_of(container), definition);
    }
    // An instance nested in a parent instance (its owner).
    entity_tag child_instance(entity_tag parent, entity_tag definition,
                              class_id cls = instance_class()) {
        const entity_tag child = occurrence(cls, handle_to_object(parent), definition);
        instance_child_append(handle_to_object(parent), handle_to_object(child));
        return child;
    }
    // A proxy of the instance that stands for the target: a light proxy, which keeps no
    // attributes of its own, unless another class is asked.
    entity_tag proxy(entity_tag instance, entity_tag target, class_id cls = light_proxy_class()) {
        return occurrence(cls, handle_to_object(instance), target);
    }
    // A placement record of the placed definition shown through the group (0: the whole model),
    // set as the instance's placement reference.
    std::uint32_t placed_by(entity_tag instance, entity_tag placed, entity_tag group = 0) {
        persistent_object* record = object_create(placement_record_class());
        object_owner_set(record, handle_to_object(placed));
        const entity_tag tag = object_to_handle(record);
        entity_record_tag_set(record, tag);
        entity_record_status_set(record, ENTITY_STATE_COMPLETE);
        object_ref_set(record, RECORD_WORD_PLACED, handle_to_object(placed));
        object_word_set(record, RECORD_WORD_GROUP, group);
        object_word_set(handle_to_object(instance), INSTANCE_WORD_PLACEMENT_REFERENCE, tag);
        return tag;
    }
    // Places an instance (its own placement) or a proxy (a placement holder of its own).
    void place(entity_tag occurrence, const placement_matrix& matrix) {
        persistent_object* record = handle_to_object(occurrence);
        if (record->class_id == instance_class() || record->class_id == instance_class_b()) {
            write(record, INSTANCE_WORD_PLACEMENT, matrix);
            return;
        }
        persistent_object* holder = object_create(placement_holder_class());
        object_owner_set(holder, record);
        write(holder, PLACEMENT_HOLDER_WORD_PLACEMENT, matrix);
        object_ref_set(record, PROXY_WORD_HOLDER, holder);
    }
    // Makes a proxy take the placement of another instance.
    void hold_by(entity_tag proxy, entity_tag instance) {
        object_ref_set(handle_to_object(proxy), PROXY_WORD_HOLDER, handle_to_object(instance));
    }
    // Links a copy-tree object to the own-tree object it copies.
    void source(entity_tag copy, entity_tag original) {
        persistent_object* record = handle_to_object(copy);
        if (record->class_id == instance_class_b())
            object_ref_set(record, INSTANCE_WORD_SOURCE, handle_to_object(original));
        else
            object_word_set(record, PROXY_WORD_SOURCE, original);
    }

private:
    static void write(persistent_object* record, std::int32_t word, const placement_matrix& m) {
        for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k)
            object_double_set(record, word + 2 * k, m.element[k]);
    }
    static entity_tag occurrence(class_id cls, persistent_object* owner, entity_tag target) {
        persistent_object* record = object_create(cls);
        object_owner_set(record, owner);
        const entity_tag tag = object_to_handle(record);
        entity_tag target_copy = target;
        std::int32_t type = 0, subtype = 0;
        if (target != 0) entity_type_subtype(&target_copy, &type, &subtype);
        entity_record_type_set(record, static_cast<std::int16_t>(type));
        entity_record_subtype_set(record, static_cast<std::int16_t>(subtype));
        entity_record_status_set(record, ENTITY_STATE_COMPLETE);
        entity_record_tag_set(record, target);
        if (cls == instance_class() || cls == instance_class_b())
            write(record, INSTANCE_WORD_PLACEMENT, placement(0, {0.0, 0.0, 0.0}, 1.0));
        return tag;
    }
};

// Compound entities refresh their owners and carry display properties, as the program's
// start-up makes them, so that occurrences of them can be made (set before and after a session
// starts, which resets the flags).
inline void compound_flags_set() {
    entity_type_flag_word_set(CLASS_COMPOUND.value, entity_type_flag_word(CLASS_COMPOUND.value) |
                                                        TYPE_FLAG_REFRESH_OWNER |
                                                        TYPE_FLAG_PROPERTY_CLASS);
}

}  // namespace occurrence_double
