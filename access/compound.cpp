// Compound entities of class 70: their store classes, creation (directly and from a creation
// request), the status code of each subtype, the kernel tag word, group membership and the class
// tests. The display attributes that creation sets and that groups pass on are in
// display_attrs.cpp; group densities are in compound_density.cpp.
//
// The record of a compound entity is a property entity record followed by its own words:
//
//   word 10  the kernel tag of the kernel object (0 for none)
//   word 11  low half: the status code (signed 16-bit)
//   word 12  group: member list A (an owned object set); member: the group's handle, 0 for none
//   word 13  group: member list B (an owned object set); member: the display word
//
// The member lists hold the member records in the order they joined.
#include <cstdint>
#include <utility>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/compound_inner.h"
#include "app/nodes.h"
#include "curves/curves.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {
// The four word numbers after the status share two positions: WORD_LIST_A and WORD_GROUP are the
// same word, and so are WORD_LIST_B and WORD_DISPLAY. A record's class must be known before either
// word is read, or a member's group handle would be taken for an owned list.
constexpr std::int32_t WORD_KERNEL_TAG = PROPERTY_ENTITY_WORDS;
constexpr std::int32_t WORD_STATUS = PROPERTY_ENTITY_WORDS + 1;
constexpr std::int32_t WORD_LIST_A = PROPERTY_ENTITY_WORDS + 2;
constexpr std::int32_t WORD_LIST_B = PROPERTY_ENTITY_WORDS + 3;
constexpr std::int32_t WORD_GROUP = PROPERTY_ENTITY_WORDS + 2;
constexpr std::int32_t WORD_DISPLAY = PROPERTY_ENTITY_WORDS + 3;

// Body types of the kernel and the body kinds that key the display defaults.
constexpr std::int32_t BODY_TYPE_BASE = 5600;
// Subtracted from an entity class code to give a class member's status: class code 4006 gives 4006
// - 3980 = 26. Class code 0 gets CLASS_CODE_NONE_STATUS instead, so the subtraction is not applied
// to it.
constexpr std::int32_t CLASS_CODE_BASE = 3980;
constexpr std::int32_t CLASS_CODE_NONE_STATUS = 20;
// Subtracted from an entity kind code to give a kind member's status: kind code 3001 gives 2,
// while kind code 0 stays 0.
constexpr std::int32_t KIND_CODE_BASE = 2999;

// Callbacks are registered and bound to classes by these strings, so both steps in
// class70_register must use the same constant.
constexpr const char* TAG_RELEASE_NAME = "class70_kernel_tag_release";
constexpr const char* LISTS_DELETE_NAME = "class70_group_lists_delete";
constexpr const char* MEMBER_RELEASE_NAME = "class70_member_release";

// The store classes, by role; CLASS_NONE until class70_register.
struct CompoundClasses {
    class_id tagged = CLASS_NONE;        // base of every class that carries a kernel tag
    class_id group = CLASS_NONE;         // subtypes 0 and 1
    class_id member = CLASS_NONE;        // base of the classes whose objects can be members
    class_id class_member = CLASS_NONE;  // subtype 2
    class_id kind_member = CLASS_NONE;   // subtype 3
    class_id link = CLASS_NONE;          // subtype 4
};

// What class70_create_from_request creates, and how it completes the entity.
using completion_fn = void (*)(entity_tag tag);
struct CreationRequest {
    std::int32_t colour = 0;
    std::int32_t subtype = 0;
    std::int32_t kernel_tag = 0;
    std::int32_t open_flag = 0;
    completion_fn group_completion = nullptr;
    completion_fn member_completion = nullptr;
    entity_tag tag = 0;  // the entity made, 0 when none
};

// Shared by the whole module: the class ids that the class tests compare with, and the one
// creation request in progress, which the completions read for its colour.
struct CompoundState {
    CompoundClasses classes;
    CreationRequest request;
    bool registered = false;
};
// Constant initialisation means this state is ready before any dynamic initialiser runs. Until
// class70_register fills in the ids, of_class answers false for every record.
constinit CompoundState compound_state;

// Accepts derived classes too, so a test against the member class covers class members and kind
// members alike. A null record or an unregistered class answers false, which lets callers pass
// lookup results straight in.
bool of_class(const persistent_object* object, class_id cls) {
    return object != nullptr && cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}

// The record of a tag, an occurrence followed to its target; null for none.
persistent_object* target_record(entity_tag tag) {
    // Tag 0 is tested twice because following an occurrence can itself end in 0.
    if (tag == 0) return nullptr;
    if (is_proxy_handle(tag) != 0) tag = proxy_target(tag);
    return tag == 0 ? nullptr : handle_to_object(tag);
}

// The record of a tag that must not be an occurrence (an internal error when it is).
persistent_object* own_record(entity_tag tag, const char* what) {
    // The functions that change a record come through here, so a change meant for an occurrence is
    // reported instead of landing on the target it shares. Tag 0 is not filtered as it is in
    // target_record.
    if (is_proxy_handle(tag) != 0)
        report_error(__FILE__, __LINE__, "%s: entity %u is an occurrence", what, tag);
    return handle_to_object(tag);
}

// Null maps to 0, so a missing group can be written to a member's group word or returned to a
// caller without a separate test.
entity_tag tag_of(const persistent_object* object) {
    return object == nullptr ? 0 : entity_record_tag(object);
}

// The cast through a signed 16-bit type restores the sign: the half word 0xFFFF reads as -1 and
// 0xF074 as -3980.
std::int32_t status_stored_of(const persistent_object* object) {
    return static_cast<std::int16_t>(object_word(object, WORD_STATUS) & 0xFFFFu);
}
// Keeps the low 16 bits of the status and sets the upper half of the word to zero. A status
// outside the signed 16-bit range does not read back as it was given.
void status_store(persistent_object* object, std::int32_t status) {
    object_word_set(object, WORD_STATUS, static_cast<std::uint16_t>(status));
}

