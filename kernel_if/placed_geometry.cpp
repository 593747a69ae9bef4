// Kernel geometry under placements: the kernel knows a kernel-backed entity only in its own
// definition, so the geometry of an occurrence is a copy of the kernel object carried by a kernel
// transform made from the occurrence's placement. Every routine with "placed" in its name answers
// whether it made a copy (1: the caller owns it and deletes it; 0: the answer is the entity's own
// kernel object, which the caller must not delete).
#include <vector>

#include "access/access.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t OPTION_BOUNDS_BY_PARAMETERS = 15801;
// Looked for among the codes that kernel_wrapper_163 answers for a spline, and handed to
// kernel_wrapper_029 when a periodic one is built.
constexpr std::int32_t PERIODIC_END = 13701;
// The spline rebuild approximates within this many session tolerances.
constexpr double REBUILD_TOLERANCE_FACTOR = 10.0;

// Makes a new kernel transform on each call. Its tag goes back to the caller, who has to hold it
// and let it go.
std::int32_t transform_of(const placement_matrix& placement) {
    std::int32_t transform = 0;
    kernel_transform_create_checked(placement.element, &transform);
    return transform;
}

// Applies the placement of the occurrence to the kernel object in place.
void place(std::uint32_t entity, std::int32_t object) {
    // The transform is needed only for this one call, so a holder owns it and it goes when the
    // function returns.
    kernel_object_holder transform;
    kernel_transform_of_placement(entity, 0, &transform.tag);
    kernel_entity_transform_checked(object, transform.tag);
}

// A copy of the kernel object placed by the occurrence's placement.
std::int32_t placed_copy(std::uint32_t entity, std::int32_t object) {
    // The copy comes first because place changes the object it is given. Placing the original
    // would move the geometry that the definition and its other occurrences share.
    std::int32_t copy = 0;
    kernel_entity_copy_checked(object, &copy);
    place(entity, copy);
    return copy;
}
}  // namespace

// ---- Transforms ---------------------------------------------------------------------------------

void kernel_transform_of_placement(std::uint32_t entity, std::uint8_t invert,
                                   std::int32_t* transform_out) {
    placement_matrix placement;
    placement_matrix_of(entity, &placement);
    if (invert != 0) {
        placement_matrix inverse;
        placement_inverse(placement, &inverse);
        placement = inverse;
    }
    *transform_out = transform_of(placement);
}
void kernel_transform_of_placement_p(const std::uint32_t* entity, const std::int32_t* invert,
                                     std::int32_t* transform_out) {
    // Any nonzero invert counts here, unlike the flags of entity_body_placed_p and
    // entity_curve_copy_placed_p, where only 1 does.
    kernel_transform_of_placement(*entity, *invert != 0 ? 1 : 0, transform_out);
}

// Answers the transform that carries the entity's kernel geometry into the space of the instance:
// the inverse of the instance's placement, combined with the entity's own placement when it is an
// occurrence. With the instance shifted by 10 along x and the occurrence by 12, the result shifts
// by -10 + 12 = 2. A tag of 0 means that nothing has to be moved, so callers test for it before
// applying the transform; any other tag is theirs to let go.
void kernel_transform_into_instance(std::uint32_t entity, std::uint32_t instance,
                                    std::int32_t* transform_out) {
    *transform_out = 0;
    const bool occurrence = is_proxy_handle(entity) != 0;
    // With no instance the target is the space the placements lead to: an occurrence needs its own
    // placement, any other entity is left with 0.
    if (instance == 0) {
        if (occurrence) kernel_transform_of_placement(entity, 0, transform_out);
        return;
    }
    // An occurrence owned by this very instance gets no transform, and the 0 set above stands.
    if (occurrence && owner_handle(entity) == instance) return;
    placement_matrix instance_placement, into;
    placement_matrix_of(instance, &instance_placement);
    placement_inverse(instance_placement, &into);
    if (occurrence) {
        placement_matrix own;
        placement_matrix_of(entity, &own);
        placement_multiply(&into, into, own);
    }
    *transform_out = transform_of(into);
}
void kernel_transform_into_instance_p(const std::uint32_t* entity, const std::uint32_t* instance,
                                      std::int32_t* transform_out) {
    kernel_transform_into_instance(*entity, *instance, transform_out);
}

