// Items defined, redefined and renamed by relation texts (item_definitions.h). The parser reports
// every name the statement uses and then the statement itself; the statement's callback makes or
// updates the item by the mode of the entry that runs it.
#include "objdb/item_definitions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/entity_nodes_visit.h"
#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts.h"
#include "objdb/checkpoints.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

using objdb_inner::word_object;

namespace {

// The size of the text that names an item that is not there.
constexpr std::size_t MISSING_NAME_TEXT_SIZE = 256;

// State of one relation_parse run, handed to both callbacks as their user pointer. The lookup
// callbacks fill used while names are read; the statement callback then works from used, mode and
// value and leaves its results in item and the two changed flags.
struct ItemParseContext {
    persistent_object* record;  // the container whose names are looked up and items made
    // Borrowed, and it must be the very buffer given to relation_parse: item_parse_action finds
    // the right side by an offset into it. Null until the definition is built in the runs over an
    // existing item.
    const char* text;           // the statement
    // An ITEM_DEFINE_ mode. It selects the branch of item_parse_action and also decides whether
    // item_name_lookup aborts on a missing name.
    std::int32_t mode;
    std::vector<item_used_name> used;   // the names the statement uses, newest first
    persistent_object* item = nullptr;  // the item made or updated
    double value = 0.0;
    // Both flags are set by ITEM_DEFINE_UPDATE alone; item_redefine reads them to decide on the
    // cycle check and the propagation.
    bool list_changed = false;
    bool value_changed = false;
    // Points at the used list of the first pass of item_redefine. It must be set before a parse in
    // ITEM_DEFINE_UPDATE, which reads through it without a test.
    const std::vector<item_used_name>* old_used = nullptr;  // of the update
};

// A qualified name becomes its first part, the separator and its last part. This one spelling
// serves as the key in the used list, as the key in the item set and as the text shown in errors.
std::string name_text(const relation_name* name) {
    return name->qualified != 0 ? std::string(name->first) + QUALIFIED_NAME_SEPARATOR + name->last
                                : std::string(name->last);
}

// A name the statement uses: the item's value. A name without an item is refused (its text, cut
// to the buffer, is kept with the container for the report).
// The item of a name the statement uses (null: none), entered once in the used list.
persistent_object* used_item_find(ItemParseContext* context, const relation_name* name) {
    persistent_object* found = nullptr;
    // A qualified name is resolved through the container's references. The status is not looked
    // at, since a null result already tells the callers that there is no item.
    if (name->qualified != 0) {
        std::int32_t status = 0;
        found = reference_target_find(context->record, name->first, name->last, &status);
    } else {
        found = item_find(context->record, name->last);
    }
    const std::string text = name_text(name);
    // Names are compared by text, so "width + width" gives one entry and the dependency calls see
    // each used name once.
    const bool known = std::any_of(context->used.begin(), context->used.end(),
                                   [&](const item_used_name& entry) { return entry.name == text; });
    // Entered even when found is null, so that a list of names can include the missing ones.
    // Inserting at the front gives the newest-first order: "a + b + a" leaves b, a.
    if (!known) context->used.insert(context->used.begin(), {text, name->qualified != 0, found});
    return found;
}

// The strict lookup callback. It enters the name in the used list and yields the item's current
// value. In most modes a missing name ends the parse through report_abort_code; the modes that let
// go of uses or register them again go on with a warning.
void item_name_lookup(const relation_name* name, double* value, void* user) {
    auto* context = static_cast<ItemParseContext*>(user);
    persistent_object* found = used_item_find(context, name);
    if (found == nullptr) {
        const std::string text = name_text(name);
        char shown[MISSING_NAME_TEXT_SIZE];
        (void)std::snprintf(shown, sizeof shown, "%s", text.c_str());
        // Kept before the abort below, because nothing after that call runs. The tolerant modes
        // leave the text there as well.
        error_text_keep(shown, container_id_of_record(context->record));
        // ITEM_DEFINE_KEEP_USED and ITEM_DEFINE_NAMES are not in this list, so the first pass of a
        // redefinition and item_text_names stop at a missing name too.
        if (context->mode != ITEM_DEFINE_REMOVE && context->mode != ITEM_DEFINE_REREGISTER &&
            context->mode != ITEM_DEFINE_RELEASE)
            report_abort_code(__FILE__, __LINE__, RELATION_NO_SUCH_ITEM, "%s", shown);
        // Letting go of what a text uses, or registering it again, needs no value: a name already
        // gone reads as 0.0.
        report_warning(__FILE__, __LINE__, "item %s is not there", shown);
        *value = 0.0;
        return;
    }
    *value = object_double(found, ITEM_VALUE);
}

// As item_name_lookup, but a name without an item reads as 0.0 and is not reported.
void item_name_lookup_lenient(const relation_name* name, double* value, void* user) {
    // The name still goes into the used list, with a null item, which is how
    // item_text_names_lenient comes to list names that have no item.
    persistent_object* found = used_item_find(static_cast<ItemParseContext*>(user), name);
    *value = found != nullptr ? object_double(found, ITEM_VALUE) : 0.0;
}

// The item of the container's own item set; a qualified name is a drive's own item here.
persistent_object* own_item(const persistent_object* record, const std::string& name) {
    // The whole name text is the key: an item driving depth in another container is filed here
    // under its qualified name, apart from a plain item called depth.
    return objset_find(word_object(record, CONTAINER_RECORD_ITEMS), name.c_str());
}

// Ends the parse with the code. Callers rely on it not returning: item_statement_update, for one,
// uses the item right after its null test. Changes already made are left for the rollback of
// whoever runs the parse.
void refuse(message_code code, const std::string& shown, const ItemParseContext* context) {
    error_text_keep(shown.c_str(), container_id_of_record(context->record));
    report_abort_code(__FILE__, __LINE__, code, "%s", shown.c_str());
}

// A new item of the container by the statement: its name, text and value, entered in the item
// set and registered as the user of the items its text names.
void item_make(ItemParseContext* context, const std::string& name, const char* right_side) {
    // The item enters the container before its uses are checked, since the attachments need an
    // existing item. A refusal below therefore leaves it there until a checkpoint is rolled back.
    persistent_object* item =
        container_item_add(context->record, name.c_str(), context->value, right_side);
    item_name_counter_update(item);
    item_touch(item);
    context->item = item;
    // Can still refuse the finished item, for instance when its uses would close a circle.
    // item_define_ex then leaves its output null although context->item is set.
    if (const message_code code = item_dependencies_attach(item, context->used))
        refuse(code, name, context);
}

// Handles the two modes that make an item, which differ in one point: for a text such as "k + 1"
// ITEM_DEFINE_NEW refuses with ITEM_NAME_MISSING, while ITEM_DEFINE_OR_NAME generates a name. In
// both, a name that is already in the container's own set is refused.
void item_statement_define(const relation_name* assigned, const char* right_side,
                           ItemParseContext* context) {
    if (assigned == nullptr) {
        if (context->mode == ITEM_DEFINE_NEW) refuse(ITEM_NAME_MISSING, context->text, context);
        // The generated name is an allocated buffer. It is copied and freed before item_make,
        // which may abort and would skip a later mem_free.
        char* generated = item_name_generate(context->record, nullptr);
        const std::string name = generated;
        mem_free(generated);
        item_make(context, name, right_side);
        return;
    }
    const std::string name = name_text(assigned);
    if (assigned->qualified != 0) {
        // A drive of another container's item, allowed in the last relation state only.
        if (relation_state_get() != RELATION_STATE_LAST)
            refuse(ITEM_DRIVE_NOT_ALLOWED, name, context);
        // Tested before anything is made, under the full qualified name, so a second drive of the
        // same target from this container is refused.
        if (own_item(context->record, name) != nullptr) refuse(ITEM_NAME_TAKEN, name, context);
        // The driving item comes first, then the drive that hands its value to the target in the
        // other container, and the text is refreshed once both are in place.
        item_make(context, name, right_side);
        (void)reference_drive_create(context->record, assigned->first, assigned->last,
                                     context->value);
        reference_text_refresh(context->item);
        return;
    }
    if (own_item(context->record, name) != nullptr) refuse(ITEM_NAME_TAKEN, name, context);
    item_make(context, name, right_side);
}

// The second pass of a redefinition: the named item takes the new value and uses.
void item_statement_update(const relation_name* assigned, ItemParseContext* context) {
    // A redefinition parses the item's full definition, so the name is expected on the left.
    // Without one there is no item to update.
    if (assigned == nullptr) refuse(ITEM_NAME_MISSING, context->text, context);
    const std::string name = name_text(assigned);
    if (assigned->qualified != 0 && relation_state_get() != RELATION_STATE_LAST)
        refuse(ITEM_DRIVE_NOT_ALLOWED, name, context);
    // The item is found again by the name in the text, not passed in, so the item must be filed in
    // the set under the name that its full definition shows.
    persistent_object* item = own_item(context->record, name);
    if (item == nullptr) refuse(RELATION_NO_SUCH_ITEM, name, context);
    context->item = item;
    // Sorted copies make the comparison independent of order: going from "a + b" to "b * a" is no
    // change of the list. The used lists hold no repeated names, so equal copies mean equal sets.
    const auto names = [](const std::vector<item_used_name>& list) {
        std::vector<std::string> out;
        for (const item_used_name& entry : list) out.push_back(entry.name);
        std::sort(out.begin(), out.end());
        return out;
    };
    context->list_changed = names(*context->old_used) != names(context->used);
    // Runs even when the names are the same. It is given both lists, the old one from the first
    // pass and the new one from this parse.
    item_dependencies_update(item, *context->old_used, context->used);
    // An exact comparison without tolerance. A result that is not a number differs from
    // everything, itself included, and so counts as changed each time.
    context->value_changed = object_double(item, ITEM_VALUE) != context->value;
    if (context->value_changed) item_value_set(item, context->value);
    (void)object_refresh(item);
    // A plain item is finished here. For a drive the target is given the value as well, whether or
    // not it changed, and a refusal there refuses the whole redefinition.
    if (assigned->qualified == 0) return;
    if (const message_code code = reference_drive_update(context->record, assigned->first,
                                                         assigned->last, context->value))
        refuse(code, name, context);
}

// The removal: the named item (a drive's item ends the drive first) lets go of the items it uses.
void item_statement_remove(const relation_name* assigned, ItemParseContext* context) {
    // A nameless statement has no item to find, so nothing is let go and the parse still succeeds.
    if (assigned == nullptr) return;
    if (assigned->qualified != 0)
        reference_drive_clear(context->record, assigned->first, assigned->last);
    persistent_object* item = own_item(context->record, name_text(assigned));
    // The used list may hold null items here, since the lookup tolerates missing names in this
    // mode. With keep false, unlike in item_statement_release, marked used items are not held
    // back.
    if (item != nullptr)
        item_dependencies_detach(item, context->used, /*keep=*/false, /*check=*/true);
}

// The uses of the named item registered again from its text; a refusal is a note on the item.
void item_statement_reregister(const relation_name* assigned, ItemParseContext* context) {
    // Unlike an update, a missing item is a warning and not an abort, so registering the uses of
    // many items is not stopped by one of them.
    persistent_object* item =
        assigned != nullptr ? own_item(context->record, name_text(assigned)) : nullptr;
    if (item == nullptr) {
        report_warning(__FILE__, __LINE__, "no item %s to register the uses of",
                       assigned != nullptr ? name_text(assigned).c_str() : "");
        return;
    }
    // The code goes to the item's notice and not to refuse, so a refused registration does not by
    // itself become the answer of item_uses_register.
    if (const message_code code = item_dependencies_attach(item, context->used))
        item_error_notice(item, code);
}

// The named item lets go of the items it uses; a marked used item is kept.
void item_statement_release(const relation_name* assigned, ItemParseContext* context) {
    // A missing or nameless item is passed over without a report. The item itself stays; what it
    // gives up is its hold on the items in the used list.
    persistent_object* item =
        assigned != nullptr ? own_item(context->record, name_text(assigned)) : nullptr;
    if (item != nullptr)
        item_dependencies_detach(item, context->used, /*keep=*/true, /*check=*/true);
}

// The statement callback. It runs after the lookups of the same statement, so context->used is
// complete when a branch reads it.
void item_parse_action(std::uint8_t assignment, const relation_name* assigned,
                       std::int32_t expression_start, double value, void* user) {
    auto* context = static_cast<ItemParseContext*>(user);
    context->value = value;
    // With no assignment the name pointer is cleared, so the handlers need one null test to
    // recognise a nameless statement.
    if (assignment == 0) assigned = nullptr;
    // Points into the text and is not a copy: for "d = width + 1" and a start of 4 it reads "width
    // + 1". It lives no longer than the text does.
    const char* right_side = context->text + expression_start;
    switch (context->mode) {
        case ITEM_DEFINE_NEW:
        case ITEM_DEFINE_OR_NAME:
            item_statement_define(assigned, right_side, context);
            return;
        case ITEM_DEFINE_REMOVE:
            item_statement_remove(assigned, context);
            return;
        // Nothing to do for these two: the used list that they are run for was filled by the
        // lookups.
        case ITEM_DEFINE_KEEP_USED:
        case ITEM_DEFINE_NAMES:
            return;
        case ITEM_DEFINE_UPDATE:
            item_statement_update(assigned, context);
            return;
        case ITEM_DEFINE_REREGISTER:
            item_statement_reregister(assigned, context);
            return;
        case ITEM_DEFINE_RELEASE:
            item_statement_release(assigned, context);
            return;
        // An unknown mode changes nothing and leaves context->item null; the parse itself still
        // ends normally.
        default:
            report_error(__FILE__, __LINE__, "item definition mode %d", context->mode);
    }
}

// A checkpoint of the model for one entry; 0 when none could be made (reported).
std::int32_t definition_checkpoint() {
    // The mark belongs to the caller, who hands it on to exactly one of definition_rollback, when
    // the parse was stopped, and definition_release, when it went through.
    std::int32_t status = 0;
    const std::int32_t mark = checkpoint_create(1, nullptr, &status);
    if (status != 0) report_error(__FILE__, __LINE__, "no checkpoint for a definition: %d", status);
    return mark;
}

// Mark 0 means that there is no checkpoint, so callers pass their mark on untested. A failing
// rollback is reported and not answered, which leaves the caller free to answer the code of the
// refusal itself.
void definition_rollback(std::int32_t mark) {
    if (mark == 0) return;
    if (const message_code code = checkpoint_rollback(mark, nullptr))
        report_error_code(__FILE__, __LINE__, code, "a refused definition is not undone");
}

// Gives up the checkpoint and keeps the changes made since it. A failure is reported only, because
// the definition has already been applied.
void definition_release(std::int32_t mark) {
    if (mark == 0) return;
    if (const message_code code = checkpoint_release(mark, nullptr))
        report_error_code(__FILE__, __LINE__, code, "the checkpoint of a definition is lost");
}

}  // namespace

