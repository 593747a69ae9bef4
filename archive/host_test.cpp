// Host callback slots: empty slots, registration, the answer and text checks of the wrappers,
// the path normaliser of slot 35, the by-address forms and the host library.
#include "archive/archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_test_support.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

using testsupport::raised;

namespace {

// What the test host functions answer and hand back.
struct HostScript {
    // Defaults to an accepted answer, so after script = {} a registered function succeeds with
    // empty texts until the case says otherwise.
    host_answer answer = HOST_HANDLED;
    std::string first;  // returned through the first text out ("" with give_null: null)
    std::string second;
    bool give_null = false;
    // Used in both directions: normaliser hands it back as the status, while word_list stores its
    // two trailing words here for the case to read.
    std::int32_t status = 0;
    std::vector<std::string> seen;  // texts the host was given
};
// Host functions are plain function pointers and carry no state of their own, so the case and the
// functions it registers meet in this one object. SetUp empties the slots but does not assign it;
// a case that depends on earlier fields being gone assigns {} itself.
HostScript script;

// Makes a fresh pool copy on each call, because the receiver of a returned text owns it and frees
// it with mem_free. give_null wins over the text passed in.
char* host_text(const std::string& text) {
    return script.give_null ? nullptr : mem_strdup(text.c_str());
}

// Fills the text whatever the answer is, even HOST_NOT_HANDLED. That is how the cases can tell on
// which answers a wrapper measures or uses the text.
host_answer name_to_text(const char* name, char** text_out) {
    script.seen.push_back(name);
    *text_out = host_text(script.first);
    return script.answer;
}
// Fits slots 11 and 40, which share this shape. The two texts are separate allocations, so the
// caller can free each on its own.
host_answer name_to_two_texts(const char* name, char** first_out, char** second_out) {
    script.seen.push_back(name);
    *first_out = host_text(script.first);
    *second_out = host_text(script.second);
    return script.answer;
}
host_answer flag_and_name_to_text(std::int32_t, const char* name, char** text_out) {
    return name_to_text(name, text_out);
}
// Called through slot 7; the slot number checks use only its address and never call it.
host_answer no_arguments() {
    return script.answer;
}
// Records the name first and the words after it, in order. The two trailing words are packed as a
// * 10 + b, so 4 and 2 give 42, while swapped arguments would give 24.
host_answer word_list(const char* name, std::int32_t count, char** texts, std::int32_t a,
                      std::int32_t b) {
    script.seen.push_back(name);
    for (std::int32_t k = 0; k < count; ++k) script.seen.push_back(texts[k]);
    script.status = a * 10 + b;
    return script.answer;
}
// Has the shape slot 35 expects: name, two words, two text outs and a status out. Both texts and
// the status are written on every answer, so a case can see which of them the hook uses.
host_answer normaliser(const char* name, std::int32_t, std::int32_t, char** first_out,
                       char** second_out, std::int32_t* status_out) {
    script.seen.push_back(name);
    *first_out = host_text(script.first);
    *second_out = host_text(script.second);
    *status_out = script.status;
    return script.answer;
}

counted_string counted(const std::string& text) {
    counted_string result{};
    counted_set(result, text);
    return result;
}
// Copies the characters out of the view, so the result stays valid after the counted string is
// gone.
std::string text_of(const counted_string& text) {
    return std::string(counted_view(text));
}

// Every case starts with the slots started and empty.
class HostSlots : public testing::Test {
protected:
    // The slots outlive a single case, so a function registered by one would still answer in the
    // next without this.
    void SetUp() override { archive_testing::host_slots_empty(); }
};
using HostLibrary = HostSlots;
using HostSlotsDeath = HostSlots;

TEST_F(HostSlots, EverySlotAnswersNotHandledWhileEmpty) {
    // These outputs are shared by the calls below, so a write by one of them to text or word still
    // shows in the checks after the loop.
    char* text = nullptr;
    char* other = nullptr;
    std::int32_t word = 0;
    // Slot 30 gets a count of 0 with this array, so it only has to be a valid address; its null
    // entry is not a word to read.
    char* texts[1] = {nullptr};
    // The wrappers differ in their arguments; closures give them one shape so that a single loop
    // can run them. The entries stand in slot order, which the index printed on failure depends
    // on.
    const std::vector<std::function<host_answer()>> calls = {
        [&] { return host_callback_call_1(1, 2, &text, 3); },
        [&] { return host_callback_call_2(&text); },
        [&] { return host_callback_call_3(&text); },
        [&] { return host_callback_call_4(1, 2, &text); },
        [&] { return host_callback_call_5(0, "f", &text); },
        [&] { return host_callback_call_6(0, "f"); },
        [&] { return host_callback_call_7(); },
        [&] { return host_callback_call_8(1); },
        [&] { return host_callback_call_9(); },
        [&] { return host_callback_call_10("f", &text); },
        [&] { return host_callback_split_name("f", &text, &other); },
        [&] { return host_callback_call_12("f", &text); },
        [&] { return host_callback_call_13("f", &word); },
        [&] { return host_callback_call_14("f", 2, &word); },
        [&] { return host_callback_call_15(1, "a", 2, "b"); },
        [&] { return host_callback_call_16(&text); },
        [&] { return host_callback_call_17(); },
        [&] { return host_callback_call_18("f", &text); },
        [&] { return host_callback_call_19(); },
        [&] { return host_callback_translate_name(5, "f", &text); },
        [&] { return host_callback_call_21(1, 2); },
        [&] { return host_callback_call_22(); },
        [&] { return host_callback_call_23("f", 2, &text); },
        [&] { return host_callback_call_24("f", &text); },
        [&] { return host_callback_call_25(1, 2, &text, 3); },
        [&] { return host_callback_call_26(1, 2); },
        [&] { return host_callback_call_27(1, 2, 3, 4); },
        [&] { return host_callback_call_28(); },
        [&] { return host_callback_call_29(&text, &other, 1); },
        [&] { return host_callback_call_30("f", 0, texts, 1, 2); },
        [&] { return host_callback_call_31("f"); },
        [&] { return host_callback_call_32(&text); },
        [&] { return host_callback_call_33(&text); },
        [&] { return host_callback_call_34(1, 2, 3, 4); },
        [&] { return host_callback_call_36(&text); },
        [&] { return host_callback_call_37(0, "f", &text); },
        [&] { return host_callback_call_38(0, "f"); },
        [&] { return host_callback_call_39(&text); },
        [&] { return host_callback_call_40("f", &text, &other); },
        [&] { return host_callback_call_41("f", &text); },
        [&] { return host_callback_call_42("f", &text); },
        [&] { return host_callback_call_43("f", &word); },
        [&] { return host_callback_call_44("f", 1, 0, &text); },
        [&] { return host_callback_call_45(); },
        [&] { return host_callback_call_46("f", &word); },
        [&] { return host_callback_call_47(1, 2); },
        [&] { return host_callback_call_48(1, &word); },
        [&] { return host_callback_call_49(1, 2, 3, &text, 4, 5); },
    };
    ASSERT_EQ(calls.size(), 48u) << "every slot but 35, which replaces the path normaliser";
    // The printed index is not the slot number: 0 to 33 mean slot k + 1, and from 34 on, past the
    // gap at slot 35, slot k + 2. Index 34 is slot 36.
    for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k](), HOST_NOT_HANDLED) << k;
    // An empty slot must leave the outputs alone, since the caller goes on with its own built-in
    // work.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(word, 0);
}

