// The probe of an input file's kind: header bytes of either byte order, kinds that are not
// known, files too short for the field, and files that do not open. The model's tables: a whole
// set, a table that cannot be read, rows and names beyond their sizes. The kernel faces cut
// before the walk, chosen by the options, over a model holding a block and a cylinder.
#include "export/convert/model_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entitydb/entity_classes.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/params/catalogue.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_classes.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/model_data/face_readers.h"
#include "services/model_data/model_data.h"

namespace {

std::string file_of(const std::vector<unsigned char>& bytes, const char* name) {
    const std::string path = testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// A header whose first unit (269) is written low byte first or high byte first, then the kind
// field's two bytes.
std::vector<unsigned char> header(bool low_first, unsigned char first, unsigned char second) {
    std::vector<unsigned char> bytes = {0x0D, 0x01, 'L', 'A', 'B', 'L', '0', '1', first, second};
    if (!low_first) std::swap(bytes[0], bytes[1]);
    return bytes;
}

TEST(FileKindProbe, KindByteOfTheHeaderInEitherOrder) {
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        std::int32_t answer;
        std::int32_t kind;
    } cases[] = {
        {"low byte first, format 28", header(true, 28, 0), FILE_KIND_KNOWN, 28},
        {"high byte first, form 5", header(false, 0, 5), FILE_KIND_KNOWN, 5},
        {"kind 25 is not known", header(false, 0, 25), FILE_KIND_UNKNOWN, 0},
        {"kind 24 is not known", header(true, 24, 0), FILE_KIND_UNKNOWN, 0},
        {"kind 29 is not known", header(true, 29, 0), FILE_KIND_UNKNOWN, 0},
        {"kind 0 is not known", header(true, 0, 7), FILE_KIND_UNKNOWN, 0},
        {"the field is cut short",
         {0x0D, 0x01, 'L', 'A', 'B', 'L', '0', '1', 28},
         FILE_KIND_NO_HEADER,
         0},
        {"empty file", {}, FILE_KIND_NO_HEADER, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = file_of(c.bytes, ("probe" + std::to_string(n++)).c_str());
        model_file_kind record{-1, nullptr};
        EXPECT_EQ(input_file_kind_probe(path.c_str(), &record), c.answer) << c.what;
        EXPECT_EQ(record.kind, c.kind) << c.what;
        ASSERT_NE(record.name, nullptr) << c.what;
        std::remove(path.c_str());
    }
}

TEST(FileKindProbe, FileThatDoesNotOpen) {
    model_file_kind record{-1, nullptr};
    EXPECT_EQ(input_file_kind_probe((testing::TempDir() + "no-such-model").c_str(), &record),
              FILE_KIND_NOT_OPENED);
    EXPECT_EQ(record.kind, 0);
    EXPECT_STREQ(record.name, "unknown file");
    // The name record keeps the unknown kind and the conversion goes on.
    model_file_kind element{};
    EXPECT_EQ(model_name_record_fill((testing::TempDir() + "no-such-model").c_str(), &element), 0);
    EXPECT_EQ(element.kind, 0);
}

}  // namespace

namespace {

// Tables 1 .. readable: table t is named TABLEt and has t rows (row r: name Rr, values r, 10 r,
// r / 2); table 2 claims more rows than a table holds and a name longer than a table name.
class TableService : public model_data_service {
public:
    explicit TableService(std::int32_t readable) : readable_(readable) {}
    std::int32_t table(std::int32_t number, model_table* table) override {
        if (number > readable_) return MODEL_DATA_NO_TABLE;
        std::snprintf(table->name, sizeof table->name, "TABLE%d", number);
        table->count = number;
        if (number == 2) {
            std::memset(table->name, 'N', sizeof table->name);  // no terminator of its own
            table->count = MODEL_TABLE_ROWS + 20;
        }
        for (std::int32_t r = 1; r <= std::min(table->count, MODEL_TABLE_ROWS); ++r) {
            model_table_row& row = table->rows[r - 1];
            row = {{}, r, r / 2.0, 10 * r};
            const std::string name = "R" + std::to_string(r);
            std::memcpy(row.name, name.c_str(), name.size() + 1);
        }
        return 0;
    }

private:
    std::int32_t readable_;
};

struct TablesRun {
    std::int32_t status = 0;
    neutral_entity* set = nullptr;
};

TablesRun tables_converted(std::int32_t readable) {
    TableService service(readable);
    model_data_service* previous = model_data_service_install(&service);
    TablesRun run;
    EXPECT_EQ(neutral_store_reset(), NEUTRAL_OK);
    run.status = model_tables_convert(1, &run.set);
    model_data_service_install(previous);
    return run;
}

}  // namespace

TEST(ModelTables, EveryTableBecomesAMemberOfTheFiledSet) {
    const TablesRun run = tables_converted(MODEL_TABLES);
    EXPECT_EQ(run.status, 0);
    ASSERT_NE(run.set, nullptr);
    EXPECT_EQ(neutral_fixture::class_of(run.set), NEUTRAL_TABLE_SET.value);
    EXPECT_EQ(neutral_fixture::list_of(run.set), 1);
    const auto members = neutral_fixture::elements<neutral_entity*>(run.set, nattr_members);
    ASSERT_EQ(members.size(), static_cast<std::size_t>(MODEL_TABLES));
    EXPECT_EQ(neutral_fixture::list_of_class(1, NEUTRAL_TABLE.value).size(), members.size());
    for (std::int32_t t = 1; t <= MODEL_TABLES; ++t) {
        const neutral_entity* table = members[t - 1];
        ASSERT_NE(table, nullptr) << t;
        EXPECT_EQ(neutral_fixture::class_of(table), NEUTRAL_TABLE.value);
        const std::string name = neutral_fixture::get<const char*>(table, nattr_text, 1);
        const auto rows = neutral_fixture::elements<neutral_table_item>(table, nattr_table_items);
        if (t == 2) {
            // Kept within the sizes a table has.
            EXPECT_EQ(name, std::string(MODEL_TABLE_NAME_LENGTH, 'N'));
            EXPECT_EQ(rows.size(), static_cast<std::size_t>(MODEL_TABLE_ROWS));
        } else {
            EXPECT_EQ(name, "TABLE" + std::to_string(t));
            EXPECT_EQ(rows.size(), static_cast<std::size_t>(t));
        }
        const neutral_table_item& last = rows.back();
        const auto r = static_cast<std::int32_t>(rows.size());
        EXPECT_STREQ(last.name, ("R" + std::to_string(r)).c_str());
        EXPECT_EQ(last.value_a, r);
        EXPECT_EQ(last.value, r / 2.0);
        EXPECT_EQ(last.value_b, 10 * r);
    }
}

TEST(ModelTables, ATableThatCannotBeReadEndsTheTablesButTheSetIsFiled) {
    const TablesRun run = tables_converted(2);
    EXPECT_EQ(run.status, TABLES_UNREAD);
    ASSERT_NE(run.set, nullptr);
    EXPECT_EQ(neutral_fixture::list_of(run.set), 1);
    const auto members = neutral_fixture::elements<neutral_entity*>(run.set, nattr_members);
    ASSERT_EQ(members.size(), static_cast<std::size_t>(MODEL_TABLES));
    EXPECT_NE(members[0], nullptr);
    EXPECT_NE(members[1], nullptr);
    for (std::size_t t = 2; t < members.size(); ++t) EXPECT_EQ(members[t], nullptr) << t + 1;

    // A model without tables (the base service) gives the set alone.
    const TablesRun none = tables_converted(0);
    EXPECT_EQ(none.status, TABLES_UNREAD);
    EXPECT_TRUE(neutral_fixture::list_of_class(1, NEUTRAL_TABLE.value).empty());
}

// ---- Kernel faces cut before the walk ----------------------------------------------------------

namespace {

class KernelFacesCut : public BuiltModelConversion {
protected:
    KernelFacesCut() : BuiltModelConversion("facescut.") {}
    void SetUp() override {
        open("box 1 1  0 0 0  4 3 2\ncylinder 1 1  10 0 0  0 0 1  1 2\n", "faces.mdl");
        output_route_observer_set(fixture::route_keep);
    }
    void TearDown() override {
        output_route_observer_set(nullptr);
        BuiltModelConversion::TearDown();
    }

