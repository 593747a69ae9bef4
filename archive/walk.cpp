// The contents walk of a restore: which sections of the open archive the walk mode reads, the
// loader of each section kind, the kernel's section first, and what follows the sections (model
// and containers records, kernel data, the session settings, the upgrade, the owner's
// notification). Every refusal is a report that unwinds to the guard of archive_run.
#include <cstring>

#include "access/access.h"
#include "app/app.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "entitydb/containers.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "model/upgrade/restore_steps.h"
#include "model/upgrade/upgrade.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "objdb/stored_records.h"
#include "occurrence/occurrence.h"
#include "occurrence/placed_files.h"
#include "runtime/config.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "services/features/features.h"

using archive_inner::setting_word;

namespace {
using loader_fn = void (*)(archive_restore_context* context);
// One row of SECTION_LOADERS. section_read scans the rows until the kind matches or the row of
// kind 0 ends the table, so a new loader must stand before that last row.
struct section_loader {
    std::int32_t kind;
    loader_fn load;
};

struct WalkState {
    std::int8_t section_override = -1;  // SECTION_OVERRIDE_SWITCH, read once (-1 not yet)
};
// One object shared by the walks of the process. constinit makes the compiler reject an
// initialiser that would need code at start-up, so the -1 is in place before any dynamic
// initialisation runs.
constinit WalkState walk_state;

// The three session globals a walk changes and gives back on every exit: the current
// containers and the restored-version word.
struct SavedGlobals {
    std::uint32_t current;
    std::uint32_t second;
    std::int32_t restored_version;
};

// Must run before the walk makes its own model current, else the values saved would be the walk's
// and not the caller's.
SavedGlobals globals_save() {
    return {current_container(), current_second(), drawing_session()->restored_version};
}

// Called at the end of a walk, finished or unwound, and also inside fully_restored once the
// upgrade is through. Calling it twice with the same saved values does no harm.
void globals_restore(const SavedGlobals& saved) {
    set_current_second_raw(saved.second);
    set_current_container_raw(saved.current);
    drawing_session()->restored_version = saved.restored_version;
}

// Sets both container words to the same model and saves nothing. The caller's values survive
// because archive_contents_walk took them with globals_save first.
void model_make_current(std::uint32_t model) {
    set_current_second_raw(model);
    set_current_container_raw(model);
}

// The flags live on the model file record, not in the context, so they outlast one walk. They are
// read afresh here because the loaders change them on the way; archive_contents_walk keeps its own
// copy from the start to see what this walk added.
std::uint32_t flags_of(const archive_restore_context* context) {
    return object_word(context->model_file, MODEL_FILE_FLAGS);
}

// Writes only when the word really changes, so setting a flag that is already set does not write
// to the stored object.
void flags_put(archive_restore_context* context, std::uint32_t flags) {
    if (flags_of(context) != flags) object_word_set(context->model_file, MODEL_FILE_FLAGS, flags);
}

void flags_add(archive_restore_context* context, std::uint32_t bits) {
    flags_put(context, flags_of(context) | bits);
}

void flags_clear(archive_restore_context* context, std::uint32_t bits) {
    flags_put(context, flags_of(context) & ~bits);
}

// The header must be in the context by now: archive_sections_read reads it when the caller gave
// none, so code that runs before that step must not call this.
std::int32_t header_unit(const archive_restore_context* context, std::int32_t offset) {
    return archive_header_unit(context->header, offset);
}

std::int32_t stored_version(const archive_restore_context* context) {
    return header_unit(context, ARCHIVE_AT_VERSION);
}

// The name the model file goes by: the override of mode 400, else the file's name.
const char* model_name_of(const archive_restore_context* context) {
    return context->name_override != nullptr ? context->name_override : context->file_name;
}

std::uint32_t entry_word(const persistent_object* entry, std::int32_t word) {
    return object_word(entry, word);
}

// A stored name that differs from the one expected: noted as 641070 while the name check is on,
// else refused with 641032.
void name_mismatch(archive_restore_context* context, const char* expected, const char* stored) {
    // With the check on, control returns to the loop in load_container, so one walk can note
    // several names. With the setting at zero the first mismatch ends the walk.
    if (setting_word(NAME_CHECK_SETTING) != 0) {
        archive_result_add(context->file_name, ARCHIVE_NAME_NOTED, context->result_list);
        return;
    }
    report_error_code(__FILE__, __LINE__, ARCHIVE_NAME_MISMATCH,
                      "the model in %s is named \"%s\", not \"%s\"",
                      archive_inner::shown_name(file_record_display_name(context->file)).c_str(),
                      stored, expected);
}

// Positions the file at a stream section and gives the store and the kernel its stream.
void stream_at(archive_restore_context* context, const persistent_object* entry) {
    // The sections lie wherever the directory says and the loader before has moved the file, so a
    // loader that reads from the stream has to come through here first.
    file_seek_checked(context->file,
                      static_cast<std::int32_t>(entry_word(entry, ARCHIVE_ENTRY_POSITION)));
    stream_unit_set(context->file->unit);
    register_archive_stream_callbacks();
}

// A working set begun for what follows a restore, unless one collects already.
void set_begin_1_if_idle() {
    // The order of the tests matters: whether a set is collecting is asked only when there is a
    // store of working sets.
    if (working_sets_store() != nullptr && set_current_active() == 0) set_begin_1();
}

// The entities a walk in mode 2 restores: each that is still a stub is read from the entities of
// the model's container, which the file is open for, and its handle entry takes the loaded object.
void item_load_if_stub(archive_restore_context* context, std::uint32_t tag) {
    // A handle without an object and an entity that is already loaded are passed over silently. A
    // tag listed twice is therefore read once: at the second turn its handle leads to the loaded
    // object.
    persistent_object* stub = handle_to_object(tag);
    if (stub == nullptr || !object_is_stub(stub)) return;
    persistent_object* loaded = nullptr;
    // Three outcomes count as the same failure: a report raised while reading, no object at all,
    // and an object that is still a stub. guard_jump catches the first, so that the refusal can
    // name the entity and the file.
    if (!guard_jump([&] { loaded = object_refresh(stub); }) || loaded == nullptr ||
        object_is_stub(loaded))
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "entity %u is not among the entities of %s (code %d)", tag,
                          archive_inner::shown_name(context->file_name).c_str(), last_error_code());
    // The refresh may answer another object than the stub. The handle entry is then moved to it,
    // so that holders of the tag reach the loaded entity.
    if (handle_to_object(tag) != loaded) handle_object_set(tag, loaded);
}

