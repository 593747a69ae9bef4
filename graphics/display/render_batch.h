// The render batch: the entities whose kernel bodies the kernel draws in one render, turned into
// a list of bodies and a list of placement transforms, and the kernel's render forms called with
// the options of their render kind. The kernel hands each body's output back through the display
// pass (display_pass.h) into the primitive state machine (primitive.h), which maps the body index
// of every segment back to its entity through the batch (render_batch_map_entity, display.h).
// render_batch_reset, render_batch_add, render_batch_clear and render_batch_run are declared in
// display.h beside it.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/projection.h"

// The option sets of the renders, by the render they are built for.
constexpr std::int32_t RENDER_SET_EDGES = 1;       // form C: edges in model space
constexpr std::int32_t RENDER_SET_PROJECTED = 2;   // form B: edges projected into the view
constexpr std::int32_t RENDER_SET_VIEW = 3;        // form A: edges with the view
constexpr std::int32_t RENDER_SET_STREAM = 5;      // the stream form
constexpr std::int32_t RENDER_SET_VIEW_FACES = 6;  // form A with the variant flag
// The most option codes one render sends.
constexpr std::int32_t RENDER_OPTIONS_MAX = 20;
// A chord tolerance is never finer than this.
constexpr double RENDER_CHORD_LEAST = 1e-8;

// Creates the batch once (a second creation is an internal error); the batch operations below
// create it on first use.
void render_batch_create();
void render_batch_reset_ref();
void render_batch_add_ref(const entity_tag* entity);
void render_batch_clear_ref();
// Adds a kernel body directly with the entity's instance placement; the batch then is direct: it
// is never prepared from entities and maps no segment to an occurrence.
void render_batch_add_body(entity_tag entity, std::int32_t body);
// Turns the entities into the body and transform lists: an entity is a kernel body (drawn in
// place) or an occurrence of one (drawn under its placement); any other is marked in the check
// report and refused. Nothing happens without entities or once prepared.
void render_batch_prepare();
// The batch's kernel lists (0 for none) and its count of prepared items.
void render_batch_lists_get(std::int32_t* bodies_out, std::int32_t* transforms_out,
                            std::int32_t* count_out);

// Draws the prepared batch in the current pass: form A (kind 3, or 6 with the variant flag), or
// form C (kind 1) and then, while it answered 0, form B (kind 2). Hook slot 6 is called before
// the kernel, slot 5 after a render stopped from the display side (967). An error inside deletes
// the option lists and clears the batch (hook slot 4 first) and is raised again. Answers the
// kernel's result; nothing is done (0) without a body list.
std::int32_t render_batch_draw(std::int32_t form_a, std::int32_t form_b, std::int32_t form_c,
                               std::int32_t variant);
std::int32_t render_batch_run_ref(const std::int32_t* pass_mode, const std::int32_t* form_a,
                                  const std::int32_t* form_b, const std::int32_t* form_c,
                                  const std::int32_t* variant);
// Renders the batch through the stream form in a pass of its own (kind 5 options; pass mode 6
// adds the current view's matrix, pass mode 1 the stream's resolution). The kernel word is the
// caller's and is not read. After 967 the pass is kept and the open area entity closed.
std::int32_t render_batch_stream(std::int32_t kernel_word, const display_callback_record* record,
                                 std::int32_t pass_mode, std::int32_t user_value);
// The stream form with the caller's options (code 7 added) and lists (0: the batch's).
std::int32_t render_batch_stream_options(const display_callback_record* record,
                                         std::int32_t pass_mode, std::int32_t user_value,
                                         std::int32_t count, const std::int32_t* codes,
                                         const std::int32_t* values, std::int32_t transform_list,
                                         std::int32_t body_list);
// One body through form B (render_body_a, with the transform record) or form C (render_body_b).
std::int32_t render_body_a(std::int32_t kind, std::int32_t body);
std::int32_t render_body_b(std::int32_t kind, std::int32_t body);
// Renders the lists (0: the prepared batch's) through form B (render_view_a) or form A
// (render_view_b) under the view's matrix (slot 0: the current view) with the caller's options.
struct render_view_request {
    const display_callback_record* record;
    std::int32_t pass_mode, user_value, slot;
    std::int32_t option_count;
    const std::int32_t* codes;
    const std::int32_t* values;
    std::int32_t body_list, transform_list;
};
std::int32_t render_view_a(const render_view_request& request);
std::int32_t render_view_b(const render_view_request& request);

// The option codes of a render kind with their value lists (real lists the caller deletes, 0 for
// a code without values), code 7 last when asked.
void render_options_build(std::int32_t kind, std::int32_t with_7, std::int32_t* count_out,
                          std::int32_t codes[RENDER_OPTIONS_MAX],
                          std::int32_t values[RENDER_OPTIONS_MAX]);
void render_stream_options_build(std::int32_t kind, std::int32_t* count_out,
                                 std::int32_t codes[RENDER_OPTIONS_MAX],
                                 std::int32_t values[RENDER_OPTIONS_MAX]);
// Deletes the value lists of an option set.
void render_options_delete(std::int32_t count, std::int32_t values[RENDER_OPTIONS_MAX]);

// The chord tolerance of the display (the view scale in model lengths, at least 1e-8); that of a
// view slot; and a view's three reals of option 24 (tolerance, longest side, angle).
double render_chord_tolerance();
double render_view_tolerance(std::int32_t slot);
void render_tolerance_for_view(std::int32_t slot, double out[3]);

// A copy of the kernel transform record of the renders (projection.h keeps it and sets it; a
// view's perspective set-up writes it).
void render_transform_record_get(render_transform_record* out);
