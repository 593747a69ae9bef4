// The cut view build (cut_view.h): the refusals, the guard, the member and result units, the
// classification of the view's bodies and their cut run by run, then the projection of what is
// left of them.
#include "app/cut_view.h"

#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "access/user_attributes.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/cut_annotations_inner.h"
#include "app/cut_body.h"
#include "app/cut_gcontext.h"
#include "app/member_runs.h"
#include "app/nodes.h"
#include "app/section_cut.h"
#include "app/section_items.h"
#include "app/section_segment.h"
#include "app/view_links.h"
#include "app/view_direction.h"
#include "app/view_projection.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/records.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "graphics/display/cut_view_builds.h"
#include "graphics/display/display.h"
#include "graphics/display/failure_display.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/coord_frames.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/section_boundary.h"

namespace {

// The scratch units of a build.
constexpr const char* MEMBER_UNIT = "CUTMEM";
// The order follows the file arguments of cut_bodies_classify: visible bodies, bodies not yet cut,
// then the body and the cut item of each pair.
constexpr const char* RESULT_UNITS[4] = {"CUTBD0", "CUTBD1", "CUTB2A", "CUTB2B"};
// The view's display values that give the projection its pen.
constexpr std::int32_t VIEW_VALUE_STYLE_SET = 1;
constexpr std::int32_t VIEW_VALUE_COLOUR = 4;
constexpr std::int32_t VIEW_VALUE_STYLE = 5;
constexpr std::int32_t VIEW_VALUE_WIDTH = 6;

// One instance serves the whole program and keeps its values from one build to the next, so
// whoever changes a switch must also set it back.
struct CutViewState {
    std::int32_t display_switch = 1;    // 0 while a body cut draws into its view
    std::int32_t copy_occurrences = 0;  // occurrences' bodies are copied into the build
    std::int32_t segment[2] = {0, 0};   // the current segment word pair
};
constinit CutViewState cut_view_state;

// Appends a tag to a unit whose record 1 will hold the count.
void unit_append(std::int32_t unit, std::int32_t* count, std::int32_t word) {
    // The count is raised first, so tag n lands in record n + 1: the first tag makes the count 1
    // and goes to record 2. Record 1 is not written here; the caller puts the count there when it
    // has finished.
    ++*count;
    cut_unit_word_put(unit, *count + 1, word);
}

// Every scratch unit of a build, closed.
void build_units_discard() {
    // The units are named and not passed in, so a build can call this without knowing which of
    // them it opened or has already discarded.
    paged_file_discard(MEMBER_UNIT);
    for (const char* name : RESULT_UNITS) paged_file_discard(name);
}

bool level_shown(const std::int32_t* levels, std::int32_t level) {
    // A level outside the set counts as hidden, which also keeps the word index below within the
    // array.
    if (level < 0 || level >= 32 * LEVEL_SET_WORDS) return false;
    // The levels are bits, 32 to a word: level 37 is bit 5 of word 1.
    return ((static_cast<std::uint32_t>(levels[level / 32]) >> (level % 32)) & 1u) != 0;
}

// The view's members into a new member unit: the count, then the tags.
std::int32_t members_write(entity_tag view) {
    std::int32_t count = 0;
    entity_tag* members = nullptr;
    entity_tag user = view;
    // Collecting has side effects. cut_member_accept can copy an occurrence's body into the copied
    // body lists, so build_start must have opened them before this runs. The view is passed as the
    // user pointer because that function looks up sections in it.
    view_accepted_entities_collect(view, CUT_MEMBER_COLLECT_FLAGS, cut_member_accept, &user, &count,
                                   &members);
    std::int32_t unit = 0;
    // The guard lets the collected array be freed even when writing to the unit raises an error,
    // which is then passed on.
    const bool finished = guard_cleanup([&] {
        unit = cut_unit_new(MEMBER_UNIT);
        // Member k, counted from 0, goes to record k + 2, because record 1 holds the count.
        cut_unit_word_put(unit, 1, count);
        for (std::int32_t k = 0; k < count; ++k)
            cut_unit_word_put(unit, k + 2, static_cast<std::int32_t>(members[k]));
    });
    mem_free(members);
    if (!finished) error_reraise();
    return unit;
}

// The projection of the build's copied bodies with the view's pen.
void view_pass_run(entity_tag view) {
    const std::int32_t colour = entity_display_attr_get(view, VIEW_VALUE_COLOUR);
    const std::int32_t width = entity_display_attr_get(view, VIEW_VALUE_WIDTH);
    // The stored style is used just when the view says that one is set; otherwise the style is 1.
    const std::int32_t style = entity_display_attr_get(view, VIEW_VALUE_STYLE_SET) != 0
                                   ? entity_display_attr_get(view, VIEW_VALUE_STYLE)
                                   : 1;
    view_projection_pass(view, colour, style, width, /*full_flag=*/1);
}

// The checks of an annotation a build may use: record state 1 and not being made.
void annotation_check(entity_tag annotation) {
    if (entity_state(&annotation) == ENTITY_STATE_OPEN)
        report_error_code(__FILE__, __LINE__, CUT_VIEW_INCOMPLETE,
                          "cut annotation %u is being made", annotation);
    // Any state but 1 is refused, including the states that merely record a change, so an
    // annotation must be valid again before a view can be built from it.
    if (param_field_int(PARAM_RECORD_STATE, annotation) != 1)
        report_error_code(__FILE__, __LINE__, CUT_VIEW_INCOMPLETE,
                          "cut annotation %u is not valid (state %d)", annotation,
                          param_field_int(PARAM_RECORD_STATE, annotation));
}

// What a build reads of its annotation and starts with: the lists of copied bodies and the cut
// session.
struct BuildStart {
    entity_tag binding = 0;
    std::int32_t kind = 0;
    double axes[VIEW_AXES_REALS] = {};
};
// It opens the lists before the session begins, and either step may be followed by an error. The
// drivers therefore call it inside their guard, close the lists in any case and end the session
// just when the flag was set.
BuildStart build_start(entity_tag annotation, entity_tag view, bool* session) {
    BuildStart start;
    start.binding = annotation_view_binding_get(annotation);
    start.kind = param_field_int(PARAM_CUT_FORM, annotation);
    annotation_view_axes_get(&annotation, start.axes);
    copied_body_lists_open();
    // A nonzero result is a refusal. The error is raised before the flag is set, so the caller
    // does not end a session that never began.
    if (cut_session_begin(2) != 0)
        report_error_code(__FILE__, __LINE__, CUT_SECTION_MISSING,
                          "cut view %u: the cut session is refused", view);
    *session = true;
    return start;
}

}  // namespace

