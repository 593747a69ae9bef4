// The geometric services of the vector helpers until the shared model services are built: four
// points are used as they are given; an entity's frame lies at the origin and points along +z.
#include "services/shared/model_services.h"

void points_four_adjust(double*, double*, double*, double*) {}

void entity_frame_service(std::uint32_t, double* origin_out, double* direction_out) {
    for (int k = 0; k < 3; ++k) {
        origin_out[k] = 0.0;
        direction_out[k] = k == 2 ? 1.0 : 0.0;
    }
}
