// The in-memory model-data service of the conversion road's tests (test_model_service.h).
#include "testsupport/test_model_service.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "entitydb/entitydb.h"
#include "export/convert/derived.h"
#include "export/neutral/neutral_attrs.h"
#include "export/params/xutil.h"
#include "runtime/report.h"
#include "startup/startup.h"

namespace testmodel {

namespace {

// File-scope state, because the converters and the output observer are plain functions without
// captures and can reach the service, the kept lines and the hook only from here.
Service* active_service = nullptr;
std::vector<std::string> transcript_lines;
void (*transcript_hook)(const std::string& line) = nullptr;

// The limit leaves out the terminator, so the target needs limit + 1 characters: with limit 3,
// "abcd" is stored as "abc" and a zero in the fourth place. Longer text is cut without a report.
void copy_text(char* to, const std::string& from, std::size_t limit) {
    const std::size_t length = std::min(from.size(), limit);
    std::memcpy(to, from.data(), length);
    to[length] = '\0';
}

// Points of the test entities: a point at (tag, 0, 0), a line from there to (tag, 1, 0).
std::int32_t points_add(neutral_entity* entity, entity_tag tag, std::int32_t count) {
    // Elements are numbered from 1 while y starts at 0, hence n - 1.0: for tag 7 and count 2,
    // element 1 becomes (7, 0, 0) and element 2 becomes (7, 1, 0). The first status that is not
    // NEUTRAL_OK ends the loop and is returned.
    std::int32_t status = neutral_attr_resize(entity, &nattr_points, count);
    for (std::int32_t n = 1; status == NEUTRAL_OK && n <= count; ++n) {
        neutral_point* point = nullptr;
        status = neutral_attr_element(entity, &nattr_points, n, &point);
        if (status == NEUTRAL_OK) *point = {static_cast<double>(tag), n - 1.0, 0.0};
    }
    return status;
}

// Stands in for a derived-entity computation: the transformation arguments are ignored and the
// result is a plain copy, unmarked and then moved to the target list. Each step needs the one
// before it, so the first failing status is returned at once.
std::int32_t copy_into_list(neutral_entity* entity, std::int32_t, std::int32_t, const double*,
                            std::int32_t target_list, neutral_entity** result) {
    const std::int32_t status = neutral_entity_copy(entity, result);
    if (status != NEUTRAL_OK) return status;
    if (const std::int32_t marked = neutral_entity_set_mark(*result, 0); marked != NEUTRAL_OK)
        return marked;
    return neutral_entity_move(target_list, *result);
}

constexpr derived_registration copy_record{0, copy_into_list};
constexpr derived_registration_set copy_set{{&copy_record, nullptr, nullptr, nullptr}};

// The test converter for every class the program has a converter for.
converter_table make_table() {
    // Value-initialised, so a class for which the program has no converter keeps a null entry here
    // too, and the code under test sees the same set of convertible classes as in the program.
    converter_table table{};
    const converter_table& program = program_converter_table();
    for (std::int32_t class_code = 0; class_code < 256; ++class_code)
        if (program.by_class[class_code] != nullptr) table.by_class[class_code] = test_converter;
    // Makes a 632 entity with a single member slot in place of a full reference record. The
    // entity's converted count goes up whatever the status, so a test counts attempts, not
    // successes.
    table.reference_record = [](entity_tag entity, std::int32_t, std::int32_t list_index,
                                neutral_entity** out) {
        std::int32_t status = neutral_entity_create(632, out);
        if (status == NEUTRAL_OK) status = neutral_attr_resize(*out, &nattr_members, 1);
        if (status == NEUTRAL_OK) status = neutral_entity_move(list_index, *out);
        active()->entity(entity).converted++;
        return status;
    };
    // The compound converters have fields of their own outside by_class, so the loop above does
    // not reach them; they are set without asking whether the program has them.
    table.compound_sub0 = test_converter;
    table.compound_sub2 = test_converter;
    table.compound_sub3 = test_converter;
    return table;
}
// Built at the first call and kept for the life of the process, so the address given to
// converter_table_install stays valid across all services. The program's table is read only at
// that first call, which the Service constructor makes after library_init_all.
const converter_table& test_table() {
    static const converter_table table = make_table();
    return table;
}

}  // namespace

Service* active() {
    return active_service;
}

// Plays the outcome chosen in the entity's conversion field, so a test can drive the code under
// test through success, empty result, error status, raised error and exhausted memory. It looks
// the entity up through active(), so a Service must be alive.
std::int32_t test_converter(entity_tag tag, std::int32_t, std::int32_t list_index,
                            neutral_entity** out) {
    *out = nullptr;
    Entity& entity = active()->entity(tag);
    // Counted before the outcome is chosen, so refused, raising and empty conversions count as
    // well.
    entity.converted++;
    switch (entity.conversion) {
        case Conversion::nothing:
            // Success with *out still null: the case of an entity that converts to nothing.
            return 0;
        case Conversion::refuse:
            return 5;
        case Conversion::raise:
            // Control is expected to unwind from here to the guard of the calling code; there is
            // no return value for this case.
            report_error_code(__FILE__, __LINE__, RAISED_CODE, "test converter refuses entity %u",
                              tag);
        case Conversion::exhaust: {
            // The fail-after count is set to 0 immediately before the request, so that this
            // allocation is the one that meets the failure. The piece is twice the block size.
            // Should the call come back, the converter ends with status 0 and no entity.
            arena_fail_after_set(0);
            void* piece = nullptr;
            (void)arena_alloc(ARENA_BLOCK_SIZE * 2, &piece);
            return 0;
        }
        case Conversion::make:
            break;
    }
    // The neutral type is ten times the class code: class 2 gives type 20 with one point, class 3
    // gives type 30 with two points, and other classes get no points. Each following step runs
    // only while the status is still NEUTRAL_OK.
    std::int32_t status = neutral_entity_create(entity.class_code * 10, out);
    if (status == NEUTRAL_OK && entity.class_code == 2) status = points_add(*out, tag, 1);
    if (status == NEUTRAL_OK && entity.class_code == 3) status = points_add(*out, tag, 2);
    if (status == NEUTRAL_OK) status = neutral_entity_move(list_index, *out);
    // An entity may also set the kind of a named list as a side effect of its conversion. If no
    // list has that name the step is skipped and the conversion still succeeds; a failure to set
    // the kind becomes the converter's status.
    if (status == NEUTRAL_OK && !entity.records_model.empty()) {
        std::int32_t recorded = 0;
        const std::int32_t found = neutral_list_by_name(entity.records_model.c_str(), &recorded);
        if (found == NEUTRAL_OK) status = neutral_list_set_kind(recorded, entity.records_kind);
    }
    return status;
}

void derived_copies_register() {
    // The table is filled from a callback handed to the registration code, not written directly.
    // Slots 20 and 30 are the numbers test_converter makes from classes 2 and 3, and both share
    // one set whose first place holds the copying routine.
    derived_registrations_extra_set([] {
        derived_registration_table()[20] = &copy_set;
        derived_registration_table()[30] = &copy_set;
    });
}

// ======== The service ===========================================================================
// The property codes that entity data access reads as the owner property and the range flag.
constexpr std::int32_t OWNER_PROPERTY_CODE = 8;
constexpr std::int32_t RANGE_FLAG_CODE = 6;

// The order matters: the library is started before the container is created in it, and the
// container exists before tests add entities. What was installed before is kept so that the
// destructor can put it back.
Service::Service() {
    library_init_all();
    const std::uint32_t id = container_create("test model service", nullptr);
    container_ = container_create(id, nullptr, 0);
    previous_service_ = model_data_service_install(this);
    previous_converters_ = converter_table_install(&test_table());
    active_service = this;
}

// Puts back the service and converters found at construction, so services must end in the reverse
// order of their making. active() gives null afterwards, so the test converters can no longer be
// used.
Service::~Service() {
    model_data_service_install(previous_service_);
    converter_table_install(previous_converters_);
    active_service = nullptr;
}

// Finds or makes: the same name gives the same model and handle each time, and a new name takes
// the next handle. The lookups further down use find instead, so that asking for an unknown name
// does not create a model.
Model& Service::model(const std::string& name) {
    auto found = models_.find(name);
    if (found != models_.end()) return found->second;
    Model& made = models_[name];
    made.name = name;
    made.handle = next_handle_++;
    return made;
}

Model* Service::find_model(std::int32_t handle) {
    for (auto& [name, model] : models_)
        if (model.handle == handle) return &model;
    return nullptr;
}

// Makes a real record in the entity database and a description under the same tag. The entity has
// kind 0 and is absent from the model's objects, so object_next does not return it, though
// entity() finds it and entity_next does when listed_as names the kind.
Entity& Service::add_hidden(Model& model, std::int32_t class_code, std::int32_t subtype) {
    // Records that carry properties, as the entities of displayed classes have.
    entity_type_flag_word_set(class_code,
                              entity_type_flag_word(class_code) | TYPE_FLAG_PROPERTY_CLASS);
    // The type flag is set before this call so that it is already in force when the record is
    // made; or-ing it in leaves the class's other flags as they were.
    const entity_tag tag = entity_create_in_container(container_, class_code, subtype, 0);
    Entity& entity = entities_[tag];
    entity.tag = tag;
    entity.model = model.handle;
    entity.kind_code = 0;
    entity.model_class = class_code;
    entity.model_subclass = subtype;
    entity.class_code = class_code;
    entity.subtype = subtype;
    return entity;
}

// The order of calls is the order in which object_next later walks the model.
Entity& Service::add(Model& model, std::int32_t class_code, std::int32_t subtype) {
    Entity& entity = add_hidden(model, class_code, subtype);
    entity.kind_code = MODEL_KIND_ENTITY;
    model.objects.push_back(entity.tag);
    return entity;
}

// An unknown tag is reported as an error, not returned as null, so callers use the reference
// without a check. The report has to unwind: the line after it reads the found entry.
Entity& Service::entity(entity_tag tag) {
    auto found = entities_.find(tag);
    if (found == entities_.end())
        report_error(__FILE__, __LINE__, "the test model has no entity %u", tag);
    return found->second;
}

void Service::owner_set(const Entity& owned, entity_tag owner) {
    entity_refs_append_same_container(&owned.tag, &owner);
}
// The value travels in second_value; the other fields of the property are zero.
void Service::owner_property_set(const Entity& owned, std::int32_t value) {
    property_values values{};
    values.second_value = value;
    entity_set_property(&owned.tag, &OWNER_PROPERTY_CODE, &values);
}
void Service::ranged_set(const Entity& ranged, bool on) {
    property_values values{};
    values.second_value = on ? 1 : 0;
    entity_set_property(&ranged.tag, &RANGE_FLAG_CODE, &values);
}

// Null when the current handle matches no model, as after close() has set it to 0 and no model
// bears that handle. The name, text and settings queries below test for this and answer as for an
// empty model.
Model* Service::current_model_record() {
    return find_model(current_model);
}

// Counts every attempt, including unknown names and opens that raise or fail. The steps run in a
// fixed order: unknown name, raised error, status texts, failing status, and only then the handle
// and the change of the open and current model.
std::int32_t Service::open(const char* name, std::int32_t* handle, model_status_list* list) {
    ++opens;
    auto found = models_.find(name);
    if (found == models_.end()) return MODEL_DATA_NOT_OPENED;
    Model& opened = found->second;
    if (opened.open_raises)
        report_error_code(__FILE__, __LINE__, RAISED_CODE, "the model %s raises", name);
    const std::int32_t count = static_cast<std::int32_t>(opened.status_items.size());
    if (count > 0) {
        list->count = count;
        // The arrays come from malloc, so whoever releases them must use free. They are filled
        // before open_status is looked at, so a failing open still delivers its texts; with no
        // status items the list is left untouched.
        list->codes = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * count));
        list->texts = static_cast<char**>(std::malloc(sizeof(char*) * count));
        for (std::int32_t k = 0; k < count; ++k) {
            list->codes[k] = opened.status_items[k].first;
            list->texts[k] = text_copy(opened.status_items[k].second.c_str());
        }
    }
    // A failing open leaves *handle and the open and current model as they were.
    if (opened.open_status != 0) return opened.open_status;
    *handle = opened.handle;
    open_model = current_model = opened.handle;
    return 0;
}