// ---- Placed copies ------------------------------------------------------------------------------

std::uint8_t entity_kernel_copy_placed(std::uint32_t entity, std::int32_t* kernel_tag) {
    *kernel_tag = entity_kernel_tag(entity);
    if (is_proxy_handle(entity) == 0) return 0;
    *kernel_tag = placed_copy(entity, *kernel_tag);
    return 1;
}
std::int32_t entity_kernel_copy_placed_p(const std::uint32_t* entity, std::int32_t* kernel_tag) {
    return entity_kernel_copy_placed(*entity, kernel_tag);
}

std::uint8_t entity_geometry_placed(std::uint32_t entity, std::int32_t* geometry_out) {
    *geometry_out = kernel_geometry_of(entity_kernel_tag(entity));
    // An entity without geometry answers 0 even when it is an occurrence, so there is never a copy
    // of tag 0 for the caller to delete.
    if (is_proxy_handle(entity) == 0 || *geometry_out == 0) return 0;
    *geometry_out = placed_copy(entity, *geometry_out);
    return 1;
}

// Answers three tags: a body, the item and that item's geometry. For an occurrence the body is the
// one made here, and the item and geometry are read from it; for any other entity all three come
// from the kernel object it already has.
std::uint8_t entity_geometry_5006_placed(std::uint32_t entity, std::int32_t* value_out,
                                         std::int32_t* kernel_tag_out, std::int32_t* geometry_out) {
    const std::int32_t tag = entity_kernel_tag(entity);
    *kernel_tag_out = tag;
    if (is_proxy_handle(entity) == 0) {
        kernel_entity_value_of_kind_checked(tag, KERNEL_BODY, value_out);
        *geometry_out = kernel_geometry_of(tag);
        return 0;
    }
    // The occurrence's own body of the entity, placed; its first item with a geometry answers.
    kernel_wrapper_069(tag, value_out);
    // The body is moved before its items are read, so the geometry found below already stands
    // where the occurrence does.
    place(entity, *value_out);
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    std::int32_t found = 0;
    if (kernel_entity_items_b(*value_out, &count, &items) == 0) {
        // Items whose query fails or whose geometry is 0 are passed over, and the loop ends at the
        // first that has one.
        for (std::int32_t k = 0; k < count && found == 0; ++k) {
            std::int32_t geometry = 0;
            if (kernel_entity_geometry_get(items[k], &geometry) == 0 && geometry != 0) {
                found = items[k];
                *geometry_out = geometry;
            }
        }
        if (items != nullptr) mem_free(items);
    }
    // Reached with found still 0 both when the item query failed and when no item had a geometry,
    // so one report covers the two cases.
    if (found == 0) report_error(__FILE__, __LINE__, "no item of the placed body has a geometry");
    *kernel_tag_out = found;
    return 1;
}

// A nonzero flag asks for the geometry alone and zeroes both words. Otherwise word_a receives the
// body and word_b the item's tag. In both cases kernel_tag_out receives the geometry.
std::uint8_t entity_body_placed(std::uint32_t entity, std::uint8_t flag, std::int32_t* word_a,
                                std::int32_t* word_b, std::int32_t* kernel_tag_out) {
    if (flag != 0) {
        *word_a = *word_b = 0;
        return entity_geometry_placed(entity, kernel_tag_out);
    }
    return entity_geometry_5006_placed(entity, word_a, word_b, kernel_tag_out);
}
std::int32_t entity_body_placed_p(const std::uint32_t* entity, const std::int32_t* flag,
                                  std::int32_t* word_a, std::int32_t* word_b,
                                  std::int32_t* kernel_tag_out) {
    // Only the value 1 selects the geometry alone; a flag of 2, for example, takes the longer path
    // with the body.
    return entity_body_placed(*entity, *flag == 1 ? 1 : 0, word_a, word_b, kernel_tag_out);
}