// Further classes read into a container that is loaded in part.
entity_tag container_classes_load_more(entity_tag container, std::int32_t count,
                                       const class_id* classes) {
    // The classes are read one call at a time and the answers are dropped. The container comes
    // back unchanged even for a count of zero, so the zero test in load_container passes whenever
    // a container was given.
    for (std::int32_t at = 0; at < count; ++at)
        (void)container_load_more(container, static_cast<std::int32_t>(classes[at]), 0);
    return container;
}

// The unit word of a drawing model: 1 when its container keeps lengths in inches.
std::int32_t unit_word_of(std::uint32_t model) {
    // A model without a settings record gets 0, the same answer as one that keeps another unit.
    const persistent_object* settings = container_settings_record(model);
    return settings != nullptr && object_word(settings, SETTINGS_UNIT_KIND_WORD) == 1 ? 1 : 0;
}

// A model of the old format: its containers and records have layouts that only the model upgrade
// reads, so the upgrade check answers for it.
void old_format_refuse(const archive_restore_context* context) {
    // Starts as null because the check may leave no message; the text is then empty.
    char* message = nullptr;
    model_upgrade_check(&message);
    // The message is copied and freed before the report. The report does not return, so a release
    // placed after it would not run.
    const std::string text = message != nullptr ? message : "";
    mem_free(message);
    report_error_code(__FILE__, __LINE__, ARCHIVE_UPGRADE_MESSAGE, "%s (stored version %d): %s",
                      archive_inner::shown_name(context->file_name).c_str(),
                      stored_version(context), text.c_str());
}

// The stored records of an older model, read from the file into a new model record of the model
// and linked to the model file, so that the model upgrade finds them; a stream that cannot be
// converted is refused with its own code, under which the restore is refused.
void old_stored_records_convert(archive_restore_context* context) {
    const persistent_object* entry = archive_entry_of_kind(context->model_file, SECTION_RECORDS);
    // Without a records section there is nothing to convert, and the caller goes straight on to
    // old_format_refuse.
    if (entry == nullptr) return;
    file_seek_checked(context->file,
                      static_cast<std::int32_t>(entry_word(entry, ARCHIVE_ENTRY_POSITION)));
    // stored_records_convert_old takes no version argument, so the version is handed over here,
    // before the conversion starts.
    stored_records_version_set(stored_version(context));
    std::uint32_t record = 0;
    if (!guard_jump([&] {
            record = model_record_create(context->model, nullptr);
            stored_records_convert_old(context->kernel_data, context->file->unit, record);
        })) {
        // The code is fetched before the error is marked as handled. It goes into the text, while
        // the new report carries ARCHIVE_RECORDS_NOT_CONVERTED as its own code.
        const message_code code = last_error_code();
        error_mark_handled();
        report_error_code(__FILE__, __LINE__, ARCHIVE_RECORDS_NOT_CONVERTED,
                          "the stored records of %s could not be converted (code %d)",
                          archive_inner::shown_name(context->file_name).c_str(), code);
    }
    // Reached only after a conversion that succeeded, so the model file does not point to a record
    // that was filled in part.
    object_word_set(context->model_file, MODEL_FILE_MODEL_RECORD, record);
    flags_add(context, MODEL_FLAG_RECORDS);
}

