// The copy callbacks of definitions, model records and links, run through the copy context on
// the real store, and the member sets and node identities beside them.
#include "model/features/definition_copies.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/features/feature_handlers.h"
#include "model/features/link_identities.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "testsupport/raised.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "services/objstore/objstore_set.h"
#include "services/shared/copy_context.h"

namespace {

constexpr std::int32_t DEFINITION_WORDS = 24;

class DefinitionCopies : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        context = {nullptr, objmap_create(nullptr), intmap_create(nullptr), intmap_create(nullptr)};
    }
    static class_id payload_class() {
        static const class_id cls = class_define("probe_copied_payload", model_item_class(), 4);
        return cls;
    }
    static persistent_object* payload() { return object_create(payload_class()); }
    // A definition class of its own for each name, so that bindings do not meet.
    static persistent_object* definition(const char* class_name) {
        class_id cls = class_by_name(class_name);
        if (cls == CLASS_NONE) cls = class_define(class_name, CLASS_NONE, DEFINITION_WORDS);
        return object_create(cls);
    }
    // A copy as the store makes one: every word shared with the source.
    static persistent_object* shallow_copy(persistent_object* source) {
        persistent_object* copy = object_create(source->class_id);
        for (std::int32_t word = 0; word < class_word_count(source->class_id); ++word)
            object_word_set(copy, word, object_word(source, word));
        return copy;
    }
    static void append(persistent_object* holder, std::int32_t word,
                       std::initializer_list<persistent_object*> payloads) {
        for (persistent_object* p : payloads) object_list_append(p, &object_words(holder)[word]);
    }
    static std::vector<persistent_object*> payloads(const persistent_object* holder,
                                                    std::int32_t word) {
        std::vector<persistent_object*> out;
        for (const std::uint32_t id : object_list_payloads(object_word(holder, word)))
            out.push_back(object_at(id));
        return out;
    }
    // The elements of a chain from the word, following the link word, at most limit of them.
    static std::vector<persistent_object*> chain(const persistent_object* holder, std::int32_t word,
                                                 std::int32_t link_word) {
        std::vector<persistent_object*> out;
        for (persistent_object* at = object_ref(holder, word); at != nullptr && out.size() < 8;
             at = object_ref(at, link_word))
            out.push_back(at);
        return out;
    }
    persistent_object* copied(persistent_object* source) {
        persistent_object* image = payload();
        objmap_insert(context.objects, source, image);
        return image;
    }
    copy_context context{};
};

// A copied slot list loses the elements whose payload has no copy, and its paired list loses the
// elements at the same places; a slot list that was not copied gives the copy new lists, its
// pair's and its own, of the copied payloads in the source's order.
TEST_F(DefinitionCopies, PairedListsFollowTheirSlotList) {
    persistent_object* a = payload();
    persistent_object* b = payload();
    persistent_object* c = payload();
    persistent_object* a_copy = copied(a);
    persistent_object* c_copy = copied(c);
    persistent_object* x = payload();
    persistent_object* y = payload();
    persistent_object* z = payload();
    persistent_object* y_copy = copied(y);

    constexpr std::int32_t slot = 0, pair = 1, free_slot = 2, free_pair = 3;
    persistent_object* source = definition("probe_paired_definition");
    append(source, slot, {a, b, c});
    append(source, pair, {x, y, z});
    append(source, free_slot, {a, b, c});
    append(source, free_pair, {x, y, z});
    persistent_object* copy = shallow_copy(source);
    // The store copied the lists of slot and pair element for element (payloads unchanged); the
    // copy's words still name the source's lists.
    std::uint32_t slot_copy = 0, pair_copy = 0;
    for (persistent_object* p : {a, b, c}) object_list_append(p, &slot_copy);
    for (persistent_object* p : {x, y, z}) object_list_append(p, &pair_copy);
    objmap_insert(context.objects, object_ref(source, slot), object_at(slot_copy));
    objmap_insert(context.objects, object_ref(source, pair), object_at(pair_copy));

    const std::int32_t slots[] = {slot, free_slot};
    const std::int32_t pairs[] = {pair, free_pair};
    definition_slots_remap(source, copy, 2, slots, pairs, context.objects);

    EXPECT_EQ(payloads(copy, slot), (std::vector<persistent_object*>{a, c}));
    EXPECT_EQ(payloads(copy, pair), (std::vector<persistent_object*>{x, z}));
    EXPECT_EQ(payloads(copy, free_slot), (std::vector<persistent_object*>{a_copy, c_copy}));
    EXPECT_EQ(payloads(copy, free_pair), (std::vector<persistent_object*>{y_copy}));
    EXPECT_EQ(payloads(source, free_slot), (std::vector<persistent_object*>{a, b, c}));
    EXPECT_EQ(payloads(source, free_pair), (std::vector<persistent_object*>{x, y, z}));
}

