// Entity names and name labels (entity_names.h) over the entity database: the name is row 1 of a
// list attribute whose rows hold a text and the name state; the label is row 1 of a list attribute
// whose rows hold the view binding (a reference with its inverse link), the point and an integer.
#include "access/entity_names.h"

#include <algorithm>
#include <cstring>

#include "access/access.h"
#include "access/attr_rows_inner.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "occurrence/occurrence.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_service.h"
#include "services/system/counted_string.h"

namespace {

// Name rows: the text (positions 1-6), then the name state (position 7).
constexpr attribute_key NAME_ROW = KEY_LIST_BIT | KEY_TEXT_BIT | (860u << 5) | (7u << 16);
constexpr std::int32_t NAME_TEXT_POSITION = 1;
constexpr std::int32_t NAME_STATE_POSITION = 7;
// Label rows: the view binding (position 1), the point (2-4), the integer (5).
constexpr attribute_key LABEL_ROW = KEY_LIST_BIT | KEY_REFERENCE_BIT | (861u << 5) | (5u << 16);
// The other half of the view reference: calls that append or replace a view pass it beside
// LABEL_ROW so that the view lists the entity too. Both keys must name attribute 861.
constexpr attribute_key LABEL_INVERSE = attribute_key_make_reference(861, 0, INVERSE_MODE_INVERSE);
constexpr std::int32_t LABEL_POINT_POSITION = 2;
constexpr std::int32_t LABEL_INT_POSITION = 5;

// The text record at byte 0, the state at byte 4.
constexpr field_descriptor name_fields[] = {{0, NAME_TEXT_POSITION, 0, 1, 0, FIELD_TEXT},
                                            {0, NAME_STATE_POSITION, 4, 1, 0, FIELD_INT32}};
// The reference at byte 0, the point at bytes 8-31, the integer at byte 32.
constexpr field_descriptor label_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                             {0, LABEL_POINT_POSITION, 8, 3, 0, FIELD_FLOAT64},
                                             {0, LABEL_INT_POSITION, 32, 1, 0, FIELD_INT32}};

// Process-wide state: the two row classes are filled in once by entity_name_attributes_define, the
// channel by the first event sent for an instance.
struct NamesState {
    // Also the mark that the definitions have been made: anything but CLASS_NONE turns a second
    // call away.
    class_id name_rows = CLASS_NONE;
    class_id label_rows = CLASS_NONE;
    event_channel* channel = nullptr;
};
// Initialised at compile time, so it is ready before any dynamic initialiser runs. It must stay in
// static storage, because the attribute definitions are given the addresses of its class ids.
constinit NamesState names_state;

constexpr std::int32_t ROW = 1;  // the one row of either attribute

// The attribute owner: an instance's definition, any other entity itself.
entity_tag owner_of(entity_tag tag) {
    // Called for every kind of tag without a test, so the callers here count on a tag that is no
    // instance coming back unchanged.
    return instance_definition(tag);
}

// Callers pass the tag they were given, not the owner. Renaming a definition directly therefore
// sends nothing, although its instances read the new name.
void name_event_send(entity_tag tag) {
    if (is_instance_handle(tag) == 0) return;
    if (names_state.channel == nullptr)
        names_state.channel = event_channel_create(ENTITY_NAME_CHANNEL);
    // The record is a local, so its address is good only until this function returns.
    const entity_name_event event = {tag, nullptr, ENTITY_NAME_EVENT_SELECTOR};
    event_send(names_state.channel, &event);
}

// The name row of holder into buffer: found is the number of rows (0 or 1).
void name_row_read(entity_tag holder, char* buffer, std::int32_t* length, std::int32_t* found) {
    *found = std::min(rows_of_any(holder, NAME_ROW), 1);
    // Leaves length and buffer alone; entity_name_get has already set the length to 0.
    if (*found == 0) return;
    const std::int32_t position = NAME_TEXT_POSITION, limit = ENTITY_NAME_READ_LIMIT;
    // At most ENTITY_NAME_READ_LIMIT characters arrive, with no terminator added here, so buffer
    // must have room for that many and callers must go by length.
    attr_get_bytes(&holder, &NAME_ROW, &ROW, &position, &limit, buffer, length);
}

