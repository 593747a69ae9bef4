// Services of the object store beside its objects: event channels, named settings, the check
// runs with their findings, the store's message texts (facility 580000) and small services that
// single callers ask for.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "runtime/heap.h"
#include "runtime/msgcode.h"

using namespace objstore_detail;

struct event_channel {
    struct Subscriber {
        event_callback callback;
        void* user;
        bool active;
    };
    std::string name;
    std::vector<Subscriber> subscribers;  // subscription order
    std::int32_t sending = 0;             // deliveries in progress
};

namespace {
struct Setting {
    std::string name;
    std::int32_t kind;
    std::uint64_t fallback;  // the default, as the kind's bytes
    std::vector<std::pair<std::uint32_t, std::uint64_t>> values;  // context, value
};
// A text-list setting: its defaults, and the texts set in their place (none: the defaults).
struct TextListSetting {
    std::string name;
    std::vector<std::string> defaults;
    std::vector<std::string> texts;
    bool set = false;
};
struct ServiceState {
    std::vector<std::unique_ptr<event_channel>> channels;
    std::vector<Setting> settings;
    std::vector<TextListSetting> text_lists;
    check_report* running = nullptr;  // the report of the check being run
    std::uint32_t marked_object = 0;  // report_mark_object: named by the next finding
    std::uint32_t marked_owner = 0;
};
}  // namespace
static constinit ServiceState service_state;

// ---- Messages -------------------------------------------------------------------------------
static constexpr message_table store_messages[] = {
    {STORE_INVALID_OBJECT, "Not a live object of the object store"},
    {STORE_UNKNOWN_CLASS, "Class not defined in the object store"},
    {STORE_WRONG_CLASS, "Object of a class without the attribute"},
    {STORE_BAD_KEY, "Attribute key not defined"},
    {STORE_BAD_RANGE, "Word, element or index out of range"},
    {STORE_WRONG_TYPE, "Attribute of another value type"},
    {STORE_BAD_DEFINITION, "Definition refused by the object store"},
    {STORE_NOT_A_COLLECTION, "Object is not a set or map of that kind"},
    {STORE_NO_CALLBACK, "Callback of a set not registered"},
    {STORE_UNKNOWN_CONTAINER, "Container not loaded"},
    {STORE_CONTAINER_EXISTS, "A container of that name is loaded"},
    {STORE_STREAM_TRUNCATED, "Object stream ends before its contents"},
    {STORE_STREAM_NOT_OURS, "Not an object stream"},
    {STORE_STREAM_VERSION, "Object stream of a layout version not readable here"},
    {STORE_STREAM_CHECKSUM, "Object stream damaged"},
    {STORE_STREAM_MALFORMED, "Object stream holds a count, index or kind out of range"},
    {STORE_STREAM_CLASS, "Object stream names a class not defined here"},
    {STORE_STREAM_LAYOUT, "Object stream holds a class of other words"},
    {STORE_STREAM_IO, "Object stream cannot be read or written"},
    {STORE_STUB_NOT_LOADED, "Object not loaded and not loadable"},
    {STORE_FULL, "Object store full"},
    {STORE_UNKNOWN_MARK, "Mark of the object store not found"},
    {STORE_CLASS_CHANGE, "Object cannot take that class"},
    {STORE_READ_ONLY, "Container is read-only"},
    {STORE_SAVE_FAILED, "Container could not be written"},
    {STORE_CHECK_FOUND, "Store check found errors in the model"},
    {STORE_SESSION_CHECK_FOUND, "Store check found errors in the session"},
    {0, nullptr},
};

namespace objstore_detail {
void messages_register() {
    service_state = {};
    message_range_register(STORE_FACILITY, 5000, message_table_lookup, store_messages);
}
}  // namespace objstore_detail

// ---- Event channels -------------------------------------------------------------------------
event_channel* event_channel_create(const char* name) {
    if (event_channel* existing = event_channel_by_name(name)) return existing;
    service_state.channels.push_back(std::make_unique<event_channel>());
    event_channel* channel = service_state.channels.back().get();
    channel->name = name == nullptr ? "" : name;
    return channel;
}

event_channel* event_channel_by_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (const auto& channel : service_state.channels)
        if (channel->name == name) return channel.get();
    return nullptr;
}

void event_channel_subscribe(event_channel* channel, event_callback callback, void* user) {
    if (channel == nullptr || callback == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                          "subscription without a channel or a routine");
    channel->subscribers.push_back({callback, user, true});
}

static void subscribers_tidy(event_channel* channel) {
    if (channel->sending > 0) return;
    std::erase_if(channel->subscribers, [](const auto& subscriber) { return !subscriber.active; });
}

std::int32_t event_channel_unsubscribe(event_channel* channel, event_callback callback,
                                       void* user) {
    if (channel == nullptr) return 0;
    for (auto& subscriber : channel->subscribers)
        if (subscriber.active && subscriber.callback == callback && subscriber.user == user) {
            subscriber.active = false;
            subscribers_tidy(channel);
            return 1;
        }
    return 0;
}

