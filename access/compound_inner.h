// Inside entity data access: what the display attributes and the consistency checks read of a
// compound entity's record.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/objstore/objstore_object.h"

// The subtype of a compound entity (an occurrence's target), -1 for another entity or tag 0.
std::int32_t compound_subtype(entity_tag tag);
// The kind of the kernel body of a compound entity's group (1 solid, 2 sheet, else 0): the key
// kind of its display defaults.
std::int32_t compound_body_kind(entity_tag tag);
// The display word of a member's own record (not through an occurrence); false for an entity that
// keeps none.
bool compound_display_word_get(entity_tag tag, std::int32_t* word_out);
void compound_display_word_put(entity_tag tag, std::int32_t word);

// The store classes of compound entities by role; CLASS_NONE before class70_register.
struct compound_store_classes {
    class_id tagged;        // base of every class that carries a kernel tag
    class_id group;         // subtypes 0 and 1
    class_id member;        // base of the classes whose objects can be members
    class_id class_member;  // subtype 2
    class_id kind_member;   // subtype 3
};
compound_store_classes compound_classes();
// The group a member's record names (its group word); 0 for none or for no member.
entity_tag compound_group_link(const persistent_object* member);
// A group's list A (its members) or, held_open, list B (its members held open); null when none.
persistent_object* compound_group_list(const persistent_object* group, bool held_open);
