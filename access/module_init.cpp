// Start-up of the entity-access module and its per-model records: the module's message codes,
// the class names by class and subtype that label entities in reports and findings, the flag words
// of the classes, the event channels of the named user attributes, and the model name record
// (class 11) of a container.
#include <cstring>

#include "access/access.h"

#include "access/accessor_table.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "access/user_attributes.h"
#include "app/app.h"
#include "archive/filenames.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/init.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"

namespace {

// Sets up entity access once per process and answers from the state gathered then. Start-up fills
// the name chains, class flag words and event channels held in one static state object; the
// lookups further down read them. Setting a model's file name stores its second part in the
// container's class 11 record and, for the second current container, also caches both texts. The
// selected coordinate system is kept in the same state object and checked again on selection.
constexpr std::int32_t CLASS_CODES = 256;
constexpr std::int32_t ACCESS_CODES = 5000;

// The row with code 0 and a null text closes the table, so new messages go ahead of it.
constexpr message_table access_messages[] = {
    {ACCESS_PROXY_REFUSED, "An occurrence cannot be written through; write its target."},
    {660004, "An occurrence cannot be the frame of an entity."},
    {ACCESS_NAME_SPLIT, "The model's file name cannot be split into its parts."},
    {660007, "The frame lies outside the container of its entity."},
    {GEOMETRY_WRONG_CLASS, "The entity is not of the class this reader expects."},
    {ACCESS_NO_CONTAINER, "No container is current."},
    {PENDING_NODE_REFUSED, "A change node was asked for while change nodes are refused."},
    {ACCESS_CLASS_OUT_OF_RANGE, "The class code lies outside 1 to 255."},
    {0, nullptr},
};

constexpr const char* OUT_OF_RANGE_TEXT = "(class out of range)";

// One record of a class's name chain.
struct ClassName {
    std::int32_t subtype;  // -1 for every subtype
    const char* text;
    const void* object;
    ClassName* next;
};

// The names the module gives, by class and subtype.
struct NameEntry {
    std::int32_t class_code;
    std::int32_t subtype;
    const char* text;
};
constexpr NameEntry names_a[] = {
    {2, -1, "point"},         {3, -1, "line"},        {5, -1, "arc"},
    {71, -1, "block entity"}, {72, -1, "block view"},
};
constexpr NameEntry names_b[] = {
    {55, -1, "frame"},      {64, -1, "member set"},   {67, -1, "attribute record"},
    {26, -1, "annotation"}, {53, -1, "placed model"}, {63, -1, "named view"},
    {11, -1, "model name"}, {180, -1, "rule text"},   {181, -1, "rule context"},
};
// Registration pushes at the front of a chain, so the order here matters: of these five, subtype 0
// ends up deepest and subtype 1 nearest the head.
constexpr NameEntry names_compound[] = {
    {CLASS_COMPOUND.value, 0, "compound group"},  {CLASS_COMPOUND.value, 3, "compound kind member"},
    {CLASS_COMPOUND.value, 2, "compound member"}, {CLASS_COMPOUND.value, 4, "compound link"},
    {CLASS_COMPOUND.value, 1, "compound group"},
};

// The position of a text is its channel number: access_channel(1) answers the channel created with
// "user attribute changed".
constexpr const char* CHANNEL_NAMES[ACCESS_CHANNELS] = {
    "user attribute added", "user attribute changed", "user attribute removed"};

struct ModuleState {
    bool done = false;          // modules_init_once has run
    bool names_a_done = false;  // attr_names_register_a has run
    bool names_b_done = false;  // attr_names_register_b has run
    bool compound_names_done = false;
    ClassName* chains[CLASS_CODES] = {};  // the class name chains, newest first
    event_channel* channels[ACCESS_CHANNELS] = {};
    // The second current container's model file name and its second part.
    char model_name[MODEL_SOURCE_NAME_CAPACITY + 1] = {};
    char model_base[MODEL_SOURCE_NAME_CAPACITY + 1] = {};
    entity_tag current45 = 0;  // the current coordinate system, once selected
};
// Constant initialization has the empty chains and zeroed names in place before any dynamic
// initializer of the program runs.
constinit ModuleState module_state;

void names_register(const NameEntry* entries, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        class_name_register(entries[k].class_code, entries[k].subtype, entries[k].text, nullptr);
}

void text_keep(char* kept, const char* text) {
    // strncpy writes no terminator when the text fills the capacity, hence the explicit zero in
    // the extra last byte. A longer name is cut to MODEL_SOURCE_NAME_CAPACITY characters.
    std::strncpy(kept, text, MODEL_SOURCE_NAME_CAPACITY);
    kept[MODEL_SOURCE_NAME_CAPACITY] = '\0';
}

// The second part of a file name (mem_free); ACCESS_NAME_SPLIT when it cannot be split.
char* name_base(const char* file_name) {
    char* base = nullptr;
    std::int32_t status = 0;
    // Both a non-zero result and a missing second part count as failure, since callers pass the
    // result on without a null test.
    if (file_name_split(file_name, nullptr, &base, &status) != 0 || base == nullptr)
        report_error_code(__FILE__, __LINE__, ACCESS_NAME_SPLIT, "file name %s, status %d",
                          file_name, status);
    return base;
}

}  // namespace

