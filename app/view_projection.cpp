// The projected view build: the bodies of the compound entities a view shows are projected by the
// kernel's hidden-line projection, the projected segments that the display pass captured are
// read back from the definition list and made into projected items of the view, and every item
// is tied to its edge (the kernel-backed entity it lies on) and member (the body's entity) and
// filed under its source's key in the build's kernel lists.
//
// Only the visible stretches become items: a view's drawing shows the outline of its bodies as
// the view sees them, hidden lines are not drawn.
//
// A polyline's points travel to the item maker through a record unit of the paged scratch files:
// record n (from 1) holds point n, three doubles in model units.
#include "app/view_projection.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/view_links.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display.h"
#include "graphics/display/display_flags.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/render_batch.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/coord_frames.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_options.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"
#include "services/shared/projected_items.h"

namespace {

// The build's state: its five lists, the display mode word of the projection (the pass mode the
// projected segments are captured in), and the copied bodies of a cut view build.
struct ProjectionState {
    std::int32_t lists[ITEM_LIST_COUNT] = {};  // kernel lists, 0 while no build holds them
    std::int32_t display_mode = 0;             // PASS_CAPTURE_PROJECTED or PASS_PROJECTION
    std::int32_t copied_bodies = 0;            // tag list of the copies, 0 when not open
    std::int32_t copied_sources = 0;           // tag list of the entities they were copied from
    std::int32_t drawn_records = 0;            // what the last pass's render captured
};
constinit ProjectionState projection_state;

// The record unit the points of a projected polyline pass through.
constexpr char POLYLINE_UNIT_NAME[] = "PRJPTS";
constexpr std::int32_t POLYLINE_POINT_DOUBLES = 3;
// The polyline records are numbered up to here; points past it are not written.
constexpr std::int32_t POLYLINE_RECORDS_MOST = 2147483600;
// Doubles of a projected segment's two points.
constexpr std::int32_t SEGMENT_DOUBLES = 6;

// The display attribute word of a view during and after its build: first state 1, second state
// 2 (built: the next build is incremental), level 1.
constexpr std::int32_t BUILT_STATE_A = 1;
constexpr std::int32_t BUILT_STATE_B = 2;
constexpr std::int32_t BUILT_LEVEL = 1;
// Build modes (the second state, 2 more with the word's flag).
constexpr std::int32_t MODE_INCREMENTAL = 2;
constexpr std::int32_t MODE_FLAG_STEP = 2;
// The view's display values that shape the render of copied bodies: silhouettes are drawn when
// value 2 is 0; value 7 is the view option word.
constexpr std::int32_t VIEW_VALUE_SILHOUETTES = 2;
constexpr std::int32_t VIEW_VALUE_OPTION_WORD = 7;
// The pen of a view's drawing where the caller gives none: no colour of its own, line style 8,
// width 3.
constexpr std::int32_t PEN_COLOUR_NONE = -1;
constexpr std::int32_t PEN_STYLE_DEFAULT = 8;
constexpr std::int32_t PEN_WIDTH_DEFAULT = 3;

// The words of an integer list or the tags of a tag list, in order.
std::vector<std::int32_t> list_read(std::int32_t list, bool tags) {
    std::vector<std::int32_t> words;
    if (list == 0) return words;
    std::int32_t count = 0;
    (void)kernel_list_length_checked(list, &count);
    words.resize(static_cast<std::size_t>(count));
    if (count == 0) return words;
    if (tags)
        (void)kernel_list_tags_get_checked(list, 1, count, words.data());
    else
        (void)kernel_list_ints_get_checked(list, 1, count, words.data());
    return words;
}
std::vector<std::int32_t> list_words(std::int32_t list) {
    return list_read(list, /*tags=*/false);
}
std::vector<std::int32_t> list_tags(std::int32_t list) {
    return list_read(list, /*tags=*/true);
}

void list_append(std::int32_t list, std::int32_t word) {
    (void)kernel_list_ints_add_checked(list, /*position=*/0, /*count=*/1, &word);
}

// Deletes a kernel object the build made; an object already gone is no error here.
void kernel_object_drop(std::int32_t* tag) {
    if (*tag == 0) return;
    std::int32_t ignored = 0;
    kernel_entry_086(tag, &ignored);
    *tag = 0;
}

// The matrix the kernel projects with: its first three rows are the view's axes in model space.
// A view bound to a slot takes the slot's matrix transposed (the render side keeps it in the
// kernel's column order); a view without a slot takes the axes of its own frame.
void view_projection_matrix(entity_tag view, std::int32_t slot, double out[16]) {
    std::fill(out, out + 16, 0.0);
    out[15] = 1.0;
    if (slot != 0) {
        double matrix[16];
        view_get_matrix(&slot, matrix);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                out[4 * row + column] = matrix[4 * column + row];
        return;
    }
    double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    (void)entity_frame_reals_get(&view, frame);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k) out[4 * axis + k] = frame[3 * axis + k];
}

