// The display flag bytes and the view options of the active view object (display_flags.h).
#include "graphics/display/display_flags.h"

#include <algorithm>
#include <iterator>

#include "access/accessors.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "graphics/display/device.h"
#include "runtime/report.h"

namespace {
// Keeps the display's flag bytes, an extra byte and the view options in one static object that the
// functions below read and write. Most of them move one value or one whole array, while
// display_flags_for_entity works out the five flag bytes from an entity's attributes and stores
// them together through display_flags_restore. In mode 1 that call also writes the view-option
// word, so it changes more than the flag bytes. Saving, restoring and clearing the flag bytes
// leave the extra byte and the view options alone.
struct DisplayFlagState {
    std::uint8_t bytes[DISPLAY_FLAG_BYTES] = {};  // the five flag bytes
    std::uint8_t aux_byte = 0;                    // display_aux_byte_get/_set
    std::int32_t view_option_word = 0;            // 1: a kind-3 render sends code 37
    std::uint8_t view_option_flag = 0;            // 1: a kind-3 render sends the option block
    double view_option_block[VIEW_OPTION_REALS] = {};
};
constinit DisplayFlagState flag_state;

// Returns the number as it came, so the bounds check relies on report_error not coming back for a
// bad one.
std::int32_t flag_index(std::int32_t which) {
    if (which < 0 || which >= DISPLAY_FLAG_BYTES)
        report_error(__FILE__, __LINE__, "there is no display flag byte %d", which);
    return which;
}

// Does no range check, so callers must pass 0 to 4. A stored 2 reads as 1 here, while
// display_flag_get would answer 2.
void flag_get_ref(std::int32_t which, std::int32_t* out) {
    *out = flag_state.bytes[which] != 0 ? 1 : 0;
}
// Unlike display_flag_set, which keeps a 2 as 2, this stores 0 for a 2, as for every value but 1.
void flag_set_ref(std::int32_t which, const std::int32_t* value) {
    flag_state.bytes[which] = *value == 1 ? 1 : 0;
}

// The display values an entity's flags read.
constexpr std::int32_t VALUE_SHOWN = 1;         // 1: hidden elements are drawn by level
constexpr std::int32_t VALUE_STATE_A = 2;       // takes state a
constexpr std::int32_t VALUE_HIDDEN_LEVEL = 5;  // 0: level 2, other than 0 and 1: level 3
constexpr std::int32_t VALUE_VIEW_OPTION = 7;   // the view-option word of mode 1
// The display pair that asks the device to draw hidden elements: second value 2, or (6, 0).
constexpr std::int32_t PAIR_DEVICE_SECOND = 2;
constexpr std::int32_t PAIR_DEVICE_FIRST = 6;
constexpr std::int32_t LEVEL_HIDDEN = 2;        // hidden elements drawn (byte 1)
constexpr std::int32_t LEVEL_HIDDEN_STYLE = 3;  // and in the hidden style (byte 0)

// Tells whether the entity carries display values at all; display_flags_for_entity asks this
// before it reads one of them.
bool has_display_values(entity_tag entity) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_VALUES);
    return attr_value_count(&entity, &key) != 0;
}

// Levels 2 and 3 draw hidden elements unless the entity's pair hands them to a device that
// draws them itself (option word B of 1).
bool device_draws_hidden(entity_tag entity) {
    // The zeros match neither form of the request.
    std::int32_t second = 0, first = 0;
    entity_int_pair_get(&entity, &second, &first);
    // With the first value 4, a second of 2 asks the device and a second of 1 does not; (6, 0)
    // asks, (6, 1) does not.
    const bool asks_device =
        second == PAIR_DEVICE_SECOND || (first == PAIR_DEVICE_FIRST && second == 0);
    return asks_device && device_option_word_b_get() == 1;
}
}  // namespace

std::uint8_t display_flag_get(std::int32_t which) {
    return flag_state.bytes[flag_index(which)];
}
// Only the low byte survives: 0x102 is stored as 2, and 256 as 0 although it is nonzero.
void display_flag_set(std::int32_t which, std::int32_t value) {
    flag_state.bytes[flag_index(which)] = static_cast<std::uint8_t>(value & 0xFF);
}
void display_flags_clear() {
    std::fill(std::begin(flag_state.bytes), std::end(flag_state.bytes), std::uint8_t{0});
}
void display_flags_save(std::uint8_t out[DISPLAY_FLAG_BYTES]) {
    std::copy(std::begin(flag_state.bytes), std::end(flag_state.bytes), out);
}
// Copies the bytes as they are, without reducing them to 0 or 1, so a saved set comes back
// exactly.
void display_flags_restore(const std::uint8_t bytes[DISPLAY_FLAG_BYTES]) {
    std::copy(bytes, bytes + DISPLAY_FLAG_BYTES, flag_state.bytes);
}

