// The render batch (render_batch.h): one batch for the whole run, filled with entities or bodies,
// prepared into kernel lists once per fill, drawn through the kernel's render forms and cleared.
#include "graphics/display/render_batch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "curves/curves.h"
#include "entitydb/occurrence_identity.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_flags.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_options.h"

namespace {

// The longest facet side and the angle sent with every chord tolerance of a render, and with
// that of a stream render.
constexpr double CHORD_SIDE = 10000.0;
constexpr double STREAM_CHORD_SIDE = 1000.0;
constexpr double STREAM_SIDES = 3.0;
constexpr double STREAM_RESOLUTION = 100.0;
// The display mode words (the pass kind of the render) of a hidden-line display, whose items are
// merged into runs, and of one that keeps the display's tolerance.
constexpr std::int32_t DISPLAY_MODE_HIDDEN = PASS_MERGE;
// In this mode a view render keeps the tolerance of render_chord_tolerance, even with no device
// open, and does not take the one worked out from the slot's scale.
constexpr std::int32_t DISPLAY_MODE_OWN_TOLERANCE = 15;
// Pass modes after which the pass is kept for the caller.
constexpr std::int32_t KEPT_PASS_MODES[] = {PASS_DRAW_CAPTURE, PASS_MEASURE};
// The pass mode in which a stream render also sends the current slot's matrix.
constexpr std::int32_t STREAM_VIEW_PASS = 6;

// Filled in one of two ways: entities collected first and turned into kernel lists by
// render_batch_prepare, or bodies put straight into the lists by render_batch_add_body. The
// vectors for entities and owners run in step, so index k means the same item in both.
struct Batch {
    bool created = false;
    bool filling = false;  // the entity vector exists
    std::vector<entity_tag> entities;
    std::vector<entity_tag> owners;  // the owning instance of an occurrence, else 0
    // Kernel list tags owned by the batch; 0 means not made yet, which the draws take as nothing
    // to draw.
    std::int32_t body_list = 0, transform_list = 0;
    // Filled by render_batch_prepare only, one element per entity. A transform of 0 stands for an
    // entity that is no occurrence and so has no placement of its own.
    std::vector<std::int32_t> bodies, transforms;
    // The number of items in the kernel lists. Above 0 it also marks the batch as prepared, which
    // keeps render_batch_prepare from building the lists twice.
    std::int32_t count = 0;
    // Set when bodies were added directly. Their transforms are then recorded in the kernel list
    // alone, so clearing has to read them back from there.
    bool direct = false;
};
Batch batch;

// The value lists of one render's options, deleted after the call or when it fails.
struct Options {
    // A value of 0 belongs to an option without a list. Count covers each option added so far, so
    // a failure halfway through a build still finds the lists made before it.
    std::int32_t count = 0;
    std::int32_t codes[RENDER_OPTIONS_MAX] = {};
    std::int32_t values[RENDER_OPTIONS_MAX] = {};
};
// Shared by the renders that build their own options. Each must leave it empty, because the build
// functions restart the count at 0 without deleting what was there.
Options options;

// The count goes back to 0, so a second call, as from the error branch after a normal finish,
// deletes nothing.
void options_forget() {
    render_options_delete(options.count, options.values);
    options.count = 0;
}

// The caller owns the new list and has to delete it.
std::int32_t real_list(const double* reals, std::int32_t count) {
    std::int32_t list = 0;
    kernel_list_create_checked(KERNEL_LIST_REALS, &list);
    kernel_list_reals_add_checked(list, 0, count, reals);
    return list;
}
std::int32_t tag_list(const std::int32_t* words, std::int32_t count) {
    std::int32_t list = 0;
    kernel_list_create_checked(KERNEL_LIST_TAGS, &list);
    // With a count of 0 the words are not read and may be null; render_batch_add_body starts its
    // two lists this way.
    if (count > 0) kernel_list_ints_add_checked(list, 0, count, words);
    return list;
}

// Appends a code, with a real list of its values when it has any.
void option_add(std::int32_t* count, std::int32_t* codes, std::int32_t* values, std::int32_t code,
                std::initializer_list<double> reals = {}) {
    // Checked before anything is written, as the arrays have room for RENDER_OPTIONS_MAX entries.
    if (*count >= RENDER_OPTIONS_MAX)
        report_error(__FILE__, __LINE__, "a render takes at most %d options", RENDER_OPTIONS_MAX);
    codes[*count] = code;
    values[*count] = 0;
    ++*count;  // counted first: the list is deleted with the others if making it fails
    if (reals.size() > 0)
        values[*count - 1] = real_list(std::data(reals), static_cast<std::int32_t>(reals.size()));
}

bool view_object_active() {
    entity_tag object = 0;
    active_view_object_get(&object);
    return object != 0;
}
bool perspective_on() {
    return viewing_state_get().perspective != 0;
}
std::int32_t current_slot() {
    std::int32_t slot = 0;
    view_get_current(&slot);
    return slot;
}

// Serves for lists as well as transforms, and passes over 0, so callers can hand in tags that were
// never made.
void transform_delete(std::int32_t tag) {
    if (tag != 0) kernel_wrapper_086(tag);
}

// A kernel transform of the placement.
std::int32_t transform_of(const placement_matrix& placement) {
    // The caller takes over the tag; the batch stores it at once so that clearing can delete it.
    std::int32_t transform = 0;
    kernel_transform_create_checked(placement.element, &transform);
    return transform;
}

// The kernel's answer: 967 when the display side stopped the output; any other error raises.
template <typename Call>
std::int32_t kernel_render(Call&& call) {
    (void)kernel_ignore_errors(KERNEL_OUTPUT_STOPPED);
    return call();
}

// After a render the display side stopped.
void render_stopped(bool close_area) {
    // The batch and its lists stay as they are after a stop; only an error clears them.
    if (close_area) pending_area_entity_close();
    primitive_hook_call_5();
    post_slot_call_hook();
}

// Runs the render under a guard whose error branch calls hook slot 4, deletes the option lists
// and the render's own list (when it holds one), clears the batch (and closes the open area
// entity when asked) before raising the error again.
template <typename Body>
std::int32_t render_guarded(bool close_area, std::int32_t* own_list, Body&& body) {
    std::int32_t result = 0;
    // The body's answer is carried out through result, and finished is false only when an error
    // cut the body short.
    const bool finished = guard_jump([&] { result = body(); });
    if (finished) return result;
    if (close_area) pending_area_entity_close();
    primitive_hook_call_4();
    options_forget();
    // The tag is zeroed before it is deleted, so the caller's variable never names a list that is
    // gone.
    if (own_list != nullptr) transform_delete(std::exchange(*own_list, 0));
    // After an error the batch is empty, so whoever catches it has to fill the batch again before
    // drawing.
    render_batch_clear();
    error_reraise();
}
template <typename Body>
std::int32_t render_guarded(bool close_area, Body&& body) {
    return render_guarded(close_area, nullptr, std::forward<Body>(body));
}

void record_copy(render_transform_record* record) {
    render_transform_record_get(record);
}

bool pass_kept(std::int32_t pass_mode) {
    return std::find(std::begin(KEPT_PASS_MODES), std::end(KEPT_PASS_MODES), pass_mode) !=
           std::end(KEPT_PASS_MODES);
}

}  // namespace