// Runs one text in the given mode. item_out must not be null; it is set to null first and receives
// the item on success, which is null again for a mode that makes or updates none. With checkpoint
// 0 nothing is undone here on failure, so the caller must hold a checkpoint of its own.
message_code item_define_ex(std::uint32_t container_id, const char* text,
                            persistent_object** item_out, std::int32_t mode,
                            std::int32_t checkpoint) {
    *item_out = nullptr;
    persistent_object* record = container_by_id(container_id);
    if (record == nullptr) return CONTAINER_NOT_LOADED;
    // Every definition may make an item before its text is refused, so the mark is taken
    // whatever the text holds.
    const std::int32_t mark = checkpoint != 0 ? definition_checkpoint() : 0;
    ItemParseContext context{record, text, mode, {}};
    // A refusal anywhere in the callbacks comes out here as false, with the parse cut short at
    // that point.
    if (!guard_cleanup([&] {
            relation_parse(text, container_id, /*evaluate=*/1, item_name_lookup, item_parse_action,
                           &context);
        })) {
        // Takes back an item that was made before the refusal, which is why item_out is not filled
        // on this path.
        definition_rollback(mark);
        return container_code_taken();
    }
    container_mark_modified(container_id);
    *item_out = context.item;
    // Last, so the checkpoint covers everything up to the point where the definition counts as
    // applied.
    definition_release(mark);
    return 0;
}

