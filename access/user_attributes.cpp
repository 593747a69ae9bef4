// Named user attributes (user_attributes.h) over the entity database. Each value type has a list
// attribute whose rows hold the name (text positions 1-6), the value and the flag word; the
// positions follow the width of each key:
//
//   type  key       width  value            flag    row record (bytes)
//   0     0x84726   8      int at 7         at 8    name 0, int 4, flag 8
//   1     0xB46E6   11     double at 7      at 11   name 0, flag 4, double 8
//   2     0x94746   9      ints at 7-8      at 9    name 0, ints 4-11, flag 12
//   3     0x74766   7      none             at 7    name 0, flag 4
//   4     0xD01EE   13     text at 7-12     at 13   name 0, text 4, flag 8
//   reals 0x7479E   7      double at 7      none    name 0, double 8
//
// Visible values are worked out as a list of (holder, row) slots in position order; the
// position, search and count operations all read that one list.
#include "access/user_attributes.h"

#include "access/rules.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/attr_rows_inner.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "runtime/strmatch.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_object.h"
#include "services/objstore/objstore_service.h"
#include "services/system/counted_string.h"
#include "services/shared/model_services.h"

namespace {

// Types 0 to 4 index LAYOUTS, ROW_SHAPES and row_classes alike. ROW_SHAPES and row_classes have
// one more entry, at index VALUE_TYPES, for the named reals, which are not a selectable type.
constexpr std::int32_t VALUE_TYPES = 5;
constexpr std::int32_t NAME_POSITION = 1;
constexpr std::int32_t VALUE_POSITION = 7;
// Search modes of user_attr_find_row.
constexpr std::int32_t FIND_ALL_ROWS = 1;
// Own rows leave out the cached copies of an instance whose target is live; all rows include them.
// Any mode other than this one is treated as FIND_ALL_ROWS.
constexpr std::int32_t FIND_OWN_ROWS = 2;
// The event channels (access_channel) of a set, a delete of all rows and a delete by name.
constexpr std::int32_t SET_CHANNEL = 0;
constexpr std::int32_t DELETE_ALL_CHANNEL = 1;
// The channels differ in timing as well as meaning: a set is announced after its row is written,
// both deletes before any row goes.
constexpr std::int32_t DELETE_CHANNEL = 2;

// Entry k must describe type k, because callers take LAYOUTS[type] without checking the type
// field. The bare type has value position 0 and value count 0, so there is no value to read or
// write for it.
constexpr user_attribute_layout LAYOUTS[VALUE_TYPES] = {
    {USER_ATTR_INT, 0x84726, NAME_POSITION, VALUE_POSITION, 1, 8, 1},
    {USER_ATTR_REAL, 0xB46E6, NAME_POSITION, VALUE_POSITION, 1, 11, 1},
    {USER_ATTR_PAIR, 0x94746, NAME_POSITION, VALUE_POSITION, 2, 9, 1},
    {USER_ATTR_BARE, 0x74766, NAME_POSITION, 0, 0, 7, 1},
    {USER_ATTR_TEXT, 0xD01EE, NAME_POSITION, VALUE_POSITION, 1, 13, 1},
};
// Named reals: a name and one double, no flag word (attribute number 572, width 7).
constexpr user_attribute_layout NAMED_REALS = {
    USER_ATTR_REAL, 0x7479E, NAME_POSITION, VALUE_POSITION, 1, 0, 0};

// Each entry ties an attribute position to a byte offset in the row record: here the name at
// offset 0, the integer at 4 and the flag at 8. These offsets must agree with the word count in
// ROW_SHAPES.
constexpr field_descriptor int_fields[] = {{0, NAME_POSITION, 0, 1, 0, FIELD_TEXT},
                                           {0, VALUE_POSITION, 4, 1, 0, FIELD_INT32},
                                           {0, 8, 8, 1, 0, FIELD_INT32}};
// The flag stands before the double here although its position comes after it. The name word and
// the flag fill bytes 0 to 7, which puts the double at offset 8, a multiple of its size.
constexpr field_descriptor real_fields[] = {{0, NAME_POSITION, 0, 1, 0, FIELD_TEXT},
                                            {0, 11, 4, 1, 0, FIELD_INT32},
                                            {0, VALUE_POSITION, 8, 1, 0, FIELD_FLOAT64}};
constexpr field_descriptor pair_fields[] = {{0, NAME_POSITION, 0, 1, 0, FIELD_TEXT},
                                            {0, VALUE_POSITION, 4, 2, 0, FIELD_INT32},
                                            {0, 9, 12, 1, 0, FIELD_INT32}};
// With no value between them, the flag follows the name directly, at position 7 and offset 4.
constexpr field_descriptor bare_fields[] = {{0, NAME_POSITION, 0, 1, 0, FIELD_TEXT},
                                            {0, 7, 4, 1, 0, FIELD_INT32}};
// The text value is a second text word, at offset 4, so this shape has two leading words that hold
// owned text.
constexpr field_descriptor text_fields[] = {{0, NAME_POSITION, 0, 1, 0, FIELD_TEXT},
                                            {0, VALUE_POSITION, 4, 1, 0, FIELD_TEXT},
                                            {0, 13, 8, 1, 0, FIELD_INT32}};
// Bytes 4 to 7 have no field: the double stays at offset 8 as in the user reals, and the record is
// still four words long.
constexpr field_descriptor named_real_fields[] = {{0, NAME_POSITION, 0, 1, 0, FIELD_TEXT},
                                                  {0, VALUE_POSITION, 8, 1, 0, FIELD_FLOAT64}};

// The record behind one attribute row. A word is four bytes: the user reals end at 8 + 8 = 16
// bytes, so they take 4 words, and the user integers end at 8 + 4 = 12 bytes, so they take 3.
struct RowShape {
    const char* name;
    std::int32_t words;
    std::int32_t text_words;  // leading words that hold owned text records
    const field_descriptor* fields;
    std::uint16_t field_count;
};
// Ordered by type with the named reals last, which is the order in which user_attributes_define
// walks it.
constexpr RowShape ROW_SHAPES[VALUE_TYPES + 1] = {
    {"user integers", 3, 1, int_fields, 3},       {"user reals", 4, 1, real_fields, 3},
    {"user integer pairs", 4, 1, pair_fields, 3}, {"user names", 2, 1, bare_fields, 2},
    {"user texts", 3, 2, text_fields, 3},         {"named reals", 4, 1, named_real_fields, 2},
};

// The row class of each shape, CLASS_NONE until user_attributes_define has run. The attribute
// definitions are given the addresses of these entries, so the state has static storage and must
// not move.
struct UserAttrState {
    class_id row_classes[VALUE_TYPES + 1] = {CLASS_NONE, CLASS_NONE, CLASS_NONE,
                                             CLASS_NONE, CLASS_NONE, CLASS_NONE};
};
constinit UserAttrState user_attr_state;

// One visible value: the entity that holds the row and the row there.
struct Slot {
    // Not always the entity that was asked: an instance or proxy also shows rows held by its
    // definition, its defaults entity or its target.
    entity_tag holder;
    // The row number in the holder, counted from 1. It differs from the position in the slot list
    // as soon as a row is hidden or another holder contributes.
    std::int32_t row;
};

// Accepts only the five real types; the selectors for several types must go through types_of
// first.
const user_attribute_layout& layout_of(std::int32_t type) {
    if (type < 0 || type >= VALUE_TYPES)
        report_error(__FILE__, __LINE__, "no user attribute layout for type %d", type);
    return LAYOUTS[type];
}

// Unlike layout_of, this also knows the named reals, so the searches that take a key serve both
// families.
const user_attribute_layout& layout_of_key(std::uint32_t key) {
    if (key == NAMED_REALS.key) return NAMED_REALS;
    for (const user_attribute_layout& layout : LAYOUTS)
        if (layout.key == key) return layout;
    report_error(__FILE__, __LINE__, "no user attribute layout for key %u", key);
}

// The value types a selector stands for.
std::vector<std::int32_t> types_of(std::int32_t selector) {
    // The order matters to user_attr_find_by_name, which stops at the first type that has the
    // name: integers come before reals, and texts come last.
    if (selector == USER_ATTR_ANY) return {0, 1, 2, 3, 4};
    if (selector == USER_ATTR_NUMBERS) return {0, 1};
    // Called only for its check: a selector that is neither a group nor a type is reported here,
    // before a caller uses it as an index into LAYOUTS.
    layout_of(selector);
    return {selector};
}

// A layout without a flag word, as the named reals have, reads as 0, so its rows never count as
// cached.
std::int32_t flag_of(entity_tag holder, const user_attribute_layout& layout, std::int32_t row) {
    std::int32_t flag = 0;
    if (layout.flag_count > 0)
        attr_get_ints(&holder, &layout.key, &row, &layout.flag_position, &layout.flag_count, &flag);
    return flag;
}

// A cached row is a copy that user_attr_instance_refresh put into an instance from its definition
// or defaults entity. A row set directly on the entity does not have the bit.
bool is_cached(entity_tag holder, const user_attribute_layout& layout, std::int32_t row) {
    return (flag_of(holder, layout, row) & USER_ATTR_CACHED_BIT) != 0;
}

// The bytes read carry no terminator that is relied on; the length returned by the read bounds the
// string.
std::string name_of(entity_tag holder, const user_attribute_layout& layout, std::int32_t row) {
    char buffer[USER_ATTR_NAME_MAX];
    std::int32_t length = 0;
    const std::int32_t limit = USER_ATTR_NAME_MAX;
    attr_get_bytes(&holder, &layout.key, &row, &layout.name_position, &limit, buffer, &length);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// A name as it is stored: its first USER_ATTR_NAME_MAX characters in capitals.
std::string stored_name(const char* name, std::int32_t length) {
    // A negative length gives an empty name and a long one is cut. Doing this again to a stored
    // name changes nothing, so callers may pass on names that have already been through here.
    std::string cut(name, static_cast<std::size_t>(std::clamp(length, 0, USER_ATTR_NAME_MAX)));
    // Only the letters a to z change; every other byte, accented letters included, is kept as it
    // is.
    for (char& c : cut)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return cut;
}
std::string stored_name(const char* name) {
    return stored_name(name, static_cast<std::int32_t>(std::strlen(name)));
}

// The comparison gets no lengths, so both names must end at their first zero byte.
bool same_name(const std::string& a, const std::string& b) {
    return str_compare_mapped(a.c_str(), b.c_str()) == 0;
}

// An instance whose target is live hides its cached copies.
bool hides_cached(entity_tag tag) {
    // While the target is live, the values are read from the definition and the defaults entity
    // themselves, so the copies would be stale duplicates. Once it is gone, the copies are all
    // that remains and are shown.
    return is_instance_handle(tag) != 0 && handle_is_live(proxy_target(tag)) != 0;
}

// A tag without an object counts as a stub too, so callers need no separate test before they skip
// it.
bool is_stub_handle(entity_tag tag) {
    const persistent_object* object = occurrence_object(tag);
    return object == nullptr || object_is_stub(object) != 0;
}

// The defaults entity of an instance: the first class-11 entity of the container that owns its
// target; 0 when there is none.
entity_tag defaults_entity_of(entity_tag target) {
    // An iteration that starts from tag 0 gives the first entity of the class, so one step is
    // enough. Without an owning container, first keeps its 0.
    std::uint32_t container = owner_id_of_owner(target);
    std::int32_t class_code = CLASS_MODEL_RECORD.value;
    entity_tag first = 0;
    if (container != 0) class_iter_next(&container, &class_code, &first);
    return first;
}

// The rows the entity counts as its own, in order.
std::vector<Slot> own_slots(entity_tag tag, const user_attribute_layout& layout) {
    std::vector<Slot> slots;
    const std::int32_t rows = rows_of_any(tag, layout.key);
    // Worked out once for the entity, as it does not depend on the row. With row 1 cached and row
    // 2 its own, a live target leaves the single slot {tag, 2}, so position 1 means row 2.
    const bool hide = hides_cached(tag);
    for (std::int32_t row = 1; row <= rows; ++row)
        if (!hide || !is_cached(tag, layout, row)) slots.push_back({tag, row});
    return slots;
}

// Appends the holder's rows whose names no slot shows yet.
void add_unshadowed(std::vector<Slot>& slots, entity_tag holder,
                    const user_attribute_layout& layout) {
    // The names are gathered before anything is added, so rows are hidden only by earlier holders,
    // not by each other. With A and B already shown and a holder with rows B and C, only C is
    // added, as row 2 of that holder.
    const std::size_t seen = slots.size();
    std::vector<std::string> names;
    for (std::size_t k = 0; k < seen; ++k)
        names.push_back(name_of(slots[k].holder, layout, slots[k].row));
    const std::int32_t rows = rows_of_any(holder, layout.key);
    for (std::int32_t row = 1; row <= rows; ++row) {
        const std::string name = name_of(holder, layout, row);
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& other) { return same_name(name, other); }))
            slots.push_back({holder, row});
    }
}

