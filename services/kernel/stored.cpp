// Stored bodies: the kernel writes its bodies, with the identifiers, attributes and identities
// of their entities, to a host byte stream and reads them back, through the stream callbacks
// the host registers. The shapes are in Open CASCADE's binary shape format.
//
// Stored form, all numbers little-endian:
//
// | offset | bytes | field                                                   |
// |--------|-------|---------------------------------------------------------|
// | 0      | 4     | "MKBD"                                                  |
// | 4      | 4     | u32 format version, 2 (1 is read too)                   |
// | 8      | 4     | u32 payload length n                                    |
// | 12     | 4     | u32 CRC-32 of the payload (platform/crc32.h)            |
// | 16     | n     | payload                                                 |
//
// Payload: u32 body count, then per body:
//   u32 shape length, the shape's bytes (binary shape format, without triangulations);
//   i32 identifier of the body;
//   for shells, faces, loops, coedges, edges and vertices in turn: u32 count, i32 identifier
//   of each entity in the body's order (the count must be the one the read shape lists);
//   from version 2: i32 tag of the body when it was written, then for the same six kinds the
//   i32 tag of each of those entities (no counts: they are the ones above), so that whoever
//   kept a tag of the written bodies finds the entity again (kernel_stored_tag_find);
//   u32 count of attached objects, each: u8 type (1 attribute, 2 identity), its owner as a
//   reference, then an attribute's u32 name length and name, u32 count and i32 integers, u32
//   count and f64 reals, u32 count and member references; or an identity's i32 value, i32
//   identifier, u32 count and item references.
// A reference: u8 kind (0 the body, 1 .. 6 the entity kinds above, 7 an attached object
// written before) and u32 index. Members and items outside the body are not kept.
//
// Reading refuses with 1067 anything that does not fit: the magic, the version, a length
// beyond the limit, the check word, every count against the bytes that remain, every index
// against what it indexes, and a shape the library cannot read or that lists other counts.
// Nothing is made from data that is refused.
#include <BinTools.hxx>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/crc32.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/kernel_stored.h"
#include "services/kernel/table_inner.h"

namespace {

constexpr char MAGIC[4] = {'M', 'K', 'B', 'D'};
constexpr std::uint32_t FORMAT_VERSION = 2;
constexpr std::uint32_t FORMAT_VERSION_UNTAGGED = 1;  // no written tags
constexpr std::size_t HEADER_BYTES = 16;
constexpr std::uint32_t PAYLOAD_LIMIT = 1u << 30;  // refused beyond this
constexpr std::int32_t CHUNK = 1 << 16;            // bytes per host read or write
constexpr std::uint8_t REF_BODY = 0, REF_ATTACHED = 7;
constexpr std::uint8_t ATTACHED_ATTRIBUTE = 1, ATTACHED_IDENTITY = 2;

struct StreamState {
    kernel_stream_open_fn open = nullptr;
    kernel_stream_close_fn close = nullptr;
    kernel_stream_write_fn write = nullptr;
    kernel_stream_read_fn read = nullptr;
    kernel_stream_exists_fn exists = nullptr;
    kernel_stream_delete_fn remove = nullptr;
    bool open_now = false;  // a stream is open (a call was interrupted while it was)
    std::int32_t open_key = 0;
    // The kernel data of each model, as the archives register them, with the bodies they held
    // then (a restore deletes the list once the bodies are in).
    struct ModelData {
        std::uint32_t model;
        kernel_tag data;
        std::vector<kernel_tag> bodies;
    };
    std::vector<ModelData> model_data;
    // The bodies the archives' kernel-data sections read since the last claim.
    std::vector<kernel_tag> restored;
};
constinit StreamState stream_state;

// ---- Host streams ----------------------------------------------------------------------------

// Runs one host stream operation: 5003 when it answers a failure, 1065 when it raised.
template <typename Operation>
std::int32_t host_stream(Operation&& operation) {
    std::int32_t answer = 0;
    if (!host_call([&] { answer = operation(); })) return KERNEL_CALLBACK_UNWOUND;
    return answer == 0 ? KERNEL_OK : KERNEL_CALLBACK_FAILED;
}

std::int32_t stream_open(std::int32_t key, bool create) {
    if (stream_state.open == nullptr) return KERNEL_CALLBACK_FAILED;
    const std::int32_t code = host_stream([&] { return stream_state.open(key, create ? 1 : 0); });
    if (code == KERNEL_OK) {
        stream_state.open_now = true;
        stream_state.open_key = key;
    }
    return code;
}

// A close that could not be made (the call was unwinding) leaves the stream open for
// kernel_stream_reset.
std::int32_t stream_close(std::int32_t key) {
    const std::int32_t code = host_stream([&] { return stream_state.close(key); });
    if (code != KERNEL_CALLBACK_UNWOUND) stream_state.open_now = false;
    return code;
}

std::int32_t stream_write(std::int32_t key, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK) {
        const auto length =
            static_cast<std::int32_t>(std::min<std::size_t>(CHUNK, bytes.size() - at));
        const std::int32_t code =
            host_stream([&] { return stream_state.write(key, length, bytes.data() + at); });
        if (code != KERNEL_OK) return code;
    }
    return KERNEL_OK;
}

