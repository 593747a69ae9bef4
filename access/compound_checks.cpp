// The consistency checks that the object store runs on compound entities (class 70): that each
// names a live kernel object of the kind it stands for (a group its body, a class member its
// face, a kind member its edge) and is the entity the kernel tag index gives for it, that groups
// and members agree about their member lists, and that the kernel objects related to a group or
// member have entities that agree with it. Like the other checks of the module, each records its
// findings and answers 0, 2 or 3; none unwinds for a finding.
#include <cstdint>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/compound_inner.h"
#include "archive/restore.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

namespace {
// Differs from 0: class70_check_kernel_tag accepts 0 on an open entity, while this value is tested
// before the open state and is a finding except for one kind of member.
constexpr std::int32_t NO_KERNEL_TAG_YET = -1;
// Answered by kernel_kind_of when neither the topology nor the geometry test holds, so it is a
// fallback and not the result of a test of its own.
constexpr std::int32_t LIST_KIND = 1003;
// The relation codes a compound entity stands for, by role.
constexpr std::int32_t GROUP_CODE = KERNEL_BODY;
constexpr std::int32_t CLASS_MEMBER_CODE = KERNEL_FACE;
constexpr std::int32_t KIND_MEMBER_CODE = KERNEL_EDGE;
// The kernel relation check's modes for a group and for the two member subtypes.
constexpr std::int32_t GROUP_RELATION_MODE = 0;
constexpr std::int32_t CLASS_MEMBER_RELATION_MODE = 2;
constexpr std::int32_t KIND_MEMBER_RELATION_MODE = 3;

// Set only after the last registration, so a call that unwinds early leaves it clear and the next
// call starts over.
bool registered = false;

// A snapshot taken at the start of a check. It is not refreshed, so a check sees one consistent
// set of values while it calls other routines.
struct Compound {
    entity_tag tag;
    std::int32_t subtype;
    // 0 for no kernel object, NO_KERNEL_TAG_YET for one still to come, otherwise a tag that must
    // still be tested for being live.
    std::int32_t kernel_tag;
    // The held bit of the record status. It exempts the entity from the kernel checks and decides
    // which of the group's two lists a member belongs in.
    bool open;
};

// The tag has to be filled in first, because the subtype and the kernel tag are both read through
// its address.
Compound compound_of(const persistent_object* object) {
    Compound c{entity_record_tag(object), 0, 0, false};
    c.subtype = entity_subtype_code(&c.tag);
    entity_first_data_word(&c.tag, &c.kernel_tag);
    c.open = (entity_record_status(object) & ENTITY_STATUS_HELD) != 0;
    return c;
}

// The relation code of the kernel object a compound entity of the subtype stands for; 0 for a
// subtype that may stand for any kernel object.
std::int32_t expected_code(std::int32_t subtype) {
    // Both group subtypes need a body. A link reaches the default, and its 0 makes
    // kernel_tag_answers accept a live kernel object of any class.
    switch (subtype) {
        case COMPOUND_GROUP:
        case COMPOUND_GROUP_DECLARED:
            return GROUP_CODE;
        case COMPOUND_CLASS_MEMBER:
            return CLASS_MEMBER_CODE;
        case COMPOUND_KIND_MEMBER:
            return KIND_MEMBER_CODE;
        default:
            return 0;
    }
}

// The two reserved values are turned away before the kernel is asked. For other tags the call must
// succeed and also set live to 1; a failing call therefore counts as not live.
bool kernel_tag_live(std::int32_t kernel_tag) {
    if (kernel_tag == 0 || kernel_tag == NO_KERNEL_TAG_YET) return false;
    std::int32_t live = 0;
    return kernel_entity_is_valid(kernel_tag, &live) == KERNEL_OK && live == 1;
}

// Whether the kernel tag names a live kernel object of the class (0: of any class).
bool kernel_tag_answers(std::int32_t kernel_tag, std::int32_t code) {
    // Liveness comes first so that the class is asked only of a live object. A failing class query
    // counts as a mismatch, not as a pass.
    if (!kernel_tag_live(kernel_tag)) return false;
    if (code == 0) return true;
    std::int32_t kernel_class = 0;
    return kernel_entity_class(kernel_tag, &kernel_class) == KERNEL_OK && kernel_class == code;
}

// Topology is tried before geometry and the first match wins.
std::int32_t kernel_kind_of(std::int32_t kernel_tag) {
    for (const std::int32_t kind : {KERNEL_TOPOLOGY, KERNEL_GEOMETRY})
        if (kernel_class_is_kind(kernel_tag, kind) != 0) return kind;
    return LIST_KIND;
}
}  // namespace