// ---- Class names ------------------------------------------------------------------------------

void class_name_register(std::int32_t class_code, std::int32_t subtype, const char* text,
                         const void* object) {
    // The code indexes the chains array directly, so it must lie in 0 to 255 before a record is
    // made.
    if (class_code < 0 || class_code >= CLASS_CODES)
        report_error_code(__FILE__, __LINE__, ACCESS_CLASS_OUT_OF_RANGE, "class %d", class_code);
    // The record keeps the text pointer itself, not a copy, so the text must live as long as the
    // chain; the tables above use string literals.
    auto* record = static_cast<ClassName*>(mem_alloc_pool1(sizeof(ClassName)));
    *record = {subtype, text, object, module_state.chains[class_code]};
    // The new record becomes the head, so a later registration is met first by
    // class_name_text_find, while class_name_text_last still reaches the oldest one.
    module_state.chains[class_code] = record;
}

const char* class_name_text_last(std::int32_t class_code) {
    if (class_code < 0 || class_code >= CLASS_CODES) return OUT_OF_RANGE_TEXT;
    const ClassName* last = module_state.chains[class_code];
    while (last != nullptr && last->next != nullptr) last = last->next;
    // The oldest record decides. If its text is null, newer records are not tried and the name
    // comes from entity_type_name.
    if (last != nullptr && last->text != nullptr) return last->text;
    return entity_type_name(class_code);
}

const char* class_name_text_find(std::int32_t class_code, std::int32_t subtype) {
    if (class_code < 0 || class_code >= CLASS_CODES) return OUT_OF_RANGE_TEXT;
    const ClassName* found = module_state.chains[class_code];
    // Stops at the newest record that fits, either by exact subtype or by -1. A newer -1 record
    // therefore hides an older exact one.
    while (found != nullptr && found->subtype != subtype && found->subtype != -1)
        found = found->next;
    // From the fitting record on, the first text present wins whatever its subtype, so a record
    // without text passes the question to older ones.
    for (; found != nullptr; found = found->next)
        if (found->text != nullptr) return found->text;
    return class_name_text_last(class_code);
}

const char* handler_chain_last(std::int32_t type) {
    return class_name_text_last(type);
}
const char* handler_chain_lookup(std::int32_t type, std::int32_t subtype) {
    return class_name_text_find(type, subtype);
}

void attr_names_register_a() {
    // A second run would push duplicate records onto the chains, so the flag makes repeated calls
    // harmless, whether direct or from modules_init_once.
    if (module_state.names_a_done) return;
    module_state.names_a_done = true;
    names_register(names_a, std::size(names_a));
}

void attr_names_register_b() {
    if (module_state.names_b_done) return;
    module_state.names_b_done = true;
    names_register(names_b, std::size(names_b));
}

