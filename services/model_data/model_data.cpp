// The model-data services' routines over the installed service (the program's own over the model
// archives unless another is installed), and the base service, which describes a model that has
// nothing of what is asked: it opens nothing (MODEL_DATA_NOT_OPENED, whose text is registered
// here) and ends an abandoned operation with MODEL_DATA_ABANDONED.
// The routines keep what the services hand back within the sizes they promise: lengths are
// clamped and every text they fill is terminated.
#include "services/model_data/model_data.h"

#include <cstdlib>
#include <cstring>

#include "runtime/msgcode.h"

namespace {

// The registration below hands this table over without a row count, so the closing row with code 0
// and a null text is the end mark and new rows belong above it. Each status code that the header
// numbers from 1220001 to 1220011 has one row here; a new code needs its own.
constexpr message_table model_data_texts[] = {
    {MODEL_DATA_NOT_OPENED, "The model file could not be opened as a model"},
    {MODEL_DATA_ABANDONED, "The operation was abandoned after a failure of the modelling kernel"},
    {MODEL_DATA_NO_TABLE, "The model holds no such table"},
    {MODEL_SPLINE_UNUSABLE, "The modelling kernel refused to rebuild the spline"},
    {MODEL_DATA_BAD_CLOSURE, "A piecewise curve's closure code is neither 1 (open) nor 2 (closed)"},
    {VIEW_NO_SECOND_POINT, "The view keeps only one of its two points"},
    {MODEL_TOPOLOGY_NONE, "The face or edge has no topology"},
    {MODEL_GEOMETRY_WRONG_CLASS, "The entity is not of the class the reader takes"},
    {MODEL_GROUP_NO_DATA, "The group does not hold the rows asked for"},
    {MODEL_SURFACE_NONE, "The face has no surface that can be read"},
    {MODEL_ITEM_MISSING, "The model holds no item of that number"},
    {0, nullptr},
};

struct ModelDataState {
    model_data_service* installed = nullptr;  // null: the program's service
    // Set on the first registration and not reset afterwards, so installing another service does
    // not register the texts again.
    bool texts_registered = false;            // the facility's texts are known
};
// Constant initialization makes the state ready before any dynamic initializer runs, so a service
// may be installed even from another file's static initializer. Nothing here locks it, so calls
// from several threads need ordering by the callers.
constinit ModelDataState model_data_state;

// Registers the texts on first need instead of at program start. The base open and the three
// routines that can themselves answer a code of this facility (open, table, abandon) call it
// first, so that the code has its text by the time it is returned. Later calls cost one test of
// the flag.
void texts_register() {
    if (model_data_state.texts_registered) return;
    model_data_state.texts_registered = true;
    message_range_register(MODEL_DATA_FACILITY, 5000, message_table_lookup, model_data_texts);
}

// Chosen anew on each call, so an install or a removal takes effect with the very next routine.
// The program's service is not asked for while another one is installed.
model_data_service& service() {
    return model_data_state.installed != nullptr ? *model_data_state.installed
                                                 : model_data_archive_service();
}

// Makes a text the service filled safe to read: terminated within its size.
void terminate(char* text, std::int32_t length) {
    // The length leaves out the terminator, so the buffer must hold length + 1 characters: for a
    // named item of length 32 this writes text[32], the 33rd character. A shorter text keeps its
    // own earlier terminator and reads the same as before.
    text[length] = '\0';
}

}  // namespace