// The definition callbacks remap the copies of the classes that name them (and of classes derived
// from those) and leave every other copy as the store made it.
TEST_F(DefinitionCopies, DefinitionCallbacksActOnTheClassesThatNameThem) {
    copy_callbacks_register();
    const class_id named = class_define("probe_named_definition", CLASS_NONE, DEFINITION_WORDS);
    const class_id derived = class_define("probe_derived_definition", named, 0);
    copy_callback_bind(named, COPY_REMAP_A_NAME);
    copy_callback_bind(named, COPY_REMAP_D_NAME);
    persistent_object* kept = payload();
    persistent_object* lost = payload();
    persistent_object* kept_copy = copied(kept);
    struct Row {
        persistent_object* source;
        std::vector<std::int32_t> remapped;  // words that must hold new lists of the copies
        std::vector<std::int32_t> shared;    // words that must still share the source's list
    };
    const Row rows[] = {
        {object_create(named), {0, 1, 14, 15}, {8, 11}},
        {object_create(derived), {0, 1, 14, 15}, {8, 11}},
        {definition("probe_unnamed_definition"), {}, {0, 1, 8, 11, 14, 15}},
    };
    for (const Row& row : rows) {
        // Word 9 is left empty: the related-set hook of the model items reads word 9 of every copy.
        for (const std::int32_t word : {0, 1, 8, 11, 14, 15})
            append(row.source, word, {kept, lost});
        persistent_object* copy = shallow_copy(row.source);
        copy_callbacks_run(&context, row.source, copy);
        for (const std::int32_t word : row.remapped) {
            EXPECT_EQ(payloads(copy, word), (std::vector<persistent_object*>{kept_copy})) << word;
            EXPECT_NE(object_word(copy, word), object_word(row.source, word)) << word;
        }
        for (const std::int32_t word : row.shared)
            EXPECT_EQ(object_word(copy, word), object_word(row.source, word)) << word;
    }
    EXPECT_EQ(testsupport::raised([&] { copy_callback_bind(named, "no_such_callback"); }),
              GENERIC_ERROR_CODE);
}

