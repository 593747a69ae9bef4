// Solid features created from an operation state: the feature command run with the display
// update that follows it, a new definition filled from the state and handed to the creation
// command, and one feature per model when the feature's references lie in several models.
#include <algorithm>
#include <vector>

#include "app/nodes.h"
#include "archive/entries.h"
#include "entitydb/session.h"
#include "export/convert/converter_support.h"
#include "model/nodes/mode_values.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/item_definitions.h"
#include "objdb/model_records.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/features/feature_bodies.h"
#include "services/features/feature_commands.h"
#include "services/kernel/kernel.h"

namespace {

// The run modes of a feature command: quiet, with display, and with display but no update.
constexpr std::int32_t COMMAND_MODE_QUIET = 1;
constexpr std::int32_t COMMAND_MODE_DISPLAY = 3;
// Does not reach feature_command_run as 4: feature_command_run_update turns it into
// COMMAND_MODE_DISPLAY and keeps the difference for its update step.
constexpr std::int32_t COMMAND_MODE_NO_UPDATE = 4;
// The update pass after a command: no trace.
constexpr std::int32_t COMMAND_UPDATE_MODE = 0;
// The read of the session's int setting, and its value that asks for no solid.
constexpr std::int32_t CREATE_SETTING_READ = 2;
constexpr std::int32_t CREATE_SETTING_NO_SOLID = 1;
// Bits of the options: created in one model, several models (the first run, the later runs).
constexpr std::uint32_t CREATE_OPTION_ONE_MODEL = 0x4;
constexpr std::uint32_t CREATE_OPTION_LATER_MODEL = 0x10;
constexpr std::uint32_t CREATE_OPTION_FIRST_MODEL = 0x20;

// A parameter slot filled with the item the current container gives the name (nothing for no
// name): 0, or the look-up's code.
message_code create_slot(persistent_object* definition, std::int32_t word, const char* name) {
    // A parameter without a name counts as success and leaves its slot as the new definition has
    // it, so callers need not test for optional names.
    if (name == nullptr || name[0] == '\0') return 0;
    persistent_object* item = nullptr;
    const message_code code = item_find_for_update(current_container(), name, &item);
    if (code == 0) object_ref_set(definition, word, item);
    return code;
}

// Each coordinate is a double taking two words, so a point at word w fills w, w + 2 and w + 4. The
// factor is the unit factor for positions and 1.0 for directions, which must not change length
// with the units.
void create_point(persistent_object* definition, std::int32_t word, const double point[3],
                  double factor) {
    for (std::int32_t k = 0; k < 3; ++k)
        object_double_set(definition, word + 2 * k, point[k] * factor);
}

// Sub-kinds made on two referenced nodes.
bool create_has_references(std::int32_t sub_kind) {
    // 108 is left out on purpose of the test: its later features get a block with one handle from
    // solid_feature_create_in_models once they exist.
    return (sub_kind >= 105 && sub_kind <= 107) || sub_kind == 202 || sub_kind == 203;
}

// The model a model identity names, made current when it is not.
void create_model_make_current(std::int32_t identity) {
    persistent_object* model = model_record_of_handle(static_cast<std::uint32_t>(identity));
    // An identity without a model record changes nothing, so the current model stays in force for
    // what follows.
    if (model != nullptr && model != session_current_model_get()) session_current_model_set(model);
}

}  // namespace

// Runs the command first and updates the display only if it succeeded. The arguments come by
// pointer but are only read; the outcome goes back through status alone.
void feature_command_run_update(std::int32_t* mode, std::int32_t* command, std::int32_t* flag,
                                std::int32_t* object, persistent_object* record,
                                message_code* status) {
    const bool no_update = *mode == COMMAND_MODE_NO_UPDATE;
    // Mode 4 exists only for this function, so the command sees 3. From here on no_update carries
    // the distinction: it gives display 0 and selects the quiet update below.
    const std::int32_t run_mode = no_update ? COMMAND_MODE_DISPLAY : *mode;
    feature_command_run(run_mode, *command, *flag, *object, record, status);
    if (*status != 0) return;
    std::int32_t mode_not_1 = 0;
    (void)session_mode_not_1(&mode_not_1);
    // A quiet command, or a session whose mode_not_1 reading is 0, ends here with the command done
    // and no update.
    if (mode_not_1 == 0 || run_mode == COMMAND_MODE_QUIET) return;
    const std::int32_t display = no_update ? 0 : 1;
    if (*command == FEATURE_COMMAND_REDRAW || *command == FEATURE_COMMAND_REPLAY || no_update) {
        // The display step alone, without the full update.
        update_run_ref_quiet(&COMMAND_UPDATE_MODE, &display);
        return;
    }
    update_run_ref(&COMMAND_UPDATE_MODE, &display);
}

