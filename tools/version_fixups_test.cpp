// Models that the builder writes at older stored versions, restored through the real walk: the
// per-type fix-ups run for the versions they are meant for and for no other (a view's drifted
// frame made orthonormal, a named note's older rows dropped), the header refuses the versions it
// cannot read and leaves nothing behind. The reference repair and the model's extents on models the builder makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "archive/pair_fixups.h"
#include "entitydb/properties.h"
#include "archive/archive.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/refs.h"
#include "entitydb/repair_rows.h"
#include "entitydb/worksets.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "runtime/log.h"
#include "services/model_data/model_data.h"
#include "testsupport/files.h"
#include "testsupport/occurrence_double.h"
#include "testsupport/raised.h"
#include "tools/model_builder_testing.h"
#include "tools/model_builder.h"

namespace {

using builder_testing::of_class;

// A rotation about z by 30 degrees, stored with a symmetric drift: its closest orthonormal frame
// is the rotation itself (the polar factor of R (I + S) with S symmetric is R).
constexpr double DRIFT = 1.0e-4;
struct Frames {
    double rotation[9];
    double stored[9];
};
Frames drifted_frame() {
    Frames f{};
    const double c = std::cos(M_PI / 6.0), s = std::sin(M_PI / 6.0);
    const double r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    const double sym[9] = {2 * DRIFT, DRIFT,  -DRIFT,    DRIFT, -DRIFT,
                           3 * DRIFT, -DRIFT, 3 * DRIFT, DRIFT};
    for (int k = 0; k < 9; ++k) f.rotation[k] = r[k];
    // stored = (I + S) R, rows as axes: each axis row i is sum_j (I + S)_ij R_j.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            double value = r[3 * i + k];
            for (int j = 0; j < 3; ++j) value += sym[3 * i + j] * r[3 * j + k];
            f.stored[3 * i + k] = value;
        }
    return f;
}

void version_patch(const std::string& path, std::int16_t version) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, ARCHIVE_AT_VERSION, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(&version, sizeof version, 1, file), 1u);
    ASSERT_EQ(std::fclose(file), 0);
}

entity_tag entity_made(std::int32_t type, std::int32_t subtype) {
    entity_tag tag = 0;
    entity_create_in_context(&type, &subtype, &tag);
    return tag;
}

// A model with a line, a body, a view whose frame drifted, a named note with a connection row and
// a point whose link to the view the view does not list back, written at the version.
std::string older_model(testsupport::TempDir& dir, std::int32_t version) {
    std::vector<described_entity> entities;
    description_error error;
    EXPECT_TRUE(model_description_parse("line 1 1  0 0 0  10 0 0\nbox 1 1  0 0 0  1 1 1\n",
                                        &entities, &error));
    const std::string path = dir.file("v" + std::to_string(version) + ".mdl");
    std::uint32_t model = 0;
    EXPECT_EQ(model_build(entities, path, &model), 0);
    set_current_container_raw(model);
    const entity_tag view = entity_made(CLASS_VIEW.value, 0);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(&view, &access_keys::FRAME, &one, drifted_frame().stored, &first);
    const entity_tag note = entity_made(CLASS_NOTE.value, NOTE_NAMED);
    std::int32_t row = 0;
    attr_list_append_row(&note, &attribute_key_table[KEY_SLOT_NAMED_NOTE_ROWS], &row);
    attr_ref_row_append_raw(entity_made(CLASS_POINT.value, 0),
                            attribute_key_table[KEY_SLOT_LINK_TARGET], view);
    EXPECT_EQ(archive_save_at_version(model, path, version <= 28 ? version : 28), 0);
    model_unload(model);
    return path;
}

struct Restored {
    std::uint32_t model = 0;
    message_code code = 0;
};
Restored restore(const std::string& path) {
    archive_result_list list = {};
    Restored result;
    result.model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    result.code = archive_result_first_code(&list);
    archive_result_clear(&list);
    return result;
}

// What the run printed on the message stream.
template <typename Body>
std::string printed(Body&& body) {
    std::FILE* stream = std::tmpfile();
    message_stream_set(stream);
    body();
    message_stream_set(stderr);
    std::string text;
    std::rewind(stream);
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
    std::fclose(stream);
    return text;
}