// ---- The batch ----------------------------------------------------------------------------------

void render_batch_create() {
    if (batch.created) report_error(__FILE__, __LINE__, "the render batch exists already");
    batch.created = true;
}

// Empties a batch that is being filled and starts a new filling. The 64 is a starting capacity,
// not a limit.
void render_batch_reset() {
    if (!batch.created) render_batch_create();
    if (batch.filling) render_batch_clear();
    // Has to follow the clearing, which puts every field except created back to its initial value.
    batch.filling = true;
    batch.entities.reserve(64);
    batch.owners.reserve(64);
}
void render_batch_reset_ref() {
    render_batch_reset();
}

// Entities have to be added before the first prepare: once count is above 0 the lists are not
// rebuilt, and a later entity would not be drawn until the batch is cleared and filled again.
void render_batch_add(entity_tag entity) {
    if (!batch.filling) render_batch_reset();
    if (entity == 0) report_error(__FILE__, __LINE__, "a null entity cannot join the render batch");
    batch.entities.push_back(entity);
    // A 0 is stored for a plain entity too, which keeps owners in step with entities;
    // render_batch_map_entity depends on that when it turns a body index into an owner.
    batch.owners.push_back(is_proxy_handle(entity) != 0 ? owner_handle(entity) : 0);
}
void render_batch_add_ref(const entity_tag* entity) {
    render_batch_add(*entity);
}

