// Small services of the node layer: named-value items kept in a definition's list, the removal of
// an object from its model's handle list, the relating of a node to an object it owns, and the
// choice prompt, whose questions go through the feature services' prompt hook and whose loop ends
// in a batch run.
#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/features/features.h"

namespace {

constexpr std::int32_t DEFINITION_NAMED_VALUES = 1;  // object-list cell of a definition
constexpr std::int32_t MODEL_RECORD_HANDLES = 13;    // handle-list cell of a model record

struct NamedValueClass {
    class_id cls = CLASS_NONE;
    attr_key name = ATTR_KEY_NONE;   // the item's name
    attr_key value = ATTR_KEY_NONE;  // the value object it names
};
constinit NamedValueClass named_value_class;

// The class and its keys are looked up on the first call and kept, so later calls return at once.
// Callers go through this function and not the variable, whose keys are unset until then.
const NamedValueClass& named_value_class_get() {
    NamedValueClass& kept = named_value_class;
    if (kept.cls != CLASS_NONE) return kept;
    kept.cls = class_by_name(named_value_class_name.text);
    if (kept.cls == CLASS_NONE) {
        kept.cls = class_define(named_value_class_name.text, model_item_class(), 0);
        kept.name =
            attr_define(kept.cls, "named_value_name", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
        kept.value =
            attr_define(kept.cls, "named_value_object", ATTR_OBJECT, ATTR_SCALAR, CLASS_NONE, 0);
    } else {
        // The class can already be known by name while nothing is kept here yet. It is then not
        // defined again, and its keys are found by the names used in the definition above.
        kept.name = attr_key_by_name(kept.cls, "named_value_name");
        kept.value = attr_key_by_name(kept.cls, "named_value_object");
    }
    return kept;
}

// The interactive state: the counters of the choice modes and the word handed to the prompt.
struct ChoiceState {
    std::int32_t counters[3] = {};  // mode 1; mode 2; modes 3 and 4
    std::int32_t prompt_word = 0;
};
constinit ChoiceState choice_state;

constexpr const char* CHOICE_TITLE = "Choose";
constexpr const char* CHOICE_TEXTS[3] = {"Which object", "Which side", "Which solution"};

}  // namespace

// The item is made but put in no list; named_value_item_add does that. The status is set to 0 on
// return.
persistent_object* named_value_item_create(const char* name, persistent_object* value,
                                           std::int32_t* status) {
    const NamedValueClass& named = named_value_class_get();
    persistent_object* item = model_item_create(named.cls);
    attr_string_set(item, named.name, name);
    attr_object_set(item, named.value, value);
    *status = 0;
    return item;
}

const char* named_value_name(const persistent_object* item) {
    return attr_string_get(item, named_value_class_get().name);
}
persistent_object* named_value_object(const persistent_object* item) {
    return attr_object_get(item, named_value_class_get().value);
}

void named_value_item_add(const char* name, persistent_object* value, persistent_object* node,
                          std::int32_t* status) {
    persistent_object* item = named_value_item_create(name, value, status);
    persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    // Both barriers come before the append, which changes the list cell inside the definition. The
    // node must already have a definition here.
    object_barrier(node);
    object_barrier(definition);
    object_list_append(item, &object_words(definition)[DEFINITION_NAMED_VALUES]);
}

// A node without a definition has nothing to delete and still gets status 0. Otherwise the items
// go first and the list that held them last.
void named_value_items_delete(persistent_object* node, std::int32_t* status) {
    *status = 0;
    persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return;
    std::uint32_t* cell = &object_words(definition)[DEFINITION_NAMED_VALUES];
    persistent_object* head = object_at(*cell);
    // The walk goes by position from a head read once, and ends at the first null item. It counts
    // on deleted items keeping their places until the whole list is dropped below.
    for (std::int32_t k = 0; persistent_object* item = object_list_at(head, k); ++k) {
        persistent_object* doomed = item;
        model_item_delete(&doomed);
    }
    object_list_delete_all(cell);
}

void node_relate_owner(persistent_object* node, persistent_object* object) {
    attachment_add(model_object_handle_checked(node), object_to_handle(object));
}
void attachment_add_by_address(const std::uint32_t* tag_word, const std::uint32_t* address) {
    attachment_add(*tag_word, *address);
}

// An object in no container, or in one that belongs to no model, is left untouched. The answer is
// 0 in that case as well as after a removal.
std::int32_t model_object_unregister(persistent_object* object) {
    const std::uint32_t container = object_container(object);
    persistent_object* model =
        container == 0 ? nullptr : model_record_of_handle(container_aux_handle(container));
    if (model == nullptr) return 0;
    persistent_object* previous = session_current_model_get();
    // The object's own model is made current while its handle is removed and the object released,
    // and the previous model is put back afterwards. The caller's current model may be a different
    // one.
    session_current_model_set(model);
    object_barrier(model);
    handle_list_find_remove(nullptr, object_to_handle(object),
                            &object_words(model)[MODEL_RECORD_HANDLES]);
    model_object_release(object);
    session_current_model_set(previous);
    return 0;
}

// The status carries the prompt's answer in and the outcome out. Answers 1 and 2 go straight back
// to the caller; the other paths turn the answer into a counter and a choice from 0 to 3.
void choice_prompt(std::int32_t mode, std::int32_t* choice, std::int32_t* status) {
    if (mode < 1 || mode > 4) report_error(__FILE__, __LINE__, "choice mode %d", mode);
    ChoiceState& state = choice_state;
    std::int32_t can_choose = 0;
    choice_mode_get(&can_choose);
    const std::int32_t search_mode = search_mode_get();
    if (search_mode == 1) {
        // This local variable hides the parameter of the same name, so only the counter of mode 1
        // is set, to the default index plus one. The caller's choice is not touched.
        std::int32_t choice = 0;
        choice_default_index_get(&choice);
        state.counters[0] = choice + 1;
    }
    // Modes 3 and 4 share the third counter, while the text below is shared by modes 1 and 4.
    std::int32_t& counter = state.counters[mode == 1 ? 0 : mode == 2 ? 1 : 2];
    const char* text = CHOICE_TEXTS[mode == 2 ? 1 : mode == 3 ? 2 : 0];
    for (;;) {
        if (can_choose != 0)
            interactive_prompt_hook(CHOICE_TITLE, text, &counter, &state.prompt_word, status);
        else
            *status = 5;
        // Without a prompt the answer is 5. Mode 2 then picks 1 and the other modes pick 0, and
        // both cases return with status 5 on the first pass.
        const std::int32_t answer = *status;
        if (answer == 1 || answer == 2) return;
        counter = answer - 4;
        // Mode 2 counts its choices from answer 4, the others from 5. Answer 7 sets the counter to
        // 3 in every mode, but picks 3 in mode 2 and 2 elsewhere.
        const std::int32_t picked = answer - (mode == 2 ? 4 : 5);
        // A pick outside 0 to 3 leaves the caller's value in place, and the next test reads it, so
        // the caller must set *choice beforehand. In mode 1, answer 4 gives -1 and changes
        // nothing.
        if (picked >= 0 && picked <= 3) *choice = picked;
        if (mode == 2 || *choice == 0) {
            *status = 5;
            return;
        }
        if (can_choose != 0) break;
        if (search_mode == 1 || mode == 4) {
            *status = 5;
            return;
        }
        std::int32_t fallback = 0;
        choice_default_get(&fallback);
        if (fallback == 2 || fallback == 5) {
            *status = fallback;
            return;
        }
    }
    // Reached after a prompted choice other than 0 in modes 1, 3 and 4. If a model is open but has
    // no current object, its last one becomes current, with a warning.
    persistent_object* model = session_current_model_get();
    persistent_object* current = nullptr;
    if (model != nullptr) model_current_get(model, &current);
    if (model != nullptr && current == nullptr) {
        report_warning(__FILE__, __LINE__,
                       "the model has no current object; its last one is taken");
        persistent_object* last = nullptr;
        model_last_object(model, &last);
        model_current_set(model, last);
    }
    *status = 5;
}
