// The word vocabulary file: an input is a vocabulary file of set 0. Whatever its lines, every
// built-in word keeps its code (built-in words come first in the chain), a lookup never fails
// otherwise than with the not-found value, and the hashes of its words are computed without
// overflow (UBSan watches the conversion).
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_target.h"
#include "motion/reader/reader.h"

std::vector<std::string> fuzz_seeds() {
    return {fuzz::file_bytes(MDDXF_SOURCE_DIR "/data/mwords0"),
            "GOTO 5\n\nALPHA 1\r\nALPHABETIC 2\n  lower -3 rest\n",
            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 99999999999999999999\n+ -\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("words", data, size);
    setenv("MDDXF_WORDS0", path.c_str(), 1);
    vocabulary_reset();
    const std::int32_t set = 0;
    for (std::int32_t position = 1; position <= VOCABULARY_BUILTIN_COUNT; ++position) {
        char word[TOKEN_TEXT_SIZE + 1] = {};
        std::snprintf(word, sizeof word, "%-8s", vocabulary_builtin_text(position));
        FUZZ_CHECK(vocabulary_word_code(&set, word) == vocabulary_builtin_code(position),
                   std::string("a built-in word keeps its code: ") + word);
    }
    // The input's own first bytes as a looked-up word, and as a hashed file word.
    std::string text(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    const std::int32_t code = vocabulary_word_code(&set, (text + "        ").c_str());
    FUZZ_CHECK(word_hash(text.c_str()) >= 0, "a hash is never negative");
    if (fuzz::notes_wanted()) fuzz::note(std::to_string(code));
    return 0;
}