// Does not check the class. On a member record the same word is a group handle or a display word,
// so the caller must know that this is a group.
persistent_object* list_of(const persistent_object* group, std::int32_t word) {
    return object_ref(group, word);
}
// The list a member belongs in: B while its status bit 2 is set.
std::int32_t list_word_for(const persistent_object* member) {
    // A member does not record which list it is in; the bit is the sole clue. Bit and list have to
    // change together, or a later removal looks in the wrong list and leaves the member in the
    // other one.
    return (entity_record_status(member) & ENTITY_STATUS_HELD) != 0 ? WORD_LIST_B : WORD_LIST_A;
}

// The class test comes first because word 12 of a group record is a list, not a handle. Null
// covers both a record that is no member and a member without a group.
persistent_object* group_of(const persistent_object* member) {
    if (!of_class(member, compound_state.classes.member)) return nullptr;
    const std::uint32_t group = object_word(member, WORD_GROUP);
    return group == 0 ? nullptr : handle_to_object(group);
}
// Changes the member's side of the link alone. The caller has to keep the group's lists in step
// through list_remove and list_insert.
void group_set(persistent_object* member, const persistent_object* group) {
    object_word_set(member, WORD_GROUP, tag_of(group));
}

// A group whose list has not been made takes no member and reports nothing, so
// class70_group_lists_ensure has to run before members are added.
void list_insert(persistent_object* group, std::int32_t word, persistent_object* member) {
    persistent_object* list = list_of(group, word);
    if (list != nullptr) objset_insert(list, member);
}
void list_remove(persistent_object* group, std::int32_t word, persistent_object* member) {
    persistent_object* list = list_of(group, word);
    if (list != nullptr) objset_remove(list, member);
}

// The entity of a kernel object through the tag index; 0 with a warning when none carries it.
entity_tag entity_of_kernel(std::int32_t kernel_tag) {
    // Zero stands for no carrier, both here and in what callers receive. kernel_tag_class_code_get
    // makes the same lookup without the warning.
    std::uint32_t entity = 0;
    entity_of_kernel_tag(&kernel_tag, &entity);
    if (entity == 0)
        report_warning(__FILE__, __LINE__, "kernel object %d is carried by no compound entity",
                       kernel_tag);
    return entity;
}

// The kernel object that stands for a member's group: the body its kernel object belongs to (the
// kernel's second relation). The kernel's first relation of an edge is its first coedge, which no
// compound entity stands for, so members of both kinds find their group through the body.
std::int32_t related_kernel(std::int32_t, std::int32_t kernel_tag) {
    // The subtype argument is unused since both kinds of member take the same relation. A kernel
    // call that fails counts as no relation, and the result is 0 as for tag 0.
    if (kernel_tag == 0) return 0;
    std::int32_t related = 0;
    return kernel_entity_ref_b(kernel_tag, &related) == 0 ? related : 0;
}

// Type 0 means there is no kernel object or the kernel reported an error; callers do not learn
// which.
std::int32_t body_type_of(std::int32_t kernel_tag) {
    std::int32_t type = 0, error = 0;
    if (kernel_tag != 0) kernel_body_type(&kernel_tag, &type, &error);
    return error == 0 ? type : 0;
}

// The key kind of the display defaults of a compound entity: 1 for a solid body, 2 for a sheet.
std::int32_t body_kind_of(std::int32_t kernel_tag) {
    // A body that is neither solid nor sheet, and a missing body, both give kind 0.
    const std::int32_t body_type = body_type_of(kernel_tag);
    return body_type == KERNEL_SOLID ? 1 : body_type == KERNEL_SHEET ? 2 : 0;
}

// Puts the display mode back however the creation ends.
struct ModeHold {
    // The member initialiser runs before the constructor body, so this holds the mode as it was
    // before mode 1 is set. Copying is deleted because a second destructor would put the mode back
    // again at a later moment.
    std::int32_t saved = current_mode_get();
    ModeHold() {
        const std::int32_t creating = 1;
        current_mode_set(&creating);
    }
    ~ModeHold() { current_mode_set(&saved); }
    ModeHold(const ModeHold&) = delete;
    ModeHold& operator=(const ModeHold&) = delete;
};

// ---- Release callbacks, run by the store before an object is deleted ---------------------------

void kernel_tag_release(persistent_object* object) {
    // Words 0 and -1 are not looked up in the index at all.
    const auto kernel_tag = static_cast<std::int32_t>(object_word(object, WORD_KERNEL_TAG));
    if (kernel_tag == 0 || kernel_tag == -1) return;
    // Only the entity the index names for the tag leaves it: a carrier whose tag was rebound to
    // another entity keeps the word but is no longer indexed.
    std::int32_t key = kernel_tag;
    std::uint32_t indexed = 0;
    entity_of_kernel_tag(&key, &indexed);
    if (indexed != 0 && indexed == tag_of(object)) kernel_tag_index_remove(kernel_tag);
}

// Releases the kernel tag first, because binding this hook to the group class replaces the one
// inherited from the base class.
void group_lists_delete(persistent_object* object) {
    kernel_tag_release(object);
    for (std::int32_t word : {WORD_LIST_A, WORD_LIST_B}) {
        persistent_object* list = list_of(object, word);
        if (list == nullptr) continue;
        // The word is zeroed before the list goes, so the record does not refer to a deleted list
        // while object_delete runs.
        object_word_set(object, word, 0);
        object_delete(list);
    }
}

// The tag is released even when the member has no group. The member then leaves the list that its
// status bit names, which is still readable because the record has not been deleted yet.
void member_release(persistent_object* object) {
    kernel_tag_release(object);
    persistent_object* group = group_of(object);
    if (group == nullptr) return;
    list_remove(group, list_word_for(object), object);
    object_access(group);
}

// A class already known under the name is reused as it stands; its parent and word count are not
// compared with the arguments.
class_id define_class(const char* name, class_id parent, std::int32_t words) {
    const class_id known = class_by_name(name);
    return known != CLASS_NONE ? known : class_define(name, parent, words);
}
}  // namespace

