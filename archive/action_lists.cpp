// Action lists (entities of class CLASS_ACTION_LIST): their items in three parallel attributes
// (rule names, flags, action texts), the kinds their action texts select, the run over a group
// with each item's rule under a guard, and the model files' start-up with the consistency check
// of action lists: a list must carry a name of its own, not the name the system gives a list it
// makes for the moment.
#include "archive/action_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/entity_names.h"
#include "access/rule_objects.h"
#include "archive/archive.h"
#include "archive/format.h"
#include "archive/referenced.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "services/objstore/objstore_group.h"
#include "services/objstore/objstore_object.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"

namespace {

// The three item attributes of a list (one row per item) and the value that a value action
// sets on its result.
constexpr attribute_key ITEM_NAMES = KEY_TEXT_BIT | (971u << 5) | (1u << 16);
// The numbers 971 to 974 are the identity under which rows are stored on an entity. With a changed
// number the code would no longer find the rows that existing lists already hold.
constexpr attribute_key ITEM_FLAGS = attribute_key_make_plain(972, 1, VALUE_TYPE_INT32);
constexpr attribute_key ITEM_ACTIONS = KEY_TEXT_BIT | (973u << 5) | (1u << 16);
constexpr attribute_key ENTITY_VALUE = KEY_TEXT_BIT | (974u << 5) | (1u << 16);

// The markers of the action kinds, in the order they are looked for; the last one found wins.
struct KindMarker {
    const char* marker;
    std::int32_t kind;
};
// Table order decides between several markers, not the kind number: "$GROUP_REMOVE $PASS" gives
// ACTION_NOTHING_B (8), although ACTION_GROUP_REMOVE is 9. With $VALUE as the last row, a value
// action keeps its kind even when its argument spells another marker, as in "$VALUE($PASS)". A new
// row placed after it would end that.
constexpr KindMarker KIND_MARKERS[] = {
    {"$RESTORE", ACTION_RESTORE},
    {"$GROUP_ADD", ACTION_GROUP_ADD},
    {"$GROUP_REMOVE", ACTION_GROUP_REMOVE},
    {"$COUNT_IN", ACTION_WALK_IN},
    {"$COUNT_OUT", ACTION_WALK_OUT},
    {"$CALL_A", ACTION_CALL_A},
    {"$CALL_B", ACTION_CALL_B},
    {"$NOTHING", ACTION_NOTHING},
    {"$PASS", ACTION_NOTHING_B},
    {"$VALUE", ACTION_VALUE},
};
// The argument of a value action lies between these two markers; the named argument stands for
// the empty value.
constexpr char ARGUMENT_OPEN[] = "$VALUE(";
constexpr char ARGUMENT_CLOSE[] = ")";
constexpr char EMPTY_ARGUMENT[] = "$EMPTY_VALUE";
static_assert(sizeof EMPTY_ARGUMENT - 1 == 12);
// The rule an item with its flag set stands for: members of the group its name names.
constexpr char FLAGGED_RULE_FORMAT[] = "in_group(\"%s\")";
constexpr std::size_t VALUE_TEXT_ROOM = 128;
// Longest text, 1048576 bytes, that text_row allocates room for; a longer stored text reads back
// as empty.
constexpr std::int32_t TEXT_ROOM_LIMIT = 1 << 20;

// Holds the callbacks shared by every run in the process. Null means none is installed, and the
// matching action then does nothing.
struct ActionState {
    action_callback_fn callback_a = nullptr;
    action_callback_fn callback_b = nullptr;
};
// constinit puts the nulls in place before any dynamic initialisation, so a callback installed by
// another file's static initialiser is not overwritten afterwards.
constinit ActionState action_state;

// The start of the names of lists made for the moment (ACTION_LIST_PREFIX_LENGTH characters).
constexpr char ACTION_LIST_TEMPORARY_PREFIX[] = "$TEMPORARY_LIST";
constexpr std::size_t ACTION_LIST_PREFIX_LENGTH = sizeof ACTION_LIST_TEMPORARY_PREFIX - 1;
static_assert(ACTION_LIST_PREFIX_LENGTH == 15);

constinit bool action_check_registered = false;  // the handler lists live for the run

// Check handler for one list. It returns 0 without a finding for an accepted name, and 3 after
// writing a finding when the list has no name, an empty one, or one that starts with the temporary
// prefix. "$TEMPORARY_LIST7" is reported because its first 15 characters match; "$TEMP" is
// accepted because it is too short to match.
std::int32_t action_list_check(entity_tag tag, check_report* report, void*) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(tag, buffer, &length, &found);
    // The string is built from the reported length, clamped to the buffer, so nothing here depends
    // on a terminator. An unfound name becomes an empty string and takes the same path as a
    // missing name below.
    const std::string name(
        buffer,
        found != 0 ? static_cast<std::size_t>(std::clamp(length, 0, ENTITY_NAME_READ_LIMIT)) : 0);
    if (!name.empty() &&
        name.compare(0, ACTION_LIST_PREFIX_LENGTH, ACTION_LIST_TEMPORARY_PREFIX) != 0)
        return 0;
    check_report_finding(report, "action list %u has the name \"%s\"", tag, name.c_str());
    return 3;
}

}  // namespace

