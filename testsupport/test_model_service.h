// A model-data service for the tests of the conversion road: models held in memory, with entities
// of given classes and subclasses, layers, names, groups, member lists, references, named items
// and submodels, and the converters that the dispatch calls for them. Creating a Service starts
// the entity database and installs the service as the model-data service, the entity access
// source and the converter table; destroying it puts the program's own back. Only the tests link
// it.
//
// Every entity is also an entity of the entity database, in one container of the service: its
// class, subtype, owning group and properties are read through entity data access as the
// program reads them, and set through the setters below. Ranges and data words, which the
// database does not keep yet, are answered from the service's records.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "access/access.h"
#include "export/params/catalogue.h"
#include "export/run/dispatch.h"
#include "services/model_data/model_data.h"

namespace testmodel {

// What the test converter does with an entity.
enum class Conversion {
    make,     // a neutral entity of ten times the class, with points for classes 2 and 3
    nothing,  // status 0 without an entity
    raise,    // an error unwinds out of the converter
    refuse,   // status 5 without an entity
    exhaust,  // the neutral store's arena runs out
};

constexpr std::int32_t RAISED_CODE = 65;  // the code of the converter's error

struct NamedItem {
    std::string name;
    std::int32_t flag = 0;
};

struct Entity {
    entity_tag tag = 0;
    std::int32_t model = 0;                      // handle of the model that holds it
    std::int32_t kind_code = MODEL_KIND_ENTITY;  // as the walk sees it (0: not walked)
    std::vector<std::int32_t> listed_as;         // kinds of model_entity_next that give it
    std::int32_t model_class = 0;
    std::int32_t model_subclass = 0;
    std::int32_t class_code = 0;  // of the entity's record
    std::int32_t subtype = 0;
    std::int32_t layer = 0;
    std::string name;
    bool reference = false;  // refers to an entity of another model
    entity_tag target = 0;   // the entity referred to; for class 68 the link target
    entity_tag derived = 0;  // tested in place of a compound face
    std::vector<entity_tag> members_first;
    std::vector<entity_tag> members_second;
    std::vector<entity_tag> group_members;
    std::vector<NamedItem> named_items;
    bool class_raises = false;  // model_entity_class raises for it
    Conversion conversion = Conversion::make;
    // A made entity also records a model of the input in a list of the store (a submodel of kind
    // 3 or a model referenced by name of kind 1), as the converters of placed models do.
    std::string records_model;
    std::int32_t records_kind = 0;
    std::int32_t converted = 0;  // times the test converter ran for it
};

struct Model {
    std::string name;
    std::int32_t handle = 0;
    std::int32_t open_status = 0;
    std::int32_t probe = 1;
    bool open_raises = false;
    std::vector<std::pair<std::int32_t, std::string>> status_items;
    std::vector<entity_tag> objects;  // walk order
    std::vector<std::string> names;   // the name enumeration
    std::map<std::string, entity_tag> name_ids;
    std::map<std::string, std::vector<std::string>> sub_names;
    std::map<std::string, std::int32_t> name_counts;
    entity_tag frame = 0;
    // The model-level records: the text pairs of the name record, the six values and the real
    // value of the settings record.
    std::vector<std::pair<std::string, std::string>> text_pairs;
    std::int16_t setting_codes[MODEL_SETTING_CODES] = {};
    double setting_real = 0.0;
};

class Service : public model_data_service {
public:
    Service();
    ~Service() override;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    Model& model(const std::string& name);  // made on first use
    Model* find_model(std::int32_t handle);
    // A new entity of the model, walked as kind code 3, with the same model class and class code.
    Entity& add(Model& model, std::int32_t class_code, std::int32_t subtype = 0);
    // A new entity that the walk does not see (a member, a target, a group's members).
    Entity& add_hidden(Model& model, std::int32_t class_code, std::int32_t subtype = 0);
    Entity& entity(entity_tag tag);
    // The entity's owning group (its owner reference), its owner property and its range flag,
    // written into the entity database.
    void owner_set(const Entity& entity, entity_tag owner);
    void owner_property_set(const Entity& entity, std::int32_t value);
    void ranged_set(const Entity& entity, bool ranged);

    std::int32_t opens = 0;   // input_model_open calls
    std::int32_t closes = 0;  // closes of an open model
    std::int32_t open_model = 0;
    std::int32_t current_model = 0;
    std::int32_t kernel_calls = 0;

