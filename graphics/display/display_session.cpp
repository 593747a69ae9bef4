// The display start-up of a model: the settings switches around a batch display of its sheet and
// the decision of what the start-up shows.
#include "graphics/display/display_session.h"

#include <cmath>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "entitydb/session.h"
#include "graphics/display/batch_display.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/display_startup.h"
#include "graphics/display/later_services.h"
#include "graphics/display/view_slot_display.h"
#include "graphics/display/viewing.h"
#include "runtime/hooks.h"
#include "services/objstore/objstore_container.h"

namespace {

// The one state that the switches below share: display_settings_save_reset saves the view lock and
// view words here and clears the live ones, and display_settings_apply puts them back and takes
// the frame from the stored settings. settings_mode and display_bit record which of the two states
// holds, and each switch passes the same mode on to display_services_mode_set.
constinit display_session_state session_state{};

// The settings' secondary mode that makes the start-up's sheet display a first one.
constexpr std::int32_t SECONDARY_MODE_FIRST = 1;
// Offsets of the two axis vectors in the frame's doubles: x in elements 0 to 2, y in 3 to 5.
constexpr std::int32_t FRAME_AXIS_X = 0, FRAME_AXIS_Y = 3;

// Two containers (the current one and the second one) held while the start-up runs; each released
// again only when it was taken here.
class ContextsHeld {
public:
    // The taken flags are computed from the ids, so the members must stay declared with the ids
    // first. An id of 0 is not acquired, and equal ids are acquired once: for 5 and 5,
    // second_taken_ stays false and a single release follows. A nonzero answer of
    // container_acquire also leaves the flag false.
    ContextsHeld(std::uint32_t current, std::uint32_t second)
        : current_(current),
          second_(second),
          current_taken_(current_ != 0 && container_acquire(current_) == 0),
          second_taken_(second_ != 0 && second_ != current_ && container_acquire(second_) == 0) {}
    // Releases in the reverse of the order of acquiring.
    ~ContextsHeld() {
        if (second_taken_) container_release(second_);
        if (current_taken_) container_release(current_);
    }
    // A copy would carry the taken flags along and release the same containers a second time.
    ContextsHeld(const ContextsHeld&) = delete;
    ContextsHeld& operator=(const ContextsHeld&) = delete;
    // Answers the id handed in, whether or not it was acquired here.
    std::uint32_t current() const { return current_; }

private:
    std::uint32_t current_, second_;
    bool current_taken_, second_taken_;
};

// The second container current for a while.
class InSecond {
public:
    // Ties leaving to the end of the scope. Declared after a ContextsHeld, it is destroyed first,
    // so the second container is left while both containers are still held.
    InSecond() { second_container_enter(); }
    ~InSecond() { second_container_leave(); }
    InSecond(const InSecond&) = delete;
    InSecond& operator=(const InSecond&) = delete;
};

// Answers 0 for no list; rows count from 1. first starts at 0, so a lookup that writes nothing
// also reads as no entity.
entity_tag first_entity_of(entity_tag list) {
    if (list == 0) return 0;
    const std::int32_t row = 1;
    entity_tag first = 0;
    entity_list_ref_at_get_b(&list, &row, &first);
    return first;
}

// The confirmation is asked for only when the stored mode is allowed in the context; a refusal
// there skips display_confirm altogether.
bool allowed_and_confirmed(const std::int32_t* context) {
    return display_allowed_ref(&DISPLAY_STORED_MODE, context) && display_confirm() != 0;
}

void current_binding_take() {
    view_get_current_binding(&session_state.working_binding);
}

void owner_displayed(entity_tag owner) {
    display_entity(owner, &DISPLAY_OWNER_KIND, DISPLAY_OWNER_VIEW_ARGUMENT, &DISPLAY_OWNER_MODE);
}

// Drops the batch display's answer and passes on its second output, which display_session_start
// hands to its caller as the result.
std::int32_t sheet_shown(entity_tag sheet, std::int32_t mode) {
    std::int32_t answer = 0, first = 0;
    batch_sheet_display_ref(&sheet, &mode, &answer, &first);
    return first;
}

}  // namespace

// A reference to the live state: a caller that keeps it sees later switches change the values.
const display_session_state& display_session_state_get() {
    return session_state;
}
// Sets the live words, not the saved ones, so words set between a save and the next
// display_settings_apply are overwritten by it.
void display_session_view_words_set(std::int32_t a, std::int32_t b) {
    session_state.view_words[0] = a;
    session_state.view_words[1] = b;
}

