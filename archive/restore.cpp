// The restore driver: archive_run_guarded runs one restore of a model file under an error guard
// and a checkpoint, archive_run opens the file, checks it against a model already loaded under its
// name, reads the header and dispatches on the restore mode to the contents walk (walk.cpp). A
// refused file unwinds to the guard of archive_run, which notes the code in the caller's list and
// rolls the checkpoint back, so that nothing of it stays in the session. Also here: the flags of
// the model-file record and their tests, the restore hooks, entity_archive_state.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "archive/binfile.h"
#include "entitydb/containers.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/config.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/timers.h"
#include "services/features/features.h"

using archive_inner::entities_of_type;

// Copies the bucket's tags into a vector before anything is done with them. The callers run walks
// or attribute calls while they go through the result, and the copy does not depend on the cursor
// of bucket_next staying good meanwhile. A container tag of 0, an entity container not there yet,
// gives an empty list.
std::vector<std::uint32_t> archive_inner::entities_of_type(std::uint32_t container_tag,
                                                           std::int32_t type) {
    std::vector<std::uint32_t> tags;
    if (container_tag == 0) return tags;
    entity_tag tag = 0;
    std::uint16_t status = 0;
    for (std::uint8_t found = container_bucket_first(container_tag, type, &tag, &status); found;
         found = bucket_next(&tag, &status))
        tags.push_back(tag);
    return tags;
}

