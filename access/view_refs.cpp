// View entities and references: the root reference of a view (class 60) and the views of a root,
// re-rooting under the view's binding mode, the definition references that bind definitions to
// the views that hold them, the owner chain of an entity, and the reference closure that the
// occurrence layer follows.
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "access/attr_rows_inner.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/handles.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"

namespace {
// Holds the instance class, not CLASS_VIEW: owner_definition_ref_present uses it to recognise
// instances.
constexpr std::int32_t NAMED_VIEW_CLASS = CLASS_INSTANCE.value;
// Binding modes of a view: free, fixed; any other value is fixed unless the caller allows it.
constexpr std::int32_t BINDING_FREE = 0;
constexpr std::int32_t BINDING_FIXED = 1;
// What the reference iterator answers for the references the closure follows: counted
// references (inverse mode 2, answered plus 1) of reference kind 3 (answered plus 1).
constexpr std::int32_t CLOSURE_MODE = 3;
constexpr std::int32_t CLOSURE_KIND = 4;
// The binding mode of a view (one int).
constexpr attribute_key VIEW_BINDING = attribute_key_make_plain(986, 1, VALUE_TYPE_INT32);

attribute_key slot_key(std::int32_t slot) {
    return attribute_key_of_slot(slot);
}
std::int32_t binding_mode(entity_tag view) {
    const attribute_key key = VIEW_BINDING;
    // A view without a stored mode counts as free, so it can be re-rooted without the caller's
    // allow flag.
    if (rows_of(view, key) == 0) return BINDING_FREE;
    const std::int32_t row = 1, position = 1, one = 1;
    std::int32_t mode = BINDING_FREE;
    attr_get_ints(&view, &key, &row, &position, &one, &mode);
    return mode;
}

}  // namespace

entity_tag instance_definition_resolve(entity_tag tag) {
    return instance_definition(tag);
}

// ---- The root of a view -----------------------------------------------------------------------

std::uint32_t class60_ref_get(std::uint32_t view) {
    const attribute_key key = slot_key(KEY_SLOT_VIEW_ROOT);
    const std::int32_t rows = rows_of(view, key);
    // 0 stands for "no root" to the callers here, which test it before they delete or move a root.
    if (rows == 0) return 0;
    if (rows > 1) report_error(__FILE__, __LINE__, "view %u has %d roots", view, rows);
    const std::int32_t row = 1;
    entity_tag root = 0;
    attr_get_ref(&view, &key, &row, &root);
    return root;
}

std::int32_t view_ref_present(entity_tag view) {
    return class60_ref_get(view) != 0 ? 1 : 0;
}

// Drops row 1 whichever root it holds, so the caller first makes sure that there is a row;
// entity_class60_ref_check does so by testing the current root.
void view_ref_delete_row(entity_tag, entity_tag view) {
    const attribute_key key = slot_key(KEY_SLOT_VIEW_ROOT);
    const std::int32_t row = 1;
    attr_delete_ref_row_guarded(&view, &key, &row);
}

// Inserts without looking for a root already there. The old one has to be deleted first, or the
// view ends up with two rows and class60_ref_get reports an error. The inverse key passed along is
// the one under which view_members_count and view_members_for_each read the views of a root.
void view_ref_attach(entity_tag root, entity_tag view) {
    const attribute_key key = slot_key(KEY_SLOT_VIEW_ROOT);
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t row = 1, one = 1;
    attr_insert_refs(&view, &key, &inverse, &row, &one, &root);
}

std::int32_t view_binding_get(entity_tag view) {
    return binding_mode(view);
}

void view_binding_set(entity_tag view, std::int32_t mode) {
    const attribute_key key = VIEW_BINDING;
    const std::int32_t row = 1, one = 1;
    // The first mode has to be appended, since there is no row to overwrite; later ones replace
    // row 1, so the attribute stays at one row.
    if (rows_of(view, key) == 0) {
        std::int32_t first = 0;
        attr_append_ints(&view, &key, &one, &mode, &first);
        return;
    }
    attr_put_int_rows(&view, &key, &row, &one, &mode);
}