// The options of the projection: 5, 7 and 49 without values, 24 with the view's render
// tolerance and, for a view with a view frame, 48 with the view module's fifteen reals, each a
// kernel real list (the caller deletes them: real_lists).
constexpr std::int32_t PROJECTION_OPTIONS_MOST = 5;
std::int32_t projection_options(entity_tag view, std::int32_t slot,
                                std::int32_t codes[PROJECTION_OPTIONS_MOST],
                                std::int32_t values[PROJECTION_OPTIONS_MOST],
                                std::int32_t real_lists[2]) {
    double tolerance[KERNEL_OPTION_CHORD_REALS];
    render_tolerance_for_view(slot, tolerance);
    (void)kernel_list_create_checked(KERNEL_LIST_REALS, &real_lists[0]);
    (void)kernel_list_reals_add_checked(real_lists[0], 0, KERNEL_OPTION_CHORD_REALS, tolerance);
    const std::int32_t option_codes[4] = {KERNEL_OPTION_PROJECTED, KERNEL_OPTION_FACETED,
                                          KERNEL_OPTION_VIEW_OBJECT, KERNEL_OPTION_CHORD};
    std::copy(option_codes, option_codes + 4, codes);
    values[0] = values[1] = values[2] = 0;
    values[3] = real_lists[0];
    if (member_has_view_frame(view) == 0) return 4;
    double block[VIEW_OPTION_REALS];
    view_real_block_get(block);
    (void)kernel_list_create_checked(KERNEL_LIST_REALS, &real_lists[1]);
    (void)kernel_list_reals_add_checked(real_lists[1], 0, VIEW_OPTION_REALS, block);
    codes[4] = KERNEL_OPTION_VIEW_BLOCK;
    values[4] = real_lists[1];
    return PROJECTION_OPTIONS_MOST;
}

// The entity an item made from a kernel entity comes from, in the pass mode of the build: in the
// cut pass the entity its link names (0: the definition makes no item), else the entity the
// kernel tag index gives.
entity_tag definition_source(std::int32_t kernel_entity) {
    if (projection_state.display_mode == PASS_PROJECTION) {
        const std::int32_t label = kernel_attribute_definition(&CUT_SOURCE_LABEL_CODE);
        std::int32_t link = 0;
        kernel_entity_link_get(kernel_entity, label, &link);
        if (link != 0) return static_cast<entity_tag>(link);
        // An edge a cut made names no source of its own: it is drawn for the first
        // face at it that names one.
        std::int32_t edge_class = 0, error = 0;
        kernel_entry_101(&kernel_entity, &edge_class, &error);
        if (error != 0) return 0;
        std::int32_t faces = 0, count = 0;
        kernel_entity_list_of_kind(&kernel_entity, &KERNEL_FACE, &faces, &count, &error);
        if (error != 0) return 0;
        for (std::int32_t k = 1; k <= count && link == 0; ++k) {
            std::int32_t face = 0;
            const std::int32_t one = 1;
            kernel_list_tags_get(&faces, &k, &one, &face, &error);
            if (error == 0) kernel_entity_link_get(face, label, &link);
        }
        kernel_object_drop(&faces);
        return static_cast<entity_tag>(link);
    }
    entity_tag source = 0;
    (void)entity_of_kernel_tag(&kernel_entity, &source);
    return source;
}

