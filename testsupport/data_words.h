// The kernel tags of compound entities as the tests write and read them: data.words[tag] = k
// writes the entity's first data word (entity_first_data_word_set), data.words[tag] reads it back
// through entity_first_data_word_v. The entity must be a compound entity (class 70).
#pragma once

#include <cstdint>
#include <ostream>

#include "access/access.h"

namespace testsupport {

class DataWords {
public:
    class Word {
    public:
        explicit Word(entity_tag tag) : tag_(tag) {}
        operator std::int32_t() const {
            std::int32_t word = 0;
            entity_first_data_word_v(&tag_, &word);
            return word;
        }
        Word& operator=(std::int32_t word) {
            entity_first_data_word_set(&tag_, &word);
            return *this;
        }
        friend std::ostream& operator<<(std::ostream& out, const Word& word) {
            return out << static_cast<std::int32_t>(word);
        }

    private:
        entity_tag tag_;
    };
    struct Words {
        Word operator[](entity_tag tag) const { return Word(tag); }
    };
    Words words;
};

}  // namespace testsupport
