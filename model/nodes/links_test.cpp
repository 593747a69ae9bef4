// Links and their registry on the real store, entity database and kernel (a block made by the
// kernel): references and the referrer map, lookups with the -1 to 0 fallback, families, set order
// across runs, two-ended keys with swapped ends, link attributes on faces, targets, moves to
// other slots and detaching.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Each test starts from a fresh kernel block and its six faces, kept in the order the kernel lists
// them. The attribute tests number the faces by place in that list, so faces[k] belongs to slot k
// + 1.
class Links : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
        faces = related(block, KERNEL_FACE);
        // A fatal failure in SetUp keeps the test body from running, so the tests can index faces
        // without checking its size.
        ASSERT_EQ(faces.size(), 6u);
    }
    // Faces come from one kernel call and every other kind from another, which the tests here use
    // for edges. The kernel's array is copied into a vector and freed at once, so callers have
    // nothing to release.
    static std::vector<kernel_tag> related(kernel_tag tag, std::int32_t kind) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        const std::int32_t error = kind == KERNEL_FACE ? kernel_entity_items_b(tag, &count, &array)
                                                       : kernel_entity_items_a(tag, &count, &array);
        EXPECT_EQ(error, 0);
        std::vector<kernel_tag> tags(array, array + count);
        mem_free(array);
        return tags;
    }
    // The slot and index must still be free on the node: link_create_unique raises for a key
    // already taken, as the family test checks with slot 7, index 0.
    persistent_object* link(persistent_object* node, std::int32_t slot, std::int32_t index) {
        persistent_object* made = nullptr;
        link_create_unique(node, slot, index, &made);
        return made;
    }
    kernel_tag block = 0;
    std::vector<kernel_tag> faces;
};

TEST_F(Links, AReferenceTakenFromAnotherLinkLeavesThatLinkUnbound) {
    persistent_object* node = new_node();
    persistent_object* first = link(node, 1, 0);
    persistent_object* second = link(node, 2, 0);
    node_reference_set(first, faces[0]);
    EXPECT_EQ(node_owner_lookup(faces[0]), first);

    // The call changes two links: second gains the face and first drops back to 0. If first kept
    // its reference, two links would claim one face while the referrer map names only one.
    node_reference_set(second, faces[0]);
    EXPECT_EQ(node_reference_get(first), 0) << "the face has one link";
    EXPECT_EQ(node_reference_get(second), faces[0]);
    EXPECT_EQ(node_owner_lookup(faces[0]), second);

    // A move to another face has to remove the entry of the old one as well as add the new. A
    // stale entry would make the lookup of faces[0] answer a link that no longer refers to it.
    node_reference_set(second, faces[1]);
    EXPECT_EQ(node_owner_lookup(faces[0]), nullptr) << "the old target has no link";
    EXPECT_EQ(node_owner_lookup(faces[1]), second);
    node_reference_set(second, 0);
    EXPECT_EQ(node_owner_lookup(faces[1]), nullptr) << "reference 0 leaves the map";
    // Tag 0 stands for no reference and is no key of the map, so it finds nothing even though both
    // links now hold 0.
    EXPECT_EQ(node_owner_lookup(0), nullptr);
    // Detaching the referrer of a face that has none answers null and raises nothing.
    EXPECT_EQ(link_referrer_detach(faces[1]), nullptr);
}