// The owner section: an object stream whose record is the owner of the model's definitions
// (empty: the model has none). The owner is attached to the model file; its handle is answered.
std::uint32_t owner_section_read(archive_restore_context* context) {
    // Reads from the stream that stream_at has set, so load_owner_section must position the file
    // before it calls this.
    const std::vector<std::uint8_t> bytes = store_stream_read();
    if (bytes.empty()) return 0;
    persistent_object* owner = nullptr;
    // Zero means success. Any other code becomes the code of the refusal, unchanged.
    if (const message_code code = objects_deserialise(bytes.data(), bytes.size(), 0, &owner))
        report_error_code(__FILE__, __LINE__, code, "the owner section of %s was refused",
                          archive_inner::shown_name(context->file_name).c_str());
    object_owner_set(owner, context->model_file);
    return object_to_handle(owner);
}

// ---- Section loaders
// ------------------------------------------------------------------------------

void load_container(archive_restore_context* context) {
    // Set before any entity is read, so that code running during the load sees the version of the
    // file and not that of the session. globals_save holds the old value.
    drawing_session()->restored_version = stored_version(context);
    // One byte longer than the field and filled with zeros, so a name that takes up the whole
    // field still ends with a terminator.
    char stored[ARCHIVE_MODEL_NAME_BYTES + 1] = {};
    std::memcpy(stored, archive_header_bytes(context->header, ARCHIVE_AT_MODEL_NAME),
                ARCHIVE_MODEL_NAME_BYTES);
    model_stored_name_set(context->model_file, stored);
    // The list ends with a null pointer and empty names in it are skipped. Each remaining name
    // must equal the stored one: for a stored "A", the list "", "A" passes, while "A", "B" reports
    // a mismatch for "B".
    if (context->expected_names != nullptr)
        for (const char* const* expected = context->expected_names; *expected != nullptr;
             ++expected)
            if ((*expected)[0] != '\0' && std::strcmp(*expected, stored) != 0)
                name_mismatch(context, *expected, stored);
    if (!model_file_prepared(context->model_file)) model_file_prepare(context->model_file);
    // A link count of 2 is replaced by the directory form of the header less one, so a form of 2
    // gives a count of 1. Other counts stay as they are.
    if (object_word(context->model_file, MODEL_FILE_LINK_COUNT) == 2)
        object_word_set(
            context->model_file, MODEL_FILE_LINK_COUNT,
            static_cast<std::uint32_t>(header_unit(context, ARCHIVE_AT_DIRECTORY_FORM) - 1));
    stream_at(context, context->current_entry);
    file_callbacks_register();
    const char* name = model_name_of(context);
    entity_tag tag = 0;
    // Modes 0 and 4 read the whole container, modes 1 and 7 the listed classes, mode 2 single
    // entities, modes 3 and 300 no classes. Where the context already names a container, modes 0
    // and 4 load its rest and modes 1 and 7 add to it, instead of loading it anew by name.
    switch (context->mode) {
        case 0:
        case 4:
            tag = context->container_record != 0 ? container_load_rest(context->container_record)
                                                 : container_load(name);
            break;
        case 1:
        case 7:
            tag = context->container_record != 0
                      ? container_classes_load_more(context->container_record, context->class_count,
                                                    context->classes)
                      : container_load_classes(name, context->class_count, context->classes);
            break;
        case 2:
            // This mode opens no container by itself. The caller must have put one into the
            // context, else the zero test below refuses the walk.
            tag = context->container_record;
            for (std::int32_t at = 0; at < context->item_count; ++at)
                item_load_if_stub(context, context->items[at]);
            break;
        case 3:
        case 300:
            // Zero classes with a null list: the container itself is obtained, but no class is
            // asked for.
            tag = context->container_record != 0 ? context->container_record
                                                 : container_load_classes(name, 0, nullptr);
            break;
        default:
            report_error(__FILE__, __LINE__, "walk mode %d reads no entity container",
                         context->mode);
    }
    if (tag == 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_NOTHING_RESTORED,
                          "the entity container of %s was not read", name);
    // Later steps take the container from the context to find entities by type and to reconnect
    // the kernel's entities, so it has to be stored before they run.
    context->container_record = tag;
    object_word_set(context->model_file, MODEL_FILE_ENTITY_CONTAINER, tag);
    model_make_current(context->model);
    // The unit word is not among the SavedGlobals, so globals_restore does not give the earlier
    // value back.
    if (header_unit(context, ARCHIVE_AT_MODEL_KIND) == 2)
        drawing_session()->unit_word = unit_word_of(context->model);
}

void load_stored_records(archive_restore_context* context) {
    const std::uint32_t flags = flags_of(context);
    // Skipped when the records are in. RECORDS together with TO_CONVERT does not count as in:
    // archive_sections_read sets that pair when the directory had no records section, and a
    // section met later is then still read.
    if ((flags & MODEL_FLAG_RECORDS) != 0 && (flags & MODEL_FLAG_TO_CONVERT) == 0) return;
    flags_clear(context, MODEL_FLAG_TO_CONVERT);
    stream_at(context, context->current_entry);
    const std::uint32_t record = stored_records_read(context->model, model_name_of(context));
    model_record_link(record);
    // Set after the read, so a refused read leaves the records marked as missing. The MODEL_RECORD
    // bit also keeps records_and_kernel_data from attaching the kernel data to the record again.
    flags_add(context, MODEL_FLAG_RECORDS | MODEL_FLAG_MODEL_RECORD);
}