void class70_names_register() {
    if (module_state.compound_names_done) return;
    module_state.compound_names_done = true;
    names_register(names_compound, std::size(names_compound));
}

// ---- Class flags ------------------------------------------------------------------------------

void entity_type_flags_load() {
    const entity_type_description* table = entity_type_table();
    if (table == nullptr) return;
    // The table's bits are OR-ed in, so bits set earlier stay set. Type 0 is left out.
    for (std::int32_t type = 1; type < ENTITY_TYPES; ++type)
        entity_type_flag_word_set(type, entity_type_flag_word(type) | table[type].flags);
}

static std::uint32_t class_flags_checked(std::int32_t class_code) {
    if (class_code < 1 || class_code >= CLASS_CODES)
        report_error_code(__FILE__, __LINE__, ACCESS_CLASS_OUT_OF_RANGE, "class %d", class_code);
    return entity_type_flag_word(class_code);
}

std::int32_t class_flag_bit6_get(const std::int32_t* class_code) {
    return (class_flags_checked(*class_code) & TYPE_FLAG_VIEW_BOUND) != 0 ? 1 : 0;
}

std::int32_t class_flag_query(const std::int32_t* class_code, const std::int32_t* code) {
    // The class is checked before the code is looked at, so a class outside 1 to 255 is an error
    // even with an unknown code.
    const std::uint32_t flags = class_flags_checked(*class_code);
    std::uint32_t bit = 0;
    // Each code picks one bit of the flag word. With a word of 640 (512 + 128), codes 1 and 4
    // answer 1, and codes 3 and 5 answer 0; a code not listed, such as 2, answers 0.
    switch (*code) {
        case 1:
            bit = 128;
            break;
        case 3:
            bit = 256;
            break;
        case 4:
            bit = 512;
            break;
        case 5:
            bit = 1024;
            break;
        default:
            return 0;
    }
    return (flags & bit) != 0 ? 1 : 0;
}

// ---- Start-up ---------------------------------------------------------------------------------

void access_messages_register() {
    message_range_register(ACCESS_FACILITY, ACCESS_CODES, message_table_lookup, access_messages);
}

event_channel* access_channel(std::int32_t which) {
    // Null for a number out of range, and also for a valid one until modules_init_once has created
    // the channels, so callers must allow for null.
    return which >= 0 && which < ACCESS_CHANNELS ? module_state.channels[which] : nullptr;
}

void modules_init_once() {
    if (module_state.done) return;
    // Set before the steps run, so a call that comes back here from one of them returns at once
    // instead of starting over.
    module_state.done = true;
    access_messages_register();
    // The two name tables share no class code, so their relative order does not affect any lookup.
    attr_names_register_b();
    attr_names_register_a();
    accessor_attributes_define();
    entity_name_attributes_define();
    user_attributes_define();
    range_attributes_define();
    class70_register();
    class70_names_register();
    kernel_attr_messages_register();
    class144_module_init();
    integrity_check_register();
    update_queue_init();
    display_modes_init();
    param_module_init();
    display_init_hook();
    display_setting_load();
    named_groups_init();
    annotation_blocks_register();
    annotation_records_define();
    class_records_define();
    entity_type_flags_load();
    frame_classes_flag();
    // The channels come last, so access_channel still answers null while the steps above run.
    for (std::int32_t k = 0; k < ACCESS_CHANNELS; ++k)
        module_state.channels[k] = event_channel_create(CHANNEL_NAMES[k]);
}

// ---- The model name record --------------------------------------------------------------------

void model_source_entity_name_set(std::uint32_t container, const char* file_name) {
    // The name is split before the container is touched, so a name that cannot be split raises
    // without a record being made.
    char* base = name_base(file_name);
    const std::int32_t class_code = CLASS_MODEL_RECORD.value;
    entity_tag record = 0;
    // Starting from 0 yields the container's first class 11 record; 0 afterwards means there is
    // none and one is created below.
    class_iter_next(&container, &class_code, &record);
    if (record == 0) {
        report_warning(__FILE__, __LINE__, "container %u had no model name record; one is made",
                       container);
        record =
            entity_create_in_container(container_tag_checked(container_object_of_id(container)),
                                       CLASS_MODEL_RECORD.value, 0, 0);
    }
    // The length leaves out the terminator.
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(base));
    entity_name_set_ref(&record, base, &length);
    mem_free(base);
}