std::int32_t Service::probe(const char* name) {
    auto found = models_.find(name);
    return found == models_.end() ? MODEL_PROBE_UNUSABLE : found->second.probe;
}

// Does nothing when no model is open, so closes counts only the closes that ended an open, and a
// second close in a row is not counted.
void Service::close() {
    if (open_model == 0) return;
    ++closes;
    open_model = 0;
    current_model = 0;
}

std::int32_t Service::current() {
    return current_model;
}
// Moves only the current model; open_model keeps the opened one. The handle is not checked, and an
// unknown one makes the queries on the current model answer as for an empty one.
void Service::make_current(std::int32_t handle) {
    current_model = handle;
}
std::int32_t Service::handle_by_name(const char* name) {
    auto found = models_.find(name);
    return found == models_.end() ? 0 : found->second.handle;
}
void Service::name_of(std::int32_t handle, char* text) {
    const Model* named = find_model(handle);
    copy_text(text, named != nullptr ? named->name : "", MODEL_NAME_LENGTH);
}

// The iteration value is taken as a model handle and the walk keeps no state: it starts with
// previous 0 and looks the previous tag up each time. With objects 11, 12, 13 it gives 11 for 0,
// 13 for 12, and 0 for 13 or for a tag not in the model.
entity_tag Service::object_next(std::int32_t iteration, entity_tag previous) {
    const Model* walked = find_model(iteration);
    if (walked == nullptr) return 0;
    const std::vector<entity_tag>& objects = walked->objects;
    if (previous == 0) return objects.empty() ? 0 : objects.front();
    auto at = std::find(objects.begin(), objects.end(), previous);
    return at == objects.end() || at + 1 == objects.end() ? 0 : *(at + 1);
}

