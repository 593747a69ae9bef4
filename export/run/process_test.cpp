// Per-input processing over in-memory models: the messages of each input, the DXF files, the
// containment of failed entities, models and inputs, the statistics and the submodels. One test
// runs the whole program on two inputs.
#include "export/run/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/convert/conversion.h"
#include "export/params/catalogue.h"
#include "export/params/defaults_fixture.h"
#include "export/params/defaults_file.h"
#include "export/convert/derived.h"
#include "export/run/dispatch.h"
#include "export/run/inputs.h"
#include "export/neutral/neutral.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "testsupport/test_model_service.h"
#include "platform/process.h"
#include "export/run/exporter.h"
#include "kernel_if/kernel_if.h"
#include "runtime/driver.h"
#include "runtime/msgcode.h"

namespace fs = std::filesystem;
using testmodel::message_text;

namespace {

// True only when the script was started and itself ended with 0. The exit status starts at -1, so
// a run that never fills it in is not taken for an accepted drawing.
bool independent_reader_accepts(const fs::path& path) {
    const std::string script = std::string(MDDXF_SOURCE_DIR) + "/tests/dxf_audit.py";
    const char* argv[] = {"/usr/bin/python3", script.c_str(), path.c_str(), nullptr};
    std::int32_t exit_status = -1;
    return plat_process_run_wait(argv, &exit_status) == 0 && exit_status == 0;
}

// The item is looked up in the root parameter table, so the defaults file must have been read
// first. The assertions return from this helper only: after a bad name or text the calling test
// goes on with a recorded failure.
void set_parameter(const char* name, const char* text) {
    param_item* item = param_item_find(param_root_table(), name);
    ASSERT_NE(item, nullptr) << name;
    std::int32_t position = 0;
    ASSERT_EQ(param_value_parse(text, item, &position), 0) << name << " = " << text;
}

// The statistics line of a class as the program names it.
std::string class_line(std::int32_t class_code, std::int32_t count) {
    // Message 204 is an array of class names that ends with a null pointer, and class_name_map
    // turns a class code into an index of it. An index outside the array takes the first line of
    // message 203 instead. The class code itself is not checked against the map, so pass only
    // codes that the map covers.
    char** names = message_lines_find(204);
    const std::int32_t index = class_name_map()[class_code];
    std::int32_t available = 0;
    while (names != nullptr && names[available] != nullptr) ++available;
    const char* name = index >= 0 && index < available ? names[index] : message_lines_find(203)[0];
    return message_text(201, name, count);
}

// Every test gets its own scratch directory as the working directory, a freshly read set of
// defaults, an in-memory model service and a transcript of the printed lines. Tests first create
// models with input(), then call collect(), and only then run the exporter.
class Inputs : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string; the
        // finished name is read back from the same string.
        std::string pattern = (fs::temp_directory_path() / "mddxf-inputs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        previous = fs::current_path();
        fs::current_path(scratch);
        // The parameter table and the message catalogue have to exist before set_parameter,
        // message_text or class_line is used, so the defaults are read here and not in the tests.
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        testmodel::derived_copies_register();
    }
    void TearDown() override {
        // The extra registrations and the arena's failure setting are global and would reach into
        // the next test. Setting -1 ends the forced allocation failures, also when a test stopped
        // before its own hook did so.
        derived_registrations_extra_set(nullptr);
        arena_fail_after_set(-1);
        // The process leaves the scratch directory before the directory is removed.
        fs::current_path(previous);
        fs::remove_all(scratch);
    }
    // A model file of the input list (its content is the service's) and its model.
    testmodel::Model& input(const std::string& stem) {
        // Two things are needed for one input: a file on disk, which the pattern in collect() can
        // match, and a model in the service under the same full path. The text in the file is a
        // filler; what gets converted is the returned model.
        const fs::path file = scratch / (stem + ".mdl");
        std::ofstream(file) << "model\n";
        return service.model(file.string());
    }
    // Must build the same path as input(), because the messages are compared with this text as a
    // whole.
    std::string path_of(const std::string& stem) const {
        return (scratch / (stem + ".mdl")).string();
    }
    // Collects the model files of the scratch directory as the input list.
    void collect() {
        // The pattern is matched against the files present now, so an input created after this
        // call is not in the list.
        set_parameter(PARAM_INPUT_NAME, (scratch / "*.mdl").string().c_str());
        exporter_collect_inputs(PARAM_CODE_APPLY);
    }
    // Two points and a line.
    void fill(testmodel::Model& model) {
        // Gives class 2 twice and class 3 once, so the statistics of such a model are 2, 1 and a
        // total of 3.
        service.add(model, 2);
        service.add(model, 3);
        service.add(model, 2);
    }
    // The lines of one input, in order from the transcript's line at; where it ended.
    std::int32_t expect_input(std::int32_t at, const std::string& stem, bool converted) {
        at = transcript.find(message_text(31010), at);
        EXPECT_GE(at, 0) << stem;
        EXPECT_EQ(transcript.find_message(31007, at), at + 1) << stem;
        at = transcript.find(message_text(31005, path_of(stem)), at);
        EXPECT_GE(at, 0) << stem;
        if (converted) {
            at = transcript.find(message_text(210, path_of(stem)), at);
            EXPECT_GE(at, 0) << stem;
            at = transcript.find(message_text(31006), at);
            EXPECT_GE(at, 0) << stem;
        }
        at = transcript.find_message(31008, at);
        EXPECT_GE(at, 0) << stem;
        return at;
    }