TEST_F(HostSlots, SlotNumbersAndNamesAreChecked) {
    struct Row {
        const char* what;
        std::function<void()> call;
        // 0 stands for a call that returns without raising.
        message_code code;
    };
    // The rows sit on both sides of each limit: slots 0 and 50 are refused and 49 is taken, and
    // interface values stop at 12. The rows run in order, and the one for slot 49 leaves a
    // registration behind that the checks after the loop read.
    const std::vector<Row> rows = {
        {"register slot 0", [] { host_callback_register(0, no_arguments, "x"); }, HOST_BAD_SLOT},
        {"register slot 50", [] { host_callback_register(50, no_arguments, "x"); }, HOST_BAD_SLOT},
        {"register slot 49", [] { host_callback_register(49, no_arguments, "x"); }, 0},
        {"get slot 50", [] { host_callback_get(50); }, HOST_BAD_SLOT},
        {"library slot 0", [] { host_callback_register_from_library(0, "HOME", "entry", "x"); },
         HOST_BAD_SLOT},
        {"library variable unset",
         [] { host_callback_register_from_library(3, "MDDXF_NO_SUCH_VARIABLE", "e", "x"); },
         GENERIC_ERROR_CODE},
        {"null slot name", [] { host_callback_slot_by_name(nullptr); }, HOST_NO_NAME},
        {"interface value 13", [] { host_interface_value_get(13); }, GENERIC_ERROR_CODE},
        {"interface value -1", [] { host_interface_value_get(-1); }, GENERIC_ERROR_CODE},
    };
    for (const Row& row : rows) EXPECT_EQ(raised(row.call), row.code) << row.what;
    // Registration through the template casts the function to host_function, so the address is
    // compared after the same cast.
    EXPECT_EQ(host_callback_get(49), reinterpret_cast<host_function>(no_arguments));
    EXPECT_STREQ(host_callback_name(49), "x");
    EXPECT_EQ(host_interface_value_get(1), 49);
    EXPECT_EQ(host_callback_slot_by_name("file_exists"), 13);
    // The comparison is case-sensitive. 0 can mean "no such name" because slots are numbered from
    // 1.
    EXPECT_EQ(host_callback_slot_by_name("FILE_EXISTS"), 0);
    // A null of type host_function goes to the non-template overload and empties the slot again.
    host_callback_register(49, static_cast<host_function>(nullptr), nullptr);
    EXPECT_EQ(host_callback_get(49), nullptr);
}

