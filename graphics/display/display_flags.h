// The five display flag bytes: how the entities of the current display are rendered. Byte 0:
// hidden elements in the hidden style, and the kernel's face and perspective choices of a render;
// byte 1: items captured in a draw-and-capture pass, parameter ranges off; byte 2: the kernel's
// hidden-edge codes of a render; byte 3: set from an entity's display mode; byte 4: the kernel's
// silhouette codes. Each is 0 or 1, all 0 at start; nested work saves and restores them whole.
// Beside them, the view options of the active view object that a kind-3 render sends, and a byte
// of the same module.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr std::int32_t DISPLAY_FLAG_BYTES = 5;

// The byte (0 to 4); any other number is an internal error.
std::uint8_t display_flag_get(std::int32_t which);
// Stores the value's low byte.
void display_flag_set(std::int32_t which, std::int32_t value);
void display_flags_clear();
void display_flags_save(std::uint8_t out[DISPLAY_FLAG_BYTES]);
void display_flags_restore(const std::uint8_t bytes[DISPLAY_FLAG_BYTES]);

// Each byte by name: the getter answers the byte, the by-address getter writes 1 when it is
// nonzero (else 0); the setter stores the value's low byte, the by-address setter 1 when the
// value is 1 (else 0).
std::uint8_t display_flag0_get();
void display_flag0_get_ref(std::int32_t* out);
void display_flag0_set(std::int32_t value);
void display_flag0_set_ref(const std::int32_t* value);
std::uint8_t display_flag1_get();
void display_flag1_get_ref(std::int32_t* out);
void display_flag1_set(std::int32_t value);
void display_flag1_set_ref(const std::int32_t* value);
std::uint8_t display_flag2_get();
void display_flag2_get_ref(std::int32_t* out);
void display_flag2_set(std::int32_t value);
void display_flag2_set_ref(const std::int32_t* value);
std::uint8_t display_flag3_get();
void display_flag3_get_ref(std::int32_t* out);
void display_flag3_set(std::int32_t value);
void display_flag3_set_ref(const std::int32_t* value);
std::uint8_t display_flag4_get();
void display_flag4_get_ref(std::int32_t* out);
void display_flag4_set(std::int32_t value);
void display_flag4_set_ref(const std::int32_t* value);

// Sets all five bytes from the entity's display: its packed display word (states a and b, the
// level, and the suppress flag) and, unless suppressed, its nine display values; mode 1 also
// takes the view-option word from display value 7. Byte 4 is always 1, byte 2 says state a is
// not 1, byte 3 that state b is 1; levels 2 and 3 draw hidden elements (byte 1, and byte 0 for
// level 3) unless the entity's display pair asks the device to, when the device's option word B
// is 1.
struct display_flags_request {
    entity_tag entity;
    std::int32_t mode;
};
void display_flags_for_entity(display_flags_request request);
void display_flags_for_entity_ref(const entity_tag* entity, const std::int32_t* mode);

// A byte of the module that other display work keeps here.
std::uint8_t display_aux_byte_get();
void display_aux_byte_set(std::uint8_t value);

// ---- The view options of the active view object ------------------------------------------------
// The option word (1 asks a kind-3 render for code 37; it takes an entity's display value 7), the
// option byte (asks for code 48 with the 15 reals of the option block) and the block. All 0 at
// start and after display_view_options_clear.
constexpr std::int32_t VIEW_OPTION_REALS = 15;
std::int32_t view_option_word_get();
void view_option_word_set(std::int32_t word);
std::uint8_t view_option_flag_get();
void view_option_flag_set(std::uint8_t flag);
void view_real_block_get(double out[VIEW_OPTION_REALS]);
void view_real_block_set(const double block[VIEW_OPTION_REALS]);
void display_view_options_clear();