// class70_register must run before compound_classes, since it defines the store classes that the
// checks are attached to. Repeated calls do nothing.
void class70_integrity_register() {
    if (registered) return;
    class70_register();
    const compound_store_classes c = compound_classes();
    class_check_register(c.tagged, class70_check_kernel_tag, 0);
    class_check_register(c.group, class70_check_group, 0);
    class_check_register(c.class_member, class70_check_subtype2, 0);
    class_check_register(c.kind_member, class70_check_subtype3, 0);
    class_check_register(c.member, class70_check_links, 0);
    registered = true;
}

// Answers true at the first topological item below the body. When there is none it prints a
// message itself, so the caller need not report that case.
bool kernel_body_has_kind_1002(std::int32_t kernel_tag) {
    std::int32_t list = 0, count = 0;
    kernel_entity_list_of_kind_checked(kernel_tag, KERNEL_ALL_BELOW, &list, &count);
    // A count of zero or less gives an empty vector, which skips the fetch and the loop and ends
    // in the message.
    std::vector<std::int32_t> items(static_cast<std::size_t>(count > 0 ? count : 0));
    // List positions start at 1, so this copies the whole list. The loop below reads only the copy
    // and no longer needs the list.
    if (count > 0) kernel_list_tags_get_checked(list, 1, count, items.data());
    if (list != 0) kernel_wrapper_086(list);
    for (const std::int32_t item : items)
        if (kernel_class_is_kind(item, KERNEL_TOPOLOGY) != 0) return true;
    msg_printf("The kernel body %d has no topology.\n", kernel_tag);
    return false;
}

// Takes the cases in a fixed order: tag still to come, open entity, closed entity. Only the last
// asks the kernel, so the other two cannot fail on a dead tag.
std::int32_t class70_check_kernel_tag(persistent_object* object, check_report* report) {
    const Compound c = compound_of(object);
    if (c.kernel_tag == NO_KERNEL_TAG_YET) {
        // A class member may wait for its kernel object while its container has flag bit 5 set.
        // Other subtypes, and class members elsewhere, are reported.
        if (c.subtype == COMPOUND_CLASS_MEMBER &&
            entity_flags_bit5(entity_container_id(c.tag)) != 0)
            return CHECK_NOTHING;
        check_report_finding(report, "%s %u has no kernel object yet",
                             class_name_text_find(CLASS_COMPOUND.value, c.subtype), c.tag);
        return CHECK_ERROR;
    }
    if (c.open) {
        // An open entity must not name a kernel object, so 0 is the only value that passes here.
        if (c.kernel_tag == 0) return CHECK_NOTHING;
        check_report_finding(report, "the open %s %u already names the kernel object %d",
                             class_name_text_find(CLASS_COMPOUND.value, c.subtype), c.tag, c.kernel_tag);
        return CHECK_ERROR;
    }
    // For a closed group the tag must be live and of class body: a live face fails here, although
    // the same tag would pass for a link.
    if (kernel_tag_answers(c.kernel_tag, expected_code(c.subtype))) return CHECK_NOTHING;
    check_report_finding(report, "%s %u names %d, which is no kernel %s",
                         class_name(object->class_id), c.tag, c.kernel_tag,
                         check_code_text(expected_code(c.subtype)));
    return CHECK_ERROR;
}