// ---- Scratch units -----------------------------------------------------------------------------

std::int32_t cut_unit_new(const char* name) {
    const std::int32_t one = 1, none = 0;
    std::int32_t unit = 0;
    // A record holds a single word, which is why the read and write below pass one word and a null
    // second buffer.
    paged_file_open(name, &one, &none, &unit);
    return unit;
}
void cut_unit_word_put(std::int32_t unit, std::int32_t record, std::int32_t word) {
    paged_file_write_record(&unit, &record, &word, nullptr);
}
std::int32_t cut_unit_word_get(std::int32_t unit, std::int32_t record) {
    std::int32_t word = 0;
    paged_file_read_record(&unit, &record, &word, nullptr);
    return word;
}

// ---- Switches ----------------------------------------------------------------------------------

void cut_display_switch_set(const std::int32_t* kind) {
    // Kind 2 switches the display off and any other value switches it on; a failed cut_view_build
    // passes 1 to bring it back.
    cut_view_state.display_switch = *kind != 2 ? 1 : 0;
}
std::int32_t cut_display_switch_get() {
    return cut_view_state.display_switch;
}
void cut_occurrence_copy_set(std::int32_t on) {
    cut_view_state.copy_occurrences = on != 0 ? 1 : 0;
}
void annotation_segment_store(const std::int32_t words[2]) {
    std::copy(words, words + 2, cut_view_state.segment);
}
void annotation_segment_load(std::int32_t words[2]) {
    std::copy(cut_view_state.segment, cut_view_state.segment + 2, words);
}

// ---- What the build asks of the annotation -----------------------------------------------------

