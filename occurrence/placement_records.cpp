// Placement records: how a model places another model. A record belongs to the placing model's
// definition, names the placed definition, holds the placement matrix and says through which
// member group the placed model is shown. Creating the first record of a model makes its root
// instance; every record makes a child instance in every instance of the placing model. Here too
// are the lists and queries over records, definitions and instances, the names of records and
// instances, and the resolution of a record's group by name.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "access/entity_names.h"
#include "app/nodes.h"
#include "archive/archive_save.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "entitydb/settings.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// The names a record's group search knows besides group names: the first ends the search without
// a group, the second stands for the record's own group name unless that is the third.
constexpr const char* SEARCH_NO_GROUP = "-none";
// Just the first five characters are compared, the length of "-none", so the match is by prefix: a
// list entry "-none2" ends the search as well. The count of nine for "-original" works alike, so a
// change of either text needs its count changed too.
constexpr std::size_t SEARCH_NO_GROUP_COMPARED = 5;
constexpr const char* SEARCH_OWN_GROUP = "-original";
constexpr std::size_t SEARCH_OWN_GROUP_COMPARED = 9;
constexpr const char* SEARCH_GROUP_NONE = "-none";
constexpr std::size_t SEARCH_GROUP_NONE_COMPARED = 5;
// The names an instance gets when it first needs one: its target is not loaded, or it is shown
// without a group.
constexpr const char* INSTANCE_NAME_UNLOADED = "Unloaded";
constexpr const char* INSTANCE_NAME_ALL = "All";
}  // namespace

using occurrence_engine::child_after;
using occurrence_engine::definition_checked;
using occurrence_engine::handle_of;
using occurrence_engine::is_definition;
using occurrence_engine::is_instance;
using occurrence_engine::is_placement_record;
using occurrence_engine::of_class;
using occurrence_engine::placement_record_checked;

// ---- Shared helpers of the engine
// ----------------------------------------------------------------

placement_matrix occurrence_engine::placement_at(const persistent_object* object,
                                                 std::int32_t word) {
    // The matrix is copied out of the object's words, so a caller may alter the result without
    // touching the object. The byte copy also avoids reading doubles through a pointer to 32-bit
    // words.
    placement_matrix m;
    std::memcpy(m.element, object_words(object) + word, sizeof m.element);
    return m;
}

void occurrence_engine::placement_store(persistent_object* object, std::int32_t word,
                                        const placement_matrix& m) {
    // A double fills two words, so element k lies at word + 2 * k: element 3 at word + 6, element
    // 15 at word + 30. placement_at counts on this layout without gaps.
    for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k)
        object_double_set(object, word + 2 * k, m.element[k]);
}

placement_matrix occurrence_engine::placement_identity() {
    placement_matrix m{};
    // Elements 0, 5, 10 and 15 are the diagonal of a four by four matrix; the empty braces have
    // set the rest to zero. Elsewhere here 3, 7 and 11 are the translation and 15 is the scale.
    m.element[0] = m.element[5] = m.element[10] = m.element[15] = 1.0;
    return m;
}

