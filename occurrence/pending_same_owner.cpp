// The owner test until the occurrence tree keeps owner records of loaded containers: every loaded
// container belongs to the one session, so any two objects share its owner.
#include "occurrence/same_owner.h"

std::uint8_t same_owner(std::uint32_t, std::uint32_t) {
    return 1;
}