void event_send(event_channel* channel, const void* record) {
    if (channel == nullptr) return;
    // Those who subscribe during the delivery hear from the next one on.
    const std::size_t count = channel->subscribers.size();
    ++channel->sending;
    const bool delivered = guard_cleanup([&] {
        for (std::size_t at = 0; at < count; ++at) {
            const auto subscriber = channel->subscribers[at];
            if (subscriber.active) subscriber.callback(record, subscriber.user);
        }
    });
    --channel->sending;
    subscribers_tidy(channel);
    if (!delivered) error_reraise();
}

// ---- Named settings -------------------------------------------------------------------------
static std::int32_t setting_size(std::int32_t kind) {
    switch (kind) {
        case SETTING_INT:
            return 4;
        case SETTING_DOUBLE:
        case SETTING_REAL:
            return 8;
        case SETTING_BYTE:
            return 1;
        default:
            return 0;
    }
}

// Where each setting lies in the list, by name: a restore looks up every session setting by name,
// and the list holds some hundreds.
struct SettingNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
using setting_positions =
    std::unordered_map<std::string, std::size_t, SettingNameHash, std::equal_to<>>;

static setting_positions& setting_index() {
    static setting_positions* const index = new setting_positions;
    return *index;
}

static Setting* setting_find(const char* name) {
    if (name == nullptr) return nullptr;
    const setting_positions& index = setting_index();
    const auto found = index.find(std::string_view(name));
    return found != index.end() ? &service_state.settings[found->second] : nullptr;
}

static std::uint64_t setting_bytes(std::int32_t kind, const void* value) {
    std::uint64_t bytes = 0;
    if (value != nullptr) std::memcpy(&bytes, value, static_cast<std::size_t>(setting_size(kind)));
    return bytes;
}

void setting_register(const char* name, std::int32_t kind, const void* default_value) {
    if (name == nullptr || setting_size(kind) == 0)
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "setting %s of kind %d",
                          name == nullptr ? "?" : name, kind);
    if (Setting* setting = setting_find(name)) {
        setting->kind = kind;
        setting->fallback = setting_bytes(kind, default_value);
        return;
    }
    setting_index().emplace(name, service_state.settings.size());
    service_state.settings.push_back({name, kind, setting_bytes(kind, default_value), {}});
}

static TextListSetting* text_list_find(const char* name) {
    if (name == nullptr) return nullptr;
    for (TextListSetting& setting : service_state.text_lists)
        if (setting.name == name) return &setting;
    return nullptr;
}

void setting_text_list_register(const char* name, std::int32_t count, const char* const* texts) {
    if (name == nullptr || count < 0 || (count > 0 && texts == nullptr))
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "text-list setting %s of %d",
                          name == nullptr ? "?" : name, count);
    std::vector<std::string> defaults(texts, texts + count);
    if (TextListSetting* setting = text_list_find(name)) {
        setting->defaults = std::move(defaults);
        return;
    }
    service_state.text_lists.push_back({name, std::move(defaults), {}, false});
}

std::int32_t setting_text_list_set(const char* name, const std::vector<std::string>& texts) {
    TextListSetting* setting = text_list_find(name);
    if (setting == nullptr) return 0;
    setting->texts = texts;
    setting->set = true;
    return 1;
}

std::vector<std::string> setting_text_list_get(const char* name) {
    const TextListSetting* setting = text_list_find(name);
    if (setting == nullptr) return {};
    return setting->set ? setting->texts : setting->defaults;
}

std::int32_t setting_set(const char* name, std::uint32_t context, const void* value) {
    Setting* setting = setting_find(name);
    if (setting == nullptr) return 0;
    const std::uint64_t bytes = setting_bytes(setting->kind, value);
    for (auto& entry : setting->values)
        if (entry.first == context) {
            entry.second = bytes;
            return 1;
        }
    setting->values.emplace_back(context, bytes);
    return 1;
}

static double setting_as_double(std::int32_t kind, std::uint64_t bytes) {
    switch (kind) {
        case SETTING_INT: {
            std::int32_t value;
            std::memcpy(&value, &bytes, 4);
            return value;
        }
        case SETTING_BYTE:
            return static_cast<double>(bytes & 0xFF);
        default: {
            double value;
            std::memcpy(&value, &bytes, 8);
            return value;
        }
    }
}

std::int32_t setting_lookup(const char* name, std::int32_t kind, std::uint32_t context,
                            void* slot) {
    const Setting* setting = setting_find(name);
    if (setting == nullptr || setting_size(kind) == 0) return 0;
    std::uint64_t bytes = setting->fallback;
    bool exact = false;
    for (const auto& entry : setting->values) {
        if (entry.first == context) {
            bytes = entry.second;
            exact = true;
        } else if (entry.first == 0 && !exact) {
            bytes = entry.second;
        }
    }
    if (kind == setting->kind || (setting_size(kind) == 8 && setting_size(setting->kind) == 8)) {
        std::memcpy(slot, &bytes, static_cast<std::size_t>(setting_size(kind)));
        return 1;
    }
    const double value = setting_as_double(setting->kind, bytes);
    switch (kind) {
        case SETTING_INT: {
            const auto converted = static_cast<std::int32_t>(value);
            std::memcpy(slot, &converted, 4);
            break;
        }
        case SETTING_BYTE:
            *static_cast<std::uint8_t*>(slot) = static_cast<std::uint8_t>(value);
            break;
        default:
            std::memcpy(slot, &value, 8);
            break;
    }
    return 1;
}