// Adds a body with the placement of its entity. The lists grow by one pair per call and are ready
// to draw at once, without a prepare.
void render_batch_add_body(entity_tag entity, std::int32_t body) {
    if (!batch.filling) render_batch_reset();
    // The first body makes both lists, empty; later ones append to them.
    if (batch.body_list == 0) {
        batch.body_list = tag_list(nullptr, 0);
        batch.transform_list = tag_list(nullptr, 0);
    }
    // From here on render_batch_prepare leaves the batch alone and clearing takes the transforms
    // from the kernel list.
    batch.direct = true;
    placement_matrix placement{};
    instance_placement_matrix_of(entity, &placement);
    const std::int32_t transform = transform_of(placement);
    // This list is the only record of the new transform. Body and transform are each appended once
    // per call, so equal positions in the two lists belong together.
    kernel_list_ints_add_checked(batch.transform_list, 0, 1, &transform);
    kernel_list_ints_add_checked(batch.body_list, 0, 1, &body);
    ++batch.count;
}

// Deletes the transforms and the two lists, but makes no delete call for the bodies, which the
// batch only refers to.
void render_batch_clear() {
    if (!batch.filling) return;
    // The transform tags have to be read out before the list that holds them is deleted below.
    if (batch.direct && batch.transform_list != 0) {
        std::int32_t length = 0;
        kernel_list_length_checked(batch.transform_list, &length);
        std::vector<std::int32_t> transforms(static_cast<std::size_t>(length));
        if (length > 0)
            kernel_list_ints_get_checked(batch.transform_list, 1, length, transforms.data());
        for (const std::int32_t transform : transforms) transform_delete(transform);
    } else {
        // After a prepare that failed partway, the elements not reached are still 0 and are passed
        // over.
        for (const std::int32_t transform : batch.transforms) transform_delete(transform);
    }
    transform_delete(batch.body_list);
    transform_delete(batch.transform_list);
    // Only the created mark outlives a clear; without it the next reset would create the batch
    // again.
    const bool created = batch.created;
    batch = Batch{};
    batch.created = created;
}
void render_batch_clear_ref() {
    render_batch_clear();
}

// Finds each entity's kernel body and placement and makes the two lists from them. It does nothing
// for a batch that is not filling, is already prepared, was filled with bodies or is empty, so
// every render can call it first.
void render_batch_prepare() {
    if (!batch.filling || batch.count > 0 || batch.direct || batch.entities.empty()) return;
    const auto n = static_cast<std::int32_t>(batch.entities.size());
    // Zeros first: should a lookup below raise, clearing deletes just the transforms made up to
    // then.
    batch.bodies.assign(batch.entities.size(), 0);
    batch.transforms.assign(batch.entities.size(), 0);
    batch.count = n;
    for (std::size_t k = 0; k < batch.entities.size(); ++k) {
        const entity_tag entity = batch.entities[k];
        // The entity whose body is drawn: the entity itself, or the target when it is an
        // occurrence.
        entity_tag holder = entity;
        if (is_proxy_handle(entity) != 0) {
            // An occurrence is drawn as its target's body under the occurrence's placement; a
            // target that has no body is marked and refused by the body lookup.
            holder = proxy_target_ref(&entity);
            placement_matrix placement{};
            placement_matrix_of(entity, &placement);
            // Without this placement the body would be drawn where the target lies, not where the
            // occurrence does.
            batch.transforms[k] = transform_of(placement);
        }
        batch.bodies[k] = entity_kernel_body_tag(holder);
        if (batch.bodies[k] == 0)
            report_error(__FILE__, __LINE__, "entity %u of the render batch has no kernel body",
                         entity);
    }
    // The lists are made only once every entity has a body, so body_list never names a list with a
    // gap in it.
    batch.body_list = tag_list(batch.bodies.data(), n);
    batch.transform_list = tag_list(batch.transforms.data(), n);
}