// Two kinds of object that a path key may name without giving the instance a name: the light
// and full proxies.
bool path_key_names_nothing(entity_tag key) {
    // The zero test comes first, so the later calls see only a nonzero key.
    return key == 0 || occurrence_object(key) == nullptr || is_proxy_a_handle(key) != 0 ||
           is_proxy_b_handle(key) != 0;
}

// Copies a terminated name, which must not be null, and reports it in the same form as a row read.
void placement_name_copy(const char* name, char* buffer, std::int32_t* length,
                         std::int32_t* found) {
    // One place is kept for the terminator: a name of 140 characters gives 131, with the zero at
    // buffer[131], where a name row could give 132.
    const std::size_t size = std::min<std::size_t>(std::strlen(name), ENTITY_NAME_READ_LIMIT - 1);
    std::memcpy(buffer, name, size);
    buffer[size] = '\0';
    *length = static_cast<std::int32_t>(size);
    *found = 1;
}

// ---- Label rows ---------------------------------------------------------------------------------

struct label_row {
    entity_tag view = 0;
    double point[3] = {};
    std::int32_t value = 0;
};

// Fills out with one typed read for each kind of field. Without a label row it returns false and
// leaves out as it was.
bool label_read(entity_tag holder, label_row* out) {
    if (rows_of_any(holder, LABEL_ROW) == 0) return false;
    const std::int32_t one = 1, three = 3, point = LABEL_POINT_POSITION, value = LABEL_INT_POSITION;
    attr_get_ref_rows(&holder, &LABEL_ROW, &ROW, &one, &out->view);
    attr_get_doubles(&holder, &LABEL_ROW, &ROW, &point, &three, out->point);
    attr_get_ints(&holder, &LABEL_ROW, &ROW, &value, &one, &out->value);
    return true;
}

// Writes positions 2 to 4 of row 1 and nothing else. The row must already exist, which
// label_append and label_holder_for_write see to; the same holds for the integer below.
void label_point_write(entity_tag holder, const double* point) {
    const std::int32_t three = 3, position = LABEL_POINT_POSITION;
    attr_put_doubles(&holder, &LABEL_ROW, &ROW, &position, &three, point);
}
void label_int_write(entity_tag holder, std::int32_t value) {
    const std::int32_t one = 1, position = LABEL_INT_POSITION;
    attr_put_ints(&holder, &LABEL_ROW, &ROW, &position, &one, &value);
}
// Goes through the reference call with the inverse key, so the old view stops listing the holder
// and the new one starts to.
void label_view_write(entity_tag holder, entity_tag view) {
    const std::int32_t one = 1;
    attr_put_refs(&holder, &LABEL_ROW, &LABEL_INVERSE, &ROW, &one, &view);
}
// Makes the row from its reference, then fills in the other fields. The holder must have no label
// row yet, because those writes address row 1 whatever number the append gives back.
void label_append(entity_tag holder, const label_row& row) {
    std::int32_t number = 0;
    attr_list_append_ref(&holder, &LABEL_ROW, &LABEL_INVERSE, &row.view, &number);
    label_point_write(holder, row.point);
    label_int_write(holder, row.value);
}

// The proxy that reads its target's label: a non-instance proxy without a label of its own.
bool reads_target_label(entity_tag tag) {
    // Once the proxy has a row this is false, so the copy made by its first write also turns its
    // later reads of point and integer to itself.
    return is_non_instance_proxy_handle(tag) != 0 && rows_of_any(tag, LABEL_ROW) == 0;
}

// Which point a proxy's new copy starts with. The integer writer asks for the seen point, the
// point and view writers for the stored one; for the point writer it makes no difference, as the
// point is overwritten at once.
enum class label_copy { seen_point, stored_point };

// The row a writer changes: the owner's. A non-instance proxy without a label of its own whose
// target has one first gets its own copy: the current view binding, the target's integer and the
// target's point (as the proxy sees it, or as stored). 0 when there is no row to write.
entity_tag label_holder_for_write(entity_tag tag, label_copy copy) {
    if (reads_target_label(tag)) {
        label_row row;
        // A target without a label leaves the proxy without one too, so the writers change a label
        // but do not start one.
        if (!label_read(proxy_target(tag), &row)) return 0;
        std::int32_t binding = 0;
        view_get_current_binding(&binding);
        row.view = static_cast<entity_tag>(binding);
        if (copy == label_copy::seen_point) {
            // Copied aside because row.point is also where the result goes. With a quarter turn
            // about z, a shift of (1, 2, 3) and a divisor of 2, a stored (1, 0, 0) becomes (0.5,
            // 1.5, 1.5).
            const double stored[3] = {row.point[0], row.point[1], row.point[2]};
            transform_point_by_placement(stored, tag, row.point);
        }
        // From here the proxy holds the row, and the caller's own write lands on it, not on the
        // target.
        label_append(tag, row);
        return tag;
    }
    // A proxy that already has its own label comes this way as well and is its own owner.
    const entity_tag owner = owner_of(tag);
    return rows_of_any(owner, LABEL_ROW) > 0 ? owner : 0;
}

