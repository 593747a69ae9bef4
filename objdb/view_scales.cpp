// The view scale of annotation blocks (view_scales.h): the factor a block is drawn at in a view,
// handed to the shared services' annotation geometry, and its removal.
#include "objdb/view_scales.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "objdb/annotation_blocks.h"
#include "objdb/objdb.h"
#include "services/features/annotation_scales.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/annotation_geometry.h"

namespace {

// Display modes in which a block keeps the size it is stored with: a device that shows the model
// at its own size, and the mode that draws the model unscaled.
constexpr std::int32_t DEVICE_MODE_OWN_SIZE = 5;
constexpr std::int32_t DISPLAY_MODE_UNSCALED = 3;
// The cursor mask of the block's text items (bit k selects item list k).
constexpr std::int32_t TEXT_ITEM_LIST = 3;
constexpr std::int32_t TEXT_ITEMS_MASK = 1 << TEXT_ITEM_LIST;

// The block's container made current for the change; release only what was acquired here.
struct ContainerHold {
    std::uint32_t id = 0;
    bool acquired_here = false;
    explicit ContainerHold(entity_tag block) : id(entity_container_id(block)) {
        acquired_here = id != 0 && container_acquire(id) == 0;
    }
    ~ContainerHold() {
        if (acquired_here) container_release(id);
    }
    ContainerHold(const ContainerHold&) = delete;
    ContainerHold& operator=(const ContainerHold&) = delete;
};

bool usable_scale(double scale) {
    return std::isfinite(scale) && scale > 0.0;
}

double slot_scale(std::int32_t slot) {
    double scale = 0.0;
    view_get_scale(&slot, &scale);
    return scale;
}

// The factor of a block in the view slot at the scale: 1 where the display keeps stored sizes,
// else the window share across its smaller side over the scale, times the view-scale hook's
// factor unless the layout is suspended and the device leaves the viewing to us.
double view_factor(std::int32_t slot, double scale) {
    entity_tag active = 0;
    active_view_object_get(&active);
    const std::int32_t mode = graphics_display_mode_get();
    if ((device_is_open() != 0 && mode == DEVICE_MODE_OWN_SIZE) || active != 0 ||
        mode == DISPLAY_MODE_UNSCALED)
        return 1.0;
    double window[4] = {};  // x min, x max, y min, y max
    view_get_window(&slot, window);
    double factor = std::min((window[3] - window[2]) * ANNOTATION_WINDOW_SHARE,
                             (window[1] - window[0]) * ANNOTATION_WINDOW_SHARE) /
                    scale;
    std::int32_t layout_mode = 0;
    const std::int32_t read = 0;
    annotation_scale_mode_access(&read, &layout_mode);
    if (layout_mode != ANNOTATION_LAYOUT_SUSPENDED || device_does_viewing() != 0) {
        double hook = 1.0;
        view_scale_hook_ref(&slot, &hook);
        factor *= hook;
    }
    return factor;
}

// A block follows the view when its size is not fixed and it is bound to no view or to this one.
bool follows_view(entity_tag block, std::int32_t slot) {
    std::int32_t flags[ANNOTATION_FLAG_COUNT];
    annotation_flags_get(&block, flags);
    return flags[0] == 0 && (flags[1] == 0 || annotation_view_bound(&block, &slot) == 1);
}

}  // namespace

std::int32_t annotation_view_scale_apply(const std::int32_t* view, const entity_tag* entity,
                                         std::int32_t* done) {
    *done = 0;
    const entity_tag block = proxy_target_resolved(entity);
    const std::int32_t class_code = entity_class_code(&block);
    if (class_code != CLASS_DIMENSION.value) return class_code;
    if (annotation_block_flag_a(block) == 0 && annotation_block_flag_b(block) == 0)
        return class_code;
    std::int32_t slot = *view;
    double scale = slot != 0 ? slot_scale(slot) : 1.0;
    if (entity_fixed_attr_count(block) <= 0) {
        if (annotation_block_scales_with_view(block) != 1) return class_code;
    } else if (entity_property_get_a(&block) == 1) {
        const std::int32_t bound = annotation_bound_slot(block);
        if (bound != 0) slot = bound;
        if (slot == 0) return class_code;
        scale = slot_scale(slot);
    }
    if (!usable_scale(scale)) return class_code;
    const ContainerHold hold(block);
    const double factor = slot != 0 ? view_factor(slot, scale) : 1.0;
    if (!usable_scale(factor)) return class_code;
    annotation_scale_factor_set(&block, &factor);
    *done = 1;
    return class_code;
}

void annotation_view_scale_undo(const entity_tag* entity) {
    const entity_tag block = proxy_target_resolved(entity);
    const ContainerHold hold(block);
    double scale = 0.0;
    const std::int32_t read = 0;
    annotation_scale_access(&block, &read, &scale);
    if (!(scale > tolerance_table_get(TOLERANCE_LENGTH_KIND))) return;
    std::int32_t kind = 0;
    std::int32_t cursor[3];
    gcontext_attr_variant_get(&block, TEXT_ITEMS_MASK, &kind, cursor);
    if (kind == TEXT_ITEM_LIST) {
        do {
            double point[ANNOTATION_POINT_DOUBLES];
            if (annotation_item_point_get(&block, &cursor[0], &cursor[1], point) == 0) continue;
            point[0] /= scale;
            point[1] /= scale;
            (void)annotation_item_point_set(&block, &cursor[0], &cursor[1], point);
        } while (display_list_cursor_next(&block, TEXT_ITEMS_MASK, cursor, &kind) != 0);
        double sizes[ANNOTATION_SIZE_VALUES];
        if (annotation_sizes_get(&block, sizes) != 0) {
            for (double& size : sizes) size /= scale;
            (void)annotation_sizes_set(&block, sizes);
        }
    }
    // The block is back at its stored size: it carries no scale any more.
    double none = 0.0;
    annotation_scale_access(&block, &ANNOTATION_SCALE_STORE, &none);
}

void annotation_view_scale_undo_all(const std::int32_t* view) {
    if (current_second() == 0) return;
    const std::int32_t class_code = CLASS_DIMENSION.value;
    for (entity_tag block = 0;;) {
        class_iter_next_second(&class_code, &block);
        if (block == 0) return;
        if (follows_view(block, *view)) annotation_view_scale_undo(&block);
    }
}

std::int32_t view_entity_mark_query(const std::int32_t* slot, const entity_tag* tag,
                                    std::int32_t* out) {
    *out = 0;
    const entity_tag block = proxy_target_resolved(tag);
    if (block == 0 || entity_class_code(&block) != CLASS_DIMENSION.value) return 0;
    *out = follows_view(block, *slot) ? 1 : 0;
    return *out;
}

void annotation_texts_relayout(std::int32_t slot) {
    annotation_view_scale_undo_all(&slot);
}