void annotation_view_axes_get(const entity_tag* annotation, double out[VIEW_AXES_REALS]) {
    double* frame = param_field_reals(PARAM_FRAME_AXES, *annotation);
    const double a[3] = {frame[0], frame[1], frame[2]}, b[3] = {frame[3], frame[4], frame[5]};
    // The six reals are copied out first because the frame block is owned here and ends with this
    // call.
    mem_free(frame);
    // The third axis is the cross product of the first two: (1, 0, 0) and (0, 1, 0) give (0, 0,
    // 1). It is not scaled, so it has unit length when the two are perpendicular unit vectors.
    const double d[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
    // Two parallel vectors also give a zero product and so take the same default axes.
    if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) {  // exact: no frame stored
        const double unit[VIEW_AXES_REALS] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(unit, unit + VIEW_AXES_REALS, out);
        return;
    }
    std::copy(a, a + 3, out);
    std::copy(b, b + 3, out + 3);
    std::copy(d, d + 3, out + 6);
}

// The caller owns the new kernel list and must delete it, as cut_bodies_process does after each
// run. A run without members still gets a list, an empty one.
void annotation_member_list_get(const entity_tag* annotation, const std::int32_t* run,
                                std::int32_t* list_out) {
    std::int32_t first = 0, second = 0;
    member_runs_get(annotation, &first, &second);
    // The members of both runs lie one after the other in a single list counted from 1. With
    // counts of 3 and 2, run 2 starts at position 4 and takes two members. Any run number other
    // than 2 reads the first run.
    const std::int32_t start = *run == 2 ? first + 1 : 1;
    const std::int32_t count = *run == 2 ? second : first;
    // A negative count must not reach the vector, where the conversion to an unsigned size would
    // make it huge.
    std::vector<entity_tag> members(static_cast<std::size_t>(std::max(count, 0)));
    std::int32_t ok = 0;
    if (count > 0) entity_list_range_get(annotation, &start, &count, members.data(), &ok);
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, list_out);
    // The run's section line: the curves that draw its segments and bends. An end member is the
    // stroke across the line's outer end that carries the arrow; it bounds nothing, and a profile
    // through it would hang on the line's end. Its direction is the run's second direction
    // instead. The cut reads each curve's geometry and reaches the member back through the
    // curve's back link; a member with no partner is drawn by itself.
    for (const entity_tag member : members) {
        std::int32_t record[MEMBER_RECORD_WORDS];
        member_record_get(member, record);
        if (record[MEMBER_RECORD_KIND] == MEMBER_KIND_END) continue;
        const auto word = static_cast<std::int32_t>(member_curve_get(member));
        (void)kernel_list_ints_add_checked(*list_out, 0, 1, &word);
    }
}

std::vector<entity_tag> view_range_holders(entity_tag view, std::int32_t sense) {
    // Ranges of rows and whole-range markers, each holder once.
    std::vector<entity_tag> holders =
        cut_inner::ref_rows(view, range_sense_inverse_rows_key(sense));
    for (const entity_tag marked : cut_inner::ref_rows(view, range_sense_inverse_marker_key(sense)))
        if (std::find(holders.begin(), holders.end(), marked) == holders.end())
            holders.push_back(marked);
    return holders;
}

void view_ranges_release(const entity_tag* view, const std::int32_t* sense) {
    // The holders are gathered into a vector of their own before the first range is cleared, so
    // clearing does not disturb the walk.
    for (const entity_tag holder : view_range_holders(*view, *sense))
        (void)range_clear(holder, *sense, *view);
}

void view_first_ref_prepare(const entity_tag* view) {
    const auto key = static_cast<std::int32_t>(*view);
    std::int32_t slot = 0;
    (void)view_find_by_binding(&key, &slot);
    // A view that no slot shows leaves the current slot as it is.
    if (slot != 0) view_set_current(&slot);
}

// Copied bodies count as well as members, so a view whose content consists of copied occurrences
// is not taken for empty.
bool view_has_items(entity_tag view) {
    return copied_body_count() > 0 || view_member_count(view) > 0;
}

// ---- The steps ---------------------------------------------------------------------------------