// Walks the entities of one class in the container and stops at the first whose name matches in
// length and bytes. Both outputs are cleared first, so running off the end reports nothing found.
void named_find_in(std::uint32_t container, const char* name, std::int32_t length,
                   std::int32_t class_code, entity_tag after, entity_tag* out,
                   std::int32_t* found) {
    *out = 0;
    *found = 0;
    // With no start entity every candidate counts from the first. If after never turns up in the
    // walk, this stays false and nothing is found.
    bool past = after == 0;
    char text[ENTITY_NAME_READ_LIMIT];
    entity_tag cursor = 0;
    // A cursor of 0 both starts the walk and ends it, so the same call serves as first step and as
    // advance.
    for (class_iter_next(&container, &class_code, &cursor); cursor != 0;
         class_iter_next(&container, &class_code, &cursor)) {
        if (!past) {
            // The start entity itself is passed over. With "EDGE" on two lines, searching after
            // the first gives the second, and after the second gives none.
            past = cursor == after;
            continue;
        }
        std::int32_t got = 0, named = 0;
        // Uses the full name lookup, so a proxy or an instance can match by the name it takes from
        // elsewhere.
        entity_name_get(cursor, text, &got, &named);
        // An unnamed entity also has length 0, so the named test keeps an empty search text from
        // matching it. Comparing lengths before bytes keeps "EDG" from matching "EDGE" and memcmp
        // within the characters read.
        if (named != 0 && got == length &&
            std::memcmp(text, name, static_cast<std::size_t>(length)) == 0) {
            *out = cursor;
            *found = 1;
            return;
        }
    }
}

}  // namespace

void entity_name_attributes_define() {
    // Later calls return here, so the classes and attributes are not defined twice.
    if (names_state.name_rows != CLASS_NONE) return;
    // Two words of four bytes: the text record at byte 0 and the state at byte 4. The size must
    // follow name_fields.
    names_state.name_rows = class_define("entity_name_rows", CLASS_NONE, 2);
    class_word_kinds_set(names_state.name_rows, 0, 1, WORD_OWNED);
    // Nine words of four bytes, as the integer at byte 32 ends at byte 36. The size must follow
    // label_fields.
    names_state.label_rows = class_define("name_label_rows", CLASS_NONE, 9);
    class_word_kinds_set(names_state.label_rows, 0, 1, WORD_REF);
    // The class id is passed by address, so the class has to be defined before anything reads
    // through it.
    attribute_name_define(attribute_key_number(NAME_ROW),
                          {"entity names", &names_state.name_rows, name_fields, {}, 2});
    attribute_name_define(attribute_key_number(LABEL_ROW),
                          {"name labels", &names_state.label_rows, label_fields, {}, 3});
}

// ---- Names --------------------------------------------------------------------------------------

void entity_name_set(entity_tag tag, const char* text, std::int32_t length, std::int32_t* created) {
    *created = 0;
    // Returns before the owner is looked up: no row is made and no event is sent.
    if (text == nullptr) return;
    const entity_tag owner = owner_of(tag);
    // Only a new row gets the starting state. A rename skips this block, so a state set to 4 is
    // still 4 afterwards.
    if (rows_of_any(owner, NAME_ROW) == 0) {
        std::int32_t row = 0;
        attr_list_append_row(&owner, &NAME_ROW, &row);
        const std::int32_t one = 1, position = NAME_STATE_POSITION;
        attr_put_ints(&owner, &NAME_ROW, &ROW, &position, &one, &ENTITY_NAME_STATE_NEW);
        *created = 1;
    }
    const std::int32_t position = NAME_TEXT_POSITION;
    attr_put_bytes(&owner, &NAME_ROW, &ROW, &position, &length, text);
    // Sent for new names and renames alike, with the handle as given, so listeners see the
    // instance and not its definition.
    name_event_send(tag);
}