// The round trip also proves the names distinct: if two slots shared a name, the search would
// return the same number for both and one of the checks would fail.
TEST_F(HostSlots, EachNameFindsItsOwnSlot) {
    for (std::int32_t slot = 1; slot <= HOST_SLOT_COUNT; ++slot)
        EXPECT_EQ(host_callback_slot_by_name(host_slot_name(slot)), slot) << host_slot_name(slot);
}

// The answers a wrapper refuses, and the texts it measures on the answers it accepts.
TEST_F(HostSlots, AnswersAndTextLengthsAreChecked) {
    struct Row {
        std::int32_t slot;
        host_answer answer;
        std::size_t first_length;
        std::size_t second_length;
        message_code code;
    };
    // Slot 5 accepts 1 but refuses 2, so the accepted answers belong to the slot and not to the
    // wrappers as a whole. On slot 11 with answer 4 an over-long first text passes while an
    // over-long second one is refused. Slot 40 measures its texts on answers 3 and 2 but not on 1,
    // where two texts of 133 characters go through.
    const Row rows[] = {
        {12, 3, 132, 0, 0},                   // the longest text accepted
        {12, 3, 133, 0, GENERIC_ERROR_CODE},  // one more is the host's error
        {12, 4, 133, 0, 0},                   // not handled: the text is not looked at
        {12, 0, 0, 0, HOST_BAD_ANSWER},
        {12, 5, 0, 0, HOST_BAD_ANSWER},
        {12, 1, 0, 0, HOST_BAD_ANSWER},  // slot 12 accepts 3 and 4 only
        {5, 1, 0, 0, 0},
        {5, 2, 0, 0, HOST_BAD_ANSWER},
        {11, 3, 132, 133, GENERIC_ERROR_CODE},
        {11, 4, 133, 0, 0},
        {11, 4, 0, 133, GENERIC_ERROR_CODE},  // the second part is measured after every answer
        {40, 3, 133, 0, GENERIC_ERROR_CODE},  // both texts of slot 40 are measured
        {40, 2, 0, 133, GENERIC_ERROR_CODE},
        {40, 1, 133, 133, 0},
    };
    for (const Row& row : rows) {
        script = {};
        script.answer = row.answer;
        script.first = std::string(row.first_length, 'f');
        script.second = std::string(row.second_length, 's');
        // Fresh nulls for each row, so that a pointer left by the row before cannot be mistaken
        // for this row's result.
        char* first = nullptr;
        char* second = nullptr;
        message_code code = 0;
        // Each slot needs a function of its own shape, since the wrapper calls it through a cast
        // and a mismatch would be undefined behaviour. The final else takes every other number as
        // slot 40, so a row for a further slot needs its own branch.
        if (row.slot == 12) {
            host_callback_register(12, name_to_text, "display_name");
            code = raised([&] { host_callback_call_12("file", &first); });
        } else if (row.slot == 5) {
            host_callback_register(5, flag_and_name_to_text, "file_open");
            code = raised([&] { host_callback_call_5(0, "file", &first); });
        } else if (row.slot == 11) {
            host_callback_register(11, name_to_two_texts, "name_split");
            code = raised([&] { host_callback_split_name("file", &first, &second); });
        } else {
            host_callback_register(40, name_to_two_texts, "host_texts_40");
            code = raised([&] { host_callback_call_40("file", &first, &second); });
        }
        EXPECT_EQ(code, row.code) << "slot " << row.slot << " answer " << row.answer;
        // The length is read only where a text was accepted; for the 132-character row this shows
        // that it arrives uncut.
        if (code == 0 && row.answer == HOST_HANDLED && row.slot == 12) {
            EXPECT_EQ(std::strlen(first), row.first_length);
        }
        if (code != 0) {
            EXPECT_EQ(first, nullptr) << "a refused answer keeps no text";
            EXPECT_EQ(second, nullptr);
        }
        // Texts from accepted answers belong to the caller, so they are released before the next
        // row.
        mem_free(first);
        mem_free(second);
    }
}