namespace {

// Whether the model of the occurrence's target asks for its occurrences' bodies to be copied into
// a cut: its model record carries the marking text attribute.
bool occurrence_copy_marked(entity_tag occurrence) {
    entity_tag target = proxy_target_ref(&occurrence);
    std::uint32_t container = target == 0 ? 0 : entity_container_id(target);
    // An occurrence without a target, or a target without a container, has no model record to ask
    // and counts as not marked.
    if (container == 0) return false;
    const std::int32_t class_code = CLASS_MODEL_RECORD.value;
    entity_tag record = 0;
    // The iteration starts from 0, so it gives the first model record of the container, and that
    // is the one asked for the mark.
    class_iter_next(&container, &class_code, &record);
    std::int32_t selector = USER_ATTR_TEXT;
    return record != 0 && user_attr_find_by_name(record, &selector, CUT_COPY_MARK_NAME) != 0;
}

}  // namespace

// While copying is on, no occurrence becomes a member: a marked one is copied into the build
// instead and an unmarked one is left out. With copying off, or for an entity that is not an
// occurrence, the entity is accepted and nothing else happens.
bool cut_member_accept(entity_tag entity, void* user) {
    if (cut_view_state.copy_occurrences == 0 || is_proxy_handle(entity) == 0) return true;
    if (!occurrence_copy_marked(entity)) return false;
    std::int32_t copy = 0;
    section_copy_make(&entity, &copy);
    // The occurrence and its copy are recorded together, and view_has_items later counts the copy
    // as content of the view.
    copied_body_add(entity, copy);
    // The section the occurrence itself had in the view goes to the working set: its copy is cut
    // and drawn instead.
    const entity_tag view = user != nullptr ? *static_cast<const entity_tag*>(user) : 0;
    const entity_tag section = section_entity_find(view, entity);
    if (section != 0) set_member_add(section);
    return false;
}

// The options decide which files are opened and filled. Arguments of files not asked for are left
// untouched, which lets a caller pass one spare variable for several of them. Each file that is
// opened ends with its count in record 1 and its tags from record 2 on.
void cut_bodies_classify(const entity_tag* annotation, const std::int32_t* options,
                         const entity_tag* view, const std::int32_t* member_unit,
                         std::int32_t* file_0, std::int32_t* file_1, std::int32_t* file_2a,
                         std::int32_t* file_2b) {
    std::int32_t levels[LEVEL_SET_WORDS];
    view_level_set_read(*view, levels);
    const bool visible = (*options >> CUT_COLLECT_VISIBLE & 1) != 0;
    const bool uncut = (*options >> CUT_COLLECT_UNCUT & 1) != 0;
    const bool pairs = (*options >> CUT_COLLECT_PAIRS & 1) != 0;
    if (visible) *file_0 = cut_unit_new(RESULT_UNITS[0]);
    // Asking for pairs opens this file too, because a body that has no cut item goes here in
    // either mode.
    if (uncut || pairs) *file_1 = cut_unit_new(RESULT_UNITS[1]);
    if (pairs) {
        *file_2a = cut_unit_new(RESULT_UNITS[2]);
        *file_2b = cut_unit_new(RESULT_UNITS[3]);
    }
    std::int32_t counts[3] = {0, 0, 0};
    const std::int32_t members = cut_unit_word_get(*member_unit, 1);
    for (std::int32_t record = 2; record <= members + 1; ++record) {
        const auto body = static_cast<entity_tag>(cut_unit_word_get(*member_unit, record));
        entity_tag holder = body;
        // For an occurrence the tests on class and kernel body use its target, while the files
        // receive the occurrence's own tag.
        if (is_proxy_handle(holder) != 0) holder = proxy_target_ref(&body);
        if (holder == 0 || !class70_is_group(holder)) continue;  // faces and edges go with it
        std::int32_t kernel_body = 0, type = 0, error = 0;
        entity_first_data_word(&holder, &kernel_body);
        kernel_body_type(&kernel_body, &type, &error);
        // A body whose kernel type cannot be read is reported as a warning and skipped, so one bad
        // body does not end the build.
        if (error != 0) {
            const std::int32_t pair[2] = {error, static_cast<std::int32_t>(body)};
            report_warning_pair(pair);
            continue;
        }
        entity_properties read{};
        (void)entity_read_properties(body, 0, &read);
        if (read.bit2 != 0) continue;
        // A value of 0 skips the level test, so such a body passes whatever levels the view shows.
        if (read.second_value != 0 && !level_shown(levels, read.second_value)) continue;
        // This file takes the body before its cut items are looked up, so it holds bodies already
        // cut as well as uncut ones.
        if (visible) unit_append(*file_0, &counts[0], static_cast<std::int32_t>(body));
        if (!uncut && !pairs) continue;
        // A stepped cut keeps one cut item per member run: each is made again.
        const std::vector<entity_tag> cut_items = cut_items_find(body, *annotation, *view);
        // A body with cut items is written to no further file when just the uncut ones are asked
        // for.
        if (cut_items.empty()) {
            unit_append(*file_1, &counts[1], static_cast<std::int32_t>(body));
        } else if (pairs) {
            for (const entity_tag cut_item : cut_items) {
                // Both halves of a pair must get the same record number. The body is written first
                // at count + 2, and unit_append then raises the shared count and writes the item:
                // from a count of 0, both land in record 2. Swapping the two calls would shift the
                // bodies by one record.
                cut_unit_word_put(*file_2a, counts[2] + 2, static_cast<std::int32_t>(body));
                unit_append(*file_2b, &counts[2], static_cast<std::int32_t>(cut_item));
            }
        }
    }
    // The counts are known just now. They are written even when they are 0, because the readers
    // take their loop limit from record 1.
    if (visible) cut_unit_word_put(*file_0, 1, counts[0]);
    if (uncut || pairs) cut_unit_word_put(*file_1, 1, counts[1]);
    if (pairs) {
        cut_unit_word_put(*file_2a, 1, counts[2]);
        cut_unit_word_put(*file_2b, 1, counts[2]);
    }
}