TEST_F(Links, LookupsFallBackToIndexZeroAndFamiliesEndAtTheFirstGap) {
    persistent_object* node = new_node();
    persistent_object* zero = link(node, 7, 0);
    persistent_object* one = link(node, 7, 1);
    (void)link(node, 7, 3);
    persistent_object* found = nullptr;
    relation_lookup(node, 7, -1, &found);
    EXPECT_EQ(found, zero) << "no link of index -1: the one of index 0";
    // Index 2 lies in the gap between 1 and 3. Only -1 falls back to index 0; any other missing
    // index answers null.
    relation_lookup(node, 7, 2, &found);
    EXPECT_EQ(found, nullptr);
    // The fallback stays within the slot: slot 8 has no link of index 0 either, so nothing is
    // found.
    relation_lookup(node, 8, -1, &found);
    EXPECT_EQ(found, nullptr);

    persistent_object** family = nullptr;
    std::int32_t count = 0;
    // The family comes back as a heap array that the caller frees, with the link of index k at
    // place k.
    link_family_get(node, 7, &family, &count);
    ASSERT_EQ(count, 2) << "indexes 0, 1 and 3: two links before the gap";
    EXPECT_EQ(family[0], zero);
    EXPECT_EQ(family[1], one);
    mem_free(family);
    EXPECT_EQ(link_family_count(node, 7), 2);
    // While the slot has no link of index -1, the link passed in is answered itself, not the one
    // of index 0. Once the link of index -1 exists, it is answered instead.
    EXPECT_EQ(link_family_first(one), one);
    persistent_object* reset = link(node, 7, -1);
    EXPECT_EQ(link_family_first(one), reset);

    node_reference_set(one, faces[2]);
    EXPECT_EQ(link_family_index_of(faces[2], node, 7), 1);
    // No link refers to faces[3], and the answer is 0, not -1 or an error. The same 0 would be the
    // index of a link at the start of the family.
    EXPECT_EQ(link_family_index_of(faces[3], node, 7), 0);

    EXPECT_EQ(raised([&] { (void)link(node, 7, 0); }), GENERIC_ERROR_CODE);
    persistent_object* made = nullptr;
    // Where link_create_unique raises for a taken key, this call answers the link that holds it.
    EXPECT_EQ(link_lookup_or_create(node, 7, 0, &made), zero);
    EXPECT_NE(link_lookup_or_create(node, 7, 2, &made), nullptr);
    // The new link of index 2 closes the gap, so the count now runs through 0, 1, 2 and 3. The
    // link of index -1 is not counted, or the answer would be 5.
    EXPECT_EQ(link_family_count(node, 7), 4);
}

// The keys of set A in its walking order.
std::vector<std::pair<std::int32_t, std::int32_t>> set_a_keys() {
    // Slot and index are collected instead of pointers, because two runs with different nodes can
    // be compared only by values that do not depend on addresses.
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    objset_to_array(link_set_a(), &count, &members);
    for (std::int32_t k = 0; k < count; ++k)
        keys.emplace_back(static_cast<std::int32_t>(object_word(members[k], LINK_ONE_SLOT)),
                          static_cast<std::int32_t>(object_word(members[k], LINK_INDEX)));
    mem_free(members);
    return keys;
}

TEST_F(Links, TwoRunsWalkTheirLinksInTheSameOrder) {
    // The second run's nodes are other objects: a set hashed by addresses would walk differently.
    auto run = [&] {
        persistent_object* node = new_node();
        // Four slots with three indexes each make 12 links. Neither the slots nor the indexes
        // ascend, so a walk sorted by key would start at (1, 0) and not at (5, 2), the first one
        // made.
        for (const std::int32_t slot : {5, 3, 9, 1})
            for (const std::int32_t index : {2, 0, 1}) (void)link(node, slot, index);
        std::vector<std::pair<std::int32_t, std::int32_t>> keys = set_a_keys();
        // Leave the set empty for the next run.
        std::int32_t count = 0;
        persistent_object** members = nullptr;
        objset_to_array(link_set_a(), &count, &members);
        // The members were copied to an array first, because each detach takes a link out of the
        // set and the set should not be walked while it shrinks. Detaching nulls the array's cell,
        // which is no longer needed.
        for (std::int32_t k = 0; k < count; ++k) link_object_detach(&members[k]);
        mem_free(members);
        return keys;
    };
    const auto first = run();
    const auto second = run();
    // Exactly 12 also shows that the set was empty before the first run. Leftover links would be
    // counted too.
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.front(), std::make_pair(5, 2)) << "in the order inserted";
}