// Every visible value of the entity in position order.
std::vector<Slot> visible_slots(entity_tag tag, const user_attribute_layout& layout) {
    // This test must come first: the branches below would look for rows on the proxy itself.
    if (is_proxy_a_handle(tag) != 0) {
        // A light proxy keeps nothing of its own: its target's rows, in order.
        std::vector<Slot> slots;
        const entity_tag target = proxy_target(tag);
        for (std::int32_t row = 1, rows = rows_of_any(target, layout.key); row <= rows; ++row)
            slots.push_back({target, row});
        return slots;
    }
    // Own rows go first, and each later holder adds only names not yet shown. This sets both the
    // precedence and the position order: the entity, then its definition, then the defaults
    // entity.
    std::vector<Slot> slots = own_slots(tag, layout);
    if (is_instance_handle(tag) != 0) {
        const entity_tag target = proxy_target(tag);
        const entity_tag definition = attribute_target_checked(tag);
        // A definition that is missing or only a stub contributes nothing; the defaults entity is
        // still tried after it.
        if (definition != 0 && !is_stub_handle(definition))
            add_unshadowed(slots, definition, layout);
        // The defaults entity is found through the container that owns the target, so a target
        // that is missing or a stub gives none.
        if (target != 0 && !is_stub_handle(target)) {
            const entity_tag defaults = defaults_entity_of(target);
            if (defaults != 0) add_unshadowed(slots, defaults, layout);
        }
    } else if (is_proxy_handle(tag) != 0) {
        // A proxy that is not an instance has no definition or defaults to consult; its target's
        // rows follow its own.
        add_unshadowed(slots, proxy_target(tag), layout);
    }
    return slots;
}

