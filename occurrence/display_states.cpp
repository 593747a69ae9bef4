// Instance display states and colour: whether each instance of an occurrence tree is shown,
// decided from the display states of the placement records above it, the display mode and switch
// of the model's current settings and the instance's depth in its tree; the shown flag of an
// instance's flags word and the display side's hooks; the colour an instance is drawn in when its
// colour comes from its content.
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "app/nodes.h"
#include "archive/entries.h"
#include "archive/listings.h"
#include "archive/restore.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "occurrence/engine_inner.h"
#include "occurrence/instance_display.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"

namespace {
// The settings' display mode taken as given, not read from the settings record.
constexpr std::int32_t MODE_NOT_SET = -99;
// The node pair attached to the settings entity when the display side asks for it after a hide.
constexpr std::int32_t SETTINGS_NODE_PAIR[2] = {1, 0};
constexpr std::int32_t COMPOUND_REFERENCE = 3;
// Colours an instance takes from its content lie in the drawing colours 1 to 15; 2 is the colour
// of an instance whose content gives none.
constexpr std::int32_t COLOUR_FIRST = 1;
constexpr std::int32_t COLOUR_LAST = 15;
constexpr std::int32_t COLOUR_NONE_GIVEN = 2;
// Trees are never deeper than this; a damaged ancestry cannot loop.
constexpr std::int32_t TREE_DEPTH_LIMIT = 4096;

struct DisplayStates {
    // Read by instance_display_reset, where 0 stores the shown state in a placement record, 2 the
    // hidden-below state and any other value the hidden state.
    std::int32_t mode_value = 0;  // the session's display mode value for placement resets
};
constinit DisplayStates display_states;

// The display mode (settings word 5) and switch (word 6) of the current model's settings.
struct SettingsWords {
    // Stays 0 when the model gives no settings entity; mode and switch then keep their 0 defaults,
    // which the rules below treat as nothing to apply.
    entity_tag listing = 0;
    std::int32_t mode = 0;
    std::int32_t switch_value = 0;
};
}  // namespace

using occurrence_engine::handle_of;
using occurrence_engine::is_instance;
using occurrence_engine::is_placement_record;

// ---- The flags word ---------------------------------------------------------------------------

static attr_key flags_key(const persistent_object* instance) {
    // Callers pass null for tag 0, so this test must come before class_id is read.
    if (!is_instance(instance)) return ATTR_KEY_NONE;
    return attr_key_by_name(instance->class_id, INSTANCE_FLAGS_ATTRIBUTE);
}

// A result of 0 can mean an empty flags word, tag 0 or an object that is not an instance; callers
// cannot tell these apart.
std::int32_t instance_flag_word(std::uint32_t tag) {
    const persistent_object* instance = tag == 0 ? nullptr : occurrence_object(tag);
    const attr_key key = flags_key(instance);
    return key == ATTR_KEY_NONE ? 0 : attr_int_get(instance, key);
}

// Does nothing when the tag is 0 or names something other than an instance, matching the reader
// above, which gives 0 there.
void instance_flag_word_set(std::uint32_t tag, std::int32_t word) {
    persistent_object* instance = tag == 0 ? nullptr : occurrence_object(tag);
    const attr_key key = flags_key(instance);
    if (key != ATTR_KEY_NONE) attr_int_set(instance, key, word);
}

// ---- Small readers ------------------------------------------------------------------------------

static SettingsWords settings_words() {
    SettingsWords words;
    current_settings_load(&words.listing);
    // A failed load is followed by a store, so reading the settings can also write to the current
    // model. The listing is tested again because the store may leave it 0 too.
    if (words.listing == 0) store_current_settings_record(&words.listing);
    if (words.listing == 0) return words;
    get_attr877574_word5(words.listing, &words.mode);
    get_attr877574_word6(words.listing, &words.switch_value);
    return words;
}

std::int32_t placement_display_mode_get() {
    return display_states.mode_value;
}
void placement_display_mode_set(std::int32_t mode) {
    display_states.mode_value = mode;
}

