/*
 * Computes and applies the transform between two coordinate spaces of a view, each given as a
 * space number with flag bits for its parts. A table yields the next step from one space towards
 * another; the walk performs these steps, each folding its piece into one record of rotation,
 * scale, offset and perspective, and then settles the flag parts that still differ. The walk runs
 * in the direction the table supports, so a request the other way is computed with its ends
 * swapped and marked not forward, and the apply functions then invert it. View, viewport and pixel
 * data are loaded on demand during one computation. A record also keeps the view's change count,
 * which the refresh compares to decide whether to compute again.
 */
#include "graphics/display/space_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "graphics/display/device.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_windows.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

namespace {

// Steps of the table and the space each leads to.
constexpr std::int16_t STEP_TO_VIEW = 2;       // model side -> 4
constexpr std::int16_t STEP_TO_SCALED = 3;     // 4 -> 5
constexpr std::int16_t STEP_TO_DEVICE = 4;     // 5 -> 6
constexpr std::int16_t STEP_TO_SCREEN = 5;     // 6 -> 7
constexpr std::int16_t STEP_TO_EYE = 6;        // model side -> 8
constexpr std::int16_t STEP_EYE_TO_MODEL = 7;  // 8 -> 3
// Marks a pair that can be walked only from its other end; space_transform_compute swaps the two
// ends when it meets this value, so step_perform has no case for it.
constexpr std::int16_t BACKWARDS = -1;
constexpr std::int32_t MODEL_SIDE_LAST = 3;
constexpr std::int32_t VIEW_KIND_SLOT = 1;
constexpr std::int32_t VIEW_KIND_SECOND = 2;
constexpr std::int32_t VIEW_KIND_THIRD = 3;

// The spaces 0 to 3 are the model side: no step leads between them, so they coincide, and the
// spaces past them are reached from 3 (or from 8 through the model side).
constexpr std::int16_t step_of(std::int32_t to, std::int32_t cur) {
    if (to == cur) return 0;
    if (to <= MODEL_SIDE_LAST) {
        if (cur <= MODEL_SIDE_LAST) return 0;
        // From 8 only space 3 is reached by a direct step. A request from 8 to 0, 1 or 2 counts as
        // backwards and is computed as the step to 8, then inverted.
        return (to == MODEL_SIDE_LAST && cur == SPACE_EYE) ? STEP_EYE_TO_MODEL : BACKWARDS;
    }
    if (to == SPACE_EYE) return cur <= MODEL_SIDE_LAST ? STEP_TO_EYE : BACKWARDS;
    // From 8 to any of 4 to 7 the walk first drops to space 3 and goes on from there: 8 to 5 takes
    // the steps 7, 2 and 3.
    if (cur == SPACE_EYE) return STEP_EYE_TO_MODEL;
    if (cur > to) return BACKWARDS;
    if (cur <= MODEL_SIDE_LAST) return STEP_TO_VIEW;
    // Past the model side the steps follow the space numbers, so both must stay consecutive: from
    // 5 this gives 3 + (5 - 4) = 4, the step to the device.
    return static_cast<std::int16_t>(STEP_TO_SCALED + (cur - SPACE_VIEW));
}

// Filled at compile time, with the target choosing the row and the current space the column. An
// entry is only the next step, not the whole way; the walk looks it up again after each step. In
// the row of target 6, the columns 3, 4 and 5 hold 2, 3 and 4.
struct step_table {
    std::int16_t entry[SPACE_COUNT * SPACE_COUNT];
    constexpr step_table() : entry() {
        for (std::int32_t to = 0; to < SPACE_COUNT; ++to)
            for (std::int32_t cur = 0; cur < SPACE_COUNT; ++cur)
                entry[to * SPACE_COUNT + cur] = step_of(to, cur);
    }
};
constexpr step_table STEPS;

// Indexed by space number, aliases included; the last entry serves every number past
// SPACE_ALIAS_LAST, so a new space must be inserted before it.
constexpr const char* SPACE_NAMES[SPACE_ALIAS_LAST + 2] = {
    "model",  "part", "assembly",   "world",     "view",  "scaled",       "device",
    "screen", "eye",  "view alias", "eye alias", "sheet", "scaled alias", "unknown"};
// Runs parallel to FLAG_BITS: mark k is printed for bit k, so the two arrays must keep the same
// order.
constexpr const char* FLAG_MARKS[4] = {"sc", "ro", "of", "sh"};
constexpr space_code FLAG_BITS[4] = {SPACE_SCALED, SPACE_ROTATED, SPACE_OFFSET, SPACE_SHOWN_ONLY};

// A scale within tolerance of zero would make the backward mapping divide by zero: a view
// without a viewport or scale block maps one to one instead.
double usable_scale(double s) {
    // The test is on the absolute value, so negative scales pass unchanged; the frame record
    // relies on that for mirrored pixel mappings.
    return std::fabs(s) < SPACE_SCALE_TOLERANCE ? 1.0 : s;
}

// Clears the entire record, codes and view included, so those fields have to be set after the
// reset.
void identity_reset(space_transform* r) {
    *r = space_transform{};
}

// out = a * b, 3x3 by rows (out may be b).
void mat_mul(const double a[9], const double b[9], double out[9]) {
    // The product is built in a local array, so out may also be a; space_transform_compose relies
    // on that when it multiplies from the right in place.
    double m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, m, sizeof m);
}
void mat_transpose(const double a[9], double out[9]) {
    double m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i * 3 + j] = a[j * 3 + i];
    std::memcpy(out, m, sizeof m);
}
// With transposed set, m is read by columns, which applies the inverse as long as m is orthogonal.
// The result is gathered in v first, so in and out may be the same array.
void mat_apply(const double m[9], std::int32_t transposed, const double in[3], double out[3]) {
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = transposed ? m[i] * in[0] + m[3 + i] * in[1] + m[6 + i] * in[2]
                          : m[i * 3] * in[0] + m[i * 3 + 1] * in[1] + m[i * 3 + 2] * in[2];
    std::memcpy(out, v, sizeof v);
}
// The record's rotation premultiplied by m (replaced while it is still the identity).
void rotation_premultiply(space_transform* r, const double m[9]) {
    if (r->identity_rotation)
        std::memcpy(r->rotation, m, sizeof r->rotation);
    else
        mat_mul(m, r->rotation, r->rotation);
    // Cleared even when m is itself the identity. space_transform_compute sets the flag afresh
    // from the finished matrix; the flag must not stay set over a real rotation, because the apply
    // functions would then skip it.
    r->identity_rotation = 0;
}

