// Placement helpers of the shared model services.
#include "services/shared/model_services.h"

std::int32_t placement_matrix_tidy(double*) {
    return 1;
}