// ---- Registration -------------------------------------------------------------------------------

void class70_register() {
    if (compound_state.registered) return;
    // Set before the work is done, so a call that comes back here during registration returns at
    // once.
    compound_state.registered = true;
    CompoundClasses& c = compound_state.classes;
    // The word counts must agree with the WORD_ constants: the base class adds words 10 and 11,
    // the group and member classes each add 12 and 13, and the remaining classes add none. A
    // parent has to be defined before its children, which take its id.
    c.tagged = define_class("compound entity", property_entity_class(), 2);
    c.group = define_class("compound group", c.tagged, 2);
    // Both words from WORD_LIST_A on are declared owned references. For members one word is
    // declared, the group handle; the display word is plain data and is not declared.
    class_word_kinds_set(c.group, WORD_LIST_A, 2, WORD_OWNED);
    c.member = define_class("compound member", c.tagged, 2);
    class_word_kinds_set(c.member, WORD_GROUP, 1, WORD_HANDLE);
    c.class_member = define_class("compound class member", c.member, 0);
    c.kind_member = define_class("compound kind member", c.member, 0);
    c.link = define_class("compound link", c.tagged, 0);
    // COMPOUND_GROUP and COMPOUND_GROUP_DECLARED are registered with the same store class. The
    // class test cannot tell them apart, so code that cares compares the subtype.
    entity_kind_register(CLASS_COMPOUND.value, COMPOUND_GROUP, &c.group, nullptr);
    entity_kind_register(CLASS_COMPOUND.value, COMPOUND_KIND_MEMBER, &c.kind_member, nullptr);
    entity_kind_register(CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER, &c.class_member, nullptr);
    entity_kind_register(CLASS_COMPOUND.value, COMPOUND_LINK, &c.link, nullptr);
    entity_kind_register(CLASS_COMPOUND.value, COMPOUND_GROUP_DECLARED, &c.group, nullptr);
    // A store check of any model that holds compound entities checks them too.
    class70_integrity_register();
    // The store runs the nearest class's hook only, so the group's and the member's hooks release
    // the kernel tag themselves.
    named_callback_register(TAG_RELEASE_NAME, kernel_tag_release);
    // The names are registered before the classes are bound to them further down, as the binding
    // refers to a callback by name alone.
    named_callback_register(LISTS_DELETE_NAME, group_lists_delete);
    named_callback_register(MEMBER_RELEASE_NAME, member_release);
    class_bind_named_callback(c.tagged, CLASS_HOOK_DELETE, TAG_RELEASE_NAME);
    class_bind_named_callback(c.group, CLASS_HOOK_DELETE, LISTS_DELETE_NAME);
    class_bind_named_callback(c.member, CLASS_HOOK_DELETE, MEMBER_RELEASE_NAME);
}

// ---- The kernel tag word ----------------------------------------------------------------------

void entity_first_data_word(const entity_tag* tag, std::int32_t* word_out) {
    // Reads through an occurrence to its target. A record that keeps no kernel tag gives 0, the
    // same answer as a compound entity without a kernel object.
    const persistent_object* record = target_record(*tag);
    *word_out = of_class(record, compound_state.classes.tagged)
                    ? static_cast<std::int32_t>(object_word(record, WORD_KERNEL_TAG))
                    : 0;
}

void entity_first_data_word_v(const entity_tag* entity, std::int32_t* word) {
    entity_first_data_word(entity, word);
}

// Writes the word of the record and does not tell the tag index; class70_kernel_tag_attach is the
// call that reaches the index. Unlike the read, it refuses an occurrence and an entity of another
// class.
void entity_first_data_word_set(const entity_tag* entity, const std::int32_t* word) {
    persistent_object* record = own_record(*entity, "entity_first_data_word_set");
    if (!of_class(record, compound_state.classes.tagged))
        report_error(__FILE__, __LINE__, "entity %u keeps no kernel tag", *entity);
    object_access(record);
    object_word_set(record, WORD_KERNEL_TAG, static_cast<std::uint32_t>(*word));
}

// The container is checked before the read, so a tag from another container is reported even if
// the entity carries no kernel tag.
void entity_first_data_word_current(const entity_tag* tag, std::int32_t* word_out) {
    if (entity_container_id(*tag) != current_container())
        report_error(__FILE__, __LINE__, "entity %u is not in the current container", *tag);
    entity_first_data_word(tag, word_out);
}

// Hands the pair of kernel tag and entity to the tag index and writes no word of the record
// itself. Once entered, entity_of_kernel finds the entity, which is how new members reach their
// group.
void class70_kernel_tag_attach(persistent_object* object, std::int32_t kernel_tag) {
    const entity_tag tag = tag_of(object);
    kernel_tag_index_insert(&kernel_tag, &tag);
}

// Finds the group through the kernel: the member's kernel tag, the body it belongs to, then the
// entity the index names for that body. The stored group handle is not consulted, so the answer
// can differ from member_group_get. A body that no entity carries gives 0 with a warning.
void class70_kernel_ref_get(const entity_tag* tag, entity_tag* out) {
    *out = 0;
    if (*tag == 0) return;
    const persistent_object* record = target_record(*tag);
    if (record == nullptr || entity_record_type(record) != CLASS_COMPOUND.value) return;
    const std::int32_t subtype = entity_record_subtype(record);
    // A group stands for the body itself and has no further relation to follow;
    // class70_related_entity_get answers for it.
    if (subtype == COMPOUND_GROUP) return;
    std::int32_t kernel_tag = 0;
    entity_first_data_word(tag, &kernel_tag);
    const std::int32_t related = related_kernel(subtype, kernel_tag);
    if (related != 0) *out = entity_of_kernel(related);
}

