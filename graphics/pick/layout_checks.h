// The checks a layout command makes before it names a layout or changes its sheet (a refusal is
// shown through stop_with_message and answers 0; 1 lets the change go ahead), the iteration over
// the named views and layouts of the current model, and the member kinds of the active layout.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct counted_string;  // services/system/counted_string.h

// The lengths every message of the checks is handed over with (its text padded with blanks or cut
// to them).
constexpr std::int32_t LAYOUT_MESSAGE_NEW_NO_NAME = 48;
constexpr std::int32_t LAYOUT_MESSAGE_NEW_BAD_CHAR = 56;
constexpr std::int32_t LAYOUT_MESSAGE_NEW_TAKEN = 49;
constexpr std::int32_t LAYOUT_MESSAGE_RENAME_BAD_CHAR = 58;
constexpr std::int32_t LAYOUT_MESSAGE_RENAME_TAKEN = 51;
constexpr std::int32_t LAYOUT_MESSAGE_SIZE_PREFIX = 19;
constexpr std::int32_t LAYOUT_MESSAGE_SIZE_SHEET = 35;
constexpr std::int32_t LAYOUT_MESSAGE_SIZE_SCALE = 37;
constexpr std::int32_t LAYOUT_MESSAGE_SHEET_FIT = 46;
// The mode the checks stop with: the message is shown and the run goes on.
constexpr std::int32_t LAYOUT_CHECK_STOP_MODE = 1;

// A name for a new layout: refused when it is empty, holds a character a name may not hold, or
// names a layout of the current model already.
std::int32_t layout_name_check_new(const counted_string* name);
// A new name for the active layout: an empty name changes nothing and is let through; refused
// when it holds a character a name may not hold or names another layout of the current model.
std::int32_t layout_name_check_rename(const counted_string* name);
// The sheet sizes (v, u) and view scales (w, s) of a layout: refused unless all are positive; the
// message names the sheet sizes, the scales or both.
std::int32_t layout_size_check(const double* v, const double* u, const double* w, const double* s);

// The first view (kind 1) or layout (any other kind) of the current model and its name (the
// buffer holds ENTITY_NAME_READ_LIMIT characters, not terminated); entity 0 when there is none.
// layout_named_next continues the same walk; entity 0 at its end or when no walk was started.
void layout_named_first(const std::int32_t* kind, char* name, entity_tag* entity);
void layout_named_next(char* name, entity_tag* entity);

// 1 when a member of the active layout has the member kind 4 (respectively 5), else 0.
std::int32_t view_list_has_kind_4();
std::int32_t view_list_has_kind_5();

// A new sheet of height a and width b (times the model unit factor when e is 1, else times that
// and the own-units factor) at the scale ratio c / d: refused when a view of the active layout
// would lie wholly off it (its window about its centre on the sheet, at the sheet scale, sized by
// the ratio); the first such view stops the check. A layout without views fits.
std::int32_t layout_sheet_fit_check(const double* a, const double* b, const double* c,
                                    const double* d, const std::int32_t* e);