// One projected definition made into an item of the view (0 for none): a segment directly, a
// polyline through the scratch unit.
entity_tag definition_item_make(entity_tag view, const definition_item& item, double factor) {
    if (item.kind == FACET_LINE_POLYLINE) {
        std::int32_t unit = 0;
        const std::int32_t ints = 0, doubles = POLYLINE_POINT_DOUBLES;
        paged_file_open(POLYLINE_UNIT_NAME, &ints, &doubles, &unit);
        entity_tag made = 0;
        const bool finished = guard_section(GUARD_CLEANUP, [&] {
            std::int32_t records = 0;
            for (std::int32_t k = 0;
                 k + POLYLINE_POINT_DOUBLES <= item.double_count && records < POLYLINE_RECORDS_MOST;
                 k += POLYLINE_POINT_DOUBLES) {
                double point[POLYLINE_POINT_DOUBLES];
                for (std::int32_t c = 0; c < POLYLINE_POINT_DOUBLES; ++c)
                    point[c] = item.doubles[k + c] * factor;
                ++records;
                paged_file_write_record(&unit, &records, nullptr, point);
            }
            made = projected_item_from_file(view, unit, records);
        });
        paged_file_close(&unit);
        paged_file_discard(POLYLINE_UNIT_NAME);
        if (!finished) error_reraise();
        return made;
    }
    if (item.double_count < SEGMENT_DOUBLES) return 0;
    double ends[SEGMENT_DOUBLES];
    for (std::int32_t k = 0; k < SEGMENT_DOUBLES; ++k) ends[k] = item.doubles[k] * factor;
    return projected_item_make(view, ends);
}

// What an item carries from its source: its references, its key, and the source's colour, line
// style and width (and property 8 when the source's second property is 1) on the owner. Under
// an occurrence (context: its owner, not 0) the edge and member are the occurrence's stand-ins
// for them.
void item_tie(entity_tag item, entity_tag source, entity_tag context) {
    entity_tag member = 0;
    class70_kernel_ref_get(&source, &member);
    if (member == 0) member = source;  // a body's own outline
    if (context != 0) {
        source = proxy_resolve_ptr(context, source);
        member = proxy_resolve_ptr(context, member);
    }
    item_edge_set({item, source});
    item_member_set({item, member});
    edge_item_register(item, source);
    const entity_tag owner = item_owner_get(item);
    std::int32_t colour = 0, style = 0, width = 0;
    (void)entity_property_triplet_get(&source, &colour, &style, &width);
    (void)entity_colour_set_grouped(owner, colour);
    (void)entity_property4_set_grouped(owner, style);
    (void)entity_property3_set_grouped(owner, width);
    if (entity_property_get_b(&source) == 1) (void)entity_property8_set_grouped(owner, 1);
}

// The heads the projection left, each with the number of its items.
struct DefinitionHeads {
    std::vector<std::pair<std::int32_t, std::int32_t>> heads;
};

// Makes the items of the definitions the projection left; each is appended to the caller's list.
// For an occurrence's body (context: the occurrence's owner, not 0) the items are tied to the
// occurrence's stand-ins of the entities they come from.
void definitions_walk(entity_tag view, entity_tag context, std::int32_t* out_count,
                      std::int32_t item_list, std::int32_t made_list, double factor) {
    DefinitionHeads found;
    visit_definition_list(
        [](std::int32_t head, std::int32_t records, void* user) {
            static_cast<DefinitionHeads*>(user)->heads.emplace_back(head, records);
        },
        &found);
    for (const auto& [head, records] : found.heads) {
        for (std::int32_t n = 1;; ++n) {
            definition_item item{};
            std::int32_t status = 0;
            definition_list_item(&head, &n, &item, &status);
            if (status < 0) break;
            entity_tag made = 0;
            const bool finished = guard_section(GUARD_CLEANUP, [&] {
                if (status != 0 || item.element != FACET_ELEMENT_VISIBLE) return;
                const entity_tag source = definition_source(item.source);
                if (source == 0) return;
                made = definition_item_make(view, item, factor);
                if (made == 0) return;
                const std::int32_t word = static_cast<std::int32_t>(made);
                (void)kernel_list_ints_add_checked(item_list, *out_count + 1, 1, &word);
                ++*out_count;
                list_append(made_list, word);
                item_tie(made, source, context);
            });
            mem_free(item.doubles);
            if (!finished) error_reraise();
        }
    }
}