message_code item_define(std::uint32_t container_id, const char* text,
                         persistent_object** item_out) {
    return item_define_ex(container_id, text, item_out, ITEM_DEFINE_NEW, 1);
}

// Makes a new item and marks it. It does not look for an existing one: a name that is already
// there is refused with ITEM_NAME_TAKEN. A nameless text gets a generated name.
message_code item_find_for_update(std::uint32_t container_id, const char* text,
                                  persistent_object** item_out) {
    const message_code code = item_define_ex(container_id, text, item_out, ITEM_DEFINE_OR_NAME, 1);
    // On success in this mode an item has been made, so no null test is needed. The mark lets
    // items_remove delete the item later and lets item_in_use_check cut off references to it.
    if (code == 0)
        object_word_set(*item_out, ITEM_FLAGS, object_word(*item_out, ITEM_FLAGS) | ITEM_FLAG_MARK);
    return code;
}

// As item_define, but with a handle, which is 0 whenever the definition is refused.
message_code item_define_handle(std::uint32_t container_id, const char* text,
                                std::uint32_t* handle_out) {
    persistent_object* item = nullptr;
    const message_code code = item_define(container_id, text, &item);
    *handle_out = code == 0 && item != nullptr ? object_to_handle(item) : 0;
    return code;
}

// The handle form of item_find_for_update; a refusal again gives handle 0 along with the code.
message_code item_find_for_update_handle(std::uint32_t container_id, const char* text,
                                         std::uint32_t* handle_out) {
    persistent_object* item = nullptr;
    const message_code code = item_find_for_update(container_id, text, &item);
    *handle_out = code == 0 && item != nullptr ? object_to_handle(item) : 0;
    return code;
}

