// Saving models into archive files: the save list and its status, the guarded save of one model
// with the models it depends on, the entries around it (current model, under a name, all), the
// external check, and the archive writer. The file layout is archive/format.h's; the object store
// and the kernel write the insides of their sections through the stream callbacks.
#include "archive/archive_save.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/nodes.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/config.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "runtime/shims.h"
#include "runtime/timers.h"
#include "services/kernel/kernel.h"
#include "services/system/counted_string.h"

namespace {

// The callbacks that the setters below install, one of each kind. A null one has a meaning of its
// own: without store_check no model is examined, without check a finding refuses the save, and
// without hook the status is computed with nobody told.
struct SaveState {
    archive_save_hook_fn hook = nullptr;        // told every status computation
    archive_save_check_fn check = nullptr;      // asked after a finding of the external check
    store_save_check_fn store_check = nullptr;  // the store's check of one model
};
constinit SaveState save_state;

// Capacity of the save list's arrays when they are first made; archive_save_list_add doubles it
// from there, so it runs 8, 16, 32.
constexpr std::int32_t SAVE_LIST_FIRST_CAPACITY = 8;
constexpr std::int32_t COPY_PIECE = 8192;  // bytes copied at a time from the old file
constexpr const char* CHECK_COMMAND_WORD = "check";
// The section marker as the bytes of the file (the same on machines of either order).
constexpr unsigned char SECTION_MARKER_BYTES[4] = {0xC0, 0xD1, 0xF1, 0xED};

// One section of the file being written: the directory entry it has in the model-file record
// (null until made after the save), its owner (0 for the file's own sections, else the handle of
// the object whose data it holds), kind, parameter and where its data begin in the new file.
struct PlannedSection {
    persistent_object* entry;
    std::uint32_t owner;
    std::int32_t kind;
    std::uint32_t parameter;
    // Taken just behind the section's marker: a marker written at 1000 gives 1004. The entry keeps
    // the place in the old file until directory_entries_update, so the two may differ during a
    // save.
    std::int32_t position;
};

// What one save writes with (on archive_write's stack).
struct archive_save_context {
    // Set back to null before each closing call, so a pointer that is still set tells the failure
    // path of archive_write that the file has yet to be abandoned. The same holds for old_file.
    file_record* new_file = nullptr;
    file_record* old_file = nullptr;  // the file saved before, while sections are copied from it
    kernel_tag kernel_data = 0;
    std::uint32_t model = 0;
    persistent_object* model_file = nullptr;
    std::string old_name;  // the model's name before a save under a new name; empty otherwise
    std::uint8_t header_phase = 0;  // 1 while the header, the directory and the kernel section
    std::uint8_t suppress = 0;      // events, the file-changed check and the stamp are skipped
    std::int32_t directory_at = 0;  // where the directory begins in the new file
    std::vector<PlannedSection> sections;
};

// Prints the report of the code with its text and goes on: the outcome is in the save list.
void report_and_go_on(message_code code, const char* format, const char* name) {
    // The report raises an error; guard_jump stops the unwinding here and answers false, and the
    // error is then marked handled, so the caller goes on to return its own code.
    if (!guard_jump([&] { report_error_code(__FILE__, __LINE__, code, format, name); }))
        error_mark_handled();
}

// Hands out a copy of the name, empty for model 0 or a model without one. archive_write relies on
// the copy: it still needs the former name after it has renamed the container.
std::string model_name(std::uint32_t model) {
    const char* name = model != 0 ? container_name_peek(model) : nullptr;
    return name != nullptr ? name : "";
}

// For callers about to write to the record. Where a model may have no record and is only being
// read, model_flags_of is used, which makes none.
persistent_object* model_file_or_new(std::uint32_t model) {
    persistent_object* record = model_file_record_of(model);
    return record != nullptr ? record : model_file_record_create(model);
}

std::uint32_t model_flags_of(std::uint32_t model) {
    const persistent_object* record = model_file_record_of(model);
    return record != nullptr ? object_word(record, MODEL_FILE_FLAGS) : 0;
}

// Writes the word only when at least one of the bits is not yet set: with 5 held, adding 4 writes
// nothing, adding 2 writes 7. A model without a record gets one.
void model_flags_add(std::uint32_t model, std::uint32_t flags) {
    persistent_object* record = model_file_or_new(model);
    const std::uint32_t held = object_word(record, MODEL_FILE_FLAGS);
    if ((held & flags) != flags) object_word_set(record, MODEL_FILE_FLAGS, held | flags);
}

// The tag of the model's entity container record.
entity_tag entity_container_of(std::uint32_t model, const persistent_object* record) {
    const entity_tag kept = object_word(record, MODEL_FILE_ENTITY_CONTAINER);
    return kept != 0 ? kept : container_record_handle(model);
}

// Raises when the split fails. The report unwinds, so the text is released before it; name is the
// caller's and still valid for the message. A split that yields no base gives an empty string.
std::string base_name_of(const char* name) {
    char* base = nullptr;
    std::int32_t status = 0;
    file_name_split(name, nullptr, &base, &status);
    if (status != 0) {
        mem_free(base);
        report_error_code(__FILE__, __LINE__, FILE_STATUS_BASE - status,
                          "the name %s cannot be split (status %d)", name, status);
    }
    std::string text = base != nullptr ? base : "";
    mem_free(base);
    return text;
}

// An event for a channel that does not exist is dropped. Subscribing makes the channel, so a
// listener that came through the subscribe functions below finds its events delivered.
void event_to(const char* channel_name, const archive_save_event& record) {
    event_channel* channel = event_channel_by_name(channel_name);
    if (channel != nullptr) event_send(channel, &record);
}

// Subscribing and unsubscribing go through here, so a listener may subscribe before the first save
// has sent anything.
event_channel* channel_made(const char* name) {
    event_channel* channel = event_channel_by_name(name);
    return channel != nullptr ? channel : event_channel_create(name);
}

// ---- Directory entries ------------------------------------------------------------------------

std::vector<persistent_object*> directory_entries(persistent_object* record) {
    // Returns a snapshot in array order. An empty directory skips the fetch, since the vector then
    // has no storage to fill.
    const attr_key key = model_file_directory_key();
    std::vector<persistent_object*> entries(
        static_cast<std::size_t>(attr_array_count(record, key)));
    if (!entries.empty())
        attr_objects_get(record, key, 0, static_cast<std::int32_t>(entries.size()), entries.data());
    return entries;
}

// The model-file record's directory after a save: the entries of the sections written, with
// their new positions and parameters; entries of sections no longer written are dropped.
void directory_entries_update(persistent_object* record, std::vector<PlannedSection>& sections) {
    // Run only after the new file is closed: section_copy reads the old positions from these
    // entries, and a save that fails earlier must leave them matching the old file.
    const attr_key key = model_file_directory_key();
    std::vector<persistent_object*> held = directory_entries(record);
    // Goes from the last entry to the first, because a removal shifts the entries behind it.
    // Dropping index 2 of 4 leaves 0 and 1 in place, so held[index] still names the array's
    // element at index.
    for (std::int32_t index = static_cast<std::int32_t>(held.size()) - 1; index >= 0; --index) {
        const bool kept = std::any_of(sections.begin(), sections.end(), [&](const auto& section) {
            return section.entry == held[static_cast<std::size_t>(index)];
        });
        if (!kept) attr_array_remove(record, key, index, 1);
    }
    for (PlannedSection& section : sections) {
        // A section planned without an entry gets one now, appended at the current count, that is,
        // behind the last entry. The pointer is stored back in the plan as well.
        if (section.entry == nullptr) {
            section.entry = object_create(archive_entry_class());
            const std::int32_t at = attr_array_count(record, key);
            attr_objects_set(record, key, at, 1, &section.entry);
            // Owner 0 marks one of the file's own sections; only those are registered with the
            // record, not the sections that hold an object's data.
            if (section.owner == 0) archive_entry_register(record, section.entry);
        }
        // All four words are rewritten for kept entries too, since a section seldom begins at the
        // same place in the new file as in the old one.
        object_word_set(section.entry, ARCHIVE_ENTRY_OWNER, section.owner);
        object_word_set(section.entry, ARCHIVE_ENTRY_KIND,
                        static_cast<std::uint32_t>(section.kind));
        object_word_set(section.entry, ARCHIVE_ENTRY_POSITION,
                        static_cast<std::uint32_t>(section.position));
        object_word_set(section.entry, ARCHIVE_ENTRY_PARAMETER, section.parameter);
    }
}

// The sections the save writes, in file order: the entities, the kernel data (when there are
// some), the stored records, the containers, the owner section, one section per definition of
// a type-138 entity and per buffer of a type-213 text entity, and the file-name section.
// Reports a definition that is not loaded and has no section in the old file (nothing to copy).
// The entities that keep an object in a section of its own: the definition of a type-138 entity
// and the buffer of a text entity, with the section kind and the object's handle.
struct PerObjectSection {
    std::int32_t type;
    std::int32_t kind;
    std::uint32_t (*object_of)(std::uint32_t entity);
};
// Read by sections_plan to find the sections to write and by section_object_of at the end of the
// file. A further type with an object of its own needs a row here; the kind applies to sections
// that have no entry yet.
constexpr PerObjectSection PER_OBJECT_SECTIONS[] = {
    {CLASS_FACET_BLOCK.value, 7, definition_of_138},
    {CLASS_TEXT_ENTITY.value, 8, text_entity_buffer_handle}};

// Needs model, model_file and kernel_data set in the context. The order of the pushes is the order
// in the file: section_write is called along this vector, and header_phase ends when the records
// section comes up.
void sections_plan(archive_save_context* context) {
    persistent_object* record = context->model_file;
    // The entry is null when the model-file record has none of that kind yet, as in a first save;
    // directory_entries_update makes it afterwards. Position and parameter are filled in while the
    // section is written.
    const auto own = [&](std::int32_t kind) {
        context->sections.push_back({archive_entry_of_kind(record, kind), 0, kind, 0, 0});
    };
    own(SECTION_ENTITIES);
    if (context->kernel_data != 0) own(SECTION_KERNEL);
    own(SECTION_RECORDS);
    own(SECTION_CONTAINERS);
    own(SECTION_OWNERS);
    const entity_tag container = entity_container_of(context->model, record);
    for (const PerObjectSection& source : PER_OBJECT_SECTIONS) {
        for (entity_tag entity : archive_inner::entities_of_type(container, source.type)) {
            const std::uint32_t handle = source.object_of(entity);
            persistent_object* object = store_handle_object(handle);
            // An entity whose handle leads to no object gets no section and is passed over without
            // a report.
            if (object == nullptr) continue;
            persistent_object* entry = archive_entry_for_object(record, object);
            // A stub has no data in memory, so its section can only be copied, and the copy needs
            // an entry to tell where it lies in the old file. Raising here stops the save before
            // the new file is opened.
            if (entry == nullptr && object_is_stub(object))
                report_error(__FILE__, __LINE__,
                             "the section of entity %u (type %d) is neither loaded nor in %s",
                             entity, source.type, model_name(context->model).c_str());
            // An existing entry's kind wins over the table's, so a section written earlier keeps
            // the kind it had.
            const std::int32_t kind =
                entry != nullptr ? static_cast<std::int32_t>(object_word(entry, ARCHIVE_ENTRY_KIND))
                                 : source.kind;
            context->sections.push_back({entry, handle, kind, 0, 0});
        }
    }
    const std::size_t file_name_at = context->sections.size();
    own(SECTION_FILE_NAME);
    context->sections[file_name_at].parameter = 0;
}

// True when at least one section belongs to an object that is still a stub. When all such objects
// are loaded, the save never opens the old file.
bool old_file_needed(const archive_save_context* context) {
    return std::any_of(context->sections.begin(), context->sections.end(), [](const auto& section) {
        const persistent_object* object = store_handle_object(section.owner);
        return section.owner != 0 && object != nullptr && object_is_stub(object);
    });
}

// ---- The writer ---------------------------------------------------------------------------------

// A per-object section of the old file copied as it stands: its 32-bit count (little-endian, as
// the stream callbacks write it) and that many bytes, in pieces.
void section_copy(archive_save_context* context, const PlannedSection& section) {
    // Needs an open old file and a section with an entry. Both follow from the planning: a stub
    // without an entry is reported there, and a stub makes old_file_needed answer true.
    file_record* old_file = context->old_file;
    const auto from = static_cast<std::int32_t>(object_word(section.entry, ARCHIVE_ENTRY_POSITION));
    const std::int32_t size = file_size_checked(old_file);
    // The count itself takes four bytes, so with a size of 100 the last valid start is 96. For a
    // file shorter than four bytes the limit is negative and every start is refused.
    if (from < 0 || from > size - 4)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                          "a section at %d of %s, past its end %d", from,
                          file_record_display_name(old_file), size);
    file_seek_checked(old_file, from);
    unsigned char count_bytes[4] = {};
    file_read_bytes_checked(old_file, 4, count_bytes);
    // Put together byte by byte, so the result does not depend on the machine's byte order: 0x10
    // 0x27 0 0 gives 0x2710, which is 10000.
    const std::uint32_t count = count_bytes[0] | count_bytes[1] << 8 | count_bytes[2] << 16 |
                                static_cast<std::uint32_t>(count_bytes[3]) << 24;
    // The check above ensures that the difference is not negative, so the cast keeps its value.
    // With size 100 and start 40, a count of up to 56 passes.
    if (count > static_cast<std::uint32_t>(size - from - 4))
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                          "a section of %u bytes at %d of %s, past its end %d", count, from,
                          file_record_display_name(old_file), size);
    file_write_bytes_checked(context->new_file, 4, count_bytes);
    // The buffer is no larger than the section needs. A count of 20000 is copied as 8192, 8192 and
    // 3616 bytes; a count of 0 makes an empty buffer and the loop does not run.
    std::vector<unsigned char> piece(
        static_cast<std::size_t>(std::min<std::uint32_t>(count, COPY_PIECE)));
    for (std::uint32_t left = count; left > 0;) {
        const auto bytes = static_cast<std::int32_t>(std::min<std::uint32_t>(left, COPY_PIECE));
        file_read_bytes_checked(old_file, bytes, piece.data());
        file_write_bytes_checked(context->new_file, bytes, piece.data());
        left -= static_cast<std::uint32_t>(bytes);
    }
}