    fs::path scratch;
    // The working directory before the test, which TearDown returns to.
    fs::path previous;
    testmodel::Service service;
    testmodel::Transcript transcript;
};

// ---- The whole program -------------------------------------------------------------------------

TEST_F(Inputs, TheProgramConvertsTwoInputsDirectly) {
    testmodel::Model& alpha = input("alpha");
    fill(alpha);
    testmodel::Model& beta = input("beta");
    service.add(beta, 3);
    const fs::path parameters = scratch / "run.par";
    // The program reads this parameter file through its D= argument; it keeps the log inside the
    // scratch directory, where TearDown removes it.
    std::ofstream(parameters) << "log_file=" << (scratch / "run.log").string() << "\n";

    // What each input prints, from the catalogue, before the program reads its own.
    const std::vector<std::string> alpha_lines = {
        message_text(31010),
        message_text(31005, path_of("alpha")),
        message_text(210, path_of("alpha")),
        class_line(2, 2),
        class_line(3, 1),
        message_text(202, 3),
        message_text(31006),
    };
    // Beta holds a single class 3 entity, so it has one class line and a total of 1. Counters
    // carried over from alpha would give 2 for class 3 and a total of 4.
    const std::vector<std::string> beta_lines = {
        message_text(31010),
        message_text(31005, path_of("beta")),
        message_text(210, path_of("beta")),
        class_line(3, 1),
        message_text(202, 1),
        message_text(31006),
    };
    // The program has to build its own parameter table and catalogue, so those from SetUp are
    // released and unset. This must follow the building of the expected lines, which are made from
    // that catalogue.
    param_table* root = param_root_table();
    param_table_free(&root);
    param_root_table_set(nullptr);
    message_catalogue catalogue = message_catalogue_get();
    message_catalogue_free(&catalogue);
    message_catalogue_set(nullptr);

    setenv("MDDXF_HOME", (std::string(MDDXF_BINARY_DIR) + "/home").c_str(), 1);
    // The argument array needs writable characters, so each argument is a named string that
    // outlives the call. The count of 4 leaves out the closing null pointer.
    std::string program = "mddxf";
    std::string mode = std::string("M=") + "direct";
    std::string parameter_file = "D=" + parameters.string();
    std::string pattern = (scratch / "*.mdl").string();
    char* argv[] = {program.data(), mode.data(), parameter_file.data(), pattern.data(), nullptr};
    // Checked before the run as well as after it: only the change from no text to a text shows
    // that the program's start-up registered the facility.
    EXPECT_EQ(message_text_for_code(KERNEL_HANDLER_RAN), nullptr);
    EXPECT_EQ(exporter_program_main(4, argv), 0);
    EXPECT_EQ(exporter_inputs_failed(), 0);
    // The start-up handed the kernel the program's callbacks, which registers their facility.
    EXPECT_NE(message_text_for_code(KERNEL_HANDLER_RAN), nullptr);
    // The program has released its catalogue; the dated lines are found with a fresh one.
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);

    // The position moves on with every line found, and from one input's 31008 line to the next
    // input. A line of beta therefore cannot be satisfied by one that alpha printed.
    std::int32_t at = 0;
    for (const auto* lines : {&alpha_lines, &beta_lines}) {
        const std::int32_t started = transcript.find(lines->front(), at);
        ASSERT_GE(started, 0);
        EXPECT_EQ(transcript.find_message(31007, started), started + 1)
            << "the dated start line follows the input's first line";
        for (const std::string& line : *lines) {
            const std::int32_t found = transcript.find(line, at);
            EXPECT_GE(found, 0) << line;
            if (found >= 0) at = found;
        }
        const std::int32_t finished = transcript.find_message(31008, at);
        EXPECT_GE(finished, 0);
        at = finished;
    }
    for (const char* file : {"alpha.dxf", "beta.dxf"}) {
        ASSERT_TRUE(fs::exists(scratch / file)) << file;
        EXPECT_TRUE(independent_reader_accepts(scratch / file)) << file;
    }
    // One close for each of the two inputs.
    EXPECT_EQ(service.closes, 2);
}

