// The session's kernel entity lists on the real kernel and store: one entry per tag added, one
// replacement pair per handle with the last old tag, a registered old tag losing its pair, a
// refresh without lists doing nothing, the lists gone after a refresh and after a session reset,
// the split of changes by kind, the links of removed items kept at trace level 1, and the nodes
// an entity belongs to with the prune of the rows of nodes that are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "occurrence/occurrence.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/kernel_words.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

bool kernel_alive(std::int32_t tag) {
    std::int32_t valid = 0;
    return kernel_entity_is_valid(tag, &valid) == 0 && valid != 0;
}

class SessionLists : public nodes_test::CurrentContainer {
protected:
    std::int32_t word(std::int32_t at) const {
        return static_cast<std::int32_t>(object_word(session_record_get(), at));
    }
    std::vector<std::uint32_t> pair_tags() const {
        return object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS));
    }
    std::vector<std::uint32_t> pair_handles() const {
        return object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    }
};

TEST_F(SessionLists, TagsAreAddedOnceAndPairsKeepTheLastOldTag) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    ASSERT_GE(faces.size(), 3u);
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    session_entity_list_add(faces[0]);
    session_entity_list_add(faces[0]);
    session_entity_list_add(faces[1]);
    ASSERT_NE(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(kernel_words_read(word(SESSION_EXTRA_ENTITIES)),
              (std::vector<std::int32_t>{faces[0], faces[1]}));

    // The handle first replaces faces[0], then faces[1]: one pair with the second old tag; the
    // session's own lists keep both replacements in order.
    const std::uint32_t first = mirror_entity_make(faces[3], COMPOUND_CLASS_MEMBER);
    const std::uint32_t second = mirror_entity_make(faces[4], COMPOUND_CLASS_MEMBER);
    session_entity_replaced(faces[0], first);
    session_entity_replaced(faces[1], first);
    session_entity_replaced(faces[2], second);
    EXPECT_EQ(pair_tags(), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(faces[1]),
                                                       static_cast<std::uint32_t>(faces[2])}));
    EXPECT_EQ(pair_handles(), (std::vector<std::uint32_t>{first, second}));
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACED_TAGS)),
              (std::vector<std::int32_t>{faces[0], faces[1], faces[2]}));
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACEMENTS)),
              (std::vector<std::int32_t>{static_cast<std::int32_t>(first),
                                         static_cast<std::int32_t>(first),
                                         static_cast<std::int32_t>(second)}));

    // Registering an old tag removes its pair from both of the model's lists.
    session_entity_register(faces[1]);
    EXPECT_EQ(pair_tags(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(faces[2])});
    EXPECT_EQ(pair_handles(), std::vector<std::uint32_t>{second});
    EXPECT_EQ(kernel_words_read(word(SESSION_ENTITY_LIST)), std::vector<std::int32_t>{faces[1]});

    // Undoing the replacement of faces[1] takes it out of the session's two lists.
    session_entity_replaced_undo(faces[1], first);
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACED_TAGS)),
              (std::vector<std::int32_t>{faces[0], faces[2]}));
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACEMENTS)),
              (std::vector<std::int32_t>{static_cast<std::int32_t>(first),
                                         static_cast<std::int32_t>(second)}));
}

TEST_F(SessionLists, ClearAndResetDeleteTheListsTheyZero) {
    session_entity_list_add(5);
    const std::vector<std::int32_t> lists = {
        word(SESSION_LISTS_MARKER), word(SESSION_ENTITY_LIST), word(SESSION_REPLACED_TAGS),
        word(SESSION_REPLACEMENTS), word(SESSION_EXTRA_ENTITIES)};
    for (const std::int32_t list : lists) EXPECT_TRUE(kernel_alive(list));
    session_entity_lists_clear();
    for (const std::int32_t list : lists) EXPECT_FALSE(kernel_alive(list));
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(word(SESSION_EXTRA_ENTITIES), 0);

    // A session reset deletes the lists whose words it clears instead of leaving them behind; the
    // extra entities' list, whose word a reset keeps, goes when the lists are made again.
    session_entity_list_add(6);
    const std::int32_t extra = word(SESSION_EXTRA_ENTITIES);
    const std::int32_t marker = word(SESSION_LISTS_MARKER);
    const std::int32_t registered = word(SESSION_ENTITY_LIST);
    session_reset();
    EXPECT_FALSE(kernel_alive(marker));
    EXPECT_FALSE(kernel_alive(registered));
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(word(SESSION_EXTRA_ENTITIES), extra);
    EXPECT_TRUE(kernel_alive(extra));
    session_entity_list_add(7);
    EXPECT_FALSE(kernel_alive(extra));
    EXPECT_EQ(kernel_words_read(word(SESSION_EXTRA_ENTITIES)), std::vector<std::int32_t>{7});
}