// Shared by groups and members: tests kind, then exact class, then the way back through the kernel
// tag index, and stops at the first failure. Open entities pass untested.
std::int32_t class70_check_member(persistent_object* object, check_report* report,
                                  std::int32_t code) {
    const Compound c = compound_of(object);
    if (c.open) return CHECK_NOTHING;
    // A tag that names no live kernel object is the kernel-tag check's to report.
    if (!kernel_tag_live(c.kernel_tag)) return CHECK_ERROR;
    const std::int32_t kind = kernel_kind_of(c.kernel_tag);
    if (kind != KERNEL_TOPOLOGY) {
        check_report_finding(report, "%u stands for the %s %d, not for a %s", c.tag,
                             kernel_kind_text(kind), c.kernel_tag, check_code_text(code));
        return CHECK_ERROR;
    }
    std::int32_t kernel_class = 0;
    // A failing query is reported like a wrong class; kernel_class starts at 0, so the message has
    // a defined value to print.
    if (kernel_entity_class(c.kernel_tag, &kernel_class) != KERNEL_OK || kernel_class != code) {
        check_report_finding(report, "%u stands for the %s %d, not for a %s", c.tag,
                             check_code_text(kernel_class), c.kernel_tag, check_code_text(code));
        return CHECK_ERROR;
    }
    std::int32_t key = c.kernel_tag;
    std::uint32_t indexed = 0;
    entity_of_kernel_tag(&key, &indexed);
    // The index gives one entity for a tag. If entities 40 and 41 both hold kernel tag 900 and the
    // index gives 40, the check of 40 passes and that of 41 reports 40 as the owner.
    if (indexed == c.tag) return CHECK_NOTHING;
    // No handle is looked up for 0, and a null object is printed as "no entity".
    const persistent_object* found = indexed != 0 ? handle_to_object(indexed) : nullptr;
    check_report_finding(report, "the %s %d of %u belongs to %s %u", check_code_text(code),
                         c.kernel_tag, c.tag,
                         found != nullptr ? class_name(found->class_id) : "no entity", indexed);
    return CHECK_ERROR;
}

// Looks from the group down to a member; class70_check_links covers the opposite direction. The
// two tests are independent, so one member can give two findings.
std::int32_t class70_check_member_list(persistent_object* group, persistent_object* member,
                                       bool in_list_b, check_report* report) {
    const entity_tag group_tag = entity_record_tag(group), member_tag = entity_record_tag(member);
    std::int32_t result = CHECK_NOTHING;
    if (compound_group_link(member) != group_tag) {
        check_report_finding(report, "member %u of group %u names the group %u", member_tag,
                             group_tag, compound_group_link(member));
        result = CHECK_ERROR;
    }
    const bool open = (entity_record_status(member) & ENTITY_STATUS_HELD) != 0;
    // List A takes closed members and list B open ones. A held member met in list A gives open
    // true against in_list_b false, and is reported.
    if (open != in_list_b) {
        check_report_finding(report, "the %s member %u of group %u is in its list of %s members",
                             open ? "open" : "closed", member_tag, group_tag,
                             in_list_b ? "open" : "closed");
        result = CHECK_ERROR;
    }
    return result;
}