// Builds a temporary definition from the state, runs the creation command on it and deletes it
// again; the lasting result is the node. The state is changed on the way (solid_expected, flags),
// and those changes stay with the caller's state for a later run.
void solid_feature_create_from_state(solid_op_state* state, std::int32_t object,
                                     std::int32_t mode_flags, persistent_object** node,
                                     message_code* status) {
    *node = nullptr;
    *status = 0;
    const std::int32_t sub_kind = state->sub_kind;
    const bool thin = solid_op_has_thickness(state) != 0;
    const bool group1 = solid_sub_kind_is_group1(sub_kind);
    const bool group2 = solid_sub_kind_is_group2(sub_kind);
    if (!group1 && !group2 && sub_kind != 300 && sub_kind != 400)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "no solid feature of sub-kind %d is created", sub_kind);
    // Both factors start at 1.0, so lengths would pass unscaled if the call left them untouched.
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const bool ready = state->sheet != nullptr && state->sheet->ready != 0;
    persistent_object* definition =
        object_create_current(definition_class(DEFINITION_ROW_SOLID_FEATURE));
    // Used only while the slots are being filled, before the state and the body lists are
    // attached, so deleting the definition is the whole clean-up. Later exits must detach first,
    // as the end of the function does.
    const auto fail = [&](message_code code) {
        *status = code;
        object_delete(definition);
    };
    // The parameter slots and the geometry of the family.
    if (group1 || group2) {
        // The taper angle slot belongs to group 1 alone. The assignment inside the condition keeps
        // the look-up's code for fail.
        if (group1 && (*status = create_slot(definition, 43, state->taper_angle_name)) != 0)
            return fail(*status);
        create_point(definition, SOLID_ORIGIN, state->frame_point, to_kernel);
        create_point(definition, SOLID_DIRECTION, state->frame_direction, 1.0);
        if (group2) create_point(definition, SOLID_GROUP1_BLOCK, state->plane_normal, 1.0);
        // Each pair takes two neighbouring slots: group 1 has its extents in 39 and 40 and its
        // wall thicknesses in 41 and 42, just below the taper angle in 43; group 2 has 45 and 46,
        // then 47 and 48.
        const std::int32_t extent_word = group1 ? 39 : 45, wall_word = group1 ? 41 : 47;
        for (std::int32_t k = 0; k < 2; ++k)
            if ((*status = create_slot(definition, extent_word + k, state->extent_names[k])) != 0)
                return fail(*status);
        // With thin in the loop condition, a feature without thickness makes no pass and its wall
        // slots stay unset.
        for (std::int32_t k = 0; thin && k < 2; ++k)
            if ((*status = create_slot(definition, wall_word + k, state->thickness_names[k])) !=
                0)
                return fail(*status);
        // The origin already holds the frame point here, so the sheet point gets a place of its
        // own; sub-kind 300 stores it as the origin instead.
        if (ready) create_point(definition, SOLID_SECOND_POINT, state->sheet->sheet_point, to_kernel);
    } else if (sub_kind == 300) {
        // Sub-kind 300 has no extent slots, only the two wall thicknesses in 27 and 28.
        for (std::int32_t k = 0; thin && k < 2; ++k)
            if ((*status = create_slot(definition, 27 + k, state->thickness_names[k])) != 0)
                return fail(*status);
        if (ready) create_point(definition, SOLID_ORIGIN, state->sheet->sheet_point, to_kernel);
    } else {
        // The sub-kind check above leaves 400 for this branch, with its two extents in slots 21
        // and 22.
        for (std::int32_t k = 0; k < 2; ++k)
            if ((*status = create_slot(definition, 21 + k, state->extent_names[k])) != 0)
                return fail(*status);
        if (state->first_lists != nullptr) {
            // The tag is copied to a local, so the calls below work through the copy and the field
            // in the state keeps its value. An empty list, or one whose length cannot be read, is
            // passed over.
            std::int32_t list = state->first_lists->lists[SIX_LIST_PRINCIPAL], error = 0;
            std::int32_t length = 0;
            kernel_list_length(&list, &length, &error);
            const std::int32_t first = 1;
            if (error == 0 && length > 0) kernel_entry_089(&list, &first, &length, &error);
        }
        solid_op_first_defaults(state);
    }
    // The handles of the two referenced nodes.
    if (create_has_references(sub_kind)) {
        // The block always has two elements, and a missing node is written as handle 0, so the
        // position still tells which of the two references is meant.
        persistent_object* references = value_block_create(int_block_class, 2);
        for (std::int32_t k = 0; k < 2; ++k)
            value_block_elements(references)[k] =
                state->referenced_nodes[k] == nullptr
                    ? 0
                    : object_to_handle(state->referenced_nodes[k]);
        object_ref_set(definition, SOLID_REFERENCES, references);
    }
    solid_definition_sub_kind_set(definition, sub_kind);
    // From here until the detach after the command the definition carries the caller's state, so
    // no path may delete it in between without detaching.
    solid_op_state_attach(definition, state);
    if (ready) solid_op_sheet_ready_mark(state);
    // Mind the pairing: the profile list fills the second body and the path list the first.
    object_ref_set(definition, SOLID_SECOND_BODY,
                   body_entity_list_from_mirror(SOLID_OP_PROFILE_LIST, nullptr, definition));
    object_ref_set(definition, SOLID_FIRST_BODY,
                   body_entity_list_from_mirror(SOLID_OP_PATH_LIST, nullptr, definition));
    // This must come before the flags are stored below. A setting of 1 withdraws the wish for a
    // solid in the state itself, so a further run with the same state no longer asks; any other
    // value records the wish as a flag bit.
    if (state->solid_expected != 0) {
        std::int32_t setting = 0;
        mode_value_access(CREATE_SETTING_READ, &setting);
        if (setting == CREATE_SETTING_NO_SOLID)
            state->solid_expected = 0;
        else
            state->flags |= SOLID_OP_SOLID_EXPECTED;
    }
    // The bit is written both ways, set or cleared, so a state used for several runs keeps no
    // stale value from an earlier one.
    state->flags = state->flag_bit4 != 0 ? state->flags | SOLID_OP_FLAG_BIT4
                                         : state->flags & ~SOLID_OP_FLAG_BIT4;
    object_word_set(definition, SOLID_FLAGS_A, state->options);
    object_word_set(definition, SOLID_FLAGS_B, state->flags);
    for (std::int32_t k = 0; k < SOLID_TOLERANCE_COUNT; ++k)
        object_double_set(definition, SOLID_TOLERANCES + 2 * k, state->tolerances[k] * to_kernel);
    // Only the low byte counts: 0x100 gives mode 4 just as 0 does, while 0x01 gives mode 3.
    // solid_feature_create_in_models passes 0, so its runs skip the full update.
    std::int32_t mode = (mode_flags & 0xFF) != 0 ? COMMAND_MODE_DISPLAY : COMMAND_MODE_NO_UPDATE;
    std::int32_t command = FEATURE_COMMAND_SOLID_CREATE, flag = 1;
    feature_command_run_update(&mode, &command, &flag, &object, definition, status);
    // The command returns no node itself, so it is fetched as the last one created, before
    // anything else can create another. After a failure the node stays null, and the clean-up
    // below runs either way.
    if (*status == 0) *node = node_last_created_get();
    // The command has taken what it needs: the definition goes without its lists and state.
    solid_op_state_detach(definition);
    object_ref_set(definition, SOLID_SECOND_BODY, nullptr);
    object_ref_set(definition, SOLID_FIRST_BODY, nullptr);
    object_delete(definition);
}

