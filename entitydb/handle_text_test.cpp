// Handle texts: the exact text of handles of both naming kinds, reading it back to the same
// handle, texts that name no handle (too short, one character too many, unknown segment or name,
// digits out of the table), making handles from texts, the lists of handles of a key, the 8-digit
// words and the trapped forms that answer a code.
#include "entitydb/handle_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles_inner.h"
#include "entitydb/names.h"
#include "runtime/heap.h"

namespace {

using namespace entitydb_test;
using namespace handles_detail;

// A text from pool 1 as a string; the block is freed.
std::string taken(char* text) {
    // A null text becomes "(null)", because a std::string may not be built from a null pointer; a
    // comparison then fails with a readable value. The copy is made before the block is freed.
    std::string out = text != nullptr ? text : "(null)";
    mem_free(text);
    return out;
}

// Gives each test one segment of either naming kind. The storage kinds differ as well, so that
// making handles from texts takes both ways through handle_make: handle_alloc_object for "KB",
// handle_alloc_pointer for "AC".
class HandleTexts : public testing::Test {
protected:
    void SetUp() override {
        handle_tables_start(testing::TempDir() + "/handle_text_test_");
        keyed = segment_create("KB", NAMING_KEYED, STORAGE_OBJECT);
        own = segment_create("AC", NAMING_OWN_NAME, STORAGE_POINTER);
    }
    std::int32_t keyed = -1;  // naming kind '@', stored objects
    std::int32_t own = -1;    // naming kind 'A', pointers
};

// Takes each row from handle to text and back: the text of the handle and the text composed from
// its parts must agree, the lookups must lead to the same handle, and parsing must give back the
// parts.
TEST_F(HandleTexts, TextsRoundTripForBothNamingKinds) {
    name_object* const model = name_object_create(keyed, "model");
    name_object* const part = name_object_create(own, "part.7");
    int data = 0;
    struct Case {
        std::int32_t segment;
        name_object* name;
        std::uint32_t key, value;
        const char* text;
    };
    // The words are padded to 8 digits, so key 0x2a is written "0000002a". A key of 0 is a key
    // like others for kind '@', and 0xdeadbeef and 0xffffffff use the top bit of a word.
    const Case cases[] = {
        {keyed, model, 0x2a, 0xbeef, "KBmodel0000002a0000beef"},
        {keyed, model, 0xdeadbeef, 0, "KBmodeldeadbeef00000000"},
        {keyed, model, 0, 0xffffffff, "KBmodel00000000ffffffff"},
        {own, part, 0x1234, 0xc0ffee,
         "ACpart.700000000"
         "00c0ffee"},  // kind 'A': no key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const entity_tag handle =
            c.segment == keyed ? handle_alloc_object(c.segment, c.name, c.key, c.value, nullptr)
                               : handle_alloc_pointer(c.segment, c.name, c.key, c.value, &data);
        EXPECT_EQ(taken(handle_text(handle)), c.text);
        EXPECT_EQ(taken(handle_text_compose(c.segment, name_object_text(c.name), c.key, c.value)),
                  c.text);
        EXPECT_EQ(handle_lookup_text(c.text), handle);
        EXPECT_EQ(handle_from_text(c.text), handle);
        // Must find the handle, not make one. For kind '@' this search passes over handles on
        // pages that the name object does not own, so it is stricter than the two lookups above.
        EXPECT_EQ(handle_from_text_or_create(c.text), handle);
        EXPECT_EQ(handle_text_is_wellformed(c.text), 1);

        // The out values start as numbers that no row expects, so a parse that failed to write one
        // of them would show.
        std::uint8_t segment = 99;
        char* name_text = nullptr;
        std::uint32_t key = 1, value = 1;
        handle_text_parse(c.text, &segment, &name_text, &key, &value);
        EXPECT_EQ(segment, c.segment);
        EXPECT_EQ(taken(name_text), name_object_text(c.name));
        // The key given for kind 'A' is lost in the text, which holds eight zeros there: 0x1234
        // reads back as 0.
        EXPECT_EQ(key, c.segment == keyed ? c.key : 0u);
        EXPECT_EQ(value, c.value);
    }
    // One handle for each of the three "KB" rows and one for the "AC" row: the find-or-make call
    // in the loop added none.
    EXPECT_EQ(name_object_handle_count(model), 3);
    EXPECT_EQ(name_object_handle_count(part), 1);
    // 1 - 65536 is -65535, which handle_text_signed raises by 65536 to 1 again. Handle 1 has to be
    // in use and named by now, or handle_text would raise an error.
    EXPECT_EQ(taken(handle_text_signed(static_cast<std::int32_t>(1) - 65536)),
              taken(handle_text(1)));
    handle_stats_print(0);
}

TEST_F(HandleTexts, TextsThatNameNoHandle) {
    name_object* const model = name_object_create(keyed, "model");
    // Must exist for the over-long row below, whose text is cut so that its name is "model0".
    name_object_create(keyed, "model0");
    const entity_tag handle = handle_alloc_object(keyed, model, 0x2a, 0xbeef, nullptr);
    // The rows below differ from this text in small ways, so their failures mean something only if
    // this one is found.
    ASSERT_EQ(handle_lookup_text("KBmodel0000002a0000beef"), handle);
    const std::int32_t handles_before = segment_at(keyed)->in_use;
    struct Case {
        const char* what;
        const char* text;
        std::uint8_t wellformed;
        message_code create_code;  // of handle_from_text_or_create; 0: a handle is made
    };
    // The over-long text has 24 characters, which leaves 24 - 18 = 6 for the name: "model0", then
    // key "000002a0" and value "000beef0". The segment is checked before the name, so "ZZ" gives
    // the segment's code. The upper-case row is not well formed, yet a handle is made from it,
    // since making does not ask for true digits.
    const Case cases[] = {
        {"null", nullptr, 0, HANDLE_BAD_TEXT},
        {"empty", "", 0, HANDLE_BAD_TEXT},
        {"18 characters: no name text", "KB0000002a0000beef", 0, HANDLE_BAD_TEXT},
        // One character too many: the fields move, and the name text becomes "model0", a name
        // without this key; or "modelx", no name at all.
        {"over-long, another name", "KBmodel0000002a0000beef0", 1, 0},
        {"over-long, no name", "KBmodelx0000002a0000beef", 0, HANDLE_UNKNOWN_NAME},
        {"unknown segment", "ZZmodel0000002a0000beef", 0, HANDLE_BAD_SEGMENT},
        {"unknown name", "KBmodal0000002a0000beef", 0, HANDLE_UNKNOWN_NAME},
        {"key with no handle", "KBmodel0000002b0000beef", 1, 0},
        // A character out of the digit table counts as 0: key 0x20, which has no handle.
        {"upper-case digit", "KBmodel0000002A0000beef", 0, 0},
    };
    std::int32_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(handle_lookup_text(c.text), 0u);
        // The code is the same for every row, even for an unknown segment or name, because
        // handle_from_text sees only the 0 of the lookup. The making call further down tells the
        // causes apart.
        EXPECT_EQ(raised([&] { handle_from_text(c.text); }), HANDLE_BAD_TEXT);
        // Only a pointer that is not null, never read through; with the count of 7 it shows that
        // the lookup resets both out values when it finds nothing.
        entity_tag* array = reinterpret_cast<entity_tag*>(&made);
        std::int32_t count = 7;
        handles_lookup_text(c.text, &array, &count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(array, nullptr);
        EXPECT_EQ(raised([&] { handles_from_text(c.text, &array, &count); }), HANDLE_BAD_TEXT);
        EXPECT_EQ(handle_text_is_wellformed(c.text), c.wellformed);
        entity_tag created = 0;
        EXPECT_EQ(raised([&] { created = handle_from_text_or_create(c.text); }), c.create_code);
        // A row with a code raised an error before a handle was made, so there is nothing more to
        // check.
        if (c.create_code != 0) continue;
        ++made;
        EXPECT_NE(created, handle);
        EXPECT_EQ(handle_lookup_text(c.text), created);  // found from now on
    }
    // Three rows have code 0, so the segment has three more handles in use; the refused rows must
    // not have left one behind.
    EXPECT_EQ(segment_at(keyed)->in_use, handles_before + made);
    EXPECT_EQ(handle_lookup_text("KBmodel0000002a0000beef"), handle);

    struct ParseCase {
        const char* text;
        message_code code;
    };
    // Parsing checks the length and the segment but does not look up the name, so "nobody" passes
    // though no name object has that text. The first text has 15 characters, below the 19 needed.
    for (const ParseCase& c : {ParseCase{"KBmodel0000002a", HANDLE_BAD_TEXT},
                               ParseCase{"ZZmodel0000002a0000beef", HANDLE_BAD_SEGMENT},
                               ParseCase{"KBnobody0000002a0000beef", 0}}) {
        SCOPED_TRACE(c.text);
        std::uint8_t segment = 0;
        char* name_text = nullptr;
        std::uint32_t key = 0, value = 0;
        EXPECT_EQ(raised([&] { handle_text_parse(c.text, &segment, &name_text, &key, &value); }),
                  c.code);
        // Still null for the two rows that raise an error, since handle_text_parse writes its out
        // values last.
        mem_free(name_text);
    }
}

TEST_F(HandleTexts, MakingHandlesFromTexts) {
    name_object* const model = name_object_create(keyed, "model");
    name_object* const part = name_object_create(own, "part");
    const char* const keyed_text = "KBmodel000000070000000c";
    const char* const own_text = "ACpart0000000000000011";

    // No handle has key 7 yet, so this call makes one, with the text's key 7 and value 0xc, which
    // is 12.
    const entity_tag first = handle_from_text_or_create(keyed_text);
    EXPECT_EQ(handle_entry_word(first), 7u);
    EXPECT_EQ(handle_value(first), 12u);
    // A text carries no target, so handle_make passes null for it.
    EXPECT_EQ(handle_to_object(first), nullptr);
    EXPECT_EQ(handle_name_object(first), model);
    EXPECT_EQ(handle_from_text_or_create(keyed_text), first);
    // A second handle of the same key, made on purpose: the newest leads the key's chain.
    const entity_tag second = handle_create_from_text(keyed_text);
    EXPECT_NE(second, first);
    EXPECT_EQ(handle_lookup_text(keyed_text), second);
    entity_tag* array = nullptr;
    std::int32_t count = 0;
    handles_from_text(keyed_text, &array, &count);
    // Stops the test on another count, because two elements are read next.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(array[0], second);
    EXPECT_EQ(array[1], first);
    mem_free(array);
    EXPECT_EQ(name_key_handle(keyed, model, 7), second);
    EXPECT_EQ(name_key_handle(keyed, model, 8), 0u);
    EXPECT_EQ(name_key_handle(keyed, nullptr, 7), 0u);
    // The name object belongs to "KB", not "AC". Were it let through, its key table would be read
    // as a handle, as the two share keys_or_handle.
    EXPECT_EQ(raised([&] { name_key_handle(own, model, 7); }), HANDLE_BAD_SEGMENT);
    EXPECT_EQ(raised([&] { name_key_handle(9, model, 7); }), HANDLE_BAD_SEGMENT);

    // Naming kind 'A': the name object's handle, made once; its text ends in the value.
    const entity_tag own_handle = handle_from_text_or_create(own_text);
    EXPECT_EQ(part->keys_or_handle.handle, own_handle);
    EXPECT_EQ(handle_from_text_or_create(own_text), own_handle);
    EXPECT_EQ(handle_value(own_handle), 0x11u);
    // The key plays no part for kind 'A': whatever it is, the name object's own handle is the
    // answer.
    EXPECT_EQ(name_key_handle(own, part, 12345), own_handle);
    handles_from_text(own_text, &array, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(array[0], own_handle);
    mem_free(array);

    // A freed handle of kind 'A' no longer answers for its name, even when its entry is taken
    // by the handle of another name object.
    handle_free(own_handle);
    EXPECT_EQ(handle_lookup_text(own_text), 0u);
    name_object* const other = name_object_create(own, "other");
    const entity_tag reused = handle_from_text_or_create("ACother0000000000000000");
    // The checks that follow rest on this reuse: the old number is valid again, but its entry now
    // belongs to "other", and own_handle compares the entry's name object to notice that.
    EXPECT_EQ(reused, own_handle);
    EXPECT_EQ(handle_lookup_text(own_text), 0u);
    EXPECT_EQ(name_key_handle(own, part, 0), 0u);
    EXPECT_EQ(handle_name_object(reused), other);
    // The name "part" has no handle now, so a new one is made; it must differ from the one that
    // "other" holds.
    EXPECT_NE(handle_from_text_or_create(own_text), reused);
    handle_stats_print(0);
}

// Making a text also changes the tables: handle_text sets the name object's handle for kind 'A'
// and puts the handle into the key chain for kind '@'. Both effects are checked by looking before
// and after the call.
TEST_F(HandleTexts, TextOfAHandleRepairsItsNaming) {
    name_object* const model = name_object_create(keyed, "model");
    name_object* const part = name_object_create(own, "part");
    name_object* const unnamed = name_object_create(keyed, nullptr);
    int data = 0;
    // Kind 'A': two handles of one name object; the text of the first makes it the name's again.
    const entity_tag first = handle_alloc_pointer(own, part, 0, 1, &data);
    const entity_tag second = handle_alloc_pointer(own, part, 0, 2, &data);
    EXPECT_EQ(part->keys_or_handle.handle, second);
    EXPECT_EQ(taken(handle_text(first)), "ACpart0000000000000001");
    EXPECT_EQ(part->keys_or_handle.handle, first);
    // Kind '@': a handle missing from its key chain stands in it again after its text is made.
    const entity_tag keyed_handle = handle_alloc_object(keyed, model, 5, 0, nullptr);
    // Takes the handle out of the chain only. Its entry stays in use with its key and name object,
    // which is what handle_text needs to put it back.
    key_table_remove(segment_at(keyed), &handle_tables.pages[keyed_handle / HANDLE_PAGE_SLOTS],
                     entry_of_handle(keyed_handle), keyed_handle);
    EXPECT_EQ(handle_lookup_text("KBmodel0000000500000000"), 0u);
    EXPECT_EQ(taken(handle_text(keyed_handle)), "KBmodel0000000500000000");
    EXPECT_EQ(handle_lookup_text("KBmodel0000000500000000"), keyed_handle);

    // Has a name object, but one without text, so handle_text gets past the owner check and stops
    // at the next one.
    const entity_tag nameless = handle_alloc_object(keyed, unnamed, 1, 0, nullptr);
    const entity_tag freed = handle_alloc_object(keyed, model, 6, 0, nullptr);
    handle_free(freed);
    struct Case {
        entity_tag handle;
        message_code code;
    };
    for (const Case& c : {Case{0, HANDLE_BAD_HANDLE}, Case{64 * 5000, HANDLE_BAD_HANDLE},
                          Case{freed, HANDLE_BAD_HANDLE}, Case{nameless, HANDLE_NO_NAME_TEXT}}) {
        SCOPED_TRACE(c.handle);
        // The mem_free matters only if a text is returned against expectation; normally the error
        // leaves the call before it.
        EXPECT_EQ(raised([&] { mem_free(handle_text(c.handle)); }), c.code);
    }
    handle_stats_print(0);
}

TEST_F(HandleTexts, EightDigitWords) {
    struct Case {
        const char* text;
        std::uint8_t ok;
        std::uint32_t word;
    };
    // Parsing here is strict, unlike the reading of a handle text, where "A" would count as 0.
    // "1234567" is refused at its ending zero, so nothing behind it is read; "123456789" passes
    // eight digits and is refused because no zero follows them.
    const Case cases[] = {
        {"0000002a", 1, 0x2a}, {"deadbeef", 1, 0xdeadbeef}, {"ffffffff", 1, 0xffffffff},
        {"00000000", 1, 0},    {"0000002A", 0, 0},          {"123456789", 0, 0},
        {"1234567", 0, 0},     {"1234567g", 0, 0},          {"", 0, 0},
        {nullptr, 0, 0},       {" 1234567", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        std::uint32_t word = 0x55555555;
        EXPECT_EQ(hex8_parse(c.text, &word), c.ok);
        EXPECT_EQ(word, c.ok ? c.word : 0x55555555u);  // untouched when refused
        if (!c.ok) continue;
        char buffer[9] = {};
        // Writing gives back the very same text, because the accepted texts have exactly 8 digits
        // in lower case, just as hex8_text writes them.
        EXPECT_STREQ(hex8_text(c.word, buffer), c.text);
    }
}

TEST_F(HandleTexts, TrappedFormsAnswerCodes) {
    name_object* const model = name_object_create(keyed, "model");
    handle_alloc_object(keyed, model, 3, 4, nullptr);
    struct ComposeCase {
        const char* prefixed;
        message_code code;
        const char* text;
    };
    // No name object "part" exists here: composing needs a segment but does not look up the name.
    // "K" must be refused before the name is taken from the third character on, which would lie
    // past the end of the text.
    const ComposeCase compose_cases[] = {
        {"KBmodel", 0, "KBmodel0000000300000004"},
        {"ACpart", 0, "ACpart0000000000000004"},  // kind 'A' writes no key
        {"ZZmodel", HANDLE_BAD_SEGMENT_NAME, nullptr},
        {"K", HANDLE_BAD_SEGMENT_NAME, nullptr},
        {nullptr, HANDLE_BAD_SEGMENT_NAME, nullptr},
    };
    for (const ComposeCase& c : compose_cases) {
        SCOPED_TRACE(c.prefixed != nullptr ? c.prefixed : "(null)");
        // The pointer starts as its own address, merely to be other than null, so that the null
        // expected after an error must come from the call.
        char* text = reinterpret_cast<char*>(&text);
        EXPECT_EQ(handle_text_compose_trapped(c.prefixed, 3, 4, &text), c.code);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_EQ(taken(text), c.text);
    }

    struct SplitCase {
        const char* text;
        message_code code;
        const char* prefixed;
        std::uint32_t key, value;
    };
    // "anything" is no name object's text, yet it splits, since only length and segment are
    // checked. The third text has 18 characters and so no room for a name.
    const SplitCase split_cases[] = {
        {"KBmodel0000000300000004", 0, "KBmodel", 3, 4},
        {"KBanything00000003000000ff", 0, "KBanything", 3, 0xff},
        {"KB0000000300000004", HANDLE_BAD_TEXT, nullptr, 0, 0},
        {"QQmodel0000000300000004", HANDLE_BAD_SEGMENT, nullptr, 0, 0},
    };
    for (const SplitCase& c : split_cases) {
        SCOPED_TRACE(c.text);
        char* prefixed = reinterpret_cast<char*>(&prefixed);
        std::uint32_t key = 0, value = 0;
        EXPECT_EQ(handle_text_split_trapped(c.text, &prefixed, &key, &value), c.code);
        if (c.prefixed == nullptr) {
            EXPECT_EQ(prefixed, nullptr);
            // After an error only the code and the null text are checked, not the key and value.
            continue;
        }
        EXPECT_EQ(taken(prefixed), c.prefixed);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
    // The limit itself is already no valid index. Without the trap the error is raised to the
    // caller instead of being answered as a code.
    EXPECT_EQ(raised([] { handle_text_compose(HANDLE_SEGMENT_LIMIT, "x", 0, 0); }),
              HANDLE_BAD_SEGMENT);
}

}  // namespace