void load_containers(archive_restore_context* context) {
    // The mode test matters under the override rule, where section_wanted lets containers through
    // in mode 7. The flag stays clear then, so a later walk can still read them.
    if ((flags_of(context) & MODEL_FLAG_CONTAINERS) != 0 || context->mode == 7) return;
    stream_at(context, context->current_entry);
    containers_read(context->model, model_name_of(context));
    flags_add(context, MODEL_FLAG_CONTAINERS);
}

void load_settings_section(archive_restore_context* context) {
    if ((flags_of(context) & MODEL_FLAG_FILE_NAME) != 0) return;
    // This section has no stream to read: its directory entry carries a number from 0 to 2, which
    // is checked before the section is marked as done.
    const std::uint32_t parameter = entry_word(context->current_entry, ARCHIVE_ENTRY_PARAMETER);
    if (parameter > 2)
        report_error(__FILE__, __LINE__, "the file-name section of %s selects settings %u",
                     archive_inner::shown_name(context->file_name).c_str(), parameter);
    flags_add(context, MODEL_FLAG_FILE_NAME);
}

void load_owner_section(archive_restore_context* context) {
    if ((flags_of(context) & MODEL_FLAG_OWNERS) != 0) return;
    stream_at(context, context->current_entry);
    const std::uint32_t owner = owner_section_read(context);
    // An empty section answers 0 and leaves the owner word untouched. The OWNERS flag is set all
    // the same, so the section is not read again for a model that has no owner.
    if (owner != 0) object_word_set(context->model_file, MODEL_FILE_OWNER, owner);
    // The owner of a model that places others is its definition, with the instance tree.
    if (is_container_definition_handle(owner) != 0)
        container_definition_restored(owner, context->model);
    flags_add(context, MODEL_FLAG_OWNERS);
}

// Serves kinds 7 to 9, which archive_sections_read hands over in mode RESTORE_OBJECT alone. The
// object must exist already; a handle that leads to none ends the load without a report.
void load_objects(archive_restore_context* context) {
    stream_at(context, context->current_entry);
    file_callbacks_register();
    persistent_object* object = store_handle_object(context->object);
    if (object == nullptr) return;
    object_section_read(object, model_name_of(context));
}

// SECTION_KERNEL has no row here because kernel_section_take reads it, ahead of the other
// sections. The last row stops the search in section_read.
constexpr section_loader SECTION_LOADERS[] = {{SECTION_ENTITIES, load_container},
                                              {SECTION_RECORDS, load_stored_records},
                                              {SECTION_CONTAINERS, load_containers},
                                              {SECTION_FILE_NAME, load_settings_section},
                                              {SECTION_OWNERS, load_owner_section},
                                              {7, load_objects},
                                              {8, load_objects},
                                              {9, load_objects},
                                              {0, nullptr}};

// Reads one entry through its loader; a kind without one is refused with 641008.
void section_read(archive_restore_context* context, persistent_object* entry) {
    const auto kind = static_cast<std::int32_t>(entry_word(entry, ARCHIVE_ENTRY_KIND));
    const section_loader* loader = SECTION_LOADERS;
    while (loader->kind != 0 && loader->kind != kind) ++loader;
    if (loader->kind == 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_SECTION_KIND_UNKNOWN,
                          "a section of kind %d at %d has no reader", kind,
                          file_tell_checked(context->file));
    // Set before the loader runs, since the loaders take position and parameter from it. The entry
    // is also marked as read beforehand, so it counts as read even when its loader returns early
    // because its flag is set.
    context->current_entry = entry;
    archive_entry_mark_read(context->model_file, entry);
    loader->load(context);
}

// Whether the walk mode reads a section of the kind (kinds 3 to 6; the rest is decided apart).
bool section_wanted(std::int32_t kind, std::int32_t mode, bool kernel_wanted) {
    // The switch is read at the first call and kept in walk_state, so a later change of the
    // environment has no effect and the message is printed at most once.
    const bool override_on = [] {
        if (walk_state.section_override < 0) {
            const char* value = env_get(SECTION_OVERRIDE_SWITCH);
            walk_state.section_override = value != nullptr && value[0] != '\0' ? 1 : 0;
            if (walk_state.section_override == 1)
                msg_printf("Sections of model files are read by the override rule\n");
        }
        return walk_state.section_override == 1;
    }();
    const bool records = kind == SECTION_RECORDS;
    const bool records_or_containers = records || kind == SECTION_CONTAINERS;
    if (!override_on) {
        // The order of the tests is part of the rule: modes 3, 7 and 5 are settled before the
        // kernel data are considered.
        if (mode == 3 || mode == 7) return kind == SECTION_OWNERS;
        if (mode == 5) return !records_or_containers;
        // Kernel data are also unwanted when an earlier walk read them. A second walk in mode 0
        // thus reads records and containers but no owner section, while mode 4 reads containers,
        // file name and owners but no records.
        if (!kernel_wanted) return (mode == 0 || mode == 300) ? records_or_containers : !records;
        if (mode == 2 || mode == 4) return !records;
        if (mode == 300) return records_or_containers;
        return true;
    }
    // Under the override, mode 7 is no longer held to the owner section, and modes 2, 4 and 300
    // read every kind once kernel data are wanted. Without kernel data, records are left out in
    // mode 0 too.
    if (mode == 3) return kind == SECTION_OWNERS;
    if (!kernel_wanted) return !records;
    if (mode == 5) return !records_or_containers;
    return true;
}