std::int32_t Service::kind_code(entity_tag object) {
    return entity(object).kind_code;
}
std::int32_t Service::entity_class(entity_tag tag) {
    Entity& read = entity(tag);
    if (read.class_raises)
        report_error_code(__FILE__, __LINE__, RAISED_CODE, "entity %u cannot be read", tag);
    return read.model_class;
}
std::int32_t Service::entity_subclass(entity_tag tag) {
    return entity(tag).model_subclass;
}

// Walks the current model's entities listed under the kind, in the order of entities_. With tags
// 4, 7 and 9 of which 4 and 9 are listed, after 0 comes 4, after 4 comes 9 and after 9 comes 0.
entity_tag Service::entity_next(entity_tag after, std::int32_t kind) {
    bool passed = after == 0;
    for (auto& [tag, candidate] : entities_) {
        if (candidate.model != current_model) continue;
        const bool listed = std::find(candidate.listed_as.begin(), candidate.listed_as.end(),
                                      kind) != candidate.listed_as.end();
        // Entities that are not listed are skipped before the comparison with after, so a walk
        // must continue from a tag this same kind returned; from 7 in the example the answer is 0.
        if (!listed) continue;
        if (passed) return tag;
        // Set after the return test, so the entity named by after is itself passed over and the
        // next listed one is returned.
        passed = tag == after;
    }
    return 0;
}