// Works for a group and for its members: both are first brought to the group, whose kernel tag is
// the body. Without a group the tag stays 0 and so does the kind.
std::int32_t compound_body_kind(entity_tag tag) {
    entity_tag group = 0;
    class70_related_entity_get(tag, &group);
    std::int32_t kernel_tag = 0;
    if (group != 0) entity_first_data_word(&group, &kernel_tag);
    return body_kind_of(kernel_tag);
}

// A group answers with the tag it was given, so an occurrence of a group comes back as the
// occurrence and not as its target. Anything else goes the kernel's way, which writes 0 when
// nothing is found.
void class70_related_entity_get(entity_tag tag, entity_tag* out) {
    const persistent_object* record = target_record(tag);
    if (record != nullptr && entity_record_type(record) == CLASS_COMPOUND.value &&
        entity_record_subtype(record) == COMPOUND_GROUP) {
        *out = tag;
        return;
    }
    class70_kernel_ref_get(&tag, out);
}

// Looks in the index directly and not through entity_of_kernel, so a kernel object without an
// entity gives 0 and no warning.
void kernel_tag_class_code_get(const std::int32_t* kernel_tag, std::int32_t* out) {
    std::uint32_t entity = 0;
    entity_of_kernel_tag(kernel_tag, &entity);
    *out = entity == 0 ? 0 : get_entity_class_code(entity);
}

// ---- Status -----------------------------------------------------------------------------------

std::int32_t class70_status_stored(entity_tag tag) {
    const persistent_object* record = target_record(tag);
    return of_class(record, compound_state.classes.tagged) ? status_stored_of(record) : 0;
}

// Works the status out afresh and stores nothing; class70_status_refresh does the storing. The
// subtype alone picks the rule and the class is not tested, so the tag has to be that of a
// compound entity.
std::int32_t class70_status_code(const entity_tag* tag) {
    const persistent_object* record = target_record(*tag);
    if (record == nullptr) return 0;
    switch (entity_record_subtype(record)) {
        case COMPOUND_GROUP: {
            std::int32_t kernel_tag = 0;
            entity_first_data_word(tag, &kernel_tag);
            // Body type 5602 gives status 2, the value class70_is_group_of_kind_2 looks for. A
            // group without a readable body has type 0 and gives -5600.
            return body_type_of(kernel_tag) - BODY_TYPE_BASE;
        }
        case COMPOUND_GROUP_DECLARED:
            return -1;
        case COMPOUND_CLASS_MEMBER: {
            // The sticky status takes precedence over the class code: once stored it is returned
            // again, so a refresh does not replace it.
            if (status_stored_of(record) == COMPOUND_STATUS_STICKY) return COMPOUND_STATUS_STICKY;
            const std::int32_t class_code = get_entity_class_code(*tag);
            return class_code == 0 ? CLASS_CODE_NONE_STATUS : class_code - CLASS_CODE_BASE;
        }
        case COMPOUND_KIND_MEMBER: {
            const std::int32_t kind = get_entity_kind_code(*tag);
            return kind == 0 ? 0 : kind - KIND_CODE_BASE;
        }
        default:
            // Links have no rule of their own, so what was stored is the answer.
            return status_stored_of(record);
    }
}

// Refuses an occurrence but does not test the class, so the caller must pass a compound entity;
// word 11 of any other record means something else.
void class70_status_set(const entity_tag* tag, const std::int32_t* value) {
    status_store(own_record(*tag, "class70_status_set"), *value);
}
void class70_status_clear(const entity_tag* tag) {
    const std::int32_t zero = 0;
    class70_status_set(tag, &zero);
}

// A stored -3980 is what class code 0 less the base comes to, and it is turned into 20 without
// working the status out. For example, stored -3980 gives 20, which differs and is written; the
// next refresh finds 20 and takes the ordinary path.
void class70_status_refresh(const entity_tag* tag, std::int32_t* out) {
    const std::int32_t stored = class70_status_stored(*tag);
    *out = stored == -CLASS_CODE_BASE ? CLASS_CODE_NONE_STATUS : class70_status_code(tag);
    // Written on a difference alone, so reading a status that is up to date leaves the record
    // untouched.
    if (*out != stored) class70_status_set(tag, out);
}

// A question that can write: the refresh stores the status when it has changed. The group test
// comes first, so other entities are not touched.
bool class70_is_group_of_kind_2(entity_tag tag) {
    if (!class70_is_group(tag)) return false;
    std::int32_t status = 0;
    class70_status_refresh(&tag, &status);
    return status == 2;
}

// ---- Groups and members -------------------------------------------------------------------------

void class70_group_lists_ensure(entity_tag tag) {
    // Makes just the lists that are missing, so repeated calls keep the members already listed. An
    // entity that is not a group is passed over, which lets class70_rebind_kernel_tag call this
    // for any subtype.
    persistent_object* group = own_record(tag, "class70_group_lists_ensure");
    if (!of_class(group, compound_state.classes.group)) return;
    for (std::int32_t word : {WORD_LIST_A, WORD_LIST_B})
        if (list_of(group, word) == nullptr) object_ref_set(group, word, objset_create(group));
}

// Hands out the group's own lists, not copies, so the caller must not delete them. Both are null
// when the tag is 0 or no group, and an occurrence is not followed to its target.
void class70_group_lists_get(entity_tag tag, persistent_object** list_a_out,
                             persistent_object** list_b_out) {
    const persistent_object* group = tag == 0 ? nullptr : handle_to_object(tag);
    const bool is_group = of_class(group, compound_state.classes.group);
    *list_a_out = is_group ? list_of(group, WORD_LIST_A) : nullptr;
    *list_b_out = is_group ? list_of(group, WORD_LIST_B) : nullptr;
}

// Replaces both lists by empty ones. The group words of the former members are not changed here,
// so the caller has to list them again or set their group anew.
void class70_group_lists_reset(entity_tag tag) {
    persistent_object* group = own_record(tag, "class70_group_lists_reset");
    if (!of_class(group, compound_state.classes.group)) return;
    for (std::int32_t word : {WORD_LIST_A, WORD_LIST_B}) {
        persistent_object* list = list_of(group, word);
        if (list == nullptr) continue;
        object_word_set(group, word, 0);
        object_delete(list);
    }
    class70_group_lists_ensure(tag);
}

