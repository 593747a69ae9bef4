// The member lists of the kernel body entities (compound groups, type 70 subtype 0) as the restore
// of a referencing model walks them: each list is a stored object of its group, named by a handle
// for the walk.
#include "access/compound.h"
#include "archive/archive.h"
#include "services/objstore/objstore.h"

void definition_pair_get(std::uint32_t entity, std::uint32_t* first_out,
                         std::uint32_t* second_out) {
    persistent_object* lists[2] = {};
    class70_group_lists_get(entity, &lists[0], &lists[1]);
    *first_out = lists[0] != nullptr ? object_to_handle(lists[0]) : 0;
    *second_out = lists[1] != nullptr ? object_to_handle(lists[1]) : 0;
}

// The lists are owned by their group and stay with it once restored: the walk's handles name them
// for as long as they live, and nothing else was taken for the walk.
void definition_pair_release(std::uint32_t) {}