void cut_bodies_process(const entity_tag* annotation, const double view_axes[VIEW_AXES_REALS],
                        const std::int32_t* cut_kind, const entity_tag* binding,
                        const entity_tag* view, const std::int32_t* file) {
    const std::int32_t count = cut_unit_word_get(*file, 1);
    // A second pass is made just for a stepped cut whose annotation stores a nonzero member start;
    // the other forms use the first run alone.
    const std::int32_t runs =
        *cut_kind == CUT_FORM_STEPPED && param_field_int(PARAM_MEMBER_START, *annotation) != 0 ? 2
                                                                                               : 1;
    // A cut view referred to a marked body draws each body's section as that body's section is
    // drawn in the marker's view.
    const entity_tag marker =
        member_kind_get(*view) == MEMBER_KIND_CUT ? view_cut_marker_get(*view) : 0;
    for (std::int32_t run = 1; run <= runs; ++run) {
        std::int32_t members = 0, item_unit = 0, link_unit = 0;
        // The flag tells the code after the guard whether a saved context is still waiting.
        // Without it, an error between the save and the restore would leave the marked item's
        // context in force.
        gcontext_saved context{};
        bool context_held = false;
        // One list serves all bodies of the run and is deleted after the guard, whether or not the
        // cut raised an error.
        annotation_member_list_get(annotation, &run, &members);
        const bool finished = guard_cleanup([&] {
            for (std::int32_t record = 2; record <= count + 1; ++record) {
                const auto body = static_cast<entity_tag>(cut_unit_word_get(*file, record));
                const entity_tag marked = body_marked_item_find(body, *annotation, marker);
                std::int32_t colour = 0, style = 0, width = 0;
                if (marked != 0) {
                    gcontext_state_save(&marked, &context);
                    context_held = true;
                    item_properties_read({marked, &colour, &style, &width});
                }
                std::int32_t items = 0;
                // The items that exist before the cut are noted so that the new one can be told
                // from them afterwards. This matters in the second run of a stepped cut, when the
                // body may already have the item of the first run.
                const std::vector<entity_tag> before = cut_items_find(body, *annotation, *view);
                cut_body_apply(&body, binding, view, cut_kind, &members, view_axes, &item_unit,
                               &link_unit, &items);
                cut_item_record* made =
                    cut_item_get(cut_item_made_since(before, body, *annotation, *view));
                // The run number is what tells the cut items of a stepped cut on the same body
                // apart. Nothing is recorded when the cut gave no items.
                if (made != nullptr && items > 0) made->run = run;
                // The colour, style and width read from the marked item go to the new items,
                // counted from 1. A cut that gave none has nothing to change.
                if (marked != 0 && items > 0) {
                    const std::int32_t first = 1;
                    cut_item_properties_apply(&item_unit, &first, colour, style, width);
                }
                // The context is put back after each body, so the next one, which may have no
                // marked item, does not inherit this one's settings.
                if (context_held) gcontext_state_restore(&context);
                context_held = false;
                paged_file_close(&item_unit);
                paged_file_close(&link_unit);
                // The units are set to 0 after closing, so the closing calls behind the guard do
                // not meet a unit of an earlier body.
                item_unit = link_unit = 0;
            }
        });
        // After an error these are the units of the body that failed; after a normal end both are
        // 0.
        paged_file_close(&item_unit);
        paged_file_close(&link_unit);
        cut_kernel_delete(&members);
        if (context_held) gcontext_state_restore(&context);
        // The error goes on just after the units, the list and the context are released, and it
        // ends the remaining runs.
        if (!finished) error_reraise();
    }
}