TEST_F(HostSlots, NullTextCountsAsEmpty) {
    script = {};
    script.give_null = true;
    host_callback_register(12, name_to_text, "display_name");
    // A deliberately invalid, non-null address: only a wrapper that really stores null makes the
    // check below pass. It must never be dereferenced or freed.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(host_callback_call_12("file", &text), HOST_HANDLED);
    EXPECT_EQ(text, nullptr);
}

TEST_F(HostSlotsDeath, SlotSevenAnsweringOtherThanFourEndsTheRun) {
    script = {};
    // 3 is a valid answer for many other slots; slot 7 goes on only with HOST_NOT_HANDLED.
    script.answer = HOST_HANDLED;
    host_callback_register(7, no_arguments, "host_check_7");
    // The exit happens in a child process, so the remaining cases still run. The empty pattern
    // matches whatever is written to the error stream.
    EXPECT_EXIT(host_callback_call_7(), testing::ExitedWithCode(1), "");
}

// The built-in normaliser's output for a name (type 0, no flags).
std::string builtin_normalised(const char* text) {
    const std::int32_t type = 0;
    const std::int32_t flags = 0;
    const counted_string name = counted(text);
    counted_string out{};
    // This goes through path_normalise, the very call the hook takes over, so the result is the
    // built-in one only while slot 35 is empty.
    EXPECT_EQ(path_normalise(&name, &type, &flags, &out, nullptr), 0) << text;
    return text_of(out);
}

TEST_F(HostSlots, SlotThirtyFiveReplacesThePathNormaliser) {
    const std::int32_t type = 0;
    const std::int32_t flags = 0;
    const counted_string name = counted("dir/file.txt");
    // Taken before slot 35 is registered below; afterwards the same call would ask the host.
    const std::string builtin = builtin_normalised("dir/file.txt");

    struct Row {
        const char* what;
        host_answer answer;
        const char* first;
        std::int32_t status;
        std::string expected;
        message_code code;
    };
    // Status 7 differs from the built-in's 0 and from the starting -1, so it can only have come
    // from the host. Answer 5 lies outside the four defined ones. The empty expected text of the
    // HOST_PARTLY row is not used, because the loop computes that result itself.
    const Row rows[] = {
        {"handled: the host's text and status", HOST_HANDLED, "host/name", 7, "host/name", 0},
        {"in part: the host's text normalised", HOST_PARTLY, "other/./x", 0, "", 0},
        {"not handled: the built-in", HOST_NOT_HANDLED, "ignored", 0, builtin, 0},
        {"a bad answer carries the status", 5, "", 33, "", HOST_BAD_ANSWER},
    };
    // Registering also installs the hook, so from here on path_normalise reaches the host
    // function.
    host_callback_register(35, normaliser, "path_normalise");
    for (const Row& row : rows) {
        script = {};
        script.answer = row.answer;
        script.first = row.first;
        script.status = row.status;
        counted_string out{};
        std::int32_t status = -1;
        const message_code code =
            raised([&] { status = path_normalise(&name, &type, &flags, &out, nullptr); });
        EXPECT_EQ(code, row.code) << row.what;
        // After a raised error there is no output or status to compare.
        if (code != 0) continue;
        // Asserted because the next line indexes the list. A count of 1 also shows that a
        // replacement name is not sent back to the host for a second round.
        ASSERT_EQ(script.seen.size(), 1u) << row.what;
        EXPECT_EQ(script.seen[0], "dir/file.txt") << row.what;
        if (row.answer == HOST_PARTLY) {
            const counted_string replaced = counted(row.first);
            counted_string expected{};
            // This call reaches the host as well and adds another entry to seen, so the count
            // above has to be checked first.
            ASSERT_EQ(path_normalise(&replaced, &type, &flags, &expected, nullptr), 0);
            EXPECT_EQ(text_of(out), text_of(expected)) << row.what;
        } else {
            EXPECT_EQ(text_of(out), row.expected) << row.what;
            EXPECT_EQ(status, row.status) << row.what;
        }
    }
    // Emptying the slot takes the hook away: the host is asked no more.
    host_callback_register(35, static_cast<host_function>(nullptr), nullptr);
    // With the script reset, a hook still in place would answer HOST_HANDLED with an empty text
    // and record the name, so both checks at the end would fail.
    script = {};
    counted_string out{};
    EXPECT_EQ(path_normalise(&name, &type, &flags, &out, nullptr), 0);
    EXPECT_EQ(text_of(out), builtin);
    EXPECT_TRUE(script.seen.empty());
}

