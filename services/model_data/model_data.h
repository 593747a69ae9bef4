// The model-data services: the model-file access layer through which the exporter opens an input
// model, walks its objects and reads what its filter and conversion need (classes, layers, names,
// references, member lists, named items, open options, the model-level records). Entities are
// entity tags, passed by address where the callers pass them so; statuses are 0 for success.
//
// The routines answer from the installed model_data_service. The program's own service opens
// model archives: an open restores the file whole into the entity database (a damaged file is
// refused with the restore's code and leaves the session as it was), the entities it hands out are
// the entity database's tags, and a close unloads what the opens restored. Another service (an
// in-memory one in the tests) is installed with model_data_service_install.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"

// Status codes of the services (a message facility of their own), every one of its readers'
// codes here so that no two conditions share a number; each has its text in model_data.cpp.
constexpr std::int32_t MODEL_DATA_FACILITY = 1220000;
constexpr std::int32_t MODEL_DATA_NOT_OPENED = 1220001;       // no model came of the file
constexpr std::int32_t MODEL_DATA_ABANDONED = 1220002;        // an operation was abandoned
constexpr std::int32_t MODEL_DATA_NO_TABLE = 1220003;         // the model holds no such table
constexpr std::int32_t MODEL_SPLINE_UNUSABLE = 1220004;       // a rebuild refused its spline
constexpr std::int32_t MODEL_DATA_BAD_CLOSURE = 1220005;      // a curve's closure code is unknown
constexpr std::int32_t VIEW_NO_SECOND_POINT = 1220006;        // the view keeps one point only
constexpr std::int32_t MODEL_TOPOLOGY_NONE = 1220007;         // a face or edge without topology
constexpr std::int32_t MODEL_GEOMETRY_WRONG_CLASS = 1220008;  // the entity is of another class
constexpr std::int32_t MODEL_GROUP_NO_DATA = 1220009;         // a group without the rows asked for
constexpr std::int32_t MODEL_SURFACE_NONE = 1220010;          // a face without a usable surface
constexpr std::int32_t MODEL_ITEM_MISSING = 1220011;          // no item of that number

// Kind codes of model objects.
constexpr std::int32_t MODEL_KIND_ENTITY = 3;                // an entity the walk converts
constexpr std::int32_t MODEL_KIND_TOP = 12;                  // top-level entities
constexpr std::int32_t MODEL_KIND_FIRST = 28;                // the first of them is converted first
constexpr std::int32_t MODEL_KIND_GROUP = CLASS_VIEW.value;  // groups

// input_model_probe answers.
constexpr std::int32_t MODEL_PROBE_UNUSABLE = 0;
constexpr std::int32_t MODEL_PROBE_REFERENCED = 2;  // open it as a referenced model

// Sizes of the texts the services fill (characters, the terminator not counted).
constexpr std::int32_t MODEL_NAME_LENGTH = 132;      // model and entity names
constexpr std::int32_t MODEL_ITEM_NAME_LENGTH = 32;  // named items and sub-names
constexpr std::int32_t MODEL_ENUM_NAME_LENGTH = 28;  // names of the model's name enumeration
constexpr std::int32_t MODEL_SHORT_TEXT_LENGTH = 7;  // each text of the three text pairs
constexpr std::int32_t MODEL_TEXT_PAIRS = 3;

// What an open has to say: count items, each a code with its text. The arrays and every text are
// from std::malloc; the caller releases them with model_status_list_release.
struct model_status_list {
    std::int32_t count = 0;
    std::int32_t* codes = nullptr;
    char** texts = nullptr;
};
void model_status_list_release(model_status_list* list);

// The open options of the model files: the model search and four further options.
struct model_open_options {
    std::int32_t search_mode = 0;  // 0 off; 1 search by the texts of model_search_set
    std::int32_t option_a = 0;
    std::int32_t option_b = 0;
    std::int32_t option_c = 0;
    std::int32_t option_d = 0;
};

// The position of a walk through the members of a group: set group and start at position 0.
struct group_member_state {
    entity_tag group = 0;
    std::int32_t position = 0;
};

// ---- Opening and closing -----------------------------------------------------------------------
// 0 when the model opened (it becomes the current model); the list tells what the open found.
[[nodiscard]] std::int32_t input_model_open(const char* name, std::int32_t* handle,
                                            model_status_list* list);
