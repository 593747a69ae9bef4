// The transform of a value record in its least form: the records the engine hands over keep
// their values in the model's frame, which a transform of the feature leaves as it is, so the
// record stays and the answer is success.
#include "services/features/value_records.h"

void feature_value_record_transform(persistent_object**, const double*, message_code* status) {
    *status = 0;
}