// What the kernel projects for one input: the body, and for an occurrence the occurrence's owner
// (the context its stand-ins are found in) with the kernel transform of its placement.
struct ProjectedInput {
    std::int32_t body = 0;
    entity_tag owner = 0;
    std::int32_t transform = 0;  // kernel transform, 0 for a body where it lies
};

// The kernel body of an input and whether it is projected at all: kernel bodies as they come;
// of entities the bodies (compound entities of the group subtypes), whose faces and edges are
// drawn with them; an occurrence of such an entity as its target's body moved by its placement.
ProjectedInput input_body(std::int32_t input, bool kernel_tag_flag) {
    ProjectedInput out;
    if (kernel_tag_flag) {
        out.body = input;
        return out;
    }
    const entity_tag entity = static_cast<entity_tag>(input);
    entity_tag holder = entity;
    const bool occurrence = is_proxy_handle(entity) != 0;
    if (occurrence) holder = proxy_target_ref(&entity);
    if (holder == 0 || is_proxy_handle(holder) != 0 || !class70_is_group(holder)) return out;
    entity_first_data_word(&holder, &out.body);
    if (out.body == 0 || !occurrence) return out;
    out.owner = owner_handle(entity);
    placement_matrix placement{};
    placement_matrix_of(entity, &placement);
    (void)kernel_transform_create_checked(placement.element, &out.transform);
    return out;
}

// Projects one body into the definition list and makes its items.
void body_project(const ProjectedInput& input, entity_tag view, std::int32_t slot,
                  const double matrix[16], std::int32_t* out_count, std::int32_t item_list,
                  std::int32_t made_list) {
    std::int32_t bodies = 0, transforms = 0, real_lists[2] = {};
    const bool finished = guard_section(GUARD_CLEANUP, [&] {
        (void)kernel_list_create_checked(KERNEL_LIST_TAGS, &bodies);
        (void)kernel_list_tags_add_checked(bodies, 0, 1, &input.body);
        if (input.transform != 0) {
            (void)kernel_list_create_checked(KERNEL_LIST_TAGS, &transforms);
            (void)kernel_list_tags_add_checked(transforms, 0, 1, &input.transform);
        }
        std::int32_t codes[PROJECTION_OPTIONS_MOST], values[PROJECTION_OPTIONS_MOST];
        const std::int32_t option_count =
            projection_options(view, slot, codes, values, real_lists);
        if (projection_state.display_mode != PASS_PROJECTION)
            projection_state.display_mode = PASS_CAPTURE_PROJECTED;
        clear_definition_list();
        new_display_state(projection_state.display_mode, nullptr, 0);
        const bool projected = guard_section(GUARD_CLEANUP, [&] {
            (void)kernel_wrapper_219(option_count, codes, values, bodies, transforms, matrix);
        });
        free_display_state();
        if (!projected) error_reraise();
        double factor = 1.0;  // kernel lengths to the view's model lengths
        entity_unit_scale_get(view, &factor, nullptr);
        definitions_walk(view, input.owner, out_count, item_list, made_list, factor);
    });
    clear_definition_list();
    kernel_object_drop(&real_lists[0]);
    kernel_object_drop(&real_lists[1]);
    kernel_object_drop(&transforms);
    kernel_object_drop(&bodies);
    if (!finished) error_reraise();
}