std::int32_t class70_check_group(persistent_object* object, check_report* report) {
    std::int32_t result = class70_check_member(object, report, GROUP_CODE);
    // The members are walked only when the group's own tag has passed or the group is open.
    if (result != CHECK_NOTHING) return result;
    // False selects list A and true list B; a list the group does not hold is skipped.
    for (const bool list_b : {false, true}) {
        persistent_object* list = compound_group_list(object, list_b);
        if (list == nullptr) continue;
        // The members are gathered first so that the iteration has ended before the checks run and
        // report.
        std::vector<persistent_object*> members;
        objset_iter iter;
        objset_iter_begin(list, &iter);
        for (persistent_object* m = objset_iter_next(&iter); m != nullptr;
             m = objset_iter_next(&iter))
            members.push_back(m);
        objset_iter_end(&iter);
        for (persistent_object* member : members)
            result = check_result_combine(
                result, class70_check_member_list(object, member, list_b, report));
    }
    const Compound c = compound_of(object);
    // class70_check_member passed an open group without looking at its tag, so the kernel steps
    // below must not run for it. Its member lists have been checked all the same.
    if (c.open) return result;
    result =
        check_result_combine(result, kernel_ref_check_pair({c.tag, GROUP_RELATION_MODE, report}));
    const auto kernel_tag = static_cast<std::uint32_t>(c.kernel_tag);
    if (collect_entity_item_tags(&kernel_tag) != 1)
        check_report_finding(report, "the items of the body %d of group %u share identity keys",
                             c.kernel_tag, c.tag);
    std::int32_t sound = 0, error = 0;
    const std::int32_t unused = 0;
    kernel_entry_105(&c.kernel_tag, &sound, &unused, &unused, &error);
    // The body passes only if the call reports no error and sound is 1; otherwise the topology of
    // the body is looked at for a further finding.
    if (error == KERNEL_OK && sound == 1) return result;
    check_report_finding(report, "the body %d of group %u fails the kernel's check", c.kernel_tag,
                         c.tag);
    if (kernel_body_has_kind_1002(c.kernel_tag))
        check_report_finding(report, "the faulty body %d of group %u has topology", c.kernel_tag,
                             c.tag);
    return CHECK_ERROR;
}

// Confirms class and subtype from the entity itself before trusting the code to compare with, then
// adds the relation check to the tests shared with groups.
std::int32_t class70_check_member_of_subtype(persistent_object* object, check_report* report,
                                             std::int32_t subtype, std::int32_t code) {
    const Compound c = compound_of(object);
    const std::int32_t class_code = entity_class_code(&c.tag);
    if (class_code != CLASS_COMPOUND.value || c.subtype != subtype) {
        check_report_finding(report, "%u is a %s where a %s belongs", c.tag,
                             class_name_text_find(class_code, c.subtype),
                             class_name_text_find(CLASS_COMPOUND.value, subtype));
        return CHECK_ERROR;
    }
    // Left to class70_check_kernel_tag, which knows the permitted exception. Without this return
    // class70_check_member would find the tag not live and answer an error.
    if (c.kernel_tag == NO_KERNEL_TAG_YET) return CHECK_NOTHING;
    const std::int32_t result = class70_check_member(object, report, code);
    // The relation check needs a closed member whose kernel tag has passed.
    if (result != CHECK_NOTHING || c.open) return result;
    const std::int32_t mode =
        subtype == COMPOUND_CLASS_MEMBER ? CLASS_MEMBER_RELATION_MODE : KIND_MEMBER_RELATION_MODE;
    return kernel_ref_check_pair({c.tag, mode, report});
}

std::int32_t class70_check_subtype2(persistent_object* object, check_report* report) {
    return class70_check_member_of_subtype(object, report, COMPOUND_CLASS_MEMBER,
                                           CLASS_MEMBER_CODE);
}

std::int32_t class70_check_subtype3(persistent_object* object, check_report* report) {
    return class70_check_member_of_subtype(object, report, COMPOUND_KIND_MEMBER, KIND_MEMBER_CODE);
}

// Looks from the member up to its group: the link must be set, and the list matching the member's
// open state must contain it.
std::int32_t class70_check_links(persistent_object* object, check_report* report) {
    const entity_tag tag = entity_record_tag(object);
    // Members in containers without these flags are passed, even when they have no group.
    if (entity_flags_has_100080(entity_container_id(tag)) == 0) return CHECK_NOTHING;
    const entity_tag group = compound_group_link(object);
    if (group == 0) {
        check_report_finding(report, "member %u has no group", tag);
        return CHECK_ERROR;
    }
    const bool open = (entity_record_status(object) & ENTITY_STATUS_HELD) != 0;
    persistent_object* list = compound_group_list(handle_to_object(group), open);
    // A list the group does not hold counts as not containing the member. A closed member found
    // only in list B is reported too, since only list A is searched for it.
    if (list != nullptr && objset_contains(list, object) != 0) return CHECK_NOTHING;
    check_report_finding(report, "group %u does not list its %s member %u", group,
                         open ? "open" : "closed", tag);
    return CHECK_ERROR;
}
