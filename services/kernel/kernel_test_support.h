// Helpers of the kernel's tests: the heap started, small bodies made with Open CASCADE and
// registered as kernel bodies, and by-value forms of the entries that tests call most.
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/table_inner.h"

namespace kernel_testing {

// Makes small bodies, reads them back through the kernel's pointer-taking entries, and turns the
// answers into vectors and texts that a test can compare. Most readers go through related or the
// list readers, which copy a kernel list into a vector. For a round trip, decorated_bodies gives
// the bodies, MemoryStreams holds the bytes written, and described turns each body into text. The
// kernel's table and the static members of MemoryStreams are shared by the whole process, so their
// state can outlast one test.
class KernelTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a heap that
    // did not start.
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }
};

// The default sides all differ, so the three pairs of faces have areas 2, 3 and 6 and can be told
// apart by size.
inline kernel_tag box_body(double dx = 1, double dy = 2, double dz = 3) {
    return body_register(BRepPrimAPI_MakeBox(dx, dy, dz).Shape());
}

// A full cylinder has three faces, one curved and two flat, so it brings a surface kind that the
// box lacks.
inline kernel_tag cylinder_body(double radius = 1, double height = 2) {
    return body_register(BRepPrimAPI_MakeCylinder(radius, height).Shape());
}

// A sheet of one bicubic B-spline face over [0, 3] x [0, 2], gently curved in z.
inline kernel_tag bspline_sheet_body() {
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    // Evenly spaced poles make x and y linear in the parameters: x runs 0, 1, 2, 3 and y runs 0,
    // 2/3, 4/3, 2. Only z bends, by at most 0.25 either way; the last pole is (3, 2, sin(8) *
    // 0.25), about 0.247 high.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            poles(i, j) = gp_Pnt(i - 1, (j - 1) * 2.0 / 3.0, std::sin(i + j) * 0.25);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0;
    knots(2) = 1;
    TColStd_Array1OfInteger mults(1, 2);
    // Multiplicity 4 is the degree 3 plus 1, which ties the surface to its outer poles. Two such
    // knots need 4 + 4 - 3 - 1 = 4 poles in each direction, which is the grid above; the
    // constructor raises when the counts disagree, so change degree, knots and poles together.
    mults(1) = 4;
    mults(2) = 4;
    const Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    // The face takes the surface's own bounds, and 1e-7 is the tolerance for finding degenerate
    // edges. What gets registered is a bare face, not a solid.
    return body_register(BRepBuilderAPI_MakeFace(surface, 1e-7).Face());
}

