// Entity kinds and retyping: the registry with its shadowing newest entry and inline attributes,
// type changes in place and by re-creation (the tag kept, inverse links and counted references
// naming the new record), the refusal of occurrences, entity dumps and the listing by status.
#include "entitydb/kinds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/refs.h"
#include "testsupport/capture.h"
#include "occurrence/occurrence_testing.h"

using namespace container_test;

namespace {

// Runs the registry, retyping and printing code on entities made in one container, which the
// fixture also makes the store's open container. Results are checked on the records, rings and
// attribute nodes themselves, with helpers that build links and read back the object ids they
// hold. Registered kinds outlast a test, so tests that register one use type numbers of their own,
// apart from those used for plain entities. Printed text is caught in temporary files, either
// passed to the dump or put in place of the standard output.
constexpr attribute_key LINK = attribute_key_make_reference(16, 0, INVERSE_MODE_FORWARD);
// Shares number 16 with LINK and differs in mode alone, so the two keys form the two sides of one
// link.
constexpr attribute_key LINK_BACK = attribute_key_make_reference(16, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key COUNTED = attribute_key_make_reference(17, 0, INVERSE_MODE_COUNTED);
constexpr attribute_key NUMBER = attribute_key_make_plain(22, 1, VALUE_TYPE_INT32);
// This type has no registry entry and gets its class through the flag set in SetUp, so retyping an
// entity from 20 to 30 changes the class and forces a new record.
constexpr std::int32_t PROPERTY_TYPE = 30;

class Kinds : public testing::Test {
protected:
    void SetUp() override {
        start();
        type_flags_set(PROPERTY_TYPE, TYPE_FLAG_PROPERTY_CLASS);
        a = model("model_a");
        // The listings find their container through the store root, so without this they would
        // only report that none is open.
        store_open_container_set(a.tag);
    }
    // Appends one reference. An inverse of 0 makes a reference that has no second side, as used
    // for COUNTED.
    static void link(entity_tag from, attribute_key key, attribute_key inverse, entity_tag to) {
        const std::int32_t one = 1;
        attr_append_refs(&from, &key, &inverse, &one, &to, &scratch_row);
    }
    // The object id held by the first row of a single-reference or reference-array node.
    static std::uint32_t first_held(entity_tag tag, attribute_key key) {
        persistent_object* node = attr_node_find(record_of(tag), key);
        if (node == nullptr) return 0;
        const std::int32_t kind = attribute_node_kind_of(node);
        // A single node holds the id directly in its value; in other nodes it is the first list
        // element, at index 0.
        if (attribute_node_kind_is_single(kind)) return attribute_node_value(node);
        return attr_list_get(node, attribute_node_value_key(kind), 0);
    }
    Model a;
};

TEST_F(Kinds, NewestEntryOfATypeAnswersAndAWildcardShadowsOlderOnes) {
    // Static because the registry keeps pointers to these objects and its entries remain after the
    // test has ended.
    static class_id kind_a = class_define("kind_a", entity_record_class(), 1);
    static class_id kind_b = class_define("kind_b", property_entity_class(), 0);
    static const inline_attribute_piece pieces[] = {{0, 32, 4}};
    static const inline_attribute inlined = {NUMBER, 1, 0, pieces, nullptr};
    entity_kind_register(50, 1, &kind_a, &inlined);
    EXPECT_EQ(entity_kind_class(50, 1), kind_a);
    EXPECT_EQ(entity_kind_class(50, 2), entity_record_class());
    EXPECT_EQ(entity_kind_class(PROPERTY_TYPE, 2), property_entity_class());
    EXPECT_EQ(entity_kind_class(300, 0), entity_record_class());  // no type, no flags
    EXPECT_EQ(inline_attribute_find(50, 1, NUMBER), &inlined);
    EXPECT_EQ(inline_attribute_find(50, 1, LINK), nullptr);
    EXPECT_EQ(inline_attribute_find(50, 2, NUMBER), nullptr);
    // The wildcard is registered last and so stands in front of the entry for subtype 1, hiding
    // both its class and its inline attribute.
    entity_kind_register(50, -1, &kind_b, nullptr);
    EXPECT_EQ(entity_kind_class(50, 1), kind_b);
    EXPECT_EQ(entity_kind_class(50, 7), kind_b);
    EXPECT_EQ(inline_attribute_find(50, 1, NUMBER), nullptr);  // only the first entry is searched
    // Creation asks the registry too, so an entity of subtype 1 now gets kind_b although kind_a
    // was registered for exactly that subtype.
    const entity_tag made = make(a, 50, 1);
    EXPECT_EQ(record_of(made)->class_id, kind_b);
}

TEST_F(Kinds, RetypeToItsOwnTypeChangesNothing) {
    const entity_tag first = make(a, 20, 3);
    // The second entity makes a needless move visible: had the first one left the ring and
    // rejoined at its end, the order would be reversed.
    const entity_tag second = make(a, 20);
    persistent_object* record = record_of(first);
    EXPECT_EQ(entity_retype({first, 20, 3}), 0);
    EXPECT_EQ(record_of(first), record);
    EXPECT_EQ(ring(a, 20), (std::vector<entity_tag>{first, second}));
}

TEST_F(Kinds, RetypeWithinTheClassMovesTheEntityToTheNewRing) {
    const entity_tag moved = make(a, 20, 1);
    const entity_tag stays = make(a, 20);
    const entity_tag there = make(a, 24);
    // Compared after the retyping to show that the record was edited in place and not replaced.
    persistent_object* record = record_of(moved);
    entity_retype({moved, 24, 6});
    EXPECT_EQ(record_of(moved), record);
    EXPECT_EQ(entity_record_type(record), 24);
    EXPECT_EQ(entity_record_subtype(record), 6);
    EXPECT_EQ(ring(a, 20), std::vector<entity_tag>{stays});
    // The entity joins behind the one already there, so the ring's order shows that it really went
    // through a move.
    EXPECT_EQ(ring(a, 24), (std::vector<entity_tag>{there, moved}));
    EXPECT_EQ(entity_record_status(record) & ENTITY_STATUS_LISTED, 0);
    // Only the subtype: the entity keeps its place.
    entity_retype({moved, 24, 7});
    EXPECT_EQ(ring(a, 24), (std::vector<entity_tag>{there, moved}));
}

// The entity gets an outgoing link, an incoming link, an incoming counted reference and a plain
// value, so that one retyping exercises the header copy, the node moves and the search for counted
// references.
TEST_F(Kinds, RetypeAcrossClassesKeepsTheTagAndEveryReferenceNamesTheNewRecord) {
    const entity_tag entity = make(a, 20, 1);
    const entity_tag target = make(a, 21);
    const entity_tag referrer = make(a, 22);
    const entity_tag counter = make(a, 23);
    link(entity, LINK, LINK_BACK, target);
    link(referrer, LINK, LINK_BACK, entity);
    link(counter, COUNTED, 0, entity);
    const std::int32_t one = 1;
    const std::int32_t value = 77;
    attr_append_ints(&entity, &NUMBER, &one, &value, &scratch_row);
    persistent_object* old_record = record_of(entity);
    // With a count of 0 the search for counted references would be skipped and the later checks on
    // them would prove nothing.
    ASSERT_EQ(entity_record_counted_refs(old_record), 1);

    entity_retype({entity, PROPERTY_TYPE, 4});

    persistent_object* record = record_of(entity);
    ASSERT_NE(record, old_record);
    EXPECT_EQ(record->class_id, property_entity_class());
    // The old pointer is kept just for this check that the record was deleted; its fields must not
    // be read any more.
    EXPECT_EQ(object_is_valid(old_record), 0);
    EXPECT_EQ(entity_record_tag(record), entity);
    EXPECT_EQ(entity_record_type(record), PROPERTY_TYPE);
    EXPECT_EQ(entity_record_subtype(record), 4);
    EXPECT_EQ(entity_record_status(record) & ENTITY_STATE_MASK, ENTITY_STATE_COMPLETE);
    // The object store names the new record by the same handle.
    EXPECT_EQ(store_handle_object(entity), record);
    EXPECT_EQ(object_handle_peek(record), entity);
    // Attributes moved, and both sides of every link name the new record.
    std::int32_t read = 0;
    attr_get_int_rows(&entity, &NUMBER, &one, &one, &read);
    EXPECT_EQ(read, 77);
    EXPECT_EQ(first_held(entity, LINK), object_id(record_of(target)));
    EXPECT_EQ(first_held(target, LINK_BACK), object_id(record));
    EXPECT_EQ(first_held(referrer, LINK), object_id(record));
    EXPECT_EQ(first_held(entity, LINK_BACK), object_id(record_of(referrer)));
    EXPECT_EQ(first_held(counter, COUNTED), object_id(record));
    // Still 1 and not 2: the count came over with the header, and redirecting the reference did
    // not raise it.
    EXPECT_EQ(entity_record_counted_refs(record), 1);
    // It sits in the ring of its new type only.
    EXPECT_EQ(ring(a, 20), std::vector<entity_tag>{});
    EXPECT_EQ(ring(a, PROPERTY_TYPE), std::vector<entity_tag>{entity});
    // Taking the counted reference away reaches the new record.
    const std::int32_t row = 1;
    attr_delete_ref_row_keep(&counter, &COUNTED, &row);
    EXPECT_EQ(entity_record_counted_refs(record), 0);
}

TEST_F(Kinds, OccurrenceIsNotRetyped) {
    // The registry stores this variable's address and reads the class on lookup, so it has to be
    // static and to hold the defined class before the entity is made.
    static class_id proxy_class = CLASS_NONE;
    proxy_class = class_define("test_proxy_b", entity_record_class(), 0);
    occurrence_class_bind(occurrence_role::full_proxy, proxy_class);
    entity_kind_register(40, -1, &proxy_class, nullptr);
    const entity_tag proxy = make(a, 40);
    EXPECT_EQ(raised([&] { entity_retype({proxy, 41, 0}); }), RETYPE_OCCURRENCE);
    // The refusal comes before any change, so the old type is still in place.
    EXPECT_EQ(entity_record_type(record_of(proxy)), 40);
}

// The text a dump writes into a temporary file.
std::string dumped(entity_tag tag, bool deep) {
    FILE* file = std::tmpfile();
    if (deep)
        entity_dump_deep_to(file, dump_print_line, tag);
    else
        entity_dump_to(file, dump_print_line, tag);
    // Read before the close, because closing a temporary file deletes it.
    std::string text = testsupport::stream_text(file);
    std::fclose(file);
    return text;
}

TEST_F(Kinds, DumpNamesTheTypeAndEveryAttribute) {
    const entity_tag entity = make(a, 20);
    const entity_tag target = make(a, 21);
    link(entity, LINK, LINK_BACK, target);
    const std::int32_t one = 1;
    const std::int32_t value = 5;
    attr_append_ints(&entity, &NUMBER, &one, &value, &scratch_row);
    const std::string text = dumped(entity, false);
    EXPECT_NE(text.find(": entity " + std::to_string(entity)), std::string::npos) << text;
    EXPECT_NE(text.find("attribute " + std::string(attr_key_text(NUMBER))), std::string::npos);
    EXPECT_NE(text.find("attribute " + std::string(attr_key_text(LINK))), std::string::npos);
    EXPECT_NE(dumped(entity, true).find(": entity " + std::to_string(entity)), std::string::npos);
    // No entity was made under tag 12803, so this takes the branch for a tag without an object.
    EXPECT_NE(dumped(64 * 200 + 3, false).find("no object"), std::string::npos);
    // The container's tag leads to a valid object that is no entity record, so the dump names its
    // class and stops there.
    EXPECT_NE(dumped(a.tag, false).find("container_object"), std::string::npos);
    EXPECT_EQ(type_text_of(20), std::string(handler_chain_last(20)));
}

// Everything written to the standard output while the object lives.
class StdoutCapture {
public:
    // The original descriptor is duplicated before the redirection, since dup2 closes it. The
    // flush sends text that was buffered earlier to the old output and keeps it out of the
    // capture.
    StdoutCapture() : file_(std::tmpfile()), saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    // Puts the standard output back even if text was never called, for example when a test ends
    // early.
    ~StdoutCapture() {
        restore();
        std::fclose(file_);
    }
    // Ends the capture: the output is restored first, which also flushes pending text into the
    // file before it is read.
    std::string text() {
        restore();
        return testsupport::stream_text(file_);
    }

private:
    void restore() {
        // saved_ is -1 once the output has been restored, so the call from the destructor after
        // text does nothing.
        if (saved_ < 0) return;
        // Must come before the descriptor is switched back, or text still in the buffer would go
        // to the real output and be missing from the file.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_;
    int saved_;
};

TEST_F(Kinds, ListingByStatusTakesTheWholeStatusWord) {
    const entity_tag complete = make(a, 20);
    const entity_tag open = make(a, 20);
    const entity_tag hidden = make(a, 21);
    const entity_tag late = make(a, 22);
    persistent_object* open_record = record_of(open);
    entity_record_status_set(open_record, ENTITY_STATE_OPEN);
    persistent_object* hidden_record = record_of(hidden);
    // The state is still complete, but the additional bit makes the status word unequal, so the
    // entity must not be listed.
    entity_record_status_set(hidden_record, ENTITY_STATE_COMPLETE | ENTITY_STATUS_HIDDEN);
    StdoutCapture capture;
    container_list_complete();
    const std::string text = capture.text();
    EXPECT_NE(text.find("     1  entity " + std::to_string(complete) + " "), std::string::npos)
        << text;
    // The last entity keeps number 4 although the second and third are not printed, because the
    // numbering counts skipped entities as well.
    EXPECT_NE(text.find("     4  entity " + std::to_string(late) + " "), std::string::npos);
    // The blank after the tag keeps a short tag from matching the beginning of a longer one.
    EXPECT_EQ(text.find("entity " + std::to_string(open) + " "), std::string::npos);
    EXPECT_EQ(text.find("entity " + std::to_string(hidden) + " "), std::string::npos);
}

TEST_F(Kinds, ListingWithoutOpenContainerSaysSo) {
    // The container itself still exists; the message depends on the store root's reference alone.
    object_ref_set(store_root(), STORE_ROOT_WORD_OPEN_CONTAINER, nullptr);
    StdoutCapture capture;
    container_list_open();
    EXPECT_EQ(capture.text(), "no open container\n");
}

}  // namespace
