// Placement helpers of the shared model services.
#include "services/shared/model_services.h"

void placement_matrix_tidy(double*) {}