// The lists callback rebuilds the three chains from the copies of their elements, the handle and
// value lists through the context's handle and entity maps, keeps the plain word, and gives each
// copied node named by the key set the image of its entity.
TEST_F(DefinitionCopies, ListsCallbackRebuildsChainsAndListsThroughTheMaps) {
    copy_callbacks_register();
    persistent_object* source = definition("probe_lists_definition");
    copy_callback_bind(source->class_id, COPY_REMAP_LISTS_NAME);
    // Forward chain e1 -> e2 -> e3 (e2 not copied), round: e1's previous is e3.
    persistent_object* e[3] = {payload(), payload(), payload()};
    for (int k = 0; k < 3; ++k) {
        object_ref_set(e[k], CHAIN_FIRST_LINK_WORD, k < 2 ? e[k + 1] : nullptr);
        object_ref_set(e[k], CHAIN_SECOND_LINK_WORD, e[(k + 2) % 3]);
    }
    object_ref_set(source, COPY_CHAIN_FORWARD_WORD, e[0]);
    persistent_object* e0 = copied(e[0]);
    persistent_object* e2 = copied(e[2]);
    // Backward chain b1 -> b2 through the second link word.
    persistent_object* b[2] = {payload(), payload()};
    object_ref_set(b[0], CHAIN_SECOND_LINK_WORD, b[1]);
    object_ref_set(b[1], CHAIN_FIRST_LINK_WORD, b[0]);
    object_ref_set(source, COPY_CHAIN_BACKWARD_WORDS[0], b[0]);
    persistent_object* b0 = copied(b[0]);
    persistent_object* b1 = copied(b[1]);
    // Handle lists hold handles of live objects: the second one's has an image.
    const std::uint32_t unmapped_handle = object_to_handle(new_node());
    const std::uint32_t mapped_handle = object_to_handle(new_node());
    const std::uint32_t handle_image = object_to_handle(new_node());
    handle_list_append(unmapped_handle, &object_words(source)[COPY_LIST_HANDLE_WORDS[0]]);
    handle_list_append(mapped_handle, &object_words(source)[COPY_LIST_HANDLE_WORDS[0]]);
    intmap_insert(context.handles, static_cast<std::int32_t>(mapped_handle),
                  static_cast<std::int32_t>(handle_image));
    value_list_append(701, &object_words(source)[COPY_LIST_VALUE_WORDS[1]]);
    value_list_append(702, &object_words(source)[COPY_LIST_VALUE_WORDS[1]]);
    intmap_insert(context.entities, 701, 801);
    object_word_set(source, COPY_KEPT_WORD, 1234);
    // A copied node whose entity handle still names the source's entity.
    persistent_object* node_source = new_node();
    persistent_object* node_copy = new_node();
    object_word_set(node_copy, MODEL_NODE_ENTITY, 901);
    intmap_insert(context.entities, 901, 902);
    intmap_insert(context.handles, static_cast<std::int32_t>(object_to_handle(node_source)),
                  static_cast<std::int32_t>(object_to_handle(node_copy)));
    key_set* keys = key_set_create();
    key_set_add(keys, object_to_handle(node_source));
    context.keys = keys;

    persistent_object* copy = shallow_copy(source);
    copy_callbacks_run(&context, source, copy);
    key_set_free(keys);

    EXPECT_EQ(chain(copy, COPY_CHAIN_FORWARD_WORD, CHAIN_FIRST_LINK_WORD),
              (std::vector<persistent_object*>{e0, e2}));
    EXPECT_EQ(object_ref(e0, CHAIN_SECOND_LINK_WORD), e2);  // the first's previous is the last
    EXPECT_EQ(object_ref(e2, CHAIN_SECOND_LINK_WORD), e0);
    EXPECT_EQ(chain(copy, COPY_CHAIN_BACKWARD_WORDS[0], CHAIN_SECOND_LINK_WORD),
              (std::vector<persistent_object*>{b0, b1}));
    EXPECT_EQ(object_ref(b0, CHAIN_FIRST_LINK_WORD), nullptr);
    EXPECT_EQ(object_ref(b1, CHAIN_SECOND_LINK_WORD), nullptr);
    EXPECT_EQ(object_ref(copy, COPY_CHAIN_BACKWARD_WORDS[1]), nullptr);
    EXPECT_EQ(object_list_payloads(object_word(copy, COPY_LIST_HANDLE_WORDS[0])),
              (std::vector<std::uint32_t>{handle_image}));
    EXPECT_EQ(object_list_payloads(object_word(copy, COPY_LIST_VALUE_WORDS[1])),
              (std::vector<std::uint32_t>{801}));
    EXPECT_EQ(object_list_payloads(object_word(source, COPY_LIST_VALUE_WORDS[1])),
              (std::vector<std::uint32_t>{701, 702}));
    EXPECT_EQ(object_word(copy, COPY_KEPT_WORD), 1234u);
    EXPECT_EQ(object_word(node_copy, MODEL_NODE_ENTITY), 902u);
    // The source's chain is as it was.
    EXPECT_EQ(object_ref(e[0], CHAIN_FIRST_LINK_WORD), e[1]);
}

// The slot clear maps the entity handle of a node's slot through the entity map, 0 when the map
// has no image or the copy runs without a context; an object that is no node leaves it.
TEST_F(DefinitionCopies, SlotClearMapsANodesEntityThroughTheEntityMap) {
    intmap_insert(context.entities, 41, 42);
    struct Row {
        bool node;
        bool in_context;
        std::uint32_t held;
        std::uint32_t expected;
    };
    const Row rows[] = {
        {true, true, 41, 42},
        {true, true, 43, 0},
        {true, false, 41, 0},
        {false, true, 41, 41},
    };
    constexpr std::int32_t slot = 15;
    for (const Row& row : rows) {
        persistent_object* copy = definition("probe_clear_definition");
        object_word_set(copy, slot, row.held);
        persistent_object* owner = row.node ? new_node() : payload();
        if (row.in_context) {
            // The clear reads the context from the object map it is given while the copy runs.
            static persistent_object* pending_copy;
            static persistent_object* pending_owner;
            pending_copy = copy;
            pending_owner = owner;
            handler_register_c("probe_slot_clear", [](persistent_object*, persistent_object*,
                                                      persistent_object* map) {
                if (pending_copy != nullptr)
                    definition_slot_clear(pending_copy, slot, pending_owner, map);
            });
            copy_callbacks_run(&context, copy, copy);
            pending_copy = nullptr;
        } else {
            definition_slot_clear(copy, slot, owner, context.objects);
        }
        EXPECT_EQ(object_word(copy, slot), row.expected) << row.held;
    }
}