TEST_F(HostSlots, HookWithTheSlotEmptyPassesTheCallOn) {
    const std::int32_t type = 0;
    const std::int32_t flags = 0;
    const counted_string name = counted("a/./b");
    counted_string out{};
    // Calls the hook directly, without installing it through a registration, to show that it finds
    // the slot empty and falls through to the built-in normaliser.
    EXPECT_EQ(host_cb_translate_string(&name, &type, &flags, &out, nullptr), 0);
    EXPECT_EQ(text_of(out), builtin_normalised("a/./b"));
}

TEST_F(HostSlots, ByAddressForms) {
    // Slot 42: the capacity bounds the copy.
    script = {};
    // The text has 20 characters and the capacity is 10, so 10 - 1 = 9 of them arrive and replace
    // "kept".
    script.first = std::string(20, 'x');
    host_callback_register(42, name_to_text, "host_text_42");
    counted_string output = counted("kept");
    const std::int32_t capacity = 10;
    const counted_string name = counted("n");
    host_callback_call_42_ref(&name, &capacity, &output);
    EXPECT_EQ(text_of(output), std::string(9, 'x'));

    // Slot 41: only an answer of 3 changes the output.
    host_callback_register(41, name_to_text, "host_text_41");
    // The host function still hands back the 20-character text here, so an unchanged output shows
    // that the answer decides and not the presence of a text.
    script.answer = HOST_NOT_HANDLED;
    output = counted("kept");
    host_callback_call_41_ref(&name, &output);
    EXPECT_EQ(text_of(output), "kept");
    script.answer = HOST_HANDLED;
    script.first = "given";
    host_callback_call_41_ref(&name, &output);
    EXPECT_EQ(text_of(output), "given");

    // Slot 40: both texts go to their outputs; an over-long first text is refused before it is
    // copied into a 132-character field.
    host_callback_register(40, name_to_two_texts, "host_texts_40");
    // The answer is still the HOST_HANDLED set for slot 41, so both texts are copied.
    script.first = "one";
    script.second = "two";
    counted_string first{}, second{};
    host_callback_call_40_ref(&name, &first, &second);
    EXPECT_EQ(text_of(first), "one");
    EXPECT_EQ(text_of(second), "two");
    script.first = std::string(200, 'l');
    EXPECT_EQ(raised([&] { host_callback_call_40_ref(&name, &first, &second); }),
              GENERIC_ERROR_CODE);
    // The old value is still there, so the length check came before any write to the output.
    EXPECT_EQ(text_of(first), "one");
}

// Slot 15's by-address form ends both counted texts with a zero byte; a full 132-character text
// has no room for one in its field, so the text goes through a copy instead.
TEST_F(HostSlots, FullCountedTextsReachSlotFifteenWhole) {
    script = {};
    // The unary plus turns the lambda into a plain function pointer, from which the template can
    // deduce its type. That works only without captures, so the lambda reaches the case through
    // the global script.
    host_callback_register(
        15,
        +[](std::int32_t, const char* a, std::int32_t, const char* b) {
            script.seen.push_back(a);
            script.seen.push_back(b);
            return HOST_NEGATIVE;
        },
        "host_texts_15");
    const counted_string full = counted(std::string(132, 'q'));
    const counted_string short_name = counted("b");
    const std::int32_t a = 1, b = 2;
    // 0 is not one of the defined answers, so the HOST_NEGATIVE found below must have been written
    // by the call.
    std::int32_t result = 0;
    host_callback_call_15_ref(&a, &full, &b, &short_name, &result);
    EXPECT_EQ(result, HOST_NEGATIVE);
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[0], std::string(132, 'q'));
    EXPECT_EQ(script.seen[1], "b");
}

