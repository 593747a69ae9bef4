// Helpers shared by the object store's tests: running a routine under a jump guard to see the
// code it reports, a few small classes that the tests build their objects from, the set
// callbacks that key objects by their first data word, and the editing of stream bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/objstore/objstore.h"

namespace store_test {

// Runs the routine under a jump guard: 0 when it finished, else the code it reported.
template <typename Body>
message_code code_of(Body&& body) {
    if (guard_jump(std::forward<Body>(body))) return 0;
    return last_error_code();
}

// Set callbacks keyed by an object's first data word; the key is a pointer to one such word.
inline std::int32_t key_differs(const void* key, persistent_object* member) {
    return *static_cast<const std::uint32_t*>(key) == object_words(member)[0] ? 0 : 1;
}
inline std::int32_t members_differ(persistent_object* a, persistent_object* b) {
    return object_words(a)[0] == object_words(b)[0] ? 0 : 1;
}
inline std::uint32_t key_hash(const void* key) {
    return hash_int(*static_cast<const std::uint32_t*>(key));
}
inline std::uint32_t member_hash(persistent_object* member) {
    return hash_int(object_words(member)[0]);
}
// Orders objects by their first data word read as signed.
inline std::int32_t by_first_word(persistent_object* a, persistent_object* b) {
    const auto x = static_cast<std::int32_t>(object_words(a)[0]);
    const auto y = static_cast<std::int32_t>(object_words(b)[0]);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Editing the bytes of an object stream (36-byte header, payload after it; little-endian).
// CRC-32 of the IEEE 802.3 polynomial, bit by bit, as the layout names it.
inline std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < size; ++at) {
        crc ^= data[at];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}
inline std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
inline void u32_put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}
// Seals edited payload bytes with a new checksum, so that the contents checks are reached.
inline void reseal(std::vector<std::uint8_t>& bytes) {
    u32_put(bytes, 12, crc32_of(bytes.data() + 36, bytes.size() - 36));
}

// A record class with two data words, a reference word and an owned word, and attributes of
// every value type after them.
struct Shapes {
    class_id record = CLASS_NONE;
    attr_key count = ATTR_KEY_NONE;    // int
    attr_key flag = ATTR_KEY_NONE;     // byte
    attr_key label = ATTR_KEY_NONE;    // text
    attr_key target = ATTR_KEY_NONE;   // object reference
    attr_key self = ATTR_KEY_NONE;     // handle
    attr_key point = ATTR_KEY_NONE;    // three doubles inline
    attr_key values = ATTR_KEY_NONE;   // int array
    attr_key reals = ATTR_KEY_NONE;    // double array
    attr_key members = ATTR_KEY_NONE;  // object array
    attr_key names = ATTR_KEY_NONE;    // text array
    attr_key handles = ATTR_KEY_NONE;  // handle array
};

inline Shapes shapes_define(const char* name = "test_record") {
    store_init_once();
    Shapes shapes;
    shapes.record = class_define(name, CLASS_NONE, 4);
    class_word_kinds_set(shapes.record, 2, 1, WORD_REF);
    class_word_kinds_set(shapes.record, 3, 1, WORD_OWNED);
    shapes.count = attr_define(shapes.record, "count", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    shapes.flag = attr_define(shapes.record, "flag", ATTR_BYTE, ATTR_SCALAR, CLASS_NONE, 0);
    shapes.label = attr_define(shapes.record, "label", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    shapes.target =
        attr_define(shapes.record, "target", ATTR_OBJECT, ATTR_SCALAR, shapes.record, 0);
    shapes.self = attr_define(shapes.record, "self", ATTR_HANDLE, ATTR_SCALAR, CLASS_NONE, 0);
    shapes.point = attr_define(shapes.record, "point", ATTR_DOUBLE, 3, CLASS_NONE, 0);
    shapes.values = attr_define(shapes.record, "values", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    shapes.reals = attr_define(shapes.record, "reals", ATTR_DOUBLE, ATTR_ARRAY, CLASS_NONE, 0);
    shapes.members =
        attr_define(shapes.record, "members", ATTR_OBJECT, ATTR_ARRAY, shapes.record, 0);
    shapes.names = attr_define(shapes.record, "names", ATTR_TEXT, ATTR_ARRAY, CLASS_NONE, 0);
    shapes.handles = attr_define(shapes.record, "handles", ATTR_HANDLE, ATTR_ARRAY, CLASS_NONE, 0);
    return shapes;
}

// A model for the object streams: a record owning members with texts, arrays, references
// between them and a handle.
inline persistent_object* stream_model_make(const Shapes& s) {
    persistent_object* record = object_create(s.record);
    object_owner_set(record, record);
    container_create("model", record);
    persistent_object* members[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        members[i] = object_create(s.record);
        object_words(members[i])[0] = 10 + i;
        object_owner_set(members[i], record);
    }
    attr_string_set(members[0], s.label, "first");
    attr_int_set(members[0], s.count, -5);
    const std::int32_t values[] = {1, -2, 3};
    attr_array_set(members[0], s.values, 0, 3, values);
    const double reals[] = {0.5, 1e300};
    attr_doubles_set(members[1], s.reals, 0, 2, reals);
    attr_strings_set(members[1], s.names, 1, "second");
    attr_objects_set(record, s.members, 0, 3, members);
    attr_object_set(members[2], s.target, members[0]);
    attr_handle_set(members[2], s.self, object_to_handle(members[1]));
    object_ref_set(record, 2, members[1]);
    object_words(members[0])[3] = object_id(object_create(s.record));  // an owned object
    return record;
}

}  // namespace store_test
