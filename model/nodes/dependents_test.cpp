// The collection of dependents on the real store and entity database: nodes that stand for other
// nodes, placed nodes, the collectors of links, link users, attachments and referrers with the
// trace level switching them off; and the references and referrers of nodes with the widening of
// a batch update's list.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/records.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

class Dependents : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        entities_ = entitydb_test::model("dependents");
        set_current_container_raw(entities_.id);
    }
    void TearDown() override {
        const std::int32_t off = 0;
        trace_level_set(&off);
    }
    // A node named by a letter, with its order key and type.
    persistent_object* named(char name, std::int32_t key, const char* type = nullptr) {
        persistent_object* made = node(key, type);
        names_[object_id(made)] = name;
        by_name_[name] = made;
        return made;
    }
    persistent_object* operator[](char name) { return by_name_[name]; }
    static void in(persistent_object* object, persistent_object* holder, std::int32_t word) {
        object_list_append(object, &object_words(holder)[word]);
    }
    // A link of the kind in the node's one-ended (children) or two-ended list.
    static persistent_object* link_of(persistent_object* node, bool two_ended) {
        persistent_object* link =
            model_item_create(two_ended ? link_two_ended_class() : link_one_ended_class());
        in(link, node, two_ended ? MODEL_NODE_TWO_ENDED : MODEL_NODE_CHILDREN);
        return link;
    }
    // A definition of the class with the given words set.
    static persistent_object* define(persistent_object* node, class_id cls,
                                     std::map<std::int32_t, std::uint32_t> words = {}) {
        persistent_object* definition = object_create(cls);
        for (const auto& [word, value] : words) object_word_set(definition, word, value);
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        return definition;
    }
    // A link of the node whose parameter node sets the dependent.
    void sets(persistent_object* node, char dependent) {
        persistent_object* parameter = new_node();
        object_word_set(parameter, MODEL_NODE_PARAMETER_OWNER, object_id(by_name_[dependent]));
        in(parameter, link_of(node, false), LINK_ONE_PARAMETERS);
    }
    std::string names_of(std::uint32_t list) {
        std::string names;
        for (std::int32_t k = 0; persistent_object* member = object_list_at(object_at(list), k);
             ++k)
            names += names_.count(object_id(member)) != 0 ? names_[object_id(member)] : '?';
        return names;
    }
    // The start nodes and everything collected from them, by name; the status in *status.
    std::string collected(const std::string& start, std::int32_t* status = nullptr) {
        std::uint32_t list = 0;
        for (char name : start) object_list_append(by_name_[name], &list);
        std::int32_t answered = -1;
        collect_dependents_into_set(&list, &answered);
        if (status != nullptr) *status = answered;
        const std::string names = names_of(list);
        object_list_delete_all(&list);
        return names;
    }
    template <typename Collect>
    std::string by(Collect collect, char from) {
        std::uint32_t list = 0;
        collect(by_name_[from], &list);
        const std::string names = names_of(list);
        object_list_delete_all(&list);
        return names;
    }
    entity_tag entity() { return entitydb_test::make(entities_, CLASS_LINE.value); }
    static void attach(persistent_object* node, entity_tag entity) {
        attachment_add(object_to_handle(node), entity);
    }
    // A node of another model loaded beside the current one.
    persistent_object* elsewhere(char name, const char* type) {
        persistent_object* other = model_record_of_handle(model_record_create(next_number++, nullptr));
        persistent_object* made = nullptr;
        node_create_in_model(other, &made);
        node_type_name_set(made, type);
        names_[object_id(made)] = name;
        return made;
    }
    entitydb_test::Model entities_;
    std::map<std::uint32_t, char> names_;
    std::map<char, persistent_object*> by_name_;
};