    // ---- model_data_service
    std::int32_t open(const char* name, std::int32_t* handle, model_status_list* list) override;
    std::int32_t probe(const char* name) override;
    void close() override;
    std::int32_t current() override;
    void make_current(std::int32_t handle) override;
    std::int32_t handle_by_name(const char* name) override;
    void name_of(std::int32_t handle, char* text) override;
    entity_tag object_next(std::int32_t iteration, entity_tag previous) override;
    std::int32_t kind_code(entity_tag object) override;
    std::int32_t entity_class(entity_tag entity) override;
    std::int32_t entity_subclass(entity_tag entity) override;
    entity_tag entity_next(entity_tag entity, std::int32_t kind) override;
    std::int32_t member_iteration_handle() override;
    entity_tag entity_of_kind_next(std::int32_t iteration, std::int32_t kind,
                                   entity_tag entity) override;
    std::int32_t entity_name(entity_tag entity, char* text) override;
    std::int32_t entity_layer(entity_tag entity) override;
    std::int32_t property_kind(std::int32_t class_code) override;
    bool reference_test(entity_tag entity) override;
    entity_tag reference_target_of(entity_tag entity) override;
    std::int32_t reference_model_of(entity_tag entity) override;
    entity_tag link_target(entity_tag entity) override;
    std::int32_t derived(entity_tag entity, entity_tag* out) override;
    std::int32_t member_list(entity_tag entity, std::int32_t which) override;
    std::int32_t list_count(std::int32_t list) override;
    entity_tag list_item(std::int32_t list, std::int32_t index) override;
    void list_free(std::int32_t list) override;
    entity_tag group_member(entity_tag group, std::int32_t position, std::int32_t mode) override;
    std::int32_t named_items(entity_tag entity) override;
    void named_item(entity_tag entity, std::int32_t number, char* name, std::int32_t* data_a,
                    std::int32_t* data_b, std::int32_t* flag, std::int32_t* data_c) override;
    std::int32_t name_next(std::int32_t* cursor, char* name) override;
    std::int32_t name_id(const char* name, entity_tag* id) override;
    std::int32_t sub_name(const char* name, std::int32_t* cursor, char* sub_name) override;
    std::int32_t name_count(const char* name) override;
    entity_tag frame_entity() override;
    std::int32_t text_pairs() override;
    void text_pair(std::int32_t number, char* first, char* second) override;
    void settings_values(std::int16_t* values, double* real) override;

    // Classes whose entities carry display properties (model_property_kind answers 1).
    std::vector<std::int32_t> displayed_classes;
    std::int32_t lists_live() const { return static_cast<std::int32_t>(lists_.size()); }

private:
    Model* current_model_record();
    std::map<std::string, Model> models_;
    std::map<entity_tag, Entity> entities_;
    std::map<std::int32_t, std::vector<entity_tag>> lists_;  // member lists handed out
    std::int32_t next_list_ = 1;
    entity_tag container_ = 0;  // the container record of the service's entities
    std::int32_t next_handle_ = 1;
    model_data_service* previous_service_ = nullptr;
    const converter_table* previous_converters_ = nullptr;
};

// The service of the running test (null outside one).
Service* active();

// The converter the service installs for every class: acts as the entity's Conversion says.
std::int32_t test_converter(entity_tag entity, std::int32_t subtype, std::int32_t list_index,
                            neutral_entity** out);
// Registers derived-entity operations that copy points (20) and lines (30) of list 1 into the
// target list, so that the writer has them in list 2.
void derived_copies_register();

// The lines that the catalogue routes while a Transcript lives, without their line ends.
class Transcript {
public:
    Transcript();
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    const std::vector<std::string>& lines() const;
    std::int32_t count(const std::string& line) const;
    // The position of the first line equal to line at or after from; -1 when there is none.
    std::int32_t find(const std::string& line, std::int32_t from = 0) const;
    // The first line at or after from that the message prints with any texts in place of its
    // text conversions (only texts, not numbers, may vary); -1 when there is none.
    std::int32_t find_message(std::int32_t number, std::int32_t from = 0) const;
    // Called with every line after it was kept (null: none); it may unwind.
    void hook_set(void (*hook)(const std::string& line));
};

// The text that message number prints with these arguments (one line per catalogue line).
template <typename... Args>
std::string message_text(std::int32_t number, const Args&... args) {
    std::int32_t bits = 0;
    char* text = exporter_message_text(number, &bits, args...);
    std::string kept = text != nullptr ? text : "";
    std::free(text);
    return kept;
}

}  // namespace testmodel