// ---- Containment -------------------------------------------------------------------------------

TEST_F(Inputs, AnInputThatCannotBeOpenedIsReportedAndTheNextIsConverted) {
    // A null spoil means that the service does not know the model at all. That case has to stay
    // first, since the later ones add alpha to the service.
    struct Case {
        const char* what;
        void (*spoil)(testmodel::Model& model);
    };
    const Case cases[] = {
        {"the service has no such model", nullptr},
        {"the open is refused", [](testmodel::Model& m) { m.open_status = MODEL_DATA_NOT_OPENED; }},
        {"the model is unusable", [](testmodel::Model& m) { m.probe = MODEL_PROBE_UNUSABLE; }},
        {"the open raises an error", [](testmodel::Model& m) { m.open_raises = true; }},
    };
    for (const Case& c : cases) {
        // The file is written by hand instead of through input(), which would also create the
        // model and so defeat the first case.
        const fs::path file = scratch / "alpha.mdl";
        std::ofstream(file) << "model\n";
        if (c.spoil != nullptr) {
            testmodel::Model& alpha = service.model(file.string());
            // Puts back the values of a model that opens normally, so that each case fails through
            // its own change and not through one left by the case before.
            alpha.open_status = 0;
            alpha.probe = 1;
            alpha.open_raises = false;
            c.spoil(alpha);
        }
        testmodel::Model& beta = input("beta");
        fill(beta);
        collect();
        // The transcript grows over all cases. Searching from its current length keeps the lines
        // of earlier cases out of this one.
        const std::int32_t before = static_cast<std::int32_t>(transcript.lines().size());
        // Alpha's failure does not show in the returned status, because beta comes last and
        // succeeds. Only the count of failed inputs tells of it.
        EXPECT_EQ(exporter_process_inputs(), 0) << c.what << ": the status of the last input";
        EXPECT_EQ(exporter_inputs_failed(), 1) << c.what;

        const std::int32_t refused = transcript.find(message_text(511, path_of("alpha")), before);
        EXPECT_GE(refused, 0) << c.what;
        const std::int32_t alpha_end = expect_input(before, "alpha", false);
        EXPECT_LT(refused, alpha_end) << c.what << ": 511 comes before 31008";
        expect_input(alpha_end, "beta", true);
        EXPECT_FALSE(fs::exists(scratch / "alpha.dxf")) << c.what;
        EXPECT_TRUE(fs::exists(scratch / "beta.dxf")) << c.what;
        EXPECT_EQ(service.open_model, 0) << c.what << ": nothing is left open";
        // Without this, the drawing of one case would satisfy the existence check of the next.
        fs::remove(scratch / "beta.dxf");
    }
}