std::int32_t position_of(const std::vector<Slot>& slots, const user_attribute_layout& layout,
                         const std::string& name) {
    // The first match wins, so the result follows the precedence of visible_slots. Positions count
    // from 1, which leaves 0 for a name that is not there.
    for (std::size_t k = 0; k < slots.size(); ++k)
        if (same_name(name_of(slots[k].holder, layout, slots[k].row), name))
            return static_cast<std::int32_t>(k) + 1;
    return 0;
}

// Without a channel nobody is told, and the change itself goes on as usual. The event lives on the
// stack and points at the caller's name, so it is valid only during the send; the name is null
// when all rows are deleted.
void event_tell(std::int32_t channel, entity_tag tag, const char* name, std::int32_t selector) {
    event_channel* to = access_channel(channel);
    if (to == nullptr) return;
    const user_attr_event event = {tag, name, selector};
    event_send(to, &event);
}

// Takes a row number of this very entity, not a position; positions must be resolved to holder and
// row first.
void row_delete(entity_tag tag, std::uint32_t key, std::int32_t row) {
    const std::int32_t one = 1;
    attr_delete_rows(&tag, &key, &row, &one);
}

// A text into a value record's buffer, cut to the type's maximum and ended with a zero byte.
void text_read(entity_tag holder, const user_attribute_layout& layout, std::int32_t row,
               char* buffer) {
    std::int32_t length = 0;
    // The limit leaves room for the final zero, so the buffer must have USER_ATTR_TEXT_MAX + 1
    // bytes.
    const std::int32_t limit = USER_ATTR_TEXT_MAX;
    attr_get_bytes(&holder, &layout.key, &row, &layout.value_position, &limit, buffer, &length);
    buffer[length] = '\0';
}
}  // namespace