// The file's own kinds each return from the switch; the other kinds leave it by the default and
// are treated as per-object sections below. The base name serves the store's writers and the
// messages.
void section_write(archive_save_context* context, PlannedSection& section,
                   const std::string& base) {
    file_write_bytes_checked(context->new_file, 4, SECTION_MARKER_BYTES);
    // Read after the marker, so the directory points at the data and not at the marker in front of
    // them.
    section.position = file_tell_checked(context->new_file);
    persistent_object* record = context->model_file;
    switch (section.kind) {
        case SECTION_ENTITIES:
            container_save(entity_container_of(context->model, record), base.c_str());
            return;
        case SECTION_KERNEL: {
            const archive_kernel_streams through_archive;
            // The node attributes of the kernel data are written with the places of their nodes
            // in the model's node chain, and hold the session's handles again on every path.
            const std::uint32_t model_record = object_word(record, MODEL_FILE_MODEL_RECORD);
            kernel_attr_saved_words words;
            if (model_record != 0)
                kernel_attr_handles_to_saved_words(model_record, context->kernel_data, words);
            std::int32_t code = 0;
            // The error of a failed write is held back until the attributes have their handles
            // again, then raised anew. Letting it unwind at once would leave the session's kernel
            // data with the saved words.
            const bool written = guard_cleanup([&] {
                code = kernel_data_write(context->new_file, context->kernel_data,
                                         static_cast<std::int32_t>(section.parameter));
            });
            if (model_record != 0)
                kernel_attr_saved_words_to_handles(model_record, context->kernel_data, words);
            if (!written) error_reraise();
            // The kernel tells of a failure by its code, not by raising, so it is turned into an
            // error here. archive_write later lists it as SAVE_FILE_FAILED.
            if (code != 0)
                report_error_code(__FILE__, __LINE__, KERNEL_DATA_NOT_WRITTEN,
                                  "the kernel data of %s were not written (kernel code %d)",
                                  base.c_str(), code);
            return;
        }
        case SECTION_RECORDS:
            stored_records_write(context->model, base.c_str(), context->kernel_data, 0);
            return;
        case SECTION_CONTAINERS:
            containers_write(context->model, base.c_str());
            return;
        case SECTION_OWNERS:
            owner_section_write(record, base.c_str());
            return;
        case SECTION_FILE_NAME: {
            std::int32_t parameter = 0, status = 0;
            model_file_name_section_write(context->new_file, 1,
                                          file_record_display_name(context->new_file),
                                          MODEL_FILE_VERSION_WRITTEN, &parameter, &status);
            if (status != 0)
                report_error_code(__FILE__, __LINE__, status,
                                  "the file-name section of %s was not written", base.c_str());
            // The writer of the section determines this value; it reaches the file because the
            // directory is written out again after all sections.
            section.parameter = static_cast<std::uint32_t>(parameter);
            return;
        }
        default:
            break;
    }
    StepTimer timer;
    persistent_object* object = store_handle_object(section.owner);
    // A loaded object is written from memory, so its changes reach the file; a stub's section is
    // copied unread, which avoids loading it just for the save.
    if (!object_is_stub(object)) {
        container_add_object(object, base.c_str(), 1);
        timer.report("object written", base.c_str());
    } else {
        section_copy(context, section);
        timer.report("object copied", base.c_str());
    }
}

