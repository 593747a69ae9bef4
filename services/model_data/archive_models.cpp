// The program's model-data service: input models are model archives, restored whole into the
// entity database by the archive restore. A model is named by its container id, which is also the
// handle of its walk; its entities are the entity database's tags, walked in container order.
// Closing unloads every model the service opened, so that the next input starts with a session
// that holds none of them and its file can be read again. Closing a model also releases its
// kernel bodies.
//
// Where the answers come from:
// - entity names: the entity database's (access/entity_names.h);
// - group members: the entities a group's grouped-entities references name;
// - member lists: the two member lists (A and B) of a compound group (access/compound.h), handed
//   out as lists of the service; the entity derived from a compound member of subtype 2 is its
//   group;
// - the walk: the model's entities but the faces and edges of its solid bodies (reached through
//   their bodies), then the instances of the models it places (the children of its root
//   instance), converted as the placed models' drawings; the models it places, and those they
//   place, are loaded with it from the files their placements name (by base name, beside the
//   placing model's file) and closed with it;
// - display properties: a kernel body's faces and edges are drawn with their body's;
// - link targets: a placement record (class 68) is converted as the instance of the placing
//   model's root that realises it;
// - references: an occurrence whose target lies outside the current model refers to it;
// - the model's name table: the names of its placed models (class 62, model_groups.h), each
//   identified by its placed model, with the names of its members as sub-names;
// - the model's frame entity: its frame entity of the world axes, which its framed entities share;
// - the text pairs and settings values: the records of the model's drawing-settings entity
//   (model_items.h).
// Two kinds of data no part of the system keeps for a model, and the answers are those of a model
// without them: the named items of an entity (names that the modelling kernel gives to the items
// of a body) and pending items (a restore completes every entity, so a model opened from its
// archive has nothing left to process).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "archive/archive.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "occurrence/placed_files.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/model_data/face_readers.h"
#include "services/model_data/model_open_regeneration.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_definitions.h"
#include "services/model_data/model_groups.h"
#include "services/model_data/model_items.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_set.h"

namespace {
// The start of the library that reading and writing model files needs, installed by the program
// (model_data_start_install); none: whoever opens models has started the library.
struct StartState {
    void (*start)() = nullptr;
};
}  // namespace
static constinit StartState start_state;

void model_data_start_install(void (*start)()) {
    start_state.start = start;
}

// Starts the library before the first model is read, when the program installed its start.
static void model_data_started() {
    if (start_state.start != nullptr) start_state.start();
}