// The item's whole definition parsed without evaluation in the mode; false when an error of
// the container facility stopped it (its code answered), any other error going on.
static bool item_definition_walk(persistent_object* item, std::int32_t mode, message_code* code) {
    persistent_object* record = object_owner(item);
    ItemParseContext context{record, nullptr, mode, {}};
    // Declared outside the guarded call because context.text points into it for the whole parse.
    std::string definition;
    *code = 0;
    // Building the definition sits inside the guard too, so an error raised there is answered in
    // the same way as one from the parse.
    if (guard_cleanup([&] {
            definition = item_full_name(item);
            context.text = definition.c_str();
            relation_parse(context.text, container_id_of_record(record), /*evaluate=*/0,
                           item_name_lookup, item_parse_action, &context);
        }))
        return true;
    *code = container_code_taken();
    return false;
}

// Reads the item's present text and attaches it again to the items named there. The code tells of
// a parse that was stopped; a refused attachment is a notice on the item instead.
message_code item_uses_register(persistent_object* item) {
    message_code code = 0;
    (void)item_definition_walk(item, ITEM_DEFINE_REREGISTER, &code);
    return code;
}

// Finds the uses from the item's text, so it has to run before that text is replaced.
// item_remove_or_freeze depends on this order.
message_code item_uses_release(persistent_object* item) {
    message_code code = 0;
    (void)item_definition_walk(item, ITEM_DEFINE_RELEASE, &code);
    return code;
}