// Writes the header, a directory of the planned size, every section and the end unit, then the
// directory itself (table form, sorted by position) over the one written first.
void archive_write_sections(archive_save_context* context) {
    // Taken from the new file and not from the model, so a target name that the host replaced is
    // the one that counts.
    const std::string base = base_name_of(file_record_display_name(context->new_file));
    register_archive_store_stream_callbacks();
    // Stays 1 through the header, the directory, the entities and the kernel section; the loop
    // below sets it to 0 when it reaches the records section.
    context->header_phase = 1;
    std::int16_t header[MODEL_FILE_HEADER_UNITS] = {};
    (void)model_file_header_write(context->model_file, header);
    // A model saved for the first time bears its file's base name in the header.
    auto* name_field = reinterpret_cast<char*>(header) + ARCHIVE_AT_MODEL_NAME;
    // Copies at most one byte less than the field holds, which leaves its last byte as the end of
    // the text when the base name is too long.
    if (name_field[0] == '\0')
        std::memcpy(name_field, base.c_str(),
                    std::min<std::size_t>(base.size(), ARCHIVE_MODEL_NAME_BYTES - 1));
    // The sections are this writer's: a restore reads the whole entity container at once and
    // the kernel data before it when there are some, whose node attributes name node places.
    std::int16_t& section_word = header[ARCHIVE_AT_SECTION_WORD / 2];
    constexpr std::int32_t kernel_bits =
        ARCHIVE_SECTIONS_KERNEL_FIRST | ARCHIVE_SECTIONS_NODE_PLACES;
    // The bits are cleared before they are set, because the header may carry them from an earlier
    // save: a model that has lost its kernel data must not still announce a kernel section.
    section_word = static_cast<std::int16_t>(
        (section_word & ~(kernel_bits | ARCHIVE_SECTIONS_WHOLE_CONTAINER)) |
        ARCHIVE_SECTIONS_WHOLE_CONTAINER | (context->kernel_data != 0 ? kernel_bits : 0));
    // The first unit counts the units that follow it, so one more is written: a first unit of 39
    // means 40 units in the file.
    file_write_int16_checked(context->new_file, header[0] + 1, header);

    context->directory_at = file_tell_checked(context->new_file);
    const auto entries = static_cast<std::int32_t>(context->sections.size());
    // Three words for marker, count and spare, then four for each section: 10 sections take 43
    // words. The final directory must have this very size, or writing it would run into the first
    // section or leave zeros behind.
    const std::vector<std::uint32_t> placeholder(3 + 4 * context->sections.size(), 0);
    file_write_int32_checked(context->new_file, static_cast<std::int32_t>(placeholder.size()),
                             placeholder.data());
    for (PlannedSection& section : context->sections) {
        if (section.kind == SECTION_RECORDS) context->header_phase = 0;
        section_write(context, section, base);
    }
    // A single 16-bit unit closes the file, directly behind the last section.
    const std::int16_t end_unit = ARCHIVE_END_UNIT;
    file_write_int16_checked(context->new_file, 1, &end_unit);

    std::vector<const PlannedSection*> sorted;
    for (const PlannedSection& section : context->sections) sorted.push_back(&section);
    // Sorts pointers, so the plan keeps its own order. They point into context->sections, which
    // must not grow while they are in use.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->position < b->position; });
    std::vector<std::uint32_t> directory = {ARCHIVE_DIRECTORY_MARKER,
                                            static_cast<std::uint32_t>(entries),
                                            object_word(context->model_file, MODEL_FILE_SPARE)};
    for (const PlannedSection* section : sorted) {
        directory.push_back(section->owner);
        directory.push_back(static_cast<std::uint32_t>(section->kind));
        directory.push_back(static_cast<std::uint32_t>(section->position));
        directory.push_back(section->parameter);
    }
    // Goes back to the place remembered before the first section; the words written now cover the
    // placeholder exactly.
    file_seek_checked(context->new_file, context->directory_at);
    file_write_int32_checked(context->new_file, static_cast<std::int32_t>(directory.size()),
                             directory.data());
}