// The items of walk mode 2 hold a kernel body (or what stands for one).
bool items_hold_kernel_body(const archive_restore_context* context) {
    // One such item is enough. An empty list answers false, so a walk in mode 2 without items
    // leaves the kernel section unread.
    for (std::int32_t at = 0; at < context->item_count; ++at)
        if (entity_is_kernel_body(context->items[at])) return true;
    return false;
}

void kernel_section_take(archive_restore_context* context, const persistent_object* entry) {
    stream_at(context, entry);
    const auto key = static_cast<std::int32_t>(entry_word(entry, ARCHIVE_ENTRY_PARAMETER));
    kernel_tag data = 0;
    std::int32_t code = 0;
    {
        // Lives for this one read. The inner block ends it before a failure is reported, so the
        // report does not run while it is still in place.
        const archive_kernel_streams through_archive;
        code = kernel_section_read(context->file, &key, &data);
    }
    if (code != 0) {
        kernel_errors_register();
        report_error_code(__FILE__, __LINE__, KERNEL_ERROR_FACILITY + code,
                          "the kernel data of %s were refused (kernel code %d)",
                          archive_inner::shown_name(context->file_name).c_str(), code);
    }
    context->kernel_data = data;
    std::uint32_t flags = flags_of(context) | MODEL_FLAG_KERNEL;
    // KERNEL says that the section was read, KERNEL_DATA that it yielded data. A section that
    // yields none sets the first alone, and later walks do not read it again.
    if (data != 0) flags |= MODEL_FLAG_KERNEL_DATA;
    flags_put(context, flags);
}

// Reads the kernel section, if wanted, and then the entity container, so the data are in the
// context while entities load. The answer is whether the mode wanted kernel data, and
// section_wanted uses it to choose among the remaining sections.
bool archive_read_kernel_first(archive_restore_context* context) {
    bool kernel_wanted = false;
    // When an earlier walk has read the section, the answer stays false whatever the mode, which
    // also changes the choice of the later sections.
    if ((flags_of(context) & MODEL_FLAG_KERNEL) == 0) {
        switch (context->mode) {
            case 0:
            case 4:
            case 5:
            case 300:
                kernel_wanted = true;
                break;
            case 1:
            case 3:
            case 7:
                break;
            case 2:
                kernel_wanted = items_hold_kernel_body(context);
                break;
            default:
                report_error(__FILE__, __LINE__,
                             "walk mode %d does not say whether kernel data "
                             "are read",
                             context->mode);
        }
    }
    const bool old_format = context->file->old_format != 0;
    // Bit 2 of the section word must be set for a read. If it is clear, nothing is read but
    // kernel_wanted stays true: the answer tells what the mode asked for, not what was found.
    if ((header_unit(context, ARCHIVE_AT_SECTION_WORD) & 2) != 0 && !old_format && kernel_wanted) {
        kernel_session_prepare(KERNEL_RESTORE_TEXT, 1, 0, 0);
        if (const persistent_object* entry =
                archive_entry_of_kind(context->model_file, SECTION_KERNEL))
            kernel_section_take(context, entry);
    }
    persistent_object* container_entry =
        archive_entry_of_kind(context->model_file, SECTION_ENTITIES);
    // Unlike a missing kernel section, which is passed over, a missing entity container ends the
    // walk, because the later steps build on it.
    if (container_entry == nullptr)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "%s holds no entity container",
                          archive_inner::shown_name(context->file_name).c_str());
    section_read(context, container_entry);
    return kernel_wanted;
}