// An arena that runs out unwinds to the input's recovery point, which names the stage it
// stopped in; the model is closed and the next input converts as usual.
TEST_F(Inputs, AnExhaustedArenaEndsOnlyItsInput) {
    // The arena is made to run out either by a converter, when trigger_message is 0, or by the
    // transcript hook at the moment the given line is printed. The stage message is the one that
    // the recovery point is then expected to print.
    struct Case {
        const char* what;
        std::int32_t stage_message;
        std::int32_t trigger_message;  // the line at which the arena runs out (0: a converter)
        const char* trigger_argument;
    };
    // The trigger lines choose the stage: 31006 is printed once the model is converted and before
    // the derived-entity pass, and 106 with the file name falls within the writing of the drawing.
    const Case cases[] = {
        {"while the model is converted", 31012, 0, nullptr},
        {"while the drawing entities are resolved", 31013, 31006, nullptr},
        {"while the drawing is written", 31014, 106, "alpha.dxf"},
    };
    // Static, so that the hook can use them without a capture; each case assigns them anew before
    // its run.
    static std::string trigger;
    static std::string stage_line;
    // Runs for every printed line. At the trigger it makes allocations fail and at once asks for a
    // piece of twice the block size, which no single ordinary block can hold. The failure
    // therefore unwinds from the very place that printed the line.
    transcript.hook_set([](const std::string& line) {
        // Once the stage is reported, allocation works again, so that the rest of the run and the
        // whole of beta are not affected.
        if (line == stage_line) arena_fail_after_set(-1);
        if (trigger.empty() || line != trigger) return;
        trigger.clear();  // once: the next input converts as usual
        arena_fail_after_set(0);
        void* piece = nullptr;
        (void)arena_alloc(ARENA_BLOCK_SIZE * 2, &piece);
    });
    for (const Case& c : cases) {
        testmodel::Model& alpha = input("alpha");
        // Drops the entities of the previous case. The exhausting entity of the first case would
        // otherwise end the later cases in stage 31012 too.
        alpha.objects.clear();
        fill(alpha);
        if (c.trigger_message == 0)
            service.add(alpha, 5).conversion = testmodel::Conversion::exhaust;
        testmodel::Model& beta = input("beta");
        beta.objects.clear();
        fill(beta);
        collect();
        // An empty trigger makes the hook pass over every line, which leaves the first case to its
        // converter.
        trigger = c.trigger_message == 0 ? ""
                  : c.trigger_argument != nullptr
                      ? message_text(c.trigger_message, c.trigger_argument)
                      : message_text(c.trigger_message);
        stage_line = message_text(c.stage_message);
        const std::int32_t closes = service.closes;
        const std::int32_t before = static_cast<std::int32_t>(transcript.lines().size());
        (void)exporter_process_inputs();
        EXPECT_EQ(exporter_inputs_failed(), 1) << c.what;
        const std::int32_t stopped = transcript.find(stage_line, before);
        EXPECT_GE(stopped, 0) << c.what;
        // In the two later stages the model itself was converted, so alpha still has its 210 and
        // 31006 lines although the input fails. Only a stop in stage 31012 comes before them.
        const std::int32_t alpha_end = expect_input(before, "alpha", c.stage_message != 31012);
        EXPECT_LT(stopped, alpha_end) << c.what;
        expect_input(alpha_end, "beta", true);
        EXPECT_EQ(service.open_model, 0) << c.what;
        // A difference of two shows that the unwound input's model was closed exactly once,
        // neither left open nor closed again by the recovery.
        EXPECT_EQ(service.closes - closes, 2) << c.what << ": both models closed once";
        EXPECT_TRUE(fs::exists(scratch / "beta.dxf")) << c.what;
        fs::remove(scratch / "beta.dxf");
        // Alpha's drawing need not exist, depending on the stage; removing a missing file is no
        // error here.
        fs::remove(scratch / "alpha.dxf");
    }
}

// A drawing that cannot be written fails its input: the writer's status is reported, not
// passed over as a success.
TEST_F(Inputs, ADrawingThatCannotBeWrittenFailsItsInput) {
    fill(input("alpha"));
    collect();
    // The directory in this name is never created, so the output file cannot be opened.
    set_parameter(PARAM_OUTPUT_NAMES, (scratch / "no such directory" / "alpha.dxf").c_str());
    EXPECT_NE(exporter_process_inputs(), 0);
    EXPECT_EQ(exporter_inputs_failed(), 1);
    // Here the writer returns a status, reported as 31015. An error that unwinds out of the writer
    // is reported as 31014 instead.
    const std::int32_t failed = transcript.find(message_text(31015));
    EXPECT_GE(failed, 0);
    EXPECT_LT(failed, transcript.find_message(31008, failed));
}

// Covers both ways an entity can fail: raising has a readable class 5 and subclass 7 and is
// reported with 522, while unreadable fails when its class is asked for and gets 523. Good
// entities stand before and after them, so the total of 2 shows that the walk went on and that
// failed entities are not counted. The input as a whole still counts as converted.
TEST_F(Inputs, AFailingEntityIsReportedAndTheWalkGoesOn) {
    testmodel::Model& alpha = input("alpha");
    testmodel::Entity& first = service.add(alpha, 2);
    testmodel::Entity& raising = service.add(alpha, 5);
    raising.model_subclass = 7;
    raising.conversion = testmodel::Conversion::raise;
    testmodel::Entity& unreadable = service.add(alpha, 3);
    unreadable.class_raises = true;
    testmodel::Entity& last = service.add(alpha, 3);
    collect();
    EXPECT_EQ(exporter_process_inputs(), 0);
    EXPECT_EQ(exporter_inputs_failed(), 0);
    // The raised code has no text of its own in the catalogue: each report's own text is shown.
    const std::string refused = "test converter refuses entity " + std::to_string(raising.tag);
    const std::string unread = "entity " + std::to_string(unreadable.tag) + " cannot be read";
    EXPECT_EQ(
        transcript.count(message_text(522, raising.tag, 5, 7, path_of("alpha"), refused.c_str())),
        1);
    EXPECT_EQ(transcript.count(message_text(523, unreadable.tag, path_of("alpha"), unread.c_str())),
              1)
        << "a class that cannot be read is not named";
    EXPECT_EQ(first.converted, 1);
    EXPECT_EQ(last.converted, 1);
    EXPECT_EQ(transcript.count(message_text(202, 2)), 1);
    EXPECT_TRUE(independent_reader_accepts(scratch / "alpha.dxf"));
}