// ---- Curves of edges ----------------------------------------------------------------------------

// The curve of the edge as the kernel answers it.
static std::int32_t edge_curve(std::int32_t edge, kernel_curve_answer* answer) {
    std::int32_t curve = 0;
    kernel_curve_query_checked(edge, 0, &curve, &answer->kind, answer->start, &answer->t0,
                               answer->end, &answer->t1, &answer->sense);
    return curve;
}

// Copies the edge's whole curve without its parameter range, which is dropped with the local
// answer. edge_bounded_curve_placed is the variant that keeps to the range.
std::uint8_t edge_curve_placed(std::uint32_t entity, std::int32_t* curve_out) {
    kernel_curve_answer answer{};
    *curve_out = edge_curve(entity_kernel_tag(entity), &answer);
    if (is_proxy_handle(entity) == 0) return 0;
    *curve_out = placed_copy(entity, *curve_out);
    return 1;
}

// Rebuilds the curve as a spline in three steps: the kernel approximates it and answers lists, the
// lists are read into arrays, and a new spline made from the arrays yields the bounded curve. With
// a session tolerance of 0.01 the approximation may be off by 0.1.
void curve_spline_rebuild(std::int32_t curve, std::int32_t* curve_out) {
    const double tolerance = REBUILD_TOLERANCE_FACTOR * session_tolerance_get();
    kernel_object_holder codes, controls, knots;
    std::int32_t code_count = 0, dimension = 0, count = 0, order = 0;
    kernel_wrapper_163(curve, tolerance, 0, nullptr, &codes.tag, &code_count, &controls.tag,
                       &dimension, &count, &order, &knots.tag);
    bool periodic = false;
    // List positions count from 1, here and in the reads below.
    for (std::int32_t position = 1; position <= code_count; ++position) {
        std::int32_t code = 0;
        kernel_list_ints_get_checked(codes.tag, position, 1, &code);
        if (code == PERIODIC_END) periodic = true;
    }
    std::vector<double> values(static_cast<std::size_t>(dimension * count));
    // A periodic spline has count + 1 knots, any other count + order. With order 4, 7 points and
    // dimension 3 that is 21 control values and 11 knots, or 8 knots when periodic.
    std::vector<double> knot_values(static_cast<std::size_t>(count + (periodic ? 1 : order)));
    kernel_list_reals_get_checked(controls.tag, 1, dimension * count, values.data());
    kernel_list_reals_get_checked(knots.tag, 1, static_cast<std::int32_t>(knot_values.size()),
                                  knot_values.data());
    std::int32_t spline = 0;
    // The marker's address is passed in both cases; the count before it, 1 or 0, tells whether it
    // applies.
    const std::int32_t marker = PERIODIC_END;
    kernel_wrapper_029(dimension, order, count, values.data(), knot_values.data(), periodic ? 1 : 0,
                       &marker, &spline);
    kernel_object_holder made;  // the spline goes once its bounded copy exists
    made.tag = spline;
    kernel_wrapper_032(spline, 0, nullptr, nullptr, curve_out);
}

