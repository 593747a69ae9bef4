// Attributes, labels, identities and identifiers: made, found, read and deleted, and carried
// over by copies and transforms of their bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/heap.h"
#include "services/kernel/attribute_names.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::KernelTest;
using kernel_testing::related;

class KernelAttributes : public KernelTest {};

// Makes the definition on first use, so a test can name one without setting it up. A failure is
// recorded but does not stop the test, and the tag is then 0.
kernel_tag definition(const char* name) {
    kernel_tag tag = 0;
    EXPECT_EQ(kernel_attrib_def_find(name, &tag), KERNEL_OK);
    return tag;
}

// Makes an attribute through kernel_entry_043 with a text count of 0. Empty vectors are fine, as
// their counts of 0 mean the data pointers are not read.
kernel_tag attribute_on(kernel_tag owner, kernel_tag def, std::vector<std::int32_t> ints,
                        std::vector<double> reals) {
    const auto int_count = static_cast<std::int32_t>(ints.size());
    const auto real_count = static_cast<std::int32_t>(reals.size());
    const std::int32_t zero = 0;
    // Starting error at -1 means a call that never writes it cannot pass for a success.
    std::int32_t made = 0, error = -1;
    kernel_entry_043(&owner, &def, &int_count, ints.data(), &real_count, reals.data(), &zero,
                     nullptr, &zero, &made, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return made;
}

// Takes over an array the kernel allocated: the tags are copied out and the memory is freed, so
// the caller must not use the pointer again.
std::vector<kernel_tag> array_of(std::int32_t count, kernel_tag* array) {
    std::vector<kernel_tag> tags(array, array + count);
    mem_free(array);
    return tags;
}

// What kernel_entry_191 answers, with its three lists unpacked into vectors, so a test can compare
// them without holding kernel lists.
struct Read {
    std::vector<std::int32_t> ints;
    std::vector<double> reals;
    kernel_tag definition = 0, owner = 0;
    std::vector<kernel_tag> members;
};

// For each of the three lists, kernel_entry_025 gives the length, one of the entries 123 to 125
// copies out the integers, reals or tags, and kernel_entry_086 deletes the list at the end.
Read read(kernel_tag attribute) {
    std::int32_t ints = 0, reals = 0, members = 0, error = -1;
    Read out;
    const std::int32_t field = 0;
    kernel_entry_191(&attribute, &field, &ints, &reals, &out.definition, &out.owner, &members,
                     &error);
    EXPECT_EQ(error, KERNEL_OK);
    std::int32_t count = 0;
    // List positions count from 1, unlike the indices of kernel_attrib_int_get, which count from
    // 0.
    const std::int32_t first = 1;
    kernel_entry_025(&ints, &count, &error);
    out.ints.resize(static_cast<std::size_t>(count));
    // An empty list is not read at all, since there would be no first item to ask for.
    if (count > 0) kernel_entry_123(&ints, &first, &count, out.ints.data(), &error);
    kernel_entry_025(&reals, &count, &error);
    out.reals.resize(static_cast<std::size_t>(count));
    if (count > 0) kernel_entry_124(&reals, &first, &count, out.reals.data(), &error);
    kernel_entry_025(&members, &count, &error);
    out.members.resize(static_cast<std::size_t>(count));
    if (count > 0) kernel_entry_125(&members, &first, &count, out.members.data(), &error);
    for (const std::int32_t list : {ints, reals, members}) kernel_entry_086(&list, &error);
    return out;
}

TEST_F(KernelAttributes, DefinitionsAreFoundByName) {
    const kernel_tag colour = definition("colour");
    EXPECT_EQ(definition("colour"), colour);
    EXPECT_NE(definition("density"), colour);
    // The odd value -7 is a marker: if it is still there afterwards, the refused call wrote
    // nothing. Other tests here use it in the same way.
    kernel_tag none = -7;
    EXPECT_EQ(kernel_attrib_def_find("", &none), KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(none, -7);
    std::int32_t error = -1;
    kernel_entry_086(&colour, &error);
    EXPECT_EQ(error, KERNEL_OWNED);  // definitions stay for the run
}

// An attribute's name is its definition's, cut to the caller's room; a tag that is no attribute
// and a room of no characters are refused with the text untouched.
TEST_F(KernelAttributes, AnAttributesNameIsItsDefinitions) {
    const kernel_tag body = box_body(1.0, 1.0, 1.0);
    const kernel_tag made = attribute_on(body, definition("surface finish"), {1}, {});
    char text[32] = "untouched";
    EXPECT_EQ(kernel_attrib_name_get(made, text, sizeof text), KERNEL_OK);
    EXPECT_STREQ(text, "surface finish");
    // A room of 5 holds 4 characters and the NUL, so "surface finish" comes back as "surf".
    EXPECT_EQ(kernel_attrib_name_get(made, text, 5), KERNEL_OK);
    EXPECT_STREQ(text, "surf");
    // The earlier calls overwrote the buffer, so it is filled again before the refusals are tried.
    std::strcpy(text, "untouched");
    // The body is a live object of another kind, which is why the answer is KERNEL_WRONG_KIND and
    // not KERNEL_BAD_TAG.
    EXPECT_EQ(kernel_attrib_name_get(body, text, sizeof text), KERNEL_WRONG_KIND);
    EXPECT_EQ(kernel_attrib_name_get(made, text, 0), KERNEL_BAD_ARGUMENT);
    EXPECT_STREQ(text, "untouched");
}

TEST_F(KernelAttributes, MadeFoundReadAndDeleted) {
    const kernel_tag body = box_body();
    const kernel_tag face = related(body, KERNEL_FACE)[2];
    const kernel_tag colour = definition("colour"), density = definition("density");
    // Two attributes share one definition and a third has another, so the searches below must both
    // tell definitions apart and keep the order of making.
    const kernel_tag first = attribute_on(face, colour, {7}, {0.5, 0.25, 0.125, 1});
    const kernel_tag second = attribute_on(face, colour, {8}, {});
    const kernel_tag other = attribute_on(face, density, {}, {7.85});

    const Read back = read(first);
    EXPECT_EQ(back.ints, (std::vector<std::int32_t>{7}));
    EXPECT_EQ(back.reals, (std::vector<double>{0.5, 0.25, 0.125, 1}));
    EXPECT_EQ(back.definition, colour);
    EXPECT_EQ(back.owner, face);

    std::int32_t found = -1, error = -1;
    kernel_entry_127(&face, &colour, &found, &error);
    EXPECT_EQ(found, first);
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    // A failed call must stop the test here, because array_of would otherwise read and free a
    // pointer that was never set.
    ASSERT_EQ(kernel_entity_attribs_by_def_a(face, colour, &count, &array), KERNEL_OK);
    EXPECT_EQ(array_of(count, array), (std::vector<kernel_tag>{first, second}));
    ASSERT_EQ(kernel_entity_attribs_all(face, &count, &array), KERNEL_OK);
    EXPECT_EQ(array_of(count, array), (std::vector<kernel_tag>{first, second, other}));
    double value = 0;
    EXPECT_EQ(kernel_attribute_double_get(other, 0, &value), KERNEL_OK);
    // Exact comparison is right even though 7.85 has no exact binary form: the same double is
    // stored and read back with no arithmetic in between.
    EXPECT_EQ(value, 7.85);

    // Deleting one keeps the others; deleting the body takes them all.
    kernel_entry_086(&first, &error);
    EXPECT_EQ(error, KERNEL_OK);
    kernel_entry_127(&face, &colour, &found, &error);
    // With the first one deleted, the second has moved to the front of the chain.
    EXPECT_EQ(found, second);
    // The attributes sit on a face and not on the body itself, so this also shows that deletion
    // reaches what hangs on the body's parts.
    kernel_entry_086(&body, &error);
    std::int32_t valid = -1;
    for (const kernel_tag gone : {second, other}) {
        // Asking about a dead tag is itself a success; the answer is in valid, which starts at -1
        // to show that it was written.
        EXPECT_EQ(kernel_entity_is_valid(gone, &valid), 0);
        EXPECT_EQ(valid, 0);
    }
    // Nothing on a fresh entity.
    const kernel_tag bare = related(box_body(), KERNEL_EDGE)[0];
    kernel_entry_127(&bare, &colour, &found, &error);
    EXPECT_EQ(error, KERNEL_OK);
    // found still held the second attribute's tag, so 0 proves that the call wrote its answer.
    EXPECT_EQ(found, 0);
}

TEST_F(KernelAttributes, IntegerFieldsOneAtATime) {
    const kernel_tag body = box_body();
    const kernel_tag def = definition("node value");
    kernel_tag attribute = 0;
    ASSERT_EQ(kernel_attrib_create(body, def, &attribute), KERNEL_OK);
    // The attribute starts empty, so each pass writes one place past the end and grows it, from 1
    // integer up to 4.
    for (std::int32_t j = 0; j < 4; ++j) {
        const std::int32_t value = 100 + j;
        EXPECT_EQ(kernel_attrib_int_set(attribute, j, 1, &value), KERNEL_OK);
    }
    for (std::int32_t j = 0; j < 4; ++j) {
        std::int32_t out = 0;
        EXPECT_EQ(kernel_attrib_int_get(attribute, j, 0, &out), KERNEL_OK);
        EXPECT_EQ(out, 100 + j);
    }
    std::int32_t untouched = -7;
    // Four integers were set, at 0 to 3, so index 4 is the first one out of range.
    EXPECT_EQ(kernel_attrib_int_get(attribute, 4, 0, &untouched), KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(untouched, -7);
    kernel_tag found = 0;
    EXPECT_EQ(kernel_entity_attrib_find(body, def, &found), KERNEL_OK);
    EXPECT_EQ(found, attribute);
}

TEST_F(KernelAttributes, RefusedParts) {
    const kernel_tag body = box_body();
    const kernel_tag def = definition("colour");
    struct Case {
        const char* what;
        kernel_tag owner, definition;
        std::int32_t text_count, expected;
    };
    // Each case has one bad part and is otherwise acceptable, so the expected code can come from
    // that part alone.
    const Case cases[] = {
        {"dead owner", 999999, def, 0, KERNEL_BAD_TAG},
        {"a face for a definition", body, related(body, KERNEL_FACE)[0], 0, KERNEL_WRONG_KIND},
        {"texts", body, def, 1, KERNEL_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        const std::int32_t zero = 0;
        std::int32_t made = -7, error = 0;
        // The null arrays are allowed because both counts are 0; no case fails on their account.
        kernel_entry_043(&c.owner, &c.definition, &zero, nullptr, &zero, nullptr, &c.text_count,
                         nullptr, &zero, &made, &error);
        EXPECT_EQ(error, c.expected) << c.what;
        EXPECT_EQ(made, -7) << c.what;
    }
}

TEST_F(KernelAttributes, LabelsGatherEntities) {
    const kernel_tag body = box_body();
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    const std::int32_t label_kind = KERNEL_LABEL;
    std::int32_t label = 0, error = -1;
    kernel_entry_044(&label_kind, &body, &label, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // Faces 1 and 4 are not neighbours, so the list read back shows that exactly the added
    // entities are held, in order.
    kernel_entry_203(&label, &faces[1], &error);
    EXPECT_EQ(error, KERNEL_OK);
    kernel_entry_203(&label, &faces[4], &error);
    EXPECT_EQ(read(label).members, (std::vector<kernel_tag>{faces[1], faces[4]}));
    kernel_entry_203(&faces[0], &faces[1], &error);
    EXPECT_EQ(error, KERNEL_CANNOT_ATTACH);  // a face gathers nothing
    // A tag that no object has: the label is fit to gather, and the refusal comes from the entity.
    const std::int32_t dead = 999999;
    kernel_entry_203(&label, &dead, &error);
    EXPECT_EQ(error, KERNEL_CANNOT_ATTACH);
    const std::int32_t other_kind = 12002;
    kernel_entry_044(&other_kind, &body, &label, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
}

TEST_F(KernelAttributes, IdentitiesNumberAndGather) {
    const kernel_tag body = box_body();
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    kernel_tag first = 0, second = 0;
    // The owner is a body although the kind is KERNEL_FACE: the kind is a fixed argument and does
    // not describe the owner.
    ASSERT_EQ(kernel_attribute_create(body, KERNEL_FACE, 0, 0, &first), KERNEL_OK);
    ASSERT_EQ(kernel_attribute_create(faces[0], KERNEL_FACE, 0, 0, &second), KERNEL_OK);
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(kernel_entity_identity(first, &a), KERNEL_OK);
    ASSERT_EQ(kernel_entity_identity(second, &b), KERNEL_OK);
    // Two identities made separately get different values, which is what makes the kept value of a
    // copied identity meaningful in the next test.
    EXPECT_NE(a, b);
    std::int32_t entity_class = 0;
    EXPECT_EQ(kernel_entity_class(first, &entity_class), 0);
    EXPECT_EQ(entity_class, KERNEL_IDENTITY);

    // A count of 2 takes faces[0] and faces[1] from the front of the vector.
    EXPECT_EQ(kernel_items_fetch(first, 2, faces.data()), KERNEL_OK);
    // The second identity was empty, so it ends up with exactly the items of the first.
    EXPECT_EQ(kernel_items_append(second, first), KERNEL_OK);
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    ASSERT_EQ(kernel_entity_pair_query(second, &count, &items), KERNEL_OK);
    EXPECT_EQ(array_of(count, items), (std::vector<kernel_tag>{faces[0], faces[1]}));
    kernel_tag made = -7;
    EXPECT_EQ(kernel_attribute_create(body, 5003, 0, 0, &made), KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(made, -7);
}

// A copy takes over the identifiers of what it copies and a copy of every attribute and
// identity on it; a transform changes none of them.
TEST_F(KernelAttributes, CopiesAndTransformsCarryThemOver) {
    const kernel_tag body = box_body(1, 2, 3);
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    const std::vector<kernel_tag> edges = related(body, KERNEL_EDGE);
    const kernel_tag colour = definition("colour");
    attribute_on(faces[3], colour, {3}, {0.5});
    kernel_tag identity = 0;
    ASSERT_EQ(kernel_attribute_create(edges[5], KERNEL_FACE, 0, 0, &identity), KERNEL_OK);
    // The identity sits on an edge but gathers a face. Its copy can be right only if gathered tags
    // are mapped across the whole body and not just within the owner.
    ASSERT_EQ(kernel_items_fetch(identity, 1, &faces[3]), KERNEL_OK);

    std::int32_t copy = 0, error = -1;
    kernel_entry_027(&body, &copy, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // The comparisons by index below rely on the copy listing its faces and edges in the same
    // order as the original.
    const std::vector<kernel_tag> copied_faces = related(copy, KERNEL_FACE);
    const std::vector<kernel_tag> copied_edges = related(copy, KERNEL_EDGE);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        std::int32_t old_id = 0, new_id = 0;
        EXPECT_EQ(kernel_entity_identifier(faces[i], &old_id), 0);
        EXPECT_EQ(kernel_entity_identifier(copied_faces[i], &new_id), 0);
        EXPECT_EQ(old_id, new_id) << "face " << i;
    }
    std::int32_t found = 0;
    kernel_entry_127(&copied_faces[3], &colour, &found, &error);
    // Stops the test if nothing was found, since read needs a real attribute.
    ASSERT_NE(found, 0);
    EXPECT_EQ(read(found).reals, (std::vector<double>{0.5}));
    // The copied identity, on the copied edge, gathers the copied face and keeps its value.
    const std::vector<kernel_tag> on_edge = attached_to(copied_edges[5]);
    ASSERT_EQ(on_edge.size(), 1u);
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    ASSERT_EQ(kernel_entity_pair_query(on_edge[0], &count, &items), KERNEL_OK);
    // The item is the copied face and not faces[3], which shows that the tag was mapped during the
    // copy.
    EXPECT_EQ(array_of(count, items), (std::vector<kernel_tag>{copied_faces[3]}));
    std::int32_t value = 0, copied_value = 0;
    EXPECT_EQ(kernel_entity_identity(identity, &value), 0);
    EXPECT_EQ(kernel_entity_identity(on_edge[0], &copied_value), 0);
    EXPECT_EQ(copied_value, value);

    // A face made into a body of its own keeps its identifier too.
    std::int32_t sheet = 0;
    kernel_entry_069(&faces[3], &sheet, &error);
    std::int32_t old_id = 0, new_id = 0;
    EXPECT_EQ(kernel_entity_identifier(faces[3], &old_id), 0);
    EXPECT_EQ(kernel_entity_identifier(related(sheet, KERNEL_FACE)[0], &new_id), 0);
    EXPECT_EQ(old_id, new_id);

    const double x[3] = {1, 0, 0}, distance = 4;
    std::int32_t move = 0;
    kernel_entry_051(x, &distance, &move, &error);
    // The move changes the body in place, so the tags of the original faces stay good and can be
    // asked about again.
    kernel_entry_003(&body, &move, &error);
    kernel_entry_127(&faces[3], &colour, &found, &error);
    EXPECT_NE(found, 0);
    std::int32_t after = 0;
    EXPECT_EQ(kernel_entity_identifier(faces[3], &after), 0);
    // old_id was read from the same face before the move, so equality shows that moving gave it no
    // new identifier.
    EXPECT_EQ(after, old_id);
}

}  // namespace