// Renders the copied bodies into the view in the pass mode that captures under the kernel tag:
// the render side's switches are set for the options of a view render (faces on, hidden-edge
// codes off, silhouettes when the view's display value 2 is 0, the view option word from its
// display value 7 when that is 1), the options built and the switches put back before the
// kernel draws. The options stay with the caller, who deletes their lists.
void copies_render(entity_tag view, std::int32_t slot, std::int32_t* option_count,
                   std::int32_t codes[RENDER_OPTIONS_MAX], std::int32_t values[RENDER_OPTIONS_MAX],
                   const std::uint8_t saved_flags[DISPLAY_FLAG_BYTES]) {
    set_mode_word(PASS_CAPTURE_UNRESOLVED);
    clear_definition_list();
    const std::int32_t saved_word = view_option_word_get();
    display_flag0_set(1);
    display_flag2_set(0);
    if (entity_display_attr_get(view, VIEW_VALUE_SILHOUETTES) == 0) display_flag4_set(1);
    if (entity_display_attr_get(view, VIEW_VALUE_OPTION_WORD) == 1) view_option_word_set(1);
    render_options_build(RENDER_SET_VIEW, 0, option_count, codes, values);
    display_flags_restore(saved_flags);
    view_option_word_set(saved_word);
    double matrix[16];
    view_projection_matrix(view, slot, matrix);
    new_display_state(PASS_CAPTURE_UNRESOLVED, nullptr, 0);
    const std::int32_t no_transforms = 0;
    const bool rendered = guard_section(GUARD_CLEANUP, [&] {
        (void)kernel_wrapper_217(*option_count, codes, values, projection_state.copied_bodies,
                                 no_transforms, matrix);
    });
    free_display_state();
    if (!rendered) error_reraise();
}

// Removes the items of a list (an integer kernel list) with their owners.
void items_remove(std::int32_t list) {
    for (const std::int32_t item : list_words(list))
        projected_item_delete(static_cast<entity_tag>(item));
}

}  // namespace

// ---- The build's lists --------------------------------------------------------------------------

std::int32_t view_item_list(std::int32_t which) {
    assert(which >= 0 && which < ITEM_LIST_COUNT && "five lists");
    return projection_state.lists[which];
}

void item_lists_release() {
    std::int32_t* lists = projection_state.lists;
    if (lists[ITEM_LIST_PER_KEY] != 0) {
        for (std::int32_t per_key : list_tags(lists[ITEM_LIST_PER_KEY]))
            kernel_object_drop(&per_key);
    }
    for (std::int32_t k = 0; k < ITEM_LIST_COUNT; ++k) kernel_object_drop(&lists[k]);
}

void view_item_lists_build(entity_tag view, std::int32_t count, const entity_tag* members) {
    std::int32_t* lists = projection_state.lists;
    item_lists_release();
    const bool finished = guard_section(GUARD_JUMP, [&] {
        for (std::int32_t k = 0; k < ITEM_LIST_COUNT; ++k)
            (void)kernel_list_create_checked(
                k == ITEM_LIST_PER_KEY ? KERNEL_LIST_TAGS : KERNEL_LIST_INTS, &lists[k]);
        for (std::int32_t m = 0; m < count; ++m) {
            entity_tag* items = nullptr;
            std::int32_t item_count = 0;
            member_items_get({members[m], &items, &item_count});
            for (std::int32_t k = 0; k < item_count; ++k) {
                if (projected_item_view(items[k]) != view) continue;
                const entity_tag edge = item_edge_get(items[k]);
                std::int32_t key = 0;
                const bool usable = edge != 0 && entity_state(&edge) == ENTITY_STATE_COMPLETE &&
                                    !member_is_suppressed(edge) &&
                                    (is_proxy_handle(edge) == 0 || entity_status_bit3(edge) == 0);
                if (usable) link_of_entity(edge, &key);
                list_append(lists[ITEM_LIST_OLD_ITEMS], static_cast<std::int32_t>(items[k]));
                list_append(lists[ITEM_LIST_OLD_EDGES], static_cast<std::int32_t>(edge));
                list_append(lists[ITEM_LIST_OLD_KEYS], key);
            }
            mem_free(items);
        }
    });
    if (finished) return;
    item_lists_release();
    error_reraise();
}