std::int32_t Service::member_iteration_handle() {
    return current_model;
}
entity_tag Service::entity_of_kind_next(std::int32_t, std::int32_t kind, entity_tag after) {
    return entity_next(after, kind);
}

// Unlike the other text queries, this writes no terminator: the caller must use the returned
// length, which is at most MODEL_NAME_LENGTH.
std::int32_t Service::entity_name(entity_tag tag, char* text) {
    const std::string& name = entity(tag).name;
    const std::size_t length = std::min<std::size_t>(name.size(), MODEL_NAME_LENGTH);
    std::memcpy(text, name.data(), length);
    return static_cast<std::int32_t>(length);
}
std::int32_t Service::entity_layer(entity_tag tag) {
    return entity(tag).layer;
}
std::int32_t Service::property_kind(std::int32_t class_code) {
    return std::find(displayed_classes.begin(), displayed_classes.end(), class_code) !=
                   displayed_classes.end()
               ? 1
               : 0;
}
bool Service::reference_test(entity_tag tag) {
    return entity(tag).reference;
}
entity_tag Service::reference_target_of(entity_tag tag) {
    return entity(tag).target;
}
// The model is that of the target, not of the referring entity. Without a target it is 0; a target
// the service does not know raises through entity().
std::int32_t Service::reference_model_of(entity_tag tag) {
    const Entity& referring = entity(tag);
    return referring.target != 0 ? entity(referring.target).model : 0;
}
entity_tag Service::link_target(entity_tag tag) {
    return entity(tag).target;
}
// Returns 0 when there is a derived entity and 1 when there is none; *out is written in both
// cases, with 0 for none.
std::int32_t Service::derived(entity_tag tag, entity_tag* out) {
    *out = entity(tag).derived;
    return *out != 0 ? 0 : 1;
}