// Lends the tags without giving them away: the batch still deletes them on its next clear. All
// three are 0 before a prepare, unless bodies were added directly.
void render_batch_lists_get(std::int32_t* bodies_out, std::int32_t* transforms_out,
                            std::int32_t* count_out) {
    *bodies_out = batch.body_list;
    *transforms_out = batch.transform_list;
    *count_out = batch.count;
}

// Turns an entity met while drawing into its counterpart under the occurrence that was drawn. The
// index counts from 1, so body 2 reads owners[1]. With no owner, a direct batch or an index out of
// range, the entity comes back unchanged.
entity_tag render_batch_map_entity(entity_tag entity, std::int32_t body_index) {
    if (batch.direct || batch.count == 0 || body_index < 1 || body_index > batch.count ||
        static_cast<std::size_t>(body_index) > batch.owners.size())
        return entity;
    const entity_tag owner = batch.owners[static_cast<std::size_t>(body_index - 1)];
    if (owner == 0 || entity == 0) return entity;
    return proxy_resolve_ptr(owner, entity);
}

// ---- Options ------------------------------------------------------------------------------------

double render_chord_tolerance() {
    // With a view scale of 50 and the present settings this gives 50 * 1 * 0.001 = 0.05, raised to
    // RENDER_CHORD_LEAST should that be greater.
    const double tolerance = viewing_state_get().view_scale * display_constants.model_length *
                             display_constants.chord_factor;
    return std::max(tolerance, RENDER_CHORD_LEAST);
}

double render_view_tolerance(std::int32_t slot) {
    double scale = 0.0;
    view_get_scale(&slot, &scale);
    // Written as a negation so that a NaN is replaced too, along with zero and negative scales;
    // the scale is a divisor below.
    if (!(scale > 0.0)) scale = display_constants.default_scale;
    // The larger the slot's scale, the finer the chords: with a view scale of 50, slot scale 1
    // gives 0.05 and slot scale 2 gives 0.025.
    const double tolerance = display_constants.model_length / scale *
                             viewing_state_get().view_scale * display_constants.model_length *
                             display_constants.chord_factor;
    return std::max(tolerance, RENDER_CHORD_LEAST);
}

void render_tolerance_for_view(std::int32_t slot, double out[3]) {
    // The least value is applied again because the factor could take an already raised tolerance
    // below it.
    out[0] = std::max(render_view_tolerance(slot) * display_constants.view_chord_factor,
                      RENDER_CHORD_LEAST);
    out[1] = CHORD_SIDE;
    out[2] = 0.0;
}

