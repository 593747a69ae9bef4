// The cut view build: a view whose cut annotation (its optional integer attribute) cuts the
// bodies it shows. The bodies are collected into a member file, classified, cut one by one with
// the annotation's cutting body (the faces each cut exposes become section items of the view,
// recorded under a cut item of the body) and the results projected into the view. The lists of
// bodies travel in paged scratch units of one-word records: the count in record 1, then one tag
// a record. Every argument is by address; errors unwind to the caller's guard, and a build that
// fails leaves no scratch unit, copied body or kernel list behind.
#pragma once

#include <cstdint>
#include <vector>

#include "app/cut_body.h"
#include "entitydb/entity_tag.h"

// ---- The options of cut_bodies_classify ---------------------------------------------------------
constexpr std::int32_t CUT_COLLECT_VISIBLE = 0;  // every body to file 0
constexpr std::int32_t CUT_COLLECT_UNCUT = 1;    // the bodies not cut yet to file 1
constexpr std::int32_t CUT_COLLECT_PAIRS = 2;    // and the cut ones with their cut items to 2a, 2b

// The member flags of the cut view's member scans.
constexpr std::int32_t CUT_MEMBER_COUNT_FLAGS = 472;
constexpr std::int32_t CUT_MEMBER_COLLECT_FLAGS = 464;

// ---- The drivers -------------------------------------------------------------------------------
// Builds the cut view inside an update run. Refused before anything is written: outside an update
// run or for a view no slot shows (report_error), a view without annotation (report_error), an
// annotation being made or whose record state is not 1 (730002), a view without content or members
// (730011). On an error the current view slot and the display switch are restored.
void cut_view_build(const entity_tag* view);
// The same for a target view of kind 6 drawn from the members of a source view of kind 7 that
// shows the annotation: the annotation is bound to the target and the target's links refreshed.
void cut_view_build_from(const entity_tag* source, const entity_tag* target);

// The first build of a new annotation's cut view (0: no view, nothing to build): the section
// line kept on the view, the view's bodies classified and cut by the annotation, the cut
// projected with the view's pen, the view's slot refreshed, its window fitted around the section
// and a section view of a stepped cut turned. No body to cut reports 730011, a view left without
// the cut 730024; on an error nothing of the build is left behind.
void annotation_view_build(const entity_tag* annotation, const std::int32_t* kind,
                           const entity_tag* binding, const std::int32_t* word,
                           const entity_tag* view);

// ---- The steps ---------------------------------------------------------------------------------
// The accept callback of the member collection (user: the view). Every entity is accepted except,
// while the occurrence switch is on, an occurrence. When the model record of the occurrence's
// target carries the text attribute CUT_COPY_MARK_NAME, its body is copied where its placement
// puts it, labelled with the occurrence's instances and recorded as a copied body of the
// occurrence, and the section the occurrence had in the view joins the current working set.
constexpr const char* CUT_COPY_MARK_NAME = "SECTION_COPY";
bool cut_member_accept(entity_tag entity, void* user);
// Reads the member file and writes the result files by the option bit (see above); each file
// written gets its count in record 1. A body the kernel cannot type is warned of and skipped, as
// is one flagged or on a level the view does not show.
void cut_bodies_classify(const entity_tag* annotation, const std::int32_t* options,
                         const entity_tag* view, const std::int32_t* member_unit,
                         std::int32_t* file_0, std::int32_t* file_1, std::int32_t* file_2a,
                         std::int32_t* file_2b);
// Cuts every body of the file, once per member run (two runs only for a stepped annotation with a
// run start).
void cut_bodies_process(const entity_tag* annotation, const double view_axes[VIEW_AXES_REALS],
                        const std::int32_t* cut_kind, const entity_tag* binding,
                        const entity_tag* view, const std::int32_t* file);

// ---- Scratch units of one-word records -------------------------------------------------------
// A new record unit of one-word records under the name; a record's word written and read.
std::int32_t cut_unit_new(const char* name);
void cut_unit_word_put(std::int32_t unit, std::int32_t record, std::int32_t word);
std::int32_t cut_unit_word_get(std::int32_t unit, std::int32_t record);

// ---- The module's switches
// ----------------------------------------------------------------------- The display switch: 0
// while a body cut draws into its view (kind 2), else 1.
void cut_display_switch_set(const std::int32_t* kind);
std::int32_t cut_display_switch_get();
// Whether the bodies of occurrences are copied into the build (off at start).
void cut_occurrence_copy_set(std::int32_t on);
// The module's current segment word pair, saved and restored around a build.
void annotation_segment_store(const std::int32_t words[2]);
void annotation_segment_load(std::int32_t words[2]);

// ---- What the build asks of the annotation ------------------------------------------------------
// The annotation's view axes: the first and second axis points of its frame and the viewing
// direction (their cross product); the unit axes when the record holds none.
void annotation_view_axes_get(const entity_tag* annotation, double out[VIEW_AXES_REALS]);
// A new kernel integer list of the members of a run (1 or 2) in chain order.
void annotation_member_list_get(const entity_tag* annotation, const std::int32_t* run,
                                std::int32_t* list_out);
// Every entity that holds parameter ranges of the sense under the view lets them go.
void view_ranges_release(const entity_tag* view, const std::int32_t* sense);
// The entities holding parameter ranges of the sense under the view.
std::vector<entity_tag> view_range_holders(entity_tag view, std::int32_t sense);
// Whether the view holds projected content: copied bodies of the running build or entities it
// lists.
bool view_has_items(entity_tag view);
// A view whose first integer is 1 is made ready for its first build: the view slot bound to it
// becomes current.
void view_first_ref_prepare(const entity_tag* view);
