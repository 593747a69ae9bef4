// Highlighting of entities: an entity that a model node owns is highlighted through its node (the
// feature services' node display), any other through the display's entity hooks, which a batch
// run leaves empty.
#pragma once

#include <cstdint>

constexpr std::int32_t HIGHLIGHT_ON = 1;  // any other mode switches the highlight off
void entity_highlight(std::int32_t mode, std::uint32_t entity);
// entity_highlight for every item of the kernel list, between the batch hooks.
void entity_list_highlight(std::int32_t mode, std::int32_t list);

// ---- Highlighting of a node's related bodies
struct persistent_object;
// The display properties of the entity switched for highlighting (nothing for entity 0). Mode 1
// saves its colour, line style and width class in the one saved triple, clears its first-hold
// bit, sets its display property 8 to ENTITY_HIGHLIGHT_REPLACEMENT when its colour already is
// the highlight colour, and has the shared services draw it highlighted (the label number and the
// saved line style handed on). Any other mode gives the saved triple back through those services,
// sets property 8 back to the highlight colour and marks the entity held again.
constexpr std::int32_t ENTITY_HIGHLIGHT_REPLACEMENT = 0;
void entity_display_toggle(std::int32_t mode, std::int32_t label, std::uint32_t entity);
// The highlight of the entity as seen from the node: an entity of a node related to the given
// node stands for its related body (with none the owning node's highlight is switched and
// nothing else); mode 1 switches the body's display on (labelled by the entity's number) and,
// unless the flag is set, calls the highlight hook; mode 2 clears the hook's highlight unless the
// flag is set and switches the body's display back. Another mode is reported.
constexpr std::int32_t HIGHLIGHT_OFF = 2;
void node_highlight(std::int32_t mode, std::int32_t flag, persistent_object* node,
                    std::uint32_t entity);
// node_highlight over the items of a kernel list between the batch hooks; answers their count.
std::int32_t node_list_highlight(std::int32_t mode, std::int32_t flag, persistent_object* node,
                                 std::int32_t list);
