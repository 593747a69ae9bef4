// The object store's stream reader: an input is read as a stream of stored objects. Inputs whose
// first byte is odd are sealed first with their length and checksum (the bytes after the first
// become the stream), so that the checks of the contents are reached; even ones are read as they
// are. Every read answers 0 or a code of the streams, from a block of the stream's exact size; a
// refused stream changes nothing in the store; a taken one is deleted again.
//
// The shapes are defined and a mark taken once; every input ends with a rollback to the mark, so
// that each finds the store as the first did (what a taken stream leaves after its deletion, such
// as objects that own each other, would otherwise pile up from input to input).
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_target.h"
#include "runtime/heap.h"
#include "services/objstore/objstore.h"
#include "services/objstore/store_test_support.h"

namespace {

const store_test::Shapes& shapes() {
    static const store_test::Shapes defined = store_test::shapes_define();
    return defined;
}

std::vector<std::uint8_t> stream_of_model() {
    std::vector<std::uint8_t> bytes;
    persistent_object* record = store_test::stream_model_make(shapes());
    if (objects_serialise(record, bytes) != 0)
        fuzz::fail(__FILE__, __LINE__, "the model cannot be written");
    return bytes;
}

void delete_model(persistent_object* record) {
    std::int32_t count = 0;
    persistent_object** owned = owned_objects_array(record, &count);
    for (std::int32_t k = 0; k < count; ++k)
        if (object_is_valid(owned[k])) object_delete(owned[k]);
    mem_free(owned);
    if (object_is_valid(record)) object_delete(record);
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    const std::vector<std::uint8_t> bytes = stream_of_model();
    const std::string stream(bytes.begin(), bytes.end());
    return {"\x01" + stream, std::string("\x00", 1) + stream};
}

namespace {

// The store as every input finds it: the shapes defined and one mark taken, with its dump.
struct Session {
    std::uint32_t mark = 0;
    std::string at_mark;
};

const Session& session() {
    static const Session* const started = [] {
        fuzz::messages_quiet();
        (void)shapes();
        auto* made = new Session;
        made->mark = store_mark_take();
        made->at_mark = store_dump();
        return made;
    }();
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Session& s = session();
    if (size == 0) return 0;
    std::vector<std::uint8_t> stream(data + 1, data + size);
    if ((data[0] & 1) != 0 && stream.size() >= 36) {
        store_test::u32_put(stream, 8, static_cast<std::uint32_t>(stream.size() - 36));
        store_test::reseal(stream);
    }
    // A block of exactly the stream's size, so that a read past its end is seen.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[stream.empty() ? 1 : stream.size()]);
    if (!stream.empty()) std::memcpy(exact.get(), stream.data(), stream.size());
    persistent_object* record = nullptr;
    const message_code code = objects_deserialise(exact.get(), stream.size(), 0, &record);
    if (code == 0) {
        FUZZ_CHECK(record != nullptr, "a taken stream gives its record");
        delete_model(record);
    } else {
        FUZZ_CHECK(code >= STORE_STREAM_TRUNCATED && code <= STORE_STREAM_IO,
                   "a refusal has a code of the streams: " + std::to_string(code));
        FUZZ_CHECK(store_dump() == s.at_mark, "a refused stream changes nothing in the store");
    }
    // What a taken stream made and its deletion left (objects owned in a ring, roots) goes with
    // the rollback to the mark; the owners' index lets go of them at once, so that a run frees
    // what it allocated (a run that does not is checked for leaks, a scan of the whole heap).
    FUZZ_CHECK(store_mark_rollback(s.mark) == 0, "the store rolls back to its mark");
    store_owned_index_compact();
    return 0;
}