namespace {

// The entity container of a model (0 when the model has none).
entity_tag entity_container_of(std::uint32_t model) {
    persistent_object* record = model != 0 ? container_object_of_id(model) : nullptr;
    return record != nullptr ? container_tag_checked(record) : 0;
}

char* text_copy_heap(const char* text) {
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// The pairs of the restore's result list as the service's status list (the file name of each
// pair as its text); a restore with nothing to say gives the one item "nothing to report".
void status_list_from(const archive_result_list& result, const char* name,
                      model_status_list* list) {
    const std::int32_t count = result.count > 0 ? result.count : 1;
    list->codes = static_cast<std::int32_t*>(
        std::calloc(static_cast<std::size_t>(count), sizeof(std::int32_t)));
    list->texts = static_cast<char**>(std::calloc(static_cast<std::size_t>(count), sizeof(char*)));
    if (list->codes == nullptr || list->texts == nullptr) {
        model_status_list_release(list);
        return;
    }
    list->count = count;
    for (std::int32_t k = 0; k < count; ++k) {
        const bool given = k < result.count;
        list->codes[k] = given ? result.codes[k] : ARCHIVE_PARTLY_LOADED;
        const char* text = given && result.names[k] != nullptr ? result.names[k] : name;
        list->texts[k] = text_copy_heap(text);
    }
}

// The next complete entity of the class after *cursor in the model (0 starts and ends).
entity_tag class_next(std::uint32_t model, std::int32_t class_code, entity_tag cursor) {
    if (model == 0) return 0;
    class_iter_next(&model, &class_code, &cursor);
    return cursor;
}

// The tags of a stored set of entity records, in the set's order.
std::vector<entity_tag> set_tags(persistent_object* set) {
    std::vector<entity_tag> tags;
    if (set == nullptr) return tags;
    objset_iter iter;
    objset_iter_begin(set, &iter);
    for (persistent_object* member = objset_iter_next(&iter); member != nullptr;
         member = objset_iter_next(&iter))
        tags.push_back(entity_record_tag(member));
    objset_iter_end(&iter);
    return tags;
}
constexpr double WORLD_TWO_AXES[6] = {1, 0, 0, 0, 1, 0};

// The placed model of the current model that has the name, 0 when none.
entity_tag placed_model_named(const char* name) {
    const std::uint32_t model = current_container();
    for (entity_tag placed = class_next(model, CLASS_PLACED_MODEL.value, 0); placed != 0;
         placed = class_next(model, CLASS_PLACED_MODEL.value, placed)) {
        char text[MODEL_NAME_LENGTH + 1] = {};
        std::int32_t length = 0;
        model_entity_name_get(&placed, text, &length);
        if (length > 0 && std::strcmp(text, name) == 0) return placed;
    }
    return 0;
}

// A face or edge of a kernel body (a compound member of subtype 2).
bool body_member(entity_tag entity) {
    return entity_class_code(&entity) == CLASS_COMPOUND.value && class70_is_class_member(entity);
}

// A face or edge of a solid body: a part of the solid, which the walk reaches through the solid
// (whose conversion the run's solid output chooses) and never on its own. The faces of a sheet are
// the sheet's geometry itself and are walked like any other entity.
bool solid_part(entity_tag entity) {
    if (!body_member(entity)) return false;
    std::int32_t kernel_tag = 0, body_type = 0, error = 0;
    entity_first_data_word_v(&entity, &kernel_tag);
    kernel_body_type(&kernel_tag, &body_type, &error);
    return error == 0 && body_type == KERNEL_SOLID;
}

// The entity whose display properties an entity is drawn with: a face or edge of a kernel body
// has none of its own and is drawn as its body; any other entity as itself.
entity_tag shown_as(entity_tag entity) {
    if (!body_member(entity)) return entity;
    const entity_tag body = member_group_get(entity);
    return body != 0 ? body : entity;
}

// The instances through which the model places other models: the children of its definition's
// root instance, in the root's order; none for a model that places none.
std::vector<entity_tag> placed_instances(std::uint32_t model) {
    if (model == 0 || definition_of_container(model) == nullptr) return {};
    const std::uint32_t root = first_member_handle(container_owner_handle(model));
    if (is_instance_handle(root) == 0) return {};
    std::int32_t count = 0;
    std::uint32_t* children = instance_children(root, &count);
    std::vector<entity_tag> instances(children, children + count);
    mem_free(children);
    return instances;
}

class archive_model_service final : public model_data_service {
public:
    std::int32_t open(const char* name, std::int32_t* handle, model_status_list* list) override {
        model_data_started();
        archive_result_list result = {};
        kernel_restored_bodies_claim(0);  // what earlier reads left is none of this model's
        const std::uint32_t model = archive_run_guarded(name, RESTORE_FULL, &result);
        kernel_restored_bodies_claim(model);
        status_list_from(result, name, list);
        std::int32_t status = 0;
        if (model == 0) {
            status = archive_result_first_code(&result);
            if (status == 0) status = MODEL_DATA_NOT_OPENED;
        } else {
            remember(model);
            *handle = static_cast<std::int32_t>(model);
            status = placed_models_load(model);
            if (status == 0) status = model_open_regenerate();
        }
        archive_result_clear(&result);
        return status;
    }

    // A model of the session is usable; a regular file not restored yet is opened as a
    // referenced model; anything else cannot be used. Nothing is opened to tell: a named pipe
    // would hold the run.
    std::int32_t probe(const char* name) override {
        model_data_started();
        if (container_by_name(name) != 0) return 1;
        struct stat found {};
        if (::stat(name, &found) != 0 || !S_ISREG(found.st_mode) || ::access(name, R_OK) != 0)
            return MODEL_PROBE_UNUSABLE;
        return MODEL_PROBE_REFERENCED;
    }

    // Found and loaded as the placing model finds the models it places (placed_files.h): by
    // base name beside the current model's file. A model loaded here is closed with the input.
    std::int32_t open_referenced(const char* name, std::int32_t* handle) {
        model_data_started();
        const std::uint32_t referring = current_container();
        if (referring == 0) return MODEL_DATA_NOT_OPENED;
        std::uint32_t model = 0;
        if (!guard_jump([&] { model = placed_model_load(referring, name); }) || model == 0)
            return last_error_code() != 0 ? last_error_code() : MODEL_DATA_NOT_OPENED;
        remember(model);
        *handle = static_cast<std::int32_t>(model);
        return 0;
    }

    void close() override {
        lists_.clear();
        std::vector<std::uint32_t> opened;
        opened.swap(opened_);
        for (std::uint32_t model : opened) model_unload(model);
    }

    std::int32_t current() override { return static_cast<std::int32_t>(current_container()); }
    void make_current(std::int32_t handle) override {
        if (handle > 0 && entity_container_of(static_cast<std::uint32_t>(handle)) != 0)
            set_current_container_raw(static_cast<std::uint32_t>(handle));
    }
    std::int32_t handle_by_name(const char* name) override {
        return static_cast<std::int32_t>(container_by_name(name));
    }
    void name_of(std::int32_t handle, char* text) override {
        const char* name =
            handle > 0 ? container_name_peek(static_cast<std::uint32_t>(handle)) : nullptr;
        if (name == nullptr) return;
        std::size_t length = 0;
        while (length < static_cast<std::size_t>(MODEL_NAME_LENGTH) && name[length] != '\0')
            ++length;
        std::memcpy(text, name, length);
        text[length] = '\0';
    }

    // The model's entities in container order, then the instances of the models it places (the
    // children of its root instance), which the walk converts as the placed models' drawings.
    entity_tag object_next(std::int32_t iteration, entity_tag previous) override {
        const auto model = static_cast<std::uint32_t>(iteration);
        const entity_tag container = iteration > 0 ? entity_container_of(model) : 0;
        if (container == 0) return 0;
        const std::vector<entity_tag> placed = placed_instances(model);
        const auto at = std::find(placed.begin(), placed.end(), previous);
        if (previous != 0 && at != placed.end()) return at + 1 != placed.end() ? *(at + 1) : 0;
        entity_tag tag = previous;
        while (container_next_entity(container, -1, &tag) != 0)
            if (std::find(placed.begin(), placed.end(), tag) == placed.end() && !solid_part(tag))
                return tag;
        return placed.empty() ? 0 : placed.front();
    }
    // Every entity of a model is one the walk hands to the conversion; its class decides.
    std::int32_t kind_code(entity_tag object) override {
        return object != 0 ? MODEL_KIND_ENTITY : 0;
    }
    // A compound entity standing for a kernel face answers the family of the face's surface,
    // which its conversion is chosen by.
    std::int32_t entity_class(entity_tag entity) override {
        const std::int32_t class_code = entity_class_code(&entity);
        if (class_code != CLASS_COMPOUND.value ||
            entity_subtype_code(&entity) != COMPOUND_CLASS_MEMBER)
            return class_code;
        const std::int32_t family = face_family_class(&entity);
        return family != 0 ? family : class_code;
    }
    std::int32_t entity_subclass(entity_tag entity) override {
        return entity_subtype_code(&entity);
    }
    // Groups and compound entities are the entities of those classes; the models hold no
    // top-level entities of their own.
    entity_tag entity_next(entity_tag entity, std::int32_t kind) override {
        if (kind != MODEL_KIND_GROUP && kind != CLASS_COMPOUND.value) return 0;
        return class_next(current_container(), kind, entity);
    }
    std::int32_t member_iteration_handle() override { return current(); }
    entity_tag entity_of_kind_next(std::int32_t iteration, std::int32_t kind,
                                   entity_tag entity) override {
        if (iteration <= 0 || (kind != CLASS_COMPOUND.value && kind != CLASS_NESTED.value))
            return 0;
        return class_next(static_cast<std::uint32_t>(iteration), kind, entity);
    }

    std::int32_t entity_name(entity_tag entity, char* text) override {
        counted_string name = {};
        entity_name_get_ref(&entity, &name);
        const std::int32_t length = name.length < 0                   ? 0
                                    : name.length > MODEL_NAME_LENGTH ? MODEL_NAME_LENGTH
                                                                      : name.length;
        std::memcpy(text, name.text, static_cast<std::size_t>(length));
        return length;
    }
    std::int32_t entity_layer(entity_tag entity) override { return display_of(entity).layer; }
    model_display display_of(entity_tag entity) override {
        model_display display;
        entity_property_summary summary = {};
        const entity_tag shown = shown_as(entity);
        if (property_kind(entity_class_code(&shown)) == 0 ||
            entity_properties_summary_get(&shown, &summary) != 0)
            return display;
        display.layer = summary.level;
        display.colour = summary.colour;
        display.width = summary.weight;
        display.style = summary.style;
        display.flag = summary.flag;
        return display;
    }
    // The drawn kinds carry display properties, and so do compound entities: a kernel body keeps
    // the layer and colour it is drawn on, which its faces and edges share.
    std::int32_t property_kind(std::int32_t class_code) override {
        if (class_code == CLASS_COMPOUND.value) return 1;
        return (entity_type_flag_word(class_code) & TYPE_FLAG_PROPERTY_CLASS) != 0 ? 1 : 0;
    }

    // The members of a group are the entities its grouped-entities references name, in row
    // order; rows that name nothing are passed over.
    entity_tag group_member(entity_tag group, std::int32_t position, std::int32_t) override {
        if (group == 0 || position < 0) return 0;
        const attribute_key key = attribute_key_table[KEY_SLOT_GROUPED];
        const std::int32_t rows = attr_value_count(&group, &key);
        std::int32_t seen = 0;
        for (std::int32_t row = 1; row <= rows; ++row) {
            entity_tag member = 0;
            const std::int32_t one = 1;
            attr_get_ref_rows(&group, &key, &row, &one, &member);
            if (member != 0 && seen++ == position) return member;
        }
        return 0;
    }

    // An occurrence whose target lies outside the current model refers to that target.
    bool reference_test(entity_tag entity) override {
        if (entity == 0 || is_non_instance_proxy_handle(entity) == 0) return false;
        const std::uint32_t target = proxy_target(entity);
        return target != 0 && entity_container_id(target) != current_container();
    }
    entity_tag reference_target_of(entity_tag entity) override {
        return reference_test(entity) ? proxy_target(entity) : 0;
    }
    std::int32_t reference_model_of(entity_tag entity) override {
        return reference_test(entity)
                   ? static_cast<std::int32_t>(entity_container_id(proxy_target(entity)))
                   : 0;
    }
    // A placement record of the model is converted as the instance that realises it under the
    // model's root; a record whose model has no instances yet has none.
    entity_tag link_target(entity_tag entity) override {
        if (entity == 0 || entity_class_code(&entity) != CLASS_PLACEMENT_RECORD.value) return 0;
        const std::uint32_t placing = owner_id_of(placement_record_owner(entity));
        for (const entity_tag instance : placed_instances(placing))
            if (path_key_of(instance) == entity) return instance;
        return 0;
    }
    std::int32_t derived(entity_tag entity, entity_tag* out) override {
        if (entity == 0 || !class70_is_class_member(entity)) return 1;
        class70_related_entity_get(entity, out);
        return *out != 0 ? 0 : 1;
    }

    std::int32_t member_list(entity_tag entity, std::int32_t which) override {
        persistent_object* lists[2] = {nullptr, nullptr};
        if (entity != 0 && class70_is_group(entity))
            class70_group_lists_get(entity, &lists[0], &lists[1]);
        std::vector<entity_tag> members = set_tags(lists[which == 1 ? 0 : 1]);
        if (members.empty()) return 0;
        const std::int32_t handle = next_list_++;
        lists_[handle] = std::move(members);
        return handle;
    }
    std::int32_t list_count(std::int32_t list) override {
        const auto found = lists_.find(list);
        return found != lists_.end() ? static_cast<std::int32_t>(found->second.size()) : 0;
    }
    entity_tag list_item(std::int32_t list, std::int32_t index) override {
        const auto found = lists_.find(list);
        if (found == lists_.end() || index >= static_cast<std::int32_t>(found->second.size()))
            return 0;
        return found->second[static_cast<std::size_t>(index)];
    }
    void list_free(std::int32_t list) override { lists_.erase(list); }

    // The model's names are those of its placed models.
    std::int32_t name_next(std::int32_t* cursor, char* name) override {
        const std::uint32_t model = current_container();
        std::int32_t position = 0;
        for (entity_tag placed = class_next(model, CLASS_PLACED_MODEL.value, 0); placed != 0;
             placed = class_next(model, CLASS_PLACED_MODEL.value, placed)) {
            char text[MODEL_NAME_LENGTH + 1] = {};
            std::int32_t length = 0;
            model_entity_name_get(&placed, text, &length);
            if (length < 1 || position++ < *cursor) continue;
            std::memcpy(name, text,
                        static_cast<std::size_t>(std::min(length, MODEL_ENUM_NAME_LENGTH)));
            name[std::min(length, MODEL_ENUM_NAME_LENGTH)] = '\0';
            *cursor = position;
            return 0;
        }
        return 1;
    }
    std::int32_t name_id(const char* name, entity_tag* id) override {
        *id = placed_model_named(name);
        return *id != 0 ? 0 : 1;
    }
    std::int32_t sub_name(const char* name, std::int32_t* cursor, char* sub_name) override {
        const entity_tag placed = placed_model_named(name);
        if (placed == 0 || *cursor < 0 ||
            placed_member_name_get(&placed, *cursor + 1, sub_name) != 0)
            return 1;
        ++*cursor;
        return 0;
    }
    std::int32_t name_count(const char* name) override {
        const entity_tag placed = placed_model_named(name);
        char text[MODEL_PLACED_NAME_LENGTH + 1];
        std::int32_t count = 0;
        return placed != 0 && placed_model_count_get(&placed, text, &count) == 0 ? count : 0;
    }

    entity_tag frame_entity() override {
        const std::uint32_t model = current_container();
        for (entity_tag frame = class_next(model, CLASS_FRAME.value, 0); frame != 0;
             frame = class_next(model, CLASS_FRAME.value, frame))
            if (frame_entity_equal(frame, WORLD_TWO_AXES)) return frame;
        return 0;
    }

    // The model-level records are those of the model's drawing-settings entity (model_items.h).
    std::int32_t text_pairs() override { return record_text_pair_count(); }
    void text_pair(std::int32_t number, char* first, char* second) override {
        (void)record_text_pair_get(number, first, second);
    }
    void settings_values(std::int16_t* values, double* real) override {
        model_data_service::settings_values(values, real);
        (void)record_settings_get(values, real);
    }

    // The open options are kept for the opens that follow.
    std::int32_t options_get(model_open_options* options) override {
        *options = options_;
        return 0;
    }
    std::int32_t options_set(const model_open_options& options) override {
        options_ = options;
        return 0;
    }

private:
    // A model the service opened, to be unloaded when it closes (once, however often it was
    // opened); true when it was not known yet.
    bool remember(std::uint32_t model) {
        for (std::uint32_t opened : opened_)
            if (opened == model) return false;
        opened_.push_back(model);
        return true;
    }
    // The models that the model places, and those that they place, loaded from the files their
    // placements name (by base name, beside the placing model's file) and closed with it. 0, or
    // the code of the first placed model that could not be loaded (already reported).
    std::int32_t placed_models_load(std::uint32_t model) {
        std::vector<std::uint32_t> loaded;
        const bool done = guard_jump([&] { placed_models_load_all(model, &loaded); });
        for (const std::uint32_t placed : loaded) remember(placed);
        if (done) return 0;
        return last_error_code() != 0 ? last_error_code() : MODEL_DATA_NOT_OPENED;
    }

    std::vector<std::uint32_t> opened_;  // models restored by open, unloaded by close
    model_open_options options_ = {};
    std::map<std::int32_t, std::vector<entity_tag>> lists_;  // lists handed out, by handle
    std::int32_t next_list_ = 1;
};

}  // namespace

void model_unload(std::uint32_t model) {
    if (model == 0) return;
    if (current_container() == model) set_current_container_raw(0);
    // The model's kernel bodies go with it. A body the kernel cannot delete stays behind, but no
    // model names it any more.
    (void)kernel_model_data_release(model);
    const entity_tag container = entity_container_of(model);
    if (container != 0) container_unload(container);
}

static archive_model_service& archive_service() {
    static archive_model_service service;
    return service;
}

model_data_service& model_data_archive_service() {
    return archive_service();
}

std::int32_t referenced_model_open(const char* name, std::int32_t* handle) {
    *handle = 0;
    if (name == nullptr || name[0] == '\0') return MODEL_DATA_NOT_OPENED;
    return archive_service().open_referenced(name, handle);
}