TEST_F(HostSlots, WordListsReachSlotThirtyAsTexts) {
    host_callback_register(30, word_list, "host_word_list");
    const counted_string name = counted("n");
    const std::int32_t a = 4, b = 2;
    struct Row {
        std::int32_t count;
        std::string words;
        std::vector<std::string> texts;
        message_code code;
    };
    // The count and the '*' marks alone delimit the words: "ab*c*" with count 2 gives "ab" and
    // "c", and a leading '*' gives an empty first word instead of being skipped. A word may fill
    // 132 characters; one of 140 is refused.
    const Row rows[] = {
        {0, "", {}, 0},
        {2, "ab*c*", {"ab", "c"}, 0},
        {2, "*x*", {"", "x"}, 0},
        {1, std::string(132, 'w') + "*", {std::string(132, 'w')}, 0},
        {1, std::string(140, 'w') + "*", {}, GENERIC_ERROR_CODE},
    };
    for (const Row& row : rows) {
        script = {};
        // Laid out as the by-address form reads it: the count in the first four bytes, then the
        // characters with no closing zero. "ab*c*" takes 4 + 5 = 9 bytes.
        std::vector<char> list(sizeof(std::int32_t) + row.words.size());
        std::memcpy(list.data(), &row.count, sizeof row.count);
        std::memcpy(list.data() + sizeof row.count, row.words.data(), row.words.size());
        const message_code code =
            raised([&] { host_callback_call_30_ref(&name, list.data(), &a, &b); });
        EXPECT_EQ(code, row.code) << row.words;
        if (code != 0) continue;
        std::vector<std::string> expected = {"n"};
        expected.insert(expected.end(), row.texts.begin(), row.texts.end());
        EXPECT_EQ(script.seen, expected) << row.words;
        EXPECT_EQ(script.status, 42) << "a and b passed on";
    }
}

TEST_F(HostLibrary, LoadedOnlyWhenNamedAndSafe) {
    testsupport::TempDir dir("hl.");
    const std::string open_copy = dir.file("open.so");
    // The permissions are changed on a copy, so the library the other rows load keeps its own.
    std::filesystem::copy_file(ARCHIVE_TEST_HOST, open_copy);
    // Mode 0666 lets group and others write, which the loader must refuse. Asserted because the
    // row for this copy means nothing without it.
    ASSERT_EQ(chmod(open_copy.c_str(), 0666), 0);
    struct Row {
        const char* what;
        const char* value;  // null: unset
        std::int32_t result;
    };
    // The disabled row puts '-' before a path that would load, so only the first character stops
    // it. Loading that is switched off gives 0 and a refused or missing library -1; 4711 is
    // neither, so it must be the entry's own answer.
    const Row rows[] = {
        {"unset", nullptr, 0},
        {"empty", "", 0},
        {"disabled", "-" ARCHIVE_TEST_HOST, 0},
        {"loaded, its entry's answer", ARCHIVE_TEST_HOST, 4711},
        {"a relative path", "testhost.so", -1},
        {"writable by others", open_copy.c_str(), -1},
        {"missing", "/no/such/library.so", -1},
    };
    for (const Row& row : rows) {
        // A null value cannot be passed to setenv, so the unset row removes the variable. The
        // final 1 makes setenv overwrite what the previous row left.
        if (row.value == nullptr)
            unsetenv(HOST_LIBRARY_VARIABLE);
        else
            setenv(HOST_LIBRARY_VARIABLE, row.value, 1);
        EXPECT_EQ(host_library_load(), row.result) << row.what;
    }
    // The environment belongs to the whole process; a value left here would be seen by later cases
    // that load the host library.
    unsetenv(HOST_LIBRARY_VARIABLE);
}

TEST_F(HostLibrary, SlotRegisteredFromALibrary) {
    // The variable's name is an argument of this form of registration, so one other than
    // HOST_LIBRARY_VARIABLE serves here.
    setenv("MDDXF_TEST_HOST", ARCHIVE_TEST_HOST, 1);
    host_callback_register_from_library(13, "MDDXF_TEST_HOST", "test_host_exists", "file_exists");
    // Starts at -1 so that the 0 for "present" is known to come from the library's function.
    std::int32_t status = -1;
    EXPECT_EQ(host_callback_call_13("present", &status), HOST_HANDLED);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host_callback_call_13("absent", &status), HOST_NOT_HANDLED);
    // An entry the library lacks leaves the slot as it was.
    host_callback_register_from_library(13, "MDDXF_TEST_HOST", "no_such_entry", "file_exists");
    EXPECT_NE(host_callback_get(13), nullptr);
}

}  // namespace