// Any value of which other than 1 selects the second list. The members are copied under a new
// handle, so later changes to the entity do not alter a list already handed out, and the copy
// lasts until list_free.
std::int32_t Service::member_list(entity_tag tag, std::int32_t which) {
    const Entity& owner = entity(tag);
    const std::vector<entity_tag>& members =
        which == 1 ? owner.members_first : owner.members_second;
    const std::int32_t handle = next_list_++;
    lists_[handle] = members;
    return handle;
}
std::int32_t Service::list_count(std::int32_t list) {
    auto found = lists_.find(list);
    return found == lists_.end() ? 0 : static_cast<std::int32_t>(found->second.size());
}
// Indices count from 0. An index past the end and a handle that is unknown or already freed both
// give 0.
entity_tag Service::list_item(std::int32_t list, std::int32_t index) {
    auto found = lists_.find(list);
    if (found == lists_.end() || index >= static_cast<std::int32_t>(found->second.size())) return 0;
    return found->second[index];
}
void Service::list_free(std::int32_t list) {
    lists_.erase(list);
}
entity_tag Service::group_member(entity_tag group, std::int32_t position, std::int32_t) {
    const std::vector<entity_tag>& members = entity(group).group_members;
    return position < static_cast<std::int32_t>(members.size()) ? members[position] : 0;
}

std::int32_t Service::named_items(entity_tag tag) {
    return static_cast<std::int32_t>(entity(tag).named_items.size());
}
void Service::named_item(entity_tag tag, std::int32_t number, char* name, std::int32_t*,
                         std::int32_t*, std::int32_t* flag, std::int32_t*) {
    const std::vector<NamedItem>& items = entity(tag).named_items;
    // Items are numbered from 1. A number outside the range returns with the name and flag
    // untouched, and the unnamed outputs are not written at all.
    if (number < 1 || number > static_cast<std::int32_t>(items.size())) return;
    copy_text(name, items[number - 1].name, MODEL_ITEM_NAME_LENGTH);
    *flag = items[number - 1].flag;
}

// The cursor is an index from 0 that the caller keeps and each successful call advances. Returns 0
// with a name, or 1 at the end, leaving cursor and text unchanged.
std::int32_t Service::name_next(std::int32_t* cursor, char* name) {
    const Model* named = current_model_record();
    if (named == nullptr || *cursor < 0 ||
        *cursor >= static_cast<std::int32_t>(named->names.size()))
        return 1;
    copy_text(name, named->names[(*cursor)++], MODEL_ENUM_NAME_LENGTH);
    return 0;
}
std::int32_t Service::name_id(const char* name, entity_tag* id) {
    const Model* named = current_model_record();
    if (named == nullptr) return 1;
    auto found = named->name_ids.find(name);
    if (found == named->name_ids.end()) return 1;
    *id = found->second;
    return 0;
}
// Walks like name_next, but over the sub-names kept for one name; a name without any answers 1 at
// the first call.
std::int32_t Service::sub_name(const char* name, std::int32_t* cursor, char* sub_name) {
    const Model* named = current_model_record();
    if (named == nullptr) return 1;
    auto found = named->sub_names.find(name);
    if (found == named->sub_names.end() || *cursor < 0 ||
        *cursor >= static_cast<std::int32_t>(found->second.size()))
        return 1;
    copy_text(sub_name, found->second[(*cursor)++], MODEL_ITEM_NAME_LENGTH);
    return 0;
}
std::int32_t Service::name_count(const char* name) {
    const Model* named = current_model_record();
    if (named == nullptr) return 0;
    auto found = named->name_counts.find(name);
    return found == named->name_counts.end() ? 0 : found->second;
}

entity_tag Service::frame_entity() {
    const Model* framed = current_model_record();
    return framed != nullptr ? framed->frame : 0;
}
std::int32_t Service::text_pairs() {
    const Model* named = current_model_record();
    return named != nullptr ? static_cast<std::int32_t>(named->text_pairs.size()) : 0;
}
void Service::text_pair(std::int32_t number, char* first, char* second) {
    const Model* named = current_model_record();
    // Cleared before the range check, so a number outside 1 to the count gives two empty texts.
    first[0] = second[0] = '\0';
    if (named == nullptr || number < 1 ||
        number > static_cast<std::int32_t>(named->text_pairs.size()))
        return;
    copy_text(first, named->text_pairs[number - 1].first, MODEL_SHORT_TEXT_LENGTH);
    copy_text(second, named->text_pairs[number - 1].second, MODEL_SHORT_TEXT_LENGTH);
}
void Service::settings_values(std::int16_t* values, double* real) {
    // Without a current model all codes and the real value are written as zero, so the outputs are
    // set in both cases.
    const Model* set = current_model_record();
    for (std::int32_t k = 0; k < MODEL_SETTING_CODES; ++k)
        values[k] = set != nullptr ? set->setting_codes[k] : 0;
    *real = set != nullptr ? set->setting_real : 0.0;
}