// The day stamp of the model's header: the day number, 0 when none.
constexpr std::int32_t SAVE_DAY_UNIT = ARCHIVE_AT_SAVE_DAY / 2;
// The number lies in two 16-bit header units, high half first: units 1 and 4464 give 65536 + 4464
// = 70000. The mask keeps a unit that reads as negative from spilling ones into the high half.
std::uint32_t save_day_of(const persistent_object* record) {
    const auto unit = [&](std::int32_t at) {
        return static_cast<std::uint32_t>(model_file_header_unit(record, at)) & 0xffffu;
    };
    return unit(SAVE_DAY_UNIT) << 16 | unit(SAVE_DAY_UNIT + 1);
}
// Sets the day stamp. A model without a header of its own takes the header the store would
// write for it first.
void save_day_set(persistent_object* record, std::uint32_t day) {
    // A first unit of 0 counts as no header. Setting the two day units alone would leave a header
    // with nothing else in it.
    if (model_file_header_unit(record, 0) == 0) {
        std::int16_t units[MODEL_FILE_HEADER_UNITS] = {};
        (void)model_file_header_write(record, units);
        model_file_header_set(record, units, MODEL_FILE_HEADER_UNITS);
    }
    // The reverse of save_day_of: 70000 is stored as 1 and 4464.
    model_file_header_unit_set(record, SAVE_DAY_UNIT, static_cast<std::int32_t>(day >> 16));
    model_file_header_unit_set(record, SAVE_DAY_UNIT + 1, static_cast<std::int32_t>(day & 0xffffu));
}

// The name a save writes to: the host's replacement (slot 24) when it gives one.
std::string host_target_name(const std::string& name) {
    // The replacement is copied into the string before it is freed, and freed even when the answer
    // is not HOST_HANDLED and the given name stays.
    char* replacement = nullptr;
    const host_answer answer = host_callback_call_24(name.c_str(), &replacement);
    std::string target = answer == HOST_HANDLED && replacement != nullptr ? replacement : name;
    mem_free(replacement);
    return target;
}