// What one computation loads at most once: the view data of one kind, the device record and
// the frame record, all in the record layout.
struct loads {
    std::int32_t view = 0;
    // Kind held in view_data, 0 while nothing is loaded. Only one kind is held at a time: asking
    // for another overwrites view_data, and a reference taken earlier then sees the new values.
    std::int32_t view_kind = 0;
    space_transform view_data;
    bool device_loaded = false;
    space_transform device;
    bool frame_loaded = false;
    space_transform frame;
};

// The view data of a kind: kind 1 from the slot (rotation, translation, perspective from the
// full-matrix flag, eye factor the length of the matrix's fourth row, eye offset the
// translation); kinds 2 and 3 are the view's eye set, which the slot table keeps in the same
// fields. A kind of 0 keeps what is loaded.
void view_data_load(loads* l, std::int32_t kind) {
    if (kind == 0 || kind == l->view_kind) return;
    l->view_kind = kind;
    space_transform& d = l->view_data;
    identity_reset(&d);
    const std::int32_t slot = l->view;
    // A view outside the table keeps the identity. Its kind is already noted, so the next request
    // for the same kind returns at once.
    if (slot < 1 || slot > VIEW_SLOT_COUNT) return;
    view_get_rotation(&slot, d.rotation);
    view_get_translation(&slot, d.offset);
    std::int32_t full = 0;
    view_get_full_matrix_flag(&slot, &full);
    double row4[3];
    view_get_row4(&slot, row4);
    d.perspective = full != 0 ? 1 : 0;
    // A length has no sign: a row of (0, 0, -0.5) gives the factor 0.5.
    d.perspective_factor = std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
    std::memcpy(d.eye_offset, d.offset, sizeof d.offset);
    // The comparison is bitwise, so a matrix holding -0.0 does not count as the identity; that
    // costs a multiplication but does not change the result.
    static const space_transform identity;
    d.identity_rotation =
        std::memcmp(d.rotation, identity.rotation, sizeof d.rotation) == 0 ? 1 : 0;
}