// Fills codes and values in step for one render set, chosen by the set kind, the display flags,
// the mode word, perspective and whether a view object is active. The caller has to delete the
// lists in values afterwards.
void render_options_build(std::int32_t kind, std::int32_t with_7, std::int32_t* count_out,
                          std::int32_t codes[RENDER_OPTIONS_MAX],
                          std::int32_t values[RENDER_OPTIONS_MAX]) {
    // A reference into the caller's count, so it is right after every single option; the error
    // branch of render_guarded relies on this when a build breaks off.
    std::int32_t& n = *count_out;
    n = 0;
    const bool object = view_object_active();
    const bool perspective = perspective_on();
    const std::int32_t mode = get_mode_word();
    const bool flag0 = display_flag_get(0) != 0, flag2 = display_flag_get(2) != 0,
               flag4 = display_flag_get(4) != 0;
    double tolerance = render_chord_tolerance();
    // Only a view render with no device open is fitted to the slot's own scale; every other one
    // keeps the general tolerance.
    if (kind == RENDER_SET_VIEW && device_is_open() == 0 && mode != DISPLAY_MODE_OWN_TOLERANCE) {
        if (object) {
            double reals[3];
            render_tolerance_for_view(current_slot(), reals);
            // Only the tolerance is taken over; the other two reals are the same as those sent
            // below.
            tolerance = reals[0];
        } else {
            tolerance = render_view_tolerance(current_slot());
        }
    }
    option_add(&n, codes, values, KERNEL_OPTION_CHORD, {tolerance, CHORD_SIDE, 0.0});
    // This depends on the numeric order of the set constants: a set at or below RENDER_SET_EDGES
    // gets no perspective option, even with perspective on.
    if (kind > RENDER_SET_EDGES && perspective)
        option_add(&n, codes, values, KERNEL_OPTION_PERSPECTIVE);
    if (kind == RENDER_SET_PROJECTED) option_add(&n, codes, values, KERNEL_OPTION_PROJECTED);
    if (kind == RENDER_SET_EDGES) {
        option_add(&n, codes, values, KERNEL_OPTION_EDGES);
        if (flag2) option_add(&n, codes, values, KERNEL_OPTION_HIDDEN_EDGES);
    }
    if (kind == RENDER_SET_VIEW) {
        if (flag0 || object) {
            // The view plane option needs an active view object, no perspective and an option word
            // of 1. Its hidden companion follows only when flag 2 is on.
            if (!perspective && object && view_option_word_get() == 1) {
                option_add(&n, codes, values, KERNEL_OPTION_VIEW_PLANE);
                if (flag2) option_add(&n, codes, values, KERNEL_OPTION_VIEW_HIDDEN);
            }
            // In hidden-line mode an active view object alone does not bring in the faces; flag 0
            // has to be on as well.
            if (flag0 || mode != DISPLAY_MODE_HIDDEN)
                option_add(&n, codes, values, KERNEL_OPTION_FACES);
            if (object) {
                if (mode != DISPLAY_MODE_HIDDEN)
                    option_add(&n, codes, values, KERNEL_OPTION_VIEW_OBJECT);
                if (view_option_flag_get() != 0) {
                    double block[VIEW_OPTION_REALS];
                    view_real_block_get(block);
                    // The block is an array and cannot go in as the braced values option_add
                    // takes, so the option is added bare and its list is put into the same place
                    // afterwards.
                    option_add(&n, codes, values, KERNEL_OPTION_VIEW_BLOCK);
                    values[n - 1] = real_list(block, VIEW_OPTION_REALS);
                }
            }
        }
        if (flag2) option_add(&n, codes, values, KERNEL_OPTION_HIDDEN_STYLE);
        if (mode == DISPLAY_MODE_HIDDEN) option_add(&n, codes, values, KERNEL_OPTION_HIDDEN_MODE);
    }
    if (kind == RENDER_SET_VIEW_FACES) {
        // Here flag 0 picks one of two options by perspective, whereas a view render can send
        // both.
        if (flag0)
            option_add(&n, codes, values,
                       perspective ? KERNEL_OPTION_FACES : KERNEL_OPTION_VIEW_PLANE);
        if (flag2) option_add(&n, codes, values, KERNEL_OPTION_HIDDEN_STYLE);
    }
    // An active view object suppresses the silhouettes, whatever flag 4 says.
    if (kind != RENDER_SET_PROJECTED && flag4 && !object)
        for (const std::int32_t code : KERNEL_OPTIONS_SILHOUETTE)
            option_add(&n, codes, values, code);
    if (with_7 != 0) option_add(&n, codes, values, KERNEL_OPTION_FACETED);
}