// The two model file steps run on each call, the step before the start. The handler registration
// runs on the first call alone, so calling this again does not add the check a second time.
std::int32_t model_file_checks_init() {
    model_files_init_step();
    model_files_start();
    if (!action_check_registered) {
        action_check_registered = true;
        (void)type_check_handler_add_all(CLASS_ACTION_LIST.value, action_list_check, nullptr);
    }
    return 0;
}

// ---- Items ------------------------------------------------------------------------------------

static void item_attributes_define() {
    static bool defined = false;
    if (defined) return;
    attribute_name_define(attribute_key_number(ITEM_NAMES),
                          {"action item names", nullptr, nullptr, {}, 0});
    attribute_name_define(attribute_key_number(ITEM_FLAGS),
                          {"action item flags", nullptr, nullptr, {}, 0});
    attribute_name_define(attribute_key_number(ITEM_ACTIONS),
                          {"action item texts", nullptr, nullptr, {}, 0});
    attribute_name_define(attribute_key_number(ENTITY_VALUE),
                          {"action value", nullptr, nullptr, {}, 0});
    defined = true;
}

// Reads one text row in two steps: ask for the length, then fetch into a buffer of that size. Rows
// count from 1. A missing size, an empty text and a text above the limit all give an empty string,
// so a caller cannot tell them apart.
static std::string text_row(entity_tag tag, attribute_key key, std::int32_t row) {
    const std::int32_t field = 1;
    const std::int32_t size = attr_text_length(&tag, &key, &row, &field);
    if (size <= 0 || size > TEXT_ROOM_LIMIT) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    std::int32_t length = 0;
    attr_get_text(&tag, &key, &row, &size, text.data(), &length);
    // The length reported by the fetch decides the final size; the clamp keeps it within the
    // buffer that was allocated.
    text.resize(static_cast<std::size_t>(std::clamp(length, 0, size)));
    return text;
}

static void text_append(entity_tag tag, attribute_key key, const std::string& text) {
    const auto length = static_cast<std::int32_t>(text.size());
    attr_append_text(&tag, &key, &length, text.data());
}

// Walks the whole table without stopping at the first hit, which is what lets a later row override
// an earlier one. The search is a plain, case-sensitive substring match anywhere in the text. Null
// gives -1, like a text without a marker.
std::int32_t action_kind_of(const char* action_text) {
    if (action_text == nullptr) return -1;
    std::int32_t kind = -1;
    for (const KindMarker& row : KIND_MARKERS)
        if (std::strstr(action_text, row.marker) != nullptr) kind = row.kind;
    return kind;
}

// Replaces the whole list of items; nothing of the old rows is kept, and a count of 0 leaves the
// list empty. Action texts are stored without being classified, so action_list_run has to classify
// them again.
std::int32_t action_list_items_set(std::uint32_t handle, std::int32_t count,
                                   const action_item* items) {
    item_attributes_define();
    const entity_tag tag = handle;
    // The old rows must go from all three attributes before the first append. Rows left in one of
    // them would shift it against the others, and an item would then pair its name with another
    // item's flag or action.
    for (attribute_key key : {ITEM_NAMES, ITEM_FLAGS, ITEM_ACTIONS})
        if (attr_value_count(&tag, &key) > 0) (void)attr_remove(&tag, &key);
    // Each pass appends one row to each attribute, even for an empty name, so item at = 0 becomes
    // row 1 in all three.
    for (std::int32_t at = 0; at < count; ++at) {
        text_append(tag, ITEM_NAMES, items[at].name);
        text_append(tag, ITEM_ACTIONS, items[at].action);
        const std::int32_t one = 1, flag = items[at].flag;
        std::int32_t row = 0;
        attr_append_ints(&tag, &ITEM_FLAGS, &one, &flag, &row);
    }
    return 0;
}