// The count of failed entities starts again with every input: fifty in each input are
// reported, the fifty-first within one input stops the exporter with status 1.
TEST_F(Inputs, FiftyFailuresInEachInputAreReported) {
    // Together the inputs have 100 failures. If the count were not reset between them, the first
    // failure in beta would be the fifty-first and would stop the program.
    for (const char* stem : {"alpha", "beta"}) {
        testmodel::Model& model = input(stem);
        for (std::int32_t k = 0; k < ENTITY_FAILURE_LIMIT; ++k)
            service.add(model, 5).conversion = testmodel::Conversion::raise;
    }
    collect();
    (void)exporter_process_inputs();
    EXPECT_EQ(exporter_inputs_failed(), 0);
    EXPECT_TRUE(fs::exists(scratch / "beta.dxf"));
}

TEST_F(Inputs, TheFiftyFirstFailureOfAnInputStopsTheExporter) {
    testmodel::Model& alpha = input("alpha");
    // The loop includes the limit itself and so adds 51 failing entities, one more than is
    // allowed.
    for (std::int32_t k = 0; k <= ENTITY_FAILURE_LIMIT; ++k)
        service.add(alpha, 5).conversion = testmodel::Conversion::raise;
    collect();
    const std::string stop = message_text(31011, "");
    // The exit test runs its statement in a child process, whose transcript is lost when it ends.
    // The hook copies each line to standard error, the one output that the exit test matches.
    transcript.hook_set(
        [](const std::string& line) { std::fprintf(stderr, "line: %s\n", line.c_str()); });
    // The expected text is used as a regular expression, so special characters in the wording of
    // message 31011 would act as such.
    EXPECT_EXIT((void)exporter_process_inputs(), ::testing::ExitedWithCode(1), "line: " + stop);
}

// Nothing is collected, so the list is empty. The run ends with status 0 after message 32644,
// without the first line of an input and without opening a model.
TEST_F(Inputs, AnEmptyInputListConvertsNothing) {
    EXPECT_EQ(exporter_process_inputs(), 0);
    EXPECT_EQ(transcript.count(message_text(32644)), 1);
    EXPECT_EQ(transcript.find(message_text(31010)), -1);
    EXPECT_EQ(service.opens, 0);
}

// ---- One model ---------------------------------------------------------------------------------

class ModelConversion : public Inputs {
protected:
    // These tests call the model functions directly and bypass the per-input preparation, so the
    // neutral store and the conversion options are reset here. The base set-up comes first.
    void SetUp() override {
        Inputs::SetUp();
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        conversion_options_reset();
    }
    void TearDown() override {
        // The reverse of SetUp: the instance table and the store are released before the base
        // class removes what they were set up on.
        instance_table_free();
        EXPECT_EQ(neutral_store_teardown(), 0);
        Inputs::TearDown();
    }
};