// Must be paired with display_settings_apply: a second call in between saves the already cleared
// lock and words over the first saved ones.
void display_settings_save_reset() {
    display_settings_values values{};
    display_settings_read(&values);
    // The lock and words have to be saved before the clearing below.
    session_state.saved_view_lock = view_lock_get();
    session_state.saved_view_words[0] = session_state.view_words[0];
    session_state.saved_view_words[1] = session_state.view_words[1];
    // The frame goes from the session into the values just read, so a write below changes the
    // frame and flag and keeps the other settings as they were.
    for (int k = 0; k < DISPLAY_SETTINGS_FRAME_DOUBLES; ++k)
        values.frame[k] = session_state.frame[k];
    session_state.display_bit = 1;
    display_services_mode_set(DISPLAY_SETTINGS_MODE_SAVED);
    view_lock_set(0);
    session_state.view_words[0] = session_state.view_words[1] = 0;
    session_state.settings_mode = DISPLAY_SETTINGS_MODE_SAVED;
    values.flag = DISPLAY_SETTINGS_MODE_SAVED;
    // The session's switch happens in any case; the stored settings are written only while no view
    // object is active.
    entity_tag active = 0;
    active_view_object_get(&active);
    if (active == 0) display_settings_write(values);
}

// Undoes the save: the lock and words come back from the session, while the frame is taken from
// the stored settings, the opposite direction to display_settings_save_reset.
void display_settings_apply() {
    display_settings_values values{};
    display_settings_read(&values);
    session_state.display_bit = 0;
    session_state.view_words[0] = session_state.saved_view_words[0];
    session_state.view_words[1] = session_state.saved_view_words[1];
    view_lock_set(session_state.saved_view_lock);
    for (int k = 0; k < DISPLAY_SETTINGS_FRAME_DOUBLES; ++k)
        session_state.frame[k] = values.frame[k];
    const double* x = values.frame + FRAME_AXIS_X;
    const double* y = values.frame + FRAME_AXIS_Y;
    // The normal is x cross y at unit length: x (2, 0, 0) and y (0, 3, 0) give (0, 0, 6), length
    // 6, so (0, 0, 1). Parallel or zero axes have length 0 and give a zero normal instead of a
    // division by zero.
    double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) session_state.frame_normal[k] = length > 0.0 ? n[k] / length : 0.0;
    current_binding_take();
    session_state.settings_mode = DISPLAY_SETTINGS_MODE_APPLIED;
    display_services_mode_set(DISPLAY_SETTINGS_MODE_APPLIED);
}

// Switches to the applied mode without restoring anything: lock, view words and frame stay as they
// are, unlike in display_settings_apply.
void display_settings_release() {
    session_state.display_bit = 0;
    session_state.settings_mode = DISPLAY_SETTINGS_MODE_APPLIED;
    current_binding_take();
    display_services_mode_set(DISPLAY_SETTINGS_MODE_APPLIED);
}

// Writes the result only when list b yields an owner; otherwise the caller's value stands, so the
// caller must set it first. The settings are applied either way.
void display_settings_bring_up(std::int32_t* result) {
    {
        const ContextsHeld held(current_container(), current_second());
        entity_tag list_c = 0, list_b = 0;
        display_list_c_find(&list_c);
        display_list_b_find(&list_b);
        const entity_tag owner = list_b;
        const auto context = static_cast<std::int32_t>(held.current());
        // Entered after the list lookups, which therefore run in the container that was current on
        // entry.
        const InSecond second;
        if (owner != 0) {
            std::int32_t slot = 0;
            if (allowed_and_confirmed(&context)) {
                view_slot_display_setup_current(&owner);
                display_settings_slot_find(&owner, &owner, &slot);
                // With no slot found for the owner, view slot 1 becomes current.
                if (slot == 0) slot = 1;
                view_set_current(&slot);
                *result = DISPLAY_START_VIEW_SET;
            } else {
                owner_displayed(owner);
                *result = DISPLAY_START_SHOWN;
                display_settings_slot_find(&owner, &owner, &slot);
                std::int32_t current = 0;
                view_get_current(&current);
                // A switch is needed only for a found slot that is not yet current: slot 3 with 1
                // current notifies and then switches, slot 0 or 1 leaves the view alone.
                if (slot != 0 && slot != current) {
                    display_context_notify(slot);
                    view_set_current(&slot);
                }
            }
        }
    }
    // Outside the block, so the second container is left and both holds are released before the
    // settings are applied.
    display_settings_apply();
}

void display_session_refresh() {
    display_active_callback_call();
    std::int32_t value = 0;
    display_settings_int_get(&value);
    entity_tag list = 0;
    // The list is fetched before the reset, which may write the settings.
    display_settings_list_find(&list);
    display_settings_save_reset();
    const entity_tag sheet = first_entity_of(list);
    // An empty list shows no sheet, yet the settings are still reset and marked as refreshed.
    if (sheet != 0) sheet_shown(sheet, DISPLAY_BATCH_LATER);
    display_settings_int_set(&DISPLAY_VALUE_REFRESHED);
    display_active_callback_call();
}