// Rebuilds the items by row number, with the count of name rows deciding how many there are. The
// output is cleared first, so a vector can be reused between calls.
std::int32_t action_list_items_get(std::uint32_t handle, std::vector<action_item>* items_out) {
    items_out->clear();
    const entity_tag tag = handle;
    const std::int32_t count = attr_value_count(&tag, &ITEM_NAMES);
    for (std::int32_t row = 1; row <= count; ++row) {
        std::int32_t flag = 0;
        const std::int32_t one = 1;
        // A row beyond the stored flags keeps flag 0, and its name is then taken as a rule name or
        // rule text.
        if (row <= attr_value_count(&tag, &ITEM_FLAGS))
            attr_get_int_rows(&tag, &ITEM_FLAGS, &row, &one, &flag);
        items_out->push_back({text_row(tag, ITEM_NAMES, row), static_cast<std::uint8_t>(flag),
                              text_row(tag, ITEM_ACTIONS, row)});
    }
    return 0;
}

std::int32_t action_list_create(std::uint32_t model, const char* name, std::int32_t count,
                                const action_item* items, std::uint32_t* handle_out) {
    *handle_out = 0;
    // Every item is classified before anything is made: a list refused for its fifth item
    // leaves no list holding the first four.
    for (std::int32_t at = 0; at < count; ++at)
        if (action_kind_of(items[at].action.c_str()) == -1)
            report_error_code(__FILE__, __LINE__, ACTION_KIND_UNKNOWN, "action text \"%s\"",
                              items[at].action.c_str());
    // The model is looked up before the entity is made, so an unknown id raises with nothing
    // created and the handle still 0.
    persistent_object* record = container_object_of_id(model);
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "no model %u for an action list", model);
    // From here on the list exists. A null name leaves it unnamed, and action_list_check reports
    // it until action_list_rename gives it a name.
    const entity_tag list =
        entity_record_tag(container_new_entity(record, CLASS_ACTION_LIST.value, /*subtype=*/0));
    (void)action_list_items_set(list, count, items);
    if (name != nullptr) (void)action_list_rename(list, name);
    *handle_out = list;
    return 0;
}

std::int32_t action_lists_of(std::uint32_t model, std::vector<std::uint32_t>* handles_out) {
    handles_out->clear();
    entity_tag tag = 0;
    (void)container_bucket_first_checked(model, CLASS_ACTION_LIST.value, &tag);
    // The tag is advanced in place to the next entity of the same type and becomes 0 after the
    // last one, which ends the loop. A model without lists starts with 0 and yields an empty
    // vector.
    for (; tag != 0; (void)entity_next_of_type(&tag)) handles_out->push_back(tag);
    return 0;
}

// Compares names exactly and stops at the first match in the order of action_lists_of, so of two
// lists with the same name the earlier one is returned. The return value is 0 either way; a handle
// of 0 tells that nothing was found. The name must not be null.
std::int32_t action_list_find(std::uint32_t model, const char* name, std::uint32_t* handle_out) {
    *handle_out = 0;
    std::vector<std::uint32_t> lists;
    (void)action_lists_of(model, &lists);
    for (std::uint32_t list : lists) {
        std::string list_name;
        if (action_list_name(list, &list_name) == 0 && list_name == name) {
            *handle_out = list;
            break;
        }
    }
    return 0;
}

// Returns 1 and leaves name_out untouched when the list has no name, so callers must test the
// result before they use the string.
std::int32_t action_list_name(std::uint32_t handle, std::string* name_out) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(handle, buffer, &length, &found);
    if (found == 0) return 1;
    name_out->assign(buffer,
                     static_cast<std::size_t>(std::clamp(length, 0, ENTITY_NAME_READ_LIMIT)));
    return 0;
}

// The name must be a terminated, non-null string, since its length is measured here. It is not
// compared with the temporary prefix; action_list_check reports such a name later.
std::int32_t action_list_rename(std::uint32_t handle, const char* name) {
    std::int32_t created = 0;
    entity_name_set(handle, name, static_cast<std::int32_t>(std::strlen(name)), &created);
    return 0;
}