std::int32_t lines_of(const std::string& text) {
    return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
}

class VersionFixups : public ::testing::Test {
protected:
    void SetUp() override { model_builder_start(); }
    testsupport::TempDir dir{"fixups."};
};

// Each version restored: the per-type fix-ups of 27 and below run on 27, 20 and 18 and on no
// model of the current version, whose stored frame comes back bit for bit; the pair fix-ups run
// on 20 and 18 only, where the view comes to list the point that links to it.
TEST_F(VersionFixups, OlderVersionsGetTheirFixupsAndTheCurrentOneNone) {
    struct Row {
        std::int32_t version;
        bool fixed;
        bool pairs;
    };
    const Frames frames = drifted_frame();
    const Row table[] = {{28, false, false}, {27, true, false}, {20, true, true}, {18, true, true}};
    // The archives are all written before the first restore.
    std::vector<std::string> paths;
    for (const Row row : table) paths.push_back(older_model(dir, row.version));
    for (std::size_t at = 0; at < std::size(table); ++at) {
        const Row row = table[at];
        SCOPED_TRACE(row.version);
        const Restored restored = restore(paths[at]);
        ASSERT_NE(restored.model, 0u) << restored.code;
        const std::vector<entity_tag> views = of_class(restored.model, CLASS_VIEW.value);
        ASSERT_EQ(views.size(), 1u);
        double frame[9] = {};
        const std::int32_t first = 1, rows = 1;
        attr_get_double_rows(&views[0], &access_keys::FRAME, &first, &rows, frame);
        double moved = 0.0, off = 0.0;
        for (int k = 0; k < 9; ++k) {
            moved = std::fmax(moved, std::fabs(frame[k] - frames.stored[k]));
            off = std::fmax(off, std::fabs(frame[k] - frames.rotation[k]));
        }
        if (!row.fixed) {
            EXPECT_EQ(moved, 0.0);
        } else {
            // Orthonormal to 1e-12 and the closest such frame to the stored one: the rotation.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    double dot = 0.0;
                    for (int k = 0; k < 3; ++k) dot += frame[3 * i + k] * frame[3 * j + k];
                    EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
                }
            EXPECT_LT(off, 1e-12);
            EXPECT_GT(moved, DRIFT);
        }
        const std::vector<entity_tag> notes = of_class(restored.model, CLASS_NOTE.value);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(attr_value_count(&notes[0], &attribute_key_table[KEY_SLOT_NAMED_NOTE_ROWS]),
                  row.fixed ? 0 : 1);
        EXPECT_EQ(attr_value_count(&views[0], &attribute_key_table[KEY_SLOT_TARGET_LINKS]),
                  row.pairs ? 1 : 0);
        model_unload(restored.model);
    }
}

// Versions the header cannot read are refused with their own codes, an old-format file whose
// stored records are not in the older layout (this one keeps them as a current file does) by its
// stored-record conversion: nothing of the model stays loaded.
TEST_F(VersionFixups, RefusedVersionsLeaveNothingBehind) {
    struct Row {
        std::int16_t version;
        message_code code;
    };
    for (const Row row : {Row{15, ARCHIVE_VERSION_15}, Row{23, ARCHIVE_VERSION_23},
                          Row{14, ARCHIVE_RECORDS_NOT_CONVERTED}}) {
        SCOPED_TRACE(row.version);
        const std::string path = older_model(dir, row.version <= 27 ? row.version : 28);
        if (row.version == 15 || row.version == 23 || row.version == 14)
            version_patch(path, row.version);
        const Restored restored = restore(path);
        EXPECT_EQ(restored.model, 0u);
        EXPECT_EQ(restored.code, row.code);
        EXPECT_FALSE(container_exists_by_name(path.c_str()));
    }
}

// A repair of a model whose references all resolve finds nothing: only the two heading texts.
TEST_F(VersionFixups, AReferenceRepairThatFindsNothingShowsNoMessage) {
    const Restored restored = restore(older_model(dir, 18));
    ASSERT_NE(restored.model, 0u) << restored.code;
    std::vector<std::string> texts;
    reference_repair_run_listed(restored.model, &texts);
    EXPECT_EQ(texts.size(), 2u);
    model_unload(restored.model);
}