// Acts on links alone and clears the whole status word, the upper half included.
void class_object_field_clear(persistent_object* object) {
    if (!of_class(object, compound_state.classes.link)) return;
    object_word_set(object, WORD_STATUS, 0);
}

// Answers from the handle stored in the member, whereas class70_kernel_ref_get asks the kernel.
entity_tag member_group_get(entity_tag tag) {
    return tag_of(group_of(target_record(tag)));
}

// Returns 1 when the member was relinked and 0 when there was nothing to do. Group 0 takes the
// member out of its group. With force set and the group unchanged, the member is removed and
// inserted again, and the result is 1 though the index hears nothing.
std::int32_t class70_member_move(entity_tag member_tag, entity_tag group_tag, std::int32_t force) {
    persistent_object* member = own_record(member_tag, "class70_member_move");
    if (!of_class(member, compound_state.classes.member)) return 0;
    persistent_object* old_group = group_of(member);
    persistent_object* new_group = group_tag == 0 ? nullptr : handle_to_object(group_tag);
    if (old_group == new_group && force == 0) return 0;
    // Taken once and used for both groups, so a held member leaves list B of the old group and
    // enters list B of the new one.
    const std::int32_t word = list_word_for(member);
    if (old_group != nullptr) list_remove(old_group, word, member);
    group_set(member, new_group);
    if (new_group != nullptr) list_insert(new_group, word, member);
    object_access(old_group);
    object_access(new_group);
    // The index is told of a real change of group alone; a forced move within one group leaves it
    // as it is.
    if (old_group != new_group) {
        kernel_tag_index_move({member_tag, tag_of(old_group), group_tag});
    }
    return 1;
}

void class70_group_members_move(entity_tag group_tag, entity_tag new_group) {
    persistent_object* group = own_record(group_tag, "class70_group_members_move");
    // Just list A is moved: members in list B stay with the old group.
    persistent_object* list =
        of_class(group, compound_state.classes.group) ? list_of(group, WORD_LIST_A) : nullptr;
    if (list == nullptr) return;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    // The members are copied to an array first, because each move removes one from the very list
    // that would be walked.
    objset_to_array(list, &count, &members);
    for (std::int32_t k = 0; k < count; ++k) {
        // The kernel tag is out of the word while the member moves, so the index is not told.
        persistent_object* member = members[k];
        // The tag is kept aside and put back right after the move. Leaving out the last step would
        // cut the member off from its kernel object.
        const std::uint32_t kernel_tag = object_word(member, WORD_KERNEL_TAG);
        object_word_set(member, WORD_KERNEL_TAG, 0);
        class70_member_move(tag_of(member), new_group, 0);
        object_word_set(member, WORD_KERNEL_TAG, kernel_tag);
    }
    if (members != nullptr) mem_free(members);
}

// Moves a member between the two lists of its group. The direction comes from the argument and not
// from the status bit, so it does not matter whether the bit has been changed yet. The group word
// stays the same.
void class70_member_list_switch(entity_tag tag, std::int32_t to_b) {
    persistent_object* member = target_record(tag);
    persistent_object* group = group_of(member);
    if (group == nullptr) return;
    list_remove(group, to_b != 0 ? WORD_LIST_A : WORD_LIST_B, member);
    list_insert(group, to_b != 0 ? WORD_LIST_B : WORD_LIST_A, member);
}

// Both lists have to be empty or missing. An entity that is no group also answers true, so true
// does not prove that there is a group.
bool class70_group_is_empty(entity_tag tag) {
    const persistent_object* group = target_record(tag);
    if (!of_class(group, compound_state.classes.group)) return true;
    for (std::int32_t word : {WORD_LIST_A, WORD_LIST_B}) {
        persistent_object* list = list_of(group, word);
        if (list != nullptr && objset_count(list) > 0) return false;
    }
    return true;
}

void class70_group_members_get(entity_tag group_tag, std::int32_t include_group,
                               std::int32_t* count_out, entity_tag** members_out) {
    *count_out = 0;
    *members_out = nullptr;
    // An entity that is no group gives count 0 and a null array even when the group itself was
    // asked for.
    const persistent_object* group = target_record(group_tag);
    if (!of_class(group, compound_state.classes.group)) return;
    persistent_object* lists[2] = {list_of(group, WORD_LIST_A), list_of(group, WORD_LIST_B)};
    // Counted before the allocation so that the array fits exactly. A box with 6 faces and 12
    // edges needs 18 places, or 19 with the group.
    std::int32_t total = include_group != 0 ? 1 : 0;
    for (persistent_object* list : lists)
        if (list != nullptr) total += objset_count(list);
    if (total == 0) return;
    // The array passes to the caller, who frees it with mem_free. Its order is list A, list B,
    // then the group last, which callers may rely on to tell the group from its members.
    auto* tags = static_cast<entity_tag*>(
        mem_alloc_pool1(static_cast<std::int32_t>(total * sizeof(entity_tag))));
    std::int32_t filled = 0;
    for (persistent_object* list : lists) {
        if (list == nullptr) continue;
        objset_iter iter;
        objset_iter_begin(list, &iter);
        for (persistent_object* member = objset_iter_next(&iter); member != nullptr;
             member = objset_iter_next(&iter))
            tags[filled++] = tag_of(member);
        objset_iter_end(&iter);
    }
    // The tag goes in as it was passed, so an occurrence of the group is listed as the occurrence.
    if (include_group != 0) tags[filled++] = group_tag;
    *count_out = filled;
    *members_out = tags;
}

// Copies the array into a vector and frees it. With no members the pointer is null and the count
// 0, an empty range that the vector accepts.
std::vector<std::uint32_t> class70_group_members(std::uint32_t group) {
    std::int32_t count = 0;
    entity_tag* members = nullptr;
    class70_group_members_get(group, /*include_group=*/1, &count, &members);
    std::vector<std::uint32_t> tags(members, members + count);
    if (members != nullptr) mem_free(members);
    return tags;
}