void archive_sections_read(archive_restore_context* context) {
    if (context->header == nullptr) {
        file_rewind_checked(context->file);
        context->header = archive_header_read(context->file);
    }
    // The directory is kept on the model file record, so a later walk of the same record finds it
    // there and does not read it again.
    if (attr_array_count(context->model_file, model_file_directory_key()) == 0) {
        file_rewind_checked(context->file);
        // The directory follows the header. For a stored length of 200, 201 units are skipped from
        // the start of the file.
        file_skip_int16_checked(context->file, context->header->stored_length + 1);
        archive_directory_read(context->file, context->header, context->model_file);
    }
    if ((flags_of(context) & MODEL_FLAG_HEADER_GIVEN) == 0) {
        flags_add(context, MODEL_FLAG_HEADER_GIVEN);
        model_file_header_set(context->model_file, context->header->units, ARCHIVE_HEADER_UNITS);
        model_file_version_current(context->model_file,
                                   stored_version(context) == ARCHIVE_VERSION_CURRENT ? 1 : 0);
    }
    // The conversion comes before the refusal, so records that cannot be converted are reported
    // under their own code and not with the message of the upgrade check.
    if (context->file->old_format != 0) {
        if (context->mode != 5) context->mode = 0;
        flags_add(context, MODEL_FLAG_OWNERS);
        old_stored_records_convert(context);
        old_format_refuse(context);
    }
    bool kernel_wanted = false;
    // A walk for a single object reads neither kernel data nor the entity container. That also
    // keeps current_entry as the caller set it, which the loop below depends on.
    if (context->mode != RESTORE_OBJECT) kernel_wanted = archive_read_kernel_first(context);
    // Returns before the flags for absent sections are set, so a walk for classes does not mark
    // the other sections as done.
    if (context->mode == RESTORE_CLASS) return;
    bool seen_records = false, seen_containers = false, seen_file_name = false;
    const std::int32_t count = attr_array_count(context->model_file, model_file_directory_key());
    for (std::int32_t index = 0; index < count; ++index) {
        persistent_object* entry = object_at_checked(
            attr_list_get(context->model_file, model_file_directory_key(), index));
        if (entry == nullptr) continue;
        const auto kind = static_cast<std::int32_t>(entry_word(entry, ARCHIVE_ENTRY_KIND));
        if (kind == SECTION_ENTITIES || kind == SECTION_KERNEL) continue;
        // These note that the directory holds a section, whether or not this mode reads it. A
        // section that is skipped must stay unmarked so that a later walk can fetch it.
        seen_records = seen_records || kind == SECTION_RECORDS;
        seen_containers = seen_containers || kind == SECTION_CONTAINERS;
        seen_file_name = seen_file_name || kind == SECTION_FILE_NAME;
        if (context->mode == RESTORE_OBJECT) {
            // The caller chose the entry beforehand; the loop finds it again by its address and
            // reads no other.
            if (entry == context->current_entry) section_read(context, entry);
            continue;
        }
        if (kind >= 7 && kind <= 9) continue;
        if (section_wanted(kind, context->mode, kernel_wanted)) section_read(context, entry);
    }
    if (context->mode == 5) flags_add(context, MODEL_FLAG_CONTAINERS | MODEL_FLAG_RECORDS);
    // What the file does not hold cannot be waited for: absent sections are marked as done, else
    // the model could not count as fully restored. Absent records also get TO_CONVERT, the pair
    // that load_stored_records does not take for loaded.
    if (!seen_containers) flags_add(context, MODEL_FLAG_CONTAINERS);
    if (!seen_records) flags_add(context, MODEL_FLAG_TO_CONVERT | MODEL_FLAG_RECORDS);
    if (!seen_file_name) flags_add(context, MODEL_FLAG_FILE_NAME);
}

void archive_kernel_data_restore(archive_restore_context* context) {
    std::int32_t data = 0;
    // With items in mode 2 the value is stored without a look at the flags, even when it is 0;
    // kernel_result is then 0. In the other cases the KERNEL_DATA flag has to be set, else nothing
    // is touched.
    if (context->item_count > 0 && context->mode == 2) {
        data = context->kernel_data;
    } else if ((flags_of(context) & MODEL_FLAG_KERNEL_DATA) != 0) {
        data = context->kernel_data;
    } else {
        return;
    }
    object_word_set(context->model_file, MODEL_FILE_KERNEL_DATA, static_cast<std::uint32_t>(data));
    if (header_unit(context, ARCHIVE_AT_MODEL_KIND) == 2)
        kernel_model_data_set(context->model, data);
    context->kernel_result = data != 0 ? 1 : 0;
}

// After the sections: the records, containers and kernel data of a current-format model.
void records_and_kernel_data(archive_restore_context* context, std::uint32_t flags_before) {
    const std::uint32_t flags = flags_of(context);
    const std::uint32_t record = object_word(context->model_file, MODEL_FILE_MODEL_RECORD);
    // The exclusive or leaves the bits that changed since the walk began, so records from an
    // earlier walk are not converted again. records_converted guards against a second conversion
    // with the same context.
    if (record != 0 && ((flags ^ flags_before) & MODEL_FLAG_RECORDS) != 0 &&
        context->records_converted == 0) {
        context->records_converted = 1;
        restored_records_convert(record, context->kernel_data);
        // The node attributes of a file that saved them as node places name the nodes just read.
        if (context->kernel_data != 0 &&
            (header_unit(context, ARCHIVE_AT_SECTION_WORD) & ARCHIVE_SECTIONS_NODE_PLACES) != 0)
            kernel_attr_restored_words_to_handles(record, context->kernel_data);
        // Runs on converted records and before model_links_register, so the registry takes up the
        // links in their upgraded state.
        if (stored_version(context) <= 20) model_record_upgrade_20(record);
        // The restored links join the registry, so that lookups by key and entity find them.
        model_links_register(record);
    }
    if (((flags ^ flags_before) & MODEL_FLAG_CONTAINERS) != 0)
        containers_refresh(object_word(context->model_file, MODEL_FILE_CONTAINERS_RECORD));
    if ((flags & MODEL_FLAG_RECORDS) != 0 && record != 0) model_record_register(record);
    // Attaches the kernel data once records and data are both present, which may take two walks.
    // The flag set at the end keeps a later walk from attaching them again.
    if ((flags & (MODEL_FLAG_RECORDS | MODEL_FLAG_KERNEL_DATA)) ==
            (MODEL_FLAG_RECORDS | MODEL_FLAG_KERNEL_DATA) &&
        (flags & MODEL_FLAG_MODEL_RECORD) == 0 && record != 0) {
        model_record_register(record);
        model_record_kernel_attach(record, context->kernel_data);
        flags_add(context, MODEL_FLAG_MODEL_RECORD);
    }
}

