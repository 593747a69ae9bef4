// The kernel tag index: made on first use, entities found by the kernel tag in their first data
// word, insertion that rewrites the word, moving a tag to another entity, and the misses that
// are errors. First data words are kept by the tests' access source (compound entity records
// are not built yet).
#include "occurrence/occurrence_test_support.h"
#include "runtime/journal.h"
#include "testsupport/data_words.h"

namespace {

using occurrence_test::raised;

class KernelTagIndex : public occurrence_test::Model {
protected:
    std::uint32_t find(std::int32_t kernel_tag) {
        std::uint32_t out = 99;
        EXPECT_EQ(entity_of_kernel_tag(&kernel_tag, &out), out);
        return out;
    }
    testsupport::DataWords data;
};

TEST_F(KernelTagIndex, FirstLookupMakesAnEmptyIndex) {
    EXPECT_EQ(find(41), 0u);
    kernel_tag_index_ensure();  // made already: nothing changes
    EXPECT_EQ(find(41), 0u);
    // Where the tag must be indexed, a miss is an error.
    std::uint32_t out = 0;
    EXPECT_EQ(raised([&] { entity_of_kernel_tag_or_warn(41, &out); }), GENERIC_ERROR_CODE);
}

TEST_F(KernelTagIndex, InsertWritesTheWordAndFindsTheEntity) {
    const entity_tag a = make(70), b = make(70, 2);
    data.words[a] = 7;  // a carries an older kernel tag
    const std::int32_t tag_a = 41, tag_b = 42;
    kernel_tag_index_insert(&tag_a, &a);
    kernel_tag_index_insert(&tag_b, &b);
    EXPECT_EQ(data.words[a], 41);
    EXPECT_EQ(find(41), a);
    EXPECT_EQ(find(42), b);
    EXPECT_EQ(find(7), 0u);  // the old word is no key
    std::uint32_t out = 0;
    entity_of_kernel_tag_or_warn_ref(&tag_b, &out);
    EXPECT_EQ(out, b);

    kernel_tag_index_remove(41);
    EXPECT_EQ(find(41), 0u);
    EXPECT_EQ(find(42), b);
    EXPECT_EQ(raised([] { kernel_tag_index_remove(41); }), GENERIC_ERROR_CODE);
}

TEST_F(KernelTagIndex, RebindMovesTheTagToTheOtherEntity) {
    const entity_tag a = make(70), b = make(70), c = make(70);
    const std::int32_t tag = 41, other = 43;
    kernel_tag_index_insert(&tag, &a);
    kernel_tag_index_insert(&other, &c);
    kernel_tag_index_rebind(&tag, &b);
    EXPECT_EQ(find(41), b);
    EXPECT_EQ(data.words[b], 41);
    EXPECT_EQ(data.words[a], 41);  // a keeps the word but is no member any more
    EXPECT_EQ(find(43), c);        // other members stay
    kernel_tag_index_remove(41);
    EXPECT_EQ(find(41), 0u);
    EXPECT_EQ(raised([&] { kernel_tag_index_rebind(&tag, &a); }), GENERIC_ERROR_CODE);
}

TEST_F(KernelTagIndex, OutsideAnOccurrenceTheContextIsTheCarrier) {
    const entity_tag a = make(70), plain = make(3);
    const std::int32_t tag = 41;
    kernel_tag_index_insert(&tag, &a);
    for (const entity_tag context : {entity_tag{0}, plain, a}) {
        const auto in = static_cast<std::int32_t>(context);
        std::uint32_t out = 99;
        entity_of_kernel_tag_in_context(&tag, &in, &out);
        EXPECT_EQ(out, a) << context;
    }
}

TEST_F(KernelTagIndex, AnUndoToBeforeTheIndexWasMadeForgetsIt) {
    ASSERT_GE(journal_mark_new(), 0);
    const std::int32_t mark = journal_newest_mark_id();
    const entity_tag a = make(70);
    const std::int32_t tag = 41;
    kernel_tag_index_insert(&tag, &a);  // the first use makes the index
    EXPECT_EQ(find(41), a);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    ASSERT_EQ(journal_undo_to_mark(mark, &callback, &result), 0);
    // The index went with the undo; the next use makes a new, empty one that works.
    EXPECT_EQ(find(41), 0u);
    const entity_tag b = make(70);
    kernel_tag_index_insert(&tag, &b);
    EXPECT_EQ(find(41), b);
}

// Kernel-backed entities take part in occurrences: a body and a face of a placed model, each with
// its occurrence in an instance.
class KernelTagsThroughOccurrences : public KernelTagIndex {
protected:
    void SetUp() override {
        entity_type_flag_word_set(70, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        KernelTagIndex::SetUp();
        definition = container_definition_create_handle(model.id);
        instance = occurrences->instance(model.tag, definition);
        body = make(70);
        face = make(70, 2);
        kernel_tag_index_insert(&body_tag, &body);
    }
    std::uint32_t definition = 0, instance = 0, body = 0, face = 0;
    const std::int32_t body_tag = 41;
};

TEST_F(KernelTagsThroughOccurrences, AnOccurrenceAnswersTheOccurrenceOfItsBodyInItsInstance) {
    const std::uint32_t of_body = light_proxy_create(body, instance);
    std::uint32_t out = 0;
    occurrence_kernel_entity(&of_body, &out);
    EXPECT_EQ(out, of_body);
    kernel_entity_of_any({of_body, &out});
    EXPECT_EQ(out, of_body);
    kernel_entity_of_any({body, &out});  // outside an occurrence: the entity itself
    EXPECT_EQ(out, body);
    EXPECT_TRUE(is_occurrence_of_direct_body_entity(&of_body));
    EXPECT_FALSE(is_occurrence_of_direct_body_entity(&body));
    // A second entity with the body's tag: its occurrence in another instance finds no
    // occurrence of the body there, which is an error rather than a null read.
    const std::uint32_t other = occurrences->instance(model.tag, definition);
    const entity_tag twin = make(70);
    data.words[twin] = body_tag;
    const std::uint32_t of_twin = light_proxy_create(twin, other);
    EXPECT_NE(raised([&] { occurrence_kernel_entity(&of_twin, &out); }), 0);
    const entity_tag line = make(3);
    EXPECT_NE(raised([&] { entity_kernel_entity(&line, &out); }), 0);
}

}  // namespace