std::int32_t placement_display_state(std::uint32_t record) {
    const persistent_object* object = record == 0 ? nullptr : occurrence_object(record);
    // The stub test precedes the word read, so a stub answers 0 just as a missing record does.
    if (!is_placement_record(object) || object_is_stub(object) != 0) return 0;
    return static_cast<std::int32_t>(object_word(object, RECORD_WORD_DISPLAY_STATE) & 0xFFFF);
}

void placement_display_state_set(std::uint32_t record, std::int32_t state) {
    persistent_object* object = record == 0 ? nullptr : occurrence_object(record);
    if (!is_placement_record(object))
        report_error(__FILE__, __LINE__, "%u is no placement record", record);
    // Only 16 bits of the state are kept: -1 is stored as 0xFFFF and placement_display_state gives
    // it back as 65535, so negative states do not survive the round trip.
    object_word_set(object, RECORD_WORD_DISPLAY_STATE, static_cast<std::uint32_t>(state) & 0xFFFF);
}

void instance_state16_set(std::uint32_t instance) {
    persistent_object* object = occurrence_object(instance);
    if (is_instance(object)) occurrence_engine::instance_state_add(object, INSTANCE_STATE_16);
}
bool instance_state16_test(std::uint32_t instance) {
    const persistent_object* object = occurrence_object(instance);
    return is_instance(object) && occurrence_engine::instance_state_has(object, INSTANCE_STATE_16);
}

// Gives 0 for 0 as well as for a root, so calls can be nested to ask for a grandparent without
// testing the step between.
static std::uint32_t display_parent_of(std::uint32_t instance) {
    return instance == 0 ? 0 : instance_parent_handle(instance);
}

// Climbs until the grandparent is 0, which leaves the ancestor directly below the root, and
// returns that ancestor's placement record. For a chain R, A, B, C, starting at C moves to B and
// then to A, where the parent of R is 0, so the record of A is returned. A child of the root
// yields its own record.
std::uint32_t top_placement_of(persistent_object* instance) {
    std::uint32_t at = handle_of(instance);
    if (display_parent_of(at) == 0)
        report_error(__FILE__, __LINE__, "the root instance %u has no placement", at);
    for (std::int32_t depth = 0;
         depth < TREE_DEPTH_LIMIT && display_parent_of(display_parent_of(at)) != 0; ++depth)
        at = display_parent_of(at);
    return path_key_of(at);
}

// ---- Showing and hiding ------------------------------------------------------------------------

bool instance_show(std::uint32_t instance, std::int32_t) {
    (void)set_entity_flag_0x20(instance, 1);
    // The flag is already set when the hook runs, so display code called from it sees the instance
    // as shown.
    instance_show_hook(&instance);
    return true;
}

void instance_hide(persistent_object* instance) {
    std::uint32_t handle = handle_of(instance);
    // If the display side already counts the instance as hidden, the flag, the mark and the
    // settings are all left as they are. Showing has no such early exit and runs its hook on each
    // call.
    if (instance_hide_test(&handle)) return;
    const SettingsWords settings = settings_words();
    (void)set_entity_flag_0x20(handle, 0);
    instance_hide_mark(&handle);
    // Filled by instance_hide_apply to ask for the node pair; starting at 0 means no attachment
    // unless the call requests one.
    std::uint8_t attach = 0;
    instance_hide_apply(settings.listing, &attach);
    if (attach != 0 && settings.listing != 0)
        entity_node_attach_pair(&settings.listing, SETTINGS_NODE_PAIR);
}

static void show_or_hide(persistent_object* instance, bool shown) {
    if (shown)
        (void)instance_show(handle_of(instance), 0);
    else
        instance_hide(instance);
}

// Three levels follow different rules: the root is shown, a direct child follows the switch or its
// own record, and anything deeper follows the record of its ancestor just below the root. With
// that record at PLACEMENT_HIDDEN the child is hidden but its descendants are shown;
// PLACEMENT_HIDDEN_BELOW hides both.
void instance_display_decide(persistent_object* instance, std::uint32_t root) {
    const std::uint32_t handle = handle_of(instance);
    if (handle == root) {
        show_or_hide(instance, true);
        return;
    }
    const bool child_of_root = display_parent_of(handle) == root;
    // The switch is tested second so that settings, whose reading may store a record, are not
    // fetched here for deeper instances. The current container must already be the one whose
    // settings apply.
    if (child_of_root && settings_words().switch_value != 0) {
        show_or_hide(instance, true);
        return;
    }
    if (child_of_root) {
        show_or_hide(instance, placement_display_state(path_key_of(handle)) == PLACEMENT_SHOWN);
        return;
    }
    show_or_hide(instance,
                 placement_display_state(top_placement_of(instance)) != PLACEMENT_HIDDEN_BELOW);
}