// Decides by three inputs: the query's answer, the owner name check and the stored settings value.
// Answer 0 brings the settings up only for a named owner; otherwise the unnamed and named cases
// each split on the type word or the value. Paths that show nothing leave the result at
// DISPLAY_START_NOTHING.
void display_session_start(std::int32_t* result) {
    *result = DISPLAY_START_NOTHING;
    std::int32_t answer = 0, type_word = 0;
    display_setting_query(&answer, &type_word);
    const bool plain = type_word == DISPLAY_TYPE_PLAIN || type_word == DISPLAY_TYPE_PLAIN_B;
    const bool sheet_mode = type_word == DISPLAY_TYPE_SHEET;
    const std::uint32_t previous = current_container();
    const std::uint32_t context_id = current_second();
    // Makes the second container current for the whole start-up; the last line puts the previous
    // one back.
    if (context_id != 0) set_current_container_raw(context_id);
    {
        const ContextsHeld held(previous, context_id);
        // The context is the previous container's id, although the second may be current by now.
        const auto context = static_cast<std::int32_t>(held.current());
        const std::int32_t named = display_owner_name_check();
        if (answer == 0) {
            if (named != 0) display_settings_bring_up(result);
        } else if (named == 0) {
            entity_tag list = 0, list_b = 0;
            display_settings_list_find(&list);
            display_list_b_find(&list_b);
            std::int32_t value = 0;
            display_settings_int_get(&value);
            if (!sheet_mode) {
                display_settings_release();
            } else if (value == DISPLAY_VALUE_OWNER_VIEWS) {
                display_lists_setup(&context_id);
                entity_tag b = 0;
                // Looked up again after display_lists_setup, so the owner comes from the lists as
                // the setup left them.
                display_list_b_find(&b);
                display_owner_set(b);
                display_settings_release();
                const InSecond second;
                const entity_tag owner = display_owner();
                if (allowed_and_confirmed(&context)) {
                    view_slot_display_setup_current(&owner);
                    view_set_current(&DISPLAY_STORED_VIEW);
                    *result = DISPLAY_START_VIEW_SET;
                } else {
                    owner_displayed(owner);
                    *result = DISPLAY_START_SHOWN;
                }
            } else {
                display_lists_setup(&context_id);
                const InSecond second;
                // Unlike allowed_and_confirmed, this does not decide anything: a refusal only
                // skips the confirm step, and the display goes on.
                if (display_allowed_ref(&DISPLAY_STORED_MODE, &context)) display_confirm_step();
                // The null test comes first so that a list of 0 is never counted.
                if (list != 0 && entity_list_count_b(&list) > 0)
                    display_session_refresh();
                else
                    display_title_refresh();
                *result = DISPLAY_START_SHOWN;
            }
        } else {
            std::int32_t value = 0;
            display_settings_int_get(&value);
            if (value == DISPLAY_VALUE_OWNER_VIEWS) {
                if (plain || type_word == DISPLAY_TYPE_BRING_UP)
                    display_settings_bring_up(result);
                else
                    display_settings_release();
            } else {
                const InSecond second;
                entity_tag active = 0;
                active_view_object_get(&active);
                display_settings_save_reset();
                std::int32_t batch_mode = DISPLAY_BATCH_OTHER;
                if (secondary_mode_get() == SECONDARY_MODE_FIRST) {
                    // Permission governs just the confirm step; the batch mode becomes the first
                    // one regardless.
                    if (display_allowed_ref(&DISPLAY_STORED_MODE, &context)) display_confirm_step();
                    batch_mode = DISPLAY_BATCH_FIRST;
                }
                *result = sheet_shown(active, batch_mode);
            }
        }
    }
    // These two run after the holds are released but before the previous container is restored, so
    // they still work in the container set above.
    display_empty_hook();
    display_owner_list_sync();
    set_current_container_raw(previous);
}

// Fills in only what the entity lacks: an existing frame or set of ints is kept, so calling it
// again adds nothing. The ints are stored in the order flag, a, b, c.
void display_defaults_set(const entity_tag* entity) {
    display_settings_values values{};
    display_settings_read(&values);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    if (attr_value_count(entity, &access_keys::FRAME) == 0)
        attr_append_doubles(entity, &access_keys::FRAME, &one, values.frame, &row);
    if (attr_value_count(entity, &access_keys::INTS) == 0) {
        const std::int32_t ints[DISPLAY_SETTINGS_INTS] = {values.flag, values.a, values.b,
                                                          values.c};
        attr_append_ints(entity, &access_keys::INTS, &DISPLAY_SETTINGS_INTS, ints, &row);
    }
}

// Keeps a single row per entity, the value in front of the words: value 9 with words 1, 2, 3, 4 is
// stored as 9, 1, 2, 3, 4. An existing row 1 is overwritten; without one the row is appended.
void display_words_forward(entity_tag entity, std::int32_t value,
                           const std::int32_t words[DISPLAY_FORWARD_WORDS]) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_VALUES_OLD);
    const std::int32_t record[DISPLAY_FORWARD_WORDS + 1] = {value, words[0], words[1], words[2],
                                                            words[3]};
    const std::int32_t one = 1;
    if (attr_value_count(&entity, &key) > 0) {
        attr_put_int_rows(&entity, &key, &one, &one, record);
    } else {
        std::int32_t row = 0;
        attr_append_ints(&entity, &key, &one, record, &row);
    }
}
