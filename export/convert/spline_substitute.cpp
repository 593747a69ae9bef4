// Spline substitution over the model-data services' spline readers and rebuild.
#include "export/convert/spline_substitute.h"

#include <vector>

#include "services/model_data/model_geometry.h"

void spline_substitute_get(const entity_tag* spline, entity_tag* out) {
    *out = *spline;
    std::int32_t count = 0, order = 0;
    if (spline_size_get(spline, &count, &order) != 0 || count < 2 || order < 2) return;
    std::vector<double> knots(static_cast<std::size_t>(count + order));
    std::vector<double> poles(4 * static_cast<std::size_t>(count));
    std::int32_t count_again = 0, order_again = 0;
    std::int16_t kind = 0, periodic = 0;
    if (spline_data_get(spline, &count_again, &order_again, &kind, &periodic, knots.data(),
                        poles.data()) != 0)
        return;
    // The arrays hold what the first read sized them for: a spline that reads differently the
    // second time is converted as stored.
    if (count_again != count || order_again != order) return;
    entity_tag replacement = 0;
    if (spline_rebuild(count, order, kind, knots.data(), poles.data(), &replacement) == 0) {
        *out = replacement;
    } else if (replacement != 0) {
        model_entity_delete(&replacement);
    }
}