// Gives the item a new right side in two passes: the old definition is parsed for the names it
// used, then the new one is parsed with evaluation and moves the uses and the value over. With
// notify 0 neither the cycle check nor the propagation to users runs, so a caller that redefines
// several items must see to both.
message_code item_redefine(persistent_object* item, const char* text, std::int32_t notify) {
    persistent_object* record = object_owner(item);
    const std::uint32_t container_id = container_id_of_record(record);
    const std::int32_t mark = definition_checkpoint();
    // Both contexts and both strings stand outside the guarded call: the second pass points at the
    // first one's used list, and each context points into its string.
    ItemParseContext old_pass{record, nullptr, ITEM_DEFINE_KEEP_USED, {}};
    ItemParseContext new_pass{record, nullptr, ITEM_DEFINE_UPDATE, {}};
    std::string old_definition;
    std::string new_definition;
    if (!guard_cleanup([&] {
            // Has to come before item_text_set, after which the old text and the names in it can
            // no longer be read.
            old_definition = item_full_name(item);
            old_pass.text = old_definition.c_str();
            relation_parse(old_pass.text, container_id, /*evaluate=*/0, item_name_lookup,
                           item_parse_action, &old_pass);
            item_text_set(item, text);
            new_definition = item_full_name(item);
            new_pass.text = new_definition.c_str();
            // From "width * 2" to "height + 1" the old list is width and the new one height, so
            // list_changed becomes true in the second pass.
            new_pass.old_used = &old_pass.used;
            relation_parse(new_pass.text, container_id, /*evaluate=*/1, item_name_lookup,
                           item_parse_action, &new_pass);
            const std::uint32_t handle = object_to_handle(item);
            // Needed only when the names changed, as the same set of uses cannot close a new
            // circle, whatever is calculated with them.
            if (notify != 0 && new_pass.list_changed) item_use_cycle_check(handle);
            if (new_pass.value_changed) {
                (void)entity_node_attach_plain(handle, 0);
                // Users are evaluated again only for a new value: changing "2 + 2" to "4" alters
                // the text but gives them nothing to follow.
                if (notify != 0) item_values_propagate(handle);
            }
        })) {
        definition_rollback(mark);
        return container_code_taken();
    }
    // Reached when both passes went through; a refusal above restores the old text, uses and value
    // together.
    definition_release(mark);
    item_touch(item);
    return 0;
}

// Renames the item and rewrites the texts that use it. The checks come first and change nothing,
// so they need no checkpoint; the changes follow under one. A refused name is kept with the
// container for the report.
message_code item_rename(persistent_object* item, const char* new_name) {
    persistent_object* record = object_owner(item);
    const std::uint32_t container_id = container_id_of_record(record);
    const auto refused = [&](message_code code, const char* shown) {
        error_text_keep(shown, container_id);
        return code;
    };
    // The lookup also finds the item itself, so a new name equal to the present one is refused as
    // taken.
    if (item_find(record, new_name) != nullptr) return refused(ITEM_NAME_TAKEN, new_name);
    std::int32_t error = 0;
    const relation_token token = relation_token_read(new_name, 0, /*label_mode=*/1, &error);
    // The new name must be one unqualified name token that covers the whole string. "wide" passes;
    // "a b" fails because its first token is 1 character long and the string 3.
    const bool plain = error == 0 && token.code == TOKEN_NAME && token.qualified == 0 &&
                       token.start == new_name &&
                       token.length == static_cast<std::int32_t>(std::strlen(new_name));
    if (!plain) return refused(ITEM_NAME_NOT_PLAIN, new_name);
    // A copy, since item_name_set replaces the name below while the old one is still needed to
    // rewrite the users' texts.
    const std::string old_name = item_get_name(item);
    // The name of a drive's item states its target, so renaming it would no longer match the
    // drive.
    if (old_name.find(QUALIFIED_NAME_SEPARATOR) != std::string::npos)
        return refused(ITEM_QUALIFIED_RENAME, old_name.c_str());
    const char* text = item_get_string2(item);
    // The right side and the new name together must stay below the size of a statement buffer. An
    // item without a text counts as length 0.
    if ((text != nullptr ? std::strlen(text) : 0) + std::strlen(new_name) >= VALUE_TEXT_SIZE)
        return refused(RELATION_STATEMENT_TOO_LONG, new_name);
    const std::int32_t mark = definition_checkpoint();
    if (!guard_cleanup([&] {
            persistent_object** users = nullptr;
            // The users are collected before anything changes. The array is allocated for this
            // call and freed after the loop.
            const std::int32_t count = item_users_get(item, &users);
            persistent_object* set = word_object(record, CONTAINER_RECORD_ITEMS);
            (void)objset_remove(set, item);
            // The set is searched by name, so the item is taken out under its old name and put
            // back under the new one. Renamed in place, it would still be filed under the old
            // name.
            item_name_set(item, new_name);
            (void)objset_insert(set, item);
            item_name_counter_update(item);
            item_touch(item);
            for (std::int32_t at = 0; at < count; ++at) {
                persistent_object* user = users[at];
                // A reference holds the name of its target and not a text using it, so it is
                // renamed by its own function.
                if (class_is_a(user->class_id, reference_item_class()) != 0) {
                    reference_item_rename(user, new_name);
                    continue;
                }
                const char* before = item_get_string2(user);
                // Only the name is replaced: with width renamed to breadth, "width * 2" becomes
                // "breadth * 2". The value stays the same, so no user is evaluated again here.
                const std::string after = relation_text_substitute(
                    before != nullptr ? before : "", container_id, old_name.c_str(), new_name);
                item_text_set(user, after.c_str());
                item_touch(user);
            }
            mem_free(users);
        })) {
        definition_rollback(mark);
        return container_code_taken();
    }
    definition_release(mark);
    return 0;
}