// Marks both the list's own object and the container that holds it as changed. Either part is
// skipped when the handle does not lead to it, and the result is 0 all the same.
std::int32_t action_list_touch(std::uint32_t handle) {
    if (persistent_object* object = store_handle_object(handle)) (void)store_object_touch(object);
    if (const std::uint32_t container = handle_container(handle))
        container_mark_modified(container);
    return 0;
}

std::string action_text_of_kind(std::int32_t kind, std::int32_t number) {
    // The value kind is built separately because its table row holds the bare marker without
    // brackets, which action_argument would refuse. Number 5 gives "$VALUE(5)". The longest int32,
    // -2147483648, needs 19 characters, well within the buffer. For the other kinds the number is
    // ignored.
    if (kind == ACTION_VALUE) {
        char text[VALUE_TEXT_ROOM];
        std::snprintf(text, sizeof text, "%s%d%s", ARGUMENT_OPEN, number, ARGUMENT_CLOSE);
        return text;
    }
    for (const KindMarker& row : KIND_MARKERS)
        if (row.kind == kind) return row.marker;
    report_error(__FILE__, __LINE__, "no action text of kind %d", kind);
}

// Takes the text between the first "$VALUE(" and the first ")" after it, so an argument cannot
// itself contain a closing bracket: "$VALUE(f(1))" gives "f(1". Both "$VALUE()" and
// "$VALUE($EMPTY_VALUE)" give an empty string. A missing marker raises an error.
std::string action_argument(const char* action_text) {
    const char* open = std::strstr(action_text, ARGUMENT_OPEN);
    if (open == nullptr)
        report_error(__FILE__, __LINE__, "action text \"%s\" has no argument", action_text);
    const char* start = open + std::strlen(ARGUMENT_OPEN);
    const char* close = std::strstr(start, ARGUMENT_CLOSE);
    if (close == nullptr)
        report_error(__FILE__, __LINE__, "action text \"%s\" has an open argument", action_text);
    const std::string argument(start, static_cast<std::size_t>(close - start));
    return argument == EMPTY_ARGUMENT ? std::string() : argument;
}

// Replaces the callback for later runs in the whole process; null removes it. The function must
// stay valid for as long as it is installed.
void action_callback_a_set(action_callback_fn callback) {
    action_state.callback_a = callback;
}
void action_callback_b_set(action_callback_fn callback) {
    action_state.callback_b = callback;
}

// Removes an earlier value before appending, so the entity holds a single row and entity_value_get
// can read row 1.
static void entity_value_set(std::uint32_t entity, const std::string& value) {
    item_attributes_define();
    const entity_tag tag = entity;
    if (attr_value_count(&tag, &ENTITY_VALUE) > 0) (void)attr_remove(&tag, &ENTITY_VALUE);
    text_append(tag, ENTITY_VALUE, value);
}

// An entity whose value was set to the empty text and one that has no value both give an empty
// string.
std::string entity_value_get(std::uint32_t entity) {
    const entity_tag tag = entity;
    return attr_value_count(&tag, &ENTITY_VALUE) > 0 ? text_row(tag, ENTITY_VALUE, 1)
                                                     : std::string();
}

// ---- Running ----------------------------------------------------------------------------------

static std::int32_t member_test(std::uint32_t member, std::int32_t flag, void* user) {
    const std::uint32_t result = *static_cast<const std::uint32_t*>(user);
    return (named_group_contains(result, member) ? 1 : 0) == flag ? 1 : 0;
}

// The result handle arrives by value. A callback therefore receives the address of a local copy,
// and writing through it does not change the handle kept in the run record.
static void action_perform(std::int32_t kind, std::uint32_t result, const std::string& text) {
    const std::uint32_t current_group = handle_container(current_third());
    switch (kind) {
        case ACTION_RESTORE: {
            archive_result_list list = {};
            archive_group_restore(result, &list);
            // The hook hears of a restore that failed or brought something back; an empty outcome
            // stays silent. The list is cleared after the hook because the hook still reads it.
            if (list.failed != 0 || list.count > 0)
                (void)archive_hook_call(container_name_peek(handle_container(result)), 0, &list);
            archive_result_clear(&list);
            return;
        }
        case ACTION_GROUP_ADD:
        case ACTION_GROUP_REMOVE:
            // The refusal comes before group_change, so the undo in action_list_run finds no
            // change of this item to take back.
            if (group_holds(current_group, result))
                report_error_code(__FILE__, __LINE__, ACTION_RESULT_IN_GROUP, "result %u", result);
            group_change(current_group, result,
                         kind == ACTION_GROUP_ADD ? GROUP_CHANGE_ADD : GROUP_CHANGE_REMOVE);
            return;
        case ACTION_WALK_IN:
        case ACTION_WALK_OUT: {
            std::int32_t walked = 0;
            std::uint32_t group = result;
            group_walk(current_group, kind == ACTION_WALK_IN ? 1 : 0, member_test, &group, &walked);
            return;
        }
        case ACTION_CALL_A:
            if (action_state.callback_a != nullptr) action_state.callback_a(1, &result);
            return;
        case ACTION_CALL_B:
            if (action_state.callback_b != nullptr) action_state.callback_b(1, &result);
            return;
        case ACTION_VALUE:
            entity_value_set(result, action_argument(text.c_str()));
            return;
        default:
            return;  // ACTION_NOTHING, ACTION_NOTHING_B
    }
}

