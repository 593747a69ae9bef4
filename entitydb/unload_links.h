// What an entity leaving with its unloaded container takes with it from the models still loaded.
#pragma once

struct persistent_object;

// Takes the entity's forward references to entities outside the container off their targets'
// inverse sides, the rest of its nodes left as they are: an entity that leaves with its unloaded
// container would otherwise stay named on the inverse side of an entity of a model still loaded.
void attr_outside_links_remove(persistent_object* entity, const persistent_object* container);