// ---- The drivers -------------------------------------------------------------------------------

void cut_view_build(const entity_tag* view) {
    if (node_pass_active() == 0)
        report_error(__FILE__, __LINE__, "cut view %u: built only inside an update run", *view);
    std::int32_t saved_slot = 0, slot = 0;
    // The current slot is kept for the failure path below, since preparing the view may make
    // another slot current.
    view_get_current(&saved_slot);
    const auto key = static_cast<std::int32_t>(*view);
    (void)view_find_by_binding(&key, &slot);
    if (slot == 0) report_error(__FILE__, __LINE__, "cut view %u: no view slot shows it", *view);
    entity_tag annotation = 0;
    (void)entity_int_attr_get_opt(view, &annotation);
    if (annotation == 0) report_error(__FILE__, __LINE__, "cut view %u: no cut annotation", *view);
    // annotation_check tests this too, but the test is made here first so that an unfinished
    // annotation is reported as such and not as an empty view.
    if (entity_state(&annotation) == ENTITY_STATE_OPEN)
        report_error_code(__FILE__, __LINE__, CUT_VIEW_INCOMPLETE,
                          "cut annotation %u is being made", annotation);
    if (!view_has_items(*view) &&
        view_members_count(*view, CUT_MEMBER_COUNT_FLAGS, nullptr, nullptr) == 0)
        report_error_code(__FILE__, __LINE__, CUT_VIEW_EMPTY, "cut view %u shows nothing", *view);
    annotation_check(annotation);

    std::int32_t files[4] = {0, 0, 0, 0};
    bool session = false;
    const bool finished = guard_cleanup([&] {
        const std::int32_t drawn = RANGE_SENSE_DRAWN;
        // The ranges of the last build are released before anything is cut. Otherwise the test for
        // drawn ranges after the cut could find old holders and take an empty view for a drawn
        // one.
        view_ranges_release(view, &drawn);
        const BuildStart start = build_start(annotation, *view, &session);
        if (entity_first_ref_get(view) == 1) view_first_ref_prepare(view);
        std::int32_t members = members_write(*view);
        // The box is computed from the member unit, so this must come before that unit is
        // discarded below.
        if (start.kind == CUT_FORM_STEPPED) cut_model_box_compute(&members);
        // The pairs option alone leaves files[0] at 0. Bodies without a cut item come back in
        // files[1], and bodies to cut again in files[2] with their items in files[3].
        const std::int32_t options = 1 << CUT_COLLECT_PAIRS;
        cut_bodies_classify(&annotation, &options, view, &members, &files[0], &files[1], &files[2],
                            &files[3]);
        paged_file_discard(MEMBER_UNIT);
        const std::int32_t recut = cut_unit_word_get(files[2], 1);
        if (recut > 0) msg_printf("Cutting view %u again\n", *view);
        // The two files are read at the same record number, so a body always meets its own cut
        // item. A body with two items appears twice and is cut again for each.
        for (std::int32_t record = 2; record <= recut + 1; ++record) {
            const auto body = static_cast<entity_tag>(cut_unit_word_get(files[2], record));
            const auto cut_item = static_cast<entity_tag>(cut_unit_word_get(files[3], record));
            cut_body_recut(&body, &cut_item, &start.binding, view, &start.kind, &annotation,
                           start.axes);
        }
        // The bodies that had no cut item yet are cut here for the first time, after the existing
        // items have been remade.
        cut_bodies_process(&annotation, start.axes, &start.kind, &start.binding, view, &files[1]);
        // A stepped cut keeps no copies: the bodies it cut are drawn through their drawn ranges.
        const bool drawn_whole = start.kind == CUT_FORM_STEPPED &&
                                 !view_range_holders(*view, RANGE_SENSE_DRAWN).empty();
        if (!view_has_items(*view) && !drawn_whole)
            report_error_code(__FILE__, __LINE__, CUT_VIEW_EMPTY,
                              "cut view %u shows nothing after the cut", *view);
        view_pass_run(*view);
    });
    // These three steps run after success and failure alike. The session is ended just if it was
    // begun, which the flag set in build_start tells.
    if (session) cut_session_end();
    copied_body_lists_close();
    build_units_discard();
    if (finished) return;
    // From here on the build has failed. The slot that was current before is put back, and the
    // display switch is turned on again because the error may have struck while it was off for a
    // body's cut.
    view_set_current(&saved_slot);
    const std::int32_t restored = 1;
    cut_display_switch_set(&restored);
    error_reraise();
}