void entity_name_delete(entity_tag tag) {
    const entity_tag owner = owner_of(tag);
    // The count is handed to the delete together with row 1, so the rows go in one call; with none
    // there is nothing to call it for.
    const std::int32_t rows = rows_of_any(owner, NAME_ROW);
    if (rows > 0) attr_delete_rows(&owner, &NAME_ROW, &ROW, &rows);
    // Runs even when there was no name row, so a label without a name is removed as well.
    name_label_delete(tag);
    // An instance sends its event even if nothing was deleted.
    name_event_send(tag);
}

// The entity whose name row names the entity: a proxy's target, the owner when it has a row,
// the target of a proxy that is no instance; 0 when the name comes from a placement record or
// there is none.
static entity_tag name_row_holder(entity_tag tag) {
    // Tested before any row is looked for, so this kind of proxy answers with its target even if
    // it has a row of its own.
    if (is_proxy_a_handle(tag) != 0) return proxy_target(tag);
    const entity_tag owner = owner_of(tag);
    if (rows_of_any(owner, NAME_ROW) > 0) return owner;
    // Any other proxy comes here only without a row of its own. Instances are kept out so that
    // they go on to the path key in entity_name_get.
    if (is_instance_handle(tag) == 0 && is_proxy_handle(tag) != 0) return proxy_target(tag);
    return 0;
}

void entity_name_get(entity_tag tag, char* buffer, std::int32_t* length, std::int32_t* found) {
    *length = 0;
    *found = 0;
    if (tag == 0) return;
    // A holder settles the answer even when it has no name row: a proxy of an unnamed target
    // reports no name and the placement records are not tried. Only the target's row is read, so a
    // chain of proxies is not followed.
    if (const entity_tag holder = name_row_holder(tag))
        return name_row_read(holder, buffer, length, found);
    if (is_instance_handle(tag) != 0) {
        // Reached when the instance's definition has no name row, so a name on the definition wins
        // over the one in the path.
        const entity_tag key = path_key_of(tag);
        if (!path_key_names_nothing(key))
            placement_name_copy(name_of_checked(key), buffer, length, found);
        // An instance ends here, named or not, and is not tried as a placement record.
        return;
    }
    if (entity_class_code(&tag) == CLASS_PLACEMENT_RECORD.value)
        placement_name_copy(name_of_checked(tag), buffer, length, found);
}