// ---- Definition ---------------------------------------------------------------------------------

void user_attributes_define() {
    // The first class stands for all of them: once it is set, a repeated call does nothing.
    if (user_attr_state.row_classes[0] != CLASS_NONE) return;
    for (std::int32_t k = 0; k <= VALUE_TYPES; ++k) {
        const RowShape& shape = ROW_SHAPES[k];
        const user_attribute_layout& layout = k < VALUE_TYPES ? LAYOUTS[k] : NAMED_REALS;
        class_id& cls = user_attr_state.row_classes[k];
        // A class that already exists under this name is taken over as it is; only a newly defined
        // one has its word kinds set.
        cls = class_by_name(shape.name);
        if (cls == CLASS_NONE) {
            cls = class_define(shape.name, CLASS_NONE, shape.words);
            // Marks the leading text words as owned: one word for most shapes, two for the user
            // texts, whose name and value are both text.
            class_word_kinds_set(cls, 0, shape.text_words, WORD_OWNED);
        }
        attribute_name_define(attribute_key_number(layout.key),
                              {shape.name, &cls, shape.fields, {}, shape.field_count});
    }
}

// ---- Rows ---------------------------------------------------------------------------------------

void user_attr_type_record(std::int32_t type, user_attribute_layout* out) {
    *out = layout_of(type);
}

// Answers a row number of this entity, or 0, and never looks at a definition, defaults entity or
// proxy target. That makes it the search for changes, while user_attr_find_position is the one for
// reading what the entity shows.
std::int32_t user_attr_find_row(entity_tag tag, std::uint32_t key, std::int32_t name_position,
                                const char* name, std::int32_t length, std::int32_t mode) {
    const user_attribute_layout& layout = layout_of_key(key);
    (void)name_position;  // every layout keeps the name at NAME_POSITION
    // The wanted name is cut and capitalised like a stored one, so an overlong name still finds
    // the row it was stored under.
    const std::string wanted = stored_name(name, length);
    const std::vector<Slot> slots = mode == FIND_OWN_ROWS ? own_slots(tag, layout) : [&] {
        std::vector<Slot> all;
        for (std::int32_t row = 1, rows = rows_of_any(tag, key); row <= rows; ++row)
            all.push_back({tag, row});
        return all;
    }();
    // In both modes every slot lies in the entity itself, so its row number can be returned
    // without the holder.
    for (const Slot& slot : slots)
        if (same_name(name_of(tag, layout, slot.row), wanted)) return slot.row;
    return 0;
}

// Row 0 appends a row with its name and flag; any other row keeps its name and gets a new value.
// The name, length and cached arguments therefore count only for a new row. The value's type must
// match the layout, since it alone decides which member of the value is read.
void user_attr_row_write(entity_tag tag, const user_attribute_layout& layout, std::int32_t row,
                         const char* name, std::int32_t length, const user_attribute_value& value,
                         std::int32_t cached) {
    if (value.type != layout.type || value.type < 0 || value.type >= VALUE_TYPES)
        report_error(__FILE__, __LINE__, "user attribute value of type %d", value.type);
    if (row == 0) {
        // Fills in the new row's number, which every put below needs, the value's included.
        attr_list_append_row(&tag, &layout.key, &row);
        const std::string stored = stored_name(name, length);
        const auto stored_length = static_cast<std::int32_t>(stored.size());
        attr_put_bytes(&tag, &layout.key, &row, &layout.name_position, &stored_length,
                       stored.data());
        if (layout.flag_count > 0) {
            const std::int32_t flag = cached != 0 ? USER_ATTR_CACHED_ROW : 0;
            attr_put_ints(&tag, &layout.key, &row, &layout.flag_position, &layout.flag_count,
                          &flag);
        }
    } else if (layout.flag_count > 0) {
        const std::int32_t flag = flag_of(tag, layout, row);
        // Writing to a cached copy makes it the entity's own value. Only the cached bit is removed
        // and the other flag bits stay; without this, the next refresh would delete the new value
        // and a live target would hide it.
        if ((flag & USER_ATTR_CACHED_BIT) != 0) {
            const std::int32_t mine = flag & ~USER_ATTR_CACHED_BIT;
            attr_put_ints(&tag, &layout.key, &row, &layout.flag_position, &layout.flag_count,
                          &mine);
        }
    }
    switch (value.type) {
        case USER_ATTR_INT:
        case USER_ATTR_PAIR:
            // The layout's value count tells the two types apart: one integer or two, from
            // position 7 on.
            attr_put_ints(&tag, &layout.key, &row, &layout.value_position, &layout.value_count,
                          value.integers);
            break;
        case USER_ATTR_REAL:
            attr_put_doubles(&tag, &layout.key, &row, &layout.value_position, &layout.value_count,
                             &value.real);
            break;
        case USER_ATTR_BARE:
            break;
        case USER_ATTR_TEXT: {
            // A null text is stored as an empty one, and a long text is cut to USER_ATTR_TEXT_MAX
            // bytes without its terminator.
            const char* text = value.text != nullptr ? value.text : "";
            const auto text_length = static_cast<std::int32_t>(
                std::min<std::size_t>(std::strlen(text), USER_ATTR_TEXT_MAX));
            attr_put_bytes(&tag, &layout.key, &row, &layout.value_position, &text_length, text);
            break;
        }
    }
}