// Writes the model into its file (or a new one): 0, or the code of the failure, which is in the
// list then. The files are closed on every path; a failure leaves the old file as it was.
message_code archive_write(std::int32_t key, std::uint32_t model, const char* new_name,
                           archive_save_context* context, archive_save_list* list) {
    // Remembers whether the container was acquired by this call, so that both ways out release it
    // only then and a hold taken elsewhere is left alone.
    const bool acquired_here = container_acquire(model) == 0;
    context->model = model;
    context->model_file = model_file_or_new(model);
    const std::string name_before = model_name(model);
    // Tells the failure path whether the model's name has to be put back; set only once the rename
    // has gone through.
    bool renamed = false;
    // The save holds a checkpoint mark while it writes and lets it go on either path: what the
    // save changed in the session (a new name, the directory, the flags) is kept.
    std::int32_t mark_status = 0;
    const std::int32_t mark = checkpoint_create(1, nullptr, &mark_status);
    const std::uint32_t day_before = save_day_of(context->model_file);
    // All steps that can raise run inside this guard, even the report about the mark, so every
    // failure takes the one clean-up path below.
    const bool finished = guard_jump([&] {
        if (mark == 0)
            report_error_code(__FILE__, __LINE__, ARCHIVE_CHECKPOINT_FAILED,
                              "the save's checkpoint could not be made (status %d)", mark_status);
        const bool new_named = new_name != nullptr && new_name[0] != '\0';
        const std::string target = host_target_name(new_named ? new_name : name_before);
        // Compares with the final target, so a replacement from the host makes this a save under a
        // new name even when the caller gave none.
        if (target != name_before) {
            context->old_name = name_before;
            container_rename(model, target.c_str());
            renamed = true;
        }
        std::int32_t cursor = 0;
        // Must come before the planning, which includes a kernel section only when this tag is not
        // 0.
        context->kernel_data = kernel_data_for_save(model, &cursor);
        sections_plan(context);
        // Opened by the former name, since the model may already bear the new one, and before the
        // new file is opened for writing.
        if (old_file_needed(context)) context->old_file = open_binary_file(name_before.c_str(), 0);
        context->new_file = open_binary_file(target.c_str(), 1);
        if (context->new_file == nullptr)
            report_error_code(__FILE__, __LINE__, SAVE_FAILED, "the host refused to write %s",
                              target.c_str());
        if (renamed) {
            const std::string old_base = base_name_of(name_before.c_str());
            const std::string new_base = base_name_of(target.c_str());
            // References go by base name, so a target that differs from the former name only
            // outside it changes neither the references nor the day stamp.
            if (old_base != new_base) {
                // The day stamp is renewed only when the two names lead to different files;
                // another name for the same file keeps the old day.
                if (file_names_same_file(name_before.c_str(), target.c_str()) == 0) {
                    std::int32_t today[2] = {};
                    day_number_today(today);
                    save_day_set(context->model_file, static_cast<std::uint32_t>(today[0]));
                }
                references_rename(model, old_base.c_str(), new_base.c_str());
            }
        }
        owner_members_names_refresh(model);
        const auto kept_stamp =
            static_cast<std::int32_t>(object_word(context->model_file, MODEL_FILE_STAMP));
        // Compares the stamp of the file on disk with the one kept from the model's last save or
        // read. A 0 on either side means there is nothing to compare, and the save goes on.
        if (context->suppress == 0 && context->new_file->stamp != 0 && kept_stamp != 0 &&
            context->new_file->stamp != kept_stamp)
            report_error_code(__FILE__, __LINE__, ARCHIVE_FILE_CHANGED,
                              "%s was changed by another program since it was read",
                              target.c_str());
        model_file_notify((std::string("saving ") + target).c_str());
        model_extents_update(model, 0, 1);
        archive_write_sections(context);
        // The pointer is cleared before the call, so if closing raises, the failure path does not
        // close the same file a second time.
        if (context->old_file != nullptr)
            (void)close_binary_file_normal(std::exchange(context->old_file, nullptr));
        // Closing yields the stamp of the finished file; stored below, it is what the next save
        // compares against to notice a change from outside.
        const std::int32_t stamp =
            close_binary_file_normal(std::exchange(context->new_file, nullptr));
        directory_entries_update(context->model_file, context->sections);
        if (context->suppress == 0)
            object_word_set(context->model_file, MODEL_FILE_STAMP,
                            static_cast<std::uint32_t>(stamp));
        if (current_second_requested() == model && requested_container() == model)
            display_user_callback_b();
        definition_notice_run();
    });
    // Released after success and failure alike. A release that fails is only printed, since the
    // outcome of the save is already settled.
    if (mark != 0 && checkpoint_release(mark, nullptr) != 0)
        msg_printf("The checkpoint of the save of %s could not be released\n", name_before.c_str());
    if (finished) {
        if (acquired_here) container_release(model);
        return 0;
    }
    // Read before the error is marked handled and before the clean-up makes further calls into the
    // file layer.
    message_code code = last_error_code();
    error_mark_handled();
    if (context->old_file != nullptr)
        (void)close_binary_file_abandon(std::exchange(context->old_file, nullptr));
    // Abandoned instead of closed normally, so the unfinished file does not take the place of the
    // old one.
    if (context->new_file != nullptr)
        (void)close_binary_file_abandon(std::exchange(context->new_file, nullptr));
    // The model keeps the name and the day stamp of the file that still holds it.
    if (renamed) container_rename(model, name_before.c_str());
    // Compared first, because save_day_set would give a model without a header one of its own even
    // when the day had not changed.
    if (save_day_of(context->model_file) != day_before)
        save_day_set(context->model_file, day_before);
    context->old_name.clear();
    if (acquired_here) container_release(model);
    // A refusal keeps its own code and flag: archive_save_list_status treats it apart from
    // failures, and archive_save_model then passes the model over without a message.
    if (code == SAVE_REFUSED) {
        (void)archive_save_list_add(key, model, code, list);
        model_flags_add(model, SAVE_FLAG_REFUSED);
        return code;
    }
    // The failures of the store and of the kernel are listed under one common code; the other
    // codes stay as they were raised.
    if (code == STORE_SAVE_FAILED || code == KERNEL_DATA_NOT_WRITTEN) code = SAVE_FILE_FAILED;
    (void)archive_save_list_add(key, model, code, list);
    // Until save_failures_clear runs, a further archive_save_model of this model answers
    // SAVE_AFTER_FAILURE and does not write.
    model_flags_add(model, SAVE_FLAG_FAILED);
    return code;
}

}  // namespace