void edge_item_register(entity_tag item, entity_tag source) {
    const std::int32_t* lists = projection_state.lists;
    assert(lists[ITEM_LIST_KEYS] != 0 && "items are filed while a build holds its lists");
    std::int32_t key = 0;
    link_of_entity(source, &key);
    const std::vector<std::int32_t> keys = list_words(lists[ITEM_LIST_KEYS]);
    const auto at = std::find(keys.begin(), keys.end(), key);
    std::int32_t per_key = 0;
    if (at != keys.end()) {
        const auto position = static_cast<std::int32_t>(at - keys.begin()) + 1;
        (void)kernel_list_tags_get_checked(lists[ITEM_LIST_PER_KEY], position, 1, &per_key);
    } else {
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, &per_key);
        // Filed at once, so that the release finds it whatever happens next.
        (void)kernel_list_tags_add_checked(lists[ITEM_LIST_PER_KEY], 0, 1, &per_key);
        list_append(lists[ITEM_LIST_KEYS], key);
    }
    list_append(per_key, static_cast<std::int32_t>(item));
}

// ---- Small queries ------------------------------------------------------------------------------

void kernel_entity_link_get(std::int32_t kernel_entity, std::int32_t class_key, std::int32_t* out) {
    *out = 0;
    if (kernel_entity == 0 || class_key == 0) return;
    std::int32_t attribute = 0;
    (void)kernel_wrapper_127(kernel_entity, class_key, &attribute);
    if (attribute == 0) return;
    std::int32_t ints = 0, reals = 0, definition = 0, owner = 0, members = 0;
    (void)kernel_wrapper_191(attribute, 0, &ints, &reals, &definition, &owner, &members);
    const std::vector<std::int32_t> words = list_words(ints);
    if (!words.empty()) *out = words.front();
    kernel_object_drop(&ints);
    kernel_object_drop(&reals);
    kernel_object_drop(&members);
}

bool member_is_suppressed(entity_tag tag) {
    return entity_status_bit2(tag) != 0;
}

void link_of_entity(entity_tag tag, std::int32_t* out) {
    *out = 0;
    if (tag != 0) entity_first_data_word(&tag, out);
}

// ---- The projection -----------------------------------------------------------------------------

void view_members_project(const std::int32_t* inputs, entity_tag view, std::int32_t* out_count,
                          std::int32_t item_list, std::int32_t kernel_tag_flag,
                          std::int32_t count) {
    *out_count = 0;
    std::int32_t slot = 0;
    const std::int32_t binding = static_cast<std::int32_t>(view);
    view_slot_of_binding(&binding, &slot);
    double matrix[16];
    view_projection_matrix(view, slot, matrix);
    std::int32_t made_list = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &made_list);
    const bool finished = guard_section(GUARD_CLEANUP, [&] {
        for (std::int32_t k = 0; k < count; ++k) {
            ProjectedInput input{};
            const bool projected = guard_section(GUARD_CLEANUP, [&] {
                input = input_body(inputs[k], kernel_tag_flag != 0);
                if (input.body != 0)
                    body_project(input, view, slot, matrix, out_count, item_list, made_list);
            });
            kernel_object_drop(&input.transform);
            if (!projected) error_reraise();
        }
    });
    kernel_object_drop(&made_list);
    if (!finished) error_reraise();
}

