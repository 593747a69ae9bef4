// The matched links that a node of the handed-over kind gives to the feature services when its
// match links are released. A conversion re-matches no links, so the services keep nothing of
// them: the links stay as they are, in their own match lists.
#include "model/rebuild/link_matches.h"

void feature_match_links_hand_over(persistent_object*, std::int32_t, persistent_object* const*) {}