// ======== The base service ======================================================================
std::int32_t model_data_service::open(const char*, std::int32_t* handle, model_status_list*) {
    // input_model_open has already done this; the call here covers a base open reached directly or
    // from an override that falls back on it.
    texts_register();
    *handle = 0;
    // The status list is left as it came, which through input_model_open means empty.
    return MODEL_DATA_NOT_OPENED;
}
std::int32_t model_data_service::probe(const char*) {
    return MODEL_PROBE_UNUSABLE;
}
void model_data_service::close() {}
std::int32_t model_data_service::current() {
    return 0;
}
void model_data_service::make_current(std::int32_t) {}
std::int32_t model_data_service::handle_by_name(const char*) {
    return 0;
}
void model_data_service::name_of(std::int32_t, char* text) {
    text[0] = '\0';
}
entity_tag model_data_service::object_next(std::int32_t, entity_tag) {
    // As 0 is the end mark of the walk, a caller's loop over this service ends at its first step.
    return 0;
}
std::int32_t model_data_service::kind_code(entity_tag) {
    return 0;
}
std::int32_t model_data_service::entity_class(entity_tag) {
    return 0;
}
std::int32_t model_data_service::entity_subclass(entity_tag) {
    return 0;
}
entity_tag model_data_service::entity_next(entity_tag, std::int32_t) {
    return 0;
}
std::int32_t model_data_service::member_iteration_handle() {
    return 0;
}
entity_tag model_data_service::entity_of_kind_next(std::int32_t, std::int32_t, entity_tag) {
    return 0;
}
std::int32_t model_data_service::entity_name(entity_tag, char*) {
    return 0;
}
std::int32_t model_data_service::entity_layer(entity_tag) {
    return 0;
}
model_display model_data_service::display_of(entity_tag entity) {
    model_display display;
    // The call is virtual, so a service that overrides just entity_layer gets its own layer here,
    // while the other four fields keep the 0 of their initializers.
    display.layer = entity_layer(entity);
    return display;
}
std::int32_t model_data_service::property_kind(std::int32_t) {
    return 0;
}
bool model_data_service::reference_test(entity_tag) {
    return false;
}
entity_tag model_data_service::reference_target_of(entity_tag) {
    return 0;
}
std::int32_t model_data_service::reference_model_of(entity_tag) {
    return 0;
}
entity_tag model_data_service::link_target(entity_tag) {
    return 0;
}
std::int32_t model_data_service::derived(entity_tag, entity_tag* out) {
    *out = 0;
    // A nonzero status tells the caller that there is no entity to take in place of the given one;
    // the 0 stored in out is not an answer.
    return 1;
}
std::int32_t model_data_service::member_list(entity_tag, std::int32_t) {
    // Handle 0 stands for the empty list, which the model_list routines settle themselves without
    // calling the service again.
    return 0;
}
std::int32_t model_data_service::list_count(std::int32_t) {
    return 0;
}
entity_tag model_data_service::list_item(std::int32_t, std::int32_t) {
    return 0;
}
void model_data_service::list_free(std::int32_t) {}
entity_tag model_data_service::group_member(entity_tag, std::int32_t, std::int32_t) {
    return 0;
}
std::int32_t model_data_service::named_items(entity_tag) {
    return 0;
}
void model_data_service::named_item(entity_tag, std::int32_t, char* name, std::int32_t* data_a,
                                    std::int32_t* data_b, std::int32_t* flag,
                                    std::int32_t* data_c) {
    name[0] = '\0';
    *data_a = *data_b = *flag = *data_c = 0;
}
std::int32_t model_data_service::name_next(std::int32_t*, char* name) {
    name[0] = '\0';
    // Nonzero means the end, so an enumeration over the base stops before its first name, with the
    // cursor unchanged.
    return 1;
}
std::int32_t model_data_service::name_id(const char*, entity_tag* id) {
    *id = 0;
    return 1;
}
std::int32_t model_data_service::sub_name(const char*, std::int32_t*, char* sub_name) {
    sub_name[0] = '\0';
    return 1;
}
std::int32_t model_data_service::name_count(const char*) {
    return 0;
}
std::int32_t model_data_service::search_set(std::int32_t, char* const*, std::int32_t* record) {
    *record = 0;
    return 0;
}
std::int32_t model_data_service::options_get(model_open_options* options) {
    *options = {};
    // Status 0 with default options: asking succeeds even though this service keeps no options.
    return 0;
}
std::int32_t model_data_service::options_set(const model_open_options&) {
    // Accepted but not stored, so a later options_get on the base still answers the defaults.
    return 0;
}
std::int32_t model_data_service::pending_items(std::int32_t, std::int32_t* list) {
    *list = 0;
    return 0;
}
std::int32_t model_data_service::pending_process(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t* out) {
    *out = 0;
    return 0;
}
entity_tag model_data_service::frame_entity() {
    return 0;
}
void model_data_service::text_request(std::int32_t, std::int32_t) {}
std::int32_t model_data_service::text_pairs() {
    return 0;
}
void model_data_service::text_pair(std::int32_t, char* first, char* second) {
    first[0] = second[0] = '\0';
}
void model_data_service::settings_values(std::int16_t* values, double* real) {
    // Writes all MODEL_SETTING_CODES entries, so the caller's array must have room for six values.
    for (std::int32_t k = 0; k < MODEL_SETTING_CODES; ++k) values[k] = 0;
    *real = 0.0;
}