// The device record: the slot's viewport words (scale and the two offsets of its window-to-
// viewport map); the identity for a slot outside the table.
void device_record_load(loads* l) {
    if (l->device_loaded) return;
    // Set before the slot is checked, so that the identity kept for a slot outside the table also
    // counts as loaded.
    l->device_loaded = true;
    space_transform& d = l->device;
    identity_reset(&d);
    const std::int32_t slot = l->view;
    if (slot < 1 || slot > VIEW_SLOT_COUNT) return;
    double block[6];
    view_get_block_a(&slot, block);
    d.scale = usable_scale(block[0]);
    d.offset[0] = block[1];
    d.offset[1] = block[3];
}

// The frame record: the device pixel mapping, which sends device units onto the screen's
// pixels with rows growing downwards: the x scale, a mirror of y when the two scales differ in
// sign, and the two pixel offsets.
void frame_record_load(loads* l) {
    if (l->frame_loaded) return;
    l->frame_loaded = true;
    space_transform& f = l->frame;
    identity_reset(&f);
    double mapping[4];
    device_pixel_mapping_get(mapping);
    f.scale = usable_scale(mapping[0]);
    f.offset[0] = mapping[1];
    f.offset[1] = mapping[3];
    // The record has one scale for all axes, so a sign that differs in y goes into the rotation as
    // a mirror. With the mapping (2, 10, -2, 500), the point (3, 4) goes to x = 3 * 2 + 10 = 16
    // and y = -4 * 2 + 500 = 492. Only the sign of the y scale is read.
    if ((mapping[0] < 0.0) != (mapping[2] < 0.0)) {
        f.rotation[4] = -1.0;
        f.identity_rotation = 0;
    }
}

// The view's scale block: an (x scale, x offset, y scale, y offset, z scale, z offset) block.
void step_scale(space_transform* r, loads* l, space_code* cur, std::int32_t viewing) {
    view_data_load(l, VIEW_KIND_SLOT);
    // The view's translation is in units from before the scaling, so it has to join the offset
    // before the loop below multiplies it. It is skipped when the starting code already includes
    // the offset.
    if ((*cur & SPACE_OFFSET) == 0)
        for (int i = 0; i < 3; ++i) r->offset[i] += l->view_data.offset[i];
    // These one-to-one values stay in force for a view outside the table.
    double block[6] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0};
    if (l->view >= 1 && l->view <= VIEW_SLOT_COUNT) view_get_block_b(&l->view, block);
    r->scale *= usable_scale(block[0]);
    // With an x offset of 3, a view translation of 1, an x scale of 2 and a block offset of 5, the
    // new x offset is (3 + 1) * 2 + 5 = 13. In perspective the z offset of the block is left out.
    for (int i = 0; i < 3; ++i) {
        const double add = (i == 2 && r->perspective) ? 0.0 : block[2 * i + 1];
        r->offset[i] = r->offset[i] * usable_scale(block[2 * i]) + add;
    }
    *cur = viewing ? 0 : (~*cur & SPACE_ROTATED);
}