// Classes 25, 26 and 70 print their name and then one line per subtype that was converted; the
// total is the sum of the class counters.
TEST_F(ModelConversion, StatisticsNameTheSubtypesOfAnnotationsAndCompounds) {
    // Class 25 has subtype 1 twice and subtype 3 once, giving 2 for the first name and 1 for the
    // third. Subtypes of 25 and 26 start at 1, so subtype 20 is name index 19; those of 70 start
    // at 0, so subtype 0 is index 0. The total is 3 + 1 + 1 + 1 = 6.
    testmodel::Model& model = input("alpha");
    service.add(model, 25, 1);
    service.add(model, 25, 3);
    service.add(model, 25, 1);
    service.add(model, 26, 20);
    service.add(model, 70, 0);
    service.add(model, 3);
    option_compound_as_group_set(0);
    ASSERT_EQ(exporter_convert_model(1, path_of("alpha").c_str()), 0);

    char** annotation = message_lines_find(205);
    char** dimension = message_lines_find(206);
    char** compound = message_lines_find(208);
    char** class_names = message_lines_find(204);
    const std::int32_t* map = class_name_map();
    ASSERT_TRUE(annotation && dimension && compound && class_names);
    const std::vector<std::string> expected = {
        message_text(210, path_of("alpha")),     class_line(3, 1),
        message_text(209, class_names[map[25]]), message_text(201, annotation[0], 2),
        message_text(201, annotation[2], 1),     message_text(209, class_names[map[26]]),
        message_text(201, dimension[19], 1),     message_text(209, class_names[map[70]]),
        message_text(201, compound[0], 1),       message_text(202, 6),
    };
    // After the first line is found, every further one must stand exactly one place later. A
    // subtype line with a zero count or any other line in between would fail the test.
    std::int32_t at = transcript.find(expected[0]);
    ASSERT_GE(at, 0);
    for (const std::string& line : expected) {
        EXPECT_EQ(transcript.find(line, at), at) << line;
        ++at;
    }
}

// The converters record submodels (kind 3) and models referenced by name (kind 1) as lists of
// the store. The main model's referenced models come first, then each submodel followed by the
// models referenced while it was converted.
TEST_F(ModelConversion, SubmodelsFollowTheMainModelInOrder) {
    // The submodel is added before the referenced model but expected after it, so the test would
    // notice a conversion that simply followed the order of recording.
    testmodel::Model& main = input("alpha");
    testmodel::Entity& placed = service.add(main, 12);
    placed.records_model = "sub.mdl";
    placed.records_kind = 3;
    testmodel::Entity& named = service.add(main, 12);
    named.records_model = "first_ref.mdl";
    named.records_kind = 1;
    testmodel::Model& sub = service.model("sub.mdl");
    testmodel::Entity& inner = service.add(sub, 12);
    inner.records_model = "second_ref.mdl";
    inner.records_kind = 1;
    for (const char* referenced : {"first_ref.mdl", "second_ref.mdl"}) {
        testmodel::Model& model = service.model(referenced);
        model.probe = MODEL_PROBE_REFERENCED;
        service.add(model, 2);
    }
    ASSERT_EQ(exporter_convert_model(1, path_of("alpha").c_str()), 0);
    ASSERT_EQ(exporter_convert_submodels(), 0);
    std::int32_t at = 0;
    for (const std::string& name : {path_of("alpha"), std::string("first_ref.mdl"),
                                    std::string("sub.mdl"), std::string("second_ref.mdl")}) {
        const std::int32_t found = transcript.find(message_text(210, name), at);
        EXPECT_GE(found, at) << name;
        // After a miss the position stays where it was, so that one missing model does not upset
        // the search for the rest.
        at = found < 0 ? at : found;
    }
    // The flag still has the value set for the submodels, as no further main model was started.
    EXPECT_EQ(exporter_main_model(), 0);
}

// Before the walk a model gets its settings record and name record, and its frame, first and
// top-level entities are converted whether the filter would take them or not.
TEST_F(ModelConversion, TopLevelEntitiesAndTheModelRecords) {
    // Each entity would be refused by some filter setting below: the frame has class 55 and the
    // first entity class 2, while only class 3 is displayed, and the top entity has class 3 but
    // lies on layer 9 while layer 1 is chosen. A count of exactly 1 also shows that none is
    // converted twice.
    testmodel::Model& model = input("alpha");
    testmodel::Entity& frame = service.add_hidden(model, 55);
    model.frame = frame.tag;
    testmodel::Entity& first = service.add_hidden(model, 2);
    first.listed_as = {MODEL_KIND_FIRST};
    testmodel::Entity& top = service.add_hidden(model, 3);
    top.listed_as = {MODEL_KIND_TOP};
    top.layer = 9;
    service.displayed_classes = {3};
    set_parameter(PARAM_LAYERS, "1");
    ASSERT_EQ(exporter_convert_model(1, path_of("alpha").c_str()), 0);
    EXPECT_EQ(frame.converted, 1);
    EXPECT_EQ(first.converted, 1);
    EXPECT_EQ(top.converted, 1) << "top-level entities are not filtered";

    neutral_entity* name_record = nullptr;
    EXPECT_EQ(neutral_list_first_of_class(1, 4, &name_record), NEUTRAL_OK);
}

