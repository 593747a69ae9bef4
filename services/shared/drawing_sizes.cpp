// The model's three sheet sizes (drawing_sizes.h).
#include "services/shared/drawing_sizes.h"

// constinit has the defaults in place before any run-time initialiser runs, so static set-up code
// elsewhere already reads 1.0 from model_sizes_get.
static constinit double model_sizes[3] = {MODEL_SIZE_DEFAULT, MODEL_SIZE_DEFAULT,
                                          MODEL_SIZE_DEFAULT};

void model_sizes_get(double sizes_out[3]) {
    for (int k = 0; k < 3; ++k) sizes_out[k] = model_sizes[k];
}
void model_sizes_set(const double sizes[3]) {
    for (int k = 0; k < 3; ++k) model_sizes[k] = sizes[k];
}