// Callers read words from the result without testing it, so they rely on report_error_code not
// returning. Handle 0 is refused by the same message, without a lookup.
persistent_object* occurrence_engine::placement_record_checked(std::uint32_t record) {
    persistent_object* object = record == 0 ? nullptr : occurrence_object(record);
    if (!is_placement_record(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no placement record",
                          record);
    return object;
}

persistent_object* occurrence_engine::definition_checked(std::uint32_t definition) {
    persistent_object* object = definition == 0 ? nullptr : occurrence_object(definition);
    if (!is_definition(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no placed model",
                          definition);
    return object;
}

static void attached_collect(std::uint32_t tag, std::int32_t, void* user) {
    static_cast<std::vector<std::uint32_t>*>(user)->push_back(tag);
}

// The attachments are gathered into a vector first, so callers loop over a fixed list and may look
// up or change objects meanwhile. Tag 0 gives an empty list.
std::vector<std::uint32_t> occurrence_engine::attached_handles(std::uint32_t tag) {
    std::vector<std::uint32_t> handles;
    if (tag != 0) attachment_each(tag, attached_collect, &handles);
    return handles;
}

// The array comes from mem_alloc and passes to the caller, who releases it with mem_free. An empty
// list gives a null pointer and a count of 0, so callers must go by the count before they read the
// array.
std::uint32_t* occurrence_engine::handle_array(const std::vector<std::uint32_t>& handles,
                                               std::int32_t* count_out) {
    *count_out = static_cast<std::int32_t>(handles.size());
    if (handles.empty()) return nullptr;
    auto* array = static_cast<std::uint32_t*>(
        mem_alloc(*count_out * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    std::copy(handles.begin(), handles.end(), array);
    return array;
}

// Follows the chain of next links from the definition's first record. placement_record_create
// links new records in at the head, so records made as A, B, C come back as C, B, A. The vector is
// a snapshot and does not follow later changes of the chain.
std::vector<persistent_object*> occurrence_engine::placement_records_in_order(
    const persistent_object* definition) {
    std::vector<persistent_object*> records;
    for (persistent_object* record =
             object_at(object_word(definition, DEFINITION_WORD_FIRST_PLACEMENT));
         record != nullptr; record = object_at(object_word(record, RECORD_WORD_NEXT)))
        records.push_back(record);
    return records;
}

// What is sent is the address of the parameter, so a receiver must copy the handle during the call
// and not keep the pointer.
void occurrence_engine::channel_send_handle(std::int32_t channel, std::uint32_t handle) {
    event_send(occurrence_channel_of(channel), &handle);
}

using occurrence_engine::attached_handles;
using occurrence_engine::handle_array;
using occurrence_engine::placement_at;
using occurrence_engine::placement_records_in_order;

// Takes more than records: below it is asked about placed definitions, groups and the targets of
// instances, some of them straight from a handle lookup that may have found nothing.
static bool record_loaded(const persistent_object* object) {
    return occurrence_engine::is_loaded(object);
}

static persistent_object* placed_of(const persistent_object* record) {
    return object_at(object_word(record, RECORD_WORD_PLACED));
}

// ---- Names
// ----------------------------------------------------------------------------------------

using occurrence_assembly::text_of;
using occurrence_assembly::text_store;

const char* instance_name_text(const persistent_object* instance) {
    return text_of(instance, INSTANCE_NAME_ATTRIBUTE);
}
void instance_name_text_set(persistent_object* instance, const char* text) {
    text_store(instance, INSTANCE_NAME_ATTRIBUTE, text);
}

// Gives an empty text instead of null for tag 0, for an object not found and for one without a
// name, so callers can compare or store the result directly. For a group the text sits in one
// static buffer: copy it before asking for a second group's name, or both pointers show the
// second.
const char* entity_name_text(std::uint32_t tag) {
    const persistent_object* object = tag == 0 ? nullptr : occurrence_object(tag);
    const char* text = nullptr;
    if (is_instance(object))
        text = instance_name_text(object);
    else if (is_placement_record(object))
        text = text_of(object, RECORD_NAME_ATTRIBUTE);
    else if (object != nullptr && entity_name_exists(tag) != 0) {
        // Any other entity (a group) is known by its entity name, kept until the next call.
        static char name[ENTITY_NAME_READ_LIMIT + 1];
        std::int32_t length = 0, found = 0;
        entity_name_get(tag, name, &length, &found);
        // The clamp keeps the terminator inside the buffer, which has one byte more than the read
        // limit. A length that the call leaves at 0 makes the name empty.
        name[std::clamp(length, 0, ENTITY_NAME_READ_LIMIT)] = '\0';
        text = name;
    }
    return text == nullptr ? "" : text;
}

// The test for a stub comes before definition_checked, so that a model that is not loaded is
// reported as such and not with the general message for a wrong handle.
static persistent_object* loaded_definition(std::uint32_t definition) {
    const persistent_object* object = definition == 0 ? nullptr : occurrence_object(definition);
    if (object != nullptr && object_is_stub(object) != 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_STUB_TARGET,
                          "the placed model of definition %u is not record_loaded", definition);
    return occurrence_engine::definition_checked(definition);
}
const char* definition_text_get(std::uint32_t definition) {
    return text_of(loaded_definition(definition), DEFINITION_TEXT_ATTRIBUTE);
}
void definition_text_set(std::uint32_t definition, const char* text) {
    text_store(loaded_definition(definition), DEFINITION_TEXT_ATTRIBUTE, text);
}

// Unlike name_of, this can return null, namely when text_of finds no group name;
// placement_record_group_by_name treats that case as an error.
const char* placement_record_group_name(std::uint32_t record) {
    return text_of(placement_record_checked(record), RECORD_GROUP_NAME_ATTRIBUTE);
}

const char* name_of(std::uint32_t record) {
    const char* text = text_of(placement_record_checked(record), RECORD_FILE_NAME_ATTRIBUTE);
    return text == nullptr ? "" : text;
}

// The text is the file name of the placed model, but it is stored on the record, so it is the
// record's own container that is marked as modified.
void name_of_set(std::uint32_t record, const char* text) {
    persistent_object* object = placement_record_checked(record);
    container_mark_modified(object_container(object));
    text_store(object, RECORD_FILE_NAME_ATTRIBUTE, text);
}

// The name is worked out on the first request and stored on the instance; later calls return the
// stored text, even if the target has been loaded or the governing group has changed since. The
// target is tested first, so an instance that is not loaded gets that name whether or not a group
// governs it.
const char* instance_name(std::uint32_t instance) {
    persistent_object* object = occurrence_object(instance);
    if (!is_instance(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", instance);
    const char* name = instance_name_text(object);
    if (name != nullptr) return name;
    std::uint32_t group = 0;
    if (!record_loaded(store_handle_object(proxy_target_of_object(object))))
        instance_name_text_set(object, INSTANCE_NAME_UNLOADED);
    else if (governing_group(instance, &group) && group != 0)
        instance_name_text_set(object, entity_name_text(group));
    else
        instance_name_text_set(object, INSTANCE_NAME_ALL);
    // The name is read back from the instance because a group's name came from the static buffer
    // of entity_name_text, which the next call overwrites.
    name = instance_name_text(object);
    return name == nullptr ? "" : name;
}

// The group-name list as it was stored last: a count and an array of texts that stay the
// storer's until replaced.
void set_pending_pair(std::int32_t count, char** names) {
    option_words_store(count, names);
}

// ---- Creation
// -------------------------------------------------------------------------------------

void placement_record_group_set(persistent_object* record, std::uint32_t group) {
    // Keeps three things in step: the group word, the stored group name and the attachment between
    // record and group. Callers should change a group through here, as a bare write to the word
    // would leave the old attachment and the old name behind.
    const std::uint32_t handle = handle_of(record);
    const std::uint32_t old = object_word(record, RECORD_WORD_GROUP);
    if (old != 0) {
        attachment_remove(handle, old);
        const persistent_object* old_object = store_handle_object(old);
        // The call is given the record and the position of the word, not the old handle, so it
        // runs while the word still holds the old group.
        if (old_object != nullptr && object_is_stub(old_object) != 0)
            stub_reference_record_at(record, RECORD_WORD_GROUP);
    }
    object_word_set(record, RECORD_WORD_GROUP, group);
    // The name is kept beside the handle so that placement_record_group_by_name can find the group
    // again later. Group 0 stores an empty name and gets no attachment.
    text_store(record, RECORD_GROUP_NAME_ATTRIBUTE, entity_name_text(group));
    if (group != 0) attachment_add(handle, group);
}

// Translations beyond these bounds (in either direction) are refused.
static constexpr double TRANSLATION_BOUND = 1.0e7;

void placement_translation_check(const placement_matrix& matrix) {
    for (const std::int32_t k : {3, 7, 11}) {
        const double value = matrix.element[k];
        // The condition is written as "not within the bounds" so that a value that is not a number
        // is refused too, since its comparisons are false. The bounds themselves pass: 1.0e7 is
        // accepted, 10000001 is not.
        if (!(value >= -TRANSLATION_BOUND && value <= TRANSLATION_BOUND))
            report_error_code(__FILE__, __LINE__, OCCURRENCE_TRANSLATION_BOUNDS,
                              "the translation %g of a placement is out of bounds", value);
    }
}

// Kind 0 has its own factor and every other kind shares 1.0. Two different kinds that are both
// nonzero therefore give a ratio of 1 in placement_record_create and leave the translation as it
// was.
double unit_factor(std::int32_t flag) {
    return flag == 0 ? 25.4 : 1.0;
}

// The model's root instance and the copy roots of its uses, made with its first record.
static void definition_roots_create(persistent_object* definition, std::int32_t value) {
    const std::uint32_t handle = handle_of(definition);
    // This runs when the list of records is empty, so a root that is there already means that the
    // definition's words contradict each other. It is reported and not replaced, as the children
    // of the old root would lose their link to the definition.
    if (object_word(definition, DEFINITION_WORD_ROOT) != 0)
        report_error(__FILE__, __LINE__, "model %u has a root instance but no placement record",
                     handle);
    const placement_matrix identity = occurrence_engine::placement_identity();
    persistent_object* root = instance_create(definition, handle, identity, value, 0);
    object_ref_set(definition, DEFINITION_WORD_ROOT, root);
    // Each use of the model gets a root of its own, with the same target and identity matrix as
    // the main root. This happens before the first record makes its instances, so the copy roots
    // are in place by then.
    for (persistent_object* use = definition_use_next_object(definition, nullptr); use != nullptr;
         use = definition_use_next_object(definition, use)) {
        if (object_word(use, USE_WORD_COPY_ROOT) != 0)
            report_error(__FILE__, __LINE__, "use %u of model %u has a copy root already",
                         handle_of(use), handle);
        object_ref_set(use, USE_WORD_COPY_ROOT, instance_create(use, handle, identity, value, 0));
    }
    const std::uint32_t container = owner_id_of(handle);
    const std::uint32_t root_handle = handle_of(root);
    std::uint8_t flag = 0;
    named_group_query(container_group_of(container), 1, &root_handle, &flag);
}

// Adapts instance_created_notify to the callback form that idset_for_each calls; the user pointer
// is not needed.
static std::int32_t record_created_notify(std::uint32_t instance, void*) {
    return instance_created_notify(instance, nullptr);
}

// The request is checked and the matrix made ready before the record object exists, so a request
// refused there leaves no record behind. After that the order matters: fill the record, make the
// roots if needed, link the record, make the instances, then tell the listeners. The request's
// matrix must not be null; its name may be.
std::uint32_t placement_record_create(const placement_record_request& request) {
    persistent_object* placing = definition_checked(request.placing);
    persistent_object* placed = definition_checked(request.placed);
    const std::uint32_t placing_container = owner_id_of(request.placing);
    const std::uint32_t placed_container = owner_id_of(request.placed);
    // The search starts at the model to be placed and looks for the placing one. If model 5
    // already places 7, a request to place 5 in 7 is refused, because the walk from 5 arrives at
    // 7. Placing a model directly in itself is caught too, as the start counts as reached.
    if (definition_reaches(request.placed, request.placing))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_SELF_PLACEMENT,
                          "model %u would place itself through model %u", request.placing,
                          request.placed);
    if (request.display_state < 1 || request.display_state > 3)
        report_error(__FILE__, __LINE__, "display state %d of a placement", request.display_state);
    // The record is stored with the placing model, so that container must be writable; the placed
    // model may be read-only.
    if (container_is_read_only(placing_container) != 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_READ_ONLY_MODEL,
                          "model %u may not be changed", placing_container);
    std::int32_t context[2] = {0, 0};
    save_entity_to_archive(placed_container, context, request.group);
    if (context[0] != 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_SAVE_FAILED,
                          "group %u of model %u cannot be read", request.group, placed_container);
    // Works on a copy, so the tidying and the unit conversion below do not alter the caller's
    // matrix.
    placement_matrix m = *request.matrix;
    if (placement_matrix_tidy(m.element) == 0)
        report_error_code(__FILE__, __LINE__, PLACEMENT_REFUSED,
                          "the placement of model %u cannot be tidied", request.placed);
    // The bounds apply to the tidied translation before the unit conversion. A value of 9.0e6
    // passes here and can be stored as 2.286e8 when the ratio is 25.4.
    placement_translation_check(m);
    const std::int32_t placed_kind = entity_unit_kind(placed_container);
    const std::int32_t placing_kind = entity_unit_kind(placing_container);
    if (placed_kind == placing_kind) {
        m.element[15] = 1.0;
    } else {
        // The translation is multiplied by the ratio and the ratio is also kept in element 15. For
        // a placed model of kind 0 in a placing model of kind 1, r is 25.4: a translation of 2 is
        // stored as 50.8, and dividing by element 15 gives 2 again. Code that reads the stored
        // matrix must take element 15 into account.
        const double r = unit_factor(placed_kind) / unit_factor(placing_kind);
        for (const std::int32_t k : {3, 7, 11}) m.element[k] *= r;
        m.element[15] = r;
    }

    // The record's own tag names it where entity attributes refer to it (group placement lists).
    persistent_object* record = occurrence_assembly::entity_record_make(
        placement_record_class(), placing, CLASS_PLACEMENT_RECORD.value);
    const std::uint32_t handle = object_to_handle(record);
    placement_record_group_set(record, request.group);
    if (request.name != nullptr) text_store(record, RECORD_NAME_ATTRIBUTE, request.name);
    object_ref_set(record, RECORD_WORD_PLACING, placing);
    object_ref_set(record, RECORD_WORD_PLACED, placed);
    object_word_set(record, RECORD_WORD_DISPLAY_STATE,
                    static_cast<std::uint32_t>(request.display_state));
    // container_name hands over a buffer that must be released here. It is freed right after the
    // store, which relies on text_store keeping its own copy.
    char* file = container_name(placed_container);
    text_store(record, RECORD_FILE_NAME_ATTRIBUTE, file);
    mem_free(file);
    // The group was given by handle, so it counts as resolved from the start:
    // placement_record_resolve will then look for it by its stored name and not through the list
    // of group names.
    object_word_set(record, RECORD_WORD_FLAGS, RECORD_GROUP_RESOLVED);
    occurrence_engine::placement_store(record, RECORD_WORD_MATRIX, m);

    persistent_object* first = object_at(object_word(placing, DEFINITION_WORD_FIRST_PLACEMENT));
    // The roots must exist before placement_instances_create runs, since the new children hang
    // below instances of the placing model. A first record without a root would have no child in
    // the model's own tree.
    if (first == nullptr) definition_roots_create(placing, request.value);
    // The new record becomes the head of a doubly linked list. Its next is the old first record,
    // whose previous link must then point back to it; the head's own previous link stays null.
    object_ref_set(record, RECORD_WORD_NEXT, first);
    object_ref_set(record, RECORD_WORD_PREVIOUS, nullptr);
    if (first != nullptr) object_ref_set(first, RECORD_WORD_PREVIOUS, record);
    object_ref_set(placing, DEFINITION_WORD_FIRST_PLACEMENT, record);
    // This attachment is the way back from a placed model to its records: has_placement_records,
    // placement_records_attached and placing_definitions find them through it.
    attachment_add(handle, request.placed);

    // The new instances are collected in a set and announced later. Listeners thus hear of the
    // record first and of its instances after that, when the links and group entries are complete.
    persistent_object* created = idset_create(nullptr);
    placement_instances_create(placing, record, request.value, false, created);

    const std::uint32_t current = current_container();
    const std::uint32_t third = current_third();
    std::uint32_t group = 0;
    // Applies when the placing model is the current container but not the second one as well, and
    // the third is an instance governed by a group. The children that this record has just made
    // below that instance are then put into the group. The instance test stands before
    // governing_group, so that is asked about instances alone.
    if (current == placing_container && current != current_second() &&
        is_instance_handle(third) != 0 && governing_group(third, &group) && group != 0) {
        for (persistent_object* child = child_after(occurrence_object(third), nullptr);
             child != nullptr; child = child_after(occurrence_object(third), child))
            if (object_word(child, INSTANCE_WORD_PLACEMENT_REFERENCE) == handle)
                insert_with_recovery(group, handle_of(child), 1);
    }
    occurrence_engine::channel_send_handle(CHANNEL_PLACEMENT_ADDED, handle);
    idset_for_each(created, record_created_notify, nullptr);
    object_delete(created);
    container_mark_modified(placing_container);
    (void)entity_node_attach(request.placing, nullptr);
    return handle;
}

// ---- Lists and queries
// ----------------------------------------------------------------------------

bool placement_record_matrix(std::uint32_t record, placement_matrix* out) {
    // A wrong or zero handle is answered with false and no error, and the output is left
    // untouched. The matrix is given as stored, so after a unit conversion it carries the ratio in
    // element 15.
    const persistent_object* object = record == 0 ? nullptr : occurrence_object(record);
    if (!is_placement_record(object)) return false;
    *out = placement_at(object, RECORD_WORD_MATRIX);
    return true;
}

// A cursor of 0 starts at the definition's first record; otherwise the next link of the record in
// the cursor is followed and the definition is not looked at. The record in the cursor must
// therefore still exist when the next call is made.
std::uint32_t placement_record_next(std::uint32_t definition, std::uint32_t* cursor) {
    persistent_object* next = nullptr;
    if (*cursor == 0) {
        const persistent_object* object = definition_checked(definition);
        next = object_at(object_word(object, DEFINITION_WORD_FIRST_PLACEMENT));
    } else {
        next = object_at(object_word(placement_record_checked(*cursor), RECORD_WORD_NEXT));
    }
    *cursor = handle_of(next);
    return *cursor;
}

std::uint32_t* placement_records_of_definition(std::uint32_t definition, std::int32_t* count_out) {
    std::vector<std::uint32_t> handles;
    for (persistent_object* record : placement_records_in_order(definition_checked(definition)))
        handles.push_back(handle_of(record));
    return handle_array(handles, count_out);
}

// The whole name must match, including case. It goes straight into strcmp and so must not be null;
// several records may carry the same name, and all of them are listed.
std::uint32_t* placement_records_named(std::uint32_t definition, const char* name,
                                       std::int32_t* count_out) {
    std::vector<std::uint32_t> handles;
    for (persistent_object* record : placement_records_in_order(definition_checked(definition)))
        if (std::strcmp(name_of_checked(handle_of(record)), name) == 0)
            handles.push_back(handle_of(record));
    return handle_array(handles, count_out);
}

std::uint32_t placement_record_owner(std::uint32_t record) {
    return handle_of(object_at(object_word(placement_record_checked(record), RECORD_WORD_PLACING)));
}

std::uint32_t placement_record_placed(std::uint32_t record) {
    return handle_of(placed_of(placement_record_checked(record)));
}

// Instances are attached to the model they show, not to the record, so the search starts from the
// placed definition and keeps those whose path key is this record. Two records that place the same
// model share the attachments and are told apart by that key.
std::uint32_t* placement_record_instances(std::uint32_t record, std::int32_t* count_out) {
    std::vector<std::uint32_t> handles;
    for (const std::uint32_t tag : attached_handles(placement_record_placed(record)))
        if (of_class(occurrence_object(tag), instance_class()) && path_key_of(tag) == record)
            handles.push_back(tag);
    return handle_array(handles, count_out);
}

// A record can have many instances, one for each instance of the placing model; this picks the one
// directly below that model's main root. It needs the root to exist, and a missing child is an
// error, not a 0.
std::uint32_t placement_record_root_child(std::uint32_t record) {
    const persistent_object* placing =
        object_at(object_word(placement_record_checked(record), RECORD_WORD_PLACING));
    persistent_object* root = object_at(object_word(placing, DEFINITION_WORD_ROOT));
    for (persistent_object* child = child_after(root, nullptr); child != nullptr;
         child = child_after(root, child))
        if (object_word(child, INSTANCE_WORD_PLACEMENT_REFERENCE) == record)
            return handle_of(child);
    report_error(__FILE__, __LINE__, "no child of the root realises placement record %u", record);
}

// Gives one entry for each record whose placed model is loaded: a model placed three times is
// listed three times, and models that are not loaded are left out. The count can thus differ from
// the number of records.
std::uint32_t* placed_definitions(std::uint32_t definition, std::int32_t* count_out) {
    std::vector<std::uint32_t> handles;
    for (persistent_object* record : placement_records_in_order(definition_checked(definition)))
        if (const persistent_object* placed = placed_of(record); record_loaded(placed))
            handles.push_back(handle_of(const_cast<persistent_object*>(placed)));
    return handle_array(handles, count_out);
}

// Sorting comes first because std::unique drops only neighbouring repeats. The work is done in
// place and the block keeps its size while the count shrinks: 9, 4, 9 with count 3 becomes 4, 9
// with count 2. What lies behind the count must not be read.
static std::uint32_t* sorted_unique(std::uint32_t* array, std::int32_t* count) {
    if (array == nullptr) return nullptr;
    std::sort(array, array + *count);
    *count = static_cast<std::int32_t>(std::unique(array, array + *count) - array);
    return array;
}

// The count is passed on as a pointer, so sorted_unique reads it after the inner call has filled
// it in.
std::uint32_t* placed_definitions_sorted(std::uint32_t definition, std::int32_t* count_out) {
    return sorted_unique(placed_definitions(definition, count_out), count_out);
}

// Lists the records that place this model elsewhere, found through attachments. The opposite
// direction, the records by which the model places others, is placement_records_of_definition.
void placement_records_attached(std::uint32_t definition, std::int32_t* count_out,
                                std::uint32_t** array_out) {
    std::vector<std::uint32_t> handles;
    for (const std::uint32_t tag : attached_handles(definition))
        if (is_placement_record(occurrence_object(tag))) handles.push_back(tag);
    *array_out = handle_array(handles, count_out);
}

// A model that places this one twice appears twice, once for each record;
// placing_definitions_sorted removes the repeats.
void placing_definitions(std::uint32_t definition, std::int32_t* count_out,
                         std::uint32_t** array_out) {
    std::vector<std::uint32_t> handles;
    for (const std::uint32_t tag : attached_handles(definition))
        if (is_placement_record(occurrence_object(tag)))
            handles.push_back(placement_record_owner(tag));
    *array_out = handle_array(handles, count_out);
}

void placing_definitions_sorted(std::uint32_t definition, std::int32_t* count_out,
                                std::uint32_t** array_out) {
    placing_definitions(definition, count_out, array_out);
    *array_out = sorted_unique(*array_out, count_out);
}

// True when some record places this model. It says nothing about records the model itself holds
// for placing others.
bool has_placement_records(std::uint32_t definition) {
    for (const std::uint32_t tag : attached_handles(definition))
        if (is_placement_record(occurrence_object(tag))) return true;
    return false;
}

// placement_record_instances compares the path key with a record's handle, so a key of 0 marks an
// instance that comes from no record; such instances are not counted.
std::int32_t placed_instance_count(std::uint32_t definition) {
    std::int32_t count = 0;
    for (const std::uint32_t tag : attached_handles(definition))
        if (of_class(occurrence_object(tag), instance_class()) && path_key_of(tag) != 0) ++count;
    return count;
}

// The walk keeps the definitions it has seen, so that it ends also on a damaged store that holds
// a placement cycle already.
bool definition_reaches(std::uint32_t a, std::uint32_t b) {
    // A depth-first walk along the placed models. The start is compared like any other entry, so a
    // model reaches itself. A model that is not loaded is not entered, so the answer covers the
    // loaded part of the structure.
    std::vector<const persistent_object*> pending{definition_checked(a)};
    std::vector<const persistent_object*> seen;
    const persistent_object* sought = occurrence_object(b);
    while (!pending.empty()) {
        const persistent_object* at = pending.back();
        pending.pop_back();
        if (at == sought) return true;
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        seen.push_back(at);
        // A model placed several times is pushed several times; the test against the seen list
        // drops the repeats when they are taken off.
        for (persistent_object* record : placement_records_in_order(at))
            if (const persistent_object* placed = placed_of(record); record_loaded(placed))
                pending.push_back(placed);
    }
    return false;
}

void members_of(std::uint32_t tag, std::int32_t* count_out, std::uint32_t** array_out) {
    std::vector<std::uint32_t> handles;
    for (const std::uint32_t attached : attached_handles(tag))
        if (is_instance_handle(attached) != 0) handles.push_back(attached);
    *array_out = handle_array(handles, count_out);
}

void attached_instances_ordered(std::uint32_t tag, std::int32_t* count_out,
                                std::uint32_t** array_out) {
    std::vector<std::uint32_t> own, copies;
    for (const std::uint32_t attached : attached_handles(tag)) {
        if (of_class(occurrence_object(attached), instance_class())) own.push_back(attached);
        if (of_class(occurrence_object(attached), instance_class_b())) copies.push_back(attached);
    }
    // Instances of the first class come before those of the second, and within each class the
    // order of the attachments is kept.
    own.insert(own.end(), copies.begin(), copies.end());
    *array_out = handle_array(own, count_out);
}

void attached_instances_in_container(std::uint32_t definition, std::uint32_t tag,
                                     std::int32_t* count_out, std::uint32_t** array_out) {
    // The definition serves just to name the container; the instances come from the attachments of
    // the tag, which may be another entity.
    const std::uint32_t container = owner_id_of(definition);
    std::vector<std::uint32_t> found;
    for (const std::uint32_t attached : attached_handles(tag)) {
        const persistent_object* object = occurrence_object(attached);
        if (of_class(object, instance_class()) && object_container(object) == container)
            found.push_back(attached);
    }
    *array_out = handle_array(found, count_out);
}

void definition_instance_containers(std::uint32_t instance, std::int32_t* count_out,
                                    std::uint32_t** array_out) {
    const std::uint32_t target = proxy_target(instance);
    std::vector<std::uint32_t> containers;
    // The target's own container comes first, provided the target is loaded. The others follow in
    // the order in which their instances are found, without repeats, so the list is not sorted by
    // number.
    if (record_loaded(store_handle_object(target))) containers.push_back(owner_id_of(target));
    for (const std::uint32_t attached : attached_handles(target)) {
        const persistent_object* object = occurrence_object(attached);
        if (!is_instance(object)) continue;
        const std::uint32_t container = object_container(object);
        if (std::find(containers.begin(), containers.end(), container) == containers.end())
            containers.push_back(container);
    }
    *array_out = handle_array(containers, count_out);
}

bool instance_shows_by_group(std::uint32_t instance) {
    if (is_instance_handle(instance) == 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", instance);
    std::uint32_t group = 0;
    // False both when no group governs the instance and when the governing group is a default one.
    return governing_group(instance, &group) && !is_default_group(group);
}
bool instance_shows_by_group_ref(const std::uint32_t* instance) {
    return instance_shows_by_group(*instance);
}

std::uint32_t* placing_owner_definitions(std::uint32_t tag, std::int32_t* count_out,
                                         std::uint8_t* flag_out) {
    *flag_out = 0;
    std::vector<std::uint32_t> definitions;
    for (const std::uint32_t attached : attached_handles(tag)) {
        if (is_instance_handle(attached) == 0) continue;
        if (!instance_shows_by_group(attached)) {
            *flag_out = 1;
            continue;
        }
        // An instance shown by a group contributes the model that its owning instance shows, the
        // model it is placed in. A root has no instance as owner and adds nothing; an instance not
        // shown by a group only raises the flag.
        const std::uint32_t owner = owner_handle(attached);
        if (is_instance_handle(owner) != 0)
            definitions.push_back(instance_target_require_loaded(owner));
    }
    return sorted_unique(handle_array(definitions, count_out), count_out);
}

std::int32_t container_instances_of_model(std::uint32_t container_id, std::uint32_t model_id,
                                          std::uint32_t** array_out) {
    std::vector<std::uint32_t> found;
    const persistent_object* definition = definition_of_container(container_id);
    persistent_object* root =
        definition == nullptr ? nullptr : object_at(object_word(definition, DEFINITION_WORD_ROOT));
    // Depth first over the tree, not below a match nor below a model that is not loaded.
    std::vector<persistent_object*> pending;
    // Each child is inserted at the same position, the old end of the list, so the children lie in
    // reverse: with two entries pending, children a, b, c give positions 2 to 4 as c, b, a. Taking
    // from the back then visits a first, and its whole branch before b.
    const auto push_children = [&pending](persistent_object* parent) {
        const std::size_t at = pending.size();
        for (persistent_object* child = child_after(parent, nullptr); child != nullptr;
             child = child_after(parent, child))
            pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(at), child);
    };
    if (root != nullptr) push_children(root);
    while (!pending.empty()) {
        persistent_object* at = pending.back();
        pending.pop_back();
        const std::uint32_t target = proxy_target_of_object(at);
        if (!record_loaded(store_handle_object(target))) continue;
        // Models are compared by their container, not by their definition. Matches are put at the
        // front, so the result runs against the walk: found as x, y, z, returned as z, y, x.
        if (owner_id_of(target) == model_id)
            found.insert(found.begin(), handle_of(at));
        else
            push_children(at);
    }
    std::int32_t count = 0;
    *array_out = handle_array(found, &count);
    return count;
}

// The instance itself is among those counted, as the loop runs over all children of its owner.
// With a null output pointer the caller gets the count alone and the array is released here.
std::int32_t sibling_instances_same_target(std::uint32_t tag, std::uint32_t** array_out) {
    std::vector<std::uint32_t> found;
    persistent_object* owner = object_owner(occurrence_object(tag));
    const std::uint32_t target = proxy_target(tag);
    for (persistent_object* child = child_after(owner, nullptr); child != nullptr;
         child = child_after(owner, child))
        if (proxy_target_of_object(child) == target) found.push_back(handle_of(child));
    std::int32_t count = 0;
    std::uint32_t* array = handle_array(found, &count);
    if (array_out != nullptr)
        *array_out = array;
    else
        mem_free(array);
    return count;
}

// The result may be the instance itself when it is the first child with that target. An instance
// whose owner is no instance, such as a root, has no siblings and is returned as it is. The error
// is reached when the owner does not list the instance among its children.
std::uint32_t first_sibling_same_target(std::uint32_t tag) {
    persistent_object* owner = object_owner(occurrence_object(tag));
    if (!is_instance(owner)) return tag;
    const std::uint32_t target = proxy_target(tag);
    for (persistent_object* child = child_after(owner, nullptr); child != nullptr;
         child = child_after(owner, child))
        if (proxy_target_of_object(child) == target) return handle_of(child);
    report_error(__FILE__, __LINE__, "instance %u has no sibling of its target", tag);
}

bool occurrence_in_current_container_ref(const std::uint32_t* tag) {
    const std::uint32_t owner = owner_handle(*tag);
    // The test for owner 0 stands first, so a tag without an owner is answered with false and
    // proxy_target is not asked about handle 0.
    return owner != 0 && owner_id_of(proxy_target(owner)) == current_container();
}

std::int32_t definition_word_get(std::uint32_t container_id) {
    const persistent_object* definition = definition_of_container(container_id);
    if (definition == nullptr)
        report_error(__FILE__, __LINE__, "model %u is not placed", container_id);
    return static_cast<std::int32_t>(object_word(definition, DEFINITION_WORD_WORD));
}

void definition_word_set(std::uint32_t container_id, std::int32_t value) {
    persistent_object* definition = definition_of_container(container_id);
    if (definition == nullptr)
        report_error(__FILE__, __LINE__, "model %u is not placed", container_id);
    object_word_set(definition, DEFINITION_WORD_WORD, static_cast<std::uint32_t>(value));
}

// ---- Group resolution
// -----------------------------------------------------------------------------

bool placement_record_stub_group_drop(std::uint32_t record) {
    // Acts only on a group that is present as a stub; a loaded group, a handle without an object
    // and group 0 are left alone and give false. The stored group name is not touched, so the
    // group can still be looked up by name afterwards.
    persistent_object* object = placement_record_checked(record);
    const std::uint32_t group = object_word(object, RECORD_WORD_GROUP);
    const persistent_object* group_object = group == 0 ? nullptr : store_handle_object(group);
    if (group_object == nullptr || object_is_stub(group_object) == 0) return false;
    attachment_remove(record, group);
    stub_reference_record_at(object, RECORD_WORD_GROUP);
    return true;
}

// Returns the group that should apply but does not store it; placement_record_resolve does that. A
// current group that still bears the stored name is kept, then the container is searched for the
// name, and if that fails the current group stays unless it is a stub, which is dropped for 0.
std::uint32_t placement_record_group_by_name(std::uint32_t container_id, std::uint32_t record) {
    persistent_object* object = placement_record_checked(record);
    const char* name = text_of(object, RECORD_GROUP_NAME_ATTRIBUTE);
    if (name == nullptr) {
        report_error(__FILE__, __LINE__, "placement record %u has no group name", record);
    }
    const std::uint32_t current = object_word(object, RECORD_WORD_GROUP);
    const persistent_object* current_object = current == 0 ? nullptr : store_handle_object(current);
    // Group 0 has an empty name in entity_name_text, so a record stored with an empty group name
    // and no group matches here and needs no search.
    if ((current == 0 || record_loaded(current_object)) &&
        std::strcmp(entity_name_text(current), name) == 0)
        return current;
    const std::uint32_t found = member_group_find(container_id, name);
    container_mark_modified(object_container(object));
    if (found != 0) return found;
    if (current_object != nullptr && object_is_stub(current_object) != 0) {
        (void)placement_record_stub_group_drop(record);
        return 0;
    }
    return current;
}

std::uint32_t placement_record_group_search(std::uint32_t container_id, std::uint32_t record,
                                            std::int32_t count, char** names) {
    // A stub group is dropped before the list is tried, and the outcome is remembered: it decides
    // whether the record's present group may still serve as an answer.
    const bool dropped = placement_record_stub_group_drop(record);
    const persistent_object* object = placement_record_checked(record);
    const char* own = text_of(object, RECORD_GROUP_NAME_ATTRIBUTE);
    for (std::int32_t k = 0; k < count; ++k) {
        const char* name = names[k] == nullptr ? "" : names[k];
        if (std::strncmp(name, SEARCH_NO_GROUP, SEARCH_NO_GROUP_COMPARED) == 0) return 0;
        if (std::strncmp(name, SEARCH_OWN_GROUP, SEARCH_OWN_GROUP_COMPARED) == 0) {
            if (own != nullptr &&
                std::strncmp(own, SEARCH_GROUP_NONE, SEARCH_GROUP_NONE_COMPARED) == 0)
                return 0;
            const std::uint32_t found = own == nullptr ? 0 : member_group_find(container_id, own);
            if (found != 0) return found;
            // With the list "-original", "BODY" and an own group that is not found, a dropped stub
            // leads on to "BODY". If nothing was dropped, the group word of the record is the
            // answer and "BODY" is not tried.
            if (dropped) continue;
            return object_word(object, RECORD_WORD_GROUP);
        }
        if (const std::uint32_t found = member_group_find(container_id, name); found != 0)
            return found;
    }
    report_error(__FILE__, __LINE__, "no group of the list shows placement record %u", record);
}

std::uint32_t placement_record_group_first(std::uint32_t container_id, std::uint32_t record,
                                           std::int32_t count, char** names) {
    persistent_object* object = placement_record_checked(record);
    const std::uint32_t group = object_word(object, RECORD_WORD_GROUP);
    const persistent_object* group_object = group == 0 ? nullptr : store_handle_object(group);
    // A handle without an object is cleared first, so that the search cannot return it as the
    // record's own group. The word is written directly and not through placement_record_group_set,
    // which would overwrite the stored name that "-original" still needs.
    if (group != 0 && group_object == nullptr) object_word_set(object, RECORD_WORD_GROUP, 0);
    return placement_record_group_search(container_id, record, count, names);
}

// Brings the record's group up to date: the first time from the list of names, later from the
// stored group name. Each return gives true; failures are reported as errors on the way.
bool placement_record_resolve(std::uint32_t container_id, std::uint32_t record) {
    if (entity_flags_equal_1024(container_id) != 0) return true;
    persistent_object* object = placement_record_checked(record);
    std::uint32_t group = 0;
    const std::uint32_t flags = object_word(object, RECORD_WORD_FLAGS);
    if ((flags & RECORD_GROUP_RESOLVED) != 0) {
        group = placement_record_group_by_name(container_id, record);
    } else {
        std::int32_t count = 0;
        char** names = nullptr;
        get_pending_pair(&count, &names);
        group = placement_record_group_first(container_id, record, count, names);
        // Set after the search has come back, so a search that ends in an error leaves the record
        // unresolved and the list is used again next time.
        object_word_set(object, RECORD_WORD_FLAGS, flags | RECORD_GROUP_RESOLVED);
    }
    // The word is read afresh because the search may have cleared it. A vanished group that
    // resolves to 0 thus compares equal, and nothing more is done.
    if (group == object_word(object, RECORD_WORD_GROUP)) return true;
    placement_record_group_set(object, group);
    const persistent_object* placing = object_at(object_word(object, RECORD_WORD_PLACING));
    persistent_object* root = object_at(object_word(placing, DEFINITION_WORD_ROOT));
    if (root == nullptr) return true;
    std::int32_t count = 0;
    std::uint32_t* instances = placement_record_instances(record, &count);
    bool in_root = false;
    // The children of the main root show whether the record has been given instances in its own
    // model. If none hangs there, they are refreshed, after the new group has been stored, so that
    // the refresh finds the record in its final state.
    for (std::int32_t k = 0; k < count; ++k)
        if (object_owner(occurrence_object(instances[k])) == root) in_root = true;
    mem_free(instances);
    if (!in_root) refresh_instances_of_parent(record);
    return true;
}
