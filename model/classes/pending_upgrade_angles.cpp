// The angle parameters' conversion until the model upgrade's steps are built: a model of the
// version this system writes holds its angle parameters in the current form already, so nothing
// has to change.
#include "model/classes/upgrade_angles.h"

void upgrade_angle_parameters(std::int32_t, std::int32_t, persistent_object*,
                              std::int32_t* status) {
    *status = ANGLE_PARAMETERS_CURRENT;
}