// Walks the compound entities of one container, with cursor 0 as both start and end of the walk.
// Each member without a group is printed and added to the current working set, which the caller
// must have chosen beforehand. The result is 0 however many were found.
std::int32_t class70_orphans_collect(std::uint32_t container_id) {
    const std::int32_t compound = CLASS_COMPOUND.value;
    entity_tag cursor = 0;
    for (class_iter_next(&container_id, &compound, &cursor); cursor != 0;
         class_iter_next(&container_id, &compound, &cursor)) {
        const persistent_object* record = handle_to_object(cursor);
        if (!of_class(record, compound_state.classes.member) || group_of(record) != nullptr)
            continue;
        msg_printf("compound member %u belongs to no group\n", cursor);
        set_member_add(cursor);
    }
    return 0;
}

// ---- What the display attributes read -------------------------------------------------------

std::int32_t compound_subtype(entity_tag tag) {
    const persistent_object* record = target_record(tag);
    if (!of_class(record, compound_state.classes.tagged)) return -1;
    return entity_record_subtype(record);
}

// False leaves the output unwritten. The class test matters because a group keeps list B in this
// word. The low half is read unsigned, so 0xFFFF gives 65535, unlike the status, which would give
// -1.
bool compound_display_word_get(entity_tag tag, std::int32_t* word_out) {
    const persistent_object* record = tag == 0 ? nullptr : handle_to_object(tag);
    if (!of_class(record, compound_state.classes.member)) return false;
    *word_out = static_cast<std::int32_t>(object_word(record, WORD_DISPLAY) & 0xFFFFu);
    return true;
}
// Stores the low 16 bits and zeroes the upper half. An entity that is no member is passed over
// without a report.
void compound_display_word_put(entity_tag tag, std::int32_t word) {
    persistent_object* record = handle_to_object(tag);
    if (!of_class(record, compound_state.classes.member)) return;
    object_access(record);
    object_word_set(record, WORD_DISPLAY, static_cast<std::uint16_t>(word));
}

// ---- What the entity database calls -----------------------------------------------------------

void class70_status_hook(std::uint32_t tag, std::uint8_t on) {
    // A nonzero flag sends the member to list B and zero sends it back to list A; entities without
    // a group are left alone.
    class70_member_list_switch(tag, on);
}

// Drops the member's link to its group without touching the group's lists, so it is no substitute
// for class70_member_move with group 0.
void class70_side_record_clear(persistent_object* entity) {
    if (of_class(entity, compound_state.classes.member)) group_set(entity, nullptr);
}

// ---- Class tests ------------------------------------------------------------------------------

static bool compound_test(entity_tag tag, class_id cls) {
    if (tag == 0 || is_instance_handle(tag) != 0) return false;
    return of_class(target_record(tag), cls);
}
bool class70_is_class_member(entity_tag tag) {
    return compound_test(tag, compound_state.classes.class_member);
}
bool class70_is_kind_member(entity_tag tag) {
    return compound_test(tag, compound_state.classes.kind_member);
}
// True for both group subtypes, as they share one store class.
bool class70_is_group(entity_tag tag) {
    return compound_test(tag, compound_state.classes.group);
}
// Covers class members and kind members; links derive from the tagged base directly and answer
// false.
bool class70_is_member_class(entity_tag tag) {
    return compound_test(tag, compound_state.classes.member);
}
// The _ref forms take the tag by address and answer 1 or 0 as a byte, with the same rules as the
// tests above.
std::uint8_t class70_is_class_member_ref(const entity_tag* tag) {
    return class70_is_class_member(*tag) ? 1 : 0;
}
std::uint8_t class70_is_kind_member_ref(const entity_tag* tag) {
    return class70_is_kind_member(*tag) ? 1 : 0;
}
std::uint8_t class70_is_group_ref(const entity_tag* tag) {
    return class70_is_group(*tag) ? 1 : 0;
}
std::uint8_t class70_is_member_class_ref(const entity_tag* tag) {
    return class70_is_member_class(*tag) ? 1 : 0;
}

// ---- Creation ---------------------------------------------------------------------------------

persistent_object* class70_create(std::int32_t subtype, std::int32_t colour,
                                  std::int32_t first_property, std::int32_t kernel_tag,
                                  std::int32_t, std::int32_t open_flag) {
    // COMPOUND_GROUP_DECLARED is refused here although it is registered as a kind. The unnamed
    // fifth parameter is ignored.
    if (subtype != COMPOUND_GROUP && subtype != COMPOUND_CLASS_MEMBER &&
        subtype != COMPOUND_KIND_MEMBER && subtype != COMPOUND_LINK)
        report_error(__FILE__, __LINE__, "no compound entity of subtype %d is made", subtype);
    // Registers on demand, so the first creation works without an earlier call; later calls return
    // at once.
    class70_register();
    const bool member = subtype == COMPOUND_CLASS_MEMBER || subtype == COMPOUND_KIND_MEMBER;
    // The group is looked up through the member's body, so the group must already be in the tag
    // index when its members are made. A member whose body has no entity is still created, without
    // a group.
    std::int32_t related = member ? related_kernel(subtype, kernel_tag) : 0;
    entity_tag group = related != 0 ? entity_of_kernel(related) : 0;
    // From here on the variable names the object whose body type picks the display defaults: the
    // body for a member that has one, otherwise the entity's own kernel object, which for a group
    // is the body.
    if (related == 0) related = kernel_tag;
    const bool held = group != 0 && entity_status_bit6(group) != 0;

    const entity_tag tag = entity_create_in_container(entity_creation_context(), CLASS_COMPOUND.value,
                                                      subtype, open_flag != 0 ? 1 : 0);
    persistent_object* object = handle_to_object(tag);
    if (member) group_set(object, group == 0 ? nullptr : handle_to_object(group));

    const std::int32_t body_kind = body_kind_of(related);
    {
        // The block limits creation mode to this one call; the mode is back before the group's
        // properties are applied.
        const ModeHold mode;
        entity_display_defaults_set(object, body_kind, first_property, colour, 0);
    }
    // A group whose property reads 1 passes on the properties of the entity it refers to, if there
    // is one. The member's own property is then set to 1 whether or not a source was found.
    if (member && group != 0 && entity_property_get_c(&group) == 1) {
        entity_tag source = 0;
        entity_ref_attr_get(&group, &source);
        if (source != 0) entprop_apply(&source, &tag);
        const std::int32_t one = 1;
        entity_property_set_a(&tag, &one);
    }
    // The lists are made at once because list_insert drops a member when the list is missing.
    if (subtype == COMPOUND_GROUP) class70_group_lists_ensure(tag);
    // The member's group word was set above; this is the other half of the link. It enters list A,
    // and the held bit follows after that, so a switch to list B finds the member where it expects
    // it.
    if (member && group != 0) list_insert(handle_to_object(group), WORD_LIST_A, object);
    if (held) entity_set_status_bit6(tag, 1);
    // Indexed last, when the links are in place. Tag 0 stands for no kernel object and is not
    // entered.
    if (kernel_tag != 0) class70_kernel_tag_attach(object, kernel_tag);
    return object;
}

