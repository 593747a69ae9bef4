// The base frames of the 50 view slots: beside each slot's view matrix (graphics/text_views/) a
// base rotation, base vector and base scale, two flag words and a saved frame; a slot's view set
// from a frame given relative to its base frame, and the base scale and vector of a zoom about a
// point. The display pipeline calls these when it refreshes, aligns or zooms a view.
#include <algorithm>
#include <array>
#include <cstring>

#include "curves/curves.h"
#include "graphics/display/display.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t N = VIEW_SLOT_COUNT + 1;  // indexed by the slot 1 to 50
// What a reset gives every slot: no rotation and no offset from the live view.
constexpr double DEFAULT_ROTATION[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
constexpr double DEFAULT_VECTOR[3] = {0.0, 0.0, 0.0};
// A zoom never takes the base scale below this (the upper limit comes from the shared services).
constexpr double LOWER_SCALE_LIMIT = 1.0e-8;
// The reference point of a refit: the view's centre as the display gives it.
constexpr std::int32_t REFIT_REFERENCE_CODE = 3;

// The rotations of all the slots after a reset, as one block.
constexpr auto RESET_ROTATIONS = [] {
    std::array<std::array<double, 9>, VIEW_SLOT_COUNT> made{};
    for (auto& rotation : made)
        for (std::size_t k = 0; k < rotation.size(); ++k) rotation[k] = DEFAULT_ROTATION[k];
    return made;
}();

struct SavedFrame {
    double rotation[9];  // by rows
    double point[3];
    double scale;
};

struct BaseFrames {
    double rotation[N][9] = {};  // by rows
    double vector[N][3] = {};
    double scale[N] = {};
    std::int32_t frame_flag[N] = {};  // [0]: the global frame-view mode word; 1: saved frame shown
    std::int32_t word_b[N] = {};
    SavedFrame saved[N] = {};  // written only by view_frame_apply
};
constinit BaseFrames frames;

void mark_changed(std::int32_t slot) {
    view_mark_changed_ref(&slot);
}

}  // namespace

void view_slots_reset_all() {
    // Every slot takes the reset of its transform and the clears of its two words, as a block
    // (the session's defaults reset all the slots for every model read), and each of the three
    // counts as a change of every slot, as it would slot by slot.
    static_assert(VIEW_CHANGE_SLOTS == VIEW_SLOT_COUNT, "every view slot has its change count");
    constexpr std::size_t SLOTS = VIEW_SLOT_COUNT;
    static_assert(sizeof RESET_ROTATIONS == SLOTS * sizeof frames.rotation[1]);
    std::memcpy(frames.rotation[1], RESET_ROTATIONS.data(), sizeof RESET_ROTATIONS);
    static_assert(DEFAULT_VECTOR[0] == 0.0 && DEFAULT_VECTOR[1] == 0.0 && DEFAULT_VECTOR[2] == 0.0);
    std::memset(frames.vector[1], 0, SLOTS * sizeof frames.vector[1]);
    std::fill_n(frames.scale + 1, SLOTS, 1.0);
    std::memset(frames.frame_flag + 1, 0, SLOTS * sizeof frames.frame_flag[1]);
    std::memset(frames.word_b + 1, 0, SLOTS * sizeof frames.word_b[1]);
    for (int change = 0; change < 3; ++change) mark_changed(VIEWS_ALL);
}

void view_slot_transform_reset(const std::int32_t* slot) {
    std::memcpy(frames.rotation[*slot], DEFAULT_ROTATION, sizeof DEFAULT_ROTATION);
    mark_changed(*slot);
    std::memcpy(frames.vector[*slot], DEFAULT_VECTOR, sizeof DEFAULT_VECTOR);
    frames.scale[*slot] = 1.0;
}

void view_slot_word_a_clear(const std::int32_t* slot) {
    frames.frame_flag[*slot] = 0;
    mark_changed(*slot);
}
void view_slot_word_b_clear(const std::int32_t* slot) {
    frames.word_b[*slot] = 0;
    mark_changed(*slot);
}
void view_frame_flag_set(const std::int32_t* slot, const std::int32_t* word) {
    frames.frame_flag[*slot] = *word;
}
void view_frame_flag_get(const std::int32_t* slot, std::int32_t* word_out) {
    *word_out = frames.frame_flag[*slot];
}
void view_slot_word_b_get(const std::int32_t* slot, std::int32_t* word_out) {
    *word_out = frames.word_b[*slot];
}
void view_frame_mode_get(std::int32_t* word_out) {
    *word_out = frames.frame_flag[0];
}
void view_frame_mode_clear() {
    frames.frame_flag[0] = 0;
}