// The members come from the source view while the sections are made in the target view. The
// annotation is the one the source refers to, and the target is linked to it before the build
// starts.
void cut_view_build_from(const entity_tag* source, const entity_tag* target) {
    entity_tag annotation = 0;
    (void)entity_int_attr_get_opt(source, &annotation);
    if (annotation == 0)
        report_error(__FILE__, __LINE__, "cut view %u: no cut annotation", *source);
    annotation_check(annotation);
    const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
    const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
    entity_tag bound = 0;
    (void)entity_int_attr_get_opt(target, &bound);
    // The link is added just when the target does not already refer to this annotation, so a
    // repeated build does not add a second reference.
    if (bound != annotation) {
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(target, &link, &users, &one, &annotation, &first);
    }
    // One spare variable stands in for three files, which works because the visible option alone
    // leaves those arguments untouched.
    std::int32_t file = 0, unused = 0;
    bool session = false;
    const bool finished = guard_cleanup([&] {
        const BuildStart start = build_start(annotation, *target, &session);
        std::int32_t members = members_write(*source);
        const std::int32_t options = 1 << CUT_COLLECT_VISIBLE;
        cut_bodies_classify(&annotation, &options, source, &members, &file, &unused, &unused,
                            &unused);
        // The member unit is still open here, as this driver keeps it until the final discard. The
        // box must be ready before the stepped cut below.
        if (start.kind == CUT_FORM_STEPPED) cut_model_box_compute(&members);
        cut_bodies_process(&annotation, start.axes, &start.kind, &start.binding, target, &file);
        view_pass_run(*target);
        // The lists are closed before the links are refreshed. The close after the guard is the
        // one that counts when an error is raised before this point.
        copied_body_lists_close();
        view_links_refresh(*target, CUT_MEMBER_COLLECT_FLAGS);
    });
    if (session) cut_session_end();
    copied_body_lists_close();
    build_units_discard();
    if (!finished) error_reraise();
}

// ---- The first build of a new annotation's cut view -------------------------------------------

namespace {

// The activities of the first build: the build itself, the section line stored, the bodies
// classified.
constexpr std::int32_t ACTIVITY_FIRST_BUILD = 21;
constexpr std::int32_t ACTIVITY_SECTION_LINE = 23;
constexpr std::int32_t ACTIVITY_CLASSIFY = 24;
// The refit of the view's slot once its window is fitted.
constexpr std::int32_t FIRST_BUILD_REFIT_MODE = 4;

// The reals of a view's stored row (count of them); zeros when it keeps none.
void stored_reals_get(entity_tag view, attribute_key key, std::int32_t count, double* out) {
    // The zeros are written first, so a view without the row returns a defined result through the
    // early return below.
    std::fill(out, out + count, 0.0);
    if (attr_value_count(&view, &key) == 0) return;
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&view, &key, &row, &position, &count, out);
}