// The item's rule: a rule text made from the name (flag set), the model's rule of that name, or
// the name itself as a rule text. *created tells whether the rule was made here (0: none made).
static entity_tag item_rule(std::uint32_t model, const action_item& item, bool* created) {
    *created = false;
    entity_tag rule = 0;
    if (item.flag != 0) {
        char text[VALUE_TEXT_ROOM + COUNTED_STRING_CAPACITY];
        std::snprintf(text, sizeof text, FLAGGED_RULE_FORMAT, item.name.c_str());
        *created = create_rule_object(model, nullptr, text, &rule) == 0;
        return rule;
    }
    // A rule of the model takes precedence over reading the name as rule text. It is returned with
    // *created false, which keeps action_list_run from deleting a rule that belongs to the model.
    rule = rule_object_find(model, item.name.c_str());
    if (rule != 0) return rule;
    *created = create_rule_object(model, nullptr, item.name.c_str(), &rule) == 0;
    return rule;
}

// Works through the items in order and fills the caller's record as it goes, so after a raised
// error the record still shows how far the run came. Changes made by items that finished earlier
// stay in place.
std::int32_t action_list_run(std::uint32_t handle, std::uint32_t value, action_run_record* record) {
    if (handle == 0) report_error_code(__FILE__, __LINE__, ACTION_LIST_NONE, "no action list");
    (void)action_list_items_get(handle, &record->items);
    // Every result starts at 0, so items that are not reached read as having no group.
    record->results.assign(record->items.size(), 0);
    record->continue_flag = 1;
    record->count = 0;
    const std::uint32_t model = handle_container(handle);
    for (std::size_t at = 0; at < record->items.size() && record->continue_flag != 0; ++at) {
        const action_item& item = record->items[at];
        bool created = false;
        const entity_tag rule = item_rule(model, item, &created);
        bool evaluated = false;
        std::uint32_t& result = record->results[at];
        // The mark is taken before the rule and the action run, so it separates this item's group
        // changes from older ones.
        const std::int64_t changes_before = group_change_mark();
        // Errors raised inside the lambda end up here as finished == false instead of leaving the
        // function, which gives the item its chance to clean up. State needed afterwards lives
        // outside the lambda for that reason.
        const bool finished = guard_jump([&] {
            // A rule that could not be made or evaluated is no raised error: the lambda returns
            // normally, the item is still counted and its rule deleted below, and the cleared flag
            // ends the loop.
            if (rule == 0 || evaluate_rule(rule, value, &result) != 0) {
                record->continue_flag = 0;
                return;
            }
            evaluated = true;
            const std::int32_t kind = action_kind_of(item.action.c_str());
            // Items written by action_list_items_set were not classified, so a text without a
            // marker can get this far; its kind -1 falls outside 0 to 9.
            if (kind < ACTION_RESTORE || kind > ACTION_GROUP_REMOVE)
                report_error_code(__FILE__, __LINE__, ACTION_KIND_UNKNOWN, "action text \"%s\"",
                                  item.action.c_str());
            action_perform(kind, result, item.action);
        });
        if (!finished) {
            // Only a change this item made is taken back: a refused action made none, and the
            // membership the result had before stays.
            if (evaluated) group_change_undo_since(result, changes_before);
            if (created) (void)delete_rule_object(rule);
            record->continue_flag = 0;
            // The error is raised again last, because nothing after it runs: the undo and the
            // rule's deletion must be done by then. The item is not counted, so an error in the
            // second item leaves count at 1.
            error_reraise();
        }
        if (created) (void)delete_rule_object(rule);
        ++record->count;
    }
    return 0;
}