// The stream counterpart of render_options_build, under the same rules: the count restarts at 0
// and the caller deletes the lists.
void render_stream_options_build(std::int32_t kind, std::int32_t* count_out,
                                 std::int32_t codes[RENDER_OPTIONS_MAX],
                                 std::int32_t values[RENDER_OPTIONS_MAX]) {
    std::int32_t& n = *count_out;
    n = 0;
    for (const std::int32_t code : KERNEL_OPTIONS_STREAM_FIRST) option_add(&n, codes, values, code);
    if (kind != RENDER_SET_STREAM) option_add(&n, codes, values, KERNEL_OPTION_STREAM_WORDS);
    const double scale = viewing_state_get().view_scale * display_constants.model_length;
    option_add(&n, codes, values, KERNEL_OPTION_STREAM_SCALE, {scale, 0.0});
    // The factor applies after the least value, so a stream may go finer than RENDER_CHORD_LEAST.
    // A view scale of 50 gives 0.05 * 0.5 = 0.025, if the least value is no greater than 0.05.
    const double tolerance = render_chord_tolerance() * display_constants.stream_chord_factor;
    option_add(&n, codes, values, KERNEL_OPTION_CHORD, {tolerance, STREAM_CHORD_SIDE, 0.0});
    option_add(&n, codes, values, KERNEL_OPTION_STREAM_SIDES, {STREAM_SIDES, 0.0});
    option_add(&n, codes, values, KERNEL_OPTION_FACETED);
}

void render_options_delete(std::int32_t count, std::int32_t values[RENDER_OPTIONS_MAX]) {
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t list = values[k];
        // Zeroed before the delete, so that a failing delete cannot lead to the same list being
        // deleted again by a later call.
        values[k] = 0;
        transform_delete(list);
    }
}

// ---- Renders ------------------------------------------------------------------------------------

std::int32_t render_batch_draw(std::int32_t form_a, std::int32_t form_b, std::int32_t form_c,
                               std::int32_t variant) {
    // The batch has to be prepared by now; an empty or unprepared one counts as a finished draw.
    // No display state is opened or freed here, which render_batch_run does around this call.
    if (batch.body_list == 0) return 0;
    const std::int32_t result = render_guarded(false, [&] {
        std::int32_t answer = 0;
        primitive_hook_call_6(0);
        render_transform_record record{};
        if (form_a != 0) {
            const std::int32_t kind = variant != 0 ? RENDER_SET_VIEW_FACES : RENDER_SET_VIEW;
            render_options_build(kind, 1, &options.count, options.codes, options.values);
            record_copy(&record);
            answer = kernel_render([&] {
                return kernel_wrapper_217(options.count, options.codes, options.values,
                                          batch.body_list, batch.transform_list, record.matrix);
            });
        } else {
            // Without form a, the edges of form c are drawn first and the projected form b after
            // them; both can run in one call.
            if (form_c != 0) {
                render_options_build(RENDER_SET_EDGES, 1, &options.count, options.codes,
                                     options.values);
                answer = kernel_render([&] {
                    return kernel_wrapper_220(options.count, options.codes, options.values,
                                              batch.body_list, batch.transform_list);
                });
                // The build for form b restarts the shared count at 0, so these lists have to be
                // deleted first or their tags would be lost.
                options_forget();
            }
            // When the output was stopped during form c, form b is not started.
            if (form_b != 0 && answer == 0) {
                render_options_build(RENDER_SET_PROJECTED, 1, &options.count, options.codes,
                                     options.values);
                record_copy(&record);
                answer = kernel_render([&] {
                    return kernel_wrapper_219(options.count, options.codes, options.values,
                                              batch.body_list, batch.transform_list, record.matrix);
                });
            }
        }
        options_forget();
        return answer;
    });
    // A stop is an ordinary answer, not an error, so it is handled after the guard has ended and
    // the batch is kept.
    if (result == KERNEL_OUTPUT_STOPPED) render_stopped(false);
    return result;
}