std::uint8_t display_flag0_get() {
    return flag_state.bytes[0];
}
void display_flag0_get_ref(std::int32_t* out) {
    flag_get_ref(0, out);
}
void display_flag0_set(std::int32_t value) {
    display_flag_set(0, value);
}
void display_flag0_set_ref(const std::int32_t* value) {
    flag_set_ref(0, value);
}
std::uint8_t display_flag1_get() {
    return flag_state.bytes[1];
}
void display_flag1_get_ref(std::int32_t* out) {
    flag_get_ref(1, out);
}
void display_flag1_set(std::int32_t value) {
    display_flag_set(1, value);
}
void display_flag1_set_ref(const std::int32_t* value) {
    flag_set_ref(1, value);
}
std::uint8_t display_flag2_get() {
    return flag_state.bytes[2];
}
void display_flag2_get_ref(std::int32_t* out) {
    flag_get_ref(2, out);
}
void display_flag2_set(std::int32_t value) {
    display_flag_set(2, value);
}
void display_flag2_set_ref(const std::int32_t* value) {
    flag_set_ref(2, value);
}
std::uint8_t display_flag3_get() {
    return flag_state.bytes[3];
}
void display_flag3_get_ref(std::int32_t* out) {
    flag_get_ref(3, out);
}
void display_flag3_set(std::int32_t value) {
    display_flag_set(3, value);
}
void display_flag3_set_ref(const std::int32_t* value) {
    flag_set_ref(3, value);
}
std::uint8_t display_flag4_get() {
    return flag_state.bytes[4];
}
void display_flag4_get_ref(std::int32_t* out) {
    flag_get_ref(4, out);
}
void display_flag4_set(std::int32_t value) {
    display_flag_set(4, value);
}
void display_flag4_set_ref(const std::int32_t* value) {
    flag_set_ref(4, value);
}

// Works in layers: the packed word gives a, b and level, the display values may replace them, and
// the bytes are then built from the result.
void display_flags_for_entity(display_flags_request request) {
    const entity_tag entity = request.entity;
    std::int32_t a = 0, b = 0, level = 0;
    // Read first, because these values stand when the entity has no display values or suppresses
    // them.
    display_attrs_get({entity, &a, &b, &level});
    std::uint8_t suppress = 0;
    display_attrs_flag_get({entity, &suppress});
    if (has_display_values(entity) && suppress == 0) {
        const std::int32_t shown = entity_display_attr_get(entity, VALUE_SHOWN);
        // Outside mode 1 an entity whose shown value is 1 keeps state a of the packed word. With
        // packed a 1 and display value 2 holding 2, mode 0 gives byte 2 as 0 when shown is 1, but
        // 1 when shown is 0.
        if (request.mode == 1 || shown != 1) a = entity_display_attr_get(entity, VALUE_STATE_A);
        // The mode replaces the packed state b, so byte 3 ends as 0 in a mode other than 1. The
        // packed level still counts there.
        b = request.mode;
        if (request.mode == 1) {
            b = 1;
            const std::int32_t hidden_kind = entity_display_attr_get(entity, VALUE_HIDDEN_LEVEL);
            // Goes straight into the module state, so restoring saved flag bytes does not undo it,
            // and a later call in another mode leaves it standing.
            view_option_word_set(entity_display_attr_get(entity, VALUE_VIEW_OPTION));
            // Drops the packed level. Level 1 remains when shown is not 1 or the hidden kind is 1,
            // and bytes 0 and 1 then stay 0.
            level = 1;
            if (shown == 1 && hidden_kind == 0) level = LEVEL_HIDDEN;
            if (shown == 1 && hidden_kind != 0 && hidden_kind != 1) level = LEVEL_HIDDEN_STYLE;
        }
    }
    // Built from zeros in a local array, so nothing of the previous entity's flags carries over.
    std::uint8_t bytes[DISPLAY_FLAG_BYTES] = {};
    bytes[4] = 1;
    bytes[2] = a != 1 ? 1 : 0;
    bytes[3] = b == 1 ? 1 : 0;
    // The entity's pair and the device are consulted only for levels 2 and 3. Byte 0 is set only
    // together with byte 1: a 2, b 2 and level 3, with the device not drawing them, give {1, 1, 1,
    // 0, 1}.
    if ((level == LEVEL_HIDDEN || level == LEVEL_HIDDEN_STYLE) && !device_draws_hidden(entity)) {
        bytes[1] = 1;
        bytes[0] = level == LEVEL_HIDDEN_STYLE ? 1 : 0;
    }
    display_flags_restore(bytes);
}
void display_flags_for_entity_ref(const entity_tag* entity, const std::int32_t* mode) {
    display_flags_for_entity({*entity, *mode});
}

std::uint8_t display_aux_byte_get() {
    return flag_state.aux_byte;
}
void display_aux_byte_set(std::uint8_t value) {
    flag_state.aux_byte = value;
}

// ---- View options ------------------------------------------------------------------------------

std::int32_t view_option_word_get() {
    return flag_state.view_option_word;
}
// Takes any word, not just 0 and 1; a display value of 3 is kept as 3.
void view_option_word_set(std::int32_t word) {
    flag_state.view_option_word = word;
}
std::uint8_t view_option_flag_get() {
    return flag_state.view_option_flag;
}
void view_option_flag_set(std::uint8_t flag) {
    flag_state.view_option_flag = flag;
}
// The caller's array must have room for all VIEW_OPTION_REALS values.
void view_real_block_get(double out[VIEW_OPTION_REALS]) {
    std::copy(std::begin(flag_state.view_option_block), std::end(flag_state.view_option_block),
              out);
}
void view_real_block_set(const double block[VIEW_OPTION_REALS]) {
    std::copy(block, block + VIEW_OPTION_REALS, flag_state.view_option_block);
}
// Resets the three view options only; the flag bytes and the extra byte keep their values.
void display_view_options_clear() {
    flag_state.view_option_word = 0;
    flag_state.view_option_flag = 0;
    std::fill(std::begin(flag_state.view_option_block), std::end(flag_state.view_option_block),
              0.0);
}