// Just stores the request and creates nothing. It replaces the earlier request as a whole,
// including the tag that the last creation left there.
static void request_run(const CreationRequest& request) {
    compound_state.request = request;
}

// Creates what the request asks, stores the new tag in it, sets its status and completes it.
static entity_tag class70_create_from_request() {
    // A reference to the shared request, not a copy, so a completion that started another request
    // would overwrite the fields still being read here. Creations therefore run one after the
    // other.
    CreationRequest& request = compound_state.request;
    const persistent_object* object = class70_create(request.subtype, request.colour, 0,
                                                     request.kernel_tag, 0, request.open_flag);
    request.tag = tag_of(object);
    const entity_tag tag = request.tag;
    // Links end here, with neither a status nor a completion.
    if (request.subtype == COMPOUND_LINK || tag == 0) return tag;
    // Worked out before the completion and stored after it, so the value written at the end is the
    // one from this point, whatever the completion did to the status word.
    const std::int32_t status = class70_status_code(&tag);
    if (request.subtype == COMPOUND_GROUP && request.group_completion != nullptr)
        request.group_completion(tag);
    if (request.subtype == COMPOUND_CLASS_MEMBER && request.member_completion != nullptr)
        request.member_completion(tag);
    // Kind members have no completion function; attaching their node takes its place in both ways
    // of creating.
    if (request.subtype == COMPOUND_KIND_MEMBER) entity_node_attach(tag, nullptr);
    class70_status_set(&tag, &status);
    return tag;
}

// ---- Completions ------------------------------------------------------------------------------

static void group_density_default(entity_tag tag) {
    std::int32_t kind = 0;
    double value = 0.0;
    default_density_get(&kind, &value);
    class70_group_value_set_ref(&tag, &kind, &value);
}

// Used when restoring: a negative answer counts as no recorded density, and the default is set.
// Otherwise no value is set here.
static void group_density_restored(entity_tag tag) {
    std::int32_t kernel_tag = 0;
    entity_first_data_word(&tag, &kernel_tag);
    if (kernel_density_recorded(kernel_tag) < 0.0) group_density_default(tag);
}

static void member_display_default(entity_tag tag) {
    // A completion receives nothing but the tag, so the colour comes from the shared request,
    // which still describes this entity.
    entity_colour_set(tag, compound_state.request.colour);
    display_word_set_default(tag);
    // Asks for the computed status, as the stored one is written after this completion returns.
    // The four cases are class codes 4006, 4008, 4009 and 4011 less 3980.
    switch (class70_status_code(&tag)) {
        case 26:
        case 28:
        case 29:
        case 31:
            class70_apply_current_pair(static_cast<std::int32_t>(tag));
            return;
        default:
            return;
    }
}

// The display records, word and colour that the member's kernel object keeps, read back.
static void member_display_restored(entity_tag tag) {
    std::int32_t kernel_tag = 0;
    entity_first_data_word(&tag, &kernel_tag);
    std::int32_t value = 0;
    double reals[DISPLAY_RECORD_REALS];
    // Each record is put back only if the kernel object has it. The two calls share one buffer, so
    // the first must be used up before the second reads.
    if (kernel_attr_8014_get(kernel_tag, &value, reals) != 0)
        display_record_8014_put(tag, value, reals);
    if (kernel_attr_8003_get(kernel_tag, &value, reals) != 0)
        display_record_8003_put(tag, value, reals);
    double index = 0.0;
    // The fraction is cut off and 1 added: a kept 4.0 becomes display word 5. Without a kept value
    // the default word is set.
    if (kernel_attr_8015_get(kernel_tag, &index) != 0)
        member_display_word_set(tag, static_cast<std::int32_t>(index) + 1);
    else
        display_word_set_default(tag);
    double rgb[3];
    // The colour kept with the kernel object wins; the requested one is the fallback.
    const std::int32_t colour = kernel_attr_8001_get(kernel_tag, rgb) != 0
                                    ? colour_index_of_reals(rgb)
                                    : compound_state.request.colour;
    entity_colour_set(tag, colour);
}

// ---- Request front ends -----------------------------------------------------------------------

static entity_tag create_requested(std::int32_t subtype, std::int32_t colour,
                                   std::int32_t kernel_tag, std::int32_t open_flag,
                                   bool restoring) {
    // The fields are filled by position, and CreationRequest begins with the colour, before the
    // subtype, the reverse of this function's parameters. Both completions are passed whatever the
    // subtype; class70_create_from_request picks the one that applies.
    request_run({colour, subtype, kernel_tag, open_flag,
                 restoring ? group_density_restored : group_density_default,
                 restoring ? member_display_restored : member_display_default, 0});
    return class70_create_from_request();
}