// A node of the referenced-node row gives its place to the node it stands for, which brings its
// own dependents; the standing node's dependents are not collected, and a node that two nodes
// stand for is listed once.
TEST_F(Dependents, ANodeStandingForAnotherIsReplacedByItAndItsDependents) {
    const class_id row = definition_class(DEFINITION_ROW_REFERENCED_NODE);
    persistent_object* s = named('s', 1);
    persistent_object* z = named('z', 2);
    persistent_object* t = named('t', 3);
    named('u', 4);
    named('w', 5);
    define(s, row, {{REFERENCED_NODE_TARGET, object_id(t)}});
    define(z, row, {{REFERENCED_NODE_TARGET, object_id(t)}});
    sets(t, 'u');
    sets(s, 'w');
    const struct {
        const char* start;
        const char* expected;
    } cases[] = {{"s", "tu"}, {"sz", "tu"}, {"st", "tu"}, {"w", "w"}};
    for (const auto& c : cases) {
        std::int32_t status = -1;
        EXPECT_EQ(collected(c.start, &status), c.expected) << c.start;
        EXPECT_EQ(status, 0);
    }
}

// A placed instance brings the dependent nodes of its links and the referrers of its reference's
// links, and its instances' dependents, but not the nodes its own parameters set; a placement by
// values brings its source.
TEST_F(Dependents, APlacedNodeBringsItsLinksReferenceInstancesAndSource) {
    static const class_id placed = class_define("module_class_08", definition_root_class(), 8);
    static const class_id by_values =
        class_define("placement_values_def_3", definition_root_class(), 20);
    persistent_object* p = named('p', 1, type_text_n.text);
    persistent_object* r = named('r', 2);
    named('a', 3);
    named('b', 4);
    named('c', 5);
    named('x', 6);
    persistent_object* instance = named('i', 7);
    define(p, placed);
    object_word_set(p, MODEL_NODE_REFERENCE, object_id(r));
    in((*this)['a'], link_of(p, false), LINK_ONE_DEPENDENTS);
    in((*this)['b'], link_of(r, false), LINK_ONE_REFERRERS);
    in(instance, p, MODEL_NODE_INSTANCES);
    sets(instance, 'c');
    sets(p, 'x');
    EXPECT_EQ(collected("p"), "pabc");

    persistent_object* v = named('v', 8, type_text_n.text);
    persistent_object* source = named('q', 9);
    define(v, by_values);
    object_word_set(v, MODEL_NODE_REFERENCE, object_id(source));
    EXPECT_EQ(collected("v"), "vq");
}

// Each trace-level collector against the same node: the dependent nodes of one- and two-ended
// links, the users of their relation records, the links naming a link by slot and the referrers
// come at level 0 and not at level 1; parameter nodes are collected at both levels.
TEST_F(Dependents, TheTraceLevelSwitchesOffTheLinkUserChildAndTypeCollectors) {
    persistent_object* n = named('n', 1);
    named('a', 2);
    named('b', 3);
    named('c', 4);
    named('d', 5);
    named('e', 6);
    named('f', 7);
    named('g', 8);
    in((*this)['a'], link_of(n, false), LINK_ONE_DEPENDENTS);
    persistent_object* two = link_of(n, true);
    in((*this)['b'], two, LINK_TWO_DEPENDENTS);
    persistent_object* record = model_item_create(relation_record_class());
    in(record, two, LINK_RELATIONS);
    in((*this)['c'], record, RELATION_RECORD_USERS);
    persistent_object* naming = model_item_create(link_one_ended_class());
    object_word_set(naming, LINK_END_NODE, object_id((*this)['d']));
    in(naming, link_of(n, false), LINK_ONE_SLOT_USERS);
    in((*this)['e'], n, MODEL_NODE_REFERRERS);
    in((*this)['f'], link_of(n, false), LINK_ONE_REFERRERS);
    sets(n, 'g');
    const struct {
        std::int32_t level;
        const char* expected;
    } cases[] = {{0, "nbagcfed"}, {1, "ng"}};
    for (const auto& c : cases) {
        trace_level_set(&c.level);
        EXPECT_EQ(collected("n"), c.expected) << "trace level " << c.level;
    }
}