// The steps once the model became fully restored by this walk.
void fully_restored(archive_restore_context* context, const SavedGlobals& saved, bool& acquired) {
    const std::uint32_t model = context->model;
    // The walk's hold on the model is given up for the upgrade and taken again afterwards.
    // acquired belongs to the caller and is cleared here, so a refusal in between does not lead to
    // a second release at the end of the walk.
    const bool was_held = acquired;
    if (acquired) {
        container_release(model);
        acquired = false;
    }
    model_make_current(model);
    const std::int32_t version = stored_version(context);
    drawing_session()->restored_version = version;
    std::int32_t count = 0;
    kernel_tag list = 0;
    kernel_pending_count(&count, &list);
    // Data the kernel still holds as pending are processed and converted before the model upgrade
    // below touches the model.
    if (count > 0) {
        if (list != 0) kernel_wrapper_086(list);
        pending_entities_process(70, -66);
        (void)kernel_convert_all(1, 0);
        set_begin_1_if_idle();
        // The kernel converted the model's data: its solid bodies are checked before anything
        // uses them, and a model with a failing one is refused.
        std::int32_t status = 0;
        archive_solid_bodies_check(&status);
        if (status != 0)
            report_error_code(__FILE__, __LINE__, ARCHIVE_UPGRADE_MESSAGE,
                              "%s: the check of its solid bodies ended with code %d",
                              archive_inner::shown_name(context->file_name).c_str(), status);
    }
    // A reset that answers non-zero calls for another pass over the pending entities before the
    // kernel session is finished.
    if (kernel_session_reset(1) != 0) {
        pending_entities_process(70, -66);
        set_begin_1_if_idle();
    }
    kernel_session_finish();
    if (version <= 20) feature_model_upgrade(model, version);
    char* message = nullptr;
    upgrade_model_from_version(version, object_word(context->model_file, MODEL_FILE_MODEL_RECORD),
                               context->kernel_data, &message);
    // A message means refusal, even an empty one. It is copied and freed first because the report
    // does not return.
    if (message != nullptr) {
        const std::string text = message;
        mem_free(message);
        report_error_code(__FILE__, __LINE__, ARCHIVE_UPGRADE_MESSAGE, "%s: %s",
                          archive_inner::shown_name(context->file_name).c_str(), text.c_str());
    }
    // Puts the session's version word back now that the upgrade is done. The two container words
    // are overwritten again by model_make_current just below, because the remaining steps still
    // work on this model.
    globals_restore(saved);
    // If the model cannot be taken again, acquired stays false and the walk releases nothing at
    // its end.
    if (was_held && container_acquire(model) == 0) acquired = true;
    model_make_current(model);
    archive_reference_states_check(model, context->result_list);
    for (std::uint32_t tag : archive_inner::entities_of_type(context->container_record, 26))
        entity_refresh(tag);
}
}  // namespace

// ---- The walk
// ----------------------------------------------------------------------------------------

