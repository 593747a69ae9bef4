// Highlighting entities of a list: those that nodes own are highlighted through their nodes and
// switched off again; an entity no node owns leaves the nodes' display alone.
#include "model/nodes/entity_highlights.h"

#include <gtest/gtest.h>

#include "entitydb/entity_classes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "services/features/node_display.h"

namespace {

// Checks that switching a list of handles on and off reaches the nodes that own them and leaves
// another node alone. The fixture works in the container of its base class and clears the node
// highlights after the test, since that state outlives a single call.
class EntityHighlights : public nodes_test::CurrentContainer {
protected:
    void TearDown() override { node_highlights_clear(); }
};

TEST_F(EntityHighlights, AnOwnedEntityIsHighlightedThroughItsNode) {
    persistent_object *a = new_node(), *b = new_node(), *untouched = new_node();
    const entity_tag plain = entitydb_test::make(container_, CLASS_LINE.value);
    const auto handle = [](persistent_object* node) {
        return static_cast<std::int32_t>(object_to_handle(node));
    };
    // Node a is listed twice around a plain line entity, so the list run switches it on twice; the
    // single switch-off below must still be enough.
    const std::int32_t list = rebuild_test::kernel_list_of(
        KERNEL_LIST_INTS, {handle(a), static_cast<std::int32_t>(plain), handle(b), handle(a)});
    entity_list_highlight(HIGHLIGHT_ON, list);
    EXPECT_TRUE(node_highlight_is_on(a));
    EXPECT_TRUE(node_highlight_is_on(b));
    EXPECT_FALSE(node_highlight_is_on(untouched));
    entity_highlight(2, object_to_handle(a));
    EXPECT_FALSE(node_highlight_is_on(a)) << "once off, however often it was switched on";
    EXPECT_TRUE(node_highlight_is_on(b));
    entity_list_highlight(2, list);
    EXPECT_FALSE(node_highlight_is_on(b));
    entity_highlight(HIGHLIGHT_ON, plain);
    EXPECT_FALSE(node_highlight_is_on(a)) << "an entity no node owns goes to the hooks";
}

}  // namespace