std::int32_t input_model_probe(const char* name);  // MODEL_PROBE_ answers; other nonzero: usable
void input_model_close();  // closes the current input model; nothing when none is open

// ---- Models -------------------------------------------------------------------------------------
std::int32_t model_current();  // the current model, also the handle of its walk; 0 when none
void model_make_current(std::int32_t handle);
std::int32_t model_handle_by_name(const char* name);  // 0 when no model has that name
// The model's name into text (MODEL_NAME_LENGTH + 1 characters); empty when it has none.
void model_name(std::int32_t handle, char* text);

// ---- The walk -----------------------------------------------------------------------------------
// Every object of the model once, in a fixed order; previous null starts; 0 at the end.
entity_tag model_object_next(std::int32_t iteration, const entity_tag* previous);
std::int32_t model_entity_kind_code(const entity_tag* object);
// The model class and subclass; may raise for an entity that cannot be read.
std::int32_t model_entity_class(const entity_tag* entity);
std::int32_t model_entity_subclass(const entity_tag* entity);
// The next entity of a kind code (12, 28, 60, 70) after *entity (0 starts); 0 at the end.
void model_entity_next(entity_tag* entity, std::int32_t kind);
// The same for the kinds 70 and 71 under an iteration handle of model_member_iteration_handle.
std::int32_t model_member_iteration_handle();
void model_entities_of_kind(std::int32_t iteration, std::int32_t kind, entity_tag* entity);

// ---- Entities -----------------------------------------------------------------------------------
// The entity's name: *length characters of text (MODEL_NAME_LENGTH at most, not terminated);
// a length below 1 means the entity has no name.
void model_entity_name_get(const entity_tag* entity, char* text, std::int32_t* length);
std::int32_t model_entity_layer(const entity_tag* entity);
// What the drawing shows of an entity: its layer, colour, width, line style and flag (all 0 for
// an entity of a class without display properties).
struct model_display {
    std::int32_t layer = 0;
    std::int32_t colour = 0;
    std::int32_t width = 0;
    std::int32_t style = 0;
    std::int32_t flag = 0;
};
void model_entity_display_get(const entity_tag* entity, model_display* out);
std::int32_t model_property_kind(std::int32_t class_code);  // 1: the class carries properties
bool entity_reference_test(const entity_tag* entity);       // a reference to another model's entity
entity_tag reference_target(const entity_tag* entity);      // the entity it refers to
std::int32_t reference_model(const entity_tag* entity);     // the model that holds that entity
// The object converted in place of a class-68 entity (the first argument is always 0).
entity_tag entity_link_target(std::int32_t zero, const entity_tag* entity);
// With status 0, the entity tested in place of a compound entity of subtype 2.
std::int32_t derived_entity(const entity_tag* entity, entity_tag* out);

// ---- Member lists and group members -------------------------------------------------------------
// The two member lists of a compound entity as list handles (0 for an empty list); each list is
// released with model_list_free.
void member_list_first(const entity_tag* entity, std::int32_t* list);
void member_list_second(const entity_tag* entity, std::int32_t* list);
void model_list_count(std::int32_t list, std::int32_t* count);
void model_list_item(std::int32_t list, std::int32_t index, entity_tag* entity);  // index from 0
void model_list_free(std::int32_t list);
// The next member of the group in state, 0 at the end.
void group_member_next(group_member_state* state, std::int32_t mode, entity_tag* member);

// ---- Names --------------------------------------------------------------------------------------
void named_items_count(const entity_tag* entity, std::int32_t* count);
// Item number (from 1) of the entity: its name (MODEL_ITEM_NAME_LENGTH + 1 characters,
// terminated), two data words, its flag and a third data word.
void named_item_get(const entity_tag* entity, std::int32_t number, char* name, std::int32_t* data_a,
                    std::int32_t* data_b, std::int32_t* flag, std::int32_t* data_c);