// ---- Walks over definitions --------------------------------------------------------------------

namespace {
// Makes a container current for the length of a walk, also when the walk unwinds.
class CurrentContainer {
public:
    // The initialiser saves the old container before the body replaces it; reading it after the
    // set would make the destructor restore the wrong one.
    explicit CurrentContainer(std::uint32_t container) : saved_(current_container()) {
        set_current_container_raw(container);
    }
    ~CurrentContainer() { set_current_container_raw(saved_); }
    // A copy would restore the saved container a second time, at the end of its own life, so
    // copying is ruled out.
    CurrentContainer(const CurrentContainer&) = delete;
    CurrentContainer& operator=(const CurrentContainer&) = delete;

private:
    std::uint32_t saved_;
};

using tree_visit_fn = void (*)(persistent_object* instance, display_visit_context* context);
}  // namespace

static persistent_object* display_definition_root(std::uint32_t definition) {
    const persistent_object* object = occurrence_object(definition);
    if (!occurrence_engine::is_definition(object)) return nullptr;
    // A definition without a tree gives null here, which walked_container turns into 0 so that
    // callers skip it.
    return object_at(object_word(object, DEFINITION_WORD_ROOT));
}

// The container of a definition whose tree the display walks: 0 when the container is marked
// (its records are read as a class only) or the definition has no tree.
static std::uint32_t walked_container(std::uint32_t definition) {
    if (display_definition_root(definition) == nullptr) return 0;
    const std::uint32_t container = owner_id_of(definition);
    return container == 0 || entity_flags_bit5(container) != 0 ? 0 : container;
}

// Visits the definition's tree in depth-first order with its container current, then the trees of
// every definition that places it, each definition once.
static void definitions_walk(std::uint32_t definition, display_visit_context* context,
                             tree_visit_fn visit) {
    // A stack of definitions still to visit. One may wait here several times; the seen list is
    // checked on removal. If D is placed by E and F, and both are placed by G, G is pushed twice
    // but walked once, and placement cycles end as well.
    std::vector<std::uint32_t> pending{definition};
    std::vector<std::uint32_t> seen;
    while (!pending.empty()) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        seen.push_back(at);
        // A definition whose own tree is skipped still has its placing definitions queued below,
        // so the walk passes through it.
        if (const std::uint32_t container = walked_container(at); container != 0) {
            CurrentContainer current(container);
            persistent_object* root = display_definition_root(at);
            // Set before the first visit because visitors recognise the root and its children by
            // this handle; a root value supplied by the caller is overwritten.
            context->root = handle_of(root);
            // The root itself is visited first. The next instance is looked up after the visit, so
            // a visitor must leave the instance and its place in the chain intact.
            for (persistent_object* instance = root; instance != nullptr;
                 instance = instance_chain_next(root, instance))
                visit(instance, context);
        }
        // The previous container is current again by this point, since the guard ended with the
        // block above.
        std::int32_t count = 0;
        std::uint32_t* placing = nullptr;
        placing_definitions_sorted(at, &count, &placing);
        // Pushed in reverse so that the first of the sorted list is popped next: for A, B the
        // stack receives B then A, and A with its own placing definitions comes before B.
        for (std::int32_t k = count - 1; k >= 0; --k) pending.push_back(placing[k]);
        // The array is handed over by placing_definitions_sorted and must be released on each turn
        // of the loop.
        mem_free(placing);
    }
}

static void decide_visit(persistent_object* instance, display_visit_context* context) {
    // With any pass other than 1, instances already flagged as shown are left alone and just the
    // others are decided; pass 1 decides them all again.
    if (context->pass != 1 && instance_flag_0x20_get(handle_of(instance)) != 0) return;
    instance_display_decide(instance, context->root);
}

// The visitor uses just the pass and the root from the context, and the walk supplies the root, so
// the caller's pass is what matters.
void definition_display_apply(std::uint32_t definition, display_visit_context* context) {
    definitions_walk(definition, context, decide_visit);
}