void view_project_members(entity_tag view, std::int32_t incremental_count, std::int32_t full_flag) {
    std::int32_t state_a = 0, state_b = 0, level = 0;
    display_attrs_get({view, &state_a, &state_b, &level});
    if (state_a != BUILT_STATE_A || state_b != BUILT_STATE_B || level != BUILT_LEVEL)
        display_attrs_set({view, BUILT_STATE_A, BUILT_STATE_B, BUILT_LEVEL});
    std::int32_t mode = state_b;
    std::uint8_t flag = 0;
    display_attrs_flag_get({view, &flag});
    if (flag != 0) {
        mode += MODE_FLAG_STEP;
        display_attrs_flag_set({view, 0});
    }
    const std::int32_t flags =
        mode == MODE_INCREMENTAL && full_flag == 0 ? MEMBER_FLAGS_CHANGED : MEMBER_FLAGS_SHOWN;
    std::int32_t member_count = 0;
    entity_tag* members = nullptr;
    view_accepted_entities_collect(view, flags, nullptr, nullptr, &member_count, &members);
    if (member_count == 0) return;

    std::int32_t results = 0;
    const bool finished = guard_section(GUARD_CLEANUP, [&] {
        view_item_lists_build(view, member_count, members);
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, &results);
        std::int32_t made = 0;
        std::vector<std::int32_t> inputs(members, members + member_count);
        projection_state.display_mode = PASS_CAPTURE_PROJECTED;
        view_members_project(inputs.data(), view, &made, results, /*kernel_tag_flag=*/0,
                             member_count);
        // The members of the items held before, read before the refresh replaces them.
        std::vector<entity_tag> old_members;
        for (const std::int32_t old : list_words(projection_state.lists[ITEM_LIST_OLD_ITEMS])) {
            const entity_tag member = item_member_get(static_cast<entity_tag>(old));
            if (old_members.empty() || old_members.back() != member) old_members.push_back(member);
        }
        projected_items_refresh(projection_state.lists[ITEM_LIST_OLD_ITEMS]);
        if (level == 2 || level == 3) mode = MODE_INCREMENTAL;
        const bool new_mode = mode == 1 || mode == 4;
        if (made == 0 || (!new_mode && incremental_count <= 0)) return;
        entity_tag last_member = 0;
        bool last_new = false;
        for (const std::int32_t word : list_words(results)) {
            const auto item = static_cast<entity_tag>(word);
            const entity_tag owner = item_owner_get(item);
            if (new_mode) {
                const entity_tag member = item_member_get(item);
                if (member != last_member || last_member == 0) {
                    last_member = member;
                    last_new = std::find(old_members.begin(), old_members.end(), member) ==
                               old_members.end();
                }
                if (last_new) range_op_ref(owner, RANGE_SENSE_NEW, view);
            }
            if (incremental_count > 0) {
                update_queue_add(&owner);
                (void)call_interrupt_check();
            }
        }
    });
    if (!finished) items_remove(results);
    item_lists_release();
    kernel_object_drop(&results);
    mem_free(members);
    if (!finished) error_reraise();
}

// ---- The copied bodies of a cut view build ------------------------------------------------------

void copied_body_lists_open() {
    copied_body_lists_close();
    (void)kernel_list_create_checked(KERNEL_LIST_TAGS, &projection_state.copied_bodies);
    (void)kernel_list_create_checked(KERNEL_LIST_TAGS, &projection_state.copied_sources);
}

void copied_body_lists_close() {
    for (std::int32_t copy : list_tags(projection_state.copied_bodies)) kernel_object_drop(&copy);
    kernel_object_drop(&projection_state.copied_bodies);
    kernel_object_drop(&projection_state.copied_sources);
}

void copied_body_add(entity_tag source, std::int32_t copy) {
    assert(projection_state.copied_bodies != 0 && "the lists are open while a cut view is built");
    const auto word = static_cast<std::int32_t>(source);
    (void)kernel_list_tags_add_checked(projection_state.copied_bodies, 0, 1, &copy);
    (void)kernel_list_tags_add_checked(projection_state.copied_sources, 0, 1, &word);
}

std::int32_t copied_body_count() {
    return static_cast<std::int32_t>(list_tags(projection_state.copied_bodies).size());
}
std::int32_t copied_bodies_get() {
    return projection_state.copied_bodies;
}
std::int32_t copied_sources_get() {
    return projection_state.copied_sources;
}