void model_source_name_set(std::uint32_t container, const char* file_name) {
    char* base = name_base(file_name);
    // The cached texts describe the second current container, so naming another container changes
    // its record but leaves the cache alone.
    if (container == current_second()) {
        text_keep(module_state.model_name, file_name);
        text_keep(module_state.model_base, base);
    }
    mem_free(base);
    // Takes the full file name, not the part freed above, because it does its own split.
    model_source_entity_name_set(container, file_name);
}

void model_source_name_set_ref(const std::uint32_t* container, const std::int32_t* length,
                               const char* text) {
    // The text comes with a length and need not be terminated, so a terminated copy is built:
    // length 4 takes 5 bytes, with the zero at index 4.
    char* copy = static_cast<char*>(mem_alloc(*length + 1));
    std::memcpy(copy, text, static_cast<std::size_t>(*length));
    copy[*length] = '\0';
    // The guard holds back an error until the copy is freed; it is then raised again for the
    // caller.
    const bool finished = guard_cleanup([&] { model_source_name_set(*container, copy); });
    mem_free(copy);
    if (!finished) error_reraise();
}

const char* model_source_name() {
    // Points into the static buffer: empty until a name is kept, and overwritten by the next one,
    // so a caller that needs the text for longer must copy it.
    return module_state.model_name;
}
const char* model_source_base() {
    return module_state.model_base;
}

void model_source_entity_get(entity_tag* out) {
    std::uint32_t container = current_container();
    if (container == 0)
        report_error_code(__FILE__, __LINE__, ACCESS_NO_CONTAINER, "no current container");
    const std::int32_t class_code = CLASS_MODEL_RECORD.value;
    *out = 0;
    // The output doubles as the iteration cursor, which is why it is zeroed first. It stays 0 when
    // the container has no such record, and none is created here.
    class_iter_next(&container, &class_code, out);
}

void container_settings_refresh(std::uint32_t container) {
    // Remembers whether this call acquired the container, so that the release below matches an
    // acquire that succeeded.
    const bool acquired = container_acquire(container) == 0;
    // Both current containers are saved before the switch, because the refresh runs with the given
    // container in both roles.
    const std::uint32_t current = current_container(), second = current_second();
    set_current_container_quiet(container);
    set_current_second_raw(container);
    // An error is held here so that the release and the restoring of both containers happen on
    // failure too, before it is raised again.
    const bool finished = guard_cleanup([] { shared_settings_refresh(); });
    if (acquired) container_release(container);
    set_current_second_raw(second);
    set_current_container_quiet(current);
    if (!finished) error_reraise();
}

// ---- The current coordinate system ------------------------------------------------------------

void class45_current_select() {
    entity_tag& current = module_state.current45;
    // A kept tag counts only while its handle is live and still names a class 45 entity; otherwise
    // the selection is made afresh.
    if (current != 0 && handle_is_live(current) != 0 && entity_class_code(&current) == 45) return;
    const std::uint32_t container = current_container();
    if (container == 0)
        report_error_code(__FILE__, __LINE__, ACCESS_NO_CONTAINER, "no current container");
    // Clears the stale tag, since the search continues from the value it is given and must begin
    // at the start.
    current = 0;
    class_iter_next_subtype(container, 45, 1, &current);
    // With no class 45 entity of subtype 1 in the container, one is created at the origin and
    // becomes the selection.
    if (current == 0) {
        const std::int32_t subtype = 1;
        const double origin[3] = {0.0, 0.0, 0.0};
        coordinate_system_create_at(0, &subtype, origin, 0, &current);
    }
}

entity_tag class45_selected() {
    // Answers the stored tag without checking it again, and 0 before any selection;
    // class45_current_select is the call that validates it.
    return module_state.current45;
}