// A reference into another model that is not loaded: restored at version 18 it is a stub of
// that model, which the reference repair records, clears and removes with a printed line; at the
// current version it stays.
TEST_F(VersionFixups, AReferenceIntoAnUnloadedModelIsRepairedAway) {
    const attribute_key key = attribute_key_table[KEY_SLOT_LINK_TARGET];
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(
        model_description_parse("point 1 1  0 0 0\nbox 1 1  0 0 0  1 1 1\n", &entities, &error));
    std::uint32_t other = 0;
    ASSERT_EQ(model_build(entities, dir.file("other.mdl"), &other), 0);
    set_current_container_raw(other);
    const entity_tag there = entity_made(CLASS_POINT.value, 0);
    ASSERT_EQ(archive_save_at_version(other, dir.file("other.mdl"), ARCHIVE_VERSION_CURRENT), 0);
    struct Row {
        std::int32_t version;
        std::int32_t rows_after;
    };
    const Row table[] = {{28, 1}, {18, 0}};
    std::vector<std::string> paths;
    for (const Row row : table) {
        std::uint32_t model = 0;
        const std::string path = dir.file("ref" + std::to_string(row.version) + ".mdl");
        ASSERT_EQ(model_build(entities, path, &model), 0);
        set_current_container_raw(model);
        const entity_tag here = entity_made(CLASS_POINT.value, 0);
        attr_ref_row_append_raw(here, key, there);
        ASSERT_EQ(archive_save_at_version(model, path, row.version), 0);
        model_unload(model);
        paths.push_back(path);
    }
    model_unload(other);
    for (std::size_t at = 0; at < std::size(table); ++at) {
        SCOPED_TRACE(table[at].version);
        Restored restored;
        const std::string text = printed([&] { restored = restore(paths[at]); });
        ASSERT_NE(restored.model, 0u) << restored.code;
        std::int32_t held = 0;
        for (const entity_tag point : of_class(restored.model, CLASS_POINT.value))
            held += attr_value_count(&point, &key);
        EXPECT_EQ(held, table[at].rows_after);
        EXPECT_EQ(text.find("reference repair") != std::string::npos, table[at].rows_after == 0)
            << text;
    }
}

// A model with nothing whose extents count (no body): an update, storing or not, leaves what the
// model record holds as it was.
TEST_F(VersionFixups, AnUpdateWithNothingQualifyingLeavesTheExtents) {
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("line 1 1  0 0 0  10 0 0\n", &entities, &error));
    std::uint32_t model = 0;
    ASSERT_EQ(model_build(entities, dir.file("flat.mdl"), &model), 0);
    set_current_container_raw(model);
    const entity_tag holder = entity_made(CLASS_MODEL_RECORD.value, 0);
    const double held[EXTENTS_VALUES] = {-1, -2, -3, 4, 5, 6};
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(&holder, &attribute_key_table[KEY_SLOT_MODEL_EXTENTS], &one, held, &first);
    for (const std::int32_t store : {1, 0}) {
        model_extents_update(model, 0, store);
        double extents[EXTENTS_VALUES] = {};
        ASSERT_TRUE(model_extents_get(model, extents));
        for (int k = 0; k < EXTENTS_VALUES; ++k) EXPECT_EQ(extents[k], held[k]) << store << k;
    }
    model_unload(model);
}

// The extents a save keeps: the box of the model's body; an update that finds nothing to merge
// leaves them as they are.
TEST_F(VersionFixups, ASavedModelsExtentsHoldItsBodies) {
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("box 1 1  1 2 3  4 5 6\n", &entities, &error));
    const std::string path = dir.file("box.mdl");
    std::uint32_t model = 0;
    ASSERT_EQ(model_build(entities, path, &model), 0);
    double extents[EXTENTS_VALUES] = {};
    // The builder's models have no model record, which holds the extents: nothing is kept.
    EXPECT_FALSE(model_extents_get(model, extents));
    EXPECT_EQ(extents[0], EXTENTS_EMPTY);
    set_current_container_raw(model);
    (void)entity_made(CLASS_MODEL_RECORD.value, 0);
    ASSERT_EQ(archive_save_at_version(model, path, ARCHIVE_VERSION_CURRENT), 0);
    ASSERT_TRUE(model_extents_get(model, extents));
    const double expected[6] = {1, 2, 3, 5, 7, 9};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(extents[k], expected[k], 1e-9) << k;
    model_unload(model);
}