std::int32_t render_batch_run(const display_callback_record* record, std::int32_t user_value,
                              std::int32_t pass_mode, std::int32_t form_a, std::int32_t form_b,
                              std::int32_t form_c, std::int32_t variant) {
    new_display_state(pass_mode, record, user_value);
    render_batch_prepare();
    const std::int32_t result = render_batch_draw(form_a, form_b, form_c, variant);
    // For the kept pass modes the display state stays open and the caller has to free it.
    if (!pass_kept(pass_mode)) free_display_state();
    return result;
}
std::int32_t render_batch_run_ref(const std::int32_t* pass_mode, const std::int32_t* form_a,
                                  const std::int32_t* form_b, const std::int32_t* form_c,
                                  const std::int32_t* variant) {
    // Only a 1 counts as on: a form word of 2 is off here, though render_batch_draw itself takes
    // any nonzero value as on.
    return render_batch_run(nullptr, 0, *pass_mode, *form_a == 1, *form_b == 1, *form_c == 1,
                            *variant == 1);
}

namespace {
// The stream form over the lists with the options made so far; the pass is freed unless the
// display side stopped the output.
std::int32_t stream_render(const display_callback_record* record, std::int32_t pass_mode,
                           std::int32_t user_value, std::int32_t transform_list,
                           std::int32_t body_list) {
    const std::int32_t result = render_guarded(true, [&] {
        // Opened inside the guard, so an error while opening it also deletes the options made
        // beforehand.
        new_display_state(pass_mode, record, user_value);
        const std::int32_t answer = kernel_render([&] {
            return kernel_wrapper_216(options.count, options.codes, options.values, transform_list,
                                      body_list);
        });
        if (answer != KERNEL_OUTPUT_STOPPED) free_display_state();
        options_forget();
        return answer;
    });
    if (result == KERNEL_OUTPUT_STOPPED) render_stopped(true);
    return result;
}
}  // namespace

std::int32_t render_batch_stream(std::int32_t, const display_callback_record* record,
                                 std::int32_t pass_mode, std::int32_t user_value) {
    render_batch_prepare();
    // Tested before any option is made, so nothing has to be deleted on this way out.
    if (batch.body_list == 0) return 0;
    (void)render_guarded(true, [&] {
        primitive_hook_call_6(0);
        render_stream_options_build(RENDER_SET_STREAM, &options.count, options.codes,
                                    options.values);
        // Only two pass modes add something of their own: the view pass the current slot's matrix,
        // and PASS_DRAW the resolution.
        if (pass_mode == STREAM_VIEW_PASS) {
            double matrix[16], transposed[16];
            std::int32_t slot = current_slot();
            view_get_matrix(&slot, matrix);
            (void)mat4_transpose(matrix, transposed);
            option_add(&options.count, options.codes, options.values, KERNEL_OPTION_STREAM_VIEW);
            // As with the view block, the 16 reals go into the place of the option just added.
            options.values[options.count - 1] = real_list(transposed, 16);
        } else if (pass_mode == PASS_DRAW) {
            option_add(&options.count, options.codes, options.values,
                       KERNEL_OPTION_STREAM_RESOLUTION, {STREAM_RESOLUTION});
        }
        return 0;
    });
    // The shared options are still filled at this point; stream_render sends them and then deletes
    // their lists.
    return stream_render(record, pass_mode, user_value, batch.transform_list, batch.body_list);
}

std::int32_t render_batch_stream_options(const display_callback_record* record,
                                         std::int32_t pass_mode, std::int32_t user_value,
                                         std::int32_t count, const std::int32_t* codes,
                                         const std::int32_t* values, std::int32_t transform_list,
                                         std::int32_t body_list) {
    // No body list means the batch's own. The caller's transform list is still used if given, and
    // then has to match the batch's bodies in order.
    if (body_list == 0) {
        render_batch_prepare();
        if (batch.body_list == 0) return 0;
        body_list = batch.body_list;
        if (transform_list == 0) transform_list = batch.transform_list;
    }
    // The caller's lists stay the caller's: only the code 7 added is this render's.
    std::vector<std::int32_t> all_codes(codes, codes + count), all_values(values, values + count);
    all_codes.push_back(KERNEL_OPTION_FACETED);
    all_values.push_back(0);
    // The shared options play no part here, but an error still clears the batch, even when the
    // lists drawn were the caller's.
    const std::int32_t result = render_guarded(true, [&] {
        new_display_state(pass_mode, record, user_value);
        const std::int32_t answer = kernel_render([&] {
            return kernel_wrapper_216(count + 1, all_codes.data(), all_values.data(),
                                      transform_list, body_list);
        });
        if (answer != KERNEL_OUTPUT_STOPPED) free_display_state();
        return answer;
    });
    if (result == KERNEL_OUTPUT_STOPPED) render_stopped(true);
    return result;
}

