// Consistency checks of the occurrence model: one check per stored class that the object store's
// checker calls object by object. They verify the links between definitions, placement records,
// instances and their copies, the attachments each link leaves, and that an instance's proxies
// match the group that governs it. They only read; each inconsistency becomes a finding.
#include <iterator>

#include "access/access.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/engine_inner.h"
#include "occurrence/variants.h"
#include "services/shared/model_services.h"

using namespace occurrence_assembly;
using occurrence_engine::handle_of;
using occurrence_engine::of_class;
using occurrence_engine::placed_container;

namespace {
// These bits share the status word with the state field under ENTITY_STATE_MASK, so the code masks
// one bit or the state field and does not compare the whole word.
constexpr std::uint16_t STATUS_HELD = 4;
constexpr std::uint16_t STATUS_HIDDEN = 8;
constexpr std::uint16_t STATUS_VARIANT = 64;
// The instance state word may use only its five low bits: 31 still passes, 32 is reported by
// check_instance.
constexpr std::uint32_t STATE_BITS_LIMIT = 32;
// Entities that other entities list under this attribute's inverse keep no proxy in a slot set.
constexpr attribute_key LISTED_ELSEWHERE =
    attribute_key_inverse(attribute_key_make_reference(678, 2, INVERSE_MODE_FORWARD));
// A copy occurrence holds no value in these attributes: copies are never group members nor named
// by a group's placement list.
constexpr attribute_key COPY_ATTRIBUTES[] = {
    attribute_key_inverse(occurrence_engine::MEMBER_GROUP_MEMBERS),
    attribute_key_inverse(occurrence_engine::MEMBER_GROUP_PLACEMENT_REFS),
};

struct CheckState {
    // Once set, this is never cleared, so the checks are registered at most once per process.
    bool registered = false;
};
CheckState check_state;

std::int32_t worse(std::int32_t a, std::int32_t b) {
    return check_result_combine(a, b);
}

// Zero means no handle here and is ruled out before the validity lookup.
bool live(std::uint32_t handle) {
    return handle != 0 && is_valid_handle(handle);
}

// A dead or zero handle reads as status 0, so every single-bit test on it comes out clear. Callers
// that must tell a dead entity from one with no bits set have to ask live() as well.
std::uint16_t status_of(std::uint32_t handle) {
    return live(handle) ? entity_status(handle) : 0;
}

// Callers treat a false result as "cannot be judged" and return without a finding, so links into
// containers lacking this flag are not reported as broken. Container 0 falls in the same group.
bool container_checked(std::uint32_t container_id) {
    return container_id != 0 && entity_has_flag_mask_b(container_id) != 0;
}

// The count has to match exactly, and the direction matters: a is looked up at b. With 1 expected,
// both 0 and 2 are findings. An expected 0 asserts that no attachment exists, which is how
// check_definition_use calls it.
std::int32_t attachment_count_check(std::uint32_t a, std::uint32_t b, std::int32_t expected,
                                    check_report* report) {
    const std::int32_t count = attachment_count_tag(a, b);
    if (count == expected) return CHECK_NOTHING;
    check_report_finding(report, "%u is attached at %u %d times, not %d", a, b, count, expected);
    return CHECK_ERROR;
}

// The whole list is walked instead of stopping at the first hit, so a copy holding both attributes
// yields two findings, told apart by the index k. The object is marked anew before each of them.
std::int32_t copy_attributes_check(persistent_object* copy, check_report* report) {
    std::int32_t result = CHECK_NOTHING;
    entity_tag tag = handle_of(copy);
    for (std::size_t k = 0; k < std::size(COPY_ATTRIBUTES); ++k) {
        if (attr_value_count(&tag, &COPY_ATTRIBUTES[k]) == 0) continue;
        report_mark_object(copy);
        check_report_finding(report, "copy occurrence %u holds attribute %zu of the copy list", tag,
                             k);
        result = CHECK_ERROR;
    }
    return result;
}

// ---- Definitions and placement records --------------------------------------------------------

std::int32_t check_container_definition(persistent_object* x, check_report* report) {
    // A definition without a root instance ends the check at once, whatever placement records it
    // has. The rules below apply only once a root exists.
    persistent_object* root = object_at(object_word(x, DEFINITION_WORD_ROOT));
    if (root == nullptr) return CHECK_NOTHING;
    if (object_word(x, DEFINITION_WORD_FIRST_PLACEMENT) == 0) {
        check_report_finding(report, "definition %u has a root instance but no placement record",
                             handle_of(x));
        return CHECK_ERROR;
    }
    // The root must be attached at its definition exactly once, so a doubled link is reported as
    // well as a missing one.
    return attachment_count_check(handle_of(root), handle_of(x), 1, report);
}

std::int32_t check_placement_record(persistent_object* x, check_report* report) {
    const std::uint32_t handle = handle_of(x);
    // The count is taken before the flags are looked at, so a record with both faults gets both
    // findings. Its result is kept for the return at the end.
    const std::int32_t attached = attachment_count_check(
        handle, handle_of(object_at(object_word(x, RECORD_WORD_PLACED))), 1, report);
    const std::uint32_t flags = object_word(x, RECORD_WORD_FLAGS);
    // RECORD_GROUP_RESOLVED is the only flag a record may carry. Masking it out leaves zero for a
    // sound record, whether that flag is set or not.
    if ((flags & ~RECORD_GROUP_RESOLVED) != 0) {
        check_report_finding(report, "placement record %u has flags %u", handle, flags);
        return CHECK_ERROR;
    }
    return attached;
}

// ---- Instances ------------------------------------------------------------------------------

bool instance_children_check(persistent_object* instance, check_report* report) {
    // Matches children against placement records by elimination: a set starts with the records
    // that should have a child, each child strikes out its own record, and whatever remains has no
    // child. With records 7, 9 and 12 and children placing 7 and 7, the second child is reported
    // because 7 is already gone, and then 9 and 12 are counted as left over.
    persistent_object* definition = occurrence_object(proxy_target_of_object(instance));
    // Without a definition, or with only a stub of it, there is no record list to compare with, so
    // the children count as sound.
    if (definition == nullptr || object_is_stub(definition) != 0) return true;
    bool sound = true;
    // This function owns the set and deletes it at the end. Faults below therefore clear a flag
    // instead of returning early; a new early return would have to delete the set too.
    persistent_object* unmatched = idset_create(nullptr);
    // Records whose placed model is not loaded stay out of the set, so a missing child for them is
    // not counted.
    for (persistent_object* record : occurrence_engine::placement_records_in_order(definition))
        if (occurrence_engine::is_loaded(object_at(object_word(record, RECORD_WORD_PLACED))))
            (void)idset_insert(unmatched, handle_of(record));
    const std::uint32_t handle = handle_of(instance);
    for (persistent_object* child : occurrence_engine::children_of(instance)) {
        const std::uint32_t child_handle = handle_of(child);
        if (object_owner(child) != instance) {
            check_report_finding(report, "instance %u is not a child of its parent", child_handle);
            sound = false;
        }
        const std::uint32_t placement = object_word(child, INSTANCE_WORD_PLACEMENT_REFERENCE);
        persistent_object* target = occurrence_object(proxy_target_of_object(child));
        // A child whose target is a stub is excused from the set test, since its record may have
        // been left out of the set above.
        const bool stub_target = target != nullptr && object_is_stub(target) != 0;
        // This lookup has to come before the removal at the end of the loop body. In the other
        // order every child would look unmatched.
        if (idset_contains(unmatched, placement) == 0 && !stub_target) {
            check_report_finding(report,
                                 "child %u of instance %u realises no placement record of %u",
                                 child_handle, handle, handle_of(definition));
            sound = false;
        }
        persistent_object* record = occurrence_object(placement);
        // The models can be compared only when both the record and the child's target are loaded;
        // otherwise the difference would say nothing about the link.
        if (occurrence_engine::is_loaded(record) && occurrence_engine::is_loaded(target) &&
            object_at(object_word(record, RECORD_WORD_PLACED)) != target) {
            check_report_finding(report, "instance %u does not place the model of record %u",
                                 child_handle, placement);
            sound = false;
        }
        (void)idset_remove(unmatched, placement);
    }
    // The remaining records are counted by walking the set, and one finding gives their number
    // instead of one finding per record.
    std::int32_t left = 0;
    idset_for_each(
        unmatched, [](std::uint32_t, void* user) { return ++*static_cast<std::int32_t*>(user), 0; },
        &left);
    if (left > 0) {
        check_report_finding(report, "definition %u has %d placement records without a child in %u",
                             handle_of(definition), left, handle);
        sound = false;
    }
    object_delete(unmatched);
    return sound;
}

// Carries the report and the outcome through the untyped user pointer of instance_group_walk. The
// callback only ever raises result to CHECK_ERROR, so a later sound member cannot hide an earlier
// fault.
struct SelectedCheck {
    check_report* report;
    std::int32_t result;
};

// Called by instance_group_walk for each member. Entities that need no proxy drop out first; for
// the rest it looks for the slot set of the entity's type in the instance, and then for the proxy
// itself. proxy_common_check covers the opposite direction, from an existing proxy back to the
// need for it.
void selected_entity_check(const instance_group_member* member, void* user) {
    auto* check = static_cast<SelectedCheck*>(user);
    const std::uint32_t entity = member->entity;
    const std::uint16_t status = status_of(entity);
    // An open entity is passed over unless its variant bit is set and its held bit is clear. An
    // open entity with bit 64 alone goes on to be checked, while one with 64 and 4 together, or
    // with neither, is skipped.
    if ((status & ENTITY_STATE_MASK) == ENTITY_STATE_OPEN &&
        ((status & STATUS_VARIANT) == 0 || (status & STATUS_HELD) != 0))
        return;
    if (!entity_needs_proxy(entity, member->group)) return;
    const std::int32_t type = entity_type(entity);
    const std::uint32_t instance = handle_of(member->instance);
    persistent_object* slots = slot_set_of(member->instance, type);
    if (slots != nullptr) {
        const std::uint32_t proxy = proxy_find(instance, entity);
        if (proxy != 0) {
            // Finding a proxy is not enough for handles that pass is_proxy_b_handle: those must
            // also be shown. For other proxies, existence alone satisfies the rule.
            if (is_proxy_b_handle(proxy) != 0 && (status_of(proxy) & STATUS_HIDDEN) != 0) {
                check_report_finding(check->report,
                                     "entity %u (class %d) has a hidden proxy %u in instance %u "
                                     "of group %u",
                                     entity, type, proxy, instance, member->group);
                check->result = CHECK_ERROR;
            }
            return;
        }
        // attr_value_count takes the address of a tag, hence the local copy. An entity listed
        // through LISTED_ELSEWHERE has no proxy by design, so its absence here is no fault; facet
        // sets are exempt in the same way.
        entity_tag tag = entity;
        if (type == CLASS_FACET_SET.value || attr_value_count(&tag, &LISTED_ELSEWHERE) > 0) return;
        check_report_finding(check->report,
                             "entity %u (class %d) has no proxy in instance %u of group %u", entity,
                             type, instance, member->group);
        check->result = CHECK_ERROR;
        return;
    }
    if (type == CLASS_FACET_SET.value) return;
    check_report_finding(check->report,
                         "entity %u (class %d) has no slot set in instance %u of group %u", entity,
                         type, instance, member->group);
    check->result = CHECK_ERROR;
}

std::int32_t check_instance(persistent_object* x, check_report* report) {
    // An instance in an unchecked container is left alone entirely, before its children or
    // attachments are read.
    if (!container_checked(object_container(x))) return CHECK_NOTHING;
    std::int32_t result = CHECK_NOTHING;
    const std::uint32_t handle = handle_of(x);
    // The children are checked for root and placed instances alike. A failure is remembered and
    // the remaining rules still run.
    if (!instance_children_check(x, report)) result = CHECK_ERROR;
    // The two kinds keep different rules. A placed instance has attachments, possibly a governing
    // group, and a state word to verify; a root must have no slot table and must be linked with
    // its definition both ways.
    const bool root = instance_parent_handle(handle) == 0;
    if (!root) {
        const std::uint32_t placement = object_word(x, INSTANCE_WORD_PLACEMENT_REFERENCE);
        // The results are discarded on purpose by the casts: a wrong count is written to the
        // report but does not change the value returned for this instance. A zero placement
        // reference has nothing to be attached at and is skipped.
        if (placement != 0) (void)attachment_count_check(handle, placement, 1, report);
        (void)attachment_count_check(handle, proxy_target_of_object(x), 1, report);
        std::uint32_t group = 0;
        // Only an instance with a governing group has a selection to compare its proxies with. A
        // group value of 0 with a true return is still a valid answer and is walked too.
        if (governing_group(handle, &group)) {
            SelectedCheck check{report, CHECK_NOTHING};
            instance_group_walk(x, group, selected_entity_check, &check);
            result = worse(result, check.result);
        }
        const std::uint32_t state = object_word(x, INSTANCE_WORD_STATE);
        if (state >= STATE_BITS_LIMIT) {
            check_report_finding(report, "instance %u has state bits %u", handle, state);
            return CHECK_ERROR;
        }
        return result;
    }
    // Proxies with a target need an owner with a slot table, as proxy_common_check demands, so
    // this rule also keeps them off root instances.
    if (object_word(x, INSTANCE_WORD_SLOT_TABLE) != 0) {
        check_report_finding(report, "root instance %u has a slot table", handle);
        return CHECK_ERROR;
    }
    const persistent_object* definition = occurrence_object(proxy_target_of_object(x));
    // The link is followed in a circle: the root names its definition, and that definition's root
    // word must lead back to this same object. A missing definition fails too, and is tested first
    // so that its words are not read through null.
    if (of_class(x, instance_class()) &&
        (definition == nullptr || object_at(object_word(definition, DEFINITION_WORD_ROOT)) != x)) {
        check_report_finding(report, "root instance %u is not its definition's root", handle);
        return CHECK_ERROR;
    }
    return result;
}

// ---- Proxies ----------------------------------------------------------------------------------

bool ancestors_checked(persistent_object* instance) {
    // Climbs from the instance through its owners until an owner is no instance. One stub, one
    // stub target or one unchecked placed container on the way makes the answer false, because the
    // chain can then not be followed reliably. A null start would give true, so the caller rules
    // that out beforehand.
    for (persistent_object* at = instance; at != nullptr;
         at = occurrence_engine::is_instance(object_owner(at)) ? object_owner(at) : nullptr) {
        if (object_is_stub(at) != 0) return false;
        persistent_object* target = occurrence_object(proxy_target_of_object(at));
        if (target != nullptr && object_is_stub(target) != 0) return false;
        if (!container_checked(placed_container(at))) return false;
    }
    return true;
}

// The rules every proxy keeps.
std::int32_t proxy_common_check(persistent_object* x, check_report* report) {
    // The exits come first, for stub targets, missing owners and chains that cannot be judged.
    // After them the rules run from coarse to fine: right container, slot table present, entry in
    // the slot set, and finally whether the governing group calls for a proxy at all. The first
    // broken rule ends the check, since the later ones build on it.
    persistent_object* owner = proxy_instance_object(x);
    const std::uint32_t target = proxy_target_of_object(x);
    persistent_object* target_object = occurrence_object(target);
    if (target_object != nullptr && object_is_stub(target_object) != 0) return CHECK_NOTHING;
    if (owner == nullptr || !container_checked(object_container(owner)) ||
        !ancestors_checked(owner))
        return CHECK_NOTHING;
    const std::uint32_t self = handle_of(x);
    const bool has_slots = object_word(owner, INSTANCE_WORD_SLOT_TABLE) != 0;
    if (target != 0) {
        // The target must live in the container that the owning instance places; a proxy for an
        // entity of some other model is an error even if the slot set lists it.
        const std::uint32_t home = entity_home_container(target);
        const std::uint32_t model = placed_container(owner);
        if (home != model) {
            check_report_finding(report, "proxy %u of %u lies in %s, its instance shows %s", self,
                                 target, container_name_peek(home), container_name_peek(model));
            return CHECK_ERROR;
        }
    } else {
        // Only a full proxy whose own state is open may lack a target. It passes if its instance
        // has a slot table; without one it falls through to the finding below, which then prints
        // target 0.
        if (!of_class(x, full_proxy_class()) ||
            (entity_record_status(x) & ENTITY_STATE_MASK) != ENTITY_STATE_OPEN) {
            check_report_finding(report, "proxy %u has no target", self);
            return CHECK_ERROR;
        }
        if (has_slots) return CHECK_NOTHING;
    }
    if (!has_slots) {
        check_report_finding(report, "the instance of proxy %u (of %u) has no slot table", self,
                             target);
        return CHECK_ERROR;
    }
    if (target == 0) return CHECK_NOTHING;
    // A dead target has no class to ask for, so -1 takes its place here and in light_proxy_check.
    const std::int32_t type = live(target) ? entity_type(target) : -1;
    persistent_object* slots = slot_set_of(owner, type);
    if (slots == nullptr || proxy_find(handle_of(owner), target) == 0) {
        check_report_finding(report, "proxy %u is not in its instance's slot set for %u", self,
                             target);
        return CHECK_ERROR;
    }
    std::uint32_t group = 0;
    // A proxy the group does not need is an error, except for the grouped and frame classes, which
    // light_proxy_check exempts from its group rule as well. Without a governing group this test
    // does not apply.
    if (governing_group(handle_of(owner), &group) && !entity_needs_proxy(target, group) &&
        type != CLASS_GROUPED.value && type != CLASS_FRAME.value) {
        check_report_finding(report, "proxy %u stands for %u (class %d) that needs none", self,
                             target, type);
        return CHECK_ERROR;
    }
    return CHECK_NOTHING;
}

std::int32_t full_proxy_check(persistent_object* x, check_report* report) {
    const std::uint32_t self = handle_of(x);
    const std::uint32_t target = proxy_target_of_object(x);
    const std::uint16_t own = entity_record_status(x);
    if (target == 0) {
        // An open full proxy may be without a target, the same allowance proxy_common_check makes.
        // Returning here also keeps the lines below from handling a zero target.
        if ((own & ENTITY_STATE_MASK) == ENTITY_STATE_OPEN) return CHECK_NOTHING;
        check_report_finding(report, "full proxy %u has no target", self);
        return CHECK_ERROR;
    }
    if (occurrence_object(target) == nullptr) {
        check_report_finding(report, "the target %u of full proxy %u has no object", target, self);
        return CHECK_ERROR;
    }
    std::int32_t result = CHECK_NOTHING;
    const bool target_live = live(target);
    if (target_live) {
        // Only bit 4 is compared. Own status 12 against target status 4 agrees, because both keep
        // the 4; own status 8 against 4 differs, 0 against 4.
        if ((own & STATUS_HELD) != (status_of(target) & STATUS_HELD)) {
            check_report_finding(report, "full proxy %u and %u differ in status bit 4", self,
                                 target);
            result = CHECK_ERROR;
        }
        const persistent_object* target_object = occurrence_object(target);
        // A full proxy repeats the class and subclass of its target, so both must be equal. Dead
        // targets are not compared, as the enclosing test requires a live one.
        if (entity_record_type(x) != entity_record_type(target_object) ||
            entity_record_subtype(x) != entity_record_subtype(target_object)) {
            check_report_finding(report, "full proxy %u (class %d/%d) and %u (class %d/%d) differ",
                                 self, entity_record_type(x), entity_record_subtype(x), target,
                                 entity_record_type(target_object),
                                 entity_record_subtype(target_object));
            result = CHECK_ERROR;
        }
    }
    persistent_object* owner = proxy_instance_object(x);
    // From here on the rules concern visibility, which depends on the owner's group. If the owner
    // cannot be judged, the findings made so far still count.
    if (owner == nullptr || !container_checked(object_container(owner))) return result;
    const bool hidden = (own & STATUS_HIDDEN) != 0;
    std::uint32_t group = 0;
    // There are three cases. Without a governing group the proxy must be hidden. With a non-zero
    // group, membership of the target decides. With group 0, entity_needs_proxy decides.
    if (!governing_group(handle_of(owner), &group)) {
        if (!hidden) {
            check_report_finding(report, "full proxy %u is shown in %u without a group", self,
                                 handle_of(owner));
            return CHECK_ERROR;
        }
        return result;
    }
    const std::uint16_t target_status = status_of(target);
    if (group != 0) {
        // A dead target is settled before membership is asked: its proxy has to be hidden,
        // whatever the group contains.
        if (!target_live) {
            if (hidden) return result;
            check_report_finding(report, "full proxy %u of a dead %u is shown", self, target);
            return CHECK_ERROR;
        }
        if (owner_reference_contains(group, target)) {
            // A member's proxy should be shown, but hiding it is accepted while the target is held
            // or still open. A target with bit 4 set therefore passes even with a hidden proxy.
            if (hidden && (target_status & STATUS_HELD) == 0 &&
                (target_status & ENTITY_STATE_MASK) != ENTITY_STATE_OPEN) {
                check_report_finding(report, "full proxy %u of %u in group %u is hidden", self,
                                     target, group);
                return CHECK_ERROR;
            }
            return result;
        }
        if (!hidden) {
            check_report_finding(report, "full proxy %u of %u outside group %u is shown", self,
                                 target, group);
            return CHECK_ERROR;
        }
        return result;
    }
    // Under group 0 only a wrongly hidden proxy is reported, and again a held target excuses it. A
    // shown proxy passes here without further test.
    if (hidden && entity_needs_proxy(target, 0) && (target_status & STATUS_HELD) == 0) {
        check_report_finding(report, "full proxy %u of %u is hidden without a group (%u)", self,
                             target, 0u);
        return CHECK_ERROR;
    }
    return result;
}

std::int32_t light_proxy_check(persistent_object* x, check_report* report) {
    const std::uint32_t self = handle_of(x);
    const std::uint32_t target = proxy_target_of_object(x);
    // Unlike a full proxy, a light one has no open state that would excuse a missing target.
    if (target == 0) {
        check_report_finding(report, "light proxy %u has no target", self);
        return CHECK_ERROR;
    }
    if (occurrence_object(target) == nullptr) {
        check_report_finding(report, "the target %u of light proxy %u has no object", target, self);
        return CHECK_ERROR;
    }
    const std::int32_t type = live(target) ? entity_type(target) : -1;
    // These classes are accepted before the group is looked up, so their light proxies need
    // neither an owner nor a group to pass.
    if (type == CLASS_FRAME.value || type == CLASS_GROUPED.value ||
        (type == CLASS_DIMENSION.value && type26_entity_test(target) != 0))
        return CHECK_NOTHING;
    persistent_object* owner = proxy_instance_object(x);
    std::uint32_t group = 0;
    if (owner == nullptr || !governing_group(handle_of(owner), &group)) {
        check_report_finding(report, "light proxy %u has no group", self);
        return CHECK_ERROR;
    }
    // Group 0 places no limit on the target, so only a non-zero group is searched.
    if (group == 0 || owner_reference_contains(group, target)) return CHECK_NOTHING;
    // A child holder need not be listed in the group itself; it is enough that its first child is.
    if (entity_is_child_holder(target)) {
        if (owner_reference_contains(group, entity_child_first(target))) return CHECK_NOTHING;
        check_report_finding(report, "light proxy %u of %u outside group %u", self, target, group);
        return CHECK_ERROR;
    }
    check_report_finding(report, "light proxy %u of %u outside group %u", self, target, group);
    return CHECK_NOTHING;
}

// Both checks always run, the common one first, so its findings come first in the report. The
// class check runs even if the common one gave up on an unchecked container, which means it must
// test for a missing owner or target object itself.
std::int32_t with_common(persistent_object* x, check_report* report,
                         std::int32_t (*own)(persistent_object*, check_report*)) {
    const std::int32_t common = proxy_common_check(x, report);
    return worse(common, own(x, report));
}

std::int32_t check_full_proxy(persistent_object* x, check_report* report) {
    return with_common(x, report, full_proxy_check);
}
std::int32_t check_light_proxy(persistent_object* x, check_report* report) {
    return with_common(x, report, light_proxy_check);
}

// ---- Definition uses and copies ----------------------------------------------------------------

std::int32_t check_definition_use(persistent_object* x, check_report* report) {
    const std::uint32_t handle = handle_of(x);
    std::int32_t result = CHECK_NOTHING;
    // The spare word must stay zero; the value found is printed to help trace who wrote it.
    if (const std::uint32_t word = object_word(x, USE_WORD_SPARE); word != 0) {
        check_report_finding(report, "definition use %u keeps %u in its reserved word", handle,
                             word);
        result = CHECK_ERROR;
    }
    // Uses form a doubly linked list, and each use verifies both of its own links. For A, B, C in
    // a row, checking B requires that A's next word is B and C's previous word is B. A null
    // neighbour is an end of the list and passes. The class is tested before the neighbour's word
    // is read, as the word index only has meaning for a definition use.
    const persistent_object* newer = object_at(object_word(x, USE_WORD_PREVIOUS));
    if (newer != nullptr && (!of_class(newer, definition_use_class()) ||
                             object_at(object_word(newer, USE_WORD_NEXT)) != x)) {
        check_report_finding(report, "definition use %u is not linked from the use before it",
                             handle);
        result = CHECK_ERROR;
    }
    const persistent_object* older = object_at(object_word(x, USE_WORD_NEXT));
    if (older != nullptr && (!of_class(older, definition_use_class()) ||
                             object_at(object_word(older, USE_WORD_PREVIOUS)) != x)) {
        check_report_finding(report, "definition use %u is not linked from the use after it",
                             handle);
        result = CHECK_ERROR;
    }
    persistent_object* placed = definition_use_definition(x);
    persistent_object* copy_root = object_at(definition_use_copy_root(x));
    const bool placed_root = placed != nullptr && object_word(placed, DEFINITION_WORD_ROOT) != 0;
    // Either both roots exist or neither does: a use has a copied tree exactly when the placed
    // definition has a tree to copy.
    if ((copy_root != nullptr) != placed_root) {
        check_report_finding(report, "definition use %u: copy root and placed root disagree",
                             handle);
        result = CHECK_ERROR;
    }
    if (copy_root != nullptr) {
        // Here the expected count is 0, in both directions: a use refers to its copy root and its
        // definition through words and accessors only, so any attachment between them is a fault.
        result = worse(result, attachment_count_check(handle_of(copy_root), handle, 0, report));
        result = worse(result, attachment_count_check(handle, handle_of(copy_root), 0, report));
    }
    if (placed == nullptr) return result;
    result = worse(result, attachment_count_check(handle, handle_of(placed), 0, report));
    return worse(result, attachment_count_check(handle_of(placed), handle, 0, report));
}

std::int32_t check_copy_instance(persistent_object* x, check_report* report) {
    persistent_object* source = object_at(object_word(x, INSTANCE_WORD_SOURCE));
    if (source == nullptr) {
        check_report_finding(report, "copy instance %u has no source", handle_of(x));
        return CHECK_ERROR;
    }
    // A copy shares both the placement reference and the target of its source; it differs from it
    // in position, not in what it shows.
    if (object_word(x, INSTANCE_WORD_PLACEMENT_REFERENCE) !=
            object_word(source, INSTANCE_WORD_PLACEMENT_REFERENCE) ||
        proxy_target_of_object(x) != proxy_target_of_object(source)) {
        check_report_finding(report, "copy instance %u does not match its source %u", handle_of(x),
                             handle_of(source));
        return CHECK_ERROR;
    }
    std::int32_t result = CHECK_NOTHING;
    persistent_object* copy = x;
    persistent_object* original = source;
    // Climbs from the copy and from its source in step, and stops as soon as either side has no
    // further parent of its class. Both must stop together. If the copy has two parents above it
    // and the source one, the first step succeeds and the second finds only the copy side going
    // on, which is the depth fault.
    for (;;) {
        persistent_object* copy_parent = object_owner(copy);
        persistent_object* original_parent = object_owner(original);
        const bool copy_up = of_class(copy_parent, instance_class_b());
        const bool original_up = of_class(original_parent, instance_class());
        if (!copy_up || !original_up) {
            if (copy_up != original_up) {
                check_report_finding(report, "copy %u and source %u lie at different depths",
                                     handle_of(source), handle_of(x));
                result = CHECK_ERROR;
            }
            break;
        }
        // At every level the copy's parent must name the source's parent as its own source. This
        // ties the whole chain together, so a copy hung below the wrong branch is caught even if
        // its own words match.
        if (object_at(object_word(copy_parent, INSTANCE_WORD_SOURCE)) != original_parent) {
            check_report_finding(report, "a parent of copy instance %u copies another instance",
                                 handle_of(x));
            return CHECK_ERROR;
        }
        copy = copy_parent;
        original = original_parent;
    }
    return worse(result, copy_attributes_check(x, report));
}

std::int32_t copy_full_proxy_check(persistent_object* x, check_report* report) {
    const std::uint32_t source = object_word(x, PROXY_WORD_SOURCE);
    persistent_object* source_object = occurrence_object(source);
    // A full copy proxy accepts only a full proxy as source, whereas the light variant below
    // accepts either kind. If there is a source object of another class, it is marked as well.
    if (!of_class(source_object, full_proxy_class())) {
        check_report_finding(report, "copy proxy %u has source %u that is no full proxy",
                             handle_of(x), source);
        if (source_object != nullptr) report_mark_object(source_object);
        return CHECK_ERROR;
    }
    // The target is stored on both sides and must agree, since the copy stands for the same entity
    // as its source.
    if (proxy_target_of_object(x) != proxy_target_of_object(source_object)) {
        report_mark_object(x);
        check_report_finding(report, "copy proxy %u stands for another target than its source",
                             handle_of(x));
        return CHECK_ERROR;
    }
    return copy_attributes_check(x, report);
}

std::int32_t copy_light_proxy_check(persistent_object* x, check_report* report) {
    const std::uint32_t source = object_word(x, PROXY_WORD_SOURCE);
    persistent_object* source_object = occurrence_object(source);
    if (source_object == nullptr) {
        check_report_finding(report, "copy proxy %u has no source", handle_of(x));
        return CHECK_ERROR;
    }
    // A light copy may stem from a light or a full proxy. The null case has already returned, so
    // the source can be marked here without a test.
    if (!of_class(source_object, light_proxy_class()) &&
        !of_class(source_object, full_proxy_class())) {
        check_report_finding(report, "copy proxy %u has a source of another class", handle_of(x));
        report_mark_object(source_object);
        return CHECK_ERROR;
    }
    if (proxy_target_of_object(source_object) != proxy_target_of_object(x)) {
        check_report_finding(report, "copy proxy %u stands for another target than its source",
                             handle_of(x));
        return CHECK_ERROR;
    }
    return CHECK_NOTHING;
}

std::int32_t check_copy_full_proxy(persistent_object* x, check_report* report) {
    return with_common(x, report, copy_full_proxy_check);
}
std::int32_t check_copy_light_proxy(persistent_object* x, check_report* report) {
    return with_common(x, report, copy_light_proxy_check);
}

// ---- Older connection items and variant records ----------------------------------------------

std::int32_t check_connection_item_v1(persistent_object* x, check_report* report) {
    // The item holds two groups of words, and the instance handle is the second word of each. Zero
    // means the reference is unused and passes; the first handle that leads to something other
    // than an instance ends the check.
    for (const std::int32_t at : {OLD_WORD_FIRST_WORDS + 1, OLD_WORD_SECOND_WORDS + 1}) {
        const std::uint32_t instance = object_word(x, at);
        if (instance == 0 || of_class(occurrence_object(instance), instance_class())) continue;
        check_report_finding(report, "older connection item refers to %u, no instance", instance);
        return CHECK_ERROR;
    }
    return CHECK_NOTHING;
}

std::int32_t check_variant_record(persistent_object* x, check_report* report) {
    std::uint32_t choice = 0;
    // The recheck returns true only when there is something to report, and then choice holds the
    // variant printed in the finding.
    if (!variant_record_recheck(handle_of(x), &choice)) return CHECK_NOTHING;
    check_report_finding(report, "variant record %u: the best variant is now %u", handle_of(x),
                         choice);
    return CHECK_ERROR;
}

}  // namespace

void register_proxy_checks() {
    // Later calls return here, so a class does not get the same check registered twice.
    if (check_state.registered) return;
    check_state.registered = true;
    class_check_register(owner_id_root_class(), check_container_definition, 0);
    class_check_register(placement_record_class(), check_placement_record, 0);
    class_check_register(instance_class(), check_instance, 0);
    // Full, light and copy proxies each have their own entry, but all four go through with_common
    // and so share proxy_common_check. A new proxy class needs a wrapper of the same form to keep
    // those rules.
    class_check_register(full_proxy_class(), check_full_proxy, 0);
    class_check_register(light_proxy_class(), check_light_proxy, 0);
    class_check_register(definition_use_class(), check_definition_use, 0);
    class_check_register(instance_class_b(), check_copy_instance, 0);
    class_check_register(full_copy_proxy_class(), check_copy_full_proxy, 0);
    class_check_register(light_copy_proxy_class(), check_copy_light_proxy, 0);
    class_check_register(connection_item_v1_class(), check_connection_item_v1, 0);
    class_check_register(variant_record_class(), check_variant_record, 0);
}