// Entry 131 as a vector of tags (the kernel list deleted again).
inline std::vector<kernel_tag> related(kernel_tag tag, std::int32_t kind) {
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_131(&tag, &kind, &list, &count, &error);
    EXPECT_EQ(error, KERNEL_OK) << "tag " << tag << " kind " << kind;
    std::vector<kernel_tag> tags(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    // Positions in a kernel list count from 1. An empty list skips the read, since data() of an
    // empty vector may be null.
    if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
    // The tags are already copied, so the result stays usable once the list is gone.
    kernel_entry_086(&list, &error);
    return tags;
}

// The order matters to described, which names and prints entities in this sequence; changing it
// reorders every text.
inline constexpr std::int32_t KINDS[] = {KERNEL_SHELL,  KERNEL_FACE, KERNEL_LOOP,
                                         KERNEL_COEDGE, KERNEL_EDGE, KERNEL_VERTEX};

// Three bodies with an attribute on a face, a label gathering two faces, an identity on an
// edge, and an attribute on that identity.
inline std::vector<kernel_tag> decorated_bodies() {
    const std::vector<kernel_tag> bodies = {box_body(1, 2, 3), cylinder_body(1, 2),
                                            bspline_sheet_body()};
    kernel_tag colour = 0, note = 0;
    EXPECT_EQ(kernel_attrib_def_find("colour", &colour), KERNEL_OK);
    EXPECT_EQ(kernel_attrib_def_find("note", &note), KERNEL_OK);
    for (const kernel_tag body : bodies) {
        // Front and back are different faces on the box and the cylinder, but the sheet has a
        // single face, so there the attribute and the label meet on the same one.
        const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
        // The body's own tag goes first so that the integers differ from body to body. The counts
        // are named variables because the entries take them by address.
        const std::int32_t ints[2] = {body, 42}, two = 2, one = 1, zero = 0;
        const double reals[1] = {0.125};
        std::int32_t made = 0, label = 0, error = -1;
        kernel_entry_043(&faces.back(), &colour, &two, ints, &one, reals, &zero, nullptr, &zero,
                         &made, &error);
        const std::int32_t label_kind = KERNEL_LABEL;
        kernel_entry_044(&label_kind, &body, &label, &error);
        kernel_entry_203(&label, &faces.front(), &error);
        kernel_tag identity = 0;
        EXPECT_EQ(kernel_attribute_create(related(body, KERNEL_EDGE).back(), KERNEL_FACE, 0, 0,
                                          &identity),
                  KERNEL_OK);
        // The vector is const, so the call takes the face tag from it and cannot write there. This
        // ties an identity on an edge to a face elsewhere in the body.
        EXPECT_EQ(kernel_items_fetch(identity, 1, &faces.back()), KERNEL_OK);
        // With a count of one, only ints[0], the body's tag, is passed.
        kernel_entry_043(&identity, &note, &one, ints, &zero, nullptr, &zero, nullptr, &zero, &made,
                         &error);
    }
    return bodies;
}

// The first face of a body whose surface is of a kind.
inline kernel_tag face_of_kind(kernel_tag body, std::int32_t kind) {
    for (const kernel_tag face : related(body, KERNEL_FACE)) {
        // Declared inside the loop so that each face starts from a zeroed record and cannot match
        // on the previous face's values.
        std::int32_t surface = 0, sense = 0, error = -1, record[3] = {}, count = 0;
        const std::int32_t key = 5;
        kernel_entry_141(&face, &surface, &sense, &error);
        kernel_entry_102(&surface, &key, record, &count, &error);
        if (record[2] == kind) return face;
    }
    // ADD_FAILURE marks the test failed but does not stop it, so the caller carries on with tag 0.
    ADD_FAILURE() << "no face of kind " << kind;
    return 0;
}

// The items of a list: its tags or integers (entry 125 reads both), or its reals.
template <typename Item>
std::vector<Item> list_items(kernel_tag list) {
    std::int32_t count = 0, error = -1;
    kernel_entry_025(&list, &count, &error);
    std::vector<Item> items(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count == 0) return items;
    // The choice is made at compile time, because a pointer to doubles would not compile as an
    // argument of entry 125, nor a pointer to integers for entry 124.
    if constexpr (std::is_same_v<Item, double>)
        kernel_entry_124(&list, &first, &count, items.data(), &error);
    else
        kernel_entry_125(&list, &first, &count, items.data(), &error);
    return items;
}
// Serves plain integers too: kernel_tag is the same type as std::int32_t, and change_report_read
// relies on that for kinds and partners.
inline std::vector<kernel_tag> list_tags(kernel_tag list) {
    return list_items<kernel_tag>(list);
}
inline std::vector<double> list_reals(kernel_tag list) {
    return list_items<double>(list);
}

// One change the report of the last operation names.
struct Change {
    std::int32_t kind;
    kernel_tag entity;
    std::int32_t partner;
};

// The report of the last operation, its lists deleted again.
inline std::vector<Change> change_report_read() {
    // Starting count at -1 makes the size check below fail if the report never writes it.
    std::int32_t count = -1, kinds = 0, entities = 0, partners = 0, error = -1;
    kernel_change_report(&count, &kinds, &entities, &partners, &error);
    EXPECT_EQ(error, KERNEL_OK);
    const std::vector<std::int32_t> kind_items = list_tags(kinds);
    const std::vector<kernel_tag> entity_items = list_tags(entities);
    const std::vector<std::int32_t> partner_items = list_tags(partners);
    EXPECT_EQ(kind_items.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(entity_items.size(), partner_items.size());
    std::vector<Change> changes;
    for (std::size_t at = 0; at < kind_items.size() && at < entity_items.size(); ++at)
        changes.push_back({kind_items[at], entity_items[at], partner_items[at]});
    // The three lists belong to the reader of the report, and can go now because their items have
    // been copied.
    for (const std::int32_t list : {kinds, entities, partners}) kernel_delete_a(&list, &error);
    return changes;
}

// A description of everything the stored form must keep, by position, so that a body and the
// one read back compare equal as texts.
inline std::string described(kernel_tag body) {
    std::string text;
    auto add = [&](const std::string& part) { text += part + "\n"; };
    std::int32_t type = 0, error = -1, identifier = 0;
    kernel_entry_095(&body, &type, &error);
    EXPECT_EQ(kernel_entity_identifier(body, &identifier), 0);
    add("body " + std::to_string(type) + " id " + std::to_string(identifier));
    // Entities are named by kind and place so that tags of the other body compare.
    std::vector<std::pair<kernel_tag, std::string>> names = {{body, "body"}};
    for (const std::int32_t kind : KINDS) {
        const std::vector<kernel_tag> tags = related(body, kind);
        for (std::size_t i = 0; i < tags.size(); ++i)
            names.push_back({tags[i], std::to_string(kind) + "#" + std::to_string(i)});
    }
    auto name_of = [&](kernel_tag tag) {
        // A tag outside this body gives "?", so a reference that leaves the body still yields a
        // text that does not depend on tag numbers.
        for (const auto& [held, name] : names)
            if (held == tag) return name;
        return std::string("?");
    };
    // A lambda cannot name itself, so it receives itself as self, and the written return type lets
    // it recurse. Each level adds ">" to the path: something attached to "body" prints under
    // "body", and what is attached to that prints under "body>".
    auto attached_text = [&](auto&& self, kernel_tag owner, const std::string& path) -> void {
        for (const kernel_tag tag : attached_to(owner)) {
            std::int32_t entity_class = 0;
            EXPECT_EQ(kernel_entity_class(tag, &entity_class), 0);
            std::string line = path + " class " + std::to_string(entity_class);
            if (entity_class == KERNEL_ATTRIBUTE) {
                std::int32_t ints = 0, reals = 0, definition = 0, owner_out = 0, members = 0;
                const std::int32_t field = 0;
                kernel_entry_191(&tag, &field, &ints, &reals, &definition, &owner_out, &members,
                                 &error);
                line += " definition " + std::to_string(definition);
                // Integers are printed as they are, not through name_of, so the body tag that
                // decorated_bodies stores in one is compared as a number.
                for (const kernel_tag value : list_tags(ints)) line += " i" + std::to_string(value);
                std::int32_t count = 0;
                kernel_entry_025(&reals, &count, &error);
                line += " reals " + std::to_string(count);
                for (const kernel_tag member : list_tags(members)) line += " m " + name_of(member);
            } else {
                std::int32_t value = 0, id = 0, count = 0;
                kernel_tag* items = nullptr;
                // An item that has no value, identifier or items answers an error word; the text
                // carries it, so that both bodies must answer alike.
                for (const std::int32_t word :
                     {kernel_entity_identity(tag, &value), kernel_entity_identifier(tag, &id),
                      kernel_entity_pair_query(tag, &count, &items)})
                    if (word != 0) line += " error " + std::to_string(word);
                line += " value " + std::to_string(value) + " id " + std::to_string(id);
                for (std::int32_t i = 0; i < count; ++i) line += " item " + name_of(items[i]);
                // The array is handed over to the caller, so it is released here, after its tags
                // have been turned into names.
                mem_free(items);
            }
            add(line);
            self(self, tag, path + ">");
        }
    };
    for (const auto& [tag, name] : names) {
        std::string line = name;
        if (tag != body) {
            EXPECT_EQ(kernel_entity_identifier(tag, &identifier), 0);
            line += " id " + std::to_string(identifier);
        }
        // Geometry: a face's point in the middle of its parameter box, an edge's two ends.
        std::int32_t entity_class = 0;
        EXPECT_EQ(kernel_entity_class(tag, &entity_class), 0);
        // Coordinates below 1000 take at most 17 characters each, so three of them with their
        // words fit in 80; snprintf cuts off anything longer and still ends the text.
        char number[80];
        if (entity_class == KERNEL_FACE) {
            double u[2], v[2], point[3];
            kernel_entry_109(&tag, u, v, &error);
            const double mid_u = (u[0] + u[1]) / 2, mid_v = (v[0] + v[1]) / 2;
            const std::int32_t zero = 0;
            kernel_entry_114(&tag, &mid_u, &mid_v, &zero, &zero, &zero, point, nullptr, &error);
            std::snprintf(number, sizeof number, " at %.12f %.12f %.12f", point[0], point[1],
                          point[2]);
            line += number;
        } else if (entity_class == KERNEL_EDGE) {
            const std::int32_t flag = 0;
            std::int32_t curve = 0, kind = 0, sense = 0;
            double start[3], end[3], t0 = 0, t1 = 0;
            kernel_entry_175(&tag, &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
            std::snprintf(number, sizeof number, " kind %d from %.12f %.12f %.12f", kind, start[0],
                          start[1], start[2]);
            line += number;
        }
        add(line);
        // Comes after the entity's own line, so whatever is attached to it follows directly
        // beneath.
        attached_text(attached_text, tag, name);
    }
    return text;
}

// Reads the shared table directly, so bodies left by earlier work count as well; compare the
// number before and after a step to see its effect.
inline std::int32_t live_bodies() {
    std::int32_t count = 0;
    for (const Slot& slot : kernel_table.slots) count += slot.kind == kobj::body ? 1 : 0;
    return count;
}

// The host's byte streams in memory, with a failure that can be set for one operation.
struct MemoryStreams {
    // Static because the callbacks are plain functions with no object to carry state. The bytes
    // stay until the stream is recreated or removed, or the test clears the map.
    static inline std::map<std::int32_t, std::vector<std::uint8_t>> streams;
    // One position serves all keys, so streams must be read one after another, each opened first
    // to return to 0.
    static inline std::size_t read_at = 0;
    // Stays in force until it is set back to null.
    static inline const char* failing = nullptr;  // "open", "write", "read" or "close"

    static bool fails(const char* operation) {
        // The null test must come first, since building a std::string from null is undefined.
        return failing != nullptr && std::string(failing) == operation;
    }
    static std::int32_t open(std::int32_t key, std::uint8_t create) {
        if (fails("open")) return 1;
        // Creating empties an existing stream, while a set "open" failure returns earlier and
        // leaves its bytes alone. Opening an unknown key without create answers 1.
        if (create != 0) streams[key].clear();
        read_at = 0;
        return create != 0 || streams.count(key) != 0 ? 0 : 1;
    }
    static std::int32_t close(std::int32_t) { return fails("close") ? 1 : 0; }
    static std::int32_t write(std::int32_t key, std::int32_t length, const void* data) {
        if (fails("write")) return 1;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Writes go to the end whatever the read position, so several writes form one run of
        // bytes.
        streams[key].insert(streams[key].end(), bytes, bytes + length);
        return 0;
    }
    static std::int32_t read(std::int32_t key, std::int32_t length, void* buffer) {
        const std::vector<std::uint8_t>& stream = streams[key];
        // A read is all or nothing: with 10 bytes held and position 8, asking for 4 gives 12 > 10,
        // so it answers 1 and the position stays at 8.
        if (fails("read") || read_at + static_cast<std::size_t>(length) > stream.size()) return 1;
        // A null buffer skips the bytes: nothing is copied, but the position still moves on.
        if (buffer != nullptr)
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(read_at), length,
                        static_cast<std::uint8_t*>(buffer));
        read_at += static_cast<std::size_t>(length);
        return 0;
    }
    static std::int32_t exists(std::int32_t key, std::uint8_t* flag) {
        *flag = streams.count(key) != 0 ? 1 : 0;
        return 0;
    }
    // erase returns how many entries it removed, so a key that is not there answers 1.
    static std::int32_t remove(std::int32_t key) { return streams.erase(key) == 1 ? 0 : 1; }

    // Registers the callbacks only; streams, read_at and failing keep whatever an earlier test
    // left in them.
    static void install() {
        std::int32_t extra = -1;
        kernel_stream_callbacks_register(open, close, write, read, exists, remove, &extra);
    }
};

}  // namespace kernel_testing