std::int32_t model_data_service::table(std::int32_t, model_table*) {
    return MODEL_DATA_NO_TABLE;
}

std::int32_t model_data_service::abandon() {
    // Matches the rule of operation_abandon that an abandoned operation does not end with status
    // 0.
    return MODEL_DATA_ABANDONED;
}

// Only the pointer is swapped; neither service is deleted or closed. Passing the returned pointer
// to a second call restores the earlier state, also when it is null, because null selects the
// program's service.
model_data_service* model_data_service_install(model_data_service* installed) {
    model_data_service* previous = model_data_state.installed;
    model_data_state.installed = installed;
    return previous;
}

// Accepts a list that has codes but no texts, and an empty one, since std::free ignores null. The
// list is reset at the end, so a second release of the same list frees nothing twice. The list
// structure itself stays with the caller.
void model_status_list_release(model_status_list* list) {
    if (list->texts != nullptr)
        for (std::int32_t k = 0; k < list->count; ++k) std::free(list->texts[k]);
    std::free(list->texts);
    std::free(list->codes);
    *list = {};
}

// ======== The routines ==========================================================================
std::int32_t input_model_open(const char* name, std::int32_t* handle, model_status_list* list) {
    // Comes before the null check so that the refusal of a null name has its text too. The handle
    // and list are then reset without freeing anything, so a list filled by an earlier open must
    // be released before it is passed in again.
    texts_register();
    *handle = 0;
    *list = {};
    if (name == nullptr) return MODEL_DATA_NOT_OPENED;
    return service().open(name, handle, list);
}
std::int32_t input_model_probe(const char* name) {
    return name != nullptr ? service().probe(name) : MODEL_PROBE_UNUSABLE;
}
void input_model_close() {
    service().close();
}

std::int32_t model_current() {
    return service().current();
}
void model_make_current(std::int32_t handle) {
    service().make_current(handle);
}
std::int32_t model_handle_by_name(const char* name) {
    return name != nullptr ? service().handle_by_name(name) : 0;
}
void model_name(std::int32_t handle, char* text) {
    // Emptied first, so a service that writes nothing for this handle leaves an empty name and not
    // the caller's old characters.
    text[0] = '\0';
    service().name_of(handle, text);
    terminate(text, MODEL_NAME_LENGTH);
}

entity_tag model_object_next(std::int32_t iteration, const entity_tag* previous) {
    // A null pointer and a pointer to tag 0 reach the service alike, as the start of the walk.
    return service().object_next(iteration, previous != nullptr ? *previous : 0);
}
std::int32_t model_entity_kind_code(const entity_tag* object) {
    return service().kind_code(*object);
}
std::int32_t model_entity_class(const entity_tag* entity) {
    return service().entity_class(*entity);
}
std::int32_t model_entity_subclass(const entity_tag* entity) {
    return service().entity_subclass(*entity);
}
// The caller's variable is both the position and the result. Since 0 ends the walk and also starts
// it, a loop must stop at 0; one more call would begin again.
void model_entity_next(entity_tag* entity, std::int32_t kind) {
    *entity = service().entity_next(*entity, kind);
}
std::int32_t model_member_iteration_handle() {
    return service().member_iteration_handle();
}
void model_entities_of_kind(std::int32_t iteration, std::int32_t kind, entity_tag* entity) {
    *entity = service().entity_of_kind_next(iteration, kind, *entity);
}