// Answers 0 when the item may be deleted. This is more than a test: for a marked item used by
// references alone it detaches those references, so call it only when the removal is meant to
// follow.
message_code item_in_use_check(persistent_object* item) {
    // Comes before the users are looked at, so a driven item, or one that items_remove has yet to
    // reach, keeps its references.
    if ((object_word(item, ITEM_STATE) & (ITEM_STATE_DRIVEN | ITEM_STATE_REMOVAL)) != 0)
        return ITEM_HELD;
    persistent_object** users = nullptr;
    const std::int32_t count = item_users_get(item, &users);
    const bool marked = (object_word(item, ITEM_FLAGS) & ITEM_FLAG_MARK) != 0;
    // True for an empty list as well, which is why the count is tested separately below.
    const bool references_only =
        std::all_of(users, users + count, [](const persistent_object* user) {
            return class_is_a(user->class_id, reference_item_class()) != 0;
        });
    message_code code = 0;
    if (count != 0 && marked && references_only) {
        // A marked item that only references use lets them go: they keep their copied values.
        const std::uint32_t address = object_to_handle(item);
        // Each reference loses its attachment and its target, and its node is attached again with
        // nothing to use.
        for (std::int32_t at = 0; at < count; ++at) {
            const std::uint32_t handle = object_to_handle(users[at]);
            attachment_remove(handle, address);
            object_word_set(users[at], ITEM_TARGET, 0);
            (void)entity_node_attach(handle, nullptr);
        }
    } else if (count != 0) {
        // One user that is not a reference is enough: with two references and one ordinary user
        // nothing is detached and the item stays.
        code = ITEM_IN_USE;
    }
    mem_free(users);
    return code;
}

// ---- Removal --------------------------------------------------------------------------------

