// The model entity that stands for a kernel edge while a conversion goes through the model: a
// compound entity of class 70 (an edge member) that the kernel tag index names for the edge,
// linked (the compound link of the model-data services) to a model curve made from the edge's
// curve: a line, arc, conic or spline of the current model.
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "kernel_if/kernel_curves.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_groups.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t EDGE_MEMBER_COLOUR = 1;
// How far (in kernel units) the model curve may stray from the edge's curve where it has to
// approximate it.
constexpr double EDGE_CURVE_TOLERANCE = 1e-6;

}  // namespace

void model_entity_from_edge(const std::int32_t* edge, entity_tag* entity, std::int32_t* status) {
    *entity = 0;
    *status = 0;
    entity_tag curve = 0;
    double interval[2] = {};
    std::int32_t sense = 0;
    kernel_edge_to_entity(*edge, &EDGE_CURVE_TOLERANCE, &curve, interval, &sense, status);
    if (*status != 0) {
        model_entity_delete(&curve);
        return;
    }
    if (curve == 0) {  // a curve of a kind the model has no entity for
        *status = KERNEL_KIND_UNSUPPORTED;
        return;
    }
    entity_tag member = 0;
    class70_create_coloured(COMPOUND_KIND_MEMBER, EDGE_MEMBER_COLOUR, *edge, &member);
    const attribute_key key = MODEL_KEY_COMPOUND_LINK;
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&member, &key, &inverse, &one, &curve, &first);
    *entity = member;
}

void model_entity_from_edge_delete(const entity_tag* entity) {
    if (*entity == 0) return;
    entity_tag curve = 0;
    std::int32_t status = 0;
    compound_link_get(entity, &curve, &status);
    model_entity_delete(entity);
    model_entity_delete(&curve);
}