// Takes a holder and a row that have already been resolved. Only the type and the member belonging
// to it are written, so a caller that reads the other members must clear the record first.
void user_attr_value_read(entity_tag holder, std::int32_t row, const user_attribute_layout& layout,
                          user_attribute_value* out) {
    out->type = layout.type;
    switch (layout.type) {
        case USER_ATTR_INT:
        case USER_ATTR_PAIR:
            attr_get_ints(&holder, &layout.key, &row, &layout.value_position, &layout.value_count,
                          out->integers);
            return;
        case USER_ATTR_REAL:
            attr_get_doubles(&holder, &layout.key, &row, &layout.value_position,
                             &layout.value_count, &out->real);
            return;
        case USER_ATTR_BARE:
            return;
        case USER_ATTR_TEXT:
            // The caller supplies the text buffer, with USER_ATTR_TEXT_MAX + 1 bytes. With a null
            // pointer the text is skipped and only the type is set.
            if (out->text != nullptr) text_read(holder, layout, row, out->text);
            return;
        default:
            report_error(__FILE__, __LINE__, "user attribute value of type %d", layout.type);
    }
}

// ---- Positions ----------------------------------------------------------------------------------

std::int32_t user_attr_position_resolve(entity_tag* tag, std::int32_t* position, std::uint32_t key,
                                        const user_attribute_layout& layout) {
    (void)key;  // the layout names it
    const entity_tag entity = *tag;
    const std::vector<Slot> slots = visible_slots(entity, layout);
    // Replaces the position by the place where the value is kept. If an instance shows its own
    // rows 1 and 3 and then row 2 of its definition, position 3 becomes the definition's tag and
    // row 2.
    if (*position >= 1 && *position <= static_cast<std::int32_t>(slots.size())) {
        const Slot& slot = slots[static_cast<std::size_t>(*position - 1)];
        *tag = slot.holder;
        *position = slot.row;
        return 1;
    }
    // A position out of range is an error on an ordinary entity, but on a proxy handle it only
    // answers 0, with tag and position unchanged. Callers must therefore handle 0 even for
    // positions they believe valid.
    if (is_proxy_handle(entity) == 0)
        report_error(__FILE__, __LINE__, "no user attribute at position %d of entity %u", *position,
                     entity);
    return 0;
}

std::int32_t user_attr_value_at(entity_tag tag, std::int32_t type, std::int32_t position,
                                user_attribute_value* out) {
    const user_attribute_layout& layout = layout_of(type);
    // Both arguments are local copies. After this call they name the holder and its row, no longer
    // the entity and position that were asked.
    if (user_attr_position_resolve(&tag, &position, layout.key, layout) == 0) return 0;
    user_attr_value_read(tag, position, layout, out);
    return 1;
}

void user_attr_name_at(entity_tag tag, std::int32_t position, const user_attribute_layout& layout,
                       char* buffer, std::int32_t* length) {
    *length = 0;
    // When the position cannot be resolved, the length stays 0 and the buffer is not touched.
    if (user_attr_position_resolve(&tag, &position, layout.key, layout) == 0) return;
    const std::string name = name_of(tag, layout, position);
    // The buffer needs USER_ATTR_NAME_MAX bytes and gets no terminating zero; the length alone
    // marks the end.
    std::memcpy(buffer, name.data(), name.size());
    *length = static_cast<std::int32_t>(name.size());
}

std::int32_t user_attr_find_position(entity_tag tag, std::uint32_t key, std::int32_t name_position,
                                     const char* name, std::int32_t length) {
    (void)name_position;
    const user_attribute_layout& layout = layout_of_key(key);
    // The position counts within the visible values of this one key, so it means something only
    // together with the same type.
    return position_of(visible_slots(tag, layout), layout, stored_name(name, length));
}

std::int32_t user_attr_find_by_name(entity_tag tag, std::int32_t* selector, const char* name) {
    const auto length = static_cast<std::int32_t>(std::strlen(name));
    // Types are tried in the order of types_of. If a name exists both as a real and as a text,
    // selector "any" becomes the real type. The selector is narrowed only on success and otherwise
    // keeps what the caller passed.
    for (const std::int32_t type : types_of(*selector)) {
        const std::int32_t position =
            user_attr_find_position(tag, LAYOUTS[type].key, NAME_POSITION, name, length);
        if (position == 0) continue;
        *selector = type;
        return position;
    }
    return 0;
}

std::int32_t user_attr_lookup(entity_tag tag, std::int32_t selector, const char* name,
                              user_attribute_value* out) {
    // Must be noted before the search, which overwrites the selector with the type it found.
    const bool any = selector == USER_ATTR_ANY;
    const std::int32_t position = user_attr_find_by_name(tag, &selector, name);
    if (position == 0) return 0;
    // A caller asking for any type cannot know that a text will come, so the buffer is allocated
    // here and becomes the caller's to release. A caller asking for the text type passes a buffer
    // of its own in out->text.
    if (any && selector == USER_ATTR_TEXT)
        out->text = static_cast<char*>(mem_alloc(USER_ATTR_TEXT_MAX + 1));
    return user_attr_value_at(tag, selector, position, out);
}