std::int32_t item_remove(std::int32_t, persistent_object* item) {
    // The owner and the container id are read now because the item can no longer be asked once it
    // is deleted.
    persistent_object* record = object_owner(item);
    const std::uint32_t container_id = container_id_of_record(record);
    const bool value_item = (object_word(item, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM) != 0;
    // Nothing is deleted unless this check passes. The text kept for the report is the item's
    // name, or fixed words for a value item.
    if (const message_code code = item_in_use_check(item)) {
        error_text_keep(value_item ? "a value fetched from a text" : item_get_name(item),
                        container_id);
        return code;
    }
    const std::uint32_t handle = object_to_handle(item);
    // Value items live in a set of their own, and their removal needs no parse to let go of uses.
    if (value_item) {
        (void)objset_remove(word_object(record, CONTAINER_RECORD_VALUE_ITEMS), item);
        entity_nodes_visit(handle, 0);
        object_delete(item);
        return 0;
    }
    // The parse finds the item by name in the item set, so it must run while the item is still
    // filed there. Without evaluation it collects the used items and detaches them.
    ItemParseContext context{record, nullptr, ITEM_DEFINE_REMOVE, {}};
    std::string definition;
    if (!guard_cleanup([&] {
            definition = item_full_name(item);
            context.text = definition.c_str();
            relation_parse(context.text, container_id, /*evaluate=*/0, item_name_lookup,
                           item_parse_action, &context);
        })) {
        // A store that finds the items' uses circular while they are let go reports the cycle.
        if (last_error_code() == NODES_CYCLE) {
            // This path answers a code of its own and does not go through container_code_taken, so
            // the error is marked as handled here.
            error_mark_handled();
            return RELATION_CIRCULAR_USE;
        }
        // On either failure the item is still in its set and has not been deleted.
        return container_code_taken();
    }
    (void)objset_remove(word_object(record, CONTAINER_RECORD_ITEMS), item);
    // The nodes of the handle are visited while the object still exists; the deletion comes last.
    entity_nodes_visit(handle, 0);
    object_delete(item);
    container_mark_modified(container_id);
    return 0;
}

void item_remove_by_handle(std::uint32_t handle) {
    // Only an item of a container goes; any other object of the handle stays as it is.
    persistent_object* item = handle != 0 ? store_handle_object(handle) : nullptr;
    // Handle 0, a handle without an object and an object of another class all end here without a
    // report. The code of the removal is dropped as well.
    if (item == nullptr || class_is_a(item->class_id, item_record_class()) == 0) return;
    (void)item_remove(0, item);
}

// Reports through code_out. A handle without an object counts as already removed and gives 0.
void item_remove_ref(const std::uint32_t* handle, std::int32_t* code_out) {
    persistent_object* item = store_handle_object(*handle);
    *code_out = item != nullptr ? item_remove(0, item) : 0;
}

// An item that cannot be removed is turned into a constant. For example, an area with the value 5
// that is still used keeps 5, gets it as its text and no longer follows width. The answer is still
// the code of the refused removal, so a nonzero code here means the item was frozen.
std::int32_t item_remove_or_freeze(std::int32_t, persistent_object* item) {
    const std::int32_t code = item_remove(0, item);
    if (code == 0) return 0;
    // The item stays with its value, but no longer follows the items its text used.
    if (item_uses_release(item) != 0) item_dependencies_release(item);
    // The value is a double held in two words, and both go into the formatted text. The item's
    // uses have been let go by now, since that step reads the text replaced here.
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(object_word(item, ITEM_VALUE), object_word(item, ITEM_VALUE + 1), text);
    item_text_set(item, text);
    item_touch(item);
    return code;
}

// Removes the marked items and value items of the array and leaves the others alone. On return a
// null slot means that the item is gone or was a repeat, and a slot still filled holds an item
// that stayed. The answer is 0 or the first code other than ITEM_IN_USE and ITEM_HELD.
std::int32_t items_remove(persistent_object** items, std::int32_t count, std::int32_t dedupe) {
    // Keeps the first of equal entries: a, b, a becomes a, b, null.
    if (dedupe != 0)
        for (std::int32_t at = 1; at < count; ++at)
            if (items[at] != nullptr && std::find(items, items + at, items[at]) != items + at)
                items[at] = nullptr;
    const auto state_of = [](persistent_object* item) { return object_word(item, ITEM_STATE); };
    // The bit makes item_in_use_check answer ITEM_HELD, so an entry cannot be removed before its
    // own turn. The first entry needs no bit, as its turn comes at once.
    for (std::int32_t at = 1; at < count; ++at)
        if (items[at] != nullptr)
            object_word_set(items[at], ITEM_STATE, state_of(items[at]) | ITEM_STATE_REMOVAL);
    std::int32_t failure = 0;
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* item = items[at];
        if (item == nullptr) continue;
        // Removing one entry can delete another, so validity is tested before the state of the
        // item is read.
        if (object_is_valid(item) == 0) {
            // A marked item that only an earlier one used went with it.
            items[at] = nullptr;
            continue;
        }
        // Cleared before the failure test, so the entries after a failure also lose the bit
        // although they are no longer removed.
        object_word_set(item, ITEM_STATE, state_of(item) & ~ITEM_STATE_REMOVAL);
        if (failure != 0) continue;
        if ((object_word(item, ITEM_FLAGS) & (ITEM_FLAG_MARK | ITEM_FLAG_VALUE_ITEM)) == 0)
            continue;
        // An item that is in use or held stays in its slot and the loop goes on; other codes stop
        // further removals.
        const std::int32_t code = item_remove(0, item);
        if (code == 0)
            items[at] = nullptr;
        else if (code != ITEM_IN_USE && code != ITEM_HELD)
            failure = code;
    }
    // A marked item that only a later one used went with it.
    for (std::int32_t at = 0; at < count; ++at)
        if (items[at] != nullptr && object_is_valid(items[at]) == 0) items[at] = nullptr;
    return failure;
}

// ---- What uses an item ----------------------------------------------------------------------