// ---- The save list ------------------------------------------------------------------------------

void archive_save_list_clear(archive_save_list* list) {
    *list = {};
}

// Keeps one entry for each pair of key and model; the first code stays and a later one is not
// stored. The answer is the code given, or the one inherited in the loop, which need not be the
// stored one.
message_code archive_save_list_add(std::int32_t key, std::uint32_t model, message_code code,
                                   archive_save_list* list) {
    assert(list->count <= list->capacity && "the arrays grow before they fill");
    // SAVE_FAILED is the general code and is listed only when nothing else is, so it cannot stand
    // beside a more exact reason.
    if (code == SAVE_FAILED && list->count > 0) return code;
    for (std::int32_t at = 0; at < list->count; ++at) {
        if (list->keys[at] == key && list->models[at] == model) return code;
        // A follow-up failure takes over the reason listed for the same model under another key:
        // with 641073 held for key 1, adding SAVE_AFTER_FAILURE for key 2 stores 641073.
        if (code == SAVE_AFTER_FAILURE && list->models[at] == model) code = list->codes[at];
    }
    // An empty list has null arrays and capacity 0, so the first entry makes them through the same
    // reallocation that enlarges them later.
    if (list->count == list->capacity) {
        const std::int32_t capacity =
            list->capacity == 0 ? SAVE_LIST_FIRST_CAPACITY : 2 * list->capacity;
        list->keys = static_cast<std::int32_t*>(mem_realloc(list->keys, capacity * 4));
        list->models = static_cast<std::uint32_t*>(mem_realloc(list->models, capacity * 4));
        list->codes = static_cast<message_code*>(
            mem_realloc(list->codes, capacity * static_cast<std::int32_t>(sizeof(message_code))));
        // Set after all three arrays have grown, so it does not promise room that one of them
        // lacks.
        list->capacity = capacity;
    }
    list->keys[list->count] = key;
    list->models[list->count] = model;
    list->codes[list->count] = code;
    ++list->count;
    return code;
}

// For a caller that holds a raised error: lists the code, then marks the error handled so that
// work can go on.
void archive_save_list_note(std::int32_t key, std::uint32_t model, message_code code,
                            archive_save_list* list) {
    (void)archive_save_list_add(key, model, code, list);
    error_mark_handled();
}

// Takes back only the two flags a save sets on refusal or failure; SAVE_FLAG_PARTIAL stays. A
// record is written only when one of the bits was set.
void save_failures_clear() {
    for (std::int32_t index = 0; index < model_file_count(); ++index) {
        persistent_object* record = model_file_record_of(model_file_at(index));
        if (record == nullptr) continue;
        const std::uint32_t flags = object_word(record, MODEL_FILE_FLAGS);
        const std::uint32_t cleared = flags & ~(SAVE_FLAG_REFUSED | SAVE_FLAG_FAILED);
        if (cleared != flags) object_word_set(record, MODEL_FILE_FLAGS, cleared);
    }
}

// The first entry that is not a refusal determines the status. An empty list gives 0, and the
// refused and failed marks of the models are cleared on the way, so the next save tries them
// again.
std::int32_t archive_save_list_status(archive_save_list* list, std::uint32_t model,
                                      std::uint8_t free_arrays) {
    save_failures_clear();
    std::int32_t status = 0;
    bool only_refused = list->count > 0;
    for (std::int32_t at = 0; at < list->count; ++at) {
        const message_code code = list->codes[at];
        if (code == SAVE_REFUSED) continue;
        // Turns a code made from a file status back into that status: with a base of 640000,
        // status -172 is reported as 640172 and comes out here as -172.
        status = code >= FILE_STATUS_BASE && code <= FILE_STATUS_BASE + 999
                     ? FILE_STATUS_BASE - code
                     : code;
        only_refused = false;
        break;
    }
    if (only_refused) {
        const bool listed = std::any_of(list->models, list->models + list->count,
                                        [model](std::uint32_t held) { return held == model; });
        // With nothing but refusals listed, the caller hears of them if it asked about no model in
        // particular (0) or if its own model is among them; refusals of other models alone give 0.
        status = model == 0 || listed ? SAVE_STATUS_REFUSED : 0;
    }
    // Called while the arrays still exist, so the hook can read the entries; they may be freed
    // right after.
    if (save_state.hook != nullptr) save_state.hook(list);
    // Meant for lists whose owner is done with them. The list is reset to empty, so it can be
    // filled anew without touching the freed arrays.
    if (free_arrays != 0) {
        mem_free(list->keys);
        mem_free(list->models);
        mem_free(list->codes);
        archive_save_list_clear(list);
    }
    return status;
}

// Replaces the previous hook; null takes it out.
void archive_save_hook_set(archive_save_hook_fn hook) {
    save_state.hook = hook;
}

// The callback has the last word on a finding: a nonzero answer lets the save go on, 0 refuses it,
// and so does having no callback.
void archive_save_check_set(archive_save_check_fn check) {
    save_state.check = check;
}

void store_save_check_set(store_save_check_fn check) {
    save_state.store_check = check;
}

void archive_save_subscribe(archive_save_listener listener, void* user) {
    event_channel_subscribe(channel_made(SAVE_SAVED_CHANNEL), listener, user);
}
void archive_save_unsubscribe(archive_save_listener listener, void* user) {
    (void)event_channel_unsubscribe(channel_made(SAVE_SAVED_CHANNEL), listener, user);
}
void archive_save_as_subscribe(archive_save_listener listener, void* user) {
    event_channel_subscribe(channel_made(SAVE_SAVED_AS_CHANNEL), listener, user);
}
void archive_save_as_unsubscribe(archive_save_listener listener, void* user) {
    (void)event_channel_unsubscribe(channel_made(SAVE_SAVED_AS_CHANNEL), listener, user);
}

// ---- The external check -----------------------------------------------------------------------