// The settings record keeps each setting in the attribute that the converters' settings lookup
// reads, numbered by its element: the converters' 90 integer and 49 real settings and two texts,
// the model-data services' six integer settings and one real setting.
TEST_F(ModelConversion, TheSettingsRecordKeepsEachSettingWhereItIsRead) {
    // Setting n is stored at index n - 1, so its value is 99 + n: setting 1 has 100 and setting 6
    // has 105. An element that is off by one shows up in the checks below.
    testmodel::Model& model = input("alpha");
    for (std::int16_t k = 0; k < MODEL_SETTING_CODES; ++k)
        model.setting_codes[k] = static_cast<std::int16_t>(100 + k);
    model.setting_real = 2.5;
    ASSERT_EQ(exporter_convert_model(1, path_of("alpha").c_str()), 0);
    neutral_entity* settings = nullptr;
    ASSERT_EQ(neutral_list_first_of_class(1, 3, &settings), NEUTRAL_OK);

    struct Counted {
        const attribute_descriptor* descriptor;
        std::int32_t count;
    };
    for (const Counted& c :
         {Counted{&nattr_main_setting_codes, MODEL_SETTINGS_VALUES},
          Counted{&nattr_main_setting_reals, MODEL_SETTINGS_REALS},
          Counted{&nattr_setting_names, 2}, Counted{&nattr_setting_codes, MODEL_SETTING_CODES},
          Counted{&nattr_setting_reals, 1}}) {
        std::int32_t count = 0;
        EXPECT_EQ(neutral_attr_count(settings, c.descriptor, &count), NEUTRAL_OK);
        EXPECT_EQ(count, c.count) << "attribute " << c.descriptor->id;
    }
    // The step is the count less one, so only the first and the last element are visited: 1, then
    // 90, and the next value 179 ends the loop.
    for (std::int32_t n = 1; n <= MODEL_SETTINGS_VALUES; n += MODEL_SETTINGS_VALUES - 1) {
        neutral_setting_code* code = nullptr;
        ASSERT_EQ(neutral_attr_element(settings, &nattr_main_setting_codes, n, &code), NEUTRAL_OK);
        EXPECT_EQ(code->number, n);
    }
    neutral_setting_real* real = nullptr;
    ASSERT_EQ(
        neutral_attr_element(settings, &nattr_main_setting_reals, MODEL_SETTINGS_REALS, &real),
        NEUTRAL_OK);
    EXPECT_EQ(real->number, MODEL_SETTINGS_REALS);
    neutral_setting_name* name = nullptr;
    ASSERT_EQ(neutral_attr_element(settings, &nattr_setting_names, 2, &name), NEUTRAL_OK);
    EXPECT_STREQ(name->text, SETTINGS_SECOND_TEXT);
    EXPECT_EQ(name->which, 2);
    for (std::int32_t n = 1; n <= MODEL_SETTING_CODES; ++n) {
        neutral_setting_code* code = nullptr;
        ASSERT_EQ(neutral_attr_element(settings, &nattr_setting_codes, n, &code), NEUTRAL_OK);
        EXPECT_EQ(code->number, n);
        EXPECT_EQ(code->value, 99 + n);
    }
    ASSERT_EQ(neutral_attr_element(settings, &nattr_setting_reals, 1, &real), NEUTRAL_OK);
    EXPECT_EQ(real->value, 2.5);  // exact: copied, not computed
    EXPECT_EQ(real->number, 1);

    // A drawing's settings entity takes the second tables over whole, as the converters do.
    neutral_entity* drawing = nullptr;
    ASSERT_EQ(neutral_entity_create(110, &drawing), NEUTRAL_OK);
    EXPECT_EQ(neutral_attr_copy(settings, drawing, &nattr_setting_codes), NEUTRAL_OK);
    EXPECT_EQ(neutral_attr_copy(settings, drawing, &nattr_setting_reals), NEUTRAL_OK);
    ASSERT_EQ(neutral_attr_element(drawing, &nattr_setting_reals, 1, &real), NEUTRAL_OK);
    EXPECT_EQ(real->value, 2.5);
}

