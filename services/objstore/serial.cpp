// Object streams: the objects of a container written as bytes and read back, in the store's
// own layout, versioned and checked on reading, every value little-endian whatever the machine.
// Reading checks the whole stream before it makes any object, so that a refused stream leaves
// the store as it was, and never reads a byte past the end it was given. The model-file reads
// and writes run over the stream callbacks of the model-file layer and call its load callbacks;
// a partial read keeps the stream with its container so that the objects left as stubs can be
// loaded later.
//
// Layout (all integers little-endian):
//   header, 36 bytes
//      0  u32  signature 0x4D54534F ("OSTM")
//      4  u16  layout version, 1
//      6  u16  header bytes, 36
//      8  u32  payload bytes P (the stream is exactly 36 + P bytes)
//     12  u32  CRC-32 (IEEE 802.3) of the payload
//     16  u32  stored format version of the container
//     20  u32  class count C
//     24  u32  external count E
//     28  u32  object count N (at least 1)
//     32  u32  index of the record object (below N)
//   payload
//     C classes:   u16 name length (1-255), name; u8 kind, u8 element kind, u8 element words,
//                  u8 collection kind; u32 word count W; W bytes of word kinds
//     E externals: u32 class index, u32 handle stood for, u16 container name length (0-4096),
//                  container name (objects of other containers, read back as stubs)
//     N objects:   u32 class index; u8 flags (bits 1 and 2); u8 marks (bit 0 root, bit 1 the
//                  root has a name); u32 owner reference; if named: u16 length, name text;
//                  then by the class's kind:
//                    plain       u32 W (the class's), W words: data as is, references coded
//                    block       u32 count, count elements (u32 coded by element kind, or u64
//                                IEEE doubles)
//                    text        u32 length counting the zero (at least 1), the characters
//                                and the zero
//                    collection  u8 collection kind, 4 x (u16 length, callback name), u32 count,
//                                entries: members and object-map keys and values as coded
//                                references, id-set ids and int-map pairs as u32
//   A coded reference is 0 (none), i + 1 for object i of the stream, or 0x80000000 | e for
//   external e. A handle word is written as a reference to the object behind the handle and
//   given that object's handle again when read.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/crc32.h"
#include "platform/large_pages.h"

using namespace objstore_detail;

namespace {
constexpr std::uint32_t SIGNATURE = 0x4D54534Fu;
constexpr std::uint32_t LAYOUT_VERSION = 1;
constexpr std::uint32_t HEADER_BYTES = 36;
constexpr std::uint32_t EXTERNAL_BIT = 0x80000000u;
constexpr std::uint32_t NAME_LIMIT = 255;
constexpr std::uint32_t CONTAINER_NAME_LIMIT = 4096;
constexpr std::uint32_t WORD_LIMIT = 1u << 20;
constexpr std::uint32_t MIN_OBJECT_BYTES = 14;
constexpr std::uint32_t OWNER_AT = 6;  // an object's owner: after its class index, flags, marks  //
                                       // class, flags, marks, owner, one count
constexpr std::int32_t READ_PIECE = 65536;

// One class of a stream as read, and what it became here.
struct StreamClass {
    class_id cls = CLASS_NONE;
    std::uint8_t kind = 0;
    std::uint32_t words = 0;               // the stream's word count
    std::vector<std::uint8_t> word_kinds;  // the stream's
};
struct StreamExternal {
    std::uint32_t class_index = 0;
    std::uint32_t handle = 0;
    std::string container;
};
// The bytes of a stream read whole. A model's stream runs to hundreds of megabytes: the block is
// grown by reallocation, which the C library does for large blocks by remapping their pages, so
// the bytes are neither copied again nor their pages filled before the read fills them. A stream
// that its owner gives in place (a mapped file, the caller's bytes) is not copied at all: the
// block then only points at those bytes and lets them go through the owner's routine.
class StreamBytes {
public:
    StreamBytes() = default;
    // Bytes that stay where they are; view.release, when set, is called when they are done with.
    static StreamBytes in_place(const store_stream_view& view) {
        StreamBytes bytes;
        bytes.in_place_ = static_cast<const std::uint8_t*>(view.data);
        bytes.size_ = view.size;
        if (view.release != nullptr) bytes.held_.reset(new store_stream_view(view));
        return bytes;
    }
    // A caller's bytes, which outlive the objects made of them: checked where they lie.
    static StreamBytes of_caller(const std::uint8_t* data, std::size_t size) {
        store_stream_view view;
        view.data = data;
        view.size = data != nullptr ? size : 0;
        return in_place(view);
    }
    const std::uint8_t* data() const { return in_place_ != nullptr ? in_place_ : data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t room() const { return capacity_ - size_; }
    // Room for `count` bytes more at end(); they count once grow_by says how many were written.
    std::uint8_t* end_with_room(std::size_t count) {
        if (capacity_ - size_ < count) reserve(std::max(size_ + count, 2 * capacity_));
        return data_.get() + size_;
    }
    void grow_by(std::size_t count) { size_ += count; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    struct Release {
        void operator()(store_stream_view* view) const {
            view->release(view->base, view->extent);
            delete view;
        }
    };
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        void* grown = std::realloc(data_.get(), std::max<std::size_t>(capacity, 1));
        if (grown == nullptr) throw std::bad_alloc();
        (void)data_.release();
        data_.reset(static_cast<std::uint8_t*>(grown));
        capacity_ = capacity;
    }
    std::unique_ptr<std::uint8_t, Free> data_;
    const std::uint8_t* in_place_ = nullptr;
    std::unique_ptr<store_stream_view, Release> held_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A checked stream: everything needed to make its objects without another check.
struct Parsed {
    StreamBytes stream;  // the whole stream, taken over when it is checked
    const std::uint8_t* payload() const { return stream.data() + HEADER_BYTES; }
    std::size_t payload_size() const { return stream.size() - HEADER_BYTES; }
    std::uint32_t version = 0;
    std::uint32_t record = 0;
    std::uint32_t object_count = 0;
    std::vector<StreamClass> classes;
    std::vector<StreamExternal> externals;
    std::vector<std::uint32_t> offsets;  // payload offset of each object
};
// A stream kept with a partly read container.
struct ContainerImage {
    std::uint32_t container = 0;
    std::uint32_t entry = 0;  // the container's entry object when the image was kept
    Parsed parsed;
    std::vector<std::uint32_t> ids;           // per object: the object, or its stub until loaded
    std::vector<std::uint32_t> external_ids;  // per external: its stub
};

struct SerialState {
    store_stream_open_fn open = nullptr;
    store_stream_read_fn read = nullptr;
    store_stream_write_fn write = nullptr;
    store_stream_close_fn close = nullptr;
    store_stream_seek_fn seek = nullptr;
    store_stream_view_fn view = nullptr;
    store_placed_fn placed = nullptr;
    store_reference_fn reference = nullptr;
    store_attach_fn attach = nullptr;
    root_name_text_fn name_text = nullptr;
    root_name_make_fn name_make = nullptr;
    std::vector<std::unique_ptr<ContainerImage>> images;
};
}  // namespace
static constinit SerialState serial_state;

void store_stream_callbacks_set(store_stream_open_fn open, store_stream_read_fn read,
                                store_stream_write_fn write, store_stream_close_fn close,
                                store_stream_seek_fn seek) {
    serial_state.open = open;
    serial_state.read = read;
    serial_state.write = write;
    serial_state.close = close;
    serial_state.seek = seek;
    serial_state.view = nullptr;  // a view belongs to the callbacks it was set with
}

void store_stream_view_set(store_stream_view_fn view) {
    serial_state.view = view;
}

void store_load_callbacks_set(store_placed_fn placed, store_reference_fn reference,
                              store_attach_fn attach) {
    serial_state.placed = placed;
    serial_state.reference = reference;
    serial_state.attach = attach;
}

void store_root_name_callbacks_set(root_name_text_fn text, root_name_make_fn make) {
    serial_state.name_text = text;
    serial_state.name_make = make;
}

void objstore_detail::load_attach_notify(persistent_object* object, persistent_object* owner) {
    if (serial_state.attach != nullptr) serial_state.attach(object, owner, 0, owner);
}

// ---- Little-endian bytes --------------------------------------------------------------------
// Appends the low `count` bytes of value, least significant first.
static void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
static void put_u8(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_le(out, value, 1);
}
static void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_le(out, value, 2);
}
static void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_le(out, value, 4);
}
static void put_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    put_le(out, value, 8);
}