// Performs one step; false for a step the table may not hold.
bool step_perform(std::int32_t step, space_transform* r, loads* l, space_code* cur,
                  space_code wanted, std::int32_t to_space, std::int32_t viewing) {
    switch (step) {
        case STEP_TO_VIEW: {
            // When the walk goes on past the view, the rotated bit is held inverted here, because
            // step_scale flips it again. Without device viewing, a device target that wants it
            // rotated has the bit clear at space 4 and set at space 5, which then agrees with the
            // wanted flags.
            space_code bit = wanted & SPACE_ROTATED;
            if (to_space != SPACE_VIEW) bit ^= SPACE_ROTATED;
            *cur = viewing ? 0 : bit;
            view_data_load(l, bit ? VIEW_KIND_SECOND : VIEW_KIND_SLOT);
            const space_transform& v = l->view_data;
            rotation_premultiply(r, v.rotation);
            r->perspective = v.perspective;
            // The eye offset is added to a point before the perspective division, and the same
            // amount is taken out of the offset applied after it. Adding the view's translation
            // later, in step_scale or finish_by_target, cancels that subtraction.
            if (v.perspective) {
                r->perspective_factor = v.perspective_factor;
                for (int i = 0; i < 3; ++i) {
                    r->eye_offset[i] += v.eye_offset[i];
                    r->offset[i] -= v.eye_offset[i];
                }
            }
            return true;
        }
        case STEP_TO_SCALED:
            step_scale(r, l, cur, viewing);
            return true;
        case STEP_TO_DEVICE:
            // With device viewing, the viewport's scale and offset always belong to the device
            // space, so they go in at once. Otherwise both parts are left open, for
            // finish_by_target or the screen step to add.
            if (viewing) {
                device_record_load(l);
                space_transform_adjust(0, SPACE_SCALED | SPACE_OFFSET, l->device, r);
                *cur = SPACE_SCALED | SPACE_OFFSET;
            } else {
                *cur &= SPACE_ROTATED;
            }
            return true;
        case STEP_TO_SCREEN: {
            frame_record_load(l);
            device_record_load(l);
            // Pixels are reached from complete device coordinates, so whatever parts the current
            // code lacks are filled in before the frame mapping is applied.
            space_transform_adjust(*cur, SPACE_PARTS, l->device, r);
            const space_transform& f = l->frame;
            if (!f.identity_rotation) rotation_premultiply(r, f.rotation);
            // The offset built so far passes through the frame mapping like a point: scaled,
            // mirrored, then shifted. Adding the pixel offsets earlier would scale and mirror them
            // too.
            r->scale *= f.scale;
            for (int i = 0; i < 3; ++i) r->offset[i] *= f.scale;
            mat_apply(f.rotation, 0, r->offset, r->offset);
            for (int i = 0; i < 3; ++i) r->offset[i] += f.offset[i];
            *cur = wanted & SPACE_OFFSET;
            return true;
        }
        // This can only be the first step of a walk, with the record still at the identity, so the
        // eye values are assigned and not added up.
        case STEP_TO_EYE: {
            view_data_load(l, VIEW_KIND_SECOND);
            const space_transform& v = l->view_data;
            r->perspective = v.perspective;
            rotation_premultiply(r, v.rotation);
            if (v.perspective) {
                r->perspective_factor = v.perspective_factor;
                for (int i = 0; i < 3; ++i) {
                    r->eye_offset[i] = v.eye_offset[i];
                    r->offset[i] = -v.eye_offset[i];
                }
            }
            *cur = 0;
            return true;
        }
        // Only space 8 leads here and no walk passes through 8 midway, so the record is still
        // fresh and is overwritten. The cur flags are still those of the starting code and decide
        // whether the offset is built.
        case STEP_EYE_TO_MODEL: {
            view_data_load(l, VIEW_KIND_SECOND);
            const space_transform& v = l->view_data;
            r->perspective = v.perspective;
            r->perspective_factor = -v.perspective_factor;
            mat_transpose(v.rotation, r->rotation);
            r->identity_rotation = v.identity_rotation;
            r->scale = 1.0;
            if (*cur & SPACE_OFFSET) {
                if (v.perspective) {
                    for (int i = 0; i < 3; ++i) {
                        r->eye_offset[i] = -v.eye_offset[i];
                        r->offset[i] = v.eye_offset[i];
                    }
                } else {
                    mat_apply(v.rotation, 0, v.offset, r->offset);
                    for (double& c : r->offset) c = -c;
                }
            }
            *cur = 0;
            return true;
        }
        default:
            return false;
    }
}