namespace {
// One instance serves the whole process. It holds what must outlast a single restore: the mark
// that one is running, the hooks that were set, the cached switches and the event channel.
struct RestoreState {
    std::uint8_t in_progress = 0;          // a guarded restore runs
    archive_hook_fn hook = nullptr;        // the application modules' hook
    archive_confirm_fn confirm = nullptr;  // asked before a referenced file is restored
    std::int8_t nested_full = -1;          // RESTORE_NESTED_SWITCH, read once (-1 not yet)
    std::int8_t restore_all = -1;          // RESTORE_ALL_SWITCH, read once
    event_channel* restored = nullptr;     // ARCHIVE_RESTORE_CHANNEL
};
constinit RestoreState restore_state;

using RestoreCheckpoint = archive_inner::restore_checkpoint;

// Codes that archive_run marks handled when they end a restore: its caller sees them in the list.
constexpr message_code HANDLED_CODES[] = {641015, 641014, 641034, 641032, 641065, 641062, 641024,
                                          641017, 641059, 641027, 903,    580012, 580077, 820901};

// Reads an environment switch once and keeps the answer in the caller's field, so a change of the
// variable after the first call goes unnoticed. What counts is that the value is not empty: a
// variable set to "0" is on, one set to "" is off.
bool switch_on(std::int8_t& cached, const char* name) {
    if (cached < 0) {
        const char* value = env_get(name);
        cached = value != nullptr && value[0] != '\0' ? 1 : 0;
    }
    return cached == 1;
}

// Opens the frame that checkpoint_keep or checkpoint_undo must close. The two containers are read
// before the mark is made, so that the saved values are those from before the restore.
void checkpoint_begin(RestoreCheckpoint& saved) {
    saved.current = current_container();
    saved.second = current_second();
    std::int32_t status = 0;
    saved.mark = checkpoint_create(1, nullptr, &status);
    if (saved.mark == 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_CHECKPOINT_FAILED,
                          "the restore's checkpoint could not be made (status %d)", status);
    // Installed last, after the mark is known to exist, so a failed checkpoint leaves the store's
    // hook as it was. While the frame is open the store's question is answered 1 by
    // archive_restore_agree; both endings put the earlier hook back from saved.confirm.
    saved.confirm = store_confirm_hook_set(archive_restore_agree);
}

// Puts back the two values read by checkpoint_begin. It touches neither the mark nor the hook, so
// it can be called apart from the two endings.
void containers_restore(const RestoreCheckpoint& saved) {
    set_current_second_raw(saved.second);
    set_current_container_raw(saved.current);
}

// Ends a restore that succeeded: the mark goes, the containers and the hook come back.
void checkpoint_keep(RestoreCheckpoint& saved) {
    (void)store_confirm_hook_set(saved.confirm);
    containers_restore(saved);
    const message_code code = checkpoint_release(saved.mark, nullptr);
    // Cleared before the status is looked at: if the error below is raised and the frame is then
    // undone, checkpoint_undo finds 0 and does not roll back to a mark that was already handed in.
    saved.mark = 0;
    if (code != 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_CHECKPOINT_FAILED,
                          "the restore's checkpoint could not be released (status %d)", code);
}

// Ends a restore that failed: everything since the mark is taken back.
void checkpoint_undo(RestoreCheckpoint& saved) {
    (void)store_confirm_hook_set(saved.confirm);
    // Without a mark there is nothing to take back, but the hook has been put back by now. The
    // containers are not restored here; archive_run_guarded calls containers_restore itself after
    // the rollback.
    if (saved.mark == 0) return;
    message_code code = checkpoint_rollback(saved.mark, nullptr);
    // The mark is released even when the rollback reported an error, so that it does not stay
    // behind. The rollback's code takes precedence: rollback 7 and release 5 report 7, rollback 0
    // and release 5 report 5.
    const message_code released = checkpoint_release(saved.mark, nullptr);
    saved.mark = 0;
    if (code == 0) code = released;
    if (code != 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_CHECKPOINT_FAILED,
                          "the restore's checkpoint could not be rolled back (status %d)", code);
}

void timing_line(std::int32_t timer, const char* what, const char* name) {
    timer_reading reading{};
    // Reading with TIMER_READ_FREE also gives the timer up, so a path that prints its line must
    // not free the timer again. The early return of archive_run prints nothing and therefore calls
    // timer_free.
    timer_read(timer, TIMER_READ_FREE, &reading);
    msg_printf("%s %s: %.2f s CPU, %.2f s elapsed\n", what, name != nullptr ? name : "",
               reading.cpu, reading.wall);
}

// Maps container id 0 to null without asking the store, which lets the flag readers below take 0
// as "no model".
persistent_object* model_file_of(std::uint32_t container_id) {
    return container_id != 0 ? model_file_record_of(container_id) : nullptr;
}

// The working set the restore collects into: started here when none is active.
bool working_set_start_if_idle() {
    // True means that this call started the set. archive_run_guarded keeps the answer and runs the
    // closing update just in that case; with a set already active it leaves the update alone.
    if (working_sets_store() == nullptr || set_current_active()) return false;
    set_begin_1();
    return true;
}

bool working_set_active() {
    return working_sets_store() != nullptr && set_current_active() != 0;
}

// The update run before a restore, unless one is under way or a working set collects.
void archive_pre_update() {
    if (restore_state.in_progress || working_set_active()) return;
    // The display argument is 1 when the session mode is other than 1 and there is a current
    // second; in the remaining cases it is 0. A failing update is marked handled and does not stop
    // the restore that follows.
    const std::int32_t display = get_session_mode() != 1 && current_second() != 0 ? 1 : 0;
    if (!guard_jump([&] { (void)update_run_guarded(1, display, 1, 1); })) error_mark_handled();
}

// The update run after a restore that started the working set: false when it failed.
bool archive_post_update() {
    // Unlike the update before the restore, a failure here counts: archive_run_guarded takes false
    // as a failed restore and rolls its checkpoint back, although the file itself was read.
    bool done = guard_jump([] { (void)update_run_guarded(0, 0, 1, 0); });
    if (!done) error_mark_handled();
    return done;
}

void restore_event_send(std::uint32_t model, std::int32_t value) {
    // The channel is looked up by name before it is created, so one that exists under that name is
    // shared. The pointer is then kept for later events.
    if (restore_state.restored == nullptr) {
        restore_state.restored = event_channel_by_name(ARCHIVE_RESTORE_CHANNEL);
        if (restore_state.restored == nullptr)
            restore_state.restored = event_channel_create(ARCHIVE_RESTORE_CHANNEL);
    }
    const archive_event_record record = {container_record_handle(model), value, 0};
    event_send(restore_state.restored, &record);
}

// Frees the three buffers the context owns and clears their pointers and counts. The open file,
// the kernel data and the override name are left alone; archive_run ends those separately, because
// their treatment differs between success and failure.
void context_free(archive_restore_context& context) {
    mem_free(context.header);
    mem_free(context.items);
    mem_free(context.classes);
    context.header = nullptr;
    context.items = nullptr;
    context.classes = nullptr;
    context.item_count = context.class_count = 0;
}

// Replaces the list of entities for the next walk with a copy, so that the caller may pass a
// temporary such as {node}. Three tags take 12 bytes; an empty list leaves a null pointer and a
// count of 0. The class list in the same context is not touched.
void items_set(archive_restore_context& context, const std::vector<std::uint32_t>& items) {
    mem_free(context.items);
    context.items = nullptr;
    context.item_count = static_cast<std::int32_t>(items.size());
    if (items.empty()) return;
    context.items = static_cast<std::uint32_t*>(
        mem_alloc(context.item_count * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    std::copy(items.begin(), items.end(), context.items);
}

// The counterpart of items_set for the classes of a RESTORE_CLASS walk. The list stays in the
// context until it is replaced or context_free runs, so a later walk still finds it there.
void classes_set(archive_restore_context& context, std::initializer_list<class_id> classes) {
    mem_free(context.classes);
    context.class_count = static_cast<std::int32_t>(classes.size());
    context.classes = static_cast<class_id*>(
        mem_alloc(context.class_count * static_cast<std::int32_t>(sizeof(class_id))));
    std::copy(classes.begin(), classes.end(), context.classes);
}

std::uint32_t walk(archive_restore_context& context, std::int32_t mode, archive_result_list* list,
                   std::int32_t standalone) {
    // The mode travels in the context, not as an argument of the walk, and is overwritten by each
    // call. Code that runs several walks in a row must therefore not expect the first mode to be
    // still there. Callers take a result of 0 as failure.
    context.mode = mode;
    return archive_contents_walk(&context, list, standalone);
}

// The bucket head of a type in the container record: the loaded head, or what a stub head stands
// for; 0 when the bucket is empty.
std::uint32_t bucket_head(std::uint32_t container_tag, std::int32_t type) {
    if (container_tag == 0) return 0;
    entity_tag tag = 0;
    (void)container_bucket_head_ref(container_tag, type, &tag);
    return tag;
}

// Reads class 0 first. If the model is no longer partial after that, the work is done; otherwise
// the targets named by its type 67 entities are gathered into one list and read in a second walk
// of mode 2.
std::uint32_t archive_restore_by_class(archive_restore_context& context, archive_result_list* list,
                                       std::int32_t standalone) {
    classes_set(context, {restore_class(0)});
    std::uint32_t model = walk(context, RESTORE_CLASS, list, standalone);
    if (model == 0 || !entity_flags_bit5(model)) return model;
    std::vector<std::uint32_t> items;
    for (std::uint32_t holder : entities_of_type(context.container_record, 67))
        for (std::uint32_t target : reference_rows_of_67(holder)) items.push_back(target);
    items_set(context, items);
    return walk(context, 2, list, standalone);
}

std::uint32_t archive_restore_object(std::uint32_t entity, archive_restore_context& context,
                                     archive_result_list* list, std::int32_t standalone) {
    const std::uint32_t section_object = archive_inner::section_object_of(entity);
    persistent_object* object = store_handle_object(section_object);
    // An object that is already read in needs no walk, and the model's id is returned as for a
    // success. For a stub, context.object and context.current_entry are overwritten and stay so,
    // hence a caller must have finished with the earlier object before it comes here.
    if (object == nullptr || !object_is_stub(object)) return context.model;
    context.object = section_object;
    context.current_entry = archive_entry_for_object(context.model_file, object);
    return walk(context, RESTORE_OBJECT, list, standalone);
}

// Works in two stages: first the chain of type 62 entities is read node by node, then the elements
// of their lists are read together. The version fixups come last, elements before nodes, with the
// version read at the start.
void archive_restore_nodes(archive_restore_context& context, archive_result_list* list,
                           std::int32_t standalone) {
    const std::int32_t version = container_version(context.model);
    for (std::uint32_t node = bucket_head(context.container_record, 62); node != 0;) {
        items_set(context, {node});
        if (walk(context, 2, list, standalone) == 0 || list->failed) return;
        // The successor is asked for after the walk, when the node has been read. The chain is
        // followed as long as the next node is a stub: for A, B, C with C already loaded, A and B
        // are walked and the loop ends at C.
        const std::uint32_t next = entity_successor_of(node);
        const persistent_object* next_object = store_handle_object(next);
        node = next_object != nullptr && object_is_stub(next_object) ? next : 0;
    }
    // Collected again from the bucket, so that nodes which were loaded before and stopped the loop
    // above are covered by the element list and the fixups too.
    const std::vector<std::uint32_t> nodes = entities_of_type(context.container_record, 62);
    std::vector<std::uint32_t> elements;
    for (std::uint32_t node : nodes)
        for (std::uint32_t element : entity_list_elements_of(node)) elements.push_back(element);
    if (!elements.empty()) {
        items_set(context, elements);
        // If this walk gives 0, the elements get no fixup, while the nodes, read in the first
        // stage, still get theirs below.
        if (walk(context, 2, list, standalone) != 0)
            for (std::uint32_t element : elements) archive_entity_fixup_any(element, version);
    }
    for (std::uint32_t node : nodes) archive_entity_fixup_any(node, version);
}

// The member lists of the kernel body entities (type 70, subtype 0) among the object's references
// are restored together; each body then releases its lists. The model, or 0.
std::uint32_t kernel_body_lists_restore(archive_restore_context& context,
                                        const std::vector<std::uint32_t>& references,
                                        archive_result_list* list, std::int32_t standalone) {
    std::vector<std::uint32_t> bodies;
    std::vector<std::uint32_t> lists;
    for (std::uint32_t reference : references) {
        const persistent_object* object = store_handle_object(reference);
        // The stub test comes before the questions about type and subtype, so these are put to
        // entities that have been read in. Stubs and missing objects are passed over.
        if (object == nullptr || object_is_stub(object) || entity_type(reference) != 70 ||
            entity_subtype(reference) != 0)
            continue;
        bodies.push_back(reference);
        // A body holds up to two lists, and 0 marks an absent one. Two bodies with the pairs (5,
        // 0) and (7, 9) give the common list 5, 7, 9, read in one walk.
        std::uint32_t first = 0, second = 0;
        definition_pair_get(reference, &first, &second);
        for (std::uint32_t held : {first, second})
            if (held != 0) lists.push_back(held);
    }
    // No bodies is a success, not a failure: the model's id is returned, because the caller takes
    // 0 as the end of the restore.
    if (bodies.empty()) return context.model;
    items_set(context, lists);
    const std::uint32_t model = walk(context, 2, list, standalone);
    // The pairs are released after the walk has read the lists. When the walk gives 0 they are
    // kept, and the failure is passed up.
    if (model != 0)
        for (std::uint32_t body : bodies) definition_pair_release(body);
    return model;
}

// Restore for a referencing model: the classes it needs, then the entities the object names.
std::uint32_t archive_restore_referencing(archive_restore_context& context,
                                          archive_result_list* list, std::int32_t standalone,
                                          bool class_first) {
    // Chooses the classes by what is already there. Without an entity container classes 1 to 5 are
    // read; with one whose bucket 55 has a head, classes 2 to 5; otherwise none, the count stays 0
    // and the class walk below is skipped with model still holding context.model.
    std::uint32_t model = context.model;
    if (context.container_record == 0)
        classes_set(context, {restore_class(1), restore_class(2), restore_class(3),
                              restore_class(4), restore_class(5)});
    else if (bucket_head(context.container_record, 55) != 0)
        classes_set(context,
                    {restore_class(2), restore_class(3), restore_class(4), restore_class(5)});
    if (context.class_count > 0 && (model = walk(context, RESTORE_CLASS, list, standalone)) == 0)
        return 0;
    if (class_first && (model = archive_restore_by_class(context, list, standalone)) == 0) return 0;
    // An object that no longer exists does not end the restore. It is noted in the list, and by
    // clearing context.object the restore goes on as if no object had been named, which reads the
    // rest of the model.
    if (context.object != 0 && store_handle_object(context.object) == nullptr) {
        archive_result_add(context.file_name, ARCHIVE_OBJECT_GONE, list);
        context.object = 0;
    }
    if (context.object == 0) {
        if ((model = walk(context, RESTORE_REST, list, standalone)) == 0) return 0;
        for (std::uint32_t entity : entities_of_type(context.container_record, 138))
            archive_restore_object(entity, context, list, standalone);
        return model;
    }
    std::vector<std::uint32_t> items;
    std::vector<std::uint32_t> definitions;
    std::int32_t named_count = 0;
    std::uint32_t* named_tags = nullptr;
    // This must happen while context.object still names the caller's object, since
    // archive_restore_object below overwrites it. The array that comes back is copied into a
    // vector and freed at once, so that later errors have nothing of it to release.
    collect_named_attributes({context.object, &named_count, &named_tags});
    const std::vector<std::uint32_t> named_list(named_tags, named_tags + named_count);
    mem_free(named_tags);
    // Sorts the references three ways: missing ones are dropped, stubs go into the next walk, and
    // loaded ones of type 138 are kept for archive_restore_object at the end. The type is not
    // asked of a stub, so a type 138 entity that is still a stub lands in items.
    for (std::uint32_t named : named_list) {
        const persistent_object* object = store_handle_object(named);
        if (object == nullptr) continue;
        if (object_is_stub(object))
            items.push_back(named);
        else if (entity_type(named) == 138)
            definitions.push_back(named);
    }
    if (const std::uint32_t head = bucket_head(context.container_record, 11)) items.push_back(head);
    items_set(context, items);
    if ((model = walk(context, 2, list, standalone)) == 0) return 0;
    // The full list of references is passed, not just items: the function looks at loaded bodies
    // alone, and references that were stubs before the walk above may have become such bodies
    // through it.
    if ((model = kernel_body_lists_restore(context, named_list, list, standalone)) == 0) return 0;
    if (!list->failed) archive_restore_nodes(context, list, standalone);
    // Runs whether or not the list is marked failed, and before the definitions, because
    // archive_restore_object changes the object and the entry in the context that is passed here.
    archive_version_fixups(&context, list);
    if (!list->failed)
        for (std::uint32_t definition : definitions)
            archive_restore_object(definition, context, list, standalone);
    return model;
}

// The dispatch by mode: the model's container id, or 0.
std::uint32_t dispatch(archive_restore_context& context, std::int32_t mode, std::int32_t class_arg,
                       bool class_first, bool was_partial, archive_result_list* list,
                       std::int32_t standalone) {
    // Several modes need more than one walk. Where a second step depends on the model's buckets,
    // these are looked at after the first walk, so that what it brought in is seen.
    switch (mode) {
        case RESTORE_FULL:
        case RESTORE_REST: {
            std::uint32_t model = 0;
            // The way by class is for a model that was not partial before this run. If it is still
            // partial afterwards, its id is returned without the type 138 pass; otherwise that
            // pass follows, as it does after the direct walk.
            if (class_first && !was_partial) {
                model = archive_restore_by_class(context, list, standalone);
                if (model == 0) return 0;
                if (entity_flags_bit5(model)) return model;
            } else {
                model = walk(context, mode, list, standalone);
                if (model == 0) return 0;
            }
            for (std::uint32_t entity : entities_of_type(context.container_record, 138))
                archive_restore_object(entity, context, list, standalone);
            return model;
        }
        case RESTORE_CLASS:
            classes_set(context, {static_cast<class_id>(class_arg)});
            return walk(context, RESTORE_CLASS, list, standalone);
        case RESTORE_OWNERS: {
            const std::uint32_t model = walk(context, RESTORE_OWNERS, list, standalone);
            // The head of bucket 11 is looked up after the owners have been read and then gets a
            // walk of its own. An empty bucket ends the mode with the first walk's result.
            const std::uint32_t head = bucket_head(context.container_record, 11);
            if (model == 0 || head == 0) return model;
            items_set(context, {head});
            return walk(context, 2, list, standalone);
        }
        case RESTORE_ALL_BUT_RECORDS:
        case RESTORE_OBJECT:
        case RESTORE_RECORDS:
            return walk(context, mode, list, standalone);
        case RESTORE_REFERENCING:
            return archive_restore_referencing(context, list, standalone, class_first);
        // Walks as RESTORE_CLASS with class 1 and then leaves a mark in the model's flags. The
        // flags are read after the walk, so that bits it has set are kept when the new one is
        // added.
        case RESTORE_CLASS_1: {
            classes_set(context, {restore_class(1)});
            const std::uint32_t model = walk(context, RESTORE_CLASS, list, standalone);
            if (model != 0)
                model_file_flags_set(model, model_file_flags(model) | MODEL_FLAG_MODE_200);
            return model;
        }
        case RESTORE_CLASSES_1_6:
            classes_set(context, {restore_class(1), restore_class(6)});
            return walk(context, 7, list, standalone);
        default:
            report_error(__FILE__, __LINE__, "restore mode %d is not one a model file is read in",
                         mode);
    }
}

// The object of mode 6 must stand under a name object that has a value.
bool name_object_has_value(std::uint32_t object) {
    const name_object* name = object != 0 ? handle_name_object(object) : nullptr;
    return name != nullptr && name_object_state(name) != 0;
}

bool handled_code(message_code code) {
    // Accepts a whole block of 1000 codes for file failures, from FILE_STATUS_BASE up to
    // FILE_STATUS_BASE + 999, the block into which failure_code maps the file layer's negative
    // statuses.
    if (code >= FILE_STATUS_BASE && code <= FILE_STATUS_BASE + 999) return true;
    return std::find(std::begin(HANDLED_CODES), std::end(HANDLED_CODES), code) !=
           std::end(HANDLED_CODES);
}

// The success path of archive_run after the dispatch: what is kept of the file, the clean-up of
// the model's node list, the header's status bits.
void run_finish(archive_restore_context& context, std::uint32_t model) {
    // Called inside the guard of archive_run, so an error in here still turns the restore into a
    // failed one. The stamp is stored while the file record is open; a later restore of the same
    // model compares the file against it.
    persistent_object* model_file = context.model_file;
    if (model_file != nullptr)
        object_word_set(model_file, MODEL_FILE_STAMP,
                        static_cast<std::uint32_t>(context.file->stamp));
    file_record* file = context.file;
    // The context gives the file up before it is closed. If the close or a later step raises an
    // error, the failure path of archive_run sees null and does not close the file a second time.
    context.file = nullptr;
    (void)close_binary_file_normal(file);
    if (model_file == nullptr) return;
    const std::uint32_t flags = model_file_flags(model);
    entity_tag stood_for = 0;
    // The clean-up is done once per model: MODEL_FLAG_BUCKET_134 is set after it and keeps later
    // restores out. It also waits until the containers are restored and bucket 134 holds
    // something, so a restore of a few parts leaves it for a later one.
    if ((flags & MODEL_FLAG_BUCKET_134) == 0 && (flags & MODEL_FLAG_CONTAINERS) != 0 &&
        context.container_record != 0 &&
        container_bucket_head_ref(context.container_record, 134, &stood_for) != 0) {
        // The clean-up runs with the model as current container, and the earlier one comes back
        // right after. The flags are then read afresh instead of using the copy above, so that
        // changes made during the clean-up are not lost.
        const std::uint32_t saved = current_container();
        set_current_container_raw(model);
        feature_nodes_clean_up(model);
        model_bucket_134_release(model);
        set_current_container_raw(saved);
        model_file_flags_set(model, model_file_flags(model) | MODEL_FLAG_BUCKET_134);
    }
    const std::int32_t status = model_file_header_unit(model_file, MODEL_FILE_HEADER_STATUS_UNIT);
    // Moves the status from bit 0 to bit 1 and keeps the other bits: 1 becomes 2, 5 becomes 6. A
    // status with bit 0 clear is left as it stands, so a second run changes nothing.
    if ((status & 1) != 0)
        model_file_header_unit_set(model_file, MODEL_FILE_HEADER_STATUS_UNIT, (status & ~1) | 2);
}
}  // namespace

// ---- Flags of the model-file record
// -----------------------------------------------------------------

std::uint32_t model_file_flags(std::uint32_t container_id) {
    // A container without a model-file record reads as flags 0, so the tests below can be asked
    // about an ordinary container. The setter is stricter and raises an error in that case.
    const persistent_object* record = model_file_of(container_id);
    return record != nullptr ? object_word(record, MODEL_FILE_FLAGS) : 0;
}

void model_file_flags_set(std::uint32_t container_id, std::uint32_t flags) {
    persistent_object* record = model_file_of(container_id);
    if (record == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_UNKNOWN_CONTAINER,
                          "container %u has no model file", container_id);
    // An unchanged value is not written, which spares the record a write when a caller sets a bit
    // that is already there.
    if (object_word(record, MODEL_FILE_FLAGS) != flags)
        object_word_set(record, MODEL_FILE_FLAGS, flags);
}

static bool all_set(std::uint32_t flags, std::uint32_t mask) {
    // True when the flags contain the complete mask, not just part of it: for mask 6, flags 7 pass
    // and flags 4 do not. Bits outside the mask play no part.
    return (flags & mask) == mask;
}

std::uint8_t entity_flags_bit5(std::uint32_t container_id) {
    return (model_file_flags(container_id) & MODEL_FLAG_PARTIAL) != 0 ? 1 : 0;
}
std::uint8_t entity_flags_has_mask(std::uint32_t container_id) {
    return all_set(model_file_flags(container_id), MODEL_MASK_A) ? 1 : 0;
}
std::uint8_t entity_flags_has_100080(std::uint32_t container_id) {
    return all_set(model_file_flags(container_id), MODEL_FLAG_MODEL_RECORD | MODEL_FLAG_RECORDS)
               ? 1
               : 0;
}
std::uint8_t entity_has_flag_mask_b(std::uint32_t container_id) {
    return all_set(model_file_flags(container_id), MODEL_MASK_B) ? 1 : 0;
}
std::uint8_t entity_flags_bit19(std::uint32_t container_id) {
    return (model_file_flags(container_id) & MODEL_FLAG_OWNER_TOLD) != 0 ? 1 : 0;
}
std::uint8_t entity_flags_equal_1024(std::uint32_t container_id) {
    if (container_id == 0) return 0;
    // Looks at the bits of MODEL_FULL_RESTORE_MASK and wants exactly MODEL_FLAG_OWNERS among them.
    // A further bit of the mask makes the answer 0, whereas bits outside it are ignored.
    return (model_file_flags(container_id) & MODEL_FULL_RESTORE_MASK) == MODEL_FLAG_OWNERS ? 1 : 0;
}
// Takes the flags word itself, unlike its neighbours, which take a container id. Both are plain
// 32-bit numbers, so the compiler does not notice a mix-up.
std::uint8_t model_file_fully_restored(std::uint32_t flags) {
    return all_set(flags, MODEL_FULL_RESTORE_MASK) ? 1 : 0;
}

// Refreshes the occurrences of the model's owner once, as soon as the bits of MODEL_MASK_A are
// complete. The flag is set before the refresh, so a call that comes back here during it returns
// at the test above.
void entity_mark_flag_80000(std::uint32_t container_id) {
    const persistent_object* record = model_file_of(container_id);
    if (record == nullptr) return;
    const std::uint32_t flags = object_word(record, MODEL_FILE_FLAGS);
    if ((flags & MODEL_FLAG_OWNER_TOLD) != 0 || !all_set(flags, MODEL_MASK_A)) return;
    model_file_flags_set(container_id, flags | MODEL_FLAG_OWNER_TOLD);
    (void)occurrences_refresh(object_word(record, MODEL_FILE_OWNER), 0);
}

void container_file_prepare(std::uint32_t container) {
    // A full restore is run for a model that is partial and has the bits of MODEL_MASK_A. In the
    // other cases there is nothing to read, and the owner is told if that is still due.
    if (!entity_flags_bit5(container) || !entity_flags_has_mask(container)) {
        entity_mark_flag_80000(container);
        return;
    }
    char* name = container_name(container);
    const char* text = name != nullptr ? name : "";
    archive_result_list result = {};
    (void)archive_run_guarded(text, RESTORE_FULL, &result);
    if (result.failed) {
        // Name and list are released before the error is raised, because report_error unwinds and
        // the lines below would not be reached.
        mem_free(name);
        archive_result_clear(&result);
        report_error(__FILE__, __LINE__, "container %u could not be made ready", container);
    }
    // The hook is told just when the restore left messages. The name is freed after that call,
    // since text points into it.
    if (result.count > 0) (void)archive_hook_call(text, 0, &result);
    archive_result_clear(&result);
    mem_free(name);
}

// ---- Hooks
// ------------------------------------------------------------------------------------------

std::uint8_t restore_in_progress() {
    return restore_state.in_progress;
}

void archive_hook_set(archive_hook_fn hook) {
    restore_state.hook = hook;
}

std::int32_t archive_hook_call(const char* name, std::int32_t zero, archive_result_list* list) {
    // With no hook set the answer is 0, the same as from a hook that returns 0.
    return restore_state.hook != nullptr ? restore_state.hook(name, zero, list) : 0;
}

// Hands back the earlier function, so that a caller can install its own for a while and then put
// the other one back.
archive_confirm_fn archive_restore_confirm_set(archive_confirm_fn confirm) {
    const archive_confirm_fn previous = restore_state.confirm;
    restore_state.confirm = confirm;
    return previous;
}

archive_confirm_fn archive_restore_confirm_get() {
    return restore_state.confirm;
}

std::int32_t archive_restore_agree(const char*) {
    return 1;
}

std::uint8_t archive_restore_all() {
    // The environment switch comes first and decides alone when it is on. Otherwise the setting
    // must be exactly 1; value starts at 0, so a lookup that leaves it untouched means no.
    if (switch_on(restore_state.restore_all, RESTORE_ALL_SWITCH)) return 1;
    std::int32_t value = 0;
    (void)setting_lookup(RESTORE_ALL_SETTING, SETTING_INT, 0, &value);
    return value == 1 ? 1 : 0;
}

// The code a failed restore is noted by: an object stream that failed because its file could not
// be read is told by the file layer's reason, which names the system's error.
static message_code failure_code() {
    const message_code code = last_error_code();
    const std::int32_t file_status = archive_stream_file_failure();
    // Turns the negative status into a code above the base: -13 gives FILE_STATUS_BASE + 13, which
    // handled_code recognises. An error other than STORE_STREAM_IO keeps its own code even if a
    // file status is present.
    return code == STORE_STREAM_IO && file_status < 0 ? FILE_STATUS_BASE - file_status : code;
}

// ---- The driver
// -------------------------------------------------------------------------------------

std::uint32_t archive_run(const char* name, const char* const* expected_names, std::int32_t mode,
                          archive_result_list* list, std::uint32_t object, std::int32_t class_arg,
                          std::int32_t standalone) {
    const std::int32_t timer = timer_new(1);
    // Gathers the messages of this run apart from the caller's list; both endings merge them into
    // it and then free this one.
    archive_result_list local = {};
    // Tested before the checkpoint and the file are opened, so the timer is the one thing to give
    // back. The refusal shows in the result 0 alone; no code goes into the list.
    if (mode == RESTORE_OBJECT && !name_object_has_value(object)) {
        timer_free(timer);
        return 0;
    }
    archive_restore_context context = {};
    // In mode RESTORE_OBJECT the object is held back here and entered into the context just before
    // the dispatch, as section_object. The other modes carry it from the start.
    context.object = mode == RESTORE_OBJECT ? 0 : object;
    // An entity that keeps its object in a section of its own stands for that object.
    const std::uint32_t kept_in_section =
        mode == RESTORE_OBJECT ? archive_inner::section_object_of(object) : 0;
    const std::uint32_t section_object = kept_in_section != 0 ? kept_in_section : object;
    context.expected_names = expected_names;
    context.result_list = list;
    context.file_name = name;
    RestoreCheckpoint saved;
    checkpoint_begin(saved);

    char* override_name = nullptr;
    std::uint32_t loaded = 0;
    std::int32_t kernel_data_held = 0;  // a loaded model's list of bodies, not this restore's
    // The directory mode becomes a full restore under a name made from the file's directory. No
    // loaded model is looked up, so loaded stays 0 and the comparisons with a loaded model are
    // skipped.
    if (mode == RESTORE_DIRECTORY) {
        char* directory = nullptr;
        const std::int32_t status = file_name_split(name, &directory, nullptr, nullptr);
        if (status != 0) {
            // This stands outside the guard, so the checkpoint has to be undone by hand before the
            // error is reported.
            checkpoint_undo(saved);
            archive_inner::status_report(__FILE__, __LINE__, status, "the directory of", name);
        }
        override_name = model_file_name_for_directory(directory);
        mem_free(directory);
        context.name_override = override_name;
        mode = RESTORE_FULL;
    } else {
        const std::uint32_t held = container_by_name(name);
        // A container that merely has the same name but no model-file record does not count as a
        // loaded model.
        loaded = held != 0 && model_file_record_of(held) != nullptr ? held : 0;
    }

    bool was_partial = false;
    bool loaded_at_start = loaded != 0;
    progress_record* progress = nullptr;
    std::uint32_t model = 0;
    // What the failure path must release (file, buffers, progress record, kernel data) is declared
    // outside and captured by reference, so it is still reachable after an error has left this
    // function midway.
    const bool finished = guard_jump([&] {
        if (standalone != 0) {
            progress = progress_record_make(name);
            progress_hook_a_set(progress_record_step, progress);
            progress_hook_b_set(progress_reads_count, progress);
        }
        // The session-wide choice turns the requested mode into a full restore, except for a
        // single object. As mode is captured by reference, the choice of the timing line at the
        // end sees the changed value too.
        if (mode != RESTORE_OBJECT && archive_restore_all() != 0) mode = RESTORE_FULL;
        context.file = open_binary_file(name, 0);
        if (context.file == nullptr)
            report_error_code(__FILE__, __LINE__, ARCHIVE_NOT_MODEL_FILE,
                              "the host refused to open %s", name);
        archive_open_notify(&context.file);
        stream_unit_set(context.file->unit);
        if (loaded != 0) {
            context.model = loaded;
            // Recorded before the walks change the flags: both the dispatch and the closing
            // message ask what the model was like at the start.
            was_partial = entity_flags_bit5(loaded) != 0;
            context.model_file = model_file_record_of(loaded);
            context.container_record = object_word(context.model_file, MODEL_FILE_ENTITY_CONTAINER);
            context.kernel_data =
                static_cast<std::int32_t>(object_word(context.model_file, MODEL_FILE_KERNEL_DATA));
            kernel_data_held = context.kernel_data;
            const char* held_name = container_name_peek(loaded);
            if (!file_names_same_file(file_record_display_name(context.file), held_name))
                report_error_code(__FILE__, __LINE__, ARCHIVE_NAME_OTHER_FILE,
                                  "%s is loaded from another file than %s",
                                  archive_inner::shown_name(held_name).c_str(),
                                  archive_inner::shown_name(name).c_str());
            const auto kept_stamp =
                static_cast<std::int32_t>(object_word(context.model_file, MODEL_FILE_STAMP));
            // A stamp of 0 on either side means that there is nothing to compare. Stamps 0 and 120
            // pass, 120 and 120 pass, 118 and 120 refuse the file, since a partly loaded model
            // must not be completed from different contents.
            if (context.file->stamp != 0 && kept_stamp != 0 && context.file->stamp != kept_stamp)
                report_error_code(__FILE__, __LINE__, ARCHIVE_FILE_CHANGED,
                                  "%s changed since its model was loaded",
                                  archive_inner::shown_name(name).c_str());
            if (mode == RESTORE_OBJECT)
                context.current_entry = archive_entry_for_object(
                    context.model_file, store_handle_object(section_object));
        }
        context.header = archive_header_read(context.file);
        // Bit value 4 of the section word switches the reading by class off: a word of 3 gives
        // true, a word of 4 or 6 gives false.
        const bool class_first =
            (archive_header_unit(context.header, ARCHIVE_AT_SECTION_WORD) & 4) == 0;
        // Concerns a restore nested in another one: a file of a different version is read in full
        // if the switch asks for it. The switch stands last in the condition, so the environment
        // is not looked at before the other tests have passed.
        if (standalone == 0 &&
            archive_header_unit(context.header, ARCHIVE_AT_VERSION) != ARCHIVE_VERSION_CURRENT &&
            mode != RESTORE_OBJECT && switch_on(restore_state.nested_full, RESTORE_NESTED_SWITCH))
            mode = RESTORE_FULL;
        if (mode == RESTORE_OBJECT) context.object = section_object;
        model = dispatch(context, mode, class_arg, class_first, was_partial, &local, standalone);
        // Turns an empty result into an error, so that it takes the same way back as any other
        // failure. The failure path does not note this code, as the list may already hold the
        // actual reason.
        if (model == 0)
            report_error_code(__FILE__, __LINE__, ARCHIVE_NOTHING_RESTORED,
                              "nothing of %s was restored",
                              archive_inner::shown_name(name).c_str());
        run_finish(context, model);
    });

    if (!finished) {
        // Taken first, while the last error is still the one that ended the guarded part, before
        // the clean-up below makes further calls.
        const message_code code = failure_code();
        archive_result_merge(list, &local);
        if (standalone != 0) {
            progress_hook_a_set(nullptr, nullptr);
            progress_hook_b_set(nullptr, nullptr);
        }
        if (code != ARCHIVE_NOTHING_RESTORED) archive_result_note(name, code, list);
        if (handled_code(code)) error_mark_handled();
        archive_result_free(&local, 0);
        // The file is null here if it was not opened or if run_finish had already taken it over;
        // otherwise it is abandoned, not closed in the normal way.
        if (context.file != nullptr) (void)close_binary_file_abandon(context.file);
        // The kernel's list of the bodies this restore read lies outside the checkpoint: it goes
        // here, or every refused archive would leave one behind for the rest of the run.
        if (context.kernel_data != 0 && context.kernel_data != kernel_data_held) {
            std::int32_t ignored = 0;
            kernel_entry_086(&context.kernel_data, &ignored);
        }
        context_free(context);
        progress_record_free(progress);
        mem_free(override_name);
        checkpoint_undo(saved);
        timing_line(timer, "Restore failed:", name);
        return 0;
    }

    archive_result_merge(list, &local);
    archive_result_free(&local, 0);
    // The walk can ask for the kernel data to be dropped. The word in the model-file record is
    // then set to 0 as well, because a later restore of this model would otherwise take the old
    // value from it into its context.
    if (context.delete_kernel_data != 0 && context.kernel_data != 0) {
        kernel_wrapper_086(context.kernel_data);
        if (context.model_file != nullptr)
            object_word_set(context.model_file, MODEL_FILE_KERNEL_DATA, 0);
    }
    const std::uint32_t flags = model_file_flags(model);
    context_free(context);
    checkpoint_keep(saved);
    if (standalone != 0) {
        progress_hook_a_set(nullptr, nullptr);
        progress_hook_b_set(nullptr, nullptr);
    }
    progress_record_free(progress);
    mem_free(override_name);
    // A class_arg of -1, as archive_run_guarded passes it, means that no class was named. From 0
    // on the class name heads the line, whatever the mode.
    if (class_arg >= 0)
        timing_line(timer, class_name(static_cast<class_id>(class_arg)), name);
    else if (mode == RESTORE_CLASS_1)
        timing_line(timer, "Restored (class 1):", name);
    else if (mode == RESTORE_OBJECT)
        timing_line(timer, "Restored object:", name);
    else
        timing_line(timer, "Restored:", name);
    // Warns when the model was new or partial at the start. One that was loaded and complete
    // before this run gets no second warning, nor does one that is read-only or still partial now.
    if ((flags & MODEL_FLAG_WARN_PARTLY) != 0 && (was_partial || !loaded_at_start) &&
        (flags & (MODEL_FLAG_READ_ONLY | MODEL_FLAG_PARTIAL)) == 0)
        archive_result_record(name, ARCHIVE_PARTLY_LOADED, list);
    return model;
}

// Puts a second frame around archive_run, whose own checkpoint is closed when it returns. The
// outer one also covers the retry and the closing update, so a restore that was read well can
// still be taken back. The result list is cleared here, so earlier messages of the caller are
// lost.
std::uint32_t archive_run_guarded(const char* name, std::int32_t mode, archive_result_list* list) {
    archive_messages_register();
    const std::int32_t timer = timer_new(1);
    archive_pre_update();
    archive_result_clear(list);
    if (!archive_name_usable(name)) {
        // Picks the reason for the refusal: if a container bears the name it belongs to another
        // file, otherwise the name is in use elsewhere. Neither the checkpoint nor the progress
        // mark is set yet, so returning needs no undoing.
        archive_result_note(
            name, container_exists_by_name(name) ? ARCHIVE_NAME_OTHER_FILE : ARCHIVE_NAME_IN_USE,
            list);
        timing_line(timer, "Restore refused:", name);
        list->failed = 1;
        return 0;
    }
    kernel_session_prepare(KERNEL_RESTORE_TEXT, 1, 0, 0);
    RestoreCheckpoint saved;
    checkpoint_begin(saved);
    bool set_started = false;
    std::uint32_t model = 0;
    const bool finished = guard_jump([&] {
        // Set after archive_pre_update, which would otherwise skip its update. While it is 1,
        // entity_archive_state calls archive_run directly instead of opening another guarded
        // restore.
        restore_state.in_progress = 1;
        clear_pending_list();
        set_started = working_set_start_if_idle();
        model = archive_run(name, nullptr, mode, list, 0, -1, 1);
        // A file whose records could not be converted gets a second run without them. The failed
        // mark is cleared for it, but the message of the first run stays in the list. The
        // directory mode has no such retry.
        if (mode != RESTORE_DIRECTORY && model == 0 &&
            archive_result_first_code(list) == ARCHIVE_RECORDS_NOT_CONVERTED) {
            list->failed = 0;
            model = archive_run(name, nullptr, RESTORE_ALL_BUT_RECORDS, list, 0, -1, 1);
        }
    });
    bool failed = !finished || model == 0;
    if (!failed) {
        (void)store_confirm_hook_set(saved.confirm);
        // If nothing was current before, the restored model becomes current in both places;
        // otherwise the caller gets back the containers it had.
        if (saved.current == 0) {
            set_current_second_raw(model);
            set_current_container_raw(model);
        } else {
            containers_restore(saved);
        }
        drop_pending_list();
        if (set_started && !archive_post_update()) failed = true;
    }
    if (failed) {
        const message_code code = failure_code();
        // Separates an error that unwound to this guard from a run that returned 0. In both cases
        // ARCHIVE_NOTHING_RESTORED stays out of the list; the second case also passes over a code
        // of 0, where there is no error to name.
        if (!finished) {
            if (code == ARCHIVE_NOTHING_RESTORED)
                error_mark_handled();
            else
                archive_result_note(name, code, list);
        } else if (code != 0 && code != ARCHIVE_NOTHING_RESTORED) {
            archive_result_note(name, code, list);
        }
        checkpoint_undo(saved);
        // Follows the rollback, so that the containers are set once the entities are back as they
        // were before the restore.
        containers_restore(saved);
        model = 0;
    } else {
        // The mark is released directly and not through checkpoint_keep, which would put the old
        // containers back and undo the choice made above when none was current.
        const message_code code = checkpoint_release(saved.mark, nullptr);
        if (code != 0)
            report_error_code(__FILE__, __LINE__, ARCHIVE_CHECKPOINT_FAILED,
                              "the restore's checkpoint could not be released (status %d)", code);
    }
    timing_line(timer, model != 0 ? "Restore of" : "Restore failed:", name);
    msg_printf("\n");
    // Cleared on success and failure alike, and before the event goes out, so that a receiver
    // asking restore_in_progress is told 0.
    restore_state.in_progress = 0;
    if (model == 0) {
        list->failed = 1;
        return 0;
    }
    restore_event_send(model, mode == RESTORE_CLASSES_1_6 ? 3 : 1);
    archive_result_finish(list);
    return model;
}

// Makes sure that the model's records are there and returns 0, or the first code of the list when
// that failed. Success is read from list.failed; the model id returned by either restore call is
// not used.
std::int32_t entity_archive_state(std::uint32_t container_handle) {
    const std::uint32_t container = handle_container(container_handle);
    if (all_set(model_file_flags(container), MODEL_FLAG_RECORDS | MODEL_FLAG_CONTAINERS)) return 0;
    char* name = container_name(container);
    archive_result_list list = {};
    // Inside a running restore the driver is called with standalone 0: no progress hooks are set,
    // and the running restore's guard, working set and progress mark stay in charge.
    if (restore_state.in_progress)
        (void)archive_run(name, nullptr, RESTORE_RECORDS, &list, 0, -1, 0);
    else
        (void)archive_run_guarded(name, RESTORE_RECORDS, &list);
    mem_free(name);
    std::int32_t code = 0;
    if (!list.failed) {
        const persistent_object* record = model_file_of(container);
        if (record != nullptr) model_links_register(object_word(record, MODEL_FILE_MODEL_RECORD));
    } else {
        code = archive_result_first_code(&list);
    }
    archive_result_clear(&list);
    return code;
}

// ---- The frame for the entity-level restores
// -----------------------------------------------------

void archive_inner::restore_checkpoint_begin(restore_checkpoint& saved) {
    checkpoint_begin(saved);
}
void archive_inner::restore_checkpoint_keep(restore_checkpoint& saved) {
    checkpoint_keep(saved);
}
void archive_inner::restore_checkpoint_undo(restore_checkpoint& saved) {
    checkpoint_undo(saved);
}
// Offered separately because restore_checkpoint_undo leaves the containers alone; after an undo
// the caller uses this to get them back, as archive_run_guarded does.
void archive_inner::restore_containers_back(const restore_checkpoint& saved) {
    containers_restore(saved);
}
// The leading :: in these forwarders is needed: without it the name would be found in
// archive_inner first, and the function would call itself without end.
void archive_inner::archive_pre_update() {
    ::archive_pre_update();
}
bool archive_inner::working_set_start_if_idle() {
    return ::working_set_start_if_idle();
}
bool archive_inner::archive_post_update() {
    return ::archive_post_update();
}
void archive_inner::timing_line(std::int32_t timer, const char* what, const char* name) {
    ::timing_line(timer, what, name);
}
// Returns the earlier value, so that nested frames can put it back instead of clearing a mark that
// an outer restore has set.
std::uint8_t archive_inner::restore_in_progress_set(std::uint8_t on) {
    const std::uint8_t previous = restore_state.in_progress;
    restore_state.in_progress = on;
    return previous;
}