// The link collector of a follower takes from two-ended links only nodes that do not come before
// it, and one that stands for another node follows that node's links; each dependent once.
TEST_F(Dependents, AFollowerTakesNoEarlierNodesOfItsTwoEndedLinks) {
    persistent_object* plain = named('n', 5);
    persistent_object* follower = named('f', 5, type_text_p.text);
    persistent_object* standing = named('s', 5, type_text_p.text);
    persistent_object* target = named('t', 5);
    named('a', 2);
    named('b', 8);
    define(standing, definition_class(DEFINITION_ROW_REFERENCED_NODE));
    object_word_set(standing, MODEL_NODE_REFERENCE, object_id(target));
    for (persistent_object* owner : {plain, follower, target}) {
        persistent_object* two = link_of(owner, true);
        in((*this)['a'], two, LINK_TWO_DEPENDENTS);
        in((*this)['b'], two, LINK_TWO_DEPENDENTS);
        in((*this)['b'], link_of(owner, false), LINK_ONE_DEPENDENTS);
        in((*this)['a'], link_of(owner, false), LINK_ONE_DEPENDENTS);
    }
    const struct {
        char from;
        const char* expected;
    } cases[] = {{'n', "ab"}, {'f', "ba"}, {'s', "ba"}};
    for (const auto& c : cases)
        EXPECT_EQ(by(collect_dependents_of_links, c.from), c.expected) << c.from;
}

// The users of the relation records of one- and two-ended links, each once; a node of an alias
// type whose reference is of the source type collects the source's referrers in its place.
TEST_F(Dependents, RelationUsersAndAliasedReferrersAreCollectedOnce) {
    persistent_object* n = named('n', 1);
    named('u', 2);
    named('v', 3);
    persistent_object* record = model_item_create(relation_record_class());
    in((*this)['u'], record, RELATION_RECORD_USERS);
    in((*this)['v'], record, RELATION_RECORD_USERS);
    in(record, link_of(n, false), LINK_RELATIONS);
    in(record, link_of(n, true), LINK_RELATIONS);
    EXPECT_EQ(by(collect_dependents_of_link_users, 'n'), "uv");

    persistent_object* alias = named('a', 4, type_text_o.text);
    persistent_object* source = named('s', 5, type_name_t9b.text);
    persistent_object* other = named('o', 6);
    named('x', 7);
    named('y', 8);
    object_word_set(alias, MODEL_NODE_REFERENCE, object_id(source));
    in((*this)['x'], alias, MODEL_NODE_REFERRERS);
    in((*this)['y'], source, MODEL_NODE_REFERRERS);
    EXPECT_EQ(by(collect_dependents_by_type, 'a'), "y");
    object_word_set(alias, MODEL_NODE_REFERENCE, object_id(other));
    EXPECT_EQ(by(collect_dependents_by_type, 'a'), "x");
}

// A wrapped target brings the wrappings attached to its entity and the embossings attached to the
// complete entities of its one-ended links; nodes of other types or of another model, and
// any node for another type of target, stay out.
TEST_F(Dependents, AWrappedTargetBringsItsAttachedWrappingsAndEmbossings) {
    persistent_object* target = named('t', 1, type_name_t11b.text);
    persistent_object* plain = named('p', 2);
    const entity_tag own = entity();
    const entity_tag face = entity();
    object_word_set(target, MODEL_NODE_ENTITY, own);
    object_word_set(plain, MODEL_NODE_ENTITY, own);
    attach(named('w', 3, type_name_t8b.text), own);
    attach(elsewhere('o', type_name_t8b.text), own);
    attach(named('x', 4, type_name_t8c.text), own);
    attach(named('e', 5, type_name_t8c.text), face);
    attach(named('m', 6, type_name_t2b.text), face);
    attach(named('y', 7, type_name_t8b.text), face);
    for (persistent_object* owner : {target, plain})
        object_word_set(link_of(owner, false), LINK_ONE_MIRROR, face);
    EXPECT_EQ(by(collect_dependents_by_attachment, 't'), "wme");
    EXPECT_EQ(by(collect_dependents_by_attachment, 'p'), "");
    entity_record_status_set(entitydb_test::record_of(face), 0);
    EXPECT_EQ(by(collect_dependents_by_attachment, 't'), "w");
}