// The model name record holds the model's three text pairs at their fixed offsets and, apart,
// the element that the converters fill for the input name.
TEST_F(ModelConversion, TheNameRecordHoldsTheTextPairsAndTheConvertersElement) {
    testmodel::Model& model = input("alpha");
    // Two texts test the length: "1234567" has seven characters and fits whole, while "THREE4567"
    // is cut to its first seven, "THREE45".
    model.text_pairs = {{"ONE", "1234567"}, {"TWO", "B"}, {"THREE4567", "C"}};
    ASSERT_EQ(exporter_convert_model(1, path_of("alpha").c_str()), 0);
    neutral_entity* record = nullptr;
    ASSERT_EQ(neutral_list_first_of_class(1, 4, &record), NEUTRAL_OK);
    model_name_texts* texts = nullptr;
    ASSERT_EQ(neutral_attr_element(record, &nattr_model_name_texts, 1, &texts), NEUTRAL_OK);
    const struct {
        std::int32_t offset;
        const char* text;
    } cases[] = {{0, "ONE"}, {9, "1234567"}, {17, "TWO"}, {26, "B"}, {34, "THREE45"}, {43, "C"}};
    for (const auto& c : cases) EXPECT_STREQ(texts->text + c.offset, c.text) << c.offset;
    std::int32_t count = 0;
    EXPECT_EQ(neutral_attr_count(record, &nattr_model_file_kind, &count), NEUTRAL_OK);
    EXPECT_EQ(count, 1);
    std::int32_t pair_texts = 0;
    EXPECT_EQ(neutral_attr_count(record, &nattr_model_name_texts, &pair_texts), NEUTRAL_OK);
    EXPECT_EQ(pair_texts, 1);
}

// The items of an open that have something to say are printed under one heading; code 641058
// says nothing.
TEST_F(ModelConversion, OpenReportsWhatTheModelFileSays) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int32_t, std::string>> items;
        std::int32_t reported;  // 542 lines
    };
    // An ARCHIVE_PARTLY_LOADED item prints no line of its own and, when it stands alone, no
    // heading either.
    const Case cases[] = {
        {"nothing to report", {{ARCHIVE_PARTLY_LOADED, "main"}}, 0},
        {"one item of two", {{ARCHIVE_PARTLY_LOADED, "main"}, {MODEL_DATA_NOT_OPENED, "part"}}, 1},
    };
    for (const Case& c : cases) {
        testmodel::Model& model = input("alpha");
        model.status_items = c.items;
        // Only the search for the heading starts here. The 542 lines are counted over the whole
        // transcript, which works because the silent case runs first.
        const std::int32_t before = static_cast<std::int32_t>(transcript.lines().size());
        ASSERT_EQ(model_open_main(path_of("alpha").c_str(), 1), 0) << c.what;
        const std::int32_t heading = transcript.find(message_text(541), before);
        EXPECT_EQ(heading >= 0, c.reported > 0) << c.what;
        char code_text[CODE_TEXT_SIZE];
        error_code_text(MODEL_DATA_NOT_OPENED, code_text);
        EXPECT_EQ(transcript.count(message_text(542, "part", code_text)), c.reported) << c.what;
        // model_open_main leaves the model open, so it is closed before the next case opens it
        // again.
        input_model_close();
    }
}

// A submodel is looked for first in the directory that the submodel variable names; the model
// there is taken when it opens and can be used.
TEST_F(ModelConversion, SubmodelsAreLookedForInTheirDirectoryFirst) {
    // The directory is never created on disk: the in-memory service knows its models by name, so
    // the joined path alone tells the two gear models apart.
    const std::string directory = (scratch / "parts").string();
    setenv(SUBMODEL_DIRECTORY_VARIABLE, directory.c_str(), 1);
    // The model is opened for a list of kind 3, the kind that marks a submodel, so that the search
    // in the directory applies.
    std::int32_t list = 0;
    ASSERT_EQ(neutral_list_by_name("gear.mdl", &list), NEUTRAL_OK);
    ASSERT_EQ(neutral_list_set_kind(list, 3), NEUTRAL_OK);
    testmodel::Model& by_name = service.model("gear.mdl");
    testmodel::Model& in_directory = service.model(directory + "/gear.mdl");
    EXPECT_EQ(model_open_main("gear.mdl", list), 0);
    EXPECT_EQ(service.current_model, in_directory.handle);
    input_model_close();

    // The model in the directory still opens but its probe calls it unusable, so the search must
    // go on to the plain name.
    in_directory.probe = MODEL_PROBE_UNUSABLE;
    EXPECT_EQ(model_open_main("gear.mdl", list), 0);
    EXPECT_EQ(service.current_model, by_name.handle) << "an unusable model is passed over";
    input_model_close();
    // The environment belongs to the whole process, so the variable is removed to keep later tests
    // from searching in this directory.
    unsetenv(SUBMODEL_DIRECTORY_VARIABLE);
}

}  // namespace