void model_entity_name_get(const entity_tag* entity, char* text, std::int32_t* length) {
    // The service writes straight into the caller's buffer, and just the reported length is
    // limited: 140 becomes 132 and -1 becomes 0. The text is neither cleared nor terminated here,
    // so with length 0 its characters mean nothing.
    const std::int32_t got = service().entity_name(*entity, text);
    *length = got < 0 ? 0 : got > MODEL_NAME_LENGTH ? MODEL_NAME_LENGTH : got;
}
std::int32_t model_entity_layer(const entity_tag* entity) {
    return service().entity_layer(*entity);
}
void model_entity_display_get(const entity_tag* entity, model_display* out) {
    *out = service().display_of(*entity);
}
std::int32_t model_property_kind(std::int32_t class_code) {
    return service().property_kind(class_code);
}
bool entity_reference_test(const entity_tag* entity) {
    return service().reference_test(*entity);
}
entity_tag reference_target(const entity_tag* entity) {
    return service().reference_target_of(*entity);
}
std::int32_t reference_model(const entity_tag* entity) {
    return service().reference_model_of(*entity);
}
entity_tag entity_link_target(std::int32_t /*zero*/, const entity_tag* entity) {
    return service().link_target(*entity);
}
// The two pointers must not name the same variable: out is zeroed before the entity is read, so a
// shared one would ask the service about tag 0.
std::int32_t derived_entity(const entity_tag* entity, entity_tag* out) {
    *out = 0;
    return service().derived(*entity, out);
}

void member_list_first(const entity_tag* entity, std::int32_t* list) {
    *list = service().member_list(*entity, 1);
}
void member_list_second(const entity_tag* entity, std::int32_t* list) {
    *list = service().member_list(*entity, 2);
}
void model_list_count(std::int32_t list, std::int32_t* count) {
    // The empty list is counted without the service, and a negative answer becomes 0, so callers
    // can use the count as a loop bound.
    const std::int32_t got = list != 0 ? service().list_count(list) : 0;
    *count = got < 0 ? 0 : got;
}
// Handle 0 or a negative index gives entity 0 without a call. An index past the end is passed on,
// and the service decides the answer.
void model_list_item(std::int32_t list, std::int32_t index, entity_tag* entity) {
    *entity = list != 0 && index >= 0 ? service().list_item(list, index) : 0;
}
void model_list_free(std::int32_t list) {
    // Lets callers release whatever handle they were given, the empty list included, without
    // testing it first.
    if (list != 0) service().list_free(list);
}
void group_member_next(group_member_state* state, std::int32_t mode, entity_tag* member) {
    *member = service().group_member(state->group, state->position, mode);
    // The position moves on just when a member came back. With members at positions 0 and 1, the
    // third call asks for position 2, gets 0 and leaves the position at 2, so further calls repeat
    // the same question.
    if (*member != 0) ++state->position;
}

void named_items_count(const entity_tag* entity, std::int32_t* count) {
    const std::int32_t got = service().named_items(*entity);
    *count = got < 0 ? 0 : got;
}
void named_item_get(const entity_tag* entity, std::int32_t number, char* name, std::int32_t* data_a,
                    std::int32_t* data_b, std::int32_t* flag, std::int32_t* data_c) {
    // Name and data words are cleared before the call, so a number for which the service fills
    // nothing reads as an empty name with zeros. The number itself is not checked here.
    name[0] = '\0';
    *data_a = *data_b = *flag = *data_c = 0;
    service().named_item(*entity, number, name, data_a, data_b, flag, data_c);
    terminate(name, MODEL_ITEM_NAME_LENGTH);
}
std::int32_t name_enum_next(std::int32_t* cursor, char* name) {
    name[0] = '\0';
    // The status is held back so that the name is terminated on both outcomes, also at the end of
    // the enumeration.
    const std::int32_t status = service().name_next(cursor, name);
    terminate(name, MODEL_ENUM_NAME_LENGTH);
    return status;
}
std::int32_t named_item_id(const char* name, std::int32_t length, entity_tag* id) {
    *id = 0;
    // A null name or negative length counts as a name without an identifier: status 1 and id 0.
    if (name == nullptr || length < 0) return 1;
    char copy[MODEL_NAME_LENGTH + 1];
    // The caller's name need not be terminated, so the scan is bounded by the length and stops
    // early at a terminator. Length 10 over "AB" and its terminator copies 2 characters; length
    // 200 is cut to 132, which still leaves copy[132] for the terminator. A longer name is
    // therefore looked up by its first 132 characters.
    const std::size_t kept =
        static_cast<std::size_t>(length > MODEL_NAME_LENGTH ? MODEL_NAME_LENGTH : length);
    std::size_t used = 0;
    while (used < kept && name[used] != '\0') ++used;
    std::memcpy(copy, name, used);
    copy[used] = '\0';
    return service().name_id(copy, id);
}
std::int32_t sub_name_next(const char* name, std::int32_t* cursor, char* sub_name) {
    sub_name[0] = '\0';
    if (name == nullptr) return 1;
    const std::int32_t status = service().sub_name(name, cursor, sub_name);
    terminate(sub_name, MODEL_ITEM_NAME_LENGTH);
    return status;
}
std::int32_t name_item_count(const char* name) {
    return name != nullptr ? service().name_count(name) : 0;
}

