// Services around link objects that other rooms call by entry point: the registry's start-up, the
// registration of a model's links when the model is loaded and their removal when it is deleted,
// the links of a kernel entity listed under a guard, the link object of a kernel tag, the link
// handles of an entity written to a scratch unit, the two-ended links between two nodes and the
// first handle whose link records carry a key. Included through model/nodes/nodes.h.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"
#include "objdb/link_node_resolve.h"
#include "runtime/msgcode.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The scratch unit that entity_links_stream_write fills: the links' handles, then a 0 word.
constexpr const char* LINK_STREAM_UNIT = "LNKOUT";

// The registry of the run with its two link sets (B, then A). Run once from the services'
// start-up; the registry is also made on first use.
void link_registry_startup();

// Whether a one-ended link leads anywhere: parameter nodes take values from it, or a live node
// uses it through one of its relation records. The users of the relation records of the list
// (an object-list cell, as the link's relations word holds it), live nodes each once, appended.
std::uint8_t link_one_ended_has_target(persistent_object* link);
void link_target_nodes_collect(persistent_object* link, std::uint32_t relations,
                               std::vector<persistent_object*>* out);

// Lists the links of the kernel object (node_links_all, which makes missing ones) into the object
// list at *list, with the entity's container current meanwhile (the previous one is put back on
// every path; an error keeps unwinding after that). No link: *status ENTITY_WITHOUT_LINKS, else 0.
void entity_links_guarded(entity_tag entity, kernel_tag object, std::uint32_t* list,
                          message_code* status);
// The handle of the first link of a kernel tag's entity (0 and a status when it has none). The
// archive state of the entity's container, when not 0, is raised as its message code.
struct link_object_request {
    kernel_tag tag;
    std::uint32_t* out;
    message_code* status;
};
void link_object_make(const link_object_request& request);
// The handles of the entity's links, each one word, then a 0 word, into the scratch unit
// LINK_STREAM_UNIT (made anew); *status as entity_links_guarded gives it (nothing written then).
// The stream argument of the callers is not read: the unit is the stream.
struct entity_links_stream_request {
    entity_tag entity;
    kernel_tag object;
    message_code* status;
};
void entity_links_stream_write(const entity_links_stream_request& request);
// The two-ended links ending at the node, appended to the object list at *list: those whose other
// end is `other` (any end when other is null), skipping links from a node to itself when asked.
void node_two_ended_links_between(bool skip_equal_ends, persistent_object* node,
                                  persistent_object* other, std::uint32_t* list);
// The first handle of the array whose kernel entity carries a link record of that slot (the
// record's second word); 0 when none.
void handles_find_link_key(const std::uint32_t* handles, std::int32_t count, std::int32_t key,
                           std::uint32_t* out);

// The families of a list of links (an object-list cell) put back in geometric order: each run of
// consecutive links of one key (end node and slot; for two-ended links both ends and slots) gives
// the references of its bound links, sorted as candidates of that key, back to those links in
// order. Unbound links and runs of one keep what they have.
void link_families_resort_one(const std::uint32_t* list);
void link_families_resort_two(const std::uint32_t* list);