// The model's names one by one: *cursor starts at 0; 0 with the next name (MODEL_ENUM_NAME_LENGTH
// + 1 characters) while names remain, nonzero at the end.
[[nodiscard]] std::int32_t name_enum_next(std::int32_t* cursor, char* name);
// The identifier (an entity) of a name of the given length: status 0 when it has one.
[[nodiscard]] std::int32_t named_item_id(const char* name, std::int32_t length, entity_tag* id);
// The sub-names of a name one by one, as name_enum_next (MODEL_ITEM_NAME_LENGTH + 1 characters).
[[nodiscard]] std::int32_t sub_name_next(const char* name, std::int32_t* cursor, char* sub_name);
std::int32_t name_item_count(const char* name);  // the number of items under a name

// ---- Open options and the model search ----------------------------------------------------------
[[nodiscard]] std::int32_t model_search_set(std::int32_t count, char* const* texts,
                                            std::int32_t* record);
[[nodiscard]] std::int32_t model_open_options_get(model_open_options* options);
[[nodiscard]] std::int32_t model_open_options_set(const model_open_options* options);

// ---- Pending items and model-level records ------------------------------------------------------
// The pending items of a model as a list handle (release with model_list_free) and their count.
void model_pending_items(std::int32_t handle, std::int32_t* list, std::int32_t* count);
[[nodiscard]] std::int32_t model_pending_process(std::int32_t handle, std::int32_t count,
                                                 std::int32_t list, std::int32_t first,
                                                 std::int32_t second, std::int32_t* out);
void model_frame_entity(entity_tag* entity);  // 0 when the model has none
// The three pairs of short texts of the model name record: a request first, then the number of
// pairs and each pair (texts of MODEL_SHORT_TEXT_LENGTH + 1 characters, terminated).
void model_text_request(std::int32_t first, std::int32_t second);
std::int32_t model_text_pairs();
void model_text_pair(std::int32_t number, char* first, char* second);  // number from 1
// The six 16-bit values and the single real value of the model settings record.
constexpr std::int32_t MODEL_SETTING_CODES = 6;
void model_settings_values(std::int16_t* values, double* real);

// ---- The model's tables -------------------------------------------------------------------------
// A model carries six numbered tables of named rows, each row a short name, two words and a real.
constexpr std::int32_t MODEL_TABLES = 6;
constexpr std::int32_t MODEL_TABLE_ROWS = 131;           // rows of one table at most
constexpr std::int32_t MODEL_TABLE_NAME_LENGTH = 32;     // the table's name
constexpr std::int32_t MODEL_TABLE_ROW_NAME_LENGTH = 7;  // each row's name
struct model_table_row {
    char name[MODEL_TABLE_ROW_NAME_LENGTH + 1];
    std::int32_t value_a;
    double value;
    std::int32_t value_b;
};
struct model_table {
    char name[MODEL_TABLE_NAME_LENGTH + 1];
    std::int32_t count;  // rows filled, 0 .. MODEL_TABLE_ROWS
    model_table_row rows[MODEL_TABLE_ROWS];
};
// Table number (1 .. MODEL_TABLES) of the current model: 0 with the table filled (texts
// terminated, the count within the rows), MODEL_DATA_NO_TABLE when the model holds no such table.
[[nodiscard]] std::int32_t model_table_get(std::int32_t number, model_table* table);

// ---- Operations ---------------------------------------------------------------------------------
// Abandons the operation in progress, which a kernel failure ended; answers the status the
// operation ends with, never 0 (the program's service: MODEL_DATA_ABANDONED).
[[nodiscard]] std::int32_t operation_abandon();