// Replaces, sets or removes the root of a view, despite being named a check. The class and the
// binding mode are tested before the old root is touched. A request whose root is 0 only detaches
// the view.
std::int32_t entity_class60_ref_check(view_reroot_request request) {
    if (entity_class_code(&request.view) != CLASS_VIEW.value)
        report_error(__FILE__, __LINE__, "entity %u is not a view", request.view);
    const entity_tag root = class60_ref_get(request.view);
    const std::int32_t mode = binding_mode(request.view);
    // Mode 1 refuses even when allow is set, while another nonzero mode refuses only without it:
    // mode 2 with allow 0 is an error, mode 2 with allow 1 goes on, and mode 1 with allow 1 is
    // still an error.
    if (mode == BINDING_FIXED || (mode != BINDING_FREE && request.allow == 0))
        report_error_code(__FILE__, __LINE__, VIEW_BINDING_FIXED, "view %u is bound to its root %u",
                          request.view, root);
    // The old row goes before the new one is inserted, which keeps the view at a single root.
    if (root != 0) view_ref_delete_row(root, request.view);
    if (request.root != 0) view_ref_attach(request.root, request.view);
    return 0;
}

// Takes the root first, whereas the request starts with the view; swapping the two tags would
// compile unnoticed.
std::int32_t entity_class60_ref_check_a(entity_tag root, entity_tag view, std::int32_t allow) {
    return entity_class60_ref_check({view, root, allow, 0});
}
// Root 0 in the request makes this the detaching form.
std::int32_t entity_class60_ref_check_b(entity_tag view, std::int32_t allow) {
    return entity_class60_ref_check({view, 0, allow, 0});
}

// The source keeps its root: only the target is re-rooted. With allow 0, a target in a mode other
// than free is refused, and a source without a root leaves the target as it was.
void view_ref_move(entity_tag from, entity_tag to) {
    const entity_tag root = class60_ref_get(from);
    if (root != 0) (void)entity_class60_ref_check({to, root, 0, 1});
}

std::int32_t view_members_count(entity_tag root) {
    return rows_of(root, attribute_key_inverse(slot_key(KEY_SLOT_VIEW_ROOT)));
}

std::int32_t view_members_for_each(entity_tag root, view_visit_fn callback, void* user) {
    // Works on a copy of the list, so a callback may re-root or detach the views it is given.
    const std::vector<entity_tag> views =
        refs_of(root, attribute_key_inverse(slot_key(KEY_SLOT_VIEW_ROOT)));
    // The size survives only when the list is empty, so a root without views answers 0. Otherwise
    // the last callback's answer wins and earlier ones are dropped without stopping the walk:
    // answers 5, 0, 2 return 2.
    std::int32_t result = static_cast<std::int32_t>(views.size());
    for (const entity_tag view : views) result = callback(view, user);
    return result;
}

std::int32_t class60_ref_matches_proxy(entity_tag view, entity_tag handle) {
    // A handle that is not a proxy has no root to compare, so it matches whatever the view.
    if (is_proxy_handle(handle) == 0) return 1;
    return class60_ref_get(view) == proxy_root_get(handle) ? 1 : 0;
}

// ---- Definition references --------------------------------------------------------------------

std::int32_t definition_ref_index(entity_tag definition, entity_tag view) {
    // The answer is a row number counted from 1, which definition_ref_remove passes on as the row
    // to delete: in the list A, B, C, view B gives 2. 0 means that the view is not listed.
    const std::vector<entity_tag> views = refs_of(definition, slot_key(KEY_SLOT_DEFINITION_VIEWS));
    for (std::size_t k = 0; k < views.size(); ++k)
        if (views[k] == view) return static_cast<std::int32_t>(k) + 1;
    return 0;
}

// The entity is resolved to its definition first, because the references are kept there.
std::int32_t definition_ref_present(entity_tag entity, entity_tag view) {
    return definition_ref_index(instance_definition_resolve(entity), view) > 0 ? 1 : 0;
}

std::int32_t owner_definition_ref_present(entity_tag entity, entity_tag view) {
    entity_tag tested = 0;
    // An instance with a nonzero subtype is tested itself; failing that, a proxy is tested through
    // its owner. An entity that is neither leaves tested at 0 and answers 0.
    if (entity_class_code(&entity) == NAMED_VIEW_CLASS && entity_subtype_code(&entity) != 0)
        tested = entity;
    else if (is_proxy_handle(entity) != 0)
        tested = owner_handle(entity);
    return tested != 0 ? definition_ref_present(tested, view) : 0;
}

// ---- Attaching entities under a view's root -----------------------------------------------------

entity_tag entity_ref_attach_mode(entity_tag view, entity_tag target, std::int32_t mode) {
    // The resolved target is also what the function returns, so callers go on with the definition
    // rather than the tag they passed.
    target = instance_definition_resolve(target);
    if (is_proxy_handle(target) == 0) return target;
    const entity_tag root = class60_ref_get(view);
    // Mode 0 takes the first variant and other values the second; adding a definition reference
    // uses 0 and removing one uses 1.
    if (mode == 0)
        occurrence_under_root_a(root, target);
    else
        occurrence_under_root_b(root, target);
    return target;
}
entity_tag entity_ref_attach(entity_tag view, entity_tag target) {
    return entity_ref_attach_mode(view, target, 0);
}
entity_tag entity_ref_attach_b(entity_tag view, entity_tag target) {
    return entity_ref_attach_mode(view, target, 1);
}