std::string entity_name_text(entity_tag tag, std::int32_t* found) {
    *found = 0;
    // Tag 0 is kept away from the lookup and takes the short path below, which reports no name.
    const entity_tag holder = tag == 0 ? 0 : name_row_holder(tag);
    // No row is involved here, so the limited read is all there is to get.
    if (holder == 0) {
        char buffer[ENTITY_NAME_READ_LIMIT];
        std::int32_t length = 0;
        entity_name_get(tag, buffer, &length, found);
        // The buffer is not initialised, but without a name the length is 0 and none of it is
        // read.
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    if (rows_of_any(holder, NAME_ROW) == 0) return {};
    *found = 1;
    const std::int32_t text_field = 1, position = NAME_TEXT_POSITION;
    // The stored length sets both the size of the string and the read limit. A name of 200
    // characters comes back whole, where entity_name_get would give 132.
    const std::int32_t stored = attr_text_length(&holder, &NAME_ROW, &ROW, &text_field);
    std::string text(static_cast<std::size_t>(stored), '\0');
    std::int32_t length = 0;
    attr_get_bytes(&holder, &NAME_ROW, &ROW, &position, &stored, text.data(), &length);
    // Cuts the string to what the read delivered, so no padding zeros are left at the end.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Follows the same routes as a read, so 1 may mean a name borrowed from a proxy's target or a
// placement record, not a row of the entity's own.
std::int32_t entity_name_exists(entity_tag tag) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(tag, buffer, &length, &found);
    return found;
}

void entity_name_state_get(entity_tag tag, std::int32_t* out) {
    const entity_tag owner = owner_of(tag);
    // Looks only at the owner's row and does not follow a proxy to its target: a proxy that is no
    // instance can have a name and still answer -1.
    if (rows_of_any(owner, NAME_ROW) > 0) {
        const std::int32_t one = 1, position = NAME_STATE_POSITION;
        attr_get_ints(&owner, &NAME_ROW, &ROW, &position, &one, out);
        return;
    }
    if (is_instance_handle(tag) == 0) {
        *out = -1;
        return;
    }
    // The display settings' switch of instance names is part of the display's query.
    *out = instance_name_query(&tag) != 0 ? 1 : 0;
}

void entity_name_state_set(entity_tag tag, std::int32_t value) {
    const entity_tag owner = owner_of(tag);
    // The state lives in the name row, so there is nowhere to put it before a name is set. No
    // event is sent for a state change.
    if (rows_of_any(owner, NAME_ROW) == 0) return;
    const std::int32_t one = 1, position = NAME_STATE_POSITION;
    attr_put_ints(&owner, &NAME_ROW, &ROW, &position, &one, &value);
}

// This and the other search forms add no rules of their own: they choose the container and the
// starting entity for named_find_in.
void entity_named_find(std::uint32_t container, const char* name, std::int32_t length,
                       std::int32_t class_code, entity_tag* out, entity_tag after,
                       std::int32_t* found) {
    named_find_in(container, name, length, class_code, after, out, found);
}
void entity_named_find_current(const char* name, std::int32_t length, std::int32_t class_code,
                               entity_tag* out, std::int32_t* found) {
    // The 0 is the starting entity, meaning from the beginning of the class.
    named_find_in(current_container(), name, length, class_code, 0, out, found);
}
void entity_named_find_current_after(const char* name, std::int32_t length, std::int32_t class_code,
                                     entity_tag after, entity_tag* out, std::int32_t* found) {
    named_find_in(current_container(), name, length, class_code, after, out, found);
}
void entity_named_find_second(const char* name, std::int32_t length, std::int32_t class_code,
                              entity_tag* out, std::int32_t* found) {
    // Differs from the current-container search only in which container it asks for.
    named_find_in(current_second(), name, length, class_code, 0, out, found);
}
void entity_named_find_ref(const std::uint32_t* container, const char* name,
                           const std::int32_t* length, const std::int32_t* class_code,
                           entity_tag* out, const entity_tag* after, std::int32_t* found) {
    named_find_in(*container, name, *length, *class_code, *after, out, found);
}
void entity_named_find_current_after_ref(const char* name, const std::int32_t* length,
                                         const std::int32_t* class_code, const entity_tag* after,
                                         entity_tag* out, std::int32_t* found) {
    named_find_in(current_container(), name, *length, *class_code, *after, out, found);
}

// ---- Name labels --------------------------------------------------------------------------------

void name_label_view_set(entity_tag tag, entity_tag view, std::int32_t* created) {
    const entity_tag owner = owner_of(tag);
    *created = 0;
    // Only the reference changes; the point and the integer of the label stay.
    if (rows_of_any(owner, LABEL_ROW) > 0) return label_view_write(owner, view);
    std::int32_t row = 0;
    // Only the view is given to the new row. Made on a proxy, this does not copy the target's
    // point or integer, unlike the writers that go through label_holder_for_write.
    attr_list_append_ref(&owner, &LABEL_ROW, &LABEL_INVERSE, &view, &row);
    *created = 1;
}

void name_label_delete(entity_tag tag) {
    const entity_tag owner = owner_of(tag);
    // The reference form of the delete is used because the row is linked from its view; after it
    // the view no longer lists the owner.
    if (rows_of_any(owner, LABEL_ROW) == 1) attr_delete_ref_row_guarded(&owner, &LABEL_ROW, &ROW);
}

entity_tag name_label_view_get(entity_tag tag) {
    label_row row;
    return label_read(owner_of(tag), &row) ? row.view : 0;
}

void name_label_point_get(entity_tag tag, double* point, std::int32_t* found) {
    *found = 0;
    label_row row;
    // A borrowed label is in the target's coordinates, so it is placed once, by the proxy's own
    // placement.
    if (reads_target_label(tag)) {
        if (!label_read(proxy_target(tag), &row)) return;
        transform_point_by_placement(row.point, tag, point);
        *found = 1;
        return;
    }
    const entity_tag owner = owner_of(tag);
    if (!label_read(owner, &row)) return;
    *found = 1;
    // A point stored on the entity itself is given back as it is. This covers a proxy with its own
    // label, so (7, 8, 9) written through it reads as (7, 8, 9).
    if (owner == tag) {
        std::copy(row.point, row.point + 3, point);
        return;
    }
    // Into the owner's placement, then into the handle's own (an instance's absolute one).
    double owned[3];
    transform_point_by_placement(row.point, owner, owned);
    if (is_instance_handle(tag) != 0)
        transform_point_by_instance_placement(owned, tag, point);
    else
        transform_point_by_placement(owned, tag, point);
}

std::int32_t name_label_int_get(entity_tag tag) {
    label_row row;
    // Chooses the row as the point reader does, but an integer needs no placement.
    const entity_tag holder = reads_target_label(tag) ? proxy_target(tag) : owner_of(tag);
    return label_read(holder, &row) ? row.value : 0;
}

void name_label_point_set(entity_tag tag, const double* point) {
    // A first write through a proxy copies the view and the integer along, so the proxy's label is
    // complete after this.
    const entity_tag holder = label_holder_for_write(tag, label_copy::stored_point);
    if (holder != 0) label_point_write(holder, point);
}
void name_label_int_set(entity_tag tag, std::int32_t value) {
    // The copied point stays in the proxy's label and is later read without placement, so it must
    // be the point already seen through the proxy.
    const entity_tag holder = label_holder_for_write(tag, label_copy::seen_point);
    if (holder != 0) label_int_write(holder, value);
}
void name_label_view_replace(entity_tag tag, entity_tag view) {
    // Unlike name_label_view_set this makes no label where neither the entity nor its target has
    // one.
    const entity_tag holder = label_holder_for_write(tag, label_copy::stored_point);
    if (holder != 0) label_view_write(holder, view);
}

// ---- By address ---------------------------------------------------------------------------------

void entity_name_set_ref(const entity_tag* tag, const char* text, const std::int32_t* length) {
    std::int32_t created = 0;
    entity_name_set(*tag, text, *length, &created);
}
void entity_name_get_ref(const entity_tag* tag, counted_string* name_out) {
    std::int32_t found = 0;
    // Reads straight into the string's own text, which needs room for ENTITY_NAME_READ_LIMIT
    // characters; the length, not a terminator, marks the end.
    entity_name_get(*tag, name_out->text, &name_out->length, &found);
}
void entity_name_delete_ref(const entity_tag* tag) {
    entity_name_delete(*tag);
}
void entity_name_state_get_ref(const entity_tag* tag, std::int32_t* out) {
    entity_name_state_get(*tag, out);
}
void entity_name_state_set_ref(const entity_tag* tag, const std::int32_t* value) {
    entity_name_state_set(*tag, *value);
}
void name_label_view_set_ref(const entity_tag* tag, const entity_tag* view, std::int32_t* created) {
    name_label_view_set(*tag, *view, created);
}
void name_label_delete_ref(const entity_tag* tag) {
    name_label_delete(*tag);
}
void name_label_view_get_ref(const entity_tag* tag, entity_tag* out) {
    *out = name_label_view_get(*tag);
}
void name_label_point_get_ref(const entity_tag* tag, double* point, std::int32_t* found) {
    name_label_point_get(*tag, point, found);
}
void name_label_int_get_ref(const entity_tag* tag, std::int32_t* out) {
    *out = name_label_int_get(*tag);
}
void name_label_point_set_ref(const entity_tag* tag, const double* point) {
    name_label_point_set(*tag, point);
}
void name_label_int_set_ref(const entity_tag* tag, const std::int32_t* value) {
    name_label_int_set(*tag, *value);
}
void name_label_view_replace_ref(const entity_tag* tag, const entity_tag* view) {
    name_label_view_replace(*tag, *view);
}
void name_label_get_ref(const entity_tag* tag, entity_tag* view, double* point,
                        std::int32_t* found) {
    *view = name_label_view_get(*tag);
    // The found flag comes from the point read.
    name_label_point_get(*tag, point, found);
}
void name_label_get_b_ref(const entity_tag* tag, entity_tag* view, double* point) {
    // The flag is dropped; without a label the caller's point stays as it was.
    std::int32_t found = 0;
    name_label_get_ref(tag, view, point, &found);
}
void name_label_set_ref(const entity_tag* tag, const entity_tag* view, const double* point) {
    std::int32_t created = 0;
    // The view goes first because it makes the row when there is none, and the point writer
    // changes nothing without one. On a proxy it also means that the point goes into this row and
    // no copy of the target's label is made.
    name_label_view_set(*tag, *view, &created);
    name_label_point_set(*tag, point);
}