// The settings rules of one instance; context->word holds the reference root found under the
// switch.
static void settings_visit(persistent_object* instance, display_visit_context* context) {
    const std::uint32_t handle = handle_of(instance);
    const std::uint32_t root = context->root;
    // Neither the root's flag nor a placement is touched, since the root has no placement record
    // to hold a state.
    if (handle == root) return;
    const bool child_of_root = display_parent_of(handle) == root;
    const std::int32_t mode = context->mode;
    if (context->switch_value != 0) {
        if (child_of_root) {
            persistent_object* target = occurrence_object(proxy_target_of_object(instance));
            // A child whose target is missing or has no content keeps its present display, and the
            // remembered reference root is not replaced.
            if (target == nullptr || target_has_content(target) == 0) return;
            // Remembered for the deeper instances: depth-first order brings this child before its
            // descendants, which compare their paths against this root in mode 0.
            context->word =
                static_cast<std::int32_t>(first_member_handle(proxy_target_of_object(instance)));
            show_or_hide(instance, true);
            return;
        }
        // Under the switch, mode 0 hides a deeper instance when its counterpart in the reference
        // tree is hidden, mode 1 hides the grandchildren of the root but shows what lies below
        // them, and any other mode hides all deeper instances.
        bool hidden = true;
        if (mode == 0)
            hidden = instance_shares_path_with(handle, static_cast<std::uint32_t>(context->word));
        else if (mode == 1)
            hidden = display_parent_of(display_parent_of(handle)) == root;
        show_or_hide(instance, !hidden);
        return;
    }
    // With the switch off, mode 0 changes nothing. Other modes clear the shown flag directly,
    // without the hide hooks, and record states that a later deciding pass turns into showing or
    // hiding.
    if (mode == 0) return;
    (void)set_entity_flag_0x20(handle, 0);
    // Mode 1 marks just the child's own placement as hidden, while other nonzero modes also hide
    // what is below it. In mode 2 deeper instances write the same state to the record of their top
    // ancestor.
    if (child_of_root)
        placement_display_state_set(path_key_of(handle),
                                    mode == 1 ? PLACEMENT_HIDDEN : PLACEMENT_HIDDEN_BELOW);
    else if (mode == 2)
        placement_display_state_set(top_placement_of(instance), PLACEMENT_HIDDEN_BELOW);
}

// At each definition's root the settings of its model are read.
static void settings_definition_visit(persistent_object* instance, display_visit_context* context) {
    // The root comes first in each tree, so settings are refreshed before its other instances are
    // handled, and clearing the word keeps a reference root from passing into the next definition.
    if (handle_of(instance) == context->root) {
        const SettingsWords settings = settings_words();
        context->mode = settings.mode;
        context->switch_value = settings.switch_value;
        context->word = 0;
    }
    settings_visit(instance, context);
}

// Works in two passes: the first writes flags and placement states from the settings, the second
// decides each instance again from those states. The second runs only if the starting definition's
// settings have the switch off and a nonzero mode.
void occurrence_tree_update(std::uint32_t definition) {
    display_visit_context context{0, 0, 0, 0, 0, 1};
    definitions_walk(definition, &context, settings_definition_visit);
    const std::uint32_t container = walked_container(definition);
    if (container == 0) return;
    SettingsWords settings;
    {
        // The block limits the container change to reading the settings; the walk that follows
        // makes its own containers current.
        CurrentContainer current(container);
        settings = settings_words();
    }
    if (settings.listing == 0 || settings.switch_value != 0 || settings.mode == 0) return;
    display_visit_context reset{0, 0, MODE_NOT_SET, MODE_NOT_SET, 1, 1};
    definition_display_apply(definition, &reset);
}

bool definition_display_matches(std::uint32_t definition) {
    const std::uint32_t container = walked_container(definition);
    if (container == 0) return true;
    CurrentContainer current(container);
    const std::int32_t mode = settings_words().mode;
    // These are the states settings_visit writes to children of the root in modes 1 and 2. Other
    // modes have no state to compare, so the answer is true without reading a placement.
    const std::int32_t expected = mode == 1   ? PLACEMENT_HIDDEN
                                  : mode == 2 ? PLACEMENT_HIDDEN_BELOW
                                              : 0;
    if (expected == 0) return true;
    bool answer = true;
    persistent_object* root = display_definition_root(definition);
    for (persistent_object* child = occurrence_engine::child_after(root, nullptr); child != nullptr;
         child = occurrence_engine::child_after(root, child))
        answer = placement_display_state(path_key_of(handle_of(child))) == expected;
    return answer;
}