void definition_ref_add(entity_tag entity, entity_tag view) {
    const entity_tag definition = instance_definition_resolve(entity);
    // A view already listed ends the call here, so repeated adds neither duplicate the row nor
    // visit the items again.
    if (definition_ref_index(definition, view) > 0) return;
    const attribute_key key = slot_key(KEY_SLOT_DEFINITION_VIEWS);
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t row = 1, one = 1;
    attr_insert_refs(&definition, &key, &inverse, &row, &one, &view);
    // The trailing 0 marks an addition; definition_ref_remove makes the same visit with 1. In
    // both, the stored reference is changed before the items are visited.
    visit_entity_items(entity_ref_attach(view, entity), view, 0);
}

void definition_ref_remove(entity_tag entity, entity_tag view) {
    const entity_tag definition = instance_definition_resolve(entity);
    const std::int32_t row = definition_ref_index(definition, view);
    // Nothing was bound, so the items must not be visited for a removal either.
    if (row == 0) return;
    const attribute_key key = slot_key(KEY_SLOT_DEFINITION_VIEWS);
    attr_delete_ref_row_guarded(&definition, &key, &row);
    visit_entity_items(entity_ref_attach_mode(view, entity, 1), view, 1);
}

// Reads the relation from the view's side, through the inverse of the key that definition_ref_add
// writes.
std::vector<entity_tag> definition_refs_get(entity_tag view) {
    return refs_of(view, attribute_key_inverse(slot_key(KEY_SLOT_DEFINITION_VIEWS)));
}

void definition_refs_copy(entity_tag from, entity_tag to) {
    // Definitions that the target already lists are skipped by definition_ref_add, and the source
    // keeps its own references.
    for (const entity_tag definition : definition_refs_get(from))
        definition_ref_add(definition, to);
}

// ---- Owners -------------------------------------------------------------------------------------

std::uint32_t entity_owner_chain_ref(std::uint32_t tag) {
    // The first nonzero link wins, so the order of these lookups decides the owner; the last one
    // is tried only for named notes.
    entity_tag owner = chain_ref_three(tag);
    if (owner == 0) owner = chain_ref_member(tag);
    if (owner == 0 && entity_class_code(&tag) == CLASS_NOTE.value &&
        entity_subtype_code(&tag) == NOTE_NAMED)
        owner = chain_ref_two(tag);
    return owner;
}

std::int32_t entity_owner_chain_is_proxy(std::uint32_t tag) {
    const std::uint32_t owner = entity_owner_chain_ref(tag);
    return owner != 0 && is_proxy_handle(owner) != 0 ? 1 : 0;
}

std::uint32_t entity_reference_holder(std::uint32_t tag) {
    return instance_definition_resolve(tag);
}

// ---- The reference closure --------------------------------------------------------------------

// The counted references of kind 3 of the entity, in attribute and row order.
static std::vector<entity_tag> closure_step(entity_tag tag) {
    std::vector<entity_tag> found;
    const std::uint32_t iterator = entity_ref_iter_open(tag);
    if (iterator == 0) return found;
    for (;;) {
        attribute_key key = 0;
        std::int32_t kind = 0, mode = 0, mark = 0, count = 0;
        entity_ref_attr_next(tag, iterator, &key, &kind, &mode, &mark, &count);
        if (key == 0) break;
        // Only the closure's own kind of reference passes, and a count of 0 must not reach the row
        // read below.
        if (mode != CLOSURE_MODE || kind != CLOSURE_KIND || count <= 0) continue;
        std::vector<entity_tag> rows(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        attr_get_ref_rows(&tag, &key, &first, &count, rows.data());
        // Empty rows are left out, so the closure never lists or follows tag 0.
        for (const entity_tag row : rows)
            if (row != 0) found.push_back(row);
    }
    return found;
}

// Depth first: each entity's references, then the references of each of them in order. An entity
// reached again is listed again but its references are not followed a second time, so that a
// cycle ends.
void ref_closure_collect(std::uint32_t tag, std::int32_t* count_out, std::uint32_t** tags_out) {
    std::vector<entity_tag> result;
    // The start counts as expanded from the outset, so it is listed only if a reference leads back
    // to it. If A refers to B and C, B to C, and C to A, the result is B, C, C, A: the second C
    // and the returning A are listed but not followed again.
    std::unordered_set<entity_tag> expanded{tag};
    struct Frame {
        std::vector<entity_tag> refs;
        std::size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({closure_step(tag), 0});
    result.insert(result.end(), stack.back().refs.begin(), stack.back().refs.end());
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.refs.size()) {
            stack.pop_back();
            continue;
        }
        // The tag is copied and the position advanced before the push_back below, which may move
        // the frames and leave top dangling.
        const entity_tag at = top.refs[top.next++];
        if (!expanded.insert(at).second) continue;
        std::vector<entity_tag> refs = closure_step(at);
        result.insert(result.end(), refs.begin(), refs.end());
        stack.push_back({std::move(refs), 0});
    }
    *count_out = static_cast<std::int32_t>(result.size());
    *tags_out = nullptr;
    // An empty closure answers count 0 and a null pointer. Otherwise the block from mem_alloc
    // passes to the caller, who has to release it.
    if (result.empty()) return;
    *tags_out = static_cast<std::uint32_t*>(
        mem_alloc(static_cast<std::int32_t>(result.size() * sizeof(std::uint32_t))));
    std::copy(result.begin(), result.end(), *tags_out);
}