// ---- The service behind the routines ------------------------------------------------------------
// The base answers for a model that has nothing of what a routine asks: nothing opens, nothing is
// current, every walk and list is empty. A service overrides the routines it serves; the public
// routines above check their arguments before they call it.
class model_data_service {
public:
    virtual ~model_data_service() = default;
    virtual std::int32_t open(const char* name, std::int32_t* handle, model_status_list* list);
    virtual std::int32_t probe(const char* name);
    virtual void close();
    virtual std::int32_t current();
    virtual void make_current(std::int32_t handle);
    virtual std::int32_t handle_by_name(const char* name);
    virtual void name_of(std::int32_t handle, char* text);
    virtual entity_tag object_next(std::int32_t iteration, entity_tag previous);
    virtual std::int32_t kind_code(entity_tag object);
    virtual std::int32_t entity_class(entity_tag entity);
    virtual std::int32_t entity_subclass(entity_tag entity);
    virtual entity_tag entity_next(entity_tag entity, std::int32_t kind);
    virtual std::int32_t member_iteration_handle();
    virtual entity_tag entity_of_kind_next(std::int32_t iteration, std::int32_t kind,
                                           entity_tag entity);
    virtual std::int32_t entity_name(entity_tag entity, char* text);  // the length
    virtual std::int32_t entity_layer(entity_tag entity);
    virtual model_display display_of(entity_tag entity);  // the base: the layer alone
    virtual std::int32_t property_kind(std::int32_t class_code);
    virtual bool reference_test(entity_tag entity);
    virtual entity_tag reference_target_of(entity_tag entity);
    virtual std::int32_t reference_model_of(entity_tag entity);
    virtual entity_tag link_target(entity_tag entity);
    virtual std::int32_t derived(entity_tag entity, entity_tag* out);
    virtual std::int32_t member_list(entity_tag entity, std::int32_t which);  // 1 or 2 -> list
    virtual std::int32_t list_count(std::int32_t list);
    virtual entity_tag list_item(std::int32_t list, std::int32_t index);
    virtual void list_free(std::int32_t list);
    virtual entity_tag group_member(entity_tag group, std::int32_t position, std::int32_t mode);
    virtual std::int32_t named_items(entity_tag entity);
    virtual void named_item(entity_tag entity, std::int32_t number, char* name,
                            std::int32_t* data_a, std::int32_t* data_b, std::int32_t* flag,
                            std::int32_t* data_c);
    virtual std::int32_t name_next(std::int32_t* cursor, char* name);
    virtual std::int32_t name_id(const char* name, entity_tag* id);
    virtual std::int32_t sub_name(const char* name, std::int32_t* cursor, char* sub_name);
    virtual std::int32_t name_count(const char* name);
    virtual std::int32_t search_set(std::int32_t count, char* const* texts, std::int32_t* record);
    virtual std::int32_t options_get(model_open_options* options);
    virtual std::int32_t options_set(const model_open_options& options);
    virtual std::int32_t pending_items(std::int32_t handle, std::int32_t* list);  // the count
    virtual std::int32_t pending_process(std::int32_t handle, std::int32_t count, std::int32_t list,
                                         std::int32_t* out);
    virtual entity_tag frame_entity();
    virtual void text_request(std::int32_t first, std::int32_t second);
    virtual std::int32_t text_pairs();
    virtual void text_pair(std::int32_t number, char* first, char* second);
    virtual void settings_values(std::int16_t* values, double* real);
    virtual std::int32_t table(std::int32_t number, model_table* table);  // the base: none
    virtual std::int32_t abandon();
};

// Installs a service and returns the one it replaces; null puts the program's service back. The
// caller keeps the service alive while it is installed.
model_data_service* model_data_service_install(model_data_service* service);
// The program's service over the model archives.
model_data_service& model_data_archive_service();
// Installs the start of the library that the archive service runs before it first opens or
// probes a model (startup/startup.h: model_data_start); null installs none, and then whoever opens
// models has started the library.
void model_data_start_install(void (*start)());
// Unloads a model of the session (nothing for 0): it stops being current, and its entity
// container goes with the store's container, so that its file can be restored again.
void model_unload(std::uint32_t model);

// Carries the model data of one instance (of a placement) to another when a pattern repeats the
// placement: the first property only when asked, every other property that differs, and the
// items of kinds 5 and 6.
void instance_model_data_copy(std::uint32_t from_instance, std::uint32_t to_instance,
                              bool first_property);

// Entities changed while a model is open: while the switch is 1, deferred processing tells the
// model-data services every entity it finishes, and they keep the entities (each once, in the
// order told) until a reader takes them. The switch starts at 0.
void model_data_notify_switch_set(std::int32_t value);
std::int32_t model_data_notify_switch();
void model_data_entity_changed(entity_tag tag);
std::vector<entity_tag> model_data_changed_take();

// Whether an object of the store is shared with another session that has its model open: a batch
// run opens each model in one session, so no object is shared (0).
struct persistent_object;
std::int32_t model_object_shared(const persistent_object* object);