void view_base_rotation_get(const std::int32_t* slot, double* rotation_out) {
    std::memcpy(rotation_out, frames.rotation[*slot], 9 * sizeof(double));
}
void view_base_vector_get(const std::int32_t* slot, double* vector_out) {
    std::memcpy(vector_out, frames.vector[*slot], 3 * sizeof(double));
}
void view_base_scale_get(const std::int32_t* slot, double* scale_out) {
    *scale_out = frames.scale[*slot];
}
void view_base_get(const std::int32_t* slot, double* rotation_out, double* vector_out,
                   double* scale_out) {
    view_base_rotation_get(slot, rotation_out);
    view_base_vector_get(slot, vector_out);
    view_base_scale_get(slot, scale_out);
}
void view_base_vector_set(const std::int32_t* slot, const double* vector) {
    std::memmove(frames.vector[*slot], vector, 3 * sizeof(double));
    mark_changed(*slot);
}
void view_base_scale_set(const std::int32_t* slot, const double* scale) {
    frames.scale[*slot] = *scale;
    mark_changed(*slot);
}

void view_frame_get(const std::int32_t* slot, double* rotation_out, double* point_out,
                    double* scale_out) {
    if (frames.frame_flag[*slot] != 1) {
        view_get_rotation(slot, rotation_out);
        view_get_translation(slot, point_out);
        view_get_scale(slot, scale_out);
        return;
    }
    const SavedFrame& saved = frames.saved[*slot];
    std::memcpy(rotation_out, saved.rotation, sizeof saved.rotation);
    std::memcpy(point_out, saved.point, sizeof saved.point);
    *scale_out = saved.scale;
}

// The view's rotation becomes R R0 and its translation R0 P + R0 (w / f) - w / f, with R0 the
// base rotation and f, w from the slot's 2D block: the frame is taken relative to the base frame
// about the window's offset.
void view_frame_apply(const std::int32_t* slot, const double* rotation, const double* point,
                      const double* scale) {
    SavedFrame& saved = frames.saved[*slot];
    std::memmove(saved.rotation, rotation, sizeof saved.rotation);
    std::memmove(saved.point, point, sizeof saved.point);
    saved.scale = *scale;

    const double* base = frames.rotation[*slot];
    double block[6];
    view_get_block_b(slot, block);
    std::int32_t full = 0;
    view_get_full_matrix_flag(slot, &full);
    const double f = block[0];
    const double w[3] = {block[1] / f, block[3] / f, full == 1 ? 0.0 : block[5] / f};
    double turned_point[3], turned_w[3], translation[3];
    mat3_mul_vec(saved.point, base, turned_point);
    mat3_mul_vec(w, base, turned_w);
    for (std::int32_t k = 0; k < 3; ++k) translation[k] = turned_point[k] + turned_w[k] - w[k];

    double view_rotation[9];
    mat3_product(saved.rotation, base, view_rotation);
    std::int32_t sound = 0;
    frame_orthonormalise(view_rotation, &sound);
    view_set_rotation(slot, view_rotation);
    view_set_translation(slot, translation);
}

void view_base_refit(const std::int32_t* slot) {
    double base_scale = 0.0, base_vector[3], reference[2], box[6], view_scale = 0.0;
    view_base_scale_get(slot, &base_scale);
    view_base_vector_get(slot, base_vector);
    const std::int32_t code = REFIT_REFERENCE_CODE;
    display_reference_point_get(slot, &code, reference);
    display_extent_box_get(box);
    display_view_scale_get(slot, &view_scale);
    if (view_scale == 0.0) return;  // exact: no scale to fit to; the base stays as it is
    const double centre[3] = {0.5 * (box[0] + box[1]), 0.5 * (box[2] + box[3]),
                              0.5 * (box[4] + box[5])};
    const double factor = 1.0 / view_scale;
    double scale = 0.0, vector[3];
    view_zoom_about(&base_scale, base_vector, centre, &factor, &scale, vector);
    vector[0] += reference[0] - centre[0];
    vector[1] += reference[1] - centre[1];
    vector[2] += centre[2];
    view_base_vector_set(slot, vector);
    view_base_scale_set(slot, &scale);
}

void view_zoom_about(const double* base_scale, const double* base_vector, const double* centre,
                     const double* factor, double* scale_out, double* vector_out) {
    double scale = *factor * *base_scale;
    const double upper = view_scale_upper_limit();
    if (scale > upper) scale = upper;
    if (scale < LOWER_SCALE_LIMIT) scale = LOWER_SCALE_LIMIT;
    const double ratio = scale / *base_scale;
    for (std::int32_t k = 0; k < 3; ++k)
        vector_out[k] = ratio * base_vector[k] + (1.0 - ratio) * centre[k];
    *scale_out = scale;
}

void view_refresh_bound(const void*, const std::int32_t* binding, const std::int32_t* sign,
                        const std::int32_t* slot) {
    std::int32_t active = 0, found = 0;
    active_view_slot_get(&active);
    if (active == *slot) view_find_by_binding(binding, &found);
    if (found == 0) {
        view_unbound_refresh_hook(binding, slot);
        return;
    }
    view_refresh(*sign < 0 ? -found : found);
}

std::int32_t display_entity_hook() {
    return 0;
}
