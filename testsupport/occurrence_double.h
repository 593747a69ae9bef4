// The tests' stand-in for the occurrence model until it is built: occurrences of entities of
// the entity database, made as the model's least forms read them (an occurrence stands for the
// entity in its own-tag word; a proxy belongs to the instance that owns it), and placements for
// them through the model's placement source. One Occurrences per test; it needs the entity
// database started (library_init_all) and defines the six occurrence classes when they are not
// defined yet.
#pragma once

#include <cstdint>
#include <map>

#include "entitydb/entitydb.h"
#include "occurrence/occurrence.h"
#include "occurrence/occurrence_testing.h"

namespace occurrence_double {

// A placement with rotation about z by the quarter turns given, translation t and divisor s.
inline placement_matrix placement(std::int32_t quarter_turns, const double (&t)[3], double s) {
    const double c[4] = {1.0, 0.0, -1.0, 0.0}, n[4] = {0.0, 1.0, 0.0, -1.0};
    const std::int32_t q = ((quarter_turns % 4) + 4) % 4;
    return {{c[q], -n[q], 0.0, t[0], n[q], c[q], 0.0, t[1], 0.0, 0.0, 1.0, t[2], 0.0, 0.0, 0.0, s}};
}

class Occurrences {
public:
    Occurrences() {
        const auto define = [](class_id bound, occurrence_role role, const char* name) {
            if (bound == CLASS_NONE)
                occurrence_class_bind(role, class_define(name, property_entity_class(), 0));
        };
        define(light_proxy_class(), occurrence_role::light_proxy, "light proxy");
        define(light_copy_proxy_class(), occurrence_role::light_copy_proxy, "light copy proxy");
        define(full_proxy_class(), occurrence_role::full_proxy, "full proxy");
        define(full_copy_proxy_class(), occurrence_role::full_copy_proxy, "full copy proxy");
        define(instance_class(), occurrence_role::instance, "instance");
        define(instance_class_b(), occurrence_role::instance_b, "copy instance");
        active() = this;
        previous_ = placement_source_install(&Occurrences::placement_of_tag);
    }
    ~Occurrences() {
        placement_source_install(previous_);
        active() = nullptr;
    }
    Occurrences(const Occurrences&) = delete;
    Occurrences& operator=(const Occurrences&) = delete;

    // An instance of the definition, kept by the container record of the container tag.
    entity_tag instance(entity_tag container, entity_tag definition,
                        class_id cls = instance_class()) {
        return occurrence(cls, container_object_of(container), definition);
    }
    // A proxy of the instance that stands for the target: a light proxy, which keeps no
    // attributes of its own, unless another class is asked.
    entity_tag proxy(entity_tag instance, entity_tag target, class_id cls = light_proxy_class()) {
        return occurrence(cls, handle_to_object(instance), target);
    }
    void place(entity_tag occurrence, const placement_matrix& matrix) {
        placed_[occurrence] = matrix;
    }

private:
    static Occurrences*& active() {
        static Occurrences* current = nullptr;
        return current;
    }
    static const placement_matrix* placement_of_tag(std::uint32_t tag) {
        const auto found = active()->placed_.find(tag);
        return found == active()->placed_.end() ? nullptr : &found->second;
    }
    static entity_tag occurrence(class_id cls, persistent_object* owner, entity_tag target) {
        persistent_object* record = object_create(cls);
        object_owner_set(record, owner);
        const entity_tag tag = object_to_handle(record);
        entity_tag target_copy = target;
        std::int32_t type = 0, subtype = 0;
        entity_type_subtype(&target_copy, &type, &subtype);
        entity_record_type_set(record, static_cast<std::int16_t>(type));
        entity_record_subtype_set(record, static_cast<std::int16_t>(subtype));
        entity_record_status_set(record, ENTITY_STATE_COMPLETE);
        entity_record_tag_set(record, target);
        return tag;
    }

    std::map<entity_tag, placement_matrix> placed_;
    placement_source_fn previous_ = nullptr;
};

}  // namespace occurrence_double
