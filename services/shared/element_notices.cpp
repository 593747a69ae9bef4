// The element notices as a batch run needs them: no view follows the elements.
#include "services/shared/element_notices.h"

void placed_item_element_notify(const std::uint32_t*) {}