    // The faces of the kernel bodies the model's face entities stand for.
    static std::int32_t body_faces() {
        std::vector<kernel_tag> bodies;
        entity_tag entity = 0;
        for (model_entity_next(&entity, CLASS_COMPOUND.value); entity != 0;
             model_entity_next(&entity, CLASS_COMPOUND.value)) {
            const kernel_tag face = face_kernel_tag(&entity);
            kernel_tag body = 0;
            if (face != 0 && kernel_entity_ref_b(face, &body) == 0 && body != 0 &&
                std::find(bodies.begin(), bodies.end(), body) == bodies.end())
                bodies.push_back(body);
        }
        std::int32_t total = 0;
        for (const kernel_tag body : bodies) {
            std::int32_t count = 0;
            kernel_tag* faces = nullptr;
            if (kernel_entity_items_b(body, &count, &faces) == 0) total += count;
            if (faces != nullptr) mem_free(faces);
        }
        return total;
    }

    // The kernel failures reported while kernel_faces_preprocess cuts faces under the options.
    std::size_t tried(std::int32_t face, std::int32_t check, std::int32_t facet_face) {
        conversion_options_reset();
        if (face != 0) conversion_option_b_set(0);
        if (check != 0) conversion_option_c_set(0);
        if (facet_face != 0) conversion_option_h_set(0);
        fixture::routed().clear();
        EXPECT_EQ(kernel_faces_preprocess(), 0);
        return static_cast<std::size_t>(std::count_if(
            fixture::routed().begin(), fixture::routed().end(),
            [](const auto& r) { return r.line.starts_with("The modelling kernel failed"); }));
    }
};

TEST_F(KernelFacesCut, OnlyTheCurvedFacesOfTheChosenBodiesAreCut) {
    const struct {
        const char* what;
        std::int32_t face, check, facet_face;
        bool cut;
    } cases[] = {
        {"no options", 0, 0, 0, false},
        {"the face option alone", 1, 0, 0, false},
        {"the check option alone", 0, 1, 0, false},
        {"the face and check options", 1, 1, 0, true},
        {"the facet-face option outside facet mode", 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        const std::int32_t before = body_faces();
        const std::size_t lines = tried(c.face, c.check, c.facet_face);
        // The kernel cuts the cylinder's side face in two (the block's planes and the cylinder's
        // ends are never cut) without a failure; a face already cut is not cut again.
        EXPECT_EQ(lines, 0u) << c.what;
        if (c.cut) {
            if (before == 9) {
                EXPECT_EQ(body_faces(), 10) << c.what;
            }
        } else {
            EXPECT_EQ(body_faces(), before) << c.what;
        }
    }
    EXPECT_EQ(body_faces(), 10);
}

TEST_F(KernelFacesCut, WithTheRepairOptionAFaceIsMadeFinalAndThenCut) {
    // The kernel's final processing passes the builder's sound faces as they stand: the face is
    // still cut and neither the processing nor the cut reports anything; the model update pass
    // that ends the cuts runs without an error escaping.
    conversion_options_reset();
    conversion_option_b_set(0);
    conversion_option_c_set(0);
    (void)kernel_repair_option_set(0);
    ASSERT_NE(kernel_repair_option_get(), 0);
    fixture::routed().clear();
    EXPECT_EQ(body_faces(), 9);
    EXPECT_EQ(kernel_faces_preprocess(), 0);
    EXPECT_TRUE(fixture::routed().empty());
    EXPECT_EQ(body_faces(), 10) << "the cylinder's side face cut in two";
    conversion_options_reset();
}

}  // namespace
