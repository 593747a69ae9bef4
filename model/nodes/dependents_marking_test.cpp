// The marking of dependents in model order, on the real store: the walk starts at the earliest
// given node (the first node when none is given), asks each later node once through its class's
// marking, brings the links of marked nodes, and ends at the first nonzero answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

namespace {

// The nodes asked, in order, and the node whose class answers a failure.
struct marking_probe_state {
    std::vector<persistent_object*> asked;
    persistent_object* failing = nullptr;
};
marking_probe_state marking_probe;
constexpr std::int32_t MARKING_PROBE_FAILURE = 17;

class DependentsMarking : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        nodes_test::CurrentModel::SetUp();
        marking_probe = {};
    }
    // The class of the test's nodes: it logs each question, then marks as the referrer lists say.
    static class_id probe_class() {
        static const class_id cls = [] {
            const class_id made =
                class_define("dependents_marking_probe", nodes_test::referrer_marking_class(), 8);
            class_op_set_04(made,
                            [](persistent_object* node, std::uint8_t mode,
                               persistent_object* set) -> std::int32_t {
                                marking_probe.asked.push_back(node);
                                if (node == marking_probe.failing) return MARKING_PROBE_FAILURE;
                                return nodes_test::referrer_marking(node, mode, set);
                            });
            return made;
        }();
        return cls;
    }
    // Nodes a, b, c, ... in model order with keys 1, 2, 3, ...
    std::vector<persistent_object*> chain(std::int32_t count) {
        std::vector<persistent_object*> nodes;
        for (std::int32_t k = 0; k < count; ++k) {
            nodes.push_back(node(k + 1));
            object_word_set(nodes.back(), NODE_DEFINITION, object_id(object_create(probe_class())));
        }
        return nodes;
    }
    // `referrer` depends on `referred`.
    static void depends(persistent_object* referrer, persistent_object* referred) {
        object_list_append(referrer, &object_words(referred)[MODEL_NODE_REFERRERS]);
    }
    std::string names(const std::vector<persistent_object*>& nodes,
                      const std::vector<persistent_object*>& all) {
        std::string text;
        for (persistent_object* n : nodes)
            for (std::size_t k = 0; k < all.size(); ++k)
                if (all[k] == n) text += static_cast<char>('a' + k);
        return text;
    }
    std::string marked(persistent_object* set, const std::vector<persistent_object*>& all) {
        std::vector<persistent_object*> in;
        for (persistent_object* n : all)
            if (objset_contains(set, n) != 0) in.push_back(n);
        return names(in, all);
    }
};

// Where the walk starts and what it asks: from the earliest given node (never before it), from
// the first node when none is given; a node marked already is not asked again, and a node that
// marks itself brings its links.
TEST_F(DependentsMarking, TheWalkStartsAtTheEarliestGivenNodeAndAsksEachNodeOnce) {
    const struct {
        const char* what;
        std::vector<std::int32_t> given;    // indexes into the chain
        std::vector<std::int32_t> pre_set;  // indexes put in the set beforehand
        const char* asked;
        const char* marked;
    } cases[] = {
        {"from the earliest of two", {3, 1}, {}, "bcdef", "bcdf"},
        {"one node", {3}, {}, "def", "df"},
        {"no node given, a set", {}, {1}, "abcdef", "bcdf"},
        {"the first node", {0}, {}, "abcdef", "a"},
    };
    for (const auto& c : cases) {
        // a b c d e f: c depends on b, f on d, d on c (an earlier node marks a later one).
        std::vector<persistent_object*> all = chain(6);
        depends(all[2], all[1]);
        depends(all[5], all[3]);
        depends(all[3], all[2]);
        persistent_object* link = nullptr;
        link_lookup_or_create(all[5], 1, 0, &link);
        persistent_object* set = objset_create(nullptr);
        for (const std::int32_t k : c.pre_set)
            (void)objset_insert(set, all[static_cast<std::size_t>(k)]);
        std::vector<persistent_object*> given;
        for (const std::int32_t k : c.given) given.push_back(all[static_cast<std::size_t>(k)]);
        marking_probe = {};
        EXPECT_EQ(nodes_dependents_mark(given.data(), static_cast<std::int32_t>(given.size()), set),
                  0)
            << c.what;
        EXPECT_EQ(names(marking_probe.asked, all), c.asked) << c.what;
        EXPECT_EQ(marked(set, all), c.marked) << c.what;
        EXPECT_EQ(objset_contains(set, link) != 0,
                  std::string(c.marked).find('f') != std::string::npos)
            << c.what << ": the links of a marked node";
        object_delete(set);
    }
    // Nothing given and nothing marked: nothing is asked.
    std::vector<persistent_object*> all = chain(2);
    persistent_object* set = objset_create(nullptr);
    marking_probe = {};
    EXPECT_EQ(nodes_dependents_mark_b(nullptr, 0, set), 0);
    EXPECT_TRUE(marking_probe.asked.empty());
    object_delete(set);
}

// The first nonzero answer of a class's marking ends the walk and is answered; what was marked
// before stays marked.
TEST_F(DependentsMarking, TheFirstFailingAnswerEndsTheWalk) {
    std::vector<persistent_object*> all = chain(4);
    depends(all[1], all[0]);
    depends(all[3], all[0]);
    marking_probe.failing = all[2];
    persistent_object* set = objset_create(nullptr);
    persistent_object* given[1] = {all[0]};
    EXPECT_EQ(nodes_dependents_mark_b(given, 1, set), MARKING_PROBE_FAILURE);
    EXPECT_EQ(names(marking_probe.asked, all), "abc");
    EXPECT_EQ(marked(set, all), "ab");
    object_delete(set);
}

}  // namespace