message_code item_users(std::uint32_t container_id, const char* name, std::int32_t* count_out,
                        persistent_object*** objects_out) {
    *count_out = 0;
    *objects_out = nullptr;
    // An unknown name is refused with its text kept, and both outputs stay 0 and null.
    const std::uint32_t handle = item_find_by_id_handle(container_id, name);
    if (handle == 0) {
        error_text_keep(name, container_id);
        return RELATION_NO_SUCH_ITEM;
    }
    persistent_object** users = nullptr;
    const std::int32_t count = item_users_get(store_handle_object(handle), &users);
    std::vector<persistent_object*> listed;
    std::vector<persistent_object*> expanded;
    // A reference is replaced by what uses it, and those users go after the direct ones. With
    // users r and a, where x and y use the reference r, the result is a, x, y. Repeats are not
    // filtered out.
    for (std::int32_t at = 0; at < count; ++at) {
        if (class_is_a(users[at]->class_id, reference_item_class()) == 0) {
            listed.push_back(users[at]);
            continue;
        }
        persistent_object** through = nullptr;
        const std::int32_t more = reference_users_expand(users[at], &through);
        expanded.insert(expanded.end(), through, through + more);
        mem_free(through);
    }
    mem_free(users);
    listed.insert(listed.end(), expanded.begin(), expanded.end());
    // At least one slot is allocated, so success gives an array even when the count is 0. The
    // caller frees the array; the objects in it are not copies.
    auto* array = static_cast<persistent_object**>(
        mem_alloc(std::max<std::size_t>(1, listed.size()) * sizeof(persistent_object*)));
    std::copy(listed.begin(), listed.end(), array);
    *count_out = static_cast<std::int32_t>(listed.size());
    *objects_out = array;
    return 0;
}

// ---- The names a text uses ------------------------------------------------------------------

message_code item_text_names_ex(persistent_object* record, const char* text,
                                relation_name_fn lookup, std::int32_t* count_out,
                                char*** names_out) {
    *count_out = 0;
    *names_out = nullptr;
    // In this mode the statement makes and changes no item. The used list filled by the lookup is
    // the whole result, so the lookup has to be one that enters names in this context.
    ItemParseContext context{record, text, ITEM_DEFINE_NAMES, {}};
    if (!guard_cleanup([&] {
            relation_parse(text, container_id_of_record(record), /*evaluate=*/0, lookup,
                           item_parse_action, &context);
        }))
        return container_code_taken();
    // A text without names succeeds with count 0 and a null array.
    if (context.used.empty()) return 0;
    // One slot per name, each slot the size of a text pointer.
    auto* names = static_cast<char**>(mem_alloc(context.used.size() * sizeof(char*)));
    std::int32_t count = 0;
    // The order of the used list is kept, newest first: "c + d" gives d, then c.
    for (const item_used_name& entry : context.used) {
        // Every name is an allocation of its own, with room for the ending zero, so the caller
        // frees each name and then the array.
        auto* copy = static_cast<char*>(mem_alloc(entry.name.size() + 1));
        std::memcpy(copy, entry.name.c_str(), entry.name.size() + 1);
        names[count++] = copy;
    }
    *count_out = count;
    *names_out = names;
    return 0;
}

// Looks the container up by id and uses the strict lookup, so a name without an item makes the
// call fail and no list is given.
message_code item_text_names(std::uint32_t container_id, const char* text, std::int32_t* count_out,
                             char*** names_out) {
    *count_out = 0;
    *names_out = nullptr;
    persistent_object* record = container_by_id(container_id);
    if (record == nullptr) return CONTAINER_NOT_LOADED;
    return item_text_names_ex(record, text, item_name_lookup, count_out, names_out);
}

// Succeeds with missing names too and lists them along with the others.
message_code item_text_names_lenient(persistent_object* record, const char* text,
                                     std::int32_t* count_out, char*** names_out) {
    return item_text_names_ex(record, text, item_name_lookup_lenient, count_out, names_out);
}

// ---- Containers waiting for an update -------------------------------------------------------

std::int32_t pending_updates_list(char*** names_out) {
    // With a null names_out no names are collected and the count alone is answered.
    std::vector<std::string> names;
    const std::int32_t count = pending_update_names(names_out != nullptr ? &names : nullptr);
    if (names_out == nullptr) return count;
    *names_out = nullptr;
    // No names leaves the output null, so there is nothing to free.
    if (names.empty()) return 0;
    auto* array = static_cast<char**>(mem_alloc(names.size() * sizeof(char*)));
    // Each string is a copy of its own; the caller frees them and the array.
    for (std::size_t at = 0; at < names.size(); ++at) array[at] = mem_strdup(names[at].c_str());
    *names_out = array;
    return static_cast<std::int32_t>(names.size());
}

// Makes the same call as pending_updates_list does for a null names_out and answers its count.
std::int32_t pending_updates_purge() {
    return pending_update_names(nullptr);
}

// The pending state is looked up by container name, so an id without a name answers 0. The name is
// an allocated copy and is freed after the test.
std::uint8_t container_pending_update(std::uint32_t container_id) {
    char* name = container_name_of(container_id);
    if (name == nullptr) return 0;
    const std::uint8_t pending = pending_update_test(name);
    mem_free(name);
    return pending;
}