// Settles the models first, then creates one feature in each, links later features to the first,
// hands out the nodes and finally joins the bodies. The state's sub-kind and options are rewritten
// on the way. The flag single becomes 1 for a feature in one model, for any references or for two
// or more bodies, even if the creation then fails.
void solid_feature_create_in_models(solid_op_state* state, std::int32_t object,
                                    std::int32_t reference_count, const std::int32_t* references,
                                    std::int32_t body_count, const std::int32_t* bodies,
                                    std::int32_t* count, persistent_object*** nodes,
                                    std::uint8_t* single, message_code* status) {
    *count = 0;
    *nodes = nullptr;
    *single = 0;
    *status = 0;
    std::vector<std::int32_t> models;
    // References in two models make the feature one of several models.
    if (state->sub_kind == 106 || state->sub_kind == 203) {
        std::int32_t identities[2] = {};
        for (std::int32_t k = 0; k < 2; ++k) {
            // A node without a model identity ends the call before anything has been created.
            identities[k] = model_identity_of(state->referenced_nodes[k]);
            if (identities[k] == 0) {
                *status = SOLID_OP_NO_MODEL_IDENTITY;
                return;
            }
        }
        // Nodes in models 5 and 9, say, turn sub-kind 106 into 107 with the model list {5, 9}.
        // Nodes sharing a model leave both sub-kind and list alone. The new 107 then also passes
        // the next test.
        if (identities[0] != identities[1]) {
            state->sub_kind = 107;
            state->options |= CREATE_OPTION_ONE_MODEL;
            models.assign(identities, identities + 2);
        }
    }
    bool one_model = false, several = false;
    if (state->sub_kind == 107 || state->sub_kind == 108) {
        // For these sub-kinds object can carry a request instead of an object: one model, or
        // several.
        one_model = object == CREATE_IN_ONE_MODEL;
        several = object == CREATE_IN_MODELS || object == CREATE_IN_MODELS_KEPT;
        if (one_model) {
            // Emptying the list drops a pair found above, so exactly one run follows; object goes
            // back to 0 because its value was only the request.
            models.clear();
            object = 0;
            state->options |= CREATE_OPTION_ONE_MODEL;
        } else if (several) {
            // The caller's references are model identities here and replace any pair found above.
            models.assign(references, references + reference_count);
            state->sub_kind = 108;
        }
    }
    if (state->sub_kind == 105 || state->sub_kind == 202) {
        const std::int32_t identity = model_identity_of(state->referenced_nodes[0]);
        if (identity == 0) {
            *status = SOLID_OP_NO_MODEL_IDENTITY;
            return;
        }
        create_model_make_current(identity);
    }
    // No list still means one run, in the model that is current or in that of the first body.
    const std::size_t runs = models.empty() ? 1 : models.size();
    *single = !one_model && reference_count == 0 && body_count < 2 ? 0 : 1;
    std::vector<persistent_object*> made_nodes;
    std::uint32_t first_handle = 0;
    for (std::size_t k = 0; k < runs; ++k) {
        // Cleared on each pass, so the first run does not carry the bit even when the state
        // arrives with it set.
        state->options &= ~CREATE_OPTION_LATER_MODEL;
        if (k < models.size()) {
            create_model_make_current(models[k]);
            if (several) state->options |= k == 0 ? CREATE_OPTION_FIRST_MODEL : CREATE_OPTION_LATER_MODEL;
        } else if (body_count > 0) {
            // Without a model of its own the feature goes where its first solid body lives.
            std::int32_t type = 0, error = 0;
            kernel_body_type(&bodies[0], &type, &error);
            // Only the first body is asked; if it is no solid or its type cannot be read, the
            // current model stays.
            const std::int32_t identity =
                error == 0 && type == KERNEL_SOLID ? feature_body_model_identity(bodies[0]) : 0;
            if (identity != 0) create_model_make_current(identity);
        }
        persistent_object* made = nullptr;
        message_code run_status = 0;
        // An error of the solid-feature facility ends this creation with its code; any other
        // goes on unwinding.
        if (!guard_jump([&] { solid_feature_create_from_state(state, object, 0, &made,
                                                               &run_status); })) {
            // The code is read before the error is marked handled, and an error outside the
            // facility's range is raised again without being marked.
            const message_code code = last_error_code();
            if (code < SOLID_OP_FACILITY_FIRST || code > SOLID_OP_FACILITY_LAST) error_reraise();
            error_mark_handled();
            run_status = code;
        }
        // Features from earlier runs are kept: they are still counted and handed out below,
        // together with the failing code.
        if (run_status != 0) {
            *status = run_status;
            break;
        }
        if (k == 0 && made != nullptr) first_handle = object_to_handle(made);
        // A nonzero first_handle proves that the first run gave a node, so the front of made_nodes
        // can be used as the referred node.
        if ((state->options & CREATE_OPTION_LATER_MODEL) != 0 && made != nullptr &&
            first_handle != 0) {
            // A later model's feature refers to the first one, which lists it among its
            // referrers.
            persistent_object* definition = object_ref(made, NODE_DEFINITION);
            persistent_object* block = value_block_create(int_block_class, 1);
            value_block_elements(block)[0] = first_handle;
            if (definition != nullptr) object_ref_set(definition, SOLID_REFERENCES, block);
            persistent_object* first = made_nodes.front();
            message_code refer_status = 0;
            feature_node_refer(made, 1, &first, &refer_status);
        }
        // Added even when null, so entry k belongs to run k and the count equals the runs that
        // ended without an error.
        made_nodes.push_back(made);
    }
    // The array comes from mem_alloc and passes to the caller; with no features it stays null and
    // the count 0.
    if (!made_nodes.empty()) {
        *count = static_cast<std::int32_t>(made_nodes.size());
        *nodes = static_cast<persistent_object**>(mem_alloc(
            static_cast<std::int32_t>(made_nodes.size() * sizeof(persistent_object*))));
        std::copy(made_nodes.begin(), made_nodes.end(), *nodes);
    }
    persistent_object* first = made_nodes.empty() ? nullptr : made_nodes.front();
    if (*status != 0 || first == nullptr) return;
    // Made in one model: the models of the other references are collected, and the feature
    // refers to its two referenced nodes (together when they share a model).
    std::int32_t collected = 0;
    // Only the number of further models matters: with the nodes in models 5 and 9, references {5,
    // 9, 12} give collected 1, which is enough to go on to the uniting step.
    if (one_model) {
        const std::int32_t identity_a = model_identity_of(state->referenced_nodes[0]);
        const std::int32_t identity_b = model_identity_of(state->referenced_nodes[1]);
        for (std::int32_t k = 0; k < reference_count; ++k)
            if (references[k] != identity_a && references[k] != identity_b) ++collected;
        message_code refer_status = 0;
        if (identity_a == identity_b) {
            feature_node_refer(first, 2, state->referenced_nodes, &refer_status);
        } else {
            for (persistent_object* referred : state->referenced_nodes)
                feature_node_refer(first, 1, &referred, &refer_status);
        }
        // The look-ups and links are done, so the session is left in the model that holds the new
        // feature.
        create_model_make_current(model_identity_of(first));
    }
    // The solid bodies the feature covers are united into the first feature's body.
    if (collected == 0 && body_count < 2) return;
    std::int32_t own = 0;
    node_kernel_body_get(first, &own);
    std::vector<std::int32_t> united;
    // The feature's own body goes first when it has one, and the loop skips it so that it is not
    // listed twice.
    if (own != 0) united.push_back(own);
    for (std::int32_t k = 0; k < body_count; ++k) {
        std::int32_t type = 0, error = 0;
        kernel_body_type(&bodies[k], &type, &error);
        if (error == 0 && type == KERNEL_SOLID && bodies[k] != own) united.push_back(bodies[k]);
    }
    // Combining needs at least two bodies; its code becomes the status of the whole creation,
    // though the nodes have already been handed out.
    if (united.size() > 1)
        feature_bodies_combine(first, static_cast<std::int32_t>(united.size()), united.data(),
                               status);
}