// Reads n bytes onto the end of out, a chunk at a time, so that a length that the stream does
// not hold fails at the host before it is all allocated.
std::int32_t stream_read(std::int32_t key, std::size_t n, std::vector<std::uint8_t>* out) {
    while (n > 0) {
        const auto length = static_cast<std::int32_t>(std::min<std::size_t>(CHUNK, n));
        const std::size_t at = out->size();
        out->resize(at + static_cast<std::size_t>(length));
        const std::int32_t code =
            host_stream([&] { return stream_state.read(key, length, out->data() + at); });
        if (code != KERNEL_OK) return code;
        n -= static_cast<std::size_t>(length);
    }
    return KERNEL_OK;
}

// ---- Bytes -------------------------------------------------------------------------------------

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put_i32(std::vector<std::uint8_t>& out, std::int32_t value) {
    put_u32(out, static_cast<std::uint32_t>(value));
}
void put_f64(std::vector<std::uint8_t>& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
void put_bytes(std::vector<std::uint8_t>& out, const std::string& bytes) {
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads little-endian values, every one checked against the end; once a read fails every
// later one fails too.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    bool failed() const { return failed_; }
    std::size_t left() const { return left_; }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
    double f64() {
        const std::uint64_t bits = le(8);
        double value = 0;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    // A count of items of at least item_bytes each: refused when the bytes left cannot hold it.
    std::uint32_t count(std::size_t item_bytes) {
        const std::uint32_t n = u32();
        if (!failed_ && n > left_ / item_bytes) failed_ = true;
        return failed_ ? 0 : n;
    }
    std::string bytes() {
        const std::uint32_t n = count(1);
        if (failed_) return {};
        std::string out(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        left_ -= n;
        return out;
    }

private:
    std::uint64_t le(std::size_t n) {
        if (failed_ || left_ < n) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{data_[i]} << (8 * i);
        data_ += n;
        left_ -= n;
        return value;
    }
    const std::uint8_t* data_;
    std::size_t left_;
    bool failed_ = false;
};

// ---- Writing -----------------------------------------------------------------------------------

// A reference to an entity of the body, or to an attached object already written; false for
// anything else.
struct Referencer {
    const Body* body;
    std::vector<kernel_tag> attached;  // in the order written

    bool put(std::vector<std::uint8_t>& out, kernel_tag tag) const {
        if (tag == body->tag) {
            out.push_back(REF_BODY);
            put_u32(out, 0);
            return true;
        }
        std::int32_t code = KERNEL_OK;
        TopoRef ref{};
        if (is_topology(tag_kind(tag)) && topo_of(tag, &ref, &code) && ref.body == body) {
            out.push_back(static_cast<std::uint8_t>(topo_index(ref.kind) + 1));
            put_u32(out, static_cast<std::uint32_t>(ref.index));
            return true;
        }
        const auto at = std::find(attached.begin(), attached.end(), tag);
        if (at == attached.end()) return false;
        out.push_back(REF_ATTACHED);
        put_u32(out, static_cast<std::uint32_t>(at - attached.begin()));
        return true;
    }
    // The references of those tags that have one.
    void put_list(std::vector<std::uint8_t>& out, const std::vector<kernel_tag>& tags) const {
        std::vector<std::uint8_t> refs;
        std::uint32_t count = 0;
        for (const kernel_tag tag : tags) count += put(refs, tag) ? 1 : 0;
        put_u32(out, count);
        out.insert(out.end(), refs.begin(), refs.end());
    }
};

// Every attached object of the body's entities, each after its owner.
std::vector<kernel_tag> chains_of(const Body& body) {
    std::vector<kernel_tag> all = attached_to(body.tag);
    for (const auto& items : body.items)
        for (const TopoItem& item : items) {
            const std::vector<kernel_tag> some = attached_to(item.tag);
            all.insert(all.end(), some.begin(), some.end());
        }
    for (std::size_t i = 0; i < all.size(); ++i) {  // attached to attached objects
        const std::vector<kernel_tag> more = attached_to(all[i]);
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

void body_put(std::vector<std::uint8_t>& out, const Body& body) {
    std::ostringstream shape;
    BinTools::Write(body.shape, shape, /*theWithTriangles=*/false, /*theWithNormals=*/false,
                    BinTools_FormatVersion_CURRENT);
    put_bytes(out, shape.str());
    put_i32(out, body.identifier);
    for (const auto& items : body.items) {
        put_u32(out, static_cast<std::uint32_t>(items.size()));
        for (const TopoItem& item : items) put_i32(out, item.identifier);
    }
    put_i32(out, body.tag);
    for (const auto& items : body.items)
        for (const TopoItem& item : items) put_i32(out, item.tag);
    Referencer refs{&body, {}};
    const std::vector<kernel_tag> chains = chains_of(body);
    put_u32(out, static_cast<std::uint32_t>(chains.size()));
    std::int32_t code = KERNEL_OK;
    for (const kernel_tag tag : chains) {
        if (const Attribute* attribute = attribute_of(tag, &code)) {
            out.push_back(ATTACHED_ATTRIBUTE);
            refs.put(out, attribute->owner);
            put_bytes(out, definition_of(attribute->definition, &code)->name);
            put_u32(out, static_cast<std::uint32_t>(attribute->ints.size()));
            for (const std::int32_t value : attribute->ints) put_i32(out, value);
            put_u32(out, static_cast<std::uint32_t>(attribute->reals.size()));
            for (const double value : attribute->reals) put_f64(out, value);
            refs.put_list(out, attribute->members);
        } else {
            const Identity* identity = identity_of(tag, &code);
            out.push_back(ATTACHED_IDENTITY);
            refs.put(out, identity->owner);
            put_i32(out, identity->value);
            put_i32(out, identity->identifier);
            refs.put_list(out, identity->items);
        }
        refs.attached.push_back(tag);
    }
}

// ---- Reading -----------------------------------------------------------------------------------

// One body as read, before anything is made of it.
struct ReadBody {
    TopoDS_Shape shape;
    std::int32_t identifier = 0;
    std::array<std::vector<std::int32_t>, TOPO_KINDS> identifiers;
    std::int32_t stored_tag = 0;  // 0 in the untagged form
    std::array<std::vector<std::int32_t>, TOPO_KINDS> stored_tags;
    struct Ref {
        std::uint8_t kind;
        std::uint32_t index;
    };
    struct Attached {
        std::uint8_t type;
        Ref owner;
        std::string name;
        std::vector<std::int32_t> ints;
        std::vector<double> reals;
        std::int32_t value = 0, identifier = 0;
        std::vector<Ref> refs;  // members or items
    };
    std::vector<Attached> attached;
};

bool ref_read(Reader& in, ReadBody::Ref* ref) {
    ref->kind = in.u8();
    ref->index = in.u32();
    return !in.failed() && ref->kind <= REF_ATTACHED;
}

bool body_read(Reader& in, std::uint32_t version, ReadBody* body) {
    const std::string bytes = in.bytes();
    if (in.failed()) return false;
    try {
        std::istringstream shape(bytes);
        BinTools::Read(body->shape, shape);
    } catch (const Standard_Failure&) {
        return false;
    }
    if (body->shape.IsNull()) return false;
    body->identifier = in.i32();
    for (auto& identifiers : body->identifiers) {
        const std::uint32_t n = in.count(4);
        for (std::uint32_t i = 0; i < n; ++i) identifiers.push_back(in.i32());
    }
    if (version != FORMAT_VERSION_UNTAGGED) {
        body->stored_tag = in.i32();
        for (int k = 0; k < TOPO_KINDS; ++k)
            for (std::size_t i = 0; i < body->identifiers[k].size() && !in.failed(); ++i)
                body->stored_tags[k].push_back(in.i32());
    }
    const std::uint32_t chains = in.count(6);
    for (std::uint32_t c = 0; c < chains && !in.failed(); ++c) {
        ReadBody::Attached attached;
        attached.type = in.u8();
        if (!ref_read(in, &attached.owner)) return false;
        // An owner written later than its attached object cannot be.
        if (attached.owner.kind == REF_ATTACHED && attached.owner.index >= c) return false;
        if (attached.type == ATTACHED_ATTRIBUTE) {
            attached.name = in.bytes();
            const std::uint32_t ints = in.count(4);
            for (std::uint32_t i = 0; i < ints; ++i) attached.ints.push_back(in.i32());
            const std::uint32_t reals = in.count(8);
            for (std::uint32_t i = 0; i < reals; ++i) attached.reals.push_back(in.f64());
        } else if (attached.type == ATTACHED_IDENTITY) {
            attached.value = in.i32();
            attached.identifier = in.i32();
        } else {
            return false;
        }
        const std::uint32_t refs = in.count(5);
        for (std::uint32_t i = 0; i < refs; ++i) {
            ReadBody::Ref ref{};
            if (!ref_read(in, &ref)) return false;
            attached.refs.push_back(ref);
        }
        body->attached.push_back(std::move(attached));
    }
    return !in.failed();
}

// The tag a reference names in a registered body, 0 when its index is out of range.
kernel_tag ref_tag(const Body& body, const ReadBody::Ref& ref,
                   const std::vector<kernel_tag>& made) {
    if (ref.kind == REF_BODY) return body.tag;
    if (ref.kind == REF_ATTACHED) return ref.index < made.size() ? made[ref.index] : 0;
    const auto& items = body.items[ref.kind - 1];
    return ref.index < items.size() ? items[ref.index].tag : 0;
}

// Makes a registered body of what was read: identifiers, then the attached objects. False
// when the data do not fit the body (the caller drops it).
bool body_fill(kernel_tag tag, const ReadBody& read) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(tag, &code);
    for (int k = 0; k < TOPO_KINDS; ++k)
        if (read.identifiers[k].size() != body->items[k].size()) return false;
    body->identifier = read.identifier;
    body->stored_tag = read.stored_tag;
    std::int32_t highest = read.identifier;
    for (int k = 0; k < TOPO_KINDS; ++k)
        for (std::size_t i = 0; i < body->items[k].size(); ++i) {
            body->items[k][i].identifier = read.identifiers[k][i];
            if (!read.stored_tags[k].empty()) body->items[k][i].stored_tag = read.stored_tags[k][i];
            highest = std::max(highest, read.identifiers[k][i]);
        }
    std::vector<kernel_tag> made;
    for (const ReadBody::Attached& attached : read.attached) {
        body = body_of(tag, &code);
        const kernel_tag owner = ref_tag(*body, attached.owner, made);
        if (owner == 0) return false;
        std::vector<kernel_tag> refs;
        for (const ReadBody::Ref& ref : attached.refs) {
            const kernel_tag named = ref_tag(*body, ref, made);
            if (named == 0) return false;
            refs.push_back(named);
        }
        if (attached.type == ATTACHED_ATTRIBUTE) {
            kernel_tag definition = 0;
            if (kernel_attrib_def_find(attached.name.c_str(), &definition) != KERNEL_OK)
                return false;
            Attribute attribute;
            attribute.definition = definition;
            attribute.owner = owner;
            attribute.ints = attached.ints;
            attribute.reals = attached.reals;
            attribute.members = refs;
            made.push_back(attribute_register(std::move(attribute)));
        } else {
            Identity identity;
            identity.owner = owner;
            identity.value = attached.value;
            identity.identifier = attached.identifier;
            identity.items = refs;
            made.push_back(identity_register(std::move(identity)));
            highest = std::max(highest, attached.identifier);
            kernel_table.identity_values = std::max(kernel_table.identity_values, attached.value);
        }
    }
    // Identifiers read stay unique: new ones come after the highest seen.
    kernel_table.identifiers = std::max(kernel_table.identifiers, highest);
    return true;
}

// Reads the stored form from a stream and makes the bodies whose identifier the filter keeps
// (every body without a filter); their tags go to out. Nothing is made when any part is refused.
std::int32_t bodies_read(std::int32_t key, const std::vector<std::int32_t>* filter,
                         std::vector<kernel_tag>* out) {
    std::int32_t code = stream_open(key, /*create=*/false);
    if (code != KERNEL_OK) return code;
    std::vector<std::uint8_t> bytes;
    code = stream_read(key, HEADER_BYTES, &bytes);
    std::uint32_t length = 0, check = 0, version = 0;
    if (code == KERNEL_OK) {
        Reader header(bytes.data(), bytes.size());
        const std::uint32_t magic = header.u32();
        version = header.u32();
        length = header.u32();
        check = header.u32();
        std::uint32_t expected = 0;
        std::memcpy(&expected, MAGIC, 4);
        if (magic != expected ||
            (version != FORMAT_VERSION && version != FORMAT_VERSION_UNTAGGED) ||
            length > PAYLOAD_LIMIT)
            code = KERNEL_DAMAGED_DATA;
    }
    bytes.clear();
    if (code == KERNEL_OK) code = stream_read(key, length, &bytes);
    const std::int32_t closed = stream_close(key);
    if (code != KERNEL_OK) return code;
    if (closed != KERNEL_OK) return closed;
    if (crc32_of(bytes.data(), bytes.size()) != check) return KERNEL_DAMAGED_DATA;

    Reader in(bytes.data(), bytes.size());
    const std::uint32_t count = in.count(4);
    std::vector<ReadBody> read(count);
    for (ReadBody& body : read)
        if (!body_read(in, version, &body)) return KERNEL_DAMAGED_DATA;
    if (in.failed() || in.left() != 0) return KERNEL_DAMAGED_DATA;
    for (const ReadBody& body : read) {
        if (filter != nullptr &&
            std::find(filter->begin(), filter->end(), body.identifier) == filter->end())
            continue;
        const kernel_tag tag = body_register(body.shape);
        out->push_back(tag);
        if (!body_fill(tag, body)) {
            for (const kernel_tag made : *out) (void)object_delete(made);
            out->clear();
            return KERNEL_DAMAGED_DATA;
        }
    }
    return KERNEL_OK;
}

// The bodies of kernel data: a body, or a tag list of bodies.
std::int32_t bodies_of_data(kernel_tag data, std::vector<kernel_tag>* bodies) {
    std::int32_t code = KERNEL_OK;
    if (tag_kind(data) == kobj::body) {
        bodies->push_back(data);
        return KERNEL_OK;
    }
    const List* list = list_of(data, &code);
    if (list == nullptr) return code;
    if (list->kind == KERNEL_LIST_REALS) return KERNEL_WRONG_KIND;
    for (const kernel_tag tag : list->words) {
        if (body_of(tag, &code) == nullptr) return code;
        bodies->push_back(tag);
    }
    return KERNEL_OK;
}

}  // namespace

// ---- Stream callbacks
// ----------------------------------------------------------------------------

void kernel_stream_callbacks_register(kernel_stream_open_fn open, kernel_stream_close_fn close,
                                      kernel_stream_write_fn write, kernel_stream_read_fn read,
                                      kernel_stream_exists_fn exists,
                                      kernel_stream_delete_fn remove, std::int32_t* extra) {
    stream_state.open = open;
    stream_state.close = close;
    stream_state.write = write;
    stream_state.read = read;
    stream_state.exists = exists;
    stream_state.remove = remove;
    if (extra != nullptr) *extra = 0;
}

kernel_stream_callbacks kernel_stream_callbacks_get() {
    return {stream_state.open,  stream_state.close,  stream_state.write,
            stream_state.read,  stream_state.exists, stream_state.remove};
}

void kernel_stream_state_get(std::uint8_t* byte) {
    *byte = stream_state.open_now ? 1 : 0;
}

void kernel_stream_reset() {
    if (!stream_state.open_now) return;
    (void)kernel_call("kernel_stream_reset", [] { return stream_close(stream_state.open_key); });
}

// ---- Writing and reading bodies --------------------------------------------------------------

std::int32_t kernel_bodies_write(std::int32_t key, std::int32_t count, const kernel_tag* bodies) {
    return kernel_call("kernel_bodies_write", [&] {
        if (stream_state.open == nullptr) return KERNEL_CALLBACK_FAILED;
        if (count < 0) return KERNEL_BAD_ARGUMENT;
        std::vector<std::uint8_t> payload;
        put_u32(payload, static_cast<std::uint32_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t code = KERNEL_OK;
            const Body* body = body_of(bodies[i], &code);
            if (body == nullptr) return code;
            body_put(payload, *body);
        }
        if (payload.size() > PAYLOAD_LIMIT) return KERNEL_BAD_ARGUMENT;
        std::vector<std::uint8_t> stored(MAGIC, MAGIC + 4);
        put_u32(stored, FORMAT_VERSION);
        put_u32(stored, static_cast<std::uint32_t>(payload.size()));
        put_u32(stored, crc32_of(payload.data(), payload.size()));
        stored.insert(stored.end(), payload.begin(), payload.end());
        std::int32_t code = stream_open(key, /*create=*/true);
        if (code != KERNEL_OK) return code;
        code = stream_write(key, stored);
        const std::int32_t closed = stream_close(key);
        return code != KERNEL_OK ? code : closed;
    });
}

std::int32_t kernel_bodies_read(std::int32_t key, std::int32_t count,
                                const std::int32_t* identifiers, kernel_tag* list) {
    return kernel_call("kernel_bodies_read", [&] {
        if (count < 0) return KERNEL_BAD_ARGUMENT;
        const std::vector<std::int32_t> filter(identifiers, identifiers + count);
        std::vector<kernel_tag> bodies;
        const std::int32_t code = bodies_read(key, count > 0 ? &filter : nullptr, &bodies);
        if (code != KERNEL_OK) return code;
        *list = list_of_words(KERNEL_LIST_TAGS, bodies);
        return KERNEL_OK;
    });
}

// ---- What the archives call --------------------------------------------------------------------

std::int32_t kernel_section_read(const void*, const std::int32_t* entry, kernel_tag* result) {
    const std::int32_t code = kernel_bodies_read(*entry, 0, nullptr, result);
    std::vector<kernel_tag> bodies;
    if (code == KERNEL_OK && bodies_of_data(*result, &bodies) == KERNEL_OK)
        stream_state.restored.insert(stream_state.restored.end(), bodies.begin(), bodies.end());
    return code;
}

std::int32_t kernel_data_write(const void*, kernel_tag data, std::int32_t entry) {
    std::vector<kernel_tag> bodies;
    const std::int32_t code =
        kernel_call("kernel_data_write", [&] { return bodies_of_data(data, &bodies); });
    if (code != KERNEL_OK) return code;
    return kernel_bodies_write(entry, static_cast<std::int32_t>(bodies.size()), bodies.data());
}

void kernel_model_data_set(std::uint32_t model, kernel_tag data) {
    std::vector<kernel_tag> bodies;
    if (slot_of(data) != nullptr && bodies_of_data(data, &bodies) != KERNEL_OK) bodies.clear();
    for (auto& held : stream_state.model_data)
        if (held.model == model) {
            held.data = data;
            held.bodies = std::move(bodies);
            return;
        }
    stream_state.model_data.push_back({model, data, std::move(bodies)});
}

kernel_tag kernel_data_for_save(std::uint32_t model, std::int32_t* cursor) {
    *cursor = 0;
    for (const auto& held : stream_state.model_data)
        if (held.model == model) return slot_of(held.data) != nullptr ? held.data : 0;
    return 0;
}

void kernel_restored_bodies_claim(std::uint32_t model) {
    std::vector<kernel_tag> bodies;
    for (const kernel_tag body : stream_state.restored)
        if (tag_kind(body) == kobj::body) bodies.push_back(body);
    stream_state.restored.clear();
    if (model == 0 || bodies.empty()) return;
    auto& all = stream_state.model_data;
    auto held = std::find_if(all.begin(), all.end(),
                             [model](const auto& entry) { return entry.model == model; });
    if (held == all.end()) {
        all.push_back({model, 0, {}});
        held = all.end() - 1;
    }
    held->bodies.insert(held->bodies.end(), bodies.begin(), bodies.end());
    if (slot_of(held->data) == nullptr) held->data = list_of_words(KERNEL_LIST_TAGS, held->bodies);
}

std::int32_t kernel_stored_tag_find(kernel_tag data, std::int32_t stored, kernel_tag* now) {
    *now = 0;
    return kernel_call("kernel_stored_tag_find", [&] {
        std::vector<kernel_tag> bodies;
        const std::int32_t code = bodies_of_data(data, &bodies);
        if (code != KERNEL_OK || stored == 0) return code;
        for (const kernel_tag tag : bodies) {
            std::int32_t found = KERNEL_OK;
            const Body* body = body_of(tag, &found);
            if (body == nullptr) return found;
            if (body->stored_tag == stored) {
                *now = body->tag;
                return KERNEL_OK;
            }
            for (const auto& items : body->items)
                for (const TopoItem& item : items)
                    if (item.stored_tag == stored) {
                        *now = item.tag;
                        return KERNEL_OK;
                    }
        }
        return KERNEL_OK;
    });
}

std::int32_t kernel_model_data_release(std::uint32_t model) {
    auto& all = stream_state.model_data;
    const auto held = std::find_if(all.begin(), all.end(),
                                   [model](const auto& entry) { return entry.model == model; });
    if (held == all.end()) return KERNEL_OK;
    const kernel_tag data = held->data;
    const std::vector<kernel_tag> bodies = std::move(held->bodies);
    all.erase(held);
    return kernel_call("kernel_model_data_release", [&] {
        std::int32_t code = KERNEL_OK;
        const auto drop = [&code](kernel_tag tag) {
            if (slot_of(tag) == nullptr) return;  // gone already
            const std::int32_t deleted = object_delete(tag);
            if (code == KERNEL_OK) code = deleted;
        };
        for (const kernel_tag body : bodies) drop(body);
        if (data != 0 && tag_kind(data) == kobj::list) drop(data);
        return code;
    });
}

void kernel_pending_count(std::int32_t* count, kernel_tag* list) {
    *count = 0;
    *list = 0;
}

std::int32_t kernel_convert_all(std::int32_t, std::int32_t) {
    return KERNEL_OK;
}
