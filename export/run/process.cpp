// The per-input processing: the loop over the inputs with its recovery point, the conversion of
// one input's main model and submodels, opening the models, the top-level entities and model
// records, the walk with its failure reports, and the per-model statistics.
//
// Containment: the walk converts each object under a jump guard (a failure is reported with 522
// or 523 and the walk goes on); exporter_convert_input holds the model's conversion under a jump
// guard (525); the loop holds the whole input under the store's recovery point and a jump guard,
// so that an exhausted arena or an error out of the derived-entity pass or the writer ends only
// that input (31012 to 31015).
#include "export/run/process.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/convert/derived.h"
#include "export/convert/filter.h"
#include "export/convert/options.h"
#include "export/dxf/dxf_writer.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "export/params/xutil.h"
#include "export/run/dispatch.h"
#include "export/run/exporter.h"
#include "export/run/inputs.h"
#include "runtime/driver.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_definitions.h"
#include "services/system/outside.h"

namespace {

constexpr const char* MODEL_NAME_UNKNOWN = "(unnamed model)";
constexpr const char* NO_ERROR_TEXT = "no text for the error";
constexpr const char* ENTITY_FAILURE_ABORT =
    "too many entities of this input could not be converted";
constexpr const char* CLASS_NAME_UNKNOWN = "entities";
constexpr const char* MODELS_MISSING =
    "a model that it places or refers to could not be loaded (named above)";
// Takes the place of an open status of 0 when the probe finds the model unusable, so that the
// caller still sees a failure.
constexpr std::int32_t MODEL_UNUSABLE = -49;  // the model opened but cannot be used
// Message 510: what the search set-up answered (1, 2, anything else).
constexpr const char* SEARCH_FAILURES[3] = {"there is no search text",
                                            "the search texts were refused",
                                            "the model search could not be set up"};
// The request that precedes the three text pairs of the model name record.
constexpr std::int32_t TEXT_REQUEST_FIRST = 2;
constexpr std::int32_t TEXT_REQUEST_SECOND = 255;

// One state serves the whole run, and its parts are reset at different levels: inputs_failed and
// nothing_converted for each run, error_count and models_missing for each input, the statistics
// and settings texts for each model.
struct ProcessState {
    char* current_input = nullptr;  // heap copies of the names being processed
    char* current_output = nullptr;
    std::int32_t current_index = 0;         // position of the current input in the input list
    std::int32_t main_model = 0;            // 1 while an input's main model is converted
    conversion_statistics statistics = {};  // of the model being converted
    std::int32_t error_count = 0;           // entity error texts fetched for this input
    std::int32_t name_count_total = 0;      // item counts of the model's names, summed
    std::int32_t inputs_failed = 0;         // inputs of the last run that failed
    std::int32_t nothing_converted = 0;     // 1: the last run outside the menu had no input
    std::int32_t models_missing = 0;        // needed models of this input that did not load
    char settings_first[MODEL_SETTINGS_TEXT_LENGTH + 1] = {};  // the settings record's texts
    char settings_second[MODEL_SETTINGS_TEXT_LENGTH + 1] = {};
    char report_text[4096] = {};  // the last report's own text (failure_reason)
};
constinit ProcessState process_state;

// Copies at most size - 1 characters and always ends the text: "abcde" into 4 characters gives
// "abc". The size must be at least 1, and neither pointer may be null.
void copy_bounded(char* to, const char* from, std::size_t size) {
    std::size_t length = 0;
    while (length + 1 < size && from[length] != '\0') ++length;
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// The reason a failure gives: the catalogue's text of its code, and for a report that has no
// code of its own (the generic error) the report's own text, which would otherwise reach only
// the run-time log. Null when neither has a text.
const char* failure_reason(message_code code) {
    if (code == GENERIC_ERROR_CODE) {
        char file[256];
        std::int32_t line = 0;
        // The text goes into the shared buffer because the caller receives a pointer to it. It
        // holds until the next call for the generic error overwrites it.
        last_error_get(file, &line, process_state.report_text);
        if (process_state.report_text[0] != '\0') return process_state.report_text;
    }
    return message_text_for_code(code);
}

// ---- One open attempt ------------------------------------------------------------------------
struct OpenAttempt {
    std::int32_t status = 0;
    // If the open unwinds before it answers, the status is still 0. This starting value is then
    // what marks the attempt as unusable.
    std::int32_t probe = MODEL_PROBE_UNUSABLE;
    bool unwound = false;
    model_status_list list;
};

// Opens and probes the model under a jump guard; an error that unwinds is reported with 520.
OpenAttempt open_attempt(const char* path) {
    OpenAttempt attempt;
    std::int32_t handle = 0;
    // The attempt is captured by reference, so whatever was stored before a jump is kept. When the
    // open succeeds and the probe unwinds, the status and the list of the open are still there for
    // the caller.
    if (!guard_jump([&] {
            attempt.status = input_model_open(path, &handle, &attempt.list);
            attempt.probe = input_model_probe(path);
        })) {
        attempt.unwound = true;
        report_open_failure(path);
    }
    return attempt;
}

// Messages 541 and 542 for the items of the list that have something to say; frees the list.
void status_list_report(model_status_list* list) {
    // A first pass looks for an item worth showing, so that the heading is not printed above an
    // empty table. A list without codes leaves this false, which also keeps the second loop from
    // reading them.
    bool any = false;
    for (std::int32_t k = 0; k < list->count && list->codes != nullptr; ++k)
        any = any || list->codes[k] != ARCHIVE_PARTLY_LOADED;
    if (any) {
        exporter_message(MESSAGE_MODEL_FILE_REPORTS, 0);
        for (std::int32_t k = 0; k < list->count; ++k) {
            if (list->codes[k] == ARCHIVE_PARTLY_LOADED) continue;
            char code_text[CODE_TEXT_SIZE];
            error_code_text(list->codes[k], code_text);
            const char* item =
                list->texts != nullptr && list->texts[k] != nullptr ? list->texts[k] : "";
            exporter_message(MESSAGE_MODEL_FILE_REPORT_ROW, 0, item, code_text);
        }
    }
    model_status_list_release(list);
}

// ---- Records -----------------------------------------------------------------------------------
template <typename Element>
std::int32_t elements_add(neutral_entity* entity, const attribute_descriptor& descriptor,
                          std::int32_t count, Element** first_out) {
    // The resize has to come first, since it makes the elements that are then asked for. Elements
    // are numbered from 1. If the resize fails, first_out is left untouched.
    const std::int32_t status = neutral_attr_resize(entity, &descriptor, count);
    if (status != NEUTRAL_OK) return status;
    return neutral_attr_element(entity, &descriptor, 1, first_out);
}

// Calls fill with each element's number, from 1 to count, and stops at the first failure, which it
// returns. A caller that reads from an array must use n - 1. Element cannot be deduced from the
// arguments and has to be named in the call.
template <typename Element, typename Fill>
std::int32_t elements_fill(neutral_entity* entity, const attribute_descriptor& descriptor,
                           std::int32_t count, Fill fill) {
    std::int32_t status = neutral_attr_resize(entity, &descriptor, count);
    for (std::int32_t n = 1; status == NEUTRAL_OK && n <= count; ++n) {
        Element* element = nullptr;
        status = neutral_attr_element(entity, &descriptor, n, &element);
        if (status == NEUTRAL_OK) fill(n, element);
    }
    return status;
}

// The model name record: the three text pairs and the converters' data for the input name.
std::int32_t model_name_record(const char* name, std::int32_t list_index) {
    model_text_request(TEXT_REQUEST_FIRST, TEXT_REQUEST_SECOND);
    neutral_entity* record = nullptr;
    std::int32_t status = neutral_entity_create(4, &record);
    if (status == NEUTRAL_OK) status = neutral_entity_set_link(record, 0);
    model_name_texts* texts = nullptr;
    if (status == NEUTRAL_OK) status = elements_add(record, nattr_model_name_texts, 1, &texts);
    if (status != NEUTRAL_OK) return status;
    // copy_bounded writes only the text and its end, so the clearing gives the rest of each field,
    // and any pair that is not filled, a defined content.
    std::memset(texts->text, 0, sizeof texts->text);
    const std::int32_t pairs = model_text_pairs();
    for (std::int32_t n = 1; n <= pairs; ++n) {
        char first[MODEL_SHORT_TEXT_LENGTH + 1];
        char second[MODEL_SHORT_TEXT_LENGTH + 1];
        model_text_pair(n, first, second);
        // Pair n starts at (n - 1) strides, with its second text at a fixed offset inside the
        // stride. Each copy is limited to its own part, so a long first text is cut instead of
        // running into the second.
        char* at = texts->text + MODEL_NAME_PAIR_STRIDE * (n - 1);
        copy_bounded(at, first, MODEL_NAME_SECOND_OFFSET);
        copy_bounded(at + MODEL_NAME_SECOND_OFFSET, second,
                     MODEL_NAME_PAIR_STRIDE - MODEL_NAME_SECOND_OFFSET);
    }
    model_file_kind* kind = nullptr;
    status = elements_add(record, nattr_model_file_kind, 1, &kind);
    if (status != NEUTRAL_OK) return status;
    status = model_name_record_fill(name, kind);
    if (status != 0) return status;
    // The record enters the model's list only here, after all its parts are filled. A failure
    // above returns before this and leaves no half-filled record in the list.
    return neutral_entity_move(list_index, record);
}

// ---- Statistics ------------------------------------------------------------------------------
std::int32_t lines_count(char* const* lines) {
    std::int32_t count = 0;
    while (lines != nullptr && lines[count] != nullptr) ++count;
    return count;
}

// The n-th line (from 0) of a catalogue list, or the fallback.
const char* line_at(char* const* lines, std::int32_t n, const char* fallback) {
    // An index of -1, which statistics_print uses for a class without a name map, ends in the
    // fallback like one past the end.
    return n >= 0 && n < lines_count(lines) ? lines[n] : fallback;
}

// The counter index is also the line number in the catalogue list, both from 0. Subtypes that did
// not occur get no row, and one without a line is shown with an empty name.
void subtype_lines(const std::int32_t* counters, std::int32_t count, std::int32_t list_number) {
    char* const* names = message_lines_find(list_number);
    for (std::int32_t n = 0; n < count; ++n)
        if (counters[n] > 0)
            exporter_message(MESSAGE_COUNT_ROW, 0, line_at(names, n, ""), counters[n]);
}

void statistics_print(const char* name) {
    const conversion_statistics& counts = process_state.statistics;
    char* const* default_names = message_lines_find(MESSAGE_COUNT_OTHER_ENTITIES);
    char* const* class_names = message_lines_find(MESSAGE_ENTITY_NAMES);
    const char* default_name = line_at(default_names, 0, CLASS_NAME_UNKNOWN);
    const std::int32_t* name_map = class_name_map();
    exporter_message(MESSAGE_ENTITIES_CONVERTED, 0, name);
    std::int32_t total = 0;
    for (std::int32_t class_code = 0; class_code < STATISTICS_CLASSES; ++class_code) {
        const std::int32_t count = counts.classes[class_code];
        if (count <= 0) continue;
        const std::int32_t index = name_map != nullptr ? name_map[class_code] : -1;
        const char* class_name = line_at(class_names, index, default_name);
        // These three classes are broken down by subtype: the class name becomes a heading without
        // a number, and the rows beneath it carry the counts.
        if (class_code == CLASS_NOTE.value || class_code == CLASS_DIMENSION.value ||
            class_code == CLASS_COMPOUND.value) {
            exporter_message(MESSAGE_COUNT_HEADING, 0, class_name);
            if (class_code == CLASS_NOTE.value)
                subtype_lines(counts.class25, CLASS25_SUBTYPES, MESSAGE_NOTE_NAMES);
            if (class_code == CLASS_DIMENSION.value)
                subtype_lines(counts.class26, CLASS26_SUBTYPES, MESSAGE_DIMENSION_NAMES);
            if (class_code == CLASS_COMPOUND.value)
                subtype_lines(counts.class70, CLASS70_SUBTYPES, MESSAGE_COMPOUND_NAMES);
        } else {
            exporter_message(MESSAGE_COUNT_ROW, 0, class_name, count);
        }
        // The class count is added, not the sum of the rows. conversion_count counts a class even
        // when the subtype is out of range, so 5 notes of which 1 has an unknown subtype show rows
        // adding up to 4 but count as 5 here.
        total += count;
    }
    exporter_message(MESSAGE_COUNT_TOTAL, 0, total);
}

// ---- The loop over the inputs ------------------------------------------------------------------
void date_time_message(std::int32_t number) {
    char date[DATE_TIME_TEXT_SIZE];
    char time[DATE_TIME_TEXT_SIZE];
    date_time_text(date, time);
    exporter_message(number, 0, date, time);
}

// Conversion, derived-entity pass and writing of one input, advancing the stage as each starts
// its successor.
void input_steps(std::int32_t index, const char* prefix, const char* input, const char* output,
                 std::int32_t* status, std::int32_t* stage) {
    // A status that is already set, from preparing the store, skips the conversion. Stage and
    // status are the caller's variables, because they must still be readable after a jump out of
    // this function.
    if (*status == 0) {
        *status = exporter_convert_input(prefix, input);
        *stage = 1;
        if (*status == 0) {
            exporter_message(MESSAGE_RESOLVING, 0);
            // Set before the derived-entity pass, so that exporter_current_index already answers
            // this input while the pass runs. An input whose conversion fails does not get this
            // far and leaves the earlier index in place.
            process_state.current_index = index;
            (void)derived_pass_run(driver_fixed_name());
            *stage = 2;
        }
    }
    // A conversion that failed in the ordinary way has given its own message by now, so the input
    // ends here without a drawing.
    if (*status != 0) return;
    // A drawing that cannot be written is a failed input, not a quiet one.
    *status =
        output != nullptr && output[0] != '\0' ? exporter_write_output(output) : DXF_CANNOT_OPEN;
    *stage = 3;
    // An input without an output name arrives here too, since it was given DXF_CANNOT_OPEN without
    // a write being tried.
    if (*status != 0) exporter_message(MESSAGE_INPUT_DRAWING_NOT_WRITTEN, 0);
}

// The stage is the number of steps already finished, so it names the one that was interrupted: 0
// for the conversion, 1 for the derived-entity pass, 2 for the writing.
void stage_report(std::int32_t stage) {
    switch (stage) {
        case 0:
            exporter_message(MESSAGE_STOPPED_IN_CONVERSION, 0);
            // A jump past exporter_convert_input also passes its own closing of the model, so that
            // is made up for here.
            input_model_close();
            break;
        case 1:
            exporter_message(MESSAGE_STOPPED_IN_RESOLUTION, 0);
            break;
        case 2:
            exporter_message(MESSAGE_STOPPED_IN_WRITING, 0);
            input_model_close();
            break;
        default:
            exporter_message(MESSAGE_INPUT_DRAWING_NOT_WRITTEN, 0);
            break;
    }
}

std::int32_t input_process(std::int32_t index, const char* prefix, const char* input,
                           const char* output) {
    // The store is reset before anything of this input is put into it. A failure does not return
    // at once: the messages and the clean-up below still run, and input_steps skips the work.
    std::int32_t status = neutral_store_reset();
    std::int32_t stage = 0;
    exporter_message(MESSAGE_RULE, 0);
    date_time_message(MESSAGE_STARTED_AT);
    if (prefix[0] != '\0') exporter_message(MESSAGE_TEXT, 0, prefix);
    exporter_message(MESSAGE_INPUT, 0, input);
    (void)neutral_list_set_name(1, input);
    status_keep_first(status, neutral_list_set_name(2, input));
    if (status != 0) exporter_message(MESSAGE_NEUTRAL_STORE_STATUS, 0, status);

    // Without its copy a name would stay the previous input's: then the messages name none.
    if (exporter_current_names_set(0, input) == 0 ||
        exporter_current_names_set(1, output != nullptr ? output : "") == 0)
        exporter_current_names_free();
    bool unwound = false;
    // Two nets are nested. The inner guard catches an error jump and sets unwound, and the section
    // then ends normally. If the store itself ends the section, unwound stays false and only
    // finished tells of it, so both are tested.
    const bool finished = store_recovery_section([&] {
        unwound = !guard_jump([&] { input_steps(index, prefix, input, output, &status, &stage); });
    });
    if (!finished || unwound) {
        // The status can still be 0 at this point, for example when the conversion succeeded and
        // the writer was interrupted, so the failure is set explicitly.
        status = 1;
        stage_report(stage);
    }
    if (status != 0) {
        ++process_state.inputs_failed;
        // What a failed conversion left behind does not reach the next input.
        filter_release();
        // exporter_convert_model releases the filter only at its normal end, and the instance
        // table is freed by the submodel step, which a failed main model never reaches.
        instance_table_free();
    }
    exporter_current_names_free();
    status_keep_first(status, neutral_store_teardown());
    date_time_message(MESSAGE_FINISHED_AT);
    return status;
}

// The drawing's file as the run compares it with the drawings it wrote before: its absolute name
// with "." and ".." resolved, so that two spellings of one file are seen as one.
std::string drawing_file_key(const char* output) {
    // The form with an error code does not throw. The normalising works on the text alone, so the
    // file need not exist and links are not followed: in /work, "out/../a.dxf" and "a.dxf" both
    // become "/work/a.dxf".
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(output, failed);
    return failed ? std::string(output) : absolute.lexically_normal().string();
}

// A drawing written earlier in the run, and the input it was written for.
struct WrittenDrawing {
    std::string file;   // drawing_file_key of its name
    std::string input;  // the input's name as the input list gives it
};

// The input whose drawing was written to the same file earlier in the run, or null.
const WrittenDrawing* drawing_written_before(const std::vector<WrittenDrawing>& written,
                                             const char* output) {
    // Without an output name there is nothing to replace. Such an input goes on to input_steps,
    // which fails it.
    if (output == nullptr || output[0] == '\0') return nullptr;
    const std::string file = drawing_file_key(output);
    // The result points into the vector, so it holds only until the next push_back. The caller is
    // done with it before it adds a drawing.
    for (const WrittenDrawing& drawing : written)
        if (drawing.file == file) return &drawing;
    return nullptr;
}

// An input whose drawing would replace one this run wrote: it fails without being converted,
// and the earlier drawing stays as it was.
void input_refuse_replacing(const char* input, const char* output, const WrittenDrawing& earlier) {
    // Prints the same rule and input lines as input_process, so that the refused input has its own
    // block in the messages. The neutral store is not touched.
    exporter_message(MESSAGE_RULE, 0);
    exporter_message(MESSAGE_INPUT, 0, input);
    exporter_message(MESSAGE_DRAWING_TAKEN, 0, output, earlier.input.c_str(), input);
    ++process_state.inputs_failed;
}

}  // namespace

// ======== The run ===============================================================================
std::int32_t exporter_process_inputs() {
    // Both results are cleared here, and not at the end, so that the caller can ask for them after
    // the run has returned.
    process_state.inputs_failed = 0;
    process_state.nothing_converted = 0;
    param_table* root = param_root_table();
    char** inputs = param_get_list(root, PARAM_INPUT_SELECT);
    const std::int32_t count = text_list_count(inputs);
    if (count == 0) {
        exporter_message(MESSAGE_NOTHING_TO_CHOOSE, 1);
        text_list_free(&inputs);
        // Outside the menu there is no second choice: a run whose input named no model fails.
        if (exporter_interactive_get() != 1) {
            char* pattern = param_get_string(root, PARAM_INPUT_NAME);
            exporter_message(MESSAGE_NO_MODEL_NAMED, 0, pattern != nullptr ? pattern : "");
            std::free(pattern);
            // The return value is 0 in this case too, so a caller learns of the empty run only
            // through exporter_nothing_converted.
            process_state.nothing_converted = 1;
        }
        return 0;
    }
    char** outputs = param_get_list(root, PARAM_OUTPUT_NAMES);
    const std::int32_t output_count = text_list_count(outputs);
    char* prefix = param_get_string(root, PARAM_PRINT_PREFIX);
    // Holds the result of the latest input and is no summary: if the first input fails and the
    // second succeeds, the function returns 0. The number of failures is kept apart, for
    // exporter_inputs_failed.
    std::int32_t status = 0;
    std::vector<WrittenDrawing> written;
    for (std::int32_t index = 0; index < count; ++index) {
        // The output list may be shorter than the input list. An input beyond its end is still
        // converted but fails for want of a drawing name.
        const char* output = index < output_count ? outputs[index] : nullptr;
        if (const WrittenDrawing* earlier = drawing_written_before(written, output)) {
            input_refuse_replacing(inputs[index], output, *earlier);
            status = 1;
            continue;
        }
        status = input_process(index, prefix, inputs[index], output);
        // Only drawings that were really written are remembered, so a later input may use the
        // output name of one that failed.
        if (status == 0 && output != nullptr && output[0] != '\0')
            written.push_back({drawing_file_key(output), inputs[index]});
    }
    std::free(prefix);
    text_list_free(&outputs);
    text_list_free(&inputs);
    return status;
}

std::int32_t exporter_inputs_failed() {
    return process_state.inputs_failed;
}

std::int32_t exporter_nothing_converted() {
    return process_state.nothing_converted;
}

std::int32_t exporter_current_names_set(std::int32_t kind, const char* text) {
    if ((kind != 0 && kind != 1) || text == nullptr) return 0;
    // The copy is made before the old text is freed. So the text may be the kept name itself, and
    // when memory runs out the old name is still there.
    char* copy = text_copy(text);
    if (copy == nullptr) return 0;
    char*& kept = kind == 0 ? process_state.current_input : process_state.current_output;
    std::free(kept);
    kept = copy;
    return 1;
}

// The caller gets a heap copy of its own and frees it. For an unknown kind, a name that is not set
// or a failed copy, the result is 0 and the pointer null.
std::int32_t exporter_current_names_get(std::int32_t kind, char** out) {
    *out = nullptr;
    if (kind != 0 && kind != 1) return 0;
    const char* kept = kind == 0 ? process_state.current_input : process_state.current_output;
    if (kept == nullptr) return 0;
    *out = text_copy(kept);
    return *out != nullptr ? 1 : 0;
}

// The pointers are cleared after the free, so a second call does nothing and
// exporter_current_names_get reports that there is no name.
void exporter_current_names_free() {
    std::free(process_state.current_input);
    std::free(process_state.current_output);
    process_state.current_input = nullptr;
    process_state.current_output = nullptr;
}

std::int32_t exporter_current_index() {
    return process_state.current_index;
}

// Is 1 from the start of exporter_convert_input until the submodels begin. After a main model that
// failed it stays 1, since only exporter_convert_submodels clears it.
std::int32_t exporter_main_model() {
    return process_state.main_model;
}

// ======== One input =============================================================================
void exporter_conversion_hook() {}

// Whatever code a step gives, the answer is only 0 or 1. The guard yields true when the body ran
// to its end, even with a failed status, and false when an error jumped out of it, so the two
// kinds of failure take separate paths below.
std::int32_t exporter_convert_input(const char* /*prefix*/, const char* input_name) {
    // The options, the missing-model count and the error count start afresh for each input, so
    // nothing that one input sets or uses up changes the next.
    conversion_options_reset();
    exporter_conversion_hook();
    process_state.main_model = 1;
    process_state.models_missing = 0;
    entity_error_count_reset();
    std::int32_t status = 0;
    if (guard_jump([&] {
            // List 1 is the main model's; input_process has given it the input's name.
            status = exporter_convert_model(1, input_name);
            if (status == 0)
                status = exporter_convert_submodels();
            else
                exporter_message(MESSAGE_MODEL_NOT_CONVERTED, 1, input_name);
            // A model that failed is closed too, so that it is not left open for the next input.
            input_model_close();
        })) {
        // exporter_convert_submodels always answers 0, so a referenced model that did not load
        // shows only in this count. Without the test the input would pass as converted with parts
        // of it absent.
        if (status == 0 && process_state.models_missing > 0) {
            exporter_message(MESSAGE_INPUT_NOT_CONVERTED, 0, MODELS_MISSING);
            status = 1;
        }
        return status != 0 ? 1 : 0;
    }
    // The report comes before the clean-up because it reads the last error, which the calls below
    // could replace. The final close has its own guard, since an error there would otherwise jump
    // out of this handler.
    report_input_failure();
    filter_release();
    instance_table_free();
    (void)guard_jump([] { input_model_close(); });
    return 1;
}

std::int32_t exporter_convert_input_entry(const char* prefix, const char* input_name) {
    return exporter_convert_input(prefix, input_name);
}

// Converts one model into the list of that index. The list's kind decides how the model is opened:
// kind 1 is looked up as a referenced model, any other kind is opened by its name. Opening makes
// the model current, and the settings, the filter and the walk below work on that one.
std::int32_t exporter_convert_model(std::int32_t list_index, const char* name) {
    ProcessState& s = process_state;
    s.statistics = {};
    // The default texts are put back for each model, so that one that supplies none does not show
    // those of the model before it.
    copy_bounded(s.settings_first, SETTINGS_FIRST_TEXT, sizeof s.settings_first);
    copy_bounded(s.settings_second, SETTINGS_SECOND_TEXT, sizeof s.settings_second);

    std::int32_t kind = 0;
    std::int32_t status = neutral_list_kind(list_index, &kind);
    if (status != NEUTRAL_OK) {
        exporter_message(MESSAGE_NEUTRAL_STORE_STATUS, 0, status);
        return status;
    }
    status = kind == 1 ? model_open_referenced(name) : model_open_main(name, list_index);
    if (status != 0) return status;

    (void)model_settings_record(list_index);
    // A model of kind 1 goes on with the instance table of the model that led to it.
    // exporter_convert_submodels frees the table after the last of them.
    if (kind != 1) instance_table_init();
    filter_setup();
    (void)model_top_entities(name, list_index);
    model_name_count_total();

    const std::int32_t iteration = model_current();
    entity_tag object = 0;
    // Tag 0 both starts and ends the walk, so object has to be 0 before the first call.
    for (model_walk_next(iteration, &object); object != 0; model_walk_next(iteration, &object)) {
        const entity_tag entity = object;
        // The guard covers a single object, so that a failure costs only that object. A status
        // returned without a jump is dropped, and the walk goes on in both cases.
        if (!guard_jump([&] {
                neutral_entity* out = nullptr;
                if (entity_filter(entity) != 0) (void)entity_convert(entity, list_index, &out);
            }))
            entity_failure_report(entity, name);
    }
    // Linking waits until the walk has gone through all objects and is done for a list of kind 0
    // only. A failure is reported but does not fail the model.
    if (kind == 0 && option_group_link_get() != 0 && !guard_jump([] { group_members_link(); }))
        report_grouping_failure();
    filter_release();
    statistics_print(name);
    // Objects that failed do not change this result: only a list without a kind or a model that
    // does not open makes it nonzero. Too many failures end in exporter_abort, through
    // entity_error_text.
    return 0;
}

// Works in two rounds. The first converts the referenced models (kind 1) while the main model's
// instance table still exists. The second takes each model of kind 3, which makes its own table,
// together with the referenced models it brings in.
std::int32_t exporter_convert_submodels() {
    process_state.main_model = 0;
    // The -1 keeps both loops from starting if the call gives no first list.
    std::int32_t first = -1;
    std::int32_t count = 0;
    (void)neutral_submodel_lists(&first, &count);
    char name[NEUTRAL_NAME_LENGTH + 1];
    auto kind_of = [](std::int32_t index) {
        std::int32_t kind = -1;
        return neutral_list_kind(index, &kind) == NEUTRAL_OK ? kind : -1;
    };
    // The end is found by asking for the next name and not from count, so lists that a conversion
    // adds behind the last one are visited as well.
    for (std::int32_t index = first; index >= 0 && neutral_list_get_name(index, name) == 0; ++index)
        if (kind_of(index) == 1) (void)exporter_convert_model(index, name);
    // Must come after the last model of the first round and before the second, in which every
    // model of kind 3 that opens sets up a new table.
    instance_table_free();

    for (std::int32_t index = first; index >= 0 && neutral_list_get_name(index, name) == 0;
         ++index) {
        // Lists of kind 1 are passed over here, as they were converted either in the first round
        // or by the inner loop below.
        if (kind_of(index) != 3) continue;
        // The list count before the conversion is used as the index of the first list that the
        // conversion adds, so the inner loop sees only the new ones.
        const std::int32_t remembered = neutral_list_count();
        (void)exporter_convert_model(index, name);
        char referenced[NEUTRAL_NAME_LENGTH + 1];
        // The new referenced models are converted at once, because they need the instance table of
        // this model, which is freed right after them.
        for (std::int32_t made = remembered; neutral_list_get_name(made, referenced) == 0; ++made)
            if (kind_of(made) == 1) (void)exporter_convert_model(made, referenced);
        instance_table_free();
    }
    // The results of the single models are dropped. Referenced models that did not load reach the
    // input's result through models_missing.
    return 0;
}

// ======== Opening models ========================================================================
std::int32_t model_search_setup() {
    const char* text = model_search_text();
    if (text == nullptr) return 1;
    char** parts = text_split(SEARCH_SEPARATORS, text);
    const std::int32_t count = text_list_count(parts);
    // A text made up of separators alone has no parts and is answered like an absent one.
    if (count == 0) return 1;
    std::int32_t record = 0;
    const std::int32_t status = model_search_set(count, parts, &record);
    text_list_free(&parts);
    return status;
}

// Sets the search options, then tries to open the model, a submodel of kind 3 first in the
// configured directory. Trouble with the options is reported but does not stop the opening.
std::int32_t model_open_main(const char* name, std::int32_t list_index) {
    model_open_options options;
    if (model_open_options_get(&options) != 0) {
        exporter_message(MESSAGE_OPEN_OPTIONS_NOT_READ, 0);
    } else if (model_search_enabled() != 0) {
        std::int32_t mode = model_search_mode();
        if (mode == 1) {
            const std::int32_t result = model_search_setup();
            if (result != 0) {
                exporter_message(MESSAGE_MODEL_SEARCH_OFF, 0,
                                 SEARCH_FAILURES[result == 1   ? 0
                                                 : result == 2 ? 1
                                                               : 2]);
                // Without usable search texts mode 1 has nothing to search, so the model is opened
                // with mode 0.
                mode = 0;
            }
        }
        // The record was read from the current options first, so the fields not set here go back
        // with the values they had.
        options.search_mode = mode;
        options.option_a = model_open_option_a();
        options.option_b = model_open_option_b();
        options.option_c = model_open_option_c();
        options.option_d = model_open_option_d();
        if (model_open_options_set(&options) != 0)
            exporter_message(MESSAGE_OPEN_OPTIONS_NOT_STORED, 0);
    }

    bool failed = false;
    OpenAttempt attempt;
    bool taken = false;
    std::int32_t kind = 0;
    const char* directory = nullptr;
    // All parts must hold: the list is of kind 3, the variable resolves without an error, and the
    // directory is not empty. Otherwise the name is opened just as it stands.
    if (neutral_list_kind(list_index, &kind) == NEUTRAL_OK && kind == 3 &&
        resolve_file_guarded(SUBMODEL_DIRECTORY_VARIABLE, &directory) == 0 &&
        directory != nullptr && directory[0] != '\0') {
        std::string path = directory;
        // The directory may be given with or without its last slash: "/subs" and "/subs/" both
        // make "/subs/part" of the name "part".
        if (path.back() != '/') path += '/';
        path += name;
        attempt = open_attempt(path.c_str());
        failed = attempt.unwound;
        taken = attempt.status == 0 && attempt.probe != MODEL_PROBE_UNUSABLE;
        // The second attempt overwrites this one, so its list has to be freed now. Its items are
        // not shown.
        if (!taken) model_status_list_release(&attempt.list);
    }
    if (!taken) {
        attempt = open_attempt(name);
        failed = failed || attempt.unwound;
    }
    status_list_report(&attempt.list);
    std::int32_t status = attempt.status;
    if (status != 0) {
        char status_text[CODE_TEXT_SIZE];
        error_code_text(status, status_text);
        // Only the generic error takes the report's own text, since its code would tell nothing.
        // Any other status is shown by its code text, as is a generic error without a text.
        const char* reason = status == GENERIC_ERROR_CODE ? failure_reason(status) : nullptr;
        exporter_message(MESSAGE_INPUT_NOT_OPENED, 0, name,
                         reason != nullptr ? reason : status_text);
    }
    if (attempt.probe == MODEL_PROBE_UNUSABLE) status = MODEL_UNUSABLE;
    // A jump in the first attempt counts even if the second opened the model: 1 | 0 gives 1. It
    // does not disturb the unusable status, because -49 is odd and -49 | 1 is still -49.
    return (failed ? 1 : 0) | status;
}

// A model of the session of that name, or else the model file that the current model refers to
// by that name, found only by its base name beside the current model's file: a name that came
// with model data is never opened as it stands. One that cannot be loaded fails the input.
std::int32_t model_open_referenced(const char* name) {
    // Handle 0 means that the session has no model of that name, and only then is a file looked
    // for.
    std::int32_t handle = model_handle_by_name(name);
    const std::int32_t status = handle != 0 ? 0 : referenced_model_open(name, &handle);
    if (status == 0) {
        // The conversion that follows asks for the current model, so finding the handle is not
        // enough.
        model_make_current(handle);
        return 0;
    }
    exporter_model_missing(name);
    return status;
}

void exporter_model_missing(const char* name) {
    exporter_message(MESSAGE_REFERENCED_MODEL_NOT_OPENED, 0, name != nullptr ? name : "");
    // This count is what makes exporter_convert_input fail the input at its end. The conversion
    // itself goes on, so that further missing models are named in the same run.
    ++process_state.models_missing;
}

// ======== Model records and top-level entities ==================================================
std::int32_t model_settings_record(std::int32_t list_index) {
    ProcessState& s = process_state;
    // The arrays start at zero, so a setting that the model services leave out is recorded as 0.
    std::int16_t values[MODEL_SETTINGS_VALUES] = {};
    double reals[MODEL_SETTINGS_REALS] = {};
    model_settings_data(values, reals, s.settings_first, s.settings_second);
    // The end is set at the last position in case a text fills its buffer completely. A shorter
    // text is not changed by it.
    s.settings_first[MODEL_SETTINGS_TEXT_LENGTH] = '\0';
    s.settings_second[MODEL_SETTINGS_TEXT_LENGTH] = '\0';
    std::int16_t second_values[MODEL_SETTING_CODES] = {};
    double second_real = 0.0;
    model_settings_values(second_values, &second_real);

    neutral_entity* record = nullptr;
    std::int32_t status = neutral_entity_create(3, &record);
    if (status != NEUTRAL_OK) return status;
    // Each element carries its own number beside its value, so values[0] is stored with number 1.
    // Codes put the number first, reals put it second.
    status = elements_fill<neutral_setting_code>(
        record, nattr_main_setting_codes, MODEL_SETTINGS_VALUES,
        [&](std::int32_t n, auto* element) {
            *element = {static_cast<std::int16_t>(n), values[n - 1]};
        });
    if (status == NEUTRAL_OK)
        status = elements_fill<neutral_setting_real>(
            record, nattr_main_setting_reals, MODEL_SETTINGS_REALS,
            [&](std::int32_t n, auto* element) {
                *element = {reals[n - 1], static_cast<std::int16_t>(n)};
            });
    if (status == NEUTRAL_OK)
        status = elements_fill<neutral_setting_name>(
            record, nattr_setting_names, 2, [&](std::int32_t n, auto* element) {
                // The record needs its own copy in the store, because the two buffers are filled
                // again for the next model.
                const char* copy = nullptr;
                const std::int32_t copied =
                    neutral_text_copy(n == 1 ? s.settings_first : s.settings_second, &copy,
                                      MODEL_SETTINGS_TEXT_LENGTH);
                assert(copied == NEUTRAL_OK && "a copy that finds no room unwinds instead");
                (void)copied;
                *element = {copy, static_cast<std::int16_t>(n)};
            });
    if (status == NEUTRAL_OK)
        status = elements_fill<neutral_setting_code>(
            record, nattr_setting_codes, MODEL_SETTING_CODES, [&](std::int32_t n, auto* element) {
                *element = {static_cast<std::int16_t>(n), second_values[n - 1]};
            });
    if (status == NEUTRAL_OK)
        status = elements_fill<neutral_setting_real>(record, nattr_setting_reals, 1,
                                                     [&](std::int32_t, auto* element) {
                                                         *element = {second_real, 1};
                                                     });
    if (status != NEUTRAL_OK) return status;
    return neutral_entity_move(list_index, record);
}

// Converts what the model has outside the walk. The conversions here have no guard of their own:
// an error that jumps ends the whole input in exporter_convert_input, not just one entity as in
// the walk.
std::int32_t model_top_entities(const char* name, std::int32_t list_index) {
    model_services_prepare();
    const std::int32_t handle = model_handle_by_name(name);
    tolerance_init(handle);  // the export tolerance in the model's units
    std::int32_t pending_list = 0;
    std::int32_t pending = 0;
    // Pending items are dealt with before the first entity is converted. The list is freed even
    // when it holds none.
    model_pending_items(handle, &pending_list, &pending);
    if (pending > 0) {
        exporter_message(MESSAGE_PENDING_ITEMS_START, 0);
        std::int32_t processed = 0;
        (void)model_pending_process(handle, pending, pending_list, 0, 1, &processed);
        exporter_message(MESSAGE_PENDING_ITEMS_DONE, 0);
    }
    model_list_free(pending_list);

    // A step that returns a failure does not stop the ones after it. The status is collected for
    // the caller, and exporter_convert_model does not use it.
    std::int32_t status = 0;
    neutral_entity* out = nullptr;
    entity_tag frame = 0;
    model_frame_entity(&frame);
    if (frame != 0) status_keep_first(status, entity_convert(frame, list_index, &out));
    entity_tag first = 0;
    model_entity_next(&first, MODEL_KIND_FIRST);
    if (first != 0) status_keep_first(status, entity_convert(first, list_index, &out));
    entity_tag top = 0;
    // The loop starts with tag 0 and ends when 0 comes back, so a model without such entities
    // passes through without a conversion.
    for (model_entity_next(&top, MODEL_KIND_TOP); top != 0; model_entity_next(&top, MODEL_KIND_TOP))
        status_keep_first(status, entity_convert(top, list_index, &out));
    status_keep_first(status, model_level_step(list_index, &out));

    (void)model_name_record(name, list_index);

    status_keep_first(status, model_level_step_b());
    status_keep_first(status, model_level_step_c());
    // One of the three options is enough to call for this step, and with none of them it is left
    // out.
    if (conversion_option_b_get() != 0 || conversion_option_c_get() != 0 ||
        conversion_option_h_get() != 0)
        status_keep_first(status, model_level_step_d());
    return status;
}

std::int32_t model_name_count_total() {
    std::int32_t total = 0;
    char name[MODEL_ENUM_NAME_LENGTH + 1];
    std::int32_t cursor = 0;
    while (name_enum_next(&cursor, name) == 0) total += name_item_count(name);
    // Kept in the state as well as returned, since exporter_convert_model ignores the return value
    // and later readers use the getter.
    process_state.name_count_total = total;
    return total;
}

std::int32_t model_name_count_total_get() {
    return process_state.name_count_total;
}

// ======== The walk and its failures =============================================================
void model_walk_next(std::int32_t iteration, entity_tag* object) {
    // Works on a copy of the position, so that the caller's object changes only after the guard
    // has ended.
    entity_tag next = *object;
    if (!guard_jump([&] {
            do {
                // The first call has no position and passes null, which starts the enumeration.
                // Objects of other kinds are skipped until an entity or the end is reached.
                next = model_object_next(iteration, next != 0 ? &next : nullptr);
            } while (next != 0 && model_entity_kind_code(&next) != MODEL_KIND_ENTITY);
        })) {
        // A walk that broke off cannot be continued from its position, so 0 ends the caller's
        // loop. What was converted before remains.
        report_walk_failure();
        next = 0;
    }
    *object = next;
}

void entity_failure_report(entity_tag entity, const char* text) {
    // The entity has just caused an error, so each question about it has its own guard. One that
    // fails leaves its starting value, and the report goes out with what is known.
    std::int32_t class_code = 0;
    std::int32_t subclass = 0;
    bool reference = false;
    (void)guard_jump([&] { class_code = model_entity_class(&entity); });
    (void)guard_jump([&] { subclass = model_entity_subclass(&entity); });
    (void)guard_jump([&] { reference = entity_reference_test(&entity); });

    char model[MODEL_NAME_LENGTH + 1] = "";
    // A reference is reported with the model it refers to, any other entity with the name passed
    // in, or with the current model's when there is none. If that yields nothing, the fixed text
    // below stands in.
    if (reference)
        (void)guard_jump([&] { model_name(reference_model(&entity), model); });
    else if (text != nullptr && text[0] != '\0')
        copy_bounded(model, text, sizeof model);
    else
        (void)guard_jump([&] { model_name(model_current(), model); });
    if (model[0] == '\0') copy_bounded(model, MODEL_NAME_UNKNOWN, sizeof model);

    const char* error = entity_error_text();
    // Class 0 means that the class could not be found out, so the shorter message without class
    // and subclass is used.
    if (class_code != 0)
        exporter_message(MESSAGE_ENTITY_NOT_CONVERTED, 0, entity, class_code, subclass, model,
                         error);
    else
        exporter_message(MESSAGE_ENTITY_OF_MODEL_NOT_CONVERTED, 0, entity, model, error);
}

const char* entity_error_text() {
    // The count is raised before the test, so a number of failures equal to the limit is still
    // accepted and the next one aborts. Opening, walk, grouping and input failures draw on the
    // same count as single entities, because their reports fetch the text here too.
    if (++process_state.error_count > ENTITY_FAILURE_LIMIT) exporter_abort(ENTITY_FAILURE_ABORT);
    const char* text = failure_reason(last_error_code());
    return text != nullptr ? text : NO_ERROR_TEXT;
}

void entity_error_count_reset() {
    process_state.error_count = 0;
}

void report_open_failure(const char* name) {
    exporter_message(MESSAGE_MODEL_NOT_OPENED, 0, name, entity_error_text());
}
void report_walk_failure() {
    exporter_message(MESSAGE_WALK_STOPPED, 0, entity_error_text());
}
void report_grouping_failure() {
    exporter_message(MESSAGE_GROUP_MEMBERS_NOT_LINKED, 0, entity_error_text());
}
void report_input_failure() {
    exporter_message(MESSAGE_INPUT_NOT_CONVERTED, 0, entity_error_text());
}

// ======== Statistics ============================================================================
const conversion_statistics& conversion_statistics_get() {
    // This is the live state and not a copy: the next exporter_convert_model sets it back to zero.
    return process_state.statistics;
}

// A class outside the table is ignored. A known class is counted before its subtype is looked at,
// so an unexpected subtype loses its row but not its place in the total.
void conversion_count(std::int32_t class_code, std::int32_t subtype) {
    conversion_statistics& counts = process_state.statistics;
    if (class_code < 0 || class_code >= STATISTICS_CLASSES) return;
    counts.classes[class_code]++;
    if (class_code == CLASS_NOTE.value && subtype >= 1 && subtype <= CLASS25_SUBTYPES)
        counts.class25[subtype - 1]++;
    if (class_code == CLASS_DIMENSION.value && subtype >= 1 && subtype <= CLASS26_SUBTYPES)
        counts.class26[subtype - 1]++;
    // Compound subtypes count from 0, those of notes and dimensions from 1: subtype 1 of a note
    // and subtype 0 of a compound both go to the first counter of their table.
    if (class_code == CLASS_COMPOUND.value && subtype >= 0 && subtype < CLASS70_SUBTYPES)
        counts.class70[subtype]++;
}

// Edges are kept apart from the classes, so they do not enter the total that statistics_print
// shows.
void conversion_edge_count() {
    process_state.statistics.edges++;
}