namespace {
// Draws one body through a list made for this call, with the batch's transform list beside it.
// Unlike view_render it neither opens nor frees a display state.
std::int32_t body_render(std::int32_t kind, std::int32_t body, bool form_b) {
    std::int32_t one_body = 0;  // deleted by the guard's error branch while it is held
    const std::int32_t result = render_guarded(false, &one_body, [&] {
        kernel_list_create_checked(KERNEL_LIST_TAGS, &one_body);
        kernel_list_ints_add_checked(one_body, 0, 1, &body);
        // Called for the transform list only; the batch's bodies are not drawn.
        render_batch_prepare();
        render_options_build(kind, 1, &options.count, options.codes, options.values);
        render_transform_record record{};
        record_copy(&record);
        const std::int32_t answer = kernel_render([&] {
            return form_b ? kernel_wrapper_219(options.count, options.codes, options.values,
                                               one_body, batch.transform_list, record.matrix)
                          : kernel_wrapper_220(options.count, options.codes, options.values,
                                               one_body, batch.transform_list);
        });
        options_forget();
        // Zeroed as it is deleted, so an error later in the body could not make the guard delete
        // it twice.
        transform_delete(std::exchange(one_body, 0));
        return answer;
    });
    if (result == KERNEL_OUTPUT_STOPPED) render_stopped(false);
    return result;
}

std::int32_t view_render(const render_view_request& request, bool form_b) {
    std::int32_t bodies = request.body_list, transforms = request.transform_list;
    // Without a body list both lists come from the batch, and a transform list in the request is
    // then ignored, unlike in render_batch_stream_options.
    if (bodies == 0) {
        render_batch_prepare();
        if (batch.body_list == 0) return 0;
        bodies = batch.body_list;
        transforms = batch.transform_list;
    }
    // A slot of 0 in the request stands for the current one.
    std::int32_t slot = request.slot != 0 ? request.slot : current_slot();
    double matrix[16];
    // The matrix is read from the slot itself, not from the shared transform record, so a slot
    // other than the one last set up can be drawn.
    view_get_matrix(&slot, matrix);
    render_transform_record record{};
    (void)mat4_transpose(matrix, record.matrix);
    const std::int32_t result = render_guarded(false, [&] {
        new_display_state(request.pass_mode, request.record, request.user_value);
        const std::int32_t answer = kernel_render([&] {
            return form_b ? kernel_wrapper_219(request.option_count, request.codes, request.values,
                                               bodies, transforms, record.matrix)
                          : kernel_wrapper_217(request.option_count, request.codes, request.values,
                                               bodies, transforms, record.matrix);
        });
        // Freed whatever the answer, a stop included, which differs from the stream renders.
        free_display_state();
        return answer;
    });
    if (result == KERNEL_OUTPUT_STOPPED) render_stopped(true);
    return result;
}
}  // namespace

std::int32_t render_body_a(std::int32_t kind, std::int32_t body) {
    // The true selects the form that takes the view matrix; render_body_b takes the one without
    // it.
    return body_render(kind, body, true);
}
std::int32_t render_body_b(std::int32_t kind, std::int32_t body) {
    return body_render(kind, body, false);
}
std::int32_t render_view_a(const render_view_request& request) {
    // Here both forms take the matrix, and the flag only chooses between the two kernel calls.
    return view_render(request, true);
}
std::int32_t render_view_b(const render_view_request& request) {
    return view_render(request, false);
}

// Copies the whole record out, so a later view set-up does not change what the caller holds.
void render_transform_record_get(render_transform_record* out) {
    *out = render_batch_transform();
}