void instance_display_reset(const std::uint32_t* instance) {
    (void)set_entity_flag_0x20(*instance, 0);
    const std::uint32_t record = path_key_of(*instance);
    // A record outside the current container is not written: the call then ends with just the
    // instance's flag cleared.
    if (record == 0 || current_container() != handle_container(record)) return;
    // This is the session's mode, not the model's settings mode. With 2, for example, the record
    // becomes PLACEMENT_HIDDEN_BELOW, and the walk then hides the instances under that placement
    // as well as the placed one, unless the switch shows the latter.
    const std::int32_t mode = placement_display_mode_get();
    placement_display_state_set(record, mode == 0   ? PLACEMENT_SHOWN
                                        : mode == 2 ? PLACEMENT_HIDDEN_BELOW
                                                    : PLACEMENT_HIDDEN);
    display_visit_context context{0, 0, MODE_NOT_SET, MODE_NOT_SET, 1, 1};
    // Starts at the definition owning the record and goes on to those placing it, since the
    // changed state can alter the display in their trees too.
    definition_display_apply(placement_record_owner(record), &context);
}

static std::uint8_t show_visit(std::uint32_t instance, void*) {
    (void)instance_show(instance, 0);
    return 1;
}

void instance_display_show(const std::uint32_t* instance) {
    (void)set_entity_flag_0x20(*instance, 1);
    const std::uint32_t record = path_key_of(*instance);
    if (record == 0 || current_container() != handle_container(record)) return;
    placement_display_state_set(record, PLACEMENT_SHOWN);
    // Shows the whole subtree directly, without consulting instance_display_decide, so placement
    // states recorded further down do not hold anything back.
    instance_subtree_visit(*instance, show_visit, nullptr);
}

void instance_display_update(std::uint32_t instance) {
    persistent_object* object = occurrence_object(instance);
    if (!is_instance(object)) return;
    // The tree's root stands for its definition, so the definition is reached from any instance by
    // climbing to the root first.
    const std::uint32_t definition = proxy_target_of_object(occurrence_engine::root_of(object));
    const std::uint32_t container = walked_container(definition);
    if (container == 0) return;
    // Needed before deciding, because instance_display_decide reads the settings of whichever
    // container is current.
    CurrentContainer current(container);
    // An instance already flagged as shown is left alone, so this call does not hide it.
    if (instance_flag_0x20_get(instance) == 0)
        instance_display_decide(object, handle_of(display_definition_root(definition)));
}

// ---- Shared placements ------------------------------------------------------------------------

bool instance_paths_match(std::uint32_t a, std::uint32_t b, std::int32_t) {
    // Climbs both paths together until b reaches its root, requiring the same placement record at
    // each level. For a at R/X/p/q and b at S/p/q, q and p are compared, leaving a at X and b at
    // S.
    for (std::int32_t depth = 0; depth < TREE_DEPTH_LIMIT && display_parent_of(b) != 0; ++depth) {
        if (a == 0 || path_key_of(a) != path_key_of(b)) return false;
        a = display_parent_of(a);
        b = display_parent_of(b);
    }
    // After the climb a must stand directly below its own root, so its path is exactly one level
    // longer than that of b. In the example X passes because its parent R has no parent.
    return a != 0 && display_parent_of(a) != 0 && display_parent_of(display_parent_of(a)) == 0;
}