message_code archive_save_check(std::uint32_t model, const char* new_name,
                                archive_save_list* list) {
    // The whole check depends on this setting; when it is not set, the save goes ahead without
    // looking at a model.
    const char* selection_text = env_get(SAVE_CHECK_SWITCH);
    if (selection_text == nullptr) return 0;
    const bool quiet = std::strcmp(selection_text, SAVE_CHECK_QUIET_WORD) == 0;
    // A walk over the model and its group members, at any depth, with a list of what is still to
    // do. The visited list ends it when groups contain each other or share a member.
    std::vector<std::uint32_t> visited;
    std::vector<std::uint32_t> pending = {model};
    message_code kept = 0;
    while (!pending.empty()) {
        const std::uint32_t next = pending.back();
        pending.pop_back();
        if (std::find(visited.begin(), visited.end(), next) != visited.end()) continue;
        visited.push_back(next);
        for (std::uint32_t member : owner_group_models(next)) pending.push_back(member);
        // Members are queued before this test, so an unmodified member is not checked itself but
        // those below it are still reached. The model being saved is checked even when unmodified.
        if (next != model && container_is_modified(next) == 0) continue;
        const std::string name = model_name(next);
        char* shown = file_name_translate(1, name.c_str());
        msg_printf("Checking %s\n", shown != nullptr ? shown : name.c_str());
        mem_free(shown);
        if (save_state.store_check == nullptr) continue;
        const std::string command = std::string(CHECK_COMMAND_WORD) + " " + name;
        message_code found = 0;
        // An error raised by the check counts as a finding with that error's code, and the walk
        // goes on to the next model.
        if (!guard_jump([&] { found = save_state.store_check(next, command.c_str()); })) {
            found = last_error_code();
            error_mark_handled();
        }
        if (found == 0) continue;
        // In quiet mode these two findings are printed and forgotten; other codes still count.
        if (quiet && (found == STORE_CHECK_FOUND || found == STORE_SESSION_CHECK_FOUND)) {
            msg_printf("The check of %s found %d\n", name.c_str(), found);
            continue;
        }
        // The first finding is kept, except that STORE_CHECK_FOUND gives way to whatever comes
        // after it. Findings of STORE_CHECK_FOUND, A, B in that order keep A.
        if (kept == 0 || kept == STORE_CHECK_FOUND) kept = found;
    }
    if (kept == 0) return 0;
    if (save_state.check == nullptr || save_state.check(model, new_name, kept) == 0) {
        (void)archive_save_list_add(0, model, SAVE_FAILED, list);
        report_and_go_on(SAVE_FAILED, "the check refused the save of %s",
                         model_name(model).c_str());
        return SAVE_FAILED;
    }
    return 0;
}

// ---- Saving -----------------------------------------------------------------------------------

message_code archive_save_model(std::int32_t key, std::uint32_t model, const char* new_name,
                                archive_save_list* list, std::uint8_t suppress_events) {
    // Saves the group members first, by calling itself, then the model. Callers read the outcome
    // from the list; the returned code is that of this model alone.
    if (list == nullptr) report_error(__FILE__, __LINE__, "a save without a save list");
    // The models referred to must be loaded before anything is written; if one cannot be restored,
    // the save ends here with the file untouched.
    if (const message_code code = archive_references_restore(model); code != 0) {
        (void)archive_save_list_add(key, model, ARCHIVE_RESTORE_FAILED, list);
        report_and_go_on(ARCHIVE_RESTORE_FAILED, "a model that %s refers to was not restored",
                         model_name(model).c_str());
        return ARCHIVE_RESTORE_FAILED;
    }
    // Copied before the write, which may rename the model. The event holds pointers into this
    // string and new_text, so both must last until the final event is sent.
    const std::string old_name = model_name(model);
    const bool new_named = new_name != nullptr && new_name[0] != '\0';
    const std::string new_text = new_named ? new_name : "";
    const std::uint32_t flags = model_flags_of(model);
    if ((flags & SAVE_FLAG_FAILED) != 0) {
        (void)archive_save_list_add(key, model, SAVE_AFTER_FAILURE, list);
        report_and_go_on(SAVE_AFTER_FAILURE, "the last save of %s failed", old_name.c_str());
        return SAVE_AFTER_FAILURE;
    }
    // Passed over without a message: archive_write listed the refusal when it set the flag.
    if ((flags & SAVE_FLAG_REFUSED) != 0) return SAVE_REFUSED;

    const std::uint32_t saved_current = current_container();
    const std::uint32_t saved_second = current_second();
    // Called on both ways out of the guarded part, because the save makes the model current and a
    // failure can leave at any point in between.
    const auto restore_current = [&] {
        set_current_container_quiet(saved_current);
        set_current_second_raw(saved_second);
    };
    const archive_save_event event = {model, new_named ? old_name.c_str() : nullptr,
                                      new_named ? new_text.c_str() : nullptr};
    message_code code = 0;
    const bool finished = guard_jump([&] {
        StepTimer total;
        // A member's result is not looked at: its failure is in the list and does not stop the
        // owner from being saved.
        for (std::uint32_t member : owner_group_models(model)) {
            const std::uint32_t member_flags = model_flags_of(member);
            const bool modified = container_is_modified(member) != 0;
            // A partial member that was not modified needs no writing. A modified one is marked
            // failed and not written, so a later attempt in the same run answers
            // SAVE_AFTER_FAILURE.
            if ((member_flags & SAVE_FLAG_PARTIAL) != 0 && !modified) continue;
            if ((member_flags & SAVE_FLAG_PARTIAL) != 0) {
                model_flags_add(member, SAVE_FLAG_FAILED);
                continue;
            }
            (void)archive_save_model(key, member, nullptr, list, suppress_events);
        }
        // Set after the members, since each nested save puts back the container that was current
        // before it.
        set_current_container_quiet(model);
        if (suppress_events == 0)
            event_to(new_named ? SAVE_SAVING_AS_CHANNEL : SAVE_SAVING_CHANNEL, event);
        archive_save_context context;
        context.suppress = suppress_events;
        StepTimer writing;
        code = archive_write(key, model, new_named ? new_name : nullptr, &context, list);
        if (code != 0) {
            msg_printf("The save of %s failed with %d\n", old_name.c_str(), code);
        } else {
            // Cleared only after a complete write; after a failure the model still counts as
            // modified, and archive_save_all will pick it up again.
            container_modified_clear(model);
            writing.report("saved", model_name(model).c_str());
        }
        total.report("save", model_name(model).c_str());
        restore_current();
    });
    // Reached by errors raised outside archive_write's own guard, such as from an event listener;
    // archive_write lists its own failures and returns their code.
    if (!finished) {
        code = last_error_code();
        error_mark_handled();
        restore_current();
        (void)archive_save_list_add(key, model, code, list);
    }
    // The closing events go out after the current containers are back, so listeners see the
    // session as it was before the save.
    if (code == 0) {
        if (suppress_events == 0)
            event_to(new_named ? SAVE_SAVED_AS_CHANNEL : SAVE_SAVED_CHANNEL, event);
        return 0;
    }
    if (suppress_events == 0) event_to(SAVE_FAILED_CHANNEL, event);
    // The message carries the general code while the caller gets the exact one. A refusal is not
    // reported as a failure.
    if (code != SAVE_REFUSED) report_and_go_on(SAVE_FAILED, "%s was not saved", old_name.c_str());
    return code;
}