TEST_F(SessionLists, ARefreshWithoutListsDoesNothingAndARefreshClearsThem) {
    persistent_object* link = nullptr;
    const std::string before = store_dump();
    session_model_refresh();
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);

    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    session_entity_register(block);
    session_model_refresh();
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(link, nullptr);
}

TEST_F(SessionLists, ChangesAreSplitByKind) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    const kernel_tag tags[] = {faces[0], block, 99, faces[1]};
    const std::int32_t kinds[] = {KERNEL_FACE, KERNEL_BODY, KERNEL_EDGE, KERNEL_FACE};
    std::int32_t bodies = 0, face_list = 0, edges = 0;
    session_link_lists_split(tags, kinds, 4, &bodies, &face_list, &edges);
    EXPECT_EQ(kernel_words_read(bodies), std::vector<std::int32_t>{block});
    EXPECT_EQ(kernel_words_read(face_list), (std::vector<std::int32_t>{faces[0], faces[1]}));
    EXPECT_EQ(kernel_words_read(edges), std::vector<std::int32_t>{99});
    session_link_lists_split(tags, kinds, 0, &bodies, &face_list, &edges);
    EXPECT_TRUE(kernel_words_read(bodies).empty());  // an empty group makes an empty list
}

TEST_F(SessionLists, AtTraceLevelOneNoLinkIsDetached) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* end = new_node();
    persistent_object* link = nullptr;
    link_lookup_or_create(end, 1, 1, &link);
    ASSERT_NE(link, nullptr);
    node_reference_set(link, faces[0]);
    const std::int32_t gone = [&] {
        std::int32_t list = 0, error = 0;
        const std::int32_t kind = KERNEL_LIST_TAGS, append = 0, one = 1;
        kernel_list_create(&kind, &list, &error);
        kernel_list_tags_add(&list, &append, &one, &faces[0], &error);
        return list;
    }();
    session_links_detach_unbound(gone, 0, 1);
    EXPECT_EQ(object_is_valid(link), 1);
    EXPECT_EQ(node_reference_get(link), 0);  // the reference goes; the link stays
    node_reference_set(link, faces[0]);
    session_links_detach_unbound(gone, 0, 0);
    EXPECT_EQ(object_is_valid(link), 0);
}

// The kind codes of a recording become the changes the records know; a moved item (kind code 4)
// is recorded as moved instead of failing as an unknown change.
TEST_F(SessionLists, ItemsAreRecordedWithTheChangeOfTheirKindCode) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    const struct {
        std::int32_t kind_code;
        std::int32_t flag;
    } cases[] = {{1, CHANGE_FLAG_CREATED},
                 {2, CHANGE_FLAG_MODIFIED},
                 {3, CHANGE_FLAG_DELETED},
                 {4, CHANGE_FLAG_TRANSFERRED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind_code);
        change_set_clear_registry();
        session_entity_items_record(block, true, false, c.kind_code, 0);
        for (const kernel_tag face : faces) EXPECT_EQ(change_flags_get(face), c.flag);
    }
    // Mode 1 only re-binds: nothing is recorded.
    change_set_clear_registry();
    session_entity_items_record(block, true, true, 1, 1);
    EXPECT_EQ(change_flags_get(faces[0]), 0);
}