std::int32_t model_search_set(std::int32_t count, char* const* texts, std::int32_t* record) {
    *record = 0;
    // No texts at all is a valid request, so null texts are refused only together with a positive
    // count.
    if (count < 0 || (count > 0 && texts == nullptr)) return 1;
    return service().search_set(count, texts, record);
}
std::int32_t model_open_options_get(model_open_options* options) {
    *options = {};
    // The options hold their defaults before the call, so a service needs to write just those that
    // differ.
    return service().options_get(options);
}
std::int32_t model_open_options_set(const model_open_options* options) {
    return service().options_set(*options);
}

void model_pending_items(std::int32_t handle, std::int32_t* list, std::int32_t* count) {
    *list = 0;
    // The list handle and the count come from one call; the list is zeroed beforehand, so it stays
    // empty when the service sets none.
    const std::int32_t got = service().pending_items(handle, list);
    *count = got < 0 ? 0 : got;
}
// The two unnamed arguments are accepted for the callers' sake and do not reach the service.
std::int32_t model_pending_process(std::int32_t handle, std::int32_t count, std::int32_t list,
                                   std::int32_t /*first*/, std::int32_t /*second*/,
                                   std::int32_t* out) {
    *out = 0;
    return service().pending_process(handle, count, list, out);
}
void model_frame_entity(entity_tag* entity) {
    *entity = service().frame_entity();
}
void model_text_request(std::int32_t first, std::int32_t second) {
    service().text_request(first, second);
}
std::int32_t model_text_pairs() {
    const std::int32_t pairs = service().text_pairs();
    // Kept within 0 to MODEL_TEXT_PAIRS, so an answer of 5 becomes 3 and -1 becomes 0.
    return pairs < 0 ? 0 : pairs > MODEL_TEXT_PAIRS ? MODEL_TEXT_PAIRS : pairs;
}
void model_text_pair(std::int32_t number, char* first, char* second) {
    // Both buffers need 8 characters: each text is emptied here and terminated at index 7 after
    // the call.
    first[0] = second[0] = '\0';
    service().text_pair(number, first, second);
    terminate(first, MODEL_SHORT_TEXT_LENGTH);
    terminate(second, MODEL_SHORT_TEXT_LENGTH);
}
void model_settings_values(std::int16_t* values, double* real) {
    service().settings_values(values, real);
}

std::int32_t model_table_get(std::int32_t number, model_table* table) {
    texts_register();
    *table = {};
    // The service sees table numbers 1 to 6 only; 0 or 7 is refused here with the table already
    // emptied.
    if (number < 1 || number > MODEL_TABLES) return MODEL_DATA_NO_TABLE;
    const std::int32_t status = service().table(number, table);
    // On failure the table is returned as the service left it, neither clamped nor terminated, so
    // callers may read it after status 0 alone.
    if (status != 0) return status;
    // Must come before the loop below, which uses the count to index the rows: a count of 200
    // becomes 131, the size of the array.
    table->count = table->count < 0                  ? 0
                   : table->count > MODEL_TABLE_ROWS ? MODEL_TABLE_ROWS
                                                     : table->count;
    terminate(table->name, MODEL_TABLE_NAME_LENGTH);
    for (std::int32_t k = 0; k < table->count; ++k)
        terminate(table->rows[k].name, MODEL_TABLE_ROW_NAME_LENGTH);
    return 0;
}

std::int32_t operation_abandon() {
    texts_register();
    const std::int32_t status = service().abandon();
    // A service that answers 0 would make the failed operation look successful, so 0 is replaced;
    // any other status passes through unchanged.
    return status != 0 ? status : MODEL_DATA_ABANDONED;
}