// The view's slot drawn again and, when the cut fits the view's window, given the view's
// translation, window and triple and refitted.
void first_build_slot_refresh(entity_tag view) {
    const auto key = static_cast<std::int32_t>(view);
    std::int32_t slot = 0;
    view_slot_of_binding(&key, &slot);
    if (slot != 0) view_refresh(-slot);
    (void)call_interrupt_check();
    // The slot has been redrawn by now in any case. What follows applies just to a view that fits
    // its window and is shown in a slot.
    if (cut_view_fit(view) == 0 || slot == 0) return;
    double translation[3], window[4], triple[3];
    stored_reals_get(view, access_keys::VIEW_STORED_TRANSLATION, 3, translation);
    stored_reals_get(view, access_keys::VIEW_STORED_WINDOW, 4, window);
    stored_reals_get(view, access_keys::VIEW_STORED_TRIPLE, 3, triple);
    view_set_translation(&slot, translation);
    view_set_window(&slot, window);
    view_set_triple(&slot, triple);
    const std::int32_t mode = FIRST_BUILD_REFIT_MODE;
    // The refit comes last because it works on the slot that has just received its translation,
    // window and triple.
    view_window_refit(&mode, &slot, &view);
}

}  // namespace

void annotation_view_build(const entity_tag* annotation, const std::int32_t* kind,
                           const entity_tag* binding, const std::int32_t*, const entity_tag* view) {
    // Without a view there is nothing to build, and the return comes before the activity begins,
    // so none is left open.
    if (*view == 0) return;
    activity_begin_hook(ACTIVITY_FIRST_BUILD);
    entity_tag bound = 0;
    (void)entity_int_attr_get_opt(view, &bound);
    // The link is made before the build so that the view refers to its annotation; a view that
    // already does keeps its single reference.
    if (bound != *annotation) {
        const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
        const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(view, &link, &users, &one, annotation, &first);
    }
    section_segment segment{};
    section_segment_get(annotation, &segment);
    activity_begin_hook(ACTIVITY_SECTION_LINE);
    std::int32_t stored = 0;
    // The section line is stored before the bodies are classified and cut, and outside the guard:
    // an error here leaves no session, lists or units to clean up.
    cut_view_line_store(annotation, nullptr, kind, &segment, view, &stored);
    activity_end_hook(ACTIVITY_SECTION_LINE);

    std::int32_t file = 0, unused = 0;
    bool session = false;
    const bool finished = guard_cleanup([&] {
        // Just the axes are used from the start values. The kind and the binding come from the
        // caller's arguments, unlike in the other two drivers.
        const BuildStart start = build_start(*annotation, *view, &session);
        std::int32_t members = members_write(*view);
        if (*kind == CUT_FORM_STEPPED) cut_model_box_compute(&members);
        const std::int32_t options = 1 << CUT_COLLECT_VISIBLE;
        activity_begin_hook(ACTIVITY_CLASSIFY);
        cut_bodies_classify(annotation, &options, view, &members, &file, &unused, &unused,
                            &unused);
        activity_end_hook(ACTIVITY_CLASSIFY);
        // A view without a visible body is refused before the cut begins, so this error is
        // distinct from the one below for a cut that left nothing.
        if (cut_unit_word_get(file, 1) < 1)
            report_error_code(__FILE__, __LINE__, CUT_VIEW_EMPTY, "cut view %u shows no body",
                              *view);
        cut_bodies_process(annotation, start.axes, kind, binding, view, &file);
        if (!view_has_items(*view))
            report_error_code(__FILE__, __LINE__, CUT_COMMAND_REFUSED,
                              "cut view %u holds no cut of annotation %u", *view, *annotation);
        view_pass_run(*view);
        view_links_refresh(*view, CUT_MEMBER_COLLECT_FLAGS);
    });
    if (session) cut_session_end();
    copied_body_lists_close();
    build_units_discard();
    // The activity of the whole build is ended on this path too, before the error leaves the
    // function, so its begin and end stay paired.
    if (!finished) {
        activity_end_hook(ACTIVITY_FIRST_BUILD);
        error_reraise();
    }
    // The slot is refreshed after the session, lists and units are gone, and just for a build that
    // succeeded. The sheet is redisplayed last, when the view has its final window and
    // orientation.
    first_build_slot_refresh(*view);
    cut_view_orient(*view);
    activity_end_hook(ACTIVITY_FIRST_BUILD);
    sheet_redisplay_if_active(class62_owner_of(*view));
}