void view_projection_pass(entity_tag view, std::int32_t pen_colour, std::int32_t line_style,
                          std::int32_t width, std::int32_t full_flag) {
    const std::vector<std::int32_t> copies = list_tags(projection_state.copied_bodies);
    const std::vector<std::int32_t> sources = list_tags(projection_state.copied_sources);
    if (copies.empty()) return;
    std::int32_t previous_slot = 0, slot = 0;
    view_get_current(&previous_slot);
    const std::int32_t binding = static_cast<std::int32_t>(view);
    view_slot_of_binding(&binding, &slot);
    std::uint8_t saved_flags[DISPLAY_FLAG_BYTES];
    display_flags_save(saved_flags);
    std::int32_t results = 0;
    std::int32_t option_count = 0;
    std::int32_t codes[RENDER_OPTIONS_MAX] = {}, values[RENDER_OPTIONS_MAX] = {};
    const bool finished = guard_section(GUARD_CLEANUP, [&] {
        if (slot != 0) view_set_current(&slot);
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, &results);
        if (full_flag != 0) {
            std::vector<entity_tag> members(sources.begin(), sources.end());
            view_item_lists_build(view, static_cast<std::int32_t>(members.size()), members.data());
            projection_state.display_mode = PASS_PROJECTION;
            std::int32_t made = 0;
            view_members_project(copies.data(), view, &made, results, /*kernel_tag_flag=*/1,
                                 static_cast<std::int32_t>(copies.size()));
            projected_items_refresh(projection_state.lists[ITEM_LIST_OLD_ITEMS]);
            item_lists_release();
        }
        copies_render(view, slot, &option_count, codes, values, saved_flags);
        for (const std::int32_t source : sources) {
            std::int32_t count = 0;
            std::int32_t* items = nullptr;
            get_entity_items_list(static_cast<entity_tag>(source), &count, &items);
            for (std::int32_t k = 0; k < count; ++k)
                range_op_ref(static_cast<entity_tag>(items[k]), RANGE_SENSE_DRAWN, view);
            mem_free(items);
        }
        if (full_flag != 0)
            for (const std::int32_t item : list_words(results))
                range_op_ref(item_owner_get(static_cast<entity_tag>(item)), RANGE_SENSE_DRAWN,
                             view);
        if (get_mode_word() != PASS_CAPTURE_UNRESOLVED) set_mode_word(PASS_CAPTURE_UNRESOLVED);
        view_output_step(0, pen_colour, line_style, width);
        std::int32_t drawn = 0;
        visit_definition_list([](std::int32_t, std::int32_t records,
                                 void* user) { *static_cast<std::int32_t*>(user) += records; },
                              &drawn);
        projection_state.drawn_records = drawn;
    });
    projection_state.display_mode = PASS_CAPTURE_PROJECTED;
    render_options_delete(option_count, values);
    display_flags_restore(saved_flags);
    if (!finished) {
        clear_definition_list();
        items_remove(results);
        item_lists_release();
    }
    kernel_object_drop(&results);
    if (previous_slot != 0) view_set_current(&previous_slot);
    if (!finished) error_reraise();
}

void view_point_project(entity_tag view, const double point[3], double out[3]) {
    std::int32_t slot = 0;
    const auto binding = static_cast<std::int32_t>(view);
    view_slot_of_binding(&binding, &slot);
    double matrix[16];
    view_projection_matrix(view, slot, matrix);
    double factor = 1.0;
    entity_unit_scale_get(view, &factor, nullptr);
    const double in[3] = {point[0], point[1], point[2]};
    for (int row = 0; row < 2; ++row) {
        const double* axis = matrix + 4 * row;
        out[row] = factor * (axis[0] * in[0] + axis[1] * in[1] + axis[2] * in[2] + axis[3]);
    }
    out[2] = 0.0;
}

std::int32_t view_projection_drawn_records() {
    return projection_state.drawn_records;
}

void view_output_step(std::int32_t flag, std::int32_t pen_colour, std::int32_t line_style,
                      std::int32_t width) {
    (void)flag;  // 0: the view's drawing starts; the only form the pass asks for
    const std::int32_t colour = pen_colour <= 0 ? PEN_COLOUR_NONE : pen_colour;
    const std::int32_t style = line_style < 0 ? PEN_STYLE_DEFAULT : line_style;
    const std::int32_t width_class = width < 0 ? PEN_WIDTH_DEFAULT : width;
    pen_set_all(&colour, &style, &width_class);
}

void copied_entity_label(std::int32_t kernel_entity, entity_tag source) {
    const std::int32_t definition = kernel_attribute_definition(&CUT_SOURCE_LABEL_CODE);
    std::int32_t attribute = 0;
    (void)kernel_wrapper_127(kernel_entity, definition, &attribute);
    if (attribute != 0) kernel_object_drop(&attribute);
    const auto word = static_cast<std::int32_t>(source);
    (void)kernel_wrapper_043(kernel_entity, definition, 1, &word, 0, nullptr, 0, nullptr, 0,
                             nullptr);
}