// What the rules read of a named user attribute of any type.
static_assert(USER_ATTRIBUTE_INTEGER == USER_ATTR_INT && USER_ATTRIBUTE_REAL == USER_ATTR_REAL &&
              USER_ATTRIBUTE_PAIR == USER_ATTR_PAIR && USER_ATTRIBUTE_BARE == USER_ATTR_BARE &&
              USER_ATTRIBUTE_TEXT == USER_ATTR_TEXT);
bool user_attribute_read(entity_tag tag, const char* name, user_attribute_reading* out) {
    std::int32_t selector = USER_ATTR_ANY;
    const std::int32_t position = user_attr_find_by_name(tag, &selector, name);
    if (position == 0) return false;
    char text[USER_ATTR_TEXT_MAX + 1] = {};
    // Cleared so that the members not belonging to the found type reach the result as 0 instead of
    // stray values.
    user_attribute_value value{};
    value.text = text;
    // On both failure paths the result record is left untouched.
    if (user_attr_value_at(tag, selector, position, &value) == 0) return false;
    out->type = selector;  // the rules' value types are the attribute types
    out->integer = value.integers[0];
    out->real = value.real;
    out->text = selector == USER_ATTR_TEXT ? std::string(text) : std::string();
    return true;
}

std::int32_t user_attr_count(entity_tag tag, std::int32_t selector) {
    std::int32_t count = 0;
    // Counts what the entity shows, not what it holds: hidden copies are left out, and rows seen
    // through a definition, defaults entity or proxy target are included.
    for (const std::int32_t type : types_of(selector))
        count += static_cast<std::int32_t>(visible_slots(tag, LAYOUTS[type]).size());
    return count;
}

// ---- Changes ------------------------------------------------------------------------------------

void user_attr_set(entity_tag tag, const char* name, const user_attribute_value& value) {
    const user_attribute_layout& layout = layout_of(value.type);
    const std::string stored = stored_name(name);
    const auto length = static_cast<std::int32_t>(stored.size());
    // Looks at cached rows as well. A cached copy of this name is then taken over by
    // user_attr_row_write, where appending would leave two rows with one name.
    const std::int32_t row =
        user_attr_find_row(tag, layout.key, NAME_POSITION, stored.c_str(), length, FIND_ALL_ROWS);
    user_attr_row_write(tag, layout, row, stored.c_str(), length, value, 0);
    // Sent after the write, so a listener that reads the value finds the new one.
    event_tell(SET_CHANNEL, tag, stored.c_str(), value.type);
}

void user_attr_delete_by_name(entity_tag tag, std::int32_t selector, const char* name) {
    const std::string stored = stored_name(name);
    // The selector is checked here, before the event goes out, so an invalid one is not announced.
    const std::vector<std::int32_t> types = types_of(selector);
    // Sent while the rows still exist, so a listener can read what is about to go. It is also sent
    // when no row has the name.
    event_tell(DELETE_CHANNEL, tag, stored.c_str(), selector);
    for (const std::int32_t type : types) {
        const user_attribute_layout& layout = LAYOUTS[type];
        const std::int32_t row =
            user_attr_find_row(tag, layout.key, NAME_POSITION, stored.c_str(),
                               static_cast<std::int32_t>(stored.size()), FIND_OWN_ROWS);
        // Cached copies are visible when the target is not live, so the own-row search can return
        // one; the second test keeps it. A value that the deleted row was hiding, such as the
        // definition's, becomes visible again.
        if (row != 0 && !is_cached(tag, layout, row)) row_delete(tag, layout.key, row);
    }
}

void user_attr_delete_all(entity_tag tag, std::int32_t selector) {
    const std::vector<std::int32_t> types = types_of(selector);
    event_tell(DELETE_ALL_CHANNEL, tag, nullptr, selector);
    for (const std::int32_t type : types) {
        // Counts every row of the entity, so cached copies go as well, unlike in the delete by
        // name. Rows it merely shows from other holders are not touched, nor are its named reals.
        const std::int32_t rows = rows_of_any(tag, LAYOUTS[type].key);
        const std::int32_t first = 1;
        if (rows > 0) attr_delete_rows(&tag, &LAYOUTS[type].key, &first, &rows);
    }
}

// Forwards the keys of the five types only; the named reals have a layout of their own outside
// LAYOUTS.
void user_attr_forward_all(entity_tag tag, std::int32_t value) {
    for (const user_attribute_layout& layout : LAYOUTS)
        entity_attribute_forward(tag, value, layout.key);
}

void user_attr_cached_clear(entity_tag instance) {
    for (const user_attribute_layout& layout : LAYOUTS)
        for (std::int32_t row = rows_of_any(instance, layout.key); row >= 1; --row)
            if (is_cached(instance, layout, row)) row_delete(instance, layout.key, row);
}