// A face that a kernel operation cuts in two: recomputing the session's lists from the
// operation's changes and refreshing the model gives the face's link a family of two, one link on
// each piece with that piece's mirror, the face's mirror staying with the face.
TEST_F(SessionLists, TheLinksOfASplitFaceFollowItsPieces) {
    // The side of a cylinder, which an iso-parameter line cuts in two.
    kernel_tag body = 0, face = 0;
    const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    ASSERT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &body), 0);
    for (const kernel_tag candidate : kernel_words_items(body, KERNEL_FACE)) {
        kernel_tag surface = 0;
        std::uint8_t sense = 0;
        std::int32_t kind = 0, orientation = 0, status = 0;
        double origin[3], direction[3], first = 0, second = 0;
        ASSERT_EQ(kernel_entity_sense(candidate, &surface, &sense), 0);
        kernel_entry_199(&surface, &kind, origin, direction, &first, &second, &orientation,
                         &status);
        if (kind == KERNEL_CYLINDER) face = candidate;
    }
    ASSERT_NE(face, 0);
    persistent_object* node = new_node();
    node_link_attribute_set(face, node, 1, 0);
    persistent_object* link = nullptr;
    link_create_unique(node, 1, 0, &link);
    node_reference_set(link, face);
    const entity_tag mirror = mirror_entity_make(face, COMPOUND_CLASS_MEMBER);
    node_entity_slot_set(link, mirror);

    // The face cut along the middle of its first parameter range.
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t error = 0, cut = 0, count = 0, pieces = 0;
    kernel_entry_109(&face, u_range, v_range, &error);
    const std::int32_t along_u = 13715;
    const double middle = (u_range[0] + u_range[1]) / 2;
    kernel_entry_038(&face, &along_u, &middle, &cut, &error);
    ASSERT_EQ(error, 0);
    const double unused[3] = {};
    kernel_entry_223(&face, &cut, unused, unused, &count, &pieces, nullptr, nullptr, &error);
    ASSERT_EQ(error, 0);
    const std::vector<std::int32_t> made = kernel_words_read(pieces);
    ASSERT_EQ(made.size(), 1u);
    // This kernel's face cut leaves the attributes on the piece that keeps the tag; the other
    // piece is given the feature's link record as the feature's own cut would.
    node_link_attribute_set(made[0], node, 1, 0);

    session_entity_lists_recompute(0);
    session_model_refresh();
    persistent_object** family = nullptr;
    std::int32_t members = 0;
    link_family_get(node, 1, &family, &members);
    ASSERT_EQ(members, 2);
    std::vector<kernel_tag> named;
    for (std::int32_t k = 0; k < members; ++k) {
        const kernel_tag piece = node_reference_get(family[k]);
        named.push_back(piece);
        EXPECT_EQ(node_owner_lookup(piece), family[k]);
        // Each link's mirror is its own piece's, the face's mirror staying with the face.
        std::uint32_t entity = 0;
        entity_of_kernel_tag(&piece, &entity);
        EXPECT_NE(entity, 0u);
        EXPECT_EQ(node_entity_slot_get(family[k]), entity);
        if (piece == face) {
            EXPECT_EQ(entity, mirror);
        }
    }
    EXPECT_EQ(family[0], link) << "the old link stays first of its family";
    mem_free(family);
    std::sort(named.begin(), named.end());
    std::vector<kernel_tag> expected{face, made[0]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
}

// The changed entities regenerate the models they belong to: a body's mirror whose number no
// numbered item holds gives the body up in the kernel; an entity of no feature is an error that
// leaves the current model and the start list as they were.
TEST_F(SessionLists, ChangedEntitiesGiveUpLoneBodiesAndRefuseEntitiesOfNoFeature) {
    container_aux_handle_set(container_.id, object_to_handle(model));
    kernel_tag lone = 0;
    (void)nodes_test::block_faces(&lone);
    const entity_tag mirror = mirror_entity_make(lone, COMPOUND_GROUP);
    persistent_object* changed = idset_create(nullptr);
    (void)idset_insert(changed, mirror);
    session_regenerate_changed_entities(changed);
    EXPECT_FALSE(kernel_alive(lone));
    EXPECT_EQ(session_current_model_get(), model);

    kernel_tag face_body = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&face_body);
    const entity_tag stray = mirror_entity_make(faces[0], COMPOUND_CLASS_MEMBER);
    persistent_object* other = idset_create(nullptr);
    (void)idset_insert(other, stray);
    session_current_model_set(nullptr);
    const std::uint32_t start = word(SESSION_START_LIST);
    EXPECT_FALSE(guard_jump([&] { session_regenerate_changed_entities(other); }));
    EXPECT_EQ(last_error_code(), REGENERATION_ENDED);
    EXPECT_EQ(session_current_model_get(), nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(word(SESSION_START_LIST)), start);
    object_delete(changed);
    object_delete(other);
}