std::uint32_t archive_contents_walk(archive_restore_context* context, archive_result_list* list,
                                    std::int32_t standalone) {
    // The walk prepares the model, runs its steps under a guard, then releases the model, gives
    // the session globals back and passes a caught error on. The answer is the model, or 0 when
    // the attachments failed.
    stream_unit_set(context->file->unit);
    const SavedGlobals saved = globals_save();
    const bool read_only_view = context->file->read_only != 0 && context->name_override == nullptr;
    // Without a model the record is looked up by name and both context fields are filled. A caller
    // that gives a model must also give its model file record, since the flags are read from it
    // next.
    if (context->model == 0) {
        context->model_file = model_file_record_for_name(model_name_of(context));
        context->model = object_word(context->model_file, MODEL_FILE_CONTAINER);
        model_make_current(context->model);
        session_settings_reset(2);
    } else {
        model_make_current(context->model);
    }
    // Taken before any section is read. The comparisons below use it to tell what this walk
    // brought in from what was there before.
    const std::uint32_t flags_before = flags_of(context);
    // Zero means that the model was taken. Only then may it be released at the end.
    bool acquired = container_acquire(context->model) == 0;
    const bool old_format = context->file->old_format != 0;
    std::uint32_t model = 0;
    const bool finished = guard_cleanup([&] {
        archive_sections_read(context);
        if (context->mode == 0) flags_clear(context, MODEL_FLAG_PARTIAL);
        if (context->mode == 0 || context->mode == 4)
            for (std::uint32_t tag : archive_inner::entities_of_type(context->container_record, 64))
                entity_refresh(tag);
        if (context->mode != RESTORE_OBJECT) archive_kernel_data_restore(context);
        const std::int32_t version = container_version(context->model);
        // True for the one walk in which the kernel data arrive. Entities are reconnected to them
        // before the reference repair looks at the model.
        if ((flags_before & MODEL_FLAG_KERNEL_DATA) == 0 &&
            (flags_of(context) & MODEL_FLAG_KERNEL_DATA) != 0) {
            (void)kernel_session_reset(0);
            archive_inner::kernel_entities_reconnect(context->container_record,
                                                     context->kernel_data);
            archive_session_setup(old_format ? 1 : 0, context);
            if (version >= 15 && version <= 18) reference_repair_run(context->model);
        }
        if (!old_format) records_and_kernel_data(context, flags_before);
        const std::uint32_t flags = flags_of(context);
        if (context->kernel_data != 0 &&
            (context->mode == 0 || context->mode == 5 ||
             (flags & (MODEL_FLAG_KERNEL | MODEL_FLAG_RECORDS | MODEL_FLAG_KERNEL_DATA)) ==
                 (MODEL_FLAG_KERNEL | MODEL_FLAG_RECORDS | MODEL_FLAG_KERNEL_DATA)))
            context->delete_kernel_data = 1;
        // The walk takes over the class list, so the caller must have allocated it for mem_free
        // and must not use it afterwards. Pointer and count are cleared together.
        mem_free(context->classes);
        context->classes = nullptr;
        context->class_count = 0;
        if (standalone != 0 && context->mode != 300 && context->mode != RESTORE_OBJECT) {
            archive_attachments_restore(context->model, list, context->object);
            // Leaves the lambda, not the walk: model is still 0, the release and the globals below
            // are still dealt with, and the failure is found in the list.
            if (list->failed) return;
            if ((context->mode == 0 || context->mode == 4) && context->object == 0 &&
                (flags_of(context) & MODEL_FLAG_OWNER_TOLD) == 0) {
                drop_pending_list();
                // Set before the occurrences are refreshed, and tested above, so a later walk does
                // not notify the owner a second time.
                flags_add(context, MODEL_FLAG_OWNER_TOLD);
                (void)occurrences_refresh(object_word(context->model_file, MODEL_FILE_OWNER), 0);
            }
            model_make_current(context->model);
        }
        // Set for every mode but 0 and taken back just below if the model turns out to be
        // complete. A walk in mode 4 that brings in the last section so ends without the flag.
        if (context->mode != 0) flags_add(context, MODEL_FLAG_PARTIAL);
        if (model_file_fully_restored(flags_of(context)) || old_format || context->mode == 0 ||
            context->mode == 5) {
            flags_clear(context, MODEL_FLAG_PARTIAL);
            // A complete model must have both records, since the steps that follow read them from
            // the model file. Where the file held none, new ones are created here.
            if (object_word(context->model_file, MODEL_FILE_MODEL_RECORD) == 0) {
                model_record_link(model_record_create(context->model, nullptr));
                flags_add(context, MODEL_FLAG_MODEL_RECORD);
            }
            if (object_word(context->model_file, MODEL_FILE_CONTAINERS_RECORD) == 0)
                (void)containers_record_create(context->model, 0);
        }
        if (!read_only_view && (flags_of(context) & MODEL_FLAG_PARTIAL) == 0)
            flags_add(context, MODEL_FLAG_READ_ONLY);
        else
            flags_clear(context, MODEL_FLAG_READ_ONLY);
        const std::uint32_t both = MODEL_FLAG_KERNEL_DATA | MODEL_FLAG_OWNERS;
        // Runs in the walk that completes the pair. If the kernel data came earlier and the owners
        // come now, the test holds; in the next walk flags_before has both bits, so the fix-ups
        // are not applied twice.
        if (!old_format && (flags_before & both) != both && (flags_of(context) & both) == both) {
            if (version <= FIXUP_OLDER_LAYOUTS) attribute_walk_fixups(context->model, version, 1);
            archive_type_fixups(context->model, version);
        }
        const std::uint32_t told = MODEL_FLAG_OWNER_TOLD;
        // The OWNER_TOLD bit is added on both sides so that a missing notification does not hold
        // back the upgrade. The test then holds just in the walk that makes the model complete,
        // which keeps the upgrade from running twice.
        if (!model_file_fully_restored(flags_before | told) &&
            model_file_fully_restored(flags_of(context) | told))
            fully_restored(context, saved, acquired);
        if (context->mode == 0 && collect_default(context->model) == 0)
            default_list_create(context->model);
        // Comes after the last change to the flags and records. The answer is set after it, so a
        // walk that stops earlier has no model to return.
        model_file_finish(context->model_file);
        model = context->model;
    });
    // fully_restored may have given up the hold, so the flag is tested here and not the result of
    // the first acquire.
    if (acquired) container_release(context->model);
    globals_restore(saved);
    // The error is passed on last, once the hold and the session globals are back as the caller
    // left them.
    if (!finished) error_reraise();
    return model;
}