// Writes a cached copy of each of the holder's rows into the instance, unless the instance or
// (when given) the definition already has a row of that name.
static void cached_copies_write(entity_tag instance, entity_tag holder, entity_tag definition,
                                const user_attribute_layout& layout) {
    // One buffer serves all rows, because each text is written into the instance before the next
    // one is read.
    char text[USER_ATTR_TEXT_MAX + 1];
    for (std::int32_t row = 1, rows = rows_of_any(holder, layout.key); row <= rows; ++row) {
        const std::string name = name_of(holder, layout, row);
        const auto length = static_cast<std::int32_t>(name.size());
        // All rows are searched, so this also finds copies made earlier in the same refresh. A
        // holder with two rows of one name gives one copy, that of the first.
        if (user_attr_find_row(instance, layout.key, NAME_POSITION, name.c_str(), length,
                               FIND_ALL_ROWS) != 0)
            continue;
        // A default that the definition overrides is not copied. This keeps the copies in the
        // precedence that visible_slots uses.
        if (definition != 0 && user_attr_find_row(definition, layout.key, NAME_POSITION,
                                                  name.c_str(), length, FIND_ALL_ROWS) != 0)
            continue;
        user_attribute_value value{};
        value.text = text;
        user_attr_value_read(holder, row, layout, &value);
        // Row 0 asks for a new row, and the final 1 marks it as cached so that the next refresh
        // can find and remove it.
        user_attr_row_write(instance, layout, 0, name.c_str(), length, value, 1);
    }
}

void user_attr_instance_refresh(entity_tag instance) {
    const entity_tag target = proxy_target(instance);
    entity_axes frame{};
    // Without a live target there is nothing to copy from. The existing cached rows are kept,
    // because from now on they are what the instance shows.
    if (handle_is_live(target) == 0) {
        if (!entity_frame_test(instance) && entity_axes_get(instance, &frame))
            entity_frame_apply(frame, instance);
        return;
    }
    const entity_tag definition = attribute_target_checked(instance);
    const entity_tag defaults = defaults_entity_of(target);
    // The old copies go before any new ones are written; otherwise cached_copies_write would find
    // their names and leave outdated values in place.
    user_attr_cached_clear(instance);
    if (defaults != 0 && entity_frame_test(defaults)) {
        if (entity_axes_get(defaults, &frame)) entity_frame_apply(frame, instance);
        placement_matrix placement{};
        instance_placement_matrix_of(instance, &placement);
        entity_block_read(instance, placement.element);
    } else {
        entity_frame_handle_alone(instance);
    }
    // Rebuilds the copies type by type, so one name may be copied once for each type that has it.
    for (const user_attribute_layout& layout : LAYOUTS) {
        // Defaults first, though they rank lowest: they skip names the definition has, so the
        // definition's copies can follow without conflict. If the definition has A and the
        // defaults have A and B, only B is copied here and A comes from the definition.
        if (defaults != 0) cached_copies_write(instance, defaults, definition, layout);
        if (definition != 0) cached_copies_write(instance, definition, 0, layout);
    }
}

// ---- Named reals --------------------------------------------------------------------------------

void named_real_set(entity_tag tag, const char* name, std::int32_t length, double value) {
    // Follows the path of user_attr_set with two differences: there is no flag word to keep, and
    // no event is sent.
    const std::string stored = stored_name(name, length);
    const auto stored_length = static_cast<std::int32_t>(stored.size());
    std::int32_t row = user_attr_find_row(tag, NAMED_REALS.key, NAME_POSITION, stored.c_str(),
                                          stored_length, FIND_ALL_ROWS);
    // Only a new row needs its name written; an existing one keeps it and just gets the new
    // double.
    if (row == 0) {
        attr_list_append_row(&tag, &NAMED_REALS.key, &row);
        attr_put_bytes(&tag, &NAMED_REALS.key, &row, &NAMED_REALS.name_position, &stored_length,
                       stored.data());
    }
    attr_put_doubles(&tag, &NAMED_REALS.key, &row, &NAMED_REALS.value_position,
                     &NAMED_REALS.value_count, &value);
}

std::int32_t named_real_at(entity_tag tag, std::int32_t position, double* out) {
    // Uses the same slot list as the user attributes, so the value may come from a definition,
    // defaults entity or proxy target.
    if (user_attr_position_resolve(&tag, &position, NAMED_REALS.key, NAMED_REALS) == 0) return 0;
    attr_get_doubles(&tag, &NAMED_REALS.key, &position, &NAMED_REALS.value_position,
                     &NAMED_REALS.value_count, out);
    return 1;
}

std::int32_t named_real_find(entity_tag tag, const char* name, std::int32_t length) {
    // Answers a position for named_real_at and named_real_name_at, not a row number.
    return user_attr_find_position(tag, NAMED_REALS.key, NAME_POSITION, name, length);
}

std::int32_t named_real_count(entity_tag tag) {
    return static_cast<std::int32_t>(visible_slots(tag, NAMED_REALS).size());
}

void named_real_name_at(entity_tag tag, std::int32_t position, char* buffer, std::int32_t* length) {
    user_attr_name_at(tag, position, NAMED_REALS, buffer, length);
}

// ---- By address ---------------------------------------------------------------------------------

static std::string text_of(const counted_string* name) {
    // Makes a copy that ends with a zero byte, which the functions taking a plain character
    // pointer need.
    return std::string(counted_view(*name));
}