// The value of `count` bytes stored least significant first.
static std::uint64_t get_le(const std::uint8_t* data, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t at = 0; at < count; ++at) value |= std::uint64_t{data[at]} << (8 * at);
    return value;
}
static std::uint32_t read_u32_at(const std::uint8_t* data) {
    return static_cast<std::uint32_t>(get_le(data, 4));
}

// ---- Reading bytes ----------------------------------------------------------------------------
// Reads little-endian values from a byte range; every read is checked against the end, and a
// failed read leaves the reader failed.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }
    std::size_t left() const { return ok_ ? size_ - at_ : 0; }
    void seek(std::size_t at) { at_ = at; }
    std::uint32_t u8() { return static_cast<std::uint32_t>(take(1)); }
    std::uint32_t u16() { return static_cast<std::uint32_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    const std::uint8_t* bytes(std::size_t count) {
        if (!ok_ || count > size_ - at_) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t* start = data_ + at_;
        at_ += count;
        return start;
    }
    std::string text(std::size_t count) {
        const std::uint8_t* start = bytes(count);
        return start == nullptr ? std::string()
                                : std::string(reinterpret_cast<const char*>(start), count);
    }

private:
    std::uint64_t take(std::size_t count) {
        const std::uint8_t* start = bytes(count);
        return start == nullptr ? 0 : get_le(start, count);
    }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// ---- Writing --------------------------------------------------------------------------------
namespace {
class StreamWriter {
public:
    explicit StreamWriter(persistent_object* record) : record_(record) {}
    void collect();
    void encode(std::vector<std::uint8_t>& out);
    const std::vector<std::uint32_t>& objects() const { return order_; }

private:
    std::uint32_t class_index(class_id cls);
    std::uint32_t reference(std::uint32_t id);
    void put_name(std::vector<std::uint8_t>& out, const std::string& name, std::uint32_t limit);
    void object_body(std::vector<std::uint8_t>& out, const persistent_object* object);

    persistent_object* record_;
    std::vector<std::uint32_t> order_;  // object ids in stream order
    U32Map index_;                      // object id -> stream index + 1, for the walked part
    std::size_t walked_ = 0;            // objects reached from the record; the rest follow
    std::vector<std::uint32_t> rest_;   // the rest's ids in increasing order
    std::vector<class_id> classes_;
    U32Map class_index_;  // class id -> index + 1
    std::vector<StreamExternal> externals_;
    U32Map external_index_;  // object id -> external index + 1
};
}  // namespace

// The record, every object whose owner chain ends at it, and what their owned words hold;
// in stream order: depth first from the record through references, then the rest by id.
// Members are marked with a bit of the store's byte while they are collected; the bit is
// cleared as each takes its place, so that none is left when the order is complete.
void StreamWriter::collect() {
    std::vector<std::uint32_t> members{object_id(record_)};
    record_->store_state |= STATE_COLLECTING;
    for (std::uint32_t id = 2; id < arena_top(); id += chunk_words(arena_object(id))) {
        persistent_object* object = arena_object(id);
        if (object != record_ && object_live(object) && object_root_owner(object) == record_) {
            object->store_state |= STATE_COLLECTING;
            members.push_back(id);
        }
    }
    for (std::size_t next = 0; next < members.size(); ++next) {
        const persistent_object* object = arena_object(members[next]);
        const std::uint32_t words = object_used_words(object);
        for (std::uint32_t word = 0; word < words; ++word) {
            if (object_word_kind(object, word) != WORD_OWNED) continue;
            persistent_object* held = object_at_checked(object_words(object)[word]);
            if (held == nullptr || (held->store_state & STATE_COLLECTING)) continue;
            held->store_state |= STATE_COLLECTING;
            members.push_back(object_id(held));
        }
    }
    std::vector<std::uint32_t> pending{object_id(record_)};
    std::vector<std::uint32_t> children;
    while (!pending.empty()) {
        persistent_object* object = arena_object(pending.back());
        pending.pop_back();
        if (!(object->store_state & STATE_COLLECTING)) continue;
        object->store_state &= ~STATE_COLLECTING;
        order_.push_back(object_id(object));
        index_.put(object_id(object), static_cast<std::uint32_t>(order_.size()));
        children.clear();
        object_children(object, children);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (object_at_checked(*child) != nullptr &&
                (arena_object(*child)->store_state & STATE_COLLECTING))
                pending.push_back(*child);
    }
    walked_ = order_.size();
    for (std::uint32_t id : members) {
        persistent_object* object = arena_object(id);
        if (!(object->store_state & STATE_COLLECTING)) continue;
        object->store_state &= ~STATE_COLLECTING;
        rest_.push_back(id);
    }
    std::sort(rest_.begin(), rest_.end());
    order_.insert(order_.end(), rest_.begin(), rest_.end());
}

std::uint32_t StreamWriter::class_index(class_id cls) {
    if (const std::uint32_t* index = class_index_.find(static_cast<std::uint16_t>(cls)))
        return *index - 1;
    classes_.push_back(cls);
    class_index_.put(static_cast<std::uint16_t>(cls), static_cast<std::uint32_t>(classes_.size()));
    return static_cast<std::uint32_t>(classes_.size() - 1);
}

// A stream reference: an object of the stream, or an external one (another container's object,
// or a stub standing for one), or none for anything else.
std::uint32_t StreamWriter::reference(std::uint32_t id) {
    if (id == 0) return 0;
    if (const std::uint32_t* index = index_.find(id)) return *index;
    const auto rest = std::lower_bound(rest_.begin(), rest_.end(), id);
    if (rest != rest_.end() && *rest == id)
        return static_cast<std::uint32_t>(walked_ + (rest - rest_.begin()) + 1);
    if (const std::uint32_t* external = external_index_.find(id))
        return EXTERNAL_BIT | (*external - 1);
    persistent_object* target = object_at_checked(id);
    if (target == nullptr) return 0;
    StreamExternal external;
    if (object_is_stub(target)) {
        external.class_index = class_index(stub_stored_class(target));
        external.handle = object_words(target)[STUB_HANDLE];
        const char* name = container_name_peek(stub_container(target));
        external.container = name == nullptr ? "" : name;
    } else {
        external.class_index = class_index(target->class_id);
        external.handle = object_to_handle(target);
        const char* name = container_name_peek(object_container(target));
        external.container = name == nullptr ? "" : name;
    }
    externals_.push_back(std::move(external));
    external_index_.put(id, static_cast<std::uint32_t>(externals_.size()));
    return EXTERNAL_BIT | static_cast<std::uint32_t>(externals_.size() - 1);
}

void StreamWriter::put_name(std::vector<std::uint8_t>& out, const std::string& name,
                            std::uint32_t limit) {
    const std::size_t length = std::min<std::size_t>(name.size(), limit);
    put_u16(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
}

void StreamWriter::object_body(std::vector<std::uint8_t>& out, const persistent_object* object) {
    const ClassDef* def = class_def(object->class_id);
    const std::uint32_t* words = object_words(object);
    auto coded = [&](std::uint8_t kind, std::uint32_t value) -> std::uint32_t {
        switch (kind) {
            case WORD_REF:
            case WORD_OWNED:
                return reference(value);
            case WORD_HANDLE:
                return value == 0 ? 0 : reference(object_id(store_handle_object(value)));
            default:
                return value;
        }
    };
    switch (def->kind) {
        case KIND_TEXT: {
            const std::uint32_t length = words[0];
            put_u32(out, length);
            const auto* chars = reinterpret_cast<const std::uint8_t*>(words + 1);
            out.insert(out.end(), chars, chars + length);
            break;
        }
        case KIND_BLOCK: {
            const std::uint32_t count = words[0];
            put_u32(out, count);
            if (def->element_words == 2) {
                for (std::uint32_t at = 0; at < count; ++at) {
                    std::uint64_t bits;
                    std::memcpy(&bits, value_block_doubles(object) + at, 8);
                    put_u64(out, bits);
                }
            } else {
                for (std::uint32_t at = 0; at < count; ++at)
                    put_u32(out, coded(def->element_kind, value_block_elements(object)[at]));
            }
            break;
        }
        case KIND_COLLECTION: {
            const Collection& coll = collection_of(object);
            put_u8(out, coll.kind);
            for (const std::string& name : coll.names) put_name(out, name, NAME_LIMIT);
            put_u32(out, coll.live_count);
            for (const CollEntry& entry : coll.entries) {
                if (!entry.live) continue;
                switch (coll.kind) {
                    case COLL_IDSET:
                        put_u32(out, entry.key);
                        break;
                    case COLL_INTMAP:
                        put_u32(out, entry.key);
                        put_u32(out, entry.value);
                        break;
                    case COLL_OBJMAP:
                        put_u32(out, reference(entry.key));
                        put_u32(out, reference(entry.value));
                        break;
                    default:
                        put_u32(out, reference(entry.key));
                        break;
                }
            }
            break;
        }
        default: {
            const std::uint32_t count = static_cast<std::uint32_t>(def->word_kinds.size());
            put_u32(out, count);
            for (std::uint32_t word = 0; word < count; ++word)
                put_u32(out, coded(def->word_kinds[word], words[word]));
            break;
        }
    }
}

void StreamWriter::encode(std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> objects;
    objects.reserve(order_.size() * 48);
    for (std::uint32_t id : order_) {
        const persistent_object* object = arena_object(id);
        put_u32(objects, class_index(object->class_id));
        put_u8(objects, object->flags & (OBJECT_FLAG_WALK_MARK | OBJECT_FLAG_REGISTERED));
        const bool root = object_is_root(object) != 0;
        void* name_object = root ? object_root_name(object) : nullptr;
        const char* name = name_object != nullptr && serial_state.name_text != nullptr
                               ? serial_state.name_text(name_object)
                               : nullptr;
        put_u8(objects, (root ? 1u : 0u) | (name != nullptr ? 2u : 0u));
        put_u32(objects, reference(object->owner));
        if (name != nullptr) put_name(objects, name, CONTAINER_NAME_LIMIT);
        object_body(objects, object);
    }
    std::vector<std::uint8_t> payload;
    for (class_id cls : classes_) {
        const ClassDef* def = class_def(cls);
        put_name(payload, def->name, NAME_LIMIT);
        put_u8(payload, def->kind);
        put_u8(payload, def->element_kind);
        put_u8(payload, def->element_words);
        put_u8(payload, def->collection_kind);
        put_u32(payload, static_cast<std::uint32_t>(def->word_kinds.size()));
        payload.insert(payload.end(), def->word_kinds.begin(), def->word_kinds.end());
    }
    for (const StreamExternal& external : externals_) {
        put_u32(payload, external.class_index);
        put_u32(payload, external.handle);
        put_name(payload, external.container, CONTAINER_NAME_LIMIT);
    }
    payload.insert(payload.end(), objects.begin(), objects.end());
    out.clear();
    put_u32(out, SIGNATURE);
    put_u16(out, LAYOUT_VERSION);
    put_u16(out, HEADER_BYTES);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    put_u32(out, crc32_of(payload.data(), payload.size()));
    const std::uint32_t container = object_container(record_);
    put_u32(out, static_cast<std::uint32_t>(container != 0 ? container_version(container)
                                                           : CONTAINER_VERSION_CURRENT));
    put_u32(out, static_cast<std::uint32_t>(classes_.size()));
    put_u32(out, static_cast<std::uint32_t>(externals_.size()));
    put_u32(out, static_cast<std::uint32_t>(order_.size()));
    put_u32(out, 0);  // the record is the first object
    out.insert(out.end(), payload.begin(), payload.end());
}

static void stubs_of_container_load(std::uint32_t container);

message_code objects_serialise(persistent_object* record, std::vector<std::uint8_t>& out) {
    if (!object_is_valid(record)) return STORE_INVALID_OBJECT;
    // The classes a stream names are those defined when it is written: the class of histories is
    // defined before any stream is written or read, so that the two agree.
    histories_class_define();
    // A partly read container is completed first, so that the stream holds all of it.
    const std::uint32_t container = object_container(record);
    if (container != 0) stubs_of_container_load(container);
    StreamWriter writer(record);
    writer.collect();
    for (std::uint32_t id : writer.objects()) {
        persistent_object* object = arena_object(id);
        if (store_routine hook = class_named_callback(object->class_id, CLASS_HOOK_BEFORE_SAVE))
            reinterpret_cast<object_hook_fn>(hook)(object);
    }
    writer.encode(out);
    return 0;
}

// ---- Checking a stream ------------------------------------------------------------------------
// Checks one coded reference.
static bool reference_ok(std::uint32_t code, const Parsed& parsed) {
    if (code == 0) return true;
    if (code & EXTERNAL_BIT) return (code & ~EXTERNAL_BIT) < parsed.externals.size();
    return code - 1 < parsed.object_count;
}

static bool kind_is_reference(std::uint8_t kind) {
    return kind == WORD_REF || kind == WORD_OWNED || kind == WORD_HANDLE;
}

static message_code check_classes(ByteReader& in, Parsed& parsed, std::uint32_t count) {
    for (std::uint32_t at = 0; at < count; ++at) {
        const std::uint32_t length = in.u16();
        if (!in.ok() || length == 0 || length > NAME_LIMIT) return STORE_STREAM_MALFORMED;
        const std::string name = in.text(length);
        const std::uint32_t kind = in.u8(), element_kind = in.u8(), element_words = in.u8(),
                            collection_kind = in.u8();
        const std::uint32_t words = in.u32();
        if (!in.ok() || words > WORD_LIMIT || words > in.left()) return STORE_STREAM_MALFORMED;
        StreamClass stream_class;
        stream_class.kind = static_cast<std::uint8_t>(kind);
        stream_class.words = words;
        const std::uint8_t* kinds = in.bytes(words);
        stream_class.word_kinds.assign(kinds, kinds + words);
        for (std::uint8_t word_kind : stream_class.word_kinds)
            if (word_kind > WORD_HANDLE) return STORE_STREAM_MALFORMED;
        stream_class.cls = class_by_name(name.c_str());
        const ClassDef* def = class_def(stream_class.cls);
        if (def == nullptr) return STORE_STREAM_CLASS;
        if (def->kind != kind || def->element_kind != element_kind ||
            def->element_words != element_words || def->collection_kind != collection_kind)
            return STORE_STREAM_LAYOUT;
        const std::size_t common = std::min<std::size_t>(words, def->word_kinds.size());
        if (!std::equal(def->word_kinds.begin(), def->word_kinds.begin() + common, kinds))
            return STORE_STREAM_LAYOUT;
        parsed.classes.push_back(std::move(stream_class));
    }
    return 0;
}

static message_code check_externals(ByteReader& in, Parsed& parsed, std::uint32_t count) {
    for (std::uint32_t at = 0; at < count; ++at) {
        StreamExternal external;
        external.class_index = in.u32();
        external.handle = in.u32();
        const std::uint32_t length = in.u16();
        if (!in.ok() || external.class_index >= parsed.classes.size() ||
            length > CONTAINER_NAME_LIMIT)
            return STORE_STREAM_MALFORMED;
        external.container = in.text(length);
        if (!in.ok()) return STORE_STREAM_MALFORMED;
        parsed.externals.push_back(std::move(external));
    }
    return 0;
}

static message_code check_collection(ByteReader& in, const Parsed& parsed, const ClassDef& def) {
    const std::uint32_t kind = in.u8();
    if (!in.ok() || kind != def.collection_kind) return STORE_STREAM_MALFORMED;
    std::string names[4];
    for (std::string& name : names) {
        const std::uint32_t length = in.u16();
        if (!in.ok() || length > NAME_LIMIT) return STORE_STREAM_MALFORMED;
        name = in.text(length);
    }
    // Named callbacks must be registered here; a set saved with unnamed callbacks is read back
    // without them and its owner gives them again (objset_callbacks_set).
    for (const std::string& name : names)
        if (!name.empty() && named_callback_lookup(name.c_str()) == nullptr)
            return STORE_NO_CALLBACK;
    if (kind == COLL_ORDERED && names[1].empty()) return STORE_NO_CALLBACK;
    const std::uint32_t count = in.u32();
    const std::uint32_t entry_bytes = kind == COLL_INTMAP || kind == COLL_OBJMAP ? 8 : 4;
    if (!in.ok() || count > in.left() / entry_bytes) return STORE_STREAM_MALFORMED;
    for (std::uint32_t at = 0; at < count; ++at) {
        const std::uint32_t key = in.u32();
        const std::uint32_t value = entry_bytes == 8 ? in.u32() : 0;
        const bool keyed_by_object = kind != COLL_IDSET && kind != COLL_INTMAP;
        if (keyed_by_object && (key == 0 || !reference_ok(key, parsed)))
            return STORE_STREAM_MALFORMED;
        if (kind == COLL_OBJMAP && !reference_ok(value, parsed)) return STORE_STREAM_MALFORMED;
    }
    return in.ok() ? 0 : STORE_STREAM_MALFORMED;
}

static message_code check_object(ByteReader& in, Parsed& parsed) {
    const std::uint32_t class_index = in.u32();
    const std::uint32_t flags = in.u8(), marks = in.u8();
    const std::uint32_t owner = in.u32();
    if (!in.ok() || class_index >= parsed.classes.size() ||
        (flags & ~std::uint32_t{OBJECT_FLAG_WALK_MARK | OBJECT_FLAG_REGISTERED}) != 0 ||
        (marks & ~3u) != 0 || (marks == 2) || !reference_ok(owner, parsed))
        return STORE_STREAM_MALFORMED;
    if (marks & 2) {
        const std::uint32_t length = in.u16();
        if (!in.ok() || length > CONTAINER_NAME_LIMIT || in.bytes(length) == nullptr)
            return STORE_STREAM_MALFORMED;
    }
    const StreamClass& stream_class = parsed.classes[class_index];
    const ClassDef& def = *class_def(stream_class.cls);
    switch (def.kind) {
        case KIND_TEXT: {
            const std::uint32_t length = in.u32();
            if (!in.ok() || length == 0 || length > in.left()) return STORE_STREAM_MALFORMED;
            const std::uint8_t* chars = in.bytes(length);
            if (chars[length - 1] != 0) return STORE_STREAM_MALFORMED;
            return 0;
        }
        case KIND_BLOCK: {
            const std::uint32_t count = in.u32();
            const std::uint32_t element_bytes = 4 * def.element_words;
            if (!in.ok() || count > in.left() / element_bytes) return STORE_STREAM_MALFORMED;
            for (std::uint32_t at = 0; at < count; ++at) {
                if (element_bytes == 8) {
                    in.u64();
                    continue;
                }
                const std::uint32_t element = in.u32();
                if (kind_is_reference(def.element_kind) && !reference_ok(element, parsed))
                    return STORE_STREAM_MALFORMED;
            }
            return in.ok() ? 0 : STORE_STREAM_MALFORMED;
        }
        case KIND_COLLECTION:
            return check_collection(in, parsed, def);
        default: {
            const std::uint32_t words = in.u32();
            if (!in.ok() || words != stream_class.words || words > in.left() / 4)
                return STORE_STREAM_MALFORMED;
            for (std::uint32_t word = 0; word < words; ++word) {
                const std::uint32_t value = in.u32();
                if (kind_is_reference(stream_class.word_kinds[word]) &&
                    !reference_ok(value, parsed))
                    return STORE_STREAM_MALFORMED;
            }
            return in.ok() ? 0 : STORE_STREAM_MALFORMED;
        }
    }
}

// Checks a whole stream; on success parsed holds what making its objects needs, and the stream,
// which it takes over (a refused stream is left with the caller).
static message_code stream_parse(StreamBytes& bytes, Parsed& parsed) {
    histories_before_read();
    store_init_once();
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (data == nullptr || size < HEADER_BYTES) return STORE_STREAM_TRUNCATED;
    ByteReader header(data, HEADER_BYTES);
    if (header.u32() != SIGNATURE) return STORE_STREAM_NOT_OURS;
    if (header.u16() != LAYOUT_VERSION) return STORE_STREAM_VERSION;
    if (header.u16() != HEADER_BYTES) return STORE_STREAM_MALFORMED;
    const std::uint32_t payload_bytes = header.u32();
    const std::uint32_t crc = header.u32();
    parsed.version = header.u32();
    const std::uint32_t class_count = header.u32();
    const std::uint32_t external_count = header.u32();
    const std::uint32_t object_count = header.u32();
    parsed.record = header.u32();
    if (payload_bytes > size - HEADER_BYTES) return STORE_STREAM_TRUNCATED;
    if (payload_bytes < size - HEADER_BYTES) return STORE_STREAM_MALFORMED;
    const std::uint8_t* payload = data + HEADER_BYTES;
    if (crc32_of(payload, payload_bytes) != crc) return STORE_STREAM_CHECKSUM;
    if (object_count == 0 || parsed.record >= object_count ||
        object_count > payload_bytes / MIN_OBJECT_BYTES || class_count > payload_bytes / 9 ||
        external_count > payload_bytes / 10)
        return STORE_STREAM_MALFORMED;
    ByteReader in(payload, payload_bytes);
    if (message_code code = check_classes(in, parsed, class_count)) return code;
    if (message_code code = check_externals(in, parsed, external_count)) return code;
    parsed.object_count = object_count;
    parsed.offsets.reserve(object_count);
    for (std::uint32_t at = 0; at < object_count; ++at) {
        parsed.offsets.push_back(static_cast<std::uint32_t>(in.at()));
        if (message_code code = check_object(in, parsed)) return code;
    }
    if (in.left() != 0) return STORE_STREAM_MALFORMED;
    parsed.stream = std::move(bytes);
    return 0;
}

// The class here of object `index` of a checked stream (its first field is the class index).
static class_id object_class_in(const Parsed& parsed, std::size_t index) {
    return parsed.classes[read_u32_at(parsed.payload() + parsed.offsets[index])].cls;
}

// ---- Making the objects of a stream ---------------------------------------------------------
namespace {
// Makes objects of a checked stream in two steps: every object is first allocated (in stream
// order, so that the same stream always gives the same order of ids), then filled, so that a
// reference never waits for an object that does not exist yet. Handle words are given last,
// once every object is filled.
class StreamMaker {
public:
    StreamMaker(ContainerImage& image, bool fresh) : image_(image), fresh_(fresh) {}
    void make_externals();
    void make_stubs(const std::vector<bool>& keep);
    void allocate(std::uint32_t index);
    void fill(std::uint32_t index);
    void finish();
    const std::vector<std::uint32_t>& made() const { return made_; }

private:
    std::uint32_t resolve(std::uint32_t code, persistent_object* holder, std::uint32_t word);
    void body(persistent_object* object, ByteReader& in, const StreamClass& stream_class);

    struct HandleWord {
        std::uint32_t holder;
        std::uint32_t word;
        std::uint32_t target;
    };
    ContainerImage& image_;
    bool fresh_;
    std::vector<std::uint32_t> made_;       // ids in the order made
    std::vector<HandleWord> handle_words_;  // given once every object is filled
};
}  // namespace

void StreamMaker::make_externals() {
    image_.external_ids.clear();
    for (const StreamExternal& external : image_.parsed.externals) {
        std::uint32_t container = container_by_name(external.container.c_str());
        if (container == 0 && !external.container.empty())
            container = container_create(external.container.c_str(), nullptr);
        const class_id cls = image_.parsed.classes[external.class_index].cls;
        image_.external_ids.push_back(object_id(stub_create(cls, container, external.handle)));
    }
}

void StreamMaker::make_stubs(const std::vector<bool>& keep) {
    const Parsed& parsed = image_.parsed;
    for (std::uint32_t at = 0; at < parsed.offsets.size(); ++at) {
        if (keep[at]) continue;
        persistent_object* stub = stub_create(object_class_in(parsed, at), image_.container, 0);
        object_words(stub)[STUB_STREAM_INDEX] = at;
        image_.ids[at] = object_id(stub);
    }
}

// A reader on the body of object `index` of a checked stream, past its header: the class index,
// the flags, the marks, the owner, and the root name where the marks say there is one. The
// object's stream class goes to `stream_class_out`.
static ByteReader body_reader(const Parsed& parsed, std::uint32_t index,
                              const StreamClass** stream_class_out) {
    ByteReader in(parsed.payload(), parsed.payload_size());
    in.seek(parsed.offsets[index]);
    *stream_class_out = &parsed.classes[in.u32()];
    in.u8();
    const std::uint32_t marks = in.u8();
    in.u32();
    if (marks & 2) in.bytes(in.u16());
    return in;
}

void StreamMaker::allocate(std::uint32_t index) {
    const Parsed& parsed = image_.parsed;
    const StreamClass* stream_class_of = nullptr;
    ByteReader in = body_reader(parsed, index, &stream_class_of);
    const StreamClass& stream_class = *stream_class_of;
    const ClassDef& def = *class_def(stream_class.cls);
    persistent_object* object = nullptr;
    switch (def.kind) {
        case KIND_TEXT:
            object = object_new(stream_class.cls, 1 + (in.u32() + 3) / 4, false, fresh_);
            break;
        case KIND_BLOCK:
            object = block_create(stream_class.cls, in.u32(), fresh_);
            break;
        case KIND_COLLECTION:
            object = object_new(stream_class.cls, 1, false, fresh_);
            object_words(object)[0] = collection_new(def.collection_kind);
            break;
        default:
            object = object_new(stream_class.cls, static_cast<std::uint32_t>(def.word_kinds.size()),
                                false, fresh_);
            break;
    }
    image_.ids[index] = object_id(object);
    made_.push_back(object_id(object));
}

// The id a coded reference stands for; a stub held by a word is recorded with the stub.
std::uint32_t StreamMaker::resolve(std::uint32_t code, persistent_object* holder,
                                   std::uint32_t word) {
    if (code == 0) return 0;
    // One look-up and one stub test serve both the stream object's current form and the stub
    // record: this runs for every reference word read.
    std::uint32_t id =
        (code & EXTERNAL_BIT) ? image_.external_ids[code & ~EXTERNAL_BIT] : image_.ids[code - 1];
    persistent_object* target = object_at_checked(id);
    bool stub = target != nullptr && object_is_stub(target) != 0;
    if (stub && (code & EXTERNAL_BIT) == 0) {
        if (persistent_object* loaded = stub_loaded_object(target)) {
            id = object_id(loaded);
            target = object_at_checked(id);
            stub = target != nullptr && object_is_stub(target) != 0;
        }
    }
    if (holder != nullptr && stub)
        stub_reference_record(target, holder, static_cast<std::int32_t>(word));
    return id;
}

void StreamMaker::body(persistent_object* object, ByteReader& in, const StreamClass& stream_class) {
    const ClassDef& def = *class_def(object->class_id);
    std::uint32_t* words = object_words(object);
    auto decoded = [&](std::uint8_t kind, std::uint32_t value,
                       std::uint32_t word) -> std::uint32_t {
        switch (kind) {
            case WORD_REF:
            case WORD_OWNED:
                return resolve(value, object, word);
            case WORD_HANDLE:
                if (value != 0)
                    handle_words_.push_back({object_id(object), word, resolve(value, nullptr, 0)});
                return 0;
            default:
                return value;
        }
    };
    switch (def.kind) {
        case KIND_TEXT: {
            const std::uint32_t length = in.u32();
            words[0] = length;
            std::memcpy(words + 1, in.bytes(length), length);
            break;
        }
        case KIND_BLOCK: {
            const std::uint32_t count = in.u32();
            for (std::uint32_t at = 0; at < count; ++at) {
                if (def.element_words == 2) {
                    const std::uint64_t bits = in.u64();
                    std::memcpy(value_block_doubles(object) + at, &bits, 8);
                    continue;
                }
                const auto word = static_cast<std::uint32_t>(
                    value_block_word(object, static_cast<std::int32_t>(at)));
                words[word] = decoded(def.element_kind, in.u32(), word);
            }
            break;
        }
        case KIND_COLLECTION: {
            Collection& coll = collection_of(object);
            in.u8();
            for (std::string& name : coll.names) name = in.text(in.u16());
            coll.key_compare = reinterpret_cast<objset_key_compare_fn>(
                named_callback_lookup(coll.names[0].c_str()));
            coll.member_compare = reinterpret_cast<objset_member_compare_fn>(
                named_callback_lookup(coll.names[1].c_str()));
            coll.key_hash =
                reinterpret_cast<objset_key_hash_fn>(named_callback_lookup(coll.names[2].c_str()));
            const store_routine fourth = named_callback_lookup(coll.names[3].c_str());
            if (coll.kind == COLL_ORDERED)
                coll.ordered_error = reinterpret_cast<ordered_set_error_fn>(fourth);
            else
                coll.member_hash = reinterpret_cast<objset_member_hash_fn>(fourth);
            const std::uint32_t count = in.u32();
            for (std::uint32_t at = 0; at < count; ++at) {
                std::uint32_t key = in.u32();
                std::uint32_t value =
                    coll.kind == COLL_INTMAP || coll.kind == COLL_OBJMAP ? in.u32() : 0;
                if (coll.kind != COLL_IDSET && coll.kind != COLL_INTMAP)
                    key = resolve(key, nullptr, 0);
                if (coll.kind == COLL_OBJMAP) value = resolve(value, nullptr, 0);
                collection_restore_entry(object, key, value);
            }
            break;
        }
        default: {
            const std::uint32_t count = in.u32();
            for (std::uint32_t word = 0; word < count; ++word) {
                const std::uint32_t value = in.u32();
                if (word >= object->word_count) continue;  // a word this class no longer has
                words[word] = decoded(stream_class.word_kinds[word], value, word);
            }
            break;
        }
    }
}

void StreamMaker::fill(std::uint32_t index) {
    const Parsed& parsed = image_.parsed;
    persistent_object* object = object_at(image_.ids[index]);
    ByteReader in(parsed.payload(), parsed.payload_size());
    in.seek(parsed.offsets[index]);
    const StreamClass& stream_class = parsed.classes[in.u32()];
    const std::uint32_t flags = in.u8(), marks = in.u8(), owner = in.u32();
    std::string root_name;
    if (marks & 2) root_name = in.text(in.u16());
    object->flags |= static_cast<std::uint8_t>(flags);
    body(object, in, stream_class);
    object->owner = resolve(owner, nullptr, 0);
    owner_note_in_row(object);
    if (marks & 1) {
        void* name = !root_name.empty() && serial_state.name_make != nullptr
                         ? serial_state.name_make(root_name.c_str())
                         : nullptr;
        object_make_root(object, name);
    }
}

void StreamMaker::finish() {
    // Room for the handles given below: one for each object of a handled class, and one for each
    // target of a handle word that has none and will not get one as such an object (most targets
    // are handled objects of the stream, whose handles are counted once already).
    std::uint32_t handled = 0;
    for (std::uint32_t id : made_)
        if (class_flags(object_at(id)->class_id) & CLASS_FLAG_HANDLED) ++handled;
    for (const HandleWord& handle_word : handle_words_) {
        const persistent_object* target = object_at_checked(handle_word.target);
        if (target != nullptr && !(target->store_state & STATE_HANDLE) &&
            !(class_flags(target->class_id) & CLASS_FLAG_HANDLED))
            ++handled;
    }
    handles_reserve(handled);
    for (std::uint32_t id : made_) {
        persistent_object* object = object_at(id);
        if (class_flags(object->class_id) & CLASS_FLAG_HANDLED) object_to_handle(object);
    }
    for (const HandleWord& handle_word : handle_words_)
        object_words(object_at(handle_word.holder))[handle_word.word] =
            object_to_handle(object_at_checked(handle_word.target));
    handles_reserve(0);
    owners_reserve(0);
}

// Runs the load callbacks and the hooks over objects just made, in the order made.
static void loaded_notify(const std::vector<std::uint32_t>& made) {
    if (serial_state.placed != nullptr)
        for (std::uint32_t id : made) {
            persistent_object* object = object_at_checked(id);
            if (object == nullptr) continue;
            persistent_object* owner = object_owner(object);
            serial_state.placed(object, owner == object ? nullptr : owner, 0, 0,
                                owner == nullptr ? 0 : object_handle_peek(owner));
        }
    if (serial_state.reference != nullptr)
        for (std::uint32_t id : made) {
            persistent_object* object = object_at_checked(id);
            if (object == nullptr || class_def(object->class_id)->kind == KIND_COLLECTION) continue;
            const std::uint32_t words = object_used_words(object);
            for (std::uint32_t word = 0; word < words; ++word) {
                const std::uint8_t kind = object_word_kind(object, word);
                const std::uint32_t value = object_words(object)[word];
                if (!kind_is_reference(kind) || value == 0) continue;
                persistent_object* target =
                    kind == WORD_HANDLE ? store_handle_object(value) : object_at_checked(value);
                serial_state.reference(object, object_words(object) + word,
                                       static_cast<std::int32_t>(word), kind == WORD_HANDLE ? 1 : 0,
                                       object_is_stub(target) ? 1 : 0, value, 0);
            }
        }
    const store_routine restored = named_callback_lookup(ENTITY_RESTORED_HOOK_NAME);
    for (std::uint32_t id : made) {
        persistent_object* object = object_at_checked(id);
        if (object == nullptr) continue;
        if (store_routine hook = class_named_callback(object->class_id, CLASS_HOOK_AFTER_READ))
            reinterpret_cast<object_hook_fn>(hook)(object);
        if (restored != nullptr && object_is_valid(object) &&
            (class_flags(object->class_id) & CLASS_FLAG_ENTITY))
            reinterpret_cast<object_hook_fn>(restored)(object);
    }
}

// The coded references of the owned words of a stream object.
static std::vector<std::uint32_t> owned_codes(const Parsed& parsed, std::uint32_t index) {
    std::vector<std::uint32_t> codes;
    const StreamClass* stream_class_of = nullptr;
    ByteReader in = body_reader(parsed, index, &stream_class_of);
    const StreamClass& stream_class = *stream_class_of;
    const ClassDef& def = *class_def(stream_class.cls);
    if (def.kind == KIND_BLOCK && def.element_words == 1 && def.element_kind == WORD_OWNED) {
        const std::uint32_t count = in.u32();
        for (std::uint32_t at = 0; at < count; ++at) codes.push_back(in.u32());
    } else if (def.kind == KIND_PLAIN) {
        const std::uint32_t count = in.u32();
        for (std::uint32_t word = 0; word < count; ++word) {
            const std::uint32_t value = in.u32();
            if (stream_class.word_kinds[word] == WORD_OWNED) codes.push_back(value);
        }
    }
    std::erase_if(codes, [](std::uint32_t code) { return code == 0 || (code & EXTERNAL_BIT); });
    return codes;
}

// How many owners the objects of a checked stream may bring to the owned-object index at most:
// the owner of each object that another owner precedes (a stream keeps the objects of one owner
// in a row where it can), so that the index is sized once instead of doubling as it fills.
static std::uint32_t owner_runs(const Parsed& parsed) {
    std::uint32_t runs = 0, previous = 0;
    for (const std::uint32_t offset : parsed.offsets) {
        const std::uint32_t owner = read_u32_at(parsed.payload() + offset + OWNER_AT);
        if (owner != 0 && owner != previous) ++runs;
        previous = owner;
    }
    return runs;
}

// Makes the objects of a checked stream into its container; keep (empty: all) says which are
// made now, the others becoming stubs. Answers the record; made receives the new objects.
static persistent_object* stream_make(ContainerImage& image, std::vector<bool> keep,
                                      std::vector<std::uint32_t>& made) {
    const Parsed& parsed = image.parsed;
    const std::size_t count = parsed.offsets.size();
    image.ids.assign(count, 0);
    StreamMaker maker(image, /*fresh=*/true);
    maker.make_externals();
    if (!keep.empty()) {
        // What a kept object owns is kept with it.
        std::vector<std::uint32_t> pending;
        for (std::uint32_t at = 0; at < count; ++at)
            if (keep[at]) pending.push_back(at);
        while (!pending.empty()) {
            const std::uint32_t at = pending.back();
            pending.pop_back();
            for (std::uint32_t code : owned_codes(parsed, at))
                if (!keep[code - 1]) {
                    keep[code - 1] = true;
                    pending.push_back(code - 1);
                }
        }
        maker.make_stubs(keep);
    }
    for (std::uint32_t at = 0; at < count; ++at)
        if (keep.empty() || keep[at]) maker.allocate(at);
    owners_reserve(owner_runs(parsed));
    for (std::uint32_t at = 0; at < count; ++at)
        if (keep.empty() || keep[at]) maker.fill(at);
    maker.finish();
    made = maker.made();
    return object_at(image.ids[parsed.record]);
}

message_code objects_deserialise(const std::uint8_t* data, std::size_t size,
                                 std::uint32_t container_id, persistent_object** record_out) {
    ContainerImage image;
    StreamBytes bytes = StreamBytes::of_caller(data, size);
    if (message_code code = stream_parse(bytes, image.parsed)) return code;
    image.container = container_id;
    std::vector<std::uint32_t> made;
    persistent_object* record = stream_make(image, {}, made);
    if (container_id != 0 && container_root(container_id) == nullptr)
        container_root_set(container_id, record);
    if (record_out != nullptr) *record_out = record;
    return 0;
}

message_code stub_load_from_stream(persistent_object* stub, const std::uint8_t* data,
                                   std::size_t size) {
    if (stub == nullptr || !object_is_stub(stub) || stub_loaded_object(stub) != nullptr)
        return STORE_INVALID_OBJECT;
    ContainerImage image;
    StreamBytes bytes = StreamBytes::of_caller(data, size);
    if (message_code code = stream_parse(bytes, image.parsed)) return code;
    if (!class_is_a(object_class_in(image.parsed, image.parsed.record), stub_stored_class(stub)))
        return STORE_STREAM_LAYOUT;
    image.container = stub_container(stub);
    std::vector<std::uint32_t> made;
    persistent_object* loaded = stream_make(image, {}, made);
    stub_take_over(stub, loaded);
    loaded_notify(made);
    return 0;
}

// ---- Images of partly read containers -------------------------------------------------------
// The image of a container, as long as the container is the one the image was kept for.
static ContainerImage* image_of(std::uint32_t container) {
    for (auto& image : serial_state.images)
        if (image->container == container)
            return image->entry == container_entry_id(container) ? image.get() : nullptr;
    return nullptr;
}

void objstore_detail::container_image_drop(std::uint32_t container_id) {
    std::erase_if(serial_state.images,
                  [container_id](const auto& image) { return image->container == container_id; });
}

// Loads the stream object a stub of a partly read container stands for, and first what it owns.
persistent_object* objstore_detail::container_image_load(persistent_object* stub) {
    ContainerImage* image = image_of(stub_container(stub));
    if (image == nullptr) return nullptr;
    const std::uint32_t index = object_words(stub)[STUB_STREAM_INDEX];
    if (index >= image->ids.size() || image->ids[index] != object_id(stub)) return nullptr;
    for (std::uint32_t code : owned_codes(image->parsed, index)) {
        persistent_object* owned = object_at_checked(image->ids[code - 1]);
        if (owned != nullptr && object_is_stub(owned) && stub_loaded_object(owned) == nullptr)
            object_refresh(owned);
    }
    StreamMaker maker(*image, /*fresh=*/false);
    maker.allocate(index);
    maker.fill(index);
    maker.finish();
    persistent_object* loaded = object_at(image->ids[index]);
    image->ids[index] = object_id(stub);
    stub_take_over(stub, loaded);
    loaded_notify(maker.made());
    return loaded;
}

// Loads stubs of the container: of one class (CLASS_NONE: any), at most limit (0: all).
static void image_load_some(std::uint32_t container, class_id cls, std::int32_t limit) {
    ContainerImage* image = image_of(container);
    if (image == nullptr) return;
    std::int32_t loaded = 0;
    for (std::size_t at = 0; at < image->ids.size(); ++at) {
        if (limit > 0 && loaded >= limit) break;
        persistent_object* stub = object_at_checked(image->ids[at]);
        if (stub == nullptr || !object_is_stub(stub) || stub_loaded_object(stub) != nullptr ||
            stub_container(stub) != container)
            continue;
        if (cls != CLASS_NONE && !class_is_a(stub_stored_class(stub), cls)) continue;
        object_refresh(stub);
        ++loaded;
    }
}

static void stubs_of_container_load(std::uint32_t container) {
    if (image_of(container) == nullptr) return;
    image_load_some(container, CLASS_NONE, 0);
    container_image_drop(container);
}

// ---- Model files ------------------------------------------------------------------------------
// The open stream's bytes through the read callback, piece by piece.
static StreamBytes stream_read_pieces(void* stream) {
    StreamBytes data;
    for (;;) {
        // Into the room left while there is some: a stream that fits its first block (nearly
        // every section) ends without a second block and a copy into it.
        const auto piece = static_cast<std::int32_t>(
            data.room() > 0 ? std::min<std::size_t>(data.room(), READ_PIECE) : READ_PIECE);
        const std::int32_t got = serial_state.read(stream, data.end_with_room(piece), piece);
        if (got < 0 || got > piece) {
            const int error = errno;
            if (serial_state.close != nullptr) serial_state.close();
            report_error_code(__FILE__, __LINE__, STORE_STREAM_IO, "stream read failed (error %d)",
                              error);
        }
        if (got == 0) break;
        data.grow_by(static_cast<std::size_t>(got));
    }
    return data;
}

// The stream at hand, whole: in place where its owner can give it so, else read through the
// stream callbacks.
static StreamBytes stream_read_whole() {
    if (serial_state.open == nullptr || serial_state.read == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_STREAM_IO, "no stream callbacks registered");
    void* stream = &serial_state;
    if (serial_state.open(stream, 0) != 0)
        report_error_code(__FILE__, __LINE__, STORE_STREAM_IO, "stream not opened (error %d)",
                          errno);
    StreamBytes data;
    store_stream_view view;
    if (serial_state.view != nullptr && serial_state.view(stream, &view) == 0) {
        data = StreamBytes::in_place(view);
    } else {
        data = stream_read_pieces(stream);
    }
    if (serial_state.close != nullptr && serial_state.close() != 0)
        report_error_code(__FILE__, __LINE__, STORE_STREAM_IO, "stream not closed (error %d)",
                          errno);
    return data;
}

std::vector<std::uint8_t> store_stream_read() {
    const StreamBytes data = stream_read_whole();
    return std::vector<std::uint8_t>(data.data(), data.data() + data.size());
}

static void stream_write_all(const std::vector<std::uint8_t>& data) {
    if (serial_state.open == nullptr || serial_state.write == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_SAVE_FAILED, "no stream callbacks registered");
    void* stream = &serial_state;
    if (serial_state.open(stream, 1) != 0)
        report_error_code(__FILE__, __LINE__, STORE_SAVE_FAILED, "stream not opened (error %d)",
                          errno);
    for (std::size_t at = 0; at < data.size();) {
        const auto piece =
            static_cast<std::int32_t>(std::min<std::size_t>(data.size() - at, READ_PIECE));
        const std::int32_t written = serial_state.write(stream, data.data() + at, piece);
        if (written <= 0 || written > piece) {
            const int error = errno;
            if (serial_state.close != nullptr) serial_state.close();
            report_error_code(__FILE__, __LINE__, STORE_SAVE_FAILED,
                              "stream write failed after %zu bytes (error %d)", at, error);
        }
        at += static_cast<std::size_t>(written);
    }
    if (serial_state.close != nullptr && serial_state.close() != 0)
        report_error_code(__FILE__, __LINE__, STORE_SAVE_FAILED, "stream not closed (error %d)",
                          errno);
}

// Reads a container: the stream is checked first, then the container made and filled. With a
// class list (count >= 0) only the record and the objects of those classes are made now.
static persistent_object* file_read(const char* file_name, std::int32_t class_count,
                                    const class_id* classes) {
    auto image = std::make_unique<ContainerImage>();
    StreamBytes data = stream_read_whole();
    if (message_code code = stream_parse(data, image->parsed))
        report_error_code(__FILE__, __LINE__, code, "object stream of %s refused",
                          file_name == nullptr ? "?" : file_name);
    const std::string name = file_name != nullptr && file_name[0] != '\0' ? file_name : "container";
    // A container that the model files made for the file before its objects were read (it has no
    // root yet) takes them; any other of the name is loaded already.
    std::uint32_t container = container_by_name(name.c_str());
    if (container != 0 && container_root(container) != nullptr)
        report_error_code(__FILE__, __LINE__, STORE_CONTAINER_EXISTS, "container %s", name.c_str());
    if (container == 0) container = container_create(name.c_str(), nullptr);
    image->container = container;
    image->entry = container_entry_id(container);
    std::vector<bool> keep;
    if (class_count >= 0) {
        const Parsed& parsed = image->parsed;
        keep.assign(parsed.offsets.size(), false);
        keep[parsed.record] = true;
        for (std::size_t at = 0; at < parsed.offsets.size(); ++at) {
            for (std::int32_t listed = 0; listed < class_count; ++listed)
                if (class_is_a(object_class_in(parsed, at), classes[listed])) keep[at] = true;
            // Histories are read whole with any part: nothing refers to them by a word, so a
            // stub of one would never be loaded.
            if (object_class_in(parsed, at) == history_class()) keep[at] = true;
        }
    }
    std::vector<std::uint32_t> made;
    persistent_object* record = stream_make(*image, keep, made);
    container_root_set(container, record);
    container_version_set(container, static_cast<std::int32_t>(image->parsed.version));
    container_restored_note(container);
    // A container read whole keeps no image: its stream and its tables go before the hooks run.
    if (!keep.empty())
        serial_state.images.push_back(std::move(image));
    else
        image.reset();
    loaded_notify(made);
    progress_hooks_call(static_cast<std::int32_t>(made.size()));
    // The tables of a large stream leave free pages inside the C heap, where the model's work
    // that follows would not reuse them all: they go back to the system.
    std::vector<std::uint32_t>().swap(made);
    heap_free_pages_release();
    return record;
}

static const char* file_name_of(void* name_object, const char* file_name) {
    if ((file_name == nullptr || file_name[0] == '\0') && name_object != nullptr &&
        serial_state.name_text != nullptr)
        return serial_state.name_text(name_object);
    return file_name;
}

persistent_object* container_file_read(void* name_object, const char* file_name) {
    return file_read(file_name_of(name_object, file_name), -1, nullptr);
}

persistent_object* container_file_read_classes(void* name_object, const char* file_name,
                                               std::int32_t count, const class_id* classes) {
    return file_read(file_name_of(name_object, file_name), count < 0 ? 0 : count, classes);
}

persistent_object* container_file_read_more(persistent_object* record, void*, std::int32_t a,
                                            std::int32_t b) {
    require_live(record, __FILE__, __LINE__);
    image_load_some(object_container(record), static_cast<class_id>(a), b);
    return record;
}

persistent_object* container_file_read_rest(persistent_object* record) {
    require_live(record, __FILE__, __LINE__);
    stubs_of_container_load(object_container(record));
    return record;
}

void container_file_write(persistent_object* record, void*, std::int32_t) {
    std::vector<std::uint8_t> data;
    const std::uint32_t container = object_container(record);
    // The save's history records go into the stream with the objects they speak for; a save
    // that fails takes them back, so that the next one numbers the same version.
    const std::int32_t version = container != 0 ? history_save_note(container) : 0;
    const bool written = guard_cleanup([&] {
        if (message_code code = objects_serialise(record, data))
            report_error_code(__FILE__, __LINE__, STORE_SAVE_FAILED, "record not written (code %d)",
                              code);
        stream_write_all(data);
    });
    if (!written) {
        if (container != 0) history_save_withdraw(container, version);
        error_reraise();
    }
    if (container != 0) container_modified_clear(container);
}

void container_add_object(persistent_object* object, const char*, std::int32_t) {
    std::vector<std::uint8_t> data;
    if (message_code code = objects_serialise(object, data))
        report_error_code(__FILE__, __LINE__, STORE_SAVE_FAILED, "object not written (code %d)",
                          code);
    stream_write_all(data);
}

void store_stream_write(const std::vector<std::uint8_t>& data) {
    stream_write_all(data);
}