// What a node refers to: an instance its pattern; another node the nodes the feature services
// relate to it, each once after the node itself. Its referrers: the instances that refer to it,
// the datum points alone in mode 1; a node with a partner is no referrer.
TEST_F(Dependents, ReferencesAndReferrersOfANode) {
    persistent_object* pattern = named('p', 1);
    persistent_object* instance = named('i', 2, type_name_t8.text);
    persistent_object* datum = named('d', 3, type_name_t7.text);
    persistent_object* partnered = named('k', 4, type_name_t8.text);
    static const class_id instance_definition =
        class_define("dependents_instance_probe", nodes_test::referrer_marking_class(), 8);
    for (persistent_object* referring : {instance, partnered})
        define(referring, instance_definition, {{DEFINITION_PARAMETER_SEVEN, object_id(pattern)}});
    object_word_set(partnered, MODEL_NODE_PARTNER, object_id(datum));
    in(pattern, datum, MODEL_NODE_REFERRERS);
    in(datum, pattern, MODEL_NODE_REFERRERS);
    in(partnered, pattern, MODEL_NODE_REFERRERS);
    in(instance, pattern, MODEL_NODE_REFERRERS);
    in(instance, pattern, MODEL_NODE_REFERRERS);
    for (persistent_object* marked_by_referrers : {pattern, datum})
        nodes_test::referrer_marking_give(marked_by_referrers);
    EXPECT_EQ(by(node_refs_collect, 'i'), "ip");
    EXPECT_EQ(by(node_refs_collect, 'd'), "dp");
    EXPECT_EQ(by(node_refs_collect, 'p'), "pdki");
    const struct {
        std::int32_t mode;
        const char* expected;
    } cases[] = {{0, "id"}, {1, "d"}};
    for (const auto& c : cases) {
        std::uint32_t list = 0;
        node_referrers_collect(c.mode, pattern, &list);
        EXPECT_EQ(names_of(list), c.expected) << "mode " << c.mode;
        object_list_delete_all(&list);
    }
}

// The batch's list grows until a pass adds nothing: a nested instance joining the batch brings its
// referrer, whose own referrer joins in the next pass; a marked node and a node with a partner
// stay out, and a list with nothing to bring stays as it was.
TEST_F(Dependents, TheBatchListIsWidenedUntilAPassAddsNothing) {
    const struct {
        const char* what;
        char marked;
        char partnered;
        const char* expected;
    } cases[] = {
        {"the whole chain", '-', '-', "abcd"},
        {"a marked last node", 'd', '-', "abc"},
        // The partnered instance stays out; the nodes after it depend on the first node through
        // it, so the marking brings them in.
        {"a partnered instance", '-', 'b', "acd"},
    };
    for (const auto& c : cases) {
        names_.clear();
        by_name_.clear();
        persistent_object* a = named('a', 1);
        persistent_object* b = named('b', 2, type_name_t8.text);
        persistent_object* cnode = named('c', 3);
        persistent_object* d = named('d', 4);
        in(a, b, MODEL_NODE_PARENTS);
        in(b, a, MODEL_NODE_REFERRERS);
        in(cnode, b, MODEL_NODE_REFERRERS);
        in(d, cnode, MODEL_NODE_REFERRERS);
        for (persistent_object* marked_by_referrers : {a, b, cnode, d})
            nodes_test::referrer_marking_give(marked_by_referrers);
        if (c.marked != '-') object_word_set((*this)[c.marked], MODEL_NODE_FLAGS, 1);
        if (c.partnered != '-')
            object_word_set((*this)[c.partnered], MODEL_NODE_PARTNER, object_id(a));
        std::uint32_t list = 0;
        object_list_append(a, &list);
        batch_list_extend(&list);
        EXPECT_EQ(names_of(list), c.expected) << c.what;
        object_list_delete_all(&list);
    }
    std::uint32_t list = 0;
    object_list_append(named('z', 9), &list);
    batch_list_extend(&list);
    EXPECT_EQ(names_of(list), "z");
    object_list_delete_all(&list);

    // A group node brings the nodes its references hold, marked or not (a marked dependent
    // would not join through the marking).
    persistent_object* head = named('h', 10, type_name_t4.text);
    persistent_object* referred = named('r', 11);
    object_word_set(referred, MODEL_NODE_FLAGS, 1);
    in(referred, head, MODEL_NODE_REFERRERS);
    object_list_append(head, &list);
    batch_list_extend(&list);
    EXPECT_EQ(names_of(list), "hr");
    object_list_delete_all(&list);
}