void user_attr_set_ref(const entity_tag* tag, const std::int32_t* type_code,
                       const counted_string* name, const counted_string* text,
                       const std::int32_t* integers, const double* real) {
    user_attribute_value value{};
    // The codes passed by address are one higher than the types: code 1 is the integer type 0 and
    // code 5 the text type 4. The same shift applies in all the functions below.
    value.type = *type_code - 1;
    // Declared outside the switch because value.text points into it until user_attr_set has stored
    // the text.
    std::string text_value;
    // Each case reads only the input that belongs to its type: one integer, two integers, the real
    // or the text. An unknown code, including one for several types, returns without setting
    // anything.
    switch (value.type) {
        case USER_ATTR_INT:
            value.integers[0] = integers[0];
            break;
        case USER_ATTR_PAIR:
            value.integers[0] = integers[0];
            value.integers[1] = integers[1];
            break;
        case USER_ATTR_REAL:
            value.real = *real;
            break;
        case USER_ATTR_BARE:
            break;
        case USER_ATTR_TEXT:
            text_value = text_of(text);
            value.text = text_value.data();
            break;
        default:
            return;
    }
    user_attr_set(*tag, text_of(name).c_str(), value);
}

void user_attr_forward_all_ref(const entity_tag* tag, const std::int32_t* value) {
    user_attr_forward_all(*tag, *value);
}

void user_attr_delete_by_name_ref(const entity_tag* tag, const std::int32_t* type_code,
                                  const counted_string* name) {
    // The shifted code may also stand for a group of types, since types_of interprets it.
    user_attr_delete_by_name(*tag, *type_code - 1, text_of(name).c_str());
}

void user_attr_delete_all_ref(const entity_tag* tag, const std::int32_t* type_code) {
    user_attr_delete_all(*tag, *type_code - 1);
}

void user_attr_name_at_ref(const entity_tag* tag, const std::int32_t* type_code,
                           const std::int32_t* position, counted_string* name_out) {
    char buffer[USER_ATTR_NAME_MAX];
    std::int32_t length = 0;
    // A single type is required here: layout_of reports a code that stands for several types. If
    // the position cannot be resolved, the length stays 0 and the output becomes an empty name.
    user_attr_name_at(*tag, *position, layout_of(*type_code - 1), buffer, &length);
    // The name fills at most the buffer: stored names are cut to USER_ATTR_NAME_MAX characters.
    const auto used = static_cast<std::size_t>(std::clamp(length, 0, USER_ATTR_NAME_MAX));
    counted_set(*name_out, std::string_view(buffer, used));
}

// A value record into the by-address outputs of its type.
static void value_out(const user_attribute_value& value, counted_string* text_out,
                      std::int32_t* integers_out, double* real_out) {
    // Only the output of the value's own type is written, and a bare name writes none. Callers
    // must go by the type code and not by which outputs changed.
    switch (value.type) {
        case USER_ATTR_INT:
            integers_out[0] = value.integers[0];
            break;
        case USER_ATTR_PAIR:
            integers_out[0] = value.integers[0];
            integers_out[1] = value.integers[1];
            break;
        case USER_ATTR_REAL:
            *real_out = value.real;
            break;
        case USER_ATTR_TEXT:
            counted_set(*text_out, value.text);
            break;
        default:
            break;
    }
}

void user_attr_value_at_ref(const entity_tag* tag, const std::int32_t* type_code,
                            const std::int32_t* position, counted_string* text_out,
                            std::int32_t* integers_out, double* real_out) {
    char text[USER_ATTR_TEXT_MAX + 1] = {};
    user_attribute_value value{};
    value.text = text;
    // When the position cannot be resolved, all outputs keep their earlier contents.
    if (user_attr_value_at(*tag, *type_code - 1, *position, &value) != 0)
        value_out(value, text_out, integers_out, real_out);
}

void user_attr_lookup_ref(const entity_tag* tag, std::int32_t* type_code,
                          const counted_string* name, counted_string* text_out,
                          std::int32_t* integers_out, double* real_out) {
    char text[USER_ATTR_TEXT_MAX + 1] = {};
    user_attribute_value value{};
    value.text = text;
    // The text goes to the buffer here, so selector "any" is asked type by type.
    std::int32_t selector = *type_code - 1;
    const std::int32_t position = user_attr_find_by_name(*tag, &selector, text_of(name).c_str());
    // Code 0 is the answer for a name not found; it lies outside the codes 1 to 5 of the types.
    // The other outputs are left alone in that case.
    if (position == 0 || user_attr_value_at(*tag, selector, position, &value) == 0) {
        *type_code = 0;
        return;
    }
    // The selector has been narrowed to the type found, so the returned code tells the caller
    // which output to read: a text found under "any" comes back as code 5.
    value_out(value, text_out, integers_out, real_out);
    *type_code = selector + 1;
}

std::int32_t user_attr_count_ref(const entity_tag* tag, const std::int32_t* type_code) {
    // The code may stand for several types, in which case their counts are added up.
    return user_attr_count(*tag, *type_code - 1);
}

std::int32_t user_attr_find_by_name_ref(const entity_tag* tag, std::int32_t* type_code,
                                        const counted_string* name) {
    std::int32_t selector = *type_code - 1;
    const std::int32_t position = user_attr_find_by_name(*tag, &selector, text_of(name).c_str());
    // Only the code for "any" is replaced by the type found; every other code stays as the caller
    // passed it, as does "any" when the name is not found.
    if (*type_code == USER_ATTR_ANY + 1 && position != 0) *type_code = selector + 1;
    return position;
}
