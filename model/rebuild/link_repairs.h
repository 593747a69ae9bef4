// The consistency of the entities that a model's links name, and their repair: a two-ended link
// names the compound entity of its edge (word 17), a one-ended link that of its face (its entity
// slot, word 16). Beside them two small operations of the same module: the statistics of the
// layers under the model, and a confirmed processing of entity tags.
#pragma once

#include <cstdint>
#include <vector>

#include "objdb/model_records.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// True when a two-ended link of the current model names an entity that is missing or neither a
// silhouette pair nor a compound entity of an edge, or a one-ended link one that is missing or
// neither a corner outline nor a compound entity of a face. Links that name none are skipped.
bool link_entities_check();
// Repairs the two-ended links of the current model, then its one-ended links.
void link_entities_repair();
// The links of the object list: a link whose entity is not the compound entity of its kind loses
// it; of several links that name one entity one keeps it (see link_group_resolve).
void link_list_repair(std::uint32_t list, bool two_ended);
// The link's entity word cleared.
void link_entity_clear(persistent_object* link);
// The links (in list order) that name one entity: a link whose kernel tag's entity is the named
// one keeps it; else, of the links without a tag, the first that ends in a marked chain keeps
// it, or the last one; every other loses it. A link whose tag names another entity, or two
// keepers, are the generic error.
void link_group_resolve(const std::vector<persistent_object*>& links);

// The statistics and checks of the layers in order: the heap's, the object store's two, the
// handle table's, the attachment table's and the session's models.
void layers_statistics_print();
// A callback of the module that answers 0.
std::int32_t callback_return_zero();
// The live tags processed with argument 1; unless the user confirms (never in a batch run), they
// are processed again with argument -1.
void tags_process_confirmed(const std::int32_t* tags, std::int32_t count);