TEST_F(Links, TwoEndedKeysFindTheirLinkWithTheEndsSwapped) {
    persistent_object* a = new_node();
    persistent_object* b = new_node();
    persistent_object* between = nullptr;
    // The key ties each slot to its node: slot 3 belongs to a, slot 4 to b, and the last number is
    // the index.
    edge_link_create(a, b, 3, 4, 0, &between);
    EXPECT_EQ(link_set_b_lookup(a, b, 3, 4, 0), between);
    // Nodes and slots change places together, so a still has slot 3 and b slot 4. Swapping only
    // the slots, as in the next check, would give a slot 4 and b slot 3, which is another key.
    EXPECT_EQ(link_set_b_lookup(b, a, 4, 3, 0), between) << "the ends swapped";
    EXPECT_EQ(link_set_b_lookup(a, b, 4, 3, 0), nullptr) << "the slots swapped alone";
    EXPECT_EQ(link_set_b_lookup(a, b, 3, 4, 1), nullptr);

    persistent_object* same = nullptr;
    // Both ends may be the same node. This link has the slots and index of the first one, so only
    // the nodes keep the two keys apart.
    edge_link_create(a, a, 3, 4, 0, &same);
    EXPECT_EQ(link_set_b_lookup(a, a, 3, 4, 0), same);
    EXPECT_NE(link_set_b_lookup(a, b, 3, 4, 0), same);

    // The call takes the whole old key and then the whole new one. Here only the slot at a
    // changes, from 3 to 6, and the link must no longer be found under the old key.
    edge_link_reslot(between, a, b, 3, 4, 0, a, b, 6, 4, 0);
    EXPECT_EQ(link_set_b_lookup(a, b, 6, 4, 0), between) << "found under its new key";
    EXPECT_EQ(link_set_b_lookup(a, b, 3, 4, 0), nullptr);
    // The arguments after the node are old slot, old index, new index and new slot. With -1 as the
    // new index the link is still found at index 0. Only b's end moves, from 4 to 8, while a's
    // stays at 6.
    node_links_reslot(b, 4, 0, -1, 8);
    EXPECT_EQ(link_set_b_lookup(a, b, 6, 8, 0), between);
}

TEST_F(Links, FacesCarryTheLinkRecordsOfTheirNodes) {
    persistent_object* node = new_node();
    // The node's result word names its body. link_target_find needs it below to search that body
    // for the face of a slot.
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    for (std::size_t k = 0; k < faces.size(); ++k)
        node_link_attribute_set(faces[k], node, static_cast<std::int32_t>(k + 1), 0);
    EXPECT_EQ(raised([&] { node_link_attribute_set(faces[0], node, 9, 0); }), GENERIC_ERROR_CODE)
        << "a face carries one link attribute";
    EXPECT_EQ(raised([&] { node_link_attribute_set(block, node, 0, 0); }), GENERIC_ERROR_CODE)
        << "no slot";

    // The three words are the node's handle, the slot and the index. For faces[4], attached with k
    // = 4, the slot is 5.
    std::int32_t first[3] = {};
    node_link_first_get(faces[4], first);
    EXPECT_EQ(first[0], static_cast<std::int32_t>(object_to_handle(node)));
    EXPECT_EQ(first[1], 5);
    EXPECT_EQ(first[2], 0);
    // The block carries no link attribute, since the attempt above was refused, so the handle word
    // reads 0.
    node_link_first_get(block, first);
    EXPECT_EQ(first[0], 0);

    persistent_object* owner = nullptr;
    node_owner_get2(faces[2], &owner);
    EXPECT_EQ(owner, nullptr) << "the lookup alone makes no link";
    // Unlike node_owner_get2, this call makes the missing link from the face's attribute. faces[2]
    // was given slot 3, so the new link has slot 3.
    node_owner_get(faces[2], &owner);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(object_word(owner, LINK_ONE_SLOT), 3u);
    kernel_tag target = 0;
    link_target_find(owner, /*identity=*/0, &target);
    EXPECT_EQ(target, faces[2]) << "the face of its slot in the node's body";
    // With the reference set, the lookup that makes nothing now finds the link through the face.
    node_reference_set(owner, target);
    node_owner_get2(faces[2], &owner);
    EXPECT_EQ(node_reference_get(owner), faces[2]);

    // Without the attribute the slot can no longer lead to this face, so the search that follows
    // has to rely on the link's own reference.
    node_link_attribute_drop(faces[2]);
    node_link_first_get(faces[2], first);
    EXPECT_EQ(first[0], 0);
    link_target_find(owner, /*identity=*/0, &target);
    EXPECT_EQ(target, faces[2]) << "its own reference still lies in the body";
}