// ======== The transcript ========================================================================
Transcript::Transcript() {
    transcript_lines.clear();
    // The observer has no captures and writes to the file-scope lines, which the constructor
    // empties first. One trailing newline is removed, so tests compare lines without it.
    output_route_observer_set([](std::int32_t, const char* line) {
        std::string kept = line;
        if (!kept.empty() && kept.back() == '\n') kept.pop_back();
        transcript_lines.push_back(kept);
        // Called after the line is stored, so a hook that reads the transcript finds the new line
        // as its last.
        if (transcript_hook != nullptr) transcript_hook(kept);
    });
}
Transcript::~Transcript() {
    // The kept lines are not cleared here; the next Transcript does that.
    output_route_observer_set(nullptr);
    transcript_hook = nullptr;
}
void Transcript::hook_set(void (*hook)(const std::string& line)) {
    transcript_hook = hook;
}
const std::vector<std::string>& Transcript::lines() const {
    return transcript_lines;
}
std::int32_t Transcript::count(const std::string& line) const {
    return static_cast<std::int32_t>(
        std::count(transcript_lines.begin(), transcript_lines.end(), line));
}
// Looks for a whole line equal to the text, from the given index on, that index included; a
// negative start counts as 0. To find the next occurrence, pass the last result plus 1.
std::int32_t Transcript::find(const std::string& line, std::int32_t from) const {
    for (std::size_t k = static_cast<std::size_t>(from < 0 ? 0 : from); k < transcript_lines.size();
         ++k)
        if (transcript_lines[k] == line) return static_cast<std::int32_t>(k);
    return -1;
}

// Has the exporter build the message text with a mark character in place of each text, cuts it at
// the marks, and looks for a line that holds the pieces in order. The texts themselves may then be
// anything.
std::int32_t Transcript::find_message(std::int32_t number, std::int32_t from) const {
    // The message with a mark for each text: the pieces between the marks must follow in order.
    const message_signature* signature = message_signature_find(number);
    std::vector<message_arg> args;
    for (const char* kind = signature != nullptr ? signature->kinds : ""; *kind != '\0'; ++kind)
        args.push_back(*kind == 't' ? message_arg{'t', 0, 0.0, "\x1f"}
                                    : message_arg{'i', 0, 0.0, nullptr});
    std::int32_t bits = 0;
    char* text = exporter_message_text_args(number, &bits, args.data(),
                                            static_cast<std::int32_t>(args.size()));
    std::vector<std::string> pieces(1);
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        // Each mark starts a new piece, possibly an empty one, so a text at the very end of the
        // message leaves an empty last piece.
        if (*c == '\x1f')
            pieces.emplace_back();
        else
            pieces.back() += *c;
    }
    std::free(text);
    for (std::size_t k = static_cast<std::size_t>(from < 0 ? 0 : from); k < transcript_lines.size();
         ++k) {
        const std::string& line = transcript_lines[k];
        std::size_t at = 0;
        // The first piece must stand at the start of the line. For pieces "A " and " B" and the
        // line "A x B", the first ends at 2, the second is found at 3 and ends at 5, the line's
        // length, so the line matches.
        bool matches = line.compare(0, pieces.front().size(), pieces.front()) == 0;
        for (std::size_t p = 0; matches && p < pieces.size(); ++p) {
            const std::size_t found = line.find(pieces[p], at);
            matches = found != std::string::npos;
            if (matches) at = found + pieces[p].size();
        }
        // A last piece that is not empty must reach the end of the line; an empty one means the
        // message ends in a text, which may run on freely.
        matches = matches && (pieces.back().empty() || at == line.size());
        if (matches) return static_cast<std::int32_t>(k);
    }
    return -1;
}

}  // namespace testmodel