// A copied model record selects the copy of the source's current object, or its own first
// numbered item when that object was not copied.
TEST_F(DefinitionCopies, ModelRecordCopySelectsTheCopyOfTheCurrentObject) {
    copy_callbacks_register_b();
    persistent_object* current = payload();
    persistent_object* current_copy = copied(current);
    persistent_object* first_item = payload();
    for (const bool mapped : {true, false}) {
        persistent_object* source =
            model_record_of_handle(model_record_create(next_number++, nullptr));
        persistent_object* copy =
            model_record_of_handle(model_record_create(next_number++, nullptr));
        object_ref_set(copy, MODEL_RECORD_NUMBERED, first_item);
        model_current_set(source, mapped ? current : payload());
        copy_callbacks_run(&context, source, copy);
        persistent_object* selected = nullptr;
        model_current_get(copy, &selected);
        EXPECT_EQ(selected, mapped ? current_copy : first_item);
    }
}

// A copied link names the image of its entity and of its reference, is the one link recorded
// for the new reference (the source keeps the old one) and joins link set A.
TEST_F(DefinitionCopies, LinkCopyMapsItsEntityAndReference) {
    copy_callbacks_register_b();
    persistent_object* node = new_node();
    persistent_object* source = nullptr;
    persistent_object* copy = nullptr;
    one_ended_link_create(node, 1, 0, &source);
    one_ended_link_create(node, 2, 0, &copy);
    link_set_a_remove(copy);
    node_entity_slot_set(source, 55);
    node_reference_set(source, 77);
    node_entity_slot_set(copy, 55);
    object_word_set(copy, LINK_ONE_REFERENCE, 77);  // as the store copied it
    intmap_insert(context.entities, 55, 66);
    intmap_insert(context.handles, 77, 88);

    copy_callbacks_run(&context, source, copy);

    EXPECT_EQ(node_entity_slot_get(copy), 66u);
    EXPECT_EQ(node_reference_get(copy), 88);
    EXPECT_EQ(node_owner_lookup(88), copy);
    EXPECT_EQ(node_owner_lookup(77), source);
    EXPECT_NE(objset_contains(link_set_a(), copy), 0);
}

// The member set holds each member once, is made on the first member and owned by the owner, and
// each member points back at its owner; a node's identity is its resolved identity, 0 without one.
TEST_F(DefinitionCopies, MemberSetsKeepBackPointersAndNodesTheirIdentity) {
    persistent_object* owner = new_node();
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    EXPECT_EQ(object_ref(owner, NUMBERED_MEMBER_SET), nullptr);
    member_set_add(owner, first);
    member_set_add(owner, second);
    member_set_add(owner, first);
    persistent_object* set = object_ref(owner, NUMBERED_MEMBER_SET);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(objset_count(set), 2);
    EXPECT_EQ(object_owner(set), owner);
    EXPECT_EQ(objset_find(set, second), second);
    for (persistent_object* member : {first, second}) {
        persistent_object* back = nullptr;
        member_set_owner_get(member, &back);
        EXPECT_EQ(back, owner);
    }
    persistent_object* none = nullptr;
    member_set_owner_get(owner, &none);
    EXPECT_EQ(none, nullptr);

    std::int32_t identity = -1;
    node_identity_get(first, nullptr, nullptr, &identity);
    EXPECT_EQ(identity, 0);
    kernel_tag block = 0;
    (void)nodes_test::block_faces(&block);
    node_identity_tag_create(first, block, 3);
    std::int32_t resolved = 0;
    node_identity_resolve(first, &resolved);
    node_identity_get(first, nullptr, nullptr, &identity);
    EXPECT_NE(identity, 0);
    EXPECT_EQ(identity, resolved);
}

}  // namespace