std::uint8_t edge_bounded_curve_placed(std::uint32_t entity, std::int32_t* value_out,
                                       std::int32_t* curve_out, kernel_curve_answer* answer) {
    const std::int32_t tag = entity_kernel_tag(entity);
    // This first answer describes the edge in its own definition. It stands for an ordinary
    // entity, while for an occurrence it is filled again at the end from the placed curve.
    const std::int32_t curve = edge_curve(tag, answer);
    if (is_proxy_handle(entity) == 0) {
        kernel_entity_value_of_kind_checked(tag, KERNEL_BODY, value_out);
        *curve_out = curve;
        return 0;
    }
    double interval[2] = {};
    get_entity_parameter_interval(entity, interval);
    std::int32_t copy = 0, bounded = 0;
    {
        // The list of the two interval ends is needed only for the bounding call, so it goes at
        // the end of this block.
        kernel_object_holder range;
        kernel_list_create_checked(KERNEL_LIST_REALS, &range.tag);
        kernel_list_reals_add_checked(range.tag, 1, 2, interval);
        kernel_entity_copy_checked(curve, &copy);
        // Comes before the bounding call so that this one error returns as a value and can lead to
        // the spline instead.
        kernel_ignore_errors(KERNEL_CANNOT_BOUND);
        const std::int32_t option = OPTION_BOUNDS_BY_PARAMETERS;
        const std::int32_t error = kernel_wrapper_032(copy, 1, &option, &range.tag, &bounded);
        if (error == KERNEL_CANNOT_BOUND) {
            kernel_wrapper_086(copy);
            // The spline is rebuilt from the edge's own curve, since the copy has just been given
            // up.
            curve_spline_rebuild(curve, &bounded);
        }
    }
    place(entity, bounded);
    if (kernel_curve_owner_get(bounded, value_out) != 0) *value_out = bounded;  // free: its own
    *curve_out = edge_curve(*value_out, answer);
    return 1;
}

std::uint8_t entity_curve_copy_placed(std::uint32_t entity, std::uint8_t flag, std::int32_t* word_a,
                                      std::int32_t* word_b, std::int32_t* curve_out) {
    if (flag != 0) {
        *word_a = *word_b = 0;
        return edge_curve_placed(entity, curve_out);
    }
    // The caller of this routine gets no parameters or end points, so the answer is filled and
    // dropped.
    kernel_curve_answer answer{};
    *word_b = 0;
    return edge_bounded_curve_placed(entity, word_a, curve_out, &answer);
}
std::int32_t entity_curve_copy_placed_p(const std::uint32_t* entity, const std::int32_t* flag,
                                        std::int32_t* word_a, std::int32_t* word_b,
                                        std::int32_t* curve_out) {
    return entity_curve_copy_placed(*entity, *flag == 1 ? 1 : 0, word_a, word_b, curve_out);
}

// ---- Bodies brought into the model --------------------------------------------------------------

std::int32_t kernel_body_bring_in(std::uint32_t entity, std::int32_t index,
                                  std::uint32_t* entity_out) {
    const double tolerance = session_tolerance_get();
    // The new body goes again when an error stops the bring-in before the model holds it.
    kernel_object_holder body;
    // An error report inside the block ends it early and makes finished false. The body's holder
    // stands outside the block, so it still lets the body go afterwards.
    const bool finished = guard_jump([&] {
        std::int32_t status = 0;
        // The caller counts items from 1 and the kernel routine from 0: index 1 asks for item 0.
        kernel_body_extract(entity_kernel_tag(entity), index - 1, tolerance, &body.tag, &status);
        if (status != 0)
            report_error_code(__FILE__, __LINE__, KERNEL_ERROR_FACILITY + status,
                              "item %d of the body of %u cannot be taken out", index, entity);
        {
            kernel_object_holder transform;
            // Moves the body into the space of the current third instance before it is registered;
            // 0 means it already stands there.
            kernel_transform_into_instance(entity, current_third(), &transform.tag);
            if (transform.tag != 0) kernel_entity_transform_checked(body.tag, transform.tag);
        }
        std::int32_t error = 0;
        model_body_register(body.tag, &error);
        if (error != 0)
            report_error_code(__FILE__, __LINE__, error,
                              "the body taken out of %u is not registered", entity);
        // The tag is kept aside because the holder is emptied next and the entity lookup still
        // needs it. From here on an error no longer deletes the body.
        const std::int32_t registered = body.tag;
        body.tag = 0;  // the model's now
        entity_of_kernel_tag(&registered, entity_out);
        class70_apply_current_pair(entity_word_query(*entity_out));
    });
    // On failure the result is the code of the error that ended the block. If that came before the
    // entity lookup, entity_out has not been written.
    return finished ? 0 : last_error_code();
}