// The parts still missing when the walk arrived, settled by target space.
void finish_by_target(space_transform* r, loads* l, std::int32_t to_space, space_code cur,
                      space_code wanted, std::int32_t viewing) {
    // Each target settles only the parts its case names, from the data that defines them. The
    // screen and the model side have nothing to settle and take the default.
    switch (to_space) {
        case SPACE_VIEW:
            view_data_load(
                l, (viewing || (wanted & SPACE_ROTATED) == 0) ? VIEW_KIND_SLOT : VIEW_KIND_THIRD);
            space_transform_adjust(cur & SPACE_OFFSET, wanted & SPACE_OFFSET, l->view_data, r);
            break;
        case SPACE_SCALED_VIEW:
            device_record_load(l);
            space_transform_adjust(cur & SPACE_ROTATED, wanted & SPACE_ROTATED, l->device, r);
            break;
        case SPACE_DEVICE:
            device_record_load(l);
            space_transform_adjust(cur, wanted, l->device, r);
            break;
        case SPACE_EYE:
            if ((cur ^ wanted) & SPACE_OFFSET) {
                view_data_load(l, VIEW_KIND_SECOND);
                space_transform_adjust(cur & SPACE_OFFSET, wanted & SPACE_OFFSET, l->view_data, r);
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Out of range gives 0, the same answer as having arrived, so a caller that must tell the two
// apart checks its numbers first, as space_transform_compute does.
std::int32_t space_step_entry(std::int32_t to_space, std::int32_t current_space) {
    if (to_space < 0 || to_space >= SPACE_COUNT || current_space < 0 ||
        current_space >= SPACE_COUNT)
        return 0;
    return STEPS.entry[to_space * SPACE_COUNT + current_space];
}

space_code space_code_remap(space_code code) {
    const std::int32_t n = code & SPACE_NUMBER_MASK;
    // Numbers past the last alias go through unchanged, and space_transform_compute then refuses
    // them.
    if (n < SPACE_COUNT || n > SPACE_ALIAS_LAST) return code;
    // With device viewing, 9 and 12 become the view and keep all their flags, while 10 and 11
    // become the eye space and keep only the offset flag.
    if (device_does_viewing()) {
        if (n == 9 || n == 12) return SPACE_VIEW | (code & SPACE_FLAGS_MASK);
        return SPACE_EYE | (code & SPACE_OFFSET);
    }
    if (n == 9)
        report_error(__FILE__, SPACE_ALIAS_9_REPORT_LINE,
                     "Space 9 has no meaning without device viewing.");
    if (n == 11)
        report_error(__FILE__, SPACE_ALIAS_11_REPORT_LINE,
                     "Space 11 has no meaning without device viewing.");
    // Without device viewing, the aliases that get here all become the plain scaled view and lose
    // their flags; 9 and 11 are reported first.
    return SPACE_SCALED_VIEW;
}

std::int32_t space_transform_compute(std::int32_t view, space_code from, space_code to,
                                     space_transform* record) {
    if (record == nullptr) return 0;
    // The reset comes before the checks, so a record passed in loses its old contents even when
    // the call returns 0.
    identity_reset(record);
    from = space_code_remap(from);
    to = space_code_remap(to);
    std::int32_t from_space = from & SPACE_NUMBER_MASK;
    std::int32_t to_space = to & SPACE_NUMBER_MASK;
    if (from_space >= SPACE_COUNT || to_space >= SPACE_COUNT) return 0;
    record->view = view;
    // The count as of this computation; space_transform_refresh compares it with the current one
    // to see whether the view has changed since.
    record->view_count = view_change_count(view);
    if (from == to) {
        record->from_code = from;
        record->to_code = to;
        return 1;
    }
    const std::int32_t viewing = device_does_viewing();
    // The shown-only flag is not a part of the transform, so it stays out of the comparison of
    // parts but remains in the stored codes.
    space_code from_flags = from & SPACE_FLAGS_MASK & ~SPACE_SHOWN_ONLY;
    space_code to_flags = to & SPACE_FLAGS_MASK & ~SPACE_SHOWN_ONLY;
    if (viewing && from_space == SPACE_DEVICE) from_flags = SPACE_SCALED | SPACE_OFFSET;
    if (viewing && to_space == SPACE_DEVICE) to_flags = SPACE_SCALED | SPACE_OFFSET;

    const std::int32_t entry = space_step_entry(to_space, from_space);
    bool forward = true;
    if (entry < 0) {
        forward = false;
    } else if (entry == 0) {
        // No step is needed, so only the parts differ. The direction is chosen so that the
        // rotation, or failing that the scale, is added and not removed: from scaled to unscaled
        // in one space is computed as unscaled to scaled and applied inverted. A difference in the
        // offset alone stays forward.
        const space_code differ = from_flags ^ to_flags;
        if (differ & SPACE_ROTATED)
            forward = (to_flags & SPACE_ROTATED) != 0;
        else if (differ & SPACE_SCALED)
            forward = (to_flags & SPACE_SCALED) != 0;
    }
    if (!forward) {
        std::swap(from, to);
        std::swap(from_space, to_space);
        std::swap(from_flags, to_flags);
    }
    // After a swap these are the ends in the order walked, not as requested; the forward flag is
    // what lets space_transform_refresh recover the request.
    record->from_code = from;
    record->to_code = to;
    record->forward = forward ? 1 : 0;

    loads l;
    l.view = view;
    space_code cur = from_flags;
    std::int32_t space = from_space;
    // From 3 to 6 the walk performs steps 2, 3 and 4 by way of spaces 4 and 5. The longest way,
    // from 8 to 7, takes five steps, so the guard only stops a table that loops.
    for (std::int32_t guard = 0; guard <= SPACE_COUNT; ++guard) {
        const std::int32_t step = space_step_entry(to_space, space);
        if (step == 0) break;
        if (!step_perform(step, record, &l, &cur, to_flags, to_space, viewing)) return 0;
        switch (step) {
            case STEP_TO_VIEW:
                space = SPACE_VIEW;
                break;
            case STEP_TO_SCALED:
                space = SPACE_SCALED_VIEW;
                break;
            case STEP_TO_DEVICE:
                space = SPACE_DEVICE;
                break;
            case STEP_TO_SCREEN:
                space = SPACE_SCREEN;
                break;
            case STEP_TO_EYE:
                space = SPACE_EYE;
                break;
            default:
                space = MODEL_SIDE_LAST;
                break;
        }
    }
    if (space_step_entry(to_space, space) != 0) return 0;
    if ((cur & SPACE_PARTS) != (to_flags & SPACE_PARTS))
        finish_by_target(record, &l, to_space, cur & SPACE_PARTS, to_flags & SPACE_PARTS, viewing);
    const double* r = record->rotation;
    // The trace of a rotation reaches 3 only at the identity, and a mirrored axis lowers it as
    // well. Rounding may miss an identity, which merely costs a needless multiplication.
    record->identity_rotation = (r[0] + r[4] + r[8] == 3.0) ? 1 : 0;
    return 1;
}

std::int32_t space_transform_refresh(std::int32_t view, space_transform* record) {
    if (record == nullptr) return 0;
    const std::int32_t stored = record->view;
    const bool other_view = view != 0 && view != stored;
    // The space originally asked for. For a screen target the record is computed again every time,
    // since its pixel mapping is read from the device and not from the view.
    const std::int32_t target =
        (record->forward ? record->to_code : record->from_code) & SPACE_NUMBER_MASK;
    if (!other_view && view_change_count(stored) == record->view_count && target != SPACE_SCREEN)
        return 0;
    // Undoes the swap a backward computation made, so that space_transform_compute receives the
    // request as first given and picks the direction itself.
    const space_code from = record->forward ? record->from_code : record->to_code;
    const space_code to = record->forward ? record->to_code : record->from_code;
    (void)space_transform_compute(other_view ? view : stored, from, to, record);
    // Tells the caller that the record was computed again, not that the computation succeeded.
    return 1;
}

void space_transform_apply_parts(const space_transform& r, std::int32_t inverse, space_code parts,
                                 const double in[3], double out[3]) {
    // The two flags cancel: a record built backwards and applied with inverse set runs in the
    // direction it was built.
    const bool forward = (r.forward != 0) != (inverse != 0);
    double p[3] = {in[0], in[1], in[2]};
    if (forward) {
        if ((parts & SPACE_ROTATED) && !r.identity_rotation) mat_apply(r.rotation, 0, p, p);
        if (parts & SPACE_SCALED) {
            if (r.perspective) {
                for (int i = 0; i < 3; ++i) p[i] += r.eye_offset[i];
                // The z used here already includes the eye offset. With factor 0.5, scale 2 and z
                // = 1 this gives f = 2 / (1 - 0.5) = 4, so z becomes 4.
                const double f = r.scale / (1.0 - r.perspective_factor * p[2]);
                for (double& c : p) c *= f;
            } else {
                for (double& c : p) c *= r.scale;
            }
        }
        if (parts & SPACE_OFFSET)
            for (int i = 0; i < 3; ++i) p[i] += r.offset[i];
    } else {
        // Undoes the forward order from its end: offset, then scale, then rotation.
        if (parts & SPACE_OFFSET)
            for (int i = 0; i < 3; ++i) p[i] -= r.offset[i];
        if (parts & SPACE_SCALED) {
            if (r.perspective) {
                // The exact inverse of the forward factor, written in terms of the projected z:
                // with factor 0.5 and scale 2, z = 4 gives 1 / (0.5 * 4 + 2) = 0.25, which brings
                // z back to 1. The eye offset comes off after that.
                const double f = 1.0 / (r.perspective_factor * p[2] + r.scale);
                for (int i = 0; i < 3; ++i) p[i] = p[i] * f - r.eye_offset[i];
            } else {
                for (double& c : p) c /= r.scale;
            }
        }
        if ((parts & SPACE_ROTATED) && !r.identity_rotation) mat_apply(r.rotation, 1, p, p);
    }
    std::memcpy(out, p, sizeof p);
}

void space_transform_apply(const space_transform& r, std::int32_t inverse, const double in[3],
                           double out[3]) {
    space_transform_apply_parts(r, inverse, SPACE_PARTS, in, out);
}

void space_transform_adjust(space_code current, space_code wanted, const space_transform& source,
                            space_transform* r) {
    const space_code differ = current ^ wanted;
    // The change acts on the result of the record, so the offset already there is scaled too.
    // Adding a scale of 2 and an offset of 5 to a record with scale 3 and offset 1 gives scale 6
    // and offset 1 * 2 + 5 = 7. To remove a scale, source.scale must not be zero.
    if (differ & SPACE_SCALED) {
        const double s = (current & SPACE_SCALED) ? 1.0 / source.scale : source.scale;
        r->scale *= s;
        for (double& c : r->offset) c *= s;
    }
    if (differ & SPACE_ROTATED) {
        const std::int32_t removing = (current & SPACE_ROTATED) ? 1 : 0;
        mat_apply(source.rotation, removing, r->offset, r->offset);
        double m[9];
        if (removing)
            mat_transpose(source.rotation, m);
        else
            std::memcpy(m, source.rotation, sizeof m);
        rotation_premultiply(r, m);
    }
    if (differ & SPACE_OFFSET) {
        const double sign = (current & SPACE_OFFSET) ? -1.0 : 1.0;
        for (int i = 0; i < 3; ++i) r->offset[i] += sign * source.offset[i];
    }
}

space_code space_transform_compose(space_transform* record, space_code flags, std::int32_t side,
                                   double scale, const double matrix[9], const double point[3],
                                   space_transform* out) {
    // The record may be edited in place by passing it as out as well.
    if (out != record) *out = *record;
    if (side) {
        out->to_code = 0;
        if (flags & SPACE_OFFSET) {
            double q[3];
            // The point goes through the record without the record's own offset, which would
            // otherwise count twice. With scale 2, offset 5, the scaled flag and a point at 3, q
            // is 6 and the offset becomes 11. This must run before the rotation and scale change
            // below.
            space_transform_apply_parts(*out, 0, flags & ~SPACE_OFFSET, point, q);
            double* target = out->perspective ? out->eye_offset : out->offset;
            for (int i = 0; i < 3; ++i) target[i] += q[i];
        }
        if (flags & SPACE_ROTATED) rotation_premultiply(out, matrix);
    } else {
        out->from_code = 0;
        if (flags & SPACE_OFFSET) {
            if (flags & SPACE_SCALED)
                for (double& c : out->offset) c *= scale;
            if (flags & SPACE_ROTATED) mat_apply(matrix, 0, out->offset, out->offset);
            for (int i = 0; i < 3; ++i) out->offset[i] += point[i];
        }
        if (flags & SPACE_ROTATED) {
            if (out->identity_rotation)
                std::memcpy(out->rotation, matrix, sizeof out->rotation);
            else
                mat_mul(out->rotation, matrix, out->rotation);
            out->identity_rotation = 0;
        }
    }
    if (flags & SPACE_SCALED) out->scale *= scale;
    return flags;
}

std::int32_t space_convert_point(std::int32_t view, space_code from, const double* points,
                                 std::int32_t count, space_code to, double* out) {
    // One transform serves all the points, stored as three doubles each. Each point is copied
    // before it is written, so out may be the same array as points; when the transform fails, out
    // is left untouched.
    space_transform r;
    if (!space_transform_compute(view, from, to, &r)) return 0;
    for (std::int32_t k = 0; k < count; ++k)
        space_transform_apply(r, 0, points + 3 * k, out + 3 * k);
    return 1;
}

void space_code_name(space_code code, char* out, std::int32_t capacity) {
    if (out == nullptr || capacity <= 0) return;
    const std::int32_t n = code & SPACE_NUMBER_MASK;
    const char* name = SPACE_NAMES[n <= SPACE_ALIAS_LAST ? n : SPACE_ALIAS_LAST + 1];
    // snprintf returns the length it wanted to write, which can exceed the room. The later writes
    // therefore start at capacity - 1 at most: with a capacity of 4, "scaled" leaves "sca", used
    // is 6, and what follows only rewrites the terminator.
    std::int32_t used = std::snprintf(out, static_cast<std::size_t>(capacity), "%s", name);
    if ((code & (SPACE_PARTS | SPACE_SHOWN_ONLY)) == 0) return;
    used += std::snprintf(out + std::min(used, capacity - 1),
                          static_cast<std::size_t>(capacity - std::min(used, capacity - 1)), "/");
    // The marks follow the slash without separators, so a scaled and rotated device code reads
    // "device/scro".
    for (int k = 0; k < 4; ++k) {
        if ((code & FLAG_BITS[k]) == 0) continue;
        const std::int32_t at = std::min(used, capacity - 1);
        used +=
            std::snprintf(out + at, static_cast<std::size_t>(capacity - at), "%s", FLAG_MARKS[k]);
    }
}

// Both numbers are ignored, so the result is a pair of zeros whatever is asked; out needs room for
// two values.
void space_pair_clear(std::int32_t, std::int32_t, std::int32_t out[2]) {
    out[0] = 0;
    out[1] = 0;
}
void space_module_noop() {}
std::int32_t space_module_zero() {
    return 0;
}
