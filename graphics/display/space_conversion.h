// Coordinate space conversion: the nine numbered spaces of a view slot, from the model side
// through the view's rotation, its scale block, the device viewport and the screen frame, to the
// eye space of a perspective view. A conversion between two spaces is computed once into a
// space_transform and then applied to any number of points, in either direction; the record keeps
// the view's change count and is recomputed only when the view changed.
#pragma once

#include <cstdint>

// A space code: the space number in the low five bits (0 to 8; 9 to 12 are aliases remapped by
// space_code_remap) and the flags of the parts already applied.
using space_code = std::int32_t;
constexpr space_code SPACE_NUMBER_MASK = 0x1f;
constexpr space_code SPACE_SCALED = 0x20;
constexpr space_code SPACE_ROTATED = 0x40;
constexpr space_code SPACE_OFFSET = 0x80;
constexpr space_code SPACE_PARTS = SPACE_SCALED | SPACE_ROTATED | SPACE_OFFSET;
constexpr space_code SPACE_SHOWN_ONLY = 0x100;  // shown by space_code_name only
constexpr space_code SPACE_FLAGS_MASK = ~SPACE_NUMBER_MASK;
constexpr std::int32_t SPACE_COUNT = 9;
constexpr std::int32_t SPACE_VIEW = 4;  // the view's rotated space
constexpr std::int32_t SPACE_SCALED_VIEW = 5;
constexpr std::int32_t SPACE_DEVICE = 6;
constexpr std::int32_t SPACE_SCREEN = 7;  // always recomputed: the screen frame is not counted
constexpr std::int32_t SPACE_EYE = 8;
constexpr std::int32_t SPACE_ALIAS_LAST = 12;
// Scales nearer zero than this count as unset (a view without viewport or scale block).
constexpr double SPACE_SCALE_TOLERANCE = 1e-12;
// Report lines of the two aliases a software-viewing device has no space for.
constexpr std::int32_t SPACE_ALIAS_9_REPORT_LINE = 565;
constexpr std::int32_t SPACE_ALIAS_11_REPORT_LINE = 561;

struct space_transform {
    double scale = 1.0;
    double offset[3] = {0.0, 0.0, 0.0};
    double rotation[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};  // by rows
    double perspective_factor = 0.0;
    double eye_offset[3] = {0.0, 0.0, 0.0};
    std::int32_t view_count = 0;
    std::int32_t view = 0;
    space_code from_code = 0;
    space_code to_code = 0;
    std::uint8_t forward = 1;
    std::uint8_t identity_rotation = 1;
    std::uint8_t perspective = 0;
};

// The code with an alias 9 to 12 replaced by its space; codes 0 to 8 pass unchanged. Without
// device viewing 9 and 11 are error reports. A code past 12 is answered unchanged (refused by
// the callers).
space_code space_code_remap(space_code code);

// The conversion of the view slot's points from one code to another. 1 on success; 0 for a null
// record, a space outside 0 to 8 or a step the table does not allow (the record is then partial).
std::int32_t space_transform_compute(std::int32_t view, space_code from, space_code to,
                                     space_transform* record);
// Recomputes the record in its stored direction when the view given (nonzero) is another, when
// the view changed since, or when the target is the screen: 1 when recomputed, else 0.
std::int32_t space_transform_refresh(std::int32_t view, space_transform* record);
// Maps a point from the record's from-code to its to-code, or back with the inverse flag.
void space_transform_apply(const space_transform& record, std::int32_t inverse, const double in[3],
                           double out[3]);
// The same, limited to the parts named by SPACE_SCALED, SPACE_ROTATED and SPACE_OFFSET.
void space_transform_apply_parts(const space_transform& record, std::int32_t inverse,
                                 space_code parts, const double in[3], double out[3]);
// Adds or removes the source's scale, rotation and offset where the two flag sets differ.
void space_transform_adjust(space_code current, space_code wanted, const space_transform& source,
                            space_transform* record);
// Places a local frame (scale, rotation by rows, origin) into a conversion: on the to-side with
// the side flag, else on the from-side. Answers the flags.
space_code space_transform_compose(space_transform* record, space_code flags, std::int32_t side,
                                   double scale, const double matrix[9], const double point[3],
                                   space_transform* out);
// Converts count points of the view from one code to another; 0 when no conversion exists.
std::int32_t space_convert_point(std::int32_t view, space_code from, const double* points,
                                 std::int32_t count, space_code to, double* out);
// The printable name of a code: the space's name, then "/" and a mark per flag part.
void space_code_name(space_code code, char* out, std::int32_t capacity);

// The entry of the step table for (target space, current space): 0 on arrival, a step number to
// take, or a negative entry where the conversion is computed backwards.
std::int32_t space_step_entry(std::int32_t to_space, std::int32_t current_space);

// The module's three empty entries.
void space_pair_clear(std::int32_t, std::int32_t, std::int32_t out[2]);
void space_module_noop();
std::int32_t space_module_zero();