// ---- Reference pairs ---------------------------------------------------------------------------

// A model of the builder's with a source S, a target T and another entity X, current.
struct PairModel {
    std::uint32_t model = 0;
    entity_tag s = 0, t = 0, x = 0;
    attribute_key forward = attribute_key_table[KEY_SLOT_LINK_TARGET];
    attribute_key inverse = attribute_key_table[KEY_SLOT_TARGET_LINKS];
};
PairModel pair_model(testsupport::TempDir& dir) {
    PairModel m;
    std::vector<described_entity> entities;
    description_error error;
    EXPECT_TRUE(model_description_parse("point 1 1  0 0 0\n", &entities, &error));
    EXPECT_EQ(model_build(entities, dir.file("pairs.mdl"), &m.model), 0);
    set_current_container_raw(m.model);
    m.s = entity_made(CLASS_POINT.value, 0);
    m.t = entity_made(CLASS_POINT.value, 0);
    m.x = entity_made(CLASS_POINT.value, 0);
    return m;
}

reference_descriptor descriptor_for(const PairModel& m, std::int32_t mode, std::int32_t rule) {
    return {-2, 0, m.forward, m.inverse, 1, mode, rule, {0, 0, 0, 0}, 16, 21};
}

std::int32_t rows(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

// Forward names T twice, the inverse names S once: the larger count leaves two on both sides,
// the smaller one.
TEST_F(VersionFixups, APairTakesTheCountItsRuleChooses) {
    struct Row {
        std::int32_t rule;
        std::int32_t both;
    };
    for (const Row row : {Row{PAIR_RULE_LARGER, 2}, Row{PAIR_RULE_SMALLER, 1},
                          Row{PAIR_RULE_FORWARD, 2}, Row{PAIR_RULE_BACK, 1}}) {
        SCOPED_TRACE(row.rule);
        const PairModel m = pair_model(dir);
        attr_ref_row_append_raw(m.s, m.forward, m.t);
        attr_ref_row_append_raw(m.s, m.forward, m.t);
        inverse_ref_add(m.s, m.forward, m.inverse, m.t);
        ref_pair_fixups_run(m.model, descriptor_for(m, PAIR_MODE_MANY, row.rule));
        EXPECT_EQ(rows(m.s, m.forward), row.both);
        EXPECT_EQ(rows(m.t, m.inverse), row.both);
        entity_tag named = 0;
        const std::int32_t first = 1;
        attr_get_ref(&m.s, &m.forward, &first, &named);
        EXPECT_EQ(named, m.t);
        model_unload(m.model);
    }
}

// One back reference: T's inverse naming S and X keeps only S, with one notice of one row.
TEST_F(VersionFixups, ASingleBackReferenceKeepsTheSourceThatNamesIt) {
    const PairModel m = pair_model(dir);
    attr_ref_row_append_raw(m.s, m.forward, m.t);
    inverse_ref_add(m.s, m.forward, m.inverse, m.t);
    inverse_ref_add(m.x, m.forward, m.inverse, m.t);
    const std::string text = printed([&] {
        ref_pair_fixups_run(m.model, descriptor_for(m, PAIR_MODE_SINGLE_BACK, PAIR_RULE_LARGER));
    });
    ASSERT_EQ(rows(m.t, m.inverse), 1);
    entity_tag kept = 0;
    const std::int32_t first = 1;
    attr_get_ref_rows(&m.t, &m.inverse, &first, &first, &kept);
    EXPECT_EQ(kept, m.s);
    EXPECT_EQ(rows(m.s, m.forward), 1);
    EXPECT_EQ(lines_of(text), 1) << text;
    EXPECT_NE(text.find(" 1 rows"), std::string::npos) << text;
    model_unload(m.model);
}

// A forward row whose target is gone (stored naming nothing) goes when the pair has an inverse,
// and stays when it has none and rows naming nothing are kept.
TEST_F(VersionFixups, AForwardRowToAGoneTargetGoesOnlyWithAnInverse) {
    struct Row {
        bool inverse;
        std::int32_t rows_after;
    };
    for (const Row row : {Row{true, 1}, Row{false, 2}}) {
        SCOPED_TRACE(row.inverse);
        const PairModel m = pair_model(dir);
        attr_ref_row_append_raw(m.s, m.forward, m.t);
        attr_ref_row_append_raw(m.s, m.forward, 0);
        inverse_ref_add(m.s, m.forward, m.inverse, m.t);
        reference_descriptor d = descriptor_for(m, PAIR_MODE_MANY, PAIR_RULE_LARGER);
        if (!row.inverse) {
            d.inverse_key = 0;
            d.null_delete = 0;
        }
        ref_pair_fixups_run(m.model, d);
        EXPECT_EQ(rows(m.s, m.forward), row.rows_after);
        model_unload(m.model);
    }
}

// The table: sixteen pairs, each a forward list and its inverse, for versions 16 to 20, none
// for 21.
TEST_F(VersionFixups, TheDescriptorsCoverVersionsSixteenToTwenty) {
    std::int32_t count = 0;
    const reference_descriptor* descriptors = reference_descriptors_get(&count);
    ASSERT_EQ(count, 16);
    for (const std::int32_t version : {15, 16, 20, 21, 28}) {
        std::int32_t selected = 0;
        for (std::int32_t at = 0; at < count; ++at)
            if (version >= descriptors[at].version_from && version < descriptors[at].version_below)
                ++selected;
        EXPECT_EQ(selected, version >= 16 && version <= 20 ? 16 : 0) << version;
    }
    for (std::int32_t at = 0; at < count; ++at) {
        EXPECT_NE(descriptors[at].forward_key, 0u) << at;
        // Each inverse is the same attribute on the other side.
        EXPECT_EQ(attribute_key_number(descriptors[at].forward_key),
                  attribute_key_number(descriptors[at].inverse_key))
            << at;
        EXPECT_EQ(attribute_key_inverse_mode(descriptors[at].inverse_key), INVERSE_MODE_INVERSE)
            << at;
    }
}

// A counted reference count of 3 with two references ends at 2; the recount reports one count.
TEST_F(VersionFixups, TheRecountSetsCountedReferencesToTheReferences) {
    const PairModel m = pair_model(dir);
    const attribute_key counted = COUNTED_REFERENCE_KEY;
    const entity_tag targets[] = {m.t, m.t};
    const std::int32_t two = 2;
    attr_append_refs_wrap(&m.s, &counted, &counted, &two, targets);
    ASSERT_EQ(entity_ref_count(&m.t), 2);
    entity_ref_count_set(m.t, 3);
    EXPECT_EQ(reference_recount(m.model), 1);
    EXPECT_EQ(entity_ref_count(&m.t), 2);
    EXPECT_EQ(reference_recount(m.model), 0);
    model_unload(m.model);
}

// A check byte whose condition holds refuses the run: T's inverse names S, which is in the
// working set (and so not walked); both sides stay as they were.
TEST_F(VersionFixups, ACheckByteThatHoldsRefusesTheRun) {
    const PairModel m = pair_model(dir);
    inverse_ref_add(m.s, m.forward, m.inverse, m.t);
    reference_descriptor d = descriptor_for(m, PAIR_MODE_MANY, PAIR_RULE_LARGER);
    d.checks[PAIR_CHECK_SOURCE_IN_SET] = 1;
    set_begin_1();
    set_member_add(m.s);
    EXPECT_EQ(testsupport::raised([&] { ref_pair_fixups_run(m.model, d); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(rows(m.t, m.inverse), 1);
    EXPECT_EQ(rows(m.s, m.forward), 0);
    sets_clear_all();
    model_unload(m.model);
}

// The two occurrence check bytes: a pair to repair whose checked side is an occurrence (a proxy
// of a placed definition) refuses the repair with the rows as they were; with the occurrence on
// the other side the check passes and the pair is repaired on the entity's side.
TEST_F(VersionFixups, AnOccurrenceOnTheCheckedSideRefusesTheRepair) {
    struct Row {
        const char* what;
        std::int32_t check;
        bool occurrence_is_source;
        bool refused;
    };
    const Row table[] = {
        {"the source checked, an occurrence", PAIR_CHECK_SOURCE_OCCURRENCE, true, true},
        {"the target checked, an occurrence", PAIR_CHECK_TARGET_OCCURRENCE, false, true},
        {"the source checked, the target an occurrence", PAIR_CHECK_SOURCE_OCCURRENCE, false,
         false},
        {"the target checked, the source an occurrence", PAIR_CHECK_TARGET_OCCURRENCE, true, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const PairModel m = pair_model(dir);
        occurrence_double::Occurrences occurrences;
        const entity_tag model_tag = container_record_tag(container_object_of_id(m.model));
        const entity_tag occurrence =
            occurrences.proxy(occurrences.instance(model_tag, m.x), m.x, full_proxy_class());
        // The occurrence's side counts one row, the entity's side none; the rule takes the
        // occurrence's count, so a repair gives the entity's side its row.
        const entity_tag source = row.occurrence_is_source ? occurrence : m.s;
        const entity_tag target = row.occurrence_is_source ? m.t : occurrence;
        const entity_tag own = row.occurrence_is_source ? target : source;
        const attribute_key own_key = row.occurrence_is_source ? m.inverse : m.forward;
        reference_descriptor d = descriptor_for(
            m, PAIR_MODE_MANY, row.occurrence_is_source ? PAIR_RULE_FORWARD : PAIR_RULE_BACK);
        d.checks[row.check] = 1;
        const std::int32_t f = row.occurrence_is_source ? 1 : 0, b = 1 - f;
        const message_code code =
            testsupport::raised([&] { ref_pair_repair(d, source, target, f, b); });
        EXPECT_EQ(code, row.refused ? GENERIC_ERROR_CODE : 0);
        EXPECT_EQ(rows(own, own_key), row.refused ? 0 : 1);
        model_unload(m.model);
    }
}

// A stub counts as an object of another model by that model's name: a name of one character is
// no model's file name, and a stub of the holder's own model is not foreign.
TEST_F(VersionFixups, AStubIsForeignOnlyForAnotherModelsName) {
    const PairModel m = pair_model(dir);
    struct Row {
        const char* name;
        bool foreign;
    };
    for (const Row row : {Row{"x", false}, Row{"xy", true}, Row{nullptr, false}}) {
        SCOPED_TRACE(row.name != nullptr ? row.name : "own model");
        const std::uint32_t model =
            row.name != nullptr ? container_create(row.name, nullptr) : m.model;
        persistent_object* stub = stub_create(entity_record_class(), model, 0);
        EXPECT_EQ(foreign_stub_reference(stub, m.s), row.foreign);
    }
    model_unload(m.model);
}

// A record of class 198 whose target record holds none of its rows is named by the repair (a
// third text after the two headings, one printed line) and processed with the working set; a
// record whose target holds its rows is left alone.
TEST_F(VersionFixups, ARecordWhoseTargetHoldsNoRowsIsNamedByTheRepair) {
    const PairModel m = pair_model(dir);
    const attribute_key key = attribute_key_table[KEY_SLOT_NODE_RECORD_TARGET];
    const attribute_key inverse = attribute_key_inverse(key);
    const entity_tag bare = entity_made(CLASS_NODE_RECORD_A.value, 0);
    const entity_tag held = entity_made(CLASS_NODE_RECORD_A.value, 0);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&bare, &key, &inverse, &one, &m.t, &first);
    attr_append_refs(&held, &key, &inverse, &one, &m.x, &first);
    const std::int32_t value = 7;
    attr_append_ints(&m.x, &attribute_key_table[KEY_SLOT_TARGET_RECORD_ROWS], &one, &value, &first);
    std::vector<std::string> texts;
    const std::string text = printed([&] { reference_repair_run_listed(m.model, &texts); });
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[2].find("entity " + std::to_string(bare)), std::string::npos) << texts[2];
    EXPECT_EQ(texts[2].find("entity " + std::to_string(held)), std::string::npos) << texts[2];
    EXPECT_EQ(lines_of(text), 1) << text;
    // The working set the check began was processed and let go.
    EXPECT_EQ(set_current_active(), 0);
    model_unload(m.model);
}

// Managed references (handles in a node object of their own): a handle that names no entity is
// removed with its line, an array keeps the rows that name one, a single one naming nothing goes.
TEST_F(VersionFixups, ManagedReferencesNamingNoEntityAreRepairedAway) {
    const PairModel m = pair_model(dir);
    constexpr attribute_key MANAGED = KEY_MANAGED_BIT | (29u << 5) | (1u << 16);
    const entity_tag handles[] = {m.t, 0, m.x};
    const std::int32_t three = 3, one = 1;
    std::int32_t first = 0;
    attr_append_refs(&m.s, &MANAGED, &MANAGED, &three, handles, &first);
    const entity_tag nothing = 0;
    attr_append_refs(&m.x, &MANAGED, &MANAGED, &one, &nothing, &first);
    ASSERT_EQ(rows(m.s, MANAGED), 3);
    ASSERT_EQ(rows(m.x, MANAGED), 1);
    std::vector<std::string> texts;
    const std::string text = printed([&] {
        reference_repair_entity_nodes(&texts, m.s);
        reference_repair_entity_nodes(&texts, m.x);
        reference_repair_entity_nodes(&texts, m.t);
    });
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(lines_of(text), 4) << text;
    ASSERT_EQ(rows(m.s, MANAGED), 2);
    entity_tag kept[2] = {};
    const std::int32_t row = 1, two = 2;
    attr_get_packed_rows(&m.s, &MANAGED, &row, &two, kept);
    EXPECT_EQ(kept[0], m.t);
    EXPECT_EQ(kept[1], m.x);
    EXPECT_EQ(rows(m.x, MANAGED), 0);
    model_unload(m.model);
}

// The owner pass: a held entity (property c 1) of the nested class without owner takes the
// properties of the marking entity made for it; one not held loses the owner rows it has, on
// both sides; one held with its owner stays; another property class loses its owner rows and
// the flag they set; an open view that nothing refers to is finished.
TEST_F(VersionFixups, TheOwnerPassBringsHeldEntitiesAndTheirOwnersInStep) {
    const PairModel m = pair_model(dir);
    entity_type_flag_word_set(CLASS_NESTED.value,
                              entity_type_flag_word(CLASS_NESTED.value) | TYPE_FLAG_PROPERTY_CLASS);
    entity_type_flag_word_set(CLASS_SCREEN_BOX.value, TYPE_FLAG_PROPERTY_CLASS);
    const attribute_key owned = attribute_key_table[KEY_SLOT_OWNED];
    const attribute_key owners = attribute_key_table[KEY_SLOT_OWNER_LIST];
    const auto held_flag = [](entity_tag tag, std::int32_t code, std::int32_t value) {
        property_values values{};
        values.second_value = value;
        entity_set_property(&tag, &code, &values);
    };
    const auto own = [&](entity_tag owner, entity_tag tag) {
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&owner, &owned, &owners, &one, &tag, &first);
    };
    const entity_tag orphan = entity_made(CLASS_NESTED.value, 0);
    held_flag(orphan, PROPERTY_CODE_HELD, 1);
    const std::int32_t colour = 1;
    held_flag(orphan, colour, 9);
    const entity_tag disowned = entity_made(CLASS_NESTED.value, 0);
    own(m.s, disowned);
    const entity_tag held = entity_made(CLASS_NESTED.value, 0);
    held_flag(held, PROPERTY_CODE_HELD, 1);
    own(m.s, held);
    const entity_tag plain = entity_made(CLASS_SCREEN_BOX.value, 0);
    held_flag(plain, PROPERTY_CODE_OWNED_FLAG, 1);
    own(m.x, plain);
    entity_tag view = entity_create_in_container(m.s, CLASS_VIEW.value, 0, 1);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(&view, &access_keys::FRAME, &one, drifted_frame().rotation, &first);
    ASSERT_EQ(entity_state(&view), ENTITY_STATE_OPEN);

    const std::string text = printed([&] { attribute_walk_fixups(m.model, 28, 0); });

    EXPECT_EQ(rows(disowned, owners), 0);
    EXPECT_EQ(attr_refers_to(&m.s, &owned, &disowned), 0);
    EXPECT_EQ(rows(held, owners), 1);
    EXPECT_EQ(attr_refers_to(&m.s, &owned, &held), 1);
    EXPECT_EQ(rows(plain, owners), 0);
    EXPECT_EQ(rows(m.x, owned), 0);
    property_values values{};
    const std::int32_t flag = PROPERTY_CODE_OWNED_FLAG;
    entity_get_property(&plain, &flag, &values);
    EXPECT_EQ(values.second_value, 0);
    EXPECT_EQ(entity_state(&view), ENTITY_STATE_COMPLETE);
    // The marking entity: a list named for its task, whose properties the orphan took.
    entity_tag marking = 0;
    for (const entity_tag list : of_class(m.model, CLASS_MEMBER_GROUP.value)) {
        char name[ENTITY_NAME_READ_LIMIT + 1] = {};
        std::int32_t length = 0, found = 0;
        entity_name_get(list, name, &length, &found);
        if (found != 0 && std::string(name, static_cast<std::size_t>(length)) == ORPHANS_MARK_NAME)
            marking = list;
    }
    ASSERT_NE(marking, 0u) << text;
    EXPECT_EQ(entity_property_get_a(&orphan), entity_property_get_a(&marking));
    EXPECT_NE(text.find("1 entities without owner"), std::string::npos) << text;
    EXPECT_NE(text.find("entity " + std::to_string(disowned)), std::string::npos) << text;
    model_unload(m.model);
}

// An arc's frame counts the arc: the recount keeps that reference and mends a count that lost
// it or gained more.
TEST_F(VersionFixups, TheRecountCountsTheFrameOfAnArc) {
    const PairModel m = pair_model(dir);
    const entity_tag arc = entity_made(CLASS_ARC.value, 0);
    const entity_tag frame = entity_made(CLASS_COORDINATE_SYSTEM.value, 0);
    entity_frame_handle_set(arc, frame);
    ASSERT_EQ(entity_ref_count(&frame), 1);
    EXPECT_EQ(reference_recount(m.model), 0);
    EXPECT_EQ(entity_ref_count(&frame), 1);
    for (const std::int32_t stored : {0, 4}) {
        entity_ref_count_set(frame, stored);
        EXPECT_EQ(reference_recount(m.model), 1) << stored;
        EXPECT_EQ(entity_ref_count(&frame), 1) << stored;
    }
    model_unload(m.model);
}

// A model with kernel data restored and closed, then further models built and saved: the
// store's journal touches only objects that still begin where it recorded them (a closed
// model's ids may lie inside later objects).
TEST_F(VersionFixups, SavesAfterARestoredModelWasClosedKeepTheStoreSound) {
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("box 1 1  0 0 0  1 1 1\nline 1 1  0 0 0  10 0 0\n",
                                        &entities, &error));
    const std::string first_path = dir.file("first.mdl");
    std::uint32_t model = 0;
    ASSERT_EQ(model_build(entities, first_path, &model), 0);
    model_unload(model);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Restored restored = restore(first_path);
        ASSERT_NE(restored.model, 0u) << restored.code;
        model_unload(restored.model);
        const std::string path = dir.file("later" + std::to_string(round) + ".mdl");
        ASSERT_EQ(model_build(entities, path, &model), 0);
        ASSERT_EQ(archive_save_at_version(model, path, ARCHIVE_VERSION_CURRENT), 0);
        model_unload(model);
        const Restored again = restore(path);
        ASSERT_NE(again.model, 0u) << again.code;
        EXPECT_EQ(of_class(again.model, CLASS_COMPOUND.value).empty(), false);
        model_unload(again.model);
    }
}

// The version line: 16 to 27 but not 23, once.
TEST(ModelBuilderVersionLine, OnlyVersionsOfOlderLayoutsAreWrittenOnce) {
    struct Row {
        const char* text;
        std::int32_t refused_line;  // 0: accepted
    };
    for (const Row row : {Row{"version 16\n", 0}, Row{"version 27\n", 0}, Row{"version 23\n", 1},
                          Row{"version 15\n", 1}, Row{"version 28\n", 1}, Row{"version 20 21\n", 1},
                          Row{"version 20\nversion 21\n", 2}}) {
        SCOPED_TRACE(row.text);
        std::vector<described_entity> entities;
        description_error error;
        EXPECT_EQ(model_description_parse(row.text, &entities, &error), row.refused_line == 0);
        EXPECT_EQ(error.line, row.refused_line) << error.message;
    }
}

}  // namespace