TEST_F(Links, AnEdgeIsNamedByTheFacesBesideIt) {
    // Only the faces get attributes. The edge has none, so its record must be put together from
    // the two faces that meet at it.
    persistent_object* node = new_node();
    for (std::size_t k = 0; k < faces.size(); ++k)
        node_link_attribute_set(faces[k], node, static_cast<std::int32_t>(k + 1), 0);
    const kernel_tag edge = related(block, KERNEL_EDGE)[0];
    std::int32_t count = 0;
    kernel_tag* beside = nullptr;
    ASSERT_EQ(kernel_entity_items_d(edge, &count, &beside), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(kernel_entity_other_adjacent(edge, beside[0]), beside[1]);
    EXPECT_EQ(kernel_entity_other_adjacent(edge, beside[1]), beside[0]);
    // Repeats the numbering of the loop above, place in the list plus one, so faces[1] gives 2 and
    // faces[4] gives 5.
    const auto slot_of = [&](kernel_tag face) {
        return static_cast<std::int32_t>(std::find(faces.begin(), faces.end(), face) -
                                         faces.begin() + 1);
    };
    // The record may name the two faces in either order, so both sides are compared as a lower and
    // a higher slot.
    const std::int32_t low = std::min(slot_of(beside[0]), slot_of(beside[1]));
    const std::int32_t high = std::max(slot_of(beside[0]), slot_of(beside[1]));
    mem_free(beside);

    std::int32_t* records = nullptr;
    // A record starts with the two node handles, followed by the two slots. Both handles are the
    // same here because one node made all the faces. The caller frees the array.
    edge_link_records_get(edge, false, &records, &count);
    ASSERT_EQ(count, 1);
    const auto handle = static_cast<std::int32_t>(object_to_handle(node));
    EXPECT_EQ(records[0], handle);
    EXPECT_EQ(records[1], handle);
    EXPECT_EQ(std::min(records[2], records[3]), low);
    EXPECT_EQ(std::max(records[2], records[3]), high);
    mem_free(records);

    persistent_object** links = nullptr;
    entity_two_ended_links_get(edge, false, false, &links, &count);
    EXPECT_EQ(count, 0) << "none made without the create flag";
    entity_two_ended_links_get(edge, true, false, &links, &count);
    ASSERT_EQ(count, 1);
    // Freeing the array releases only the list of pointers. The link itself lives on, so its
    // address can be compared with the next answer.
    persistent_object* made = links[0];
    mem_free(links);
    entity_two_ended_links_get(edge, true, true, &links, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(links[0], made) << "found again, not made twice";
    mem_free(links);
}

TEST_F(Links, ADetachedLinkLeavesItsSetListsAndMap) {
    persistent_object* node = new_node();
    persistent_object* kept = link(node, 1, 0);
    persistent_object* gone = link(node, 2, 0);
    // The reference gives the detached link an entry in the referrer map, so the test can see that
    // entry go as well.
    node_reference_set(gone, faces[0]);
    const std::int32_t before = objset_count(link_set_a());
    // The call takes the address of the caller's pointer and nulls it, so no pointer to the
    // detached link stays behind here.
    link_object_detach(&gone);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(objset_count(link_set_a()), before - 1);
    EXPECT_EQ(node_owner_lookup(faces[0]), nullptr);
    persistent_object* found = nullptr;
    relation_lookup(node, 2, 0, &found);
    EXPECT_EQ(found, nullptr);
    relation_lookup(node, 1, 0, &found);
    EXPECT_EQ(found, kept);
    // The remaining link must be first both in its node's list of children and in the model's list
    // of one-ended links. The child count of 1 below shows that the detached link left no entry
    // behind.
    EXPECT_EQ(object_list_index_of(kept, object_at(object_word(node, MODEL_NODE_CHILDREN))), 0);
    EXPECT_EQ(object_list_index_of(kept, object_at(object_word(session_current_model_get(),
                                                               MODEL_RECORD_ONE_ENDED))),
              0);
    EXPECT_EQ(object_word(object_at(object_word(node, MODEL_NODE_CHILDREN)), LIST_HEAD_COUNT), 1u);

    // Slot 1, index 0 becomes slot 6, index 4; the new index comes before the new slot. The old
    // key must then find nothing, since the link is moved and not copied.
    node_links_reslot(node, 1, 0, 4, 6);
    relation_lookup(node, 6, 4, &found);
    EXPECT_EQ(found, kept) << "moved to slot 6 with index 4";
    relation_lookup(node, 1, 0, &found);
    EXPECT_EQ(found, nullptr);
}

// Every link owned by the model, by class.
std::vector<persistent_object*> links_owned_by(persistent_object* model, class_id cls) {
    std::vector<persistent_object*> found;
    std::int32_t count = 0;
    // The array mixes objects of all classes the model owns, so the loop filters by exact class.
    // The array is freed here, while the objects stay with the model.
    persistent_object** owned = owned_objects_array(model, &count);
    for (std::int32_t k = 0; k < count; ++k)
        if (owned[k]->class_id == cls) found.push_back(owned[k]);
    mem_free(owned);
    return found;
}

TEST_F(Links, LinksSavedWithTheirModelKeepTheirWordsAndReferences) {
    persistent_object* node = new_node();
    persistent_object* one = link(node, 4, 1);
    node_reference_set(one, faces[0]);
    const kernel_tag edge = related(block, KERNEL_EDGE)[0];
    persistent_object* two = nullptr;
    // Both ends name one node, so after reading back both must name the same copy of it and not
    // two.
    edge_link_create(node, node, 2, 5, 0, &two);
    node_reference2_set(two, edge);
    // The node has no body: the record stays unfilled, but it is the link's.
    ASSERT_EQ(raised([&] { (void)link_geometry_record_add(LINK_RECORD_ANALYTIC, one, 3); }),
              LINK_NO_TARGET);

    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(objects_serialise(model, bytes), 0);
    // The bytes are read into a container of their own, so the copy stands beside the original
    // model in the same session.
    const std::uint32_t copy = container_create("links read back", nullptr);
    persistent_object* record = nullptr;
    ASSERT_EQ(objects_deserialise(bytes.data(), bytes.size(), copy, &record), 0);
    // Were the same object answered, the checks below would compare the original with itself and
    // prove nothing.
    ASSERT_NE(record, model);

    const std::vector<persistent_object*> ones = links_owned_by(record, link_one_ended_class());
    const std::vector<persistent_object*> twos = links_owned_by(record, link_two_ended_class());
    ASSERT_EQ(ones.size(), 1u);
    ASSERT_EQ(twos.size(), 1u);
    persistent_object* read_node = object_ref(ones[0], LINK_END_NODE);
    ASSERT_NE(read_node, nullptr);
    EXPECT_NE(read_node, node) << "the node read back with the model";
    // The link's node must belong to the copied model. A link still tied to the original node
    // would join the two models.
    EXPECT_EQ(object_root_owner(read_node), record);
    EXPECT_EQ(object_word(ones[0], LINK_ONE_SLOT), 4u);
    EXPECT_EQ(object_word(ones[0], LINK_INDEX), 1u);
    // References are kernel tags and keep their value. The block still exists in this session, so
    // the copy names the very same face.
    EXPECT_EQ(node_reference_get(ones[0]), faces[0]);
    // The record was attached although adding it raised LINK_NO_TARGET, and it must be saved with
    // the key 3 given then.
    persistent_object* record_read = object_ref(ones[0], LINK_ONE_GEOMETRY);
    ASSERT_NE(record_read, nullptr) << "its geometry record comes along";
    EXPECT_EQ(object_word(record_read, LINK_GEOMETRY_KEY), 3u);
    EXPECT_EQ(object_ref(twos[0], LINK_END_NODE), read_node);
    EXPECT_EQ(object_ref(twos[0], LINK_END_NODE_B), read_node);
    EXPECT_EQ(object_word(twos[0], LINK_TWO_SLOT_A), 2u);
    EXPECT_EQ(object_word(twos[0], LINK_TWO_SLOT_B), 5u);
    EXPECT_EQ(node_reference2_get(twos[0]), edge);
    // Read back, a link stands in no set until its model registers its links.
    EXPECT_EQ(node_owner_lookup(faces[0]), one);
}

}  // namespace