// ---- The reference tree -----------------------------------------------------------------------
// The lists are read whole before any callback runs, so a callback may change them.

static entity_tag forward_link(entity_tag entry) {
    // The status of the follow is ignored; callers judge by the tag, where 0 means no link.
    entity_tag linked = 0;
    const std::int32_t forward = 1;
    (void)entity_link_follow(&entry, &linked, &forward);
    return linked;
}

void ref_tree_walk_top(ref_tree_walk_request request) {
    for (const entity_tag entry : refs_of(request.tag, slot_key(KEY_SLOT_TREE_TOP))) {
        // Empty and dead entries are passed over, and so are entries without a forward link, so
        // callbacks of this walk never receive 0.
        if (entry == 0 || handle_is_live(entry) == 0) continue;
        const entity_tag linked = forward_link(entry);
        if (linked != 0) request.callback(linked, request.user);
    }
}

void ref_tree_walk(ref_tree_walk_request request) {
    ref_tree_walk_top(request);
    // This list is fetched after the callbacks of the top walk have run, so it shows changes they
    // made to it.
    for (const entity_tag inner : refs_of(request.tag, slot_key(KEY_SLOT_TREE_INNER))) {
        if (inner == 0 || handle_is_live(inner) == 0) continue;
        // These references reach the callback as stored, without the zero and liveness tests
        // applied to the inner entity.
        for (const entity_tag reference : refs_of(inner, slot_key(KEY_SLOT_TREE_REFS)))
            request.callback(reference, request.user);
        // Unlike the top walk, this reports an empty or unlinked entry as 0, so the callback has
        // to accept a zero tag.
        for (const entity_tag entry : refs_of(inner, slot_key(KEY_SLOT_TREE_LINKED)))
            request.callback(entry != 0 ? forward_link(entry) : 0, request.user);
    }
}

void ref_tree_walk_b(ref_tree_walk_request request) {
    ref_tree_walk(request);
}

// ---- Links between model levels -----------------------------------------------------------------

void entity_link_step(entity_tag* first, entity_tag* second, std::int32_t row,
                      std::int32_t direction) {
    // Forward starts from first and ignores the row. Other directions start from second, use the
    // row to choose the link, and answer in first.
    if (direction == 1)
        model_link_forward(first, second);
    else
        model_link_backward(second, &row, first);
}

namespace {
// Handed to the visit as its user pointer, so one count runs on across the visited entities.
struct LinkWordsWalk {
    std::int32_t unit;   // the paged unit written to
    std::int32_t words;  // words written so far
};
}  // namespace

// One word per first-level row of the entity: the forward link of the entity that the row's
// model-level backward link reaches.
void occurrence_link_words_callback(std::uint32_t tag, void* user) {
    auto* walk = static_cast<LinkWordsWalk*>(user);
    const std::int32_t rows = rows_of(tag, slot_key(KEY_SLOT_TREE_TOP));
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag back = 0, self = tag;
        entity_link_step(&back, &self, row, -1);
        const auto word = static_cast<std::int32_t>(forward_link(back));
        const std::int32_t one = 1;
        // A word is written even when the link is 0, which keeps one word per row: visited
        // entities with 2, 0 and 3 rows give 5 words.
        paged_file_write_words(&walk->unit, &one, &word);
        ++walk->words;
    }
}

// Returns the number of words written, which is 0 when no visited entity has a first-level row.
std::int32_t occurrence_link_words_write(std::uint32_t tag, std::int32_t unit) {
    LinkWordsWalk walk{unit, 0};
    occurrence_visit(tag, occurrence_link_words_callback, &walk);
    return walk.words;
}