bool instance_shares_path_with(std::uint32_t instance, std::uint32_t reference_root) {
    const std::uint32_t record = path_key_of(instance);
    const persistent_object* record_object = record == 0 ? nullptr : occurrence_object(record);
    // A missing or stub record answers false, meaning not hidden, before its instances are asked
    // for.
    if (record_object == nullptr || object_is_stub(record_object) != 0) return false;
    std::int32_t count = 0;
    std::uint32_t* realising = placement_record_instances(record, &count);
    std::uint32_t last = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        last = realising[k];
        // The root is compared first, so the level-by-level path comparison runs only for
        // instances in the reference tree.
        if (handle_of(occurrence_engine::root_of(occurrence_object(last))) == reference_root &&
            instance_paths_match(instance, last, 0))
            break;
    }
    mem_free(realising);
    // The handle is a copy, so it outlives the freed array. It is 0 when the record has no
    // instances, and the answer is then false.
    return last != 0 && instance_hide_test(&last);
}

// ---- Colour ------------------------------------------------------------------------------------

static std::int32_t own_colour(std::uint32_t tag) {
    // Starts zeroed because the read's result is dropped: if the read fills nothing in, the colour
    // is 0, which lies outside the drawing colours.
    entity_properties properties{};
    (void)entity_read_properties(tag, 0, &properties);
    return properties.first_value;
}

static bool drawing_colour(std::int32_t colour) {
    return colour >= COLOUR_FIRST && colour <= COLOUR_LAST;
}

// The colour of the first compound reference (type 70, subtype 3) of the container in bucket
// order; 0 when it has none.
static std::int32_t first_reference_colour(std::uint32_t container) {
    std::int32_t class_code = CLASS_COMPOUND.value;
    // A cursor of 0 starts the iteration and comes back as 0 when the class has no more entities.
    // The search ends at the first matching reference even if its colour is 0, which the caller
    // treats as none found.
    entity_tag cursor = 0;
    for (class_iter_next(&container, &class_code, &cursor); cursor != 0;
         class_iter_next(&container, &class_code, &cursor))
        if (entity_subtype(cursor) == COMPOUND_REFERENCE) return own_colour(cursor);
    return 0;
}

static std::int32_t instance_colour_at(std::uint32_t instance, std::int32_t depth) {
    const std::int32_t override_value = override_colour_get_alt();
    // Decided before any content is examined: an instance not shown by its group takes the
    // override colour.
    if (!instance_shows_by_group(instance)) return override_value;
    const std::int32_t own = own_colour(instance);
    const persistent_object* object = occurrence_object(instance);
    // The instance keeps its own colour, without a range check, when its lowest placement flag is
    // set or that colour already equals the override; content counts only after this.
    if ((object_word(object, INSTANCE_WORD_PLACEMENT_FLAGS) & 1) != 0 || own == override_value)
        return own;
    // Only a root asks the container of its definition for a reference colour; nested instances go
    // straight to their members.
    if (display_parent_of(instance) == 0) {
        const std::int32_t colour = first_reference_colour(owner_id_of(proxy_target(instance)));
        if (colour != 0) return colour;
    }
    bool instance_given = false;
    std::int32_t from_instances = 0;
    bool other_given = false;
    std::int32_t from_others = 0;
    for (std::uint32_t member = instance_member_next(instance, 0); member != 0;
         member = instance_member_next(instance, member)) {
        if (is_instance_handle(member) != 0) {
            // Once one nested instance has given a colour other than the override, later ones are
            // skipped. The depth test bounds the recursion in a damaged tree.
            if (instance_given || depth >= TREE_DEPTH_LIMIT) continue;
            from_instances = instance_colour_at(member, depth + 1);
            instance_given = from_instances != override_value;
            continue;
        }
        const std::int32_t colour = own_colour(member);
        if (colour == override_value) continue;
        // A compound member with a colour of its own ends the search at once, even after a nested
        // instance has given a colour.
        if (entity_type(member) == CLASS_COMPOUND.value) return colour;
        // Only the first such member counts. With member colours 40 and then 5, neither the
        // override, 40 is kept and later rejected as out of range; 5 is not tried.
        if (!other_given) from_others = colour;
        other_given = true;
    }
    // A nested instance's colour goes ahead of other members and is passed up unchecked. Failing
    // that, with a member colour of 40, an own colour of 7 gives 7, and an own colour of 0 gives
    // 2.
    if (instance_given) return from_instances;
    if (other_given && drawing_colour(from_others)) return from_others;
    if (drawing_colour(own)) return own;
    return COLOUR_NONE_GIVEN;
}

std::int32_t instance_colour(std::uint32_t instance) {
    return instance_colour_at(instance, 0);
}
