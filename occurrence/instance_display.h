// How the instances of an occurrence tree reach the display: which instances are shown, from the
// display states of the placements above them and the model's current settings; the colour an
// instance is drawn in; the marked state (entity property 31) of occurrences, instances and the
// annotations that refer to them; the walks that queue an instance's shown occurrences for a
// display update or mark them, and the selection of instance subtrees into a working set.
// Display states and colour are in display_states.cpp, marking and queueing in display_marks.cpp.
#pragma once

#include <cstdint>

#include "occurrence/occurrence.h"

// ==== Display states ============================================================================
// The instance's flags word: bit value 0x10 stops a mark walk below the instance, bit value 0x20
// says the instance is shown (instance_flag_word and instance_flag_word_set in occurrence.h).
constexpr std::int32_t INSTANCE_FLAG_MARK_STOP = 0x10;
constexpr std::int32_t INSTANCE_FLAG_SHOWN = 0x20;
// The integer attribute of both instance classes that holds the flags word.
constexpr const char* INSTANCE_FLAGS_ATTRIBUTE = "instance flags";
// The display state of a placement record: its instances are shown (1), the placement's own
// instances are hidden (2), or the instances below them are hidden as well (3).
constexpr std::int32_t PLACEMENT_SHOWN = 1;
constexpr std::int32_t PLACEMENT_HIDDEN = 2;
constexpr std::int32_t PLACEMENT_HIDDEN_BELOW = 3;
// State bit of an instance's state word set and tested by instance_state16_set/_test.
constexpr std::uint32_t INSTANCE_STATE_16 = 16;

// The display mode value of the session, read when a placement is reset: 0 shows the placement
// (state 1), 2 hides what lies below it (state 3), any other value hides it (state 2).
std::int32_t placement_display_mode_get();
void placement_display_mode_set(std::int32_t mode);

// Shows or hides the instance (an object of either instance class) as the states of the
// placements above it and the settings switch of the current model say.
void instance_display_decide(persistent_object* instance, std::uint32_t root);
// Sets the instance's shown flag and tells the display side; true.
bool instance_show(std::uint32_t instance, std::int32_t ignored);
// Clears the shown flag unless the display side keeps the instance shown.
void instance_hide(persistent_object* instance);
void instance_display_reset(const std::uint32_t* instance);
void instance_display_show(const std::uint32_t* instance);
// The context of definition_display_apply's walk: the root being decided, a spare word, the
// settings mode and switch (-99: not taken from the settings), a result byte, and the pass flag
// (1: every instance is decided; otherwise shown instances are passed over).
struct display_visit_context {
    std::uint32_t root;
    std::int32_t word;
    std::int32_t mode;
    std::int32_t switch_value;
    std::uint8_t result;
    std::uint8_t pass;
};
void definition_display_apply(std::uint32_t definition, display_visit_context* context);
// Applies the current settings' display mode and switch to the definition's tree and to the trees
// of every definition that places it.
void occurrence_tree_update(std::uint32_t definition);
// True when the display states of the root's children agree with the settings mode.
bool definition_display_matches(std::uint32_t definition);
// True when the instance is hidden because an instance realising the same placement under the
// reference root is.
bool instance_shares_path_with(std::uint32_t instance, std::uint32_t reference_root);
bool instance_paths_match(std::uint32_t a, std::uint32_t b, std::int32_t ignored);
// The placement record of the instance's ancestor that is a child of the root (the instance
// itself when it is one); a root instance has none (an internal error).
std::uint32_t top_placement_of(persistent_object* instance);
// Writes a placement record's display state; another class is an internal error.
void placement_display_state_set(std::uint32_t record, std::int32_t state);
std::int32_t placement_display_state(std::uint32_t record);
void instance_state16_set(std::uint32_t instance);
bool instance_state16_test(std::uint32_t instance);
// The colour index an instance is drawn in when its colour comes from its content.
std::int32_t instance_colour(std::uint32_t instance);

// ==== Display marking, update queues and selection ==============================================
// Visits the shown occurrences of an instance, then the instance, then (with recurse) its
// children; the use_copies flag 1 visits every appearance of a compound's references.
using instance_entity_visit_fn = std::int32_t (*)(std::uint32_t tag, void* user);
std::int32_t instance_entities_visit(persistent_object* instance, instance_entity_visit_fn visit,
                                     void* user, std::int32_t recurse, std::int32_t use_copies);
// Queues the instance's shown occurrences and the instance for a display update; the deep form
// queues the members of compound entities first.
void instance_queue_update_deep(std::uint32_t instance, std::int32_t recurse);
void placement_record_queue_update(std::uint32_t record);
void attached_instances_queue_update(std::uint32_t tag);
// Marks (mark 1) or unmarks an instance, or every instance realising a placement record, and with
// recurse its subtree; sends the instance's mark notice.
void instance_views_mark(std::uint32_t occurrence, std::int32_t mark, std::int32_t recurse);
bool instance_container_is_current_second(persistent_object* instance);
// An instance in one view: the entity (an instance, or an occurrence of one), the mode (1 marks,
// any other unmarks), the view entity (0: the one the slot is bound to), a second value the display
// pipeline passes along, and the slot. Without a view, an error. Drawing queues the instance's
// shown occurrences and its subtree for the redraw; marking marks or unmarks its tree and sends
// the instance's mark notice.
struct instance_view_request {
    const std::uint32_t* entity;
    const std::int32_t* mode;
    const std::int32_t* view_id;
    const std::int32_t* second;
    const std::int32_t* slot;
};
void instance_view_draw(const instance_view_request& request);
void instance_view_mark(const instance_view_request& request);
// Writes a handle's appearance for each view slot of the list (count first): the handle as the
// slot's view entity shows it (an instance with its shown occurrences, a compound entity with its
// references) goes into the update queue. A handle without object is OCCURRENCE_NO_OWNER.
void instance_views_write(std::uint32_t tag, const std::int32_t* views);
// Selects instances of the subtree into working set 2: without a filter every instance reached,
// with one those whose parent is set and for which it answers true (their subtrees are not
// entered).
using instance_select_filter_fn = bool (*)(std::uint32_t instance, void* user);
void instance_subtrees_select(std::uint32_t instance, std::int32_t flag,
                              instance_select_filter_fn filter, void* user);
// The two hooks that take the selection over while working set 2 holds it (chosen by the flag of
// the selection); a batch run installs none.
using instance_select_hook_fn = void (*)(void* user);
void instance_select_hooks_set(instance_select_hook_fn with_flag_0, void* user_0,
                               instance_select_hook_fn with_flag_1, void* user_1);
// Rewrites property 31 of the current second container's entities and instances (instances 1:
// marked, except the current third instance's subtree; 0: unmarked) and, with draw, queues what
// changed for a display update.
void container_marks_rewrite(std::int32_t instances, std::int32_t draw, std::int32_t all);
// Property 31 of the entities that refer to the handle, in one of three modes: 1 clears it, 2 sets
// it when the occurrence is hidden, 3 sets it.
struct annotation_marks_request {
    std::uint32_t tag;
    std::uint32_t occurrence;
    std::int32_t mode;
    std::int32_t queue;
};
void annotation_marks_update(const annotation_marks_request& request);
bool entity_refers_hidden(std::uint32_t tag);
void entity_mark_from_context(std::uint32_t tag);
void entity_mark_from_context_ref(const std::uint32_t* tag);
// A record of a container walk: the entity, its type and subtype.
struct marked_type_record {
    std::uint32_t tag;
    std::int32_t type;
    std::int32_t subtype;
};
bool marked_type_filter(const marked_type_record& record);