// ---- Checks ---------------------------------------------------------------------------------
void check_report_finding(check_report* report, const char* format, ...) {
    if (report == nullptr || format == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string finding;
    if (service_state.marked_object != 0) {
        char prefix[160];
        std::snprintf(prefix, sizeof prefix,
                      "object %u of %s (owner %u): ", service_state.marked_object,
                      class_name(arena_object(service_state.marked_object)->class_id),
                      service_state.marked_owner);
        finding = prefix;
        service_state.marked_object = 0;
        service_state.marked_owner = 0;
    }
    finding += text;
    report->findings.push_back(std::move(finding));
}

std::int32_t check_result_combine(std::int32_t a, std::int32_t b) {
    return std::max(a, b);
}

void check_object_note(persistent_object* object) {
    if (service_state.running != nullptr && object != nullptr)
        service_state.running->noted.push_back(object_id(object));
}

void report_mark_object(persistent_object* object) {
    if (!object_is_valid(object)) return;
    service_state.marked_object = object_id(object);
    service_state.marked_owner = object->owner;
}

void object_class_report(persistent_object* object, class_id wanted) {
    if (!object_is_valid(object)) {
        report_warning(__FILE__, __LINE__, "%p is not a live stored object (wanted a %s)",
                       static_cast<void*>(object), class_name(wanted));
        return;
    }
    report_warning(__FILE__, __LINE__, "object %u is a %s, not a %s", object_id(object),
                   class_name(object->class_id), class_name(wanted));
}

std::int32_t store_check_run(persistent_object* start, check_report* report) {
    store_init_once();
    if (start != nullptr) require_live(start, __FILE__, __LINE__);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 2; id < arena_top(); id += chunk_words(arena_object(id))) {
        const persistent_object* object = arena_object(id);
        if (!object_live(object)) continue;
        if (start == nullptr || object == start || object_root_owner(object) == start)
            ids.push_back(id);
    }
    service_state.running = report;
    const bool finished = guard_cleanup([&] {
        for (std::uint32_t id : ids) {
            persistent_object* object = object_at_checked(id);
            if (object == nullptr) continue;
            const class_check_fn check = class_check_of(object->class_id);
            if (check == nullptr) continue;
            report->current = object;
            ++report->objects_checked;
            report->worst = check_result_combine(report->worst, check(object, report));
        }
    });
    service_state.running = nullptr;
    report->current = nullptr;
    if (!finished) error_reraise();
    return report->worst;
}

message_code store_check_model(persistent_object* root, check_report* report) {
    return store_check_run(root, report) >= CHECK_ERROR ? STORE_CHECK_FOUND : 0;
}

message_code store_check_session(check_report* report) {
    return store_check_run(nullptr, report) >= CHECK_ERROR ? STORE_SESSION_CHECK_FOUND : 0;
}

// ---- Small services -------------------------------------------------------------------------
char* name_text_make(std::uint32_t id, std::int32_t kind) {
    char text[160];
    switch (kind) {
        case 1: {
            const char* name = container_name_peek(id);
            if (name != nullptr)
                std::snprintf(text, sizeof text, "%s", name);
            else
                std::snprintf(text, sizeof text, "container %u", id);
            break;
        }
        case 6:
            std::snprintf(text, sizeof text, "definition %u", id);
            break;
        case 9:
            std::snprintf(text, sizeof text, "vertex store %u", id);
            break;
        default:
            std::snprintf(text, sizeof text, "object %u of kind %d", id, kind);
            break;
    }
    return mem_strdup(text);
}

void objstore_release(persistent_object* record) {
    if (object_is_valid(record)) object_delete(record);
}

std::uint32_t object_pair_value(std::uint32_t a, std::uint32_t b) {
    return std::max(a, b);
}

std::uint32_t object_value_of(persistent_object* object, std::int32_t word) {
    if (!object_is_valid(object) || word < 0 ||
        static_cast<std::uint32_t>(word) >= object->word_count)
        return 0;
    return object_words(object)[word];
}

std::uint8_t target_has_content(persistent_object* target) {
    if (!object_is_valid(target) || object_is_stub(target)) return 0;
    const std::uint32_t id = object_id(target);
    for (std::uint32_t at = 2; at < arena_top(); at += chunk_words(arena_object(at))) {
        const persistent_object* object = arena_object(at);
        if (at != id && object_live(object) && object->owner == id) return 1;
    }
    return 0;
}