// A shared-update node clears the update word (the high half of the handle word) of each entity
// that carries a kernel entity its identity gathers, keeping the handle word itself; entities
// outside the identity, and nodes of another type or record code or without identity, leave every
// word as it was.
TEST_F(Dependents, ASharedUpdateNodeClearsTheUpdateWordOfItsIdentitysEntities) {
    static const class_id coded = class_define("shared_update_def", definition_root_class(), 20);
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag body = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &body), 0);
    std::int32_t face_count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &face_count, &faces), 0);
    ASSERT_GE(face_count, 3);
    kernel_tag identity = 0;
    ASSERT_EQ(kernel_attribute_create(body, KERNEL_FACE, 0, 0, &identity), 0);
    ASSERT_EQ(kernel_items_fetch(identity, 2, faces), 0);
    entity_tag mirrors[3] = {};
    for (std::int32_t k = 0; k < 3; ++k)
        mirrors[k] = mirror_entity_make(faces[k], COMPOUND_CLASS_MEMBER);
    mem_free(faces);
    const std::uint32_t marked = 0xBEEF0000u;
    auto word_of = [](entity_tag entity) -> std::uint32_t& {
        return object_words(handle_to_object(entity))[ENTITY_WORD_HANDLE_VALUE];
    };
    std::uint32_t handle_words[3] = {};
    auto mark_all = [&] {
        for (std::int32_t k = 0; k < 3; ++k) {
            word_of(mirrors[k]) |= marked;
            handle_words[k] = entity_record_handle_value(handle_to_object(mirrors[k]));
        }
    };
    auto words = [&] {
        std::vector<std::uint32_t> now;
        for (const entity_tag mirror : mirrors) now.push_back(word_of(mirror));
        return now;
    };
    const struct {
        const char* type;
        std::uint32_t code;
        bool with_identity;
        bool clears;
    } cases[] = {{type_name_t2c.text, RECORD_CODE_SHARED_UPDATE, true, true},
                 {type_name_t2c.text, RECORD_CODE_SHARED_UPDATE + 1, true, false},
                 {type_text_o.text, RECORD_CODE_SHARED_UPDATE, true, false},
                 {type_name_t2c.text, RECORD_CODE_SHARED_UPDATE, false, false}};
    std::int32_t key = 1;
    for (const auto& c : cases) {
        mark_all();
        persistent_object* n = node(key++, c.type);
        define(n, coded, {{DEFINITION_RECORD_CODE, c.code}});
        if (c.with_identity)
            object_word_set(n, MODEL_NODE_IDENTITY_TAG, static_cast<std::uint32_t>(identity));
        node_kind200_fixup(n);
        const std::vector<std::uint32_t> expected = {handle_words[0] | (c.clears ? 0 : marked),
                                                     handle_words[1] | (c.clears ? 0 : marked),
                                                     handle_words[2] | marked};
        EXPECT_EQ(words(), expected) << c.type << " " << c.code;
    }
}

}  // namespace