// The nodes an entity belongs to: the newest is the one the node lookup finds, the collect takes
// it off so the one before shows again, and a tag that names no live entity has no rows.
TEST_F(SessionLists, AnEntityBelongsToTheNodeOfItsNewestRowUntilItIsCollected) {
    const entity_tag entity = entitydb_test::make(container_, CLASS_LINE.value);
    persistent_object* first = node(1);
    persistent_object* second = node(2);
    persistent_object* found = nullptr;
    std::uint32_t row = 99;
    EXPECT_EQ(entity_fixed_attr_count(entity), 0);
    entity_fixed_attr_rows(entity, &row);
    EXPECT_EQ(row, 0u);
    entity_fixed_attr_collect(entity);  // nothing to take off
    node_of_entity(entity, &found);
    EXPECT_EQ(found, nullptr);

    entity_fixed_attr_insert(entity, object_to_handle(first));
    entity_fixed_attr_insert(entity, object_to_handle(second));
    EXPECT_EQ(entity_fixed_attr_count(entity), 2);
    entity_fixed_attr_rows(entity, &row);
    EXPECT_EQ(row, object_to_handle(second));
    node_of_entity(entity, &found);
    EXPECT_EQ(found, second);

    entity_fixed_attr_collect(entity);
    EXPECT_EQ(entity_fixed_attr_count(entity), 1);
    node_of_entity(entity, &found);
    EXPECT_EQ(found, first);
    entity_fixed_attr_collect(entity);
    EXPECT_EQ(entity_fixed_attr_count(entity), 0);
    node_of_entity(entity, &found);
    EXPECT_EQ(found, nullptr);

    EXPECT_EQ(entity_fixed_attr_count(0), 0);
    EXPECT_EQ(entity_fixed_attr_count(entity + 100000u), 0);  // a handle the tables never gave
}

// The prune keeps, on the spline entities of the current container, only the rows whose node is
// live; an entity of another class keeps its rows as they are.
TEST_F(SessionLists, ThePruneDropsTheRowsOfNodesThatAreGone) {
    const entity_tag spline = entitydb_test::make(container_, CLASS_SPLINE.value);
    const entity_tag line = entitydb_test::make(container_, CLASS_LINE.value);
    const std::uint32_t kept = object_to_handle(node(1));
    persistent_object* doomed = node(2);
    const std::uint32_t gone = object_to_handle(doomed);
    for (const entity_tag holder : {spline, line})
        for (const std::uint32_t reference : {kept, gone, 0u, kept})
            entity_fixed_attr_insert(holder, reference);
    object_delete(doomed);
    ASSERT_EQ(handle_is_live(gone), 0);
    container_fixed_attr_prune();
    const auto rows = [](entity_tag holder) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_ENTITY_NODES);
        std::vector<std::uint32_t> found(static_cast<std::size_t>(entity_fixed_attr_count(holder)));
        const std::int32_t first = 1;
        const std::int32_t count = static_cast<std::int32_t>(found.size());
        if (count > 0) attr_get_ref_rows(&holder, &key, &first, &count, found.data());
        return found;
    };
    EXPECT_EQ(rows(spline), (std::vector<std::uint32_t>{kept, kept}));
    EXPECT_EQ(rows(line), (std::vector<std::uint32_t>{kept, 0u, gone, kept}));
}

}  // namespace

// A body linked with the entity it stands for: the tag index names that entity for the body
// (moved from the entity that carried it before), the session's entity list takes the body once,
// and a missing body or entity links nothing.
TEST_F(SessionLists, ABodyPairedWithItsEntityIsIndexedForItAndRegistered) {
    kernel_tag block = 0, other = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    (void)nodes_test::block_faces(&other);
    const entity_tag before = mirror_entity_make(block, COMPOUND_GROUP);
    const entity_tag after = mirror_entity_make(other, COMPOUND_GROUP);
    std::uint32_t carrier = 0;
    ASSERT_EQ(entity_of_kernel_tag(&block, &carrier), before);

    session_body_pair_add(block, after);
    EXPECT_EQ(entity_of_kernel_tag(&block, &carrier), after);
    const std::vector<std::int32_t> registered = kernel_words_read(word(SESSION_ENTITY_LIST));
    EXPECT_NE(std::find(registered.begin(), registered.end(), block), registered.end());

    session_body_pair_add(block, after);  // already paired: only registered again
    EXPECT_EQ(entity_of_kernel_tag(&block, &carrier), after);
    const std::vector<std::int32_t> again = kernel_words_read(word(SESSION_ENTITY_LIST));
    session_body_pair_add(0, after);
    session_body_pair_add(faces[0], 0);
    EXPECT_EQ(kernel_words_read(word(SESSION_ENTITY_LIST)), again);
}