// The steps before a save of one model on its own: the update run that closes the operations
// still open, and the external check.
static message_code save_prepare(std::uint32_t model, const char* new_name,
                                 archive_save_list* list) {
    (void)update_run_guarded(0, 0, 1, 0);
    return archive_save_check(model, new_name, list);
}

message_code archive_save_plain(std::uint32_t model, archive_save_list* list) {
    if (const message_code refused = save_prepare(model, nullptr, list)) return refused;
    return archive_save_model(0, model, nullptr, list, 0);
}

message_code archive_save_to_name(std::uint32_t model, const char* new_name,
                                  archive_save_list* list) {
    std::uint8_t conflict = 0;
    char* held = model_name_conflict(new_name, &conflict);
    // A clash only when the name belongs to a different loaded model; a model may be saved under
    // the name it already has. The text is freed after the message that shows it.
    if (held != nullptr && conflict == 0 && container_by_name(held) != model) {
        (void)archive_save_list_add(0, model, ARCHIVE_NAME_IN_USE, list);
        report_and_go_on(ARCHIVE_NAME_IN_USE, "%s is the name of another loaded model", held);
        mem_free(held);
        return ARCHIVE_NAME_IN_USE;
    }
    mem_free(held);
    if (const message_code refused = save_prepare(model, new_name, list)) return refused;
    return archive_save_model(0, model, new_name, list, 0);
}

// Runs with events suppressed, which also leaves out the test for a file changed outside and the
// update of the kept stamp. status_out must not be null. An empty name is answered directly,
// without a list.
std::int32_t archive_save_as(std::uint32_t model, const char* name, std::int32_t* status_out) {
    archive_messages_register();
    if (name == nullptr || name[0] == '\0') {
        report_and_go_on(SAVE_EMPTY_NAME, "a save of %s without a name", model_name(model).c_str());
        return *status_out = SAVE_EMPTY_NAME;
    }
    archive_save_list list{};
    // A refusal by the check has already put its entry in the list, so the status below reports it
    // although nothing was saved.
    if (save_prepare(model, name, &list) == 0)
        (void)archive_save_model(0, model, name, &list, /*suppress_events=*/1);
    return *status_out = archive_save_list_status(&list, model, /*free_arrays=*/1);
}

std::int32_t archive_save_current(const counted_string* name, const void*,
                                  std::int32_t* status_out) {
    // Clears marks left by an earlier attempt; otherwise a model whose last save failed would be
    // answered with SAVE_AFTER_FAILURE.
    save_failures_clear();
    const std::uint32_t model = current_container();
    const std::string text = name != nullptr ? std::string(counted_view(*name)) : "";
    archive_save_list list{};
    if (text.empty())
        (void)archive_save_plain(model, &list);
    else
        (void)archive_save_to_name(model, text.c_str(), &list);
    return *status_out = archive_save_list_status(&list, model, /*free_arrays=*/1);
}

// With a null list a local one is used and its arrays are freed with the status; with a list from
// the caller, the arrays stay and are the caller's to free.
std::int32_t archive_save_all(archive_save_list* list) {
    archive_save_list local{};
    archive_save_list* used = list != nullptr ? list : &local;
    event_to(SAVE_SAVING_ALL_CHANNEL, {0, nullptr, nullptr});
    std::int32_t saved = 0;
    // The ids are collected first, because saving can restore referenced models and so change what
    // model_file_at counts over.
    std::vector<std::uint32_t> models;
    for (std::int32_t index = 0; index < model_file_count(); ++index)
        models.push_back(model_file_at(index));
    for (std::uint32_t model : models) {
        const bool is_model =
            model_file_record_of(model) != nullptr || container_object_of_id(model) != nullptr;
        // Asked when the model's turn comes: one already saved as a group member of an earlier
        // model is no longer modified and is not written twice.
        if (!is_model || container_is_modified(model) == 0) continue;
        if ((model_flags_of(model) & SAVE_FLAG_PARTIAL) != 0) continue;
        // The update run and the check happen once, before the first model that needs saving. A
        // refusal ends the run with nothing saved.
        if (saved == 0 && save_prepare(model, nullptr, used) != 0) break;
        ++saved;
        (void)archive_save_model(0, model, nullptr, used, 0);
    }
    // The status goes by the first entry that is not a refusal, so after a refused check its
    // SAVE_FAILED still decides and not this one.
    if (saved == 0) (void)archive_save_list_add(0, 0, SAVE_NOTHING, used);
    event_to(SAVE_SAVED_ALL_CHANNEL, {0, nullptr, nullptr});
    return archive_save_list_status(used, 0, /*free_arrays=*/list == nullptr ? 1 : 0);
}

// Uses the table that the writer plans with, so both agree on which types keep an object in a
// section of its own; any other type gives 0.
std::uint32_t archive_inner::section_object_of(std::uint32_t entity) {
    const std::int32_t type = entity_type(entity);
    for (const PerObjectSection& source : PER_OBJECT_SECTIONS)
        if (source.type == type) return source.object_of(entity);
    return 0;
}