void class70_group_from_body(std::int32_t body, entity_tag* group_out) {
    *group_out = create_requested(COMPOUND_GROUP, 2, body, 0, false);
    // Set before any member is made, because class70_create reads this bit from the group and
    // passes it on. The group itself also has to exist first, or the members would not find it
    // through the body.
    entity_set_status_bit6(*group_out, 1);
    using items_fn = std::int32_t (*)(std::int32_t, std::int32_t*, std::int32_t**);
    // Pairs each kernel list with the subtype made from it. The order decides the order within the
    // group: class members come before kind members.
    const std::pair<items_fn, std::int32_t> item_lists[] = {
        {kernel_entity_items_b, COMPOUND_CLASS_MEMBER},
        {kernel_entity_items_a, COMPOUND_KIND_MEMBER}};
    for (const auto& [items, subtype] : item_lists) {
        std::int32_t count = 0;
        std::int32_t* array = nullptr;
        // A list the kernel cannot give is skipped, and the other kind of member is still made.
        if (items(body, &count, &array) != 0) continue;
        // The new tags are not kept here, as the members are reachable through the group.
        for (std::int32_t k = 0; k < count; ++k) create_requested(subtype, 2, array[k], 0, false);
        if (array != nullptr) mem_free(array);
    }
}

// Takes the kernel tag before the subtype, unlike the front ends below. It creates with colour 0
// and without the open flag, which those set to 1.
void class70_create_default(std::int32_t kernel_tag, std::int32_t subtype, entity_tag* tag_out) {
    *tag_out = create_requested(subtype, 0, kernel_tag, 0, false);
}
void class70_create_coloured(std::int32_t subtype, std::int32_t colour, std::int32_t kernel_tag,
                             entity_tag* tag_out) {
    *tag_out = create_requested(subtype, colour, kernel_tag, 1, false);
}
void class70_create_coloured_ref(const std::int32_t* subtype, const std::int32_t* colour,
                                 const std::int32_t* kernel_tag, entity_tag* tag_out) {
    class70_create_coloured(*subtype, *colour, *kernel_tag, tag_out);
}
// Differs from class70_create_coloured in the completions alone: display data and density come
// from the kernel object where it has them, and the colour given here is the fallback.
void class70_create_restored(std::int32_t subtype, std::int32_t colour, std::int32_t kernel_tag,
                             entity_tag* tag_out) {
    *tag_out = create_requested(subtype, colour, kernel_tag, 1, true);
}

void class70_group_create_styled(const std::int32_t* kernel_tag, const std::int32_t* style,
                                 entity_tag* tag_out) {
    // Needs four style values: the first property, the colour, property 4 and property 3, in that
    // order. This path bypasses the creation request, so no density completion runs and the status
    // is stored here.
    const persistent_object* group =
        class70_create(COMPOUND_GROUP, style[1], style[0], *kernel_tag, 0, 1);
    *tag_out = tag_of(group);
    const std::int32_t status = class70_status_code(tag_out);
    class70_status_set(tag_out, &status);
    class70_group_property4_set(*tag_out, style[2], 0);
    class70_group_property3_set(*tag_out, style[3], 0);
}

void class70_member_create_related(const std::int32_t* kernel_tag, const std::int32_t* relation,
                                   entity_tag* tag_out) {
    // Any relation other than KERNEL_FACE makes a kind member.
    const std::int32_t subtype =
        *relation == KERNEL_FACE ? COMPOUND_CLASS_MEMBER : COMPOUND_KIND_MEMBER;
    // The group is looked up here as well as in class70_create because its property is needed as
    // an argument of the creation.
    const std::int32_t related = related_kernel(subtype, *kernel_tag);
    entity_tag group = related != 0 ? entity_of_kernel(related) : 0;
    const std::int32_t first_property = group != 0 ? entity_property_get_a(&group) : 0;
    const persistent_object* member = class70_create(subtype, 0, first_property, *kernel_tag, 0, 1);
    *tag_out = tag_of(member);
    if (subtype == COMPOUND_CLASS_MEMBER) {
        // The member takes its colour from the group; without a group it keeps what creation with
        // colour 0 gave it.
        if (group != 0) entity_colour_set(*tag_out, entity_property_get_d(&group));
        display_word_set_default(*tag_out);
    } else {
        entity_node_attach(*tag_out, nullptr);
    }
}

void class70_rebind_kernel_tag(const std::int32_t* kernel_tag, const entity_tag* tag) {
    persistent_object* object = own_record(*tag, "class70_rebind_kernel_tag");
    // The index is told first, and the lists are made before the rebuild, since a member inserted
    // into a missing list would be dropped. The status variable is passed on to the rebuild and
    // then checked as the kernel status.
    class70_kernel_tag_attach(object, *kernel_tag);
    std::int32_t status = 0;
    class70_status_refresh(tag, &status);
    class70_group_lists_ensure(*tag);
    group_members_rebuild(tag, kernel_tag, &status);
    check_kernel_status(&status);
}

// ---- What the consistency checks read ---------------------------------------------------------

compound_store_classes compound_classes() {
    // The link class is not among the ids returned. All of them are CLASS_NONE before
    // registration.
    const CompoundClasses& c = compound_state.classes;
    return {c.tagged, c.group, c.member, c.class_member, c.kind_member};
}
entity_tag compound_group_link(const persistent_object* member) {
    // Returns the raw handle without resolving it, unlike group_of, so a check can compare the
    // word itself.
    return of_class(member, compound_state.classes.member) ? object_word(member, WORD_GROUP) : 0;
}
// Null means either that the record is no group or that the list has not been made.
persistent_object* compound_group_list(const persistent_object* group, bool held_open) {
    if (!of_class(group, compound_state.classes.group)) return nullptr;
    return list_of(group, held_open ? WORD_LIST_B : WORD_LIST_A);
}
