// The anchor of an entity's label: where picking places the label of an entity that labels
// others, and how large it is drawn.
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "curves/curves.h"
#include "curves/entity_references.h"
#include "entitydb/entity_classes.h"
#include "graphics/pick/view_boxes.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/graphic_definitions.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"

namespace {

// The kernel kind whose first object places a label on a body, face or edge.
constexpr std::int32_t ANCHOR_KERNEL_KIND = KERNEL_FACE;
// The height of a label on the screen, and the weight of each end of a curve in its middle.
constexpr double ANCHOR_LABEL_LENGTH = 0.15;
constexpr double ANCHOR_MIDDLE = 0.5;

// The point and direction of the first face of a kernel object: nothing (p left at 0) when the
// kernel cannot list its faces or the face has no entity.
void first_face_point(std::int32_t kernel_object, double* p) {
    if (kernel_object == 0 || kernel_object == -1) return;
    std::int32_t faces = 0, count = 0, error = 0;
    kernel_entity_list_of_kind(&kernel_object, &ANCHOR_KERNEL_KIND, &faces, &count, &error);
    if (error != 0) return;
    std::int32_t face = 0;
    if (count >= 1) {
        const std::int32_t first = 1, one = 1;
        kernel_list_tags_get(&faces, &first, &one, &face, &error);
    }
    std::int32_t ignored = 0;
    kernel_entry_088(&faces, &ignored);  // the list is the caller's to delete
    if (error != 0 || face == 0) return;
    std::uint32_t entity = 0;
    if (entity_of_kernel_tag(&face, &entity) == 0 || entity == 0) return;
    kernel_point_direction_get(&entity, p, p + 3);
}

// The point and direction of the entity that stands for a kernel object.
void kernel_entity_point(std::int32_t kernel_object, double* p) {
    if (kernel_object == 0 || kernel_object == -1) return;
    std::uint32_t entity = 0;
    if (entity_of_kernel_tag(&kernel_object, &entity) == 0 || entity == 0) return;
    kernel_point_direction_get(&entity, p, p + 3);
}

}  // namespace

void entity_anchor_point_get(const entity_tag* tag, counted_string* name, double* p,
                             double* size) {
    std::fill(p, p + 6, 0.0);
    pick_length_to_view(&ANCHOR_LABEL_LENGTH, size);
    entity_name_get_ref(tag, name);
    std::int32_t count = 0;
    double points[3 * REFERENCE_POINTS_MAX];
    entity_reference_points_get(tag, &count, points);
    if (count >= 2) {
        for (std::int32_t k = 0; k < count; ++k)
            for (int axis = 0; axis < 3; ++axis) p[axis] += points[3 * k + axis];
        for (int axis = 0; axis < 3; ++axis) p[axis] /= count;
        return;
    }
    entity_tag referenced = 0;
    entity_single_ref_get(tag, &access_keys::FORWARD_LINK, &referenced);
    if (referenced == 0) return;
    const std::int32_t c = entity_class_code(&referenced);
    std::int32_t kernel_object = 0;
    if (c == CLASS_COMPOUND.value ||
        (c >= CLASS_KERNEL_ITEM_FIRST.value && c <= CLASS_KERNEL_ITEM_LAST.value)) {
        entity_first_data_word_v(&referenced, &kernel_object);
        first_face_point(kernel_object, p);
    } else if (c == CLASS_NESTED.value) {
        entity_first_data_word_v(&referenced, &kernel_object);
        kernel_entity_point(kernel_object, p);
    } else {
        (void)curve_end_points_get(&referenced, p, p + 3);
        for (int axis = 0; axis < 3; ++axis) p[axis] = (p[axis] + p[3 + axis]) * ANCHOR_MIDDLE;
    }
}
